// Voices played through the offline driver: the rendered output against the PCM the voice was
// given, the request scenarios of one voice tick by tick, and the buffer ring's sizes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "libs/wux1.1/src/tests/engine_fixture.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

namespace wux::testing {
namespace {

// False also when the tool isn't installed, as the shell then returns a non-zero status. The
// output is discarded, so a caller sees only that it failed.
bool RunTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The left and right samples of the rendered frames from `first` on, as 16-bit interleaved PCM
// of `channels` channels (mono compares the left side; the right must equal it).
std::vector<int16_t> AsPcm(const std::vector<int32_t>& rendered, int32_t channels, size_t first, size_t frames) {
  std::vector<int16_t> pcm;
  // Stops early when fewer frames were rendered than asked for. The result is then shorter than
  // the expected PCM and the comparison fails, with no read past the end.
  for (size_t i = first; i < first + frames && 2 * i + 1 < rendered.size(); ++i) {
    pcm.push_back(static_cast<int16_t>(rendered[2 * i]));
    if (channels == 2) pcm.push_back(static_cast<int16_t>(rendered[2 * i + 1]));
  }
  return pcm;
}

class WuxPlayback : public EngineTest {
 protected:
  // A sox fixture in the test's folder: two sines, at the rate and channel count.
  std::vector<int16_t> SoxTone(int32_t channels, int32_t rate, double seconds) {
    // The tests build this same name again to load the file, so the two must change together. The
    // length isn't part of it: a tone of another length overwrites the earlier one.
    const std::string path = dir / ("tone" + std::to_string(channels) + "_" + std::to_string(rate) + ".raw");
    const std::string command = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                                " -b 16 -e signed " + path + " synth " + std::to_string(seconds) +
                                " sine 440 sine 660";
    // The empty result marks a failure of sox, which the tests check before using the tone.
    if (!RunTool(command)) return {};
    return ReadPcm(path);
  }

  // The ways a sound can reach a voice: read from the file, copied to memory, decoded to PCM, or
  // handed over as PCM without the file.
  enum Kind { kStreamed, kRam, kDecoded, kDirect };

  DataHandle LoadAs(Kind kind, const std::string& path, const std::vector<int16_t>& pcm, int32_t channels,
                    int32_t rate) {
    const auto frames = static_cast<int32_t>(pcm.size() / channels);
    DataHandle file = LoadFile(path, channels, rate, frames);
    // `file` is dropped on return, so for the converted kinds the caller holds only the new
    // source, which has to work without that handle.
    switch (kind) {
      case kStreamed: return file;
      case kRam: return engine->ConvertToRamBufferSource(file);
      case kDecoded: return engine->ConvertToRawSource(file);
      case kDirect: return LoadMemory(pcm, channels, rate);
    }
    return DataHandle();
  }
};

// Rendering at the source's own rate means that no resampling is involved, so the output can be
// compared sample for sample.
TEST_F(WuxPlayback, RenderedOutputEqualsTheFile) {
  struct Case {
    const char* name;
    Kind kind;
    int32_t channels;
    int32_t rate;
  };
  const Case cases[] = {
      {"streamed stereo", kStreamed, 2, 44100}, {"RAM stereo", kRam, 2, 44100},
      {"decoded stereo", kDecoded, 2, 44100},   {"direct stereo", kDirect, 2, 44100},
      {"streamed mono", kStreamed, 1, 44100},   {"decoded mono 22050", kDecoded, 1, 22050},
      {"direct mono 22050", kDirect, 1, 22050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int16_t> tone = SoxTone(c.channels, c.rate, 1.0);
    ASSERT_FALSE(tone.empty()) << "sox";
    const std::string path = dir / ("tone" + std::to_string(c.channels) + "_" + std::to_string(c.rate) + ".raw");
    DataHandle source = LoadAs(c.kind, path, tone, c.channels, c.rate);
    ASSERT_TRUE(source.IsValid());
    EmitterParams params;
    EmitterHandle voice = Create(source, params);
    ASSERT_TRUE(voice.IsValid());
    // Emptied just before Play, so that rendered frame 0 is the voice's first frame.
    rendered.clear();
    engine->Play(voice, false, 0.0f);
    // 25 ticks of 0.066 s are 1.65 s, enough for the 1 s tone and a stretch of silence after it.
    for (int i = 0; i < 25; ++i) Tick(0.066f, c.rate);
    const size_t frames = tone.size() / c.channels;
    EXPECT_EQ(AsPcm(rendered, c.channels, 0, frames), tone);
    EXPECT_TRUE(engine->IsDone(voice));
    // The output has two samples a frame even for mono sources, hence 2 * frames.
    for (size_t i = 2 * frames; i < rendered.size(); ++i) ASSERT_EQ(rendered[i], 0) << "after the end, " << i;
  }
}

TEST_F(WuxPlayback, LoopedPlaysTheFileTwiceWithoutAGapAndASeekStartsAtItsFrame) {
  for (Kind kind : {kStreamed, kRam, kDecoded, kDirect}) {
    SCOPED_TRACE(kind);
    const std::vector<int16_t> tone = SoxTone(2, 44100, 0.5);
    ASSERT_FALSE(tone.empty());
    DataHandle source = LoadAs(kind, dir / "tone2_44100.raw", tone, 2, 44100);
    const size_t frames = tone.size() / 2;

    EmitterHandle looped = Create(source);
    rendered.clear();
    engine->Play(looped, true, 0.0f);
    // 18 ticks of 2910 frames are 52380, more than the 44100 frames of two passes through the 0.5
    // s tone.
    for (int i = 0; i < 18; ++i) Tick();
    std::vector<int16_t> twice = tone;
    twice.insert(twice.end(), tone.begin(), tone.end());
    EXPECT_EQ(AsPcm(rendered, 2, 0, 2 * frames), twice);
    // The looped voice would go on for ever and mix into the output of the next part, so it has to
    // be gone before that starts.
    engine->Stop(looped, 0.0f);
    Tick();
    EXPECT_TRUE(engine->IsDone(looped));

    EmitterHandle sought = Create(source);
    // The position is set before Play, so not even the first buffer may hold frames from the start
    // of the file.
    engine->SetPlayCursor(sought, 0.3f);
    rendered.clear();
    engine->Play(sought, false, 0.0f);
    for (int i = 0; i < 6; ++i) Tick();
    // 0.3 s at 44100 is frame 13230, which leaves 22050 - 13230 = 8820 frames. The six ticks
    // render 17460.
    const auto start = static_cast<size_t>(std::floor(0.3f * 44100.0));
    const std::vector<int16_t> rest(tone.begin() + static_cast<long>(2 * start), tone.end());
    EXPECT_EQ(AsPcm(rendered, 2, 0, frames - start), rest);
  }
}

TEST_F(WuxPlayback, ADirectCursorHandsOutPointersIntoItsMemory) {
  const std::vector<int16_t> pcm = RampPcm(5000, 2);
  DataHandle source = LoadMemory(pcm, 2, 44100);
  EmitterHandle voice = Create(source);
  engine->Play(voice, false, 0.0f);
  Tick();
  ASSERT_NE(SourceOf(), nullptr);
  // One tick plays 2910 of the 5000 frames, so the piece is still queued and its pointer can be
  // examined.
  ASSERT_EQ(SourceOf()->queued.size(), 1u);
  // The memory stream copied the vector once; the piece queued lies in that copy.
  engine->UpdateSources();
  engine->Internal()->dataLock.ReadLock();
  DataObj* data = engine->Internal()->FindDataSource(source);
  ASSERT_NE(data, nullptr);
  // Equal addresses, not just equal content: the driver reads from the stream's memory itself,
  // with no copy in a ring buffer. That memory must therefore outlast the queued piece.
  EXPECT_EQ(SourceOf()->queued[0], static_cast<StreamMemoryBuffer*>(data->stream)->GetData());
  engine->Internal()->dataLock.ReadUnlock();
  EXPECT_EQ(AsPcm(rendered, 2, 0, 2910), std::vector<int16_t>(pcm.begin(), pcm.begin() + 2 * 2910));
}

TEST_F(WuxPlayback, RingSizesAndDecodeAheadFollowTheFormat) {
  const std::vector<int16_t> pcm = RampPcm(44100 * 3, 2);
  ASSERT_TRUE(WritePcm(dir / "long.raw", pcm));
  DataHandle source = LoadFile(dir / "long.raw", 2, 44100, 44100 * 3);
  EmitterHandle voice = Create(source);
  {
    ReadGuardForTest guard(engine);
    EmitterObj* e = engine->Internal()->FindEmitter(voice);
    ASSERT_NE(e, nullptr);
    // A buffer holds a quarter of a second: 176400 bytes a second / 4 = 44100.
    EXPECT_EQ(e->bufferBytes, 44100);  // 11025 frames of 4 bytes
    EXPECT_EQ(e->ring.size(), 4u);     // queue length 3, plus one
    EXPECT_EQ(e->bytesPerSecond, 176400);
  }
  engine->Play(voice, false, 0.0f);
  // UpdateEmitters is called in place of Tick because a tick would also render and so empty the
  // queue again.
  for (int i = 0; i < 4; ++i) engine->UpdateEmitters(0.066f);  // nothing rendered: the queue fills
  ASSERT_FALSE(SourceOf()->CanQueueBuffer());
  ReadGuardForTest guard(engine);
  EmitterObj* e = engine->Internal()->FindEmitter(voice);
  const int32_t before = e->filled;
  // With the queue full, Feed only decodes ahead, by the time passed: 0.066 * 44100 gives 2910
  // whole frames, times 4 bytes = 11640. The guard is held because the emitter is used directly.
  e->Feed(0.066f);
  EXPECT_EQ(e->filled - before, 11640);
}

TEST_F(WuxPlayback, ASoundShorterThanABufferIsOneShortBufferAndThenStops) {
  const std::vector<int16_t> pcm = RampPcm(1000, 2);
  ASSERT_TRUE(WritePcm(dir / "short.raw", pcm));
  // The data handle is a temporary, so from here on the voice alone keeps its source in use.
  EmitterHandle voice = Create(LoadFile(dir / "short.raw", 2, 44100, 1000));
  engine->Play(voice, false, 0.0f);
  Tick();
  // 1000 frames don't fill a buffer of 11025, so a single short one is queued. It still counts as
  // queued after the tick that played it; the next tick finds the end and finishes the voice.
  ASSERT_EQ(SourceOf()->queued.size(), 1u);
  EXPECT_EQ(AsPcm(rendered, 2, 0, 1000), pcm);
  Tick();
  EXPECT_TRUE(engine->IsDone(voice));
}

}  // namespace
}  // namespace wux::testing
