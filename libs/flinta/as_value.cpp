/*
 * Holds one ActionScript value, be it a primitive, string, object, method closure, property or
 * accessor pair, and assigns, converts, compares and calls through it. kind_ tells which payload
 * is valid, and most methods branch on it. Objects, closures and properties are counted
 * references, while permanent strings and accessor pairs are only pointed at. Properties are
 * resolved by running their getter, and setters receive their value on a temporary stack that
 * FunctionCall::arg reads. For the collector, markReachable passes reachability on, and
 * dropIfCollected then lets go of what marking did not reach.
 */
#include "libs/flinta/as_value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/number_text.h"

namespace flinta {
namespace {

// The string is constructed in memory from allocObject, so deleteOwnedString has to run the
// destructor itself and return the memory through freeMemory; a plain delete would not match this
// allocation.
String* newOwnedString(const char* text, int length) {
  return new (allocObject(sizeof(String))) String(text, length);
}

void deleteOwnedString(String* s) {
  s->~String();
  freeMemory(s);
}

// One static string, so that toString can answer a reference even for values that hold no text.
const String& emptyString() {
  static const String empty{};
  return empty;
}

// The whole text as a number, read in the C locale; NaN otherwise.
double parseNumber(const char* text) {
  double value = 0;
  return parseWholeNumber(text, &value) ? value : std::nan("");
}

// The class id is checked before the cast, so null and objects that are no functions both come out
// as null and callers need a single test.
ASFunction* asFunction(ASObject* object) {
  return object && object->is(kClassFunction) ? static_cast<ASFunction*>(object) : nullptr;
}

}  // namespace

ASValue& ASValue::assign(const ASValue& other) {
  if (this == &other) return *this;
  // Read up front, because replacing this value's content may release the very object that other
  // lives in.
  const uint8_t flags = other.flags_;
  switch (other.kind_) {
    case kUndefined:
      dropRefs();
      break;
    case kBoolean:
      setBool(other.boolean_);
      break;
    case kNumber:
      setNumber(other.number_);
      break;
    case kSharedString:
    case kOwnedString:
      setString(other.toString());
      break;
    case kObject:
      setObject(other.object_);
      break;
    case kBoundMethod:
      setBoundMethod(other.bound_.function, other.bound_.thisObject);
      break;
    case kProperty:
      // A property bound to a target is read through its getter and this value takes the result.
      // Without a target there is nothing to read from, so the property itself is copied.
      if (other.property_.target) {
        ASValue read;
        other.getPropertyValue(&read);
        *this = read;
      } else {
        setProperty(other.property_.property, nullptr);
      }
      break;
    case kAccessorPair:
      // The pair is copied as a pair: its functions live as long as their class, so no
      // references are taken (a property value would drop references it never took).
      dropRefs();
      kind_ = kAccessorPair;
      pair_ = other.pair_;
      break;
    default:
      return *this;
  }
  // The source's flags go on last, also over those that came with the value read from a property.
  flags_ = flags;
  return *this;
}

void ASValue::releaseRefs() {
  const Kind kind = kind_;
  // The kind is cleared before the references go: dropping the last one runs a destructor, and
  // code reached from there must find an undefined value, not a pointer that is being released.
  kind_ = kUndefined;
  switch (kind) {
    case kOwnedString:
      deleteOwnedString(ownedString_);
      break;
    case kObject:
      if (object_) object_->dropRef();
      break;
    case kBoundMethod:
      // Neither pointer is tested, as setBoundMethod stores a closure only when both are present.
      bound_.function->dropRef();
      bound_.thisObject->dropRef();
      break;
    case kProperty:
      property_.property->dropRef();
      if (property_.target) property_.target->dropRef();
      break;
    // Shared strings and accessor pairs took no reference, so there is nothing to give back.
    default:
      break;
  }
}

void ASValue::setBool(bool value) {
  dropRefs();
  kind_ = kBoolean;
  boolean_ = value;
}

void ASValue::setString(const char* text) {
  // A null pointer makes an empty string here, not script's null.
  if (!text) text = "";
  if (kind_ == kOwnedString) {
    // String assignment copies text that lies inside itself before overwriting it.
    *ownedString_ = text;
    return;
  }
  setStringCopy(text, static_cast<int>(std::strlen(text)));
}

void ASValue::setStringCopy(const char* text, int length) {
  // The copy is made before the old content is released: the text may live inside it.
  String* made = newOwnedString(text, length);
  dropRefs();
  kind_ = kOwnedString;
  ownedString_ = made;
}

void ASValue::setString(const String& text) {
  if (kind_ == kOwnedString && ownedString_ == &text) return;
  // A permanent string is pointed at, not copied, which relies on it outliving the values that
  // share it.
  if (text.isPermanent()) {
    dropRefs();
    kind_ = kSharedString;
    sharedString_ = &text;
    return;
  }
  if (kind_ == kOwnedString) {
    *ownedString_ = text;
    return;
  }
  // Copied before the old content is released, since the text may belong to an object that only
  // this value keeps alive.
  String* made = new (allocObject(sizeof(String))) String(text);
  dropRefs();
  kind_ = kOwnedString;
  ownedString_ = made;
}

void ASValue::setString(String&& text) {
  // Built before the release, so the order holds even when text is this value's own string.
  String* made = new (allocObject(sizeof(String))) String(static_cast<String&&>(text));
  dropRefs();
  kind_ = kOwnedString;
  ownedString_ = made;
}

void ASValue::setObject(ASObject* object) {
  if (kind_ == kObject && object_ == object) return;
  // The new reference is taken first, because the old content may hold the last other reference to
  // the object. Null is stored as kObject with a null pointer, which keeps it distinct from
  // undefined.
  if (object) object->addRef();
  dropRefs();
  kind_ = kObject;
  object_ = object;
}

void ASValue::setBoundMethod(ASObject* function, ASObject* thisObject) {
  // A closure that lacks a half becomes null. This keeps both pointers of a kBoundMethod non-null,
  // and the other methods use them untested.
  if (!function || !thisObject) {
    setObject(nullptr);
    return;
  }
  function->addRef();
  thisObject->addRef();
  dropRefs();
  kind_ = kBoundMethod;
  bound_.function = function;
  bound_.thisObject = thisObject;
}

void ASValue::setCppFunction(NativeCallback callback) {
  // The smart pointer keeps the new function alive until setObject has taken its own reference.
  smart_ptr<ASObject> function = new ASCppFunction(nullptr, callback);
  setObject(function.get());
}

void ASValue::setProperty(ASProperty* property, ASObject* target) {
  if (!property) {
    setUndefined();
    return;
  }
  // Both references are taken before the old content goes, as in setObject. The target may be
  // null, which leaves the property unbound until setPropertyTarget gives it one.
  property->addRef();
  if (target) target->addRef();
  dropRefs();
  kind_ = kProperty;
  property_.property = property;
  property_.target = target;
}

void ASValue::setGetter(ASObject* function) {
  // Only the first of setGetter and setSetter clears both halves; the second finds the pair and
  // keeps the half already there. No references are taken, so the functions must be kept alive
  // elsewhere.
  if (kind_ != kAccessorPair) {
    dropRefs();
    kind_ = kAccessorPair;
    pair_.getter = nullptr;
    pair_.setter = nullptr;
  }
  pair_.getter = function;
}

void ASValue::setSetter(ASObject* function) {
  if (kind_ != kAccessorPair) {
    dropRefs();
    kind_ = kAccessorPair;
    pair_.getter = nullptr;
    pair_.setter = nullptr;
  }
  pair_.setter = function;
}

void ASValue::setPropertyTarget(ASObject* target) {
  if (kind_ != kProperty || property_.target == target) return;
  if (target) target->addRef();
  // The new target is in place before the old one is released, as that release may run code that
  // looks at this value.
  ASObject* old = property_.target;
  property_.target = target;
  if (old) old->dropRef();
}

const String& ASValue::toString() const {
  if (kind_ == kSharedString) return *sharedString_;
  if (kind_ == kOwnedString) return *ownedString_;
  return emptyString();
}

bool ASValue::getBoundMethod(BoundMethod* out) const {
  if (kind_ != kBoundMethod) return false;
  *out = bound_;
  return true;
}

// The pointers are borrowed: no reference is added, so they are good only while something else
// keeps the closure's halves alive. A plain function object answers false, as it carries no this
// object.
bool ASValue::getMethod(ASObject** function, ASObject** thisObject) const {
  if (kind_ != kBoundMethod) return false;
  *function = bound_.function;
  *thisObject = bound_.thisObject;
  return true;
}

String ASValue::convertToString() const {
  switch (kind_) {
    case kUndefined:
      return String("undefined");
    case kBoolean:
      return String(boolean_ ? "true" : "false");
    case kNumber: {
      return formatNumber(number_);
    }
    case kSharedString:
    case kOwnedString:
      return toString();
    case kObject:
      return object_ ? object_->toString() : String("null");
    case kBoundMethod:
      return bound_.function->toString();
    case kProperty: {
      ASValue read;
      // Without a getter read stays undefined, and the text is then "undefined".
      getPropertyValue(&read);
      return read.convertToString();
    }
    default:
      return String();
  }
}

String ASValue::takeConvertedString() {
  if (kind_ != kOwnedString) return convertToString();
  // An owned string gives its text away and the value becomes undefined; values of other kinds are
  // converted and stay as they were.
  String text(static_cast<String&&>(*ownedString_));
  releaseRefs();
  return text;
}

// Null gives NaN just as undefined does, while an accessor pair falls to the default and gives 0.
double ASValue::toNumber() const {
  switch (kind_) {
    case kUndefined:
      return std::nan("");
    case kBoolean:
      return boolean_ ? 1.0 : 0.0;
    case kNumber:
      return number_;
    case kSharedString:
    case kOwnedString:
      return parseNumber(toCStr());
    case kObject:
      return object_ ? object_->toNumber() : std::nan("");
    case kBoundMethod:
      return bound_.function->toNumber();
    case kProperty: {
      ASValue read;
      getPropertyValue(&read);
      return read.toNumber();
    }
    default:
      return 0.0;
  }
}

int ASValue::toInt() const {
  const double number = toNumber();
  // Only NaN is unequal to itself. It becomes 0, so undefined and text that is no number both
  // convert to 0.
  if (number != number) return 0;
  // Out-of-range doubles saturate instead of being undefined behaviour.
  if (number >= 2147483647.0) return INT32_MAX;
  if (number <= -2147483648.0) return INT32_MIN;
  // In range by now, so the cast is defined; it cuts toward zero, 3.9 to 3 and -3.9 to -3.
  return static_cast<int>(number);
}

bool ASValue::toBool() const {
  switch (kind_) {
    case kBoolean:
      return boolean_;
    case kNumber:
      return number_ != 0.0;
    case kSharedString:
    case kOwnedString:
      // Strings are judged by whether they hold text, not by what it says, so "0" and "false" are
      // both true.
      return !toString().empty();
    case kObject:
      return object_ ? object_->toBool() : false;
    case kBoundMethod:
      return bound_.function->toBool();
    case kProperty: {
      ASValue read;
      getPropertyValue(&read);
      return read.toBool();
    }
    default:
      return false;
  }
}

// A closure answers its function without the this object; callers that need both use getMethod.
ASFunction* ASValue::toFunction() const {
  if (kind_ == kBoundMethod) return asFunction(bound_.function);
  if (kind_ == kObject) return asFunction(object_);
  return nullptr;
}

bool ASValue::operator==(const ASValue& other) const {
  // Properties are compared by what their getters give. If a side is still a property after that,
  // the answer is false, which keeps the comparison below from calling itself without end.
  if (kind_ == kProperty || other.kind_ == kProperty) {
    ASValue left;
    ASValue right;
    if (kind_ == kProperty) getPropertyValue(&left); else left = *this;
    if (other.kind_ == kProperty) other.getPropertyValue(&right); else right = other;
    if (left.kind_ == kProperty || right.kind_ == kProperty) return false;
    return left == right;
  }
  switch (kind_) {
    case kUndefined:
      // Undefined and null equal each other; the kObject case gives the same answer with the sides
      // exchanged.
      return other.kind_ == kUndefined || other.isNull();
    case kBoolean:
      if (other.kind_ == kBoolean) return boolean_ == other.boolean_;
      if (other.kind_ == kNumber) return boolean_ == other.toBool();
      if (other.isString()) return toNumber() == other.toNumber();
      return false;
    case kNumber:
      if (other.kind_ == kNumber || other.kind_ == kBoolean || other.isString()) return number_ == other.toNumber();
      return false;
    case kSharedString:
    case kOwnedString:
      // Text against a number or boolean is compared as numbers: "5" equals 5, while text that is
      // no number becomes NaN and equals neither.
      if (other.kind_ == kBoolean || other.kind_ == kNumber) return toNumber() == other.toNumber();
      if (other.isString()) return toString().length() == other.toString().length() && toString() == other.toString();
      return false;
    case kObject:
      if (other.kind_ == kObject) return object_ == other.object_;
      return !object_ && other.kind_ == kUndefined;
    case kBoundMethod:
      if (other.kind_ == kBoundMethod) return bound_.function == other.bound_.function;
      return other.kind_ == kObject && other.object_ == bound_.function;
    default:
      return false;
  }
}

bool ASValue::isInstanceOf(const ASClass* cls) const {
  if (!cls) return false;
  // Objects go by their class chain alone, and null is an instance of nothing.
  if (kind_ == kObject) return object_ && object_->getClass() && object_->getClass()->derivesFrom(cls);
  // Other values are instances of the core classes whose constructors make them (a typed catch
  // of a thrown string, `5 is Number`); a class of the same name in another package is not one.
  const ASPackage* package = cls->package();
  if (!package || !package->name().empty()) return false;
  const String& name = cls->name();
  switch (kind_) {
    case kNumber:
      return name == "Number" || name == "Object";
    case kBoolean:
      return name == "Boolean" || name == "Object";
    case kSharedString:
    case kOwnedString:
      return name == "String" || name == "Object";
    case kBoundMethod:
      return name == "Function";
    default:
      return false;
  }
}

bool ASValue::getMember(const StringI& name, ASValue* out) const {
  // Primitives and closures have no member table of their own, so each kind borrows a built-in
  // one. Undefined values, accessor pairs and properties have no members here.
  int table = -1;
  switch (kind_) {
    case kObject:
      return object_ && object_->getMember(name, out);
    case kBoolean:
      table = kBuiltinBoolean;
      break;
    case kNumber:
      table = kBuiltinNumber;
      break;
    case kSharedString:
    case kOwnedString:
      table = kBuiltinString;
      break;
    case kBoundMethod:
      table = kBuiltinAS3Function;
      break;
    default:
      return false;
  }
  ASValue found;
  if (!getBuiltinMember(table, name, &found)) return false;
  if (found.kind_ == kProperty && !found.property_.target) {
    // A property of a primitive (a string's length) is read with the value as this.
    ASProperty* property = found.property_.property;
    // There is no object to pass, so the getter gets a null this object and finds the primitive
    // through thisValue. The environment has no player either.
    if (ASFunction* getter = asFunction(property->getter())) {
      ASEnvironment env(nullptr);
      FunctionCall call(out, nullptr, &env, 0, env.topIndex(), "get");
      call.thisValue = this;
      getter->call(call);
    }
    return true;
  }
  *out = found;
  return true;
}

bool ASValue::getMemberById(int traitId, const StringI& name, ASValue* out) const {
  // Only objects can use the trait id; other kinds are looked up by name.
  if (kind_ == kObject) return object_ && object_->getMemberBySlot(traitId, name, out);
  return getMember(name, out);
}

bool ASValue::hasMember(int traitId, const StringI& name) const {
  if (kind_ == kObject) return object_ && object_->hasMemberBySlot(traitId, name);
  // For a primitive the test is a full read, so a built-in property's getter runs and its result
  // is thrown away.
  ASValue ignored;
  return getMember(name, &ignored);
}

void ASValue::getPropertyValue(ASValue* out) const {
  // Other kinds leave out untouched; the callers here pass a fresh value and so see undefined.
  if (kind_ == kProperty) property_.property->get(property_.target, out);
}

void ASValue::setPropertyValue(const ASValue& value) const {
  if (kind_ == kProperty) property_.property->set(property_.target, value);
}

bool ASValue::callGetter(ASObject* thisObject, ASValue* out) const {
  ASFunction* getter = kind_ == kAccessorPair ? asFunction(pair_.getter) : nullptr;
  if (!getter) return false;
  // Keeps the object alive through the call, as the getter may drop the last other reference to
  // it.
  smart_ptr<ASObject> hold = thisObject;
  ASEnvironment env(thisObject ? thisObject->getPlayer() : nullptr);
  getter->call(FunctionCall(out, thisObject, &env, 0, env.topIndex(), "get"));
  return true;
}

bool ASValue::callSetter(ASObject* thisObject, const ASValue& value) const {
  ASFunction* setter = kind_ == kAccessorPair ? asFunction(pair_.setter) : nullptr;
  if (!setter) return false;
  smart_ptr<ASObject> hold = thisObject;
  ASEnvironment env(thisObject ? thisObject->getPlayer() : nullptr);
  // The value is alone on the fresh stack, so the top index is its place and the setter reads it
  // as arg(0).
  env.push(value);
  ASValue ignored;
  setter->call(FunctionCall(&ignored, thisObject, &env, 1, env.topIndex(), "set"));
  return true;
}

void ASValue::markReachable() const {
  switch (kind_) {
    case kObject:
      if (object_) object_->markReachable();
      break;
    case kBoundMethod:
      bound_.function->markReachable();
      bound_.thisObject->markReachable();
      break;
    case kProperty:
      // The property's functions and target are reached through it.
      if (property_.target) property_.target->markReachable();
      if (ASObject* getter = property_.property->getter()) getter->markReachable();
      if (ASObject* setter = property_.property->setter()) setter->markReachable();
      break;
    default:
      break;
  }
}

void ASValue::dropIfCollected(int32_t stamp) {
  switch (kind_) {
    case kObject:
      // A stamp below the given one means that marking did not reach the object; the value becomes
      // undefined.
      if (object_ && object_->stamp() < stamp) dropRefs();
      break;
    case kBoundMethod:
      // A closure needs both halves, so one unreached half lets go of both.
      if (bound_.function->stamp() < stamp || bound_.thisObject->stamp() < stamp) dropRefs();
      break;
    case kProperty:
      // Only the target goes; the property itself stays and is unbound from then on.
      if (property_.target && property_.target->stamp() < stamp) setPropertyTarget(nullptr);
      break;
    default:
      break;
  }
}

ASProperty::ASProperty(const ASValue& getter, const ASValue& setter) {
  // Anything but a function object leaves its half null. A property without a setter thus ignores
  // writes, and one without a getter leaves the reader's value as it was.
  if (getter.isObject() && getter.isFunction()) getter_ = getter.toObject();
  if (setter.isObject() && setter.isFunction()) setter_ = setter.toObject();
}

void ASProperty::get(ASObject* target, ASValue* out) const {
  ASFunction* getter = asFunction(getter_.get());
  if (!getter) return;
  smart_ptr<ASObject> hold = target;
  ASEnvironment env(target ? target->getPlayer() : nullptr);
  getter->call(FunctionCall(out, target, &env, 0, env.topIndex(), "get"));
}

void ASProperty::call(const ASValue& object, ASValue* out) const {
  ASFunction* getter = asFunction(getter_.get());
  if (!getter) return;
  // The getter gets no environment here: its arguments all read as undefined, and a player can be
  // had only through the this object.
  getter->call(FunctionCall(out, object.toObject(), nullptr, 0, -1, "get"));
}

void ASProperty::set(ASObject* target, const ASValue& value) const {
  ASFunction* setter = asFunction(setter_.get());
  smart_ptr<ASObject> hold = target;
  ASEnvironment env(target ? target->getPlayer() : nullptr);
  env.push(value);
  if (!setter) return;
  ASValue ignored;
  setter->call(FunctionCall(&ignored, target, &env, 1, env.topIndex(), "set"));
}

const ASValue& FunctionCall::arg(int index) const {
  static const ASValue undefined{};
  // A missing argument reads as undefined, so native functions may ask for an index without
  // checking argCount first.
  if (!env || index < 0 || index >= argCount) return undefined;
  // Later arguments lie lower on the stack: with firstArgIndex 4, arg(0) is at index 4 and arg(2)
  // at index 2.
  const int at = firstArgIndex - index;
  if (at < 0 || at >= env->stackSize()) return undefined;
  return env->bottom(at);
}

}  // namespace flinta
