// A menu movie compiled by Haxe spends, grants and buys through "QF.Profile"."PlayerInventory" as
// the garage, store and reward screens do, over the real profile and the offline store's list:
// balances and refused spends, boosts by name, the store items for energy and the next plate,
// and the level-up and world-tournament rewards paid once however often the menus ask.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include <json/reader.h>

#include "game/online/bindings/tests/profile_movie_fixture.h"
#include "game/online/online_game_config.h"
#include "game/profile/player_profile.h"
#include "game/profile/tests/live_ops_fixture.h"
#include "game/profile/tests/tournament_fixture.h"
#include "libs/oi/offline_store.h"

namespace {

namespace pt = kovo::profile::testing;
using kovo::profile::Boost;
using kovo::profile::PlayerInventory;
using kovo::profile::TournamentEntryPoint;
using kovo::profile::WorldTournamentRewards;

// Put in front of each program in this file. It has to come first, since Haxe accepts an import
// only ahead of the type declarations. The members are bound by name, so their spelling,
// GetPendingWorldTournanmentRewards included, is part of the binding. A leading ? lets a program
// leave the argument out, which the programs use to try calls without an amount, name or item.
constexpr const char kExterns[] = R"(import zkuic.extensions.Debug;
@:native("Online.OfflineItems.StoreOfflineItem") extern class StoreOfflineItem {
  public function IsValid():Dynamic;
  public function GetName():Dynamic;
  public function GetAmount():Dynamic;
}
@:native("Online.OfflineItems.StoreOfflineItemArray") extern class StoreOfflineItemArray {
  public function GetItemByName(name:Dynamic):StoreOfflineItem;
}
@:native("Online.OfflineItems.OfflineStore") extern class OfflineStore {
  public function new();
  public function GetOfflineItemList():StoreOfflineItemArray;
}
@:native("QF.Profile.PlayerInventory") extern class PlayerInventory {
  public function new();
  public function GetCoins():Dynamic;
  public function GetCash():Dynamic;
  public function GetMagnets():Dynamic;
  public function GetCoinMultipliers():Dynamic;
  public function GetReplacementCars():Dynamic;
  public function GetBoosts(?name:Dynamic):Dynamic;
  public function GetGangChangeTokens():Dynamic;
  public function AddCoins(?amount:Dynamic):Void;
  public function AddCash(?amount:Dynamic):Void;
  public function AddMagnets(?amount:Dynamic):Void;
  public function AddCoinMultipliers(?amount:Dynamic):Void;
  public function AddReplacementCars(?amount:Dynamic):Void;
  public function AddEnergy(?amount:Dynamic):Void;
  public function ConsumeCoins(?amount:Dynamic):Dynamic;
  public function ConsumeCash(?amount:Dynamic):Dynamic;
  public function ConsumeMagnet():Dynamic;
  public function ConsumeCoinMultiplier():Dynamic;
  public function ConsumeReplacementCar():Dynamic;
  public function ConsumeGangChangeToken():Dynamic;
  public function GetEnergy():Dynamic;
  public function GetMaxEnergy():Dynamic;
  public function GetTimeLeftForEnergyRegeneration():Dynamic;
  public function GetRestoreEnergyItem():StoreOfflineItem;
  public function GetCarCount():Dynamic;
  public function GetCarUpgradeCount():Dynamic;
  public function ExecutePendingLevelUpRewards():Void;
  public function GetPendingWorldTournanmentRewards():Dynamic;
  public function ExecutePendingWorldTournanmentRewards():Void;
  public function BuyItem(?item:Dynamic):Dynamic;
  public function GetLicensePlates():Dynamic;
  public function GetNextLicensePlateOfflineItem():StoreOfflineItem;
}
)";

// Everything runs in main, so the profile has to be filled before the movie opens. The steps build
// on each other: coins go from 10 to 60 with the add, to 40 with the spend, and the level-up
// rewards are added to those 40. Moving a step changes the numbers of the lines after it.
constexpr const char kBalancesProgram[] = R"(class Main {
  static function main() {
    var i = new PlayerInventory();
    Debug.trace("start", i.GetCoins() + " " + i.GetCash() + " " + i.GetEnergy() + " " + i.GetMaxEnergy(), 1);
    i.AddCoins();
    i.AddCoins(0);
    i.AddCoins(-5);
    i.AddCash();
    Debug.trace("unchanged", i.GetCoins() + " " + i.GetCash(), 2);
    i.AddCoins(50);
    i.AddCash(3);
    i.AddEnergy();
    i.AddEnergy(100);
    Debug.trace("added", i.GetCoins() + " " + i.GetCash() + " " + i.GetEnergy(), 3);
    Debug.trace("spend", i.ConsumeCoins(1000) + " " + i.GetCoins() + " " + i.ConsumeCoins(20) + " " + i.GetCoins() + " " +
                         i.ConsumeCash(4) + " " + i.ConsumeCash(3) + " " + i.GetCash() + " " + i.ConsumeCoins(), 4);
    i.AddMagnets(2);
    i.AddCoinMultipliers();
    i.AddReplacementCars(1);
    Debug.trace("items", i.GetMagnets() + " " + i.GetCoinMultipliers() + " " + i.GetReplacementCars() + " " +
                         i.ConsumeMagnet() + " " + i.ConsumeCoinMultiplier() + " " + i.ConsumeReplacementCar() + " " +
                         i.GetMagnets() + " " + i.GetReplacementCars(), 5);
    Debug.trace("boosts", i.GetBoosts("fullNitro") + " " + i.GetBoosts("FULLNITRO") + " " + i.GetBoosts("comboextender") + " " +
                          i.GetBoosts("magnets") + " " + i.GetBoosts() + " " + i.GetBoosts(7), 6);
    Debug.trace("tokens", i.GetGangChangeTokens() + " " + i.ConsumeGangChangeToken() + " " + i.ConsumeGangChangeToken() + " " + i.GetGangChangeTokens(), 7);
    Debug.trace("cars", i.GetCarCount() + " " + i.GetCarUpgradeCount(), 8);
    var rewards:Dynamic = i.GetPendingWorldTournanmentRewards();
    Debug.trace("world", rewards == null ? "none" : "list", 9);
    i.ExecutePendingLevelUpRewards();
    i.ExecutePendingLevelUpRewards();
    Debug.trace("levelups", i.GetCoins() + " " + i.GetCash(), 10);
  }
}
)";

// Adds a small configuration and an empty offline store to the profile fixture. Tests put their
// own balances in with ApplyJson and may extend config afterwards.
class ProfileInventoryMovieTest : public kovo::online_bindings::test::ProfileMovieTest {
 protected:
  void SetUp() override {
    ProfileMovieTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so without this check the lines
    // below would run on a fixture that was not built.
    if (IsSkipped()) return;
    // Position in levels is the level less one: level 2 pays 100 coins and 2 cash, level 3 pays 7
    // coins.
    ASSERT_TRUE(Json::Reader().parse(R"({"levels": [{"coins": 1}, {"coins": 100, "cash": 2}, {"coins": 7}],
        "energy": {"notInAGang": {"energyAmount": 10}}})",
                                     config));
    // Hands out the address of the member, not a copy, so what a test adds to config later is seen
    // by the profile. The world tournament test relies on this.
    profile->SetConfigSource([this] { return &config; });
    // The ceiling that the balances test reaches: energy 4 plus 100 stops at 10.
    profile->GetInventory().SetMaxEnergy(10);
    // The store is shared by the process, so it is emptied both before and after each test; a list
    // left behind would give the "empty" and "invalid" cases an item to find.
    oi::OfflineStore::Get().ClearItems();
  }
  void TearDown() override {
    oi::OfflineStore::Get().ClearItems();
    ProfileMovieTest::TearDown();
  }
  PlayerInventory& Inventory() { return profile->GetInventory(); }

  Json::Value config;
};

// Plays the whole balances program over one prepared profile. Fields absent from the document,
// such as cash and magnets, start at 0 in the traces.
TEST_F(ProfileInventoryMovieTest, BalancesItemsAndBoosts) {
  OnlineGameConfig::SetRoot(config);
  Json::Value document;
  // fullNitro and comboExtender give GetBoosts something to find in different letter case. The two
  // cars have upgrade levels 1 and 2, and the "cars" line adds them up to 3.
  ASSERT_TRUE(Json::Reader().parse(R"({"inventory": {"coins": 10, "energy": 4, "fullNitro": 4, "comboExtender": 2, "gangChangeToken": 1},
      "_inventoryItemState": {"cars": {"carA": {"engineUpgradeLvl": 1}, "carB": {"tankerUpgradeLvl": 2}}}})",
                                   document));
  profile->ApplyJson(document);
  // Queued before the movie starts; the program then asks for the payment twice. 40 coins left
  // after the spends plus 100 and 7 make 147, and the cash goes from 0 to 2. A second payment
  // would show 254 and 4.
  Inventory().AddPendingLevelUpReward(2);
  Inventory().AddPendingLevelUpReward(3);
  // In the "boosts" line "magnets" gives null although one magnet is left at that point: GetBoosts
  // does not answer for it, and GetMagnets does. A missing name and a number give null as well.
  EXPECT_EQ(RunMovie(std::string(kExterns) + kBalancesProgram),
            "start, 10 0 4 10, 1\n"
            "unchanged, 10 0, 2\n"
            // Energy stops at the maximum.
            "added, 60 3 10, 3\n"
            // A spend above the balance changes nothing; one without an amount spends 0.
            "spend, false 60 true 40 false true 0 true, 4\n"
            // An add without an amount adds nothing; a use with none left is refused.
            "items, 2 0 1 true false true 1 0, 5\n"
            "boosts, 4 4 2 null null null, 6\n"
            "tokens, 1 true false 0, 7\n"
            "cars, 2 3, 8\n"
            "world, none, 9\n"
            // Levels 2 and 3 pay once, however often the menus ask.
            "levelups, 147 2, 10\n");
}

constexpr const char kStoreProgram[] = R"(class Main {
  static function item(store:StoreOfflineItem):String {
    return store.IsValid() ? store.GetName() + "/" + store.GetAmount() : "invalid";
  }
  static function main() {
    var i = new PlayerInventory();
    Debug.trace("empty", item(i.GetRestoreEnergyItem()) + " " + item(i.GetNextLicensePlateOfflineItem()) + " " + i.BuyItem() + " " + i.BuyItem(7), 1);
    flash.Lib.current.addEventListener("enterFrame", onFrame);
  }
  // The test names each step by the magnets it gives.
  static var step:Dynamic = 0;
  static function onFrame(event:Dynamic) {
    var magnets:Dynamic = new PlayerInventory().GetMagnets();
    if (magnets == step) return;
    step = magnets;
    if (magnets == 1) withStore();
    if (magnets == 2) afterNewList();
  }
  // Once the store's list is in.
  static function withStore() {
    var i = new PlayerInventory();
    var plates:Array<Dynamic> = i.GetLicensePlates();
    Debug.trace("store", item(i.GetRestoreEnergyItem()) + " " + item(i.GetNextLicensePlateOfflineItem()) + " [" + plates.join(",") + "]", 2);
    var energy = i.GetRestoreEnergyItem();
    var broken = new OfflineStore().GetOfflineItemList().GetItemByName("brokenPack");
    Debug.trace("buy", i.BuyItem(energy) + " " + i.GetCoins() + " " + i.GetEnergy() + " " + i.BuyItem(energy) + " " + i.GetCoins() + " " +
                       broken.IsValid() + " " + i.BuyItem(broken) + " " + i.GetCoins(), 3);
    kept = energy;
  }
  // After the store replaced its list: the old view buys nothing.
  static function afterNewList() {
    var i = new PlayerInventory();
    Debug.trace("old", kept.IsValid() + " " + i.BuyItem(kept) + " " + i.GetCoins(), 4);
  }
  static var kept:StoreOfflineItem;
}
)";

// An item with a single category and a single billing method, priced in coins. quantity is what
// GetAmount returns: the energy given by a recovery item, or the plate's number in the choice of
// the next plate.
oi::StoreOfflineItem StoreItem(const std::string& name, const std::string& category, int32_t quantity, float coins) {
  return oi::StoreOfflineItem(name, {category}, quantity, {oi::StoreBillingMethod({{"coins", coins}})});
}

// The list is set while the movie is already open, so the same menu sees an empty store, a full
// one and a replaced one.
TEST_F(ProfileInventoryMovieTest, TheStoreItemsForEnergyAndTheNextPlate) {
  OnlineGameConfig::SetRoot(config);
  Json::Value document;
  // 30 coins pay for the energy item at 20 once and not twice. The two plates owned make the plate
  // of quantity 2 the next one.
  ASSERT_TRUE(Json::Reader().parse(R"({"inventory": {"coins": 30, "energy": 2},
      "_inventoryItemState": {"licensePlates": ["KOVO 1", "KOVO 2"]}})",
                                   document));
  profile->ApplyJson(document);
  auto menu = OpenMovie(std::string(kExterns) + kStoreProgram);
  ASSERT_NE(menu, nullptr) << failure;
  // With 2 plates owned, of the plates of quantities 1, 2 and 3 the one of 2 is next; an item
  // whose second category is the plates' is none.
  oi::OfflineStore::Get().SetItems({StoreItem("plate1", "licensePlate", 1, 5), StoreItem("other", "color", 2, 5),
                                    oi::StoreOfflineItem("notPlate", {"skip", "licensePlate"}, 2, {}),
                                    StoreItem("plate2", "licensePlate", 2, 5), StoreItem("plate3", "licensePlate", 3, 5),
                                    StoreItem("notInAGangrecovery", "energyRecovery", 5, 20),
                                    StoreItem("brokenPack", "coinPack", 100, std::nanf(""))});
  // Signals the movie that the list is ready: the count goes from 0 to 1 and the next frame runs
  // withStore. The items have to be in place first, because that step runs once for this count.
  Inventory().AddBoost(Boost::kMagnets, 1);
  menu->Update(34);
  // The new list holds an item with the same name, amount and price, yet the kept view is invalid
  // and buys nothing. A view belongs to the list it was taken from and does not find its item
  // again by name.
  oi::OfflineStore::Get().SetItems({StoreItem("notInAGangrecovery", "energyRecovery", 5, 20)});
  // Raises the count to 2, which starts afterNewList.
  Inventory().AddBoost(Boost::kMagnets, 1);
  menu->Update(34);
  // The purchase takes coins from 30 to 10 and energy from 2 to 7; the second is refused because
  // 20 is more than 10. The broken item answers true to IsValid and is still refused, so validity
  // says nothing about the price.
  EXPECT_EQ(Traces(),
            "empty, invalid invalid false false, 1\n"
            "store, notInAGangrecovery/5 plate2/2 [KOVO 1,KOVO 2], 2\n"
            // The second purchase is refused by the balance and changes nothing, as is an item whose
            // price is no number.
            "buy, true 10 7 false 10 true false 10, 3\n"
            "old, false false 10, 4\n");
}

// Feeds different plate counts and list orders to the choice of the next plate, with a new movie
// for each row. The answer depends on the order as well as on the quantities: with 2 owned, {3, 1}
// keeps the first plate, while {3, 2, 1} moves on to the exact match.
TEST_F(ProfileInventoryMovieTest, NextPlateCandidates) {
  const struct {
    int owned;
    // In the order of the store's list, which matters because the first plate is the one that
    // stays when no other fits better.
    std::vector<int32_t> quantities;
    // The text traced by the movie, name and amount, or "invalid" when the store has no plate.
    const char* next;
  } kCases[] = {
      {2, {1, 2, 3}, "plate2/2"},
      {0, {3, 1, 2}, "plate3/3"},   // nothing owned: the first plate stays
      {5, {1, 3, 2}, "plate3/3"},   // more owned than any: the greatest
      {2, {3, 1}, "plate3/3"},      // fewer owned than the first: it stays
      {2, {3, 2, 1}, "plate2/2"},   // the quantity owned wins over a greater first one
      {1, {}, "invalid"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.next);
    Json::Value document;
    document["inventory"]["coins"] = 0;
    // Written even when nothing is owned, so that row hands the profile an empty list and not a
    // document without one.
    document["_inventoryItemState"]["licensePlates"] = Json::Value(Json::arrayValue);
    // The plates may share one text because their number is what counts: two times "P" is two
    // plates owned, and the first row then expects plate2.
    for (int plate = 0; plate < c.owned; ++plate) document["_inventoryItemState"]["licensePlates"].append("P");
    profile->ApplyJson(document);
    std::vector<oi::StoreOfflineItem> items;
    for (int32_t quantity : c.quantities) {
      items.push_back(StoreItem("plate" + std::to_string(quantity), "licensePlate", quantity, 1));
    }
    // Set before the movie runs, since this program asks for the plate in main and has no later
    // step.
    oi::OfflineStore::Get().SetItems(items);
    // The rows trace into the same host, and each expects a single line, so the line of the row
    // before is dropped.
    host.lines.clear();
    EXPECT_EQ(RunMovie(std::string(kExterns) + R"(class Main {
  static function main() {
    var s = new PlayerInventory().GetNextLicensePlateOfflineItem();
    Debug.trace("next", s.IsValid() ? s.GetName() + "/" + s.GetAmount() : "invalid", 1);
  }
}
)"),
              std::string("next, ") + c.next + ", 1\n");
  }
}

// Reads the pending list first, because paying empties it: afterwards the getter returns null,
// traced as "none". Paying twice in a row shows that the second call finds nothing left, as the
// cash would otherwise rise by 14 and not 7.
constexpr const char kWorldProgram[] = R"(class Main {
  static function main() {
    var i = new PlayerInventory();
    var rewards:Array<Dynamic> = i.GetPendingWorldTournanmentRewards();
    Debug.trace("pending", rewards.map(function(r) return r.tier + ":" + r.prize + " " + r.currency).join(", "), 1);
    i.ExecutePendingWorldTournanmentRewards();
    i.ExecutePendingWorldTournanmentRewards();
    var after:Dynamic = i.GetPendingWorldTournanmentRewards();
    Debug.trace("paid", i.GetCoins() + " " + i.GetCash() + " " + (after == null ? "none" : "list"), 2);
  }
}
)";

// The rewards of a finished world week, known once the player's rank on every world board of the
// week is read, shown to the menus and paid once however often they ask.
TEST_F(ProfileInventoryMovieTest, PendingWorldTournamentRewardsArePaidOnce) {
  // Midnight UTC at the start of that Monday. The clocks are set 100 seconds past it, so the week
  // that began on 13 May 2013 has just ended and its rewards can be due.
  constexpr int64_t kMonday20May2013 = 1369008000;
  Json::Value world(Json::objectValue);
  // The pairs are rank and prize. Rank 2 in tier 1 earns 0.3 coins and rank 1 in tier 2 earns 7
  // cash, which are the two rewards the movie lists.
  world["a"]["01_01_2013"].append(pt::TierBlock(1, {{1, 500}, {2, 0.3}}, "coins"));
  world["a"]["01_01_2013"].append(pt::TierBlock(2, {{1, 7}}, "cash"));
  config["tournamentBalancing"]["worldTournament"] = world;
  profile->SetClock(kMonday20May2013 + 100);
  // The profile and the tournament link each have their own time, and both are set to the same
  // moment.
  tournaments.serverTime = kMonday20May2013 + 100;
  // One board for each tier. Both names and the week form the keys of the ranges below, as in
  // "World Tour_Harbour_13_05_2013", so renaming a board means changing its key too.
  tournaments.entryPoints = {TournamentEntryPoint{"World Tour", "Harbour", 1, TournamentEntryPoint::kWorld, false},
                             TournamentEntryPoint{"World Run", "Hills", 2, TournamentEntryPoint::kWorld, false}};
  // The last value is the player's rank, 2 here and 1 on the other board. It picks the prize from
  // the tier's pairs.
  tournaments.ranges["World Tour_Harbour_13_05_2013"] = {kovo::profile::kRangeLoaded, true, 2};
  tournaments.ranges["World Run_Hills_13_05_2013"] = {kovo::profile::kRangeLoaded, true, 1};
  profile->SetWeekPendingRewards("13_05_2013");
  profile->GetWorldTournamentRewards().Update(16);
  profile->GetWorldTournamentRewards().Update(16);
  // Checked before the movie starts, because the program maps over the pending list at once and
  // would find null there if no reward were waiting.
  ASSERT_EQ(profile->GetWorldTournamentRewards().GetState(), WorldTournamentRewards::kRewardsPending);
  // The balances are read beforehand, so the expectation does not depend on what the profile
  // starts with. The cash rises by 7; the coins stay as they are, since a prize of 0.3 adds no
  // whole coin to an integer balance.
  const int32_t coins = Inventory().GetCoins();
  const int32_t cash = Inventory().GetCash();
  const std::string traced = RunMovie(std::string(kExterns) + kWorldProgram);
  // The prize is rounded to single precision.
  EXPECT_EQ(traced, "pending, 1:0.30000001192093 coins, 2:7 cash, 1\n"
                    "paid, " + std::to_string(coins) + " " + std::to_string(cash + 7) + " none, 2\n");
}

}  // namespace
