/*
 * Connects script objects with native ones and holds the helpers the binding classes share. A
 * NativeObject keeps one part for each level of its kind's inheritance chain, each with a pointer,
 * an ownership flag and a liveness serial. CreateNativeObject makes the script object and fills
 * the parts; later calls reach the native object through Get, which gives null once a tracked
 * object has gone. The Arg functions read call arguments with fixed fallbacks, and the Build
 * functions assemble classes and packages.
 */
#include "game/online/bindings/native_object.h"

#include <cmath>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/player.h"
#include "libs/flinta/player_string.h"

namespace {

// Set and HasGone must both go through this key: the serial is recorded under it and later checked
// under it.
const void* LivenessKeyOf(const NativeKind* kind, const void* pointer) {
  return kind->livenessKey != nullptr ? kind->livenessKey(pointer) : pointer;
}

}  // namespace

NativeObject::NativeObject(flinta::Player* player, const NativeKind* kind) : ASObject(player) {
  for (const NativeKind* level = kind; level != nullptr; level = level->base) {
    Part part;
    part.kind = level;
    // Inserting at the front while walking from derived to base leaves the base first: a chain C,
    // B, A is stored as A, B, C. SetAll and the destructor rely on that order.
    parts_.insert(parts_.begin(), part);
  }
}

NativeObject::~NativeObject() {
  // An object that has gone is nobody's to release.
  if (HasGone()) return;
  // Most derived first; a level releases only what it owns.
  for (auto part = parts_.rbegin(); part != parts_.rend(); ++part) {
    if (part->owns && part->pointer != nullptr && part->kind->release != nullptr) {
      // Copied because the loop below clears the part's own pointer before the release.
      void* pointer = part->pointer;
      // Every level designates the same object: release it once.
      for (Part& other : parts_) {
        if (other.pointer == pointer || &other == &*part) {
          other.pointer = nullptr;
          other.owns = false;
        }
      }
      // Runs after the pointers are cleared, so a release function that leads back to this object
      // finds nothing left to use or release twice.
      part->kind->release(pointer);
    }
    part->pointer = nullptr;
  }
}

// Kinds are compared by address, and since each base level has its own part, an object of a
// derived kind also has its base kinds.
bool NativeObject::HasKind(const NativeKind* kind) const {
  for (const Part& part : parts_) {
    if (part.kind == kind) return true;
  }
  return false;
}

// One tracked part whose object has died makes the whole wrapper count as gone.
bool NativeObject::HasGone() const {
  for (const Part& part : parts_) {
    // Skips parts with nothing to ask about: empty ones, untracked kinds, and owned pointers
    // unless the kind is tracked even when owned.
    if (part.pointer == nullptr || !part.kind->tracked || (part.owns && !part.kind->trackedWhenOwned)) continue;
    if (!ObjectLiveness::IsAlive(LivenessKeyOf(part.kind, part.pointer), part.serial)) return true;
  }
  return false;
}

void* NativeObject::Get(const NativeKind* kind) const {
  for (const Part& part : parts_) {
    if (part.kind != kind) continue;
    // HasGone looks at all parts, so a base pointer is refused as well when only the derived level
    // is known to be dead.
    if (part.pointer == nullptr || HasGone()) return nullptr;
    return part.pointer;
  }
  return nullptr;
}

// Does nothing when the object has no part of this kind. It does not release a pointer the part
// held before, even an owned one.
void NativeObject::Set(const NativeKind* kind, void* pointer, bool owns) {
  for (Part& part : parts_) {
    if (part.kind != kind) continue;
    part.pointer = pointer;
    part.owns = owns && pointer != nullptr;
    // The serial is taken at this moment, so the native object must still be alive when it is set.
    part.serial = kind->tracked && pointer != nullptr ? ObjectLiveness::SerialOf(LivenessKeyOf(kind, pointer))
                                                      : ObjectLiveness::kUntracked;
    return;
  }
}

// Pointers go base first, and the last one is repeated for the levels left over. With three
// levels, {p} gives p, p, p and {p, q} gives p, q, q; an empty list sets null everywhere.
void NativeObject::SetAll(const std::vector<void*>& pointers, bool owns) {
  for (size_t i = 0; i < parts_.size(); ++i) {
    void* pointer = i < pointers.size() ? pointers[i] : (pointers.empty() ? nullptr : pointers.back());
    // Only the most derived level may own, so one object shared by several levels has a single
    // owner.
    Set(parts_[i].kind, pointer, owns && i + 1 == parts_.size());
  }
}

// The environment's player comes first; the this object's player is the fallback, and null remains
// when neither exists.
flinta::Player* CallPlayer(const flinta::FunctionCall& call) {
  if (call.env != nullptr && call.env->getPlayer() != nullptr) return call.env->getPlayer();
  return call.thisObject != nullptr ? call.thisObject->getPlayer() : nullptr;
}

// Checks the kind but not liveness: the wrapper is returned even after its native object has gone,
// and Get is what tells.
NativeObject* ThisNative(const flinta::FunctionCall& call, const NativeKind* kind) {
  flinta::ASObject* self = call.thisObject;
  if (self == nullptr || !self->is(NativeObject::kClassId)) return nullptr;
  auto* native = static_cast<NativeObject*>(self);
  return native->HasKind(kind) ? native : nullptr;
}

// Goes through Get, so null stands for a missing argument, a foreign object, another kind and a
// native object that has gone.
void* ArgObject(const flinta::FunctionCall& call, int index, const NativeKind* kind) {
  if (index >= call.argCount) return nullptr;
  flinta::ASObject* object = call.arg(index).toObject();
  if (object == nullptr || !object->is(NativeObject::kClassId)) return nullptr;
  return static_cast<NativeObject*>(object)->Get(kind);
}

flinta::ASClass* FindNativeClass(flinta::Player* player, const char* package, const char* name) {
  if (player == nullptr) return nullptr;
  return player->as3Engine().getClass(flinta::String(package), flinta::String(name), true);
}

// The caller receives one reference and has to drop it.
flinta::ASObject* NewInstanceOf(flinta::Player* player, const char* package, const char* name) {
  flinta::ASClass* cls = FindNativeClass(player, package, name);
  flinta::ASObject* object = cls != nullptr ? cls->createInstance(player) : nullptr;
  if (object == nullptr) return nullptr;
  // Taken before initialisation, so references that come and go while the constructor runs cannot
  // bring the count to zero and delete the object.
  object->addRef();
  cls->initializeInstance(object);
  return object;
}

flinta::smart_ptr<flinta::ASObject> NewHeldInstanceOf(flinta::Player* player, const char* package, const char* name) {
  flinta::ASObject* object = NewInstanceOf(player, package, name);
  flinta::smart_ptr<flinta::ASObject> held = object;
  // The smart pointer has its own reference by now, so the one from NewInstanceOf is given back.
  if (object != nullptr) object->dropRef();
  return held;
}

void CreateNativeObject(flinta::ASValue* result, flinta::Player* player, const char* package, const char* name,
                        const std::vector<void*>& pointers, bool owns) {
  flinta::ASObject* object = NewInstanceOf(player, package, name);
  if (object == nullptr) {
    result->setObject(nullptr);
    return;
  }
  // An object of any other type is still returned, just without the native pointers.
  if (object->is(NativeObject::kClassId)) static_cast<NativeObject*>(object)->SetAll(pointers, owns);
  result->setObject(object);
  object->dropRef();
}

void CreateNativeArray(flinta::ASValue* result, flinta::Player* player, const char* package, const char* name,
                       const std::vector<std::vector<void*>>& elements) {
  // An unknown class gives null instead of an array full of nulls, while a known class with no
  // elements gives an empty array.
  if (FindNativeClass(player, package, name) == nullptr) {
    result->setObject(nullptr);
    return;
  }
  flinta::smart_ptr<flinta::ASArray> array = flinta::createArray(player);
  for (const std::vector<void*>& element : elements) {
    flinta::ASValue value;
    // Elements are only borrowed: letting go of the array does not release the native objects.
    CreateNativeObject(&value, player, package, name, element, false);
    array->push(value);
  }
  result->setObject(array.get());
}

int ArgInt(const flinta::FunctionCall& call, int index) {
  const double number = ArgNumber(call, index);
  // A missing argument arrives here as NaN and so becomes 0 too.
  if (std::isnan(number) || std::isinf(number)) return 0;
  // Truncated toward zero, then taken modulo 2^32 like the player's int conversion.
  const double truncated = std::trunc(number);
  // The remainder lies within plus or minus 2^32 and fits an int64_t, which avoids an undefined
  // cast from a huge double. 4294967297.5 becomes 1, 3000000000 becomes -1294967296 and -1.5
  // becomes -1.
  const double wrapped = std::fmod(truncated, 4294967296.0);
  return static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(wrapped)));
}

// NaN marks a missing argument, so callers can tell it from a real 0.
double ArgNumber(const flinta::FunctionCall& call, int index) {
  if (index >= call.argCount) return std::nan("");
  return call.arg(index).toNumber();
}

bool ArgBool(const flinta::FunctionCall& call, int index) {
  if (index >= call.argCount) return false;
  const flinta::ASValue& value = call.arg(index);
  // NaN is false, as ActionScript's Boolean(NaN) is.
  if (value.isNumber() && std::isnan(value.toNumber())) return false;
  return value.toBool();
}

// Nothing is converted: the number 5 gives an empty text, not "5".
flinta::String ArgString(const flinta::FunctionCall& call, int index) {
  if (index >= call.argCount || !call.arg(index).isString()) return flinta::String("");
  return call.arg(index).convertToString();
}

// The text is copied while the temporary String still exists, so the result does not depend on it.
std::string ArgText(const flinta::FunctionCall& call, int index) { return std::string(ArgString(call, index).c_str()); }

flinta::smart_ptr<flinta::ASPackage> BuildNativePackage(flinta::Player* player, const char* name,
                                                        std::initializer_list<NativeClassMaker> classes) {
  flinta::smart_ptr<flinta::ASPackage> package = new flinta::ASPackage(player, flinta::String(name));
  for (NativeClassMaker maker : classes) {
    flinta::smart_ptr<flinta::ASClass> cls = maker(player);
    if (cls) package->addClass(cls.get());
  }
  return package;
}

// The newOp decides which native type the instances have, so it must create the type that the
// method callbacks expect as their this object.
flinta::smart_ptr<flinta::ASClass> BuildNativeClass(flinta::Player* player, const char* name, flinta::ASClass* base,
                                                    flinta::ASClass::NewOp newOp,
                                                    const std::vector<NativeConstant>& constants,
                                                    const std::vector<NativeMethod>& methods) {
  flinta::smart_ptr<flinta::ASClass> cls = new flinta::ASClass(flinta::String(name), base, player);
  cls->setNewOp(newOp);
  cls->setNative(true);
  cls->setConstructor(new flinta::ASCppFunction(player, flinta::ASClass::constructNothing));
  // Constants live on the class object only; instances do not see them.
  for (const NativeConstant& constant : constants) {
    cls->setMember(flinta::StringI(flinta::String(constant.name)), flinta::ASValue(constant.value));
  }
  for (const NativeMethod& method : methods) {
    flinta::ASValue function;
    function.setCppFunction(method.callback);
    // Each method is entered twice, here for the instances and below for the class object itself.
    cls->addMember(flinta::String(method.name), function);
    // Scripts call the methods on the class object too, whose this wraps nothing. (Binding the
    // class to itself would make it hold itself.)
    cls->setMember(flinta::StringI(flinta::String(method.name)), function);
  }
  return cls;
}
