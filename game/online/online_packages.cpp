#include "game/online/online_packages.h"

#include "game/online/online_dialog.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/player_string.h"

namespace {

flinta::smart_ptr<flinta::ASPackage> EmptyPackage(flinta::Player* player, const char* name) {
  return new flinta::ASPackage(player, flinta::String(name));
}

}  // namespace

flinta::smart_ptr<flinta::ASPackage> CreateOnlineSocialFrameworkPackage(flinta::Player* player) {
  return EmptyPackage(player, "Online.SocialFramework");
}
flinta::smart_ptr<flinta::ASPackage> CreateOnlineOstrumPackage(flinta::Player* player) {
  return EmptyPackage(player, "Online.Ostrum");
}
flinta::smart_ptr<flinta::ASPackage> CreateOnlineJsonPackage(flinta::Player* player) {
  return EmptyPackage(player, "Online.Json");
}
flinta::smart_ptr<flinta::ASPackage> CreateOnlineOfflineItemsPackage(flinta::Player* player) {
  return EmptyPackage(player, "Online.OfflineItems");
}
// The package's Dialog class; its other classes are the online layer's.
flinta::smart_ptr<flinta::ASPackage> CreateOnlineUtilsPackage(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASPackage> package = EmptyPackage(player, "Online.Utils");
  flinta::smart_ptr<flinta::ASClass> dialog = CreateOnlineDialogClass(player);
  if (dialog) package->addClass(dialog.get());
  return package;
}
flinta::smart_ptr<flinta::ASPackage> CreateOnlineGameClanSpecificPackage(flinta::Player* player) {
  return EmptyPackage(player, "Online.GameClanSpecific");
}
flinta::smart_ptr<flinta::ASPackage> CreateProfilePackage(flinta::Player* player) {
  return EmptyPackage(player, "QF.Profile");
}
