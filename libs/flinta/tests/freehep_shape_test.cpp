// Shapes drawn by Java2D into FreeHEP's SWF graphics (DefineShape4 tags with straight and curved
// edges) and, with the same calls, into a Java2D image without antialiasing: the shapes read back
// and tessellated, rasterised by pixel centres, must show Java2D's picture away from its edges,
// its gradient along the axis, and Path2D.contains' answers on points away from the outlines.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "libs/flinta/shape.h"
#include "libs/flinta/tests/gl_render_handler.h"
#include "libs/flinta/tests/movie_test_support.h"
#include "libs/flinta/tests/temp_folder.h"

namespace flinta {
namespace {

using testing::Bytes;

// One draw() serves both outputs, so the two pictures can differ only in how they are rendered.
// The order of the fills matters: it gives the shapes their ids 1 to 4 in the SWF, and the green
// lens covers a little of the red rectangle. hits.txt uses the index into shapes(), which leaves
// out the gradient rectangle. A point is written only if the 1 x 1 box around it lies wholly
// inside or wholly outside the path, so small differences in flattening curves cannot change its
// answer.
const char kProgram[] =
    "import org.freehep.graphicsio.swf.SWFGraphics2D;\n"
    "import java.awt.*;\n"
    "import java.awt.geom.*;\n"
    "import java.awt.image.BufferedImage;\n"
    "import java.io.*;\n"
    "import java.util.Properties;\n"
    "\n"
    "// Draws each scene twice: into FreeHEP's SWF graphics and into a Java2D image without\n"
    "// antialiasing. Writes scene.swf, scene.rgba (width, height, then RGBA rows) and hits.txt\n"
    "// (x y inside, for points at least half a pixel from the shape's outline).\n"
    "public class Scenes {\n"
    "  static final int W = 200, H = 120;\n"
    "  static Shape[] shapes() {\n"
    "    GeneralPath curve = new GeneralPath();\n"
    "    curve.moveTo(20, 70);\n"
    "    curve.quadTo(50, 20, 80, 70);\n"
    "    curve.quadTo(50, 110, 20, 70);\n"
    "    curve.closePath();\n"
    "    return new Shape[] {new Rectangle2D.Double(10, 10, 80, 40), new Ellipse2D.Double(110, 10, 60, 60), curve};\n"
    "  }\n"
    "  static final Color[] COLORS = {new Color(255, 0, 0), new Color(0, 0, 255), new Color(0, 160, 0)};\n"
    "  static void draw(Graphics2D g) {\n"
    "    Shape[] s = shapes();\n"
    "    for (int i = 0; i < s.length; ++i) {\n"
    "      g.setPaint(COLORS[i]);\n"
    "      g.fill(s[i]);\n"
    "    }\n"
    "    g.setPaint(new GradientPaint(100, 80, Color.BLACK, 180, 80, Color.WHITE));\n"
    "    g.fill(new Rectangle2D.Double(100, 80, 80, 30));\n"
    "  }\n"
    "  public static void main(String[] args) throws Exception {\n"
    "    SWFGraphics2D swf = new SWFGraphics2D(new File(args[0], \"scene.swf\"), new Dimension(W, H));\n"
    "    Properties p = new Properties();\n"
    "    swf.setProperties(p);\n"
    "    swf.startExport();\n"
    "    draw(swf);\n"
    "    swf.endExport();\n"
    "    BufferedImage image = new BufferedImage(W, H, BufferedImage.TYPE_INT_ARGB);\n"
    "    Graphics2D g = image.createGraphics();\n"
    "    g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_OFF);\n"
    "    draw(g);\n"
    "    g.dispose();\n"
    "    DataOutputStream out = new DataOutputStream(new BufferedOutputStream(new FileOutputStream(new File(args[0], \"scene.rgba\"))));\n"
    "    out.writeInt(W);\n"
    "    out.writeInt(H);\n"
    "    for (int y = 0; y < H; ++y) {\n"
    "      for (int x = 0; x < W; ++x) {\n"
    "        int argb = image.getRGB(x, y);\n"
    "        out.writeByte((argb >> 16) & 255);\n"
    "        out.writeByte((argb >> 8) & 255);\n"
    "        out.writeByte(argb & 255);\n"
    "        out.writeByte((argb >>> 24) & 255);\n"
    "      }\n"
    "    }\n"
    "    out.close();\n"
    "    PrintWriter hits = new PrintWriter(new File(args[0], \"hits.txt\"));\n"
    "    Shape[] s = shapes();\n"
    "    for (int i = 0; i < s.length; ++i) {\n"
    "      Path2D path = new Path2D.Double(s[i]);\n"
    "      for (double y = 0.25; y < H; y += 1.5) {\n"
    "        for (double x = 0.25; x < W; x += 1.5) {\n"
    "          Rectangle2D box = new Rectangle2D.Double(x - 0.5, y - 0.5, 1, 1);\n"
    "          boolean inside = path.contains(x, y);\n"
    "          if (inside ? !path.contains(box) : path.intersects(box)) continue;\n"
    "          hits.println(i + \" \" + x + \" \" + y + \" \" + (inside ? 1 : 0));\n"
    "        }\n"
    "      }\n"
    "    }\n"
    "    hits.close();\n"
    "  }\n"
    "}\n";

// Fills the pixels whose centres lie in the triangles of each request, in the fill colour or,
// for a gradient, the colour of the gradient column the fill matrix maps the centre to.
class PixelHandler : public testing::RecordingRenderHandler {
 public:
  // Pixels start fully transparent, as a new TYPE_INT_ARGB image does, so places that neither side
  // paints compare equal.
  PixelHandler(int width, int height) : width(width), height(height), pixels(static_cast<size_t>(width) * height, RGBA{0, 0, 0, 0}) {}
  void setFillBitmap(int layer, BitmapInfo* bitmap, const Matrix& m, int wrap) override {
    // The base call has to stay: colorAt reads bitmap_, which this class does not set itself.
    RecordingRenderHandler::setFillBitmap(layer, bitmap, m, wrap);
    fillMatrix_ = m;
  }
  void drawRequest(const DrawRequest& request) override {
    // Only plain triangle requests are rasterised; the rest leave the picture as it is.
    if (request.kind != DrawRequest::kTriangles || request.extra) return;
    for (int t = 0; t + 2 < request.indexCount; t += 3) {
      Point p[3];
      for (int k = 0; k < 3; ++k) {
        const int i = request.indices[t + k];
        // Vertices are brought into picture pixels first, because the centres they are tested
        // against are in pixels.
        p[k] = matrix_.transform(Point{request.vertices[2 * i], request.vertices[2 * i + 1]});
      }
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const Point c{x + 0.5f, y + 0.5f};
          // A later triangle overwrites an earlier one without blending, which gives the same
          // result as Java2D's fills as long as the colours are opaque.
          if (inside(c, p)) pixels[static_cast<size_t>(y) * width + x] = colorAt(c);
        }
      }
    }
  }
  RGBA colorAt(Point c) const {
    if (!bitmap_) return color_;
    // A bitmap that is not registered in gradients falls back to the plain fill colour, so a test
    // must fill the map before it draws.
    auto it = gradients.find(bitmap_);
    if (it == gradients.end()) return color_;
    // The fill matrix gives a position in the 256 columns of the gradient. Clamping lets points
    // before the start take column 0 and points past the end column 255.
    const int column = std::clamp(static_cast<int>(std::floor(fillMatrix_.transform(c).x)), 0, 255);
    return it->second->sampleGradient(column);
  }
  static bool inside(Point c, const Point* p) {
    // The sign tells on which side of the line from a to b the point q lies. For the triangle
    // (0,0), (4,0), (0,4) and the point (1,1) the three values are 4, 8 and 4; with the corners in
    // reverse order they are negative. Accepting both signs makes the winding irrelevant, and a
    // zero counts as inside, so no gap opens between triangles that share an edge.
    auto side = [](Point a, Point b, Point q) { return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x); };
    const float d0 = side(p[0], p[1], c), d1 = side(p[1], p[2], c), d2 = side(p[2], p[0], c);
    return (d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0);
  }
  int width, height;
  std::vector<RGBA> pixels;
  // Keyed by the bitmap pointer that setFillBitmap receives. The styles are not owned and must
  // outlive the drawing.
  std::map<const BitmapInfo*, const FillStyle*> gradients;

 private:
  Matrix fillMatrix_;
};

class FreehepShapeTest : public testing::MovieTest {
 protected:
  void SetUp() override {
    if (std::system("command -v javac >/dev/null 2>&1 && ls /usr/share/java/freehep-graphicsio-swf.jar >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "javac and FreeHEP's jars (scripts/install-deps.sh) are needed";
    }
    MovieTest::SetUp();
    std::ofstream(folder / "Scenes.java") << kProgram;
    const std::string classPath = "$(ls /usr/share/java/freehep-*.jar | grep -v -- '-[0-9]' | tr '\\n' ':')";
    // The last argument, the dot, is the folder the Java program writes to; the command has
    // changed into the temporary folder by then.
    const std::string command = "cd '" + folder.path() + "' && CP=" + classPath +
                                " && javac -cp \"$CP\" Scenes.java && java -Djava.awt.headless=true -cp \"$CP:.\" Scenes .";
    ASSERT_EQ(std::system(command.c_str()), 0);
    MovieDefImpl* movie = read(folder.read("scene.swf"), "scene.swf");
    // The ids follow the order of the fills: red rectangle, blue ellipse, green lens, gradient
    // rectangle. The tests rely on this, with shapes[3] as the gradient and shapes[0] to shapes[2]
    // matching the indices in hits.txt.
    for (int id = 1; id <= 4; ++id) {
      CharacterDef* def = movie->getCharacterDef(id);
      ASSERT_TRUE(def && def->is(kClassShapeCharacterDef)) << id;
      shapes.push_back(static_cast<ShapeCharacterDef*>(def));
    }
    const Bytes picture = folder.read("scene.rgba");
    ASSERT_GE(picture.size(), 8u);
    // DataOutputStream writes its ints with the highest byte first.
    width = (picture[0] << 24) | (picture[1] << 16) | (picture[2] << 8) | picture[3];
    height = (picture[4] << 24) | (picture[5] << 16) | (picture[6] << 8) | picture[7];
    // Makes reference hold exactly width * height pixels, here 24000 from 96008 bytes, which at()
    // depends on because it does not check its coordinates.
    ASSERT_EQ(picture.size(), 8u + 4u * width * height);
    for (size_t i = 8; i + 3 < picture.size(); i += 4) reference.push_back(RGBA{picture[i], picture[i + 1], picture[i + 2], picture[i + 3]});
  }
  RGBA at(const std::vector<RGBA>& image, int x, int y) const { return image[static_cast<size_t>(y) * width + x]; }
  // Within one pixel of a change of colour in the reference picture.
  bool nearEdge(int x, int y) const {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx, ny = y + dy;
        // Neighbours beyond the picture are skipped, so its border alone does not count as an
        // edge. For the red rectangle's left side at x = 10, columns 9 and 10 are both near the
        // edge.
        if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
        if (!(at(reference, nx, ny) == at(reference, x, y))) return true;
      }
    }
    return false;
  }

  testing::TempFolder folder;
  std::vector<ShapeCharacterDef*> shapes;
  std::vector<RGBA> reference;
  int width = 0, height = 0;
};

TEST_F(FreehepShapeTest, FillsMatchJava2DAwayFromEdges) {
  PixelHandler raster(width, height);
  for (ShapeCharacterDef* shape : shapes) {
    for (const FillStyle& style : shape->fillStyles()) {
      if (style.isGradient()) {
        // The bitmap pointer is the key of the map, so it is read only after apply(). The loop
        // takes the style by reference because the map keeps its address; a copy would be gone
        // before the drawing.
        style.apply();
        raster.gradients[style.gradientBitmap.get()] = &style;
      }
    }
    smart_ptr<Character> instance = shape->createCharacterInstance(nullptr, 1);
    instance->display();
  }
  // The picture is read only after the flush, which sends out what the shapes have queued.
  raster.flush();

  // The gradient rectangle (100 to 180, 80 to 110) has a test of its own.
  int mismatches = 0;
  std::map<uint32_t, int> ours, theirs, band;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // One pixel of margin is added to the rectangle on each side.
      if (x >= 99 && x <= 181 && y >= 79 && y <= 111) continue;
      const RGBA mine = at(raster.pixels, x, y);
      const RGBA java = at(reference, x, y);
      const uint32_t key = (uint32_t{java.r} << 16) | (java.g << 8) | java.b;
      // Counted before the edge check, so these totals include the edge pixels that the exact
      // comparison leaves out. The key has no alpha, which puts the transparent background under
      // 0.
      ++theirs[key];
      ++ours[(uint32_t{mine.r} << 16) | (mine.g << 8) | mine.b];
      if (nearEdge(x, y)) {
        // Adds the painted colours of the 3 x 3 block around an edge pixel. Along a straight
        // vertical side, the pixel just inside sees six of the colour and the one just outside
        // three, so a row adds 9.
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = std::clamp(x + dx, 0, width - 1), ny = std::clamp(y + dy, 0, height - 1);
            const RGBA n = at(reference, nx, ny);
            if (n.a) ++band[(uint32_t{n.r} << 16) | (n.g << 8) | n.b];
          }
        continue;
      }
      // The short circuit counts each mismatch but reports only the first five.
      if (!(mine == java) && ++mismatches <= 5) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(mismatches, 0);
  // Red rectangle, blue ellipse, green lens: covered counts agree within their edge bands.
  for (uint32_t colour : {0xFF0000u, 0x0000FFu, 0x00A000u}) {
    SCOPED_TRACE(colour);
    // Guards against a picture that lacks the colour on both sides, where the counts would agree
    // at zero. The ellipse covers about 2827 pixels and the lens about 1800.
    EXPECT_GT(theirs[colour], 1000);
    // Divided by 9, the band is roughly the length of the outline in pixels, so the counts may
    // differ by about one pixel for each pixel of edge.
    EXPECT_LE(std::abs(ours[colour] - theirs[colour]), band[colour] / 9 + 1);
  }
}

TEST_F(FreehepShapeTest, GradientFollowsJava2DAlongItsAxis) {
  PixelHandler raster(width, height);
  ShapeCharacterDef* gradient = shapes[3];
  ASSERT_EQ(gradient->fillStyles().size(), 1);
  const FillStyle& style = gradient->fillStyles()[0];
  ASSERT_EQ(style.type, FillStyle::kLinearGradient);
  style.apply();
  raster.gradients[style.gradientBitmap.get()] = &style;
  smart_ptr<Character> instance = gradient->createCharacterInstance(nullptr, 1);
  instance->display();
  raster.flush();
  // Row 95 is halfway down the rectangle, and the columns stop short of its left and right sides,
  // so no edge pixel is compared.
  for (int x = 101; x < 179; ++x) {
    SCOPED_TRACE(x);
    const RGBA mine = at(raster.pixels, x, 95);
    const RGBA java = at(reference, x, 95);
    // Black to white over 80 pixels rises by about 3.2 levels a pixel, so the tolerance of 3 is
    // less than a shift of one pixel.
    EXPECT_NEAR(mine.r, java.r, 3);
    EXPECT_NEAR(mine.g, java.g, 3);
    EXPECT_NEAR(mine.b, java.b, 3);
  }
}

// The same scene through the GL reference handler: the gradient's fill matrix is in texels of its
// 256 x 8 bitmap, which the handler samples (nearest, clamped) on the GPU.
TEST_F(FreehepShapeTest, GLHandlerDrawsJava2DsFillsAndGradient) {
  KOVO_REQUIRE_GL();
  // The window is square, 200 x 200 here, and the scene takes its first 120 rows.
  const int size = std::max(width, height);
  kovo::video::GLES20Driver driver;
  kovo::video::SetCurrentDriver(&driver);
  kovo::video::test::OffscreenWindow window(static_cast<uint32_t>(size));
  kovo::video::SetCurrentWindow(&window);
  ASSERT_TRUE(driver.Init(&window));
  std::vector<uint32_t> pixels;
  {
    // The handler lives in a block of its own, so it is destroyed while the driver and the window
    // are still the current ones.
    testing::GLRenderHandler handler(driver, size);
    ASSERT_TRUE(driver.BeginFrame());
    handler.clearScreen();
    for (ShapeCharacterDef* shape : shapes) {
      // Gradient bitmaps made at load belong to no GL handler: made again on first use.
      for (FillStyle& style : shape->fillStyles()) style.gradientBitmap = nullptr;
      smart_ptr<Character> instance = shape->createCharacterInstance(nullptr, 1);
      instance->display();
    }
    handler.flush();
    // Read after the flush and before the frame ends, into a vector outside the block because the
    // handler does not outlive it.
    pixels = handler.readScreen();
    driver.EndFrame();
  }
  // Both current pointers refer to locals of this test and have to be cleared before those go out
  // of scope.
  kovo::video::SetCurrentDriver(nullptr);
  kovo::video::SetCurrentWindow(nullptr);
  auto mine = [&](int x, int y) {
    // Rows are size pixels long, not width. Red is in the highest byte, and the screen's own alpha
    // is replaced with 255 to match the opaque reference colours.
    const uint32_t p = pixels[static_cast<size_t>(y) * size + x];
    return RGBA{static_cast<uint8_t>(p >> 24), static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), 255};
  };
  int mismatches = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if ((x >= 99 && x <= 181 && y >= 79 && y <= 111) || nearEdge(x, y)) continue;
      RGBA java = at(reference, x, y);
      if (java.a == 0) java = RGBA{0, 0, 0, 255};  // Java2D's transparent background, our black
      if (!(mine(x, y) == java) && ++mismatches <= 5) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(mismatches, 0);
  for (int x = 101; x < 179; ++x) {
    SCOPED_TRACE(x);
    const RGBA java = at(reference, x, 95);
    EXPECT_NEAR(mine(x, 95).r, java.r, 3);
    EXPECT_NEAR(mine(x, 95).g, java.g, 3);
    EXPECT_NEAR(mine(x, 95).b, java.b, 3);
  }
}

TEST_F(FreehepShapeTest, PointTestsAgreeWithPath2DContains) {
  std::ifstream hits(folder / "hits.txt");
  int shapeIndex = 0, inside = 0, tested = 0, disagreements = 0;
  float x = 0, y = 0;
  // A missing hits.txt ends the loop at once without an error; the count of tested points below is
  // what catches it. The coordinates are multiples of 0.25, so reading them as float loses
  // nothing.
  while (hits >> shapeIndex >> x >> y >> inside) {
    // hits.txt names only the three shapes of shapes(), so a larger index means that it was
    // misread.
    ASSERT_LT(shapeIndex, 3);
    ++tested;
    if (shapes[static_cast<size_t>(shapeIndex)]->pointTestLocal(x, y) != (inside != 0)) {
      ++disagreements;
      ADD_FAILURE() << "shape " << shapeIndex << " at " << x << "," << y << " Path2D says " << inside;
      if (disagreements > 10) break;
    }
  }
  // The grid has 134 x 80 = 10720 points for each of the three shapes, 32160 in all, before those
  // near an outline are dropped.
  EXPECT_GT(tested, 10000);
  EXPECT_EQ(disagreements, 0);
}

}  // namespace
}  // namespace flinta
