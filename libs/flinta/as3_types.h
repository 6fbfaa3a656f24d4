#pragma once

// The ActionScript 3 class object: native classes (a creation function and a constructor) and
// bytecode classes (an instance description of their block, completed on first use), with their
// base, interfaces, built-in members and the binding of instances.

#include <cstdint>
#include <memory>

#include "libs/flinta/array.h"
#include "libs/flinta/as3_layout.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/hash.h"

namespace flinta {

class AS3Function;
class ASPackage;
class CharacterDef;
class Player;
class abc_def;

inline constexpr int kClassClass = 44;
inline constexpr int kClassPackage = 46;
inline constexpr int kClassScriptScope = 59;

// An ActionScript 3 class: a function object (calling it calls its constructor) with its name,
// base class, interfaces, built-in members and, for bytecode classes, the instance description
// of its block. A bytecode class is completed on first use (initialize): its slot layouts, its
// shared methods and its static initialiser. The class object's own slots hold its statics.
class ASClass : public ASFunction {
 public:
  using NewOp = ASObject* (*)(Player* player);

  // A class that lives outside the player's heap unless a player is given.
  explicit ASClass(const String& name, ASClass* base = nullptr, Player* player = nullptr);
  // A native class without base: its creation function, its constructor (when the value is a
  // function) and whether its instances are pooled.
  ASClass(Player* player, const String& name, NewOp newOp, const ASValue& constructor, bool pooled);
  ~ASClass() override;

  bool is(int classId) const override { return classId == kClassClass || ASFunction::is(classId); }
  // "<class name>", bounded.
  String toString() override;
  // The class's own name gives the class itself, "prototype" its prototype object; else the
  // object rule.
  bool getMember(const StringI& name, ASValue* out) override;
  // Calls the constructor with the caller's this and arguments, under the class's name.
  void call(const FunctionCall& call) override;
  void markReferences() override;
  void clearRefs(int32_t stamp) override;

  const String& name() const { return name_; }
  // The package name, ".", the class name; the class name alone in the top-level package.
  String fullName() const;
  ASClass* base() const { return base_.get(); }
  // Makes a bare instance of the class's own kind; null for classes without instances.
  void setNewOp(NewOp newOp) { newOp_ = newOp; }
  NewOp newOp() const { return newOp_; }
  // A new instance, not yet bound: of the bound library symbol, from the pool of a pooled class
  // (its members and slots cleared), or through the creation function; a bytecode class without
  // one makes plain objects. Null for classes without instances.
  ASObject* createInstance(Player* player);
  // The class's constructor function, null until the class code sets one.
  ASObject* constructor() const { return constructor_.get(); }
  void setConstructor(ASObject* function) { constructor_ = function; }

  // Native members every instance finds through its class: added once by name (a second add
  // replaces the first); found in this class or up its bases.
  bool addMember(const String& name, const ASValue& value);
  bool findBuiltinMember(const StringI& name, ASValue* out) const;
  bool addBuiltinMember(const StringI& name, const ASValue& value) { return builtins_.set(name, value); }
  // This class's own table only.
  bool findOwnBuiltinMember(const StringI& name, ASValue* out) const { return builtins_.get(name, out); }
  // The plain object scripts reach as the class's "prototype" (made on first use; null before):
  // members stored on it are found by instances after the built-in members of their class.
  ASObject* prototypeObject() const { return prototype_.get(); }
  // This class or one of its bases is cls.
  bool derivesFrom(const ASClass* cls) const;
  // derivesFrom, or an interface of this class or of a base (or a base of such an interface) is cls.
  bool isSubclassOf(const ASClass* cls) const;
  // A bytecode class (one with an instance description).
  bool hasInstanceInfo() const { return hasInstanceInfo_; }
  void setHasInstanceInfo(bool has) { hasInstanceInfo_ = has; }
  // A bytecode class whose body is completed on first use (getClass with initialisation).
  bool initializationPending() const { return initializationPending_; }
  void setInitializationPending(bool pending) { initializationPending_ = pending; }
  // Completes a bytecode class once (bases first) and runs its static initialiser.
  void initialize();
  // Registered natively: called as a function it is called, not cast.
  bool isNative() const { return native_; }
  void setNative(bool native) { native_ = native; }
  // A conversion class (String, Number, int, uint, Boolean): called as a function it converts.
  bool isConversion() const { return conversion_; }
  void setConversion(bool conversion) { conversion_ = conversion; }
  bool pooled() const { return pooled_; }
  int poolSize() const { return pool_.size(); }

  // The definition a symbol class binds, held weakly, and its character id; null when unbound
  // or when the definition has gone.
  CharacterDef* definition() const { return definition_.get(); }
  int definitionId() const { return definitionId_; }
  void bindDefinition(int id, CharacterDef* definition);
  // The instance description: the slot layout of its instances. Null for native classes.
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
  // with (by the trait's value or type); traitId -1 finds the slot by name.
  bool addInstanceTrait(const StringI& name, const ASValue& initialValue, int traitId = -1);
  // Binds an object to this class once: an object that already has a slot layout keeps it.
  // Otherwise the object takes this class and its instance description, and its slots (or, for
  // names the layout gives no slot, its members) start with the instance traits of every class
  // of the chain, from the root down, so that a subclass's value of a name wins.
  void initializeInstance(ASObject* object);
  // Gives a bytecode static method of that name (outside private namespaces) a native function
  // run instead of its code; false when the class has no such method.
  bool replaceStaticMethod(const String& methodName, NativeCallback callback, void* userData);

  // The natives of a class scripts never instantiate: a creation function that makes no
  // instance and a constructor that does nothing.
  static ASObject* newNoInstance(Player* player);
  static void constructNothing(const FunctionCall& call);

 private:
  void layOutInstance();
  void layOutStatics();
  void setStaticValues();

  String name_;
  smart_ptr<ASClass> base_;
  smart_ptr<ASObject> constructor_;
  NewOp newOp_ = nullptr;
  hash<StringI, ASValue, stringi_hash_functor<StringI>> builtins_;
  bool hasInstanceInfo_ = false;
  bool initializationPending_ = false;
  bool initializing_ = false;
  bool native_ = false;
  bool conversion_ = false;
  bool pooled_ = false;
  weak_ptr<CharacterDef> definition_;
  int definitionId_ = -1;
  struct InstanceTrait {
    StringI name;
    ASValue initialValue;
    int traitId;
  };
  std::unique_ptr<instance_info> ownedInfo_;
  instance_info* instanceInfo_ = nullptr;
  smart_ptr<abc_def> abc_;
  int instanceIndex_ = -1;
  weak_ptr<ASPackage> package_;
  array<smart_ptr<ASClass>> interfaces_;
  array<InstanceTrait> instanceTraits_;
  array<smart_ptr<ASObject>> pool_;
  smart_ptr<ASObject> prototype_;
};

// The plain scope object of activations and catch blocks.
class ScriptScope : public ASObject {
 public:
  ScriptScope(Player* player, int slotCount);
  // A method's activation: its slots named by the method's traits (the method is held for its layout).
  ScriptScope(Player* player, int slotCount, AS3Function* method);
  bool is(int classId) const override { return classId == kClassScriptScope; }
  String toString() override { return String("[object ScriptScope]"); }

 private:
  smart_ptr<ASObject> method_;
};

}  // namespace flinta
