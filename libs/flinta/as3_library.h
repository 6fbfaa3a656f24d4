#pragma once

// What the native classes of the ActionScript 3 library share: building a class object with its
// creation function, constructor and base, its constants and methods, and the per-package
// builders the engine runs at start-up.

#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_value.h"

namespace flinta {

class ASPackage;
class Player;

// A native class; a base makes it derived (found by the caller with getClass(..., true)).
ASClass* makeNativeClass(Player* player, const char* name, ASClass::NewOp newOp, NativeCallback constructor,
                         ASClass* base = nullptr, bool pooled = false);
// A class constant: a permanent string of the player, not enumerated.
void addStringConstant(ASClass* cls, const char* name, const char* text);
void addNumberConstant(ASClass* cls, const char* name, double value);
// A method every instance finds through its class.
void addMethod(ASClass* cls, const char* name, NativeCallback callback);

struct NativeMethod {
  const char* name;
  NativeCallback callback;
};
// Own, not-enumerated function members of an object (the ActionScript 2 way of carrying methods).
void installMethods(ASObject* object, const NativeMethod* methods, int count);

// The library's packages, built in registration order by the engine.
ASPackage* buildEventsPackage(Player* player);
ASPackage* buildDisplayPackage(Player* player);
ASPackage* buildUtilsPackage(Player* player);
ASPackage* buildGeomPackage(Player* player);

}  // namespace flinta
