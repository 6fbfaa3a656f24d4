/*
 * Unpacks Game Center requests into typed arguments and forwards them to the single platform
 * instance. Some operations demand a signed-in player, others only that the instance exists, while
 * init and login create it and so have to come before the rest can succeed. The same request
 * object travels the whole way: parameters come out of it, a refusal is written into it at once,
 * and a forwarded request is normally left for the platform to finish. The operations that open a
 * screen differ, as they mark the request done here.
 */
#include "libs/zksociallib_development/game_center_wrapper.h"

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/game_center_platform.h"

namespace sociallib {

namespace {

// The one friends filter that is forwarded; getFriends also assumes it when the request type
// carries no filter.
constexpr uint32_t kAllFriends = 2;

// Reads the parameters in order, stepping over each one's tag.
class ParamReader {
 public:
  // Starts the read on the request, so build one reader per request and take every parameter from
  // it. The getters consume values as they go, so their calls must follow the order in which the
  // parameters were stored.
  explicit ParamReader(SNSRequestState* request) : m_request(request) { m_request->beginReadParams(); }
  std::string Text() {
    m_request->readIntParam();
    return m_request->readStringParam();
  }
  std::vector<std::string> List() {
    m_request->readIntParam();
    return m_request->readStringArrayParam();
  }
  uint32_t Unsigned() {
    m_request->readIntParam();
    return m_request->readUIntParam();
  }
  int32_t Signed() {
    m_request->readIntParam();
    return m_request->readInt32Param();
  }
  bool Bool() {
    m_request->readIntParam();
    return m_request->readBoolParam();
  }

 private:
  SNSRequestState* m_request;
};

GameCenterZKSocialLib* Platform() { return GameCenterZKSocialLib::getInstance(); }

// Ends the request immediately, without touching the platform, so it also works while no instance
// exists.
void FailNotAuthenticated(SNSRequestState* request) {
  request->m_text = GameCenterSNSWrapper::kNotAuthenticated;
  request->m_resultType = SNSRequestState::kResultText;
  request->m_status = SNSRequestState::kStatusFailed;
}

// Builds one comma-separated string: {"G1", "G2"} gives "G1,G2", and an empty list gives "".
std::string Join(const std::vector<std::string>& ids) {
  std::string joined;
  for (size_t i = 0; i < ids.size(); ++i) joined += (i ? "," : "") + ids[i];
  return joined;
}

}  // namespace

// Returns from the method that uses it, and calls isLoggedIn(), so it belongs only in void members
// of the wrapper. Once it is passed, Platform() is known to be non-null and is used unchecked. The
// do/while form makes it a single statement.
#define KOVO_GC_REQUIRE_SIGN_IN(request) \
  do {                                   \
    if (!isLoggedIn()) {                 \
      FailNotAuthenticated(request);     \
      return;                            \
    }                                    \
  } while (false)

GameCenterSNSWrapper::~GameCenterSNSWrapper() = default;

// The network is marked initialized as soon as sign-in has been started, not when it succeeds;
// isLoggedIn() tells whether a player is signed in.
void GameCenterSNSWrapper::init(SNSRequestState* request) {
  GameCenterZKSocialLib::create()->authenticateLocalPlayer(request->m_id);
  ClientSNSInterface::getInstance()->setSnsInitialized(CLIENT_SNS_GAME_CENTER);
}

void GameCenterSNSWrapper::getUid(SNSRequestState* request) {
  KOVO_GC_REQUIRE_SIGN_IN(request);
  Platform()->gameCenterZKSocialLib_getUid(request);
}

void GameCenterSNSWrapper::getFriends(SNSRequestState* request) {
  // Only the two friends request types carry a filter, so reading one for another type would
  // consume a parameter that is not there.
  uint32_t filter = kAllFriends;
  if (request->m_requestType == SNS_REQUEST_TYPE_FRIENDS || request->m_requestType == SNS_REQUEST_TYPE_FRIENDS_DATA) {
    filter = ParamReader(request).Unsigned();
  }
  // Sign-in is tested before the filter: a signed-out player with filter 1 gets the authentication
  // error, a signed-in one gets the not-configured answer.
  KOVO_GC_REQUIRE_SIGN_IN(request);
  if (filter != kAllFriends) return reportNotConfigured(request);
  Platform()->gameCenterZKSocialLib_getFriends(request);
}

void GameCenterSNSWrapper::getFriendsData(SNSRequestState* request) { getFriends(request); }

void GameCenterSNSWrapper::getUserData(SNSRequestState* request) {
  const std::vector<std::string> ids = ParamReader(request).List();
  // Needs only the instance, not a signed-in player; the null test replaces the sign-in macro
  // here.
  if (Platform() == nullptr) return reportNotConfigured(request);
  Platform()->gameCenterZKSocialLib_getUserData(request, ids);
}

void GameCenterSNSWrapper::getUserNames(SNSRequestState* request) { getUserData(request); }

void GameCenterSNSWrapper::getName(SNSRequestState* request) {
  KOVO_GC_REQUIRE_SIGN_IN(request);
  Platform()->gameCenterZKSocialLib_getName(request);
}

void GameCenterSNSWrapper::getAvatar(SNSRequestState* request) {
  KOVO_GC_REQUIRE_SIGN_IN(request);
  Platform()->gameCenterZKSocialLib_getAvatar(request, ParamReader(request).Unsigned());
}

void GameCenterSNSWrapper::getUserAvatar(SNSRequestState* request) {
  KOVO_GC_REQUIRE_SIGN_IN(request);
  const std::string playerID = ParamReader(request).Text();
  // A false return means the platform did not take the request. The error text is written only if
  // the request is still a Game Center user-avatar one; otherwise it is left as it stands.
  if (!Platform()->gameCenterZKSocialLib_getUserAvatar(request, playerID) && request->m_sns == CLIENT_SNS_GAME_CENTER &&
      request->m_requestType == SNS_REQUEST_TYPE_USER_AVATAR) {
    request->m_text = kUserDataFirst;
    request->m_resultType = SNSRequestState::kResultText;
    request->m_status = SNSRequestState::kStatusFailed;
  }
}

void GameCenterSNSWrapper::getAppid(SNSRequestState* request) { reportNotImplemented(request); }

void GameCenterSNSWrapper::login(SNSRequestState* request) {
  GameCenterZKSocialLib::create()->authenticateLocalPlayer(request->m_id);
}

void GameCenterSNSWrapper::issueAchievementChallenge(SNSRequestState* request) {
  ParamReader params(request);
  // Each parameter goes into its own local because C++ does not fix the order in which call
  // arguments are evaluated, and the reads must happen in sequence.
  const std::string identifier = params.Text();
  const std::string joined = Join(params.List());
  const std::string message = params.Text();
  if (Platform() == nullptr) return reportNotConfigured(request);
  // The players travel joined and are split again, as the platform side takes them.
  std::vector<std::string> players(1);
  // A comma opens a new entry and other characters extend the last one, so "G1,G2" becomes two
  // ids. The vector starts with one entry, so back() is valid from the first character, and an
  // empty string yields one empty id.
  for (char c : joined) {
    if (c == ',') players.emplace_back();
    else players.back().push_back(c);
  }
  Platform()->gameCenterZKSocialLib_issueAchievementChallenge(request, identifier, players, message);
}

void GameCenterSNSWrapper::selectAchievementChallengeablePlayers(SNSRequestState* request) {
  ParamReader params(request);
  const std::string identifier = params.Text();
  const std::vector<std::string> players = params.List();
  if (Platform() == nullptr) return reportNotConfigured(request);
  Platform()->gameCenterZKSocialLib_selectAchievementChallengeablePlayers(request, identifier, players);
}

void GameCenterSNSWrapper::gotAchievement(SNSRequestState* request) {
  const std::string identifier = ParamReader(request).Text();
  if (Platform() == nullptr) return reportNotConfigured(request);
  Platform()->gameCenterZKSocialLib_gotAchievement(request, identifier);
}

void GameCenterSNSWrapper::issueLeaderboardChallenge(SNSRequestState* request) {
  KOVO_GC_REQUIRE_SIGN_IN(request);
  ParamReader params(request);
  const std::string category = params.Text();
  const std::string joined = Join(params.List());
  const std::string message = params.Text();
  // Unlike the achievement challenge, the ids are handed over still joined.
  Platform()->issueLeaderboardChallenge(request, category, joined, message);
}

void GameCenterSNSWrapper::selectLeaderboardChallengeablePlayers(SNSRequestState* request) {
  KOVO_GC_REQUIRE_SIGN_IN(request);
  Platform()->selectLeaderboardChallengeablePlayers(request, ParamReader(request).Text());
}

void GameCenterSNSWrapper::postLeaderboardScore(SNSRequestState* request) {
  KOVO_GC_REQUIRE_SIGN_IN(request);
  ParamReader params(request);
  const std::string category = params.Text();
  const uint32_t score = params.Unsigned();
  const bool makeDefault = params.Bool();
  const int32_t context = params.Signed();
  Platform()->reportScore(request, category, score, makeDefault, context);
}

void GameCenterSNSWrapper::getLeaderboards(SNSRequestState* request) {
  KOVO_GC_REQUIRE_SIGN_IN(request);
  Platform()->loadLeaderboards(request);
}

void GameCenterSNSWrapper::getNumberOfMatches(SNSRequestState* request) {
  KOVO_GC_REQUIRE_SIGN_IN(request);
  Platform()->getNumberOfMatches(request);
}

// The null test comes first, so true also guarantees an instance.
bool GameCenterSNSWrapper::isLoggedIn() { return Platform() != nullptr && Platform()->gameCenterZKSocialLib_isLoggedIn(); }

// Empty both before the instance exists and while it holds no token, so callers cannot tell the
// two apart.
std::string GameCenterSNSWrapper::getAccessToken() {
  return Platform() != nullptr ? Platform()->getAccessToken().value_or("") : std::string();
}

std::string GameCenterSNSWrapper::getLoginSecret() { return getAccessToken(); }

void GameCenterSNSWrapper::showAchievements(SNSRequestState* request) {
  KOVO_GC_REQUIRE_SIGN_IN(request);
  Platform()->showAchievements();
  // The platform call takes no request and so cannot finish it. Done means the screen was asked
  // for, not that the player closed it.
  request->m_status = SNSRequestState::kStatusDone;
}

void GameCenterSNSWrapper::incrementAchievement(SNSRequestState* request) {
  // Signed-out players are answered through reportNotLoggedIn here and in resetAchievements, not
  // with the kNotAuthenticated text.
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  ParamReader params(request);
  const std::string identifier = params.Text();
  const uint32_t progress = params.Unsigned();
  Platform()->gameCenterZKSocialLib_incrementAchievement(request, identifier, progress);
}

void GameCenterSNSWrapper::resetAchievements(SNSRequestState* request) {
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  Platform()->gameCenterZKSocialLib_resetAchievements(request);
}

void GameCenterSNSWrapper::showLeaderboardByID(SNSRequestState* request) {
  KOVO_GC_REQUIRE_SIGN_IN(request);
  Platform()->gameCenterZKSocialLib_showLeaderboardByID(ParamReader(request).Text());
  request->m_status = SNSRequestState::kStatusDone;
}

#undef KOVO_GC_REQUIRE_SIGN_IN

// Goes through a static setter, so it needs no instance and may run before init.
void SetGameCenterViewController(void* controller) {
  if (controller != nullptr) GameCenterZKSocialLib::setGameViewControoler(controller);
}

// Does nothing before init or login has created the instance, and the caller is not told.
void SaveSocialTokenToGameCenterCloud() {
  if (GameCenterZKSocialLib* platform = GameCenterZKSocialLib::getInstance()) platform->saveTokenToCloud();
}

}  // namespace sociallib
