#pragma once

// The game's native ActionScript packages: the fifteen every menu's player gets, in their fixed
// order, and the helpers every native class of the game is built with (service classes whose
// members scripts call on the class, record classes, and classes based on
// "flash.display"."DisplayObjectContainer"). Natives never raise script errors: a missing or wrong
// argument gives the member's neutral answer.

#include <functional>
#include <initializer_list>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {
class Player;
}  // namespace flinta

using PackageFunction = flinta::smart_ptr<flinta::ASPackage> (*)(flinta::Player* player);
using ClassFunction = flinta::smart_ptr<flinta::ASClass> (*)(flinta::Player* player);

// The registration order of the packages, by name.
inline constexpr const char* kNativePackageOrder[] = {
    "Online.SocialFramework", "Online.Ostrum",     "Online.Json",        "Online.MA2",
    "Online.OfflineItems",    "Online.Utils",      "QF.Cars",            "QF.Utils",
    "QF.Profile",             "components.cpplink", "QF.HUD",            "QF.Game",
    "Online.GameSpecific",    "Online.GameClanSpecific", "Online.GameStorageSpecific",
};
inline constexpr int kNativePackageCount = 15;

// Calls the fifteen package functions with the player in order and hands each package to add
// (a menu adds them to its player's engine, where a package of the same name replaces one before).
void RegisterNativePackages(flinta::Player* player, const std::function<void(flinta::ASPackage*)>& add);

// The libraries above the menus install the functions of "QF.Cars", "QF.HUD" and "QF.Game" at
// start-up; until then each makes its package without classes. False for any other name.
bool SetGamePackageFunction(const char* packageName, PackageFunction function);

// A package of that name holding the classes the functions make, in order.
flinta::smart_ptr<flinta::ASPackage> MakePackage(flinta::Player* player, const char* name,
                                                 std::initializer_list<ClassFunction> classes);

// A class without base whose instances the creation function makes (plain objects when null).
flinta::smart_ptr<flinta::ASClass> MakeServiceClass(flinta::Player* player, const char* name,
                                                    flinta::ASClass::NewOp newOp = nullptr);
// A class based on "flash.display"."DisplayObjectContainer" (no base when the player has none).
flinta::smart_ptr<flinta::ASClass> MakeDisplayClass(flinta::Player* player, const char* name,
                                                    flinta::ASClass::NewOp newOp = nullptr);
// A member every instance and the class itself answer: a native method or a constant.
void AddMethod(flinta::ASClass* cls, const char* name, flinta::NativeCallback callback);
void AddConstant(flinta::ASClass* cls, const char* name, const flinta::ASValue& value);

// Argument readers of a native call: a text argument that is not a string reads as "".
const char* ArgText(const flinta::FunctionCall& call, int index, flinta::String* storage);
