#pragma once

// Script objects a movie clip hands out for its display: the ActionScript 3 graphics object that
// draws into a canvas of its own, the filter objects whose records make up a clip's effect, and
// the transform object over its matrix and colour-transform objects (as_geometry.h).

#include "libs/flinta/as_geometry.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/character.h"
#include "libs/flinta/filters.h"
#include "libs/flinta/geometry.h"
#include "libs/flinta/render_handler.h"

namespace flinta {

class ASClass;
class BitmapInfo;
class Canvas;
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
inline constexpr int kClassURLRequest = 62;
inline constexpr int kClassBitmap = 64;
inline constexpr int kClassBitmapData = 65;
inline constexpr int kClassGraphics = 48;

// A filter object: the record the renderer reads and three references the collector visits
// (the colour matrix's cached "matrix" Array, a displacement map's bitmap data and its cached
// Point). The record's kind is set when the object is made and decides its members.
class ASFilter : public ASObject {
 public:
  explicit ASFilter(Player* player, int kind = Filter::kBlur);
  bool is(int classId) const override { return classId == kClassFilter || ASObject::is(classId); }
  bool setStandardMember(int memberId, const ASValue& value) override;
  bool getStandardMember(int memberId, ASValue* out) override;
  void clearRefs(int32_t stamp) override;
  void markReferences() override;

  // Colour-matrix entries from a list of up to 20 numbers, row by row (four factors, then the
  // offset in colour units); entries past the list's end keep the identity.
  void setColorMatrix(const double* values, int count);
  // The map's bitmap data (anything else clears it); the record's map texture follows it.
  void setMapBitmap(ASObject* bitmapData);
  // DropShadowFilter's alpha: the byte is the value times 255, truncated, modulo 256; NaN is 0.
  void setShadowAlpha(double alpha);
  void setShadowAngle(double degrees);

  Filter filter;
  smart_ptr<ASObject> refs[3];
};

// Channel numbers of BitmapDataChannel (1, 2, 4, 8) to a displacement map's component index and
// back; any other number is the red component.
int channelToComponent(double channel);
double componentToChannel(int component);

// flash.net.URLRequest: the carrier of a URL.
class ASURLRequest : public ASObject {
 public:
  explicit ASURLRequest(Player* player) : ASObject(player) {}
  bool is(int classId) const override { return classId == kClassURLRequest || ASObject::is(classId); }
  bool setStandardMember(int memberId, const ASValue& value) override;
  bool getStandardMember(int memberId, ASValue* out) override;
  String url;
};

// Pixels a script renders display objects into: a render target of its size, and the draws
// queued for the end of the frame.
class ASBitmapData : public ASObject {
 public:
  // Sides outside this range make no texture (a script's size of 0, -4 or 100,000 pixels).
  static constexpr int kMaxSide = 4096;
  struct DrawOperation {
    weak_ptr<Character> source;
    Matrix matrix;
    CxForm cxform;
  };
  explicit ASBitmapData(Player* player) : ASObject(player) {}
  bool is(int classId) const override { return classId == kClassBitmapData || ASObject::is(classId); }
  bool setStandardMember(int memberId, const ASValue& value) override;
  bool getStandardMember(int memberId, ASValue* out) override;
  // Takes the size and makes the render target, once: a second construction keeps the first.
  void makeTarget(int width, int height);
  // Takes a size and texture made elsewhere (a loaded image).
  void adopt(int width, int height, BitmapInfo* texture);
  // Queues a draw of the source for the end of the frame and tells the root; nothing for a
  // source that is no display object or without a texture.
  void draw(ASObject* source, const Matrix& matrix, const CxForm& cxform);
  // Draws the queued operations whose source still lives into the texture, then empties the queue.
  void render();
  int width() const { return width_; }
  int height() const { return height_; }
  BitmapInfo* texture() const { return texture_.get(); }
  int pendingDraws() const { return operations_.size(); }
  bool pixelsRequested = false;

 private:
  int width_ = 0;
  int height_ = 0;
  bool constructed_ = false;
  array<DrawOperation> operations_;
  smart_ptr<BitmapInfo> texture_;
};

// A display object that shows a bitmap data's texture as one quad from (0, 0) to its size.
class ASBitmap : public Character {
 public:
  explicit ASBitmap(Player* player);
  bool is(int classId) const override { return classId == kClassBitmap || Character::is(classId); }
  bool setStandardMember(int memberId, const ASValue& value) override;
  bool getStandardMember(int memberId, ASValue* out) override;
  void markReferences() override;
  void clearRefs(int32_t stamp) override;
  // Shows the bitmap data (none for anything else) and sizes the bounds to it.
  void setBitmapData(ASObject* bitmapData);
  ASBitmapData* bitmapData() const { return bitmapData_.get(); }
  void display() override;
  void getBounds(Rect* out) override;
  bool hitTest(float x, float y) override;
  Character* hitTestEntity(float x, float y) override { return hitTest(x, y) ? this : nullptr; }

 private:
  smart_ptr<ASBitmapData> bitmapData_;
  Rect bounds_;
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
  bool is(int classId) const override { return classId == kClassGraphics || ASObject::is(classId); }

  // The drawing methods of scripts, in pixels (the canvas keeps twips). Colours are 0xRRGGBB,
  // alphas 0..1 (clamped; NaN is 0); a NaN coordinate is stored as 0 by the canvas.
  void beginFill(double color, double alpha);
  void beginBitmapFill(BitmapInfo* texture, const Matrix& matrix, bool repeat);
  void endFill();
  void clear();
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void curveTo(double cx, double cy, double ax, double ay);
  // Thickness in pixels, clamped to 0..255 and truncated.
  void lineStyle(double thickness, double color, double alpha);
  void noLine();
  void drawRect(double x, double y, double width, double height);
  void drawCircle(double x, double y, double radius) { drawEllipse(x, y, radius, radius, true); }
  // Around (x, y) with radii rx and ry; with atCentre off (x, y) is the corner of the box.
  void drawEllipse(double x, double y, double rx, double ry, bool atCentre);

  // The byte of an alpha 0..1 (times 255, truncated; NaN is 0) and the colour of 0xRRGGBB.
  static RGBA colorOf(double color, double alpha);
  void clearRefs(int32_t stamp) override;
  void markReferences() override;

 private:
  // The drawing changed: the owner measures itself again.
  void invalidate();

  smart_ptr<Canvas> canvas_;
  smart_ptr<Character> character_;
};

}  // namespace flinta
