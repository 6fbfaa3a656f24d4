#pragma once

// The classes of "Online.GameSpecific" beside DLCManager: the words filter, the game's tracking
// manager and GameSpecificConst with the numbers the menus pass to them and the online game
// configuration.

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class Player;
}  // namespace flinta

namespace kovo::online_bindings {

flinta::smart_ptr<flinta::ASClass> CreateWordsFilterClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateGameTrackingManagerClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateGameSpecificConstClass(flinta::Player* player);

}  // namespace kovo::online_bindings
