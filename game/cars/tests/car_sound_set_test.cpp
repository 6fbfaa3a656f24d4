// The car's sound set scripted over frames against a recording sound player and recording
// vehicle-sound generators.

#include "game/cars/car_sound_set.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/app/game.h"
#include "game/cars/car_race_link.h"
#include "game/cars/tests/neutral_car_race_link.h"

namespace kovo::cars::test {
namespace {

// What one generator was told, kept apart from the generator itself so that a test can still read
// it after the sound set has destroyed its generators. The levels start at -1, a value that tells
// "never set" from a level set to 0.
struct GeneratorLog {
  std::string package;
  bool ready = true;
  bool playing = false;
  float volume = -1.0f;
  float secondary = -1.0f;
  std::vector<std::pair<int32_t, int32_t>> states;  // (rpm, gear) per update
  std::string group;  // attached under; empty while detached
  int attaches = 0;
};

// Writes what the sound set tells it into a log it does not own. The log lives in
// RecordingPlayer's map, so that map entry must outlive the generator.
class RecordingGenerator : public CarEngineSound {
 public:
  explicit RecordingGenerator(GeneratorLog* log) : log_(log) {}
  bool IsReady() const override { return log_->ready; }
  void Play() override { log_->playing = true; }
  void Stop() override { log_->playing = false; }
  void SetVolume(float volume) override { log_->volume = volume; }
  void SetSecondaryLevel(float level) override { log_->secondary = level; }
  void Update(int32_t rpm, int32_t gear, const math::Vec3&, const math::Vec3&) override {
    log_->states.emplace_back(rpm, gear);
  }
  void Attach(const String& group) override {
    log_->group = group.ToStdString();
    ++log_->attaches;
  }
  void Detach() override { log_->group.clear(); }

 private:
  GeneratorLog* log_;
};

// Stands in for the sound player: constructing it installs it as the current CarSoundPlayer and
// destroying it clears that pointer. It must therefore exist before a sound set is made and stay
// until the set is gone.
class RecordingPlayer : public CarSoundPlayer {
 public:
  RecordingPlayer() { CarSoundPlayer::Set(this); }
  ~RecordingPlayer() override { CarSoundPlayer::Set(nullptr); }
  // Ids count up from 1 and are not reused, so an old id can't be mistaken for a later sound. The
  // event and its fade-in go into the call text, for instance "play x 0" for event x without a
  // fade.
  int32_t Play(const char* event, const math::Vec3&, int32_t fadeInMs) override {
    const int32_t id = nextId++;
    playing[id] = event;
    calls.push_back(std::string("play ") + event + " " + std::to_string(fadeInMs));
    return id;
  }
  // An id that was never handed out, such as -1, simply counts as not playing, so tests may pass a
  // loop id without checking it first.
  bool IsPlaying(int32_t id) override { return playing.count(id) != 0; }
  // The sound is gone at once whatever the fade; the fade only shows in the text, cut to three
  // characters: 0.1 prints as "0.100000" and is kept as "0.1".
  void Stop(int32_t id, float fade) override {
    calls.push_back("stop " + std::to_string(id) + " " + std::to_string(fade).substr(0, 3));
    playing.erase(id);
  }
  // A paused sound leaves the playing map just as a stopped one does. Only the call text tells the
  // two apart.
  void Pause(int32_t id, float) override {
    calls.push_back("pause " + std::to_string(id));
    playing.erase(id);
  }
  // Gains outlive their sounds: stopping or pausing leaves the entry, so a test can read the last
  // gain of an id that has ended.
  void SetGain(int32_t id, float gain) override { gains[id] = gain; }
  void SetLooping(int32_t id) override { calls.push_back("loop " + std::to_string(id)); }
  float GetGroupVolume(const char*) override { return 1.0f; }
  bool IsInTunnel() override { return tunnel; }
  void SetInTunnel(bool inTunnel) override { tunnel = inTunnel; }
  void LoadReverbBank(const char* name) override { calls.push_back(std::string("reverb ") + name); }
  void UpdateEnvironment(int32_t elapsedMs) override { environmentSteps.push_back(elapsedMs); }
  // Just the engine group's key gets a different name, which lets a test see that the key was
  // looked up before attaching. Other keys come back unchanged, so events can be compared by key.
  String GetSoundName(const char* key) override {
    return String(std::string(key) == "k_SND_MainEngineGroup" ? "engines" : key);
  }
  // Returning false leaves the caller's percents untouched, which is how a level without volume
  // sets looks to the sound set.
  bool GetCarVolumes(bool cinematic, CarVolumePercents* percents) override {
    if (!volumeSets) return false;
    *percents = cinematic ? cinematicSet : normalSet;
    return true;
  }
  // Finds or creates the log, so a test can prepare an entry, such as one with ready = false,
  // before Init asks for the generator. The address handed out stays valid while other packages
  // are added, because std::map does not move its entries. A second generator for the same package
  // continues the same log.
  std::unique_ptr<CarEngineSound> MakeGenerator(const String& package, const char*) override {
    GeneratorLog& log = generators[package.ToStdString()];
    log.package = package.ToStdString();
    return std::make_unique<RecordingGenerator>(&log);
  }
  // Curves that map the progress onto itself.
  float GetDeclutchDurationMs() override { return declutchMs; }
  float EvaluateDeclutchCurve(float progress) override { return std::clamp(progress, 0.0f, 1.0f); }
  // The gear is ignored, so all gears climb along the same straight line: progress 0.25 gives
  // 0.25, and 1.2 is held at 1.
  float EvaluateGearCurve(int32_t, float progress) override { return std::clamp(progress, 0.0f, 1.0f); }

  std::map<std::string, GeneratorLog> generators;
  std::map<int32_t, std::string> playing;
  std::map<int32_t, float> gains;
  std::vector<std::string> calls;
  std::vector<int32_t> environmentSteps;
  int32_t nextId = 1;
  bool tunnel = false;
  bool volumeSets = false;
  CarVolumePercents normalSet, cinematicSet;
  // Twenty frames of 20 ms, which is the wait the gear schedule test uses to see a declutch end.
  // Zero is the edge case of its own test.
  float declutchMs = 400.0f;
};

// Tuning numbers by key.
class SoundRaceLink : public NeutralCarRaceLink {
 public:
  // Installs itself as the current race link in the same way as the recording player, and clears
  // the pointer when destroyed.
  SoundRaceLink() { CarRaceLink::Set(this); }
  ~SoundRaceLink() override { CarRaceLink::Set(nullptr); }
  float GetParam(const char* key, float fallback) override {
    const auto found = params.find(key);
    return found != params.end() ? found->second : fallback;
  }
  // A constant keeps whatever is drawn through the link the same from run to run.
  uint32_t Random() override { return 1000; }
  void TellPoliceChase(ChaseEvent) override {}
  std::map<std::string, float> params{{"CarEngineVolume", 50.0f}};
};

// The time TestClock reports. Only SetUp and Frames move it, so results do not depend on how fast
// the test runs.
int64_t g_now = 0;
int64_t TestClock() { return g_now; }

// Holds a sound set wired to the recording doubles. The player and the link are declared before
// the set and are constructed before SetUp runs, so both are installed when the set is created and
// still there when it goes.
class CarSoundSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 0;
    CarSoundSet::SetClock(TestClock);
    // The volumes and the ambiance id are static, shared by all sound sets, so they are put back
    // here; otherwise one test's values would leak into the next.
    CarSoundSet::GetVolumes() = CarSoundSet::Volumes();
    CarSoundSet::SetAmbianceId(-1);
    set = std::make_unique<CarSoundSet>();
    set->Init(String("engine.wxvs"));
    // Unfocused updates are ignored, so without this the frames of most tests would do nothing.
    // The speed of 20 is enough for the tyre loops, which fall silent at 0.5.
    input.isFocused = true;
    input.speed = 20.0f;
  }
  void TearDown() override {
    // The set goes first, while the player and its logs still exist, since its generators write to
    // those logs when they are detached.
    set.reset();
    CarSoundSet::SetClock(nullptr);
  }
  // Moves the clock before the update by the same step that is passed in, so code that reads the
  // clock and code that adds up dtMs agree: three default frames are 60 ms by both.
  void Frames(int count, int32_t dtMs = 20) {
    for (int i = 0; i < count; ++i) {
      g_now += dtMs;
      set->Update(input, kMaxRpm, dtMs);
    }
  }
  // Indexing creates a blank log if the package is unknown, but SetUp's Init has already made this
  // one. Sets built later with the same package write to it too.
  GeneratorLog& Engine() { return player.generators["engine.wxvs"]; }

  static constexpr float kMaxRpm = 7000.0f;
  RecordingPlayer player;
  SoundRaceLink link;
  std::unique_ptr<CarSoundSet> set;
  CarSoundInput input;
};

TEST_F(CarSoundSetTest, VolumeDefaults) {
  const CarSoundSet::Volumes volumes;
  EXPECT_EQ(volumes.tyre, 5.0f);
  EXPECT_EQ(volumes.drift, 5.0f);
  EXPECT_EQ(volumes.burnout, 5.0f);
  EXPECT_EQ(volumes.brakes, 5.0f);
  EXPECT_EQ(volumes.engine, 0.5f);
  EXPECT_EQ(volumes.clutch, 0.5f);
  EXPECT_EQ(volumes.nitro, 0.5f);
}

// The airborne flag is raised only while unfocused and lowered before focus returns. Had the set
// remembered it, the first focused frame would look like a landing and play the landing sound.
TEST_F(CarSoundSetTest, AnUnfocusedUpdateChangesNothing) {
  input.isFocused = false;
  input.isAirborne = true;
  Frames(3);
  EXPECT_TRUE(Engine().states.empty());
  input.isFocused = true;
  input.isAirborne = false;
  Frames(1);
  EXPECT_EQ(std::count_if(player.calls.begin(), player.calls.end(),
                          [](const std::string& c) { return c.find("Landed") != std::string::npos; }),
            0)
      << "the unfocused frames left no airborne memory";
}

TEST_F(CarSoundSetTest, ResetThenSlewOfSixRpmPerMs) {
  set->RequestReset();
  Frames(1);
  ASSERT_FALSE(Engine().states.empty());
  // In the reset frame the generator already hears the idle speed of 2200 while the engine speed
  // itself is still 0, and the volume of 0 keeps that jump inaudible.
  EXPECT_EQ(Engine().states.back(), std::make_pair(2200, 0));
  EXPECT_EQ(Engine().volume, 0.0f);
  EXPECT_EQ(set->GetEngineSpeed(), 0.0f);
  EXPECT_TRUE(set->IsLaunchHeld());
  float previous = set->GetEngineSpeed();
  for (int i = 0; i < 10; ++i) {
    Frames(1, 10);
    // At 6 RPM per millisecond a 10 ms frame may add at most 60; the small extra allows for float
    // rounding.
    EXPECT_LE(set->GetEngineSpeed() - previous, 60.0f + 1e-3f);
    previous = set->GetEngineSpeed();
  }
  // Rules out an engine stuck at 0, which would pass the limit above without climbing at all.
  EXPECT_GT(previous, 0.0f);
  Frames(60);
  // The clock has run 20 + 100 + 1200 = 1320 ms since the reset, beyond the hold's 1000 ms.
  EXPECT_FALSE(set->IsLaunchHeld()) << "the hold ends after 1000 ms";
}

TEST_F(CarSoundSetTest, GearScheduleAndShiftDrops) {
  set->RequestReset();
  Frames(1);
  // Reads the first number of a seeded sequence and then seeds again, so that the sound set draws
  // the same number at its first shift. This works only while nothing else calls std::rand in
  // between; the reset frame is run before seeding for that reason.
  std::srand(7);
  const int r0 = std::rand() % 400 - 200;
  std::srand(7);
  // Gear 0 lasts 2000 ms; the engine follows its curve up to the top and shifts.
  int shifts = 0;
  int expectedBase = 0;
  // The limit of 400 frames is 8000 ms, four times gear 0's length, so a shift that never comes
  // ends in a failed assertion instead of an endless loop.
  for (int frame = 0; frame < 400 && shifts == 0; ++frame) {
    Frames(1);
    if (set->GetVirtualGear() == 1) {
      ++shifts;
      // The drop is 2550 plus a draw from -200 to 199. With a draw of 0 the base is 7000 - 2550 =
      // 4450; over all draws it lies between 4251 and 4650.
      expectedBase = static_cast<int>(kMaxRpm - static_cast<float>(2550 + r0));
    }
  }
  ASSERT_EQ(shifts, 1);
  EXPECT_TRUE(set->IsDeclutching());
  // The shift changes the gear and the base at once, but the engine speed still stands at the top
  // in that frame; the declutch brings it down afterwards.
  EXPECT_EQ(set->GetEngineSpeed(), kMaxRpm);
  EXPECT_EQ(set->GetBaseSpeed(), expectedBase);
  // The declutch lasts its duration, then the next gear starts from the base.
  Frames(20);
  EXPECT_FALSE(set->IsDeclutching());
  // Every shift out of gear 4 stays in gear 4.
  Frames(3000);
  // Sixty seconds of frames take the engine through all the shifts up to gear 4 and on through
  // repeats of it.
  EXPECT_EQ(set->GetVirtualGear(), 4);
  // After so many shifts the draw is no longer predicted, so only its range is checked: 7000 -
  // 2400 give or take 200, that is 4400 to 4800.
  EXPECT_GE(set->GetBaseSpeed(), static_cast<int>(kMaxRpm) - 2400 - 200);
  EXPECT_LE(set->GetBaseSpeed(), static_cast<int>(kMaxRpm) - 2400 + 200);
}

// The race's end that winds the engine down (the lose fade and outro): the engine, climbing its
// gear, falls by 2 RPM per millisecond from where it was and falls silent at 0; an end that does
// not (the win fade) leaves it climbing.
TEST_F(CarSoundSetTest, ARaceEndThatWindsTheEngineDownLetsItFallSilent) {
  for (const bool ending : {false, true}) {
    SCOPED_TRACE(ending ? "winding down" : "still racing");
    // Both passes need a fresh engine, but they share the engine's log, so the second pass looks
    // only at the newest states and not at the whole list.
    set = std::make_unique<CarSoundSet>();
    set->Init(String("engine.wxvs"));
    input.raceEnding = false;
    set->RequestReset();
    Frames(60);  // past the launch hold, up gear 0's curve
    const float climbed = set->GetTargetSpeed();
    // The engine must have left idle, or the fall measured below would start from a speed that
    // proves nothing.
    ASSERT_GT(climbed, CarSoundSet::kIdleRpm);
    input.raceEnding = ending;
    Frames(1);
    if (!ending) {
      EXPECT_GT(set->GetTargetSpeed(), climbed);
      Frames(100);
      EXPECT_GT(Engine().volume, 0.0f);
      continue;
    }
    // One frame of 20 ms takes off 2 * 20 = 40 RPM, so 3000 would become 2960. The fall starts
    // from the speed reached, not from the top.
    EXPECT_FLOAT_EQ(set->GetTargetSpeed(), climbed - 2.0f * 20.0f);
    int previous = Engine().states.back().first;
    // Even from 7000 RPM the fall takes 175 frames at 40 RPM each, so the limit of 400 is reached
    // only if the engine fails to come down, which the check after the loop reports.
    for (int frame = 0; frame < 400 && set->GetTargetSpeed() > 0.0f; ++frame) {
      Frames(1);
      EXPECT_LE(Engine().states.back().first, previous) << "frame " << frame;
      previous = Engine().states.back().first;
    }
    EXPECT_LE(set->GetTargetSpeed(), 0.0f);
    Frames(1);
    EXPECT_EQ(Engine().volume, 0.0f) << "silent once the engine is down";
  }
}

// With a duration of 0 a plain elapsed / duration is 0 / 0, which is NaN and would spread through
// the engine speed.
TEST_F(CarSoundSetTest, NoDeclutchDurationGivesNoNaN) {
  player.declutchMs = 0.0f;
  Frames(400);
  EXPECT_TRUE(std::isfinite(set->GetEngineSpeed()));
  // The check above sees only the last frame. This one covers the speeds handed over on the way,
  // where a NaN turned into an integer commonly shows up as a large negative number.
  for (const auto& state : Engine().states) EXPECT_GE(state.first, 0);
}

// Follows one flight by the target speed, counted from the take-off frame: a dip at 40 ms, back to
// the start at 100 ms, the top at 200 ms and below it again at 300 ms. Each step relies on the
// frames before it, so changing one count shifts the later checks.
TEST_F(CarSoundSetTest, FlightDipAndImpactAndWreck) {
  set->RequestReset();
  Frames(60);  // past the launch hold
  input.isAirborne = true;
  Frames(1);
  const float takeOff = set->GetTargetSpeed();
  Frames(2);
  EXPECT_LT(set->GetTargetSpeed(), takeOff) << "the dip";
  Frames(3);  // 100 ms after take-off the target is back at the take-off value
  EXPECT_NEAR(set->GetTargetSpeed(), takeOff, 1.0f);
  Frames(5);
  EXPECT_NEAR(set->GetTargetSpeed(), kMaxRpm, 1.0f);
  Frames(5);
  EXPECT_LT(set->GetTargetSpeed(), kMaxRpm);
  input.isAirborne = false;
  Frames(1);
  EXPECT_NE(std::find_if(player.calls.begin(), player.calls.end(),
                         [](const std::string& c) { return c.find("Landed") != std::string::npos; }),
            player.calls.end());
  input.hasImpact = true;
  Frames(1);
  input.hasImpact = false;
  // An impact puts the virtual gear to 2, whatever the flight and the landing left behind.
  EXPECT_EQ(set->GetVirtualGear(), 2);
  input.isWrecked = true;
  // 300 ms, comfortably past the 200 ms ease, so the speed has settled exactly on idle.
  Frames(15);
  EXPECT_FLOAT_EQ(set->GetEngineSpeed(), CarSoundSet::kIdleRpm) << "a wreck eases to 2200 over 200 ms";
  EXPECT_EQ(Engine().volume, 0.0f);
}

TEST_F(CarSoundSetTest, TyreLoopsAndTheAirborneLatch) {
  struct Step {
    const char* why;
    bool onGround, scrubbing, braking;
    float speed;
    bool skid, scrub;
  };
  // The rows run on the same set, so each starts from the loops the one before left. The last row
  // shows that the skid loop can start again after standing still has ended it.
  const Step steps[] = {
      {"braking on the road", true, false, true, 20.0f, true, false},
      {"scrubbing takes over", true, true, true, 20.0f, false, true},
      {"standing still", true, true, true, 0.5f, false, false},
      {"braking again", true, false, true, 20.0f, true, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.why);
    input.onGround = s.onGround;
    input.isScrubbing = s.scrubbing;
    input.isBraking = s.braking;
    input.speed = s.speed;
    Frames(1);
    EXPECT_EQ(player.IsPlaying(set->GetTyreLoop(0)), s.skid);
    EXPECT_EQ(player.IsPlaying(set->GetTyreLoop(1)), s.scrub);
  }
  // Each take-off pauses the loops, not only the first.
  for (int jump = 0; jump < 2; ++jump) {
    // Input still asks for braking at speed 20 from the last row, so touching the ground is enough
    // to start the skid loop again. The second jump matters because a latch left set after landing
    // would skip its pause.
    SCOPED_TRACE(jump);
    input.onGround = true;
    Frames(1);
    ASSERT_TRUE(player.IsPlaying(set->GetTyreLoop(0)));
    input.onGround = false;
    Frames(1);
    EXPECT_FALSE(player.IsPlaying(set->GetTyreLoop(0))) << "paused in the air";
    EXPECT_TRUE(set->IsAirborneLatched());
  }
}

TEST_F(CarSoundSetTest, NitroLayers) {
  input.nitroLayer = 1;
  Frames(1);
  EXPECT_EQ(set->GetPlayingLayer(), 1);
  input.nitroLayer = 3;
  Frames(1);
  EXPECT_EQ(set->GetPlayingLayer(), 3);
  // Exactly one sound is left, so the change of layer ended the old boost as well as starting a
  // new one.
  EXPECT_EQ(player.playing.size(), 1u) << "the layer-1 boost was stopped";
  input.nitroLayer = 4;
  Frames(1);
  // The requested and the playing layer are kept apart: layer 4 is remembered as requested while
  // the layer 3 sound carries on.
  EXPECT_EQ(set->GetRequestedLayer(), 4);
  EXPECT_EQ(set->GetPlayingLayer(), 3) << "layer 4 starts no sound";
  EXPECT_TRUE(set->IsBoostActive());
  input.nitroLayer = 0;
  Frames(1);
  EXPECT_FALSE(set->IsBoostActive());
  EXPECT_EQ(set->GetPlayingLayer(), 0);
}

TEST_F(CarSoundSetTest, AmbianceTable) {
  set->PlayAmbiance(1);
  // The loop call comes last and names the id just stored, so the new ambiance is both looped and
  // remembered.
  ASSERT_EQ(player.calls.back(), "loop " + std::to_string(CarSoundSet::GetAmbianceId()));
  EXPECT_EQ(player.playing[CarSoundSet::GetAmbianceId()], "k_SND_Ambiance_Tunnel");
  set->PlayAmbiance(6);
  EXPECT_EQ(player.playing[CarSoundSet::GetAmbianceId()], "k_SND_Ambiance_Beach");
  set->PlayAmbiance(22);
  const int32_t garage = CarSoundSet::GetAmbianceId();
  EXPECT_EQ(player.playing[garage], "k_SND_Ambiance_Garage");
  // Asking for the garage again acts as a switch-off. The id is kept although its sound has ended,
  // so a stored id is no proof that something is playing.
  set->PlayAmbiance(22);
  EXPECT_FALSE(player.IsPlaying(garage)) << "the second call stops the garage loop";
  EXPECT_EQ(CarSoundSet::GetAmbianceId(), garage) << "and keeps its id";
  set->PlayAmbiance(0);
  set->PlayAmbiance(23);
  EXPECT_EQ(CarSoundSet::GetAmbianceId(), -1);
  // Comparing the number of calls shows that indices outside the table neither start nor stop a
  // sound.
  const size_t calls = player.calls.size();
  set->PlayAmbiance(-4);  // no ambiance of its own: nothing is playing to stop
  set->PlayAmbiance(40);
  EXPECT_EQ(player.calls.size(), calls);
}

TEST_F(CarSoundSetTest, GrindAndTwoWheelsFade) {
  GeneratorLog& grind = player.generators["grind_loop.wxvs"];
  GeneratorLog& two = player.generators["sfx_twowheels_loop.wxvs"];
  set->SetGrindLevel(1.0f);
  set->StartTwoWheels();
  Frames(1);
  EXPECT_TRUE(grind.playing);
  EXPECT_TRUE(two.playing);
  set->EndGrind();
  set->EndTwoWheels();
  // Both fades run from the same moment: 240 ms is just short of the grind's 250, the next frame
  // reaches 260, and thirteen more reach 520, past the 500 of the two-wheels loop.
  Frames(12);  // 240 ms
  EXPECT_TRUE(grind.playing);
  Frames(1);
  EXPECT_FALSE(grind.playing) << "the grind fades over 250 ms";
  EXPECT_TRUE(two.playing);
  Frames(13);
  EXPECT_FALSE(two.playing) << "the two-wheels loop over 500 ms";
}

// The end of a run stops the loops under the car (the tyres over 0.1 s, the drift over 0.5 s, the
// grind and two-wheels loops at once) and leaves the engine to its model.
TEST_F(CarSoundSetTest, StopLoopsEndsTheLoopsUnderTheCarButNotTheEngine) {
  GeneratorLog& grind = player.generators["grind_loop.wxvs"];
  GeneratorLog& two = player.generators["sfx_twowheels_loop.wxvs"];
  input.isBraking = true;
  set->SetGrindLevel(1.0f);
  set->StartTwoWheels();
  set->StartDrift();
  Frames(1);
  // The ids are read before StopLoops, since the set need not keep them once the loops have ended.
  const int32_t skid = set->GetTyreLoop(0);
  const int32_t drift = set->GetDriftLoop();
  ASSERT_TRUE(player.IsPlaying(skid));
  ASSERT_TRUE(player.IsPlaying(drift));
  ASSERT_TRUE(grind.playing);
  ASSERT_TRUE(two.playing);
  ASSERT_TRUE(Engine().playing);
  // Clears the calls that started the loops, so the comparison below covers StopLoops alone,
  // including its order: tyres before drift. The scrub loop is not running and gets no stop.
  player.calls.clear();
  set->StopLoops();
  EXPECT_EQ(player.calls, (std::vector<std::string>{"stop " + std::to_string(skid) + " 0.1",
                                                     "stop " + std::to_string(drift) + " 0.5"}));
  EXPECT_FALSE(grind.playing);
  EXPECT_FALSE(two.playing);
  EXPECT_FLOAT_EQ(set->GetGrindLevel(), 0.0f);
  EXPECT_FLOAT_EQ(set->GetTwoWheelsLevel(), 0.0f);
  EXPECT_TRUE(Engine().playing) << "the engine is not a loop under the car";
  input.isBraking = false;
  Frames(1);
  EXPECT_FALSE(grind.playing) << "the grind does not come back by itself";
}

// The three generators go to the engine bus under the level's engine group when they are ready,
// and leave it with the set; a generator that is not ready is never attached.
TEST_F(CarSoundSetTest, ReadyGeneratorsAreAttachedToTheEngineGroupAndDetachedWithTheSet) {
  for (const char* package : {"engine.wxvs", "grind_loop.wxvs", "sfx_twowheels_loop.wxvs"}) {
    SCOPED_TRACE(package);
    // The name "engines" appears only if the group key went through GetSoundName; the raw key here
    // would mean the lookup was skipped.
    EXPECT_EQ(player.generators[package].group, "engines");
    EXPECT_EQ(player.generators[package].attaches, 1);
  }
  set.reset();
  for (const auto& [package, log] : player.generators) EXPECT_EQ(log.group, "") << package;

  // Clearing the map is allowed only after the set is gone, because live generators point into it.
  // The entry made next is the one MakeGenerator will find, so the grind generator reports not
  // ready from the start.
  player.generators.clear();
  player.generators["grind_loop.wxvs"].ready = false;
  set = std::make_unique<CarSoundSet>();
  set->Init(String("engine.wxvs"));
  EXPECT_EQ(player.generators["grind_loop.wxvs"].attaches, 0);
  EXPECT_EQ(player.generators["engine.wxvs"].attaches, 1);
}

// Every focused frame steps the reverb's environment by the frame's milliseconds; an unfocused
// one does not.
TEST_F(CarSoundSetTest, FocusedFramesStepTheEnvironment) {
  Frames(2, 20);
  Frames(1, 35);
  input.isFocused = false;
  Frames(2, 20);
  // The 35 ms frame shows that the real frame length is passed on, not a fixed step.
  EXPECT_EQ(player.environmentSteps, (std::vector<int32_t>{20, 20, 35}));
}

// A volume set divides the level's per cents by 100 and marks the volumes changed, which the next
// frame hands to the engine's clutch level; a level without volume sets keeps the volumes.
TEST_F(CarSoundSetTest, VolumeSetsFillTheSharedVolumes) {
  player.volumeSets = true;
  // The seven numbers differ from each other and from the cinematic ones, so a swapped field or
  // the wrong set makes a check fail.
  player.normalSet = {40.0f, 30.0f, 20.0f, 10.0f, 80.0f, 60.0f, 70.0f};
  player.cinematicSet = {4.0f, 3.0f, 2.0f, 1.0f, 8.0f, 6.0f, 7.0f};
  struct Case {
    const char* why;
    void (*apply)();
    CarVolumePercents expected;
  };
  const Case cases[] = {
      {"a new set takes the normal volumes", [] { CarSoundSet set; }, player.normalSet},
      {"the cinematic set", &CarSoundSet::UseCinematicVolumes, player.cinematicSet},
      {"back to the normal set", &CarSoundSet::UseNormalVolumes, player.normalSet},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Lowered for each row, or a flag left by the row before would hide one that failed to raise
    // it.
    CarSoundSet::GetVolumes().changed = false;
    c.apply();
    const CarSoundSet::Volumes& v = CarSoundSet::GetVolumes();
    EXPECT_FLOAT_EQ(v.tyre, c.expected.tyre / 100.0f);
    EXPECT_FLOAT_EQ(v.drift, c.expected.drift / 100.0f);
    EXPECT_FLOAT_EQ(v.burnout, c.expected.burnout / 100.0f);
    EXPECT_FLOAT_EQ(v.brakes, c.expected.brakes / 100.0f);
    EXPECT_FLOAT_EQ(v.engine, c.expected.engine / 100.0f);
    EXPECT_FLOAT_EQ(v.clutch, c.expected.clutch / 100.0f);
    EXPECT_FLOAT_EQ(v.nitro, c.expected.nitro / 100.0f);
    EXPECT_TRUE(v.changed);
  }
  Frames(1);
  // The clutch volume, 60 / 100, reaches the generator as its secondary level. Handing it over
  // also lowers the flag, so it is passed on once per change.
  EXPECT_FLOAT_EQ(Engine().secondary, 0.6f);
  EXPECT_FALSE(CarSoundSet::GetVolumes().changed);

  player.volumeSets = false;
  CarSoundSet::UseCinematicVolumes();
  // The tyre volume stays at the normal set's 0.4; the cinematic set would have made it 0.04.
  EXPECT_FLOAT_EQ(CarSoundSet::GetVolumes().tyre, 0.4f) << "no set: unchanged";
  EXPECT_FALSE(CarSoundSet::GetVolumes().changed);
}

// The loops play at the set's volumes: the skid loop at the brakes volume, the boost at the nitro one.
TEST_F(CarSoundSetTest, LoopsPlayAtTheLevelsVolumes) {
  player.volumeSets = true;
  player.normalSet = {40.0f, 30.0f, 20.0f, 10.0f, 80.0f, 60.0f, 70.0f};
  CarSoundSet::UseNormalVolumes();
  input.isBraking = true;
  input.nitroLayer = 1;
  Frames(1);
  // Indexing the gains with an unknown id would quietly add a gain of 0, so the loop must have a
  // real id first.
  ASSERT_GE(set->GetTyreLoop(0), 0);
  EXPECT_FLOAT_EQ(player.gains[set->GetTyreLoop(0)], 0.1f);
  // The newest id belongs to the boost, which relies on the update starting the skid loop before
  // the boost. Starting them the other way round would make this read the brakes volume.
  EXPECT_FLOAT_EQ(player.gains[player.nextId - 1], 0.7f);
}

// The game's car-engine factor mutes the engine while the game is suspended in a pause, and the
// game's unpause gives it back.
TEST_F(CarSoundSetTest, TheGamesEngineFactorMutesTheEngine) {
  Game game;
  struct Step {
    const char* why;
    void (*action)(Game&);
    float volume;
  };
  // The steps act on one game and build on each other. Muting takes a suspension during a pause;
  // coming back to the front does not lift it, the unpause does, and a suspension without a pause
  // leaves the engine at 0.5.
  const Step steps[] = {
      {"running", [](Game&) {}, 0.5f},
      {"paused, not suspended", [](Game& g) { g.SetGamePaused(1); }, 0.5f},
      {"suspended while paused", [](Game& g) { g.Pause(); }, 0.0f},
      {"back in front, still paused", [](Game& g) { g.Resume(); }, 0.0f},
      {"unpaused", [](Game& g) { g.SetGamePaused(0); }, 0.5f},
      {"suspended while running", [](Game& g) { g.Pause(); }, 0.5f},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    step.action(game);
    // The factor reaches the generator through the set's update, so a frame has to run before the
    // volume is read.
    Frames(1);
    EXPECT_FLOAT_EQ(Engine().volume, step.volume);
  }
  // Undoes the last row's suspension, so the game is not still suspended when it is destroyed.
  game.Resume();
}

}  // namespace
}  // namespace kovo::cars::test
