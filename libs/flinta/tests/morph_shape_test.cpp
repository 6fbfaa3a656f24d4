// Morph shapes read from written DefineMorphShape bodies and drawn at ratios.

#include <string>
#include <vector>

#include "libs/flinta/mesh_set.h"
#include "libs/flinta/morph_shape.h"
#include "libs/flinta/tests/movie_test_support.h"
#include "data/writers/shape_writer.h"

namespace flinta {
namespace {

using testing::Bytes;
using testing::ShapeRecords;
using testing::SwfBitWriter;

// Every morph is written as bytes and read back through the movie loader, so these tests cover
// parsing as well as interpolation.
class MorphShapeTest : public testing::MovieTest {
 protected:
  // Expects a body written with character id 1 and a morph tag type, since the result is cast
  // without a check of its kind. Gives null when the loader registered nothing under that id.
  MorphShapeDef* load(int tagType, const Bytes& body) {
    SwfBitWriter tags;
    // A tag header holds the code in its upper ten bits and the length in the lower six, so the
    // shift leaves a length of zero: ShowFrame has no body.
    tags.tag(tagType, body, true).u16(kTagShowFrame << 6);
    CharacterDef* def = readTags(tags)->getCharacterDef(1);
    return def ? static_cast<MorphShapeDef*>(def) : nullptr;
  }
  // A square of side s twips at the origin, with fill0 1 and line 1.
  static ShapeRecords square(int s, bool styles = true) {
    // The edges are written as offsets from the previous point, and the four of them lead back to
    // the origin. With styles false the move selects no fill or line, which is how the end shape
    // is written here: its edges take their styles from the start shape.
    ShapeRecords r(1, 1);
    if (styles) {
      r.moveTo(0, 0, 1, -1, 1);
    } else {
      r.moveTo(0, 0);
    }
    r.lineTo(s, 0).lineTo(0, s).lineTo(-s, 0).lineTo(0, -s).end();
    return r;
  }
  // Goes from red to blue, with a line growing from 20 to 60 twips and turning from black to
  // white. The bounds match the two squares.
  static Bytes squareMorph(int tagType, int from, int to) {
    return testing::morphBody(tagType, 1, {0, from, 0, from}, {0, to, 0, to},
                              testing::styleArray({testing::morphSolidFill({255, 0, 0, 255}, {0, 0, 255, 255})}),
                              testing::styleArray({testing::morphLineStyle(20, 60, {0, 0, 0, 255}, {255, 255, 255, 255})}),
                              square(from), square(to, false));
  }
  // Makes a new character each time, while the interpolated state read by the tests lies in the
  // shared morph definition.
  smart_ptr<Character> instance(MorphShapeDef* morph, float ratio, const Matrix& m = Matrix()) {
    smart_ptr<Character> c = morph->createCharacterInstance(nullptr, 1);
    c->setMatrix(m);
    c->setRatio(ratio);
    return c;
  }
};

Rect meshBounds(const MeshSet* set) {
  // Starts turned inside out, so the first mesh replaces every side. A set without meshes stays
  // that way and equals no real box.
  Rect all{3.4e38f, -3.4e38f, 3.4e38f, -3.4e38f};
  for (const MeshSet::layer& l : set->layers()) {
    for (const Mesh* m : l.meshes) {
      for (; m; m = m->next) {
        all.x_min = std::min(all.x_min, m->bounds.x_min);
        all.x_max = std::max(all.x_max, m->bounds.x_max);
        all.y_min = std::min(all.y_min, m->bounds.y_min);
        all.y_max = std::max(all.y_max, m->bounds.y_max);
      }
    }
  }
  return all;
}

// Halfway, the side is (1000 + 2000) / 2 = 1500 twips or 75 pixels, the line is 40 twips or 2
// pixels, and red and blue are both 127.5, rounded to 128.
TEST_F(MorphShapeTest, SquareGrowsWithTheRatio) {
  MorphShapeDef* morph = load(kTagDefineMorphShape, squareMorph(kTagDefineMorphShape, 1000, 2000));
  ASSERT_NE(morph, nullptr);
  struct Step {
    float ratio;
    float side;
    RGBA fill;
    float lineWidth;
  };
  const std::vector<Step> steps = {{0.0f, 50, {255, 0, 0, 255}, 1}, {0.5f, 75, {128, 0, 128, 255}, 2}, {1.0f, 100, {0, 0, 255, 255}, 3}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.ratio);
    smart_ptr<Character> c = instance(morph, step.ratio);
    // Drawing is what brings the definition to this character's ratio, so the values checked below
    // must be read after it and before the next step draws.
    c->display();
    ASSERT_NE(morph->ratioMeshSet(), nullptr);
    EXPECT_EQ(meshBounds(morph->ratioMeshSet()), (Rect{0, step.side, 0, step.side}));
    Rect bounds;
    morph->getBound(&bounds);
    EXPECT_EQ(bounds, (Rect{0, step.side, 0, step.side}));
    EXPECT_EQ(morph->fillStyles()[0].color, step.fill);
    // 20 to 60 twips, in pixels.
    EXPECT_FLOAT_EQ(morph->lineStyles()[0].width, step.lineWidth);
    // The start path's fill0 becomes fill1.
    EXPECT_EQ(morph->paths()[0].fill1, 1);
    EXPECT_EQ(morph->paths()[0].fill0, 0);
  }
  renderHandler.flush();
}

// Mesh sets are kept with the definition and built again only when the ratio changes, even though
// each draw here comes from a different character.
TEST_F(MorphShapeTest, MeshSetsFollowTheRatio) {
  struct Case {
    std::string why;
    std::vector<float> ratios;
    int builds;
    std::vector<float> scales;
  };
  const std::vector<Case> cases = {
      {"the same ratio twice builds once", {0.25f, 0.25f}, 1, {1, 1}},
      {"a new ratio each time builds each time", {0.25f, 0.5f, 0.75f}, 3, {1, 1, 1}},
      {"a zero scale draws and builds nothing", {0.25f}, 0, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MorphShapeDef* morph = load(kTagDefineMorphShape, squareMorph(kTagDefineMorphShape, 1000, 2000));
    ASSERT_NE(morph, nullptr);
    // Taken before the draws, because the handler counts on from case to case. The morph is loaded
    // afresh each time, so its own count of builds starts anew.
    const int draws = renderHandler.drawRequests;
    for (size_t i = 0; i < c.ratios.size(); ++i) {
      Matrix m;
      // A scale of zero leaves nothing visible, so the draw must stop before it builds a mesh set
      // or sends a request.
      m.m[0][0] = m.m[1][1] = c.scales[i];
      instance(morph, c.ratios[i], m)->display();
    }
    renderHandler.flush();
    EXPECT_EQ(morph->meshBuilds(), c.builds);
    if (c.builds == 0) {
      EXPECT_EQ(renderHandler.drawRequests, draws);
    }
  }
}

// Edges are paired by their position in the whole sequence, not path by path, and the result keeps
// the paths of the start shape.
TEST_F(MorphShapeTest, EndEdgesPairInOrderWhateverThePaths) {
  struct Case {
    std::string why;
    ShapeRecords end;
    // Anchors of the interpolated square's four edges at ratio 0.5 (twips).
    std::vector<Point> anchors;
  };
  ShapeRecords split(1, 1);
  // The move goes to the point the pen has already reached, so the outline is the same square of
  // 400 twips, only divided into two paths of two edges.
  split.moveTo(0, 0).lineTo(400, 0).lineTo(0, 400).moveTo(400, 400).lineTo(-400, 0).lineTo(0, -400).end();
  ShapeRecords fewer(1, 1);
  fewer.moveTo(0, 0).lineTo(400, 0).lineTo(0, 400).end();
  // Each anchor is the mean of its pair: 200 and 400 give 300. In the second case the end shape
  // has no third or fourth edge, so those stay at the start's (0,200) and (0,0).
  const std::vector<Case> cases = {
      {"an end shape in two paths", split, {{300, 0}, {300, 300}, {0, 300}, {0, 0}}},
      {"an end shape with fewer edges keeps the start's rest", fewer, {{300, 0}, {300, 300}, {0, 200}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Bytes body = testing::morphBody(kTagDefineMorphShape, 1, {0, 200, 0, 200}, {0, 400, 0, 400},
                                          testing::styleArray({testing::morphSolidFill({}, {})}), testing::styleArray({}),
                                          square(200), c.end);
    MorphShapeDef* morph = load(kTagDefineMorphShape, body);
    ASSERT_NE(morph, nullptr);
    // Called directly, so the edges can be checked without drawing.
    morph->interpolate(0.5f);
    ASSERT_EQ(morph->paths().size(), 1);
    const Path& p = morph->paths()[0];
    ASSERT_EQ(p.edges.size(), 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(p.edges[i].ax, c.anchors[static_cast<size_t>(i)].x) << i;
      EXPECT_EQ(p.edges[i].ay, c.anchors[static_cast<size_t>(i)].y) << i;
    }
    // Draws it as well, so that meshes are also built from a morph whose end shape is divided
    // differently.
    instance(morph, 0.5f)->display();
    renderHandler.flush();
  }
}

TEST_F(MorphShapeTest, FillStyleTypesReadTheirFields) {
  // Each type is followed by a solid style, read right only when the type's fields were.
  struct Case {
    std::string why;
    int tagType;
    Bytes style;
    int type;
  };
  // The types differ in how many bytes follow the type byte: none for 0x13, an id and two matrices
  // for the bitmap fills, and for a gradient its records in start and end pairs.
  const std::vector<Case> cases = {
      {"0x13 reads nothing more", kTagDefineMorphShape, {0x13}, 0x13},
      {"0x42 reads an id and two matrices", kTagDefineMorphShape, testing::morphBitmapFill(0x42, 9), 0x42},
      {"0x43 reads an id and two matrices", kTagDefineMorphShape2, testing::morphBitmapFill(0x43, 9), 0x43},
      {"a gradient reads its record pairs", kTagDefineMorphShape2,
       testing::morphGradientFill(0x10, {{{0, {1, 2, 3, 4}}, {0, {5, 6, 7, 8}}}, {{255, {}}, {255, {}}}}), 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Every channel of the solid style has a different value, so reading even one byte too many or
    // too few before it shows up in the colours.
    const Bytes fills = testing::styleArray({c.style, testing::morphSolidFill({10, 20, 30, 40}, {50, 60, 70, 80})});
    const Bytes body = testing::morphBody(c.tagType, 1, {0, 200, 0, 200}, {0, 400, 0, 400}, fills, testing::styleArray({}),
                                          square(200), square(400, false));
    MorphShapeDef* morph = load(c.tagType, body);
    ASSERT_NE(morph, nullptr);
    ASSERT_EQ(morph->startShape()->fillStyles().size(), 2);
    EXPECT_EQ(morph->startShape()->fillStyles()[0].type, c.type);
    EXPECT_EQ(morph->startShape()->fillStyles()[1].color, (RGBA{10, 20, 30, 40}));
    EXPECT_EQ(morph->endShape()->fillStyles()[1].color, (RGBA{50, 60, 70, 80}));
    // The edge records follow the styles, so finding one path in each shape shows that reading was
    // still in step after the style array.
    EXPECT_EQ(morph->startShape()->paths().size(), 1);
    EXPECT_EQ(morph->endShape()->paths().size(), 1);
  }
}

// At ratio 0.5 the first record's position goes from 0 to 100 and gives 50, its red from 0 to 200
// and gives 100; the second record's position goes from 255 to 155 and gives 205.
TEST_F(MorphShapeTest, GradientRecordsInterpolate) {
  const Bytes fills = testing::styleArray(
      {testing::morphGradientFill(0x12, {{{0, {0, 0, 0, 255}}, {100, {200, 0, 0, 255}}}, {{255, {}}, {155, {}}}})});
  const Bytes body = testing::morphBody(kTagDefineMorphShape, 1, {0, 200, 0, 200}, {0, 400, 0, 400}, fills,
                                        testing::styleArray({}), square(200), square(400, false));
  MorphShapeDef* morph = load(kTagDefineMorphShape, body);
  ASSERT_NE(morph, nullptr);
  morph->interpolate(0.5f);
  const FillStyle& style = morph->fillStyles()[0];
  ASSERT_EQ(style.gradients.size(), 2);
  EXPECT_EQ(style.gradients[0].ratio, 50);
  EXPECT_EQ(style.gradients[0].color, (RGBA{100, 0, 0, 255}));
  EXPECT_EQ(style.gradients[1].ratio, 205);
  // Interpolating only computes the records; the bitmap made from them appears once the shape is
  // drawn.
  EXPECT_EQ(style.gradientBitmap, nullptr);
  instance(morph, 0.5f)->display();
  // Looked up again through the morph and not through the reference above, as drawing interpolates
  // the styles once more.
  EXPECT_NE(morph->fillStyles()[0].gradientBitmap, nullptr);
  renderHandler.flush();
}

}  // namespace
}  // namespace flinta
