// The interpreter over hand-written methods: results, log lines and the checks that keep lying
// code inside its method; call_method's messages; classes completed on first use.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "libs/flinta/abc_def.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/action_buffer.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/bitmap_character_def.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/tests/abc_block_test.h"
#include "libs/flinta/tests/abc_samples.h"
#include "libs/flinta/tests/as_test_support.h"

namespace flinta {
namespace {

namespace op = testing::op;
using testing::AbcCode;
using testing::AbcFile;
using testing::AbcMethod;

class AS3InterpreterTest : public testing::AbcBlockTest {
 public:
  // Runs a method of the block with the arguments; the log lines after the read are kept.
  ASValue run(abc_def* abc, uint32_t method, ASObject* self, const std::vector<ASValue>& args = {}) {
    host.lines.clear();
    ASEnvironment env(player.get());
    for (int i = static_cast<int>(args.size()) - 1; i >= 0; --i) env.push(args[i]);
    ASValue result;
    call_method(&result, ASValue(static_cast<ASObject*>(abc->method(method))), &env, self,
                static_cast<int>(args.size()), env.topIndex(), "test");
    return result;
  }
  std::string log() const {
    std::string text;
    for (const auto& line : host.lines) text += line.text;
    return text;
  }
  static std::string show(const ASValue& v) {
    if (v.isUndefined()) return "undefined";
    if (v.isNull()) return "null";
    if (v.isNumber()) {
      if (std::isnan(v.rawNumber())) return "NaN";
      char text[64];
      std::snprintf(text, sizeof text, "%.14g", v.rawNumber());
      return text;
    }
    if (v.isBool()) return v.toBool() ? "true" : "false";
    return v.convertToString().c_str();
  }
};

// The code of one method; the file gives it a trace name and the helpers below.
struct MethodCase {
  const char* why;
  std::function<void(AbcFile&, AbcCode&)> write;
  std::string result;
  std::string logContains;
  uint32_t localCount = 2;
};

TEST_F(AS3InterpreterTest, HandWrittenMethods) {
  const MethodCase cases[] = {
      {"a modulo by 0 gives 0",
       [](AbcFile&, AbcCode& c) { c.op(op::kPushByte).u8(5).op(op::kPushByte).u8(0).op(op::kModulo).op(op::kReturnValue); }, "0", ""},
      {"1 << 40 gives 0",
       [](AbcFile&, AbcCode& c) { c.op(op::kPushByte).u8(1).op(op::kPushByte).u8(40).op(op::kLShift).op(op::kReturnValue); }, "0", ""},
      {"-8 >> 40 acts as >> 31",
       [](AbcFile&, AbcCode& c) {
         c.op(op::kPushByte).u8(0xF8).op(op::kPushByte).u8(40).op(op::kRShift).op(op::kReturnValue);
       },
       "-1", ""},
      {"\"10\" < \"9\" compares numbers",
       [](AbcFile& f, AbcCode& c) {
         c.op(op::kPushString, f.string("10")).op(op::kPushString, f.string("9")).op(op::kLessThan).op(op::kReturnValue);
       },
       "false", ""},
      {"add of numbers and of a string",
       [](AbcFile& f, AbcCode& c) {
         c.op(op::kPushByte).u8(1).op(op::kPushByte).u8(2).op(op::kAdd).op(op::kPushString, f.string("x")).op(op::kAdd);
         c.op(op::kReturnValue);
       },
       "3x", ""},
      {"a sum starting with a register's long text leaves the register's text as it was",
       [](AbcFile& f, AbcCode& c) {
         c.op(op::kPushString, f.string("a text past the inline size")).op(op::kSetLocal2);
         c.op(op::kGetLocal2).op(op::kPushString, f.string("+")).op(op::kAdd);
         c.op(op::kPushString, f.string("|")).op(op::kAdd).op(op::kGetLocal2).op(op::kAdd);
         c.op(op::kPushByte).u8(7).op(op::kGetLocal2).op(op::kAdd).op(op::kAdd).op(op::kReturnValue);
       },
       "a text past the inline size+|a text past the inline size7a text past the inline size", "", 3},
      {"lookupswitch below 0 and above the count takes the default",
       [](AbcFile&, AbcCode& c) {
         for (int index : {-1, 2, 1}) {
           c.op(op::kPushByte).u8(static_cast<uint8_t>(index));
           const int at = c.here();
           c.op(op::kLookupSwitch).s24(0).u30(1).s24(0).s24(0);
           const int end = c.here();
           // default -> push 100, case 0 -> push 10, case 1 -> push 11; each jumps to the next.
           c.patchS24(at + 1, end - at);
           c.op(op::kPushByte).u8(100);
           const int j1 = c.branch(op::kJump);
           c.patchS24(at + 5, c.here() - at);
           c.op(op::kPushByte).u8(10);
           const int j2 = c.branch(op::kJump);
           c.patchS24(at + 8, c.here() - at);
           c.op(op::kPushByte).u8(11);
           c.bind(j1);
           c.bind(j2);
         }
         c.op(op::kAdd).op(op::kAdd).op(op::kReturnValue);
       },
       "211", ""},
      {"an unlisted opcode stops the method after the first trace",
       [](AbcFile& f, AbcCode& c) {
         const uint32_t trace = f.publicName("trace");
         c.op(op::kFindPropStrict, trace).op(op::kPushString, f.string("before")).op(op::kCallPropVoid, trace, 1);
         c.op(op::kPushByte).u8(1).op(0x07);  // dxnslate: the default XML namespace, which the player lacks
         c.op(op::kFindPropStrict, trace).op(op::kPushString, f.string("after")).op(op::kCallPropVoid, trace, 1);
         c.op(op::kReturnVoid);
       },
       "undefined", "before\nTODO opcode 0x07\n"},
      {"convert_s of null, undefined and 5",
       [](AbcFile&, AbcCode& c) {
         c.op(op::kPushNull).op(op::kConvertS).op(op::kPushUndefined).op(op::kConvertS).op(op::kAdd);
         c.op(op::kPushByte).u8(5).op(op::kConvertS).op(op::kAdd).op(op::kReturnValue);
       },
       "nullundefined5", ""},
      {"esc_xelem escapes & < >; esc_xattr escapes & < \" and tab",
       [](AbcFile& f, AbcCode& c) {
         const uint32_t text = f.string("a<b>&\"c\"\t");
         c.op(op::kPushString, text).op(op::kEscXElem).op(op::kPushString, f.string("|")).op(op::kAdd);
         c.op(op::kPushString, text).op(op::kEscXAttr).op(op::kAdd).op(op::kPushByte).u8(7).op(op::kEscXElem);
         c.op(op::kAdd).op(op::kReturnValue);
       },
       "a&lt;b&gt;&amp;\"c\"\t|a&lt;b>&amp;&quot;c&quot;&#x9;7", ""},
      {"convert_o of an object keeps it",
       [](AbcFile&, AbcCode& c) {
         c.op(op::kNewObject, 0).op(op::kConvertO).op(op::kPushNull).op(op::kEquals).op(op::kReturnValue);
       },
       "false", ""},
      {"convert_o of null throws a TypeError, caught",
       [](AbcFile&, AbcCode& c) {
         c.op(op::kPushNull).op(op::kConvertO).op(op::kNop).op(op::kNop).op(op::kNop).op(op::kReturnValue);
       },
       "TypeError: Error #1009: Cannot access a property or method of a null object reference.", ""},
      {"convert_o of undefined without a handler ends the method",
       [](AbcFile&, AbcCode& c) { c.op(op::kPushUndefined).op(op::kConvertO).op(op::kReturnValue); }, "undefined", ""},
      {"checkfilter throws: the player has no XML",
       [](AbcFile&, AbcCode& c) {
         c.op(op::kNewObject, 0).op(op::kCheckFilter).op(op::kPushByte).u8(2).op(op::kReturnValue);
       },
       "undefined", ""},
      {"convert_b, coerce_b, coerce_i, coerce_u and coerce_d",
       [](AbcFile& f, AbcCode& c) {
         f.doubles.push_back(7.9);
         c.op(op::kPushString, f.string("")).op(op::kCoerceB).op(op::kPushString, f.string("x")).op(op::kConvertB);
         c.op(op::kPushDouble, 1).op(op::kCoerceI).op(op::kPushByte).u8(0xFF).op(op::kCoerceU).op(op::kAdd);
         c.op(op::kPushString, f.string("2.5")).op(op::kCoerceD).op(op::kAdd).op(op::kNewArray, 3).op(op::kReturnValue);
       },
       "false,true,4294967304.5", ""},
      {"coerce_o makes undefined null and keeps a number",
       [](AbcFile&, AbcCode& c) {
         c.op(op::kPushUndefined).op(op::kCoerceO).op(op::kPushNull).op(op::kStrictEquals);
         c.op(op::kPushByte).u8(3).op(op::kCoerceO).op(op::kNewArray, 2).op(op::kReturnValue);
       },
       "true,3", ""},
      {"pushuint beyond 2^31",
       [](AbcFile& f, AbcCode& c) {
         f.uints.push_back(4000000000u);
         c.op(op::kPushUInt, 1).op(op::kReturnValue);
       },
       "4000000000", ""},
      {"urshift of -8 by 1, by 0 and by 40",
       [](AbcFile&, AbcCode& c) {
         for (int count : {1, 0, 40}) c.op(op::kPushByte).u8(0xF8).op(op::kPushByte).u8(static_cast<uint8_t>(count)).op(op::kURShift);
         c.op(op::kNewArray, 3).op(op::kReturnValue);
       },
       "2147483644,4294967288,16777215", ""},
      {"strictequals: undefined and null, 1 and \"1\", two equal strings, NaN and NaN, an object and itself",
       [](AbcFile& f, AbcCode& c) {
         c.op(op::kPushUndefined).op(op::kPushNull).op(op::kStrictEquals);
         c.op(op::kPushByte).u8(1).op(op::kPushString, f.string("1")).op(op::kStrictEquals);
         c.op(op::kPushString, f.string("a")).op(op::kPushString, f.string("a")).op(op::kStrictEquals);
         c.op(op::kPushNaN).op(op::kPushNaN).op(op::kStrictEquals);
         c.op(op::kNewObject, 0).op(op::kDup).op(op::kStrictEquals).op(op::kNewArray, 5).op(op::kReturnValue);
       },
       "false,false,true,false,true", ""},
      {"instanceof and istype of arrays and objects",
       [](AbcFile& f, AbcCode& c) {
         const uint32_t array = f.publicName("Array");
         c.op(op::kNewArray, 0).op(op::kGetLex, array).op(op::kInstanceOf);
         c.op(op::kNewObject, 0).op(op::kGetLex, array).op(op::kInstanceOf);
         c.op(op::kNewArray, 0).op(op::kIsType, array).op(op::kNewObject, 0).op(op::kIsType, array);
         c.op(op::kPushNull).op(op::kIsType, f.publicName("Object")).op(op::kNewArray, 5).op(op::kReturnValue);
       },
       "true,false,true,false,false", ""},
      {"in: a member name, a missing one, an array index inside and outside, a number as the object",
       [](AbcFile& f, AbcCode& c) {
         c.op(op::kPushString, f.string("k")).op(op::kPushString, f.string("k")).op(op::kPushByte).u8(1);
         c.op(op::kNewObject, 1).op(op::kIn);
         c.op(op::kPushString, f.string("nope")).op(op::kNewObject, 0).op(op::kIn);
         c.op(op::kPushByte).u8(0).op(op::kPushByte).u8(5).op(op::kNewArray, 1).op(op::kIn);
         c.op(op::kPushByte).u8(3).op(op::kPushByte).u8(5).op(op::kNewArray, 1).op(op::kIn);
         c.op(op::kPushString, f.string("k")).op(op::kPushByte).u8(4).op(op::kIn).op(op::kNewArray, 5).op(op::kReturnValue);
       },
       "true,false,true,false,false", ""},
      {"finddef of a class and of a name that no package defines",
       [](AbcFile& f, AbcCode& c) {
         c.op(op::kFindDef, f.publicName("Array")).op(op::kGetLex, f.publicName("Array")).op(op::kStrictEquals);
         c.op(op::kFindDef, f.publicName("Nowhere")).op(op::kPushNull).op(op::kStrictEquals);
         c.op(op::kNewArray, 2).op(op::kReturnValue);
       },
       "true,true", ""},
      {"setglobalslot and getglobalslot on the outermost scope; no scope reads undefined",
       [](AbcFile&, AbcCode& c) {
         c.op(op::kGetGlobalSlot, 2).op(op::kPushByte).u8(1).op(op::kSetGlobalSlot, 2);
         c.op(op::kNewActivation).op(op::kPushScope).op(op::kNewObject, 0).op(op::kPushScope);
         c.op(op::kPushByte).u8(9).op(op::kSetGlobalSlot, 2).op(op::kGetGlobalSlot, 2);
         c.op(op::kGetScopeObject).u8(0).op(op::kGetSlot, 2).op(op::kNewArray, 3).op(op::kReturnValue);
       },
       "undefined,9,9", ""},
      {"pushwith makes an object's members found by name",
       [](AbcFile& f, AbcCode& c) {
         const uint32_t k = f.publicName("k");
         c.op(op::kPushString, f.string("k")).op(op::kPushByte).u8(4).op(op::kNewObject, 1).op(op::kPushWith);
         c.op(op::kFindProperty, k).op(op::kGetProperty, k).op(op::kReturnValue);
       },
       "4", ""},
      {"hasnext and nextname walk an object's members and an array's indexes",
       [](AbcFile& f, AbcCode& c) {
         const uint32_t empty = f.string("");
         auto names = [&c, empty]() {
           // register 1: the object; 2: the index; 3: the names so far, appended to the result.
           c.op(op::kSetLocal1).op(op::kPushByte).u8(0).op(op::kSetLocal2).op(op::kPushString, empty).op(op::kSetLocal, 3);
           const int loop = c.here();
           c.op(op::kGetLocal1).op(op::kGetLocal2).op(op::kHasNext).op(op::kDup).op(op::kSetLocal2);
           const int done = c.branch(op::kIfFalse);
           c.op(op::kGetLocal, 3).op(op::kGetLocal1).op(op::kGetLocal2).op(op::kNextName).op(op::kAdd).op(op::kSetLocal, 3);
           c.branchTo(op::kJump, loop);
           c.bind(done);
           c.op(op::kGetLocal, 3);
         };
         c.op(op::kPushString, f.string("a")).op(op::kPushByte).u8(1).op(op::kPushString, f.string("b"));
         c.op(op::kPushByte).u8(2).op(op::kNewObject, 2);
         names();
         c.op(op::kPushString, f.string("|")).op(op::kAdd);
         c.op(op::kPushByte).u8(7).op(op::kPushByte).u8(8).op(op::kPushByte).u8(9).op(op::kNewArray, 3);
         names();
         c.op(op::kAdd).op(op::kPushString, f.string("|")).op(op::kAdd).op(op::kPushNull);
         names();
         c.op(op::kAdd).op(op::kReturnValue);
       },
       "ab|012|", "", 4},
      {"callproplex calls the property and pushes its result",
       [](AbcFile& f, AbcCode& c) {
         AbcCode inner;
         inner.op(op::kPushByte).u8(5).op(op::kReturnValue);
         const uint32_t five = f.methodWithBody(inner);
         c.op(op::kPushString, f.string("f")).op(op::kNewFunction, five).op(op::kNewObject, 1);
         c.op(op::kCallPropLex, f.publicName("f"), 0).op(op::kReturnValue);
       },
       "5", ""},
      {"astype of the class the value is an instance of keeps it",
       [](AbcFile& f, AbcCode& c) {
         c.op(op::kNewObject, 0).op(op::kAsType, f.publicName("Object")).op(op::kPushNull).op(op::kEquals);
         c.op(op::kReturnValue);
       },
       "false", ""},
      {"astype of another class gives null",
       [](AbcFile& f, AbcCode& c) {
         c.op(op::kNewObject, 0).op(op::kAsType, f.publicName("Array")).op(op::kPushNull).op(op::kEquals);
         c.op(op::kReturnValue);
       },
       "true", ""},
      {"astype of a class that does not exist gives null",
       [](AbcFile& f, AbcCode& c) {
         c.op(op::kPushString, f.string("x")).op(op::kAsType, f.publicName("Nowhere")).op(op::kPushNull);
         c.op(op::kEquals).op(op::kReturnValue);
       },
       "true", ""},
      {"typeof of each kind of value",
       [](AbcFile& f, AbcCode& c) {
         c.op(op::kPushUndefined).op(op::kTypeOf).op(op::kPushNull).op(op::kTypeOf).op(op::kAdd);
         c.op(op::kPushTrue).op(op::kTypeOf).op(op::kAdd).op(op::kPushByte).u8(3).op(op::kTypeOf).op(op::kAdd);
         c.op(op::kPushString, f.string("x")).op(op::kTypeOf).op(op::kAdd);
         c.op(op::kNewObject, 0).op(op::kTypeOf).op(op::kAdd);
         c.op(op::kGetLex, f.publicName("trace")).op(op::kTypeOf).op(op::kAdd).op(op::kReturnValue);
       },
       "undefinedobjectbooleannumberstringobjectfunction", ""},
      {"a jump before 0 ends the method",
       [](AbcFile&, AbcCode& c) { c.op(op::kPushByte).u8(1).branchTo(op::kJump, -50); }, "undefined", "a branch leaves the code"},
      {"a jump past the end ends the method",
       [](AbcFile&, AbcCode& c) { c.op(op::kJump).s24(1000); }, "undefined", "a branch leaves the code"},
      {"an operand cut by the end",
       [](AbcFile&, AbcCode& c) { c.op(op::kPushShort).u8(0x80); }, "undefined", "an operand runs past the end"},
      {"register 255 of a two-register method reads undefined and writes nothing",
       [](AbcFile&, AbcCode& c) {
         c.op(op::kPushByte).u8(7).op(op::kSetLocal, 255).op(op::kGetLocal, 255).op(op::kReturnValue);
       },
       "undefined", ""},
      {"a method of local count 1 has registers 0 and 1",
       [](AbcFile&, AbcCode& c) {
         c.op(op::kPushByte).u8(7).op(op::kSetLocal1).op(op::kGetLocal1).op(op::kGetLocal, 1).op(op::kAdd);
         c.op(op::kReturnValue);
       },
       "14", "", 1},
      {"pops from an empty stack give undefined",
       [](AbcFile&, AbcCode& c) { c.op(op::kPop).op(op::kPop).op(op::kAdd).op(op::kReturnValue); }, "NaN", ""},
      {"getscopeobject beyond the scope stack pushes null",
       [](AbcFile&, AbcCode& c) { c.op(op::kGetScopeObject).u8(9).op(op::kPopScope).op(op::kPopScope).op(op::kReturnValue); },
       "null", ""},
      {"newarray of more values than the stack holds ends the method",
       [](AbcFile&, AbcCode& c) { c.op(op::kNewArray, 1000).op(op::kReturnValue); }, "undefined",
       "newarray takes more values than the stack holds"},
      {"an array read and written at run-time names: numbers and a numeric string",
       [](AbcFile& f, AbcCode& c) {
         const uint32_t at = f.runtimeName();
         c.op(op::kPushByte).u8(1).op(op::kPushByte).u8(2).op(op::kNewArray, 2).op(op::kSetLocal1);
         c.op(op::kGetLocal1).op(op::kPushByte).u8(0).op(op::kPushByte).u8(5).op(op::kSetProperty, at);
         c.op(op::kGetLocal1).op(op::kPushByte).u8(1).op(op::kGetProperty, at);
         c.op(op::kGetLocal1).op(op::kPushString, f.string("0")).op(op::kGetProperty, at).op(op::kAdd);
         c.op(op::kReturnValue);
       },
       "7", ""},
      {"an array index past its end reads undefined",
       [](AbcFile& f, AbcCode& c) {
         c.op(op::kPushByte).u8(1).op(op::kNewArray, 1).op(op::kPushByte).u8(7).op(op::kGetProperty, f.runtimeName());
         c.op(op::kReturnValue);
       },
       "undefined", ""},
      {"an array's element through a run-time name, added to its length",
       [](AbcFile& f, AbcCode& c) {
         c.op(op::kPushByte).u8(1).op(op::kPushByte).u8(2).op(op::kNewArray, 2).op(op::kSetLocal1);
         c.op(op::kGetLocal1).op(op::kPushByte).u8(1).op(op::kGetProperty, f.runtimeName());
         c.op(op::kGetLocal1).op(op::kGetProperty, f.publicName("length")).op(op::kAdd).op(op::kReturnValue);
       },
       "4", ""},
      {"newarray keeps stack order",
       [](AbcFile&, AbcCode& c) {
         c.op(op::kPushByte).u8(1).op(op::kPushByte).u8(2).op(op::kPushByte).u8(3).op(op::kNewArray, 3).op(op::kReturnValue);
       },
       "1,2,3", ""},
      {"a call of more arguments than the stack holds ends the method",
       [](AbcFile& f, AbcCode& c) { c.op(op::kCallProperty, f.publicName("x"), 5).op(op::kReturnValue); }, "undefined",
       "a call takes more values than the stack holds"},
      {"convert_u of -1 and convert_i of 1e20",
       [](AbcFile& f, AbcCode& c) {
         f.doubles.push_back(1e20);
         c.op(op::kPushByte).u8(0xFF).op(op::kConvertU).op(op::kPushDouble, 1).op(op::kConvertI).op(op::kAdd);
         c.op(op::kReturnValue);
       },
       "6442450942", ""},
      {"subtract_i takes both operands as integers",
       [](AbcFile& f, AbcCode& c) {
         f.doubles.push_back(7.9);
         c.op(op::kPushByte).u8(5).op(op::kPushDouble, 1).op(op::kSubtractI).op(op::kReturnValue);
       },
       "-2", ""},
      {"add_i and increment_i wrap past 2^31 - 1; multiply_i wraps modulo 2^32",
       [](AbcFile& f, AbcCode& c) {
         f.ints.push_back(2147483647);
         f.ints.push_back(65536);
         c.op(op::kPushInt, 1).op(op::kPushByte).u8(1).op(op::kAddI);
         c.op(op::kPushInt, 1).op(op::kIncrementI).op(op::kSubtract);
         c.op(op::kPushInt, 2).op(op::kPushInt, 2).op(op::kMultiplyI).op(op::kAdd);
         c.op(op::kPushInt, 2).op(op::kPushShort).u30(3).op(op::kMultiplyI).op(op::kAdd).op(op::kReturnValue);
       },
       "196608", ""},
      {"negate_i of -2^31 stays -2^31; decrement_i of NaN is -1",
       [](AbcFile& f, AbcCode& c) {
         f.ints.push_back(-2147483647 - 1);
         f.doubles.push_back(NAN);
         c.op(op::kPushInt, 1).op(op::kNegateI).op(op::kPushDouble, 1).op(op::kDecrementI).op(op::kAdd);
         c.op(op::kReturnValue);
       },
       "-2147483649", ""},
      {"inclocal, declocal, inclocal_i and declocal_i on a register",
       [](AbcFile& f, AbcCode& c) {
         f.doubles.push_back(1.5);
         c.op(op::kPushDouble, 1).op(op::kSetLocal1).op(op::kIncLocal, 1).op(op::kIncLocal, 1).op(op::kDecLocal, 1);
         c.op(op::kGetLocal1);  // 2.5
         c.op(op::kDecLocalI, 1).op(op::kDecLocalI, 1).op(op::kIncLocalI, 1).op(op::kGetLocal1).op(op::kAdd);  // + 1
         c.op(op::kReturnValue);
       },
       "3.5", ""},
      {"a thrown value caught on an empty stack",
       [](AbcFile& f, AbcCode& c) {
         (void)f;
         c.op(op::kPushByte).u8(1).op(op::kPushByte).u8(42).op(op::kThrow);
         c.op(op::kReturnValue);
       },
       "42", ""},
      {"a string's method is called on the string",
       [](AbcFile& f, AbcCode& c) {
         c.op(op::kPushString, f.string("hello")).op(op::kPushString, f.string("l"));
         c.op(op::kCallProperty, f.publicName("indexOf"), 1).op(op::kReturnValue);
       },
       "2", ""},
      {"a number's method is called on the number",
       [](AbcFile& f, AbcCode& c) {
         c.op(op::kPushShort).u30(255).op(op::kPushByte).u8(16);
         c.op(op::kCallProperty, f.publicName("toString"), 1).op(op::kReturnValue);
       },
       "FF", ""},
      {"a method's own throw without handler leaves undefined",
       [](AbcFile&, AbcCode& c) { c.op(op::kPushByte).u8(42).op(op::kThrow).op(op::kReturnValue); }, "undefined", ""},
  };
  for (const MethodCase& mc : cases) {
    SCOPED_TRACE(mc.why);
    AbcFile f;
    AbcCode code;
    mc.write(f, code);
    const uint32_t method = f.methodWithBody(code, mc.localCount);
    if (std::string(mc.why).find("caught") != std::string::npos) {
      // The handler covers the throw (inclusive range) and lands on the return.
      f.bodies.back().exceptions.push_back({0, 5, 5, 0, 0});
    }
    abc_def* abc = load(f);
    smart_ptr<ASObject> self(new ASObject(player.get()));
    const ASValue result = run(abc, method, self.get());
    EXPECT_EQ(show(result), mc.result);
    if (!mc.logContains.empty()) {
      EXPECT_NE(log().find(mc.logContains), std::string::npos) << log();
    } else {
      EXPECT_EQ(log(), "");
    }
  }
}

TEST_F(AS3InterpreterTest, AScriptThatLoopsForEverStopsAtItsBudget) {
  AbcFile f;
  AbcCode code;
  code.op(op::kPushByte).u8(1).op(op::kPop).branchTo(op::kJump, 0);
  const uint32_t method = f.methodWithBody(code, 2);
  abc_def* abc = load(f);
  player->as3Engine().setInstructionBudget(1000);
  smart_ptr<ASObject> self(new ASObject(player.get()));
  EXPECT_TRUE(run(abc, method, self.get()).isUndefined());
  EXPECT_NE(log().find("a script ran more than 1000 instructions; method 'test' (method 0) is stopped"),
            std::string::npos)
      << log();
  // The next call from the host has a budget of its own.
  host.lines.clear();
  EXPECT_TRUE(run(abc, method, self.get()).isUndefined());
  EXPECT_NE(log().find("ran more than"), std::string::npos) << "logged again for the new call";
}

// The runs the loop takes as one count each of their instructions against the budget, as the
// instructions run one by one do: a loop of 102 instructions ends within a budget of 102 and is
// stopped by one of 101, whether its registers hold numbers (fused) or a string (one by one).
TEST_F(AS3InterpreterTest, FusedRunsCountEachInstructionAgainstTheBudget) {
  AbcFile f;
  AbcCode code;
  // do { r1 = r1 + r2 * 1; } while (++r2 < 10); return r1: ten rounds of ten instructions, then two.
  const int loop = code.here();
  code.op(op::kGetLocal1).op(op::kGetLocal2).op(op::kPushByte).u8(1).op(op::kMultiply).op(op::kAdd).op(op::kSetLocal1);
  code.op(op::kIncLocalI, 2).op(op::kGetLocal2).op(op::kPushByte).u8(10).branchTo(op::kIfLt, loop);
  code.op(op::kGetLocal1).op(op::kReturnValue);
  AbcMethod two;
  two.paramTypes = {0, 0};
  const uint32_t method = f.methodWithBody(code, 3, two);
  abc_def* abc = load(f);
  struct BudgetCase {
    const char* why;
    ASValue first;
    int64_t budget;
    std::string result;
  };
  const BudgetCase cases[] = {
      {"numbers within the budget", ASValue(0.0), 102, "45"},
      {"numbers one past the budget", ASValue(0.0), 101, "undefined"},
      {"a string within the budget", ASValue("s"), 102, "s0123456789"},
      {"a string one past the budget", ASValue("s"), 101, "undefined"},
  };
  for (const BudgetCase& bc : cases) {
    SCOPED_TRACE(bc.why);
    host.lines.clear();
    player->as3Engine().setInstructionBudget(bc.budget);
    EXPECT_EQ(show(run(abc, method, nullptr, {bc.first, ASValue(0.0)})), bc.result);
    EXPECT_EQ(log().find("ran more than") != std::string::npos, bc.result == "undefined") << log();
  }
}

// A register's member read taken as one (its getlocal and getproperty) counts both against the
// budget: return o.x + o.x, six instructions, ends within a budget of 6 and is stopped by one of 5,
// on a plain object's own member and on a sprite's position, once the sites hold.
TEST_F(AS3InterpreterTest, AFusedMemberReadCountsBothInstructionsAgainstTheBudget) {
  AbcFile f;
  const uint32_t x = f.publicName("x");
  AbcCode c;
  c.op(op::kGetLocal1).op(op::kGetProperty, x).op(op::kGetLocal1).op(op::kGetProperty, x).op(op::kAdd);
  c.op(op::kReturnValue);
  AbcMethod one;
  one.paramTypes = {0};
  const uint32_t method = f.methodWithBody(c, 2, one);
  abc_def* abc = load(f);
  smart_ptr<ASObject> plain(new ASObject(player.get()));
  plain->setMember(StringI("x"), ASValue(4.0));
  smart_ptr<ASObject> sprite(player->as3Engine().createObject(String("flash.display"), String("Sprite")));
  ASSERT_TRUE(sprite);
  sprite->setStandardMember(kMemberX, ASValue(3.0));
  struct BudgetCase {
    const char* why;
    ASObject* receiver;
    int64_t budget;
    std::string result;
  };
  const BudgetCase cases[] = {
      {"an own member within the budget", plain.get(), 6, "8"},
      {"an own member one past the budget", plain.get(), 5, "undefined"},
      {"a position within the budget", sprite.get(), 6, "6"},
      {"a position one past the budget", sprite.get(), 5, "undefined"},
  };
  for (const BudgetCase& bc : cases) {
    SCOPED_TRACE(bc.why);
    player->as3Engine().setInstructionBudget(100);
    run(abc, method, nullptr, {ASValue(bc.receiver)});  // fills the sites
    player->as3Engine().setInstructionBudget(bc.budget);
    EXPECT_EQ(show(run(abc, method, nullptr, {ASValue(bc.receiver)})), bc.result);
    EXPECT_EQ(log().find("ran more than") != std::string::npos, bc.result == "undefined") << log();
  }
}

// Arguments of every kind reach their registers in order, from the host and from a bytecode
// caller: numbers and objects take a shorter copy than the others, which must not reorder them.
TEST_F(AS3InterpreterTest, ArgumentsOfEveryKindReachTheirRegisters) {
  AbcFile f;
  const uint32_t bar = f.string("|");
  const uint32_t join = f.publicName("join");
  // join(a, b, c, d) = a + "|" + b + "|" + c + "|" + d, each as a string.
  AbcCode joined;
  joined.op(op::kGetLocal1).op(op::kCoerceS);
  for (uint32_t r = 2; r <= 4; ++r) {
    joined.op(op::kPushString, bar).op(op::kAdd).op(op::kGetLocal, r).op(op::kCoerceS).op(op::kAdd);
  }
  joined.op(op::kReturnValue);
  AbcMethod four;
  four.paramTypes = {0, 0, 0, 0};
  const uint32_t joinMethod = f.methodWithBody(joined, 5, four);
  // relay(a, b, c, d) = this.join(a, b, c, d)
  AbcCode relay;
  relay.op(op::kGetLocal0).op(op::kGetLocal1).op(op::kGetLocal2).op(op::kGetLocal, 3).op(op::kGetLocal, 4);
  relay.op(op::kCallProperty, join, 4).op(op::kReturnValue);
  const uint32_t relayMethod = f.methodWithBody(relay, 5, four);
  abc_def* abc = load(f);
  smart_ptr<ASObject> self(new ASObject(player.get()));
  self->setMember(StringI("join"), ASValue(static_cast<ASObject*>(abc->method(joinMethod))));
  struct ArgsCase {
    const char* why;
    std::vector<ASValue> args;
    const char* expected;
  };
  const ArgsCase cases[] = {
      {"numbers only", {ASValue(1.0), ASValue(2.0), ASValue(3.0), ASValue(4.0)}, "1|2|3|4"},
      {"a string after a number", {ASValue(1.0), ASValue("s"), ASValue(3.0), ASValue(true)}, "1|s|3|true"},
      {"a string first", {ASValue("s"), ASValue(2.0), ASValue(), ASValue(4.0)}, "s|2|undefined|4"},
      {"a null object among numbers", {ASValue(1.0), ASValue(static_cast<ASObject*>(nullptr)), ASValue(3.0),
                                        ASValue(false)}, "1|null|3|false"},
      {"fewer arguments than parameters", {ASValue(1.0), ASValue("s")}, "1|s|undefined|undefined"},
  };
  for (const ArgsCase& ac : cases) {
    SCOPED_TRACE(ac.why);
    EXPECT_EQ(show(run(abc, joinMethod, self.get(), ac.args)), ac.expected);
    std::vector<ASValue> full = ac.args;
    full.resize(4);
    EXPECT_EQ(show(run(abc, relayMethod, self.get(), full)), ac.expected);
    EXPECT_EQ(log(), "");
  }
}

TEST_F(AS3InterpreterTest, OptionalParametersTakeTheirDefaults) {
  AbcFile f;
  f.ints = {10, 20};
  AbcCode code;
  // Returns "a|b|c" of its three parameters.
  const uint32_t bar = f.string("|");
  code.op(op::kGetLocal1).op(op::kCoerceS).op(op::kPushString, bar).op(op::kAdd).op(op::kGetLocal2).op(op::kCoerceS).op(op::kAdd);
  code.op(op::kPushString, bar).op(op::kAdd).op(op::kGetLocal, 3).op(op::kCoerceS).op(op::kAdd).op(op::kReturnValue);
  AbcMethod info;
  info.paramTypes = {0, 0, 0};
  info.flags = 0x08;
  info.options = {{1, 3}, {2, 3}};  // the last two parameters default to 10 and 20
  const uint32_t method = f.methodWithBody(code, 4, info);
  abc_def* abc = load(f);
  struct Case {
    std::vector<ASValue> args;
    const char* expected;
  };
  const Case cases[] = {
      {{}, "undefined|10|20"},
      {{ASValue(1.0)}, "1|10|20"},
      {{ASValue(1.0), ASValue(2.0)}, "1|2|20"},
      {{ASValue(1.0), ASValue(2.0), ASValue(3.0), ASValue(4.0)}, "1|2|3"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(run(abc, method, nullptr, c.args)), c.expected);
}

TEST_F(AS3InterpreterTest, CallMethodMessagesAndDepth) {
  ASEnvironment env(player.get());
  ASValue result(5.0);
  call_method(&result, ASValue(), &env, nullptr, 0, -1, "missing");
  EXPECT_TRUE(result.isUndefined());
  call_method(&result, ASValue(3.0), &env, nullptr, 0, -1, "number");
  EXPECT_NE(log().find("error in call_method(): method 'missing' is undefined\n"), std::string::npos);
  EXPECT_NE(log().find("error in call_method(): method 'number' is not a function\n"), std::string::npos);

  // A method calling itself through its receiver for ever stops at the depth limit: the error
  // thrown there leaves every call, and the host's call answers undefined.
  AbcFile f;
  const uint32_t self = f.publicName("self");
  AbcCode code;
  code.op(op::kGetLocal0).op(op::kCallPropVoid, self, 0).op(op::kPushByte).u8(1).op(op::kReturnValue);
  const uint32_t method = f.methodWithBody(code);
  abc_def* abc = load(f);
  smart_ptr<ASObject> receiver(new ASObject(player.get()));
  receiver->setMember(StringI("self"), ASValue(static_cast<ASObject*>(abc->method(method))));
  EXPECT_EQ(show(run(abc, method, receiver.get())), "undefined");
  int depthLines = 0;
  for (const auto& line : host.lines) depthLines += line.text.find("calls nest deeper") != std::string::npos;
  EXPECT_EQ(depthLines, 1) << "logged once";
  EXPECT_EQ(player->as3Engine().callDepth(), 0);
}

// sum(n) = n < 1 ? 0 : n + this.sum(n - 1), called through the receiver's member "sum"; with
// throughCall set the method is read as a bound method and called by the call instruction, the
// path of function values.
uint32_t sumMethod(AbcFile& f, bool throughCall) {
  const uint32_t sum = f.publicName("sum");
  AbcCode c;
  c.op(op::kGetLocal1).op(op::kPushByte).u8(1);
  const int stop = c.branch(op::kIfLt);
  c.op(op::kGetLocal1);
  if (throughCall) {
    c.op(op::kGetLocal0).op(op::kGetProperty, sum).op(op::kGetLocal0);
    c.op(op::kGetLocal1).op(op::kPushByte).u8(1).op(op::kSubtract).op(op::kCall, 1);
  } else {
    c.op(op::kGetLocal0).op(op::kGetLocal1).op(op::kPushByte).u8(1).op(op::kSubtract).op(op::kCallProperty, sum, 1);
  }
  c.op(op::kAdd).op(op::kReturnValue);
  c.bind(stop);
  c.op(op::kPushByte).u8(0).op(op::kReturnValue);
  AbcMethod one;
  one.paramTypes = {0};
  return f.methodWithBody(c, 2, one);
}

TEST_F(AS3InterpreterTest, ScriptsRecurseThousandsOfCallsDeep) {
  for (const bool throughCall : {false, true}) {
    SCOPED_TRACE(throughCall ? "through the call instruction" : "through callproperty");
    AbcFile f;
    const uint32_t method = sumMethod(f, throughCall);
    abc_def* abc = load(f);
    smart_ptr<ASObject> receiver(new ASObject(player.get()));
    receiver->setMember(StringI("sum"), ASValue(static_cast<ASObject*>(abc->method(method))));
    EXPECT_EQ(show(run(abc, method, receiver.get(), {ASValue(300.0)})), "45150");
    // Thousands of levels fit the native stack even in the sanitizers' build, whose frames are
    // the largest.
    EXPECT_EQ(show(run(abc, method, receiver.get(), {ASValue(2000.0)})), "2001000");
    EXPECT_EQ(log(), "");
    EXPECT_EQ(player->as3Engine().callDepth(), 0);
  }
}

TEST_F(AS3InterpreterTest, ARecursionWithoutEndThrowsAnErrorTheScriptCatches) {
  for (const bool throughCall : {false, true}) {
    SCOPED_TRACE(throughCall ? "through the call instruction" : "through callproperty");
    AbcFile f;
    // deep(n) = n + this.deep(n + 1), for ever.
    const uint32_t deep = f.publicName("deep");
    AbcCode d;
    d.op(op::kGetLocal1);
    if (throughCall) {
      d.op(op::kGetLocal0).op(op::kGetProperty, deep).op(op::kGetLocal0);
      d.op(op::kGetLocal1).op(op::kPushByte).u8(1).op(op::kAdd).op(op::kCall, 1);
    } else {
      d.op(op::kGetLocal0).op(op::kGetLocal1).op(op::kPushByte).u8(1).op(op::kAdd).op(op::kCallProperty, deep, 1);
    }
    d.op(op::kAdd).op(op::kReturnValue);
    AbcMethod one;
    one.paramTypes = {0};
    const uint32_t deepMethod = f.methodWithBody(d, 2, one);
    // try { return this.deep(1); } catch (e) { return "caught " + e.message; }
    AbcCode c;
    c.op(op::kGetLocal0).op(op::kPushByte).u8(1).op(op::kCallProperty, deep, 1);
    const uint32_t tryEnd = c.here();
    c.op(op::kReturnValue);
    const uint32_t handler = c.here();
    c.op(op::kGetProperty, f.publicName("message")).op(op::kSetLocal1);
    c.op(op::kPushString, f.string("caught ")).op(op::kGetLocal1).op(op::kAdd).op(op::kReturnValue);
    const uint32_t outer = f.methodWithBody(c, 2);
    f.bodies.back().exceptions.push_back({0, tryEnd, handler, 0, 0});
    abc_def* abc = load(f);
    smart_ptr<ASObject> receiver(new ASObject(player.get()));
    receiver->setMember(StringI("deep"), ASValue(static_cast<ASObject*>(abc->method(deepMethod))));
    EXPECT_EQ(show(run(abc, outer, receiver.get())), "caught Error #1023: Stack overflow occurred.");
    int depthLines = 0;
    for (const auto& line : host.lines) depthLines += line.text.find("calls nest deeper") != std::string::npos;
    EXPECT_EQ(depthLines, 1) << "logged once: " << log();
    const std::string called = throughCall ? "the call to 'call'" : "the call to 'deep'";
    EXPECT_NE(log().find(called + " throws a stack overflow"), std::string::npos) << log();
    EXPECT_EQ(player->as3Engine().callDepth(), 0);
  }
}

TEST_F(AS3InterpreterTest, AMethodFreeingItsOwnThisReturnsSafely) {
  static smart_ptr<ASObject>* holder = nullptr;
  smart_ptr<ASObject> object(new ASObject(player.get()));
  holder = &object;
  ASValue drop;
  drop.setObject(new ASCppFunction(player.get(), [](const FunctionCall&) { *holder = nullptr; }));
  object->setMember(StringI("remove"), drop);
  object->setMember(StringI("value"), ASValue(9.0));
  AbcFile f;
  AbcCode code;
  code.op(op::kGetLocal0).op(op::kCallPropVoid, f.publicName("remove"), 0);
  code.op(op::kGetLocal0).op(op::kGetProperty, f.publicName("value")).op(op::kReturnValue);
  const uint32_t method = f.methodWithBody(code);
  abc_def* abc = load(f);
  ASObject* raw = object.get();
  EXPECT_EQ(show(run(abc, method, raw)), "9");
  EXPECT_EQ(object, nullptr);
  player->startCollection();
  player->markRoots();
  player->advanceCollection(Player::kNoDeadline);
}

// A bytecode method called on an object whose last other holder lets go of it during the call
// still reads its `this`; storing over register 0 then frees the object, once.
TEST_F(AS3InterpreterTest, ACalledMethodKeepsItsReceiverUntilItStoresOverIt) {
  static ASObject* parent = nullptr;
  AbcFile f;
  const uint32_t child = f.publicName("child");
  const uint32_t work = f.publicName("work");
  // parent.child.work()
  AbcCode caller;
  caller.op(op::kGetLocal0).op(op::kGetProperty, child).op(op::kCallProperty, work, 0).op(op::kReturnValue);
  const uint32_t callerMethod = f.methodWithBody(caller);
  // this.detach(); value = this.value; this = 1 (register 0); return value
  AbcCode worker;
  worker.op(op::kGetLocal0).op(op::kCallPropVoid, f.publicName("detach"), 0);
  worker.op(op::kGetLocal0).op(op::kGetProperty, f.publicName("value"));
  worker.op(op::kPushByte).u8(1).op(op::kSetLocal0).op(op::kReturnValue);
  const uint32_t workMethod = f.methodWithBody(worker);
  abc_def* abc = load(f);
  smart_ptr<ASObject> holder(new ASObject(player.get()));
  parent = holder.get();
  ASValue detach;
  detach.setObject(new ASCppFunction(player.get(), [](const FunctionCall&) { parent->deleteMember(StringI("child")); }));
  // Twice: the second call goes through the call site the first one filled (for another object).
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    weak_ptr<ASObject> watched;
    {
      smart_ptr<ASObject> object(new ASObject(player.get()));
      object->setMember(StringI("work"), ASValue(static_cast<ASObject*>(abc->method(workMethod))));
      object->setMember(StringI("detach"), detach);
      object->setMember(StringI("value"), ASValue(9.0 + round));
      holder->setMember(StringI("child"), ASValue(object.get()));
      watched = object.get();
    }
    EXPECT_EQ(show(run(abc, callerMethod, holder.get())), round == 0 ? "9" : "10");
    player->startCollection();
    player->markRoots();
    player->advanceCollection(Player::kNoDeadline);
    EXPECT_EQ(watched.get(), nullptr);
    EXPECT_EQ(log(), "");
  }
}

TEST_F(AS3InterpreterTest, EnumerationsEnd) {
  // for (k in o) result += k, over registers 1 (object) and 2 (index), result in 3.
  auto loop = [](AbcFile& f, bool deleting) {
    AbcCode c;
    c.op(op::kPushString, f.string("")).op(op::kSetLocal, 3);
    c.op(op::kPushByte).u8(0).op(op::kSetLocal2);
    const int toTest = c.branch(op::kJump);
    const int body = c.here();
    c.op(op::kGetLocal, 3).op(op::kGetLocal1).op(op::kGetLocal2).op(op::kNextName).op(op::kAdd).op(op::kSetLocal, 3);
    if (deleting) {
      c.op(op::kGetLocal1).op(op::kGetLocal2).op(op::kDeleteProperty, f.runtimeName()).op(op::kPop);
    }
    c.bind(toTest);
    c.op(op::kHasNext2, 1, 2).branchTo(op::kIfTrue, body);
    c.op(op::kGetLocal, 3).op(op::kReturnValue);
    AbcMethod info;
    info.paramTypes = {0};
    return f.methodWithBody(c, 4, info);
  };
  AbcFile f;
  const uint32_t plain = loop(f, false);
  const uint32_t deleting = loop(f, true);
  abc_def* abc = load(f);
  smart_ptr<ASArray> array(createArray(player.get()));
  for (double v : {5.0, 6.0, 7.0}) array->push(ASValue(v));
  EXPECT_EQ(show(run(abc, plain, nullptr, {ASValue(array.get())})), "012");
  smart_ptr<ASObject> object(new ASObject(player.get()));
  object->setMember(StringI("a"), ASValue(1.0));
  object->setMember(StringI("b"), ASValue(2.0));
  const std::string names = show(run(abc, deleting, nullptr, {ASValue(object.get())}));
  EXPECT_TRUE(names == "a" || names == "b" || names == "ab" || names == "ba") << names;
  EXPECT_EQ(log(), "");
}

TEST_F(AS3InterpreterTest, ActivationsAndClosures) {
  // Activation slots: an activation is sized from its body's traits (at least 32 slots).
  struct Slots {
    const char* why;
    uint32_t slot;
    bool declared;
    const char* expected;
  };
  for (const Slots& c : {Slots{"a slot of the default 32", 3, false, "9"}, Slots{"slot 40, declared by the body", 40, true, "9"},
                         Slots{"slot 40 undeclared: written nowhere", 40, false, "undefined"}}) {
    SCOPED_TRACE(c.why);
    AbcFile f;
    AbcCode code;
    code.op(op::kNewActivation).op(op::kDup).op(op::kSetLocal1).op(op::kPushScope);
    code.op(op::kGetLocal1).op(op::kPushByte).u8(9).op(op::kSetSlot, c.slot);
    code.op(op::kGetScopeObject).u8(0).op(op::kGetSlot, c.slot).op(op::kReturnValue);
    const uint32_t method = f.methodWithBody(code, 2);
    if (c.declared) f.bodies.back().traits.push_back({f.publicName("captured"), 0, c.slot, 0, 0, 0, {}});
    abc_def* abc = load(f);
    EXPECT_EQ(show(run(abc, method, nullptr)), c.expected);
  }

  // Each call has its own activation: f(n) stores n in its activation, calls f(n - 1), then
  // reads its slot back.
  {
    AbcFile f;
    AbcCode code;
    code.op(op::kNewActivation).op(op::kSetLocal2).op(op::kGetLocal2).op(op::kGetLocal1).op(op::kSetSlot, 1);
    code.op(op::kGetLocal1);
    const int skip = code.branch(op::kIfFalse);
    code.op(op::kGetLocal0).op(op::kGetLocal1).op(op::kPushByte).u8(1).op(op::kSubtract);
    code.op(op::kCallPropVoid, f.publicName("self"), 1);
    code.bind(skip);
    code.op(op::kGetLocal2).op(op::kGetSlot, 1).op(op::kReturnValue);
    AbcMethod info;
    info.paramTypes = {0};
    const uint32_t method = f.methodWithBody(code, 3, info);
    abc_def* abc = load(f);
    smart_ptr<ASObject> receiver(new ASObject(player.get()));
    receiver->setMember(StringI("self"), ASValue(static_cast<ASObject*>(abc->method(method))));
    EXPECT_EQ(show(run(abc, method, receiver.get(), {ASValue(3.0)})), "3") << "the inner calls kept their own slots";
  }

  // Closures (newfunction) see their creator's scopes by name below their own (empty) scope
  // stack; they run on the receiver they are called on, and on their creator's this without one.
  AbcFile f;
  const uint32_t x = f.publicName("x");
  const uint32_t v = f.publicName("v");
  AbcCode readThis;
  readThis.op(op::kGetLocal0).op(op::kGetProperty, x).op(op::kReturnValue);
  const uint32_t readsThis = f.methodWithBody(readThis);
  AbcCode readScope;
  readScope.op(op::kGetScopeObject).u8(0).op(op::kGetSlot, 1).op(op::kReturnValue);
  const uint32_t readsScope = f.methodWithBody(readScope);
  AbcCode readName;
  readName.op(op::kGetLex, v).op(op::kReturnValue);
  const uint32_t readsName = f.methodWithBody(readName);
  // The creator: an activation with "v" = 9 on its scope stack, then the closure called at once
  // with a null receiver.
  auto creator = [&](uint32_t closure, bool onReceiver = false) {
    AbcCode c;
    c.op(op::kNewActivation).op(op::kDup).op(op::kPushScope).op(op::kPushByte).u8(9).op(op::kSetSlot, 1);
    c.op(op::kNewFunction, closure);
    if (onReceiver) {
      c.op(op::kPushString, f.string("x")).op(op::kPushByte).u8(7).op(op::kNewObject, 1);
    } else {
      c.op(op::kPushNull);
    }
    c.op(op::kCall, 0).op(op::kReturnValue);
    const uint32_t index = f.methodWithBody(c);
    f.bodies.back().traits.push_back({v, 0, 1, 0, 0, 0, {}});
    return index;
  };
  const uint32_t callsThis = creator(readsThis);
  const uint32_t callsScope = creator(readsScope);
  const uint32_t callsName = creator(readsName);
  const uint32_t callsThisOnReceiver = creator(readsThis, true);
  AbcCode returning;
  returning.op(op::kNewFunction, readsThis).op(op::kReturnValue);
  const uint32_t returnsClosure = f.methodWithBody(returning);
  abc_def* abc = load(f);

  struct Closure {
    const char* why;
    uint32_t method;
    const char* expected;
  };
  for (const Closure& c : {Closure{"no receiver: the creator's this", callsThis, "5"},
                           Closure{"a receiver is the closure's this", callsThisOnReceiver, "7"},
                           Closure{"the creator's activation is not on the closure's own scope stack", callsScope,
                                   "undefined"},
                           Closure{"the creator's variable by name", callsName, "9"}}) {
    SCOPED_TRACE(c.why);
    smart_ptr<ASObject> self(new ASObject(player.get()));
    self->setMember(StringI("x"), ASValue(5.0));
    EXPECT_EQ(show(run(abc, c.method, self.get())), c.expected);
    EXPECT_EQ(log(), "");
  }

  // A closure that outlives its creator's call holds the creator's this.
  smart_ptr<ASObject> self(new ASObject(player.get()));
  self->setMember(StringI("x"), ASValue(6.0));
  ASValue closure = run(abc, returnsClosure, self.get());
  self = nullptr;
  ASEnvironment env(player.get());
  ASValue result;
  call_method(&result, closure, &env, nullptr, 0, env.topIndex(), "closure");
  EXPECT_EQ(show(result), "6");
}

TEST_F(AS3InterpreterTest, CallsByNameRunBytecode) {
  AbcFile f;
  AbcCode code;
  code.op(op::kGetLocal1).op(op::kGetLocal2).op(op::kAdd).op(op::kReturnValue);
  AbcMethod two;
  two.paramTypes = {0, 0};
  const uint32_t method = f.methodWithBody(code, 3, two);
  abc_def* abc = load(f);
  smart_ptr<ASObject> object(new ASObject(player.get()));
  object->setMember(StringI("sum"), ASValue(static_cast<ASObject*>(abc->method(method))));
  ASEnvironment env(player.get());
  const ASValue args[2] = {ASValue(40.0), ASValue(2.0)};
  ASValue result;
  callMethodByName(&result, &env, object.get(), "sum", args, 2);
  EXPECT_EQ(show(result), "42");

  // A name the object lacks, or whose member is no function, is reported as call_method reports
  // it; the result is undefined and the arguments leave the stack.
  object->setMember(StringI("count"), ASValue(3.0));
  host.lines.clear();
  callMethodByName(&result, &env, object.get(), "absent", args, 2);
  EXPECT_TRUE(result.isUndefined());
  result.setNumber(1);
  callMethodByName(&result, &env, object.get(), "count", args, 2);
  EXPECT_TRUE(result.isUndefined());
  EXPECT_NE(log().find("error in call_method(): method 'absent' is undefined\n"), std::string::npos) << log();
  EXPECT_NE(log().find("error in call_method(): method 'count' is not a function\n"), std::string::npos) << log();
  EXPECT_EQ(env.stackSize(), 0);
}

// "call" of a bound method, found among the built-in members of bytecode functions: the function
// runs on the bound object, and the first argument (the would-be this) is dropped.
TEST_F(AS3InterpreterTest, ABoundMethodsCallRunsOnItsObject) {
  AbcFile f;
  const uint32_t x = f.publicName("x");
  AbcCode add;
  add.op(op::kGetLocal0).op(op::kGetProperty, x).op(op::kGetLocal1).op(op::kAdd).op(op::kReturnValue);
  AbcMethod one;
  one.paramTypes = {0};
  const uint32_t addX = f.methodWithBody(add, 2, one);
  // callCall(f) = f.call(null, 2), read as a member and called by the call instruction.
  AbcCode caller;
  caller.op(op::kGetLocal1).op(op::kGetProperty, f.publicName("call")).op(op::kGetLocal1);
  caller.op(op::kPushNull).op(op::kPushByte).u8(2).op(op::kCall, 2).op(op::kReturnValue);
  const uint32_t callCall = f.methodWithBody(caller, 2, one);
  abc_def* abc = load(f);
  AS3Function* method = abc->method(addX);
  smart_ptr<ASObject> self(new ASObject(player.get()));
  self->setMember(StringI("x"), ASValue(5.0));
  ASValue bound;
  bound.setBoundMethod(method, self.get());

  ASValue viaValue;
  ASValue viaFunction;
  ASSERT_TRUE(bound.getMember(StringI("call"), &viaValue));
  ASSERT_TRUE(method->getMember(StringI("call"), &viaFunction));
  EXPECT_TRUE(viaValue.isFunction());
  EXPECT_EQ(viaValue.toObject(), viaFunction.toObject());

  EXPECT_EQ(show(run(abc, callCall, nullptr, {bound})), "7");
  EXPECT_EQ(log(), "");

  // Any other this does nothing.
  ASEnvironment env(player.get());
  env.push(ASValue(2.0));
  env.push(ASValue(self.get()));
  ASValue result(1.0);
  call_method(&result, viaFunction, &env, method, 2, env.topIndex(), "call");
  EXPECT_TRUE(result.isUndefined());
}

// The runs of instructions the loop takes as one (a register against a register or a number, then
// a branch or arithmetic) give what their instructions give one by one, on numbers and on values
// that are not numbers, and a branch into the middle of such a run runs the rest alone.
TEST_F(AS3InterpreterTest, FusedInstructionRunsMatchTheirInstructions) {
  struct RunCase {
    const char* why;
    ASValue first;
    ASValue second;
    // The code after registers 1 and 2 are set; ends with the result on the stack.
    std::function<void(AbcFile&, AbcCode&)> write;
    std::string result;
  };
  // Pushes "yes" when the branch written by `test` is taken, else "no".
  auto taken = [](AbcFile& f, AbcCode& c, const std::function<int()>& test) {
    const int yes = test();
    c.op(op::kPushString, f.string("no"));
    const int end = c.branch(op::kJump);
    c.bind(yes);
    c.op(op::kPushString, f.string("yes"));
    c.bind(end);
  };
  auto locals = [taken](uint8_t ifOp) {
    return [taken, ifOp](AbcFile& f, AbcCode& c) {
      taken(f, c, [&] {
        c.op(op::kGetLocal1).op(op::kGetLocal2);
        return c.branch(ifOp);
      });
    };
  };
  auto withByte = [taken](uint8_t ifOp, uint8_t byte) {
    return [taken, ifOp, byte](AbcFile& f, AbcCode& c) {
      taken(f, c, [&] {
        c.op(op::kGetLocal1).op(op::kPushByte).u8(byte);
        return c.branch(ifOp);
      });
    };
  };
  auto arithmetic = [](uint8_t arithmeticOp) {
    return [arithmeticOp](AbcFile& f, AbcCode& c) {
      f.doubles.push_back(0.5);
      c.op(op::kGetLocal1).op(op::kPushDouble, static_cast<uint32_t>(f.doubles.size())).op(arithmeticOp);
    };
  };
  // register 1 = register 1 <op> register 2, then register 1.
  auto toLocal = [](uint8_t arithmeticOp) {
    return [arithmeticOp](AbcFile&, AbcCode& c) {
      c.op(op::kGetLocal1).op(op::kGetLocal2).op(arithmeticOp).op(op::kSetLocal1).op(op::kGetLocal1);
    };
  };
  // register 1 = register 1 <outer> (register 2 <inner> 0.5), then register 1.
  auto compound = [](uint8_t inner, uint8_t outer) {
    return [inner, outer](AbcFile& f, AbcCode& c) {
      f.doubles.push_back(0.5);
      c.op(op::kGetLocal1).op(op::kGetLocal2).op(op::kPushDouble, static_cast<uint32_t>(f.doubles.size()));
      c.op(inner).op(outer).op(op::kSetLocal1).op(op::kGetLocal1);
    };
  };
  // register 1 <outer> (register 2 <inner> the byte), left on the stack.
  auto operands = [](uint8_t inner, uint8_t byte, uint8_t outer) {
    return [inner, byte, outer](AbcFile&, AbcCode& c) {
      c.op(op::kGetLocal1).op(op::kGetLocal2).op(op::kPushByte).u8(byte).op(inner).op(outer);
    };
  };
  // inclocal_i of `incremented`, then register 1 against register 2 and the branch.
  auto incrementLocals = [taken](uint32_t incremented, uint8_t ifOp) {
    return [taken, incremented, ifOp](AbcFile& f, AbcCode& c) {
      taken(f, c, [&] {
        c.op(op::kIncLocalI, incremented).op(op::kGetLocal1).op(op::kGetLocal2);
        return c.branch(ifOp);
      });
    };
  };
  auto incrementByte = [taken](uint8_t ifOp, uint8_t byte) {
    return [taken, ifOp, byte](AbcFile& f, AbcCode& c) {
      taken(f, c, [&] {
        c.op(op::kIncLocalI, 1).op(op::kGetLocal1).op(op::kPushByte).u8(byte);
        return c.branch(ifOp);
      });
    };
  };
  // Register 1, returned by the returnvalue every case ends with.
  auto returned = [] {
    return [](AbcFile&, AbcCode& c) { c.op(op::kGetLocal1); };
  };
  // register 1 <op> register 2, returned.
  auto sumReturned = [](uint8_t arithmeticOp) {
    return [arithmeticOp](AbcFile&, AbcCode& c) { c.op(op::kGetLocal1).op(op::kGetLocal2).op(arithmeticOp); };
  };
  const ASValue undefined;
  const RunCase cases[] = {
      {"two numbers, iflt taken", ASValue(1.0), ASValue(2.0), locals(op::kIfLt), "yes"},
      {"a compound sum of a product", ASValue(3.0), ASValue(4.0), compound(op::kMultiply, op::kAdd), "5"},
      {"a compound difference of a quotient", ASValue(3.0), ASValue(4.0), compound(op::kDivide, op::kSubtract), "-5"},
      {"a compound remainder by 0.5", ASValue(1.0), ASValue(1.75), compound(op::kModulo, op::kMultiply), "0.25"},
      {"a compound sum on a string joins", ASValue("3"), ASValue(4.0), compound(op::kMultiply, op::kAdd), "32"},
      {"a compound on undefined", ASValue(3.0), undefined, compound(op::kSubtract, op::kAdd), "NaN"},
      {"a register and a difference", ASValue(10.0), ASValue(4.0), operands(op::kSubtract, 1, op::kMultiply), "30"},
      {"a string register and a difference", ASValue("a"), ASValue(4.0), operands(op::kSubtract, 1, op::kAdd), "a3"},
      {"a string operand of a difference", ASValue(1.0), ASValue("5"), operands(op::kSubtract, 1, op::kAdd), "5"},
      {"a remainder by 0 among operands", ASValue(1.0), ASValue(5.0), operands(op::kModulo, 0, op::kAdd), "1"},
      {"an increment, then iflt not taken", ASValue(1.0), ASValue(2.0), incrementLocals(1, op::kIfLt), "no"},
      {"an increment, then iflt taken", ASValue(0.0), ASValue(2.0), incrementLocals(1, op::kIfLt), "yes"},
      {"an increment of the other register", ASValue(3.0), ASValue(2.0), incrementLocals(2, op::kIfLt), "no"},
      {"an increment truncates a fraction", ASValue(1.5), ASValue(2.2), incrementLocals(1, op::kIfLt), "yes"},
      {"an increment wraps the largest int", ASValue(2147483647.0), ASValue(0.0), incrementLocals(1, op::kIfLt), "yes"},
      {"an increment of a string", ASValue("1"), ASValue(2.0), incrementLocals(1, op::kIfNlt), "yes"},
      {"an increment against a string", ASValue(1.0), ASValue("3"), incrementLocals(1, op::kIfLt), "yes"},
      {"an increment against a byte", ASValue(2.0), undefined, incrementByte(op::kIfGe, 3), "yes"},
      {"an increment of undefined against a byte", undefined, undefined, incrementByte(op::kIfGt, 0), "yes"},
      {"a number register returned", ASValue(2.5), undefined, returned(), "2.5"},
      {"a string register returned", ASValue("s"), undefined, returned(), "s"},
      {"a sum returned", ASValue(1.5), ASValue(2.0), sumReturned(op::kAdd), "3.5"},
      {"a sum of a string returned joins", ASValue("a"), ASValue(2.0), sumReturned(op::kAdd), "a2"},
      {"a remainder by 0 returned", ASValue(7.0), ASValue(0.0), sumReturned(op::kModulo), "0"},
      {"a quotient of undefined returned", undefined, ASValue(2.0), sumReturned(op::kDivide), "NaN"},
      {"two numbers, iflt not taken", ASValue(2.0), ASValue(2.0), locals(op::kIfLt), "no"},
      {"two numbers, ifnlt on NaN taken", ASValue(std::nan("")), ASValue(2.0), locals(op::kIfNlt), "yes"},
      {"two strings compare as numbers", ASValue("10"), ASValue("9"), locals(op::kIfLt), "no"},
      // Each comparison at equality and on NaN, between registers and against a byte.
      {"ifle at equality taken", ASValue(2.0), ASValue(2.0), locals(op::kIfLe), "yes"},
      {"ifle on NaN not taken", ASValue(std::nan("")), ASValue(2.0), locals(op::kIfLe), "no"},
      {"ifngt at equality taken", ASValue(2.0), ASValue(2.0), locals(op::kIfNgt), "yes"},
      {"ifngt on NaN taken", ASValue(2.0), ASValue(std::nan("")), locals(op::kIfNgt), "yes"},
      {"ifnle at equality not taken", ASValue(2.0), ASValue(2.0), locals(op::kIfNle), "no"},
      {"ifnle on NaN taken", ASValue(std::nan("")), ASValue(2.0), locals(op::kIfNle), "yes"},
      {"ifnge at equality not taken", ASValue(2.0), ASValue(2.0), locals(op::kIfNge), "no"},
      {"ifnge on NaN taken", ASValue(2.0), ASValue(std::nan("")), locals(op::kIfNge), "yes"},
      {"ifge at equality taken", ASValue(2.0), ASValue(2.0), locals(op::kIfGe), "yes"},
      {"ifgt at equality not taken", ASValue(2.0), ASValue(2.0), locals(op::kIfGt), "no"},
      {"ifle at a byte's equality taken", ASValue(2.0), undefined, withByte(op::kIfLe, 2), "yes"},
      {"ifngt at a byte's equality taken", ASValue(2.0), undefined, withByte(op::kIfNgt, 2), "yes"},
      {"ifnle at a byte's equality not taken", ASValue(2.0), undefined, withByte(op::kIfNle, 2), "no"},
      {"ifnge at a byte's equality not taken", ASValue(2.0), undefined, withByte(op::kIfNge, 2), "no"},
      {"a number against a byte", ASValue(1.0), undefined, withByte(op::kIfNlt, 2), "no"},
      {"a negative byte", ASValue(-3.0), undefined, withByte(op::kIfLt, 0xFE), "yes"},
      {"undefined against a byte is NaN", undefined, undefined, withByte(op::kIfNlt, 2), "yes"},
      {"a number times a double", ASValue(3.0), undefined, arithmetic(op::kMultiply), "1.5"},
      {"a number minus a double", ASValue(3.0), undefined, arithmetic(op::kSubtract), "2.5"},
      {"a string plus a double joins them", ASValue("3"), undefined, arithmetic(op::kAdd), "30.5"},
      {"a number modulo a double", ASValue(3.25), undefined, arithmetic(op::kModulo), "0.25"},
      {"a sum of numbers into a register", ASValue(1.5), ASValue(2.0), toLocal(op::kAdd), "3.5"},
      {"a sum of a string into a register joins them", ASValue("1"), ASValue(2.0), toLocal(op::kAdd), "12"},
      {"a remainder by 0 into a register", ASValue(7.0), ASValue(0.0), toLocal(op::kModulo), "0"},
      {"a product of undefined into a register", undefined, ASValue(2.0), toLocal(op::kMultiply), "NaN"},
      {"a branch into the middle of a run", ASValue(1.0), ASValue(9.0),
       [taken](AbcFile& f, AbcCode& c) {
         taken(f, c, [&] {
           // Stack 1 then register 2: the jump skips the run's first getlocal.
           c.op(op::kPushByte).u8(1);
           const int skip = c.branch(op::kJump);
           c.op(op::kGetLocal1);
           c.bind(skip);
           c.op(op::kGetLocal2);
           return c.branch(op::kIfLt);
         });
       },
       "yes"},
  };
  for (const RunCase& rc : cases) {
    SCOPED_TRACE(rc.why);
    AbcFile f;
    AbcCode code;
    rc.write(f, code);
    code.op(op::kReturnValue);
    AbcMethod two;
    two.paramTypes = {0, 0};
    const uint32_t method = f.methodWithBody(code, 3, two);
    abc_def* abc = load(f);
    smart_ptr<ASObject> self(new ASObject(player.get()));
    EXPECT_EQ(show(run(abc, method, self.get(), {rc.first, rc.second})), rc.result);
    EXPECT_EQ(log(), "");
  }
}

// inclocal_i gives the register's int conversion plus 1, wrapping at the largest int, whether it
// runs alone, fused with the compare and branch after it, or as the end of a loop of one compound
// assignment: the step by one on the number itself is taken only where it gives the same.
TEST_F(AS3InterpreterTest, IncLocalIGivesTheIntConversionPlusOneOnEveryKindOfNumber) {
  struct IncrementCase {
    const char* why;
    double value;
    std::string result;
  };
  const IncrementCase cases[] = {
      {"zero", 0.0, "1"},
      {"minus zero", -0.0, "1"},
      {"a fraction truncates", 1.5, "2"},
      {"a negative fraction truncates toward zero", -1.5, "0"},
      {"one below the largest int", 2147483646.0, "2147483647"},
      {"the largest int wraps", 2147483647.0, "-2147483648"},
      {"the smallest int", -2147483648.0, "-2147483647"},
      {"a fraction below the smallest int", -2147483648.5, "-2147483647"},
      // Out of the int range the interpreter's int conversion saturates.
      {"one past the largest int", 2147483648.0, "-2147483648"},
      {"one below the smallest int", -2147483649.0, "-2147483647"},
      {"2^32 + 5", 4294967301.0, "-2147483648"},
      {"NaN", std::nan(""), "1"},
      {"infinity", INFINITY, "-2147483648"},
      {"minus infinity", -INFINITY, "-2147483647"},
  };
  struct Form {
    const char* why;
    // Register 1 holds the value, register 2 minus infinity, register 3 zero; the code leaves
    // register 1 on the stack.
    std::function<void(AbcCode&)> write;
  };
  const Form forms[] = {
      {"alone", [](AbcCode& c) { c.op(op::kIncLocalI, 1).op(op::kGetLocal1); }},
      {"with the compare and branch after it",
       [](AbcCode& c) {
         c.op(op::kIncLocalI, 1).op(op::kGetLocal1).op(op::kGetLocal2);
         c.bind(c.branch(op::kIfLt));
         c.op(op::kGetLocal1);
       }},
      {"as the end of a loop of one compound assignment",
       [](AbcCode& c) {
         // do { r3 = r3 + r1 * 0; } while (++r1 < -Infinity): one round.
         const int loop = c.here();
         c.op(op::kGetLocal, 3).op(op::kGetLocal1).op(op::kPushByte).u8(0).op(op::kMultiply).op(op::kAdd);
         c.op(op::kSetLocal, 3);
         c.op(op::kIncLocalI, 1).op(op::kGetLocal1).op(op::kGetLocal2).branchTo(op::kIfLt, loop);
         c.op(op::kGetLocal1);
       }},
  };
  for (const Form& form : forms) {
    AbcFile f;
    AbcCode code;
    form.write(code);
    code.op(op::kReturnValue);
    AbcMethod three;
    three.paramTypes = {0, 0, 0};
    const uint32_t method = f.methodWithBody(code, 4, three);
    abc_def* abc = load(f);
    for (const IncrementCase& ic : cases) {
      SCOPED_TRACE(std::string(form.why) + ": " + ic.why);
      EXPECT_EQ(show(run(abc, method, nullptr, {ASValue(ic.value), ASValue(-INFINITY), ASValue(0.0)})), ic.result);
      EXPECT_EQ(log(), "");
    }
  }
}

// A counted loop whose body is one compound assignment (z = x <outer> (y <inner> c), then
// inclocal_i and a compare and branch back) gives what its instructions give one by one: whichever
// registers its operands read (the assigned one, the counter, another), against a register or a
// number, on a counter that wraps or starts as a fraction, and on registers that hold no number.
TEST_F(AS3InterpreterTest, ALoopOfOneCompoundAssignmentGivesWhatItsInstructionsGive) {
  struct LoopCase {
    const char* why;
    // Registers 1 (the counter), 2 and 3 (the assigned register) on entry.
    ASValue counter;
    ASValue second;
    ASValue assigned;
    // The body's registers x and y, its pushed byte and arithmetic, then the end's compare of
    // register endX against register endY (or against the byte `bound` when endY is 0).
    int x;
    int y;
    uint8_t byte;
    uint8_t inner;
    uint8_t outer;
    int endX;
    int endY;
    uint8_t bound;
    uint8_t ifOp;
    // The register returned.
    int returned;
    std::string result;
  };
  const ASValue undefined;
  const LoopCase cases[] = {
      {"a sum of the counter's multiples", ASValue(0.0), ASValue(10.0), ASValue(0.0), 3, 1, 2, op::kMultiply, op::kAdd,
       1, 2, 0, op::kIfLt, 3, "90"},
      {"the counter after a sum", ASValue(0.0), ASValue(10.0), ASValue(0.0), 3, 1, 2, op::kMultiply, op::kAdd, 1, 2, 0,
       op::kIfLt, 1, "10"},
      {"against a byte", ASValue(0.0), undefined, ASValue(1.0), 3, 1, 1, op::kAdd, op::kMultiply, 1, 0, 5, op::kIfLt,
       3, "120"},
      {"the end compares the assigned register", ASValue(0.0), ASValue(100.0), ASValue(1.0), 3, 3, 1, op::kAdd,
       op::kAdd, 3, 2, 0, op::kIfLt, 1, "6"},
      {"the assigned register bounds the counter", ASValue(0.0), ASValue(0.0), ASValue(5.0), 3, 2, 1, op::kAdd,
       op::kSubtract, 1, 3, 0, op::kIfLt, 3, "2"},
      {"the body reads the counter twice", ASValue(1.0), ASValue(5.0), ASValue(0.0), 1, 1, 1, op::kAdd, op::kMultiply,
       1, 2, 0, op::kIfLe, 3, "30"},
      {"another register in the body", ASValue(0.0), ASValue(3.0), ASValue(0.0), 2, 3, 2, op::kMultiply, op::kSubtract,
       1, 2, 0, op::kIfNge, 3, "9"},
      {"a remainder by 0", ASValue(0.0), ASValue(4.0), ASValue(1.0), 3, 1, 0, op::kModulo, op::kAdd, 1, 2, 0, op::kIfLt,
       3, "1"},
      {"a quotient by 0", ASValue(0.0), ASValue(2.0), ASValue(1.0), 3, 1, 0, op::kDivide, op::kAdd, 1, 2, 0, op::kIfLt,
       3, "NaN"},
      {"ifngt runs while not greater", ASValue(0.0), ASValue(3.0), ASValue(0.0), 3, 1, 1, op::kAdd, op::kAdd, 1, 2, 0,
       op::kIfNgt, 3, "10"},
      {"a NaN bound ends after one round", ASValue(0.0), ASValue(std::nan("")), ASValue(0.0), 3, 1, 1, op::kAdd,
       op::kAdd, 1, 2, 0, op::kIfLt, 3, "1"},
      {"a counter that wraps at the largest int", ASValue(2147483645.0), undefined, ASValue(0.0), 3, 1, 1,
       op::kMultiply, op::kAdd, 1, 0, 0, op::kIfGt, 3, "6442450938"},
      {"the counter after it wraps", ASValue(2147483645.0), undefined, ASValue(0.0), 3, 1, 1, op::kMultiply, op::kAdd,
       1, 0, 0, op::kIfGt, 1, "-2147483648"},
      {"a fractional counter", ASValue(0.5), ASValue(3.0), ASValue(0.0), 3, 1, 1, op::kMultiply, op::kAdd, 1, 2, 0,
       op::kIfLt, 3, "3.5"},
      {"a string assigned register joins", ASValue(0.0), ASValue(3.0), ASValue("s"), 3, 1, 1, op::kMultiply, op::kAdd,
       1, 2, 0, op::kIfLt, 3, "s012"},
      {"an undefined operand", ASValue(0.0), undefined, ASValue(0.0), 3, 2, 1, op::kMultiply, op::kAdd, 1, 0, 3,
       op::kIfLt, 3, "NaN"},
      {"a string counter", ASValue("0"), ASValue(3.0), ASValue(0.0), 3, 1, 1, op::kMultiply, op::kAdd, 1, 2, 0,
       op::kIfLt, 3, "3"},
  };
  for (const LoopCase& lc : cases) {
    SCOPED_TRACE(lc.why);
    AbcFile f;
    AbcCode c;
    const int loop = c.here();
    c.op(op::kGetLocal, lc.x).op(op::kGetLocal, lc.y).op(op::kPushByte).u8(lc.byte).op(lc.inner).op(lc.outer);
    c.op(op::kSetLocal, 3);
    c.op(op::kIncLocalI, 1).op(op::kGetLocal, lc.endX);
    if (lc.endY) {
      c.op(op::kGetLocal, lc.endY);
    } else {
      c.op(op::kPushByte).u8(lc.bound);
    }
    c.branchTo(lc.ifOp, loop);
    c.op(op::kGetLocal, lc.returned).op(op::kReturnValue);
    AbcMethod three;
    three.paramTypes = {0, 0, 0};
    const uint32_t method = f.methodWithBody(c, 4, three);
    abc_def* abc = load(f);
    EXPECT_EQ(show(run(abc, method, nullptr, {lc.counter, lc.second, lc.assigned})), lc.result);
    EXPECT_EQ(log(), "");
  }
}

// A loop of one compound assignment counts each instruction of each round against the budget:
// seven pushed, ten rounds of ten instructions, then the returnvalue that returns the seven end
// within a budget of 102 and are stopped by one of 101 (whose last round would end the loop).
TEST_F(AS3InterpreterTest, ALoopOfOneCompoundAssignmentCountsEachInstructionAgainstTheBudget) {
  AbcFile f;
  AbcCode code;
  code.op(op::kPushByte).u8(7);
  const int loop = code.here();
  code.op(op::kGetLocal1).op(op::kGetLocal2).op(op::kPushByte).u8(1).op(op::kMultiply).op(op::kAdd).op(op::kSetLocal1);
  code.op(op::kIncLocalI, 2).op(op::kGetLocal2).op(op::kPushByte).u8(10).branchTo(op::kIfLt, loop);
  code.op(op::kReturnValue);
  AbcMethod two;
  two.paramTypes = {0, 0};
  const uint32_t method = f.methodWithBody(code, 3, two);
  abc_def* abc = load(f);
  const std::pair<int64_t, std::string> cases[] = {{1000, "7"}, {102, "7"}, {101, "undefined"}, {95, "undefined"}};
  for (const auto& [budget, result] : cases) {
    SCOPED_TRACE(budget);
    player->as3Engine().setInstructionBudget(budget);
    EXPECT_EQ(show(run(abc, method, nullptr, {ASValue(0.0), ASValue(0.0)})), result);
    EXPECT_EQ(log().find("ran more than") != std::string::npos, result == "undefined") << log();
  }
}

// A call instruction keeps the method it read from a plain object's own members; what it calls
// follows the member when it is replaced, another receiver, and a native registered later for
// every object under the name.
TEST_F(AS3InterpreterTest, ACallSiteFollowsTheMemberItCalls) {
  AbcFile f;
  const uint32_t name = f.publicName("probe");
  AbcCode call;
  call.op(op::kGetLocal0).op(op::kCallProperty, name, 0).op(op::kReturnValue);
  const uint32_t caller = f.methodWithBody(call);
  auto returning = [&f](uint8_t value) {
    AbcCode c;
    c.op(op::kPushByte).u8(value).op(op::kReturnValue);
    return f.methodWithBody(c);
  };
  const uint32_t one = returning(1);
  const uint32_t two = returning(2);
  abc_def* abc = load(f);
  auto method = [abc](uint32_t index) { return ASValue(static_cast<ASObject*>(abc->method(index))); };
  smart_ptr<ASObject> first(new ASObject(player.get()));
  smart_ptr<ASObject> second(new ASObject(player.get()));
  first->setMember(StringI("probe"), method(one));
  second->setMember(StringI("probe"), method(two));
  EXPECT_EQ(show(run(abc, caller, first.get())), "1");
  EXPECT_EQ(show(run(abc, caller, first.get())), "1");
  EXPECT_EQ(show(run(abc, caller, second.get())), "2");
  first->setMember(StringI("probe"), method(two));
  EXPECT_EQ(show(run(abc, caller, first.get())), "2");
  first->setMember(StringI("probe"), method(one));
  EXPECT_EQ(show(run(abc, caller, first.get())), "1");
  // A new object where the old one was: its own member, not the old one's.
  first = nullptr;
  first = new ASObject(player.get());
  first->setMember(StringI("probe"), method(two));
  EXPECT_EQ(show(run(abc, caller, first.get())), "2");
  first->deleteMember(StringI("probe"));
  EXPECT_EQ(show(run(abc, caller, first.get())), "undefined");
  first->setMember(StringI("probe"), method(one));
  EXPECT_EQ(show(run(abc, caller, first.get())), "1");
  ASSERT_TRUE(registerNativeFunction("probe", [](const FunctionCall& c) { c.result->setNumber(5); }));
  EXPECT_EQ(show(run(abc, caller, first.get())), "5");
}

// A method with more call sites than the loop has copies of its call handler, through each call
// instruction: every site calls its own member, first through the look-up, then through its
// cached method, and the values add up where each call left them.
TEST_F(AS3InterpreterTest, EachCallSiteCallsItsOwnMember) {
  AbcFile f;
  struct Site {
    uint8_t call;
    const char* name;
    uint8_t value;
  };
  const Site sites[] = {
      {op::kCallProperty, "m0", 1},  {op::kCallProperty, "m1", 2},  {op::kCallPropVoid, "m2", 4},
      {op::kCallPropLex, "m3", 8},   {op::kCallProperty, "m4", 16}, {op::kCallPropVoid, "m5", 32},
      {op::kCallProperty, "m6", 64},
  };
  AbcCode call;
  call.op(op::kPushByte).u8(0);
  for (const Site& site : sites) {
    call.op(op::kGetLocal0).op(site.call, f.publicName(site.name), 0);
    if (site.call != op::kCallPropVoid) call.op(op::kAdd);
  }
  call.op(op::kReturnValue);
  const uint32_t caller = f.methodWithBody(call);
  std::vector<uint32_t> members;
  for (const Site& site : sites) {
    AbcCode c;
    c.op(op::kPushByte).u8(site.value).op(op::kReturnValue);
    members.push_back(f.methodWithBody(c));
  }
  abc_def* abc = load(f);
  smart_ptr<ASObject> self(new ASObject(player.get()));
  for (size_t i = 0; i < members.size(); ++i) {
    self->setMember(StringI(sites[i].name), ASValue(static_cast<ASObject*>(abc->method(members[i]))));
  }
  // 1 + 2 + 8 + 16 + 64: the void calls push nothing.
  EXPECT_EQ(show(run(abc, caller, self.get())), "91");
  EXPECT_EQ(show(run(abc, caller, self.get())), "91");
  EXPECT_EQ(show(run(abc, caller, self.get())), "91");
}

// A getproperty keeps where it found a plain object's own member; what it reads follows stores
// over the member, its removal, another receiver and a native registered later under the name.
TEST_F(AS3InterpreterTest, AReadSiteFollowsTheMemberItReads) {
  AbcFile f;
  AbcCode read;
  read.op(op::kGetLocal0).op(op::kGetProperty, f.publicName("probe")).op(op::kReturnValue);
  const uint32_t reader = f.methodWithBody(read);
  abc_def* abc = load(f);
  smart_ptr<ASObject> first(new ASObject(player.get()));
  smart_ptr<ASObject> second(new ASObject(player.get()));
  first->setMember(StringI("probe"), ASValue(1.0));
  second->setMember(StringI("probe"), ASValue("two"));
  EXPECT_EQ(show(run(abc, reader, first.get())), "1");
  EXPECT_EQ(show(run(abc, reader, first.get())), "1");
  first->setMember(StringI("probe"), ASValue(3.0));
  EXPECT_EQ(show(run(abc, reader, first.get())), "3");
  EXPECT_EQ(show(run(abc, reader, second.get())), "two");
  // Members added after it may move the table; the read finds the member again.
  for (int i = 0; i < 64; ++i) first->setMember(StringI(("filler" + std::to_string(i)).c_str()), ASValue(0.0));
  EXPECT_EQ(show(run(abc, reader, first.get())), "3");
  first->deleteMember(StringI("probe"));
  EXPECT_EQ(show(run(abc, reader, first.get())), "undefined");
  first->setMember(StringI("probe"), ASValue(4.0));
  EXPECT_EQ(show(run(abc, reader, first.get())), "4");
  ASSERT_TRUE(registerNativeFunction("probe", [](const FunctionCall&) {}));
  EXPECT_TRUE(run(abc, reader, first.get()).isFunction());
}

// A setproperty keeps where it stored a plain object's own member; later stores land in the
// member as it stands: after other members move the table, after its removal, on another
// receiver, and never over a read-only member.
TEST_F(AS3InterpreterTest, AWriteSiteFollowsTheMemberItStores) {
  AbcFile f;
  AbcCode write;
  write.op(op::kGetLocal0).op(op::kGetLocal1).op(op::kSetProperty, f.publicName("probe")).op(op::kReturnVoid);
  AbcMethod one;
  one.paramTypes = {0};
  const uint32_t writer = f.methodWithBody(write, 2, one);
  abc_def* abc = load(f);
  smart_ptr<ASObject> first(new ASObject(player.get()));
  smart_ptr<ASObject> second(new ASObject(player.get()));
  auto probe = [](ASObject* o) {
    ASValue v;
    o->getMember(StringI("probe"), &v);
    return show(v);
  };
  run(abc, writer, first.get(), {ASValue(1.0)});
  run(abc, writer, first.get(), {ASValue(2.0)});
  EXPECT_EQ(probe(first.get()), "2");
  run(abc, writer, second.get(), {ASValue(5.0)});
  EXPECT_EQ(probe(second.get()), "5");
  EXPECT_EQ(probe(first.get()), "2");
  for (int i = 0; i < 64; ++i) first->setMember(StringI(("filler" + std::to_string(i)).c_str()), ASValue(0.0));
  run(abc, writer, first.get(), {ASValue(3.0)});
  EXPECT_EQ(probe(first.get()), "3");
  first->deleteMember(StringI("probe"));
  run(abc, writer, first.get(), {ASValue(4.0)});
  EXPECT_EQ(probe(first.get()), "4");
  ASSERT_TRUE(first->changeMemberFlags(StringI("probe"), kReadOnly, 0));
  run(abc, writer, first.get(), {ASValue(6.0)});
  EXPECT_EQ(probe(first.get()), "4");
}

TEST_F(AS3InterpreterTest, SymbolClassesOfShapesMakeNoInstances) {
  smart_ptr<ASClass> cls(new ASClass(String("Shape"), nullptr, player.get()));
  smart_ptr<CharacterDef> shape(new CharacterDef(player.get()));
  smart_ptr<BitmapCharacterDef> bitmap(new BitmapCharacterDef(player.get(), nullptr));
  EXPECT_TRUE(bitmap->is(kClassBitmapCharacterDef));
  EXPECT_TRUE(bitmap->is(kClassCharacterDef));
  EXPECT_FALSE(shape->is(kClassBitmapCharacterDef));
  cls->bindDefinition(3, shape.get());
  EXPECT_EQ(cls->createInstance(player.get()), nullptr) << "a shape is neither a clip nor bitmap data";
}

// One site that reads and writes "x" answers for each receiver as its own member path would: a
// Sprite's position (its standard member), then a plain object's own "x", then the Sprite again
// after it moved; the site's remembered standard member never answers for the plain object.
TEST_F(AS3InterpreterTest, AStandardMemberSiteAnswersForEveryReceiver) {
  player->setAS3(true);
  AbcFile f;
  const uint32_t x = f.publicName("x");
  AbcCode c;
  // o.x = o.x + 1; return o.x  (o is argument 1)
  c.op(op::kGetLocal1).op(op::kGetLocal1).op(op::kGetProperty, x).op(op::kIncrement).op(op::kSetProperty, x);
  c.op(op::kGetLocal1).op(op::kGetProperty, x).op(op::kReturnValue);
  AbcMethod one;
  one.paramTypes = {0};
  const uint32_t method = f.methodWithBody(c, 2, one);
  abc_def* abc = load(f);
  smart_ptr<ASObject> sprite(player->as3Engine().createObject(String("flash.display"), String("Sprite")));
  ASSERT_TRUE(sprite);
  sprite->setStandardMember(kMemberX, ASValue(5.0));
  smart_ptr<ASObject> plain(new ASObject(player.get()));
  plain->setMember(StringI("x"), ASValue(40.0));
  EXPECT_EQ(show(run(abc, method, nullptr, {ASValue(sprite.get())})), "6");
  EXPECT_EQ(show(run(abc, method, nullptr, {ASValue(sprite.get())})), "7");
  EXPECT_EQ(show(run(abc, method, nullptr, {ASValue(plain.get())})), "41");
  ASValue own;
  ASSERT_TRUE(plain->getMember(StringI("x"), &own));
  EXPECT_EQ(own.toNumber(), 41.0) << "the plain object's own member was written";
  sprite->setStandardMember(kMemberX, ASValue(-2.0));
  EXPECT_EQ(show(run(abc, method, nullptr, {ASValue(sprite.get())})), "-1");
  ASValue moved;
  ASSERT_TRUE(sprite->getStandardMember(kMemberX, &moved));
  EXPECT_EQ(moved.toNumber(), -1.0);
}

// A site keeps a standard member's accessor for the type that answered it: a text field, whose
// size is its box (not a scale, as a sprite's is), goes its own way after a sprite used the site,
// and the sprite keeps the accessor after the text field.
TEST_F(AS3InterpreterTest, AStandardMemberSiteKeepsItsAccessorForItsReceiversType) {
  player->setAS3(true);
  AbcFile f;
  const uint32_t width = f.publicName("width");
  AbcCode c;
  // o.width = v; return o.width  (o is argument 1, v argument 2)
  c.op(op::kGetLocal1).op(op::kGetLocal2).op(op::kSetProperty, width);
  c.op(op::kGetLocal1).op(op::kGetProperty, width).op(op::kReturnValue);
  AbcMethod two;
  two.paramTypes = {0, 0};
  const uint32_t method = f.methodWithBody(c, 3, two);
  abc_def* abc = load(f);
  AS3Engine& engine = player->as3Engine();
  smart_ptr<ASObject> sprite(engine.createObject(String("flash.display"), String("Sprite")));
  smart_ptr<ASObject> field(engine.createObject(String("flash.text"), String("TextField")));
  ASSERT_TRUE(sprite && field);
  auto scaleOf = [](ASObject* o) {
    ASValue v;
    return o->getStandardMember(kMemberXScale, &v) ? v.toNumber() : -1.0;
  };
  // An empty sprite has no size to scale to: its width stays 0.
  EXPECT_EQ(show(run(abc, method, nullptr, {ASValue(sprite.get()), ASValue(50.0)})), "0");
  EXPECT_EQ(show(run(abc, method, nullptr, {ASValue(field.get()), ASValue(50.0)})), "50");
  EXPECT_EQ(scaleOf(field.get()), 1.0) << "the text field's box was set, not its scale";
  EXPECT_EQ(show(run(abc, method, nullptr, {ASValue(field.get()), ASValue(80.0)})), "80");
  EXPECT_EQ(scaleOf(field.get()), 1.0);
  EXPECT_EQ(show(run(abc, method, nullptr, {ASValue(sprite.get()), ASValue(50.0)})), "0");
  EXPECT_EQ(scaleOf(sprite.get()), 1.0);
}

// The member sites of one reader and one writer of "x" meet receivers that answer the name in
// different ways, in turn: a Sprite's position (its type's accessor), a bytecode subclass of
// Sprite whose getter and setter take the name over, a text field (another display type), a plain
// object's own member (stored, removed, added again), a Point (a type without accessors) and an
// instance whose class prototype holds the name (changed, then shadowed by an own member). Each
// read and write gives what the name's lookup gives, read twice (the second through what the
// first left in the site), with the read fused with its register's getlocal and without.
TEST_F(AS3InterpreterTest, MemberSitesAnswerForEachReceiverAsTheLookUpDoes) {
  AbcFile f;
  const uint32_t pkg = f.packageNs("");
  const uint32_t x = f.publicName("x");
  const uint32_t stored = f.publicName("stored");
  AbcMethod one;
  one.paramTypes = {0};
  AbcMethod two;
  two.paramTypes = {0, 0};
  // Kid extends flash.display.Sprite { get x() { return 99 } set x(v) { this.stored = v } }
  AbcCode ctor;
  ctor.op(op::kGetLocal0).op(op::kConstructSuper, 0).op(op::kReturnVoid);
  AbcCode getter;
  getter.op(op::kPushByte).u8(99).op(op::kReturnValue);
  AbcCode setter;
  setter.op(op::kGetLocal0).op(op::kGetLocal1).op(op::kSetProperty, stored).op(op::kReturnVoid);
  testing::AbcInstance kid;
  kid.name = f.qname(pkg, "Kid");
  kid.superName = f.qname(f.packageNs("flash.display"), "Sprite");
  kid.init = f.methodWithBody(ctor);
  kid.traits.push_back({x, 2, 0, f.methodWithBody(getter), 0, 0, {}});
  kid.traits.push_back({x, 3, 0, f.methodWithBody(setter, 2, one), 0, 0, {}});
  f.instances.push_back(kid);
  AbcCode trivial;
  trivial.op(op::kReturnVoid);
  f.classes.push_back({f.methodWithBody(trivial), {}});
  // return o.x (o is argument 1), the getlocal next to the getproperty or a nop between them.
  AbcCode fused;
  fused.op(op::kGetLocal1).op(op::kGetProperty, x).op(op::kReturnValue);
  AbcCode apart;
  apart.op(op::kGetLocal1).op(op::kNop).op(op::kGetProperty, x).op(op::kReturnValue);
  const uint32_t readers[] = {f.methodWithBody(fused, 2, one), f.methodWithBody(apart, 2, one)};
  // o.x = v (v is argument 2)
  AbcCode write;
  write.op(op::kGetLocal1).op(op::kGetLocal2).op(op::kSetProperty, x).op(op::kReturnVoid);
  const uint32_t writer = f.methodWithBody(write, 3, two);
  abc_def* abc = load(f);
  AS3Engine& engine = player->as3Engine();

  // What the receiver holds after a write, read beside the script: its standard member, else its
  // own member (or the named one stated).
  auto held = [](ASObject* o, const char* name = "x") {
    ASValue v;
    if (std::string(name) == "x" && o->getStandardMember(kMemberX, &v)) return show(v);
    return o->getMember(StringI(name), &v) ? show(v) : std::string("none");
  };
  for (const uint32_t reader : readers) {
    SCOPED_TRACE(reader == readers[0] ? "read fused with its getlocal" : "read apart from its getlocal");
    smart_ptr<ASObject> sprite(engine.createObject(String("flash.display"), String("Sprite")));
    smart_ptr<ASObject> subclass(engine.createObject(String(""), String("Kid")));
    smart_ptr<ASObject> field(engine.createObject(String("flash.text"), String("TextField")));
    smart_ptr<ASObject> point(engine.createObject(String("flash.geom"), String("Point")));
    ASSERT_TRUE(sprite && subclass && field && point);
    ASSERT_TRUE(subclass->is(kClassCharacter)) << "the subclass's instances are sprites";
    smart_ptr<ASObject> plain(new ASObject(player.get()));
    smart_ptr<ASClass> base(new ASClass(String("Base"), nullptr, player.get()));
    smart_ptr<ASObject> instance(new ASObject(player.get()));
    base->initializeInstance(instance.get());
    ASValue prototype;
    ASSERT_TRUE(base->getMember(StringI("prototype"), &prototype));
    ASObject* shared = prototype.toObject();
    ASSERT_NE(shared, nullptr);
    sprite->setStandardMember(kMemberX, ASValue(5.0));
    field->setStandardMember(kMemberX, ASValue(2.0));
    point->setStandardMember(kMemberX, ASValue(1.0));
    plain->setMember(StringI("x"), ASValue(40.0));
    shared->setMember(StringI("x"), ASValue(50.0));

    struct Step {
      const char* why;
      ASObject* receiver;
      std::function<void()> before;
      std::string read;
      double written;
      std::string readAfter;
      // What the receiver holds after the write; a second object after a slash.
      std::function<std::string()> holds;
      std::string heldAfter;
    };
    auto heldBy = [&held](ASObject* o) { return [&held, o] { return held(o); }; };
    auto heldWith = [&held](ASObject* o, ASObject* other, const char* name) {
      return [&held, o, other, name] { return held(o) + "/" + held(other, name); };
    };
    const Step steps[] = {
        {"a sprite's position", sprite.get(), nullptr, "5", 7, "7", heldBy(sprite.get()), "7"},
        {"the subclass's getter and setter, not the position", subclass.get(), nullptr, "99", 3, "99",
         heldWith(subclass.get(), subclass.get(), "stored"), "0/3"},
        {"the sprite again", sprite.get(), nullptr, "7", 8, "8", heldBy(sprite.get()), "8"},
        {"a text field's position", field.get(), nullptr, "2", 12, "12", heldBy(field.get()), "12"},
        {"a plain object's own member", plain.get(), nullptr, "40", 41, "41", heldBy(plain.get()), "41"},
        {"the member removed, then stored again", plain.get(), [&] { plain->deleteMember(StringI("x")); },
         "undefined", 42, "42", heldBy(plain.get()), "42"},
        {"a text in the own member", plain.get(), [&] { plain->setMember(StringI("x"), ASValue("text")); }, "text",
         43, "43", heldBy(plain.get()), "43"},
        {"a point's x", point.get(), nullptr, "1", 6, "6", heldBy(point.get()), "6"},
        {"the prototype's member", instance.get(), nullptr, "50", 9, "9", heldWith(instance.get(), shared, "x"),
         "9/50"},
        {"the prototype changed under the own member", instance.get(),
         [&] { shared->setMember(StringI("x"), ASValue(51.0)); }, "9", 10, "10",
         heldWith(instance.get(), shared, "x"), "10/51"},
        {"the own member removed: the prototype's again", instance.get(),
         [&] { instance->deleteMember(StringI("x")); }, "51", 11, "11", heldWith(instance.get(), shared, "x"),
         "11/51"},
        {"the sprite once more", sprite.get(), nullptr, "8", -2, "-2", heldBy(sprite.get()), "-2"},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.why);
      if (step.before) step.before();
      const ASValue receiver(step.receiver);
      EXPECT_EQ(show(run(abc, reader, nullptr, {receiver})), step.read);
      EXPECT_EQ(show(run(abc, reader, nullptr, {receiver})), step.read);
      run(abc, writer, nullptr, {receiver, ASValue(step.written)});
      EXPECT_EQ(show(run(abc, reader, nullptr, {receiver})), step.readAfter);
      EXPECT_EQ(show(run(abc, reader, nullptr, {receiver})), step.readAfter);
      EXPECT_EQ(step.holds(), step.heldAfter);
      EXPECT_EQ(log(), "");
    }
    // A method in the own member is read bound to its receiver, the second read as the first.
    plain->setMember(StringI("x"), ASValue(static_cast<ASObject*>(abc->method(writer))));
    for (int i = 0; i < 2; ++i) {
      const ASValue method = run(abc, reader, nullptr, {ASValue(plain.get())});
      ASValue::BoundMethod bound;
      ASSERT_TRUE(method.getBoundMethod(&bound)) << i;
      EXPECT_EQ(bound.thisObject, plain.get());
    }
  }
}

// A permanent name remembers its standard member; other strings look it up each time.
TEST(StandardMemberMarks, APermanentNameAnswersAsItsLookUp) {
  fillStandardMembers();
  String x("x");
  x.setPermanent(true);
  String unknown("notAStandardMember");
  unknown.setPermanent(true);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(getStandardMember(x), kMemberX);
    EXPECT_EQ(getStandardMember(unknown), -1);
    EXPECT_EQ(getStandardMember(String("alpha")), kMemberAlpha);
  }
  EXPECT_EQ(x.standardMemberMark(), static_cast<uint32_t>(kMemberX + 2));
  EXPECT_EQ(unknown.standardMemberMark(), 1u);
}

}  // namespace
}  // namespace flinta
