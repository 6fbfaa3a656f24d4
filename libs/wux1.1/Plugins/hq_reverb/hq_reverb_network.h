#pragma once

// The reverb's delay network: its lines, the coefficients derived from the parameters, and the two
// renderers of a block (32-bit lines with power-of-two masks, and 16-bit lines with vector kernels).

#include <cstdint>

#include "libs/wux1.1/Plugins/hq_reverb/hq_reverb_preset.h"

namespace wux {

// The lines of the network, in storage order.
enum HqReverbLine : int32_t {
  kMainLine,
  kEarlyLine0,
  kAllPassLine0 = kEarlyLine0 + 4,
  kLateLine0 = kAllPassLine0 + 4,
  kHqReverbLineCount = kLateLine0 + 4
};

// The longest delay each line must hold, in seconds.
double HqReverbLineMaxSeconds(int32_t line);

// Samples per line for the 32-bit lines: the smallest power of two above the longest delay (the
// main line with 9 samples more).
int32_t PortableLineSize(int32_t line, float sampleRate);
// Samples per line for the 16-bit lines: the longest delay plus a margin of at least 16 samples,
// a multiple of 16 (a vector kernel's run of frames must not reach what it reads).
int32_t VectorLineSize(int32_t line, float sampleRate);

// Everything the per-sample work needs, derived once per block from the current parameters. Qn
// values are scaled by 2^n.
struct HqReverbCoefficients {
  int32_t lowPass = 0;         // Q14, input low-pass
  int32_t reflectionTap = 0;   // samples back in the main line
  int32_t lateTaps[4] = {};    // samples back in the main line
  int32_t earlyGain = 0;       // Q12
  int32_t early[4] = {};       // Q14
  int32_t diffusionX = 0;      // Q14
  int32_t allPassFeed = 0;     // Q12
  int32_t mix = 0;             // Q11
  int32_t lateGain = 0;        // Q12
  int32_t densityGain = 0;     // Q14
  int32_t allPass[4] = {};     // Q12
  int32_t lateLengths[4] = {}; // samples
  int32_t late[4] = {};        // Q12
  int32_t damping[4] = {};     // Q12
  int32_t dry = 0;             // Q12
  int32_t wet = 0;             // Q12
};

// The decay times below this are taken as this by the coefficients (a decay time of 0 would
// divide by zero).
inline constexpr float kMinCoefficientDecaySeconds = 0.1f;

// The coefficients of the parameter values (HqReverbParam order) at a positive sample rate.
HqReverbCoefficients ComputeHqReverbCoefficients(const float* values, float sampleRate);

// Fixed delays of the early and all-pass lines, in samples.
int32_t EarlyOffset(int32_t index, float sampleRate);
int32_t AllPassOffset(int32_t index, float sampleRate);

// The network's running state besides the lines: the input filter and the damping filters.
struct HqReverbFilterState {
  int64_t inputStage[2] = {};
  int64_t damping[4] = {};
};

// The 32-bit network: lines of power-of-two sizes addressed by one write counter under per-line
// masks. Renders `frames` stereo frames of `input` into `output` (which may be the same buffer).
class PortableNetwork {
 public:
  PortableNetwork() = default;
  ~PortableNetwork() { Free(); }
  PortableNetwork(const PortableNetwork&) = delete;
  PortableNetwork& operator=(const PortableNetwork&) = delete;

  // Sizes (and clears) the lines for the rate; keeps them when the total is unchanged. False when
  // the block cannot be had (the network then has no lines).
  bool Allocate(float sampleRate);
  bool HasLines() const { return storage_ != nullptr; }
  int32_t LineSize(int32_t line) const { return sizes_[line]; }

  void Render(const HqReverbCoefficients& c, const int32_t* input, int32_t* output, int32_t frames);

 private:
  void Free();

  int32_t* storage_ = nullptr;
  int64_t total_ = 0;
  int32_t* lines_[kHqReverbLineCount] = {};
  int32_t sizes_[kHqReverbLineCount] = {};
  uint32_t masks_[kHqReverbLineCount] = {};
  int32_t earlyOffsets_[4] = {};
  int32_t allPassOffsets_[4] = {};
  uint32_t write_ = 0;
  HqReverbFilterState state_;
};

// The 16-bit network: linear lines, each with its own write position, values saturated when
// stored; runs of up to 16 frames go through 4-lane vector kernels (SSE2, NEON, or plain C where
// neither exists).
class VectorNetwork {
 public:
  VectorNetwork() = default;
  ~VectorNetwork() { Free(); }
  VectorNetwork(const VectorNetwork&) = delete;
  VectorNetwork& operator=(const VectorNetwork&) = delete;

  bool Allocate(float sampleRate);
  bool HasLines() const { return storage_ != nullptr; }
  int32_t LineSize(int32_t line) const { return sizes_[line]; }

  void Render(const HqReverbCoefficients& c, const int32_t* input, int32_t* output, int32_t frames);

 private:
  void Free();
  void RenderRun(const HqReverbCoefficients& c, const int32_t* input, int32_t* output, int32_t frames);
  // Copies `count` samples of a line starting `back` samples behind its write position plus `from`.
  void Gather(int32_t line, int32_t back, int32_t count, int32_t* out) const;
  void Scatter(int32_t line, const int32_t* values, int32_t count);

  void* block_ = nullptr;
  int16_t* storage_ = nullptr;  // 32-byte aligned inside block_
  int64_t total_ = 0;
  int16_t* lines_[kHqReverbLineCount] = {};
  int32_t sizes_[kHqReverbLineCount] = {};
  int32_t positions_[kHqReverbLineCount] = {};
  int32_t earlyOffsets_[4] = {};
  int32_t allPassOffsets_[4] = {};
  int32_t runLength_ = 16;  // frames per kernel run: at most the shortest feedback delay
  HqReverbFilterState state_;
};

}  // namespace wux
