#pragma once

// What the classes of the online packages built here share: building a native class from its
// method table, the player and the arguments of a call, and making an object of a registered
// class.

#include <initializer_list>
#include <string>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/ref_counted.h"

namespace kovo::online_bindings {

struct Method {
  const char* name;
  flinta::NativeCallback callback;
};
using ClassMaker = flinta::smart_ptr<flinta::ASClass> (*)(flinta::Player* player);

// A native class whose members scripts call on instances and on the class itself.
flinta::smart_ptr<flinta::ASClass> BuildClass(flinta::Player* player, const char* name, flinta::ASClass* base,
                                              flinta::ASClass::NewOp newOp, std::initializer_list<Method> methods);
// The package holding the classes the functions make, in order.
flinta::smart_ptr<flinta::ASPackage> BuildPackage(flinta::Player* player, const char* name,
                                                  std::initializer_list<ClassMaker> classes);
// The class of that package in the player's registry, or null.
flinta::ASClass* FindClass(flinta::Player* player, const char* package, const char* name);

flinta::Player* PlayerOf(const flinta::FunctionCall& call);
// An argument with the player's string conversion ("" when it is missing).
std::string Text(const flinta::FunctionCall& call, int index);

// A new object of the package's class, initialised as its instance; null without the class.
flinta::smart_ptr<flinta::ASObject> NewObject(flinta::Player* player, const char* package, const char* name);
// The object behind a value or a call's this when it is of the type (by its class id).
template <typename T>
T* ObjectAs(flinta::ASObject* object) {
  return object != nullptr && object->is(T::kClassId) ? static_cast<T*>(object) : nullptr;
}
template <typename T>
T* ThisAs(const flinta::FunctionCall& call) {
  return ObjectAs<T>(call.thisObject);
}
template <typename T>
T* ArgAs(const flinta::FunctionCall& call, int index) {
  return index < call.argCount ? ObjectAs<T>(call.arg(index).toObject()) : nullptr;
}

}  // namespace kovo::online_bindings
