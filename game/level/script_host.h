#pragma once

// The level's script host as the entities see it: one compiled script set per entity, whose
// named functions the entity calls on its events. The level scripting implements it.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/interned_string.h"

namespace orlet {
class DataEntity;
}  // namespace orlet

class GameEntity;

// An argument of a script call: a number or an entity (a null entity is nil).
struct ScriptArg {
  enum Kind : uint8_t { kNumber, kEntity };
  Kind kind = kNumber;
  double number = 0.0;
  GameEntity* entity = nullptr;
};

// The functions compiled from an entity's record.
class EntityScriptSet {
 public:
  virtual ~EntityScriptSet() = default;
  // Compiles the functions of record for owner; false when none compiled.
  virtual bool Compile(GameEntity* owner, const orlet::DataEntity* record) = 0;
  // Calls the named function; false when the set has none of that name.
  virtual bool Call(const kovo::String& function) = 0;
  virtual bool CallWithArgs(const kovo::String& function, const std::vector<ScriptArg>& args) = 0;
  // Ends the script threads the set started.
  virtual void StopThreads() = 0;
};

// The Lua state of the level.
class LuaVM {
 public:
  virtual ~LuaVM() = default;
  // Runs a chunk of text; false on a compile or run error.
  virtual bool DoString(const char* text) = 0;
};

class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  virtual std::unique_ptr<EntityScriptSet> CreateScriptSet() = 0;
  virtual LuaVM* GetVM() = 0;
  // The entity the trigger scripts see as the partner of the current enter or exit (null: none).
  virtual void SetTriggerPartner(GameEntity* partner) = 0;
  virtual GameEntity* GetTriggerPartner() const = 0;
};
