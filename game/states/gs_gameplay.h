#pragma once

// The game state that runs one race: initialisation, the intro with the graded start, play, a
// white fade into the lose or win outro, and the end of the race, then back to the garage
// through a loading state. It owns nothing of the race: the level, the race manager, the cars and
// the HUD belong to their own systems; the state sequences them. The race code and the level
// reach it as the current GameplayState.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/ext/transitions.h"
#include "engine/video/material.h"
#include "game/app/game_state.h"
#include "game/app/model_utils.h"
#include "game/race/gameplay_state.h"
#include "game/states/post_effects.h"
#include "game/states/start_qte.h"
#include "game/ui/ui_links.h"

class CameraDirector;
class CameraEntity;
class Deco;
class GameEntity;
class GameLevel;
class MaterialEntity;
class RacerEntity;

namespace kovo::cars {
class CarVisualDef;
}
namespace orlet {
class Entity;
class Movie;
}

namespace kovo::states {

// What the state calls on its neighbours (the HUD movie's root, the mission manager, the garage,
// the chunk sequencer, the sound manager, the clock). RunningGameplayServices is the running
// game's.
class GameplayServices {
 public:
  virtual ~GameplayServices() = default;
  // Monotonic milliseconds: the end-of-race clock never follows the wall clock back.
  virtual uint64_t NowMs() = 0;

  // The HUD movie's root.
  virtual void HudSetVisible(bool visible) = 0;
  virtual void HudShowBoostIntro(bool withBoost) = 0;
  virtual void HudStartQte() = 0;
  virtual void HudUpdateProgress(float progress) = 0;
  virtual void HudStartFinishAnimation(const char* kind, const char* text) = 0;
  virtual void HudSetPreRaceCutScene(bool on) = 0;
  // A fresh HUD for this race (the game's race services load its movie again).
  virtual void HudRenew() = 0;
  // MainHud::UpdateTimeCombo.
  virtual void HudAdvance(uint32_t ms) = 0;

  // The mission manager: the current quest, its end and the result flag.
  virtual bool HasQuest() = 0;
  virtual void FailQuest() = 0;
  virtual void CompleteQuest() = 0;
  virtual void ClearCurrentQuest() = 0;
  virtual bool WasQuestSuccessful() = 0;
  // The result without ending the quest (the stand-in win after a time).
  virtual void SetQuestResult(bool succeeded) = 0;
  virtual bool IsWelcomeScreenShown() = 0;
  // A perfect graded start's bonus by the mission's kind: a jump stunt for a quest with a Jumps
  // objective, else a takedown stunt for one with a Destruction objective, else 3 s more for a
  // High Score run.
  virtual void AwardPerfectStart() = 0;
  virtual void AwardJumpStunt() = 0;
  virtual void AwardTakedownStunt() = 0;

  // Once per race: the sequencer's spawned chunks and the garage's display cars.
  virtual void ResetTrackChunks() = 0;
  virtual void ReleaseGarageCars() = 0;

  // The loading state that takes the player back to the garage (next state 1, the main menu).
  virtual GameStatePtr CreateGarageLoadingState() = 0;

  // The HUD movie drawn over the race and offered every input before the level.
  virtual void HudRender() = 0;
  virtual bool HudHandleInput(const InputActionEvent& event) = 0;
  virtual void HudStartOutroTrails() = 0;
  virtual void HudUpdateOutroTrails(float value) = 0;

  // Event tracking: the race starts (its mission report and snapshot), a loading time ends.
  virtual void TrackMissionStart() = 0;
  virtual void TrackLoadingTime(int32_t id, bool start) = 0;

  // The current quest's details the intro and outro choose their actors by.
  virtual bool IsGetAwayBossFight() = 0;
  virtual bool HasObjectiveKind(int32_t kind) = 0;
  virtual int32_t GetTierLevel() = 0;
  // The garage's look of the current quest's boss car named name, its first look when none is
  // named so; null without a quest, a boss car or its definition.
  virtual kovo::cars::CarVisualDef* FindBossCarLook(const kovo::String& name) = 0;
  // A race needs a current car: with none in the player's inventory the race's default car
  // becomes it and everything is saved. False when neither is there (the race waits).
  virtual bool EnsureCurrentCar() = 0;
  // The player's progress: the tutorial's first step done.
  virtual bool IsTutorialStepDone() = 0;
  // A perk of the car in use (the online configuration's perk list).
  virtual bool CurrentCarHasPerk(int32_t perk) = 0;

  // The sound manager's calls (none: nothing plays).
  virtual bool IsSoundGroupPlaying(const char* group) = 0;
  virtual void SetSoundGroupMuted(const char* group, bool muted) = 0;
  virtual int32_t PlaySound(const char* name) = 0;
  virtual void StopSound(int32_t id) = 0;
  virtual void StopAllSounds(uint32_t fadeMs) = 0;
};

// The running game's gameplay services: the race HUD, the chunk sequencer, the garage, the game's
// hooks and the sound manager.
class RunningGameplayServices : public GameplayServices {
 public:
  // The game's score keeper scores a normal jump (rating 1) or a takedown, as the stunts do;
  // nothing without one.
  void AwardJumpStunt() override;
  void AwardTakedownStunt() override;
  // The High Score run's time bonus of a perfect start.
  static constexpr float kPerfectStartSeconds = 3.0f;
  // The quest whose completion lets the outro's reveal run.
  static constexpr const char* kFirstTutorialStep = "Tutorial_step_1";
  // The quest manager through its link: the current quest, its end and its result (the result the
  // state set, when it set one, wins over the run's).
  bool HasQuest() override;
  void FailQuest() override;
  void CompleteQuest() override;
  void ClearCurrentQuest() override;
  bool WasQuestSuccessful() override;
  void SetQuestResult(bool succeeded) override;
  bool IsGetAwayBossFight() override;
  bool HasObjectiveKind(int32_t kind) override;
  int32_t GetTierLevel() override;
  kovo::cars::CarVisualDef* FindBossCarLook(const kovo::String& name) override;
  // Without a player profile there is no inventory to fill: true.
  bool EnsureCurrentCar() override;
  void AwardPerfectStart() override;
  // The promotion layer's welcome screen (or its pop-up) is up.
  bool IsWelcomeScreenShown() override;
  // The game's player profile marks "Tutorial_step_1" completed (false without a profile).
  bool IsTutorialStepDone() override;
  // The online configuration's perks of the car in use.
  bool CurrentCarHasPerk(int32_t perk) override;
  uint64_t NowMs() override;
  void HudSetVisible(bool visible) override;
  void HudShowBoostIntro(bool withBoost) override;
  void HudStartQte() override;
  void HudUpdateProgress(float progress) override;
  void HudStartFinishAnimation(const char* kind, const char* text) override;
  void HudSetPreRaceCutScene(bool on) override;
  void HudRenew() override;
  void HudAdvance(uint32_t ms) override;
  // The active sequencer respawns the entities of every chunk in its ring.
  void ResetTrackChunks() override;
  void ReleaseGarageCars() override;
  GameStatePtr CreateGarageLoadingState() override;
  void HudRender() override;
  bool HudHandleInput(const InputActionEvent& event) override;
  void HudStartOutroTrails() override;
  void HudUpdateOutroTrails(float value) override;
  bool IsSoundGroupPlaying(const char* group) override;
  void SetSoundGroupMuted(const char* group, bool muted) override;
  int32_t PlaySound(const char* name) override;
  void StopSound(int32_t id) override;
  void StopAllSounds(uint32_t fadeMs) override;
  // The game tracking manager.
  void TrackMissionStart() override;
  void TrackLoadingTime(int32_t id, bool start) override;

 private:
  int32_t resultSet_ = -1;  // -1: none, else the result the state set
};

// The outro's reveal over the full-screen "UI_outroFX" entity: the lines revealed with a quadratic
// ease-in, then the text faded out, each written to its shader parameters; and the end-of-race
// clock the results wait on.
struct OutroFx {
  OutroFx();
  // value = from + t^2 (target - from), t = elapsed / duration; false when idle.
  bool StepReveal(int32_t ms);

  kovo::SmoothedFloat reveal;
  kovo::SmoothedFloat fade;
  GameEntity* entity = nullptr;
  std::vector<ModelUtils::MaterialParameterSlot> revealLines;
  std::vector<ModelUtils::MaterialParameterSlot> revealText;
  bool started = false;
};

// The three background chunks the outro places behind the car for an environment id when the
// scripts named none, and whether they take the (-150, 0, 0) offset.
struct OutroChunkNames {
  const char* first;
  const char* second;
  const char* third;
  bool offset;
};
OutroChunkNames OutroChunkDefaults(int32_t environmentId);

class GS_GamePlay : public GameState, public GameplayState, public MenuReturnFlags {
 public:
  static constexpr const char* kGarageLibrary = "garagelib.bliborlet";
  static constexpr const char* kGarageLevel = "qf_garage.borlet";
  static constexpr int32_t kNextStateMainMenu = 1;
  static constexpr uint32_t kIntroStepMs = 36;
  static constexpr uint32_t kPlayStepMs = 20;
  static constexpr uint32_t kOutroStepMs = 33;
  static constexpr int64_t kResultsDelayMs = 501;
  static constexpr int32_t kCameraSettleMs = 1000;
  static constexpr uint32_t kSoundStopFadeMs = 200;
  static constexpr int32_t kRagePerk = 11;
  static constexpr int32_t kOutroFxLeadMs = 2500;
  static constexpr int32_t kOutroRevealMs = 400;
  static constexpr int32_t kOutroTextFadeMs = 550;
  static constexpr const char* kIntroCameraName = "Intro_Camera";
  static constexpr const char* kIntroDecoCameraName = "Intro_Camera_Deco";
  static constexpr const char* kInvincibilityMaterialName = "MAT_generic_carInvincible";
  static constexpr const char* kOutroFxName = "UI_outroFX";
  static constexpr const char* kOutroFxMaterial = "Material_UI_outroFX";
  static constexpr const char* kOutroFxFailMaterial = "Material_UI_outroFX_FAIL";
  static constexpr const char* kBossDecoTemplate = "DECO_policeCar_fordMondeo";
  static constexpr const char* kIntroPauseSound = "ev_tutorial_fmv_pause";
  static constexpr const char* kMovieSoundGroup = "sfx_fmv";
  static constexpr float kShadowReportMetres = 10.0f;
  static constexpr float kShadowReportSlack = 0.2f;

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
  // The command opens its section on the next main menu entry.
  void OnCommand(const char* command) override { PendingMenuSection() = command != nullptr ? command : ""; }
  bool OnInput(const InputActionEvent& event) override;
  const char* GetName() const override { return kStateGamePlay; }

  // The level's race end and the car's failure: straight to the end of the race, its clock
  // restarted, without the white fade-in. Other values go through RequestSubState.
  void SetSubState(int32_t subState) override;
  // The mission's way: 3 or 5 (lost, won), 4 or 6 after their fades, 7 at the end, with the fades.
  // Refused (false, logged) when the value does not follow the current sub-state: nothing leaves 7,
  // and once an end has begun only its next step or 7 follows.
  bool RequestSubState(int32_t subState);

  void RequestEndLevel() override { endLevelRequested_ = true; }
  void RequestLeave() { leaveRequested_ = true; }
  // The menus' results screen left for the main menu: the race is left at the next update. The
  // return-to-menu flag belongs to the pause state; the race has none.
  void SetResultsLeft() override { RequestLeave(); }
  // A tutorial's leave: a race being played goes on under a white fade and is left when the
  // white is full (as a mission's end fades before its outro); in any other sub-state it is left
  // at the next update.
  void SetTutorialRaceLeft() override;
  void SetReturnToMenu() override {}
  void SetTuning(const Tuning& tuning) { tuning_ = tuning; }
  const Tuning& GetTuning() const { return tuning_; }

  // Graded start.
  void StartIntroQte() override;
  // The player's tap in the intro: the existing grade, or 0 when this tap graded the start.
  int32_t OnQteInteraction(bool flash);
  // A perfect start also starts the focused drawn car's boost effect, unless the quest is one of destruction.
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
  void SetIntroMovie(orlet::Movie* movie) override { introMovie_ = movie; }
  void SetIntroMarks(const int32_t marks[7]) override;
  const int32_t* GetIntroMarks() const { return introMarks_; }
  void SetIntroEngineSound(bool on) override { introEngineSound_ = on; }
  bool IsIntroEngineSoundOn() const { return introEngineSound_; }
  // Freezes the intro for a tutorial movie: the movie sounds muted and the pause sound played,
  // both undone on resume.
  void SetIntroPaused(bool paused) override;
  bool IsIntroPaused() const { return introPaused_; }
  // The script's cameras; unset, the intro finds "Intro_Camera" and "Intro_Camera_Deco".
  void SetIntroCamera(CameraEntity* camera, GameEntity* decoCamera) override;
  CameraEntity* GetIntroCamera() const { return introCamera_; }
  uint32_t GetIntroFrameCounter() const { return introFrames_; }

  // The outros' movie, camera and track; the state falls back to these names.
  void SetOutroMovieParams(const OutroDescription& lose, const OutroDescription& win) override;
  // The third is the alternative lose outro.
  void SetThirdOutro(const OutroDescription& third) override { thirdOutro_ = third; }
  const OutroDescription& GetThirdOutro() const { return thirdOutro_; }
  // The outro of a lost race: the alternative one, with the lose outro's group, once the police
  // chase has caught the player (the busted flag) and the scripts gave one; else the lose outro.
  OutroDescription GetLoseOutroToPlay() const;
  // Starts an outro; false (it ends at once) when the movie or its track is missing.
  bool PlayOutro(const OutroDescription& outro);
  // The same with the movie found: the player's car takes the track's part.
  bool PlayOutroMovie(orlet::Movie* movie, int32_t track);
  // The background chunks of the car's environment beside the outro's track entity, side by side
  // by their size along x.
  void PlaceOutroChunks();
  // Whether the car's environment has a background chunk for the outro (given or by default name).
  bool HasOutroChunks() const;
  orlet::Movie* GetOutroMovie() const { return outroMovie_; }
  // The group whose entities the outro updates each frame (a cinematic's is kept here too).
  orlet::Group* GetOutroGroup() const { return outroGroup_; }
  uint32_t GetOutroFrameCounter() const { return outroFrames_; }
  // One outro step; whether the outro still runs.
  bool UpdateOutro(uint32_t ms);
  // Once per state: the reveal (0 to 1 over revealMs) and text fade (1 to 0 over fadeMs) on
  // "UI_outroFX", with the win or the fail material.
  void StartOutroFx(int32_t revealMs, int32_t fadeMs, bool success);
  const OutroFx& GetOutroFx() const { return outroFx_; }
  // The scripts' background chunks of an environment id.
  void SetBackgroundOutroChunks(int32_t environmentId, GameEntity* first, GameEntity* second, GameEntity* third,
                                const kovo::math::Vec3& offset) override;
  // Puts actor in the place of the track's placeholder: shown, listed, on its pose, bound to the
  // track; the placeholder hidden and its attached entities moved over to the actor.
  void BindMovieActor(orlet::Movie* movie, uint32_t track, GameEntity* actor, bool takeAnimation);
  // The actor's model plays the placeholder's animation, blended in over kActorBlendMs; nothing
  // when either has no model or the placeholder plays none.
  static void TakePlaceholderAnimation(orlet::Entity* actor, orlet::Entity* placeholder);
  // The car plays the track's part in a cinematic or outro: the placeholder's animation, pose and
  // a fresh animation clock, out of ghost mode and without looping; the placeholder hides.
  static void TakeMoviePlace(orlet::Movie* movie, uint32_t track, RacerEntity* car, orlet::Entity* placeholder);
  static constexpr int16_t kActorBlendMs = 100;
  // A "deco" entity cloned from "DECO_policeCar_fordMondeo" with the model and materials of a
  // look of the boss car; null when the template or the look's model is missing. The state owns it.
  Deco* CreateBossDeco(const kovo::cars::CarVisualDef* look);
  Deco* GetBossDeco() const { return bossDeco_; }
  // The scripts' outro trails: the named parameter of every pass of the entity's model eased
  // linearly from one value to another over a number of outro frames (0 or less: at once).
  void SetOutroTrails(GameEntity* entity, const kovo::String& parameter, float from, float to, int32_t frames) override;
  const kovo::SmoothedFloat& GetOutroTrails() const { return outroTrails_; }

  // The white flash (1 to 0 over ms, linear; 0 does nothing).
  void FlashScreen(uint32_t ms) override;
  // The intro's motion-blur value from one value to another over ms (0: at once), stepped by the
  // base step length.
  void StartMotionBlur(float from, float to, uint32_t ms) override;
  const kovo::SmoothedFloat& GetMotionBlur() const { return motionBlur_; }
  // A scripted cinematic with the player's car on the movie's track, stepped on the thirty-frame
  // clock like the outro; false (nothing started) without the movie or its track.
  bool PlayCinematic(const kovo::String& movieName, const kovo::String& cameraName, int32_t track,
                     orlet::Group* group) override;
  void FinishCinematic() override;
  orlet::Movie* GetCinematicMovie() const { return cinematicMovie_; }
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
  const std::string& GetPendingMenuSection() const { return PendingMenuSection(); }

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
  // The focused drawn car's effect of the boost a perfect start gives.
  void StartIntroBoost();
  // While the scripts ask for it, the intro and outro steps feed the focused drawn car's engine
  // sound with the base step.
  void FeedIntroEngineSound();
  void ChangeSubState(int32_t subState);
  // Logs how far and how fast the focused car drove in play.
  void ReportDriven() const;
  // Ends the focused car's sounds (the race is over).
  void SilenceFocusedCar();
  void StartFadeIn();
  void StepInit();
  void SetUpIntro();
  void StartWithoutIntro();
  void PutCarAtStartLane();
  void StepIntro();
  // Play starts after the intro only when the intro ran with its movie and its deco camera;
  // otherwise the car is put on the road's start lane and the car camera behind it.
  bool IntroLeadsIntoPlay(const orlet::Movie* movie) const;
  void StartPlay(bool afterIntro);
  void StepQteBar();
  void StepEndOfOutro(bool won, uint32_t dt);
  void PlayStep(uint32_t dt);
  void LeaveForGarage();
  void ApplyStartSpeed(float kmh);
  uint32_t NextOutroFrameMs();
  void FindPostEffects();
  void ApplyPostEffect();
  // The level runs the chosen effect while the debug item "Enable Custom PostFX" is on.
  static void AllowCustomPostEffect(GameLevel* level);
  void PlaceSlotLut(int32_t slot, MaterialEntity* material);
  // The default effect grades with the stack's blended table: it becomes every pass's "lut" while
  // slot 0 is enabled.
  void FeedBlendedLut(GameLevel* level);
  void ApplyInvincibilityLook(RacerEntity* car);
  void RestoreCarLook(RacerEntity* car);
  CameraDirector* Director() const;
  void FindIntroCameras();
  void PutIntroCameraOnTop();
  void CarryIntroCamera(const kovo::math::Vec3& carMoved);
  void BindIntroActors(orlet::Movie* movie);
  void ReturnIntroActors(orlet::Movie* movie);
  void StopDecoCameraAnimation();
  void PutOutroCameraOnTop(const kovo::String& cameraName);
  void BindOutroActors(orlet::Movie* movie);
  void StepOutroFx(uint32_t ms);
  void StepOutroMovie(orlet::Movie* movie);
  void WriteOutroTrails();
  // A movie actor's model drawn with blending on, its effect materials aside.
  static void MarkSpecialMeshes(orlet::Entity* entity);
  // Puts the animation of the entity's model (a decoration's or a car's) back to its first frame;
  // whether it plays or loops stays as it was.
  static void ResetAnimationTime(orlet::Entity* entity);
  // The entity's model animation from its start, its time reset; nothing without a model.
  static void RewindAnimation(orlet::Entity* entity);
  void FollowSceneCameraWithListener();
  void SizeShadowCamera();
  // Logged once in play, when the focused car has driven kShadowReportMetres: whether the shadow
  // camera moved with it (within kShadowReportSlack of the car's way) or stayed behind.
  void ReportShadowCamera();
  void StartChase();

  GameplayServices* services_;
  GameLevel* level_;
  Tuning tuning_;
  int32_t startGrade_ = kGradeNone;
  bool loopPointHandled_ = false;
  bool endLevelRequested_ = false;
  bool leaveRequested_ = false;
  bool leaveAfterFade_ = false;
  orlet::Movie* introMovie_ = nullptr;
  orlet::Movie* outroMovie_ = nullptr;
  // The placeholders the player's car stands in for on the intro's and the outro's track.
  orlet::Entity* playerTrackEntity_ = nullptr;
  orlet::Entity* outroTrackEntity_ = nullptr;
  // The entities the scripts' outro group has updated each outro frame.
  orlet::Group* outroGroup_ = nullptr;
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
  OutroDescription winOutro_{kovo::String("Movie_Outro_Win"), kovo::String("Outro_Win_Camera"), 1};
  OutroDescription thirdOutro_{kovo::String(""), kovo::String(""), -1};
  bool introEngineSound_ = false;
  bool endFadeStarted_ = false;
  kovo::SmoothedFloat fade_;
  kovo::SmoothedFloat flash_;
  int64_t endClockStartMs_ = 0;
  bool enteredOnce_ = false;
  bool firstDraw_ = true;
  bool missingCarLogged_ = false;
  bool shadowReported_ = false;
  bool shadowStartKnown_ = false;
  kovo::math::Vec3 shadowCarStart_;
  kovo::math::Vec3 shadowCameraStart_;
  bool startQteWithIntro_ = false;
  MaterialEntity* postEffects_[kFxCount] = {};
  PostEffect postEffect_ = kFxCount;  // none drawn yet
  int64_t winAfterPlayMs_ = -1;
  int64_t playMs_ = 0;
  // Where the focused car stood when play began and the game time play has run since: logged as
  // the way it drove when play ends.
  math::Vec3 playStart_;
  int64_t drivenMs_ = 0;

  CameraEntity* introCamera_ = nullptr;
  GameEntity* introDecoCamera_ = nullptr;
  bool introCamerasSet_ = false;
  kovo::math::Vec3 introCameraPosition_;
  kovo::math::Quaternion introCameraRotation_;
  bool introCameraPoseSaved_ = false;
  // The boss car or decoys on tracks 2 and 3 of the intro and the placeholders they replaced.
  orlet::Entity* secondTrackEntity_ = nullptr;
  orlet::Entity* thirdTrackEntity_ = nullptr;
  kovo::String bossCarName_;
  Deco* bossDeco_ = nullptr;  // destroyed through the entity list
  orlet::Entity* bossTrackEntity_ = nullptr;
  int32_t movieSoundsWerePlaying_ = 1;
  int32_t introPauseSound_ = -1;
  MaterialEntity* invincibilityMaterial_ = nullptr;
  bool invincibilityApplied_ = false;
  bool outroPlayingSeen_ = false;
  OutroFx outroFx_;
  int32_t lastOutroClockMs_ = 0;
  struct BackgroundChunks {
    GameEntity* chunks[3] = {};
    kovo::math::Vec3 offset;
  };
  std::map<int32_t, BackgroundChunks> backgroundChunks_;
  BackgroundChunks ChooseOutroChunks() const;
  // The focused car's own materials while the invincibility look covers them.
  std::vector<kovo::video::Material> savedCarMaterials_;
  RacerEntity* lookCar_ = nullptr;
  bool particleEndMoved_ = false;
  bool chasePrepared_ = false;
  // The stored sections are brought up to date once, before the race is prepared.
  bool storesPrepared_ = false;
  kovo::SmoothedFloat motionBlur_;
  orlet::Movie* cinematicMovie_ = nullptr;
  orlet::Entity* cinematicTrackEntity_ = nullptr;
  int32_t cinematicTrack_ = 0;
  GameEntity* trailsEntity_ = nullptr;
  kovo::String trailsParameter_;
  kovo::SmoothedFloat outroTrails_;
};

}  // namespace kovo::states
