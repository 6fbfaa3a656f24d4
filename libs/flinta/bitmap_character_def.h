#pragma once

// A bitmap as a character: the texture, its size and its bounds.

#include "libs/flinta/render_handler.h"
#include "libs/flinta/character_def.h"

namespace flinta {

// The class identifier of bitmap definitions: every character definition answers 13, so a
// bitmap needs an id of its own for the class code to tell it from a shape.
inline constexpr int kClassBitmapCharacterDef = 70;

class BitmapCharacterDef : public CharacterDef {
 public:
  bool is(int classId) const override { return classId == kClassBitmapCharacterDef || CharacterDef::is(classId); }
  // bounds null: the bitmap's own size.
  BitmapCharacterDef(Player* player, BitmapInfo* bitmap, const Rect* bounds = nullptr);

  void getBound(Rect* bound) override { *bound = bounds_; }
  BitmapInfo* getBitmapInfo() const { return bitmap_.get(); }
  float width() const { return width_; }
  float height() const { return height_; }

 private:
  smart_ptr<BitmapInfo> bitmap_;
  float width_;
  float height_;
  Rect bounds_;
};

}  // namespace flinta
