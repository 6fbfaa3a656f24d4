/*
 * Exercises whole particle systems: stepping and pre-warming, particle motion, death and
 * finishing, stopping, pose tracking and cloning. Tests of time call Update on a system, which
 * ages particles as well as emitting them, while tests of motion hand a Particle they built to
 * UpdateParticle. Systems from MakeSystem are already reset and therefore active, whereas a plain
 * clone is not.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/ps/particle_random.h"
#include "engine/ps/shape.h"
#include "engine/ps/tests/effect_writer.h"

namespace ps {
namespace {

using test::EmitterRecord;
using test::ShapeRecord;

// Clones the loaded template and resets the clone, since an inactive system ignores Update.
// Returns null when the effect does not load.
ParticleSystemPtr MakeSystem(const std::vector<EmitterRecord>& records) {
  ParticleSystemPtr effect = test::LoadEffect(test::WriteEffect(records));
  if (effect == nullptr) return nullptr;
  ParticleSystemPtr system = ParticleSystem::Clone(*effect);
  system->Reset();
  return system;
}

class ParticleSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { ParticleRandom::Seed(5); }
};

TEST_F(ParticleSystemTest, UpdateStepsArePrewarmedAndCapped) {
  EmitterRecord record;
  record.shape.prewarm = 100;
  record.shape.duration = 10000;
  record.shape.windowB = 10000;
  record.shape.count = 1000;  // one particle per 10 ms
  ParticleSystemPtr system = MakeSystem({record});
  ASSERT_NE(system, nullptr);
  Shape& shape = *system->GetEmitter(0)->GetShape();
  // The first Update consumes the pre-warm time once: later calls add only their own capped step,
  // giving 100 + 50 + 20 = 170 ms.
  system->Update(0);
  EXPECT_EQ(shape.elapsed, 100u) << "Update(0) pre-warms and does nothing else";
  system->Update(120);
  EXPECT_EQ(shape.elapsed, 150u) << "one step is at most 50 ms";
  system->Update(20);
  EXPECT_EQ(shape.elapsed, 170u);
  // At one particle per 10 ms, 17 births show that the pre-warmed 100 ms emitted too, and that the
  // 70 ms cut from the second step are dropped, not made up later.
  EXPECT_EQ(system->GetEmitter(0)->GetParticles().size(), 17u);

  system->SetEmitting(false);
  system->Update(20);
  EXPECT_EQ(shape.elapsed, 170u) << "an inactive system ignores Update";
}

TEST_F(ParticleSystemTest, ParticlesMoveByTheirKeyframes) {
  EmitterRecord record;
  record.shape.windowA = record.shape.windowB = 0;
  // Each keyframe covers 64 ms of life, so an age of 0 reads keyframe 0 and an age of 64 reads
  // keyframe 1.
  record.def.keyframes.resize(4);
  record.def.keyframes[0].velocityFactor = 0.5f;
  record.def.keyframes[0].speedFactor = 2.0f;
  record.def.keyframes[0].spin = 6.2831853f;   // a turn per second
  record.def.keyframes[1].spin = -6.2831853f;  // the other way
  ParticleSystemPtr system = MakeSystem({record});
  Emitter& emitter = *system->GetEmitter(0);
  Particle particle;
  particle.life = static_cast<int32_t>(emitter.GetDef()->life);
  particle.velocity = Vec3(1, 0, 0);
  particle.drift = Vec3(0, 1, 0);
  particle.spinSign = 1;
  // The move uses the velocity from before the damping: 1 * 2 * 0.05 = 0.1. Applying the velocity
  // factor of 0.5 first would give 0.05.
  emitter.UpdateParticle(particle, 0.05f, 50);
  EXPECT_NEAR(particle.position.x, 0.1f, 1e-5f) << "the velocity is scaled by the speed factor";
  EXPECT_NEAR(particle.position.y, 0.05f, 1e-5f) << "the drift is not";
  EXPECT_NEAR(particle.velocity.x, 0.5f, 1e-6f) << "the velocity factor applies per step";
  const int32_t spin = emitter.GetDef()->keyframes[0].spinSpeed;
  // The angle step is the spin times the milliseconds, shifted down by ten bits, so a spin of 1024
  // would add 50. Unsigned arithmetic makes a large product wrap instead of overflowing a signed
  // integer, which is undefined.
  EXPECT_EQ(particle.angle, static_cast<int32_t>((static_cast<uint32_t>(spin) * 50u) >> 10));
  EXPECT_EQ(particle.age, 50);
  Particle backwards;
  backwards.life = particle.life;
  backwards.age = 64;
  emitter.UpdateParticle(backwards, 0.05f, 50);
  // Exact equality needs the shift applied to the magnitude and the sign put back afterwards.
  // Shifting a negative product rounds towards minus infinity and could end up one lower.
  EXPECT_EQ(backwards.angle, -particle.angle) << "a negative spin turns the other way at the same rate";
  // Here the keyframe's spin stays positive and the particle's own sign reverses it.
  Particle flipped;
  flipped.life = particle.life;
  flipped.spinSign = -1;
  emitter.UpdateParticle(flipped, 0.05f, 50);
  EXPECT_EQ(flipped.angle, -particle.angle);
}

TEST_F(ParticleSystemTest, DeadParticlesAreRemovedAndTheSystemFinishes) {
  EmitterRecord record;
  record.def.keyframes.resize(2);  // 128 ms of life
  record.shape.duration = 100;
  record.shape.windowB = 100;
  record.shape.count = 10;
  ParticleSystemPtr system = MakeSystem({record});
  Emitter& emitter = *system->GetEmitter(0);
  system->Update(50);
  // Ten births over 100 ms arrive as five per update. Particles also age in the update that bears
  // them, so the two groups are now 100 and 50 ms old.
  system->Update(50);
  EXPECT_EQ(emitter.GetParticles().size(), 10u);
  EXPECT_TRUE(emitter.GetShape()->stopped);
  // A stopped shape is not enough: the system finishes only once the last particle is gone as
  // well.
  EXPECT_FALSE(system->IsFinished());
  system->Update(50);  // the first half is 150 ms old
  EXPECT_EQ(emitter.GetParticles().size(), 5u);
  // The second five reach 150 ms here, beyond their 128 ms of life.
  system->Update(50);
  EXPECT_TRUE(emitter.GetParticles().empty());
  EXPECT_TRUE(system->IsFinished());
  system->Reset();
  EXPECT_FALSE(system->IsFinished());
  EXPECT_FALSE(emitter.GetShape()->stopped);
}

TEST_F(ParticleSystemTest, StopLetsParticlesLiveOrKillsThem) {
  struct Case {
    int kill;
    size_t afterNextUpdate;
  };
  // Only a kill value of 1 removes living particles; 0 and 2 both let them live on.
  const Case cases[] = {{0, 10}, {1, 0}, {2, 10}};
  for (const Case& c : cases) {
    EmitterRecord record;
    record.shape.loop = 1;
    record.shape.count = 10;
    record.shape.windowB = 100;
    record.shape.duration = 1000;
    ParticleSystemPtr system = MakeSystem({record});
    system->Update(50);
    system->Update(50);
    ASSERT_EQ(system->GetEmitter(0)->GetParticles().size(), 10u);
    EXPECT_TRUE(system->HasActiveEmitters());
    system->Stop(c.kill);
    // The window closed at 100 ms, so the particle count alone could not show that emission ended.
    // This check does.
    EXPECT_FALSE(system->HasActiveEmitters());
    system->Update(10);
    EXPECT_EQ(system->GetEmitter(0)->GetParticles().size(), c.afterNextUpdate) << "Stop(" << c.kill << ")";
  }
}

TEST_F(ParticleSystemTest, LoopingShapesNeverFinish) {
  EmitterRecord record;
  record.shape.loop = 1;
  record.shape.duration = 100;
  record.shape.windowB = 100;
  ParticleSystemPtr system = MakeSystem({record});
  // 5000 ms is fifty full cycles of the 100 ms duration.
  for (int i = 0; i < 100; ++i) system->Update(50);
  EXPECT_FALSE(system->IsFinished());
}

TEST_F(ParticleSystemTest, PoseChangesAreCountedBitForBit) {
  ParticleSystemPtr system = MakeSystem({EmitterRecord()});
  const uint32_t start = system->GetChangeCounter();
  system->SetPositionRotation(Vec3(), Quat());
  EXPECT_EQ(system->GetChangeCounter(), start) << "the stored pose does not count";
  // The two zeros compare equal as floats, so only a comparison of their bits can count this as a
  // change.
  system->SetPositionRotation(Vec3(-0.0f, 0, 0), Quat());
  EXPECT_EQ(system->GetChangeCounter(), start + 1) << "-0.0 differs from 0.0";
  system->SetVelocity(Vec3(1, 2, 3));
  EXPECT_EQ(system->GetChangeCounter(), start + 1);
  // A half turn about z negates x and y whichever way it goes, so the diagonal does not depend on
  // the rotation's direction.
  system->SetRotation(Quat(0, 0, 1, 0));
  const float* m = system->GetRotationMatrix();
  EXPECT_FLOAT_EQ(m[0], -1.0f);
  EXPECT_FLOAT_EQ(m[5], -1.0f);
  EXPECT_FLOAT_EQ(m[10], 1.0f);
}

TEST_F(ParticleSystemTest, ClonesShareDefinitionsAndCopyThePose) {
  EmitterRecord a;
  EmitterRecord b;
  b.shape = ShapeRecord::Box(1, 1, 1);
  ParticleSystemPtr effect = test::LoadEffect(test::WriteEffect({a, b}));
  ASSERT_NE(effect, nullptr);
  // The pose is set before cloning so that the copy has something other than the default to show.
  effect->SetPosition(Vec3(1, 2, 3));
  ParticleSystemPtr clone = ParticleSystem::Clone(*effect);
  ASSERT_EQ(clone->GetEmitterCount(), 2u);
  EXPECT_EQ(clone->GetEmitter(0)->GetDef(), effect->GetEmitter(0)->GetDef());
  // One owner per emitter: the template's and the clone's. Destroying the clone below must bring
  // the count back to 1.
  EXPECT_EQ(effect->GetEmitter(1)->GetDefPtr().use_count(), 2);
  EXPECT_NE(clone->GetEmitter(1)->GetShape(), effect->GetEmitter(1)->GetShape());
  EXPECT_STREQ(clone->GetEmitter(1)->GetShape()->GetTypeName(), "ps::Box");
  EXPECT_FLOAT_EQ(clone->GetPosition().z, 3.0f);
  EXPECT_EQ(clone->GetChangeCounter(), 1u);
  EXPECT_FALSE(clone->IsEmitting()) << "a clone of a template is inactive";
  EXPECT_TRUE(clone->GetName() == "test.ps");
  EXPECT_TRUE(clone->IsLoaded());
  EXPECT_EQ(clone->GetStream(), nullptr);
  clone.reset();
  EXPECT_EQ(effect->GetEmitter(1)->GetDefPtr().use_count(), 1);
}

TEST_F(ParticleSystemTest, SpinVariationIsStablePerParticle) {
  EmitterRecord record;
  record.shape.windowA = record.shape.windowB = 0;
  record.def.spinVariation = 2.0f;
  record.def.keyframes[0].spin = 1.0f;
  ParticleSystemPtr system = MakeSystem({record});
  Emitter& emitter = *system->GetEmitter(0);
  Particle particle;
  particle.life = 1000;
  particle.seed = 1234;
  emitter.UpdateParticle(particle, 0.01f, 10);
  const int32_t first = particle.angle;
  emitter.UpdateParticle(particle, 0.01f, 10);
  // Both steps last 10 ms and read keyframe 0, so each adds the same truncated amount and the
  // doubling is exact. A draw that advanced the seed would vary the second step.
  EXPECT_EQ(particle.angle, 2 * first) << "the variation draw does not advance the seed";
  EXPECT_EQ(particle.seed, 1234u);
}

}  // namespace
}  // namespace ps
