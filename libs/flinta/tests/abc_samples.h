/*
 * Provides instruction bytes and one ready-made block for tests to write out or alter first.
 * sampleClasses builds from the bottom up: names go into the pools, methods and bodies are added,
 * and instances, classes and the script then refer to them by index. Instances and classes are
 * parallel lists, with Base at 0 and Main at 1 in both. Each call returns a new file, so a test
 * can change its copy freely.
 */
#pragma once

// Bytecode blocks shared by the reader tests and the fuzz seeds, shaped as the Haxe compiler
// writes them: a base class and a subclass of the top-level package, each with private
// namespaces, an instance initialiser, an overridden method and static members.

#include "data/writers/abc_writer.h"

namespace flinta::testing {

namespace op {
// The values are the instruction bytes of ActionScript 3 bytecode and are written as they stand.
// The enum is unscoped so that they convert to integers without a cast.
enum : uint8_t {
  kNop = 0x02,
  kThrow = 0x03,
  kGetSuper = 0x04,
  kKill = 0x08,
  kJump = 0x10,
  kIfTrue = 0x11,
  kIfFalse = 0x12,
  kIfLt = 0x15,
  kIfGt = 0x17,
  kIfGe = 0x18,
  kIfNlt = 0x0C,
  kIfNle = 0x0D,
  kIfNgt = 0x0E,
  kIfNge = 0x0F,
  kIfLe = 0x16,
  kLookupSwitch = 0x1B,
  kPushWith = 0x1C,
  kPopScope = 0x1D,
  kHasNext = 0x1F,
  kNextName = 0x1E,
  kPushNull = 0x20,
  kPushUndefined = 0x21,
  kNextValue = 0x23,
  kPushByte = 0x24,
  kPushShort = 0x25,
  kPushTrue = 0x26,
  kPushFalse = 0x27,
  kPushNaN = 0x28,
  kPop = 0x29,
  kDup = 0x2A,
  kSwap = 0x2B,
  kPushString = 0x2C,
  kPushInt = 0x2D,
  kPushUInt = 0x2E,
  kPushDouble = 0x2F,
  kPushScope = 0x30,
  kHasNext2 = 0x32,
  kNewFunction = 0x40,
  kCall = 0x41,
  kConstruct = 0x42,
  kCallSuper = 0x45,
  kCallProperty = 0x46,
  kReturnVoid = 0x47,
  kReturnValue = 0x48,
  kConstructSuper = 0x49,
  kConstructProp = 0x4A,
  kCallPropLex = 0x4C,
  kCallPropVoid = 0x4F,
  kNewObject = 0x55,
  kNewArray = 0x56,
  kNewActivation = 0x57,
  kNewClass = 0x58,
  kFindPropStrict = 0x5D,
  kFindDef = 0x5F,
  kFindProperty = 0x5E,
  kGetLex = 0x60,
  kSetProperty = 0x61,
  kGetLocal = 0x62,
  kSetLocal = 0x63,
  kGetGlobalScope = 0x64,
  kGetScopeObject = 0x65,
  kGetProperty = 0x66,
  kInitProperty = 0x68,
  kDeleteProperty = 0x6A,
  kGetSlot = 0x6C,
  kSetSlot = 0x6D,
  kGetGlobalSlot = 0x6E,
  kSetGlobalSlot = 0x6F,
  kConvertS = 0x70,
  kEscXElem = 0x71,
  kEscXAttr = 0x72,
  kConvertI = 0x73,
  kConvertU = 0x74,
  kConvertD = 0x75,
  kConvertB = 0x76,
  kConvertO = 0x77,
  kCheckFilter = 0x78,
  kCoerceB = 0x81,
  kCoerceA = 0x82,
  kCoerceI = 0x83,
  kCoerceD = 0x84,
  kCoerceS = 0x85,
  kAsType = 0x86,
  kAsTypeLate = 0x87,
  kCoerceU = 0x88,
  kCoerceO = 0x89,
  kNegate = 0x90,
  kIncrement = 0x91,
  kIncLocal = 0x92,
  kDecLocal = 0x94,
  kTypeOf = 0x95,
  kNot = 0x96,
  kAdd = 0xA0,
  kSubtract = 0xA1,
  kMultiply = 0xA2,
  kDivide = 0xA3,
  kModulo = 0xA4,
  kLShift = 0xA5,
  kRShift = 0xA6,
  kURShift = 0xA7,
  kEquals = 0xAB,
  kStrictEquals = 0xAC,
  kLessThan = 0xAD,
  kInstanceOf = 0xB1,
  kIsType = 0xB2,
  kIn = 0xB4,
  kIncrementI = 0xC0,
  kDecrementI = 0xC1,
  kIncLocalI = 0xC2,
  kDecLocalI = 0xC3,
  kNegateI = 0xC4,
  kAddI = 0xC5,
  kSubtractI = 0xC6,
  kMultiplyI = 0xC7,
  kGetLocal0 = 0xD0,
  kGetLocal1 = 0xD1,
  kGetLocal2 = 0xD2,
  kSetLocal0 = 0xD4,
  kSetLocal1 = 0xD5,
  kSetLocal2 = 0xD6,
};
}  // namespace op

// Base and Main (extends Base), both in the top-level package: "greet" in both (Main's
// overrides), a private "secret" in each, Main's static int "count" set to 7 by its static
// initialiser, Base's static initialiser of three bytes (dropped at load), and one script whose
// init creates nothing.
inline AbcFile sampleClasses() {
  AbcFile f;
  const uint32_t pkg = f.packageNs("");
  // The two private namespaces differ, so the two "secret" names made from them below are
  // different names with equal text.
  const uint32_t basePrivate = f.ns(0x05, "Base");
  const uint32_t mainPrivate = f.ns(0x05, "Main");
  const uint32_t objectName = f.qname(pkg, "Object");
  const uint32_t baseName = f.qname(pkg, "Base");
  const uint32_t mainName = f.qname(pkg, "Main");
  const uint32_t greet = f.qname(pkg, "greet");
  const uint32_t count = f.qname(pkg, "count");
  const uint32_t intName = f.qname(pkg, "int");
  const uint32_t baseSecret = f.qname(basePrivate, "secret");
  const uint32_t mainSecret = f.qname(mainPrivate, "secret");

  // Every call adds a new method with its own body and returns its index, so Base and Main do not
  // share a constructor. The code pushes "this" as scope and calls the super constructor with no
  // arguments.
  auto ctor = [&] {
    AbcCode c;
    c.op(op::kGetLocal0).op(op::kPushScope).op(op::kGetLocal0).op(op::kConstructSuper, 0).op(op::kReturnVoid);
    return f.methodWithBody(c);
  };
  auto returning = [&](const char* text) {
    AbcCode c;
    c.op(op::kGetLocal0).op(op::kPushScope).op(op::kPushString, f.string(text)).op(op::kReturnValue);
    return f.methodWithBody(c);
  };

  AbcInstance base;
  base.name = baseName;
  base.superName = objectName;
  // Flag 0x08 announces a protected namespace in the bytecode format and belongs together with the
  // next field; Main sets neither.
  base.flags = 0x08;
  base.protectedNs = f.ns(0x18, "Base");
  base.init = ctor();
  // A method trait (kind 1) holds a method index in its fourth field. Tests take "greet" as
  // traits[0], so it has to stay first.
  base.traits.push_back({greet, 1, 1, returning("base"), 0, 0, {}});
  // In a slot trait (kind 0) the same fourth field is the name of the slot's type.
  base.traits.push_back({baseSecret, 0, 0, intName, 0, 0, {}});
  AbcCode trivial;
  // Three instructions without operands, so three bytes. The code is used again for the script,
  // but as a separate method.
  trivial.op(op::kGetLocal0).op(op::kPushScope).op(op::kReturnVoid);
  f.instances.push_back(base);
  f.classes.push_back({f.methodWithBody(trivial), {}});

  AbcInstance main;
  main.name = mainName;
  main.superName = baseName;
  main.init = ctor();
  // Same name and same id 1 as in Base, which makes it the override.
  main.traits.push_back({greet, 1, 1, returning("main"), 0, 0, {}});
  main.traits.push_back({mainSecret, 0, 0, intName, 0, 0, {}});
  f.instances.push_back(main);
  AbcCode statics;
  // Nine bytes with one-byte operands; the reader test counts them, so a change here must be
  // followed there.
  statics.op(op::kGetLocal0).op(op::kPushScope).op(op::kFindProperty, count).op(op::kPushByte).u8(7);
  statics.op(op::kSetProperty, count).op(op::kReturnVoid);
  AbcClass mainClass;
  mainClass.init = f.methodWithBody(statics);
  mainClass.traits.push_back({count, 0, 0, intName, 0, 0, {}});
  f.classes.push_back(mainClass);

  AbcScript script;
  script.init = f.methodWithBody(trivial);
  // Class traits (kind 4) take slots 1 and 2 and point at classes 0 and 1, the order in which they
  // were added above.
  script.traits.push_back({baseName, 4, 1, 0, 0, 0, {}});
  script.traits.push_back({mainName, 4, 2, 1, 0, 0, {}});
  f.scripts.push_back(script);
  return f;
}

}  // namespace flinta::testing
