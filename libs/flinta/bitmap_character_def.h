#pragma once

// A bitmap as a character: the texture, its size and its bounds.

#include "libs/flinta/render_handler.h"
#include "libs/flinta/character_def.h"

namespace flinta {

class BitmapCharacterDef : public CharacterDef {
 public:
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
