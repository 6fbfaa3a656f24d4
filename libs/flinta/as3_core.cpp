// The core package of the ActionScript 3 engine (the top-level package ""): Class, Object,
// Function, Error, the conversion classes String, Number, int, uint and Boolean, Array, Math, and
// the package functions trace, int and isNaN.

#include <cmath>
#include <cstdio>

#include "libs/flinta/as3_display_library.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as3_library.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/as_net.h"
#include "libs/flinta/log.h"
#include "libs/flinta/player.h"
#include "libs/flinta/system.h"
#include "libs/flinta/video_character.h"

namespace flinta {

// Builds the top-level package of the script engine and, from AS3Engine::init, sets off the
// registration of the rest of the class library. The static callbacks share one shape: they read
// their arguments from a FunctionCall and write into its result. init wraps them in ASCppFunction
// objects, puts them on classes or stores them as package values, and hands the finished package
// to the registry. Order matters there, because the cached events created at the end look their
// classes up by name. stackOverflowError later builds on the Error class registered here, with a
// bare ASError to fall back on.
inline constexpr int kClassError = 47;

// An Error object: its message; its text form is "[Error] message".
class ASError : public ASObject {
 public:
  explicit ASError(Player* player) : ASObject(player) {}
  // errorConstructor and stackOverflowError cast to ASError on the strength of this test alone, so
  // the id must belong to ASError and its subclasses only.
  bool is(int classId) const override { return classId == kClassError || ASObject::is(classId); }
  // With no message set the text is just the prefix, trailing space included.
  String toString() override {
    String text("[Error] ");
    text += message;
    return text;
  }
  // The field answers for message before the ordinary members are searched; other names go
  // straight to the base class.
  bool getMember(const StringI& name, ASValue* out) override {
    if (name == "message") {
      out->setString(message);
      return true;
    }
    return ASObject::getMember(name, out);
  }
  String message;
};

namespace {

ASObject* newPlainObject(Player* player) { return new ASObject(player); }
ASObject* newError(Player* player) { return new ASError(player); }

// The message is kept only if the first argument is already a string. A number is not converted,
// so new Error(5) ends up with an empty message.
void errorConstructor(const FunctionCall& call) {
  if (!call.thisObject || !call.thisObject->is(kClassError)) return;
  const ASValue& message = call.arg(0);
  static_cast<ASError*>(call.thisObject)->message = message.isString() ? message.toString() : String();
}

// Any argument count other than one gives the empty string, so String() and String(1, 2) are both
// empty. Undefined and null are spelled out here by name, and the rest is left to convertToString.
void stringConversion(const FunctionCall& call) {
  if (call.argCount != 1) {
    call.result->setString("");
    return;
  }
  const ASValue& v = call.arg(0);
  if (v.isUndefined()) {
    call.result->setString("undefined");
  } else if (v.isNull()) {
    call.result->setString("null");
  } else {
    call.result->setString(v.convertToString());
  }
}

// Zero is the answer for any argument count but one: Number() and Number(1, 2) both give 0.
void numberConversion(const FunctionCall& call) { call.result->setNumber(call.argCount == 1 ? call.arg(0).toNumber() : 0.0); }

// int and uint convert to integers (int(3.7) is 3), saturating as the value type does.
void intConversion(const FunctionCall& call) { call.result->setNumber(call.argCount == 1 ? call.arg(0).toInt() : 0); }

// Out-of-range values wrap modulo 2^32 here. uint(-1) gives 4294967295, and uint(4294967297.5) is
// first cut to 4294967297 and then wraps to 1.
void uintConversion(const FunctionCall& call) {
  double d = call.argCount == 1 ? call.arg(0).toNumber() : 0.0;
  // fmod of an infinity is NaN, so infinities and NaN have to become 0 before the reduction.
  if (!std::isfinite(d)) d = 0.0;
  double m = std::fmod(std::trunc(d), 4294967296.0);
  // fmod keeps the sign of its first operand: -1 stays -1, and adding 2^32 brings it into the
  // unsigned range.
  if (m < 0) m += 4294967296.0;
  call.result->setNumber(m);
}

// Exactly one argument is needed for true; Boolean() and Boolean(1, 1) are both false.
void booleanConversion(const FunctionCall& call) { call.result->setBool(call.argCount == 1 && call.arg(0).toBool()); }

void intFunction(const FunctionCall& call) { call.result->setNumber(call.arg(0).toInt()); }

// Object's setPropertyIsEnumerable(name, enumerable): shows or hides an own member from for-in
// walks; a name the object does not hold is left alone.
void setPropertyIsEnumerable(const FunctionCall& call) {
  if (!call.thisObject || call.argCount < 1) return;
  // Leaving out the second argument means true, so setPropertyIsEnumerable("a") shows the member
  // again.
  const bool enumerable = call.argCount < 2 || call.arg(1).toBool();
  // The last two arguments are the flags to set and the flags to clear. Hiding sets kNotEnumerated
  // and clears nothing; showing does the reverse, and the member's other flags stay as they are.
  call.thisObject->changeMemberFlags(StringI(call.arg(0).convertToString()), enumerable ? 0 : kNotEnumerated,
                                     enumerable ? kNotEnumerated : 0);
}

// The argument is converted to a number first, so the test is about the conversion's outcome and
// not about the argument's type.
void isNaNFunction(const FunctionCall& call) { call.result->setBool(std::isnan(call.arg(0).toNumber())); }

// Only the first argument is written; trace("a", "b") logs a.
void traceFunction(const FunctionCall& call) {
  const ASValue& v = call.arg(0);
  if (v.isUndefined()) {
    trace("undefined");
  } else if (v.isNull()) {
    trace("null");
  } else {
    trace(v.convertToString().c_str());
  }
}

double number(const FunctionCall& call, int i) { return call.arg(i).toNumber(); }

void mathAbs(const FunctionCall& c) { c.result->setNumber(std::fabs(number(c, 0))); }
void mathAcos(const FunctionCall& c) { c.result->setNumber(std::acos(number(c, 0))); }
void mathAsin(const FunctionCall& c) { c.result->setNumber(std::asin(number(c, 0))); }
void mathAtan(const FunctionCall& c) { c.result->setNumber(std::atan(number(c, 0))); }
void mathCeil(const FunctionCall& c) { c.result->setNumber(std::ceil(number(c, 0))); }
void mathCos(const FunctionCall& c) { c.result->setNumber(std::cos(number(c, 0))); }
void mathExp(const FunctionCall& c) { c.result->setNumber(std::exp(number(c, 0))); }
void mathFloor(const FunctionCall& c) { c.result->setNumber(std::floor(number(c, 0))); }
void mathLog(const FunctionCall& c) { c.result->setNumber(std::log(number(c, 0))); }
// Rounds half up as ECMAScript does; floor(x + 0.5) would round 0.49999999999999994 to 1.
void mathRound(const FunctionCall& c) {
  const double x = number(c, 0);
  // For -2.5 the floor is -3 and the distance 0.5, so the result is -2; for 2.5 it is 3. NaN and
  // the infinities make the comparison below false and come back unchanged as their own floor.
  const double down = std::floor(x);
  c.result->setNumber(x - down >= 0.5 ? down + 1 : down);
}
void mathSin(const FunctionCall& c) { c.result->setNumber(std::sin(number(c, 0))); }
void mathSqrt(const FunctionCall& c) { c.result->setNumber(std::sqrt(number(c, 0))); }
void mathTan(const FunctionCall& c) { c.result->setNumber(std::tan(number(c, 0))); }
void mathAtan2(const FunctionCall& c) { c.result->setNumber(std::atan2(number(c, 0), number(c, 1))); }
void mathPow(const FunctionCall& c) { c.result->setNumber(std::pow(number(c, 0), number(c, 1))); }
// Only two arguments count: a NaN first argument gives the second, a NaN second gives NaN.
void mathMax(const FunctionCall& c) {
  const double x = number(c, 0);
  const double y = number(c, 1);
  c.result->setNumber(x > y ? x : y);
}
// The same one-sided comparison as in mathMax: min(NaN, 3) is 3, but min(3, NaN) is NaN. std::fmin
// would give 3 for both, so it is no replacement.
void mathMin(const FunctionCall& c) {
  const double x = number(c, 0);
  const double y = number(c, 1);
  c.result->setNumber(x < y ? x : y);
}
void mathRandom(const FunctionCall& c) {
  // The player's one generator (advanced at start-up so that runs differ), divided so that 0
  // and 1 are both possible.
  c.result->setNumber(random() / 4294967295.0);
}

}  // namespace

// The math object: its constants (lower-case names, found without regard to case) and functions.
ASObject* createMathObject(Player* player) {
  // The object is returned without a reference held on it, so the caller has to take one, as init
  // does with its smart_ptr.
  ASObject* math = new ASObject(player);
  // Enough for the 26 members added below: eight constants and eighteen functions.
  math->reserveMembers(32);
  struct Constant {
    const char* name;
    double value;
  };
  static const Constant constants[] = {
      {"e", 2.718281828459045},       {"ln2", 0.6931471805599453},   {"log2e", 1.4426950408889634},
      {"ln10", 2.302585092994046},    {"log10e", 0.4342944819032518}, {"pi", 3.141592653589793},
      {"sqrt1_2", 0.7071067811865476}, {"sqrt2", 1.4142135623730951},
  };
  for (const Constant& c : constants) {
    ASValue v(c.value);
    v.setFlags(kNotEnumerated);
    math->setMember(StringI(c.name), v);
  }
  struct Function {
    const char* name;
    NativeCallback callback;
  };
  static const Function functions[] = {
      {"abs", mathAbs},   {"acos", mathAcos}, {"asin", mathAsin},     {"atan", mathAtan},   {"ceil", mathCeil},
      {"cos", mathCos},   {"exp", mathExp},   {"floor", mathFloor},   {"log", mathLog},     {"random", mathRandom},
      {"round", mathRound}, {"sin", mathSin}, {"sqrt", mathSqrt},     {"tan", mathTan},     {"atan2", mathAtan2},
      {"max", mathMax},   {"min", mathMin},   {"pow", mathPow},
  };
  for (const Function& f : functions) {
    ASValue v;
    v.setObject(new ASCppFunction(player, f.callback));
    v.setFlags(kNotEnumerated);
    math->setMember(StringI(f.name), v);
  }
  return math;
}

ASValue AS3Engine::stackOverflowError() {
  // Going through the registry first gives scripts an instance of the Error class they know. If
  // that class is absent, or makes something other than an ASError, a bare ASError carries the
  // message instead.
  ASObject* made = createObject(String(), String("Error"));
  smart_ptr<ASObject> error(made && made->is(kClassError) ? made : new ASError(player_));
  // Set after createObject, which has already initialized the instance; errorConstructor run
  // without a string would empty the message again.
  static_cast<ASError*>(error.get())->message = String(kStackOverflowMessage);
  // The value is built while the local reference still holds the object.
  return ASValue(error.get());
}

void AS3Engine::init() {
  smart_ptr<ASPackage> core(new ASPackage(player_, String("")));
  auto nativeClass = [&](const char* name, ASClass::NewOp newOp, NativeCallback constructor) {
    ASValue body;
    // Without a constructor, as for Class, Function and Math, the body stays an undefined value.
    if (constructor) body.setObject(new ASCppFunction(nullptr, constructor));
    return smart_ptr<ASClass>(new ASClass(player_, String(name), newOp, body, false));
  };
  core->addClass(nativeClass("Class", nullptr, nullptr).get());
  smart_ptr<ASClass> objectClass = nativeClass("Object", newPlainObject, ASClass::constructNothing);
  addMethod(objectClass.get(), "setPropertyIsEnumerable", setPropertyIsEnumerable);
  core->addClass(objectClass.get());
  core->addClass(nativeClass("Function", nullptr, nullptr).get());
  core->addClass(nativeClass("Error", newError, errorConstructor).get());
  core->addConversionClass(nativeClass("String", newPlainObject, stringConversion).get());
  smart_ptr<ASClass> numberClass = nativeClass("Number", newPlainObject, numberConversion);
  smart_ptr<ASClass> intClass = nativeClass("int", newPlainObject, intConversion);
  smart_ptr<ASClass> uintClass = nativeClass("uint", newPlainObject, uintConversion);
  // The numeric classes' constants, which compiled code reads (Haxe's Math.NaN is Number.NaN).
  struct Constant {
    // A plain pointer: the smart_ptr locals above keep the three classes alive until the package
    // takes them.
    ASClass* cls;
    const char* name;
    double value;
  };
  // MIN_VALUE differs in meaning between the rows: for Number it is the smallest positive value,
  // for int the most negative one, and for uint zero.
  const Constant constants[] = {
      {numberClass.get(), "NaN", std::nan("")},
      {numberClass.get(), "POSITIVE_INFINITY", INFINITY},
      {numberClass.get(), "NEGATIVE_INFINITY", -INFINITY},
      {numberClass.get(), "MAX_VALUE", 1.7976931348623157e308},
      {numberClass.get(), "MIN_VALUE", 4.9406564584124654e-324},
      {intClass.get(), "MAX_VALUE", 2147483647.0},
      {intClass.get(), "MIN_VALUE", -2147483648.0},
      {uintClass.get(), "MAX_VALUE", 4294967295.0},
      {uintClass.get(), "MIN_VALUE", 0.0},
  };
  for (const Constant& c : constants) {
    ASValue value(c.value);
    // Hidden from for-in walks and closed to assignment by scripts.
    value.setFlags(kNotEnumerated | kReadOnly);
    c.cls->setMember(StringI(c.name), value);
  }
  core->addConversionClass(numberClass.get());
  core->addConversionClass(intClass.get());
  core->addConversionClass(uintClass.get());
  core->addConversionClass(nativeClass("Boolean", newPlainObject, booleanConversion).get());
  // If no class is made, the package is registered without Array and start-up goes on.
  if (ASClass* array = ASArray::createClass(player_)) {
    array->setNative(true);
    core->addClass(array);
  }
  smart_ptr<ASClass> math = nativeClass("Math", nullptr, nullptr);
  smart_ptr<ASObject> mathObject(createMathObject(player_));
  // The members are copied onto the class itself, so that Math.abs is found by a look-up on the
  // class without an instance.
  mathObject->copyMembersTo(math.get());
  // Only its members live on, in the class.
  player_->unregisterObject(mathObject.get());
  core->addClass(math.get());
  struct Value {
    const char* name;
    NativeCallback callback;
  };
  for (const Value& v : {Value{"trace", traceFunction}, Value{"int", intFunction}, Value{"isNaN", isNaNFunction}}) {
    ASValue function;
    function.setObject(new ASCppFunction(nullptr, v.callback));
    // These are package values beside the classes, which makes them callable by their bare names.
    core->setValue(String(v.name), function);
  }
  // From here the registry holds the package; the local reference ends with this method.
  addPackage(core.get());
  initLibrary();
  registerDisplayLibrary(player_, this);
  // flash.net's stream classes and flash.media's Video, whose base is flash.display's.
  addNetClasses(player_);
  addMediaClasses(player_);
  // The cached objects need their classes, so every package is registered first.
  createCachedEvents();
}

}  // namespace flinta
