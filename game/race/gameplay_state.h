#pragma once

// The gameplay state as the race and the level scripts read and set it: the race sub-state,
// whether the start-of-race intro runs, the busted flag the police chase sets, the particle-effects
// switch, and the intro, cinematic and outro set-up the scripts stage. GS_GamePlay implements it.
// At most one is current; the race code, the level and the scripts reach it through
// GameplayState::GetCurrent.

#include <cstdint>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "game/level/game_level.h"

class CameraEntity;
class GameEntity;
namespace orlet {
class Group;
class Movie;
}  // namespace orlet

class GameplayState : public LevelGameplayView {
 public:
  // The sub-states the race code tests.
  enum SubState : int32_t {
    kSubStateNone = 0,
    kSubStateIntro = 1,
    kSubStateRacing = 2,
    kSubStateResults = 3,
    kSubStateOutro = 6,
    kSubStateRaceOver = 7,
  };

  // An outro the scripts name: its movie, the camera entity, the movie track the player's car
  // takes, and a group of entities (none: null).
  struct OutroDescription {
    kovo::String movie;
    kovo::String camera;
    int32_t track = 1;
    orlet::Group* group = nullptr;
  };

  // Becomes current unless another state already is.
  GameplayState();
  // Stops being current when it is.
  ~GameplayState() override;
  GameplayState(const GameplayState&) = delete;
  GameplayState& operator=(const GameplayState&) = delete;

  // The current gameplay state, null outside gameplay.
  static GameplayState* GetCurrent();

  int32_t GetSubState() const override { return subState_; }
  void SetSubState(int32_t subState) override { subState_ = subState; }
  bool HasParticleEffects() const override { return particleEffects_; }
  void SetParticleEffects(bool on) { particleEffects_ = on; }
  // Frames the state has drawn since it was made (a resume shows no pause screen over a race not
  // yet seen); it stops counting at its maximum.
  uint32_t GetFramesDrawn() const { return framesDrawn_; }
  void CountFrameDrawn() {
    if (framesDrawn_ != UINT32_MAX) ++framesDrawn_;
  }

  bool IsIntroRunning() const { return introRunning_; }
  void SetIntroRunning(bool running) { introRunning_ = running; }
  bool IsBusted() const { return busted_; }
  void SetBusted(bool busted) { busted_ = busted; }

  // --- What the level scripts stage ---
  // The intro: its movie (already playing), the script's two camera entities, the seven values.
  virtual void SetIntroMovie(orlet::Movie* movie) = 0;
  virtual void SetIntroCamera(CameraEntity* camera, GameEntity* decoCamera) = 0;
  virtual void SetIntroMarks(const int32_t marks[7]) = 0;
  // The intro's graded start: the HUD's quick-time prompt, the event marked running.
  virtual void StartIntroQte() = 0;
  virtual void SetIntroEngineSound(bool on) = 0;
  // Freezes or resumes the intro film with its sounds (the HUD's tutorial pop-ups).
  virtual void SetIntroPaused(bool paused) = 0;
  // The intro's motion-blur value eased from one value to another over ms (0: at once).
  virtual void StartMotionBlur(float from, float to, uint32_t ms) = 0;
  // A scripted cinematic with the player's car on the movie's track; false without the movie or
  // its track.
  // group: entities updated each frame while it plays (the outro group), forgotten at its end.
  virtual bool PlayCinematic(const kovo::String& movieName, const kovo::String& cameraName, int32_t track,
                             orlet::Group* group) = 0;
  virtual void FinishCinematic() = 0;
  // The lose and win outros, and the third set (empty names when the script gave none).
  virtual void SetOutroMovieParams(const OutroDescription& lose, const OutroDescription& win) = 0;
  virtual void SetThirdOutro(const OutroDescription& third) = 0;
  virtual void SetBackgroundOutroChunks(int32_t environmentId, GameEntity* first, GameEntity* second,
                                        GameEntity* third, const kovo::math::Vec3& offset) = 0;
  // The named parameter of the entity's model passes eased from one value to another over ms.
  virtual void SetOutroTrails(GameEntity* entity, const kovo::String& parameter, float from, float to,
                              int32_t ms) = 0;
  // The white flash: 1 fading to 0 over ms (0 does nothing).
  virtual void FlashScreen(uint32_t ms) = 0;
  // The race ends at the next update.
  virtual void RequestEndLevel() = 0;

 private:
  int32_t subState_ = kSubStateNone;
  bool introRunning_ = false;
  bool busted_ = false;
  bool particleEffects_ = true;
  uint32_t framesDrawn_ = 0;
};
