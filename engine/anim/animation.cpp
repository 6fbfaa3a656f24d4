/*
 * Reads key-framed node and texture tracks from a stream and works out a channel's value at a
 * given time. SetStream parses the header into the track arrays, Load parses it again to compare
 * and then fills the channels, and the sampling calls load on demand, find the keys around the
 * time and blend them. A channel has either key times with as many values, or no times and a
 * default that answers for it. Reading relies on channels having been reset beforehand, and
 * sampling relies on ticks that do not go backwards.
 */
#include "engine/anim/animation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/stream/field_reader.h"
#include "engine/stream/stream.h"

namespace kovo::anim {
namespace {

using stream::FieldReader;

// The values an un-keyed channel most often stores: such channels share these instead of owning
// a copy.
constexpr Animation::PosKeyFrame kDefaultPosition{0.0f, 0.0f, 0.0f};
constexpr Animation::RotKeyFrame kDefaultRotation{0, 0, 0, 32767};
constexpr Animation::CompressedRotKeyFrame kDefaultCompressedRotation{0, 0, 0};
constexpr Animation::ScaleKeyFrame kDefaultScale{1.0f, 1.0f, 1.0f};
constexpr Animation::UVPosKeyFrame kDefaultUVOffset{0.0f, 0.0f};
constexpr Animation::UVRotKeyFrame kDefaultUVRotation{0.0f};
constexpr Animation::UVScaleKeyFrame kDefaultUVScale{1.0f, 1.0f};

// The argument picks the overload by its type and is not read, so the templates can pass a null
// pointer. Callers keep the returned address, so it must belong to a constant and not a temporary.
const Animation::PosKeyFrame& SharedDefault(const Animation::PosKeyFrame*) { return kDefaultPosition; }
const Animation::RotKeyFrame& SharedDefault(const Animation::RotKeyFrame*) { return kDefaultRotation; }
const Animation::CompressedRotKeyFrame& SharedDefault(const Animation::CompressedRotKeyFrame*) {
  return kDefaultCompressedRotation;
}
const Animation::ScaleKeyFrame& SharedDefault(const Animation::ScaleKeyFrame*) { return kDefaultScale; }
const Animation::UVPosKeyFrame& SharedDefault(const Animation::UVPosKeyFrame*) { return kDefaultUVOffset; }
const Animation::UVRotKeyFrame& SharedDefault(const Animation::UVRotKeyFrame*) { return kDefaultUVRotation; }
const Animation::UVScaleKeyFrame& SharedDefault(const Animation::UVScaleKeyFrame*) { return kDefaultUVScale; }

void ReadValue(FieldReader& r, Animation::PosKeyFrame& v) {
  v.x = r.F32();
  v.y = r.F32();
  v.z = r.F32();
}
void ReadValue(FieldReader& r, Animation::ScaleKeyFrame& v) {
  v.x = r.F32();
  v.y = r.F32();
  v.z = r.F32();
}
void ReadValue(FieldReader& r, Animation::RotKeyFrame& v) {
  v.x = r.S16();
  v.y = r.S16();
  v.z = r.S16();
  v.w = r.S16();
}
void ReadValue(FieldReader& r, Animation::CompressedRotKeyFrame& v) {
  v.x = r.S16();
  v.y = r.S16();
  v.z = r.S16();
}
void ReadValue(FieldReader& r, Animation::UVPosKeyFrame& v) {
  v.u = r.F32();
  v.v = r.F32();
}
void ReadValue(FieldReader& r, Animation::UVRotKeyFrame& v) { v.angle = r.F32(); }
void ReadValue(FieldReader& r, Animation::UVScaleKeyFrame& v) {
  v.u = r.F32();
  v.v = r.F32();
}

// Bytes of a value in the file (the structures hold no padding of their own).
template <class Value>
constexpr uint64_t kFileSize = sizeof(Value);

// Exact comparison: -0.0 matches 0.0 and so shares the constant, while a NaN matches nothing,
// itself included, and gets its own copy.
bool SameFloat(float a, float b) { return a == b; }
bool Same(const Animation::PosKeyFrame& a, const Animation::PosKeyFrame& b) {
  return SameFloat(a.x, b.x) && SameFloat(a.y, b.y) && SameFloat(a.z, b.z);
}
bool Same(const Animation::ScaleKeyFrame& a, const Animation::ScaleKeyFrame& b) {
  return SameFloat(a.x, b.x) && SameFloat(a.y, b.y) && SameFloat(a.z, b.z);
}
bool Same(const Animation::RotKeyFrame& a, const Animation::RotKeyFrame& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
bool Same(const Animation::CompressedRotKeyFrame& a, const Animation::CompressedRotKeyFrame& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}
bool Same(const Animation::UVPosKeyFrame& a, const Animation::UVPosKeyFrame& b) {
  return SameFloat(a.u, b.u) && SameFloat(a.v, b.v);
}
bool Same(const Animation::UVRotKeyFrame& a, const Animation::UVRotKeyFrame& b) { return SameFloat(a.angle, b.angle); }
bool Same(const Animation::UVScaleKeyFrame& a, const Animation::UVScaleKeyFrame& b) {
  return SameFloat(a.u, b.u) && SameFloat(a.v, b.v);
}

uint32_t TickOf(uint16_t key) { return key & Animation::kTickMask; }

// Puts a channel into the state ReadChannel expects: no keys and the shared default. A newly built
// channel needs this too, since defaultValue starts out null and the samplers dereference it.
template <class Value>
void ResetChannel(Animation::Channel<Value>& channel) {
  std::vector<uint16_t>().swap(channel.times);
  std::vector<Value>().swap(channel.values);
  channel.ownDefault.reset();
  channel.defaultValue = &SharedDefault(static_cast<const Value*>(nullptr));
}

// Reads one channel; false when it is cut short or its ticks go backwards. Raises *endFrame to
// the channel's last key time.
template <class Value>
bool ReadChannel(FieldReader& r, Animation::Channel<Value>& channel, uint32_t* endFrame) {
  const uint16_t count = r.U16();
  if (!r.Ok()) return false;
  if (count == 0) {
    Value value{};
    ReadValue(r, value);
    if (!r.Ok()) return false;
    const Value& shared = SharedDefault(static_cast<const Value*>(nullptr));
    // Nothing is assigned when the values match: the channel still points at the shared default
    // from its reset, which is why ResetChannel must have run before.
    if (!Same(value, shared)) {
      channel.ownDefault = std::make_unique<Value>(value);
      channel.defaultValue = channel.ownDefault.get();
    }
    return true;
  }
  // Tests the claimed size before allocating: 100 position keys need 100 * (2 + 12) = 1400 bytes.
  // All times precede all values, hence the two loops.
  if (!r.Fits(count, 2 + kFileSize<Value>)) return false;
  channel.times.resize(count);
  for (uint16_t i = 0; i < count; ++i) {
    channel.times[i] = r.U16();
    // The search and the blend step forward through the keys: a tick before its predecessor
    // would make the blend factor negative or divide by zero.
    if (i > 0 && TickOf(channel.times[i]) < TickOf(channel.times[i - 1])) return false;
  }
  channel.values.resize(count);
  for (Value& value : channel.values) ReadValue(r, value);
  // Returning false can leave a partly filled channel, which Load then resets. Past this test the
  // last tick is the channel's largest, because the loop above rejected any decrease.
  if (!r.Ok()) return false;
  *endFrame = std::max(*endFrame, TickOf(channel.times.back()) * Animation::kMsPerTick);
  return true;
}

// Where time t falls in a channel's keys: the key at or before it and, when the value blends
// towards the next key, the blend factor.
struct KeySpan {
  uint32_t index = 0;
  bool blend = false;
  float f = 0.0f;
};

// Used as the hint without a key cache: never below a key count, so always a search.
constexpr uint32_t kNoHint = 999999999u;

// Needs at least one key and ticks that do not decrease. Finds the last key at or before the time,
// then works out the blend in milliseconds. With ticks 0, 10 and 20 and a time of 124 ms, tick is
// 15, the search ends with low = 2 and index 1, and f = (124 - 80) / (160 - 80) = 0.55.
KeySpan Locate(const std::vector<uint16_t>& times, uint32_t timeMs, uint32_t* cacheEntry) {
  const uint32_t count = static_cast<uint32_t>(times.size());
  const uint32_t tick = timeMs / Animation::kMsPerTick;
  // The cached index is just a starting point. It is tested against the count and the time, so one
  // left by another track costs steps but does not change the result. kNoCachedKey fails the count
  // test, as a count is at most 65535.
  const uint32_t hint = cacheEntry != nullptr ? *cacheEntry : kNoHint;
  uint32_t index;
  if (hint < count && tick >= TickOf(times[hint])) {
    // Forward playback lands here and the walk below steps on; among keys sharing a tick it stops
    // at the last.
    index = hint;
  } else {
    // Keys below low are at or before tick and keys from high on are later, so low ends as the
    // number of keys not after the time.
    uint32_t low = 0, high = count;  // the last key whose tick is at or before tick
    while (low < high) {
      const uint32_t middle = low + (high - low) / 2;
      if (TickOf(times[middle]) <= tick) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    index = low == 0 ? 0 : low - 1;
  }
  while (index + 1 < count && TickOf(times[index + 1]) <= tick) ++index;
  if (cacheEntry != nullptr) *cacheEntry = index;

  KeySpan span;
  span.index = index;
  // Without this return timeMs - t0 would wrap around as unsigned, for example with a first key at
  // 80 ms and a time of 40 ms.
  if (tick < TickOf(times[0])) return span;  // before the first key: its value
  if (index + 1 < count && (times[index] & Animation::kHoldBit) == 0) {
    // The key at index is the last one not after tick, so the next is strictly later. That keeps
    // t1 above t0 even with duplicate ticks, and f at least 0 and below 1.
    const uint32_t t0 = TickOf(times[index]) * Animation::kMsPerTick;
    const uint32_t t1 = TickOf(times[index + 1]) * Animation::kMsPerTick;
    span.blend = true;
    span.f = static_cast<float>(timeMs - t0) / static_cast<float>(t1 - t0);
  }
  return span;
}

float Lerp(float a, float b, float f) { return a + f * (b - a); }

math::Vec3 ToVec3(const Animation::PosKeyFrame& v) { return math::Vec3{v.x, v.y, v.z}; }
math::Vec3 ToVec3(const Animation::ScaleKeyFrame& v) { return math::Vec3{v.x, v.y, v.z}; }

template <class Value>
math::Vec3 SampleVec3(const Animation::Channel<Value>& channel, uint32_t timeMs, uint32_t* cacheEntry) {
  if (channel.times.empty()) return ToVec3(*channel.defaultValue);
  const KeySpan span = Locate(channel.times, timeMs, cacheEntry);
  const Value& a = channel.values[span.index];
  if (!span.blend) return ToVec3(a);
  const Value& b = channel.values[span.index + 1];
  return math::Vec3{Lerp(a.x, b.x, span.f), Lerp(a.y, b.y, span.f), Lerp(a.z, b.z, span.f)};
}

// The compressed form stores no w, so keys are decoded first and blended as quaternions. An
// unblended four-component key comes back at its stored length, whereas Blend normalises its
// result.
template <class Value>
math::Quaternion SampleRotation(const Animation::Channel<Value>& channel, uint32_t timeMs, uint32_t* cacheEntry) {
  if (channel.times.empty()) return Animation::Decode(*channel.defaultValue);
  const KeySpan span = Locate(channel.times, timeMs, cacheEntry);
  const math::Quaternion q0 = Animation::Decode(channel.values[span.index]);
  if (!span.blend) return q0;
  return Animation::Blend(q0, Animation::Decode(channel.values[span.index + 1]), span.f);
}

}  // namespace

Animation::Animation() { ResetChannels(); }

Animation::~Animation() = default;

uint32_t* Animation::NewKeyCache() {
  auto* cache = new uint32_t[kKeyCacheSize];
  for (int i = 0; i < kKeyCacheSize; ++i) cache[i] = kNoCachedKey;
  return cache;
}

math::Quaternion Animation::Decode(const RotKeyFrame& key) {
  return math::Quaternion{key.x / 32767.0f, key.y / 32767.0f, key.z / 32767.0f, key.w / 32767.0f};
}

// Solves for the w that gives unit length, taking the root that is not negative. (0, 0, 0) gives w
// = 1, the identity. (32767, 32767, 0) leaves rest = -1, so w becomes 0 instead of NaN, and
// dividing by sqrt(2) gives about (0.707, 0.707, 0, 0).
math::Quaternion Animation::Decode(const CompressedRotKeyFrame& key) {
  const float x = key.x / 32767.0f, y = key.y / 32767.0f, z = key.z / 32767.0f;
  const float rest = 1.0f - x * x - y * y - z * z;
  const float w = rest > 0.0f ? std::sqrt(rest) : 0.0f;
  const float length = std::sqrt(x * x + y * y + z * z + w * w);
  if (!(length > 0.0f)) return math::Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
  return math::Quaternion{x / length, y / length, z / length, w / length};
}

// Weighs the quaternions component by component and normalises the sum; the sign of their dot
// product d decides whether q1 is negated first. The angle does not advance evenly with f.
math::Quaternion Animation::Blend(const math::Quaternion& q0, const math::Quaternion& q1, float f) {
  const float d = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
  math::Quaternion r;
  if (std::isnan(d)) {
    return math::Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
  } else if (d >= 0.0f) {
    const float g = 1.0f - f;
    r = math::Quaternion{q0.x * g + q1.x * f, q0.y * g + q1.y * f, q0.z * g + q1.z * f, q0.w * g + q1.w * f};
  } else if (d <= -0.9999f) {
    // For unit keys, d = -0.9999 means the two rotations differ by about 1.6 degrees, so the
    // switch is a small step.
    r = f < 0.5f ? q0 : q1;  // nearly opposite: no meaningful blend, switch halfway
  } else {
    const float g = 1.0f - f;  // the other sign of q1 is the same rotation on the short way
    r = math::Quaternion{q0.x * g - q1.x * f, q0.y * g - q1.y * f, q0.z * g - q1.z * f, q0.w * g - q1.w * f};
  }
  const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
  // Zero keys blend to a zero rotation: the identity instead of dividing by zero.
  if (!(length > 0.0f) || !std::isfinite(length)) return math::Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
  return math::Quaternion{r.x / length, r.y / length, r.z / length, r.w / length};
}

// Fills a separate Header and leaves the members alone, so that SetStream and Load can judge the
// result before changing any track. Each count has to pass Fits before the resize it drives.
bool Animation::ReadHeader(FieldReader& r, Header* header) {
  header->headerValue = r.U32();
  const uint16_t nodeCount = r.U16();
  // Each node track header takes at least a name length and a flag byte.
  if (!r.Fits(nodeCount, 3)) return false;
  header->nodeTracks.resize(nodeCount);
  for (NodeTrack& track : header->nodeTracks) {
    track.name = r.ReadString();
    track.flags = r.U8();
  }
  const uint16_t materialCount = r.U16();
  if (!r.Fits(materialCount, 4)) return false;
  header->materialTracks.resize(materialCount);
  for (MaterialTrack& track : header->materialTracks) {
    track.name = r.ReadString();
    const uint16_t channelCount = r.U16();
    // Each texture channel has three channels of at least a count and a 4-byte value later on.
    if (!r.Fits(channelCount, 3 * 6)) return false;
    track.channels.resize(channelCount);
  }
  return r.Ok();
}

// Compares position by position, since keys carry no names and are matched to tracks by order
// alone. Flags count because they decide which rotation type is read. strcmp makes letter case
// significant.
bool Animation::HeaderMatches(const Header& header) const {
  if (header.headerValue != headerValue_ || header.nodeTracks.size() != nodeTracks_.size() ||
      header.materialTracks.size() != materialTracks_.size()) {
    return false;
  }
  for (size_t i = 0; i < nodeTracks_.size(); ++i) {
    const NodeTrack &a = header.nodeTracks[i], &b = nodeTracks_[i];
    if (std::strcmp(a.name.c_str(), b.name.c_str()) != 0 || a.flags != b.flags) return false;
  }
  for (size_t i = 0; i < materialTracks_.size(); ++i) {
    const MaterialTrack &a = header.materialTracks[i], &b = materialTracks_[i];
    if (std::strcmp(a.name.c_str(), b.name.c_str()) != 0 || a.channels.size() != b.channels.size()) return false;
  }
  return true;
}

// The stream must already be open and at the header, which AnimationMgr::Get sees to. Load seeks
// to 0 to find the same header, so it belongs at the start.
bool Animation::SetStream(stream::IStream* stream) {
  if (stream == nullptr) return false;
  AdoptStream(stream);
  // Cleared before parsing: if the header is cut short this stays false and Load refuses to run.
  // Clearing loadFailed_ gives a new stream its own attempt.
  headerRead_ = false;
  loadFailed_ = false;
  SetLoaded(0);
  FieldReader reader(*stream_);
  Header header;
  if (!ReadHeader(reader, &header)) {
    log::Print("Animation %s: header cut short\n", name_.c_str());
    return false;
  }
  headerValue_ = header.headerValue;
  nodeTracks_ = std::move(header.nodeTracks);
  materialTracks_ = std::move(header.materialTracks);
  trackIndex_.clear();
  // emplace keeps the first entry of a repeated name: with the same name at 0 and 4, the lookup
  // gives 0.
  for (size_t i = 0; i < nodeTracks_.size(); ++i) trackIndex_.emplace(nodeTracks_[i].name, static_cast<int32_t>(i));
  // The tracks just moved in hold null default pointers until this call.
  ResetChannels();
  headerRead_ = true;
  return true;
}

void Animation::ResetChannels() {
  for (NodeTrack& track : nodeTracks_) {
    ResetChannel(track.position);
    ResetChannel(track.rotation);
    ResetChannel(track.compressedRotation);
    ResetChannel(track.scale);
  }
  for (MaterialTrack& track : materialTracks_) {
    for (TextureChannel& channel : track.channels) {
      ResetChannel(channel.offset);
      ResetChannel(channel.rotation);
      ResetChannel(channel.scale);
    }
  }
}

// The file groups node channels by kind, so the three node loops cannot be merged into one pass
// per track. The end time is gathered in a local and stored at the end, so a failed read leaves
// endFrame_ as it was.
bool Animation::ReadKeys(FieldReader& r) {
  uint32_t endFrame = 0;
  for (NodeTrack& track : nodeTracks_) {
    if (!ReadChannel(r, track.position, &endFrame)) return false;
  }
  for (NodeTrack& track : nodeTracks_) {
    const bool ok = track.IsCompressed() ? ReadChannel(r, track.compressedRotation, &endFrame)
                                         : ReadChannel(r, track.rotation, &endFrame);
    if (!ok) return false;
  }
  for (NodeTrack& track : nodeTracks_) {
    if (!ReadChannel(r, track.scale, &endFrame)) return false;
  }
  for (MaterialTrack& track : materialTracks_) {
    for (TextureChannel& channel : track.channels) {
      if (!ReadChannel(r, channel.offset, &endFrame)) return false;
    }
    for (TextureChannel& channel : track.channels) {
      if (!ReadChannel(r, channel.rotation, &endFrame)) return false;
    }
    for (TextureChannel& channel : track.channels) {
      if (!ReadChannel(r, channel.scale, &endFrame)) return false;
    }
  }
  r.U8();  // the trailing byte: its absence means the file was cut
  if (!r.Ok()) return false;
  endFrame_ = endFrame;
  return true;
}

void Animation::CloseStreamIfOpen() {
  if (stream_ != nullptr && stream_->IsOpen()) stream_->Close();
}

// Parses the header anew from the start, then reads keys into the existing tracks. loadFailed_
// holds until the next SetStream; without it, each query after a failure would open and parse the
// file again.
bool Animation::Load() {
  if (IsLoaded()) return true;
  if (stream_ == nullptr || !headerRead_ || loadFailed_) return false;
  MemTagScope tag("Animations");
  stream_->Open();
  stream_->Seek(0);
  FieldReader reader(*stream_);
  Header header;
  const char* failure = nullptr;
  if (!ReadHeader(reader, &header)) {
    failure = "header cut short";
  } else if (!HeaderMatches(header)) {
    // The track arrays were sized by the first header; keys of another layout do not fit them.
    failure = "header changed since it was first read";
  } else {
    // Raised before the keys are read, so a read that fails halfway counts as a change too. A
    // rejected header leaves both as they were.
    ++nodeTrackGeneration_;
    ++materialTrackGeneration_;
    if (!ReadKeys(reader)) failure = "keys cut short or out of order";
  }
  if (failure != nullptr) {
    ResetChannels();
    loadFailed_ = true;
    log::Print("Animation %s: %s\n", name_.c_str(), failure);
    CloseStreamIfOpen();
    return false;
  }
  stream_->UpdateTimeStamp();
  CloseStreamIfOpen();
  SetLoaded(1);
  return true;
}

void Animation::Unload() {
  if (!IsLoaded()) return;
  ResetChannels();
  SetLoaded(0);
}

// The queries ignore the result: after a failed load the channels hold shared defaults, so a query
// for a valid track still answers, with the default.
bool Animation::EnsureLoaded() { return IsLoaded() || Load(); }

uint32_t Animation::GetUVChannelCount(uint32_t materialTrack) const {
  return materialTrack < materialTracks_.size() ? static_cast<uint32_t>(materialTracks_[materialTrack].channels.size())
                                                : 0;
}

int32_t Animation::FindNodeTrack(const String& name) const {
  const auto found = trackIndex_.find(name);
  return found != trackIndex_.end() ? found->second : -1;
}

bool Animation::HasPositionKeys(uint32_t track) {
  EnsureLoaded();
  return track < nodeTracks_.size() && !nodeTracks_[track].position.times.empty();
}

bool Animation::HasRotationKeys(uint32_t track) {
  EnsureLoaded();
  if (track >= nodeTracks_.size()) return false;
  const NodeTrack& t = nodeTracks_[track];
  return t.IsCompressed() ? !t.compressedRotation.times.empty() : !t.rotation.times.empty();
}

bool Animation::HasScaleKeys(uint32_t track) {
  EnsureLoaded();
  return track < nodeTracks_.size() && !nodeTracks_[track].scale.times.empty();
}

// A channel that has keys reports the shared (0, 0, 0), because the file gives a default only in
// place of keys.
math::Vec3 Animation::GetDefaultPosition(uint32_t track) {
  EnsureLoaded();
  return track < nodeTracks_.size() ? ToVec3(*nodeTracks_[track].position.defaultValue) : ToVec3(kDefaultPosition);
}

math::Quaternion Animation::GetDefaultRotation(uint32_t track) {
  EnsureLoaded();
  if (track >= nodeTracks_.size()) return Decode(kDefaultRotation);
  const NodeTrack& t = nodeTracks_[track];
  return t.IsCompressed() ? Decode(*t.compressedRotation.defaultValue) : Decode(*t.rotation.defaultValue);
}

math::Vec3 Animation::GetDefaultScale(uint32_t track) {
  EnsureLoaded();
  return track < nodeTracks_.size() ? ToVec3(*nodeTracks_[track].scale.defaultValue) : ToVec3(kDefaultScale);
}

int Animation::SamplePosition(math::Vec3* out, uint32_t track, uint32_t timeMs) {
  EnsureLoaded();
  if (track >= nodeTracks_.size()) return 0;
  *out = SampleVec3(nodeTracks_[track].position, timeMs, CacheEntry(kCachePosition));
  return 1;
}

int Animation::SampleScale(math::Vec3* out, uint32_t track, uint32_t timeMs) {
  EnsureLoaded();
  if (track >= nodeTracks_.size()) return 0;
  *out = SampleVec3(nodeTracks_[track].scale, timeMs, CacheEntry(kCacheScale));
  return 1;
}

// Position and rotation use separate cache slots because each channel has its own key times.
int Animation::SamplePositionRotation(math::Vec3* outPosition, math::Quaternion* outRotation, uint32_t track,
                                      uint32_t timeMs) {
  EnsureLoaded();
  if (track >= nodeTracks_.size()) return 0;
  const NodeTrack& t = nodeTracks_[track];
  *outPosition = SampleVec3(t.position, timeMs, CacheEntry(kCachePosition));
  *outRotation = t.IsCompressed() ? SampleRotation(t.compressedRotation, timeMs, CacheEntry(kCacheRotation))
                                  : SampleRotation(t.rotation, timeMs, CacheEntry(kCacheRotation));
  return 3;
}

// Samples the offset channel alone; the texture rotation and scale channels are not read here. It
// uses the position slot of the key cache, and one Locate serves both coordinates because u and v
// sit in the same key.
int Animation::SampleUV(float* outU, float* outV, uint32_t materialTrack, uint32_t channel, uint32_t timeMs) {
  EnsureLoaded();
  if (materialTrack >= materialTracks_.size() || channel >= materialTracks_[materialTrack].channels.size()) return 0;
  const Channel<UVPosKeyFrame>& offset = materialTracks_[materialTrack].channels[channel].offset;
  if (offset.times.empty()) {
    *outU = offset.defaultValue->u;
    *outV = offset.defaultValue->v;
    return 1;
  }
  const KeySpan span = Locate(offset.times, timeMs, CacheEntry(kCachePosition));
  const UVPosKeyFrame& a = offset.values[span.index];
  if (!span.blend) {
    *outU = a.u;
    *outV = a.v;
    return 1;
  }
  const UVPosKeyFrame& b = offset.values[span.index + 1];
  *outU = Lerp(a.u, b.u, span.f);
  *outV = Lerp(a.v, b.v, span.f);
  return 1;
}

}  // namespace kovo::anim
