// The main loop of the ActionScript 3 interpreter over a method's code: threaded dispatch over
// the prepared entries, the handlers of the common opcodes and the fused runs.

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_interpreter_internal.h"
#include "libs/flinta/standard_members.h"

namespace flinta {

namespace as3_internal {

namespace {

// add, subtract, multiply, divide and modulo (a divisor of 0 gives 0) on numbers, by arithmeticKind.
template <int kind>
__attribute__((always_inline)) inline double arithmetic(double x, double y) {
  if constexpr (kind == 0) return x + y;
  if constexpr (kind == 1) return x - y;
  if constexpr (kind == 2) return x * y;
  if constexpr (kind == 3) return x / y;
  return y == 0 ? 0.0 : std::fmod(x, y);
}

// Whether inclocal_i on the number d gives d + 1: d is an integer from -2^31 up to the largest
// int, which itself wraps. One truncation and its round trip: the truncation gives INT32_MIN for
// NaN, the infinities and whatever lies out of range, and its round trip differs from d unless d
// is -2^31 itself. -0 truncates to 0 and compares equal, and -0 + 1 is 1 as ToInt32 gives.
__attribute__((always_inline)) inline bool stepsByOne(double d) {
#if defined(__SSE2__)
  const int32_t i = _mm_cvttsd_si32(_mm_set_sd(d));
#else
  if (!(d > -2147483649.0 && d < 2147483647.0)) return false;
  const int32_t i = static_cast<int32_t>(d);
#endif
  return static_cast<double>(i) == d && i != INT32_MAX;
}

// The handler of each prepared entry, from the loop's table of them, and the record its index
// picks: a fused run for the entries past the opcodes, else the call or member site of a call or
// property instruction. The call sites take the copies of the call handler in turn.
constexpr int kCallHandlerCopies = 4;
__attribute__((noinline)) void fillDispatch(AS3Function::Prepared* prepared, void* const* table,
                                            void* const* callCopies) {
  prepared->dispatch.reserve(prepared->ops.size());
  for (const uint32_t op : prepared->ops) {
    const uint16_t entry = static_cast<uint16_t>(op);
    const uint32_t index = op >> 16;
    const void* handler = table[entry];
    const void* record = nullptr;
    if (index == 0) {
      // No record: the instruction on its own.
    } else if (entry >= kEndOfCode) {
      record = &prepared->runs[index];
    } else if (entry == 0x46 || entry == 0x4C || entry == 0x4F) {
      record = &prepared->calls[index];
      handler = callCopies[index % kCallHandlerCopies];
    } else if (entry == 0x66 || entry == 0x61 || entry == 0x68) {
      record = &prepared->members[index];
    }
    prepared->dispatch.push_back(Dispatch{handler, record});
  }
}

// The loop of one compound assignment z = x <outer> (y <inner> c), the head, and its end:
// inclocal_i of the counter, a register against a register or a number, the branch back. Its
// rounds run here, the assigned register and the counter held in locals, while all its registers
// hold numbers, the counter steps by one and the budget covers a whole round and the next
// instruction's dispatch (ten instructions). True when the loop goes on with a round the head's
// own handler must run; false when the loop ended (the next dispatch charged). One copy for each
// pair of arithmetic kinds, so that a round takes no jump through a table.
template <int inner, int outer>
bool runCompoundLoopOf(const FusedRun& head, const FusedRun& end, ASValue* regs, int64_t* budget) {
  ASValue& assigned = regs[head.z];
  ASValue& counter = regs[end.z];
  const bool againstConstant = head.end >= kIncrementConstantBranch;
  const ASValue& bound = regs[againstConstant ? end.z : end.y];
  if (!assigned.isNumber() || !counter.isNumber() || !regs[head.x].isNumber() || !regs[head.y].isNumber() ||
      !regs[end.x].isNumber() || !bound.isNumber()) {
    return true;
  }
  // A register other than the two written keeps its value through the loop.
  const double headX = regs[head.x].rawNumber();
  const double headY = regs[head.y].rawNumber();
  const double endX = regs[end.x].rawNumber();
  const double endY = againstConstant ? end.constant : bound.rawNumber();
  const double constant = head.constant;
  // The compare in compareKind's order (ifnlt, ifnle, ifngt, ifnge, iflt, ifle, ifgt, ifge) as
  // a < b or a <= b on the operands in their order or swapped, negated for the first four (which
  // hold on NaN).
  const int compare = (head.end - kIncrementLocalsBranch) % 8;
  const bool negated = compare < 4;
  const bool swapped = (compare & 3) >= 2;
  const bool orEqual = (compare & 1) != 0;
  const bool xIsZ = head.x == head.z, xIsCounter = head.x == end.z;
  const bool yIsZ = head.y == head.z, yIsCounter = head.y == end.z;
  const bool endXIsZ = end.x == head.z, endXIsCounter = end.x == end.z;
  const bool endYIsZ = !againstConstant && end.y == head.z, endYIsCounter = !againstConstant && end.y == end.z;
  int64_t left = *budget;
  double z = assigned.rawNumber();
  double i = counter.rawNumber();
  bool ran = false;
  bool again = true;
  while (left >= 10 && stepsByOne(i)) {
    const double x = xIsZ ? z : xIsCounter ? i : headX;
    const double y = yIsZ ? z : yIsCounter ? i : headY;
    z = arithmetic<outer>(x, arithmetic<inner>(y, constant));
    i += 1.0;
    left -= 10;
    ran = true;
    const double ex = endXIsZ ? z : endXIsCounter ? i : endX;
    const double ey = endYIsZ ? z : endYIsCounter ? i : endY;
    const double a = swapped ? ey : ex;
    const double b = swapped ? ex : ey;
    if ((orEqual ? a <= b : a < b) == negated) {
      again = false;
      break;
    }
  }
  if (ran) {
    assigned.setNumber(z);
    assigned.setFlags(0);
    counter.setNumber(i);
  }
  *budget = left;
  return again;
}

using CompoundLoop = bool (*)(const FusedRun&, const FusedRun&, ASValue*, int64_t*);

template <int inner>
constexpr CompoundLoop kCompoundLoopsOf[5] = {
    &runCompoundLoopOf<inner, 0>, &runCompoundLoopOf<inner, 1>, &runCompoundLoopOf<inner, 2>,
    &runCompoundLoopOf<inner, 3>, &runCompoundLoopOf<inner, 4>,
};

// The copy for the head's arithmetic kinds (its entry on its own, 5 * inner + outer); out of the
// interpreter's loop, so that its locals do not grow each level of a recursion.
__attribute__((noinline)) bool runCompoundLoop(const FusedRun& head, const FusedRun& end, ASValue* regs,
                                               int64_t* budget) {
  static constexpr const CompoundLoop* kLoops[5] = {kCompoundLoopsOf<0>, kCompoundLoopsOf<1>, kCompoundLoopsOf<2>,
                                                    kCompoundLoopsOf<3>, kCompoundLoopsOf<4>};
  const int kinds = head.alone - kLocalCompoundToLocal;
  return kLoops[kinds / 5][kinds % 5](head, end, regs, budget);
}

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

}  // namespace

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
      H(local_member), H(compound_loop),
  };
  static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) == kDispatchEntries);
  static void* const kCallCopies[kCallHandlerCopies] = {H(callprop), H(callprop_1), H(callprop_2), H(callprop_3)};
#undef H
  // The handlers here keep the pc, the stack top and the stack's bounds in locals: written back
  // (SYNC_OUT) before anything else runs, read again (SYNC_IN) after. The registers and the code
  // do not move during a run.
  const uint8_t* const code = code_;
  if (prepared_->dispatch.empty()) fillDispatch(prepared_, kHandlers, kCallCopies);
  const Dispatch* const dispatch = prepared_->dispatch.data();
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
    goto* dispatch[pc++].handler;                         \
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
  // callproperty, callproplex and callpropvoid: a call site whose method still holds calls it on
  // the arguments where they lie. Several copies of the handler, the call sites of a method
  // taking them in turn (see fillDispatch): the dispatch that follows a call then jumps from a
  // copy of its own, so that the processor predicts where each call site goes on instead of
  // one jump for the calls of every site.
#define CALL_PROPERTY(label)                                                                            \
  label : {                                                                                             \
    if (const void* record = dispatch[opStart].record) {                                                \
      const CallSite& cache = *static_cast<const CallSite*>(record);                                    \
      const int argc = cache.argCount;                                                                  \
      if (sp - spBase > argc && callSiteHolds(cache, sp[-argc - 1].toObject())) {                       \
        pc = cache.next;                                                                                \
        SLOW(callDirect(cache.method, OPCODE, static_cast<int>(sp - spBase) - argc - 1, argc, cache.name)); \
      }                                                                                                 \
    }                                                                                                   \
    SLOW(callProperty(OPCODE, ops[opStart] >> 16));                                                     \
  }
  CALL_PROPERTY(callprop)
  CALL_PROPERTY(callprop_1)
  CALL_PROPERTY(callprop_2)
  CALL_PROPERTY(callprop_3)
#undef CALL_PROPERTY
callvalue:  // call
  SLOW(callValue());
getproperty: {
  // A cached read of a number member replaces the object on top with the number in place; any
  // other read takes the member path.
  const void* record = dispatch[opStart].record;
  if (record && sp != spBase) {
    const MemberSite& cache = *static_cast<const MemberSite*>(record);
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
    // A display object's position, scale, alpha, rotation or visibility: a number or a boolean
    // its type's accessor reads without side effects, put in place of the receiver. (The read
    // value's scope ends before the dispatch: a computed jump may not leave it.)
    if (o && cache.plainValue && cache.standardType == typeKeyOf(*o) && cache.standardLayout == o->slotLayout()) {
      bool read = false;
      {
        ASValue value;
        if (cache.get(o, &value)) {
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
    // The same through the virtual lookup, for types without accessors (a Point's "x").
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
  SLOW(readProperty(ops[opStart] >> 16));
}
setproperty: {  // setproperty, initproperty
  // A cached store of a number over a writable own member, without the member path.
  const void* record = dispatch[opStart].record;
  if (record && sp - spBase >= 2 && sp[-1].isNumber()) {
    const MemberSite& cache = *static_cast<const MemberSite*>(record);
    ASObject* o = sp[-2].toObject();
    if (o && cache.value && cache.receiver.get() == o && cache.memberMoves == o->memberMoves() &&
        !cache.value->isProperty() && !(cache.value->flags() & kReadOnly)) {
      o->storeOwnMember(cache.value, sp[-1]);
      sp -= 2;
      sp[0].dropFast();
      pc = cache.next;
      NEXT();
    }
    // A number into a standard member of a receiver of the site's layout (a display object's "x"),
    // by its type's accessor when the site has one.
    if (o && cache.standardId >= 0 && cache.standardLayout == o->slotLayout()) {
      // The setters of the plain members store a number into the character's placement and mark
      // it changed: no script runs, so the loop's state stays in its locals.
      if (cache.plainValue && cache.standardType == typeKeyOf(*o) && cache.set(o, sp[-1])) {
        sp -= 2;
        sp[0].dropFast();
        pc = cache.next;
        NEXT();
      }
      // Synced around the store, whose code may run scripts on this stack.
      bool stored;
      {
        const ASValue number = sp[-1];
        SYNC_OUT();
        if (cache.set && cache.standardType == typeKeyOf(*o)) {
          stored = cache.set(o, number);
        } else {
          stored = o->setStandardMember(cache.standardId, number);
        }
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
  SLOW(writeProperty(OPCODE, ops[opStart] >> 16));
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
      if (stepsByOne(d)) {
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
#define RUN() (*static_cast<const FusedRun*>(dispatch[opStart].record))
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
    if (!stepsByOne(counter)) RUN_ALONE();                                        \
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
  // A register's member as getproperty's cached reads find it (a value among a plain object's own
  // members that is no function, property or accessor pair; a display object's plain standard
  // member), pushed without the receiver: the register holds the receiver throughout.
local_member: {
  const FusedRun& run = RUN();
  ASObject* o = regs[run.x].toObject();
  if (!o || left < 2 || sp == spEnd) RUN_ALONE();
  const MemberSite& cache = prepared_->members[run.site];
  if (cache.value && cache.receiver.get() == o && cache.memberMoves == o->memberMoves() &&
      cache.tableChanges == builtinTableChanges()) {
    const ASValue& member = *cache.value;
    if (member.isNumber()) {
      left -= 1;
      new (sp) ASValue(member.rawNumber());
      sp->setFlags(member.flags());
      ++sp;
      pc = run.next;
      NEXT();
    }
    // Read as getproperty reads it: a copy, where a function would be bound to the receiver.
    if (member.kind() <= ASValue::kObject && !(member.toObject() && member.toObject()->is(kClassAS3Function))) {
      left -= 1;
      pushCopy(sp, member);
      ++sp;
      pc = run.next;
      NEXT();
    }
  }
  if (cache.plainValue && cache.standardType == typeKeyOf(*o) && cache.standardLayout == o->slotLayout()) {
    new (sp) ASValue();
    if (cache.get(o, sp)) {
      left -= 1;
      ++sp;
      pc = run.next;
      NEXT();
    }
    sp->~ASValue();
  }
  RUN_ALONE();
}
  // The loop of one compound assignment and its end (see runCompoundLoop); a round it leaves is
  // run by the head's own handler, which runs it as its instructions would.
compound_loop: {
  const FusedRun& head = RUN();
  const FusedRun& end = runs[head.loopEnd];
  if (runCompoundLoop(head, end, regs, &left)) goto* kHandlers[head.alone];
  // Out of the loop: the next instruction's dispatch is charged already.
  pc = end.next;
  opStart = pc;
  goto* dispatch[pc++].handler;
}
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

}  // namespace as3_internal

}  // namespace flinta
