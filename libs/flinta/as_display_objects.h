#pragma once

// Script objects a movie clip hands out for its display: the ActionScript 3 graphics object that
// draws into a canvas of its own, and the filter objects whose records make up a clip's effect.
// Their script classes (constructors, drawing methods, filter members) come with the
// ActionScript 3 library; the clip only needs what they hold.

#include "libs/flinta/as_object.h"
#include "libs/flinta/filters.h"

namespace flinta {

class Canvas;
class Character;
class Sprite;

// Every filter object (blur, drop shadow, colour matrix, displacement map) answers this id.
inline constexpr int kClassFilter = 66;

class ASFilter : public ASObject {
 public:
  explicit ASFilter(Player* player) : ASObject(player) {}
  bool is(int classId) const override { return classId == kClassFilter || ASObject::is(classId); }
  Filter filter;
};

// The graphics object of a clip: its canvas character sits on the clip's display list.
class ASGraphics : public ASObject {
 public:
  // Makes the canvas and adds its character to the clip at the next highest depth; without a
  // free depth the canvas stays off the list.
  ASGraphics(Player* player, Sprite* owner);
  ~ASGraphics() override;
  Canvas* canvas() const { return canvas_.get(); }
  Character* canvasCharacter() const { return character_.get(); }
  void clearRefs(int32_t stamp) override;
  void markReferences() override;

 private:
  smart_ptr<Canvas> canvas_;
  smart_ptr<Character> character_;
};

}  // namespace flinta
