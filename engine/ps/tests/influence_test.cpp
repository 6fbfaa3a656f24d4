/*
 * Checks how influences change particle velocities, using effects that are written to bytes,
 * loaded and cloned as a real file would be. MakeSystem supplies a system with exactly one
 * hand-placed particle, so each expected velocity can be worked out on paper. Uniform influences
 * are read from their own list and asked for one change that suits all particles, while magnets
 * and Brownian motion are applied to the particle list directly. Calling Apply on its own keeps
 * the emitter's other work out of the result.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ps/influence.h"
#include "engine/ps/particle_random.h"
#include "engine/ps/shape.h"
#include "engine/ps/tests/effect_writer.h"

namespace ps {
namespace {

using test::EmitterRecord;
using test::InfluenceRecord;

constexpr float kEpsilon = 1.0e-4f;

// A running clone whose emitter emits nothing, with one particle at rest at the origin.
ParticleSystemPtr MakeSystem(EmitterRecord record) {
  // An empty emission window keeps the emitter from adding particles, so index 0 stays the one
  // placed below.
  record.shape.windowA = record.shape.windowB = 0;
  ParticleSystemPtr effect = test::LoadEffect(test::WriteEffect({record}));
  if (effect == nullptr) return nullptr;
  ParticleSystemPtr system = ParticleSystem::Clone(*effect);
  system->Reset();
  // Added after Reset, so that the reset cannot discard it.
  Particle particle;
  // Long enough to outlast every step these tests take.
  particle.life = 100000;
  system->GetEmitter(0)->GetParticles().push_back(particle);
  return system;
}

class ParticleInfluenceTest : public ::testing::Test {
 protected:
  // A fixed seed makes the random kicks and seeds the same on each run.
  void SetUp() override { ParticleRandom::Seed(11); }
};

TEST_F(ParticleInfluenceTest, UniformKindsGiveOneChangePerStep) {
  // Half the angle goes into the quaternion: sin 45° = cos 45° = 0.7071, a quarter turn about z in
  // x, y, z, w order.
  const float quarterAboutZ[4] = {0, 0, 0.7071068f, 0.7071068f};
  struct Case {
    const char* why;
    InfluenceRecord influence;
    uint8_t localSpace;
    Quat systemRotation;
    Vec3 perSecond;
  };
  // The two gravity rows differ only in localSpace, which isolates the change of frame: with the
  // same turn about x, -z becomes +y. The force row gets its expected vector from Quat::Rotate, so
  // it follows the engine's own turning direction.
  const Case cases[] = {
      {"gravity ignores the system rotation in world space", InfluenceRecord::Gravity(9.81f), 0,
       Quat(0.7071068f, 0, 0, 0.7071068f), Vec3(0, 0, -9.81f)},
      {"gravity in local space is turned into the system's frame", InfluenceRecord::Gravity(9.81f), 1,
       Quat(0.7071068f, 0, 0, 0.7071068f), Vec3(0, 9.81f, 0)},
      {"wind pushes along +y", InfluenceRecord::Wind(2.0f), 0, Quat(), Vec3(0, 2, 0)},
      {"force pushes along -y turned by its rotation", InfluenceRecord::Force(quarterAboutZ, 3.0f), 0, Quat(),
       Quat::Rotate(Quat(0, 0, 0.7071068f, 0.7071068f), Vec3(0, -3, 0))},
  };
  for (const Case& c : cases) {
    EmitterRecord record;
    record.def.localSpace = c.localSpace;
    record.influences = {c.influence};
    ParticleSystemPtr system = MakeSystem(record);
    ASSERT_NE(system, nullptr) << c.why;
    // Set after loading and before the change is asked for, since local-space gravity depends on
    // the current rotation.
    system->SetRotation(c.systemRotation);
    Emitter& emitter = *system->GetEmitter(0);
    ASSERT_EQ(emitter.GetUniformInfluences().size(), 1u);
    Vec3 change;
    // Half a second should give half the per-second change: gravity of 9.81 yields -4.905 along z.
    emitter.GetUniformInfluences()[0]->GetVelocityChange(change, 0.5f);
    EXPECT_NEAR(change.x, c.perSecond.x * 0.5f, kEpsilon) << c.why;
    EXPECT_NEAR(change.y, c.perSecond.y * 0.5f, kEpsilon) << c.why;
    EXPECT_NEAR(change.z, c.perSecond.z * 0.5f, kEpsilon) << c.why;
    // The emitter adds the sum to each particle over a few steps (velocity factor 1).
    for (int step = 0; step < 4; ++step) emitter.Update(0.025f, 25);
    const Vec3& velocity = emitter.GetParticles()[0].velocity;
    EXPECT_NEAR(velocity.x, c.perSecond.x * 0.1f, 1e-3f) << c.why;
    EXPECT_NEAR(velocity.y, c.perSecond.y * 0.1f, 1e-3f) << c.why;
    EXPECT_NEAR(velocity.z, c.perSecond.z * 0.1f, 1e-3f) << c.why;
  }
}

TEST_F(ParticleInfluenceTest, MagnetPullsWithTheInverseSquareUpToItsLimit) {
  struct Case {
    const char* why;
    float strength, limit;
    Vec3 particle;
    Vec3 expectedChange;  // over 1 s
  };
  // The pull is strength over distance squared. At distance 2 it is 8 / 4 = 2. At 0.5 it would be
  // 8 / 0.25 = 32 and is cut to the limit of 1. The limit caps only the positive side: -8 / 4 = -2
  // passes a limit of 1 unchanged and pushes the particle away.
  const Case cases[] = {
      {"pull falls with the square of the distance", 8, 100, Vec3(2, 0, 0), Vec3(-2, 0, 0)},
      {"a close particle is limited", 8, 1, Vec3(0.5f, 0, 0), Vec3(-1, 0, 0)},
      {"within 0.1 nothing happens", 8, 100, Vec3(0.05f, 0, 0), Vec3(0, 0, 0)},
      {"a negative strength repels past the limit", -8, 1, Vec3(0, 2, 0), Vec3(0, 2, 0)},
  };
  for (const Case& c : cases) {
    EmitterRecord record;
    record.influences = {InfluenceRecord::Magnet(0, 0, 0, c.strength, c.limit)};
    ParticleSystemPtr system = MakeSystem(record);
    ASSERT_NE(system, nullptr);
    Emitter& emitter = *system->GetEmitter(0);
    emitter.GetParticles()[0].position = c.particle;
    // The particle starts at rest and the step is 1 s, so the velocity afterwards equals the
    // change itself.
    emitter.GetInfluences()[0]->Apply(emitter.GetParticles(), 1.0f);
    const Vec3& v = emitter.GetParticles()[0].velocity;
    EXPECT_NEAR(v.x, c.expectedChange.x, kEpsilon) << c.why;
    EXPECT_NEAR(v.y, c.expectedChange.y, kEpsilon) << c.why;
    EXPECT_NEAR(v.z, c.expectedChange.z, kEpsilon) << c.why;
  }
}

TEST_F(ParticleInfluenceTest, MagnetFollowsTheSystemPose) {
  EmitterRecord record;
  record.influences = {InfluenceRecord::Magnet(1, 0, 0, 1, 100)};
  ParticleSystemPtr system = MakeSystem(record);
  system->SetPosition(Vec3(10, 0, 0));
  Emitter& emitter = *system->GetEmitter(0);
  emitter.GetParticles()[0].position = Vec3(11, 2, 0);
  emitter.GetInfluences()[0]->Apply(emitter.GetParticles(), 1.0f);
  // The magnet's own offset (1, 0, 0) plus the system position (10, 0, 0) puts it at (11, 0, 0).
  // The particle is 2 above that along y, so the pull is 1 / 2² = 0.25 downwards.
  EXPECT_NEAR(emitter.GetParticles()[0].velocity.y, -0.25f, kEpsilon) << "pulled towards (11, 0, 0)";
}

TEST_F(ParticleInfluenceTest, BrownianKicksAtItsInterval) {
  EmitterRecord record;
  // Equal lower and upper intervals leave no random spread, so the countdown can be compared
  // exactly.
  record.influences = {InfluenceRecord::Brownian(1, 1, 200, 200)};
  ParticleSystemPtr system = MakeSystem(record);
  Emitter& emitter = *system->GetEmitter(0);
  Influence& brownian = *emitter.GetInfluences()[0];
  std::vector<Particle>& particles = emitter.GetParticles();
  // Steps of 1/16 s: 62 whole milliseconds each.
  constexpr float kStep = 0.0625f;
  brownian.Apply(particles, kStep);
  EXPECT_EQ(particles[0].brownianCountdown, 200) << "a new particle is kicked at once";
  const Vec3 kicked = particles[0].velocity;
  EXPECT_GT(LengthSquared(kicked), 0.0f);
  // With strength 1 each axis gets at most 0.0625, so the longest possible kick is the diagonal,
  // 0.0625 * √3, about 0.108.
  EXPECT_LE(Length(kicked), kStep * std::sqrt(3.0f) + kEpsilon) << "the kick is at most the strength per axis";
  const struct {
    int16_t countdown;
    bool kicked;
  } steps[] = {{138, false}, {76, false}, {14, false}, {200, true}};
  for (const auto& step : steps) {
    const Vec3 before = particles[0].velocity;
    brownian.Apply(particles, kStep);
    EXPECT_EQ(particles[0].brownianCountdown, step.countdown);
    EXPECT_EQ(LengthSquared(particles[0].velocity - before) > 0.0f, step.kicked);
  }
  // An overdue countdown is replaced, not carried over.
  particles[0].brownianCountdown = 10;
  brownian.Apply(particles, kStep);
  // 10 - 62 = -52; carrying the overrun would give 148 instead of 200.
  EXPECT_EQ(particles[0].brownianCountdown, 200);
}

TEST_F(ParticleInfluenceTest, ClonesCopyTheSettings) {
  EmitterRecord record;
  record.influences = {InfluenceRecord::Brownian(2, 3, 10, 20), InfluenceRecord::Magnet(1, 2, 3, 4, 5)};
  ParticleSystemPtr effect = test::LoadEffect(test::WriteEffect({record}));
  ParticleSystemPtr clone = ParticleSystem::Clone(*effect);
  const auto& original = effect->GetEmitter(0)->GetInfluences();
  const auto& copied = clone->GetEmitter(0)->GetInfluences();
  ASSERT_EQ(copied.size(), 2u);
  // The copy must point at the clone's emitter; keeping the old pointer would tie it to the
  // template's pose.
  EXPECT_EQ(copied[0]->GetEmitter(), clone->GetEmitter(0));
  auto* a = kovo::TypeCast<Brownian>(original[0].get());
  auto* b = kovo::TypeCast<Brownian>(copied[0].get());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->maxInterval, 20u);
  EXPECT_FLOAT_EQ(b->maxStrength, 3.0f);
  EXPECT_NE(a->seed, b->seed) << "a cloned Brownian takes a fresh seed";
  EXPECT_FLOAT_EQ(kovo::TypeCast<Magnet>(copied[1].get())->limit, 5.0f);
}

}  // namespace
}  // namespace ps
