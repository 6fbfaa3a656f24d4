// Writes the seed movies of the shape fuzz target with the tests' shape writers.

#include "cmake/fuzz_seeds.h"
#include "libs/flinta/tag_loaders.h"
#include "data/writers/shape_writer.h"

namespace kovo::fuzz {

void WriteSeeds(SeedFolder& folder) {
  using namespace flinta;
  using namespace flinta::testing;
  SwfMovie movie;
  // A reference into the movie: the tags written through w are what build packs at the end.
  SwfBitWriter& w = movie.tags;
  ShapeRecords square(2, 1);
  // The curve and line deltas add up to zero (100 + 100 - 200 across, -200 + 200 down), so the
  // second contour closes on its starting point.
  square.rectangle(0, 0, 400, 400, 1, 1).moveTo(100, 100, 2).curveTo(100, -200, 100, 200).lineTo(-200, 0).end();
  SwfBitWriter::MatrixFields m;
  m.hasScale = true;
  m.scaleX = m.scaleY = 0.02;
  const Bytes fills = styleArray({solidFill(32, {255, 0, 0, 255}),
                                  gradientFill(32, 0x12, m, {{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}})});
  w.tag(kTagDefineShape3, shapeBody(32, 1, {0, 400, 0, 400}, fills, styleArray({lineStyle(32, 40, {})}), square), true);
  ShapeRecords groups(1, 0);
  // Fill index 1 of the next rectangle refers to the style array brought in here, not to the one
  // in the shape's header.
  groups.rectangle(0, 0, 200, 200, 1).newStyles(styleArray({solidFill(83, {})}), styleArray({}), 1, 0);
  groups.rectangle(100, 100, 200, 200, 1).end();
  w.tag(kTagDefineShape4, shapeBody(83, 2, {0, 300, 0, 300}, styleArray({solidFill(83, {})}), styleArray({lineStyle4(60, {}, 2)}), groups, {0, 300, 0, 300}, 1), true);
  ShapeRecords start(1, 1);
  start.moveTo(0, 0, 1, -1, 1).lineTo(200, 0).lineTo(0, 200).lineTo(-200, 0).lineTo(0, -200).end();
  ShapeRecords end(1, 1);
  // Three edges, one of them a curve, against the four lines of the start shape, so the two halves
  // differ in both count and kind of edge.
  end.moveTo(0, 0).lineTo(400, 0).curveTo(0, 200, 0, 200).lineTo(-400, 0).end();
  w.tag(kTagDefineMorphShape,
        morphBody(46, 3, {0, 200, 0, 200}, {0, 400, 0, 400}, styleArray({morphSolidFill({255, 0, 0, 255}, {0, 0, 255, 255})}),
                  styleArray({morphLineStyle(20, 60, {}, {})}), start, end),
        true);
  // The last record places character 4, the button's own id, so building an instance meets a
  // definition that contains itself.
  w.tag(kTagDefineButton2, button2Body(4, {{0x03, 1, 1}, {0x04, 2, 2}, {0x08, 1, 3}, {0x0F, 4, 4}},
                                       {{4, {0x06, 0}}, {16 << 9, {0x07, 0}}}),
        true);
  w.tag(kTagDefineButton, buttonBody(5, {{0x0F, 3, 1}}, {0x07, 0}), true);
  // Refers to button 4, so it follows that button's definition.
  w.tag(kTagDefineButtonSound, buttonSoundBody(4, {{0}, {7, false, 2}, {7, true, -1}, {0}}), true);
  // A tag header holds the code above six length bits; a shift by 6 leaves the length 0.
  w.u16(kTagShowFrame << 6);
  folder.Write("shapes_fws.swf", movie.build(false));
  folder.Write("shapes_cws.swf", movie.build(true));
}

}  // namespace kovo::fuzz
