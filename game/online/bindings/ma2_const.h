#pragma once

// "Online.MA2"."MA2Const": the menus' one-shot requests to the promotion, ads and in-game browser
// layer, opening a link, the native alert, the online-connection check and the game version. Its
// objects wrap nothing.

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class Player;
}  // namespace flinta

namespace kovo::online_bindings {

flinta::smart_ptr<flinta::ASClass> CreateMA2ConstClass(flinta::Player* player);

// Forgets the connection check's stored callback (the end of a test's process).
void ResetConnectionCallback();

}  // namespace kovo::online_bindings
