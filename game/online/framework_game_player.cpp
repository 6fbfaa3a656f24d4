/*
 * Connects the game's online manager to the framework's main player, its network users and the
 * online client's profile calls. Nearly every method that needs the main player gets it through
 * Player(), which also puts the login record on the current player once a listener is set, so
 * routine calls carry the listener over to a replaced player. Users and profiles are looked up
 * again on each call and none are kept. Calls to the online client first check that it is
 * initialised, since they go through its singletons.
 */
#include "game/online/framework_game_player.h"

#include <json/value.h>

#include <cstdio>
#include <vector>

#include "game/online/account_managers.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_maravel.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_tolvek.h"
#include "libs/ostrum/source/device_info.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/pellis.h"
#include "libs/ostrum/source/user_profile.h"
#include "libs/zksociallib_development/sns_types.h"
#include "social_framework/framework.h"
#include "social_framework/loadable.h"
#include "social_framework/profile.h"
#include "social_framework/sns_manager.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"

namespace kovo::online {

namespace {

constexpr int32_t kDeviceNetwork = sociallib::CLIENT_SNS_EMPTY;
constexpr int32_t kDeviceAccountType = 19;
// A link whose user is not linked yet only makes it a candidate of the next login.
constexpr int32_t kLinkAsCandidate = socialframework::UserMaravel::kLinkError;

// The colon is part of the prefix, so that one network's name can't match a longer one: for a
// network named "ab" the prefix is "ab:", which "ab:7" has and "abc:7" does not. A credential
// shorter than the prefix simply compares unequal.
bool IsOfNetwork(const std::string& credential, int32_t network) {
  const std::string prefix = socialframework::CredentialTypeName(network) + ":";
  return credential.compare(0, prefix.size(), prefix) == 0;
}

// Serves both as the client's callback and as a direct call from SendDeviceInfo when the request
// is refused at once.
void LogDeviceInfoAnswer(int32_t, const std::string&, int32_t result, void*) {
  if (result != 0) std::fprintf(stderr, "online: the device information was refused (%d)\n", static_cast<int>(result));
}

int32_t ProcessCurrentNetwork() {
  AccountManagers* accounts = AccountManagers::Process();
  const IdentityManager* identity = accounts != nullptr ? accounts->GetIdentityManager() : nullptr;
  // Without account managers or an identity manager the answer is the device network, the same as
  // when no relink is pending.
  if (identity == nullptr || !identity->IsRelinkPending()) return kDeviceNetwork;
  return identity->GetCurrentNetwork();
}

}  // namespace

// The login record is given this object's address, from which OnPlayerLoggedIn finds its way back;
// the link must therefore stay where it was built.
FrameworkGamePlayer::FrameworkGamePlayer(CurrentNetwork currentNetwork)
    : currentNetwork_(currentNetwork ? std::move(currentNetwork) : CurrentNetwork(&ProcessCurrentNetwork)),
      loginRecord_(socialframework::User::EVENT_LOGGED_IN, &FrameworkGamePlayer::OnPlayerLoggedIn, this) {}

socialframework::UserMaravel* FrameworkGamePlayer::Player() {
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  socialframework::UserMaravel* player = users != nullptr ? users->GetPlayer() : nullptr;
  // Without a listener the player is returned and nothing is attached. SetLoginListener relies on
  // this test by storing the listener before it calls here.
  if (loginListener_) loginRecord_.Attach(player);
  return player;
}

socialframework::UserSNS* FrameworkGamePlayer::NetworkUser(int32_t network) {
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  return users != nullptr ? users->GetPlayerSNS(network) : nullptr;
}

int32_t FrameworkGamePlayer::OnPlayerLoggedIn(void* record, int32_t success, const socialframework::OnlineEventData*) {
  // The framework hands back the record it was registered with, not the link, so the owner is
  // recovered from it.
  auto* link = FrameworkUserListener::OwnerOf<FrameworkGamePlayer>(record);
  if (link->loginListener_) {
    // The listener may replace itself; the call runs on a copy.
    const std::function<void(int32_t)> listener = link->loginListener_;
    listener(success != 0 ? 1 : 0);
  }
  // Kept for every later login.
  return 0;
}

bool FrameworkGamePlayer::IsFrameworkReady() {
  // Called only for its side effect: asking for readiness also moves the login record to the
  // current main player.
  Player();
  return socialframework::Framework::IsReady();
}

bool FrameworkGamePlayer::IsSocialRequestPending() {
  socialframework::SNSManager* bridge = socialframework::SNSManager::GetInstance();
  return bridge != nullptr && bridge->IsRequestPending() != 0;
}

bool FrameworkGamePlayer::IsMainPlayerLoggedIn() {
  const socialframework::UserMaravel* player = Player();
  return player != nullptr && player->GetLoginStatus() == socialframework::User::LOGGED_IN;
}

// Not the opposite of IsMainPlayerLoggedIn: while a login or logout is running both are false, and
// a missing player is not idle either. A caller can therefore start a login on true without
// overlapping one in progress.
bool FrameworkGamePlayer::IsMainPlayerLoginIdle() {
  const socialframework::UserMaravel* player = Player();
  if (player == nullptr) return false;
  const int32_t status = player->GetLoginStatus();
  return status != socialframework::User::LOGGED_IN && status != socialframework::User::LOGGING_IN &&
         status != socialframework::User::LOGGING_OUT;
}

bool FrameworkGamePlayer::IsAnonymousUserLoggedIn() {
  const socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  const socialframework::UserSNS* device = users != nullptr ? users->FindPlayerSNS(kDeviceNetwork) : nullptr;
  return device != nullptr && device->GetLoginStatus() == socialframework::User::LOGGED_IN;
}

void FrameworkGamePlayer::LoginAnonymousUser() {
  // Puts the login record on the main player before the device user's login starts.
  Player();
  if (socialframework::UserSNS* device = NetworkUser(kDeviceNetwork)) device->Login(0);
}

void FrameworkGamePlayer::LinkAnonymousUser() {
  socialframework::UserMaravel* player = Player();
  socialframework::UserSNS* device = NetworkUser(kDeviceNetwork);
  // Both users must exist; otherwise the call does nothing and reports nothing.
  if (player != nullptr && device != nullptr) player->LinkCredential(device, kLinkAsCandidate);
}

void FrameworkGamePlayer::LinkCurrentNetworkUser() {
  socialframework::UserMaravel* player = Player();
  // The network is asked for at each call, so a relink that starts or ends in between changes
  // which user is linked.
  socialframework::UserSNS* user = NetworkUser(currentNetwork_());
  if (player != nullptr && user != nullptr) player->LinkCredential(user, kLinkAsCandidate);
}

void FrameworkGamePlayer::SetLoginListener(std::function<void(int32_t)> listener) {
  // Stored before Player() runs, because Player() attaches the record only when a listener is set.
  // An empty listener attaches nothing, and a record already attached then finds no listener to
  // call.
  loginListener_ = std::move(listener);
  Player();
}

int32_t FrameworkGamePlayer::InitUserProfile(int32_t accountType) {
  if (ostrum::Ostrum::IsInitialized() == 0) return -1;
  return ostrum::UserProfile::GetInstance()->Initialize(accountType, 0, nullptr, nullptr);
}

std::string FrameworkGamePlayer::GetUserProfileField(const std::string& name) {
  if (ostrum::Ostrum::IsInitialized() == 0) return std::string();
  Json::Value value;
  // A failed read, a missing field and a value that is not text all come back as an empty string,
  // so the caller can't tell them apart.
  if (ostrum::UserProfile::GetInstance()->GetProfileField(name, value) != 0 || !value.isString()) return std::string();
  return value.asString();
}

void FrameworkGamePlayer::SetUserProfileField(const std::string& name, const std::string& value) {
  if (ostrum::Ostrum::IsInitialized() == 0) return;
  // The client takes an object of fields, so the single value is wrapped in one under its name.
  Json::Value field(Json::objectValue);
  field[name] = value;
  const int32_t result =
      ostrum::UserProfile::GetInstance()->SetProfileField(field, ostrum::Pellis::kUnspecified, 1, nullptr, nullptr);
  // Covers only a refusal to accept the call; with no callback given, a later failure is not seen
  // here.
  if (result != 0) {
    std::fprintf(stderr, "online: the user profile's \"%s\" was not written (%d)\n", name.c_str(),
                 static_cast<int>(result));
  }
}

void FrameworkGamePlayer::SendDeviceInfo(const std::string& country, const std::string& languageCode) {
  if (ostrum::Ostrum::IsInitialized() == 0) return;
  ostrum::DeviceInfo device;
  ostrum::GetDeviceInfo(device);
  // The callback is a free function with null data, so a late answer does not depend on this link
  // still existing.
  const int32_t result = ostrum::Ostrum::GetInstance()->GetTolvekApi().RegisterDevice(
      kDeviceAccountType, device.model, device.carrier, country, languageCode, true, &LogDeviceInfoAnswer, nullptr);
  if (result != 0) LogDeviceInfoAnswer(0, std::string(), result, nullptr);
}

void FrameworkGamePlayer::LoadStandardProfile() {
  socialframework::UserMaravel* player = Player();
  socialframework::Loadable* profile = player != nullptr ? player->GetStandardProfile() : nullptr;
  // A profile already loaded is left alone, whereas LoadProfile asks for a load each time.
  if (profile != nullptr && !profile->IsLoaded()) profile->Load();
}

void FrameworkGamePlayer::LoadProfile() {
  socialframework::UserMaravel* player = Player();
  if (socialframework::Loadable* profile = player != nullptr ? player->GetProfile() : nullptr) profile->Load();
}

// The main player's profile must be loaded, and so must that of each of the two networks whose
// user is logged in. With Facebook logged in and its profile still loading the answer is false;
// with neither network logged in the main profile alone is enough.
bool FrameworkGamePlayer::IsNicknameReady() {
  socialframework::UserMaravel* player = Player();
  const socialframework::Loadable* profile = player != nullptr ? player->GetProfile() : nullptr;
  if (profile == nullptr || !profile->IsLoaded()) return false;
  const socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  for (const int32_t network : {sociallib::CLIENT_SNS_FACEBOOK, sociallib::CLIENT_SNS_GAME_CENTER}) {
    socialframework::UserSNS* user = users != nullptr ? users->FindPlayerSNS(network) : nullptr;
    // A network without a logged-in user has no name to wait for, so it must not hold back the
    // answer.
    if (user == nullptr || user->GetLoginStatus() != socialframework::User::LOGGED_IN) continue;
    const socialframework::Loadable* userProfile = user->GetProfile();
    if (userProfile == nullptr || !userProfile->IsLoaded()) return false;
  }
  return true;
}

// Makes a Facebook credential active if the player holds one, else a Game Center one, else the
// first held. With a Game Center credential listed before a Facebook one, the first pass skips it
// and picks Facebook: the order of networks decides, not the order of the list.
void FrameworkGamePlayer::SelectPreferredCredential() {
  socialframework::UserMaravel* player = Player();
  if (player == nullptr) return;
  const std::vector<std::string>& held = player->GetCredentialList();
  const std::string* preferred = nullptr;
  for (const int32_t network : {sociallib::CLIENT_SNS_FACEBOOK, sociallib::CLIENT_SNS_GAME_CENTER}) {
    for (const std::string& credential : held) {
      if (!IsOfNetwork(credential, network)) continue;
      preferred = &credential;
      break;
    }
    if (preferred != nullptr) break;
  }
  // With no credentials at all preferred stays null and the active credential is not touched.
  if (preferred == nullptr && !held.empty()) preferred = &held.front();
  // A copy: the list may change under the call.
  if (preferred != nullptr) player->SetActiveCredential(std::string(*preferred));
}

std::string FrameworkGamePlayer::GetSocialCredential() {
  const socialframework::UserMaravel* player = Player();
  return player != nullptr ? player->GetActiveCredential() : std::string();
}

std::string FrameworkGamePlayer::GetProfileName() {
  const socialframework::UserMaravel* player = Player();
  const socialframework::Profile* profile = player != nullptr ? player->GetProfileMaravel() : nullptr;
  return profile != nullptr ? profile->GetName() : std::string();
}

// Replaces the name in the loaded profile object and keeps its avatar; without a profile nothing
// happens.
void FrameworkGamePlayer::RenameProfile(const std::string& name) {
  socialframework::UserMaravel* player = Player();
  socialframework::Profile* profile = player != nullptr ? player->GetProfileMaravel() : nullptr;
  if (profile == nullptr) return;
  // Copied before Unload, which may clear the profile's fields, because SetLoaded needs the avatar
  // along with the new name.
  const std::string avatar = profile->GetAvatarUrl();
  profile->Unload();
  profile->SetLoaded(name, avatar);
}

int32_t FrameworkGamePlayer::UpdateStandardProfile(int32_t accountType, const std::string& userName,
                                                   const std::string& languageCode, const std::string& country) {
  if (ostrum::Ostrum::IsInitialized() == 0) return -1;
  // No callback is passed, and the client's own result code is returned to the caller.
  return ostrum::Ostrum::GetInstance()->GetMaravelApi().SetAccountInfo(accountType, userName, languageCode, country,
                                                                      false, nullptr, nullptr);
}

}  // namespace kovo::online
