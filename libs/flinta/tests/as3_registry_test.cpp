// Bytecode classes completed on first use, native classes and the engine's registry with its
// core package.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/flinta/abc_def.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/tests/abc_samples.h"
#include "libs/flinta/tests/abc_block_test.h"
#include "libs/flinta/tests/as_test_support.h"

namespace flinta {
namespace {

namespace op = testing::op;
using testing::AbcCode;
using testing::AbcFile;

// Fixture on top of AbcBlockTest. The tests lean on that base for loading an assembled AbcFile
// into the player and for reading back the lines that bytecode traced.
class AS3RegistryTest : public testing::AbcBlockTest {
 public:
  // Reads a class's own member through the same id-and-name lookup that instances use. The
  // lookup's success is not reported, so v comes back whatever the outcome.
  ASValue staticMember(ASClass* cls, const char* name) {
    ASValue v;
    cls->getMemberBySlot(player->as3Engine().getStringId(name, true), StringI(name), &v);
    return v;
  }
};

// A static initialiser that traces its text (long enough to be kept).
uint32_t tracingInit(AbcFile& f, const char* text) {
  // getlocal0 and pushscope put this on the scope stack. findpropstrict then leaves the object
  // that holds trace under the string, as the receiver callpropvoid needs. The method index
  // returned goes straight into a class's init field.
  const uint32_t trace = f.publicName("trace");
  AbcCode c;
  c.op(op::kGetLocal0).op(op::kPushScope).op(op::kFindPropStrict, trace).op(op::kPushString, f.string(text));
  c.op(op::kCallPropVoid, trace, 1).op(op::kReturnVoid);
  return f.methodWithBody(c);
}

// Follows two bytecode classes from load to use: first nothing has run, then one request completes
// Main and its base, then the results are examined, namely static defaults, recorded names, shared
// method slots and instance slots. The order matters, because the early checks hold only until the
// first getClass call with true.
TEST_F(AS3RegistryTest, BytecodeClassesCompleteOnFirstUse) {
  AbcFile f = testing::sampleClasses();
  // Index 0 is Base and index 1 is Main. Each gets a different text, so the trace order tells
  // which initialiser ran first.
  f.classes[0].init = tracingInit(f, "Base StaticInit");
  f.classes[1].init = tracingInit(f, "Main StaticInit");
  const uint32_t pkg = f.packageNs("");
  // The fourth field of these slot traits is the type name, and 0 stands for any type. None has an
  // initial value, so each shows the default of its type further down: String null, untyped
  // undefined, Boolean false.
  f.classes[1].traits.push_back({f.qname(pkg, "label"), 0, 0, f.qname(pkg, "String"), 0, 0, {}});
  f.classes[1].traits.push_back({f.qname(pkg, "loose"), 0, 0, 0, 0, 0, {}});
  f.classes[1].traits.push_back({f.qname(pkg, "flag"), 0, 0, f.qname(pkg, "Boolean"), 0, 0, {}});
  abc_def* abc = load(f);
  AS3Engine& engine = player->as3Engine();
  // With false, getClass only finds the class and leaves it incomplete. With true, as further
  // down, it also completes it and runs the static initialisers.
  ASClass* main = engine.getClass("", "Main", false);
  ASClass* base = engine.getClass("", "Base", false);
  ASSERT_TRUE(main && base);
  EXPECT_TRUE(traces().empty()) << "nothing runs at load";
  // -1 is the answer for a name that has no recorded id. The same lookup gives the real id for
  // greet once the class is complete.
  EXPECT_EQ(abc->nameIdByName(String("greet")), -1) << "names are recorded as the layouts meet them";
  host.lines.clear();
  // The host's class listener hears of each class once it is complete, its statics run.
  struct Heard {
    // The listener is a lambda without captures, so it reaches the test and its own records only
    // through the data pointer.
    AS3RegistryTest* test;
    std::vector<std::string> names;
    // Number of traced lines at the moment of each call. The expected 1 for Base means its
    // initialiser had run and Main's had not; 2 for Main means both had.
    std::vector<size_t> tracesThen;
  };
  Heard heard{this, {}, {}};
  engine.setClassListener(
      [](void* data, ASClass* cls) {
        Heard* h = static_cast<Heard*>(data);
        h->names.push_back(cls->name().c_str());
        h->tracesThen.push_back(h->test->traces().size());
      },
      &heard);
  // Asking for Main alone is enough: completing it completes Base on the way, and the class
  // pointer found earlier stays the same.
  ASSERT_EQ(engine.getClass("", "Main", true), main);
  EXPECT_EQ(traces(), (std::vector<std::string>{"Base StaticInit\n", "Main StaticInit\n"})) << "the base first";
  EXPECT_FALSE(base->initializationPending());
  engine.getClass("", "Main", true);
  EXPECT_EQ(traces().size(), 2u) << "static initialisers run once";
  EXPECT_EQ(heard.names, (std::vector<std::string>{"Base", "Main"}));
  EXPECT_EQ(heard.tracesThen, (std::vector<size_t>{1, 2}));
  // heard is a local variable while the engine lives on in the fixture's player, so the listener
  // must be removed before the pointer to it goes stale.
  engine.setClassListener(nullptr, nullptr);

  // A static of Main and the text its value should show before any code has assigned to it. count
  // comes from the sample classes, the other three from the traits added above.
  struct Static {
    const char* name;
    std::string expected;
  };
  for (const Static& s : {Static{"count", "0"}, Static{"label", "null"}, Static{"loose", "undefined"}, Static{"flag", "false"}}) {
    const ASValue v = staticMember(main, s.name);
    // Undefined and null are tested before the conversion, so these two words come from the
    // value's kind and not from how convertToString prints it.
    const std::string shown = v.isUndefined() ? "undefined" : v.isNull() ? "null" : v.convertToString().c_str();
    EXPECT_EQ(shown, s.expected) << s.name;
  }

  // The layouts recorded their trait names: public ones with their ids, private ones apart.
  const int greet = engine.getStringId("greet", true);
  // A publicId of -1 covers two cases, and isPrivate tells them apart: secret exists but is
  // private, while GREET differs in case from greet and was never recorded.
  struct Name {
    const char* name;
    int publicId;
    bool isPrivate;
  };
  for (const Name& n : {Name{"greet", greet, false}, Name{"count", engine.getStringId("count", true), false},
                        Name{"secret", -1, true}, Name{"GREET", -1, false}}) {
    EXPECT_EQ(abc->nameIdByName(String(n.name)), n.publicId) << n.name;
    EXPECT_EQ(abc->isPrivateTraitName(String(n.name)), n.isPrivate) << n.name;
  }
  EXPECT_EQ(main->instanceInfo()->getTraitIdByName(String("greet")), greet);
  EXPECT_EQ(main->instanceInfo()->getTraitIdByName(String("Greet")), -1) << "names compare exactly";

  // The override lives in Main's shared slots; Base's keep its own method.
  instance_info* mainInfo = main->instanceInfo();
  instance_info* baseInfo = base->instanceInfo();
  // Each slot index is looked up in the same layout it is then used on, so the test does not
  // depend on Base and Main giving greet the same index.
  const ASValue* mainGreet = mainInfo->sharedSlot(mainInfo->getSharedSlotIndex(greet));
  const ASValue* baseGreet = baseInfo->sharedSlot(baseInfo->getSharedSlotIndex(greet));
  ASSERT_TRUE(mainGreet && baseGreet);
  // traits[0] is greet in both sample classes, and its index field is the method index in the
  // file. Comparing object identity shows which class's method the slot holds.
  EXPECT_EQ(mainGreet->toObject(), abc->method(f.instances[1].traits[0].index));
  EXPECT_EQ(baseGreet->toObject(), abc->method(f.instances[0].traits[0].index));

  // Instances: bound once, their private slots apart.
  smart_ptr<ASObject> object(engine.createObject("", "Main"));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->getClass(), main);
  const int slots = object->slotCount();
  EXPECT_EQ(slots, 2) << "Base's and Main's private 'secret' never meet";
  // createObject has already set this object up. Binding the slots a second time would show as a
  // count above 2.
  main->initializeInstance(object.get());
  EXPECT_EQ(object->slotCount(), slots);
  ASValue method;
  // The lookup goes through the object, so it must find Main's override; the call below proves it
  // by returning "main".
  ASSERT_TRUE(object->getMemberBySlot(greet, StringI("greet"), &method));
  ASEnvironment env(player.get());
  ASValue result;
  call_method(&result, method, &env, object.get(), 0, env.topIndex(), "greet");
  EXPECT_STREQ(result.toCStr(), "main");
}

// Four independent parts: reuse of pooled instances, the subclass test through interfaces,
// printing of long names, and splitting a qualified name.
TEST_F(AS3RegistryTest, NativeClassesPoolsInterfacesAndNames) {
  // A pooled class hands back a released object with its members cleared; a new one while held.
  smart_ptr<ASClass> pooled(new ASClass(player.get(), String("Point"), [](Player* p) { return new ASObject(p); }, ASValue(), true));
  smart_ptr<ASObject> first(pooled->createInstance(player.get()));
  // Left on the first object on purpose: if reuse did not clear members, the third instance would
  // still have x.
  first->setMember(StringI("x"), ASValue(5.0));
  smart_ptr<ASObject> second(pooled->createInstance(player.get()));
  EXPECT_NE(first, second) << "the first is still held";
  // Kept only to compare addresses. It holds no reference, so the next line really releases the
  // object to the pool.
  ASObject* raw = first.get();
  first = nullptr;
  smart_ptr<ASObject> third(pooled->createInstance(player.get()));
  EXPECT_EQ(third.get(), raw);
  ASValue x;
  EXPECT_FALSE(third->getMember(StringI("x"), &x)) << "the previous user's members are gone";
  // Three instances were asked for but only two objects exist, since the third request reused the
  // first object. Both are in use here, so the size counts held objects too.
  EXPECT_EQ(pooled->poolSize(), 2);

  // The subclass test through a base's interface, with the interface's package replaced.
  smart_ptr<ASPackage> events(new ASPackage(player.get(), String("flash.events")));
  // A plain pointer, so the test itself keeps no reference to the interface. Once both the test
  // and the engine drop the first package, what keeps it alive is the class that implements it.
  ASClass* iface = new ASClass(String("IEventDispatcher"), nullptr, player.get());
  events->addClass(iface);
  ASSERT_TRUE(player->as3Engine().addPackage(events.get()));
  smart_ptr<ASClass> base(new ASClass(String("Dispatcher"), nullptr, player.get()));
  base->addInterface(iface);
  smart_ptr<ASClass> derived(new ASClass(String("Clip"), base.get(), player.get()));
  events = nullptr;
  ASSERT_TRUE(player->as3Engine().addPackage(new ASPackage(player.get(), String("flash.events"))));
  // Clip never declares the interface itself; the answer has to come from walking up to
  // Dispatcher.
  EXPECT_TRUE(derived->isSubclassOf(iface)) << "the interface stays alive with its implementers";
  EXPECT_TRUE(derived->isSubclassOf(base.get()));
  EXPECT_FALSE(base->isSubclassOf(derived.get()));

  // Names from bytecode are printed bounded.
  smart_ptr<ASClass> longName(new ASClass(String(std::string(1000, 'n').c_str())));
  EXPECT_LE(longName->toString().length(), 127);
  // rfind with position 0 can match only at the start, so this is a prefix test: the name is cut
  // at its end, not at its beginning.
  EXPECT_EQ(std::string(longName->toString().c_str()).rfind("<class nnn", 0), 0u);
  smart_ptr<ASPackage> longPackage(new ASPackage(player.get(), String(std::string(300, 'p').c_str())));
  // The 10 extra characters are "[package " with 9 and the closing bracket with 1. Unlike the
  // class name above, a 300-character package name is printed in full.
  EXPECT_EQ(longPackage->toString().length(), 300 + 10);

  // The split is at the last dot. Both strings are used again for the second call, so a name
  // without a dot must also empty the package left over from the first.
  String package, name;
  splitQualifiedName(String("flash.display.MovieClip"), &package, &name);
  EXPECT_STREQ(package.c_str(), "flash.display");
  EXPECT_STREQ(name.c_str(), "MovieClip");
  splitQualifiedName(String("Main"), &package, &name);
  EXPECT_STREQ(package.c_str(), "");
  EXPECT_STREQ(name.c_str(), "Main");
}

// Checks that the core package is there without loading any bytecode, then package lookup and
// replacement, and last runs one assembled method that uses the core classes from bytecode.
TEST_F(AS3RegistryTest, TheCorePackage) {
  AS3Engine& engine = player->as3Engine();
  for (const char* name : {"Class", "Object", "Function", "Error", "String", "Number", "int", "uint", "Boolean", "Array", "Math"}) {
    EXPECT_NE(engine.getClass("", name, true), nullptr) << name;
  }
  // The core package is the one with the empty name. The false asks for an existing package only;
  // with true, as for QF.Cars below, a missing one is made.
  ASPackage* core = engine.getPackage("", false);
  ASSERT_NE(core, nullptr);
  for (const char* name : {"trace", "int", "isNaN"}) EXPECT_TRUE(core->hasValue(name)) << name;
  // The class ids of the table.
  ASClass* objectClass = engine.getClass("", "Object", false);
  // is() answers for base kinds as well as the exact one: a package is also an object, and a class
  // is also a function and an object.
  EXPECT_TRUE(core->is(kClassPackage) && core->is(kClassObject) && !core->is(kClassClass));
  EXPECT_TRUE(objectClass->is(kClassClass) && objectClass->is(kClassFunction) && objectClass->is(kClassObject));
  smart_ptr<ScriptScope> scope(new ScriptScope(player.get(), 40));
  EXPECT_TRUE(scope->is(kClassScriptScope));
  // A scope has slots like an object but does not count as one.
  EXPECT_FALSE(scope->is(kClassObject));
  EXPECT_EQ(scope->slotCount(), 40);
  smart_ptr<ASObject> error(engine.createObject("", "Error"));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->is(47));
  // Without a message the prefix still ends in a space. The bytecode below prints the same form
  // with the message "bad" behind it.
  EXPECT_STREQ(error->toString().c_str(), "[Error] ");
  EXPECT_EQ(engine.getPackage("nowhere", false), nullptr);
  ASPackage* made = engine.getPackage("QF.Cars", true);
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(made->toString().c_str(), "[package QF.Cars]");
  made->addClass(new ASClass(String("Car")));
  ASPackage* second = new ASPackage(player.get(), String("QF.Cars"));
  second->addClass(new ASClass(String("Truck")));
  // A package with the same name is replaced whole and not merged, so Car is lost and only Truck
  // is found. The test holds no reference to made, so it must not be used after this call.
  engine.addPackage(second);
  EXPECT_EQ(engine.getClass("QF.Cars", "Car", false), nullptr) << "the second package replaced the first";
  EXPECT_NE(engine.getClass("QF.Cars", "Truck", false), nullptr);

  // Conversions and casts through callproperty: String(5), int(3.7), Math.max(NaN, 1), a cast
  // of an object of another class to a bytecode class gives null.
  AbcFile f = testing::sampleClasses();
  const uint32_t pkg = f.packageNs("");
  const uint32_t trace = f.publicName("trace");
  AbcCode c;
  // Ends each section. It expects the receiver for trace and then one value on the stack, which is
  // why every section starts with findpropstrict for trace, before its own operands.
  auto traceTop = [&] {
    c.op(op::kCallPropVoid, trace, 1);
  };
  c.op(op::kGetLocal0).op(op::kPushScope);
  // The second findpropstrict pushes the object that holds String, the receiver for calling it as
  // a function. 5 becomes "5", and adding "!" gives the line "5!".
  c.op(op::kFindPropStrict, trace).op(op::kFindPropStrict, f.qname(pkg, "String")).op(op::kPushByte).u8(5);
  c.op(op::kCallProperty, f.qname(pkg, "String"), 1).op(op::kPushString, f.string("!")).op(op::kAdd);
  traceTop();
  // Constant pool indexes start at 1, so this first double is pushdouble 1 and the -2.5 added
  // later is pushdouble 2. Adding another double before either would shift these numbers.
  f.doubles.push_back(3.7);
  // int(3.7) cuts off the fraction, so the line is 3 and not 4.
  c.op(op::kFindPropStrict, trace).op(op::kFindPropStrict, f.qname(pkg, "int")).op(op::kPushDouble, 1);
  c.op(op::kCallProperty, f.qname(pkg, "int"), 1);
  traceTop();
  // getlex pushes Math itself, because max is called on it. The expected line is 1: a NaN argument
  // does not carry over into the result.
  c.op(op::kFindPropStrict, trace).op(op::kGetLex, f.qname(pkg, "Math")).op(op::kPushNaN).op(op::kPushByte).u8(1);
  c.op(op::kCallProperty, f.qname(pkg, "max"), 2);
  traceTop();
  // Calling a class with one argument is a cast. The argument is this, a plain ASObject made
  // further down, so it is no Main and the cast gives null instead of throwing.
  c.op(op::kFindPropStrict, trace).op(op::kFindPropStrict, f.qname(pkg, "Main")).op(op::kGetLocal0);
  c.op(op::kCallProperty, f.qname(pkg, "Main"), 1);
  traceTop();
  // A negative half shows the rounding direction: -2.5 goes up to -2, where rounding away from
  // zero would give -3.
  f.doubles.push_back(-2.5);
  c.op(op::kFindPropStrict, trace).op(op::kGetLex, f.qname(pkg, "Math")).op(op::kPushDouble, 2);
  c.op(op::kCallProperty, f.qname(pkg, "round"), 1);
  traceTop();
  // constructprop makes a new Error with "bad" as its message, and tracing the object prints its
  // string form.
  c.op(op::kFindPropStrict, trace).op(op::kFindPropStrict, f.qname(pkg, "Error")).op(op::kPushString, f.string("bad"));
  c.op(op::kConstructProp, f.qname(pkg, "Error"), 1);
  traceTop();
  c.op(op::kReturnVoid);
  const uint32_t method = f.methodWithBody(c);
  abc_def* abc = load(f);
  host.lines.clear();
  smart_ptr<ASObject> self(new ASObject(player.get()));
  ASEnvironment env(player.get());
  ASValue result;
  call_method(&result, ASValue(static_cast<ASObject*>(abc->method(method))), &env, self.get(), 0, env.topIndex(), "test");
  EXPECT_EQ(traces(), (std::vector<std::string>{"5!\n", "3\n", "1\n", "null\n", "-2\n", "[Error] bad\n"}));
}

// Loads a movie that defines its own top-level Array and checks that the engine's class wins, that
// the movie's methods are set aside, and that arrays still work natively.
TEST_F(AS3RegistryTest, AMovieDefiningArrayKeepsTheCoreClass) {
  AS3Engine& engine = player->as3Engine();
  ASClass* core = engine.getClass("", "Array", false);
  ASSERT_NE(core, nullptr);
  AbcFile f;
  const uint32_t pkg = f.packageNs("");
  AbcCode returning;
  // One body serves as constructor, push and static initialiser. If any of them ran in place of
  // the native code it would give the text "bytecode", which is not the number checked at the end.
  returning.op(op::kPushString, f.string("bytecode")).op(op::kReturnValue);
  testing::AbcInstance array;
  array.name = f.qname(pkg, "Array");
  array.superName = f.qname(pkg, "Object");
  array.init = f.methodWithBody(returning);
  array.traits.push_back({f.qname(pkg, "push"), 1, 1, f.methodWithBody(returning), 0, 0, {}});
  // Instances and classes are matched by position, so each list must get its entry at the same
  // index, here 0.
  f.instances.push_back(array);
  f.classes.push_back({f.methodWithBody(returning), {}});
  abc_def* abc = load(f);
  EXPECT_EQ(engine.getClass("", "Array", true), core);
  EXPECT_TRUE(core->isNative());
  EXPECT_EQ(abc->classAt(0), nullptr) << "no class is made for it";
  // All three methods of the movie's class, constructor, push and static initialiser, are marked
  // as belonging to a native class and get no method object.
  for (uint32_t m : {f.instances[0].init, f.instances[0].traits[0].index, f.classes[0].init}) {
    EXPECT_EQ(abc->methodMark(static_cast<int>(m)), abc_def::kNativeClassMethod) << m;
    EXPECT_EQ(abc->method(static_cast<int>(m)), nullptr) << m;
  }
  smart_ptr<ASArray> made(createArray(player.get()));
  ASSERT_NE(made, nullptr);
  ASValue push;
  ASSERT_TRUE(made->getMember(StringI("push"), &push));
  ASEnvironment env(player.get());
  env.push(ASValue(4.0));
  ASValue result;
  call_method(&result, push, &env, made.get(), 1, env.topIndex(), "push");
  // The native push returns the new length, so one element pushed onto an empty array gives 1.
  EXPECT_EQ(result.toNumber(), 1) << "the native push ran";
  EXPECT_EQ(made->size(), 1);
}

// Checks isInstanceOf for values that are not plain objects, and then the same rule at work when
// the interpreter matches a thrown value to a typed handler.
TEST_F(AS3RegistryTest, ValuesAreInstancesOfTheirCoreClasses) {
  AS3Engine& engine = player->as3Engine();
  // A second class named String in another package. The string "x" must not count as its instance,
  // so comparing class names alone would fail.
  ASSERT_TRUE(engine.addClass("QF.Cars", new ASClass(String("String"))));
  smart_ptr<ASObject> plain(new ASObject(player.get()));
  smart_ptr<ASObject> function(new ASCppFunction(player.get(), [](const FunctionCall&) {}));
  ASValue bound;
  // The function's body is never run; only the kind of the value matters. plain serves as the
  // bound object.
  bound.setBoundMethod(function.get(), plain.get());
  struct Case {
    ASValue value;
    const char* package;
    const char* cls;
    bool instance;
  };
  // Numbers, booleans and strings belong to their own class, and number and string rows check
  // Object too. A bound method is a Function but not an Object, and undefined and null are
  // instances of nothing listed here.
  const Case cases[] = {
      {ASValue(5.0), "", "Number", true},        {ASValue(5.0), "", "Object", true},
      {ASValue(5.0), "", "String", false},       {ASValue(true), "", "Boolean", true},
      {ASValue(true), "", "Number", false},      {ASValue("x"), "", "String", true},
      {ASValue("x"), "", "Object", true},        {ASValue("x"), "QF.Cars", "String", false},
      {bound, "", "Function", true},             {bound, "", "Object", false},
      {ASValue(), "", "Object", false},          {ASValue(static_cast<ASObject*>(nullptr)), "", "Object", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value.convertToString().c_str()) + " is " + c.package + "." + c.cls);
    ASClass* cls = engine.getClass(c.package, c.cls, false);
    // Without this, a false answer could come from a missing class rather than from the type test.
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(c.value.isInstanceOf(cls), c.instance);
  }

  // A thrown string is caught by a handler typed String, and passes one typed Number.
  AbcFile f;
  const uint32_t pkg = f.packageNs("");
  // Builds a method that throws a string inside a range guarded by one handler of the given type.
  // The handler returns what it caught, so the result is "thrown" if the type matched; "uncaught"
  // would mean that execution went on after the throw.
  auto thrower = [&](const char* type) {
    AbcCode c;
    c.op(op::kPushString, f.string("thrown")).op(op::kThrow);
    c.op(op::kPushString, f.string("uncaught")).op(op::kReturnValue);
    const int handler = c.here();
    c.op(op::kReturnValue);
    const uint32_t m = f.methodWithBody(c);
    // The range 0 to 3 covers pushstring with its one-byte index and the throw: two bytes and one.
    // The entry goes on the last body in the list, so it must follow methodWithBody directly.
    f.bodies.back().exceptions.push_back({0, 3, static_cast<uint32_t>(handler), f.qname(pkg, type), 0});
    return m;
  };
  const uint32_t typedString = thrower("String");
  const uint32_t typedNumber = thrower("Number");
  abc_def* abc = load(f);
  // With the handler typed Number nothing catches the string. The call still returns to the test,
  // and its result reads as undefined.
  for (const auto& [method, expected] : {std::pair{typedString, "thrown"}, std::pair{typedNumber, "undefined"}}) {
    ASEnvironment env(player.get());
    ASValue result;
    call_method(&result, ASValue(static_cast<ASObject*>(abc->method(method))), &env, nullptr, 0, env.topIndex(), "t");
    EXPECT_STREQ(result.convertToString().c_str(), expected);
  }
}

// Counts calls over the whole process and is never reset, so the check for exactly 1 needs this
// function to stay out of other tests.
int nativeAddChildCalls = 0;
// Gives back the argument count and not the argument, so the caller can see that super passed on
// one argument.
void nativeAddChild(const FunctionCall& call) {
  ++nativeAddChildCalls;
  call.result->setNumber(call.argCount);
}
void nativeTwice(const FunctionCall& call) { call.result->setNumber(call.arg(0).toNumber() * 2); }

// Two ways for native and bytecode methods to meet: a bytecode override that calls up into a
// native base, and a native function that takes the place of a bytecode static.
TEST_F(AS3RegistryTest, SuperOfANativeMethodAndNativeStaticReplacements) {
  // A native base with a built-in addChild; the bytecode subclass overrides it and calls super.
  smart_ptr<ASClass> native(new ASClass(player.get(), String("Holder"), [](Player* p) { return new ASObject(p); },
                                        ASValue(), false));
  ASValue add;
  add.setObject(new ASCppFunction(player.get(), nativeAddChild));
  native->addMember(String("addChild"), add);
  // Registered in the top-level package before the bytecode is loaded, because Kid names Holder as
  // its base.
  ASSERT_TRUE(player->as3Engine().addClass("", native.get()));
  AbcFile f;
  const uint32_t pkg = f.packageNs("");
  const uint32_t addChild = f.qname(pkg, "addChild");
  AbcCode override_;
  // Register 0 is this and register 1 the first argument, pushed in the order callsuper expects.
  // Its result is returned unchanged, so the native's answer comes out of the override.
  override_.op(op::kGetLocal0).op(op::kGetLocal1).op(op::kCallSuper, addChild, 1).op(op::kReturnValue);
  testing::AbcMethod oneParam;
  // One parameter, with type 0 for any type.
  oneParam.paramTypes = {0};
  const uint32_t overrideMethod = f.methodWithBody(override_, 2, oneParam);
  AbcCode ctor;
  ctor.op(op::kGetLocal0).op(op::kConstructSuper, 0).op(op::kReturnVoid);
  testing::AbcInstance kid;
  kid.name = f.qname(pkg, "Kid");
  kid.superName = f.qname(pkg, "Holder");
  kid.init = f.methodWithBody(ctor);
  // Same name as the native member of Holder, which makes this trait an override and not a new
  // method.
  kid.traits.push_back({addChild, 1, 1, overrideMethod, 0, 0, {}});
  f.instances.push_back(kid);
  AbcCode twice;
  // The bytecode version returns 1 whatever it is given, so the 42 expected at the end can only
  // come from the native version.
  twice.op(op::kPushByte).u8(1).op(op::kReturnValue);
  testing::AbcClass statics;
  AbcCode trivial;
  trivial.op(op::kReturnVoid);
  statics.init = f.methodWithBody(trivial);
  statics.traits.push_back({f.qname(pkg, "twice"), 1, 0, f.methodWithBody(twice, 2, oneParam), 0, 0, {}});
  f.classes.push_back(statics);
  load(f);
  smart_ptr<ASObject> object(player->as3Engine().createObject("", "Kid"));
  ASSERT_NE(object, nullptr);
  ASValue method;
  ASSERT_TRUE(object->getMemberBySlot(player->as3Engine().getStringId("addChild", true), StringI("addChild"), &method));
  ASEnvironment env(player.get());
  env.push(ASValue(7.0));
  ASValue result;
  call_method(&result, method, &env, object.get(), 1, env.topIndex(), "addChild");
  EXPECT_EQ(nativeAddChildCalls, 1) << "super reaches the native method once, not the override again";
  // 1 is the argument count reported by the native method; the argument itself was 7.
  EXPECT_EQ(result.toNumber(), 1);

  ASClass* cls = player->as3Engine().getClass("", "Kid", true);
  // A name the class does not have is refused with false, and no method is added.
  EXPECT_FALSE(cls->replaceStaticMethod(String("missing"), nativeTwice, nullptr));
  ASSERT_TRUE(cls->replaceStaticMethod(String("twice"), nativeTwice, nullptr));
  ASValue staticTwice;
  // Read only after the replacement, so that the value fetched is the one now in the class.
  cls->getMemberBySlot(player->as3Engine().getStringId("twice", true), StringI("twice"), &staticTwice);
  // A fresh environment, so that 21 is the only value on the stack and topIndex points at it. The
  // class itself is passed as this, as suits a static method.
  ASEnvironment env2(player.get());
  env2.push(ASValue(21.0));
  call_method(&result, staticTwice, &env2, cls, 1, env2.topIndex(), "twice");
  EXPECT_EQ(result.toNumber(), 42) << "the native runs instead of the bytecode";
}

}  // namespace
}  // namespace flinta
