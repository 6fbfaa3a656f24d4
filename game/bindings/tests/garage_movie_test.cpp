// A menu movie compiled by Haxe uses "QF.Cars" as the garage screens do: it declares Garage and
// CarInfo as externs of their package, lists, orders and buys cars over a showroom of definitions
// and a catalogue in the game configuration, and traces every answer through "zkuic.extensions".

#include <memory>
#include <string>
#include <vector>

#include "game/bindings/tests/menu_movie_test_support.h"
#include "game/cars/garage.h"
#include "data/writers/car_record_writer.h"
#include "game/cars/tests/car_record_set.h"
#include "game/missions/tests/mission_test_world.h"
#include "libs/oi/offline_store.h"

namespace {

namespace ct = kovo::cars::test;

// Each row calls one member and traces (member, answer, row number).
constexpr const char kProgram[] = R"(import zkuic.extensions.Debug;
@:native("QF.Cars.Garage") extern class Garage {
  public static function GetCarInfoList(type:String, brand:String, order:Float, tier:Float, ownership:Float):Array<Dynamic>;
  public static function GetBrandList(tier:Float, ownership:Float):Array<Dynamic>;
  public static function GetCategoryList():Array<Dynamic>;
  public static function GetBrandLogo(brand:String):String;
  public static function GetMinStatForTier(tier:Float, stat:Float):Float;
  public static function SelectCar(name:String):Void;
  public static function GetCarInfoByCarName(id:String):Dynamic;
  public static function OnEnterMyCars(cars:Array<Dynamic>):Void;
}
@:native("QF.Cars.CarInfo") extern class CarInfo {
  public static var ERROR_NOT_ENOUGH_CASH:Float;
  public function GetName():String;
  public function GetBrandName():String;
  public function GetTier():Float;
  public function IsOwned():Bool;
  public function Buy(method:Float):Float;
  public function GetThumbnailPath():String;
  public function GetLogoPath():String;
  public function GetTimeLeftForCar():Float;
  public function SkipCarWaitingTime():Float;
  public function Upgrade(type:Float, method:Float):Float;
  public function GetSoftPrice():Float;
}
class Main {
  static function names(cars:Array<Dynamic>):String {
    var out = [];
    for (car in cars) out.push(car.GetName());
    return out.join(" ");
  }
  static function main() {
    Debug.trace("GetCarInfoList", names(Garage.GetCarInfoList("", "", 1, 0, 0)), 1);
    Debug.trace("GetCarInfoList", names(Garage.GetCarInfoList("", "", 0, 0, 2)), 2);
    Debug.trace("GetBrandList", Garage.GetBrandList(0, 0).join(" "), 3);
    Debug.trace("GetCategoryList", Garage.GetCategoryList().join(" "), 4);
    Debug.trace("GetBrandLogo", Garage.GetBrandLogo("Big Brand"), 5);
    Debug.trace("GetMinStatForTier", Garage.GetMinStatForTier(7, 1), 6);
    var car:CarInfo = Garage.GetCarInfoByCarName("blueJay");
    Debug.trace("GetName", car.GetName() + " of " + car.GetBrandName() + ", tier " + car.GetTier(), 7);
    Debug.trace("GetSoftPrice", car.GetSoftPrice(), 8);
    Debug.trace("Buy", car.Buy(1) == CarInfo.ERROR_NOT_ENOUGH_CASH, 9);
    Debug.trace("Buy", car.Buy(0) + ", owned " + car.IsOwned(), 10);
    Debug.trace("Buy", car.Buy(0), 11);
    Debug.trace("GetThumbnailPath", car.GetThumbnailPath() + " " + car.GetLogoPath(), 12);
    Debug.trace("GetTimeLeftForCar", car.GetTimeLeftForCar() + " " + car.SkipCarWaitingTime(), 13);
    Debug.trace("Upgrade", car.Upgrade(0, 0), 14);
    var mixed:Array<Dynamic> = [car, {GetName: "impostor"}];
    Garage.OnEnterMyCars(mixed);
    Debug.trace("OnEnterMyCars", "done", 15);
  }
}
)";

// One line per trace, numbered by the row that made it. Row 1 orders by brand with case ignored:
// alpha, Beta, Big Brand. Row 2 asks for cars not owned, by index: betaCar 0, blueJay 1. Row 6
// gets -1 as no car has tier 7. Row 9 pays with cash, of which there is none, row 10 with coins,
// and row 11 is refused because the car is owned by then.
constexpr const char kExpected[] =
    "GetCarInfoList, alphaCar betaCar blueJay, 1\n"
    "GetCarInfoList, betaCar blueJay, 2\n"
    "GetBrandList, alpha Beta Big Brand, 3\n"
    "GetCategoryList, Muscle sport, 4\n"
    "GetBrandLogo, logo_Big_Brand.png, 5\n"
    "GetMinStatForTier, -1, 6\n"
    "GetName, blueJay of Big Brand, tier 2, 7\n"
    "GetSoftPrice, 500, 8\n"
    "Buy, true, 9\n"
    "Buy, 0, owned true, 10\n"
    "Buy, 1, 11\n"
    "GetThumbnailPath, thumb_blueJay.png logo_Big_Brand.png, 12\n"
    "GetTimeLeftForCar, -1 0, 13\n"
    "Upgrade, 2, 14\n"
    "OnEnterMyCars, done, 15\n";

// Sets up a player with known money, a store and a showroom before the movie runs. The movie
// changes this state as it goes, so the rows of the program build on each other.
class GarageMovieTest : public bindings_test::MenuMovieTest {
 protected:
  void SetUp() override {
    MenuMovieTest::SetUp();
    // A skip in the base's set-up only returns from that function, so it is asked for again here
    // before anything is built.
    if (IsSkipped()) return;
    Json::Value root;
    const struct {
      const char* id;
      const char* brand;
      int tier;
      unsigned index;
      const char* type;
    } cars[] = {{"blueJay", "Big Brand", 2, 1, "sport"}, {"alphaCar", "alpha", 1, 3, "Muscle"},
                {"betaCar", "Beta", 1, 0, "sport"}};
    std::vector<ct::Record> records;
    for (const auto& car : cars) {
      Json::Value& entry = root["cars"][car.id];
      entry["carName"] = car.id;
      entry["brand"] = car.brand;
      entry["tier"] = "Tier " + std::to_string(car.tier);
      entry["index"] = car.index;
      entry["type"] = car.type;
      // Each car gets a definition, so none has to count as downloadable content; the entity name
      // is the car id with "Def_" in front.
      records.push_back({"CarDef", std::string("Def_") + car.id, {ct::Text("CarName", car.id), ct::Bool("AvailableInGame", true)}});
    }
    // Takes the catalogue, so the root has to be complete by now.
    missions = std::make_unique<mission_test::Missions>(root);
    // Car lists are empty while the tutorial is unfinished, which would leave the first two rows
    // blank.
    missions->profile.GetQuestProgress().IncrementCounter(kovo::String("Tutorial_step_2"));
    kovo::profile::PlayerInventory& inventory = missions->profile.GetInventory();
    // Brings the balance to exactly 500 whatever the profile starts with: from 200 it adds 300.
    inventory.AddCoins(500 - inventory.GetCoins());
    // Takes all the cash there is, so that the cash offer of 9 cannot be paid.
    inventory.ConsumeCash(inventory.GetCash());
    inventory.AddCar("alphaCar");
    // With items in the store a car must be on sale or owned to be listed, so betaCar needs its
    // offer too. blueJay has two: 500 coins, the whole balance, and 9 cash. The movie's Buy(0)
    // takes the coin offer and Buy(1) the cash one.
    oi::OfflineStore::Get().SetItems({oi::StoreOfflineItem("blueJay_fm", {"car"}, 1, {oi::StoreBillingMethod{{{"coins", 500}}}}),
                                      oi::StoreOfflineItem("blueJay_pm", {"car"}, 1, {oi::StoreBillingMethod{{{"cash", 9}}}}),
                                      oi::StoreOfflineItem("betaCar_fm", {"car"}, 1, {oi::StoreBillingMethod{{{"coins", 9}}}}),
                                      oi::StoreOfflineItem("alphaCar_fm", {"car"}, 1, {oi::StoreBillingMethod{{{"coins", 9}}}})});
    // Made before the definitions load: they register with it.
    showroom = std::make_unique<kovo::cars::Garage>();
    set = std::make_unique<ct::CarRecordSet>(records);
    ASSERT_TRUE(set->loaded);
  }
  // Also runs after a skipped set-up, when the three pointers are still empty and resetting them
  // does nothing.
  void TearDown() override {
    // The definitions go before the showroom they registered with, the reverse of the order in
    // which the two were made.
    set.reset();
    showroom.reset();
    missions.reset();
    // The store belongs to the process and not to the fixture, so its items would reach the next
    // test.
    oi::OfflineStore::Get().ClearItems();
    MenuMovieTest::TearDown();
  }

  // Declared in the order they are made, so that even without the tear-down's resets they would be
  // destroyed in reverse.
  std::unique_ptr<mission_test::Missions> missions;
  std::unique_ptr<kovo::cars::Garage> showroom;
  std::unique_ptr<ct::CarRecordSet> set;
};

TEST_F(GarageMovieTest, AGarageMovieListsOrdersAndBuysCars) {
  EXPECT_EQ(RunMovie(kProgram), kExpected);
  // The movie's my-cars list holds its one car; the plain object is no car.
  std::vector<std::string> listed;
  // The showroom holds definition names here, so the car the movie knows as blueJay is expected as
  // "Def_blueJay".
  for (const kovo::String& name : showroom->GetBrowseList()) listed.push_back(name.ToStdString());
  EXPECT_EQ(listed, (std::vector<std::string>{"Def_blueJay"}));
  // The balance of 500 met the price of 500 exactly; neither the failed cash attempt nor the
  // refused second purchase took coins.
  EXPECT_EQ(missions->profile.GetInventory().GetCoins(), 0) << "the car was paid once";
  // The purchase in row 10 came earlier; opening the my-cars view in row 15 is what decides the
  // state seen here.
  EXPECT_EQ(showroom->GetState(), kovo::cars::Garage::kLeave) << "the movie opened the my-cars view last (state 1)";
}

}  // namespace
