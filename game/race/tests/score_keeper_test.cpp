/*
 * The tests drive a ScoreKeeper by hand: they set perks, the quest flag and the car's state on the
 * recorders, report stunts, takedowns and pickups, pass time with Update, and compare the
 * statistics, the HUD records and the effects on the car. The fixture holds one tuned keeper,
 * whose rewards differ in each slot so that an expected score can be traced to its slot. Where a
 * table needs clean records, each case makes its own keeper and recorders and borrows only the
 * fixture's tuning. RaceStats is tested alone at the end.
 */
#include "game/race/score_keeper.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "game/cars/score_sink.h"
#include "game/race/tests/recording_score_services.h"

namespace {

// The tuning uses values that are easy to tell apart, so a result points to the setting it came
// from: 40 and 10 are the two nitro fills, 50 and 20 the two repairs, -25 the wrong jump.
class ScoreKeeperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScoreKeeper::Tuning tuning;
    tuning.comboTimeMs = 3000;
    tuning.comboExtenderRatio = 0.5f;
    tuning.wrongJumpDamage = 25.0f;
    tuning.nitroGainBig = 40.0f;
    tuning.nitroGainSmall = 10.0f;
    tuning.fixitPoints = 50.0f;
    tuning.wrenchPoints = 20.0f;
    tuning.rewards = DistinctRewards();
    keeper.SetTuning(tuning);
    keeper.Reset(&car);
  }
  double Stat(int32_t statistic) const { return keeper.GetRunStats().Get(statistic); }

  RecordingScoreServices services;
  FakeScorePlayer car;
  // Declared last on purpose: members are destroyed in reverse order, so the services and the car
  // outlive the keeper that holds pointers to them.
  ScoreKeeper keeper{&services};
};

// The newest keeper takes over both global pointers. When it dies they become null and do not go
// back to the older keeper, although that one is still alive.
TEST_F(ScoreKeeperTest, InstallsItselfAsInstanceAndSink) {
  EXPECT_EQ(ScoreKeeper::GetInstance(), &keeper);
  ASSERT_EQ(kovo::cars::ScoreSink::Get(), &keeper);
  EXPECT_EQ(kovo::cars::ScoreSink::Get()->GetKeeper(), &keeper);
  {
    RecordingScoreServices other;
    ScoreKeeper second(&other);
    EXPECT_EQ(ScoreKeeper::GetInstance(), &second);
  }
  EXPECT_EQ(ScoreKeeper::GetInstance(), nullptr);
  EXPECT_EQ(kovo::cars::ScoreSink::Get(), nullptr);
}

TEST_F(ScoreKeeperTest, ThreeAerialStuntsBuildACombo) {
  services.perks[ScoreKeeper::kPerkAerialScore] = 2.0f;
  keeper.OnNormalJump(1);
  keeper.OnBarrelRoll(2);
  // The coin slots do not follow the order of the calls: the jump pays slot 0 (101), the barrel
  // roll slot 3 (104) and the 360 slot 5 (106).
  keeper.OnThreeSixty(3);
  // Scores are multiplier × reward × perk: 1 × 101 × 2, 2 × 104 × 2, 3 × 106 × 2.
  const double scores[] = {202.0, 416.0, 636.0};
  ASSERT_EQ(services.combos.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(services.combos[i].aerial, static_cast<int32_t>(i + 1));
    EXPECT_FLOAT_EQ(services.combos[i].multiplier, static_cast<float>(i + 1));
    EXPECT_FLOAT_EQ(services.combos[i].score, static_cast<float>(scores[i]));
    EXPECT_FALSE(services.combos[i].ending);
  }
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kStuntScoreMission), 202.0 + 416.0 + 636.0);
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kStuntScoreTotal), 202.0 + 416.0 + 636.0);
  // The perk's share: score − reward × multiplier.
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kStuntScoreWinByCarPerk), 101.0 + 208.0 + 318.0);
  // The first stunt only opens the combo, so three in a row count two combo steps.
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kComboAerialCount), 2.0);
  // The voice comes once, for the third stunt, and not for each step.
  EXPECT_EQ(services.voices, (std::vector<std::string>{"jumps"}));
  EXPECT_EQ(keeper.GetComboTimer(), 3000);
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kNormalJump), 1.0);
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kBarrelRoll), 1.0);
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kThreeSixty), 1.0);
  // The ratings reach the HUD messages.
  ASSERT_EQ(services.messages.size(), 3u);
  EXPECT_EQ(services.messages[1].rating, 2);
  EXPECT_EQ(services.messages[2].rating, 3);
}

// Runs the combo clock out to the millisecond. Closing shows the combo once more with its step
// count and a score of 0, clears the live counters, and keeps the run total and the best combo
// until Reset.
TEST_F(ScoreKeeperTest, ComboEndsByTimeWithItsVoice) {
  struct Case {
    const char* why;
    int32_t steps;
    bool voicePlaying;
    std::vector<std::string> sounds;
  };
  const Case cases[] = {
      {"oneStepNoVoice", 1, false, {}},
      {"fourStepsVoice", 4, false, {"ev_vo_getaway_girl_combo_004"}},
      {"fourStepsOverAVoiceLine", 4, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RecordingScoreServices local;
    local.voicePlaying = c.voicePlaying;
    // This keeper also becomes the global instance for the length of the case; the fixture's
    // keeper is only read for its tuning.
    ScoreKeeper scores(&local);
    scores.SetTuning(keeper.GetTuning());
    FakeScorePlayer player;
    scores.Reset(&player);
    for (int32_t i = 0; i < c.steps; ++i) scores.OnTakedown();
    scores.Update(2999);
    // 2999 of the 3000 ms have passed, so one is left and the combo is still open. The next
    // millisecond closes it.
    EXPECT_EQ(scores.GetComboTimer(), 1);
    EXPECT_FALSE(local.combos.back().ending);
    scores.Update(1);
    ASSERT_FALSE(local.combos.empty());
    const ComboShown& last = local.combos.back();
    EXPECT_TRUE(last.ending);
    EXPECT_EQ(last.reason, kovo::cars::kComboTimedOut);
    EXPECT_EQ(last.destruction, c.steps);
    EXPECT_FLOAT_EQ(last.score, 0.0f);
    EXPECT_EQ(local.sounds, c.sounds);
    EXPECT_EQ(scores.GetDestructionCombo(), 0);
    EXPECT_EQ(scores.GetDestructionRunTotal(), c.steps) << "the closed combo's steps still count for the run";
    EXPECT_EQ(scores.GetComboTimer(), 0);
    EXPECT_EQ(scores.GetBestCombo(), c.steps);
    scores.Reset(&player);
    EXPECT_EQ(scores.GetDestructionRunTotal(), 0) << "a new run counts from nought";
  }
}

TEST_F(ScoreKeeperTest, TwoTakedownsCountADestructionCombo) {
  keeper.OnTakedown();
  keeper.OnTakedown();
  // Two steps make one count, and only for the kind of stunt that was reported: the ability and
  // aerial counts stay at 0.
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kComboDestructionCount), 1.0);
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kComboAbilityCount), 0.0);
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kComboAerialCount), 0.0);
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kTakedowns), 2.0);
  // A takedown pays coin slot 9: 110 × 1 for the first and 110 × 2 for the second.
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kDestructionScoreMission), 110.0 + 220.0);
  // Ends the combo early for a given reason. The reason reaches the HUD and the voice for two
  // steps plays, as it does when the time runs out.
  keeper.AnnounceCombo(kovo::cars::kComboCrashed);
  EXPECT_EQ(services.combos.back().reason, kovo::cars::kComboCrashed);
  EXPECT_EQ(services.sounds, (std::vector<std::string>{"ev_vo_getaway_girl_combo_002"}));
}

TEST_F(ScoreKeeperTest, TimerPausedWhileInAStuntOrDrafting) {
  struct Case {
    const char* why;
    int32_t motionState;
    bool drafting;
  };
  // Motion states 10 and 1 stop the clock by themselves; drafting does so through its own flag
  // while the motion state is 0.
  const Case cases[] = {{"slide", 10, false}, {"jump", 1, false}, {"drafting", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The cases share the fixture's keeper, so each begins with a reset. The records in services
    // are not cleared, and this test does not look at them.
    keeper.Reset(&car);
    car.motionState = c.motionState;
    car.drafting = c.drafting;
    // Any scoring report would do here: it opens a combo and sets the clock to 3000, without which
    // there would be nothing to pause.
    keeper.OnNearMiss(kovo::cars::kNearMissUnbreakable);
    EXPECT_TRUE(keeper.IsComboTimerPaused());
    // Paused, a frame shorter than the time left does not run the clock down.
    keeper.Update(2999);
    EXPECT_EQ(keeper.GetComboTimer(), 3000);
    EXPECT_EQ(keeper.GetAbilityCombo(), 1);
    car.motionState = 0;
    car.drafting = false;
    // With both states cleared the clock runs again: 3000 − 1000 leaves 2000.
    keeper.Update(1000);
    EXPECT_EQ(keeper.GetComboTimer(), 2000);
    // A frame that reaches the time left ends the combo, paused or not.
    car.motionState = c.motionState;
    car.drafting = c.drafting;
    keeper.Update(2000);
    EXPECT_EQ(keeper.GetComboTimer(), 0);
    EXPECT_EQ(keeper.GetAbilityCombo(), 0);
  }
  // Without a car there is no state to ask for, so the clock counts as running.
  keeper.Reset(nullptr);
  EXPECT_FALSE(keeper.IsComboTimerPaused());
}

TEST_F(ScoreKeeperTest, ComboExtenderAndTimerFraction) {
  car.comboExtender = true;
  keeper.OnNormalJump(0);
  EXPECT_EQ(keeper.GetComboTimer(), 4500);  // floor(3000 × 1.5 + 0.5)
  // A new combo reads as full even when the extender has stretched it beyond the tuned 3000 ms.
  EXPECT_FLOAT_EQ(keeper.GetComboTimeFraction(), 1.0f);
  car.comboExtender = false;
  keeper.OnNormalJump(0);
  // The second jump restarts the clock at the plain 3000 now that the extender is off, so half of
  // it is left after 1500.
  keeper.Update(1500);
  EXPECT_FLOAT_EQ(keeper.GetComboTimeFraction(), 0.5f);
  // Without a combo time the fraction is 0, not a division by zero.
  ScoreKeeper::Tuning tuning = keeper.GetTuning();
  tuning.comboTimeMs = 0;
  keeper.SetTuning(tuning);
  EXPECT_EQ(keeper.GetComboTimeFraction(), 0.0f);
}

// Checks each report on a new keeper, so the multiplier is 1 and no perk applies, and the amount
// shown equals the bare coin reward. The same report is then repeated after the mission's end,
// where it must leave no trace.
TEST_F(ScoreKeeperTest, RewardsOfEachReport) {
  struct Case {
    const char* why;
    std::function<void(ScoreKeeper&)> report;
    int32_t statistic;
    float nitro;
    const char* kind;
    const char* text;
    const char* amount;
    // The statistics passed on through OnStatisticChanged. It is empty for reports that are
    // counted in the run but not passed on.
    std::vector<int32_t> tracker;
  };
  // Nitro and coins use different slot orders, so do not derive one from the other: the 360 adds
  // nitro 2 (slot 1) but pays 106 (slot 5), and the takedown adds 9 (slot 8) but pays 110 (slot
  // 9). The two near misses share coin slot 10, yet have nitro slots of their own, 10 and 11.
  const Case cases[] = {
      {"jump", [](ScoreKeeper& k) { k.OnNormalJump(1); }, 13, 1, "aerial_notification", "<STR_STUNT_NORMAL_JUMP>",
       "101", {13}},
      {"barrelRoll", [](ScoreKeeper& k) { k.OnBarrelRoll(1); }, 15, 4, "aerial_notification", "<STR_STUNT_BARREL_ROLL>",
       "104", {15}},
      {"threeSixty", [](ScoreKeeper& k) { k.OnThreeSixty(1); }, 16, 2, "aerial_notification", "<STR_STUNT_360>", "106",
       {16}},
      {"flipCountsAsA360", [](ScoreKeeper& k) { k.OnFlip(1); }, 16, 3, "aerial_notification", "<STR_STUNT_360>", "105",
       {16}},
      {"twister", [](ScoreKeeper& k) { k.OnTwister(1); }, 17, 5, "aerial_notification", "<STR_STUNT_TWISTER>", "102",
       {17}},
      {"tunnelNotTracked", [](ScoreKeeper& k) { k.OnTunnel(1); }, 19, 6, "aerial_notification", "<STR_STUNT_TUNNEL>",
       "103", {}},
      {"takedown", [](ScoreKeeper& k) { k.OnTakedown(); }, 31, 9, "destruction_notification", "<STR_STUNT_TAKEDOWN>",
       "110", {}},
      {"nearMissUnbreakable", [](ScoreKeeper& k) { k.OnNearMiss(2); }, 35, 11, "dexterity_notification",
       "<STR_STUNT_NEARMISS>", "111", {}},
      {"nearMissBreakable", [](ScoreKeeper& k) { k.OnNearMiss(1); }, 35, 12, "dexterity_notification",
       "<STR_STUNT_NEARMISS>", "111", {}},
      {"narrowEscape", [](ScoreKeeper& k) { k.OnNearMiss(0); }, 35, 10, "dexterity_notification",
       "<STR_STUNT_NARROWESCAPE>", "112", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RecordingScoreServices local;
    ScoreKeeper scores(&local);
    scores.SetTuning(keeper.GetTuning());
    FakeScorePlayer player;
    scores.Reset(&player);
    c.report(scores);
    EXPECT_DOUBLE_EQ(scores.GetRunStats().Get(c.statistic), 1.0);
    ASSERT_EQ(player.nitroAdded.size(), 1u);
    EXPECT_FLOAT_EQ(player.nitroAdded[0].first, c.nitro);
    // Stunt nitro is added with the force flag set.
    EXPECT_TRUE(player.nitroAdded[0].second);
    ASSERT_EQ(local.messages.size(), 1u);
    EXPECT_EQ(local.messages[0].kind, c.kind);
    EXPECT_EQ(local.messages[0].text, c.text);
    EXPECT_EQ(local.messages[0].amount, c.amount);
    EXPECT_EQ(local.trackerStatistics, c.tracker);
    EXPECT_EQ(local.combos.size(), 1u);

    // Nothing once the mission has ended.
    RecordingScoreServices ended;
    // The keeper asks its services about the mission, so raising the flag here is enough; no call
    // to the keeper is needed.
    ended.questEnded = true;
    ScoreKeeper late(&ended);
    late.SetTuning(keeper.GetTuning());
    FakeScorePlayer latePlayer;
    late.Reset(&latePlayer);
    c.report(late);
    EXPECT_DOUBLE_EQ(late.GetRunStats().Get(c.statistic), 0.0);
    EXPECT_TRUE(latePlayer.nitroAdded.empty());
    EXPECT_TRUE(ended.messages.empty());
    EXPECT_TRUE(ended.combos.empty());
  }
}

TEST_F(ScoreKeeperTest, NearMissAbilityStepWithPerkAndAmounts) {
  services.perks[ScoreKeeper::kPerkNearMiss] = 2.0f;
  keeper.OnNearMiss(kovo::cars::kNarrowEscape);
  // Coin slot 11 × multiplier × perk: 112 × 1 × 2 = 224.
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kAbilityScoreMission), 224.0);
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kAbilityScoreTotal), 224.0);
  EXPECT_EQ(services.voices, (std::vector<std::string>{"nearmiss"}));
  // A narrow escape shows its own amount only when its own reward is above 0.
  ScoreKeeper::Tuning tuning = keeper.GetTuning();
  // Slot 11 belongs to the narrow escape alone, so the near miss below still finds its 111 in slot
  // 10.
  tuning.rewards.coins[11] = 0.0f;
  keeper.SetTuning(tuning);
  keeper.OnNearMiss(kovo::cars::kNarrowEscape);
  EXPECT_EQ(services.messages.back().amount, "");
  keeper.OnNearMiss(kovo::cars::kNearMissUnbreakable);
  // A combo is running and the perk is 2, yet the message shows the bare reward; multiplier and
  // perk go into the score only.
  EXPECT_EQ(services.messages.back().amount, "111");
  // An unknown kind reports nothing.
  const size_t shown = services.messages.size();
  keeper.OnNearMiss(7);
  EXPECT_EQ(services.messages.size(), shown);
}

// The twister voice is chosen by the combo as it was before the stunt, and the "jumps" voice by
// the combo after it. Swapping the two steps would change both the order and the number of voices.
TEST_F(ScoreKeeperTest, TwisterVoiceUnlessTheComboIsThree) {
  keeper.OnTwister(1);
  keeper.OnTwister(1);
  keeper.OnTwister(1);  // the combo was 2 before it: its voice still plays, then "jumps"
  keeper.OnTwister(1);  // the combo is 3: no twister voice
  EXPECT_EQ(services.voices, (std::vector<std::string>{"twister_low", "twister_low", "twister_low", "jumps"}));
}

// The run's aerial total counts every stunt, across closed combos: two stunts with the combo
// announced between them are two for the run, while the combo holds only the second.
TEST_F(ScoreKeeperTest, TheAerialRunTotalOutlivesTheCombo) {
  keeper.OnTwister(1);
  keeper.AnnounceCombo(1);
  EXPECT_EQ(keeper.GetAerialCombo(), 0);
  keeper.OnNormalJump(1);
  EXPECT_EQ(keeper.GetAerialCombo(), 1);
  EXPECT_EQ(keeper.GetAerialRunTotal(), 2);
  EXPECT_EQ(keeper.GetDestructionRunTotal(), 0);
}

// Slides, two-wheel driving and drifts take a rating and then the coins from the caller. They are
// booked at face value, 40 + 0 + 7 = 47, and neither extend the combo nor add nitro.
TEST_F(ScoreKeeperTest, GroundStuntsScoreTheCallersCoins) {
  keeper.OnSlide(1, 40);
  keeper.OnTwoWheels(3, 0);
  keeper.OnDrifting(2, 7);
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kSlide), 1.0);
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kTwoWheels), 1.0);
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kDrifting), 1.0);
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kStuntScoreMission), 47.0);
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kStuntScoreTotal), 47.0);
  EXPECT_EQ(keeper.GetAerialCombo(), 0);
  EXPECT_TRUE(car.nitroAdded.empty());
  ASSERT_EQ(services.messages.size(), 3u);
  EXPECT_EQ(services.messages[0].text, "<STR_STUNT_SLIDE>");
  EXPECT_EQ(services.messages[0].amount, "40");
  // Zero coins leave the amount blank instead of showing "0", while the message itself still
  // appears.
  EXPECT_EQ(services.messages[1].amount, "");
  EXPECT_EQ(services.messages[1].rating, 3);
  EXPECT_EQ(services.messages[2].text, "<STR_STUNT_DRIFTING>");
  // Unlike the tunnel or the takedown, all three ground stunts are passed on, and in the order
  // they were reported.
  EXPECT_EQ(services.trackerStatistics, (std::vector<int32_t>{20, 21, 22}));
}

// Each pickup counts as collected. One that acts at once also counts as used and leaves no last
// pickup; type 7 is kept, so it stays the last pickup and is not counted as used.
TEST_F(ScoreKeeperTest, PickupsCountAndActOnTheCar) {
  struct Case {
    int32_t type;
    int32_t statistic;  // -1: none besides 11 and 12
    bool used;
    std::vector<std::string> actions;
    std::vector<float> health;
    std::vector<float> nitro;
    std::vector<std::string> voices;
  };
  // Health and nitro come from the tuning: type 2 heals 50 and type 3 heals 20, while types 13 and
  // 14 add 40 and 10 nitro. Types 1, 4 and 5 are handed to the car instead.
  const Case cases[] = {
      {1, 36, true, {"nitro"}, {}, {}, {"nitro@car"}},
      {2, -1, true, {}, {50.0f}, {}, {}},
      {3, -1, true, {}, {20.0f}, {}, {}},
      {4, 37, true, {"pulse"}, {}, {}, {}},
      {5, 38, true, {"rage"}, {}, {}, {}},
      {7, -1, false, {}, {}, {}, {}},
      {8, 39, true, {}, {}, {}, {}},
      {9, -1, true, {}, {}, {}, {}},
      {13, 40, true, {}, {}, {40.0f}, {}},
      {14, 41, true, {}, {}, {10.0f}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    RecordingScoreServices local;
    ScoreKeeper scores(&local);
    scores.SetTuning(keeper.GetTuning());
    FakeScorePlayer player;
    scores.Reset(&player);
    scores.OnPickupCollected(c.type);
    EXPECT_DOUBLE_EQ(scores.GetRunStats().Get(ScoreKeeper::kCollectiblesPickedUp), 1.0);
    EXPECT_DOUBLE_EQ(scores.GetRunStats().Get(ScoreKeeper::kCollectiblesUsed), c.used ? 1.0 : 0.0);
    EXPECT_EQ(scores.GetLastPickup(), c.used ? ScoreKeeper::kNoPickup : c.type);
    // Walks all the counters from 36 to 41, so a pickup booked in a neighbour's slot is caught
    // too. A case with -1 matches none of them and expects zeros throughout.
    for (int32_t s = ScoreKeeper::kNitroCollected; s <= ScoreKeeper::kNitroFillSmall; ++s) {
      EXPECT_DOUBLE_EQ(scores.GetRunStats().Get(s), s == c.statistic ? 1.0 : 0.0) << s;
    }
    EXPECT_EQ(player.actions, c.actions);
    EXPECT_EQ(player.healthChanges, c.health);
    std::vector<float> nitro;
    for (const auto& added : player.nitroAdded) nitro.push_back(added.first);
    EXPECT_EQ(nitro, c.nitro);
    EXPECT_EQ(local.voices, c.voices);
  }
}

TEST_F(ScoreKeeperTest, GoldenPartsByTier) {
  for (int32_t tier : {0, 1, 3, 5, 6, -1}) keeper.OnGoldenPartCollected(tier);
  // Tier t is booked in statistic 5 + t: tiers 1, 3 and 5 land in 6, 8 and 10. The others lie
  // outside 1 to 5 and are ignored.
  const double expected[] = {1, 0, 1, 0, 1};
  for (int32_t s = 0; s < 5; ++s) EXPECT_DOUBLE_EQ(Stat(6 + s), expected[s]) << s;
  // Tier 6 would land here without the range check and would be counted as a collected pickup.
  EXPECT_DOUBLE_EQ(Stat(11), 0.0);
}

TEST_F(ScoreKeeperTest, AddCoinsWithPerkAndExtraCoins) {
  struct Case {
    const char* why;
    uint32_t amount;
    int32_t statistic;
    float perk;
    bool extra;
    float factor;
    uint32_t booked;
  };
  // The perk applies up to statistic 22 and no longer at 23: with a perk of 3, 10 coins become 30
  // in the first and stay 10 in the second. In the first case 10 × 1.5 = 15, plus half of that
  // again is 22.5, booked as 23. A negative extra factor is ignored, a negative perk gives 0, and
  // a huge result stops at the largest int32.
  const Case cases[] = {
      {"perkAndExtra", 10, 13, 1.5f, true, 0.5f, 23},
      {"zeroAmount", 0, 13, 1.5f, true, 0.5f, 0},
      {"draftingNoPerk", 10, 5, 1.5f, true, 0.5f, 15},
      {"outsideStuntStatistics", 10, 23, 3.0f, false, 0.0f, 10},
      {"stuntStatisticsEnd", 10, 22, 3.0f, false, 0.0f, 30},
      {"extraOff", 10, 13, 1.0f, false, 0.5f, 10},
      {"negativeFactorNoExtra", 10, 13, 1.0f, true, -2.0f, 10},
      {"negativePerkBooksNothing", 10, 13, -1.0f, false, 0.0f, 0},
      {"hugeSaturates", 4000000000u, 13, 4.0f, true, 1.0f, 2147483647u},
      {"badStatistic", 10, 99, 1.0f, false, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RecordingScoreServices local;
    local.perks[ScoreKeeper::kPerkStuntCoins] = c.perk;
    ScoreKeeper scores(&local);
    // Coins are booked without a car.
    scores.Reset(nullptr);
    scores.GetRunStats().SetExtraCoins(c.extra, c.factor);
    EXPECT_EQ(scores.AddCoins(c.amount, c.statistic), c.booked);
    // The returned amount must match what was stored. For statistic 99 both are 0, as reading a
    // statistic out of range gives 0.
    EXPECT_DOUBLE_EQ(scores.GetRunStats().Get(c.statistic), static_cast<double>(c.booked));
  }
}

TEST_F(ScoreKeeperTest, DistanceCoinsWithPerksSaturate) {
  ScoreKeeper::Tuning tuning = keeper.GetTuning();
  tuning.distanceMultiplier = 0.5;
  keeper.SetTuning(tuning);
  services.perks[ScoreKeeper::kPerkDistance] = 2.0f;
  services.perks[ScoreKeeper::kPerkRunCoins] = 1.5f;
  car.distance = 501.0f;
  keeper.Update(20);
  // The distance perk is applied when the metres are counted, 501 × 2, so the coins below start
  // from 1002.
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kDistance), 1002.0);
  keeper.OnSlide(1, 40);   // 45
  keeper.OnTakedown();     // 46: 110
  // The takedown before it has opened the combo, so the near miss is already the second step:
  // steps of different kinds share one multiplier.
  keeper.OnNearMiss(2);    // 47: 111 × multiplier 2
  // trunc(1.5 × trunc(0.5 × 1002 + 40 + 222 + 110)) = trunc(1.5 × 873)
  EXPECT_EQ(keeper.ComputeDistanceCoins(), 1309u);

  // Converting a floating-point value outside the range of uint32_t is undefined in C++, so the
  // result must be limited first: too large gives the maximum, negative gives 0.
  services.perks[ScoreKeeper::kPerkRunCoins] = 1e30f;
  EXPECT_EQ(keeper.ComputeDistanceCoins(), std::numeric_limits<uint32_t>::max());
  services.perks[ScoreKeeper::kPerkRunCoins] = -1.0f;
  EXPECT_EQ(keeper.ComputeDistanceCoins(), 0u);
}

// Metres count only beyond the furthest point reached so far, and each new stretch also goes to
// the counter of the state the car is in.
TEST_F(ScoreKeeperTest, UpdateCountsTheDistanceByDrivingState) {
  struct Case {
    const char* why;
    std::function<void(FakeScorePlayer&)> state;
    int32_t statistic;
  };
  const Case cases[] = {
      {"nitro", [](FakeScorePlayer& p) { p.nitro = true; }, 59},
      {"topSpeed", [](FakeScorePlayer& p) { p.speed = 199.5f; }, 60},
      {"slide", [](FakeScorePlayer& p) { p.motionState = 10; }, 61},
      {"twoWheels", [](FakeScorePlayer& p) { p.motionState = 11; }, 62},
      {"drifting", [](FakeScorePlayer& p) { p.drifting = true; }, 63},
      {"drafting", [](FakeScorePlayer& p) { p.drafting = true; }, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RecordingScoreServices local;
    ScoreKeeper scores(&local);
    FakeScorePlayer player;
    // Half the top speed keeps the other cases out of the top-speed counter.
    player.speed = 100.0f;
    scores.Reset(&player);
    // The first 10 m are driven before the state is set, so they count as distance only. The state
    // then gets 25 − 10 = 15.
    player.distance = 10.0f;
    scores.Update(20);
    c.state(player);
    player.distance = 25.0f;
    scores.Update(20);
    player.distance = 20.0f;  // going back (a respawn behind) adds nothing and takes nothing away
    scores.Update(20);
    EXPECT_DOUBLE_EQ(scores.GetRunStats().Get(ScoreKeeper::kDistance), 25.0);
    player.distance = 24.0f;  // metres driven again do not count twice
    scores.Update(20);
    // Checks the whole range of metre counters, so a stretch added to a second state by mistake
    // shows up.
    for (int32_t s = ScoreKeeper::kMetersNitro; s <= ScoreKeeper::kMetersDrafting; ++s) {
      EXPECT_DOUBLE_EQ(scores.GetRunStats().Get(s), s == c.statistic ? 15.0 : 0.0) << s;
    }
    EXPECT_DOUBLE_EQ(scores.GetRunStats().Get(ScoreKeeper::kDistance), 25.0);
    player.distance = 27.0f;  // past the furthest point they count again
    scores.Update(20);
    // The 15 m from before plus 27 − 25; the 3 m between 24 and 27 are not all new.
    EXPECT_DOUBLE_EQ(scores.GetRunStats().Get(c.statistic), 17.0);
    EXPECT_DOUBLE_EQ(scores.GetRunStats().Get(ScoreKeeper::kDistance), 27.0);
    EXPECT_FLOAT_EQ(local.topSpeedOffered, player.speed);
  }
}

// Pickups, jumps and updates must work with a null car: the effects on the car are left out, while
// the statistics are still booked.
TEST_F(ScoreKeeperTest, WithoutAPlayerCarTheStatisticsStillCount) {
  keeper.Reset(nullptr);
  keeper.Update(20);
  keeper.OnWrongJump();
  keeper.OnPickupCollected(1);
  keeper.OnNormalJump(1);
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kWrongJump), 1.0);
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kNitroCollected), 1.0);
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kNormalJump), 1.0);
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kDistance), 0.0);
  // Still the recorder's starting value, so no speed was offered.
  EXPECT_FLOAT_EQ(services.topSpeedOffered, -1.0f);
}

// The damage does not depend on the mission rule that stops the statistic. The tuned 25 is a
// positive size and reaches the car as a negative health change.
TEST_F(ScoreKeeperTest, WrongJumpDamagesTheCarEvenAfterTheMission) {
  services.questEnded = true;
  keeper.OnWrongJump();
  EXPECT_EQ(car.healthChanges, (std::vector<float>{-25.0f}));
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kWrongJump), 0.0);  // the statistic follows the mission rule
}

TEST_F(ScoreKeeperTest, ResetAndLevelChange) {
  keeper.OnNormalJump(1);
  keeper.Update(20);
  // Drops the car without starting a new run. The owner of the car needs this before the car goes
  // away, because Update reads the car through the stored pointer.
  keeper.ClearPlayer();
  EXPECT_EQ(keeper.GetPlayer(), nullptr);
  keeper.Update(20);  // no car to read
  // Starting the next run clears the statistics, the live combo, its clock and the best combo, so
  // nothing of the jump above is left.
  keeper.Reset(&car);
  EXPECT_EQ(keeper.GetPlayer(), &car);
  EXPECT_EQ(keeper.GetAerialCombo(), 0);
  EXPECT_EQ(keeper.GetComboTimer(), 0);
  EXPECT_EQ(keeper.GetBestCombo(), 0);
  EXPECT_DOUBLE_EQ(Stat(ScoreKeeper::kNormalJump), 0.0);
}

TEST_F(ScoreKeeperTest, CommitAndBoosts) {
  // Offline as online, the run merges into the profile.
  EXPECT_EQ(keeper.CommitRunStats(), 1);
  EXPECT_EQ(services.merged, 1);

  keeper.SetFullNitroBoost(1);
  keeper.SetComboExtenderBoost(1);
  // Using a boost also clears it: the first call returns the service's 7, the second finds nothing
  // and returns 0.
  EXPECT_EQ(keeper.ConsumeFullNitroBoost(), 7);
  EXPECT_EQ(keeper.ConsumeFullNitroBoost(), 0);
  EXPECT_EQ(keeper.ConsumeInvincibilityBoost(), 0);
  keeper.SetDoubleBillsBoost(1);
  // Clearing throws away both the double-bills boost just set and the combo extender set earlier.
  // No item is used up for them, so only "fullNitro" is recorded.
  keeper.ClearBoosts();
  EXPECT_EQ(keeper.ConsumeDoubleBillsBoost(), 0);
  EXPECT_EQ(keeper.ConsumeComboExtenderBoost(), 0);
  EXPECT_EQ(services.boostItems, (std::vector<std::string>{"fullNitro"}));
}

TEST(RaceStats, MissionRuleSaturationAndNames) {
  RaceStats stats;
  EXPECT_TRUE(stats.Add(13, 2));
  stats.SetMissionEnded(true);
  EXPECT_FALSE(stats.Add(13, 1));
  // The third argument books the value in spite of the ended mission, so the total is 2 + 1 = 3
  // and the refused add leaves no trace.
  EXPECT_TRUE(stats.Add(13, 1, true));
  EXPECT_DOUBLE_EQ(stats.Get(13), 3.0);
  stats.SetMissionEnded(false);
  EXPECT_TRUE(stats.AddFloat(42, 3e9));
  // Values stop at the int32 limits instead of wrapping round, and the add still reports success.
  EXPECT_DOUBLE_EQ(stats.Get(42), RaceStats::kMax);
  EXPECT_TRUE(stats.AddFloat(43, -3e9));
  EXPECT_DOUBLE_EQ(stats.Get(43), RaceStats::kMin);
  // NaN compares false with everything, so limiting the range would not catch it; it must be
  // refused, as one NaN would spoil the sum for good.
  EXPECT_FALSE(stats.AddFloat(44, std::numeric_limits<double>::quiet_NaN()));
  // The last statistic is 69, so 70 is the first index out of range. Adding there fails, reading
  // gives 0 and the name is null.
  EXPECT_FALSE(stats.Add(70, 1));
  EXPECT_FALSE(stats.Add(-1, 1));
  EXPECT_EQ(stats.Get(70), 0.0);
  EXPECT_EQ(stats.GetInt(42), 2147483647);
  // Names are checked letter for letter, so a changed spelling fails here.
  EXPECT_STREQ(RaceStats::GetName(16), "_360");
  EXPECT_STREQ(RaceStats::GetName(56), "comboAerealCount");
  EXPECT_STREQ(RaceStats::GetName(18), "highflyer");
  EXPECT_STREQ(RaceStats::GetName(69), "_topSpeed");
  EXPECT_EQ(RaceStats::GetName(70), nullptr);
}

}  // namespace
