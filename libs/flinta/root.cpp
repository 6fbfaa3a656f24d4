/*
 * Runs the clock and the drawing of one movie. advance() turns elapsed seconds into whole frames
 * through an accumulator, with timers, listeners, loads and garbage collection steps around them;
 * display() draws the root character between beginDisplay() and endDisplay(), and runs the first
 * frame itself if none has run. Both work on getRootCharacter(), the stage under ActionScript 3
 * and the root clip otherwise. The viewport methods fit the frame into the display rectangle, and
 * beginDisplay() passes the result to the render handler. MovieDefImpl::createInstance() builds a
 * root together with its clip.
 */
#include "libs/flinta/root.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/character.h"
#include "libs/flinta/loader_manager.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/player.h"
#include "libs/flinta/render_handler.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/system.h"

namespace flinta {
namespace {

constexpr int kOnLoadEvent = 10;
constexpr float kMinFieldOfView = 1.0f;
constexpr float kMaxFieldOfView = 179.0f;

float clampFrameRate(float fps) {
  // The negated comparison also catches NaN, which becomes the minimum rate, so the division that
  // yields the frame duration gets a positive number.
  if (!(fps >= Root::kMinFrameRate)) return Root::kMinFrameRate;
  return std::min(fps, Root::kMaxFrameRate);
}

// A member set by name: the standard-member path for standard names, else an ordinary member.
void setNamedMember(ASObject* object, const char* name, const ASValue& value) {
  const StringI key(name);
  if (setStandardMemberByName(object, key, value)) return;
  object->setMember(key, value);
}

// True when the handler reports orientation 1 or 3, where the frame's width and height trade
// places. Without a handler the orientation counts as 0.
bool turnedOrientation() {
  RenderHandler* handler = getRenderHandler();
  const int orientation = handler ? handler->getOrientation() : 0;
  return orientation == 1 || orientation == 3;
}

}  // namespace

Root::Root() : loaderManager_(std::make_unique<ASLoaderManager>(nullptr)) {}

Root::Root(Player* player, MovieDefImpl* definition)
    : definition_(definition), loaderManager_(std::make_unique<ASLoaderManager>(player)), player_(player) {
  if (definition) {
    frameRect_ = definition->getFrameSize();
    widthPixels_ = static_cast<int>(definition->getWidthPixels());
    heightPixels_ = static_cast<int>(definition->getHeightPixels());
    // The definition keeps the rate it read; the clock never runs outside 1..120 frames a second.
    frameDuration_ = 1.0f / clampFrameRate(definition->getFrameRate());
  }
  // Must follow the reading of the frame rectangle: the focal length is derived from its right
  // edge.
  setFieldOfView(fieldOfView_);
  setDisplayViewport(0, 0, widthPixels_, heightPixels_, 0);
  if (player) player->setRoot(this);
}

Root::~Root() {
  // The loader manager goes first, while the root movie and the definition are still held.
  loaderManager_.reset();
  bitmapDataDrawn_.clear();
  rootMovie_ = nullptr;
  definition_ = nullptr;
}

MovieDefImpl* Root::getMovieDefinition() const { return definition_.get(); }
Sprite* Root::getRootMovie() const { return rootMovie_.get(); }
void Root::setRootMovie(Sprite* movie) { rootMovie_ = movie; }
Player* Root::getPlayer() const { return player_.get(); }

// Under ActionScript 3 this is the player's stage, or null when the stage is no character; it does
// not fall back to the root movie.
Character* Root::getRootCharacter() const {
  Player* player = getPlayer();
  if (player && player->isAS3()) {
    ASObject* stage = player->getStage();
    return stage && stage->is(kClassCharacter) ? static_cast<Character*>(stage) : nullptr;
  }
  return rootMovie_.get();
}

int Root::getVersion() const { return definition_ ? definition_->getVersion() : 0; }

void Root::setDisplayViewport(int x, int y, int width, int height, int scaleMode) {
  if (x == displayViewport_.x && y == displayViewport_.y && width == displayViewport_.width &&
      height == displayViewport_.height) {
    return;
  }
  scaleMode_ = scaleMode;
  displayViewport_ = Viewport{x, y, width, height};
  recomputeMovieViewport(x, y, width, height);
  // An ActionScript 3 stage tells its listeners.
  Character* stage = getRootCharacter();
  Player* player = getPlayer();
  if (!stage || !stage->is(kClassStage) || !player) return;
  // Listeners run script that may drop the stage, so a reference is held until the dispatch
  // returns.
  smart_ptr<Character> keep(stage);
  ASObject* event = player->as3Engine().prepareEvent(String("resize"));
  if (event && event->is(kClassEvent)) stage->dispatchEvent(static_cast<ASEvent*>(event));
}

void Root::setAlign(uint32_t flags) {
  alignFlags_ = flags;
  recomputeMovieViewport(movieViewport_.x, movieViewport_.y, movieViewport_.width, movieViewport_.height);
}

// Places the frame inside the given rectangle by scale mode and alignment, then derives the pixel
// scale and the stage matrix from the placement. Only a changed, non-empty result is stored, and
// only then is the script-side Viewport object refreshed.
void Root::recomputeMovieViewport(int x, int y, int width, int height) {
  const bool turned = turnedOrientation();
  float frameWidth = frameRect_.x_max - frameRect_.x_min;
  float frameHeight = frameRect_.y_max - frameRect_.y_min;
  if (turned) std::swap(frameWidth, frameHeight);
  // A degenerate frame or viewport has no scale: what was computed before stays.
  if (!(frameWidth > 0) || !(frameHeight > 0) || width <= 0 || height <= 0) return;
  const float sx = static_cast<float>(width) / frameWidth;
  // r is the vertical scale divided by the horizontal one. A 400x300 frame in an 800x900 rectangle
  // has scales 2 and 3, so r is 1.5 and there is height to spare.
  const float r = (static_cast<float>(height) / frameHeight) / sx;
  switch (scaleMode_) {
    case kNoScale:
      width = static_cast<int>(frameWidth);
      height = static_cast<int>(frameHeight);
      break;
    case kFit:
      if (r >= 1) {
        // Dividing the height by r applies the horizontal scale to both axes: 900 / 1.5 gives 600,
        // which is 300 x 2. Adding 0.5 rounds to the nearest pixel.
        const int fitted = static_cast<int>(static_cast<float>(height) / r + 0.5f);
        if (alignFlags_ & kAlignTop) {
        } else if (alignFlags_ & kAlignBottom) {
          y += height - fitted;
        } else {
          // Centring: fitted is the smaller value here, so the difference is negative and y grows,
          // by 150 for 600 in 900.
          y -= (fitted - height) / 2;
        }
        height = fitted;
      } else {
        const int fitted = static_cast<int>(static_cast<float>(width) * r + 0.5f);
        if (alignFlags_ & kAlignLeft) {
        } else if (alignFlags_ & kAlignRight) {
          x += width - fitted;
        } else {
          x -= (fitted - width) / 2;
        }
        width = fitted;
      }
      break;
    case kFill:
      if (r >= 1) {
        // Filling takes the larger scale and lets the other axis overflow evenly on both sides:
        // with r = 1.5 a width of 800 becomes 1200 and x moves left by 200.
        const int filled = static_cast<int>(static_cast<float>(width) * r + 0.5f);
        x -= (filled - width) / 2;
        width = filled;
      } else {
        const int filled = static_cast<int>(static_cast<float>(height) / r + 0.5f);
        y -= (filled - height) / 2;
        height = filled;
      }
      break;
    default:
      break;
  }
  const Viewport result{x, y, width, height};
  if (result == movieViewport_ || width <= 0 || height <= 0) return;
  movieViewport_ = result;
  // The larger of the two scales, measured with the frame sides already swapped for a turned
  // display.
  pixelScale_ = std::max(static_cast<float>(width) / frameWidth, static_cast<float>(height) / frameHeight);
  // Turned orientations map the viewport's axes the other way round.
  const float axisX = turned ? static_cast<float>(height) : static_cast<float>(width);
  const float axisY = turned ? static_cast<float>(width) : static_cast<float>(height);
  const float unturnedWidth = turned ? frameHeight : frameWidth;
  const float unturnedHeight = turned ? frameWidth : frameHeight;
  // The stage matrix maps display pixels to frame coordinates. For a 400x300 frame placed at (0,
  // 150) with size 800x600, both scales are 0.5 and the y offset is -75, so pixel row 150 lands on
  // frame y 0. The inverse goes the other way.
  Matrix stage;
  stage.m[0][0] = unturnedWidth / axisX;
  stage.m[1][1] = unturnedHeight / axisY;
  stage.m[0][2] = -static_cast<float>(x) * stage.m[0][0];
  stage.m[1][2] = -static_cast<float>(y) * stage.m[1][1];
  stageMatrix_ = stage;
  stageInverse_.setInverse(stageMatrix_);
  storeViewportObject();
}

// Publishes the visible area, in frame coordinates, as the global Viewport for movies that are not
// ActionScript 3. With an 800x900 display and the movie at (0, 150), 800x600, a 400x300 frame
// gives y from -75 to 375: the bars above and below count as visible.
void Root::storeViewportObject() {
  Player* player = getPlayer();
  if (!player || player->isAS3() || !player->getGlobal()) return;
  smart_ptr<ASObject> viewport = new ASObject(player);
  const Point low = stageMatrix_.transform(Point{0, 0});
  const Point high = stageMatrix_.transform(Point{static_cast<float>(displayViewport_.x + displayViewport_.width),
                                                  static_cast<float>(displayViewport_.y + displayViewport_.height)});
  setNamedMember(viewport.get(), "xMin", ASValue(static_cast<double>(low.x)));
  setNamedMember(viewport.get(), "yMin", ASValue(static_cast<double>(low.y)));
  setNamedMember(viewport.get(), "xMax", ASValue(static_cast<double>(high.x)));
  setNamedMember(viewport.get(), "yMax", ASValue(static_cast<double>(high.y)));
  player->getGlobal()->setMember(StringI("Viewport"), ASValue(viewport.get()));
}

// Given the frame's corners, this yields the range of frame coordinates that the whole display
// viewport covers; the result is not in pixels. For a 300 high frame shown 600 high at offset 150
// in a 900 high display, y 0 becomes -75 and y 300 becomes 300 x 900 / 600 - 75 = 375.
void Root::frameToDisplay(Point& point) const {
  const float frameWidth = frameRect_.x_max - frameRect_.x_min;
  const float frameHeight = frameRect_.y_max - frameRect_.y_min;
  const float movieWidth = static_cast<float>(movieViewport_.width);
  const float movieHeight = static_cast<float>(movieViewport_.height);
  const float dx = static_cast<float>(movieViewport_.x - displayViewport_.x);
  const float dy = static_cast<float>(movieViewport_.y - displayViewport_.y);
  const float displayWidth = static_cast<float>(displayViewport_.width);
  const float displayHeight = static_cast<float>(displayViewport_.height);
  // The point is rewritten in place, and the turned case needs the old x after x has been
  // replaced.
  const Point in = point;
  if (turnedOrientation()) {
    point.x = in.y * displayWidth / movieHeight - dy * frameHeight / movieHeight;
    point.y = in.x * displayHeight / movieWidth - dx * frameWidth / movieWidth;
    return;
  }
  point.x = in.x * displayWidth / movieWidth - dx * frameWidth / movieWidth;
  point.y = in.y * displayHeight / movieHeight - dy * frameHeight / movieHeight;
}

// Perspective about the frame's centre: a point at z = 0 stays where it is, and one at z equal to
// the focal length lands half as far from the centre. The sum z + f must be positive for the
// result to mean anything.
void Root::projectPoint(const vector3df& point, Point& out) const {
  const float w = frameRect_.x_max;
  const float h = frameRect_.y_max;
  const float f = focalLength_;
  out.x = w / 2 + f * (point.x - w / 2) / (point.z + f);
  out.y = h / 2 + f * (point.y - h / 2) / (point.z + f);
}

void Root::setFieldOfView(float degrees) {
  // NaN fails the comparison and becomes the minimum, as in clampFrameRate.
  if (!(degrees >= kMinFieldOfView)) degrees = kMinFieldOfView;
  degrees = std::min(degrees, kMaxFieldOfView);
  fieldOfView_ = degrees;
  const float width = static_cast<float>(static_cast<int>(frameRect_.x_max));
  // Dividing by 360 rather than 180 converts half the angle to radians. At 90 degrees the tangent
  // is 1, so the focal length equals the frame's width in whole units.
  focalLength_ = static_cast<float>(width / std::tan(degrees * M_PI / 360.0));
}

void Root::setFrameRate(float fps) {
  // A rate outside the range, or NaN, is ignored here, whereas the constructor clamps it. An
  // accepted rate is also written to the definition, where roots created from it later will read
  // it.
  if (!(fps >= kMinFrameRate && fps <= kMaxFrameRate)) return;
  frameDuration_ = 1.0f / fps;
  if (definition_) definition_->setFrameRate(fps);
}

// Sets each pair of a "name=value,name=value" text as a string member of the root movie. Nothing
// is trimmed or unescaped: a value runs to the next comma and may contain further equals signs,
// and a tail without an equals sign is dropped.
void Root::applyFlashVars() {
  Sprite* movie = rootMovie_.get();
  if (!movie || flashVars_.length() == 0) return;
  const char* text = flashVars_.c_str();
  const char* cursor = text;
  while (const char* equals = std::strchr(cursor, '=')) {
    const String name(cursor, static_cast<int>(equals - cursor));
    const char* valueStart = equals + 1;
    const char* comma = std::strchr(valueStart, ',');
    const char* valueEnd = comma ? comma : valueStart + std::strlen(valueStart);
    ASValue value;
    value.setString(String(valueStart, static_cast<int>(valueEnd - valueStart)));
    const StringI key(name);
    if (!setStandardMemberByName(movie, key, value)) movie->setMember(key, value);
    if (!comma) break;
    cursor = comma + 1;
  }
}

// Timers, listeners, connections and loader requests are served on every call, even when no frame
// is due. A negative or non-finite time counts as 0.
void Root::advance(float seconds, int catchUp) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  // Script run below may release the last outside reference to this root.
  smart_ptr<Root> hold(this);
  framesRun_ = 0;

  Player* player = getPlayer();
  if (player) player->timers().advanceAll(seconds);
  advanceListeners_.advanceAll(seconds);
  localConnections_.deliver(player);
  loaderManager_->processRequests();

  timeAccumulator_ += seconds;
  collectionCountdown_ -= seconds;
  uint64_t deadline = tickMilliseconds() + static_cast<uint64_t>(std::max(collectionStepBudget_, 0));
  const bool firstAdvance = !firstFrameDone_;
  if (timeAccumulator_ >= frameDuration_) {
    random();
    // Runs once, before the first frame, so that the frame's scripts find the variables set.
    if (!firstFrameDone_) applyFlashVars();
    runFrames(seconds, catchUp);
    // The budget is counted afresh after the frames, so that slow scripts do not use up the
    // collector's time.
    deadline = tickMilliseconds() + static_cast<uint64_t>(std::max(collectionStepBudget_, 0));
    // A new collection needs the interval to have passed, an interval of at least 1 ms and enough
    // new objects. It is only started and its roots marked here; advanceCollection below carries
    // it on in every call, up to the deadline.
    if (player && collectionCountdown_ <= 0 && collectionInterval_ >= 1 && newObjectCount_ >= collectionThreshold_) {
      player->startCollection();
      markCollectionRoots();
      collectionCountdown_ = static_cast<float>(collectionInterval_) / 1000.0f;
      newObjectCount_ = 0;
    }
    // The head start ran the first frame; what is left of it is not elapsed time (one second is
    // rarely a whole number of frame durations in floats), so the clock goes on from this call's
    // own seconds.
    const float left = firstAdvance ? seconds : timeAccumulator_;
    // Whole frames still owed are dropped and only the fraction is kept. With a duration of 0.25
    // and 0.875 accumulated, a call without catch-up runs one frame, leaves 0.625 and keeps 0.125.
    timeAccumulator_ = static_cast<float>(std::fmod(static_cast<double>(left), static_cast<double>(frameDuration_)));
  }
  if (player) player->advanceCollection(deadline);
}

void Root::joinStage(Sprite* movie) {
  Character* stage = getRootCharacter();
  // Without an ActionScript 3 stage the root movie is its own root: there is nothing to join.
  if (!stage || stage == movie || !stage->is(kClassDisplayObjectContainer) || movie->getParent() == stage) return;
  movie->setName(String("root1"));
  static_cast<ASDisplayObjectContainer*>(stage)->addChild(movie);
}

void Root::runFrames(float seconds, int catchUp) {
  Player* player = getPlayer();
  // The accumulator starts a whole second ahead so that the first frame runs at once; that
  // second is no backlog, so a fresh root's first advance runs one frame even with catch-up.
  const bool firstAdvance = !firstFrameDone_;
  // The duration is read again on each turn, since a script may change the frame rate while its
  // frame runs.
  while (timeAccumulator_ >= frameDuration_) {
    Sprite* movie = rootMovie_.get();
    // Before its first advance the movie joins the stage, runs its entry scripts and is
    // constructed, in that order.
    if (!firstFrameDone_ && movie) {
      joinStage(movie);
      movie->runEntryScripts();
      if (player && player->isAS3()) {
        movie->constructAS3();
      } else {
        movie->construct();
      }
    }
    if (Character* character = getRootCharacter()) {
      smart_ptr<Character> keep(character);
      // No display list holds the root character: its asking again concerns none of them.
      character->runAdvance(catchUp == 1 ? frameDuration_ : seconds);
    }
    if (!firstFrameDone_) {
      firstFrameDone_ = true;
      // The load event follows the first frame. The movie is fetched again because the scripts of
      // that frame may have replaced it.
      if (Sprite* loaded = rootMovie_.get()) {
        EventId onLoad;
        onLoad.id = kOnLoadEvent;
        loaded->onEvent(onLoad);
      }
    }
    timeAccumulator_ -= frameDuration_;
    ++framesRun_;
    if (catchUp != 1 || firstAdvance) break;
    // A long stall does not replay minutes of frames in one call: the rest is dropped.
    if (framesRun_ >= kMaxFramesPerAdvance) break;
  }
}

// Marks what the root itself keeps alive, then the player's own roots. A new field that holds
// script objects must be marked here too, or the collector can take them for unreachable.
void Root::markCollectionRoots() {
  Player* player = getPlayer();
  if (!player) return;
  advanceListeners_.markAll();
  localConnections_.markConnections();
  loaderManager_->markReachable();
  for (const smart_ptr<ASObject>& held : bitmapDataDrawn_) held->markReachable();
  if (Character* character = getRootCharacter()) character->markReachable();
  // Under ActionScript 3 the root character is the stage, so the movie needs its own mark.
  if (rootMovie_) rootMovie_->markReachable();
  player->markRoots();
}

void Root::display() {
  Sprite* movie = rootMovie_.get();
  if (movie && !movie->isVisible()) return;
  smart_ptr<Root> hold(this);
  // One second is the longest frame duration the clock allows, so this call is sure to run the
  // first frame.
  if (!firstFrameDone_) advance(1.0f, 0);
  beginDisplay();
  if (Character* character = getRootCharacter()) {
    smart_ptr<Character> keep(character);
    character->display();
  }
  endDisplay();
}

namespace {
// One hook for the whole process, shared by all roots. While it is null, beginDisplay still
// empties the list of drawn bitmap data.
Root::BitmapDataFrameEnd g_bitmapDataFrameEnd = nullptr;
}  // namespace

void Root::setBitmapDataFrameEnd(BitmapDataFrameEnd frameEnd) { g_bitmapDataFrameEnd = frameEnd; }

// Records a bitmap data once, however often it is drawn into, and holds a reference until the next
// beginDisplay.
void Root::notifyBitmapDataRendering(ASObject* bitmapData) {
  if (!bitmapData) return;
  for (const smart_ptr<ASObject>& held : bitmapDataDrawn_) {
    if (held.get() == bitmapData) return;
  }
  bitmapDataDrawn_.push_back(smart_ptr<ASObject>(bitmapData));
}

void Root::beginDisplay() {
  // Taken out first: drawing into bitmap data while it renders counts for the next frame.
  array<smart_ptr<ASObject>> drawn;
  for (smart_ptr<ASObject>& held : bitmapDataDrawn_) drawn.push_back(held);
  bitmapDataDrawn_.clear();
  for (smart_ptr<ASObject>& held : drawn) {
    if (g_bitmapDataFrameEnd) g_bitmapDataFrameEnd(held.get());
  }
  RenderHandler* handler = getRenderHandler();
  if (!handler) return;
  Point low{frameRect_.x_min, frameRect_.y_min};
  Point high{frameRect_.x_max, frameRect_.y_max};
  frameToDisplay(low);
  frameToDisplay(high);
  handler->setPerspective(fieldOfView_, static_cast<int>(frameRect_.x_max), static_cast<int>(frameRect_.y_max));
  handler->setPixelScale(pixelScale_, pixelScale_);
  handler->setClipRect(Rect{low.x, high.x, low.y, high.y});
  // The handler's drawing state outlives a frame, so the blend mode is reset before anything is
  // submitted.
  handler->state().blendMode = 0;
  Player* player = getPlayer();
  handler->setPlayerContext(player ? player->getContext() : nullptr);
  handler->setCurrentRoot(this);
  handler->beginDisplay(background_, displayViewport_.x, displayViewport_.y, displayViewport_.width,
                        displayViewport_.height, low.x, high.x, low.y, high.y);
}

void Root::endDisplay() {
  RenderHandler* handler = getRenderHandler();
  if (!handler) return;
  // Queued requests must be replayed before the handler ends the display, and while the context
  // and root are still set.
  handler->flush();
  handler->endDisplay();
  handler->setPlayerContext(nullptr);
  handler->setCurrentRoot(nullptr);
}

void Root::flushDisplay() {
  if (RenderHandler* handler = getRenderHandler()) handler->flush();
}

void Root::startDrag(Character* character, bool lockCenter, bool constrain, const Rect& bounds) {
  // Starts from a fresh state so that nothing of an earlier drag remains.
  drag_ = DragState();
  drag_.character = character;
  drag_.lockCentre = lockCenter;
  drag_.constrain = constrain;
  drag_.xMin = bounds.x_min;
  drag_.yMin = bounds.y_min;
  drag_.xMax = bounds.x_max;
  drag_.yMax = bounds.y_max;
  for (Character* c = character; c; c = c->getParent()) c->setNeedsAdvance(true);
}

// Only the character is cleared; the old limits stay until the next startDrag resets them.
void Root::stopDrag() { drag_.character = nullptr; }

// Answers a new root that the caller must take a reference to, or null without a player. The Root
// constructor has already registered it with the player by the time the clip is created.
Root* MovieDefImpl::createInstance() {
  Player* player = getPlayer();
  if (!player) return nullptr;
  auto* root = new Root(player, this);
  smart_ptr<Sprite> movie(player->createSpriteInstance(this, nullptr, nullptr, -1));
  // Scripts read the platform from the root clip; the global "$version" names the player.
  ASValue version;
  if (const String* platform = player->permanentStrings().get(getPlatformName())) version.setString(*platform);
  // Set before the tags of frame 0 are executed, so that anything they run can read it.
  setNamedMember(movie.get(), "$version", version);
  root->setRootMovie(movie.get());
  // The root clip starts on frame 0; children placed later run their first frame as they are added.
  movie->executeFrameTags(0, false);
  return root;
}

}  // namespace flinta
