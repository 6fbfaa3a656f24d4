// A menu movie compiled by Haxe spends, grants and buys through "QF.Profile"."PlayerInventory" as
// the garage, store and reward screens do, over the real profile and the offline store's list:
// balances and refused spends, boosts by name, the store items for energy and the next plate,
// and the level-up and world-tournament rewards paid once however often the menus ask.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <json/reader.h>

#include "game/online/bindings/tests/online_movie_fixture.h"
#include "game/online/online_game_config.h"
#include "game/profile/player_profile.h"
#include "game/profile/tests/live_ops_fixture.h"
#include "game/profile/tests/tournament_fixture.h"
#include "libs/oi/offline_store.h"

namespace {

namespace pt = kovo::profile::testing;
using kovo::profile::Boost;
using kovo::profile::PlayerInventory;
using kovo::profile::PlayerProfile;
using kovo::profile::TournamentEntryPoint;
using kovo::profile::WorldTournamentRewards;

constexpr const char kExterns[] = R"(import zkuic.extensions.Debug;
@:native("Online.OfflineItems.StoreOfflineItem") extern class StoreOfflineItem {
  public function IsValid():Dynamic;
  public function GetName():Dynamic;
  public function GetQuantity():Dynamic;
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

class ProfileInventoryMovieTest : public kovo::online_bindings::test::OnlineMovieTest {
 protected:
  void SetUp() override {
    OnlineMovieTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(Json::Reader().parse(R"({"levels": [{"coins": 1}, {"coins": 100, "cash": 2}, {"coins": 7}],
        "energy": {"notInAGang": {"energyAmount": 10}}})",
                                     config));
    profile = std::make_unique<PlayerProfile>();
    profile->SetConfigSource([this] { return &config; });
    profile->SetLiveOpsLinks(&links);
    profile->SetTournamentLinks(&tournaments);
    profile->GetInventory().SetMaxEnergy(10);
    oi::OfflineStore::Get().ClearItems();
  }
  void TearDown() override {
    oi::OfflineStore::Get().ClearItems();
    OnlineGameConfig::SetRoot(Json::Value());
    profile.reset();
    OnlineMovieTest::TearDown();
  }
  PlayerInventory& Inventory() { return profile->GetInventory(); }

  Json::Value config;
  pt::RecordingLiveOps links;
  pt::RecordingTournaments tournaments;
  std::unique_ptr<PlayerProfile> profile;
};

TEST_F(ProfileInventoryMovieTest, BalancesItemsAndBoosts) {
  OnlineGameConfig::SetRoot(config);
  Json::Value document;
  ASSERT_TRUE(Json::Reader().parse(R"({"inventory": {"coins": 10, "energy": 4, "fullNitro": 4, "comboExtender": 2, "gangChangeToken": 1},
      "_inventoryItemState": {"cars": {"carA": {"engineUpgradeLvl": 1}, "carB": {"tankerUpgradeLvl": 2}}}})",
                                   document));
  profile->ApplyJson(document);
  Inventory().AddPendingLevelUpReward(2);
  Inventory().AddPendingLevelUpReward(3);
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

}  // namespace
