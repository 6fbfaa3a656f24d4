// The mixing, resampling, narrowing and ADPCM kernels: every vector path against the scalar one on
// seeded data, the arithmetic's edge cases, and the biquad designs and fixed-point stage.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "libs/wux1.1/src/tests/driver_rig.h"
#include "libs/wux1.1/src/wux_enhanced3d.h"
#include "libs/wux1.1/src/wux_kernels.h"
#include "libs/wux1.1/src/wux_thread_pthread.h"

namespace wux {
namespace {

constexpr KernelPath kVectorPaths[] = {KernelPath::kSse2, KernelPath::kAvx2};
// Covers the empty run, runs shorter than a vector, one below, at and above 16 frames, and a long
// run that ends in a remainder.
constexpr int kFrameCounts[] = {0, 1, 3, 15, 16, 17, 1000};
// Shifts the output by whole words, so that vector code cannot rely on 16-byte alignment.
constexpr int kOffsets[] = {0, 1, 2, 3};  // 32-bit words: 0, 4, 8 and 12 bytes

// Seeded, so a failing case can be repeated. With more than two samples the first two are the
// 16-bit extremes, which random values would seldom hit.
std::vector<int16_t> Noise(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(-32768, 32767);
  std::vector<int16_t> out(count);
  for (int16_t& v : out) v = static_cast<int16_t>(value(random));
  // Full-scale corners among the noise.
  if (count > 2) out[0] = -32768, out[1] = 32767;
  return out;
}

// Starts the output at values within ±2^20 instead of zero. A kernel that stores its result rather
// than adding it then fails the comparison.
std::vector<int32_t> Accumulator(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int32_t> value(-1 << 20, 1 << 20);
  std::vector<int32_t> out(count);
  for (int32_t& v : out) v = value(random);
  return out;
}

// Gain ramps: rising, falling, constant, a fade to zero, the ±1 steps of a slow ramp, gains beyond
// 16 bits (up to 4.0) and ramps that leave the 16-bit range part way through a run.
struct RampCase {
  GainRamp ramp;
};
// The order is left, right, left step, right step, and 16384 is unity. In {32760, -32760, 1, -1}
// the left gain reaches 32768 on the 8th frame and no longer fits 16 bits; {30000, -30000, 5, -5}
// gets there on the 554th. Short runs end before that point and the 1000-frame run crosses it.
const GainRamp kRamps[] = {
    {0, 16384, 16, -16},    {16384, 0, -16, 16}, {11584, 11584, 0, 0},   {16384, 16384, -16, -17},
    {8192, 100, 1, -1},     {0, 0, 0, 0},        {16384 - 1000, 5, 1, 0}, {40000, 65000, 20, -25},
    {32760, -32760, 1, -1}, {30000, -30000, 5, -5},
};

// Meant for kVectorPaths: a path other than kSse2 is printed as avx2.
const char* PathName(KernelPath path) { return path == KernelPath::kSse2 ? "sse2" : "avx2"; }

// ---- pitch 1

TEST(MixKernels, PitchOneRunsEqualScalarOnEveryPath) {
  for (const bool stereo : {false, true}) {
    for (const KernelPath path : kVectorPaths) {
      for (const int frames : kFrameCounts) {
        for (const int offset : kOffsets) {
          for (const GainRamp& ramp : kRamps) {
            SCOPED_TRACE(::testing::Message() << PathName(path) << (stereo ? " stereo" : " mono") << " frames " << frames
                                            << " offset " << offset << " gain " << ramp.left << "/" << ramp.stepLeft);
            const auto source = Noise(static_cast<size_t>(frames) * 2 + 4, static_cast<uint32_t>(frames + offset));
            auto expected = Accumulator(static_cast<size_t>(frames) * 2 + 8, 7);
            // A copy of the same starting values. The later comparison covers the whole vectors,
            // including the words before the offset and after the run, so a stray write is caught
            // as well.
            auto actual = expected;
            // The runs advance the ramp they are given, so each needs its own copy.
            GainRamp a = ramp, b = ramp;
            if (stereo) {
              MixStereoRun(source.data(), expected.data() + offset, frames, &a, KernelPath::kScalar);
              MixStereoRun(source.data(), actual.data() + offset, frames, &b, path);
            } else {
              MixMonoRun(source.data(), expected.data() + offset, frames, &a, KernelPath::kScalar);
              MixMonoRun(source.data(), actual.data() + offset, frames, &b, path);
            }
            ASSERT_EQ(expected, actual);
            // The gain after the run matters as much as the samples, because the next run
            // continues from it.
            ASSERT_EQ(a.left, b.left);
            ASSERT_EQ(a.right, b.right);
          }
        }
      }
    }
  }
}

// The scalar runs against the arithmetic they are defined by, frame by frame: the gain steps, then
// (gain × sample) >> 14 is added.
TEST(MixKernels, ScalarPitchOneRunsFollowTheirDefinition) {
  constexpr int kRun = 1000;
  const auto source = Noise(2 * kRun, 11);
  for (const bool stereo : {false, true}) {
    for (const GainRamp& ramp : kRamps) {
      SCOPED_TRACE(::testing::Message() << (stereo ? "stereo" : "mono") << " gain " << ramp.left << "/" << ramp.stepLeft);
      auto expected = Accumulator(2 * kRun, 3);
      auto actual = expected;
      // A stereo run applies the left gain to both channels and leaves the right one alone, which
      // is why ramp.right must come back unchanged below. A mono run spreads one sample over two
      // gains.
      int64_t left = ramp.left, right = stereo ? ramp.left : ramp.right;
      for (int k = 0; k < kRun; ++k) {
        left += ramp.stepLeft;
        right += stereo ? ramp.stepLeft : ramp.stepRight;
        const int64_t l = stereo ? source[2 * k] : source[k];
        const int64_t r = stereo ? source[2 * k + 1] : source[k];
        // The product is formed in 64 bits and the shift rounds toward minus infinity, so -1 at a
        // gain just under unity adds -1 and not 0.
        expected[2 * k] += static_cast<int32_t>((left * l) >> 14);
        expected[2 * k + 1] += static_cast<int32_t>((right * r) >> 14);
      }
      GainRamp g = ramp;
      if (stereo) {
        MixStereoRun(source.data(), actual.data(), kRun, &g, KernelPath::kScalar);
      } else {
        MixMonoRun(source.data(), actual.data(), kRun, &g, KernelPath::kScalar);
      }
      ASSERT_EQ(expected, actual);
      EXPECT_EQ(g.left, left);
      EXPECT_EQ(g.right, stereo ? ramp.right : right);
    }
  }
}

TEST(MixKernels, GainStepsBeforeEachFrameAndProductShifts) {
  // -32768 at the largest gain; the gain steps before it is used.
  const int16_t source[4] = {-32768, 32767, 1000, -1};
  for (const KernelPath path : {KernelPath::kScalar, KernelPath::kSse2, KernelPath::kAvx2}) {
    int32_t out[8] = {};
    // Left steps by 1 before each frame, giving 16384, 16385, 16386 and 16387; right stays at
    // 16383. Even slots of the output are left, odd ones right.
    GainRamp ramp{16383, 16383, 1, 0};
    MixMonoRun(source, out, 4, &ramp, path);
    EXPECT_EQ(out[0], -32768);  // gain 16384 × −32768 >> 14
    EXPECT_EQ(out[1], -32766);  // 16383
    // The gain of the second frame is 16385, and the result is 32768. That is one above the 16-bit
    // maximum, since the accumulator is not clipped.
    EXPECT_EQ(out[2], (16385 * 32767) >> 14);
    EXPECT_EQ(out[7], -1);  // (16383 × −1) >> 14 rounds toward minus infinity
    EXPECT_EQ(ramp.left, 16387);
    EXPECT_EQ(ramp.right, 16383);
  }
}

TEST(MixKernels, EmptyRangeWritesNothing) {
  const auto source = Noise(64, 1);
  for (const KernelPath path : {KernelPath::kScalar, KernelPath::kSse2, KernelPath::kAvx2}) {
    std::vector<int32_t> out(64, 5);
    // Non-zero steps, so a kernel that advanced the gain once before testing the count would show
    // in ramp.left. The position is watched the same way, with a step of 20000.
    GainRamp ramp{16384, 16384, 3, 3};
    int64_t position = 0;
    MixStereoRun(source.data(), out.data(), 0, &ramp, path);
    MixMonoRun(source.data(), out.data(), 0, &ramp, path);
    MixMonoPitchedRun(source.data(), &position, 20000, out.data(), 0, &ramp, path);
    MixStereoPitchedRun(source.data(), &position, 20000, out.data(), 0, &ramp, path);
    int32_t gain = 100;
    MixInterpolatedKernel(out.data(), 0, source.data(), &position, 20000, &gain, 1, path);
    EXPECT_EQ(out, std::vector<int32_t>(64, 5));
    EXPECT_EQ(ramp.left, 16384);
    EXPECT_EQ(position, 0);
  }
}

// ---- resampling

// Steps from 1 to the largest a voice allows (pitch 2 × the largest base ratio).
constexpr int32_t kSteps[] = {1, 5000, 16383, 16385, 21299, 32768, 65536, 131071};

// Positions and steps count 1/16384 of a source frame, so 16384 is the original pitch. The steps
// 16383 and 16385 lie just either side of it, where the fraction creeps slowly.
TEST(MixKernels, ResamplingRunsEqualScalarOnEveryPath) {
  for (const int channels : {1, 2}) {
    for (const KernelPath path : kVectorPaths) {
      for (const int frames : kFrameCounts) {
        for (const int32_t step : kSteps) {
          for (const GainRamp& ramp : {kRamps[0], kRamps[1], kRamps[3]}) {
            // Starts on a sample, at the last fraction before the next one, and in between.
            for (const int64_t start : {int64_t{0}, int64_t{16383}, int64_t{7777}}) {
              SCOPED_TRACE(::testing::Message() << PathName(path) << " channels " << channels << " frames " << frames
                                              << " step " << step << " start " << start);
              // The shifted sum is the source frame where the run ends; the extra frames leave
              // room for the right-hand neighbour that interpolation reads. With 16 frames, step
              // 65536 and start 16383 the end is frame 64, so 67 frames are made.
              const size_t sourceFrames = static_cast<size_t>((frames * static_cast<int64_t>(step) + start) >> 14) + 3;
              const auto source = Noise(sourceFrames * channels, static_cast<uint32_t>(step + frames));
              // Varies the alignment without another loop: 15 frames give offset 3, 16 give 0 and
              // 17 give 1.
              const int offset = frames % 4;
              auto expected = Accumulator(static_cast<size_t>(frames) * 2 + 4, 3);
              auto actual = expected;
              GainRamp a = ramp, b = ramp;
              int64_t pa = start, pb = start;
              if (channels == 2) {
                MixStereoPitchedRun(source.data(), &pa, step, expected.data() + offset, frames, &a, KernelPath::kScalar);
                MixStereoPitchedRun(source.data(), &pb, step, actual.data() + offset, frames, &b, path);
              } else {
                MixMonoPitchedRun(source.data(), &pa, step, expected.data() + offset, frames, &a, KernelPath::kScalar);
                MixMonoPitchedRun(source.data(), &pb, step, actual.data() + offset, frames, &b, path);
              }
              ASSERT_EQ(expected, actual);
              ASSERT_EQ(pa, pb);
              // The position advances by exactly frames × step. No rounding may build up, or long
              // sounds would drift at the borders between runs.
              ASSERT_EQ(pa, start + frames * static_cast<int64_t>(step));
              ASSERT_EQ(a.left, b.left);
              ASSERT_EQ(a.right, b.right);
            }
          }
        }
      }
    }
  }
}

TEST(MixKernels, MonoToMonoResamplingEqualsScalar) {
  for (const KernelPath path : kVectorPaths) {
    for (const int frames : kFrameCounts) {
      for (const int32_t step : kSteps) {
        for (const int32_t gainStep : {-16, 0, 7}) {
          SCOPED_TRACE(::testing::Message() << PathName(path) << " frames " << frames << " step " << step);
          const size_t sourceFrames = static_cast<size_t>((frames * static_cast<int64_t>(step) + 5) >> 14) + 3;
          const auto source = Noise(sourceFrames, static_cast<uint32_t>(step));
          // One output word per frame here, not two. The three words in front keep the output off
          // alignment and catch writes before its start.
          auto expected = Accumulator(static_cast<size_t>(frames) + 3, 9);
          auto actual = expected;
          // A single gain instead of a left and right pair. It is advanced in place like the
          // position, so both need a copy per path.
          int32_t ga = 16384, gb = 16384;
          int64_t pa = 5, pb = 5;
          MixInterpolatedKernel(expected.data() + 3, frames, source.data(), &pa, step, &ga, gainStep,
                                KernelPath::kScalar);
          MixInterpolatedKernel(actual.data() + 3, frames, source.data(), &pb, step, &gb, gainStep, path);
          ASSERT_EQ(expected, actual);
          ASSERT_EQ(pa, pb);
          ASSERT_EQ(ga, gb);
        }
      }
    }
  }
}

TEST(MixKernels, InterpolationIsLinearBetweenNeighbours) {
  // Fraction 0 gives the first sample exactly; half way gives the midpoint rounded down.
  const int16_t source[5] = {-32768, 32767, 100, 101, 0};
  // Position 8192 is half way between -32768 and 32767: (8192 × 65535) >> 14 is 32767, which gives
  // -1. Position 40960 lies half way between 100 and 101, and 100.5 rounds down to 100.
  struct Case {
    int64_t position;
    int32_t expected;
  } cases[] = {{0, -32768}, {16384, 32767}, {8192, (-32768 + ((8192 * 65535) >> 14))}, {2 * 16384 + 8192, 100},
               {3 * 16384, 101}};
  for (const KernelPath path : {KernelPath::kScalar, KernelPath::kSse2, KernelPath::kAvx2}) {
    for (const Case& c : cases) {
      int32_t out[2] = {};
      int64_t position = c.position;
      // Unity gain without steps hands the interpolated sample through unchanged, and mono input
      // puts it in both output words.
      GainRamp ramp{16384, 16384, 0, 0};
      MixMonoPitchedRun(source, &position, 1, out, 1, &ramp, path);
      EXPECT_EQ(out[0], c.expected) << c.position;
      EXPECT_EQ(out[1], c.expected);
    }
  }
}

// ---- narrowing and the history store

TEST(NarrowKernel, EqualsScalarAndSaturates) {
  for (const KernelPath path : {KernelPath::kScalar, KernelPath::kSse2, KernelPath::kAvx2}) {
    // Gathers around 32 values, with lengths that leave a remainder after whole vectors.
    for (const int count : {0, 1, 31, 32, 33, 40, 64, 100, 1000}) {
      for (const int offset : kOffsets) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(path) << " count " << count << " offset " << offset);
        std::vector<int32_t> buffer(static_cast<size_t>(count) + 8);
        std::mt19937 random(static_cast<uint32_t>(count));
        std::uniform_int_distribution<int32_t> value(-100000, 100000);
        for (int32_t& v : buffer) v = value(random);
        // The two 32-bit limits and 32768, the first value over the 16-bit range. They must come
        // out as -32768, 32767 and 32767.
        if (count > 3) buffer[offset] = INT32_MIN, buffer[offset + 1] = INT32_MAX, buffer[offset + 2] = 32768;
        std::vector<int16_t> expected(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
          expected[i] = static_cast<int16_t>(std::clamp(buffer[offset + i], -32768, 32767));
        }
        const std::vector<int32_t> before = buffer;
        // The 16-bit results overwrite the start of their own 32-bit source: 100 values take the
        // first 200 of 400 bytes. The rest of the source range may hold anything afterwards, so it
        // is not compared.
        NarrowInPlace(buffer.data() + offset, count, path);
        std::vector<int16_t> actual(static_cast<size_t>(count));
        // Copied out as bytes because the storage is declared as 32-bit integers. The guard avoids
        // passing a possibly null pointer when the count is 0.
        if (count > 0) std::memcpy(actual.data(), buffer.data() + offset, actual.size() * 2);
        ASSERT_EQ(expected, actual);
        // Nothing past the narrowed values' source range is touched.
        for (size_t i = static_cast<size_t>(offset + count); i < buffer.size(); ++i) ASSERT_EQ(buffer[i], before[i]);
        for (int i = 0; i < offset; ++i) ASSERT_EQ(buffer[i], before[i]);
      }
    }
  }
}

TEST(NarrowKernel, HistoryStoreWrapsAndSaturates) {
  int16_t history[128] = {};
  const int32_t block[4] = {1, -40000, 40000, 7};
  // The line has 128 entries, so writing four from 126 fills 126, 127, 0 and 1, and entry 2 must
  // stay zero.
  StoreHistoryKernel(block, 4, history, 126);
  EXPECT_EQ(history[126], 1);
  EXPECT_EQ(history[127], -32768);
  EXPECT_EQ(history[0], 32767);
  EXPECT_EQ(history[1], 7);
  EXPECT_EQ(history[2], 0);
  // 133 wraps to 133 - 128 = 5.
  StoreHistoryKernel(block, 1, history, 128 + 5);  // a write index past the line still wraps
  EXPECT_EQ(history[5], 1);
}

// ---- IMA ADPCM

// Plain IMA decoding with the usual index table, for comparison.
int16_t ReferenceIma(int* index, int* predictor, int code) {
  static const int kAdjust[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
  // The step sizes start at entry 39 of the shared table: index 0 reads entry 39 and index 88
  // reads entry 127.
  const int step = kImaDecodeTable[39 + *index];
  // Adds shifted parts of the step instead of multiplying, so each part is truncated by itself.
  // With step 7 and code 4 this gives 0 + 7 = 7. The step belongs to the index held before this
  // code; the index moves afterwards.
  int diff = step >> 3;
  if (code & 4) diff += step;
  if (code & 2) diff += step >> 1;
  if (code & 1) diff += step >> 2;
  *predictor = std::clamp(*predictor + ((code & 8) ? -diff : diff), -32768, 32767);
  *index = std::clamp(*index + kAdjust[code], 0, 88);
  return static_cast<int16_t>(*predictor);
}

// Keeps the low 8 bits of each random word. Seeded by the caller, so every decoder path sees the
// same bytes.
std::vector<uint8_t> Bytes(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out(count);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random());
  return out;
}

// Every path against the plain decoder: random words and words of all-positive and all-negative
// codes, whose running sums saturate.
TEST(ImaKernels, MatchPlainDecodingOfStereoAndDualBlocks) {
  for (const KernelPath path : {KernelPath::kScalar, KernelPath::kSse2, KernelPath::kAvx2}) {
  // Skips a path that the processor lacks or that has been switched off.
  if (!KernelPathSupported(path)) continue;
  for (const int words : {0, 1, 2, 63, 255}) {
    for (const int startIndex : {0, 40, 88}) {
     for (const uint8_t fill : {uint8_t{0}, uint8_t{0x77}, uint8_t{0xFF}}) {
      SCOPED_TRACE(::testing::Message() << "path " << static_cast<int>(path) << " words " << words << " index "
                                        << startIndex << " fill " << int(fill));
      auto a = Bytes(static_cast<size_t>(words) * 8, static_cast<uint32_t>(words));
      // Fill 0 keeps the random bytes. 0x77 makes both nibbles code 7, the largest rise, and 0xFF
      // makes them code 15, the largest fall.
      if (fill != 0) std::fill(a.begin(), a.end(), fill);
      // Stereo: left word, right word.
      ImaPairState state;
      // The channels start from different indices (except at 40, where the right one is 48) and
      // different predictors, the right one already at its upper limit. Swapped channels or a late
      // clamp then show up.
      state.index[0] = startIndex;
      // The mirrored index moves the channels to opposite ends of the table: 0 pairs with 88.
      state.index[1] = 88 - startIndex;
      state.predictor[0] = -1000;
      state.predictor[1] = 32767;
      std::vector<int16_t> frames(16 * static_cast<size_t>(words));
      DecodeImaStereoBlockVector(&state, a.data(), a.data() + a.size(), frames.data(), path);
      int index[2] = {startIndex, 88 - startIndex};
      int predictor[2] = {-1000, 32767};
      for (int w = 0; w < words; ++w) {
        for (int c = 0; c < 2; ++c) {
          for (int k = 0; k < 8; ++k) {
            // Each group of 8 bytes holds four for the left channel and four for the right, low
            // nibble first. Group 1, right channel, code 5 is the high nibble of byte 8 + 4 + 2 =
            // 14, and it lands in output 16 + 10 + 1 = 27.
            const int code = (a[8 * w + 4 * c + k / 2] >> (4 * (k & 1))) & 15;
            ASSERT_EQ(frames[16 * w + 2 * k + c], ReferenceIma(&index[c], &predictor[c], code));
          }
        }
      }
      // The state left behind has to match too, so that a decoder can carry on from it.
      EXPECT_EQ(state.index[0], index[0]);
      EXPECT_EQ(state.index[1], index[1]);
      EXPECT_EQ(state.predictor[0], predictor[0]);
      EXPECT_EQ(state.predictor[1], predictor[1]);

      // Dual mono: the same bytes split into two streams.
      const uint8_t* sa = a.data();
      // The first half of the buffer is one stream and the second half the other, 4 bytes per word
      // each. The interleaving of the stereo case plays no part here.
      const uint8_t* sb = a.data() + 4 * words;
      ImaPairState dual;
      // The predictors are left at their initial zero, which the reference below starts from as
      // well.
      dual.index[0] = dual.index[1] = startIndex;
      std::vector<int16_t> da(8 * static_cast<size_t>(words)), db(8 * static_cast<size_t>(words));
      // Only the first stream has an end pointer; the second is read for the same length.
      DecodeImaMonoBlocksVector(&dual, sa, sa + 4 * words, da.data(), sb, db.data(), path);
      int ia = startIndex, ib = startIndex, pa = 0, pb = 0;
      for (int i = 0; i < 8 * words; ++i) {
        ASSERT_EQ(da[i], ReferenceIma(&ia, &pa, (sa[i / 2] >> (4 * (i & 1))) & 15));
        ASSERT_EQ(db[i], ReferenceIma(&ib, &pb, (sb[i / 2] >> (4 * (i & 1))) & 15));
      }
      EXPECT_EQ(dual.index[0], ia);
      EXPECT_EQ(dual.index[1], ib);
      EXPECT_EQ(dual.predictor[0], pa);
      EXPECT_EQ(dual.predictor[1], pb);
     }
    }
  }
  }
}

TEST(ImaKernels, EdgeCodesAndOutOfRangeIndices) {
  // With index 200 clamped to 88, code 0 gives 32767 >> 3 = 4095 and the index falls to 87. With
  // -5 clamped to 0, code 4 gives 7 and the index rises by 2. Without the clamp both would read
  // outside the steps.
  struct Case {
    int32_t index, predictor;
    uint8_t code;
    int32_t sample, nextIndex;
  } cases[] = {
      {88, 30000, 0x7, 32767, 88},    // saturates, index stays at the top
      {0, 0, 0x8, 0, 0},              // step 7: diff 0, index stays at the bottom
      {200, 0, 0x0, 32767 >> 3, 87},  // a header index past the table is clamped to 88 first
      {-5, 0, 0x4, 7 + (7 >> 3), 2},  // and a negative one to 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "index " << c.index << " code " << int(c.code));
    // The code in the first nibble of the left word; the other nibbles and the right word are 0.
    uint8_t words[8] = {c.code, 0, 0, 0, 0, 0, 0, 0};
    int16_t out[16];
    ImaPairState state;
    state.index[0] = c.index;
    state.predictor[0] = c.predictor;
    // No path is named, so the function's default is used.
    DecodeImaStereoBlockVector(&state, words, words + 8, out);
    EXPECT_EQ(out[0], c.sample);
    // The reference indexes the table directly, so the out-of-range header index has to be clamped
    // by hand first.
    int index = std::clamp(c.index, 0, 88), predictor = c.predictor;
    ReferenceIma(&index, &predictor, c.code);
    EXPECT_EQ(index, c.nextIndex);

    ImaPairState dual;
    dual.index[0] = dual.index[1] = c.index;
    dual.predictor[0] = dual.predictor[1] = c.predictor;
    int16_t a[8], b[8];
    // Both streams read the same four bytes from equal states, so the two results must agree.
    DecodeImaMonoBlocksVector(&dual, words, words + 4, a, words, b);
    EXPECT_EQ(a[0], c.sample);
    EXPECT_EQ(b[0], c.sample);
  }
}

// ---- Microsoft ADPCM

// The usual Microsoft ADPCM nibble with the arithmetic kept wide.
int16_t ReferenceMs(int64_t* s1, int64_t* s2, int64_t* delta, int64_t c1, int64_t c2, int code) {
  // Turns the nibble into a signed value: 8 to 15 become -8 to -1.
  const int64_t n = code >= 8 ? code - 16 : code;
  // Coefficients count 1/256, so 256 is 1.0. The pair {512, -256} predicts 2 × s1 - s2, a straight
  // line through the last two samples.
  const int64_t predicted = (*s1 * c1 + *s2 * c2) >> 8;
  // Uses the delta from before this nibble. The order of the updates that follow matters as well:
  // s2 must take the old s1 before s1 is replaced.
  const int64_t sample = std::clamp<int64_t>(predicted + n * *delta, -32768, 32767);
  *s2 = *s1;
  *s1 = sample;
  *delta = std::clamp<int64_t>((kMsAdpcmAdaptation[code] * *delta) >> 8, 16, 1 << 24);
  return static_cast<int16_t>(sample);
}

TEST(MsAdpcmKernels, MatchPlainDecodingOfStereoAndQuadBlocks) {
  // The last three pairs sit at the 16-bit limits, where the two products together can reach 2^31
  // and no longer fit a signed 32-bit sum.
  const int16_t coefficients[][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232},
                                     {-32768, -32768}, {32767, 32767}, {-32768, 32767}};
  for (const KernelPath path : {KernelPath::kScalar, KernelPath::kSse2, KernelPath::kAvx2}) {
  if (!KernelPathSupported(path)) continue;
  for (const int bytes : {0, 4, 8, 500}) {
    for (const auto& co : coefficients) {
     // Random codes, and runs of 8 (delta up to its cap, samples at the floor) and of 7.
     for (const uint8_t fill : {uint8_t{0}, uint8_t{0x88}, uint8_t{0x77}}) {
      SCOPED_TRACE(::testing::Message() << "path " << static_cast<int>(path) << " bytes " << bytes << " c1 " << co[0]
                                        << " c2 " << co[1] << " fill " << int(fill));
      // Enough bytes for four streams. The stereo decode uses the first two quarters and the mono
      // decode all four.
      auto a = Bytes(static_cast<size_t>(bytes) * 4, static_cast<uint32_t>(bytes + co[0]));
      if (fill != 0) std::fill(a.begin(), a.end(), fill);
      MsAdpcmLanes lanes;
      int64_t s1[4], s2[4], delta[4];
      // The lanes get different histories and deltas (16, 316, 616 and 916), with lane 0 at the
      // sample floor. A result placed in the wrong lane then cannot pass.
      for (int l = 0; l < 4; ++l) {
        lanes.coefficient1[l] = co[0];
        lanes.coefficient2[l] = co[1];
        lanes.sample1[l] = static_cast<int16_t>(l == 0 ? -32768 : 1000 * l);
        lanes.sample2[l] = static_cast<int16_t>(l == 0 ? -32768 : -500 * l);
        lanes.delta[l] = 16 + 300 * l;
        s1[l] = lanes.sample1[l];
        s2[l] = lanes.sample2[l];
        delta[l] = lanes.delta[l];
      }
      // Saved before the first decode changes the lanes, so the mono decode starts from the same
      // state.
      MsAdpcmLanes quad = lanes;
      std::vector<int16_t> da(2 * static_cast<size_t>(bytes)), db(2 * static_cast<size_t>(bytes));
      // Lanes 0 and 1 are the left and right channels of the first block, lanes 2 and 3 those of
      // the second.
      DecodeMsAdpcmStereoBlocksVector(&lanes, a.data(), a.data() + bytes, da.data(), a.data() + bytes, db.data(), path);
      for (int i = 0; i < bytes; ++i) {
        // In a stereo block the high nibble is the left sample and the low nibble the right one of
        // the same frame.
        ASSERT_EQ(da[2 * i], ReferenceMs(&s1[0], &s2[0], &delta[0], co[0], co[1], a[i] >> 4));
        ASSERT_EQ(da[2 * i + 1], ReferenceMs(&s1[1], &s2[1], &delta[1], co[0], co[1], a[i] & 15));
        ASSERT_EQ(db[2 * i], ReferenceMs(&s1[2], &s2[2], &delta[2], co[0], co[1], a[bytes + i] >> 4));
        ASSERT_EQ(db[2 * i + 1], ReferenceMs(&s1[3], &s2[3], &delta[3], co[0], co[1], a[bytes + i] & 15));
      }
      for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(lanes.sample1[l], s1[l]);
        EXPECT_EQ(lanes.sample2[l], s2[l]);
        EXPECT_EQ(lanes.delta[l], delta[l]);
      }

      const uint8_t* sources[4] = {a.data(), a.data() + bytes, a.data() + 2 * bytes, a.data() + 3 * bytes};
      std::vector<int16_t> out[4];
      int16_t* destinations[4];
      for (int l = 0; l < 4; ++l) {
        out[l].resize(2 * static_cast<size_t>(bytes));
        destinations[l] = out[l].data();
        // The references were advanced by the stereo check, so they go back to the saved start.
        s1[l] = quad.sample1[l];
        s2[l] = quad.sample2[l];
        delta[l] = quad.delta[l];
      }
      // The end pointer belongs to the first source, and the other three are read for the same
      // length.
      DecodeMsAdpcmMonoBlocksVector(&quad, sources, sources[0] + bytes, destinations, path);
      for (int l = 0; l < 4; ++l) {
        for (int i = 0; i < bytes; ++i) {
          // In a mono block the two nibbles follow each other in time, high first: byte 0x3A is
          // code 3 and then code 10, which stands for -6.
          ASSERT_EQ(out[l][2 * i], ReferenceMs(&s1[l], &s2[l], &delta[l], co[0], co[1], sources[l][i] >> 4));
          ASSERT_EQ(out[l][2 * i + 1], ReferenceMs(&s1[l], &s2[l], &delta[l], co[0], co[1], sources[l][i] & 15));
        }
        EXPECT_EQ(quad.delta[l], delta[l]);
        EXPECT_EQ(quad.sample1[l], s1[l]);
        EXPECT_EQ(quad.sample2[l], s2[l]);
      }
     }
    }
  }
  }
}

TEST(MsAdpcmKernels, DeltaFloorCapAndWidePrediction) {
  MsAdpcmLanes lanes;
  // Floor: code 0 adapts by 230/256 and stops at 16.
  lanes.delta[0] = 17;
  DecodeMsAdpcmNibble(&lanes, 0, 0);
  // 230 × 17 is 3910, and shifted by 8 it is 15, so the floor of 16 takes over.
  EXPECT_EQ(lanes.delta[0], 16);
  // A crafted run of code 8 (adaptation 768) drives delta upwards; it stops at 2^24.
  for (int i = 0; i < 100; ++i) DecodeMsAdpcmNibble(&lanes, 1, 8);
  // 768/256 triples the delta on each step, so 100 steps are far more than the cap needs. Code 8
  // subtracts 8 times the delta, which pins the sample to the lower limit.
  EXPECT_EQ(lanes.delta[1], 1 << 24);
  EXPECT_EQ(lanes.sample1[1], -32768);
  // Delta kept in 32 bits: 230 × 4000 >> 8 is 3593, above a 16-bit truncation's reach of the product.
  lanes.delta[2] = 4000;
  DecodeMsAdpcmNibble(&lanes, 2, 1);
  // 920000 >> 8 is 3593. The product needs more than 16 bits although the delta before and after
  // fits.
  EXPECT_EQ(lanes.delta[2], (230 * 4000) >> 8);
  // −32768 × −32768 twice is 2^31: formed wide it predicts 2^23 and saturates high.
  lanes.coefficient1[3] = lanes.coefficient2[3] = -32768;
  lanes.sample1[3] = lanes.sample2[3] = -32768;
  EXPECT_EQ(DecodeMsAdpcmNibble(&lanes, 3, 0), 32767);
  // Empty ranges decode nothing.
  int16_t untouched[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  const uint8_t data[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  const MsAdpcmLanes before = lanes;
  // Start and end are the same pointer. The outputs must stay at 1 and the lanes must keep their
  // bytes.
  DecodeMsAdpcmStereoBlocksVector(&lanes, data, data, untouched, data, untouched);
  const uint8_t* sources[4] = {data, data, data, data};
  int16_t* destinations[4] = {untouched, untouched, untouched, untouched};
  DecodeMsAdpcmMonoBlocksVector(&lanes, sources, data, destinations);
  for (int16_t v : untouched) EXPECT_EQ(v, 1);
  EXPECT_EQ(0, std::memcmp(&before, &lanes, sizeof lanes));
}

// ---- designs and the fixed-point biquad

// The magnitude response of a biquad at a frequency.
double Response(const Biquad& f, double frequency, double rate) {
  // Evaluates the transfer function on the unit circle, with w the angle per sample. The terms cr
  // and ci are the real and imaginary parts of a one-sample delay, c2r and c2i those of two.
  const double w = 2 * M_PI * frequency / rate;
  const double cr = std::cos(w), ci = -std::sin(w), c2r = std::cos(2 * w), c2i = -std::sin(2 * w);
  const double nr = f.b0 + f.b1 * cr + f.b2 * c2r, ni = f.b1 * ci + f.b2 * c2i;
  // The feedback terms are subtracted here because c1 and c2 are added in the recursion: y = b0·x
  // + b1·x1 + b2·x2 + c1·y1 + c2·y2.
  const double dr = 1 - f.c1 * cr - f.c2 * c2r, di = -f.c1 * ci - f.c2 * c2i;
  return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
}

// Compares exactly, since an identity design is expected to write 1 and 0 and not values near
// them. The filter's states are not looked at.
bool IsIdentity(const Biquad& f) {
  return f.b0 == 1.0f && f.b1 == 0.0f && f.b2 == 0.0f && f.c1 == 0.0f && f.c2 == 0.0f;
}

TEST(BiquadDesigns, PeakingAndBandPassShapes) {
  Biquad notch;
  // Takes frequency, gain in dB, bandwidth in octaves and rate, whereas DesignBandPass takes the
  // bandwidth before the frequency. All are floats, so the compiler will not notice a swap.
  DesignPeakingEQ(&notch, 8001.6f, -40.0f, 0.025f, 44100.0f);
  EXPECT_NEAR(20 * std::log10(Response(notch, 8001.6, 44100)), -40.0, 0.01);
  EXPECT_NEAR(Response(notch, 1000, 44100), 1.0, 0.01);
  Biquad band;
  DesignBandPass(&band, 2.0f, 1500.0f, 44100.0f);
  EXPECT_NEAR(Response(band, 1500, 44100), 1.0, 1e-3);
  // Two octaves wide: the edges lie an octave either side, at the half-power points.
  EXPECT_NEAR(Response(band, 750, 44100), std::sqrt(0.5), 0.03);
  EXPECT_NEAR(Response(band, 3000, 44100), std::sqrt(0.5), 0.03);
}

TEST(BiquadDesigns, IdentityCasesAndNonFiniteInputs) {
  // The limit is 0.48 of the rate, and 0.48 × 16000 is 7680, so the second row sits right on it.
  // In the rows where the gain alone is unusual the band-pass gets a normal design, hence the
  // false.
  struct Case {
    const char* name;
    float frequency, gain, bandwidth, rate;
    bool bandPassIdentity;  // the band-pass takes no gain
  } peaking[] = {
      {"positive gain", 1000, 3, 1, 44100, false},       {"at 0.48 rate", 7680, -40, 1, 16000, true},
      {"above 0.48 rate", 8001.6f, -40, 1, 16000, true}, {"NaN gain", 1000, NAN, 1, 44100, false},
      {"NaN bandwidth", 1000, -10, NAN, 44100, true},    {"NaN frequency", NAN, -10, 1, 44100, true},
      {"zero rate", 1000, -10, 1, 0, true},              {"infinite bandwidth", 1000, -10, INFINITY, 44100, true},
  };
  for (const Case& c : peaking) {
    Biquad f;
    // Starts from coefficients that are no identity, so a design that returned early without
    // writing them would fail.
    f.b0 = 0.5f;
    f.c1 = 0.5f;
    f.x1 = 12.0f;
    DesignPeakingEQ(&f, c.frequency, c.gain, c.bandwidth, c.rate);
    EXPECT_TRUE(IsIdentity(f)) << c.name;
    EXPECT_EQ(f.x1, 12.0f) << c.name;  // states are kept
    Biquad g;
    g.b0 = 0.5f;
    DesignBandPass(&g, c.bandwidth, c.frequency, c.rate);
    EXPECT_EQ(IsIdentity(g), c.bandPassIdentity) << c.name;
  }
  // Bandwidths are clamped, and a very deep gain uses A = 10^-4: all finite.
  Biquad f;
  DesignPeakingEQ(&f, 0.0f, -500.0f, 1e-9f, 44100.0f);
  EXPECT_TRUE(std::isfinite(f.b0) && std::isfinite(f.c2));
  DesignBandPass(&f, 1000.0f, 1500.0f, 44100.0f);
  EXPECT_TRUE(std::isfinite(f.b0) && std::isfinite(f.c2) && !IsIdentity(f));
}

TEST(BiquadDesigns, SaturatingConversion) {
  // Fractions are cut toward zero: -1.9 gives -1. Converting a NaN or an out-of-range double
  // directly to an integer is undefined in C++, so these inputs need answers of their own.
  struct Case {
    double in;
    int32_t out;
  } cases[] = {{NAN, 0}, {1e20, INT32_MAX}, {-1e20, INT32_MIN}, {2147483647.9, INT32_MAX}, {-2147483648.0, INT32_MIN},
               {-1.9, -1}, {12.7, 12}, {INFINITY, INT32_MAX}, {-INFINITY, INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(SaturateToInt32(c.in), c.out) << c.in;
}

TEST(BiquadDesigns, FixedStageCarriesErrorAndSaturatesAtFullScale) {
  // Identity in Q16 with error feedback passes the input through exactly.
  FixedBiquad identity{65536, 0, 0, 0, 0};
  for (int32_t v : {-32768, -1, 0, 1, 32767}) EXPECT_EQ(RunFixedBiquad(&identity, v), v);
  // Half gain: the dropped low bits come back through the error word, so the sum over time is kept.
  FixedBiquad half{32768, 0, 0, 0, 0};
  int64_t sum = 0;
  // 3 × 0.5 is 1.5, so the outputs alternate between 1 and 2 as the dropped half returns on the
  // next call. That makes 150 over 100 calls; plain truncation would give 100.
  for (int i = 0; i < 100; ++i) sum += RunFixedBiquad(&half, 3);
  EXPECT_EQ(sum, 150);
  // Full-scale samples with coefficients near their bounds (|c1| < 2, |c2| < 1, unit feed-forward, in
  // Q16) pass 2^31: the stage saturates instead of wrapping.
  FixedBiquad hot{65536, 65536, 65536, 131071, 65535, 32767, 32767, 32767, 32767, 0xFFFF};
  // The five products add up to 393214 × 32767, about 1.29 × 10^10, roughly six times 2^31. The
  // saturated sum shifted by 16 is 32767.
  EXPECT_EQ(RunFixedBiquad(&hot, 32767), INT32_MAX >> 16);
  FixedBiquad cold{65536, 65536, 65536, 131071, 65535, -32768, -32768, -32768, -32768, 0};
  EXPECT_EQ(RunFixedBiquad(&cold, -32768), INT32_MIN >> 16);
  // Wild states (from a corrupted float record) still give a defined, saturated result.
  FixedBiquad wild{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0};
  EXPECT_EQ(RunFixedBiquad(&wild, INT32_MAX), INT32_MAX >> 16);
}

// ---- enhanced 3D

// Filters as a voice's designs make them, with seeded states (quarter-scale y, some wild).
EnhancedKernelParams EnhancedBlock(int16_t* history, uint32_t seed, int32_t delayedEar, int32_t delay) {
  // Records 0 and 1 are the first filters of the left and right ear, records 2 and 3 the second
  // ones. The packing and the kernel depend on this order.
  Biquad records[4];
  DesignPeakingEQ(&records[0], 7000.0f, -40.0f, 0.025f, 44100.0f);
  DesignPeakingEQ(&records[1], 9100.0f, -25.0f, 0.2f, 44100.0f);
  DesignBandPass(&records[2], 12.0f, 1500.0f, 44100.0f);
  DesignBandPass(&records[3], 3.0f, 1500.0f, 44100.0f);
  std::mt19937 random(seed);
  // Goes past the 16-bit range on purpose, so the kernels cannot assume that stored states fit 16
  // bits.
  std::uniform_int_distribution<int32_t> state(-40000, 40000);
  for (Biquad& r : records) {
    r.x1 = static_cast<float>(state(random));
    r.x2 = static_cast<float>(state(random));
    r.y1 = static_cast<float>(state(random));
    r.y2 = static_cast<float>(state(random));
    r.error = state(random) & 0xFFFF;
  }
  const auto line = Noise(128, seed + 1);
  std::memcpy(history, line.data(), sizeof(int16_t) * 128);
  const int32_t write = static_cast<int32_t>(seed % 128);
  // The read index trails the write index by the delay, modulo 128: write 5 and delay 24 give -19,
  // which wraps to 109.
  return PackEnhancedKernelParams(records, history, write, (write - delay) & 127, delayedEar);
}

std::vector<int32_t> EnhancedInput(int frames, uint32_t seed) {
  // One value more than needed, so that the pointer is valid even for zero frames.
  std::vector<int32_t> in(static_cast<size_t>(frames) + 1);
  const auto noise = Noise(in.size(), seed);
  for (size_t i = 0; i < in.size(); ++i) in[i] = noise[i];
  // Values past 16 bits reach the filters whole and the history saturated.
  if (frames > 5) in[3] = 70000, in[4] = -70000;
  return in;
}

// Compares what a run changes: filter states, error words, history indices and gains. Coefficients
// are inputs and are left out.
void ExpectSameBlock(const EnhancedKernelParams& a, const EnhancedKernelParams& b) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a.filters[i].x1, b.filters[i].x1);
    EXPECT_EQ(a.filters[i].x2, b.filters[i].x2);
    EXPECT_EQ(a.filters[i].y1, b.filters[i].y1);
    EXPECT_EQ(a.filters[i].y2, b.filters[i].y2);
    EXPECT_EQ(a.filters[i].error, b.filters[i].error);
  }
  EXPECT_EQ(a.write, b.write);
  EXPECT_EQ(a.read, b.read);
  EXPECT_EQ(a.gains.left, b.gains.left);
  EXPECT_EQ(a.gains.right, b.gains.right);
}

TEST(EnhancedKernel, VectorPathsEqualScalar) {
  for (const KernelPath path : kVectorPaths) {
    for (const int frames : kFrameCounts) {
      for (const int offset : kOffsets) {
        for (const GainRamp& ramp : kRamps) {
          for (const int32_t ear : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << PathName(path) << " frames " << frames << " offset " << offset
                                            << " gain " << ramp.left << "/" << ramp.stepLeft << " ear " << ear);
            const uint32_t seed = static_cast<uint32_t>(frames * 7 + offset);
            int16_t lineA[128], lineB[128];
            // The same seed gives both blocks equal filters and history contents. The lines
            // themselves are separate, because the kernel writes into them.
            EnhancedKernelParams a = EnhancedBlock(lineA, seed, ear, 24 + offset);
            EnhancedKernelParams b = EnhancedBlock(lineB, seed, ear, 24 + offset);
            const auto in = EnhancedInput(frames, seed);
            auto expected = Accumulator(static_cast<size_t>(frames) * 2 + 8, 5);
            auto actual = expected;
            a.input = b.input = in.data();
            a.output = expected.data() + offset;
            b.output = actual.data() + offset;
            a.frames = b.frames = frames;
            a.gains = b.gains = ramp;
            Enhanced3DKernel(&a, KernelPath::kScalar);
            Enhanced3DKernel(&b, path);
            ASSERT_EQ(expected, actual);
            // The history is part of the result, since later frames are read back from it.
            ASSERT_EQ(0, std::memcmp(lineA, lineB, sizeof(lineA)));
            ExpectSameBlock(a, b);
          }
        }
      }
    }
  }
}

// Full-scale ears (saturated filter outputs) with gains near the 32-bit limits: the products pass
// 32 bits before the shift, and every lane's sign correction matters.
TEST(EnhancedKernel, WideGainProductsEqualScalar) {
  // The steps are small against the distance to the 32-bit limits: over the 99 frames none of the
  // gains overflows, so the products are what is tested.
  const GainRamp ramps[] = {
      {INT32_MAX - 4000, INT32_MIN + 4000, -1, 1},
      {-16384, 16384, 37, -37},
      {1 << 24, -(1 << 24), -(1 << 16), 1 << 16},
  };
  for (const KernelPath path : kVectorPaths) {
    for (const GainRamp& ramp : ramps) {
      SCOPED_TRACE(::testing::Message() << PathName(path) << " gain " << ramp.left);
      int16_t lineA[128] = {}, lineB[128] = {};
      EnhancedKernelParams a = EnhancedBlock(lineA, 3, 1, 10);
      // The largest feed-forward coefficients drive both stages to their saturated outputs.
      for (FixedBiquad& f : a.filters) f = FixedBiquad{INT32_MAX, INT32_MAX, INT32_MAX, 0, 0};
      std::memcpy(lineB, lineA, sizeof(lineA));
      EnhancedKernelParams b = a;
      // Copying the block also copied the pointer to the first history line. Without this both
      // runs would write the same memory.
      b.history = lineB;
      std::vector<int32_t> in(99);
      // A pattern of period 3 does not line up with vectors of 4 or 8 lanes, so each lane sees
      // both signs.
      for (size_t i = 0; i < in.size(); ++i) in[i] = i % 3 == 0 ? 32767 : -32768;
      std::vector<int32_t> expected(2 * in.size(), 0), actual = expected;
      a.input = b.input = in.data();
      a.output = expected.data();
      b.output = actual.data();
      a.frames = b.frames = static_cast<int>(in.size());
      a.gains = b.gains = ramp;
      Enhanced3DKernel(&a, KernelPath::kScalar);
      Enhanced3DKernel(&b, path);
      ASSERT_EQ(expected, actual);
      ExpectSameBlock(a, b);
    }
  }
}

// The kernel against the frame-by-frame runner the enhanced path used before it, on a voice's
// designed filters: the same ears, delay, states and gains frame for frame.
TEST(EnhancedKernel, ScalarKernelEqualsFrameByFrameRunner) {
  for (const int32_t ear : {0, 1}) {
    for (const GainRamp& ramp : kRamps) {
      SCOPED_TRACE(::testing::Message() << "ear " << ear << " gain " << ramp.left << "/" << ramp.stepLeft);
      Biquad records[4];
      DesignPeakingEQ(&records[0], 8001.6f, -40.0f, 0.025f, 44100.0f);
      DesignPeakingEQ(&records[1], 6500.0f, -12.0f, 0.4f, 44100.0f);
      DesignBandPass(&records[2], 12.0f, 1500.0f, 44100.0f);
      DesignBandPass(&records[3], 2.0f, 1500.0f, 44100.0f);
      // A state that is not zero makes the first frames depend on the quarter-scale conversion of
      // y.
      records[2].y1 = 5000.0f;
      int16_t lineA[128] = {}, lineB[128] = {};
      lineA[100] = lineB[100] = 1234;
      EnhancedRunner runner;
      runner.Load(records);
      runner.delayLine = lineA;
      runner.write = 5;
      // 5 - 33 is -28, which wraps to 100, the entry set to 1234 above. The delayed ear hears that
      // sample on the first frame.
      runner.read = (5 - 33) & 127;
      runner.delayedEar = ear;
      // Given the unwrapped read index -28; the packing has to wrap it to the runner's 100.
      EnhancedKernelParams block = PackEnhancedKernelParams(records, lineB, 5, 5 - 33, ear);
      const auto in = EnhancedInput(300, 8);
      std::vector<int32_t> expected(600, 0), actual(600, 0);
      GainRamp g = ramp;
      for (int i = 0; i < 300; ++i) {
        // The runner takes finished gains, so the caller steps them before the frame, as the
        // kernel does inside.
        g.left += g.stepLeft;
        g.right += g.stepRight;
        runner.Frame(in[i], g.left, g.right, &expected[2 * i]);
      }
      block.input = in.data();
      block.output = actual.data();
      block.frames = 300;
      block.gains = ramp;
      Enhanced3DKernel(&block, KernelPath::kScalar);
      ASSERT_EQ(expected, actual);
      EXPECT_EQ(0, std::memcmp(lineA, lineB, sizeof(lineA)));
      EXPECT_EQ(block.write, runner.write);
      EXPECT_EQ(block.read, runner.read);
      EXPECT_EQ(block.gains.left, g.left);
      EXPECT_EQ(block.gains.right, g.right);
      Biquad a[4], b[4];
      runner.Store(a);
      // Both ways back to float records must agree, so a voice can go on from either one.
      UnpackEnhancedKernelParams(block, b);
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a[i].y1, b[i].y1);
        EXPECT_EQ(a[i].x2, b[i].x2);
        EXPECT_EQ(a[i].error, b[i].error);
      }
    }
  }
}

// Packing takes the records' formats: notch b in Q14, distance b in Q16, feedback in Q16, quarter-scale
// y-states and distance x-states, saturated (NaN 0); unpacking restores the scaled states.
TEST(EnhancedKernel, PackConvertsRecordsAndUnpackRestoresStates) {
  Biquad records[4];
  for (int i = 0; i < 4; ++i) {
    records[i] = Biquad{};
    records[i].b0 = 0.5f;
    records[i].b1 = -0.25f;
    records[i].b2 = 3.0e9f;  // saturates
    records[i].c1 = 1.5f;
    records[i].c2 = std::nanf("");
    records[i].x1 = 400.0f;
    records[i].x2 = -400.0f;
    records[i].y1 = 1000.0f;
    records[i].y2 = -1e12f;  // saturates
    records[i].error = 0x1234;
  }
  int16_t line[128] = {};
  // Write index 130 wraps to 2 and read index -3 to 125.
  const EnhancedKernelParams block = PackEnhancedKernelParams(records, line, 130, -3, 0);
  EXPECT_EQ(block.write, 2);
  EXPECT_EQ(block.read, 125);
  EXPECT_EQ(block.delayedEar, 0);
  EXPECT_EQ(block.history, line);
  // 0.5 becomes 8192 in Q14 and 32768 in Q16, and 1.5 becomes 98304. The state y1 of 1000 is kept
  // as 250 in both kinds; x1 stays 400 in the notch and becomes 100 in the distance filter, whose
  // input is already at quarter scale.
  struct Case {
    int filter;
    int32_t b0, b1, b2, c1, c2, x1, y1, y2;
  } cases[] = {
      {0, 8192, -4096, INT32_MAX, 98304, 0, 400, 250, INT32_MIN},  // notch: Q14, x as is
      {2, 32768, -16384, INT32_MAX, 98304, 0, 100, 250, INT32_MIN},  // distance filter: Q16, x / 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    const FixedBiquad& f = block.filters[c.filter];
    EXPECT_EQ(f.b0, c.b0);
    EXPECT_EQ(f.b1, c.b1);
    EXPECT_EQ(f.b2, c.b2);
    EXPECT_EQ(f.c1, c.c1);
    EXPECT_EQ(f.c2, c.c2);
    EXPECT_EQ(f.x1, c.x1);
    EXPECT_EQ(f.y1, c.y1);
    EXPECT_EQ(f.y2, c.y2);
    EXPECT_EQ(f.error, 0x1234);
  }
  Biquad back[4] = {};
  UnpackEnhancedKernelParams(block, back);
  // Stored as 400 in one filter and 100 in the other, yet both must come back as 400.
  EXPECT_EQ(back[0].x1, 400.0f);
  EXPECT_EQ(back[2].x1, 400.0f);
  EXPECT_EQ(back[3].x2, -400.0f);
  EXPECT_EQ(back[1].y1, 1000.0f);
  // The target's own default, 1.0, is still there and not the 0.5 that was packed: unpacking
  // writes states alone.
  EXPECT_EQ(back[0].b0, 1.0f);  // coefficients untouched
}

// With no delay the delayed ear hears the sample just stored: saturated in the 16-bit history, whole in
// a wide one; the current ear always hears it whole. Pass-through stages (Q14 and Q16 unity at quarter
// scale) and a gain of 4 × unity give the samples back (32767 comes out as 32768 by the third frame:
// the error words carry the quarter-scale remainders).
TEST(EnhancedKernel, HistoryWidthDecidesTheDelayedSample) {
  struct Case {
    const char* why;
    bool wide;
    int32_t delayedEar;
    int32_t left, right;
  } cases[] = {
      {"16-bit history, left delayed", false, 1, 32768, 70000},
      {"16-bit history, right delayed", false, 0, 70000, 32768},
      {"wide history keeps the sample", true, 1, 70000, 70000},
  };
  for (const KernelPath path : {KernelPath::kScalar, KernelPath::kSse2, KernelPath::kAvx2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.why);
      int16_t line[128] = {};
      int32_t wide[128] = {};
      EnhancedKernelParams block;
      // The stage divides by 65536, so 16384 is a quarter: 70000 becomes 17500, and the gain shift
      // of 12 brings it back to 70000. The saturated 32767 gives 8191.75 per frame; with the
      // remainders carried the stage yields 8191, 8192 and 8192, and 4 × 8192 is 32768.
      block.filters[0] = block.filters[1] = FixedBiquad{16384, 0, 0, 0, 0};
      block.filters[2] = block.filters[3] = FixedBiquad{65536, 0, 0, 0, 0};
      block.history = line;
      // Setting this pointer is what selects the wide history.
      if (c.wide) block.wideHistory = wide;
      // Equal indices mean a delay of zero, which works because the kernel stores a sample before
      // it reads one.
      block.write = block.read = 9;
      block.delayedEar = c.delayedEar;
      const int32_t in[3] = {70000, 70000, 70000};
      int32_t out[6] = {};
      block.input = in;
      block.output = out;
      block.frames = 3;
      block.gains = {16384, 16384, 0, 0};
      Enhanced3DKernel(&block, path);
      // Looks at the third frame, by which time the remainders have settled as described.
      EXPECT_EQ(out[4], c.left);
      EXPECT_EQ(out[5], c.right);
      EXPECT_EQ(block.write, 12);
    }
  }
}

// The kernel's definition frame by frame on the public fixed-point stage: store and read the
// history, run each ear's two filters, step the gains, add (gain × ear) >> 12.
void EnhancedByDefinition(EnhancedKernelParams* b) {
  for (int i = 0; i < b->frames; ++i) {
    const int32_t x = b->input[i];
    int32_t delayed;
    if (b->wideHistory) {
      // The store has to come before the read. With a delay of 0 both touch the same entry, and
      // the old sample would be heard otherwise.
      b->wideHistory[b->write & 127] = x;
      delayed = b->wideHistory[b->read & 127];
    } else {
      b->history[b->write & 127] = static_cast<int16_t>(std::clamp(x, -32768, 32767));
      delayed = b->history[b->read & 127];
    }
    b->write = (b->write + 1) & 127;
    b->read = (b->read + 1) & 127;
    // A non-zero delayedEar gives the delayed sample to the left ear, and 0 gives it to the right.
    // Filters 0 and 2 form the left chain, 1 and 3 the right, and the inner call runs first.
    const int32_t left = RunFixedBiquad(&b->filters[2], RunFixedBiquad(&b->filters[0], b->delayedEar ? delayed : x));
    const int32_t right = RunFixedBiquad(&b->filters[3], RunFixedBiquad(&b->filters[1], b->delayedEar ? x : delayed));
    b->gains.left += b->gains.stepLeft;
    b->gains.right += b->gains.stepRight;
    // Shifts by 12 and not by 14 because the filter outputs are at quarter scale. The result is
    // added to what the output already holds.
    b->output[2 * i] += static_cast<int32_t>((int64_t{b->gains.left} * left) >> 12);
    b->output[2 * i + 1] += static_cast<int32_t>((int64_t{b->gains.right} * right) >> 12);
  }
}

// Every path against the definition, sample for sample, over the filter kinds the kernel treats
// apart (designed coefficients, feed-forward coefficients past 2^18, coefficients past 2^29, error
// words outside 0..65535, inputs that saturate the stages), both history widths, delays shorter and
// longer than the kernel's runs of 64 frames, and runs that end inside and at the edge of one.
TEST(EnhancedKernel, EveryPathEqualsTheFrameByFrameDefinition) {
  enum Kind { kDesigned, kLargeFeedForward, kHuge, kWildError, kSaturating };
  const char* const kKindNames[] = {"designed", "large feed-forward", "huge", "wild error", "saturating"};
  for (const KernelPath path : {KernelPath::kScalar, KernelPath::kSse2, KernelPath::kAvx2}) {
    if (!KernelPathSupported(path)) continue;
    for (const Kind kind : {kDesigned, kLargeFeedForward, kHuge, kWildError, kSaturating}) {
      for (const bool wide : {false, true}) {
        // Under 64 a run reads back samples that it stored itself, at 64 it just stops doing so,
        // and 127 is the longest delay the line can hold.
        for (const int32_t delay : {0, 1, 40, 64, 100, 127}) {
          for (const int frames : {1, 2, 63, 64, 65, 130, 300}) {
            for (const int32_t ear : {0, 1}) {
              SCOPED_TRACE(::testing::Message() << static_cast<int>(path) << " " << kKindNames[kind]
                                              << (wide ? " wide" : "") << " delay " << delay << " frames " << frames
                                              << " ear " << ear);
              const uint32_t seed = static_cast<uint32_t>(frames * 131 + delay * 7 + ear);
              int16_t lineA[128], lineB[128];
              EnhancedKernelParams a = EnhancedBlock(lineA, seed, ear, delay);
              if (kind == kLargeFeedForward) {
                // 300000 and -500000 lie past 2^18 = 262144, while 260000 is just under it.
                for (FixedBiquad& f : a.filters) f.b0 = 300000, f.b1 = -500000, f.b2 = 260000;
              } else if (kind == kHuge) {
                // Changes a single filter, so the kernel has to notice one odd coefficient among
                // normal ones.
                a.filters[1].c2 = -(1 << 30);
              } else if (kind == kWildError) {
                a.filters[3].error = -70000;
              }
              std::memcpy(lineB, lineA, sizeof(lineA));
              int32_t wideA[128], wideB[128];
              // Spreads values over about ±70000, past 16 bits, so that a wide history cut to 16
              // bits would show.
              for (int i = 0; i < 128; ++i) wideA[i] = wideB[i] = (i * 40503) % 140000 - 70000;
              EnhancedKernelParams b = a;
              // The copied block still points to the first line, so it is redirected before either
              // run. The wide pointers are set separately below.
              b.history = lineB;
              if (wide) a.wideHistory = wideA, b.wideHistory = wideB;
              auto in = EnhancedInput(frames, seed);
              if (kind == kSaturating) {
                // Every third input is a 32-bit limit, with the sign alternating: 0 is the
                // minimum, 3 the maximum, 6 the minimum again.
                for (size_t i = 0; i < in.size(); i += 3) in[i] = i % 2 ? INT32_MAX : INT32_MIN;
              }
              auto expected = Accumulator(static_cast<size_t>(frames) * 2, 9);
              auto actual = expected;
              a.input = b.input = in.data();
              a.output = expected.data();
              b.output = actual.data();
              a.frames = b.frames = frames;
              // The two sides have different gains and steps, so a left and right mix-up cannot
              // cancel out.
              a.gains = b.gains = GainRamp{9000, 20000, 3, -11};
              EnhancedByDefinition(&a);
              Enhanced3DKernel(&b, path);
              ASSERT_EQ(expected, actual);
              ASSERT_EQ(0, std::memcmp(lineA, lineB, sizeof(lineA)));
              // Both histories are compared whichever is in use, so a write to the idle one fails
              // too.
              ASSERT_EQ(0, std::memcmp(wideA, wideB, sizeof(wideA)));
              ExpectSameBlock(a, b);
            }
          }
        }
      }
    }
  }
}

TEST(EnhancedKernel, EmptyRangeTouchesNothing) {
  for (const KernelPath path : {KernelPath::kScalar, KernelPath::kSse2, KernelPath::kAvx2}) {
    int16_t line[128] = {};
    EnhancedKernelParams block = EnhancedBlock(line, 4, 1, 3);
    const EnhancedKernelParams before = block;
    int32_t out[4] = {1, 2, 3, 4};
    const int32_t in[1] = {500};
    block.input = in;
    block.output = out;
    block.frames = 0;
    // The steps are non-zero, so a single early step would turn 100 into 105.
    block.gains = {100, 100, 5, 5};
    Enhanced3DKernel(&block, path);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(block.write, before.write);
    EXPECT_EQ(block.gains.left, 100);
    EXPECT_EQ(block.filters[0].y1, before.filters[0].y1);
  }
}

// ---- the voice mixers through the kernels

// Renders voices of noise (half scale, so the bus does not clip) through gain changes, pitch,
// panning and an end fade in odd-sized buffers; the output must not depend on the path.
std::vector<int16_t> RenderVoices(bool vectorUnit) {
  // The switch applies to the whole process, so it is set before voices exist and restored at the
  // end.
  ForceVectorUnitOff(!vectorUnit);
  std::vector<int16_t> mono = Noise(6000, 11), stereo = Noise(12000, 12);
  for (int16_t& v : mono) v = static_cast<int16_t>(v / 4);
  for (int16_t& v : stereo) v = static_cast<int16_t>(v / 4);
  std::vector<int16_t> all;
  {
    // The inner scope ends the rig and its voices before the switch is restored.
    testing::DriverRig rig;
    // The voices mix one and two channels, two of them at rates of their own, so that plain and
    // resampled mixing both take part.
    DriverCallbackSource* a = rig.NewVoice(1);
    DriverCallbackSource* b = rig.NewVoice(2);
    DriverCallbackSource* c = rig.NewVoice(1, 32000);
    DriverCallbackSource* d = rig.NewVoice(2, 22050);
    const float position[3] = {0.4f, 0.0f, 1.0f};
    a->Set3DParameter(kSourcePosition, position);
    c->Set3DParameter(kSourcePosition, position);
    // Sizes are in bytes: 2 per mono frame and 4 per stereo frame.
    a->QueueBuffer(mono.data(), 4000 * 2);
    b->QueueBuffer(stereo.data(), 3000 * 4);
    // Starts 6000 samples in, which is frame 3000, right where the first buffer ended. The odd
    // length of 1001 puts the end off any vector border.
    b->QueueBuffer(stereo.data() + 6000, 1001 * 4);
    c->QueueBuffer(mono.data() + 1000, 4999 * 2);
    d->QueueBuffer(stereo.data(), 2500 * 4);
    for (DriverCallbackSource* v : {a, b, c, d}) v->Play();
    c->SetPitch(1.3f);
    const int sizes[] = {333, 512, 77, 1024, 16, 1000};
    for (size_t i = 0; i < std::size(sizes); ++i) {
      // Gains change between two renders, so the following buffers contain ramps and not just
      // constant gains.
      if (i == 1) a->SetGain(0.3f), b->SetGain(0.7f), d->SetGain(0.999f);
      if (i == 3) a->SetGain(1.0f), c->SetGain(0.25f);
      const std::vector<int16_t> out = rig.Render(sizes[i]);
      all.insert(all.end(), out.begin(), out.end());
    }
  }
  ForceVectorUnitOff(false);
  return all;
}

TEST(KernelDispatch, VoiceMixersGiveTheSameOutputOnEveryPath) {
  const std::vector<int16_t> scalar = RenderVoices(false);
  const std::vector<int16_t> vector = RenderVoices(true);
  ASSERT_EQ(scalar.size(), vector.size());
  EXPECT_EQ(scalar, vector);
  size_t nonZero = 0;
  for (int16_t v : scalar) nonZero += v != 0;
  // Guards against two silent renders, which would be equal as well.
  EXPECT_GT(nonZero, scalar.size() / 2);
}

// ---- dispatch

TEST(KernelDispatch, ForcedOffRunsScalar) {
  ForceVectorUnitOff(true);
  EXPECT_EQ(ActiveKernelPath(), KernelPath::kScalar);
  // The support query obeys the switch too, so loops that ask it skip the vector paths while it is
  // off.
  EXPECT_FALSE(KernelPathSupported(KernelPath::kAvx2));
  // Restored before the remaining checks; otherwise the tests that follow would run on the scalar
  // path.
  ForceVectorUnitOff(false);
#if defined(__x86_64__)
  // SSE2 belongs to the x86-64 baseline, so a vector path must exist there. Other processors get
  // no such promise.
  EXPECT_NE(ActiveKernelPath(), KernelPath::kScalar);
  EXPECT_TRUE(KernelPathSupported(KernelPath::kSse2));
#endif
}

}  // namespace
}  // namespace wux
