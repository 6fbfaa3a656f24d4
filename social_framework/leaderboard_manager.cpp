/*
 * Keeps two maps, from name to sort type to counted slot, one for friends boards and one for
 * global ones. The Get methods create a board on first use and add a count, Update deletes boards
 * that have no count left and are not busy, and Clear deletes the rest. Only friends boards can be
 * released, so a global board's count stays above 0 once taken.
 */
#include "social_framework/leaderboard_manager.h"

namespace socialframework {

namespace {
template <class Make>
Leaderboard* Take(LeaderboardManager::Slot& slot, Make make) {
  // The first Take builds the board and leaves the count at 1; a second returns the same pointer
  // with the count at 2.
  if (slot.leaderboard == nullptr) slot.leaderboard = make();
  ++slot.refCount;
  return slot.leaderboard;
}

void DeleteIdle(LeaderboardManager::Boards& boards) {
  for (auto& [name, sorts] : boards) {
    for (auto& [sort, slot] : sorts) {
      if (slot.refCount != 0 || slot.leaderboard == nullptr || slot.leaderboard->IsBusy()) continue;
      delete slot.leaderboard;
      // The emptied slot stays in the map, so the loops' iterators remain valid and the next Take
      // builds a new board in it.
      slot.leaderboard = nullptr;
    }
  }
}

Leaderboard* Find(const LeaderboardManager::Boards& boards, const std::string& name, int32_t sortType) {
  // A lookup with find adds no empty slot, as operator[] would.
  const auto named = boards.find(name);
  if (named == boards.end()) return nullptr;
  const auto slot = named->second.find(sortType);
  return slot != named->second.end() ? slot->second.leaderboard : nullptr;
}

// Neither the count nor IsBusy is checked, so a pointer obtained earlier must not be used
// afterwards.
void DeleteAll(LeaderboardManager::Boards& boards) {
  for (auto& [name, sorts] : boards) {
    for (auto& [sort, slot] : sorts) delete slot.leaderboard;
  }
  boards.clear();
}
}  // namespace

LeaderboardManager::LeaderboardManager() { s_instance = this; }

LeaderboardManager::~LeaderboardManager() {
  Clear();
  if (s_instance == this) s_instance = nullptr;
}

Leaderboard* LeaderboardManager::GetFriendsLeaderboard(const std::string& name, int32_t sortType) {
  return Take(m_friendsBoards[name][sortType],
              [&] { return new Leaderboard(name, sortType, Leaderboard::DOMAIN_FRIENDS); });
}

Leaderboard* LeaderboardManager::GetGlobalLeaderboard(const LeaderboardParams& params) {
  return Take(m_globalBoards[params.name][params.sortType], [&] {
    return new Leaderboard(params.name, params.sortType, Leaderboard::DOMAIN_GLOBAL, params.request);
  });
}

Leaderboard* LeaderboardManager::FindFriendsLeaderboard(const std::string& name, int32_t sortType) const {
  return Find(m_friendsBoards, name, sortType);
}

Leaderboard* LeaderboardManager::FindGlobalLeaderboard(const std::string& name, int32_t sortType) const {
  return Find(m_globalBoards, name, sortType);
}

void LeaderboardManager::ReleaseFriendsLeaderboard(const Leaderboard* leaderboard) {
  if (leaderboard == nullptr) return;
  const auto named = m_friendsBoards.find(leaderboard->GetName());
  if (named == m_friendsBoards.end()) return;
  const int32_t sort = leaderboard->IsAscendent() ? Leaderboard::SORT_TYPE_ASC : Leaderboard::SORT_TYPE_DESC;
  const auto slot = named->second.find(sort);
  if (slot != named->second.end() && slot->second.refCount > 0) --slot->second.refCount;
}

void LeaderboardManager::Update() {
  DeleteIdle(m_friendsBoards);
  DeleteIdle(m_globalBoards);
}

void LeaderboardManager::Clear() {
  DeleteAll(m_friendsBoards);
  DeleteAll(m_globalBoards);
}

}  // namespace socialframework
