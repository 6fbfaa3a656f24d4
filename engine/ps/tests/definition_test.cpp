/*
 * Checks how effect files are read into definitions, shapes and influences. Each test fills
 * EmitterRecord values, has the effect writer turn them into bytes and loads those bytes back, so
 * the writer and the reader must agree on the format. Some out-of-range values are expected to be
 * corrected and others to make the whole load return null. The last two tests feed in shortened
 * and randomly altered files, and the final one also runs whatever still loads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/ps/influence.h"
#include "engine/ps/particle_random.h"
#include "engine/ps/shape.h"
#include "engine/ps/tests/effect_writer.h"

namespace ps {
namespace {

using test::DefinitionRecord;
using test::EmitterRecord;
using test::InfluenceRecord;
using test::ShapeRecord;

class ParticleDefinitionTest : public ::testing::Test {
 protected:
  // Shapes take their seeds from ParticleRandom when they are constructed or cloned, so reseeding
  // before each test keeps the results independent of which tests ran earlier.
  void SetUp() override { ParticleRandom::Seed(7); }

  static ParticleSystemPtr LoadOne(const EmitterRecord& record) { return test::LoadEffect(test::WriteEffect({record})); }
};

TEST_F(ParticleDefinitionTest, EveryShapeTagLoadsItsShape) {
  struct Case {
    ShapeRecord shape;
    const char* typeName;
  };
  const Case cases[] = {
      {ShapeRecord::Box(1, 2, 3), "ps::Box"},
      {ShapeRecord::Rectangle(4, 5), "ps::Rectangle"},
      {ShapeRecord::Disk(2, 1), "ps::Disk"},
      {ShapeRecord::Sphere(3, 0.5f), "ps::Sphere"},
  };
  for (const Case& c : cases) {
    EmitterRecord record;
    record.shape = c.shape;
    ParticleSystemPtr system = LoadOne(record);
    ASSERT_NE(system, nullptr) << c.typeName;
    ASSERT_EQ(system->GetEmitterCount(), 1u);
    const Shape* shape = system->GetEmitter(0)->GetShape();
    ASSERT_NE(shape, nullptr);
    EXPECT_STREQ(shape->GetTypeName(), c.typeName);
    EXPECT_TRUE(shape->IsKindOf(Shape::GetStaticTypeId()));
    EXPECT_FALSE(system->IsEmitting()) << "a loaded template is inactive";
  }
  EmitterRecord record;
  record.shape = ShapeRecord::Box(1, 2, 3);
  ParticleSystemPtr system = LoadOne(record);
  Shape* shape = system->GetEmitter(0)->GetShape();
  // The static_cast is valid because CastTo returns null unless the object's type id matches; a
  // null stays null through the cast and is caught by the assertion below.
  auto* box = static_cast<Box*>(shape->CastTo(Box::GetStaticTypeId()));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(shape->CastTo(Disk::GetStaticTypeId()), nullptr);
  // The last of the three sizes is checked, so a reader that mixed up or skipped a component would
  // show here.
  EXPECT_FLOAT_EQ(box->size.z, 3.0f);
}

// Covers values that are corrected instead of rejected. Gravity keeps its sign and may be exactly
// 0, but ±0.001 is pushed out to ±0.01. Wind and Force are raised to at least 0.01, so -3 and 0
// both end there, while a Magnet keeps its negative strength and only its limit is raised, from
// 0.5 to 1.
TEST_F(ParticleDefinitionTest, InfluenceRecordsAreClamped) {
  const float identity[4] = {0, 0, 0, 1};
  EmitterRecord record;
  // The checks below address influences by index, so the order of this list must match them.
  record.influences = {InfluenceRecord::Brownian(0.001f, 0.0f, 0, 0), InfluenceRecord::Brownian(2, 3, 40, 10),
                     InfluenceRecord::Gravity(0.0f),  InfluenceRecord::Gravity(-0.001f),
                     InfluenceRecord::Gravity(0.001f), InfluenceRecord::Magnet(1, 2, 3, -5, 0.5f),
                     InfluenceRecord::Wind(-3),       InfluenceRecord::Force(identity, 0)};
  ParticleSystemPtr system = LoadOne(record);
  ASSERT_NE(system, nullptr);
  const auto& influences = system->GetEmitter(0)->GetInfluences();
  ASSERT_EQ(influences.size(), 8u);
  EXPECT_EQ(system->GetEmitter(0)->GetUniformInfluences().size(), 5u);

  auto* b0 = kovo::TypeCast<Brownian>(influences[0].get());
  ASSERT_NE(b0, nullptr);
  EXPECT_FLOAT_EQ(b0->minStrength, 0.01f);
  // The maximum was written as 0, below the corrected minimum, so it ends at the same 0.01.
  EXPECT_FLOAT_EQ(b0->maxStrength, 0.01f);
  EXPECT_EQ(b0->minInterval, 1u) << "an interval of 0 becomes 1 ms";
  EXPECT_EQ(b0->maxInterval, 1u);
  auto* b1 = kovo::TypeCast<Brownian>(influences[1].get());
  EXPECT_EQ(b1->minInterval, 40u);
  EXPECT_EQ(b1->maxInterval, 40u) << "a maximum below the minimum is raised to it";

  EXPECT_FLOAT_EQ(kovo::TypeCast<Gravity>(influences[2].get())->strength, 0.0f);
  EXPECT_FLOAT_EQ(kovo::TypeCast<Gravity>(influences[3].get())->strength, -0.01f);
  EXPECT_FLOAT_EQ(kovo::TypeCast<Gravity>(influences[4].get())->strength, 0.01f);
  auto* magnet = kovo::TypeCast<Magnet>(influences[5].get());
  ASSERT_NE(magnet, nullptr);
  EXPECT_FLOAT_EQ(magnet->strength, -5.0f);
  EXPECT_FLOAT_EQ(magnet->limit, 1.0f);
  EXPECT_FLOAT_EQ(magnet->localPosition.z, 3.0f);
  EXPECT_FLOAT_EQ(kovo::TypeCast<Wind>(influences[6].get())->strength, 0.01f);
  EXPECT_FLOAT_EQ(kovo::TypeCast<Force>(influences[7].get())->strength, 0.01f);
  EXPECT_STREQ(influences[7]->GetTypeName(), "ps::Force");
}

TEST_F(ParticleDefinitionTest, DefinitionFieldsAreConverted) {
  EmitterRecord record;
  record.def.angleA = 1.0f;
  record.def.angleB = -1.0f;
  record.def.nearDistance = 10.0f;
  // The far distance becomes 10 + 1 = 11, which leaves a band of 1 between near and far; the fade
  // range of 3 is then cut to half of that band, 0.5.
  record.def.farDistance = 5.0f;  // below near + 1
  record.def.fadeRange = 3.0f;    // wider than half the band
  record.def.spinVariation = 0.5f;
  record.def.keyframes.resize(3);
  // The top byte is alpha, while the loaded colour is stored as red, green, blue, alpha: 0x11,
  // 0x22, 0x33, 0x80.
  record.def.keyframes[1].argb = 0x80112233u;
  // Sizes 2 and 4 are expected to load as a radius of 1.5, half of their mean.
  record.def.keyframes[1].size[0] = 2.0f;
  record.def.keyframes[1].size[1] = 4.0f;
  // A spin of pi is expected as 512 with 16 fraction bits below it, hence the shift in the check.
  record.def.keyframes[1].spin = 3.14159265f;
  // Each word holds two 16-bit coordinates with the low half first, so the two words unpack to 1,
  // 2, 3, 4.
  record.def.keyframes[1].firstCorner = 0x00020001u;
  record.def.keyframes[1].secondCorner = 0x00040003u;
  record.def.keyframes[1].extra = 77;
  record.shape.count = 0;
  ParticleSystemPtr system = LoadOne(record);
  ASSERT_NE(system, nullptr);
  const ParticleDef& def = *system->GetEmitter(0)->GetDef();
  EXPECT_EQ(def.startAngleMin, ToFixedAngle(-1.0f)) << "the pair is ordered";
  EXPECT_EQ(def.startAngleMax, ToFixedAngle(1.0f));
  EXPECT_FLOAT_EQ(def.farDistance, 11.0f);
  EXPECT_FLOAT_EQ(def.fadeRange, 0.5f);
  EXPECT_TRUE(def.hasSpinVariation);
  // Three keyframes at 64 units of life each give 192.
  EXPECT_EQ(def.life, 3u * 64u);
  const ParticleKeyframe& key = def.keyframes[1];
  EXPECT_EQ(key.colour[0], 0x11);
  EXPECT_EQ(key.colour[1], 0x22);
  EXPECT_EQ(key.colour[2], 0x33);
  EXPECT_EQ(key.colour[3], 0x80);
  EXPECT_FLOAT_EQ(key.radius, 1.5f);
  EXPECT_EQ(key.spinSpeed, 512 << 16);
  EXPECT_EQ(key.extra, 77);
  EXPECT_EQ(def.texCoords[1], (std::array<uint16_t, 4>{1, 2, 3, 4}));
  EXPECT_FLOAT_EQ(system->GetEmitter(0)->GetShape()->count, 1.0f) << "a count of 0 is read as 1";
  EXPECT_FLOAT_EQ(system->GetEmitter(0)->GetLodDistance(), 100.0f);
}

// Only the sign is checked, so the test does not fix which positive value replaces 0.
TEST_F(ParticleDefinitionTest, FadeRangeOfZeroIsKeptPositive) {
  EmitterRecord record;
  record.def.fadeRange = 0.0f;
  ParticleSystemPtr system = LoadOne(record);
  ASSERT_NE(system, nullptr);
  EXPECT_GT(system->GetEmitter(0)->GetDef()->fadeRange, 0.0f);
}

TEST_F(ParticleDefinitionTest, BadFilesAreRejected) {
  struct Case {
    const char* why;
    EmitterRecord record;
    uint32_t version = 100;
  };
  std::vector<Case> cases;
  // Each case changes one aspect of an otherwise default record, so a null result can be put down
  // to that change. The version keeps its default of 100 unless the change sets it.
  auto add = [&](const char* why, auto change) {
    Case c{why, EmitterRecord()};
    change(c);
    cases.push_back(c);
  };
  add("other version", [](Case& c) { c.version = 101; });
  add("zero keyframes", [](Case& c) { c.record.def.keyframes.clear(); });
  add("keyframe count beyond the file", [](Case& c) { c.record.def.keyframeCountOverride = 1000; });
  add("keyframe count beyond the limit", [](Case& c) {
    c.record.def.keyframes.resize(kMaxKeyframes + 1);
  });
  add("unknown shape tag", [](Case& c) { c.record.shape.tag = 'x'; });
  add("unknown influence tag", [](Case& c) {
    // An influence has to exist before its tag can be overwritten with an unknown one.
    c.record.influences = {InfluenceRecord::Gravity(1)};
    c.record.influences[0].tag = 'q';
  });
  add("pre-warm beyond a minute", [](Case& c) { c.record.shape.prewarm = kMaxPrewarmMs + 1; });
  add("particle count beyond the limit", [](Case& c) { c.record.shape.count = kMaxParticlesPerWindow + 1; });
  add("Brownian interval beyond 16 bits", [](Case& c) {
    c.record.influences = {InfluenceRecord::Brownian(1, 2, 100, 40000)};
  });
  for (const Case& c : cases) {
    // EXPECT instead of ASSERT lets the loop go on, so one run reports each bad file that was
    // accepted, by its reason.
    EXPECT_EQ(test::LoadEffect(test::WriteEffect({c.record}, c.version)), nullptr) << c.why;
  }
  // The limits themselves are accepted.
  EmitterRecord edge;
  // Shape::Read rejects only values above its limits, so 60000 ms and 16000 particles pass here
  // while 60001 and 16001 fail above.
  edge.shape.prewarm = kMaxPrewarmMs;
  edge.shape.count = kMaxParticlesPerWindow;
  edge.influences = {InfluenceRecord::Brownian(1, 2, 100, kMaxBrownianIntervalMs)};
  EXPECT_NE(test::LoadEffect(test::WriteEffect({edge})), nullptr);
}

// Parameters, textures, influences and a second emitter are included so that cuts fall inside
// strings and lists and also between emitters. A cut after the first emitter must give null too,
// not a system with one emitter.
TEST_F(ParticleDefinitionTest, EveryCutOfAFileIsRejected) {
  EmitterRecord first;
  first.def.parameters = {{"glow", 2.0f}};
  first.def.textures = {"smoke.tga", "unused"};
  first.influences = {InfluenceRecord::Gravity(1), InfluenceRecord::Magnet(0, 0, 1, 1, 5)};
  EmitterRecord second;
  second.shape = ShapeRecord::Box(1, 1, 1);
  const std::vector<uint8_t> bytes = test::WriteEffect({first, second});
  // The uncut file has to load first; otherwise the rejections below would prove nothing about the
  // cuts.
  ASSERT_NE(test::LoadEffect(bytes), nullptr);
  for (size_t length = 0; length < bytes.size(); ++length) {
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    ParticleSystemPtr system = test::LoadEffect(cut);
    ASSERT_EQ(system, nullptr) << "cut at " << length << " of " << bytes.size();
  }
}

// A null result is as acceptable as a loaded system, so the test has no expectations of its own
// and fails only if loading or running goes down.
TEST_F(ParticleDefinitionTest, CorruptedCopiesNeverCrash) {
  EmitterRecord record;
  record.influences = {InfluenceRecord::Brownian(1, 2, 10, 20), InfluenceRecord::Wind(1)};
  record.def.textures = {"a.tga"};
  const std::vector<uint8_t> bytes = test::WriteEffect({record, record});
  // The fixed seed repeats the same sequence of draws on each run, so a crashing round can be
  // reproduced.
  std::mt19937 random(99);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> copy = bytes;
    // Writes may hit the same byte twice or store the value already there, so a round alters at
    // most four bytes.
    for (int flips = 0; flips < 4; ++flips) copy[random() % copy.size()] = static_cast<uint8_t>(random());
    ParticleSystemPtr system = test::LoadEffect(copy);
    if (system == nullptr) continue;
    // Whatever loaded can run.
    std::shared_ptr<ParticleSystem> clone = ParticleSystem::Clone(*system);
    // The template loads inactive and the clone takes over that flag, so Reset is needed to switch
    // it on before the updates; the first Update then also runs the pre-warm.
    clone->Reset();
    for (int step = 0; step < 5; ++step) clone->Update(33);
  }
}

}  // namespace
}  // namespace ps
