// "QF.HUD"."HUDManager" against a scripted run: the score keeper's statistics, the car's perks,
// the configuration's incomes and the quest manager's run.

#include <cmath>
#include <functional>
#include <limits>

#include "game/race/tests/neutral_profile_link.h"
#include "game/ui/tests/quiet_ui_links.h"
#include "game/bindings/tests/bindings_test_support.h"
#include "data/game_data.h"
#include "libs/flinta/vistelle.h"
#include "libs/flinta/edit_text.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tests/temp_folder.h"
#include "game/race/game_scoring.h"
#include "game/race/main_hud_movie.h"
#include "game/race/score_keeper.h"

namespace {

using bindings_test::Describe;
using bindings_test::N;
using bindings_test::S;

// The profile side of the score keeper: counts the runs merged into the lifetime statistics.
struct CountingProfileLink : NeutralProfileLink {
  int32_t OnRaceFinished(const RaceStats&) override { return ++merged; }
  int merged = 0;
};

std::string Number(double value) { return Describe(N(value)); }

class HudManagerTest : public bindings_test::BindingsTest {
 protected:
  void SetUp() override {
    BindingsTest::SetUp();
    Json::Value root = OnlineGameConfig::GetRoot();
    Json::Value& incomes = root["stuntsIncomes"];
    incomes["averageSpeedMultiplier"]["coinsReward"] = 2.0;
    incomes["averageSpeedExponent"]["coinsReward"] = 1.5;
    incomes["averageSpeedOffset"]["coinsReward"] = 10.0;
    incomes["minimumSpeedScore"]["coinsReward"] = 7.0;
    incomes["distanceMultiplier"]["coinsReward"] = 0.5;
    incomes["gangBonus"]["coinsReward"] = 20.0;
    Json::Value& reward = root["questReward"]["L1"];
    reward["fixedReward"]["softCurrency"] = 40;
    reward["fixedReward"]["leaguePoints"] = 3;
    reward["scoreModifier"]["softCurrencyFailedMission"] = 25;
    reward["scoreModifier"]["leaguePoint"] = 50;
    reward["objectives"]["objAmount2"] = 100;
    reward["objectives"]["objAmount3"] = 100000;
    OnlineGameConfig::SetRoot(root);
    OnlineGameConfig::SetCurrentCarPerk(3, 2.0f);
    OnlineGameConfig::SetCurrentCarPerk(9, 1.5f);
    OnlineGameConfig::SetCurrentCarPerk(10, 12.0f);
    RaceProfileLink::Set(&profileLink);
    keeper = std::make_unique<ScoreKeeper>(&services);
  }
  void TearDown() override {
    keeper.reset();
    RaceProfileLink::Set(nullptr);
    BindingsTest::TearDown();
  }
  flinta::ASClass* Hud() { return player->as3Engine().getClass(flinta::String("QF.HUD"), flinta::String("HUDManager"), true); }
  std::string Member(const char* member, const std::vector<flinta::ASValue>& arguments = {}) {
    return Call(Hud(), member, arguments);
  }
  std::string Field(const flinta::ASValue& object, const char* name) {
    flinta::ASValue value;
    if (object.toObject() == nullptr || !object.toObject()->getMember(flinta::StringI(name), &value)) return "missing";
    return Describe(value);
  }
  // The same statistic for the HUD (the score keeper) and for the quest manager's rewards.
  void Stat(int32_t statistic, double value) {
    keeper->GetRunStats().SetFloat(statistic, value, true);
    missions->world.stats.SetFloat(statistic, value, true);
  }

  CountingProfileLink profileLink;
  GameScoreServices services;
  std::unique_ptr<ScoreKeeper> keeper;
};

TEST_F(HudManagerTest, TheRunFiguresFollowTheStatisticsPerksAndConfiguration) {
  missions->Start("L1");
  Stat(ScoreKeeper::kDistance, 500);
  Stat(ScoreKeeper::kStuntScoreTotal, 100);
  Stat(ScoreKeeper::kAbilityScoreTotal, 20.5);
  Stat(ScoreKeeper::kDestructionScoreTotal, 30);
  Stat(ScoreKeeper::kStuntScoreMission, 11);
  Stat(ScoreKeeper::kDestructionScoreMission, 12);
  Stat(ScoreKeeper::kAbilityScoreMission, 13);
  Stat(ScoreKeeper::kDraftingCoins, 14);
  Stat(ScoreKeeper::kNearMiss, 9.75);
  const int32_t jumps[] = {ScoreKeeper::kNormalJump, ScoreKeeper::kBarrelRoll, ScoreKeeper::kThreeSixty,
                           ScoreKeeper::kTwister, ScoreKeeper::kTunnel};
  for (int32_t i = 0; i < 5; ++i) Stat(jumps[i], 3 + i);
  for (int32_t statistic = 23; statistic <= 30; ++statistic) Stat(statistic, 1.5);
  Stat(31, 2.5);

  // No time has passed: the average speed is 0 and the score is the minimum.
  EXPECT_EQ(Member("GetMissionAverageSpeed"), "0");
  EXPECT_EQ(Member("GetAverageSpeedFinalScore"), "7");

  missions->Steps(500);  // 10 s, as the manager adds up its 20 ms steps
  const float avg = 500.0f / 2.0f / missions->manager->GetElapsedTime() * 3.6f;
  const float finalScore = 2.0f * powf(std::max(0.0f, avg - 10.0f), 1.5f);
  const uint32_t t = static_cast<uint32_t>(30.0f + (20.5f + (0.5f * 500.0f + 100.0f)));
  const struct {
    const char* member;
    std::string answer;
  } rows[] = {
      {"GetTotalDistance", "250"},
      {"GetMissionAverageSpeed", Number(avg)},
      {"GetAverageSpeedFinalScore", Number(finalScore)},
      {"GetAerealSkill", "11"},
      {"GetDestructionSkill", "12"},
      {"GetDexteritySkill", "13"},
      {"GetDraftingSkill", "14"},
      {"GetTotalScore", Number(static_cast<uint32_t>(1.5f * static_cast<float>(t)))},
      {"GetMissionJumpPoints", "25"},
      // 1.5 summed eight times, truncated after each: 1, 2, ... 8; then + 2.5 truncated.
      {"GetMissionDestructionPoints", "10"},
      {"GetMissionAbilityPoints", "9"},
      {"GetMissionTimeLeft", "50"},
      {"AreObjectivesCompleted", "true"},
      {"IsMissionFinished", "false"},
      {"IsNightMission", "false"},
      {"GetPlayingMission", "[Mission]"},
      // Without a race the racer's members answer their neutral values; a maximum fuel of 0 is
      // no share and not low fuel.
      {"GetCurrentLife", "0"},
      {"GetCurrentLifePercentage", "0"},
      {"GetCurrentFuelPercentage", "0"},
      {"GetLowFuel", "false"},
      {"GetCurrentSpeed", "0"},
      {"GetEquippedNitroBoost", "false"},
  };
  for (const auto& row : rows) EXPECT_EQ(Member(row.member), row.answer) << row.member;
}

// The combo counters the HUD shows follow the run's stunts and takedowns.
TEST_F(HudManagerTest, TheComboCountersFollowTheRun) {
  missions->Start("L1");
  const struct {
    const char* why;
    std::function<void(ScoreKeeper&)> event;
    const char* aerial;
    const char* destruction;
  } rows[] = {
      {"before anything", [](ScoreKeeper&) {}, "0", "0"},
      {"a jump", [](ScoreKeeper& k) { k.OnNormalJump(1); }, "1", "0"},
      {"a barrel roll adds to the aerial combo", [](ScoreKeeper& k) { k.OnBarrelRoll(1); }, "2", "0"},
      {"a takedown starts the destruction combo", [](ScoreKeeper& k) { k.OnTakedown(); }, "2", "1"},
  };
  for (const auto& row : rows) {
    row.event(*keeper);
    EXPECT_EQ(Member("GetAerealComboCount"), row.aerial) << row.why;
    EXPECT_EQ(Member("GetDestructionComboCount"), row.destruction) << row.why;
  }
}

TEST_F(HudManagerTest, WholeNumbersOfTheRunSaturate) {
  missions->Start("L1");
  Stat(ScoreKeeper::kStuntScoreTotal, 1000);
  Stat(ScoreKeeper::kDistance, -50);
  OnlineGameConfig::SetCurrentCarPerk(9, 1e30f);
  EXPECT_EQ(Member("GetTotalScore"), "4294967295");
  OnlineGameConfig::SetCurrentCarPerk(9, -2.0f);
  EXPECT_EQ(Member("GetTotalScore"), "0");
  OnlineGameConfig::SetCurrentCarPerk(9, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(Member("GetTotalScore"), "0");
  EXPECT_EQ(Field(CallValue(Hud(), "GetResultScreenRewardsInfo"), "TotalDistance"), "0");
}

TEST_F(HudManagerTest, BoostNamesIgnoreLetterCaseAndUnknownNamesAnswerNothing) {
  Member("SetBoostEnabled", {S("FULLNITRO"), flinta::ASValue(true)});
  Member("SetBoostEnabled", {S("turbo"), flinta::ASValue(true)});
  EXPECT_EQ(Member("GetBoostEnabled", {S("fullNitro")}), "true");
  EXPECT_EQ(Member("GetBoostEnabled", {S("doubleBills")}), "false");
  EXPECT_EQ(Member("GetBoostEnabled", {S("turbo")}), "undefined");
  EXPECT_EQ(Member("GetBoostEquipped", {S("turbo")}), "undefined");
  EXPECT_EQ(Member("GetBoostEquipped", {S("ComboExtender")}), "false");
  Member("ResetBoosts");
  EXPECT_EQ(Member("GetBoostEnabled", {S("FullNitro")}), "false");
}

TEST_F(HudManagerTest, TheResultScreenHoldsTheRewardsOfTheMission) {
  missions->Start("L1");
  Stat(ScoreKeeper::kDistance, 901);
  missions->world.inClan = true;
  const flinta::ASValue info = CallValue(Hud(), "GetResultScreenRewardsInfo");
  const struct {
    const char* member;
    const char* answer;
  } rows[] = {
      {"TotalDistance", "450"},
      {"TotalDistanceMultiplier", "1"},
      {"FixedRewardCoins", "40"},
      {"FixedRewardLeaguePoints", "3"},
      {"FailedMissionCoinsScorePercentage", "0.25"},
      {"SuccessMissionLeaguePointsScorePercentage", "0.5"},
      {"GangBonus", "0.20000000298023224"},
      {"CarPerkCoinsBonusPercentage", "0.11999999731779099"},
      {"CarPerkLeaguePointsBonusPercentage", "0"},
      {"DailyBonusMutiplier", "1"},
      {"ScoreFor2Stars", "100"},
      {"Stars", "0"},
      {"PreviousStars", "0"},
      {"PickedCoins", "0"},
  };
  for (const auto& row : rows) EXPECT_EQ(Field(info, row.member), row.answer) << row.member;
}

TEST_F(HudManagerTest, ACompletedMissionGetsStarsExceptADailyRun) {
  const struct {
    const char* quest;
    const char* stars;
  } rows[] = {{"L1", "2"}, {"D1", "0"}};
  for (const auto& row : rows) {
    Quest* quest = missions->Start(row.quest);
    missions->world.distanceCoins = 500;
    quest->state = Quest::kStateCompleted;
    EXPECT_EQ(Field(CallValue(Hud(), "GetResultScreenRewardsInfo"), "Stars"), row.stars) << row.quest;
  }
}

// The missions played as the tracking layer is told of them.
struct PlayedMissions : QuietUiLinks {
  void TrackMissionPlayed(int32_t trackingId) override { played.push_back(trackingId); }
  std::vector<int32_t> played;
};

TEST_F(HudManagerTest, ARetryIsChargedOnceAndLaunchedOnce) {
  PlayedMissions tracking;
  UiGameLinks::Set(&tracking);
  const kovo::profile::PlayerInventory& inventory = missions->profile.GetInventory();
  Quest* quest = missions->Start("L1");
  const int32_t energy = inventory.GetEnergy(), coins = inventory.GetCoins();
  constexpr int32_t kRetry = 111520;
  const struct {
    const char* member;
    int32_t energySpent;
    int32_t coinsSpent;
    bool feePaid;
    std::vector<int32_t> tracked;  // each charged retry is a mission played
  } steps[] = {
      {"PurchaseRetryLevel", 1, 10, true, {kRetry}},
      {"PurchaseRetryLevel", 1, 10, true, {kRetry}},  // a second press charges nothing more
      {"LaunchRetryLevel", 1, 10, false, {kRetry}},
      {"LaunchRetryLevel", 1, 10, false, {kRetry}},  // nothing paid: no launch
      {"RetryLevel", 2, 20, false, {kRetry, kRetry}},  // pays and restarts at once, the flag untouched
  };
  for (const auto& step : steps) {
    Member(step.member);
    EXPECT_EQ(energy - inventory.GetEnergy(), step.energySpent) << step.member;
    EXPECT_EQ(coins - inventory.GetCoins(), step.coinsSpent) << step.member;
    EXPECT_EQ(quest->feePaid, step.feePaid) << step.member;
    EXPECT_EQ(tracking.played, step.tracked) << step.member;
  }
  // Not affordable: nothing is charged or tracked.
  missions->profile.GetInventory().ConsumeCoins(inventory.GetCoins());
  Member("PurchaseRetryLevel");
  EXPECT_FALSE(quest->feePaid);
  EXPECT_EQ(energy - inventory.GetEnergy(), 2);
  EXPECT_EQ(tracking.played.size(), 2u);
  UiGameLinks::Set(nullptr);
}

TEST_F(HudManagerTest, ASecondSaveOfTheRunPaysAndMergesNothing) {
  missions->Start("L1");
  Member("SaveFinishedRaceResult");
  Member("SaveFinishedRaceResult");
  EXPECT_EQ(profileLink.merged, 1);
}

TEST_F(HudManagerTest, TheHudPlayerKeepsThePackagesHudManager) {
  flinta::smart_ptr<flinta::Player> hud = new flinta::Player(flinta::playerContext());
  RegisterNativePackages(hud.get(), [&hud](flinta::ASPackage* package) { hud->as3Engine().addPackage(package); });
  RegisterHudNatives(hud.get());
  flinta::ASClass* cls = hud->as3Engine().getClass(flinta::String("QF.HUD"), flinta::String("HUDManager"), true);
  ASSERT_NE(cls, nullptr);
  flinta::ASValue member;
  EXPECT_TRUE(cls->getMember(flinta::StringI("GetResultScreenRewardsInfo"), &member));
  EXPECT_TRUE(cls->getMember(flinta::StringI("QTEInteraction"), &member));
}

// The level fixture's HUD movie, written to a folder and played by a player with the game's HUD
// natives, as the race plays it.
struct FixtureHud {
  flinta::testing::TempFolder folder;
  flinta::smart_ptr<flinta::Player> hud;
  flinta::smart_ptr<flinta::Root> root;
  flinta::Sprite* movie = nullptr;

  FixtureHud() {
    const std::string bytes = game_data::HudMovieBytes();
    if (FILE* f = std::fopen((folder / "hud.swf").c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    hud = new flinta::Player(flinta::playerContext());
    flinta::Player* player = hud.get();
    RegisterNativePackages(player, [player](flinta::ASPackage* package) { player->as3Engine().addPackage(package); });
    RegisterHudNatives(player);
    root = hud->createRoot((folder / "hud.swf").c_str());
    if (root != nullptr) {
      hud->setRoot(root.get());
      movie = root->getRootMovie();
    }
  }
  ~FixtureHud() { hud->setRoot(nullptr); }
};

// The level fixture's HUD movie fills its empty text fields through the natives on every frame:
// "speed" with what HUDManager.GetCurrentSpeed gives (0 without a racer), "score" with
// GetTotalScore (the stunts' 300 and then 400 points under perk 9's factor 1.5), and the results
// panel's "total" with the same score.
TEST_F(HudManagerTest, TheFixtureHudShowsTheSpeedAndScoreOfTheNatives) {
  FixtureHud fixture;
  ASSERT_NE(fixture.root, nullptr);
  ASSERT_NE(fixture.movie, nullptr);
  flinta::Root* root = fixture.root.get();
  flinta::Sprite* movie = fixture.movie;
  // The first frame makes the main timeline an instance of its class.
  root->advance(1.0f / 30, 0);
  ASSERT_NE(movie->getClass(), nullptr);
  EXPECT_STREQ(movie->getClass()->name().c_str(), "HudMain");
  auto text = [movie](const char* name) -> std::string {
    for (int i = 0; i < movie->numChildren(); ++i) {
      flinta::Character* child = movie->getChildAt(i);
      if (child != nullptr && child->kind() == flinta::Character::kKindEditText && child->getName() == flinta::String(name)) {
        return static_cast<flinta::EditTextCharacter*>(child)->text().c_str();
      }
    }
    return "missing";
  };
  EXPECT_EQ(text("speed"), "") << "nothing before its first frame event";
  Stat(ScoreKeeper::kStuntScoreTotal, 300);
  root->advance(1.0f / 30, 0);
  EXPECT_EQ(text("speed"), "0");
  EXPECT_EQ(text("score"), "450");
  Stat(ScoreKeeper::kStuntScoreTotal, 400);
  root->advance(1.0f / 30, 0);
  EXPECT_EQ(text("score"), "600");
  EXPECT_EQ(text("total"), "600") << "the results panel's total";
}

// The level fixture's HUD movie draws what the race tells it: the coins counter, the nitro
// gauge and its raise, the stunt's message, the combo, the announcement, the timer and the
// getaway's map come onto the stage (x 0, or the marker's place) from outside it (x 10000)
// when their root function is called, the notices leave after their frames, and the failure
// screen takes the rest away.
TEST_F(HudManagerTest, TheFixtureHudShowsTheRacesCountersAndNotices) {
  FixtureHud fixture;
  ASSERT_NE(fixture.root, nullptr);
  ASSERT_NE(fixture.movie, nullptr);
  flinta::Root* root = fixture.root.get();
  flinta::Sprite* movie = fixture.movie;
  root->advance(1.0f / 30, 0);
  auto child = [movie](const char* name) -> flinta::Character* {
    for (int i = 0; i < movie->numChildren(); ++i) {
      flinta::Character* character = movie->getChildAt(i);
      if (character != nullptr && character->getName() == flinta::String(name)) return character;
    }
    return nullptr;
  };
  auto member = [&child](const char* name, const char* property) -> std::string {
    flinta::Character* character = child(name);
    return character != nullptr ? Describe(flinta::CharacterHandle(character).getMember(flinta::String(property))) : "missing";
  };
  auto text = [&child](const char* name) -> std::string {
    flinta::Character* character = child(name);
    if (character == nullptr || character->kind() != flinta::Character::kKindEditText) return "missing";
    return static_cast<flinta::EditTextCharacter*>(character)->text().c_str();
  };
  auto call = [movie](const char* function, std::vector<flinta::ASValue> arguments) {
    flinta::ASValue result;
    return movie->callMethod(&result, function, arguments.data(), static_cast<int>(arguments.size()));
  };
  const std::string away = Number(game_data::hud_movie::kAwayTwips / 20);
  for (const char* name : {"coins_count", "coins_raise", "message", "combo", "announcement", "timer", "map", "map_police"}) {
    EXPECT_EQ(member(name, "x"), away) << name << " waits outside the stage";
  }
  EXPECT_EQ(member("nitro_fill", "scaleX"), "0") << "the gauge starts empty";

  struct Case {
    const char* why;
    const char* function;
    std::vector<flinta::ASValue> arguments;
    const char* shown;  // the part that comes onto the stage
    const char* field;  // and the text field it fills
    const char* text;
  };
  const Case cases[] = {
      {"the first coins", "AddCoins", {N(25)}, "coins_count", "coins_count", "25"},
      {"the coins add up", "AddCoins", {N(25)}, "coins_count", "coins_count", "50"},
      {"the coins' raise", "AddCoins", {N(10)}, "coins_raise", "coins_raise", "+10"},
      {"a raise of 45 units", "ShowNitroRaise", {N(450)}, "nitro_raise", "nitro_raise", "NITRO +45"},
      {"a stunt with coins", "DisplayMessage",
       {S("dexterity_notification"), N(1), S("NEAR MISS"), S("100"), S("1"), N(1), S(""), S("")}, "message",
       "message_text", "NEAR MISS +100"},
      {"a stunt without coins", "DisplayMessage",
       {S("aerial_notification"), N(1), S("TWISTER"), S(""), S("1"), N(1), S(""), S("")}, "message", "message_text",
       "TWISTER"},
      {"a combo of one kind", "DisplayCombo",
       {N(0), S(""), N(1), S("SKILL"), N(0), S(""), N(100), N(1), S(""), flinta::ASValue(false), N(0)}, "combo",
       "combo_text", "SKILL x1"},
      {"a combo of several", "DisplayCombo",
       {N(1), S("AIR"), N(2), S("SKILL"), N(0), S(""), N(100), N(2), S("COMBO"), flinta::ASValue(false), N(0)}, "combo",
       "combo_text", "COMBO x3"},
      {"the timer", "SeeAnimatedTimer", {}, "timer", "timer_text", ""},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(call(c.function, c.arguments)) << c.why;
    EXPECT_EQ(member(c.shown, "x"), "0") << c.why;
    EXPECT_EQ(text(c.field), c.text) << c.why;
  }
  EXPECT_TRUE(call("StartAnnouncement", {S("STR_FIXTURE_GO"), S("3")}));
  EXPECT_EQ(member("announcement", "x"), "0");
  EXPECT_NE(text("announcement").find("STR_FIXTURE_GO"), std::string::npos) << "the id's text (none in this table)";
  EXPECT_TRUE(call("DisplayStuntPerformance", {S("perfect_performance"), S("PERFECT!")}));
  EXPECT_EQ(text("announcement"), "PERFECT!") << "a stunt's rating where announcements show";

  // A gauge of 50 %, an empty one for a negative level, a full one.
  for (const auto& [level, scale] : {std::pair{50.0, "0.5"}, std::pair{-3.0, "0"}, std::pair{100.0, "1"}}) {
    EXPECT_TRUE(call("SetNitroLevel", {N(level)}));
    EXPECT_EQ(member("nitro_fill", "scaleX"), scale) << level;
  }
  EXPECT_EQ(member("nitro_fill", "x"), Number(game_data::race_hud_notices::kGaugeFillLeftTwips / 20)) << "the fill grows from its left edge";
  // No raise of nothing: the notice keeps its text.
  EXPECT_TRUE(call("ShowNitroRaise", {N(0)}));
  EXPECT_EQ(text("nitro_raise"), "NITRO +45");

  // The police's marker at half its way along the map: 185 pixels of travel from x 20.
  EXPECT_TRUE(call("UpdateCarsMapPositions", {N(0.5), N(2), flinta::ASValue(false), flinta::ASValue(false)}));
  EXPECT_EQ(member("map", "x"), "0");
  EXPECT_EQ(member("map_police", "x"), Number(20 + game_data::race_hud_notices::kPoliceMarkerTravel / 2));

  for (int frame = 0; frame < game_data::race_hud_notices::kNoticeFrames; ++frame) root->advance(1.0f / 30, 0);
  EXPECT_EQ(text("timer_text"), "0") << "the seconds left of no mission";
  for (const char* name : {"coins_raise", "nitro_raise", "message", "message_text", "combo", "announcement"}) {
    EXPECT_EQ(member(name, "x"), away) << name << " leaves after its frames";
  }
  for (const char* name : {"coins_count", "coins_icon", "timer", "map", "nitro_gauge"}) {
    EXPECT_EQ(member(name, "x"), "0") << name << " stays for the race";
  }
  EXPECT_TRUE(call("onFailedMission", {}));
  for (const char* name : {"coins_count", "coins_icon", "timer", "map", "map_police", "nitro_gauge", "nitro_fill"}) {
    EXPECT_EQ(member(name, "x"), away) << name << " leaves for the failure screen";
  }
}

// A lost race pays what its HUD showed picked up, as the Part's failed run does: the fixture HUD's
// failure screen saves the race (as its won results do), so the coins its counter showed ("+25"
// twice) reach the profile once, however often the screen is shown. The failed share of the score
// is 0 here, as in the default data's quests.
TEST_F(HudManagerTest, TheFixtureHudsFailureScreenPaysTheCoinsItsCounterShowed) {
  Json::Value root = OnlineGameConfig::GetRoot();
  root["questReward"]["L1"]["scoreModifier"]["softCurrencyFailedMission"] = 0;
  OnlineGameConfig::SetRoot(root);
  OnlineGameConfig::SetCurrentCarPerk(10, 0.0f);
  FixtureHud fixture;
  ASSERT_NE(fixture.root, nullptr);
  ASSERT_NE(fixture.movie, nullptr);
  fixture.root->advance(1.0f / 30, 0);
  auto call = [&fixture](const char* function, std::vector<flinta::ASValue> arguments) {
    flinta::ASValue result;
    return fixture.movie->callMethod(&result, function, arguments.data(), static_cast<int>(arguments.size()));
  };
  const kovo::profile::PlayerInventory& inventory = missions->profile.GetInventory();
  Quest* quest = missions->Start("L1");
  for (int pickUp = 0; pickUp < 2; ++pickUp) {
    missions->manager->AddRunCoins(25.0f);
    EXPECT_TRUE(call("AddCoins", {N(25)}));
  }
  missions->manager->FailQuest(quest->questId);
  ASSERT_EQ(quest->state, Quest::kStateFailed);
  const int32_t before = inventory.GetCoins();
  EXPECT_TRUE(call("onFailedMission", {}));
  EXPECT_EQ(inventory.GetCoins() - before, 50) << "the two pick-ups the counter showed";
  EXPECT_EQ(profileLink.merged, 1) << "the run's statistics are merged with its payment";
  EXPECT_TRUE(call("onFailedMission", {}));
  EXPECT_EQ(inventory.GetCoins() - before, 50) << "a lost race is paid once";
}

// The fixture's HUD movie lays itself out for the screen's shape: told the screen's size
// ("screen_size_change"), it moves its corners' parts by the screen's margin beyond its 480 x 320
// frame (shown whole and centred), so that the speed stands at the screen's top left, the coins
// at its top right and the NITRO button at its lower right; the parts outside the stage stay
// there, and the failure screen takes the race's figures away.
TEST_F(HudManagerTest, TheFixtureHudTakesTheScreensShape) {
  FixtureHud fixture;
  ASSERT_NE(fixture.root, nullptr);
  ASSERT_NE(fixture.movie, nullptr);
  flinta::Root* root = fixture.root.get();
  flinta::Sprite* movie = fixture.movie;
  root->advance(1.0f / 30, 0);
  auto member = [movie](const char* name, const char* property) -> std::string {
    for (int i = 0; i < movie->numChildren(); ++i) {
      flinta::Character* character = movie->getChildAt(i);
      if (character != nullptr && character->getName() == flinta::String(name)) {
        return Describe(flinta::CharacterHandle(character).getMember(flinta::String(property)));
      }
    }
    return "missing";
  };
  auto size = [movie](double width, double height) {
    const flinta::NamedValue values[] = {
        {flinta::String("prev_width"), N(0)}, {flinta::String("prev_height"), N(0)},
        {flinta::String("width"), N(width)}, {flinta::String("height"), N(height)}};
    flinta::CharacterHandle(movie).dispatchEvent(flinta::String("screen_size_change"), values, 4);
  };
  auto call = [movie](const char* function, std::vector<flinta::ASValue> arguments) {
    flinta::ASValue result;
    return movie->callMethod(&result, function, arguments.data(), static_cast<int>(arguments.size()));
  };
  const std::string away = Number(game_data::hud_movie::kAwayTwips / 20);
  const double fill = game_data::race_hud_notices::kGaugeFillLeftTwips / 20;
  struct Case {
    const char* why;
    double width, height;
    double shiftX, shiftY;  // the margins beyond the frame, in its pixels
  };
  const Case cases[] = {
      {"portrait 640 x 960: 200 pixels of the frame's above and below it", 640, 960, 0, 200},
      {"the frame's own shape: no margin", 960, 640, 0, 0},
      {"a wider screen: 44 pixels left and right", 1136, 640, 44, 0},
      {"a screen of no size moves nothing", 0, 0, 44, 0},
  };
  for (const Case& c : cases) {
    size(c.width, c.height);
    EXPECT_EQ(member("speed", "x"), Number(0 - c.shiftX)) << c.why;
    EXPECT_EQ(member("speed", "y"), Number(0 - c.shiftY)) << c.why;
    EXPECT_EQ(member("speed_plate", "y"), Number(0 - c.shiftY)) << c.why;
    EXPECT_EQ(member("btn_nitro", "x"), Number(c.shiftX)) << c.why;
    EXPECT_EQ(member("btn_nitro", "y"), Number(c.shiftY)) << c.why;
    EXPECT_EQ(member("nitro_fill", "x"), Number(fill + c.shiftX)) << c.why << ": the fill keeps its own left edge";
    EXPECT_EQ(member("coins_count", "x"), away) << c.why << ": no coins yet";
    EXPECT_EQ(member("coins_count", "y"), Number(0 - c.shiftY)) << c.why;
  }
  size(640, 960);
  EXPECT_TRUE(call("AddCoins", {N(25)}));
  for (const char* name : {"coins_plate", "coins_icon", "coins_count"}) {
    EXPECT_EQ(member(name, "x"), "0") << name << " at the top right";
    EXPECT_EQ(member(name, "y"), "-200") << name << " at the top right";
  }
  EXPECT_TRUE(call("UpdateCarsMapPositions", {N(0), N(2), flinta::ASValue(false), flinta::ASValue(false)}));
  EXPECT_EQ(member("map", "y"), "200") << "the map along the bottom";
  EXPECT_EQ(member("map_police", "y"), "200") << "its marker on it";
  EXPECT_EQ(member("map_police", "x"), "20");
  size(1136, 640);
  EXPECT_EQ(member("coins_count", "x"), "44") << "the counter follows the screen's right edge";
  EXPECT_EQ(member("coins_count", "y"), "0");
  EXPECT_EQ(member("message", "x"), away) << "a notice not shown stays outside the stage";
  EXPECT_TRUE(call("onFailedMission", {}));
  for (const char* name : {"speed", "speed_plate", "score", "score_plate", "coins_count", "btn_nitro"}) {
    EXPECT_EQ(member(name, "x"), away) << name << " leaves for the failure screen";
  }
  EXPECT_EQ(member("failed_title", "x"), "0") << "the panel in the middle";
  EXPECT_TRUE(call("UpdateCarsMapPositions", {N(0.5), N(2), flinta::ASValue(false), flinta::ASValue(false)}));
  EXPECT_EQ(member("map_police", "x"), away) << "the map's last updates bring nothing back";
}

}  // namespace
