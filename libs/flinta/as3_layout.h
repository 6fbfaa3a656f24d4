#pragma once

// The slot layouts of ActionScript 3 objects: the traits a bytecode block declares for an
// instance, class or script, and the maps from trait ids (engine name ids) to slots and to the
// shared slots of an instance description. The object base reads them; the bytecode reader and
// the class code fill them.

#include <cstdint>
#include <vector>

#include "libs/flinta/array.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/hash.h"

namespace flinta {

// A trait of an instance, class, script or body description.
struct traits_info {
  enum Kind : uint8_t { kSlot = 0, kMethod = 1, kGetter = 2, kSetter = 3, kClass = 4, kFunction = 5, kConst = 6 };
  static constexpr uint8_t kNoValue = 255;
  int name = 0;  // multiname index
  uint8_t kind = 0;  // the kind in the low nibble, attributes in the high one
  int slotId = 0;  // slot id, or disp id of methods
  int index = 0;  // type name (slots), class index or method index (-1 when none)
  int valueIndex = 0;
  uint8_t valueKind = kNoValue;

  int traitKind() const { return kind & 0x0F; }
  bool isMethodLike() const { return traitKind() == kMethod || traitKind() == kGetter || traitKind() == kSetter; }
};

// Maps the trait ids (and names) of a slot layout to slot indexes.
class ObjectInfo {
 public:
  enum Kind { kInstance = 0, kClass = 1, kScript = 2 };

  explicit ObjectInfo(Kind kind = kScript) : kind_(kind) {}
  virtual ~ObjectInfo() = default;

  Kind kind() const { return kind_; }
  // The slot index of a trait id, -1 when the layout has none.
  int getSlotIndex(int traitId) const;
  // The trait id under which the layout's bytecode block knows a name (exact text, as ActionScript 3
  // names compare); -1 when unknown.
  int getTraitIdByName(const String& name) const;

  int slotCount() const { return slotCount_; }
  void addSlot(int traitId, const StringI& name);
  // Maps the trait id to that slot and raises the count past it (explicit slot ids).
  void addSlotAt(int traitId, const StringI& name, int index);
  // Laid out by its class already (a layout is built once).
  bool laidOut = false;

  // What the bytecode reader keeps of the description: its traits and, for an instance its own
  // index, for a class its static initialiser, for a script its init method (-1 when none).
  std::vector<traits_info>& traits() { return traits_; }
  const std::vector<traits_info>& traits() const { return traits_; }
  int initIndex = -1;

 protected:
  void addTraitName(int traitId, const String& name);

 private:
  Kind kind_;
  int slotCount_ = 0;
  hash<int, int> slotByTrait_;
  hash<String, int, string_hash_functor<String>> traitByName_;
  std::vector<traits_info> traits_;
};

// An instance description: a layout whose class also holds shared slots (methods and accessor
// pairs common to every instance).
class instance_info : public ObjectInfo {
 public:
  static constexpr uint8_t kSealed = 0x01;
  static constexpr uint8_t kFinal = 0x02;
  static constexpr uint8_t kInterface = 0x04;
  static constexpr uint8_t kProtectedNs = 0x08;

  instance_info() : ObjectInfo(kInstance) {}

  // From the block: the class's name and its base's (multiname indices), the protected
  // namespace, the interface names, the instance initialiser (method index, -1 when none) and
  // the flags.
  int name = 0;
  int superName = 0;
  int protectedNs = 0;
  std::vector<int> interfaceNames;
  int instanceInit = -1;
  uint8_t flags = 0;

  // The shared slot index of a trait id, -1 when there is none.
  int getSharedSlotIndex(int traitId) const;
  const ASValue* sharedSlot(int index) const;
  ASValue* sharedSlot(int index);
  int sharedSlotCount() const { return shared_.size(); }
  void addSharedSlot(int traitId, const StringI& name, const ASValue& value);

 private:
  hash<int, int> sharedByTrait_;
  array<ASValue> shared_;
};

}  // namespace flinta
