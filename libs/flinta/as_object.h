#pragma once

// The base of every ActionScript object: named members under interned case-insensitive names,
// read in a fixed order (built-in table 0, own members, the ActionScript 3 class chain), optional
// ActionScript 3 slots, registration with the player's object heap, and a debug print.

#include <cstdint>

#include "libs/flinta/as3_layout.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/fixed_array.h"
#include "libs/flinta/hash.h"

namespace flinta {

class ASClass;
class Root;

// Class identifiers answered by is(); every class answers its own, its bases' and 0.
enum ClassId : int {
  kClassObject = 0,
  kClassCharacter = 1,
  kClassGenericCharacter = 3,
  // Display objects that take part in input and text (sprites, text fields).
  kClassDisplayObject = 4,
  kClassFunction = 5,
  kClassCppFunction = 6,
  kClassScriptFunction = 7,
  kClassAS3Function = 8,
  kClassCharacterDef = 13,
  kClassStage = 24,
  kClassEventDispatcher = 57,
  // The player's own containers (sprites, the stage, loaders), which hold a display list: the id a
  // cast to a container tests. Not a movie's id: text fields answer 4 as sprites do, but hold no
  // children.
  kClassDisplayObjectContainer = 200,
};

// An ActionScript 2 event: its id (the index of its handler name) and its arguments.
struct EventId {
  static constexpr int kEventCount = 27;
  uint8_t id = 0;
  const ASValue* args = nullptr;
  int argCount = 0;
  // The player's key code of a key event.
  uint16_t keyCode = 0;
};
// The handler name of an event id ("onPress" ...); the empty name outside the table or before
// the names are made.
const StringI& eventFunctionName(int id);
void makeEventNames();
void clearEventNames();

// A standard member reached without the name's way through the virtual lookup: functions of an
// object's type that read or write the member as getStandardMember and setStandardMember do.
// An object answers the same accessor for every object of its dynamic type, so a caller may keep
// it for that type (the interpreter's member sites do, with the layout that gives the name no
// slot).
struct StandardAccessor {
  // Reads the member; false when the object has no value for it (the general lookup goes on).
  bool (*get)(ASObject* object, ASValue* out);
  // Stores the value; false when the object does not take it (the general store goes on).
  bool (*set)(ASObject* object, const ASValue& value);
  // Whether a read gives a number or a boolean and runs nothing else: a caller may read it
  // without preparing for scripts to run.
  bool plainValue;
};

class ASObject : public RefCounted {
 public:
  using MemberTable = hash<StringIPointer, ASValue, string_pointer_hash_functor>;

  // Registers the object with the player when there is one.
  explicit ASObject(Player* player);
  ~ASObject() override;

  virtual bool is(int classId) const { return classId == kClassObject; }
  // Owned text: "[object Object]", or "[object <class name>]" with an ActionScript 3 class.
  virtual String toString();
  virtual double toNumber();
  bool toBool() const { return true; }
  virtual const char* typeOf() const { return "object"; }
  virtual void construct() {}
  virtual void constructAS3();
  virtual bool setStandardMember(int memberId, const ASValue& value);
  virtual bool getStandardMember(int memberId, ASValue* out);
  // The direct accessor of a standard member on objects of this type, null when the member goes
  // through getStandardMember and setStandardMember only. A type that answers an id itself in
  // either of them answers no inherited accessor for that id.
  virtual const StandardAccessor* standardAccessor(int memberId) const {
    (void)memberId;
    return nullptr;
  }
  bool deleteMember(const StringI& name);
  // Removes every own member.
  void clearMembers();
  virtual bool getMember(const StringI& name, ASValue* out);
  virtual bool setMember(const StringI& name, const ASValue& value);
  virtual bool getMemberByKey(const ASValue& key, ASValue* out);
  virtual bool setMemberByKey(const ASValue& key, const ASValue& value);
  virtual bool deleteMemberByKey(const ASValue& key);
  virtual bool firstMember(ASValue* out);
  virtual bool nextMember(ASValue* key, ASValue* out);
  virtual bool onEvent(const EventId& event);
  virtual void enumerateMembers(array<ASValue>* names);
  virtual void clearRefs(int32_t stamp);
  // Stamps this object and everything reachable from it. The walk uses the player's work list,
  // so arbitrarily long chains need no deep stack; classes with references of their own add them
  // in markReferences.
  virtual void markReachable();
  void copyMembersTo(ASObject* target);
  virtual void dump(String* indent);
  void dump();
  virtual ASEnvironment* getEnvironment() { return nullptr; }
  virtual void advance(float seconds) { (void)seconds; }
  virtual void onMemberSet(const StringI& name, const ASValue& value) {
    (void)name;
    (void)value;
  }
  // Marks every value this object references (members and slots); called once per object and
  // cycle by the marking walk.
  virtual void markReferences();

  // Stores a not-enumerated member, through setStandardMember when the object handles the name.
  void builtinMember(const StringI& name, const ASValue& value);

  // ActionScript 3 access; trait id -1 skips the slot steps.
  bool getMemberBySlot(int traitId, const StringI& name, ASValue* out);
  bool setMemberBySlot(int traitId, const StringI& name, const ASValue& value);
  bool hasMemberBySlot(int traitId, const StringI& name);
  // Slot copies by index; an index outside the slot count reads nothing and writes nothing.
  bool getSlotValue(int index, ASValue* out) const;
  bool setSlotValue(int index, const ASValue& value);
  int getTraitIdByName(const StringI& name) const;
  // Gives the object a layout and that many undefined slots (an object takes slots once).
  bool setSlotLayout(ObjectInfo* layout, int slotCount);
  int slotCount() const { return slots_.size(); }
  bool hasSlotLayout() const { return layout_ != nullptr; }
  const ObjectInfo* slotLayout() const { return layout_; }
  // The standard member a read or write by (trait id, name) reaches on this object: its id when
  // the layout gives the trait no slot of its own, -1 otherwise. Objects of one layout answer
  // alike, so a call site may keep the answer for the layout.
  int standardMemberAt(int traitId, const StringI& name) const;

  bool instanceOf(ASObject* cls) const;

  Player* getPlayer() const { return player_; }
  // The heap's finalisation detaches objects that outlive their player: the player pointer goes,
  // and member names and shared strings move out of the player's string pages, which die with it.
  void detachFromPlayer();
  ASObject* getGlobal() const;
  Root* getRoot() const;
  ASClass* getClass() const { return class_.get(); }
  void setClass(ASClass* cls);

  int32_t stamp() const { return stamp_; }
  void setStamp(int32_t stamp) { stamp_ = stamp; }
  const MemberTable* members() const { return members_; }
  int memberCount() const { return members_ ? members_->size() : 0; }
  // Changes whenever an own member is added, removed or stored, or the collector clears them.
  uint64_t memberChanges() const { return memberTableChanges_ + memberStores_; }
  // Changes whenever own members may move (adds, removals, new blocks): the address of an own
  // member's value stays valid while it is unchanged.
  uint64_t memberMoves() const { return memberTableChanges_; }
  // The own member's value (null when absent), for reads and writes that keep its address.
  const ASValue* ownMember(const StringI& name) const { return findOwnMember(name); }
  // Stores over an own member's value given by ownMember, as setMember stores over a member that
  // is neither a property nor read-only when no hook of a derived class runs.
  void storeOwnMember(const ASValue* member, const ASValue& value) {
    *const_cast<ASValue*>(member) = value;
    ++memberStores_;
  }
  // Sizes the member table for at least count members.
  void reserveMembers(int count);
  // Attributes of own members: the flags become (flags AND NOT clear) OR set. The named form is
  // false when the object has no such member.
  bool changeMemberFlags(const StringI& name, uint8_t set, uint8_t clear);
  void changeAllMemberFlags(uint8_t set, uint8_t clear);
  // Whether the object has an own member of the name (table 0 and classes not consulted).
  bool hasOwnMember(const StringI& name) const { return findOwnMember(name) != nullptr; }

 protected:
  // The interned form of a name: permanent strings as they are, others through the player's
  // string cache (or the process-wide one without player). Null only when memory ran out.
  const String* intern(const String& name) const;
  // The own member's value, null when absent.
  ASValue* findOwnMember(const StringI& name) const;

 private:
  bool readNamed(const StringI& name, ASValue* out);
  bool writeNamed(const StringI& name, const ASValue& value);

  // First, beside the vtable's address: an interpreter's member site checks the two together.
  ObjectInfo* layout_ = nullptr;
  MemberTable* members_ = nullptr;
  Player* player_;
  int32_t stamp_ = 0;
  // Counts the changes that may move stored values (adds, removals, new blocks), so that a write
  // keeps its value's address across the hook when nothing moved.
  uint64_t memberTableChanges_ = 0;
  // Counts the values stored over existing members and the collector's clears (see memberChanges).
  uint64_t memberStores_ = 0;
  smart_ptr<ASClass> class_;
  fixed_array<ASValue> slots_;
};

inline void ASValue::assignFast(const ASValue& other) {
  if (kind_ <= kSharedString && other.kind_ == kObject) {
    if (other.object_) other.object_->addRef();
    kind_ = kObject;
    flags_ = other.flags_;
    object_ = other.object_;
    return;
  }
  *this = other;
}

inline void ASValue::setObjectFast(ASObject* object) {
  if (kind_ <= kSharedString) {
    if (object) object->addRef();
    kind_ = kObject;
    object_ = object;
    return;
  }
  setObject(object);
}

inline void ASValue::dropFast() {
  if (kind_ == kObject) {
    ASObject* object = object_;
    kind_ = kUndefined;
    if (object) object->dropRef();
    return;
  }
  dropRefs();
}

// True when the name is a standard member that the object handles for this value.
bool setStandardMemberByName(ASObject* object, const StringI& name, const ASValue& value);

}  // namespace flinta
