#pragma once

// The storage classes of "Online.MA2" (StorageManager, StorageFactory, StorageSerializer) and the
// classes of "Online.GameStorageSpecific" (GameStorageSpecificConst, PendingRewardInfo over
// StorageSerializer). Their wrappers are native objects checked against the liveness registry:
// the online layer frees its manager, factories and items on its own.

#include "game/online/bindings/ma2_managers.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class Player;
}  // namespace flinta

namespace kovo::online {
class StorageManager;
}  // namespace kovo::online

namespace kovo::online_bindings {

inline constexpr const char* kGameStoragePackage = "Online.GameStorageSpecific";

// A new StorageManager object over the manager (borrowed), wrapping nothing for null.
void SetStorageManagerResult(flinta::ASValue* result, flinta::Player* player, online::StorageManager* manager);
flinta::smart_ptr<flinta::ASClass> CreateStorageManagerClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateStorageFactoryClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateStorageSerializerClass(flinta::Player* player);
flinta::smart_ptr<flinta::ASClass> CreateGameStorageSpecificConstClass(flinta::Player* player);
// Based on "Online.MA2"."StorageSerializer" of the player's registry (no base without it).
flinta::smart_ptr<flinta::ASClass> CreatePendingRewardInfoClass(flinta::Player* player);

}  // namespace kovo::online_bindings
