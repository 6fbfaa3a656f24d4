// Movies and sound data written by ffmpeg, read by the player: an MP3 stream sound, a video
// stream and its character, an FLV file a net stream plays, and SWF ADPCM packets whose decoding is compared with ffmpeg's own, sample for sample.

#include <cstdlib>
#include <string>
#include <vector>

#include "libs/flinta/as_net.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tests/as2_call_support.h"
#include "libs/flinta/tests/movie_test_support.h"
#include "libs/flinta/tests/temp_folder.h"
#include "libs/flinta/video_character.h"
#include "libs/flinta/video_stream_def.h"

namespace flinta {
namespace {

using testing::Bytes;
using testing::SwfBitWriter;
using testing::TempFolder;

bool haveTools() { return std::system("command -v ffmpeg >/dev/null 2>&1 && command -v sox >/dev/null 2>&1") == 0; }

class FfmpegMovieTest : public testing::MovieTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, so the base fixture is not set up, and googletest
    // then leaves out the test's body.
    if (!haveTools()) GTEST_SKIP() << "ffmpeg and sox (scripts/install-deps.sh) are needed";
    MovieTest::SetUp();
  }
  // Runs in the temp folder, so the tests can use bare file names. Steps joined with && stop at
  // the first failure, and true means that the whole chain succeeded.
  bool run(const std::string& command) { return std::system(("cd '" + folder.path() + "' && " + command).c_str()) == 0; }
  TempFolder folder;
};

// The audio packets of an FLV file (the bytes after each audio tag's format byte).
std::vector<Bytes> flvAudioPackets(const Bytes& flv) {
  std::vector<Bytes> packets;
  size_t at = 9 + 4;
  while (at + 11 <= flv.size()) {
    const int type = flv[at];
    // The size is 24 bits, high byte first, and counts neither the 11-byte tag header nor the 4
    // bytes after the data. With size 5 at offset 13, the data is bytes 24 to 28, the packet kept
    // is 25 to 28, and the next tag starts at 33.
    const size_t size = (size_t{flv[at + 1]} << 16) | (flv[at + 2] << 8) | flv[at + 3];
    // A tag that runs past the end of the file ends the walk, which keeps the copy below in range.
    if (at + 11 + size > flv.size()) break;
    if (type == 8 && size > 1) packets.emplace_back(flv.begin() + at + 12, flv.begin() + at + 11 + size);
    at += 11 + size + 4;
  }
  return packets;
}

// Most significant bit first.
struct BitCursor {
  const Bytes& bytes;
  size_t bit = 0;
  size_t left() const { return bytes.size() * 8 - bit; }
  // The caller must first see that left() is above 0. Bit 10, for example, is in byte 1 and is
  // shifted down by 5.
  uint32_t take() {
    const uint32_t v = (bytes[bit >> 3] >> (7 - (bit & 7))) & 1;
    ++bit;
    return v;
  }
};

TEST_F(FfmpegMovieTest, AdpcmPacketsDecodeAsFfmpegDecodesThem) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    // Both rounds share one fixture: without this the stereo round would also find the mono sound
    // and fail the check for exactly one.
    sound.sounds.clear();
    const std::string c = std::to_string(channels);
    ASSERT_TRUE(run("sox -n -r 22050 -b 16 -c " + c + " tone" + c + ".wav synth 0.6 sine 440 sine 660 && " +
                    "ffmpeg -loglevel error -y -i tone" + c + ".wav -c:a adpcm_swf -f flv tone" + c + ".flv && " +
                    "ffmpeg -loglevel error -y -i tone" + c + ".flv -f s16le -acodec pcm_s16le ref" + c + ".raw"));
    const std::vector<Bytes> packets = flvAudioPackets(folder.read("tone" + c + ".flv"));
    ASSERT_GT(packets.size(), 1u);
    const Bytes reference = folder.read("ref" + c + ".raw");
    const int frames = static_cast<int>(reference.size() / 2 / channels);
    // One packet holds one block: its code size, then the block's bits and padding to a byte.
    const size_t blockBits = static_cast<size_t>(channels) * (22 + 4095 * 4);
    // A block has, per channel, a 16-bit first sample, a 6-bit step index and 4095 codes of 4
    // bits. Mono gives 16402 bits; with the 2 bits of code size that is 16404, so a 2051-byte
    // packet ends in 4 bits of padding.
    SwfBitWriter body;
    body.ub(2, 2);
    for (const Bytes& packet : packets) {
      BitCursor bits{packet};
      EXPECT_EQ(bits.take() << 1 | bits.take(), 2u) << "4-bit codes";
      // The SWF body has the code size once, and its blocks follow each other without alignment.
      // So each packet's own code size and padding are left out; otherwise the second block would
      // start at the wrong bit. The left() test ends a packet that is shorter than a full block.
      for (size_t n = 0; n < blockBits && bits.left() > 0; ++n) body.ub(bits.take(), 1);
    }
    SwfBitWriter tags;
    tags.tag(kTagDefineSound, testing::defineSoundBody(1, 1, 2, true, channels == 2, static_cast<uint32_t>(frames), body.bytes()));
    readTags(tags);
    ASSERT_EQ(sound.sounds.size(), 1u);
    EXPECT_EQ(sound.sounds[0].format, SoundHandler::kFormatNative16);
    EXPECT_EQ(sound.sounds[0].data.size(), reference.size());
    // Compared inside EXPECT_TRUE, so a mismatch does not print both whole buffers.
    EXPECT_TRUE(sound.sounds[0].data == reference) << "sample for sample";
  }
}

TEST_F(FfmpegMovieTest, Mp3StreamSoundGathersTheBlocks) {
  ASSERT_TRUE(run("sox -n -r 22050 -b 16 -c 1 tone.wav synth 0.5 sine 440 && "
                  "ffmpeg -loglevel error -y -i tone.wav -c:a libmp3lame -f swf stream.swf"));
  const Bytes file = folder.read("stream.swf");
  ASSERT_GT(file.size(), 8u);
  EXPECT_EQ(file[3], 4) << "a version-4 movie";
  MovieDefImpl* def = read(file, "stream.swf");
  ASSERT_EQ(sound.sounds.size(), 1u);
  const auto& stream = sound.sounds[0];
  EXPECT_EQ(stream.format, 2);
  EXPECT_EQ(stream.sampleRate, 22050);
  // 2205 is 22050 / 10, a tenth of a second of sound, and not the tone's 11025 samples.
  EXPECT_EQ(stream.sampleCount, 2205);
  EXPECT_GE(def->streamSoundStartFrame, 0);
  EXPECT_TRUE(logged("hit stream-end tag")) << "the header claims far more than the file holds";
  // MP3 frames laid end to end form a playable file, so ffmpeg can decode what was gathered and
  // the sample count shows whether blocks were lost.
  folder.write("gathered.mp3", stream.data);
  ASSERT_TRUE(run("ffmpeg -loglevel error -y -i gathered.mp3 -f s16le -acodec pcm_s16le gathered.raw"));
  const size_t samples = folder.read("gathered.raw").size() / 2;
  EXPECT_GE(samples, 11025u) << "the whole tone";
  // An MP3 frame at this rate holds 576 samples, so the margin is a little over three frames.
  EXPECT_LT(samples, 11025u + 2000) << "and the encoder's padding";
}

TEST_F(FfmpegMovieTest, VideoStreamDefinition) {
  ASSERT_TRUE(run("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v flv1 -f swf video.swf"));
  MovieDefImpl* def = read(folder.read("video.swf"), "video.swf");
  VideoStreamDef* video = nullptr;
  for (int id = 0; id < 16 && !video; ++id) {
    CharacterDef* found = def->getCharacterDef(id);
    // ffmpeg chooses the character's id, hence the search. The is() test must come before the
    // static_cast, which checks nothing itself.
    if (found && found->is(kClassVideoStreamDef)) video = static_cast<VideoStreamDef*>(found);
  }
  ASSERT_NE(video, nullptr) << log();
  EXPECT_EQ(video->frameCount(), 10);
  EXPECT_EQ(video->width, 64);
  EXPECT_EQ(video->height, 48);
  EXPECT_EQ(video->codec, 2);
  EXPECT_FALSE(video->framePending(0)) << "its frames were seen";
}

TEST_F(FfmpegMovieTest, VideoFramesMoveTheCharacterWithTheirRatio) {
  ASSERT_TRUE(run("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v flv1 -f swf video.swf"));
  MovieDefImpl* def = read(folder.read("video.swf"), "video.swf");
  smart_ptr<Root> root(def->createInstance());
  ASSERT_NE(root.get(), nullptr);
  Sprite* clip = root->getRootMovie();
  ASSERT_EQ(clip->displayList().size(), 1) << log();
  // Kept to compare addresses: the same object must stay in place through all ten steps, the wrap
  // to frame 0 included.
  Character* video = clip->displayList().at(0);
  const int depth = video->getDepth();
  EXPECT_STREQ(video->getName().c_str(), "video");
  // One advance ahead of the count, after which the loop expects its first step to land on frame
  // 1. At 10 frames per second, 0.1 s is one frame.
  clip->advance(0.1f);
  for (int frame = 1; frame <= 10; ++frame) {
    SCOPED_TRACE(frame);
    clip->advance(0.1f);
    const int expected = frame % 10;
    EXPECT_EQ(clip->getCurrentFrame(), expected);
    ASSERT_EQ(clip->displayList().size(), 1);
    EXPECT_EQ(clip->displayList().at(0), video) << "moved, never replaced or removed";
    EXPECT_EQ(video->getDepth(), depth);
    // Frame 3 expects 3 / 65535, a 16-bit ratio scaled to the range 0 to 1. The ratio is not
    // checked on frame 0, which the tenth step reaches by wrapping.
    if (expected > 0) {
      EXPECT_FLOAT_EQ(video->getRatio(), static_cast<float>(expected) / 65535.0f);
    }
  }
}

TEST_F(FfmpegMovieTest, TheVideoCharacterBindsAStreamAndAdvancesIt) {
  ASSERT_TRUE(run("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v flv1 -f swf video.swf"));
  MovieDefImpl* def = read(folder.read("video.swf"), "video.swf");
  smart_ptr<Root> root(def->createInstance());
  ASSERT_NE(root.get(), nullptr);
  player->setRoot(root.get());
  Sprite* clip = root->getRootMovie();
  ASSERT_EQ(clip->displayList().size(), 1) << log();
  Character* placed = clip->displayList().at(0);
  ASSERT_TRUE(placed->is(kClassVideo)) << "the definition placed a video character";
  auto* video = static_cast<VideoCharacter*>(placed);
  Rect bounds;
  video->getBounds(&bounds);
  EXPECT_EQ(bounds, (Rect{0, 64, 0, 48}));

  // This reference keeps the net stream alive; the raw pointer below is only a typed view of the
  // same object.
  smart_ptr<ASObject> object(testing::callGlobal(player.get(), "NetStream", {}).toObject());
  auto* stream = static_cast<ASNetStream*>(object.get());
  ASValue attachVideo;
  ASSERT_TRUE(video->getMember(StringI("attachVideo"), &attachVideo));
  // The call with too many arguments comes first, while nothing is attached, so a null stream
  // afterwards shows that it bound nothing.
  testing::callFunction(player.get(), attachVideo, video, {ASValue(object.get()), ASValue(1.0)});
  EXPECT_TRUE(logged("attachVideo needs 1 arg\n"));
  EXPECT_EQ(video->stream(), nullptr);
  testing::callFunction(player.get(), attachVideo, video, {ASValue(object.get())});
  EXPECT_EQ(video->stream(), stream);
  stream->queueStatusEvent("NetStream.Play.Start", "status");
  root->advance(0.1f, 0);
  EXPECT_TRUE(stream->statusEvents.empty()) << "advancing the root advanced the attached stream";
}

TEST_F(FfmpegMovieTest, NetStreamPlayReadsTheStartOfAnFlvFile) {
  ASSERT_TRUE(run("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v flv1 -f flv clip.flv"));
  const Bytes flv = folder.read("clip.flv");
  ASSERT_GE(flv.size(), 4u);
  EXPECT_EQ(std::string(flv.begin(), flv.begin() + 4), std::string("FLV\x01"));
  // The folder is given with its closing slash, and play gets a bare name; the url checked below
  // is the two joined.
  player->setWorkingFolder((folder.path() + "/").c_str());
  smart_ptr<ASObject> object(testing::callGlobal(player.get(), "NetStream", {}).toObject());
  auto* stream = static_cast<ASNetStream*>(object.get());
  testing::callMember(player.get(), stream, "play", {ASValue("clip.flv")});
  EXPECT_EQ(std::string(stream->url.c_str()), folder / "clip.flv");
  EXPECT_EQ(stream->readerBytes(), 4) << "the reader read the signature";
  EXPECT_EQ(testing::show(ASValue(stream->time)), "0") << "and decoded nothing";
  EXPECT_EQ(folder.read("clip.flv"), flv) << "the file is only read";
}

}  // namespace
}  // namespace flinta
