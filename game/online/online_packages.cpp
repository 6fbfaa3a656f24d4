#include "game/online/online_packages.h"

#include "libs/flinta/as3_types.h"
#include "libs/flinta/player_string.h"

namespace {

flinta::smart_ptr<flinta::ASPackage> EmptyPackage(flinta::Player* player, const char* name) {
  return new flinta::ASPackage(player, flinta::String(name));
}

}  // namespace

flinta::smart_ptr<flinta::ASPackage> CreateProfilePackage(flinta::Player* player) {
  return EmptyPackage(player, "QF.Profile");
}
