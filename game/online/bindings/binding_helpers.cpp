/*
 * Forwards class building to the native object mechanism and turns a newly made instance into a
 * smart pointer for the caller.
 */
#include "game/online/bindings/binding_helpers.h"

#include <vector>

namespace kovo::online_bindings {

flinta::smart_ptr<flinta::ASClass> BuildClass(flinta::Player* player, const char* name, flinta::ASClass* base,
                                              flinta::ASClass::NewOp newOp, std::initializer_list<Method> methods) {
  return BuildNativeClass(player, name, base, newOp, {}, std::vector<NativeMethod>(methods));
}

flinta::smart_ptr<flinta::ASObject> NewObject(flinta::Player* player, const char* package, const char* name) {
  flinta::ASObject* object = NewInstanceOf(player, package, name);
  flinta::smart_ptr<flinta::ASObject> held = object;
  // Dropped after held has taken its own reference; dropping first could free the object.
  if (object != nullptr) object->dropRef();
  return held;
}

}  // namespace kovo::online_bindings
