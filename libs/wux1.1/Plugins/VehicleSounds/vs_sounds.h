#pragma once

// The musical logic of a vehicle sound: layers whose gain and pitch envelopes follow RPM and load
// and whose RPM voices loop recordings across RPM windows, and the event sounds (gear shifts,
// turbo dumps, the engine start) that play their variants over them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libs/wux1.1/Plugins/VehicleSounds/vs_voice.h"

namespace wux::vs {

inline constexpr int32_t kInputRpm = 0;
inline constexpr int32_t kInputLoad = 1;
inline constexpr int32_t kTargetGain = 0;
inline constexpr int32_t kTargetPitch = 1;
inline constexpr int32_t kCurveLinear = 0;
inline constexpr int32_t kCurveCosine = 1;

struct VSEnvelopePoint {
  int32_t curve = kCurveLinear;  // of the segment that starts here; -1 unknown
  float x = 0.0f;
  float y = 0.0f;
};

struct VSEnvelope {
  std::string name;
  int32_t input = -1;   // kInputRpm, kInputLoad, -1 none
  int32_t target = -1;  // kTargetGain, kTargetPitch, -1 none
  std::vector<VSEnvelopePoint> points;

  // The value at x: the first y below the first point, the last y beyond the last, 0 with fewer
  // than two points; segments of unknown curves are passed over.
  float Evaluate(float x) const;
  // As Evaluate, segments of unknown curves holding their start value; *lowest receives the
  // lowest value met between `previous` and x.
  float EvaluateWithDip(float x, float previous, float* lowest) const;
};

// What the instance hands its sounds for one block.
struct SoundState {
  int32_t state = 0;
  float volume = 1.0f;
  float level = 1.0f;
  int32_t pitch = kUnityQ14;  // block pitch
  int32_t* scratch = nullptr;
  int32_t frames = 0;
  int32_t rate = 44100;
  StartRecord start;
  std::vector<int16_t>* input = nullptr;
};

class VSLayer {
 public:
  std::string name;
  int32_t id = 0;
  float gain = 1.0f;
  float maxPitchFactor = 1.04f;
  bool wobble = false;
  std::vector<VSEnvelope> envelopes;
  std::vector<std::unique_ptr<VSRpmVoice>> voices;

  void AddSound(const VoiceDescription& description);
  // Evaluates the envelopes and drives every RPM voice for the block.
  void Update(const SoundState& sound, int32_t rpm, float load, double wobbleFactor);
  void Reset();
  int32_t GetPreviousState() const { return previousState_; }

 private:
  int32_t previousState_ = 0;
};

class VSEventSound {
 public:
  VSEventSound(int32_t kind, int32_t id, std::string name, float gain);
  virtual ~VSEventSound() = default;

  virtual void AddSound(const VoiceDescription& description) = 0;
  virtual void Reset();
  // Whether the sound has the voices it needs to play.
  virtual bool IsPlayable() const { return !voices_.empty(); }

  int32_t GetKind() const { return kind_; }
  int32_t GetId() const { return id_; }
  const std::string& GetName() const { return name_; }
  std::vector<std::unique_ptr<VSEventVoice>>& GetVoices() { return voices_; }

 protected:
  int32_t kind_;
  int32_t id_;
  std::string name_;
  float gain_;
  std::vector<std::unique_ptr<VSEventVoice>> voices_;
};

// Gear shifts and turbo dumps: n variants on n + 1 voices, so that a variant can start while the
// previous one fades out.
class VSVariantSound : public VSEventSound {
 public:
  VSVariantSound(int32_t kind, int32_t id, std::string name, float gain, int32_t variants);
  void AddSound(const VoiceDescription& description) override;
  void Reset() override;
  bool IsPlayable() const override;
  int32_t GetVariantCount() const { return variants_; }
  // The slot now playing, -1 none; the variant each slot holds.
  int32_t GetCurrentSlot() const { return current_; }
  int32_t GetSlotVariant(int32_t slot) const { return slotVariant_[slot]; }

 protected:
  // Starts a variant, fading out the one still sounding; the block's record is then sent.
  void Trigger(int32_t variant, const SoundState& sound, float gain);
  // Sends the current voice the block's state; releases it when it finished or was stopped.
  void Continue(const SoundState& sound, float gain);
  VoiceRecord Record(const SoundState& sound, int32_t state, float gain, bool fadeIn) const;

  int32_t variants_;
  std::vector<int32_t> slotVariant_;
  int32_t current_ = -1;
  int32_t fading_ = -1;  // the slot fading out after a trigger
  bool fadeInNext_ = true;
};

class VSGearShiftSound : public VSVariantSound {
 public:
  VSGearShiftSound(int32_t id, std::string name, float gain, int32_t variants, int32_t depth, int32_t neutralGear,
                   int32_t firstGear, uint32_t seed);
  void Reset() override;
  // The block's gear; the direction of a shift (+1 up, -1 down) or 0.
  int32_t Update(const SoundState& sound, int32_t gear);
  // The next variant under the no-repeat rule.
  int32_t Draw();
  void AddSound(const VoiceDescription& description) override;

 private:
  int32_t depth_;
  int32_t neutralGear_, firstGear_, previousGear_;
  uint32_t random_;
  std::vector<int32_t> available_;
  std::vector<int32_t> history_;
};

class VSTurboDumpSound : public VSVariantSound {
 public:
  VSTurboDumpSound(int32_t id, std::string name, float gain, int32_t variants, std::vector<float> thresholds,
                   float minimumLevel, float minimumDrop, int32_t layerId);
  void Reset() override;
  void Update(const SoundState& sound, int32_t rpm, float load);
  int32_t GetLayerId() const { return layerId_; }
  std::vector<VSEnvelope>& GetEnvelopes() { return envelopes_; }
  float GetPreviousLevel() const { return previousLevel_; }

 private:
  std::vector<float> thresholds_;  // n + 1
  float minimumLevel_, minimumDrop_, levelScale_;
  int32_t layerId_;
  std::vector<VSEnvelope> envelopes_;
  float previousLevel_ = 0.0f;
  float previousLoad_ = 0.5f;
  int32_t previousRpm_ = 0;
};

class VSStartSound : public VSEventSound {
 public:
  VSStartSound(int32_t id, std::string name, float gain, float duration);
  void AddSound(const VoiceDescription& description) override;
  void Reset() override;
  // `requested`: the instance's start-requested flag. When the sound starts, *started receives
  // the record of its countdown.
  void Update(const SoundState& sound, bool requested, StartRecord* started);
  float GetDuration() const { return duration_; }

 private:
  float duration_;
  bool started_ = false;
};

// Copies every turbo-dump sound's envelopes from the layers with its layer id.
void GetTurboDumpEnvelopes(std::vector<std::unique_ptr<VSEventSound>>& sounds,
                           const std::vector<std::unique_ptr<VSLayer>>& layers);

}  // namespace wux::vs
