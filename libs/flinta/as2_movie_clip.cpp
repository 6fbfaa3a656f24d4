/*
 * Native callbacks that let scripts move, nest, drag, load and draw on movie clips, with the step
 * that registers them by name and the constructor of a free clip. Except for the two loading
 * methods, each callback first resolves its clip through CLIP_OR_RETURN and does nothing when
 * there is none. Arguments are then checked and converted by small helpers, and the work goes to
 * the clip, its parent's display list, its canvas or the root. Script depths pass through
 * storedDepth on the way in and lose the same offset on the way out. Many failures are only
 * logged, so a script sees null, false or an untouched result rather than an error.
 */
#include "libs/flinta/as2_movie_clip.h"

#include <algorithm>
#include <cmath>

#include "libs/flinta/as2_globals.h"
#include "libs/flinta/as_display_objects.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/canvas.h"
#include "libs/flinta/display_list.h"
#include "libs/flinta/edit_text.h"
#include "libs/flinta/log.h"
#include "libs/flinta/movie_import.h"
#include "libs/flinta/number_text.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/sprite_definition.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/target_path.h"

namespace flinta {
namespace {

// Class id tested with is() before a static_cast to Sprite; without that test the cast could
// reinterpret another kind of object.
constexpr int kClassSprite = 2;
constexpr int kDepthOffset = DisplayList::kScriptDepthOffset;
// Range of stored depths. With the offset of 16384 scripts can use -16384 (stored as 0) up to
// 49151 (stored as 65535). The top value also fits the uint16_t in which swapWith keeps a depth.
constexpr int64_t kLowestDepth = 0;
constexpr int64_t kHighestDepth = 65535;
// Scripts draw in pixels; the canvas keeps twips like the shapes of files.
constexpr float kTwipsPerPixel = 20.0f;
// Edges used by startDrag when a script constrains the drag but leaves out some of the later
// edges.
constexpr float kDragDefaultLow = -9999.0f;
constexpr float kDragDefaultHigh = 9999.0f;

// Null when neither `this` nor the environment's target is a clip. A call may come without an
// environment, so that is tested before it is asked for a target.
Sprite* targetClip(const FunctionCall& call) {
  if (call.thisObject && call.thisObject->is(kClassSprite)) return static_cast<Sprite*>(call.thisObject);
  ASObject* target = call.env ? call.env->getTarget() : nullptr;
  return target && target->is(kClassSprite) ? static_cast<Sprite*>(target) : nullptr;
}

// The stored depth of a script depth: the saturating integer + 16384, computed in 64 bits; false
// (logged) when the display list cannot hold it.
bool storedDepth(const ASValue& depth, int* out) {
  // toInt can return the largest int, and adding the offset to that in 32 bits would overflow
  // before the range test could refuse it.
  const int64_t stored = int64_t{depth.toInt()} + kDepthOffset;
  if (stored < kLowestDepth || stored > kHighestDepth) {
    // The offset is taken off again so that the log shows the number the script passed.
    logError("depth %lld is outside the display list\n", static_cast<long long>(stored - kDepthOffset));
    return false;
  }
  *out = static_cast<int>(stored);
  return true;
}

// NaN and both infinities become 0, so no such value reaches the canvas, the drag bounds or the
// integer casts made from the result.
float numberOrZero(const ASValue& value) {
  const double number = value.toNumber();
  return std::isfinite(number) ? static_cast<float>(number) : 0.0f;
}

// The clip's canvas, made on first use.
Canvas* canvasOf(Sprite* clip) { return clip->graphics()->canvas(); }

// Colour bits 16-23 red, 8-15 green, 0-7 blue.
RGBA colourOf(const ASValue& rgb) {
  // The casts to uint8_t keep the low eight bits of each shift, so bits above 23 are dropped:
  // 0xFF8000 gives red 255, green 128, blue 0. Alpha starts opaque and callers overwrite it when
  // the script passes one.
  const uint32_t bits = static_cast<uint32_t>(rgb.toInt());
  return RGBA{static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits), 255};
}

// Holds the clip while a method runs: a method may remove the clip it runs on.
#define CLIP_OR_RETURN()                       \
  Sprite* clip = targetClip(call);             \
  if (!clip) return;                           \
  smart_ptr<Character> heldClip(clip)

void play(const FunctionCall& call) {
  CLIP_OR_RETURN();
  clip->setPlayState(Sprite::kPlaying);
}

void stop(const FunctionCall& call) {
  CLIP_OR_RETURN();
  clip->setPlayState(Sprite::kStopped);
}

// The frame argument of the gotos as text; false for other kinds and NaN.
bool frameText(const ASValue& frame, String* out) {
  // Strings pass through as written and numbers become text, so both kinds take the single path
  // through gotoFrameString.
  if (frame.isString()) {
    *out = frame.toString();
    return true;
  }
  if (!frame.isNumber() || std::isnan(frame.rawNumber())) return false;
  *out = frame.convertToString();
  return true;
}

// The clip stops even if gotoFrameString does not find the frame. An argument that is neither a
// string nor a number returns earlier and leaves the play state alone.
void gotoAndStop(const FunctionCall& call) {
  CLIP_OR_RETURN();
  if (call.argCount < 1) {
    logError("error: sprite_goto_and_stop needs one arg\n");
    return;
  }
  String frame;
  if (!frameText(call.arg(0), &frame)) return;
  clip->gotoFrameString(frame);
  clip->setPlayState(Sprite::kStopped);
}

void gotoAndPlay(const FunctionCall& call) {
  CLIP_OR_RETURN();
  if (call.argCount < 1) {
    logError("error: sprite_goto_and_play needs one arg\n");
    return;
  }
  String frame;
  if (!frameText(call.arg(0), &frame)) return;
  // Unlike gotoAndStop, the state changes only after a successful jump: a stopped clip sent to an
  // unknown frame stays stopped.
  if (clip->gotoFrameString(frame)) clip->setPlayState(Sprite::kPlaying);
}

void nextFrame(const FunctionCall& call) {
  CLIP_OR_RETURN();
  const int current = clip->getCurrentFrame();
  // Frames count from 0 here. In a clip of 10 frames, 8 moves to 9, while 9 stays where it is
  // because 10 is not below the count. The clip is stopped in both cases.
  if (current + 1 < clip->getFrameCount()) clip->gotoFrame(current + 1);
  clip->setPlayState(Sprite::kStopped);
}

void prevFrame(const FunctionCall& call) {
  CLIP_OR_RETURN();
  const int current = clip->getCurrentFrame();
  if (current > 0) clip->gotoFrame(current - 1);
  clip->setPlayState(Sprite::kStopped);
}

void getBytesLoaded(const FunctionCall& call) {
  CLIP_OR_RETURN();
  call.result->setNumber(clip->getBytesLoaded());
}

void getBytesTotal(const FunctionCall& call) {
  CLIP_OR_RETURN();
  call.result->setNumber(clip->getBytesTotal());
}

// Exchanges two clips under one parent. Depths are only comparable within a single display list,
// which is why clips with different parents are refused.
void swapWith(Sprite* clip, ASObject* other) {
  if (!other || !other->is(kClassSprite)) {
    logError("It is impossible to swap NULL character\n");
    return;
  }
  auto* otherClip = static_cast<Sprite*>(other);
  Character* parent = clip->getParent();
  // The test that the parent is a clip also makes the cast at the end of the method valid.
  if (!parent || parent != otherClip->getParent() || !parent->is(kClassSprite)) {
    logError("MovieClips should have the same parent\n");
    return;
  }
  if (otherClip == clip) return;
  // The depths held by the clips and their entries in the parent's list have to change together;
  // with only one of them exchanged, a later lookup by depth would disagree with getDepth.
  const uint16_t depth = clip->getDepth();
  clip->setDepth(otherClip->getDepth());
  otherClip->setDepth(depth);
  static_cast<Sprite*>(parent)->displayList().swap(clip, otherClip);
}

void swapDepths(const FunctionCall& call) {
  CLIP_OR_RETURN();
  if (call.argCount != 1) {
    logError("swapDepths needs one arg\n");
    return;
  }
  const ASValue& arg = call.arg(0);
  // Two forms: a number names a depth, an object names the clip to swap with. NaN matches neither
  // and ends in the error branch.
  if (arg.isNumber() && !std::isnan(arg.rawNumber())) {
    int depth = 0;
    // An unusable depth has already been logged by storedDepth, and moving to the clip's present
    // depth needs no work.
    if (!storedDepth(arg, &depth) || depth == clip->getDepth()) return;
    Character* parent = clip->getParent();
    if (!parent || !parent->is(kClassSprite)) {
      logError("can't do _root.swapDepths\n");
      return;
    }
    DisplayList& list = static_cast<Sprite*>(parent)->displayList();
    // A free depth only needs the clip moved. An occupied one goes to swapWith, which refuses an
    // occupant that is not a clip, so the clip then keeps its old depth.
    Character* there = list.getCharacterAtDepth(depth);
    if (!there) {
      list.changeDepth(clip, depth);
      return;
    }
    swapWith(clip, there);
  } else if (arg.isObject()) {
    swapWith(clip, arg.toObject());
  } else {
    logError("swapDepths has received invalid arg\n");
  }
}

void duplicateMovieClip(const FunctionCall& call) {
  CLIP_OR_RETURN();
  if (call.argCount < 2) {
    logError("duplicateMovieClip needs 2 or 3 args\n");
    return;
  }
  // From here on a failure gives null; with too few arguments the result was left as it came in.
  call.result->setObject(nullptr);
  int depth = 0;
  if (!storedDepth(call.arg(1), &depth)) return;
  // stringOnly turns a name that is not a string into the empty text, whereas createEmptyMovieClip
  // converts any value to text.
  Character* copy = clip->cloneDisplayObject(stringOnly(call.arg(0)), depth);
  if (!copy) return;
  ASObject* init = call.arg(2).toObject();
  // The third argument is used only when exactly three were passed; its members are copied before
  // the script receives the clip.
  if (call.argCount == 3 && init) init->copyMembersTo(copy);
  call.result->setObject(copy);
}

void getDepth(const FunctionCall& call) {
  CLIP_OR_RETURN();
  // Undoes the shift of storedDepth, so a script reads back the number it used: stored 16389 gives
  // 5. A clip stored below 16384 reports a negative depth, for example stored 1 gives -16383.
  call.result->setNumber(clip->getDepth() - kDepthOffset);
}

void createEmptyMovieClip(const FunctionCall& call) {
  CLIP_OR_RETURN();
  if (call.argCount != 2) {
    logError("createEmptyMovieClip needs 2 args\n");
    return;
  }
  call.result->setObject(nullptr);
  int depth = 0;
  if (!storedDepth(call.arg(1), &depth)) return;
  call.result->setObject(clip->createEmptyMovieClip(call.arg(0).convertToString(), depth));
}

void removeMovieClip(const FunctionCall& call) {
  CLIP_OR_RETURN();
  Character* parent = clip->getParent();
  // Removal goes through the parent, so a clip without a clip as its parent stays in place. The
  // parent may drop its reference here, and heldClip keeps the object alive until the method
  // returns.
  if (parent && parent->is(kClassSprite)) static_cast<Sprite*>(parent)->removeDisplayObject(clip);
}

void hitTest(const FunctionCall& call) {
  CLIP_OR_RETURN();
  // Set first, so that each early return below answers false.
  call.result->setBool(false);
  if (call.argCount == 0) {
    logError("hitTest() wrong parameters\n");
    return;
  }
  if (call.argCount == 1) {
    // With one argument the test is against another character, which may be of any display kind
    // and not just a clip.
    ASObject* target = findTarget(clip, call.arg(0));
    if (!target || !target->is(kClassCharacter)) {
      logError("hitTest: can't find target\n");
      return;
    }
    call.result->setBool(clip->hitTestObject(static_cast<Character*>(target)));
    return;
  }
  // Only real numbers count as coordinates: the string "10" is taken as 0, because there is no
  // conversion here as there is in numberOrZero.
  auto coordinate = [](const ASValue& v) {
    return v.isNumber() && !std::isnan(v.rawNumber()) ? static_cast<float>(v.rawNumber()) : 0.0f;
  };
  // The shape flag is read but every point test here is against the shapes.
  const bool shapeFlag = call.argCount == 3 && call.arg(2).toBool();
  (void)shapeFlag;
  call.result->setBool(clip->hitTest(coordinate(call.arg(0)), coordinate(call.arg(1))));
}

void getBounds(const FunctionCall& call) {
  CLIP_OR_RETURN();
  Rect bounds;
  clip->getBounds(&bounds);
  ASObject* target = call.argCount >= 1 ? call.arg(0).toObject() : nullptr;
  Matrix toTarget;
  if (!target || target == clip || !target->is(kClassCharacter)) {
    toTarget.setInverse(clip->getWorldMatrix());
  } else {
    Matrix targetInverse;
    targetInverse.setInverse(static_cast<Character*>(target)->getWorldMatrix());
    // For another character the matrix combines the world matrix of the clip's parent with the
    // inverse of the target's world matrix.
    toTarget = targetInverse;
    if (Character* parent = clip->getParent()) toTarget.concatenate(parent->getWorldMatrix());
  }
  const Rect mapped = bounds.transformedBounds(toTarget);
  Player* player = clip->getPlayer();
  // ActionScript 3 players get a rectangle object; others get a plain object with four number
  // members.
  if (player && player->isAS3()) {
    call.result->setObject(createRectangle(player, mapped));
    return;
  }
  // The smart pointer owns the new object while its members are set, until the result stores it.
  smart_ptr<ASObject> out = new ASObject(player);
  const struct {
    const char* name;
    float value;
  } members[] = {{"xMin", mapped.x_min}, {"yMin", mapped.y_min}, {"xMax", mapped.x_max}, {"yMax", mapped.y_max}};
  for (const auto& m : members) out->setMember(StringI(m.name), ASValue(static_cast<double>(m.value)));
  call.result->setObject(out.get());
}

// Reads "x" or "y" of a point object: the standard member first, then the plain member.
double pointMember(ASObject* point, const char* name) {
  ASValue value;
  const int id = getStandardMember(String(name));
  // A negative id means the name is not a standard member. If neither lookup finds the member, the
  // value keeps its initial state and toNumber decides the outcome.
  if (id < 0 || !point->getStandardMember(id, &value)) point->getMember(StringI(name), &value);
  return value.toNumber();
}

// Rewrites the point object in place and leaves the call's result alone. Any count other than one
// argument, or an argument that is no object, does nothing.
void transformPoint(const FunctionCall& call, bool toGlobal) {
  CLIP_OR_RETURN();
  ASObject* point = call.argCount == 1 ? call.arg(0).toObject() : nullptr;
  if (!point) return;
  Point p{static_cast<float>(pointMember(point, "x")), static_cast<float>(pointMember(point, "y"))};
  Matrix m = clip->getWorldMatrix();
  // For a world matrix that only moves by (100, 50), localToGlobal turns (10, 10) into (110, 60),
  // and the inverse used here turns (110, 60) back into (10, 10).
  if (!toGlobal) m.setInverse(clip->getWorldMatrix());
  p = m.transform(p);
  point->setMember(StringI("x"), ASValue(static_cast<double>(p.x)));
  point->setMember(StringI("y"), ASValue(static_cast<double>(p.y)));
}

void localToGlobal(const FunctionCall& call) { transformPoint(call, true); }
void globalToLocal(const FunctionCall& call) { transformPoint(call, false); }

void startDrag(const FunctionCall& call) {
  CLIP_OR_RETURN();
  Root* root = clip->getRoot();
  if (!root) return;
  const bool lockCenter = call.argCount >= 1 && call.arg(0).toBool();
  const bool constrain = call.argCount >= 2;
  Rect bounds;
  // Edges come in the order left, top, right, bottom, and one edge is enough to switch the
  // constraint on. startDrag(false, 0, 0, 200) limits x to 0..200 and y to 0..9999.
  if (constrain) {
    bounds.x_min = numberOrZero(call.arg(1));
    bounds.y_min = call.argCount >= 3 ? numberOrZero(call.arg(2)) : kDragDefaultLow;
    bounds.x_max = call.argCount >= 4 ? numberOrZero(call.arg(3)) : kDragDefaultHigh;
    bounds.y_max = call.argCount >= 5 ? numberOrZero(call.arg(4)) : kDragDefaultHigh;
  }
  root->startDrag(clip, lockCenter, constrain, bounds);
}

void stopDrag(const FunctionCall& call) {
  CLIP_OR_RETURN();
  Root* root = clip->getRoot();
  // Only the clip being dragged can end the drag; a call on another clip leaves it running.
  if (root && root->dragState().character.get() == clip) root->stopDrag();
}

// The target is `this` itself, not the clip found by targetClip, so a call without `this` loads
// nothing.
void loadInto(const FunctionCall& call, const String& url) {
  Player* player = callPlayer(call);
  if (!player || !call.thisObject) return;
  ASValue target(call.thisObject);
  if (call.env) {
    loadMovie(call.env, url, target);
    return;
  }
  // loadMovie needs an environment, so a call that has none gets a temporary one that lives until
  // this method returns.
  ASEnvironment env(player);
  loadMovie(&env, url, target);
}

void loadMovieMethod(const FunctionCall& call) {
  if (call.argCount >= 1) loadInto(call, call.arg(0).convertToString());
}

void unloadMovie(const FunctionCall& call) { loadInto(call, String()); }

void getNextHighestDepth(const FunctionCall& call) {
  CLIP_OR_RETURN();
  const int next = clip->getNextHighestDepth();
  // A negative answer cannot be a stored depth and goes out unchanged. Otherwise the offset comes
  // off: stored 16387 becomes 3.
  call.result->setNumber(next < 0 ? next : next - kDepthOffset);
}

void getInstanceAtDepth(const FunctionCall& call) {
  CLIP_OR_RETURN();
  // Null covers a missing argument, a refused depth and a depth where nothing is placed.
  call.result->setObject(nullptr);
  int depth = 0;
  if (call.argCount < 1 || !storedDepth(call.arg(0), &depth)) return;
  call.result->setObject(clip->displayList().getCharacterAtDepth(depth));
}

void createTextField(const FunctionCall& call) {
  CLIP_OR_RETURN();
  call.result->setObject(nullptr);
  if (call.argCount != 6) {
    logError("createTextField: the number of arguments must be 6\n");
    return;
  }
  int depth = 0;
  if (!storedDepth(call.arg(1), &depth)) return;
  // The last four arguments go through toInt, so their fractions are lost before they become
  // floats.
  auto whole = [&](int i) { return static_cast<float>(call.arg(i).toInt()); };
  call.result->setObject(
      clip->createTextField(call.arg(0).convertToString(), depth, whole(2), whole(3), whole(4), whole(5)));
}

void attachMovie(const FunctionCall& call) {
  CLIP_OR_RETURN();
  if (call.argCount < 3) {
    logError("attachMovie needs 3 or 4 args\n");
    return;
  }
  call.result->setObject(nullptr);
  int depth = 0;
  if (!storedDepth(call.arg(2), &depth)) return;
  Sprite* attached = clip->attachMovie(stringOnly(call.arg(0)), stringOnly(call.arg(1)), depth);
  if (!attached) return;
  ASObject* init = call.arg(3).toObject();
  // Any fourth argument that is an object supplies members, even if more arguments follow;
  // duplicateMovieClip instead wants an exact count.
  if (call.argCount > 3 && init) init->copyMembersTo(attached);
  call.result->setObject(attached);
}

void beginFill(const FunctionCall& call) {
  CLIP_OR_RETURN();
  RGBA colour{0, 0, 0, 255};
  if (call.argCount >= 1) colour = colourOf(call.arg(0));
  if (call.argCount >= 2) {
    const int percent = call.arg(1).toInt();
    // Whole-number percent to 0..255: 50 gives 50 * 255 / 100 = 127, and 150 is cut to 100 and
    // gives 255. Cutting before the multiplication keeps a huge percent from overflowing the int.
    colour.a = static_cast<uint8_t>(percent <= 0 ? 0 : std::min(percent, 100) * 255 / 100);
  }
  canvasOf(clip)->beginFill(colour);
}

void endFill(const FunctionCall& call) {
  CLIP_OR_RETURN();
  canvasOf(clip)->endFill();
}

void lineTo(const FunctionCall& call) {
  CLIP_OR_RETURN();
  if (call.argCount < 2) return;
  canvasOf(clip)->lineTo(numberOrZero(call.arg(0)) * kTwipsPerPixel, numberOrZero(call.arg(1)) * kTwipsPerPixel);
}

void moveTo(const FunctionCall& call) {
  CLIP_OR_RETURN();
  if (call.argCount < 2) return;
  canvasOf(clip)->moveTo(numberOrZero(call.arg(0)) * kTwipsPerPixel, numberOrZero(call.arg(1)) * kTwipsPerPixel);
}

void curveTo(const FunctionCall& call) {
  CLIP_OR_RETURN();
  if (call.argCount < 4) return;
  auto twips = [&](int i) { return numberOrZero(call.arg(i)) * kTwipsPerPixel; };
  // The first pair is the control point and the second the end of the curve, both in twips.
  canvasOf(clip)->curveTo(twips(0), twips(1), twips(2), twips(3));
}

void clear(const FunctionCall& call) {
  CLIP_OR_RETURN();
  // The graphics are released whole, and the next drawing method asks for a canvas again through
  // canvasOf.
  clip->releaseGraphics();
}

void lineStyle(const FunctionCall& call) {
  CLIP_OR_RETURN();
  Canvas* canvas = canvasOf(clip);
  if (call.argCount == 0) {
    canvas->clearLineStyle();
    return;
  }
  // Thickness is limited first and then cut to whole pixels: 2.7 becomes 2, stored as 40 twips,
  // and 0.5 becomes 0.
  const float thickness = std::trunc(std::clamp(numberOrZero(call.arg(0)), 0.0f, 255.0f));
  RGBA colour{0, 0, 0, 255};
  if (call.argCount >= 2) colour = colourOf(call.arg(1));
  if (call.argCount >= 3) {
    const float percent = std::clamp(numberOrZero(call.arg(2)), 0.0f, 100.0f);
    // Computed in floats, so fractions of a percent count, unlike in beginFill: 0.5 gives alpha 1
    // here and 0 there.
    colour.a = static_cast<uint8_t>(static_cast<int>(percent / 100.0f * 255.0f));
  }
  canvas->lineStyle(thickness * kTwipsPerPixel, colour);
}

void setFPS(const FunctionCall& call) {
  CLIP_OR_RETURN();
  if (call.argCount != 1) return;
  clip->setFrameRate(numberOrZero(call.arg(0)));
}

#undef CLIP_OR_RETURN

struct Method {
  const char* name;
  NativeCallback callback;
};

// Registered from top to bottom, so the position of an entry is the order in which the table
// receives it.
const Method kMethods[] = {
    {"play", play},
    {"stop", stop},
    {"gotoAndStop", gotoAndStop},
    {"gotoAndPlay", gotoAndPlay},
    {"nextFrame", nextFrame},
    {"prevFrame", prevFrame},
    {"getBytesLoaded", getBytesLoaded},
    {"getBytesTotal", getBytesTotal},
    {"swapDepths", swapDepths},
    {"duplicateMovieClip", duplicateMovieClip},
    {"getDepth", getDepth},
    {"createEmptyMovieClip", createEmptyMovieClip},
    {"removeMovieClip", removeMovieClip},
    {"hitTest", hitTest},
    {"getBounds", getBounds},
    {"localToGlobal", localToGlobal},
    {"globalToLocal", globalToLocal},
    {"startDrag", startDrag},
    {"stopDrag", stopDrag},
    {"loadMovie", loadMovieMethod},
    {"unloadMovie", unloadMovie},
    {"getNextHighestDepth", getNextHighestDepth},
    {"getInstanceAtDepth", getInstanceAtDepth},
    {"createTextField", createTextField},
    {"attachMovie", attachMovie},
    {"beginFill", beginFill},
    {"endFill", endFill},
    {"lineTo", lineTo},
    {"moveTo", moveTo},
    {"curveTo", curveTo},
    {"clear", clear},
    {"lineStyle", lineStyle},
    {"setFPS", setFPS},
};

}  // namespace

void fillMovieClipMethodTable() {
  for (const Method& method : kMethods) {
    ASValue function;
    function.setCppFunction(method.callback);
    setBuiltinMember(kBuiltinMovieClip, StringI(method.name), function);
  }
}

void movieClipConstructor(const FunctionCall& call) {
  // Null stays the answer when the player, its root or the root movie is missing.
  call.result->setObject(nullptr);
  Player* player = callPlayer(call);
  Root* root = player ? player->getRoot() : nullptr;
  Sprite* rootMovie = root ? root->getRootMovie() : nullptr;
  if (!rootMovie) return;
  smart_ptr<SpriteDefinition> empty = new SpriteDefinition(player, nullptr);
  // The clip is made without being placed in a display list here. The smart pointer keeps it alive
  // until the result stores it.
  smart_ptr<Sprite> clip = player->createSpriteInstance(empty.get(), rootMovie, rootMovie, 0);
  call.result->setObject(clip.get());
}

}  // namespace flinta
