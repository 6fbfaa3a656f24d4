// The garage side by side with what it stands on: the car-library search of a car that is not
// loaded, with 500 library files mounted, against the stream manager's listing alone.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/common/paired.h"
#include "game/cars/tests/garage_fixture.h"

namespace {

using namespace kovo;
using namespace kovo::cars;

constexpr int kLibraryFiles = 500;

void BM_LibrarySearchAgainstListing(benchmark::State& state) {
  garage_test::GarageWorld world;
  for (int i = 0; i < kLibraryFiles; ++i) {
    WriteWholeFile(world.DiskFolder() + "/car_other" + std::to_string(i) + ".bliborlet", "x");
  }
  world.diskMount->Rescan();
  Garage& garage = *world.garage;
  const String missing("nowhere");
  bench::RunPaired(state, 20, bench::Timed([&] {
                     benchmark::DoNotOptimize(garage.FindOrDownloadCarDef(missing, Garage::kFindAndLoad));
                   }),
                   bench::Timed([&] {
                     benchmark::DoNotOptimize(stream::StreamMgr::GetInstance().List(String("bliborlet")));
                   }));
}
BENCHMARK(BM_LibrarySearchAgainstListing)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
