// The Ogg Vorbis decoder against libvorbis's oggdec and ffmpeg's own decoder, on files that sox
// makes and oggenc encodes in the test's folder.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "libs/wux1.1/src/tests/json_check.h"
#include "libs/wux1.1/src/tests/package_writer.h"
#include "libs/wux1.1/src/tests/test_dir.h"
#include "libs/wux1.1/src/wux_decoder_stbvorbis.h"
#include "libs/wux1.1/src/wux_filesystem.h"
#include "libs/wux1.1/src/wux_json_writer.h"
#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_stream_cfile.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

namespace wux {
namespace {

using testing::TestDir;

// Encodes generated tones once for the suite, decodes them through DecoderStbVorbisFactory and
// compares the samples with those of other decoders, then repeats this on looped, cut, damaged and
// chained files. Data runs from a stream through its byte cursor into a decoder cursor; teardown
// goes the other way, decoder cursor first. The encoded files are shared by the tests and stay
// unchanged, while altered copies are made in memory or under new names. The whole-read limit is a
// static setting that outlives a cursor, so code that sets it to 0 puts it back to -1. The command
// line tools sox, oggenc, oggdec, ffmpeg and ffprobe must be installed.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Success means exit status 0; the tool's own messages are dropped. The redirection is appended
// last and so overrides one inside the command, which makes this unfit for a tool whose standard
// output is wanted.
bool RunTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Copies bytes into typed samples and so needs no alignment of the string's data. Trailing bytes
// that do not fill a sample are dropped: 10 bytes give two floats. Samples are read in the host's
// byte order, which has to be little-endian to fit the reference files.
template <typename T>
std::vector<T> AsSamples(const std::string& bytes) {
  std::vector<T> samples(bytes.size() / sizeof(T));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(T));
  return samples;
}

// The encoded fixtures, made once for the suite.
class WuxVorbis : public ::testing::Test {
 protected:
  struct Fixture {
    std::string name;
    int channels;
    int rate;
  };
  // The names double as file names: the encoded file, the reference and the other decoders' output
  // differ only in their extension. Mono and stereo and three rates are covered.
  static inline const Fixture kFixtures[] = {{"mono22050", 1, 22050}, {"stereo44100", 2, 44100}, {"stereo48000", 2, 48000}};

  static void SetUpTestSuite() {
    // Has to come first, because Path reads dir_ and the lines below build their file names with
    // it.
    dir_ = new TestDir;
    for (const Fixture& f : kFixtures) MakeOgg(f.name, f.channels, f.rate, 0.7);
    // Valid Vorbis, but with more channels than the decoder accepts; used to see it refused.
    MakeOgg("three", 3, 44100, 0.3);
    // One second at 44100 Hz gives exactly 44100 frames. The loop tests rely on that number for
    // where their calls meet the end.
    MakeOgg("loop", 2, 44100, 1.0);
    // Differs from stereo44100 in both rate and channel count, so a decoder that ran on into it as
    // a second link would be noticed.
    MakeOgg("other", 1, 22050, 0.4);
    // Long enough to spread over several audio pages, which the tests that cut or damage it page
    // by page depend on. It gets no reference file, since no test compares its samples.
    ASSERT_TRUE(RunTool("sox -n -r 44100 -c 2 -b 16 " + Path("long.wav") + " synth 3 sine 300-3000 vol 0.6"));
    ASSERT_TRUE(RunTool("oggenc -Q -q 3 -o " + Path("long.ogg") + " " + Path("long.wav")));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static void MakeOgg(const std::string& name, int channels, int rate, double seconds) {
    const std::string wav = Path(name + ".wav");
    const std::string ogg = Path(name + ".ogg");
    // The successive sine tones go to successive channels, so left and right differ and swapped
    // channels would show up in the comparison.
    std::ostringstream sox;
    sox << "sox -n -r " << rate << " -c " << channels << " -b 16 " << wav << " synth " << seconds
        << " sine 300-3000 sine 440 sine 660 vol 0.6";
    ASSERT_TRUE(RunTool(sox.str())) << sox.str();
    // A fixed serial number keeps the encoder from choosing a random one, so the page headers do
    // not change from run to run for that reason.
    ASSERT_TRUE(RunTool("oggenc -Q -q 3 -s 7 -o " + ogg + " " + wav));
    // Writes the reference as headerless, signed, little-endian 16-bit samples, so that it can be
    // compared byte range by byte range with what a cursor delivers.
    ASSERT_TRUE(RunTool("oggdec -Q -R -b 16 -e 0 -s 1 -o " + Path(name + ".ref") + " " + ogg));
  }
  static std::string Path(const std::string& name) { return *dir_ / name; }

  // Decodes everything a cursor gives, in pieces of `chunk` bytes; at most `limit` bytes.
  static std::string DecodeAll(DecoderCursorInterface& cursor, int32_t chunk = 4096, size_t limit = 64 << 20) {
    std::string out;
    std::vector<char> buffer(chunk);
    int calls = 0;
    // The size is tested before a call, so the result can exceed limit by up to one chunk, and
    // callers that need an exact length cut it. The call count ends the loop for a cursor that
    // keeps claiming data but delivers none.
    while (cursor.HasData() && out.size() < limit && ++calls < 1000000) {
      const int32_t got = cursor.Decode(buffer.data(), chunk);
      out.append(buffer.data(), got);
    }
    return out;
  }

  // Largest difference between two 16-bit sample runs of equal length.
  static int MaxDifference(const std::string& a, const std::string& b) {
    const auto x = AsSamples<int16_t>(a);
    const auto y = AsSamples<int16_t>(b);
    // 2^20 is above 65535, the largest difference two 16-bit samples can have, so runs of unequal
    // length fail at whatever tolerance the caller uses.
    if (x.size() != y.size()) return 1 << 20;
    int worst = 0;
    // Both samples are widened to int before the subtraction, so 32767 - (-32768) = 65535 does not
    // overflow.
    for (size_t i = 0; i < x.size(); ++i) worst = std::max(worst, std::abs(x[i] - y[i]));
    return worst;
  }

  // Static because the setup for the suite fills it before a test object exists; the objects made
  // for the single tests share it.
  static inline TestDir* dir_ = nullptr;
  DecoderStbVorbisFactory decoder_;
};

TEST_F(WuxVorbis, MatchesOggdecFromMemoryFileAndPackage) {
  // Packages are registered with this file system, and the member stream below finds its bytes
  // through it. It is destroyed after the last stream of the test is gone.
  FileSystemInterface* fs = WuxNewFileSystem();
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.name);
    const std::string ogg = ReadFileBytes(Path(f.name + ".ogg"));
    const std::string reference = ReadFileBytes(Path(f.name + ".ref"));
    // ReadFileBytes returns an empty string for a file it cannot open, so a missing reference has
    // to be caught before anything is compared with it.
    ASSERT_FALSE(reference.empty());
    // A package holding the file as a stored member, after other bytes.
    ASSERT_TRUE(testing::WriteFile(Path(f.name + ".zip"), testing::WriteZip({{"pad.bin", "padding"}, {f.name + ".snd", ogg}})));
    ASSERT_EQ(fs->AddArchive(Path(f.name + ".zip").c_str(), true, true, true), 0);

    MemoryBufferDescriptor descriptor{ogg.data(), static_cast<int32_t>(ogg.size()), false, false};
    StreamMemoryBuffer memory(descriptor);
    StreamCFile file(Path(f.name + ".ogg").c_str());
    // No file called .snd is written to the folder, only the package has one, so this stream can
    // deliver data only from inside the archive.
    StreamCFile member((f.name + ".snd").c_str());
    for (StreamInterface* stream : std::initializer_list<StreamInterface*>{&memory, &file, &member}) {
      SCOPED_TRACE(stream->GetType());
      // The decoder reads through this byte cursor for as long as it lives, hence the order at the
      // end of the loop: the decoder cursor goes first, then the byte cursor goes back to its
      // stream.
      StreamCursorInterface* bytes = stream->CreateNewCursor();
      ASSERT_NE(bytes, nullptr);
      DecoderCursorInterface* cursor = decoder_.CreateNewCursor(bytes);
      EXPECT_EQ(cursor->GetChannels(), f.channels);
      EXPECT_EQ(cursor->GetSampleRate(), f.rate);
      EXPECT_EQ(cursor->GetBitsPerSample(), 16);
      // The count is in frames, so it is multiplied by the channels and by 2 bytes per sample to
      // give the reference's size.
      EXPECT_EQ(cursor->GetSampleCount() * f.channels * 2, reference.size());
      // A stereo call with 4098 bytes of room can hold 1024 frames of 4 bytes and leaves 2 bytes
      // over; in mono all 2049 frames fit. Misplacing the remainder would shift every later
      // sample.
      EXPECT_LE(MaxDifference(DecodeAll(*cursor, 4096 + 2), reference), 1);  // odd sizes: whole frames only
      EXPECT_FALSE(cursor->HasData());
      // Decoding past the end must give 0 bytes rather than an error or old data.
      EXPECT_EQ(cursor->Decode(std::vector<char>(64).data(), 64), 0);
      decoder_.DestroyCursor(cursor);
      stream->DestroyCursor(bytes);
    }
    // Taken out again so that the next round searches its own package only.
    fs->RemoveArchive(Path(f.name + ".zip").c_str());
  }
  DestroyFileSystem();
}

TEST_F(WuxVorbis, MatchesFfmpeg) {
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.name);
    const std::string ogg = Path(f.name + ".ogg");
    ASSERT_TRUE(RunTool("ffmpeg -y -v quiet -i " + ogg + " -f s16le " + Path(f.name + ".s16")));
    ASSERT_TRUE(RunTool("ffmpeg -y -v quiet -i " + ogg + " -f f32le " + Path(f.name + ".f32")));
    // Calls the shell directly since ffprobe's answer comes on standard output and RunTool would
    // throw it away.
    ASSERT_EQ(std::system(("ffprobe -v quiet -select_streams a:0 -show_entries stream=duration_ts -of csv=p=0 " + ogg +
                           " > " + Path(f.name + ".duration")).c_str()),
              0);
    // strtol gives 0 for empty or non-numeric text, which the check below turns into a failure.
    const long duration = std::strtol(ReadFileBytes(Path(f.name + ".duration")).c_str(), nullptr, 10);
    ASSERT_GT(duration, 0);

    const std::string bytes = ReadFileBytes(ogg);
    MemoryBufferDescriptor descriptor{bytes.data(), static_cast<int32_t>(bytes.size()), false, false};
    StreamMemoryBuffer stream(descriptor);
    StreamCursorInterface* source = stream.CreateNewCursor();
    DecoderCursorInterface* cursor = decoder_.CreateNewCursor(source);
    // An Ogg Vorbis stream's time base is one over its sample rate, so duration_ts is a number of
    // frames.
    EXPECT_EQ(static_cast<long>(cursor->GetSampleCount()), duration);
    // ffmpeg's raw output may keep the last packet's padding or drop the last partial block:
    // compare the frames both have, which must be nearly all of duration_ts.
    const std::string ours = DecodeAll(*cursor);
    const std::string theirs = ReadFileBytes(Path(f.name + ".s16"));
    const size_t common = std::min(ours.size(), theirs.size());
    // Keeps the comparison from passing on a short common part: 10000 stereo frames are 40000
    // bytes, of which more than 39600 must be present on both sides.
    EXPECT_GT(common, static_cast<size_t>(duration) * f.channels * 2 * 99 / 100);
    EXPECT_LE(MaxDifference(ours.substr(0, common), theirs.substr(0, common)), 2);

    // The 16-bit pass has used up the stream. Rewinding before the switch to 32 bits lets the
    // float pass cover the same frames from the start.
    ASSERT_EQ(cursor->Seek(0), 0);
    cursor->SetBitsPerSample(32);
    const auto floats = AsSamples<float>(DecodeAll(*cursor));
    const auto expected = AsSamples<float>(ReadFileBytes(Path(f.name + ".f32")));
    // One 16-bit sample has 2 bytes, so equal sample counts mean twice the number of floats equals
    // the number of bytes in the first pass.
    EXPECT_EQ(floats.size() * 2, ours.size());
    float worst = 0;
    for (size_t i = 0; i < std::min(floats.size(), expected.size()); ++i) {
      worst = std::max(worst, std::fabs(floats[i] - expected[i]));
    }
    // One 16-bit step is 1/32768, about 0.00003, so this allows a little over three such steps.
    EXPECT_LT(worst, 1e-4f);
    decoder_.DestroyCursor(cursor);
    stream.DestroyCursor(source);
  }
}

TEST_F(WuxVorbis, LoopsWithoutAGapAndSeeksOnlyToZero) {
  const std::string ogg = ReadFileBytes(Path("loop.ogg"));
  const std::string reference = ReadFileBytes(Path("loop.ref"));
  MemoryBufferDescriptor descriptor{ogg.data(), static_cast<int32_t>(ogg.size()), false, false};
  StreamMemoryBuffer stream(descriptor);
  StreamCursorInterface* source = stream.CreateNewCursor();
  DecoderCursorInterface* cursor = decoder_.CreateNewCursor(source);
  ASSERT_EQ(cursor->GetSampleCount(), 44100u);
  cursor->SetLoop(true);
  std::string twice;
  // 3000 frames do not divide the 44100 of the stream: after 14 full calls 2100 frames are left,
  // so the loop point falls inside a call and not between two.
  std::vector<char> buffer(3000 * 4);
  while (twice.size() < reference.size() * 2) {
    EXPECT_TRUE(cursor->HasData());  // no gap at the loop point
    const int32_t got = cursor->Decode(buffer.data(), static_cast<int32_t>(buffer.size()));
    ASSERT_GT(got, 0);
    twice.append(buffer.data(), got);
  }
  // The last call may run into a third pass; only the first two are compared.
  twice.resize(reference.size() * 2);
  EXPECT_LE(MaxDifference(twice, reference + reference), 1);

  // Frame 100 exists and 44101 is one past the length, yet both are refused with -1, because the
  // decoder can only go back to the start.
  EXPECT_EQ(cursor->Seek(100), -1);
  EXPECT_EQ(cursor->Seek(44101), -1);
  // The cursor stands somewhere in a later pass here. A rewind with looping off must then give
  // exactly one pass and stop.
  ASSERT_EQ(cursor->Seek(0), 0);
  cursor->SetLoop(false);
  EXPECT_LE(MaxDifference(DecodeAll(*cursor), reference), 1);
  decoder_.DestroyCursor(cursor);
  stream.DestroyCursor(source);
}

TEST_F(WuxVorbis, StreamsItCannotMixOpenWithoutData) {
  struct Case {
    const char* why;
    std::string bytes;
  };
  const std::string good = ReadFileBytes(Path("stereo44100.ogg"));
  // The comment header's lengths, which the library trusts.
  auto lying = [&](int which, uint32_t value) {
    std::string bytes = good;
    // The comment header packet starts with the type byte 3 and the word vorbis, 7 bytes in total,
    // followed directly by the vendor length.
    const size_t packet = bytes.find("\x03vorbis");
    // Reads the low two bytes of the little-endian length, enough for a vendor text shorter than
    // 65536 bytes.
    const uint32_t vendor = static_cast<uint8_t>(bytes[packet + 7]) | static_cast<uint8_t>(bytes[packet + 8]) << 8;
    // Picks the field to falsify: 0 the vendor length, 1 the comment count behind the vendor text,
    // 2 the first comment's length. With a vendor text of 40 bytes they lie at 7, 51 and 55 from
    // the start of the packet.
    const size_t at = packet + (which == 0 ? 7 : which == 1 ? 11 + vendor : 15 + vendor);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    return bytes;
  };
  // The lengths tried are far larger than the packet, and the last one wraps around as soon as
  // anything is added to it in 32 bits. The first Ogg page is 58 bytes long: 27 of fixed header,
  // one segment size and the 30-byte identification packet.
  const Case cases[] = {
      {"three channels", ReadFileBytes(Path("three.ogg"))},
      {"a vendor length past the packet", lying(0, 0x7FFFFFF0)},
      {"a comment count past the packet", lying(1, 0x40000000)},
      {"a comment length of 2^32 - 1", lying(2, 0xFFFFFFFF)},
      {"not Ogg at all", std::string(5000, 'x')},
      {"only the first page", good.substr(0, 58)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryBufferDescriptor descriptor{c.bytes.data(), static_cast<int32_t>(c.bytes.size()), false, false};
    StreamMemoryBuffer stream(descriptor);
    StreamCursorInterface* source = stream.CreateNewCursor();
    // The factory returns a cursor even for a stream it cannot open. The cast reaches IsOpen,
    // which the tests call on the concrete type.
    auto* cursor = static_cast<DecoderStbVorbisCursor*>(decoder_.CreateNewCursor(source));
    EXPECT_FALSE(cursor->IsOpen());
    EXPECT_EQ(cursor->GetChannels(), 0);
    EXPECT_EQ(cursor->GetSampleRate(), 0);
    EXPECT_EQ(cursor->GetSampleCount(), 0u);
    EXPECT_FALSE(cursor->HasData());
    char buffer[64];
    EXPECT_EQ(cursor->Decode(buffer, sizeof(buffer)), 0);
    // Position 0 is the one place an open cursor accepts, so -1 here shows that a closed one
    // refuses to seek at all.
    EXPECT_EQ(cursor->Seek(0), -1);
    std::ostringstream text;
    JsonWriter writer(text);
    // Asks for every field at once. The compression ratio depends on the sample count, which is 0
    // here, and must still come out as 0 and not as the result of a division by zero.
    cursor->GetDebugInfo(writer, ~uint64_t{0});
    EXPECT_EQ(testing::PythonJson(text.str()),
              R"({"bit_per_sample":0,"channel":0,"compression":"0","sample_count":0,"sample_rate":0,"type":"VORBIS"})");
    decoder_.DestroyCursor(cursor);
    stream.DestroyCursor(source);
  }
  // Both ends of a failed setup must work: destroying a null cursor, and creating one without a
  // source, which then reports no data and is destroyed in the normal way.
  decoder_.DestroyCursor(nullptr);
  DecoderCursorInterface* orphan = decoder_.CreateNewCursor(nullptr);
  EXPECT_FALSE(orphan->HasData());
  decoder_.DestroyCursor(orphan);
}

TEST_F(WuxVorbis, DamagedFilesEndCleanly) {
  const std::string good = ReadFileBytes(Path("stereo44100.ogg"));
  const size_t audioStart = good.find("OggS", good.find("OggS", 1) + 1);  // after the two header pages
  ASSERT_NE(audioStart, std::string::npos);
  struct Case {
    const char* why;
    std::string bytes;
    bool loop;
  };
  // XOR with a nonzero mask changes each byte it touches. A step of 37 spreads the damage over
  // page headers and packet data alike, and the result is the same on each run.
  auto corrupt = [&](size_t from, size_t every) {
    std::string bytes = good;
    for (size_t i = from; i < bytes.size(); i += every) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    return bytes;
  };
  // The cut inside the headers takes 100 bytes off their end, before any audio, so that stream has
  // nothing to play. The half file is tried both with and without looping, because a loop has to
  // rewind over the same cut.
  const Case cases[] = {
      {"cut in half", good.substr(0, good.size() / 2), false},
      {"cut in half, looping", good.substr(0, good.size() / 2), true},
      {"cut inside the headers", good.substr(0, audioStart - 100), false},
      {"bytes flipped all through the audio", corrupt(audioStart, 37), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryBufferDescriptor descriptor{c.bytes.data(), static_cast<int32_t>(c.bytes.size()), false, false};
    StreamMemoryBuffer stream(descriptor);
    StreamCursorInterface* source = stream.CreateNewCursor();
    DecoderCursorInterface* cursor = decoder_.CreateNewCursor(source);
    cursor->SetLoop(c.loop);
    // A looping cursor over damaged data decodes the good part again and again, but must never
    // spin on empty answers: each call either delivers bytes or soon ends the cursor.
    std::vector<char> buffer(4096);
    // Counts empty answers since the last one with data. Two in a row are allowed, for instance
    // while the cursor finds out that it has ended; a third fails the test.
    int emptyInARow = 0;
    // A looping cursor may go on for good, so the number of calls is bounded. Without looping the
    // cursor has to finish within that bound, which is checked below.
    for (int call = 0; call < 20000 && cursor->HasData(); ++call) {
      emptyInARow = cursor->Decode(buffer.data(), 4096) > 0 ? 0 : emptyInARow + 1;
      ASSERT_LE(emptyInARow, 2);
    }
    if (!c.loop) {
      EXPECT_FALSE(cursor->HasData());
    }
    decoder_.DestroyCursor(cursor);
    stream.DestroyCursor(source);
  }
}

// Headers and the last page intact, every audio packet before it damaged: the stream opens with
// its length but nothing decodes, not even after a rewind.
TEST_F(WuxVorbis, LoopOverAFileDamagedFromItsStartEnds) {
  std::string bytes = ReadFileBytes(Path("long.ogg"));
  const size_t audioStart = bytes.find("OggS", bytes.find("OggS", 1) + 1);
  const size_t lastPage = bytes.rfind("OggS");
  // Needs an audio page in front of the last one, otherwise there would be nothing to damage; the
  // long file provides it.
  ASSERT_LT(audioStart, lastPage);
  // Starts behind the first audio page's 27-byte fixed header and its first segment size. The
  // headers of the pages in between are damaged along with their packets, while the last page
  // keeps the granule position that gives the length.
  for (size_t i = audioStart + 28; i < lastPage; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  MemoryBufferDescriptor descriptor{bytes.data(), static_cast<int32_t>(bytes.size()), false, false};
  StreamMemoryBuffer stream(descriptor);
  StreamCursorInterface* source = stream.CreateNewCursor();
  auto* cursor = static_cast<DecoderStbVorbisCursor*>(decoder_.CreateNewCursor(source));
  ASSERT_TRUE(cursor->IsOpen());
  cursor->SetLoop(true);
  std::vector<char> buffer(4096);
  int calls = 0;
  // The bound of 100 lets a cursor that never gives up fail the checks below instead of hanging
  // the test.
  while (cursor->HasData() && calls < 100) {
    EXPECT_EQ(cursor->Decode(buffer.data(), 4096), 0);
    ++calls;
  }
  EXPECT_FALSE(cursor->HasData());
  // A rewind cannot help here, so the cursor must stop claiming data after two empty answers at
  // the latest.
  EXPECT_LE(calls, 2);
  decoder_.DestroyCursor(cursor);
  stream.DestroyCursor(source);
}

TEST_F(WuxVorbis, ChainedFileDecodesItsFirstLink) {
  const std::string first = ReadFileBytes(Path("stereo44100.ogg"));
  const std::string chained = first + ReadFileBytes(Path("other.ogg"));  // another rate and channel count
  MemoryBufferDescriptor descriptor{chained.data(), static_cast<int32_t>(chained.size()), false, false};
  StreamMemoryBuffer stream(descriptor);
  StreamCursorInterface* source = stream.CreateNewCursor();
  DecoderCursorInterface* cursor = decoder_.CreateNewCursor(source);
  EXPECT_EQ(cursor->GetChannels(), 2);
  EXPECT_EQ(cursor->GetSampleRate(), 44100);
  const std::string reference = ReadFileBytes(Path("stereo44100.ref"));
  // The length has to be that of the first link, although the last page in the file belongs to the
  // second.
  EXPECT_EQ(cursor->GetSampleCount() * 4, reference.size());
  EXPECT_LE(MaxDifference(DecodeAll(*cursor), reference), 1);
  decoder_.DestroyCursor(cursor);
  stream.DestroyCursor(source);
}

TEST_F(WuxVorbis, DebugDescription) {
  const std::string ogg = ReadFileBytes(Path("stereo44100.ogg"));
  MemoryBufferDescriptor descriptor{ogg.data(), static_cast<int32_t>(ogg.size()), false, false};
  StreamMemoryBuffer stream(descriptor);
  StreamCursorInterface* source = stream.CreateNewCursor();
  DecoderCursorInterface* cursor = decoder_.CreateNewCursor(source);
  std::ostringstream text;
  JsonWriter writer(text);
  cursor->GetDebugInfo(writer, kDebugCompression | kDebugChannel | kDebugSampleRate | kDebugSampleCount |
                                   kDebugBitsPerSample);
  // Repeats the calculation in float and prints it with the stream's default precision, so that
  // the text matches digit for digit. 44100 frames count as 1024 in the divisor, so a file of
  // 10240 bytes would give 10.
  std::ostringstream compression;
  compression << static_cast<double>(static_cast<float>(ogg.size()) /
                                     (static_cast<float>(cursor->GetSampleCount()) * 1024.0f / 44100.0f));
  EXPECT_EQ(testing::PythonJson(text.str()), R"({"bit_per_sample":16,"channel":2,"compression":")" + compression.str() +
                                                 R"(","sample_count":)" + std::to_string(cursor->GetSampleCount()) +
                                                 R"(,"sample_rate":44100,"type":"VORBIS"})");
  // Without flags only the type remains, so it does not depend on any of them.
  std::ostringstream bare;
  JsonWriter bareWriter(bare);
  cursor->GetDebugInfo(bareWriter, 0);
  EXPECT_EQ(bare.str(), R"({"type":"VORBIS"})");
  decoder_.DestroyCursor(cursor);
  stream.DestroyCursor(source);
}

// Streams longer than the whole-read limit are fed to the library in pieces from their cursor:
// the same answers as from memory.
// The sources a stream is read from: held whole in memory, or a file fed to the library in pieces.
enum class Source { kMemory, kFedFile };

// A cursor over `bytes` from one source; owns what it reads through.
class SourcedCursor {
 public:
  // Works on its own copy of the bytes, so the pointer in the memory descriptor stays valid for
  // the object's life whatever the caller passed in. In the other mode the file must be written
  // before the stream opens it.
  SourcedCursor(DecoderStbVorbisFactory& decoder, const std::string& bytes, Source source, const std::string& path)
      : decoder_(decoder), bytes_(bytes) {
    if (source == Source::kMemory) {
      memory_ = std::make_unique<StreamMemoryBuffer>(
          MemoryBufferDescriptor{bytes_.data(), static_cast<int32_t>(bytes_.size()), false, false});
      stream_ = memory_->CreateNewCursor();
    } else {
      testing::WriteFile(path, bytes_);
      // A limit of 0 makes even a short file count as too long to be read whole. It is static, so
      // it is put back right after the decoder cursor is made and does not reach cursors created
      // later.
      DecoderStbVorbisCursor::SetWholeReadLimit(0);
      file_ = std::make_unique<StreamCFile>(path.c_str());
      stream_ = file_->CreateNewCursor();
    }
    cursor_ = static_cast<DecoderStbVorbisCursor*>(decoder_.CreateNewCursor(stream_));
    DecoderStbVorbisCursor::SetWholeReadLimit(-1);
  }
  // The decoder cursor reads through stream_ and has to go first. Exactly one of the two streams
  // exists, and the byte cursor must return to the one that made it. The members, bytes_ among
  // them, are released after this body.
  ~SourcedCursor() {
    decoder_.DestroyCursor(cursor_);
    if (memory_) memory_->DestroyCursor(stream_);
    if (file_) file_->DestroyCursor(stream_);
  }
  DecoderStbVorbisCursor* operator->() { return cursor_; }
  DecoderStbVorbisCursor& operator*() { return *cursor_; }

 private:
  // Held by reference; the factory must outlive this object, as the fixture's member does.
  DecoderStbVorbisFactory& decoder_;
  std::string bytes_;
  std::unique_ptr<StreamMemoryBuffer> memory_;
  std::unique_ptr<StreamCFile> file_;
  StreamCursorInterface* stream_ = nullptr;
  DecoderStbVorbisCursor* cursor_ = nullptr;
};

// A looping stream rewinds in the call that reaches its end, so a caller that only decodes never
// gets an empty answer at the loop point, from either source; every pass delivers the stream.
TEST_F(WuxVorbis, ALoopRewindsInTheCallThatReachesTheEnd) {
  const std::string ogg = ReadFileBytes(Path("loop.ogg"));
  const std::string reference = ReadFileBytes(Path("loop.ref"));
  for (Source source : {Source::kMemory, Source::kFedFile}) {
    SCOPED_TRACE(source == Source::kMemory ? "memory" : "fed file");
    SourcedCursor cursor(decoder_, ogg, source, Path("loop-source.ogg"));
    // Makes sure the limit took effect; otherwise both rounds could test the same way of reading.
    ASSERT_EQ(cursor->IsFedInPieces(), source == Source::kFedFile);
    ASSERT_EQ(cursor->GetSampleCount(), 44100u);
    cursor->SetLoop(true);
    // Calls of 4410 frames meet the end of the 44100 frames exactly.
    std::vector<char> buffer(4410 * 4);
    std::string passes;
    // Ten calls of 4410 frames make one pass, so 30 make three. HasData is deliberately not asked,
    // and the size check below holds only if each call fills its buffer of 17640 bytes.
    for (int call = 0; call < 30; ++call) {
      const int32_t got = cursor->Decode(buffer.data(), static_cast<int32_t>(buffer.size()));
      ASSERT_GT(got, 0) << "call " << call;
      passes.append(buffer.data(), got);
    }
    ASSERT_EQ(passes.size(), reference.size() * 3);
    EXPECT_LE(MaxDifference(passes, reference + reference + reference), 1);
  }
}

// A refused seek leaves the position where it was; a rewind after the end without loop (the
// voice's Reset when a sound is played again) delivers the whole stream once more.
TEST_F(WuxVorbis, ARefusedSeekKeepsThePositionAndARewindReplaysAnEndedStream) {
  const std::string ogg = ReadFileBytes(Path("stereo44100.ogg"));
  const std::string reference = ReadFileBytes(Path("stereo44100.ref"));
  for (Source source : {Source::kMemory, Source::kFedFile}) {
    SCOPED_TRACE(source == Source::kMemory ? "memory" : "fed file");
    SourcedCursor cursor(decoder_, ogg, source, Path("seek-source.ogg"));
    std::vector<char> buffer(1000 * 4);
    std::string first;
    // Stops at about half the stream, so that the refused seeks below meet a position in the
    // middle that a hidden rewind would lose.
    while (first.size() < reference.size() / 2) {
      const int32_t got = cursor->Decode(buffer.data(), static_cast<int32_t>(buffer.size()));
      ASSERT_GT(got, 0);
      first.append(buffer.data(), got);
    }
    EXPECT_EQ(cursor->Seek(100), -1);
    // Widened to 64 bits before the addition, so that the position one past the end cannot wrap
    // around in the 32-bit count.
    EXPECT_EQ(cursor->Seek(int64_t{cursor->GetSampleCount()} + 1), -1);
    // Continues from where the first loop stopped. Both parts together equal the reference only if
    // neither seek moved the position.
    first += DecodeAll(*cursor);
    EXPECT_LE(MaxDifference(first, reference), 1);
    EXPECT_FALSE(cursor->HasData());
    char spare[64];
    EXPECT_EQ(cursor->Decode(spare, sizeof(spare)), 0);

    // The cursor has already reported its end. Reset must clear that as well as the position, or
    // HasData would stay false.
    cursor->Reset();
    EXPECT_TRUE(cursor->HasData());
    EXPECT_LE(MaxDifference(DecodeAll(*cursor), reference), 1);
  }
}

// A cut stream has one length whichever source it is read from: its last page's granule position,
// a cut page counting with its own; no source delivers more than that, and a stream cut inside its
// first audio page still opens.
TEST_F(WuxVorbis, ACutStreamHasOneLengthFromEverySource) {
  const std::string good = ReadFileBytes(Path("long.ogg"));
  const size_t audioStart = good.find("OggS", good.find("OggS", 1) + 1);
  // The search starts one byte further on so that it does not find the first audio page again.
  const size_t secondAudio = good.find("OggS", audioStart + 1);
  ASSERT_NE(secondAudio, std::string::npos);
  struct Case {
    const char* why;
    std::string bytes;
  };
  // The second cut keeps half of the first audio page: with pages at 4000 and 8000 the file would
  // end at 6000. The third ends exactly where the second audio page would begin, with no partial
  // page left.
  const Case cases[] = {
      {"cut in half", good.substr(0, good.size() / 2)},
      {"cut inside the first audio page", good.substr(0, (audioStart + secondAudio) / 2)},
      {"cut just after a page", good.substr(0, secondAudio)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    uint32_t lengths[2] = {0, 0};
    for (Source source : {Source::kMemory, Source::kFedFile}) {
      SourcedCursor cursor(decoder_, c.bytes, source, Path("cut-source.ogg"));
      ASSERT_TRUE(cursor->IsOpen()) << (source == Source::kMemory ? "memory" : "fed file");
      const uint32_t length = cursor->GetSampleCount();
      lengths[source == Source::kMemory ? 0 : 1] = length;
      // The file is stereo with 16 bits, so 4 bytes make a frame.
      const size_t frames = DecodeAll(*cursor).size() / 4;
      EXPECT_GT(frames, 0u);
      // Fewer frames than reported are fine: a cut page counts with its full granule position, but
      // part of its packets is gone.
      EXPECT_LE(frames, length) << "delivered more than reported";
      EXPECT_FALSE(cursor->HasData());
    }
    EXPECT_EQ(lengths[0], lengths[1]);
  }
}

TEST_F(WuxVorbis, FedInPiecesFromAFile) {
  // Holds for all cursors made up to the end of the test, where it is put back for the tests that
  // follow.
  DecoderStbVorbisCursor::SetWholeReadLimit(0);
  // Opens, decodes and closes one file and reports through fed whether the cursor was both open
  // and reading in pieces. The early return leaves fed untouched, and its marker text cannot be
  // mistaken for the empty output of a refused stream.
  auto decodeFile = [&](const std::string& path, bool loop, size_t limit, bool* fed) {
    StreamCFile file(path.c_str());
    StreamCursorInterface* bytes = file.CreateNewCursor();
    if (!bytes) return std::string("<no cursor>");
    auto* cursor = static_cast<DecoderStbVorbisCursor*>(decoder_.CreateNewCursor(bytes));
    *fed = cursor->IsFedInPieces() && cursor->IsOpen();
    cursor->SetLoop(loop);
    const std::string out = DecodeAll(*cursor, 4096 + 4, limit);
    decoder_.DestroyCursor(cursor);
    file.DestroyCursor(bytes);
    return out;
  };
  bool fed = false;
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.name);
    const std::string reference = ReadFileBytes(Path(f.name + ".ref"));
    EXPECT_LE(MaxDifference(decodeFile(Path(f.name + ".ogg"), false, 1 << 26, &fed), reference), 1);
    EXPECT_TRUE(fed);
  }
  const std::string loopReference = ReadFileBytes(Path("loop.ref"));
  // A looping cursor has no end of its own, so limit stops it after two passes; the few bytes
  // beyond them are cut off next.
  std::string twice = decodeFile(Path("loop.ogg"), true, loopReference.size() * 2, &fed);
  twice.resize(loopReference.size() * 2);
  EXPECT_LE(MaxDifference(twice, loopReference + loopReference), 1);

  testing::WriteFile(Path("chained.ogg"), ReadFileBytes(Path("stereo44100.ogg")) + ReadFileBytes(Path("other.ogg")));
  EXPECT_LE(MaxDifference(decodeFile(Path("chained.ogg"), false, 1 << 26, &fed), ReadFileBytes(Path("stereo44100.ref"))), 1);

  std::string damaged = ReadFileBytes(Path("long.ogg"));
  const size_t audioStart = damaged.find("OggS", damaged.find("OggS", 1) + 1);
  // The search for the last page runs again on each round but keeps finding the same one, since
  // only bytes in front of it change.
  for (size_t i = audioStart + 28; i < damaged.rfind("OggS"); ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
  testing::WriteFile(Path("damaged.ogg"), damaged);
  {
    // Fed in pieces the library finds the intact last page again on every round: a loop that
    // delivers bytes, never one that spins on empty answers.
    StreamCFile file(Path("damaged.ogg").c_str());
    StreamCursorInterface* bytes = file.CreateNewCursor();
    DecoderCursorInterface* cursor = decoder_.CreateNewCursor(bytes);
    cursor->SetLoop(true);
    std::vector<char> buffer(4096);
    int emptyInARow = 0;
    for (int call = 0; call < 2000 && cursor->HasData(); ++call) {
      emptyInARow = cursor->Decode(buffer.data(), 4096) > 0 ? 0 : emptyInARow + 1;
      ASSERT_LE(emptyInARow, 2);
    }
    decoder_.DestroyCursor(cursor);
    file.DestroyCursor(bytes);
  }
  const std::string good = ReadFileBytes(Path("stereo44100.ogg"));
  testing::WriteFile(Path("cut.ogg"), good.substr(0, good.size() / 2));
  // Only the size is compared here: half a file must end by itself, with less than the full
  // stream.
  EXPECT_LT(decodeFile(Path("cut.ogg"), false, 1 << 26, &fed).size(), ReadFileBytes(Path("stereo44100.ref")).size());
  testing::WriteFile(Path("three-fed.ogg"), ReadFileBytes(Path("three.ogg")));
  // An empty result, not the marker text, shows that a cursor was created and then refused the
  // three channels. fed is true from the earlier files and has to be set to false by this call.
  EXPECT_EQ(decodeFile(Path("three-fed.ogg"), false, 1 << 26, &fed), "");
  EXPECT_FALSE(fed);
  DecoderStbVorbisCursor::SetWholeReadLimit(-1);
  DestroyFileSystem();
}

}  // namespace
}  // namespace wux
