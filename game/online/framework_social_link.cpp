#include "game/online/framework_social_link.h"

#include <ctime>

#include "game/dlc/game_dlc_manager.h"

#include "libs/zksociallib_development/facebook_game_platform.h"
#include "libs/zksociallib_development/host_sign_in_page.h"
#include "social_framework/framework.h"
#include "social_framework/framework_messages.h"
#include "social_framework/loadable.h"
#include "social_framework/server_clock.h"
#include "social_framework/standard_profile.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace kovo::online {

FrameworkSocialLink::FrameworkSocialLink()
    : streamOpened_(socialframework::InboxStream::EVENT_OPENED, &FrameworkSocialLink::OnStreamOpened, this),
      streamOpenFailed_(socialframework::InboxStream::EVENT_OPEN_FAILED, &FrameworkSocialLink::OnStreamOpenFailed,
                        this),
      streamClosed_(socialframework::InboxStream::EVENT_CLOSED, &FrameworkSocialLink::OnStreamClosed, this) {}

void FrameworkSocialLink::Initialize(const FrameworkStart& start) {
  socialframework::FrameworkIdentity identity;
  identity.productId = start.productId;
  identity.gameId = start.gameId;
  identity.version = start.version;
  identity.productCode = start.promotionCode;
  identity.shortName = start.shortTitle;
  identity.fullName = start.fullTitle;
  identity.platform = start.platform;
  identity.store = start.store;
  sociallib::InstallGameFacebookPlatform();
  sociallib::InstallGameSignInPages();
  socialframework::Framework::Initialize(identity, start.flag, start.scope);
  initialized_ = true;
  Stream();
}

void FrameworkSocialLink::Update(uint32_t dtMs) {
  PumpCallbacks();
  if (!initialized_) return;
  Stream();
  socialframework::Framework::Update(dtMs);
}

socialframework::InboxStream* FrameworkSocialLink::Stream() {
  socialframework::InboxStream* stream = initialized_ ? socialframework::FrameworkMessages::GetInboxStream() : nullptr;
  if (stream != nullptr && inboxListener_) {
    streamOpened_.Attach(&stream->connectionEvents);
    streamOpenFailed_.Attach(&stream->connectionEvents);
    streamClosed_.Attach(&stream->connectionEvents);
  }
  return stream;
}

int32_t FrameworkSocialLink::OnStreamEvent(void* record, int32_t event) {
  FrameworkSocialLink* link = StreamRecord::OwnerOf<FrameworkSocialLink>(record);
  if (link->inboxListener_) {
    const std::function<void(int32_t)> listener = link->inboxListener_;
    listener(event);
  }
  // Kept for every later event.
  return 0;
}

int32_t FrameworkSocialLink::OnStreamOpened(void* record, int32_t, const socialframework::InboxStreamResult*) {
  return OnStreamEvent(record, socialframework::InboxStream::EVENT_OPENED);
}

int32_t FrameworkSocialLink::OnStreamOpenFailed(void* record, int32_t, const socialframework::InboxStreamResult*) {
  return OnStreamEvent(record, socialframework::InboxStream::EVENT_OPEN_FAILED);
}

int32_t FrameworkSocialLink::OnStreamClosed(void* record, int32_t, const socialframework::InboxStreamResult*) {
  return OnStreamEvent(record, socialframework::InboxStream::EVENT_CLOSED);
}

void FrameworkSocialLink::ReconnectInboxStream() {
  if (socialframework::InboxStream* stream = Stream()) stream->Start();
}

void FrameworkSocialLink::SetInboxStreamListener(std::function<void(int32_t event)> listener) {
  inboxListener_ = std::move(listener);
  Stream();
}

namespace {

// The content-pack manager forgets the avatars still pending for the framework's users before
// they are deleted.
void ForgetUsersAvatarRequests() {
  dlc::GameDLCManager* packs = dlc::GameDLCManager::Find();
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  if (packs == nullptr || users == nullptr) return;
  for (const auto& [credential, user] : users->GetUsers()) {
    if (!user->IsSNS()) packs->ForgetAssetRequester(static_cast<socialframework::UserMaravel*>(user));
  }
  packs->ForgetAssetRequester(users->GetPlayer());
}

}  // namespace

void FrameworkSocialLink::Shutdown() {
  if (!initialized_) return;
  initialized_ = false;
  ForgetUsersAvatarRequests();
  // The client is let go of while the framework still knows it, then the rest goes.
  socialframework::Framework::Shutdown();
  socialframework::Framework::Destroy();
  sociallib::RemoveGameFacebookPlatform();
  sociallib::RemoveGameSignInPages();
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

void FrameworkSocialLink::QueueCallback(std::function<void()> call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
}

void FrameworkSocialLink::PumpCallbacks() {
  std::deque<std::function<void()>> due;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    due.swap(calls_);
  }
  for (auto& call : due) call();
}

void FrameworkSocialLink::InitializeNetworks() {
  if (initialized_) socialframework::Framework::OnClientInitialized(true);
}

bool FrameworkSocialLink::IsMainProfileLoaded() {
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  if (!initialized_ || users == nullptr || users->GetPlayer() == nullptr) return false;
  socialframework::Loadable* profile = users->GetPlayer()->GetStandardProfile();
  return profile != nullptr && profile->IsLoaded();
}

namespace {

socialframework::StandardProfile* MainStandardProfile() {
  const socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  const socialframework::UserMaravel* player = users != nullptr ? users->GetPlayer() : nullptr;
  return player != nullptr ? player->GetStandardProfileObject() : nullptr;
}

}  // namespace

Json::Value FrameworkSocialLink::GetProfileMember(const std::string& name) {
  Json::Value member;
  const socialframework::StandardProfile* standard = MainStandardProfile();
  // An empty name would read the whole profile: no member has it.
  if (standard != nullptr && !name.empty()) standard->GetData(name, member);
  return member;
}

bool FrameworkSocialLink::IsBannedFromGame(Json::Value* ban) {
  const socialframework::StandardProfile* standard = MainStandardProfile();
  if (ban != nullptr) *ban = standard != nullptr ? standard->gameBan : Json::Value();
  return standard != nullptr && standard->bannedFromGame;
}

void FrameworkSocialLink::SaveProfileMembers(const Json::Value& object) {
  if (!object.isObject()) return;
  if (socialframework::StandardProfile* standard = MainStandardProfile()) standard->Save(object);
}

int32_t FrameworkSocialLink::GetMainAccountType() {
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  if (!initialized_ || users == nullptr || users->GetPlayer() == nullptr) return kAnonymousAccount;
  return users->GetPlayer()->GetAccountType();
}

int32_t FrameworkSocialLink::GetServerTimeSeconds() {
  if (initialized_) {
    // The time of the last sync carried forward by the uptime since (the device's time at the
    // framework's start until the server's is known).
    const socialframework::ServerClock& clock = socialframework::Framework::GetServerClock();
    if (clock.GetServerSeconds() != 0) return static_cast<int32_t>(clock.Now());
  }
  return static_cast<int32_t>(std::time(nullptr));
}

}  // namespace kovo::online
