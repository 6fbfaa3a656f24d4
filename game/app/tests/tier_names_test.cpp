#include "game/app/tier_names.h"

#include <gtest/gtest.h>

#include <string>

namespace kovo {
namespace {

TEST(TierNamesTest, IndexFromName) {
  struct Case {
    const char* text;
    int expected;
  };
  const Case cases[] = {{"Tier 1", 1}, {"tier 3", 3}, {"TIER 9", 9}, {"Tier 10", 0}, {"Tier 0", 0},
                        {"Tier", 0},   {"Tier3", 0},  {"Tear 3", 0}, {"", 0},         {"Tier x", 0}};
  for (const Case& c : cases) EXPECT_EQ(GetTierIndexFromName(c.text), c.expected) << c.text;
}

TEST(TierNamesTest, NameFromIndex) {
  // Every name answers its own number back, "Tier 9" included.
  for (int tier = 1; tier <= 9; ++tier) {
    EXPECT_EQ(std::string(GetTierName(tier)), "Tier " + std::to_string(tier));
    EXPECT_EQ(GetTierIndexFromName(GetTierName(tier)), tier);
  }
  EXPECT_STREQ(GetTierName(10), "Tier 1");
  EXPECT_STREQ(GetTierName(0), "Tier 1");
  EXPECT_STREQ(GetTierName(-3), "Tier 1");
}

}  // namespace
}  // namespace kovo
