/*
 * Feeds small JSON texts through StuntRewards::ReadFrom and compares the resulting nitro and coin
 * arrays slot by slot. Each case starts from arrays filled with -1, so a slot that was set to 0
 * can be told from one left untouched. The cases cover complete and partial configurations, number
 * conversion, and values or containers of the wrong type, which give 0 rather than an error.
 */
#include "game/race/stunt_rewards.h"

#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include <memory>
#include <string>

namespace {

// The configuration text parsed as the online configuration is.
Json::Value Parse(const std::string& text) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  // EXPECT rather than ASSERT, since a gtest ASSERT cannot be used in a function that returns a
  // value; the parser's errors and the text are printed on failure.
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors << " in " << text;
  return root;
}

using Rewards = std::array<float, 12>;

TEST(StuntRewards, ConfigurationTextsGiveTheirRewards) {
  struct Case {
    const char* what;
    const char* text;
    // Slots are ordered differently in the two arrays: in everyStunt, twister's nitro 5 lands in
    // slot 4 but its coins 105 in slot 1. nearMiss nitro fills both slots 10 and 11, while slide's
    // nitro 66 appears nowhere.
    Rewards nitro;  // the two level-key rewards stay at -1
    Rewards coins;
  };
  // Marks nitro slots 6 and 7, which must still hold the -1 they were filled with.
  const float L = -1.0f;
  // Reals drop their fraction toward zero (2.9 gives 2, -3.7 gives -3) and clamp to the int32
  // range; true counts as 1, but the string "5" gives 0. An empty {} expects twelve zeros.
  const Case cases[] = {
      {"nearMissExample", R"({"stuntsIncomes": {"nearMiss": {"nitroReward": 3, "coinsReward": 7}}})",
       {0, 0, 0, 0, 0, 0, L, L, 0, 0, 3, 3}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0}},
      {"everyStunt",
       R"({"stuntsIncomes": {"jump": {"nitroReward": 1, "coinsReward": 101}, "threeSixty": {"nitroReward": 2, "coinsReward": 102},
          "flip": {"nitroReward": 3, "coinsReward": 103}, "barrelRoll": {"nitroReward": 4, "coinsReward": 104},
          "twister": {"nitroReward": 5, "coinsReward": 105}, "tunnel": {"nitroReward": 6, "coinsReward": 106},
          "slide": {"nitroReward": 66, "coinsReward": 107}, "drifting": {"coinsReward": 108}, "twoWheels": {"coinsReward": 109},
          "takedown": {"nitroReward": 9, "coinsReward": 110}, "narrowEscape": {"nitroReward": 10, "coinsReward": 111},
          "nearMiss": {"nitroReward": 11, "coinsReward": 112}}})",
       {1, 2, 3, 4, 5, 6, L, L, 9, 10, 11, 11},
       {101, 105, 106, 104, 103, 102, 107, 108, 109, 110, 112, 111}},
      {"realsTruncate", R"({"stuntsIncomes": {"jump": {"nitroReward": 2.9, "coinsReward": -3.7}}})",
       {2, 0, 0, 0, 0, 0, L, L, 0, 0, 0, 0}, {-3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"hugeRealsSaturate", R"({"stuntsIncomes": {"jump": {"nitroReward": 1e300, "coinsReward": -1e300}}})",
       {2147483647.0f, 0, 0, 0, 0, 0, L, L, 0, 0, 0, 0}, {-2147483648.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"booleans", R"({"stuntsIncomes": {"flip": {"nitroReward": true, "coinsReward": false}}})",
       {0, 0, 1, 0, 0, 0, L, L, 0, 0, 0, 0}, {}},
      {"stringArrayObject",
       R"({"stuntsIncomes": {"jump": {"nitroReward": "5", "coinsReward": [5]}, "flip": {"nitroReward": {"n": 5}}}})",
       {0, 0, 0, 0, 0, 0, L, L, 0, 0, 0, 0}, {}},
      {"stuntNotAnObject", R"({"stuntsIncomes": {"jump": [1, 2], "flip": 4}})", {0, 0, 0, 0, 0, 0, L, L, 0, 0, 0, 0}, {}},
      {"noIncomes", R"({"other": {"jump": {"nitroReward": 5}}})", {0, 0, 0, 0, 0, 0, L, L, 0, 0, 0, 0}, {}},
      {"incomesAnArray", R"({"stuntsIncomes": [{"jump": {"nitroReward": 5}}]})", {0, 0, 0, 0, 0, 0, L, L, 0, 0, 0, 0}, {}},
      {"rootAnArray", R"([{"stuntsIncomes": {"jump": {"nitroReward": 5}}}])", {0, 0, 0, 0, 0, 0, L, L, 0, 0, 0, 0}, {}},
      {"rootANumber", "12", {0, 0, 0, 0, 0, 0, L, L, 0, 0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    StuntRewards rewards;
    rewards.nitro.fill(-1.0f);
    rewards.coins.fill(-1.0f);
    rewards.ReadFrom(Parse(c.text));
    EXPECT_EQ(rewards.nitro, c.nitro) << c.what;
    EXPECT_EQ(rewards.coins, c.coins) << c.what;
  }
  // A default Json::Value is null, which is read like a configuration without incomes.
  StuntRewards fromNull;
  fromNull.ReadFrom(Json::Value());
  EXPECT_EQ(fromNull.coins, Rewards{});
}

}  // namespace
