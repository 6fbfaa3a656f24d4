#pragma once

// The manager classes of "Online.MA2": OnlineManager (the entry that hands out the other managers
// and reports the idle screen, the connection and the server time), FriendsManager and
// IdentityManager.

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class Player;
}  // namespace flinta

namespace kovo::online_bindings {

inline constexpr const char* kMA2Package = "Online.MA2";

flinta::smart_ptr<flinta::ASClass> CreateOnlineManagerClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateFriendsManagerClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateIdentityManagerClass(flinta::Player* player);

}  // namespace kovo::online_bindings
