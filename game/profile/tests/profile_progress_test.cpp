// The lifetime statistics, experience and levels, the end of a run, the inventory's balances,
// boosts and store purchases, and the hash of the anonymous names.

#include <cmath>
#include <filesystem>
#include <limits>

#include "game/profile/tests/live_ops_fixture.h"
#include "game/profile/tests/profile_fixture.h"

namespace kovo::profile::testing {
namespace {

// The checks build on one another, so their order matters. Member 13 holds 2, refuses a gain of 1
// once the mission has ended, and takes the same gain when the third argument forces it, which
// gives 3. SetMissionEnded(false) then reopens the table for the plain writes that follow.
TEST(RaceStatsTable, IntegersRealsForceAndLimits) {
  RaceStats stats;
  EXPECT_EQ(stats.GetInt(13), 0);  // a missing member reads 0
  EXPECT_TRUE(stats.Add(13, 2));
  EXPECT_FALSE(stats.IsReal(13));
  stats.SetMissionEnded(true);
  EXPECT_FALSE(stats.Add(13, 1));
  EXPECT_TRUE(stats.Add(13, 1, true));
  EXPECT_EQ(stats.GetInt(13), 3);
  stats.SetMissionEnded(false);
  // The member keeps the real 2.7 and the integer read cuts it to 2; the read by name returns the
  // fraction, so the stored value itself is not rounded.
  EXPECT_TRUE(stats.SetFloat(0, 2.7));
  EXPECT_EQ(stats.GetInt(0), 2);
  EXPECT_FLOAT_EQ(stats.GetFloatByName("metersCovered"), 2.7f);
  // An amount beyond 32 bits is accepted, and GetInt answers the largest int32_t rather than a
  // wrapped number.
  EXPECT_TRUE(stats.Add(1, std::numeric_limits<int64_t>::max()));
  EXPECT_EQ(stats.GetInt(1), std::numeric_limits<int32_t>::max());
  // A negative amount is accepted too, yet the member reads 0 afterwards: the return value tells
  // whether the call was taken, not whether the total grew.
  EXPECT_TRUE(stats.Add(2, -5));
  EXPECT_EQ(stats.GetInt(2), 0);
  // Infinity and NaN are refused before anything is stored. Has(3) proves it: a refused write must
  // not create the member, not even at 0.
  EXPECT_FALSE(stats.SetFloat(3, std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(stats.AddFloat(3, std::nan("")));
  EXPECT_FALSE(stats.Has(3));
  // kCount is one past the last valid index, so it is the first index the table must turn away.
  EXPECT_FALSE(stats.Add(RaceStats::kCount, 1));
  EXPECT_EQ(RaceStats::FindIndex("coinsCollectedDraftingskill"), 5);
  EXPECT_EQ(RaceStats::FindIndex("goldencarPartsCollectedT3"), 8);
  EXPECT_EQ(RaceStats::FindIndex("_topSpeed"), 69);
  EXPECT_EQ(RaceStats::FindIndex("unknown"), -1);
}

// Each member of the run takes one of three ways: a real turns the lifetime integer into a real
// (10 + 2.5 = 12.5), an integer adds up as an integer (4 + 3 = 7), and a run score or a value not
// above 0 leaves the lifetime table as it was.
TEST(RaceStatsTable, AccumulateKeepsKindsAndSkipsTheRunScores) {
  RaceStats lifetime;
  lifetime.SetInt(13, 4, true);
  lifetime.SetInt(0, 10, true);
  lifetime.SetInt(42, 7, true);
  RaceStats run;
  run.SetFloat(0, 2.5);   // a real: the lifetime member becomes a real
  run.SetInt(13, 3);      // an integer stays an integer
  run.SetInt(42, 100);    // a run score: not accumulated
  run.SetInt(14, 0);      // not above 0: not accumulated
  lifetime.Accumulate(run);
  EXPECT_TRUE(lifetime.IsReal(0));
  EXPECT_DOUBLE_EQ(lifetime.Get(0), 12.5);
  EXPECT_FALSE(lifetime.IsReal(13));
  EXPECT_EQ(lifetime.GetInt(13), 7);
  EXPECT_EQ(lifetime.GetInt(42), 7);
  EXPECT_FALSE(lifetime.Has(14));
  // Every per-run score, the first and the last included, stays out of the lifetime table, and
  // the neighbours on both sides go in.
  RaceStats scores;
  // Folding into an empty table makes Has() enough to tell which indices came through. The range
  // 41 to 48 is one wider on each side than the run scores 42 to 47, so a bound that is off by one
  // in either direction fails here.
  RaceStats folded;
  for (int32_t index = 41; index <= 48; ++index) scores.SetInt(index, 3);
  folded.Accumulate(scores);
  for (int32_t index = 41; index <= 48; ++index) {
    const bool runOnly = index >= 42 && index <= 47;
    EXPECT_EQ(folded.Has(index), !runOnly) << index;
  }
}

// Saves real stored values first and then spoils the document by hand, since the table's own
// writers would not produce a text or a negative number there. Load has to replace the members it
// covers, not merge them: what the document lacks or holds in an unusable form must be gone
// afterwards.
TEST(RaceStatsTable, SaveAndLoadDropWhatIsNotAboveZero) {
  RaceStats stored;
  stored.SetInt(13, 4, true);
  stored.SetFloat(0, 1.5, true);
  stored.SetInt(45, 9, true);
  Json::Value document;
  stored.Save(document);
  document["_raceStats"]["wrongJump"] = 0;            // 0 or below is dropped
  document["_raceStats"]["barrelroll"] = "seven";     // a wrong type reads as missing
  document["_raceStats"]["twister"] = -3;
  RaceStats loaded;
  // Both members are set before the load to show the two fates of old content: 14 is overwritten
  // by the document and vanishes, while 42 lies in the per-run range that Load leaves alone.
  loaded.SetInt(14, 99, true);  // removed: the stored table has it at 0
  loaded.SetInt(42, 5, true);   // kept: the per-run scores are not loaded
  loaded.Load(document["_raceStats"]);
  EXPECT_EQ(loaded.GetInt(13), 4);
  EXPECT_TRUE(loaded.IsReal(0));
  EXPECT_DOUBLE_EQ(loaded.Get(0), 1.5);
  EXPECT_FALSE(loaded.Has(14));
  EXPECT_FALSE(loaded.Has(15));
  EXPECT_FALSE(loaded.Has(17));
  EXPECT_FALSE(loaded.Has(45));
  EXPECT_EQ(loaded.GetInt(42), 5);
}

// The exact numbers pin the algorithm and its seed: the anonymous names are cut from this hash, so
// a change to either would give existing players another name. Upper and lower case must agree,
// while one differing digit must not.
TEST(HashTextNoCase, KnownValuesAndCaseFolding) {
  EXPECT_EQ(HashTextNoCase("abc", kNameHashSeed), 1019980472u);
  EXPECT_EQ(HashTextNoCase("ABC", kNameHashSeed), 1019980472u);
  EXPECT_EQ(HashTextNoCase("", kNameHashSeed), 1099197787u);
  EXPECT_EQ(HashTextNoCase("Facebook:1234", kNameHashSeed), HashTextNoCase("facebook:1234", kNameHashSeed));
  EXPECT_NE(HashTextNoCase("facebook:1234", kNameHashSeed), HashTextNoCase("facebook:1235", kNameHashSeed));
}

// The digits are the leading ones of the hash written in decimal: 1019980472 gives 10199, not its
// end 80472. Without a credential there is nothing to hash and the fixed suffix 00001 is used.
TEST(AnonymousName, FiveDigitsOfTheFirstCredentialsHash) {
  EXPECT_EQ(PlayerProfile::GetAnonymousPlayerName("Racer", nullptr), "Racer00001");
  const std::string credential = "abc";  // 1019980472: its first five characters
  EXPECT_EQ(PlayerProfile::GetAnonymousPlayerName("Racer", &credential), "Racer10199");
}

class ProfileProgress : public ProfileFiles {
 protected:
  // The configuration and the hooks are in place before Load, so that loading already sees them.
  // The write count is cleared last, which lets each test count just the saves it causes itself.
  void SetUp() override {
    ProfileFiles::SetUp();
    profile = MakeProfile();
    // "levels"[n]."xp" reaches level n + 1; "levels"[L - 1] holds level L's rewards.
    config["levels"][0]["xp"] = 0;
    // With these entries 100 experience reaches level 2, 250 level 3 and 600 level 4. Four entries
    // make 4 the highest level.
    config["levels"][1]["xp"] = 100;
    config["levels"][1]["cash"] = 5;
    config["levels"][1]["coins"] = 50;
    config["levels"][2]["xp"] = 250;
    config["levels"][2]["coins"] = 70;
    config["levels"][3]["xp"] = 600;
    profile->SetConfigSource([this] { return &config; });
    profile->SetLevelUpHook([this](int32_t level) { levels.push_back(level); });
    ASSERT_EQ(profile->Load(), PlayerProfile::LoadResult::kLoaded);
    files->writes = 0;
  }
  // The profile's config source and level hook point at these two members, so they are declared
  // before the profile: members are destroyed in reverse order, and the profile goes first.
  Json::Value config;
  std::vector<int32_t> levels;
  std::unique_ptr<PlayerProfile> profile;
};

// 300 passes the thresholds 100 and 250 but not 600, so one call gains levels 2 and 3. The hook
// hears of each level in order, and the rewards are only queued; they are paid when
// ExecutePendingLevelUpRewards runs.
TEST_F(ProfileProgress, XpOverTwoThresholdsGainsTwoLevelsAndTheirRewardsPayOnce) {
  profile->AddXp(300);
  EXPECT_EQ(profile->GetLevel(), 3);
  EXPECT_EQ(levels, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(profile->GetInventory().GetPendingLevelUpRewards(), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(files->writes, 1);
  // Level 2's rewards are "levels"[1], level 3's "levels"[2]: one save for both.
  profile->ExecutePendingLevelUpRewards();
  // Level 2 brings 5 cash and 50 coins, level 3 brings 70 coins: 50 + 70 = 120. The second call
  // finds the queue empty and pays nothing.
  EXPECT_EQ(profile->GetInventory().GetCash(), 5);
  EXPECT_EQ(profile->GetInventory().GetCoins(), 120);
  EXPECT_EQ(files->writes, 2);
  profile->ExecutePendingLevelUpRewards();
  EXPECT_EQ(profile->GetInventory().GetCoins(), 120);
  // The table's length bounds the level; refused and saturated amounts.
  profile->AddXp(std::numeric_limits<int64_t>::max());
  // 300 plus the largest int64_t would overflow, so the experience stops at the largest int32_t.
  // The refused -50 afterwards must not lower it.
  EXPECT_EQ(profile->GetXp(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(profile->GetLevel(), 4);
  profile->AddXp(-50);
  EXPECT_EQ(profile->GetXp(), std::numeric_limits<int32_t>::max());
  // This profile has no config source, so its level 4 comes from the save and is not worked out
  // again from the experience.
  auto reloaded = MakeProfile();
  reloaded->Load();
  EXPECT_EQ(reloaded->GetLevel(), 4);
  EXPECT_EQ(reloaded->GetInventory().GetCoins(), 120);
}

// A level gained looks at the energy again: below a raised maximum the regeneration starts; a gain
// without a new level leaves the timer alone.
TEST_F(ProfileProgress, ALevelGainedStartsTheEnergyRegenerationBelowTheMaximum) {
  PlayerInventory& inventory = profile->GetInventory();
  inventory.SetEnergyRecoverySeconds(60);
  inventory.SetMaxEnergy(inventory.GetEnergy() + 3);
  // Raising the maximum leaves the energy 3 short, but that alone does not start the timer: -1
  // means no regeneration is running. Without this check the test could pass on a timer that was
  // already going.
  ASSERT_EQ(inventory.GetTimeLeftForEnergyRegeneration(), -1);
  profile->AddXp(50);  // no level yet
  EXPECT_EQ(profile->GetLevel(), 1);
  EXPECT_EQ(inventory.GetTimeLeftForEnergyRegeneration(), -1);
  // 50 + 50 is exactly level 2's threshold of 100, so reaching the value is enough; it need not be
  // exceeded.
  profile->AddXp(50);  // level 2
  ASSERT_EQ(profile->GetLevel(), 2);
  EXPECT_GT(inventory.GetTimeLeftForEnergyRegeneration(), 0);
}

// Every gain hands the new experience to the Game Center side of the links (which posts it while
// the Game Center player is signed in); a refused amount hands nothing.
TEST_F(ProfileProgress, GainedXpIsHandedToTheGameCenterBoard) {
  RecordingLiveOps links;
  profile->SetLiveOpsLinks(&links);
  profile->AddXp(120);
  profile->AddXp(0);
  profile->AddXp(-5);
  profile->AddXp(30);
  // The board gets the new total after each gain, not the gain: 120, then 120 + 30 = 150. The
  // calls with 0 and -5 leave no entry.
  EXPECT_EQ(links.gameCenterXp, (std::vector<int32_t>{120, 150}));
  // The fixture's profile outlives the local links object, so the pointer is taken back before the
  // object goes out of scope.
  profile->SetLiveOpsLinks(nullptr);
}

// Prepares everything a run's end collects from elsewhere: a current car for the use counter, a
// current quest for its best score, an emptied energy, the top speed on offer and the race time.
// All of it must land in a single save together with the run's own table.
TEST_F(ProfileProgress, ARunEndFoldsTheRunIntoTheLifetimeRecordInOneSave) {
  PlayerInventory& inventory = profile->GetInventory();
  inventory.AddCar("car_a");
  inventory.SetCurrentCar("car_a");
  profile->GetQuestProgress().SetCurrentQuest(kovo::String("q1"));
  inventory.ConsumeEnergy(inventory.GetEnergy());
  // The offers keep the highest finite speed: infinity is ignored and the later 90 does not
  // replace 120.
  profile->OfferTopSpeed(120.0f);
  profile->OfferTopSpeed(std::numeric_limits<float>::infinity());
  profile->OfferTopSpeed(90.0f);
  // Race time is added in milliseconds while the total play time reads in whole seconds, rounded
  // down: 59999 gives 59.
  profile->AddRaceTime(59999);
  // Cleared here because the preparation above may have saved on its own; the count is to cover
  // the run's end alone.
  files->writes = 0;
  RaceStats run;
  run.SetFloat(RaceStats::kMetersCovered, 812.5);
  run.SetInt(13, 2);
  profile->OnRaceFinished(run, 340.0, 6);
  EXPECT_EQ(files->writes, 1);
  // A reference, not a copy, so the checks after the second run see the updated lifetime table.
  const RaceStats& stats = profile->GetRaceStats();
  EXPECT_EQ(profile->GetTotalPlaytime(), 59u);
  EXPECT_EQ(stats.GetInt(RaceStats::kTimesEmptyEnergy), 1);
  EXPECT_DOUBLE_EQ(stats.Get(RaceStats::kBestDistance), 812.5);
  EXPECT_DOUBLE_EQ(stats.Get(RaceStats::kBestScore), 340.0);
  EXPECT_DOUBLE_EQ(stats.Get(RaceStats::kTotalScore), 340.0);
  EXPECT_EQ(stats.GetInt(RaceStats::kBestCombo), 6);
  EXPECT_FLOAT_EQ(stats.GetFloat(RaceStats::kTopSpeed), 120.0f);
  // The end of the run takes the candidate over as the record and sets it back to 0, so the next
  // run starts its own measurement. The stored record of 120 survives the second run, which offers
  // no speed.
  EXPECT_EQ(profile->GetTopSpeedCandidate(), 0.0f);
  EXPECT_EQ(stats.GetInt(13), 2);
  EXPECT_FLOAT_EQ(profile->GetQuestProgress().GetQuestBestScore(kovo::String("q1")), 340.0f);
  EXPECT_EQ(inventory.FindOwnedCar("car_a")->GetUseCounter(), 1);
  EXPECT_EQ(inventory.GetFavoriteCar(), "car_a");
  // A worse second run keeps the bests and sums the totals.
  profile->OnRaceFinished(run, 100.0, 2);
  // The second run scores 100: the best stays 340, the total becomes 340 + 100 = 440, and member
  // 13 goes from 2 to 4 because the same run table is folded in again.
  EXPECT_DOUBLE_EQ(stats.Get(RaceStats::kBestScore), 340.0);
  EXPECT_DOUBLE_EQ(stats.Get(RaceStats::kTotalScore), 440.0);
  EXPECT_EQ(stats.GetInt(RaceStats::kBestCombo), 6);
  EXPECT_EQ(stats.GetInt(13), 4);
  auto reloaded = MakeProfile();
  reloaded->Load();
  EXPECT_DOUBLE_EQ(reloaded->GetRaceStats().Get(RaceStats::kTotalScore), 440.0);
  EXPECT_FLOAT_EQ(reloaded->GetRaceStats().GetFloat(RaceStats::kTopSpeed), 120.0f);
  EXPECT_EQ(reloaded->GetInventory().FindOwnedCar("car_a")->GetUseCounter(), 2);
}

// A fresh install starts from the configuration's initial profile, else from its globals.
TEST_F(ProfileFiles, AFreshInventoryTakesTheConfiguredStartValues) {
  Json::Value config;
  config["globals"]["defaultCoins"] = 300;
  config["globals"]["defaultCash"] = 4;
  auto fromGlobals = MakeProfile();
  fromGlobals->SetConfigSource([&config] { return &config; });
  fromGlobals->Load();
  EXPECT_EQ(fromGlobals->GetInventory().GetCoins(), 300);
  EXPECT_EQ(fromGlobals->GetInventory().GetCash(), 4);
  EXPECT_EQ(fromGlobals->GetInventory().GetEnergy(), PlayerInventory::kStartEnergy);
  EXPECT_EQ(fromGlobals->GetLevel(), 1);
  EXPECT_EQ(fromGlobals->GetLicensePlateName(), "CORVANE O");
  // Both files have to go: with either the save or its backup left, the next profile could read
  // the first one's state instead of starting fresh.
  std::filesystem::remove(Path(savemanager::kSaveName));
  std::filesystem::remove(Path(savemanager::kBackupName));
  // The globals are still set to 300 and 4, so the results show that the initial profile wins. Its
  // unusable cash reads 0 and does not fall back to the globals' 4.
  config["game"]["init"]["inventory"]["coins"] = 1000;
  config["game"]["init"]["inventory"]["cash"] = "ten";  // a wrong type reads 0
  auto fromInit = MakeProfile();
  fromInit->SetConfigSource([&config] { return &config; });
  // Set before Load, because the fresh profile here starts with a full tank and needs to know its
  // size by then.
  fromInit->GetInventory().SetMaxEnergy(8);
  fromInit->Load();
  EXPECT_EQ(fromInit->GetInventory().GetCoins(), 1000);
  EXPECT_EQ(fromInit->GetInventory().GetCash(), 0);
  EXPECT_EQ(fromInit->GetInventory().GetEnergy(), 8);
}

TEST_F(ProfileProgress, CountersAndTheFreeEnergy) {
  profile->AddLostInARow();
  profile->AddLostInARow();
  profile->AddMissionWithoutPopup();
  // The two counters are separate: resetting the lost missions must leave the missions without a
  // popup at 1.
  EXPECT_EQ(profile->GetStat("getawayMissionsLostInARow"), 2);
  profile->ResetLostInARow();
  EXPECT_EQ(profile->GetStat("getawayMissionsLostInARow"), 0);
  EXPECT_EQ(profile->GetStat("missionsWithoutPopup"), 1);
  PlayerInventory& inventory = profile->GetInventory();
  inventory.SetMaxEnergy(8);
  profile->GrantFreeEnergy();
  EXPECT_EQ(inventory.GetEnergy(), 8);
  // Takes 3 of 8 so that a second fill would show. The energy stays at 5, yet the call is still
  // counted, hence 2 in the statistic.
  inventory.ConsumeEnergy(3);
  profile->GrantFreeEnergy();  // only the first one fills up
  EXPECT_EQ(inventory.GetEnergy(), 5);
  EXPECT_EQ(profile->GetStat("timesReceivedFreeEnergy"), 2);
  EXPECT_TRUE(profile->IsReviewEnabled());
  profile->DisableReview();
  EXPECT_FALSE(profile->IsReviewEnabled());
  int plateRefreshes = 0;
  profile->SetPlateChangeHook([&plateRefreshes] { ++plateRefreshes; });
  profile->SetLicencePlateName("kovo 7");
  // The name is stored in capitals, and one change tells the hook once.
  EXPECT_EQ(profile->GetLicensePlateName(), "KOVO 7");
  EXPECT_EQ(plateRefreshes, 1);
  files->writes = 0;
  profile->SetWeekPendingRewards("01_02_2026");
  // Setting the week that is already stored changes nothing and must not cost another write.
  profile->SetWeekPendingRewards("01_02_2026");
  EXPECT_EQ(files->writes, 1);
}

// Follows one balance through its limits: the largest int32_t plus 10 stays where it is, a
// negative grant is ignored, and a payment of 101 from 100 fails without taking part of it. Paying
// exactly 100 is allowed and empties the balance.
TEST_F(ProfileProgress, BalancesSaturateRefuseNegativesAndCountWhatIsSpent) {
  PlayerInventory& inventory = profile->GetInventory();
  inventory.AddCoins(std::numeric_limits<int32_t>::max());
  inventory.AddCoins(10);
  EXPECT_EQ(inventory.GetCoins(), std::numeric_limits<int32_t>::max());
  inventory.SetCoins(100);
  inventory.AddCoins(-50);
  EXPECT_EQ(inventory.GetCoins(), 100);
  // A negative payment is refused, since subtracting it would hand out 500 coins.
  EXPECT_FALSE(inventory.ConsumeCoins(-500));
  EXPECT_FALSE(inventory.ConsumeCoins(101));
  EXPECT_TRUE(inventory.ConsumeCoins(100));
  EXPECT_EQ(inventory.GetCoins(), 0);
  // Only the successful payment counts as spent; the refused ones and the direct SetCoins leave no
  // trace in the counter.
  EXPECT_EQ(inventory.GetConsumedCoins(), 100);
  // Energy stops at the maximum; a full tank changes nothing and saves nothing.
  inventory.SetMaxEnergy(5);
  files->writes = 0;
  inventory.AddEnergy(3);
  EXPECT_EQ(inventory.GetEnergy(), 5);
  EXPECT_EQ(files->writes, 0);
  // Boosts: false at 0 (never below).
  for (int32_t i = 0; i < kBoostCount; ++i) {
    const Boost boost = static_cast<Boost>(i);
    SCOPED_TRACE(BoostName(boost));
    EXPECT_FALSE(inventory.ConsumeBoost(boost));
    // The negative grant must be dropped, not booked: -3 + 1 would leave -2, and the ConsumeBoost
    // below would fail.
    inventory.AddBoost(boost, -3);
    inventory.AddBoost(boost, 1);
    EXPECT_TRUE(inventory.ConsumeBoost(boost));
    EXPECT_EQ(inventory.GetBoost(boost), 0);
  }
  // Golden parts up to the cap; a tier outside 1 to 5 adds nothing.
  inventory.SetGoldenCarPartCap(3, 1);
  EXPECT_TRUE(inventory.AddGoldenCarPart(3));
  files->writes = 0;
  // With the cap at 1 the second part is refused. A refusal reports false and leaves the write
  // count at 0, just like the tier outside the range.
  EXPECT_FALSE(inventory.AddGoldenCarPart(3));
  EXPECT_FALSE(inventory.AddGoldenCarPart(6));
  EXPECT_EQ(files->writes, 0);
  EXPECT_EQ(inventory.GetGoldenCarParts(3), 1);
}

// The purchases run one after another on the same inventory, so each row's numbers are the
// balances left by all the rows up to it. Inserting or reordering a row shifts the expectations of
// those below.
TEST_F(ProfileProgress, BuyItemPaysAndGrantsInOneSave) {
  PlayerInventory& inventory = profile->GetInventory();
  inventory.SetCoins(1000);
  inventory.SetCash(20);
  inventory.AddCar("car_a");
  inventory.SetCurrentCar("car_a");
  inventory.SetMaxEnergy(10);
  // An empty tank makes the 3 energy bought below visible; at a full one the maximum would swallow
  // them.
  inventory.ConsumeEnergy(inventory.GetEnergy());
  struct BuyCase {
    const char* name;
    StoreItem item;
    bool bought;
    int coins, cash, energy, nitro;
  };
  // Each item lists name, category, currency, price and quantity. The first row pays 5 of 20 cash
  // and adds 500 to 1000 coins; the second pays 200 of 1500 coins, its "Coins" showing that the
  // currency's case does not matter. Too little cash or a foreign currency changes nothing, but an
  // unknown category is still sold and kept as an item.
  const BuyCase cases[] = {
      {"coin pack for cash", {"pack_small", "coinPack", "cash", 5, 500}, true, 1500, 15, 0, 0},
      {"energy for coins", {"energy_refill", "energyRecovery", "Coins", 200, 3}, true, 1300, 15, 3, 0},
      {"a boost", {"fullNitro", "item", "coins", 100, 2}, true, 1200, 15, 3, 2},
      {"a paint", {"red", "color", "cash", 5, 1}, true, 1200, 10, 3, 2},
      {"exactly the cash left", {"pack_exact", "coinPack", "cash", 10, 100}, true, 1300, 0, 3, 2},
      {"short of cash", {"pack_big", "coinPack", "cash", 50, 5000}, false, 1300, 0, 3, 2},
      {"another currency", {"pack_big", "coinPack", "gems", 1, 5000}, false, 1300, 0, 3, 2},
      {"another category", {"hat", "wearable", "coins", 200, 1}, true, 1100, 0, 3, 2},
  };
  for (const BuyCase& c : cases) {
    SCOPED_TRACE(c.name);
    files->writes = 0;
    EXPECT_EQ(inventory.BuyItem(c.item), c.bought);
    // A purchase is one write for payment and grant together, and a refused one writes nothing.
    EXPECT_EQ(files->writes, c.bought ? 1 : 0);
    EXPECT_EQ(inventory.GetCoins(), c.coins);
    EXPECT_EQ(inventory.GetCash(), c.cash);
    EXPECT_EQ(inventory.GetEnergy(), c.energy);
    EXPECT_EQ(inventory.GetFullNitro(), c.nitro);
  }
  // The paint goes to the current car, which is why one was chosen before the purchases.
  EXPECT_EQ(inventory.FindOwnedCar("car_a")->currentVisual, "red");
  EXPECT_EQ(inventory.GetItemCount("hat"), 1);
  // The item count grows by the quantity, not by one per purchase: 500 for the pack, 1 for the
  // hat.
  EXPECT_EQ(inventory.GetItemCount("pack_small"), 500);
  auto reloaded = MakeProfile();
  reloaded->Load();
  EXPECT_EQ(reloaded->GetInventory().GetItemCount("hat"), 1);
  EXPECT_EQ(reloaded->GetInventory().GetFullNitro(), 2);
  // The spent totals add up the successful rows: 200 + 100 + 200 = 500 coins and 5 + 5 + 10 = 20
  // cash.
  EXPECT_EQ(reloaded->GetInventory().GetConsumedCoins(), 500);
  EXPECT_EQ(reloaded->GetInventory().GetConsumedCash(), 20);
  EXPECT_EQ(reloaded->GetInventory().GetCarVisualName("car_a", "first"), "red");
  // A car that is not owned has no paint of its own, so the caller's default comes back.
  EXPECT_EQ(reloaded->GetInventory().GetCarVisualName("car_b", "first"), "first");
}

// A stand-alone id form that drops the spaces, which lets "BlueStripe" match the configured "Blue
// Stripe".
std::string TestIdForm(std::string_view text) {
  std::string id;
  for (char c : text) {
    if (c != ' ') id += c;
  }
  return id;
}

TEST_F(ProfileProgress, DecalsByNameOrIdTokensAndTheLeague) {
  // The config source hands out a pointer to this same object, so decals added after the load are
  // still found.
  config["customization"]["decals"][0] = "Flames";
  config["customization"]["decals"][1] = "Blue Stripe";
  PlayerInventory& inventory = profile->GetInventory();
  inventory.SetIdForm(&TestIdForm);
  inventory.AddCar("car_a");
  inventory.SetCurrentCar("car_a");
  inventory.SetCash(10);
  EXPECT_TRUE(inventory.UnlockDecal("flames"));
  EXPECT_FALSE(inventory.UnlockDecal("FLAMES"));  // already unlocked: nothing changes
  EXPECT_TRUE(inventory.BuyItem({"BlueStripe", "decal", "cash", 4, 1}));
  // A decal's place in the configured array is its bit: "Flames" at 0 gives 1 and "Blue Stripe" at
  // 1 gives 2, together 3. Changing the array's order would therefore change what a saved mask
  // means.
  EXPECT_EQ(inventory.GetDecals(), 3u);
  EXPECT_EQ(inventory.FindOwnedCar("car_a")->currentDecal, "BlueStripe");
  EXPECT_TRUE(inventory.UnlockDecal("unknown"));  // not configured: the bit of the array's length
  EXPECT_EQ(inventory.GetDecals(), 3u | 4u);
  EXPECT_FALSE(inventory.ConsumeGangChangeToken());
  // The token lives among the item counts under this name; the gang change takes it from there and
  // fails when none is left.
  inventory.AddItemCount("gangChangeToken", 1);
  EXPECT_TRUE(inventory.ConsumeGangChangeToken());
  EXPECT_EQ(inventory.GetGangChangeTokens(), 0);
  EXPECT_EQ(inventory.GetLeagueRank(), 1);
  inventory.AddLeagueRank(2);
  EXPECT_EQ(inventory.GetLeagueRank(), 3);
  auto reloaded = MakeProfile();
  reloaded->Load();
  EXPECT_EQ(reloaded->GetInventory().GetDecals(), 7u);
  EXPECT_EQ(reloaded->GetInventory().GetLeagueRank(), 3);
}

TEST_F(ProfileProgress, TheSavedInventoryMembers) {
  PlayerInventory& inventory = profile->GetInventory();
  // Every boost and golden part a gift or the store grants survives a restart.
  for (int32_t i = 0; i < kBoostCount; ++i) inventory.AddBoost(static_cast<Boost>(i), i + 1);
  for (int32_t tier = 1; tier <= 5; ++tier) {
    // The cap is raised first so that tier 5 can take all of its five parts.
    inventory.SetGoldenCarPartCap(tier, 5);
    for (int32_t n = 0; n < tier; ++n) ASSERT_TRUE(inventory.AddGoldenCarPart(tier));
  }
  inventory.AddItemCount("gangChangeToken", 3);
  // Read from the disk, not from the live inventory, to check the member names the save uses.
  Json::Value saved = SavedDocument();
  EXPECT_EQ(saved["inventory"]["invincibility"], static_cast<int>(Boost::kInvincibility) + 1);
  EXPECT_EQ(saved["inventory"]["gangChangeToken"], 3);
  {
    auto restarted = MakeProfile();
    restarted->Load();
    const PlayerInventory& back = restarted->GetInventory();
    for (int32_t i = 0; i < kBoostCount; ++i) {
      EXPECT_EQ(back.GetBoost(static_cast<Boost>(i)), i + 1) << BoostName(static_cast<Boost>(i));
    }
    for (int32_t tier = 1; tier <= 5; ++tier) EXPECT_EQ(back.GetGoldenCarParts(tier), tier) << "tier " << tier;
    EXPECT_EQ(back.GetItemCount("goldenCarPartsT1"), 0) << "not an item count";
  }
  EXPECT_TRUE(saved["_inventoryItemState"]["licensePlates"].isArray());
  // A stored state without "consumedCoins" takes "inventory"."consumedCoins"; the boosts that
  // are only read come in.
  Json::Value document = Document(10, 0, 0);
  document["inventory"]["consumedCoins"] = 77;
  document["inventory"]["magnets"] = 4;
  document["inventory"]["fullNitro"] = "three";
  WriteSave(savemanager::kSaveName, document);
  auto reloaded = MakeProfile();
  reloaded->Load();
  EXPECT_EQ(reloaded->GetInventory().GetConsumedCoins(), 77);
  EXPECT_EQ(reloaded->GetInventory().GetMagnets(), 4);
  // A text where a number belongs reads as 0 and does not spoil the rest of the load: the magnets
  // beside it still arrive.
  EXPECT_EQ(reloaded->GetInventory().GetFullNitro(), 0);
  // The total went into its own counter and must not come in a second time as an item.
  EXPECT_EQ(reloaded->GetInventory().GetItemCount("consumedCoins"), 0);
}

}  // namespace
}  // namespace kovo::profile::testing

namespace kovo::profile::testing {
namespace {

// Quests by id with their type and next quest, as the quest manager would answer.
class FixtureCatalogue : public QuestCatalogue {
 public:
  // A quest has a reward unless its entry says otherwise, so the tables below spell out the third
  // value just for the one quest without any.
  struct Quest {
    std::string type, next;
    bool rewarded = true;
  };
  // An unknown id answers false and leaves the caller's type untouched, which is how a quest stays
  // outside the type filters.
  bool FindQuestType(const std::string& questId, std::string* type) override {
    const auto found = quests.find(questId);
    if (found == quests.end()) return false;
    *type = found->second.type;
    return true;
  }
  std::string GetNextQuest(const std::string& questId) override { return quests[questId].next; }
  int32_t GetCurrentTier() override { return tier; }
  // An empty start stands for no unlocked area.
  bool GetGetawayChainStart(std::string* questId) override {
    *questId = chainStart;
    return !chainStart.empty();
  }
  bool HasQuestReward(const std::string& questId) override { return quests[questId].rewarded; }
  std::map<std::string, Quest> quests;
  int32_t tier = 0;
  std::string chainStart;
};

TEST(QuestProgressRecord, MasksCountsBestsAndStars) {
  FixtureCatalogue catalogue;
  catalogue.quests = {{"ladder1", {"Ladder Run", ""}},     {"jump1", {"playground jump", ""}},
                      {"world1", {"World Tournament", ""}}, {"tut", {"Tutorial", ""}},
                      {"boss", {"BOSS FIGHT", ""}},         {"plain", {"", "", false}}};
  QuestProgress progress;
  progress.SetCatalogue(&catalogue);
  progress.SetCompletionCount(kovo::String("ladder1"), 3);
  progress.SetCompletionCount(kovo::String("jump1"), 0);  // completed for IsCompleted, not counted
  progress.SetCompletionCount(kovo::String("world1"), 2);
  progress.SetCompletionCount(kovo::String("unknown"), 5);  // skipped by every filter
  EXPECT_TRUE(progress.IsCompleted(kovo::String("jump1")));
  // All quests means no look at the type, so the unknown one counts here: three ids with a count
  // above 0, and 3 + 2 + 5 = 10 completions. With a type mask it drops out, and "jump1" at 0 never
  // adds to a count.
  EXPECT_EQ(progress.CountCompleted(QuestProgress::kAllQuests, true), 3);
  EXPECT_EQ(progress.CountCompleted(QuestProgress::kAllQuests, false), 10);
  EXPECT_EQ(progress.CountCompleted(QuestProgress::kLadderRun | QuestProgress::kPlaygroundJump, true), 1);
  EXPECT_EQ(progress.CountCompleted(QuestProgress::kWorldTournament, false), 2);
  const Json::Value empty(Json::objectValue);
  // Counts from the given object instead of the record's own, and an empty one gives 0.
  EXPECT_EQ(progress.CountCompleted(QuestProgress::kAllQuests, false, &empty), 0);
  progress.SetBestScore(kovo::String("ladder1"), 40.0);
  progress.SetBestScore(kovo::String("world1"), 90.0);
  progress.SetBestScore(kovo::String("unknown"), 500.0);
  // For all quests the second argument is the answer, even though 500 is stored; with a type mask
  // the best of the matching quests is taken.
  EXPECT_FLOAT_EQ(progress.GetBestScore(QuestProgress::kAllQuests, 7.0f), 7.0f);  // the lifetime best
  EXPECT_FLOAT_EQ(progress.GetBestScore(QuestProgress::kLadderRun, 7.0f), 40.0f);
  EXPECT_FLOAT_EQ(progress.GetBestScore(QuestProgress::kLadderRun | QuestProgress::kWorldTournament, 0.0f), 90.0f);
  // The total does include the unknown quest: 40 + 90 + 500 = 630.
  EXPECT_FLOAT_EQ(progress.GetTotalScore(QuestProgress::kAllQuests), 630.0f);
  EXPECT_FLOAT_EQ(progress.GetTotalScore(QuestProgress::kWorldTournament), 90.0f);
  progress.SetStars(kovo::String("ladder1"), 3);
  progress.SetStars(kovo::String("tut"), 2);
  progress.SetStars(kovo::String("boss"), 2);
  progress.SetStars(kovo::String("plain"), 1);  // no "questReward" entry
  progress.SetStars(kovo::String("unknown"), 1);
  // Only the 3 stars of "ladder1" count: the tutorial, the boss fight, the quest without a reward
  // and the unknown one are left out. Naming "tut" gives that quest's own 2 stars even so.
  EXPECT_EQ(progress.GetTotalStarsOf(nullptr, nullptr), 3);
  const std::string tut = "tut";
  EXPECT_EQ(progress.GetTotalStarsOf(nullptr, &tut), 2);
}

// The current quest is found by following the next ids from the chain's start to the first one not
// completed. Since "g3" leads back to "g1", the walk has to notice that it has come round, or it
// would never end once all three are done.
TEST(QuestProgressRecord, TheGetawayChainAndItsLoop) {
  FixtureCatalogue catalogue;
  catalogue.quests = {{"g1", {"Ladder Run", "g2"}}, {"g2", {"Ladder Run", "g3"}}, {"g3", {"Ladder Run", "g1"}}};
  QuestProgress progress;
  EXPECT_EQ(progress.GetCurrentGetAwayQuest(), "FINISHED");  // no catalogue, no area
  progress.SetCatalogue(&catalogue);
  EXPECT_EQ(progress.GetCurrentGetAwayQuest(), "FINISHED");  // no unlocked area
  catalogue.chainStart = "g1";
  EXPECT_EQ(progress.GetCurrentGetAwayQuest(), "g1");
  progress.IncrementCounter(kovo::String("g1"));
  progress.IncrementCounter(kovo::String("g2"));
  EXPECT_EQ(progress.GetCurrentGetAwayQuest(), "g3");
  progress.IncrementCounter(kovo::String("g3"));
  EXPECT_EQ(progress.GetCurrentGetAwayQuest(), "g1");  // all done and looping: the first repeated
  // Cutting the loop gives the same completed quests a real end, so the answer changes from the
  // repeated first quest to "FINISHED".
  catalogue.quests["g3"].next = "";
  EXPECT_EQ(progress.GetCurrentGetAwayQuest(), "FINISHED");
}

TEST(QuestProgressRecord, DaysSinceTheLastProgressAreClamped) {
  QuestProgress progress;
  Json::Value data;
  data["_completedMissions"]["q"] = 1;
  data["lastProgressDate"] = "2026-01-01 12:00:00";
  progress.Load(data);
  // The stored date as seconds since 1970, read as UTC. A day counts once it is full: 86399
  // seconds later is still 0, 86400 is 1.
  const int64_t noon = 1767268800;
  EXPECT_EQ(progress.GetDaysSinceLastProgress(noon + 86399), 0);
  EXPECT_EQ(progress.GetDaysSinceLastProgress(noon + 86400), 1);
  EXPECT_EQ(progress.GetDaysSinceLastProgress(0), 0);          // a server time of 0
  EXPECT_EQ(progress.GetDaysSinceLastProgress(noon - 5000), 0);  // behind the stored date
  Json::Value saved;
  progress.Save(saved);
  EXPECT_EQ(saved["lastProgressDate"], "2026-01-01 12:00:00");
  EXPECT_TRUE(saved["daysSinceLastProgress"].isIntegral());
  // Save is given no time, so the exact number of days cannot be fixed here; the test asks only
  // for a whole number that is not negative.
  EXPECT_GE(saved["daysSinceLastProgress"].asInt64(), 0);
  EXPECT_EQ(saved["currentGetAwayQuest"], "FINISHED");
  EXPECT_EQ(saved["currentTier"], 0);
  // Without "_completedMissions" the first four reset; the date stays.
  Json::Value bare;
  bare["_questsStars"]["q"] = 3;
  // Loads over a record that already has progress: "q" must lose its completion, and the 3 stars
  // in the document are not taken because the completed missions are missing.
  progress.Load(bare);
  EXPECT_FALSE(progress.IsCompleted(kovo::String("q")));
  EXPECT_EQ(progress.GetTotalStars(), 0);
  EXPECT_FALSE(progress.GetLastProgressDate().empty());
}

}  // namespace
}  // namespace kovo::profile::testing
