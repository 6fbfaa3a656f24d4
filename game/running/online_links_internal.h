#pragma once

// What the running game's online links share inside this folder: the social framework clock's
// known state and the main player. Included by their sources only.

#include <cstdint>

#include "social_framework/user_maravel.h"
#include "social_framework/user_manager.h"

namespace kovo::profile {

inline constexpr int32_t kServerClockKnown = 2;
// The device's own account; every other account type is a signed-in network's.
inline constexpr int32_t kAnonymousAccountType = 19;

inline socialframework::UserMaravel* MainPlayer() {
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  return users != nullptr ? users->GetPlayer() : nullptr;
}

}  // namespace kovo::profile
