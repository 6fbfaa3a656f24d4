// "QF.Cars"."Garage" over a showroom of car definitions loaded from records and a catalogue in the
// game configuration: the lists, their filters and orders, the tutorial gate, the my-cars list.

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/stream/stream_mgr.h"
#include "game/bindings/car_classes.h"
#include "game/bindings/tests/bindings_test_support.h"
#include "game/cars/garage.h"
#include "data/writers/car_record_writer.h"
#include "game/cars/tests/car_record_set.h"
#include "game/app/camel_case_id.h"
#include "game/dlc/game_dlc_manager.h"
#include "libs/brennick/dlc/asset_mgr.h"
#include "libs/flinta/as_array.h"
#include "libs/oi/offline_store.h"

namespace {

using bindings_test::Describe;
using bindings_test::N;
using bindings_test::S;
namespace ct = kovo::cars::test;

// A car of the catalogue: its display name (the id is its camel-case form), brand, tier, index.
struct CatalogueCar {
  // Kept in the catalogue as written, while its camel-case form is the key: "Beta One" is stored
  // under "betaOne".
  std::string name;
  std::string brand;
  // Written to the catalogue as text, 2 becoming "Tier 2", and it also decides the car's type.
  int tier;
  // Besides ordering the cars it sets their top speed, 100 plus the index, which the tier
  // statistics are checked against.
  unsigned index;
};

class GarageClassTest : public bindings_test::BindingsTest {
 protected:
  // The showroom has a definition for every car but those named in missing.
  void Load(const std::vector<CatalogueCar>& catalogue, const std::vector<std::string>& missing = {}) {
    // Starts from the present configuration and replaces only its cars, so the other settings stay
    // as they were.
    Json::Value root = OnlineGameConfig::GetRoot();
    root["cars"] = Json::Value(Json::objectValue);
    std::vector<ct::Record> records;
    for (const CatalogueCar& car : catalogue) {
      const std::string id = kovo::ToCamelCaseId(car.name);
      Json::Value& entry = root["cars"][id];
      entry["carName"] = car.name;
      entry["brand"] = car.brand;
      entry["textBrandID"] = "STR_" + car.brand;
      entry["tier"] = "Tier " + std::to_string(car.tier);
      // Even tiers are "Muscle" and odd ones "sport", so a filter on type picks cars of known
      // tiers.
      entry["type"] = car.tier % 2 == 0 ? "Muscle" : "sport";
      entry["index"] = car.index;
      entry["topSpeedKmh"] = 100 + car.index;
      // A missing car already has its catalogue entry at this point; it only gets no definition
      // record.
      if (std::find(missing.begin(), missing.end(), car.name) != missing.end()) continue;
      // The definition's entity name, such as "Def_gamma", differs from the car id "gamma", so a
      // test can tell which of the two a member takes or returns.
      records.push_back({"CarDef", "Def_" + id, {ct::Text("CarName", id), ct::Bool("AvailableInGame", true)}});
    }
    OnlineGameConfig::SetRoot(root);
    set = std::make_unique<ct::CarRecordSet>(records);
    ASSERT_TRUE(set->loaded);
  }
  void TearDown() override {
    // The definitions go before the base's tear-down; the showroom, a member of the fixture,
    // outlives them.
    set.reset();
    BindingsTest::TearDown();
  }
  flinta::ASClass* Garage() { return player->as3Engine().getClass(flinta::String("QF.Cars"), flinta::String("Garage"), true); }
  // The listed cars' ids, comma-separated.
  std::string List(const std::vector<flinta::ASValue>& arguments) {
    flinta::ASValue list = CallValue(Garage(), "GetCarInfoList", arguments);
    auto* array = static_cast<flinta::ASArray*>(list.toObject());
    // Keeps an answer that is no array apart from an empty array, which gives an empty text.
    if (array == nullptr || !array->is(flinta::kClassArray)) return "no array";
    std::string ids;
    for (int i = 0; i < array->size(); ++i) {
      flinta::ASValue car;
      array->getAt(i, &car);
      // The call's answer is described with its quotes, so the first and last characters are cut:
      // "gamma" in quotes has 7 characters, and the 5 from position 1 are kept.
      const std::string name = Call(car.toObject(), "GetName");
      ids += (i > 0 ? "," : "") + name.substr(1, name.size() - 2);
    }
    return ids;
  }
  // Reads the names the showroom browses, which the list call sets as a side effect, in the same
  // comma-separated form as the script's answer.
  std::string Listed() {
    std::string ids;
    for (const kovo::String& name : showroom.GetBrowseList()) ids += (ids.empty() ? "" : ",") + name.ToStdString();
    return ids;
  }
  // Car lists stay empty until this counter has been raised, so most list tests call it first.
  void FinishTutorial() { missions->profile.GetQuestProgress().IncrementCounter(kovo::String("Tutorial_step_2")); }
  void Own(const char* id) { missions->profile.GetInventory().AddCar(id); }

  // Exists before any definition is loaded and until after the last is gone, since it is built
  // with the fixture and the tear-down drops the definitions first.
  kovo::cars::Garage showroom;
  std::unique_ptr<ct::CarRecordSet> set;
};

TEST_F(GarageClassTest, TheListFiltersAndOrdersTheCatalogue) {
  // The cars are given in neither index nor key order, so no expected list matches the input by
  // chance. "Absent" has the lowest index and would lead the first row if a car without a
  // definition were listed.
  Load({{"Beta One", "Beta", 1, 4}, {"alpha Two", "alpha", 2, 3}, {"Beta Three", "Beta", 2, 2},
        {"Gamma", "gamma", 1, 1}, {"Absent", "alpha", 1, 0}},
       {"Absent"});
  FinishTutorial();
  Own("betaThree");
  // The arguments are type, brand, order, tier and ownership, and trailing ones may be left out.
  // An empty text or a 0 filters nothing. By brand, "alpha" comes before "Beta" because case is
  // ignored; plain character order would put the capital first. By tier, betaThree leads as the
  // owned car although its tier is 2; gamma and betaOne follow with tier 1 and indexes 1 and 4,
  // then alphaTwo.
  const struct {
    const char* why;
    std::vector<flinta::ASValue> arguments;
    const char* ids;
  } rows[] = {
      {"by index", {}, "gamma,betaThree,alphaTwo,betaOne"},
      {"by brand, case ignored, owned first in a brand", {S(""), S(""), N(1)}, "alphaTwo,betaThree,betaOne,gamma"},
      {"by tier: owned first, then by tier, equal ones by index", {S(""), S(""), N(2)}, "betaThree,gamma,betaOne,alphaTwo"},
      {"no such order: the configuration object's (by key)", {S(""), S(""), N(9)}, "alphaTwo,betaOne,betaThree,gamma"},
      {"one brand, exactly", {S(""), S("Beta")}, "betaThree,betaOne"},
      {"a brand in other letter case is none", {S(""), S("beta")}, ""},
      {"one type", {S("Muscle")}, "betaThree,alphaTwo"},
      {"tier 1", {S(""), S(""), N(0), N(1)}, "gamma,betaOne"},
      {"owned only", {S(""), S(""), N(0), N(0), N(1)}, "betaThree"},
      {"not owned only", {S(""), S(""), N(0), N(0), N(2)}, "gamma,alphaTwo,betaOne"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(List(row.arguments), row.ids) << row.why;
    EXPECT_EQ(Listed(), row.ids) << row.why << ": the showroom lists the same cars";
  }
}

TEST_F(GarageClassTest, NoOwnedCarGivesAnEmptyListAndClearsTheListedNames) {
  Load({{"Beta One", "Beta", 1, 4}});
  FinishTutorial();
  // A name left from before shows that an empty result replaces the browsed names instead of
  // leaving them alone.
  showroom.SetBrowseList({kovo::String("old")});
  EXPECT_EQ(List({S(""), S(""), N(0), N(0), N(1)}), "");
  EXPECT_EQ(Listed(), "");
}

TEST_F(GarageClassTest, BeforeTheTutorialNoCarIsListedWithoutTheTutorialsCars) {
  // The garage's tutorial cars are a level tuning value; without a level there are none.
  Load({{"Beta One", "Beta", 1, 4}, {"Gamma", "gamma", 1, 1}});
  EXPECT_EQ(List({S(""), S(""), N(1)}), "");
  // The same call is made before and after, so the counter alone accounts for the difference.
  FinishTutorial();
  EXPECT_EQ(List({S(""), S(""), N(1)}), "betaOne,gamma");
}

TEST_F(GarageClassTest, WithAStoreListOnlyCarsOnSaleOrOwnedAreListed) {
  Load({{"Beta One", "Beta", 1, 4}, {"Gamma", "gamma", 1, 1}, {"Delta", "d", 1, 2}});
  FinishTutorial();
  Own("delta");
  // The item's id is the car id with a suffix. Once the store has items, betaOne is dropped, being
  // neither on sale nor owned; gamma stays for its item and delta because it is owned, in index
  // order 1 and 2.
  oi::OfflineStore::Get().SetItems({oi::StoreOfflineItem("gamma_pm", {"car"}, 1, {})});
  EXPECT_EQ(List({}), "gamma,delta");
  // The store is shared by the whole process, so items left here would filter the lists of later
  // tests.
  oi::OfflineStore::Get().ClearItems();
}

TEST_F(GarageClassTest, EqualCarsKeepTheFirstPassOrderWhateverTheirNumber) {
  // Forty cars of one brand, owned and not owned in turn, indexes descending: ordered by brand the
  // owned ones come first, each group in the catalogue's order.
  std::vector<CatalogueCar> catalogue;
  std::vector<std::string> owned, notOwned;
  for (int i = 0; i < 40; ++i) {
    // Names run from car100 to car139. With three digits each, their order as text, which is the
    // configuration object's key order, is also their order by number.
    const std::string name = "car" + std::to_string(100 + i);
    // Indexes fall from 40 to 1, so a tie broken by index would reverse each group and fail the
    // comparison.
    catalogue.push_back({name, "Same", 1, static_cast<unsigned>(40 - i)});
    if (i % 2 == 0) {
      owned.push_back(name);
    } else {
      notOwned.push_back(name);
    }
  }
  Load(catalogue);
  FinishTutorial();
  for (const std::string& name : owned) Own(name.c_str());
  std::string expected;
  // Expects car100, car102 up to car138, then car101, car103 up to car139. A sort that does not
  // keep equal entries in place may still leave a short list in order; forty entries make a change
  // of order likely to show.
  for (const std::vector<std::string>* group : {&owned, &notOwned}) {
    for (const std::string& name : *group) expected += (expected.empty() ? "" : ",") + name;
  }
  EXPECT_EQ(List({S(""), S(""), N(1)}), expected);
}

TEST_F(GarageClassTest, MyCarsTakesOnlyCarInfoObjects) {
  Load({{"Beta One", "Beta", 1, 4}, {"Absent", "alpha", 1, 0}}, {"Absent"});
  flinta::smart_ptr<flinta::ASArray> cars = flinta::createArray(player.get());
  // The four entries are a car with a definition, a plain object, a bare car id and a car that is
  // only in the catalogue; just the first and last are car info objects.
  cars->push(CallValue(Garage(), "GetCarInfoByCarName", {S("betaOne")}));
  cars->push(flinta::ASValue(new flinta::ASObject(player.get())));
  cars->push(S("betaOne"));
  cars->push(CallValue(Garage(), "GetCarInfoByCarName", {S("absent")}));
  Call(Garage(), "OnEnterMyCars", {flinta::ASValue(cars.get())});
  EXPECT_EQ(Listed(), "Def_betaOne,absent") << "a definition's entity name, else the car id";
  // An argument that is no array empties the browsed names left by the call before.
  Call(Garage(), "OnEnterMyCars", {S("not an array")});
  EXPECT_EQ(Listed(), "");
}

// Joins the entries by their text form, so names and text ids can be compared in one string.
std::string Texts(const flinta::ASValue& list) {
  auto* array = static_cast<flinta::ASArray*>(list.toObject());
  if (array == nullptr || !array->is(flinta::kClassArray)) return "no array";
  std::string texts;
  for (int i = 0; i < array->size(); ++i) {
    flinta::ASValue text;
    array->getAt(i, &text);
    texts += (i > 0 ? "," : "") + std::string(text.convertToString().c_str());
  }
  return texts;
}

TEST_F(GarageClassTest, BrandsOfTheShowroomsCarsInLetterOrder) {
  // "Beta" and "BETA" differ only in letter case and count as one brand, though the two lists may
  // spell it differently. The tutorial is left unfinished here: the brand lists do not wait for
  // it.
  Load({{"Beta One", "Beta", 1, 4}, {"alpha Two", "alpha", 2, 3}, {"Beta Three", "BETA", 2, 2},
        {"Gamma", "gamma", 1, 1}, {"Absent", "zed", 1, 0}},
       {"Absent"});
  Own("betaThree");
  const struct {
    // Tier first, then ownership. Tier 2 leaves alphaTwo and betaThree, hence the spelling "BETA";
    // ownership 1 leaves the owned betaThree alone.
    std::vector<flinta::ASValue> arguments;
    const char* brands;
    const char* ids;
  } rows[] = {
      {{}, "alpha,Beta,gamma", "STR_alpha,STR_BETA,STR_gamma"},
      {{N(2)}, "alpha,BETA", "STR_alpha,STR_BETA"},
      {{N(0), N(1)}, "BETA", "STR_BETA"},
      {{N(0), N(2)}, "alpha,Beta,gamma", "STR_alpha,STR_BETA,STR_gamma"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Texts(CallValue(Garage(), "GetBrandList", row.arguments)), row.brands);
    EXPECT_EQ(Texts(CallValue(Garage(), "GetBrandIDList", row.arguments)), row.ids);
  }
}

// A car the showroom has no definition for is downloadable content: the list keeps it when the
// stream manager knows its "car_<id>" library or the content manager's asset index lists it; the
// brand lists only when the index lists it.
TEST_F(GarageClassTest, DownloadableCarsAreListedOnceTheirLibraryIsKnown) {
  // A writable array, because mkdtemp puts the name it chose in place of the trailing X
  // characters.
  char pattern[] = "/tmp/kovo_garage_dlc_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path root = pattern;
  const std::filesystem::path source = root / "source", disk = root / "disk";
  std::filesystem::create_directories(source);
  std::filesystem::create_directories(disk);
  // Library names carry the car id in lower case: "Stored Car" has the id storedCar and the
  // library car_storedcar.
  std::ofstream(disk / "car_storedcar.bliborlet") << "x";
  std::ofstream(source / brennick::dlc::AssetMgr::kIndexFile)
      << R"({"revision":1,"assets":[{"name":"car_packcar"}]})";
  // The mount is kept so that the very same folder can be unmounted at the end.
  auto mount = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(disk.c_str()), kovo::String("*"));
  kovo::dlc::GameDLCManager& content = kovo::dlc::GameDLCManager::GetInstance();
  content.Configure(source.string(), (root / "install").string());
  brennick::dlc::AssetMgrSettings settings;
  settings.contentFolder = (root / "content").string();
  brennick::dlc::AssetMgr assets(settings, std::make_unique<brennick::dlc::Downloaders>());
  // The content manager gets the address of a local object, so it has to be cleared before this
  // test returns.
  content.SetAssetManager(&assets);
  assets.SetEnabled(true);
  assets.Update();

  // Of the three cars without a definition, one has a library on disk, one is named in the asset
  // index and one has neither, so "Absent" appears in no list.
  Load({{"Gamma", "gamma", 1, 1}, {"Stored Car", "stored", 1, 2}, {"Pack Car", "pack", 1, 3}, {"Absent", "zed", 1, 4}},
       {"Stored Car", "Pack Car", "Absent"});
  FinishTutorial();
  Own("gamma");
  EXPECT_EQ(List({}), "gamma,storedCar,packCar");
  // The brand of the car on disk is left out, as the asset index does not name it.
  EXPECT_EQ(Texts(CallValue(Garage(), "GetBrandList", {})), "gamma,pack");

  // Drops the pointer to the local manager and at once checks the second case: packCar was listed
  // through the index alone.
  content.SetAssetManager(nullptr);
  EXPECT_EQ(List({}), "gamma,storedCar") << "without the asset index only the library on disk counts";
  // Unmounted before the folder is deleted; the content manager, which was configured with paths
  // in it, is destroyed as well so that later tests do not meet them.
  kovo::stream::StreamMgr::GetInstance().Unmount(mount);
  kovo::dlc::GameDLCManager::DestroyInstance();
  std::filesystem::remove_all(root);
}

TEST_F(GarageClassTest, CategoriesLogosAndTierStatistics) {
  Load({{"Beta One", "Beta", 1, 4}, {"Gamma", "gamma", 1, 1}, {"alpha Two", "alpha", 2, 3}});
  // Tiers 1 and 2 give the types "sport" and "Muscle", two categories for three cars.
  EXPECT_EQ(Describe(CallValue(Garage(), "GetCategoryList")), "array 2");
  EXPECT_EQ(Call(Garage(), "GetBrandLogo", {S("Big Brand")}), "\"logo_Big_Brand.png\"");
  EXPECT_EQ(Call(Garage(), "GetMinStatForTier", {N(7), N(1)}), "-1") << "no car of that tier";
  EXPECT_EQ(Call(Garage(), "GetMaxStatForTier", {N(7), N(1)}), "0");
  // The tier 1 cars have indexes 4 and 1, so their top speeds are 104 and 101; the 103 of alpha
  // Two belongs to tier 2.
  EXPECT_EQ(Call(Garage(), "GetMinStatForTier", {N(1), N(0)}), "101");
  EXPECT_EQ(Call(Garage(), "GetMaxStatForTier", {N(1), N(0)}), "104");
  EXPECT_EQ(Call(Garage(), "CAR_ORDER_BY_TIER"), "undefined") << "a constant, not a method";
  // Takes the definition's entity name, not the car id, and the showroom keeps it as a request.
  Call(Garage(), "SelectCar", {S("Def_gamma")});
  EXPECT_EQ(showroom.GetRequestedCarName(), "Def_gamma");
}

}  // namespace

namespace {

// "GetPlayerCarInfo" describes the showroom's car by its car id: the car the menu asked for, and
// once the showroom shows it (its request done) the shown one.
TEST_F(GarageClassTest, PlayerCarInfoIsTheShowroomsCar) {
  Load({{"Beta One", "Beta", 1, 4}, {"Gamma", "gamma", 1, 1}});
  auto shown = [this] {
    flinta::ASValue car = CallValue(Garage(), "GetPlayerCarInfo");
    return car.toObject() != nullptr ? Call(car.toObject(), "GetName") : std::string("no object");
  };
  Call(Garage(), "SelectCar", {S("Def_gamma")});
  EXPECT_EQ(shown(), "\"gamma\"") << "the car asked for";
  // These two steps stand for a finished request: the definition becomes the current one and the
  // requested name is emptied. With the name still set, the answer would be the car asked for.
  showroom.SetCurrentCarDef(showroom.FindCarDefByEntityName(kovo::String("Def_betaOne"), false));
  showroom.SetSelectedCarName(kovo::String());
  EXPECT_EQ(shown(), "\"betaOne\"") << "the car shown";
}

TEST_F(GarageClassTest, CarDefsNameTheShowroomsDefinitionsWhileTheyLive) {
  Load({{"Beta One", "Beta", 1, 4}, {"Gamma", "gamma", 1, 1}});
  flinta::ASValue defs = CallValue(Garage(), "GetCarDefs");
  auto* array = static_cast<flinta::ASArray*>(defs.toObject());
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->size(), 2);
  flinta::ASValue first, name;
  array->getAt(0, &first);
  // The name is read as a property, without a call, although it is called GetName.
  ASSERT_TRUE(first.toObject()->getMember(flinta::StringI("GetName"), &name));
  EXPECT_EQ(Describe(name), "\"Def_betaOne\"");
  // Writing to it raises no error here; the next read just gives the old name.
  first.toObject()->setMember(flinta::StringI("GetName"), S("changed"));
  first.toObject()->getMember(flinta::StringI("GetName"), &name);
  EXPECT_EQ(Describe(name), "\"Def_betaOne\"") << "a read-only property";
  // No definition selected: a CarDef without one.
  flinta::ASValue current = CallValue(Garage(), "GetCurrentCarDef");
  ASSERT_NE(current.toObject(), nullptr);
  current.toObject()->getMember(flinta::StringI("GetName"), &name);
  EXPECT_EQ(Describe(name), "\"\"");
  // The garage level goes: the object made before reads as without a definition.
  set.reset();
  // The script object outlives its definition and must notice that it is gone instead of reading
  // freed memory.
  first.toObject()->getMember(flinta::StringI("GetName"), &name);
  EXPECT_EQ(Describe(name), "\"\"");
}

TEST_F(GarageClassTest, ABoughtCarPlaysTheShowroomsPurchase) {
  Load({{"Blue Jay", "B", 1, 0}});
  // The price is ten coins and the test adds none, so the balance the profile starts with has to
  // cover it.
  oi::OfflineStore::Get().SetItems({oi::StoreOfflineItem("blueJay_fm", {"car"}, 1, {oi::StoreBillingMethod{{{"coins", 10}}}})});
  flinta::ASValue car = CallValue(Garage(), "GetCarInfoByCarName", {S("blueJay")});
  ASSERT_NE(car.toObject(), nullptr);
  EXPECT_EQ(Call(car.toObject(), "Buy", {N(0)}), "0");
  EXPECT_EQ(showroom.GetState(), kovo::cars::Garage::kPurchase);
  // The second attempt is refused with 1, because the first one already made the car the player's.
  EXPECT_EQ(Call(car.toObject(), "Buy", {N(0)}), "1");
  oi::OfflineStore::Get().ClearItems();
}

}  // namespace

namespace {

// Among owned cars the one still being delivered comes after one already delivered, whatever
// their tiers: the smaller delivery time left goes first, the tier only breaks a tie.
TEST_F(GarageClassTest, OwnedCarsBeingDeliveredComeAfterDeliveredOnes) {
  // slowJay has the lower tier and index of the two owned cars, so it would come first if the
  // delivery time did not count.
  Load({{"Slow Jay", "Same", 1, 1}, {"Done Jay", "Same", 2, 2}, {"Free Jay", "Same", 1, 0}});
  FinishTutorial();
  // The inventory reads the delivery times from the configuration its profile is given.
  static Json::Value deliveries;
  // Thirty is the delivery time for slowJay only; doneJay has no entry.
  deliveries["cars"]["slowJay"]["timeOfDelivery"] = 30;
  // The function returns a pointer that the profile may follow later, so the value is static and
  // outlives the test's body. It is set before the car is added, so that the delivery time is
  // known by then.
  missions->profile.SetConfigSource([] { return &deliveries; });
  missions->profile.GetInventory().AddCar("slowJay", false);
  Own("doneJay");
  // Proves that the delivery is still running; with no time left the two owned cars would tie and
  // the tier would put slowJay first.
  ASSERT_GT(missions->profile.GetInventory().FindOwnedCar("slowJay")->purchaseTimer.GetRemainingTime(), 0);
  EXPECT_EQ(List({S(""), S(""), N(2)}), "doneJay,slowJay,freeJay") << "by tier: index, then the ownership order";
  EXPECT_EQ(List({S(""), S(""), N(1)}), "doneJay,slowJay,freeJay") << "by brand: the ownership order first";
}

// The best upgrade is none while the car the showroom shows is owned with fifteen levels in all,
// though the car chosen for racing has one to buy.
TEST_F(GarageClassTest, TheBestUpgradeIsNoneForAFullyUpgradedShowroomCar) {
  Load({{"Alpha", "A", 1, 0}, {"Beta", "B", 1, 1}});
  FinishTutorial();
  kovo::profile::PlayerInventory& inventory = missions->profile.GetInventory();
  Own("alpha");
  Own("beta");
  kovo::profile::OwnedCar* shown = inventory.FindOwnedCar("beta");
  // Three levels of five make the fifteen at which a car counts as fully upgraded.
  shown->levels[0] = shown->levels[1] = shown->levels[2] = 5;
  inventory.SetCurrentCar("alpha");
  inventory.AddCoins(500);
  // The only upgrade on sale is for alpha, at 100 of the 500 coins added, so any upgrade found
  // must be the racing car's engine.
  oi::OfflineStore::Get().SetItems(
      {oi::StoreOfflineItem("alpha_up1_engine_fm", {"upgrade"}, 1, {oi::StoreBillingMethod{{{"coins", 100}}}})});
  EXPECT_EQ(Call(Garage(), "GetBestUpgradeUserCanBuy"), "0") << "no car shown: the racing car's engine";
  showroom.SetCurrentCarDef(showroom.FindCarDefByEntityName(kovo::String("Def_beta"), false));
  // If the definition were not found, no car would be shown and the next answer would fall back to
  // the racing car.
  ASSERT_NE(showroom.GetSelectedCarDef(), nullptr);
  // The answer for no upgrade is 3, one past the three level slots 0 to 2.
  EXPECT_EQ(Call(Garage(), "GetBestUpgradeUserCanBuy"), "3");
  oi::OfflineStore::Get().ClearItems();
}

}  // namespace
