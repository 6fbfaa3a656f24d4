// The flash.utils package: Timer, Dictionary and the package functions getTimer, setInterval,
// clearInterval, setTimeout, clearTimeout, getDefinitionByName and getQualifiedClassName.

#include "libs/flinta/as_utils.h"

#include <cinttypes>
#include <cstdio>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_library.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_timer.h"
#include "libs/flinta/player.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/system.h"

namespace flinta {

// weakTable_ stays null until the first entry is set under weak keys, so the weak branches test it
// before use. Without weak keys, entries are ordinary members of the ASObject base, with heldKeys_
// kept beside them.
ASDictionary::ASDictionary(Player* player, bool weakKeys) : ASObject(player), weakKeys_(weakKeys) {}

ASDictionary::~ASDictionary() {
  delete weakTable_;
  weakTable_ = nullptr;
}

String ASDictionary::keyName(const void* object) {
  // Room for the prefix, the sixteen hexadecimal digits of a 64-bit address and the terminator. An
  // object at address 0x7f10 is named "0x7f10"; live objects have distinct addresses and so
  // distinct names.
  char text[2 + 16 + 1];
  std::snprintf(text, sizeof text, "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(object));
  return String(text);
}

namespace {

// The member name of a key of a dictionary without weak keys.
StringI plainName(const ASValue& key) {
  // Objects are caught first, as converting them to text could give several objects one name.
  // Other keys go by their text, so the number 1 and the string "1" reach the same entry.
  if (ASObject* object = key.toObject()) return StringI(ASDictionary::keyName(object));
  return StringI(key.convertToString());
}

}  // namespace

bool ASDictionary::getMemberByKey(const ASValue& key, ASValue* out) {
  if (!weakKeys_) {
    const StringI name = plainName(key);
    // Standard members are tried before ordinary ones, the same order as in setMemberByKey, so a
    // key that names one is looked up where it was stored.
    const int id = flinta::getStandardMember(name);
    if (id >= 0 && getStandardMember(id, out)) return true;
    return getMember(name, out);
  }
  if (!weakTable_) return false;
  WeakItem item;
  // An entry can outlast its key until markReferences removes it, so a found item counts only
  // while its weak key still gives an object.
  if (!weakTable_->get(key.toObject(), &item) || !item.key.get()) return false;
  *out = item.value;
  return true;
}

bool ASDictionary::setMemberByKey(const ASValue& key, const ASValue& value) {
  ASObject* object = key.toObject();
  if (!weakKeys_) {
    const StringI name = plainName(key);
    if (setStandardMemberByName(this, name, value)) return true;
    if (!setMember(name, value)) return false;
    // A plain key is not a weak one: held, so no other object takes its address and its name.
    if (object && !heldKeys_.contains(object)) heldKeys_.add(object, smart_ptr<ASObject>(object));
    return true;
  }
  // The table is indexed by the bare address, which does not keep the key alive; item.key tells
  // later whether the object still exists. The value is held strongly as long as the entry stays.
  if (!weakTable_) weakTable_ = new WeakTable();
  WeakItem item;
  item.key = object;
  item.value = value;
  return weakTable_->set(object, item);
}

bool ASDictionary::deleteMemberByKey(const ASValue& key) {
  ASObject* object = key.toObject();
  if (!weakKeys_) {
    const bool removed = deleteMember(plainName(key));
    // The hold ends only after the member is gone: once the object can die, another one may take
    // its address and with it the name.
    if (object) heldKeys_.erase(object);
    return removed;
  }
  return weakTable_ && weakTable_->erase(object);
}

bool ASDictionary::firstMember(ASValue* out) {
  if (!weakKeys_) return ASObject::firstMember(out);
  out->setUndefined();
  if (!weakTable_) return false;
  // Entries whose key has died are passed over, so the walk may start beyond the table's first
  // entry.
  for (auto it = weakTable_->begin(); it != weakTable_->end(); ++it) {
    if (ASObject* key = it.value().key.get()) {
      out->setObject(key);
      return true;
    }
  }
  return false;
}

bool ASDictionary::nextMember(ASValue* key, ASValue* out) {
  if (!weakKeys_) return ASObject::nextMember(key, out);
  if (!weakTable_) return false;
  // The current key is looked up afresh on each step instead of keeping an iterator between calls,
  // so a step needs that key to be in the table still.
  auto it = weakTable_->find(key->toObject());
  if (it == weakTable_->end()) return false;
  for (++it; it != weakTable_->end(); ++it) {
    if (ASObject* next = it.value().key.get()) {
      out->setObject(next);
      return true;
    }
  }
  out->setObject(nullptr);
  return false;
}

void ASDictionary::clearRefs(int32_t stamp) {
  ASObject::clearRefs(stamp);
  if (weakTable_) {
    for (auto it = weakTable_->begin(); it != weakTable_->end(); ++it) it.value().value.dropIfCollected(stamp);
  }
  // The keys are gathered first and erased afterwards, so that the table does not change under the
  // iterator that walks it. A stamp below the given one means that marking did not reach the
  // object.
  array<const ASObject*> gone;
  for (auto it = heldKeys_.begin(); it != heldKeys_.end(); ++it) {
    if (it.value()->stamp() < stamp) gone.push_back(it.key());
  }
  for (const ASObject* key : gone) heldKeys_.erase(key);
}

void ASDictionary::markReferences() {
  ASObject::markReferences();
  // A held key may be reachable from here alone, and it has to survive as long as the entry named
  // after its address.
  for (auto it = heldKeys_.begin(); it != heldKeys_.end(); ++it) it.value()->markReachable();
  if (!weakTable_) return;
  // Keys are not marked: an entry whose key died goes, the others keep their values alive.
  array<const ASObject*> dead;
  for (auto it = weakTable_->begin(); it != weakTable_->end(); ++it) {
    if (it.value().key.get()) {
      it.value().value.markReachable();
    } else {
      dead.push_back(it.key());
    }
  }
  for (const ASObject* key : dead) weakTable_->erase(key);
}

double getTimerMilliseconds() {
  // The origin is fixed on the first call, before now is read, so the count starts at about zero.
  // The unsigned subtraction carries over a wrap of the low 32 bits: origin 0xFFFFFFF0 and now
  // 0x10 give 32. The result is positive up to 2147483647 milliseconds, about 24.8 days.
  static const uint64_t origin = tickMilliseconds();
  const uint32_t now = static_cast<uint32_t>(tickMilliseconds());
  return static_cast<int32_t>(now - static_cast<uint32_t>(origin));
}

namespace {

// Gives null when the call has neither an environment with a player nor a this object, so callers
// must allow for that.
Player* playerOf(const FunctionCall& call) {
  if (call.env && call.env->getPlayer()) return call.env->getPlayer();
  return call.thisObject ? call.thisObject->getPlayer() : nullptr;
}

ASObject* newDictionary(Player* player) { return new ASDictionary(player, false); }

void dictionaryConstructor(const FunctionCall& call) {
  ASObject* self = call.thisObject;
  // Only the class's own instances: a Dictionary answers nothing but the object id.
  auto* dictionary = dynamic_cast<ASDictionary*>(self);
  // Exactly one argument that converts to true asks for weak keys; with none or several the keys
  // are held strongly, as newDictionary set them.
  if (dictionary) dictionary->setWeakKeys(call.argCount == 1 && call.arg(0).toBool());
}

void getTimerFunction(const FunctionCall& call) { call.result->setNumber(getTimerMilliseconds()); }

// The two callers differ only in the repeat count: 1 for a time-out, and the default 0, which
// repeats for ever, for an interval. Without a player or a Timer object the call's result is left
// as it was.
void startTimer(const FunctionCall& call, bool once) {
  Player* player = playerOf(call);
  if (!player) return;
  ASObject* function = nullptr;
  ASObject* thisObject = nullptr;
  // Only a method closure gives a callback; anything else makes a timer that calls nothing.
  if (!call.arg(0).getMethod(&function, &thisObject)) function = thisObject = nullptr;
  const double delay = call.arg(1).toNumber();
  ASObject* made = player->as3Engine().createObject(String("flash.utils"), String("Timer"));
  // The class is looked up by name, so the object's kind is checked before the downcast.
  if (!made || !made->is(kClassTimer)) return;
  auto* timer = static_cast<ASTimer*>(made);
  timer->thisValue.setObject(thisObject);
  timer->functionValue.setObject(function);
  // Script gives milliseconds while the timer counts seconds: 250 becomes 0.25.
  timer->delay = static_cast<float>(delay) / 1000.0f;
  timer->running = true;
  if (once) timer->repeatCount = 1;
  // The arguments after function and delay are kept for the callback: setTimeout(f, 500, "a", "b")
  // stores "a" and then "b".
  for (int i = 2; i < call.argCount; ++i) timer->arguments.push_back(call.arg(i));
  call.result->setNumber(timer->id());
}

void setIntervalFunction(const FunctionCall& call) { startTimer(call, false); }
void setTimeoutFunction(const FunctionCall& call) { startTimer(call, true); }

// Serves clearTimeout too, as both kinds of timer are found by the same ids. An argument that is
// not a number is ignored, not converted.
void clearIntervalFunction(const FunctionCall& call) {
  const ASValue& id = call.arg(0);
  if (!id.isNumber()) return;
  stopInterval(playerOf(call), id.toInt());
}

void getDefinitionByNameFunction(const FunctionCall& call) {
  Player* player = playerOf(call);
  const ASValue& argument = call.arg(0);
  // An argument that is not a string is not converted; it leaves the name empty.
  const String qualified = argument.isString() ? argument.toString() : String();
  String package;
  String name;
  splitQualifiedName(qualified, &package, &name);
  ASClass* cls = player ? player->as3Engine().getClass(package, name, true) : nullptr;
  call.result->setObject(cls);
}

// Primitives answer their own class, as Haxe's string conversion and type tests expect: under
// "Object" they would print as objects without keys ("{}"). Numbers keep no int typing here, so
// every number is a "Number"; null is "null" and undefined "void", as Flash names them.
void getQualifiedClassNameFunction(const FunctionCall& call) {
  const ASValue& value = call.arg(0);
  if (value.isUndefined()) return call.result->setString(String("void"));
  if (value.isNull()) return call.result->setString(String("null"));
  if (value.isString()) return call.result->setString(String("String"));
  if (value.isNumber()) return call.result->setString(String("Number"));
  if (value.isBool()) return call.result->setString(String("Boolean"));
  // Null and undefined were answered above, so "Object" is left for values that give no object
  // here and for objects without a class.
  ASObject* object = value.toObject();
  ASClass* cls = object ? object->getClass() : nullptr;
  call.result->setString(cls ? cls->fullName() : String("Object"));
}

}  // namespace

ASPackage* buildUtilsPackage(Player* player) {
  smart_ptr<ASPackage> package(new ASPackage(player, String("flash.utils")));
  // Timer's base lives in flash.events, stored before this package is built.
  smart_ptr<ASClass> timer(buildTimerClass(player));
  package->addClass(timer.get());
  smart_ptr<ASClass> dictionary(makeNativeClass(player, "Dictionary", newDictionary, dictionaryConstructor));
  package->addClass(dictionary.get());
  const NativeMethod functions[] = {
      {"getTimer", getTimerFunction},
      {"setInterval", setIntervalFunction},
      {"clearInterval", clearIntervalFunction},
      {"setTimeout", setTimeoutFunction},
      {"clearTimeout", clearIntervalFunction},
      {"getDefinitionByName", getDefinitionByNameFunction},
      {"getQualifiedClassName", getQualifiedClassNameFunction},
  };
  for (const NativeMethod& f : functions) {
    ASValue function;
    // The value keeps the new function alive through the setValue call, as its own reference is
    // released only when this turn of the loop ends.
    function.setObject(new ASCppFunction(nullptr, f.callback));
    package->setValue(String(f.name), function);
  }
  return package.get();
}

}  // namespace flinta
