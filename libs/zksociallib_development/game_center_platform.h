#pragma once

// The Game Center platform side over the host's GameKit: sign-in and login state, the request
// operations of the Game Center wrapper, and the access token kept in secure storage and in the
// player's turn-based match data (GCEncoding). Game thread (the main thread) only: every GameKit
// answer is moved to the main queue first, and writes only into the request it was started for,
// while that request is still running; an answer whose request is gone is dropped.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/zksociallib_development/sns_request_state.h"
#include "host/game_kit.h"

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

// The access token kept in a turn-based match of the player, as the match's data: the marker and
// the token. One operation runs at a time: a later call waits, in order, until the running one
// has answered or ended. Every GameKit answer is taken on the main thread; the delegate hears the
// reading and counting operations there, with the request id it was given, while the storing and
// deleting operations answer no one (a failed store is logged with the player id only).
class GCEncoding {
 public:
  static constexpr char kMarker[] = "VexmoorMatchSocial = ";
  static constexpr char kMatchesNotSupported[] = "Matches are not supported on iOS less than 5.0";

  explicit GCEncoding(GCEncodingDelegate* delegate);
  ~GCEncoding();
  GCEncoding(const GCEncoding&) = delete;
  GCEncoding& operator=(const GCEncoding&) = delete;

  // The token of the first match whose data holds one, or a fresh token that is not saved.
  void findMatch(int32_t requestId);
  // The same, trying the match of this id first: an empty one gets a fresh token saved.
  void loadMatchWithID(const std::string& matchID, int32_t requestId);
  void getNumberOfMatches(int32_t requestId);
  // Stores the whole text (marker included) in the first match holding a token, or in a new
  // two-player match; nothing when that match holds the text already.
  void updateMatchData(const std::string& text);
  // A new match with a fresh token saved into it.
  void createMatch(int32_t requestId);
  void deleteMatches();
  void deleteMatchContainingData(const std::string& text);
  // An error of this class's own domain with the message as its "error_msg".
  void sendError(int32_t requestId, const std::string& message);

  // A new token: the player id, "_" and 63 random bits from the system's generator, in decimal.
  static std::string MakeToken(const std::string& playerID);

  // 0 at first, 2 after a token was read from a match, 1 after a fresh one was made.
  int32_t matchDataState() const { return m_matchDataState; }
  // An operation runs or waits.
  bool isBusy() const { return m_running; }

 private:
  void run(std::function<void()> operation);
  void ended();
  void answer(int32_t requestId, const GCEncodingResult& result);
  void failed(int32_t requestId, const kovo::host::GameKitError& error);
  // Lists the matches, then continues on the main thread (unless this object is gone).
  void listMatches(std::function<void(std::vector<kovo::host::GameKitMatch>, kovo::host::GameKitFailure)> then);
  void readingScanFromStart(int32_t requestId);
  void checkMatch(int32_t requestId);
  void loadMatchHandler(int32_t requestId, const kovo::host::GameKitMatch& match);
  void retrieveMatchDataFrom(int32_t requestId, const std::optional<std::string>& data,
                             const kovo::host::GameKitFailure& error);
  void generateMatchData(int32_t requestId);
  void generateAccessToken(int32_t requestId);
  void checkMatchWithData();
  void createMatchWithData();
  std::string playerID() const;

  GCEncodingDelegate* m_delegate;
  std::optional<kovo::host::GameKitMatch> m_match;
  std::string m_matchID;
  std::string m_matchData;
  std::string m_accessToken;
  int32_t m_matchDataState = 0;
  std::vector<kovo::host::GameKitMatch> m_matches;
  size_t m_indexMatches = 0;
  bool m_running = false;
  std::deque<std::function<void()>> m_waiting;
  // Cleared on destruction: a GameKit answer arriving later finds no object.
  std::shared_ptr<GCEncoding*> m_self;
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
