#pragma once

// Key-frame animations: node tracks (position, rotation, scale) that move a model's nodes by name
// and material tracks that scroll its texture coordinates. The header (track names, flags and
// counts) is read when the stream is set and stays; the keys are read by Load, dropped by Unload
// and read again from the same stream by the next query that needs them, which raises both
// generations so that bound users rebind. Times are milliseconds; the file stores 8 ms ticks.
//
// File layout (little-endian; a string is a 16-bit length and its bytes):
//   u32 header value; u16 node track count N, N x (name, u8 flags: bit 1 compressed rotations);
//   u16 material track count G, G x (name, u16 texture channel count);
//   N position channels, N rotation channels, N scale channels;
//   per material track: its texture channels' offset channels, then rotation, then scale channels;
//   u8 trailing byte.
// A channel is a u16 key count K; K = 0 is followed by one value (the channel's default), else by
// K u16 key times (bits 0-14 ticks, bit 15 a hold key) and K values.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/stream/resource.h"

namespace kovo::stream {
class FieldReader;
}

namespace kovo::anim {

class Animation : public Resource {
 public:
  // Key values as the file stores them.
  struct PosKeyFrame {
    float x, y, z;
  };
  struct RotKeyFrame {
    int16_t x, y, z, w;  // component / 32767
  };
  struct CompressedRotKeyFrame {
    int16_t x, y, z;  // w rebuilt from the unit length
  };
  struct ScaleKeyFrame {
    float x, y, z;
  };
  struct UVPosKeyFrame {
    float u, v;
  };
  struct UVRotKeyFrame {
    float angle;
  };
  struct UVScaleKeyFrame {
    float u, v;
  };

  static constexpr uint16_t kHoldBit = 0x8000;
  static constexpr uint16_t kTickMask = 0x7FFF;
  static constexpr uint32_t kMsPerTick = 8;
  // Node track flag: the rotation channel stores CompressedRotKeyFrame values.
  static constexpr uint8_t kCompressedRotations = 0x02;
  // Entries of a key cache: positions and texture offsets, rotations, scales.
  static constexpr int kCachePosition = 0;
  static constexpr int kCacheRotation = 1;
  static constexpr int kCacheScale = 2;
  static constexpr int kKeyCacheSize = 3;
  static constexpr uint32_t kNoCachedKey = 0xFFFFFFFFu;

  // The keys of one channel; a channel without keys answers its default at every time.
  template <class Value>
  struct Channel {
    std::vector<uint16_t> times;
    std::vector<Value> values;
    const Value* defaultValue = nullptr;  // a shared constant, or ownDefault
    std::unique_ptr<Value> ownDefault;

    uint16_t KeyCount() const { return static_cast<uint16_t>(times.size()); }
  };

  struct NodeTrack {
    String name;
    uint8_t flags = 0;
    Channel<PosKeyFrame> position;
    Channel<RotKeyFrame> rotation;                      // without kCompressedRotations
    Channel<CompressedRotKeyFrame> compressedRotation;  // with it
    Channel<ScaleKeyFrame> scale;
    bool IsCompressed() const { return (flags & kCompressedRotations) != 0; }
  };
  struct TextureChannel {
    Channel<UVPosKeyFrame> offset;
    Channel<UVRotKeyFrame> rotation;
    Channel<UVScaleKeyFrame> scale;
  };
  struct MaterialTrack {
    String name;
    std::vector<TextureChannel> channels;
  };

  Animation();
  ~Animation() override;

  // Takes the stream and reads the header from its position; false for a null stream (nothing
  // kept) or a header cut short (the stream is kept, the animation stays unusable).
  bool SetStream(stream::IStream* stream) override;
  // Reads the keys (true at once when loaded). False, with no keys kept, when the file is cut
  // short, a channel's ticks go backwards, or its header no longer matches the one first read;
  // a failed load is not tried again.
  bool Load() override;
  // Drops the keys and owned defaults; names, flags, counts and the track index stay.
  void Unload() override;

  uint32_t GetHeaderValue() const { return headerValue_; }
  uint32_t GetNodeTrackCount() const { return static_cast<uint32_t>(nodeTracks_.size()); }
  uint32_t GetMaterialTrackCount() const { return static_cast<uint32_t>(materialTracks_.size()); }
  // 0 for a track out of range.
  uint32_t GetUVChannelCount(uint32_t materialTrack) const;
  // The first node track of the name, or -1.
  int32_t FindNodeTrack(const String& name) const;
  const NodeTrack& GetNodeTrack(uint32_t track) const { return nodeTracks_[track]; }
  const MaterialTrack& GetMaterialTrack(uint32_t track) const { return materialTracks_[track]; }
  // The largest last-key time in ms over every keyed channel (0 with no keys).
  uint32_t GetEndFrame() const { return endFrame_; }
  uint32_t GetNodeTrackGeneration() const { return nodeTrackGeneration_; }
  uint32_t GetMaterialTrackGeneration() const { return materialTrackGeneration_; }

  // A new three-entry cache of key indices, owned by the caller (free with delete[]).
  static uint32_t* NewKeyCache();
  // The cache the following samplings read and update (null: none). The animation is shared, so
  // every sampling sequence sets its own cache first.
  void SetKeyCache(uint32_t* cache) { keyCache_ = cache; }

  // The queries below load the keys first when they are not loaded. Track indices out of range
  // answer false or 0 and write nothing.
  bool HasPositionKeys(uint32_t track);
  bool HasRotationKeys(uint32_t track);
  bool HasScaleKeys(uint32_t track);
  math::Vec3 GetDefaultPosition(uint32_t track);
  math::Quaternion GetDefaultRotation(uint32_t track);
  math::Vec3 GetDefaultScale(uint32_t track);
  // 1 when written.
  int SamplePosition(math::Vec3* out, uint32_t track, uint32_t timeMs);
  int SampleScale(math::Vec3* out, uint32_t track, uint32_t timeMs);
  // 3: both written.
  int SamplePositionRotation(math::Vec3* outPosition, math::Quaternion* outRotation, uint32_t track, uint32_t timeMs);
  // The texture offset; 1 when written.
  int SampleUV(float* outU, float* outV, uint32_t materialTrack, uint32_t channel, uint32_t timeMs);

  // Rotation decoding shared with tests: c / 32767 as stored, and the compressed form rebuilt and
  // normalised.
  static math::Quaternion Decode(const RotKeyFrame& key);
  static math::Quaternion Decode(const CompressedRotKeyFrame& key);
  // The normalised linear blend of two rotations at f in [0, 1].
  static math::Quaternion Blend(const math::Quaternion& q0, const math::Quaternion& q1, float f);

 private:
  struct Header {
    uint32_t headerValue = 0;
    std::vector<NodeTrack> nodeTracks;
    std::vector<MaterialTrack> materialTracks;
  };
  // Reads the header fields; false when cut short.
  static bool ReadHeader(stream::FieldReader& reader, Header* header);
  bool HeaderMatches(const Header& header) const;
  bool ReadKeys(stream::FieldReader& reader);
  void ResetChannels();
  bool EnsureLoaded();
  void CloseStreamIfOpen();
  uint32_t* CacheEntry(int entry) const { return keyCache_ != nullptr ? &keyCache_[entry] : nullptr; }

  uint32_t headerValue_ = 0;
  uint32_t endFrame_ = 0;
  std::vector<NodeTrack> nodeTracks_;
  std::vector<MaterialTrack> materialTracks_;
  std::unordered_map<String, int32_t> trackIndex_;
  uint32_t nodeTrackGeneration_ = 0;
  uint32_t materialTrackGeneration_ = 0;
  uint32_t* keyCache_ = nullptr;
  bool headerRead_ = false;
  bool loadFailed_ = false;
};

}  // namespace kovo::anim
