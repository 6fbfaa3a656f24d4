/*
 * Turns a block header into a chain of bit predictors and runs that chain one bit at a time.
 * ParseBlockHeader checks the descriptors, BlockMemory prices their tables, and Predictor::Init
 * allocates them. From then on Predict and Update must alternate: Predict leaves outputs in p_ and
 * the chosen table entries in cx, and Update trains those entries with the decoded bit. Components
 * read only outputs of lower index, so one forward pass is enough. c8_ and hmap4_ track the bits
 * of the current byte; after its eighth bit HCOMP supplies new context hashes in h_.
 */
#include "bundle/zpaq/predictor.h"

#include <algorithm>
#include <cstring>

namespace kovo::zpaq {
namespace {

constexpr int kMaxSizeBits = 32;

// Parameter bytes that follow each type byte, indexed by type.
constexpr int kComponentArgs[10] = {0, 1, 2, 1, 2, 3, 5, 5, 2, 4};

// The range of mixer outputs, which are in the stretched (logistic) domain; Squash turns them back
// into probabilities.
int Clamp2k(int64_t x) { return static_cast<int>(std::clamp<int64_t>(x, -2048, 2047)); }
int32_t Clamp512k(int64_t x) { return static_cast<int32_t>(std::clamp<int64_t>(x, -524288, 524287)); }
// 64-bit, so that the largest accepted size, 2^32, does not overflow.
uint64_t Pow2(int bits) { return uint64_t{1} << bits; }

// Probability one half with a hit count of 0: shifted right by 17 it gives 16384 of 32768.
constexpr uint32_t kCmInitial = 0x80000000;
constexpr uint16_t kMix2Initial = 32768;

// Adapts a CM or SSE entry (22-bit probability, 10-bit hit count) towards bit y. The entry is
// stored XOR its initial value (see Component).
inline void Train(uint32_t* stored, uint32_t initial, int y, uint32_t limit, const int32_t* dt) {
  uint32_t v = *stored ^ initial;
  uint32_t count = v & 1023;
  // The top 15 bits of the entry are compared with the target, 0 or 32767. A fresh CM entry reads
  // 16384, so bit 1 gives an error of 16383.
  int32_t err = y * 32767 - static_cast<int32_t>(v >> 17);
  // Clearing the low ten bits keeps the correction out of the hit count. A negative correction
  // works through unsigned wraparound.
  uint32_t delta = static_cast<uint32_t>(int64_t{err} * dt[count]) & ~1023u;
  *stored = (v + delta + (count < limit ? 1u : 0u)) ^ initial;
}

// Every input index must be below the component's own, as Predict fills p_ in ascending order. For
// MIX the whole range counts: at index 2 with first input 0, at most 2 inputs are allowed.
bool ValidateComponent(const ComponentSpec& spec, int index) {
  const uint8_t* a = spec.args;
  switch (spec.type) {
    case kConst:
      return true;
    case kCm:
    case kIcm:
      return a[0] <= kMaxSizeBits;
    case kMatch:
      return a[0] <= kMaxSizeBits && a[1] <= kMaxSizeBits;
    case kAvg:
      return a[0] < index && a[1] < index;
    case kMix2:
      return a[0] <= kMaxSizeBits && a[1] < index && a[2] < index;
    case kMix:
      return a[0] <= kMaxSizeBits && a[1] < index && a[2] >= 1 && a[2] <= index - a[1];
    case kIsse:
      return a[0] <= kMaxSizeBits && a[1] < index;
    case kSse:
      return a[0] <= kMaxSizeBits && a[1] < index && a[2] <= 4 * a[3];
    default:
      return false;
  }
}

}  // namespace

// *position must not exceed size, or the unsigned subtractions wrap. It moves only on success,
// while *header may be half filled after a failure. header->hcomp points into data, so data has to
// stay alive as long as the program is read from there.
bool ParseBlockHeader(const uint8_t* data, size_t size, size_t* position, BlockHeader* header) {
  size_t pos = *position;
  if (size - pos < 4) return false;
  header->level = data[pos];
  int type = data[pos + 1];
  size_t hsize = data[pos + 2] | size_t{data[pos + 3]} << 8;
  pos += 4;
  if ((header->level != 1 && header->level != 2) || type != 1) return false;
  if (hsize > size - pos || hsize < 7) return false;  // 5 sizes, COMP end, one HCOMP byte
  const size_t end = pos + hsize;
  header->hh = data[pos];
  header->hm = data[pos + 1];
  header->ph = data[pos + 2];
  header->pm = data[pos + 3];
  header->componentCount = data[pos + 4];
  pos += 5;
  // Only level 2 may have no components; such a block is stored rather than modelled.
  if (header->level == 1 && header->componentCount == 0) return false;
  for (int i = 0; i < header->componentCount; ++i) {
    ComponentSpec& spec = header->components[i];
    spec = ComponentSpec{};
    if (pos >= end) return false;
    spec.type = data[pos++];
    if (spec.type < kConst || spec.type > kSse) return false;
    int args = kComponentArgs[spec.type];
    // Compares with the room left instead of adding to pos, so the descriptor cannot run past the
    // header.
    if (static_cast<size_t>(args) > end - pos) return false;
    std::memcpy(spec.args, data + pos, args);
    pos += args;
    if (!ValidateComponent(spec, i)) return false;
  }
  // A zero byte closes the component list, and a second one must close HCOMP. Both belong to
  // hsize, and hcompLength includes the closing zero.
  if (pos >= end || data[pos] != 0) return false;
  ++pos;
  if (pos >= end || data[end - 1] != 0) return false;
  header->hcomp = data + pos;
  header->hcompLength = end - pos;
  *position = end;
  return true;
}

// Mirrors the allocations of Predictor::Init and has to change with them. ICM with sizebits 6, for
// example, costs 64 * 64 bytes of rows plus 256 four-byte probabilities, 5120 in all.
uint64_t BlockMemory(const BlockHeader& header) {
  auto machine = [](int hashBits, int memoryBits) -> uint64_t {
    // A quarter of the maximum exceeds any real limit, yet two of them plus all component tables
    // still fit in 64 bits.
    if (hashBits > kMaxSizeBits || memoryBits > kMaxSizeBits) return UINT64_MAX / 4;
    return 4 * Pow2(hashBits) + Pow2(memoryBits);
  };
  // Stored blocks never run HCOMP, so its sizes are not allocated.
  uint64_t total = machine(header.ph, header.pm);
  if (header.componentCount > 0) total += machine(header.hh, header.hm);
  for (int i = 0; i < header.componentCount; ++i) {
    const ComponentSpec& spec = header.components[i];
    // Only sized types read this; their sizebits are at most 32 after validation.
    const bool sized = spec.type != kConst && spec.type != kAvg;
    uint64_t s = sized ? Pow2(spec.args[0]) : 0;
    switch (spec.type) {
      case kCm: total += 4 * s; break;
      case kIcm: total += 64 * s + 1024; break;
      case kMatch: total += 4 * s + Pow2(spec.args[1]); break;
      case kMix2: total += 2 * s; break;
      case kMix: total += 4 * uint64_t{spec.args[2]} * s; break;
      case kIsse: total += 64 * s + 2048; break;
      case kSse: total += 128 * s; break;
      default: break;
    }
  }
  return total;
}

// Large adaptive tables (CM, SSE, MIX, MIX2) hold each entry XOR its initial value, so freshly
// zeroed memory is already the initial state and untouched pages are never written.
struct Predictor::Component {
  uint8_t type = 0;
  // j and k are indexes of input components; m is the number of consecutive inputs a MIX reads,
  // starting at j.
  int j = 0, k = 0, m = 0;
  int rate = 0;
  uint32_t contextMask = 0;  // MIX and MIX2: bits of c8 added to the context
  int weight = 0;            // AVG
  uint32_t mask = 0;         // table index mask (CM, MATCH index, MIX/MIX2 rows, SSE entries)
  uint32_t limit = 0;        // CM and SSE hit-count limit
  uint32_t cx = 0;           // entry, row or slot chosen by the last prediction
  // ICM and ISSE bit-history rows.
  uint32_t rowMask = 0;
  // Number of low key bits that pick the row; the eight bits above them form the check byte.
  int checkShift = 0;
  // Byte offset of the current row, kept for four bits until the next SelectRow.
  uint32_t row = 0;
  int32_t initialWeight = 0;  // MIX
  uint32_t curve[32] = {};    // SSE initial entries, repeated for every context
  // MATCH.
  uint32_t length = 0, offset = 0, bitPosition = 0, position = 0, predictedBit = 0, bufferMask = 0;

  HeapArray<uint32_t> words;     // CM, SSE and ICM probabilities, MATCH index
  HeapArray<uint8_t> bytes;      // ICM/ISSE rows of bit histories, MATCH history
  HeapArray<int32_t> weights;    // MIX rows, ISSE (w0, w1) pairs
  HeapArray<uint16_t> weights16; // MIX2
};

namespace {

// Finds or claims the 16-byte row of bit histories for a context; returns its byte offset.
uint32_t SelectRow(uint8_t* table, uint32_t rowMask, int checkShift, uint32_t key) {
  // Widened first because checkShift can reach 34, and shifting a 32-bit value that far is
  // undefined.
  uint8_t check = static_cast<uint8_t>(uint64_t{key} >> checkShift);
  uint32_t r0 = key & rowMask;
  // Flipping one of the two low bits stays inside the table, which has at least four rows. Row 5
  // gives rows 5, 4 and 7, at offsets 80, 64 and 112.
  uint32_t candidates[3] = {r0 * 16, (r0 ^ 1) * 16, (r0 ^ 2) * 16};
  for (uint32_t offset : candidates) {
    if (table[offset] == check) return offset;
  }
  // Byte 0 of a row is its check and byte 1 the state seen by the first bit of the nibble. The row
  // with the smallest such state is replaced; a tie between the last two goes to the third.
  uint8_t use0 = table[candidates[0] + 1], use1 = table[candidates[1] + 1], use2 = table[candidates[2] + 1];
  uint32_t chosen;
  if (use0 <= use1 && use0 <= use2) {
    chosen = candidates[0];
  } else if (use1 < use2) {
    chosen = candidates[1];
  } else {
    chosen = candidates[2];
  }
  std::memset(table + chosen, 0, 16);
  table[chosen] = check;
  return chosen;
}

}  // namespace

Predictor::Predictor() : tables_(GetTables()) {}
Predictor::~Predictor() = default;

bool Predictor::Init(const BlockHeader& header, StepBudget* budget) {
  if (!hcomp_.Init(header.hcomp, header.hcompLength, header.hh, header.hm)) return false;
  hcomp_.SetBudget(budget);
  componentCount_ = header.componentCount;
  components_ = std::make_unique<Component[]>(componentCount_ > 0 ? componentCount_ : 1);
  c8_ = 1;
  hmap4_ = 1;
  std::memset(h_, 0, sizeof(h_));
  std::memset(p_, 0, sizeof(p_));

  for (int i = 0; i < componentCount_; ++i) {
    const ComponentSpec& spec = header.components[i];
    const uint8_t* a = spec.args;
    Component& comp = components_[i];
    comp.type = spec.type;
    const bool sized = spec.type != kConst && spec.type != kAvg;
    size_t entries = sized ? static_cast<size_t>(Pow2(a[0])) : 0;
    switch (spec.type) {
      case kConst:
        // Set once here, since Predict skips CONST; the clearing of p_ above must therefore come
        // first. An argument of 200 gives 288.
        p_[i] = (a[0] - 128) * 4;
        break;
      case kCm:
        if (!comp.words.Allocate(entries)) return false;
        comp.mask = static_cast<uint32_t>(entries - 1);
        // At most 1020, so the count stays within its ten bits and never carries into the
        // probability.
        comp.limit = a[1] * 4u;
        break;
      case kIcm:
      case kIsse:
        // Four rows of 16 bytes per entry, which is why rowMask and checkShift below cover two
        // bits more than sizebits.
        if (!comp.bytes.Allocate(entries * 64)) return false;
        comp.rowMask = static_cast<uint32_t>(entries * 4 - 1);
        comp.checkShift = a[0] + 2;
        if (spec.type == kIcm) {
          if (!comp.words.Allocate(256)) return false;
          for (int s = 0; s < 256; ++s) comp.words[s] = tables_.cminit[s];
        } else {
          comp.j = a[1];
          if (!comp.weights.Allocate(512)) return false;
          for (int s = 0; s < 256; ++s) {
            // In Predict's scale this is half of the input plus the stretched initial probability
            // of the state. An input of 100 and a stretched value of 40 give 50 + 40 = 90.
            comp.weights[2 * s] = 32768;
            comp.weights[2 * s + 1] = Clamp512k(tables_.stretch[tables_.cminit[s] >> 8] * 1024);
          }
        }
        break;
      case kMatch: {
        size_t bufferSize = static_cast<size_t>(Pow2(a[1]));
        if (!comp.words.Allocate(entries) || !comp.bytes.Allocate(bufferSize)) return false;
        comp.bytes[0] = 1;
        comp.mask = static_cast<uint32_t>(entries - 1);
        comp.bufferMask = static_cast<uint32_t>(bufferSize - 1);
        break;
      }
      case kAvg:
        comp.j = a[0];
        comp.k = a[1];
        comp.weight = a[2];
        break;
      case kMix2:
        if (!comp.weights16.Allocate(entries)) return false;
        comp.mask = static_cast<uint32_t>(entries - 1);
        comp.j = a[1];
        comp.k = a[2];
        comp.rate = a[3];
        comp.contextMask = a[4];
        break;
      case kMix:
        comp.j = a[1];
        comp.m = a[2];
        if (!comp.weights.Allocate(entries * comp.m)) return false;
        // The weights start as a plain average, with 65536 standing for 1. Eight inputs get 8192
        // each, so eight inputs of 100 mix to 100.
        comp.initialWeight = 65536 / comp.m;
        comp.mask = static_cast<uint32_t>(entries - 1);
        comp.rate = a[3];
        comp.contextMask = a[4];
        break;
      case kSse: {
        size_t size = entries * 32;
        if (!comp.words.Allocate(size)) return false;
        // The 32 entries sit 64 apart in the stretched domain, from -992 to 992. Each holds its
        // own probability in the top 15 bits and the starting hit count in the low ten.
        for (int e = 0; e < 32; ++e) comp.curve[e] = static_cast<uint32_t>(Squash(tables_, e * 64 - 992)) << 17 | a[2];
        comp.mask = static_cast<uint32_t>(size - 1);
        comp.j = a[1];
        comp.limit = a[3] * 4u;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// Returns one half when there are no components, otherwise the squashed output of the last one.
int Predictor::Predict() {
  if (componentCount_ == 0) return 16384;
  const int16_t* stretch = tables_.stretch;
  // Bit-history rows cover one nibble, so a new row is due before the first bit (c8_ is 1) and
  // before the fifth (c8_ is 16 to 31).
  const bool selectRows = c8_ == 1 || (c8_ & 0xF0) == 16;
  for (int i = 0; i < componentCount_; ++i) {
    Component& comp = components_[i];
    switch (comp.type) {
      case kConst:
        break;
      case kCm:
        comp.cx = (h_[i] ^ hmap4_) & comp.mask;
        p_[i] = stretch[(comp.words[comp.cx] ^ kCmInitial) >> 17];
        break;
      case kIcm:
        if (selectRows) comp.row = SelectRow(comp.bytes.data(), comp.rowMask, comp.checkShift, h_[i] + 16 * c8_);
        // The low four bits of hmap4_ run from 1 to 15 within a nibble, so the check byte at
        // offset 0 is never taken for a state.
        comp.cx = comp.row + (hmap4_ & 15);
        p_[i] = stretch[comp.words[comp.bytes[comp.cx]] >> 8];
        break;
      case kMatch:
        if (comp.length == 0) {
          p_[i] = 0;
        } else {
          // The byte that followed the earlier occurrence; its next bit is the guess.
          uint8_t byte = comp.bytes[(comp.position - comp.offset) & comp.bufferMask];
          comp.predictedBit = (byte >> (7 - comp.bitPosition)) & 1;
          // Used as the chance, out of 32768, that the guess is wrong, hence the mirrored index
          // for a predicted 1.
          int confidence = tables_.dt2k[comp.length];
          p_[i] = comp.predictedBit != 0 ? stretch[32768 - confidence] : stretch[confidence];
        }
        break;
      case kAvg:
        p_[i] = (p_[comp.j] * comp.weight + p_[comp.k] * (256 - comp.weight)) >> 8;
        break;
      case kMix2: {
        comp.cx = (h_[i] + (c8_ & comp.contextMask)) & comp.mask;
        int w = comp.weights16[comp.cx] ^ kMix2Initial;
        p_[i] = (w * p_[comp.j] + (65536 - w) * p_[comp.k]) >> 16;
        break;
      }
      case kMix: {
        // The mask selects a row; multiplying by m turns it into the index of that row's first
        // weight.
        comp.cx = ((h_[i] + (c8_ & comp.contextMask)) & comp.mask) * comp.m;
        const int32_t* w = comp.weights.data() + comp.cx;
        const int* inputs = p_ + comp.j;
        int64_t dot = 0;
        const int32_t initial = comp.initialWeight;
        for (int t = 0; t < comp.m; ++t) dot += int64_t{(w[t] ^ initial) >> 8} * inputs[t];
        p_[i] = Clamp2k(dot >> 8);
        break;
      }
      case kIsse: {
        if (selectRows) comp.row = SelectRow(comp.bytes.data(), comp.rowMask, comp.checkShift, h_[i] + 16 * c8_);
        comp.cx = comp.row + (hmap4_ & 15);
        const int32_t* w = comp.weights.data() + 2 * comp.bytes[comp.cx];
        p_[i] = Clamp2k((int64_t{w[0]} * p_[comp.j] + int64_t{w[1]} * 64) >> 16);
        break;
      }
      case kSse: {
        uint32_t base = (h_[i] + c8_) * 32;
        // Splits the input into a bucket and a position in it. An input of 100 gives 1092: bucket
        // 17, weight 4. The bucket is at most 30, so its upper neighbour stays in the same group
        // of 32.
        int v = std::clamp(p_[comp.j] + 992, 0, 1983);
        int wt = v & 63;
        uint32_t e = base + static_cast<uint32_t>(v >> 6);
        uint32_t low = (comp.words[e & comp.mask] ^ comp.curve[e & 31]) >> 10;
        uint32_t high = (comp.words[(e + 1) & comp.mask] ^ comp.curve[(e + 1) & 31]) >> 10;
        // The neighbours are 22-bit values and the weights sum to 64, so the 28-bit sum is shifted
        // by 13 to a 15-bit index.
        p_[i] = stretch[(low * (64 - wt) + high * wt) >> 13];
        // Only the nearer neighbour will be trained: the upper one from weight 32 on.
        comp.cx = (e + static_cast<uint32_t>(wt >> 5)) & comp.mask;
        break;
      }
    }
  }
  return Squash(tables_, p_[componentCount_ - 1]);
}

// Needs the cx, p_ and predictedBit of the Predict call for this same bit. p_ and h_ do not change
// inside the loop, so all components learn from one consistent state.
bool Predictor::Update(int y) {
  const int32_t* dt = tables_.dt;
  for (int i = 0; i < componentCount_; ++i) {
    Component& comp = components_[i];
    switch (comp.type) {
      case kConst:
      case kAvg:
        break;
      case kCm:
        Train(&comp.words[comp.cx], kCmInitial, y, comp.limit, dt);
        break;
      case kSse:
        // The table size is a multiple of 32, so the low five bits of cx still name the curve
        // entry after masking.
        Train(&comp.words[comp.cx], comp.curve[comp.cx & 31], y, comp.limit, dt);
        break;
      case kIcm: {
        uint8_t& slot = comp.bytes[comp.cx];
        uint32_t& probability = comp.words[slot];
        // Moves the probability of the state that made the prediction; only then does the slot
        // advance to its next state.
        probability += static_cast<uint32_t>((y * 32767 - static_cast<int32_t>(probability >> 8)) >> 2);
        slot = tables_.next[slot][y];
        break;
      }
      case kMatch: {
        // One wrong bit ends the match; the rest of the byte is predicted as neutral, and a new
        // match is sought only at the byte boundary.
        if (comp.length > 0 && comp.predictedBit != static_cast<uint32_t>(y)) comp.length = 0;
        uint8_t& current = comp.bytes[comp.position];
        current = static_cast<uint8_t>(current * 2 + y);
        if (++comp.bitPosition == 8) {
          comp.bitPosition = 0;
          comp.position = (comp.position + 1) & comp.bufferMask;
          // HCOMP has not run for this byte yet, so h_[i] is still the hash from before it. Lookup
          // and store both use that hash and so agree.
          uint32_t& indexed = comp.words[h_[i] & comp.mask];
          if (comp.length > 0) {
            if (comp.length < 255) ++comp.length;
          } else {
            comp.offset = comp.position - indexed;
            // A zero distance would compare the history with itself and always find a full match.
            if ((comp.offset & comp.bufferMask) != 0) {
              const uint8_t* buffer = comp.bytes.data();
              const uint32_t mask = comp.bufferMask;
              // Counts the bytes that really agree, so a hash collision leaves length at 0. With
              // history "abcabc" and an indexed position of 3, three bytes agree and the next
              // guess is 'a'.
              while (comp.length < 255 &&
                     buffer[(comp.position - comp.length - 1) & mask] ==
                         buffer[(comp.position - comp.length - comp.offset - 1) & mask]) {
                ++comp.length;
              }
            }
          }
          indexed = comp.position;
        }
        break;
      }
      case kMix2: {
        int err = ((y * 32767 - Squash(tables_, p_[i])) * comp.rate) >> 5;
        // Shifts weight towards whichever input lay in the direction of the error; adding 4096
        // rounds the division by 8192.
        int64_t w = (comp.weights16[comp.cx] ^ kMix2Initial) + ((int64_t{err} * (p_[comp.j] - p_[comp.k]) + 4096) >> 13);
        comp.weights16[comp.cx] = static_cast<uint16_t>(std::clamp<int64_t>(w, 0, 65535)) ^ kMix2Initial;
        break;
      }
      case kMix: {
        int err = ((y * 32767 - Squash(tables_, p_[i])) * comp.rate) >> 4;
        int32_t* w = comp.weights.data() + comp.cx;
        const int* inputs = p_ + comp.j;
        const int32_t initial = comp.initialWeight;
        for (int t = 0; t < comp.m; ++t) {
          w[t] = Clamp512k((w[t] ^ initial) + ((int64_t{err} * inputs[t] + 4096) >> 13)) ^ initial;
        }
        break;
      }
      case kIsse: {
        int err = y * 32767 - Squash(tables_, p_[i]);
        uint8_t& slot = comp.bytes[comp.cx];
        // Taken before the slot advances, so that the weights used for the prediction are the ones
        // trained.
        int32_t* w = comp.weights.data() + 2 * slot;
        w[0] = Clamp512k(w[0] + ((int64_t{err} * p_[comp.j] + 4096) >> 13));
        w[1] = Clamp512k(w[1] + ((err + 16) >> 5));
        slot = tables_.next[slot][y];
        break;
      }
    }
  }

  // A leading 1 marks how many bits have arrived: 'a' (0x61) ends as 0x161, and subtracting 256
  // leaves 97.
  c8_ = c8_ * 2 + static_cast<uint32_t>(y);
  if (c8_ >= 256) {
    // A failure leaves c8_ at 256 or more with the old hashes, so prediction cannot go on
    // afterwards.
    if (!hcomp_.Run(c8_ - 256)) return false;
    c8_ = 1;
    hmap4_ = 1;
    for (int i = 0; i < componentCount_; ++i) h_[i] = hcomp_.Hash(static_cast<uint32_t>(i));
  } else if (c8_ >= 16 && c8_ < 32) {
    // After four bits hmap4_ becomes c8_ * 16 + 1: the finished nibble moves up and the low part
    // restarts at 1. Bits 0110 take it through 2, 5 and 11 to 353, which is 22 * 16 + 1.
    hmap4_ = ((hmap4_ & 15) << 5) | (static_cast<uint32_t>(y) << 4) | 1;
  } else {
    hmap4_ = (hmap4_ & 0x1F0) | (((hmap4_ & 15) * 2 + static_cast<uint32_t>(y)) & 15);
  }
  return true;
}

}  // namespace kovo::zpaq
