// The speed shown to the player: the game configuration's scaling above its threshold and the
// player's km/h or mph choice in the real Game's stored settings.

#include <gtest/gtest.h>

#include <json/reader.h>

#include <cmath>
#include <memory>
#include <string>

#include "game/app/game.h"
#include "game/app/local_store.h"
#include "game/app/tests/test_game.h"
#include "game/online/online_game_config.h"
#include "game/race/quest_link.h"

namespace {

// Null text returns a null Json::Value, which the cases use for "no configuration". A parse error
// is reported through EXPECT_TRUE, which does not stop the test, so the caller still gets whatever
// root holds.
Json::Value ParseConfig(const char* text) {
  Json::Value root;
  if (text == nullptr) return root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  EXPECT_TRUE(reader->parse(text, text + std::char_traits<char>::length(text), &root, &errors)) << errors;
  return root;
}

// A Game (not initialised) in a folder of its own: its stored settings hold the speed counter.
class DisplayedSpeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game_test::TestGame::Options options;
    options.init = false;
    game_.Start(options);
  }
  // The configuration root is set through a static call and outlives the fixture, so it goes back
  // to a null value here; otherwise the next test would start with this one's modifier.
  void TearDown() override {
    OnlineGameConfig::SetRoot(Json::Value());
    game_.Stop();
  }
  // Writes into the running Game's settings, so it has to be called while game_ still holds a
  // Game.
  void SetSpeedCounter(int32_t type) {
    game_->GetLocalStore()->GetSettings().Set(kovo::String("SpeedCounterType"), orlet::RecordDB::Value::MakeInt(type));
  }

  game_test::TestGame game_;
};

// Only the part above the threshold is multiplied: 300 km/h gives 200 + (300 - 200) x 1.5 = 350.
// At 100 km/h the same sum gives 200 - 150 = 50, less than the real speed, so 100 is shown.
constexpr const char* kScaled =
    R"({"modifier": {"speedThreshold": {"value": 200}, "multiplier": {"value": 1.5}}})";
// At 300 km/h this gives 200 + 100 x 0.5 = 250, which is below the real speed, so 300 stays.
constexpr const char* kShrunk =
    R"({"modifier": {"speedThreshold": {"value": 200}, "multiplier": {"value": 0.5}}})";

TEST_F(DisplayedSpeedTest, TheConfigurationScalesAboveItsThresholdAndTheSettingChoosesMph) {
  struct Case {
    const char* why;
    const char* config;
    int32_t counter;
    bool forceKmh;
    float kmh;
    float shown;
  };
  // The mph factor applies after the scaling: 300 km/h becomes 350, then about 217.5 mph. Only
  // counter value 1 selects mph, and forceKmh overrides it. With both modifier values counted as 0
  // the scaled number is 0, so 120 stays.
  const Case cases[] = {
      {"no configuration: the speed itself", nullptr, 0, false, 180.0f, 180.0f},
      {"a configuration without the modifier", R"({"globals": {}})", 0, false, 180.0f, 180.0f},
      {"above the threshold: scaled", kScaled, 0, false, 300.0f, 350.0f},
      {"below the threshold the scaled number is lower: the speed itself", kScaled, 0, false, 100.0f, 100.0f},
      {"a multiplier below 1 never shows less than the speed", kShrunk, 0, false, 300.0f, 300.0f},
      {"at rest", kScaled, 0, false, 0.0f, 0.0f},
      {"the mph counter", kScaled, 1, false, 300.0f, static_cast<float>(350.0 * 0.621371192)},
      {"the mph counter without a configuration", nullptr, 1, false, 100.0f, static_cast<float>(100.0 * 0.621371192)},
      {"km/h forced over the mph counter", kScaled, 1, true, 300.0f, 350.0f},
      {"another counter value is km/h", kScaled, 2, false, 300.0f, 350.0f},
      {"modifier values that are not numbers count as 0",
       R"({"modifier": {"speedThreshold": {"value": "fast"}, "multiplier": [2]}})", 0, false, 120.0f, 120.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    OnlineGameConfig::SetRoot(ParseConfig(c.config));
    SetSpeedCounter(c.counter);
    EXPECT_FLOAT_EQ(ComputeDisplayedSpeed(c.kmh, c.forceKmh), c.shown);
  }
}

// The mph choice is stored first and the Game dropped afterwards, so 350 shows that the setting is
// no longer consulted while the configuration, held outside the Game, still scales.
TEST_F(DisplayedSpeedTest, WithoutAGameTheSpeedIsInKmh) {
  SetSpeedCounter(1);
  game_.reset();
  OnlineGameConfig::SetRoot(ParseConfig(kScaled));
  EXPECT_FLOAT_EQ(ComputeDisplayedSpeed(300.0f, false), 350.0f);
}

// NaN never compares equal to itself, hence std::isnan, while infinity can be compared directly.
// Neither may be turned into an ordinary number by the scaling or by the rule that keeps the
// larger speed.
TEST_F(DisplayedSpeedTest, NotANumberStaysForTheHudToRefuse) {
  OnlineGameConfig::SetRoot(ParseConfig(kScaled));
  EXPECT_TRUE(std::isnan(ComputeDisplayedSpeed(NAN, true)));
  EXPECT_EQ(ComputeDisplayedSpeed(INFINITY, true), INFINITY);
}

}  // namespace
