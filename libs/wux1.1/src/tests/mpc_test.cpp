// The Musepack decoder against mpcdec on files that sox makes and mpcenc encodes in the test's
// folder: the same library underneath, so this checks the glue (counting, conversion, looping,
// seeking, the rate override and failures).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libs/wux1.1/src/tests/engine_fixture.h"
#include "libs/wux1.1/src/tests/test_dir.h"
#include "libs/wux1.1/src/wux_decoder_mpc8.h"
#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

namespace wux {
namespace {

using testing::TestDir;

// Compares decoded PCM sample by sample with a reference that separate command-line runs make from
// the same encoded file. The suite setup leaves a .mpc file and a headerless .ref file for each
// signal. Tests load the .mpc bytes into an Opened, which stacks a decoder cursor on a stream
// cursor on a memory buffer, pull PCM through DecodeAll and pass it to MaxDifference, allowing a
// difference of 1. The rate and failure tests look at the values the cursor reports instead. The
// playback test has a fixture of its own, so it makes its own files.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The command goes through the shell, so paths placed in it must need no quoting. Input comes from
// /dev/null so that a tool can't sit waiting for the terminal, and only exit status 0 counts as
// success.
bool RunTool(const std::string& command) { return std::system((command + " </dev/null >/dev/null 2>&1").c_str()) == 0; }

// Samples are taken in the host's byte order. An odd last byte is dropped: 7 bytes give 3 samples.
std::vector<int16_t> AsSamples(const std::string& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Largest difference between two sample runs; a large value when their lengths differ.
int MaxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  // 1 << 20 is above 65535, the largest gap two 16-bit samples can have, so a wrong length fails
  // whatever tolerance the caller allows.
  if (a.size() != b.size()) return 1 << 20;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

// Owns the whole chain from bytes to decoder cursor, so a test needs just one object. The cursor
// may be null when no stream cursor could be made, and neither operator checks for that.
class Opened {
 public:
  Opened(const std::string& file, int32_t rateOverride = -1)
      : bytes_(file),
        memory_(MemoryBufferDescriptor{bytes_.data(), static_cast<int32_t>(bytes_.size()), false, false}),
        factory_(rateOverride) {
    stream_ = memory_.CreateNewCursor();
    cursor_ = stream_ ? factory_.CreateNewCursor(stream_) : nullptr;
  }
  ~Opened() {
    // The decoder cursor was created on the stream cursor, so it goes first; the factory, buffer
    // and bytes follow as members.
    factory_.DestroyCursor(cursor_);
    memory_.DestroyCursor(stream_);
  }
  DecoderMPC8Cursor& operator*() { return *static_cast<DecoderMPC8Cursor*>(cursor_); }
  DecoderMPC8Cursor* operator->() { return static_cast<DecoderMPC8Cursor*>(cursor_); }

 private:
  // Must stay declared before memory_, whose descriptor takes a pointer into this string during
  // construction.
  std::string bytes_;
  StreamMemoryBuffer memory_;
  StreamCursorInterface* stream_ = nullptr;
  DecoderMPC8Factory factory_;
  DecoderCursorInterface* cursor_ = nullptr;
};

// The chunk is in bytes but the limit is in samples. The limit is what ends the run on a looping
// cursor, whose HasData stays true.
std::vector<int16_t> DecodeAll(DecoderCursorInterface& cursor, int32_t chunk, size_t limitSamples) {
  std::vector<int16_t> out;
  std::vector<int16_t> buffer(chunk / 2 + 1);
  for (int calls = 0; cursor.HasData() && out.size() < limitSamples && calls < 1000000; ++calls) {
    // The last request shrinks to what is still wanted: with a chunk of 1030 and 15 samples left
    // it asks for 30 bytes.
    const int32_t bytes = static_cast<int32_t>(std::min<size_t>(chunk, (limitSamples - out.size()) * 2));
    const int32_t got = cursor.Decode(buffer.data(), bytes);
    // Stopping on zero or an error leaves the output short, which MaxDifference then reports as a
    // length mismatch.
    if (got <= 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + got / 2);
  }
  return out;
}

class WuxMusepack : public ::testing::Test {
 protected:
  struct Fixture {
    std::string name;
    int channels;
    int rate;
    std::string synth;
  };
  // Runs once for the suite, since encoding is slow next to decoding. A failed ASSERT returns from
  // here at once and leaves the remaining signals out of fixtures_.
  static void SetUpTestSuite() {
    dir_ = new TestDir;
    const Fixture fixtures[] = {
        {"stereo44100", 2, 44100, "synth 2 sine 440 sine 554"},
        {"mono32000", 1, 32000, "synth 1.3 sine 300-3000"},
        {"stereo48000", 2, 48000, "synth 1 sine 440 sine 660 vol 0.5"},
        // Near full scale: decoding overshoots, and the output must saturate, not wrap.
        {"square", 2, 44100, "synth 1 square 220 square 330 vol 0.999"},
    };
    for (const Fixture& f : fixtures) {
      const std::string wav = Path(f.name + ".wav");
      const std::string mpc = Path(f.name + ".mpc");
      const std::string ref = Path(f.name + ".ref.wav");
      ASSERT_TRUE(RunTool("sox -n -r " + std::to_string(f.rate) + " -c " + std::to_string(f.channels) + " -b 16 " +
                          wav + " " + f.synth));
      ASSERT_TRUE(RunTool("mpcenc --silent --quality 5 " + wav + " " + mpc));
      ASSERT_TRUE(RunTool("mpcdec " + mpc + " " + ref));
      ASSERT_TRUE(RunTool("sox " + ref + " -t raw -e signed -b 16 " + Path(f.name + ".ref")));
      // Added only after all four tools succeeded, so a listed signal has its complete set of
      // files.
      fixtures_.push_back(f);
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
    // The list is static and outlives the suite run; without clearing it, a repeated run in one
    // process would hold 8 entries instead of 4.
    fixtures_.clear();
  }
  static std::string Path(const std::string& name) { return *dir_ / name; }
  static std::string File(const std::string& name) { return ReadFileBytes(Path(name + ".mpc")); }
  static std::vector<int16_t> Reference(const std::string& name) { return AsSamples(ReadFileBytes(Path(name + ".ref"))); }

  static inline TestDir* dir_ = nullptr;
  static inline std::vector<Fixture> fixtures_;
};

TEST_F(WuxMusepack, DecodesLikeMpcdec) {
  // Without this check a failed setup would leave the loop with nothing to do, and the test would
  // pass.
  ASSERT_EQ(fixtures_.size(), 4u);
  for (const Fixture& f : fixtures_) {
    SCOPED_TRACE(f.name);
    const std::vector<int16_t> reference = Reference(f.name);
    ASSERT_FALSE(reference.empty());
    Opened cursor(File(f.name));
    ASSERT_EQ(cursor->GetChannels(), f.channels);
    EXPECT_EQ(cursor->GetSampleRate(), f.rate);
    EXPECT_EQ(cursor->GetBitsPerSample(), 16);
    EXPECT_EQ(size_t{cursor->GetSampleCount()} * f.channels, reference.size());
    // 4098 bytes is 1024.5 stereo frames, so requests don't line up with frames. The limit is far
    // above the longest signal, 2 s * 44100 * 2 = 176400 samples, so the cursor itself has to end
    // the run.
    const std::vector<int16_t> decoded = DecodeAll(*cursor, 4098, 1 << 24);
    EXPECT_LE(MaxDifference(decoded, reference), 1);
    EXPECT_FALSE(cursor->HasData());
    EXPECT_EQ(cursor->LastError(), 0);
    // Both extremes must occur in the output; a wrapped overshoot would also show up as a huge
    // difference from the reference.
    if (f.name == "square") {
      EXPECT_NE(std::find(decoded.begin(), decoded.end(), int16_t{32767}), decoded.end());
      EXPECT_NE(std::find(decoded.begin(), decoded.end(), int16_t{-32768}), decoded.end());
    }
  }
}

TEST_F(WuxMusepack, SeeksAndLoopsWithinOneCall) {
  for (const Fixture& f : fixtures_) {
    SCOPED_TRACE(f.name);
    const std::vector<int16_t> reference = Reference(f.name);
    const int64_t frames = static_cast<int64_t>(reference.size()) / f.channels;
    // The expected field is the frame where output goes on after the seek, which differs from the
    // requested one past the end.
    struct Seek {
      int64_t frame;
      bool loop;
      int64_t expected;
    };
    // Past the end, a plain cursor stops at the end while a looping one wraps: frames + 9 becomes
    // frame 9.
    const Seek seeks[] = {{0, false, 0},          {1, false, 1},
                          {1152, false, 1152},    {5000, false, 5000},
                          {frames - 10, false, frames - 10}, {frames, false, frames},
                          {frames + 9, false, frames},       {frames + 9, true, 9}};
    for (const Seek& s : seeks) {
      SCOPED_TRACE(s.frame);
      Opened cursor(File(f.name));
      cursor->SetLoop(s.loop);
      ASSERT_EQ(cursor->Seek(s.frame), 0);
      EXPECT_EQ(cursor->HasData(), s.expected < frames);
      // For a seek to the end this is empty, and DecodeAll with a limit of 0 returns an empty run
      // that matches it.
      const std::vector<int16_t> tail(reference.begin() + s.expected * f.channels, reference.end());
      EXPECT_LE(MaxDifference(DecodeAll(*cursor, 1030, tail.size()), tail), 1);
    }
    // The reference twice over, with calls that run through the end.
    Opened looped(File(f.name));
    looped->SetLoop(true);
    std::vector<int16_t> twice = reference;
    twice.insert(twice.end(), reference.begin(), reference.end());
    EXPECT_LE(MaxDifference(DecodeAll(*looped, 30002, twice.size()), twice), 1);
    EXPECT_TRUE(looped->HasData());
    // One call that runs through the end goes on from frame 0.
    ASSERT_EQ(looped->Seek(frames - 100), 0);
    // 300 frames from frames - 100 take the last 100 of the file and then the first 200 of the
    // next pass.
    std::vector<int16_t> across(300 * f.channels);
    ASSERT_EQ(looped->Decode(across.data(), static_cast<int32_t>(across.size() * 2)), static_cast<int32_t>(across.size() * 2));
    std::vector<int16_t> expected(reference.end() - 100 * f.channels, reference.end());
    expected.insert(expected.end(), reference.begin(), reference.begin() + 200 * f.channels);
    EXPECT_LE(MaxDifference(across, expected), 1);
  }
}

TEST_F(WuxMusepack, RateOverride) {
  struct Case {
    int32_t override;
    int32_t expected;
  };
  // Only a positive override replaces the file's 44100; 0 and -1 keep it, and even 1 is taken as
  // given.
  for (const Case& c : {Case{22050, 22050}, Case{0, 44100}, Case{-1, 44100}, Case{1, 1}}) {
    SCOPED_TRACE(c.override);
    Opened cursor(File("stereo44100"), c.override);
    EXPECT_EQ(cursor->GetSampleRate(), c.expected);
    EXPECT_EQ(cursor->GetChannels(), 2);
  }
  DecoderInterface* fromTable = CreateDecoderMPC8(nullptr);
  EXPECT_EQ(static_cast<DecoderMPC8Factory*>(fromTable)->GetRateOverride(), -1);
  EXPECT_EQ(fromTable->GetType(), kDecoderMusepack);
  HostDelete(fromTable);
}

TEST_F(WuxMusepack, StreamsTheLibraryCannotOpenGiveAZeroFormat) {
  const std::string good = File("mono32000");
  const std::string cases[] = {
      std::string(),
      "not a musepack stream at all",
      good.substr(0, 12),
      ReadFileBytes(Path("mono32000.wav")),
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    Opened cursor(bytes);
    // This case covers just the construction and destruction of Opened; using the cursor below
    // would dereference null.
    if (bytes.empty()) continue;  // no stream cursor over nothing
    EXPECT_EQ(cursor->GetChannels(), 0);
    EXPECT_EQ(cursor->GetSampleCount(), 0u);
    EXPECT_FALSE(cursor->HasData());
    char buffer[64];
    EXPECT_EQ(cursor->Decode(buffer, sizeof buffer), 0);
    // A successful seek returns 0, so -1 tells failure apart even for frame 0.
    EXPECT_EQ(cursor->Seek(0), -1);
  }
}

// A Musepack file read through a data source and played by an emitter on the offline driver.
class WuxMusepackPlayback : public testing::EngineTest {};

TEST_F(WuxMusepackPlayback, AnEmitterPlaysTheDecodedFile) {
  const std::string wav = dir / "tone.wav";
  const std::string mpc = dir / "tone.mpc";
  ASSERT_TRUE(RunTool("sox -n -r 44100 -c 2 -b 16 " + wav + " synth 0.5 sine 440 sine 554"));
  ASSERT_TRUE(RunTool("mpcenc --silent --quality 5 " + wav + " " + mpc));
  ASSERT_TRUE(RunTool("mpcdec " + mpc + " " + (dir / "ref.wav")));
  ASSERT_TRUE(RunTool("sox " + (dir / "ref.wav") + " -t raw -e signed -b 16 " + (dir / "ref.raw")));
  const std::vector<int16_t> reference = testing::ReadPcm(dir / "ref.raw");
  ASSERT_FALSE(reference.empty());
  DataHandle source = engine->LoadDataSource(kStreamCFile, mpc.c_str(), kDecoderMusepack, nullptr, 0);
  ASSERT_TRUE(source.IsValid());
  EmitterHandle voice = Create(source);
  ASSERT_TRUE(voice.IsValid());
  engine->Play(voice, false, 0.0f);
  // 12 ticks of 0.066 s cover 0.792 s, enough for the 0.5 s tone to finish before IsDone is
  // checked.
  for (int i = 0; i < 12; ++i) Tick(0.066f, 44100);
  std::vector<int16_t> played;
  // Output beyond the reference length is ignored, but too little output still fails on the
  // length.
  for (size_t i = 0; i < reference.size() && i < rendered.size(); ++i) played.push_back(static_cast<int16_t>(rendered[i]));
  EXPECT_LE(MaxDifference(played, reference), 1);
  EXPECT_TRUE(engine->IsDone(voice));
}

}  // namespace
}  // namespace wux
