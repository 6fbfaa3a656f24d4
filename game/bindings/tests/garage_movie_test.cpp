// A menu movie compiled by Haxe uses "QF.Cars" as the garage screens do: it declares Garage and
// CarInfo as externs of their package, lists, orders and buys cars over a showroom of definitions
// and a catalogue in the game configuration, and traces every answer through "zkuic.extensions".

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/app/game.h"
#include "game/bindings/game_bindings.h"
#include "game/cars/garage.h"
#include "game/cars/tests/car_record_writer.h"
#include "game/missions/tests/mission_test_world.h"
#include "game/ui/flash_menu.h"
#include "game/ui/tests/haxe_natives_movie.h"
#include "game/ui/tests/menu_test_support.h"
#include "libs/flinta/player.h"
#include "libs/flinta/tests/temp_folder.h"
#include "libs/flinta/tests/test_support.h"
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

class Opener : public flinta::MovieOpener {
 public:
  flinta::Vistelle* open(const char* path) override { return OpenFlashMenuMovie(path); }
};

class GarageMovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kovo::ui::test::HaveHaxe()) GTEST_SKIP() << "haxe is not installed";
    Game::SetVideo(&video_);
    started_ = flinta::initialize(&host);
    flinta::setMovieOpener(&opener_);
    kovo::bindings::InstallGameBindings();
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
      records.push_back({"CarDef", std::string("Def_") + car.id, {ct::Text("CarName", car.id), ct::Bool("AvailableInGame", true)}});
    }
    missions = std::make_unique<mission_test::Missions>(root);
    missions->profile.GetQuestProgress().IncrementCounter(kovo::String("Tutorial_step_2"));
    kovo::profile::PlayerInventory& inventory = missions->profile.GetInventory();
    inventory.AddCoins(500 - inventory.GetCoins());
    inventory.ConsumeCash(inventory.GetCash());
    inventory.AddCar("alphaCar");
    oi::OfflineStore::Get().SetItems({oi::StoreOfflineItem("blueJay_fm", {"car"}, 1, {oi::StoreBillingMethod{{{"coins", 500}}}}),
                                      oi::StoreOfflineItem("blueJay_pm", {"car"}, 1, {oi::StoreBillingMethod{{{"cash", 9}}}}),
                                      oi::StoreOfflineItem("betaCar_fm", {"car"}, 1, {oi::StoreBillingMethod{{{"coins", 9}}}}),
                                      oi::StoreOfflineItem("alphaCar_fm", {"car"}, 1, {oi::StoreBillingMethod{{{"coins", 9}}}})});
    showroom = std::make_unique<kovo::cars::Garage>();
    set = std::make_unique<ct::CarRecordSet>(records);
    ASSERT_TRUE(set->loaded);
  }
  void TearDown() override {
    set.reset();
    showroom.reset();
    missions.reset();
    oi::OfflineStore::Get().ClearItems();
    kovo::bindings::UninstallGameBindings();
    flinta::setMovieOpener(nullptr);
    if (started_) flinta::shutdown();
    Game::SetVideo(nullptr);
  }
  std::string Traced() const {
    std::string text;
    for (const auto& line : host.lines) {
      if (line.level == flinta::HostInterface::kLogMessage) text += line.text;
    }
    return text;
  }

  flinta::testing::RecordingHost host;
  flinta::testing::TempFolder folder;
  std::unique_ptr<mission_test::Missions> missions;
  std::unique_ptr<kovo::cars::Garage> showroom;
  std::unique_ptr<ct::CarRecordSet> set;

 private:
  menu_test::FixedWindowVideo video_;
  Opener opener_;
  bool started_ = false;
};

TEST_F(GarageMovieTest, AGarageMovieListsOrdersAndBuysCars) {
  ASSERT_TRUE(kovo::ui::test::CompileNativesMovie(folder.path(), kProgram, "natives.fws")) << folder.read("haxe.log").size();
  FlashMenu menu;
  ASSERT_TRUE(menu.Load((folder / "Natives.swf").c_str()));
  menu.Update(34);
  menu.Update(34);
  EXPECT_EQ(Traced(), kExpected);
  // The movie's my-cars list holds its one car; the plain object is no car.
  std::vector<std::string> listed;
  for (const kovo::String& name : showroom->GetBrowseList()) listed.push_back(name.ToStdString());
  EXPECT_EQ(listed, (std::vector<std::string>{"Def_blueJay"}));
  EXPECT_EQ(missions->profile.GetInventory().GetCoins(), 0) << "the car was paid once";
}

}  // namespace
