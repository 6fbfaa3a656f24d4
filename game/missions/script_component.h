#pragma once

// The compiled scripts of one level entity: each script parameter becomes a uniquely named global
// Lua function, started by parameter name as a script thread the entity owns. And the game's
// script host, which gives every level its sandboxed state and the entities their components.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/interned_string.h"
#include "game/level/script_host.h"
#include "game/missions/lua_vm.h"

namespace orlet {
class DataEntity;
}  // namespace orlet

// The name prefix of an entity's functions: "X_" + name + "_" + identity, every character that is
// not an ASCII letter or digit turned into "_", the name cut so that the prefix keeps 511
// characters at most.
std::string ScriptFunctionPrefix(const kovo::String& entityName, intptr_t identity);
// "function " + name + "(" + arguments + ")" + body + "\nend".
std::string ScriptFunctionText(const std::string& functionName, const kovo::String& arguments, const std::string& body);

class LuaScriptComponent : public ScriptComponent {
 public:
  explicit LuaScriptComponent(GameLuaVM* vm);
  // Releases the compiled functions (their threads stop): an entity's functions do not outlive it.
  ~LuaScriptComponent() override;
  LuaScriptComponent(const LuaScriptComponent&) = delete;
  LuaScriptComponent& operator=(const LuaScriptComponent&) = delete;

  // Compiles every non-empty script parameter of owner; true when at least one compiled.
  bool Compile(GameEntity* owner, const std::vector<std::pair<kovo::String, kovo::String>>& argumentNames) override;
  bool CompileRecord(orlet::DataEntity* owner, GameEntity* threadOwner,
                     const std::vector<std::pair<kovo::String, kovo::String>>& argumentNames);
  // True when a start was attempted (also when the handler already runs or no slot was free).
  bool Start(const kovo::String& function) override { return StartWithArgs(function, {}); }
  bool StartWithArgs(const kovo::String& function, const std::vector<ScriptArg>& args) override;
  // Every thread of the owner; true when one was stopped.
  bool StopAll() override;
  // The threads of that handler of the owner.
  bool Stop(const kovo::String& function) override;

  // The registry reference of a parameter's function: -1 when it did not compile, -2 without an
  // entry.
  int32_t GetFunctionRef(const kovo::String& parameter) const;

 private:
  struct Compiled {
    int32_t reference = -1;
    std::string global;
  };
  // The machine while it lives (null after it went).
  GameLuaVM* LiveVM() const { return life_.expired() ? nullptr : vm_; }

  GameLuaVM* vm_;
  std::weak_ptr<const GameLuaVM*> life_;
  GameEntity* owner_ = nullptr;
  std::unordered_map<std::string, Compiled> functions_;  // by lower-cased parameter name
};

// The script host the game installs on each level.
class LevelScriptHost : public ScriptHost {
 public:
  LevelScriptHost() = default;
  ~LevelScriptHost() override { CloseVM(); }

  LuaVM* OpenVM() override;
  void CloseVM() override;
  LuaVM* GetVM() override { return vm_.get(); }
  GameLuaVM* GetGameVM() { return vm_.get(); }
  std::unique_ptr<ScriptComponent> CreateScriptSet() override;

  // The host the game installs on its levels.
  static LevelScriptHost& GetGameHost();

 private:
  std::unique_ptr<GameLuaVM> vm_;
};
