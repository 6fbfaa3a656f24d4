#pragma once

// A writer of animation files for the tests: plain records, every channel un-keyed at its shared
// default unless keys or another default are given, serialised to the file layout. It also
// reports where each count of the file landed, so that tests can poison copies of a good file.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "data/writers/le_bytes.h"

namespace kovo::anim::test {

template <class Value>
struct ChannelDesc {
  std::vector<uint16_t> times;  // key ticks, bit 15 a hold key; empty: un-keyed
  std::vector<Value> values;    // one per time
  Value defaultValue{};         // written when un-keyed
};

struct NodeTrackDesc {
  std::string name;
  uint8_t flags = 0;  // Animation::kCompressedRotations selects compressedRotation
  ChannelDesc<Animation::PosKeyFrame> position{{}, {}, {0.0f, 0.0f, 0.0f}};
  ChannelDesc<Animation::RotKeyFrame> rotation{{}, {}, {0, 0, 0, 32767}};
  ChannelDesc<Animation::CompressedRotKeyFrame> compressedRotation{{}, {}, {0, 0, 0}};
  ChannelDesc<Animation::ScaleKeyFrame> scale{{}, {}, {1.0f, 1.0f, 1.0f}};
};

struct TextureChannelDesc {
  ChannelDesc<Animation::UVPosKeyFrame> offset{{}, {}, {0.0f, 0.0f}};
  ChannelDesc<Animation::UVRotKeyFrame> rotation{{}, {}, {0.0f}};
  ChannelDesc<Animation::UVScaleKeyFrame> scale{{}, {}, {1.0f, 1.0f}};
};

struct MaterialTrackDesc {
  std::string name;
  std::vector<TextureChannelDesc> channels;
};

struct AnimDesc {
  uint32_t headerValue = 0x11223344u;
  std::vector<NodeTrackDesc> nodeTracks;
  std::vector<MaterialTrackDesc> materialTracks;
  bool trailingByte = true;
};

struct WrittenAnim {
  std::vector<uint8_t> bytes;
  // Offsets of the counts: "node tracks", "material tracks", "material0 channels", and per
  // channel in file order "channel<k>" (its key count).
  std::map<std::string, size_t> offsets;
};

namespace detail {
inline void Write(stream::testing::LeBytes& out, const Animation::PosKeyFrame& v) {
  out.F32(v.x), out.F32(v.y), out.F32(v.z);
}
inline void Write(stream::testing::LeBytes& out, const Animation::ScaleKeyFrame& v) {
  out.F32(v.x), out.F32(v.y), out.F32(v.z);
}
inline void Write(stream::testing::LeBytes& out, const Animation::RotKeyFrame& v) {
  out.S16(v.x), out.S16(v.y), out.S16(v.z), out.S16(v.w);
}
inline void Write(stream::testing::LeBytes& out, const Animation::CompressedRotKeyFrame& v) {
  out.S16(v.x), out.S16(v.y), out.S16(v.z);
}
inline void Write(stream::testing::LeBytes& out, const Animation::UVPosKeyFrame& v) { out.F32(v.u), out.F32(v.v); }
inline void Write(stream::testing::LeBytes& out, const Animation::UVRotKeyFrame& v) { out.F32(v.angle); }
inline void Write(stream::testing::LeBytes& out, const Animation::UVScaleKeyFrame& v) { out.F32(v.u), out.F32(v.v); }

template <class Value>
void WriteChannel(WrittenAnim& written, stream::testing::LeBytes& out, const ChannelDesc<Value>& channel) {
  written.offsets["channel" + std::to_string(written.offsets.size())] = out.Size();
  out.U16(static_cast<uint16_t>(channel.times.size()));
  if (channel.times.empty()) {
    Write(out, channel.defaultValue);
    return;
  }
  for (uint16_t time : channel.times) out.U16(time);
  for (size_t i = 0; i < channel.times.size(); ++i) Write(out, i < channel.values.size() ? channel.values[i] : Value{});
}
}  // namespace detail

inline WrittenAnim WriteAnimationFile(const AnimDesc& desc) {
  WrittenAnim written;
  stream::testing::LeBytes out;
  out.U32(desc.headerValue);
  written.offsets["node tracks"] = out.Size();
  out.U16(static_cast<uint16_t>(desc.nodeTracks.size()));
  for (const NodeTrackDesc& track : desc.nodeTracks) {
    out.Str(track.name);
    out.U8(track.flags);
  }
  written.offsets["material tracks"] = out.Size();
  out.U16(static_cast<uint16_t>(desc.materialTracks.size()));
  for (size_t m = 0; m < desc.materialTracks.size(); ++m) {
    out.Str(desc.materialTracks[m].name);
    written.offsets["material" + std::to_string(m) + " channels"] = out.Size();
    out.U16(static_cast<uint16_t>(desc.materialTracks[m].channels.size()));
  }
  // Channel offsets are numbered from 0 in file order: drop the header entries from the count.
  WrittenAnim channels;
  for (const NodeTrackDesc& track : desc.nodeTracks) detail::WriteChannel(channels, out, track.position);
  for (const NodeTrackDesc& track : desc.nodeTracks) {
    if ((track.flags & Animation::kCompressedRotations) != 0) {
      detail::WriteChannel(channels, out, track.compressedRotation);
    } else {
      detail::WriteChannel(channels, out, track.rotation);
    }
  }
  for (const NodeTrackDesc& track : desc.nodeTracks) detail::WriteChannel(channels, out, track.scale);
  for (const MaterialTrackDesc& track : desc.materialTracks) {
    for (const TextureChannelDesc& c : track.channels) detail::WriteChannel(channels, out, c.offset);
    for (const TextureChannelDesc& c : track.channels) detail::WriteChannel(channels, out, c.rotation);
    for (const TextureChannelDesc& c : track.channels) detail::WriteChannel(channels, out, c.scale);
  }
  if (desc.trailingByte) out.U8(0);
  written.offsets.insert(channels.offsets.begin(), channels.offsets.end());
  written.bytes = std::move(out.data);
  return written;
}

}  // namespace kovo::anim::test
