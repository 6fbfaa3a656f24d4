#pragma once

// The names the classes of the online packages written before the native object mechanism call,
// each the mechanism's own operation (native_object.h): building a class from its method table, a
// package from its class makers, the player and the arguments of a call, and a new object of a
// registered class.

#include <initializer_list>
#include <string>

#include "game/online/bindings/native_object.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/ref_counted.h"

namespace kovo::online_bindings {

using Method = NativeMethod;
using ClassMaker = NativeClassMaker;
using ::ArgAs;
using ::ObjectAs;
using ::ThisAs;

// BuildNativeClass without constants.
flinta::smart_ptr<flinta::ASClass> BuildClass(flinta::Player* player, const char* name, flinta::ASClass* base,
                                              flinta::ASClass::NewOp newOp, std::initializer_list<Method> methods);
inline flinta::smart_ptr<flinta::ASPackage> BuildPackage(flinta::Player* player, const char* name,
                                                         std::initializer_list<ClassMaker> classes) {
  return BuildNativePackage(player, name, classes);
}
inline flinta::ASClass* FindClass(flinta::Player* player, const char* package, const char* name) {
  return FindNativeClass(player, package, name);
}
inline flinta::Player* PlayerOf(const flinta::FunctionCall& call) { return CallPlayer(call); }
inline std::string Text(const flinta::FunctionCall& call, int index) { return ArgText(call, index); }
// A new object of the package's class, initialised as its instance; null without the class.
flinta::smart_ptr<flinta::ASObject> NewObject(flinta::Player* player, const char* package, const char* name);

}  // namespace kovo::online_bindings
