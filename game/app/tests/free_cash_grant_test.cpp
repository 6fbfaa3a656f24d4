// Free currency reaches the player through one grant, whether the application's own offer checker
// or the promotion layer credits it: the cash goes to the inventory and one free-cash event with
// the provider's code is tracked; with nothing granted, nothing is tracked.

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "game/app/promo_glue.h"
#include "game/profile/tests/profile_fixture.h"
#include "game/tracking/tests/tracking_fixture.h"

namespace {

constexpr int32_t kFreeCashEvent = 51902;

class FreeCashTest : public kovo::profile::testing::ProfileFiles {
 protected:
  void SetUp() override {
    ProfileFiles::SetUp();
    profile = MakeProfile();
    profile->Load();
  }
  void TearDown() override {
    profile.reset();
    ProfileFiles::TearDown();
  }
  // The amount and the provider's code of each free-cash event tracked so far.
  static std::vector<std::string> FreeCashEvents(const kovo::tracking::test::RecordingSink& sink) {
    std::vector<std::string> found;
    for (const auto& event : sink.Of(kFreeCashEvent)) found.push_back(event.at(0) + " " + event.at(2));
    return found;
  }
  std::unique_ptr<kovo::profile::PlayerProfile> profile;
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

// The promotion layer's credit is the same grant: the same cash and the same event, only amounts
// above 0; without a profile neither entry grants or tracks anything.
TEST_F(FreeCashTest, ThePromotionCreditIsTheSameGrant) {
  kovo::tracking::test::ProcessTracking& tracking = kovo::tracking::test::ProcessTracking::Install();
  PromoGameLink link;
  profile->GetInventory().SetCash(0);
  link.FreeCashRewardCredit(30, "tapjoy");
  EXPECT_TRUE(GrantFreeCashReward(5, "burstly"));
  link.FreeCashRewardCredit(0, "flurry");
  link.FreeCashRewardCredit(7, nullptr);
  EXPECT_EQ(profile->GetInventory().GetCash(), 42);
  EXPECT_EQ(FreeCashEvents(tracking.sink), (std::vector<std::string>{"i:30 i:106797", "i:5 i:106800", "i:7 i:119222"}));

  profile.reset();
  tracking.sink.events.clear();
  link.FreeCashRewardCredit(10, "adcolony");
  EXPECT_FALSE(GrantFreeCashReward(10, "adcolony"));
  EXPECT_TRUE(FreeCashEvents(tracking.sink).empty()) << "no profile: nothing is granted, nothing is tracked";
}

}  // namespace
