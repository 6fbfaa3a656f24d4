#pragma once

// ActionScript 2 paths and variables: "a.b.c", "/a/b", "../x" and "_root.menu:score" resolved
// from an object, and a variable name resolved through an environment's with-stack, its local
// variables, its target, a few special names and the global object. Paths are walked in a loop,
// so a path of any length needs no deeper stack.

#include "libs/flinta/array.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/player_string.h"

namespace flinta {

class ASEnvironment;
class ASObject;
struct WithStackEntry;

// The object the path names from start, or null. A leading '/' starts at the current root's
// root clip.
ASObject* findTarget(ASObject* start, const String& path);
// A string value is a path, an object value is that object; anything else gives null.
ASObject* findTarget(ASObject* start, const ASValue& value);
// Splits "path:variable" or "path.variable"; false when the name has neither separator.
bool parsePath(const String& name, String* path, String* variable);
// The variable's value, undefined when it is not found; withIndex (may be null) receives the
// with-stack entry that held it.
ASValue getVariable(ASEnvironment* env, const String& name, const array<WithStackEntry>& withStack, int* withIndex);
// The same without path syntax.
ASValue getVariableRaw(ASEnvironment* env, const String& name, const array<WithStackEntry>& withStack,
                       int* withIndex);
// The index of a local variable (names compared byte for byte), -1 when absent. A local with an
// empty name starts a function's frame: the search stops there unless boundaries are ignored.
int findLocal(ASEnvironment* env, const String& name, bool ignoreBoundaries);

}  // namespace flinta
