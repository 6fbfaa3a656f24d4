#include "game/online/host_hooks.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "game/profile/tests/profile_fixture.h"

namespace kovo::online {
namespace {

// Markup goes (a '<' without its '>' takes the rest), each double quote gets its backslash.
TEST(HostHooksTest, EscapedTextsLoseTheirMarkupAndEscapeQuotes) {
  struct Case {
    const char* text;
    const char* escaped;
  };
  const Case cases[] = {
      {"<font color='#fff'>Buy</font> the \"Vex\" now", "Buy the \\\"Vex\\\" now"},
      {"a <b>bold</b> <i>word", "a bold word"},
      {"cut <here", "cut "},
      {"x > y", "x > y"},
      {"\"\"", "\\\"\\\""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeForScript(c.text), c.escaped) << c.text;
  EXPECT_EQ(GetEscapedText(kovo::String("STR_NOT_LOADED")), kovo::String("STR_NOT_LOADED"))
      << "an id without a text comes back";
}

class FreeCashTest : public profile::testing::ProfileFiles {
 protected:
  void SetUp() override {
    ProfileFiles::SetUp();
    profile = MakeProfile();
    profile->Load();
  }
  std::unique_ptr<profile::PlayerProfile> profile;
};

// Free cash reaches the inventory: a negative amount is refused, a large one saturates.
TEST_F(FreeCashTest, FreeCashIsAddedRefusedWhenNegativeAndSaturated) {
  profile->GetInventory().SetCash(10);
  EXPECT_TRUE(GrantFreeCashReward(50, "tapjoy"));
  EXPECT_EQ(profile->GetInventory().GetCash(), 60);
  EXPECT_FALSE(GrantFreeCashReward(-20, "flurry"));
  EXPECT_EQ(profile->GetInventory().GetCash(), 60);
  profile->GetInventory().SetCash(INT_MAX - 10);
  EXPECT_TRUE(GrantFreeCashReward(100, "some network"));
  EXPECT_EQ(profile->GetInventory().GetCash(), INT_MAX);
}

}  // namespace
}  // namespace kovo::online
