/*
 * Decodes a complete ZPAQ stream from one memory buffer into another. StreamDecoder walks the
 * blocks and their segments with a single cursor, position_, and passes the bytes it copies from
 * stored chunks or rebuilds by arithmetic decoding to the block's PostProcessor, which fills the
 * OutputBuffer. Predictor, coding range and post-processor last for a whole block, so its segments
 * have to be decoded in order. One StepBudget pays for both the model and the ZPAQL programs. Any
 * step that returns false ends the whole decode, and output written until then stays in place.
 */
#include "bundle/zpaq/zpaq_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "bundle/zpaq/predictor.h"
#include "bundle/zpaq/sha1.h"
#include "bundle/zpaq/zpaql.h"

namespace kovo::zpaq {
namespace {

// Written before every block; its last three bytes "zPQ" alone suffice where a block starts the
// stream or directly follows the previous one.
constexpr uint8_t kTag[16] = {0x37, 0x6B, 0x53, 0x74, 0xA0, 0x31, 0x83, 0xD3,
                              0x8C, 0xB2, 0x28, 0xB0, 0xD3, 0x7A, 0x50, 0x51};
constexpr size_t kShortTagSize = 3;

constexpr uint8_t kSegmentStart = 0x01;
constexpr uint8_t kBlockEnd = 0xFF;
constexpr uint8_t kChecksumFollows = 0xFD;
constexpr uint8_t kNoChecksum = 0xFE;
constexpr uint8_t kPostPass = 0x00;
constexpr uint8_t kPostProgram = 0x01;
// Handed to PCOMP in A when a segment ends. Data bytes are 0..255, so the program can tell this
// value from data.
constexpr uint32_t kEndOfSegmentInput = 0xFFFFFFFF;

// Appends all of data or nothing. Comparing size with the room left avoids a sum that could wrap;
// it relies on out->size never exceeding out->capacity.
bool Append(OutputBuffer* out, const uint8_t* data, size_t size) {
  if (size == 0) return true;
  if (size > out->capacity - out->size) return false;
  std::memcpy(out->data + out->size, data, size);
  out->size += size;
  return true;
}

// Turns the decoded stream of a block into output bytes: PASS copies, PROG runs PCOMP per byte.
class PostProcessor {
 public:
  void Init(int hashBits, int memoryBits, OutputBuffer* out, StepBudget* budget) {
    hashBits_ = hashBits;
    memoryBits_ = memoryBits;
    out_ = out;
    budget_ = budget;
    state_ = State::kType;
  }

  // Header bytes are taken one at a time until the state becomes kPass or kRun; what is left then
  // goes through in one go. For 00 41 42 at the start of a block, 00 selects PASS and the other
  // two bytes are copied together.
  bool Feed(const uint8_t* data, size_t size) {
    while (size > 0) {
      if (state_ == State::kPass) return Append(out_, data, size);
      if (state_ == State::kRun) {
        for (size_t i = 0; i < size; ++i) {
          budget_->Earn();
          if (!pcomp_.Run(data[i])) return false;
        }
        return true;
      }
      if (!FeedHeader(*data)) return false;
      ++data;
      --size;
    }
    return true;
  }

  bool Feed(uint8_t byte) {
    switch (state_) {
      case State::kPass:
        if (out_->size == out_->capacity) return false;
        out_->data[out_->size++] = byte;
        return true;
      case State::kRun:
        budget_->Earn();
        return pcomp_.Run(byte);
      default:
        return FeedHeader(byte);
    }
  }

  // PCOMP gets one extra run here and may still write output. The state is kept, so the block's
  // next segment continues with the same program and sends no new header. A first segment without
  // any data fails, because the type byte never came.
  bool EndSegment() {
    if (state_ == State::kPass) return true;
    if (state_ == State::kRun) return pcomp_.Run(kEndOfSegmentInput);
    return false;  // the post-processor header is incomplete
  }

 private:
  enum class State { kType, kSizeLow, kSizeHigh, kLoad, kPass, kRun };

  bool FeedHeader(uint8_t byte) {
    switch (state_) {
      case State::kType:
        if (byte == kPostPass) {
          state_ = State::kPass;
          return true;
        }
        if (byte != kPostProgram) return false;
        state_ = State::kSizeLow;
        return true;
      case State::kSizeLow:
        programSize_ = byte;
        state_ = State::kSizeHigh;
        return true;
      case State::kSizeHigh:
        // The size comes low byte first: 0x34 then 0x12 gives 0x1234, or 4660 bytes. Zero is
        // refused, since kLoad stores a byte before it compares the count.
        programSize_ |= size_t{byte} << 8;
        if (programSize_ == 0 || !program_.Allocate(programSize_)) return false;
        loaded_ = 0;
        state_ = State::kLoad;
        return true;
      case State::kLoad:
        program_[loaded_++] = byte;
        if (loaded_ < programSize_) return true;
        if (!pcomp_.Init(program_.data(), programSize_, hashBits_, memoryBits_)) return false;
        pcomp_.SetOutput(out_);
        pcomp_.SetBudget(budget_);
        state_ = State::kRun;
        return true;
      default:
        return false;
    }
  }

  State state_ = State::kType;
  int hashBits_ = 0;
  int memoryBits_ = 0;
  size_t programSize_ = 0;
  size_t loaded_ = 0;
  HeapArray<uint8_t> program_;
  Zpaql pcomp_;
  OutputBuffer* out_ = nullptr;
  StepBudget* budget_ = nullptr;
};

class StreamDecoder {
 public:
  StreamDecoder(const uint8_t* input, size_t size, OutputBuffer* out, const Limits& limits)
      : input_(input), size_(size), out_(out), limits_(limits) {
    // The ceiling saturates instead of wrapping, and max(..., 1) keeps the division defined when
    // stepsPerInputByte is 0. With the default limits, 300 input bytes give 4194304 + 300 * 65536
    // = 23855104 steps.
    const uint64_t ceiling = StepBudget::AddSteps(
        limits.baseSteps, size > UINT64_MAX / std::max<uint64_t>(limits.stepsPerInputByte, 1)
                              ? UINT64_MAX
                              : uint64_t{size} * limits.stepsPerInputByte);
    budget_.remaining = limits.baseSteps;
    budget_.perByte = limits.stepsPerByte;
    budget_.earnable = ceiling - limits.baseSteps;
    earnableAtStart_ = budget_.earnable;
  }

  // Steps taken so far: all that was granted less what is left.
  uint64_t StepsTaken() const {
    return StepBudget::AddSteps(limits_.baseSteps, earnableAtStart_ - budget_.earnable) - budget_.remaining;
  }

  bool Run() {
    for (;;) {
      bool found = false;
      if (!FindBlock(&found)) return false;
      if (!found) return true;
      if (!DecodeBlock()) return false;
    }
  }

 private:
  // Moves past the next block's tag. Input that ends before any further block is the normal end;
  // bytes that lead to no block at all mean a damaged stream.
  bool FindBlock(bool* found) {
    *found = false;
    // Needs position_ <= size_, as do the other length checks here; otherwise the unsigned
    // difference would wrap to a huge value.
    size_t remaining = size_ - position_;
    if (remaining == 0) return true;
    if (remaining >= kShortTagSize && std::memcmp(input_ + position_, kTag + sizeof(kTag) - kShortTagSize, kShortTagSize) == 0) {
      position_ += kShortTagSize;
      *found = true;
      return true;
    }
    const uint8_t* end = input_ + size_;
    // The search may skip bytes in front of a block, but only for the full 16-byte tag; the short
    // tag counts only right at the cursor.
    const uint8_t* tag = std::search(input_ + position_, end, kTag, kTag + sizeof(kTag));
    if (tag == end) return false;
    position_ = static_cast<size_t>(tag - input_) + sizeof(kTag);
    *found = true;
    return true;
  }

  bool ReadByte(uint8_t* byte) {
    if (position_ >= size_) return false;
    *byte = input_[position_++];
    return true;
  }

  bool ReadBe32(uint32_t* value) {
    if (size_ - position_ < 4) return false;
    const uint8_t* p = input_ + position_;
    *value = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    position_ += 4;
    return true;
  }

  // Skips a zero-terminated string.
  bool SkipString() {
    const void* zero = std::memchr(input_ + position_, 0, size_ - position_);
    if (zero == nullptr) return false;
    position_ = static_cast<size_t>(static_cast<const uint8_t*>(zero) - input_) + 1;
    return true;
  }

  bool DecodeBlock() {
    if (!ParseBlockHeader(input_, size_, &position_, &header_)) return false;
    // Checked before the predictor and post-processor are set up, so an oversized block costs no
    // table memory.
    if (BlockMemory(header_) > limits_.maxBlockMemory) return false;
    modeled_ = header_.componentCount > 0;
    modelStepsPerByte_ = 8 * static_cast<uint64_t>(header_.componentCount);
    if (modeled_) {
      predictor_ = std::make_unique<Predictor>();
      if (!predictor_->Init(header_, &budget_)) return false;
      // Set once per block, not per segment: the range left by one segment is where the next one
      // starts, while DecodeModeled loads x_ afresh each time.
      low_ = 1;
      high_ = 0xFFFFFFFF;
    }
    post_ = std::make_unique<PostProcessor>();
    post_->Init(header_.ph, header_.pm, out_, &budget_);

    for (;;) {
      uint8_t marker = 0;
      if (!ReadByte(&marker)) return false;
      if (marker == kBlockEnd) break;
      if (marker != kSegmentStart || !DecodeSegment()) return false;
    }
    // Releases the model here, so that a stored block coming next does not keep the old tables in
    // memory.
    predictor_.reset();
    post_.reset();
    return true;
  }

  bool DecodeSegment() {
    uint8_t reserved = 0;
    if (!SkipString() || !SkipString() || !ReadByte(&reserved) || reserved != 0) return false;
    // Marks where this segment's output begins, because the checksum covers that part alone.
    // EndSegment has to run before the hash is taken, as PCOMP may write its last bytes there.
    size_t segmentStart = out_->size;
    if (!(modeled_ ? DecodeModeled() : DecodeStored())) return false;
    if (!post_->EndSegment()) return false;

    uint8_t marker = 0;
    if (!ReadByte(&marker)) return false;
    if (marker == kNoChecksum) return true;
    if (marker != kChecksumFollows || size_ - position_ < kSha1Size) return false;
    uint8_t digest[kSha1Size];
    Sha1(out_->data + segmentStart, out_->size - segmentStart, digest);
    bool match = std::memcmp(digest, input_ + position_, kSha1Size) == 0;
    position_ += kSha1Size;
    return match;
  }

  // Stored data: chunks of a 32-bit big-endian length and that many bytes; length 0 ends it.
  bool DecodeStored() {
    for (;;) {
      uint32_t length = 0;
      if (!ReadBe32(&length)) return false;
      if (length == 0) return true;
      if (length > size_ - position_) return false;
      if (!post_->Feed(input_ + position_, length)) return false;
      position_ += length;
    }
  }

  // Decodes one bit with q = 65536 * P(1); the lower part of the range stands for 1.
  bool DecodeBit(uint32_t q, int* bit) {
    if (x_ < low_ || x_ > high_) return false;
    // The product needs 64 bits. For the range 1..0xFFFFFFFF and q = 32768, mid is 1 + 0x7FFFFFFF
    // = 0x80000000. With q = 0, mid equals low_, so the bit is 1 only if x_ is exactly low_.
    uint32_t mid = low_ + static_cast<uint32_t>((uint64_t{high_ - low_} * q) >> 16);
    if (x_ <= mid) {
      *bit = 1;
      high_ = mid;
    } else {
      *bit = 0;
      low_ = mid + 1;
    }
    // While both bounds share their top byte, that byte is settled and is shifted out for a new
    // input byte. 0x12340000..0x12FFFFFF becomes 0x34000000..0xFFFFFFFF.
    while ((high_ ^ low_) < 0x1000000) {
      high_ = high_ << 8 | 0xFF;
      low_ <<= 8;
      // Keeps 0 outside the range, so a window of four zero bytes fails the check at the top
      // instead of decoding as data.
      if (low_ == 0) low_ = 1;
      uint8_t next = 0;
      if (!ReadByte(&next)) return false;
      x_ = x_ << 8 | next;
    }
    return true;
  }

  // Arithmetic-coded data: before each byte a flag coded at probability 0 says whether the
  // segment ends; its end is followed by four zero bytes, which leave the window at 0.
  bool DecodeModeled() {
    if (!ReadBe32(&x_)) return false;
    for (;;) {
      budget_.Earn();
      int bit = 0;
      if (!DecodeBit(0, &bit)) return false;
      // A set flag shrinks the range to one value, which makes DecodeBit shift in four new bytes;
      // x_ then consists of just those bytes.
      if (bit != 0) return x_ == 0;
      if (!budget_.Spend(modelStepsPerByte_)) return false;
      // The leading 1 counts the bits: after eight of them c is at least 256. The bits of 0x41
      // take c through 1, 2, 5, 10, 20, 40, 80, 160 to 321 = 0x141, and the cast below drops the
      // extra bit.
      uint32_t c = 1;
      while (c < 256) {
        // The added 1 makes q odd and so never 0, the value reserved for the end flag.
        uint32_t q = 2 * static_cast<uint32_t>(predictor_->Predict()) + 1;
        if (!DecodeBit(q, &bit) || !predictor_->Update(bit)) return false;
        c = c * 2 + static_cast<uint32_t>(bit);
      }
      if (!post_->Feed(static_cast<uint8_t>(c))) return false;
    }
  }

  const uint8_t* input_;
  size_t size_;
  size_t position_ = 0;
  OutputBuffer* out_;
  // A reference, so the caller's Limits must outlive the decoder.
  const Limits& limits_;
  StepBudget budget_;
  uint64_t earnableAtStart_ = 0;
  BlockHeader header_;
  bool modeled_ = false;
  uint64_t modelStepsPerByte_ = 0;
  std::unique_ptr<Predictor> predictor_;
  std::unique_ptr<PostProcessor> post_;
  uint32_t low_ = 1, high_ = 0xFFFFFFFF, x_ = 0;
};

}  // namespace

bool Decompress(const void* input, size_t inputSize, void* output, size_t outputCapacity, size_t* written,
                const Limits& limits, DecodeStats* stats) {
  OutputBuffer out;
  out.data = static_cast<uint8_t*>(output);
  // A null output counts as having no room: a stream that produces nothing still succeeds, and the
  // first output byte fails.
  out.capacity = output != nullptr ? outputCapacity : 0;
  bool ok = false;
  // Null input with size 0 is an empty stream and succeeds. Null with any other size fails and
  // leaves stats untouched.
  if (input != nullptr || inputSize == 0) {
    StreamDecoder decoder(static_cast<const uint8_t*>(input), input != nullptr ? inputSize : 0, &out, limits);
    ok = decoder.Run();
    if (stats != nullptr) stats->steps = decoder.StepsTaken();
  }
  if (written != nullptr) *written = out.size;
  return ok;
}

bool Decompress(const void* input, size_t inputSize, void* output, size_t outputCapacity, size_t* written) {
  return Decompress(input, inputSize, output, outputCapacity, written, Limits{});
}

}  // namespace kovo::zpaq
