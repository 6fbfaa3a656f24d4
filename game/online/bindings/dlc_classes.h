#pragma once

// "Online.GameSpecific"."DLCManager": the game's content-pack manager for the menus: pack
// downloads, the content version and the avatar downloads of the asset manager.

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class Player;
}  // namespace flinta

namespace kovo::online_bindings {

inline constexpr const char* kGameSpecificPackage = "Online.GameSpecific";

flinta::smart_ptr<flinta::ASClass> CreateDLCManagerClass(flinta::Player* player);

}  // namespace kovo::online_bindings
