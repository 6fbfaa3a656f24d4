/*
 * Steps a police chase through fixed time slices against a scripted car, a recording world and a
 * fixed mission, then checks its distance, states and timers and the calls the world logged. The
 * usual order is Reset, Start, SetDistanceAndSpeed, Update. Reset takes the mission's values and
 * is ignored while a chase runs, so mission changes it must see come before it, and tests that
 * begin again mostly call Stop first. Changed tuning counts only after another LoadTuning. Car and
 * mission speeds are in km/h, the chase's own in m/s.
 */
#include "game/race/police_chase.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "game/online/online_game_config.h"
#include "game/race/tests/chase_fakes.h"

namespace {

using chase_test::FixedMission;
using chase_test::RecordingDecoration;
using chase_test::RecordingWorld;
using chase_test::ScriptedCar;

// Milliseconds per Update. Round times become whole step counts: 50 steps are a second and 100
// steps a last call of 2000 ms.
constexpr uint32_t kStep = 20;

// A running getaway chase: police 100 m behind at 108 km/h (30 m/s), the player at 72 km/h.
class PoliceChaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    car.speedKmh = 72.0f;
    // The world points at the fixture's car, so a field changed between two steps is what the
    // chase sees on the next one.
    world.car = &car;
    missions.mission = chase_test::Getaway();
    missions.mission.speedPolice = 108.0f;
    chase.SetWorld(&world);
    chase.SetMissionSource(&missions);
    chase.LoadTuning(tuning);
  }
  // Reset sets the starting distance and police speed, and Start(false) makes the chase active
  // without the start bonus. A test that wants other mission values sets them before this.
  void Begin() {
    chase.Reset(false);
    chase.Start(false);
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) chase.Update(kStep);
  }
  // Catches the player: the next step starts the last call.
  void IntoLastCall() {
    Begin();
    // At 72 km/h the player loses 0.2 m per step to police at 30 m/s, more than the 0.1 m left, so
    // a single step is a catch.
    chase.SetDistanceAndSpeed(0.1f, 30.0f);
    Steps(1);
    // A failed ASSERT leaves only this helper, and the calling test carries on after it.
    ASSERT_EQ(chase.GetPursuit(), PoliceChase::kLastCall);
  }

  PoliceChase::Tuning tuning = chase_test::RoundTuning();
  ScriptedCar car;
  RecordingWorld world;
  FixedMission missions;
  // Declared last and so destroyed first, while the car, world and mission source it was given
  // still exist.
  PoliceChase chase;
};

TEST_F(PoliceChaseTest, ResetPreparesTheMissionsChase) {
  EXPECT_EQ(PoliceChase::Get(), &chase);
  Begin();
  EXPECT_TRUE(chase.IsActive());
  EXPECT_EQ(chase.GetPhase(), PoliceChase::kRunning);
  EXPECT_FLOAT_EQ(chase.GetDistance(), 100.0f);
  EXPECT_FLOAT_EQ(chase.GetPoliceSpeed(), 30.0f);
  // 10 m/s slower than the police: 0.2 m lost per 20 ms step.
  Steps(50);
  EXPECT_NEAR(chase.GetDistance(), 90.0f, 1e-3f);
}

TEST_F(PoliceChaseTest, ResetByObjectiveAndSpeed) {
  struct Case {
    const char* why;
    int32_t type;
    bool force;
    float speedPolice;
    int32_t phase;
    float policeSpeed;
  };
  // Objective type 3 has no chase unless Reset is forced, and then the mission's 108 km/h isn't
  // taken over: the speed reads 150 instead of 30. A negative police speed stands for the player's
  // top speed, 200 km/h or about 55.6 m/s.
  const Case cases[] = {
      {"getaway", PoliceChase::kObjectiveGetaway, false, 108.0f, PoliceChase::kRunning, 30.0f},
      {"time", PoliceChase::kObjectiveTime, false, 108.0f, PoliceChase::kRunning, 30.0f},
      {"other type", 3, false, 108.0f, PoliceChase::kNoChase, 150.0f},
      {"other type forced", 3, true, 108.0f, PoliceChase::kRunning, 30.0f},
      {"negative speed: the player's top speed", PoliceChase::kObjectiveGetaway, false, -1.0f, PoliceChase::kRunning,
       200.0f / 3.6f},
  };
  for (const Case& c : cases) {
    // A new chase for each case, so no phase or speed is left over from the one before.
    PoliceChase fresh;
    fresh.SetWorld(&world);
    fresh.SetMissionSource(&missions);
    fresh.LoadTuning(tuning);
    missions.mission.firstObjectiveType = c.type;
    missions.mission.speedPolice = c.speedPolice;
    fresh.Reset(c.force);
    EXPECT_EQ(fresh.GetPhase(), c.phase) << c.why;
    EXPECT_NEAR(fresh.GetPoliceSpeed(), c.policeSpeed, 1e-4f) << c.why;
  }
}

// A motion state of 3, a wreck, no current mission and a step of 0 ms must each hold the chase
// still. One check at the end is enough, as 30 counted steps would have cost 6 m.
TEST_F(PoliceChaseTest, UpdateWaitsForADrivingPlayerAndAMission) {
  Begin();
  car.motionState = 3;
  Steps(10);
  car.motionState = 0;
  car.wrecked = true;
  Steps(10);
  car.wrecked = false;
  missions.current = false;
  Steps(10);
  chase.Update(0);
  EXPECT_FLOAT_EQ(chase.GetDistance(), 100.0f);
}

TEST_F(PoliceChaseTest, CaughtStartsTheLastCallOrUsesTheSecondChance) {
  IntoLastCall();
  // The step takes 0.2 m from 0.1 m, and the result is held at 0 rather than going negative.
  EXPECT_FLOAT_EQ(chase.GetDistance(), 0.0f);
  EXPECT_EQ(chase.GetMapState(), 3);

  // Set before Begin, because the chances are already counted when the chase has started and
  // before its first step.
  car.secondChancePerk = true;
  chase.Stop();
  Begin();
  EXPECT_EQ(chase.GetSecondChances(), 1);
  chase.SetDistanceAndSpeed(0.1f, 30.0f);
  Steps(1);
  EXPECT_EQ(chase.GetPursuit(), PoliceChase::kPursuing) << "the first catch puts the police back";
  EXPECT_FLOAT_EQ(chase.GetDistance(), 300.0f);
  EXPECT_EQ(chase.GetSecondChances(), 0);
}

TEST_F(PoliceChaseTest, LastCallEndsBustedWhenThePlayerCannotEscape) {
  IntoLastCall();
  // 99 more steps make 2000 ms with the catching step's last-call time of 0.
  Steps(99);
  EXPECT_EQ(chase.GetPursuit(), PoliceChase::kLastCall);
  // The step before left the clock at 1980 ms. This one brings it to 2000, and reaching the limit
  // is enough to bust the player.
  Steps(1);
  EXPECT_EQ(chase.GetPursuit(), PoliceChase::kBusted);
  EXPECT_EQ(chase.GetPhase(), PoliceChase::kBustedPhase);
  EXPECT_TRUE(world.Logged("voice busted chase"));
}

TEST_F(PoliceChaseTest, EscapingTheLastCallShakesThePoliceOff) {
  tuning.lastCallThreshold = 10.2f;
  chase.LoadTuning(tuning);
  IntoLastCall();
  car.speedKmh = 180.0f;  // 20 m/s faster: 0.4 m per step, past 10.2 m after 26 steps
  Steps(25);
  EXPECT_EQ(chase.GetPursuit(), PoliceChase::kLastCall);
  Steps(1);
  EXPECT_EQ(chase.GetPursuit(), PoliceChase::kShakenOff);
  EXPECT_EQ(chase.GetMapState(), 4) << "just escaped";
  Steps(1);
  // The just-escaped map state lasts one step, then the map goes back to its ordinary state
  // although the police are still shaken off.
  EXPECT_EQ(chase.GetMapState(), 1);

  // Shaken off, the distance never shrinks, even standing still.
  const float before = chase.GetDistance();
  car.speedKmh = 0.0f;
  Steps(10);
  EXPECT_FLOAT_EQ(chase.GetDistance(), before);
  // After the resume time (3000 ms) the pursuit starts again.
  Steps(150 - 12);
  // The 12 steps taken off above are the escaping one, the one after it and the ten standing
  // still. After 150 in all the state still holds, and the next step ends it.
  EXPECT_EQ(chase.GetPursuit(), PoliceChase::kShakenOff);
  Steps(1);
  EXPECT_EQ(chase.GetPursuit(), PoliceChase::kPursuing);
}

TEST_F(PoliceChaseTest, WrecksRestartTheGraceAndHalveTheLead) {
  tuning.gracePeriod = 1000;
  chase.LoadTuning(tuning);
  Begin();
  // The value counts time already spent in the grace period, so 1000 of 1000 means it is over and
  // 0 means it has just begun.
  EXPECT_EQ(chase.GetGraceMs(), 1000u) << "no grace at the start";
  chase.OnPlayerWrecked();
  EXPECT_FLOAT_EQ(chase.GetDistance(), 50.0f);
  EXPECT_EQ(chase.GetGraceMs(), 0u);
  // 49 steps are 980 ms, just inside the period. Without the grace they would have cost 9.8 m.
  Steps(49);
  EXPECT_FLOAT_EQ(chase.GetDistance(), 50.0f) << "the distance holds during the grace";
  // A wreck in the grace period restarts it and keeps the lead at 0 or more.
  chase.SetDistanceAndSpeed(20.0f, 30.0f);
  chase.OnPlayerWrecked();
  // A wreck during the grace doesn't simply halve the lead again: half of 20 m would be 10, and 0
  // is wanted.
  EXPECT_FLOAT_EQ(chase.GetDistance(), 0.0f);
  EXPECT_EQ(chase.GetGraceMs(), 0u);
  EXPECT_FALSE(world.busted);
}

TEST_F(PoliceChaseTest, AWreckInTheLastCallBustsAtOnce) {
  IntoLastCall();
  chase.OnPlayerWrecked();
  // No step runs between the wreck and this check, so the event itself must change the state and
  // tell the world, without waiting for the last-call clock.
  EXPECT_EQ(chase.GetPursuit(), PoliceChase::kBusted);
  EXPECT_EQ(chase.GetPhase(), PoliceChase::kBustedPhase);
  EXPECT_TRUE(world.busted);
}

TEST_F(PoliceChaseTest, ClosingInIsNotRepeatedUntilThePoliceFallBack) {
  Begin();
  car.speedKmh = 108.0f;  // as fast as the police: the distance stays where it is set
  // The second number is the running total of spoken lines. Falling back to 54 m doesn't arm the
  // line again, but 56 m does, so only the last 49 speaks a second time.
  const struct {
    float distance;
    int said;
  } script[] = {{49.0f, 1}, {54.0f, 1}, {49.0f, 1}, {56.0f, 1}, {49.0f, 2}};
  for (const auto& step : script) {
    chase.SetDistanceAndSpeed(step.distance, 30.0f);
    Steps(1);
    EXPECT_EQ(world.Count("voice closingin chase"), step.said) << step.distance;
  }
  chase.SetDistanceAndSpeed(301.0f, 30.0f);
  Steps(2);
  EXPECT_EQ(world.Count("voice lostsight chase"), 1);
}

TEST_F(PoliceChaseTest, DangerByDistance) {
  struct Case {
    const char* why;
    float qteLose;
    float lost;
    float distance;
    float danger;
  };
  // Danger falls in a line from 0.9 to 0.2 up to the lose distance, then from 0.2 to 0 up to the
  // lost distance: at 50 m it is 0.9 - 0.5 × 0.7 = 0.55, at 200 m half of 0.2. The rows with zero
  // or equal distances would divide by zero if the span weren't checked.
  const Case cases[] = {
      {"caught", 100.0f, 300.0f, 0.0f, 0.9f},
      {"halfway to the lose distance", 100.0f, 300.0f, 50.0f, 0.55f},
      {"at the lose distance", 100.0f, 300.0f, 100.0f, 0.2f},
      {"halfway to lost", 100.0f, 300.0f, 200.0f, 0.1f},
      {"lost", 100.0f, 300.0f, 300.0f, 0.0f},
      {"beyond lost", 100.0f, 300.0f, 400.0f, 0.0f},
      {"no lose distance, caught", 0.0f, 0.0f, 0.0f, 0.9f},
      {"no distances, ahead", 0.0f, 0.0f, 10.0f, 0.0f},
      {"lost equal to the lose distance", 100.0f, 100.0f, 150.0f, 0.0f},
  };
  for (const Case& c : cases) {
    missions.mission.qteLoseDistance = c.qteLose;
    missions.mission.lostDistance = c.lost;
    chase.Stop();
    // Reset takes in the changed distances. The chase isn't started, since the danger is computed
    // directly from the distance without a step.
    chase.Reset(false);
    chase.SetDistanceAndSpeed(c.distance, 30.0f);
    const float danger = chase.ComputeDanger();
    EXPECT_NEAR(danger, c.danger, 1e-5f) << c.why;
  }
}

// A last call of zero length with a zero escape distance makes both ratios 0/0. The danger must
// still stay between 0.9, where the pursuit's range ends, and 1.
TEST_F(PoliceChaseTest, LastCallDangerStaysInRangeWithZeroTuning) {
  tuning.lastCallTime = 0;
  tuning.lastCallThreshold = 0.0f;
  chase.LoadTuning(tuning);
  IntoLastCall();
  const float danger = chase.ComputeDanger();
  EXPECT_GE(danger, 0.9f);
  EXPECT_LE(danger, 1.0f);
  Steps(5);
  // Looked at after more steps, so a NaN that any of them fed into the mean would show here.
  EXPECT_FALSE(std::isnan(chase.GetDangerMean()));
}

TEST_F(PoliceChaseTest, NitroGain) {
  struct Case {
    const char* why;
    float amount;
    float capacity;
    float consumption;
    float maxSpeedKmh;
    float gain;
  };
  // The gain is in m/s: 50 units at 10 per second last 5 s, and 15 m over 5 s is 3. A full tank
  // comes out 1 higher, and a top speed 36 km/h above the 200 base adds another 10. The remaining
  // rows have a zero in a divisor or no nitro, and must give 0 rather than infinity or NaN.
  const Case cases[] = {
      {"half a tank: 15 m over 5 s", 50.0f, 100.0f, 10.0f, 200.0f, 3.0f},
      {"a full tank adds the extra", 100.0f, 100.0f, 10.0f, 200.0f, 4.0f},
      {"top speed above the base adds it", 50.0f, 100.0f, 10.0f, 236.0f, 13.0f},
      {"empty tank of no capacity", 0.0f, 0.0f, 10.0f, 200.0f, 0.0f},
      {"no consumption", 50.0f, 100.0f, 0.0f, 200.0f, 0.0f},
      {"no nitro", 0.0f, 100.0f, 10.0f, 200.0f, 0.0f},
      {"everything zero", 0.0f, 0.0f, 0.0f, 200.0f, 0.0f},
  };
  for (const Case& c : cases) {
    tuning.nitroConsumption = c.consumption;
    chase.LoadTuning(tuning);
    Begin();
    car.nitroAmount = c.amount;
    car.nitroCapacity = c.capacity;
    car.maxSpeedKmh = c.maxSpeedKmh;
    chase.OnNitroStart();
    EXPECT_NEAR(chase.GetNitroGain(), c.gain, 1e-4f) << c.why;
    EXPECT_TRUE(std::isfinite(chase.GetNitroGain())) << c.why;
    // Without this the next case's Reset would be ignored.
    chase.Stop();
  }
}

TEST_F(PoliceChaseTest, NitroAndStuntsPushTheBustBack) {
  IntoLastCall();
  Steps(95);  // 1900 ms of the last call
  car.nitroAmount = 50.0f;
  chase.OnNitroStart();
  chase.OnNitroEnd();
  // The clock goes back from 1900 to 1250 ms, and the stunt below takes it on to 500, so the bust
  // at 2000 ms moves away by 1400 ms in all.
  EXPECT_EQ(chase.GetLastCallMs(), 1250u);
  chase.OnPlayerStunt();
  EXPECT_EQ(chase.GetLastCallMs(), 500u);

  // Margins longer than the last call stop at 0 rather than wrapping.
  tuning.lastCallTime = 600;
  chase.LoadTuning(tuning);
  IntoLastCall();
  Steps(10);
  chase.OnNitroEnd();
  // The clock is unsigned. A value below 0 would wrap to about 4.29 billion ms, far past the end
  // of the last call.
  EXPECT_EQ(chase.GetLastCallMs(), 0u);
}

TEST_F(PoliceChaseTest, BoostOfThePolice) {
  tuning.boostEnable = 0.5f;   // 150 m
  tuning.boostDisable = 0.2f;  // 60 m
  chase.LoadTuning(tuning);
  Begin();
  car.speedKmh = 108.0f;
  chase.SetDistanceAndSpeed(160.0f, 30.0f);
  Steps(1);
  EXPECT_TRUE(chase.IsBoostingPolice());
  // Boosted, the police drive 10 % faster than the player: 3 m/s at 30 m/s.
  Steps(50);
  // 50 steps at 3 m/s take 3 m off 160. The step that switched the boost on moved nothing: 51
  // boosted steps would give 156.94, outside the tolerance.
  EXPECT_NEAR(chase.GetDistance(), 157.0f, 1e-2f);
  chase.SetDistanceAndSpeed(59.0f, 30.0f);
  Steps(1);
  EXPECT_FALSE(chase.IsBoostingPolice());
}

TEST_F(PoliceChaseTest, StartBonusRows) {
  const std::vector<std::pair<float, float>> rows = {{100.0f, 1.5f}, {80.0f, 1.2f}, {60.0f, 1.0f}};
  struct Case {
    float stat;
    float factor;
  };
  // A stat takes the factor of the closest row at or above it: 90 falls under the 100 row, 70
  // under the 80 row, and 60 matches its own. 120 is above the top row and gets the plain factor
  // 1.
  const Case cases[] = {{90.0f, 1.5f}, {70.0f, 1.2f}, {60.0f, 1.0f}, {50.0f, 1.0f}, {120.0f, 1.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(PoliceChase::AccelBonusFactor(rows, c.stat), c.factor) << c.stat;
  EXPECT_FLOAT_EQ(PoliceChase::AccelBonusFactor({}, 50.0f), 1.0f);

  chase.SetAccelBonusRows(rows);
  car.accelerationStat = 70.0f;
  // Reset puts the distance at 100 m, then Start(true) adds the bonus: 1.2 × 20 = 24 m for a stat
  // of 70.
  chase.Reset(false);
  chase.Start(true);
  EXPECT_FLOAT_EQ(chase.GetDistance(), 100.0f + 1.2f * 20.0f);
}

// The game prepares a run with LoadTuning(): the start bonus rows are the game configuration's.
TEST_F(PoliceChaseTest, TheRunsTuningTakesTheStartBonusRowsOfTheConfiguration) {
  Json::Value rows(Json::arrayValue);
  for (const auto& [accel, bonus] : {std::pair{100.0, 1.5}, std::pair{80.0, 1.2}}) {
    Json::Value row;
    row["accel"] = accel;
    row["QTE_Bonus"] = bonus;
    rows.append(row);
  }
  Json::Value root;
  root["globals"]["PowerForAccelStat"] = rows;
  OnlineGameConfig::SetRoot(root);
  car.accelerationStat = 90.0f;
  chase.LoadTuning();
  chase.Reset(false);
  chase.Start(true);
  // The stat of 90 falls under the row for 100, so its 1.5 applies and the lead is 130 m.
  EXPECT_FLOAT_EQ(chase.GetDistance(), 100.0f + 1.5f * 20.0f);

  // The configuration is shared by the whole program, so the empty root sets up the case without
  // rows and also takes the test's rows away from later tests.
  OnlineGameConfig::SetRoot(Json::Value());
  chase.LoadTuning();
  chase.Reset(false);
  chase.Start(true);
  EXPECT_FLOAT_EQ(chase.GetDistance(), 100.0f + 20.0f) << "no rows: the factor is 1";
}

TEST_F(PoliceChaseTest, StartBonusRowsFromTheConfiguration) {
  struct Case {
    const char* why;
    const char* json;
    size_t rows;
  };
  // A row counts only if it is an object with both numbers, and a bad row is dropped without an
  // error. The outer value needs a type check as well, because JsonCpp refuses a lookup by name in
  // an array.
  const Case cases[] = {
      {"two rows", R"({"PowerForAccelStat":[{"accel":90,"QTE_Bonus":2},{"accel":50,"QTE_Bonus":1}]})", 2},
      {"missing", R"({})", 0},
      {"not an array", R"({"PowerForAccelStat":{"accel":90}})", 0},
      {"rows without numbers", R"({"PowerForAccelStat":[{"accel":"fast"},7,{"QTE_Bonus":1}]})", 0},
      {"not an object", R"([1,2])", 0},
  };
  for (const Case& c : cases) {
    Json::Value value;
    std::string errors;
    const std::string text = c.json;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << c.why;
    EXPECT_EQ(PoliceChase::ReadAccelBonusRows(value).size(), c.rows) << c.why;
  }
}

TEST_F(PoliceChaseTest, SirenFollowsTheCloseness) {
  Begin();
  car.speedKmh = 108.0f;
  chase.SetDistanceAndSpeed(60.0f, 30.0f);
  Steps(1);
  EXPECT_FLOAT_EQ(chase.GetCloseness(), 0.0f);
  EXPECT_FALSE(world.Logged("sound sfx_siren_loop fade 500"));
  chase.SetDistanceAndSpeed(30.0f, 30.0f);
  Steps(1);
  EXPECT_FLOAT_EQ(chase.GetCloseness(), 0.5f);
  EXPECT_TRUE(world.Logged("sound sfx_siren_loop fade 500"));
  // Half way: the siren 15 m behind the player along the lane.
  EXPECT_NEAR(chase.GetSirenPosition().y, -15.0f, 1e-4f);
  chase.SetDistanceAndSpeed(60.0f, 30.0f);
  Steps(1);
  // The chase stops the siren by the id it got when the sound started, here 7. Afterwards it holds
  // -1, so the same sound can't be stopped twice.
  EXPECT_TRUE(world.Logged("stop 7 fade 500"));
  EXPECT_EQ(chase.GetSirenId(), -1);
}

// Converting a float outside the target's range to an unsigned integer is undefined in C++. The
// value has to be limited first: negative and NaN become 0, too large becomes the maximum.
TEST_F(PoliceChaseTest, SirenFadeSaturates) {
  const struct {
    float fade;
    uint32_t ms;
  } cases[] = {{500.0f, 500u}, {-3.0f, 0u}, {1.0e12f, std::numeric_limits<uint32_t>::max()}, {NAN, 0u}};
  for (const auto& c : cases) {
    tuning.sirenFadeTime = c.fade;
    chase.LoadTuning(tuning);
    EXPECT_EQ(chase.GetSirenFadeMs(), c.ms) << c.fade;
  }
}

TEST_F(PoliceChaseTest, PoliceCarStandsOnTheGroundBehindThePlayer) {
  RecordingDecoration mondeo("DECO_policeCar_fordMondeo");
  world.decorations = {&mondeo};
  struct Case {
    const char* why;
    bool hit;
    float height;
    float z;
  };
  // Only the sloped row tells the ray's answer from the fallback, since the other two both want z
  // = 0.
  const Case cases[] = {
      {"flat road", true, 0.0f, 0.0f},
      {"sloped road below", true, -1.5f, -1.5f},
      {"a gap: the player's plane", false, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    world.groundHit = c.hit;
    world.groundHeight = c.height;
    chase.Stop();
    Begin();
    car.speedKmh = 108.0f;
    chase.SetDistanceAndSpeed(15.0f, 30.0f);
    Steps(1);
    ASSERT_TRUE(chase.IsPoliceShown()) << c.why;
    EXPECT_TRUE(mondeo.shown);
    // 15 of 30 m: 2 + 0.5 × (12 − 2) = 7 m behind along the lane.
    EXPECT_NEAR(chase.GetDisplayDistance(), 7.0f, 1e-4f) << c.why;
    EXPECT_NEAR(mondeo.position.y, -7.0f, 1e-4f) << c.why;
    EXPECT_NEAR(mondeo.position.z, c.z, 1e-4f) << c.why;
    EXPECT_EQ(chase.GetMapState(), 2);
  }
}

TEST_F(PoliceChaseTest, LastCallAndBustedDisplayDistances) {
  RecordingDecoration mondeo("DECO_policeCar_fordMondeo");
  world.decorations = {&mondeo};
  IntoLastCall();
  ASSERT_TRUE(chase.IsPoliceShown());
  // close 2, follow offset (4.8 + 4) / 2 = 4.4, a 2000 ms last call; busted after 2000 ms, then
  // one more metre over the 1000 ms ending message.
  struct Row {
    uint32_t lastCallMs;
    float shown;
  };
  // The pieces join up: 2 + 3.4 = 5.4 m at 1750 ms, 5.9 m at 1950 ms, then down towards the follow
  // offset of 4.4 m at 2000 ms.
  const Row rows[] = {
      {880, 2.0f + 3.4f * 880.0f / 1750.0f},    // closing in over 87.5 %
      {1760, 5.4f + 0.5f * 10.0f / 200.0f},     // then half a metre back over 10 %
      {1860, 5.4f + 0.5f * 110.0f / 200.0f},
      {1960, 5.9f - 1.5f * 10.0f / 50.0f},      // and 1.5 m in over the last 2.5 %
      {1980, 5.9f - 1.5f * 30.0f / 50.0f},
  };
  // The rows must rise and stay below 2000 ms, because the loop only steps forward and the bust
  // ends the last call there.
  for (const Row& row : rows) {
    while (chase.GetLastCallMs() < row.lastCallMs) Steps(1);
    EXPECT_NEAR(chase.GetDisplayDistance(), row.shown, 1e-4f) << row.lastCallMs;
  }
  Steps(1);
  ASSERT_EQ(chase.GetPursuit(), PoliceChase::kBusted);
  // Once busted the display counts from 5 m: the first 20 of 1000 ms add 0.02 m. After 100 more
  // steps it stays at 6 m and doesn't grow further.
  EXPECT_NEAR(chase.GetDisplayDistance(), 5.0f + 0.02f, 1e-4f);
  Steps(100);
  EXPECT_NEAR(chase.GetDisplayDistance(), 6.0f, 1e-4f);
}

TEST_F(PoliceChaseTest, DecorationByTierAndItsRemoval) {
  RecordingDecoration countach("DECO_policeCar_lamborghiniCountach");
  RecordingDecoration mondeo("DECO_policeCar_fordMondeo");
  RecordingDecoration mustang("DECO_policeCar_fordMustangBoss302");
  world.decorations = {&countach, &mondeo, &mustang};
  const struct {
    int32_t tier;
    RecordingDecoration* expected;
  } cases[] = {{5, &countach}, {1, &mondeo}, {3, &mustang}, {4, &mustang}};
  for (const auto& c : cases) {
    missions.mission.tier = c.tier;
    chase.Stop();
    Begin();
    chase.SetDistanceAndSpeed(10.0f, 20.0f);
    // The log keeps growing through all the cases, so the count before the step is the base for
    // the comparison.
    const int chaseCameras = world.Count("police camera 500");
    Steps(1);
    EXPECT_EQ(chase.GetPoliceCar(), c.expected) << c.tier;
    EXPECT_EQ(world.Count("police camera 500"), chaseCameras + 1) << "shown: the police chase's car camera";
    Steps(1);
    EXPECT_EQ(world.Count("police camera 500"), chaseCameras + 1) << "once while shown";
  }
  // Beyond the despawn distance the car falls back 4 m, then goes with the camera reset.
  chase.SetDistanceAndSpeed(100.0f, 20.0f);
  const int cameraResets = world.Count("camera 2000");
  Steps(40);
  EXPECT_TRUE(chase.IsPoliceShown()) << "still falling back";
  EXPECT_GT(chase.GetDropBack(), 3.0f);
  Steps(20);
  EXPECT_FALSE(chase.IsPoliceShown());
  EXPECT_FALSE(mustang.shown);
  EXPECT_EQ(world.Count("camera 2000"), cameraResets + 1);

  // Without the decoration entity the police car stays unshown.
  world.decorations.clear();
  chase.Stop();
  Begin();
  chase.SetDistanceAndSpeed(10.0f, 20.0f);
  Steps(3);
  EXPECT_FALSE(chase.IsPoliceShown());
}

TEST_F(PoliceChaseTest, TheLevelsDecorationsGoWithTheLevel) {
  RecordingDecoration mondeo("DECO_policeCar_fordMondeo");
  world.decorations = {&mondeo};
  Begin();
  chase.SetDistanceAndSpeed(10.0f, 20.0f);
  Steps(1);
  ASSERT_EQ(chase.GetPoliceCar(), &mondeo);
  // The world is taken away in the middle of a chase with no Stop before it, so the chase has to
  // drop its decoration pointer right here.
  chase.SetWorld(nullptr);
  EXPECT_EQ(chase.GetPoliceCar(), nullptr);
  EXPECT_FALSE(chase.IsPoliceShown());
  chase.Update(kStep);
  chase.OnPlayerStunt();
  chase.Stop();  // touches nothing of the gone level (ASan would tell)
}

// The world lists no decorations in this test, so the car shown can only be the built one. The
// chase owns it and must destroy it on both ways out, Stop and the loss of the world.
TEST_F(PoliceChaseTest, TheBossGetawayDecorationIsTheChases) {
  missions.mission.getawayBossFight = true;
  Begin();
  chase.SetDistanceAndSpeed(10.0f, 20.0f);
  Steps(1);
  ASSERT_EQ(world.bossDecorationsBuilt, 1);
  EXPECT_TRUE(chase.IsPoliceShown());
  chase.Stop();
  EXPECT_TRUE(world.bossDecorationDestroyed);

  Begin();
  chase.SetDistanceAndSpeed(10.0f, 20.0f);
  Steps(1);
  ASSERT_EQ(world.bossDecorationsBuilt, 2);
  chase.SetWorld(nullptr);
  EXPECT_TRUE(world.bossDecorationDestroyed);
}

TEST_F(PoliceChaseTest, BustedStepShakesTheCameraOnce) {
  RecordingDecoration mondeo("DECO_policeCar_fordMondeo");
  world.decorations = {&mondeo};
  IntoLastCall();
  Steps(100);
  ASSERT_EQ(chase.GetPursuit(), PoliceChase::kBusted);
  // Three more busted steps, so that a shake or a hit sound repeated on each step would raise the
  // counts above 1.
  Steps(3);
  EXPECT_EQ(world.Count("shake 500"), 1);
  EXPECT_EQ(world.Count("sound ev_police_car_hit_player fade 0"), 1);
}

TEST_F(PoliceChaseTest, TimerAndDistanceReached) {
  Begin();
  // Changed after Begin, so the remaining time and distance are read from the mission during the
  // steps and not only by Reset.
  missions.mission.remainingTimeSeconds = 10.5f;
  Steps(3);
  EXPECT_EQ(world.Count("hud SeeAnimatedTimer"), 1);
  missions.mission.objectiveDistance = 500.0f;
  missions.mission.remainingDistance = -1.0f;
  Steps(1);
  EXPECT_EQ(chase.GetPhase(), PoliceChase::kDistanceReached);
}

TEST_F(PoliceChaseTest, EventsNeedARunningChase) {
  chase.Reset(false);  // phase 1, not active
  chase.OnPlayerWrecked();
  EXPECT_FLOAT_EQ(chase.GetDistance(), 100.0f);
  chase.Start(false);
  chase.OnPlayerWrecked();
  EXPECT_FLOAT_EQ(chase.GetDistance(), 50.0f);
  // Reset does nothing while a chase is running.
  chase.Reset(true);
  EXPECT_FLOAT_EQ(chase.GetDistance(), 50.0f);
}

// A plain TEST, because the fixture would hold a second chase and the pointer could then be set
// for another reason.
TEST(PoliceChaseLifetime, TheGlobalPointerFollowsTheInstance) {
  {
    PoliceChase chase;
    EXPECT_EQ(PoliceChase::Get(), &chase);
  }
  EXPECT_EQ(PoliceChase::Get(), nullptr);
}

}  // namespace
