#pragma once

// The class functions of "QF.Game", one per class, in the package's order. The class objects are
// not made instances of themselves: a class that is its own class holds a reference on itself in
// this player and would never be freed; scripts reach the members on the class object through
// the members it carries itself.

#include <cstdint>
#include <string>
#include <vector>

#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class Player;
}
namespace socialframework {
class User;
}

namespace kovo::bindings {

flinta::smart_ptr<flinta::ASClass> CreateGameLogicClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateMissionClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateObjectiveClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateNpcClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateMapAreaClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateEntryPointClass(flinta::Player* player);
// The one class of "QF.HUD".
flinta::smart_ptr<flinta::ASClass> CreateHudManagerClass(flinta::Player* player);

// One friend's result in a friend tournament: who, and the best score.
struct FriendResult {
  std::string user;
  uint32_t bestScore = 0;
};
// Orders the results by best score, highest first (equal scores keep their order), and answers
// the index of the friend the run beats next: the one just above the run's score (the last when
// every friend is above), -1 when the run is above them all.
int32_t FindFriendToBeat(std::vector<FriendResult>* results, uint32_t runScore);
// A new "UserMaravel" object of "Online.SocialFramework" borrowing the user; null without one.
flinta::ASValue UserValue(flinta::Player* player, socialframework::User* user);

}  // namespace kovo::bindings
