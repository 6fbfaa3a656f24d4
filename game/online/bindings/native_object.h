#pragma once

// The wrapper objects of the online packages: a NativeObject holds, per level of its class chain,
// a pointer to the object of another subsystem it stands for and whether it releases that object
// when it dies. Borrowed objects that can be freed while a wrapper still holds them are checked
// against the liveness registry, so a wrapper whose object has gone answers as one that wraps
// nothing.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/ref_counted.h"
#include "social_framework/object_liveness.h"

namespace flinta {
class ASArray;
class ASPackage;
class Player;
}  // namespace flinta

// The registry the social framework's borrowable objects join for their lifetime.
using ObjectLiveness = socialframework::ObjectLiveness;

// What one level of a native class wraps: its name (for logs), its base level and how an owned
// object of this level is released.
struct NativeKind {
  const char* name;
  const NativeKind* base;
  void (*release)(void* object);
  // Objects of this level are checked against the liveness registry while borrowed.
  bool tracked = false;
  // The address the object registered under (its LivenessTracked base); null: the object's own.
  const void* (*livenessKey)(const void* object) = nullptr;
  // Owned objects of this level are checked too: another holder can free them (an item a wrapper
  // holds until it is committed to a list that frees it later).
  bool trackedWhenOwned = false;
};

class NativeObject : public flinta::ASObject {
 public:
  static constexpr int kClassId = 0x4E4F;

  // A wrapper of nothing for the kind's chain (base-most first inside).
  NativeObject(flinta::Player* player, const NativeKind* kind);
  ~NativeObject() override;
  bool is(int classId) const override { return classId == kClassId || ASObject::is(classId); }

  // Whether the object's chain has that level.
  bool HasKind(const NativeKind* kind) const;
  // The pointer of that level; null for a level the object lacks, one that wraps nothing, or an
  // object one of whose borrowed tracked levels has gone (every level designates that object).
  void* Get(const NativeKind* kind) const;
  // Sets the pointer of one level (the serial is taken for tracked kinds).
  void Set(const NativeKind* kind, void* pointer, bool owns = false);
  // Sets every level to the same object (the pointers of each level given base-most first, since
  // the levels may see the object at different addresses).
  void SetAll(const std::vector<void*>& pointers, bool owns);
  // The ownership flag of the most derived level.
  bool OwnsObject() const { return !parts_.empty() && parts_.back().owns; }
  // The base-most pointer, checked as Get is.
  bool IsValid() const { return !parts_.empty() && Get(parts_.front().kind) != nullptr; }

 private:
  struct Part {
    const NativeKind* kind = nullptr;
    void* pointer = nullptr;
    bool owns = false;
    uint64_t serial = ObjectLiveness::kUntracked;
  };
  // A tracked level (borrowed, or owned where the kind says so) whose object has gone.
  bool HasGone() const;

  std::vector<Part> parts_;
};

// The player of a native call (its environment's, else its this object's).
flinta::Player* CallPlayer(const flinta::FunctionCall& call);
// The NativeObject behind a call's this when it has the level; else null.
NativeObject* ThisNative(const flinta::FunctionCall& call, const NativeKind* kind);
// Typed: the wrapped pointer of that level behind this, or null (missing this, another class,
// wrapping nothing).
template <typename T>
T* ThisObject(const flinta::FunctionCall& call, const NativeKind* kind) {
  NativeObject* native = ThisNative(call, kind);
  return native != nullptr ? static_cast<T*>(native->Get(kind)) : nullptr;
}
// The wrapped pointer of that level behind an argument, or null.
void* ArgObject(const flinta::FunctionCall& call, int index, const NativeKind* kind);

// The class of that package and name in the player's registry, or null.
flinta::ASClass* FindNativeClass(flinta::Player* player, const char* package, const char* name);
// A new object of the class, bound to it, with one reference held by the caller; null without
// the class.
flinta::ASObject* NewInstanceOf(flinta::Player* player, const char* package, const char* name);
// The same, its reference held by the smart pointer; null without the class.
flinta::smart_ptr<flinta::ASObject> NewHeldInstanceOf(flinta::Player* player, const char* package, const char* name);
// The common way natives return a wrapped object: a new wrapper of the class with every level set
// to the pointers given (base-most first) and the most derived level owning when owns is set.
// Null when the class is missing; an object wrapping nothing for null pointers.
void CreateNativeObject(flinta::ASValue* result, flinta::Player* player, const char* package, const char* name,
                        const std::vector<void*>& pointers, bool owns);
// The same for a single-level class.
inline void CreateNativeObject(flinta::ASValue* result, flinta::Player* player, const char* package,
                               const char* name, void* pointer, bool owns) {
  CreateNativeObject(result, player, package, name, std::vector<void*>{pointer}, owns);
}
// An Array of one wrapper per element (borrowed), never null; null as a whole only when the
// element class is missing.
void CreateNativeArray(flinta::ASValue* result, flinta::Player* player, const char* package, const char* name,
                       const std::vector<std::vector<void*>>& elements);

// Argument conversions of native methods.
int ArgInt(const flinta::FunctionCall& call, int index);
double ArgNumber(const flinta::FunctionCall& call, int index);
bool ArgBool(const flinta::FunctionCall& call, int index);
// The text of a string argument; "" for any other value.
flinta::String ArgString(const flinta::FunctionCall& call, int index);
// ArgString's text as a standard string: "" for a missing argument and for any value but a String
// (an unset script variable names no key "undefined").
std::string ArgText(const flinta::FunctionCall& call, int index);

// The object behind a value when it is of the type (by its class id), else null.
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

// A package of the classes the makers build, in order (a maker giving none is skipped).
using NativeClassMaker = flinta::smart_ptr<flinta::ASClass> (*)(flinta::Player* player);
flinta::smart_ptr<flinta::ASPackage> BuildNativePackage(flinta::Player* player, const char* name,
                                                        std::initializer_list<NativeClassMaker> classes);

// A native class of a package: a class object with the creation function, the constants on the
// class object, the methods in the built-in table and on the class object (where this wraps
// nothing).
struct NativeMethod {
  const char* name;
  flinta::NativeCallback callback;
};
struct NativeConstant {
  const char* name;
  double value;
};
flinta::smart_ptr<flinta::ASClass> BuildNativeClass(flinta::Player* player, const char* name, flinta::ASClass* base,
                                                    flinta::ASClass::NewOp newOp,
                                                    const std::vector<NativeConstant>& constants,
                                                    const std::vector<NativeMethod>& methods);
