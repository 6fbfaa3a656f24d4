#include "game/level/script_host.h"

#include "game/level/game_level.h"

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
