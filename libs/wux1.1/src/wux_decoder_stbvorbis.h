#pragma once

// The Ogg Vorbis decoder (decoder type 2) over stb_vorbis: interleaved signed 16-bit PCM, or
// floats when the cursor's sample width is 32. Only the first link of a chained file is decoded;
// streams of more than two channels, or whose length cannot be known, open without data.

#include <cstdint>

#include "libs/wux1.1/src/wux_decoder.h"

struct stb_vorbis;

namespace wux {

// The decoder object: the decoder table's entry 2 makes one, the vehicle-sound plug-in builds one
// in place.
class DecoderStbVorbisFactory : public DecoderInterface {
 public:
  DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
  void DestroyCursor(DecoderCursorInterface* cursor) override;
  int32_t GetType() override { return kDecoderVorbis; }
};

// The decoder table's entry 2.
DecoderInterface* CreateDecoderStbVorbis();

class DecoderStbVorbisCursor : public DecoderCursorInterface {
 public:
  // Streams of up to this many bytes (from the cursor's position) are decoded; longer ones open
  // without data.
  static constexpr int64_t kMaxStreamBytes = int64_t{256} << 20;

  DecoderStbVorbisCursor(DecoderInterface* decoder, StreamCursorInterface* stream);
  ~DecoderStbVorbisCursor() override;

  int32_t Decode(void* buffer, int32_t bytes) override;
  bool HasData() override;
  // Only 0 is accepted: it restarts the decoder.
  int Seek(int64_t samplePosition) override;
  int GetDebugInfo(JsonWriter& writer, uint64_t flags) override;

  bool IsOpen() const { return handle_ != nullptr; }

 private:
  void OpenStream();
  void Rewind();

  stb_vorbis* handle_ = nullptr;
  int32_t decoded_ = 0;
  bool ended_ = false;
  bool rewound_ = false;       // no frame came since the last rewind
  uint8_t* ownedData_ = nullptr;  // the stream's bytes when the cursor is no direct-access one
};

}  // namespace wux
