#pragma once

// The built-in classes of ActionScript 2 as scripts see them: the members of a player's global
// object, the methods every object, number and boolean shares (built-in tables 0, 2 and 3), the
// way natives read their arguments, and the link to the interval timers that setInterval starts.

#include "libs/flinta/as_value.h"

namespace flinta {

class ASObject;
class Player;
class Root;

// Fills a new player's global object with the built-in classes and functions, in their order.
void installAS2Globals(Player* player, ASObject* global);
// Built-in tables 0 (every object), 2 (numbers) and 3 (booleans).
void fillObjectMethodTables();

// The math object (made by the ActionScript 3 core, whose Math class copies it).
ASObject* createMathObject(Player* player);

// Argument reading shared by the natives.
// The value's own text for strings, the empty text for every other kind.
const String& stringOnly(const ASValue& value);
// The player a call runs for: the environment's, else that of `this`; null without either.
Player* callPlayer(const FunctionCall& call);
// Stores a new object as the call's result (the result holds the reference).
void setNewObjectResult(const FunctionCall& call, ASObject* made);

// The two forms of setInterval's arguments, resolved: the target value (undefined in the function
// form), the callback, and the index of the interval argument. False when there is no callback
// function or no interval argument.
struct IntervalRequest {
  ASValue target;
  ASValue callback;
  int intervalArg = -1;
};
bool resolveIntervalCall(const FunctionCall& call, IntervalRequest* out);

}  // namespace flinta
