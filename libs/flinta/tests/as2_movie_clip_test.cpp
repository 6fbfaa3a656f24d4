// The MovieClip methods of ActionScript 2, called through table 1 on clips of written movies.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "libs/flinta/as_display_objects.h"
#include "libs/flinta/canvas.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/tests/as2_call_support.h"
#include "libs/flinta/tests/sprite_test_support.h"

namespace flinta {
namespace {

using testing::num;
using testing::obj;
using testing::show;
using testing::str;

// Runs MovieClip methods on a small movie that is written as SWF tags in memory, read back and
// instantiated. rootClip builds the movie, makes its root the player's current one and returns the
// root clip; call then finds a method by name on a clip and invokes it. The tests check the
// returned value and also the native state behind it, such as frames, display list, canvas and
// drag state. Clips made by a script call come back as values and are cast to Sprite to be used
// further.
class AS2MovieClipTest : public testing::TimelineTest {
 protected:
  // A root of three frames (label "intro" on frame 3) whose clip has a rectangle at depth 1
  // and exports the clip "bar".
  Sprite* rootClip() {
    SwfBitWriter inner;
    inner.tag(26, place(1, 2).second).tag(1, {});
    testing::SwfMovie m;
    // Has to agree with the tags below, where tag 1 closes a frame and occurs three times at the
    // top level.
    m.frameCount = 3;
    // The sprite is defined as character 20 before the export gives that id the name "bar", under
    // which attachMovie finds it.
    m.tags.tag(kTagDefineSprite, testing::spriteBody(20, 1, inner.bytes()));
    m.tags.tag(kTagExportAssets, testing::namedIdsBody({{20, "bar"}}));
    m.tags.tag(26, place(1, 1).second).tag(1, {}).tag(1, {});
    // The label comes after the second frame is closed and before the third is, so it belongs to
    // frame 3, which is index 2 for getCurrentFrame.
    m.tags.tag(43, frameLabelBody("intro")).tag(1, {});
    MovieDefImpl* def = read(m.build(false));
    // The rectangles go into the definition before it is instantiated, so the placements in the
    // first frame find their characters.
    addRects(def);
    Root* root = instance(def);
    player->setRoot(root);
    return root->getRootMovie();
  }
  static testing::Bytes frameLabelBody(const char* label) {
    // The range leaves out the terminating zero, which the tag body needs and which is therefore
    // added: "intro" becomes 6 bytes.
    testing::Bytes b(label, label + std::strlen(label));
    b.push_back(0);
    return b;
  }
  ASValue call(Sprite* clip, const char* method, const std::vector<ASValue>& args) {
    return testing::callMember(player.get(), clip, method, args);
  }
  using SwfBitWriter = testing::SwfBitWriter;
};

TEST_F(AS2MovieClipTest, GotosAndFrames) {
  struct Case {
    const char* why;
    std::function<void(Sprite*)> setUp;
    const char* method;
    std::vector<ASValue> args;
    int frame;
    int playState;
    const char* log;
  };
  // Scripts count frames from 1 and getCurrentFrame from 0, so "3" lands on 2. The NaN and boolean
  // rows stop the clip first: gotoAndPlay would set it playing, so a clip still stopped on frame 0
  // shows that the call had no effect. A null log here means that messages are not checked.
  const std::vector<Case> cases = {
      {"a frame number as text", nullptr, "gotoAndPlay", {str("3")}, 2, Sprite::kPlaying, nullptr},
      {"a frame number", nullptr, "gotoAndPlay", {num(2)}, 1, Sprite::kPlaying, nullptr},
      {"a label", nullptr, "gotoAndStop", {str("intro")}, 2, Sprite::kStopped, nullptr},
      {"NaN does nothing", [](Sprite* c) { c->setPlayState(Sprite::kStopped); }, "gotoAndPlay",
       {ASValue(std::nan(""))}, 0, Sprite::kStopped, nullptr},
      {"a boolean does nothing", [](Sprite* c) { c->setPlayState(Sprite::kStopped); }, "gotoAndPlay",
       {ASValue(true)}, 0, Sprite::kStopped, nullptr},
      {"no argument", nullptr, "gotoAndStop", {}, 0, Sprite::kPlaying, "error: sprite_goto_and_stop needs one arg\n"},
      {"next frame on the last frame only stops", [](Sprite* c) { c->gotoFrame(2); }, "nextFrame", {}, 2,
       Sprite::kStopped, nullptr},
      {"previous frame", [](Sprite* c) { c->gotoFrame(2); }, "prevFrame", {}, 1, Sprite::kStopped, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new movie for each row, so the frame and play state left by one row do not become the
    // start of the next.
    Sprite* clip = rootClip();
    if (c.setUp) c.setUp(clip);
    host.lines.clear();
    call(clip, c.method, c.args);
    EXPECT_EQ(clip->getCurrentFrame(), c.frame);
    EXPECT_EQ(clip->getPlayState(), c.playState);
    if (c.log) {
      EXPECT_TRUE(logged(c.log));
    }
  }
}

TEST_F(AS2MovieClipTest, DepthsAndChildren) {
  Sprite* clip = rootClip();
  ASValue a = call(clip, "createEmptyMovieClip", {str("a"), num(3)});
  // Checks the class before the static_cast below, which would not notice a wrong type.
  ASSERT_TRUE(a.toObject() && a.toObject()->is(2));
  auto* aClip = static_cast<Sprite*>(a.toObject());
  EXPECT_EQ(show(call(aClip, "getDepth", {})), "3");
  // The highest depth in use is 3, taken by the new clip, so the next one is 4.
  EXPECT_EQ(show(call(clip, "getNextHighestDepth", {})), "4");
  EXPECT_EQ(call(clip, "getInstanceAtDepth", {num(3)}).toObject(), aClip);
  EXPECT_EQ(show(call(clip, "getInstanceAtDepth", {num(2147483647.0)})), "null") << "beyond the display list";
  EXPECT_EQ(show(call(clip, "getInstanceAtDepth", {ASValue(std::nan(""))})), "null") << "NaN is depth 0";
  // A depth that cannot be used answers null, while too few arguments answer undefined and log a
  // message.
  EXPECT_EQ(show(call(clip, "createEmptyMovieClip", {str("huge"), num(2147483647.0)})), "null");
  EXPECT_EQ(show(call(clip, "createEmptyMovieClip", {str("x")})), "undefined");
  EXPECT_TRUE(logged("createEmptyMovieClip needs 2 args\n"));

  call(aClip, "swapDepths", {num(5)});
  EXPECT_EQ(show(call(aClip, "getDepth", {})), "5") << "to a free depth";
  // From here two clips trade places: a stands at 5 and b at 7; swapDepths(7) puts a at 7 and b at
  // 5.
  ASValue b = call(clip, "createEmptyMovieClip", {str("b"), num(7)});
  auto* bClip = static_cast<Sprite*>(b.toObject());
  call(aClip, "swapDepths", {num(7)});
  EXPECT_EQ(show(call(aClip, "getDepth", {})), "7") << "swapped with the clip there";
  EXPECT_EQ(show(call(bClip, "getDepth", {})), "5");
  // The argument may also be a clip instead of a depth: b stands at 5, so a goes back to 5 and b
  // to 7.
  call(aClip, "swapDepths", {b});
  EXPECT_EQ(show(call(aClip, "getDepth", {})), "5");
  // This clip's parent is a, while b's parent is the root clip. Depths of different parents cannot
  // be traded, so the call ends in a message.
  ASValue inner = call(aClip, "createEmptyMovieClip", {str("inner"), num(1)});
  host.lines.clear();
  call(static_cast<Sprite*>(inner.toObject()), "swapDepths", {b});
  EXPECT_TRUE(logged("MovieClips should have the same parent\n"));
  host.lines.clear();
  call(clip, "swapDepths", {num(1)});
  EXPECT_TRUE(logged("can't do _root.swapDepths\n"));
  host.lines.clear();
  call(aClip, "swapDepths", {ASValue(std::nan(""))});
  EXPECT_TRUE(logged("swapDepths has received invalid arg\n"));

  ASValue attached = call(clip, "attachMovie", {str("bar"), str("copy"), num(9), obj(new ASObject(player.get()))});
  ASSERT_TRUE(attached.toObject());
  EXPECT_EQ(show(call(static_cast<Sprite*>(attached.toObject()), "getDepth", {})), "9");
  // The movie exports no "nothing", so there is no definition to make a clip from.
  EXPECT_EQ(show(call(clip, "attachMovie", {str("nothing"), str("n"), num(10)})), "null");

  // A clip removing itself while its method runs (the call holds it).
  call(bClip, "removeMovieClip", {});
  EXPECT_EQ(clip->displayList().getIndexOf(bClip), -1);

  ASValue field = call(clip, "createTextField", {str("t"), num(11), num(1.9), num(2), num(30), num(10)});
  ASSERT_TRUE(field.toObject());
  EXPECT_EQ(show(call(clip, "createTextField", {str("t"), num(12)})), "null");
  EXPECT_TRUE(logged("createTextField: the number of arguments must be 6\n"));
}

TEST_F(AS2MovieClipTest, DrawingMethods) {
  Sprite* clip = rootClip();
  // 50 percent of 255 is 127.5, cut to 127 rather than rounded to 128.
  call(clip, "beginFill", {num(0xFF0000), num(50)});
  call(clip, "lineTo", {num(10), num(0)});
  call(clip, "lineTo", {num(10), num(10)});
  call(clip, "endFill", {});
  ASSERT_NE(clip->existingGraphics(), nullptr);
  // The canvas exists once something has been drawn. This pointer is good until the clear call at
  // the end, which releases the canvas, so it must not be used after that.
  Canvas* canvas = clip->existingGraphics()->canvas();
  ASSERT_EQ(canvas->workingFillStyles().size(), 1);
  const RGBA fill = canvas->workingFillStyles()[0].color;
  EXPECT_EQ(fill.r, 255);
  EXPECT_EQ(fill.g, 0);
  EXPECT_EQ(fill.a, 127) << "50 percent";
  // A second beginFill adds a style at index 1 and leaves the first one in place.
  call(clip, "beginFill", {num(0x00FF00), num(150)});
  EXPECT_EQ(canvas->workingFillStyles()[1].color.a, 255) << "percent above 100";
  // Widths are stored in twentieths of a pixel: 300 is limited to 255, which gives 5100.
  call(clip, "lineStyle", {num(300), num(0x0000FF), num(50)});
  ASSERT_EQ(canvas->workingLineStyles().size(), 1);
  EXPECT_EQ(canvas->workingLineStyles()[0].width, 255 * 20) << "thickness limited to 255 pixels";
  EXPECT_EQ(canvas->workingLineStyles()[0].color.a, 127);
  // NaN is still an argument, so a second style is added, with width 0. The current line is
  // counted from 1, so 2 means the style at index 1, and 0 is left to mean no line.
  call(clip, "lineStyle", {ASValue(std::nan(""))});
  EXPECT_EQ(canvas->workingLineStyles()[1].width, 0) << "NaN counts as 0";
  EXPECT_EQ(canvas->currentLine(), 2);
  call(clip, "lineStyle", {});
  EXPECT_EQ(canvas->currentLine(), 0) << "no argument: no line";
  EXPECT_EQ(canvas->workingLineStyles().size(), 2);
  ASValue copy = call(clip, "duplicateMovieClip", {str("copy"), num(20)});
  EXPECT_EQ(show(copy), "null") << "the root movie has no parent to hold a copy";
  ASValue child = call(clip, "createEmptyMovieClip", {str("child"), num(1)});
  auto* childClip = static_cast<Sprite*>(child.toObject());
  call(childClip, "beginFill", {num(0x112233)});
  call(childClip, "lineTo", {num(5), num(5)});
  // The copy goes into the child's parent at depth 2. Path count and fill colour are compared on
  // the copy's own graphics, so a copy made without the drawing would fail.
  copy = call(childClip, "duplicateMovieClip", {str("copy"), num(2)});
  ASSERT_TRUE(copy.toObject() && copy.toObject()->is(2));
  auto* copyClip = static_cast<Sprite*>(copy.toObject());
  ASSERT_NE(copyClip->existingGraphics(), nullptr) << "the copy has the drawing";
  EXPECT_EQ(copyClip->existingGraphics()->canvas()->workingPaths().size(),
            childClip->existingGraphics()->canvas()->workingPaths().size());
  EXPECT_EQ(copyClip->existingGraphics()->canvas()->workingFillStyles()[0].color.b, 0x33);
  call(clip, "clear", {});
  EXPECT_EQ(clip->existingGraphics(), nullptr) << "the canvas is released";
}

TEST_F(AS2MovieClipTest, DragAndPoints) {
  Sprite* clip = rootClip();
  Root* root = player->getRoot();
  // The first argument is not a bound; the 0 after it is the left edge. One bound is enough to
  // constrain the drag, and the three missing ones fall back to -9999 or 9999.
  call(clip, "startDrag", {ASValue(true), num(0)});
  const DragState& drag = root->dragState();
  EXPECT_EQ(drag.character.get(), clip);
  EXPECT_TRUE(drag.constrain);
  EXPECT_EQ(drag.xMin, 0);
  EXPECT_EQ(drag.yMin, -9999);
  EXPECT_EQ(drag.xMax, 9999);
  EXPECT_EQ(drag.yMax, 9999);
  call(clip, "stopDrag", {});
  EXPECT_EQ(root->dragState().character.get(), nullptr);

  ASValue a = call(clip, "createEmptyMovieClip", {str("a"), num(1)});
  auto* aClip = static_cast<Sprite*>(a.toObject());
  Matrix moved;
  // The third column of the matrix holds the shift, here 100 across and 50 down.
  moved.m[0][2] = 100;
  moved.m[1][2] = 50;
  aClip->setMatrix(moved);
  smart_ptr<ASObject> point = new ASObject(player.get());
  point->setMember(StringI("x"), num(1));
  point->setMember(StringI("y"), num(2));
  // The result is written back into the same object: (1, 2) shifted by (100, 50) becomes (101,
  // 52). globalToLocal below starts from that point and has to return to x = 1.
  call(aClip, "localToGlobal", {obj(point.get())});
  ASValue x;
  ASValue y;
  point->getMember(StringI("x"), &x);
  point->getMember(StringI("y"), &y);
  EXPECT_EQ(x.toNumber(), 101);
  EXPECT_EQ(y.toNumber(), 52);
  call(aClip, "globalToLocal", {obj(point.get())});
  point->getMember(StringI("x"), &x);
  EXPECT_EQ(x.toNumber(), 1);
  ASValue bounds = call(clip, "getBounds", {});
  ASSERT_TRUE(bounds.toObject());
  ASValue xMin;
  EXPECT_TRUE(bounds.toObject()->getMember(StringI("xMin"), &xMin));
  host.lines.clear();
  EXPECT_EQ(show(call(clip, "hitTest", {})), "false");
  EXPECT_TRUE(logged("hitTest() wrong parameters\n"));
}

// getBounds in the space of another clip: the clip's bounds through its parent's world matrix,
// then through the inverse of the target's; without a target (or itself) in its own space.
TEST_F(AS2MovieClipTest, BoundsInTheSpaceOfAnotherClip) {
  Sprite* clip = rootClip();
  auto* box = static_cast<Sprite*>(call(clip, "attachMovie", {str("bar"), str("box"), num(5)}).toObject());
  auto* target = static_cast<Sprite*>(call(clip, "createEmptyMovieClip", {str("target"), num(6)}).toObject());
  ASSERT_TRUE(box && target);
  Matrix at;
  at.m[0][2] = 30;
  at.m[1][2] = 40;
  // box is only shifted, by (30, 40), so changing between its own space and the root clip's is a
  // plain subtraction in the expected values.
  box->setMatrix(at);
  Matrix scaledAway;
  scaledAway.m[0][0] = 2;
  scaledAway.m[1][1] = 2;
  scaledAway.m[0][2] = 100;
  scaledAway.m[1][2] = 50;
  target->setMatrix(scaledAway);
  auto* inner = static_cast<Sprite*>(call(target, "createEmptyMovieClip", {str("inner"), num(1)}).toObject());
  ASSERT_NE(inner, nullptr);
  Matrix shifted;
  shifted.m[0][2] = -10;
  inner->setMatrix(shifted);
  // The matrices were set directly on the clips, so the world matrices are brought up to date
  // before bounds are converted through them.
  clip->updateWorldMatrix();
  Rect own;
  // These bounds already include box's own shift, which is why the rows for its own space take 30
  // and 40 off again.
  box->getBounds(&own);  // in the root clip's space
  // An empty rectangle would leave nothing meaningful to convert, so the test stops here.
  ASSERT_LT(own.x_min, own.x_max);
  struct Case {
    const char* why;
    std::vector<ASValue> args;
    Rect expected;
  };
  // Into target's space the shift is undone before the scale: x = 120 in the root clip gives (120
  // - 100) / 2 = 10. The inner clip is shifted by -10 inside target, so its inverse adds 10 and
  // the same point is at 20.
  const Case cases[] = {
      {"no target: its own space", {}, {own.x_min - 30, own.x_max - 30, own.y_min - 40, own.y_max - 40}},
      {"itself", {obj(box)}, {own.x_min - 30, own.x_max - 30, own.y_min - 40, own.y_max - 40}},
      {"its parent", {obj(clip)}, own},
      {"a moved and scaled sibling",
       {obj(target)},
       {(own.x_min - 100) / 2, (own.x_max - 100) / 2, (own.y_min - 50) / 2, (own.y_max - 50) / 2}},
      {"a clip inside that sibling",
       {obj(inner)},
       {(own.x_min - 100) / 2 + 10, (own.x_max - 100) / 2 + 10, (own.y_min - 50) / 2, (own.y_max - 50) / 2}},
      {"a value that is no clip: its own space", {num(3)}, {own.x_min - 30, own.x_max - 30, own.y_min - 40, own.y_max - 40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASValue bounds = call(box, "getBounds", c.args);
    ASSERT_TRUE(bounds.toObject());
    ASValue xMin, xMax, yMin, yMax;
    bounds.toObject()->getMember(StringI("xMin"), &xMin);
    bounds.toObject()->getMember(StringI("xMax"), &xMax);
    bounds.toObject()->getMember(StringI("yMin"), &yMin);
    bounds.toObject()->getMember(StringI("yMax"), &yMax);
    // The matrices and their inverses bring rounding errors, so the edges are compared within a
    // small tolerance.
    EXPECT_NEAR(xMin.toNumber(), c.expected.x_min, 1e-3);
    EXPECT_NEAR(xMax.toNumber(), c.expected.x_max, 1e-3);
    EXPECT_NEAR(yMin.toNumber(), c.expected.y_min, 1e-3);
    EXPECT_NEAR(yMax.toNumber(), c.expected.y_max, 1e-3);
  }
}

TEST_F(AS2MovieClipTest, TheConstructorNeedsACurrentRoot) {
  // Must come before rootClip, which installs the root whose absence is tested here.
  EXPECT_EQ(show(testing::callGlobal(player.get(), "MovieClip", {})), "null");
  Sprite* clip = rootClip();
  ASValue made = testing::callGlobal(player.get(), "MovieClip", {});
  ASSERT_TRUE(made.toObject() && made.toObject()->is(2));
  auto* free = static_cast<Sprite*>(made.toObject());
  // The new clip gets the current root clip as its parent although that clip's display list does
  // not contain it; the two checks keep these facts apart.
  EXPECT_EQ(free->getParent(), clip);
  EXPECT_EQ(clip->displayList().getIndexOf(free), -1) << "placed in no list";
}

}  // namespace
}  // namespace flinta
