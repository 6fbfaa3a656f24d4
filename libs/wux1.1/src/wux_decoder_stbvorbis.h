#pragma once

// The Ogg Vorbis decoder (decoder type 2) over stb_vorbis: interleaved signed 16-bit PCM, or
// floats when the cursor's sample width is 32. Only the first link of a chained file is decoded;
// streams of more than two channels, or whose length cannot be known, open without data.

#include <cstdint>
#include <vector>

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

// A stream of up to the whole-read limit is read into memory once (or used in place from a memory
// cursor); a longer one is fed to the library in pieces from its cursor.
class DecoderStbVorbisCursor : public DecoderCursorInterface {
 public:
  static constexpr int64_t kDefaultWholeReadLimit = int64_t{1} << 20;
  // Process-wide: streams above this many bytes are fed in pieces (tests lower it).
  static void SetWholeReadLimit(int64_t bytes);

  DecoderStbVorbisCursor(DecoderInterface* decoder, StreamCursorInterface* stream);
  ~DecoderStbVorbisCursor() override;

  int32_t Decode(void* buffer, int32_t bytes) override;
  bool HasData() override;
  // Only 0 is accepted: it restarts the decoder.
  int Seek(int64_t samplePosition) override;
  int GetDebugInfo(JsonWriter& writer, uint64_t flags) override;

  bool IsOpen() const { return handle_ != nullptr; }
  bool IsFedInPieces() const { return fed_; }

 private:
  void OpenStream();
  void OpenWhole(int64_t length);
  bool OpenFed();
  void Rewind();
  int32_t DecodeFed(void* buffer, int32_t frames);
  bool FeedMore();
  // Opens through `open (arena)`, growing the arena while the library runs out of it.
  template <typename Open>
  stb_vorbis* OpenInArena(Open open);

  stb_vorbis* handle_ = nullptr;
  int32_t decoded_ = 0;
  bool ended_ = false;
  bool rewound_ = false;       // no frame came since the last rewind
  uint8_t* ownedData_ = nullptr;  // the stream's bytes when the cursor is no direct-access one
  // The library's working memory: everything it allocates lies here, so that no failed open can
  // leave a block behind.
  uint8_t* arena_ = nullptr;
  int arenaSize_ = 0;

  // Fed in pieces: the stream's start and the first link's end in the cursor, the bytes read but
  // not yet taken by the library, and the frame it decoded last with how much of it was handed out.
  bool fed_ = false;
  int64_t streamStart_ = 0;
  int64_t linkEnd_ = 0;
  int64_t fedUpTo_ = 0;
  std::vector<uint8_t> pending_;
  float** frame_ = nullptr;
  int frameSamples_ = 0;
  int frameTaken_ = 0;
};

}  // namespace wux
