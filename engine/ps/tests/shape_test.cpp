/*
 * Loads small in-memory effects, drives the shape's Emit by hand and checks where, how many and in
 * what state particles are born. Most tests fill an EmitterRecord, turn it into a running system
 * through MakeSystem, then call Emit directly, so nothing moves or ages between birth and check.
 * The last test clones a bare Sphere instead. Every test starts from the same reseeded
 * ParticleRandom, so its draws are repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/ps/particle_random.h"
#include "engine/ps/shape.h"
#include "engine/ps/tests/effect_writer.h"

namespace ps {
namespace {

using test::EmitterRecord;
using test::ShapeRecord;

constexpr float kEpsilon = 1.0e-3f;

// A running clone of a one-emitter effect.
ParticleSystemPtr MakeSystem(const EmitterRecord& record) {
  ParticleSystemPtr effect = test::LoadEffect(test::WriteEffect({record}));
  if (effect == nullptr) return nullptr;
  ParticleSystemPtr system = ParticleSystem::Clone(*effect);
  system->Reset();
  return system;
}

// Emits one full window (200 particles) without moving them.
const std::vector<Particle>& EmitBatch(ParticleSystem& system) {
  Emitter& emitter = *system.GetEmitter(0);
  emitter.GetShape()->Emit(1.0f, 1000);
  return emitter.GetParticles();
}

class ParticleShapeTest : public ::testing::Test {
 protected:
  // Reseeding before each test keeps the draws independent of which tests ran earlier.
  void SetUp() override { ParticleRandom::Seed(3); }
};

TEST_F(ParticleShapeTest, BirthsStayInsideEachShape) {
  // A centre away from the origin makes a shape that ignored the system's position fail; it is
  // subtracted again before each check.
  const Vec3 centre(10.0f, -4.0f, 2.0f);
  struct Case {
    const char* why;
    ShapeRecord shape;
    uint32_t mode;
    // True when a particle at p (relative to the centre) with velocity v is where it belongs.
    bool (*inside)(const Vec3& p, const Vec3& v);
  };
  const Case cases[] = {
      {"box surface, flying outward", ShapeRecord::Box(2, 4, 6), 0,
       [](const Vec3& p, const Vec3& v) {
         // Box takes full sizes, so the half extents are 1, 2 and 3. The largest scaled coordinate
         // is 1 exactly on the surface: (1, 0.5, -2) gives max(1, 0.25, 0.67) = 1. A positive dot
         // product with the centre-relative position means the particle flies outward.
         const float reach = std::max({std::fabs(p.x) / 1.0f, std::fabs(p.y) / 2.0f, std::fabs(p.z) / 3.0f});
         return std::fabs(reach - 1.0f) < kEpsilon && Dot(p, v) > 0.0f;
       }},
      {"box volume", ShapeRecord::Box(2, 4, 6), 1,
       [](const Vec3& p, const Vec3&) {
         return std::fabs(p.x) <= 1.0f + kEpsilon && std::fabs(p.y) <= 2.0f + kEpsilon && std::fabs(p.z) <= 3.0f + kEpsilon;
       }},
      {"rectangle edge in its plane", ShapeRecord::Rectangle(2, 4), 0,
       [](const Vec3& p, const Vec3& v) {
         const float reach = std::max(std::fabs(p.x) / 1.0f, std::fabs(p.y) / 2.0f);
         return std::fabs(reach - 1.0f) < kEpsilon && std::fabs(p.z) < kEpsilon && Dot(p, v) > 0.0f;
       }},
      {"rectangle area, flying along the normal", ShapeRecord::Rectangle(2, 4), 1,
       [](const Vec3& p, const Vec3& v) {
         // With a speed of 1 and the normal along +z, the velocity's z component has to be 1
         // itself.
         return std::fabs(p.x) <= 1.0f + kEpsilon && std::fabs(p.y) <= 2.0f + kEpsilon && std::fabs(p.z) < kEpsilon &&
                std::fabs(v.z - 1.0f) < kEpsilon;
       }},
      {"disk rim", ShapeRecord::Disk(3, 3.14159265f), 0,
       [](const Vec3& p, const Vec3&) { return std::fabs(Length(p) - 3.0f) < kEpsilon && std::fabs(p.z) < kEpsilon; }},
      {"disk area", ShapeRecord::Disk(3, 3.14159265f), 1,
       [](const Vec3& p, const Vec3&) { return Length(p) <= 3.0f + kEpsilon && std::fabs(p.z) < kEpsilon; }},
      {"disk arc of 0.5 around -y", ShapeRecord::Disk(3, 0.5f), 0,
       [](const Vec3& p, const Vec3&) {
         // The angle is measured from -y, so 0.5 is the limit on either side of it. On radius 3
         // that means p.y is at most -3 * cos(0.5), about -2.63.
         return std::fabs(Length(p) - 3.0f) < kEpsilon && std::acos(-p.y / 3.0f) <= 0.5f + kEpsilon;
       }},
      {"sphere surface", ShapeRecord::Sphere(2, 3.14159265f), 0,
       [](const Vec3& p, const Vec3& v) { return std::fabs(Length(p) - 2.0f) < kEpsilon && Dot(p, v) > 0.0f; }},
      {"sphere volume", ShapeRecord::Sphere(2, 3.14159265f), 1,
       [](const Vec3& p, const Vec3&) { return Length(p) <= 2.0f + kEpsilon; }},
      {"sphere cone of 0.3 around -y", ShapeRecord::Sphere(2, 0.3f), 0,
       [](const Vec3& p, const Vec3&) {
         // Rounding can push the ratio just above 1 at the pole, where acos returns NaN and the
         // comparison would fail, hence the min.
         return std::fabs(Length(p) - 2.0f) < kEpsilon && std::acos(std::min(1.0f, -p.y / 2.0f)) <= 0.3f + kEpsilon;
       }},
  };
  for (const Case& c : cases) {
    EmitterRecord record;
    // Assigning the shape replaces the whole record, so mode, count and speed must be set after
    // it.
    record.shape = c.shape;
    record.shape.mode = c.mode;
    record.shape.count = 200;
    record.shape.speed = 1.0f;
    ParticleSystemPtr system = MakeSystem(record);
    ASSERT_NE(system, nullptr) << c.why;
    system->SetPosition(centre);
    const std::vector<Particle>& particles = EmitBatch(*system);
    ASSERT_EQ(particles.size(), 200u) << c.why;
    int outside = 0;
    // Counting misses gives one failure per case instead of one per particle.
    for (const Particle& p : particles) outside += c.inside(p.position - centre, p.velocity) ? 0 : 1;
    EXPECT_EQ(outside, 0) << c.why;
  }
}

TEST_F(ParticleShapeTest, EmissionFollowsTheWindowAndTheCount) {
  struct Case {
    const char* why;
    uint32_t duration, windowA, windowB, count;
    uint8_t loop;
    std::vector<uint32_t> steps;
    size_t expected;
    bool stopped;
  };
  // Steps total 350 ms in the first row, past the empty window but short of the duration, so the
  // shape is not stopped. In the clipped row the whole count fits into 500 ms. A 1 ms window with
  // a count of 10 would ask for 500 births in a 50 ms step, but the step is held to 10. The
  // looping row runs 400 ms, two cycles of 10.
  const Case cases[] = {
      {"an empty window emits nothing", 1000, 300, 300, 100, 0, {50, 50, 50, 50, 50, 50, 50}, 0, false},
      {"a full window emits the count", 1000, 0, 1000, 100, 0, {250, 250, 250, 250}, 100, true},
      {"a window past the duration is clipped", 500, 0, 5000, 100, 0, {250, 250}, 100, true},
      {"the count is limited per step", 1000, 0, 1, 10, 0, {50}, 10, false},
      {"a looping shape keeps going", 200, 0, 200, 10, 1, {100, 100, 100, 100}, 20, false},
  };
  for (const Case& c : cases) {
    EmitterRecord record;
    record.shape.duration = c.duration;
    record.shape.windowA = c.windowA;
    record.shape.windowB = c.windowB;
    record.shape.count = c.count;
    record.shape.loop = c.loop;
    ParticleSystemPtr system = MakeSystem(record);
    ASSERT_NE(system, nullptr);
    Shape& shape = *system->GetEmitter(0)->GetShape();
    for (uint32_t ms : c.steps) shape.Emit(static_cast<float>(ms) * 0.001f, ms);
    EXPECT_EQ(system->GetEmitter(0)->GetParticles().size(), c.expected) << c.why;
    EXPECT_EQ(shape.stopped, c.stopped) << c.why;
  }
}

TEST_F(ParticleShapeTest, TheLastStepOfACycleStillEmits) {
  EmitterRecord record;
  record.shape.duration = 100;
  record.shape.windowB = 100;
  record.shape.count = 10;
  ParticleSystemPtr system = MakeSystem(record);
  Shape& shape = *system->GetEmitter(0)->GetShape();
  shape.Emit(0.05f, 50);
  EXPECT_EQ(system->GetEmitter(0)->GetParticles().size(), 5u);
  EXPECT_FALSE(shape.stopped);
  // This step reaches the duration, so it must emit its 5 particles as well as set the flag;
  // stopping first would leave the total at 5.
  shape.Emit(0.05f, 50);
  EXPECT_TRUE(shape.stopped);
  EXPECT_EQ(system->GetEmitter(0)->GetParticles().size(), 10u);
  shape.Emit(0.05f, 50);
  EXPECT_EQ(system->GetEmitter(0)->GetParticles().size(), 10u) << "a stopped shape emits nothing";
  shape.Reset();
  EXPECT_FALSE(shape.stopped);
  EXPECT_EQ(shape.elapsed, 0u);
}

TEST_F(ParticleShapeTest, LevelOfDetailScalesTheRateAndCarriesTheFraction) {
  EmitterRecord record;
  record.def.lod = 10.0f;
  record.shape.duration = 1000;
  record.shape.windowB = 1000;
  record.shape.count = 30;  // 0.9 particles per 30 ms at full rate
  ParticleSystemPtr system = MakeSystem(record);
  Emitter& emitter = *system->GetEmitter(0);
  emitter.SetCameraDistance(20.0f);
  EXPECT_FLOAT_EQ(emitter.GetLodFactor(), 0.5f);
  // At half rate each step adds 0.45, so births come only when the running sum passes a whole
  // number. Ten steps make 4.5: four particles, with 0.5 left in the accumulator.
  for (int i = 0; i < 10; ++i) emitter.GetShape()->Emit(0.03f, 30);
  EXPECT_EQ(emitter.GetParticles().size(), 4u) << "4.5 particles: the half carries over";
  EXPECT_NEAR(emitter.GetShape()->accumulator, 0.5f, 1e-4f);
  emitter.SetCameraDistance(10.0f);
  EXPECT_FLOAT_EQ(emitter.GetLodFactor(), 1.0f) << "at the LOD distance the rate is full";
}

TEST_F(ParticleShapeTest, LocalSpaceIgnoresTheSystemPose) {
  EmitterRecord record;
  record.def.localSpace = 1;
  record.shape = ShapeRecord::Sphere(1, 3.14159265f);
  record.shape.offset[0] = 5.0f;
  record.shape.count = 50;
  ParticleSystemPtr system = MakeSystem(record);
  // The rotation takes +x to -y, so the shape's offset of (5, 0, 0) becomes (0, -5, 0) in the
  // world and the centre's y is 200 - 5 = 195. The particles themselves stay around the unrotated
  // offset.
  system->SetPositionRotation(Vec3(100, 200, 300), Quat(0, 0, 0.7071068f, 0.7071068f));
  for (const Particle& p : EmitBatch(*system)) {
    ASSERT_NEAR(Length(p.position - Vec3(5, 0, 0)), 1.0f, kEpsilon);
  }
  Shape& shape = *system->GetEmitter(0)->GetShape();
  EXPECT_NEAR(shape.worldPosition.x, 100.0f, kEpsilon) << "the world centre still follows the system";
  EXPECT_NEAR(shape.worldPosition.y, 195.0f, kEpsilon);
}

TEST_F(ParticleShapeTest, WorldSpaceFollowsTheSystemRotation) {
  EmitterRecord record;
  // On radius 1 an arc of 0.001 radians strays sideways by at most about 0.001, which is just
  // within kEpsilon.
  record.shape = ShapeRecord::Disk(1, 0.001f);  // a single direction: (0, -1, 0)
  record.shape.count = 5;
  ParticleSystemPtr system = MakeSystem(record);
  // A quarter turn about z, as Rotate applies it.
  system->SetRotation(Quat(0, 0, 0.7071068f, 0.7071068f));
  for (const Particle& p : EmitBatch(*system)) {
    // Computing the expectation with Quat::Rotate ties the test to that function's turning
    // direction instead of a hand-written result.
    const Vec3 expected = Quat::Rotate(Quat(0, 0, 0.7071068f, 0.7071068f), Vec3(0, -1, 0));
    EXPECT_NEAR(p.position.x, expected.x, kEpsilon);
    EXPECT_NEAR(p.position.y, expected.y, kEpsilon);
  }
}

TEST_F(ParticleShapeTest, ClonesGetAFreshSeedAndNoFraction) {
  Sphere sphere;
  sphere.radius = 4.0f;
  sphere.accumulator = 0.7f;
  sphere.elapsed = 123;
  // Settings and elapsed time carry over, while the fraction restarts at zero and the seed is
  // drawn anew. A shared seed would let both shapes draw the same sequence.
  std::unique_ptr<Shape> copy = sphere.Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetTypeName(), "ps::Sphere");
  EXPECT_FLOAT_EQ(static_cast<Sphere&>(*copy).radius, 4.0f);
  EXPECT_EQ(copy->elapsed, 123u);
  EXPECT_FLOAT_EQ(copy->accumulator, 0.0f);
  EXPECT_NE(copy->seed, sphere.seed);
}

}  // namespace
}  // namespace ps
