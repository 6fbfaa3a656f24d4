// The garage side by side with what it stands on: the car-library search of a car that is not
// loaded, with 500 library files mounted, against the stream manager's listing alone; building a
// drawn display car against making its model alone; switching to a preloaded neighbour against
// building the car anew.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/common/paired.h"
#include "engine/scene/model_mgr.h"
#include "game/cars/garage_visual_builder.h"
#include "game/cars/tests/car_model_fixture.h"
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

// The garage's two cars as drawn cars on the written car model.
struct DrawnGarage {
  DrawnGarage() {
    for (const char* name : {"starter.mdl", "truck.mdl"}) models.Add(name, scene::test::WriteModelFile(test::CarModelDesc()).bytes);
  }
  // Shows the named car and runs the garage until it is idle again; false when it is not shown.
  bool Show(const char* name) {
    world.garage->SetSelectedCarName(String(name));
    world.RunFrames(50);
    return world.garage->GetDisplayedCar() != nullptr && world.garage->GetCurrentCarName() == String(name);
  }
  test::CarModelFolder models;
  CarVisualGarageBuilder builder;
  garage_test::GarageWorld world{{}, &builder};
};

// A display car built from nothing (the garage's set-up of a drawn car in garage mode, placed,
// steered, its materials swapped, then deleted) against `ModelMgr::Create` and release of the
// same model file.
void BM_DisplayCarAgainstModelCreate(benchmark::State& state) {
  DrawnGarage garage;
  garage.world.garage->OnEnter();
  const String model("starter.mdl");
  bench::RunPaired(state, 20, bench::Timed([&] {
                     if (!garage.Show("starter")) state.SkipWithError("the car was not shown");
                     garage.world.garage->ClearDisplay();
                   }),
                   bench::Timed([&] {
                     scene::Model* made = scene::ModelMgr::GetInstance().Create(model);
                     if (made == nullptr) state.SkipWithError("the model was not made");
                     scene::ModelMgr::GetInstance().Release(made);
                   }));
}
BENCHMARK(BM_DisplayCarAgainstModelCreate)->Iterations(30);

// Browsing two cars: each switch goes to the neighbour the garage keeps built, against the same
// switch after the cached cars were cleared, which builds the car.
void BM_SwitchToPreloadedNeighbourAgainstBuilding(benchmark::State& state) {
  DrawnGarage garage;
  Garage& g = *garage.world.garage;
  g.OnEnter();
  g.SetBrowseList({String("starter"), String("truck")});
  bool truck = false;
  if (!garage.Show("starter") || !garage.Show("truck") || !garage.Show("starter")) {
    state.SkipWithError("the cars were not shown");
    return;
  }
  bench::RunPaired(state, 20, bench::Timed([&] {
                     truck = !truck;
                     if (!garage.Show(truck ? "truck" : "starter")) state.SkipWithError("the neighbour was not shown");
                   }),
                   bench::Timed([&] {
                     g.ClearDisplay();
                     truck = !truck;
                     if (!garage.Show(truck ? "truck" : "starter")) state.SkipWithError("the car was not built");
                   }));
}
BENCHMARK(BM_SwitchToPreloadedNeighbourAgainstBuilding)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
