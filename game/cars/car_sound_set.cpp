/*
 * Turns the state of a car in each frame into sound: an engine model drives a generator with a
 * speed and a gear, and tyre, boost, drift and stunt sounds start and stop on conditions. Init
 * attaches the generators, taking those made ahead by PrepareGenerators when they fit, and Update
 * then runs the model first and the other sounds after it. All sound goes through the installed
 * CarSoundPlayer, and without one the calls mostly do nothing. The volumes, the posted speed loss,
 * the ambiance and the prepared generators are shared by all sets, while loop ids and gear state
 * belong to one set.
 */
#include "game/cars/car_sound_set.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "engine/core/clock.h"
#include "game/app/game.h"
#include "game/cars/car_race_link.h"

namespace kovo::cars {
namespace {

CarSoundPlayer* g_player = nullptr;
CarSoundSet::Clock g_clock = nullptr;
// Below 0 when no ambiance has been started or taken over.
int32_t g_ambianceId = -1;
// Tells whether the id above is the garage loop, which a repeated request turns off.
bool g_ambianceIsGarage = false;

constexpr const char* kSkid = "k_SND_Evt_Car_Tire_Skid";
constexpr const char* kScrub = "k_SND_Evt_Car_Tire_Scrub";
constexpr const char* kBurnout = "k_SND_Evt_Car_Tire_Burnout";
constexpr const char* kCrash = "k_SND_Evt_Car_Crash";
constexpr const char* kLanded = "k_SND_Evt_Car_Landed";
constexpr const char* kChangeLane = "k_SND_SFX_Change_Lane";
// Indexed by layer - 1, whereas boostIds_ is indexed by the layer itself.
constexpr const char* kBoost[3] = {"k_SND_SFX_Nitro_Boost_1", "k_SND_SFX_Nitro_Boost_2", "k_SND_SFX_Nitro_Boost_3"};
constexpr int32_t kSkidLoop = 0, kScrubLoop = 1, kBurnoutLoop = 2;
constexpr const char* kMainEngineGroup = "k_SND_MainEngineGroup";

float DeclutchDurationMs(CarSoundPlayer* player) { return player != nullptr ? player->GetDeclutchDurationMs() : 0.0f; }

// Engine speeds reach the plug-in as integers: a value that is not a number or lies outside the
// integer range would make the truncation undefined.
int32_t ToRpm(float value) {
  if (!std::isfinite(value)) return 0;
  // The upper bound is the largest float below 2^31. INT32_MAX itself would round up to 2147483648
  // as a float, which no longer fits the integer.
  return static_cast<int32_t>(std::clamp(value, static_cast<float>(INT32_MIN), 2147483520.0f));
}

float SfxVolume(CarSoundPlayer* player) { return player != nullptr ? player->GetGroupVolume("sfx") : 1.0f; }

float CarEngineFactor() {
  const Game* game = Game::Get();
  return game != nullptr ? game->GetCarEngineFactor() : 1.0f;
}

// The engine's per-cent volume of the level's normal set (the engine follows it in cinematics too).
float NormalEnginePercent(CarSoundPlayer* player) {
  // Without a player the defaults of the struct are the answer.
  CarVolumePercents percents;
  if (player != nullptr) player->GetCarVolumes(false, &percents);
  return percents.engine;
}

void ApplyVolumeSet(bool cinematic) {
  CarSoundPlayer* player = CarSoundPlayer::Get();
  CarVolumePercents percents;
  // A player that has no such set leaves the previous volumes in force.
  if (player == nullptr || !player->GetCarVolumes(cinematic, &percents)) return;
  CarSoundSet::Volumes& volumes = CarSoundSet::GetVolumes();
  volumes.tyre = percents.tyre / 100.0f;
  volumes.drift = percents.drift / 100.0f;
  volumes.burnout = percents.burnout / 100.0f;
  volumes.brakes = percents.brakes / 100.0f;
  volumes.engine = percents.engine / 100.0f;
  volumes.nitro = percents.nitro / 100.0f;
  volumes.clutch = percents.clutch / 100.0f;
  // Makes the next Update of a set with an engine pass on the clutch level. The engine volume
  // needs no such signal, since the model sets it on each full run.
  volumes.changed = true;
}

}  // namespace

CarSoundPlayer* CarSoundPlayer::Get() { return g_player; }
void CarSoundPlayer::Set(CarSoundPlayer* player) { g_player = player; }
String CarSoundPlayer::GetEngineGroupName() { return g_player != nullptr ? g_player->GetSoundName(kMainEngineGroup) : String(); }

CarSoundSet::Volumes& CarSoundSet::GetVolumes() {
  static Volumes volumes;
  return volumes;
}

void CarSoundSet::UseNormalVolumes() { ApplyVolumeSet(false); }
void CarSoundSet::UseCinematicVolumes() { ApplyVolumeSet(true); }

namespace {
// The speed loss posted by the last hit, shared by every set.
struct PostedSpeedLoss {
  bool posted = false;
  float fraction = 0.0f;
};
PostedSpeedLoss g_speedLoss;
}  // namespace

// There is one slot: a second hit before the engine model runs replaces the first.
void CarSoundSet::PostSpeedLoss(float fraction) { g_speedLoss = {true, fraction}; }
bool CarSoundSet::IsSpeedLossPosted() { return g_speedLoss.posted; }
float CarSoundSet::GetPostedSpeedLoss() { return g_speedLoss.fraction; }

void CarSoundSet::SetClock(Clock clock) { g_clock = clock; }
int32_t CarSoundSet::GetAmbianceId() { return g_ambianceId; }
// Only takes note of the id. As it no longer counts as the garage loop, a following request for
// type 22 starts that loop instead of stopping it.
void CarSoundSet::SetAmbianceId(int32_t id) {
  g_ambianceId = id;
  g_ambianceIsGarage = false;
}

int64_t CarSoundSet::Now() const { return g_clock != nullptr ? g_clock() : static_cast<int64_t>(GetLogicTickMs()); }

CarSoundSet::CarSoundSet() {
  launchStartMs_ = Now();
  clutchEase_ = kovo::SmoothedFloat(500.0f, 2600);
  clutchEase_.SetTarget(0.0f);
  UseNormalVolumes();
  // A hit posted before this set existed must not reset its first gear.
  g_speedLoss = PostedSpeedLoss();
}

CarSoundSet::~CarSoundSet() {
  StopAll(500);
  // StopAll covers only the engine among the generators, so the two stunt loops are stopped here.
  // Each generator is detached before its pointer destroys it.
  for (std::unique_ptr<CarEngineSound>* generator : {&engine_, &grind_, &twoWheels_}) {
    if (*generator == nullptr) continue;
    (*generator)->Stop();
    (*generator)->SetVolume(0.0f);
    (*generator)->SetSecondaryLevel(0.0f);
    (*generator)->Detach();
  }
}

namespace {
constexpr const char* kGrindPackage = "grind_loop.wxvs";
constexpr const char* kTwoWheelsPackage = "sfx_twowheels_loop.wxvs";
constexpr const char* kLoopConfiguration = "Configuration0";

// The generators made ahead of a set (PrepareGenerators), for one engine package. Each is
// either ready or null.
struct PreparedGenerators {
  String enginePackage;
  // Kept so that Init can refuse generators made by another player.
  CarSoundPlayer* player = nullptr;
  std::unique_ptr<CarEngineSound> engine, grind, twoWheels;
};
// Never destroyed: a generator left at exit must not outlive the sound manager it would detach from.
PreparedGenerators& g_preparedGenerators = *new PreparedGenerators();

std::unique_ptr<CarEngineSound> MakeReady(CarSoundPlayer& player, const String& package, const char* configuration) {
  std::unique_ptr<CarEngineSound> generator = player.MakeGenerator(package, configuration);
  // A generator that is not ready is destroyed here, so callers need to test for null only.
  if (generator == nullptr || !generator->IsReady()) return nullptr;
  return generator;
}
}  // namespace

void CarSoundSet::PrepareGenerators(const String& enginePackage) {
  // Comes before the player test, so the old generators go even when no new ones can be made.
  DropPreparedGenerators();
  CarSoundPlayer* player = CarSoundPlayer::Get();
  if (player == nullptr) return;
  PreparedGenerators& prepared = g_preparedGenerators;
  prepared.enginePackage = enginePackage;
  prepared.player = player;
  prepared.engine = MakeReady(*player, enginePackage, "normal");
  prepared.grind = MakeReady(*player, String(kGrindPackage), kLoopConfiguration);
  prepared.twoWheels = MakeReady(*player, String(kTwoWheelsPackage), kLoopConfiguration);
}

void CarSoundSet::DropPreparedGenerators() {
  PreparedGenerators dropped = std::move(g_preparedGenerators);
  // Moving copies the raw player pointer, so without this reset Init could take the emptied store
  // for a match. The generators themselves are destroyed after it, when the local goes out of
  // scope.
  g_preparedGenerators = PreparedGenerators();
}

int32_t CarSoundSet::GetPreparedGeneratorCount() {
  const PreparedGenerators& prepared = g_preparedGenerators;
  return (prepared.engine != nullptr ? 1 : 0) + (prepared.grind != nullptr ? 1 : 0) +
         (prepared.twoWheels != nullptr ? 1 : 0);
}

// A non-null prepared pointer is final even if it holds no generator: a package that failed during
// preparation is not tried again, and the set goes without that sound.
std::unique_ptr<CarEngineSound> CarSoundSet::MakeAttached(CarSoundPlayer& player, const String& package,
                                                          const char* configuration, const String& group,
                                                          std::unique_ptr<CarEngineSound>* prepared) {
  std::unique_ptr<CarEngineSound> generator =
      prepared != nullptr ? std::move(*prepared) : MakeReady(player, package, configuration);
  if (generator == nullptr) return nullptr;
  generator->Attach(group);
  return generator;
}

void CarSoundSet::Init(const String& enginePackage) {
  CarSoundPlayer* player = CarSoundPlayer::Get();
  if (player == nullptr) return;
  const Volumes& volumes = GetVolumes();
  const String group = player->GetSoundName(kMainEngineGroup);
  // The prepared generators are this set's when they were made for its engine through its player;
  // others stay for the set they were made for (or until dropped).
  PreparedGenerators prepared;
  // The player is not null here, so an empty store cannot match. A null package name is ruled out
  // separately.
  const bool usePrepared = g_preparedGenerators.player == player && !enginePackage.IsNull() &&
                           g_preparedGenerators.enginePackage == enginePackage;
  if (usePrepared) {
    prepared = std::move(g_preparedGenerators);
    g_preparedGenerators = PreparedGenerators();
  }
  engine_ = MakeAttached(*player, enginePackage, "normal", group, usePrepared ? &prepared.engine : nullptr);
  if (engine_ != nullptr) {
    // Both levels are set before Play, so that the engine does not start at some other loudness.
    engine_->SetVolume(volumes.engine);
    engine_->SetSecondaryLevel(volumes.clutch);
    engine_->Play();
  }
  grind_ = MakeAttached(*player, String(kGrindPackage), kLoopConfiguration, group,
                        usePrepared ? &prepared.grind : nullptr);
  twoWheels_ = MakeAttached(*player, String(kTwoWheelsPackage), kLoopConfiguration, group,
                            usePrepared ? &prepared.twoWheels : nullptr);
  for (auto [generator, level] : {std::pair{grind_.get(), grindLevel_.current}, std::pair{twoWheels_.get(), twoWheelsLevel_.current}}) {
    if (generator == nullptr) continue;
    generator->SetVolume(level);
    generator->SetSecondaryLevel(level);
    // The stunt loops wait stopped but attached, until UpdateStuntLoops finds a level above 0.
    generator->Stop();
  }
}

void CarSoundSet::LoadReverb() {
  if (CarSoundPlayer* player = CarSoundPlayer::Get()) player->LoadReverbBank("reverbs.fxb");
}

void CarSoundSet::Update(const CarSoundInput& input, float maxRpm, int32_t dtMs) {
  // An unfocused car leaves everything as it is, including a requested reset, which waits for the
  // next focused update.
  if (!input.isFocused) return;
  if (engine_ != nullptr) {
    Volumes& volumes = GetVolumes();
    if (volumes.changed) {
      volumes.changed = false;
      engine_->SetSecondaryLevel(volumes.clutch);
    }
    RunEngineModel(input, maxRpm, dtMs);
  }
  UpdateTyres(input);
  CarSoundPlayer* player = CarSoundPlayer::Get();
  if (input.hasImpact && player != nullptr) player->Play(kCrash, input.position, 0);
  // Landing is the change from airborne or jumping in the last update to not airborne now. The
  // launch hold and driving on two wheels suppress the sound.
  if (wasAirborne_ && !input.isAirborne && !launchHold_ && !input.onTwoWheels && player != nullptr) {
    player->Play(kLanded, input.position, 0);
  }
  // Has to follow the engine model, which has just set an audible volume. A target that has run
  // down to 0 after the race keeps the engine silent in this way.
  if (engine_ != nullptr && (input.isWrecked || target_ <= 0.0f)) {
    target_ = std::max(target_, 0.0f);
    engine_->SetVolume(0.0f);
    engine_->SetSecondaryLevel(0.0f);
  }
  UpdateBoost(input);
  UpdateStuntLoops(dtMs);
  if (input.isWrecked) StopDrift();
  if (player != nullptr) player->UpdateEnvironment(dtMs);
  wasAirborne_ = input.isAirborne || input.isJumping;
  // The request lasts for one focused update, whether or not the engine model ran and acted on it.
  resetRequested_ = false;
}

// Needs an engine: it is reached only through RunEngineModel, which Update calls with engine_ set.
void CarSoundSet::SendState(const CarSoundInput& input) {
  const math::Vec3 listener = input.focusedPosition - math::Vec3{0.0f, 0.0f, 2.0f};
  engine_->Update(stateRpm_, stateGear_, listener, input.position);
}

// Moves current_, the speed that is heard, towards target_, which follows a curve over the time in
// gear. A gear that has run its time leads to a short declutch dip and then the next gear. Wrecks
// and resets return early; impacts and takedowns adjust the state and carry on.
void CarSoundSet::RunEngineModel(const CarSoundInput& input, float maxRpm, int32_t dtMs) {
  if (!input.playerFocused) return;
  const float dt = static_cast<float>(dtMs);
  // A negative step counts as 0, since the counter is unsigned and would wrap.
  msSinceStateC_ = input.stateCSet ? 0 : msSinceStateC_ + static_cast<uint32_t>(std::max(dtMs, 0));
  CarSoundPlayer* player = CarSoundPlayer::Get();
  if (g_speedLoss.posted) {
    // A hit starts the gear over; a lane change of the same frame sounds on the next.
    g_speedLoss = PostedSpeedLoss();
    gearTimer_ = 0.0f;
  } else if (laneChangePending_) {
    laneChangePending_ = false;
    if (player != nullptr) player->Play(kChangeLane, input.position, 0);
  }
  if (input.isWrecked) {
    // Only the first wrecked frame starts the glide from the present speed to idle; restarting it
    // each frame would keep it from arriving. The flag stays set until a reset.
    if (!lastWrecked_) {
      clutchEase_ = kovo::SmoothedFloat(500.0f, 2600);
      clutchEase_.SetTarget(0.0f);
      lastWrecked_ = true;
      engineEase_ = kovo::SmoothedFloat(current_, 200);
      engineEase_.SetTarget(kIdleRpm);
    }
    engineEase_.Step(dtMs);
    current_ = engineEase_.current;
    return;
  }
  clutchEase_.StepEaseOut(dtMs);
  if (input.takedownFrame) {
    current_ = static_cast<float>(base_);
    // A takedown gives back a second of the gear: 1500 becomes 500, and 700 becomes 0.
    gearTimer_ = std::max(gearTimer_ - 1000.0f, 0.0f);
  } else if (input.hasImpact && !lastWrecked_ && !input.stateCSet) {
    // Within 300 ms the speed only dips by a quarter, say from 8000 to 6000. Later than that the
    // impact throws the engine back to idle, 450 ms into gear index 2.
    if (msSinceStateC_ <= 300) {
      current_ *= 0.75f;
    } else {
      current_ = kIdleRpm;
      virtualGear_ = 2;
      declutch_ = false;
      gearTimer_ = 450.0f;
    }
  }
  if (resetRequested_) {
    declutch_ = false;
    virtualGear_ = 0;
    // A reset after a wreck skips the launch values and the hold, so the engine carries on from
    // the speed the wreck left.
    if (!lastWrecked_) {
      base_ = 2200;
      target_ = kIdleRpm;
      stateGear_ = 0;
      stateRpm_ = 2200;
      gearTimer_ = 0.0f;
      // Exactly -200 marks a car that is not in flight; the flight branch below compares with this
      // value.
      flightTimer_ = -200.0;
      launchStartMs_ = Now();
      launchHold_ = true;
      current_ = 0.0f;
    }
    lastWrecked_ = false;
    engine_->SetVolume(0.0f);
    SendState(input);
    return;
  }
  if (launchHold_) {
    const int64_t elapsed = Now() - launchStartMs_;
    // If the clock reads earlier than the start, the hold stays on.
    if (elapsed >= 0 && elapsed > kLaunchHoldMs) launchHold_ = false;
  }
  // Taken before any shift, so the whole step uses the duration and curve of the gear it began in.
  const int32_t gear = std::clamp(virtualGear_, 0, kGears - 1);
  float value = 0.0f;
  if (declutch_) {
    // gearTimer_ has two uses: time in the dip while declutched, time in the gear otherwise. Hence
    // it returns to 0 at each change between them.
    const float duration = DeclutchDurationMs(player);
    // Without a declutch duration the dip is over at once.
    const float progress = duration > 0.0f ? gearTimer_ / duration : 1.0f;
    value = player != nullptr ? player->EvaluateDeclutchCurve(progress) : 0.0f;
  } else {
    const float progress = gearTimer_ / static_cast<float>(kGearDurationMs[gear]);
    value = player != nullptr ? player->EvaluateGearCurve(gear, progress) : 0.0f;
  }
  const float range = maxRpm - static_cast<float>(base_);
  // The gearbox climbs while the race runs; at an end that winds the engine down it neither
  // climbs nor shifts (a shift would throw the falling engine back to its top speed).
  const bool climbing = input.raceRunning && !input.raceEnding;
  if (climbing) {
    // With a base of 5000, a top speed of 8000 and a curve value of 0.5, the target is 5000 + 3000
    // * 0.5 = 6500.
    target_ = static_cast<float>(base_) + range * value;
  } else if (target_ > 0.0f) {
    // Falls by 2 per millisecond, so 6400 takes 3.2 seconds to run down.
    target_ -= 2.0f * dt;
  }
  const float step = kSlewPerMs * dt;
  // Within one step the speed lands on the target; stepping on would make it swing around it.
  if (std::fabs(target_ - current_) <= step) {
    current_ = target_;
  } else {
    current_ += target_ > current_ ? step : -step;
  }
  // The launch hold and driving on two wheels count as ground even when the flags say airborne.
  const bool grounded = (!input.isJumping && !input.isAirborne) || launchHold_ || input.onTwoWheels;
  if (grounded) {
    flightTimer_ = -200.0;
    if (!input.isWrecked && !input.isDamped && climbing) gearTimer_ += dt;
    if (declutch_) {
      if (gearTimer_ >= DeclutchDurationMs(player)) {
        declutch_ = false;
        gearTimer_ = 0.0f;
        // The next gear starts at its base directly, without the gradual approach used above.
        target_ = current_ = static_cast<float>(base_);
      }
    } else if (gearTimer_ > static_cast<float>(kGearDurationMs[gear])) {
      if (current_ < target_) {
        // The engine is still short of its target, so the shift waits. In a gear of 3000 ms with
        // the ease at 100, the timer goes back to 2900. As the ease falls to 0, the extra time
        // shrinks with it.
        gearTimer_ = static_cast<float>(kGearDurationMs[gear]) - clutchEase_.current;
      } else {
        declutch_ = true;
        gearTimer_ = 0.0f;
        // The top gear shifts into itself: it still dips and gets a new base.
        virtualGear_ = std::min(virtualGear_ + 1, kGears - 1);
        target_ = current_ = maxRpm;
        const int32_t r = std::rand() % 400 - 200;
        // The random part runs from -200 to 199. With a top speed of 8000 and a drop of 2000, the
        // base lies between 5801 and 6200. The drop is that of the gear just entered.
        base_ = static_cast<int32_t>(maxRpm - static_cast<float>(kShiftDrop[static_cast<size_t>(virtualGear_)] + r));
      }
    }
  } else {
    const double c = flightTimer_;
    if (c >= 0.0) {
      target_ = static_cast<float>(static_cast<double>(maxRpm) - 1.2 * c);
    } else if (c == -200.0) {
      // The first frame in the air only records where the flight starts and how far that is from
      // the top speed.
      flightStart_ = target_;
      flightSpan_ = static_cast<double>(maxRpm) - target_;
    } else {
      // From a start of 5000 with a top speed of 8000, the span is 3000: -184 gives 2480, -100
      // gives 5000 again, and the value nears 8000 as the timer nears 0. From there the branch
      // above lets it sink by 1.2 per millisecond.
      target_ = static_cast<float>(flightStart_ + flightSpan_ * (c / 100.0 + 1.0));
    }
    flightTimer_ = c + dt;
    // Update treats a target of 0 as silence.
    if (target_ <= 0.0f) target_ = 0.0f;
  }
  stateGear_ = virtualGear_;
  stateRpm_ = ToRpm(current_);
  Volumes& volumes = GetVolumes();
  // A group volume of 0.5 and 80 per cent give 0.4. The game's engine factor is applied only to
  // the generator and stays out of the shared volume.
  volumes.engine = SfxVolume(player) * NormalEnginePercent(player) / 100.0f;
  engine_->SetVolume(volumes.engine * CarEngineFactor());
  SendState(input);
  // Asked on each full run, so that an engine stopped by StopAll can sound again.
  engine_->Play();
}

// Keeps one looped event in step with its condition. Volume and position are applied only at the
// start, so later changes do not reach a loop that is already playing. If Play fails, the negative
// id makes the next call try again.
void CarSoundSet::Loop(bool condition, int32_t& id, const char* event, float volume, const math::Vec3& position) {
  CarSoundPlayer* player = CarSoundPlayer::Get();
  if (player == nullptr) return;
  const bool playing = id >= 0 && player->IsPlaying(id);
  if (condition) {
    if (playing) return;
    if (id >= 0) player->Stop(id, 0.0f);
    id = player->Play(event, position, 0);
    if (id >= 0) player->SetGain(id, std::clamp(player->GetGroupVolume("sfx") * volume, 0.0f, 10.0f));
  } else if (playing) {
    player->Stop(id, 0.1f);
  }
}

void CarSoundSet::UpdateTyres(const CarSoundInput& input) {
  const Volumes& volumes = GetVolumes();
  // A speed of up to 1 in either direction counts as standing still.
  const bool moving = std::fabs(input.speed) > 1.0f;
  if (input.onGround) {
    // Back on the ground: the next take-off pauses the loops again.
    airborneLatch_ = false;
    // At most one of the three conditions holds: scrubbing rules out the skid, and scrubbing or
    // braking rules out the burnout. A suppressed skid therefore does not turn into a burnout.
    Loop(input.isScrubbing && moving, tyreLoops_[kScrubLoop], kScrub, volumes.drift, input.position);
    Loop(moving && !input.isScrubbing && input.isBraking && !input.skidSuppressed, tyreLoops_[kSkidLoop], kSkid,
         volumes.brakes, input.position);
    Loop(moving && !input.isScrubbing && !input.isBraking && input.isBurningOut, tyreLoops_[kBurnoutLoop], kBurnout,
         volumes.burnout, input.position);
    return;
  }
  // The loops are paused once per flight, not in each frame of it.
  if (airborneLatch_) return;
  if (CarSoundPlayer* player = CarSoundPlayer::Get()) {
    for (int32_t id : tyreLoops_) {
      if (id >= 0 && player->IsPlaying(id)) player->Pause(id, 0.1f);
    }
  }
  StopDrift();
  airborneLatch_ = true;
}

// Follows the nitro layer. Going from 1 to 2 fades out the id in slot 1 over a second, plays
// kBoost[1] and keeps its id in slot 2. A layer outside 1 to 3 starts nothing.
void CarSoundSet::UpdateBoost(const CarSoundInput& input) {
  CarSoundPlayer* player = CarSoundPlayer::Get();
  const int32_t n = input.nitroLayer;
  if (n != 0) {
    requestedLayer_ = n;
    if (n != playingLayer_ && n > 0 && n < 4 && player != nullptr) {
      if (playingLayer_ > 0 && boostIds_[static_cast<size_t>(playingLayer_)] >= 0) {
        player->Stop(boostIds_[static_cast<size_t>(playingLayer_)], 1.0f);
      }
      const int32_t id = player->Play(kBoost[n - 1], {}, 0);
      if (id >= 0) player->SetGain(id, std::clamp(GetVolumes().nitro, 0.0f, 10.0f));
      boostIds_[static_cast<size_t>(n)] = id;
      // Set even if Play gave no id, so a failed start is not repeated each frame; the tests for
      // an id of at least 0 cover that case.
      playingLayer_ = n;
    }
    boostActive_ = true;
  } else if (boostActive_) {
    // Only the first frame without nitro fades the layer out.
    boostActive_ = false;
    if (player != nullptr && playingLayer_ > 0 && boostIds_[static_cast<size_t>(playingLayer_)] >= 0) {
      player->Stop(boostIds_[static_cast<size_t>(playingLayer_)], 1.0f);
    }
    playingLayer_ = 0;
  }
}

void CarSoundSet::UpdateStuntLoops(int32_t dtMs) {
  grindLevel_.Step(dtMs);
  twoWheelsLevel_.Step(dtMs);
  CarRaceLink* link = CarRaceLink::Get();
  // A random value in [-1, 1] from the race becomes a speed between 0 and 100.
  const float r = link != nullptr ? static_cast<float>(link->Random() % 2001u) / 1000.0f - 1.0f : 0.0f;
  // A remainder of 1500 gives 0.5 and so a speed of 75; without a race the speed is 50. Both loops
  // share the value.
  const int32_t rpm = static_cast<int32_t>((r + 1.0f) * 0.5f * 100.0f);
  const float sfx = SfxVolume(CarSoundPlayer::Get());
  for (auto [generator, level] : {std::pair{grind_.get(), grindLevel_.current}, std::pair{twoWheels_.get(), twoWheelsLevel_.current}}) {
    if (generator == nullptr) continue;
    if (level > 0.0f) {
      generator->SetVolume(sfx * level);
      generator->SetSecondaryLevel(sfx * level);
      generator->Update(rpm, 1, {}, {});
      generator->Play();
    } else {
      generator->Stop();
    }
  }
}

void CarSoundSet::StartDrift() {
  CarSoundPlayer* player = CarSoundPlayer::Get();
  if (player == nullptr) return;
  // The loop fades in over 500 ms, and its id is kept for StopDrift.
  driftLoop_ = player->Play("ev_drift", {}, 500);
  if (driftLoop_ >= 0) player->SetLooping(driftLoop_);
}

void CarSoundSet::StopDrift() {
  CarSoundPlayer* player = CarSoundPlayer::Get();
  if (player != nullptr && driftLoop_ >= 0) player->Stop(driftLoop_, 0.5f);
}

void CarSoundSet::PlayAmbiance(int32_t type) {
  CarSoundPlayer* player = CarSoundPlayer::Get();
  if (player == nullptr) return;
  const char* sound = nullptr;
  int32_t fadeInMs = 0;
  float fadeOut = 0.0f;
  switch (type) {
    case 0: case 2: case 3: case 5: case 11: case 13: sound = "k_SND_Ambiance_Beach"; break;
    case 6: case 12: sound = "k_SND_Ambiance_Beach", fadeInMs = 500, fadeOut = 0.5f; break;
    case 1: sound = "k_SND_Ambiance_Tunnel", fadeInMs = 500, fadeOut = 0.5f; break;
    case 22:
      // A second call while the garage loop plays stops it.
      if (!g_ambianceIsGarage || !player->IsPlaying(g_ambianceId)) sound = "k_SND_Ambiance_Garage";
      break;
    case 23:
      if (g_ambianceId >= 0) player->Stop(g_ambianceId, 0.0f);
      g_ambianceId = -1;
      g_ambianceIsGarage = false;
      return;
    default: break;
  }
  // Types without a case end here too: they stop the current ambiance.
  if (sound == nullptr) {
    if (g_ambianceId >= 0) player->Stop(g_ambianceId, 0.0f);
    return;
  }
  const int32_t id = player->Play(sound, {}, fadeInMs);
  // The new sound starts before the old one is stopped, so a failed start leaves the old ambiance
  // running.
  if (id <= 0) return;
  // For types 1, 6 and 12 this makes a crossfade: half a second out against 500 ms in.
  if (g_ambianceId >= 0) player->Stop(g_ambianceId, fadeOut);
  g_ambianceId = id;
  g_ambianceIsGarage = type == 22;
  player->SetLooping(id);
}

void CarSoundSet::StopAmbiance() {
  CarSoundPlayer* player = CarSoundPlayer::Get();
  // The id and the garage mark stay, but as the loop no longer plays, a later type 22 starts it
  // afresh.
  if (player != nullptr && g_ambianceId >= 0 && player->IsPlaying(g_ambianceId)) player->Stop(g_ambianceId, 0.0f);
}

void CarSoundSet::SetInTunnel(bool inTunnel) {
  CarSoundPlayer* player = CarSoundPlayer::Get();
  // The player is told only of a change, not in every call.
  if (player != nullptr && player->IsInTunnel() != inTunnel) player->SetInTunnel(inTunnel);
}

// The fade applies to the boost alone, 500 becoming 0.5 seconds; the drift loop has its own. Tyre
// and stunt loops are left to StopLoops.
void CarSoundSet::StopAll(int32_t fadeMs) {
  if (engine_ != nullptr) engine_->Stop();
  StopDrift();
  CarSoundPlayer* player = CarSoundPlayer::Get();
  if (player != nullptr && playingLayer_ > 0 && boostIds_[static_cast<size_t>(playingLayer_)] >= 0) {
    player->Stop(boostIds_[static_cast<size_t>(playingLayer_)], static_cast<float>(fadeMs) / 1000.0f);
  }
}

void CarSoundSet::StopLoops() {
  if (CarSoundPlayer* player = CarSoundPlayer::Get()) {
    for (int32_t id : tyreLoops_) {
      if (id >= 0 && player->IsPlaying(id)) player->Stop(id, 0.1f);
    }
  }
  StopDrift();
  // Without the snap to 0 the next Update would start the stunt loops again.
  grindLevel_.Snap(0.0f);
  twoWheelsLevel_.Snap(0.0f);
  for (CarEngineSound* generator : {grind_.get(), twoWheels_.get()}) {
    if (generator != nullptr) generator->Stop();
  }
}

}  // namespace kovo::cars
