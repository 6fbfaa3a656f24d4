// Cost per particle of the particle update and of quad building, at 10,000 live particles.

#include <benchmark/benchmark.h>

#include <climits>
#include <memory>
#include <vector>

#include "engine/ps/influence.h"
#include "engine/ps/particle_mgr.h"
#include "engine/ps/particle_random.h"
#include "engine/ps/shape.h"

namespace {

// Fills one emitter by hand with a seeded set of particles, then times either its update or the
// turning of its particles into vertices. Both benchmarks take a new system from MakeSystem, so
// neither works on particles the other has changed, and both end in SetPerParticle, which turns
// the loop's time into a cost per particle. The particles made, the vertices reserved and the
// items reported all follow from this one count.
constexpr int kParticles = 10000;

// One emitter with a stopped shape, gravity and Brownian motion and 10,000 particles in front of
// the camera that never die during the run.
std::shared_ptr<ps::ParticleSystem> MakeSystem(uint32_t facingMode) {
  ps::ParticleRandom::Seed(1);
  std::shared_ptr<ps::ParticleSystem> system = ps::ParticleSystem::CreateShared();
  ps::Emitter* emitter = system->AddEmitter();
  auto def = std::make_shared<ps::ParticleDef>();
  // Has to come before the loop, which fills the keyframes that exist at that point.
  def->SetKeyframeCount(32);
  for (ps::ParticleKeyframe& key : def->keyframes) {
    key.velocityFactor = 0.999f;
    key.speedFactor = 1.0f;
    key.size[0] = key.size[1] = 0.5f;
    key.pivot[0] = key.pivot[1] = 0.5f;
    key.spinSpeed = ps::ToFixedAngle(1.0f);
    key.colour[3] = 255;
  }
  def->farDistance = 1.0e6f;
  def->facingMode = facingMode;
  emitter->SetDef(def);
  auto shape = std::make_unique<ps::Sphere>();
  // Set before the move below, which leaves shape empty.
  shape->stopped = true;
  emitter->SetShape(std::move(shape));
  emitter->AddInfluence(std::make_shared<ps::Gravity>());
  emitter->AddInfluence(std::make_shared<ps::Brownian>());
  uint32_t seed = 7;
  for (int i = 0; i < kParticles; ++i) {
    ps::Particle particle;
    // About 1.07 billion, against starting ages below 2000: at 33 per pass the quad loop would
    // need some 32 million passes to get there. Half of INT_MAX also leaves the age room to grow
    // without overflow.
    particle.life = INT_MAX / 2;
    // 37 and 2000 share no factor, so the ages take all 2000 values before they repeat, five
    // particles to each; i = 55 gives 2035 % 2000 = 35.
    particle.age = (i * 37) % 2000;
    particle.position = ps::Vec3(ps::DrawSigned(seed) * 10, 20 + ps::DrawSigned(seed) * 10, ps::DrawSigned(seed) * 10);
    particle.velocity = ps::Vec3(ps::DrawSigned(seed), ps::DrawSigned(seed), 1.0f);
    particle.seed = seed;
    particle.angle = static_cast<int32_t>(seed);
    emitter->GetParticles().push_back(particle);
  }
  return system;
}

void SetPerParticle(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kParticles);
  // The inverted rate is seconds divided by particles: 1000 iterations in 0.5 s give 0.5 /
  // 10,000,000, or 50 ns. The iteration count is final only after the timed loop, so the callers
  // come here last.
  state.counters["s_per_particle"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kParticles,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Update(benchmark::State& state) {
  std::shared_ptr<ps::ParticleSystem> system = MakeSystem(0);
  ps::Emitter& emitter = *system->GetEmitter(0);
  for (auto _ : state) {
    emitter.Update(0.033f, 33);
    benchmark::DoNotOptimize(emitter.GetParticles().data());
  }
  SetPerParticle(state);
}
BENCHMARK(BM_Update);

void BM_BuildQuads(benchmark::State& state) {
  std::shared_ptr<ps::ParticleSystem> system = MakeSystem(static_cast<uint32_t>(state.range(0)));
  ps::Emitter& emitter = *system->GetEmitter(0);
  ps::ParticleMgr manager;
  manager.SetAxisRefreshInterval(static_cast<uint32_t>(state.range(1)));
  ps::ParticleRenderParams camera;
  camera.front = ps::Vec3(0, 1, 0);
  camera.up = ps::Vec3(0, 0, 1);
  camera.right = ps::Vec3(1, 0, 0);
  // Four vertices per particle, 40,000 in all; BeginQuads is given the same number.
  std::vector<ps::ParticleVertex> vertices(4 * kParticles);
  // The ageing at the end of each pass is inside the timed loop, so that walk over the particles
  // is part of the reported cost.
  for (auto _ : state) {
    manager.BeginQuads(camera, static_cast<uint32_t>(vertices.size()));
    // Starts again at the front of the buffer, so each pass overwrites the previous one instead of
    // running past the end.
    ps::ParticleVertex* out = vertices.data();
    manager.BuildQuads(emitter, out);
    benchmark::DoNotOptimize(out);
    // Particles age between frames, so the refresh keyframes move on.
    for (ps::Particle& particle : emitter.GetParticles()) particle.age += 33;
  }
  SetPerParticle(state);
}
// Facing mode and axis refresh interval (1: every keyframe, 7: the level's setting).
BENCHMARK(BM_BuildQuads)->Args({0, 1})->Args({0, 7})->Args({1, 7})->Args({4, 7});

}  // namespace

BENCHMARK_MAIN();
