// The WAV decoder against sox's and libsndfile's encoders and sox's own decode: PCM of 16 and 24
// bits, IMA and Microsoft ADPCM, their seeking and looping, the chunk walk over project-made
// variants, and poisoned files that must open with a zero format or end cleanly.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "libs/wux1.1/src/tests/engine_fixture.h"
#include "libs/wux1.1/src/tests/test_dir.h"
#include "data/writers/wav_writer.h"
#include "libs/wux1.1/src/wux_decoder_mswav.h"
#include "libs/wux1.1/src/wux_json_writer.h"
#include "libs/wux1.1/src/wux_thread_pthread.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

namespace wux {
namespace {

using testing::TestDir;
using testing::WavChunk;

// A file that cannot be opened reads as an empty string, the same as an empty file, so callers
// that need content check for emptiness themselves.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The command goes through the shell, so steps may be joined with `&&`; zero then means that each
// of them succeeded.
bool RunTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// One decoder cursor over bytes in memory.
class Opened {
 public:
  // The descriptor points into `bytes_` and not into the argument, so a temporary string may be
  // passed in. `bytes_` must stay declared before `memory_`, since members are initialised in
  // declaration order.
  explicit Opened(const std::string& file)
      : bytes_(file), memory_(MemoryBufferDescriptor{bytes_.data(), static_cast<int32_t>(bytes_.size()), false, false}) {
    stream_ = memory_.CreateNewCursor();
    cursor_ = stream_ ? factory_.CreateNewCursor(stream_) : nullptr;
  }
  // Teardown runs against the order of creation: the decoder cursor was made over the stream
  // cursor, so it goes first.
  ~Opened() {
    factory_.DestroyCursor(cursor_);
    memory_.DestroyCursor(stream_);
  }
  DecoderCursorInterface& operator*() { return *cursor_; }
  DecoderCursorInterface* operator->() { return cursor_; }
  // A rejected file still gives a cursor, but one that reports zero channels. Tests of rejection
  // therefore dereference the cursor without asking this first.
  bool Usable() const { return cursor_ && cursor_->GetChannels() != 0; }

 private:
  std::string bytes_;
  StreamMemoryBuffer memory_;
  StreamCursorInterface* stream_ = nullptr;
  DecoderMSWavFactory factory_;
  DecoderCursorInterface* cursor_ = nullptr;
};

// Everything a cursor gives, in calls of `chunk` bytes, up to `limit` bytes.
std::string DecodeAll(DecoderCursorInterface& cursor, int32_t chunk = 4098, size_t limit = 64 << 20) {
  std::string out;
  std::vector<char> buffer(chunk);
  // The call cap ends the loop even if a cursor keeps claiming data while handing out a few bytes
  // at a time. A looping cursor is ended by `limit`, as it does not run out by itself.
  for (int calls = 0; cursor.HasData() && out.size() < limit && calls < 1000000; ++calls) {
    // The last request is shortened to what `limit` still allows, so a looping cursor stops on the
    // exact byte. The default of 4098 bytes is 1024 stereo frames and a half, so calls do not line
    // up with frames or blocks.
    const int32_t got = cursor.Decode(buffer.data(), static_cast<int32_t>(std::min<size_t>(chunk, limit - out.size())));
    if (got <= 0) break;
    out.append(buffer.data(), got);
  }
  return out;
}

// The "fact" count of a file, or all frames when there is none.
size_t FactFrames(const std::string& file) {
  for (const WavChunk& chunk : testing::ReadWavChunks(file)) {
    // Only the first four bytes are read, so a longer "fact" chunk gives the same count; a shorter
    // one is passed over.
    if (chunk.id == "fact" && chunk.body.size() >= 4) return testing::GetLe32(chunk.body, 0);
  }
  // Divided by four because callers multiply by up to two channels and two bytes per sample, and
  // the product must not wrap around to a small number.
  return SIZE_MAX / 4;
}

// All four values must be zero together; a cursor that kept, say, its sample rate after rejecting
// the file would fail here.
bool ZeroFormat(DecoderCursorInterface& c) {
  return c.GetChannels() == 0 && c.GetSampleRate() == 0 && c.GetBitsPerSample() == 0 && c.GetSampleCount() == 0;
}

// The audio files are made once for the whole suite by the sox and sndfile-convert command line
// tools, which must be installed. Tests share them through the static members and read them back
// from the directory by name.
class WuxWav : public ::testing::Test {
 protected:
  struct Fixture {
    std::string name;
    std::string kind;  // "16", "24", "ima", "ms", "sf-ima", "sf-ms"
    int channels;
    int rate;
  };

  // Four kinds at four rates and two channel counts make 32 fixtures, and the two libsndfile kinds
  // add four more at 22050 Hz only. A new kind or rate changes the count that DecodesLikeSox
  // expects.
  static void SetUpTestSuite() {
    dir_ = new TestDir;
    for (const char* kind : {"16", "24", "ima", "ms"}) {
      for (int rate : {8000, 22050, 44100, 48000}) {
        for (int channels : {1, 2}) Make({std::string(kind) + "_" + std::to_string(rate) + "_" + std::to_string(channels), kind, channels, rate});
      }
    }
    for (const char* kind : {"sf-ima", "sf-ms"}) {
      for (int channels : {1, 2}) Make({std::string(kind) + "_" + std::to_string(channels), kind, channels, 22050});
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
    // The list is static, so a repeated run of the suite in one process would otherwise append a
    // second set to the first.
    fixtures_.clear();
  }

  // Leaves two files per fixture: NAME.wav for the decoder and NAME.ref with the raw 16-bit
  // samples it must produce. The reference is corrected in up to two steps before the fixture is
  // listed.
  static void Make(const Fixture& f) {
    const std::string wav = Path(f.name + ".wav");
    // Two seconds of sound, with one tone for each channel of a stereo file, so exchanged channels
    // would not match the reference.
    const std::string synth = " synth 2 sine 440 sine 554";
    std::string encode;
    const std::string format = " -r " + std::to_string(f.rate) + " -c " + std::to_string(f.channels);
    if (f.kind == "16" || f.kind == "24") encode = "sox -n" + format + " -b " + f.kind + " " + wav + synth;
    if (f.kind == "ima") encode = "sox -n" + format + " -e ima-adpcm " + wav + synth;
    if (f.kind == "ms") encode = "sox -n" + format + " -e ms-adpcm " + wav + synth;
    if (f.kind == "sf-ima" || f.kind == "sf-ms") {
      const std::string pcm = Path(f.name + ".pcm.wav");
      // libsndfile encodes from a 16-bit file that sox makes first. The option is built from the
      // kind without its "sf-" prefix: "sf-ima" becomes "-ima-adpcm".
      encode = "sox -n" + format + " -b 16 " + pcm + synth + " && sndfile-convert -" + f.kind.substr(3) + "-adpcm " +
               pcm + " " + wav;
    }
    // An assertion here returns from Make only and the set-up goes on with the next fixture; the
    // failed one is never listed.
    ASSERT_TRUE(RunTool(encode)) << encode;
    if (f.kind == "24") {
      // The decoder keeps the upper two bytes of each sample where sox would round.
      ASSERT_TRUE(RunTool("sox " + wav + " -t raw -e signed -b 24 " + Path(f.name + ".ref24")));
      const std::string wide = ReadFileBytes(Path(f.name + ".ref24"));
      std::string narrow;
      // Samples are three bytes with the lowest first on a little-endian machine, so the byte at
      // `i` is dropped. 0x123456 is stored as 56 34 12 and leaves 34 12, which is 0x1234.
      for (size_t i = 0; i + 2 < wide.size(); i += 3) narrow += wide.substr(i + 1, 2);
      std::ofstream(Path(f.name + ".ref"), std::ios::binary) << narrow;
    } else {
      // -D turns off sox's dither, whose added noise would make an exact comparison impossible.
      ASSERT_TRUE(RunTool("sox -D " + wav + " -t raw -e signed -b 16 " + Path(f.name + ".ref")));
    }
    // sox hands out IMA's last block whole; the decoder stops at the "fact" count.
    const std::string reference = Reference(f.name);
    // Frames times channels times two bytes. Without a "fact" chunk the product is far larger than
    // any reference, and the file stays as it is.
    const size_t bytes = FactFrames(File(f.name)) * f.channels * 2;
    if (bytes < reference.size()) std::ofstream(Path(f.name + ".ref"), std::ios::binary) << reference.substr(0, bytes);
    // Reached only when every tool call above succeeded, so a listed fixture has both its files.
    fixtures_.push_back(f);
  }

  static std::string Path(const std::string& name) { return *dir_ / name; }
  static std::string File(const std::string& name) { return ReadFileBytes(Path(name + ".wav")); }
  static std::string Reference(const std::string& name) { return ReadFileBytes(Path(name + ".ref")); }

  static inline TestDir* dir_ = nullptr;
  static inline std::vector<Fixture> fixtures_;
};

// With the vector unit the ADPCM blocks are decoded in groups by the kernels; without it one by
// one: both give sox's samples.
TEST_F(WuxWav, DecodesLikeSox) {
  // 4 kinds x 4 rates x 2 channel counts + 2 kinds x 2 channel counts = 36. This is where a
  // fixture that could not be made shows up; without the check the loops below would just skip it.
  ASSERT_EQ(fixtures_.size(), 36u);
  for (const bool vectorUnit : {true, false}) {
  // Set before the cursor is opened, so that opening and decoding both run under the same setting.
  ForceVectorUnitOff(!vectorUnit);
  for (const Fixture& f : fixtures_) {
    SCOPED_TRACE(f.name + (vectorUnit ? " (kernels)" : " (per block)"));
    const std::string reference = Reference(f.name);
    ASSERT_FALSE(reference.empty());
    Opened cursor(File(f.name));
    ASSERT_TRUE(cursor.Usable());
    EXPECT_EQ(cursor->GetChannels(), f.channels);
    EXPECT_EQ(cursor->GetSampleRate(), f.rate);
    // The output is 16-bit for every kind, including the 24-bit and ADPCM files.
    EXPECT_EQ(cursor->GetBitsPerSample(), 16);
    // The sample count is per channel, so it is multiplied by the channels and by two bytes to
    // compare with the reference size.
    EXPECT_EQ(int64_t{cursor->GetSampleCount()} * f.channels * 2, static_cast<int64_t>(reference.size()));
    const std::string decoded = DecodeAll(*cursor);
    // Comparing inside EXPECT_TRUE keeps a failure message to the two sizes, where EXPECT_EQ would
    // print both buffers.
    EXPECT_TRUE(decoded == reference) << decoded.size() << " bytes against " << reference.size();
    EXPECT_FALSE(cursor->HasData());
    char spare[64];
    // Reading on after the end gives 0 bytes and not an error code.
    EXPECT_EQ(cursor->Decode(spare, sizeof spare), 0);
  }
  }
  // The last pass leaves the vector unit forced off, which would carry over into later tests.
  ForceVectorUnitOff(false);
}

TEST_F(WuxWav, SeeksToTheFrameAndLoopsWithoutAGap) {
  for (const bool vectorUnit : {true, false}) {
  ForceVectorUnitOff(!vectorUnit);
  for (const Fixture& f : fixtures_) {
    // One rate keeps the number of seeks down, and 22050 Hz is the one at which every kind exists,
    // the libsndfile ones included.
    if (f.rate != 22050) continue;
    SCOPED_TRACE(f.name + (vectorUnit ? " (kernels)" : " (per block)"));
    const std::string reference = Reference(f.name);
    const int64_t frameBytes = f.channels * 2;
    const int64_t frames = static_cast<int64_t>(reference.size()) / frameBytes;
    struct Seek {
      int64_t frame;
      bool loop;
      int64_t expectedFrame;  // where the output starts; `frames` means at the end
    };
    // 504 and 505 are the last frame of a 505-frame IMA block and the first of the next; 1017 is
    // the first frame after a 512-byte mono one. Past the end, a plain cursor stops at the end and
    // a looping one wraps by the length: with 44100 frames, 2 x 44100 + 700 lands on frame 700.
    const Seek seeks[] = {
        {0, false, 0},           {1, false, 1},
        {504, false, 504},       {505, false, 505},
        {1017, false, 1017},     {frames / 2 + 3, false, frames / 2 + 3},
        {frames - 1, false, frames - 1}, {frames, false, frames},
        {frames + 3, false, frames},     {frames + 3, true, 3},
        {2 * frames + 700, true, 700},
    };
    for (const Seek& s : seeks) {
      SCOPED_TRACE(s.frame);
      Opened cursor(File(f.name));
      ASSERT_TRUE(cursor.Usable());
      cursor->SetLoop(s.loop);
      // A target past the end is not an error: Seek returns 0 for every row, looping or not.
      ASSERT_EQ(cursor->Seek(s.frame), 0);
      EXPECT_EQ(cursor->HasData(), s.expectedFrame < frames);
      // At the end this asks for a substring that starts exactly at the size, which is valid and
      // empty; DecodeAll then has a limit of zero and makes no call.
      const std::string tail = reference.substr(static_cast<size_t>(s.expectedFrame * frameBytes));
      // Limiting the read to the size of the tail stops the looping cursors where the reference
      // ends.
      const std::string decoded = DecodeAll(*cursor, 1030, tail.size());
      EXPECT_TRUE(decoded == tail) << decoded.size() << " bytes against " << tail.size();
    }
    // Looping: the reference twice over in calls that straddle the end.
    Opened looped(File(f.name));
    looped->SetLoop(true);
    EXPECT_TRUE(DecodeAll(*looped, 3002, 2 * reference.size()) == reference + reference);
    EXPECT_TRUE(looped->HasData());
    // One call that runs through the end goes on from frame 0.
    ASSERT_EQ(looped->Seek(frames - 100), 0);
    std::string across(static_cast<size_t>(300 * frameBytes), '\0');
    // The call must fill the whole buffer: the last 100 frames, then the first 200. A decoder that
    // returned short at the wrap would leave a gap for the caller.
    ASSERT_EQ(looped->Decode(across.data(), static_cast<int32_t>(across.size())), static_cast<int32_t>(across.size()));
    EXPECT_TRUE(across == reference.substr(reference.size() - 100 * frameBytes) + reference.substr(0, 200 * frameBytes));
  }
  }
  ForceVectorUnitOff(false);
}

// Variants of sox files with their chunks rearranged: each decodes exactly or opens with a zero
// format.
TEST_F(WuxWav, ChunkWalk) {
  using Chunks = std::vector<WavChunk>;
  // An id that is absent yields a shared dummy chunk, so an edit to it leaves the file unchanged,
  // and a case that expects a rejection then fails.
  auto find = [](Chunks& chunks, const char* id) -> WavChunk& {
    for (WavChunk& c : chunks) {
      if (c.id == id) return c;
    }
    static WavChunk none;
    return none;
  };
  struct Case {
    const char* name;
    const char* fixture;
    // Takes the chunks by value, so each builder edits its own copy.
    std::function<std::string(Chunks)> build;
    bool decodes;
  };
  const Case cases[] = {
      {"as made", "16_44100_2", [](Chunks c) { return testing::WriteWav(c); }, true},
      {"an odd-sized chunk and its pad before the data", "16_44100_2",
       [](Chunks c) {
         // Three bytes of content take a pad byte in the file that the size field does not count.
         // A walk that ignored it would read the next id one byte early.
         c.insert(c.begin() + 1, {"LIST", "abc"});
         return testing::WriteWav(c);
       },
       true},
      {"two data chunks", "16_44100_2",
       [&](Chunks c) {
         WavChunk& data = find(c, "data");
         // 4000 bytes are 1000 whole stereo frames. The second part has to be copied out before
         // the resize cuts it off.
         const std::string second = data.body.substr(4000);
         data.body.resize(4000);
         // push_back may move the vector's elements and leave `data` dangling, so it comes after
         // the last use of that reference.
         c.push_back({"data", second});
         return testing::WriteWav(c);
       },
       true},
      {"two data chunks with another between", "24_44100_1",
       [&](Chunks c) {
         WavChunk& data = find(c, "data");
         // The cut falls after 777 mono samples of three bytes. That makes 2331 bytes, an odd
         // size, so this data chunk needs a pad byte too.
         const std::string second = data.body.substr(3 * 777);
         data.body.resize(3 * 777);
         c.push_back({"junk", "12345"});
         c.push_back({"data", second});
         return testing::WriteWav(c);
       },
       true},
      {"other chunks between fmt and data", "ima_44100_2",
       [](Chunks c) {
         c.insert(c.begin() + 1, {"cue ", std::string(7, 'x')});
         // Inserted at the same place as the one before, so this chunk ends up ahead of "cue ".
         c.insert(c.begin() + 1, {"LIST", std::string(10, 'y')});
         return testing::WriteWav(c);
       },
       true},
      {"fmt not first, with an extension", "ms_44100_2",
       [](Chunks c) {
         c.insert(c.begin(), {"JUNK", std::string(9, 'z')});
         return testing::WriteWav(c);
       },
       true},
      {"fact of 8 bytes", "ima_22050_1",
       [&](Chunks c) {
         find(c, "fact").body += "abcd";
         return testing::WriteWav(c);
       },
       true},
      {"a data size past the stream", "16_22050_1",
       [&](Chunks c) {
         const std::string file = testing::WriteWav(c);
         std::string cut = file;
         const size_t at = cut.find("data");
         // The size field follows the id, lowest byte first, and becomes 0x007F7F7F, about 8.4
         // million bytes, where two seconds of mono hold 88200. The decoder must take its frame
         // count from the bytes that are there.
         cut[at + 4] = cut[at + 5] = cut[at + 6] = '\x7F';
         cut[at + 7] = '\x00';
         return cut;
       },
       true},
      {"RIFF not first", "16_44100_2", [](Chunks c) { return "JUNK\4\0\0\0abcd" + testing::WriteWav(c); }, false},
      {"a RIFF size past the stream", "16_44100_2",
       [](Chunks c) {
         std::string file = testing::WriteWav(c);
         // The RIFF size leaves out its own first 8 bytes, so the right value is the file size
         // minus 8 and this one claims 100 bytes too many.
         return testing::WriteWav(c, static_cast<int64_t>(file.size()) + 92);
       },
       false},
      {"a RIFF size that wraps", "16_44100_2", [](Chunks c) { return testing::WriteWav(c, 0xFFFFFFFC); }, false},
      {"fmt of 14 bytes", "16_44100_2",
       [&](Chunks c) {
         // Bits per sample sit at offsets 14 and 15, so this cuts off exactly that field.
         find(c, "fmt ").body.resize(14);
         return testing::WriteWav(c);
       },
       false},
      {"no data chunk", "16_44100_2",
       [&](Chunks c) {
         // Renaming the chunk keeps all sizes and offsets valid, so the missing id is the only
         // thing wrong.
         find(c, "data").id = "date";
         return testing::WriteWav(c);
       },
       false},
      {"not WAVE", "16_44100_2",
       [](Chunks c) {
         std::string file = testing::WriteWav(c);
         file.replace(8, 4, "AVI ");
         return file;
       },
       false},
      {"ADPCM without fact", "ima_22050_1",
       [&](Chunks c) {
         find(c, "fact").id = "fict";
         return testing::WriteWav(c);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chunks chunks = testing::ReadWavChunks(File(c.fixture));
    ASSERT_FALSE(chunks.empty());
    Opened cursor(c.build(chunks));
    if (!c.decodes) {
      EXPECT_TRUE(ZeroFormat(*cursor));
      EXPECT_FALSE(cursor->HasData());
      continue;
    }
    ASSERT_TRUE(cursor.Usable());
    const std::string reference = Reference(c.fixture);
    EXPECT_EQ(int64_t{cursor->GetSampleCount()} * cursor->GetChannels() * 2, static_cast<int64_t>(reference.size()));
    EXPECT_TRUE(DecodeAll(*cursor, 998) == reference);
  }
}

// Hostile fields in ADPCM files: a zero format, or a decode that ends cleanly (the sanitizers see
// the rest).
TEST_F(WuxWav, PoisonedAdpcm) {
  using Chunks = std::vector<WavChunk>;
  // Writes the low byte first into every chunk with that id. The body must reach at least to `at`
  // + 1, which is not checked.
  auto field16 = [](Chunks& c, const char* id, size_t at, uint16_t v) {
    for (WavChunk& chunk : c) {
      if (chunk.id == id) {
        chunk.body[at] = static_cast<char>(v & 0xFF);
        chunk.body[at + 1] = static_cast<char>(v >> 8);
      }
    }
  };
  auto body = [](Chunks& c, const char* id) -> std::string& {
    for (WavChunk& chunk : c) {
      if (chunk.id == id) return chunk.body;
    }
    static std::string none;
    return none;
  };
  // Zero means rejected on opening. The others open: the full reference, exactly three good
  // blocks, or a length that is bounded and agrees with the reported count.
  enum Outcome { kZero, kDecodesReference, kEndsAtBlock3, kPrefixOfReference };
  struct Case {
    const char* name;
    const char* fixture;
    std::function<void(Chunks&)> poison;
    Outcome outcome;
  };
  // Offsets in the "fmt " body: 2 channels, 4 and 6 the halves of the rate, 12 block align, 14
  // bits, 18 frames per block, 20 the number of coefficient pairs, which follow from 22. Stereo
  // IMA blocks hold an 8-byte header and 8-byte groups, so an align of 1020 leaves 1012 bytes, or
  // 126.5 groups.
  const Case cases[] = {
      {"IMA block align 0", "ima_44100_2", [&](Chunks& c) { field16(c, "fmt ", 12, 0); }, kZero},
      {"IMA block align 3", "ima_44100_1", [&](Chunks& c) { field16(c, "fmt ", 12, 3); }, kZero},
      {"IMA block align off the group size", "ima_44100_2", [&](Chunks& c) { field16(c, "fmt ", 12, 1020); }, kZero},
      {"MS block align 0", "ms_44100_2", [&](Chunks& c) { field16(c, "fmt ", 12, 0); }, kZero},
      {"MS block align 3", "ms_44100_1", [&](Chunks& c) { field16(c, "fmt ", 12, 3); }, kZero},
      {"IMA channels 0", "ima_44100_1", [&](Chunks& c) { field16(c, "fmt ", 2, 0); }, kZero},
      {"IMA channels 9", "ima_44100_1", [&](Chunks& c) { field16(c, "fmt ", 2, 9); }, kZero},
      {"MS channels 0", "ms_44100_1", [&](Chunks& c) { field16(c, "fmt ", 2, 0); }, kZero},
      {"MS channels 9", "ms_44100_1", [&](Chunks& c) { field16(c, "fmt ", 2, 9); }, kZero},
      {"rate 0", "ms_44100_1", [&](Chunks& c) { field16(c, "fmt ", 4, 0); field16(c, "fmt ", 6, 0); }, kZero},
      {"PCM block align 0", "16_44100_2", [&](Chunks& c) { field16(c, "fmt ", 12, 0); }, kZero},
      {"PCM channels 0", "16_44100_2", [&](Chunks& c) { field16(c, "fmt ", 2, 0); }, kZero},
      {"PCM 8 bits", "16_44100_2", [&](Chunks& c) { field16(c, "fmt ", 14, 8); }, kZero},
      {"IMA step index 200", "ima_44100_2", [&](Chunks& c) { body(c, "data")[2] = static_cast<char>(200); },
       kPrefixOfReference},
      {"MS predictor index equal to the count", "ms_44100_1",
       [&](Chunks& c) {
         const std::string& fmt = body(c, "fmt ");
         const int blockAlign = static_cast<uint8_t>(fmt[12]) | static_cast<uint8_t>(fmt[13]) << 8;
         // Byte 0 of a mono block is its predictor index. With seven pairs the valid ones are 0 to
         // 6, so 7 is the first bad value; blocks 0 to 2 stay intact.
         body(c, "data")[3 * blockAlign] = static_cast<char>(7);
       },
       kEndsAtBlock3},
      {"MS coefficient count 300", "ms_44100_2", [&](Chunks& c) { field16(c, "fmt ", 20, 300); }, kZero},
      {"MS coefficient count past the pairs present", "ms_44100_2", [&](Chunks& c) { field16(c, "fmt ", 20, 8); }, kZero},
      {"MS coefficient count 0", "ms_44100_2", [&](Chunks& c) { field16(c, "fmt ", 20, 0); }, kZero},
      {"MS extension of 2000 bytes", "ms_44100_2", [&](Chunks& c) { body(c, "fmt ").resize(16 + 2000, '\0'); },
       kDecodesReference},
      {"MS extension cut before its coefficients", "ms_44100_2", [&](Chunks& c) { body(c, "fmt ").resize(16 + 20); },
       kZero},
      {"MS frames per block 0", "ms_44100_2", [&](Chunks& c) { field16(c, "fmt ", 18, 0); }, kZero},
      {"MS frames per block off the block align", "ms_44100_2", [&](Chunks& c) { field16(c, "fmt ", 18, 999); }, kZero},
      {"IMA fact 2^31", "ima_44100_2",
       [&](Chunks& c) { body(c, "fact") = std::string("\0\0\0\x80", 4); }, kPrefixOfReference},
      {"MS fact 2^31", "ms_44100_1", [&](Chunks& c) { body(c, "fact") = std::string("\0\0\0\x80", 4); },
       kPrefixOfReference},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chunks chunks = testing::ReadWavChunks(File(c.fixture));
    ASSERT_FALSE(chunks.empty());
    c.poison(chunks);
    Opened cursor(testing::WriteWav(chunks));
    if (c.outcome == kZero) {
      EXPECT_TRUE(ZeroFormat(*cursor));
      EXPECT_FALSE(cursor->HasData());
      // A rejected cursor refuses to seek, unlike a good one, which accepts even targets past the
      // end.
      EXPECT_EQ(cursor->Seek(10), -1);
      continue;
    }
    ASSERT_TRUE(cursor.Usable());
    const std::string reference = Reference(c.fixture);
    const std::string decoded = DecodeAll(*cursor);
    // Holds also where a bad block cuts the decode short: the cursor must count as finished, or a
    // caller that polls HasData would never stop.
    EXPECT_FALSE(cursor->HasData());
    const size_t frameBytes = static_cast<size_t>(cursor->GetChannels()) * 2;
    switch (c.outcome) {
      case kDecodesReference:
        EXPECT_TRUE(decoded == reference);
        break;
      case kEndsAtBlock3:
        EXPECT_EQ(decoded.size(), 3 * 2036 * frameBytes);  // sox's 1024-byte mono blocks
        EXPECT_EQ(decoded, reference.substr(0, decoded.size()));
        break;
      case kPrefixOfReference:
        // The frame count is capped at what the blocks hold; the decode never runs past it.
        EXPECT_GE(decoded.size(), cursor->GetChannels() == 0 ? 0 : frameBytes);
        // The reference was cut at the file's own "fact" count. With that count raised, the decode
        // may run on to the end of the last block, hence the allowance of about one block.
        EXPECT_LE(decoded.size(), reference.size() + 2036 * frameBytes);
        EXPECT_EQ(decoded.size(), int64_t{cursor->GetSampleCount()} * frameBytes);
        break;
      case kZero:
        break;
    }
  }
}

// The debug description names the file's compression by its format tag; a file that did not parse
// has none of the three.
TEST(WuxWavDebug, DescriptionNamesTheCompressionAndKeepsTheMemberOrder) {
  struct Case {
    const char* why;
    uint16_t tag;
    bool parses;
    const char* compression;
  };
  const Case cases[] = {
      {"linear PCM", 1, true, "PCM"},
      {"Microsoft ADPCM", 2, true, "MSADPCM"},
      {"IMA ADPCM", 17, true, "IMAADPCM"},
      {"IEEE floats: a tag the decoder does not play", 3, true, "Unsupported"},
      {"no RIFF/WAVE file at all", 1, false, "Unsupported"},
  };
  const uint64_t everything = kDebugCompression | kDebugChannel | kDebugSampleRate | kDebugSampleCount | kDebugBitsPerSample;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // 16 bytes of 16-bit mono are 8 frames, the sample_count expected below.
    const std::string pcm(16, '\0');
    // The ADPCM tags get a plain PCM "fmt " body without a "fact" chunk, so those files do not
    // play, yet their compression must still be named.
    const std::string file = c.parses ? testing::WriteWav({{"fmt ", testing::FmtBody(c.tag, 1, 8000, 2, 16)}, {"data", pcm}})
                                      : std::string("not a wave file");
    StreamMemoryBuffer memory(MemoryBufferDescriptor{file.data(), static_cast<int32_t>(file.size()), false, false});
    StreamCursorInterface* stream = memory.CreateNewCursor();
    DecoderMSWavFactory factory;
    DecoderCursorInterface* cursor = factory.CreateNewCursor(stream);
    std::ostringstream text;
    JsonWriter writer(text);
    EXPECT_EQ(cursor->GetDebugInfo(writer, everything), 0);
    const bool plays = c.tag == 1 && c.parses;
    const std::string fields = plays ? R"("channel":1,"sample_rate":8000,"sample_count":8,"bit_per_sample":16})"
                                     : R"("channel":0,"sample_rate":0,"sample_count":0,"bit_per_sample":0})";
    // Compared as one whole string, so the order of the members counts as well as their values.
    EXPECT_EQ(text.str(), std::string(R"({"type":"WAV","compression":")") + c.compression + "\"," + fields);
    std::ostringstream bare;
    JsonWriter bareWriter(bare);
    cursor->GetDebugInfo(bareWriter, 0);
    EXPECT_EQ(bare.str(), R"({"type":"WAV"})");
    factory.DestroyCursor(cursor);
    memory.DestroyCursor(stream);
  }
}

TEST(WuxWavBlocks, FramesPerBlock) {
  struct Case {
    int32_t blockAlign;
    int32_t channels;
    int32_t ima;
    int32_t ms;
  };
  // An IMA block has 4 header bytes and one sample per channel, then two samples a byte: (256 - 4)
  // x 2 + 1 = 505. Microsoft's has 7 bytes and two samples: (256 - 7) x 2 + 2 = 500. 15 mono bytes
  // leave 11 after the IMA header, no whole 4-byte group, so 0. The row with no channels must not
  // divide by zero.
  const Case cases[] = {
      {256, 1, 505, 500}, {512, 2, 505, 500}, {1024, 1, 2041, 2036}, {2048, 2, 2041, 2036},
      {4, 1, 1, 0},       {3, 1, 0, 0},       {0, 1, 0, 0},          {15, 1, 0, 18},
      {14, 2, 0, 2},      {32, 8, 1, 0},      {36, 8, 0, 0},      {256, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.blockAlign << " x " << c.channels);
    EXPECT_EQ(ImaFramesPerBlock(c.blockAlign, c.channels), c.ima);
    EXPECT_EQ(MsAdpcmFramesPerBlock(c.blockAlign, c.channels), c.ms);
  }
}

// Hand-made Microsoft ADPCM blocks whose deltas fall to the floor of 16 and climb past 16 bits,
// against sox's decode of the same file, with the vector kernels and without.
TEST_F(WuxWav, MsAdpcmDeltaExtremesMatchSox) {
  const int16_t coefficients[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
  std::string extension;
  // 32 bytes follow: two for the frames per block, two for the pair count and 7 x 4 for the pairs.
  testing::PutLe16(extension, 32);   // cbSize
  testing::PutLe16(extension, 500);  // frames per block of a 256-byte mono block
  testing::PutLe16(extension, 7);
  for (const auto& pair : coefficients) {
    testing::PutLe16(extension, static_cast<uint16_t>(pair[0]));
    testing::PutLe16(extension, static_cast<uint16_t>(pair[1]));
  }
  std::string data;
  struct Block {
    uint8_t predictor;
    uint16_t delta;
    uint8_t nibbles;  // every byte of the block's body
  };
  // Code 0 takes a delta of 16 to 16 x 230 >> 8 = 14, which is raised back to 16. Code 8 triples
  // it, so 32767 becomes 98301 after one sample and no longer fits 16 bits.
  const Block blocks[] = {{0, 16, 0x00}, {0, 20, 0x11}, {2, 32767, 0x88}, {1, 30000, 0x7F}, {6, 4000, 0x8C}, {3, 16, 0xF7}};
  for (const Block& b : blocks) {
    std::string block;
    block.push_back(static_cast<char>(b.predictor));
    testing::PutLe16(block, b.delta);
    // The newer of the two starting samples comes first, then the older; they become `s1` and `s2`
    // in the check below.
    testing::PutLe16(block, 1000);
    testing::PutLe16(block, static_cast<uint16_t>(-500));
    // The 7-byte header leaves 249 bytes of two codes each, which with the two header samples
    // makes 500 frames.
    block.append(256 - 7, static_cast<char>(b.nibbles));
    data += block;
  }
  std::string fact;
  testing::PutLe32(fact, 500 * 6);
  const std::string file = testing::WriteWav(
      {{"fmt ", testing::FmtBody(2, 1, 8000, 256, 4, extension)}, {"fact", fact}, {"data", data}});
  const std::string path = Path("hand_ms.wav");
  std::ofstream(path, std::ios::binary) << file;
  ASSERT_TRUE(RunTool("sox -D " + path + " -t raw -e signed -b 16 " + Path("hand_ms.ref")));
  const std::string reference = ReadFileBytes(Path("hand_ms.ref"));
  ASSERT_EQ(reference.size(), 500u * 6 * 2);
  for (const bool vectorUnit : {true, false}) {
  SCOPED_TRACE(vectorUnit ? "kernels" : "per block");
  ForceVectorUnitOff(!vectorUnit);
  Opened cursor(file);
  ASSERT_TRUE(cursor.Usable());
  const std::string decoded = DecodeAll(*cursor);
  // Restored right after decoding, before the comparisons, whose assertions may leave the test
  // early.
  ForceVectorUnitOff(false);
  ASSERT_EQ(decoded.size(), reference.size());
  // Each block against the rules with wide arithmetic; where delta never reaches 2^24, where it
  // stops (sox's 32-bit product wraps there), against sox too.
  static const int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
  int capped = 0;
  for (size_t b = 0; b < std::size(blocks); ++b) {
    SCOPED_TRACE(::testing::Message() << "block " << b);
    const size_t first = b * 500 * 2;
    int64_t s1 = 1000, s2 = -500, delta = blocks[b].delta;
    const int64_t c1 = coefficients[blocks[b].predictor][0], c2 = coefficients[blocks[b].predictor][1];
    bool reachedCap = false;
    // Frames 0 and 1 are the header's own samples, so the first code belongs to frame 2. That is
    // also why even frames take the high half of a byte.
    for (int i = 2; i < 500; ++i) {
      const int u = (i % 2 == 0) ? blocks[b].nibbles >> 4 : blocks[b].nibbles & 15;
      // Coefficients are in 1/256 units, hence the shift by 8. Codes 8 to 15 stand for -8 to -1.
      // The sample uses the delta from before this step's update, so the next line must stay below
      // it.
      const int64_t sample = std::clamp<int64_t>(((s1 * c1 + s2 * c2) >> 8) + (u >= 8 ? u - 16 : u) * delta, -32768, 32767);
      delta = std::clamp<int64_t>((kAdaptation[u] * delta) >> 8, 16, 1 << 24);
      // Kept once set, because a later small code can bring delta down again while the samples
      // after the cap already differ from sox's.
      reachedCap |= delta == (1 << 24);
      s2 = s1;
      s1 = sample;
      int16_t got;
      std::memcpy(&got, decoded.data() + first + 2 * static_cast<size_t>(i), 2);
      ASSERT_EQ(got, sample) << "sample " << i;
    }
    if (!reachedCap) {
      // 1000 bytes are one whole block, including the two header samples that the loop above does
      // not look at.
      EXPECT_EQ(decoded.compare(first, 1000, reference, first, 1000), 0);
    } else {
      ++capped;
    }
  }
  EXPECT_EQ(capped, 4) << "every block with a code above 3 climbs to the cap";
  }
}

// A WAV file read through a data source and played by an emitter on the offline driver.
class WuxWavPlayback : public testing::EngineTest {};

TEST_F(WuxWavPlayback, AnEmitterPlaysTheDecodedFile) {
  for (const char* kind : {"16", "ima", "ms"}) {
    SCOPED_TRACE(kind);
    const std::string wav = dir / (std::string(kind) + ".wav");
    const std::string raw = dir / (std::string(kind) + ".raw");
    const std::string encoding = std::string(kind) == "16" ? "-b 16" : std::string(kind) == "ima" ? "-e ima-adpcm" : "-e ms-adpcm";
    ASSERT_TRUE(RunTool("sox -n -r 44100 -c 2 " + encoding + " " + wav + " synth 0.5 sine 440 sine 554"));
    ASSERT_TRUE(RunTool("sox -D " + wav + " -t raw -e signed -b 16 " + raw));
    std::vector<int16_t> reference = testing::ReadPcm(raw);
    // Two samples per stereo frame. For the ADPCM kinds this drops what sox decodes beyond the
    // "fact" count.
    reference.resize(std::min(reference.size(), FactFrames(ReadFileBytes(wav)) * 2));
    ASSERT_FALSE(reference.empty());
    DataHandle source = engine->LoadDataSource(kStreamCFile, wav.c_str(), kDecoderWav, nullptr, 0);
    ASSERT_TRUE(source.IsValid());
    EmitterHandle voice = Create(source);
    ASSERT_TRUE(voice.IsValid());
    // Clears what was rendered before, so that index 0 is the first sample of this sound.
    rendered.clear();
    engine->Play(voice, false, 0.0f);
    // Twelve ticks cover about 0.79 s, more than the half second of sound, so the voice has time
    // to finish. The file has the same 44100 Hz as the output, which is what allows a sample-exact
    // comparison.
    for (int i = 0; i < 12; ++i) Tick(0.066f, 44100);
    std::vector<int16_t> played;
    // If too little was rendered, `played` stays shorter than the reference and the comparison
    // fails.
    for (size_t i = 0; i < reference.size() && i < rendered.size(); ++i) played.push_back(static_cast<int16_t>(rendered[i]));
    EXPECT_EQ(played, reference);
    EXPECT_TRUE(engine->IsDone(voice));
  }
}

}  // namespace
}  // namespace wux
