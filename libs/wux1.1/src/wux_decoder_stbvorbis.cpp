#include "libs/wux1.1/src/wux_decoder_stbvorbis.h"

#include <cmath>
#include <cstring>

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
constexpr uint32_t kUnknownLength = 0xFFFFFFFF;
constexpr int kOggPageHeaderSize = 27;
constexpr int kOggSerialOffset = 14;
constexpr int kOggSegmentCountOffset = 26;

uint32_t Le32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

// The length of the first logical stream: the bytes before the first page of another serial
// number (a chained file's next link). A damaged page chain keeps everything.
int64_t FirstLinkLength(const uint8_t* data, int64_t size) {
  int64_t at = 0;
  uint32_t serial = 0;
  while (at + kOggPageHeaderSize <= size && std::memcmp(data + at, "OggS", 4) == 0) {
    const uint32_t pageSerial = Le32(data + at + kOggSerialOffset);
    if (at == 0) serial = pageSerial;
    if (pageSerial != serial) return at;
    const int segments = data[at + kOggSegmentCountOffset];
    if (at + kOggPageHeaderSize + segments > size) break;
    int64_t body = 0;
    for (int i = 0; i < segments; ++i) body += data[at + kOggPageHeaderSize + i];
    at += kOggPageHeaderSize + segments + body;
  }
  return size;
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
}

void DecoderStbVorbisCursor::OpenStream() {
  if (!streamCursor_) return;
  const int32_t start = streamCursor_->Tell();
  if (start < 0 || streamCursor_->Seek(0, 2) != 0) return;
  const int64_t length = int64_t{streamCursor_->Tell()} - start;
  if (streamCursor_->Seek(start, 0) != 0 || length <= 0 || length > kMaxStreamBytes) return;

  // The whole stream in memory: in place for a memory cursor, else read through the cursor.
  const uint8_t* data = nullptr;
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

  int error = 0;
  stb_vorbis* handle =
      stb_vorbis_open_memory(data, static_cast<int>(FirstLinkLength(data, length)), &error, nullptr);
  if (!handle) return;
  const stb_vorbis_info info = stb_vorbis_get_info(handle);
  const uint32_t samples = stb_vorbis_stream_length_in_samples(handle);
  if (info.channels < 1 || info.channels > kMaxChannels || info.sample_rate == 0 || samples == 0 ||
      samples == kUnknownLength || samples > INT32_MAX) {
    stb_vorbis_close(handle);
    return;
  }
  handle_ = handle;
  channels_ = info.channels;
  sampleRate_ = static_cast<int32_t>(info.sample_rate);
  bitsPerSample_ = 16;
  sampleCount_ = samples;
}

void DecoderStbVorbisCursor::Rewind() {
  stb_vorbis_seek_start(handle_);
  decoded_ = 0;
  rewound_ = true;
}

int32_t DecoderStbVorbisCursor::Decode(void* buffer, int32_t bytes) {
  if (!handle_ || ended_ || !buffer || bytes <= 0) return 0;
  int frames;
  if (bitsPerSample_ == 32) {
    frames = stb_vorbis_get_samples_float_interleaved(handle_, channels_, static_cast<float*>(buffer),
                                                      bytes / 4 / channels_ * channels_);
  } else {
    frames = stb_vorbis_get_samples_short_interleaved(handle_, channels_, static_cast<short*>(buffer),
                                                      bytes / 2 / channels_ * channels_);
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
  stb_vorbis_seek_start(handle_);
  decoded_ = 0;
  ended_ = false;
  rewound_ = true;
  return 0;
}

int DecoderStbVorbisCursor::GetDebugInfo(JsonWriter& writer, uint64_t flags) {
  writer.BeginObject();
  writer.WriteStringValue("type", "VORBIS");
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
