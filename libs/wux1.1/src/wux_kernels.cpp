#include "libs/wux1.1/src/wux_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "libs/wux1.1/src/wux_thread_pthread.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define WUX_KERNELS_X86 1
#else
#define WUX_KERNELS_X86 0
#endif

namespace wux {

namespace {

int16_t Saturate16(int64_t value) {
  return static_cast<int16_t>(std::clamp<int64_t>(value, -32768, 32767));
}

// The interpolated sample at a Q14 position.
int32_t Interpolate(const int16_t* x, int64_t position, int stride, int channel) {
  const int64_t i = position >> 14;
  const int32_t f = static_cast<int32_t>(position & 16383);
  const int32_t a = x[i * stride + channel];
  const int32_t b = x[(i + 1) * stride + channel];
  return a + ((f * (b - a)) >> 14);
}

// ---- scalar forms ----

// The gain of the k-th frame of a run (k from 1), wrapping as the stepped 32-bit gain does.
inline int32_t RampGain(int32_t base, int32_t step, int k) {
  return static_cast<int32_t>(static_cast<uint32_t>(base) + static_cast<uint32_t>(step) * static_cast<uint32_t>(k));
}

// (gain × sample) >> 14 with the product wrapping at 32 bits as the vector paths' does.
inline int32_t Scaled(int32_t gain, int32_t sample) {
  return static_cast<int32_t>(static_cast<uint32_t>(gain) * static_cast<uint32_t>(sample)) >> 14;
}

// Whether every gain of a run, base + k × step for k = 1..frames, fits in 16 bits: then each
// product of a gain and a sample is a product of two 16-bit numbers, which vector units form in
// one step (and the vector paths' 16-bit gains may step with wrapping adds).
inline bool GainsFit16(int32_t base, int32_t step, int frames) {
  const int64_t first = int64_t{base} + step;
  const int64_t last = int64_t{base} + int64_t{step} * frames;
  return std::min(first, last) >= -32768 && std::max(first, last) <= 32767;
}

// The gains are read once and each frame's formed from its number, so that nothing the loop writes
// can change them and the compiler may vectorise it; gains that fit in 16 bits get a loop of 16-bit
// products (the same values).
void MixStereoScalar(const int16_t* source, int32_t* out, int frames, GainRamp* g) {
  const int32_t left = g->left, step = g->stepLeft;
  if (GainsFit16(left, step, frames)) {
    // 16-bit gains stepped by 16-bit adds: the compiler keeps the loop in 16-bit lanes.
    int16_t gain = static_cast<int16_t>(left);
    const int16_t gainStep = static_cast<int16_t>(step);
    for (int k = 0; k < frames; ++k) {
      gain = static_cast<int16_t>(gain + gainStep);
      out[2 * k] += (gain * source[2 * k]) >> 14;
      out[2 * k + 1] += (gain * source[2 * k + 1]) >> 14;
    }
  } else {
    for (int k = 0; k < frames; ++k) {
      const int32_t gain = RampGain(left, step, k + 1);
      out[2 * k] += Scaled(gain, source[2 * k]);
      out[2 * k + 1] += Scaled(gain, source[2 * k + 1]);
    }
  }
  g->left = RampGain(left, step, frames);
}

void MixMonoScalar(const int16_t* source, int32_t* out, int frames, GainRamp* g) {
  const int32_t left = g->left, right = g->right, stepLeft = g->stepLeft, stepRight = g->stepRight;
  if (GainsFit16(left, stepLeft, frames) && GainsFit16(right, stepRight, frames)) {
    // 16-bit gains stepped by 16-bit adds: the compiler keeps the loop in 16-bit lanes.
    int16_t gainLeft = static_cast<int16_t>(left);
    int16_t gainRight = static_cast<int16_t>(right);
    const int16_t gainStepLeft = static_cast<int16_t>(stepLeft);
    const int16_t gainStepRight = static_cast<int16_t>(stepRight);
    for (int k = 0; k < frames; ++k) {
      gainLeft = static_cast<int16_t>(gainLeft + gainStepLeft);
      gainRight = static_cast<int16_t>(gainRight + gainStepRight);
      out[2 * k] += (gainLeft * source[k]) >> 14;
      out[2 * k + 1] += (gainRight * source[k]) >> 14;
    }
  } else {
    for (int k = 0; k < frames; ++k) {
      out[2 * k] += Scaled(RampGain(left, stepLeft, k + 1), source[k]);
      out[2 * k + 1] += Scaled(RampGain(right, stepRight, k + 1), source[k]);
    }
  }
  g->left = RampGain(left, stepLeft, frames);
  g->right = RampGain(right, stepRight, frames);
}

void MixStereoPitchedScalar(const int16_t* x, int64_t* position, int32_t step, int32_t* out, int frames,
                            GainRamp* g) {
  int64_t p = *position;
  int32_t gain = g->left;
  const int32_t gainStep = g->stepLeft;
  for (int k = 0; k < frames; ++k, p += step) {
    gain += gainStep;
    out[2 * k] += (gain * Interpolate(x, p, 2, 0)) >> 14;
    out[2 * k + 1] += (gain * Interpolate(x, p, 2, 1)) >> 14;
  }
  g->left = gain;
  *position = p;
}

void MixMonoPitchedScalar(const int16_t* x, int64_t* position, int32_t step, int32_t* out, int frames,
                          GainRamp* g) {
  // The gains in locals: the accumulator stores could otherwise change them, which keeps the
  // compiler reading and writing them every frame.
  int64_t p = *position;
  int32_t left = g->left, right = g->right;
  const int32_t stepLeft = g->stepLeft, stepRight = g->stepRight;
  for (int k = 0; k < frames; ++k, p += step) {
    left += stepLeft;
    right += stepRight;
    const int32_t s = Interpolate(x, p, 1, 0);
    out[2 * k] += (left * s) >> 14;
    out[2 * k + 1] += (right * s) >> 14;
  }
  g->left = left;
  g->right = right;
  *position = p;
}

void MixInterpolatedScalar(int32_t* out, int frames, const int16_t* x, int64_t* position, int32_t step,
                           int32_t* gain, int32_t gainStep) {
  int64_t p = *position;
  int32_t g = *gain;
  for (int k = 0; k < frames; ++k, p += step) {
    g += gainStep;
    out[k] += (g * Interpolate(x, p, 1, 0)) >> 14;
  }
  *position = p;
  *gain = g;
}

void NarrowScalar(uint8_t* bytes, int from, int count) {
  for (int i = from; i < count; ++i) {
    int32_t v;
    std::memcpy(&v, bytes + 4 * static_cast<size_t>(i), 4);
    const int16_t n = Saturate16(v);
    std::memcpy(bytes + 2 * static_cast<size_t>(i), &n, 2);
  }
}

#if WUX_KERNELS_X86

// ---- SSE2 ----

// The low 32 bits of each lane's product (SSE2 has no 32-bit multiply-low).
inline __m128i MulLo32(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

inline __m128i Load128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store128(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Adds (gains × samples) >> 14 to the four accumulators at `out`.
inline void Accumulate4(int32_t* out, __m128i gains, __m128i samples) {
  Store128(out, _mm_add_epi32(Load128(out), _mm_srai_epi32(MulLo32(gains, samples), 14)));
}

// Gains of the frames [L, R] pairs: frame k of the next group uses base + (k + 1) × step.
inline __m128i PairGains(int32_t left, int32_t right, int32_t stepLeft, int32_t stepRight, int first) {
  return _mm_setr_epi32(left + first * stepLeft, right + first * stepRight, left + (first + 1) * stepLeft,
                        right + (first + 1) * stepRight);
}

// Adds (gains × samples) >> 14 of eight 16-bit lanes to the eight accumulators at `out`.
inline void Accumulate8Short(int32_t* out, __m128i gains, __m128i samples) {
  const __m128i lo = _mm_mullo_epi16(gains, samples);
  const __m128i hi = _mm_mulhi_epi16(gains, samples);
  Store128(out, _mm_add_epi32(Load128(out), _mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 14)));
  Store128(out + 4, _mm_add_epi32(Load128(out + 4), _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 14)));
}

// [L, R] gains of four frames in 16-bit lanes, frame k using base + (k + 1) × step.
inline __m128i QuadPairGains16(int32_t left, int32_t right, int32_t stepLeft, int32_t stepRight) {
  auto at = [](int32_t base, int32_t step, int k) { return static_cast<int16_t>(RampGain(base, step, k)); };
  return _mm_setr_epi16(at(left, stepLeft, 1), at(right, stepRight, 1), at(left, stepLeft, 2), at(right, stepRight, 2),
                        at(left, stepLeft, 3), at(right, stepRight, 3), at(left, stepLeft, 4), at(right, stepRight, 4));
}

inline __m128i QuadPairSteps16(int32_t stepLeft, int32_t stepRight) {
  const auto l = static_cast<int16_t>(4 * static_cast<uint32_t>(stepLeft));
  const auto r = static_cast<int16_t>(4 * static_cast<uint32_t>(stepRight));
  return _mm_setr_epi16(l, r, l, r, l, r, l, r);
}

void MixStereoSse2(const int16_t* source, int32_t* out, int frames, GainRamp* g) {
  const int blocks = frames / 4;
  if (blocks > 0 && GainsFit16(g->left, g->stepLeft, frames)) {
    __m128i gains = QuadPairGains16(g->left, g->left, g->stepLeft, g->stepLeft);
    const __m128i inc = QuadPairSteps16(g->stepLeft, g->stepLeft);
    for (int b = 0; b < blocks; ++b) {
      Accumulate8Short(out + 8 * b, gains, Load128(source + 8 * b));
      gains = _mm_add_epi16(gains, inc);
    }
    g->left = RampGain(g->left, g->stepLeft, 4 * blocks);
  } else if (blocks > 0) {
    __m128i g0 = PairGains(g->left, g->left, g->stepLeft, g->stepLeft, 1);
    __m128i g1 = PairGains(g->left, g->left, g->stepLeft, g->stepLeft, 3);
    const __m128i inc = _mm_set1_epi32(4 * g->stepLeft);
    for (int b = 0; b < blocks; ++b) {
      const __m128i w = Load128(source + 8 * b);
      const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(w, w), 16);
      const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(w, w), 16);
      Accumulate4(out + 8 * b, g0, lo);
      Accumulate4(out + 8 * b + 4, g1, hi);
      g0 = _mm_add_epi32(g0, inc);
      g1 = _mm_add_epi32(g1, inc);
    }
    g->left += 4 * blocks * g->stepLeft;
  }
  const int done = blocks * 4;
  MixStereoScalar(source + 2 * done, out + 2 * done, frames - done, g);
}

void MixMonoSse2(const int16_t* source, int32_t* out, int frames, GainRamp* g) {
  const int blocks = frames / 4;
  if (blocks > 0 && GainsFit16(g->left, g->stepLeft, frames) && GainsFit16(g->right, g->stepRight, frames)) {
    __m128i gains = QuadPairGains16(g->left, g->right, g->stepLeft, g->stepRight);
    const __m128i inc = QuadPairSteps16(g->stepLeft, g->stepRight);
    for (int b = 0; b < blocks; ++b) {
      const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + 4 * b));
      Accumulate8Short(out + 8 * b, gains, _mm_unpacklo_epi16(v, v));  // s0 s0 s1 s1 s2 s2 s3 s3
      gains = _mm_add_epi16(gains, inc);
    }
    g->left = RampGain(g->left, g->stepLeft, 4 * blocks);
    g->right = RampGain(g->right, g->stepRight, 4 * blocks);
  } else if (blocks > 0) {
    __m128i g0 = PairGains(g->left, g->right, g->stepLeft, g->stepRight, 1);
    __m128i g1 = PairGains(g->left, g->right, g->stepLeft, g->stepRight, 3);
    const __m128i inc = _mm_setr_epi32(4 * g->stepLeft, 4 * g->stepRight, 4 * g->stepLeft, 4 * g->stepRight);
    for (int b = 0; b < blocks; ++b) {
      const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + 4 * b));
      const __m128i twice = _mm_unpacklo_epi16(v, v);  // s0 s0 s1 s1 s2 s2 s3 s3
      const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(twice, twice), 16);
      const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(twice, twice), 16);
      Accumulate4(out + 8 * b, g0, lo);
      Accumulate4(out + 8 * b + 4, g1, hi);
      g0 = _mm_add_epi32(g0, inc);
      g1 = _mm_add_epi32(g1, inc);
    }
    g->left += 4 * blocks * g->stepLeft;
    g->right += 4 * blocks * g->stepRight;
  }
  const int done = blocks * 4;
  MixMonoScalar(source + done, out + 2 * done, frames - done, g);
}

// a + ((f × (b − a)) >> 14) for four lanes.
inline __m128i Lerp4(__m128i a, __m128i b, __m128i f) {
  return _mm_add_epi32(a, _mm_srai_epi32(MulLo32(f, _mm_sub_epi32(b, a)), 14));
}

// a + ((f × (b − a)) >> 14) equals (a × (16384 − f) + b × f) >> 14, a × 16384 being a whole
// multiple of 2^14: one multiply-add of 16-bit pairs (a, b) by (16384 − f, f) a lane.
// Two frames gathered at positions p and p + step: the (this, next) sample pairs of each lane,
// left and right for stereo and the one sample twice for mono, and their weights.
struct Gathered {
  __m128i pairs, weights;
};

inline int32_t Weights(int64_t q) {
  const int32_t f = static_cast<int32_t>(q & 16383);
  return (16384 - f) | (f << 16);
}

inline __m128i Load32(const int16_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

inline __m128i Load64(const int16_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// One 64-bit load a frame brings L, R, next L, next R; reordered to (L, next L), (R, next R).
inline Gathered GatherStereo(const int16_t* x, int64_t p, int32_t step) {
  const int64_t i0 = p >> 14, i1 = (p + step) >> 14;
  const __m128i f0 = _mm_shufflelo_epi16(Load64(x + 2 * i0), _MM_SHUFFLE(3, 1, 2, 0));
  const __m128i f1 = _mm_shufflelo_epi16(Load64(x + 2 * i1), _MM_SHUFFLE(3, 1, 2, 0));
  const int32_t w0 = Weights(p), w1 = Weights(p + step);
  return {_mm_unpacklo_epi64(f0, f1), _mm_setr_epi32(w0, w0, w1, w1)};
}

// One 32-bit load a frame brings the sample and the next.
inline Gathered GatherMono(const int16_t* x, int64_t p, int32_t step) {
  const int64_t i0 = p >> 14, i1 = (p + step) >> 14;
  const __m128i both = _mm_unpacklo_epi32(Load32(x + i0), Load32(x + i1));
  const int32_t w0 = Weights(p), w1 = Weights(p + step);
  return {_mm_shuffle_epi32(both, _MM_SHUFFLE(1, 1, 0, 0)), _mm_setr_epi32(w0, w0, w1, w1)};
}

inline __m128i Interpolate4(const Gathered& g) { return _mm_srai_epi32(_mm_madd_epi16(g.pairs, g.weights), 14); }

void MixPitchedSse2(bool stereo, const int16_t* x, int64_t* position, int32_t step, int32_t* out, int frames,
                    GainRamp* g) {
  const int32_t right = stereo ? g->left : g->right;
  const int32_t stepRight = stereo ? g->stepLeft : g->stepRight;
  const int pairs = frames / 2;
  int64_t p = *position;
  if (pairs > 0) {
    __m128i gains = PairGains(g->left, right, g->stepLeft, stepRight, 1);
    const __m128i inc = _mm_setr_epi32(2 * g->stepLeft, 2 * stepRight, 2 * g->stepLeft, 2 * stepRight);
    for (int k = 0; k < pairs; ++k, p += 2 * static_cast<int64_t>(step)) {
      const Gathered s = stereo ? GatherStereo(x, p, step) : GatherMono(x, p, step);
      Accumulate4(out + 4 * k, gains, Interpolate4(s));
      gains = _mm_add_epi32(gains, inc);
    }
    g->left += 2 * pairs * g->stepLeft;
    if (!stereo) g->right += 2 * pairs * g->stepRight;
  }
  const int done = pairs * 2;
  *position = p;
  if (stereo) {
    MixStereoPitchedScalar(x, position, step, out + 2 * done, frames - done, g);
  } else {
    MixMonoPitchedScalar(x, position, step, out + 2 * done, frames - done, g);
  }
}

void MixInterpolatedSse2(int32_t* out, int frames, const int16_t* x, int64_t* position, int32_t step,
                         int32_t* gain, int32_t gainStep) {
  const int blocks = frames / 4;
  int64_t p = *position;
  if (blocks > 0) {
    __m128i gains = _mm_setr_epi32(*gain + gainStep, *gain + 2 * gainStep, *gain + 3 * gainStep, *gain + 4 * gainStep);
    const __m128i inc = _mm_set1_epi32(4 * gainStep);
    for (int b = 0; b < blocks; ++b, p += 4 * static_cast<int64_t>(step)) {
      int32_t a[4], n[4], f[4];
      for (int j = 0; j < 4; ++j) {
        const int64_t q = p + j * static_cast<int64_t>(step);
        a[j] = x[q >> 14];
        n[j] = x[(q >> 14) + 1];
        f[j] = static_cast<int32_t>(q & 16383);
      }
      Accumulate4(out + 4 * b, gains, Lerp4(Load128(a), Load128(n), Load128(f)));
      gains = _mm_add_epi32(gains, inc);
    }
    *gain += 4 * blocks * gainStep;
  }
  *position = p;
  const int done = blocks * 4;
  MixInterpolatedScalar(out + done, frames - done, x, position, step, gain, gainStep);
}

void NarrowSse2(uint8_t* bytes, int count) {
  const int blocks = count / 32;
  for (int b = 0; b < blocks; ++b) {
    // Load the whole block first: its first stores overlap its own reads.
    __m128i v[8];
    for (int j = 0; j < 8; ++j) v[j] = Load128(bytes + 128 * static_cast<size_t>(b) + 16 * j);
    for (int j = 0; j < 4; ++j) Store128(bytes + 64 * static_cast<size_t>(b) + 16 * j, _mm_packs_epi32(v[2 * j], v[2 * j + 1]));
  }
  NarrowScalar(bytes, blocks * 32, count);
}

// ---- AVX2 (compiled for that unit only; chosen at run time) ----

#define WUX_AVX2 __attribute__((target("avx2")))

WUX_AVX2 inline __m256i Load256(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
WUX_AVX2 inline void Store256(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

WUX_AVX2 inline void Accumulate8(int32_t* out, __m256i gains, __m256i samples) {
  Store256(out, _mm256_add_epi32(Load256(out), _mm256_srai_epi32(_mm256_mullo_epi32(gains, samples), 14)));
}

// [L, R] gains of four frames, frame k using base + (k + 1) × step.
WUX_AVX2 inline __m256i QuadPairGains(int32_t left, int32_t right, int32_t stepLeft, int32_t stepRight) {
  return _mm256_setr_epi32(left + stepLeft, right + stepRight, left + 2 * stepLeft, right + 2 * stepRight,
                           left + 3 * stepLeft, right + 3 * stepRight, left + 4 * stepLeft, right + 4 * stepRight);
}

WUX_AVX2 void MixAvx2(bool stereo, const int16_t* source, int32_t* out, int frames, GainRamp* g) {
  const int32_t right = stereo ? g->left : g->right;
  const int32_t stepRight = stereo ? g->stepLeft : g->stepRight;
  const int blocks = frames / 4;
  if (blocks > 0) {
    __m256i gains = QuadPairGains(g->left, right, g->stepLeft, stepRight);
    const __m256i inc = _mm256_setr_epi32(4 * g->stepLeft, 4 * stepRight, 4 * g->stepLeft, 4 * stepRight,
                                          4 * g->stepLeft, 4 * stepRight, 4 * g->stepLeft, 4 * stepRight);
    const __m256i twice = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    for (int b = 0; b < blocks; ++b) {
      __m256i samples;
      if (stereo) {
        samples = _mm256_cvtepi16_epi32(Load128(source + 8 * b));
      } else {
        const __m128i four = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + 4 * b)));
        samples = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(four), twice);
      }
      Accumulate8(out + 8 * b, gains, samples);
      gains = _mm256_add_epi32(gains, inc);
    }
    g->left += 4 * blocks * g->stepLeft;
    if (!stereo) g->right += 4 * blocks * g->stepRight;
  }
  const int done = blocks * 4;
  if (stereo) {
    MixStereoScalar(source + 2 * done, out + 2 * done, frames - done, g);
  } else {
    MixMonoScalar(source + done, out + 2 * done, frames - done, g);
  }
}

WUX_AVX2 void MixPitchedAvx2(bool stereo, const int16_t* x, int64_t* position, int32_t step, int32_t* out,
                             int frames, GainRamp* g) {
  const int32_t right = stereo ? g->left : g->right;
  const int32_t stepRight = stereo ? g->stepLeft : g->stepRight;
  const int blocks = frames / 4;
  int64_t p = *position;
  if (blocks > 0) {
    __m256i gains = QuadPairGains(g->left, right, g->stepLeft, stepRight);
    const __m256i inc = _mm256_setr_epi32(4 * g->stepLeft, 4 * stepRight, 4 * g->stepLeft, 4 * stepRight,
                                          4 * g->stepLeft, 4 * stepRight, 4 * g->stepLeft, 4 * stepRight);
    for (int b = 0; b < blocks; ++b, p += 4 * static_cast<int64_t>(step)) {
      // Two frames at a time through the SSE2 gathers, joined into eight lanes.
      const Gathered lo = stereo ? GatherStereo(x, p, step) : GatherMono(x, p, step);
      const Gathered hi = stereo ? GatherStereo(x, p + 2 * static_cast<int64_t>(step), step)
                                 : GatherMono(x, p + 2 * static_cast<int64_t>(step), step);
      const __m256i s = _mm256_srai_epi32(
          _mm256_madd_epi16(_mm256_setr_m128i(lo.pairs, hi.pairs), _mm256_setr_m128i(lo.weights, hi.weights)), 14);
      Accumulate8(out + 8 * b, gains, s);
      gains = _mm256_add_epi32(gains, inc);
    }
    g->left += 4 * blocks * g->stepLeft;
    if (!stereo) g->right += 4 * blocks * g->stepRight;
  }
  *position = p;
  const int done = blocks * 4;
  if (stereo) {
    MixStereoPitchedScalar(x, position, step, out + 2 * done, frames - done, g);
  } else {
    MixMonoPitchedScalar(x, position, step, out + 2 * done, frames - done, g);
  }
}

// Eight samples per iteration; the gather is scalar, the interpolation and the gain are not.
WUX_AVX2 void MixInterpolatedAvx2(int32_t* out, int frames, const int16_t* x, int64_t* position, int32_t step,
                                  int32_t* gain, int32_t gainStep) {
  const int blocks = frames / 8;
  int64_t p = *position;
  if (blocks > 0) {
    const int32_t g = *gain;
    __m256i gains = _mm256_setr_epi32(g + gainStep, g + 2 * gainStep, g + 3 * gainStep, g + 4 * gainStep,
                                      g + 5 * gainStep, g + 6 * gainStep, g + 7 * gainStep, g + 8 * gainStep);
    const __m256i inc = _mm256_set1_epi32(8 * gainStep);
    for (int b = 0; b < blocks; ++b, p += 8 * static_cast<int64_t>(step)) {
      alignas(32) int32_t a[8], n[8], f[8];
      for (int j = 0; j < 8; ++j) {
        const int64_t q = p + j * static_cast<int64_t>(step);
        a[j] = x[q >> 14];
        n[j] = x[(q >> 14) + 1];
        f[j] = static_cast<int32_t>(q & 16383);
      }
      const __m256i va = Load256(a);
      const __m256i v =
          _mm256_add_epi32(va, _mm256_srai_epi32(_mm256_mullo_epi32(Load256(f), _mm256_sub_epi32(Load256(n), va)), 14));
      int32_t* o = out + 8 * b;
      Store256(o, _mm256_add_epi32(Load256(o), _mm256_srai_epi32(_mm256_mullo_epi32(gains, v), 14)));
      gains = _mm256_add_epi32(gains, inc);
    }
    *gain += 8 * blocks * gainStep;
  }
  *position = p;
  const int done = blocks * 8;
  MixInterpolatedScalar(out + done, frames - done, x, position, step, gain, gainStep);
}

WUX_AVX2 void NarrowAvx2(uint8_t* bytes, int count) {
  const int blocks = count / 32;
  for (int b = 0; b < blocks; ++b) {
    __m256i v[4];
    for (int j = 0; j < 4; ++j) v[j] = Load256(bytes + 128 * static_cast<size_t>(b) + 32 * j);
    for (int j = 0; j < 2; ++j) {
      // packs works within 128-bit halves; the permute puts the four quarters back in order.
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(v[2 * j], v[2 * j + 1]), _MM_SHUFFLE(3, 1, 2, 0));
      Store256(bytes + 64 * static_cast<size_t>(b) + 32 * j, packed);
    }
  }
  NarrowScalar(bytes, blocks * 32, count);
}

#endif  // WUX_KERNELS_X86

// Falls back to the scalar path where the asked one cannot run.
KernelPath Usable(KernelPath path) { return KernelPathSupported(path) ? path : KernelPath::kScalar; }

}  // namespace

bool KernelPathSupported(KernelPath path) {
  switch (path) {
    case KernelPath::kScalar:
      return true;
    case KernelPath::kSse2:
      return WUX_KERNELS_X86 != 0;
    case KernelPath::kAvx2:
      return WUX_KERNELS_X86 != 0 && IsAvx2Available();
  }
  return false;
}

KernelPath ActiveKernelPath() {
  if (!IsNeonAvailable() || !WUX_KERNELS_X86) return KernelPath::kScalar;
  return IsAvx2Available() ? KernelPath::kAvx2 : KernelPath::kSse2;
}

void MixStereoRun(const int16_t* source, int32_t* out, int frames, GainRamp* gains, KernelPath path) {
  if (frames <= 0) return;
  switch (Usable(path)) {
#if WUX_KERNELS_X86
    case KernelPath::kSse2:
      return MixStereoSse2(source, out, frames, gains);
    case KernelPath::kAvx2:
      return MixAvx2(true, source, out, frames, gains);
#endif
    default:
      return MixStereoScalar(source, out, frames, gains);
  }
}

void MixMonoRun(const int16_t* source, int32_t* out, int frames, GainRamp* gains, KernelPath path) {
  if (frames <= 0) return;
  switch (Usable(path)) {
#if WUX_KERNELS_X86
    case KernelPath::kSse2:
      return MixMonoSse2(source, out, frames, gains);
    case KernelPath::kAvx2:
      return MixAvx2(false, source, out, frames, gains);
#endif
    default:
      return MixMonoScalar(source, out, frames, gains);
  }
}

void MixStereoRun(const int16_t* source, int32_t* out, int frames, GainRamp* gains) {
  MixStereoRun(source, out, frames, gains, ActiveKernelPath());
}
void MixMonoRun(const int16_t* source, int32_t* out, int frames, GainRamp* gains) {
  MixMonoRun(source, out, frames, gains, ActiveKernelPath());
}

void MixStereoPitchedRun(const int16_t* source, int64_t* position, int32_t step, int32_t* out, int frames,
                         GainRamp* gains, KernelPath path) {
  if (frames <= 0) return;
  switch (Usable(path)) {
#if WUX_KERNELS_X86
    case KernelPath::kSse2:
      return MixPitchedSse2(true, source, position, step, out, frames, gains);
    case KernelPath::kAvx2:
      return MixPitchedAvx2(true, source, position, step, out, frames, gains);
#endif
    default:
      return MixStereoPitchedScalar(source, position, step, out, frames, gains);
  }
}

void MixMonoPitchedRun(const int16_t* source, int64_t* position, int32_t step, int32_t* out, int frames,
                       GainRamp* gains, KernelPath path) {
  if (frames <= 0) return;
  switch (Usable(path)) {
#if WUX_KERNELS_X86
    case KernelPath::kSse2:
      return MixPitchedSse2(false, source, position, step, out, frames, gains);
    case KernelPath::kAvx2:
      return MixPitchedAvx2(false, source, position, step, out, frames, gains);
#endif
    default:
      return MixMonoPitchedScalar(source, position, step, out, frames, gains);
  }
}

void MixStereoPitchedRun(const int16_t* source, int64_t* position, int32_t step, int32_t* out, int frames,
                         GainRamp* gains) {
  MixStereoPitchedRun(source, position, step, out, frames, gains, ActiveKernelPath());
}
void MixMonoPitchedRun(const int16_t* source, int64_t* position, int32_t step, int32_t* out, int frames,
                       GainRamp* gains) {
  MixMonoPitchedRun(source, position, step, out, frames, gains, ActiveKernelPath());
}

void MixInterpolatedKernel(int32_t* out, int frames, const int16_t* source, int64_t* position, int32_t step,
                           int32_t* gain, int32_t gainStep, KernelPath path) {
  if (frames <= 0) return;
  switch (Usable(path)) {
#if WUX_KERNELS_X86
    case KernelPath::kSse2:
      return MixInterpolatedSse2(out, frames, source, position, step, gain, gainStep);
    case KernelPath::kAvx2:
      return MixInterpolatedAvx2(out, frames, source, position, step, gain, gainStep);
#endif
    default:
      return MixInterpolatedScalar(out, frames, source, position, step, gain, gainStep);
  }
}

void MixInterpolatedKernel(int32_t* out, int frames, const int16_t* source, int64_t* position, int32_t step,
                           int32_t* gain, int32_t gainStep) {
  MixInterpolatedKernel(out, frames, source, position, step, gain, gainStep, ActiveKernelPath());
}

void NarrowInPlace(int32_t* buffer, int count, KernelPath path) {
  if (count <= 0) return;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer);
  switch (Usable(path)) {
#if WUX_KERNELS_X86
    case KernelPath::kSse2:
      return NarrowSse2(bytes, count);
    case KernelPath::kAvx2:
      return NarrowAvx2(bytes, count);
#endif
    default:
      return NarrowScalar(bytes, 0, count);
  }
}

void NarrowInPlace(int32_t* buffer, int count) { NarrowInPlace(buffer, count, ActiveKernelPath()); }

void StoreHistoryKernel(const int32_t* block, int count, int16_t* history, int32_t write) {
  for (int i = 0; i < count; ++i) history[(write + i) & 127] = Saturate16(block[i]);
}

// ---- designs and the fixed-point biquad ----

int32_t SaturateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

namespace {

void SetIdentity(Biquad* f) {
  f->b0 = 1.0f;
  f->b1 = f->b2 = f->c1 = f->c2 = 0.0f;
}

void Store(Biquad* f, double b0, double b1, double b2, double c1, double c2) {
  const float v[5] = {static_cast<float>(b0), static_cast<float>(b1), static_cast<float>(b2), static_cast<float>(c1),
                      static_cast<float>(c2)};
  for (float x : v) {
    if (!std::isfinite(x)) return SetIdentity(f);
  }
  f->b0 = v[0];
  f->b1 = v[1];
  f->b2 = v[2];
  f->c1 = v[3];
  f->c2 = v[4];
}

// ω0 and α of the cookbook for a bandwidth already clamped.
void Shape(double frequency, double bandwidth, double rate, double* w0, double* alpha) {
  *w0 = 2.0 * M_PI * std::max(frequency, 0.1) / rate;
  const double s = std::sin(*w0);
  *alpha = s * std::sinh(std::log(2.0) / 2.0 * bandwidth * *w0 / s);
}

}  // namespace

void DesignPeakingEQ(Biquad* filter, float frequency, float gainDb, float bandwidthOctaves, float rate) {
  // A NaN anywhere fails these tests' complements, so it lands on the identity too.
  if (!(gainDb <= 0.0f) || !(frequency < 0.48f * rate) || !(rate > 0.0f) || !std::isfinite(bandwidthOctaves)) {
    return SetIdentity(filter);
  }
  const double bandwidth = std::clamp<double>(bandwidthOctaves, 0.0001, 30.0);
  const double a = gainDb <= -160.0f ? 1e-4 : std::pow(10.0, gainDb / 40.0);
  double w0, alpha;
  Shape(frequency, bandwidth, rate, &w0, &alpha);
  const double c = std::cos(w0);
  const double a0 = 1.0 + alpha / a;
  Store(filter, (1.0 + alpha * a) / a0, -2.0 * c / a0, (1.0 - alpha * a) / a0, 2.0 * c / a0, -(1.0 - alpha / a) / a0);
}

void DesignBandPass(Biquad* filter, float bandwidthOctaves, float frequency, float rate) {
  if (!(frequency < 0.48f * rate) || !(rate > 0.0f) || !std::isfinite(bandwidthOctaves)) return SetIdentity(filter);
  const double bandwidth = std::clamp<double>(bandwidthOctaves, 0.01, 30.0);
  double w0, alpha;
  Shape(frequency, bandwidth, rate, &w0, &alpha);
  const double a0 = 1.0 + alpha;
  Store(filter, alpha / a0, 0.0, -alpha / a0, 2.0 * std::cos(w0) / a0, -(1.0 - alpha) / a0);
}

int32_t RunFixedBiquad(FixedBiquad* f, int32_t in) {
  // Five 32 × 32-bit products may pass 2^63 together when states loaded from outside are wild.
  using Wide = __int128;
  const Wide sum = Wide{f->b0} * in + Wide{f->b1} * f->x1 + Wide{f->b2} * f->x2 + Wide{f->c1} * f->y1 +
                   Wide{f->c2} * f->y2 + f->error;
  const int32_t s = static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : sum));
  f->error = s & 0xFFFF;
  const int32_t out = s >> 16;
  f->x2 = f->x1;
  f->x1 = in;
  f->y2 = f->y1;
  f->y1 = out;
  return out;
}

// ---- Enhanced 3D ----

namespace {

// Frames filtered at a time before the gain stage.
constexpr int kEnhancedChunk = 64;

// The serial part: history, ear choice and both filter chains; the ear results go to `ears`
// interleaved (left, right).
void FilterEars(EnhancedKernelParams* b, const int32_t* input, int frames, int32_t* ears) {
  for (int i = 0; i < frames; ++i) {
    const int32_t x = input[i];
    int32_t delayed;
    if (b->wideHistory) {
      b->wideHistory[b->write & 127] = x;
      delayed = b->wideHistory[b->read & 127];
    } else {
      b->history[b->write & 127] = Saturate16(x);
      delayed = b->history[b->read & 127];
    }
    b->write = (b->write + 1) & 127;
    b->read = (b->read + 1) & 127;
    const int32_t inLeft = b->delayedEar ? delayed : x;
    const int32_t inRight = b->delayedEar ? x : delayed;
    ears[2 * i] = RunFixedBiquad(&b->filters[2], RunFixedBiquad(&b->filters[0], inLeft));
    ears[2 * i + 1] = RunFixedBiquad(&b->filters[3], RunFixedBiquad(&b->filters[1], inRight));
  }
}

// The filter section in runs, for coefficients within ±2^29 (what the designs give): the wide sum
// of RunFixedBiquad then fits in 64 bits (each of its five products is within 2^60, the rest within
// 2^48), and the sums are the same integers in any order, so the results are RunFixedBiquad's bit
// for bit. Other coefficients keep the per-frame form.
//
// A filter's sample waits for its own previous output, so one filter alone runs at the pace of one
// multiply-add-shift chain a sample. But only the feedback terms wait: the feed-forward sums
// b0·x + b1·x1 + b2·x2 of a whole run are formed first, all at once (vectorised), and the two ears
// are independent, and the second stage of a run needs only the first stage's outputs of that run.
// So a run takes: the history pass, the feed-forward sums of its first stage and of the previous
// run's second stage, then one loop of the feedback terms of those four filters side by side (four
// independent chains). The gains follow one run behind.

// Also the error words must be what the kernel leaves (0..65535): the runs keep each filter's last
// saturated sum S instead of its y1 and error word, which are S >> 16 and S & 0xFFFF.
bool SumsFit64(const FixedBiquad filters[4]) {
  constexpr int32_t kLimit = 1 << 29;
  for (int f = 0; f < 4; ++f) {
    for (const int32_t c : {filters[f].b0, filters[f].b1, filters[f].b2, filters[f].c1, filters[f].c2}) {
      if (c > kLimit || c < -kLimit) return false;
    }
    if (filters[f].error < 0 || filters[f].error > 0xFFFF) return false;
  }
  return true;
}

// Whether the feed-forward sums may be formed in doubles: with b within ±2^18 and 32-bit samples
// every product and partial sum is an integer below 2^51, held exactly; adding 1.5 × 2^52 then puts
// the integer in the low bits of the double's pattern.
bool FeedForwardInDoubles(const FixedBiquad filters[4]) {
  constexpr int32_t kLimit = 1 << 18;
  for (int f = 0; f < 4; ++f) {
    for (const int32_t c : {filters[f].b0, filters[f].b1, filters[f].b2}) {
      if (c > kLimit || c < -kLimit) return false;
    }
  }
  return true;
}

constexpr double kIntegerMagic = 6755399441055744.0;  // 1.5 × 2^52
constexpr int64_t kIntegerMagicBits = 0x4338000000000000;

// A filter's run input: its x2 and x1, then the run's samples.
using RunInput = int32_t[kEnhancedChunk + 2];

// sums[i] = b0·x[i + 2] + b1·x[i + 1] + b2·x[i]; the filter's x-states become the run's last two
// samples (they stay for an empty run).
__attribute__((always_inline)) inline void FeedForwardRun(FixedBiquad* f, const RunInput& x, int frames,
                                                          bool inDoubles, int64_t* sums) {
  if (inDoubles) {
    const double b0 = f->b0, b1 = f->b1, b2 = f->b2;
    for (int i = 0; i < frames; ++i) {
      const double v = b0 * x[i + 2] + b1 * x[i + 1] + b2 * x[i] + kIntegerMagic;
      int64_t bits;
      std::memcpy(&bits, &v, 8);
      sums[i] = bits - kIntegerMagicBits;
    }
  } else {
    const int64_t b0 = f->b0, b1 = f->b1, b2 = f->b2;
    for (int i = 0; i < frames; ++i) sums[i] = b0 * x[i + 2] + b1 * x[i + 1] + b2 * x[i];
  }
  f->x2 = x[frames];
  f->x1 = x[frames + 1];
}

// The feedback half of a filter, widened. With S the last saturated sum, y1 = S >> 16 and the
// error word is S − 65536·y1, so c1·y1 + error = (c1 − 65536)·y1 + S: one multiply and one add
// fewer a sample, the error word never formed.
struct Feedback {
  int64_t c1Less, c2, sum, y1, y2;
  explicit Feedback(const FixedBiquad& f)
      : c1Less(int64_t{f.c1} - 65536), c2(f.c2), sum(int64_t{f.y1} * 65536 + f.error), y1(f.y1), y2(f.y2) {}
  void StoreInto(FixedBiquad* f) const {
    f->y1 = static_cast<int32_t>(y1);
    f->y2 = static_cast<int32_t>(y2);
    f->error = static_cast<int32_t>(sum & 0xFFFF);
  }
  // The rest of RunFixedBiquad's step; the product of the newest output is added last, as it is
  // the one the next sample waits for.
  __attribute__((always_inline)) int32_t Step(int64_t feedForward) {
    int64_t next = feedForward + c2 * y2 + sum + c1Less * y1;
    if (__builtin_expect(next != static_cast<int32_t>(next), 0)) next = next < 0 ? INT32_MIN : INT32_MAX;
    y2 = y1;
    sum = next;
    y1 = next >> 16;
    return static_cast<int32_t>(y1);
  }
};

// The history pass of a run: the stored and delayed samples, as the ears' first-stage inputs. The
// read index trails the write index by a fixed d (0..127), so the delayed sample of frame i is the
// old history's for i < d (a place this run writes only later, if at all) and, from d on, the
// stored form of this run's own sample i − d; the stores follow in one pass, so every part is a
// plain copy the compiler vectorises.
template <typename Sample>
__attribute__((always_inline)) inline void HistoryRunOf(Sample* history, int32_t write, int32_t read,
                                                        const int32_t* input, int frames, int32_t* current,
                                                        int32_t* delayed) {
  auto stored = [](int32_t x) -> Sample {
    if constexpr (sizeof(Sample) == 2) {
      return Saturate16(x);
    } else {
      return x;
    }
  };
  write &= 127;
  read &= 127;
  const int d = (write - read) & 127;
  const int old = std::min(d, frames);
  // Each ring range in up to two straight pieces, up to the end of the ring and from its start.
  const int oldToEnd = std::min(old, 128 - read);
  for (int i = 0; i < oldToEnd; ++i) delayed[i] = history[read + i];
  for (int i = oldToEnd; i < old; ++i) delayed[i] = history[read + i - 128];
  for (int i = old; i < frames; ++i) delayed[i] = stored(input[i - d]);
  std::memcpy(current, input, sizeof(int32_t) * static_cast<size_t>(frames));
  const int toEnd = std::min(frames, 128 - write);
  for (int i = 0; i < toEnd; ++i) history[write + i] = stored(input[i]);
  for (int i = toEnd; i < frames; ++i) history[write + i - 128] = stored(input[i]);
}

__attribute__((always_inline)) inline void HistoryRun(EnhancedKernelParams* b, const int32_t* input, int frames,
                                                      int32_t* left, int32_t* right) {
  int32_t* current = b->delayedEar ? right : left;
  int32_t* delayed = b->delayedEar ? left : right;
  if (b->wideHistory) {
    HistoryRunOf(b->wideHistory, b->write, b->read, input, frames, current, delayed);
  } else {
    HistoryRunOf(b->history, b->write, b->read, input, frames, current, delayed);
  }
  b->write = (b->write + frames) & 127;
  b->read = (b->read + frames) & 127;
}

using EarGains = void (*)(const int32_t* ears, int32_t* out, int frames, GainRamp* g);

__attribute__((always_inline)) inline void EnhancedInRuns(EnhancedKernelParams* b, EarGains gains) {
  FixedBiquad* f = b->filters;
  const bool inDoubles = FeedForwardInDoubles(f);
  Feedback r0(f[0]), r1(f[1]), r2(f[2]), r3(f[3]);
  RunInput left, right;        // first-stage inputs of this run
  RunInput leftMid, rightMid;  // first-stage outputs of the run before, then of this one
  int64_t sums[4][kEnhancedChunk];
  int32_t outputs[kEnhancedChunk][4];
  int32_t ears[2 * kEnhancedChunk];
  leftMid[0] = f[2].x2;
  leftMid[1] = f[2].x1;
  rightMid[0] = f[3].x2;
  rightMid[1] = f[3].x1;
  int previous = 0;  // frames of the run whose second stage is due
  for (int done = 0;;) {
    const int n = std::min(kEnhancedChunk, b->frames - done);
    left[0] = f[0].x2;
    left[1] = f[0].x1;
    right[0] = f[1].x2;
    right[1] = f[1].x1;
    HistoryRun(b, b->input + done, n, left + 2, right + 2);
    FeedForwardRun(&f[0], left, n, inDoubles, sums[0]);
    FeedForwardRun(&f[1], right, n, inDoubles, sums[1]);
    FeedForwardRun(&f[2], leftMid, previous, inDoubles, sums[2]);
    FeedForwardRun(&f[3], rightMid, previous, inDoubles, sums[3]);
    // The sums hold what the second stage needs of the old outputs; the buffers take the new ones.
    leftMid[0] = f[2].x2;
    leftMid[1] = f[2].x1;
    rightMid[0] = f[3].x2;
    rightMid[1] = f[3].x1;
    // The four outputs of a step go to one place (one address to keep), then to where they are read.
    const int both = std::min(n, previous);
    int i = 0;
    for (; i < both; ++i) {
      outputs[i][2] = r2.Step(sums[2][i]);
      outputs[i][3] = r3.Step(sums[3][i]);
      outputs[i][0] = r0.Step(sums[0][i]);
      outputs[i][1] = r1.Step(sums[1][i]);
    }
    for (int k = i; k < n; ++k) {
      outputs[k][0] = r0.Step(sums[0][k]);
      outputs[k][1] = r1.Step(sums[1][k]);
    }
    for (int k = i; k < previous; ++k) {
      outputs[k][2] = r2.Step(sums[2][k]);
      outputs[k][3] = r3.Step(sums[3][k]);
    }
    for (int k = 0; k < n; ++k) {
      leftMid[k + 2] = outputs[k][0];
      rightMid[k + 2] = outputs[k][1];
    }
    for (int k = 0; k < previous; ++k) {
      ears[2 * k] = outputs[k][2];
      ears[2 * k + 1] = outputs[k][3];
    }
    if (previous > 0) gains(ears, b->output + static_cast<size_t>(done - previous) * 2u, previous, &b->gains);
    if (n == 0) break;
    done += n;
    previous = n;
  }
  r0.StoreInto(&f[0]);
  r1.StoreInto(&f[1]);
  r2.StoreInto(&f[2]);
  r3.StoreInto(&f[3]);
}

// The gains are read once, so that nothing the loop writes can change them.
void ApplyEarGainsScalar(const int32_t* ears, int32_t* out, int frames, GainRamp* g) {
  const int32_t left = g->left, right = g->right, stepLeft = g->stepLeft, stepRight = g->stepRight;
  for (int i = 0; i < frames; ++i) {
    const int64_t l = RampGain(left, stepLeft, i + 1), r = RampGain(right, stepRight, i + 1);
    out[2 * i] += static_cast<int32_t>((l * ears[2 * i]) >> 12);
    out[2 * i + 1] += static_cast<int32_t>((r * ears[2 * i + 1]) >> 12);
  }
  g->left = RampGain(left, stepLeft, frames);
  g->right = RampGain(right, stepRight, frames);
}

#if WUX_KERNELS_X86

// The low 32 bits of (a × b) >> 12 for signed 32-bit lanes: the unsigned products of SSE2 with the
// two sign corrections taken off the bits that land in the result.
inline __m128i MulShift12(__m128i a, __m128i b) {
  const __m128i mask = _mm_set_epi32(0, -1, 0, -1);
  const __m128i even = _mm_srli_epi64(_mm_mul_epu32(a, b), 12);
  const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32)), 12);
  const __m128i low = _mm_or_si128(_mm_and_si128(even, mask), _mm_slli_epi64(odd, 32));
  const __m128i correction =
      _mm_add_epi32(_mm_and_si128(_mm_srai_epi32(a, 31), b), _mm_and_si128(_mm_srai_epi32(b, 31), a));
  return _mm_sub_epi32(low, _mm_slli_epi32(correction, 20));
}

// Two frames per iteration: gains (left, right, left, right) of frames k and k + 1.
void ApplyEarGainsSse2(const int32_t* ears, int32_t* out, int frames, GainRamp* g) {
  const int pairs = frames / 2;
  if (pairs > 0) {
    __m128i gains = _mm_set_epi32(g->right + 2 * g->stepRight, g->left + 2 * g->stepLeft, g->right + g->stepRight,
                                  g->left + g->stepLeft);
    const __m128i steps = _mm_set_epi32(2 * g->stepRight, 2 * g->stepLeft, 2 * g->stepRight, 2 * g->stepLeft);
    for (int k = 0; k < pairs; ++k) {
      int32_t* frame = out + 4 * k;
      Store128(frame, _mm_add_epi32(Load128(frame), MulShift12(gains, Load128(ears + 4 * k))));
      gains = _mm_add_epi32(gains, steps);
    }
    g->left += 2 * pairs * g->stepLeft;
    g->right += 2 * pairs * g->stepRight;
  }
  ApplyEarGainsScalar(ears + 4 * pairs, out + 4 * pairs, frames - 2 * pairs, g);
}

// Four frames per iteration with the signed 32 × 32-bit products of AVX2.
WUX_AVX2 void ApplyEarGainsAvx2(const int32_t* ears, int32_t* out, int frames, GainRamp* g) {
  const int quads = frames / 4;
  if (quads > 0) {
    const int32_t l = g->left, r = g->right, sl = g->stepLeft, sr = g->stepRight;
    __m256i gains = _mm256_set_epi32(r + 4 * sr, l + 4 * sl, r + 3 * sr, l + 3 * sl, r + 2 * sr, l + 2 * sl, r + sr,
                                     l + sl);
    const __m256i steps = _mm256_set_epi32(4 * sr, 4 * sl, 4 * sr, 4 * sl, 4 * sr, 4 * sl, 4 * sr, 4 * sl);
    const __m256i evenMask = _mm256_set_epi32(0, -1, 0, -1, 0, -1, 0, -1);
    for (int k = 0; k < quads; ++k) {
      int32_t* frame = out + 8 * k;
      const __m256i e = Load256(ears + 8 * k);
      const __m256i even = _mm256_srli_epi64(_mm256_mul_epi32(gains, e), 12);
      const __m256i odd =
          _mm256_srli_epi64(_mm256_mul_epi32(_mm256_srli_epi64(gains, 32), _mm256_srli_epi64(e, 32)), 12);
      const __m256i sum = _mm256_or_si256(_mm256_and_si256(even, evenMask), _mm256_slli_epi64(odd, 32));
      Store256(frame, _mm256_add_epi32(Load256(frame), sum));
      gains = _mm256_add_epi32(gains, steps);
    }
    g->left += 4 * quads * sl;
    g->right += 4 * quads * sr;
  }
  ApplyEarGainsScalar(ears + 8 * quads, out + 8 * quads, frames - 4 * quads, g);
}

#endif  // WUX_KERNELS_X86

void EnhancedInRunsScalar(EnhancedKernelParams* b) { EnhancedInRuns(b, ApplyEarGainsScalar); }

#if WUX_KERNELS_X86
void EnhancedInRunsSse2(EnhancedKernelParams* b) { EnhancedInRuns(b, ApplyEarGainsSse2); }
// Compiled for AVX2: the feed-forward sums four doubles at a time.
WUX_AVX2 void EnhancedInRunsAvx2(EnhancedKernelParams* b) { EnhancedInRuns(b, ApplyEarGainsAvx2); }
#endif

}  // namespace

void Enhanced3DKernel(EnhancedKernelParams* block, KernelPath path) {
  path = Usable(path);
  if (block->frames > 0 && SumsFit64(block->filters)) {
    switch (path) {
#if WUX_KERNELS_X86
      case KernelPath::kAvx2:
        return EnhancedInRunsAvx2(block);
      case KernelPath::kSse2:
        return EnhancedInRunsSse2(block);
#endif
      default:
        return EnhancedInRunsScalar(block);
    }
  }
  int32_t ears[2 * kEnhancedChunk];
  for (int done = 0; done < block->frames;) {
    const int n = std::min(kEnhancedChunk, block->frames - done);
    FilterEars(block, block->input + done, n, ears);
    int32_t* out = block->output + static_cast<size_t>(done) * 2u;
    switch (path) {
#if WUX_KERNELS_X86
      case KernelPath::kAvx2:
        ApplyEarGainsAvx2(ears, out, n, &block->gains);
        break;
      case KernelPath::kSse2:
        ApplyEarGainsSse2(ears, out, n, &block->gains);
        break;
#endif
      default:
        ApplyEarGainsScalar(ears, out, n, &block->gains);
        break;
    }
    done += n;
  }
}

void Enhanced3DKernel(EnhancedKernelParams* block) { Enhanced3DKernel(block, ActiveKernelPath()); }

}  // namespace wux
