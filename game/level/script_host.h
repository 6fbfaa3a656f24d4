#pragma once

// The level's script host as the entities see it: one compiled script set per entity, whose
// named functions the entity calls on its events. The level scripting implements it.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/interned_string.h"

struct lua_State;

namespace orlet {
class DataEntity;
}  // namespace orlet

class GameEntity;

// An argument handed to a new script thread: an integer (pushed as a Lua integer), a float
// (widened to a Lua number) or a string (a null one is the empty string).
struct ScriptArg {
  enum Kind : uint8_t { kInteger = 0, kFloat = 1, kString = 3 };
  Kind kind = kInteger;
  int32_t integer = 0;
  float number = 0.0f;
  kovo::String text;
};

// The functions compiled from an entity's record.
class ScriptComponent {
 public:
  virtual ~ScriptComponent() = default;
  // Compiles every non-empty script parameter of owner into a function of that parameter's
  // name, with the argument names given for it (parameter name, argument list); false when none
  // compiled.
  virtual bool Compile(GameEntity* owner,
                       const std::vector<std::pair<kovo::String, kovo::String>>& argumentNames) = 0;
  // Starts the named function as a script thread of the owner; false when the set has none of
  // that name.
  virtual bool Start(const kovo::String& function) = 0;
  virtual bool StartWithArgs(const kovo::String& function, const std::vector<ScriptArg>& args) = 0;
  // Ends the script threads the set started.
  // Ends every script thread of the owner, or those of the named function; true when one ended.
  virtual bool StopAll() = 0;
  virtual bool Stop(const kovo::String& function) = 0;
};

// The Lua state of the level.
class LuaVM {
 public:
  LuaVM();
  virtual ~LuaVM();
  // A copy is a machine of its own, known to the entities' destructors as such.
  LuaVM(const LuaVM&) : LuaVM() {}
  LuaVM& operator=(const LuaVM&) { return *this; }
  // Runs a chunk of text; false on a compile or run error.
  virtual bool DoString(const char* text) = 0;
  // Advances the script threads by ms.
  virtual void Update(uint32_t ms) { (void)ms; }
  // A full garbage collection.
  virtual void CollectGarbage() {}
  // The Lua state (null for a machine without one).
  virtual lua_State* GetState() { return nullptr; }
  // The entity the running scripts see as their other one (code -3), e.g. the partner of a
  // trigger's enter or exit while its handler starts (null: none).
  virtual void SetOtherEntity(GameEntity* entity) = 0;
  virtual GameEntity* GetOtherEntity() const = 0;
  // An entity is going: nothing of this machine may name it afterwards (its own threads stop,
  // threads that see it as their other entity see none).
  virtual void ForgetEntity(GameEntity* entity) = 0;
  // Tells every live machine that the entity is going (called by the entity's destructor).
  static void ForgetEntityEverywhere(GameEntity* entity);
};

class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  // Makes the level's Lua state with the game's functions registered (the one GetVM answers
  // until CloseVM); null when it cannot be made.
  virtual LuaVM* OpenVM() = 0;
  // A full collection, then the state goes.
  virtual void CloseVM() = 0;
  virtual std::unique_ptr<ScriptComponent> CreateScriptSet() = 0;
  virtual LuaVM* GetVM() = 0;
};

// Creates the script set of owner on the current level's script host and compiles its script
// parameters; null without a level or script host, so that the entity's script calls do nothing.
std::unique_ptr<ScriptComponent> MakeEntityScripts(GameEntity* owner);
// The same with the argument names of some functions (function name, argument name).
std::unique_ptr<ScriptComponent> MakeEntityScripts(
    GameEntity* owner, const std::vector<std::pair<kovo::String, kovo::String>>& argumentNames);
// The current level's script machine (its script host's), or null.
LuaVM* GetLevelVM();
