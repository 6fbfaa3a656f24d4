#include "game/online/online_game_config.h"

#include <gtest/gtest.h>

#include <string>

#include "libs/zkwebtools/json.h"

namespace {

// A configuration of its own, away from the process's.
struct FreshConfig : OnlineGameConfig {};

Json::Value Parsed(const std::string& text) {
  Json::Value value;
  EXPECT_TRUE(zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &value, 64)) << text;
  return value;
}

// The perk table: the first row whose phrase the sentence contains (any case), and its number read
// from the start of the sentence, with '.' or ',' as the decimal separator when the sentence has one.
TEST(OnlineGameConfigTest, PerkSentencesReadByTheTable) {
  struct Case {
    const char* sentence;
    uint32_t type;
    double value;
  };
  const Case cases[] = {
      {"+20 bonus to the jumps score", 2, 20},  // row 6, not row 1: still type 2
      {"10% more coins and 5% more XP", 10, 10},  // rows 9 and 12: row 9
      {"15% more XP", 13, 15},
      {"1.5% more coins", 10, 1.5},
      {"2,25% more coins", 10, 2.25},
      {"1.1% more XP", 13, 1.1},
      {"20% MORE COINS", 10, 20},
      {"more coins: 5%", 10, 0},  // not the pattern from its first character
      {"Starts with rage on", 11, 0},
      {"starts with rage", 11, 0},
      {"Invincible during 3 seconds", 15, 3},
      {"EMP destruction gives x2 bonus score", 18, 2},
      {"At random times the  car Burst on Rage", 1, 0},
      {"Mini-games have a bigger green areas", 21, 0},
      {"a fast car", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t type = 99;
    double value = -1;
    OnlineGameConfig::ReadPerk(c.sentence, type, value);
    EXPECT_EQ(type, c.type) << c.sentence;
    EXPECT_DOUBLE_EQ(value, c.value) << c.sentence;
  }
  EXPECT_EQ(OnlineGameConfig::PerkTextId(2), "STR_ECP_BONUS_TO_JUMPS_SCORE");
  EXPECT_EQ(OnlineGameConfig::PerkTextId(21), "STR_ECP_MINI_GAMES_HAVE_A_BIGGER_GREEN_AREAS");
  EXPECT_EQ(OnlineGameConfig::PerkTextId(0), "");
  EXPECT_EQ(OnlineGameConfig::PerkTextId(22), "");
}

// The merge: objects recursively, arrays by index into an array or null (an object or a number
// keeps its value), other values replace; an integer that needs 64 bits is kept whole.
TEST(OnlineGameConfigTest, MergeKeepsWholeIntegersAndIgnoresArraysIntoOtherValues) {
  Json::Value target = Parsed(R"({"keep":1,"nested":{"a":1,"b":2},"list":[1,2,3],"object":{"x":1},"number":4})");
  const Json::Value source = Parsed(
      R"({"nested":{"b":3,"c":{"d":true}},"list":[9],"object":[1],"number":[1],"fresh":[1,2],)"
      R"("price":5000000000,"negative":-5000000000,"big":18446744073709551615,"ratio":0.5,"name":"x"})");
  OnlineGameConfig::Merge(source, target);
  const Json::Value expected = Parsed(
      R"({"keep":1,"nested":{"a":1,"b":3,"c":{"d":true}},"list":[9,2,3],"object":{"x":1},"number":4,)"
      R"("fresh":[1,2],"price":5000000000,"negative":-5000000000,"big":18446744073709551615,"ratio":0.5,)"
      R"("name":"x"})");
  EXPECT_EQ(target, expected);
  EXPECT_EQ(target["price"].asInt64(), 5000000000LL) << "not its low 32 bits (705,032,704)";
  EXPECT_EQ(target["negative"].asInt64(), -5000000000LL);
}

// Parse: the built-in tree with the server's "_gameConfig" over it, "init" merged across parses,
// the tags replaced, the expiry read from a text only; a text that does not parse changes nothing;
// no configuration leaves the built-in tree alone.
TEST(OnlineGameConfigTest, ParseMergesTheServerTreeOverTheBuiltInOne) {
  FreshConfig config;
  std::string text;
  std::string builtIn = R"({"energy":{"notInAGang":{"energyAmount":5}},"cars":{"Vex":{"perks":"15% more XP"}}})";
  int64_t now = 0;
  OnlineGameConfig::Sources sources;
  sources.configCount = [&] { return text.empty() ? 0 : 1; };
  sources.configText = [&] { return text; };
  sources.fastCacheText = [&] { return builtIn; };
  sources.serverSeconds = [&] { return now; };
  config.SetSources(sources);

  EXPECT_EQ(config.GetEnergyAmount(), -1) << "nothing loaded";
  EXPECT_TRUE(config.Parse()) << "no configuration: the built-in tree";
  EXPECT_EQ(config.GetEnergyAmount(), 5);

  text = R"({"expiry":"2030-01-02 03:04:05","tags":["a","b"],"game":{"init":{"cash":10},)"
         R"("_gameConfig":{"energy":{"notInAGang":{"energyAmount":7}},"price":5000000000}}})";
  ASSERT_TRUE(config.Parse());
  EXPECT_EQ(config.GetTree()["energy"]["notInAGang"]["energyAmount"].asInt(), 7);
  EXPECT_EQ(config.GetTree()["price"].asInt64(), 5000000000LL);
  EXPECT_EQ(config.GetTree()["cars"]["Vex"]["perks"].asString(), "15% more XP") << "the built-in part stays";
  EXPECT_EQ(config.GetEnergyAmount(), 7) << "the caches were dropped";
  EXPECT_EQ(config.GetTags(), Parsed(R"(["a","b"])"));
  EXPECT_EQ(config.GetInitValues(), Parsed(R"({"cash":10})"));
  EXPECT_GT(config.GetExpiry(), 0);
  now = config.GetExpiry() - 1;
  EXPECT_FALSE(config.IsExpired());
  now = config.GetExpiry() + 1;
  EXPECT_TRUE(config.IsExpired());

  text = R"({"expiry":12345,"game":{"init":{"coins":3}}})";
  ASSERT_TRUE(config.Parse());
  EXPECT_EQ(config.GetExpiry(), 0) << "an expiry that is no text";
  EXPECT_FALSE(config.IsExpired());
  EXPECT_EQ(config.GetInitValues(), Parsed(R"({"cash":10,"coins":3})")) << "init values add up";
  EXPECT_EQ(config.GetTags(), Json::Value(Json::arrayValue));
  EXPECT_EQ(config.GetEnergyAmount(), 5) << "the built-in tree again, without the server's";

  const Json::Value before = config.GetTree();
  text = R"({"game":{"_gameConfig":)";
  EXPECT_FALSE(config.Parse());
  EXPECT_EQ(config.GetTree(), before);
  EXPECT_TRUE(config.IsLoaded());

  builtIn.clear();
  text.clear();
  EXPECT_FALSE(config.Parse()) << "no configuration and no built-in tree";
  EXPECT_FALSE(config.IsLoaded());
  EXPECT_EQ(config.GetTree(), before) << "the tree stays as it was";
}

// Energy follows the gang state, re-read when it changes; the car perks are read once per
// configuration.
TEST(OnlineGameConfigTest, EnergyByGangAndCarPerks) {
  FreshConfig config;
  bool inAGang = false;
  std::string builtIn =
      R"({"energy":{"inAGang":{"energyAmount":9,"recoverySecondsPerUnit":60},)"
      R"("notInAGang":{"energyAmount":5,"recoverySecondsPerUnit":"120"}},)"
      R"("cars":{"Vex":{"perks":"2,5% more coins"},"Plain":{"perks":"fast"},"Odd":{"perks":7}}})";
  OnlineGameConfig::Sources sources;
  sources.inAGang = [&] { return inAGang; };
  sources.fastCacheText = [&] { return builtIn; };
  config.SetSources(sources);
  ASSERT_TRUE(config.LoadFastCache());

  std::string name;
  EXPECT_EQ(config.GetEnergySettings(&name)["energyAmount"].asInt(), 5);
  EXPECT_EQ(name, "notInAGang");
  EXPECT_EQ(config.GetEnergyAmount(), 5);
  EXPECT_EQ(config.GetRecoverySecondsPerUnit(), 0) << "a text is no integer";
  inAGang = true;
  EXPECT_EQ(config.GetEnergyAmount(), 9);
  EXPECT_EQ(config.GetRecoverySecondsPerUnit(), 60);
  EXPECT_EQ(config.GetEnergySettings(&name)["energyAmount"].asInt(), 9);
  EXPECT_EQ(name, "inAGang");

  std::string textId;
  float value = 0;
  config.GetCarPerkText("Vex", textId, value);
  EXPECT_EQ(textId, "STR_ECP_MORE_COINS");
  EXPECT_FLOAT_EQ(value, 2.5f);
  EXPECT_TRUE(config.CarPerkMatches("Vex", 10));
  EXPECT_FLOAT_EQ(config.GetCarPerkValue("Vex", 10, -1.0f), 2.5f);
  EXPECT_FLOAT_EQ(config.GetCarPerkValue("Vex", 13, -1.0f), -1.0f);
  for (const char* car : {"Plain", "Odd", "Missing"}) {
    config.GetCarPerkText(car, textId, value);
    EXPECT_EQ(textId, "") << car;
    for (uint32_t type = 1; type <= 21; ++type) EXPECT_FALSE(config.CarPerkMatches(car, type)) << car << " " << type;
    EXPECT_FLOAT_EQ(config.GetCarPerkValue(car, 10, 3.0f), 3.0f) << car;
  }

  builtIn = R"({"cars":{"Vex":{"perks":"20% more XP"}}})";
  EXPECT_TRUE(config.CarPerkMatches("Vex", 10)) << "served from the cache until the next load";
  ASSERT_TRUE(config.LoadFastCache());
  EXPECT_TRUE(config.CarPerkMatches("Vex", 13)) << "read again after the load";

  for (const std::string& damaged : {std::string("{\"cars\":"), std::string(OnlineGameConfig::kMaxFastCacheBytes + 1, ' ')}) {
    builtIn = damaged;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(config.LoadFastCache());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("gameconfigfast.dat is damaged (" + std::to_string(damaged.size()) + " bytes"),
              std::string::npos)
        << said;
  }
}

}  // namespace

namespace {

// A text that does not parse merges nothing, but the built-in tree is still loaded: the first
// configuration of a run can never leave the game without one.
TEST(OnlineGameConfigTest, AConfigurationThatDoesNotParseStillLoadsTheBuiltInTree) {
  FreshConfig config;
  OnlineGameConfig::Sources sources;
  sources.configCount = [] { return 1; };
  sources.configText = [] { return std::string(R"({"expiry":"2030-01-02 03:04:05","tags":)"); };
  sources.fastCacheText = [] { return std::string(R"({"energy":{"notInAGang":{"energyAmount":5}}})"); };
  config.SetSources(sources);
  EXPECT_FALSE(config.Parse()) << "the damaged text is reported";
  EXPECT_TRUE(config.IsLoaded());
  EXPECT_EQ(config.GetEnergyAmount(), 5);
  EXPECT_EQ(config.GetExpiry(), 0);
  EXPECT_EQ(config.GetTags(), Json::Value(Json::arrayValue));
}

// The car in use answers its perks from the process's tree: a perk with a number, one without
// (still the car's), another type, and no car at all.
TEST(OnlineGameConfigTest, TheCarInUseTakesItsPerkFromTheConfiguration) {
  OnlineGameConfig::ClearCurrentCarPerks();
  OnlineGameConfig::SetRoot(
      Parsed(R"({"cars":{"Vex":{"perks":"20% more XP"},"Rager":{"perks":"Starts with rage"}}})"));
  std::string car = "Vex";
  OnlineGameConfig::SetCurrentCarSource([&car] { return car; });
  EXPECT_TRUE(OnlineGameConfig::CurrentCarHasPerk(13));
  EXPECT_FLOAT_EQ(OnlineGameConfig::GetCurrentCarPerkValue(13, -1.0f), 20.0f);
  EXPECT_FALSE(OnlineGameConfig::CurrentCarHasPerk(10));
  EXPECT_FLOAT_EQ(OnlineGameConfig::GetCurrentCarPerkValue(10, -1.0f), -1.0f);
  car = "Rager";
  EXPECT_TRUE(OnlineGameConfig::CurrentCarHasPerk(11)) << "a perk without a number";
  EXPECT_FLOAT_EQ(OnlineGameConfig::GetCurrentCarPerkValue(11, -1.0f), 0.0f);
  car.clear();
  EXPECT_FALSE(OnlineGameConfig::CurrentCarHasPerk(11));
  EXPECT_FLOAT_EQ(OnlineGameConfig::GetCurrentCarPerkValue(11, -1.0f), -1.0f);
  OnlineGameConfig::SetCurrentCarSource(nullptr);
  OnlineGameConfig::SetRoot(Json::Value());
}

}  // namespace
