// The ActionScript 3 interpreter: call_method, the calls of bytecode functions (from outside and
// from the interpreter's loop) and the preparation of their code. The loop over a method's code
// with its operand stack, scope stack and registers is in as3_run.cpp, the opcodes it leaves to
// Interpreter::step in as3_opcodes.cpp, the property and call machinery in as3_properties.cpp and
// the decoder of the fused runs in as3_code_decoder.cpp; as3_interpreter_internal.h holds what
// they share.
//
// The interpreter checks the code instead of trusting it: an operand past the end, a branch
// outside the code or a count beyond the stack ends the method with a log line; registers beyond
// the method's read undefined and write nothing; pops from an empty stack give undefined.

#include <cstdint>
#include <vector>

#include "libs/flinta/abc_def.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as3_interpreter_internal.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/log.h"
#include "libs/flinta/player.h"

namespace flinta {

namespace {

ASFunction* functionOf(ASObject* object) {
  return object && object->is(kClassFunction) ? static_cast<ASFunction*>(object) : nullptr;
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

void AS3Function::PreparedDeleter::operator()(Prepared* prepared) const { delete prepared; }

namespace {

constexpr size_t kMaxRecords = 0xFFFF;

}  // namespace

AS3Function::Prepared* AS3Function::prepared() {
  using namespace as3_internal;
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
    } else if (int property = 0; abc && p.runs.size() < kMaxRecords &&
                                 localMemberAt(code, registers, i, &run.x, &property)) {
      // Completed below, once the getproperty has its member site.
      run.next = property;
      entry = kLocalMember | static_cast<uint32_t>(p.runs.size()) << 16;
      p.runs.push_back(run);
    }
    p.ops[i] = entry;
  }
  p.ops[length] = kEndOfCode;
  // A register's member read takes the site of its getproperty; without one it is a getlocal.
  for (int i = 0; i < length; ++i) {
    if ((p.ops[i] & 0xFFFF) != kLocalMember) continue;
    FusedRun& run = p.runs[p.ops[i] >> 16];
    const uint32_t property = p.ops[run.next];
    run.site = (property & 0xFFFF) == 0x66 ? property >> 16 : 0;
    if (run.site) {
      run.next = p.members[run.site].next;
    } else {
      p.ops[i] = code[i];
    }
  }
  // A counted loop whose body is one compound assignment: the end right after the assignment,
  // branching back to it, and counting another register than the one assigned.
  for (int i = 0; i < length; ++i) {
    const uint16_t end = p.ops[i] & 0xFFFF;
    if (end < kIncrementLocalsBranch || end >= kIncrementConstantBranch + 8) continue;
    const uint32_t endRun = p.ops[i] >> 16;
    const int target = p.runs[endRun].target;
    const uint16_t head = p.ops[target] & 0xFFFF;
    if (head < kLocalCompoundToLocal || head >= kLocalCompoundToLocal + 25) continue;
    FusedRun& run = p.runs[p.ops[target] >> 16];
    if (run.next != i || run.z == p.runs[endRun].z) continue;
    run.loopEnd = endRun;
    run.alone = head;
    run.end = end;
    p.ops[target] = kCompoundLoop | (p.ops[target] & 0xFFFF0000u);
  }
  return prepared_.get();
}

namespace as3_internal {

namespace {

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

}  // namespace

// Kept with the entries of bytecode methods, so that runMethod and the first check of prepared()
// stay inline in it.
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

}  // namespace as3_internal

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
  as3_internal::runMethod(this, self, nullptr, argCount, argAt, result, exception, outer, name);
}

}  // namespace flinta
