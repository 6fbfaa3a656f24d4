/*
 * Checks the inventory settings that come from outside it: energy limits from the config and the
 * gang state, golden part caps and the free run perk from source functions. Each test attaches its
 * sources to a profile, then drives the inventory through its public calls and watches the counts,
 * the file writes or the state of the shared random generator. That generator is global, so the
 * perk test seeds it itself before every comparison.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/game_random.h"
#include "game/profile/player_profile.h"
#include "game/profile/tests/live_ops_fixture.h"
#include "game/profile/tests/profile_fixture.h"

namespace kovo::profile::testing {
namespace {

// Only the block of the player's own gang state counts; the other one is no substitute. A missing
// block, or an amount written as text, leaves the energy without a limit and the start value at
// kStartEnergy.
TEST_F(ProfileFiles, TheEnergyBlockOfTheGangStateSetsTheMaximumAndThePeriod) {
  constexpr char kBoth[] = R"({"energy": {"notInAGang": {"energyAmount": 8, "recoverySecondsPerUnit": 600},
                                          "inAGang": {"energyAmount": 12, "recoverySecondsPerUnit": 300}}})";
  const struct {
    const char* config;
    bool inAGang;
    int32_t maximum;
    int32_t startEnergy;
    int64_t period;
  } kCases[] = {
      {kBoth, false, 8, 8, 600},
      {kBoth, true, 12, 12, 300},
      {R"({"energy": {"inAGang": {"energyAmount": 12}}})", false, INT32_MAX, PlayerInventory::kStartEnergy, -1},
      {R"({"energy": {"notInAGang": {"energyAmount": 8}}})", true, INT32_MAX, PlayerInventory::kStartEnergy, -1},
      {R"({"energy": {"notInAGang": {"energyAmount": "8"}}})", false, INT32_MAX, PlayerInventory::kStartEnergy, -1},
      {"{}", false, INT32_MAX, PlayerInventory::kStartEnergy, -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.config) + (c.inAGang ? " in a gang" : " not in a gang"));
    // The config and the links are declared before the profile that points to them, so they
    // outlive it.
    const Json::Value config = ParseJson(c.config);
    RecordingLiveOps links;
    links.inAGang = c.inAGang;
    auto profile = MakeProfile();
    profile->SetConfigSource([&config] { return &config; });
    profile->SetLiveOpsLinks(&links);
    profile->Load();
    PlayerInventory& inventory = profile->GetInventory();
    EXPECT_EQ(inventory.GetMaxEnergy(), c.maximum);
    EXPECT_EQ(inventory.GetEnergy(), c.startEnergy);
    // Spending one unit takes the energy below a configured maximum, for example from 8 to 7,
    // which is what starts the timer. With no maximum configured the timer has to stay at 0.
    ASSERT_TRUE(inventory.ConsumeEnergy(1));
    // The period runs the regeneration timer once the energy is below the maximum.
    EXPECT_EQ(inventory.GetTimeLeftForEnergyRegeneration() > 0, c.period > 0 && c.maximum != INT32_MAX);
    profile.reset();
    // Without this the next case would load the energy saved by this one and not start at its own
    // maximum. The profile is gone by then, so it cannot write the file again.
    files->Delete();
  }
}

// Joining a gang raises the maximum within the inventory's next seconds of update (it reads its
// settings once a second): the energy then goes up to the gang's maximum.
TEST_F(ProfileFiles, JoiningAGangChangesTheEnergySettings) {
  const Json::Value config = ParseJson(R"({"energy": {"notInAGang": {"energyAmount": 5},
                                                      "inAGang": {"energyAmount": 9}}})");
  RecordingLiveOps links;
  auto profile = MakeProfile();
  profile->SetConfigSource([&config] { return &config; });
  profile->SetLiveOpsLinks(&links);
  profile->Load();
  PlayerInventory& inventory = profile->GetInventory();
  ASSERT_EQ(inventory.GetMaxEnergy(), 5);
  links.inAGang = true;
  // Each step is just over a second, so the settings are read again within the two updates.
  for (int second = 0; second < 2; ++second) inventory.Update(1001);
  EXPECT_EQ(inventory.GetMaxEnergy(), 9);
  // Adding 10 would pass the new maximum, so the energy stops at 9.
  inventory.AddEnergy(10);
  EXPECT_EQ(inventory.GetEnergy(), 9);
  links.inAGang = false;
  for (int second = 0; second < 2; ++second) inventory.Update(1001);
  EXPECT_EQ(inventory.GetMaxEnergy(), 5);
  profile->SetLiveOpsLinks(nullptr);
}

TEST_F(ProfileFiles, GoldenPartCapsComeFromTheirSource) {
  auto profile = MakeProfile();
  profile->Load();
  PlayerInventory& inventory = profile->GetInventory();
  // Tier 2 may hold two parts, tier 3 has a negative cap, and the other tiers have room for 100.
  inventory.SetGoldenCapSource([](int32_t tier) { return tier == 2 ? 2 : tier == 3 ? -5 : 100; });
  EXPECT_TRUE(inventory.AddGoldenCarPart(2));
  EXPECT_TRUE(inventory.AddGoldenCarPart(2));
  const int writes = files->writes;
  EXPECT_FALSE(inventory.AddGoldenCarPart(2));  // at the cap: nothing, no save
  EXPECT_EQ(files->writes, writes);
  EXPECT_FALSE(inventory.AddGoldenCarPart(3));  // a negative cap reads 0
  EXPECT_TRUE(inventory.AddGoldenCarPart(1));
  EXPECT_EQ(inventory.GetGoldenCarParts(2), 2);
  // A new inventory keeps its source.
  inventory.ResetValues();
  // The reset brings the count back to zero, so two parts fit again. The refusal of the third
  // shows that the cap of 2 is still in force.
  EXPECT_TRUE(inventory.AddGoldenCarPart(2));
  EXPECT_TRUE(inventory.AddGoldenCarPart(2));
  EXPECT_FALSE(inventory.AddGoldenCarPart(2));
}

// A global, because the inventory is given a plain function and the test changes the perk between
// runs.
float g_perk = 0.0f;
float PerkOf(int32_t perk, float fallback) { return perk == PlayerInventory::kFreeRunPerk ? g_perk : fallback; }

// With 5 energy and no perk, ten runs end as five paid and five refused. From 99 upwards every run
// is free, because the draw lies between 1 and 99.
TEST_F(ProfileFiles, TheFreeRunPerk) {
  auto profile = MakeProfile();
  profile->Load();
  PlayerInventory& inventory = profile->GetInventory();
  inventory.SetPerkSource(&PerkOf);
  const struct {
    float perk;
    int32_t spentOfTen;  // energy spent by ten runs
  } kCases[] = {{0.0f, 5}, {99.0f, 0}, {150.0f, 0}};
  for (const auto& c : kCases) {
    g_perk = c.perk;
    // Brings the energy to exactly 5 whatever the previous case left.
    inventory.AddEnergy(5 - inventory.GetEnergy());
    // The same seed for each case, with the state kept so that the draws can be counted
    // afterwards.
    kovo::GameRandom::Seed(77);
    const kovo::GameRandom::State before = kovo::GameRandom::GetState();
    int32_t runs = 0;
    for (int i = 0; i < 10; ++i) runs += inventory.ConsumeEnergy(1) ? 1 : 0;
    const kovo::GameRandom::State after = kovo::GameRandom::GetState();
    EXPECT_EQ(5 - inventory.GetEnergy(), c.spentOfTen) << c.perk;
    EXPECT_EQ(runs, c.perk >= 99.0f ? 10 : 5) << c.perk;
    // Each call draws the shared generator exactly once, perk or not, paid or refused.
    kovo::GameRandom::SetState(before);
    // Ten plain steps from the kept state have to end where the ten runs did. A run that skipped
    // its draw, or drew twice, would shift all later users of the generator.
    for (int i = 0; i < 10; ++i) kovo::GameRandom::Step();
    const kovo::GameRandom::State expected = kovo::GameRandom::GetState();
    EXPECT_EQ(after.x, expected.x) << c.perk;
    EXPECT_EQ(after.y, expected.y) << c.perk;
    EXPECT_EQ(after.z, expected.z) << c.perk;
    EXPECT_EQ(after.w, expected.w) << c.perk;
  }
  // A perk of 50 frees about half of the runs, by the draw's own rule.
  g_perk = 50.0f;
  kovo::GameRandom::Seed(5);
  int32_t expectedFree = 0;
  // Repeats the rule outside the inventory: a shifted value of 148 gives 148 % 99 + 1 = 50 and is
  // free, while 149 gives 51 and is paid.
  for (int i = 0; i < 40; ++i) expectedFree += ((kovo::GameRandom::Step() & 0x7FFFFFFFu) >> 2) % 99 + 1 <= 50 ? 1 : 0;
  // Seeded again so that the inventory meets the same 40 draws that were just counted.
  kovo::GameRandom::Seed(5);
  // Enough energy for all 40 runs, so that none is refused and the difference counts paid runs
  // only.
  inventory.AddEnergy(INT32_MAX);
  const int32_t start = inventory.GetEnergy();
  for (int i = 0; i < 40; ++i) inventory.ConsumeEnergy(1);
  EXPECT_EQ(start - inventory.GetEnergy(), 40 - expectedFree);
  // About 20 free runs are expected; the wide bounds only rule out a sequence in which nearly all
  // runs fall on one side.
  EXPECT_GT(expectedFree, 5);
  EXPECT_LT(expectedFree, 35);
}

}  // namespace
}  // namespace kovo::profile::testing
