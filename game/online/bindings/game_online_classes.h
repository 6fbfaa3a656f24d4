#pragma once

// The classes of "Online.GameSpecific" over the game's online layer and the player's daily
// events: GameOnlineManager, GameFriendsListener, GameMessage, DailyEventMgr and DailyEvent.

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class Player;
}  // namespace flinta

namespace kovo::online_bindings {

flinta::smart_ptr<flinta::ASClass> CreateGameOnlineManagerClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateGameFriendsListenerClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateGameMessageClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateDailyEventMgrClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateDailyEventClass(flinta::Player* player);

}  // namespace kovo::online_bindings
