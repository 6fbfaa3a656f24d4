#pragma once

// The hooks of the running game over the subsystems that exist: the sound operations go to the
// sound manager (nothing while there is none). The shell's CreateGame installs them with
// Game::SetHooks; the subsystems that join later extend this class.

#include "game/app/game_hooks.h"

class RunningGameHooks : public StandardGameHooks {
 public:
  void PauseSoundGroup(const char* group, int fadeMs) override;
  void ResumeSoundGroup(const char* group, int fadeMs) override;
  void PauseAllSounds(int fadeMs) override;
  void SetAudioScale(float scale) override;
  // The listener stands at the camera manager's camera, brought up to date first; without one at
  // the origin, looking along the world's forward axis.
  void UpdateSound(uint32_t ms) override;

 private:
  bool m_listenerOnCamera = false;  // as last logged
};
