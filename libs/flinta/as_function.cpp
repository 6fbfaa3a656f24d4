/*
 * Looks up members and runs calls for the two kinds of ActionScript 2 function object. Both try a
 * built-in table before the ASFunction lookup, so a built-in name wins over a script's own member.
 * A native function hands the call record to its callback, and nativeFunctionCall enters that same
 * path with another this object and shifted arguments.
 */
#include "libs/flinta/as_function.h"

#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/player.h"

namespace flinta {

bool ASCppFunction::getMember(const StringI& name, ASValue* out) {
  if (getBuiltinMember(kBuiltinCppFunction, name, out)) return true;
  return ASFunction::getMember(name, out);
}

void ASCppFunction::call(const FunctionCall& call) {
  if (!callback_) return;
  call.userData = userData_;
  callback_(call);
}

ASScriptFunction::ASScriptFunction(Player* player, const smart_ptr_counted_buffer& actions, int startOffset,
                                   const array<WithStackEntry>& withStack)
    : ASFunction(player), actions_(actions), withStack_(withStack), startOffset_(startOffset) {}

bool ASScriptFunction::getMember(const StringI& name, ASValue* out) {
  if (getBuiltinMember(kBuiltinScriptFunction, name, out)) return true;
  return ASFunction::getMember(name, out);
}

void nativeFunctionCall(const FunctionCall& call) {
  ASObject* self = call.thisObject;
  if (!self || !self->is(kClassCppFunction) || call.argCount < 1) return;
  auto* function = static_cast<ASCppFunction*>(self);
  // Keeps the function alive while its callback runs, since the callback may drop the last other
  // reference to it.
  smart_ptr<ASObject> hold = function;
  ASEnvironment env(function->getPlayer(), call.argCount - 1);
  // Arguments 1 to n-1 become the arguments, the first of them on top.
  for (int i = call.argCount - 1; i >= 1; --i) env.push(call.arg(i));
  ASObject* newThis = call.arg(0).toObject();
  function->call(FunctionCall(call.result, newThis, &env, call.argCount - 1, env.topIndex(), call.name));
}

void scriptFunctionCall(const FunctionCall& call) { (void)call; }

}  // namespace flinta
