// Interactive music played through its cursor: segments read in order with their cues and loops,
// state changes at once and at cues, fades, ADPCM segments cut from sox files, rollback, and a
// voice of the engine started from a named state. Expected output is assembled independently
// from the segments' own samples: each segment frame has a value that tells segment and frame apart.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "libs/wux1.1/src/tests/engine_fixture.h"
#include "libs/wux1.1/src/tests/test_dir.h"
#include "data/writers/wav_writer.h"
#include "libs/wux1.1/src/tests/native_music_fixture.h"
#include "libs/wux1.1/src/tests/wxn_writer.h"
#include "libs/wux1.1/src/wux_decoder_mpc8.h"
#include "libs/wux1.1/src/wux_decoder_native.h"
#include "libs/wux1.1/src/wux_json_writer.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

namespace wux {
namespace {

using testing::Fields;
using testing::FloatBits;
using testing::RecordChunk;
using testing::StateRecord;
using testing::WxnChunk;

using testing::Cue;
using testing::Element;
using testing::kRate;
using testing::Music;
using testing::Player;
using testing::Rule;
using testing::SegmentSample;

// Expected output: pieces of segments placed at output frames and summed with saturation.
struct Piece {
  int32_t segment, from, to;  // frames, inclusive
  int64_t at;                 // output frame of `from`
};
std::vector<int16_t> Assemble(const std::vector<Piece>& pieces, int32_t channels = 1) {
  int64_t frames = 0;
  for (const Piece& p : pieces) frames = std::max(frames, p.at + p.to - p.from + 1);
  std::vector<int32_t> sum(static_cast<size_t>(frames * channels), 0);
  for (const Piece& p : pieces) {
    for (int32_t i = p.from; i <= p.to; ++i) {
      for (int32_t c = 0; c < channels; ++c) sum[static_cast<size_t>((p.at + i - p.from) * channels + c)] += SegmentSample(p.segment, i);
    }
  }
  std::vector<int16_t> out;
  for (int32_t v : sum) out.push_back(static_cast<int16_t>(std::clamp(v, -32768, 32767)));
  return out;
}
// Pieces one after the other from output frame 0.
std::vector<Piece> Sequence(std::initializer_list<std::array<int32_t, 3>> ranges) {
  std::vector<Piece> pieces;
  int64_t at = 0;
  for (const auto& r : ranges) {
    pieces.push_back({r[0], r[1], r[2], at});
    at += r[2] - r[1] + 1;
  }
  return pieces;
}

void ExpectSamples(const std::vector<int16_t>& got, const std::vector<int16_t>& want, int tolerance = 0) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_LE(std::abs(got[i] - want[i]), tolerance) << "sample " << i << ": " << got[i] << " against " << want[i];
  }
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
bool RunTool(const std::string& command) { return std::system((command + " </dev/null >/dev/null 2>&1").c_str()) == 0; }

// ---- Segments, cues, loops and playlists, without state changes ----

TEST(WuxNativeMusic, PlaysThePlaylistThroughItsCuesAndLoops) {
  struct Case {
    const char* why;
    std::vector<Element> playlist;
    std::vector<Cue> cues;
    int32_t playlistLoops;
    std::vector<Piece> expected;
  };
  const std::vector<Case> cases = {
      {"no cues: the whole segment", {{0}}, {}, 1, Sequence({{0, 0, 1999}})},
      {"from the entry cue to the exit cue", {{0}}, {{0, 0, 100}, {2, 0, 1500}}, 1, Sequence({{0, 100, 1500}})},
      {"the start flag starts at frame 0", {{0, true}}, {{0, 0, 100}, {2, 0, 1500}}, 1, Sequence({{0, 0, 1500}})},
      {"three passes, the later ones from the entry cue",
       {{0, true, false, 3}},
       {{0, 0, 1000}},
       1,
       Sequence({{0, 0, 1999}, {0, 1000, 1999}, {0, 1000, 1999}})},
      {"two segments back to back", {{0}, {1}}, {{2, 0, 1200}, {0, 1, 300}}, 1, Sequence({{0, 0, 1200}, {1, 300, 1999}})},
      {"the playlist played twice", {{0}, {1}}, {{2, 0, 999}}, 2,
       Sequence({{0, 0, 999}, {1, 0, 1999}, {0, 0, 999}, {1, 0, 1999}})},
      {"a tail runs on past the exit cue while the next segment starts there",
       {{0, false, true}, {1}},
       {{2, 0, 1500}},
       1,
       {{0, 0, 1999, 0}, {1, 0, 1999, 1500}}},
      {"a start flag with an entry cue at 400 starts 400 frames before the exit cue",
       {{0}, {1, true}},
       {{2, 0, 1500}, {0, 1, 400}},
       1,
       {{0, 0, 1500, 0}, {1, 0, 1999, 1100}}},
  };
  for (const Case& c : cases) {
    Music music;
    music.segmentFrames = {2000, 2000};
    music.cues = c.cues;
    music.playlists = {c.playlist};
    music.playlistLoops = {c.playlistLoops};
    music.states = {"only"};
    const std::vector<int16_t> expected = Assemble(c.expected);
    for (int32_t chunk : {2, 998, 4096}) {
      SCOPED_TRACE(std::string(c.why) + ", requests of " + std::to_string(chunk) + " bytes");
      Player player(music.WritePcm());
      ASSERT_EQ(player->GetChannels(), 1);
      const std::vector<int16_t> got = player.Decode(1 << 20, chunk);
      ExpectSamples(got, expected);
      EXPECT_FALSE(player->HasData());
    }
  }
}

TEST(WuxNativeMusic, OverlappingLayersSaturate) {
  // A tail overlapping the next segment's start: the sum is clipped, never wrapped.
  for (int16_t level : {30000, -30000}) {
    SCOPED_TRACE(level);
    Music music;
    music.segmentFrames = {2000, 2000};
    music.cues = {{2, 0, 1500}};
    music.playlists = {{{0, false, true}, {1}}};
    music.states = {"only"};
    std::string data;
    for (int32_t i = 0; i < 4000; ++i) testing::WxnPut16(data, static_cast<uint16_t>(i < 2000 ? level : level / 3 * 2));
    Player player(music.Write(1, 2, data, {4000, 4000}));
    std::vector<int16_t> expected(3500, static_cast<int16_t>(level / 3 * 2));
    std::fill(expected.begin(), expected.begin() + 1500, level);
    std::fill(expected.begin() + 1500, expected.begin() + 2000, level > 0 ? 32767 : -32768);
    ExpectSamples(player.Decode(1 << 20, 1000), expected);
  }
}

TEST(WuxNativeMusic, AThirdSegmentPushesTheOldestOutWithinTheBuffer) {
  // Tails overlap: segment 1 starts at segment 0's exit cue (500), segment 2 at segment 1's (300,
  // output frame 800), while segment 0 still sounds; it fades out over the rest of that call.
  Music music;
  music.segmentFrames = {2000, 2000, 2000};
  music.cues = {{2, 0, 500}, {2, 1, 300}};
  music.playlists = {{{0, false, true}, {1, false, true}, {2}}};
  music.states = {"only"};
  const int32_t callFrames = 100;
  std::vector<int16_t> expected;
  for (int32_t t = 0; t < 2800; ++t) {
    double v = 0;
    if (t < 800) v += SegmentSample(0, t);
    if (t >= 800 && t < 800 + callFrames) v += SegmentSample(0, t) * (1.0 - (t - 800.0) / callFrames);
    if (t >= 500 && t < 2500) v += SegmentSample(1, t - 500);
    if (t >= 800) v += SegmentSample(2, t - 800);
    expected.push_back(static_cast<int16_t>(std::lround(v)));
  }
  Player player(music.WritePcm());
  ExpectSamples(player.Decode(1 << 20, callFrames * 2), expected, 2);
  EXPECT_FALSE(player->HasData());
}

TEST(WuxNativeMusic, StereoFramesAndTheEndOfTheMusic) {
  Music music;
  music.channels = 2;
  music.segmentFrames = {700};
  music.playlists = {{{0}}};
  music.states = {"only"};
  Player player(music.WritePcm());
  ASSERT_EQ(player->GetChannels(), 2);
  ASSERT_EQ(player->GetSampleRate(), kRate);
  EXPECT_EQ(player->GetSampleCount(), 0u);
  const std::vector<int16_t> expected = Assemble(Sequence({{0, 0, 699}}), 2);
  // A request that is not whole frames is filled with whole frames only.
  ExpectSamples(player.Decode(1 << 20, 1001), expected);
  EXPECT_FALSE(player->HasData());
  player->Restart();
  EXPECT_TRUE(player->HasData());
  ExpectSamples(player.Decode(1 << 20, 4000), expected);
}

// ---- State changes ----

// Two states: "calm" loops segment 0 without end, "storm" plays segment 1 once; one rule.
Music TwoStates(const Rule& rule) {
  Music music;
  music.segmentFrames = {2000, 2000};
  music.cues = {{0, 0, 200}, {2, 0, 1600}, {0, 1, 300}, {2, 1, 1900}};
  music.playlists = {{{0, true, false, 0}}, {{1}}};
  music.states = {"calm", "storm"};
  music.rules = {rule};
  music.transitions = {{0, 0}, {-1, -1}};
  return music;
}

// Segment 0's looping stream for the first frames: an element that loops without end keeps the
// start of its first pass (frame 0, by the start flag) for every pass.
std::vector<Piece> CalmFor(int64_t frames) {
  std::vector<Piece> pieces;
  int64_t at = 0;
  int32_t from = 0;
  while (at < frames) {
    const int32_t to = static_cast<int32_t>(std::min<int64_t>(1600, from + (frames - at) - 1));
    pieces.push_back({0, from, to, at});
    at += to - from + 1;
  }
  return pieces;
}

TEST(WuxNativeMusic, StateChangesAtOnceAndAtTheExitCue) {
  struct Case {
    const char* why;
    Rule rule;
    int64_t requestAtFrame;
    std::vector<Piece> expected;
  };
  std::vector<Case> cases;
  {
    // Sync 0 with no fades: the next call starts the new segment at its entry cue, no overlap.
    std::vector<Piece> p = CalmFor(1000);
    p.push_back({1, 300, 1900, 1000});
    cases.push_back({"at once", Rule{0, 0}, 1000, p});
  }
  {
    std::vector<Piece> p = CalmFor(2500);
    p.push_back({1, 300, 1900, 2500});
    cases.push_back({"at once, on the second pass", Rule{0, 0}, 2500, p});
  }
  {
    // Sync 6: the outgoing segment reaches its exit cue; the incoming one starts at that frame.
    std::vector<Piece> p = CalmFor(1601);
    p.push_back({1, 300, 1900, 1600});
    cases.push_back({"at the exit cue", Rule{0, 6}, 1000, p});
  }
  {
    std::vector<Piece> p = CalmFor(1601 + 1601);
    p.push_back({1, 300, 1900, 3201});
    cases.push_back({"at the exit cue of a later pass", Rule{0, 6}, 1700, p});
  }
  {
    // Sync 6 with the rule's start flag: the incoming segment starts from frame 0.
    std::vector<Piece> p = CalmFor(1601);
    p.push_back({1, 0, 1900, 1600});
    cases.push_back({"at the exit cue, from the first frame", Rule{0, 6, true}, 1000, p});
  }
  for (const Case& c : cases) {
    const std::vector<int16_t> expected = Assemble(c.expected);
    for (int32_t chunk : {2, 882, 4096}) {
      SCOPED_TRACE(std::string(c.why) + ", requests of " + std::to_string(chunk) + " bytes");
      Player player(TwoStates(c.rule).WritePcm());
      std::vector<int16_t> got = player.Decode(c.requestAtFrame * 2, chunk);
      ASSERT_EQ(static_cast<int64_t>(got.size()), c.requestAtFrame);
      EXPECT_TRUE(player->IsStateReachable("storm"));
      player->SetState("storm");
      const std::vector<int16_t> rest = player.Decode(1 << 20, chunk);
      got.insert(got.end(), rest.begin(), rest.end());
      ExpectSamples(got, expected);
      EXPECT_FALSE(player->HasData());
    }
  }
}

TEST(WuxNativeMusic, AParallelPlaylistTakesOverAtTheSamePosition) {
  Music music = TwoStates(Rule{1, 0});
  music.playlists = {{{0, true}}, {{1, true}}};
  const std::vector<int16_t> expected = Assemble({{0, 0, 999, 0}, {1, 1000, 1600, 1000}});
  for (int32_t chunk : {2, 882, 4096}) {
    SCOPED_TRACE(chunk);
    Player player(music.WritePcm());
    std::vector<int16_t> got = player.Decode(2000, chunk);
    player->SetState("storm");
    const std::vector<int16_t> rest = player.Decode(1 << 20, chunk);
    got.insert(got.end(), rest.begin(), rest.end());
    ExpectSamples(got, expected);
    EXPECT_FALSE(player->HasData());
  }
}

// Two states under the rule, "storm" requested after `at` frames, in calls of 2, 882 and 4096
// bytes: each output against the expected samples. A call in which the faded-out layer read on
// past the music's end is filled up with silence.
void ExpectAcrossTheRequest(const Music& music, int64_t at, const std::vector<int16_t>& expected, int tolerance = 2) {
  for (int32_t chunk : {2, 882, 4096}) {
    SCOPED_TRACE(chunk);
    Player player(music.WritePcm());
    std::vector<int16_t> got = player.Decode(at * 2, chunk);
    player->SetState("storm");
    const std::vector<int16_t> rest = player.Decode(1 << 20, chunk);
    got.insert(got.end(), rest.begin(), rest.end());
    ASSERT_GE(got.size(), expected.size());
    for (size_t i = expected.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0) << i;
    got.resize(expected.size());
    ExpectSamples(got, expected, tolerance);
  }
}
void ExpectAcrossTheRequest(const Rule& rule, int64_t at, const std::vector<int16_t>& expected, int tolerance = 2) {
  ExpectAcrossTheRequest(TwoStates(rule), at, expected, tolerance);
}

TEST(WuxNativeMusic, ACrossFadeFollowsLinearRamps) {
  // Fades of 0.05 s (400 frames) in and out, starting at once.
  Rule rule{0, 0};
  rule.fadeInLength = rule.fadeInEnd = rule.fadeOutLength = 0.05f;
  const int64_t at = 1000;
  const int32_t fade = 400;
  std::vector<int16_t> expected;
  const std::vector<int16_t> calm = Assemble(CalmFor(at + fade));
  for (int64_t t = 0; t < at + 1601; ++t) {
    double v = 0;
    if (t < at) {
      v = calm[t];
    } else {
      const double k = static_cast<double>(t - at);
      const double in = std::min(1.0, k / fade);
      if (k < fade) v += calm[t] * (1.0 - in);
      v += SegmentSample(1, static_cast<int32_t>(300 + k)) * in;
    }
    expected.push_back(static_cast<int16_t>(std::lround(v)));
  }
  ExpectAcrossTheRequest(rule, at, expected);
}

// A fade-out delay: the outgoing segment stays at full level for the delay (0.025 s, 200 frames)
// and then fades over 0.05 s (400 frames), looping on meanwhile; the incoming one, without a
// fade-in, plays at full level from the switch.
TEST(WuxNativeMusic, AFadeOutDelayHoldsTheOutgoingLevelFirst) {
  Rule rule{0, 0};
  rule.fadeOutLength = 0.05f;
  rule.fadeOutDelay = 0.025f;
  const int64_t at = 1000;
  const int32_t delay = 200, fade = 400;
  const std::vector<int16_t> calm = Assemble(CalmFor(at + delay + fade));
  std::vector<int16_t> expected;
  for (int64_t t = 0; t < at + 1601; ++t) {
    double v = 0;
    if (t < at + delay) {
      v = calm[t];
    } else if (t < at + delay + fade) {
      v = calm[t] * (1.0 - static_cast<double>(t - at - delay) / fade);
    }
    if (t >= at) v += SegmentSample(1, static_cast<int32_t>(300 + t - at));
    expected.push_back(static_cast<int16_t>(std::lround(v)));
  }
  ExpectAcrossTheRequest(rule, at, expected);
}

// The same two fades against a reference sox assembles from the segments alone: `trim` cuts
// them at the cue frames, `fade t` ramps them linearly, `pad` places the incoming one and `-m`
// with `-v 1` sums them. Equal within 2 LSB, where sox's ramps and mix round differently.
TEST(WuxNativeMusic, FadesMatchAReferenceAssembledBySox) {
  testing::TestDir dir;
  for (int32_t s : {0, 1}) {
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < 2000; ++i) samples.push_back(SegmentSample(s, i));
    std::ofstream(dir / ("s" + std::to_string(s) + ".wav"), std::ios::binary) << testing::WritePcm16Wav(1, kRate, samples);
  }
  struct Case {
    const char* why;
    Rule rule;
    std::string outgoing, incoming;  // sox effects on segments 0 and 1
  };
  Rule crossFade{0, 0};
  crossFade.fadeInLength = crossFade.fadeInEnd = crossFade.fadeOutLength = 0.05f;
  Rule delayed{0, 0};
  delayed.fadeOutLength = 0.05f;
  delayed.fadeOutDelay = 0.025f;
  const Case cases[] = {
      {"cross-fade", crossFade, "trim 0s 1400s fade t 0 1400s 400s", "trim 300s 1601s fade t 400s pad 1000s"},
      {"fade-out delay", delayed, "trim 0s 1600s fade t 0 1600s 400s", "trim 300s 1601s pad 1000s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string out = dir / "out.wav", in = dir / "in.wav", raw = dir / "mix.raw";
    // -D: no dither, so the reference is the same on every run.
    ASSERT_TRUE(RunTool("sox -D " + (dir / "s0.wav") + " " + out + " " + c.outgoing));
    ASSERT_TRUE(RunTool("sox -D " + (dir / "s1.wav") + " " + in + " " + c.incoming));
    ASSERT_TRUE(RunTool("sox -D -m -v 1 " + out + " -v 1 " + in + " -t raw -e signed -b 16 " + raw));
    const std::vector<int16_t> reference = testing::ReadPcm(raw);
    ASSERT_EQ(reference.size(), 2601u);
    ExpectAcrossTheRequest(c.rule, 1000, reference);
  }
}

// Sync kinds 4 and 5: the outgoing segment plays its tail and starts fading at the first cue
// after the switch, looked for from the list's start (4: start, entry and exit cues count) or from
// the first ordinary cue (5). "storm" starts from its first frame so that its entry cue (300) meets
// the exit cue (1600): the switch comes at 1300. Segment 0's cue list is 0, 200 (entry),
// 1600 (exit), the ordinary cues 1000 and 1750, and its last frame 1999. The cue at 1000 lies
// before the switch: whatever the request sizes, it never counts.
TEST(WuxNativeMusic, SyncKindsFourAndFiveFadeFromTheFirstCueAfterTheSwitch) {
  struct Case {
    int32_t sync;
    int64_t fadeFrom, fadeFrames;
  };
  const Case cases[] = {
      {4, 1600, 400},  // the exit cue; the whole fade fits before the segment's end
      {5, 1750, 250},  // the ordinary cue at 1750; the fade is cut to the frames left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("sync " + std::to_string(c.sync));
    Rule rule{0, c.sync, true, true};
    rule.fadeOutLength = 0.05f;
    Music music = TwoStates(rule);
    music.cues.push_back({0, 0, 1000});
    music.cues.push_back({0, 0, 1750});
    music.playlists[1] = {{1, true}};
    const int64_t at = 500, switchAt = 1300;
    std::vector<int16_t> expected;
    for (int64_t t = 0; t < switchAt + 1901; ++t) {
      double v = 0;
      if (t < 2000) {
        const double gain = t < c.fadeFrom ? 1.0 : std::max(0.0, 1.0 - static_cast<double>(t - c.fadeFrom) / c.fadeFrames);
        v += SegmentSample(0, static_cast<int32_t>(t)) * gain;
      }
      if (t >= switchAt) v += SegmentSample(1, static_cast<int32_t>(t - switchAt));
      expected.push_back(static_cast<int16_t>(std::clamp<long>(std::lround(v), -32768, 32767)));
    }
    ExpectAcrossTheRequest(music, at, expected);
  }
}

// Going back while a same-position cross-fade is less than half done reverts it: "calm" and
// "storm" are parallel playlists joined by mode-1 rules with fades of 400 frames. "storm" is asked
// for at 1000, "calm" again at 1100: the outgoing "calm" (at three quarters) and a fresh fade-in of
// it sum back up to full level over 400 frames, and "storm" fades out within the next call (within
// that call's frames when they are fewer than its fade).
TEST(WuxNativeMusic, ARequestBackDuringAParallelCrossFadeRevertsIt) {
  Rule rule{1, 0};
  rule.fadeInLength = rule.fadeInEnd = rule.fadeOutLength = 0.05f;
  Music music = TwoStates(rule);
  music.playlists = {{{0, true}}, {{1, true}}};
  music.transitions = {{-1, 0}, {0, -1}};
  const int32_t fade = 400;
  for (int32_t chunk : {2, 882, 4096}) {
    SCOPED_TRACE(chunk);
    Player player(music.WritePcm());
    std::vector<int16_t> got = player.Decode(2000, chunk);
    player->SetState("storm");
    const std::vector<int16_t> during = player.Decode(200, chunk);
    got.insert(got.end(), during.begin(), during.end());
    player->SetState("calm");
    const std::vector<int16_t> rest = player.Decode(1 << 20, chunk);
    got.insert(got.end(), rest.begin(), rest.end());
    EXPECT_FALSE(player->HasData());

    const int64_t oldestFade = std::min<int64_t>(fade, chunk / 2);
    std::vector<int16_t> expected;
    for (int64_t t = 0; t <= 1600; ++t) {
      const int32_t f = static_cast<int32_t>(t);
      double v = 0;
      if (t < 1000) {
        v = SegmentSample(0, f);
      } else if (t < 1100) {
        const double k = static_cast<double>(t - 1000) / fade;
        v = SegmentSample(0, f) * (1.0 - k) + SegmentSample(1, f) * k;
      } else {
        const double k = std::min(1.0, static_cast<double>(t - 1100) / fade);
        v = SegmentSample(0, f) * (0.75 + 0.25 * k);
        if (t - 1100 < oldestFade) v += SegmentSample(1, f) * 0.25 * (1.0 - static_cast<double>(t - 1100) / oldestFade);
      }
      expected.push_back(static_cast<int16_t>(std::clamp<long>(std::lround(v), -32768, 32767)));
    }
    ASSERT_GE(got.size(), expected.size());
    for (size_t i = expected.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0) << i;
    got.resize(expected.size());
    // Three layers sound at once here, each rounding its gain and product down once.
    ExpectSamples(got, expected, 3);
  }
}

TEST(WuxNativeMusic, RequestsAreServedOneADecodeAndUnknownOnesIgnored) {
  Music music = TwoStates(Rule{0, 0});
  music.segmentFrames.push_back(2000);
  music.playlists.push_back({{2}});
  music.states.push_back("third");
  music.transitions = {{0, 0, 0}, {0, 0, 0}, {-1, -1, -1}};
  Player player(music.WritePcm());
  std::vector<int16_t> buffer(100);
  player->SetState("no such state");
  ASSERT_EQ(player->Decode(buffer.data(), 200), 200);
  EXPECT_EQ(player->GetEngine()->GetState().currentState, 0);
  EXPECT_FALSE(player->IsStateReachable("no such state"));

  player->SetState("storm");
  player->SetState("third");
  player->Decode(buffer.data(), 200);
  EXPECT_EQ(player->GetEngine()->GetState().currentState, 1);
  EXPECT_EQ(buffer[0], SegmentSample(1, 300));
  player->Decode(buffer.data(), 200);
  EXPECT_EQ(player->GetEngine()->GetState().currentState, 2);
  EXPECT_EQ(buffer[0], SegmentSample(2, 0));

  // No rule leads out of "third": such a request is not reachable and is dropped.
  EXPECT_FALSE(player->IsStateReachable("calm"));
  player->SetState("calm");
  player->Decode(buffer.data(), 200);
  EXPECT_EQ(player->GetEngine()->GetState().currentState, 2);
  EXPECT_EQ(buffer[0], SegmentSample(2, 100));
}

// The debug description: members in the decoders' common order, the container's own channels and
// bits, and the state only while the music is in a state that has a name.
TEST(WuxNativeMusic, DebugDescriptionNamesOnlyANamedState) {
  Music music = TwoStates(Rule{0, 0});
  music.channels = 2;
  music.states = {"", "storm \"2\""};
  music.transitions = {{0, 0}, {0, 0}};
  Player player(music.WritePcm());
  const uint64_t everything = kDebugCompression | kDebugChannel | kDebugSampleRate | kDebugSampleCount | kDebugBitsPerSample;
  const std::string fields = R"({"type":"WXN","compression":"PCM","channel":2,"sample_rate":8000,"sample_count":-1,"bit_per_sample":16)";
  const auto describe = [&](uint64_t flags) {
    std::ostringstream text;
    JsonWriter writer(text);
    EXPECT_EQ(player->GetDebugInfo(writer, flags), 0);
    EXPECT_EQ(writer.Depth(), 0);
    return text.str();
  };
  EXPECT_EQ(describe(everything), fields + "}") << "before the first decode: in no state yet";
  EXPECT_EQ(describe(0), R"({"type":"WXN"})");
  std::vector<int16_t> buffer(100);
  ASSERT_EQ(player->Decode(buffer.data(), 200), 200);
  ASSERT_EQ(player->GetEngine()->GetState().currentState, 0);
  EXPECT_EQ(describe(everything), fields + "}") << "state 0 has no name";
  player->SetState("storm \"2\"");
  player->Decode(buffer.data(), 200);
  ASSERT_EQ(player->GetEngine()->GetState().currentState, 1);
  EXPECT_EQ(describe(0), R"({"type":"WXN","state":"storm \"2\""})");

  Player broken("not an interactive-music file");
  std::ostringstream text;
  JsonWriter writer(text);
  broken->GetDebugInfo(writer, everything);
  EXPECT_EQ(text.str(), R"({"type":"WXN","compression":"Unsupported","channel":0,"sample_rate":0,"sample_count":-1,"bit_per_sample":0})");
}

// ---- Rollback ----

TEST(WuxNativeMusic, RollbackRepeatsWhatWasGiven) {
  const Music music = TwoStates(Rule{0, 0});
  for (int32_t back : {2, 882, 6000, 16000}) {
    SCOPED_TRACE(back);
    Player player(music.WritePcm());
    const std::vector<int16_t> given = player.Decode(40 * 882, 882);
    ASSERT_GE(player->GetMaxRollback(), back);
    player->Rollback(back);
    const std::vector<int16_t> again = player.Decode(back, 882);
    ExpectSamples(again, std::vector<int16_t>(given.end() - back / 2, given.end()));
  }
}

TEST(WuxNativeMusic, RollbackBeforeARequestActsAsTheRequestComingEarlier) {
  // At the exit cue, so that where the change lands depends on the position rolled back to.
  const Music music = TwoStates(Rule{0, 6});
  for (int32_t back : {2, 1764, 6000}) {
    SCOPED_TRACE(back);
    const int32_t given = 30 * 882;
    Player rolled(music.WritePcm());
    rolled.Decode(given, 882);
    rolled->Rollback(back);
    rolled->SetState("storm");
    const std::vector<int16_t> after = rolled.Decode(1 << 20, 882);

    Player fresh(music.WritePcm());
    fresh.Decode(given - back, 882);
    fresh->SetState("storm");
    ExpectSamples(after, fresh.Decode(1 << 20, 882));
  }
}

TEST(WuxNativeMusic, NoRollbackAcrossAStateChange) {
  Player player(TwoStates(Rule{0, 0}).WritePcm());
  std::vector<int16_t> buffer(441);
  player->Decode(buffer.data(), 882);
  EXPECT_EQ(player->GetMaxRollback(), 0);  // the first state has just started
  for (int i = 0; i < 20; ++i) player->Decode(buffer.data(), 882);
  EXPECT_GT(player->GetMaxRollback(), 0);
  player->SetState("storm");
  player->Decode(buffer.data(), 882);
  EXPECT_EQ(player->GetMaxRollback(), 0);
  // A rollback the snapshots do not reach changes nothing.
  player->Rollback(882);
  player->Decode(buffer.data(), 882);
  EXPECT_EQ(buffer[0], SegmentSample(1, 300 + 441));
}

// ---- ADPCM segments cut from sox files ----


TEST(WuxNativeMusicAdpcm, SegmentsDecodeAsSoxAndLoopFromACueInsideABlock) {
  testing::TestDir dir;
  struct Case {
    const char* encoding;
    int channels;
  };
  for (const Case& c : std::vector<Case>{{"ima-adpcm", 1}, {"ima-adpcm", 2}, {"ms-adpcm", 1}, {"ms-adpcm", 2}}) {
    SCOPED_TRACE(std::string(c.encoding) + " " + std::to_string(c.channels));
    const std::string wav = dir / "a.wav";
    const std::string raw = dir / "a.raw";
    // 10000 frames: with 505 frames per block the last IMA mono block holds 405.
    ASSERT_TRUE(RunTool("sox -n -r 8000 -c " + std::to_string(c.channels) + " -e " + c.encoding + " " + wav +
                        " synth 1.25 sine 440 sine 554"));
    ASSERT_TRUE(RunTool("sox -D " + wav + " -t raw -e signed -b 16 " + raw));
    std::vector<int16_t> reference = testing::ReadPcm(raw);
    std::string fmt, data;
    uint32_t frames = 0;
    for (const testing::WavChunk& chunk : testing::ReadWavChunks(ReadFileBytes(wav))) {
      if (chunk.id == "fmt ") fmt = chunk.body;
      if (chunk.id == "data") data = chunk.body;
      if (chunk.id == "fact") frames = testing::GetLe32(chunk.body, 0);
    }
    ASSERT_EQ(frames, 10000u);
    reference.resize(frames * c.channels);
    const uint16_t tag = static_cast<uint16_t>(static_cast<uint8_t>(fmt[0]) | static_cast<uint8_t>(fmt[1]) << 8);
    const uint16_t blockAlign = static_cast<uint16_t>(static_cast<uint8_t>(fmt[12]) | static_cast<uint8_t>(fmt[13]) << 8);
    // The Microsoft extension after its 2-byte size: frames per block, pair count, pairs.
    const std::string extension = tag == 2 ? fmt.substr(18) : std::string();
    if (tag == 17 && c.channels == 1) {
      ASSERT_EQ(blockAlign, 256);
    }

    Music music;
    music.channels = c.channels;
    music.segmentFrames = {static_cast<int32_t>(frames)};
    const int32_t entry = 9800;  // inside the last block
    music.cues = {{0, 0, entry}};
    music.playlists = {{{0, true, false, 2}}};
    music.states = {"only"};
    Player player(music.Write(tag, blockAlign, data, {static_cast<int32_t>(data.size())}, extension));
    ASSERT_EQ(player->GetChannels(), c.channels);
    std::vector<int16_t> expected = reference;
    expected.insert(expected.end(), reference.begin() + entry * c.channels, reference.end());
    for (int32_t chunk : {4 * c.channels, 4000}) {
      SCOPED_TRACE(chunk);
      player->Restart();
      ExpectSamples(player.Decode(1 << 22, chunk), expected);
    }
  }
}

// ---- Musepack segments ----

TEST(WuxNativeMusicMusepack, SegmentsPlayInOrderAndReadWholeRequestsPastTheirEnd) {
  testing::TestDir dir;
  std::string data;
  std::vector<int32_t> sizes;
  std::vector<std::vector<int16_t>> decoded;
  for (const char* tone : {"sine 440", "square 300"}) {
    const std::string wav = dir / "a.wav";
    const std::string mpc = dir / "a.mpc";
    ASSERT_TRUE(RunTool("sox -n -r 44100 -c 2 -b 16 " + wav + " synth 0.2 " + tone + " vol 0.5"));
    ASSERT_TRUE(RunTool("mpcenc --silent --overwrite --quality 5 " + wav + " " + mpc));
    const std::string bytes = ReadFileBytes(mpc);
    ASSERT_FALSE(bytes.empty());
    // The segment's own decode by the Musepack decoder is the reference.
    StreamMemoryBuffer memory(MemoryBufferDescriptor{bytes.data(), static_cast<int32_t>(bytes.size()), false, false});
    StreamCursorInterface* stream = memory.CreateNewCursor();
    DecoderMPC8Factory factory;
    DecoderCursorInterface* cursor = factory.CreateNewCursor(stream);
    std::vector<int16_t> samples(20000 * 2);
    samples.resize(static_cast<size_t>(std::max(0, cursor->Decode(samples.data(), 20000 * 4))) / 2);
    factory.DestroyCursor(cursor);
    memory.DestroyCursor(stream);
    ASSERT_GT(samples.size(), 2u * 4096);
    decoded.push_back(samples);
    data += bytes;
    sizes.push_back(static_cast<int32_t>(bytes.size()));
  }
  auto frames = [](const std::vector<int16_t>& s, size_t from, size_t to) {
    return std::vector<int16_t>(s.begin() + 2 * from, s.begin() + 2 * to);
  };
  struct Case {
    const char* why;
    int32_t requestBytes;
    std::vector<std::vector<int16_t>> pieces;
  };
  const std::vector<Case> cases = {
      {"requests of one frame stop at the end frame", 4,
       {frames(decoded[0], 0, 1000), frames(decoded[0], 0, 1000), frames(decoded[1], 0, 1000)}},
      {"requests of 4096 frames overrun the end before looping", 4096 * 4,
       {frames(decoded[0], 0, 4096), frames(decoded[0], 0, 4096), frames(decoded[1], 0, 4096)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Music music;
    music.channels = 2;
    music.rate = 44100;
    music.segmentFrames = {1000, 1000};  // the streams hold more; the segments end at frame 999
    music.playlists = {{{0, true, false, 2}, {1}}};
    music.states = {"only"};
    Player player(music.Write(2048, 4, data, sizes));
    ASSERT_EQ(player->GetChannels(), 2);
    std::vector<int16_t> expected;
    for (const std::vector<int16_t>& piece : c.pieces) expected.insert(expected.end(), piece.begin(), piece.end());
    ExpectSamples(player.Decode(1 << 22, c.requestBytes), expected);
    EXPECT_FALSE(player->HasData());
  }
}

// ---- Two cursors decoding at once, each mixing in its own scratch ----

TEST(WuxNativeMusic, TwoCursorsMixOnTwoThreadsAtOnce) {
  Rule rule{0, 0};
  rule.fadeInLength = rule.fadeInEnd = rule.fadeOutLength = 0.05f;
  Music music = TwoStates(rule);
  music.transitions = {{0, 0}, {0, 0}};
  music.restart = true;
  const std::string file = music.WritePcm();
  auto play = [&file](std::vector<int16_t>* out) {
    Player player(file);
    for (int round = 0; round < 20; ++round) {
      std::vector<int16_t> some = player.Decode(1000, 100);
      out->insert(out->end(), some.begin(), some.end());
      player->SetState(round % 2 ? "calm" : "storm");
      std::vector<int16_t> more = player.Decode(4000, 100);
      out->insert(out->end(), more.begin(), more.end());
    }
  };
  std::vector<int16_t> alone;
  play(&alone);
  std::vector<int16_t> first, second;
  std::thread a(play, &first);
  std::thread b(play, &second);
  a.join();
  b.join();
  EXPECT_EQ(first, alone);
  EXPECT_EQ(second, alone);
}

// ---- A voice of the engine ----

class WuxNativeMusicPlayback : public testing::EngineTest {};

TEST_F(WuxNativeMusicPlayback, AVoiceStartsFromANamedState) {
  testing::TestDir dir;
  Music music = TwoStates(Rule{0, 0});
  music.channels = 2;
  music.rate = 44100;
  const std::string path = dir / "music.wxn";
  {
    std::ofstream out(path, std::ios::binary);
    const std::string bytes = music.WritePcm();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  DataHandle source = engine->LoadDataSource(kStreamCFile, path.c_str(), kDecoderInteractiveMusic, nullptr, 0);
  ASSERT_TRUE(source.IsValid());
  EmitterHandle voice = Create(source);
  ASSERT_TRUE(voice.IsValid());
  engine->PlayFromSegment(voice, "storm", 0.0f);
  for (int i = 0; i < 8; ++i) Tick(0.066f, 44100);
  const std::vector<int16_t> expected = Assemble(Sequence({{1, 300, 1900}}), 2);
  ASSERT_GE(rendered.size(), expected.size());
  std::vector<int16_t> played;
  for (size_t i = 0; i < expected.size(); ++i) played.push_back(static_cast<int16_t>(rendered[i]));
  ExpectSamples(played, expected);
  EXPECT_TRUE(engine->IsDone(voice));
}

}  // namespace
}  // namespace wux
