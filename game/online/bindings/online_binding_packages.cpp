// The package creators of the online bindings that are built here; the menus' package
// registration calls them in its order.

#include "game/online/bindings/json_classes.h"
#include "game/online/bindings/ostrum_classes.h"
#include "game/online/bindings/social_framework_classes.h"
#include "game/online/online_dialog.h"
#include "game/online/bindings/online_packages.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/player_string.h"

// Gives the builder of the JSON bindings the name under which the menus' registration calls it;
// the package is passed on as built. The Ostrum and social framework creators work the same way.
flinta::smart_ptr<flinta::ASPackage> CreateOnlineJsonPackage(flinta::Player* player) {
  return BuildOnlineJsonPackage(player);
}

flinta::smart_ptr<flinta::ASPackage> CreateOnlineUtilsPackage(flinta::Player* player) {
  // Assembled here directly, since its one class comes from the dialog's own creation function.
  flinta::smart_ptr<flinta::ASPackage> package = new flinta::ASPackage(player, flinta::String("Online.Utils"));
  flinta::smart_ptr<flinta::ASClass> dialog = CreateOnlineDialogClass(player);
  // Without the dialog class the package is still returned, just with no class added.
  if (dialog) package->addClass(dialog.get());
  return package;
}

flinta::smart_ptr<flinta::ASPackage> CreateOnlineOstrumPackage(flinta::Player* player) {
  return BuildOnlineOstrumPackage(player);
}

flinta::smart_ptr<flinta::ASPackage> CreateOnlineSocialFrameworkPackage(flinta::Player* player) {
  return BuildOnlineSocialFrameworkPackage(player);
}
