/*
 * Implements ActionScript 3 class objects and the layouts that map trait ids to slots. After
 * setAbc ties a class to its bytecode, initialize() brings up the base class, lays out instance
 * and static traits, fills in static values, runs the static initialiser and notifies the engine.
 * Objects are made in two steps: createInstance allocates or reuses one, and initializeInstance
 * attaches the slot layout and writes starting values, base classes first. Variables live in the
 * object's own slots, while methods and accessors sit in shared slots kept by the layout. The
 * collector works through markReferences and clearRefs.
 */
#include "libs/flinta/as3_types.h"

#include <cstdio>

#include "libs/flinta/abc_def.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as_display_objects.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/bitmap_character_def.h"
#include "libs/flinta/character_def.h"
#include "libs/flinta/log.h"
#include "libs/flinta/movie_definition.h"
#include "libs/flinta/player.h"
#include "libs/flinta/sprite.h"

namespace flinta {

namespace {

// The value a slot or const trait starts with: its constant, or by its declared type.
ASValue traitInitialValue(abc_def* abc, const traits_info& t) {
  ASValue value;
  switch (t.valueKind) {
    case 1:
    case 3:
    case 4:
    case 6:
    case 10:
    case 11:
    case 12:
      return abc->constantValue(t.valueKind, t.valueIndex);
    case 8:
      value.setObject(nullptr);
      return value;
    // Kind 0 ends here with the default value and never consults the declared type; kinds not
    // listed go on to the type test below.
    case 0:
      return value;
    default:
      break;
  }
  // For a slot or const trait, index names the declared type; in method and class traits the same
  // field is a method or class index. Zero or less means no type is named.
  if (t.index <= 0) return value;
  const String& type = abc->nameText(t.index);
  if (type == "Boolean") {
    value.setBool(false);
  } else if (type == "int" || type == "uint" || type == "Number") {
    value.setNumber(0.0);
  } else {
    value.setObject(nullptr);
  }
  return value;
}

bool isPrivateName(abc_def* abc, int multinameIndex) {
  const multiname& m = abc->multinameAt(multinameIndex);
  // The range test comes first so that namespaceAt is not asked for index 0.
  return m.ns > 0 && abc->namespaceAt(m.ns).kind == namespac::kPrivate;
}

}  // namespace

ASClass::ASClass(const String& name, ASClass* base, Player* player) : ASFunction(player), name_(name), base_(base) {}

// This form leaves base_ unset, and a constructor value that is not a function is ignored, which
// makes call() do nothing.
ASClass::ASClass(Player* player, const String& name, NewOp newOp, const ASValue& constructor, bool pooled)
    : ASFunction(player), name_(name), newOp_(newOp), native_(true), pooled_(pooled) {
  if (constructor.isFunction()) constructor_ = constructor.toFunction();
}

ASClass::~ASClass() = default;

String ASClass::toString() {
  // Names come from bytecode: the text is bounded as a 128-byte buffer would bound it.
  String text("<class ");
  // The 8 counts "<class " and ">", and 127 leaves one byte for a terminator. A 200-character name
  // is cut to 119, giving 7 + 119 + 1 = 127 characters.
  const int room = 127 - 8;
  text += name_.length() > room ? String(name_.c_str(), room) : name_;
  text += ">";
  return text;
}

// The class's own name and "prototype" are answered before ordinary members, so a member stored
// under either name is not reached from here.
bool ASClass::getMember(const StringI& name, ASValue* out) {
  if (static_cast<const String&>(name) == name_) {
    out->setObject(this);
    return true;
  }
  if (static_cast<const String&>(name) == "prototype") {
    // Built on first request and then cached, so later lookups return the same object. It is set
    // up as an instance of Object when the engine has that class, and stays a plain object
    // otherwise.
    if (!prototype_) {
      Player* player = getPlayer();
      prototype_ = new ASObject(player);
      ASClass* object = player ? player->as3Engine().getClass(String(""), String("Object"), false) : nullptr;
      if (object) object->initializeInstance(prototype_.get());
    }
    out->setObject(prototype_.get());
    return true;
  }
  return ASObject::getMember(name, out);
}

// Arguments are forwarded by count and first index within the caller's environment, so nothing is
// copied here. Without a constructor the result is left untouched.
void ASClass::call(const FunctionCall& c) {
  if (!constructor_) return;
  ASValue function(constructor_.get());
  call_method(c.result, function, c.env, c.thisObject, c.argCount, c.firstArgIndex, name_.c_str());
}

void ASClass::markReferences() {
  ASObject::markReferences();
  if (base_) base_->markReachable();
  if (constructor_) constructor_->markReachable();
  for (const smart_ptr<ASClass>& iface : interfaces_) iface->markReachable();
  for (auto it = builtins_.begin(); it != builtins_.end(); ++it) it.value().markReachable();
  for (const InstanceTrait& trait : instanceTraits_) trait.initialValue.markReachable();
  // Pooled instances were unregistered from the player in createInstance, so the class has to mark
  // them itself. Entries are never null, because createInstance adds only objects it really made.
  for (const smart_ptr<ASObject>& pooled : pool_) pooled->markReachable();
  if (prototype_) prototype_->markReachable();
  if (abc_) abc_->markReachable();
  // Shared slots hold the methods and accessors of the layout, including those inherited from base
  // classes.
  if (instanceInfo_) {
    for (int i = 0; i < instanceInfo_->sharedSlotCount(); ++i) instanceInfo_->sharedSlot(i)->markReachable();
  }
}

void ASClass::clearRefs(int32_t stamp) {
  ASObject::clearRefs(stamp);
  for (auto it = builtins_.begin(); it != builtins_.end(); ++it) it.value().dropIfCollected(stamp);
  // Pooled instances hold their class: a dying class lets them go, or neither is ever freed.
  for (int i = pool_.size() - 1; i >= 0; --i) {
    if (pool_[i]->stamp() < stamp) pool_.remove(i);
  }
  if (prototype_ && prototype_->stamp() < stamp) prototype_ = nullptr;
}

String ASClass::fullName() const {
  ASPackage* owner = package();
  if (!owner || owner->name().empty()) return name_;
  String text(owner->name());
  text += ".";
  text += name_;
  return text;
}

// A class counts as derived from itself. Interfaces are not considered, and a null cls gives false
// because the loop never compares a null c.
bool ASClass::derivesFrom(const ASClass* cls) const {
  for (const ASClass* c = this; c; c = c->base()) {
    if (c == cls) return true;
  }
  return false;
}

// Adds interfaces to the base chain walk. If A lists interface B and B lists C, A.isSubclassOf(C)
// is true while A.derivesFrom(C) is false.
bool ASClass::isSubclassOf(const ASClass* cls) const {
  if (!cls) return false;
  for (const ASClass* c = this; c; c = c->base()) {
    if (c == cls) return true;
    for (const smart_ptr<ASClass>& iface : c->interfaces_) {
      // Interfaces extend interfaces through their own lists; the chain is finite because a
      // class never lists itself among what it builds on (a cycle is cut by depth).
      if (iface.get() != c && iface->derivesFrom(cls)) return true;
      for (const smart_ptr<ASClass>& inner : iface->interfaces_) {
        if (inner.get() != iface.get() && inner->derivesFrom(cls)) return true;
      }
    }
  }
  return false;
}

bool ASClass::addMember(const String& name, const ASValue& value) {
  Player* player = getPlayer();
  // The player's permanent copy of the name is preferred as the key; without a player the caller's
  // string is used.
  const String* interned = player ? player->permanentStrings().get(name) : nullptr;
  return builtins_.set(StringI(interned ? *interned : name), value);
}

// The nearest class wins, so a subclass's entry hides one of the same name in its base.
bool ASClass::findBuiltinMember(const StringI& name, ASValue* out) const {
  for (const ASClass* c = this; c; c = c->base()) {
    if (c->builtins_.get(name, out)) return true;
  }
  return false;
}

void ASClass::bindDefinition(int id, CharacterDef* definition) {
  definitionId_ = id;
  definition_ = definition;
}

ASPackage* ASClass::package() const { return package_.get(); }

void ASClass::setPackage(ASPackage* package) { package_ = package; }

void ASClass::setInstanceInfo(std::unique_ptr<instance_info> info) {
  // The flag must be taken before the move, since info is null afterwards.
  hasInstanceInfo_ = info != nullptr;
  ownedInfo_ = std::move(info);
  instanceInfo_ = ownedInfo_.get();
}

void ASClass::setAbc(abc_def* abc, int instanceIndex) {
  abc_ = abc;
  instanceIndex_ = instanceIndex;
  // This layout belongs to the abc, unlike the one from setInstanceInfo; layOutInstance tells the
  // two apart by ownedInfo_.
  instanceInfo_ = abc ? abc->instance(instanceIndex) : nullptr;
  hasInstanceInfo_ = instanceInfo_ != nullptr;
}

// A negative traitId means the slot is to be found by name when an instance is initialised.
bool ASClass::addInstanceTrait(const StringI& name, const ASValue& initialValue, int traitId) {
  return instanceTraits_.push_back(InstanceTrait{name, initialValue, traitId});
}

// A bound symbol takes precedence over newOp_ and the pool. The result has no slots from this
// class yet; initializeInstance adds them. Callers must expect null, for instance when the class
// has neither a factory nor instance info.
ASObject* ASClass::createInstance(Player* player) {
  if (!player) return nullptr;
  if (CharacterDef* symbol = definition_.get()) {
    if (symbol->is(kClassMovieDefinitionSub)) {
      return player->createSpriteInstance(static_cast<MovieDefinitionSub*>(symbol), nullptr, nullptr, definitionId_);
    }
    // A bitmap symbol's class makes bitmap data that shows the symbol's bitmap (its constructor
    // then keeps that texture); other definitions (a shape bound to a class) make no instance.
    if (symbol->is(kClassBitmapCharacterDef)) {
      auto* data = new ASBitmapData(player);
      if (BitmapInfo* bitmap = static_cast<BitmapCharacterDef*>(symbol)->getBitmapInfo()) {
        data->adopt(bitmap->getWidth(), bitmap->getHeight(), bitmap);
      }
      return data;
    }
    return nullptr;
  }
  if (!pooled_) {
    if (newOp_) return newOp_(player);
    return hasInstanceInfo_ ? new ASObject(player) : nullptr;
  }
  for (int i = pool_.size() - 1; i >= 0; --i) {
    // A count of 1 means that only the pool still holds the object, so it is free for reuse.
    if (pool_[i]->refCount() != 1) continue;
    // This extra reference keeps the object alive between its removal and its return to the pool.
    // With [a, b, c] and c in use, b is taken and the pool becomes [a, c, b].
    smart_ptr<ASObject> reused = pool_[i];
    pool_.remove(i);
    pool_.push_back(reused);
    // The current stamp keeps clearRefs from treating the reused object as left over from an
    // earlier collection.
    reused->setStamp(player->collectionStamp());
    // The previous user's members stay alive outside the collector otherwise.
    reused->clearMembers();
    return reused.get();
  }
  if (!newOp_) return nullptr;
  smart_ptr<ASObject> made(newOp_(player));
  if (!made || !pool_.push_back(made)) return made.get();
  // The pool owns its instances from now on.
  player->unregisterObject(made.get());
  return made.get();
}

void ASClass::initializeInstance(ASObject* object) {
  // An object that already has a layout is left alone, so the first class to initialise it
  // determines its slots.
  if (!object || object->hasSlotLayout()) return;
  object->setClass(this);
  if (!instanceInfo_) return;
  // The slots are sized once, by this class's layout; the bases' traits land in the same layout.
  if (!object->setSlotLayout(instanceInfo_, instanceInfo_->slotCount())) {
    logError("initializeInstance: no slots for an instance of %s\n", name_.c_str());
    return;
  }
  array<const ASClass*> chain;
  for (const ASClass* c = this; c; c = c->base()) {
    if (!chain.push_back(c)) return;
  }
  // Root first, so that where a subclass and a base set the same slot, the subclass's value is
  // written last and stays.
  for (int i = chain.size() - 1; i >= 0; --i) {
    for (const InstanceTrait& trait : chain[i]->instanceTraits_) {
      const int traitId = trait.traitId >= 0 ? trait.traitId : instanceInfo_->getTraitIdByName(trait.name);
      const int slot = traitId >= 0 ? instanceInfo_->getSlotIndex(traitId) : -1;
      // A trait without a usable slot is kept as a member under its name, so its starting value is
      // not lost.
      if (slot < 0 || !object->setSlotValue(slot, trait.initialValue)) object->setMember(trait.name, trait.initialValue);
    }
  }
}

void ASClass::layOutInstance() {
  instance_info* layout = instanceInfo_;
  if (!layout || layout->laidOut) return;
  // Set before the work starts: a second run would append the instance traits again.
  layout->laidOut = true;
  array<ASClass*> chain;
  for (ASClass* c = this; c; c = c->base()) chain.push_back(c);
  // Slots and shared slots, root first, so that a subclass keeps its bases' slot numbers.
  for (int i = chain.size() - 1; i >= 0; --i) {
    ASClass* c = chain[i];
    abc_def* abc = c->abc_.get();
    instance_info* info = c->instanceInfo_;
    // A base with a layout of its own from setInstanceInfo adds no slots here; this class is
    // exempt from that test.
    if (!abc || !info || (c != this && c->ownedInfo_)) continue;
    for (const traits_info& t : info->traits()) {
      const int id = abc->nameId(t.name);
      const StringI name(abc->nameText(t.name));
      abc->recordTraitName(t.name);
      if (t.isMethodLike()) {
        // The lookup lets a getter and setter of one name share an entry, and lets an override
        // reuse the index its base was given.
        if (layout->getSharedSlotIndex(id) < 0) layout->addSharedSlot(id, name, ASValue());
      } else if (t.slotId == 0 && layout->getSlotIndex(id) < 0 && layout->slotCount() < abc_def::kMaxSlots - 1) {
        layout->addSlot(id, name);
      }
    }
  }
  // Shared values, root first: a subclass's method overrides its base's in this layout only.
  for (int i = chain.size() - 1; i >= 0; --i) {
    ASClass* c = chain[i];
    abc_def* abc = c->abc_.get();
    instance_info* info = c->instanceInfo_;
    if (!abc || !info) continue;
    for (const traits_info& t : info->traits()) {
      if (!t.isMethodLike()) continue;
      // The index is -1 if the first pass reserved nothing for this name; sharedSlot then returns
      // null and the trait is skipped.
      ASValue* shared = layout->sharedSlot(layout->getSharedSlotIndex(abc->nameId(t.name)));
      AS3Function* method = abc->method(t.index);
      if (!shared || !method) continue;
      if (t.traitKind() == traits_info::kMethod) {
        shared->setObject(method);
      } else if (t.traitKind() == traits_info::kGetter) {
        shared->setGetter(method);
      } else {
        shared->setSetter(method);
      }
    }
  }
  // This class's own instance variables and the values they start with.
  if (abc_def* abc = abc_.get()) {
    // Base traits are not repeated here, since each base keeps its own list and initializeInstance
    // walks the whole chain.
    for (const traits_info& t : layout->traits()) {
      if (t.traitKind() != traits_info::kSlot && t.traitKind() != traits_info::kConst) continue;
      // A trait with an explicit slot id is passed as -2, which sends initializeInstance to the
      // lookup by name.
      addInstanceTrait(StringI(abc->nameText(t.name)), traitInitialValue(abc, t), t.slotId == 0 ? abc->nameId(t.name) : -2);
    }
  }
}

void ASClass::layOutStatics() {
  abc_def* abc = abc_.get();
  ObjectInfo* statics = abc ? abc->classInfo(instanceIndex_) : nullptr;
  if (!statics || statics->laidOut) return;
  statics->laidOut = true;
  // Explicit slot ids first, then the traits without one.
  for (const traits_info& t : statics->traits()) {
    abc->recordTraitName(t.name);
    const int kind = t.traitKind();
    if ((kind == traits_info::kSlot || kind == traits_info::kConst) && t.slotId > 0) {
      const int id = abc->nameId(t.name);
      if (statics->getSlotIndex(id) < 0) statics->addSlotAt(id, StringI(abc->nameText(t.name)), t.slotId);
    }
  }
  for (const traits_info& t : statics->traits()) {
    // Method-like traits stay in this pass even with a positive slotId, because the first pass
    // places only variables and constants.
    if (t.slotId > 0 && !t.isMethodLike()) continue;
    const int id = abc->nameId(t.name);
    if (statics->getSlotIndex(id) < 0 && statics->slotCount() < abc_def::kMaxSlots - 1) {
      statics->addSlot(id, StringI(abc->nameText(t.name)));
    }
  }
}

// Static slots live on the class object itself. Their number is fixed by setSlotLayout, so
// layOutStatics has to run first.
void ASClass::setStaticValues() {
  abc_def* abc = abc_.get();
  ObjectInfo* statics = abc ? abc->classInfo(instanceIndex_) : nullptr;
  if (!statics || !setSlotLayout(statics, statics->slotCount())) return;
  for (const traits_info& t : statics->traits()) {
    const StringI name(abc->nameText(t.name));
    const int slot = statics->getSlotIndex(abc->nameId(t.name));
    ASValue value;
    // Starting from the current value lets a getter and a setter of the same name end up in one
    // slot instead of the second replacing the first.
    if (slot >= 0) getSlotValue(slot, &value);
    switch (t.traitKind()) {
      case traits_info::kSlot:
      case traits_info::kConst:
        value = traitInitialValue(abc, t);
        break;
      case traits_info::kMethod:
      case traits_info::kFunction:
        value.setObject(abc->method(t.index));
        break;
      case traits_info::kGetter:
        value.setGetter(abc->method(t.index));
        break;
      case traits_info::kSetter:
        value.setSetter(abc->method(t.index));
        break;
      case traits_info::kClass:
        value.setObject(abc->classAt(t.index));
        break;
      default:
        continue;
    }
    if (slot < 0 || !setSlotValue(slot, value)) setMember(name, value);
  }
}

void ASClass::initialize() {
  if (!initializationPending_ || initializing_) return;
  // Cleared before any work, so a nested call returns at once. A class that lacks its abc, layout
  // or player is not tried again either.
  initializationPending_ = false;
  abc_def* abc = abc_.get();
  Player* player = abc ? abc->getPlayer() : nullptr;
  if (!instanceInfo_ || !abc || !player) return;
  // Held while its static initialiser runs, which may drop the last outside reference.
  smart_ptr<ASClass> hold(this);
  initializing_ = true;
  if (AS3Function* ctor = abc->method(instanceInfo_->instanceInit)) constructor_ = ctor;
  // The base comes first so that its layout, instance traits and static initialiser are done
  // before this class builds on them.
  if (base_ && base_->initializationPending()) base_->initialize();
  if (AS3Function* ctor = abc->method(instanceInfo_->instanceInit)) ctor->setOwnerClass(this);
  for (const traits_info& t : instanceInfo_->traits()) {
    if (AS3Function* method = t.isMethodLike() ? abc->method(t.index) : nullptr) method->setOwnerClass(this);
  }
  layOutInstance();
  layOutStatics();
  // Must precede the static initialiser, whose own assignments would otherwise be overwritten by
  // the default values.
  setStaticValues();
  ObjectInfo* statics = abc->classInfo(instanceIndex_);
  const int init = statics ? statics->initIndex : -1;
  if (AS3Function* staticInit = abc->method(init)) {
    // Keeps the initialiser alive during its own call and until dropMethod has released the abc's
    // entry.
    smart_ptr<AS3Function> held(staticInit);
    staticInit->setOwnerClass(this);
    ASEnvironment env(player);
    ASValue result;
    call_method(&result, ASValue(static_cast<ASObject*>(staticInit)), &env, this, 0, env.topIndex(), "StaticInit");
    // Static initialisers run once.
    abc->dropMethod(init);
    statics->initIndex = -1;
  }
  initializing_ = false;
  // The host binds its natives to the complete class (replaceStaticMethod, built-in members).
  player->as3Engine().notifyClassInitialized(this);
}

// Matches plain static methods by name, passing over accessors and private names. The replacement
// is attached to the method object, so slots that already point to it need no change. Returns
// false when nothing matches.
bool ASClass::replaceStaticMethod(const String& methodName, NativeCallback callback, void* userData) {
  abc_def* abc = abc_.get();
  ObjectInfo* statics = abc ? abc->classInfo(instanceIndex_) : nullptr;
  if (!statics) return false;
  for (const traits_info& t : statics->traits()) {
    if (t.traitKind() != traits_info::kMethod || isPrivateName(abc, t.name)) continue;
    if (abc->nameText(t.name) != methodName) continue;
    AS3Function* method = abc->method(t.index);
    if (!method) continue;
    smart_ptr<ASObject> native(new ASCppFunction(getPlayer(), callback, userData));
    method->setNativeReplacement(native.get());
    return true;
  }
  return false;
}

// Used as a NewOp, this makes createInstance return null for a class without a bound symbol.
ASObject* ASClass::newNoInstance(Player*) { return nullptr; }

void ASClass::constructNothing(const FunctionCall&) {}

ScriptScope::ScriptScope(Player* player, int slotCount) : ASObject(player) {
  // With no layout, these slots can be reached by index but not by trait id.
  setSlotLayout(nullptr, slotCount);
}

ScriptScope::ScriptScope(Player* player, int slotCount, AS3Function* method) : ASObject(player), method_(method) {
  setSlotLayout(method ? method->activationLayout() : nullptr, slotCount);
}

void ObjectInfo::addSlotAt(int traitId, const StringI& name, int index) {
  slotByTrait_.set(traitId, index);
  // Grows the count to cover the index, leaving gaps if needed: index 5 with a count of 3 gives 6,
  // and the next addSlot takes slot 6.
  if (index + 1 > slotCount_) slotCount_ = index + 1;
  addTraitName(traitId, name);
}

// Returns -1 for an unknown id. Shared slots are kept in a separate map, so a method's id is not
// found here.
int ObjectInfo::getSlotIndex(int traitId) const {
  int index = -1;
  return slotByTrait_.get(traitId, &index) ? index : -1;
}

int ObjectInfo::getTraitIdByName(const String& name) const {
  int id = -1;
  return traitByName_.get(name, &id) ? id : -1;
}

void ObjectInfo::addSlot(int traitId, const StringI& name) {
  slotByTrait_.set(traitId, slotCount_++);
  if (!name.empty()) traitByName_.set(name, traitId);
}

void ObjectInfo::addTraitName(int traitId, const String& name) {
  // Unnamed traits stay reachable by id but are kept out of the name map, where they would all
  // compete for one key.
  if (!name.empty()) traitByName_.set(name, traitId);
}

int instance_info::getSharedSlotIndex(int traitId) const {
  int index = -1;
  return sharedByTrait_.get(traitId, &index) ? index : -1;
}

// Out-of-range indexes, including the -1 from getSharedSlotIndex, give null, so the two calls can
// be chained without a check between them.
const ASValue* instance_info::sharedSlot(int index) const {
  return index >= 0 && index < shared_.size() ? &shared_[index] : nullptr;
}

ASValue* instance_info::sharedSlot(int index) { return index >= 0 && index < shared_.size() ? &shared_[index] : nullptr; }

void instance_info::addSharedSlot(int traitId, const StringI& name, const ASValue& value) {
  // The size before the push is the index the new value will have, so these two lines must keep
  // their order.
  sharedByTrait_.set(traitId, shared_.size());
  shared_.push_back(value);
  addTraitName(traitId, name);
}

}  // namespace flinta
