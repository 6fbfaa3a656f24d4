/*
 * Connects the achievements to the online client, Game Center, the game's UI and tracking. A
 * trophy request lives in a heap record that the client fills and the answer handler deletes; the
 * set of open records lets the destructor detach those still in flight. The wall-post and logout
 * listeners are kept here and attached once the SNS manager or player exists, which is why a
 * trophy request tries to attach them again.
 */
#include "game/online/framework_achievement_services.h"

#include <cstdio>

#include "game/app/flash_ui_bridge.h"
#include "game/online/online_links.h"
#include "game/tracking/game_tracking_manager.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_maravel.h"
#include "libs/zksociallib_development/client_sns_interface.h"
#include "libs/zksociallib_development/sns_types.h"
#include "social_framework/callback_queue.h"
#include "social_framework/framework.h"
#include "social_framework/game_center_helper.h"
#include "social_framework/sns_manager.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"
#include "social_framework/user_sns.h"

namespace kovo::online {

namespace {

constexpr const char* kTrophyGame = "mygame";
constexpr double kCompleted = 100.0;
// The answer of a trophy request that could not be made.
constexpr int32_t kNoClient = -1;

socialframework::UserMaravel* MainPlayer() {
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  return users != nullptr ? users->GetPlayer() : nullptr;
}

int32_t MainAccountType() {
  const socialframework::UserMaravel* player = MainPlayer();
  // With no player the anonymous account is used, so an award is still sent as long as the client
  // exists.
  return player != nullptr ? player->GetAccountType() : kAnonymousAccount;
}

}  // namespace

// One trophy request in flight: the list the client fills and who gets it.
struct FrameworkAchievementServices::TrophyCall {
  // Null once the services are gone; the record then stays alive just for the client and is
  // deleted when its answer comes.
  FrameworkAchievementServices* owner = nullptr;
  AchievementServices::TrophiesAnswer answer;
  // The client is given this list's address, so the record must not move or go before the answer.
  ostrum::SocialList items;
};

FrameworkAchievementServices::FrameworkAchievementServices()
    : logoutRecord_(socialframework::User::EVENT_LOGGED_OUT, &FrameworkAchievementServices::OnLogoutEvent, this) {}

FrameworkAchievementServices::~FrameworkAchievementServices() {
  for (TrophyCall* call : calls_) {
    // Its answer, queued or still to come, is dropped; the client may still fill its list.
    socialframework::CallbackQueue::UnregisterCaller(call);
    call->owner = nullptr;
  }
  // The stored pointer is compared with the current instance before it is used, so a manager that
  // has since been replaced is not touched.
  if (wallBridge_ != nullptr && wallBridge_ == socialframework::SNSManager::GetInstance()) {
    wallBridge_->UnregisterListener(this);
  }
}

void FrameworkAchievementServices::AwardTrophy(int32_t trophyId) {
  ostrum::Ostrum_Maravel* maravel = socialframework::Framework::GetMaravel();
  if (maravel == nullptr) return;
  // The longest value, "-2147483648", needs 12 bytes with its end.
  char id[16];
  std::snprintf(id, sizeof(id), "%d", static_cast<int>(trophyId));
  maravel->AwardTrophy(MainAccountType(), id, true, nullptr, nullptr);
}

std::vector<std::string> FrameworkAchievementServices::ReadTrophyIds(const std::vector<Json::Value>& items) {
  std::vector<std::string> ids;
  for (const Json::Value& item : items) {
    if (!item.isObject()) continue;
    const Json::Value& id = item["trophy_id"];
    // Text and whole numbers give the same form, so "12" and 12 both become "12". Anything else is
    // skipped, which can make the result shorter than the list.
    if (id.isString()) {
      ids.push_back(id.asString());
    } else if (id.isInt64()) {
      ids.push_back(std::to_string(id.asInt64()));
    } else if (id.isUInt64()) {
      // Above the signed range: asking for it as signed would abort.
      ids.push_back(std::to_string(id.asUInt64()));
    }
  }
  return ids;
}

void FrameworkAchievementServices::OnTrophiesAnswer(int32_t, const std::string&, int32_t result, void* data) {
  auto* call = static_cast<TrophyCall*>(data);
  if (call->owner != nullptr) call->owner->calls_.erase(call);
  std::vector<Json::Value> items;
  // Copied out first, because the list is part of the record deleted below.
  for (const ostrum::BaseJsonServiceResponse& item : call->items) items.push_back(item.GetValue());
  // With the owner gone the answer is left empty and nobody is called.
  const TrophiesAnswer answer = call->owner != nullptr ? std::move(call->answer) : TrophiesAnswer();
  delete call;
  std::printf("achievements: the trophy list answered %d with %zu trophies\n", static_cast<int>(result), items.size());
  // Called last, when the record is already out of the set and deleted, so the receiver may start
  // another request from here.
  if (answer) answer(result, ReadTrophyIds(items));
}

void FrameworkAchievementServices::RequestTrophies(TrophiesAnswer answer) {
  AttachWallPost();
  AttachLogout();
  ostrum::Ostrum_Maravel* maravel = socialframework::Framework::GetMaravel();
  const socialframework::UserMaravel* player = MainPlayer();
  if (maravel == nullptr || player == nullptr) {
    std::fprintf(stderr, "achievements: no online client or player for the trophy list\n");
    // This answer arrives before RequestTrophies returns, as does the one for a request refused at
    // once.
    if (answer) answer(kNoClient, {});
    return;
  }
  const int32_t accountType = player->GetAccountType();
  auto* call = new TrophyCall;
  call->owner = this;
  call->answer = std::move(answer);
  // Entered before the client is called, so that the handler finds it there on either path.
  calls_.insert(call);
  ostrum::Callback callback = &FrameworkAchievementServices::OnTrophiesAnswer;
  void* userData = call;
  // The callback is registered under the record's address ahead of the request; the same address
  // withdraws it on refusal and unregisters it in the destructor.
  socialframework::CallbackQueue::QueueCallback(callback, userData, accountType);
  const int32_t result = maravel->GetTrophies(accountType, &call->items, accountType, player->GetUserName(),
                                              kTrophyGame, true, callback, userData);
  if (result != 0) {
    // Refused at once: no answer comes.
    socialframework::CallbackQueue::Withdraw(userData);
    // Going through the normal handler takes the record out of the set, deletes it and passes the
    // error code on, so a refusal needs no cleanup of its own.
    OnTrophiesAnswer(0, std::string(), result, call);
  }
}

bool FrameworkAchievementServices::IsGameCenterLoggedIn() {
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  const socialframework::UserSNS* gameCenter =
      users != nullptr ? users->GetPlayerSNS(sociallib::CLIENT_SNS_GAME_CENTER) : nullptr;
  return gameCenter != nullptr && gameCenter->GetLoginStatus() == socialframework::User::LOGGED_IN;
}

void FrameworkAchievementServices::SubmitToGameCenter(const std::string& achievementId, bool banner) {
  if (achievementId.empty()) return;
  // Progress is reported as the full 100 percent; partial progress is not sent from here.
  socialframework::GameCenterCallback::SubmitAchievement(achievementId, kCompleted, nullptr, banner, nullptr);
}

bool FrameworkAchievementServices::PushNotification(const char* title, const char* description, const char* icon) {
  // False tells the caller that no UI was there to take the notification.
  if (!FlashUIBridge::IsInstalled()) return false;
  FlashUIBridge::Get().PushNotification(title, description, icon);
  return true;
}

void FrameworkAchievementServices::TrackSocialAction(int32_t action, int32_t type, int32_t network) {
  tracking::GameTrackingManager::GetInstance().TrackShare(action, type, network);
}

void FrameworkAchievementServices::TrackAchievement(int32_t trackingId) {
  tracking::GameTrackingManager::GetInstance().TrackAchievement(trackingId);
}

void FrameworkAchievementServices::OnWallPost(std::function<void()> listener) {
  // The new listener replaces the old one without registering again, since the registered event
  // handler looks up this member at each post.
  wallPost_ = std::move(listener);
  AttachWallPost();
}

void FrameworkAchievementServices::OnLoggedOut(std::function<void()> listener) {
  loggedOut_ = std::move(listener);
  AttachLogout();
}

void FrameworkAchievementServices::AttachWallPost() {
  socialframework::SNSManager* bridge = socialframework::SNSManager::GetInstance();
  // The comparison with the stored bridge prevents a second registration, which would call the
  // listener twice for one post; a new instance does get its own.
  if (!wallPost_ || bridge == nullptr || bridge == wallBridge_) return;
  bridge->RegisterEventListener(socialframework::SNS_POST_TO_WALL, socialframework::SNSManager::kPostEventNetwork,
                                &FrameworkAchievementServices::OnWallPostEvent, this);
  wallBridge_ = bridge;
}

void FrameworkAchievementServices::AttachLogout() {
  if (loggedOut_) logoutRecord_.Attach(MainPlayer());
}

int32_t FrameworkAchievementServices::OnWallPostEvent(void* self, int32_t success, int32_t) {
  auto* services = static_cast<FrameworkAchievementServices*>(self);
  const sociallib::SNSRequestState* request = sociallib::ClientSNSInterface::getInstance()->getCurrentActiveRequestState();
  // The event alone is not enough: the active request must also be a wall post, otherwise the
  // listener is not told.
  if (success != 0 && request != nullptr && request->m_requestType == sociallib::SNS_REQUEST_TYPE_POST_TO_WALL &&
      services->wallPost_) {
    // The listener runs from a copy, because it may set a new one and so destroy the function
    // being run.
    const std::function<void()> listener = services->wallPost_;
    listener();
  }
  // Kept for every later post.
  return 0;
}

int32_t FrameworkAchievementServices::OnLogoutEvent(void* record, int32_t success,
                                                    const socialframework::OnlineEventData*) {
  // The event delivers the listener record, not the services, so the owner is looked up through
  // it.
  auto* services = FrameworkUserListener::OwnerOf<FrameworkAchievementServices>(record);
  if (success != 0 && services->loggedOut_) {
    const std::function<void()> listener = services->loggedOut_;
    listener();
  }
  return 0;
}

}  // namespace kovo::online
