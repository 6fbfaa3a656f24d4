// The level's per-step passes against the 20 ms step: the auto-activation pass over 5,000
// entities (with its countdowns) beside classifying every entity every step, and the entity
// update pass over 2,000 empty updates (clean list, and a list made dirty every step so that it
// is sorted again) beside plain virtual calls. Update and Render of a level without a video
// driver measure the CPU side of the frame over 500 and 2,000 listed decorations.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/scene/camera.h"
#include "game/level/auto_activated_entity.h"
#include "game/level/game_entity.h"
#include "game/level/game_level.h"

namespace {

constexpr double kStepUs = 20000.0;
constexpr double kFrameUs = 33000.0;

class BenchApplication : public kovo::Application {
 public:
  BenchApplication() {
    kovo::SetApplication("", this, "");
    SetStepTimeUs(20000);
  }
  ~BenchApplication() override { kovo::SetApplication("", nullptr, ""); }
  void SetupFileSystem(int) override {}
  void OnIdle() override {}
  // No native text field here.
  void CreateTextInput() override {}
  void DeleteTextInput() override {}
  void Update() override {}
};

kovo::scene::ScreenInfo BenchScreen() {
  kovo::scene::ScreenInfo info;
  info.width = 640;
  info.height = 960;
  return info;
}

class Sphere : public AutoActivatedEntity {
 public:
  explicit Sphere(float radius) : AutoActivatedEntity(nullptr) { SetActivationRadius(radius); }
  void UpdateActivationRadius() override {}
};

class Empty : public GameEntity {
 public:
  Empty() : GameEntity(nullptr) {}
  void Update() override {}
  void Render() override {}
};

struct EmptyUpdater {
  virtual ~EmptyUpdater() = default;
  virtual void Update() {}
};

void Share(benchmark::State& state, double budgetUs) {
  state.counters["budget_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * budgetUs * 1e-6,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Spheres scattered in front of and around the camera, at every activation level.
std::vector<std::unique_ptr<Sphere>> Scatter(GameLevel& level, int count) {
  std::vector<std::unique_ptr<Sphere>> spheres;
  for (int i = 0; i < count; ++i) {
    spheres.push_back(std::make_unique<Sphere>(0.5f + static_cast<float>(i % 7)));
    const float d = static_cast<float>(i % 500);
    spheres.back()->SetPosition(kovo::math::Vec3(static_cast<float>(i % 13) - 6.0f, -d, static_cast<float>(i % 5)));
    level.AddAutoActivated(spheres.back().get(), false);
  }
  return spheres;
}

void BM_UpdateAutoActivated(benchmark::State& state) {
  BenchApplication app;
  kovo::scene::SetScreenSource(BenchScreen);
  {
    GameLevel level;
    auto spheres = Scatter(level, 5000);
    for (auto _ : state) level.UpdateAutoActivated();
    Share(state, kStepUs);
    for (auto& sphere : spheres) level.ForgetAutoActivated(sphere.get());
  }
  kovo::scene::SetScreenSource(nullptr);
}
BENCHMARK(BM_UpdateAutoActivated)->Unit(benchmark::kMicrosecond);

// The baseline: every entity classified and applied every step.
void BM_ClassifyAllEveryStep(benchmark::State& state) {
  BenchApplication app;
  kovo::scene::SetScreenSource(BenchScreen);
  {
    GameLevel level;
    auto spheres = Scatter(level, 5000);
    for (auto _ : state) level.RefreshAutoActivated();
    Share(state, kStepUs);
    for (auto& sphere : spheres) level.ForgetAutoActivated(sphere.get());
  }
  kovo::scene::SetScreenSource(nullptr);
}
BENCHMARK(BM_ClassifyAllEveryStep)->Unit(benchmark::kMicrosecond);

void BM_UpdateEntities(benchmark::State& state) {
  BenchApplication app;
  const bool dirty = state.range(0) != 0;
  GameLevel level;
  std::vector<std::unique_ptr<Empty>> entities;
  for (int i = 0; i < 2000; ++i) {
    entities.push_back(std::make_unique<Empty>());
    entities.back()->SetUpdatePriority(i % 3);
    level.SetEntityUpdateListed(entities.back().get(), true);
  }
  for (auto _ : state) {
    if (dirty) level.SetEntityUpdateListed(entities.front().get(), true);
    level.UpdateEntities();
  }
  Share(state, kStepUs);
  for (auto& entity : entities) level.SetEntityUpdateListed(entity.get(), false);
}
BENCHMARK(BM_UpdateEntities)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_PlainVirtualCalls(benchmark::State& state) {
  std::vector<std::unique_ptr<EmptyUpdater>> entities;
  for (int i = 0; i < 2000; ++i) entities.push_back(std::make_unique<EmptyUpdater>());
  for (auto _ : state) {
    for (auto& entity : entities) entity->Update();
    benchmark::ClobberMemory();
  }
  Share(state, kStepUs);
}
BENCHMARK(BM_PlainVirtualCalls)->Unit(benchmark::kMicrosecond);

// One step and one frame of a level holding decorations (200 of them auto-activated), without a
// video driver: the CPU side of the frame against the 33 ms frame.
void BM_UpdateAndRender(benchmark::State& state) {
  BenchApplication app;
  kovo::scene::SetScreenSource(BenchScreen);
  {
    GameLevel level;
    level.OnLevelLoaded();
    level.SetPauseSource([] { return false; });
    std::vector<std::unique_ptr<Empty>> decorations;
    for (int64_t i = 0; i < state.range(0); ++i) {
      decorations.push_back(std::make_unique<Empty>());
      level.SetEntityUpdateListed(decorations.back().get(), true);
      level.SetEntityRenderListed(decorations.back().get(), true);
    }
    auto spheres = Scatter(level, 200);
    for (auto _ : state) {
      level.Update(20);
      level.Render();
    }
    Share(state, kFrameUs);
    for (auto& sphere : spheres) level.ForgetAutoActivated(sphere.get());
    for (auto& decoration : decorations) {
      level.SetEntityUpdateListed(decoration.get(), false);
      level.SetEntityRenderListed(decoration.get(), false);
    }
  }
  kovo::scene::SetScreenSource(nullptr);
}
BENCHMARK(BM_UpdateAndRender)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
