/*
 * Gives bytecode methods their member look-up and activation layout, and runs closures on top of
 * them. A closure's call goes through its method's callInScope, so a native replacement still
 * takes precedence over the bytecode. The closure holds its method, maker and scopes strongly, so
 * it marks them and drops stale ones itself.
 */
#include "libs/flinta/as3_function.h"

#include "libs/flinta/as_environment.h"
#include "libs/flinta/builtin_tables.h"

namespace flinta {

AS3Function::AS3Function(Player* player, abc_def* abc, int methodIndex)
    : ASFunction(player), abc_(abc), methodIndex_(methodIndex) {}

bool AS3Function::getMember(const StringI& name, ASValue* out) {
  if (getBuiltinMember(kBuiltinAS3Function, name, out)) return true;
  return ASFunction::getMember(name, out);
}

void as3FunctionCall(const FunctionCall& call) {
  ASValue::BoundMethod bound;
  if (!call.thisValue || !call.thisValue->getBoundMethod(&bound) || !bound.function) return;
  // The would-be this is not counted: three arguments give a count of 2, while none or one gives
  // 0.
  const int count = call.argCount > 1 ? call.argCount - 1 : 0;
  ASEnvironment env(bound.function->getPlayer(), count);
  // Arguments 1 to n-1 become the arguments, the first of them on top.
  for (int i = call.argCount - 1; i >= 1; --i) env.push(call.arg(i));
  call_method(call.result, *call.thisValue, &env, bound.thisObject, count, env.topIndex(), "call");
}

ObjectInfo* AS3Function::activationLayout() {
  if (activationLayout_) return activationLayout_.get();
  abc_def* abc = abc_.get();
  if (!abc) return nullptr;
  // Made only after the block is known to be alive, so a null answer is not cached.
  activationLayout_ = std::make_unique<ObjectInfo>(ObjectInfo::kScript);
  for (const traits_info& t : activationTraits) {
    const int kind = t.traitKind();
    if (kind != traits_info::kSlot && kind != traits_info::kConst) continue;
    abc->recordTraitName(t.name);
    const int id = abc->nameId(t.name);
    // When two traits share a name, the first keeps its slot.
    if (activationLayout_->getSlotIndex(id) < 0) activationLayout_->addSlotAt(id, StringI(abc->nameText(t.name)), t.slotId);
  }
  return activationLayout_.get();
}

AS3Closure::AS3Closure(Player* player, AS3Function* method, ASObject* maker, ScopeChain scopes)
    : ASFunction(player), method_(method), maker_(maker), scopes_(std::move(scopes)) {}

void AS3Closure::call(const FunctionCall& call) {
  if (!method_) return;
  FunctionCall inner = call;
  // Only the copy changes; the caller's call record stays as it was.
  if (!inner.thisObject) inner.thisObject = maker_.get();
  method_->callInScope(inner, &scopes_);
}

void AS3Closure::markReferences() {
  ASFunction::markReferences();
  if (method_) method_->markReachable();
  if (maker_) maker_->markReachable();
  for (const smart_ptr<ASObject>& scope : scopes_) {
    if (scope) scope->markReachable();
  }
}

void AS3Closure::clearRefs(int32_t stamp) {
  ASFunction::clearRefs(stamp);
  if (maker_ && maker_->stamp() < stamp) maker_ = nullptr;
  for (smart_ptr<ASObject>& scope : scopes_) {
    // Emptied in place, so the chain keeps its length and order; code walking it must accept null
    // entries.
    if (scope && scope->stamp() < stamp) scope = nullptr;
  }
}


}  // namespace flinta
