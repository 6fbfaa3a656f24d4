// The ActionScript 3 interpreter: call_method, the call of bytecode functions, and the main loop
// over a method's code with its operand stack, scope stack and registers.
//
// The interpreter checks the code instead of trusting it: an operand past the end, a branch
// outside the code or a count beyond the stack ends the method with a log line; registers beyond
// the method's read undefined and write nothing; pops from an empty stack give undefined.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <typeinfo>
#include <vector>

#include "libs/flinta/abc_def.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/log.h"
#include "libs/flinta/player.h"
#include "libs/flinta/standard_members.h"

namespace flinta {

namespace {

constexpr int kStackCap = 1 << 16;
constexpr int kScopeCap = 1 << 12;

const StringI& asName(const String& s) { return static_cast<const StringI&>(s); }

ASFunction* functionOf(ASObject* object) {
  return object && object->is(kClassFunction) ? static_cast<ASFunction*>(object) : nullptr;
}

int32_t toInt32(const ASValue& v) { return v.toInt(); }

// Copies a value into raw stack memory; a plain number (no flags) without the general copy.
__attribute__((always_inline)) inline void pushCopy(ASValue* at, const ASValue& v) {
  if (v.isNumber() && v.flags() == 0) {
    new (at) ASValue(v.rawNumber());
  } else {
    new (at) ASValue();
    at->assignFast(v);
  }
}

// Moves a popped stack value into a register, as a copy and a drop would (a property value is
// read by its copy, so it is copied).
__attribute__((always_inline)) inline void storeTop(ASValue* to, ASValue* top) {
  if (top->kind() == ASValue::kProperty) {
    *to = *top;
    top->~ASValue();
    return;
  }
  to->dropFast();
  to->takeFrom(*top);
}

// The integer conversion of a number, as ASValue::toInt does it (NaN 0, saturating), inline.
inline int32_t numberToInt32(double d) {
  if (d != d) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// The integer instructions (0xC0 to 0xC7) on 32-bit operands: results wrap modulo 2^32 as the
// virtual machine's int type does (computed unsigned, where wrapping is defined).
double wrappedInt(int opcode, int32_t x, int32_t y) {
  const uint32_t ux = static_cast<uint32_t>(x);
  const uint32_t uy = static_cast<uint32_t>(y);
  uint32_t r = ux;
  switch (opcode) {
    case 0xC0:
      r = ux + 1u;
      break;
    case 0xC1:
      r = ux - 1u;
      break;
    case 0xC4:
      r = 0u - ux;
      break;
    case 0xC5:
      r = ux + uy;
      break;
    case 0xC6:
      r = ux - uy;
      break;
    case 0xC7:
      r = ux * uy;
      break;
    default:
      break;
  }
  return static_cast<double>(static_cast<int32_t>(r));
}

// The integer conversion taken unsigned: numbers wrap modulo 2^32 as ECMAScript's ToUint32
// does, without a cast of an out-of-range double.
double toUint32(const ASValue& v) {
  const double d = v.toNumber();
  if (!std::isfinite(d)) return 0.0;
  double m = std::fmod(std::trunc(d), 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return m;
}

// Strict equality: values of different types (undefined, null, boolean, number, string, object)
// are never equal; within a type the value equality decides.
int strictType(const ASValue& v) {
  if (v.isUndefined()) return 0;
  if (v.isNull()) return 1;
  if (v.isBool()) return 2;
  if (v.isNumber()) return 3;
  if (v.isString()) return 4;
  return 5;
}

bool strictEquals(const ASValue& a, const ASValue& b) { return strictType(a) == strictType(b) && a == b; }

// The escapes of XML element text (esc_xelem) and attribute values (esc_xattr) applied to a
// value's string form: element text escapes & < >, attribute values & < " and tab, line feed and
// carriage return.
String escapeXml(const ASValue& v, bool attribute) {
  const String text = v.isUndefined() ? String("undefined") : v.isNull() ? String("null") : v.convertToString();
  String out;
  for (const char* p = text.c_str(); *p; ++p) {
    const char c = *p;
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>' && !attribute) {
      out += "&gt;";
    } else if (c == '"' && attribute) {
      out += "&quot;";
    } else if (c == '\t' && attribute) {
      out += "&#x9;";
    } else if (c == '\n' && attribute) {
      out += "&#xA;";
    } else if (c == '\r' && attribute) {
      out += "&#xD;";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

bool isInstance(const ASValue& value, ASClass* cls) {
  if (!cls) return false;
  ASObject* object = value.toObject();
  if (object && object->getClass() && object->getClass()->isSubclassOf(cls)) return true;
  if (value.isInstanceOf(cls)) return true;
  if (object && cls->constructor() && object->instanceOf(cls->constructor())) return true;
  if (value.isFunction() && cls->name() == "Function") return true;
  if (object && (cls->name() == "Object" || cls->name() == "Class")) return true;
  return false;
}

void call_method(ASValue* result, const ASValue& function, ASEnvironment* env, ASObject* thisObject, int argCount,
                 int firstArgIndex, const char* name, const ASValue* thisValue) {
  ASValue ignored;
  if (!result) result = &ignored;
  result->setUndefined();
  ASObject* target = nullptr;
  ASObject* self = thisObject;
  ASValue::BoundMethod bound;
  if (function.getBoundMethod(&bound)) {
    target = bound.function;
    self = bound.thisObject;
  } else if (ASObject* object = function.toObject(); object && object->is(kClassFunction)) {
    target = object;
  }
  ASFunction* callee = functionOf(target);
  if (!callee) {
    logError(function.isUndefined() ? "error in call_method(): method '%s' is undefined\n"
                                    : "error in call_method(): method '%s' is not a function\n",
             name ? name : "");
    return;
  }
  Player* player = callee->getPlayer();
  if (!player && self) player = self->getPlayer();
  if (!player && env) player = env->getPlayer();
  AS3Engine* engine = player ? &player->as3Engine() : nullptr;
  if (engine && !engine->enterCall(name)) {
    // Too deep: the caller's script gets an error it can catch, not a made-up result.
    if (env) env->pendingException() = engine->stackOverflowError();
    return;
  }
  // Held for the call: a method may remove its own object or drop the last reference to itself.
  smart_ptr<ASObject> holdFunction(callee);
  smart_ptr<ASObject> holdThis(self);
  FunctionCall call(result, self, env, argCount, firstArgIndex, name ? name : "");
  call.thisValue = thisValue;
  callee->call(call);
  if (engine) engine->leaveCall();
}

namespace {

// The dispatch entries past the 256 opcodes: the end of the code, and the runs of instructions
// the loop executes as one (see FusedRun).
enum DispatchEntry : uint16_t {
  kEndOfCode = 256,
  // getlocal x, getlocal y, if<compare>: one entry per compare, in compareKind's order.
  kLocalsBranch = 257,
  // getlocal x, a pushed number, if<compare>.
  kLocalConstantBranch = kLocalsBranch + 8,
  // getlocal x, a pushed number, add / subtract / multiply / divide / modulo.
  kLocalConstantArithmetic = kLocalConstantBranch + 8,
  // add / subtract / multiply / divide / modulo, setlocal x.
  kArithmeticToLocal = kLocalConstantArithmetic + 5,
  // getlocal x, getlocal y, a pushed number, <arithmetic>: the operands of a call or of a sum
  // such as `this.f(n - 1)`; one entry per arithmetic.
  kLocalThenConstantArithmetic = kArithmeticToLocal + 5,
  // getlocal x, getlocal y, a pushed number, <arithmetic 1>, <arithmetic 2>, setlocal z: the
  // compound assignment `z = x <2> (y <1> c)` (`s += i * c`); entry 5 * <1> + <2>.
  kLocalCompoundToLocal = kLocalThenConstantArithmetic + 5,
  // inclocal_i z, then a register against a register (or against a number) and a branch: the
  // end of a counted loop; one entry per compare each.
  kIncrementLocalsBranch = kLocalCompoundToLocal + 25,
  kIncrementConstantBranch = kIncrementLocalsBranch + 8,
  // getlocal x, returnvalue.
  kReturnLocal = kIncrementConstantBranch + 8,
  // add / subtract / multiply / divide / modulo, returnvalue.
  kArithmeticReturn = kReturnLocal + 1,
  kDispatchEntries = kArithmeticReturn + 5,
};

// The compares of the conditional branches on two values: ifnlt, ifnle, ifngt, ifnge, iflt,
// ifle, ifgt, ifge; -1 for other opcodes.
int compareKind(uint8_t opcode) {
  if (opcode >= 0x0C && opcode <= 0x0F) return opcode - 0x0C;
  if (opcode >= 0x15 && opcode <= 0x18) return opcode - 0x15 + 4;
  return -1;
}

}  // namespace

// A run of instructions with its operands decoded: it runs as one when its registers hold
// numbers, else its first instruction runs on its own (the code bytes are unchanged).
struct FusedRun {
  double constant = 0;
  // The branch's target and the position after the run.
  int32_t target = 0;
  int32_t next = 0;
  int32_t x = 0;
  int32_t y = 0;
  // The register a run writes (compound assignment) or increments first (the loop's end).
  int32_t z = 0;
};

// What a callproperty, callproplex or callpropvoid found last time: the method read from the
// receiver's own members, valid while the receiver lives, its members and the built-in tables
// are unchanged.
struct CallSite {
  // The instruction's operands, decoded: the name, the argument count, the position after it.
  int32_t nameIndex = 0;
  int32_t argCount = 0;
  int32_t next = 0;
  weak_ptr<ASObject> receiver;
  uint64_t memberChanges = 0;
  uint64_t tableChanges = 0;
  AS3Function* method = nullptr;
  const char* name = "";
};

// What a getproperty, setproperty or initproperty of a fixed name found last time: the address
// of the member's value among a plain receiver's own members, valid while the receiver lives and
// its members stay in place (and, for reads, the built-in tables are unchanged).
struct MemberSite {
  // The instruction's name and the position after it.
  int32_t nameIndex = 0;
  int32_t next = 0;
  weak_ptr<ASObject> receiver;
  uint64_t memberMoves = 0;
  uint64_t tableChanges = 0;
  const ASValue* value = nullptr;
  // The standard member the name reaches on receivers of this layout (display objects' "x",
  // "alpha" ...): read and written directly, without the name's way through the slots.
  const ObjectInfo* standardLayout = nullptr;
  int32_t standardId = -1;
};

struct AS3Function::Prepared {
  // One entry per code byte and one past the end: the low 16 bits pick the handler (the opcode
  // itself, a fused run that starts there, or the end), the high 16 bits index the run or call
  // site (0 for none: the first record of each list is never used).
  std::vector<uint32_t> ops;
  std::vector<FusedRun> runs;
  std::vector<CallSite> calls;
  std::vector<MemberSite> members;
};

void AS3Function::PreparedDeleter::operator()(Prepared* prepared) const { delete prepared; }

namespace {

constexpr size_t kMaxRecords = 0xFFFF;

// The readers of the preparation: false where the operands run past the end, as the loop's
// readers fail there.
bool readU30(const std::vector<uint8_t>& code, int* p, int* out) {
  uint32_t value = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    if (*p >= static_cast<int>(code.size())) return false;
    const uint8_t b = code[(*p)++];
    value |= static_cast<uint32_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) break;
  }
  *out = static_cast<int>(value & 0x7FFFFFFF);
  return true;
}

// getlocal (any form) of a register the method has: its index, *p past it.
bool readGetLocal(const std::vector<uint8_t>& code, int registers, int* p, int* index) {
  const uint8_t opcode = code[*p];
  if (opcode >= 0xD0 && opcode <= 0xD3) {
    *index = opcode - 0xD0;
    ++*p;
  } else if (opcode == 0x62) {
    ++*p;
    if (!readU30(code, p, index)) return false;
  } else {
    return false;
  }
  return *index < registers;
}

// pushbyte, pushshort, pushint or pushdouble: the number it pushes, *p past it.
bool readPushedNumber(const std::vector<uint8_t>& code, const abc_def* abc, int* p, double* out) {
  const uint8_t opcode = code[*p];
  int a = 0;
  ++*p;
  switch (opcode) {
    case 0x24:
      if (*p >= static_cast<int>(code.size())) return false;
      *out = static_cast<int8_t>(code[(*p)++]);
      return true;
    case 0x25:
      if (!readU30(code, p, &a)) return false;
      *out = static_cast<int16_t>(a & 0xFFFF);
      return true;
    case 0x2D:
      if (!readU30(code, p, &a)) return false;
      *out = abc->intAt(a);
      return true;
    case 0x2F:
      if (!readU30(code, p, &a)) return false;
      *out = abc->doubleAt(a);
      return true;
    default:
      return false;
  }
}

// A conditional branch on two values whose target lies in the code: its compare and target.
bool readCompareBranch(const std::vector<uint8_t>& code, int* p, int* kind, int* target) {
  const int length = static_cast<int>(code.size());
  if (*p >= length) return false;
  *kind = compareKind(code[*p]);
  if (*kind < 0 || *p + 4 > length) return false;
  const int32_t offset = code[*p + 1] | code[*p + 2] << 8 | static_cast<int8_t>(code[*p + 3]) * 65536;
  const int64_t to = static_cast<int64_t>(*p) + 4 + offset;
  if (to < 0 || to > length) return false;
  *target = static_cast<int>(to);
  *p += 4;
  return true;
}

constexpr uint8_t kReturnValueOpcode = 0x48;

int arithmeticKind(uint8_t opcode) { return opcode >= 0xA0 && opcode <= 0xA4 ? opcode - 0xA0 : -1; }

// add, subtract, multiply, divide and modulo (a divisor of 0 gives 0) on numbers, by arithmeticKind.
template <int kind>
__attribute__((always_inline)) inline double arithmetic(double x, double y) {
  if constexpr (kind == 0) return x + y;
  if constexpr (kind == 1) return x - y;
  if constexpr (kind == 2) return x * y;
  if constexpr (kind == 3) return x / y;
  return y == 0 ? 0.0 : std::fmod(x, y);
}

// setlocal (any form) of a register the method has: its index, *p past it.
bool readSetLocal(const std::vector<uint8_t>& code, int registers, int* p, int* index) {
  const uint8_t opcode = code[*p];
  if (opcode >= 0xD4 && opcode <= 0xD7) {
    *index = opcode - 0xD4;
    ++*p;
  } else if (opcode == 0x63) {
    ++*p;
    if (!readU30(code, p, index)) return false;
  } else {
    return false;
  }
  return *index < registers;
}

// Looks for a fused run at position p (any byte: a branch may land inside an instruction, and the
// run there is what the bytes say from there).
bool fuseAt(const std::vector<uint8_t>& code, const abc_def* abc, int registers, int p, uint16_t* entry,
            FusedRun* run) {
  const int length = static_cast<int>(code.size());
  int q = p;
  int kind = arithmeticKind(code[p]);
  if (kind >= 0) {
    ++q;
    if (q < length && code[q] == kReturnValueOpcode) {
      run->next = q + 1;
      *entry = static_cast<uint16_t>(kArithmeticReturn + kind);
      return true;
    }
    if (q >= length || !readSetLocal(code, registers, &q, &run->x)) return false;
    run->next = q;
    *entry = static_cast<uint16_t>(kArithmeticToLocal + kind);
    return true;
  }
  if (code[p] == 0xC2) {
    // inclocal_i z, then the register compare and branch that fuse on their own.
    ++q;
    int incremented = 0;
    uint16_t branch = 0;
    if (!readU30(code, &q, &incremented) || incremented >= registers || q >= length) return false;
    if (!fuseAt(code, abc, registers, q, &branch, run)) return false;
    run->z = incremented;
    if (branch >= kLocalsBranch && branch < kLocalsBranch + 8) {
      *entry = static_cast<uint16_t>(kIncrementLocalsBranch + (branch - kLocalsBranch));
      return true;
    }
    if (branch >= kLocalConstantBranch && branch < kLocalConstantBranch + 8) {
      *entry = static_cast<uint16_t>(kIncrementConstantBranch + (branch - kLocalConstantBranch));
      return true;
    }
    return false;
  }
  if (!readGetLocal(code, registers, &q, &run->x) || q >= length) return false;
  if (code[q] == kReturnValueOpcode) {
    run->next = q + 1;
    *entry = kReturnLocal;
    return true;
  }
  const int second = q;
  if (readGetLocal(code, registers, &q, &run->y)) {
    if (q >= length) return false;
    const int afterSecond = q;
    if (readCompareBranch(code, &q, &kind, &run->target)) {
      run->next = q;
      *entry = static_cast<uint16_t>(kLocalsBranch + kind);
      return true;
    }
    q = afterSecond;
    if (!readPushedNumber(code, abc, &q, &run->constant) || q >= length) return false;
    const int first = arithmeticKind(code[q]);
    if (first < 0) return false;
    ++q;
    const int afterFirst = q;
    const int outer = q < length ? arithmeticKind(code[q]) : -1;
    if (outer >= 0 && q + 1 < length) {
      ++q;
      if (readSetLocal(code, registers, &q, &run->z)) {
        run->next = q;
        *entry = static_cast<uint16_t>(kLocalCompoundToLocal + 5 * first + outer);
        return true;
      }
    }
    run->next = afterFirst;
    *entry = static_cast<uint16_t>(kLocalThenConstantArithmetic + first);
    return true;
  }
  q = second;
  if (!readPushedNumber(code, abc, &q, &run->constant) || q >= length) return false;
  const int afterPush = q;
  if (readCompareBranch(code, &q, &kind, &run->target)) {
    run->next = q;
    *entry = static_cast<uint16_t>(kLocalConstantBranch + kind);
    return true;
  }
  kind = arithmeticKind(code[afterPush]);
  if (kind < 0) return false;
  run->next = afterPush + 1;
  *entry = static_cast<uint16_t>(kLocalConstantArithmetic + kind);
  return true;
}

}  // namespace

AS3Function::Prepared* AS3Function::prepared() {
  if (prepared_) return prepared_.get();
  prepared_.reset(new Prepared());
  Prepared& p = *prepared_;
  const int length = static_cast<int>(code.size());
  const int registers = registerCount();
  const abc_def* abc = abc_.get();
  p.ops.resize(static_cast<size_t>(length) + 1);
  p.runs.resize(1);
  p.calls.resize(1);
  p.members.resize(1);
  for (int i = 0; i < length; ++i) {
    const uint8_t opcode = code[i];
    uint32_t entry = opcode;
    uint16_t fused = 0;
    FusedRun run;
    if (opcode == 0x46 || opcode == 0x4C || opcode == 0x4F) {
      // Operands that run past the end, or a run-time name, are left to the instruction's checks.
      CallSite site;
      int q = i + 1;
      if (abc && p.calls.size() < kMaxRecords && readU30(code, &q, &site.nameIndex) &&
          readU30(code, &q, &site.argCount) && !abc->isRuntimeName(site.nameIndex)) {
        site.next = q;
        entry |= static_cast<uint32_t>(p.calls.size()) << 16;
        p.calls.push_back(site);
      }
    } else if (opcode == 0x66 || opcode == 0x61 || opcode == 0x68) {
      MemberSite site;
      int q = i + 1;
      if (abc && p.members.size() < kMaxRecords && readU30(code, &q, &site.nameIndex) &&
          !abc->isRuntimeName(site.nameIndex)) {
        site.next = q;
        entry |= static_cast<uint32_t>(p.members.size()) << 16;
        p.members.push_back(site);
      }
    } else if (abc && p.runs.size() < kMaxRecords && fuseAt(code, abc, registers, i, &fused, &run)) {
      entry = fused | static_cast<uint32_t>(p.runs.size()) << 16;
      p.runs.push_back(run);
    }
    p.ops[i] = entry;
  }
  p.ops[length] = kEndOfCode;
  return prepared_.get();
}

namespace {

// The registers of one activation: `this` in register 0, the first `given` arguments after it
// and the others undefined; up to kInline of them inside the frame that runs the method, more on
// the heap. valid() is false when the memory was refused (and the block holds nothing). With
// selfSlot (a value holding self that its owner drops after the call), register 0 takes that
// value's reference instead of adding one.
class RegisterBlock {
 public:
  static constexpr int kInline = 8;
  template <class ArgAt>
  __attribute__((always_inline)) RegisterBlock(int count, ASObject* self, ASValue* selfSlot, int given,
                                               const ArgAt& argAt)
      : values_(inline_()), count_(count) {
    if (count > kInline) {
      const int64_t bytes = int64_t{count} * static_cast<int64_t>(sizeof(ASValue));
      values_ = bytes <= kMaxBlockBytes ? static_cast<ASValue*>(allocBuffer(static_cast<size_t>(bytes))) : nullptr;
      if (!values_) {
        count_ = 0;
        return;
      }
    }
    // Every method has register 0, and room for its parameters (see registerCount). The loops
    // run on copies of the members, which the stores of values (bytes, to the compiler) would
    // otherwise make it read again.
    ASValue* const values = values_;
    const int total = count_;
    new (values) ASValue();
    if (selfSlot) {
      values[0].takeFrom(*selfSlot);
      values[0].setFlags(0);
    } else {
      values[0].setObjectFast(self);
    }
    // Numbers and objects first, in a loop that calls nothing (so that it keeps its state in
    // registers); from the first other value on, the general copy.
    int i = 1;
    for (; i <= given; ++i) {
      const ASValue& arg = argAt(i - 1);
      if (arg.isNumber()) {
        new (values + i) ASValue(arg.rawNumber());
      } else if (arg.kind() == ASValue::kObject) {
        new (values + i) ASValue();
        values[i].setObjectFast(arg.toObject());
      } else {
        break;
      }
      values[i].setFlags(arg.flags());
    }
    for (; i <= given; ++i) pushCopy(values + i, argAt(i - 1));
    for (i = given + 1; i < total; ++i) new (values + i) ASValue();
  }
  // The values are dropped (which leaves nothing for their destructors to do) and the memory freed.
  __attribute__((always_inline)) ~RegisterBlock() {
    ASValue* const values = values_;
    if (!values) return;
    const int total = count_;
    for (int i = 0; i < total; ++i) {
      if (values[i].kind() > ASValue::kSharedString) values[i].dropFast();
    }
    if (values != inline_()) freeMemory(values);
  }
  RegisterBlock(const RegisterBlock&) = delete;
  RegisterBlock& operator=(const RegisterBlock&) = delete;

  bool valid() const { return values_ != nullptr; }
  ASValue* data() { return values_; }
  int size() const { return count_; }
  ASValue& operator[](int index) { return values_[index]; }

 private:
  ASValue* inline_() { return reinterpret_cast<ASValue*>(storage_); }
  alignas(ASValue) unsigned char storage_[kInline * sizeof(ASValue)];
  ASValue* values_;
  int count_;
};

// The registers of an activation as the loop sees them: they never change size during a run.
struct RegisterFile {
  explicit RegisterFile(RegisterBlock& registers) : values(registers.data()), count(registers.size()) {}
  int size() const { return count; }
  ASValue& operator[](int index) { return values[index]; }
  const ASValue& operator[](int index) const { return values[index]; }
  ASValue* values;
  int count;
};

// The operand stack: its first kInline values inside the activation, more on the heap. Kept as
// plain pointers, so that a push or pop is a compare, a copy and a pointer step.
class OperandStack {
 public:
  static constexpr int kInline = 8;
  OperandStack() : base_(inline_()), top_(base_), end_(base_ + kInline) {}
  ~OperandStack() {
    while (top_ > base_) (--top_)->dropFast();
    if (base_ != inline_()) freeMemory(base_);
  }
  OperandStack(const OperandStack&) = delete;
  OperandStack& operator=(const OperandStack&) = delete;

  // The loop keeps these three in locals while it runs its own handlers (see Interpreter::run).
  ASValue* top() const { return top_; }
  ASValue* base() const { return base_; }
  ASValue* end() const { return end_; }
  void setTop(ASValue* top) { top_ = top; }

  int size() const { return static_cast<int>(top_ - base_); }
  int capacity() const { return static_cast<int>(end_ - base_); }
  bool empty() const { return top_ == base_; }
  ASValue* data() { return base_; }
  ASValue& operator[](int index) { return base_[index]; }
  ASValue& back() { return top_[-1]; }
  __attribute__((always_inline)) bool push_back_in_place(const ASValue& v) {
    if (top_ == end_) return false;
    new (top_) ASValue(v);
    ++top_;
    return true;
  }
  bool push_back(const ASValue& v) {
    if (top_ == end_) {
      const ASValue copy(v);  // v may live in the block that moves
      if (!grow(size() + 1)) return false;
      new (top_++) ASValue(copy);
      return true;
    }
    new (top_++) ASValue(v);
    return true;
  }
  __attribute__((always_inline)) void pop_back() {
    if (top_ == base_) return;
    --top_;
    top_->dropFast();
  }
  bool resize(int n) {
    if (n < 0) return false;
    if (n > capacity() && !grow(n)) return false;
    ASValue* target = base_ + n;
    while (top_ > target) (--top_)->~ASValue();
    while (top_ < target) new (top_++) ASValue();
    return true;
  }
  void clear() { resize(0); }
  // Drops the values above n (n not above the size).
  __attribute__((always_inline)) void truncate(int n) {
    ASValue* target = base_ + n;
    while (top_ > target) (--top_)->dropFast();
  }

 private:
  ASValue* inline_() { return reinterpret_cast<ASValue*>(storage_); }
  bool grow(int wanted) {
    int64_t n = int64_t{capacity()} * 2;
    if (n < wanted) n = wanted;
    if (n > (int64_t{1} << 20)) return false;
    auto* block = static_cast<ASValue*>(allocBuffer(static_cast<size_t>(n) * sizeof(ASValue)));
    if (!block) return false;
    const int count = size();
    for (int i = 0; i < count; ++i) {
      new (block + i) ASValue(base_[i]);
      base_[i].~ASValue();
    }
    if (base_ != inline_()) freeMemory(base_);
    base_ = block;
    top_ = block + count;
    end_ = block + n;
    return true;
  }

  alignas(ASValue) unsigned char storage_[kInline * sizeof(ASValue)];
  ASValue* base_;
  ASValue* top_;
  ASValue* end_;
};

class Interpreter {
 public:
  Interpreter(AS3Function* f, abc_def* abc, ASValue* result, ASValue* exception, RegisterBlock& registers,
              const ScopeChain* outer, const char* name)
      : f_(f), abc_(abc), player_(f->getPlayer()), code_(f->code.data()), length_(static_cast<int>(f->code.size())),
        prepared_(f->prepared()), registers_(registers), result_(result), exception_(exception), outer_(outer),
        name_(name) {}

  // Out of line: the one frame of each level of a recursion besides callProperty's.
  __attribute__((noinline)) void run();

 private:
  bool fail(const char* what) {
    logError("AS3 interpreter: %s at %d in method %d; the method ends\n", what, opStart_, f_->methodIndex());
    return false;
  }
  bool u30(int* out) {
    uint32_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      if (pc_ >= length_) return fail("an operand runs past the end");
      const uint8_t b = code_[pc_++];
      value |= static_cast<uint32_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    *out = static_cast<int>(value & 0x7FFFFFFF);
    return true;
  }
  bool u8(int* out) {
    if (pc_ >= length_) return fail("an operand runs past the end");
    *out = code_[pc_++];
    return true;
  }
  bool s24(int* out) {
    if (pc_ + 3 > length_) return fail("an operand runs past the end");
    const int32_t v = code_[pc_] | code_[pc_ + 1] << 8 | static_cast<int8_t>(code_[pc_ + 2]) * 65536;
    pc_ += 3;
    *out = v;
    return true;
  }
  bool jumpTo(int64_t target) {
    if (target < 0 || target > length_) return fail("a branch leaves the code");
    pc_ = static_cast<int>(target);
    return true;
  }
  bool branch(bool taken) {
    int offset = 0;
    if (!s24(&offset)) return false;
    return !taken || jumpTo(static_cast<int64_t>(pc_) + offset);
  }

  __attribute__((always_inline)) bool push(const ASValue& v) {
    if (stack_.size() < kStackCap && stack_.push_back_in_place(v)) return true;
    return pushGrowing(v);
  }
  // Pushes v's value and leaves v undefined: text is not copied again.
  bool pushTaken(ASValue& v) {
    if (stack_.size() < kStackCap && stack_.size() < stack_.capacity()) {
      ASValue* at = stack_.top();
      new (at) ASValue();
      at->takeFrom(v);
      stack_.setTop(at + 1);
      return true;
    }
    return push(v);
  }
  __attribute__((noinline)) bool pushGrowing(const ASValue& v) {
    if (stack_.size() >= kStackCap) return fail("the operand stack is full");
    return stack_.push_back(v) || fail("no memory for the operand stack");
  }
  // The top value, moved off the stack (a property value is read by its copy, so it is copied).
  __attribute__((always_inline)) ASValue pop() {
    ASValue v;
    if (!stack_.empty()) {
      ASValue& top = stack_.back();
      if (top.kind() == ASValue::kProperty) {
        v = top;
      } else {
        v.takeFrom(top);
      }
      stack_.pop_back();
    }
    return v;
  }
  // The slow halves of the main loop's handlers, out of line so that their temporaries stay out
  // of its frame (which every level of a recursion holds).
  struct NumberPair {
    double x;
    double y;
  };
  __attribute__((noinline)) NumberPair popTwoNumbers() {
    const double y = popNumber();
    const double x = popNumber();
    return {x, y};
  }
  __attribute__((noinline)) void ensureTop() { top(); }
  __attribute__((noinline)) void returnTop() {
    if (result_) *result_ = pop();
  }
  __attribute__((noinline)) bool pushBool(bool b) { return push(ASValue(b)); }
  // iftrue (when) and iffalse.
  __attribute__((noinline)) bool branchOnTop(bool when) { return branch(popBool() == when); }
  __attribute__((noinline)) bool pushNumberSlow(double d) { return pushNumber(d); }
  __attribute__((always_inline)) bool popBool() {
    if (stack_.empty()) return false;
    const bool b = stack_.back().toBool();
    stack_.pop_back();
    return b;
  }
  // Numbers straight off and onto the stack, without temporary values.
  __attribute__((always_inline)) double popNumber() {
    if (stack_.empty()) return ASValue().toNumber();
    const ASValue& v = stack_.back();
    const double d = v.isNumber() ? v.rawNumber() : v.toNumber();
    stack_.pop_back();
    return d;
  }
  __attribute__((always_inline)) bool pushNumber(double d) {
    if (stack_.size() < kStackCap && stack_.size() < stack_.capacity()) {
      stack_.push_back_in_place(ASValue(d));
      return true;
    }
    if (stack_.size() >= kStackCap) return fail("the operand stack is full");
    if (!stack_.resize(stack_.size() + 1)) return fail("no memory for the operand stack");
    stack_.back().setNumber(d);
    return true;
  }
  __attribute__((always_inline)) bool pushRegister(int index) {
    if (index < 0 || index >= registers_.size()) return push(ASValue());
    return push(registers_[index]);
  }
  __attribute__((always_inline)) void popIntoRegister(int index) {
    if (index >= 0 && index < registers_.size() && !stack_.empty()) {
      registers_[index] = stack_.back();
    } else if (index >= 0 && index < registers_.size()) {
      registers_[index].setUndefined();
    }
    if (!stack_.empty()) stack_.pop_back();
  }
  ASValue& top() {
    if (stack_.empty()) stack_.push_back(ASValue());
    return stack_.back();
  }
  ASValue reg(int index) const { return index >= 0 && index < registers_.size() ? registers_[index] : ASValue(); }
  void setReg(int index, const ASValue& v) {
    if (index >= 0 && index < registers_.size()) registers_[index] = v;
  }
  bool pushScope(ASObject* object) {
    if (scope_.size() >= kScopeCap) return fail("the scope stack is full");
    return scope_.push_back(smart_ptr<ASObject>(object)) || fail("no memory for the scope stack");
  }

  // Names.
  const String& nameText(int mn) const { return abc_->nameText(mn); }
  int nameId(int mn) const { return abc_->nameId(mn); }
  bool runtimeName(int mn) const { return abc_->isRuntimeName(mn); }

  void getProperty(const ASValue& object, int id, const String& name, ASValue* out, bool bind);
  void getByValue(const ASValue& object, const ASValue& key, ASValue* out);
  void findProperty(int mn, ASValue* out);
  ASClass* findClass(int mn) { return abc_->findClass(mn, true); }
  // Pops argc arguments and the receiver into a new environment (receiver first, then the
  // arguments last to first so that the first is on top); false when the stack holds fewer.
  bool popCall(int argc, ASEnvironment* env, ASValue* receiver);
  bool superLookup(const ASValue& receiver, int mn, ASValue* out);
  // callproperty, callproplex and callpropvoid; out of the main loop, so that its frame stays
  // small for deep recursion.
  // site indexes the instruction's call site record (0 for none).
  __attribute__((noinline)) bool callProperty(uint8_t opcode, uint32_t site);
  // getproperty, and setproperty or initproperty; site indexes the instruction's member site
  // record (0 for none: the general instruction).
  __attribute__((noinline)) bool readProperty(uint32_t site);
  __attribute__((noinline)) bool writeProperty(uint8_t opcode, uint32_t site);
  // The calls of callProperty through an environment: natives, classes, closures.
  __attribute__((noinline)) bool callPropertyGeneral(uint8_t opcode, int a, int b, const ASValue& property);
  // The call instruction (a function value on a receiver); out of the main loop, as callProperty.
  __attribute__((noinline)) bool callValue();
  // Calls a bytecode method on the receiver and arguments at stack[base...] for callproperty,
  // callproplex (no receiver: this is null) or callpropvoid (no result); they leave the stack and
  // the result is pushed when asked. The callee's entry is inline here, and the loop calls it
  // straight from a call site that holds, so that a call from the loop to the callee's loop
  // passes through one frame.
  __attribute__((noinline)) bool callDirect(AS3Function* method, uint8_t opcode, int base, int argc, const char* name);
  // Whether a call site's method is what a read of its name on the receiver gives now.
  __attribute__((always_inline)) bool callSiteHolds(const CallSite& cache, ASObject* receiver) {
    return receiver && cache.method && cache.receiver.get() == receiver &&
           cache.memberChanges == receiver->memberChanges() && cache.tableChanges == builtinTableChanges() &&
           !cache.method->nativeReplacement();
  }
  // After a call through an environment: an exception the callee left there is thrown here
  // (false: the method ends); true when there was none.
  bool afterCall(ASEnvironment& env) {
    if (env.pendingException().isUndefined()) return true;
    const ASValue thrown = env.pendingException();
    return rethrow(thrown);
  }
  // Throws a value a callee left, from behind the call instruction: a handler there continues
  // the method, else it goes on to the caller and the method ends.
  bool rethrow(const ASValue& thrown) {
    if (handle(thrown, pc_)) return !done_;
    if (exception_) *exception_ = thrown;
    return false;
  }
  bool superStore(const ASValue& receiver, int mn, const ASValue& value);
  // Looks for a handler of the thrown value at a position; true when one took it.
  bool handle(const ASValue& thrown, int position);
  // Throws from the running instruction as throw does: a handler continues the method, else the
  // value goes to the caller and the method ends.
  bool raise(const ASValue& thrown) {
    if (handle(thrown, opStart_)) return !done_;
    if (exception_) *exception_ = thrown;
    return false;
  }
  // The holder of a definition of the multiname's package: its class of that name, the package
  // itself when it has such a member, else null.
  void findDefinition(int mn, ASValue* out);
  ASObject* globalScope() const {
    if (outer_ && !outer_->empty()) return outer_->front().get();
    return scope_.empty() ? nullptr : scope_[0].get();
  }
  // The opcodes the main loop does not handle itself; out of line, so that its large frame is not
  // part of the main loop's (nor of every level of a recursion through callproperty).
  __attribute__((noinline)) bool step(uint8_t opcode);

  AS3Function* f_;
  abc_def* abc_;
  Player* player_;
  const uint8_t* code_;
  int length_;
  AS3Function::Prepared* prepared_;
  RegisterFile registers_;
  ASValue* result_;
  // Where an exception no handler of the method takes goes: the caller's pending exception.
  ASValue* exception_;
  // The scope chain of a function made by newfunction, searched after the scope stack; null for others.
  const ScopeChain* outer_;
  // The name the method was called by, for the budget's log line.
  const char* name_;
  int pc_ = 0;
  int opStart_ = 0;
  bool done_ = false;
  OperandStack stack_;
  stack_array<smart_ptr<ASObject>, 16> scope_;
};

// The entry of a bytecode method: its registers (this, the arguments, the defaults of the
// missing optional ones, the rest array) and the loop over its code. Inline in each caller, so
// that a call from the loop costs no frame of its own.
template <class ArgAt>
__attribute__((always_inline)) inline void runMethod(AS3Function* f, ASObject* self, ASValue* selfSlot, int argCount,
                                                     const ArgAt& argAt, ASValue* result, ASValue* exception,
                                                     const ScopeChain* outer, const char* name) {
  const int given = argCount < f->paramCount ? argCount : f->paramCount;
  RegisterBlock registers(f->registerCount(), self, selfSlot, given, argAt);
  if (!registers.valid()) {
    logError("AS3 interpreter: no memory for %d registers\n", f->registerCount());
    return;
  }
  abc_def* abc = f->abc();
  if ((f->flags & AS3Function::kHasOptional) && argCount < f->paramCount && abc) {
    const int optionCount = static_cast<int>(f->options.size());
    for (int i = argCount; i < f->paramCount; ++i) {
      // Parameters before the first optional one have no default and stay undefined.
      const int option = optionCount - (f->paramCount - i);
      if (option >= 0) registers[i + 1] = abc->constantValue(f->options[option].kind, f->options[option].value);
    }
  }
  if ((f->flags & AS3Function::kNeedRest) && argCount > f->paramCount) {
    if (ASArray* rest = createArray(f->getPlayer())) {
      for (int i = f->paramCount; i < argCount; ++i) rest->push(argAt(i));
      registers[f->paramCount + 1].setObject(rest);
    }
  }
  if (!abc || !f->hasBody || !f->getPlayer()) return;
  {
    Interpreter interpreter(f, abc, result, exception, registers, outer, name);
    interpreter.run();
  }
}

void Interpreter::getProperty(const ASValue& object, int id, const String& name, ASValue* out, bool bind) {
  out->setUndefined();
  if (ASObject* o = object.toObject()) {
    if (!o->getMemberBySlot(id, asName(name), out)) return;
    if (out->isProperty()) {
      ASValue value;
      out->getPropertyValue(&value);
      *out = value;
    }
    if (bind) {
      ASObject* member = out->toObject();
      if (member && member->is(kClassAS3Function)) out->setBoundMethod(member, o);
    }
    return;
  }
  if (object.isUndefined() || object.isNull()) return;
  object.getMember(asName(name), out);
}

void Interpreter::getByValue(const ASValue& object, const ASValue& key, ASValue* out) {
  out->setUndefined();
  ASObject* o = object.toObject();
  if (!o) {
    if (!object.isUndefined() && !object.isNull()) object.getMember(StringI(key.convertToString()), out);
    return;
  }
  if (key.isString()) {
    o->getMemberBySlot(-1, asName(key.toString()), out);
  } else {
    o->getMemberByKey(key, out);
  }
  if (out->isProperty()) {
    ASValue value;
    out->getPropertyValue(&value);
    *out = value;
  }
}

void Interpreter::findProperty(int mn, ASValue* out) {
  const int id = nameId(mn);
  const String& name = nameText(mn);
  for (int i = scope_.size() - 1; i >= 0; --i) {
    ASObject* o = scope_[i].get();
    if (o && o->hasMemberBySlot(id, asName(name))) {
      out->setObject(o);
      return;
    }
  }
  if (outer_) {
    for (auto it = outer_->rbegin(); it != outer_->rend(); ++it) {
      ASObject* o = it->get();
      if (o && o->hasMemberBySlot(id, asName(name))) {
        out->setObject(o);
        return;
      }
    }
  }
  findDefinition(mn, out);
}

void Interpreter::findDefinition(int mn, ASValue* out) {
  const String& name = nameText(mn);
  AS3Engine& engine = player_->as3Engine();
  if (ASPackage* package = engine.getPackage(abc_->namespaceName(mn), false)) {
    if (ASClass* cls = package->getClass(name, true)) {
      out->setObject(cls);
      return;
    }
    if (package->hasValue(name)) {
      out->setObject(package);
      return;
    }
  }
  out->setObject(nullptr);
}

bool Interpreter::popCall(int argc, ASEnvironment* env, ASValue* receiver) {
  if (argc < 0 || argc + 1 > stack_.size()) return fail("a call takes more values than the stack holds");
  const int base = stack_.size() - argc - 1;
  *receiver = stack_[base];
  env->push(*receiver);
  for (int i = stack_.size() - 1; i > base; --i) env->push(stack_[i]);
  stack_.resize(base);
  return true;
}

bool Interpreter::superLookup(const ASValue& receiver, int mn, ASValue* out) {
  out->setUndefined();
  ASObject* self = receiver.toObject();
  ASClass* owner = f_->ownerClass();
  ASClass* base = owner ? owner->base() : nullptr;
  if (!self || !base) return false;
  const int id = nameId(mn);
  const String& name = nameText(mn);
  if (instance_info* info = base->instanceInfo()) {
    if (const ASValue* shared = info->sharedSlot(info->getSharedSlotIndex(id))) {
      if (shared->isAccessorPair()) {
        shared->callGetter(self, out);
      } else {
        *out = *shared;
      }
      return true;
    }
  }
  // A native base: its built-in members from the base up, then the receiver's standard member;
  // never the receiver's own class, whose override would call itself.
  if (base->findBuiltinMember(asName(name), out)) {
    if (out->isProperty()) {
      ASValue value;
      out->getPropertyValue(&value);
      *out = value;
    }
    return true;
  }
  const int standard = getStandardMember(asName(name));
  return standard >= 0 && self->getStandardMember(standard, out);
}

bool Interpreter::superStore(const ASValue& receiver, int mn, const ASValue& value) {
  ASObject* self = receiver.toObject();
  ASClass* owner = f_->ownerClass();
  ASClass* base = owner ? owner->base() : nullptr;
  if (!self || !base) return false;
  const int id = nameId(mn);
  const String& name = nameText(mn);
  if (instance_info* info = base->instanceInfo()) {
    if (const ASValue* shared = info->sharedSlot(info->getSharedSlotIndex(id))) {
      if (shared->isAccessorPair()) shared->callSetter(self, value);
      return true;
    }
  }
  const int standard = getStandardMember(asName(name));
  if (standard >= 0 && self->setStandardMember(standard, value)) return true;
  return self->setMemberBySlot(-1, asName(name), value);
}

bool Interpreter::handle(const ASValue& thrown, int position) {
  for (const except_info& e : f_->exceptions) {
    if (position < e.from || position > e.to) continue;
    // Type 0 (any type) catches every value, numbers and strings included.
    if (e.type > 0 && !isInstance(thrown, findClass(e.type))) continue;
    if (e.target < 0 || e.target >= length_) {
      fail("an exception handler lies outside the code");
      done_ = true;
      return true;
    }
    stack_.clear();
    scope_.clear();
    push(thrown);
    pc_ = e.target;
    return true;
  }
  return false;
}

// Whether a read of the member through getMemberBySlot found it among the object's own members
// and nothing else can answer for the name before them: a plain object (no standard members, no
// slots) with such an own member and no entry in the built-in table of every object.
// The standard members whose read gives a number or a boolean and changes nothing: the
// interpreter's loop may read them without syncing its stack.
bool IsPlainValueMember(int id) {
  switch (id) {
    case kMemberX:
    case kMemberY:
    case kMemberXScale:
    case kMemberYScale:
    case kMemberAlpha:
    case kMemberVisible:
    case kMemberRotation:
      return true;
    default:
      return false;
  }
}

// Whether the object is a plain ASObject: its type's record is compared by address (one record a
// type in this program), not by the name comparison type_info's equality may fall back on.
bool isPlainObject(const ASObject& object) { return &typeid(object) == &typeid(ASObject); }

bool readsOwnMember(ASObject* object, const StringI& name) {
  if (!isPlainObject(*object) || object->hasSlotLayout() || !object->hasOwnMember(name)) return false;
  ASValue builtin;
  return !getBuiltinMember(kBuiltinObject, name, &builtin);
}

bool Interpreter::callProperty(uint8_t opcode, uint32_t site) {
  int a = 0;
  int b = 0;
  CallSite* cache = site ? &prepared_->calls[site] : nullptr;
  if (cache) {
    a = cache->nameIndex;
    b = cache->argCount;
    pc_ = cache->next;
  } else {
    if (!u30(&a) || !u30(&b)) return false;
    if (runtimeName(a)) return fail("a run-time name in a call");
  }
  if (b + 1 > stack_.size()) return fail("a call takes more values than the stack holds");
  const int base = stack_.size() - b - 1;
  ASObject* receiver = stack_[base].toObject();
  ASValue property;
  getProperty(stack_[base], nameId(a), nameText(a), &property, false);
  // A bytecode method runs straight on the arguments where they lie: no environment is built.
  if (ASObject* callee = property.toObject(); callee && callee->is(kClassAS3Function)) {
    auto* method = static_cast<AS3Function*>(callee);
    if (!method->nativeReplacement() && method->hasBody) {
      if (cache && receiver && readsOwnMember(receiver, asName(nameText(a)))) {
        cache->receiver = receiver;
        cache->memberChanges = receiver->memberChanges();
        cache->tableChanges = builtinTableChanges();
        cache->method = method;
        cache->name = nameText(a).c_str();
      }
      return callDirect(method, opcode, base, b, nameText(a).c_str());
    }
  }
  return callPropertyGeneral(opcode, a, b, property);
}

bool Interpreter::readProperty(uint32_t site) {
  if (!site) return step(0x66);
  MemberSite& cache = prepared_->members[site];
  pc_ = cache.next;
  const int a = cache.nameIndex;
  const ASValue object = pop();
  ASValue value;
  ASObject* o = object.toObject();
  if (o && cache.value && cache.receiver.get() == o && cache.memberMoves == o->memberMoves() &&
      cache.tableChanges == builtinTableChanges() && !cache.value->isProperty()) {
    value = *cache.value;
    ASObject* member = value.toObject();
    if (member && member->is(kClassAS3Function)) value.setBoundMethod(member, o);
    return push(value);
  }
  if (o && cache.standardId >= 0 && cache.standardLayout == o->slotLayout() &&
      o->getStandardMember(cache.standardId, &value) && !value.isProperty()) {
    ASObject* member = value.toObject();
    if (member && member->is(kClassAS3Function)) value.setBoundMethod(member, o);
    return push(value);
  }
  getProperty(object, nameId(a), nameText(a), &value, true);
  if (o && !isPlainObject(*o)) {
    cache.standardLayout = o->slotLayout();
    cache.standardId = o->standardMemberAt(nameId(a), asName(nameText(a)));
  }
  if (o && readsOwnMember(o, asName(nameText(a)))) {
    cache.receiver = o;
    cache.memberMoves = o->memberMoves();
    cache.tableChanges = builtinTableChanges();
    cache.value = o->ownMember(asName(nameText(a)));
  }
  return push(value);
}

bool Interpreter::writeProperty(uint8_t opcode, uint32_t site) {
  if (!site) return step(opcode);
  MemberSite& cache = prepared_->members[site];
  pc_ = cache.next;
  const int a = cache.nameIndex;
  const ASValue value = pop();
  const ASValue object = pop();
  ASObject* o = object.toObject();
  if (!o) return true;
  if (cache.value && cache.receiver.get() == o && cache.memberMoves == o->memberMoves() &&
      !cache.value->isProperty() && !(cache.value->flags() & kReadOnly)) {
    o->storeOwnMember(cache.value, value);
    return true;
  }
  if (cache.standardId >= 0 && cache.standardLayout == o->slotLayout() &&
      o->setStandardMember(cache.standardId, value)) {
    return true;
  }
  o->setMemberBySlot(nameId(a), asName(nameText(a)), value);
  if (!isPlainObject(*o)) {
    cache.standardLayout = o->slotLayout();
    cache.standardId = o->standardMemberAt(nameId(a), asName(nameText(a)));
  }
  // A plain object stores over its own member by name alone (no standard members, no slots).
  if (isPlainObject(*o) && !o->hasSlotLayout()) {
    if (const ASValue* member = o->ownMember(asName(nameText(a)))) {
      cache.receiver = o;
      cache.memberMoves = o->memberMoves();
      cache.value = member;
    }
  }
  return true;
}

bool Interpreter::callPropertyGeneral(uint8_t opcode, int a, int b, const ASValue& property) {
  ASEnvironment env(player_, b + 1);
  ASValue receiver;
  if (!popCall(b, &env, &receiver)) return false;
  ASValue result;
  ASObject* callee = property.toObject();
  if (callee && callee->is(kClassClass) && static_cast<ASClass*>(callee)->name() == nameText(a)) {
    ASClass* cls = static_cast<ASClass*>(callee);
    if (cls->isNative() || cls->isConversion() || !cls->hasInstanceInfo()) {
      call_method(&result, property, &env, receiver.toObject(), b, env.topIndex(), nameText(a).c_str());
    } else {
      const ASValue first = b > 0 ? env.bottom(env.topIndex()) : ASValue();
      if (isInstance(first, cls)) {
        result = first;
      } else {
        result.setObject(nullptr);
      }
    }
  } else if ((receiver.kind() == ASValue::kBoundMethod || receiver.isFunction()) && nameText(a) == "call" &&
             (!property.isFunction() || receiver.kind() == ASValue::kBoundMethod ||
              receiver.toObject()->is(kClassAS3Function))) {
    // "call" of a function value: the first argument is the would-be this, dropped for a
    // bound method; the rest are the arguments.
    ASValue::BoundMethod bound;
    ASObject* self = receiver.getBoundMethod(&bound) ? bound.thisObject : env.bottom(env.topIndex()).toObject();
    const int rest = b > 0 ? b - 1 : 0;
    call_method(&result, receiver, &env, self, rest, env.topIndex() - (b > 0 ? 1 : 0), "call");
  } else {
    const bool primitive = receiver.isBool() || receiver.isNumber() || receiver.isString();
    ASObject* self = opcode == 0x4C ? nullptr : receiver.toObject();
    call_method(&result, property, &env, self, b, env.topIndex(), nameText(a).c_str(),
                primitive && opcode != 0x4C ? &receiver : nullptr);
  }
  if (!afterCall(env)) return false;
  return opcode == 0x4F || push(result);
}

bool Interpreter::callValue() {
  int a = 0;
  if (!u30(&a)) return false;
  if (a + 2 > stack_.size()) return fail("a call takes more values than the stack holds");
  ASEnvironment env(player_, a + 1);
  ASValue receiver;
  if (!popCall(a, &env, &receiver)) return false;
  const ASValue function = pop();
  ASValue result;
  // A bound method as the receiver is seen by the built-in "call" of functions.
  call_method(&result, function, &env, receiver.toObject(), a, env.topIndex(), "call",
              receiver.kind() == ASValue::kBoundMethod ? &receiver : nullptr);
  return afterCall(env) && push(result);
}

bool Interpreter::callDirect(AS3Function* method, uint8_t opcode, int base, int argc, const char* name) {
  AS3Engine& engine = player_->as3Engine();
  if (!engine.enterCall(name)) {
    stack_.resize(base);
    return rethrow(engine.stackOverflowError());
  }
  // Held for the call: the callee may replace the member it was read from. The arguments stay
  // held by the stack, which the callee does not touch; they are copied at its entry.
  smart_ptr<ASObject> hold(method);
  ASValue* receiverSlot = stack_.data() + base;
  ASObject* self = opcode == 0x4C ? nullptr : receiverSlot->toObject();
  // With a receiver, its reference moves into the callee's register 0 (which holds it until the
  // callee ends, or stores over it when the callee no longer reaches it), and the emptied slot,
  // where the result goes anyway, takes the result.
  ASValue ownResult;
  ASValue* result = &ownResult;
  if (self) {
    receiverSlot->setFlags(0);  // as a new result's
    result = receiverSlot;
  }
  ASValue thrown;
  const ASValue* args = receiverSlot + 1;
  runMethod(method, self, self ? receiverSlot : nullptr, argc, [args](int i) -> const ASValue& { return args[i]; },
            result, &thrown, nullptr, name);
  engine.leaveCall();
  const bool pushResult = opcode != 0x4F;
  if (!thrown.isUndefined()) {
    stack_.truncate(base);
    return rethrow(thrown);
  }
  if (self && pushResult) {
    stack_.truncate(base + 1);
    return true;
  }
  stack_.truncate(base);
  return !pushResult || push(ownResult);
}

bool Interpreter::step(uint8_t opcode) {
  int a = 0;
  int b = 0;
  switch (opcode) {
    case 0x53:  // applytype: its argument count is read so that decoding stays aligned
      return u30(&a);
    case 0x03: {  // throw
      const ASValue thrown = pop();
      if (handle(thrown, pc_)) return !done_;
      if (exception_) *exception_ = thrown;
      return false;
    }
    case 0x04: {  // getsuper
      if (!u30(&a)) return false;
      const ASValue receiver = pop();
      ASValue value;
      superLookup(receiver, a, &value);
      return push(value);
    }
    case 0x05: {  // setsuper
      if (!u30(&a)) return false;
      const ASValue value = pop();
      const ASValue receiver = pop();
      superStore(receiver, a, value);
      return true;
    }
    case 0x08:  // kill
      if (!u30(&a)) return false;
      setReg(a, ASValue());
      return true;
    case 0x13:
    case 0x14:
    case 0x19:
    case 0x1A: {
      const ASValue y = pop();
      const ASValue x = pop();
      const bool equal = x == y;
      return branch((opcode == 0x13 || opcode == 0x19) ? equal : !equal);
    }
    case 0x1B: {  // lookupswitch
      int defaultOffset = 0;
      if (!s24(&defaultOffset) || !u30(&a)) return false;
      const int64_t cases = static_cast<int64_t>(a) + 1;
      if (cases * 3 > length_ - pc_) return fail("an operand runs past the end");
      const int table = pc_;
      const int index = pop().toInt();
      int offset = defaultOffset;
      if (index >= 0 && index <= a) {
        pc_ = table + index * 3;
        if (!s24(&offset)) return false;
      }
      return jumpTo(static_cast<int64_t>(opStart_) + offset);
    }
    case 0x1D:  // popscope
      if (!scope_.empty()) scope_.pop_back();
      return true;
    case 0x1E:
    case 0x23: {  // nextname, nextvalue
      const ASValue index = pop();
      const ASValue object = pop();
      ASValue value;
      if (ASObject* o = object.toObject()) {
        ASValue member;
        const bool has = index.isString() ? o->getMemberBySlot(-1, asName(index.toString()), &member)
                                          : o->getMemberByKey(index, &member);
        if (has) value = opcode == 0x1E ? index : member;
      }
      return push(value);
    }
    case 0x20: {
      ASValue null;
      null.setObject(nullptr);
      return push(null);
    }
    case 0x21:
      return push(ASValue());
    case 0x25:
      if (!u30(&a)) return false;
      // The operand is a 16-bit signed value in practice; keep its low 16 bits signed.
      return push(ASValue(static_cast<double>(static_cast<int16_t>(a & 0xFFFF))));
    case 0x26:
      return push(ASValue(true));
    case 0x27:
      return push(ASValue(false));
    case 0x28:
      return push(ASValue(std::nan("")));
    case 0x2A: {
      const ASValue v = stack_.empty() ? ASValue() : stack_.back();
      return push(v);
    }
    case 0x2B: {
      const ASValue y = pop();
      const ASValue x = pop();
      return push(y) && push(x);
    }
    case 0x2C: {
      if (!u30(&a)) return false;
      ASValue text;
      text.setString(abc_->stringAt(a));
      return push(text);
    }
    case 0x2D:
      if (!u30(&a)) return false;
      return push(ASValue(static_cast<double>(abc_->intAt(a))));
    case 0x1C:  // pushwith: a with scope, searched as the other scopes are
    case 0x30: {
      const ASValue v = pop();
      return pushScope(v.toObject());
    }
    case 0x2E:  // pushuint
      if (!u30(&a)) return false;
      return pushNumber(static_cast<double>(abc_->uintAt(a)));
    case 0x1F: {  // hasnext: the next member's name serves as the index; 0 after the last
      const ASValue index = pop();
      const ASValue object = pop();
      ASObject* o = object.toObject();
      if (!o) return pushNumber(0);
      ASValue name;
      bool more = false;
      if (index.isNumber() && !std::isnan(index.rawNumber())) {
        more = o->firstMember(&name) && !name.isUndefined();
      } else {
        // As hasnext2: a key the object advanced itself is the next index.
        ASValue key = index;
        more = o->nextMember(&key, &name);
        if (!(key == index)) name = key;
      }
      if (!more || name.isUndefined()) return pushNumber(0);
      return push(name);
    }
    case 0x32: {  // hasnext2
      if (!u30(&a) || !u30(&b)) return false;
      const ASValue object = reg(a);
      ASObject* o = object.toObject();
      if (!o) return push(ASValue(false));
      ASValue index = reg(b);
      ASValue name;
      bool more = false;
      if (index.isNumber() && !std::isnan(index.rawNumber())) {
        more = o->firstMember(&name) && !name.isUndefined();
      } else {
        // An object's own table advances the key itself and gives the current name out (so the
        // register takes the key: keeping the name would stop at the first of two members for
        // ever); arrays and weak dictionaries leave the key and give the next name out.
        const ASValue current = index;
        more = o->nextMember(&index, &name);
        if (!(index == current)) name = index;
        if (!more) name.setString("");
      }
      setReg(b, name);
      return push(ASValue(more));
    }
    case 0x40: {  // newfunction
      if (!u30(&a)) return false;
      AS3Function* method = abc_->method(a);
      ASValue value;
      if (!method) {
        value.setObject(nullptr);
        return push(value);
      }
      // The new function sees the scopes it was made in: the chain this method was given, then
      // its scope stack as it stands.
      ScopeChain scopes;
      if (outer_) scopes = *outer_;
      for (int i = 0; i < scope_.size(); ++i) scopes.push_back(scope_[i]);
      smart_ptr<ASObject> closure(new AS3Closure(player_, method, reg(0).toObject(), std::move(scopes)));
      value.setObject(closure.get());
      return push(value);
    }
    case 0x42: {  // construct
      if (!u30(&a)) return false;
      ASEnvironment env(player_, a + 1);
      ASValue classValue;
      if (!popCall(a, &env, &classValue)) return false;
      ASObject* object = classValue.toObject();
      if (!object || !object->is(kClassClass)) return push(ASValue());
      ASClass* cls = static_cast<ASClass*>(object);
      if (cls->initializationPending()) cls->initialize();
      smart_ptr<ASObject> instance(cls->createInstance(player_));
      if (!instance) return push(ASValue());
      cls->initializeInstance(instance.get());
      ASValue result;
      if (cls->constructor()) {
        call_method(&result, ASValue(cls->constructor()), &env, instance.get(), a, env.topIndex(), "constructor");
      }
      return afterCall(env) && push(ASValue(instance.get()));
    }
    case 0x45:
    case 0x4E: {  // callsuper, callsupervoid
      if (!u30(&a) || !u30(&b)) return false;
      ASEnvironment env(player_, b + 1);
      ASValue receiver;
      if (!popCall(b, &env, &receiver)) return false;
      ASValue method;
      ASValue result;
      if (superLookup(receiver, a, &method)) {
        call_method(&result, method, &env, receiver.toObject(), b, env.topIndex(), nameText(a).c_str());
      }
      if (!afterCall(env)) return false;
      return opcode == 0x4E || push(result);
    }
    case 0x49: {  // constructsuper
      if (!u30(&a)) return false;
      ASEnvironment env(player_, a + 1);
      ASValue receiver;
      if (!popCall(a, &env, &receiver)) return false;
      ASClass* owner = f_->ownerClass();
      ASClass* base = owner ? owner->base() : nullptr;
      if (base && base->constructor() && receiver.toObject()) {
        ASValue result;
        call_method(&result, ASValue(base->constructor()), &env, receiver.toObject(), a, env.topIndex(), "constructor");
      }
      return afterCall(env);
    }
    case 0x4A: {  // constructprop
      if (!u30(&a) || !u30(&b)) return false;
      ASEnvironment env(player_, b + 1);
      ASValue receiver;
      if (!popCall(b, &env, &receiver)) return false;
      ASValue property;
      getProperty(receiver, nameId(a), nameText(a), &property, false);
      ASObject* object = property.toObject();
      ASClass* cls = object && object->is(kClassClass) ? static_cast<ASClass*>(object) : nullptr;
      if (!property.isFunction()) cls = findClass(a);
      if (!cls) return push(ASValue());
      if (cls->initializationPending()) cls->initialize();
      ASPackage* package = cls->package();
      smart_ptr<ASObject> instance(
          player_->as3Engine().createObject(package ? package->name() : String(), cls->name()));
      if (!instance) return push(ASValue());
      ASValue result;
      call_method(&result, ASValue(static_cast<ASObject*>(cls)), &env, instance.get(), b, env.topIndex(), "constructor");
      if (!afterCall(env)) return false;
      return push(result.isUndefined() ? ASValue(instance.get()) : result);
    }
    case 0x55: {  // newobject
      if (!u30(&a)) return false;
      if (static_cast<int64_t>(a) * 2 > stack_.size()) return fail("newobject takes more values than the stack holds");
      smart_ptr<ASObject> object(new ASObject(player_));
      object->reserveMembers(a);
      const int base = stack_.size() - a * 2;
      for (int i = stack_.size() - 2; i >= base; i -= 2) {
        const ASValue& key = stack_[i];
        const StringI name(key.isString() ? key.toString() : String());
        const int standard = getStandardMember(name);
        if (standard >= 0 && object->setStandardMember(standard, stack_[i + 1])) continue;
        object->setMember(name, stack_[i + 1]);
      }
      stack_.resize(base);
      return push(ASValue(object.get()));
    }
    case 0x56: {  // newarray
      if (!u30(&a)) return false;
      if (a > stack_.size()) return fail("newarray takes more values than the stack holds");
      const int base = stack_.size() - a;
      smart_ptr<ASArray> array(createArray(player_));
      if (array) {
        for (int i = base; i < stack_.size(); ++i) array->push(stack_[i]);
      }
      stack_.resize(base);
      ASValue value;
      value.setObject(array.get());
      return push(value);
    }
    case 0x57: {  // newactivation
      const int slots = f_->activationSlots > 32 ? f_->activationSlots : 32;
      smart_ptr<ASObject> scope(new ScriptScope(player_, slots, f_));
      return push(ASValue(scope.get()));
    }
    case 0x58: {  // newclass
      if (!u30(&a)) return false;
      pop();
      ASClass* cls = abc_->classAt(a);
      if (!cls && abc_->instance(a)) cls = abc_->findClass(abc_->instance(a)->name, true);
      if (cls && cls->initializationPending()) cls->initialize();
      ASValue value;
      value.setObject(cls);
      return push(value);
    }
    case 0x5A: {  // newcatch
      if (!u30(&a)) return false;
      ASValue value;
      value.setObject(nullptr);
      for (int i = scope_.size() - 1; i >= 0; --i) {
        if (scope_[i] && scope_[i]->is(kClassScriptScope)) {
          value.setObject(scope_[i].get());
          break;
        }
      }
      return push(value);
    }
    case 0x5F: {  // finddef: the definition in the name's package, past every scope
      if (!u30(&a)) return false;
      ASValue holder;
      findDefinition(a, &holder);
      return push(holder);
    }
    case 0x5D:
    case 0x5E: {
      if (!u30(&a)) return false;
      if (runtimeName(a)) pop();
      ASValue holder;
      findProperty(a, &holder);
      return push(holder);
    }
    case 0x60: {  // getlex
      if (!u30(&a)) return false;
      ASValue holder;
      findProperty(a, &holder);
      ASValue value;
      getProperty(holder, nameId(a), nameText(a), &value, true);
      return push(value);
    }
    case 0x61:
    case 0x68: {  // setproperty, initproperty
      if (!u30(&a)) return false;
      const ASValue value = pop();
      ASValue key;
      const bool runtime = runtimeName(a);
      if (runtime) key = pop();
      const ASValue object = pop();
      ASObject* o = object.toObject();
      if (!o) return true;
      if (!runtime) {
        o->setMemberBySlot(nameId(a), asName(nameText(a)), value);
      } else if (key.isString()) {
        o->setMemberBySlot(-1, asName(key.toString()), value);
      } else if (key.isObject() || (key.isNumber() && !std::isnan(key.rawNumber()))) {
        o->setMemberByKey(key, value);
      }
      return true;
    }
    case 0x64: {  // getglobalscope: the outermost scope, a closure's from its maker
      ASValue value;
      value.setObject(globalScope());
      return push(value);
    }
    case 0x65: {
      if (!u8(&a)) return false;
      ASValue value;
      value.setObject(a < scope_.size() ? scope_[a].get() : nullptr);
      return push(value);
    }
    case 0x66: {  // getproperty
      if (!u30(&a)) return false;
      ASValue value;
      if (runtimeName(a)) {
        const ASValue key = pop();
        const ASValue object = pop();
        getByValue(object, key, &value);
      } else {
        const ASValue object = pop();
        getProperty(object, nameId(a), nameText(a), &value, true);
      }
      return push(value);
    }
    case 0x6A: {  // deleteproperty
      if (!u30(&a)) return false;
      ASValue key;
      const bool runtime = runtimeName(a);
      if (runtime) key = pop();
      const ASValue object = pop();
      ASObject* o = object.toObject();
      bool deleted = false;
      if (o) {
        if (!runtime) {
          deleted = o->deleteMember(asName(nameText(a)));
        } else if (key.isString()) {
          deleted = o->deleteMember(asName(key.toString()));
        } else {
          deleted = o->deleteMemberByKey(key);
        }
      }
      return push(ASValue(deleted));
    }
    case 0x6C: {  // getslot
      if (!u30(&a)) return false;
      const ASValue object = pop();
      ASValue value;
      if (ASObject* o = object.toObject()) o->getSlotValue(a, &value);
      return push(value);
    }
    case 0x6D: {  // setslot
      if (!u30(&a)) return false;
      const ASValue value = pop();
      const ASValue object = pop();
      if (ASObject* o = object.toObject()) o->setSlotValue(a, value);
      return true;
    }
    case 0x6E: {  // getglobalslot
      if (!u30(&a)) return false;
      ASValue value;
      if (ASObject* global = globalScope()) global->getSlotValue(a, &value);
      return push(value);
    }
    case 0x6F: {  // setglobalslot
      if (!u30(&a)) return false;
      const ASValue value = pop();
      if (ASObject* global = globalScope()) global->setSlotValue(a, value);
      return true;
    }
    case 0x70: {  // convert_s: null and undefined become "null" and "undefined"
      ASValue& v = top();
      if (v.isUndefined()) {
        v.setString("undefined");
      } else if (v.isNull()) {
        v.setString("null");
      } else if (!v.isString()) {
        v.setString(v.convertToString());
      }
      return true;
    }
    case 0x71:
    case 0x72: {  // esc_xelem, esc_xattr
      ASValue& v = top();
      v.setString(escapeXml(v, opcode == 0x72));
      return true;
    }
    case 0x77:  // convert_o: an object stays; null and undefined throw a TypeError
      if (top().isUndefined() || top().isNull()) {
        pop();
        return raise(ASValue("TypeError: Error #1009: Cannot access a property or method of a null object reference."));
      }
      return true;
    case 0x78:  // checkfilter: only XML values take the filter operator, and the player has none
      pop();
      return raise(ASValue("TypeError: Error #1123: Filter operator not supported on this type."));
    case 0x81:  // coerce_b
    case 0x83:  // coerce_i
    case 0x84:  // coerce_d
    case 0x88:  // coerce_u
      if (opcode == 0x81) {
        top().setBool(top().toBool());
      } else if (opcode == 0x83) {
        top().setNumber(toInt32(top()));
      } else if (opcode == 0x84) {
        top().setNumber(top().toNumber());
      } else {
        top().setNumber(toUint32(top()));
      }
      return true;
    case 0x89:  // coerce_o: undefined becomes null, anything else stays
      if (top().isUndefined()) top().setObject(nullptr);
      return true;
    case 0x74:
      top().setNumber(toUint32(top()));
      return true;
    case 0x76:
      top().setBool(top().toBool());
      return true;
    case 0x80:  // coerce
      return u30(&a);
    case 0x85: {  // coerce_s
      ASValue& v = top();
      if (v.isUndefined()) {
        v.setString("undefined");
      } else if (v.isNull()) {
        v.setString("null");
      } else if (!v.isString()) {
        v.setString(v.convertToString());
      }
      return true;
    }
    case 0x86: {  // astype: the class named by the operand; Haxe's trace casts its arguments with it
      if (!u30(&a)) return false;
      ASValue& v = top();
      if (!isInstance(v, findClass(a))) v.setObject(nullptr);
      return true;
    }
    case 0x87:
    case 0xB3: {  // astypelate, istypelate
      const ASValue classValue = pop();
      ASObject* object = classValue.toObject();
      ASClass* cls = object && object->is(kClassClass) ? static_cast<ASClass*>(object) : nullptr;
      ASValue& v = top();
      const bool instance = isInstance(v, cls);
      if (opcode == 0xB3) {
        v.setBool(instance);
      } else if (!instance) {
        v.setObject(nullptr);
      }
      return true;
    }
    case 0x90:
      top().setNumber(-top().toNumber());
      return true;
    case 0x92:
    case 0x94: {  // inclocal, declocal
      if (!u30(&a)) return false;
      if (a < registers_.size()) {
        ASValue& r = registers_[a];
        r.setNumber(r.toNumber() + (opcode == 0x92 ? 1 : -1));
      }
      return true;
    }
    case 0xC0:
    case 0xC1:
    case 0xC4:  // increment_i, decrement_i, negate_i: 32-bit integers that wrap
      top().setNumber(wrappedInt(opcode, toInt32(top()), 0));
      return true;
    case 0xC5:
    case 0xC6:
    case 0xC7: {  // add_i, subtract_i, multiply_i; Haxe's printing of objects and arrays subtracts
      const int32_t y = toInt32(pop());
      const int32_t x = toInt32(pop());
      return pushNumber(wrappedInt(opcode, x, y));
    }
    case 0x95: {  // typeof: Haxe's string conversion asks it of every value that is not an object or array
      ASValue& v = top();
      const char* type = "object";
      if (v.isUndefined()) {
        type = "undefined";
      } else if (v.isBool()) {
        type = "boolean";
      } else if (v.isNumber()) {
        type = "number";
      } else if (v.isString()) {
        type = "string";
      } else if (v.kind() == ASValue::kBoundMethod) {
        type = "function";
      } else if (ASObject* object = v.toObject()) {
        type = object->typeOf();
      }
      v.setString(type);
      return true;
    }
    case 0x96:
      top().setBool(!top().toBool());
      return true;
    case 0x97:
      top().setNumber(~toInt32(top()));
      return true;
    case 0xA0: {  // add of anything but two numbers (the main loop adds those)
      const ASValue y = pop();
      ASValue x = pop();
      if (!x.isString() && !y.isString()) return pushNumber(x.toNumber() + y.toNumber());
      // The sum is built in the left operand's text, which is taken rather than copied.
      String text = x.takeConvertedString();
      if (y.isString()) {
        text += y.toString();
      } else {
        text += y.convertToString();
      }
      ASValue sum;
      sum.setString(static_cast<String&&>(text));
      return pushTaken(sum);
    }
    case 0xA5:
    case 0xA6:
    case 0xA8:
    case 0xA9:
    case 0xAA: {
      const int32_t y = toInt32(pop());
      const int32_t x = toInt32(pop());
      int32_t r = 0;
      const int count = y & 0xFF;
      switch (opcode) {
        case 0xA5:
          r = count >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(x) << count);
          break;
        case 0xA6:
          r = x >> (count >= 32 ? 31 : count);
          break;
        case 0xA8:
          r = x & y;
          break;
        case 0xA9:
          r = x | y;
          break;
        default:
          r = x ^ y;
          break;
      }
      return push(ASValue(static_cast<double>(r)));
    }
    case 0xA7: {  // urshift: the left operand taken unsigned, shifted by the low 5 bits of the count
      const int32_t y = toInt32(pop());
      const uint32_t x = static_cast<uint32_t>(toUint32(pop()));
      return pushNumber(static_cast<double>(x >> (y & 31)));
    }
    case 0xAC: {  // strictequals
      const ASValue y = pop();
      const ASValue x = pop();
      return push(ASValue(strictEquals(x, y)));
    }
    case 0xB1: {  // instanceof: the value below is an instance of the class on top
      const ASValue typeValue = pop();
      ASObject* object = typeValue.toObject();
      ASClass* cls = object && object->is(kClassClass) ? static_cast<ASClass*>(object) : nullptr;
      ASValue& v = top();
      bool instance = cls ? isInstance(v, cls) : false;
      if (!cls && object && v.toObject()) instance = v.toObject()->instanceOf(object);
      v.setBool(instance);
      return true;
    }
    case 0xB2: {  // istype: the class named by the operand
      if (!u30(&a)) return false;
      ASValue& v = top();
      v.setBool(isInstance(v, findClass(a)));
      return true;
    }
    case 0xB4: {  // in: whether the object on top has the member named below it
      const ASValue object = pop();
      const ASValue name = pop();
      ASObject* o = object.toObject();
      bool has = false;
      if (o && name.isString()) {
        has = o->hasMemberBySlot(-1, asName(name.toString()));
      } else if (o && !name.isUndefined()) {
        ASValue ignored;
        has = o->getMemberByKey(name, &ignored);
      }
      return push(ASValue(has));
    }
    case 0xAB: {
      const ASValue y = pop();
      const ASValue x = pop();
      return push(ASValue(x == y));
    }
    case 0xC3:  // declocal_i
      if (!u30(&a)) return false;
      if (a < registers_.size()) {
        ASValue& r = registers_[a];
        r.setNumber(wrappedInt(0xC1, toInt32(r), 0));
      }
      return true;
    case 0xEF:
      return u8(&a) && u30(&a) && u8(&a) && u30(&a);
    case 0xF0:
    case 0xF1:
      return u30(&a);
    default:
      logMsg("TODO opcode 0x%02X\n", opcode);
      return false;
  }
}

// GCC merges the copies of the dispatch at the end of each handler into one (cross-jumping) and
// hoists the table load, which brings back the single jump that threaded dispatch avoids.
#if defined(__GNUC__) && !defined(__clang__)
#define KEEP_DISPATCH_COPIES __attribute__((optimize("no-crossjumping", "no-gcse")))
#else
#define KEEP_DISPATCH_COPIES
#endif

KEEP_DISPATCH_COPIES void Interpreter::run() {
  AS3Engine& engine = player_->as3Engine();
  int64_t* instructionsLeft = engine.instructionCounter();
  // Threaded dispatch: every handler jumps to the next instruction's handler itself, so that the
  // processor predicts each jump from the instruction before it. The opcodes without a handler
  // here go through step().
#define H(name) &&name
  static void* const kHandlers[kDispatchEntries] = {
      // 0x00
      H(other), H(other), H(nothing), H(other), H(other), H(other), H(other), H(other),
      H(other), H(nothing), H(other), H(other), H(ifnlt), H(ifnle), H(ifngt), H(ifnge),
      // 0x10
      H(jump), H(iftrue), H(iffalse), H(other), H(other), H(iflt), H(ifle), H(ifgt),
      H(ifge), H(other), H(other), H(other), H(other), H(other), H(other), H(other),
      // 0x20
      H(other), H(other), H(other), H(other), H(pushbyte), H(other), H(other), H(other),
      H(other), H(pop), H(other), H(other), H(other), H(other), H(other), H(pushdouble),
      // 0x30
      H(other), H(other), H(other), H(other), H(other), H(other), H(other), H(other),
      H(other), H(other), H(other), H(other), H(other), H(other), H(other), H(other),
      // 0x40
      H(other), H(callvalue), H(other), H(other), H(other), H(other), H(callprop), H(returnvoid),
      H(returnvalue), H(other), H(other), H(other), H(callprop), H(other), H(other), H(callprop),
      // 0x50
      H(other), H(other), H(other), H(other), H(other), H(other), H(other), H(other),
      H(other), H(other), H(other), H(other), H(other), H(other), H(other), H(other),
      // 0x60
      H(other), H(setproperty), H(getlocal), H(setlocal), H(other), H(other), H(getproperty), H(other),
      H(setproperty), H(other), H(other), H(other), H(other), H(other), H(other), H(other),
      // 0x70
      H(other), H(other), H(other), H(convert_i), H(other), H(convert_d), H(other), H(other),
      H(other), H(other), H(other), H(other), H(other), H(other), H(other), H(other),
      // 0x80
      H(other), H(other), H(nothing), H(other), H(other), H(other), H(other), H(other),
      H(other), H(other), H(other), H(other), H(other), H(other), H(other), H(other),
      // 0x90
      H(other), H(increment), H(other), H(increment), H(other), H(other), H(other), H(other),
      H(other), H(other), H(other), H(other), H(other), H(other), H(other), H(other),
      // 0xA0
      H(add), H(subtract), H(multiply), H(divide), H(modulo), H(other), H(other), H(other),
      H(other), H(other), H(other), H(other), H(other), H(relation), H(relation), H(relation),
      // 0xB0
      H(relation), H(other), H(other), H(other), H(other), H(other), H(other), H(other),
      H(other), H(other), H(other), H(other), H(other), H(other), H(other), H(other),
      // 0xC0
      H(other), H(other), H(inclocal_i), H(other), H(other), H(other), H(other), H(other),
      H(other), H(other), H(other), H(other), H(other), H(other), H(other), H(other),
      // 0xD0
      H(getlocal0), H(getlocal1), H(getlocal2), H(getlocal3), H(setlocal0), H(setlocal1), H(setlocal2),
      H(setlocal3), H(other), H(other), H(other), H(other), H(other), H(other), H(other), H(other),
      // 0xE0
      H(other), H(other), H(other), H(other), H(other), H(other), H(other), H(other),
      H(other), H(other), H(other), H(other), H(other), H(other), H(other), H(other),
      // 0xF0
      H(other), H(other), H(other), H(other), H(other), H(other), H(other), H(other),
      H(other), H(other), H(other), H(other), H(other), H(other), H(other), H(other),
      // The entries past the opcodes (DispatchEntry).
      H(end_of_code),
      H(locals_ifnlt), H(locals_ifnle), H(locals_ifngt), H(locals_ifnge),
      H(locals_iflt), H(locals_ifle), H(locals_ifgt), H(locals_ifge),
      H(constant_ifnlt), H(constant_ifnle), H(constant_ifngt), H(constant_ifnge),
      H(constant_iflt), H(constant_ifle), H(constant_ifgt), H(constant_ifge),
      H(constant_add), H(constant_subtract), H(constant_multiply), H(constant_divide), H(constant_modulo),
      H(add_to_local), H(subtract_to_local), H(multiply_to_local), H(divide_to_local), H(modulo_to_local),
      H(local_then_add), H(local_then_subtract), H(local_then_multiply), H(local_then_divide), H(local_then_modulo),
      H(compound_0_0), H(compound_0_1), H(compound_0_2), H(compound_0_3), H(compound_0_4),
      H(compound_1_0), H(compound_1_1), H(compound_1_2), H(compound_1_3), H(compound_1_4),
      H(compound_2_0), H(compound_2_1), H(compound_2_2), H(compound_2_3), H(compound_2_4),
      H(compound_3_0), H(compound_3_1), H(compound_3_2), H(compound_3_3), H(compound_3_4),
      H(compound_4_0), H(compound_4_1), H(compound_4_2), H(compound_4_3), H(compound_4_4),
      H(increment_locals_ifnlt), H(increment_locals_ifnle), H(increment_locals_ifngt), H(increment_locals_ifnge),
      H(increment_locals_iflt), H(increment_locals_ifle), H(increment_locals_ifgt), H(increment_locals_ifge),
      H(increment_constant_ifnlt), H(increment_constant_ifnle), H(increment_constant_ifngt),
      H(increment_constant_ifnge), H(increment_constant_iflt), H(increment_constant_ifle),
      H(increment_constant_ifgt), H(increment_constant_ifge),
      H(return_local),
      H(add_return), H(subtract_return), H(multiply_return), H(divide_return), H(modulo_return),
  };
  static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) == kDispatchEntries);
#undef H
  // The handlers here keep the pc, the stack top and the stack's bounds in locals: written back
  // (SYNC_OUT) before anything else runs, read again (SYNC_IN) after. The registers and the code
  // do not move during a run.
  const uint8_t* const code = code_;
  const uint32_t* const ops = prepared_->ops.data();
  const FusedRun* const runs = prepared_->runs.data();
  const int length = length_;
  ASValue* const regs = registers_.values;
  const int regCount = registers_.count;
  int pc = pc_;
  int opStart = pc;
  ASValue* sp = stack_.top();
  ASValue* spBase = stack_.base();
  ASValue* spEnd = stack_.end();
  int64_t left = *instructionsLeft;
  int a = 0;
#define SYNC_OUT()               \
  do {                           \
    pc_ = pc;                    \
    opStart_ = opStart;          \
    stack_.setTop(sp);           \
    *instructionsLeft = left;    \
  } while (0)
#define SYNC_IN()                \
  do {                           \
    pc = pc_;                    \
    sp = stack_.top();           \
    spBase = stack_.base();      \
    spEnd = stack_.end();        \
    left = *instructionsLeft;    \
  } while (0)
  // Ends the method when the budget is spent; else jumps to the handler of the entry at pc (the
  // entry past the code ends the method). A handler that ends the method returns instead.
#define NEXT()                                            \
  do {                                                    \
    if (__builtin_expect(--left < 0, 0)) {                \
      /* The end of the code is no instruction. */        \
      if (pc >= length) ++left;                           \
      SYNC_OUT();                                         \
      if (pc < length) engine.budgetSpent(name_, f_->methodIndex()); \
      return;                                             \
    }                                                     \
    opStart = pc;                                         \
    goto* kHandlers[static_cast<uint16_t>(ops[pc++])];    \
  } while (0)
  // The opcode of the running instruction.
#define OPCODE (code[opStart])
  // Runs a member operation on the synced state; ends the method when it fails.
#define SLOW(call)      \
  do {                  \
    SYNC_OUT();         \
    const bool ok = (call); \
    SYNC_IN();          \
    if (!ok) { SYNC_OUT(); return; } \
    NEXT();             \
  } while (0)
  // A one-byte u30 operand inline; longer ones (and the end of the code) by the member reader.
#define OPERAND_U30(slow_label)                            \
  do {                                                     \
    if (pc >= length || code[pc] & 0x80) goto slow_label;  \
    a = code[pc++];                                        \
  } while (0)
  // Two numbers on top of the stack, popped into x and y; anything else takes the member path.
#define TWO_NUMBERS(slow_label)                                                    \
  if (sp - spBase < 2 || !sp[-1].isNumber() || !sp[-2].isNumber()) goto slow_label; \
  const double y = sp[-1].rawNumber();                                             \
  const double x = sp[-2].rawNumber();                                             \
  sp -= 2
  // Pushes a number; a full stack takes the member path.
#define PUSH_NUMBER(d)                   \
  do {                                   \
    const double pushed = (d);           \
    if (sp == spEnd) SLOW(pushNumberSlow(pushed)); \
    new (sp) ASValue(pushed);            \
    ++sp;                                \
  } while (0)

  NEXT();
end_of_code:
  pc = opStart;
  SYNC_OUT();
  return;
other:
  SLOW(step(OPCODE));
nothing:  // nop, label, coerce_a
  NEXT();
  // Pops the two numbers of a binary instruction: straight off the stack when both are numbers,
  // else through the conversions.
#define POP_TWO_NUMBERS(x, y)                                        \
  double x = 0;                                                      \
  double y = 0;                                                      \
  if (sp - spBase >= 2 && sp[-1].isNumber() && sp[-2].isNumber()) {  \
    y = sp[-1].rawNumber();                                          \
    x = sp[-2].rawNumber();                                          \
    sp -= 2;                                                         \
  } else {                                                           \
    SYNC_OUT();                                                      \
    const NumberPair pair = popTwoNumbers();                         \
    x = pair.x;                                                      \
    y = pair.y;                                                      \
    SYNC_IN();                                                       \
  }
  // The conditional branches on numbers: one handler each, so that each predicts on its own.
#define COMPARE_BRANCH(label, condition)                                                                 \
  label : {                                                                                              \
    POP_TWO_NUMBERS(x, y);                                                                               \
    const bool holds = (condition);                                                                      \
    if (pc + 3 > length) SLOW(branch(holds));                                                            \
    const int32_t offset = code[pc] | code[pc + 1] << 8 | static_cast<int8_t>(code[pc + 2]) * 65536;     \
    pc += 3;                                                                                             \
    if (holds) {                                                                                         \
      const int64_t target = static_cast<int64_t>(pc) + offset;                                          \
      if (target < 0 || target > length) SLOW(jumpTo(target));                                          \
      pc = static_cast<int>(target);                                                                     \
    }                                                                                                    \
    NEXT();                                                                                              \
  }
  COMPARE_BRANCH(ifnlt, !(x < y))
  COMPARE_BRANCH(ifnle, !(x <= y))
  COMPARE_BRANCH(ifngt, !(x > y))
  COMPARE_BRANCH(ifnge, !(x >= y))
  COMPARE_BRANCH(iflt, x < y)
  COMPARE_BRANCH(ifle, x <= y)
  COMPARE_BRANCH(ifgt, x > y)
  COMPARE_BRANCH(ifge, x >= y)
#undef COMPARE_BRANCH
jump:
  SLOW(branch(true));
iftrue:
  SLOW(branchOnTop(true));
iffalse:
  SLOW(branchOnTop(false));
pushbyte:
  if (pc >= length) SLOW(u8(&a));
  PUSH_NUMBER(static_cast<int8_t>(code[pc++]));
  NEXT();
pushdouble:
  OPERAND_U30(pushdouble_slow);
  PUSH_NUMBER(abc_->doubleAt(a));
  NEXT();
pushdouble_slow:
  SLOW(u30(&a) && pushNumber(abc_->doubleAt(a)));
pop:
  if (sp != spBase) (--sp)->dropFast();
  NEXT();
callprop: {  // callproperty, callproplex, callpropvoid
  // A call site whose method still holds calls it on the arguments where they lie.
  const uint32_t site = ops[opStart] >> 16;
  if (site) {
    const CallSite& cache = prepared_->calls[site];
    const int argc = cache.argCount;
    if (sp - spBase > argc && callSiteHolds(cache, sp[-argc - 1].toObject())) {
      pc = cache.next;
      SLOW(callDirect(cache.method, OPCODE, static_cast<int>(sp - spBase) - argc - 1, argc, cache.name));
    }
  }
  SLOW(callProperty(OPCODE, site));
}
callvalue:  // call
  SLOW(callValue());
getproperty: {
  // A cached read of a number member replaces the object on top with the number in place; any
  // other read takes the member path.
  const uint32_t site = ops[opStart] >> 16;
  if (site && sp != spBase) {
    const MemberSite& cache = prepared_->members[site];
    ASObject* o = sp[-1].toObject();
    // The receiver is checked first: the cached address is valid only while it lives.
    if (o && cache.value && cache.receiver.get() == o && cache.memberMoves == o->memberMoves() &&
        cache.tableChanges == builtinTableChanges() && cache.value->isNumber()) {
      const double number = cache.value->rawNumber();
      const uint8_t flags = cache.value->flags();
      sp[-1].dropFast();
      sp[-1].setNumber(number);
      sp[-1].setFlags(flags);
      pc = cache.next;
      NEXT();
    }
    // A display object's position, scale, alpha, rotation, size or visibility: a number or a
    // boolean its standard member reads without side effects, put in place of the receiver.
    // (The read value's scope ends before the dispatch: a computed jump may not leave it.)
    if (o && IsPlainValueMember(cache.standardId) && cache.standardLayout == o->slotLayout()) {
      bool read = false;
      {
        ASValue value;
        if (o->getStandardMember(cache.standardId, &value) && (value.isNumber() || value.isBool())) {
          sp[-1].dropFast();
          sp[-1] = value;
          read = true;
        }
      }
      if (read) {
        pc = cache.next;
        NEXT();
      }
    }
  }
  SLOW(readProperty(site));
}
setproperty: {  // setproperty, initproperty
  // A cached store of a number over a writable own member, without the member path.
  const uint32_t site = ops[opStart] >> 16;
  if (site && sp - spBase >= 2 && sp[-1].isNumber()) {
    const MemberSite& cache = prepared_->members[site];
    ASObject* o = sp[-2].toObject();
    if (o && cache.value && cache.receiver.get() == o && cache.memberMoves == o->memberMoves() &&
        !cache.value->isProperty() && !(cache.value->flags() & kReadOnly)) {
      o->storeOwnMember(cache.value, sp[-1]);
      sp -= 2;
      sp[0].dropFast();
      pc = cache.next;
      NEXT();
    }
    // A number into a standard member of a receiver of the site's layout (a display object's "x").
    if (o && cache.standardId >= 0 && cache.standardLayout == o->slotLayout()) {
      // Synced around the store, whose code may run scripts on this stack.
      bool stored;
      {
        const ASValue number = sp[-1];
        SYNC_OUT();
        stored = o->setStandardMember(cache.standardId, number);
        SYNC_IN();
      }
      if (stored) {
        sp -= 2;
        sp[0].dropFast();
        pc = cache.next;
        NEXT();
      }
    }
  }
  SLOW(writeProperty(OPCODE, site));
}
returnvoid:
  SYNC_OUT();
  if (result_) result_->setUndefined();
  return;
returnvalue:
  // A number straight into the result; anything else through the general copy.
  if (sp != spBase && sp[-1].isNumber() && result_) {
    result_->setNumber(sp[-1].rawNumber());
    result_->setFlags(sp[-1].flags());
    --sp;
    SYNC_OUT();
    return;
  }
  SYNC_OUT();
  returnTop();
  return;
getlocal:
  OPERAND_U30(getlocal_slow);
  if (a >= regCount || sp == spEnd) SLOW(pushRegister(a));
  pushCopy(sp, regs[a]);
  ++sp;
  NEXT();
getlocal_slow:
  SLOW(u30(&a) && pushRegister(a));
setlocal:
  OPERAND_U30(setlocal_slow);
  if (a >= regCount || sp == spBase) SLOW((popIntoRegister(a), true));
  storeTop(&regs[a], --sp);
  NEXT();
setlocal_slow:
  SLOW(u30(&a) && (popIntoRegister(a), true));
#define GETLOCAL_N(label, n)                               \
  label:                                                   \
  if ((n) >= regCount || sp == spEnd) SLOW(pushRegister(n)); \
  pushCopy(sp, regs[n]);                                   \
  ++sp;                                                    \
  NEXT();
  GETLOCAL_N(getlocal0, 0)
  GETLOCAL_N(getlocal1, 1)
  GETLOCAL_N(getlocal2, 2)
  GETLOCAL_N(getlocal3, 3)
#undef GETLOCAL_N
#define SETLOCAL_N(label, n)                                          \
  label:                                                              \
  if ((n) >= regCount || sp == spBase) SLOW((popIntoRegister(n), true)); \
  storeTop(&regs[n], --sp);                                           \
  NEXT();
  SETLOCAL_N(setlocal0, 0)
  SETLOCAL_N(setlocal1, 1)
  SETLOCAL_N(setlocal2, 2)
  SETLOCAL_N(setlocal3, 3)
#undef SETLOCAL_N
convert_i: {
  if (sp == spBase) {  // an empty stack reads undefined, as top() makes it
    SYNC_OUT();
    ensureTop();
    SYNC_IN();
  }
  ASValue& v = sp[-1];
  if (v.isNumber()) {
    v.setNumber(numberToInt32(v.rawNumber()));
    NEXT();
  }
  SYNC_OUT();
  v.setNumber(toInt32(v));
  SYNC_IN();
  NEXT();
}
convert_d: {
  if (sp == spBase) {  // an empty stack reads undefined, as top() makes it
    SYNC_OUT();
    ensureTop();
    SYNC_IN();
  }
  ASValue& v = sp[-1];
  if (v.isNumber()) NEXT();
  SYNC_OUT();
  v.setNumber(v.toNumber());
  SYNC_IN();
  NEXT();
}
increment: {  // increment, decrement
  if (sp == spBase) {  // an empty stack reads undefined, as top() makes it
    SYNC_OUT();
    ensureTop();
    SYNC_IN();
  }
  ASValue& v = sp[-1];
  double d = 0;
  if (v.isNumber()) {
    d = v.rawNumber();
  } else {
    SYNC_OUT();
    d = v.toNumber();
    SYNC_IN();
  }
  v.setNumber(OPCODE == 0x91 ? d + 1 : d - 1);
  NEXT();
}
add: {
  TWO_NUMBERS(add_slow);
  new (sp) ASValue(x + y);
  ++sp;
  NEXT();
}
add_slow:
  SLOW(step(OPCODE));
  // subtract, multiply, divide, modulo (a divisor of 0 gives 0).
#define ARITHMETIC(label, result)                                       \
  label : {                                                             \
    POP_TWO_NUMBERS(x, y);                                              \
    PUSH_NUMBER(result);                                                \
    NEXT();                                                             \
  }
  ARITHMETIC(subtract, x - y)
  ARITHMETIC(multiply, x * y)
  ARITHMETIC(divide, x / y)
  ARITHMETIC(modulo, y == 0 ? 0.0 : std::fmod(x, y))
#undef ARITHMETIC
#undef POP_TWO_NUMBERS
relation: {  // lessthan, lessequals, greaterthan, greaterequals
  SYNC_OUT();
  const NumberPair pair = popTwoNumbers();
  const double x = pair.x;
  const double y = pair.y;
  const uint8_t opcode = OPCODE;
  const bool r = opcode == 0xAD ? x < y : opcode == 0xAE ? x <= y : opcode == 0xAF ? x > y : x >= y;
  const bool ok = pushBool(r);
  SYNC_IN();
  if (!ok) { SYNC_OUT(); return; }
  NEXT();
}
inclocal_i:
  OPERAND_U30(inclocal_i_slow);
  if (a < regCount) {
    ASValue& r = regs[a];
    int32_t i = 0;
    if (r.isNumber()) {
      const double d = r.rawNumber();
      // An integer below the largest int steps by adding 1 to the number itself: the conversion
      // is only tested, so it stays off the chain from one iteration's value to the next.
      if (d > -2147483649.0 && d < 2147483647.0 && static_cast<double>(static_cast<int32_t>(d)) == d) {
        r.setNumber(d + 1.0);
        NEXT();
      }
      i = numberToInt32(d);
    } else {
      SYNC_OUT();
      i = toInt32(r);
      SYNC_IN();
    }
    r.setNumber(wrappedInt(0xC0, i, 0));
  }
  NEXT();
inclocal_i_slow:
  SYNC_OUT();
  if (!u30(&a)) return;
  SYNC_IN();
  if (a < regCount) {
    ASValue& r = regs[a];
    SYNC_OUT();
    r.setNumber(wrappedInt(0xC0, toInt32(r), 0));
    SYNC_IN();
  }
  NEXT();
  // The fused runs (FusedRun): their registers hold numbers and the budget covers the whole run,
  // else the run's first instruction runs on its own, by its opcode's handler.
#define RUN() (runs[ops[opStart] >> 16])
#define RUN_ALONE() goto* kHandlers[code[opStart]]
// A register against a second operand (another register or the run's number), then a branch.
#define FUSED_BRANCH(label, yIsNumber, yValue, condition)                       \
  label : {                                                                     \
    const FusedRun& run = RUN();                                                \
    const ASValue& rx = regs[run.x];                                            \
    if (!rx.isNumber() || !(yIsNumber) || left < 2) RUN_ALONE();                \
    left -= 2;                                                                  \
    const double x = rx.rawNumber();                                            \
    const double y = (yValue);                                                  \
    pc = (condition) ? run.target : run.next;                                   \
    NEXT();                                                                     \
  }
#define FUSED_BRANCHES(prefix, yIsNumber, yValue)                  \
  FUSED_BRANCH(prefix##_ifnlt, yIsNumber, yValue, !(x < y))        \
  FUSED_BRANCH(prefix##_ifnle, yIsNumber, yValue, !(x <= y))       \
  FUSED_BRANCH(prefix##_ifngt, yIsNumber, yValue, !(x > y))        \
  FUSED_BRANCH(prefix##_ifnge, yIsNumber, yValue, !(x >= y))       \
  FUSED_BRANCH(prefix##_iflt, yIsNumber, yValue, x < y)            \
  FUSED_BRANCH(prefix##_ifle, yIsNumber, yValue, x <= y)           \
  FUSED_BRANCH(prefix##_ifgt, yIsNumber, yValue, x > y)            \
  FUSED_BRANCH(prefix##_ifge, yIsNumber, yValue, x >= y)
  FUSED_BRANCHES(locals, regs[run.y].isNumber(), regs[run.y].rawNumber())
  FUSED_BRANCHES(constant, true, run.constant)
#undef FUSED_BRANCHES
#undef FUSED_BRANCH
#define CONSTANT_ARITHMETIC(label, result)                                      \
  label : {                                                                     \
    const FusedRun& run = RUN();                                                \
    const ASValue& rx = regs[run.x];                                            \
    if (!rx.isNumber() || left < 2 || sp == spEnd) RUN_ALONE();                 \
    left -= 2;                                                                  \
    const double x = rx.rawNumber();                                            \
    const double y = run.constant;                                              \
    new (sp) ASValue(result);                                                   \
    ++sp;                                                                       \
    pc = run.next;                                                              \
    NEXT();                                                                     \
  }
  CONSTANT_ARITHMETIC(constant_add, x + y)
  CONSTANT_ARITHMETIC(constant_subtract, x - y)
  CONSTANT_ARITHMETIC(constant_multiply, x * y)
  CONSTANT_ARITHMETIC(constant_divide, x / y)
  CONSTANT_ARITHMETIC(constant_modulo, y == 0 ? 0.0 : std::fmod(x, y))
#undef CONSTANT_ARITHMETIC
#define ARITHMETIC_TO_LOCAL(label, result)                                                    \
  label : {                                                                                   \
    const FusedRun& run = RUN();                                                              \
    if (sp - spBase < 2 || !sp[-1].isNumber() || !sp[-2].isNumber() || left < 1) RUN_ALONE(); \
    left -= 1;                                                                                \
    const double y = sp[-1].rawNumber();                                                      \
    const double x = sp[-2].rawNumber();                                                      \
    sp -= 2;                                                                                  \
    ASValue& r = regs[run.x];                                                                 \
    r.setNumber(result);                                                                      \
    r.setFlags(0);                                                                            \
    pc = run.next;                                                                            \
    NEXT();                                                                                   \
  }
  ARITHMETIC_TO_LOCAL(add_to_local, x + y)
  ARITHMETIC_TO_LOCAL(subtract_to_local, x - y)
  ARITHMETIC_TO_LOCAL(multiply_to_local, x * y)
  ARITHMETIC_TO_LOCAL(divide_to_local, x / y)
  ARITHMETIC_TO_LOCAL(modulo_to_local, y == 0 ? 0.0 : std::fmod(x, y))
#undef ARITHMETIC_TO_LOCAL
  // Register x pushed as it is, then register y <kind> the run's number.
#define LOCAL_THEN_ARITHMETIC(label, kind)                                                 \
  label : {                                                                                \
    const FusedRun& run = RUN();                                                           \
    const ASValue& ry = regs[run.y];                                                       \
    if (!ry.isNumber() || left < 3 || spEnd - sp < 2) RUN_ALONE();                         \
    left -= 3;                                                                             \
    pushCopy(sp, regs[run.x]);                                                             \
    new (sp + 1) ASValue(arithmetic<kind>(ry.rawNumber(), run.constant));                 \
    sp += 2;                                                                               \
    pc = run.next;                                                                         \
    NEXT();                                                                                \
  }
  LOCAL_THEN_ARITHMETIC(local_then_add, 0)
  LOCAL_THEN_ARITHMETIC(local_then_subtract, 1)
  LOCAL_THEN_ARITHMETIC(local_then_multiply, 2)
  LOCAL_THEN_ARITHMETIC(local_then_divide, 3)
  LOCAL_THEN_ARITHMETIC(local_then_modulo, 4)
#undef LOCAL_THEN_ARITHMETIC
  // Register z = register x <outer> (register y <inner> the run's number), all numbers.
#define COMPOUND(inner, outer)                                                              \
  compound_##inner##_##outer : {                                                            \
    const FusedRun& run = RUN();                                                            \
    const ASValue& rx = regs[run.x];                                                        \
    const ASValue& ry = regs[run.y];                                                        \
    if (!rx.isNumber() || !ry.isNumber() || left < 5) RUN_ALONE();                          \
    left -= 5;                                                                              \
    const double value =                                                                    \
        arithmetic<outer>(rx.rawNumber(), arithmetic<inner>(ry.rawNumber(), run.constant)); \
    ASValue& r = regs[run.z];                                                               \
    r.setNumber(value);                                                                     \
    r.setFlags(0);                                                                          \
    pc = run.next;                                                                          \
    NEXT();                                                                                 \
  }
#define COMPOUNDS(inner) \
  COMPOUND(inner, 0) COMPOUND(inner, 1) COMPOUND(inner, 2) COMPOUND(inner, 3) COMPOUND(inner, 4)
  COMPOUNDS(0)
  COMPOUNDS(1)
  COMPOUNDS(2)
  COMPOUNDS(3)
  COMPOUNDS(4)
#undef COMPOUNDS
#undef COMPOUND
  // inclocal_i z on an integer below the largest int (as inclocal_i's own fast step), then the
  // compare of register x against register y or the run's number and the branch.
#define INCREMENT_BRANCH(label, yIsNumber, yValue, condition)                     \
  label : {                                                                       \
    const FusedRun& run = RUN();                                                  \
    ASValue& rz = regs[run.z];                                                    \
    if (!rz.isNumber() || left < 3) RUN_ALONE();                                  \
    const double counter = rz.rawNumber();                                        \
    if (!(counter > -2147483649.0 && counter < 2147483647.0 &&                    \
          static_cast<double>(static_cast<int32_t>(counter)) == counter)) {       \
      RUN_ALONE();                                                                \
    }                                                                             \
    const ASValue& rx = regs[run.x];                                              \
    if (!rx.isNumber() || !(yIsNumber)) RUN_ALONE();                              \
    left -= 3;                                                                    \
    rz.setNumber(counter + 1.0);                                                  \
    const double x = rx.rawNumber();                                              \
    const double y = (yValue);                                                    \
    pc = (condition) ? run.target : run.next;                                     \
    NEXT();                                                                       \
  }
#define INCREMENT_BRANCHES(prefix, yIsNumber, yValue)                    \
  INCREMENT_BRANCH(prefix##_ifnlt, yIsNumber, yValue, !(x < y))          \
  INCREMENT_BRANCH(prefix##_ifnle, yIsNumber, yValue, !(x <= y))         \
  INCREMENT_BRANCH(prefix##_ifngt, yIsNumber, yValue, !(x > y))          \
  INCREMENT_BRANCH(prefix##_ifnge, yIsNumber, yValue, !(x >= y))         \
  INCREMENT_BRANCH(prefix##_iflt, yIsNumber, yValue, x < y)              \
  INCREMENT_BRANCH(prefix##_ifle, yIsNumber, yValue, x <= y)             \
  INCREMENT_BRANCH(prefix##_ifgt, yIsNumber, yValue, x > y)              \
  INCREMENT_BRANCH(prefix##_ifge, yIsNumber, yValue, x >= y)
  INCREMENT_BRANCHES(increment_locals, regs[run.y].isNumber(), regs[run.y].rawNumber())
  INCREMENT_BRANCHES(increment_constant, true, run.constant)
#undef INCREMENT_BRANCHES
#undef INCREMENT_BRANCH
  // A number register (its flags with it) or a number result straight into the result, as
  // returnvalue's own fast step.
return_local: {
  const FusedRun& run = RUN();
  const ASValue& r = regs[run.x];
  if (!r.isNumber() || !result_ || left < 1) RUN_ALONE();
  left -= 1;
  result_->setNumber(r.rawNumber());
  result_->setFlags(r.flags());
  pc = run.next;
  SYNC_OUT();
  return;
}
#define ARITHMETIC_RETURN(label, kind)                                                            \
  label : {                                                                                       \
    const FusedRun& run = RUN();                                                                  \
    if (sp - spBase < 2 || !sp[-1].isNumber() || !sp[-2].isNumber() || !result_ || left < 1) {    \
      RUN_ALONE();                                                                                \
    }                                                                                             \
    left -= 1;                                                                                    \
    const double y = sp[-1].rawNumber();                                                          \
    const double x = sp[-2].rawNumber();                                                          \
    sp -= 2;                                                                                      \
    result_->setNumber(arithmetic<kind>(x, y));                                                   \
    result_->setFlags(0);                                                                         \
    pc = run.next;                                                                                \
    SYNC_OUT();                                                                                   \
    return;                                                                                       \
  }
  ARITHMETIC_RETURN(add_return, 0)
  ARITHMETIC_RETURN(subtract_return, 1)
  ARITHMETIC_RETURN(multiply_return, 2)
  ARITHMETIC_RETURN(divide_return, 3)
  ARITHMETIC_RETURN(modulo_return, 4)
#undef ARITHMETIC_RETURN
#undef RUN_ALONE
#undef RUN
#undef OPCODE
#undef PUSH_NUMBER
#undef TWO_NUMBERS
#undef OPERAND_U30
#undef SLOW
#undef SYNC_IN
#undef SYNC_OUT
#undef NEXT
}
#undef KEEP_DISPATCH_COPIES

}  // namespace

void AS3Function::call(const FunctionCall& call) { callInScope(call, nullptr); }

void AS3Function::callInScope(const FunctionCall& call, const ScopeChain* outer) {
  if (ASFunction* native = functionOf(native_.get())) {
    native->call(call);
    return;
  }
  run(call.thisObject, call.argCount, [&call](int i) -> const ASValue& { return call.arg(i); }, call.result,
      call.env ? &call.env->pendingException() : nullptr, outer, call.name);
}

void AS3Function::invoke(ASObject* self, StackArgs args, ASValue* result, ASValue* exception, const ScopeChain* outer,
                         const char* name) {
  run(self, args.count, [&args](int i) -> const ASValue& { return args.first[i]; }, result, exception, outer, name);
}

template <class ArgAt>
void AS3Function::run(ASObject* self, int argCount, const ArgAt& argAt, ASValue* result, ASValue* exception,
                      const ScopeChain* outer, const char* name) {
  runMethod(this, self, nullptr, argCount, argAt, result, exception, outer, name);
}

}  // namespace flinta
