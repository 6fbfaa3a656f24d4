#include "game/app/game_debug_hooks.h"

#include "game/app/game.h"

bool GameDebugSettingsHooks::IsTextureStreamingEnabled() { return Game::GetVideo().IsTextureStreaming(); }

void GameDebugSettingsHooks::SetTextureStreamingEnabled(bool enabled) { Game::GetVideo().SetTextureStreaming(enabled); }

bool GameDebugSettingsHooks::IsGeometryStreamingEnabled() { return Game::IsGeometryStreaming(); }

void GameDebugSettingsHooks::SetGeometryStreamingEnabled(bool enabled) { Game::SetGeometryStreaming(enabled); }
