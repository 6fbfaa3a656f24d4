// The ADPCM decoding kernels: IMA (a stereo block, or two mono blocks side by side) and
// Microsoft ADPCM (two stereo blocks, or four mono blocks, as four lanes), each in a scalar form
// and vector forms for SSE2 and AVX2 that give the same output bit for bit.

#include <algorithm>
#include <cstring>
#include <limits>

#include "libs/wux1.1/src/wux_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
// Gates both the SSE2 and AVX2 namespaces and the switch cases that name them, so the two must
// stay under the same condition. Where it is 0, each switch keeps only its default branch and
// every path decodes with the scalar form.
#define WUX_ADPCM_X86 1
#else
#define WUX_ADPCM_X86 0
#endif

namespace wux {

namespace {
// Takes 64 bits so that a caller's sum can be formed in full and clamped once; a narrower sum
// could wrap before the clamp saw it.
int16_t Saturate16(int64_t value) {
  return static_cast<int16_t>(std::clamp<int64_t>(value, -32768, 32767));
}
}  // namespace

// ---- IMA ADPCM ----

const int32_t kImaDecodeTable[128] = {
    40, 40, 40, 40, 37, 35, 33, 31, 40, 40, 40, 40, 37, 35, 33, 31,
    666, 666, 666, 666, 666, 666, 666, 666, 666, 666, 666, 666, 666, 666, 666, 666, 666, 666, 666, 666, 666, 666, 666,
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97, 107,
    118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963,
    1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894,
    6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794,
    32767};


// Q8 multipliers for delta, indexed by the raw code 0..15 rather than its signed value. Codes
// standing for -3..3 shrink delta (230/256), larger magnitudes grow it, and code 8, which is -8,
// triples it (768/256).
const int16_t kMsAdpcmAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                        768, 614, 512, 409, 307, 230, 230, 230};

// Predicts from the lane's last two samples with Q8 coefficients, adds the signed code times
// delta, then shifts the history and adapts delta. With sample1 100, coefficient1 256,
// coefficient2 0 and delta 16, code 15 gives 100 - 16 = 84, and the next delta, 230 × 16 >> 8 =
// 14, is raised to the floor of 16. Each code depends on the state left by the one before, so a
// lane's codes must be decoded in stream order.
int16_t DecodeMsAdpcmNibble(MsAdpcmLanes* lanes, int lane, int code) {
  // Sign-extends the 4-bit code: 8..15 become -8..-1.
  const int32_t n = (code & 8) ? code - 16 : code;
  // 64-bit: coefficients from the file can reach 2^31 together.
  const int64_t prediction = (static_cast<int64_t>(lanes->sample1[lane]) * lanes->coefficient1[lane] +
                              static_cast<int64_t>(lanes->sample2[lane]) * lanes->coefficient2[lane]) >> 8;
  // Clamped on entry too, since the caller's starting delta may lie outside the range. It is held
  // in 64 bits because 768 × 2^24 below exceeds 32 bits.
  const int64_t delta = std::clamp<int32_t>(lanes->delta[lane], 16, 1 << 24);
  const int16_t sample = Saturate16(prediction + n * delta);
  // The older slot must take sample1 before the new sample overwrites it.
  lanes->sample2[lane] = lanes->sample1[lane];
  lanes->sample1[lane] = sample;
  // Adapts from the delta this sample was decoded with; the new one applies from the next code on.
  const int64_t next = (kMsAdpcmAdaptation[code & 15] * delta) >> 8;
  lanes->delta[lane] = static_cast<int32_t>(std::clamp<int64_t>(next, 16, 1 << 24));
  return sample;
}


namespace {


// One IMA code on a biased index (39..127): the table gives the step, and the adjustment is applied
// with the clamps of the unbiased 0..88.
int16_t DecodeImaNibble(int32_t* biased, int32_t* predictor, int code) {
  // Read before the index moves: the current code is scaled by the step its predecessors selected.
  const int32_t s = kImaDecodeTable[*biased];
  // Each part is shifted and truncated separately, which a single multiplication would not
  // reproduce. With step 7 and code 7 the sum is 0 + 7 + 3 + 1 = 11, whereas 15 × 7 >> 3 would be
  // 13.
  int32_t diff = s >> 3;
  if (code & 4) diff += s;
  if (code & 2) diff += s >> 1;
  if (code & 1) diff += s >> 2;
  *predictor = Saturate16(static_cast<int64_t>(*predictor) + ((code & 8) ? -diff : diff));
  // Subtracting 39 - adj removes the bias and applies the adjustment at once, so 0 here is the
  // lower limit of the unbiased index. From index 0 (biased 39), code 0 gives 39 - 40 = -1,
  // clamped to 0 and stored as 39; code 7 gives 39 - 31 = 8, stored as 47. The sign bit of the
  // code has no influence, as both halves of the table match.
  const int32_t lowered = std::max(*biased - kImaDecodeTable[code], 0);  // the unbiased index moves by adj
  *biased = std::min(lowered + 39, 127);
  // Lossless, as the predictor was saturated to 16 bits above.
  return static_cast<int16_t>(*predictor);
}

// The clamp keeps a bad index from the caller from reading outside the step part of the table.
int32_t BiasIndex(int32_t index) { return std::clamp(index, 0, 88) + 39; }

// Assembles a little-endian word byte by byte, so the source needs no alignment and the host's
// byte order does not matter.
uint32_t LoadWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}


// Removes the bias again, so the caller's state holds indices 0..88 between calls.
void StoreImaState(ImaPairState* state, const int32_t biased[2], const int32_t predictor[2]) {
  for (int c = 0; c < 2; ++c) {
    state->index[c] = biased[c] - 39;
    state->predictor[c] = predictor[c];
  }
}

// ---- scalar forms ----


void DecodeImaStereoScalar(ImaPairState* state, const uint8_t* source, const uint8_t* sourceEnd, int16_t* destination) {
  // Works on local copies in biased form and writes the state back only after the loop, so
  // consecutive calls continue the stream.
  int32_t biased[2] = {BiasIndex(state->index[0]), BiasIndex(state->index[1])};
  int32_t predictor[2] = {Saturate16(state->predictor[0]), Saturate16(state->predictor[1])};
  // Only whole pairs of words are decoded; 8 bytes fill 16 samples of the destination.
  for (; source + 8 <= sourceEnd; source += 8, destination += 16) {
    for (int c = 0; c < 2; ++c) {
      const uint32_t word = LoadWord(source + 4 * c);
      for (int k = 0; k < 8; ++k) {
        // The lowest nibble is the earliest sample. For the right channel (c = 1), k = 3 takes
        // bits 12..15 and writes destination[7].
        destination[2 * k + c] = DecodeImaNibble(&biased[c], &predictor[c], (word >> (4 * k)) & 15);
      }
    }
  }
  for (int c = 0; c < 2; ++c) {
    state->index[c] = biased[c] - 39;
    state->predictor[c] = predictor[c];
  }
}

// Slot 0 of the state belongs to stream A and slot 1 to stream B; the outputs are not interleaved.
void DecodeImaDualScalar(ImaPairState* state, const uint8_t* sourceA, const uint8_t* sourceAEnd, int16_t* destinationA,
                         const uint8_t* sourceB, int16_t* destinationB) {
  int32_t biased[2] = {BiasIndex(state->index[0]), BiasIndex(state->index[1])};
  int32_t predictor[2] = {Saturate16(state->predictor[0]), Saturate16(state->predictor[1])};
  // Only A's end is tested, so B must hold at least as many whole words and both destinations 8
  // samples for each.
  for (; sourceA + 4 <= sourceAEnd; sourceA += 4, sourceB += 4, destinationA += 8, destinationB += 8) {
    const uint32_t wordA = LoadWord(sourceA);
    const uint32_t wordB = LoadWord(sourceB);
    for (int k = 0; k < 8; ++k) {
      destinationA[k] = DecodeImaNibble(&biased[0], &predictor[0], (wordA >> (4 * k)) & 15);
      destinationB[k] = DecodeImaNibble(&biased[1], &predictor[1], (wordB >> (4 * k)) & 15);
    }
  }
  for (int c = 0; c < 2; ++c) {
    state->index[c] = biased[c] - 39;
    state->predictor[c] = predictor[c];
  }
}

void DecodeMsStereoPairScalar(MsAdpcmLanes* lanes, const uint8_t* sourceA, const uint8_t* sourceAEnd,
                              int16_t* destinationA, const uint8_t* sourceB, int16_t* destinationB) {
  for (; sourceA + 4 <= sourceAEnd; sourceA += 4, sourceB += 4, destinationA += 8, destinationB += 8) {
    // A byte holds one code for each channel of its block, so the four lanes advance by one sample
    // per k and never touch each other's state.
    for (int k = 0; k < 4; ++k) {
      destinationA[2 * k] = DecodeMsAdpcmNibble(lanes, 0, sourceA[k] >> 4);
      destinationA[2 * k + 1] = DecodeMsAdpcmNibble(lanes, 1, sourceA[k] & 15);
      destinationB[2 * k] = DecodeMsAdpcmNibble(lanes, 2, sourceB[k] >> 4);
      destinationB[2 * k + 1] = DecodeMsAdpcmNibble(lanes, 3, sourceB[k] & 15);
    }
  }
}

void DecodeMsQuadScalar(MsAdpcmLanes* lanes, const uint8_t* const sources[4], const uint8_t* sourceEnd,
                        int16_t* const destinations[4]) {
  // The length comes from the first stream alone; the other three must be at least as long. It is
  // signed, so an end before the start decodes nothing.
  const int64_t bytes = sourceEnd - sources[0];
  for (int64_t at = 0; at + 2 <= bytes; at += 2) {
    for (int lane = 0; lane < 4; ++lane) {
      for (int j = 0; j < 2; ++j) {
        const uint8_t byte = sources[lane][at + j];
        // Each byte makes two samples, hence the doubled offset: at = 2, j = 1 writes samples 6
        // and 7. An odd last byte is not decoded.
        destinations[lane][2 * at + 2 * j] = DecodeMsAdpcmNibble(lanes, lane, byte >> 4);
        destinations[lane][2 * at + 2 * j + 1] = DecodeMsAdpcmNibble(lanes, lane, byte & 15);
      }
    }
  }
}


#if WUX_ADPCM_X86
namespace sse2 {
#include "libs/wux1.1/src/wux_kernels_adpcm_body.inc"
}  // namespace sse2

// The same body compiled for AVX2; each compiler has its own way of naming the target.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
#include "libs/wux1.1/src/wux_kernels_adpcm_body.inc"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

// Falls back to scalar for a path this machine cannot run, so asking for AVX2 on a processor
// without it does not execute illegal instructions. The output is the same, only slower.
KernelPath Usable(KernelPath path) { return KernelPathSupported(path) ? path : KernelPath::kScalar; }

}  // namespace

void DecodeImaStereoBlockVector(ImaPairState* state, const uint8_t* source, const uint8_t* sourceEnd,
                                int16_t* destination, KernelPath path) {
  // The path is chosen once per call, outside the sample loops.
  switch (Usable(path)) {
#if WUX_ADPCM_X86
    case KernelPath::kSse2:
      return sse2::DecodeImaStereo(state, source, sourceEnd, destination);
    case KernelPath::kAvx2:
      return avx2::DecodeImaStereo(state, source, sourceEnd, destination);
#endif
    default:
      return DecodeImaStereoScalar(state, source, sourceEnd, destination);
  }
}

void DecodeImaMonoBlocksVector(ImaPairState* state, const uint8_t* sourceA, const uint8_t* sourceAEnd,
                               int16_t* destinationA, const uint8_t* sourceB, int16_t* destinationB, KernelPath path) {
  switch (Usable(path)) {
#if WUX_ADPCM_X86
    case KernelPath::kSse2:
      return sse2::DecodeImaDual(state, sourceA, sourceAEnd, destinationA, sourceB, destinationB);
    case KernelPath::kAvx2:
      return avx2::DecodeImaDual(state, sourceA, sourceAEnd, destinationA, sourceB, destinationB);
#endif
    default:
      return DecodeImaDualScalar(state, sourceA, sourceAEnd, destinationA, sourceB, destinationB);
  }
}

void DecodeMsAdpcmStereoBlocksVector(MsAdpcmLanes* lanes, const uint8_t* sourceA, const uint8_t* sourceAEnd,
                                     int16_t* destinationA, const uint8_t* sourceB, int16_t* destinationB,
                                     KernelPath path) {
  switch (Usable(path)) {
#if WUX_ADPCM_X86
    case KernelPath::kSse2:
      return sse2::DecodeMsStereoPair(lanes, sourceA, sourceAEnd, destinationA, sourceB, destinationB);
    case KernelPath::kAvx2:
      return avx2::DecodeMsStereoPair(lanes, sourceA, sourceAEnd, destinationA, sourceB, destinationB);
#endif
    default:
      return DecodeMsStereoPairScalar(lanes, sourceA, sourceAEnd, destinationA, sourceB, destinationB);
  }
}

void DecodeMsAdpcmMonoBlocksVector(MsAdpcmLanes* lanes, const uint8_t* const sources[4], const uint8_t* sourceEnd,
                                   int16_t* const destinations[4], KernelPath path) {
  switch (Usable(path)) {
#if WUX_ADPCM_X86
    case KernelPath::kSse2:
      return sse2::DecodeMsQuad(lanes, sources, sourceEnd, destinations);
    case KernelPath::kAvx2:
      return avx2::DecodeMsQuad(lanes, sources, sourceEnd, destinations);
#endif
    default:
      return DecodeMsQuadScalar(lanes, sources, sourceEnd, destinations);
  }
}

// Asks the probe on each call instead of keeping its answer.
void DecodeImaStereoBlockVector(ImaPairState* state, const uint8_t* source, const uint8_t* sourceEnd,
                                int16_t* destination) {
  DecodeImaStereoBlockVector(state, source, sourceEnd, destination, ActiveKernelPath());
}
void DecodeImaMonoBlocksVector(ImaPairState* state, const uint8_t* sourceA, const uint8_t* sourceAEnd,
                               int16_t* destinationA, const uint8_t* sourceB, int16_t* destinationB) {
  DecodeImaMonoBlocksVector(state, sourceA, sourceAEnd, destinationA, sourceB, destinationB, ActiveKernelPath());
}
void DecodeMsAdpcmStereoBlocksVector(MsAdpcmLanes* lanes, const uint8_t* sourceA, const uint8_t* sourceAEnd,
                                     int16_t* destinationA, const uint8_t* sourceB, int16_t* destinationB) {
  DecodeMsAdpcmStereoBlocksVector(lanes, sourceA, sourceAEnd, destinationA, sourceB, destinationB, ActiveKernelPath());
}
void DecodeMsAdpcmMonoBlocksVector(MsAdpcmLanes* lanes, const uint8_t* const sources[4], const uint8_t* sourceEnd,
                                   int16_t* const destinations[4]) {
  DecodeMsAdpcmMonoBlocksVector(lanes, sources, sourceEnd, destinations, ActiveKernelPath());
}

}  // namespace wux
