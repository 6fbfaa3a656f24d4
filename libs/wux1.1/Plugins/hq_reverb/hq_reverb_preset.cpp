/*
 * Turns a big-endian bank file into an array of presets in physical units and looks them up by
 * name. A load checks the bank header, proves that the program count fits in the file, allocates
 * the array, then reads the programs one after another. Each program's normalised floats pass
 * through one conversion table, which also names the field that receives them. A single bad
 * program refuses the whole bank, so a bank is either complete or empty.
 */
#include "libs/wux1.1/Plugins/hq_reverb/hq_reverb_preset.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "libs/wux1.1/src/wux_filesystem.h"
#include "libs/wux1.1/src/wux_memory.h"

namespace wux {
namespace {

struct ParamInfo {
  const char* name;
  float defaultValue;
};

// Indexed directly by HqReverbParam, so the rows must keep the enum's order. The defaults are in
// physical units (5000 Hz, 1.49 s), not in the 0..1 scale of the bank file.
constexpr ParamInfo kParams[kHqReverbParamCount] = {
    {"density", 1.0f},
    {"diffusion", 1.0f},
    {"gain_hf", 0.89f},
    {"hf_reference", 5000.0f},
    {"decay_time", 1.49f},
    {"decay_hf_ratio", 0.83f},
    {"air_absorbtion_gain_hf", 0.994f},
    {"gain", 0.427f},
    {"early_reflection_gain", 0.0375f},
    {"early_reflection_delay", 0.007f},
    {"late_reverb_gain", 0.945f},
    {"late_reverb_delay", 0.011f},
    {"dry_gain", 1.0f},
    {"wet_gain", 0.2f},
};

// How a stored program parameter becomes a preset field.
enum class Conversion { kAsStored, kHfReference, kDecayTime, kDelay, kDecayHfLimit };

struct ProgramParam {
  int32_t field;  // the HqReverbParam, or -1 for the decay-HF limit flag
  Conversion conversion;
};

// Rows follow the order of the floats in the file. Fifteen rows fill fourteen fields: the row with
// field -1 must keep kDecayHfLimit, because every other conversion uses the field as an index into
// the values.
constexpr ProgramParam kProgramParams[kFxbProgramParamCount] = {
    {kDensity, Conversion::kAsStored},
    {kDiffusion, Conversion::kAsStored},
    {kGainHf, Conversion::kAsStored},
    {kHfReference, Conversion::kHfReference},
    {kDecayTime, Conversion::kDecayTime},
    {kDecayHfRatio, Conversion::kAsStored},
    {-1, Conversion::kDecayHfLimit},
    {kAirAbsorptionGainHf, Conversion::kAsStored},
    {kGain, Conversion::kAsStored},
    {kEarlyReflectionGain, Conversion::kAsStored},
    {kEarlyReflectionDelay, Conversion::kDelay},
    {kLateReverbGain, Conversion::kAsStored},
    {kLateReverbDelay, Conversion::kDelay},
    {kDryGain, Conversion::kAsStored},
    {kWetGain, Conversion::kAsStored},
};

constexpr int kReadMode = 6;
constexpr char kPluginId[4] = {'h', 'r', '1', 'W'};
constexpr int32_t kMaxBankVersion = 2;
constexpr int32_t kPluginVersion = 1;

// Each byte is widened to unsigned before shifting, so a high first byte never shifts into the
// sign bit of an int. Bytes 00 00 00 0F give 15; a first byte of 80 or more gives a negative
// result, which callers must expect.
int32_t BigEndian32(const uint8_t* bytes) {
  return static_cast<int32_t>(uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
                              uint32_t{bytes[3]});
}

float BigEndianFloat(const uint8_t* bytes) {
  const uint32_t bits = static_cast<uint32_t>(BigEndian32(bytes));
  float value;
  // Copies the bits instead of casting the pointer, which would break the aliasing rules. Bytes 3F
  // 00 00 00 become 0.5.
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  }
  // The loop stops at the end of the shorter string, so only strings that end together are equal:
  // "Hall" against "Hallway" compares the terminator with 'w' and fails.
  return *a == *b;
}

// The file's size from its end, leaving the offset where it was; -1 when it cannot be told.
int64_t FileSize(FileInterface* file) {
  const int here = file->Tell();
  if (here < 0 || file->Seek(0, 2) != 0) return -1;
  const int size = file->Tell();
  if (file->Seek(here, 0) != 0) return -1;
  return size;
}

int ReadBytes(FileInterface* file, void* buffer, int size) { return file->Read(buffer, 1, size); }

// Reads one 116-byte program into `preset`; false when it is short or not one of ours.
bool ReadProgram(FileInterface* file, HqReverbPreset* preset) {
  uint8_t header[kFxbHeaderSize];
  if (ReadBytes(file, header, kFxbHeaderSize) != kFxbHeaderSize) return false;
  // The tags are compared as raw bytes because they carry no terminator. The parameter count must
  // match exactly, since the body read below has a fixed size: 28 name bytes plus 15 floats, 88 in
  // all.
  if (std::memcmp(header, "CcnK", 4) != 0 || std::memcmp(header + 8, "FxCk", 4) != 0 ||
      std::memcmp(header + 16, kPluginId, 4) != 0 || BigEndian32(header + 20) != kPluginVersion ||
      BigEndian32(header + 24) != kFxbProgramParamCount) {
    return false;
  }
  uint8_t body[kHqReverbNameLength + 4 * kFxbProgramParamCount];
  if (ReadBytes(file, body, sizeof(body)) != static_cast<int>(sizeof(body))) return false;
  std::memcpy(preset->name, body, kHqReverbNameLength);
  // A name may fill all 28 bytes in the file, so the extra byte of the field ends the string.
  preset->name[kHqReverbNameLength] = '\0';
  for (int32_t i = 0; i < kFxbProgramParamCount; ++i) {
    if (!SetHqReverbProgramParameter(preset, i, BigEndianFloat(body + kHqReverbNameLength + 4 * i))) return false;
  }
  return true;
}

}  // namespace

const char* HqReverbParamName(int32_t param) {
  return param >= 0 && param < kHqReverbParamCount ? kParams[param].name : "";
}

float HqReverbParamDefault(int32_t param) {
  return param >= 0 && param < kHqReverbParamCount ? kParams[param].defaultValue : 0.0f;
}

HqReverbPreset::HqReverbPreset() {
  for (int32_t i = 0; i < kHqReverbParamCount; ++i) values[i] = kParams[i].defaultValue;
}

bool SetHqReverbProgramParameter(HqReverbPreset* preset, int32_t index, float normalised) {
  if (index < 0 || index >= kFxbProgramParamCount || !std::isfinite(normalised)) return false;
  // The delay lines are sized for the normalised range: a value past it would put taps outside them.
  const float v = std::fmin(std::fmax(normalised, 0.0f), 1.0f);
  const ProgramParam& param = kProgramParams[index];
  switch (param.conversion) {
    case Conversion::kAsStored: preset->values[param.field] = v; break;
    // Exponential over five octaves: 0 gives 750 Hz, 0.5 about 4243 Hz and 1 gives 24000 Hz.
    case Conversion::kHfReference: preset->values[param.field] = std::exp2(5.0f * v) * 0.03125f * 24000.0f; break;
    // Linear up to 8 seconds, so 0.5 is stored as 4 s.
    case Conversion::kDecayTime: preset->values[param.field] = v * 8.0f; break;
    // Linear up to a tenth of a second: 0.07 is stored as 0.007 s.
    case Conversion::kDelay: preset->values[param.field] = v / 10.0f; break;
    case Conversion::kDecayHfLimit: preset->decayHfLimit = v >= 0.5f ? 1 : 0; break;
  }
  return true;
}

// The presets hold only plain arrays, so their block is freed without destructor calls. Resetting
// the pointers lets this run again, from a reload or the destructor, without freeing twice.
void HqReverbBank::Clear() {
  HostFree(presets_);
  HostFree(fileName_);
  presets_ = nullptr;
  fileName_ = nullptr;
  count_ = 0;
  selected_ = -1;
}

void HqReverbBank::Swap(HqReverbBank& other) {
  std::swap(count_, other.count_);
  std::swap(presets_, other.presets_);
  std::swap(selected_, other.selected_);
  std::swap(fileName_, other.fileName_);
}

// An index of -1, the value for no selection, gives null, so callers can pass the selection
// straight in.
const HqReverbPreset* HqReverbBank::GetPreset(int32_t index) const {
  return index >= 0 && index < count_ ? &presets_[index] : nullptr;
}

// The old contents go first, so even a file that cannot be opened leaves the bank empty.
bool HqReverbBank::Load(const char* fileName) {
  Clear();
  if (!fileName) return false;
  FileSystemInterface* fs = WuxNewFileSystem();
  FileInterface* file = fs ? fs->OpenFile(fileName, kReadMode) : nullptr;
  if (!file) {
    std::fprintf(stderr, "hq_reverb: cannot open the preset bank %s\n", fileName);
    return false;
  }
  const char* error = nullptr;
  uint8_t header[kFxbHeaderSize];
  int64_t count = 0;
  if (ReadBytes(file, header, kFxbHeaderSize) != kFxbHeaderSize || std::memcmp(header, "CcnK", 4) != 0 ||
      std::memcmp(header + 8, "FxBk", 4) != 0 || BigEndian32(header + 12) > kMaxBankVersion) {
    error = "not a preset bank of a known version";
  } else {
    // The count sizes the allocation before any program is read: it must fit in the file.
    count = BigEndian32(header + 24);
    const int64_t size = FileSize(file);
    // The sum is done in 64 bits, so a huge count cannot wrap around and pass. Two programs need
    // 156 + 2 * 116 = 388 bytes.
    if (count < 0 || size < 0 || kFxbProgramsOffset + kFxbProgramSize * count > size) {
      // FileSize put the offset back to just after the 28-byte header, so this relative step of
      // 128 lands on the first program at 156.
      error = "program count past the end of the file";
    } else if (file->Seek(kFxbReservedSize, 1) != 0) {
      error = "truncated header";
    }
  }
  if (!error && count > 0) {
    presets_ = static_cast<HqReverbPreset*>(
        HostAlloc(static_cast<size_t>(count) * sizeof(HqReverbPreset), __FILE__, "loadBank"));
    if (!presets_) {
      error = "out of memory";
    } else {
      count_ = static_cast<int32_t>(count);
      // All presets are constructed before any is read, so the array holds valid defaults even
      // where reading stops early.
      for (int32_t i = 0; i < count_; ++i) new (&presets_[i]) HqReverbPreset();
      for (int32_t i = 0; i < count_ && !error; ++i) {
        if (!ReadProgram(file, &presets_[i])) error = "bad or truncated program";
      }
    }
  }
  // Every path past a successful open comes through here, so the file is closed exactly once,
  // before the outcome is handled.
  fs->CloseFile(file);
  // The name is copied last, and failing to store it refuses the bank even though its programs
  // were read.
  if (!error) {
    const size_t length = std::strlen(fileName);
    fileName_ = static_cast<char*>(HostAlloc(length + 1, __FILE__, "loadBank"));
    if (!fileName_) error = "out of memory";
    else std::memcpy(fileName_, fileName, length + 1);
  }
  if (error) {
    // Said once per file: a level loads its bank at every start.
    static std::mutex reportedMutex;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> lock(reportedMutex);
    if (reported.insert(fileName).second) std::fprintf(stderr, "hq_reverb: preset bank %s refused: %s\n", fileName, error);
    Clear();
    return false;
  }
  return true;
}

bool HqReverbBank::Find(const char* name, HqReverbPreset* preset) {
  // The first match wins when names repeat. A null name skips the loop and gets the defaults.
  for (int32_t i = 0; name && i < count_; ++i) {
    if (EqualIgnoringCase(presets_[i].name, name)) {
      *preset = presets_[i];
      selected_ = i;
      return true;
    }
  }
  *preset = HqReverbPreset();
  selected_ = -1;
  return false;
}

}  // namespace wux
