/*
 * Resolves ActionScript 2 names in two layers. getVariable cuts the last name off with parsePath,
 * walks the rest with findTarget and reads the last name from the object found; a name that does
 * not split goes to getVariableRaw instead. The raw lookup works outwards from the innermost
 * with-stack entry to the global object and stops at the first hit. Members are read through
 * readMember in both layers, so a name means the same as a path step and as a plain variable. No
 * state is kept between calls.
 */
#include "libs/flinta/target_path.h"

#include <cstring>

#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/character.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/standard_members.h"

namespace flinta {
namespace {

// Compared with what getStandardMember(name) returns, so these must agree with its numbering, or
// getVariableRaw answers a special name with the wrong object.
constexpr int kMemberThisName = 34;
constexpr int kMemberRootName = 35;
constexpr int kMemberLevel0Name = 38;
constexpr int kMemberGlobalName = 39;
constexpr int kMemberStageName = 40;

// Standard member first, then the object's members.
bool readMember(ASObject* object, const String& name, ASValue* out) {
  // Callers hand over player->getGlobal() unchecked; a null object counts as "not found".
  if (!object) return false;
  const int id = getStandardMember(name);
  if (id >= 0 && object->getStandardMember(id, out)) return true;
  return object->getMember(StringI(name), out);
}

ASObject* currentRootClip(Player* player) {
  Root* root = player ? player->getRoot() : nullptr;
  return root ? root->getRootMovie() : nullptr;
}

// The separator of the first name of a path: the first '/', else the first '.' that is not part
// of ".." and follows a name (so "." alone names the object itself).
const char* findSeparator(const char* path) {
  // A slash anywhere ahead wins over an earlier dot: in "a.b/c" the first name is "a.b".
  if (const char* slash = std::strchr(path, '/')) return slash;
  if (*path == '\0') return nullptr;
  // Starting at the second character keeps p[-1] inside the string and lets a leading dot belong
  // to the name.
  for (const char* p = path + 1; *p; ++p) {
    if (*p == '.' && p[1] != '.' && p[-1] != '.') return p;
  }
  return nullptr;
}

}  // namespace

ASObject* findTarget(ASObject* start, const String& path) {
  const char* cursor = path.c_str();
  if (*cursor == '\0') return start;
  ASObject* current = start;
  if (*cursor == '/') {
    current = currentRootClip(start ? start->getPlayer() : nullptr);
    ++cursor;
  }
  // A trailing separator ends the loop with the last object found, so "/a/" gives the same as "/a"
  // and "/" alone gives the root clip. A step whose value is no object makes current null and ends
  // the walk too.
  while (current && *cursor) {
    const char* separator = findSeparator(cursor);
    const int length = separator ? static_cast<int>(separator - cursor) : static_cast<int>(std::strlen(cursor));
    ASValue value;
    if (!readMember(current, String(cursor, length), &value)) return nullptr;
    current = value.toObject();
    if (!separator) return current;
    cursor = separator + 1;
  }
  return current;
}

ASObject* findTarget(ASObject* start, const ASValue& value) {
  if (ASObject* object = value.toObject()) return object;
  if (value.kind() == ASValue::kSharedString || value.kind() == ASValue::kOwnedString) {
    return findTarget(start, value.toString());
  }
  return nullptr;
}

bool parsePath(const String& name, String* path, String* variable) {
  const char* text = name.c_str();
  // The last colon is preferred to any dot: "_root.menu:score" gives "_root.menu" and "score".
  const char* colon = std::strrchr(text, ':');
  if (colon) {
    int pathLength = static_cast<int>(colon - text);
    // "/a/:x" gives "/a", while "/:x" keeps its single slash, which names the root clip.
    if (pathLength > 1 && colon[-1] == '/') --pathLength;
    *path = String(text, pathLength);
    *variable = String(colon + 1);
    return true;
  }
  const char* dot = std::strrchr(text, '.');
  if (!dot) return false;
  *path = String(text, static_cast<int>(dot - text));
  *variable = String(dot + 1);
  return true;
}

ASValue getVariable(ASEnvironment* env, const String& name, const array<WithStackEntry>& withStack, int* withIndex) {
  String path;
  String variable;
  // Only this branch can set withIndex; for a name with a path it stays as the caller left it.
  if (!parsePath(name, &path, &variable)) return getVariableRaw(env, name, withStack, withIndex);
  Player* player = env ? env->getPlayer() : nullptr;
  ASObject* target = env ? env->getTarget() : nullptr;
  ASObject* found = target ? findTarget(target, path) : nullptr;
  // A path that leads nowhere from the target gets a second try from the global object.
  if (!found && player) found = findTarget(player->getGlobal(), path);
  ASValue value;
  if (found) readMember(found, variable, &value);
  return value;
}

ASValue getVariableRaw(ASEnvironment* env, const String& name, const array<WithStackEntry>& withStack,
                       int* withIndex) {
  ASValue value;
  for (int i = withStack.size() - 1; i >= 0; --i) {
    ASObject* object = withStack[i].object.get();
    if (object && readMember(object, name, &value)) {
      if (withIndex) *withIndex = i;
      return value;
    }
  }
  if (!env) return value;
  const int local = findLocal(env, name, true);
  if (local >= 0) return env->localVariables()[local].value;
  // The target's own members come before the special names below, so a member of the same name
  // hides them.
  ASObject* target = env->getTarget();
  if (target && readMember(target, name, &value)) return value;
  Player* player = env->getPlayer();
  switch (getStandardMember(name)) {
    case kMemberThisName:
      value.setObject(target && target->is(kClassCharacter) ? target : nullptr);
      return value;
    case kMemberRootName:
    case kMemberLevel0Name:
      value.setObject(currentRootClip(player));
      return value;
    case kMemberGlobalName:
      value.setObject(player ? player->getGlobal() : nullptr);
      return value;
    case kMemberStageName:
      value.setObject(player ? player->getStage() : nullptr);
      return value;
    default:
      break;
  }
  if (player) readMember(player->getGlobal(), name, &value);
  return value;
}

int findLocal(ASEnvironment* env, const String& name, bool ignoreBoundaries) {
  if (!env) return -1;
  array<ASEnvironment::LocalVariable>& locals = env->localVariables();
  // Backwards, so the newest of several locals with one name wins. With locals x, "", y a search
  // for x gives -1, or 0 when boundaries are ignored.
  for (int i = locals.size() - 1; i >= 0; --i) {
    const String& localName = locals[i].name;
    if (localName.length() == 0) {
      if (!ignoreBoundaries) return -1;
      continue;
    }
    if (std::strcmp(localName.c_str(), name.c_str()) == 0) return i;
  }
  return -1;
}

}  // namespace flinta
