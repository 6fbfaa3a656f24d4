// A map-screen movie compiled by Haxe walks "QF.Game" as the map screens do: the areas with their
// entry points, each entry point's first and playable missions, a mission's costs, rewards and
// objectives, and the launch check, over the bindings tests' map of two areas; every answer is
// traced through "zkuic.extensions".

#include <memory>
#include <string>

#include "game/bindings/tests/bindings_test_support.h"
#include "game/bindings/tests/menu_movie_test_support.h"
#include "game/missions/tests/mission_test_world.h"

namespace {

// The program numbers its own output: ++row is passed as the last argument of Debug.trace, so the
// first line ends in 1 and the last in 11. A lost or doubled row therefore shifts the numbers
// after it. An entry point without a first mission would print "none", because IsValid is asked
// before GetQuestID.
constexpr const char kProgram[] = R"(import zkuic.extensions.Debug;
@:native("QF.Game.GameLogic") extern class GameLogic {
  public static function GetMapAreas():Array<Dynamic>;
  public static function GetQuestByID(id:String):Dynamic;
  public static function CanStartRace(mission:Dynamic):Float;
  public static function ConvertMetersToYards(metres:Float):Float;
}
class Main {
  static function main() {
    var row = 0;
    for (area in GameLogic.GetMapAreas()) {
      Debug.trace("area", area.GetName() + " tier " + area.GetTier() + " blocked " + area.IsBlocked() + " stars "
                  + area.GetStarCount() + "/" + area.GetMaxStarCount(), ++row);
      var points:Array<Dynamic> = area.GetEntryPoints();
      for (point in points) {
        var first = point.GetInitMission();
        var playable:Array<Dynamic> = point.GetPlayableMissionList();
        var ids = [];
        for (mission in playable) ids.push(mission.GetQuestID());
        Debug.trace("entry point", "type " + point.GetType() + " of " + point.GetMapArea().GetName() + ": first "
                    + (first.IsValid() ? first.GetQuestID() : "none") + ", playable " + ids.join(" ") + ", blocked "
                    + point.IsBlocked() + ", missions " + point.GetNumberOfMissions(), ++row);
      }
    }
    var mission = GameLogic.GetQuestByID("L1");
    Debug.trace("mission", mission.GetQuestID() + " tier " + mission.GetTierLvl() + " costs " + mission.GetCostCoins()
                + " coins " + mission.GetCostEnergy() + " energy, rewards " + mission.GetCoinsReward(1) + " "
                + mission.GetCoinsReward(2) + " " + mission.GetCoinsReward(3), ++row);
    var objectives:Array<Dynamic> = mission.GetObjectives();
    Debug.trace("objectives", objectives.length + ", the first of type " + objectives[0].GetType(), ++row);
    Debug.trace("CanStartRace", GameLogic.CanStartRace(mission) + " " + GameLogic.CanStartRace(GameLogic.GetQuestByID("Z1")), ++row);
    Debug.trace("no such mission", GameLogic.GetQuestByID("nothing").IsValid(), ++row);
  }
}
)";

// Area A's 12 stars are three for each of L1, L2, L3 and S1; its boss and daily runs add none. The
// looping ladder counts 3 missions, yet just L1 is playable while nothing is completed.
// CanStartRace answers 0 for L1, which may start, and 7 for Z1.
constexpr const char kExpected[] =
    "area, A tier 2 blocked false stars 0/12, 1\n"
    "entry point, type Ladder Run of A: first L1, playable L1, blocked false, missions 3, 2\n"
    "entry point, type Boss Fight of A: first B1, playable B1, blocked false, missions 1, 3\n"
    "entry point, type Daily Run of A: first D1, playable D1, blocked false, missions 1, 4\n"
    "entry point, type Side Run of A: first S1, playable S1, blocked true, missions 1, 5\n"
    "area, Z tier 5 blocked true stars 0/3, 6\n"
    "entry point, type Ladder Run of Z: first Z1, playable Z1, blocked true, missions 1, 7\n"
    "mission, L1 tier 1 costs 10 coins 1 energy, rewards 100 200 300, 8\n"
    "objectives, 3, the first of type 1, 9\n"
    "CanStartRace, 0 7, 10\n"
    "no such mission, false, 11\n";

class MapMovieTest : public bindings_test::MenuMovieTest {
 protected:
  // The base set-up may skip the test, and a skip there does not stop this method, hence the check
  // before the missions are built.
  void SetUp() override {
    MenuMovieTest::SetUp();
    if (IsSkipped()) return;
    missions = std::make_unique<mission_test::Missions>(bindings_test::MapConfig());
    // The car is both selected here and added to the inventory below, so the launch check of L1
    // finds a car to race with.
    missions->world.selectedCar = "redFox";
    kovo::profile::PlayerInventory& inventory = missions->profile.GetInventory();
    // Adding the difference makes the energy exactly 100, whatever the profile starts with, and
    // the coins likewise 1000. L1 costs 1 energy and 10 coins, so it can be paid.
    inventory.AddEnergy(100 - inventory.GetEnergy());
    inventory.AddCoins(1000 - inventory.GetCoins());
    inventory.AddCar("redFox");
    // Refreshed last, so that the map's state is worked out from the filled profile.
    missions->manager->RefreshMapProgress();
  }
  // The missions go before the base fixture is torn down. This runs after a skipped set-up too,
  // when the pointer is still null and reset does nothing.
  void TearDown() override {
    missions.reset();
    MenuMovieTest::TearDown();
  }

  std::unique_ptr<mission_test::Missions> missions;
};

// The whole trace is compared as one text, so the order of areas and entry points counts as much
// as their values.
TEST_F(MapMovieTest, AMapScreenMovieWalksTheAreasEntryPointsAndMissions) {
  // The ladder of A loops L1 -> L2 -> L3; its side run and the whole area Z are locked; Z1's car
  // is under Z's tier (7).
  EXPECT_EQ(RunMovie(kProgram), kExpected);
}

}  // namespace
