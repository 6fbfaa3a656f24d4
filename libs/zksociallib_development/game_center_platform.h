#pragma once

// The Game Center platform side over the host's GameKit: sign-in and login state, the request
// operations of the Game Center wrapper, and the access token kept in secure storage and in the
// player's turn-based match data (GCEncoding). Game thread (the main thread) only: every GameKit
// answer is moved to the main queue first, and writes only into the request it was started for,
// while that request is still running; an answer whose request is gone is dropped.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "libs/zksociallib_development/sns_request_state.h"
#include "source/platform/host/game_kit.h"

namespace sociallib {

// The answers of the match-data object.
struct GCEncodingResult {
  std::optional<std::string> matchID;
  std::optional<std::string> matchData;
  bool created = false;
  std::optional<int64_t> numberMatches;
};

class GCEncodingDelegate {
 public:
  virtual ~GCEncodingDelegate() = default;
  virtual void GKEncodingDidFinishWithResult(int32_t requestId, const std::optional<GCEncodingResult>& result) = 0;
  virtual void GKEncodingDidFailWithError(int32_t requestId, const kovo::host::GameKitError& error) = 0;
};

// The access token in a turn-based match whose data begins with the marker.
class GCEncoding {
 public:
  static constexpr char kMarker[] = "VexmoorMatchSocial = ";

  explicit GCEncoding(GCEncodingDelegate* delegate) : m_delegate(delegate) {}
  // Each answers its delegate on the main thread with the request id it was given.
  void findMatch(int32_t requestId);
  void loadMatchWithID(const std::string& matchID, int32_t requestId);
  // Stores the text in the token match (created for two players when there is none); no answer.
  void updateMatchData(const std::string& text);
  void getNumberOfMatches(int32_t requestId);

  // A new token: the player id, "_" and 63 random bits from the system's generator, in decimal.
  static std::string MakeToken(const std::string& playerID);

 private:
  void answerFromMatches(int32_t requestId, const std::vector<kovo::host::GameKitMatch>& matches,
                         const std::string* wantedID);
  GCEncodingDelegate* m_delegate;
};

class GameCenterZKSocialLib : public GCEncodingDelegate {
 public:
  static constexpr char kTokenKeyPrefix[] = "GameCenterMatchData_";
  static constexpr char kMatchKeyPrefix[] = "GameCenterMatch_";
  static constexpr size_t kMaxStoredText = 511;

  // The one instance, made by the wrapper's init; null before.
  static GameCenterZKSocialLib* getInstance();
  static GameCenterZKSocialLib* create();
  static void setGameViewControoler(void* controller);
  static void resetForTests();

  GameCenterZKSocialLib();

  // Sign-in: starts it for the INIT or LOGIN request with this id.
  void authenticateLocalPlayer(int32_t requestId);
  void onAuthenticateHandler(const kovo::host::GameKitFailure& error);
  bool gameCenterZKSocialLib_isLoggedIn() const { return m_isLoggedIn; }
  const std::optional<std::string>& getAccessToken() const { return m_accessToken; }
  const std::optional<std::string>& getUid() const { return m_uid; }
  size_t getAchievementCount() const { return m_achievementsDictionary.size(); }

  static void setError(const kovo::host::GameKitError& error, SNSRequestState* request);

  // Request operations; each takes the request it serves.
  void gameCenterZKSocialLib_getUid(SNSRequestState* request);
  void gameCenterZKSocialLib_getName(SNSRequestState* request);
  void gameCenterZKSocialLib_getFriends(SNSRequestState* request);
  void gameCenterZKSocialLib_getUserData(SNSRequestState* request, const std::vector<std::string>& ids);
  void gameCenterZKSocialLib_getAvatar(SNSRequestState* request, uint32_t size);
  bool gameCenterZKSocialLib_getUserAvatar(SNSRequestState* request, const std::string& playerID);
  void loadAchievements();
  void gameCenterZKSocialLib_gotAchievement(SNSRequestState* request, const std::string& identifier);
  void gameCenterZKSocialLib_incrementAchievement(SNSRequestState* request, const std::string& identifier,
                                                  uint32_t progress);
  void gameCenterZKSocialLib_resetAchievements(SNSRequestState* request);
  void gameCenterZKSocialLib_issueAchievementChallenge(SNSRequestState* request, const std::string& identifier,
                                                       const std::vector<std::string>& players,
                                                       const std::string& message);
  void gameCenterZKSocialLib_selectAchievementChallengeablePlayers(SNSRequestState* request,
                                                                   const std::string& identifier,
                                                                   const std::vector<std::string>& players);
  void selectLeaderboardChallengeablePlayers(SNSRequestState* request, const std::string& category);
  void issueLeaderboardChallenge(SNSRequestState* request, const std::string& category,
                                 const std::string& joinedPlayers, const std::string& message);
  void reportScore(SNSRequestState* request, const std::string& category, uint32_t score, bool makeDefault,
                   int32_t context);
  void loadLeaderboards(SNSRequestState* request);
  void gameCenterZKSocialLib_showLeaderboardByID(const std::string& category);
  void showAchievements();
  void getNumberOfMatches(SNSRequestState* request);

  // The token saved to secure storage and the token match; refused (nothing written) when the
  // stored text or its key would pass 511 bytes.
  void saveTokenToCloud();

  void GKEncodingDidFinishWithResult(int32_t requestId, const std::optional<GCEncodingResult>& result) override;
  void GKEncodingDidFailWithError(int32_t requestId, const kovo::host::GameKitError& error) override;

 private:
  kovo::host::GameKit* gameKit() const;
  void updateAccessToken();
  // The achievement of the cache, created when absent.
  kovo::host::GameKitAchievement* getAchievementForIdentifier(const std::string& identifier);
  void reportAchievement(SNSRequestState* request, const std::string& identifier, double percent);
  // The local player's own score of the category, then the continuation; fails the request.
  void loadOwnScore(SNSRequestState* request, const std::string& category,
                    std::function<void(SNSRequestState*, const kovo::host::GameKitScore&)> then);
  void PresentModalViewController(int page, int timeScope, const std::string& category);

  std::optional<std::string> m_accessToken;
  std::map<std::string, kovo::host::GameKitPlayer> m_otherPlayers;
  GCEncoding m_gcEncoding;
  std::optional<kovo::host::GameKitScreen> m_authVC;
  std::optional<std::string> m_uid;
  bool m_isLoggedIn = false;
  std::map<std::string, kovo::host::GameKitAchievement> m_achievementsDictionary;
};

// Runs fn on the main queue with the request of this id when it is still running.
void OnMainThreadForRequest(int32_t requestId, std::function<void(SNSRequestState*)> fn);

}  // namespace sociallib
