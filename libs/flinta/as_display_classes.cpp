// The flash.display classes over the player's display characters: DisplayObject and
// DisplayObjectContainer (bounds, coordinate mapping, hit tests and the child operations), Sprite
// and MovieClip (timeline control and drag), FrameLabel, StageAlign and Stage.

#include <cmath>

#include "libs/flinta/as3_display_library.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_library.h"
#include "libs/flinta/as_geometry.h"
#include "libs/flinta/display_object_container.h"
#include "libs/flinta/drag.h"
#include "libs/flinta/log.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/stage_clip.h"

namespace flinta {

namespace {

Character* characterOf(ASObject* object) {
  return object && object->is(kClassCharacter) ? static_cast<Character*>(object) : nullptr;
}

ASDisplayObjectContainer* containerOf(ASObject* object) {
  return object && object->is(kClassDisplayObjectContainer) ? static_cast<ASDisplayObjectContainer*>(object) : nullptr;
}

Sprite* clipOf(ASObject* object) {
  return object && object->is(kClassCharacter) && static_cast<Character*>(object)->kind() == Character::kKindSprite
             ? static_cast<Sprite*>(object)
             : nullptr;
}

Player* playerOf(const FunctionCall& call) {
  if (call.env && call.env->getPlayer()) return call.env->getPlayer();
  return call.thisObject ? call.thisObject->getPlayer() : nullptr;
}

// Null when absent or not a number.
const ASValue* numberArg(const FunctionCall& call, int index) {
  return index < call.argCount && call.arg(index).isNumber() ? &call.arg(index) : nullptr;
}

// DisplayObject.

// A rectangle's corners through a matrix; entries that are not finite count as 0.
Rect mappedBounds(const Rect& r, const Matrix& m) {
  Matrix safe = m;
  for (auto& row : safe.m) {
    for (float& entry : row) {
      if (!std::isfinite(entry)) entry = 0;
    }
  }
  return r.transformedBounds(safe);
}

void getBoundsMethod(const FunctionCall& call) {
  Character* self = characterOf(call.thisObject);
  if (!self) return;
  Rect r;
  self->getBounds(&r);
  if (r.x_max < r.x_min || r.y_max < r.y_min) {
    r = Rect{std::min(r.x_min, 0.0f), std::max(r.x_max, 0.0f), std::min(r.y_min, 0.0f), std::max(r.y_max, 0.0f)};
    // An empty union keeps its extreme corners: spanning them with the origin gives the origin.
    if (r.x_min < -1e37f || r.x_max > 1e37f) r = Rect{0, 0, 0, 0};
  }
  Character* target = call.argCount == 1 ? characterOf(call.arg(0).toObject()) : self;
  Character* parent = self->getParent();
  if (!target || target == self) {
    Matrix inverse;
    inverse.setInverse(self->getMatrix());
    r = mappedBounds(r, inverse);
  } else if (target != parent) {
    if (parent && target->isAncestorOrSelf(parent) == false && parent->isAncestorOrSelf(target)) {
      for (Character* c = parent; c && c != target; c = c->getParent()) r = mappedBounds(r, c->getMatrix());
    } else {
      if (parent) r = mappedBounds(r, parent->getWorldMatrix());
      Matrix inverse;
      inverse.setInverse(target->getWorldMatrix());
      r = mappedBounds(r, inverse);
    }
  }
  call.result->setObject(createRectangle(playerOf(call), r));
}

ASPoint* pointArg(const FunctionCall& call) {
  if (call.argCount != 1) return nullptr;
  ASObject* object = call.arg(0).toObject();
  return object && object->is(kClassPoint) ? static_cast<ASPoint*>(object) : nullptr;
}

void localToGlobalMethod(const FunctionCall& call) {
  Character* self = characterOf(call.thisObject);
  ASPoint* point = pointArg(call);
  if (!self || !point) return;
  const Point global = self->getWorldMatrix().transform(Point{point->x, point->y});
  call.result->setObject(createPoint(playerOf(call), global.x, global.y));
}

void globalToLocalMethod(const FunctionCall& call) {
  Character* self = characterOf(call.thisObject);
  ASPoint* point = pointArg(call);
  if (!self || !point) return;
  Point local{point->x, point->y};
  self->globalToLocal(&local);
  call.result->setObject(createPoint(playerOf(call), local.x, local.y));
}

void hitTestObjectMethod(const FunctionCall& call) {
  Character* self = characterOf(call.thisObject);
  if (!self) return;
  Character* other = characterOf(call.arg(0).toObject());
  call.result->setBool(other && self->hitTestObject(other));
}

void hitTestPointMethod(const FunctionCall& call) {
  Character* self = characterOf(call.thisObject);
  if (!self) return;
  const float x = floatGuard(call.arg(0).toNumber());
  const float y = floatGuard(call.arg(1).toNumber());
  call.result->setBool(displayPointTest(self, x, y, call.argCount > 2 && call.arg(2).toBool()));
}

// DisplayObjectContainer.

void addChildMethod(const FunctionCall& call) {
  ASDisplayObjectContainer* self = containerOf(call.thisObject);
  Character* child = characterOf(call.arg(0).toObject());
  if (!self || !child) return;
  if (self->addChild(child)) call.result->setObject(child);
}

void addChildAtMethod(const FunctionCall& call) {
  ASDisplayObjectContainer* self = containerOf(call.thisObject);
  Character* child = characterOf(call.arg(0).toObject());
  if (!self || !child || call.argCount < 2) return;
  if (self->addChildAt(child, call.arg(1).toInt())) call.result->setObject(child);
}

void removeChildMethod(const FunctionCall& call) {
  ASDisplayObjectContainer* self = containerOf(call.thisObject);
  Character* child = characterOf(call.arg(0).toObject());
  if (!self || !child) return;
  smart_ptr<Character> keep(child);
  if (self->removeChild(child)) call.result->setObject(child);
}

void removeChildAtMethod(const FunctionCall& call) {
  ASDisplayObjectContainer* self = containerOf(call.thisObject);
  if (!self || call.argCount < 1) return;
  smart_ptr<Character> child(self->getChildAt(call.arg(0).toInt()));
  if (child && self->removeChildAt(call.arg(0).toInt())) call.result->setObject(child.get());
}

void getChildAtMethod(const FunctionCall& call) {
  ASDisplayObjectContainer* self = containerOf(call.thisObject);
  if (!self) return;
  call.result->setObject(call.argCount > 0 ? self->getChildAt(call.arg(0).toInt()) : nullptr);
}

void getChildByNameMethod(const FunctionCall& call) {
  ASDisplayObjectContainer* self = containerOf(call.thisObject);
  if (!self) return;
  const String name = call.arg(0).isString() ? call.arg(0).toString() : String();
  call.result->setObject(name.length() ? self->displayList().getCharacterByName(name) : nullptr);
}

void getChildIndexMethod(const FunctionCall& call) {
  ASDisplayObjectContainer* self = containerOf(call.thisObject);
  if (!self) return;
  call.result->setNumber(self->getChildIndex(characterOf(call.arg(0).toObject())));
}

void containsMethod(const FunctionCall& call) {
  ASDisplayObjectContainer* self = containerOf(call.thisObject);
  if (!self) return;
  call.result->setBool(self->getChildIndex(characterOf(call.arg(0).toObject())) >= 0);
}

void setChildIndexMethod(const FunctionCall& call) {
  ASDisplayObjectContainer* self = containerOf(call.thisObject);
  if (!self || call.argCount < 2) return;
  self->setChildIndex(characterOf(call.arg(0).toObject()), call.arg(1).toInt());
}

void swapChildrenMethod(const FunctionCall& call) {
  ASDisplayObjectContainer* self = containerOf(call.thisObject);
  if (!self) return;
  self->swapChildren(characterOf(call.arg(0).toObject()), characterOf(call.arg(1).toObject()));
}

void swapChildrenAtMethod(const FunctionCall& call) {
  ASDisplayObjectContainer* self = containerOf(call.thisObject);
  if (!self || call.argCount < 2) return;
  self->swapChildrenAt(call.arg(0).toInt(), call.arg(1).toInt());
}

// MovieClip.

void addFrameScriptMethod(const FunctionCall& call) {
  Sprite* clip = clipOf(call.thisObject);
  if (!clip) return;
  // Pairs of (frame index, function); an index that is not a frame of the clip is skipped, and
  // a trailing index without its function is ignored.
  for (int i = 0; i + 1 < call.argCount; i += 2) {
    const double frame = call.arg(i).toNumber();
    if (!(frame >= 0) || frame >= clip->getFrameCount()) continue;
    clip->addFrameScript(static_cast<int>(frame), call.arg(i + 1));
  }
}

void startDragMethod(const FunctionCall& call) {
  Sprite* clip = clipOf(call.thisObject);
  Root* root = clip ? clip->getRoot() : nullptr;
  if (!root) return;
  const bool constrain = call.argCount >= 2;
  Rect bounds{-9999, 9999, -9999, 9999};
  if (constrain) {
    bounds.x_min = floatGuard(call.arg(1).toNumber());
    if (const ASValue* top = numberArg(call, 2)) bounds.y_min = floatGuard(top->toNumber());
    if (const ASValue* right = numberArg(call, 3)) bounds.x_max = floatGuard(right->toNumber());
    if (const ASValue* bottom = numberArg(call, 4)) bounds.y_max = floatGuard(bottom->toNumber());
  }
  root->startDrag(clip, call.arg(0).toBool(), constrain, bounds);
}

void stopDragMethod(const FunctionCall& call) {
  Sprite* clip = clipOf(call.thisObject);
  Root* root = clip ? clip->getRoot() : nullptr;
  if (root && root->dragState().character.get() == clip) root->stopDrag();
}

void playMethod(const FunctionCall& call) {
  if (Sprite* clip = clipOf(call.thisObject)) clip->setPlayState(Sprite::kPlaying);
}

void stopMethod(const FunctionCall& call) {
  if (Sprite* clip = clipOf(call.thisObject)) clip->setPlayState(Sprite::kStopped);
}

// False when nothing happened; the clip is stopped after any jump that was tried.
bool jump(const FunctionCall& call, Sprite* clip, const char* missingMessage) {
  if (call.argCount < 1) {
    logError("%s", missingMessage);
    return false;
  }
  const ASValue& frame = call.arg(0);
  if (!frame.isString() && !frame.isNumber()) return false;
  if (frame.isNumber() && std::isnan(frame.toNumber())) return false;
  const bool moved = clip->gotoFrameString(frame.convertToString());
  clip->setPlayState(Sprite::kStopped);
  return moved;
}

void gotoAndPlayMethod(const FunctionCall& call) {
  Sprite* clip = clipOf(call.thisObject);
  if (clip && jump(call, clip, "error: sprite_goto_and_play needs one arg\n")) clip->setPlayState(Sprite::kPlaying);
}

void gotoAndStopMethod(const FunctionCall& call) {
  if (Sprite* clip = clipOf(call.thisObject)) jump(call, clip, "error: sprite_goto_and_stop needs one arg\n");
}

void nextFrameMethod(const FunctionCall& call) {
  Sprite* clip = clipOf(call.thisObject);
  if (!clip) return;
  const int next = clip->getCurrentFrame() + 1;
  if (next < clip->getFrameCount()) clip->gotoFrame(next);
  clip->setPlayState(Sprite::kStopped);
}

void prevFrameMethod(const FunctionCall& call) {
  Sprite* clip = clipOf(call.thisObject);
  if (!clip) return;
  if (clip->getCurrentFrame() > 0) clip->gotoFrame(clip->getCurrentFrame() - 1);
  clip->setPlayState(Sprite::kStopped);
}

ASObject* newClip(Player* player) { return player->createSpriteInstance(); }

// The frame-0 tags of a script-made clip (its definition's, for a clip of a symbol class).
void clipConstructor(const FunctionCall& call) {
  if (Sprite* clip = clipOf(call.thisObject)) clip->executeFrameTags(0, false);
}

void nothing(const FunctionCall& call) { (void)call; }

}  // namespace

ASPackage* buildDisplayPackage(Player* player) {
  smart_ptr<ASPackage> package(new ASPackage(player, String("flash.display")));
  ASClass* dispatcher = player->as3Engine().getClass(String("flash.events"), String("EventDispatcher"), true);

  package->addClass(smart_ptr<ASClass>(makeNativeClass(player, "FrameLabel", nullptr, nothing)).get());

  smart_ptr<ASClass> displayObject(makeNativeClass(player, "DisplayObject", nullptr, nothing, dispatcher));
  const NativeMethod objectMethods[] = {{"getBounds", getBoundsMethod},
                                        {"localToGlobal", localToGlobalMethod},
                                        {"globalToLocal", globalToLocalMethod},
                                        {"hitTestObject", hitTestObjectMethod},
                                        {"hitTestPoint", hitTestPointMethod}};
  for (const NativeMethod& m : objectMethods) addMethod(displayObject.get(), m.name, m.callback);
  package->addClass(displayObject.get());

  smart_ptr<ASClass> container(makeNativeClass(player, "DisplayObjectContainer", nullptr, nothing, displayObject.get()));
  const NativeMethod containerMethods[] = {{"addChild", addChildMethod},
                                           {"addChildAt", addChildAtMethod},
                                           {"removeChild", removeChildMethod},
                                           {"removeChildAt", removeChildAtMethod},
                                           {"getChildAt", getChildAtMethod},
                                           {"getChildByName", getChildByNameMethod},
                                           {"getChildIndex", getChildIndexMethod},
                                           {"contains", containsMethod},
                                           {"setChildIndex", setChildIndexMethod},
                                           {"swapChildren", swapChildrenMethod},
                                           {"swapChildrenAt", swapChildrenAtMethod}};
  for (const NativeMethod& m : containerMethods) addMethod(container.get(), m.name, m.callback);
  package->addClass(container.get());

  smart_ptr<ASClass> sprite(makeNativeClass(player, "Sprite", newClip, clipConstructor, container.get()));
  package->addClass(sprite.get());

  smart_ptr<ASClass> movieClip(makeNativeClass(player, "MovieClip", newClip, clipConstructor, sprite.get()));
  const NativeMethod clipMethods[] = {{"addFrameScript", addFrameScriptMethod},
                                      {"startDrag", startDragMethod},
                                      {"stopDrag", stopDragMethod},
                                      {"play", playMethod},
                                      {"stop", stopMethod},
                                      {"gotoAndPlay", gotoAndPlayMethod},
                                      {"gotoAndStop", gotoAndStopMethod},
                                      {"nextFrame", nextFrameMethod},
                                      {"prevFrame", prevFrameMethod}};
  for (const NativeMethod& m : clipMethods) addMethod(movieClip.get(), m.name, m.callback);
  package->addClass(movieClip.get());

  addLoaderClasses(player, package.get(), container.get(), dispatcher);

  smart_ptr<ASClass> align(makeNativeClass(player, "StageAlign", nullptr, nullptr));
  static constexpr const char* kAlignments[][2] = {{"BOTTOM", "B"}, {"BOTTOM_LEFT", "BL"}, {"BOTTOM_RIGHT", "BR"},
                                                  {"LEFT", "L"},   {"RIGHT", "R"},        {"TOP", "T"},
                                                  {"TOP_LEFT", "TL"}, {"TOP_RIGHT", "TR"}};
  for (const auto& a : kAlignments) addStringConstant(align.get(), a[0], a[1]);
  package->addClass(align.get());

  package->addClass(smart_ptr<ASClass>(makeNativeClass(player, "Stage", ASStage::create, nothing, container.get())).get());
  addBitmapClasses(player, package.get(), displayObject.get());
  return package.get();
}

}  // namespace flinta
