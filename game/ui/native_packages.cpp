/*
 * Builds the ActionScript packages a player receives and supplies the helpers that assemble
 * packages, classes and members. Registration runs a fixed list of package functions and passes
 * each result to the caller's callback. Three of those functions come from a table shared by the
 * whole process, which SetGamePackageFunction can change, so a replacement has to be installed
 * before a player is registered to reach that player.
 */
#include "game/ui/native_packages.h"

#include <cstring>

#include "game/online/bindings/online_packages.h"
#include "game/ui/utility_classes.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/player.h"
#include "libs/flinta/player_string.h"

namespace {

flinta::smart_ptr<flinta::ASPackage> EmptyCarsPackage(flinta::Player* player) { return MakePackage(player, "QF.Cars", {}); }
flinta::smart_ptr<flinta::ASPackage> EmptyHudPackage(flinta::Player* player) { return MakePackage(player, "QF.HUD", {}); }
flinta::smart_ptr<flinta::ASPackage> EmptyGamePackage(flinta::Player* player) { return MakePackage(player, "QF.Game", {}); }

// The game's own packages whose classes live in libraries above the menus.
struct GamePackage {
  const char* name;
  PackageFunction function;
  // Put back into function when SetGamePackageFunction gets null, so function never becomes null
  // through it.
  PackageFunction empty;
};
GamePackage g_gamePackages[] = {
    {"QF.Cars", EmptyCarsPackage, EmptyCarsPackage},
    {"QF.HUD", EmptyHudPackage, EmptyHudPackage},
    {"QF.Game", EmptyGamePackage, EmptyGamePackage},
};

// Gives null for a name outside the table. RegisterNativePackages calls the result unchecked, so
// the names it passes must match the table exactly, including case.
PackageFunction GameFunction(const char* name) {
  for (const GamePackage& package : g_gamePackages) {
    if (std::strcmp(package.name, name) == 0) return package.function;
  }
  return nullptr;
}

flinta::ASObject* NewPlainObject(flinta::Player* player) { return new flinta::ASObject(player); }

}  // namespace

void RegisterNativePackages(flinta::Player* player, const std::function<void(flinta::ASPackage*)>& add) {
  if (player == nullptr) return;
  // The position here sets the order and must agree with kNativePackageOrder: "QF.Cars" is index 6
  // in both. Extra entries fail to compile, but a missing one leaves a null pointer at the end
  // that the loop below would call.
  const PackageFunction functions[kNativePackageCount] = {
      CreateOnlineSocialFrameworkPackage,
      CreateOnlineOstrumPackage,
      CreateOnlineJsonPackage,
      CreateOnlineMA2Package,
      CreateOnlineOfflineItemsPackage,
      CreateOnlineUtilsPackage,
      GameFunction("QF.Cars"),
      CreateUtilsPackage,
      CreateProfilePackage,
      CreateCppLinkPackage,
      GameFunction("QF.HUD"),
      GameFunction("QF.Game"),
      CreateOnlineGameSpecificPackage,
      CreateOnlineGameClanSpecificPackage,
      CreateOnlineGameStorageSpecificPackage,
  };
  for (PackageFunction function : functions) {
    // This reference is dropped at the end of each pass, so add must take its own reference to
    // keep the package.
    flinta::smart_ptr<flinta::ASPackage> package = function(player);
    if (package) add(package.get());
  }
}

bool SetGamePackageFunction(const char* packageName, PackageFunction function) {
  if (packageName == nullptr) return false;
  for (GamePackage& package : g_gamePackages) {
    if (std::strcmp(package.name, packageName) != 0) continue;
    package.function = function != nullptr ? function : package.empty;
    return true;
  }
  return false;
}

flinta::smart_ptr<flinta::ASPackage> MakePackage(flinta::Player* player, const char* name,
                                                 std::initializer_list<ClassFunction> classes) {
  flinta::smart_ptr<flinta::ASPackage> package = new flinta::ASPackage(player, flinta::String(name));
  for (ClassFunction function : classes) {
    flinta::smart_ptr<flinta::ASClass> cls = function(player);
    // A class function may return null; its class is then left out and the rest still go in.
    if (cls) package->addClass(cls.get());
  }
  return package;
}

flinta::smart_ptr<flinta::ASClass> MakeServiceClass(flinta::Player* player, const char* name,
                                                    flinta::ASClass::NewOp newOp) {
  flinta::smart_ptr<flinta::ASClass> cls =
      new flinta::ASClass(player, flinta::String(name), newOp != nullptr ? newOp : NewPlainObject, flinta::ASValue(0.0),
                          false);
  return cls;
}

flinta::smart_ptr<flinta::ASClass> MakeDisplayClass(flinta::Player* player, const char* name,
                                                    flinta::ASClass::NewOp newOp) {
  // With a null base the class is still made, just without the display members it would inherit.
  flinta::ASClass* base = player != nullptr ? player->as3Engine().getClass(flinta::String("flash.display"),
                                                                         flinta::String("DisplayObjectContainer"), true)
                                            : nullptr;
  flinta::smart_ptr<flinta::ASClass> cls = new flinta::ASClass(flinta::String(name), base, player);
  cls->setNewOp(newOp != nullptr ? newOp : NewPlainObject);
  cls->setNative(true);
  return cls;
}

void AddMethod(flinta::ASClass* cls, const char* name, flinta::NativeCallback callback) {
  flinta::ASValue method;
  method.setCppFunction(callback);
  // A null cls is caught in AddConstant, so methods need no check of their own.
  AddConstant(cls, name, method);
}

void AddConstant(flinta::ASClass* cls, const char* name, const flinta::ASValue& value) {
  if (cls == nullptr) return;
  cls->addMember(flinta::String(name), value);
  // Scripts call the members on the class itself as well as on instances.
  cls->setMember(flinta::StringI(flinta::String(name)), value);
}

// The returned pointer is either a literal or points into storage, so storage must outlive its use
// and not be reused for a second argument meanwhile. The index must not be negative; with two
// arguments, index 2 gives "" before arg is called, and storage stays untouched.
const char* ArgText(const flinta::FunctionCall& call, int index, flinta::String* storage) {
  if (index >= call.argCount || !call.arg(index).isString()) return "";
  *storage = call.arg(index).convertToString();
  return storage->c_str();
}
