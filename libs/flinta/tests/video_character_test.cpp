// The video character: placed from a DefineVideoStream, bound to a net stream by "attachVideo"
// and flash.media.Video's "attachNetStream", advanced, bounded, marked and destroyed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_net.h"
#include "libs/flinta/video_character.h"
#include "libs/flinta/video_stream_def.h"
#include "libs/flinta/tests/as2_call_support.h"
#include "libs/flinta/tests/sprite_test_support.h"

namespace flinta {
namespace {

using testing::callMember;
using testing::obj;
using testing::str;

constexpr int kTagDefineVideoStream = 60;

// DefineVideoStream: id, frame count, width, height, flags (deblocking 1, smoothing), codec 2.
testing::Bytes videoStreamBody(int id, int frames, int width, int height) {
  // The writes follow the tag's field order and make ten bytes. Width and height are 16-bit
  // fields, so 65535 is the largest side a case can use. In the flags byte, smoothing is the
  // lowest bit and deblocking sits above it, which gives 0x03.
  testing::SwfBitWriter w;
  w.u16(static_cast<uint32_t>(id)).u16(static_cast<uint32_t>(frames));
  w.u16(static_cast<uint32_t>(width)).u16(static_cast<uint32_t>(height));
  w.u8(0x03).u8(2);
  return w.bytes();
}

// Rounds to whole pixels, so small floating-point errors from the matrix do not break the text
// comparison. %g keeps six significant digits, enough to print 65535 in full.
std::string describe(const Rect& r) {
  char text[96];
  std::snprintf(text, sizeof text, "(%g, %g, %g, %g)", std::round(r.x_min), std::round(r.x_max), std::round(r.y_min),
                std::round(r.y_max));
  return text;
}

class VideoCharacterTest : public testing::TimelineTest {
 protected:
  // A current root with the video stream 30 of that size placed at depth 1 under the matrix.
  VideoCharacter* placedVideo(int width, int height, const testing::SwfBitWriter::MatrixFields& matrix = {}) {
    // The movie is a single frame that defines character 30 before the place tag refers to it. The
    // display list is read only after the root has advanced. Null comes back unless the list holds
    // exactly one object and it is a video, so callers assert the result instead of relying on a
    // wrong cast.
    testing::PlaceTag p;
    p.type = 26;
    p.depth = 1;
    p.characterId = 30;
    p.hasMatrix = true;
    p.matrix = matrix;
    p.hasName = true;
    p.name = "video";
    root = instance(movie({{{kTagDefineVideoStream, videoStreamBody(30, 10, width, height)},
                            {26, testing::placeObjectBody(p)}}}));
    player->setRoot(root);
    root->advance(0, 0);
    DisplayList& list = root->getRootMovie()->displayList();
    if (list.size() != 1 || !list.at(0)->is(kClassVideo)) return nullptr;
    return static_cast<VideoCharacter*>(list.at(0));
  }
  smart_ptr<ASNetStream> stream() {
    // The object is wrapped in the same expression as the call, so it is held before the call's
    // temporary result goes away. The cast is unchecked and relies on the global NetStream
    // constructor returning a stream.
    return smart_ptr<ASNetStream>(static_cast<ASNetStream*>(testing::callGlobal(player.get(), "NetStream", {}).toObject()));
  }
  // Null until placedVideo sets it, so a test must place a video before it advances the root.
  Root* root = nullptr;
};

TEST_F(VideoCharacterTest, ThePlacedCharacterTakesTheDefinitionsSize) {
  struct Case {
    const char* why;
    int width, height;
    testing::SwfBitWriter::MatrixFields matrix;
    const char* bounds;
  };
  testing::SwfBitWriter::MatrixFields moved;
  // Translations are in twips, 20 to a pixel: 200 and 100 move the 64 x 48 box by 10 and 5 pixels,
  // to (10, 74, 5, 53).
  moved.translateX = 200;
  moved.translateY = 100;
  testing::SwfBitWriter::MatrixFields quarterTurn;
  // The zero scales must be written explicitly, since a matrix without the scale fields means a
  // scale of 1. With skews 1 and -1 a point (x, y) goes to (-y, x), so 64 x 48 covers x from -48
  // to 0 and y from 0 to 64.
  quarterTurn.hasScale = true;
  quarterTurn.scaleX = quarterTurn.scaleY = 0;
  quarterTurn.hasRotate = true;
  quarterTurn.rotateSkew0 = 1;
  quarterTurn.rotateSkew1 = -1;
  const Case cases[] = {
      {"placed at the origin", 64, 48, {}, "(0, 64, 0, 48)"},
      {"moved by (200, 100) twips", 64, 48, moved, "(10, 74, 5, 53)"},
      {"turned a quarter", 64, 48, quarterTurn, "(-48, 0, 0, 64)"},
      {"the widest the field holds", 65535, 1, {}, "(0, 65535, 0, 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    VideoCharacter* video = placedVideo(c.width, c.height, c.matrix);
    ASSERT_NE(video, nullptr) << "a video character, not a generic one";
    EXPECT_TRUE(video->is(kClassCharacter) && video->is(kClassEventDispatcher) && video->is(kClassObject));
    EXPECT_EQ(video->width(), c.width);
    EXPECT_EQ(video->height(), c.height);
    ASSERT_NE(video->getDefinition(), nullptr);
    EXPECT_TRUE(video->getDefinition()->is(kClassVideoStreamDef));
    Rect bounds;
    video->getBounds(&bounds);
    EXPECT_EQ(describe(bounds), c.bounds);
    Rect definitionBounds;
    video->getDefinition()->getBound(&definitionBounds);
    // The definition's bounds start at the origin and ignore the placement matrix, even in the
    // moved and turned cases.
    EXPECT_EQ(describe(definitionBounds), "(0, " + std::to_string(c.width) + ", 0, " + std::to_string(c.height) + ")");
  }
}

TEST_F(VideoCharacterTest, AttachVideoBindsAStreamThatAdvancesWithTheRoot) {
  VideoCharacter* video = placedVideo(64, 48);
  ASSERT_NE(video, nullptr);
  smart_ptr<ASNetStream> s = stream();
  int statusCalls = 0;
  // The callback lambda captures nothing, so it reaches the local count through this static
  // pointer. The pointer is cleared at the end of the test because the count lives on the stack.
  static int* counter = nullptr;
  counter = &statusCalls;
  ASValue onStatus;
  onStatus.setCppFunction([](const FunctionCall&) { ++*counter; });
  s->setMember(StringI("onStatus"), onStatus);

  // A second argument makes the call log an error and bind nothing, even though the first one is a
  // valid stream.
  callMember(player.get(), video, "attachVideo", {obj(s.get()), str("extra")});
  EXPECT_TRUE(logged("attachVideo needs 1 arg\n"));
  EXPECT_EQ(video->stream(), nullptr);
  callMember(player.get(), video, "attachVideo", {obj(s.get())});
  EXPECT_EQ(video->stream(), s.get());

  // Queuing alone does not call onStatus. The event waits in statusEvents until an advance
  // delivers it, and here that advance must travel from the root through the video to the stream.
  s->queueStatusEvent("NetStream.Play.Start", "status");
  root->advance(1.0f / 30, 0);
  EXPECT_EQ(statusCalls, 1) << "the root's advance reached the attached stream";
  EXPECT_TRUE(s->statusEvents.empty());

  callMember(player.get(), video, "attachVideo", {testing::num(3)});
  EXPECT_EQ(video->stream(), nullptr) << "a value that is no stream unbinds";
  s->queueStatusEvent("NetStream.Play.Stop", "status");
  // The stream is still alive through s, but the video no longer passes the advance on, so the
  // count stays at 1.
  root->advance(1.0f / 30, 0);
  EXPECT_EQ(statusCalls, 1);
  counter = nullptr;
}

TEST_F(VideoCharacterTest, TheActionScript3VideoClass) {
  // Switched on before the engine is fetched and its classes are looked up.
  player->setAS3(true);
  AS3Engine& engine = player->as3Engine();
  ASClass* videoClass = engine.getClass(String("flash.media"), String("Video"), true);
  ASSERT_NE(videoClass, nullptr);
  struct Case {
    const char* why;
    std::vector<ASValue> args;
    int width, height;
  };
  // Missing arguments fall back to 320 x 240 one by one, so a lone width of 100 keeps the height
  // of 240. Given sizes clamp to 0 through 65535: -5 becomes 0, and 65536 becomes 65535.
  const std::vector<Case> cases = {
      {"no arguments", {}, 320, 240},
      {"a width", {testing::num(100)}, 100, 240},
      {"both", {testing::num(64), testing::num(48)}, 64, 48},
      {"negative sizes clamp to 0", {testing::num(-5), testing::num(-1)}, 0, 0},
      {"sizes beyond 16 bits clamp", {testing::num(70000), testing::num(65536)}, 65535, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Creation, initialization and the constructor call are separate steps here, so that the
    // constructor can be given each row's arguments.
    smart_ptr<ASObject> object(videoClass->createInstance(player.get()));
    ASSERT_TRUE(object && object->is(kClassVideo));
    videoClass->initializeInstance(object.get());
    ASValue constructor(videoClass->constructor());
    testing::callFunction(player.get(), constructor, object.get(), c.args);
    auto* video = static_cast<VideoCharacter*>(object.get());
    EXPECT_EQ(video->width(), c.width);
    EXPECT_EQ(video->height(), c.height);
    // A video made by script comes from no movie tag, so it has no definition and its id is -1.
    EXPECT_EQ(video->getDefinition(), nullptr);
    EXPECT_EQ(video->getId(), -1);
  }

  smart_ptr<ASObject> object(engine.createObject(String("flash.media"), String("Video")));
  ASSERT_NE(object.get(), nullptr);
  auto* video = static_cast<VideoCharacter*>(object.get());
  smart_ptr<ASNetStream> s(static_cast<ASNetStream*>(engine.createObject(String("flash.net"), String("NetStream"))));
  ASSERT_NE(s.get(), nullptr);
  smart_ptr<ASObject> plain = new ASObject(player.get());
  struct Attach {
    const char* why;
    ASValue argument;
    ASNetStream* expected;
  };
  // The rows run in order on one video. The stream is attached again before the last row so that
  // the non-stream has something to clear. The cast on nullptr makes the argument a null object
  // value.
  const Attach attaches[] = {{"a stream", obj(s.get()), s.get()},
                             {"null clears", ASValue(static_cast<ASObject*>(nullptr)), nullptr},
                             {"a stream again", obj(s.get()), s.get()},
                             {"a non-stream clears", obj(plain.get()), nullptr}};
  for (const Attach& a : attaches) {
    callMember(player.get(), video, "attachNetStream", {a.argument});
    EXPECT_EQ(video->stream(), a.expected) << a.why;
  }
}

TEST_F(VideoCharacterTest, TheStreamIsMarkedAndDroppedWhenCollected) {
  VideoCharacter* video = placedVideo(64, 48);
  ASSERT_NE(video, nullptr);
  smart_ptr<ASNetStream> s = stream();
  video->attachStream(s.get());
  player->startCollection();
  player->markRoots();
  // Called directly on the video, so that the stream's stamp can be checked against the collection
  // in progress.
  video->markReachable();
  EXPECT_EQ(s->stamp(), player->collectionStamp()) << "marked through the video";
  video->clearRefs(player->collectionStamp());
  EXPECT_EQ(video->stream(), s.get()) << "a marked stream stays";
  // The stream carries the current stamp, so passing the next one makes it look unreached without
  // running a second collection. The local s still owns the stream, so this drops the video's
  // reference and does not destroy the object.
  video->clearRefs(player->collectionStamp() + 1);
  EXPECT_EQ(video->stream(), nullptr) << "a stream the collector did not reach is dropped";
  // Runs the collection started above without a time limit, so the test does not leave it pending
  // at its start.
  player->advanceCollection(Player::kNoDeadline);
}

TEST_F(VideoCharacterTest, DestructionReleasesTheStreamAndTheVideoHandler) {
  struct CountingRenderHandler : testing::RecordingRenderHandler {
    void releaseResources() override { ++released; }
    int released = 0;
  };
  weak_ptr<ASObject> watch;
  {
    // Declared first in the block, so it is destroyed last and is still there to count when the
    // video and its stream go.
    CountingRenderHandler counting;
    smart_ptr<VideoCharacter> video = new VideoCharacter(player.get(), nullptr, nullptr, -1);
    smart_ptr<ASNetStream> s = stream();
    watch = s.get();
    video->attachStream(s.get());
    // Removes the player's registration. Once the local pointer is cleared too, the video's
    // reference is what keeps the stream alive, and the weak pointer shows this without adding an
    // owner.
    player->unregisterObject(s.get());
    s = nullptr;
    EXPECT_TRUE(watch.get()) << "the video holds its stream";
    // The video needs the same two steps, unregistering and clearing the local pointer, before it
    // is destroyed. Its stream must then go with it, which empties the weak pointer.
    player->unregisterObject(video.get());
    video = nullptr;
    EXPECT_FALSE(watch.get()) << "destroying the video released the stream";
    EXPECT_EQ(counting.released, 1) << "the stream's video handler told the render handler";
  }
  // No render handler now (the counting one unset it): the handler's destruction skips it.
  ASSERT_EQ(getRenderHandler(), nullptr);
  // Created and dropped at once, so its destructor runs while no render handler is set. The test
  // passes this point simply by not crashing.
  smart_ptr<VideoHandler> handler = new VideoHandler();
  handler = nullptr;
  // Puts the fixture's own handler back, so that the teardown runs with the handler the fixture
  // started with.
  setRenderHandler(&renderHandler);
}

}  // namespace
}  // namespace flinta
