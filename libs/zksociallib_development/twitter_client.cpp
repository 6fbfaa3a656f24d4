/*
 * Connects the game's social requests to the Twitter engine: it signs the player in, checks a
 * stored token, sends queries and posts, and turns the answers into results on the request object.
 * A call notes the request id in m_requestId and returns; the answer arrives later through the
 * engine's delegate methods, which look the request up again by that id before writing to it.
 * Sign-in runs from request token to page view to access token, with update() doing the work that
 * must wait for a later tick. The token text is kept in the host's keychain, and clearing it goes
 * with dropping the engine's token.
 */
#include "libs/zksociallib_development/twitter_client.h"

#include <json/json.h>

#include <pugixml.hpp>


#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/shared_routines.h"
#include "libs/zksociallib_development/sns_platform.h"
#include "libs/zksociallib_development/sns_types.h"
#include "libs/zksociallib_development/zkwt_manager.h"
#include "libs/zkwebtools/json.h"
#include "host/host.h"
#include "host/keychain.h"

namespace sociallib {

namespace {

constexpr char kStoreService[] = "kovo.twitter";
constexpr char kNoData[] = "Twitter iOS SNS Error: userInfoReceived contained no data!";
constexpr char kAuthorizationFailed[] = "Twitter iOS SNS Error: Authorization or request token failed!";

// Set by the constructor and cleared by the destructor, so it also points at an object built
// outside twitter_createInstance, while g_instance owns only the one built there.
TwitteriOSZKSocialLib* g_shared = nullptr;
std::unique_ptr<TwitteriOSZKSocialLib> g_instance;
std::unique_ptr<SNSSignInPage> (*g_pageFactory)() = nullptr;

bool Connected() { return ZKSocialLib_ConnectionChecker().isConnected(); }

ClientSNSInterface& Interface() { return *ClientSNSInterface::getInstance(); }

// Signed is tried first; the unsigned branch catches ids above the signed 64-bit maximum. Text
// passes unchanged, and anything else, such as null or an object, gives an empty string, which the
// caller skips.
std::string IntegerText(const Json::Value& value) {
  if (value.isInt64()) return std::to_string(static_cast<long long>(value.asInt64()));
  if (value.isUInt64()) return std::to_string(static_cast<unsigned long long>(value.asUInt64()));
  if (value.isString()) return value.asString();
  return "";
}

}  // namespace

// Accepts a single "user" root or a "users" list and gives one field map per user. The output is
// cleared first, so it is empty after a failure. An empty "users" list is a success with no
// records, which callers must tell apart from false.
bool ParseTwitterUsers(const std::string& xml, std::vector<std::map<std::string, std::string>>* users) {
  users->clear();
  pugi::xml_document document;
  if (!document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) return false;
  const pugi::xml_node root = document.document_element();
  std::vector<pugi::xml_node> nodes;
  if (std::string(root.name()) == "user") {
    nodes.push_back(root);
  } else if (std::string(root.name()) == "users") {
    for (pugi::xml_node user : root.children("user")) nodes.push_back(user);
  } else {
    return false;
  }
  for (const pugi::xml_node& node : nodes) {
    std::map<std::string, std::string> fields;
    for (pugi::xml_node child : node.children()) {
      // Keeps only direct children that don't start with a nested element. For
      // <user><id>7</id><status><id>9</id></status></user> the map holds id = 7 and nothing for
      // status. An empty element is kept with empty text, and a repeated name keeps its last
      // value.
      if (child.type() == pugi::node_element && child.first_child().type() != pugi::node_element) {
        fields[child.name()] = child.text().get();
      }
    }
    users->push_back(std::move(fields));
  }
  return true;
}

// The page factory and the consumer keys are read once, here, so both must be in place before the
// object is built. Without a factory the page stays null: a stored token can still be checked, but
// a new sign-in fails in login.
TwitteriOSZKSocialLib::TwitteriOSZKSocialLib()
    : m_engine(this), m_page(g_pageFactory != nullptr ? g_pageFactory() : nullptr) {
  const SNSKeyStore& keys = GetSNSKeyStore();
  m_engine.consumerKey = keys.twitterConsumerKey;
  m_engine.consumerSecret = keys.twitterConsumerSecret;
  g_shared = this;
}

TwitteriOSZKSocialLib::~TwitteriOSZKSocialLib() {
  // Clears the pointer only when it is still this object's, so destroying an older object can't
  // unhook a newer one.
  if (g_shared == this) g_shared = nullptr;
}

TwitteriOSZKSocialLib* TwitteriOSZKSocialLib::shared() { return g_shared; }

void TwitteriOSZKSocialLib::SetSignInPageFactory(std::unique_ptr<SNSSignInPage> (*factory)()) {
  g_pageFactory = factory;
}

// Finds the request an answer may be written to: still running under m_requestId, belonging to
// Twitter, the active one, and of the given type, where -1 takes any type. Null means the answer
// has no taker, and Fail and Done then do nothing, so late answers are dropped.
SNSRequestState* TwitteriOSZKSocialLib::Served(int32_t type) const {
  SNSRequestState* request = Interface().findRunningRequest(m_requestId);
  if (request == nullptr || request->m_sns != CLIENT_SNS_TWITTER) return nullptr;
  if (request != Interface().getCurrentActiveRequestState()) return nullptr;
  return type == -1 || request->m_requestType == type ? request : nullptr;
}

void TwitteriOSZKSocialLib::Fail(const std::string& text) {
  if (SNSRequestState* request = Served(-1)) {
    request->m_text = text;
    request->m_resultType = SNSRequestState::kResultText;
    request->m_status = SNSRequestState::kStatusFailed;
  }
}

void TwitteriOSZKSocialLib::Done(int32_t type) {
  if (SNSRequestState* request = Served(type)) request->m_status = SNSRequestState::kStatusDone;
}

void TwitteriOSZKSocialLib::update() {
  // Frees the view that ended since the last update; by now its own call has returned.
  m_endedView.reset();
  // A call the runner gave up on ends as one without an answer.
  ZKWTManager* runner = CSingleton<ZKWTManager>::m_instance;
  if (runner != nullptr && runner->m_expiredRequestId != -1 && runner->m_sns == CLIENT_SNS_TWITTER) {
    m_engine.OnUpdateResponse(runner->m_expiredRequestId, "", false);
  }
  // Both flags are lowered before their call, so each runs once, and a flag raised again during
  // the call survives to the next update.
  if (m_autoLoginPending) {
    m_autoLoginPending = false;
    attemptAutoLogin();
  }
  if (m_loginPending) {
    m_loginPending = false;
    login(m_requestId);
  }
}

void TwitteriOSZKSocialLib::attemptAutoLogin() {
  // Without a usable stored token there is nothing to check; a sign-in fetches its own request
  // token when the player asks for it.
  if (Connected() && m_engine.isAuthorized() && verifyToken()) return;
  isLoggedIn = false;
  Interface().setSnsInitialized(CLIENT_SNS_TWITTER);
}

void TwitteriOSZKSocialLib::login(int32_t requestId) {
  m_requestId = requestId;
  if (!Connected()) {
    Fail("Twitter iOS SNS Error: No internet connection detected!");
    return;
  }
  if (m_engine.consumerKey.empty() || m_engine.consumerSecret.empty()) {
    isLoggedIn = false;
    Fail(kAuthorizationFailed);
    return;
  }
  // The new id has already replaced the old one, so the sign-in in progress will answer this later
  // request when it ends.
  if (m_view != nullptr || m_fetchingRequestToken) return;  // a sign-in is under way
  // With no entry needed, the stored token is checked instead of showing the page; the login
  // request then ends when that answer comes, not here.
  if (!TwitterSignInView::credentialEntryRequired(m_engine)) {
    if (!verifyToken()) Fail(kAuthorizationFailed);
    return;
  }
  if (m_page == nullptr) {
    isLoggedIn = false;
    Fail("Twitter iOS SNS Error: Sign-in view is not available!");
    return;
  }
  // The request token names the address the page will catch the verifier at.
  m_engine.callbackAddress = m_page->RedirectFor(kTwitterCallbackUrl);
  // Raised before the send because tokenExchangeEnded ignores a request token answer that arrives
  // while it is down.
  m_fetchingRequestToken = true;
  if (!m_engine.requestRequestToken()) {
    m_page->Close();
    m_fetchingRequestToken = false;
    isLoggedIn = false;
    Fail(kAuthorizationFailed);
  }
}

// Serves both exchanges. A request token opens the sign-in view, or closes the page and fails the
// login; an access token result is passed to the view, which reports back through the signInView
// methods. With no view left, that result is ignored.
void TwitteriOSZKSocialLib::tokenExchangeEnded(bool requestToken, bool gotToken) {
  if (requestToken) {
    if (!m_fetchingRequestToken) return;
    m_fetchingRequestToken = false;
    if (!gotToken || !m_engine.isRequestTokenOK()) {
      if (m_page != nullptr) m_page->Close();
      isLoggedIn = false;
      Fail(kAuthorizationFailed);
      return;
    }
    // The view borrows the page and the engine; both stay owned by this object and outlive the
    // view's use, since the page is kept for the next sign-in.
    m_view = std::make_unique<TwitterSignInView>(&m_engine, this, 1, m_page.get());
    if (!m_view->Show()) {
      m_view.reset();
      isLoggedIn = false;
      Fail("Twitter iOS SNS Error: Sign-in view is not available!");
    }
    return;
  }
  if (m_view != nullptr) m_view->accessTokenExchangeEnded(gotToken);
}

void TwitteriOSZKSocialLib::EndSignIn() {
  // The view is still on the stack of its own call: it goes at the next update.
  m_endedView = std::move(m_view);
}

void TwitteriOSZKSocialLib::signInViewSucceeded(TwitterSignInView*, const std::string&) {
  isLoggedIn = true;
  EndSignIn();
  Done(SNS_REQUEST_TYPE_LOGIN);
}

void TwitteriOSZKSocialLib::signInViewFailed(TwitterSignInView*) {
  isLoggedIn = false;
  EndSignIn();
  Fail("Twitter iOS SNS Error: Authentication failed!");
}

void TwitteriOSZKSocialLib::signInViewCanceled(TwitterSignInView*) {
  isLoggedIn = false;
  EndSignIn();
  Fail("Twitter iOS SNS Error: Authentication canceled!");
}

void TwitteriOSZKSocialLib::twitterOAuthConnectionFailedWithData(const std::string&) {
  // The engine has logged the failure; the sign-in hears of its end through tokenExchangeEnded.
}

// True means only that the check was sent. The flag goes up before the send, and while it is up
// the next REST answer is taken as the check's; it comes down again here if nothing was sent.
bool TwitteriOSZKSocialLib::verifyToken() {
  isVerifyTokenRequest = true;
  if (m_engine.verifyCredentials().empty()) {
    isVerifyTokenRequest = false;
    return false;
  }
  return true;
}

void TwitteriOSZKSocialLib::logout(int32_t requestId) {
  m_requestId = requestId;
  // Puts the cursor back to its starting value, so the next player's friend query doesn't carry on
  // from this one's position.
  friendIdsCursor = "-1";
  m_engine.clearAccessToken();
  if (m_page != nullptr) m_page->ClearSession({"https://" + GetTwitterSettings().apiHost});
  clearCachedTwitterOAuthData();
  isLoggedIn = false;
  Done(SNS_REQUEST_TYPE_LOGOUT);
}

// Like the other query methods, returns whether the call was sent, not its result. The user id is
// left empty, so the signed-in screen name picks the profile; the answer reaches userInfoReceived.
bool TwitteriOSZKSocialLib::queryProfile(int32_t requestId) {
  m_requestId = requestId;
  return !m_engine.getUserInformationFor("", m_engine.username()).empty();
}

bool TwitteriOSZKSocialLib::queryFriendIds(int32_t requestId) {
  m_requestId = requestId;
  // The ids come back as raw JSON through unParsedJsonDataReceived, not as a user list.
  return !m_engine.getFriendIds("", m_engine.username(), friendIdsCursor).empty();
}

bool TwitteriOSZKSocialLib::getUserData(int32_t requestId, const std::vector<std::string>& ids) {
  m_requestId = requestId;
  return !m_engine.getMultiUserInformationFor(ids, {}).empty();
}

bool TwitteriOSZKSocialLib::sendUpdate(int32_t requestId, const std::string& status) {
  m_requestId = requestId;
  return !m_engine.sendUpdate(status).empty();
}

void TwitteriOSZKSocialLib::postMessage(int32_t requestId, const std::string& message, const std::string& link) {
  m_requestId = requestId;
  if (message.empty()) {
    Fail("Twitter iOS SNS Error: No message for publish message!");
    return;
  }
  std::string status = message;
  // Message "Hi" with link "L" is sent as "Hi #Vexmoor. App Store: L"; without a link the message
  // goes out unchanged.
  if (!link.empty()) status += " #Vexmoor. App Store: " + link;
  if (!sendUpdate(requestId, status)) Fail("Twitter iOS SNS Error: Request failed, with no error data!");
}

void TwitteriOSZKSocialLib::clearCachedTwitterOAuthData() {
  kovo::host::Host* host = GetHost();
  if (host == nullptr) return;
  host->GetKeychain().Delete(kStoreService, kTwitterOAuthDataKey, "");
  // The defaults must be cleared too: cachedTwitterOAuthDataForUsername falls back to them, and a
  // text left there would bring the sign-in back.
  host->GetUserDefaults().Remove(kTwitterOAuthDataKey);
  host->GetUserDefaults().Synchronize();
}

void TwitteriOSZKSocialLib::storeCachedTwitterOAuthData(const std::string& text, const std::string&) {
  kovo::host::Host* host = GetHost();
  if (host == nullptr) return;
  if (text.empty()) {
    clearCachedTwitterOAuthData();
    return;
  }
  kovo::host::Keychain& store = host->GetKeychain();
  // Update comes first and Add runs only when no item exists, so a repeated sign-in replaces the
  // stored text. An empty text was handled above as a removal.
  if (store.Update(kStoreService, kTwitterOAuthDataKey, "", text) == kovo::host::kKeychainItemNotFound) {
    store.Add(kStoreService, kTwitterOAuthDataKey, "", text);
  }
}

std::string TwitteriOSZKSocialLib::cachedTwitterOAuthDataForUsername(const std::string&) {
  kovo::host::Host* host = GetHost();
  if (host == nullptr) return "";
  std::string text;
  // The keychain wins; the defaults are read only when it yields nothing.
  if (host->GetKeychain().Get(kStoreService, kTwitterOAuthDataKey, "", &text) == kovo::host::kKeychainSuccess) {
    return text;
  }
  // A text an older build left in the defaults moves into the store.
  text = host->GetUserDefaults().Get(kTwitterOAuthDataKey);
  if (!text.empty()) {
    host->GetKeychain().Add(kStoreService, kTwitterOAuthDataKey, "", text);
    host->GetUserDefaults().Remove(kTwitterOAuthDataKey);
    host->GetUserDefaults().Synchronize();
  }
  return text;
}

void TwitteriOSZKSocialLib::requestSucceeded(const std::string& connection, int32_t, int32_t responseKind,
                                             const std::string& body) {
  if (connection.empty()) return;
  if (isVerifyTokenRequest) {
    isVerifyTokenRequest = false;
    isLoggedIn = true;
    // Before Twitter is initialised this is the start-up check, and its end marks the platform
    // ready. Afterwards the check came from login, so the login request is what ends.
    if (!Interface().isSnsInitialized(CLIENT_SNS_TWITTER)) {
      Interface().setSnsInitialized(CLIENT_SNS_TWITTER);
    } else {
      Done(SNS_REQUEST_TYPE_LOGIN);
    }
    return;  // the user information of the check answers no request
  }
  // Kinds 0 and 1 finish a post of either type, kinds 2 and 3 carry users as XML. Other kinds
  // change nothing here.
  if (responseKind == 0 || responseKind == 1) {
    if (Served(SNS_REQUEST_TYPE_POST_TO_WALL) != nullptr) Done(SNS_REQUEST_TYPE_POST_TO_WALL);
    if (Served(SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG) != nullptr) {
      Done(SNS_REQUEST_TYPE_POST_TO_WALL_WITHOUT_DIALOG);
    }
  } else if (responseKind == 2 || responseKind == 3) {
    std::vector<std::map<std::string, std::string>> users;
    // Null stands for an unreadable answer, which fails the request; an empty but readable list is
    // passed on as a list.
    userInfoReceived(ParseTwitterUsers(body, &users) ? &users : nullptr);
  }
}

void TwitteriOSZKSocialLib::requestFailed(const std::string&, int32_t, int32_t status) {
  if (isVerifyTokenRequest) {
    isVerifyTokenRequest = false;
    isLoggedIn = false;
    // Read before setSnsInitialized below can change it, since it decides whether a login request
    // may be waiting for this outcome.
    const bool initialised = Interface().isSnsInitialized(CLIENT_SNS_TWITTER);
    if (status == 401) {
      // The service refused the token: it is gone for good.
      m_engine.clearAccessToken();
      if (m_page != nullptr) m_page->ClearSession({"https://" + GetTwitterSettings().apiHost});
      clearCachedTwitterOAuthData();
      // The token is gone, so the login starts over at the next update, under the same
      // m_requestId, instead of inside this callback.
      if (initialised) m_loginPending = true;
    } else if (initialised) {
      // No answer: the stored sign-in stays for the next check.
      Fail(status == 0 ? "Twitter iOS SNS Error: No internet connection detected!"
                       : "Twitter iOS SNS Error: Request failed, with no error data!");
    }
    // A failed start-up check still ends start-up; the player is just not signed in.
    if (!initialised) Interface().setSnsInitialized(CLIENT_SNS_TWITTER);
    return;
  }
  // Status 0 means no HTTP status was received. A 404 gives "The operation couldn't be completed.
  // (HTTP error 404.)".
  Fail(status == 0 ? "Twitter iOS SNS Error: Request failed, with no error data!"
                   : "The operation couldn't be completed. (HTTP error " + std::to_string(status) + ".)");
}

// One user list answers five request types; the type of the active request decides which fields
// are used and where they go. If none matches, the list is dropped.
void TwitteriOSZKSocialLib::userInfoReceived(const std::vector<std::map<std::string, std::string>>* users) {
  if (users == nullptr) {
    Fail(kNoData);
    return;
  }
  std::vector<TwitterLocalFriendInfo> records;
  for (const auto& fields : *users) {
    TwitterLocalFriendInfo info;
    for (const auto& [key, value] : fields) {
      if (key == "id") info.userId = value;
      if (key == "name") info.name = value;
      if (key == "profile_image_url") info.profileImageUrl = value;
    }
    records.push_back(info);
  }
  if (SNSRequestState* request = Served(SNS_REQUEST_TYPE_USER_DATA)) {
    request->m_resultUserData.clear();
    // One budget is shared by all pictures of this answer, not renewed for each user.
    PictureFetchBudget budget;
    for (const TwitterLocalFriendInfo& info : records) {
      // The first record of an id wins. Skipping here, before the download, keeps a repeated user
      // from spending the budget. Records without an id share the empty key, so one of them at
      // most is kept.
      if (request->m_resultUserData.count(info.userId) != 0) continue;
      const std::map<std::string, std::string> fields = {
          {"id", info.userId}, {"name", info.name}, {"picture", info.profileImageUrl}};
      if (request->m_withAvatarData) {
        CDynamicMemoryStream bytes;
        downloadURLToBuffer(info.profileImageUrl, bytes, budget);
        request->m_resultUserData.emplace(info.userId, SNSUserData(fields, bytes));
      } else {
        request->m_resultUserData.emplace(info.userId, SNSUserData(fields));
      }
    }
    request->m_status = SNSRequestState::kStatusDone;
  } else if (SNSRequestState* request = Served(SNS_REQUEST_TYPE_USER_NAMES)) {
    request->m_resultNames.clear();
    for (const TwitterLocalFriendInfo& info : records) request->m_resultNames.emplace(info.userId, info.name);
    request->m_status = SNSRequestState::kStatusDone;
  } else if (SNSRequestState* request = Served(SNS_REQUEST_TYPE_NAME)) {
    // Single-value requests need a first record, so an empty list fails them; the map requests
    // above end as done with an empty result.
    if (records.empty()) return Fail(kNoData);
    request->m_text = records[0].name;
    request->m_status = SNSRequestState::kStatusDone;
  } else if (SNSRequestState* request = Served(SNS_REQUEST_TYPE_UID)) {
    if (records.empty()) return Fail(kNoData);
    request->m_text = records[0].userId;
    request->m_status = SNSRequestState::kStatusDone;
  } else if (SNSRequestState* request = Served(SNS_REQUEST_TYPE_AVATAR)) {
    if (records.empty()) return Fail(kNoData);
    downloadURLToBuffer(records[0].profileImageUrl, request->m_resultData);
    request->m_status = SNSRequestState::kStatusDone;
  }
}

// Ends the friends request as done whatever the data holds: unreadable JSON, a root that isn't an
// object or a missing "ids" array gives an empty list, not a failure.
void TwitteriOSZKSocialLib::unParsedJsonDataReceived(const std::string& data, const std::string& connection) {
  SNSRequestState* request = Served(SNS_REQUEST_TYPE_FRIENDS);
  if (request == nullptr) return;
  request->m_resultStrings.clear();
  Json::Value root;
  if (!connection.empty() && !data.empty() &&
      zkwebtools::ParseJsonText(data.data(), data.data() + data.size(), &root, 64) && root.isObject()) {
    static constexpr char kIds[] = "ids";
    // The key is passed as a begin and end pointer, so 3 is the length of "ids" without its
    // terminator. The result is null when the key is absent.
    const Json::Value* ids = root.find(kIds, kIds + 3);
    if (ids != nullptr && ids->isArray()) {
      for (const Json::Value& id : *ids) {
        // Ids become text, so [12, "34", null] yields "12" and "34", with the null skipped.
        const std::string text = IntegerText(id);
        if (!text.empty()) request->m_resultStrings.push_back(text);
      }
    }
  }
  request->m_status = SNSRequestState::kStatusDone;
}

void twitter_createInstance() {
  // A new object becomes the shared one; the old one goes with it.
  g_instance.reset();
  // Built only after the reset, so the old object's destructor has finished before the new
  // constructor sets g_shared.
  g_instance = std::make_unique<TwitteriOSZKSocialLib>();
}

void twitter_destroyInstance() { g_instance.reset(); }

// Also false when no object exists, so it can be called before creation and after destruction.
bool twitter_isLoggedIn() {
  TwitteriOSZKSocialLib* shared = TwitteriOSZKSocialLib::shared();
  return shared != nullptr && shared->isLoggedIn;
}

}  // namespace sociallib
