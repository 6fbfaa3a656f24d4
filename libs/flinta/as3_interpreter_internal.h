#pragma once

// The parts of the ActionScript 3 interpreter that its sources share: the records of a method's
// prepared code, the registers and operand stack of an activation, the Interpreter with its small
// members, and the value helpers its loop and its opcodes inline. Internal to the library.
//
// The interpreter's sources: as3_interpreter.cpp (call_method, the calls of bytecode methods and
// the preparation of their code), as3_code_decoder.cpp (the decoder of the fused runs),
// as3_run.cpp (the dispatch loop with its fused runs), as3_opcodes.cpp (the opcodes the loop leaves
// to Interpreter::step) and as3_properties.cpp (the property and call machinery).

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "libs/flinta/abc_def.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/log.h"
#include "libs/flinta/player.h"

namespace flinta {

namespace as3_internal {

constexpr int kStackCap = 1 << 16;
constexpr int kScopeCap = 1 << 12;

inline const StringI& asName(const String& s) { return static_cast<const StringI&>(s); }

inline int32_t toInt32(const ASValue& v) { return v.toInt(); }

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
inline double wrappedInt(int opcode, int32_t x, int32_t y) {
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
  // getlocal x, getproperty of a fixed name: the register's member read where a member site
  // holds, without the receiver on the stack.
  kLocalMember = kArithmeticReturn + 5,
  // A compound assignment, then an increment and branch back to it (kIncrementLocalsBranch or
  // kIncrementConstantBranch): a counted loop whose body is the one assignment, run round after
  // round while its registers hold numbers.
  kCompoundLoop = kLocalMember + 1,
  kDispatchEntries = kCompoundLoop + 1,
};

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
  // The member site of a register's member read (kLocalMember).
  uint32_t site = 0;
  // A compound assignment that heads its own loop (kCompoundLoop): the run of the loop's end,
  // and the entries the head and the end have on their own.
  uint32_t loopEnd = 0;
  uint16_t alone = 0;
  uint16_t end = 0;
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
//
// The standard member's way comes first and the record is a cache line of its own: a hit on a
// display object reads this line, the receiver's first words and nothing else (no type record
// behind the vtable, no accessor table), so that the hit path touches as few lines as can collide
// with the others the loop keeps warm.
struct alignas(64) MemberSite {
  // The standard member the name reaches on receivers of this layout and type (display objects'
  // "x", "alpha" ...): read and written directly, without the name's way through the slots.
  const ObjectInfo* standardLayout = nullptr;
  // The receiver type's key (see typeKeyOf) for which get and set are its direct accessor.
  const void* standardType = nullptr;
  bool (*get)(ASObject* object, ASValue* out) = nullptr;
  bool (*set)(ASObject* object, const ASValue& value) = nullptr;
  int32_t standardId = -1;
  // The accessor reads a number or a boolean and runs nothing else (StandardAccessor::plainValue).
  bool plainValue = false;
  // The instruction's name and the position after it.
  int32_t nameIndex = 0;
  int32_t next = 0;
  const ASValue* value = nullptr;
  weak_ptr<ASObject> receiver;
  uint64_t memberMoves = 0;
  uint64_t tableChanges = 0;
};

// One entry of a method's threaded code: the handler of the entry at that position and the
// record its instruction reads (its fused run, call site or member site; null for none), so that
// a handler finds its operands in the entry it was dispatched by, without a look-up of its index.
struct Dispatch {
  const void* handler = nullptr;
  const void* record = nullptr;
};

// The key of an object's dynamic type by which a member site keeps a standard member's accessor:
// the address of its vtable, the object's first word (one table a type in this program; a type
// that read two keys would only miss the site). Read from the object itself, so that the check
// loads nothing behind it.
static_assert(std::is_polymorphic_v<ASObject>);
inline const void* typeKeyOf(const ASObject& object) {
  const void* key;
  std::memcpy(&key, static_cast<const void*>(&object), sizeof key);
  return key;
}

// The u30 reader of the preparation and of the fused runs' decoder: false where the operand runs
// past the end, as the loop's reader fails there.
inline bool readU30(const std::vector<uint8_t>& code, int* p, int* out) {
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

// Looks for a fused run at position p (see as3_code_decoder.cpp).
bool fuseAt(const std::vector<uint8_t>& code, const abc_def* abc, int registers, int p, uint16_t* entry,
            FusedRun* run);
// Whether position p holds a getlocal of one of the method's registers followed by a getproperty:
// the register and the getproperty's position.
bool localMemberAt(const std::vector<uint8_t>& code, int registers, int p, int* index, int* property);

}  // namespace as3_internal

struct AS3Function::Prepared {
  // One entry per code byte and one past the end: the low 16 bits pick the handler (the opcode
  // itself, a fused run that starts there, or the end), the high 16 bits index the run or call
  // site (0 for none: the first record of each list is never used).
  std::vector<uint32_t> ops;
  // The handler and record of each entry of ops, filled by the dispatch loop on its first run of
  // the method (the handlers are the loop's own labels), so that a dispatch reads one pointer and
  // its handler the record beside it. The records stay in place: the lists below do not change
  // once prepared.
  std::vector<as3_internal::Dispatch> dispatch;
  std::vector<as3_internal::FusedRun> runs;
  std::vector<as3_internal::CallSite> calls;
  std::vector<as3_internal::MemberSite> members;
};

namespace as3_internal {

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
  // Keeps in a member site what its name reaches on receivers of the object's type and layout:
  // the standard member (or none) and its accessor.
  void rememberStandardMember(MemberSite* cache, const ASObject& object) const;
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

}  // namespace as3_internal

}  // namespace flinta
