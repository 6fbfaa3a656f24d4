/*
 * Runs a race frame by frame: it keeps the list of racers, feeds each car its controller's input,
 * starts stunts from the player's gestures and puts cars back on the track after a wreck, a stall
 * or a long flight. Update works in a fixed order: queued respawns, the track, the mission, the
 * set pieces, then the racers, whose checks may queue a respawn for the next Update. Score,
 * sounds, camera and mission state are reached through the RaceHooks. A car has to join through
 * AddRacer to be driven, and the first player-controlled racer becomes playerRacer_.
 */
#include "game/race/race_manager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/core/log.h"
#include "engine/ext/camera_controller.h"
#include "engine/ext/physics_object.h"
#include "engine/ext/sound_mgr.h"
#include "engine/video/painter.h"
#include "game/app/game.h"
#include "game/app/input_map.h"
#include "game/cars/car_entity.h"
#include "game/cars/car_input.h"
#include "game/cars/player_input.h"
#include "game/cars/stunt_interface.h"
#include "game/level/game_level.h"
#include "game/race/balance_stunts.h"
#include "game/race/entity_ref_list.h"
#include "game/race/gameplay_state.h"
#include "game/race/global_params.h"
#include "game/race/global_sound_params.h"
#include "game/race/main_hud.h"
#include "game/race/physics_chase_world.h"
#include "game/race/race_car_views.h"
#include "game/race/race_scoring.h"
#include "game/race/race_set_pieces.h"
#include "game/race/racer_spawner.h"
#include "game/race/score_keeper.h"
#include "libs/orlet/database.h"

using kovo::cars::CarEntity;
using kovo::cars::CarInputController;
using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

// Motion states 1 to 8 and 10 to 14 are stunts that fly the car on purpose.
bool AirCheckApplies(int32_t motionState) { return motionState == 0 || motionState == 9 || motionState >= 15; }

// The stunts a gesture starts: the timing window (a RaceTuning slot) and the income.
enum Window : int32_t { kWindowJump, kWindowTwister, kWindowBarrelRoll, kWindowFlip, kWindowThreeSixty };

// Pairs a stunt with the tuning it is graded by. The income is a pointer to member, so the table
// needs no RaceTuning at hand and StartStunt reads the current value with tuning_.*income.
struct StuntStart {
  int32_t type;
  Window window;
  float RaceTuning::*income;  // null: none
};

// Types outside 1 to 11 become type 0 without income. Mirrored stunts such as 2 and 3 share a
// window and an income but keep their own type for the hooks. There are only five windows, so
// types 9, 10 and 11 are graded with the flip's offsets.
StuntStart StuntOf(int32_t type) {
  switch (type) {
    case 1: return {1, kWindowJump, &RaceTuning::incomeJump};
    case 2:
    case 3: return {type, kWindowBarrelRoll, &RaceTuning::incomeBarrelRoll};
    case 4: return {4, kWindowFlip, &RaceTuning::incomeFlip};
    case 5:
    case 6: return {type, kWindowTwister, &RaceTuning::incomeTwister};
    case 7:
    case 8: return {type, kWindowThreeSixty, nullptr};
    case 9: return {9, kWindowFlip, &RaceTuning::incomeTunnel};
    case 10: return {10, kWindowFlip, &RaceTuning::incomeSlide};
    case 11: return {11, kWindowFlip, &RaceTuning::incomeTwoWheels};
    default: return {0, kWindowFlip, nullptr};
  }
}

// Casting a float whose whole part does not fit an unsigned integer is undefined, so such values
// are caught first. The negated test also sends NaN to 0. For example, 12.9 gives 12, -3 gives 0
// and 5e9 gives 4294967295.
uint32_t ToUnsigned(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(value);
}

// Clamps instead of wrapping: 0x80000000 would become a negative duration, while here it becomes
// 2147483647.
int32_t ToSigned(uint32_t value) { return static_cast<int32_t>(std::min<uint32_t>(value, 0x7fffffffu)); }

// Boost flags with their pop-up sounds, in the order they are applied.
struct BoostSound {
  uint32_t flag;
  const char* sound;
};
constexpr BoostSound kBoosts[] = {
    {RaceHooks::kBoostFullNitro, "BoostNitroFillPopup"},
    {RaceHooks::kBoostInvincibility, "BoostInvinciblePopup"},
    {RaceHooks::kBoostDoubleBills, "Boostx2Popup"},
    {RaceHooks::kBoostComboExtender, "BoostComboExtendPopup"},
};

constexpr int32_t kPerkRaceStart = 15;
// Metres by which the boss leads the player when the race starts.
constexpr float kBossStartLeadMetres = 40.0f;

}  // namespace

// RacerInput

RacerInput RacerInput::FromCarInput(const kovo::cars::CarInput& in) {
  RacerInput out;
  // A car without input is held: DriveRacer leaves its controls as they were, and the stall and
  // wreck check skips it. Just these two modes come from a controller, so kPlace and kRespawnAt
  // reach a racer through scripted input.
  out.mode = in.noInput != 0 ? kHold : kDrive;
  out.throttle = in.speedFactor;
  out.steering = in.steering;
  out.inputA = in.brake;
  out.tilt = in.tiltSteering;
  out.swipeX = in.laneChange;
  out.tap = in.stabilize;
  // Three gestures share one field, so the first that is not 0 wins, in the order barrel roll,
  // twister, spin: barrelRoll 0, twister -1 and spin 1 give -1.
  out.swipeY = in.barrelRoll != 0 ? in.barrelRoll : in.twister != 0 ? in.twister : in.spin;
  return out;
}

// RaceTuning

RaceTuning RaceTuning::From(const GlobalParams* params) {
  RaceTuning tuning;
  // Without a record the tuning keeps its defaults, so a manager can be built before the record
  // exists; Reset reads the record again.
  if (params == nullptr) return tuning;
  const GlobalParams::RespawnParams& respawn = params->GetRespawnParams();
  tuning.airTimeBeforeRespawnMs = respawn.airTimeBeforeRespawn;
  tuning.corruptedStateTimeBeforeRespawnMs = respawn.corruptedStateTimeBeforeRespawn;
  tuning.stoppedTimeBeforeRespawnMs = respawn.stoppedTimeBeforeRespawn;
  tuning.invulnerabilityDurationMs = respawn.invulnerabilityDuration;
  tuning.collectibleTokenTimeS = params->GetAIParams().collectibleTokenTime;
  const GlobalParams::StuntFx& fx = params->GetStuntFx();
  tuning.highFlyerMinAirTimeMs = fx.highFlyerMinAirTime;
  // Both arrays follow the order of the Window enum, because StartStunt indexes offsetBefore and
  // offsetAfter with it. A new window needs its entry at the same place in each, and the loop
  // bound raised.
  const kovo::math::Vec3* before[5] = {&fx.jumpOffsetBefore, &fx.twisterOffsetBefore, &fx.barrelRollOffsetBefore,
                                       &fx.flipOffsetBefore, &fx.threeSixtyOffsetBefore};
  const kovo::math::Vec3* after[5] = {&fx.jumpOffsetAfter, &fx.twisterOffsetAfter, &fx.barrelRollOffsetAfter,
                                      &fx.flipOffsetAfter, &fx.threeSixtyOffsetAfter};
  for (int i = 0; i < 5; ++i) {
    tuning.offsetBefore[i] = *before[i];
    tuning.offsetAfter[i] = *after[i];
  }
  // The coin block: jump, twister, tunnel, barrel roll, flip, 360, slide, drifting, two wheels.
  const std::array<float, 12>& coins = params->GetStuntRewards().coins;
  // Slots 5 (360) and 7 (drifting) are not taken over, which fits StuntOf giving the 360 a null
  // income.
  tuning.incomeJump = coins[0];
  tuning.incomeTwister = coins[1];
  tuning.incomeTunnel = coins[2];
  tuning.incomeBarrelRoll = coins[3];
  tuning.incomeFlip = coins[4];
  tuning.incomeSlide = coins[6];
  tuning.incomeTwoWheels = coins[8];
  const GlobalParams::TakedownParams& takedown = params->GetTakedownParams();
  tuning.takedownSpeedRatio = takedown.speedRatio;
  tuning.takedownDelayMs = takedown.delay;
  tuning.takedownDurationMs = takedown.duration;
  tuning.takedownCameraTransitionMs = takedown.cameraLookatTransition;
  tuning.takedownCameraDurationMs = takedown.cameraLookatDuration;
  return tuning;
}

// RaceGraph

void RaceGraph::SetSampleCount(uint32_t count) {
  samples.assign(count, 0.0f);
  writeIndex = readIndex = 0;
  wrapped = false;
}

// The samples form a ring that overwrites its slots once full, so a graph costs no allocation
// after SetSampleCount. A graph without slots ignores what it is fed.
void RaceGraph::AddSample(float sample) {
  if (samples.empty()) return;
  // A new maximum sets the scale so that it just reaches the top edge: with a height of 300 and a
  // zeroOffset of 150, a sample of 0.5 gives a scale of 300, and 0.5 * 300 fills the 150 pixels
  // above the zero line. The test for 0 keeps the division defined.
  if (sample > maxValue) {
    maxValue = sample;
    if (autoScale && sample != 0.0f) scale = (height - zeroOffset) / sample;
  }
  // With skipRepeats on, an unchanged value takes no slot, so the x axis then counts changes and
  // not frames.
  if (skipRepeats && sample == lastValue) return;
  samples[writeIndex] = sample;
  lastValue = sample;
  if (wrapped && ++readIndex >= samples.size()) readIndex = 0;
  if (++writeIndex >= samples.size()) {
    writeIndex = 0;
    if (!wrapped) {
      wrapped = true;
      readIndex = 1 % static_cast<uint32_t>(samples.size());
    }
  }
}

// The y field is the bottom edge and screen y grows downwards, so heights are subtracted from it.
// The painter and the text callback may each be null: the first skips the drawing, the second the
// two lines of text.
void RaceGraph::Draw() {
  if (painter != nullptr) {
    auto vertex = [](float px, float py, uint32_t colour) {
      kovo::video::PainterVertex v;
      v.x = px;
      v.y = py;
      v.colour = colour;
      return v;
    };
    const float top = y - height;
    painter->DrawRect(vertex(x, top, fillColour), vertex(x + width, y, fillColour));
    painter->DrawRectOutline(vertex(x, top, lineColour), vertex(x + width, y, lineColour));
    for (int32_t quarter = 1; quarter <= 4; ++quarter) {
      const float gy = y - height * static_cast<float>(quarter) / 4.0f;
      painter->DrawLine(vertex(x, gy, fillColour), vertex(x + width, gy, fillColour));
    }
    for (float gx = x; gx <= x + width; gx += 30.0f) {
      painter->DrawLine(vertex(gx, top, fillColour), vertex(gx, y, fillColour));
    }
    const float zeroY = y - zeroOffset;
    painter->DrawLine(vertex(x, zeroY, lineColour), vertex(x + width, zeroY, lineColour));
    // Before the ring has wrapped, the slots from writeIndex on still hold the zeros of
    // SetSampleCount and must not be drawn as samples.
    const uint32_t count = wrapped ? static_cast<uint32_t>(samples.size()) : writeIndex;
    // The width is shared among the gaps, one fewer than the samples: 200 samples over 200 pixels
    // lie 200/199, about 1.005 pixels, apart. A single sample has no gap, so the test avoids a
    // division by zero.
    const float step = samples.size() > 1 ? width / static_cast<float>(samples.size() - 1) : 0.0f;
    float previousY = zeroY;
    for (uint32_t i = 0; i < count; ++i) {
      const float value = samples[(readIndex + i) % samples.size()];
      const float px = x + step * static_cast<float>(i);
      const float py = zeroY - value * scale;
      if (barMode) {
        painter->DrawLine(vertex(px, zeroY, lineColour), vertex(px, py, lineColour));
      } else if (i > 0) {
        painter->DrawLine(vertex(px - step, previousY, lineColour), vertex(px, py, lineColour));
      }
      previousY = py;
    }
  }
  if (text != nullptr) {
    char line[128];
    // The graph's format goes to snprintf with one double, so it must hold one floating-point
    // conversion, as "steer %0.2f" does. Text longer than 127 characters is cut.
    std::snprintf(line, sizeof(line), format.empty() ? "%0.2f" : format.c_str(), static_cast<double>(lastValue));
    text(x, y, line, textUser);
    text(x, y - height + 2.0f, caption.c_str(), textUser);
  }
}

// ChunkSequencerLink

void ChunkSequencerLink::Update(TrackChunkSequencer& sequencer, uint32_t dtMs) {
  (void)dtMs;
  if (sequencer.IsActive()) sequencer.Update();
}

void ChunkSequencerLink::SetTrackMode(TrackChunkSequencer& sequencer, int32_t mode, int32_t count, bool flag,
                                      int32_t from, int32_t to) {
  sequencer.ForceChunks(mode, count, flag, static_cast<float>(from), static_cast<float>(to));
}

// A chunk the sequencer does not have gives an empty list, and spots that are not placed entities
// are left out as they have no position. RespawnRacer takes an empty list as a sign to use the
// last safe position.
std::vector<kovo::math::Vec3> ChunkSequencerLink::GetRespawnPoints(TrackChunkSequencer& sequencer, int32_t chunk) {
  std::vector<kovo::math::Vec3> points;
  const TrackChunk* live = sequencer.GetChunk(chunk);
  if (live == nullptr) return points;
  // The chunk's spawn spots, carried with the chunk to its place on the track.
  for (const orlet::DataEntity* spot : live->GetSpawnSpots()) {
    if (const auto* placed = dynamic_cast<const orlet::Entity*>(spot)) points.push_back(placed->GetPosition());
  }
  return points;
}

void ChunkSequencerLink::OnPlayerRespawned(TrackChunkSequencer& sequencer) { (void)sequencer; }

// RaceManager

RaceManager::RaceManager()
    : setPieces_(std::make_unique<RaceSetPieces>(nullptr, nullptr)),
      tuning_(RaceTuning::From(GlobalParams::GetInstance())) {
  // Hooks are made here even without a level, so that hooks_ can be called with no null test
  // before SetLevel runs.
  defaultHooks_ = MakeLevelRaceHooks(nullptr);
  hooks_ = defaultHooks_.get();
  airTimeLimitMs_ = static_cast<float>(tuning_.airTimeBeforeRespawnMs);
}

RaceManager::~RaceManager() {
  // The chase world first: the game's chase must not keep the level's decorations or cars.
  chaseWorld_.reset();
  SetPlayerCar(nullptr);
  SetBossCar(nullptr);
  // Has to follow SetPlayerCar, which installs the mini-game again while a level is set. The other
  // way round, the shared StuntMiniGame would go on pointing into set pieces that are destroyed
  // with this manager.
  UninstallStuntMiniGame();
  // The racers go last, once the set pieces and the chase have let go of their cars. Both lists
  // are needed because a player's racer that left the race waits in retired_.
  for (Racer* racer : racers_) FreeRacer(racer);
  for (Racer* racer : retired_) FreeRacer(racer);
}

void RaceManager::SetLevel(GameLevel* level) {
  if (level == level_) return;
  // The chase world was built on the old level's physics world, so it goes before level_ changes.
  // Setting the same level again returns earlier and keeps the world.
  chaseWorld_.reset();
  level_ = level;
  // Asked before defaultHooks_ is replaced, since the assignment frees the old hooks and hooks_
  // might still point at them. Hooks given through SetHooks stay in place when the level changes.
  const bool ownHooks = hooks_ == defaultHooks_.get();
  defaultHooks_ = MakeLevelRaceHooks(level);
  if (ownHooks) hooks_ = defaultHooks_.get();
  setPieces_->SetHud(MainHud::Get());
  if (level == nullptr) {
    UninstallStuntMiniGame();
    return;
  }
  InstallBalanceScoring();
  EnsureChaseWorld();
}

// The level can be taken down after this without the world in the way; Reset, ResetPoliceChase or
// a new level builds the world again through EnsureChaseWorld.
void RaceManager::ReleaseChaseWorld() { chaseWorld_.reset(); }

void RaceManager::EnsureChaseWorld() {
  // Makes repeated calls harmless: without a level, or with a world in place, nothing happens.
  // Cars set earlier are handed over below, because SetPlayerCar and SetBossCar reach just a world
  // that exists at the time.
  if (level_ == nullptr || chaseWorld_ != nullptr) return;
  chaseWorld_ = std::make_unique<PhysicsChaseWorld>(level_->GetPhysicsWorld(), level_);
  chaseWorld_->AddLevelDecorations(level_->GetDatabase());
  chaseWorld_->SetPlayerCar(chaseCar_.get());
  chaseWorld_->SetBossCar(bossCar_);
  if (PoliceChase* chase = PoliceChase::Get()) chase->SetWorld(chaseWorld_.get());
}

// Sets the car for the set pieces and the chase. It does not touch playerRacer_, which AddRacer
// picks and GetPlayerCar reads, so a caller who wants one car in both roles has to do both. Null
// takes the car out again.
void RaceManager::SetPlayerCar(CarEntity* car) {
  setPieces_->SetPlayerCar(car);
  // The view is owned here and lent to the chase world, so the world must get the new pointer
  // straight after the old view is freed.
  chaseCar_ = car != nullptr ? std::make_unique<CarEntityChaseCar>(car) : nullptr;
  if (chaseWorld_ != nullptr) chaseWorld_->SetPlayerCar(chaseCar_.get());
  if (level_ != nullptr) InstallBalanceScoring();
}

void RaceManager::InstallBalanceScoring() {
  auto* stuntCar = dynamic_cast<kovo::cars::StuntCar*>(setPieces_->GetPlayerCar());
  auto scoring = std::make_unique<ScoreKeeperBalanceScoring>(ScoreKeeper::GetInstance(), stuntCar);
  setPieces_->SetScoring(scoring.get());
  InstallStuntMiniGame(setPieces_.get(), scoring.get(), MainHud::Get());
  // The old scoring is freed last, when the set pieces and the mini-game already hold the new one;
  // moved up, it would leave both with a pointer to a freed object.
  balanceScoring_ = std::move(scoring);
}

void RaceManager::UninstallStuntMiniGame() {
  setPieces_->SetScoring(nullptr);
  // StuntMiniGame is shared, and something else may have been installed there since. It is cleared
  // only while it still points at this manager's mini-game.
  if (StuntMiniGame::Get().game == &setPieces_->GetMiniGame()) InstallStuntMiniGame(nullptr, nullptr, nullptr);
  balanceScoring_.reset();
}

void RaceManager::SetBossCar(CarEntity* car) {
  bossCar_ = car;
  setPieces_->SetBossCar(car);
  if (chaseWorld_ != nullptr) chaseWorld_->SetBossCar(car);
}

void RaceManager::ResetPoliceChase() {
  // The world comes first, so that with a level set the chase restarts with a world to run in,
  // even after ReleaseChaseWorld.
  EnsureChaseWorld();
  if (PoliceChase* chase = PoliceChase::Get()) chase->Reset(false);
}

void RaceManager::StartQTE() { setPieces_->StartQTE(); }
void RaceManager::OnQTEInteraction() { setPieces_->OnQTEInteraction(); }
void RaceManager::EndQTE() { setPieces_->EndQTE(); }
void RaceManager::KillBossEnemy() { setPieces_->KillBossEnemy(); }
bool RaceManager::IsQteActive() const { return setPieces_->GetQte().IsActive(); }
bool RaceManager::IsQteSuccess() const { return setPieces_->IsQteSuccess(); }
void RaceManager::StartGrindMiniGame() { setPieces_->StartGrindMiniGame(); }
void RaceManager::StartTwoWheelsMiniGame() { setPieces_->StartTwoWheelsMiniGame(); }
void RaceManager::EndGrindMiniGame(int32_t coins) { setPieces_->EndGrindMiniGame(coins); }
void RaceManager::EndTwoWheelsMiniGame(int32_t coins) { setPieces_->EndTwoWheelsMiniGame(coins); }
bool RaceManager::IsMiniGameRunning() const { return setPieces_->IsMiniGameRunning(); }
float RaceManager::GetMiniGameLean() const { return setPieces_->GetMiniGameLean(); }

// Null brings back the default hooks. Hooks passed in are not owned, so they must live until they
// are replaced here or the manager is no longer used.
void RaceManager::SetHooks(RaceHooks* hooks) { hooks_ = hooks != nullptr ? hooks : defaultHooks_.get(); }

void RaceManager::SetTrack(RaceSequencerLink* track) { track_ = track != nullptr ? track : &defaultTrack_; }

CarEntity* RaceManager::GetPlayerCar() const { return playerRacer_ != nullptr ? playerRacer_->car : nullptr; }

Racer* RaceManager::GetRacer(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= racers_.size()) return nullptr;
  return racers_[static_cast<size_t>(index)];
}

Racer* RaceManager::GetLastRacer() const { return racers_.empty() ? playerRacer_ : racers_.back(); }

// Cars are compared as GameEntity pointers because callers may know just the base class. A racer
// moved to retired_ is not found any more.
Racer* RaceManager::FindRacerByCar(const GameEntity* car) const {
  if (car == nullptr) return nullptr;
  for (Racer* racer : racers_) {
    if (static_cast<const GameEntity*>(racer->car) == car) return racer;
  }
  return nullptr;
}

// The car and the controller stay the caller's property unless the owns flags are set afterwards,
// as SpawnAIRacer does. A second player-controlled racer is also stepped by DriveRacer, but it
// does not become playerRacer_ and so starts no stunts. Null for either argument adds nothing.
Racer* RaceManager::AddRacer(CarEntity* car, CarInputController* controller) {
  if (car == nullptr || controller == nullptr) return nullptr;
  auto* racer = new Racer();
  racer->progress.name = controller->IsPlayerControlled() ? kovo::String("Player") : car->GetName();
  racer->controller = controller;
  racer->car = car;
  controller->AttachRacer(car);
  racer->isPlayer = controller->IsPlayerControlled();
  racer->index = static_cast<int32_t>(racers_.size());
  // Until the car has been driven on its wheels, a respawn brings it back to where it joined.
  racer->lastSafePosition = car->GetPosition();
  if (playerRacer_ == nullptr && racer->isPlayer) {
    playerRacer_ = racer;
  }
  car->SetPlayer(racer->isPlayer);
  racers_.push_back(racer);
  SetUpGraphs(racer);
  return racer;
}

void RaceManager::SetUpGraphs(Racer* racer) {
  // Called after push_back, so size() - 1 is the new racer's column: the first graph starts at x =
  // 10, the second at 215 and the third at 420, which leaves 5 pixels between graphs 200 wide.
  const float x = static_cast<float>(racers_.size() - 1) * 205.0f + 10.0f;
  RaceGraph* graphs[2] = {&racer->steerGraph, &racer->throttleGraph};
  const float ys[2] = {310.0f, 620.0f};
  const uint32_t colours[2] = {0xff00ff00u, 0xffff0000u};
  const char* formats[2] = {"steer %0.2f", "throttle %0.2f"};
  for (int i = 0; i < 2; ++i) {
    RaceGraph& graph = *graphs[i];
    graph.skipRepeats = false;
    graph.x = x;
    graph.y = ys[i];
    graph.width = 200.0f;
    graph.height = 300.0f;
    // The zero line lies halfway up, leaving 150 pixels each for positive and negative values, as
    // steering goes both ways.
    graph.zeroOffset = 150.0f;
    graph.SetSampleCount(200);
    graph.autoScale = true;
    graph.lineColour = colours[i];
    graph.format = formats[i];
    graph.caption = racer->progress.name.c_str();
  }
}

void RaceManager::Unqueue(const Racer* racer) {
  pendingRespawns_.erase(std::remove(pendingRespawns_.begin(), pendingRespawns_.end(), racer), pendingRespawns_.end());
}

void RaceManager::FreeRacer(Racer* racer) {
  // What came from outside through AddRacer has its owns flags unset and is left to its owner;
  // what SpawnAIRacer made is freed with the racer.
  if (racer->ownsController) delete racer->controller;
  if (racer->ownsCar && racer->car != nullptr) {
    // A car the spawned-entity list holds is the list's to free.
    if (refList_ == nullptr || !refList_->Contains(racer->car)) EntityRefList::DestroyEntity(racer->car);
  }
  delete racer;
}

// The first player-controlled racer left in the list takes over. If there is none, playerRacer_
// stays null and HandleInput refuses events.
void RaceManager::PromotePlayer() {
  if (playerRacer_ != nullptr) return;
  for (Racer* racer : racers_) {
    if (racer->isPlayer) {
      playerRacer_ = racer;
      return;
    }
  }
}

void RaceManager::RemoveRacer(const GameEntity* car) {
  const auto found = std::find_if(racers_.begin(), racers_.end(),
                                  [car](const Racer* r) { return static_cast<const GameEntity*>(r->car) == car; });
  if (car == nullptr || found == racers_.end()) return;
  Racer* racer = *found;
  racers_.erase(found);
  // A racer left in the queue would be respawned by the next Update, after it was freed below.
  Unqueue(racer);
  // The duel, the mini-game and the chase must not keep a car that leaves the race.
  if (chaseCar_ != nullptr && chaseCar_->GetCar() == racer->car) SetPlayerCar(nullptr);
  if (bossCar_ == racer->car) SetBossCar(nullptr);
  // The controller may have been attached to another car since, and then it is left alone.
  if (racer->controller != nullptr && racer->controller->GetRacer() == racer->car) racer->controller->AttachRacer(nullptr);
  if (racer == playerRacer_) {
    playerRacer_ = nullptr;
    // The player's racer is kept until the manager is destroyed, and its car is not deactivated,
    // so a pointer to this racer stays valid. An opponent is switched off and freed at once.
    retired_.push_back(racer);
  } else {
    GameLevel::SetEntityActive(racer->car, false);
    FreeRacer(racer);
  }
  PromotePlayer();
}

CarEntity* RaceManager::SpawnAIRacer(const kovo::String& definitionName, const kovo::String& visualName,
                                     const kovo::String& objectName, GameEntity* spawnEntity, const Vec3& position,
                                     const Vec3& direction, int32_t aiLevel, int32_t chunkIndex) {
  CarEntity* car = hooks_->CreateAICar(definitionName, visualName, objectName);
  if (car == nullptr) {
    kovo::log::Print("race: no AI car spawned for definition \"%s\"", definitionName.c_str());
    return nullptr;
  }
  // On its chunk before its controller is made: the controller is tuned by the chunk's record.
  if (chunkIndex >= 0) car->GetTrackPosition().chunk = car->GetTargetPosition().chunk = chunkIndex;
  CarInputController* controller = hooks_->CreateAIController(car, aiLevel);
  if (controller == nullptr) {
    kovo::log::Print("race: no AI controller for \"%s\"", objectName.c_str());
    // No racer owns the car yet, so it has to be destroyed here or it would leak.
    EntityRefList::DestroyEntity(car);
    return nullptr;
  }
  hooks_->SetSpawnEntity(car, spawnEntity);
  // Both pointers were tested above, and null is the one thing AddRacer refuses, so the racer can
  // be used without a test.
  Racer* racer = AddRacer(car, controller);
  racer->ownsCar = true;
  racer->ownsController = true;
  // The car starts 5 units behind the spawn point: a point at (0, 100, 0) with direction (0, 1, 0)
  // gives (0, 95, 0) before PlaceCar lifts it. A scale of length 1 means the car's minimum speed.
  PlaceCar(racer, position - direction * 5.0f, direction, Vec3{1.0f, 0.0f, 0.0f});
  controller->SetEnabled(true);
  hooks_->OnAICarSpawned(car);
  return car;
}

bool RaceManager::PutOnTrack(CarEntity* car) {
  // The sequencer the cars advance on (the race's own once its track started).
  const TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  if (car == nullptr || sequencer == nullptr) return false;
  // A car whose chunk is still live keeps its lane and place. Just a car on a chunk the sequencer
  // lacks is moved, to the nearest lane of the oldest chunk.
  if (sequencer->HasChunk(car->GetTrackPosition().chunk)) return true;
  TrackChunk* chunk = sequencer->GetOldestChunk();
  if (chunk == nullptr) return false;
  int32_t segment = 0;
  float t = 0.0f;
  const int32_t lane = chunk->FindNearestLane(car->GetPosition(), &segment, &t);
  // Tested before anything is written, so a car for which no valid lane is found keeps its old
  // track position.
  if (lane < 0 || lane >= TrackChunk::kLaneSlots) return false;
  TrackPosition& position = car->GetTrackPosition();
  position.chunk = chunk->GetChunkIndex();
  position.lane = lane;
  position.segment = segment;
  position.t = t;
  // The target has to move along with the position, or it would still name the chunk that is gone.
  car->GetTargetPosition() = position;
  return true;
}

void RaceManager::PlaceBossAhead() {
  CarEntity* player = GetPlayerCar();
  // Needs a player, a boss set through SetBossCar and a racer for that boss. A boss car that never
  // joined through AddRacer stays where it is.
  if (Racer* boss = bossCar_ != nullptr && player != nullptr ? FindRacerByCar(bossCar_) : nullptr) {
    const Vec3 forward = Quaternion::Rotate(player->GetRotation(), Vec3::Forward);
    PlaceCar(boss, player->GetPosition() + forward * kBossStartLeadMetres, forward, Vec3{1.0f, 0.0f, 0.0f});
  }
}

void RaceManager::OnRaceStart() {
  // The boss starts its race a little ahead of the player.
  PlaceBossAhead();
  CarEntity* player = GetPlayerCar();
  for (Racer* racer : racers_) {
    // The progress is reset as a whole, but the name inside it was given by AddRacer and has to
    // survive.
    const kovo::String name = racer->progress.name;
    racer->progress = Racer::Progress();
    racer->progress.name = name;
    PutOnTrack(racer->car);
  }
  // The physics steps before the cars' next update: an opponent starts on its controller's driving
  // values, its body limited by them, not by the standing car's limits of 0, which would take the
  // speed it was placed with.
  for (Racer* racer : racers_) {
    if (racer->isPlayer || racer->car == nullptr) continue;
    StepOpponent(racer, 0);
    racer->car->ApplySpeedLimits();
  }
  if (CarEntity* car = player) {
    // Boosts are consumed only when there is a player's car to take them; without one they are not
    // asked for.
    const uint32_t boosts = hooks_->ConsumeBoosts();
    for (const BoostSound& boost : kBoosts) {
      if ((boosts & boost.flag) == 0) continue;
      hooks_->ApplyBoost(car, boost.flag);
      hooks_->PlaySoundKey(boost.sound);
    }
    float perk = 0.0f;
    if (hooks_->GetCarPerk(car, kPerkRaceStart, &perk)) hooks_->SetPerk15Value(car, perk);
  }
  raceFinished_ = false;
  raceOverNoted_ = false;
  setPieces_->OnRaceStart();
  // Cleared before the search, so a level that lacks these names leaves no pointer into an earlier
  // one. With a null marker SetPlayerMarkerTransform does nothing.
  playerMarker_ = policeCarDeco_ = nullptr;
  orlet::Database* database = level_ != nullptr ? level_->GetDatabase() : orlet::Database::GetInstance();
  if (database != nullptr) {
    playerMarker_ = dynamic_cast<GameEntity*>(database->FindEntityByName(kovo::String("PlayerMarker")));
    policeCarDeco_ = dynamic_cast<GameEntity*>(database->FindEntityByName(kovo::String("PoliceCarDeco")));
  }
  usedCollectibles_.clear();
}

void RaceManager::Reset() {
  for (Racer* racer : racers_) {
    racer->controller->SetEnabled(true);
    hooks_->SetCarLights(racer->car, playerLightsWanted_);
  }
  hooks_->ResetCarCamera();
  // A new race starts on the gameplay camera.
  if (level_ != nullptr) level_->SetCrashCameraMode(0);
  setPieces_->Reset();
  EnsureChaseWorld();
  // The record may have appeared or changed since the last read. The airborne limit is a copy made
  // from the tuning, so it is refreshed after this line and not before.
  if (GlobalParams::GetInstance() != nullptr) tuning_ = RaceTuning::From(GlobalParams::GetInstance());
  ResetAirTimeBeforeRespawn();
  // A respawn asked for in the last race must not move a car in the new one.
  pendingRespawns_.clear();
  usedCollectibles_.clear();
}

void RaceManager::ResetAirTimeBeforeRespawn() { airTimeLimitMs_ = static_cast<float>(tuning_.airTimeBeforeRespawnMs); }

bool RaceManager::HandleInput(const InputActionEvent& event) {
  if (playerRacer_ == nullptr || !playerRacer_->controller->IsPlayerControlled()) return false;
  GameplayState* gameplay = GameplayState::GetCurrent();
  if (gameplay == nullptr || gameplay->GetSubState() != GameplayState::kSubStateRacing) return false;
  // The cast is unchecked and relies on the test above: a controller that answers true to
  // IsPlayerControlled must be a PlayerInputController. A false return from this method means the
  // event was not used.
  static_cast<kovo::cars::PlayerInputController*>(playerRacer_->controller)->OnInputEvent(event);
  return true;
}

void RaceManager::RequestRespawn(Racer* racer) {
  // While any racer waits, further requests are dropped, also for other racers. A car still in
  // trouble is asked for again when its timer has run out once more.
  if (racer == nullptr || !pendingRespawns_.empty()) return;
  pendingRespawns_.push_back(racer);
}

bool RaceManager::IsRespawnQueued(const Racer* racer) const {
  return std::find(pendingRespawns_.begin(), pendingRespawns_.end(), racer) != pendingRespawns_.end();
}

// Serves a single ReadInput, which then goes back to the controller, so a script that steers for
// longer has to set it each frame. A second call before that read replaces the first.
void RaceManager::SetScriptedInput(Racer* racer, const RacerInput& input) {
  if (racer == nullptr) return;
  racer->scriptedInput = input;
  racer->hasScriptedInput = true;
}

void RaceManager::SetCarStopped(const GameEntity* car, bool stopped) {
  if (Racer* racer = FindRacerByCar(car); racer != nullptr && racer->car != nullptr) racer->car->SetStopped(stopped);
}

bool RaceManager::IsCarHeld(const GameEntity* car) const {
  const Racer* racer = FindRacerByCar(car);
  return racer != nullptr && racer->held;
}

void RaceManager::SetPlayerMarkerTransform(const Vec3& position, const Quaternion& rotation) {
  if (playerMarker_ == nullptr) return;
  playerMarker_->SetPosition(position);
  playerMarker_->SetRotation(rotation);
}

bool RaceManager::IsCollectibleUsed(const GameEntity* dataEntity) const {
  return dataEntity != nullptr && IsCollectibleNameUsed(dataEntity->GetName());
}

bool RaceManager::IsCollectibleNameUsed(const kovo::String& dataEntityName) const {
  return std::find(usedCollectibles_.begin(), usedCollectibles_.end(), dataEntityName) != usedCollectibles_.end();
}

// Used collectibles are known by name, so two entities of the same name count as one. The marks
// last until OnRaceStart or Reset.
void RaceManager::MarkCollectibleUsed(const kovo::String& dataEntityName) { usedCollectibles_.push_back(dataEntityName); }

void RaceManager::Update(uint32_t dtMs) {
  // A pause stops the score, the track and the timers alike, since all of them advance below. An
  // unset paused_ means the race is running.
  if (paused_ != nullptr && paused_()) return;
  hooks_->UpdateScoreKeeper(dtMs);
  // The queue holds at most one racer; a respawn may not queue another meanwhile.
  std::vector<Racer*> queued;
  queued.swap(pendingRespawns_);
  for (Racer* racer : queued) {
    CarEntity* car = racer->car;
    if (car == nullptr) continue;
    car->SetWrecked(false);
    car->SetStopped(false);
    RespawnRacer(racer);
    racer->respawnFlag = 0;
    car->SetOnAir(0.0f);
    hooks_->SetRespawnBodyValue(car, 0.5f);
    if (racer == playerRacer_) hooks_->OnPlayerRespawnCamera();
  }
  track_->Update(sequencer_, dtMs);
  hooks_->UpdateMission(dtMs);
  const int32_t mission = hooks_->GetMissionState();
  // With a mission that is not in its started state, respawns and the track still run, but the
  // cars get no input and neither their timers nor the token ages advance.
  if (mission != RaceHooks::kNoMission && mission != RaceHooks::kMissionStarted) return;
  // The duel asks once per start for the sequencer's duel track.
  if (setPieces_->TakeQteTrackRequest()) track_->SetTrackMode(sequencer_, 5, 100, true, 0, 10000);
  setPieces_->Update(dtMs);
  // A racer may leave the race while driven: walk a copy, skip those gone.
  const std::vector<Racer*> racers = racers_;
  for (Racer* racer : racers) {
    if (std::find(racers_.begin(), racers_.end(), racer) == racers_.end()) continue;
    if (racer->isPlayer) {
      DriveRacer(racer, dtMs);
    } else {
      StepOpponent(racer, dtMs);
    }
  }
  // Multiplied in 64 bits, because 4294968 seconds times 1000 would already overflow 32.
  const uint64_t tokenLimit = uint64_t{tuning_.collectibleTokenTimeS} * 1000u;
  for (auto it = tokenAges_.begin(); it != tokenAges_.end();) {
    // The age stops at the largest 32-bit value instead of wrapping round to a young token. A
    // token goes when its age is above the limit: at 10 seconds, 10000 ms still stays and 10016 ms
    // is erased.
    it->second = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{it->second} + dtMs, 0xffffffffu));
    it = it->second > tokenLimit ? tokenAges_.erase(it) : std::next(it);
  }
  // DriveRacer notes the end when the player's health falls below 1, but the level is restarted
  // here, once the walk over the racers is done. raceFinished_ keeps this to one restart until
  // OnRaceStart clears both flags.
  if (raceOverNoted_ && !raceFinished_) {
    raceFinished_ = true;
    if (level_ != nullptr) level_->RestartLevelDesign();
  }
}

RacerInput RaceManager::ReadInput(Racer* racer, uint32_t dtMs) {
  if (racer->hasScriptedInput) {
    racer->hasScriptedInput = false;
    return racer->scriptedInput;
  }
  kovo::cars::CarInput in;
  racer->controller->GetInput(&sequencer_, GetPlayerCar(), static_cast<int32_t>(dtMs), &in);
  return RacerInput::FromCarInput(in);
}

// Acts on kDrive alone; the placing modes do nothing here. The airborne, upside-down and stall
// checks are not run either, so they respawn no opponent. The held flag is still kept up for
// IsCarHeld.
void RaceManager::StepOpponent(Racer* racer, uint32_t dtMs) {
  CarEntity* car = racer->car;
  const RacerInput input = ReadInput(racer, dtMs);
  racer->held = input.mode == RacerInput::kHold;
  // The controller's driving values reach its car as the player's do: its speed factor is the
  // throttle, the share of its top speed the car drives at.
  if (input.mode == RacerInput::kDrive && car != nullptr) {
    car->SetControlInputA(input.inputA);
    car->SetSteerInput(input.steering);
    car->SetControlInputB(input.tilt);
    car->SetThrottleInput(input.throttle);
    racer->lastThrottle = input.throttle;
  }
}

void RaceManager::DriveRacer(Racer* racer, uint32_t dtMs) {
  CarEntity* car = racer->car;
  const RacerInput input = ReadInput(racer, dtMs);
  racer->held = input.mode == RacerInput::kHold;
  switch (input.mode) {
    case RacerInput::kDrive:
      car->SetControlInputA(input.inputA);
      car->SetSteerInput(input.steering);
      car->SetControlInputB(input.tilt);
      car->SetThrottleInput(input.throttle);
      if (racer == playerRacer_) ApplyGestures(racer, input);
      break;
    case RacerInput::kPlace:
      // Unlike PlaceCar, this takes the given speed in metres per second as it is, without lift
      // and without invulnerability. The racer then goes on from the player's progress, which
      // changes nothing when it is the player itself.
      if (playerRacer_ != nullptr) {
        Quaternion rotation = car->GetRotation();
        kovo::LookRotation(input.direction, &rotation);
        TeleportCar(car, input.position, rotation, input.placeSpeed, 0);
        racer->progress = playerRacer_->progress;
      }
      break;
    case RacerInput::kRespawnAt: PlaceCar(racer, input.position, input.direction, input.velocityScale); break;
    default: break;
  }
  if (racer == playerRacer_ && hooks_->GetHealth(car) < 1) raceOverNoted_ = true;
  // Done in each frame after the finish, so the controller is locked again should anything have
  // released it.
  if (racer->progress.finished && racer == playerRacer_) hooks_->SetRaceState(racer->controller, kRaceStateLocked);
  racer->progress.speed = hooks_->GetSpeed(car);
  racer->lastThrottle = input.throttle;
  racer->throttleGraph.AddSample(input.throttle);
  racer->steerGraph.AddSample(input.steering);
  CheckAirborne(racer, dtMs);
  CheckUpsideDown(racer, dtMs);
  CheckStoppedOrWrecked(racer, dtMs);
}

// The stunt starts first and is graded afterwards; a grade outside 1 to 3 shows nothing. The
// income is not paid here: it is weighed against the score objective, and a stunt without income
// counts as 0.
void RaceManager::StartStunt(CarEntity* car, int32_t type) {
  const StuntStart stunt = StuntOf(type);
  hooks_->StartStunt(car, stunt.type);
  const int32_t grade =
      hooks_->GradeStuntTiming(car, tuning_.offsetBefore[stunt.window], tuning_.offsetAfter[stunt.window]);
  if (grade >= 1 && grade <= 3) hooks_->ShowStuntGrade(grade);
  const uint32_t income = stunt.income != nullptr ? ToUnsigned(tuning_.*stunt.income) : 0;
  if (hooks_->WouldCompleteScoreObjective(income)) hooks_->OnObjectiveStunt(car);
}

void RaceManager::ApplyGestures(Racer* racer, const RacerInput& input) {
  CarEntity* car = racer->car;
  const int32_t armed = hooks_->GetArmedStunt(car);
  const int32_t motion = car->GetMotionState();
  const float airTime = car->GetOnAir();
  // The car's landing state (0 on the ground, 1 in the air), which the chase camera reads too.
  if (car->GetLandingState() == 1 && !highFlyerTested_ && hooks_->HasJustLanded(car)) {
    if (airTime > static_cast<float>(tuning_.highFlyerMinAirTimeMs)) hooks_->OnHighFlyer(car);
    highFlyerTested_ = true;
  }
  if (airTime == 0.0f && car->GetLandingState() == 1) {
    car->SetLandingState(0);
  } else if (airTime != 0.0f) {
    car->SetLandingState(1);
  }
  if (car->GetLandingState() == 0) {
    if (input.tap != 0 && hooks_->HasTapTutorial(car)) {
      hooks_->ShowTapTutorial(car);
    } else if (armed == 0) {
      // An armed stunt keeps the swipe for the switch below, so lanes change just with nothing
      // armed and the car landed. A negative swipe asks for side 0, a positive one for side 1.
      if (input.swipeX < 0) car->ChangeLane(0, car->GetLaneChangeSpan(), false);
      if (input.swipeX >= 1) car->ChangeLane(1, car->GetLaneChangeSpan(), false);
    }
  }
  // Motion states other than 0 and 15 let no new stunt begin, so a stunt under way is not cut
  // short. A lane change has already been asked for by this point.
  if (motion != 0 && motion != 15) return;
  const bool gesture = input.swipeX != 0 || input.tap != 0 || input.swipeY != 0;
  // Both can be true at once, as with swipeY 1 and swipeX 1. The cases test leftOrUp first, so
  // that swipe starts type 5 or 7.
  const bool leftOrUp = input.swipeY >= 1 || input.swipeX < 0;
  const bool rightOrDown = input.swipeY < 0 || input.swipeX >= 1;
  // The armed number is not the type that starts, save for 2 to 4: armed 1 gives 1 on a tap and 5
  // or 6 on a swipe, 5 gives 9, 6 gives 7 or 8, 7 gives 10 and 8 gives 11.
  switch (armed) {
    case 1:
      if (input.tap != 0) {
        StartStunt(car, 1);
      } else if (leftOrUp) {
        StartStunt(car, 5);
      } else if (rightOrDown) {
        StartStunt(car, 6);
      }
      break;
    case 2:
    case 3:
    case 4:
      if (gesture) StartStunt(car, armed);
      break;
    case 5: {
      const int32_t side = hooks_->GetLaneSide(car);
      // The side decides which swipe means the stunt. On side 3 a swipe to the left starts type 9,
      // and one to the right disarms it and changes lane instead; on side 5 the two are swapped.
      // On any other side the stunt stays armed and nothing happens.
      if (side == 3) {
        if (input.swipeX < 0 || (input.swipeX == 0 && input.swipeY <= -1)) {
          StartStunt(car, 9);
        } else if (input.swipeX >= 1 || input.swipeY >= 1) {
          hooks_->SetArmedStunt(car, 0);
          car->ChangeLane(1, car->GetLaneChangeSpan(), false);
        }
      } else if (side == 5) {
        if (input.swipeX > 0 || input.swipeY > 0) {
          StartStunt(car, 9);
        } else if (input.swipeX < 0 || input.swipeY < 0) {
          hooks_->SetArmedStunt(car, 0);
          car->ChangeLane(0, car->GetLaneChangeSpan(), false);
        }
      }
      break;
    }
    case 6:
      if (leftOrUp) {
        StartStunt(car, 7);
      } else if (rightOrDown) {
        StartStunt(car, 8);
      }
      break;
    // Armed 7 and 8 wait for no gesture and start as soon as the motion state allows.
    case 7: StartStunt(car, 10); break;
    case 8: StartStunt(car, 11); break;
    default: break;
  }
}

void RaceManager::CheckAirborne(Racer* racer, uint32_t dtMs) {
  CarEntity* car = racer->car;
  if (!car->AllWheelsOnGround()) {
    // Tested before this frame's time is added, and one wheel off the ground is enough to be
    // tested, while time is counted only with all wheels in the air. With a limit of 3000 ms and
    // frames of 16 ms, the 188th frame brings the count to 3008 and the next one acts. Stunt
    // states are exempt.
    if (airTimeLimitMs_ < car->GetOnAir() && !car->IsWrecked() && AirCheckApplies(car->GetMotionState())) {
      if (car->IsFlipped()) {
        // A car on its roof is wrecked instead, and the wreck wait in CheckStoppedOrWrecked leads
        // to its respawn.
        car->SetWrecked(true);
      } else {
        RequestRespawn(racer);
        car->SetOnAir(0.0f);
      }
    }
  }
  if (car->AllWheelsInAir()) {
    car->SetOnAir(car->GetOnAir() + static_cast<float>(dtMs));
  } else {
    car->SetOnAir(0.0f);
    // Follows the car while at least one wheel touches, so after a fall it still names the last
    // place of contact before the flight.
    if (!car->IsWrecked()) racer->lastSafePosition = car->GetPosition();
  }
}

void RaceManager::CheckUpsideDown(Racer* racer, uint32_t dtMs) {
  CarEntity* car = racer->car;
  // The time on the roof has to be unbroken: one frame upright, or a wreck, starts it again from
  // 0. With a limit of 2000 ms and frames of 16 ms, the 126th frame reaches 2016 and wrecks the
  // car.
  if (!car->IsFlipped() || car->IsWrecked()) {
    racer->corruptedTimeMs = 0;
    return;
  }
  racer->corruptedTimeMs += dtMs;
  if (racer->corruptedTimeMs > tuning_.corruptedStateTimeBeforeRespawnMs) {
    car->SetWrecked(true);
    racer->corruptedTimeMs = 0;
  }
}

void RaceManager::CheckStoppedOrWrecked(Racer* racer, uint32_t dtMs) {
  // A held car has no input, so standing still is no stall; its timers stop as well.
  if (racer->held) return;
  CarEntity* car = racer->car;
  const uint32_t stoppedLimit = tuning_.stoppedTimeBeforeRespawnMs;
  const bool stopped = car->IsStopped();
  const bool waitingPlayer = stopped && racer->slowTimeMs > 500 && racer->isPlayer;
  if (!waitingPlayer) {
    if (racer->slowTimeMs > stoppedLimit && !car->IsWrecked()) {
      // A stall respawns at once, while a wreck below goes through the queue, where Update clears
      // the wrecked and stopped flags first. A car stopped on purpose is respawned by neither.
      if (!stopped) RespawnRacer(racer);
    } else if (car->IsWrecked() && racer->wreckedTimeMs > kWreckWaitMs && !stopped && !hooks_->IsPlayerBusted() &&
               !hooks_->IsMissionEnded()) {
      RequestRespawn(racer);
      racer->wreckedTimeMs = 0;
    }
  }
  if (car->IsWrecked()) racer->wreckedTimeMs += dtMs;
  // A car back at speed starts its stall count afresh.
  if (std::fabs(hooks_->GetSpeed(car)) < kSlowSpeed) {
    racer->slowTimeMs += dtMs;
  } else {
    racer->slowTimeMs = 0;
  }
}

void RaceManager::RespawnRacer(Racer* racer) {
  if (racer == nullptr || racer->car == nullptr) return;
  // A busted player or an ended mission leaves the car where it is, also for a request queued
  // before that happened.
  if (hooks_->IsPlayerBusted() || hooks_->IsMissionEnded()) return;
  CarEntity* car = racer->car;
  Vec3 target = racer->lastSafePosition;
  // Along the car's lane: the engine's forward axis turned by the lane.
  Quaternion laneRotation;
  car->GetLaneRotation(&laneRotation);
  Vec3 direction = Quaternion::Rotate(laneRotation, Vec3::Forward);
  // Left as it was, the time would still be over the limit and the stall check would respawn the
  // car again in the next frame.
  racer->slowTimeMs = 0;
  // Only the player's racer looks for a spawn spot on its chunk; an opponent goes back to its last
  // safe position, as does the player when the chunk is gone or has no spots.
  if (racer == playerRacer_) {
    racer->respawned = false;
    const int32_t chunkIndex = car->GetTrackPosition().chunk;
    TrackChunk* chunk = sequencer_.GetChunk(chunkIndex);
    const std::vector<Vec3> points =
        chunk != nullptr ? track_->GetRespawnPoints(sequencer_, chunkIndex) : std::vector<Vec3>{};
    if (!points.empty()) {
      size_t nearest = 0;
      for (size_t i = 1; i < points.size(); ++i) {
        // Squared distances give the same order without a root. Of two equally near spots the
        // earlier one stays.
        if ((points[i] - racer->lastSafePosition).LengthSquared() <
            (points[nearest] - racer->lastSafePosition).LengthSquared()) {
          nearest = i;
        }
      }
      int32_t segment = 0;
      float t = 0.0f;
      const int32_t lane = chunk->FindNearestLane(points[nearest], &segment, &t);
      // If no valid lane is found, the spot is dropped and the last safe position stays the
      // target. Otherwise position and target get the same lane, segment and t; the chunk is not
      // written, as the spots come from the car's own chunk.
      if (lane >= 0 && lane < TrackChunk::kLaneSlots) {
        TrackPosition& position = car->GetTrackPosition();
        position.lane = lane;
        position.segment = segment;
        position.t = t;
        TrackPosition& targetPosition = car->GetTargetPosition();
        targetPosition.lane = lane;
        targetPosition.segment = segment;
        targetPosition.t = t;
        // The lane is cleared of spawned entities before the player is put on it.
        if (refList_ != nullptr) refList_->RemoveOnLane(lane);
        target = points[nearest];
      }
    }
  }
  PlaceCar(racer, target, direction, Vec3{1.0f, 0.0f, 0.0f});
  if (racer == playerRacer_) track_->OnPlayerRespawned(sequencer_);
}

void RaceManager::PlaceCar(Racer* racer, const Vec3& position, const Vec3& direction, const Vec3& velocityScale) {
  if (racer == nullptr || racer->car == nullptr) return;
  CarEntity* car = racer->car;
  // The minimum speed is in km/h and becomes metres per second here. Of velocityScale just the
  // length counts, not the direction: a minimum of 90 with a scale of (2, 0, 0) gives 25 * 2 = 50
  // m/s.
  const float speed = car->GetMinSpeed() / 3.6f * velocityScale.Length();
  Quaternion rotation = car->GetRotation();
  kovo::LookRotation(direction, &rotation);
  const int32_t invulnerableMs = ToSigned(tuning_.invulnerabilityDurationMs);
  // The car is set kRespawnLift above the given point, with z as the up axis, and comes down onto
  // the road from there.
  TeleportCar(car, position + Vec3{0.0f, 0.0f, kRespawnLift}, rotation, speed, invulnerableMs);
}

void RaceManager::TeleportCar(CarEntity* car, const Vec3& position, const Quaternion& rotation, float speedMs,
                              int32_t invulnerableMs) {
  if (car == nullptr) return;
  // The car takes km/h and its body metres per second, so the speed is converted back: 25 m/s is
  // passed as 90.
  car->Respawn(position, speedMs * 3.6f, invulnerableMs);
  car->SetRotation(rotation);
  // The body is moved too, because it has a transform and velocities of its own. Its velocity
  // points along the new forward axis, and the spin of a crash is set to zero so that it does not
  // carry over. A car without a body skips this.
  if (kovo::physics::PhysicsRigidBody* rigid = car->GetRigidBody()) {
    rigid->SetTransform(position, rotation);
    rigid->SetLinearVelocity(Quaternion::Rotate(rotation, Vec3::Forward) * speedMs);
    rigid->SetAngularVelocity({});
  }
}

// SequencerLink

const kovo::cars::AiInputDef* SequencerLink::FindAIParams(int32_t chunkIndex) const {
  return TrackAiDefAt(chunkIndex);
}
