// The car numbers' cost: ns per ComputeCarStat of an owned car with three upgrade kinds against
// the bare JSON reads the statistic makes (the base and each owned level's increment), so the
// difference is the lookups around them (the car's entry, the inventory, the key tables).
#include <benchmark/benchmark.h>
#include <json/value.h>

#include "game/online/online_game_config.h"
#include "game/profile/player_profile.h"
#include "game/ui/car_numbers.h"

namespace {

constexpr const char* kParts[] = {"engine", "tanker", "transmission"};
constexpr int kLevels[] = {3, 2, 4};

// Twenty cars of five upgrade levels, each level raising every statistic through every part.
Json::Value Config() {
  Json::Value root(Json::objectValue);
  for (int c = 0; c < 20; ++c) {
    Json::Value& car = root["cars"]["car" + std::to_string(c)];
    car["carName"] = "Car" + std::to_string(c);
    car["topSpeedKmh"] = 180.5 + c;
    car["accelerationMilliseconds"] = 3000.0;
    car["nitroTankGameUnit"] = 250.0;
    for (int level = 0; level < 5; ++level) {
      for (const char* part : kParts) {
        car["upgrades"][level][part]["topSpeed"] = 1.25 * (level + 1);
        car["upgrades"][level][part]["acceleration"] = -50.0;
        car["upgrades"][level][part]["nitroTank"] = 10.0;
      }
    }
  }
  return root;
}

struct OwnedCarWorld {
  OwnedCarWorld() {
    OnlineGameConfig::SetRoot(Config());
    profile.GetInventory().AddCar("car7");
    kovo::profile::OwnedCar* car = profile.GetInventory().FindOwnedCar("car7");
    for (int kind = 0; kind < 3; ++kind) car->levels[kind] = kLevels[kind];
  }
  ~OwnedCarWorld() { OnlineGameConfig::SetRoot(Json::Value()); }
  kovo::profile::PlayerProfile profile;
};

void BM_ComputeCarStat(benchmark::State& state) {
  OwnedCarWorld world;
  const kovo::String id("car7");
  for (auto _ : state) benchmark::DoNotOptimize(kovo::ui::ComputeCarStat(id, 0, 0, 3));
}
BENCHMARK(BM_ComputeCarStat);

void BM_BareJsonReads(benchmark::State& state) {
  OwnedCarWorld world;
  const Json::Value& root = OnlineGameConfig::GetRoot();
  for (auto _ : state) {
    const Json::Value& car = root["cars"]["car7"];
    float sum = static_cast<float>(car["topSpeedKmh"].asDouble());
    const Json::Value& upgrades = car["upgrades"];
    for (int kind = 0; kind < 3; ++kind) {
      for (int j = kLevels[kind] - 1; j >= 0; --j) sum += static_cast<float>(upgrades[j][kParts[kind]]["topSpeed"].asDouble());
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BareJsonReads);

}  // namespace

BENCHMARK_MAIN();
