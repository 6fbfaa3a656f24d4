/*
 * Backs display objects that scripts handle: transforms, filters, URL requests, bitmap data,
 * bitmaps and a sprite's drawing interface. Member reads and writes arrive by number at
 * getStandardMember and setStandardMember, which convert between script values and native fields;
 * false means that the member was not handled. Bitmap drawing is deferred: draw() queues an
 * operation and notifies the root, and render() replays the queue into the texture. Vector drawing
 * goes to a canvas in twips, 20 to a pixel, and calls that add lines mark the owner's bounds as
 * changed. Classes that hold references pair markReferences, which passes reachability on, with
 * clearRefs, which drops references whose stamp is too old.
 */
#include "libs/flinta/as_display_objects.h"

#include <cmath>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_library.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_geometry.h"
#include "libs/flinta/canvas.h"
#include "libs/flinta/character.h"
#include "libs/flinta/log.h"
#include "libs/flinta/player.h"
#include "libs/flinta/render_handler.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/standard_members.h"

namespace flinta {
namespace {

// These numbers are the case labels of the member switches below. One number can serve several
// classes: kMemberMatrix is a character's matrix in ASTransform and the 20-value colour matrix in
// ASFilter, so its meaning depends on the receiving object.
constexpr int kMemberMatrix = 43;
constexpr int kMemberConcatenatedMatrix = 44;
constexpr int kMemberColorTransform = 45;
constexpr int kMemberConcatenatedColorTransform = 46;
constexpr int kClassSpriteId = 2;
constexpr int kMemberBlurX = 51;
constexpr int kMemberBlurY = 52;
constexpr int kMemberComponentX = 80;
constexpr int kMemberComponentY = 81;
constexpr int kMemberMapBitmap = 82;
constexpr int kMemberMapPoint = 83;
constexpr int kMemberBitmapData = 84;
constexpr int kMemberAngle = 102;
constexpr int kMemberDistance = 103;
constexpr int kMemberInner = 104;
constexpr int kMemberStrength = 105;
constexpr int kMemberMapScaleX = 114;
constexpr int kMemberMapScaleY = 115;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwips = 20.0f;

// A number through the saturating integer conversion (NaN is 0).
int saturatedInt(double value) { return ASValue(value).toInt(); }

// The comparison is false for NaN, so NaN becomes 0 just as negative numbers do.
float nonNegative(double value) { return value > 0 ? static_cast<float>(value) : 0.0f; }

}  // namespace

ASTransform::ASTransform(Player* player, Character* target) : ASObject(player) { bind(target); }

// Fills the script members from the target's state at this moment. Shared by the C++ constructor
// and by transformConstructor, which binds an object that was created without a target. A null
// target is stored but leaves the members as they are.
void ASTransform::bind(Character* target) {
  target_ = target;
  if (!target) return;
  Player* player = getPlayer();
  ASObject::setMember(StringI("colorTransform"), ASValue(new ASColorTransform(player, target->getCxForm())));
  ASObject::setMember(StringI("concatenatedColorTransform"),
                      ASValue(new ASColorTransform(player, target->getWorldCxForm())));
  ASObject::setMember(StringI("matrix"), ASValue(new ASMatrix(player, target->getMatrix())));
  ASObject::setMember(StringI("concatenatedMatrix"), ASValue(new ASMatrix(player, target->getWorldMatrix())));
  const OwnData* own = target->ownData();
  // The 3D members are set just for a sprite whose own data is flagged as 3D; for other targets
  // bind() adds none of them.
  if (target->is(kClassSpriteId) && own && own->is3D) {
    ASObject::setMember(StringI("_z"), ASValue(static_cast<double>(own->z)));
    ASObject::setMember(StringI("_xrotation"), ASValue(static_cast<double>(own->xRotation)));
    ASObject::setMember(StringI("_yrotation"), ASValue(static_cast<double>(own->yRotation)));
  }
}

// Assigning a matrix or colour transform stores the script object as the member and also applies
// its native value to the target. With no target, or a value of the wrong class, the assignment is
// ignored but still reported as handled.
bool ASTransform::setStandardMember(int memberId, const ASValue& value) {
  Character* target = target_.get();
  ASObject* object = value.toObject();
  switch (memberId) {
    case kMemberMatrix:
      if (target && object && object->is(kClassMatrix)) {
        ASObject::setMember(StringI("matrix"), value);
        target->setMatrix(static_cast<ASMatrix*>(object)->matrix);
        // The parent's bounds depend on where its children lie, so a new child matrix must mark
        // them as changed.
        if (Character* parent = target->getParent()) parent->setBoundsChanged(true);
      }
      return true;
    case kMemberColorTransform:
      if (target && object && object->is(kClassColorTransform)) {
        ASObject::setMember(StringI("colorTransform"), value);
        target->setCxForm(static_cast<ASColorTransform*>(object)->cxform);
        if (Character* parent = target->getParent()) parent->setBoundsChanged(true);
      }
      return true;
    case kMemberConcatenatedMatrix:
    case kMemberConcatenatedColorTransform:
      return true;  // read only
    default:
      return false;
  }
}

// Handles just the two concatenated members. The colour one is stored as an object at bind time,
// so its native value is refreshed from the target before it is handed out; without a target the
// stored value stands.
bool ASTransform::getStandardMember(int memberId, ASValue* out) {
  if (memberId == kMemberConcatenatedMatrix) return ASObject::getMember(StringI("concatenatedMatrix"), out);
  if (memberId != kMemberConcatenatedColorTransform) return false;
  if (!ASObject::getMember(StringI("concatenatedColorTransform"), out)) return false;
  ASObject* object = out->toObject();
  Character* target = target_.get();
  if (target && object && object->is(kClassColorTransform)) {
    static_cast<ASColorTransform*>(object)->cxform = target->getWorldCxForm();
  }
  return true;
}

// Unlike transformConstructor, which binds an existing object, this creates the transform itself
// and hands it back through the call's result. A target that is not a character, or a call without
// a player, gives a null object.
void ASTransform::as2Constructor(const FunctionCall& call) {
  if (call.argCount != 1) return;
  ASObject* target = call.arg(0).toObject();
  Player* player = call.env ? call.env->getPlayer() : nullptr;
  if (!player || !target || !target->is(kClassCharacter)) {
    call.result->setObject(nullptr);
    return;
  }
  call.result->setObject(new ASTransform(player, static_cast<Character*>(target)));
}

namespace {

// Creates the instance unbound; transformConstructor supplies the target afterwards.
ASObject* newTransform(Player* player) { return new ASTransform(player, nullptr); }

void transformConstructor(const FunctionCall& call) {
  ASObject* self = call.thisObject;
  ASObject* target = call.arg(0).toObject();
  // The class checks must come before the static_casts below, which check nothing themselves. A
  // call that fails them leaves the transform unbound, without an error.
  if (!self || !self->is(kClassTransform) || call.argCount != 1 || !target || !target->is(kClassCharacter)) return;
  static_cast<ASTransform*>(self)->bind(static_cast<Character*>(target));
}

}  // namespace

ASClass* buildTransformClass(Player* player) {
  return makeNativeClass(player, "Transform", newTransform, transformConstructor);
}

// The kind chosen here decides which members the two switches below accept. A colour matrix filter
// starts as the identity, so it leaves colours unchanged until a script assigns a matrix.
ASFilter::ASFilter(Player* player, int kind) : ASObject(player) {
  filter.type = kind;
  if (kind == Filter::kColorMatrix) setColorMatrix(nullptr, 0);
}

// Missing entries fall back to the identity, so null with 0 resets the whole matrix and a short
// list replaces just its leading entries.
void ASFilter::setColorMatrix(const double* values, int count) {
  // Row by row: four factors of output row r, then its offset; the record keeps the factors
  // column by column (r + 4c) and the offsets over 256.
  for (int i = 0; i < 20; ++i) {
    // For example, i = 7 gives row 1, column 2 and lands in matrix[1 + 8] = matrix[9]; i = 9 gives
    // row 1, column 4 and lands in offsets[1], where 128 is stored as 0.5.
    const int row = i / 5;
    const int column = i % 5;
    const bool given = values && i < count;
    const double identity = column == row ? 1.0 : 0.0;
    const double v = given ? values[i] : (column == 4 ? 0.0 : identity);
    if (column == 4) {
      filter.offsets[row] = static_cast<float>(v / 256.0);
    } else {
      filter.matrix[row + 4 * column] = static_cast<float>(v);
    }
  }
}

// Keeps the script object and its texture together: refs[1] holds the bitmap data for the getter
// and for marking, and mapTexture is what the filter record carries. Anything but bitmap data
// clears both. The texture is fetched once, here.
void ASFilter::setMapBitmap(ASObject* bitmapData) {
  if (bitmapData && bitmapData->is(kClassBitmapData)) {
    refs[1] = bitmapData;
    filter.mapTexture = static_cast<ASBitmapData*>(bitmapData)->texture();
  } else {
    refs[1] = nullptr;
    filter.mapTexture = nullptr;
  }
}

// Scales an alpha of 0 to 1 up to a byte: 1 becomes 255, which the getter divides by 255 to give 1
// again.
void ASFilter::setShadowAlpha(double alpha) {
  filter.color.a = static_cast<uint8_t>(saturatedInt(alpha * 255.0) & 0xFF);
}

// Scripts use degrees and the record holds radians: 180 is stored as about 3.14159. The getter
// converts back, so a value can return with a small single-precision rounding difference.
void ASFilter::setShadowAngle(double degrees) { filter.angle = static_cast<float>(degrees) * kPi / 180.0f; }

// Maps the channel bits 1, 2, 4 and 8 to the indexes 0 to 3. Anything else, including combinations
// such as 3, selects index 0, so a script that writes 3 reads back 1.
int channelToComponent(double channel) {
  if (channel == 1) return 0;
  if (channel == 2) return 1;
  if (channel == 4) return 2;
  if (channel == 8) return 3;
  return 0;
}

// Inverse of channelToComponent for indexes 0 to 3; an index outside that range gives 0, which is
// no channel bit.
double componentToChannel(int component) {
  static const double channels[] = {1, 2, 4, 8};
  return component >= 0 && component < 4 ? channels[component] : 0;
}

// The filter's kind is tested before a member is touched, so a member that belongs to another kind
// returns false. A member that fits but receives an object of the wrong class returns true and
// keeps its old value.
bool ASFilter::setStandardMember(int memberId, const ASValue& value) {
  const int kind = filter.type;
  const bool blurred = kind == Filter::kBlur || kind == Filter::kDropShadow;
  const bool shadow = kind == Filter::kDropShadow;
  const bool map = kind == Filter::kDisplacementMap;
  const double v = value.toNumber();
  const float f = static_cast<float>(v);
  switch (memberId) {
    case kMemberBlurX:
      if (!blurred) return false;
      filter.blurX = nonNegative(v);
      return true;
    case kMemberBlurY:
      if (!blurred) return false;
      filter.blurY = nonNegative(v);
      return true;
    case kMemberMatrix: {
      if (kind != Filter::kColorMatrix) return false;
      ASObject* object = value.toObject();
      if (!object || !object->is(kClassArray)) return true;
      auto* list = static_cast<ASArray*>(object);
      double values[20];
      // Extra elements past 20 are ignored. Entries of the local buffer from count on stay
      // uninitialised, which is fine because setColorMatrix reads only those below count.
      const int count = list->size() < 20 ? list->size() : 20;
      for (int i = 0; i < count; ++i) {
        ASValue element;
        list->getAt(i, &element);
        values[i] = element.toNumber();
      }
      setColorMatrix(values, count);
      return true;
    }
    case kMemberXScale:
      if (!map) return false;
      filter.scaleX = f;
      return true;
    case kMemberYScale:
      if (!map) return false;
      filter.scaleY = f;
      return true;
    case kMemberComponentX:
      if (!map) return false;
      filter.componentX = static_cast<int16_t>(channelToComponent(v));
      return true;
    case kMemberComponentY:
      if (!map) return false;
      filter.componentY = static_cast<int16_t>(channelToComponent(v));
      return true;
    case kMemberMapBitmap:
      if (!map) return false;
      setMapBitmap(value.toObject());
      return true;
    case kMemberMapPoint: {
      if (!map) return false;
      ASObject* point = value.toObject();
      if (!point || !point->is(kClassPoint)) return true;
      // A point keeps its coordinates in fields, not in members.
      filter.mapPointX = static_cast<ASPoint*>(point)->x;
      filter.mapPointY = static_cast<ASPoint*>(point)->y;
      return true;
    }
    case kMemberMapScaleX:
      if (!map) return false;
      filter.mapScaleX = f;
      return true;
    case kMemberMapScaleY:
      if (!map) return false;
      filter.mapScaleY = f;
      return true;
    case kMemberAlpha:
      if (!shadow) return false;
      setShadowAlpha(v);
      return true;
    case kMemberAngle:
      if (!shadow) return false;
      setShadowAngle(v);
      return true;
    case kMemberDistance:
      if (!shadow) return false;
      filter.distance = f;
      return true;
    case kMemberInner:
      if (!shadow) return false;
      filter.flagBytes[0] = value.toBool() ? 1 : 0;
      return true;
    case kMemberStrength:
      if (!shadow) return false;
      filter.strength = f;
      return true;
    default:
      return false;
  }
}

bool ASFilter::getStandardMember(int memberId, ASValue* out) {
  const int kind = filter.type;
  const bool blurred = kind == Filter::kBlur || kind == Filter::kDropShadow;
  const bool shadow = kind == Filter::kDropShadow;
  const bool map = kind == Filter::kDisplacementMap;
  switch (memberId) {
    case kMemberBlurX:
      if (!blurred) return false;
      out->setNumber(filter.blurX);
      return true;
    case kMemberBlurY:
      if (!blurred) return false;
      out->setNumber(filter.blurY);
      return true;
    case kMemberMatrix: {
      if (kind != Filter::kColorMatrix) return false;
      // One array is created on first use and then refilled on each read, so a script that kept an
      // earlier result sees it change. Editing its elements does not alter the filter; the array
      // has to be assigned back.
      if (!refs[0]) refs[0] = createArray(getPlayer());
      auto* list = static_cast<ASArray*>(refs[0].get());
      if (!list) return false;
      list->resize(0);
      for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) list->push(ASValue(static_cast<double>(filter.matrix[row + 4 * column])));
        // Undoes the division by 256 in setColorMatrix, so a stored 0.5 reads as 128. Pushing the
        // offset after its row's four factors restores the 20-entry order that the setter expects.
        list->push(ASValue(static_cast<double>(filter.offsets[row]) * 256.0));
      }
      out->setObject(list);
      return true;
    }
    case kMemberXScale:
      if (!map) return false;
      out->setNumber(filter.scaleX);
      return true;
    case kMemberYScale:
      if (!map) return false;
      out->setNumber(filter.scaleY);
      return true;
    case kMemberComponentX:
      if (!map) return false;
      out->setNumber(componentToChannel(filter.componentX));
      return true;
    case kMemberComponentY:
      if (!map) return false;
      out->setNumber(componentToChannel(filter.componentY));
      return true;
    case kMemberMapBitmap:
      if (!map) return false;
      if (refs[1]) {
        out->setObject(refs[1].get());
      } else {
        out->setObject(nullptr);
      }
      return true;
    case kMemberMapPoint: {
      if (!map) return false;
      // The point is created through the script engine on first use and reused later. Without a
      // player, or if creation fails, the member reads as null but still counts as handled.
      if (!refs[2]) refs[2] = getPlayer() ? getPlayer()->as3Engine().createObject(String("flash.geom"), String("Point")) : nullptr;
      if (!refs[2]) {
        out->setObject(nullptr);
        return true;
      }
      // The coordinates are rewritten from the record on each read, which discards edits made to
      // the returned point that were not assigned back.
      if (refs[2]->is(kClassPoint)) {
        static_cast<ASPoint*>(refs[2].get())->x = filter.mapPointX;
        static_cast<ASPoint*>(refs[2].get())->y = filter.mapPointY;
      }
      out->setObject(refs[2].get());
      return true;
    }
    case kMemberMapScaleX:
      if (!map) return false;
      out->setNumber(filter.mapScaleX);
      return true;
    case kMemberMapScaleY:
      if (!map) return false;
      out->setNumber(filter.mapScaleY);
      return true;
    case kMemberAlpha:
      if (!shadow) return false;
      out->setNumber(filter.color.a / 255.0);
      return true;
    case kMemberAngle:
      if (!shadow) return false;
      out->setNumber(static_cast<double>(filter.angle) * 180.0 / 3.14159265358979323846);
      return true;
    case kMemberDistance:
      if (!shadow) return false;
      out->setNumber(filter.distance);
      return true;
    case kMemberInner:
      if (!shadow) return false;
      out->setBool(filter.flagBytes[0] != 0);
      return true;
    case kMemberStrength:
      if (!shadow) return false;
      out->setNumber(filter.strength);
      return true;
    default:
      return false;
  }
}

// Drops references whose stamp is older than the given one; markReferences has to reach the slots
// still in use first.
void ASFilter::clearRefs(int32_t stamp) {
  ASObject::clearRefs(stamp);
  for (smart_ptr<ASObject>& ref : refs) {
    if (ref && ref->stamp() < stamp) ref = nullptr;
  }
  // The texture came from the bitmap data in refs[1], so it must go when that reference does.
  if (!refs[1]) filter.mapTexture = nullptr;
}

void ASFilter::markReferences() {
  ASObject::markReferences();
  for (smart_ptr<ASObject>& ref : refs) {
    if (ref) ref->markReachable();
  }
}

bool ASURLRequest::setStandardMember(int memberId, const ASValue& value) {
  if (memberId != kMemberUrl) return false;
  // A value that is not a string resets the URL to an empty string instead of being converted.
  url = value.isString() ? value.toString() : String();
  return true;
}

bool ASURLRequest::getStandardMember(int memberId, ASValue* out) {
  if (memberId != kMemberUrl) return false;
  out->setString(url);
  return true;
}

bool ASBitmapData::setStandardMember(int memberId, const ASValue& value) {
  (void)value;
  return memberId == kMemberWidth || memberId == kMemberHeight;  // read only
}

bool ASBitmapData::getStandardMember(int memberId, ASValue* out) {
  if (memberId == kMemberWidth) {
    out->setNumber(width_);
    return true;
  }
  if (memberId == kMemberHeight) {
    out->setNumber(height_);
    return true;
  }
  return false;
}

// Works once per object: after an earlier call, after adopt() or with a texture already present it
// does nothing. The size is recorded even when it is out of range, so width and height still
// report it while the object has no texture and draw() ignores it.
void ASBitmapData::makeTarget(int width, int height) {
  if (constructed_ || texture_) return;
  constructed_ = true;
  width_ = width;
  height_ = height;
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
    logError("BitmapData: a size of %d x %d pixels makes no texture (sides of 1 to %d)", width, height, kMaxSide);
    return;
  }
  texture_ = render::createRenderTarget(width, height, String("BitmapData"));
}

// Takes over an existing texture with its size and, unlike makeTarget, replaces whatever was
// there. Setting constructed_ makes a later makeTarget call do nothing.
void ASBitmapData::adopt(int width, int height, BitmapInfo* texture) {
  constructed_ = true;
  width_ = width;
  height_ = height;
  texture_ = texture;
}

// Draws nothing itself. The matrix and colour transform are queued with the operation, but the
// source's content is read when render() runs, so changes made to it in between show up in the
// result.
void ASBitmapData::draw(ASObject* source, const Matrix& matrix, const CxForm& cxform) {
  if (!source || !source->is(kClassCharacter) || !texture_) return;
  DrawOperation operation;
  operation.source = static_cast<Character*>(source);
  operation.matrix = matrix;
  operation.cxform = cxform;
  // If the queue does not accept the operation, the root is not notified and the draw is dropped.
  if (!operations_.push_back(operation)) return;
  Player* player = getPlayer();
  if (Root* root = player ? player->getRoot() : nullptr) root->notifyBitmapDataRendering(this);
}

// Replays the queued draws in the order they were made, so later ones land on top. The render
// target is set before beginDisplay and reset after endDisplay, which keeps the draws between them
// in this texture.
void ASBitmapData::render() {
  RenderHandler* handler = getRenderHandler();
  Player* player = getPlayer();
  Root* root = player ? player->getRoot() : nullptr;
  if (handler && texture_) {
    handler->setRenderTarget(texture_.get());
    handler->setCurrentRoot(root);
    RGBA none;
    none.a = 0;
    // The viewport is in pixels and the visible area in twips, so 100 pixels of width cover 0 to
    // 2000. The background colour has alpha 0.
    handler->beginDisplay(none, 0, 0, width_, height_, 0, width_ * kTwips, 0, height_ * kTwips);
    for (DrawOperation& operation : operations_) {
      Character* source = operation.source.get();
      // A source that no longer exists by now is skipped, and the remaining operations still run.
      if (!source) continue;
      // Drawn alone, at the operation's placement; its own placement comes back afterwards.
      smart_ptr<Character> keep(source);
      Character* parent = source->getParent();
      const Matrix matrix = source->getMatrix();
      const CxForm cxform = source->getCxForm();
      // With no parent, the world matrix and colour transform come from the operation's values
      // alone, not from where the source sits on the stage. They must be recomputed before
      // display() for that to take effect.
      source->setParent(nullptr);
      source->setMatrix(operation.matrix);
      source->setCxForm(operation.cxform);
      source->updateWorldMatrix();
      source->updateWorldCxForm();
      source->display();
      source->setParent(parent);
      source->setMatrix(matrix);
      source->setCxForm(cxform);
      // Recomputed under the restored parent, so that the temporary world values do not stay
      // behind for whoever reads them next.
      source->updateWorldMatrix();
      source->updateWorldCxForm();
    }
    // Queued draws go into this target, not into the screen after it.
    handler->flush();
    handler->endDisplay();
    handler->setCurrentRoot(nullptr);
    handler->setRenderTarget(nullptr);
  }
  // Runs even without a handler or texture: operations that could not be drawn are discarded, not
  // kept for a later call.
  operations_.clear();
}

ASBitmap::ASBitmap(Player* player) : Character(player, nullptr, -1, kKindCharacter) {}

// Anything but bitmap data clears the bitmap and leaves empty bounds. The size is read once, at
// assignment, and the parent is told in either case because the old extent may have gone.
void ASBitmap::setBitmapData(ASObject* bitmapData) {
  bitmapData_ = bitmapData && bitmapData->is(kClassBitmapData) ? static_cast<ASBitmapData*>(bitmapData) : nullptr;
  bounds_ = Rect{};
  if (ASBitmapData* data = bitmapData_.get()) {
    const float w = static_cast<float>(data->width());
    const float h = static_cast<float>(data->height());
    // Keeps the minimum at or below the maximum for negative sizes too: a width of -10 gives x
    // from -10 to 0, a width of 10 gives 0 to 10.
    bounds_ = Rect{w < 0 ? w : 0, w > 0 ? w : 0, h < 0 ? h : 0, h > 0 ? h : 0};
  }
  if (Character* parent = getParent()) parent->setBoundsChanged(true);
}

bool ASBitmap::setStandardMember(int memberId, const ASValue& value) {
  if (memberId != kMemberBitmapData) return Character::setStandardMember(memberId, value);
  setBitmapData(value.toObject());
  return true;
}

bool ASBitmap::getStandardMember(int memberId, ASValue* out) {
  if (memberId != kMemberBitmapData) return Character::getStandardMember(memberId, out);
  if (bitmapData_) {
    out->setObject(bitmapData_.get());
  } else {
    out->setObject(nullptr);
  }
  return true;
}

void ASBitmap::markReferences() {
  Character::markReferences();
  if (bitmapData_) bitmapData_->markReachable();
}

void ASBitmap::clearRefs(int32_t stamp) {
  Character::clearRefs(stamp);
  if (bitmapData_ && bitmapData_->stamp() < stamp) bitmapData_ = nullptr;
}

// Draws the whole texture, coordinates 0 to 1 on both axes, stretched over bounds_. World values
// are updated first, and the colour transform is set before the quad it applies to.
void ASBitmap::display() {
  RenderHandler* handler = getRenderHandler();
  if (!handler || !isVisible() || !bitmapData_ || !bitmapData_->texture()) return;
  updateWorldMatrix();
  updateWorldCxForm();
  handler->setCxForm(getWorldCxForm());
  handler->drawBitmapQuad(getWorldMatrix(), bitmapData_->texture(), bounds_, Rect{0, 1, 0, 1}, RGBA{});
}

// The bounds are in the bitmap's own space, without its matrix applied.
void ASBitmap::getBounds(Rect* out) { *out = bounds_; }

// The point is in the parent's space, so it goes through the inverse of the bitmap's own matrix
// before the comparison. The test is on the rectangle, edges included; transparent pixels and
// visibility play no part.
bool ASBitmap::hitTest(float x, float y) {
  if (!bitmapData_) return false;
  Matrix inverse;
  inverse.setInverse(getMatrix());
  const Point local = inverse.transform(Point{x, y});
  return local.x >= bounds_.x_min && local.x <= bounds_.x_max && local.y >= bounds_.y_min && local.y <= bounds_.y_max;
}

// Puts a character that shows the canvas on the owner's display list, at its next highest depth.
// Without an owner, a usable depth or a successful add there is no character: drawing calls still
// reach the canvas, but invalidate() has no one to tell.
ASGraphics::ASGraphics(Player* player, Sprite* owner) : ASObject(player), canvas_(new Canvas(player)) {
  // Scripts find the drawing methods through the Graphics class.
  if (ASClass* cls = player ? player->as3Engine().getClass(String("flash.display"), String("Graphics"), false) : nullptr) {
    cls->initializeInstance(this);
  }
  if (!owner) return;
  const int depth = owner->getNextHighestDepth();
  if (depth < 0) return;
  character_ = canvas_->createCharacterInstance(owner, 0);
  if (character_ && !owner->displayList().add(character_.get(), depth, true, nullptr, nullptr, nullptr, 0, 0)) {
    character_ = nullptr;
  }
}

ASGraphics::~ASGraphics() = default;

void ASGraphics::clearRefs(int32_t stamp) {
  ASObject::clearRefs(stamp);
  if (character_ && character_->stamp() < stamp) character_ = nullptr;
}

void ASGraphics::markReferences() {
  ASObject::markReferences();
  if (character_) character_->markReachable();
}

// Splits a 0xRRGGBB number and clamps alpha to 0 to 1. For example, 0xFF8000 with alpha 0.5 gives
// r 255, g 128, b 0 and a 127, as the cast cuts off 127.5.
RGBA ASGraphics::colorOf(double color, double alpha) {
  const int rgb = saturatedInt(color);
  RGBA c;
  c.r = static_cast<uint8_t>((rgb >> 16) & 0xFF);
  c.g = static_cast<uint8_t>((rgb >> 8) & 0xFF);
  c.b = static_cast<uint8_t>(rgb & 0xFF);
  const double a = alpha > 0 ? (alpha < 1 ? alpha : 1) : 0;  // NaN is 0
  c.a = static_cast<uint8_t>(255.0 * a);
  return c;
}

// The character's current parent is looked up each time, so nothing happens while it is off a
// display list.
void ASGraphics::invalidate() {
  Character* character = character_.get();
  if (Character* owner = character ? character->getParent() : nullptr) owner->setBoundsChanged(true);
}

void ASGraphics::beginFill(double color, double alpha) { canvas_->beginFill(colorOf(color, alpha)); }

void ASGraphics::beginBitmapFill(BitmapInfo* texture, const Matrix& matrix, bool repeat) {
  canvas_->beginBitmapFill(texture, matrix, repeat);
}

void ASGraphics::endFill() { canvas_->endFill(); }

void ASGraphics::clear() {
  canvas_->clear();
  invalidate();
}

// Skips invalidate() because moving the pen adds no line; lineTo and curveTo call it.
void ASGraphics::moveTo(double x, double y) {
  canvas_->moveTo(static_cast<float>(x * kTwips), static_cast<float>(y * kTwips));
}

void ASGraphics::lineTo(double x, double y) {
  canvas_->lineTo(static_cast<float>(x * kTwips), static_cast<float>(y * kTwips));
  invalidate();
}

void ASGraphics::curveTo(double cx, double cy, double ax, double ay) {
  canvas_->curveTo(static_cast<float>(cx * kTwips), static_cast<float>(cy * kTwips), static_cast<float>(ax * kTwips),
                   static_cast<float>(ay * kTwips));
  invalidate();
}

// Clamping comes before the integer cast, which keeps the cast in range. Fractions are cut off:
// 2.7 becomes 2, and 300 becomes 255.
void ASGraphics::lineStyle(double thickness, double color, double alpha) {
  const double t = thickness > 0 ? (thickness < 255 ? thickness : 255) : 0;  // NaN is 0
  canvas_->lineStyle(static_cast<float>(static_cast<int>(t)), colorOf(color, alpha));
}

void ASGraphics::noLine() { canvas_->clearLineStyle(); }

// Runs from the starting corner along the height first, then around and back to that corner, so
// the outline is closed. It uses whatever fill and line style are already set.
void ASGraphics::drawRect(double x, double y, double width, double height) {
  moveTo(x, y);
  lineTo(x, y + height);
  lineTo(x + width, y + height);
  lineTo(x + width, y);
  lineTo(x, y);
}

// With atCentre false, x and y are the corner of the enclosing box and rx and ry its full width
// and height: (0, 0, 100, 50) becomes centre (50, 25) with radii 50 and 25.
void ASGraphics::drawEllipse(double x, double y, double rx, double ry, bool atCentre) {
  if (!atCentre) {
    rx /= 2;
    ry /= 2;
    x += rx;
    y += ry;
  }
  // Starts at angle 0, the same point that the loop's first step gives, so no stray line joins the
  // previous pen position to the outline.
  moveTo(x + rx, y);
  // Five degrees a step, summed in single precision: 73 points, the last just under 2 pi.
  const float step = 0.08726647f;
  const float full = 2.0f * kPi;
  for (float a = 0; a <= full; a += step) {
    lineTo(x + rx * std::cos(a), y + ry * std::sin(a));
  }
}

}  // namespace flinta
