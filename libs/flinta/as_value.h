#pragma once

// The one value type of the ActionScript runtime: every stack entry, register, member, argument
// and result. A value owns what its kind says (an owned string, one reference on each object it
// names); copying adds references, overwriting and destroying drop them.

#include <cstdint>

#include "libs/flinta/player_string.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {

class ASObject;
class ASFunction;
class ASClass;
class ASProperty;
class ASEnvironment;
class Player;
class FunctionCall;

using NativeCallback = void (*)(const FunctionCall& call);

// Member attribute bits carried in a value's flags byte.
enum MemberFlags : uint8_t {
  kNotEnumerated = 1,
  kFlagUnused2 = 2,
  kReadOnly = 4,
};

class ASValue {
 public:
  enum Kind : uint8_t {
    kUndefined = 0,
    kBoolean = 1,
    kNumber = 2,
    kSharedString = 3,
    kOwnedString = 4,
    kObject = 5,
    kBoundMethod = 6,
    kProperty = 7,
    kAccessorPair = 8,
  };

  struct BoundMethod {
    ASObject* function;
    ASObject* thisObject;
  };

  // Written field by field: a defaulted constructor lets the compiler clear the whole record with
  // a string store, which costs more than the value's use in the interpreter's hot paths.
  ASValue() noexcept { number_ = 0.0; }
  ASValue(const ASValue& other) { *this = other; }
  explicit ASValue(double number) { setNumber(number); }
  explicit ASValue(bool value) { setBool(value); }
  explicit ASValue(const char* text) { setString(text); }
  explicit ASValue(ASObject* object) { setObject(object); }
  ~ASValue() {
    if (kind_ > kSharedString) releaseRefs();
  }

  // Copies the flags byte, then the value by kind (see the .cpp for properties and pairs).
  // Booleans and numbers over a value that holds no reference are copied here, the common case
  // of member reads and writes.
  ASValue& operator=(const ASValue& other) {
    if (kind_ <= kNumber && (other.kind_ == kNumber || other.kind_ == kBoolean)) {
      if (other.kind_ == kNumber) {
        number_ = other.number_;
      } else {
        boolean_ = other.boolean_;
      }
      kind_ = other.kind_;
      flags_ = other.flags_;
      return *this;
    }
    return assign(other);
  }

  // Copies and drops without a call for numbers and plain objects, for the interpreter's stack
  // and registers; they act as operator=, setObject and setUndefined. Defined in as_object.h,
  // where objects are complete.
  inline void assignFast(const ASValue& other);
  inline void setObjectFast(ASObject* object);
  inline void dropFast();
  // Takes other's value, its references included: other is left undefined.
  void takeFrom(ASValue& other) {
    if (this == &other) return;
    dropRefs();
    kind_ = other.kind_;
    flags_ = other.flags_;
    bound_ = other.bound_;
    other.kind_ = kUndefined;
  }

  Kind kind() const { return kind_; }
  uint8_t flags() const { return flags_; }
  void setFlags(uint8_t flags) { flags_ = flags; }
  bool isUndefined() const { return kind_ == kUndefined; }
  bool isString() const { return kind_ == kSharedString || kind_ == kOwnedString; }
  bool isNumber() const { return kind_ == kNumber; }
  bool isBool() const { return kind_ == kBoolean; }
  bool isObject() const { return kind_ == kObject; }
  bool isNull() const { return kind_ == kObject && !object_; }
  bool isProperty() const { return kind_ == kProperty; }
  bool isAccessorPair() const { return kind_ == kAccessorPair; }

  // Releases owned text and references; the value becomes undefined (flags kept). Kinds that
  // hold nothing are cleared here without a call.
  void dropRefs() {
    if (kind_ > kSharedString) {
      releaseRefs();
    } else {
      kind_ = kUndefined;
    }
  }

  void setUndefined() { dropRefs(); }
  void setBool(bool value);
  void setNumber(double number) {
    if (kind_ > kNumber) dropRefs();
    kind_ = kNumber;
    number_ = number;
  }
  // An owned copy (kind 4), reusing the string object already owned; text inside that string is
  // copied before it is overwritten. A null pointer gives the empty string.
  void setString(const char* text);
  // A permanent string is referenced (kind 3), any other copied (kind 4).
  void setString(const String& text);
  // Kind 4 holding the text moved in (not copied, its hash not computed).
  void setString(String&& text);
  // Kind 5 with one reference; null gives the null object.
  void setObject(ASObject* object);
  // Kind 6 when both are present, else the null object.
  void setBoundMethod(ASObject* function, ASObject* thisObject);
  void setMethod(ASObject* function, ASObject* thisObject) { setBoundMethod(function, thisObject); }
  // A new native function object (without player) wrapping the callback, as an object value.
  void setCppFunction(NativeCallback callback);
  // Kind 7 on the property, with an optional target.
  void setProperty(ASProperty* property, ASObject* target);
  // One half of an accessor pair; a value that is not a pair becomes an empty pair first.
  void setGetter(ASObject* function);
  void setSetter(ASObject* function);
  void setPropertyTarget(ASObject* target);

  // Non-converting readers.
  const String& toString() const;
  const char* toCStr() const { return toString().c_str(); }
  double rawNumber() const { return kind_ == kNumber ? number_ : 0.0; }
  ASObject* toObject() const { return kind_ == kObject ? object_ : nullptr; }
  bool getBoundMethod(BoundMethod* out) const;
  bool getMethod(ASObject** function, ASObject** thisObject) const;
  ASProperty* toProperty() const { return kind_ == kProperty ? property_.property : nullptr; }
  ASProperty* getProperty() const { return toProperty(); }
  ASObject* getPropertyTarget() const { return kind_ == kProperty ? property_.target : nullptr; }
  ASObject* getterFunction() const { return kind_ == kAccessorPair ? pair_.getter : nullptr; }
  ASObject* setterFunction() const { return kind_ == kAccessorPair ? pair_.setter : nullptr; }

  // Converting readers.
  String convertToString() const;
  // The same text; an owned string's text is moved out rather than copied, and the value is
  // left undefined (flags kept).
  String takeConvertedString();
  double toNumber() const;
  int toInt() const;
  bool toBool() const;
  // The function of a bound method, or an object value's object when it is a function.
  ASFunction* toFunction() const;
  bool isFunction() const { return toFunction() != nullptr; }

  // Loose equality.
  bool operator==(const ASValue& other) const;
  bool equals(const ASValue& other) const { return *this == other; }
  // The instance test against an ActionScript 3 class: an object through its class chain; a
  // number, boolean or string of the core Number, Boolean or String class (and Object); a bound
  // method of Function.
  bool isInstanceOf(const ASClass* cls) const;

  // Member reads on any value: objects through their lookup, primitives from their built-in
  // table. False when nothing is found (out untouched).
  bool getMember(const StringI& name, ASValue* out) const;
  bool getMemberById(int traitId, const StringI& name, ASValue* out) const;
  bool hasMember(int traitId, const StringI& name) const;

  // Property values: runs the getter on the target into out / the setter with the value.
  void getPropertyValue(ASValue* out) const;
  void setPropertyValue(const ASValue& value) const;
  // Accessor pairs: runs one half with thisObject; false when that function is missing.
  bool callGetter(ASObject* thisObject, ASValue* out) const;
  bool callSetter(ASObject* thisObject, const ASValue& value) const;

  // Collector support.
  void markReachable() const;
  // Turns into undefined a value whose object (either, for a bound method) carries a stamp below
  // the given one; a property value loses only a dead target.
  void dropIfCollected(int32_t stamp);
  void clearRefs(int32_t stamp) { dropIfCollected(stamp); }

 private:
  ASValue& assign(const ASValue& other);
  void releaseRefs();
  void setStringCopy(const char* text, int length);

  Kind kind_ = kUndefined;
  uint8_t flags_ = 0;
  union {
    bool boolean_;
    double number_;
    const String* sharedString_;
    String* ownedString_;
    ASObject* object_;
    BoundMethod bound_;
    struct {
      ASObject* target;
      ASProperty* property;
    } property_;
    struct {
      ASObject* getter;
      ASObject* setter;
    } pair_;
  };
};

// A getter/setter property: two strong references, each kept only when it is a function.
class ASProperty : public RefCounted {
 public:
  ASProperty(const ASValue& getter, const ASValue& setter);

  ASObject* getter() const { return getter_.get(); }
  ASObject* setter() const { return setter_.get(); }

  // Runs the getter on target (call name "get") into out; without a getter out is untouched.
  void get(ASObject* target, ASValue* out) const;
  // Runs the getter without an environment, with an object value's object as this.
  void call(const ASValue& object, ASValue* out) const;
  // Runs the setter on target with the value as the one argument (call name "set").
  void set(ASObject* target, const ASValue& value) const;

 private:
  smart_ptr<ASObject> getter_;
  smart_ptr<ASObject> setter_;
};

// The argument record of every call. Argument i is the environment's stack entry at
// firstArgIndex - i, so the first argument lies on top.
class FunctionCall {
 public:
  FunctionCall(ASValue* result, ASObject* thisObject, ASEnvironment* env, int argCount, int firstArgIndex,
               const char* name = "")
      : result(result), thisObject(thisObject), env(env), argCount(argCount), firstArgIndex(firstArgIndex),
        name(name) {}

  // Argument i; a shared undefined value when i is outside the count or the stack.
  const ASValue& arg(int index) const;

  ASValue* result;
  ASObject* thisObject;
  // The value a method was called on, for booleans, numbers and strings.
  const ASValue* thisValue = nullptr;
  ASEnvironment* env;
  int argCount;
  int firstArgIndex;
  const char* name;
  // The native function's user value, stored by the function before its callback runs.
  mutable void* userData = nullptr;
};

}  // namespace flinta
