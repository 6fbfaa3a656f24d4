// The score keeper inside the game: made once with the stunt maker, reading the configuration's
// distance multiplier, talking to the HUD, the mission and the perks through the game's services,
// and following the level's player car entity.
#include "game/race/game_scoring.h"

#include <gtest/gtest.h>

#include <json/value.h>

#include "game/cars/car_entity.h"
#include "game/cars/score_sink.h"
#include "game/cars/stunt_interface.h"
#include "game/online/online_game_config.h"
#include "game/race/quest_link.h"
#include "game/race/tests/scripted_quest_link.h"
#include "game/race/main_hud.h"
#include "game/race/tests/fake_stunt_car.h"
#include "game/race/tests/neutral_hud_services.h"
#include "libs/flinta/tests/recording_movie.h"

namespace {

// The car entity with the drawn car's operations left empty.
class PlainCar : public kovo::cars::CarEntity {
 public:
  // The operations below are overridden with empty bodies or fixed answers so that a car can be
  // built on the stack without its drawn parts.
  PlainCar() : CarEntity(nullptr) { SetName("car"); }
  void RestartAmbientEffect() override {}
  void StopAmbientEffects() override {}
  void SetInvincible(bool) override {}
  void SetDraftingBlend(float) override {}
  void OnNearMiss(int32_t, const kovo::math::Vec3&) override {}
  void OnLandedOnTraffic(bool) override {}
  bool IsInTunnelBackground() const override { return false; }
  void ClearStuntPath() override {}
  void OnDraftingStarted(int32_t) override {}
  void OnTakedownSide(bool, bool) override {}
  bool CanChangeLane(int32_t) override { return true; }
  void StopLoopSound() override {}
  void ResetSoundController() override {}
  void ResetSlide() override {}
  void SetAmbianceParticles(bool, const char*) override {}
  void PlayCarSound(int32_t) override {}
  void StopEffectController() override {}
};

// Stands in for the race HUD and keeps what the score keeper sends, so that order and content can
// be compared as plain lists.
class RecordingHud : public ScoreHud {
 public:
  void DisplayCombo(int32_t aerial, int32_t, int32_t, float, float, bool ending, int32_t) override {
    // The sign carries the ending flag: an aerial combo of 1 is stored as 1 while it runs and as
    // -1 when it ends. A count of 0 would look the same either way.
    combos.push_back(ending ? -aerial : aerial);
  }
  void DisplayMessage(const char* kind, int32_t, const std::string& text, const std::string& amount, const char*,
                      int32_t, int32_t) override {
    // The three parts are joined by spaces, so an empty amount leaves a trailing space, which the
    // expected text has to include.
    messages.push_back(std::string(kind) + " " + text + " " + amount);
  }
  std::vector<int32_t> combos;
  std::vector<std::string> messages;
};

class GameScoringTest : public ::testing::Test {
 protected:
  // The keeper, the configuration root and the car perks are reached through static calls and
  // outlive a test, so each is reset here to keep the tests independent of their order.
  void TearDown() override {
    DestroyRaceScoreKeeper();
    OnlineGameConfig::SetRoot(Json::Value());
    OnlineGameConfig::ClearCurrentCarPerks();
  }
};

// A second create answers the existing keeper. The stunt maker and the score sink share its
// lifetime: after the destroy, the factory gives null for the same stunt and car that worked
// before.
TEST_F(GameScoringTest, MadeOnceWithTheStuntMaker) {
  ScoreKeeper* keeper = CreateRaceScoreKeeper();
  ASSERT_NE(keeper, nullptr);
  EXPECT_EQ(ScoreKeeper::GetInstance(), keeper);
  EXPECT_EQ(kovo::cars::ScoreSink::Get(), keeper);
  EXPECT_EQ(CreateRaceScoreKeeper(), keeper);
  FakeStuntCar car;
  EXPECT_NE(kovo::cars::StuntFactory::Create(kovo::cars::kStuntBarrelRollLeft, &car), nullptr);
  DestroyRaceScoreKeeper();
  EXPECT_EQ(ScoreKeeper::GetInstance(), nullptr);
  EXPECT_EQ(kovo::cars::ScoreSink::Get(), nullptr);
  EXPECT_EQ(kovo::cars::StuntFactory::Create(kovo::cars::kStuntBarrelRollLeft, &car), nullptr);
}

TEST_F(GameScoringTest, DistanceMultiplierFromTheConfiguration) {
  struct Case {
    const char* why;
    Json::Value root;
    double multiplier;
  };
  Json::Value number;
  number["stuntsIncomes"]["distanceMultiplier"]["coinsReward"] = 0.25;
  Json::Value text;
  text["stuntsIncomes"]["distanceMultiplier"]["coinsReward"] = "0.25";
  // jsoncpp treats a lookup by name in an array or a number as an error, so these two shapes check
  // that the reader tests the type at each level before going deeper.
  Json::Value array;
  array["stuntsIncomes"]["distanceMultiplier"] = Json::Value(Json::arrayValue);
  Json::Value incomesNumber;
  incomesNumber["stuntsIncomes"] = 3;
  const Case cases[] = {{"number", number, 0.25},
                        {"text", text, 0.0},
                        {"memberAnArray", array, 0.0},
                        {"incomesANumber", incomesNumber, 0.0},
                        {"absent", Json::Value(), 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    OnlineGameConfig::SetRoot(c.root);
    // The keeper is not destroyed between cases, so the fall from 0.25 to 0 shows that the
    // multiplier follows the current configuration and is not fixed when the keeper is first made.
    EXPECT_DOUBLE_EQ(CreateRaceScoreKeeper()->GetTuning().distanceMultiplier, c.multiplier);
  }
}

TEST_F(GameScoringTest, GameServicesReachTheHudMissionAndPerks) {
  ScoreKeeper* keeper = CreateRaceScoreKeeper();
  RecordingHud hud;
  GetRaceScoreServices()->SetHud(&hud);
  // The perk doubles the coins: 10 x 2.0 = 20.
  OnlineGameConfig::SetCurrentCarPerk(ScoreKeeper::kPerkStuntCoins, 2.0f);
  EXPECT_EQ(keeper->AddCoins(10, ScoreKeeper::kNormalJump), 20u);
  keeper->OnNormalJump(1);
  keeper->AnnounceCombo(kovo::cars::kComboCrashed);
  EXPECT_EQ(hud.combos, (std::vector<int32_t>{1, -1}));
  // Without a text manager the id stands for its text.
  EXPECT_EQ(hud.messages, (std::vector<std::string>{"aerial_notification STR_STUNT_NORMAL_JUMP "}));
  ScriptedQuestLink quests;
  // Once the quest has ended a further jump adds no message, so the count stays at the one from
  // before.
  quests.ended = true;
  keeper->OnNormalJump(1);
  EXPECT_EQ(hud.messages.size(), 1u);
  // The HUD is a local that dies before TearDown destroys the keeper, so it is detached first to
  // leave no dangling pointer.
  GetRaceScoreServices()->SetHud(nullptr);
}

TEST_F(GameScoringTest, FollowsTheLevelsPlayerCar) {
  ScoreKeeper* keeper = CreateRaceScoreKeeper();
  PlainCar car;
  ResetRaceScore(&car);
  ASSERT_NE(keeper->GetPlayer(), nullptr);
  // Starts a destruction combo, so that there is a timer to pause. The slide then pauses it
  // through the car's motion state, and the combo is still 1 after an update.
  keeper->OnTakedown();
  EXPECT_FALSE(keeper->IsComboTimerPaused());
  car.SetMotionState(kovo::cars::kStuntSlide);
  EXPECT_TRUE(keeper->IsComboTimerPaused());
  keeper->Update(20);
  EXPECT_EQ(keeper->GetDestructionCombo(), 1);
  // The car leaves scope before the keeper is destroyed, so the keeper must let go of it here.
  // Without a player the timer is not paused, and the last Update checks that the keeper runs with
  // none.
  ClearRaceScorePlayer();
  EXPECT_EQ(keeper->GetPlayer(), nullptr);
  EXPECT_FALSE(keeper->IsComboTimerPaused());
  keeper->Update(20);
}

}  // namespace

namespace {

// The opener has to exist before the HUD, whose construction opens the movie that opener.last then
// points to. No fixture cleans up here, so the test destroys the keeper itself, while the HUD is
// still alive.
TEST(GameScoringHud, ReportsReachTheRaceHudMovie) {
  flinta_test::RecordingMovieOpener opener;
  hud_test::NeutralHudServices hudServices;
  MainHud hud("menus/MainHUD.swf", hudServices);
  flinta_test::RecordingMovie& movie = *opener.last;
  ScoreKeeper* keeper = CreateRaceScoreKeeper();
  ScoreKeeper::Tuning tuning;
  tuning.rewards.coins[0] = 25.0f;  // the jump's coins
  // Equal to the single Update(1000) below, so that one step uses up the whole combo time.
  tuning.comboTimeMs = 1000;
  keeper->SetTuning(tuning);
  keeper->OnNormalJump(kovo::cars::kRatingEarly);
  const std::vector<std::string> sent = movie.Texts();
  // Needed before the indexing: size() is unsigned, so size() - 2 would wrap to a huge index with
  // fewer than two calls.
  ASSERT_GE(sent.size(), 2u);
  const std::string combo = sent[sent.size() - 2];
  const std::string message = sent.back();
  // rfind with position 0 can match only at the start, so this is a prefix test. The combo call
  // comes just before the message.
  EXPECT_EQ(combo.rfind("DisplayCombo(", 0), 0u) << combo;
  EXPECT_NE(message.find("\"aerial_notification\""), std::string::npos) << message;
  EXPECT_NE(message.find("\"25\""), std::string::npos) << message;
  keeper->Update(1000);  // the combo times out: the end box
  EXPECT_EQ(movie.Last().rfind("DisplayCombo(", 0), 0u) << movie.Last();
  DestroyRaceScoreKeeper();
}

}  // namespace
