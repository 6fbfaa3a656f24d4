/*
 * Checks loading and sampling of animations by turning a described animation into file bytes,
 * loading them through a memory stream and comparing samples with values worked out by hand.
 * SetStream reads the header with its names and counts, Load reads the keys, and Unload drops the
 * keys but keeps the header, so a later sample can load them again. Key times are stored in ticks
 * of 8 ms while samples are asked for in milliseconds. The later tests damage good files and
 * expect either SetStream or Load to refuse them.
 */
#include "engine/anim/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/tests/anim_file_writer.h"
#include "engine/stream/memory_stream.h"

namespace kovo::anim {
namespace {

using test::AnimDesc;
using test::NodeTrackDesc;
using test::WriteAnimationFile;
using PosKey = Animation::PosKeyFrame;
using RotKey = Animation::RotKeyFrame;

// Shares the 16-bit key time with the tick, so kHold | 10 is still tick 10. A key with this bit
// keeps its value until the next key instead of blending towards it.
constexpr uint16_t kHold = Animation::kHoldBit;

// An animation over a copy of the bytes (the stream owns the copy), header read and keys loaded.
class Loaded {
 public:
  // The stream is rewound after the write so that the header is read from the first byte. Load is
  // skipped when SetStream fails, so LoadOk is false in both cases and SetStreamOk tells them
  // apart. The animation deletes the stream, which is why stream_ is a plain pointer that is not
  // freed here.
  explicit Loaded(const std::vector<uint8_t>& bytes) : bytes_(bytes) {
    stream_ = new stream::MemoryStream();
    stream_->Write(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
    stream_->Seek(0);
    animation_ = std::make_unique<Animation>();
    setStream_ = animation_->SetStream(stream_);
    loaded_ = setStream_ && animation_->Load();
  }
  Animation* operator->() { return animation_.get(); }
  Animation& operator*() { return *animation_; }
  bool SetStreamOk() const { return setStream_; }
  bool LoadOk() const { return loaded_; }
  // Replaces the bytes behind the stream (a file that changed on disk).
  void Rewrite(const std::vector<uint8_t>& bytes) {
    // Changes the same stream object the animation already holds, so call it after Unload for the
    // next load to read the new bytes. Unlike the constructor it does not rewind, so the reload
    // must find the start itself.
    stream_->Clear();
    stream_->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

 private:
  std::vector<uint8_t> bytes_;
  stream::MemoryStream* stream_;
  std::unique_ptr<Animation> animation_;
  bool setStream_ = false;
  bool loaded_ = false;
};

AnimDesc OneTrack(const NodeTrackDesc& track) {
  AnimDesc desc;
  desc.nodeTracks.push_back(track);
  return desc;
}

// One set of keys and the value expected at timeMs. The test feeds the same keys to position,
// scale and texture offset, the last using x and y only.
struct Vec3Case {
  const char* why;
  std::vector<uint16_t> times;
  std::vector<PosKey> values;
  uint32_t timeMs;
  PosKey expected;
};

// A time in milliseconds divided by 8 gives the tick. For keys at ticks 1 and 2, 13 ms lies (13 -
// 8) / 8 = 0.625 into the span, so 8 becomes 5 and 16 becomes 10; rounding down to tick 1 first
// would give 0. With ticks 0, 4, 4, 8, the time 48 ms is tick 6, halfway between the later key at
// 4 and the key at 8: from 100 to 200 gives 150. Before the first key and after the last, the
// nearest key's value is used.
const std::vector<Vec3Case>& Vec3Cases() {
  static const std::vector<Vec3Case> cases = {
      {"halfway between ticks 0 and 10", {0, 10}, {{0, 0, 0}, {10, 20, 30}}, 40, {5, 10, 15}},
      {"at the first key", {0, 10}, {{0, 0, 0}, {10, 20, 30}}, 0, {0, 0, 0}},
      {"after the last key", {0, 10}, {{0, 0, 0}, {10, 20, 30}}, 100, {10, 20, 30}},
      {"exactly the last key", {0, 10}, {{0, 0, 0}, {10, 20, 30}}, 80, {10, 20, 30}},
      {"hold key keeps its value", {kHold | 0, 10}, {{0, 0, 0}, {10, 20, 30}}, 79, {0, 0, 0}},
      {"hold key ends at the next key", {kHold | 0, 10}, {{0, 0, 0}, {10, 20, 30}}, 80, {10, 20, 30}},
      {"full milliseconds, not ticks", {1, 2}, {{0, 0, 0}, {8, 16, -8}}, 13, {5, 10, -5}},
      {"before a late first key", {5, 9}, {{1, 2, 3}, {9, 9, 9}}, 0, {1, 2, 3}},
      {"just before a late first key", {5, 9}, {{1, 2, 3}, {9, 9, 9}}, 39, {1, 2, 3}},
      {"equal ticks take the later key", {0, 4, 4, 8}, {{0, 0, 0}, {4, 4, 4}, {100, 0, 0}, {200, 0, 0}}, 48,
       {150, 0, 0}},
      {"single key", {3}, {{7, 8, 9}}, 1000, {7, 8, 9}},
      {"middle span of three", {0, 10, 20}, {{0, 0, 0}, {10, 0, 0}, {30, 0, 0}}, 120, {20, 0, 0}},
  };
  return cases;
}

TEST(AnimationSampleTest, PositionScaleAndTextureOffsetChannels) {
  for (const Vec3Case& c : Vec3Cases()) {
    SCOPED_TRACE(c.why);
    NodeTrackDesc track;
    track.name = "node";
    track.position.times = c.times;
    track.position.values = c.values;
    track.scale.times = c.times;
    for (const PosKey& v : c.values) track.scale.values.push_back({v.x, v.y, v.z});
    AnimDesc desc = OneTrack(track);
    test::MaterialTrackDesc material;
    material.name = "paint";
    // Channel 0 stays un-keyed beside the keyed channel 1, so the test also shows that the channel
    // index picks the right data.
    material.channels.resize(2);
    material.channels[1].offset.times = c.times;
    for (const PosKey& v : c.values) material.channels[1].offset.values.push_back({v.x, v.y});
    desc.materialTracks.push_back(material);

    Loaded animation(WriteAnimationFile(desc).bytes);
    ASSERT_TRUE(animation.LoadOk());
    math::Vec3 position, scale;
    math::Quaternion rotation;
    // A sample returns 3 when it writes both position and rotation, 1 when it writes its single
    // result, and 0 for a track out of range.
    EXPECT_EQ(animation->SamplePositionRotation(&position, &rotation, 0, c.timeMs), 3);
    EXPECT_EQ(animation->SampleScale(&scale, 0, c.timeMs), 1);
    // No case expects -1, so a call that leaves u or v unwritten is caught.
    float u = -1, v = -1;
    EXPECT_EQ(animation->SampleUV(&u, &v, 0, 1, c.timeMs), 1);
    EXPECT_FLOAT_EQ(position.x, c.expected.x);
    EXPECT_FLOAT_EQ(position.y, c.expected.y);
    EXPECT_FLOAT_EQ(position.z, c.expected.z);
    EXPECT_FLOAT_EQ(scale.x, c.expected.x);
    EXPECT_FLOAT_EQ(scale.z, c.expected.z);
    EXPECT_FLOAT_EQ(u, c.expected.x);
    EXPECT_FLOAT_EQ(v, c.expected.y);
    EXPECT_EQ(rotation, math::Quaternion(0, 0, 0, 1));  // un-keyed: the shared default
    // The un-keyed offset channel answers its default at any time.
    EXPECT_EQ(animation->SampleUV(&u, &v, 0, 0, c.timeMs), 1);
    EXPECT_EQ(u, 0.0f);
    EXPECT_EQ(v, 0.0f);
  }
}

// The components must not all be zero, as the length is a divisor.
math::Quaternion Normalised(float x, float y, float z, float w) {
  const float length = std::sqrt(x * x + y * y + z * z + w * w);
  return math::Quaternion(x / length, y / length, z / length, w / length);
}

// Compares component by component, so q and -q count as different although they are the same
// rotation. The cases below rely on this to check which sign a blend returns.
void ExpectNear(const math::Quaternion& got, const math::Quaternion& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(got.x, expected.x, tolerance);
  EXPECT_NEAR(got.y, expected.y, tolerance);
  EXPECT_NEAR(got.z, expected.z, tolerance);
  EXPECT_NEAR(got.w, expected.w, tolerance);
}

TEST(AnimationSampleTest, RotationChannels) {
  // Stored components are 16-bit integers with 32767 standing for 1.
  const float s = 1.0f / 32767.0f;
  // sin and cos of 22.5 degrees, as stored components.
  const int16_t c225 = 30273, s225 = 12539;
  // Blends are linear and then normalised: at 40 ms of 80, z is 0.5 * 0.383 and w is 0.5 + 0.5 *
  // 0.924 before the division. If the dot product is negative the second key's sign is flipped
  // first, so the negated key gives the same result. The pair with w = -32765 / 32767 has a dot
  // product of about -0.99994, too close to opposite to blend, so the first key holds until 40 ms
  // and the second is then returned with its sign kept. A compressed key stores x, y and z, and w
  // is rebuilt as sqrt(1 - x*x - y*y - z*z).
  struct Case {
    const char* why;
    bool compressed;
    std::vector<uint16_t> times;
    std::vector<RotKey> keys;  // w ignored when compressed
    uint32_t timeMs;
    math::Quaternion expected;
  } cases[] = {
      {"single uncompressed key is returned as stored", false, {0}, {{0, 0, 16384, 16384}}, 0,
       {0, 0, 16384 * s, 16384 * s}},
      {"single compressed key is rebuilt and normalised", true, {0}, {{0, 0, s225, 0}}, 50,
       Normalised(0, 0, s225 * s, std::sqrt(1 - (s225 * s) * (s225 * s)))},
      {"same-sign keys blend linearly", false, {0, 10}, {{0, 0, 0, 32767}, {0, 0, s225, c225}}, 40,
       Normalised(0, 0, 0.5f * s225 * s, 0.5f + 0.5f * c225 * s)},
      {"opposite signs blend the short way", false, {0, 10}, {{0, 0, 0, 32767}, {0, 0, -s225, -c225}}, 40,
       Normalised(0, 0, 0.5f * s225 * s, 0.5f + 0.5f * c225 * s)},
      {"nearly opposite keys before halfway", false, {0, 10}, {{0, 0, 0, 32767}, {0, 0, 327, -32765}}, 39,
       {0, 0, 0, 1}},
      {"nearly opposite keys switch at halfway", false, {0, 10}, {{0, 0, 0, 32767}, {0, 0, 327, -32765}}, 40,
       Normalised(0, 0, 327 * s, -32765 * s)},
      {"zero keys blend to the identity", false, {0, 10}, {{0, 0, 0, 0}, {0, 0, 0, 0}}, 40, {0, 0, 0, 1}},
      {"hold key is not blended", false, {kHold | 0, 10}, {{0, 0, 16384, 16384}, {0, 0, 0, 32767}}, 60,
       {0, 0, 16384 * s, 16384 * s}},
      {"compressed keys blend", true, {0, 10}, {{0, 0, 0, 0}, {0, 0, s225, 0}}, 40,
       Normalised(0, 0, 0.5f * s225 * s, 0.5f + 0.5f * c225 * s)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    NodeTrackDesc track;
    track.name = "bone";
    // The flag and the filled channel must agree, because the writer puts only the rotation
    // channel chosen by the flag into the file.
    if (c.compressed) {
      track.flags = Animation::kCompressedRotations;
      track.compressedRotation.times = c.times;
      for (const RotKey& k : c.keys) track.compressedRotation.values.push_back({k.x, k.y, k.z});
    } else {
      track.rotation.times = c.times;
      track.rotation.values = c.keys;
    }
    Loaded animation(WriteAnimationFile(OneTrack(track)).bytes);
    ASSERT_TRUE(animation.LoadOk());
    // Rotation keys are reported for either storage, while the un-keyed position still samples its
    // default, so the call below returns 3.
    EXPECT_TRUE(animation->HasRotationKeys(0));
    EXPECT_FALSE(animation->HasPositionKeys(0));
    math::Vec3 position;
    math::Quaternion rotation;
    ASSERT_EQ(animation->SamplePositionRotation(&position, &rotation, 0, c.timeMs), 3);
    ExpectNear(rotation, c.expected);
  }
}

TEST(AnimationSampleTest, NearlyOppositeThresholdIsTheDotProduct) {
  // d = -0.99995 switches, d = -0.9998 still blends (the other sign of q1).
  const math::Quaternion identity(0, 0, 0, 1);
  // The dot product with the identity is w, here -0.99995. At 0.25, before halfway, the switch
  // returns the first quaternion unchanged.
  const math::Quaternion far = Normalised(0, 0, 0.01f, -0.99995f);
  EXPECT_EQ(Animation::Blend(identity, far, 0.25f), identity);
  const math::Quaternion near = Normalised(0, 0, 0.02f, -0.9998f);
  const math::Quaternion blended = Animation::Blend(identity, near, 0.5f);
  // With w = -0.9998 the pair still blends after the sign flip: z becomes 0.5 * -0.02 = -0.01 and
  // w becomes 0.5 + 0.4999 = 0.9999.
  ExpectNear(blended, Normalised(0.5f * -near.x, 0.5f * -near.y, 0.5f * -near.z, 0.5f - 0.5f * near.w));
  const float nan = std::nanf("");
  // A NaN component must not spread into the result; the blend falls back to the identity.
  EXPECT_EQ(Animation::Blend(math::Quaternion(nan, 0, 0, 1), identity, 0.5f), identity);
}

// Keys every 10 ticks with value = tick, so a sample tells which span it came from.
AnimDesc Ramp(uint16_t keyCount) {
  NodeTrackDesc track;
  track.name = "ramp";
  for (uint16_t k = 0; k < keyCount; ++k) {
    // The largest tick must stay below the hold bit, 32768, which allows at most 3277 keys.
    track.position.times.push_back(static_cast<uint16_t>(k * 10));
    track.position.values.push_back({static_cast<float>(k * 10), 0, 0});
  }
  return OneTrack(track);
}

TEST(AnimationKeyCacheTest, HitMissAndWrap) {
  Loaded animation(WriteAnimationFile(Ramp(20)).bytes);
  ASSERT_TRUE(animation.LoadOk());
  // The caller owns this array and the animation only uses the pointer it is given.
  std::unique_ptr<uint32_t[]> cache(Animation::NewKeyCache());
  for (int i = 0; i < Animation::kKeyCacheSize; ++i) EXPECT_EQ(cache[i], Animation::kNoCachedKey);
  animation->SetKeyCache(cache.get());
  // cachedKey is the index of the key that starts the sampled span. 250 ms is tick 31.25, between
  // keys 3 and 4, so 3 is stored; 5000 ms lies beyond the last key at tick 190, so 19 is stored.
  // The steps share one cache, so each starts from the index the previous one left, and their
  // order matters.
  struct Step {
    const char* why;
    uint32_t timeMs;
    uint32_t cachedKey;  // after the sample
  } steps[] = {
      {"first sample searches", 100, 1},     {"advancing within the span hits", 150, 1},
      {"advancing past a key steps on", 250, 3}, {"a jump ahead walks forward", 1000, 12},
      {"the player looped: back to a search", 20, 0}, {"the end clamps", 5000, 19},
      {"wrapped again", 85, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    math::Vec3 cached;
    ASSERT_EQ(animation->SamplePosition(&cached, 0, step.timeMs), 1);
    EXPECT_EQ(cache[Animation::kCachePosition], step.cachedKey);
    EXPECT_EQ(cache[Animation::kCacheRotation], Animation::kNoCachedKey);  // un-keyed: untouched
    // The same time is sampled again without a cache, so a wrong hint shows up as a difference.
    // The cache is put back for the next step with its index untouched by this search.
    animation->SetKeyCache(nullptr);
    math::Vec3 searched;
    animation->SamplePosition(&searched, 0, step.timeMs);
    animation->SetKeyCache(cache.get());
    EXPECT_FLOAT_EQ(cached.x, searched.x);
    EXPECT_FLOAT_EQ(cached.x, std::min(step.timeMs / 8.0f, 190.0f));
  }
  // A hint from another animation's longer channel is still answered right.
  cache[Animation::kCachePosition] = 19;
  math::Vec3 v;
  // Tick 35 lies between keys 3 and 4, well before the hinted key 19, so the hint must be given up
  // and replaced by 3.
  animation->SamplePosition(&v, 0, 8 * 35);
  EXPECT_FLOAT_EQ(v.x, 35.0f);
  EXPECT_EQ(cache[Animation::kCachePosition], 3u);
}

TEST(AnimationTest, EndFrameIsTheLatestLastKey) {
  NodeTrackDesc a;
  a.name = "a";
  a.scale.times = {0, kHold | 125};
  a.scale.values = {{1, 1, 1}, {2, 2, 2}};
  NodeTrackDesc b;
  b.name = "b";
  b.position.times = {3, 60};
  b.position.values = {{0, 0, 0}, {1, 1, 1}};
  AnimDesc desc;
  desc.nodeTracks = {a, b};
  Loaded keyed(WriteAnimationFile(desc).bytes);
  ASSERT_TRUE(keyed.LoadOk());
  // The end is the latest last key over the tracks, in milliseconds: tick 125 with its hold bit
  // removed gives 1000, which beats tick 60 at 480.
  EXPECT_EQ(keyed->GetEndFrame(), 1000u);

  desc.nodeTracks = {NodeTrackDesc{}};
  Loaded none(WriteAnimationFile(desc).bytes);
  ASSERT_TRUE(none.LoadOk());
  // With no keys at all the end is 0.
  EXPECT_EQ(none->GetEndFrame(), 0u);
}

TEST(AnimationTest, UnloadKeepsTheHeaderAndTheNextSampleReloadsOnce) {
  AnimDesc desc = Ramp(3);
  // The un-keyed texture channels are there so that the material side also has a channel count to
  // keep across Unload.
  desc.materialTracks.push_back({"glass", std::vector<test::TextureChannelDesc>(2)});
  Loaded animation(WriteAnimationFile(desc).bytes);
  ASSERT_TRUE(animation.LoadOk());
  EXPECT_EQ(animation->GetNodeTrackGeneration(), 1u);
  EXPECT_EQ(animation->GetMaterialTrackGeneration(), 1u);
  EXPECT_TRUE(animation->Load());  // already loaded: nothing read, nothing raised
  EXPECT_EQ(animation->GetNodeTrackGeneration(), 1u);

  animation->Unload();
  EXPECT_FALSE(animation->IsLoaded());
  EXPECT_EQ(animation->GetNodeTrackCount(), 1u);
  EXPECT_EQ(animation->GetMaterialTrackCount(), 1u);
  EXPECT_EQ(animation->GetUVChannelCount(0), 2u);
  EXPECT_EQ(animation->FindNodeTrack("RAMP"), 0);
  EXPECT_FALSE(animation->IsLoaded());  // the header queries did not load
  EXPECT_EQ(animation->GetNodeTrackGeneration(), 1u);

  math::Vec3 v;
  animation->SamplePosition(&v, 0, 120);
  EXPECT_TRUE(animation->IsLoaded());
  EXPECT_FLOAT_EQ(v.x, 15.0f);
  // The sample before this one has already loaded the keys, so this one reads nothing and the
  // generations stop at 2 rather than 3. At 120 ms, tick 15, the ramp gave 15.
  animation->SamplePosition(&v, 0, 130);
  EXPECT_EQ(animation->GetNodeTrackGeneration(), 2u);
  EXPECT_EQ(animation->GetMaterialTrackGeneration(), 2u);
}

TEST(AnimationTest, ReloadFailsWhenTheHeaderChanged) {
  AnimDesc desc = Ramp(3);
  Loaded animation(WriteAnimationFile(desc).bytes);
  ASSERT_TRUE(animation.LoadOk());
  animation->Unload();
  // Same layout, new keys: reloads.
  desc.nodeTracks[0].position.values[1].x = 99;
  animation.Rewrite(WriteAnimationFile(desc).bytes);
  math::Vec3 v;
  // 80 ms is exactly tick 10, the changed key, so reading 99 proves that the keys came from the
  // new bytes.
  animation->SamplePosition(&v, 0, 80);
  EXPECT_FLOAT_EQ(v.x, 99.0f);
  animation->Unload();
  // One more track than the arrays were sized for: refused, and the answers stay defaults.
  desc.nodeTracks.push_back(desc.nodeTracks[0]);
  animation.Rewrite(WriteAnimationFile(desc).bytes);
  EXPECT_FALSE(animation->Load());
  // The sample still returns 1 and overwrites the 99 left in v with the default, so a caller gets
  // a defined value even when the reload is refused.
  EXPECT_EQ(animation->SamplePosition(&v, 0, 80), 1);
  EXPECT_EQ(v, math::Vec3(0, 0, 0));
  EXPECT_FALSE(animation->IsLoaded());
  EXPECT_EQ(animation->GetNodeTrackCount(), 1u);
}

TEST(AnimationTest, DefaultsAreSharedUnlessTheyDiffer) {
  NodeTrackDesc plain;
  plain.name = "plain";
  NodeTrackDesc own;
  own.name = "own";
  own.position.defaultValue = {1, 2, 3};
  own.rotation.defaultValue = {0, 0, 16384, 16384};
  own.scale.defaultValue = {2, 2, 2};
  NodeTrackDesc packed;
  packed.name = "packed";
  packed.flags = Animation::kCompressedRotations;
  AnimDesc desc;
  desc.nodeTracks = {plain, own, packed};
  Loaded first(WriteAnimationFile(desc).bytes);
  Loaded second(WriteAnimationFile(desc).bytes);
  ASSERT_TRUE(first.LoadOk());
  ASSERT_TRUE(second.LoadOk());
  // These compare the addresses of the defaults, not their values. The plain tracks of two
  // separate animations point to one shared default, while the two tracks named own hold equal
  // values at different addresses.
  EXPECT_EQ(first->GetNodeTrack(0).position.defaultValue, second->GetNodeTrack(0).position.defaultValue);
  EXPECT_EQ(first->GetNodeTrack(0).scale.defaultValue, second->GetNodeTrack(0).scale.defaultValue);
  EXPECT_NE(first->GetNodeTrack(1).position.defaultValue, second->GetNodeTrack(1).position.defaultValue);
  EXPECT_EQ(first->GetDefaultPosition(1), math::Vec3(1, 2, 3));
  EXPECT_EQ(first->GetDefaultScale(1), math::Vec3(2, 2, 2));
  // The zero tolerance demands the exact conversion, 16384 / 32767.
  ExpectNear(first->GetDefaultRotation(1), {0, 0, 16384 / 32767.0f, 16384 / 32767.0f}, 0.0f);
  // A compressed default stores three zeros, and rebuilding w from them gives 1, the identity.
  EXPECT_EQ(first->GetDefaultRotation(2), math::Quaternion(0, 0, 0, 1));
  EXPECT_EQ(first->GetDefaultScale(0), math::Vec3(1, 1, 1));
  math::Vec3 v;
  first->SamplePosition(&v, 1, 12345);
  EXPECT_EQ(v, math::Vec3(1, 2, 3));
}

TEST(AnimationTest, TrackNamesIgnoreCaseAndTheFirstOfTwoWins) {
  NodeTrackDesc a, b, c;
  a.name = "Wheel";
  b.name = "door";
  c.name = "WHEEL";
  AnimDesc desc;
  desc.nodeTracks = {a, b, c};
  Loaded animation(WriteAnimationFile(desc).bytes);
  ASSERT_TRUE(animation.LoadOk());
  // Tracks 0 and 2 have the same name once case is ignored, and the lower index must be returned.
  // A name that matches no track gives -1.
  EXPECT_EQ(animation->FindNodeTrack("wheel"), 0);
  EXPECT_EQ(animation->FindNodeTrack("DOOR"), 1);
  EXPECT_EQ(animation->FindNodeTrack("hood"), -1);
  EXPECT_EQ(animation->GetHeaderValue(), 0x11223344u);
}

TEST(AnimationTest, OutOfRangeTracksWriteNothing) {
  Loaded animation(WriteAnimationFile(Ramp(2)).bytes);
  ASSERT_TRUE(animation.LoadOk());
  // The outputs start at values no sample here would produce, so any write would show. The file
  // has one node track and no material track, which makes node index 1 and material index 0 the
  // first ones out of range.
  math::Vec3 v(7, 7, 7);
  math::Quaternion q(1, 1, 1, 1);
  float u = 7, w = 7;
  EXPECT_EQ(animation->SamplePosition(&v, 1, 0), 0);
  EXPECT_EQ(animation->SamplePositionRotation(&v, &q, 5, 0), 0);
  EXPECT_EQ(animation->SampleUV(&u, &w, 0, 0, 0), 0);
  EXPECT_EQ(v, math::Vec3(7, 7, 7));
  EXPECT_EQ(u, 7.0f);
  EXPECT_EQ(animation->GetUVChannelCount(3), 0u);
}

// A file exercising every channel kind with keys, for the damage tests.
AnimDesc Everything() {
  // The writer puts all positions first, then all rotations, all scales and last the texture
  // channels, so the poison test's "channel0" is the three-key position of body and "channel7" is
  // the un-keyed offset of the second texture channel.
  NodeTrackDesc a;
  a.name = "body";
  a.position.times = {0, 5, 9};
  a.position.values = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
  a.rotation.times = {0, 4};
  a.rotation.values = {{0, 0, 0, 32767}, {0, 0, 100, 32000}};
  a.scale.defaultValue = {2, 2, 2};
  NodeTrackDesc b;
  b.name = "arm";
  b.flags = Animation::kCompressedRotations;
  b.compressedRotation.times = {1, 2};
  b.compressedRotation.values = {{0, 0, 0}, {100, 0, 0}};
  b.scale.times = {kHold | 0, 10};
  b.scale.values = {{1, 1, 1}, {3, 3, 3}};
  AnimDesc desc;
  desc.nodeTracks = {a, b};
  test::MaterialTrackDesc m;
  m.name = "screen";
  m.channels.resize(2);
  m.channels[0].offset.times = {0, 20};
  m.channels[0].offset.values = {{0, 0}, {1, 0}};
  m.channels[1].rotation.times = {3};
  m.channels[1].rotation.values = {{0.5f}};
  m.channels[1].scale.defaultValue = {2, 3};
  desc.materialTracks.push_back(m);
  return desc;
}

TEST(AnimationDamageTest, EveryCutFailsCleanly) {
  const std::vector<uint8_t> good = WriteAnimationFile(Everything()).bytes;
  // The whole file must load first, or the failures below would prove nothing about the cuts.
  ASSERT_TRUE(Loaded(good).LoadOk());
  // The cuts run from an empty file to one lacking just the trailing byte, so they fall in the
  // header, within keys and between channels.
  for (size_t length = 0; length < good.size(); ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length) + " bytes");
    Loaded cut(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)));
    EXPECT_FALSE(cut.LoadOk());
    EXPECT_FALSE(cut->IsLoaded());
  }
}

TEST(AnimationDamageTest, PoisonedCopiesFail) {
  const test::WrittenAnim good = WriteAnimationFile(Everything());
  ASSERT_TRUE(Loaded(good.bytes).LoadOk());
  // The stage of the failure is checked too. 65535 texture channels are refused while the header
  // is read, but 3 instead of 2 still passes as a header and fails only once the keys are read.
  constexpr int kHeader = 0, kKeys = 1;
  struct Case {
    const char* why;
    const char* field;
    uint64_t value;
    int size;
    int fails;  // kHeader: SetStream fails; kKeys: SetStream reads, Load fails
  } cases[] = {
      {"node track count at its maximum", "node tracks", 0xFFFF, 2, kHeader},
      {"node track count one past", "node tracks", 3, 2, kHeader},
      {"material track count at its maximum", "material tracks", 0xFFFF, 2, kHeader},
      {"texture channel count at its maximum", "material0 channels", 0xFFFF, 2, kHeader},
      {"texture channel count one past", "material0 channels", 3, 2, kKeys},
      {"key count at its maximum", "channel0", 0xFFFF, 2, kKeys},
      {"key count one past", "channel0", 4, 2, kKeys},
      {"key count past the end", "channel7", 0x1000, 2, kKeys},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<uint8_t> bytes = good.bytes;
    ASSERT_TRUE(good.offsets.count(c.field)) << c.field;
    // Only the named count changes and the rest of the file stays as written, so the count no
    // longer matches the data after it.
    stream::testing::PatchLe(bytes, good.offsets.at(c.field), c.value, c.size);
    Loaded poisoned(bytes);
    // Checked in both directions: a damaged header must stop SetStream, and a damaged key count
    // must not.
    EXPECT_EQ(poisoned.SetStreamOk(), c.fails == kKeys);
    EXPECT_FALSE(poisoned.LoadOk());
  }
}

// Ticks may repeat but not fall, and they are compared without the hold bit. kHold | 5 followed by
// 6 is a larger raw number before a smaller one, yet the ticks rise from 5 to 6; kHold | 9
// followed by 5 falls and is refused.
TEST(AnimationDamageTest, TicksGoingBackwardsAreRefused) {
  struct Case {
    const char* why;
    std::vector<uint16_t> times;
    bool loads;
  } cases[] = {
      {"ascending", {0, 5, 9}, true},
      {"equal ticks", {0, 5, 5}, true},
      {"hold bit is not part of the tick", {kHold | 5, 6, 9}, true},
      {"backwards", {0, 9, 5}, false},
      {"backwards under a hold bit", {0, kHold | 9, 5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    AnimDesc desc = Everything();
    // Each case has three times, matching the three position values already in the file
    // description, so only the order of the ticks can decide the result.
    desc.nodeTracks[0].position.times = c.times;
    Loaded animation(WriteAnimationFile(desc).bytes);
    EXPECT_EQ(animation.LoadOk(), c.loads);
  }
}

TEST(AnimationTest, NullStreamIsRefused) {
  Animation animation;
  EXPECT_FALSE(animation.SetStream(nullptr));
  // The refused stream leaves the animation without one, and Load must report that as a failure.
  EXPECT_FALSE(animation.Load());
}

}  // namespace
}  // namespace kovo::anim
