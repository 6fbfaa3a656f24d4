#include "libs/wux1.1/src/wux_decoder_stbvorbis.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_STDIO 1
#include <stb/stb_vorbis.h>

#include "libs/wux1.1/src/wux_json_writer.h"
#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_stream.h"

namespace wux {
namespace {

constexpr const char* kSource = "libs/wux1.1/src/wux_decoder_stbvorbis";
constexpr int kMaxChannels = 2;  // what the mixer can take
constexpr int kOggPageHeaderSize = 27;
constexpr int kOggSerialOffset = 14;
constexpr int kOggSegmentCountOffset = 26;
uint32_t Le32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
constexpr int kOggHeaderTypeOffset = 5;
constexpr uint8_t kOggBeginningOfStream = 0x02;

// Whether the page at `at` starts another logical stream than the one whose first page is at 0
// (a chained file's next link, which may even reuse the serial number).
bool StartsAnotherLink(const uint8_t* page, int64_t at, uint32_t firstSerial) {
  return at > 0 && (Le32(page + kOggSerialOffset) != firstSerial || (page[kOggHeaderTypeOffset] & kOggBeginningOfStream));
}

constexpr int kFeedBytes = 16384;
constexpr int kFirstArenaBytes = 256 << 10;
constexpr int kMaxArenaBytes = 16 << 20;
constexpr int64_t kMaxHeaderBytes = int64_t{1} << 20;
constexpr int kOggGranuleOffset = 6;
std::atomic<int64_t> g_wholeReadLimit{DecoderStbVorbisCursor::kDefaultWholeReadLimit};


enum class Comments { kSane, kDamaged, kIncomplete };

// Checks the comment header (the second packet) of the stream at the start of `data`: the library
// trusts its lengths and writes past its blocks when they lie, so such streams are refused here.
Comments CheckCommentHeader(const uint8_t* data, int64_t size) {
  constexpr int kCommentPacket = 1;
  constexpr int64_t kMaxPacketBytes = int64_t{1} << 20;
  std::vector<uint8_t> packet;
  int packetIndex = 0;
  int64_t at = 0;
  while (at + kOggPageHeaderSize <= size && std::memcmp(data + at, "OggS", 4) == 0) {
    const int segments = data[at + kOggSegmentCountOffset];
    if (at + kOggPageHeaderSize + segments > size) break;
    int64_t body = at + kOggPageHeaderSize + segments;
    for (int i = 0; i < segments; ++i) {
      const int lacing = data[at + kOggPageHeaderSize + i];
      if (body + lacing > size) return Comments::kIncomplete;
      if (packetIndex == kCommentPacket) packet.insert(packet.end(), data + body, data + body + lacing);
      body += lacing;
      if (lacing == 255) continue;
      if (packetIndex++ != kCommentPacket) continue;
      // The packet: type 3, "vorbis", vendor length and text, comment count, each length and text.
      const int64_t n = static_cast<int64_t>(packet.size());
      if (n < 11 || packet[0] != 3) return Comments::kDamaged;
      int64_t pos = 11 + int64_t{Le32(packet.data() + 7)};
      if (pos + 4 > n) return Comments::kDamaged;
      const int64_t count = Le32(packet.data() + pos);
      pos += 4;
      if (count * 4 > n - pos) return Comments::kDamaged;
      for (int64_t c = 0; c < count; ++c) {
        if (pos + 4 > n) return Comments::kDamaged;
        const int64_t length = Le32(packet.data() + pos);
        pos += 4;
        if (length > n - pos) return Comments::kDamaged;
        pos += length;
      }
      return Comments::kSane;
    }
    if (static_cast<int64_t>(packet.size()) > kMaxPacketBytes) return Comments::kDamaged;
    at = body;
  }
  return Comments::kIncomplete;
}

// The length of the first logical stream: the bytes before the first page of another serial
// number (a chained file's next link). A damaged page chain keeps everything.
int64_t FirstLinkLength(const uint8_t* data, int64_t size) {
  int64_t at = 0;
  uint32_t serial = 0;
  while (at + kOggPageHeaderSize <= size && std::memcmp(data + at, "OggS", 4) == 0) {
    if (at == 0) serial = Le32(data + kOggSerialOffset);
    if (StartsAnotherLink(data + at, at, serial)) return at;
    const int segments = data[at + kOggSegmentCountOffset];
    if (at + kOggPageHeaderSize + segments > size) break;
    int64_t body = 0;
    for (int i = 0; i < segments; ++i) body += data[at + kOggPageHeaderSize + i];
    at += kOggPageHeaderSize + segments + body;
  }
  return size;
}

// The length in samples of a stream held whole in memory, by the same rule as a stream fed in
// pieces: the granule position of its last page whose header and lacing table are in the data (a
// cut last page counts with its own). 0 when no page gives one.
uint64_t LastGranule(const uint8_t* data, int64_t size) {
  uint64_t samples = 0;
  int64_t at = 0;
  while (at + kOggPageHeaderSize <= size && std::memcmp(data + at, "OggS", 4) == 0) {
    const int segments = data[at + kOggSegmentCountOffset];
    if (at + kOggPageHeaderSize + segments > size) break;
    const uint64_t granule = uint64_t{Le32(data + at + kOggGranuleOffset)} |
                             uint64_t{Le32(data + at + kOggGranuleOffset + 4)} << 32;
    if (granule != ~uint64_t{0}) samples = granule;
    int64_t body = 0;
    for (int i = 0; i < segments; ++i) body += data[at + kOggPageHeaderSize + i];
    at += kOggPageHeaderSize + segments + body;
  }
  return samples;
}

}  // namespace

DecoderCursorInterface* DecoderStbVorbisFactory::CreateNewCursor(StreamCursorInterface* stream) {
  return HostNew<DecoderStbVorbisCursor>(kSource, "CreateNewCursor", this, stream);
}

void DecoderStbVorbisFactory::DestroyCursor(DecoderCursorInterface* cursor) { HostDelete(cursor); }

DecoderInterface* CreateDecoderStbVorbis() {
  return HostNew<DecoderStbVorbisFactory>(kSource, "DecoderStbVorbisFactory");
}

DecoderStbVorbisCursor::DecoderStbVorbisCursor(DecoderInterface* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream) {
  OpenStream();
}

DecoderStbVorbisCursor::~DecoderStbVorbisCursor() {
  if (handle_) stb_vorbis_close(handle_);
  HostFree(ownedData_);
  HostFree(arena_);
}

template <typename Open>
stb_vorbis* DecoderStbVorbisCursor::OpenInArena(Open open) {
  for (int size = std::max(arenaSize_, kFirstArenaBytes); size <= kMaxArenaBytes; size *= 2) {
    if (size > arenaSize_) {
      HostFree(arena_);
      arena_ = static_cast<uint8_t*>(HostAlloc(static_cast<size_t>(size), kSource, "CreateNewCursor"));
      arenaSize_ = arena_ ? size : 0;
      if (!arena_) return nullptr;
    }
    const stb_vorbis_alloc alloc{reinterpret_cast<char*>(arena_), arenaSize_};
    int error = 0;
    stb_vorbis* handle = open(&alloc, &error);
    if (handle || error != VORBIS_outofmem) return handle;
  }
  return nullptr;
}

void DecoderStbVorbisCursor::SetWholeReadLimit(int64_t bytes) {
  g_wholeReadLimit = bytes < 0 ? kDefaultWholeReadLimit : bytes;
}

void DecoderStbVorbisCursor::OpenStream() {
  if (!streamCursor_) return;
  const int32_t start = streamCursor_->Tell();
  if (start < 0 || streamCursor_->Seek(0, 2) != 0) return;
  const int64_t length = int64_t{streamCursor_->Tell()} - start;
  if (streamCursor_->Seek(start, 0) != 0 || length <= 0) return;
  streamStart_ = start;
  if (length <= g_wholeReadLimit.load() || streamCursor_->IsDirectAccess()) {
    OpenWhole(length);
    return;
  }
  fed_ = true;
  // The first link's end and length (its last page's granule position), read page by page.
  uint64_t samples = 0;
  uint32_t serial = 0;
  int64_t at = streamStart_;
  linkEnd_ = streamStart_ + length;
  uint8_t header[kOggPageHeaderSize + 255];
  while (at + kOggPageHeaderSize <= streamStart_ + length && streamCursor_->Seek(static_cast<int32_t>(at), 0) == 0 &&
         streamCursor_->Read(header, kOggPageHeaderSize) == kOggPageHeaderSize && std::memcmp(header, "OggS", 4) == 0) {
    if (at == streamStart_) serial = Le32(header + kOggSerialOffset);
    if (StartsAnotherLink(header, at - streamStart_, serial)) {
      linkEnd_ = at;
      break;
    }
    const int segments = header[kOggSegmentCountOffset];
    if (streamCursor_->Read(header + kOggPageHeaderSize, segments) != segments) break;
    int64_t body = 0;
    for (int i = 0; i < segments; ++i) body += header[kOggPageHeaderSize + i];
    const uint64_t granule = uint64_t{Le32(header + kOggGranuleOffset)} |
                             uint64_t{Le32(header + kOggGranuleOffset + 4)} << 32;
    if (granule != ~uint64_t{0}) samples = granule;
    at += kOggPageHeaderSize + segments + body;
  }
  if (samples == 0 || samples > INT32_MAX || !OpenFed()) return;
  const stb_vorbis_info info = stb_vorbis_get_info(handle_);
  if (info.channels < 1 || info.channels > kMaxChannels || info.sample_rate == 0) {
    stb_vorbis_close(handle_);
    handle_ = nullptr;
    return;
  }
  channels_ = info.channels;
  sampleRate_ = static_cast<int32_t>(info.sample_rate);
  bitsPerSample_ = 16;
  sampleCount_ = static_cast<uint32_t>(samples);
}

void DecoderStbVorbisCursor::OpenWhole(int64_t length) {
  // The whole stream in memory: in place for a memory cursor, else read through the cursor.
  const uint8_t* data = nullptr;
  if (length > INT32_MAX) return;
  if (streamCursor_->IsDirectAccess()) {
    void* pointer = nullptr;
    if (streamCursor_->ReadRef(&pointer, static_cast<int32_t>(length)) != length) return;
    data = static_cast<const uint8_t*>(pointer);
  } else {
    ownedData_ = static_cast<uint8_t*>(HostAlloc(static_cast<size_t>(length), kSource, "CreateNewCursor"));
    if (!ownedData_) return;
    int64_t got = 0;
    while (got < length) {
      const int32_t piece = streamCursor_->Read(ownedData_ + got, static_cast<int32_t>(length - got));
      if (piece <= 0) break;
      got += piece;
    }
    if (got != length) return;
    data = ownedData_;
  }

  const int linkLength = static_cast<int>(FirstLinkLength(data, length));
  if (CheckCommentHeader(data, linkLength) != Comments::kSane) return;
  stb_vorbis* handle = OpenInArena([&](const stb_vorbis_alloc* alloc, int* error) {
    return stb_vorbis_open_memory(data, linkLength, error, alloc);
  });
  if (!handle) return;
  const stb_vorbis_info info = stb_vorbis_get_info(handle);
  // The length by the pages' own granule positions, as for a stream fed in pieces: the library's
  // own length search takes only whole pages, so it refuses a stream cut inside its first audio
  // page and under-reports one cut later (whose cut page still decodes).
  const uint64_t samples = LastGranule(data, linkLength);
  if (info.channels < 1 || info.channels > kMaxChannels || info.sample_rate == 0 || samples == 0 ||
      samples > INT32_MAX) {
    stb_vorbis_close(handle);
    return;
  }
  handle_ = handle;
  channels_ = info.channels;
  sampleRate_ = static_cast<int32_t>(info.sample_rate);
  bitsPerSample_ = 16;
  sampleCount_ = static_cast<uint32_t>(samples);
}

// Opens the library on the headers, reading more of the stream until they are complete; the
// cursor then stands after the bytes read, and the bytes the headers did not take are pending.
bool DecoderStbVorbisCursor::OpenFed() {
  if (handle_) stb_vorbis_close(handle_);
  handle_ = nullptr;
  pending_.clear();
  frameSamples_ = frameTaken_ = 0;
  if (streamCursor_->Seek(static_cast<int32_t>(streamStart_), 0) != 0) return false;
  fedUpTo_ = streamStart_;
  while (static_cast<int64_t>(pending_.size()) < kMaxHeaderBytes) {
    if (!FeedMore()) return false;
    const Comments comments = CheckCommentHeader(pending_.data(), static_cast<int64_t>(pending_.size()));
    if (comments == Comments::kDamaged) return false;
    if (comments == Comments::kIncomplete) continue;
    int used = 0;
    int error = 0;
    handle_ = OpenInArena([&](const stb_vorbis_alloc* alloc, int* openError) {
      stb_vorbis* handle =
          stb_vorbis_open_pushdata(pending_.data(), static_cast<int>(pending_.size()), &used, openError, alloc);
      error = *openError;
      return handle;
    });
    if (handle_) {
      pending_.erase(pending_.begin(), pending_.begin() + used);
      return true;
    }
    if (error != VORBIS_need_more_data) return false;
  }
  return false;
}

// Reads the next piece of the first link into the pending bytes; false at its end.
bool DecoderStbVorbisCursor::FeedMore() {
  const int64_t left = linkEnd_ - fedUpTo_;
  if (left <= 0) return false;
  const size_t before = pending_.size();
  pending_.resize(before + static_cast<size_t>(std::min<int64_t>(left, kFeedBytes)));
  const int32_t got = streamCursor_->Read(pending_.data() + before, static_cast<int32_t>(pending_.size() - before));
  pending_.resize(before + static_cast<size_t>(std::max(got, 0)));
  fedUpTo_ += std::max(got, 0);
  return got > 0;
}

int32_t DecoderStbVorbisCursor::DecodeFed(void* buffer, int32_t capacity) {
  // Never past the first link's length: its last frame may carry padding.
  capacity = static_cast<int32_t>(std::min<int64_t>(capacity, int64_t{sampleCount_} - decoded_));
  int32_t frames = 0;
  while (frames < capacity) {
    if (frameTaken_ < frameSamples_) {
      const int count = std::min(frameSamples_ - frameTaken_, capacity - frames);
      for (int f = 0; f < count; ++f) {
        for (int c = 0; c < channels_; ++c) {
          const float sample = frame_[c][frameTaken_ + f];
          const size_t at = static_cast<size_t>(frames + f) * channels_ + c;
          if (bitsPerSample_ == 32) {
            static_cast<float*>(buffer)[at] = sample;
          } else {
            const long scaled = std::lrint(static_cast<double>(sample) * 32768.0);
            static_cast<int16_t*>(buffer)[at] = static_cast<int16_t>(std::clamp<long>(scaled, -32768, 32767));
          }
        }
      }
      frameTaken_ += count;
      frames += count;
      continue;
    }
    int channels = 0;
    int samples = 0;
    const int used = stb_vorbis_decode_frame_pushdata(handle_, pending_.data(), static_cast<int>(pending_.size()),
                                                      &channels, &frame_, &samples);
    pending_.erase(pending_.begin(), pending_.begin() + used);
    if (samples > 0 && channels == channels_) {
      frameSamples_ = samples;
      frameTaken_ = 0;
    } else if (used == 0 && !FeedMore()) {
      break;  // the link is over
    }
  }
  return frames;
}

void DecoderStbVorbisCursor::Rewind() {
  if (fed_) {
    if (!OpenFed()) ended_ = true;
  } else {
    stb_vorbis_seek_start(handle_);
  }
  decoded_ = 0;
  rewound_ = true;
}

int32_t DecoderStbVorbisCursor::Decode(void* buffer, int32_t bytes) {
  if (!handle_ || ended_ || !buffer || bytes <= 0) return 0;
  // Never past the stream's length, whatever the source: the frames left.
  const int32_t capacity = static_cast<int32_t>(
      std::min<int64_t>(bytes / (bitsPerSample_ / 8) / channels_, int64_t{sampleCount_} - decoded_));
  int frames;
  if (capacity <= 0) {
    frames = 0;
  } else if (fed_) {
    frames = DecodeFed(buffer, capacity);
  } else if (bitsPerSample_ == 32) {
    frames = stb_vorbis_get_samples_float_interleaved(handle_, channels_, static_cast<float*>(buffer),
                                                      capacity * channels_);
  } else {
    frames = stb_vorbis_get_samples_short_interleaved(handle_, channels_, static_cast<short*>(buffer),
                                                      capacity * channels_);
  }
  if (frames < 0) frames = 0;
  if (frames == 0 && rewound_) {
    ended_ = true;  // nothing even from the start: damaged, a loop would spin
    return 0;
  }
  if (frames > 0) rewound_ = false;
  decoded_ += frames;
  if (frames == 0 || static_cast<uint32_t>(decoded_) >= sampleCount_) {
    if (loop_) {
      Rewind();
    } else if (frames == 0) {
      ended_ = true;
      return 0;
    }
  }
  return frames * channels_ * (bitsPerSample_ / 8);
}

bool DecoderStbVorbisCursor::HasData() {
  if (!streamCursor_ || ended_ || !handle_) return false;
  if (static_cast<uint32_t>(decoded_) < sampleCount_) return true;
  if (!loop_) return false;
  Rewind();
  return static_cast<uint32_t>(decoded_) < sampleCount_;
}

int DecoderStbVorbisCursor::Seek(int64_t samplePosition) {
  if (samplePosition != 0 || !handle_) return -1;
  if (fed_) {
    if (!OpenFed()) return -1;
  } else {
    stb_vorbis_seek_start(handle_);
  }
  decoded_ = 0;
  ended_ = false;
  rewound_ = true;
  return 0;
}

int DecoderStbVorbisCursor::GetDebugInfo(JsonWriter& writer, uint64_t flags) {
  writer.BeginObject();
  writer.WriteText("type", "VORBIS");
  if (flags & kDebugCompression) {
    float compression = 0.0f;
    const int32_t size = streamCursor_ ? streamCursor_->GetSize() : 0;
    if (handle_ && sampleCount_ > 0 && sampleRate_ > 0) {
      compression = static_cast<float>(size) /
                    (static_cast<float>(sampleCount_) * 1024.0f / static_cast<float>(sampleRate_));
    }
    writer.WriteQuotedFloat("compression", compression);
  }
  if (flags & kDebugChannel) writer.WriteInt("channel", &channels_);
  if (flags & kDebugSampleRate) writer.WriteInt("sample_rate", &sampleRate_);
  if (flags & kDebugSampleCount) writer.WriteUInt("sample_count", &sampleCount_);
  if (flags & kDebugBitsPerSample) writer.WriteInt("bit_per_sample", &bitsPerSample_);
  writer.End();
  return 0;
}

}  // namespace wux
