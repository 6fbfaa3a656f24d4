#include "game/running/online_copy_loads.h"

#include <string>

#include "engine/core/log.h"
#include "game/profile/live_events.h"
#include "game/running/online_links_internal.h"
#include "game/tracking/game_tracking_manager.h"
#include "libs/zksociallib_development/sns_types.h"
#include "social_framework/object_liveness.h"
#include "social_framework/standard_profile.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"

namespace kovo::profile {

OnlineCopyLoads::~OnlineCopyLoads() {
  if (socialframework::StandardProfile* standard = Listened()) standard->UnregisterListener(this);
}

socialframework::StandardProfile* OnlineCopyLoads::Listened() const {
  if (listened_ == nullptr || !socialframework::ObjectLiveness::IsAlive(listenedKey_, listenedSerial_)) return nullptr;
  return listened_;
}

void OnlineCopyLoads::Update() {
  socialframework::UserMaravel* player = MainPlayer();
  socialframework::StandardProfile* standard = player != nullptr ? player->GetStandardProfileObject() : nullptr;
  if (standard == nullptr || standard == Listened()) return;
  if (socialframework::StandardProfile* old = Listened()) old->UnregisterListener(this);
  listened_ = standard;
  listenedKey_ = standard->LivenessKey();
  listenedSerial_ = socialframework::ObjectLiveness::SerialOf(listenedKey_);
  standard->AddLoadListener(&OnLoaded, this);
  // A load that ended before the listener came is the copy to load from.
  LoadFromStandardProfile();
}

bool OnlineCopyLoads::LoadFromStandardProfile() {
  socialframework::StandardProfile* standard = Listened();
  if (standard == nullptr || !standard->IsLoaded() || !standard->IsAttached()) return false;
  Json::Value copy;
  standard->GetData("", copy);
  if (!copy.isObject()) return false;
  // A change a failed save still holds is written first: the load rebuilds from the saves.
  if (profile_.IsDirty()) profile_.Flush();
  // The storage service counts the player's purchases; the live events' restrictions read the
  // count from the tracking manager, which adds this session's purchases to it.
  tracking::GameTrackingManager::GetInstance().SetPurchaseCount(ReadSaturatedInt(copy["total_transactions"]));
  kovo::log::Print("profile: loading with the online copy\n");
  profile_.Load(&copy);
  // A player signed in to Facebook has connected to it, whatever the copy said.
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  socialframework::UserSNS* facebook = users != nullptr ? users->FindPlayerSNS(sociallib::CLIENT_SNS_FACEBOOK) : nullptr;
  if (profile_.IsLoaded() && facebook != nullptr && facebook->GetLoginStatus() == socialframework::User::LOGGED_IN) {
    profile_.SetHasConnectedToFacebook();
  }
  return true;
}

int32_t OnlineCopyLoads::OnLoaded(void* userData, int32_t success, const socialframework::OnlineEventData*) {
  if (success != 0) static_cast<OnlineCopyLoads*>(userData)->LoadFromStandardProfile();
  return 0;
}

void TrackProgressionChange() {
  socialframework::UserMaravel* player = MainPlayer();
  tracking::GameTrackingManager::GetInstance().TrackProgressionChanged(player != nullptr ? player->GetCredential()
                                                                                        : std::string());
}

}  // namespace kovo::profile
