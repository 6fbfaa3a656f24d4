// Driver voices: formats, queueing, gains, pitch and its glide, 3D parameters and trimming, on
// voices made by a driver on a scripted device.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "libs/wux1.1/src/tests/driver_rig.h"
#include "libs/wux1.1/src/wux_json_writer.h"

#include <sstream>

namespace wux {
namespace {

using testing::DriverRig;

// Puts driver voices into known states by direct calls, then compares the stored fixed-point
// values, queue entries and debug text with numbers worked out by hand. Table rows run on a fresh
// DriverRig, so no row sees what another one queued or set. The tests call Mix themselves to
// consume queued data and to move a pitch glide forward. Queued buffers point into one static
// block that no test writes to. Gains and pitches are held in steps of 1/16384, so 16384 stands
// for 1.0.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Sample data that outlives every voice of a test.
std::vector<int16_t>& Data() {
  // 65536 samples are 131072 bytes, enough for the longest buffer queued here, 60000 bytes. The
  // block is static because a voice keeps the pointer it was given, as the check on
  // GetEntry(0).data shows.
  static std::vector<int16_t> data(1 << 16, 1000);
  return data;
}

TEST(WuxVoice, OperationsGiveTheseStates) {
  using Snapshot = DriverCallbackSource::Snapshot;
  // act runs first and the snapshot is taken after it. check therefore holds the state left by act
  // in its snapshot, while the voice itself can be driven further and asked again.
  struct Case {
    const char* name;
    int channels, rate, buffers;  // channels 0: no SetFormat
    std::function<void(DriverCallbackSource&)> act;
    std::function<void(DriverCallbackSource&, const Snapshot&)> check;
  };
  const std::vector<Case> cases = {
      {"SetPitch(0) stores the smallest pitch", 0, 0, 0, [](DriverCallbackSource& v) { v.SetPitch(0.0f); },
       [](DriverCallbackSource&, const Snapshot& s) { EXPECT_EQ(s.targetPitch, 1); }},
      {"SetPitch(3) is limited to the default 2", 0, 0, 0, [](DriverCallbackSource& v) { v.SetPitch(3.0f); },
       [](DriverCallbackSource& v, const Snapshot& s) {
         // 2.0 × 16384 = 32768; a stored 49152 would mean that the 3.0 went through unlimited.
         EXPECT_EQ(s.targetPitch, 32768);
         EXPECT_FLOAT_EQ(v.GetPitch(), 2.0f);
       }},
      {"non-finite pitches are ignored", 0, 0, 0,
       [](DriverCallbackSource& v) {
         // 1.5 × 16384 = 24576 has to survive the three calls that follow, so a refused value must
         // neither reset nor clamp the pitch.
         v.SetPitch(1.5f);
         v.SetPitch(kNaN);
         v.SetPitch(kInf);
         v.SetPitch(-kInf);
       },
       [](DriverCallbackSource&, const Snapshot& s) { EXPECT_EQ(s.targetPitch, 24576); }},
      {"22050 Hz mono with 4 buffers", 1, 22050, 4, [](DriverCallbackSource&) {},
       [](DriverCallbackSource& v, const Snapshot& s) {
         // 22050 / 44100 = 0.5: the voice advances half a source frame per output frame at pitch
         // 1.
         EXPECT_FLOAT_EQ(s.baseRatio, 0.5f);
         EXPECT_NEAR(s.maxStep, 5.28f, 0.01f);
         EXPECT_NEAR(s.maxUserPitch, 3.64f, 0.01f);
         EXPECT_EQ(s.bufferCount, 4);
         EXPECT_EQ(v.GetState(), kSourceIdle);
       }},
      {"a second SetFormat keeps exactly the count", 2, 44100, 4,
       [](DriverCallbackSource& v) {
         // The voice already has a format and 4 buffers from NewVoice, so this call must neither
         // add to that count nor round it.
         DriverFormat f;
         DriverBufferOptions o;
         o.count = 4;
         v.SetFormat(f, o);
       },
       [](DriverCallbackSource&, const Snapshot& s) { EXPECT_EQ(s.bufferCount, 4); }},
      {"gains are clamped, non-finite ones ignored", 2, 44100, 4,
       [](DriverCallbackSource& v) {
         // 0.25 × 16384 = 4096 is what must remain after NaN and infinity.
         v.SetGain(0.25f);
         v.SetGain(kNaN);
         v.SetGain(kInf);
       },
       [](DriverCallbackSource& v, const Snapshot& s) {
         EXPECT_EQ(s.userGain, 4096);
         // Finite gains outside 0 to 1 are moved to the nearer end instead of being ignored: 2.0
         // gives 16384 and -1.0 gives 0.
         v.SetGain(2.0f);
         EXPECT_EQ(v.GetSnapshot().userGain, 16384);
         v.SetGain(-1.0f);
         EXPECT_EQ(v.GetSnapshot().userGain, 0);
       }},
      {"a full ring takes no more", 2, 44100, 4,
       [](DriverCallbackSource& v) {
         // Starts lie 64 samples apart so that the five pointers differ and entry 0 tells which
         // buffer it holds. Four buffers fill the ring and wrap the write index to 0, exactly
         // where a fifth would land.
         for (int i = 0; i < 5; ++i) v.QueueBuffer(Data().data() + i * 64, 256);
       },
       [](DriverCallbackSource& v, const Snapshot& s) {
         EXPECT_FALSE(v.CanQueueBuffer());
         EXPECT_EQ(s.writeIndex, 0);
         EXPECT_EQ(v.GetEntry(0).data, Data().data());  // the fifth did not overwrite the first
       }},
      {"whole frames only; null data and part frames ignored", 2, 44100, 4,
       [](DriverCallbackSource& v) {
         // A stereo 16-bit frame has 4 bytes: 10 bytes are cut to 8, while 3 bytes hold no whole
         // frame and take no entry. Only this first call moves the write index.
         v.QueueBuffer(Data().data(), 10);
         v.QueueBuffer(Data().data(), 3);
         v.QueueBuffer(nullptr, 64);
         v.QueueBuffer(Data().data(), 0);
       },
       [](DriverCallbackSource& v, const Snapshot& s) {
         EXPECT_EQ(v.GetEntry(0).length, 8);
         EXPECT_EQ(s.writeIndex, 1);
       }},
      {"Stop then Play: state 3 until data comes", 2, 44100, 4,
       [](DriverCallbackSource& v) {
         v.QueueBuffer(Data().data(), 256);
         v.Play();
         v.Stop();
         v.Play();
       },
       [](DriverCallbackSource& v, const Snapshot& s) {
         // The stored state and the reported one differ here: the voice remembers that it should
         // play, but GetState says stopped until a buffer arrives. Queueing alone then makes it
         // playing, without another Play.
         EXPECT_EQ(s.state, kSourcePlaying);
         EXPECT_EQ(v.GetState(), kSourceStopped);
         EXPECT_TRUE(v.CanQueueBuffer());
         v.QueueBuffer(Data().data(), 256);
         EXPECT_EQ(v.GetState(), kSourcePlaying);
       }},
      {"Pause only from playing, silencing the gains", 2, 44100, 4,
       [](DriverCallbackSource& v) {
         // This Pause meets a voice that is not playing and must not keep the following Play and
         // Pause from working.
         v.Pause();
         v.Play();
         v.Pause();
       },
       [](DriverCallbackSource& v, const Snapshot& s) {
         EXPECT_EQ(s.state, kSourcePaused);
         EXPECT_EQ(s.leftGain, 0);
         v.Reset();
         EXPECT_EQ(v.GetState(), kSourceIdle);
       }},
      {"update interval estimate moves an eighth of the way", 2, 44100, 4,
       [](DriverCallbackSource& v) {
         // 0.1 × 16384 gives 1638; an eighth of the distance from 540 is 1098 >> 3 = 137, so the
         // estimate becomes 677. The NaN report must not move it again.
         v.ReportUpdateInterval(0.1f);
         v.ReportUpdateInterval(kNaN);
       },
       [](DriverCallbackSource&, const Snapshot& s) { EXPECT_EQ(s.updateInterval, 540 + ((1638 - 540) >> 3)); }},
      {"pitch glides over about one update", 2, 44100, 4,
       [](DriverCallbackSource& v) {
         // Data and Play come before SetPitch because a pitch set on a voice that is not yet
         // playing applies without a glide.
         v.QueueBuffer(Data().data(), 60000);
         v.Play();
         v.SetPitch(1.5f);
       },
       [](DriverCallbackSource& v, const Snapshot& s) {
         // k = 380 / 540 of the distance per mix call, then the rest.
         EXPECT_EQ(s.pitchStep, static_cast<int32_t>(8192 * (380.0f / 540.0f)));
         std::vector<int32_t> out(2 * 16);
         v.Mix(out.data(), 16);
         // 8192 × 380 / 540 is cut to 5764, so the first call reaches 22148. The second would
         // overshoot with a full step and takes the remaining 2428 to land on 24576.
         EXPECT_EQ(v.GetSnapshot().currentPitch, 16384 + s.pitchStep);
         v.Mix(out.data(), 16);
         EXPECT_EQ(v.GetSnapshot().currentPitch, 24576);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriverRig rig;
    DriverCallbackSource* voice = c.channels ? rig.NewVoice(c.channels, c.rate, c.buffers)
                                             : static_cast<DriverCallbackSource*>(rig.Driver().CreateDriverSource());
    ASSERT_NE(voice, nullptr);
    c.act(*voice);
    c.check(*voice, voice->GetSnapshot());
    // Rows with 0 channels bypass NewVoice, so the voice they create is destroyed by hand.
    if (!c.channels) rig.Driver().DestroyDriverSource(voice);
  }
}

TEST(WuxVoice, FormatsTheMixerNeverPlaysAreRefused) {
  struct Case {
    int channels, rate, bits;
    bool accepted;
  };
  // Accepted are 1 or 2 channels, 16 bits and rates from 1 to 192000, with both ends of the rate
  // range tried. 4000000000 turns negative as an int.
  const Case cases[] = {
      {1, 44100, 16, true},  {2, 192000, 16, true}, {2, 1, 16, true},     {3, 44100, 16, false},
      {0, 44100, 16, false}, {2, 44100, 8, false},  {2, 44100, 24, false}, {2, 0, 16, false},
      {2, 192001, 16, false}, {2, static_cast<int>(4000000000u), 16, false}, {2, -1, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " " + std::to_string(c.rate) + " " + std::to_string(c.bits));
    DriverRig rig;
    auto* voice = static_cast<DriverCallbackSource*>(rig.Driver().CreateDriverSource());
    DriverFormat format{c.channels, c.rate, c.bits, 0};
    EXPECT_EQ(voice->SetFormat(format, DriverBufferOptions{0, 2}), c.accepted);
    EXPECT_EQ(voice->GetState(), c.accepted ? kSourceIdle : kSourceError);
    // Queueing on a refused voice must be harmless. An accepted one still has room after this
    // single buffer, so CanQueueBuffer tells the two apart.
    voice->QueueBuffer(Data().data(), 64);
    EXPECT_EQ(voice->CanQueueBuffer(), c.accepted);
    rig.Driver().DestroyDriverSource(voice);
  }
}

TEST(WuxVoice, ParametersThatAreNotFiniteAreIgnored) {
  DriverRig rig;
  DriverCallbackSource* voice = rig.NewVoice(1);
  const float position[3] = {1.0f, 2.0f, 3.0f};
  // One NaN component has to reject the whole vector; the earlier [1,2,3] must stay as it was.
  const float broken[3] = {1.0f, kNaN, 3.0f};
  voice->Set3DParameter(kSourcePosition, position);
  voice->Set3DParameter(kSourcePosition, broken);
  const float rolloff = 2.0f;
  voice->Set3DParameter(kSourceRolloff, &rolloff);
  voice->Set3DParameter(kSourceRolloff, &kNaN);
  // Finite but out of range, so it is limited to 1 rather than ignored.
  const float loud = 5.0f;
  voice->Set3DParameter(kSourceOuterConeGain, &loud);
  std::ostringstream text;
  JsonWriter writer(text);
  voice->GetDebugJson(writer, kDebugSource3D | kDebugSourcePosition | kDebugSourceDistance | kDebugSourceCone);
  EXPECT_NE(text.str().find("\"position\":[1,2,3]"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("\"rolloff_factor\":2"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("\"outer_cone_gain\":1"), std::string::npos) << text.str();
}

// A stereo voice of `entries` × `bytes` queued from the read index `read` on.
struct TrimRow {
  const char* name;
  int entries;          // queue size
  int queued;           // entries filled, 8192 bytes each
  int consumedEntries;  // entries mixed away before the fill (moves the read index)
  int consumedFrames;   // frames mixed from the first filled entry
  float pitch;
  int request;
  // freed counts entries given back whole, removed counts bytes including those cut from an entry
  // that stays. 10000 bytes free the newest entry of 8192 and shorten the one before it by 1808.
  int freed, removed, writeIndex;
};

TEST(WuxVoice, TrimRemovesTheNewestDataButSparesTheNextTwoBuffers) {
  // Protected: 2 × ((1026 × step) / 16384 + 1) frames of 4 bytes: 8216 bytes at pitch 1.
  const TrimRow rows[] = {
      {"one entry's worth", 4, 4, 0, 0, 1.0f, 8192, 1, 8192, 3},
      {"into the second newest", 4, 4, 0, 0, 1.0f, 10000, 1, 10000, 3},
      {"down to the protected end", 4, 4, 0, 0, 1.0f, 100000, 2, 16384 + 8168, 2},
      {"part frames cut less", 4, 4, 0, 0, 1.0f, 10, 0, 8, 0},
      {"less than protected: nothing", 4, 1, 0, 0, 1.0f, 4096, 0, 0, 1},
      {"a request of 0: nothing", 4, 4, 0, 0, 1.0f, 0, 0, 0, 0},
      {"a negative request: nothing", 4, 4, 0, 0, 1.0f, -5, 0, 0, 0},
      {"unread data only counts", 4, 4, 0, 1500, 1.0f, 100000, 2, 16384 + 2168, 2},
      {"a faster voice protects more", 4, 4, 0, 0, 2.0f, 100000, 1, 8192 + 8144, 3},
      {"across the ring's end", 4, 3, 2, 0, 1.0f, 8192, 1, 8192, 0},
  };
  for (const TrimRow& row : rows) {
    SCOPED_TRACE(row.name);
    DriverRig rig;
    DriverCallbackSource* voice = rig.NewVoice(2, 44100, row.entries);
    voice->SetPitch(row.pitch);  // before Play: no glide
    voice->Play();
    std::vector<int32_t> out(2 * 8192);
    for (int i = 0; i < row.consumedEntries; ++i) {
      voice->QueueBuffer(Data().data(), 8192);
      // 2048 frames of 4 bytes use up exactly the 8192 bytes just queued, so the read index moves
      // on by one entry per round.
      voice->Mix(out.data(), 2048);
    }
    for (int i = 0; i < row.queued; ++i) voice->QueueBuffer(Data().data(), 8192);
    // A mix call sets the step; at pitch 2 one output frame consumes two.
    if (row.pitch != 1.0f) voice->Mix(out.data(), 1);
    if (row.consumedFrames) voice->Mix(out.data(), row.consumedFrames);
    // Starting at -1 makes the rows that expect 0 prove that the call writes both results.
    int freed = -1;
    int removed = -1;
    voice->TrimQueuedData(row.request, &freed, &removed);
    EXPECT_EQ(freed, row.freed);
    EXPECT_EQ(removed, row.removed);
    EXPECT_EQ(voice->GetSnapshot().writeIndex, row.writeIndex);
  }
}

}  // namespace
}  // namespace wux
