#pragma once

// "QF.Profile": the menus' view of the player's profile, inventory and timed live operations.
// The classes hold nothing (FriendProfile alone holds a friend's profile document): each call
// reads the game's profile or manager of the same name at that moment, and answers as not ready
// (-1, the empty string, no result) while it is absent.

#include <string>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class Player;
}  // namespace flinta

namespace kovo::online_bindings {

inline constexpr const char* kProfilePackage = "QF.Profile";

// The friend profile fields the FriendProfile methods read, joined by "," (nested members as
// parent.child): the field selection the menus fetch a friend's profile with.
std::string RequiredFriendProfileFields();

flinta::smart_ptr<flinta::ASClass> CreatePlayerProfileClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateFriendProfileClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreatePlayerInventoryClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateDailyChallengesMgrClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateLeagueMgrClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateWeeklyChallengesMgrClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASPackage> BuildProfilePackage(flinta::Player* player);

}  // namespace kovo::online_bindings
