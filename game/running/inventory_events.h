#pragma once

// The inventory's purchases, emptied balances, start values and loads as the running game reports
// them: campaign events for the online client's CRM manager ("purchase" and "acquire",
// "resource_empty", "level_up") and the tracking manager's economy events. Game thread only.

#include <string>

#include "game/profile/player_profile.h"

namespace kovo::profile {

class OnlineInventoryEvents final : public InventoryEvents {
 public:
  // Hears the profile's inventory and its level-ups; the profile outlives nothing of this.
  void Install(PlayerProfile& profile);

  // "purchase" (offline store) and "acquire", then "Currency spent".
  void OnStoreItemBought(const StoreItem& item) override;
  // "resource_empty"; the energy's also reports "Out of resources".
  void OnResourceEmpty(const std::string& item) override;
  void OnDefaultResources() override;
  // "League/Division Change".
  void OnLeagueRankChanged(int32_t delta) override;
  // After every load: the quests reloaded (QuestManager::RequestReload), the launch tutorials
  // started again, "Progression Changed" for a signed-in network's account, then "Inventory Status".
  void OnProfileLoaded() override;
  // "level_up" with the new level.
  static void OnLevelUp(int32_t level);
};

}  // namespace kovo::profile
