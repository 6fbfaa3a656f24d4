#pragma once

// The framework's own way to GameKit, beside the Game Center network wrapper: GCHelper with its
// sign-in, friends, alias, photo, score, achievement, reset and screen methods, and the entry
// points the avatars, the score posting and the achievement list use. Every handler runs on the
// main thread (through the main queue), whatever thread GameKit answers on.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/game_kit.h"

namespace socialframework {

class GCHelper {
 public:
  using Failure = kovo::host::GameKitFailure;
  // (not the first call, authenticated, player changed, error)
  using LoginHandler = std::function<void(bool, bool, bool, Failure)>;
  using PhotoHandler = std::function<void(std::optional<std::string>, std::optional<std::string>, Failure)>;
  using AliasHandler = std::function<void(std::optional<std::string>, std::optional<std::string>, Failure)>;
  using DoneHandler = std::function<void(Failure)>;

  // Observes the application resigning active, which counts as a sign-in under way.
  GCHelper();
  ~GCHelper();
  GCHelper(const GCHelper&) = delete;
  GCHelper& operator=(const GCHelper&) = delete;

  static GCHelper* sharedInstance();
  static void resetForTests();

  void authenticateFakingDidBecomeActive(bool fakingDidBecomeActive, LoginHandler handler);
  bool didLocalPlayerChange();
  void applicationWillResignActive() { m_isLoggingIn = 1; }
  void loadLocalPlayerAvatarForSize(int size, PhotoHandler handler);
  std::optional<std::string> localPlayerID() const;
  std::optional<std::string> localPlayerAlias() const;
  void loadPlayerAliasForUID(const std::string& playerID, AliasHandler handler);
  void loadPlayerAvatarForUID(const std::string& playerID, int size, PhotoHandler handler);
  void submitScore(int64_t score, const std::string& category, DoneHandler handler);
  void submitAchievementProgress(double percent, const std::string& identifier, bool showBanner, DoneHandler handler);
  void resetAchievementsWithCompletionHandler(DoneHandler handler);
  void showAchievementsViewWithDismissedHandler(std::function<void()> dismissed);
  void showLeaderboardsViewWithDismissedHandler(std::function<void()> dismissed);
  void gameCenterViewControllerDidFinish();
  std::optional<std::vector<std::string>> friendIDs() const;
  bool isLoggedIn() const;
  bool isLoggingIn() const { return m_isLoggingIn != 0; }

 private:
  void handleLoginCompleteWithHandler(LoginHandler handler, Failure error);
  void showView(int page, const char* refusal, std::function<void()> dismissed);

  std::optional<std::string> m_playerID;
  char m_firstCall = 1;
  std::optional<std::vector<std::string>> m_friendsList;
  bool m_gameCenterViewController = false;
  char m_isLoggingIn = 0;
  std::function<void()> m_dismissedHandler;
  int m_resignActiveObserver = 0;
};

using AvatarLoadedCallback = void (*)(bool success, std::string playerID, const uint8_t* png, int32_t length,
                                      void* userData);
using ScoreSubmittedCallback = void (*)(bool success, void* userData);
using AchievementSubmittedCallback = void (*)(bool success, void* userData);

struct GameCenterHelper {
  // The player's normal-size photo as PNG bytes, valid during the call.
  static void GetPlayerAvatar(std::string playerID, AvatarLoadedCallback callback, void* userData);
};

struct GameCenterCallback {
  static void submitScore(std::string category, int64_t score, ScoreSubmittedCallback callback, void* userData);
  static void SubmitAchievement(std::string identifier, double percent, AchievementSubmittedCallback callback,
                                bool showBanner, void* userData);
};

}  // namespace socialframework
