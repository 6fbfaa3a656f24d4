#pragma once

#include <memory>

#include "game/app/debug_settings.h"

// The debug items' reach into the running game: "Enable Texture streaming" moves the texture
// loader's switch through the Game's graphics, "Enable Geometry streaming" the Game's own switch
// (the one behind the "GeometryStreaming" option). The level and car layers derive from it for
// ApplyLevelSettings and ApplyPlayerInput. The Game installs one in InitGame and removes it at
// shutdown.
class GameDebugSettingsHooks : public DebugSettingsHooks {
 public:
  bool IsTextureStreamingEnabled() override;
  void SetTextureStreamingEnabled(bool enabled) override;
  bool IsGeometryStreamingEnabled() override;
  void SetGeometryStreamingEnabled(bool enabled) override;
};
