// The package creators of the classes built here; the menus' package registration calls them in
// its order ("Online.MA2" before "Online.GameStorageSpecific", whose PendingRewardInfo derives
// from its StorageSerializer).

#include "game/online/bindings/native_object.h"
#include "game/online/bindings/clan_classes.h"
#include "game/online/bindings/crm_classes.h"
#include "game/online/bindings/dlc_classes.h"
#include "game/online/bindings/game_online_classes.h"
#include "game/online/bindings/game_specific_classes.h"
#include "game/online/bindings/ma2_const.h"
#include "game/online/bindings/ma2_managers.h"
#include "game/online/bindings/offline_items_classes.h"
#include "game/online/bindings/storage_classes.h"
#include "game/online/bindings/online_packages.h"

// Builds the package in two steps: the makers in the list run first, then the clan classes and
// MA2Const are added to the finished package object.
flinta::smart_ptr<flinta::ASPackage> CreateOnlineMA2Package(flinta::Player* player) {
  namespace ob = kovo::online_bindings;
  // Every maker gets the same player, and one that returns null is left out of the package without
  // stopping the rest.
  flinta::smart_ptr<flinta::ASPackage> package =
      BuildNativePackage(player, ob::kMA2Package,
                       {ob::CreateOnlineManagerClass, ob::CreateFriendsManagerClass, ob::CreateIdentityManagerClass,
                        ob::CreateCrmIapManagerClass, ob::CreateCrmIapPackClass, ob::CreateCrmIapBillingMethodClass,
                        ob::CreateCrmIapPromoClass, ob::CreateStorageManagerClass, ob::CreateStorageFactoryClass,
                        ob::CreateStorageSerializerClass});
  // Adds its classes through the raw pointer, while the local smart pointer keeps the package
  // alive.
  ob::AddMA2ClanClasses(player, package.get());
  package->addClass(ob::CreateMA2ConstClass(player).get());
  return package;
}

// Only builds and returns the package; making it known to the player is left to the caller.
flinta::smart_ptr<flinta::ASPackage> CreateOnlineGameStorageSpecificPackage(flinta::Player* player) {
  namespace ob = kovo::online_bindings;
  return BuildNativePackage(player, ob::kGameStoragePackage,
                          {ob::CreateGameStorageSpecificConstClass, ob::CreatePendingRewardInfoClass});
}

flinta::smart_ptr<flinta::ASPackage> CreateOnlineGameSpecificPackage(flinta::Player* player) {
  namespace ob = kovo::online_bindings;
  // Scripts find these classes under the names their makers give them, so adding a class here
  // takes just its maker.
  return BuildNativePackage(player, ob::kGameSpecificPackage,
                            {ob::CreateGameSpecificConstClass, ob::CreateGameOnlineManagerClass,
                             ob::CreateGameTrackingManagerClass, ob::CreateGameFriendsListenerClass,
                             ob::CreateDLCManagerClass, ob::CreateDailyEventMgrClass, ob::CreateDailyEventClass,
                             ob::CreateGameMessageClass, ob::CreateWordsFilterClass});
}

// Hands on the whole job, class list included, behind the same signature as the other creators.
flinta::smart_ptr<flinta::ASPackage> CreateOnlineOfflineItemsPackage(flinta::Player* player) {
  return kovo::online_bindings::BuildOfflineItemsPackage(player);
}
