#pragma once

// The raw PCM decoder (decoder type 0): headerless interleaved PCM whose format comes from outside
// the data. Converted sounds are played by it, straight out of their memory streams.

#include "libs/wux1.1/src/wux_decoder.h"

namespace wux {

class DecoderRawFactory : public DecoderInterface {
 public:
  // A null format gives all zeros: every cursor is then unusable.
  explicit DecoderRawFactory(const AudioFormat* format) : format_(format ? *format : AudioFormat{}) {}

  DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
  void DestroyCursor(DecoderCursorInterface* cursor) override;
  int32_t GetType() override { return kDecoderRaw; }
  const void* GetParameters() override { return &format_; }
  const AudioFormat& GetRawFormat() const { return format_; }

 private:
  AudioFormat format_;
};

// The decoder table's entry 0; the parameters are an AudioFormat or null.
DecoderInterface* CreateDecoderRaw(const void* parameters);

class DecoderRawCursor : public DecoderCursorInterface {
 public:
  DecoderRawCursor(DecoderRawFactory* factory, StreamCursorInterface* stream);

  // Reads the byte count as given until it is delivered or the stream runs dry; a looping cursor
  // goes on from the stream's first byte in the same call.
  int32_t Decode(void* buffer, int32_t bytes) override;
  // From a memory stream, points *buffer into its memory (no copy); else decodes into *buffer.
  int32_t DecodeRef(void** buffer, int32_t bytes) override;
  bool HasData() override;
  // -1 beyond the frame count; the frame count itself is accepted (the end).
  int Seek(int64_t samplePosition) override;
  int GetDebugInfo(JsonWriter& writer, uint64_t flags) override;
  bool IsMemoryStream() override;

 private:
  // Bytes of one frame; 0 for a format with no whole bytes per frame.
  int32_t FrameBytes() const;
  bool ended_ = false;
};

}  // namespace wux
