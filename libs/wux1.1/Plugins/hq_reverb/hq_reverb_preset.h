#pragma once

// The reverb's parameter set, its presets and the preset banks read from VST-style ".fxb" files.

#include <cstdint>

namespace wux {

// The 14 parameters that fade, in the order of the preset record and of the debug dump.
enum HqReverbParam : int32_t {
  kDensity,
  kDiffusion,
  kGainHf,
  kHfReference,  // Hz
  kDecayTime,    // seconds
  kDecayHfRatio,
  kAirAbsorptionGainHf,
  kGain,
  kEarlyReflectionGain,
  kEarlyReflectionDelay,  // seconds
  kLateReverbGain,
  kLateReverbDelay,  // seconds
  kDryGain,
  kWetGain,
  kHqReverbParamCount
};

// The member name of a parameter in the debug dump ("density", ..., "wet_gain").
const char* HqReverbParamName(int32_t param);
// The value a parameter has before any preset is applied.
float HqReverbParamDefault(int32_t param);

inline constexpr int32_t kHqReverbNameLength = 28;

// One preset: the parameter values in physical units and its name.
struct HqReverbPreset {
  HqReverbPreset();
  float values[kHqReverbParamCount];
  uint8_t decayHfLimit = 1;  // kept from the bank; the processing always limits
  char name[kHqReverbNameLength + 1] = {};
};

// The presets of one loaded bank file. Owns its blocks (engine allocator).
class HqReverbBank {
 public:
  HqReverbBank() = default;
  ~HqReverbBank() { Clear(); }
  HqReverbBank(const HqReverbBank&) = delete;
  HqReverbBank& operator=(const HqReverbBank&) = delete;

  // Frees the presets and the file name; count 0, nothing selected.
  void Clear();
  // Exchanges the contents of two banks (a bank read aside is swapped in under a lock).
  void Swap(HqReverbBank& other);

  // Reads the bank file through the engine's file system. On failure (logged with the file name)
  // the bank is left empty. A bank of 0 programs succeeds.
  bool Load(const char* fileName);

  // Copies out the first preset named `name` ignoring ASCII case and selects it; otherwise copies
  // the defaults with an empty name, selects nothing and answers false.
  bool Find(const char* name, HqReverbPreset* preset);

  int32_t GetPresetCount() const { return count_; }
  const HqReverbPreset* GetPreset(int32_t index) const;
  // The selected preset's index, -1 when none.
  int32_t GetSelected() const { return selected_; }
  // The loaded file's name, null when none.
  const char* GetFileName() const { return fileName_; }

 private:
  int32_t count_ = 0;
  HqReverbPreset* presets_ = nullptr;
  int32_t selected_ = -1;
  char* fileName_ = nullptr;
};

// Stores program parameter `index` (0..14) of a bank, a normalised value, into the preset with its
// conversion. The value is clamped to 0..1; false (nothing stored) for a non-finite value or an
// index out of range.
bool SetHqReverbProgramParameter(HqReverbPreset* preset, int32_t index, float normalised);

// Sizes of the bank file's parts.
inline constexpr int32_t kFxbHeaderSize = 28;
inline constexpr int32_t kFxbReservedSize = 128;
inline constexpr int32_t kFxbProgramsOffset = kFxbHeaderSize + kFxbReservedSize;
inline constexpr int32_t kFxbProgramSize = 116;
inline constexpr int32_t kFxbProgramParamCount = 15;

}  // namespace wux
