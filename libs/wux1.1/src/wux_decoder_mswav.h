#pragma once

// The RIFF/WAVE decoder (decoder type 1): 16- and 24-bit linear PCM, IMA ADPCM and Microsoft
// ADPCM, decoded to interleaved signed 16-bit frames. The factory parses the chunk structure once
// and its cursors share the result; each cursor reads through a sub-decoder chosen by format tag.
// Files that break the format's size rules open with a zero format rather than being guessed at.

#include <cstdint>
#include <vector>

#include "libs/wux1.1/src/wux_decoder.h"

namespace wux {

enum WavFormatTag : uint16_t {
  kWavPcm = 1,
  kWavMsAdpcm = 2,
  kWavImaAdpcm = 17,
};

struct MSWavDataChunk {
  int64_t offset = 0;  // of the chunk's 8-byte header
  int64_t size = 0;    // payload bytes, clipped to the stream
};

// The parsed header shared by a factory's cursors.
struct MSWavHeader {
  bool riff = false;
  bool wave = false;
  uint32_t riffSize = 0;
  bool hasFmt = false;
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t byteRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  // The fmt chunk's bytes after its first 16, as far as the largest known extension reaches.
  std::vector<uint8_t> extension;
  bool hasFact = false;
  uint32_t factFrames = 0;
  std::vector<MSWavDataChunk> dataChunks;
};

// Frames per block of the ADPCM formats, 0 where the block align cannot hold a block.
int32_t ImaFramesPerBlock(int32_t blockAlign, int32_t channels);
int32_t MsAdpcmFramesPerBlock(int32_t blockAlign, int32_t channels);

// Decodes one ADPCM block of `n` bytes into interleaved frames at `out` (room for a whole block);
// the frames it holds, 0 for a block that cannot be decoded (too short, a channel count the format
// does not allow, a Microsoft predictor index not below `count`).
int32_t DecodeImaBlock(const uint8_t* block, int32_t n, int32_t channels, int16_t* out);
int32_t DecodeMsAdpcmBlock(const uint8_t* block, int32_t n, int32_t channels, const int16_t* coef1,
                           const int16_t* coef2, int32_t count, int16_t* out);

// Reads the chunk structure from the stream's start; false for a file that is no usable WAVE.
// The stream position is restored.
bool ParseWavFile(StreamCursorInterface* stream, MSWavHeader* header);

class WavSubDecoder {
 public:
  virtual ~WavSubDecoder() = default;
  virtual int32_t Decode(void* buffer, int32_t bytes) = 0;
  virtual int Seek(int64_t frame) = 0;
  virtual bool HasData() = 0;

  int32_t channels = 0;
  int32_t sampleRate = 0;
  int32_t bits = 0;
  uint32_t frames = 0;
  bool loop = false;
};

class DecoderMSWavFactory : public DecoderInterface {
 public:
  DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
  void DestroyCursor(DecoderCursorInterface* cursor) override;
  int32_t GetType() override { return kDecoderWav; }
  const MSWavHeader& GetHeader() const { return header_; }

 private:
  MSWavHeader header_;
  bool needsParse_ = true;
};

// The decoder table's entry 1.
DecoderInterface* CreateDecoderMSWav(const void* parameters);

class DecoderMSWavCursor : public DecoderCursorInterface {
 public:
  DecoderMSWavCursor(DecoderMSWavFactory* factory, StreamCursorInterface* stream, const MSWavHeader* header);
  ~DecoderMSWavCursor() override;

  int32_t Decode(void* buffer, int32_t bytes) override;
  bool HasData() override;
  int Seek(int64_t samplePosition) override;
  void SetLoop(bool loop) override;
  int GetDebugInfo(JsonWriter& writer, uint64_t flags) override;

 private:
  const MSWavHeader* header_;
  WavSubDecoder* sub_ = nullptr;
};

}  // namespace wux
