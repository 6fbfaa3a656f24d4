#pragma once

// Sound byte sources and their read cursors. A stream says where the bytes live and makes cursors;
// a cursor is one independent read position, owned by the decoder that reads it and destroyed
// through DestroyCursor of its stream before the stream. Failures are results: null cursors, -1
// from Seek and Tell, 0 bytes from Read.

#include <cstdint>

namespace wux {

class JsonWriter;

// Bits of the engine's 64-bit debug mask that cursors and decoders test.
enum DebugBits : uint64_t {
  kDebugCompression = uint64_t{1} << 31,
  kDebugChannel = uint64_t{1} << 32,
  kDebugSampleRate = uint64_t{1} << 33,
  kDebugSampleCount = uint64_t{1} << 34,
  kDebugBitsPerSample = uint64_t{1} << 35,
  kDebugSize = uint64_t{1} << 37,
  kDebugPosition = uint64_t{1} << 38,
};

// Stream types of the engine's stream-factory table.
enum StreamType : int32_t {
  kStreamNativeSegment = -1,
  kStreamMemoryBuffer = 0,
  kStreamCFile = 1,
};

class StreamCursorInterface {
 public:
  virtual ~StreamCursorInterface() = default;
  virtual void Open() {}
  virtual void Close() {}
  // origin 0 from the start, 1 from the position, 2 back from the end (size - offset); 0 or -1.
  virtual int Seek(int32_t offset, int origin) = 0;
  virtual int Reserved() { return 1; }
  virtual int32_t Tell() = 0;
  virtual int32_t Read(void* buffer, int32_t bytes) = 0;
  // Reads into *buffer; a direct-access cursor instead points *buffer at its data.
  virtual int32_t ReadRef(void** buffer, int32_t bytes) = 0;
  virtual bool EndOfStream() = 0;
  virtual bool IsDirectAccess() { return false; }
  virtual int32_t GetSize() = 0;
  // Writes a JSON object describing the cursor; -1 when it writes nothing.
  virtual int GetDebugInfo(JsonWriter& writer, uint64_t flags) = 0;
};

class StreamInterface {
 public:
  virtual ~StreamInterface() = default;
  virtual void Reserved0() {}
  virtual void Reserved1() {}
  virtual int32_t GetSize() = 0;
  virtual StreamCursorInterface* CreateNewCursor() = 0;
  // Destroys a cursor of this stream; null is ignored.
  virtual void DestroyCursor(StreamCursorInterface* cursor);
  virtual int32_t GetType() = 0;
};

// Where the target of a Seek lies, in 64 bits; `position` for unknown origins.
int64_t SeekTarget(int64_t position, int64_t size, int32_t offset, int origin);

// Destroys a stream made by one of the factories; null is ignored.
void DestroyStream(StreamInterface* stream);

}  // namespace wux
