#pragma once

// Script objects of 2D geometry and colour, serving both languages through one set of
// constructor bodies: Point, Matrix, ColorTransform and Rectangle, and ActionScript 2's Color,
// which reads and writes a character's colour transform. Arithmetic is single precision; every
// field written from a script goes through floatGuard unless its class says otherwise.

#include "libs/flinta/as_object.h"
#include "libs/flinta/geometry.h"

namespace flinta {

class Character;
class FunctionCall;

inline constexpr int kClassColor = 20;
inline constexpr int kClassPoint = 28;
inline constexpr int kClassMatrix = 29;
inline constexpr int kClassColorTransform = 31;
inline constexpr int kClassRectangle = 63;

// The number as a float; 0 when it is not finite or lies outside the float range.
float floatGuard(double value);

// x and y ("x", "_x", "y", "_y"), the read-only "length" and the methods add, subtract and
// normalize (own members, so both languages find them).
class ASPoint : public ASObject {
 public:
  ASPoint(Player* player, float x = 0, float y = 0);
  bool is(int classId) const override { return classId == kClassPoint || ASObject::is(classId); }
  bool setStandardMember(int memberId, const ASValue& value) override;
  bool getStandardMember(int memberId, ASValue* out) override;
  // The constructor body: (x, y) with exactly two arguments, else (0, 0).
  static void init(const FunctionCall& call);
  float x;
  float y;
};

// The members "a", "b", "c", "d", "tx" and "ty" (without regard to case) and the methods
// translate, rotate, scale, concat, clone, invert and transformPoint.
class ASMatrix : public ASObject {
 public:
  ASMatrix(Player* player, const Matrix& matrix = Matrix());
  bool is(int classId) const override { return classId == kClassMatrix || ASObject::is(classId); }
  bool getMember(const StringI& name, ASValue* out) override;
  bool setMember(const StringI& name, const ASValue& value) override;
  // The constructor body: identity, then a, b, c, d, tx, ty as far as given.
  static void init(const FunctionCall& call);
  Matrix matrix;
};

// The eight multiplier and offset members (without regard to case) and the write-only "rgb"
// (also "color").
class ASColorTransform : public ASObject {
 public:
  ASColorTransform(Player* player, const CxForm& cxform = CxForm());
  bool is(int classId) const override { return classId == kClassColorTransform || ASObject::is(classId); }
  bool getMember(const StringI& name, ASValue* out) override;
  bool setMember(const StringI& name, const ASValue& value) override;
  // The constructor body: identity, then the first n of the eight fields for 1 to 8 arguments.
  static void init(const FunctionCall& call);
  CxForm cxform;
};

// The member id of a colour transform's name: 1 to 8 the fields, 9 "rgb" and "color", 11 any
// other name.
int colorTransformMember(const StringI& name);

// ActionScript 2's Color of a character (held weakly): getRGB, setRGB, getTransform and
// setTransform.
class ASColor : public ASObject {
 public:
  ASColor(Player* player, Character* target);
  bool is(int classId) const override { return classId == kClassColor || ASObject::is(classId); }
  Character* target() const { return target_.get(); }

 private:
  weak_ptr<Character> target_;
};

// xMin, xMax, yMin, yMax, read and written as x (left), y (top), width, height, right and bottom.
class ASRectangle : public ASObject {
 public:
  explicit ASRectangle(Player* player) : ASObject(player) {}
  bool is(int classId) const override { return classId == kClassRectangle || ASObject::is(classId); }
  bool setStandardMember(int memberId, const ASValue& value) override;
  bool getStandardMember(int memberId, ASValue* out) override;
  Rect rect;
};

// Native creation: an object of the ActionScript 3 class (pooled) in a player that runs
// ActionScript 3, else a plain object of the native type. Null only when memory ran out or the
// class check fails.
ASPoint* createPoint(Player* player, float x, float y);
ASMatrix* createMatrix(Player* player, const Matrix& matrix);
ASColorTransform* createColorTransform(Player* player, const CxForm& cxform);
// A recycled instance keeps its old values: callers set all four.
ASRectangle* createRectangle(Player* player);
// A rectangle with the given edges.
ASRectangle* createRectangle(Player* player, const Rect& rect);

// The ActionScript 2 constructor functions of flash.geom and the global Color: each makes the
// object, runs its constructor body and answers it (Color: undefined without exactly one display
// character argument).
void as2PointConstructor(const FunctionCall& call);
void as2MatrixConstructor(const FunctionCall& call);
void as2ColorTransformConstructor(const FunctionCall& call);
void as2ColorConstructor(const FunctionCall& call);

}  // namespace flinta
