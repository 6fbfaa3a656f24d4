#pragma once

// The ActionScript 3 stage: the display root of an ActionScript 3 movie, a clip of an empty
// one-frame definition named "stage" whose only child is the movie's root clip ("root1"). It
// answers the movie's frame size, the stage size by scale mode, the scale mode's name and the
// alignment written as text.

#include <cstdint>

#include "libs/flinta/sprite.h"

namespace flinta {

class ASStage : public Sprite {
 public:
  explicit ASStage(Player* player);
  bool is(int classId) const override;
  bool getStandardMember(int memberId, ASValue* out) override;
  bool setStandardMember(int memberId, const ASValue& value) override;
  // None for width and height, which the stage reads from its root.
  const StandardAccessor* standardAccessor(int memberId) const override;
  // The instance factory of the Stage class.
  static ASObject* create(Player* player);
};

// Alignment text to the root's flags: vertical 1 (bottom, 'B') or 2 (top, 'T'), plus horizontal
// 0x10 (left, 'L') or 0x20 (right, 'R'); the empty text is 0 (centred).
uint32_t stageAlignFlags(const String& text);

}  // namespace flinta
