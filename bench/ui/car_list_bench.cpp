// The garage screens' car list: "GetCarInfoList" over a catalogue of 200 cars, ordered by brand
// with the owned cars first, called as a movie's script calls it, against the JSON reads alone
// (every entry's type, brand, tier and name read from the configuration, as the list's filters do).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "game/bindings/game_bindings.h"
#include "game/cars/garage.h"
#include "data/writers/car_record_writer.h"
#include "game/cars/tests/car_record_set.h"
#include "game/missions/tests/mission_test_world.h"
#include "game/ui/native_packages.h"
#include "libs/flinta/action_buffer.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/player.h"

namespace {

namespace ct = kovo::cars::test;
constexpr int kCars = 200;

// Builds the configuration from the loop index alone, so every run sees the same catalogue. The
// fields cycle with different periods, which spreads the cars over the combinations of brand, tier
// and type.
Json::Value Catalogue() {
  static const char* const kBrands[] = {"alpha", "Beta", "ALPHA", "gamma", "beta", "Delta"};
  Json::Value root;
  for (int i = 0; i < kCars; ++i) {
    // 37 shares no factor with 1000, so the 200 ids are distinct but not in rising order: i = 1
    // gives car1037, i = 27 gives car1999 and i = 28 gives car1036.
    const std::string id = "car" + std::to_string(1000 + (i * 37) % 1000);
    Json::Value& entry = root["cars"][id];
    entry["carName"] = id;
    // Six spellings but four brands once case is ignored, as "alpha" and "ALPHA" differ only in
    // case, and so do "Beta" and "beta".
    entry["brand"] = kBrands[i % 6];
    entry["tier"] = "Tier " + std::to_string(1 + i % 3);
    entry["type"] = i % 2 == 0 ? "sport" : "Muscle";
    // Takes 60 different values and then repeats, so cars share an index: i = 0 and i = 60 both
    // get 0.
    entry["index"] = (i * 7) % 60;
    entry["topSpeedKmh"] = 100 + i;
  }
  return root;
}

// The menus' player, the quest manager over the catalogue, every third car owned, and the showroom
// with a definition of each car.
struct CarListBench {
  CarListBench() {
    flinta::initialize(&host);
    kovo::bindings::InstallGameBindings();
    player = new flinta::Player(flinta::playerContext());
    RegisterNativePackages(player.get(), [this](flinta::ASPackage* package) { player->as3Engine().addPackage(package); });
    missions = std::make_unique<mission_test::Missions>(Catalogue());
    missions->profile.GetQuestProgress().IncrementCounter(kovo::String("Tutorial_step_2"));
    std::vector<ct::Record> records;
    int i = 0;
    // Reads the cars back from the shared configuration, so this loop has to come after Missions
    // has been given the catalogue.
    for (const std::string& id : OnlineGameConfig::GetRoot()["cars"].getMemberNames()) {
      records.push_back({"CarDef", "Def_" + id, {ct::Text("CarName", id), ct::Bool("AvailableInGame", true)}});
      // The test runs before the increment, so the cars at positions 0, 3, 6 up to 198 are owned,
      // 67 of the 200.
      if (i++ % 3 == 0) missions->profile.GetInventory().AddCar(id);
    }
    showroom = std::make_unique<kovo::cars::Garage>();
    set = std::make_unique<ct::CarRecordSet>(records);
    garage = player->as3Engine().getClass(flinta::String("QF.Cars"), flinta::String("Garage"), true);
  }
  // Members are destroyed only after this body, which would be after shutdown. Each one is
  // therefore released by hand first, in the reverse order of its creation, with the player gone
  // before the bindings and the runtime.
  ~CarListBench() {
    set.reset();
    showroom.reset();
    missions.reset();
    player = nullptr;
    kovo::bindings::UninstallGameBindings();
    flinta::shutdown();
  }

  flinta::HostInterface host;
  flinta::smart_ptr<flinta::Player> player;
  std::unique_ptr<mission_test::Missions> missions;
  std::unique_ptr<kovo::cars::Garage> showroom;
  std::unique_ptr<ct::CarRecordSet> set;
  flinta::ASClass* garage = nullptr;
};

void BM_CatalogueJsonReads(benchmark::State& state) {
  CarListBench bench;
  const Json::Value& cars = OnlineGameConfig::GetRoot()["cars"];
  for (auto _ : state) {
    size_t bytes = 0;
    for (const Json::Value& entry : cars) {
      for (const char* key : {"type", "brand", "tier", "carName"}) {
        // find returns null for a missing key and adds nothing, unlike the non-const operator[],
        // so the catalogue stays the same through the loop.
        const Json::Value* value = entry.find(key, key + std::char_traits<char>::length(key));
        // asString makes a new string for each value. That copy is part of the cost measured here.
        if (value != nullptr && value->isString()) bytes += value->asString().size();
      }
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_CatalogueJsonReads);

void BM_GetCarInfoListByBrand(benchmark::State& state) {
  CarListBench bench;
  // Built once outside the loop, so making the arguments is not timed. The count passed to
  // callMethodByName has to match this array's five values.
  const flinta::ASValue arguments[] = {flinta::ASValue(""), flinta::ASValue(""), flinta::ASValue(1.0),
                                       flinta::ASValue(0.0), flinta::ASValue(0.0)};
  flinta::ASValue list;
  for (auto _ : state) {
    // A new environment for each call, so its setup is part of the measured time.
    flinta::ASEnvironment env(bench.player.get());
    flinta::callMethodByName(&list, &env, bench.garage, "GetCarInfoList", arguments, 5);
    benchmark::DoNotOptimize(list.toObject());
  }
}
BENCHMARK(BM_GetCarInfoListByBrand);

}  // namespace

BENCHMARK_MAIN();
