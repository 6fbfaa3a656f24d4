#pragma once

// The start and end of the game's Flash player: the memory hooks over the engine allocator, the
// one FlashHost, the render-handler factory and the anti-aliased shape edges.

#include <cstdint>

#include "game/app/game_hooks.h"
#include "game/ui/flash_host.h"

namespace kovo::ui {

struct FlashPlayerSettings {
  // The first glyph atlas and the rasterising scale (the performance settings' Flash values).
  int glyphCacheWidth = 1024;
  int glyphCacheHeight = 1024;
  float scale = 1.0f;
  // The bitmap fonts' atlas.
  int bitmapGlyphWidth = 64;
  int bitmapGlyphHeight = 64;
  // 1 on single-texture devices, else 4.
  int texturesPerBatch = 4;
  // Anti-aliased fill edges of shapes.
  bool antialiasedEdges = false;
  // Without the renderer (a process that draws nothing).
  bool withRenderer = true;
};

// Starts the player once; false (nothing changed) when it runs already or could not start.
bool StartFlashPlayer(const FlashPlayerSettings& settings);
// Ends what StartFlashPlayer started: the player, its renderer, the host and the memory hooks.
void StopFlashPlayer();
// The game's start of the player from what its first frame's initialisation hands its hooks, with
// the project's own Flash techniques (techniqueFolder, null: none) searched after the game data.
bool StartGameFlashPlayer(const GameHooks::FlashPlayerStart& start, const char* techniqueFolder, bool withRenderer = true);
// The host of the running player; null when the game did not start it.
FlashHost* GetFlashHost();

}  // namespace kovo::ui
