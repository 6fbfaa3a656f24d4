/*
 * Turns a playing voice's queued 16-bit samples into stereo output. Mix takes the lock, moves the
 * pitch, works out the resample step and picks a path: MixInPlace reads the queue directly at a
 * step of exactly one, while MixPitched copies frames to a shared work buffer and interpolates.
 * Both get a gain plan from PlanGains, which ramps toward targets that follow distance, cone and
 * pan for mono voices, and both cut the output into runs of constant gain step for the kernels.
 * Gains, steps and fractions are fixed point with 14 fraction bits.
 */
#include "libs/wux1.1/src/wux_voice_mixing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "libs/wux1.1/src/wux_driver_callback_source.h"
#include "libs/wux1.1/src/wux_enhanced3d.h"
#include "libs/wux1.1/src/wux_kernels.h"
#include "libs/wux1.1/src/wux_memory.h"

namespace wux {

namespace {

// One in Q14. The product of two Q14 values carries 28 fraction bits, hence the shifts by 14 after
// each multiplication.
constexpr int32_t kUnity = 16384;
constexpr float kPi = 3.14159265358979f;

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Length(const float* a) { return std::sqrt(Dot(a, a)); }
bool IsZero(const float* a) { return a[0] == 0.0f && a[1] == 0.0f && a[2] == 0.0f; }
void Subtract(const float* a, const float* b, float* out) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}
void Cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
float Clamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

// A Q14 gain from a linear one: non-finite counts as 1, the rest is kept in 0..1.
int32_t UnitGain(float gain) {
  // Tested before the cast, since converting a NaN to an integer is undefined. For finite input
  // 0.5 gives 8192, and 1.7 is cut to 16384.
  if (!std::isfinite(gain)) return kUnity;
  return static_cast<int32_t>(Clamp(gain, 0.0f, 1.0f) * kUnity);
}

// Such a voice sits on the listener and has no direction. It skips the extra rolloff factor and
// the enhanced path.
bool RelativeAtOrigin(const VoiceGeometry& voice) { return voice.relative && IsZero(voice.position); }

}  // namespace

// Measures the distance to the listener, limits it to the voice's range and applies the selected
// model. The gain starts at 1, so an unlisted model, or parameters that would divide by zero,
// leave the voice unattenuated.
int32_t DistanceGain(const VoiceGeometry& voice, const MixGlobals& globals) {
  float rolloff = voice.rolloff;
  if (voice.mono && !RelativeAtOrigin(voice)) rolloff *= globals.enhanced.rolloffFactor;
  float offset[3];
  if (voice.relative) {
    // A relative position is already an offset from the listener, so nothing is subtracted.
    std::memcpy(offset, voice.position, sizeof(offset));
  } else {
    Subtract(voice.position, globals.listenerPosition, offset);
  }
  const float reference = voice.referenceDistance;
  const float maximum = voice.maxDistance;
  // The reference wins over a maximum below it.
  const float d = std::max(reference, std::min(Length(offset), maximum));
  float gain = 1.0f;
  switch (globals.distanceModel) {
    case kDistanceInverseClamped: {
      // With reference 1, rolloff 1 and distance 4, o is 4 and the gain 0.25, or 4096 in Q14.
      const float o = reference + rolloff * (d - reference);
      if (o > 0.0f) gain = reference / o;
      break;
    }
    case kDistanceLinearClamped:
      // With reference 1, maximum 11, rolloff 1 and distance 6, the gain is 1 - 5/10 = 0.5. A
      // rolloff above 1 can push the line below zero, which the max stops.
      if (maximum > reference) gain = std::max(0.0f, 1.0f - rolloff * (d - reference) / (maximum - reference));
      break;
    case kDistanceExponentialClamped:
      // At four times the reference distance a rolloff of 1 gives 4 to the power -1, or 0.25.
      if (rolloff > 0.0f && reference > 0.0f) gain = std::pow(d / reference, -rolloff);
      break;
    default:
      break;
  }
  return UnitGain(gain);
}

// Compares the angle between the voice's direction and the line to the listener with half of each
// cone angle. A voice without a direction radiates equally and keeps full gain.
int32_t ConeGain(const VoiceGeometry& voice, const MixGlobals& globals) {
  if (voice.innerConeAngle >= 360.0f || IsZero(voice.direction)) return kUnity;
  float v[3];
  if (voice.relative) {
    v[0] = -voice.position[0];
    v[1] = -voice.position[1];
    v[2] = -voice.position[2];
  } else {
    Subtract(globals.listenerPosition, voice.position, v);
  }
  const float dot = Dot(voice.direction, v);
  const float lengths = Dot(v, v) * Dot(voice.direction, voice.direction);
  if (!(lengths > 0.0f)) return kUnity;  // the listener is at the voice
  // Squaring the dot product drops its sign, so this angle lies in 0..90 degrees. The next line
  // mirrors it for a listener behind the voice: 60 becomes 120. The clamp keeps rounding from
  // leaving the domain of acos.
  float angle = std::acos(Clamp(std::sqrt(dot * dot / lengths), -1.0f, 1.0f)) * (180.0f / kPi);
  if (dot < 0.0f) angle = 180.0f - angle;
  const float inner = voice.innerConeAngle * 0.5f;
  const float outer = voice.outerConeAngle * 0.5f;
  float gain;
  if (angle <= inner) {
    gain = 1.0f;
  } else if (angle >= outer) {
    gain = voice.outerConeGain;
  } else if (outer <= inner) {
    gain = 1.0f;
  } else {
    // Blends linearly between the cones: with half angles 30 and 90, an angle of 60 and an outer
    // gain of 0, the result is 30/60 = 0.5.
    gain = (outer - angle + (angle - inner) * voice.outerConeGain) / (outer - inner);
  }
  return UnitGain(gain);
}

// Projects the unit direction to the voice onto the listener's right axis, giving x from -1 (left)
// to 1 (right), and turns it into gains whose squares add up to one. A voice at the listener keeps
// x at 0 and is centred.
void PanGains(const VoiceGeometry& voice, const MixGlobals& globals, int32_t* left, int32_t* right) {
  float x = 0.0f;
  if (voice.relative) {
    const float length = Length(voice.position);
    if (length > 0.0f) x = voice.position[0] / length;
  } else {
    float toVoice[3];
    float rightAxis[3];
    Subtract(voice.position, globals.listenerPosition, toVoice);
    // Look-at cross up points right: (0,0,-1) and (0,1,0) give (1,0,0). Its length is divided out
    // below, so the two vectors need not be normalised.
    Cross(globals.listenerLookAt, globals.listenerUp, rightAxis);
    const float lengths = Length(toVoice) * Length(rightAxis);
    if (lengths > 0.0f) x = Dot(toVoice, rightAxis) / lengths;
  }
  if (!std::isfinite(x)) x = 0.0f;
  x = Clamp(x, -1.0f, 1.0f);  // rounding can leave a unit projection just above 1
  // The centre, x = 0, gives c of about 0.707 and so about 11585 on both sides; x = 1 gives 0 on
  // the left and 16384 on the right.
  const float c = std::sqrt(0.5f * x + 0.5f);
  *left = static_cast<int32_t>(std::sqrt(std::max(0.0f, 1.0f - c * c)) * kUnity);
  *right = static_cast<int32_t>(c * kUnity);
}

// Returns the pitch ratio caused by motion along the line between voice and listener, above 1 when
// the voice approaches. A relative voice counts its own velocity alone.
float DopplerFactor(const VoiceGeometry& voice, const MixGlobals& globals) {
  if (!(globals.dopplerFactor > 0.0f)) return 1.0f;
  float v[3];
  float listenerSpeed = 0.0f;
  if (voice.relative) {
    v[0] = -voice.position[0];
    v[1] = -voice.position[1];
    v[2] = -voice.position[2];
  } else {
    Subtract(globals.listenerPosition, voice.position, v);
    listenerSpeed = Dot(v, globals.listenerVelocity);
  }
  // The two speeds are dot products with the unnormalised v, so they carry the distance as a
  // factor. Scaling h by the same length cancels it in the quotient.
  const float h = globals.speedOverDoppler * Length(v);
  const float sourceSpeed = Dot(v, voice.velocity);
  // Written as a negated comparison so that a NaN also ends here, along with zero distance and a
  // voice at or above the limiting speed.
  if (!(h - sourceSpeed > 0.0f)) return 1.0f;
  // With h = 340, a source speed of 34 and a listener at rest, this is 34/306 + 1, about 1.11.
  // Capping the listener speed at h keeps the result from going negative.
  const float factor = (sourceSpeed - std::min(listenerSpeed, h)) / (h - sourceSpeed) + 1.0f;
  if (!std::isfinite(factor)) return 1.0f;
  return Clamp(factor, 0.001f, 2.9f);
}

// ---- mixing ----------------------------------------------------------------------------------

// The gains of one mix call: a ramp toward the targets, a constant run, then the end fade.
struct DriverCallbackSource::GainPlan {
  int32_t left = 0, right = 0;  // current
  int32_t stepLeft = 0, stepRight = 0;
  int rampFrames = 0;
  int fadeStart = 0;  // frame index where the end fade begins
  // Zero means no end fade. PlanGains then puts fadeStart at the end of the mixed frames, where no
  // index reaches it.
  int fadeFrames = 0;

  // The gains of frame `index` (0-based), advancing the plan.
  void Next(int index) {
    // The fade step comes from the gains reached at this very frame, so it has to be worked out
    // here and not when the plan is made. A gain of 1000 over 300 frames steps by -3.
    if (index == fadeStart && fadeFrames > 0) {
      stepLeft = -std::abs(left / fadeFrames);
      stepRight = -std::abs(right / fadeFrames);
    }
    if (index < rampFrames || index >= fadeStart) {
      left += stepLeft;
      right += stepRight;
    }
  }

  // The longest run from frame `index` (at most `limit` frames) over which the per-frame steps stay
  // the same, with its gains and steps in `ramp`, as `Next` would step them.
  int Run(int index, int limit, GainRamp* ramp) {
    // The equality holds once per plan, because runs are cut at fadeStart. A fade that crosses
    // into another queue entry therefore keeps its first step.
    if (index == fadeStart && fadeFrames > 0) {
      stepLeft = -std::abs(left / fadeFrames);
      stepRight = -std::abs(right / fadeFrames);
    }
    const int rampEnd = std::min(rampFrames, fadeStart);
    int length = limit;
    bool stepping = true;
    // With a ramp of 100 frames, a fade from 300 and 400 frames in all, successive calls return
    // 100, 200 and 100. Each length is at least 1 for a positive limit, so the callers' loops
    // advance.
    if (index < rampEnd) {
      length = std::min(limit, rampEnd - index);
    } else if (index < fadeStart) {
      length = std::min(limit, fadeStart - index);
      stepping = false;
    }
    *ramp = {left, right, stepping ? stepLeft : 0, stepping ? stepRight : 0};
    return length;
  }

  // Takes the gains back after a kernel ran `frames` frames of `ramp` (a stereo run steps the left
  // gain only; the right one follows as `Next` would have moved it).
  void Finish(int frames, const GainRamp& ramp, bool stereo) {
    left = ramp.left;
    right = stereo ? right + frames * ramp.stepRight : ramp.right;
  }
};

// Positions the voice in space if it is mono; a stereo voice gets the user gain on both sides.
// MixPitched and Finish rely on that equality when they use the left gain for both channels.
void DriverCallbackSource::ComputeTargets(int32_t* left, int32_t* right) {
  if (format_.channels != 1) {
    *left = *right = userGain_;
    return;
  }
  const MixGlobals& globals = GetMixGlobals();
  if (mixingEnhanced_) {
    // The enhanced path designs its filters and delay from the same geometry, once per call.
    const EnhancedGeometry e = DesignEnhanced(geometry_, userGain_, globals, GetMixTiming().outputRate, filters_);
    delayedEar_ = e.delayedEar;
    // The delay line is a ring of 128 entries, and the mask wraps negative results too: write 5
    // and delay 10 give 123.
    delayRead_ = (delayWrite_ - e.delay) & 127;
    *left = e.targetLeft;
    *right = e.targetRight;
    return;
  }
  const int32_t distance = DistanceGain(geometry_, globals);
  const int32_t cone = ConeGain(geometry_, globals);
  // Shifting after each product keeps the intermediate values small: factors up to 16384 multiply
  // to at most 2^28. Two halves, 8192 each, give 4096.
  const int32_t gain = (cone * ((userGain_ * distance) >> 14)) >> 14;
  int32_t panLeft;
  int32_t panRight;
  PanGains(geometry_, globals, &panLeft, &panRight);
  *left = (gain * panLeft) >> 14;
  *right = (gain * panRight) >> 14;
}

// Starts from the gains left by the previous call, so volume changes continue smoothly across
// calls. Both mixers must store the plan's final gains back for this to hold.
DriverCallbackSource::GainPlan DriverCallbackSource::PlanGains(int frames, int mixFrames, int fadeFrames) {
  int32_t targetLeft;
  int32_t targetRight;
  ComputeTargets(&targetLeft, &targetRight);
  GainPlan plan;
  plan.left = leftGain_;
  plan.right = rightGain_;
  plan.fadeStart = mixFrames - fadeFrames;
  plan.fadeFrames = fadeFrames;
  // The first call has no earlier gain to continue from, so it starts at the targets with a ramp
  // of zero frames.
  if (!gainsInitialised_) {
    gainsInitialised_ = true;
    plan.left = targetLeft;
    plan.right = targetRight;
    return plan;
  }
  // The ramp only uses the frames before the end fade; none left means the fade starts from the
  // current gains.
  int ramp = std::min(frames, fadeLength_);
  if (fadeFrames > 0) ramp = std::min(ramp, mixFrames - fadeFrames);
  if (ramp <= 0) return plan;
  const int32_t dl = targetLeft - plan.left;
  const int32_t dr = targetRight - plan.right;
  // The division truncates, so a ramp can stop short: 1000 over 300 frames steps by 3 and reaches
  // 900. The next call sees the remaining 100 as its new difference.
  plan.stepLeft = dl / ramp;
  plan.stepRight = dr / ramp;
  // A difference smaller than the ramp would divide to no movement at all. The step becomes one
  // unit and the ramp shrinks to match: when both sides differ by 5, five frames of 1 get there.
  if (plan.stepLeft == 0 && dl != 0) {
    plan.stepLeft = dl > 0 ? 1 : -1;
    ramp = std::abs(dl);
  }
  if (plan.stepRight == 0 && dr != 0) {
    plan.stepRight = dr > 0 ? 1 : -1;
    ramp = std::abs(dr);
  }
  plan.rampFrames = ramp;
  return plan;
}

// Counts what MixInPlace can take without changing the queue, walking from the read entry to the
// first free one. It must skip partial frames just as MixInPlace does, or the end fade would be
// placed wrongly.
int DriverCallbackSource::AvailableFrames() const {
  int64_t frames = 0;
  for (int k = 0; k < bufferCount_; ++k) {
    const DriverBuffer& e = queue_[(readIndex_ + k) % bufferCount_];
    if (e.free) break;
    // An entry of 4096 bytes with 4-byte frames and read position 24 has 1000 frames left, or 999
    // if a fraction is pending.
    int64_t left = e.length / frameSize_ - e.readPosition;
    if (e.fraction != 0) --left;  // in-place reading skips the partial frame
    frames += std::max<int64_t>(left, 0);
    if (frames > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int>(frames);
}

// Mixes straight from the queue entries with no copy or interpolation, which works because one
// source frame makes one output frame here. The frames taken are marked as consumed along the way.
void DriverCallbackSource::MixInPlace(int32_t* out, int frames) {
  const int available = AvailableFrames();
  const int mixFrames = std::min(frames, available);
  // A fade is planned when the queue runs dry within this call, so that the sound does not stop
  // with a jump.
  const int fadeFrames = available < frames ? std::min(available, fadeLength_) : 0;
  GainPlan plan = PlanGains(frames, mixFrames, fadeFrames);
  const bool stereo = format_.channels == 2;
  int done = 0;
  while (done < mixFrames) {
    DriverBuffer& e = queue_[readIndex_];
    if (e.free) break;
    // A fraction remains when an earlier call resampled. Without interpolation there is no reading
    // between frames, so reading moves to the next whole one.
    if (e.fraction != 0) {
      ++e.readPosition;
      e.fraction = 0;
    }
    const int entryFrames = e.length / frameSize_ - e.readPosition;
    const int take = std::max(0, std::min(entryFrames, mixFrames - done));
    const int16_t* source = e.data + static_cast<size_t>(e.readPosition) * format_.channels;
    for (int i = 0; i < take;) {
      GainRamp ramp;
      // The plan is indexed by done, which runs over the whole call, while i restarts with each
      // entry. A ramp or fade thus carries on across entry borders.
      const int run = plan.Run(done, take - i, &ramp);
      int32_t* frame = out + static_cast<size_t>(done) * 2u;
      if (stereo) {
        MixStereoRun(source + 2 * i, frame, run, &ramp);
      } else {
        MixMonoRun(source + i, frame, run, &ramp);
      }
      plan.Finish(run, ramp, stereo);
      i += run;
      done += run;
    }
    bytesConsumed_ += take * frameSize_;
    // A used-up entry is released and the ring moves on. If the next entry is free as well, the
    // queued data has ended.
    if (take >= entryFrames) {
      e.free = 1;
      readIndex_ = (readIndex_ + 1) % bufferCount_;
      if (queue_[readIndex_].free) break;
    } else {
      e.readPosition += take;
    }
  }
  leftGain_ = plan.left;
  rightGain_ = plan.right;
  if (fadeFrames > 0) leftGain_ = rightGain_ = 0;  // the fade ends in silence
}

// Copies and advances separately, because interpolation needs frames beyond those the voice moves
// past. The copied look-ahead stays queued and is fetched again by the next call. Returns the
// bytes copied, fewer than asked when the queue runs out.
int DriverCallbackSource::FetchSourceData(int16_t* destination, int64_t bytes, int64_t advance) {
  // Copy: from the read entry's read position onwards, entry after entry.
  int64_t copied = 0;
  for (int k = 0; k < bufferCount_ && copied < bytes; ++k) {
    const DriverBuffer& e = queue_[(readIndex_ + k) % bufferCount_];
    if (e.free) break;
    const int64_t offset = static_cast<int64_t>(e.readPosition) * frameSize_;
    const int64_t part = std::min<int64_t>(e.length - offset, bytes - copied);
    if (part > 0) {
      std::memcpy(reinterpret_cast<uint8_t*>(destination) + copied, reinterpret_cast<const uint8_t*>(e.data) + offset,
                  static_cast<size_t>(part));
      copied += part;
    }
  }
  // Advance: whole frames move into the read position; passed entries are freed with the overshoot
  // carried into the next.
  DriverBuffer* e = &queue_[readIndex_];
  // Everything is in Q14 frames: a fraction of 8192 plus an advance of 24576 makes 32768, which is
  // 2 whole frames and no fraction.
  int64_t position = static_cast<int64_t>(e->fraction) + advance;
  int64_t whole = position >> 14;
  const int32_t fraction = static_cast<int32_t>(position & (kUnity - 1));
  int64_t consumed = 0;
  for (int k = 0; k <= bufferCount_; ++k) {
    const int64_t entryFrames = e->length / frameSize_;
    const int64_t at = e->readPosition + whole;
    if (at < entryFrames) {
      consumed += whole;
      e->readPosition = static_cast<int32_t>(at);
      e->fraction = fraction;
      break;
    }
    consumed += entryFrames - e->readPosition;
    // What reaches past this entry goes to the next: at position 98 of 100, an advance of 5
    // consumes 2 frames here and carries 3.
    whole = at - entryFrames;
    e->free = 1;
    readIndex_ = (readIndex_ + 1) % bufferCount_;
    e = &queue_[readIndex_];
    // With the data at its end the rest of the advance is dropped, so consumed counts just the
    // frames that existed.
    if (e->free) break;
    e->fraction = 0;
  }
  bytesConsumed_ += static_cast<int32_t>(consumed * frameSize_);
  return static_cast<int>(copied);
}

namespace {

// An enhanced run: the interpolated samples (successors inside the data) in chunks through the
// enhanced kernel, the position advanced by `step` per frame.
void MixEnhancedRun(EnhancedKernelParams* block, const int16_t* x, int64_t* position, int32_t step, int32_t* out,
                    int frames, GainRamp* gains) {
  constexpr int kChunk = 256;
  int32_t samples[kChunk];
  for (int done = 0; done < frames;) {
    const int n = std::min(kChunk, frames - done);
    for (int k = 0; k < n; ++k) {
      const int64_t i = *position >> 14;
      const int32_t f = static_cast<int32_t>(*position & 16383);
      // Between 100 and 200 a fraction of 4096 gives 125. A 14-bit fraction times the difference
      // of two 16-bit samples stays below 2^31, so 32 bits are enough.
      samples[k] = x[i] + ((f * (x[i + 1] - x[i])) >> 14);
      *position += step;
    }
    // The same block serves all chunks, so the filter and delay state inside it carries over. Only
    // the buffers, the frame count and the gains are set anew.
    block->input = samples;
    block->output = out + static_cast<size_t>(done) * 2u;
    block->frames = n;
    block->gains = *gains;
    Enhanced3DKernel(block);
    *gains = block->gains;
    done += n;
  }
}

}  // namespace

// Fetches the source frames this call needs into the work buffer, then steps a Q14 position
// through them, one step per output frame. It also serves enhanced voices whose step is exactly
// one.
void DriverCallbackSource::MixPitched(int32_t* out, int frames) {
  const int64_t step = resampleStep_;
  // For 480 frames at a step of 24576 (1.5) this is 720 + 3 = 723 source frames. The buffer is
  // sized at 4 bytes a frame, enough for 16-bit stereo.
  const int64_t needed = ((static_cast<int64_t>(frames) * step) >> 14) + 3;
  // One frame more than needed: room for the interpolation's last neighbour.
  const int64_t capacityBytes = (needed + 1) * 4;
  MixGlobals& g = GetMixGlobals();
  if (capacityBytes > INT32_MAX) {
    state_ = kSourceError;
    return;
  }
  // The buffer is shared through the globals and grows on demand. Its contents matter within one
  // call only, so the old block is freed without copying.
  if (g.workBufferBytes < capacityBytes) {
    HostFree(g.workBuffer);
    g.workBuffer = static_cast<int16_t*>(HostAlloc(static_cast<size_t>(capacityBytes), __FILE__, "GetWorkBuffer"));
    g.workBufferBytes = g.workBuffer ? static_cast<int32_t>(capacityBytes) : 0;
  }
  if (!g.workBuffer || g.workBufferBytes == 0) {
    state_ = kSourceError;
    return;
  }
  // Must be read before the fetch, which moves the read position and overwrites the fraction.
  const int64_t start = queue_[readIndex_].fraction;
  const int copied = FetchSourceData(g.workBuffer, std::min<int64_t>(needed * frameSize_, g.workBufferBytes),
                                     static_cast<int64_t>(frames) * step);
  const int64_t fetched = copied / frameSize_;
  // The output frames the fetched data can feed: 300 source frames at a step of 24576 give 200.
  // The step is at least 1, as Mix ensures, so the division is defined.
  const int64_t producible = (fetched << 14) / step;
  int mixFrames = frames;
  int fadeFrames = 0;
  // Fewer than asked means the queue ran dry. The output then stops early and ends in a fade; an
  // empty fetch gives mixFrames 0, and no sample is read.
  if (producible < frames) {
    mixFrames = static_cast<int>(std::max<int64_t>(producible - 1, 0));
    fadeFrames = std::min(fadeLength_, mixFrames);
  }
  GainPlan plan = PlanGains(frames, mixFrames, fadeFrames);
  const int16_t* x = g.workBuffer;
  const int channels = format_.channels;
  const int64_t last = std::max<int64_t>(fetched - 1, 0);
  int64_t position = start;
  // Frames whose successor lies inside the fetched data run through the kernels; the rest (at the
  // end of data) hold the last frame.
  const int64_t unclamped = last << 14 > start ? ((last << 14) - start + step - 1) / step : 0;
  // The count is the division rounded up: with last = 10, start 0 and a step of 24576 it is 7,
  // since frame 6 reads at 9.0 and frame 7 would read at 10.5.
  const int kernelFrames = static_cast<int>(std::min<int64_t>(unclamped, mixFrames));
  EnhancedKernelParams enhanced;
  if (mixingEnhanced_) {
    enhanced = PackEnhancedKernelParams(filters_, delayLine_, delayWrite_, delayRead_, delayedEar_);
  }
  for (int k = 0; k < kernelFrames;) {
    GainRamp ramp;
    const int run = plan.Run(k, kernelFrames - k, &ramp);
    int32_t* frame = out + static_cast<size_t>(k) * 2u;
    if (mixingEnhanced_) {
      MixEnhancedRun(&enhanced, x, &position, static_cast<int32_t>(step), frame, run, &ramp);
    } else if (channels == 2) {
      MixStereoPitchedRun(x, &position, static_cast<int32_t>(step), frame, run, &ramp);
    } else {
      MixMonoPitchedRun(x, &position, static_cast<int32_t>(step), frame, run, &ramp);
    }
    plan.Finish(run, ramp, channels == 2);
    k += run;
  }
  for (int k = kernelFrames; k < mixFrames; ++k) {
    // Gains move before the frame is mixed, and k continues the numbering of the kernel runs, so
    // the plan sees no gap.
    plan.Next(k);
    const int64_t i = std::min(position >> 14, last);
    // Once both indices are held at the last frame their difference is 0, and the interpolation
    // repeats that frame instead of reading past the fetched data.
    const int64_t next = std::min(i + 1, last);
    const int32_t f = static_cast<int32_t>(position & (kUnity - 1));
    int32_t* frame = out + static_cast<size_t>(k) * 2u;
    if (mixingEnhanced_) {
      // The held frame goes through the kernel alone, with the gains already stepped.
      const int32_t s = x[i] + ((f * (x[next] - x[i])) >> 14);
      enhanced.input = &s;
      enhanced.output = frame;
      enhanced.frames = 1;
      enhanced.gains = {plan.left, plan.right, 0, 0};
      Enhanced3DKernel(&enhanced);
    } else if (channels == 2) {
      const int32_t l = x[2 * i] + ((f * (x[2 * next] - x[2 * i])) >> 14);
      const int32_t r = x[2 * i + 1] + ((f * (x[2 * next + 1] - x[2 * i + 1])) >> 14);
      // One gain serves both channels, as the targets of a stereo voice are equal.
      frame[0] += (plan.left * l) >> 14;
      frame[1] += (plan.left * r) >> 14;
    } else {
      const int32_t s = x[i] + ((f * (x[next] - x[i])) >> 14);
      frame[0] += (plan.left * s) >> 14;
      frame[1] += (plan.right * s) >> 14;
    }
    position += step;
  }
  // The kernel worked on the packed block, so filter state and ring positions have to be written
  // back for the next call to continue from them.
  if (mixingEnhanced_) {
    UnpackEnhancedKernelParams(enhanced, filters_);
    delayWrite_ = enhanced.write;
    delayRead_ = enhanced.read;
  }
  leftGain_ = plan.left;
  rightGain_ = plan.right;
  if (fadeFrames > 0) leftGain_ = rightGain_ = 0;
}

// Entry point of the mixing: the other methods here work on queue and gain state under the lock
// taken in this one. A voice that is not playing or has nothing queued leaves the output
// untouched.
void DriverCallbackSource::Mix(int32_t* out, int frames) {
  MutexLock lock(mutex_);
  if (!out || frames <= 0 || state_ != kSourcePlaying || !queue_ || queue_[readIndex_].free) return;
  // The paths below read the data as 16-bit samples in one or two channels, so other formats are
  // turned away.
  if (format_.bitsPerSample != 16 || (format_.channels != 1 && format_.channels != 2)) return;
  if (currentPitch_ != targetPitch_) {
    const int32_t remaining = targetPitch_ - currentPitch_;
    // The pitch glides by one step per call and lands exactly: from 16384 to 20000 in steps of
    // 1500 it passes 17884 and 19384, then takes the target because 616 is less than a step.
    if (std::abs(remaining) < std::abs(pitchStep_)) {
      currentPitch_ = targetPitch_;
    } else {
      currentPitch_ += pitchStep_;
    }
  }
  const bool mono = format_.channels == 1;
  // Set before any gain is computed, because DistanceGain reads it to decide on the extra rolloff.
  geometry_.mono = mono;
  currentDoppler_ = mono ? DopplerFactor(geometry_, GetMixGlobals()) : 1.0f;
  const float factor = std::min(static_cast<float>(currentPitch_) / kUnity * baseRatio_ * currentDoppler_, maxStep_);
  // A factor of 0.5 gives 8192, so each source frame lasts two output frames. The lower limit of 1
  // keeps the position moving and the divisions in MixPitched defined.
  resampleStep_ = std::max(1, static_cast<int32_t>(factor * kUnity));
  // Enhanced voices always resample, through their ear filters.
  const bool enhancedPath = mono && GetMixGlobals().enhanced3D && enhanced_ && !RelativeAtOrigin(geometry_);
  mixingEnhanced_ = enhancedPath;
  if (!enhancedPath && resampleStep_ == kUnity) {
    MixInPlace(out, frames);
  } else {
    MixPitched(out, frames);
  }
  // The flag steers ComputeTargets and MixPitched during this call and is cleared once they are
  // done.
  mixingEnhanced_ = false;
}

}  // namespace wux
