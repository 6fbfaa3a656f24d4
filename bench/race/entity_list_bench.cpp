// The spawned-entity list of a long endless run (200 entries: traffic cars, obstacles and
// pickups): the lane clearing and the blast, each beside a plain loop over the same pointers
// that does only the type query.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/common/paired.h"
#include "game/race/entity_ref_list.h"
#include "game/race/traffic_car.h"

namespace {

constexpr int kEntries = 200;

class BenchCar : public TrafficCar {
 public:
  BenchCar() : TrafficCar(nullptr) {}
  void ApplyBlast(const kovo::math::Vec3& position, bool flag) override {
    benchmark::DoNotOptimize(position);
    benchmark::DoNotOptimize(flag);
  }
};

// One car in three on lanes 0 to 3; the rest plain entities. The list owns them.
void Fill(EntityRefList& list) {
  for (int i = 0; i < kEntries; ++i) {
    if (i % 3 == 0) {
      auto* car = new BenchCar();
      car->SetLane(i % 4);
      list.Add(car, EntityRefList::kListOnly);
    } else {
      list.Add(new GameEntity(nullptr), EntityRefList::kListOnly);
    }
  }
}

// The plain loop: the type query on every entry.
int CountTraffic(const std::vector<GameEntity*>& entries, int lane) {
  int found = 0;
  for (GameEntity* entity : entries) {
    const TrafficCar* car = kovo::TypeCast<TrafficCar>(entity);
    if (car != nullptr && car->GetLane() == lane) ++found;
  }
  return found;
}

void BM_ApplyBlast(benchmark::State& state) {
  EntityRefList list;
  Fill(list);
  const std::vector<GameEntity*> entries = list.GetEntries();
  kovo::bench::RunPaired(
      state, 200, kovo::bench::Timed([&list] { list.ApplyBlast(kovo::math::Vec3(1, 2, 3), true); }),
      kovo::bench::Timed([&entries] { benchmark::DoNotOptimize(CountTraffic(entries, 0)); }));
}
BENCHMARK(BM_ApplyBlast);

// Clearing a lane that holds no car: the scan the race manager pays on every respawn.
void BM_RemoveOnLane(benchmark::State& state) {
  EntityRefList list;
  Fill(list);
  const std::vector<GameEntity*> entries = list.GetEntries();
  kovo::bench::RunPaired(state, 200, kovo::bench::Timed([&list] { list.RemoveOnLane(7); }),
                         kovo::bench::Timed([&entries] { benchmark::DoNotOptimize(CountTraffic(entries, 7)); }));
}
BENCHMARK(BM_RemoveOnLane);

}  // namespace

BENCHMARK_MAIN();
