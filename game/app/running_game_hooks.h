#pragma once

// The hooks of the running game over the subsystems of the app layer: the sound operations go to
// the sound manager (nothing while there is none), the memory-warning purge to the caches, the
// loading screen to the Flash UI bridge. The level's and the executable's hooks derive from it and
// implement the rest; the shell's CreateGame installs them with Game::SetHooks.

#include "game/app/game_hooks.h"

class RunningGameHooks : public GameHooks {
 public:
  void PauseSoundGroup(const char* group, int fadeMs) override;
  void ResumeSoundGroup(const char* group, int fadeMs) override;
  void PauseAllSounds(int fadeMs) override;
  void SetAudioScale(float scale) override;
  // The listener stands at the camera manager's camera, brought up to date first; without one at
  // the origin, looking along the world's forward axis.
  void UpdateSound(uint32_t ms) override;
  // Every cache that exists, in this order: the animation cache, the level's Lua state, then the
  // textures nobody uses any more (an animation let go of frees its textures for this purge).
  void PurgeCaches() override;
  bool IsLoadingScreenShown() override;
  // The installed Flash overlay takes input first and draws over the states.
  bool OverlayOnInput(const InputActionEvent& event) override;
  void RenderOverlays() override;
  // The Game's own debug items.
  std::unique_ptr<GameDebugSettingsHooks> CreateDebugSettingsHooks() override;
  // The promotion layer: a free-cash offer or an interstitial on screen, the in-game browser.
  bool IsOfferWallShowing() override;
  bool IsBrowserShowing() override;

 private:
  bool m_listenerOnCamera = false;  // as last logged
};
