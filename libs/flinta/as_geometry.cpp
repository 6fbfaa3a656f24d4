/*
 * Backs the script-side points, matrices, rectangles, colour transforms and Color objects with
 * plain float records that native callbacks read and change. A callback first casts its this
 * object through a class check and stops on a mismatch. New points, matrices and rectangles come
 * from the create functions, which use a bare object or the ActionScript 3 engine, depending on
 * the player. The init functions are constructor bodies for both script versions, and
 * buildGeomPackage ties callbacks, creation functions and bodies into flash.geom.
 */
#include "libs/flinta/as_geometry.h"

#include <strings.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_library.h"
#include "libs/flinta/as_display_objects.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/character.h"
#include "libs/flinta/player.h"
#include "libs/flinta/standard_members.h"

namespace flinta {

// Keeps what a float cannot hold out of the matrices: NaN, either infinity and anything beyond
// FLT_MAX, such as 1e39, become 0. The range test comes before the cast because converting an
// out-of-range double to float is undefined in C++.
float floatGuard(double value) {
  if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return 0.0f;
  const float f = static_cast<float>(value);
  return std::isfinite(f) ? f : 0.0f;
}

namespace {

constexpr int kMemberLeft = 68;
constexpr int kMemberRight = 69;
constexpr int kMemberTop = 70;
constexpr int kMemberBottom = 71;

// The environment's player comes first; the this object is the fallback for a call without an
// environment or whose player has gone. On null the create functions and as2Construct make
// nothing.
Player* playerOf(const FunctionCall& call) {
  if (call.env && call.env->getPlayer()) return call.env->getPlayer();
  return call.thisObject ? call.thisObject->getPlayer() : nullptr;
}

// The static_cast is valid only behind the is() test. Null comes back for a missing object as well
// as for one of another class, so callers need a single check.
template <class T, int Id>
T* objectAs(ASObject* object) {
  return object && object->is(Id) ? static_cast<T*>(object) : nullptr;
}

ASPoint* pointOf(ASObject* o) { return objectAs<ASPoint, kClassPoint>(o); }
ASMatrix* matrixOf(ASObject* o) { return objectAs<ASMatrix, kClassMatrix>(o); }
ASRectangle* rectangleOf(ASObject* o) { return objectAs<ASRectangle, kClassRectangle>(o); }
ASColor* colorOf(ASObject* o) { return objectAs<ASColor, kClassColor>(o); }

float floatArg(const FunctionCall& call, int i) { return static_cast<float>(call.arg(i).toNumber()); }

// Point methods.

void pointAdd(const FunctionCall& call) {
  ASPoint* self = pointOf(call.thisObject);
  ASPoint* other = pointOf(call.arg(0).toObject());
  if (!self || !other) return;
  call.result->setObject(createPoint(playerOf(call), self->x + other->x, self->y + other->y));
}

void pointSubtract(const FunctionCall& call) {
  ASPoint* self = pointOf(call.thisObject);
  ASPoint* other = pointOf(call.arg(0).toObject());
  if (!self || !other) return;
  call.result->setObject(createPoint(playerOf(call), self->x - other->x, self->y - other->y));
}

// Rescales the point in place to the length given as argument 0: (3, 4) has length 5, so a length
// of 10 gives the factor 2 and the point (6, 8).
void pointNormalize(const FunctionCall& call) {
  ASPoint* self = pointOf(call.thisObject);
  if (!self || call.argCount < 1) return;
  const float length = floatArg(call, 0);
  if (length == 0) return;
  const float factor = length / std::sqrt(self->x * self->x + self->y * self->y);
  self->x = self->x * factor;
  self->y = self->y * factor;
}

constexpr NativeMethod kPointMethods[] = {{"add", pointAdd}, {"subtract", pointSubtract}, {"normalize", pointNormalize}};

// Matrix methods. Products are M := L M, each new value guarded.

void premultiply(Matrix* m, const Matrix& l) {
  const float(&a)[2][3] = m->m;
  // Built in a local matrix because a still refers to m's own entries; writing them one by one
  // would feed new values into later products.
  Matrix r;
  r.m[0][0] = floatGuard(l.m[0][0] * a[0][0] + l.m[0][1] * a[1][0]);
  r.m[0][1] = floatGuard(l.m[0][0] * a[0][1] + l.m[0][1] * a[1][1]);
  // The translation column also takes l's own translation, as the implied third row is 0 0 1. The
  // new transform therefore acts after the old one: a matrix with m[0][2] = 10 scaled by 2 ends
  // with 20 there.
  r.m[0][2] = floatGuard(l.m[0][0] * a[0][2] + l.m[0][1] * a[1][2] + l.m[0][2]);
  r.m[1][0] = floatGuard(l.m[1][0] * a[0][0] + l.m[1][1] * a[1][0]);
  r.m[1][1] = floatGuard(l.m[1][0] * a[0][1] + l.m[1][1] * a[1][1]);
  r.m[1][2] = floatGuard(l.m[1][0] * a[0][2] + l.m[1][1] * a[1][2] + l.m[1][2]);
  *m = r;
}

// Equals premultiplying by a pure translation, so only the third column changes and earlier
// scaling does not affect the distance. A NaN argument counts as 0, and a sum too large for a
// float becomes 0.
void matrixTranslate(const FunctionCall& call) {
  ASMatrix* self = matrixOf(call.thisObject);
  if (!self || call.argCount < 2) return;
  float(&m)[2][3] = self->matrix.m;
  m[0][2] = floatGuard(m[0][2] + floatGuard(call.arg(0).toNumber()));
  m[1][2] = floatGuard(m[1][2] + floatGuard(call.arg(1).toNumber()));
}

void matrixRotate(const FunctionCall& call) {
  ASMatrix* self = matrixOf(call.thisObject);
  if (!self || call.argCount < 1) return;
  Matrix rotation;
  rotation.setScaleRotation(1, 1, floatArg(call, 0));
  premultiply(&self->matrix, rotation);
}

void matrixScale(const FunctionCall& call) {
  ASMatrix* self = matrixOf(call.thisObject);
  if (!self || call.argCount < 2) return;
  Matrix scale;
  scale.setScaleRotation(floatArg(call, 0), floatArg(call, 1), 0);
  premultiply(&self->matrix, scale);
}

void matrixConcat(const FunctionCall& call) {
  ASMatrix* self = matrixOf(call.thisObject);
  ASMatrix* other = matrixOf(call.arg(0).toObject());
  if (!self || !other) return;
  const Matrix left = other->matrix;
  premultiply(&self->matrix, left);
}

void matrixClone(const FunctionCall& call) {
  ASMatrix* self = matrixOf(call.thisObject);
  if (!self) return;
  call.result->setObject(createMatrix(playerOf(call), self->matrix));
}

void matrixInvert(const FunctionCall& call) {
  ASMatrix* self = matrixOf(call.thisObject);
  if (!self) return;
  // setInverse reads this copy while it writes the matrix, so no entry is computed from one
  // already replaced.
  const Matrix m = self->matrix;
  self->matrix.setInverse(m);
}

void matrixTransformPoint(const FunctionCall& call) {
  ASMatrix* self = matrixOf(call.thisObject);
  ASPoint* point = pointOf(call.arg(0).toObject());
  if (!self || !point) return;
  const float(&m)[2][3] = self->matrix.m;
  // The argument is left as it is and the mapped position goes into a new point. With a first row
  // of 2, 0, 10, an x of 3 becomes 16.
  const float x = m[0][0] * point->x + m[0][1] * point->y + m[0][2];
  const float y = m[1][0] * point->x + m[1][1] * point->y + m[1][2];
  call.result->setObject(createPoint(playerOf(call), x, y));
}

constexpr NativeMethod kMatrixMethods[] = {
    {"translate", matrixTranslate}, {"rotate", matrixRotate}, {"scale", matrixScale},
    {"concat", matrixConcat},       {"clone", matrixClone},   {"invert", matrixInvert},
    {"transformPoint", matrixTransformPoint},
};

struct MatrixMember {
  const char* name;
  int row;
  int column;
};
// Row and column of each script name in Matrix::m. getMember and setMember both go through this
// table, so a read finds what a write stored.
constexpr MatrixMember kMatrixMembers[] = {{"a", 0, 0}, {"b", 0, 1}, {"tx", 0, 2},
                                           {"c", 1, 0}, {"d", 1, 1}, {"ty", 1, 2}};

const MatrixMember* matrixMember(const StringI& name) {
  for (const MatrixMember& member : kMatrixMembers) {
    if (strcasecmp(name.c_str(), member.name) == 0) return &member;
  }
  return nullptr;
}

}  // namespace

// Installing the methods on the instance gives them to objects made with a bare new, as for
// ActionScript 2; buildGeomPackage adds the same table to the class.
ASPoint::ASPoint(Player* player, float px, float py) : ASObject(player), x(px), y(py) {
  installMethods(this, kPointMethods, static_cast<int>(std::size(kPointMethods)));
}

bool ASPoint::setStandardMember(int memberId, const ASValue& value) {
  if (memberId == kMemberX) {
    x = static_cast<float>(value.toNumber());
  } else if (memberId == kMemberY) {
    y = static_cast<float>(value.toNumber());
  } else {
    return ASObject::setStandardMember(memberId, value);
  }
  return true;
}

bool ASPoint::getStandardMember(int memberId, ASValue* out) {
  switch (memberId) {
    case kMemberX: out->setNumber(x); return true;
    case kMemberY: out->setNumber(y); return true;
    case kMemberLength: out->setNumber(std::sqrt(x * x + y * y)); return true;
    default: return ASObject::getStandardMember(memberId, out);
  }
}

// Clears first so that a reused instance does not keep old coordinates. Only exactly two arguments
// are taken, so one or three also give (0, 0).
void ASPoint::init(const FunctionCall& call) {
  ASPoint* self = pointOf(call.thisObject);
  if (!self) return;
  self->x = 0;
  self->y = 0;
  if (call.argCount != 2) return;
  self->x = floatArg(call, 0);
  self->y = floatArg(call, 1);
}

ASMatrix::ASMatrix(Player* player, const Matrix& m) : ASObject(player), matrix(m) {
  installMethods(this, kMatrixMethods, static_cast<int>(std::size(kMatrixMethods)));
}

bool ASMatrix::getMember(const StringI& name, ASValue* out) {
  if (const MatrixMember* member = matrixMember(name)) {
    out->setNumber(matrix.m[member->row][member->column]);
    return true;
  }
  return ASObject::getMember(name, out);
}

bool ASMatrix::setMember(const StringI& name, const ASValue& value) {
  if (const MatrixMember* member = matrixMember(name)) {
    matrix.m[member->row][member->column] = floatGuard(value.toNumber());
    return true;
  }
  return ASObject::setMember(name, value);
}

void ASMatrix::init(const FunctionCall& call) {
  ASMatrix* self = matrixOf(call.thisObject);
  if (!self) return;
  // Entries without an argument keep the values of a fresh Matrix; a seventh argument and later
  // ones are ignored.
  self->matrix = Matrix();
  // Arguments arrive with the translation last, whereas each row of m ends in it: for (2, 0, 0, 3,
  // 10, 20) the fifth value goes to m[0][2] and the sixth to m[1][2].
  static const int kOrder[6][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 2}, {1, 2}};  // a, b, c, d, tx, ty
  for (int i = 0; i < call.argCount && i < 6; ++i) {
    self->matrix.m[kOrder[i][0]][kOrder[i][1]] = floatGuard(call.arg(i).toNumber());
  }
}

namespace {

struct ColorTransformName {
  const char* name;
  int id;
};
// In constructor order; field id n is channel (n - 1) % 4, multiplier for 1 to 4, offset for 5 to 8.
constexpr ColorTransformName kColorTransformNames[] = {
    {"redMultiplier", 1}, {"greenMultiplier", 2}, {"blueMultiplier", 3}, {"alphaMultiplier", 4},
    {"redOffset", 5},     {"greenOffset", 6},     {"blueOffset", 7},     {"alphaOffset", 8},
    {"rgb", 9},           {"color", 9},
};
// This id and the next lie outside the field ids 1 to 8, so both must be tested before calling
// colorField, which would compute a slot from them too.
constexpr int kColorTransformRgb = 9;
constexpr int kColorTransformOther = 11;

// Example: id 6 is greenOffset, as (6 - 1) % 4 is channel 1 and an id above 4 picks slot 1, the
// offset.
float& colorField(CxForm* cxform, int id) { return cxform->m[(id - 1) % 4][id <= 4 ? 0 : 1]; }

// Turns the three colour channels into a flat colour, since with a multiplier of 0 only the offset
// remains. 0x336699 gives the offsets 51, 102 and 153. Channel 3, alpha, is not touched.
void setRgb(CxForm* cxform, int rgb) {
  for (int channel = 0; channel < 3; ++channel) {
    cxform->m[channel][0] = 0;
    cxform->m[channel][1] = static_cast<float>((rgb >> (16 - 8 * channel)) & 255);
  }
}

}  // namespace

int colorTransformMember(const StringI& name) {
  for (const ColorTransformName& entry : kColorTransformNames) {
    if (strcasecmp(name.c_str(), entry.name) == 0) return entry.id;
  }
  return kColorTransformOther;
}

ASColorTransform::ASColorTransform(Player* player, const CxForm& c) : ASObject(player), cxform(c) {}

bool ASColorTransform::getMember(const StringI& name, ASValue* out) {
  const int id = colorTransformMember(name);
  if (id == kColorTransformRgb) {
    out->setUndefined();
    return true;
  }
  if (id == kColorTransformOther) return ASObject::getMember(name, out);
  out->setNumber(colorField(&cxform, id));
  return true;
}

bool ASColorTransform::setMember(const StringI& name, const ASValue& value) {
  const int id = colorTransformMember(name);
  if (id == kColorTransformRgb) {
    // Changes the existing transform in place, so its alpha factor and offset survive; Color's
    // setRGB starts from a fresh CxForm instead.
    setRgb(&cxform, value.toInt());
    return true;
  }
  if (id == kColorTransformOther) return ASObject::setMember(name, value);
  colorField(&cxform, id) = floatGuard(value.toNumber());
  return true;
}

void ASColorTransform::init(const FunctionCall& call) {
  if (!call.thisObject || !call.thisObject->is(kClassColorTransform)) return;
  auto* self = static_cast<ASColorTransform*>(call.thisObject);
  self->cxform = CxForm();
  // No arguments, or more than eight, leave the fresh CxForm as it is.
  if (call.argCount < 1 || call.argCount > 8) return;
  // Argument i belongs to field id i + 1: in (1, 1, 1, 1, 255) the last one has i = 4, so id 5,
  // and becomes the red offset.
  for (int i = 0; i < call.argCount; ++i) colorField(&self->cxform, i + 1) = floatGuard(call.arg(i).toNumber());
}

namespace {

// Color methods; a Color whose character has gone ignores them.

Character* colorTarget(const FunctionCall& call) {
  ASColor* color = colorOf(call.thisObject);
  return color ? color->target() : nullptr;
}

int wholeOffset(float offset) { return ASValue(static_cast<double>(offset)).toInt(); }

void colorGetRgb(const FunctionCall& call) {
  Character* target = colorTarget(call);
  if (!target) return;
  const CxForm& c = target->getCxForm();
  // Packs the offsets only and ignores the multipliers: offsets of 255, 128 and 0 give 0xFF8000,
  // which is 16744448.
  call.result->setNumber((wholeOffset(c.m[0][1]) << 16) | (wholeOffset(c.m[1][1]) << 8) | wholeOffset(c.m[2][1]));
}

void colorSetRgb(const FunctionCall& call) {
  Character* target = colorTarget(call);
  if (!target || call.argCount < 1) return;
  CxForm c;
  setRgb(&c, call.arg(0).toInt());
  target->setCxForm(c);
}

// In channel order: the first name of a pair is the multiplier as a percentage, the second the
// offset in colour units.
constexpr const char* kTransformNames[4][2] = {{"ra", "rb"}, {"ga", "gb"}, {"ba", "bb"}, {"aa", "ab"}};

void colorGetTransform(const FunctionCall& call) {
  Character* target = colorTarget(call);
  if (!target) return;
  const CxForm& c = target->getCxForm();
  smart_ptr<ASObject> made(new ASObject(playerOf(call)));
  for (int channel = 0; channel < 4; ++channel) {
    // Saturating: a huge multiplier gives the largest integer, not an undefined conversion.
    const int k = ASValue(static_cast<double>(std::ceil(c.m[channel][0] * 255.0f))).toInt();
    // The multiplier has been rounded up to a whole 255th: 0.5 gives 127.5, then 128, and reads as
    // about 50.2 rather than 50.
    made->setMember(StringI(kTransformNames[channel][0]), ASValue(static_cast<double>(k / 255.0f * 100.0f)));
    made->setMember(StringI(kTransformNames[channel][1]), ASValue(static_cast<double>(c.m[channel][1])));
  }
  call.result->setObject(made.get());
}

// Members with a standard id can be native fields served by getStandardMember, so that path is
// tried before the lookup by name. False means that neither path knows the name.
bool readMember(ASObject* object, const char* name, ASValue* out) {
  const StringI key(name);
  const int id = flinta::getStandardMember(key);
  if (id >= 0 && object->getStandardMember(id, out)) return true;
  return object->getMember(key, out);
}

void colorSetTransform(const FunctionCall& call) {
  Character* target = colorTarget(call);
  ASObject* source = call.arg(0).toObject();
  if (!target || !source) return;
  // A name the source lacks keeps the value of this fresh CxForm, not the character's current one.
  // An "ra" of 50 becomes the factor 0.5, while an "rb" of 20 is stored as 20.
  CxForm c;
  for (int channel = 0; channel < 4; ++channel) {
    ASValue v;
    if (readMember(source, kTransformNames[channel][0], &v)) c.m[channel][0] = floatGuard(v.toNumber() / 100.0);
    if (readMember(source, kTransformNames[channel][1], &v)) c.m[channel][1] = floatGuard(v.toNumber());
  }
  target->setCxForm(c);
}

constexpr NativeMethod kColorMethods[] = {
    {"getRGB", colorGetRgb},
    {"setRGB", colorSetRgb},
    {"getTransform", colorGetTransform},
    {"setTransform", colorSetTransform},
};

}  // namespace

ASColor::ASColor(Player* player, Character* target) : ASObject(player), target_(target) {
  installMethods(this, kColorMethods, static_cast<int>(std::size(kColorMethods)));
}

// Moving one edge leaves the opposite one in place, so the size changes: with x_min 0 and x_max
// 100, setting x to 20 leaves a width of 80. Width and height are measured from the current x_min
// and y_min, so set x and y before them.
bool ASRectangle::setStandardMember(int memberId, const ASValue& value) {
  const float v = static_cast<float>(value.toNumber());
  switch (memberId) {
    case kMemberX:
    case kMemberLeft: rect.x_min = v; return true;
    case kMemberY:
    case kMemberTop: rect.y_min = v; return true;
    case kMemberWidth: rect.x_max = rect.x_min + v; return true;
    case kMemberHeight: rect.y_max = rect.y_min + v; return true;
    case kMemberRight: rect.x_max = v; return true;
    case kMemberBottom: rect.y_max = v; return true;
    default: return ASObject::setStandardMember(memberId, value);
  }
}

bool ASRectangle::getStandardMember(int memberId, ASValue* out) {
  switch (memberId) {
    case kMemberX:
    case kMemberLeft: out->setNumber(rect.x_min); return true;
    case kMemberY:
    case kMemberTop: out->setNumber(rect.y_min); return true;
    case kMemberWidth: out->setNumber(rect.x_max - rect.x_min); return true;
    case kMemberHeight: out->setNumber(rect.y_max - rect.y_min); return true;
    case kMemberRight: out->setNumber(rect.x_max); return true;
    case kMemberBottom: out->setNumber(rect.y_max); return true;
    default: return ASObject::getStandardMember(memberId, out);
  }
}

namespace {

// ActionScript 2 gets a bare object, while in ActionScript 3 the engine creates it from its
// flash.geom class. Null without a player or when the engine yields something of another class, so
// callers test before they write the fields.
template <class T>
T* createPooled(Player* player, const char* className, int classId) {
  if (!player) return nullptr;
  if (!player->isAS3()) return new T(player);
  ASObject* made = player->as3Engine().createObject(String("flash.geom"), String(className));
  return made && made->is(classId) ? static_cast<T*>(made) : nullptr;
}

}  // namespace

ASPoint* createPoint(Player* player, float x, float y) {
  ASPoint* point = createPooled<ASPoint>(player, "Point", kClassPoint);
  if (point) {
    // Written after creation, whichever way the point was made, so coordinates left in a reused
    // instance do not show.
    point->x = x;
    point->y = y;
  }
  return point;
}

ASMatrix* createMatrix(Player* player, const Matrix& matrix) {
  ASMatrix* made = createPooled<ASMatrix>(player, "Matrix", kClassMatrix);
  if (made) made->matrix = matrix;
  return made;
}

ASColorTransform* createColorTransform(Player* player, const CxForm& cxform) {
  ASColorTransform* made = createPooled<ASColorTransform>(player, "ColorTransform", kClassColorTransform);
  if (made) made->cxform = cxform;
  return made;
}

ASRectangle* createRectangle(Player* player) { return createPooled<ASRectangle>(player, "Rectangle", kClassRectangle); }

ASRectangle* createRectangle(Player* player, const Rect& rect) {
  ASRectangle* made = createRectangle(player);
  if (made) made->rect = rect;
  return made;
}

namespace {

// Runs the constructor body with the new object as this but with the caller's environment and
// argument index, so the body reads the original arguments in place. The object then becomes the
// call's result.
template <class T>
void as2Construct(const FunctionCall& call, NativeCallback body) {
  Player* player = playerOf(call);
  if (!player) return;
  smart_ptr<T> made(new T(player));
  body(FunctionCall(call.result, made.get(), call.env, call.argCount, call.firstArgIndex, call.name));
  call.result->setObject(made.get());
}

// Rectangle methods: all bounds inclusive.

bool inside(const Rect& r, float x, float y) { return r.x_min <= x && x <= r.x_max && r.y_min <= y && y <= r.y_max; }

// False as soon as one rectangle lies wholly beyond a side of the other. The tests are strict, so
// x ranges of 0 to 10 and 10 to 20 still meet at 10.
bool overlaps(const Rect& a, const Rect& b) {
  return !(a.x_max < b.x_min || b.x_max < a.x_min || b.y_max < a.y_min || a.y_max < b.y_min);
}

ASRectangle* onlyRectangleArg(const FunctionCall& call) {
  return call.argCount == 1 ? rectangleOf(call.arg(0).toObject()) : nullptr;
}

void rectangleContains(const FunctionCall& call) {
  ASRectangle* self = rectangleOf(call.thisObject);
  if (!self) return;
  call.result->setBool(call.argCount == 2 && inside(self->rect, floatArg(call, 0), floatArg(call, 1)));
}

void rectangleContainsPoint(const FunctionCall& call) {
  ASRectangle* self = rectangleOf(call.thisObject);
  if (!self) return;
  ASPoint* point = call.argCount == 1 ? pointOf(call.arg(0).toObject()) : nullptr;
  call.result->setBool(point && inside(self->rect, point->x, point->y));
}

void rectangleContainsRect(const FunctionCall& call) {
  ASRectangle* self = rectangleOf(call.thisObject);
  if (!self) return;
  ASRectangle* other = onlyRectangleArg(call);
  const Rect& r = self->rect;
  call.result->setBool(other && other->rect.x_min >= r.x_min && other->rect.x_max <= r.x_max &&
                       other->rect.y_min >= r.y_min && other->rect.y_max <= r.y_max);
}

void rectangleIntersects(const FunctionCall& call) {
  ASRectangle* self = rectangleOf(call.thisObject);
  if (!self) return;
  ASRectangle* other = onlyRectangleArg(call);
  call.result->setBool(other && overlaps(self->rect, other->rect));
}

void rectangleIntersection(const FunctionCall& call) {
  ASRectangle* self = rectangleOf(call.thisObject);
  if (!self) return;
  // Made before the test because a miss, or an unsuitable argument, also returns a rectangle: one
  // with the values of a default Rect.
  smart_ptr<ASRectangle> made(createRectangle(playerOf(call), Rect()));
  if (!made) return;
  ASRectangle* other = onlyRectangleArg(call);
  if (other && overlaps(self->rect, other->rect)) {
    // Takes the larger of the lower edges and the smaller of the upper ones: x ranges of 0 to 10
    // and 5 to 20 meet in 5 to 10.
    made->rect.x_min = std::max(self->rect.x_min, other->rect.x_min);
    made->rect.x_max = std::min(self->rect.x_max, other->rect.x_max);
    made->rect.y_min = std::max(self->rect.y_min, other->rect.y_min);
    made->rect.y_max = std::min(self->rect.y_max, other->rect.y_max);
  }
  call.result->setObject(made.get());
}

void rectangleConstructor(const FunctionCall& call) {
  ASRectangle* self = rectangleOf(call.thisObject);
  if (!self) return;
  // A missing argument counts as 0 (undefined would give NaN).
  auto given = [&](int i) { return i < call.argCount ? floatArg(call, i) : 0.0f; };
  const float x = given(0);
  const float y = given(1);
  self->rect.x_min = x;
  self->rect.y_min = y;
  // The third and fourth arguments are sizes but are stored as far edges: (10, 20, 100, 50) gives
  // x_max 110 and y_max 70.
  self->rect.x_max = x + given(2);
  self->rect.y_max = y + given(3);
}

ASObject* newRectangle(Player* player) { return new ASRectangle(player); }
ASObject* newPoint(Player* player) { return new ASPoint(player); }
ASObject* newMatrix(Player* player) { return new ASMatrix(player); }
ASObject* newColorTransform(Player* player) { return new ASColorTransform(player); }

}  // namespace

void as2PointConstructor(const FunctionCall& call) { as2Construct<ASPoint>(call, &ASPoint::init); }
void as2MatrixConstructor(const FunctionCall& call) { as2Construct<ASMatrix>(call, &ASMatrix::init); }
void as2ColorTransformConstructor(const FunctionCall& call) {
  as2Construct<ASColorTransform>(call, &ASColorTransform::init);
}

// Unlike the constructors above, which make an object even for unsuitable arguments, this one
// leaves the result untouched unless its sole argument is a display character. The is() test is
// what makes the cast to Character valid.
void as2ColorConstructor(const FunctionCall& call) {
  Player* player = playerOf(call);
  ASObject* target = call.argCount == 1 ? call.arg(0).toObject() : nullptr;
  if (!player || !target || !target->is(kClassCharacter)) return;
  call.result->setObject(new ASColor(player, static_cast<Character*>(target)));
}

ASPackage* buildGeomPackage(Player* player) {
  smart_ptr<ASPackage> package(new ASPackage(player, String("flash.geom")));
  smart_ptr<ASClass> rectangle(makeNativeClass(player, "Rectangle", newRectangle, rectangleConstructor, nullptr, true));
  const NativeMethod rectangleMethods[] = {{"contains", rectangleContains},
                                           {"containsPoint", rectangleContainsPoint},
                                           {"containsRect", rectangleContainsRect},
                                           {"intersects", rectangleIntersects},
                                           {"intersection", rectangleIntersection}};
  for (const NativeMethod& m : rectangleMethods) addMethod(rectangle.get(), m.name, m.callback);
  package->addClass(rectangle.get());
  // The methods are also the classes' own: a recycled pooled instance has lost its own members.
  smart_ptr<ASClass> point(makeNativeClass(player, "Point", newPoint, &ASPoint::init, nullptr, true));
  for (const NativeMethod& m : kPointMethods) addMethod(point.get(), m.name, m.callback);
  package->addClass(point.get());
  // No methods are added here: scripts work on a colour transform through the member names that
  // its getMember and setMember answer.
  smart_ptr<ASClass> colorTransform(
      makeNativeClass(player, "ColorTransform", newColorTransform, &ASColorTransform::init, nullptr, true));
  package->addClass(colorTransform.get());
  smart_ptr<ASClass> matrix(makeNativeClass(player, "Matrix", newMatrix, &ASMatrix::init, nullptr, true));
  for (const NativeMethod& m : kMatrixMethods) addMethod(matrix.get(), m.name, m.callback);
  package->addClass(matrix.get());
  package->addClass(smart_ptr<ASClass>(buildTransformClass(player)).get());
  return package.get();
}

}  // namespace flinta
