/*
 * Feeds hand-placed particles to the manager's quad builder and checks the vertices it writes.
 * Each test loads a small effect, overwrites the emitter's particle list, then calls BeginQuads
 * with a camera and a vertex capacity, followed by BuildQuads, which advances the output pointer
 * by four vertices per quad. How far the pointer moved tells how many quads were drawn, and corner
 * differences give the quad's axes. Those axes pass through a byte cache, so they are compared
 * with a tolerance and not exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/ps/particle_mgr.h"
#include "engine/ps/particle_random.h"
#include "engine/ps/tests/effect_writer.h"

namespace ps {
namespace {

using test::EmitterRecord;

// Byte 254 decodes to 127/128, so one step is about 0.0078 and two are 0.0157. The error grows
// with the quad's size, which is why the edge checks multiply this by the expected length.
constexpr float kByteStep = 0.0157f;  // about two quantisation steps of the axis cache

// The camera at the origin looking along +y, up +z, right +x.
ParticleRenderParams Camera(bool orthographic = false) {
  ParticleRenderParams camera;
  camera.front = Vec3(0, 1, 0);
  camera.up = Vec3(0, 0, 1);
  camera.right = Vec3(1, 0, 0);
  camera.orthographic = orthographic;
  return camera;
}

// The camera looks along +y from the origin, so position.y is the particle's depth. With a life of
// 1024 a keyframe lasts 64 units of age: age 200 falls in keyframe 3 and age 300 in keyframe 4.
Particle At(const Vec3& position, int32_t age = 0) {
  Particle particle;
  particle.position = position;
  particle.velocity = Vec3(0, 0, 1);
  particle.age = age;
  particle.life = 1024;
  return particle;
}

class ParticleQuadsTest : public ::testing::Test {
 protected:
  void SetUp() override { ParticleRandom::Seed(9); }

  // The returned reference points into the system member, so it is valid only until the next
  // MakeEmitter call replaces that system.
  Emitter& MakeEmitter(const EmitterRecord& record) {
    ParticleSystemPtr effect = test::LoadEffect(test::WriteEffect({record}));
    system = ParticleSystem::Clone(*effect);
    return *system->GetEmitter(0);
  }
  // Builds the emitter's quads into a fresh buffer.
  void Build(Emitter& emitter, bool orthographic = false) {
    // One quad more than the particles need, so the capacity given to BeginQuads does not cut
    // anything off here. The assignment may move the storage, so pointers into vertices from an
    // earlier build are stale.
    vertices.assign(4 * emitter.GetParticles().size() + 4, ParticleVertex{});
    // BeginQuads must come first: it sets the camera and the capacity, and the drawn-particle
    // count starts again with it.
    manager.BeginQuads(Camera(orthographic), static_cast<uint32_t>(vertices.size()));
    ParticleVertex* out = vertices.data();
    manager.BuildQuads(emitter, out);
    // BuildQuads takes the pointer by reference and leaves it just past the last vertex written.
    written = static_cast<size_t>(out - vertices.data()) / 4;
  }
  // Corner 0 is the origin of the quad: corner 1 lies along its first axis, corner 2 along its
  // second, and corner 3 is opposite.
  Vec3 Corner(size_t quad, int corner) const {
    const float* p = vertices[quad * 4 + static_cast<size_t>(corner)].position;
    return {p[0], p[1], p[2]};
  }

  ParticleMgr manager;
  ParticleSystemPtr system;
  std::vector<ParticleVertex> vertices;
  size_t written = 0;
};

TEST_F(ParticleQuadsTest, OnlyParticlesInsideTheDepthBandAreDrawn) {
  EmitterRecord record;
  record.def.nearDistance = 2.0f;
  record.def.farDistance = 10.0f;
  Emitter& emitter = MakeEmitter(record);
  // Both ends of the band are inclusive: 2.0 and 10.0 are drawn, while a hundredth beyond either
  // is not.
  const struct {
    float depth;
    bool drawn;
  } cases[] = {{2.0f, true}, {10.0f, true}, {1.99f, false}, {10.01f, false}, {5.0f, true}};
  for (const auto& c : cases) {
    emitter.GetParticles() = {At(Vec3(0, c.depth, 0))};
    Build(emitter);
    EXPECT_EQ(written, c.drawn ? 1u : 0u) << "depth " << c.depth;
    EXPECT_EQ(manager.GetFrameDrawnParticles(), c.drawn ? 1u : 0u);
  }
  // Age equal to life already counts as dead, although the depth of 5 is well inside the band.
  Particle dead = At(Vec3(0, 5, 0), 1024);
  emitter.GetParticles() = {dead};
  Build(emitter);
  EXPECT_EQ(written, 0u) << "a particle at the end of its life is skipped";
}

TEST_F(ParticleQuadsTest, TheManagersMinimumDepthWins) {
  EmitterRecord record;
  record.def.nearDistance = 0.0f;
  Emitter& emitter = MakeEmitter(record);
  // The emitter would accept a depth of 0, so it is the manager's 0.3 that drops the particle at
  // 0.2 and keeps the one at 0.4.
  manager.SetMinDepth(0.3f);
  emitter.GetParticles() = {At(Vec3(0, 0.2f, 0)), At(Vec3(0, 0.4f, 0))};
  Build(emitter);
  EXPECT_EQ(written, 1u);
}

TEST_F(ParticleQuadsTest, QuadsStopAtTheIndexLimit) {
  Emitter& emitter = MakeEmitter(EmitterRecord());
  emitter.GetParticles() = {At(Vec3(0, 5, 0)), At(Vec3(0, 6, 0)), At(Vec3(0, 7, 0))};
  // There is room for four quads and only three particles, so the buffer cannot be what stops the
  // writing.
  vertices.assign(16, ParticleVertex{});
  manager.BeginQuads(Camera(), 16);
  // Acts as if 65496 / 6 = 10916 quads were already in the frame. One more brings the count to
  // 65502; the next would reach 65508 and is refused.
  manager.SetFrameIndices(65496);
  ParticleVertex* out = vertices.data();
  manager.BuildQuads(emitter, out);
  EXPECT_EQ(out - vertices.data(), 4) << "one more quad, then nothing";
  EXPECT_EQ(manager.GetFrameIndices(), 65502u);
  manager.BuildQuads(emitter, out);
  EXPECT_EQ(out - vertices.data(), 4) << "later emitters of the frame write nothing";
}

TEST_F(ParticleQuadsTest, QuadsNeverOverrunTheFramesBuffer) {
  Emitter& emitter = MakeEmitter(EmitterRecord());
  emitter.GetParticles() = {At(Vec3(0, 5, 0)), At(Vec3(0, 6, 0)), At(Vec3(0, 7, 0))};
  // Eight vertices hold two quads, so the third particle has to be left out.
  vertices.assign(8, ParticleVertex{});
  manager.BeginQuads(Camera(), 8);
  ParticleVertex* out = vertices.data();
  manager.BuildQuads(emitter, out);
  EXPECT_EQ(out - vertices.data(), 8);
}

TEST_F(ParticleQuadsTest, CameraFacingQuadsArePivotedColouredAndTextured) {
  EmitterRecord record;
  record.def.keyframes[0].size[0] = 2.0f;
  record.def.keyframes[0].size[1] = 4.0f;
  record.def.keyframes[0].argb = 0x80112233u;
  // The low half is u and the high half is v: this corner is (1, 2) and the second one is (3, 4).
  record.def.keyframes[0].firstCorner = 0x00020001u;
  record.def.keyframes[0].secondCorner = 0x00040003u;
  record.def.keyframes[0].extra = 9;
  record.def.keyframes[1] = record.def.keyframes[0];
  record.def.keyframes[1].pivot[0] = record.def.keyframes[1].pivot[1] = 0.0f;
  Emitter& emitter = MakeEmitter(record);
  // Same place, different ages: age 0 uses keyframe 0 with its centred pivot, and age 64 uses
  // keyframe 1 with pivot (0, 0). The list is drawn from its end, so the older particle becomes
  // quad 0.
  emitter.GetParticles() = {At(Vec3(0, 5, 0)), At(Vec3(0, 5, 0), 64)};
  Build(emitter);
  ASSERT_EQ(written, 2u);
  // Quad 0 is the last particle (pivot 0, 0): corner 0 sits on the particle.
  EXPECT_NEAR(Length(Corner(0, 0) - Vec3(0, 5, 0)), 0.0f, 1e-5f);
  // Quad 1 (pivot 0.5, 0.5) is centred on it and lies across the view direction.
  const Vec3 centre = (Corner(1, 0) + Corner(1, 3)) * 0.5f;
  EXPECT_NEAR(Length(centre - Vec3(0, 5, 0)), 0.0f, 1e-5f);
  const Vec3 edgeA = Corner(1, 1) - Corner(1, 0);
  const Vec3 edgeB = Corner(1, 2) - Corner(1, 0);
  EXPECT_NEAR(Length(edgeA), 2.0f, 2 * kByteStep);
  EXPECT_NEAR(Length(edgeB), 4.0f, 4 * kByteStep);
  EXPECT_NEAR(edgeA.y, 0.0f, kByteStep);
  EXPECT_NEAR(edgeB.y, 0.0f, kByteStep);

  const ParticleVertex& v0 = vertices[4];
  // The packed value is alpha, red, green, blue from the top byte down, while the vertex stores
  // red, green, blue, alpha.
  const uint8_t colour[4] = {0x11, 0x22, 0x33, 0x80};
  EXPECT_EQ(std::memcmp(v0.colour, colour, 4), 0);
  // Corner 0 takes the second texture corner and corner 3 the first; corners 1 and 2 mix them, so
  // corner 1 gets u from the first and v from the second.
  const uint16_t expectedUv[4][2] = {{3, 4}, {1, 4}, {3, 2}, {1, 2}};
  for (int corner = 0; corner < 4; ++corner) {
    EXPECT_EQ(vertices[4 + corner].uv0[0], expectedUv[corner][0]) << corner;
    EXPECT_EQ(vertices[4 + corner].uv0[1], expectedUv[corner][1]) << corner;
    EXPECT_EQ(vertices[4 + corner].uv1[0], 9);
  }
  EXPECT_EQ(manager.GetFrameVertices(), 8u);
  EXPECT_EQ(manager.GetFrameIndices(), 12u);
}

TEST_F(ParticleQuadsTest, AxesAreCachedAndRefreshedOnStaggeredKeyframes) {
  Emitter& emitter = MakeEmitter(EmitterRecord());
  manager.SetAxisRefreshInterval(7);
  // A recognisable pattern stands in for cached axes. If it survives the build the cache was
  // reused, and if it changed the axes were computed again.
  const uint8_t marker[6] = {1, 2, 3, 4, 5, 6};
  const struct {
    const char* why;
    int32_t age;
    bool cached;
    bool recomputed;
  } cases[] = {
      {"keyframe 3 for index 3 recomputes", 200, true, true},
      {"keyframe 4 for index 3 reuses the cache", 300, true, false},
      {"a new particle always computes", 300, false, true},
  };
  for (const auto& c : cases) {
    // Four equal particles are needed so that one exists at index 3, because the index takes part
    // in choosing the refresh keyframe. The reference below is taken after this call, since assign
    // may move the elements.
    emitter.GetParticles().assign(4, At(Vec3(0, 5, 0), c.age));
    Particle& particle = emitter.GetParticles()[3];
    if (c.cached) std::memcpy(particle.renderCache, marker, 6);
    Build(emitter);
    EXPECT_EQ(std::memcmp(particle.renderCache, marker, 6) != 0, c.recomputed) << c.why;
  }
}

TEST_F(ParticleQuadsTest, AxisBytesDecodeWithTheManagersTable) {
  // The table reaches exactly -1, 0 and 1 at bytes 0, 127 and 255. A component of 1.0 is stored as
  // 254, so quads come out up to 1/128 short along an axis.
  EXPECT_FLOAT_EQ(manager.ByteToUnit(0), -1.0f);
  EXPECT_FLOAT_EQ(manager.ByteToUnit(127), 0.0f);
  EXPECT_FLOAT_EQ(manager.ByteToUnit(254), 0.9921875f) << "1.0 comes back slightly short";
  EXPECT_FLOAT_EQ(manager.ByteToUnit(255), 1.0f);
}

TEST_F(ParticleQuadsTest, SpinTurnsTheQuadAboutItsNormal) {
  Emitter& emitter = MakeEmitter(EmitterRecord());
  const struct {
    const char* why;
    int32_t angle;
    Vec3 a, b;
  } cases[] = {
      {"no spin", 0, Vec3(-1, 0, 0), Vec3(0, 0, 1)},
      {"integer part 1 does not turn", 0x00010000, Vec3(-1, 0, 0), Vec3(0, 0, 1)},
      {"a quarter turn", 128 << 17, Vec3(0, 0, 1), Vec3(1, 0, 0)},
      {"a full turn changes nothing", 0x04000000, Vec3(-1, 0, 0), Vec3(0, 0, 1)},
  };
  for (const auto& c : cases) {
    Particle particle = At(Vec3(0, 5, 0));
    particle.angle = c.angle;
    emitter.GetParticles() = {particle};
    Build(emitter);
    ASSERT_EQ(written, 1u);
    const Vec3 a = Corner(0, 1) - Corner(0, 0);
    const Vec3 b = Corner(0, 2) - Corner(0, 0);
    EXPECT_NEAR(Length(a - c.a), 0.0f, kByteStep) << c.why;
    EXPECT_NEAR(Length(b - c.b), 0.0f, kByteStep) << c.why;
  }
}

TEST_F(ParticleQuadsTest, OrthographicCamerasFaceAlongTheViewDirection) {
  Emitter& emitter = MakeEmitter(EmitterRecord());
  // The first particle is far off the view axis. Facing the camera's position would tilt its quad,
  // so equal axes for both show that only the view direction counts.
  emitter.GetParticles() = {At(Vec3(30, 5, -20)), At(Vec3(0, 5, 0))};
  Build(emitter, true);
  ASSERT_EQ(written, 2u);
  for (size_t quad = 0; quad < 2; ++quad) {
    const Vec3 a = Corner(quad, 1) - Corner(quad, 0);
    const Vec3 b = Corner(quad, 2) - Corner(quad, 0);
    EXPECT_NEAR(Length(a - Vec3(-1, 0, 0)), 0.0f, kByteStep);
    EXPECT_NEAR(Length(b - Vec3(0, 0, 1)), 0.0f, kByteStep);
  }
}

TEST_F(ParticleQuadsTest, FacingModesOrientTheQuads) {
  const struct {
    const char* why;
    uint32_t mode;
    Vec3 b;  // the expected second axis for a particle moving along +z
  } cases[] = {
      {"stretched along the velocity", 1, Vec3(0, 0, 1)},
      {"along the velocity about a fixed axis", 3, Vec3(0, 0, 1)},
      {"fixed orientation", 4, Vec3(0, 0, 1)},
  };
  for (const auto& c : cases) {
    EmitterRecord record;
    record.def.facingMode = c.mode;
    // The fixed axis is +y while the particle moves along +z, so the two directions cannot be
    // mistaken for each other.
    record.def.facingAxis[0] = 0.0f;
    record.def.facingAxis[1] = 1.0f;
    record.def.facingAxis[2] = 0.0f;
    Emitter& emitter = MakeEmitter(record);
    emitter.GetParticles() = {At(Vec3(0, 5, 0))};
    Build(emitter);
    ASSERT_EQ(written, 1u) << c.why;
    const Vec3 b = Corner(0, 2) - Corner(0, 0);
    EXPECT_NEAR(Length(b - c.b), 0.0f, kByteStep) << c.why;
    const Vec3 a = Corner(0, 1) - Corner(0, 0);
    // The first axis may differ between modes, so it is only required to be perpendicular to the
    // second.
    EXPECT_NEAR(Dot(a, b), 0.0f, kByteStep) << c.why;
  }
}

}  // namespace
}  // namespace ps
