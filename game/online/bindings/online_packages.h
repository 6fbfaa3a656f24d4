#pragma once

// The native packages of the profile and online services that every menu's player gets: each
// function makes its package for a player. "Online.SocialFramework", "Online.Ostrum",
// "Online.Json", "Online.Utils", "Online.MA2", "Online.OfflineItems", "Online.GameStorageSpecific"
// the classes of "Online.GameSpecific" and "Online.GameClanSpecific" built so far, and the
// live-operation classes of "QF.Profile"; the online bindings define them.

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class Player;
}  // namespace flinta

flinta::smart_ptr<flinta::ASPackage> CreateOnlineSocialFrameworkPackage(flinta::Player* player);
flinta::smart_ptr<flinta::ASPackage> CreateOnlineOstrumPackage(flinta::Player* player);
flinta::smart_ptr<flinta::ASPackage> CreateOnlineJsonPackage(flinta::Player* player);
flinta::smart_ptr<flinta::ASPackage> CreateOnlineMA2Package(flinta::Player* player);
flinta::smart_ptr<flinta::ASPackage> CreateOnlineOfflineItemsPackage(flinta::Player* player);
flinta::smart_ptr<flinta::ASPackage> CreateOnlineUtilsPackage(flinta::Player* player);
flinta::smart_ptr<flinta::ASPackage> CreateOnlineGameSpecificPackage(flinta::Player* player);
flinta::smart_ptr<flinta::ASPackage> CreateOnlineGameClanSpecificPackage(flinta::Player* player);
flinta::smart_ptr<flinta::ASPackage> CreateOnlineGameStorageSpecificPackage(flinta::Player* player);
flinta::smart_ptr<flinta::ASPackage> CreateProfilePackage(flinta::Player* player);
