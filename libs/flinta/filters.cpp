#include "libs/flinta/filters.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "libs/flinta/log.h"
#include "libs/flinta/stream.h"

namespace flinta {

namespace {

// The strength and flag bits shared by drop shadows and glows.
void readStrengthAndFlags(Stream* in, Filter* filter) {
  const int8_t fraction = in->readS8();
  in->readBool();
  filter->flagBytes[0] = in->readBool() ? 1 : 0;
  filter->flagBytes[1] = in->readBool() ? 1 : 0;
  const uint32_t whole = in->readUInt(5);
  filter->strength = static_cast<float>((fraction & 0xFF) / 255.0 + whole);
  const uint8_t flags = in->readU8();
  filter->flags = flags;
  filter->flagBytes[2] = (flags & 0x80) ? 1 : 0;
}

// The tail shared by bevels and gradient filters: blur x and y, angle, distance, strength, four
// flags, passes and a flag byte.
void skipBevelTail(Stream* in) {
  for (int i = 0; i < 4; ++i) in->readFixed();
  in->readS8();
  for (int i = 0; i < 4; ++i) in->readBool();
  in->readUInt(4);
  in->readU8();
}

}  // namespace

bool readFilterList(Stream* in, Effect* effect) {
  const int count = in->readU8();
  effect->filters.reserve(effect->filters.size() + count);
  for (int i = 0; i < count; ++i) {
    Filter filter;
    filter.type = in->readU8();
    switch (filter.type) {
      case Filter::kDropShadow:
        in->readRGBA(&filter.color);
        filter.blurX = in->readFixed();
        filter.blurY = in->readFixed();
        filter.angle = in->readFixed();
        filter.distance = in->readFixed();
        readStrengthAndFlags(in, &filter);
        effect->filters.push_back(filter);
        break;
      case Filter::kBlur:
        filter.blurX = in->readFixed();
        filter.blurY = in->readFixed();
        filter.passes = static_cast<int32_t>(in->readUInt(5));
        in->readUInt(3);
        effect->filters.push_back(filter);
        break;
      case Filter::kGlow:
        in->readRGBA(&filter.color);
        filter.blurX = in->readFixed();
        filter.blurY = in->readFixed();
        filter.passes = 1;
        readStrengthAndFlags(in, &filter);
        effect->filters.push_back(filter);
        break;
      case Filter::kBevel: {
        RGBA ignored;
        in->readRGBA(&ignored);
        in->readRGBA(&ignored);
        skipBevelTail(in);
        break;
      }
      case Filter::kGradientGlow:
      case Filter::kGradientBevel: {
        const int colors = in->readU8();
        RGBA ignored;
        for (int c = 0; c < colors; ++c) in->readRGBA(&ignored);
        for (int c = 0; c < colors; ++c) in->readU8();
        skipBevelTail(in);
        break;
      }
      case Filter::kConvolution: {
        const int columns = in->readU8();
        const int rows = in->readU8();
        in->readU32();
        in->readU32();
        for (int v = 0; v < columns * rows; ++v) in->readU32();
        RGBA ignored;
        in->readRGBA(&ignored);
        in->readUInt(6);
        in->readBool();
        in->readBool();
        break;
      }
      case Filter::kColorMatrix:
        for (int row = 0; row < 4; ++row) {
          for (int column = 0; column < 4; ++column) {
            const uint32_t bits = in->readU32();
            float value;
            std::memcpy(&value, &bits, sizeof value);
            filter.matrix[column * 4 + row] = value;
          }
          const uint32_t bits = in->readU32();
          float offset;
          std::memcpy(&offset, &bits, sizeof offset);
          filter.offsets[row] = offset * 0.00390625f;
        }
        effect->filters.push_back(filter);
        break;
      default:
        logError("readFilterList: unknown filter type %d ends the list\n", filter.type);
        return false;
    }
  }
  return true;
}

void makeGaussianKernel(float* weights, int radius) {
  if (radius < 1) return;
  const double s = radius / 2.0;
  const double scale = 1.0 / (s * 2.5066283);
  double sum = 0;
  for (int k = -radius; k <= radius; ++k) {
    const double w = scale * std::exp(-(double(k) * k) / (2 * s * s));
    weights[k + radius] = static_cast<float>(w);
    sum += weights[k + radius];
  }
  for (int k = 0; k <= 2 * radius; ++k) weights[k] = static_cast<float>(weights[k] / sum);
}

namespace {

int clampRadius(float blur) {
  if (!(blur > 0)) return 0;
  return blur >= Filter::kMaxBlurRadius ? Filter::kMaxBlurRadius : static_cast<int>(blur);
}

uint8_t* pixelAt(const ImageView& view, int x, int y) {
  return view.data + static_cast<int64_t>(view.y + y) * view.pitch + static_cast<int64_t>(view.x + x) * view.bytesPerPixel;
}

// The convolution's kernel, written once for vectors of any width: the sums of a block of
// outputs stay in registers while the taps are added in turn. Eight vectors of sums keep the
// vector adders busy while each add waits for the one before: a block is 32 outputs on 4-lane
// vectors, 64 on 8-lane ones, and a line is a whole number of the larger.
constexpr int kVectorsPerBlock = 8;
constexpr int kLanesPerBlock = 64;

// count outputs (a multiple of kLanesPerBlock) of a kernel of taps weights: out[t] = the sum over
// k of weights[k] x lines[k][t], each product rounded and then added in the order of k (no fused
// multiply-add), limited to 255 and truncated. Out-of-image taps read zeros, which leave each sum
// as it is, so every lane adds exactly what the windowed scalar sum adds, whatever the width.
template <typename Lanes, typename IntLanes>
__attribute__((always_inline)) inline void convolveBlocks(const float* const* lines, const float* weights, int taps,
                                                          int count, int32_t* out) {
  constexpr int kWidth = sizeof(Lanes) / sizeof(float);
  constexpr int kVectors = kVectorsPerBlock;
  const Lanes limit = Lanes{} + 255.0f;
  for (int t = 0; t < count; t += kVectors * kWidth) {
    Lanes sum[kVectors];
    for (Lanes& v : sum) v = Lanes{};
    for (int k = 0; k < taps; ++k) {
      const float w = weights[k];
      const float* p = lines[k] + t;
      for (int v = 0; v < kVectors; ++v) {
        Lanes in;
        std::memcpy(&in, p + v * kWidth, sizeof in);
        const Lanes product = w * in;
        sum[v] += product;
      }
    }
    for (int v = 0; v < kVectors; ++v) {
      const IntLanes truncated = __builtin_convertvector(sum[v] < limit ? sum[v] : limit, IntLanes);
      std::memcpy(out + t + v * kWidth, &truncated, sizeof truncated);
    }
  }
}

typedef float Lanes4 __attribute__((vector_size(16)));
typedef int32_t IntLanes4 __attribute__((vector_size(16)));
typedef float Lanes8 __attribute__((vector_size(32)));
typedef int32_t IntLanes8 __attribute__((vector_size(32)));

void convolveLanes4(const float* const* lines, const float* weights, int taps, int count, int32_t* out) {
  convolveBlocks<Lanes4, IntLanes4>(lines, weights, taps, count, out);
}

// The same on the 8-lane registers of processors that have AVX2 (FMA stays off: a fused
// multiply-add would round differently).
__attribute__((target("avx2"))) void convolveLanes8(const float* const* lines, const float* weights, int taps,
                                                    int count, int32_t* out) {
  convolveBlocks<Lanes8, IntLanes8>(lines, weights, taps, count, out);
}

bool processorHasAvx2() {
  // Sets up the feature bits first: this runs among the static initialisers.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

// Atomic only so that a switch between blurs on other threads is well defined.
std::atomic<bool> g_wideLanes{processorHasAvx2()};

void convolveLanes(const float* const* lines, const float* weights, int taps, int count, int32_t* out) {
  if (g_wideLanes.load(std::memory_order_relaxed)) {
    convolveLanes8(lines, weights, taps, count, out);
  } else {
    convolveLanes4(lines, weights, taps, count, out);
  }
}

int roundUpToBlock(int n) { return (n + kLanesPerBlock - 1) / kLanesPerBlock * kLanesPerBlock; }

uint8_t truncateToByte(float sum) { return static_cast<uint8_t>(std::min(sum, 255.0f)); }

// One pass over 1-byte pixels, many pixels at a time. A horizontal pass widens each row to floats
// with radius zeros on both ends and runs along it. A vertical one keeps only the window's rows as
// floats, in a ring of taps rows (a row's slot is its index modulo the ring's size), with a row of
// zeros standing for the rows beyond the image: the pass reads no more memory than its window, so
// that it stays in the core's own caches whatever the image's height.
void blurPassBytes(const ImageView& in, const ImageView& out, const float* weights, int radius, bool horizontal) {
  thread_local std::vector<float> padded;
  thread_local std::vector<int32_t> sums;
  thread_local std::vector<const float*> lines;
  const int taps = 2 * radius + 1;
  // Locals, not the views' fields: a byte store may alias those, which keeps loops scalar.
  const int width = in.width;
  const int height = in.height;
  const int lanes = roundUpToBlock(width);
  sums.resize(lanes);
  lines.resize(taps);
  const int32_t* results = sums.data();
  if (horizontal) {
    padded.assign(static_cast<size_t>(lanes) + 2 * radius, 0.0f);
    float* line = padded.data();
    for (int k = 0; k < taps; ++k) lines[k] = line + k;
    for (int y = 0; y < height; ++y) {
      const uint8_t* source = pixelAt(in, 0, y);
      for (int x = 0; x < width; ++x) line[radius + x] = source[x];
      convolveLanes(lines.data(), weights, taps, lanes, sums.data());
      uint8_t* target = pixelAt(out, 0, y);
      for (int x = 0; x < width; ++x) target[x] = static_cast<uint8_t>(results[x]);
    }
    return;
  }
  const int slots = std::min(taps, height);
  // The ring's slots, then the row of zeros; the lanes past the width stay zero.
  padded.assign(static_cast<size_t>(lanes) * (slots + 1), 0.0f);
  float* ring = padded.data();
  const float* zeros = ring + static_cast<size_t>(lanes) * slots;
  auto slot = [&](int row) { return ring + static_cast<size_t>(row % slots) * lanes; };
  auto widen = [&](int row) {
    const uint8_t* source = pixelAt(in, 0, row);
    float* into = slot(row);
    for (int x = 0; x < width; ++x) into[x] = source[x];
  };
  for (int row = 0; row < radius && row < height; ++row) widen(row);
  for (int y = 0; y < height; ++y) {
    // Row y + radius enters the window in the slot of row y - radius - 1, which has left it.
    if (y + radius < height) widen(y + radius);
    for (int k = 0; k < taps; ++k) {
      const int row = y - radius + k;
      lines[k] = row < 0 || row >= height ? zeros : slot(row);
    }
    convolveLanes(lines.data(), weights, taps, lanes, sums.data());
    uint8_t* target = pixelAt(out, 0, y);
    for (int x = 0; x < width; ++x) target[x] = static_cast<uint8_t>(results[x]);
  }
}

// One blur pass along rows (horizontal) or columns. Edge pixels take the weights of the window
// part inside the image only, so edges darken.
void blurPass(const ImageView& in, const ImageView& out, int radius, bool horizontal) {
  float weights[2 * Filter::kMaxBlurRadius + 1];
  makeGaussianKernel(weights, radius);
  if (in.bytesPerPixel == 1) {
    blurPassBytes(in, out, weights, radius, horizontal);
    return;
  }
  const int lines = horizontal ? in.height : in.width;
  const int n = horizontal ? in.width : in.height;
  const int64_t step = horizontal ? in.bytesPerPixel : in.pitch;
  const int64_t outStep = horizontal ? out.bytesPerPixel : out.pitch;
  for (int line = 0; line < lines; ++line) {
    const uint8_t* source = horizontal ? pixelAt(in, 0, line) : pixelAt(in, line, 0);
    uint8_t* target = horizontal ? pixelAt(out, 0, line) : pixelAt(out, line, 0);
    for (int j = 0; j < n; ++j) {
      const int from = -std::min(j, radius);
      const int to = std::min(radius, n - 1 - j);
      uint8_t* pixel = target + j * outStep;
      float sum[4] = {0, 0, 0, 0};
      for (int k = from; k <= to; ++k) {
        const uint8_t* p = source + (j + k) * step;
        const float w = weights[k + radius];
        const float wa = w * p[3] / 255.0f;
        sum[0] += wa * p[0];
        sum[1] += wa * p[1];
        sum[2] += wa * p[2];
        sum[3] += w * p[3];
      }
      for (int c = 0; c < 4; ++c) pixel[c] = truncateToByte(sum[c]);
    }
  }
}

void copyRows(const ImageView& from, const ImageView& to) {
  const int64_t bytes = static_cast<int64_t>(from.width) * from.bytesPerPixel;
  for (int row = 0; row < from.height; ++row) std::memmove(pixelAt(to, 0, row), pixelAt(from, 0, row), bytes);
}

}  // namespace

bool useWideBlurLanes(bool wanted) {
  const bool wide = wanted && processorHasAvx2();
  g_wideLanes.store(wide, std::memory_order_relaxed);
  return wide;
}

void applyFilter(const Filter& filter, ImageView* source, ImageView* destination) {
  if (source->bytesPerPixel != 1 && source->bytesPerPixel != 4) return;
  switch (filter.type) {
    case Filter::kBlur: {
      const int rx = clampRadius(filter.blurX);
      const int ry = clampRadius(filter.blurY);
      if (rx > 0) blurPass(*source, *destination, rx, true);
      if (ry > 0) {
        if (rx > 0) {
          blurPass(*destination, *source, ry, false);
          copyRows(*source, *destination);
        } else {
          blurPass(*source, *destination, ry, false);
        }
      }
      break;
    }
    case Filter::kGlow: {
      const int64_t bytes = static_cast<int64_t>(destination->width) * destination->bytesPerPixel;
      for (int row = 0; row < destination->height; ++row) std::memset(pixelAt(*destination, 0, row), 0, bytes);
      break;
    }
    case Filter::kDropShadow:
      copyRows(*source, *destination);
      break;
    default:
      break;
  }
}

}  // namespace flinta
