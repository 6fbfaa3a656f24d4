#pragma once

// Calls of built-in natives as scripts make them: the arguments on an environment's stack, the
// function taken from the global object, a built-in table or an object's members.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/player.h"

namespace flinta::testing {

// Calls a function value with `this` (object and value) and the arguments, first argument first.
inline ASValue callFunction(Player* player, const ASValue& function, ASObject* thisObject,
                            const std::vector<ASValue>& args, const ASValue* thisValue = nullptr,
                            ASObject* target = nullptr) {
  ASValue result;
  ASFunction* f = function.toFunction();
  EXPECT_NE(f, nullptr) << "not a function";
  if (!f) return result;
  ASEnvironment env(player);
  env.setTarget(target);
  for (int i = static_cast<int>(args.size()) - 1; i >= 0; --i) env.push(args[i]);
  FunctionCall call(&result, thisObject, &env, static_cast<int>(args.size()), env.topIndex(), "test");
  call.thisValue = thisValue;
  f->call(call);
  return result;
}

// A member of the player's global object, called.
inline ASValue callGlobal(Player* player, const char* name, const std::vector<ASValue>& args) {
  ASValue function;
  EXPECT_TRUE(player->getGlobal()->getMember(StringI(name), &function)) << name;
  return callFunction(player, function, nullptr, args);
}

// A method of a built-in table on a primitive value.
inline ASValue callPrimitive(Player* player, int table, const ASValue& self, const char* name,
                             const std::vector<ASValue>& args) {
  ASValue function;
  EXPECT_TRUE(getBuiltinMember(table, StringI(name), &function)) << name;
  return callFunction(player, function, nullptr, args, &self);
}

// A method found through an object's member lookup, called on it.
inline ASValue callMember(Player* player, ASObject* object, const char* name, const std::vector<ASValue>& args,
                          ASObject* target = nullptr) {
  ASValue function;
  EXPECT_TRUE(object->getMember(StringI(name), &function)) << name;
  return callFunction(player, function, object, args, nullptr, target);
}

inline ASValue num(double d) { return ASValue(d); }
inline ASValue str(const char* s) { return ASValue(s); }
inline ASValue obj(ASObject* o) { return ASValue(o); }

// A value as the tests compare it: "undefined", "null", numbers and texts as they print.
inline std::string show(const ASValue& v) {
  if (v.isUndefined()) return "undefined";
  if (v.isNull()) return "null";
  if (v.isString()) return std::string("'") + v.toCStr() + "'";
  return v.convertToString().c_str();
}

}  // namespace flinta::testing
