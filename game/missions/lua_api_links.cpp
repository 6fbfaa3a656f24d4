/*
 * Gives the level scripts one process-wide set of links to the menu state and the event tracking,
 * with the game's own tracking used while none is installed.
 */
#include "game/missions/lua_api_links.h"

#include "game/tracking/game_tracking_manager.h"

void GameScriptTracking::TrackLoadingTime(int32_t value) {
  kovo::tracking::GameTrackingManager::GetInstance().TrackLoadingTime(value, false);
}

LuaApiLinks& LuaApiLinks::Get() {
  static LuaApiLinks links;
  return links;
}

ScriptMainMenu* LuaApiLinks::MainMenu() { return Get().mainMenu; }

ScriptTracking& LuaApiLinks::Tracking() {
  // Built on the first call even when another tracking is installed, and kept for the whole run,
  // so the returned reference stays valid.
  static GameScriptTracking running;
  return Get().tracking != nullptr ? *Get().tracking : running;
}
