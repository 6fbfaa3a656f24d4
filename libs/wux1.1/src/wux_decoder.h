#pragma once

// The decoder framework's bases: a decoder object per sound format that makes one decoder cursor
// per playing voice; a cursor turns its stream cursor's bytes into interleaved PCM.

#include <cstdint>

namespace wux {

class JsonWriter;
class StreamCursorInterface;
class DecoderCursorInterface;

// Decoder types of the engine's decoder-factory table.
enum DecoderType : int32_t {
  kDecoderRaw = 0,
  kDecoderWav = 1,
  kDecoderVorbis = 2,
  kDecoderMusepack = 3,
  kDecoderInteractiveMusic = 4,
};

// A decoder cursor's output format. A cursor that cannot decode its input has all four at 0.
struct AudioFormat {
  int32_t channels = 0;
  int32_t sampleRate = 0;
  int32_t bitsPerSample = 0;
  int32_t frames = 0;  // sample frames per channel; 0 or -1 where unknown
};

class DecoderInterface {
 public:
  virtual ~DecoderInterface() = default;
  virtual void Reserved0() {}
  virtual void Reserved1() {}
  // A cursor reading the stream cursor (not owned) from its current position.
  virtual DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) = 0;
  // Destroys a cursor made here; null is ignored.
  virtual void DestroyCursor(DecoderCursorInterface* cursor) = 0;
  virtual int32_t GetType() = 0;
  // The raw decoder's format record (an AudioFormat), null for every other decoder.
  virtual const void* GetParameters() { return nullptr; }
};

class DecoderCursorInterface {
 public:
  virtual ~DecoderCursorInterface() = default;
  virtual void Reserved0() {}
  virtual void Reserved1() {}
  // Decodes whole frames into the buffer; bytes written, 0 at the end.
  virtual int32_t Decode(void* buffer, int32_t bytes) = 0;
  virtual int32_t DecodeRef(void** buffer, int32_t bytes) { return Decode(*buffer, bytes); }
  virtual bool HasData() = 0;
  virtual void Reset() { Seek(0); }
  virtual int32_t Query0() { return 0; }
  virtual void Reserved2() {}
  // Moves to a sample position; 0 or -1.
  virtual int Seek(int64_t samplePosition) = 0;
  virtual void SetLoop(bool loop) { loop_ = loop; }
  virtual StreamCursorInterface* GetStreamCursor() { return streamCursor_; }
  virtual int32_t Query1() { return 0; }
  virtual int GetDebugInfo(JsonWriter& writer, uint64_t flags) = 0;
  // Whether DecodeRef hands out pointers into PCM already in memory instead of decoding.
  virtual bool IsMemoryStream() { return false; }
  // Interactive music: queues the state a voice starts from; other cursors ignore it.
  virtual void SetStartState(const char*) {}

  int32_t GetChannels() const { return channels_; }
  int32_t GetSampleRate() const { return sampleRate_; }
  int32_t GetBitsPerSample() const { return bitsPerSample_; }
  // 16 gives signed 16-bit samples, 32 floats; before the first Decode.
  void SetBitsPerSample(int32_t bits) { bitsPerSample_ = bits == 32 ? 32 : 16; }
  uint32_t GetSampleCount() const { return sampleCount_; }
  bool GetLoop() const { return loop_; }
  AudioFormat GetFormat() const {
    return AudioFormat{channels_, sampleRate_, bitsPerSample_, static_cast<int32_t>(sampleCount_)};
  }

 protected:
  DecoderCursorInterface(DecoderInterface* decoder, StreamCursorInterface* streamCursor)
      : decoder_(decoder), streamCursor_(streamCursor) {}

  int32_t channels_ = 0;
  int32_t sampleRate_ = 0;
  int32_t bitsPerSample_ = 0;
  uint32_t sampleCount_ = 0;
  DecoderInterface* decoder_;
  StreamCursorInterface* streamCursor_;
  bool loop_ = false;
};

}  // namespace wux
