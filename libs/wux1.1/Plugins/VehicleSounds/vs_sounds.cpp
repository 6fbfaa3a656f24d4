/*
 * Decides once per update which voices of a vehicle sound play and with what gain, pitch and
 * state, and passes this to them as a VoiceRecord. Layers combine their envelopes over RPM and
 * load and drive all their voices alike. Gear-shift and turbo-dump sounds detect a trigger by
 * comparing the current input with that of the previous update, then pick one variant and start it
 * in a voice slot through the shared Trigger and Continue. A start sound plays once until it is
 * reset. The updates therefore depend on being called in sequence, even while nothing sounds.
 */
#include "libs/wux1.1/Plugins/VehicleSounds/vs_sounds.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace wux::vs {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Needs p0.x <= x < p1.x, which the callers' search guarantees and which keeps the divisor above
// zero. On the cosine curve from 0 to 1, a quarter of the way gives about 0.146 and half way gives
// 0.5.
float Segment(const VSEnvelopePoint& p0, const VSEnvelopePoint& p1, float x) {
  if (p0.curve == kCurveCosine) {
    if (p1.y == p0.y) return p0.y;
    const double t = (static_cast<double>(x) - p0.x) / (static_cast<double>(p1.x) - p0.x);
    return static_cast<float>(p0.y + (static_cast<double>(p1.y) - p0.y) * (1.0 - std::cos(t * kPi)) / 2.0);
  }
  return static_cast<float>(p0.y + (static_cast<double>(x) - p0.x) * (static_cast<double>(p1.y) - p0.y) /
                                       (static_cast<double>(p1.x) - p0.x));
}

bool KnownCurve(int32_t curve) { return curve == kCurveLinear || curve == kCurveCosine; }

// Limits a pitch factor to 0 to 8 before converting it to Q14, where 1.0 is 16384.
int32_t ClampPitchQ14(double pitch) { return static_cast<int32_t>(std::clamp(pitch, 0.0, 8.0) * kUnityQ14); }

}  // namespace

// ---- envelopes --------------------------------------------------------------------------------

float VSEnvelope::Evaluate(float x) const {
  // Fewer than two points form no segment and give 0, which silences a layer when the envelope
  // drives its gain.
  if (points.size() < 2) return 0.0f;
  if (x < points[0].x) return points[0].y;
  for (size_t i = 1; i < points.size(); ++i) {
    // A segment of an unknown curve holds its start value, as the dip evaluation does.
    if (x < points[i].x) return KnownCurve(points[i - 1].curve) ? Segment(points[i - 1], points[i], x) : points[i - 1].y;
  }
  return points.back().y;
}

float VSEnvelope::EvaluateWithDip(float x, float previous, float* lowest) const {
  float value;
  size_t segment = 0;  // index of the point ending x's segment, 0 outside every segment
  if (points.size() < 2) {
    value = 0.0f;
  } else if (x < points[0].x) {
    value = points[0].y;
  } else {
    value = points.back().y;
    for (size_t i = 1; i < points.size(); ++i) {
      if (x < points[i].x) {
        value = KnownCurve(points[i - 1].curve) ? Segment(points[i - 1], points[i], x) : points[i - 1].y;
        segment = i;
        break;
      }
    }
  }
  float low = value;
  // When x lies before the first point or at or beyond the last, nothing is scanned and the lowest
  // equals the value.
  if (segment > 0) {
    if (previous > x) {
      for (size_t j = segment; j + 1 < points.size() && points[j].x < previous; ++j) low = std::min(low, points[j].y);
    } else if (previous < x) {
      // The decrement in the condition makes the scan begin at the point that starts x's segment.
      for (size_t j = segment; j-- > 0 && points[j].x > previous;) low = std::min(low, points[j].y);
    }
  }
  *lowest = low;
  return value;
}

// ---- layers -----------------------------------------------------------------------------------

void VSLayer::AddSound(const VoiceDescription& description) {
  voices.push_back(std::make_unique<VSRpmVoice>(description));
}

// Multiplies the gain and pitch envelopes into one record and sends it to every voice of the
// layer.
void VSLayer::Update(const SoundState& sound, int32_t rpm, float load, double wobbleFactor) {
  double layerGain = static_cast<double>(sound.volume) * gain;
  double pitch = 1.0;
  for (const VSEnvelope& envelope : envelopes) {
    float x;
    if (envelope.input == kInputLoad) {
      x = load;
    } else if (envelope.input == kInputRpm) {
      x = static_cast<float>(rpm);
    } else {
      continue;
    }
    const double y = envelope.Evaluate(x);
    if (envelope.target == kTargetGain) {
      layerGain *= y;
    } else if (envelope.target == kTargetPitch) {
      pitch *= y;
    }
  }
  int32_t state = sound.state;
  // A layer that is silent by its gain gets state 2, the fade-out, so its voices stop instead of
  // running on at zero gain.
  if (state == 1 && layerGain == 0.0) state = 2;
  if (wobble) pitch *= wobbleFactor;
  bool sounding = false;
  for (const auto& voice : voices) sounding = sounding || voice->IsSounding();
  // The update after leaving state 1 must still go out so that the voices learn of the stop, and
  // later ones follow while a voice fades. After that an idle layer costs nothing.
  if (state == 1 || previousState_ == 1 || sounding) {
    VoiceRecord record;
    record.state = state;
    record.rpm = rpm;
    record.gain = static_cast<float>(layerGain);
    record.scratch = sound.scratch;
    record.frames = sound.frames;
    record.rate = sound.rate;
    // The product of two Q14 values is divided by unity twice to get a plain factor, which is then
    // limited and converted again. A layer pitch of 1.5 and a sound pitch of 0.5 give 24576 * 8192
    // / 16384² = 0.75, stored as 12288.
    record.pitch = ClampPitchQ14(static_cast<double>(ClampPitchQ14(pitch)) * sound.pitch / (double{kUnityQ14} * kUnityQ14));
    record.start = sound.start;
    record.input = sound.input;
    for (const auto& voice : voices) voice->Update(record);
  }
  previousState_ = state;
}

void VSLayer::Reset() {
  for (const auto& voice : voices) voice->Reset();
  previousState_ = 0;
}

// ---- event sounds -----------------------------------------------------------------------------

VSEventSound::VSEventSound(int32_t kind, int32_t id, std::string name, float gain)
    : kind_(kind), id_(id), name_(std::move(name)), gain_(gain) {}

void VSEventSound::Reset() {
  for (const auto& voice : voices_) voice->Reset();
}

VSVariantSound::VSVariantSound(int32_t kind, int32_t id, std::string name, float gain, int32_t variants)
    : VSEventSound(kind, id, std::move(name), gain), variants_(variants) {}

// Slot n starts with variant n. With three variants the third call creates two voices, filling
// slots 2 and 3, and a fourth call is ignored.
void VSVariantSound::AddSound(const VoiceDescription& description) {
  if (variants_ < 1 || static_cast<int64_t>(voices_.size()) >= int64_t{variants_} + 1) return;
  voices_.push_back(std::make_unique<VSEventVoice>(description));
  slotVariant_.push_back(static_cast<int32_t>(voices_.size()) - 1);
  if (static_cast<int32_t>(voices_.size()) == variants_) {
    // The spare slot, for a variant that must start while its own slot still fades out.
    voices_.push_back(std::make_unique<VSEventVoice>(description));
    // The spare is labelled with a number one past the last variant, so Trigger never matches it
    // until it takes a segment over.
    slotVariant_.push_back(variants_);
  }
}

bool VSVariantSound::IsPlayable() const {
  return variants_ >= 1 && static_cast<int64_t>(voices_.size()) == int64_t{variants_} + 1;
}

void VSVariantSound::Reset() {
  VSEventSound::Reset();
  current_ = -1;
  fading_ = -1;
  fadeInNext_ = true;
}

VoiceRecord VSVariantSound::Record(const SoundState& sound, int32_t state, float gain, bool fadeIn) const {
  VoiceRecord record;
  record.state = state;
  record.gain = gain;
  record.fadeIn = fadeIn;
  record.scratch = sound.scratch;
  record.frames = sound.frames;
  record.rate = sound.rate;
  record.pitch = sound.pitch;
  record.start = sound.start;
  record.input = sound.input;
  return record;
}

// Starts a variant while the current one fades out, each in its own slot. Callers check IsPlayable
// first, so the slots exist.
void VSVariantSound::Trigger(int32_t variant, const SoundState& sound, float gain) {
  const bool sounding = current_ >= 0 && !voices_[current_]->IsFinished();
  if (sounding) {
    voices_[current_]->Update(Record(sound, 2, gain, true));  // fades out over the ramp
    fading_ = current_;
  }
  const int32_t slots = static_cast<int32_t>(voices_.size());
  // The current slot was just told to fade and is excluded explicitly, whatever IsSounding reports
  // for it.
  auto isFree = [&](int32_t slot) { return !(sounding && slot == current_) && !voices_[slot]->IsSounding(); };
  int32_t slot = -1;
  int32_t holder = -1;
  // Several slots can hold the same variant after a takeover. The first free one is used, and the
  // first holder is remembered as the source for another takeover.
  for (int32_t s = 0; s < slots; ++s) {
    if (slotVariant_[s] != variant) continue;
    if (holder < 0) holder = s;
    if (slot < 0 && isFree(s)) slot = s;
  }
  if (slot < 0) {
    // The slot holding the variant still sounds: a free slot takes its segment over.
    for (int32_t s = slots - 1; s >= 0 && slot < 0; --s) {
      if (isFree(s)) slot = s;
    }
    // With no slot free, the variant restarts in the slot that already holds it.
    if (slot < 0) slot = holder;
    if (slot >= 0 && holder >= 0 && slot != holder) {
      voices_[slot]->TakeOver(*voices_[holder]);
      slotVariant_[slot] = variant;
    }
  }
  if (slot < 0) return;
  current_ = slot;
  // Without a sounding predecessor the variant starts at full gain from its first sample.
  voices_[slot]->Update(Record(sound, 1, gain, sounding));
  fadeInNext_ = true;
}

// Runs on updates without a trigger: it keeps the previous variant fading until it is silent, then
// forwards the state to the current one.
void VSVariantSound::Continue(const SoundState& sound, float gain) {
  if (fading_ >= 0 && fading_ != current_) {
    VSEventVoice& voice = *voices_[fading_];
    if (voice.IsSounding()) {
      voice.Update(Record(sound, 2, gain, true));
    } else {
      fading_ = -1;
    }
  }
  if (current_ < 0) return;
  VSEventVoice& voice = *voices_[current_];
  // The voice is given the stop and is no longer current, so a return to state 1 stays silent
  // until the next Trigger.
  if (sound.state == 0 || sound.state == 2) {
    voice.Update(Record(sound, sound.state, gain, true));
    current_ = -1;
    return;
  }
  voice.Update(Record(sound, sound.state, gain, fadeInNext_));
  if (voice.IsFinished()) current_ = -1;
}

VSGearShiftSound::VSGearShiftSound(int32_t id, std::string name, float gain, int32_t variants, int32_t depth,
                                   int32_t neutralGear, int32_t firstGear, uint32_t seed)
    : VSVariantSound(0, id, std::move(name), gain, variants),
      depth_(std::clamp(depth, 0, std::max(0, variants - 1))),
      neutralGear_(neutralGear),
      firstGear_(firstGear),
      previousGear_(neutralGear),
      random_(seed) {}

void VSGearShiftSound::AddSound(const VoiceDescription& description) {
  VSVariantSound::AddSound(description);
  // Fills the pool once, when the last slot is in place. Further calls find the pool or the
  // history in use and add nothing.
  if (static_cast<int64_t>(voices_.size()) == int64_t{variants_} + 1 && available_.empty() && history_.empty()) {
    for (int32_t v = 0; v < variants_; ++v) available_.push_back(v);
  }
}

// Returns the drawn variants to the pool. The random state is kept, so the sequence of draws goes
// on instead of repeating.
void VSGearShiftSound::Reset() {
  VSVariantSound::Reset();
  previousGear_ = neutralGear_;
  for (auto entry = history_.rbegin(); entry != history_.rend(); ++entry) available_.push_back(*entry);
  history_.clear();
}

// Draws a variant that is not among the last depth_ ones. With three variants and depth 1, drawing
// 1 leaves 0 and 2; drawing 2 next puts 1 back, so the pool is 0 and 1.
int32_t VSGearShiftSound::Draw() {
  if (available_.empty()) return 0;
  random_ = random_ * 1103515245u + 12345u;
  const size_t index = random_ % available_.size();
  const int32_t variant = available_[index];
  if (depth_ > 0) {
    // Removes the drawn entry by moving the last one into its place; the pool's order has no
    // meaning.
    available_[index] = available_.back();
    available_.pop_back();
    history_.push_back(variant);
    if (static_cast<int32_t>(history_.size()) > depth_) {
      available_.push_back(history_.front());
      history_.erase(history_.begin());
    }
  }
  return variant;
}

// Returns 1 for a shift up, -1 for a shift down and 0 otherwise, whether or not a sound starts.
// With neutral 0 and first 1, the changes 0 to 1 and 3 to 2 count, while 2 to 0 and 0 to 3 do not.
int32_t VSGearShiftSound::Update(const SoundState& sound, int32_t gear) {
  int32_t direction = 0;
  if (gear != previousGear_ &&
      ((previousGear_ == neutralGear_ && gear == firstGear_) || (previousGear_ != neutralGear_ && gear != neutralGear_))) {
    direction = gear > previousGear_ ? 1 : -1;
  }
  const float gain = gain_ * sound.level;
  if (direction != 0 && sound.state == 1 && IsPlayable()) {
    Trigger(Draw(), sound, gain);
  } else {
    Continue(sound, gain);
  }
  // Stored on every update, so a shift made outside state 1 is not sounded later.
  previousGear_ = gear;
  return direction;
}

VSTurboDumpSound::VSTurboDumpSound(int32_t id, std::string name, float gain, int32_t variants,
                                   std::vector<float> thresholds, float minimumLevel, float minimumDrop, int32_t layerId)
    : VSVariantSound(1, id, std::move(name), gain, variants),
      thresholds_(std::move(thresholds)),
      minimumLevel_(minimumLevel),
      minimumDrop_(minimumDrop),
      levelScale_(1.0f / (1.0f - minimumLevel)),
      layerId_(layerId) {}

void VSTurboDumpSound::Reset() {
  VSVariantSound::Reset();
  // With a previous level of 0 the first update cannot trigger unless the minimum level is
  // negative.
  previousLevel_ = 0.0f;
  previousLoad_ = 0.5f;
  previousRpm_ = 0;
}

// Triggers when the product of the gain envelopes falls far enough from its previous value while
// the load is below one half. The fall is measured to the lowest point passed, not to the present
// value.
void VSTurboDumpSound::Update(const SoundState& sound, int32_t rpm, float load) {
  double level = 1.0;
  double dip = 1.0;
  for (const VSEnvelope& envelope : envelopes_) {
    const bool byRpm = envelope.input == kInputRpm;
    float lowest = 0.0f;
    const float value = byRpm ? envelope.EvaluateWithDip(static_cast<float>(rpm), static_cast<float>(previousRpm_), &lowest)
                              : envelope.EvaluateWithDip(load, previousLoad_, &lowest);
    level *= value;
    dip *= lowest;
  }
  const float gain = gain_ * sound.volume;
  if (sound.state == 1 && previousLevel_ - dip > minimumDrop_ && previousLevel_ > minimumLevel_ && load < 0.5f &&
      IsPlayable()) {
    // The level before the fall selects the variant. With a previous level of 0.9, a minimum of
    // 0.5 and thresholds 0, 0.5, 0.9 and 1 for three variants, the normalised level is 0.8; the
    // first threshold reaching it is at index 2, so variant 1 plays. If none reaches it, the last
    // variant does. The first and last thresholds are not compared.
    const double normalised = (static_cast<double>(previousLevel_) - minimumLevel_) * levelScale_;
    int32_t index = variants_;
    for (int32_t i = 1; i < variants_; ++i) {
      if (thresholds_[i] >= normalised) {
        index = i;
        break;
      }
    }
    Trigger(index - 1, sound, gain);
  } else {
    Continue(sound, gain);
  }
  previousLevel_ = static_cast<float>(level);
  previousLoad_ = load;
  previousRpm_ = rpm;
}

VSStartSound::VSStartSound(int32_t id, std::string name, float gain, float duration)
    : VSEventSound(2, id, std::move(name), gain), duration_(duration) {}

void VSStartSound::AddSound(const VoiceDescription& description) {
  if (voices_.empty()) voices_.push_back(std::make_unique<VSEventVoice>(description));
}

void VSStartSound::Reset() {
  VSEventSound::Reset();
  started_ = false;
}

// Starts at most once between resets. The computed start record goes both to the voice and,
// through started, to the caller, which leaves it untouched when nothing starts.
void VSStartSound::Update(const SoundState& sound, bool requested, StartRecord* started) {
  if (voices_.empty()) return;
  VSEventVoice& voice = *voices_[0];
  VoiceRecord record;
  record.gain = gain_ * sound.volume;
  record.scratch = sound.scratch;
  record.frames = sound.frames;
  record.rate = sound.rate;
  record.pitch = sound.pitch;
  record.input = sound.input;
  if (sound.state == 1 && voice.IsFinished() && requested && !started_) {
    started_ = true;
    const VSAudioSegment& segment = voice.GetSegment();
    // The countdown never outlasts the segment itself, and stays inside the 32-bit range whatever
    // the rates (the package reader refuses lengths beyond it; the clamp keeps the conversion
    // defined for any segment handed in).
    const double length = segment.sampleRate > 0 ? static_cast<double>(segment.sampleCount) * sound.rate / segment.sampleRate : 0.0;
    const double longest = std::clamp(length, 0.0, static_cast<double>(INT32_MAX));
    // One millisecond is taken off the duration, matching the fade-in length below: 1.5 s at 48000
    // Hz gives about 71952 samples and a fade of about 48. A one-second segment would limit the
    // countdown to 48000.
    const double countdown = std::clamp((static_cast<double>(duration_) - 0.001) * sound.rate, 0.0, longest);
    started->flag = 1;
    started->fadeInSamples = static_cast<int32_t>(sound.rate * 0.001);
    started->countdown = static_cast<int32_t>(countdown);
    record.state = 1;
    record.start = *started;
    voice.Update(record);
    return;
  }
  if (!voice.IsFinished()) {
    record.state = sound.state;
    record.start = sound.start;
    voice.Update(record);
  }
}

// Gives each turbo sound the gain envelopes of the layer it names, at most one for RPM and one for
// load, taking the first of each. Calling it twice would add them again and square their effect.
void GetTurboDumpEnvelopes(std::vector<std::unique_ptr<VSEventSound>>& sounds,
                           const std::vector<std::unique_ptr<VSLayer>>& layers) {
  for (const auto& sound : sounds) {
    if (sound->GetKind() != 1) continue;
    // The cast relies on kind 1 being used for turbo-dump sounds alone.
    auto& turbo = static_cast<VSTurboDumpSound&>(*sound);
    for (const auto& layer : layers) {
      if (layer->id != turbo.GetLayerId()) continue;
      for (const int32_t input : {kInputRpm, kInputLoad}) {
        for (const VSEnvelope& envelope : layer->envelopes) {
          if (envelope.input == input && envelope.target == kTargetGain) {
            turbo.GetEnvelopes().push_back(envelope);
            break;
          }
        }
      }
    }
  }
}

}  // namespace wux::vs
