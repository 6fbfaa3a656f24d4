#include "game/level/script_host.h"

#include "game/level/game_level.h"

std::unique_ptr<EntityScriptSet> MakeEntityScripts(GameEntity* owner) {
  GameLevel* level = GameLevel::GetCurrent();
  ScriptHost* host = level != nullptr ? level->GetScriptHost() : nullptr;
  if (host == nullptr) return nullptr;
  std::unique_ptr<EntityScriptSet> scripts = host->CreateScriptSet();
  if (scripts != nullptr) scripts->Compile(owner, {});
  return scripts;
}
