/*
 * Runs the game's Sina Weibo requests: the wrapper checks the sign-in, takes the parameters off
 * the request and hands its id to the lib object, which calls the web client. Network work happens
 * on other threads; the outcome is posted to the main thread, where the request is looked up again
 * by id, as it may have ended meanwhile. Token, expiry and user id live in the lib and are
 * mirrored in secure storage, so a sign-in survives a restart. init has to come first, since it
 * creates the lib.
 */
#include "libs/zksociallib_development/sina_weibo_wrapper.h"

#include <cstdio>
#include <map>
#include <thread>

#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/token_lifetime.h"
#include "libs/zksociallib_development/network_request_steps.h"
#include "libs/zksociallib_development/shared_routines.h"
#include "libs/zksociallib_development/sina_weibo_answers.h"
#include "libs/zkwebtools/encoding.h"
#include "host/host_loop.h"
#include "host/main_queue.h"

namespace sociallib {

namespace {

constexpr char kTokenKey[] = "AccessTokenKey";
constexpr char kExpirationKey[] = "ExpirationDateKey";
constexpr char kUserIdKey[] = "UserIDKey";

// The wrappers' debug lines; they never carry a token or a key.
void DebugLine(const char* line) { std::printf("%s\n", line); }

// The ids "12" and "34" give "12,34". An empty list gives an empty string, which makes the user
// data call leave out "uid".
std::string JoinIds(const std::vector<std::string>& ids) {
  std::string joined;
  for (const std::string& id : ids) {
    if (!joined.empty()) joined.push_back(',');
    joined += id;
  }
  return joined;
}

}  // namespace

// ---- SinaWeiboiOSZKSocialLib ----

SinaWeiboiOSZKSocialLib::SinaWeiboiOSZKSocialLib()
    : m_page(MakeRedirectSignInPage()), m_self(std::make_shared<SinaWeiboiOSZKSocialLib*>(this)) {
  // Registered before the early returns below, so the expiry check also covers a user who signs in
  // later in the session.
  m_becomeActiveObserver = kovo::host::AddBecomeActiveObserver([this] { applicationDidBecomeActive(); });
  const std::string text = ostrum::SecureStorageManager::GetInstance()->GetValue(kRecordName);
  zkwebtools::JsonReader reader;
  if (text.empty() || reader.parse(text) != 0 || !reader.GetValue().isObject()) return;
  const Json::Value& record = reader.GetValue();
  if (!record[kTokenKey].isString() || !record[kExpirationKey].isInt64() || !record[kUserIdKey].isString()) return;
  const int64_t expiresAtMs = record[kExpirationKey].asInt64();
  // An expiry equal to the present moment already counts as past, here as in the other two expiry
  // checks.
  if (record[kTokenKey].asString().empty() || expiresAtMs <= static_cast<int64_t>(currentTimeMillis())) {
    removeAuthData();  // a sign-in that is no longer valid
    return;
  }
  // The lifetime of 0 is not used: initToken takes the absolute expiry beside it, so a restart
  // does not lengthen the sign-in.
  initToken({record[kTokenKey].asString(), 0, record[kUserIdKey].asString()}, expiresAtMs);
}

// Tasks still in flight share the cell behind m_self and find null in it afterwards, so they drop
// their result instead of touching a destroyed object. They read it on the main thread, so the
// destructor belongs there too.
SinaWeiboiOSZKSocialLib::~SinaWeiboiOSZKSocialLib() {
  kovo::host::RemoveBecomeActiveObserver(m_becomeActiveObserver);
  *m_self = nullptr;
}

// Drops a sign-in whose token has run out by the time the app becomes active. A token that is
// still valid is left alone.
void SinaWeiboiOSZKSocialLib::applicationDidBecomeActive() {
  if (m_accessToken.empty() || m_expirationMs > static_cast<int64_t>(currentTimeMillis())) return;
  m_isLoggedIn = false;
  m_accessToken.clear();
  removeAuthData();
}

// Takes in a token from a fresh grant or a restored record and stores it. The caller works out
// expiresAtMs, on the clock of currentTimeMillis; the seconds in the grant are ignored.
void SinaWeiboiOSZKSocialLib::initToken(const SinaWeiboGrant& grant, int64_t expiresAtMs) {
  m_accessToken = grant.accessToken;
  m_expirationMs = expiresAtMs;
  m_currentUserId = grant.userId;
  m_isLoggedIn = true;
  storeAuthData();
}

void SinaWeiboiOSZKSocialLib::storeAuthData() const {
  Json::Value record(Json::objectValue);
  record[kTokenKey] = m_accessToken;
  record[kExpirationKey] = Json::Int64(m_expirationMs);
  record[kUserIdKey] = m_currentUserId;
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  ostrum::SecureStorageManager::GetInstance()->SetValue(kRecordName, Json::writeString(builder, record).c_str());
}

void SinaWeiboiOSZKSocialLib::removeAuthData() {
  ostrum::SecureStorageManager::GetInstance()->DeleteValue(kRecordName);
}

// Worked out afresh from token and clock, so a token that runs out mid-session is noticed at the
// next call. The stored record is not removed here.
bool SinaWeiboiOSZKSocialLib::sinaweiboiOSZKSocialLib_isLoggedIn() {
  m_isLoggedIn = !m_accessToken.empty() && m_expirationMs > static_cast<int64_t>(currentTimeMillis());
  return m_isLoggedIn;
}

// Starts a sign-in and returns the page's address; the request itself ends through a handler or
// the token exchange. One sign-in is pending at a time, known by its random state.
std::string SinaWeiboiOSZKSocialLib::sinaweiboiOSZKSocialLib_login(int32_t requestId) {
  if (m_page != nullptr) m_page->Close();
  m_pendingState = RandomSignInState();
  m_pendingRequest = requestId;
  const std::string page = SinaWeiboClient::AuthorizeUrl(GetSNSKeyStore().sinaWeiboAppId, m_pendingState);
  RedirectSignInHandlers handlers;
  handlers.redirected = [this](const std::string& url) {
    // A redirect without this sign-in's state is refused, and ends the sign-in.
    if (!handleSignInRedirect(url)) endSignIn(std::string(kAuthenticationFailed) + "the answer is not this sign-in's");
    // The pending state is empty by now on both paths, so a cancellation reported by this close
    // would end nothing.
    if (m_page != nullptr) m_page->Close();
  };
  handlers.cancelled = [this] { endSignIn(kLoginCancelled); };
  handlers.failed = [this](const std::string& description) {
    endSignIn(std::string(kAuthenticationFailed) + description);
  };
  // The handlers are complete before the page opens. If it cannot open, the request has to be
  // ended here, or it would stay running.
  if (!OpenRedirectSignIn(m_page.get(), page, GetSinaWeiboSettings().redirectUrl, std::move(handlers))) {
    endSignIn(std::string(kAuthenticationFailed) + "no sign-in page can be shown");
  }
  return page;
}

// Fails the pending request once: the first call empties the state, so a later cancel or failure
// report finds nothing to end.
void SinaWeiboiOSZKSocialLib::endSignIn(const std::string& text) {
  if (m_pendingState.empty()) return;
  const int32_t requestId = m_pendingRequest;
  m_pendingState.clear();
  m_pendingRequest = 0;
  m_isLoggedIn = false;
  FailNetworkRequest(RunningNetworkRequest(requestId), text);
}

// True means the redirect belonged to this sign-in and was dealt with, even if it brought a
// refusal; false leaves the pending fields for the caller to end.
bool SinaWeiboiOSZKSocialLib::handleSignInRedirect(const std::string& url) {
  const std::string& redirect = GetSinaWeiboSettings().redirectUrl;
  // An empty pending state is refused up front, or a redirect without "state" would match it in
  // the comparison below.
  if (m_pendingState.empty() || url.compare(0, redirect.size(), redirect) != 0) return false;
  std::map<std::string, std::string> fields = AddressFields(url, false);
  if (fields["state"] != m_pendingState) return false;
  const int32_t requestId = m_pendingRequest;
  // Cleared before the exchange starts, so the same redirect arriving twice is refused the second
  // time.
  m_pendingState.clear();
  m_pendingRequest = 0;
  if (fields["code"].empty()) {
    m_isLoggedIn = false;
    FailNetworkRequest(RunningNetworkRequest(requestId), fields["error"] == "access_denied" ? kLoginCancelled : kAuthenticationFailed);
    return true;
  }
  const std::string appKey = GetSNSKeyStore().sinaWeiboAppId;
  const std::string appSecret = GetSNSKeyStore().sinaWeiboAppSecret;
  // The exchange blocks, so it runs off the main thread with its own copies of the keys and the
  // code, and with the shared cell instead of a plain this.
  std::thread([self = m_self, requestId, appKey, appSecret, code = fields["code"]] {
    SinaWeiboGrant grant;
    const SinaWeiboResult result = SinaWeiboClient::ExchangeCode(appKey, appSecret, code, &grant);
    // Taken right after the exchange, so a wait for the main thread does not extend the token. A
    // bounded lifetime of 3600 s adds 3,600,000 ms. After a failure the value is not used.
    const int64_t expiresAtMs =
        static_cast<int64_t>(currentTimeMillis()) + BoundTokenLifetime(grant.expiresInSeconds) * 1000;
    kovo::host::PostToMainThread([self, requestId, result, grant, expiresAtMs] {
      if (*self == nullptr) return;
      SNSRequestState* request = RunningNetworkRequest(requestId);
      if (result.failed) {
        (*self)->m_isLoggedIn = false;
        FailNetworkRequest(request, std::string(kAuthenticationFailed) + result.description.value_or(std::string()));
        return;
      }
      (*self)->initToken(grant, expiresAtMs);
      // The token is kept even when the request has ended meanwhile; just the status has nowhere
      // to go.
      if (request != nullptr) request->m_status = SNSRequestState::kStatusDone;
    });
  }).detach();
  return true;
}

// Forgets the sign-in on this device without calling the service; with the record deleted, the
// next start does not restore it.
void SinaWeiboiOSZKSocialLib::sinaweiboiOSZKSocialLib_logout() {
  m_isLoggedIn = false;
  m_accessToken.clear();
  m_expirationMs = 0;
  m_currentUserId.clear();
  m_pendingState.clear();
  if (m_page != nullptr) m_page->Close();
  removeAuthData();
}

void SinaWeiboiOSZKSocialLib::send(int32_t requestId, bool post, const std::string& path,
                                   const SinaWeiboParams& params) {
  // The token is copied here, so a logout later on does not alter a call already under way.
  SinaWeiboClient::CallAsync(post, path, params, m_accessToken, [self = m_self, requestId](SinaWeiboResult result) {
    // The completion runs on the client's thread, while answer changes the lib's fields on the
    // main thread. The lambda is mutable so that the result can be moved on.
    kovo::host::PostToMainThread([self, requestId, result = std::move(result)]() mutable {
      if (*self != nullptr) (*self)->answer(requestId, std::move(result));
    });
  });
}

void SinaWeiboiOSZKSocialLib::answer(int32_t requestId, SinaWeiboResult result) {
  // Done before the request lookup, so a rejected token is dropped even when the request that
  // found out is no longer running. Other failures keep the sign-in.
  if (result.failed && result.tokenInvalid) {
    m_isLoggedIn = false;
    m_accessToken.clear();
    removeAuthData();
  }
  SNSRequestState* request = RunningNetworkRequest(requestId);
  if (request == nullptr) return;
  if (result.failed) {
    SinaWeiboAnswers::requestFailed(request, {result.description, result.errorMsg});
  } else {
    SinaWeiboAnswers::requestFinished(request, result.answer, m_currentUserId);
  }
}

void SinaWeiboiOSZKSocialLib::sinaweiboiOSZKSocialLib_getFriends(int32_t requestId) {
  send(requestId, false, "friendships/friends/ids.json", {});
}

void SinaWeiboiOSZKSocialLib::sinaweiboiOSZKSocialLib_getFriendsDataWithPage(int32_t requestId, int32_t page,
                                                                            int32_t pageSize) {
  // The page goes out as "cursor" unchanged, unlike in the bilateral calls, whose pages the
  // wrapper raises by one.
  send(requestId, false, "friendships/friends.json",
       {{"cursor", std::to_string(page)}, {"count", std::to_string(pageSize)}, {"uid", m_currentUserId}});
}

void SinaWeiboiOSZKSocialLib::sinaweiboiOSZKSocialLib_getBilateralFriendsWithPage(int32_t requestId, int32_t page,
                                                                                 int32_t count, int32_t sort) {
  send(requestId, false, "friendships/friends/bilateral/ids.json",
       {{"page", std::to_string(page)}, {"count", std::to_string(count)}, {"sort", std::to_string(sort)},
        {"uid", m_currentUserId}});
}

void SinaWeiboiOSZKSocialLib::sinaweiboiOSZKSocialLib_getBilateralFriendsDataWithPage(int32_t requestId,
                                                                                     int32_t page, int32_t count,
                                                                                     int32_t sort) {
  send(requestId, false, "friendships/friends/bilateral.json",
       {{"page", std::to_string(page)}, {"count", std::to_string(count)}, {"sort", std::to_string(sort)},
        {"uid", m_currentUserId}});
}

void SinaWeiboiOSZKSocialLib::sinaweiboiOSZKSocialLib_getUserData(int32_t requestId, const std::string& ids) {
  send(requestId, false, "users/show.json", ids.empty() ? SinaWeiboParams{} : SinaWeiboParams{{"uid", ids}});
}

void SinaWeiboiOSZKSocialLib::sinaweiboiOSZKSocialLib_getMyInfo(int32_t requestId) {
  sinaweiboiOSZKSocialLib_getUserData(requestId, m_currentUserId);
}

void SinaWeiboiOSZKSocialLib::sinaweiboiOSZKSocialLib_postToWallWithoutDialog(int32_t requestId,
                                                                              const std::string& description,
                                                                              const std::string& link,
                                                                              const std::string& pictureUrl) {
  // A post without a picture address ends here, before the network is used.
  if (pictureUrl.empty()) return FailNetworkRequest(RunningNetworkRequest(requestId), kImageOrMessageNull);
  send(requestId, true, "statuses/upload_url_text.json", {{"status", description + " " + link}, {"url", pictureUrl}});
}

void SinaWeiboiOSZKSocialLib::sinaweiboiOSZKSocialLib_postPhotoToWall(int32_t requestId, const std::string& message,
                                                                      const CDynamicMemoryStream& image) {
  // The bytes are copied because the upload goes on after this call has returned, when the stream
  // may be gone.
  const std::string bytes = image.size() > 0 ? std::string(reinterpret_cast<const char*>(image.data()), image.size())
                                             : std::string();
  if (message.empty() || bytes.empty()) return FailNetworkRequest(RunningNetworkRequest(requestId), kImageOrMessageNull);
  // PNG data begins with the byte 0x89 and the letters PNG. Other data is labelled JPEG without a
  // check of its own.
  const bool png = bytes.compare(0, 4, "\x89PNG") == 0;
  const SinaWeiboFile picture{"pic", png ? "picture.png" : "picture.jpg", png ? "image/png" : "image/jpeg", bytes};
  SinaWeiboClient::UploadAsync("statuses/upload.json", {{"status", message}}, picture, m_accessToken,
                               [self = m_self, requestId](SinaWeiboResult result) {
                                 kovo::host::PostToMainThread([self, requestId, result = std::move(result)]() mutable {
                                   if (*self != nullptr) (*self)->answer(requestId, std::move(result));
                                 });
                               });
}

// ---- SinaWeiboSNSWrapper ----

SinaWeiboSNSWrapper::SinaWeiboSNSWrapper() = default;
SinaWeiboSNSWrapper::~SinaWeiboSNSWrapper() = default;

void SinaWeiboSNSWrapper::init(SNSRequestState* request) {
  // A second INIT keeps the existing object and its sign-in. The first restores a stored sign-in
  // in the constructor, so the user may be signed in straight away.
  if (m_lib == nullptr) m_lib = std::make_unique<SinaWeiboiOSZKSocialLib>();
  ClientSNSInterface::getInstance()->setSnsInitialized(CLIENT_SNS_SINA_WEIBO);
  request->m_status = SNSRequestState::kStatusDone;
}

// True means the caller may send. On false the reason has already been reported: a signed-in user
// with filter 1 gets "not implemented", a signed-out one "not logged in" whatever the filter.
bool SinaWeiboSNSWrapper::checkFilter(SNSRequestState* request, int32_t filter) {
  request->m_intData = filter;
  if (!isLoggedIn()) {
    reportNotLoggedIn(request);
    return false;
  }
  if (filter != 2) {
    reportNotImplemented(request);
    return false;
  }
  return true;
}

void SinaWeiboSNSWrapper::getUid(SNSRequestState* request) {
  DebugLine("weibo getUid");
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  m_lib->sinaweiboiOSZKSocialLib_getMyInfo(request->m_id);
}

void SinaWeiboSNSWrapper::getFriends(SNSRequestState* request) {
  DebugLine("weibo getFriends");
  // The filter is read from the parameters just for the friends type; another type takes 2, the
  // one value checkFilter lets through.
  const int32_t filter = request->m_requestType == SNS_REQUEST_TYPE_FRIENDS ? RequestParamReader(request).Integer() : 2;
  if (checkFilter(request, filter)) m_lib->sinaweiboiOSZKSocialLib_getFriends(request->m_id);
}

void SinaWeiboSNSWrapper::getFriendsData(SNSRequestState* request) {
  DebugLine("weibo getFriendsData");
  RequestParamReader params(request);
  // The reads must keep this order, as the reader moves on with each one; as arguments of a single
  // call their order would be unspecified.
  const int32_t filter = params.Integer();
  const int32_t page = params.Integer();
  const int32_t pageSize = params.Integer();
  if (checkFilter(request, filter)) m_lib->sinaweiboiOSZKSocialLib_getFriendsDataWithPage(request->m_id, page, pageSize);
}

void SinaWeiboSNSWrapper::getBilateralFriends(SNSRequestState* request) {
  DebugLine("weibo getBilateralFriends");
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  RequestParamReader params(request);
  const int32_t page = params.Integer();
  const int32_t count = params.Integer();
  const int32_t sort = params.Integer();
  request->m_intData = 2;  // all friends, so that the answer completes the request
  // Pages are raised by one for the service: page 0 is sent as "page=1" and page 4 as "page=5".
  m_lib->sinaweiboiOSZKSocialLib_getBilateralFriendsWithPage(request->m_id, page + 1, count, sort);
}

void SinaWeiboSNSWrapper::getBilateralFriendsData(SNSRequestState* request) {
  DebugLine("weibo getBilateralFriendsData");
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  RequestParamReader params(request);
  const int32_t page = params.Integer();
  const int32_t count = params.Integer();
  const int32_t sort = params.Integer();
  m_lib->sinaweiboiOSZKSocialLib_getBilateralFriendsDataWithPage(request->m_id, page + 1, count, sort);
}

void SinaWeiboSNSWrapper::getUserData(SNSRequestState* request) {
  DebugLine("weibo getUserData");
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  m_lib->sinaweiboiOSZKSocialLib_getUserData(request->m_id, JoinIds(RequestParamReader(request).List()));
}

void SinaWeiboSNSWrapper::getUserNames(SNSRequestState* request) {
  DebugLine("weibo getUserNames");
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  m_lib->sinaweiboiOSZKSocialLib_getUserData(request->m_id, JoinIds(RequestParamReader(request).List()));
}

void SinaWeiboSNSWrapper::getName(SNSRequestState* request) {
  DebugLine("weibo getName");
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  m_lib->sinaweiboiOSZKSocialLib_getMyInfo(request->m_id);
}

void SinaWeiboSNSWrapper::getAvatar(SNSRequestState* request) {
  DebugLine("weibo getAvatar");
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  // Put on the request before the call, since the answer is read with just the request, the JSON
  // and the user id at hand.
  request->m_intData = RequestParamReader(request).Integer();
  m_lib->sinaweiboiOSZKSocialLib_getMyInfo(request->m_id);
}

void SinaWeiboSNSWrapper::getAppid(SNSRequestState* request) {
  DebugLine("weibo getAppid");
  // Answered on the spot from the key store, with no need of INIT or a sign-in.
  request->m_text = GetSNSKeyStore().sinaWeiboAppId;
  request->m_status = SNSRequestState::kStatusDone;
}

void SinaWeiboSNSWrapper::likeApplication(SNSRequestState* request) {
  DebugLine("weibo likeApplication");
  reportNotImplemented(request);
}

void SinaWeiboSNSWrapper::postMessageToWall(SNSRequestState* request) {
  DebugLine("weibo postMessageToWall");
  reportNotImplemented(request);
}

void SinaWeiboSNSWrapper::postMessageToWallWithoutDialog(SNSRequestState* request) {
  DebugLine("weibo postMessageToWallWithoutDialog");
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  // Five texts lie in a fixed order: message, link, title, picture, description. The unused ones
  // are still read, or link would receive the message.
  RequestParamReader params(request);
  params.Text();  // the message: not sent by this call
  const std::string link = params.Text();
  params.Text();  // the title: not sent either
  const std::string picture = params.Text();
  const std::string description = params.Text();
  const int32_t requestId = request->m_id;
  // The sign-in check above proves that m_lib is set. The task holds a plain pointer, so the
  // wrapper must keep its lib until the task has run.
  SinaWeiboiOSZKSocialLib* lib = m_lib.get();
  kovo::host::PostToMainThread([lib, requestId, description, link, picture] {
    lib->sinaweiboiOSZKSocialLib_postToWallWithoutDialog(requestId, description, link, picture);
  });
}

void SinaWeiboSNSWrapper::postMessageToFriendsWall(SNSRequestState* request) {
  DebugLine("weibo postMessageToFriendsWall");
  reportNotImplemented(request);
}

void SinaWeiboSNSWrapper::sendGameRequestToFriends(SNSRequestState* request) {
  DebugLine("weibo sendGameRequestToFriends");
  RequestParamReader params(request);
  params.List();
  params.Text();
  params.Text();
  reportNotImplemented(request);
}

void SinaWeiboSNSWrapper::login(SNSRequestState* request) {
  request->m_isInteractive = true;
  if (m_lib == nullptr) return;  // before INIT the request stays running, as the platform object is absent
  const int32_t requestId = request->m_id;
  SinaWeiboiOSZKSocialLib* lib = m_lib.get();
  kovo::host::PostToMainThread([lib, requestId] {
    // The request may have ended between posting and running; then no sign-in page is opened for
    // it.
    if (RunningNetworkRequest(requestId) != nullptr) lib->sinaweiboiOSZKSocialLib_login(requestId);
  });
}

void SinaWeiboSNSWrapper::logout(SNSRequestState* request) {
  if (m_lib != nullptr) m_lib->sinaweiboiOSZKSocialLib_logout();
  request->m_status = SNSRequestState::kStatusDone;
}

void SinaWeiboSNSWrapper::gotAchievement(SNSRequestState* request) {
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  reportNotImplemented(request);
}

// The null test goes first, so a true result also tells the request methods that m_lib can be
// used.
bool SinaWeiboSNSWrapper::isLoggedIn() { return m_lib != nullptr && m_lib->sinaweiboiOSZKSocialLib_isLoggedIn(); }

// The authorisation returns only through the sign-in view's redirect, never through a URL handed
// to the game.
bool SinaWeiboSNSWrapper::handleOpenURL(const std::string&) { return false; }

// Hands out the token without looking at the clock; isLoggedIn is the call that weighs the expiry.
std::string SinaWeiboSNSWrapper::getAccessToken() { return m_lib != nullptr ? m_lib->accessToken() : std::string(); }

std::string SinaWeiboSNSWrapper::getLoginSecret() {
  // The secret belongs to the app, not to the user: it needs INIT but no sign-in.
  return m_lib != nullptr ? GetSNSKeyStore().sinaWeiboAppSecret : std::string();
}

}  // namespace sociallib
