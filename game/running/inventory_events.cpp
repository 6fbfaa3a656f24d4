#include "game/running/inventory_events.h"

#include "game/missions/quest_manager.h"
#include "game/missions/tutorial_manager.h"
#include "game/online/crm_event_queue.h"
#include "game/tracking/game_tracking_manager.h"

namespace kovo::profile {

void OnlineInventoryEvents::Install(PlayerProfile& profile) {
  profile.GetInventory().SetEvents(this);
  profile.SetLevelUpHook(&OnlineInventoryEvents::OnLevelUp);
}

void OnlineInventoryEvents::OnStoreItemBought(const StoreItem& item) {
  online::CrmEventQueue::Get().Purchase(item.name, item.quantity, true);
  tracking::StoreItemInfo info;
  info.name = item.name;
  info.category = item.category;
  info.quantity = static_cast<float>(item.quantity);
  info.currency = item.currency;
  info.price = static_cast<float>(item.price);
  tracking::GameTrackingManager::GetInstance().TrackStoreItemSpent(info);
}

void OnlineInventoryEvents::OnResourceEmpty(const std::string& item) {
  online::CrmEventQueue::Get().ResourceEmpty(item);
  if (item == "energy") tracking::GameTrackingManager::GetInstance().TrackOutOfResources();
}

void OnlineInventoryEvents::OnDefaultResources() {
  tracking::GameTrackingManager::GetInstance().TrackDefaultResources();
  // A new profile (after a reset) starts the launch tutorials again; the first start is the
  // loading state's.
  ::TutorialManager* tutorials = ::TutorialManager::Get();
  if (tutorials != nullptr && tutorials->IsInitialised()) tutorials->Init();
}

void OnlineInventoryEvents::OnLeagueRankChanged(int32_t delta) {
  tracking::GameTrackingManager::GetInstance().TrackLeagueChange(delta);
}

void OnlineInventoryEvents::OnProfileLoaded() {
  // The quests follow the loaded progress.
  if (::QuestManager* quests = ::QuestManager::GetInstance()) quests->RequestReload();
  tracking::GameTrackingManager::GetInstance().TrackInventoryStatus();
}

void OnlineInventoryEvents::OnLevelUp(int32_t level) { online::CrmEventQueue::Get().LevelUp(level); }

}  // namespace kovo::profile
