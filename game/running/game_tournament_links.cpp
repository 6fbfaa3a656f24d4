/*
 * Builds the tournaments' list of entry points from the quest manager's map areas, one item for
 * each entry of each area. Tier, area name and blocked state come from the area, name and type
 * from the entry. Without a quest manager the list is empty.
 */
#include "game/running/game_tournament_links.h"

#include <utility>

#include "game/missions/quest_manager.h"

std::vector<kovo::profile::TournamentEntryPoint> GameTournamentLinks::GetEntryPoints() {
  std::vector<kovo::profile::TournamentEntryPoint> entries;
  const QuestManager* quests = QuestManager::GetInstance();
  if (quests == nullptr) return entries;
  for (const auto& area : quests->GetMapAreas()) {
    for (const auto& entry : area->entryPoints) {
      kovo::profile::TournamentEntryPoint point;
      point.name = entry->name.ToStdString();
      point.areaName = area->areaName.ToStdString();
      point.tier = area->tierRelated;
      // A leaderboard type other than world or friends is kept as kOther, not dropped.
      point.type = entry->leaderboardType == kLeaderboardWorld     ? kovo::profile::TournamentEntryPoint::kWorld
                   : entry->leaderboardType == kLeaderboardFriends ? kovo::profile::TournamentEntryPoint::kFriends
                                                                   : kovo::profile::TournamentEntryPoint::kOther;
      point.blocked = area->blocked;
      entries.push_back(std::move(point));
    }
  }
  return entries;
}
