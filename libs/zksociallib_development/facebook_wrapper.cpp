/*
 * Turns social requests into calls on whichever Facebook platform is installed. A typical method
 * first checks the sign-in, then reads the request's parameters in their stored order, and passes
 * the platform the request id with plain values. The id, not the request pointer, goes across, so
 * an answer that arrives later has to look its request up again. Requests are finished here only
 * for initialisation and for refusals such as a missing sign-in or a page out of range. Until a
 * platform is set, a built-in fallback object receives the calls.
 */
#include "libs/zksociallib_development/facebook_wrapper.h"

#include <cstdio>

#include "libs/zksociallib_development/client_sns_interface.h"

namespace sociallib {

namespace {

constexpr char kPlatformMissing[] = "Facebook platform not available";
// The platform takes offset and limit as int32_t, so 2147483647 is the largest value that survives
// the narrowing casts in getFriendsData.
constexpr int64_t kMaxOffset = INT32_MAX;

// Takes the calls whenever g_platform is null, so callers of GetFacebookPlatform need no null
// check.
AbsentFacebookPlatform g_absent;
// Not owned: whoever sets a platform must keep it alive until another one, or null, is set in its
// place.
FacebookPlatform* g_platform = nullptr;

// Reads the parameters in order, stepping over each one's tag.
class ParamReader {
 public:
  // Starts the parameter reading on the request, so one method should build one reader and take
  // all its values from it.
  explicit ParamReader(SNSRequestState* request) : m_request(request) { m_request->beginReadParams(); }
  // Each read consumes two entries, the tag and then the value. The tag is dropped unchecked, so
  // reading with the wrong type or in the wrong order is not noticed here.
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

 private:
  SNSRequestState* m_request;
};

// Fills the post from seven consecutive text parameters. The order of the pointer list is the
// order in which the parameters are stored, with caption last; moving an entry would put texts
// into the wrong fields without any error.
FacebookPlatform::FeedPost ReadFeedPost(ParamReader& params) {
  FacebookPlatform::FeedPost post;
  for (std::string* text : {&post.message, &post.link, &post.name, &post.picture, &post.description,
                            &post.actionName, &post.caption}) {
    *text = params.Text();
  }
  return post;
}

}  // namespace

void AbsentFacebookPlatform::Fail(int32_t requestId) {
  // The request may have finished or gone by now, so it is looked up by id, and nothing is written
  // when no running one is found.
  SNSRequestState* request = ClientSNSInterface::getInstance()->findRunningRequest(requestId);
  if (request == nullptr) return;
  request->m_text = kPlatformMissing;
  request->m_resultType = SNSRequestState::kResultText;
  // The status is set last, after the text and its type are in place, so a request marked failed
  // already carries its message.
  request->m_status = SNSRequestState::kStatusFailed;
}

// Does not fail the request, because FacebookSNSWrapper::init marks it done itself, with or
// without a real platform.
void AbsentFacebookPlatform::facebookiOSZKSocialLib_init(int32_t) {}

// Passing null brings the fallback back into use.
void SetFacebookPlatform(FacebookPlatform* platform) { g_platform = platform; }

FacebookPlatform& GetFacebookPlatform() { return g_platform != nullptr ? *g_platform : g_absent; }

// Joins without checking or filtering: "12" and "34" give "12,34", an empty list gives an empty
// string, and an empty id in the middle leaves two commas in a row.
std::string FacebookSNSWrapper::JoinIds(const std::vector<std::string>& ids) {
  std::string joined;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) joined.push_back(',');
    joined += ids[i];
  }
  return joined;
}

FacebookSNSWrapper::~FacebookSNSWrapper() = default;

void FacebookSNSWrapper::init(SNSRequestState* request) {
  GetFacebookPlatform().facebookiOSZKSocialLib_init(request->m_id);
  ClientSNSInterface::getInstance()->setSnsInitialized(CLIENT_SNS_FACEBOOK);
  // Initialisation completes right here and does not wait for anything the platform started under
  // this id.
  request->m_status = SNSRequestState::kStatusDone;
}

// The return leaves the calling method, so the guard has to stand before any parameter is read or
// platform call made. The do/while wrapper makes it a single statement that takes a semicolon.
#define KOVO_FACEBOOK_GUARD(request)     \
  do {                                   \
    if (!isLoggedIn()) {                 \
      reportNotLoggedIn(request);        \
      return;                            \
    }                                    \
  } while (false)

void FacebookSNSWrapper::getUid(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  GetFacebookPlatform().facebookiOSZKSocialLib_getMe(request->m_id);
}

void FacebookSNSWrapper::getUserLocale(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  GetFacebookPlatform().facebookiOSZKSocialLib_getUserLocale(request->m_id);
}

void FacebookSNSWrapper::getFriends(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  ParamReader params(request);
  // The filter is stored before the id list, so it must be read first even though the platform
  // call takes it last.
  const uint32_t filter = params.Unsigned();
  const std::string joined = JoinIds(params.List());
  // An empty list means no restriction to given ids, so the plain friends query is used instead.
  if (!joined.empty()) {
    GetFacebookPlatform().facebookiOSZKSocialLib_getFriendsAmong(request->m_id, joined, filter);
  } else {
    GetFacebookPlatform().facebookiOSZKSocialLib_getFriends(request->m_id, filter);
  }
}

void FacebookSNSWrapper::getFriendsData(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  ParamReader params(request);
  const uint32_t filter = params.Unsigned();
  const uint32_t page = params.Unsigned();
  const uint32_t pageSize = params.Unsigned();
  // The offset in 64 bits: a page far out must not wrap to a small (or negative) offset.
  const int64_t offset = int64_t(page) * int64_t(pageSize);
  // Page 3 of size 25 gives offset 75, while page 65536 of size 65536 gives 4294967296 and is
  // refused. The size needs its own test because page 0 gives offset 0 for any size, and a size of
  // 3000000000 would turn negative in the cast.
  if (offset > kMaxOffset || int64_t(pageSize) > kMaxOffset) {
    request->m_text = "ERROR: friends page offset out of range";
    request->m_resultType = SNSRequestState::kResultText;
    request->m_status = SNSRequestState::kStatusFailed;
    return;
  }
  GetFacebookPlatform().facebookiOSZKSocialLib_getFriendsData(request->m_id, filter, int32_t(offset),
                                                              int32_t(pageSize));
}

void FacebookSNSWrapper::checkPermission(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  ParamReader params(request);
  GetFacebookPlatform().facebookiOSZKSocialLib_queryPermission(request->m_id, params.Text());
}

void FacebookSNSWrapper::requestPermissions(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  ParamReader params(request);
  // Read into locals first: C++ does not fix the order in which call arguments are evaluated, so
  // two reads inside one call could swap the parameters.
  const std::string permissions = params.Text();
  const bool publish = params.Unsigned() != 0;
  GetFacebookPlatform().facebookiOSZKSocialLib_requestPermissions(request->m_id, permissions, publish);
}

void FacebookSNSWrapper::getUserData(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  ParamReader params(request);
  GetFacebookPlatform().facebookiOSZKSocialLib_getUserData(request->m_id, JoinIds(params.List()));
}

void FacebookSNSWrapper::getUserNames(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  ParamReader params(request);
  GetFacebookPlatform().facebookiOSZKSocialLib_getUserNames(request->m_id, JoinIds(params.List()));
}

void FacebookSNSWrapper::getName(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  // The same platform call as getUid; the platform is not told which of the two was asked for.
  GetFacebookPlatform().facebookiOSZKSocialLib_getMe(request->m_id);
}

void FacebookSNSWrapper::getAvatar(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  GetFacebookPlatform().facebookiOSZKSocialLib_getAvatar(request->m_id);
}

void FacebookSNSWrapper::getAppid(SNSRequestState* request) {
  // No sign-in is required here, so the call reaches the platform in either state.
  GetFacebookPlatform().facebookiOSZKSocialLib_getAppId(request->m_id);
}

void FacebookSNSWrapper::likeObject(SNSRequestState* request) {
  ParamReader params(request);
  GetFacebookPlatform().facebookiOSZKSocialLib_likeObject(request->m_id, params.Text());
}

void FacebookSNSWrapper::getUserLikes(SNSRequestState* request) {
  ParamReader params(request);
  GetFacebookPlatform().facebookiOSZKSocialLib_getUserLikes(request->m_id, params.Text());
}

void FacebookSNSWrapper::postMessageToWall(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  ParamReader params(request);
  const FacebookPlatform::FeedPost post = ReadFeedPost(params);
  // Set before the platform call, so the mark is already there when the platform starts on the
  // request.
  request->m_isInteractive = true;  // the feed dialog
  GetFacebookPlatform().facebookiOSZKSocialLib_postMessageToWall(request->m_id, post, m_locale);
}

void FacebookSNSWrapper::postMessageToWallWithoutDialog(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  ParamReader params(request);
  GetFacebookPlatform().facebookiOSZKSocialLib_postMessageToWallWithoutDialog(request->m_id, ReadFeedPost(params));
}

void FacebookSNSWrapper::postPhotoToWallWithoutDialog(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  ParamReader params(request);
  const std::string message = params.Text();
  // The photo comes from the request's own text, and only the message is a stored parameter. The
  // argument refers to m_text itself, so a platform must read or copy it before writing a result
  // text into the request.
  GetFacebookPlatform().facebookiOSZKSocialLib_postPhotoToWallWithoutDialog(request->m_id, request->m_text, message);
}

// Posts to a friend's wall are not offered on this network: both answer "not configured" at once,
// signed in or not.
void FacebookSNSWrapper::postMessageToFriendsWall(SNSRequestState* request) { reportNotConfigured(request); }

void FacebookSNSWrapper::postMessageToFriendsWallWithoutDialog(SNSRequestState* request) {
  reportNotConfigured(request);
}

void FacebookSNSWrapper::uploadVideo(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  ParamReader params(request);
  // The platform receives only a pointer to the first text, and the compiler does not check the
  // count, so this size must match the five in the platform's declaration. The texts are told
  // apart by position alone.
  std::string texts[5];
  for (std::string& text : texts) text = params.Text();
  GetFacebookPlatform().facebookiOSZKSocialLib_uploadVideo(request->m_id, texts);
}

void FacebookSNSWrapper::postOpenGraphAction(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  ParamReader params(request);
  std::string texts[4];
  for (std::string& text : texts) text = params.Text();
  GetFacebookPlatform().facebookiOSZKSocialLib_postOpenGraphAction(request->m_id, texts);
}

void FacebookSNSWrapper::sendGameRequestToFriends(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  ParamReader params(request);
  // The ids are stored ahead of the message, hence the separate reads in this order.
  const std::string joined = JoinIds(params.List());
  const std::string message = params.Text();
  params.Text();  // the title, which the requests dialog does not show
  request->m_isInteractive = true;  // the requests dialog
  GetFacebookPlatform().facebookiOSZKSocialLib_sendGameRequest(request->m_id, joined, message);
}

void FacebookSNSWrapper::login(SNSRequestState* request) {
  // There is no sign-in guard, since it would refuse the very request that signs the user in.
  request->m_isInteractive = true;  // the sign-in screen
  GetFacebookPlatform().facebookiOSZKSocialLib_login(request->m_id);
}

void FacebookSNSWrapper::logout(SNSRequestState* request) {
  GetFacebookPlatform().facebookiOSZKSocialLib_logout(request->m_id);
}

void FacebookSNSWrapper::gotAchievement(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  ParamReader params(request);
  GetFacebookPlatform().facebookiOSZKSocialLib_gotAchievement(request->m_id, params.Text());
}

void FacebookSNSWrapper::getApp(SNSRequestState* request) {
  GetFacebookPlatform().facebookiOSZKSocialLib_getApp(request->m_id);
}

void FacebookSNSWrapper::getUserScore(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  ParamReader params(request);
  GetFacebookPlatform().facebookiOSZKSocialLib_getUserScore(request->m_id, params.Text());
}

void FacebookSNSWrapper::getAppScores(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  ParamReader params(request);
  GetFacebookPlatform().facebookiOSZKSocialLib_getAppScores(request->m_id, params.Text());
}

void FacebookSNSWrapper::updateUserScore(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  ParamReader params(request);
  GetFacebookPlatform().facebookiOSZKSocialLib_updateUserScore(request->m_id, params.Unsigned());
}

void FacebookSNSWrapper::deleteUserScore(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  GetFacebookPlatform().facebookiOSZKSocialLib_deleteUserScore(request->m_id);
}

void FacebookSNSWrapper::getUserAchievements(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  ParamReader params(request);
  std::string userId = params.Text();
  // "me" is the Graph name for the signed-in user, so an empty id asks for the player's own
  // achievements. getUserScore makes no such replacement and passes its id on as it is.
  if (userId.empty()) userId = "me";
  GetFacebookPlatform().facebookiOSZKSocialLib_getUserAchievements(request->m_id, userId);
}

// Asked of the platform each time and not cached here, so every guard follows the platform's
// current state, including after a switch of platform.
bool FacebookSNSWrapper::isLoggedIn() { return GetFacebookPlatform().facebookiOSZKSocialLib_isLoggedIn(); }

bool FacebookSNSWrapper::handleOpenURL(const std::string& url) {
  // An empty URL is reported as not handled without troubling the platform.
  if (url.empty()) return false;
  return GetFacebookPlatform().facebookiOSZKSocialLib_handleOpenURL(url);
}

std::string FacebookSNSWrapper::getAccessToken() {
  return GetFacebookPlatform().facebookiOSZKSocialLib_getAccessToken();
}

// On this network the login secret is the access token itself, so both getters return the same
// value.
std::string FacebookSNSWrapper::getLoginSecret() { return getAccessToken(); }

void FacebookSNSWrapper::resetAchievement(SNSRequestState* request) {
  KOVO_FACEBOOK_GUARD(request);
  ParamReader params(request);
  GetFacebookPlatform().facebookiOSZKSocialLib_resetAchievement(request->m_id, params.Text());
}

#undef KOVO_FACEBOOK_GUARD

}  // namespace sociallib
