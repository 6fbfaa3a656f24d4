/*
 * Turns one mono voice into two ear signals. DesignEnhanced takes the voice's direction from
 * SourceDirection and derives the gains, the delay of the far ear and the coefficients of float
 * filter records. The records are then converted to fixed point for the sample loop, by
 * EnhancedRunner::Load or PackEnhancedKernelParams. Afterwards Store or UnpackEnhancedKernelParams
 * has to bring the filter states back, or the next call resumes from old ones.
 */
#include "libs/wux1.1/src/wux_enhanced3d.h"

#include <algorithm>
#include <cmath>

namespace wux {

namespace {

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Length(const float* a) { return std::sqrt(Dot(a, a)); }
void Cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// A smooth limit to ±0.5, reached at ±0.4.
float SoftClamp(float v) {
  // The cubic has slope 0 at t = ±1, so it meets the flat ends without a kink. For v = 0.2, t is
  // 0.5 and the result 0.34375.
  if (v > 0.4f) return 0.5f;
  if (v < -0.4f) return -0.5f;
  const float t = 2.5f * v;
  return 0.5f * (1.5f * t - 0.5f * t * t * t);
}

int32_t ToGain(double value) { return SaturateToInt32(value); }

void LoadFixedBiquads(const Biquad records[4], FixedBiquad filters[4]) {
  for (int i = 0; i < 4; ++i) {
    const Biquad& r = records[i];
    FixedBiquad& f = filters[i];
    // A notch takes full-scale input, and b · 2^14 · x equals 2^16 · (b · x / 4), the same unit as
    // Q16 feedback times a quarter-scale y. A distance filter is fed the notch's quarter-scale
    // output, so its b needs Q16. These scales, StoreFixedBiquads and the shift in Frame must
    // change together.
    const double scale = i < 2 ? 16384.0 : 65536.0;
    f.b0 = SaturateToInt32(r.b0 * scale);
    f.b1 = SaturateToInt32(r.b1 * scale);
    f.b2 = SaturateToInt32(r.b2 * scale);
    f.c1 = SaturateToInt32(r.c1 * 65536.0);
    f.c2 = SaturateToInt32(r.c2 * 65536.0);
    const double x = i < 2 ? 1.0 : 0.25;
    f.x1 = SaturateToInt32(r.x1 * x);
    f.x2 = SaturateToInt32(r.x2 * x);
    f.y1 = SaturateToInt32(r.y1 * 0.25);
    f.y2 = SaturateToInt32(r.y2 * 0.25);
    f.error = r.error;
  }
}

void StoreFixedBiquads(const FixedBiquad filters[4], Biquad records[4]) {
  for (int i = 0; i < 4; ++i) {
    Biquad& r = records[i];
    const FixedBiquad& f = filters[i];
    const float x = i < 2 ? 1.0f : 4.0f;
    r.x1 = static_cast<float>(f.x1) * x;
    r.x2 = static_cast<float>(f.x2) * x;
    r.y1 = static_cast<float>(f.y1) * 4.0f;
    r.y2 = static_cast<float>(f.y2) * 4.0f;
    r.error = f.error;
  }
}

}  // namespace

bool SourceDirection(const VoiceGeometry& voice, const MixGlobals& globals, float* right, float* up,
                     float* forward) {
  *right = *up = *forward = 0.0f;
  float result[3];
  if (voice.relative) {
    const float length = Length(voice.position);
    if (!(length > 0.0f)) return false;
    for (int i = 0; i < 3; ++i) result[i] = voice.position[i] / length;
  } else {
    float d[3];
    for (int i = 0; i < 3; ++i) d[i] = voice.position[i] - globals.listenerPosition[i];
    float r[3], u[3];
    // Rebuilding both axes means listenerUp need not be perpendicular to listenerLookAt; if they
    // are parallel, r is 0 and the call fails.
    Cross(globals.listenerLookAt, globals.listenerUp, r);
    Cross(r, globals.listenerLookAt, u);
    const float ld = Length(d), lr = Length(r), lu = Length(u), lf = Length(globals.listenerLookAt);
    if (!(ld > 0.0f) || !(lr > 0.0f) || !(lu > 0.0f) || !(lf > 0.0f)) return false;
    result[0] = Dot(d, r) / (ld * lr);
    result[1] = Dot(d, u) / (ld * lu);
    result[2] = Dot(d, globals.listenerLookAt) / (ld * lf);
  }
  for (float v : result) {
    if (!std::isfinite(v)) return false;
  }
  *right = result[0];
  *up = result[1];
  *forward = result[2];
  return true;
}

EnhancedGeometry DesignEnhanced(const VoiceGeometry& voice, int32_t userGain, const MixGlobals& globals,
                                int32_t rate, Biquad filters[4]) {
  const Enhanced3DParams& p = globals.enhanced;
  EnhancedGeometry out;
  const int32_t distance = DistanceGain(voice, globals);
  const int32_t cone = ConeGain(voice, globals);
  const int64_t g = ((static_cast<int64_t>(userGain) * distance >> 14) * cone) >> 14;
  float x, y, z;
  // On failure x, y and z are 0, which gives equal ear gains and no delay.
  SourceDirection(voice, globals, &x, &y, &z);
  // Pan law.
  const double spread = static_cast<double>(p.stereoPanningPower) - 0.5;
  // The squares add up to g² while neither root is cut at 0, so panning keeps the power. With
  // stereoPanningPower 1, x = 0.6 and g = 10000 the gains are 4472 and 8944.
  out.targetLeft = ToGain(static_cast<double>(g) * std::sqrt(std::max(0.0, 0.5 - spread * x)));
  out.targetRight = ToGain(static_cast<double>(g) * std::sqrt(std::max(0.0, 0.5 + spread * x)));
  // Interaural delay: the far ear hears the signal later.
  const float maximum = z < 0.0f ? p.stereoMaxDelayFront : p.stereoMaxDelayBack;
  double d = static_cast<double>(x) * rate * 0.001 * maximum;
  if (!std::isfinite(d)) d = 0.0;
  // Keeps the delay shorter than the 128-sample ring the indices wrap in.
  d = std::clamp(d, -120.0, 120.0);
  out.delayedEar = d >= 0.0 ? 1 : 0;
  out.delay = d >= 0.0 ? static_cast<int32_t>(d + 0.5) : static_cast<int32_t>(0.5 - d);
  // Weights: behind, each side, near.
  const float back = 0.5f - SoftClamp(z);
  const float side[2] = {0.5f - SoftClamp(x), 0.5f + SoftClamp(x)};
  const float near = std::min(1.0f, static_cast<float>(distance) / 16384.0f);
  const float centre = 8280.0f + 3200.0f * (0.996f * y - 0.087f * z);
  // h is 0 behind and 1 ahead, so the offset grows from 1000 · x to 3000 · x. At x = 1, y = z = 0
  // it is 1750: notches at 6530 and 10030.
  const float h = (z + 1.0f) / 2.0f;
  const float offset = x * 1000.0f * (1.0f + h + h * h);
  for (int e = 0; e < 2; ++e) {
    const float w = back * side[e];
    out.notchFrequency[e] = e == 0 ? centre - offset : centre + offset;
    out.notchGain[e] = p.notchDepth * (-1.0f - w * p.notchDepthSide - back * p.notchDepthBack + near * p.notchDepthDistance);
    out.notchBandwidth[e] = p.notchWidth * (1.0f + w * p.notchWidthSide + back * p.notchWidthBack - near * p.notchWidthDistance);
    DesignPeakingEQ(&filters[e], out.notchFrequency[e], out.notchGain[e], out.notchBandwidth[e], static_cast<float>(rate));
    // Where near is 0, q is 1 and the bandwidth is distanceWidthMinimum.
    const float q = 1.0f - near * (1.0f - (0.5f - 0.5f * w) * p.distanceWidthSide) * (1.0f - back * p.distanceWidthBack);
    const float curve = std::pow(q, p.distanceWidthCurve);  // NaN for q < 0 and a fractional curve
    out.distanceBandwidth[e] = p.distanceWidthMaximum * (1.0f - curve) + p.distanceWidthMinimum * curve;
    DesignBandPass(&filters[2 + e], out.distanceBandwidth[e], p.distanceFrequency, static_cast<float>(rate));
  }
  return out;
}

EnhancedKernelParams PackEnhancedKernelParams(const Biquad records[4], int16_t* delayLine, int32_t write, int32_t read,
                                              int32_t delayedEar) {
  EnhancedKernelParams block;
  LoadFixedBiquads(records, block.filters);
  block.history = delayLine;
  // The mask also wraps negative indices: -5 becomes 123.
  block.write = write & 127;
  block.read = read & 127;
  block.delayedEar = delayedEar;
  return block;
}

void UnpackEnhancedKernelParams(const EnhancedKernelParams& block, Biquad records[4]) {
  StoreFixedBiquads(block.filters, records);
}

void EnhancedRunner::Load(const Biquad records[4]) { LoadFixedBiquads(records, filters); }

void EnhancedRunner::Store(Biquad records[4]) const { StoreFixedBiquads(filters, records); }

void EnhancedRunner::Frame(int32_t x, int32_t gainLeft, int32_t gainRight, int32_t* out) {
  // Stored before the read, so equal indices, a delay of 0, return the current sample.
  delayLine[write & 127] = static_cast<int16_t>(std::clamp(x, -32768, 32767));
  const int32_t delayed = delayLine[read & 127];
  write = (write + 1) & 127;
  read = (read + 1) & 127;
  const int32_t inLeft = delayedEar ? delayed : x;
  const int32_t inRight = delayedEar ? x : delayed;
  const int32_t left = RunFixedBiquad(&filters[2], RunFixedBiquad(&filters[0], inLeft));
  const int32_t right = RunFixedBiquad(&filters[3], RunFixedBiquad(&filters[1], inRight));
  // The filter outputs are at quarter scale, so a Q14 gain needs a shift of 12, not 14: 16384 ·
  // 1000 >> 12 is 4000.
  out[0] += static_cast<int32_t>((static_cast<int64_t>(gainLeft) * left) >> 12);
  out[1] += static_cast<int32_t>((static_cast<int64_t>(gainRight) * right) >> 12);
}

}  // namespace wux
