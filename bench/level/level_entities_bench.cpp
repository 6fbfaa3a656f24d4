// The per-frame costs of the world entities against the 20 ms fixed step: the entity update
// (bare, and with attached sounds and node-following particles) beside empty virtual calls over
// the same entities, the activation classification, curve and key-spline evaluation (each kind
// beside the key search of kind 1), and the trigger contact handling with 16 partners.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/curve.h"
#include "engine/core/engine.h"
#include "engine/ext/key_spline.h"
#include "engine/ps/particle_system.h"
#include "engine/scene/node.h"
#include "game/level/auto_activated_entity.h"
#include "game/level/game_entity.h"
#include "game/level/trigger_base.h"

namespace {

constexpr double kStepUs = 20000.0;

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

// Answers every attached sound as playing.
class PlayingSounds : public EntitySoundLink {
 public:
  PlayingSounds() { EntitySoundLink::Set(this); }
  ~PlayingSounds() override { EntitySoundLink::Set(nullptr); }
  bool IsListed(int32_t) override { return true; }
  bool HasEmitter(int32_t) override { return true; }
  void Stop(int32_t) override {}
  void SetPosition(int32_t, const kovo::math::Vec3& p) override { benchmark::DoNotOptimize(p); }
  void SetParameter(int32_t, int32_t, float v) override { benchmark::DoNotOptimize(v); }
  int32_t Play(const kovo::String&, const kovo::math::Vec3&, uint32_t) override { return -1; }
  bool IsPlaying(int32_t) override { return true; }
  void StopWithFade(int32_t, float) override {}
};

// The baseline: one virtual call per entity that does nothing.
struct EmptyUpdater {
  virtual ~EmptyUpdater() = default;
  virtual void Update() {}
};

// The share of the 20 ms step one pass takes: the time per iteration over the step (a rate
// counter inverted gives seconds per iteration).
void Counters(benchmark::State& state, size_t entities) {
  state.counters["entities"] = static_cast<double>(entities);
  state.counters["step_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * kStepUs * 1e-6,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EntityUpdate(benchmark::State& state) {
  BenchApplication app;
  PlayingSounds sounds;
  const bool attached = state.range(0) != 0;
  kovo::scene::Node node;
  node.SetPositionRotation(kovo::math::Vec3(1, 2, 3), kovo::math::Quaternion::Normalized({0.1f, 0.2f, 0.3f, 0.9f}));
  std::vector<std::unique_ptr<GameEntity>> entities;
  for (int i = 0; i < 5000; ++i) {
    entities.push_back(std::make_unique<GameEntity>(nullptr));
    if (!attached) continue;
    entities.back()->AttachSound(1, INT64_MAX);
    entities.back()->AttachSound(2, INT64_MAX);
    for (int k = 0; k < 2; ++k) {
      GameEntity::AttachedParticles entry;
      entry.system = ps::ParticleSystem::CreateShared();
      entry.system->AddEmitter();
      entry.node = &node;
      entry.offset = kovo::math::Vec3(0.5f, 0, 0);
      entities.back()->AttachParticles(entry);
    }
  }
  for (auto _ : state) {
    for (auto& entity : entities) entity->Update();
  }
  Counters(state, entities.size());
}
BENCHMARK(BM_EntityUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_EmptyVirtualUpdate(benchmark::State& state) {
  std::vector<std::unique_ptr<EmptyUpdater>> entities;
  for (int i = 0; i < 5000; ++i) entities.push_back(std::make_unique<EmptyUpdater>());
  for (auto _ : state) {
    for (auto& entity : entities) entity->Update();
    benchmark::ClobberMemory();
  }
  Counters(state, entities.size());
}
BENCHMARK(BM_EmptyVirtualUpdate)->Unit(benchmark::kMicrosecond);

void BM_Classification(benchmark::State& state) {
  std::vector<float> radii, distances;
  for (int i = 0; i < 10000; ++i) {
    radii.push_back(0.5f + static_cast<float>(i % 17));
    distances.push_back(static_cast<float>(i % 1000) * 0.7f);
  }
  for (auto _ : state) {
    uint32_t sum = 0;
    for (size_t i = 0; i < radii.size(); ++i) sum += ClassifyActivation(radii[i], distances[i], 0.9f);
    benchmark::DoNotOptimize(sum);
  }
  Counters(state, radii.size());
}
BENCHMARK(BM_Classification)->Unit(benchmark::kMicrosecond);

void BM_CurveEvaluate(benchmark::State& state) {
  kovo::math::Curve curve;
  const int keys = static_cast<int>(state.range(0));
  for (int i = 0; i < keys; ++i) curve.AddKey(static_cast<float>(i), static_cast<float>(i * i % 7));
  float x = 0.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(curve.Evaluate(x));
    x += 0.37f;
    if (x > static_cast<float>(keys)) x = 0.0f;
  }
}
BENCHMARK(BM_CurveEvaluate)->Arg(4)->Arg(16)->Arg(64);

// Each kind on 100 keys; kind 1 is the key search with the cheapest blend.
void BM_Vec3SplineEvaluate(benchmark::State& state) {
  kovo::ext::Vec3Spline spline(static_cast<uint8_t>(state.range(0)));
  for (int i = 0; i < 100; ++i) spline.AddKey(kovo::math::Vec3(static_cast<float>(i), static_cast<float>(i % 5), 0), i * 10, 0.1f, -0.2f);
  int32_t t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(spline.Evaluate(t));
    t = (t + 37) % 1000;
  }
}
BENCHMARK(BM_Vec3SplineEvaluate)->DenseRange(0, 4);

class CountingTrigger : public TriggerBase {
 public:
  CountingTrigger() : TriggerBase(nullptr) {}
  void OnEnter(GameEntity*) override { ++events; }
  void OnExit(GameEntity*) override { ++events; }
  int events = 0;
};

void BM_TriggerContacts(benchmark::State& state) {
  CountingTrigger trigger;
  std::vector<std::unique_ptr<GameEntity>> partners;
  for (int i = 0; i < 16; ++i) partners.push_back(std::make_unique<GameEntity>(nullptr));
  for (auto _ : state) {
    for (auto& partner : partners) trigger.OnContact(partner.get(), nullptr);
    trigger.Update();
  }
  benchmark::DoNotOptimize(trigger.events);
  Counters(state, partners.size());
}
BENCHMARK(BM_TriggerContacts)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
