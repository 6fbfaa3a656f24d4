/*
 * Reads RIFF/WAVE headers and decodes 16- or 24-bit PCM, IMA ADPCM and Microsoft ADPCM into
 * interleaved 16-bit samples, which the cursor can widen to floats. The factory keeps one parsed
 * header, and its cursors and their sub-decoders point into it, so the factory has to outlive
 * them. A cursor picks a sub-decoder by format tag; that sub-decoder's constructor checks the
 * header and publishes channels, rate and frame count, and channels left at 0 marks a refused
 * format. PCM walks the data chunks directly, while the ADPCM decoders refill a buffer block by
 * block. Decoding reads on from wherever the stream stands, so a stream moved by other code needs
 * a Seek before the next Decode.
 */
#include "libs/wux1.1/src/wux_decoder_mswav.h"

#include <algorithm>
#include <cstring>

#include "libs/wux1.1/src/wux_json_writer.h"
#include "libs/wux1.1/src/wux_kernels.h"
#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_stream.h"
#include "libs/wux1.1/src/wux_thread_pthread.h"

namespace wux {
namespace {

constexpr const char* kSource = "libs/wux1.1/src/wux_decoder_mswav";
// The part of a "fmt " body that must be present; whatever follows it, cbSize included, lands in
// the header's extension bytes.
constexpr int kFmtBodyBytes = 16;
// cbSize, frames per block, coefficient count and 256 coefficient pairs.
constexpr int kMaxExtensionBytes = 6 + 256 * 4;
// Sizes the coefficient arrays and matches the 256 pairs counted in kMaxExtensionBytes; the two
// have to change together.
constexpr int kMaxCoefficients = 256;
constexpr int kMaxImaChannels = 8;
// Last valid index into the 89-entry kImaSteps table.
constexpr int kMaxImaStepIndex = 88;
constexpr uint16_t kWavExtensible = 0xFFFE;
constexpr int kExtensibleBytes = 24;  // cbSize, valid bits, channel mask, sub-format GUID
// Offset of the sub-format within the extension: 2 bytes of cbSize, 2 of valid bits and 4 of
// channel mask come first.
constexpr int kExtensibleTagOffset = 8;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
int16_t LeS16(const uint8_t* p) { return static_cast<int16_t>(Le16(p)); }
// Every byte is widened to unsigned before its shift, because a top byte of 0x80 or more shifted
// by 24 would not fit a signed int.
uint32_t Le32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

// A short read counts as failure, so callers do not parse a half-filled buffer.
bool ReadExact(StreamCursorInterface* stream, void* buffer, int32_t bytes) { return stream->Read(buffer, bytes) == bytes; }

// The stream takes 32-bit offsets, so a position past INT32_MAX is refused here instead of being
// truncated to a wrong one.
bool SeekTo(StreamCursorInterface* stream, int64_t offset) {
  return offset >= 0 && offset <= INT32_MAX && stream->Seek(static_cast<int32_t>(offset), 0) == 0;
}

int16_t Clamp16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// Quantiser step sizes, indexed by the running step index (0 to 88).
constexpr int16_t kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Step index change by nibble. Bit 3 is the sign and does not matter here, so both halves are
// equal: small magnitudes lower the index by one, large ones raise it by up to 8.
constexpr int8_t kImaIndexShift[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
// Delta multipliers in 1/256 units, indexed by the raw nibble and not its signed value. 230
// shrinks the delta to about 0.9 of itself, and 768 (nibble 8, meaning -8) triples it.
constexpr int32_t kMsAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

// The adapted delta of Microsoft ADPCM: the product wraps in 32 bits, as in the reference decoders
// (after the shift it stays below 2^23, so the sample arithmetic cannot overflow).
// Delta stays in 32 bits, at least 16; crafted data would grow it until the product overflows, so
// it stops at 2^24 (no real file comes near), as in the vector kernels.
int32_t AdaptMsDelta(int32_t delta, int u) {
  // The product is taken in 64 bits because 2^24 * 768 does not fit in 32. Delta 100 with nibble 7
  // gives 61400 >> 8 = 239; delta 16 with nibble 0 gives 14, which is raised to the floor of 16.
  const int64_t product = int64_t{delta} * kMsAdaptation[u];
  return static_cast<int32_t>(std::clamp<int64_t>(product >> 8, 16, 1 << 24));
}

// Linear PCM over every data chunk in file order.
class PcmSubDecoder : public WavSubDecoder {
 public:
  // Each early return leaves channels unset, which the other methods test before doing any work.
  // The header must list at least one data chunk, as ParseWavFile demands for success.
  PcmSubDecoder(StreamCursorInterface* stream, const MSWavHeader& header) : stream_(stream), header_(header) {
    const int32_t c = header.channels;
    if (c < 1 || c > 2 || header.sampleRate < 1) return;
    if (header.bitsPerSample != 16 && header.bitsPerSample != 24) return;
    sourceBytes_ = header.bitsPerSample / 8;
    // Requires tightly packed frames. It also guarantees a nonzero blockAlign for the divisions
    // that follow here and in Decode and Seek.
    if (header.blockAlign != c * sourceBytes_) return;
    int64_t total = 0;
    // Frames are counted per chunk, so a tail shorter than one frame is dropped from each chunk
    // and not joined to the start of the next.
    for (const MSWavDataChunk& chunk : header.dataChunks) total += chunk.size / header.blockAlign;
    // The frame count is published in 32 bits, so a larger total is refused. The offset is that of
    // the chunk's header, hence the 8 bytes to reach its body.
    if (total > UINT32_MAX || !SeekTo(stream, header.dataChunks[0].offset + 8)) return;
    channels = c;
    sampleRate = static_cast<int32_t>(header.sampleRate);
    bits = 16;
    frames = static_cast<uint32_t>(total);
  }

  // Returns bytes written, in whole frames. Each pass handles one case: wrap at the end, step to
  // the next chunk, or read up to kScratchFrames frames through the scratch buffer.
  int32_t Decode(void* buffer, int32_t bytes) override {
    if (!stream_ || !buffer || channels == 0 || ended_) return 0;
    const int32_t frameBytes = channels * 2;
    const int32_t blockAlign = header_.blockAlign;
    int64_t wanted = bytes / frameBytes;
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t delivered = 0;
    bool wrapped = false;  // nothing came since the last wrap: stop rather than spin
    while (wanted > 0) {
      // Checking position_ first also keeps the unsigned frames - position_ below from
      // underflowing.
      if (position_ >= frames || chunk_ >= header_.dataChunks.size()) {
        if (!loop || wrapped || Seek(0) != 0) break;
        wrapped = true;
        continue;
      }
      const MSWavDataChunk& chunk = header_.dataChunks[chunk_];
      const int64_t chunkFrames = (chunk.size - chunkRead_) / blockAlign;
      // True for an empty chunk and also when fewer bytes than a frame remain, so odd tails are
      // skipped.
      if (chunkFrames <= 0) {
        NextChunk();
        continue;
      }
      const int64_t take = std::min({wanted, chunkFrames, int64_t{frames - position_}, int64_t{kScratchFrames}});
      const int32_t want = static_cast<int32_t>(take * blockAlign);
      // A negative result from the stream is treated as nothing read, which then takes the
      // short-read path below.
      const int32_t got = std::max(0, stream_->Read(scratch_, want));
      const int32_t gotFrames = got / blockAlign;
      uint8_t* to = out + int64_t{delivered};
      if (sourceBytes_ == 2) {
        std::memcpy(to, scratch_, static_cast<size_t>(gotFrames) * blockAlign);
      } else {
        // 24-bit samples keep their upper two bytes without rounding: 0x123456 is stored as 56 34
        // 12 and comes out as 34 12, that is 0x1234.
        for (int32_t i = 0; i < gotFrames * channels; ++i) {
          to[2 * i] = scratch_[3 * i + 1];
          to[2 * i + 1] = scratch_[3 * i + 2];
        }
      }
      delivered += gotFrames * frameBytes;
      wanted -= gotFrames;
      position_ += static_cast<uint32_t>(gotFrames);
      chunkRead_ += got;
      // The whole frames that did arrive are still delivered. ended_ then makes further Decode
      // calls return 0 until a Seek clears it.
      if (got < want) {
        ended_ = true;  // a short read inside a chunk
        break;
      }
      wrapped = false;
    }
    return delivered;
  }

  // Resets to the first chunk and walks forward, turning the file-wide frame into an offset within
  // one chunk. With chunks of 100 and 50 frames, frame 120 skips the first, leaves 20 and ends
  // with position_ at 120.
  int Seek(int64_t frame) override {
    if (!stream_ || channels == 0) return -1;
    frame = Normalise(frame);
    chunk_ = 0;
    position_ = 0;
    chunkRead_ = 0;
    ended_ = false;
    const size_t count = header_.dataChunks.size();
    while (chunk_ < count && frame >= header_.dataChunks[chunk_].size / header_.blockAlign) {
      const int64_t held = header_.dataChunks[chunk_].size / header_.blockAlign;
      frame -= held;
      position_ += static_cast<uint32_t>(held);
      ++chunk_;
    }
    // Reached when the target is the end of the sound; position_ then equals frames and the stream
    // need not move.
    if (chunk_ == count) return 0;
    chunkRead_ = frame * header_.blockAlign;
    if (!SeekTo(stream_, header_.dataChunks[chunk_].offset + 8 + chunkRead_)) {
      ended_ = true;
      return -1;
    }
    position_ += static_cast<uint32_t>(frame);
    return 0;
  }

  // Not a pure query: a looping decoder that stands at the end is rewound here, so that it reports
  // data.
  bool HasData() override {
    if (!stream_ || ended_ || channels == 0) return false;
    if (loop && position_ >= frames && frames > 0) Seek(0);
    return position_ < frames;
  }

 private:
  static constexpr int32_t kScratchFrames = 1024;

  // Clamps a target into 0..frames. The end itself is kept even when looping; targets beyond it
  // wrap, so with 150 frames and looping on, 320 becomes 20.
  int64_t Normalise(int64_t frame) const {
    if (frame < 0) return 0;
    if (frame <= frames) return frame;
    return loop && frames > 0 ? frame % frames : frames;
  }

  // Abandons what is left of the current chunk and moves the stream to the next chunk's body,
  // keeping chunkRead_ in step with the stream.
  void NextChunk() {
    ++chunk_;
    chunkRead_ = 0;
    if (chunk_ < header_.dataChunks.size() && !SeekTo(stream_, header_.dataChunks[chunk_].offset + 8)) ended_ = true;
  }

  StreamCursorInterface* stream_;
  // Refers to the factory's header and is read on every Decode, so it must stay alive and
  // unchanged while this object exists.
  const MSWavHeader& header_;
  int32_t sourceBytes_ = 0;
  size_t chunk_ = 0;
  int64_t chunkRead_ = 0;
  uint32_t position_ = 0;
  bool ended_ = false;
  // Room for kScratchFrames frames of the largest accepted size: two channels of 3 bytes.
  uint8_t scratch_[kScratchFrames * 6];
};

// Block-coded formats: whole blocks of the first data chunk are decoded into a frame buffer that
// Decode serves from.
class AdpcmSubDecoder : public WavSubDecoder {
 public:
  // Leaves the format unset. The subclass constructor checks its own header fields and then calls
  // Start, which sets it.
  AdpcmSubDecoder(StreamCursorInterface* stream, const MSWavHeader& header) : stream_(stream), header_(header) {}

  // Copies frames out of frameBuffer_ and refills it through DecodeNextBlock when it runs dry.
  // Block borders therefore do not show, and a call may stop in the middle of a block.
  int32_t Decode(void* buffer, int32_t bytes) override {
    if (!stream_ || !buffer || channels == 0 || ended_) return 0;
    int64_t wanted = bytes / (channels * 2);
    auto* out = static_cast<int16_t*>(buffer);
    int64_t copied = 0;
    // Set by a rewind and cleared once frames are copied, so a loop that yields nothing ends
    // instead of running forever.
    bool wrapped = false;
    while (wanted > 0) {
      if (AtEnd()) {
        if (!loop || wrapped || Seek(0) != 0) break;
        wrapped = true;
        continue;
      }
      if (readIndex_ >= held_) {
        held_ = DecodeNextBlock();
        readIndex_ = 0;
        // An unreadable or undecodable block ends the sound even when looping; a later Seek clears
        // ended_.
        if (held_ == 0) {
          ended_ = true;
          break;
        }
      }
      const int64_t take = std::min({wanted, int64_t{held_ - readIndex_}, int64_t{frames - position_}});
      std::memcpy(out + copied * channels, frameBuffer_.data() + int64_t{readIndex_} * channels,
                  static_cast<size_t>(take) * channels * 2);
      readIndex_ += static_cast<int32_t>(take);
      position_ += static_cast<uint32_t>(take);
      copied += take;
      wanted -= take;
      wrapped = false;
    }
    return static_cast<int32_t>(copied * channels * 2);
  }

  // A block can be entered only at its header, so this decodes the whole block that holds the
  // frame and skips into it. With 505 frames per block, frame 1200 is block 2, frame 190 of it.
  int Seek(int64_t frame) override {
    if (!stream_ || channels == 0) return -1;
    if (frame < 0) frame = 0;
    if (frame > frames) frame = loop && frames > 0 ? frame % frames : frames;
    const int64_t block = frame / framesPerBlock_;
    ended_ = false;
    held_ = 0;
    readIndex_ = 0;
    nextBlock_ = block * blockAlign_;
    position_ = static_cast<uint32_t>(frame);
    if (nextBlock_ >= dataSize_) return 0;  // the end itself
    if (!SeekTo(stream_, dataStart_ + nextBlock_)) {
      ended_ = true;
      return -1;
    }
    held_ = DecodeNextBlock();
    // Bounded by held_, since a damaged or shortened block may hold fewer frames than the target
    // needs.
    readIndex_ = static_cast<int32_t>(std::min<int64_t>(frame - block * framesPerBlock_, held_));
    if (held_ == 0 && frame < frames) ended_ = true;
    return 0;
  }

  bool HasData() override {
    if (!stream_ || ended_ || channels == 0) return false;
    // As in the PCM decoder, asking for data at the end of a looping sound rewinds it.
    if (loop && AtEnd() && frames > 0) Seek(0);
    return position_ < frames && (nextBlock_ < dataSize_ || readIndex_ < held_);
  }

 protected:
  // Decodes one block of `n` bytes into `out` (interleaved); the frames it holds, 0 for a block
  // that cannot be decoded.
  virtual int32_t DecodeBlock(const uint8_t* block, int32_t n, int16_t* out) = 0;
  // The vector kernels' group: the whole blocks one refill decodes at once (1 for none).
  virtual int32_t VectorGroup() const { return 1; }
  // Decodes `count` (the group) whole blocks one after the other into `out` with the kernels; false
  // when a header asks for the per-block rules (the caller then decodes them one by one).
  virtual bool DecodeGroup(const uint8_t* blocks, int16_t* out) {
    (void)blocks, (void)out;
    return false;
  }
  int32_t BlockAlign() const { return blockAlign_; }
  int32_t FramesPerBlock() const { return framesPerBlock_; }
  // Frames a trailing partial block of `bytes` holds.
  virtual int64_t PartialBlockFrames(int64_t bytes) const = 0;

  // Shared set-up once the subclass has checked its format; false leaves the format zero.
  bool Start(int32_t framesPerBlock) {
    // A file without a "fact" chunk is refused, as its frame count is needed below. A
    // framesPerBlock of at least 1 also implies a nonzero blockAlign, since both size formulas
    // return 0 for smaller blocks.
    if (!header_.hasFact || framesPerBlock < 1) return false;
    const MSWavDataChunk& data = header_.dataChunks[0];
    blockAlign_ = header_.blockAlign;
    framesPerBlock_ = framesPerBlock;
    dataStart_ = data.offset + 8;
    dataSize_ = data.size;
    if (!SeekTo(stream_, dataStart_)) return false;
    // The fact count never exceeds what the data's blocks hold.
    const int64_t capacity = dataSize_ / blockAlign_ * framesPerBlock + PartialBlockFrames(dataSize_ % blockAlign_);
    // With the vector unit a refill decodes a group of blocks.
    group_ = IsNeonAvailable() ? std::max(VectorGroup(), 1) : 1;
    // Both buffers are sized for a full group, the most that one refill reads or decodes.
    frameBuffer_.assign(static_cast<size_t>(framesPerBlock) * header_.channels * group_, 0);
    blockBuffer_.assign(static_cast<size_t>(blockAlign_) * group_, 0);
    channels = header_.channels;
    sampleRate = static_cast<int32_t>(header_.sampleRate);
    bits = 16;
    frames = static_cast<uint32_t>(std::min<int64_t>(header_.factFrames, capacity));
    return true;
  }

  StreamCursorInterface* stream_;
  const MSWavHeader& header_;

 private:
  // The sound ends at the published frame count, or earlier when both the data and the decoded
  // frames are used up.
  bool AtEnd() const { return position_ >= frames || (nextBlock_ >= dataSize_ && readIndex_ >= held_); }

  // The next block, or the next group of whole blocks when the vector kernels are on; the frames
  // decoded, cut at the frame count.
  int32_t DecodeNextBlock() {
    if (nextBlock_ >= dataSize_) return 0;
    const int64_t start = nextBlock_;
    const int64_t blockFirstFrame = start / blockAlign_ * framesPerBlock_;
    const int64_t left = dataSize_ - start;
    // A group is read when all its blocks are whole. With a group of 4, blocks of 256 bytes and
    // 1400 bytes of data, one refill takes 1024 bytes, the next takes one block and the last takes
    // the 120-byte remainder.
    const int32_t count = group_ > 1 && left >= int64_t{group_} * blockAlign_ ? group_ : 1;
    const int32_t n = count > 1 ? count * blockAlign_ : static_cast<int32_t>(std::min<int64_t>(blockAlign_, left));
    const int32_t got = stream_->Read(blockBuffer_.data(), n);
    if (got <= 0) return 0;
    nextBlock_ += got;
    int64_t decoded = 0;
    // When DecodeGroup refuses, the same bytes go through DecodeBlock below, which rewrites
    // frameBuffer_ from its start.
    if (group_ > 1 && count == group_ && got == n && DecodeGroup(blockBuffer_.data(), frameBuffer_.data())) {
      decoded = int64_t{group_} * framesPerBlock_;
    } else {
      // One by one; a block that cannot be decoded ends the refill there, and the next refill
      // reads it again (and ends the sound), as without the group.
      for (int32_t offset = 0; offset < got; offset += blockAlign_) {
        const int32_t size = std::min(blockAlign_, got - offset);
        const int32_t blockFrames = DecodeBlock(blockBuffer_.data() + offset, size, frameBuffer_.data() + decoded * channels);
        if (blockFrames == 0) {
          if (offset > 0) {
            // Moves back to the failed block, since the read has already gone past it. If that
            // seek fails, the data is treated as finished.
            nextBlock_ = start + offset;
            if (!SeekTo(stream_, dataStart_ + nextBlock_)) nextBlock_ = dataSize_;
          }
          break;
        }
        decoded += blockFrames;
      }
    }
    // Drops padding frames past the frame count: with 2600 frames in total, a last block that
    // starts at frame 2500 and decodes to 228 yields 100.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{frames} - blockFirstFrame, 0, decoded));
  }

  int32_t blockAlign_ = 0;
  int32_t framesPerBlock_ = 0;
  int64_t dataStart_ = 0;
  int64_t dataSize_ = 0;
  int64_t nextBlock_ = 0;  // relative to the data start
  std::vector<int16_t> frameBuffer_;
  std::vector<uint8_t> blockBuffer_;
  int32_t held_ = 0;
  int32_t readIndex_ = 0;
  int32_t group_ = 1;
  uint32_t position_ = 0;
  bool ended_ = false;
};

// Takes its frames per block from the block size alone; a size that is not a header plus whole
// 4-byte groups per channel gives 0 and is refused by Start.
class ImaSubDecoder : public AdpcmSubDecoder {
 public:
  ImaSubDecoder(StreamCursorInterface* stream, const MSWavHeader& header) : AdpcmSubDecoder(stream, header) {
    if (header.channels < 1 || header.channels > kMaxImaChannels || header.sampleRate < 1) return;
    const int32_t framesPerBlock = ImaFramesPerBlock(header.blockAlign, header.channels);
    if (!Start(framesPerBlock)) channels = 0;
  }

 protected:
  int32_t DecodeBlock(const uint8_t* block, int32_t n, int16_t* out) override {
    return DecodeImaBlock(block, n, header_.channels, out);
  }

  // Stereo: one block through the stereo kernel; mono: two blocks side by side.
  int32_t VectorGroup() const override { return header_.channels == 2 ? 1 : header_.channels == 1 ? 2 : 1; }

  bool DecodeGroup(const uint8_t* blocks, int16_t* out) override {
    const int32_t align = BlockAlign();
    ImaPairState state;
    if (header_.channels == 2) {
      for (int ch = 0; ch < 2; ++ch) {
        state.predictor[ch] = LeS16(blocks + 4 * ch);
        state.index[ch] = std::min<int32_t>(blocks[4 * ch + 2], kMaxImaStepIndex);
        out[ch] = static_cast<int16_t>(state.predictor[ch]);
      }
      DecodeImaStereoBlockVector(&state, blocks + 8, blocks + align, out + 2);
      return true;
    }
    if (header_.channels != 1) return false;
    const uint8_t* second = blocks + align;
    int16_t* secondOut = out + FramesPerBlock();
    // The two mono blocks become the two lanes of the state. A block's first frame is the
    // predictor in its header, so it is stored here and the kernel writes from the second frame
    // on.
    for (int b = 0; b < 2; ++b) {
      const uint8_t* block = b == 0 ? blocks : second;
      state.predictor[b] = LeS16(block);
      state.index[b] = std::min<int32_t>(block[2], kMaxImaStepIndex);
      (b == 0 ? out : secondOut)[0] = static_cast<int16_t>(state.predictor[b]);
    }
    DecodeImaMonoBlocksVector(&state, blocks + 4, blocks + align, out + 1, second + 4, secondOut + 1);
    return true;
  }

  // Has to agree with DecodeImaBlock, because it feeds the published frame count. A mono remainder
  // of 120 bytes holds 1 + 116 / 4 * 8 = 233 frames; bytes short of a full group count for
  // nothing.
  int64_t PartialBlockFrames(int64_t bytes) const override {
    const int32_t c = header_.channels;
    return bytes < 4 * c ? 0 : 1 + (bytes - 4 * c) / (4 * c) * 8;
  }
};

// Takes the predictor coefficients from the format extension and refuses a header whose frames per
// block disagrees with its block size.
class MsAdpcmSubDecoder : public AdpcmSubDecoder {
 public:
  MsAdpcmSubDecoder(StreamCursorInterface* stream, const MSWavHeader& header) : AdpcmSubDecoder(stream, header) {
    const int32_t c = header.channels;
    if (c < 1 || c > 2 || header.sampleRate < 1) return;
    const std::vector<uint8_t>& ext = header.extension;
    if (ext.size() < 6) return;
    const int32_t framesPerBlock = Le16(ext.data() + 2);
    const int32_t count = Le16(ext.data() + 4);
    // Pairs that really fit in the extension. Checking the declared count against this keeps the
    // copy below inside the bytes read: 34 bytes hold (34 - 6) / 4 = 7 pairs.
    const int32_t present = static_cast<int32_t>((ext.size() - 6) / 4);
    if (count < 1 || count > kMaxCoefficients || count > present) return;
    if (framesPerBlock != MsAdpcmFramesPerBlock(header.blockAlign, c)) return;
    for (int32_t i = 0; i < count; ++i) {
      coef1_[i] = LeS16(ext.data() + 6 + 4 * i);
      coef2_[i] = LeS16(ext.data() + 8 + 4 * i);
    }
    coefficientCount_ = count;
    if (!Start(framesPerBlock)) channels = 0;
  }

 protected:
  int32_t DecodeBlock(const uint8_t* block, int32_t n, int16_t* out) override {
    return DecodeMsAdpcmBlock(block, n, header_.channels, coef1_, coef2_, coefficientCount_, out);
  }

  // Stereo: two blocks as four lanes; mono: four blocks.
  int32_t VectorGroup() const override { return header_.channels == 2 ? 2 : 4; }

  // Fills four lanes from the block headers, lets the kernel decode the bulk and finishes the
  // remaining bytes with DecodeMsAdpcmNibble on the same lanes. Refusing part way is fine: the
  // lanes are local and the caller decodes the blocks again.
  bool DecodeGroup(const uint8_t* blocks, int16_t* out) override {
    const int32_t c = header_.channels;
    const int32_t align = BlockAlign();
    const int32_t perBlock = FramesPerBlock();
    MsAdpcmLanes lanes;
    // Lane l: block l / c, channel l % c.
    for (int32_t lane = 0; lane < 4; ++lane) {
      // In stereo, lanes 0 to 3 are block 0 left, block 0 right, block 1 left, block 1 right. In
      // mono, lane and block number are the same.
      const uint8_t* block = blocks + (lane / c) * align;
      const int32_t ch = lane % c;
      const int32_t predictor = block[ch];
      const int32_t delta = LeS16(block + c + 2 * ch);
      // A pair the file does not hold, or a header delta the kernels would change: per block.
      if (predictor >= coefficientCount_ || delta < 16) return false;
      lanes.coefficient1[lane] = coef1_[predictor];
      lanes.coefficient2[lane] = coef2_[predictor];
      lanes.delta[lane] = delta;
      lanes.sample1[lane] = LeS16(block + 3 * c + 2 * ch);
      lanes.sample2[lane] = LeS16(block + 5 * c + 2 * ch);
      int16_t* blockOut = out + (lane / c) * perBlock * c;
      // The header's second sample is the older one, so it is output first.
      blockOut[ch] = lanes.sample2[lane];
      blockOut[c + ch] = lanes.sample1[lane];
    }
    const int32_t body = align - 7 * c;
    if (c == 2) {
      const uint8_t* a = blocks + 14;
      const uint8_t* b = blocks + align + 14;
      int16_t* outA = out + 4;
      int16_t* outB = out + perBlock * 2 + 4;
      // The kernel is given a multiple of 4 bytes. A stereo block of 512 bytes has a 498-byte
      // body: 496 go to the kernel and 2 to the loop below.
      const int32_t whole = body / 4 * 4;
      DecodeMsAdpcmStereoBlocksVector(&lanes, a, a + whole, outA, b, outB);
      // The lanes carry on from where the kernel stopped, so this must come after it. A stereo
      // byte is one frame, left in the high nibble and right in the low one.
      for (int32_t i = whole; i < body; ++i) {
        outA[2 * i] = DecodeMsAdpcmNibble(&lanes, 0, a[i] >> 4);
        outA[2 * i + 1] = DecodeMsAdpcmNibble(&lanes, 1, a[i] & 15);
        outB[2 * i] = DecodeMsAdpcmNibble(&lanes, 2, b[i] >> 4);
        outB[2 * i + 1] = DecodeMsAdpcmNibble(&lanes, 3, b[i] & 15);
      }
      return true;
    }
    const uint8_t* sources[4];
    int16_t* destinations[4];
    for (int32_t lane = 0; lane < 4; ++lane) {
      sources[lane] = blocks + lane * align + 7;
      destinations[lane] = out + lane * perBlock + 2;
    }
    // Here the kernel takes an even number of bytes; a 256-byte block has a body of 249, which
    // leaves one byte, or two frames, per lane.
    const int32_t whole = body / 2 * 2;
    DecodeMsAdpcmMonoBlocksVector(&lanes, sources, sources[0] + whole, destinations);
    for (int32_t i = whole; i < body; ++i) {
      for (int32_t lane = 0; lane < 4; ++lane) {
        destinations[lane][2 * i] = DecodeMsAdpcmNibble(&lanes, lane, sources[lane][i] >> 4);
        destinations[lane][2 * i + 1] = DecodeMsAdpcmNibble(&lanes, lane, sources[lane][i] & 15);
      }
    }
    return true;
  }

  // Mirrors the count DecodeMsAdpcmBlock returns, so a short last block adds exactly the frames it
  // decodes to.
  int64_t PartialBlockFrames(int64_t bytes) const override {
    const int32_t c = header_.channels;
    return bytes < 7 * c ? 0 : 2 + (bytes - 7 * c) * 2 / c;
  }

 private:
  int16_t coef1_[kMaxCoefficients] = {};
  int16_t coef2_[kMaxCoefficients] = {};
  int32_t coefficientCount_ = 0;
};

}  // namespace

// Decodes one block, whole or cut short, and returns its frames. After a 4-byte header per channel
// come groups of 4 bytes per channel, 8 nibbles each, which are interleaved on output; out must
// have room for the returned frames times c.
int32_t DecodeImaBlock(const uint8_t* block, int32_t n, int32_t c, int16_t* out) {
  if (c < 1 || c > kMaxImaChannels || n < 4 * c) return 0;
  int32_t predictor[kMaxImaChannels];
  int32_t index[kMaxImaChannels];
  for (int32_t ch = 0; ch < c; ++ch) {
    predictor[ch] = LeS16(block + 4 * ch);
    // A step index past the table is clamped to its last entry.
    index[ch] = std::min<int32_t>(block[4 * ch + 2], kMaxImaStepIndex);
    out[ch] = static_cast<int16_t>(predictor[ch]);
  }
  const int32_t groups = (n - 4 * c) / (4 * c);
  for (int32_t g = 0; g < groups; ++g) {
    for (int32_t ch = 0; ch < c; ++ch) {
      const uint8_t* bytes = block + 4 * c + (g * c + ch) * 4;
      for (int32_t k = 0; k < 8; ++k) {
        // The low nibble of a byte comes first.
        const int nibble = (bytes[k / 2] >> ((k & 1) * 4)) & 15;
        const int32_t step = kImaSteps[index[ch]];
        // Builds the difference from shifted steps, with an eighth of the step as rounding. From
        // predictor 0 and index 0 (step 7), nibble 7 gives 0 + 7 + 3 + 1 = 11, and the index moves
        // to 8 (step 16); nibble 15 gives -11.
        int32_t diff = step >> 3;
        if (nibble & 4) diff += step;
        if (nibble & 2) diff += step >> 1;
        if (nibble & 1) diff += step >> 2;
        predictor[ch] = (nibble & 8) ? std::max(predictor[ch] - diff, -32768) : std::min(predictor[ch] + diff, 32767);
        index[ch] = std::clamp(index[ch] + kImaIndexShift[nibble], 0, kMaxImaStepIndex);
        out[(1 + g * 8 + k) * c + ch] = static_cast<int16_t>(predictor[ch]);
      }
    }
  }
  return 1 + groups * 8;
}

// Scalar decoder for one block, whole or cut short; returns its frames, or 0 when the header is
// incomplete or names a missing coefficient pair. The header holds, for all channels in turn,
// predictor bytes, deltas, newer samples and older samples: 7 bytes per channel.
int32_t DecodeMsAdpcmBlock(const uint8_t* block, int32_t n, int32_t c, const int16_t* coef1, const int16_t* coef2,
                           int32_t count, int16_t* out) {
  if (c < 1 || c > 2 || n < 7 * c) return 0;
  int32_t predictor[2];
  int32_t delta[2];
  int32_t sample1[2];
  int32_t sample2[2];
  for (int32_t ch = 0; ch < c; ++ch) {
    predictor[ch] = block[ch];
    if (predictor[ch] >= count) return 0;  // names a pair the file does not hold
    delta[ch] = LeS16(block + c + 2 * ch);
    sample1[ch] = LeS16(block + 3 * c + 2 * ch);
    sample2[ch] = LeS16(block + 5 * c + 2 * ch);
    out[ch] = static_cast<int16_t>(sample2[ch]);
    out[c + ch] = static_cast<int16_t>(sample1[ch]);
  }
  const int32_t nibbles = (n - 7 * c) * 2;
  for (int32_t i = 0; i < nibbles; ++i) {
    // Stereo nibbles alternate left and right, which is already the output order, so nibble i goes
    // straight to out[2 * c + i].
    const int32_t ch = c == 2 ? (i & 1) : 0;
    // The high nibble comes first, the reverse of IMA.
    const int u = (block[7 * c + i / 2] >> ((i & 1) ? 0 : 4)) & 15;
    const int s = u >= 8 ? u - 16 : u;
    const int64_t predicted =
        (int64_t{sample1[ch]} * coef1[predictor[ch]] + int64_t{sample2[ch]} * coef2[predictor[ch]]) >> 8;
    const int16_t next = Clamp16(predicted + int64_t{s} * delta[ch]);
    // Adapted after the sample is computed, since the sample uses the old delta. It takes the raw
    // nibble u because the table is indexed 0 to 15.
    delta[ch] = AdaptMsDelta(delta[ch], u);
    sample2[ch] = sample1[ch];
    sample1[ch] = next;
    out[2 * c + i] = next;
  }
  return 2 + nibbles / c;
}

// One frame from the header plus two per body byte, shared between the channels: 256 bytes mono
// gives 252 * 2 + 1 = 505, and so does 512 bytes stereo.
int32_t ImaFramesPerBlock(int32_t blockAlign, int32_t channels) {
  if (channels < 1 || blockAlign < 4 * channels || (blockAlign - 4 * channels) % (4 * channels) != 0) return 0;
  return (blockAlign - 4 * channels) * 2 / channels + 1;
}

// Two frames from the header plus two per body byte, shared between the channels: 256 bytes mono
// gives 2 + 249 * 2 = 500.
int32_t MsAdpcmFramesPerBlock(int32_t blockAlign, int32_t channels) {
  if (channels < 1 || channels > 2 || blockAlign < 7 * channels) return 0;
  return 2 + (blockAlign - 7 * channels) * 2 / channels;
}

// Walks the chunks from offset 0, whatever the stream's position, and puts that position back
// afterwards. The header is cleared first and may be partly filled on failure, so it should be
// used only after a true result. A repeated "fmt " or "fact" chunk replaces the earlier values,
// while data chunks accumulate.
bool ParseWavFile(StreamCursorInterface* stream, MSWavHeader* header) {
  *header = MSWavHeader{};
  if (!stream) return false;
  const int32_t saved = stream->Tell();
  if (saved < 0) return false;
  const int64_t streamSize = stream->GetSize();
  // Just enough to enter the loop for the RIFF header, which then sets the real limit.
  int64_t limit = 12;
  int64_t position = 0;
  bool ok = true;
  while (position < limit) {
    // A 5-byte chunk body that starts at 20 ends at 25, so the next header is read at 26.
    position += position & 1;  // the pad byte after an odd-sized chunk
    uint8_t chunk[8];
    // Running out of bytes for another chunk header ends the walk without an error; the final
    // check decides whether enough was found.
    if (position + 8 > streamSize || !SeekTo(stream, position) || !ReadExact(stream, chunk, 8)) break;
    const uint32_t size = Le32(chunk + 4);
    const int64_t body = position + 8;
    if (!header->riff) {
      uint8_t form[4];
      if (std::memcmp(chunk, "RIFF", 4) != 0 || !ReadExact(stream, form, 4)) break;  // a file begins with RIFF
      header->riff = true;
      header->riffSize = size;
      header->wave = std::memcmp(form, "WAVE", 4) == 0;
      // The declared size leaves out the 8 bytes of the RIFF header itself.
      limit = int64_t{size} + 8;
      if (streamSize < limit) ok = false;  // truncated
      if (!ok || !header->wave) break;
      position = body + 4;
      continue;
    }
    if (size > INT32_MAX) {
      ok = false;
      break;
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t fmt[kFmtBodyBytes];
      if (size < kFmtBodyBytes || !ReadExact(stream, fmt, kFmtBodyBytes)) {
        ok = false;
        break;
      }
      header->hasFmt = true;
      header->formatTag = Le16(fmt);
      header->channels = Le16(fmt + 2);
      header->sampleRate = Le32(fmt + 4);
      header->byteRate = Le32(fmt + 8);
      header->blockAlign = Le16(fmt + 12);
      header->bitsPerSample = Le16(fmt + 14);
      // The smallest of what the chunk declares, what the decoders can use and what the stream
      // still holds, so a false size causes no oversized allocation.
      const int64_t extension = std::min<int64_t>({int64_t{size} - kFmtBodyBytes, kMaxExtensionBytes,
                                                   std::max<int64_t>(0, streamSize - body - kFmtBodyBytes)});
      header->extension.assign(static_cast<size_t>(extension), 0);
      if (extension > 0 && !ReadExact(stream, header->extension.data(), static_cast<int32_t>(extension))) {
        ok = false;
        break;
      }
      // The extensible form names the real format in the first two bytes of its sub-format.
      if (header->formatTag == kWavExtensible && extension >= kExtensibleBytes) {
        header->formatTag = Le16(header->extension.data() + kExtensibleTagOffset);
      }
    } else if (std::memcmp(chunk, "fact", 4) == 0) {
      uint8_t fact[4];
      if (size >= 4 && ReadExact(stream, fact, 4)) {
        header->hasFact = true;
        header->factFrames = Le32(fact);
      }
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // Stores where the chunk header starts, so users add 8. The size is cut to what the stream
      // really holds.
      header->dataChunks.push_back({position, std::min<int64_t>(size, streamSize - body)});
    }
    position = body + size;  // every chunk is left at its declared end
  }
  if (stream->Seek(saved, 0) != 0) ok = false;
  return ok && header->riff && header->wave && !header->dataChunks.empty();
}

DecoderInterface* CreateDecoderMSWav(const void*) {
  return HostNew<DecoderMSWavFactory>(kSource, "DecoderMSWavFactory");
}

// The header is parsed on the first cursor and reused by later ones; a failed parse is tried again
// next time. It is therefore not rewritten once a cursor points to it. Without a valid header a
// cursor is still made, but it has no sub-decoder.
DecoderCursorInterface* DecoderMSWavFactory::CreateNewCursor(StreamCursorInterface* stream) {
  if (needsParse_ && ParseWavFile(stream, &header_)) needsParse_ = false;
  return HostNew<DecoderMSWavCursor>(kSource, "CreateNewCursor", this, stream, needsParse_ ? nullptr : &header_);
}

void DecoderMSWavFactory::DestroyCursor(DecoderCursorInterface* cursor) { HostDelete(cursor); }

DecoderMSWavCursor::DecoderMSWavCursor(DecoderMSWavFactory* factory, StreamCursorInterface* stream,
                                       const MSWavHeader* header)
    : DecoderCursorInterface(factory, stream), header_(header) {
  if (!header || !stream || !header->hasFmt) return;
  switch (header->formatTag) {
    case kWavPcm:
      sub_ = HostNew<PcmSubDecoder>(kSource, "PcmSubDecoder", stream, *header);
      break;
    case kWavImaAdpcm:
      sub_ = HostNew<ImaSubDecoder>(kSource, "ImaSubDecoder", stream, *header);
      break;
    case kWavMsAdpcm:
      sub_ = HostNew<MsAdpcmSubDecoder>(kSource, "MsAdpcmSubDecoder", stream, *header);
      break;
    default:
      break;
  }
  // Checks what the sub-decoder published. IMA accepts up to 8 channels, so this is where files
  // with more than two are turned away.
  if (!sub_ || sub_->bits != 16 || sub_->frames == 0 || sub_->channels < 1 || sub_->channels > 2) {
    HostDelete(sub_);
    sub_ = nullptr;
    return;
  }
  channels_ = sub_->channels;
  sampleRate_ = sub_->sampleRate;
  bitsPerSample_ = 16;
  sampleCount_ = sub_->frames;
}

DecoderMSWavCursor::~DecoderMSWavCursor() { HostDelete(sub_); }

int32_t DecoderMSWavCursor::Decode(void* buffer, int32_t bytes) {
  if (!sub_ || !buffer || bytes < 1) return 0;
  if (bitsPerSample_ != 32) return sub_->Decode(buffer, bytes);
  // Floats: the 16-bit samples are decoded into the buffer's upper half and widened in place,
  // front to back, so that no sample is overwritten before it is read.
  const int32_t samples = bytes / (channels_ * 4) * channels_;
  auto* out = static_cast<float*>(buffer);
  auto* in = reinterpret_cast<int16_t*>(static_cast<uint8_t*>(buffer) + int64_t{samples} * 2);
  const int32_t got = sub_->Decode(in, samples * 2) / 2;
  // With 4 samples the input starts at byte 8. out[2] covers bytes 8 to 11, which are in[0] and
  // in[1], both already read; out[3] covers in[2] and in[3], the latter read just before the
  // store.
  for (int32_t i = 0; i < got; ++i) out[i] = static_cast<float>(in[i]) / 32768.0f;
  return got * 4;
}

bool DecoderMSWavCursor::HasData() { return sub_ && sub_->HasData(); }

int DecoderMSWavCursor::Seek(int64_t samplePosition) { return sub_ ? sub_->Seek(samplePosition) : -1; }

// The sub-decoder consults its own flag at the end of the data, so a change takes effect from the
// next Decode or HasData.
void DecoderMSWavCursor::SetLoop(bool loop) {
  loop_ = loop;
  if (sub_) sub_->loop = loop;
}

int DecoderMSWavCursor::GetDebugInfo(JsonWriter& writer, uint64_t flags) {
  writer.BeginObject();
  writer.WriteText("type", "WAV");
  if (flags & kDebugCompression) {
    // Taken from the header and not from the sub-decoder, so a file refused for its channel count
    // still reports its compression.
    const uint16_t tag = header_ ? header_->formatTag : 0;
    const char* compression = tag == kWavPcm         ? "PCM"
                              : tag == kWavMsAdpcm   ? "MSADPCM"
                              : tag == kWavImaAdpcm  ? "IMAADPCM"
                                                     : "Unsupported";
    writer.WriteText("compression", compression);
  }
  if (flags & kDebugChannel) writer.WriteInt("channel", &channels_);
  if (flags & kDebugSampleRate) writer.WriteInt("sample_rate", &sampleRate_);
  if (flags & kDebugSampleCount) writer.WriteUInt("sample_count", &sampleCount_);
  if (flags & kDebugBitsPerSample) writer.WriteInt("bit_per_sample", &bitsPerSample_);
  writer.End();
  return 0;
}

}  // namespace wux
