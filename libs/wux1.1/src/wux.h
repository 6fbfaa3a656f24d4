#pragma once

// The audio engine's public header: the engine facade and the records the sound pack fills.
//
// Descriptions and records handed to the engine point into the sound pack's tables (names,
// labels, file names, bus names, custom parameters); a reload of the pack frees them, so the
// engine copies what it keeps.

#include <cstdint>

namespace wux {

// A mixing group as the engine registers it.
struct GroupDescription {
  const char* name = nullptr;
  int32_t parent = -1;  // -1: the master group has no parent
  float gain = 1.0f;    // linear
  float gainFactor = 1.0f;
  uint8_t enabled = 1;
};

// Voice-stealing behaviours of a priority bank.
enum BankBehaviour : int32_t {
  kStealOldest = 0,
  kStealLowestPriority = 1,
  kStealLowestPriorityThenOldest = 2,
  kStealQuietest = 3,
  kStealNothing = 4,
};

// A priority bank, which limits how many voices play at once.
struct PriorityBankDescription {
  const char* label = nullptr;
  int32_t threshold = 0;
  int32_t maxPlaybacks = 0;
  int32_t behaviour = kStealNothing;
  int32_t parent = -1;  // -1: the default bank has no parent
  uint8_t hasPriority = 0;
  int32_t priority = 0;
};

// The play parameters of an emitter; the engine initialises its defaults, the sound pack fills
// the fields it knows.
struct EmitterParams {
  float baseGain = 1.0f;  // linear
  float minGainModifier = 1.0f;
  float maxGainModifier = 1.0f;
  uint8_t gainVariation = 0;
  float basePitch = 1.0f;  // ratio
  float minPitchModifier = 0.0f;  // cents
  float maxPitchModifier = 0.0f;
  uint8_t pitchVariation = 0;
  uint8_t loop = 0;
  int32_t groupIndex = 0;  // the engine's
  int32_t priorityBankIndex = 0;
  int32_t priority = 0;
  uint8_t enable3D = 0;
  int32_t listenerRelative = 1;
  float maxDistance = 3.4028235e38f;
  float referenceDistance = 1.0f;
  float rolloff = 1.0f;
  const char* busName = nullptr;
  uint8_t killOnResume = 0;
  float fadeOnPlay = 0.0f;  // seconds
  float fadeOnStop = 0.0f;
  int32_t soundIndex = -1;
  int32_t reserved[3] = {0, 0, 0};
  int32_t customParameterCount = 0;
  const char* const* customParameters = nullptr;
};

// Stream types and loading modes of a sound's load description.
enum LoadingMode : int32_t { kLoadStream = 0, kLoadToMemory = 1, kLoadAndDecode = 2 };

// How to load one sound.
struct SoundLoadParams {
  int32_t streamType = 1;  // 1: a C file
  const char* streamParameter = nullptr;  // the file name
  int32_t decoderType = -1;
  int32_t reserved = 0;
  int32_t loadingMode = kLoadStream;
  int32_t soundIndex = -1;  // the user value the engine hands back
  int32_t groupIndex = 0;   // the sound pack's own group index
  int32_t customParameterCount = 0;
  const char* const* customParameters = nullptr;
};

// The engine facade. Without a running engine every operation refuses (-1); the engine's core
// overrides them.
class WuxEngine {
 public:
  virtual ~WuxEngine() = default;

  // The first group whose name equals `name` over at most 31 characters, ignoring ASCII case; -1
  // when there is none or for null.
  virtual int32_t GetGroupIndex(const char* name);
  // Replaces the group at the index (0 is the master group).
  virtual int32_t SetGroup(int32_t index, const GroupDescription& group);
  // The new group's index, or -1 when the group table refuses it.
  virtual int32_t AddGroup(const GroupDescription& group);
  // The first bank whose label equals `label` ignoring ASCII case; -1 when none or for null.
  virtual int32_t GetPriorityBankIndex(const char* label);
  // Replaces the bank at the index (0 is the default bank).
  virtual int32_t SetPriorityBank(int32_t index, const PriorityBankDescription& bank);
  // The new bank's index, or -1.
  virtual int32_t AddPriorityBank(const PriorityBankDescription& bank);
};

}  // namespace wux
