#include "libs/zksociallib_development/renren_wrapper.h"

#include <cstdio>

#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/network_request_steps.h"
#include "libs/zksociallib_development/renren_answers.h"
#include "libs/zksociallib_development/shared_routines.h"
#include "libs/zkwebtools/encoding.h"
#include "host/main_queue.h"

namespace sociallib {

namespace {

RenrenShareScreens* g_shareScreens = nullptr;

// The wrappers' debug lines; they never carry a token or a key.
void DebugLine(const char* line) { std::printf("%s\n", line); }

std::string Encoded(const std::string& text) {
  std::string out;
  zkwebtools::UrlEncode(text, out);
  return out;
}

RenrenShareScreens::Link ReadLink(SNSRequestState* request) {
  RequestParamReader params(request);
  RenrenShareScreens::Link link;
  link.comment = params.Text();
  link.url = params.Text();
  link.title = params.Text();
  link.thumbnail = params.Text();
  link.description = params.Text();
  return link;
}

}  // namespace

void SetRenrenShareScreens(RenrenShareScreens* screens) { g_shareScreens = screens; }
RenrenShareScreens* GetRenrenShareScreens() { return g_shareScreens; }

RenrenSignInSettings ReadRenrenSignInSettings() {
  RenrenSignInSettings settings;
  ReadEnvironmentSettings({{"KOVO_RENREN_AUTHORIZE_URL", &settings.authorizeUrl},
                           {"KOVO_RENREN_REDIRECT_URL", &settings.redirectUrl}});
  return settings;
}

RenrenSignInSettings& GetRenrenSignInSettings() {
  static RenrenSignInSettings settings = ReadRenrenSignInSettings();
  return settings;
}

// ---- RenreniOSZKSocialLib ----

RenreniOSZKSocialLib::RenreniOSZKSocialLib() : m_page(MakeRedirectSignInPage()), m_alive(std::make_shared<bool>(true)) {
  const std::string text = ostrum::SecureStorageManager::GetInstance()->GetValue(kRecordName);
  zkwebtools::JsonReader reader;
  if (text.empty() || reader.parse(text) != 0 || !reader.GetValue().isObject()) return;
  const Json::Value& record = reader.GetValue();
  for (const char* key : {"access_token", "uid", "name", "headurl", "tinyurl"}) {
    if (!record.isMember(key) || !record[key].isString()) return;
  }
  if (record["access_token"].asString().empty() || record["uid"].asString().empty()) return;
  m_accessToken = record["access_token"].asString();
  m_user = CurrentUser{record["uid"].asString(), record["name"].asString(), record["headurl"].asString(),
                       record["tinyurl"].asString()};
  m_isLoggedIn = true;
}

void RenreniOSZKSocialLib::storeRecord() const {
  Json::Value record(Json::objectValue);
  record["access_token"] = m_accessToken;
  record["uid"] = m_user->uid;
  record["name"] = m_user->name;
  record["headurl"] = m_user->largePicture;
  record["tinyurl"] = m_user->smallPicture;
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  ostrum::SecureStorageManager::GetInstance()->SetValue(kRecordName, Json::writeString(builder, record).c_str());
}

std::string RenreniOSZKSocialLib::login(int32_t requestId) {
  if (m_page != nullptr) m_page->Close();
  m_pendingState = RandomSignInState();
  m_pendingRequest = requestId;
  const RenrenSignInSettings& settings = GetRenrenSignInSettings();
  const std::string page = settings.authorizeUrl + "?client_id=" + Encoded(GetSNSKeyStore().renrenApiKey) +
                           "&redirect_uri=" + Encoded(settings.redirectUrl) +
                           "&response_type=token&display=touch&scope=" + Encoded(kScope) +
                           "&state=" + m_pendingState;
  RedirectSignInHandlers handlers;
  handlers.redirected = [this](const std::string& url) {
    // A redirect without this sign-in's state is refused, and ends the sign-in.
    if (!handleSignInRedirect(url)) endSignIn(kAuthenticationFailed);
    if (m_page != nullptr) m_page->Close();
  };
  handlers.cancelled = [this] { endSignIn(kAuthenticationFailed); };
  handlers.failed = [this](const std::string& description) { endSignIn(description); };
  if (!OpenRedirectSignIn(m_page.get(), page, settings.redirectUrl, std::move(handlers))) {
    endSignIn(kNoSignInPage);
  }
  return page;
}

void RenreniOSZKSocialLib::endSignIn(const std::string& text) {
  if (m_pendingState.empty()) return;
  const int32_t requestId = m_pendingRequest;
  m_pendingState.clear();
  m_pendingRequest = 0;
  m_isLoggedIn = false;
  FailNetworkRequest(RunningNetworkRequest(requestId), text);
}

bool RenreniOSZKSocialLib::handleSignInRedirect(const std::string& url) {
  const std::string& redirect = GetRenrenSignInSettings().redirectUrl;
  if (m_pendingState.empty() || url.compare(0, redirect.size(), redirect) != 0) return false;
  std::map<std::string, std::string> fields = AddressFields(url, true);
  if (fields["state"] != m_pendingState) return false;
  const int32_t requestId = m_pendingRequest;
  m_pendingState.clear();
  m_pendingRequest = 0;
  const std::string token = fields["access_token"];
  if (token.empty()) {
    m_isLoggedIn = false;
    if (SNSRequestState* request = RunningNetworkRequest(requestId)) FailNetworkRequest(request, kAuthenticationFailed);
    return true;
  }
  std::weak_ptr<bool> alive = m_alive;
  RenrenClient(GetSNSKeyStore().renrenSecretKey, token)
      .Call({{"method", "users.getInfo"}, {"fields", "uid,name,headurl,tinyurl"}},
            [this, alive, requestId, token](RenrenCallResult result) {
              kovo::host::PostToMainThread([this, alive, requestId, token, result = std::move(result)]() mutable {
                if (alive.expired()) return;
                finishSignIn(requestId, std::move(result), token);
              });
            });
  return true;
}

void RenreniOSZKSocialLib::finishSignIn(int32_t requestId, RenrenCallResult result, const std::string& token) {
  SNSRequestState* request = RunningNetworkRequest(requestId);
  const Json::Value& user = result.answer.isArray() && result.answer.size() > 0 ? result.answer[0] : result.answer;
  const std::optional<std::string> uid = user.isObject() ? RenrenAnswers::readId(user["uid"]) : std::nullopt;
  if (result.failed || !uid) {
    m_isLoggedIn = false;
    if (request != nullptr) FailNetworkRequest(request, kAuthenticationFailed);
    return;
  }
  auto text = [&user](const char* key) { return user[key].isString() ? user[key].asString() : std::string(); };
  m_user = CurrentUser{*uid, text("name"), text("headurl"), text("tinyurl")};
  m_accessToken = token;
  m_isLoggedIn = true;
  storeRecord();
  if (request != nullptr) request->m_status = SNSRequestState::kStatusDone;
}

void RenreniOSZKSocialLib::logout() {
  m_isLoggedIn = false;
  m_user.reset();
  m_accessToken.clear();
  m_pendingState.clear();
  if (m_page != nullptr) m_page->Close();
  ostrum::SecureStorageManager::GetInstance()->DeleteValue(kRecordName);
}

void RenreniOSZKSocialLib::send(int32_t requestId, const RenrenFields& fields) {
  RenrenClient(GetSNSKeyStore().renrenSecretKey, m_accessToken).Call(fields, [requestId](RenrenCallResult result) {
    kovo::host::PostToMainThread([requestId, result = std::move(result)] {
      SNSRequestState* request = RunningNetworkRequest(requestId);
      if (request == nullptr) return;
      if (result.failed) {
        RenrenAnswers::contextFailed(request, {result.description, result.errorMsg});
      } else {
        RenrenAnswers::contextFinished(request, result.hasResponse, result.answer);
      }
    });
  });
}

void RenreniOSZKSocialLib::getFriendsWithType(int32_t requestId, int32_t filter) {
  if (filter == 0) {
    send(requestId, {{"method", "app.getFriendsInApp"},
                     {"app_id", GetSNSKeyStore().renrenAppId},
                     {"api_key", GetSNSKeyStore().renrenApiKey}});
  } else if (filter == 2) {
    getFriendsData(requestId, 1, 0);
  } else if (SNSRequestState* request = RunningNetworkRequest(requestId)) {
    SNSWrapperBase::reportNotImplemented(request);
  }
}

void RenreniOSZKSocialLib::getFriendsData(int32_t requestId, int32_t page, int32_t pageSize) {
  send(requestId, {{"method", "friends.getFriends"}, {"page", std::to_string(page)},
                   {"pageSize", std::to_string(pageSize)}});
}

void RenreniOSZKSocialLib::getUserData(int32_t requestId, const std::string& uid) {
  send(requestId, {{"method", "profile.getInfo"}, {"uid", uid}});
}

void RenreniOSZKSocialLib::likeObject(int32_t requestId, const std::string& id) {
  send(requestId, {{"method", "like.addUser"}, {"gid_str", id}});
}

void RenreniOSZKSocialLib::postToWallWithoutDialog(int32_t requestId, const RenrenShareScreens::Link& link) {
  send(requestId, {{"method", "share.publishLink"},
                   {"title", link.title},
                   {"url", link.url},
                   {"desc", link.description},
                   {"thumb_url", link.thumbnail},
                   {"comment", link.comment},
                   {"page_id", ""}});
}

void RenreniOSZKSocialLib::postToWall(int32_t requestId, const RenrenShareScreens::Link& link) {
  SNSRequestState* request = RunningNetworkRequest(requestId);
  if (request == nullptr) return;
  if (g_shareScreens == nullptr) return SNSWrapperBase::reportNotConfigured(request);
  g_shareScreens->showShareLink(link, [requestId](bool shared) {
    SNSRequestState* running = RunningNetworkRequest(requestId);
    if (running == nullptr) return;
    if (shared) {
      RenrenAnswers::shareSucceeded(running);
    } else {
      RenrenAnswers::shareCancelled(running);
    }
  });
}

void RenreniOSZKSocialLib::postPhotoToWall(int32_t requestId, const CDynamicMemoryStream& image,
                                           const std::string& caption) {
  SNSRequestState* request = RunningNetworkRequest(requestId);
  if (request == nullptr) return;
  if (g_shareScreens == nullptr) return SNSWrapperBase::reportNotConfigured(request);
  g_shareScreens->showSharePhoto(image, caption, [requestId](bool shared) {
    SNSRequestState* running = RunningNetworkRequest(requestId);
    if (running == nullptr) return;
    if (shared) {
      RenrenAnswers::shareSucceeded(running);
    } else {
      RenrenAnswers::shareCancelled(running);
    }
  });
}

std::optional<std::string> RenreniOSZKSocialLib::getPicture(int32_t size) const {
  if (!m_user) return std::nullopt;
  return size != 0 ? m_user->largePicture : m_user->smallPicture;
}

// ---- RenrenSNSWrapper ----

RenrenSNSWrapper::RenrenSNSWrapper() = default;
RenrenSNSWrapper::~RenrenSNSWrapper() = default;

void RenrenSNSWrapper::init(SNSRequestState* request) {
  if (m_lib == nullptr) m_lib = std::make_unique<RenreniOSZKSocialLib>();
  ClientSNSInterface::getInstance()->setSnsInitialized(CLIENT_SNS_RENREN);
  request->m_status = SNSRequestState::kStatusDone;
}

void RenrenSNSWrapper::getUid(SNSRequestState* request) {
  DebugLine("renren getUid");
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  request->m_text = m_lib->currentUser() ? m_lib->currentUser()->uid : std::string();
  request->m_status = SNSRequestState::kStatusDone;
}

void RenrenSNSWrapper::getName(SNSRequestState* request) {
  DebugLine("renren getName");
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  request->m_text = m_lib->currentUser() ? m_lib->currentUser()->name : std::string();
  request->m_status = SNSRequestState::kStatusDone;
}

void RenrenSNSWrapper::getFriends(SNSRequestState* request) {
  DebugLine("renren getFriends");
  int32_t filter = 2;
  if (request->m_requestType == SNS_REQUEST_TYPE_FRIENDS) filter = RequestParamReader(request).Integer();
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  if (filter != 0 && filter != 2) return reportNotImplemented(request);
  m_lib->getFriendsWithType(request->m_id, filter);
}

void RenrenSNSWrapper::getFriendsData(SNSRequestState* request) {
  DebugLine("renren getFriendsData");
  RequestParamReader params(request);
  const int32_t filter = params.Integer();
  const int32_t page = params.Integer();
  const int32_t pageSize = params.Integer();
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  if (filter != 2) return reportNotImplemented(request);
  m_lib->getFriendsData(request->m_id, page + 1, pageSize);
}

void RenrenSNSWrapper::getUserData(SNSRequestState* request) {
  DebugLine("renren getUserData");
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  const std::vector<std::string> ids = RequestParamReader(request).List();
  if (ids.empty()) return reportNotImplemented(request);
  m_lib->getUserData(request->m_id, ids.front());
}

void RenrenSNSWrapper::getUserNames(SNSRequestState* request) {
  DebugLine("renren getUserNames");
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  const std::vector<std::string> ids = RequestParamReader(request).List();
  if (ids.empty()) return reportNotImplemented(request);
  m_lib->getUserData(request->m_id, ids.front());
}

void RenrenSNSWrapper::getAvatar(SNSRequestState* request) {
  DebugLine("renren getAvatar");
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  const int32_t size = RequestParamReader(request).Integer();
  request->m_resultData = CDynamicMemoryStream();
  if (const std::optional<std::string> url = m_lib->getPicture(size)) {
    PictureFetchBudget budget;
    downloadURLToBuffer(*url, request->m_resultData, budget);
  }
  request->m_status = SNSRequestState::kStatusDone;
}

void RenrenSNSWrapper::getAppid(SNSRequestState* request) {
  DebugLine("renren getAppid");
  request->m_text = GetSNSKeyStore().renrenAppId;
  request->m_status = SNSRequestState::kStatusDone;
}

void RenrenSNSWrapper::likeApplication(SNSRequestState* request) {
  DebugLine("renren likeApplication");
  if (m_lib == nullptr) return reportNotConfigured(request);
  m_lib->likeObject(request->m_id, RequestParamReader(request).Text());
}

void RenrenSNSWrapper::postMessageToWall(SNSRequestState* request) {
  DebugLine("renren postMessageToWall");
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  const RenrenShareScreens::Link link = ReadLink(request);
  const int32_t requestId = request->m_id;
  RenreniOSZKSocialLib* lib = m_lib.get();
  kovo::host::PostToMainThread([lib, requestId, link] { lib->postToWall(requestId, link); });
}

void RenrenSNSWrapper::postMessageToWallWithoutDialog(SNSRequestState* request) {
  DebugLine("renren postMessageToWallWithoutDialog");
  if (m_lib == nullptr) return reportNotConfigured(request);
  m_lib->postToWallWithoutDialog(request->m_id, ReadLink(request));
}

void RenrenSNSWrapper::postMessageToFriendsWall(SNSRequestState* request) {
  DebugLine("renren postMessageToFriendsWall");
  reportNotImplemented(request);
}

void RenrenSNSWrapper::sendGameRequestToFriends(SNSRequestState* request) {
  DebugLine("renren sendGameRequestToFriends");
  reportNotConfigured(request);
}

void RenrenSNSWrapper::login(SNSRequestState* request) {
  request->m_isInteractive = true;
  if (m_lib == nullptr) return reportNotConfigured(request);
  const int32_t requestId = request->m_id;
  RenreniOSZKSocialLib* lib = m_lib.get();
  kovo::host::PostToMainThread([lib, requestId] {
    if (RunningNetworkRequest(requestId) != nullptr) lib->login(requestId);
  });
}

void RenrenSNSWrapper::logout(SNSRequestState* request) {
  if (m_lib != nullptr) m_lib->logout();
  request->m_status = SNSRequestState::kStatusDone;
}

void RenrenSNSWrapper::gotAchievement(SNSRequestState* request) { reportNotConfigured(request); }

bool RenrenSNSWrapper::isLoggedIn() { return m_lib != nullptr && m_lib->isLoggedIn(); }

std::string RenrenSNSWrapper::getAccessToken() { return m_lib != nullptr ? m_lib->accessToken() : std::string(); }

std::string RenrenSNSWrapper::getLoginSecret() { return GetSNSKeyStore().renrenSecretKey; }

}  // namespace sociallib
