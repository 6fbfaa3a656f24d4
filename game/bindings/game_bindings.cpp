/*
 * Builds the three script packages of game, HUD and car classes and registers their builders under
 * the package names. InstallGameBindings fills one slot per package plus the race HUD's mission
 * maker, and UninstallGameBindings clears the same four slots with null, so the two lists must
 * stay matched. The HUD's maker forwards to MakeMissionObject, which wraps a quest in a script
 * object.
 */
#include "game/bindings/game_bindings.h"

#include "game/bindings/car_classes.h"
#include "game/bindings/class_functions.h"
#include "game/bindings/record_objects.h"
#include "game/race/main_hud_movie.h"
#include "game/ui/native_packages.h"

namespace kovo::bindings {

namespace {

flinta::ASObject* MakeHudMission(flinta::Player* player, Quest* quest) { return MakeMissionObject(player, quest); }

}  // namespace

flinta::smart_ptr<flinta::ASPackage> CreateGamePackage(flinta::Player* player) {
  return MakePackage(player, kGamePackage,
                     {CreateGameLogicClass, CreateMissionClass, CreateObjectiveClass, CreateNpcClass, CreateMapAreaClass,
                      CreateEntryPointClass});
}

flinta::smart_ptr<flinta::ASPackage> CreateHudPackage(flinta::Player* player) {
  return MakePackage(player, kHudPackage, {CreateHudManagerClass});
}

flinta::smart_ptr<flinta::ASPackage> CreateCarsPackage(flinta::Player* player) {
  return MakePackage(player, kCarsPackage, {CreateGarageClass, CreateCarDefClass, CreateCarInfoClass});
}

void InstallGameBindings() {
  SetGamePackageFunction(kCarsPackage, CreateCarsPackage);
  SetGamePackageFunction(kGamePackage, CreateGamePackage);
  SetGamePackageFunction(kHudPackage, CreateHudPackage);
  SetHudMissionMaker(MakeHudMission);
}

void UninstallGameBindings() {
  SetGamePackageFunction(kCarsPackage, nullptr);
  SetGamePackageFunction(kGamePackage, nullptr);
  SetGamePackageFunction(kHudPackage, nullptr);
  SetHudMissionMaker(nullptr);
}

flinta::ASObject* MakeMissionObject(flinta::Player* player, Quest* quest) {
  flinta::smart_ptr<flinta::ASObject> object = MakeRecordObject(player, "Mission", kClassMissionObject, quest);
  if (object == nullptr) return nullptr;
  flinta::ASObject* raw = object.get();
  // The smart pointer gives up its reference when this function returns, so the extra one taken
  // here is what the caller receives with the raw pointer.
  raw->addRef();
  return raw;
}

}  // namespace kovo::bindings
