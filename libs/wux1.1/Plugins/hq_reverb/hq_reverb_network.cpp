/*
 * Runs the reverb's feedback delay network in two forms: PortableNetwork works frame by frame with
 * 32-bit lines and 64-bit sums, VectorNetwork in short runs with 16-bit lines and four-lane
 * arithmetic. In both, the filtered input enters the main line, whose taps feed the early echoes
 * and four late lines; the late signals pass damping and an all-pass, are mixed and go back into
 * the lines. Allocate lays out the lines in one block and sets the offsets, so it has to succeed
 * before Render can produce reverb. Filter states and line positions carry over from one Render
 * call to the next.
 */
#include "libs/wux1.1/Plugins/hq_reverb/hq_reverb_network.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "libs/wux1.1/src/wux_memory.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace wux {
namespace {

// The all-pass line each late line goes through.
constexpr int32_t kAllPassOfLate[4] = {1, 3, 0, 2};

int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); }

// The two cascaded one-pole stages over the summed input; the main line's next sample.
int64_t InputStage(HqReverbFilterState& s, int32_t lowPass, int64_t left, int64_t right) {
  // The channels are added without halving. With a coefficient of 8192 and both states 0, a sum of
  // 1000 becomes 500 after the first stage and 250 after the second.
  int64_t x = left + right;
  x += ((s.inputStage[0] - x) * lowPass) >> 14;
  s.inputStage[0] = x;
  x += ((s.inputStage[1] - x) * lowPass) >> 14;
  s.inputStage[1] = x;
  return x;
}

// Four 32-bit lanes. Mul keeps the low 32 bits of each product: the kernels only multiply 16-bit
// line samples or values a few bits wider by 16-bit coefficients, so nothing is lost.
#if defined(__SSE2__)
struct V4 {
  __m128i v;
};
inline V4 Load(const int32_t* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
inline void Store(int32_t* p, V4 a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v); }
inline V4 Splat(int32_t x) { return {_mm_set1_epi32(x)}; }
inline V4 Add(V4 a, V4 b) { return {_mm_add_epi32(a.v, b.v)}; }
inline V4 Sub(V4 a, V4 b) { return {_mm_sub_epi32(a.v, b.v)}; }
inline V4 Mul(V4 a, V4 b) {
  // SSE2 has no 32-bit multiply that keeps the low halves, so even and odd lanes are multiplied
  // separately as unsigned and interleaved again. The low 32 bits are the same for signed and
  // unsigned factors.
  const __m128i even = _mm_mul_epu32(a.v, b.v);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a.v, 32), _mm_srli_epi64(b.v, 32));
  return {_mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                             _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)))};
}
template <int kBits>
inline V4 Shr(V4 a) {
  // An arithmetic shift, which rounds towards minus infinity like >> in the portable network: -1
  // stays -1. The count is a template argument because the NEON intrinsic needs a constant.
  return {_mm_srai_epi32(a.v, kBits)};
}
#elif defined(__ARM_NEON)
struct V4 {
  int32x4_t v;
};
inline V4 Load(const int32_t* p) { return {vld1q_s32(p)}; }
inline void Store(int32_t* p, V4 a) { vst1q_s32(p, a.v); }
inline V4 Splat(int32_t x) { return {vdupq_n_s32(x)}; }
inline V4 Add(V4 a, V4 b) { return {vaddq_s32(a.v, b.v)}; }
inline V4 Sub(V4 a, V4 b) { return {vsubq_s32(a.v, b.v)}; }
inline V4 Mul(V4 a, V4 b) { return {vmulq_s32(a.v, b.v)}; }
template <int kBits>
inline V4 Shr(V4 a) {
  return {vshrq_n_s32(a.v, kBits)};
}
#else
struct V4 {
  int32_t v[4];
};
inline V4 Load(const int32_t* p) { return {{p[0], p[1], p[2], p[3]}}; }
inline void Store(int32_t* p, V4 a) { std::memcpy(p, a.v, sizeof(a.v)); }
inline V4 Splat(int32_t x) { return {{x, x, x, x}}; }
template <typename Op>
inline V4 Lanes(V4 a, V4 b, Op op) {
  return {{op(a.v[0], b.v[0]), op(a.v[1], b.v[1]), op(a.v[2], b.v[2]), op(a.v[3], b.v[3])}};
}
inline V4 Add(V4 a, V4 b) { return Lanes(a, b, [](int32_t x, int32_t y) { return x + y; }); }
inline V4 Sub(V4 a, V4 b) { return Lanes(a, b, [](int32_t x, int32_t y) { return x - y; }); }
inline V4 Mul(V4 a, V4 b) { return Lanes(a, b, [](int32_t x, int32_t y) { return x * y; }); }
template <int kBits>
inline V4 Shr(V4 a) {
  return {{a.v[0] >> kBits, a.v[1] >> kBits, a.v[2] >> kBits, a.v[3] >> kBits}};
}
#endif

// Has to be a multiple of 4, since the kernels step through whole arrays of this length four lanes
// at a time.
constexpr int32_t kRun = 16;  // frames per vector kernel run

}  // namespace

// ---- 32-bit lines

void PortableNetwork::Free() {
  HostFree(storage_);
  // Render tests just this pointer; the entries of lines_ still point into the old block until the
  // next Allocate.
  storage_ = nullptr;
  total_ = 0;
}

bool PortableNetwork::Allocate(float sampleRate) {
  int64_t total = 0;
  int32_t sizes[kHqReverbLineCount];
  for (int32_t i = 0; i < kHqReverbLineCount; ++i) {
    sizes[i] = PortableLineSize(i, sampleRate);
    total += sizes[i];
  }
  // With an unchanged total the memory, the filter states and thus the sounding tail are kept.
  // 44100 and 48000 Hz round up to the same powers of two, so a switch between them lands here
  // without a new allocation.
  if (total != total_ || !storage_) {
    Free();
    storage_ = static_cast<int32_t*>(HostAlloc(static_cast<size_t>(total) * sizeof(int32_t), __FILE__, "Configure"));
    if (!storage_) return false;
    std::memset(storage_, 0, static_cast<size_t>(total) * sizeof(int32_t));
    total_ = total;
    state_ = {};
    write_ = 0;
  }
  int32_t* line = storage_;
  for (int32_t i = 0; i < kHqReverbLineCount; ++i) {
    sizes_[i] = sizes[i];
    // Valid because PortableLineSize returns powers of two; the mask replaces a modulo on every
    // access.
    masks_[i] = static_cast<uint32_t>(sizes[i] - 1);
    lines_[i] = line;
    line += sizes[i];
  }
  for (int32_t i = 0; i < 4; ++i) {
    // Set even when the memory was kept, as the rate may have changed within the same line sizes.
    earlyOffsets_[i] = EarlyOffset(i, sampleRate);
    allPassOffsets_[i] = AllPassOffset(i, sampleRate);
  }
  return true;
}

void PortableNetwork::Render(const HqReverbCoefficients& c, const int32_t* input, int32_t* output, int32_t frames) {
  if (!storage_) {
    std::memset(output, 0, static_cast<size_t>(frames) * 2 * sizeof(int32_t));
    return;
  }
  const auto at = [this](int32_t line, int32_t back) -> int64_t {
    // The unsigned difference wraps correctly below zero: write_ 5, 66 back in a line of 128 gives
    // slot 67.
    return lines_[line][(write_ - static_cast<uint32_t>(back)) & masks_[line]];
  };
  const auto put = [this](int32_t line, int64_t value) { lines_[line][write_ & masks_[line]] = Clamp32(value); };
  for (int32_t f = 0; f < frames; ++f) {
    // Both input samples are taken before this frame's output is stored, so input and output may
    // be the same buffer.
    const int64_t inL = input[2 * f];
    const int64_t inR = input[2 * f + 1];
    // Written before any tap is read, so a tap of 0 hears the current frame. The other lines are
    // read before they are written.
    put(kMainLine, InputStage(state_, c.lowPass, inL, inR));

    const int64_t reflection = at(kMainLine, c.reflectionTap);
    int64_t ref[4];
    for (int32_t i = 0; i < 4; ++i) ref[i] = (c.early[i] * at(kEarlyLine0 + i, earlyOffsets_[i])) >> 14;
    // Half the sum of the echoes minus a line's own echo scatters the four without changing their
    // energy: 8, 0, 0, 0 comes back as -4, 4, 4, 4, and both sets have a square sum of 64.
    const int64_t earlyOut = reflection + ((ref[0] + ref[1] + ref[2] + ref[3]) >> 1);
    for (int32_t i = 0; i < 4; ++i) put(kEarlyLine0 + i, earlyOut - ref[i]);
    const int64_t earlyL = earlyOut - ref[0];
    const int64_t earlyR = earlyOut - ref[1];

    int64_t y[4];
    for (int32_t i = 0; i < 4; ++i) {
      int64_t d = ((c.late[i] * at(kLateLine0 + i, c.lateLengths[i])) >> 12) +
                  ((c.densityGain * at(kMainLine, c.lateTaps[i])) >> 14);
      // The state is the previous damped value; a coefficient of 0 leaves d as it is.
      d += (c.damping[i] * (state_.damping[i] - d)) >> 12;
      state_.damping[i] = d;
      // The table is a permutation, so each all-pass line is read and written once per frame.
      const int32_t a = kAllPassOfLate[i];
      y[i] = ((c.allPass[a] * at(kAllPassLine0 + a, allPassOffsets_[a])) >> 12) - ((d * c.allPassFeed) >> 12);
      // Stores d plus the fed-back output, so y[i] has to be computed first.
      put(kAllPassLine0 + a, d + ((c.allPassFeed * y[i]) >> 12));
    }
    // The four sums are orthogonal to each other, and with the factor x already in late[] they
    // keep the energy, leaving the decay gains to shrink the tail. With mix 2048, y = 100, 0, 0, 0
    // gives 100, 100, -100, -100, and x = 0.5 brings the square sum back to 100².
    const int64_t m = c.mix;
    const int64_t late0 = y[2] + ((m * (y[0] + y[3] - y[1])) >> 11);
    const int64_t lateL = y[0] + ((m * (y[1] + y[3] - y[2])) >> 11);
    const int64_t late2 = y[3] + ((m * (-y[1] - y[0] - y[2])) >> 11);
    const int64_t lateR = y[1] + ((m * (y[2] + y[3] - y[0])) >> 11);
    put(kLateLine0, late0);
    put(kLateLine0 + 1, lateL);
    put(kLateLine0 + 2, late2);
    put(kLateLine0 + 3, lateR);
    // One counter serves all lines and moves after the last write of the frame; moving it earlier
    // would shift the later reads and writes by one sample.
    ++write_;

    // Signal times a Q12 gain, shifted back once here and once more after the wet gain below.
    const int64_t wetL = (earlyL * c.earlyGain + lateL * c.lateGain) >> 12;
    const int64_t wetR = (earlyR * c.earlyGain + lateR * c.lateGain) >> 12;
    output[2 * f] = Clamp32((c.dry * inL + c.wet * wetL) >> 12);
    output[2 * f + 1] = Clamp32((c.dry * inR + c.wet * wetR) >> 12);
  }
}

// ---- 16-bit lines

void VectorNetwork::Free() {
  HostFree(block_);
  block_ = nullptr;
  storage_ = nullptr;
  total_ = 0;
}

bool VectorNetwork::Allocate(float sampleRate) {
  int64_t total = 0;
  int32_t sizes[kHqReverbLineCount];
  for (int32_t i = 0; i < kHqReverbLineCount; ++i) {
    sizes[i] = VectorLineSize(i, sampleRate);
    total += sizes[i];
  }
  if (total != total_ || !storage_) {
    Free();
    constexpr size_t kAlign = 32;
    const size_t bytes = static_cast<size_t>(total) * sizeof(int16_t);
    // The spare 32 bytes leave room to move the start up to an aligned address: 0x1010 becomes
    // 0x1020. block_ keeps the original pointer, because that is the one to free.
    block_ = HostAlloc(bytes + kAlign, __FILE__, "Configure");
    if (!block_) return false;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(block_) + kAlign - 1) & ~uintptr_t{kAlign - 1};
    storage_ = reinterpret_cast<int16_t*>(aligned);
    std::memset(storage_, 0, bytes);
    total_ = total;
    state_ = {};
    std::fill(std::begin(positions_), std::end(positions_), 0);
  }
  int16_t* line = storage_;
  for (int32_t i = 0; i < kHqReverbLineCount; ++i) {
    sizes_[i] = sizes[i];
    lines_[i] = line;
    line += sizes[i];
    // A kept block may be divided differently at the new rate, so an old position could lie past
    // the end of its line.
    positions_[i] %= sizes[i];
  }
  // The longest time over 5 is the first late line at density 0, the shortest a late line gets.
  int32_t shortest = static_cast<int32_t>(HqReverbLineMaxSeconds(kLateLine0) / 5.0 * sampleRate);
  for (int32_t i = 0; i < 4; ++i) {
    earlyOffsets_[i] = EarlyOffset(i, sampleRate);
    allPassOffsets_[i] = AllPassOffset(i, sampleRate);
    shortest = std::min({shortest, earlyOffsets_[i], allPassOffsets_[i]});
  }
  // A run must not read a line sample that the same run writes.
  runLength_ = std::clamp(shortest, 1, kRun);
  return true;
}

void VectorNetwork::Gather(int32_t line, int32_t back, int32_t count, int32_t* out) const {
  const int32_t size = sizes_[line];
  // Sizes are not powers of two here, so the index wraps by comparison: position 5, 66 back in a
  // line of 96 gives 35. The clamp keeps an overlong tap inside the line.
  int32_t index = positions_[line] - std::clamp(back, 0, size - 1);
  if (index < 0) index += size;
  const int16_t* samples = lines_[line];
  for (int32_t j = 0; j < count; ++j) {
    out[j] = samples[index];
    if (++index == size) index = 0;
  }
}

void VectorNetwork::Scatter(int32_t line, const int32_t* values, int32_t count) {
  const int32_t size = sizes_[line];
  int32_t index = positions_[line];
  int16_t* samples = lines_[line];
  for (int32_t j = 0; j < count; ++j) {
    // Saturates to 16 bits, so what circulates is limited to that range. The position is not
    // moved; RenderRun does that for all lines together.
    samples[index] = Clamp16(values[j]);
    if (++index == size) index = 0;
  }
}

void VectorNetwork::Render(const HqReverbCoefficients& c, const int32_t* input, int32_t* output, int32_t frames) {
  if (!storage_) {
    // Without lines the input passes through dry, where the portable network gives silence.
    // memmove allows both pointers to be the same buffer.
    std::memmove(output, input, static_cast<size_t>(frames) * 2 * sizeof(int32_t));
    return;
  }
  for (int32_t done = 0; done < frames;) {
    const int32_t run = std::min(runLength_, frames - done);
    RenderRun(c, input + 2 * done, output + 2 * done, run);
    done += run;
  }
}

void VectorNetwork::RenderRun(const HqReverbCoefficients& c, const int32_t* input, int32_t* output, int32_t n) {
  // The kernels work on all 16 entries even if n is smaller, so the arrays that Gather fills only
  // up to n start as zeros; just the first n results are stored.
  alignas(16) int32_t main[kRun] = {};
  for (int32_t j = 0; j < n; ++j) main[j] = Clamp32(InputStage(state_, c.lowPass, input[2 * j], input[2 * j + 1]));
  Scatter(kMainLine, main, n);

  alignas(16) int32_t reflection[kRun] = {};
  alignas(16) int32_t early[4][kRun] = {};
  alignas(16) int32_t earlyL[kRun];
  alignas(16) int32_t earlyR[kRun];
  Gather(kMainLine, c.reflectionTap, n, reflection);
  for (int32_t i = 0; i < 4; ++i) Gather(kEarlyLine0 + i, earlyOffsets_[i], n, early[i]);
  for (int32_t k = 0; k < kRun; k += 4) {
    V4 ref[4];
    for (int32_t i = 0; i < 4; ++i) ref[i] = Shr<14>(Mul(Splat(c.early[i]), Load(early[i] + k)));
    const V4 out = Add(Load(reflection + k), Shr<1>(Add(Add(ref[0], ref[1]), Add(ref[2], ref[3]))));
    for (int32_t i = 0; i < 4; ++i) Store(early[i] + k, Sub(out, ref[i]));
    Store(earlyL + k, Sub(out, ref[0]));
    Store(earlyR + k, Sub(out, ref[1]));
  }
  // The echoes of all four lines were gathered above, so these writes cannot disturb them.
  for (int32_t i = 0; i < 4; ++i) Scatter(kEarlyLine0 + i, early[i], n);

  alignas(16) int32_t d[4][kRun] = {};
  alignas(16) int32_t tap[kRun] = {};
  for (int32_t i = 0; i < 4; ++i) {
    Gather(kLateLine0 + i, c.lateLengths[i], n, d[i]);
    Gather(kMainLine, c.lateTaps[i], n, tap);
    for (int32_t k = 0; k < kRun; k += 4) {
      // Decayed feedback plus input tap, replacing the gathered line samples in d.
      Store(d[i] + k, Add(Shr<12>(Mul(Splat(c.late[i]), Load(d[i] + k))),
                          Shr<14>(Mul(Splat(c.densityGain), Load(tap + k)))));
    }
    // The damping filter is recursive from frame to frame.
    int64_t state = state_.damping[i];
    // Each value needs the one before it, so this loop runs frame by frame and not in lanes. The
    // state is stored afterwards for the next run.
    for (int32_t j = 0; j < n; ++j) {
      int64_t value = d[i][j];
      value += (c.damping[i] * (state - value)) >> 12;
      state = value;
      d[i][j] = static_cast<int32_t>(value);
    }
    state_.damping[i] = state;
  }

  alignas(16) int32_t y[4][kRun];
  alignas(16) int32_t allPass[kRun] = {};
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t a = kAllPassOfLate[i];
    Gather(kAllPassLine0 + a, allPassOffsets_[a], n, allPass);
    for (int32_t k = 0; k < kRun; k += 4) {
      const V4 di = Load(d[i] + k);
      const V4 yi = Sub(Shr<12>(Mul(Splat(c.allPass[a]), Load(allPass + k))), Shr<12>(Mul(di, Splat(c.allPassFeed))));
      Store(y[i] + k, yi);
      // The array now changes from the delayed samples to those to be written, so yi must have
      // been taken from it before.
      Store(allPass + k, Add(di, Shr<12>(Mul(Splat(c.allPassFeed), yi))));
    }
    Scatter(kAllPassLine0 + a, allPass, n);
  }

  alignas(16) int32_t late[4][kRun];
  alignas(16) int32_t wet[2][kRun];
  const V4 m = Splat(c.mix);
  for (int32_t k = 0; k < kRun; k += 4) {
    const V4 y0 = Load(y[0] + k), y1 = Load(y[1] + k), y2 = Load(y[2] + k), y3 = Load(y[3] + k);
    Store(late[0] + k, Add(y2, Shr<11>(Mul(m, Sub(Add(y0, y3), y1)))));
    Store(late[1] + k, Add(y0, Shr<11>(Mul(m, Sub(Add(y1, y3), y2)))));
    // There is no negate among the lane helpers, so the three subtractions start from zero.
    Store(late[2] + k, Add(y3, Shr<11>(Mul(m, Sub(Sub(Sub(Splat(0), y1), y0), y2)))));
    Store(late[3] + k, Add(y1, Shr<11>(Mul(m, Sub(Add(y2, y3), y0)))));
  }
  for (int32_t i = 0; i < 4; ++i) Scatter(kLateLine0 + i, late[i], n);
  // The late signals are the stored (16-bit) values, which keeps the wet products in 32 bits.
  for (int32_t j = 0; j < n; ++j) {
    late[1][j] = Clamp16(late[1][j]);
    late[3][j] = Clamp16(late[3][j]);
  }
  const V4 earlyGain = Splat(c.earlyGain), lateGain = Splat(c.lateGain), wetGain = Splat(c.wet);
  for (int32_t k = 0; k < kRun; k += 4) {
    // The product with the wet gain stays in Q12, to be added to the dry product and shifted
    // together with it below.
    Store(wet[0] + k, Mul(wetGain, Shr<12>(Add(Mul(Load(earlyL + k), earlyGain), Mul(Load(late[1] + k), lateGain)))));
    Store(wet[1] + k, Mul(wetGain, Shr<12>(Add(Mul(Load(earlyR + k), earlyGain), Mul(Load(late[3] + k), lateGain)))));
  }
  for (int32_t j = 0; j < n; ++j) {
    // The input is read again here, just before the same frame is overwritten, which keeps
    // rendering in place possible.
    const int64_t inL = input[2 * j];
    const int64_t inR = input[2 * j + 1];
    output[2 * j] = Clamp32((c.dry * inL + wet[0][j]) >> 12);
    output[2 * j + 1] = Clamp32((c.dry * inR + wet[1][j]) >> 12);
  }
  // Moved last, because every Gather and Scatter of the run counts from the same start positions.
  for (int32_t i = 0; i < kHqReverbLineCount; ++i) positions_[i] = (positions_[i] + n) % sizes_[i];
}

}  // namespace wux
