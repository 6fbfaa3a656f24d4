/*
 * Passes the debug items' streaming switches straight to the Game and its graphics, keeping no
 * copy of either value here.
 */
#include "game/app/game_debug_hooks.h"

#include "game/app/game.h"

namespace {

GameDebugSettingsHooks::Maker g_maker = nullptr;

}  // namespace

// Affects only later Make calls; null brings back the plain class.
void GameDebugSettingsHooks::SetMaker(Maker maker) { g_maker = maker; }

// A null result from the maker is passed on, not replaced.
std::unique_ptr<GameDebugSettingsHooks> GameDebugSettingsHooks::Make() {
  return g_maker != nullptr ? g_maker() : std::make_unique<GameDebugSettingsHooks>();
}

bool GameDebugSettingsHooks::IsTextureStreamingEnabled() { return Game::GetVideo().IsTextureStreaming(); }

void GameDebugSettingsHooks::SetTextureStreamingEnabled(bool enabled) { Game::GetVideo().SetTextureStreaming(enabled); }

bool GameDebugSettingsHooks::IsGeometryStreamingEnabled() { return Game::IsGeometryStreaming(); }

void GameDebugSettingsHooks::SetGeometryStreamingEnabled(bool enabled) { Game::SetGeometryStreaming(enabled); }
