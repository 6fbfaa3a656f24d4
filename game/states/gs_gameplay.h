#pragma once

// The game state that runs one race: initialisation, the intro with the graded start, play, a
// white fade into the lose or win outro, and the end of the race, then back to the garage
// through a loading state. It owns nothing of the race: the level, the race manager, the cars and
// the HUD belong to their own systems; the state sequences them. The race code and the level
// reach it as the current GameplayState.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/interned_string.h"
#include "engine/ext/transitions.h"
#include "game/app/game_state.h"
#include "game/race/gameplay_state.h"
#include "game/states/post_effects.h"
#include "game/states/start_qte.h"

class GameLevel;
class MaterialEntity;
class RacerEntity;

namespace orlet {
class Entity;
class Movie;
}

namespace kovo::states {

// What the state calls on its neighbours that are not built yet or live elsewhere (the HUD
// movie's root, the mission manager, the garage, the chunk sequencer, the clock). The defaults
// reach the real pieces where they exist; tests record.
class GameplayServices {
 public:
  virtual ~GameplayServices() = default;
  // Monotonic milliseconds: the end-of-race clock never follows the wall clock back.
  virtual uint64_t NowMs();

  // The HUD movie's root.
  virtual void HudSetVisible(bool visible);
  virtual void HudShowBoostIntro(bool withBoost);
  virtual void HudStartQte();
  virtual void HudUpdateProgress(float progress);
  virtual void HudStartFinishAnimation(const char* kind, const char* text);
  virtual void HudSetPreRaceCutScene(bool on);
  // MainHud::UpdateTimeCombo.
  virtual void HudAdvance(uint32_t ms);

  // The mission manager: the current quest, its end and the result flag.
  virtual bool HasQuest();
  virtual void FailQuest();
  virtual void CompleteQuest();
  virtual void ClearCurrentQuest();
  virtual bool WasQuestSuccessful() { return questSucceeded_; }
  void SetQuestResult(bool succeeded) { questSucceeded_ = succeeded; }
  virtual bool IsWelcomeScreenShown() { return false; }

  // Once per race: the sequencer's spawned chunks and the garage's display cars.
  virtual void ResetTrackChunks() {}
  virtual void ReleaseGarageCars() {}

  // The loading state that takes the player back to the garage (next state 1, the main menu).
  virtual GameStatePtr CreateGarageLoadingState();

 protected:
  bool questSucceeded_ = false;
};

class GS_GamePlay : public GameState, public GameplayState {
 public:
  static constexpr const char* kGarageLibrary = "garagelib.bliborlet";
  static constexpr const char* kGarageLevel = "qf_garage.borlet";
  static constexpr int32_t kNextStateMainMenu = 1;
  static constexpr uint32_t kIntroStepMs = 36;
  static constexpr uint32_t kPlayStepMs = 20;
  static constexpr uint32_t kOutroStepMs = 33;
  static constexpr int64_t kResultsDelayMs = 501;
  static constexpr int32_t kCameraSettleMs = 1000;

  // The full sub-state list; GameplayState names the ones the race code tests.
  enum : int32_t {
    kInit = 0,
    kIntro = 1,
    kPlaying = 2,
    kLoseFade = 3,
    kLoseOutro = 4,
    kWinFade = 5,
    kWinOutro = 6,
    kEndRace = 7,
  };

  // The tuning the state reads at construction (from GlobalParams when present).
  struct Tuning {
    uint32_t fadeTimeMs = 0;       // "OutroFadeDuration"
    uint32_t qteFlashMs = 0;       // "QTEFlashDuration"
    bool introOn = true;           // the intro switch
    bool introWithBoost = false;   // its with-boost switch
    bool chunkReset = false;       // the chunk-reset switch
    StartQteTuning start;
  };

  // services and level stay owned by the caller; a null level: GameLevel::GetCurrent() at each use.
  explicit GS_GamePlay(GameplayServices* services, GameLevel* level = nullptr);
  ~GS_GamePlay() override;

  static GS_GamePlay* GetCurrentGamePlay();

  // GameState.
  void Enter() override;
  void Exit() override;
  void UpdateState() override;
  void Draw() override;
  void OnCommand(const char* command) override { pendingMenuSection_ = command != nullptr ? command : ""; }
  bool OnInput(const InputActionEvent& event) override;
  const char* GetName() const override { return kStateGamePlay; }

  // The level's race end and the car's failure: straight to the end of the race, its clock
  // restarted, without the white fade-in. Other values go through RequestSubState.
  void SetSubState(int32_t subState) override;
  // The mission's way: 3 or 5 (lost, won), 4 or 6 after their fades, 7 at the end, with the fades.
  // Refused (false, logged) when the value does not follow the current sub-state: nothing leaves 7,
  // and once an end has begun only its next step or 7 follows.
  bool RequestSubState(int32_t subState);

  void RequestEndLevel() { endLevelRequested_ = true; }
  void RequestLeave() { leaveRequested_ = true; }
  void SetTuning(const Tuning& tuning) { tuning_ = tuning; }
  const Tuning& GetTuning() const { return tuning_; }

  // Graded start.
  void StartIntroQte();
  // The player's tap in the intro: the existing grade, or 0 when this tap graded the start.
  int32_t OnQteInteraction(bool flash);
  void GradeStart(float x);
  int32_t GetStartGrade() const { return startGrade_; }
  bool IsQteRunning() const { return qteRunning_; }
  float GetQteProgress() const { return qteProgress_; }
  float GetStartingSpeedFactor() const { return startingSpeedFactor_; }
  bool IsPerfectStart() const { return perfectStart_; }
  // The acceleration statistic of the player's car (for the late limit).
  void SetCarAccelerationStat(float stat) { accelerationStat_ = stat; }

  // The intro: the movie of the level's database the script names (false when it has none).
  bool PlayIntroMovie(const kovo::String& name);
  orlet::Movie* GetIntroMovie() const { return introMovie_; }
  void SetIntroMovie(orlet::Movie* movie) { introMovie_ = movie; }
  void SetIntroMarks(const int32_t marks[7]);
  void SetIntroPaused(bool paused) { introPaused_ = paused; }
  uint32_t GetIntroFrameCounter() const { return introFrames_; }

  // The outros' movie, camera and track; the state falls back to these names.
  struct OutroDescription {
    kovo::String movie;
    kovo::String camera;
    int32_t track = 1;
  };
  void SetOutroMovieParams(const OutroDescription& lose, const OutroDescription& win);
  void SetUseAlternativeLoseOutro(bool on) { useAlternativeLoseOutro_ = on; }
  // Starts an outro; false (it ends at once) when the movie or its track is missing.
  bool PlayOutro(const OutroDescription& outro);
  // The same with the movie found: the player's car takes the track's part.
  bool PlayOutroMovie(orlet::Movie* movie, int32_t track);
  orlet::Movie* GetOutroMovie() const { return outroMovie_; }
  uint32_t GetOutroFrameCounter() const { return outroFrames_; }
  // One outro step; whether the outro still runs.
  bool UpdateOutro(uint32_t ms);

  // The white flash (1 to 0 over ms, linear; 0 does nothing).
  void FlashScreen(uint32_t ms);
  // The white overlay's strength now: the fade, else the running flash.
  float GetOverlayAlpha() const;
  // The overlay as the painter draws it: white with that alpha (0xAARRGGBB).
  uint32_t OverlayColour() const;
  const kovo::SmoothedFloat& GetFade() const { return fade_; }
  bool IsEndFadeStarted() const { return endFadeStarted_; }
  // The end-of-race clock's elapsed time, signed.
  int64_t GetEndClockElapsedMs() const;
  int32_t GetCameraSettleMs() const { return cameraSettleMs_; }
  bool HasEnteredOnce() const { return enteredOnce_; }
  const std::string& GetPendingMenuSection() const { return pendingMenuSection_; }

  // The post effect the last frame was drawn with.
  PostEffect GetPostEffect() const { return postEffect_; }
  void SetPostEffectMaterial(PostEffect effect, MaterialEntity* material) { postEffects_[effect] = material; }

  // Stand-ins for the mission scripts until they land: the graded start begins with the intro,
  // and play ends after this many ms as a won mission (negative: never).
  void SetStartQteWithIntro(bool on) { startQteWithIntro_ = on; }
  void SetWinAfterPlayMs(int64_t ms) { winAfterPlayMs_ = ms; }

 private:
  GameLevel* Level() const;
  RacerEntity* FocusedCar() const;
  void ChangeSubState(int32_t subState);
  void StartFadeIn();
  void StepInit();
  void SetUpIntro();
  void StartWithoutIntro();
  void StepIntro();
  void StartPlay(bool afterIntro);
  void StepQteBar();
  void StepEndOfOutro(bool won, uint32_t dt);
  void PlayStep(uint32_t dt);
  void LeaveForGarage();
  void ApplyStartSpeed(float kmh);
  uint32_t NextOutroFrameMs();
  void FindPostEffects();
  void ApplyPostEffect();

  GameplayServices* services_;
  GameLevel* level_;
  Tuning tuning_;
  int32_t startGrade_ = kGradeNone;
  bool loopPointHandled_ = false;
  bool endLevelRequested_ = false;
  bool leaveRequested_ = false;
  orlet::Movie* introMovie_ = nullptr;
  orlet::Movie* outroMovie_ = nullptr;
  // The placeholders the player's car stands in for on the intro's and the outro's track.
  orlet::Entity* playerTrackEntity_ = nullptr;
  orlet::Entity* outroTrackEntity_ = nullptr;
  bool introPaused_ = false;
  int32_t outroTrack_ = 0;
  int32_t cameraSettleMs_ = 0;
  bool outroFrameStepping_ = false;
  bool qteRunning_ = false;
  float qteProgress_ = 0.0f;
  uint32_t outroFrames_ = 0;
  uint32_t introFrames_ = 0;
  float startingSpeedFactor_ = 0.5f;
  bool perfectStart_ = false;
  float accelerationStat_ = 0.0f;
  int32_t introMarks_[7] = {199, 200, 256, 200, 256, 257, 313};
  OutroDescription loseOutro_{kovo::String("Outro_Loose_Movie"), kovo::String("Outro_Loose_Camera"), 1};
  OutroDescription alternativeLoseOutro_{kovo::String(), kovo::String(), -1};
  bool useAlternativeLoseOutro_ = false;
  OutroDescription winOutro_{kovo::String("Movie_Outro_Win"), kovo::String("Outro_Win_Camera"), 1};
  bool endFadeStarted_ = false;
  kovo::SmoothedFloat fade_;
  kovo::SmoothedFloat flash_;
  int64_t endClockStartMs_ = 0;
  bool enteredOnce_ = false;
  bool firstDraw_ = true;
  std::string pendingMenuSection_;
  bool missingCarLogged_ = false;
  bool startQteWithIntro_ = false;
  MaterialEntity* postEffects_[kFxCount] = {};
  PostEffect postEffect_ = kFxCount;  // none drawn yet
  int64_t winAfterPlayMs_ = -1;
  int64_t playMs_ = 0;
};

}  // namespace kovo::states
