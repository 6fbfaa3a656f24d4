/*
 * Passes what the inventory and the profile announce on to two receivers, the CRM event queue and
 * the tracking manager. Install makes the object the inventory's listener and sets the level-up
 * hook, and from then on the callbacks forward each change as it happens, without keeping state of
 * their own. The load callback also acts on the game: it has the quests reload and the tutorials
 * start again before it sends its reports.
 */
#include "game/running/inventory_events.h"

#include "game/missions/quest_manager.h"
#include "game/missions/tutorial_manager.h"
#include "game/online/crm_event_queue.h"
#include "game/running/online_copy_loads.h"
#include "game/running/online_links_internal.h"
#include "game/tracking/game_tracking_manager.h"

namespace kovo::profile {

void OnlineInventoryEvents::Install(PlayerProfile& profile) {
  profile.GetInventory().SetEvents(this);
  // The hook is a static function, so unlike the inventory's events it needs no object.
  profile.SetLevelUpHook(&OnlineInventoryEvents::OnLevelUp);
}

void OnlineInventoryEvents::OnStoreItemBought(const StoreItem& item) {
  online::CrmEventQueue::Get().Purchase(item.name, item.quantity, true);
  tracking::StoreItemInfo info;
  info.name = item.name;
  info.category = item.category;
  // The cast is exact up to 16,777,216; larger quantities and prices are rounded to the nearest
  // float.
  info.quantity = static_cast<float>(item.quantity);
  info.currency = item.currency;
  info.price = static_cast<float>(item.price);
  tracking::GameTrackingManager::GetInstance().TrackStoreItemSpent(info);
}

void OnlineInventoryEvents::OnResourceEmpty(const std::string& item) {
  online::CrmEventQueue::Get().ResourceEmpty(item);
  if (item == "energy") tracking::GameTrackingManager::GetInstance().TrackOutOfResources();
}

void OnlineInventoryEvents::OnDefaultResources() { tracking::GameTrackingManager::GetInstance().TrackDefaultResources(); }

void OnlineInventoryEvents::OnLeagueRankChanged(int32_t delta) {
  tracking::GameTrackingManager::GetInstance().TrackLeagueChange(delta);
}

void OnlineInventoryEvents::OnProfileLoaded() {
  // The quests and the tutorials follow the loaded progress: the launch tutorials it has not
  // completed start again (the first start is the loading state's).
  if (::QuestManager* quests = ::QuestManager::GetInstance()) quests->RequestReload();
  ::TutorialManager* tutorials = ::TutorialManager::Get();
  if (tutorials != nullptr && tutorials->IsInitialised()) tutorials->Init();
  // A signed-in network's account brings its own progression; then the loaded inventory.
  socialframework::UserMaravel* player = MainPlayer();
  // Without a main player, or with the anonymous account, a load reports the inventory status
  // alone.
  if (player != nullptr && player->GetAccountType() != kAnonymousAccountType) TrackProgressionChange();
  tracking::GameTrackingManager::GetInstance().TrackInventoryStatus();
}

void OnlineInventoryEvents::OnLevelUp(int32_t level) { online::CrmEventQueue::Get().LevelUp(level); }

}  // namespace kovo::profile
