#pragma once

// Script objects a movie clip hands out for its display: the ActionScript 3 graphics object that
// draws into a canvas of its own, the filter objects whose records make up a clip's effect, and
// the transform object over its matrix and colour-transform objects (as_geometry.h).

#include "libs/flinta/as_geometry.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/filters.h"
#include "libs/flinta/geometry.h"

namespace flinta {

class ASClass;
class Canvas;
class Character;
class Sprite;
class FunctionCall;

inline constexpr int kClassTransform = 30;

// A character's placement as script objects, following the character weakly: "matrix" and
// "colorTransform" (its own values, written back to it), "concatenatedMatrix" and
// "concatenatedColorTransform" (its world values, read only), and for a clip placed in 3D its
// "_z", "_xrotation" and "_yrotation".
class ASTransform : public ASObject {
 public:
  ASTransform(Player* player, Character* target);
  bool is(int classId) const override { return classId == kClassTransform || ASObject::is(classId); }
  bool setStandardMember(int memberId, const ASValue& value) override;
  bool getStandardMember(int memberId, ASValue* out) override;
  Character* target() const { return target_.get(); }
  // Binds the transform to a character and sets its members from the character's values.
  void bind(Character* target);
  // ActionScript 2's flash.geom.Transform: a new transform of its one display character
  // argument, null for anything else; undefined for any other argument count.
  static void as2Constructor(const FunctionCall& call);

 private:
  weak_ptr<Character> target_;
};

// flash.geom's Transform class (not pooled): a transform of its one display character argument.
ASClass* buildTransformClass(Player* player);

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
