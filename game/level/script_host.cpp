#include "game/level/script_host.h"

#include <algorithm>
#include <vector>

#include "game/level/game_level.h"

namespace {
// Every live script machine: an entity that goes is forgotten by each, whichever level owns it.
std::vector<LuaVM*>& LiveMachines() {
  static std::vector<LuaVM*> machines;
  return machines;
}
}  // namespace

LuaVM::LuaVM() { LiveMachines().push_back(this); }

LuaVM::~LuaVM() {
  std::vector<LuaVM*>& machines = LiveMachines();
  machines.erase(std::remove(machines.begin(), machines.end(), this), machines.end());
}

void LuaVM::ForgetEntityEverywhere(GameEntity* entity) {
  for (LuaVM* machine : LiveMachines()) machine->ForgetEntity(entity);
}

std::unique_ptr<ScriptComponent> MakeEntityScripts(GameEntity* owner) { return MakeEntityScripts(owner, {}); }

LuaVM* GetLevelVM() {
  GameLevel* level = GameLevel::GetCurrent();
  ScriptHost* host = level != nullptr ? level->GetScriptHost() : nullptr;
  if (host != nullptr) return host->GetVM();
  // Without a script host the level's own Lua state runs the level's scripts.
  return level != nullptr ? level->GetLuaVM() : nullptr;
}

std::unique_ptr<ScriptComponent> MakeEntityScripts(
    GameEntity* owner, const std::vector<std::pair<kovo::String, kovo::String>>& argumentNames) {
  GameLevel* level = GameLevel::GetCurrent();
  ScriptHost* host = level != nullptr ? level->GetScriptHost() : nullptr;
  if (host == nullptr) return nullptr;
  std::unique_ptr<ScriptComponent> scripts = host->CreateScriptSet();
  if (scripts != nullptr) scripts->Compile(owner, argumentNames);
  return scripts;
}
