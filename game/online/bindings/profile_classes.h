#pragma once

// "QF.Profile": the menus' view of the player's timed live operations. The classes hold nothing:
// each call reads the game's manager of the same name at that moment, and answers as not ready
// (-1, the empty string, no result) while the manager is absent.

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class Player;
}  // namespace flinta

namespace kovo::online_bindings {

inline constexpr const char* kProfilePackage = "QF.Profile";

flinta::smart_ptr<flinta::ASClass> CreateDailyChallengesMgrClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateLeagueMgrClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateWeeklyChallengesMgrClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASPackage> BuildProfilePackage(flinta::Player* player);

}  // namespace kovo::online_bindings
