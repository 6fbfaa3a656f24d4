#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "game/profile/daily_challenges.h"
#include "game/profile/player_profile.h"
#include "game/profile/tests/live_ops_fixture.h"
#include "game/profile/tests/profile_fixture.h"

namespace kovo::profile::testing {
namespace {

TEST(DrawGenerator, TheFirstOutputsOfTheEmptySeedText) {
  EXPECT_EQ(HashTextNoCase("", kNameHashSeed), 1099197787u);
  DrawGenerator generator;
  generator.Seed(HashTextNoCase("", kNameHashSeed));
  const uint32_t expected[] = {0x7EC6F84A, 0x6140C9E2, 0xE27EDE12};
  const uint32_t r[] = {48658, 12920, 46980};
  for (int i = 0; i < 3; ++i) {
    const uint32_t g = generator.Step();
    EXPECT_EQ(g, expected[i]) << i;
    EXPECT_EQ((g & 0x3FFFFu) >> 2, r[i]) << i;
  }
}

// The configuration of the draws: four objectives, two of them differing only in case.
const char* kConfig = R"({"dailyChallenge": {
  "challengesPerDay": 3,
  "jumps": {"objectiveSTR": "STR_DC_N_JUMPS", "objectiveValue": 5, "rewardXP": 40, "weight": 10},
  "jumpsAgain": {"objectiveSTR": "str_dc_n_jumps", "objectiveValue": 9, "rewardXP": 10, "weight": 10},
  "meters": {"objectiveSTR": "STR_DC_N_METERS", "objectiveValue": 100, "rewardXP": 20, "weight": 5},
  "misses": {"objectiveSTR": "STR_DC_N_NEARMISSES", "objectiveValue": 2, "rewardXP": 30, "weight": 7},
  "never": {"objectiveSTR": "STR_DC_N_TWISTERS", "objectiveValue": 1, "rewardXP": 99, "weight": 0},
  "twists": {"objectiveSTR": "STR_DC_N_COMBOS", "objectiveValue": 1, "rewardXP": 5, "weight": 3}
}})";

class Challenges : public ProfileFiles {
 protected:
  void SetUp() override {
    ProfileFiles::SetUp();
    config = ParseJson(kConfig);
    profile = MakeProfile();
    profile->SetConfigSource([this] { return &config; });
    profile->SetLiveOpsLinks(&links);
    profile->Load();
  }
  void TearDown() override {
    profile.reset();
    ProfileFiles::TearDown();
  }
  DailyChallengesMgr& Mgr() { return profile->GetDailyChallenges(); }
  void Ready(const char* bracket1 = "null") {
    DailyChallengesMgr::ReadySetup setup;
    setup.seedText = "2026-12-28";
    setup.brackets[0] = ParseJson(bracket1);
    setup.event = RunningEvent("challenge", {{"_ChallengeObjective", "daily"}});
    setup.leaderboard = "dailyBoard";
    Mgr().SetUpReady(setup);
  }
  std::set<std::string> OpenObjectives() {
    std::set<std::string> keys;
    for (const Json::Value& entry : Mgr().GetTodayChallenges()) {
      if (entry["challengeCompleted"].asBool()) continue;
      std::string key = config["dailyChallenge"][entry["challengeId"].asString()]["objectiveSTR"].asString();
      for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      keys.insert(key);
    }
    return keys;
  }
  // Advances every open challenge's objective by its target.
  void CompleteOpenChallenges() {
    for (const Json::Value& entry : Mgr().GetTodayChallenges()) {
      if (entry["challengeCompleted"].asBool()) continue;
      const std::string key = config["dailyChallenge"][entry["challengeId"].asString()]["objectiveSTR"].asString();
      const std::string stat = key == "STR_DC_N_METERS"       ? "metersCovered"
                               : key == "STR_DC_N_NEARMISSES" ? "nearmiss"
                               : key == "STR_DC_N_COMBOS"     ? "comboAerealCount"
                                                              : "normalJump";
      profile->AddStat(stat, config["dailyChallenge"][entry["challengeId"].asString()]["objectiveValue"].asInt());
    }
  }
  Json::Value config;
  RecordingLiveOps links;
  std::unique_ptr<PlayerProfile> profile;
};

TEST_F(Challenges, IdleAnswers) {
  EXPECT_EQ(Mgr().GetState(), DailyChallengesMgr::kIdle);
  EXPECT_TRUE(Mgr().GenerateNewChallenges().isNull());
  EXPECT_TRUE(Mgr().GetTodayChallenges().empty());
  EXPECT_TRUE(Mgr().GetRewards().isNull());
  EXPECT_EQ(Mgr().GetChallengeEventName(), "");
  EXPECT_EQ(Mgr().GetChallengeEventDescription(), "");
  EXPECT_EQ(Mgr().GetChallengeEventCategory(), "");
  EXPECT_EQ(Mgr().GetChallengeEventTimeLeft(), -1);
  EXPECT_EQ(Mgr().GetChallengeEventTimeTotal(), -1);
  EXPECT_FALSE(Mgr().GetChallengeTournament().has_value());
  EXPECT_FALSE(Mgr().GetChallengeLeaderboard().has_value());
  EXPECT_EQ(Mgr().GetChallengesCompletedToday(), 0);
  // The length comes from the configuration in every state.
  EXPECT_EQ(Mgr().GetCurrentChallengeArray().size(), 3u);
  EXPECT_EQ(Mgr().GetChallengesPerDay(), 3);
  EXPECT_TRUE(links.posts.empty());
}

TEST_F(Challenges, ObjectiveKeysIgnoreCase) {
  profile->SetStat("normalJump", 2);
  profile->SetStat("_360", 3);
  profile->SetStat("twister", 4);
  profile->SetStat("metersCovered", 250);
  const struct {
    const char* key;
    float value;
  } kCases[] = {{"STR_DC_N_JUMPS", 9.0f}, {"str_dc_n_jumps", 9.0f}, {"STR_DC_N_TWISTERS", 4.0f},
                {"STR_DC_N_METERS", 250.0f}, {"STR_DC_N_METERS ", 0.0f}, {"STR_DC_N_MISSIONS", 0.0f}, {"", 0.0f}};
  for (const auto& c : kCases) EXPECT_FLOAT_EQ(Mgr().GetObjectiveCurrentValue(c.key), c.value) << c.key;
}

TEST_F(Challenges, ADrawOfDistinctObjectivesThenNothingWithoutACompletion) {
  Ready();
  std::srand(1234);
  const int expectedRand = std::rand();
  std::srand(1234);
  const Json::Value dealt = Mgr().GenerateNewChallenges();
  // The draw leaves the C library's generator where it was.
  EXPECT_EQ(std::rand(), expectedRand);
  ASSERT_TRUE(dealt.isArray());
  ASSERT_EQ(dealt.size(), 3u);
  EXPECT_EQ(OpenObjectives().size(), 3u);  // "jumps" and "jumpsAgain" never both
  for (const Json::Value& entry : dealt) {
    EXPECT_NE(entry["challengeId"].asString(), "never");
    EXPECT_FALSE(entry["challengeCompleted"].asBool());
    EXPECT_TRUE(entry["challengeInitialValue"].isDouble());
  }
  EXPECT_TRUE(Mgr().GenerateNewChallenges().isNull());
  EXPECT_EQ(Mgr().GetTodayChallenges().size(), 3u);
  EXPECT_TRUE(links.posts.empty());  // nothing completed yet
}

// A count far beyond the definitions (saturated to 2147483647) deals one challenge per drawable
// objective and stops there: the weightless "never" is not drawn, and the draw ends with the
// candidates instead of stepping the generator once per slot.
TEST_F(Challenges, AHugeCountIsBoundByTheDefinitions) {
  config["dailyChallenge"]["challengesPerDay"] = Json::Int64(84294967296);
  Ready();
  for (int call = 0; call < 4; ++call) Mgr().GenerateNewChallenges();
  EXPECT_EQ(Mgr().GetTodayChallenges().size(), 4u);
  EXPECT_EQ(OpenObjectives(),
            (std::set<std::string>{"str_dc_n_jumps", "str_dc_n_meters", "str_dc_n_nearmisses", "str_dc_n_combos"}));
  EXPECT_EQ(Mgr().GetCurrentChallengeArray().size(), 1024u);
}

TEST_F(Challenges, ACompletedChallengeGivesItsExperienceOnceAndIsRefilled) {
  Ready(R"({"coins": 50, "requiredAmount": 2})");
  ASSERT_EQ(Mgr().GenerateNewChallenges().size(), 3u);
  const Json::Value first = Mgr().GetTodayChallenges();
  int64_t expectedXp = 0;
  for (const Json::Value& entry : first) {
    expectedXp += config["dailyChallenge"][entry["challengeId"].asString()]["rewardXP"].asInt();
  }
  CompleteOpenChallenges();
  const int coinsBefore = profile->GetInventory().GetCoins();
  const int writesBefore = files->writes;
  const Json::Value refilled = Mgr().GenerateNewChallenges();
  EXPECT_EQ(profile->GetXp(), expectedXp);
  EXPECT_EQ(Mgr().GetChallengesCompletedToday(), 3);
  // The objectives completed during the call are not dealt again by it.
  EXPECT_TRUE(refilled.isNull() || refilled.size() < 3u);
  // One save for the completions, the experience, the refill and the bracket.
  EXPECT_EQ(files->writes - writesBefore, 1);
  EXPECT_EQ(profile->GetInventory().GetCoins(), coinsBefore + 50);
  EXPECT_EQ(links.posts.back(), "dailyBoard=3/0");
  ASSERT_EQ(links.gifts.size(), 1u);
  EXPECT_EQ(links.gifts[0].messageKey, "STR_DAILY_CHALLENGE_REWARD");
  EXPECT_EQ(links.gifts[0].objective, "daily");
  // A call with no new completion pays nothing more, and gives no experience again.
  Mgr().GenerateNewChallenges();
  EXPECT_EQ(links.gifts.size(), 1u);
  EXPECT_EQ(profile->GetXp(), expectedXp);
}

// A bracket reached exactly by the completions of one call is paid by that call only: the later
// calls start from as many completions as it requires.
TEST_F(Challenges, ABracketReachedExactlyIsPaidOnce) {
  Ready(R"({"coins": 30, "requiredAmount": 3})");
  ASSERT_EQ(Mgr().GenerateNewChallenges().size(), 3u);
  CompleteOpenChallenges();
  const int coinsBefore = profile->GetInventory().GetCoins();
  Mgr().GenerateNewChallenges();
  ASSERT_EQ(Mgr().GetChallengesCompletedToday(), 3);
  EXPECT_EQ(links.gifts.size(), 1u);
  for (int call = 0; call < 2; ++call) Mgr().GenerateNewChallenges();
  EXPECT_EQ(links.gifts.size(), 1u);
  EXPECT_EQ(profile->GetInventory().GetCoins(), coinsBefore + 30);
}

TEST_F(Challenges, TheViewsOfTheOpenChallengesLeaveAGap) {
  Ready();
  ASSERT_EQ(Mgr().GenerateNewChallenges().size(), 3u);
  profile->SetStat("nearmiss", 1);
  // Complete the first entry by hand through its objective.
  const Json::Value& today = Mgr().GetTodayChallenges();
  const std::string firstId = today[0]["challengeId"].asString();
  config["dailyChallenge"][firstId]["objectiveValue"] = 0;
  config["dailyChallenge"]["challengesPerDay"] = 2;  // and deal nothing new
  Mgr().GenerateNewChallenges();
  config["dailyChallenge"]["challengesPerDay"] = 3;
  ASSERT_TRUE(today[0]["challengeCompleted"].asBool());
  const Json::Value views = Mgr().GetCurrentChallengeArray();
  ASSERT_EQ(views.size(), 3u);
  EXPECT_TRUE(views[0].isObject());
  EXPECT_TRUE(views[1].isObject());
  EXPECT_TRUE(views[2].isNull());
  EXPECT_EQ(views[0]["objectiveSTR"].asString(),
            config["dailyChallenge"][today[1]["challengeId"].asString()]["objectiveSTR"].asString());
  EXPECT_EQ(views[0]["rewardXP"].asInt(),
            config["dailyChallenge"][today[1]["challengeId"].asString()]["rewardXP"].asInt());
}

TEST_F(Challenges, WeightZeroIsNeverDealt) {
  config = ParseJson(R"({"dailyChallenge": {"challengesPerDay": 3,
      "a": {"objectiveSTR": "STR_DC_N_JUMPS", "objectiveValue": 5, "weight": 0},
      "b": {"objectiveSTR": "STR_DC_N_METERS", "objectiveValue": 5, "weight": 2}}})");
  Ready();
  const Json::Value dealt = Mgr().GenerateNewChallenges();
  ASSERT_EQ(dealt.size(), 1u);
  EXPECT_EQ(dealt[0]["challengeId"].asString(), "b");
}

// The draw's threshold is a product in unsigned 32 bits, as every client of the seed computes it:
// with weights of 100000 the product wraps, and the first candidate is dealt (unwrapped, the
// second would be).
TEST_F(Challenges, TheThresholdWrapsInThirtyTwoBits) {
  config = ParseJson(R"({"dailyChallenge": {"challengesPerDay": 1,
      "a": {"objectiveSTR": "STR_DC_N_JUMPS", "objectiveValue": 5, "weight": 100000},
      "b": {"objectiveSTR": "STR_DC_N_METERS", "objectiveValue": 5, "weight": 100000}}})");
  Ready();
  const Json::Value dealt = Mgr().GenerateNewChallenges();
  ASSERT_EQ(dealt.size(), 1u);
  EXPECT_EQ(dealt[0]["challengeId"].asString(), "a");
}

}  // namespace
}  // namespace kovo::profile::testing
