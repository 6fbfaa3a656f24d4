// Mission reports and their snapshots, tutorial steps, progression and league changes.

#include "game/tracking/tests/tracking_fixture.h"

#include <condition_variable>
#include <mutex>

#include "host/atomic_write.h"

namespace kovo::tracking::test {
namespace {

constexpr int32_t kMissionEvent = 51906;
constexpr int32_t kTutorialEvent = 51833;
constexpr int32_t kLeagueEvent = 165321;
constexpr int32_t kProgressionEvent = 51835;

// Value indexes of Single Mission Played.
enum MissionValue {
  // These are positions in the values as the sink records them. The stored JSON form puts the
  // event id in element 0, so there each position moves up by one, which is why the snapshot tests
  // read built[1 + index]. Position 16, the race counter, has no name here and is read by number.
  kAcceleration = 0,
  kArea = 1,
  kCar = 2,
  kChunk = 3,
  kNitroUsed = 4,
  kDistance = 7,
  kCashEarned = 8,
  kItemAmount = 9,
  kItemCategory = 10,
  kItemName = 11,
  kResult = 17,
  kResultParam = 18,
  kScore = 19,
  kCoinsEarned = 20,
  kCoinReward = 21,
  kStarsEarned = 23,
  kTimeSpent = 24,
  kTleEvent = 25,
  kTopSpeed = 26,
  kXpEarned = 27,
};

class TrackingMissions : public TrackingTest {
 protected:
  // The numbers are picked so that a swapped field or a wrong rounding shows up. Fractions are
  // cut, not rounded: 7.9 gives 7, 211.6 gives 211 and 65432 ms gives 65 s. The base SetUp runs
  // first, before the mission facts are filled in.
  void SetUp() override {
    TrackingTest::SetUp();
    MissionFacts& m = data.mission;
    m.levelLoaded = true;
    m.areaNumber = 2;
    m.carName = "ferrariFXX";
    m.acceleration = 7.9f;
    m.displayedTopSpeed = 211.6f;
    m.cashEarned = 3;
    m.coinsEarned = 500;
    m.coinReward = 120.8f;
    m.xpEarned = 40;
    m.coinsWithSpeedBonus = 530;
    m.distanceCoins = 77;
    m.endedDistance = 1200;
    m.runningDistance = 900;
    // Used for a run still in progress, whose distance is divided by the perk: 900 / 1.5 = 600. An
    // ended run reports endedDistance, 1200, untouched.
    m.distancePerk = 1.5f;
    m.runTimeMs = 65432;
  }
};

// The mission state picks the row. Completed and failed runs report 0 for the caller's parameter,
// while the other two pass it on and report no earnings. On completion the reward is cut to 120
// first and then taken out of the coins, 500 - 120 = 380; subtracting 120.8 before cutting would
// give 379. A failed run has no reward, so its coins stay at 500.
TEST_F(TrackingMissions, ResultRows) {
  const struct {
    MissionState state;
    int32_t resultParam;
    std::string result, param, score, coins, reward, xp, distance, cash;
    const char* why;
  } cases[] = {
      {MissionState::kOther, 111516, "i:111515", "i:111516", "i:530", "i:0", "i:0", "i:0", "i:1200", "i:0",
       "quit from the pause menu"},
      {MissionState::kCompleted, 111516, "i:111513", "i:0", "i:530", "i:380", "i:120", "i:40", "i:1200", "i:3",
       "completed"},
      {MissionState::kFailed, 111520, "i:111514", "i:0", "i:530", "i:500", "i:0", "i:40", "i:1200", "i:3", "failed"},
      {MissionState::kStarted, 111518, "i:111515", "i:111518", "i:77", "i:0", "i:0", "i:0", "i:600", "i:0",
       "still running: distance coins and the distance over the perk"},
  };
  for (const auto& c : cases) {
    sink.events.clear();
    data.mission.state = c.state;
    Manager().TrackMissionPlayed(c.resultParam);
    const auto events = sink.Of(kMissionEvent);
    ASSERT_EQ(events.size(), 1u) << c.why;
    const Recorded& e = events[0];
    // Stops before the indexed reads below if the event has the wrong length.
    ASSERT_EQ(e.values.size(), 28u) << c.why;
    EXPECT_EQ(e.at(kResult), c.result) << c.why;
    EXPECT_EQ(e.at(kResultParam), c.param) << c.why;
    EXPECT_EQ(e.at(kScore), c.score) << c.why;
    EXPECT_EQ(e.at(kCoinsEarned), c.coins) << c.why;
    EXPECT_EQ(e.at(kCoinReward), c.reward) << c.why;
    EXPECT_EQ(e.at(kXpEarned), c.xp) << c.why;
    EXPECT_EQ(e.at(kDistance), c.distance) << c.why;
    EXPECT_EQ(e.at(kCashEarned), c.cash) << c.why;
    EXPECT_EQ(e.at(kAcceleration), "i:7") << c.why;
    EXPECT_EQ(e.at(kArea), "i:161178") << c.why;
    EXPECT_EQ(e.at(kCar), "i:123110") << c.why;
    EXPECT_EQ(e.at(kTimeSpent), "i:65") << c.why;
    EXPECT_EQ(e.at(kTleEvent), "s:0") << c.why;
    EXPECT_EQ(e.at(kTopSpeed), "i:211") << c.why;
  }
}

// A reward car counts when its completion number is 1, that is, when this run is the first to win
// it. At 2 the amount, category and name no longer describe the car.
TEST_F(TrackingMissions, RewardItems) {
  data.mission.state = MissionState::kCompleted;
  data.mission.rewardCarName = "hummerH4";
  data.mission.rewardCarCompletions = 1;
  Manager().TrackMissionPlayed(0);
  EXPECT_EQ(sink.events.back().at(kItemAmount), "i:1");
  EXPECT_EQ(sink.events.back().at(kItemCategory), "i:123148");
  EXPECT_EQ(sink.events.back().at(kItemName), "i:123102");
  data.mission.rewardCarCompletions = 2;
  Manager().TrackMissionPlayed(0);
  EXPECT_EQ(sink.events.back().at(kItemAmount), "i:0") << "the reward car was already won";
  EXPECT_EQ(sink.events.back().at(kItemName), "i:0");
  // The repeat completion stays in place, so the item is reported at a moment when the car is not.
  data.mission.rewardItemName = "invincibility_2";
  Manager().TrackMissionPlayed(0);
  EXPECT_EQ(sink.events.back().at(kItemCategory), "i:123147");
  EXPECT_EQ(sink.events.back().at(kItemName), "i:158256");
}

// TrackMissionPlayed has two modes. Given an array it fills the array, sends nothing and leaves
// the files alone; without one it sends the event and has both race snapshots removed.
TEST_F(TrackingMissions, ASentReportRemovesBothRaceSnapshotsABuildRemovesNothing) {
  data.mission.state = MissionState::kStarted;
  Manager().SaveMissionSnapshot();
  Manager().SavePreRaceSnapshot();
  EXPECT_TRUE(HasDocument("tracking_smp_hr.json"));
  EXPECT_TRUE(HasDocument("tracking_smp_hr_pr.json"));
  EXPECT_EQ(data.mission.raceCounter, 1) << "the pre-race snapshot counts the race";
  EXPECT_EQ(data.profileSaves, 1);
  Json::Value built(Json::arrayValue);
  Manager().TrackMissionPlayed(111518, &built);
  // The event id plus the 28 values.
  EXPECT_EQ(built.size(), 29u);
  // Element 26 is 1 + kTleEvent; the "0" there has to stay text in the stored form and not turn
  // into a number.
  EXPECT_TRUE(built[26].isString());
  EXPECT_TRUE(sink.Of(kMissionEvent).empty());
  EXPECT_TRUE(HasDocument("tracking_smp_hr.json"));
  Manager().TrackMissionPlayed(111516);
  EXPECT_FALSE(HasDocument("tracking_smp_hr.json"));
  EXPECT_FALSE(HasDocument("tracking_smp_hr_pr.json"));
}

// The background writer's write of one file, held in its "create" step until let go.
struct HeldWrite {
  // Guards holding and open, which the test thread and the writer thread share. The target is set
  // before the hook is installed and is read without the lock.
  std::mutex mutex;
  std::condition_variable changed;
  std::string target;
  // Set by the writer once it stands in the held step; the test waits for it.
  bool holding = false;
  // Set by the test to let the writer go on.
  bool open = false;
};
// The hook is a plain function and can't capture, so it finds the test's HeldWrite through this
// pointer. Null means nothing is held.
HeldWrite* g_held = nullptr;

int HoldStep(const char* step, const char* path) {
  // Lets the other steps and files pass, so just the one chosen write stalls.
  if (g_held == nullptr || std::string(step) != "create" || g_held->target != path) return 0;
  std::unique_lock<std::mutex> lock(g_held->mutex);
  g_held->holding = true;
  g_held->changed.notify_all();
  // Waiting releases the mutex, which the test needs in order to set open. The condition covers
  // spurious wakeups and an open that was set before the wait began.
  g_held->changed.wait(lock, [] { return g_held->open; });
  return 0;
}

// The race's end removes its snapshots in a race frame: the removal is the background writer's
// (which may be in a slow sync), never the game thread's.
TEST_F(TrackingMissions, ASentReportLeavesTheSnapshotsRemovalToTheBackgroundWriter) {
  data.mission.state = MissionState::kStarted;
  Manager().SaveMissionSnapshot();
  Manager().SavePreRaceSnapshot();
  ASSERT_TRUE(HasDocument("tracking_smp_hr.json"));
  HeldWrite held;
  held.target = docs + "slow_save";
  g_held = &held;
  kovo::host::SetAtomicWriteFaultHook(HoldStep);
  kovo::stream::BackgroundFileWriter::Get().Hand(held.target, {'x'});
  {
    // The writer must be stuck before the report is sent. Otherwise it could carry out the
    // removals early, and the checks below would fail even though the game thread touched nothing.
    std::unique_lock<std::mutex> lock(held.mutex);
    held.changed.wait(lock, [&] { return held.holding; });
  }
  Manager().TrackMissionPlayed(111516);
  EXPECT_EQ(sink.Of(kMissionEvent).size(), 1u);
  // Looks at the disk directly. A check that waited for the writer would never return here, as
  // this same thread is the one that has to open the hold.
  EXPECT_TRUE(std::filesystem::exists(docs + "tracking_smp_hr.json")) << "the game thread removed it";
  EXPECT_TRUE(std::filesystem::exists(docs + "tracking_smp_hr_pr.json")) << "the game thread removed it";
  {
    // From here the writer can finish the slow file and reach the removals queued behind it.
    std::lock_guard<std::mutex> lock(held.mutex);
    held.open = true;
    held.changed.notify_all();
  }
  EXPECT_FALSE(HasDocument("tracking_smp_hr.json"));
  EXPECT_FALSE(HasDocument("tracking_smp_hr_pr.json"));
  // The HeldWrite is a local of this test, so neither the hook nor the pointer may stay set after
  // it ends.
  kovo::host::SetAtomicWriteFaultHook(nullptr);
  g_held = nullptr;
}

// The pre-race form ignores the state left by the last run: although it is completed, the result
// is 111515, the parameter is kept, and score and stars are 0.
TEST_F(TrackingMissions, ThePreRaceFormOfARunNotStarted) {
  data.mission.state = MissionState::kCompleted;
  data.mission.raceCounter = 9;
  data.mission.keeperNitro = true;
  // The two nitro sources disagree on purpose, so the value shows which one was read.
  data.mission.nitroActive = false;
  Json::Value built(Json::arrayValue);
  Manager().BuildPreRaceSnapshot(111518, &built);
  ASSERT_EQ(built.size(), 29u);
  EXPECT_EQ(built[1 + kNitroUsed].asInt(), 123082) << "from the score keeper";
  EXPECT_EQ(built[1 + kResult].asInt(), 111515);
  EXPECT_EQ(built[1 + kResultParam].asInt(), 111518);
  EXPECT_EQ(built[1 + 16].asInt(), 9) << "the race counter before it is increased";
  EXPECT_EQ(built[1 + kScore].asInt(), 0);
  EXPECT_EQ(built[1 + kStarsEarned].asInt(), 0);
  // A null target is accepted.
  Manager().BuildPreRaceSnapshot(111518, nullptr);
  EXPECT_TRUE(Manager().SendStoredEvent(built)) << "the stored form replays";
}

TEST_F(TrackingMissions, NoLevelNoReport) {
  data.mission.levelLoaded = false;
  Manager().TrackMissionPlayed(111516);
  // Checks the whole sink, so no other event may slip out either.
  EXPECT_TRUE(sink.events.empty());
}

// The stored document repeats the sent event with the event id in front and with 52246 in place of
// 52244. It stays until 52245 arrives or the tutorial turns out to be complete.
TEST_F(TrackingMissions, TutorialSteps) {
  data.tutorialSteps = {"Tutorial_step_1"};
  Manager().TrackTutorial(52244);
  ASSERT_EQ(sink.Of(kTutorialEvent).size(), 1u);
  EXPECT_EQ(sink.Of(kTutorialEvent)[0].values, (std::vector<std::string>{"i:0", "i:52244", "i:164599"}));
  EXPECT_EQ(ReadDocument("tracking_ti.json"), "[51833,0,52246,164599]\n");
  Manager().TrackTutorial(52245);
  EXPECT_FALSE(HasDocument("tracking_ti.json"));
  // Puts the document back, so the last check of this test sees a removal and not a file that was
  // already gone.
  Manager().TrackTutorial(52244);
  data.tutorialSteps = {"Tutorial_step_1", "Tutorial_step_1_1", "Tutorial_step_1_2"};
  sink.events.clear();
  Manager().TrackTutorial(52244);
  EXPECT_TRUE(sink.events.empty()) << "the tutorial is complete";
  EXPECT_FALSE(HasDocument("tracking_ti.json"));
}

TEST_F(TrackingMissions, LeagueChangesAndProgression) {
  data.league = 3;
  Manager().TrackLeagueChange(1);
  ASSERT_EQ(sink.Of(kLeagueEvent).size(), 1u);
  EXPECT_EQ(sink.Of(kLeagueEvent)[0].values, (std::vector<std::string>{"i:165336", "i:165339", "i:165338", "i:0"}));
  // A change of 0 sends nothing, which is why the next event is found at index 1.
  Manager().TrackLeagueChange(0);
  EXPECT_EQ(sink.Of(kLeagueEvent).size(), 1u);
  Manager().TrackLeagueChange(-1);
  EXPECT_EQ(sink.Of(kLeagueEvent)[1].at(0), "i:165334");
  data.cash = 17;
  Manager().TrackProgression();
  EXPECT_EQ(sink.Of(kProgressionEvent)[0].values, (std::vector<std::string>{"i:17", "i:3", "s:0", "i:0", "i:500"}));
  EXPECT_EQ(data.questStamps, 1);
}

}  // namespace
}  // namespace kovo::tracking::test
