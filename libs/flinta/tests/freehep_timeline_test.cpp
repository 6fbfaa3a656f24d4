// A timeline written tag by tag with FreeHEP's tag classes (a small Java program compiled by the
// test): shapes, a four-frame sprite that places, moves with a new matrix, replaces and removes at
// one depth, a nested sprite, an export for attachMovie and a background colour. The same program
// draws every frame's expected picture with Java2D from the same shapes and matrices; after n
// advances the root drawn through the GL reference handler reads back equal to picture n away
// from the shapes' edges. The program also gives, frame by frame, Java2D's bounds of the sprite
// and of its nested clip and which points lie on a shape: the player's getBounds and hitTest of
// the same nested clips answer the same.

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tests/as2_call_support.h"
#include "libs/flinta/tests/listener_test_support.h"
#include "libs/flinta/tests/gl_render_handler.h"
#include "libs/flinta/tests/sprite_test_support.h"
#include "libs/flinta/tests/temp_folder.h"

namespace flinta {
namespace {

using testing::Bytes;

// The Java source is kept as text because SetUp writes it to disk, compiles it and runs it once
// for each test. With the sprite at 8,8, depth 1 covers 8..20 by 8..20 in frame 0. Frame 1 scales
// the width of 12 by 1.5 and then moves it, giving 18..36 by 12..24, and frame 2 shows shape 2 at
// 12..18 by 28..44. The nested square stays at 40..48 by 10..18. The pictures also hold an
// attached square at 42..50 on both axes, which expect.txt leaves out, so only a test that
// compares pictures has to attach that clip.
const char kProgram[] =
    "import org.freehep.graphicsio.swf.*;\n"
    "import java.awt.*;\n"
    "import java.awt.geom.*;\n"
    "import java.awt.image.BufferedImage;\n"
    "import java.io.*;\n"
    "import java.util.Vector;\n"
    "\n"
    "// Writes timeline.swf with FreeHEP's tag classes and frameN.rgba (width, height, RGBA rows), the\n"
    "// picture of frame N drawn with Java2D. Lengths are pixels: FreeHEP writes matrices and bounds\n"
    "// in twips itself, shape edges are given in twips.\n"
    "public class Timeline {\n"
    "  static final int W = 64, H = 64, FRAMES = 4;\n"
    "  static final Color[] COLORS = {null, new Color(255, 0, 0), new Color(0, 0, 255), new Color(0, 160, 0)};\n"
    "  static final int[][] SIZES = {null, {12, 12}, {6, 16}, {8, 8}};\n"
    "  // The sprite's matrix of depth 1 and the shape it shows in each frame (0: removed).\n"
    "  static final int[] SHAPE_AT = {1, 1, 2, 0};\n"
    "  static AffineTransform[] inner() {\n"
    "    AffineTransform moved = AffineTransform.getTranslateInstance(10, 4);\n"
    "    moved.scale(1.5, 1);\n"
    "    return new AffineTransform[] {new AffineTransform(), moved, AffineTransform.getTranslateInstance(4, 20), null};\n"
    "  }\n"
    "  static final double[] SPRITE_AT = {8, 8}, NESTED_AT = {30, 0}, NESTED_SHAPE_AT = {2, 2}, ATTACHED_AT = {40, 40};\n"

    "  static AffineTransform at(double[] p) { return AffineTransform.getTranslateInstance(p[0], p[1]); }\n"
    "  static DefineShape shape(int id) {\n"
    "    int w = SIZES[id][0] * 20, h = SIZES[id][1] * 20;\n"
    "    Vector<SWFShape.Record> r = new Vector<SWFShape.Record>();\n"
    "    r.add(new SWFShape.ShapeRecord(true, 0, 0, 1, 0, 0));\n"
    "    r.add(new SWFShape.EdgeRecord(w, 0));\n"
    "    r.add(new SWFShape.EdgeRecord(0, h));\n"
    "    r.add(new SWFShape.EdgeRecord(-w, 0));\n"
    "    r.add(new SWFShape.EdgeRecord(0, -h));\n"
    "    FillStyleArray fills = new FillStyleArray();\n"
    "    fills.add(new FillStyle(COLORS[id]));\n"
    "    return new DefineShape(id, new Rectangle2D.Double(0, 0, SIZES[id][0], SIZES[id][1]), fills, new LineStyleArray(), new SWFShape(r));\n"
    "  }\n"
    "  static Rectangle2D rect(int id) { return new Rectangle2D.Double(0, 0, SIZES[id][0], SIZES[id][1]); }\n"
    "  static void fill(Graphics2D g, int id, AffineTransform t) {\n"
    "    g.setPaint(COLORS[id]);\n"
    "    g.fill(t.createTransformedShape(new Rectangle2D.Double(0, 0, SIZES[id][0], SIZES[id][1])));\n"
    "  }\n"
    "  public static void main(String[] args) throws Exception {\n"
    "    SWFOutputStream swf = new SWFOutputStream(new FileOutputStream(new File(args[0], \"timeline.swf\")), new Dimension(W, H), 12f, false);\n"
    "    for (int id = 1; id <= 3; ++id) swf.writeTag(shape(id));\n"
    "    Vector<SWFTag> nested = new Vector<SWFTag>();\n"
    "    nested.add(new PlaceObject2(3, 1, at(NESTED_SHAPE_AT)));\n"
    "    nested.add(new ShowFrame());\n"
    "    swf.writeTag(new DefineSprite(10, 1, nested));\n"
    "    AffineTransform[] m = inner();\n"
    "    Vector<SWFTag> frames = new Vector<SWFTag>();\n"
    "    frames.add(new PlaceObject2(1, 1, m[0]));\n"
    "    frames.add(new PlaceObject2(10, 2, at(NESTED_AT)));\n"
    "    frames.add(new ShowFrame());\n"
    "    frames.add(new PlaceObject2(true, 1, -1, m[1], null, -1, null, 0));\n"
    "    frames.add(new ShowFrame());\n"
    "    frames.add(new PlaceObject2(true, 1, 2, m[2], null, -1, null, 0));\n"
    "    frames.add(new ShowFrame());\n"
    "    frames.add(new RemoveObject2(1));\n"
    "    frames.add(new ShowFrame());\n"
    "    swf.writeTag(new DefineSprite(11, FRAMES, frames));\n"
    "    swf.writeTag(new ExportAssets(new int[] {10}, new String[] {\"Nested\"}));\n"
    "    swf.writeTag(new SetBackgroundColor(new Color(30, 60, 90)));\n"
    "    swf.writeTag(new PlaceObject2(11, 1, at(SPRITE_AT)));\n"
    "    for (int f = 0; f < FRAMES; ++f) swf.writeTag(new ShowFrame());\n"
    "    swf.close();\n"
    "    for (int f = 0; f < FRAMES; ++f) {\n"
    "      BufferedImage image = new BufferedImage(W, H, BufferedImage.TYPE_INT_ARGB);\n"
    "      Graphics2D g = image.createGraphics();\n"
    "      g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_OFF);\n"
    "      AffineTransform sprite = at(SPRITE_AT);\n"
    "      if (SHAPE_AT[f] != 0) {\n"
    "        AffineTransform t = new AffineTransform(sprite);\n"
    "        t.concatenate(m[f]);\n"
    "        fill(g, SHAPE_AT[f], t);\n"
    "      }\n"
    "      AffineTransform nestedShape = new AffineTransform(sprite);\n"
    "      nestedShape.concatenate(at(NESTED_AT));\n"
    "      nestedShape.concatenate(at(NESTED_SHAPE_AT));\n"
    "      fill(g, 3, nestedShape);\n"
    "      AffineTransform attached = at(ATTACHED_AT);\n"
    "      attached.concatenate(at(NESTED_SHAPE_AT));\n"
    "      fill(g, 3, attached);\n"
    "      g.dispose();\n"
    "      DataOutputStream out = new DataOutputStream(new BufferedOutputStream(new FileOutputStream(new File(args[0], \"frame\" + f + \".rgba\"))));\n"
    "      out.writeInt(W);\n"
    "      out.writeInt(H);\n"
    "      for (int y = 0; y < H; ++y) {\n"
    "        for (int x = 0; x < W; ++x) {\n"
    "          int argb = image.getRGB(x, y);\n"
    "          out.writeByte((argb >> 16) & 255);\n"
    "          out.writeByte((argb >> 8) & 255);\n"
    "          out.writeByte(argb & 255);\n"
    "          out.writeByte((argb >>> 24) & 255);\n"
    "        }\n"
    "      }\n"
    "      out.close();\n"
    "    }\n"
    "    // expect.txt: per frame the sprite's bounds in the root, the nested clip's in the sprite, and\n"
    "    // whether the centre of every other pixel lies on a shape (0 or 1, rows of W / 2).\n"
    "    PrintWriter expect = new PrintWriter(new File(args[0], \"expect.txt\"));\n"
    "    for (int f = 0; f < FRAMES; ++f) {\n"
    "      AffineTransform sprite = at(SPRITE_AT);\n"
    "      Area covered = new Area();\n"
    "      if (SHAPE_AT[f] != 0) {\n"
    "        AffineTransform t = new AffineTransform(sprite);\n"
    "        t.concatenate(m[f]);\n"
    "        covered.add(new Area(t.createTransformedShape(rect(SHAPE_AT[f]))));\n"
    "      }\n"
    "      AffineTransform inSprite = at(NESTED_AT);\n"
    "      inSprite.concatenate(at(NESTED_SHAPE_AT));\n"
    "      AffineTransform nestedShape = new AffineTransform(sprite);\n"
    "      nestedShape.concatenate(inSprite);\n"
    "      covered.add(new Area(nestedShape.createTransformedShape(rect(3))));\n"
    "      Rectangle2D b = covered.getBounds2D();\n"
    "      Rectangle2D n = inSprite.createTransformedShape(rect(3)).getBounds2D();\n"
    "      expect.println(b.getMinX() + \" \" + b.getMinY() + \" \" + b.getMaxX() + \" \" + b.getMaxY());\n"
    "      expect.println(n.getMinX() + \" \" + n.getMinY() + \" \" + n.getMaxX() + \" \" + n.getMaxY());\n"
    "      StringBuilder hits = new StringBuilder();\n"
    "      for (int y = 0; y < H; y += 2) for (int x = 0; x < W; x += 2) hits.append(covered.contains(x + 0.5, y + 0.5) ? '1' : '0');\n"
    "      expect.println(hits);\n"
    "    }\n"
    "    expect.close();\n"
    "  }\n"
    "}\n";

// GoogleTest builds a new fixture for each test, so each one gets its own folder and its own run
// of the Java program, and what one test writes there cannot reach another.
class FreehepTimelineTest : public testing::TimelineTest {
 protected:
  // Must equal W and H in the Java source, and kFrames must equal FRAMES there. The two sides
  // share no header, so a change to one needs the same change in the other.
  static constexpr int kSize = 64;
  static constexpr int kFrames = 4;

  // A skip or a failed ASSERT in here keeps the test body from running, so the bodies can rely on
  // timeline.swf having been written and on a full set of pictures.
  void SetUp() override {
    // The shell joins both checks with &&, so a missing compiler or a missing jar gives a nonzero
    // status and the test is skipped instead of failed.
    if (std::system("command -v javac >/dev/null 2>&1 && ls /usr/share/java/freehep-graphicsio-swf.jar >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "javac and FreeHEP's jars (scripts/install-deps.sh) are needed";
    }
    TimelineTest::SetUp();
    // The stream is a temporary that closes at the end of this statement, so the source is
    // complete on disk before javac reads it. The file name has to match the public class
    // Timeline.
    std::ofstream(folder / "Timeline.java") << kProgram;
    // Lists the jars, drops names that have a hyphen before a digit, so that a jar also present
    // under a numbered name is not listed twice, and joins the rest with colons. The -- is needed
    // because the grep pattern itself starts with a hyphen. The shell expands this later, when CP
    // is assigned.
    const std::string classPath = "$(ls /usr/share/java/freehep-*.jar | grep -v -- '-[0-9]' | tr '\\n' ':')";
    // After the cd, the dot in the run's class path finds the freshly compiled Timeline.class, and
    // the last dot is args[0], the folder the program writes its output to. The && chain stops at
    // the first step that fails, which the status check then sees.
    const std::string command = "cd '" + folder.path() + "' && CP=" + classPath +
                                " && javac -cp \"$CP\" Timeline.java && java -Djava.awt.headless=true -cp \"$CP:.\" Timeline .";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (int f = 0; f < kFrames; ++f) {
      const Bytes picture = folder.read("frame" + std::to_string(f) + ".rgba");
      // Two four-byte integers for width and height, then four bytes per pixel: 8 + 4 * 64 * 64 =
      // 16392. A picture cut short or of another size ends the setup here.
      ASSERT_EQ(picture.size(), 8u + 4u * kSize * kSize);
      std::vector<RGBA> image;
      // Starts behind the eight header bytes and takes the bytes in the order the program wrote
      // them: red, green, blue, alpha.
      for (size_t i = 8; i + 3 < picture.size(); i += 4) image.push_back(RGBA{picture[i], picture[i + 1], picture[i + 2], picture[i + 3]});
      pictures.push_back(image);
    }
  }
  // Rows lie one after another from the top, so x 2, y 1 is element 66. There is no range check:
  // callers keep both coordinates within 0..63.
  static RGBA at(const std::vector<RGBA>& image, int x, int y) { return image[static_cast<size_t>(y) * kSize + x]; }
  // Within one pixel of a change of colour in the picture.
  static bool nearEdge(const std::vector<RGBA>& image, int x, int y) {
    // Looks at the 3 by 3 block around the pixel. A shape covering columns 8..19 makes 7, 8, 19
    // and 20 count as near the edge, while 9..18 are still compared.
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        // Neighbours outside the picture are passed over, so the picture's own border does not
        // count as a change of colour.
        if (nx < 0 || ny < 0 || nx >= kSize || ny >= kSize) continue;
        if (!(at(image, nx, ny) == at(image, x, y))) return true;
      }
    }
    return false;
  }

  testing::TempFolder folder;
  // Indexed by frame, then by pixel through at(). SetUp fills it in frame order.
  std::vector<std::vector<RGBA>> pictures;
};

TEST_F(FreehepTimelineTest, EachFrameDrawsJava2DsPicture) {
  KOVO_REQUIRE_GL();
  MovieDefImpl* def = read(folder.read("timeline.swf"), "timeline.swf");
  Root* root = instance(def);
  Sprite* clip = root->getRootMovie();
  ASSERT_NE(clip, nullptr);
  // Checked as a value because the pixel comparison cannot show it: there, empty places are
  // expected to be black.
  EXPECT_TRUE(root->getBackgroundColor() == (RGBA{30, 60, 90, 255})) << "SetBackgroundColor";
  // FreeHEP writes export names with a 16-bit length first, whose high zero byte ends the name.
  Sprite* attached = clip->attachMovie(String(""), String("attached"), 5);
  ASSERT_NE(attached, nullptr) << log();
  Matrix placed;
  // The third column of the matrix holds the translation, in pixels. It has to equal ATTACHED_AT
  // in the Java source. With the shape's own offset of 2 inside the clip, the square starts at 42
  // on both axes.
  placed.m[0][2] = 40;
  placed.m[1][2] = 40;
  attached->setMatrix(placed);

  kovo::video::GLES20Driver driver;
  kovo::video::SetCurrentDriver(&driver);
  kovo::video::test::OffscreenWindow window(kSize);
  kovo::video::SetCurrentWindow(&window);
  ASSERT_TRUE(driver.Init(&window));
  {
    // Has a block of its own so that the handler is destroyed while the driver and the window are
    // still the current ones.
    testing::GLRenderHandler handler(driver, kSize);
    for (int frame = 0; frame < kFrames; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      // Picture 0 is compared before the loop's first advance. Each later pass moves on by exactly
      // one frame, which keeps the frame number and the picture index in step.
      if (frame > 0) root->advance(root->frameDuration(), 0);
      // The sprite is the only character the movie's own tags place on the root. Shapes 1 and 2
      // change at depth 1 of the sprite's display list, not of this one.
      Character* sprite = clip->displayList().getCharacterAtDepth(1);
      ASSERT_NE(sprite, nullptr);
      EXPECT_EQ(sprite->getCurrentFrame(), frame);
      // Clearing comes first so that nothing from the previous frame remains where a shape moved
      // away or was removed. The pixels are read after the flush and before the frame ends.
      ASSERT_TRUE(driver.BeginFrame());
      handler.clearScreen();
      clip->display();
      handler.flush();
      const std::vector<uint32_t> pixels = handler.readScreen();
      driver.EndFrame();
      int mismatches = 0;
      for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
          // The comparison below is exact, without a colour tolerance. Only the pixels along
          // edges, where two rasterisers may round differently, are left out.
          if (nearEdge(pictures[frame], x, y)) continue;
          RGBA java = at(pictures[frame], x, y);
          if (java.a == 0) java = RGBA{0, 0, 0, 255};  // Java2D's transparent background, our black
          const uint32_t p = pixels[static_cast<size_t>(y) * kSize + x];
          // The pixel word holds red in its top byte, then green and blue: 0xFF0000FF gives 255,
          // 0, 0. The lowest byte is ignored and alpha is set to 255, to match the opaque colours
          // on the Java side.
          const RGBA mine{static_cast<uint8_t>(p >> 24), static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), 255};
          // The counter goes up for each differing pixel, but only the first five are reported, so
          // a wholly wrong frame does not flood the log. The check after the loops gives the full
          // count.
          if (!(mine == java) && ++mismatches <= 5) {
            ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(mine.r) << " " << int(mine.g) << " " << int(mine.b)
                          << " against " << int(java.r) << " " << int(java.g) << " " << int(java.b);
          }
        }
      }
      EXPECT_EQ(mismatches, 0);
    }
  }
  // Both globals point at locals of this test, so they are cleared before those locals go out of
  // scope.
  kovo::video::SetCurrentDriver(nullptr);
  kovo::video::SetCurrentWindow(nullptr);
}

// Nested clips of the FreeHEP timeline: the sprite's bounds in the root (its shape at depth 1
// moved, scaled, replaced and removed, joined with the nested clip's), the nested clip's bounds in
// the sprite, and the root's hit test at the centre of every other pixel, frame by frame, against
// Java2D's bounds and Area.contains of the same shapes and matrices.
TEST_F(FreehepTimelineTest, NestedClipBoundsAndHitTestsFollowJava2D) {
  // Nothing is attached in this test: the expected bounds and points cover only what the timeline
  // itself places.
  MovieDefImpl* def = read(folder.read("timeline.swf"), "timeline.swf");
  Root* root = instance(def);
  Sprite* clip = root->getRootMovie();
  ASSERT_NE(clip, nullptr);
  std::ifstream expect(folder / "expect.txt");
  ASSERT_TRUE(expect.good());
  // The root's first advance is its head start: it runs the first frame.
  root->advance(root->frameDuration(), 0);
  for (int frame = 0; frame < kFrames; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    if (frame > 0) root->advance(root->frameDuration(), 0);
    float bounds[4], nestedBounds[4];
    std::string hits;
    // Each frame has three lines in the file: four numbers for the sprite, four for the nested
    // clip, then the row of hits. They must be read in this order, and each pass of the loop takes
    // one such group.
    for (float& v : bounds) expect >> v;
    for (float& v : nestedBounds) expect >> v;
    expect >> hits;
    // 32 points across times 32 down makes 1024. If the file ends early, hits stays empty and the
    // test stops here instead of indexing past its end.
    ASSERT_EQ(hits.size(), static_cast<size_t>(kSize / 2 * kSize / 2));
    Character* sprite = clip->displayList().getCharacterAtDepth(1);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getCurrentFrame(), frame);
    // The cast is unchecked. It holds because the tag placed at depth 1 of the root is a
    // DefineSprite. Depth 2 inside it is filled in frame 0 and no later tag touches it, so the
    // nested clip is expected in each frame.
    Character* nested = static_cast<Sprite*>(sprite)->displayList().getCharacterAtDepth(2);
    ASSERT_NE(nested, nullptr);
    Rect r;
    // The answer is in the parent's coordinates, here the root's. Frame 0 joins 8..20 by 8..20
    // with the nested 40..48 by 10..18, giving 8, 8, 48, 20. In frame 3 only the nested square is
    // left: 40, 10, 48, 18.
    sprite->getBounds(&r);
    // Bounds are kept in twips: within one.
    EXPECT_NEAR(r.x_min, bounds[0], 0.05f);
    EXPECT_NEAR(r.y_min, bounds[1], 0.05f);
    EXPECT_NEAR(r.x_max, bounds[2], 0.05f);
    EXPECT_NEAR(r.y_max, bounds[3], 0.05f);
    // Here the parent is the sprite, so its offset of 8,8 is not included: 30 + 2 and 0 + 2 give
    // 32, 2, 40, 10 in each frame.
    nested->getBounds(&r);
    EXPECT_NEAR(r.x_min, nestedBounds[0], 0.05f);
    EXPECT_NEAR(r.y_min, nestedBounds[1], 0.05f);
    EXPECT_NEAR(r.x_max, nestedBounds[2], 0.05f);
    EXPECT_NEAR(r.y_max, nestedBounds[3], 0.05f);
    int wrong = 0, on = 0;
    for (int y = 0; y < kSize; y += 2) {
      for (int x = 0; x < kSize; x += 2) {
        // One character per tested point, 32 to a row: the point at x 8, y 10 is character 5 * 32
        // + 4 = 164.
        const bool java = hits[static_cast<size_t>(y / 2 * (kSize / 2) + x / 2)] == '1';
        // The shapes' edges lie on whole pixels in all four frames, so a point at half a pixel is
        // clearly inside or outside and rounding cannot decide the answer.
        const bool mine = clip->hitTest(x + 0.5f, y + 0.5f);
        on += java;
        if (java != mine && ++wrong <= 5) ADD_FAILURE() << "point " << x + 0.5 << "," << y + 0.5 << ": " << mine;
      }
    }
    EXPECT_EQ(wrong, 0);
    // Without this, two sides that both found nothing would agree. The smallest case is frame 3,
    // where the 8 by 8 square alone holds 4 * 4 = 16 points.
    EXPECT_GT(on, 10) << "the shapes are inside the tested points";
  }
}

// MovieClipLoader over the FreeHEP timeline: the timeline's own movie, as "child.swf", loaded into
// the sprite at depth 1 takes that sprite's place; the listener hears the start at once, then on
// the next frame init, progress with the file's byte counts and completion; the loaded movie's
// shapes hit-test where Java2D put them, moved by the matrix of the clip it replaced.
TEST_F(FreehepTimelineTest, AMovieClipLoaderLoadsAFreehepMovieIntoTheTimeline) {
  // The same bytes serve as the outer movie and as the child, so their size is also the byte count
  // expected from the progress and completion calls.
  const Bytes bytes = folder.read("timeline.swf");
  folder.write("child.swf", bytes);
  player->setWorkingFolder((folder.path() + "/").c_str());
  Root* root = instance(read(bytes, "timeline.swf"));
  player->setRoot(root);
  root->advance(root->frameDuration(), 0);
  Sprite* clip = root->getRootMovie();
  ASSERT_NE(clip, nullptr);
  Character* target = clip->displayList().getCharacterAtDepth(1);
  ASSERT_NE(target, nullptr);
  // Copied before the load, because the sprite is replaced. From then on the old pointer is only
  // compared and no longer followed.
  const Matrix placed = target->getMatrix();

  smart_ptr<ASObject> loader(testing::callGlobal(player.get(), "MovieClipLoader", {}).toObject());
  ASSERT_NE(loader.get(), nullptr);
  testing::ListenerRecorder recorder(player.get());
  ASObject* listener = recorder.listener("L", {});
  // The error event is recorded too, so a failed load would show up as an extra or a different
  // call in the checks below.
  for (const char* event : {"onLoadStart", "onLoadInit", "onLoadProgress", "onLoadComplete", "onLoadError"}) {
    recorder.setHandler(listener, event, event);
  }
  testing::callMember(player.get(), loader.get(), "addListener", {testing::obj(listener)});
  EXPECT_EQ(testing::show(testing::callMember(player.get(), loader.get(), "loadClip",
                                              {testing::str("child.swf"), testing::obj(target)}, clip)),
            "true");
  // No advance has happened since loadClip, so this one call was made during loadClip itself.
  ASSERT_EQ(recorder.calls.size(), 1u);
  // Calling rfind with position 0 matches only at the start of the string, so this tests for a
  // prefix.
  EXPECT_EQ(recorder.calls[0].rfind("onLoadStart(", 0), 0u) << recorder.calls[0];
  // Emptied so that the calls of the next frame are counted and indexed from 0.
  recorder.calls.clear();
  root->advance(root->frameDuration(), 0);
  ASSERT_EQ(recorder.calls.size(), 3u) << log();
  // The loaded and total counts are both the file's size and close the argument list: a file of
  // 900 bytes gives ",900,900)".
  const std::string counts = "," + std::to_string(bytes.size()) + "," + std::to_string(bytes.size()) + ")";
  EXPECT_EQ(recorder.calls[0].rfind("onLoadInit(", 0), 0u) << recorder.calls[0];
  EXPECT_NE(recorder.calls[0].rfind("onLoadInit(null)", 0), 0u) << "an instance in the target's place";
  EXPECT_EQ(recorder.calls[1].rfind("onLoadProgress(", 0), 0u) << recorder.calls[1];
  EXPECT_NE(recorder.calls[1].find(counts), std::string::npos) << recorder.calls[1];
  EXPECT_EQ(recorder.calls[2].rfind("onLoadComplete(", 0), 0u) << recorder.calls[2];
  EXPECT_NE(recorder.calls[2].find(counts), std::string::npos) << recorder.calls[2];

  Character* loaded = clip->displayList().getCharacterAtDepth(1);
  ASSERT_NE(loaded, nullptr);
  EXPECT_NE(loaded, target) << "the loaded movie took the sprite's place";
  // Checked at run time, unlike the cast in the bounds test, because what now stands at this depth
  // is the very thing being tested.
  auto* loadedClip = dynamic_cast<Sprite*>(loaded);
  ASSERT_NE(loadedClip, nullptr);
  EXPECT_EQ(loadedClip->getFrameCount(), kFrames) << "the child's root clip";
  // The clip's place is its depth, name, ratio and matrix.
  EXPECT_TRUE(loaded->getMatrix() == placed) << loaded->getMatrix().m[0][2] << " " << loaded->getMatrix().m[1][2];
  // Guards the check above: if the old matrix were the identity, a loaded clip that had lost its
  // place would compare equal as well.
  EXPECT_FALSE(placed == Matrix()) << "the replaced sprite was moved";
  Character* inner = loadedClip->displayList().getCharacterAtDepth(1);
  ASSERT_NE(inner, nullptr);
  // The child's frame is read instead of assumed, and the matching group of expected points is
  // picked by it. The range checks that follow make sure the file has such a group.
  const int innerFrame = inner->getCurrentFrame();
  ASSERT_GE(innerFrame, 0);
  ASSERT_LT(innerFrame, kFrames);

  // Java2D's points of the child's frame.
  std::ifstream expect(folder / "expect.txt");
  std::string hits;
  // Reads on from the start of the file, stepping over the eight bounds of each frame. Each row of
  // hits overwrites the one before, so the row of innerFrame is left at the end: for frame 1,
  // sixteen numbers and two rows are read.
  for (int frame = 0; frame <= innerFrame; ++frame) {
    float skipped;
    for (int i = 0; i < 8; ++i) expect >> skipped;
    expect >> hits;
  }
  ASSERT_EQ(hits.size(), static_cast<size_t>(kSize / 2 * kSize / 2));
  int wrong = 0, on = 0;
  for (int y = 0; y < kSize; y += 2) {
    for (int x = 0; x < kSize; x += 2) {
      const bool java = hits[static_cast<size_t>(y / 2 * (kSize / 2) + x / 2)] == '1';
      // The expected points are in the child's own coordinates, while hitTest takes those of the
      // parent. With the clip at 8,8 the child's point 0.5,0.5 is asked for at 8.5,8.5.
      const Point at = placed.transform(Point{x + 0.5f, y + 0.5f});
      const bool mine = loaded->hitTest(at.x, at.y);
      on += java;
      if (java != mine && ++wrong <= 5) ADD_FAILURE() << "child point " << x + 0.5 << "," << y + 0.5 << ": " << mine;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(on, 10);
  // The script object is let go before the root is taken from the player. Left to the end of the
  // scope, it would be released only after that.
  loader = nullptr;
  player->setRoot(nullptr);
}

}  // namespace
}  // namespace flinta
