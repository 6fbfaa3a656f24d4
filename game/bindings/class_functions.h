#pragma once

// The class functions of "QF.Game", one per class, in the package's order. The class objects are
// not made instances of themselves: a class that is its own class holds a reference on itself in
// this player and would never be freed; scripts reach the members on the class object through
// the members it carries itself.

#include "libs/flinta/as3_types.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class Player;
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

}  // namespace kovo::bindings
