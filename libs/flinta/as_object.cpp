/*
 * Stores and finds the members of script objects. Access by name runs through readNamed and
 * writeNamed: the class's handler for standard members comes first, then getMember or setMember
 * work on the table of interned names, with built-ins and class prototypes as further places to
 * read from. Access by trait id tries the object's slots and the layout's shared slots before
 * falling back to the name. Objects register with their player, are marked by stamp during a
 * collection, and move their names to the global string cache when detached.
 */
#include "libs/flinta/as_object.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/number_text.h"
#include "libs/flinta/player.h"
#include "libs/flinta/standard_members.h"

namespace flinta {
namespace {

// Member keys are interned Strings; the member operations take them as the case-insensitive form,
// which adds no data to String.
const StringI& asStringI(const String& s) { return static_cast<const StringI&>(s); }

// Inside the class, the member function getStandardMember hides the free function of that name;
// this wrapper is how the methods reach the lookup by name. A negative result means no standard
// member.
int standardMemberOf(const String& name) { return getStandardMember(name); }

array<StringI>*& eventNames() {
  static array<StringI>* names = nullptr;
  return names;
}

}  // namespace

void makeEventNames() {
  // The position is the event id, so entries may not be reordered: id 1 gives onPress and id 24
  // gives onLoadInit.
  static const char* const kNames[EventId::kEventCount] = {
      "INVALID",       "onPress",      "onRelease",    "onRelease_Outside", "onRoll_Over",    "onRoll_Out",
      "onDrag_Over",   "onDrag_Out",   "onKeyPress",   "onInitialize",      "onLoad",         "onUnload",
      "onEnterFrame",  "onMouseDown",  "onMouseUp",    "onMouseMove",       "onKeyDown",      "onKeyUp",
      "onData",        "onConstruct",  "onSetFocus",   "onKillFocus",       "onLoadComplete", "onLoadError",
      "onLoadInit",    "onLoadProgress", "onLoadStart"};
  if (eventNames()) return;
  // Built in memory from allocObject, so clearEventNames has to run the destructor and free it by
  // hand; a plain delete would not match.
  auto* names = new (allocObject(sizeof(array<StringI>))) array<StringI>();
  for (const char* name : kNames) names->push_back(StringI(name));
  eventNames() = names;
}

void clearEventNames() {
  array<StringI>* names = eventNames();
  if (!names) return;
  names->~array<StringI>();
  freeMemory(names);
  eventNames() = nullptr;
}

const StringI& eventFunctionName(int id) {
  static const StringI empty{};
  const array<StringI>* names = eventNames();
  // Ids out of range, and calls before makeEventNames or after clearEventNames, get the empty
  // name, which onEvent treats as no handler.
  if (!names || id < 0 || id >= names->size()) return empty;
  return (*names)[id];
}

ASObject::ASObject(Player* player) : player_(player) {
  if (player_) player_->registerObject(this);
}

ASObject::~ASObject() {
  slots_.release_buffer();
  if (members_) {
    // members_ is null before the values go, so code run by their release finds an object without
    // members, not a half-destroyed table.
    MemberTable* table = members_;
    members_ = nullptr;
    table->~MemberTable();
    freeMemory(table);
  }
}

String ASObject::toString() {
  if (!class_) return String("[object Object]");
  String text("[object ");
  text += class_->name();
  text += "]";
  return text;
}

double ASObject::toNumber() {
  const String text = toString();
  double value = 0;
  return parseWholeNumber(text.c_str(), &value) ? value : std::nan("");
}

void ASObject::constructAS3() {
  if (!class_ || !player_) return;
  ASValue constructor(class_->constructor());
  ASFunction* function = constructor.toFunction();
  if (!function) return;
  smart_ptr<ASObject> hold = this;
  ASEnvironment env(player_);
  ASValue ignored;
  function->call(FunctionCall(&ignored, this, &env, 0, env.topIndex(), "<constructor>"));
}

bool ASObject::setStandardMember(int memberId, const ASValue& value) {
  (void)memberId;
  (void)value;
  return false;
}

bool ASObject::getStandardMember(int memberId, ASValue* out) {
  (void)memberId;
  (void)out;
  return false;
}

// The table keeps a pointer to the key's String, so a stored name must outlive the table:
// permanent names serve as they are, others are replaced by the cache's copy. Lookups alone may
// point at a temporary, as findOwnMember and deleteMember do.
const String* ASObject::intern(const String& name) const {
  if (name.isPermanent()) return &name;
  PermanentStringCache& cache = player_ ? player_->permanentStrings() : globalStringCache();
  const String* interned = cache.get(name);
  if (!interned) logError("flinta: can't intern member name '%s'\n", name.c_str());
  return interned;
}

ASValue* ASObject::findOwnMember(const StringI& name) const {
  return members_ ? members_->find_value(StringIPointer{&name}) : nullptr;
}

bool ASObject::changeMemberFlags(const StringI& name, uint8_t set, uint8_t clear) {
  ASValue* member = findOwnMember(name);
  if (!member) return false;
  // Clearing comes first, so a bit in both masks ends up set. Flags 5 with set 2 and clear 1
  // become 6.
  member->setFlags(static_cast<uint8_t>((member->flags() & ~clear) | set));
  return true;
}

void ASObject::changeAllMemberFlags(uint8_t set, uint8_t clear) {
  if (!members_) return;
  for (auto it = members_->begin(); it != members_->end(); ++it) {
    ASValue& member = it.value();
    member.setFlags(static_cast<uint8_t>((member.flags() & ~clear) | set));
  }
}

void ASObject::reserveMembers(int count) {
  if (!members_) members_ = new (allocObject(sizeof(MemberTable))) MemberTable();
  // Changing the capacity can move stored values, so pointers into the table count as stale.
  ++memberTableChanges_;
  members_->set_capacity(count);
}

bool ASObject::getMember(const StringI& name, ASValue* out) {
  if (getBuiltinMember(kBuiltinObject, name, out)) return true;
  if (const ASValue* own = findOwnMember(name)) {
    *out = *own;
    // A stored property is handed out bound to this object, so reading it runs the getter here.
    if (out->isProperty()) out->setPropertyTarget(this);
    return true;
  }
  // Two passes: the built-ins of the whole class chain come before any prototype, so a base
  // class's built-in hides a derived prototype's member of that name.
  for (ASClass* cls = class_.get(); cls; cls = cls->base()) {
    if (cls->findBuiltinMember(name, out)) return true;
  }
  for (ASClass* cls = class_.get(); cls; cls = cls->base()) {
    const ASObject* prototype = cls->prototypeObject();
    if (const ASValue* member = prototype ? prototype->findOwnMember(name) : nullptr) {
      *out = *member;
      return true;
    }
  }
  return false;
}

void ASObject::clearMembers() {
  if (members_) members_->clear();
  ++memberTableChanges_;
}

bool ASObject::readNamed(const StringI& name, ASValue* out) {
  const int id = standardMemberOf(name);
  if (id >= 0 && getStandardMember(id, out)) return true;
  return getMember(name, out);
}

bool ASObject::writeNamed(const StringI& name, const ASValue& value) {
  const int id = standardMemberOf(name);
  if (id >= 0 && setStandardMember(id, value)) return true;
  return setMember(name, value);
}

bool ASObject::setMember(const StringI& name, const ASValue& value) {
  const String* interned = intern(name);
  if (!interned) return false;
  const StringIPointer key{interned};
  const ASValue* existing = members_ ? members_->find_value(key) : nullptr;
  if (!existing) {
    // The hook runs before the table is touched and may itself create the table, hence the test
    // for null after it.
    onMemberSet(name, value);
    if (!members_) members_ = new (allocObject(sizeof(MemberTable))) MemberTable();
    ++memberTableChanges_;
    // The hook may have stored the member itself.
    if (!members_->set(key, value)) logError("flinta: can't store member '%s'\n", interned->c_str());
    return true;
  }
  if (existing->isProperty()) {
    ASValue bound;
    // Reading first yields the property bound to this object, so its setter runs here; the stored
    // property itself is not replaced.
    if (readNamed(name, &bound) && bound.isProperty()) bound.setPropertyValue(value);
    return true;
  }
  const uint64_t changes = memberTableChanges_;
  onMemberSet(name, value);
  // A hook that added or removed members may have moved the value: look it up again then.
  ASValue* stored = changes == memberTableChanges_ ? const_cast<ASValue*>(existing) : members_->find_value(key);
  // A read-only member keeps its value and the write still returns true. If the hook removed the
  // member, nothing is stored.
  if (stored && !(stored->flags() & kReadOnly)) {
    *stored = value;
    ++memberStores_;
  }
  return true;
}

bool ASObject::deleteMember(const StringI& name) {
  if (!members_) return false;
  auto it = members_->find(StringIPointer{&name});
  if (it == members_->end()) return false;
  members_->erase(it);
  ++memberTableChanges_;
  return true;
}

bool ASObject::getMemberByKey(const ASValue& key, ASValue* out) {
  const StringI name(key.convertToString());
  return readNamed(name, out);
}

bool ASObject::setMemberByKey(const ASValue& key, const ASValue& value) {
  const StringI name(key.convertToString());
  return writeNamed(name, value);
}

bool ASObject::deleteMemberByKey(const ASValue& key) {
  const StringI name(key.convertToString());
  return deleteMember(name);
}

bool ASObject::firstMember(ASValue* out) {
  if (!members_ || members_->empty()) {
    out->setUndefined();
    return false;
  }
  out->setString(*members_->begin().key().string);
  return true;
}

// Walks with key as the cursor: out gets the name at key, and key moves to the following one. With
// members a then b, the first call gives out a, key b and true; the second gives out b and false.
// So false can still come with the last name in out, unless key was not found, when out is left
// alone.
bool ASObject::nextMember(ASValue* key, ASValue* out) {
  if (!members_) return false;
  const StringI name(key->convertToString());
  auto it = members_->find(StringIPointer{&name});
  if (it == members_->end()) return false;
  out->setString(*it.key().string);
  ++it;
  if (it == members_->end()) {
    key->setString("");
    return false;
  }
  key->setString(*it.key().string);
  return true;
}

bool ASObject::onEvent(const EventId& event) {
  // Without a player there is nothing to run the handler in.
  if (!player_ || player_->isAS3()) return false;
  const StringI& name = eventFunctionName(event.id);
  if (name.empty()) return false;
  ASValue handler;
  if (!readNamed(name, &handler)) return false;
  smart_ptr<ASObject> hold = this;
  ASEnvironment env(player_, event.argCount);
  // Pushed last to first, so the first argument ends on top and topIndex() can serve as its index.
  for (int i = event.argCount - 1; i >= 0; --i) env.push(event.args[i]);
  if (ASFunction* function = handler.toFunction()) {
    ASValue result;
    function->call(FunctionCall(&result, this, &env, event.argCount, env.topIndex(), "???"));
  }
  // True means the member exists, even when it holds no function.
  return true;
}

void ASObject::enumerateMembers(array<ASValue>* names) {
  if (!members_) return;
  for (auto it = members_->begin(); it != members_->end(); ++it) {
    if (it.value().flags() & kNotEnumerated) continue;
    ASValue name;
    name.setString(*it.key().string);
    names->push_back(name);
  }
}

void ASObject::clearRefs(int32_t stamp) {
  ++memberStores_;
  if (members_) {
    for (auto it = members_->begin(); it != members_->end(); ++it) it.value().dropIfCollected(stamp);
  }
  for (ASValue& slot : slots_) slot.dropIfCollected(stamp);
}

void ASObject::markReachable() {
  if (!player_) {
    stamp_ = INT32_MAX;
    return;
  }
  // An object already stamped in this round is not queued again, which ends cycles: two objects
  // pointing at each other are each queued once. Queueing instead of descending keeps the call
  // depth flat on long chains.
  if (stamp_ >= player_->collectionStamp()) return;
  stamp_ = player_->collectionStamp();
  player_->queueForMarking(this);
}

void ASObject::markReferences() {
  if (members_) {
    for (auto it = members_->begin(); it != members_->end(); ++it) it.value().markReachable();
  }
  for (const ASValue& slot : slots_) slot.markReachable();
}

void ASObject::copyMembersTo(ASObject* target) {
  if (!target || !members_) return;
  for (auto it = members_->begin(); it != members_->end(); ++it) {
    const String& name = *it.key().string;
    const int id = standardMemberOf(name);
    // The target's own handler gets the first chance, so a copied standard member takes effect
    // there and is not stored as a plain name.
    if (id >= 0 && target->setStandardMember(id, it.value())) continue;
    target->setMember(asStringI(name), it.value());
  }
}

void ASObject::dump(String* indent) {
  *indent += "  ";
  const char* prefix = indent->c_str();
  std::printf("%s*** object 0x%p ***\n", prefix, static_cast<void*>(this));
  if (members_) {
    for (auto it = members_->begin(); it != members_->end(); ++it) {
      const char* name = it.key().string->c_str();
      const ASValue& value = it.value();
      // The tests go from special to general: a function is an object too, so the object test has
      // to come after it.
      if (ASProperty* property = value.toProperty()) {
        std::printf("%s%s: <ASProperty 0x%p, target 0x%p, getter 0x%p, setter 0x%p>\n", prefix, name,
                    static_cast<void*>(property), static_cast<void*>(value.getPropertyTarget()),
                    static_cast<void*>(property->getter()), static_cast<void*>(property->setter()));
      } else if (ASFunction* function = value.toFunction()) {
        const char* form = function->is(kClassScriptFunction) ? "ASScriptFunction"
                           : function->is(kClassAS3Function)  ? "as_3_function"
                                                               : "ASCppFunction";
        std::printf("%s%s: <%s 0x%p>\n", prefix, name, form, static_cast<void*>(function));
      } else if (ASObject* object = value.toObject()) {
        std::printf("%s%s: <ASObject 0x%p>\n", prefix, name, static_cast<void*>(object));
      } else {
        std::printf("%s%s: %s\n", prefix, name, value.convertToString().c_str());
      }
    }
  }
  indent->resize(indent->length() - 2);
}

void ASObject::dump() {
  String indent;
  dump(&indent);
}

void ASObject::builtinMember(const StringI& name, const ASValue& value) {
  ASValue member(value);
  member.setFlags(kNotEnumerated);
  if (!writeNamed(name, member)) logError("flinta: can't define built-in member '%s'\n", name.c_str());
}

bool ASObject::getSlotValue(int index, ASValue* out) const {
  if (index < 0 || index >= slots_.size()) {
    out->setUndefined();
    return false;
  }
  *out = slots_[index];
  return true;
}

bool ASObject::setSlotValue(int index, const ASValue& value) {
  if (index < 0 || index >= slots_.size()) return false;
  slots_[index] = value;
  return true;
}

bool ASObject::setSlotLayout(ObjectInfo* layout, int slotCount) {
  // A layout is set once. A false return leaves layout_ as it was, because it is assigned only
  // after the slots exist.
  if (layout_ || slots_.size() > 0) return false;
  if (slotCount > 0 && !slots_.resize(slotCount, nullptr)) return false;
  layout_ = layout;
  return true;
}

// Searches from the most specific place: the object's own slot, then, for an instance layout, the
// shared slot, then the name. An own slot settles the matter even when undefined; a shared slot
// that is undefined, or whose getter call fails, lets the search go on by name.
bool ASObject::getMemberBySlot(int traitId, const StringI& name, ASValue* out) {
  if (layout_ && traitId >= 0) {
    const int index = layout_->getSlotIndex(traitId);
    if (index >= 0) {
      // Layouts come from bytecode data: an index past the slots reads undefined.
      if (index >= slots_.size()) {
        out->setUndefined();
        return true;
      }
      const ASValue& slot = slots_[index];
      if (slot.isAccessorPair()) {
        slot.callGetter(this, out);
      } else {
        *out = slot;
      }
      return true;
    }
    if (layout_->kind() == ObjectInfo::kInstance) {
      const auto* info = static_cast<const instance_info*>(layout_);
      const ASValue* shared = info->sharedSlot(info->getSharedSlotIndex(traitId));
      if (shared && !shared->isUndefined()) {
        if (!shared->isAccessorPair()) {
          *out = *shared;
          return true;
        }
        if (shared->callGetter(this, out)) return true;
      }
    }
  }
  return readNamed(name, out);
}

// A trait with a slot of its own, or a shared one, hides the standard member of the same name,
// hence -1; a caller would otherwise bypass the declared trait.
int ASObject::standardMemberAt(int traitId, const StringI& name) const {
  if (layout_ && traitId >= 0) {
    if (layout_->getSlotIndex(traitId) >= 0) return -1;
    if (layout_->kind() == ObjectInfo::kInstance &&
        static_cast<const instance_info*>(layout_)->getSharedSlotIndex(traitId) >= 0) {
      return -1;
    }
  }
  return standardMemberOf(name);
}

bool ASObject::setMemberBySlot(int traitId, const StringI& name, const ASValue& value) {
  if (layout_ && traitId >= 0) {
    const int index = layout_->getSlotIndex(traitId);
    if (index >= 0) {
      // Same bound as in getMemberBySlot: a write past the slots is swallowed as done and does not
      // fall through to the name.
      if (index >= slots_.size()) return true;
      ASValue& slot = slots_[index];
      if (slot.isAccessorPair()) {
        slot.callSetter(this, value);
      } else {
        slot = value;
      }
      return true;
    }
    if (layout_->kind() == ObjectInfo::kInstance) {
      const auto* info = static_cast<const instance_info*>(layout_);
      const ASValue* shared = info->sharedSlot(info->getSharedSlotIndex(traitId));
      // Only an accessor's setter is used here. A plain shared value is left unchanged, as it does
      // not belong to this object alone, and the write goes to this object by name.
      if (shared && shared->isAccessorPair() && shared->callSetter(this, value)) return true;
    }
  }
  return writeNamed(name, value);
}

bool ASObject::hasMemberBySlot(int traitId, const StringI& name) {
  if (layout_ && traitId >= 0) {
    if (layout_->getSlotIndex(traitId) >= 0) return true;
    if (layout_->kind() == ObjectInfo::kInstance &&
        static_cast<const instance_info*>(layout_)->getSharedSlotIndex(traitId) >= 0) {
      return true;
    }
  }
  ASValue ignored;
  return readNamed(name, &ignored);
}

int ASObject::getTraitIdByName(const StringI& name) const {
  return layout_ ? layout_->getTraitIdByName(name) : -1;
}

void ASObject::setClass(ASClass* cls) { class_ = cls; }

bool ASObject::instanceOf(ASObject* cls) const {
  if (!cls) return false;
  if (is(kClassFunction) && cls == this) return true;
  return class_ && class_->hasInstanceInfo() && cls->getClass() && class_->derivesFrom(cls->getClass());
}

// Frees the object from its player's strings. Stored keys may point into the player's cache, so
// the members are re-entered into a new table under names from globalStringCache(), and shared
// string values are rewritten from their characters. A second call returns at once.
void ASObject::detachFromPlayer() {
  if (!player_) return;
  player_ = nullptr;
  for (ASValue& slot : slots_) {
    if (slot.kind() == ASValue::kSharedString) slot.setString(slot.toCStr());
  }
  if (!members_) return;
  MemberTable* old = members_;
  members_ = new (allocObject(sizeof(MemberTable))) MemberTable();
  ++memberTableChanges_;
  members_->set_capacity(old->size());
  for (auto it = old->begin(); it != old->end(); ++it) {
    const String* name = globalStringCache().get(*it.key().string);
    // A name the global cache cannot take is dropped together with its value.
    if (!name) continue;
    ASValue& value = it.value();
    if (value.kind() == ASValue::kSharedString) {
      const uint8_t flags = value.flags();
      value.setString(value.toCStr());
      value.setFlags(flags);
    }
    members_->add(StringIPointer{name}, value);
  }
  old->~MemberTable();
  freeMemory(old);
}

ASObject* ASObject::getGlobal() const { return player_ ? player_->getGlobal() : nullptr; }

Root* ASObject::getRoot() const { return player_ ? player_->getRoot() : nullptr; }

bool setStandardMemberByName(ASObject* object, const StringI& name, const ASValue& value) {
  const int id = getStandardMember(name);
  // Unlike writeNamed, this does not fall back to the member table: an unknown name or a null
  // object gives false.
  return object && id >= 0 && object->setStandardMember(id, value);
}

}  // namespace flinta
