/*
 * Carries sign-in, user, friend and posting requests to the Kakao package and writes the answers
 * into the request. KakaoSNSWrapper reads the parameters and passes the request's id to
 * KakaoZKSocialLib, which checks that the package object it needs exists and starts the call.
 * Completions may come on the package's thread, so they keep the id rather than the request and
 * write the result inside OnMainThreadForRequest. init must come first, since it creates m_lib,
 * which the other calls need. An observer copies the tokens into shared state with its own mutex.
 */
#include "libs/zksociallib_development/kakao_wrapper.h"

#include <set>
#include <vector>

#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/game_center_platform.h"
#include "libs/zksociallib_development/network_request_steps.h"
#include "libs/zksociallib_development/shared_routines.h"
#include "libs/zkwebtools/json.h"
#include "host/main_queue.h"

namespace sociallib {

namespace {

constexpr char kPlayingFriends[] = "app_friends_info";
constexpr char kOtherFriends[] = "friends_info";

// The answer as JSON; a null value for a missing or unreadable one.
Json::Value ParseAnswer(const std::optional<std::string>& answer) {
  zkwebtools::JsonReader reader;
  if (!answer || reader.parse(*answer) != 0) return Json::Value();
  return reader.GetValue();
}

// Called before asString, so a record with a missing or wrongly typed field is refused instead of
// converted. A non-object is turned away first because isMember needs an object; empty texts pass.
bool HoldsTexts(const Json::Value& object, const std::vector<const char*>& keys) {
  if (!object.isObject()) return false;
  for (const char* key : keys) {
    if (!object.isMember(key) || !object[key].isString()) return false;
  }
  return true;
}

// Empty both when there is no error and when the error has no description, so the error itself
// must be tested to tell success from failure.
std::string ErrorText(const KakaoMaybeError& error) {
  return error && error->localizedDescription ? *error->localizedDescription : std::string();
}

// The lists of the friends answer in the order the filter takes them.
std::vector<const char*> ListsForFilter(int32_t filter) {
  switch (filter) {
    case 0:
      return {kPlayingFriends};
    case 1:
      return {kOtherFriends};
    case 2:
      return {kOtherFriends, kPlayingFriends};
    default:
      // An unknown filter selects no list, so the request ends done with no ids.
      return {};
  }
}

// The text 12,,123 gives the set {12, 123}: the piece between the two commas is empty and skipped.
// An empty text gives an empty set.
std::set<std::string> SplitIds(const std::string& joined) {
  std::set<std::string> ids;
  size_t start = 0;
  for (;;) {
    const size_t comma = joined.find(',', start);
    const std::string id = joined.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!id.empty()) ids.insert(id);
    if (comma == std::string::npos) return ids;
    start = comma + 1;
  }
}

// One user record; the picture's bytes when the request asks for them.
void AddUser(SNSRequestState* request, const Json::Value& user, bool withId, PictureFetchBudget& budget) {
  const std::string id = user["user_id"].asString();
  // The first record for an id is kept, so a friend found in both lists is not downloaded twice.
  // The caller has already checked the fields with HoldsTexts.
  if (request->m_resultUserData.count(id) != 0) return;
  std::map<std::string, std::string> fields{{"name", user["nickname"].asString()},
                                            {"picture", user["profile_image_url"].asString()}};
  if (withId) fields["id"] = id;
  if (request->m_withAvatarData) {
    CDynamicMemoryStream image;
    downloadURLToBuffer(fields["picture"], image, budget);
    request->m_resultUserData.emplace(id, SNSUserData(fields, image));
  } else {
    request->m_resultUserData.emplace(id, SNSUserData(fields));
  }
}

}  // namespace

// ---- KakaoZKSocialLib ----

std::string KakaoZKSocialLib::RedirectUrl(const std::string& clientId) { return "kakao" + clientId + "://exec"; }

KakaoZKSocialLib::KakaoZKSocialLib(KakaoPlatform* platform, const std::string& clientId,
                                   const std::string& clientSecret)
    : m_platform(platform), m_tokens(std::make_shared<Tokens>()) {
  // Without a package the object still exists but refuses requests; m_tokens is made anyway, so
  // the token getters return empty texts.
  if (m_platform == nullptr) return;
  m_platform->createSharedAuth(clientId, clientSecret, RedirectUrl(clientId), std::string(), std::string());
  // The token copy on every authentication change; it may come on the package's thread.
  m_platform->setAuthenticationObserver([platform, tokens = m_tokens] {
    if (!platform->hasSharedAuth()) return;
    // Both texts are fetched before tokens->mutex is taken, so it is not held while calling into
    // the package. The lambda shares ownership of the tokens and does not touch this, so a run
    // that overlaps the destructor still writes to live memory.
    std::string access = platform->accessToken();
    std::string refresh = platform->refreshToken();
    std::lock_guard<std::mutex> lock(tokens->mutex);
    tokens->access = std::move(access);
    tokens->refresh = std::move(refresh);
  });
}

KakaoZKSocialLib::~KakaoZKSocialLib() {
  // The package is not owned here and may live on, so the observer is taken out of it.
  if (m_platform != nullptr) m_platform->setAuthenticationObserver(nullptr);
}

std::string KakaoZKSocialLib::accessToken() {
  std::lock_guard<std::mutex> lock(m_tokens->mutex);
  return m_tokens->access;
}

std::string KakaoZKSocialLib::refreshToken() {
  std::lock_guard<std::mutex> lock(m_tokens->mutex);
  return m_tokens->refresh;
}

// A Kakao failure keeps the result type the request was made with; only its text and status change.
void KakaoZKSocialLib::fail(SNSRequestState* request, const std::string* text) {
  // RunningNetworkRequest may give null, and callers pass its result straight in.
  if (request == nullptr) return;
  // A null text leaves m_text as it was; an empty one would overwrite it.
  if (text != nullptr) request->m_text = *text;
  request->m_status = SNSRequestState::kStatusFailed;
}

void KakaoZKSocialLib::authSucceded(SNSRequestState* request, bool success) {
  if (success) {
    request->m_status = SNSRequestState::kStatusDone;
  } else {
    fail(request, nullptr);
  }
}

// Asks the package itself and not the token copy, so a sign-out inside the package counts at once.
bool KakaoZKSocialLib::isAuthenticated() {
  return m_platform != nullptr && m_platform->hasSharedAuth() && m_platform->isAuthenticated();
}

void KakaoZKSocialLib::login(int32_t requestId) {
  if (m_platform == nullptr || !m_platform->hasSharedAuth()) {
    const std::string text = kAuthMissing;
    fail(RunningNetworkRequest(requestId), &text);
    return;
  }
  // A local copy lets the callbacks do without this, which may be gone when they run; the platform
  // itself must outlive them.
  KakaoPlatform* platform = m_platform;
  m_platform->login([platform, requestId](KakaoMaybeError error) {
    OnMainThreadForRequest(requestId, [platform, error](SNSRequestState* request) {
      // The absence of an error is not enough: the package must also report the user as signed in.
      // Otherwise the text is kErrorPrefix, followed by the description if there is one.
      if (!error && platform->hasSharedAuth() && platform->isAuthenticated()) {
        authSucceded(request, true);
        return;
      }
      const std::string text = kErrorPrefix + ErrorText(error);
      fail(request, &text);
    });
  });
}

void KakaoZKSocialLib::logout(int32_t requestId) {
  // Signing out goes through the local-user object, so that is checked here and not the shared
  // authentication.
  if (m_platform == nullptr || !m_platform->hasLocalUser()) {
    const std::string text = kLocalUserMissing;
    fail(RunningNetworkRequest(requestId), &text);
    return;
  }
  m_platform->logout([requestId](bool success, KakaoMaybeError error) {
    OnMainThreadForRequest(requestId, [success, error](SNSRequestState* request) {
      // An error wins over the success flag. Without one, success == false still fails the
      // request, but with no text.
      if (error) {
        const std::string text = kErrorPrefix + ErrorText(error);
        fail(request, &text);
        return;
      }
      authSucceded(request, success);
    });
  });
}

bool KakaoZKSocialLib::handleOpenUrl(const std::string& url) {
  if (m_platform == nullptr || !m_platform->hasSharedAuth()) return false;
  return m_platform->handleOpenURL(url);
}

void KakaoZKSocialLib::loadUser(int32_t requestId, UserQuery query) {
  if (m_platform == nullptr || !m_platform->hasLocalUser()) {
    const std::string text = kLocalUserMissing;
    fail(RunningNetworkRequest(requestId), &text);
    return;
  }
  m_platform->loadLocalUser([requestId, query](std::optional<std::string> answer) {
    OnMainThreadForRequest(requestId, [query, answer = std::move(answer)](SNSRequestState* request) {
      const Json::Value user = ParseAnswer(answer);
      // Only the fields the query reads are required: an answer with status 0 and a nickname
      // satisfies kName but fails kId for want of user_id.
      std::vector<const char*> needed = {"user_id"};
      if (query == UserQuery::kName) needed = {"nickname"};
      if (query == UserQuery::kAvatar) needed = {"profile_image_url"};
      if (query == UserQuery::kData) needed = {"user_id", "nickname", "profile_image_url"};
      // isIntegral comes before asLargestInt, so a status given as text fails the request instead
      // of being converted.
      const bool accepted = user.isObject() && user.isMember("status") && user["status"].isIntegral() &&
                            user["status"].asLargestInt() == 0 && HoldsTexts(user, needed);
      if (!accepted) {
        fail(request, nullptr);
        return;
      }
      PictureFetchBudget budget;
      switch (query) {
        case UserQuery::kId:
          request->m_text = user["user_id"].asString();
          break;
        case UserQuery::kName:
          request->m_text = user["nickname"].asString();
          break;
        case UserQuery::kAvatar:
          // A user without a picture is still a success: nothing is fetched and the request ends
          // done.
          if (!user["profile_image_url"].asString().empty()) {
            downloadURLToBuffer(user["profile_image_url"].asString(), request->m_resultData, budget);
          }
          break;
        case UserQuery::kData:
          AddUser(request, user, true, budget);
          break;
      }
      request->m_status = SNSRequestState::kStatusDone;
    });
  });
}

// kList collects ids from the lists the filter names. kData and kChosen walk both lists and build
// full records; only kChosen looks at joinedIds, and only kList at filter.
void KakaoZKSocialLib::loadFriends(int32_t requestId, FriendsUse use, int32_t filter, const std::string& joinedIds) {
  if (m_platform == nullptr || !m_platform->hasLocalUser()) {
    const std::string text = kLocalUserMissing;
    fail(RunningNetworkRequest(requestId), &text);
    return;
  }
  m_platform->loadFriends([requestId, use, filter, joinedIds](std::optional<std::string> answer, KakaoMaybeError error) {
    OnMainThreadForRequest(requestId, [use, filter, joinedIds, answer = std::move(answer),
                                       error](SNSRequestState* request) {
      if (error) {
        fail(request, nullptr);
        return;
      }
      const Json::Value friends = ParseAnswer(answer);
      if (!friends.isObject()) {
        const std::string text = kFriendsNotDictionary;
        fail(request, &text);
        return;
      }
      const std::vector<const char*> lists =
          use == FriendsUse::kList ? ListsForFilter(filter) : std::vector<const char*>{kOtherFriends, kPlayingFriends};
      // Chosen friends by their whole id: a search of the joined text would take friend 12 for 123.
      const std::set<std::string> chosen = use == FriendsUse::kChosen ? SplitIds(joinedIds) : std::set<std::string>();
      // One budget object is shared by all picture downloads of this answer.
      PictureFetchBudget budget;
      for (const char* name : lists) {
        // A missing or misshapen list is skipped, not an error: an answer of {} ends done with no
        // results.
        if (!friends.isMember(name) || !friends[name].isArray()) continue;
        for (const Json::Value& user : friends[name]) {
          if (use == FriendsUse::kList) {
            if (HoldsTexts(user, {"user_id"})) request->m_resultStrings.push_back(user["user_id"].asString());
            continue;
          }
          // One incomplete record is dropped and the others are kept.
          if (!HoldsTexts(user, {"user_id", "nickname", "profile_image_url"})) continue;
          // An empty set of chosen ids lets nobody through, so the request ends done with no
          // records.
          if (use == FriendsUse::kChosen && chosen.count(user["user_id"].asString()) == 0) continue;
          AddUser(request, user, use == FriendsUse::kChosen, budget);
        }
      }
      request->m_status = SNSRequestState::kStatusDone;
    });
  });
}

void KakaoZKSocialLib::doStoryPost(int32_t requestId, const std::string& pictureUrl) {
  // Looked up before the download, so no picture is fetched for a request that cannot be found.
  SNSRequestState* request = RunningNetworkRequest(requestId);
  if (request == nullptr) return;
  if (m_platform == nullptr || !m_platform->hasStoryViewController()) {
    const std::string text = kStoryViewMissing;
    fail(request, &text);
    return;
  }
  CDynamicMemoryStream image;
  PictureFetchBudget budget;
  // The picture is fetched before the view is shown, because showStoryView takes the bytes and not
  // the address.
  downloadURLToBuffer(pictureUrl, image, budget);
  static const std::vector<KakaoMeta> kMeta = {{{"os", "android"}, {"executeurl", "custum_var=1"}},
                                               {{"os", "ios"}, {"executeurl", "custum_var=2"}}};
  // The package may call the completion more than once; only the first call counts.
  auto firstCall = std::make_shared<std::once_flag>();
  // once_flag cannot be copied while the completion has to be, so the flag sits behind a
  // shared_ptr and copies of the completion use the same one.
  m_platform->showStoryView(image, kMeta, [requestId, firstCall](bool success, KakaoMaybeError error) {
    std::call_once(*firstCall, [&] {
      OnMainThreadForRequest(requestId, [success, error](SNSRequestState* story) {
        if (success) {
          story->m_status = SNSRequestState::kStatusDone;
          return;
        }
        const std::string text = ErrorText(error);
        // Passing null when there is no description keeps the request's text; an empty one would
        // erase it.
        fail(story, error && error->localizedDescription ? &text : nullptr);
      });
    });
  });
}

// The checks are made inside the posted task, so they see the state at the time it runs, not at
// the time of the call.
void KakaoZKSocialLib::sendGameRequestToFriends(int32_t requestId, const std::string& receiverId,
                                                const std::string& message) {
  KakaoPlatform* platform = m_platform;
  kovo::host::PostToMainThread([platform, requestId, receiverId, message] {
    // The interface may have been destroyed between posting and running.
    if (CSingleton<ClientSNSInterface>::m_instance == nullptr) return;
    SNSRequestState* request = RunningNetworkRequest(requestId);
    if (request == nullptr) return;
    if (platform == nullptr || !platform->hasLocalUser()) {
      const std::string text = kLocalUserMissing;
      fail(request, &text);
      return;
    }
    // The wrapper passes an empty id when the request names no recipients.
    if (receiverId.empty()) {
      const std::string text = kNoInvitee;
      fail(request, &text);
      return;
    }
    platform->sendLinkMessage(receiverId, message, [requestId](bool success, KakaoMaybeError error) {
      OnMainThreadForRequest(requestId, [success, error](SNSRequestState* sent) {
        if (success && !error) {
          sent->m_status = SNSRequestState::kStatusDone;
          return;
        }
        const std::string description = ErrorText(error);
        // The description timeout gives "Request failed with timeout"; a missing or empty one
        // gives "Request failed with an error".
        const std::string text = "Request failed with " + (description.empty() ? std::string("an error") : description);
        fail(sent, &text);
      });
    });
  });
}

// ---- KakaoSNSWrapper ----

KakaoSNSWrapper::KakaoSNSWrapper() = default;
KakaoSNSWrapper::~KakaoSNSWrapper() = default;

void KakaoSNSWrapper::init(SNSRequestState* request) {
  // Created once: a second init keeps the library and its tokens. A null platform is accepted too;
  // init still ends done, and later requests are refused one by one.
  if (m_lib == nullptr) m_lib = std::make_unique<KakaoZKSocialLib>(GetKakaoPlatform(), KakaoClientId, KakaoClientSecret);
  ClientSNSInterface::getInstance()->setSnsInitialized(CLIENT_SNS_KAKAO);
  request->m_status = SNSRequestState::kStatusDone;
}

void KakaoSNSWrapper::getUid(SNSRequestState* request) {
  // isLoggedIn is false for a null m_lib too, so the call below needs no check of its own.
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  m_lib->loadUser(request->m_id, KakaoZKSocialLib::UserQuery::kId);
}

void KakaoSNSWrapper::getName(SNSRequestState* request) {
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  m_lib->loadUser(request->m_id, KakaoZKSocialLib::UserQuery::kName);
}

void KakaoSNSWrapper::getAvatar(SNSRequestState* request) {
  if (!isLoggedIn()) return reportNotLoggedIn(request);
  m_lib->loadUser(request->m_id, KakaoZKSocialLib::UserQuery::kAvatar);
}

void KakaoSNSWrapper::login(SNSRequestState* request) {
  // Set before the early return, so a refused sign-in is marked as well.
  request->m_isInteractive = true;
  if (m_lib == nullptr) return reportNotConfigured(request);
  m_lib->login(request->m_id);
}

void KakaoSNSWrapper::logout(SNSRequestState* request) {
  if (m_lib == nullptr) return reportNotConfigured(request);
  m_lib->logout(request->m_id);
}

bool KakaoSNSWrapper::isLoggedIn() { return m_lib != nullptr && m_lib->isAuthenticated(); }

bool KakaoSNSWrapper::handleOpenURL(const std::string& url) {
  if (url.empty() || m_lib == nullptr) return false;
  return m_lib->handleOpenUrl(url);
}

// Reads the copy kept by the observer and not the package, so the value changes only when the
// observer runs.
std::string KakaoSNSWrapper::getAccessToken() { return m_lib != nullptr ? m_lib->accessToken() : std::string(); }

std::string KakaoSNSWrapper::getLoginSecret() { return getAccessToken(); }

void KakaoSNSWrapper::didBecomeActive() {}

void KakaoSNSWrapper::getFriends(SNSRequestState* request) {
  if (m_lib == nullptr) return reportNotConfigured(request);
  RequestParamReader params(request);
  const int32_t filter = params.Integer();
  m_lib->loadFriends(request->m_id, KakaoZKSocialLib::FriendsUse::kList, filter, std::string());
}

void KakaoSNSWrapper::getFriendsData(SNSRequestState* request) {
  if (m_lib == nullptr) return reportNotConfigured(request);
  RequestParamReader params(request);
  const int32_t filter = params.Integer();
  request->m_intData = filter;
  m_lib->loadFriends(request->m_id, KakaoZKSocialLib::FriendsUse::kData, filter, std::string());
}

void KakaoSNSWrapper::getUserData(SNSRequestState* request) {
  if (m_lib == nullptr) return reportNotConfigured(request);
  RequestParamReader params(request);
  // Joined with commas for SplitIds to take apart: ids 12 and 123 travel as 12,123. An id must
  // therefore hold no comma itself.
  std::string joined;
  for (const std::string& id : params.List()) {
    if (!joined.empty()) joined.push_back(',');
    joined += id;
  }
  m_lib->loadFriends(request->m_id, KakaoZKSocialLib::FriendsUse::kChosen, 0, joined);
}

void KakaoSNSWrapper::postMessageToWall(SNSRequestState* request) {
  if (m_lib == nullptr) return reportNotConfigured(request);
  RequestParamReader params(request);
  std::string picture;
  // Seven texts are read in order and only the fourth, at i == 3, is used; the ones before it must
  // be read to reach it.
  for (int i = 0; i < 7; ++i) {
    std::string text = params.Text();
    if (i == 3) picture = std::move(text);
  }
  m_lib->doStoryPost(request->m_id, picture);
}

void KakaoSNSWrapper::sendGameRequestToFriends(SNSRequestState* request) {
  if (m_lib == nullptr) return reportNotConfigured(request);
  RequestParamReader params(request);
  const std::vector<std::string> recipients = params.List();
  const std::string message = params.Text();
  // Only the first recipient is passed on; an empty list becomes an empty id, which the library
  // refuses with kNoInvitee.
  m_lib->sendGameRequestToFriends(request->m_id, recipients.empty() ? std::string() : recipients.front(), message);
}

void KakaoSNSWrapper::postMessageToWallWithoutDialog(SNSRequestState* request) {
  RequestParamReader params(request);
  // The same seven texts as in postMessageToWall are read, then dropped.
  for (int i = 0; i < 7; ++i) params.Text();
  reportNotImplemented(request);
}

// These six requests are answered the same way whether or not init has run, as m_lib is not
// consulted.
void KakaoSNSWrapper::getUserNames(SNSRequestState* request) { reportNotConfigured(request); }
void KakaoSNSWrapper::postMessageToFriendsWall(SNSRequestState* request) { reportNotConfigured(request); }
void KakaoSNSWrapper::getUserScore(SNSRequestState* request) { reportNotConfigured(request); }
void KakaoSNSWrapper::getAppScores(SNSRequestState* request) { reportNotConfigured(request); }
void KakaoSNSWrapper::updateUserScore(SNSRequestState* request) { reportNotConfigured(request); }
void KakaoSNSWrapper::deleteUserScore(SNSRequestState* request) { reportNotConfigured(request); }

}  // namespace sociallib
