/*
 * Answers whether a credential is the main player's and supplies a millisecond clock for measuring
 * intervals.
 */
#include "game/online/clan_player_link.h"

#include <chrono>

#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace kovo::online {

namespace {

const socialframework::UserMaravel* MainPlayer() {
  const socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  return users != nullptr ? users->GetPlayer() : nullptr;
}

}  // namespace

bool ClanPlayerStandardProfile::IsPlayer(const std::string& credential) {
  const socialframework::UserMaravel* player = MainPlayer();
  // False for an empty credential and while there is no player.
  return player != nullptr && !credential.empty() && player->IsSameUser(credential);
}

// Only differences between two readings mean anything; this is not the time of day.
int64_t ClanPlayerStandardProfile::MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace kovo::online
