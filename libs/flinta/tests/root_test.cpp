/*
 * Drives a root movie through its public calls and checks what comes out: frames run per advance,
 * viewport arithmetic, bitmap data whose frame ended, flash variables, garbage collection pacing,
 * local connection messages and advance listeners. The fixture builds a tiny SWF in memory and
 * instantiates it; a test then calls advance or display and reads the root's counters or a log
 * filled by callbacks. The logs, the redraw request, the frame-end hook and the tick source
 * outlive a single test, so tests clear the logs before use and put the hooks back to null
 * afterwards. The local connection fixture derives from the root fixture to reuse its movie
 * builder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "libs/flinta/system.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/tests/sprite_test_support.h"

namespace flinta {
namespace {

using testing::Bytes;
using testing::SwfMovie;

// A child that records the seconds of every advance and keeps asking for more.
class SecondsRecorder : public Character {
 public:
  explicit SecondsRecorder(Player* player) : Character(player, nullptr, -1, kKindCharacter) {}
  void advance(float seconds) override {
    advances.push_back(seconds);
    setNeedsAdvance(true);
  }
  std::vector<float> advances;
};

class RootTest : public testing::TimelineTest {
 protected:
  // SWF headers give the stage size in twips, 20 to a pixel, so 480 x 320 is written as 9600 x
  // 6400. Tag 1 is ShowFrame and has no body; one is written per frame so that the tags agree with
  // the frame count in the header.
  Root* rootOf(double frameRate, int width = 480, int height = 320, int frames = 2) {
    SwfMovie m;
    m.frameRate = frameRate;
    m.width = width * 20;
    m.height = height * 20;
    m.frameCount = frames;
    for (int i = 0; i < frames; ++i) m.tags.tag(1, {});
    return instance(read(m.build(false)));
  }
};

// The bitmap data objects told that their frame ended, in order; the first one draws into itself
// again while it renders when asked to.
std::vector<ASObject*>& framesEnded() {
  static std::vector<ASObject*> list;
  return list;
}
Root* g_redrawIn = nullptr;

// The request is cleared before the root is notified, so only the first object reported draws into
// itself again. Left set, it would make every object queue itself anew on each display and the
// pending count would never reach 0.
void recordFrameEnd(ASObject* bitmapData) {
  framesEnded().push_back(bitmapData);
  if (g_redrawIn) {
    Root* root = g_redrawIn;
    g_redrawIn = nullptr;
    root->notifyBitmapDataRendering(bitmapData);
  }
}

// Follows the pending list through three displays. Notifying first, second, first and null leaves
// two entries, because repeats and null add nothing. The first display reports both in order,
// while the redraw puts one entry on the list for the second display, which reports that one
// alone.
TEST_F(RootTest, BitmapDataDrawnThisFrameRendersWhenTheNextDisplayBegins) {
  framesEnded().clear();
  Root::setBitmapDataFrameEnd(recordFrameEnd);
  Root* root = rootOf(30);
  root->advance(0, 0);
  smart_ptr<ASObject> first(new ASObject(player.get()));
  smart_ptr<ASObject> second(new ASObject(player.get()));
  root->notifyBitmapDataRendering(first.get());
  root->notifyBitmapDataRendering(second.get());
  root->notifyBitmapDataRendering(first.get());
  root->notifyBitmapDataRendering(nullptr);
  EXPECT_EQ(root->pendingBitmapDataCount(), 2) << "each object once";
  EXPECT_TRUE(framesEnded().empty());

  g_redrawIn = root;
  root->display();
  EXPECT_EQ(framesEnded(), (std::vector<ASObject*>{first.get(), second.get()}));
  EXPECT_EQ(root->pendingBitmapDataCount(), 1) << "drawn into while rendering: the next frame's";
  framesEnded().clear();
  root->display();
  EXPECT_EQ(framesEnded(), std::vector<ASObject*>{first.get()});
  EXPECT_EQ(root->pendingBitmapDataCount(), 0);

  weak_ptr<ASObject> watched(second.get());
  root->notifyBitmapDataRendering(second.get());
  // Unregistering and then clearing the local pointer leaves the pending list as the holder of the
  // object. The weak pointer shows the object surviving until display has reported it and dying
  // right after.
  player->unregisterObject(second.get());
  second = nullptr;
  EXPECT_NE(watched.get(), nullptr) << "held until its frame ends";
  root->display();
  EXPECT_EQ(watched.get(), nullptr);
  // The hook is set on the class, not on one root, so it would stay in force for later tests if it
  // were not taken out here.
  Root::setBitmapDataFrameEnd(nullptr);
}

TEST_F(RootTest, TheClockRunsWholeFrames) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* why;
    double rate;
    std::vector<std::pair<float, int>> advances;  // (seconds, catch-up)
    std::vector<int> framesRun;
    // One entry per frame run, not per advance. With catch-up each frame passes on the frame
    // duration, so 0.25 s at rate 16 gives four times 0.0625; without it the single frame passes
    // on that call's own seconds, here 0.25. At rate 0 two calls of 0.5 s make up one frame, and
    // the child sees 0.5, not 1. Left empty, the check is skipped.
    std::vector<float> childSeconds;
    // Time left after the last advance; -1 skips the comparison, as in the rows at 30 frames a
    // second, whose duration has no exact binary form.
    float accumulator;
  } cases[] = {
      {"the first advance runs a frame at once", 16, {{0, 0}}, {1}, {0}, 0.0f},
      {"the first advance runs one frame with catch-up too", 16, {{0, 1}}, {1}, {0.0625f}, 0.0f},
      {"the head start is no backlog: a long first advance with catch-up runs one frame", 16,
       {{0.25f, 1}, {0.25f, 1}}, {1, 4}, {0.0625f, 0.0625f, 0.0625f, 0.0625f, 0.0625f}, 0.0f},
      {"what is left of the head start is no time: one frame's time runs one frame", 30,
       {{1 / 30.0f, 1}, {1 / 30.0f, 1}, {1 / 30.0f, 1}, {1 / 30.0f, 0}, {0.001f, 1}}, {1, 1, 1, 1, 0}, {}, -1},
      {"catch-up runs every whole frame at the frame duration", 16, {{0, 0}, {0.25f, 1}}, {1, 4},
       {0, 0.0625f, 0.0625f, 0.0625f, 0.0625f}, 0.0f},
      {"without catch-up one frame, the rest reduced", 16, {{0, 0}, {0.25f, 0}}, {1, 1}, {0, 0.25f}, 0.0f},
      {"a stall of 5 s runs one frame", 30, {{0, 0}, {5.0f, 0}}, {1, 1}, {0, 5.0f}, -1},
      {"an hour with catch-up runs 30 frames", 30, {{0, 0}, {3600.0f, 1}}, {1, 30}, {}, -1},
      {"negative time counts as 0", 16, {{0, 0}, {-1.0f, 1}}, {1, 0}, {0}, 0.0f},
      {"NaN counts as 0 and the clock goes on", 16, {{0, 0}, {kNaN, 1}, {0.0625f, 0}}, {1, 0, 1}, {0, 0.0625f}, 0.0f},
      {"a header rate of 0 runs at 1 frame a second", 0, {{0, 0}, {0.5f, 0}, {0.5f, 0}}, {1, 0, 1}, {0, 0.5f}, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Root* root = rootOf(c.rate);
    smart_ptr<SecondsRecorder> child = new SecondsRecorder(player.get());
    // The child sits on the root clip's display list, so it is advanced with the frames of that
    // clip and its log shows the seconds handed down.
    root->getRootMovie()->displayList().add(child.get(), 1, true, nullptr, nullptr, nullptr, 0, 0);
    std::vector<int> frames;
    for (const auto& [seconds, catchUp] : c.advances) {
      root->advance(seconds, catchUp);
      frames.push_back(root->framesRunLastAdvance());
    }
    EXPECT_EQ(frames, c.framesRun);
    if (!c.childSeconds.empty()) {
      // A fatal check, because the loop below indexes both vectors by the expected size.
      ASSERT_EQ(child->advances.size(), c.childSeconds.size());
      for (size_t i = 0; i < c.childSeconds.size(); ++i) EXPECT_FLOAT_EQ(child->advances[i], c.childSeconds[i]);
    }
    EXPECT_TRUE(std::isfinite(root->timeAccumulator()));
    // Holds for every row, whatever it expects exactly: less than one frame's time may remain,
    // even after an hour with catch-up, where 30 frames run and the rest of the backlog is
    // dropped.
    EXPECT_LT(root->timeAccumulator(), root->frameDuration());
    if (c.accumulator >= 0) {
      EXPECT_NEAR(root->timeAccumulator(), c.accumulator, 1e-6);
    }
  }
}

TEST_F(RootTest, FrameRatesOutsideOneTo120AreIgnored) {
  Root* root = rootOf(30);
  const struct {
    float fps;
    float duration;
  } cases[] = {{0.5f, 1 / 30.0f}, {121, 1 / 30.0f}, {std::nanf(""), 1 / 30.0f}, {120, 1 / 120.0f}, {1, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fps);
    // Starting each row from 30 makes a refused rate show up as 1/30; otherwise the duration of
    // the previous row would remain. The limits themselves, 1 and 120, are accepted.
    root->setFrameRate(30);
    root->setFrameRate(c.fps);
    EXPECT_FLOAT_EQ(root->frameDuration(), c.duration);
  }
  // A zero rate in the header takes another path than the setter: it is not ignored but replaced
  // by one frame a second in the root, while the definition still reports 0.
  Root* zero = rootOf(0);
  EXPECT_FLOAT_EQ(zero->frameDuration(), 1.0f);
  EXPECT_EQ(zero->getMovieDefinition()->getFrameRate(), 0.0f) << "the definition keeps what it read";
}

class OrientedHandler : public testing::RecordingRenderHandler {
 public:
  explicit OrientedHandler(int orientation) : orientation_(orientation) {}
  int getOrientation() override { return orientation_; }

 private:
  int orientation_;
};

// The movie is 480 x 320. Fit takes the smaller ratio: in 1024 x 640 that is min(2.133, 2) = 2,
// giving 960 x 640 and 64 spare pixels, of which centring puts 32 on the left. Fill takes the
// larger: 320 x 2.133 rounds to 683 rows, 43 too many, so the top lies at -21, and the pixel scale
// is 683/320 = 2.134375. Orientations 1 and 3 compare with a 320 x 480 frame instead.
TEST_F(RootTest, ViewportsByScaleModeAlignmentAndOrientation) {
  const struct {
    const char* why;
    int orientation;
    int width, height, mode;
    // 0 centres; 0x10 and 0x20 push the movie to the left and right edge, 2 and 1 to the top and
    // bottom. The rows show an effect only on the side that has room to spare.
    uint32_t align;
    Root::Viewport movie;
    float pixelScale;
  } cases[] = {
      {"fit, same proportions", 0, 960, 640, 2, 0, {0, 0, 960, 640}, 2},
      {"fit, wider, centred", 0, 1024, 640, 2, 0, {32, 0, 960, 640}, 2},
      {"fit, wider, left", 0, 1024, 640, 2, 0x10, {0, 0, 960, 640}, 2},
      {"fit, wider, right", 0, 1024, 640, 2, 0x20, {64, 0, 960, 640}, 2},
      {"fit, taller, centred", 0, 960, 700, 2, 0, {0, 30, 960, 640}, 2},
      {"fit, taller, top", 0, 960, 700, 2, 2, {0, 0, 960, 640}, 2},
      {"fit, taller, bottom", 0, 960, 700, 2, 1, {0, 60, 960, 640}, 2},
      {"fill crops", 0, 1024, 640, 1, 0, {0, -21, 1024, 683}, 2.134375f},
      {"no scale", 0, 1024, 640, 3, 0, {0, 0, 480, 320}, 1},
      {"stretch", 0, 1024, 640, 0, 0, {0, 0, 1024, 640}, 2.1333333f},
      {"turned 1: the frame's sides exchange", 1, 640, 960, 2, 0, {0, 0, 640, 960}, 2},
      {"turned 3, wider than the turned frame", 3, 700, 960, 2, 0, {30, 0, 640, 960}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    OrientedHandler handler(c.orientation);
    Root* root = rootOf(30);
    root->setAlign(c.align);
    root->setDisplayViewport(0, 0, c.width, c.height, c.mode);
    EXPECT_EQ(root->movieViewport(), c.movie);
    EXPECT_FLOAT_EQ(root->getPixelScale(), c.pixelScale);
  }
  // The handlers above are locals that end with their row, so the fixture's own handler is made
  // current again before anything else renders.
  setRenderHandler(&renderHandler);
}

TEST_F(RootTest, DegenerateAndUnchangedViewportsKeepWhatWasComputed) {
  Root* root = rootOf(30);
  root->setDisplayViewport(0, 0, 1024, 640, 2);
  const Root::Viewport before = root->movieViewport();
  const Matrix stage = root->stageMatrix();
  root->setDisplayViewport(0, 0, 0, 640, 2);
  root->setDisplayViewport(0, 0, 1024, 0, 2);
  EXPECT_EQ(root->movieViewport(), before) << "a zero side divides nothing";
  EXPECT_FLOAT_EQ(root->getPixelScale(), 2);
  EXPECT_TRUE(root->stageMatrix() == stage);

  // Returns to the good rectangle after the two degenerate ones, so that the next call differs
  // from this one in its mode alone.
  root->setDisplayViewport(0, 0, 1024, 640, 2);
  ASValue viewport;
  ASSERT_TRUE(player->getGlobal()->getMember(StringI("Viewport"), &viewport));
  // Kept to compare identity: a recomputation that published a new object under the same name
  // would fail the last check even if its members were equal.
  ASObject* object = viewport.toObject();
  root->setDisplayViewport(0, 0, 1024, 640, 3);
  EXPECT_EQ(root->scaleMode(), 2) << "the same rectangle: nothing is recomputed";
  ASValue again;
  player->getGlobal()->getMember(StringI("Viewport"), &again);
  EXPECT_EQ(again.toObject(), object);
}

// At 1024 x 640 the fit scale is 2 with a 32 pixel bar on each side. Screen x 32 is therefore
// movie x 0, and 992 is (992 - 32) / 2 = 480.
TEST_F(RootTest, TheStageMatrixAndTheViewportObject) {
  Root* root = rootOf(30);
  root->setDisplayViewport(0, 0, 1024, 640, 2);
  Point corner{32, 0};
  root->screenToMovie(corner);
  EXPECT_FLOAT_EQ(corner.x, 0);
  Point far{992, 640};
  root->screenToMovie(far);
  EXPECT_FLOAT_EQ(far.x, 480);
  EXPECT_FLOAT_EQ(far.y, 320);
  root->movieToScreen(far);
  EXPECT_FLOAT_EQ(far.x, 992);

  ASValue viewport;
  ASSERT_TRUE(player->getGlobal()->getMember(StringI("Viewport"), &viewport));
  const struct {
    const char* name;
    // The whole display in movie coordinates, bars included: the left edge is -32 / 2 = -16 and
    // the right edge (1024 - 32) / 2 = 496.
    double value;
  } members[] = {{"xMin", -16}, {"yMin", 0}, {"xMax", 496}, {"yMax", 320}};
  for (const auto& m : members) {
    ASValue v;
    ASSERT_TRUE(viewport.toObject()->getMember(StringI(m.name), &v)) << m.name;
    EXPECT_DOUBLE_EQ(v.toNumber(), m.value) << m.name;
  }

  Point frame{480, 320};
  root->frameToDisplay(frame);
  // Works out to 512 - 16 = 496, the xMax of the viewport object: the frame's right edge lands on
  // the right edge of the display, not of the movie.
  EXPECT_FLOAT_EQ(frame.x, 480 * 1024 / 960.0f - 32 * 480 / 960.0f);
}

// The tangent of half the angle is 0 at 0 degrees and has no finite value at 180, so the limits of
// 1 and 179 keep the focal length finite and positive. NaN ends at the lower limit.
TEST_F(RootTest, FieldOfViewStaysWithinOneTo179) {
  Root* root = rootOf(30);
  const struct {
    float degrees;
    float kept;
  } cases[] = {{55, 55}, {0, 1}, {180, 179}, {-5, 1}, {std::nanf(""), 1}};
  for (const auto& c : cases) {
    root->setFieldOfView(c.degrees);
    EXPECT_FLOAT_EQ(root->getFieldOfView(), c.kept) << c.degrees;
    EXPECT_TRUE(std::isfinite(root->getFocalLength()) && root->getFocalLength() > 0) << c.degrees;
  }
  root->setFieldOfView(90);
  EXPECT_NEAR(root->getFocalLength(), 480, 1e-3);
}

// A name runs up to the next equals sign and its value from there to the next comma. Hence "a=x=y"
// keeps the second sign in the value, and "junk,b" becomes one name, since no equals sign follows
// "junk" before the comma. Text without any equals sign lists no members, so that row only checks
// that the calls go through.
TEST_F(RootTest, FlashVariablesAreSetBeforeTheFirstFrame) {
  const struct {
    const char* text;
    std::vector<std::pair<const char*, const char*>> members;
  } cases[] = {
      {"a=1,b=two", {{"a", "1"}, {"b", "two"}}},
      {"a=x=y", {{"a", "x=y"}}},
      {"a=1,junk,b=2", {{"a", "1"}, {"junk,b", "2"}}},
      {"novalue", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Root* root = rootOf(30);
    root->setFlashVars(String(c.text));
    root->advance(0, 0);
    for (const auto& [name, value] : c.members) {
      ASValue v;
      ASSERT_TRUE(root->getRootMovie()->getMember(StringI(name), &v)) << name;
      EXPECT_STREQ(v.toCStr(), value);
    }
  }
}

// The root clip tells scripts the platform; the global "$version" names the player instead.
TEST_F(RootTest, TheRootClipsVersionIsThePlatformName) {
  Root* root = rootOf(30);
  ASValue version;
  ASSERT_TRUE(root->getRootMovie()->getMember(StringI("$version"), &version));
  EXPECT_STREQ(version.toCStr(), "IPHONE");
  array<ASValue> names;
  root->getRootMovie()->enumerateMembers(&names);
  bool listed = false;
  for (const ASValue& name : names) listed = listed || std::string(name.toCStr()) == "$version";
  EXPECT_TRUE(listed) << "an ordinary member, enumerated";
}

uint64_t fakeNow = 0;
uint64_t fakeStep = 0;
// Every look at the clock moves it on by the step, which lets a test decide how much time a slice
// seems to take without waiting. A step of 0 freezes it.
uint64_t fakeClock() { return fakeNow += fakeStep; }

// A cycle needs both enough new objects and enough time since the previous one. The first starts
// after only 0.2 s, so the 2 s wait applies between cycles. The next waits through 1.0 and 0.9 s
// and starts at 2.1 s, using the 300 objects made earlier. The last row has the time but only 10
// objects, which shows that the count starts over with a cycle.
TEST_F(RootTest, CollectionStartsEveryTwoSecondsAfter256NewObjects) {
  Root* root = rootOf(30);
  std::vector<smart_ptr<ASObject>> kept;
  auto make = [&](int count) {
    for (int i = 0; i < count; ++i) kept.push_back(smart_ptr<ASObject>(new ASObject(player.get())));
  };
  const struct {
    const char* why;
    int newObjects;
    float seconds;
    bool starts;
  } steps[] = {
      {"255 new objects are not enough", 255 - root->newObjectCount(), 0.1f, false},
      {"the 256th starts a cycle", 1, 0.1f, true},
      {"within 2 s no new cycle", 300, 1.0f, false},
      {"still within 2 s", 0, 0.9f, false},
      {"after 2 s a new cycle", 0, 0.2f, true},
      {"after 2 s but too few new objects", 10, 2.5f, false},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.why);
    make(s.newObjects);
    // A change of the stamp across the advance is the sign that a cycle started, even if it also
    // finished within that call.
    const int32_t stamp = player->collectionStamp();
    root->advance(s.seconds, 0);
    EXPECT_EQ(player->collectionStamp() != stamp, s.starts);
  }
}

TEST_F(RootTest, CollectionSlicesEndAtTheBudget) {
  Root* root = rootOf(30);
  std::vector<smart_ptr<ASObject>> kept;
  for (int i = 0; i < 5000; ++i) kept.push_back(smart_ptr<ASObject>(new ASObject(player.get())));
  fakeNow = 0;
  fakeStep = 11;  // each look at the clock passes the 10 ms budget
  setTickSource(fakeClock);
  root->advance(0.1f, 0);
  EXPECT_NE(player->collectionState(), Player::kIdle) << "one batch per slice";
  int slices = 1;
  // Advances of 0 seconds carry the unfinished cycle on, one slice per call. The limit of 100
  // turns a cycle that never ends into a failed check instead of a hang.
  while (player->collectionState() != Player::kIdle && slices < 100) {
    root->advance(0, 0);
    ++slices;
  }
  EXPECT_GE(slices, 5000 / Player::kCollectionBatch);
  EXPECT_EQ(player->collectionState(), Player::kIdle);
  fakeStep = 0;  // a clock that stands still: a cycle runs to its end in one call
  // 300 objects and 2.5 s meet both conditions for a new cycle, 256 objects and 2 s.
  for (int i = 0; i < 300; ++i) kept.push_back(smart_ptr<ASObject>(new ASObject(player.get())));
  const int32_t stamp = player->collectionStamp();
  root->advance(2.5f, 0);
  EXPECT_NE(player->collectionStamp(), stamp);
  EXPECT_EQ(player->collectionState(), Player::kIdle);
  setTickSource(nullptr);
}

}  // namespace
}  // namespace flinta

namespace flinta {
namespace {

std::vector<std::string>& deliveries() {
  static std::vector<std::string> log;
  return log;
}

// Handed to the callback as a raw pointer, so it has to outlive every advance that may deliver a
// message.
struct Answer {
  Root* root;
  int sent = 0;
};

// Records "connection name:first argument".
void recordDelivery(const FunctionCall& call) {
  auto* connection = static_cast<ASLocalConnection*>(call.thisObject);
  deliveries().push_back(std::string(connection->connectionName().c_str()) + ":" +
                         (call.argCount > 0 ? call.arg(0).convertToString().c_str() : ""));
}

// Answers every message with another one to the same connection.
void answerItself(const FunctionCall& call) {
  // Logs first, then queues the reply while delivery is still going on. The counter is raised
  // before use, so the first reply carries 1 and is logged as "echo:1".
  recordDelivery(call);
  auto* answer = static_cast<Answer*>(call.userData);
  LocalConnectionManager::Message reply;
  reply.connectionName = String("echo");
  reply.methodName = String("ping");
  reply.arguments.push_back(ASValue(static_cast<double>(++answer->sent)));
  answer->root->localConnections().send(reply);
}

class LocalConnectionTest : public RootTest {
 protected:
  // A null method gives a connection that has the name but nothing to call. Callers may drop the
  // returned pointer: the tests do, and still expect the messages to arrive.
  smart_ptr<ASLocalConnection> connection(Root* root, const char* name, const char* method, NativeCallback callback,
                                          void* user = nullptr) {
    smart_ptr<ASLocalConnection> c = new ASLocalConnection(player.get(), String(name));
    if (method) {
      smart_ptr<ASObject> function = testing::makeNative(player.get(), callback, user);
      c->setMember(StringI(method), ASValue(function.get()));
    }
    root->localConnections().connect(c.get());
    return c;
  }
  static LocalConnectionManager::Message message(const char* name, const char* method, const char* argument) {
    LocalConnectionManager::Message m;
    m.connectionName = String(name);
    m.methodName = String(method);
    m.arguments.push_back(ASValue(argument));
    return m;
  }
};

// Of the four messages two find a receiver, and the first of them finds two, which gives three log
// entries in sending order. A message with an unknown name or method is dropped, not kept for
// later, so the queue is empty afterwards.
TEST_F(LocalConnectionTest, MessagesReachEveryConnectionOfTheirName) {
  deliveries().clear();
  Root* root = rootOf(30);
  connection(root, "menu", "show", recordDelivery);
  connection(root, "other", "show", recordDelivery);
  connection(root, "menu", "show", recordDelivery);
  connection(root, "menu", nullptr, recordDelivery);  // no such method: skipped
  connection(root, "Menu", "show", recordDelivery);   // names compare byte for byte
  root->localConnections().send(message("menu", "show", "a"));
  root->localConnections().send(message("menu", "hide", "b"));
  root->localConnections().send(message("nobody", "show", "c"));
  root->localConnections().send(message("other", "show", "d"));
  root->advance(0, 0);
  EXPECT_EQ(deliveries(), (std::vector<std::string>{"menu:a", "menu:a", "other:d"}));
  EXPECT_EQ(root->localConnections().queuedCount(), 0);
}

// A reply sent during delivery joins the queue for the next frame. If the same pass delivered it,
// a connection answering itself would keep that one advance going without end.
TEST_F(LocalConnectionTest, AConnectionAnsweringItselfGetsOneMessageAFrame) {
  deliveries().clear();
  Root* root = rootOf(30);
  Answer answer{root};
  connection(root, "echo", "ping", answerItself, &answer);
  root->localConnections().send(message("echo", "ping", "start"));
  root->advance(0, 0);
  EXPECT_EQ(deliveries(), (std::vector<std::string>{"echo:start"}));
  EXPECT_EQ(root->localConnections().queuedCount(), 1) << "the answer waits for the next frame";
  root->advance(1.0f / 30, 0);
  EXPECT_EQ(deliveries(), (std::vector<std::string>{"echo:start", "echo:1"}));
}

// A listener that counts its advances and may take itself or another off the list.
class CountingListener : public ASObject {
 public:
  CountingListener(Player* player, ListenerList* list) : ASObject(player), list_(list) {}
  void advance(float) override {
    ++advances;
    if (removeSelf) list_->remove(this);
    if (removeOther) list_->remove(removeOther);
  }
  int advances = 0;
  bool removeSelf = false;
  ASObject* removeOther = nullptr;

 private:
  ListenerList* list_;
};

// One listener leaves during the walk and one has died before it. The list does not keep its
// entries alive, so the dead one must be skipped and cleared away. The second advance adds no
// time, yet the first listener counts 2: listeners are called even when no frame is due.
TEST_F(LocalConnectionTest, ListenersMayLeaveWhileTheyAreAdvanced) {
  Root* root = rootOf(30);
  ListenerList& list = root->advanceListeners();
  smart_ptr<CountingListener> first = new CountingListener(player.get(), &list);
  smart_ptr<CountingListener> leaving = new CountingListener(player.get(), &list);
  smart_ptr<CountingListener> last = new CountingListener(player.get(), &list);
  smart_ptr<CountingListener> dying = new CountingListener(player.get(), &list);
  leaving->removeSelf = true;
  for (CountingListener* l : {first.get(), leaving.get(), last.get(), dying.get()}) list.add(l);
  player->unregisterObject(dying.get());  // the heap lets go, so the last reference below ends it
  dying = nullptr;
  root->advance(0, 0);
  root->advance(0, 0);
  EXPECT_EQ(first->advances, 2);
  EXPECT_EQ(leaving->advances, 1);
  EXPECT_EQ(last->advances, 2) << "the copy walked on past the one that left";
  EXPECT_EQ(list.count(), 2) << "the dead and the departed entries are gone";
}

}  // namespace
}  // namespace flinta
