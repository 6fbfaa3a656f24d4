/*
 * Starts and stops the single Flash player of the process. The settings become the player's
 * parameters, with the host and a factory for the renderer, and StartGameFlashPlayer fills them
 * from the game's start values. The host lives in a function-local static and its presence means
 * "started by us", so the start, the stop and GetFlashHost all go by it.
 */
#include "game/ui/flash_player.h"

#include <memory>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/stream/stream_mgr.h"
#include "game/ui/flash_render_handler.h"
#include "libs/flinta/memory.h"
#include "libs/flinta/mesh_set.h"
#include "libs/flinta/player.h"
#include "libs/flinta/system.h"

namespace kovo::ui {

namespace {

std::unique_ptr<FlashHost>& Host() {
  static std::unique_ptr<FlashHost> host;
  return host;
}

// The movies' timers run on the game logic's clock.
uint64_t LogicTickMs() { return GetLogicTickMs(); }

}  // namespace

bool StartFlashPlayer(const FlashPlayerSettings& settings) {
  // A player context that someone else started also counts as running, although there is no host
  // then.
  if (Host() != nullptr || flinta::playerContext() != nullptr) return false;
  // Blocks go back to the hooks that made them: installed before the player allocates.
  flinta::setMemoryHooks(FlashAllocHook, FlashFreeHook);
  flinta::setTickSource(LogicTickMs);
  Host() = std::make_unique<FlashHost>();
  // Has to come before initialize: the handler factory reads this limit when it creates the
  // renderer.
  SetFlashTexturesPerBatch(settings.texturesPerBatch);
  flinta::InitParams params;
  params.host = Host().get();
  params.glyphTextureWidth = settings.glyphCacheWidth;
  params.glyphTextureHeight = settings.glyphCacheHeight;
  params.bitmapGlyphTextureWidth = settings.bitmapGlyphWidth;
  params.bitmapGlyphTextureHeight = settings.bitmapGlyphHeight;
  params.glyphScale = settings.scale;
  params.createRenderHandler = settings.withRenderer ? CreateFlashRenderHandler : nullptr;
  if (!flinta::initialize(params)) {
    log::Print("FlashPlayer: the Flash player did not start\n");
    // Without this reset the next start would be refused as already running.
    Host().reset();
    return false;
  }
  flinta::setAntialiasedFillEdges(settings.antialiasedEdges);
  log::Print("FlashPlayer: started, glyph cache %dx%d, %d texture(s) a batch\n", settings.glyphCacheWidth,
             settings.glyphCacheHeight, settings.texturesPerBatch);
  return true;
}

void StopFlashPlayer() {
  if (Host() == nullptr) return;
  // The player was given a raw pointer to the host, so it ends before the host is deleted.
  flinta::shutdown();
  Host().reset();
  flinta::setAntialiasedFillEdges(false);
}

bool StartGameFlashPlayer(const GameHooks::FlashPlayerStart& start, const char* techniqueFolder, bool withRenderer) {
  if (techniqueFolder != nullptr) stream::StreamMgr::GetInstance().Mount(String(techniqueFolder), String("xml"));
  FlashPlayerSettings settings;
  settings.glyphCacheWidth = start.glyphCacheWidth;
  settings.glyphCacheHeight = start.glyphCacheHeight;
  settings.bitmapGlyphWidth = start.bitmapGlyphWidth;
  settings.bitmapGlyphHeight = start.bitmapGlyphHeight;
  settings.scale = start.scale;
  settings.texturesPerBatch = start.texturesPerBatch;
  settings.antialiasedEdges = start.antialiasedEdges;
  settings.withRenderer = withRenderer;
  return StartFlashPlayer(settings);
}

FlashHost* GetFlashHost() { return Host().get(); }

}  // namespace kovo::ui
