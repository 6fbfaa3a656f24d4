#include "game/missions/lua_api_links.h"

#include "engine/core/log.h"
#include "game/tracking/game_tracking_manager.h"

void HudUntilIntroMinimap::Init() { kovo::log::Print("lua: IntroMinimapInit (no intro mini-map yet)"); }
void HudUntilIntroMinimap::Start(bool, int32_t) { kovo::log::Print("lua: IntroMinimapStart (no intro mini-map yet)"); }
void HudUntilIntroMinimap::End() { kovo::log::Print("lua: IntroMinimapEnd (no intro mini-map yet)"); }

namespace {
void LogMove(const char* move) { kovo::log::Print("lua: %s (the car has no scripted move yet)", move); }
}  // namespace

void CarMovesUntilScriptedMoves::StartAutoDrift(kovo::cars::CarEntity*, float, int32_t) { LogMove("StartAutoDrift"); }
void CarMovesUntilScriptedMoves::StopAutoDrift(kovo::cars::CarEntity*) { LogMove("StopAutoDrift"); }
void CarMovesUntilScriptedMoves::EndStunt(kovo::cars::CarEntity*) { LogMove("EndStunt"); }
void CarMovesUntilScriptedMoves::Stop(kovo::cars::CarEntity*, bool) { LogMove("StopUserCar"); }
void CarMovesUntilScriptedMoves::SetOutOfFuel(kovo::cars::CarEntity*, bool) { LogMove("SetPlayerOutOfFuel"); }
void CarMovesUntilScriptedMoves::RefillFuel(kovo::cars::CarEntity*) { LogMove("RefillPlayerFuel"); }
void CarMovesUntilScriptedMoves::SetReverb(kovo::cars::CarEntity*, bool) { LogMove("ActivateReverb"); }
void CarMovesUntilScriptedMoves::SetAdditionalDriftFriction(kovo::cars::CarEntity*, float, float) {
  LogMove("SetAdditionalDriftFrictionMultiplier");
}
void CarMovesUntilScriptedMoves::SetCarAsHit(kovo::cars::CarEntity*) { LogMove("SetCarAsHit"); }

void GameScriptTracking::TrackLoadingTime(int32_t value) {
  kovo::tracking::GameTrackingManager::GetInstance().TrackLoadingTime(value, false);
}

LuaApiLinks& LuaApiLinks::Get() {
  static LuaApiLinks links;
  return links;
}

ScriptMainMenu* LuaApiLinks::MainMenu() { return Get().mainMenu; }

ScriptTracking& LuaApiLinks::Tracking() {
  static GameScriptTracking running;
  return Get().tracking != nullptr ? *Get().tracking : running;
}

ScriptCarMoves& LuaApiLinks::CarMoves() {
  static CarMovesUntilScriptedMoves standIn;
  return Get().carMoves != nullptr ? *Get().carMoves : standIn;
}

ScriptIntroMinimap& LuaApiLinks::IntroMinimap() {
  static HudUntilIntroMinimap standIn;
  return Get().introMinimap != nullptr ? *Get().introMinimap : standIn;
}
