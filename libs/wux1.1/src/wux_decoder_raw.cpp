/*
 * Serves PCM bytes from a stream unchanged, either copied by Decode or lent as a pointer by
 * DecodeRef. The format comes from the factory, and both ways hand out whole frames of it. A
 * looping cursor is put back to the stream's start as soon as its end is seen, in the decode calls
 * or in HasData. Once DecodeRef has come back with nothing, HasData stays false until a Seek
 * succeeds.
 */
#include "libs/wux1.1/src/wux_decoder_raw.h"

#include "libs/wux1.1/src/wux_json_writer.h"
#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_stream.h"

namespace wux {
namespace {

constexpr const char* kSource = "libs/wux1.1/src/wux_decoder_raw";

}  // namespace

DecoderInterface* CreateDecoderRaw(const void* parameters) {
  return HostNew<DecoderRawFactory>(kSource, "DecoderRawFactory", static_cast<const AudioFormat*>(parameters));
}

DecoderCursorInterface* DecoderRawFactory::CreateNewCursor(StreamCursorInterface* stream) {
  return HostNew<DecoderRawCursor>(kSource, "CreateNewCursor", this, stream);
}

void DecoderRawFactory::DestroyCursor(DecoderCursorInterface* cursor) { HostDelete(cursor); }

DecoderRawCursor::DecoderRawCursor(DecoderRawFactory* factory, StreamCursorInterface* stream)
    : DecoderCursorInterface(factory, stream) {
  const AudioFormat& format = factory->GetRawFormat();
  channels_ = format.channels;
  sampleRate_ = format.sampleRate;
  bitsPerSample_ = format.bitsPerSample;
  // Taken from the given format, not measured from the stream; it is the upper bound for Seek.
  sampleCount_ = static_cast<uint32_t>(format.frames);
}

int32_t DecoderRawCursor::FrameBytes() const {
  // 16-bit stereo gives 2 * 2 = 4, while fewer than 8 bits per sample give 0, which makes the
  // decode methods refuse and spares them a division by zero.
  const int32_t frameBytes = channels_ * (bitsPerSample_ / 8);
  return frameBytes > 0 ? frameBytes : 0;
}

// Whole frames only: a stream whose size is not a whole number of frames loses its last partial
// frame, which a voice would otherwise read past.
int32_t DecoderRawCursor::Decode(void* buffer, int32_t bytes) {
  const int32_t frameBytes = FrameBytes();
  if (!streamCursor_ || !buffer || frameBytes == 0) return 0;
  bytes -= bytes % frameBytes;
  if (bytes < 1) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t delivered = 0;
  int32_t passStart = -1;  // what was delivered when a pass from the stream's start began
  while (delivered < bytes) {
    const int32_t got = streamCursor_->Read(out + delivered, bytes - delivered);
    delivered += got;
    // The cut bytes stay in the buffer but are not counted, and the next pass writes over them.
    // With 4-byte frames, a looping 10-byte stream asked for 16 gives 8, then 8 more from its
    // start.
    if (streamCursor_->EndOfStream()) delivered -= delivered % frameBytes;
    if (loop_ && streamCursor_->EndOfStream()) {
      // A whole pass that adds no frame (a stream shorter than one frame) would loop for ever.
      if (passStart >= 0 && delivered <= passStart) break;
      if (streamCursor_->Seek(0, 0) != 0) break;
      if (got == 0 && streamCursor_->EndOfStream()) break;  // an empty stream
      passStart = delivered;
      continue;
    }
    if (got == 0) break;
  }
  return delivered;
}

int32_t DecoderRawCursor::DecodeRef(void** buffer, int32_t bytes) {
  if (!streamCursor_ || !buffer) return 0;
  const int32_t frameBytes = FrameBytes();
  if (frameBytes == 0) return 0;
  bytes -= bytes % frameBytes;
  int32_t got = 0;
  if (streamCursor_->IsDirectAccess()) {
    // One pointer can describe only one unbroken span, so a loop does not wrap inside the call:
    // the caller gets the short rest, and the next call begins at the start.
    got = bytes > 0 ? streamCursor_->ReadRef(buffer, bytes) : 0;
    got -= got % frameBytes;
    if (loop_ && streamCursor_->EndOfStream()) streamCursor_->Seek(0, 0);
  } else {
    got = Decode(*buffer, bytes);
  }
  if (got == 0) ended_ = true;
  return got;
}

bool DecoderRawCursor::HasData() {
  if (ended_ || !streamCursor_) return false;
  // Asking can move the stream: a looping cursor at the end is rewound here, so only a stream
  // still at its end after that has no data.
  if (loop_ && streamCursor_->EndOfStream()) Seek(0);
  return !streamCursor_->EndOfStream();
}

int DecoderRawCursor::Seek(int64_t samplePosition) {
  if (!streamCursor_ || samplePosition < 0 || samplePosition > static_cast<int64_t>(sampleCount_)) return -1;
  const int64_t offset = samplePosition * channels_ * (bitsPerSample_ / 8);
  // The stream takes 32-bit offsets. With 4-byte frames, position 536870911 (byte 2147483644)
  // passes and the next one is refused.
  if (offset > INT32_MAX) return -1;
  if (streamCursor_->Seek(static_cast<int32_t>(offset), 0) != 0) return -1;
  ended_ = false;
  return 0;
}

bool DecoderRawCursor::IsMemoryStream() { return streamCursor_ && streamCursor_->IsDirectAccess(); }

int DecoderRawCursor::GetDebugInfo(JsonWriter& writer, uint64_t flags) {
  writer.BeginObject();
  writer.WriteText("type", "RAW");
  if (flags & kDebugCompression) writer.WriteText("compression", "none");
  if (flags & kDebugChannel) writer.WriteInt("channel", &channels_);
  if (flags & kDebugSampleRate) writer.WriteInt("sample_rate", &sampleRate_);
  if (flags & kDebugSampleCount) writer.WriteUInt("sample_count", &sampleCount_);
  if (flags & kDebugBitsPerSample) writer.WriteInt("bit_per_sample", &bitsPerSample_);
  writer.End();
  return 0;
}

}  // namespace wux
