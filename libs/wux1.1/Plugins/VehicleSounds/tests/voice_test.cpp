/*
 * Checks segment voices sample by sample: ring sizes, interpolation, looping, the end of data,
 * gain ramps and the shared buffer pool. VoiceRig writes the samples into a package in a test
 * directory and gives voices a reader on it. Its Block refills the voice unless told not to, then
 * lets Update render into a zeroed buffer, and Run joins the blocks so that steps at their borders
 * count too. Expected values come from the input samples by integer arithmetic, which allows exact
 * comparison wherever no gain ramp runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "data/writers/vs_package_writer.h"
#include "libs/wux1.1/Plugins/VehicleSounds/vs_voice.h"
#include "libs/wux1.1/src/tests/test_dir.h"
#include "libs/wux1.1/src/wux_thread_pthread.h"

namespace {

using namespace vs_test;
using namespace wux::vs;

// A package holding one raw segment, its reader, and voices on that segment.
struct VoiceRig {
  explicit VoiceRig(const std::vector<int16_t>& samples, int32_t rate = 44100) {
    Package p = SimplePackage(samples, rate);
    path = dir / "voice.wxvs";
    WriteFile(path, WritePackage(p));
    reader = std::make_unique<VSPackageReader>(path.c_str());
    // These fields are filled in by hand and must match the segment written above. The size is in
    // bytes, two for each 16-bit sample: 300 samples give 600.
    segment.id = 1;
    segment.codec = 0;
    segment.sampleRate = rate;
    segment.dataOffset = 0;
    segment.dataSize = static_cast<int32_t>(samples.size() * 2);
    segment.sampleCount = static_cast<int32_t>(samples.size());
  }

  // The fades have no width, so the window does not alter the gain at the 3000 RPM that Playing
  // sets. The reader is lent, not handed over: the rig has to outlive its voices.
  VoiceDescription Description(int32_t kind, bool loop) const {
    VoiceDescription d;
    d.name = "voice";
    d.segment = segment;
    d.loop = loop;
    d.ownerKind = kind;
    d.reader = reader.get();
    d.baseRpm = 3000;
    d.windowMinimum = 0;
    d.windowMaximum = 10000;
    d.fadeInEnd = 0;
    d.fadeOutStart = 10000;
    return d;
  }

  // Refills, then one block of `frames` through the voice.
  std::vector<int32_t> Block(VSSegmentVoice& voice, VoiceRecord record, int32_t frames, bool refill = true) {
    if (refill) voice.Refill();
    std::vector<int32_t> out(static_cast<size_t>(frames), 0);
    // The record came in by value, so the caller's copy never keeps a pointer to this local
    // buffer.
    record.scratch = out.data();
    record.frames = frames;
    record.input = &input;
    voice.Update(record);
    return out;
  }

  std::vector<int32_t> Run(VSSegmentVoice& voice, const VoiceRecord& record, int32_t blocks, int32_t frames,
                           bool refill = true) {
    std::vector<int32_t> all;
    for (int32_t b = 0; b < blocks; ++b) {
      const std::vector<int32_t> out = Block(voice, record, frames, refill);
      all.insert(all.end(), out.begin(), out.end());
    }
    return all;
  }

  // Declared first and so destroyed last: the reader is gone before its directory is.
  wux::testing::TestDir dir;
  std::string path;
  std::unique_ptr<VSPackageReader> reader;
  VSAudioSegment segment;
  std::vector<int16_t> input;
};

// State 1 plays, 2 stops and 3 pauses. Without a fade-in the first sample already has full gain,
// which the exact comparisons rely on.
VoiceRecord Playing(float gain = 1.0f, bool fadeIn = false, int32_t pitch = kUnityQ14) {
  VoiceRecord r;
  r.state = 1;
  r.gain = gain;
  r.fadeIn = fadeIn;
  r.rate = 44100;
  r.pitch = pitch;
  r.rpm = 3000;
  return r;
}

// Sample i is 16 i: every interpolated position shows in the output.
std::vector<int16_t> RampSamples(int32_t count, int32_t base = 0) {
  std::vector<int16_t> s(static_cast<size_t>(count));
  // The cast leaves values unchanged up to 32767; 2000 samples from base 0 end at 31984.
  for (int32_t i = 0; i < count; ++i) s[static_cast<size_t>(i)] = static_cast<int16_t>(base + 16 * i);
  return s;
}

int32_t LargestStep(const std::vector<int32_t>& out) {
  int32_t largest = 0;
  for (size_t i = 1; i < out.size(); ++i) largest = std::max(largest, std::abs(out[i] - out[i - 1]));
  return largest;
}

TEST(VehicleSoundVoices, RingSizes) {
  struct Case {
    const char* why;
    int32_t kind;
    int32_t segmentRate;
    bool follows;
    int32_t optionCount, optionSize;
    int32_t count, bytes;
  };
  const std::vector<Case> cases = {
      {"event voice", kOwnerGearShift, 44100, true, 0, 0, 3, 4932},
      {"start sound voice", kOwnerStartSound, 44100, true, 0, 0, 3, 2060},
      {"RPM voice up to 7000 over base 3000", kOwnerRpmVoice, 44100, true, 0, 0, 3, 12236},
      {"RPM voice at its own pitch", kOwnerRpmVoice, 44100, false, 0, 0, 3, 5128},
      {"half-rate segment", kOwnerTurboDump, 22050, true, 0, 0, 3, 2470},
      {"options below the computed ring", kOwnerGearShift, 44100, true, 4, 1000, 3, 4932},
      {"options of larger buffers", kOwnerGearShift, 44100, true, 2, 20000, 2, 20000},
      {"options of smaller buffers", kOwnerGearShift, 44100, true, 8, 4000, 6, 5334},
  };
  // Options count only when their total exceeds the computed ring: 4 x 1000 bytes is less than 3 x
  // 4932, so the computed ring stays. 8 x 4000 is enough in total, but each buffer is under 4932;
  // the 32000 bytes are spread over six buffers of 5334. 2 x 20000 is kept as given.
  for (const Case& k : cases) {
    VoiceDescription d;
    d.ownerKind = k.kind;
    d.segment.sampleRate = k.segmentRate;
    d.pitchFollowsRpm = k.follows;
    d.windowMaximum = 7000;
    d.baseRpm = 3000;
    d.ringBufferCount = k.optionCount;
    d.ringBufferSize = k.optionSize;
    const RingSize ring = ComputeRingSize(d);
    EXPECT_EQ(ring.count, k.count) << k.why;
    EXPECT_EQ(ring.bytes, k.bytes) << k.why;
  }
}

TEST(VehicleSoundVoices, InterpolationFollowsThePerSampleFormula) {
  const std::vector<int16_t> s = RampSamples(2000);
  for (int32_t pitch : {kUnityQ14, 12000, 20000}) {
    VoiceRig rig(s, 30000);
    VSEventVoice voice(rig.Description(kOwnerGearShift, false));
    const std::vector<int32_t> out = rig.Run(voice, Playing(1.0f, false, pitch), 4, 256);
    // Positions are in 1/16384 of a sample. 30000 Hz against 44100 Hz gives a ratio of 11145,
    // which at unity pitch is also the step. Output 2 is at 22290, which is sample 1 plus 5906
    // parts: 16 + ((5906 * 16) >> 14) = 21. The bits dropped by each shift matter, so the order of
    // operations must stay as it is.
    const int64_t ratio = (int64_t{30000} << 14) / 44100;
    const int64_t step = (pitch * ratio) >> 14;
    for (size_t k = 0; k < out.size(); ++k) {
      const int64_t p = static_cast<int64_t>(k) * step;
      const int64_t i = p >> 14;
      const int64_t value = s[i] + (((p & 0x3FFF) * (s[i + 1] - s[i])) >> 14);
      ASSERT_EQ(out[k], static_cast<int32_t>((16384 * value) >> 14)) << "pitch " << pitch << " sample " << k;
    }
  }
}

// The vector mix of constant-gain stretches must give the per-sample sums wherever the stretches
// start and end: behind gain ramps, at unaligned outputs, at other pitches and at the end of data.
TEST(VehicleSoundVoices, VectorMixEqualsPerSampleMix) {
  const std::vector<int16_t> s = RampSamples(1500, -12000);
  auto render = [&](bool vectorUnit, int32_t pitch, size_t offset) {
    wux::ForceVectorUnitOff(!vectorUnit);
    VoiceRig rig(s);
    VSEventVoice voice(rig.Description(kOwnerGearShift, false));
    std::vector<int32_t> all;
    VoiceRecord record = Playing(1.0f, true, pitch);
    // Each new gain brings a ramp, and each repeated one a stretch at constant gain. The eight
    // blocks take 2400 outputs, so at unity pitch the 1500 samples run out on the way.
    for (const float gain : {1.0f, 0.3f, 0.3f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f}) {
      record.gain = gain;
      voice.Refill();
      // Filled with 7 instead of 0, and kept whole including the part ahead of the offset, so a
      // stray write there or a difference in adding to earlier content shows up.
      std::vector<int32_t> out(300 + offset, 7);
      record.scratch = out.data() + offset;
      record.frames = 300;
      record.input = &rig.input;
      voice.Update(record);
      all.insert(all.end(), out.begin(), out.end());
    }
    // The switch is global and has to be set back, or later voices would go on without the vector
    // unit.
    wux::ForceVectorUnitOff(false);
    return all;
  };
  for (const int32_t pitch : {kUnityQ14, 9000, 23000}) {
    for (const size_t offset : {size_t{0}, size_t{1}, size_t{3}}) {
      const std::vector<int32_t> vector = render(true, pitch, offset);
      const std::vector<int32_t> scalar = render(false, pitch, offset);
      ASSERT_EQ(vector.size(), scalar.size());
      for (size_t k = 0; k < vector.size(); ++k) {
        ASSERT_EQ(vector[k], scalar[k]) << "pitch " << pitch << " offset " << offset << " sample " << k;
      }
    }
  }
}

// 3072 outputs pass the end of the 300 samples ten times. Output 299 is 4784 and output 300 must
// be 0 again, with no sample lost or doubled at the seam.
TEST(VehicleSoundVoices, LoopingWrapsWithoutAGap) {
  const std::vector<int16_t> s = RampSamples(300);
  VoiceRig rig(s);
  VSEventVoice voice(rig.Description(kOwnerGearShift, true));
  const std::vector<int32_t> out = rig.Run(voice, Playing(), 12, 256);
  for (size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], s[k % s.size()]) << k;
}

TEST(VehicleSoundVoices, NonLoopingEndsInZerosAndFinishes) {
  // The base of 1000 keeps the samples well above 0, so the silence after the end cannot be
  // mistaken for data and a faded sample is always smaller than its source.
  const std::vector<int16_t> s = RampSamples(300, 1000);
  VoiceRig rig(s);
  VSEventVoice voice(rig.Description(kOwnerGearShift, false));
  std::vector<int32_t> out = rig.Block(voice, Playing(), 256);
  for (size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], s[k]) << k;
  EXPECT_FALSE(voice.IsFinished());
  const std::vector<int32_t> more = rig.Block(voice, Playing(), 256);
  out.insert(out.end(), more.begin(), more.end());
  for (size_t k = 256; k < 300; ++k) EXPECT_LE(out[k], s[k]) << k;  // the end ramp
  for (size_t k = 300; k < out.size(); ++k) ASSERT_EQ(out[k], 0) << k;
  EXPECT_TRUE(voice.IsFinished());
}

TEST(VehicleSoundVoices, StarvedRingRampsToSilence) {
  VoiceRig rig(std::vector<int16_t>(20000, 10000));
  VSEventVoice voice(rig.Description(kOwnerGearShift, true));
  voice.Refill();
  // No refill follows, so the looping voice has data left in its segment but not in its ring.
  // Three buffers of 4932 bytes, the size RingSizes expects for this kind, hold 7398 samples:
  // sample 5000 still sounds, and the 10240 outputs run past the end.
  const std::vector<int32_t> out = rig.Run(voice, Playing(1.0f, true), 20, 512, false);
  // A 3 ms ramp of 132 samples moves 10000 by at most 76 per sample.
  EXPECT_LE(LargestStep(out), 77);
  EXPECT_EQ(out.back(), 0);
  EXPECT_EQ(voice.GetCurrentGain(), 0);
  EXPECT_EQ(out[5000], 10000);
}

TEST(VehicleSoundVoices, PitchBelowOneStepIsTheSmallestStep) {
  VoiceRig rig(RampSamples(2000, 1000));
  VSEventVoice voice(rig.Description(kOwnerGearShift, true));
  const std::vector<int32_t> out = rig.Run(voice, Playing(1.0f, false, 0), 3, 256);
  // With a step of 1/16384 the 768 outputs reach position 767, and (767 * 16) >> 14 is 0, so the
  // output stays at the first sample.
  for (int32_t v : out) ASSERT_EQ(v, 1000);
}

TEST(VehicleSoundVoices, NoClicksAtStartsGainChangesAndStops) {
  VoiceRig rig(std::vector<int16_t>(4000, 10000));
  VSRpmVoice voice(rig.Description(kOwnerRpmVoice, true));
  std::vector<int32_t> out;
  // Blocks of 100 are shorter than the ramp of 132 samples, so each ramp has to carry on across a
  // block border.
  auto run = [&](const VoiceRecord& record, int32_t blocks) {
    const std::vector<int32_t> more = rig.Run(voice, record, blocks, 100);
    out.insert(out.end(), more.begin(), more.end());
  };
  VoiceRecord record = Playing(1.0f, true, kUnityQ14 * 3000 / 3000);
  run(record, 4);  // start
  record.gain = 0.25f;
  run(record, 4);  // gain change
  record.gain = 1.0f;
  run(record, 4);
  record.state = 3;
  run(record, 4);  // pause
  record.state = 1;
  run(record, 4);  // resume
  record.state = 2;
  run(record, 4);  // stop
  EXPECT_LE(LargestStep(out), 77);
  EXPECT_EQ(out.back(), 0);
  // The gain of 0.25 applies from output 400 on; at 750 its ramp is long over.
  EXPECT_EQ(out[750], 10000 / 4);
}

TEST(VehicleSoundVoices, VoicesShareOnePoolBuffer) {
  VoiceRig rig(RampSamples(500));
  VSBufferPool& pool = VSBufferPool::GetInstance();
  // The pool is shared by the whole process, so buffers are counted relative to what is already
  // there.
  const int32_t before = pool.GetBufferCount();
  auto first = std::make_unique<VSSegmentCursor>(rig.reader.get(), rig.segment, true);
  auto second = std::make_unique<VSSegmentCursor>(rig.reader.get(), rig.segment, true);
  first->Open();
  ASSERT_GE(first->GetBufferId(), 0);
  // The copy joins the buffer that the first cursor opened instead of loading the segment again:
  // the pool grows by one buffer, which then has two references.
  second->CopyFrom(*first);
  EXPECT_EQ(second->GetBufferId(), first->GetBufferId());
  EXPECT_EQ(pool.GetBufferCount(), before + 1);
  EXPECT_EQ(pool.GetReferenceCount(first->GetBufferId()), 2);
  int16_t head[4] = {};
  ASSERT_EQ(second->Read(head, sizeof(head)), static_cast<int32_t>(sizeof(head)));
  EXPECT_EQ(head[3], 48);
  const int32_t id = first->GetBufferId();
  first.reset();
  EXPECT_EQ(pool.GetReferenceCount(id), 1);
  second.reset();
  // The buffer goes with its last reference, not when the cursor that opened it is destroyed.
  EXPECT_EQ(pool.GetBufferCount(), before);
}

TEST(VehicleSoundVoices, ShortStartSoundIsDecodedOnce) {
  VoiceRig rig(RampSamples(600, 2000));
  VSEventVoice voice(rig.Description(kOwnerStartSound, false));
  // The 600 samples take 1200 bytes and fit in a single buffer, so the voice needs no ring to
  // refill. Run is therefore told not to refill, and the output must still be complete.
  EXPECT_EQ(voice.GetMode(), 2);
  EXPECT_EQ(voice.GetRing().count, 1);
  VoiceRecord record = Playing();
  record.start.countdown = 100000;  // the start sound runs on
  const std::vector<int32_t> out = rig.Run(voice, record, 2, 256, false);
  for (size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], 2000 + 16 * static_cast<int32_t>(k)) << k;
}

}  // namespace
