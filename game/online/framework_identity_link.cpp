#include "game/online/framework_identity_link.h"

#include <json/value.h>

#include "libs/ostrum/source/OstrumImplementation/ostrum_maravel.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_pellis.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_tolvek.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/tolvek.h"
#include "libs/zksociallib_development/game_center_wrapper.h"
#include "libs/zksociallib_development/sns_types.h"
#include "social_framework/callback_queue.h"
#include "social_framework/framework.h"
#include "social_framework/framework_messages.h"
#include "social_framework/loadable.h"
#include "social_framework/profile.h"
#include "social_framework/sns_manager.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"

namespace kovo::online {

namespace {

constexpr int32_t kDeviceNetwork = sociallib::CLIENT_SNS_EMPTY;
constexpr int32_t kFacebookNetwork = sociallib::CLIENT_SNS_FACEBOOK;
constexpr int32_t kGameCenterNetwork = sociallib::CLIENT_SNS_GAME_CENTER;
constexpr int32_t kDeviceAccountType = 19;
constexpr int32_t kNoClient = -1;
// A link whose user is not linked yet only makes it a candidate of the next login, which the
// manager starts on the linked event.
constexpr int32_t kLinkAsCandidate = socialframework::UserMaravel::kLinkError;

ostrum::Ostrum* Client() { return ostrum::Ostrum::IsInitialized() != 0 ? ostrum::Ostrum::GetInstance() : nullptr; }

socialframework::UserManager* Users() { return socialframework::UserManager::GetInstance(); }

socialframework::Profile* ProfileOf(socialframework::User* user) {
  return user != nullptr ? dynamic_cast<socialframework::Profile*>(user->GetProfile()) : nullptr;
}

}  // namespace

struct FrameworkIdentityLink::ProfileCall {
  FrameworkIdentityLink* link = nullptr;
  ostrum::Ostrum_Pellis::ResponseList profiles;
  std::function<void(int32_t, const Json::Value&)> done;
};

FrameworkIdentityLink::FrameworkIdentityLink()
    : mainLoggedIn_(socialframework::User::EVENT_LOGGED_IN, &FrameworkIdentityLink::OnMainLoggedIn, this),
      mainLinked_(socialframework::User::EVENT_CREDENTIAL_LINKED, &FrameworkIdentityLink::OnMainLinked, this),
      facebookLoggedIn_(socialframework::User::EVENT_LOGGED_IN, &FrameworkIdentityLink::OnFacebookLoggedIn, this),
      facebookLoggedOut_(socialframework::User::EVENT_LOGGED_OUT, &FrameworkIdentityLink::OnFacebookLoggedOut, this),
      gameCenterLoggedIn_(socialframework::User::EVENT_LOGGED_IN, &FrameworkIdentityLink::OnGameCenterLoggedIn, this),
      gameCenterLoggedOut_(socialframework::User::EVENT_LOGGED_OUT, &FrameworkIdentityLink::OnGameCenterLoggedOut,
                           this),
      streamConnection_(socialframework::InboxStream::EVENT_CONNECTION, &FrameworkIdentityLink::OnStreamConnection,
                        this) {}

FrameworkIdentityLink::~FrameworkIdentityLink() {
  // Answers still on their way are dropped; the client no longer writes into a call whose answer
  // was queued, and one still running keeps its record (left to the end of the process).
  for (ProfileCall* call : profileCalls_) {
    socialframework::CallbackQueue::UnregisterCaller(call);
    call->link = nullptr;
  }
}

void FrameworkIdentityLink::Register(IdentityManager* manager) {
  manager_ = manager;
  Player();
}

socialframework::UserMaravel* FrameworkIdentityLink::Player() {
  socialframework::UserManager* users = Users();
  if (users == nullptr) return nullptr;
  socialframework::UserMaravel* player = users->GetPlayer();
  if (manager_ != nullptr) {
    mainLoggedIn_.Attach(player);
    mainLinked_.Attach(player);
    socialframework::UserSNS* facebook = users->GetPlayerSNS(kFacebookNetwork);
    facebookLoggedIn_.Attach(facebook);
    facebookLoggedOut_.Attach(facebook);
    socialframework::UserSNS* gameCenter = users->GetPlayerSNS(kGameCenterNetwork);
    gameCenterLoggedIn_.Attach(gameCenter);
    gameCenterLoggedOut_.Attach(gameCenter);
    if (socialframework::InboxStream* stream = socialframework::FrameworkMessages::GetInboxStream()) {
      streamConnection_.Attach(&stream->messageEvents);
    }
  }
  return player;
}

socialframework::UserSNS* FrameworkIdentityLink::NetworkUser(int32_t network) {
  Player();
  socialframework::UserManager* users = Users();
  return users != nullptr ? users->GetPlayerSNS(network) : nullptr;
}

socialframework::User* FrameworkIdentityLink::GetMainUser() { return Player(); }

socialframework::User* FrameworkIdentityLink::GetNetworkUser(int32_t network) { return NetworkUser(network); }

int32_t FrameworkIdentityLink::OnMainLoggedIn(void* record, int32_t success, const socialframework::OnlineEventData*) {
  auto* link = FrameworkUserListener::OwnerOf<FrameworkIdentityLink>(record);
  if (link->manager_ != nullptr) link->manager_->OnMainLoggedIn(success != 0);
  return 0;
}

int32_t FrameworkIdentityLink::OnMainLinked(void* record, int32_t success, const socialframework::OnlineEventData*) {
  auto* link = FrameworkUserListener::OwnerOf<FrameworkIdentityLink>(record);
  if (link->manager_ != nullptr) link->manager_->OnMainCredentialLinked(success != 0);
  return 0;
}

int32_t FrameworkIdentityLink::OnFacebookLoggedIn(void* record, int32_t success,
                                                  const socialframework::OnlineEventData*) {
  auto* link = FrameworkUserListener::OwnerOf<FrameworkIdentityLink>(record);
  if (link->manager_ != nullptr) link->manager_->OnFacebookLoggedIn(success != 0);
  return 0;
}

int32_t FrameworkIdentityLink::OnFacebookLoggedOut(void* record, int32_t success,
                                                   const socialframework::OnlineEventData*) {
  auto* link = FrameworkUserListener::OwnerOf<FrameworkIdentityLink>(record);
  if (link->manager_ != nullptr && success != 0) link->manager_->OnFacebookLoggedOut();
  return 0;
}

int32_t FrameworkIdentityLink::OnGameCenterLoggedIn(void* record, int32_t success,
                                                    const socialframework::OnlineEventData*) {
  auto* link = FrameworkUserListener::OwnerOf<FrameworkIdentityLink>(record);
  if (link->manager_ != nullptr) link->manager_->OnGameCenterLoggedIn(success != 0);
  return 0;
}

int32_t FrameworkIdentityLink::OnGameCenterLoggedOut(void* record, int32_t success,
                                                     const socialframework::OnlineEventData*) {
  auto* link = FrameworkUserListener::OwnerOf<FrameworkIdentityLink>(record);
  if (link->manager_ != nullptr && success != 0) link->manager_->OnGameCenterLoggedOut();
  return 0;
}

int32_t FrameworkIdentityLink::OnStreamConnection(void* record, int32_t, const socialframework::InboxStreamMessage*) {
  auto* link = FrameworkEventRecord<socialframework::InboxStreamMessage>::OwnerOf<FrameworkIdentityLink>(record);
  if (link->manager_ != nullptr) link->manager_->OnInboxConnectionMessage();
  return 0;
}

bool FrameworkIdentityLink::IsMainProfileLoaded() {
  socialframework::UserMaravel* player = Player();
  socialframework::Loadable* profile = player != nullptr ? player->GetStandardProfile() : nullptr;
  return profile != nullptr && profile->IsLoaded();
}

int32_t FrameworkIdentityLink::GetMainLoginStatus() {
  const socialframework::UserMaravel* player = Player();
  return player != nullptr ? player->GetLoginStatus() : kLoggedOut;
}

void FrameworkIdentityLink::StartMainLogin() {
  if (socialframework::UserMaravel* player = Player()) player->Login(0);
}

void FrameworkIdentityLink::LogoutMain() {
  if (socialframework::UserMaravel* player = Player()) player->Logout();
}

std::vector<std::string> FrameworkIdentityLink::GetMainCredentials() {
  const socialframework::UserMaravel* player = Player();
  return player != nullptr ? player->GetCredentialList() : std::vector<std::string>();
}

void FrameworkIdentityLink::AddMainCredential(const std::string& credential) {
  if (socialframework::UserMaravel* player = Player()) player->AddCredential(credential);
}

int32_t FrameworkIdentityLink::GetMainAccountType() {
  const socialframework::UserMaravel* player = Player();
  return player != nullptr ? player->GetAccountType() : kDeviceAccountType;
}

bool FrameworkIdentityLink::IsDeviceUserLoggedIn() {
  return GetNetworkLoginStatus(kDeviceNetwork) == socialframework::User::LOGGED_IN;
}

void FrameworkIdentityLink::LinkDeviceUserToMain() { LinkNetworkUserToMain(kDeviceNetwork); }

void FrameworkIdentityLink::LinkNetworkUserToMain(int32_t network) {
  socialframework::UserMaravel* player = Player();
  socialframework::UserSNS* user = NetworkUser(network);
  if (player != nullptr && user != nullptr) player->LinkCredential(user, kLinkAsCandidate);
}

std::string FrameworkIdentityLink::GetNetworkUserId(int32_t network) {
  const socialframework::UserSNS* user = NetworkUser(network);
  return user != nullptr ? user->GetCredential() : std::string();
}

std::string FrameworkIdentityLink::GetNetworkSecret(int32_t network) {
  socialframework::UserSNS* user = NetworkUser(network);
  return user != nullptr ? user->GetToken() : std::string();
}

int32_t FrameworkIdentityLink::GetNetworkLoginStatus(int32_t network) {
  Player();
  socialframework::UserManager* users = Users();
  const socialframework::UserSNS* user = users != nullptr ? users->FindPlayerSNS(network) : nullptr;
  return user != nullptr ? user->GetLoginStatus() : kLoggedOut;
}

void FrameworkIdentityLink::StartNetworkLogin(int32_t network) {
  if (socialframework::UserSNS* user = NetworkUser(network)) user->Login(0);
}

void FrameworkIdentityLink::LogoutNetwork(int32_t network) {
  if (socialframework::UserSNS* user = NetworkUser(network)) user->Logout();
}

bool FrameworkIdentityLink::IsNetworkProfileLoaded(int32_t network) {
  const socialframework::Profile* profile = ProfileOf(NetworkUser(network));
  return profile != nullptr && profile->IsLoaded();
}

bool FrameworkIdentityLink::IsNetworkProfileUnloaded(int32_t network) {
  const socialframework::Profile* profile = ProfileOf(NetworkUser(network));
  return profile != nullptr && profile->GetLoadStatus().status == socialframework::Loadable::UNLOADED;
}

void FrameworkIdentityLink::LoadNetworkProfile(int32_t network) {
  if (socialframework::Profile* profile = ProfileOf(NetworkUser(network))) profile->Load();
}

std::string FrameworkIdentityLink::GetNetworkProfileName(int32_t network) {
  const socialframework::Profile* profile = ProfileOf(NetworkUser(network));
  return profile != nullptr ? profile->GetName() : std::string();
}

void FrameworkIdentityLink::SetMainProfileFromNetwork(int32_t network) {
  const socialframework::Profile* from = ProfileOf(NetworkUser(network));
  socialframework::Profile* to = ProfileOf(Player());
  if (from == nullptr || to == nullptr) return;
  const std::string name = from->GetName();
  const std::string avatar = from->GetAvatarUrl();
  to->Unload();
  to->SetLoaded(name, avatar);
}

void FrameworkIdentityLink::ReloadMainFriends() {
  socialframework::UserMaravel* player = Player();
  socialframework::Loadable* friends = player != nullptr ? player->GetFriends() : nullptr;
  if (friends == nullptr) return;
  friends->Unload();
  friends->Load();
}

bool FrameworkIdentityLink::IsNetworkLoggedIn(int32_t network) {
  socialframework::SNSManager* bridge = socialframework::SNSManager::GetInstance();
  return bridge != nullptr && bridge->IsLoggedIn(network) != 0;
}

void FrameworkIdentityLink::SaveSocialTokenToGameCenterCloud() { sociallib::SaveSocialTokenToGameCenterCloud(); }

std::string FrameworkIdentityLink::GetFrameworkScope() { return socialframework::Framework::GetLoginScope(); }

void FrameworkIdentityLink::OnProfileAnswer(int32_t, const std::string&, int32_t result, void* data) {
  auto* call = static_cast<ProfileCall*>(data);
  FrameworkIdentityLink* link = call->link;
  if (link == nullptr) return;
  link->profileCalls_.erase(call);
  Json::Value profiles(Json::arrayValue);
  for (const ostrum::BaseJsonServiceResponse& answer : call->profiles) profiles.append(answer.GetValue());
  const std::function<void(int32_t, const Json::Value&)> done = std::move(call->done);
  delete call;
  if (done) done(result, profiles);
}

void FrameworkIdentityLink::GetProfile(int32_t accountType, const std::string& credential,
                                       std::function<void(int32_t, const Json::Value&)> done) {
  ostrum::Ostrum* client = Client();
  if (client == nullptr) {
    if (done) done(kNoClient, Json::Value(Json::arrayValue));
    return;
  }
  auto* call = new ProfileCall;
  call->link = this;
  call->done = std::move(done);
  profileCalls_.insert(call);
  ostrum::Callback callback = &FrameworkIdentityLink::OnProfileAnswer;
  void* userData = call;
  socialframework::CallbackQueue::QueueCallback(callback, userData, accountType);
  const int32_t result = client->GetPellisApi().GetProfile(accountType, call->profiles, credential, std::string(),
                                                           std::string(), 1, callback, userData);
  if (result != 0) {
    // Refused at once: no answer comes.
    socialframework::CallbackQueue::Withdraw(userData);
    OnProfileAnswer(0, std::string(), result, call);
  }
}

void FrameworkIdentityLink::GetDeviceCredential(std::string& userName, std::string& password) {
  userName.clear();
  password.clear();
  ostrum::Ostrum* client = Client();
  ostrum::Credential credential;
  if (client == nullptr || client->GetCredential(kDeviceAccountType, credential) != 0) return;
  userName = credential.userName;
  password = credential.password;
}

int32_t FrameworkIdentityLink::LinkCredential(const std::string& userName, const std::string& password,
                                              int32_t credentialType, int32_t accountType, const std::string& policy) {
  ostrum::Ostrum* client = Client();
  if (client == nullptr) return kNoClient;
  return client->LinkCredential(userName, password, credentialType, accountType, policy, 0, nullptr, nullptr);
}

void FrameworkIdentityLink::ForgetToken(int32_t accountType) {
  ostrum::Ostrum* client = Client();
  if (client == nullptr) return;
  std::shared_ptr<ostrum::Tolvek> tolvek = client->GetTolvekApi().GetTolvek();
  if (tolvek != nullptr) tolvek->InvalidateToken(accountType);
}

int32_t FrameworkIdentityLink::Authorize(const std::string& scope, int32_t accountType) {
  ostrum::Ostrum* client = Client();
  if (client == nullptr) return kNoClient;
  return client->GetTolvekApi().Authorize(scope, accountType, std::string(), std::string(), false, nullptr, nullptr);
}

int32_t FrameworkIdentityLink::Login(int32_t accountType, const std::string& userName, const std::string& secret,
                                     const std::string& scope) {
  ostrum::Ostrum* client = Client();
  if (client == nullptr) return kNoClient;
  return client->Login(accountType, userName, secret, scope, 0, nullptr, nullptr);
}

int32_t FrameworkIdentityLink::AuthorizeWithCredentials(const std::string& scope, int32_t accountType,
                                                        const std::string& userName, const std::string& password) {
  ostrum::Ostrum* client = Client();
  if (client == nullptr) return kNoClient;
  std::string answer;
  return client->GetTolvekApi().RequestAuthorizationForCredentials(answer, scope, accountType, userName, password,
                                                                   std::string(), std::string(), false, nullptr,
                                                                   nullptr);
}

int32_t FrameworkIdentityLink::ImportAccount(int32_t accountType, const std::string& fromCredential,
                                             const std::string& secret) {
  ostrum::Ostrum* client = Client();
  if (client == nullptr) return kNoClient;
  const int32_t sourceType = IdentityManager::AccountTypeOfCredential(fromCredential);
  const size_t colon = fromCredential.find(':');
  const std::string sourceUser = colon != std::string::npos ? fromCredential.substr(colon + 1) : fromCredential;
  ostrum::SocialList imported;
  return client->GetMaravelApi().ImportAccount(accountType, &imported, sourceType, sourceUser, secret, std::string(),
                                               false, nullptr, nullptr);
}

int32_t FrameworkIdentityLink::UpdateAccount(int32_t accountType, const std::string& userName,
                                             const std::string& language, const std::string& country) {
  ostrum::Ostrum* client = Client();
  if (client == nullptr) return kNoClient;
  return client->GetMaravelApi().SetAccountInfo(accountType, userName, language, country, false, nullptr, nullptr);
}

}  // namespace kovo::online
