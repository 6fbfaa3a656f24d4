#include "game/states/gs_gameplay.h"


#include <algorithm>
#include <cmath>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/ext/camera_manager.h"
#include "engine/ext/physics_object.h"
#include "engine/ext/spline_path.h"
#include "engine/scene/camera.h"
#include "engine/scene/scene_mgr.h"
#include "engine/video/driver.h"
#include "engine/video/painter.h"
#include "engine/video/shader_parameter.h"
#include "game/app/debug_settings.h"
#include "game/app/game.h"
#include "game/app/input_map.h"
#include "game/app/local_store.h"
#include "game/cars/car_entity.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/nitro_effects.h"
#include "game/level/camera_director.h"
#include "game/level/camera_entity.h"
#include "game/level/camera_rig.h"
#include "game/level/deco.h"
#include "game/level/chunk_lane.h"
#include "game/level/color_grading.h"
#include "game/level/game_level.h"
#include "game/level/material_entity.h"
#include "game/level/track_chunk.h"
#include "game/level/track_chunk_sequencer.h"
#include "game/race/global_params.h"
#include "game/race/score_keeper.h"
#include "game/race/police_chase.h"
#include "game/race/race_manager.h"
#include "game/race/race_session.h"
#include "game/race/entity_ref_list.h"
#include "game/app/game_hooks.h"
#include "game/states/thirty_frame.h"
#include "engine/stream/type_id.h"
#include "libs/flinta/vistelle.h"
#include "libs/orlet/database.h"
#include "libs/orlet/entity.h"
#include "libs/orlet/folder.h"
#include "libs/orlet/movie.h"
#include "libs/wux1.1/src/wux.h"

namespace kovo::states {
namespace {

GS_GamePlay* g_gamePlay = nullptr;

constexpr float kKmhToMs = 0.2777778f;
// The loading-time timer of a race, ended when the start sequence begins.
constexpr int32_t kRaceLoadingTimer = 108492;
constexpr int32_t kIntroEndMarginMs = 72;
constexpr int32_t kStartLane = 4;
// A quest with a destruction objective starts without the perfect start's boost effect.
constexpr int32_t kDestructionObjective = 8;
constexpr uint32_t kPlayerTrack = 1;
constexpr uint32_t kOutroFrameTimeMs = 33;
constexpr float kShadowOrthoSize = 26.0f;

// The application's frame time (the step the state is stepped with) in ms.
uint32_t FrameTimeMs() {
  Application* application = GetApplication();
  return application != nullptr ? application->GetStepTime().value / 1000u : 0u;
}

void SetFrameTimeMs(uint32_t ms) {
  if (Application* application = GetApplication()) application->SetFrameTimeMs(ms);
}

void SetOneStepPerFrame(bool on = true) {
  if (Game* game = Game::Get()) game->SetOneStepPerFrame(on);
}

// Which sub-states may follow which: an end once begun goes only to its next step or to the
// end of the race, and nothing leaves the end of the race.
bool MayFollow(int32_t from, int32_t to) {
  switch (from) {
    case GS_GamePlay::kInit:
      return to == GS_GamePlay::kIntro || to == GS_GamePlay::kPlaying || to == GS_GamePlay::kEndRace;
    case GS_GamePlay::kIntro:
    case GS_GamePlay::kPlaying:
      return to == GS_GamePlay::kPlaying || to == GS_GamePlay::kLoseFade || to == GS_GamePlay::kWinFade ||
             to == GS_GamePlay::kEndRace;
    case GS_GamePlay::kLoseFade:
      return to == GS_GamePlay::kLoseOutro || to == GS_GamePlay::kEndRace;
    case GS_GamePlay::kWinFade:
      return to == GS_GamePlay::kWinOutro || to == GS_GamePlay::kEndRace;
    case GS_GamePlay::kLoseOutro:
    case GS_GamePlay::kWinOutro:
      return to == GS_GamePlay::kEndRace;
    default:
      return false;
  }
}

}  // namespace

GS_GamePlay::GS_GamePlay(GameplayServices* services, GameLevel* level) : services_(services), level_(level) {
  g_gamePlay = this;
  if (const GlobalParams* params = GlobalParams::GetInstance()) {
    tuning_.fadeTimeMs = params->GetStuntFx().outroFadeDuration;
    tuning_.qteFlashMs = params->GetStuntFx().qteFlashDuration;
    tuning_.start.qteSpeed = params->GetQteParams().speed;
    tuning_.start.qteMaxSpeedPoint = params->GetQteParams().maxSpeedPoint;
  }
  endClockStartMs_ = static_cast<int64_t>(services_->NowMs());
  if (GameLevel* current = Level()) {
    current->ResetRace();
    current->CreateRaceReflectionTarget();
    if (orlet::Database* database = current->GetDatabase()) {
      invincibilityMaterial_ =
          kovo::TypeCast<MaterialEntity>(database->FindEntityByName(kovo::String(kInvincibilityMaterialName)));
    }
  }
  services_->HudRenew();
  services_->HudAdvance(0);
}

GS_GamePlay::~GS_GamePlay() {
  if (introMovie_ != nullptr && introMovie_->GetClock().playing != 0) introMovie_->SetControlling(false);
  if (outroMovie_ != nullptr && outroMovie_->GetClock().playing != 0) outroMovie_->SetControlling(false);
  services_->StopAllSounds(kSoundStopFadeMs);
  // The level outlives the state (the loading state after it frees the level): the intro camera
  // goes back where the level placed it and the default post effect loses the police lights.
  if (tuning_.introOn && introCamera_ != nullptr && introCameraPoseSaved_) {
    introCamera_->SetPositionRotation(introCameraPosition_, introCameraRotation_);
  }
  if (MaterialEntity* fallback = postEffects_[kFxDefault]) {
    if (!fallback->ArePassesLoaded()) fallback->LoadPasses();
    float off = 0.0f;
    SetPostEffectParameter(&fallback->GetMaterial(), 0, "policeLightsIntensity",
                           video::ShaderParameter(video::kUniformFloat, 1, &off));
  }
  if (bossDeco_ != nullptr) EntityRefList::DestroyEntity(bossDeco_);
  if (g_gamePlay == this) g_gamePlay = nullptr;
}

GS_GamePlay* GS_GamePlay::GetCurrentGamePlay() { return g_gamePlay; }

GameLevel* GS_GamePlay::Level() const { return level_ != nullptr ? level_ : GameLevel::GetCurrent(); }

RacerEntity* GS_GamePlay::FocusedCar() const {
  GameLevel* level = Level();
  return level != nullptr ? level->GetFocusedCar() : nullptr;
}

void GS_GamePlay::Enter() {
  Game* game = Game::Get();
  if (game != nullptr) {
    if (InputMap* input = game->GetInputMap()) {
      // The control scheme the player chose (2 by default).
      LocalStore* store = game->GetLocalStore();
      const uint32_t scheme = store != nullptr ? store->GetSettings().Get("InputMap").GetUInt(2) : 2;
      input->SetScheme(static_cast<int>(scheme));
    }
    game->SetGamePaused(0);
    if (InputMap* input = game->GetInputMap()) input->Reset();
    game->SetRaceActive(true);
    game->SetKeepStepping(false);
  }
  services_->HudSetVisible(true);
  // Enter is also the resume after a pause: the track and the garage are set up once per race.
  if (!enteredOnce_) {
    enteredOnce_ = true;
    if (tuning_.chunkReset) services_->ResetTrackChunks();
    services_->ReleaseGarageCars();
  }
}

void GS_GamePlay::Exit() {
  if (Game* game = Game::Get()) {
    game->SetGamePaused(1);
    game->SetRaceActive(false);
  }
  services_->HudSetVisible(true);
}

bool GS_GamePlay::OnInput(const InputActionEvent& event) {
  if (services_->HudHandleInput(event)) return true;
  // Until the HUD movie takes taps, the intro's tap grades the start here.
  if (GetSubState() == kIntro && event.action == kGameInputStuntStabilize) {
    OnQteInteraction(true);
    return true;
  }
  GameLevel* level = Level();
  return level != nullptr && level->HandleInput(event);
}

void GS_GamePlay::SetSubState(int32_t subState) {
  if (subState != kEndRace) {
    RequestSubState(subState);
    return;
  }
  const int32_t current = GetSubState();
  if (current == kEndRace) return;
  // The race ended without the mission's outro: the level stands still under the results, and
  // after a moment its end's white comes up and clears again (a fade under way goes on from
  // where it is).
  kovo::log::Print("gameplay: sub-state %d -> %d (race end)", current, subState);
  endClockStartMs_ = static_cast<int64_t>(services_->NowMs());
  const float white = fade_.current;
  StartFadeIn();
  if (white > 0.0f) {
    fade_.Snap(white);
    fade_.SetTarget(1.0f);
  }
  endFadeStarted_ = false;
  outroFrameStepping_ = false;
  Game::SetStepMs(kPlayStepMs);
  SilenceFocusedCar();
  GameplayState::SetSubState(kEndRace);
}

void GS_GamePlay::SilenceFocusedCar() {
  // The level stands still under the results: nothing drives the car's engine any more, so its
  // sounds end rather than hold their last tone.
  if (auto* car = dynamic_cast<cars::CarVisualEntity*>(FocusedCar())) car->SetSoundEnabled(false);
}

bool GS_GamePlay::RequestSubState(int32_t subState) {
  const int32_t current = GetSubState();
  if (!MayFollow(current, subState)) {
    kovo::log::Print("gameplay: sub-state %d -> %d refused", current, subState);
    return false;
  }
  ChangeSubState(subState);
  return true;
}

void GS_GamePlay::StartFadeIn() {
  fade_.Snap(0.0f);
  fade_.duration = static_cast<int32_t>(tuning_.fadeTimeMs / 2);
  fade_.SetTarget(1.0f);
}

void GS_GamePlay::ChangeSubState(int32_t subState) {
  kovo::log::Print("gameplay: sub-state %d -> %d", GetSubState(), subState);
  if (subState == kPlaying) {
    const RacerEntity* car = FocusedCar();
    playStart_ = car != nullptr ? car->GetPosition() : math::Vec3{};
    drivenMs_ = 0;
  } else if (GetSubState() == kPlaying) {
    ReportDriven();
  }
  switch (subState) {
    case kIntro:
      services_->TrackMissionStart();
      break;
    case kLoseFade:
    case kWinFade:
      StartFadeIn();
      break;
    case kLoseOutro:
    case kWinOutro:
      fade_.Snap(1.0f);
      fade_.duration = static_cast<int32_t>(std::min<uint32_t>(tuning_.fadeTimeMs, INT32_MAX));
      fade_.SetTarget(0.0f);
      break;
    case kEndRace:
      // The outro's fade has brought the race back from white: the results follow it without a
      // second white (they fade in from whatever white there is).
      endClockStartMs_ = static_cast<int64_t>(services_->NowMs());
      endFadeStarted_ = false;
      SilenceFocusedCar();
      break;
    default:
      break;
  }
  GameplayState::SetSubState(subState);
}

void GS_GamePlay::ReportDriven() const {
  const RacerEntity* car = FocusedCar();
  if (car == nullptr) return;
  const float metres = (car->GetPosition() - playStart_).Length();
  const double seconds = static_cast<double>(drivenMs_) / 1000.0;
  // (The score of the race's end, the HUD's, is the running game's to report.)
  kovo::log::Info("gameplay: the player's car drove %.0f m in %.2f s of play (%.0f km/h on average, %.0f km/h at the end)",
                  metres, seconds, seconds > 0.0 ? metres / seconds * 3.6 : 0.0, car->GetSpeed());
  const ScoreKeeper* scores = ScoreKeeper::GetInstance();
  if (scores == nullptr) return;
  const RaceStats& run = scores->GetRunStats();
  const auto count = [&run](ScoreKeeper::Statistic statistic) { return static_cast<long long>(run.GetInt(statistic)); };
  // The nitro pickups of every kind: the one that starts the nitro and the two that fill the tank.
  const long long nitroPickups =
      count(ScoreKeeper::kNitroCollected) + count(ScoreKeeper::kNitroFillBig) + count(ScoreKeeper::kNitroFillSmall);
  kovo::log::Info("gameplay: the run counted %lld takedowns, %lld near misses, %lld pickups (%lld nitro), %lld jumps, "
                  "%lld barrel rolls, %lld twisters, %lld 360s, %lld tunnels, %lld wrong jumps",
                  count(ScoreKeeper::kTakedowns), count(ScoreKeeper::kNearMiss), count(ScoreKeeper::kCollectiblesPickedUp),
                  nitroPickups, count(ScoreKeeper::kNormalJump), count(ScoreKeeper::kBarrelRoll),
                  count(ScoreKeeper::kTwister), count(ScoreKeeper::kThreeSixty), count(ScoreKeeper::kTunnel),
                  count(ScoreKeeper::kWrongJump));
}

int64_t GS_GamePlay::GetEndClockElapsedMs() const {
  return static_cast<int64_t>(services_->NowMs()) - endClockStartMs_;
}

void GS_GamePlay::LeaveForGarage() {
  // Acted on once: the flags do not send a second loading state after this one.
  endLevelRequested_ = false;
  leaveRequested_ = false;
  leaveAfterFade_ = false;
  services_->ClearCurrentQuest();
  GameStatePtr loading = services_->CreateGarageLoadingState();
  if (loading == nullptr) {
    kovo::log::Print("gameplay: no loading state for %s; the race stays", kGarageLevel);
    return;
  }
  GameStateStack& stack = GameStateStack::Get();
  if (GameState* top = stack.Top()) top->Exit();
  GameState* pushed = loading.get();
  stack.Push(std::move(loading));
  if (pushed->IsLoaded()) pushed->Enter();
}

void GS_GamePlay::SetTutorialRaceLeft() {
  if (GetSubState() != kPlaying || fade_.current > 0.0f) {
    RequestLeave();
    return;
  }
  if (leaveAfterFade_) return;
  kovo::log::Print("gameplay: the tutorial race ends with its fade");
  leaveAfterFade_ = true;
  StartFadeIn();
}

void GS_GamePlay::UpdateState() {
  MemTagScope tag("GS_GamePlay::UpdateState");
  if (endLevelRequested_ || leaveRequested_) {
    LeaveForGarage();
    return;
  }
  const uint32_t dt = FrameTimeMs();
  if (GetSubState() != kEndRace) {
    if (video::Driver* driver = video::GetCurrentDriver()) driver->AdvanceTime(dt);
  }
  flash_.Step(static_cast<int32_t>(dt));
  motionBlur_.Step(static_cast<int32_t>(Game::GetStepMs()));
  if (leaveAfterFade_) {
    fade_.StepSmooth(static_cast<int32_t>(dt));
    if (!fade_.active) {
      LeaveForGarage();
      return;
    }
  }
  if (services_->IsWelcomeScreenShown()) return;

  if (GetSubState() == kInit) {
    StepInit();
    if (GetSubState() == kInit) return;
  }
  switch (GetSubState()) {
    case kIntro:
      StepIntro();
      return;
    case kLoseFade:
    case kWinFade: {
      const bool won = GetSubState() == kWinFade;
      fade_.StepSmooth(static_cast<int32_t>(dt));
      if (!fade_.active) {
        PlayOutro(won ? winOutro_ : GetLoseOutroToPlay());
        ChangeSubState(won ? kWinOutro : kLoseOutro);
      }
      break;
    }
    default:
      break;
  }
  switch (GetSubState()) {
    case kLoseOutro:
    case kWinOutro:
      StepEndOfOutro(GetSubState() == kWinOutro, dt);
      return;
    default:
      PlayStep(dt);
      return;
  }
}

void GS_GamePlay::StepInit() {
  if (!services_->EnsureCurrentCar()) {
    if (!missingCarLogged_) kovo::log::Print("gameplay: no current car and no default car; waiting in initialisation");
    missingCarLogged_ = true;
    return;
  }
  if (!storesPrepared_) {
    // The stored sections are brought up to date before the race is prepared.
    storesPrepared_ = true;
    if (LocalStore* store = LocalStore::GetInstance()) {
      store->SaveProfile();
      store->LoadDebugSettings();
    }
  }
  GameLevel* level = Level();
  if (!chasePrepared_) {
    // The run is prepared: the chase reads its tuning, clearing what a race before left, and
    // takes up the current mission's chase.
    chasePrepared_ = true;
    if (PoliceChase* chase = PoliceChase::Get()) {
      chase->LoadTuning();
      chase->Reset(false);
    }
  }
  // The race is prepared (its racers spawned) before the intro needs the player's car.
  if (level != nullptr && !level->IsRaceStarted() && level->GetFocusedCar() == nullptr) level->StartRace();
  RacerEntity* car = FocusedCar();
  if (level == nullptr || car == nullptr) {
    // No car to race (spawning failed): the state waits in initialisation.
    if (!missingCarLogged_) kovo::log::Print("gameplay: no level or no focused car; waiting in initialisation");
    missingCarLogged_ = true;
    return;
  }
  SizeShadowCamera();
  qteRunning_ = false;
  FindPostEffects();
  startingSpeedFactor_ = 0.5f;
  perfectStart_ = false;
  motionBlur_.SetTarget(0.0f);
  ChangeSubState(kIntro);
  if (tuning_.introOn && introMovie_ != nullptr) {
    SetUpIntro();
  } else {
    StartWithoutIntro();
  }
  services_->HudShowBoostIntro(tuning_.introOn && tuning_.introWithBoost);
  loopPointHandled_ = false;
}

void GS_GamePlay::SetUpIntro() {
  orlet::Movie* movie = introMovie_;
  if (movie->GetEntityTrackEntity(kPlayerTrack) == nullptr) {
    kovo::log::Print("gameplay: intro movie %s has no player track; no intro", movie->GetName().c_str());
    introMovie_ = nullptr;
    StartWithoutIntro();
    return;
  }
  if (movie->GetClock().playing != 0) movie->SetControlling(false);
  orlet::MovieClock& clock = movie->GetClock();
  clock.SetFrame(clock.start);
  clock.loop = 0;
  clock.finished = 0;
  movie->SetControlling(true);
  clock.playing = 1;
  FindIntroCameras();
  PutIntroCameraOnTop();
  for (uint32_t track = 0; track < movie->GetEntityTrackCount(); ++track) {
    if (orlet::Entity* entity = movie->GetEntityTrackEntity(track)) {
      ResetAnimationTime(entity);
      entity->SetVisible(true);
      entity->SetEnabled(true);
      MarkSpecialMeshes(entity);
    }
  }
  // The player's car takes the place of the track's placeholder for the intro.
  playerTrackEntity_ = movie->GetEntityTrackEntity(kPlayerTrack);
  if (RacerEntity* car = FocusedCar()) {
    TakePlaceholderAnimation(car, playerTrackEntity_);
    car->SetPositionRotation(playerTrackEntity_->GetPosition(), playerTrackEntity_->GetRotation());
    ResetAnimationTime(car);
    if (auto* visual = dynamic_cast<cars::CarVisualEntity*>(car)) visual->SetGhostMode(false);
  }
  BindIntroActors(movie);
  // A boss that plays no part in the movie stands ahead of the car it was spawned on.
  if (secondTrackEntity_ == nullptr) {
    if (auto* session = dynamic_cast<RaceSession*>(GameLevel::GetRaceLink())) session->GetRaceManager().PlaceBossAhead();
  }
  services_->HudSetPreRaceCutScene(true);
  if (RacerEntity* car = FocusedCar()) movie->SetEntityTrackEntity(kPlayerTrack, car);
  // Its animation already stands at frame 0: the reset of every track's entity above covers it.
  playerTrackEntity_->SetVisible(true);
  introPaused_ = false;
  introFrames_ = 0;
  Game::SetStepMs(kIntroStepMs);
  if (startQteWithIntro_) StartIntroQte();
}

void GS_GamePlay::StartWithoutIntro() {
  PutCarAtStartLane();
  if (CameraDirector* director = Director()) director->SetCarCameraMode(0, CameraDirector::kDefaultBlend);
  StartPlay(false);
}

void GS_GamePlay::PutCarAtStartLane() {
  // The car starts at the first point of the central lane of the track's first chunk.
  RacerEntity* car = FocusedCar();
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  TrackChunk* chunk = sequencer != nullptr ? sequencer->GetChunk(0) : nullptr;
  ChunkLane* lane = chunk != nullptr ? chunk->GetLane(kStartLane) : nullptr;
  ext::SplinePath* path = lane != nullptr ? lane->GetPath() : nullptr;
  if (car != nullptr && path != nullptr && !path->GetPoints().empty()) {
    math::Quaternion rotation;
    path->GetRotation(&rotation, 0, 0.0f);
    car->SetPositionRotation(path->GetPoints().front(), rotation);
  } else {
    kovo::log::Print("gameplay: no lane %d on the first chunk; the car starts where it is", kStartLane);
  }
}

bool GS_GamePlay::IntroLeadsIntoPlay(const orlet::Movie* movie) const {
  return movie != nullptr && introDecoCamera_ != nullptr;
}

void GS_GamePlay::SetIntroMarks(const int32_t marks[7]) { std::copy(marks, marks + 7, introMarks_); }

bool GS_GamePlay::PlayIntroMovie(const kovo::String& name) {
  GameLevel* level = Level();
  orlet::Database* database = level != nullptr ? level->GetDatabase() : nullptr;
  orlet::Movie* movie = database != nullptr ? database->FindMovieByName(name) : nullptr;
  if (movie == nullptr) {
    kovo::log::Print("gameplay: no intro movie %s", name.c_str());
    return false;
  }
  introMovie_ = movie;
  return true;
}

void GS_GamePlay::FeedIntroEngineSound() {
  if (!introEngineSound_) return;
  if (auto* car = kovo::TypeCast<cars::CarVisualEntity>(FocusedCar())) {
    car->FeedEngineSound(static_cast<int32_t>(Game::GetStepMs()));
  }
}

void GS_GamePlay::StepIntro() {
  SetOneStepPerFrame();
  FeedIntroEngineSound();
  orlet::Movie* movie = tuning_.introOn ? introMovie_ : nullptr;
  // Without its deco camera the intro is not played: play starts at once, as without an intro.
  if (movie == nullptr || introDecoCamera_ == nullptr || movie->GetClock().finished != 0) {
    if (movie != nullptr) ReturnIntroActors(movie);
    StartPlay(IntroLeadsIntoPlay(movie));
    return;
  }
  if (introPaused_) {
    services_->HudAdvance(Game::GetStepMs());
    return;
  }
  GameLevel* level = Level();
  orlet::MovieClock& clock = movie->GetClock();
  const uint32_t loopFrame = static_cast<uint32_t>(introMarks_[0]);
  if ((startGrade_ >= kGradeEarly && startGrade_ <= kGradePerfect) || !qteRunning_) {
    if (introFrames_ == loopFrame && !loopPointHandled_) {
      loopPointHandled_ = true;
      uint32_t target = introFrames_ + 1;
      if (startGrade_ == kGradePerfect) services_->AwardPerfectStart();
      if (startGrade_ != kGradeNone) {
        static const int32_t kSegmentStart[] = {0, 1, 3, 5};
        target = static_cast<uint32_t>(introMarks_[kSegmentStart[startGrade_]]);
        startGrade_ += 3;
      }
      clock.SetFrame(static_cast<int32_t>(ThirtyFrameStartMs(target)));
      introFrames_ = 0;
    }
  }
  const uint32_t f = ThirtyFrameLengthMs(introFrames_);
  ++introFrames_;
  SetFrameTimeMs(f);
  movie->Update(f);
  if (level != nullptr) {
    level->UpdateEntities();
    level->UpdateCameras(f);
  }
  services_->HudAdvance(f);
  SetFrameTimeMs(kIntroStepMs);
  // The level's own step does not run in the intro: the sun's lens flare is placed here.
  if (level != nullptr) level->UpdateLensFlares(f);

  if (qteRunning_) {
    StepQteBar();
    if ((qteProgress_ >= 100.0f || introFrames_ == loopFrame) && startGrade_ == kGradeNone) {
      GradeStart(StartBarPosition(qteProgress_));
      qteRunning_ = false;
    }
  }

  bool ended = false;
  if (startGrade_ >= kGradeEarlySegment) {
    const int32_t segment = startGrade_ - kGradeEarlySegment;
    const int32_t length = introMarks_[2 + segment * 2] - introMarks_[1 + segment * 2];
    ended = static_cast<int64_t>(introFrames_) == length;
  }
  if (!ended && !qteRunning_) ended = clock.current + kIntroEndMarginMs > clock.end;
  if (!ended) return;
  SetOneStepPerFrame();
  movie->SetControlling(false);
  ReturnIntroActors(movie);
  StartPlay(IntroLeadsIntoPlay(movie));
}

void GS_GamePlay::StepQteBar() {
  RacerEntity* car = FocusedCar();
  const float topSpeed = car != nullptr ? car->GetMaxSpeed() : 0.0f;
  qteProgress_ = AdvanceStartBar(qteProgress_, topSpeed, tuning_.start);
  services_->HudUpdateProgress(qteProgress_);
}

void GS_GamePlay::ApplyStartSpeed(float kmh) {
  auto* car = dynamic_cast<cars::CarEntity*>(FocusedCar());
  if (car == nullptr) return;
  const math::Vec3 forward = math::Quaternion::Rotate(car->GetRotation(), math::Vec3{0.0f, -1.0f, 0.0f}).Normalized();
  if (physics::PhysicsRigidBody* body = car->GetRigidBody()) body->SetLinearVelocity(forward * (kmh * kKmhToMs));
  // The speed the car keeps to starts there too: without it the car's limit would pull it back
  // to where it stood and it would accelerate from there.
  car->SetBaseSpeed(kmh);
  car->SetThrottleInput(1.0f);
  if (cars::CarPhysicsBody* drive = car->GetBody()) drive->ResetGearbox(kmh);
}

void GS_GamePlay::StartPlay(bool afterIntro) {
  introFrames_ = 0;
  Game::SetStepMs(kPlayStepMs);
  startGrade_ = kGradeNone;
  SetFrameTimeMs(kPlayStepMs);
  RacerEntity* car = FocusedCar();
  // The intro drove the car as a movie actor: it drives itself again, from where its model stands.
  if (auto* visual = dynamic_cast<cars::CarVisualEntity*>(car)) visual->SetDrivingActiveAndSync(true);
  const float topSpeed = car != nullptr ? car->GetMaxSpeed() : 0.0f;
  float speed = topSpeed;
  CameraDirector* director = Director();
  if (afterIntro) {
    if (!(services_->IsGetAwayBossFight() && !qteRunning_)) speed = startingSpeedFactor_ * topSpeed;
    // The boss of track 2 played its part in the intro: racer 1's car leaves the race (the
    // decoys are the level's and stay).
    if (secondTrackEntity_ != nullptr && services_->IsGetAwayBossFight()) {
      if (auto* session = dynamic_cast<RaceSession*>(GameLevel::GetRaceLink())) {
        RaceManager& manager = session->GetRaceManager();
        if (Racer* racer = manager.GetRacer(1); racer != nullptr && racer->car != nullptr) {
          manager.RemoveRacer(racer->car);
        }
      }
    }
    if (director != nullptr) {
      // Marked first, so that the switch happens even though mode 0 is current already.
      director->SetCarCameraModeValue(1);
      director->SetCarCameraMode(0, kCameraSettleMs);
      director->SetSlotActive(2, false, 0);
    }
    StopDecoCameraAnimation();
    cameraSettleMs_ = kCameraSettleMs;
  } else {
    cameraSettleMs_ = 0;
    // The HUD runs through its pre-race cut scene so that it stands in its race layout.
    constexpr int kHudAdvances[3] = {3, 5, 2};
    for (int part = 0; part < 3; ++part) {
      if (part == 1) services_->HudSetPreRaceCutScene(true);
      if (part == 2) services_->HudSetPreRaceCutScene(false);
      for (int i = 0; i < kHudAdvances[part]; ++i) services_->HudAdvance(Game::GetStepMs());
    }
    if (director != nullptr) {
      director->SetCarCameraModeValue(1);
      director->SetCarCameraMode(0, 0);
    }
    if (introMovie_ != nullptr) introMovie_->SetControlling(false);
    StopDecoCameraAnimation();
    // Whatever the intro left, play starts on the road with the chase camera behind the car. The
    // car keeps the rotation of the lane's start: an identity rotation would turn it off any first
    // lane that does not run along the world's axis.
    PutCarAtStartLane();
    if (director != nullptr) director->SetCarCameraMode(0, CameraDirector::kDefaultBlend);
  }
  ApplyStartSpeed(speed);
  kovo::log::Info("gameplay: play starts at %.1f km/h (factor %.2f)", speed, afterIntro ? startingSpeedFactor_ : 1.0f);
  // The race's loading time runs until play begins (or the start QTE shows, whichever is first).
  services_->TrackLoadingTime(kRaceLoadingTimer, false);
  ChangeSubState(kPlaying);
  if (GameLevel* level = Level()) {
    if (!level->IsRaceStarted()) level->StartRace();
    level->StartLevelDesignGameplay();
  }
  // The racers start from where play found their cars.
  if (auto* session = dynamic_cast<RaceSession*>(GameLevel::GetRaceLink())) session->GetRaceManager().OnRaceStart();
  endClockStartMs_ = static_cast<int64_t>(services_->NowMs());
  StartChase();
  if (services_->CurrentCarHasPerk(kRagePerk)) {
    if (RacerEntity* player = FocusedCar()) player->StartRage();
  }
}

void GS_GamePlay::StartChase() {
  if (PoliceChase* chase = PoliceChase::Get()) chase->Start(perfectStart_);
}

void GS_GamePlay::StartIntroQte() {
  services_->TrackLoadingTime(kRaceLoadingTimer, false);
  startGrade_ = kGradeNone;
  services_->HudStartQte();
  qteRunning_ = true;
  qteProgress_ = 0.0f;
}

int32_t GS_GamePlay::OnQteInteraction(bool flash) {
  if (flash) FlashScreen(tuning_.qteFlashMs);
  if (startGrade_ != kGradeNone) return startGrade_;
  GradeStart(StartBarPosition(qteProgress_));
  qteRunning_ = false;
  return 0;
}

void GS_GamePlay::GradeStart(float x) {
  perfectStart_ = false;
  const StartGradeResult result = GradeStartPosition(x, accelerationStat_, tuning_.start);
  startGrade_ = result.grade;
  startingSpeedFactor_ = result.startingSpeedFactor;
  switch (result.grade) {
    case kGradeEarly:
      services_->HudStartFinishAnimation("show_anim_soon", "STR_INITIAL_QTE_EARLY");
      break;
    case kGradeLate:
      services_->HudStartFinishAnimation("show_anim_late", "STR_INITIAL_QTE_LATE");
      break;
    default:
      perfectStart_ = true;
      services_->HudStartFinishAnimation("show_anim_perfect", "STR_INITIAL_QTE_PERFECT");
      if (!services_->HasObjectiveKind(kDestructionObjective)) StartIntroBoost();
      break;
  }
  static const char* const kGradeNames[] = {"none", "early", "late", "perfect"};
  kovo::log::Print("gameplay: start graded %s at x = %.3f (factor %.2f)", kGradeNames[result.grade], x,
                   startingSpeedFactor_);
}

void GS_GamePlay::StartIntroBoost() {
  auto* car = kovo::TypeCast<cars::CarVisualEntity>(FocusedCar());
  if (car != nullptr && car->GetNitroEffects() != nullptr) car->GetNitroEffects()->StartIntroBoost();
}

void GS_GamePlay::SetOutroMovieParams(const OutroDescription& lose, const OutroDescription& win) {
  loseOutro_ = lose;
  winOutro_ = win;
}

GameplayState::OutroDescription GS_GamePlay::GetLoseOutroToPlay() const {
  if (!IsBusted() || thirdOutro_.movie.IsEmpty()) return loseOutro_;
  OutroDescription outro = thirdOutro_;
  outro.group = loseOutro_.group;
  return outro;
}

bool GS_GamePlay::PlayOutro(const OutroDescription& outro) {
  GameLevel* level = Level();
  orlet::Database* database = level != nullptr ? level->GetDatabase() : nullptr;
  orlet::Movie* movie = database != nullptr ? database->FindMovieByName(outro.movie) : nullptr;
  if (movie == nullptr) kovo::log::Print("gameplay: no outro movie %s", outro.movie.c_str());
  if (PoliceChase* chase = PoliceChase::Get()) chase->Stop();
  // The outro plays in front of its own background chunks, placed around the car's place in the
  // movie: the road's chunks go. Without a movie to play (or without chunks) the car stays where
  // it is and keeps the road it drove on, rather than standing over an empty sky.
  const bool playable = movie != nullptr && outro.track >= 0 &&
                        static_cast<uint32_t>(outro.track) < movie->GetEntityTrackCount() &&
                        movie->GetEntityTrackEntity(static_cast<uint32_t>(outro.track)) != nullptr;
  if (TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
      sequencer != nullptr && playable && HasOutroChunks()) {
    sequencer->HideAll();
  }
  if (movie != nullptr) {
    // The outro ends whatever crash shot runs; a cinematic leaves it (it may start from one).
    if (CameraDirector* director = Director()) director->SetSlotActive(CameraDirector::kCrashSlot, false, 0);
    PutOutroCameraOnTop(outro.camera);
  }
  if (!PlayOutroMovie(movie, outro.track)) return false;
  outroGroup_ = outro.group;
  BindOutroActors(movie);
  PlaceOutroChunks();
  return true;
}

bool GS_GamePlay::PlayOutroMovie(orlet::Movie* movie, int32_t track) {
  outroFrameStepping_ = true;
  cameraSettleMs_ = 0;
  outroFrames_ = 0;
  Game::SetStepMs(kOutroStepMs);
  SetOneStepPerFrame();
  outroMovie_ = nullptr;
  outroTrackEntity_ = nullptr;
  outroGroup_ = nullptr;
  if (movie == nullptr) return false;
  if (track < 0 || static_cast<uint32_t>(track) >= movie->GetEntityTrackCount() ||
      movie->GetEntityTrackEntity(static_cast<uint32_t>(track)) == nullptr) {
    kovo::log::Print("gameplay: outro movie %s has no track %d; no outro", movie->GetName().c_str(), track);
    return false;
  }
  outroMovie_ = movie;
  outroTrack_ = track;
  for (uint32_t i = 0; i < movie->GetEntityTrackCount(); ++i) {
    if (orlet::Entity* entity = movie->GetEntityTrackEntity(i)) {
      ResetAnimationTime(entity);
      entity->SetVisible(true);
      MarkSpecialMeshes(entity);
    }
  }
  // The car's tyre, drift and grind loops would go on under the movie.
  if (auto* playerCar = dynamic_cast<cars::CarEntity*>(FocusedCar())) playerCar->StopLoopSound();
  orlet::MovieClock& clock = movie->GetClock();
  clock.SetFrame(clock.start);
  clock.loop = 0;
  clock.finished = 0;
  movie->SetControlling(true);
  clock.playing = 1;
  // The player's car plays the track's part; its placeholder comes back when the outro ends.
  outroTrackEntity_ = movie->GetEntityTrackEntity(static_cast<uint32_t>(track));
  if (RacerEntity* car = FocusedCar()) TakeMoviePlace(movie, static_cast<uint32_t>(track), car, outroTrackEntity_);
  lastOutroClockMs_ = clock.current;
  return true;
}

uint32_t GS_GamePlay::NextOutroFrameMs() {
  ++outroFrames_;
  return ThirtyFrameLengthMs(outroFrames_);
}

bool GS_GamePlay::UpdateOutro(uint32_t ms) {
  FeedIntroEngineSound();
  orlet::Movie* movie = outroMovie_;
  bool running = true;
  if (movie == nullptr || movie->GetClock().finished != 0 || movie->GetClock().playing == 0) {
    if (movie != nullptr && movie->GetClock().playing != 0) movie->SetControlling(false);
    if (movie != nullptr && outroTrackEntity_ != nullptr) {
      movie->SetEntityTrackEntity(static_cast<uint32_t>(outroTrack_), outroTrackEntity_);
    }
    if (movie != nullptr && bossTrackEntity_ != nullptr) movie->SetEntityTrackEntity(2, bossTrackEntity_);
    bossTrackEntity_ = nullptr;
    outroTrackEntity_ = nullptr;
    outroGroup_ = nullptr;
    outroMovie_ = nullptr;
    running = false;
  } else {
    StepOutroMovie(movie);
  }
  // The reveal starts 2.5 s before the movie's end (signed: a movie shorter than that starts it
  // at once) or when the clock went back.
  if (movie != nullptr && services_->IsTutorialStepDone()) {
    const orlet::MovieClock& clock = movie->GetClock();
    const int64_t revealAt = static_cast<int64_t>(clock.end) - kOutroFxLeadMs;
    if (static_cast<int64_t>(clock.current) >= revealAt || clock.current < lastOutroClockMs_) {
      StartOutroFx(kOutroRevealMs, kOutroTextFadeMs, GetSubState() == kWinOutro);
    }
    lastOutroClockMs_ = clock.current;
  }
  StepOutroFx(ms);
  return running;
}

void GS_GamePlay::StepOutroMovie(orlet::Movie* movie) {
  const uint32_t f = NextOutroFrameMs();
  SetFrameTimeMs(f);
  movie->Update(f);
  // The movie only poses its entities: their own updates (animations, effects) run here. The
  // player's car is the level's to update.
  RacerEntity* car = FocusedCar();
  for (uint32_t i = 0; i < movie->GetEntityTrackCount(); ++i) {
    orlet::Entity* entity = movie->GetEntityTrackEntity(i);
    if (entity != nullptr && entity != car) entity->Update();
  }
  if (outroGroup_ != nullptr) {
    for (uint32_t i = 0; i < outroGroup_->GetEntityCount(); ++i) {
      orlet::Entity* entity = outroGroup_->GetEntity(i);
      if (entity != nullptr && entity != car) entity->Update();
    }
  }
  // The placeholder off its track (the car took it) still runs; on it, it ran above.
  const uint32_t playerTrack = static_cast<uint32_t>(outroTrack_);
  if (outroTrackEntity_ != nullptr && movie->GetEntityTrackEntity(playerTrack) != outroTrackEntity_) {
    outroTrackEntity_->Update();
  }
  if (GameLevel* level = Level()) level->UpdateCameras(f);
  services_->HudAdvance(f);
  // The trails' duration counts outro frames.
  if (outroTrails_.Step(1)) WriteOutroTrails();
  if (movie->GetClock().current + static_cast<int32_t>(f) >= movie->GetClock().end) {
    // The frame that reaches the end hands the entities back; the next step ends the outro.
    movie->SetControlling(false);
    movie->GetClock().playing = 0;
  }
}

void GS_GamePlay::StepEndOfOutro(bool won, uint32_t dt) {
  fade_.Step(static_cast<int32_t>(dt));
  const bool running = UpdateOutro(dt);
  if (running || fade_.active) return;
  outroFrameStepping_ = false;
  cameraSettleMs_ = 0;
  outroFrames_ = 0;
  Game::SetStepMs(kPlayStepMs);
  // The end of the race comes first: the quest's end, which ends the level's race too, then finds
  // it ended and brings no second white.
  ChangeSubState(kEndRace);
  if (services_->HasQuest()) {
    won ? services_->CompleteQuest() : services_->FailQuest();
  } else {
    kovo::log::Info("gameplay: the race ended %s without a mission", won ? "won" : "lost");
  }
}

void GS_GamePlay::PlayStep(uint32_t dt) {
  GameLevel* level = Level();
  RacerEntity* car = FocusedCar();
  const math::Vec3 carBefore = car != nullptr ? car->GetPosition() : math::Vec3();
  uint32_t f = dt;
  if (outroFrameStepping_) {
    f = NextOutroFrameMs();
    SetFrameTimeMs(f);
  }
  if (GetSubState() == kEndRace) {
    services_->HudAdvance(f);
  } else if (level != nullptr) {
    level->Update(f);
  }
  if (GetSubState() == kPlaying) drivenMs_ += f;
  if (GetSubState() == kPlaying && winAfterPlayMs_ >= 0) {
    playMs_ += f;
    if (playMs_ >= winAfterPlayMs_) {
      winAfterPlayMs_ = -1;
      services_->SetQuestResult(true);
      RequestSubState(kWinFade);
    }
  }
  if (outroFrameStepping_) SetFrameTimeMs(kOutroFrameTimeMs);
  // One step a frame only on the first step of play (after the intro's frames); play itself runs
  // as many steps as the frame's time holds, so the race keeps real time.
  SetOneStepPerFrame(cameraSettleMs_ == kCameraSettleMs);
  if (cameraSettleMs_ > 0) {
    // The intro camera rides along with the car while the car camera blends in from it.
    RacerEntity* carNow = FocusedCar();
    if (carNow != nullptr && carNow == car) CarryIntroCamera(carNow->GetPosition() - carBefore);
    if (cameraSettleMs_ == kCameraSettleMs) services_->HudSetPreRaceCutScene(false);
    if (level != nullptr) level->UpdateCameras(0);
    cameraSettleMs_ = std::max<int32_t>(cameraSettleMs_ - static_cast<int32_t>(f), 0);
  }
  FollowSceneCameraWithListener();
  ReportShadowCamera();
  const int64_t elapsed = GetEndClockElapsedMs();
  if (elapsed < 0) return;
  if (elapsed >= kResultsDelayMs && GetSubState() == kEndRace) {
    fade_.StepSmooth(static_cast<int32_t>(dt));
    if (!fade_.active && !endFadeStarted_) {
      // The results fade in from whatever white there is now.
      fade_.duration = static_cast<int32_t>(std::min<uint32_t>(tuning_.fadeTimeMs, INT32_MAX));
      fade_.SetTarget(0.0f);
      endFadeStarted_ = true;
      kovo::log::Info("gameplay: results shown (%s)", services_->WasQuestSuccessful() ? "mission end win" : "mission end fail");
    }
  }
}

void GS_GamePlay::FollowSceneCameraWithListener() {
  // The sounds are heard from the scene's camera. The engine is only read, never made here.
  scene::SceneMgr* scene = scene::SceneMgr::GetCurrent();
  scene::Camera* camera = scene != nullptr ? scene->GetCamera() : nullptr;
  wux::WuxEngine* engine = PeekWuxEngine();
  if (camera == nullptr || engine == nullptr) return;
  const math::Vec3& position = camera->GetPosition();
  engine->SetListenerPosition(position.x, position.y, position.z);
  if (camera->IsDirty() || camera->IsScreenSizeChanged()) camera->Update();
  const math::Vec3& look = camera->GetForward();
  const math::Vec3& up = camera->GetUp();
  engine->SetListenerOrientation(look.x, look.y, look.z, up.x, up.y, up.z);
}

void GS_GamePlay::ReportShadowCamera() {
  if (shadowReported_ || GetSubState() != kPlaying) return;
  Game* game = Game::Get();
  const scene::Camera* camera = game != nullptr ? game->GetShadowCamera() : nullptr;
  const RacerEntity* car = FocusedCar();
  if (camera == nullptr || car == nullptr) return;
  if (!shadowStartKnown_) {
    shadowStartKnown_ = true;
    shadowCarStart_ = car->GetPosition();
    shadowCameraStart_ = camera->GetPosition();
    return;
  }
  const math::Vec3 carMoved = car->GetPosition() - shadowCarStart_;
  if (carMoved.Length() < kShadowReportMetres) return;
  shadowReported_ = true;
  const math::Vec3 cameraMoved = camera->GetPosition() - shadowCameraStart_;
  // The camera is aimed in the frame after the step that moved the car: a step's way apart.
  const bool follows = (cameraMoved - carMoved).Length() <= kShadowReportSlack * carMoved.Length();
  kovo::log::Print("gameplay: the shadow camera %s the car (%.0f m with its %.0f m)",
                   follows ? "follows" : "stays behind", cameraMoved.Length(), carMoved.Length());
}

void GS_GamePlay::SizeShadowCamera() {
  // The race's shadow map covers at least 26 m around the car.
  Game* game = Game::Get();
  scene::Camera* shadowCamera = game != nullptr ? game->GetShadowCamera() : nullptr;
  if (shadowCamera == nullptr || game->GetPerformanceSettings().shadowQuality <= 0) return;
  shadowCamera->SetOrthoSize(std::max(shadowCamera->GetNearPlane(), kShadowOrthoSize));
}

void GS_GamePlay::StartMotionBlur(float from, float to, uint32_t ms) {
  motionBlur_.Snap(from);
  motionBlur_.duration = static_cast<int32_t>(std::min<uint32_t>(ms, INT32_MAX));
  motionBlur_.SetTarget(to);
}

bool GS_GamePlay::PlayCinematic(const kovo::String& movieName, const kovo::String& cameraName, int32_t track,
                                orlet::Group* group) {
  GameLevel* level = Level();
  orlet::Database* database = level != nullptr ? level->GetDatabase() : nullptr;
  orlet::Movie* movie = database != nullptr ? database->FindMovieByName(movieName) : nullptr;
  if (movie == nullptr || track < 0 || static_cast<uint32_t>(track) >= movie->GetEntityTrackCount() ||
      movie->GetEntityTrackEntity(static_cast<uint32_t>(track)) == nullptr) {
    kovo::log::Print("gameplay: no cinematic %s with track %d", movieName.c_str(), track);
    return false;
  }
  PutOutroCameraOnTop(cameraName);
  cinematicMovie_ = movie;
  cinematicTrack_ = track;
  outroTrack_ = track;
  outroGroup_ = group;
  for (uint32_t i = 0; i < movie->GetEntityTrackCount(); ++i) RewindAnimation(movie->GetEntityTrackEntity(i));
  cinematicTrackEntity_ = movie->GetEntityTrackEntity(static_cast<uint32_t>(track));
  if (RacerEntity* car = FocusedCar()) TakeMoviePlace(movie, static_cast<uint32_t>(track), car, cinematicTrackEntity_);
  orlet::MovieClock& clock = movie->GetClock();
  clock.SetFrame(clock.start);
  clock.finished = 0;
  movie->SetControlling(true);
  clock.playing = 1;
  outroFrameStepping_ = true;
  cameraSettleMs_ = 0;
  outroFrames_ = 0;
  Game::SetStepMs(kOutroStepMs);
  SetOneStepPerFrame();
  return true;
}

void GS_GamePlay::FinishCinematic() {
  orlet::Movie* movie = cinematicMovie_;
  if (movie == nullptr) return;
  movie->SetControlling(false);
  if (cinematicTrackEntity_ != nullptr) {
    movie->SetEntityTrackEntity(static_cast<uint32_t>(cinematicTrack_), cinematicTrackEntity_);
  }
  if (auto* visual = dynamic_cast<cars::CarVisualEntity*>(FocusedCar())) visual->SetGhostMode(true);
  cinematicMovie_ = nullptr;
  cinematicTrackEntity_ = nullptr;
  outroGroup_ = nullptr;
  outroFrameStepping_ = false;
  cameraSettleMs_ = 0;
  outroFrames_ = 0;
  Game::SetStepMs(kPlayStepMs);
  SetOneStepPerFrame();
}

void GS_GamePlay::FlashScreen(uint32_t ms) {
  if (ms == 0) return;
  flash_.Snap(1.0f);
  flash_.duration = static_cast<int32_t>(std::min<uint32_t>(ms, INT32_MAX));
  flash_.SetTarget(0.0f);
}

float GS_GamePlay::GetOverlayAlpha() const {
  if (fade_.current > 0.0f) return fade_.current;
  return flash_.active ? flash_.current : 0.0f;
}

uint32_t GS_GamePlay::OverlayColour() const {
  const float alpha = std::clamp(GetOverlayAlpha(), 0.0f, 1.0f);
  return (static_cast<uint32_t>(alpha * 255.0f + 0.5f) << 24) | 0x00FFFFFFu;
}

void GS_GamePlay::FindPostEffects() {
  const GlobalParams* params = GlobalParams::GetInstance();
  GameLevel* level = Level();
  orlet::Database* database = level != nullptr ? level->GetDatabase() : nullptr;
  if (params == nullptr || database == nullptr) return;
  const GlobalParams::PostFxSettings& fx = params->GetPostFxSettings();
  const orlet::Path* paths[kFxCount] = {&fx.defaultFx, &fx.nitro, &fx.lightSpeed, &fx.quickFix, &fx.rage,
                                        &fx.wrench,    &fx.emp,   &fx.invincibility, &fx.missionEndWin,
                                        &fx.missionEndFail};
  for (int32_t i = 0; i < kFxCount; ++i) {
    // A path that names no material (or another class) leaves its effect out.
    postEffects_[i] = kovo::TypeCast<MaterialEntity>(database->FindEntityByPath(*paths[i]));
  }
}

void GS_GamePlay::ApplyPostEffect() {
  GameLevel* level = Level();
  if (level == nullptr) return;
  PostEffectInputs inputs;
  inputs.resultsShown = GetSubState() == kEndRace && endFadeStarted_;
  inputs.missionWon = services_->WasQuestSuccessful();
  if (auto* car = dynamic_cast<cars::CarEntity*>(FocusedCar())) {
    inputs.invincible = car->IsInvulnerable();
    inputs.lightSpeedWaiting = car->IsLightSpeedPending();
    inputs.nitro = car->IsNitroActive();
    inputs.rage = car->IsRageActive();
    inputs.emp = car->IsPulseActive();
  }
  AllowCustomPostEffect(level);
  const PostEffectChoice choice = ChoosePostEffect(inputs);
  if (choice.slot >= 0) PlaceSlotLut(choice.slot, postEffects_[choice.effect]);
  RacerEntity* car = FocusedCar();
  if (choice.effect == kFxInvincibility && !inputs.resultsShown) ApplyInvincibilityLook(car);
  if (!inputs.invincible && invincibilityApplied_) RestoreCarLook(car);
  if (choice.effect != postEffect_) {
    postEffect_ = choice.effect;
    if (MaterialEntity* material = postEffects_[choice.effect]; material != nullptr && !material->ArePassesLoaded()) {
      material->LoadPasses();
    }
    level->SetCustomPostEffect(postEffects_[choice.effect]);
    level->SetVignette(5.0f, 0.3f, math::Vec3{0.0f, 0.0f, 0.0f});
  }
  if (choice.effect == kFxDefault) FeedBlendedLut(level);
}

void GS_GamePlay::FeedBlendedLut(GameLevel* level) {
  MaterialEntity* fallback = postEffects_[kFxDefault];
  ColorGradingStack& grading = level->GetColorGrading();
  if (fallback == nullptr || !grading.IsSlotEnabled(0)) return;
  if (!fallback->ArePassesLoaded()) fallback->LoadPasses();
  const video::TexturePtr lut = grading.GetCurrentLut();
  if (lut == nullptr) return;
  // The material entity's passes, and the level's copy of its technique that the frame draws.
  video::Material* materials[] = {&fallback->GetMaterial(), level->GetPostEffect(GameLevel::kPostCustom)};
  for (video::Material* material : materials) {
    if (material == nullptr) continue;
    for (uint32_t pass = 0; pass < material->GetPassCount(); ++pass) {
      // The table with its sampling flags, the binding's last three: clamped rows, bilinear,
      // mipmapped. The keys are reset only when the binding changes.
      const video::SamplerBinding* found = material->FindSampler(pass, kovo::String("lut"));
      if (found == nullptr ||
          (found->texture == lut && found->wrapT == 1 && found->filter == 1 && found->mipmapping == 1)) {
        continue;
      }
      video::SamplerBinding* binding = material->GetSampler(pass, kovo::String("lut"));
      binding->texture = lut;
      binding->wrapT = 1;
      binding->filter = 1;
      binding->mipmapping = 1;
    }
  }
}

void GS_GamePlay::AllowCustomPostEffect(GameLevel* level) {
  // The debug item alone decides, without the debug master switch.
  level->SetCustomPostEffectAllowed((*DebugSettings::GetFlags())[kDebugEnableCustomPostFx]);
}

void GS_GamePlay::Draw() {
  Game* game = Game::Get();
  CountFrameDrawn();
  if (firstDraw_) {
    // Every shader program is made before the race is seen (by the loading's last frame when
    // nothing was loaded since).
    firstDraw_ = false;
    if (game != nullptr) game->WarmUpNewRenderTechniques();
  }
  if (GetSubState() == kInit) return;
  const bool outroPlaying = GetSubState() == kLoseOutro || GetSubState() == kWinOutro;
  if (outroPlaying != outroPlayingSeen_) {
    outroPlayingSeen_ = outroPlaying;
    if (RacerEntity* car = FocusedCar()) {
      car->SetInvincible(false);
      car->StopNitro();
    }
  }
  ApplyPostEffect();
  if (GameLevel* level = Level()) level->Render();
  if (video::Driver* driver = video::GetCurrentDriver()) driver->SetRenderTarget(video::RenderTargetPtr());
  // The white of the fades and the flash over the frame.
  video::Painter* painter = game != nullptr ? game->GetPrimitivePainter() : nullptr;
  if (painter != nullptr) painter->Flush();
  if (painter != nullptr && GetOverlayAlpha() > 0.0f) {
    painter->DrawFullScreenQuad(OverlayColour());
    painter->Flush();
  }
  services_->HudRender();
}

}  // namespace kovo::states
