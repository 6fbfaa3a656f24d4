#pragma once

// A movie of named clips laid out for touch tests: clip 2 holds a 10 × 10 pixel square (shape 1)
// and is placed on the root once per entry (or the square itself, for a bare shape), by instance
// name, at the entry's pixel position and depth. An entry of clipDepth above 0 is a mask over the
// entries up to that depth. With labels, clip 2 has the labels "pressed", "released", "clicked",
// "focus_in" and "focus_out" on frames 1 to 5.

#include <string>
#include <vector>

#include "data/writers/shape_writer.h"
#include "data/writers/swf_writer.h"

namespace flinta::testing {

struct TouchLayoutClip {
  std::string name;
  int depth = 1;
  int x = 0;
  int y = 0;
  int clipDepth = -1;
  bool bareShape = false;
};

inline Bytes touchLayoutMovie(const std::vector<TouchLayoutClip>& clips, bool actionScript3 = false,
                              bool labels = false) {
  constexpr int kTwips = 20;
  constexpr int kShapeTag = 22;
  constexpr int kSpriteTag = 39;
  constexpr int kPlaceTag = 26;
  constexpr int kShowFrameTag = 1;
  SwfMovie movie;
  movie.frameCount = 1;
  if (actionScript3) movie.tags.tag(69, Bytes{0x08, 0, 0, 0});
  ShapeRecords square(1, 0);
  square.rectangle(0, 0, 10 * kTwips, 10 * kTwips, 1).end();
  movie.tags.tag(kShapeTag, shapeBody(kShapeTag, 1, {0, 10 * kTwips, 0, 10 * kTwips},
                                      styleArray({solidFill(kShapeTag, {255, 255, 255, 255})}), styleArray({}), square));
  PlaceTag inner;
  inner.depth = 1;
  inner.characterId = 1;
  inner.hasMatrix = true;
  constexpr int kFrameLabelTag = 43;
  SwfBitWriter innerTags;
  innerTags.tag(kPlaceTag, placeObjectBody(inner));
  int innerFrames = 1;
  if (labels) {
    for (const char* label : {"pressed", "released", "clicked", "focus_in", "focus_out"}) {
      SwfBitWriter name;
      name.string(label);
      innerTags.tag(kShowFrameTag, {}).tag(kFrameLabelTag, name.bytes());
      ++innerFrames;
    }
  }
  innerTags.tag(kShowFrameTag, {});
  innerTags.u16(0);
  movie.tags.tag(kSpriteTag, spriteBody(2, innerFrames, innerTags.bytes()));
  for (const TouchLayoutClip& clip : clips) {
    PlaceTag place;
    place.depth = clip.depth;
    place.characterId = clip.bareShape ? 1 : 2;
    place.hasMatrix = true;
    place.matrix.translateX = clip.x * kTwips;
    place.matrix.translateY = clip.y * kTwips;
    place.hasName = true;
    place.name = clip.name;
    place.clipDepth = clip.clipDepth;
    movie.tags.tag(kPlaceTag, placeObjectBody(place));
  }
  movie.tags.tag(kShowFrameTag, {});
  return movie.build(false);
}

}  // namespace flinta::testing
