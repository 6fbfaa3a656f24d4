#pragma once

// The ActionScript 3 records the object base consults: an object's class, its slot layout and the
// shared slots of an instance description. Objects without them answer nothing from these steps;
// the bytecode reader and the class code fill them.

#include <cstdint>
#include <memory>
#include <vector>

#include "libs/flinta/array.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/hash.h"

namespace flinta {

class ASObject;
class ASPackage;
class CharacterDef;
class Player;
class abc_def;
class instance_info;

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

// An ActionScript 3 class: its name, base class and built-in members.
class ASClass : public RefCounted {
 public:
  explicit ASClass(const String& name, ASClass* base = nullptr);
  ~ASClass() override;

  const String& name() const { return name_; }
  ASClass* base() const { return base_.get(); }
  // Makes a bare instance of the class's own kind; null for classes without instances.
  using NewOp = ASObject* (*)(Player* player);
  void setNewOp(NewOp newOp) { newOp_ = newOp; }
  NewOp newOp() const { return newOp_; }
  // A new instance through the class's creation function, not yet bound; null without one.
  ASObject* createInstance(Player* player) const { return newOp_ ? newOp_(player) : nullptr; }
  // The class's constructor function, null until the class code sets one.
  ASObject* constructor() const { return constructor_.get(); }
  void setConstructor(ASObject* function) { constructor_ = function; }

  bool findBuiltinMember(const StringI& name, ASValue* out) const { return builtins_.get(name, out); }
  bool addBuiltinMember(const StringI& name, const ASValue& value) { return builtins_.set(name, value); }
  // This class or one of its bases is cls.
  bool derivesFrom(const ASClass* cls) const;
  // A bytecode class (one with an instance description).
  bool hasInstanceInfo() const { return hasInstanceInfo_; }
  void setHasInstanceInfo(bool has) { hasInstanceInfo_ = has; }
  // A bytecode class whose body is completed on first use (getClass with initialisation).
  bool initializationPending() const { return initializationPending_; }
  void setInitializationPending(bool pending) { initializationPending_ = pending; }
  void initialize() { initializationPending_ = false; }

  // The definition a symbol class binds, held weakly, and its character id; null when unbound
  // or when the definition has gone.
  CharacterDef* definition() const { return definition_.get(); }
  int definitionId() const { return definitionId_; }
  void bindDefinition(int id, CharacterDef* definition);
  // The instance description of a bytecode class: the slot layout of its instances, built by
  // the bytecode reader over the chain of its classes. Null for native classes.
  instance_info* instanceInfo() const { return instanceInfo_; }
  void setInstanceInfo(std::unique_ptr<instance_info> info);
  // A bytecode class: the block that defined it and its instance description's index there;
  // the class takes the description from the block (which it holds) instead of owning one.
  void setAbc(abc_def* abc, int instanceIndex);
  abc_def* abc() const { return abc_.get(); }
  int instanceIndex() const { return instanceIndex_; }
  // The package that holds the class, set when a package adds it.
  ASPackage* package() const;
  void setPackage(ASPackage* package);
  // The interfaces the class implements, held strongly: a package replaced under a subclass
  // must not free what the subclass still walks.
  const array<smart_ptr<ASClass>>& interfaces() const { return interfaces_; }
  bool addInterface(ASClass* cls) { return interfaces_.push_back(smart_ptr<ASClass>(cls)); }
  // A variable this class declares for its instances, with the value a new instance starts
  // with (by the trait's value or type, as the bytecode reader works it out).
  bool addInstanceTrait(const StringI& name, const ASValue& initialValue);
  // Binds an object to this class once: an object that already has a slot layout keeps it.
  // Otherwise the object takes this class and its instance description, and its slots (or, for
  // names the layout gives no slot, its members) start with the instance traits of every class
  // of the chain, from the root down, so that a subclass's value of a name wins.
  void initializeInstance(ASObject* object);

 private:
  String name_;
  smart_ptr<ASClass> base_;
  smart_ptr<ASObject> constructor_;
  NewOp newOp_ = nullptr;
  hash<StringI, ASValue, stringi_hash_functor<StringI>> builtins_;
  bool hasInstanceInfo_ = false;
  bool initializationPending_ = false;
  weak_ptr<CharacterDef> definition_;
  int definitionId_ = 0;
  struct InstanceTrait {
    StringI name;
    ASValue initialValue;
  };
  std::unique_ptr<instance_info> ownedInfo_;
  instance_info* instanceInfo_ = nullptr;
  smart_ptr<abc_def> abc_;
  int instanceIndex_ = -1;
  weak_ptr<ASPackage> package_;
  array<smart_ptr<ASClass>> interfaces_;
  array<InstanceTrait> instanceTraits_;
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
  // The trait id under which the layout's bytecode block knows a name; -1 when unknown.
  int getTraitIdByName(const StringI& name) const;

  int slotCount() const { return slotCount_; }
  void addSlot(int traitId, const StringI& name);

  // What the bytecode reader keeps of the description: its traits and, for an instance its own
  // index, for a class its static initialiser, for a script its init method (-1 when none).
  std::vector<traits_info>& traits() { return traits_; }
  const std::vector<traits_info>& traits() const { return traits_; }
  int initIndex = -1;

 protected:
  void addTraitName(int traitId, const StringI& name);

 private:
  Kind kind_;
  int slotCount_ = 0;
  hash<int, int> slotByTrait_;
  hash<StringI, int, stringi_hash_functor<StringI>> traitByName_;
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
  void addSharedSlot(int traitId, const StringI& name, const ASValue& value);

 private:
  hash<int, int> sharedByTrait_;
  array<ASValue> shared_;
};

}  // namespace flinta
