/*
 * Logs the main player in with one network user from a list of candidates, links further network
 * users to the account and imports their profile and friends. Requests to the client go out
 * through Call, which makes a PendingCall record, and come back to Answer, where the record's kind
 * picks the next step. A login runs from RunLoginSequence over the credential list to FinishLogin;
 * a link shares those last two steps, and m_pendingLink tells them which of the two is under way.
 * Outcomes of logins, links and removals reach listeners as user events.
 */
#include "social_framework/user_maravel.h"

#include <algorithm>

#include "libs/ostrum/source/ostrum.h"
#include "libs/zksociallib_development/game_center_wrapper.h"
#include "libs/zksociallib_development/sns_types.h"
#include "social_framework/avatar.h"
#include "social_framework/callback_queue.h"
#include "social_framework/credential_list.h"
#include "social_framework/framework.h"
#include "social_framework/friends.h"
#include "social_framework/game_center_friends.h"
#include "social_framework/game_profile.h"
#include "social_framework/framework_messages.h"
#include "social_framework/inbox.h"
#include "social_framework/request_box.h"
#include "social_framework/sns_manager.h"
#include "social_framework/standard_profile.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_sns.h"
#include "social_framework/wall.h"

namespace socialframework {
namespace {

constexpr int32_t kDeviceNetwork = sociallib::CLIENT_SNS_EMPTY;
constexpr int32_t kFacebook = sociallib::CLIENT_SNS_FACEBOOK;
constexpr int32_t kGameCenter = sociallib::CLIENT_SNS_GAME_CENTER;
constexpr int32_t kNoType = sociallib::CLIENT_SNS_NONE;
constexpr int32_t kLdapAccount = 11;
constexpr int32_t kGameCenterAccount = 13;
constexpr int32_t kNotLinked = -1;
constexpr int32_t kCancelled = 606;
constexpr int32_t kAlreadyImported = 409;
constexpr int32_t kDetailUserName = 0;
constexpr int32_t kDetailTypeName = 3;
constexpr char kImportProfile[] = "profile";
constexpr char kImportFriends[] = "friends";
// The if-exists texts of a link by mode.
constexpr const char* kIfExists[] = {"error", "relink", "relink_all"};

ostrum::Ostrum* Client() { return Framework::GetOstrum(); }

std::string ClientDetail(int32_t accountType, int32_t detail) {
  std::string out;
  if (ostrum::Ostrum* client = Client()) client->GetCredentialDetails(accountType, detail, out);
  return out;
}

}  // namespace

// One request under way. The record lives on the heap, apart from the user, because the client
// holds its address until the reply comes, which can be after the user is gone. It is deleted
// once: at the end of Answer, or in OnReply when owner is null.
struct UserMaravel::PendingCall {
  UserMaravel* owner = nullptr;
  CallKind kind = kCallLogin;
  UserSNS* subject = nullptr;
  std::vector<ostrum::BaseJsonServiceResponse> answers;
};

// ---- Construction

UserMaravel::UserMaravel() : User(false), m_profile(std::make_unique<ProfileMaravel>(this)) {
  for (const int32_t type : {0, 3, 4, 5}) m_importingFriends[type] = false;
  MakeServices();
  // Only the main player gets these two; for a user made from a credential they stay null, hence
  // the null checks in Update and DoLogout.
  m_requestBox = std::make_unique<RequestBox>(this);
  m_gameCenterFriends = std::make_unique<GameCenterFriendsSync>(this);
}

UserMaravel::UserMaravel(const std::string& credential)
    : User(credential, false), m_profile(std::make_unique<ProfileMaravel>(this)) {
  m_userName = GetCredentialUid(credential);
  const size_t colon = credential.find(':');
  // "facebook:42" gives type 4 here and the id "42" below. Without a colon, substr(0, npos)
  // returns the whole text, which is then looked up as a type name.
  const int32_t type = credential.empty() ? kNoType : CredentialTypeFromName(credential.substr(0, colon));
  // The login user is the network user of the credential, owned by this user: registered with
  // the manager, a second user of the same credential would orphan it.
  m_ownLoginUser = UserSNS::MakeOwned(type, GetCredentialUid(credential));
  m_loginUser = m_ownLoginUser.get();
  MakeServices();
}

// m_profile must exist by now, since the avatar is given its pointer; both constructors create it
// in their initializer lists.
void UserMaravel::MakeServices() {
  m_inbox = std::make_unique<InboxKesslin>(this);
  m_secureInbox = std::make_unique<SecureInbox>(this);
  m_wall = std::make_unique<WallMaravel>(this);
  m_feed = WallMaravel::MakeFeed(this);
  m_gameProfile = std::make_unique<GameProfile>(this);
  m_friends = std::make_unique<FriendsMaravel>(this);
  m_standardProfile = std::make_unique<StandardProfile>(this);
  m_avatar = std::make_unique<AvatarMaravel>(this, m_profile.get());
}

Loadable* UserMaravel::GetAvatar() { return m_avatar.get(); }

Loadable* UserMaravel::GetFriends() { return m_friends.get(); }
Loadable* UserMaravel::GetStandardProfile() { return m_standardProfile.get(); }

Loadable* UserMaravel::GetInbox() { return m_inbox.get(); }
Loadable* UserMaravel::GetWall() { return m_wall.get(); }

UserMaravel::~UserMaravel() {
  // Replies still to come find no owner and only free their record.
  for (PendingCall* call : m_calls) call->owner = nullptr;
  CallbackQueue::UnregisterCaller(this);
}

// Taken from the login user and not, as in the base class, from the credential: FinishLogin needs
// the account type before it writes the credential. Without a login user, as after a logout, it is
// 19.
int32_t UserMaravel::GetAccountType() const {
  return m_loginUser != nullptr ? AccountTypeForNetwork(m_loginUser->GetNetwork()) : kAnonymousAccountType;
}

UserSNS* UserMaravel::GetLinkedUser(int32_t credentialType) const {
  const auto found = m_linkedUsers.find(credentialType);
  return found != m_linkedUsers.end() ? found->second : nullptr;
}

bool UserMaravel::IsSameUser(const std::string& credential) const {
  return std::find(m_credentialList.begin(), m_credentialList.end(), credential) != m_credentialList.end();
}

void UserMaravel::SetActiveCredential(const std::string& credential) {
  if (IsSameUser(credential)) m_activeCredential = credential;
}

void UserMaravel::Update(uint32_t elapsedMs) {
  if (m_gameCenterFriends != nullptr) m_gameCenterFriends->Update(elapsedMs);
}

void UserMaravel::AddCandidate(UserSNS* user) {
  if (user != nullptr && !Contains(m_candidates, user)) m_candidates.push_back(user);
}

bool UserMaravel::Contains(const std::vector<UserSNS*>& list, const User* user) {
  return std::find(list.begin(), list.end(), user) != list.end();
}

void UserMaravel::RemoveFrom(std::vector<UserSNS*>& list, const User* user) {
  list.erase(std::remove(list.begin(), list.end(), user), list.end());
}

bool UserMaravel::ClientReportsLoggedInAs(UserSNS* user) const {
  ostrum::Ostrum* client = Client();
  if (client == nullptr || user == nullptr) return false;
  const int32_t accountType = user->GetAccountType();
  // Being logged in under the account type is not enough, as that could be another account of the
  // same network; the user name must match too.
  return client->IsLoggedIn(accountType) != 0 && ClientDetail(accountType, kDetailUserName) == user->GetCredential();
}

// ---- Client calls

template <class Start>
void UserMaravel::Call(CallKind kind, UserSNS* subject, int32_t accountType, Start start) {
  // start runs before this method returns, so the callers' lambdas may capture their locals by
  // reference. It must return 0 only when the client will call back, because a record with neither
  // a reply nor a refusal would never be freed.
  auto* call = new PendingCall;
  call->owner = this;
  call->kind = kind;
  call->subject = subject;
  m_calls.insert(call);
  ostrum::Callback callback = &UserMaravel::OnReply;
  void* userData = call;
  CallbackQueue::QueueCallback(callback, userData, accountType);
  ostrum::Ostrum* client = Client();
  const int32_t queued = client != nullptr ? start(*client, *call, callback, userData) : ostrum::kErrorNotInitialized;
  if (queued != 0) {
    // Refused at once: the client never calls back, so the refusal is the answer.
    CallbackQueue::Withdraw(userData);
    // The next step then runs inside Call, so callers must set what it reads, such as
    // m_pendingLink or the import counts, before they call.
    Answer(*call, queued);
  }
}

void UserMaravel::OnReply(int32_t, const std::string&, int32_t result, void* data) {
  auto* call = static_cast<PendingCall*>(data);
  if (call == nullptr) return;
  if (call->owner == nullptr) {
    delete call;
    return;
  }
  call->owner->Answer(*call, result);
}

void UserMaravel::Answer(PendingCall& call, int32_t result) {
  // Taken out first, so that nothing after the switch touches this user, whose steps send events
  // to listeners. The record itself must outlast the switch, because the credential list is read
  // from its answers.
  m_calls.erase(&call);
  switch (call.kind) {
    case kCallLogin:
      OnLoginAnswer(result);
      break;
    case kCallConfirmLogin:
      OnConfirmLoginAnswer(result);
      break;
    case kCallCredentialList:
      OnCredentialListAnswer(result, call.answers);
      break;
    case kCallLink:
      OnLinkAnswer(result);
      break;
    case kCallProfileImport:
      --m_profileImports;
      // A failed import only sets its flag; the link it belongs to still counts as made.
      if (result != 0) m_profileImportFailed[kFacebook] = true;
      break;
    case kCallFriendsImport:
      --m_friendsImports;
      m_importingFriends[kFacebook] = false;
      if (result != 0 && result != kAlreadyImported) m_friendsImportFailed[kFacebook] = true;
      break;
    case kCallAccountName:
      // Setting the account name is the Game Center form of the profile import, so it lowers the
      // same count.
      --m_profileImports;
      if (result == 0) {
        sociallib::SaveSocialTokenToGameCenterCloud();
      } else {
        m_profileImportFailed[kGameCenter] = true;
      }
      break;
  }
  delete &call;
}

// ---- Login

void UserMaravel::Login(int32_t) {
  // A device login gives way to a waiting candidate, whatever the status. With device user D
  // logged in and candidates [F], RestartLogin makes [D, F]; F is tried and D stays behind for a
  // later attempt.
  const bool deviceWithCandidates =
      m_loginUser != nullptr && m_loginUser->GetNetwork() == kDeviceNetwork && !m_candidates.empty();
  if (deviceWithCandidates) {
    RestartLogin();
    return;
  }
  switch (GetLoginStatus()) {
    case LOGGED_OUT:
      SetLoginStatus(LOGGING_IN, "");
      RunLoginSequence();
      return;
    case LOGGED_IN:
      SendUserEvent(EVENT_LOGGED_IN, true);
      return;
    case LOGGING_ERROR:
      RestartLogin();
      return;
    default:
      return;
  }
}

void UserMaravel::RestartLogin() {
  // The login runs from here on: a second Login meanwhile does not start another.
  SetLoginStatus(LOGGING_IN, "");
  // The old login user goes to the front while candidates are taken from the back, so repeated
  // failures go round the list: if F failed and [D] is left, the list becomes [F, D] and D is
  // next.
  if (m_loginUser != nullptr) m_candidates.insert(m_candidates.begin(), m_loginUser);
  m_loginUser = nullptr;
  if (Loadable* profile = GetProfile()) profile->Unload();
  RunLoginSequence();
}

void UserMaravel::RunLoginSequence() {
  m_loginCancelled = false;
  if (!IsPlayer()) {
    SetLoginStatus(LOGGING_ERROR, kOnlyPlayer, kNotLinked);
    SendUserEvent(EVENT_LOGGED_IN, false, kNotLinked, kErrorLogin);
    return;
  }
  if (GetLoginStatus() == LOGGED_IN) {
    RequestCredentialList();
    return;
  }
  if (m_candidates.empty()) {
    SetLoginStatus(LOGGING_ERROR, kNoProfileLeft, 401);
    SendUserEvent(EVENT_LOGGED_IN, false, 401, kErrorLogin);
    return;
  }
  m_loginUser = m_candidates.back();
  m_candidates.pop_back();
  // When the client is already logged in as this user, the login call is skipped and the flow goes
  // on with the credential list.
  if (ClientReportsLoggedInAs(m_loginUser)) {
    RequestCredentialList();
    return;
  }
  UserSNS* user = m_loginUser;
  const std::string uid = user->GetCredential();
  const std::string token = user->GetToken();
  const int32_t accountType = user->GetAccountType();
  Call(kCallLogin, user, accountType, [&](ostrum::Ostrum& client, PendingCall&, ostrum::Callback callback, void* data) {
    return client.Login(accountType, uid, token, Framework::GetLoginScope(), 1, callback, data);
  });
}

void UserMaravel::OnLoginAnswer(int32_t result) {
  // A login that succeeded after the player logged out (cancelled) has nobody to continue with.
  if (result == 0 && m_loginUser == nullptr) result = kCancelled;
  if (result != 0) {
    m_loginCancelled = false;
    // m_loginUser is left set, so the next Login puts the user back among the candidates through
    // RestartLogin.
    SetLoginStatus(LOGGING_ERROR, kLoginCancelled, result);
    SendUserEvent(EVENT_LOGGED_IN, false, result, kErrorLogin);
    return;
  }
  if (m_loginUser->GetNetwork() == kGameCenter) sociallib::SaveSocialTokenToGameCenterCloud();
  RequestCredentialList();
}

void UserMaravel::RequestCredentialList() {
  // A pending link comes before the login user: while one is set, the steps from here on work for
  // the link.
  UserSNS* user = m_pendingLink != nullptr ? m_pendingLink : m_loginUser;
  if (user == nullptr) {
    std::vector<ostrum::BaseJsonServiceResponse> none;
    OnCredentialListAnswer(kCancelled, none);
    return;
  }
  if (IsSameUser(user->GetCredentialText())) {
    FinishLogin();
    return;
  }
  const int32_t accountType = user->GetAccountType();
  Call(kCallCredentialList, user, accountType,
       [&](ostrum::Ostrum& client, PendingCall& call, ostrum::Callback callback, void* data) {
         return client.GetUserInfo(accountType, call.answers, 1, callback, data);
       });
}

void UserMaravel::OnCredentialListAnswer(int32_t result, std::vector<ostrum::BaseJsonServiceResponse>& answers) {
  if (result != 0) {
    answers.clear();
    // For a link, the failure ends only the link and the login status stays as it was; for a
    // login, it ends in LOGGING_ERROR.
    if (m_pendingLink != nullptr) {
      FailLink(result, kErrorCredentialList, true);
    } else {
      SetLoginStatus(LOGGING_ERROR, kCredentialListFailed, result);
      SendUserEvent(EVENT_LOGGED_IN, false, result, kErrorCredentialList);
    }
    return;
  }
  m_credentialList.clear();
  ReadCredentialList(answers, m_accountId, m_credentialList);
  answers.clear();
  FinishLogin();
}

void UserMaravel::FinishLogin() {
  if (m_pendingLink == nullptr) {
    FrameworkMessages::StartInboxStream();
    const int32_t accountType = GetAccountType();
    m_userName = ClientDetail(accountType, kDetailUserName);
    // The client's details make the credential: "facebook" and "42" give "facebook:42". It is set
    // before the event, because SendUserEvent sends the credential as its message.
    SetCredential(ClientDetail(accountType, kDetailTypeName) + ":" + m_userName);
    SetLoginStatus(LOGGED_IN, "");
    SendUserEvent(EVENT_LOGGED_IN, true);
    return;
  }
  UserSNS* linked = m_pendingLink;
  AddCandidate(linked);
  ImportLinked(linked);
  // Cleared before the event, so a listener can link the next user from inside it. Left set, it
  // would also turn the steps of the next login into link steps.
  m_pendingLink = nullptr;
  SendLinked(true, linked, 0, kErrorLink);
}

// ---- Linking

void UserMaravel::SendLinked(bool success, UserSNS* user, int32_t errorCode, int32_t errorKind) {
  const std::string message = user != nullptr ? user->GetCredentialText() : std::string();
  SendUserEvent(EVENT_CREDENTIAL_LINKED, success, errorCode, errorKind, false, &message);
}

void UserMaravel::FailLink(int32_t errorCode, int32_t errorKind, bool clearPending) {
  UserSNS* user = m_pendingLink;
  if (clearPending) m_pendingLink = nullptr;
  SendLinked(false, user, errorCode, errorKind);
}

void UserMaravel::LinkCredential(UserSNS* user, int32_t mode) {
  if (user == nullptr) return;
  // Recorded under its network before the outcome is known, replacing an earlier user of that
  // network; a link that fails leaves the entry in place.
  m_linkedUsers[user->GetNetwork()] = user;
  if (user == m_loginUser || Contains(m_candidates, user)) {
    SendLinked(true, user, 0, kErrorLink);
    return;
  }
  m_pendingLink = user;
  const bool listed = IsSameUser(user->GetCredentialText());
  // Three ways lead on from here. An unlisted user of a logged-in player goes to the server; a
  // listed user, or kLinkError without a login, becomes a candidate and succeeds at once; the
  // other modes without a login fail with kNotLinked.
  if (GetLoginStatus() == LOGGED_IN && !listed) {
    const std::string uid = user->GetCredential();
    const std::string token = user->GetToken();
    const int32_t credentialType = user->GetAccountType();
    const int32_t linkTo = GetAccountType();
    // The range check keeps the index inside kIfExists, so a new mode needs its text there; a mode
    // outside the range sends an empty text.
    const std::string ifExists = mode >= 0 && mode <= kLinkRelinkAll ? kIfExists[mode] : "";
    Call(kCallLink, user, linkTo, [&](ostrum::Ostrum& client, PendingCall&, ostrum::Callback callback, void* data) {
      return client.LinkCredential(uid, token, credentialType, linkTo, ifExists, 1, callback, data);
    });
    return;
  }
  if (listed || mode == kLinkError) {
    // Already the account's, or a candidate for the next login: nothing to ask the server.
    if (!Contains(m_confirmedLinks, user) && listed) m_confirmedLinks.push_back(user);
    AddCandidate(user);
    m_pendingLink = nullptr;
    SendLinked(true, user, 0, kErrorLink);
    return;
  }
  FailLink(kNotLinked, kErrorLink, true);
}

void UserMaravel::OnLinkAnswer(int32_t result) {
  UserSNS* user = m_pendingLink;
  // RemoveLinkedUser may have dropped the link while the request was under way; the failure event
  // then names no user.
  if (user == nullptr) {
    SendLinked(false, nullptr, kNotLinked, kErrorLink);
    return;
  }
  if (result != 0) {
    if (!Contains(m_refusedLinks, user)) m_refusedLinks.push_back(user);
    FailLink(result, kErrorLink, true);
    return;
  }
  if (user->GetNetwork() == kGameCenter) sociallib::SaveSocialTokenToGameCenterCloud();
  if (!Contains(m_confirmedLinks, user)) m_confirmedLinks.push_back(user);
  // A logout can come between request and answer, and it leaves m_pendingLink set. The linked user
  // then waits as a candidate for the next login.
  if (GetLoginStatus() != LOGGED_IN) {
    AddCandidate(user);
    m_pendingLink = nullptr;
    SendLinked(true, user, 0, kErrorLink);
    return;
  }
  // With no list yet and the client already logged in as the linked user, its list is asked for
  // directly; otherwise that account first logs in to confirm the link.
  if (m_credentialList.empty() && ClientReportsLoggedInAs(user)) {
    RequestCredentialList();
    return;
  }
  const std::string uid = user->GetCredential();
  const std::string token = user->GetToken();
  const int32_t accountType = user->GetAccountType();
  Call(kCallConfirmLogin, user, accountType,
       [&](ostrum::Ostrum& client, PendingCall&, ostrum::Callback callback, void* data) {
         return client.Login(accountType, uid, token, Framework::GetLoginScope(), 1, callback, data);
       });
}

void UserMaravel::OnConfirmLoginAnswer(int32_t result) {
  if (m_pendingLink == nullptr) {
    SendLinked(false, nullptr, kNotLinked, kErrorLink);
    return;
  }
  if (result != 0) {
    FailLink(result, kErrorConfirmLogin, true);
    return;
  }
  RequestCredentialList();
}

// ---- Imports of a linked network

void UserMaravel::ImportLinked(UserSNS* user) {
  const int32_t type = user->GetNetwork();
  const int32_t accountType = AccountTypeForNetwork(type);
  m_profileImportFailed[type] = false;
  // Both counts go up before anything starts, as a refused call answers at once and lowers them.
  // Whoever ends an import must lower its count exactly once: this method when there is nothing to
  // import, else Answer, ImportGameCenterProfile or OnGameCenterFriendsImported.
  ++m_profileImports;
  m_friendsImportFailed[type] = false;
  ++m_friendsImports;
  m_importingFriends[type] = true;
  if (accountType == kLdapAccount || accountType == kAnonymousAccountType) {
    --m_profileImports;
    --m_friendsImports;
    m_importingFriends[type] = false;
    return;
  }
  if (accountType == kGameCenterAccount) {
    ImportGameCenterProfile(user);
    // The run's end comes through OnGameCenterFriendsImported.
    if (m_gameCenterFriends != nullptr) {
      m_gameCenterFriends->Start();
    } else {
      --m_friendsImports;
      m_importingFriends[type] = false;
    }
    return;
  }
  const int32_t playerAccount = GetAccountType();
  const std::string uid = user->GetCredential();
  const std::string token = user->GetToken();
  for (const char* importType : {kImportProfile, kImportFriends}) {
    // Compares addresses, not text. That works because the loop runs over these same two
    // constants; a literal "profile" in the loop could miss.
    const CallKind kind = importType == kImportProfile ? kCallProfileImport : kCallFriendsImport;
    Call(kind, user, playerAccount,
         [&](ostrum::Ostrum& client, PendingCall& call, ostrum::Callback callback, void* data) {
           return client.GetMaravelApi().ImportAccount(playerAccount, &call.answers, accountType, uid, token,
                                                       importType, true, callback, data);
         });
  }
}

void UserMaravel::ImportGameCenterProfile(UserSNS* gameCenter) {
  ostrum::Ostrum* client = Client();
  UserSNS* loggedIn = nullptr;
  auto reportsLoggedIn = [client](UserSNS* user) {
    return client != nullptr && user != nullptr && client->IsLoggedIn(user->GetAccountType()) != 0;
  };
  // The name is set through an account the client is logged in with: the login user if possible,
  // else the first such candidate.
  if (m_loginUser != nullptr && GetLoginStatus() == LOGGED_IN && reportsLoggedIn(m_loginUser)) {
    loggedIn = m_loginUser;
  } else {
    for (UserSNS* candidate : m_candidates) {
      if (reportsLoggedIn(candidate)) {
        loggedIn = candidate;
        break;
      }
    }
  }
  UserSNS* linkedGameCenter = GetLinkedUser(kGameCenter);
  if (loggedIn == nullptr || linkedGameCenter == nullptr) {
    // No call is made, so the count is lowered here and not in Answer. A null client ends here
    // too, since no user then counts as logged in.
    --m_profileImports;
    return;
  }
  std::string name;
  if (SNSManager* bridge = SNSManager::GetInstance()) {
    bridge->GetNetworkData(kGameCenter)->GetText(SNSNetworkData::kTextName, name);
  }
  const int32_t accountType = loggedIn->GetAccountType();
  Call(kCallAccountName, gameCenter, accountType,
       [&](ostrum::Ostrum& api, PendingCall&, ostrum::Callback callback, void* data) {
         return api.GetMaravelApi().SetAccountInfo(accountType, name, "", "", true, callback, data);
       });
}

int32_t UserMaravel::OnGameCenterFriendsImported(bool success) {
  --m_friendsImports;
  m_importingFriends[kGameCenter] = false;
  if (!success) {
    m_friendsImportFailed[kGameCenter] = true;
    return 1;
  }
  return 0;
}

// ---- Removal and logout

void UserMaravel::RemoveLinkedUser(User* user) {
  if (user == nullptr) return;
  if (m_pendingLink == user) m_pendingLink = nullptr;
  RemoveFrom(m_confirmedLinks, user);
  RemoveFrom(m_refusedLinks, user);
  for (auto it = m_linkedUsers.begin(); it != m_linkedUsers.end();) {
    it = it->second == user ? m_linkedUsers.erase(it) : std::next(it);
  }
  RemoveFrom(m_candidates, user);
  if (user != m_loginUser) {
    SendUserEvent(EVENT_CREDENTIAL_REMOVED, true);
    return;
  }
  m_loginUser = nullptr;
  // Copied because DoLogout empties m_candidates. The listener below must be in place before
  // Logout, which can send EVENT_LOGGED_OUT before it returns. EVENT_CREDENTIAL_REMOVED waits for
  // that event and, if candidates are left, for the login that follows.
  m_savedCandidates = m_candidates;
  RegisterEventListener(EVENT_LOGGED_OUT, &UserMaravel::OnLoggedOutForRemoval, this);
  Logout();
}

int32_t UserMaravel::OnLoggedOutForRemoval(void* self, int32_t success, const OnlineEventData*) {
  UserMaravel* player = static_cast<UserMaravel*>(self);
  // Logout reports failure when a login was under way. DoLogout has not run then, so m_candidates
  // is intact and the saved copy can be dropped.
  if (!success) {
    player->m_savedCandidates.clear();
    player->SendUserEvent(EVENT_CREDENTIAL_REMOVED, false);
    return 1;
  }
  player->m_candidates = player->m_savedCandidates;
  player->m_savedCandidates.clear();
  if (player->m_candidates.empty()) {
    player->SendUserEvent(EVENT_CREDENTIAL_REMOVED, true);
    return 1;
  }
  // Registered before Login, which can report its result before it returns. The status is
  // LOGGED_OUT here, so Login goes straight to the last of the restored candidates.
  player->RegisterEventListener(EVENT_LOGGED_IN, &UserMaravel::OnLoggedInAfterRemoval, player);
  player->Login(0);
  return 1;
}

int32_t UserMaravel::OnLoggedInAfterRemoval(void* self, int32_t success, const OnlineEventData*) {
  static_cast<UserMaravel*>(self)->SendUserEvent(EVENT_CREDENTIAL_REMOVED, success != 0);
  return 1;
}

int32_t UserMaravel::LoginCancel() {
  if (ostrum::Ostrum* client = Client()) {
    client->GetTolvekApi().CancelAllRequests(1);
    client->GetMaravelApi().CancelAllRequests(1);
  }
  // DoLogout is called directly, so the credential is kept and OnLoggedOut sends no event. It
  // clears m_loginUser, which makes OnLoginAnswer turn a success that still arrives into
  // kCancelled.
  const int32_t result = DoLogout();
  m_loginCancelled = true;
  return result;
}

int32_t UserMaravel::DoLogout() {
  if (m_gameCenterFriends != nullptr) m_gameCenterFriends->Reset();
  // Every service drops the data of the account that logs out, so the next account starts clean.
  Loadable* services[] = {m_profile.get(), m_friends.get(),     m_avatar.get(),
                          m_wall.get(),    m_feed.get(),        m_inbox.get(),
                          m_secureInbox.get(), m_requestBox.get(), m_gameProfile.get(),
                          m_standardProfile.get()};
  for (Loadable* service : services) {
    if (service != nullptr) service->Unload();
  }
  // m_linkedUsers and m_pendingLink are not emptied here and outlive the logout.
  m_candidates.clear();
  m_confirmedLinks.clear();
  m_refusedLinks.clear();
  SetLoginStatus(LOGGED_OUT, "");
  m_loginUser = nullptr;
  m_userName.clear();
  m_activeCredential.clear();
  m_credentialList.clear();
  FrameworkMessages::StopInboxStream();
  // The work is complete at once, so Logout goes on to OnLoggedOut, which clears the credential
  // and sends the event.
  return 1;
}

}  // namespace socialframework
