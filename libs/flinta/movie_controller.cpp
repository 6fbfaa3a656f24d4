/*
 * Plays one movie and turns touches and pointer events into cursor events for its characters,
 * under ActionScript 2 and 3 alike. Input runs from handleInput to setCursorState, which hit-tests
 * the point, moves the focus and sends moves, rolls, presses and releases through dispatch; there
 * the listener comes first and the movie's own handlers second. Scripts run inside these calls and
 * may load or unload a movie, so load and unload bump loads_, and code that continues after such a
 * call first asks sameMovie and stops if it says no. The remaining code advances and draws the
 * movie, finds characters and preloads text.
 */
#include "libs/flinta/as_events.h"
#include "libs/flinta/movie_controller.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <memory>

#include "libs/flinta/as2_globals.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/event_dispatcher.h"
#include "libs/flinta/filters.h"
#include "libs/flinta/glyph_provider.h"
#include "libs/flinta/log.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/player.h"
#include "libs/flinta/render_handler.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"

namespace flinta {
namespace {

// Where cursors hit-test from: the stage of an ActionScript 3 movie, the root clip otherwise.
Character* displayRootOf(const Root& root) {
  Character* display = root.getRootCharacter();
  return display != nullptr ? display : root.getRootMovie();
}

// A pointer coordinate in whole pixels; positions off any screen count as 0.
int pixelOf(float coordinate) {
  // The range is tested before the cast because converting a float that does not fit an int is
  // undefined. The fraction is cut off, so 12.9 gives 12, and NaN gives 0.
  return std::isfinite(coordinate) && std::fabs(coordinate) < 1e9f ? static_cast<int>(coordinate) : 0;
}

// A released cursor moved off every character.
constexpr float kCursorAway = -10000.0f;

// What a character does with the cursors' events under ActionScript 2: the method called on the
// clip (or the clip holding it), and the button event that drives a button's own states.
struct As2Handler {
  int type;
  const char* method;
  uint8_t buttonEvent;  // the player's event id; 0: none
};
// Event types without a row here, such as kMove, kClick and kDrag, run no handler in an
// ActionScript 2 movie; only the listener sees them.
constexpr As2Handler kAs2Handlers[] = {
    {CursorEvent::kFocusIn, "on_focus_in", 0},          {CursorEvent::kFocusOut, "on_focus_out", 0},
    {CursorEvent::kPress, "onPress", 1},                {CursorEvent::kRelease, "onRelease", 2},
    {CursorEvent::kReleaseOutside, "onReleaseOutside", 3}, {CursorEvent::kRollOver, "onRollOver", 4},
    {CursorEvent::kRollOut, "onRollOut", 5},            {CursorEvent::kDragOver, "onDragOver", 6},
    {CursorEvent::kDragOut, "onDragOut", 7},            {CursorEvent::kClicked, "on_clicked", 0},
};

// The flash.events.MouseEvent types of the events an ActionScript 3 movie receives.
struct As3MouseEvent {
  int type;
  const char* name;
};
// kClicked has no row, so an ActionScript 3 movie gets its "click" from kClick alone.
constexpr As3MouseEvent kAs3MouseEvents[] = {
    {CursorEvent::kPress, "mouseDown"},     {CursorEvent::kRelease, "mouseUp"},  {CursorEvent::kClick, "click"},
    {CursorEvent::kRollOver, "mouseOver"}, {CursorEvent::kRollOut, "mouseOut"}, {CursorEvent::kMove, "mouseMove"},
};

bool acceptsInput(Character* character) { return character != nullptr && character->isButtonLike(); }

// Jumps to the label and plays from it; false when the character has no such label.
bool playLabel(Character* character, const char* label) {
  if (character == nullptr || !character->gotoLabel(String(label))) return false;
  character->setPlayState(Sprite::kPlaying);
  return true;
}

bool startsWith(const String& text, const char* prefix) {
  return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// An ActionScript 2 handler of a clip, called without arguments.
void callClipHandler(Character* clip, const char* method) {
  Player* player = clip->getPlayer();
  if (player == nullptr) return;
  const StringI name(method);
  ASValue handler;
  const int id = getStandardMember(String(method));
  // A name with a standard id is looked up by that id first. The lookup by name follows when there
  // is no id or the clip has nothing under it.
  if (!(id >= 0 && clip->getStandardMember(id, &handler)) && !clip->getMember(name, &handler)) return;
  ASFunction* function = handler.toFunction();
  if (function == nullptr) return;
  // The handler may remove its own clip from the movie, so the clip is held until the call
  // returns.
  smart_ptr<Character> hold(clip);
  ASEnvironment env(player);
  ASValue result;
  function->call(FunctionCall(&result, clip, &env, 0, env.topIndex(), method));
}

// "forceFlashInputBehavior" (on): only with exactly one argument, on the controller that owns the
// calling movie's player.
void forceFlashInputBehaviorNative(const FunctionCall& call) {
  call.result->setUndefined();
  Player* player = callPlayer(call);
  if (player == nullptr || player->owner == nullptr || call.argCount != 1) return;
  // The cast gives null for an owner that is some other kind of Vistelle, and the call then does
  // nothing.
  if (auto* controller = dynamic_cast<MovieController*>(static_cast<Vistelle*>(player->owner))) {
    controller->forceFlashInputBehavior(call.arg(0).toBool());
  }
}

}  // namespace

MovieController::MovieController() {
  for (Pointer& pointer : pointers_) pointer = Pointer{0, MovieTouch{}};
  registerNativeFunction("forceFlashInputBehavior", forceFlashInputBehaviorNative);
}

MovieController::~MovieController() { unload(); }

// Replaces whatever is playing, even if the new movie then fails to load. A failure leaves root_
// null but may leave player_ set, so root_ is what tells whether a movie is playing.
bool MovieController::load(const char* fileName) {
  unload();
  ++loads_;
  movieName_ = fileName ? fileName : "";
  PlayerContext* context = playerContext();
  if (!context) return false;
  player_ = new Player(context);
  // Readers take the owner back as the Vistelle it was stored as.
  player_->owner = static_cast<Vistelle*>(this);
  // The listener is in place before createMovie, so it covers classes loaded while the movie is
  // being created. The callback gets this back as a plain MovieController, the type it is passed
  // as here, unlike the owner above.
  player_->as3Engine().setClassListener(
      [](void* controller, ASClass* cls) { static_cast<MovieController*>(controller)->onClassLoaded(cls); }, this);
  const char* name = movieName_.c_str();
  const char* slash = std::strrchr(name, '/');
  const char* backslash = std::strrchr(name, '\\');
  const char* last = slash > backslash ? slash : backslash;
  // The folder keeps its trailing separator: "movies/intro.swf" gives "movies/". A name without a
  // separator leaves the working folder as it is.
  if (last) player_->setWorkingFolder(String(name, static_cast<int>(last - name + 1)).c_str());
  smart_ptr<CharacterDef> definition = player_->createMovie(name);
  MovieDefImpl* movie =
      definition && definition->is(kClassMovieDefImpl) ? static_cast<MovieDefImpl*>(definition.get()) : nullptr;
  if (!movie || movie->getFrameCount() < 1) {
    logError("error: '%s' holds no movie\n", name);
    return false;
  }
  preparePlayer(player_.get());
  root_ = movie->createInstance();
  // A root without a root clip counts as a failed load, so later code meets such a root at most
  // through a successor.
  if (root_ && !root_->getRootMovie()) root_ = nullptr;
  if (root_) player_->installStageClip();
  if (!root_) logError("error: can't create movie instance of '%s'\n", name);
  if (root_) inputRoot_ = CharacterHandle(displayRootOf(*root_));
  return root_ != nullptr;
}

void MovieController::unload() {
  // Bumped before anything is torn down, so a dispatch still running further up the stack finds
  // the movie changed and stops.
  ++loads_;
  if (player_) {
    // The renderer lets go of its resources while the player and root still exist.
    if (RenderHandler* handler = getRenderHandler()) handler->releaseResources();
  }
  resetCursors();
  root_ = nullptr;
  if (player_) {
    // Code up the stack may still hold this player, so its links back to this controller are cut.
    // A player that has since been given another owner keeps that owner and its listener.
    if (player_->owner == static_cast<Vistelle*>(this)) {
      player_->owner = nullptr;
      player_->as3Engine().setClassListener(nullptr, nullptr);
    }
    player_->setRoot(nullptr);
  }
  player_ = nullptr;
  movieName_ = String();
  pointerCount_ = 0;
  inputRoot_ = CharacterHandle();
  depthSearch_.release_buffer();
}

// Drops only the references to characters. Position, pressed state and the enabled flag carry over
// into the next movie.
void MovieController::resetCursors() {
  for (Cursor& cursor : cursors_) {
    cursor.focus = nullptr;
    cursor.hover = nullptr;
    cursor.held = nullptr;
    cursor.pressTarget = nullptr;
    cursor.pendingClick = nullptr;
  }
}

void MovieController::update(int elapsedMs, bool catchUp) {
  if (!root_) return;
  const uint64_t loads = loads_;
  // advance runs scripts that can unload the movie. Without these two references the player and
  // root could be destroyed while their own code is still running.
  smart_ptr<Player> holdPlayer(player_);
  smart_ptr<Root> holdRoot(root_);
  root_->advance(static_cast<float>(elapsedMs) / 1000.0f, catchUp ? 1 : 0);
  if (!sameMovie(loads)) return;
  // The successor is taken over first, so pending clicks are delivered with the new root already
  // in place.
  followSuccessor();
  deliverPendingClicks();
}

// A root can name another root to take its place. The loop follows a whole chain of them and
// points the player and the hit-testing start at the last one.
void MovieController::followSuccessor() {
  while (root_ && root_->successor()) {
    // The successor is held before the old root forgets it, since that may be the last reference
    // to it.
    smart_ptr<Root> next(root_->successor());
    root_->setSuccessor(nullptr);
    root_ = next;
    if (player_) player_->setRoot(root_.get());
    inputRoot_ = CharacterHandle(displayRootOf(*root_));
  }
}

CharacterHandle MovieController::getRoot() {
  followSuccessor();
  return CharacterHandle(root_ ? static_cast<Character*>(root_->getRootMovie()) : nullptr);
}

void MovieController::advance(int steps) {
  if (!root_ || steps <= 0) return;
  const uint64_t loads = loads_;
  smart_ptr<Player> holdPlayer(player_);
  smart_ptr<Root> holdRoot(root_);
  // Frames are turned into seconds: 3 steps of a movie with 0.04 seconds per frame advance it by
  // 0.12.
  root_->advance(root_->frameDuration() * static_cast<float>(steps), 1);
  if (!sameMovie(loads)) return;
  followSuccessor();
  deliverPendingClicks();
}

void MovieController::render() {
  followSuccessor();
  if (root_) root_->display();
}

void MovieController::render(int mode) {
  followSuccessor();
  if (!root_) return;
  RenderHandler* handler = getRenderHandler();
  // The mode applies to this one drawing and is set back to 0 afterwards, so a plain render() is
  // not affected by it.
  if (handler) handler->setHostMode(mode);
  root_->display();
  if (handler) handler->setHostMode(0);
}

void MovieController::setRootTextBatching(bool enabled) {
  if (root_) root_->setTextBatching(enabled);
}

// Builds a touch list from single pointer events. Entries stay in order of arrival, and
// handleInput lets the one at index 0 drive cursor 0.
void MovieController::trackPointer(const MovieInputEvent& event) {
  constexpr int kPress = 0;
  constexpr int kMove = 1;
  constexpr int kRelease = 2;
  int index = 0;
  while (index < pointerCount_ && pointers_[index].id != event.pointer) ++index;
  if (event.kind == kRelease) {
    // The release of a pointer that is not tracked, for example one that came when the list was
    // full, changes nothing.
    if (index == pointerCount_) return;
    // The first finger's release leaves cursor 0 where the finger went up.
    if (index == 0) {
      inputs_[0].x = event.x;
      inputs_[0].y = event.y;
    }
    // Closes the gap so the list stays dense. If pointers 7 and 9 are down and 7 goes up, 9 moves
    // to index 0 and drives cursor 0 from then on, still pressed.
    for (int i = index + 1; i < pointerCount_; ++i) pointers_[i - 1] = pointers_[i];
    --pointerCount_;
    return;
  }
  if (event.kind != kPress && event.kind != kMove) return;
  // A move of an unknown pointer starts tracking it just as a press does. With kMaxPointers
  // already tracked, a further one is ignored.
  if (index == pointerCount_) {
    if (pointerCount_ == kMaxPointers) return;
    ++pointerCount_;
    pointers_[index].id = event.pointer;
  }
  pointers_[index].touch = MovieTouch{event.kind == kPress ? MovieTouch::kBegan : MovieTouch::kMoved, event.x, event.y};
}

// Feeds the cursors, then answers from what cursor 0 is over. A key event changes no cursor and
// gets its answer from the hover left by earlier input.
bool MovieController::handleInput(const MovieInputEvent& event) {
  constexpr int kKey = 3;
  if (event.kind != kKey) {
    MovieTouch tracked[kMaxPointers];
    const MovieTouch* touches = event.touches;
    // A touch set replaces the tracked pointers for this event. A null array or a negative count
    // is taken as no touches, which releases the cursor.
    int count = event.touchSet && event.touches != nullptr ? std::max(event.touchCount, 0) : 0;
    if (!event.touchSet) {
      trackPointer(event);
      for (int i = 0; i < pointerCount_; ++i) tracked[i] = pointers_[i].touch;
      touches = tracked;
      count = pointerCount_;
    }
    for (int i = 0; i < kCursorCount; ++i) {
      CursorInput& input = inputs_[i];
      if (i == 0 && count > 0) {
        if (touches[0].phase == MovieTouch::kCancelled) {
          // The release then lands on no character, so a held ActionScript 2 button gets
          // kReleaseOutside instead of a click, unless kInputPressToFocus is set.
          input = CursorInput{kCursorAway, kCursorAway, false};
        } else {
          setCursorEnabled(0, true);
          input = CursorInput{touches[0].x, touches[0].y, true};
        }
      } else {
        // Touches drive cursor 0 alone. The other cursors, and cursor 0 without a touch, keep
        // their position and are released.
        input.pressed = false;
      }
      setCursorState(input, i);
      if (i > 0) setCursorEnabled(i, false);
      // Cursor 0 is switched off only after its state has been set, because a disabled cursor
      // sends nothing and the final release would be lost.
      if (i == 0 && count == 0) setCursorEnabled(0, false);
    }
  }
  // The answer: whether the character under cursor 0 takes the event.
  Character* hover = cursors_[0].hover.get();
  if (hover == nullptr || !root_ || hover == root_->getRootMovie()) return false;
  if (hover->isButtonLike() && !startsWith(hover->getName(), "menu_")) return true;
  // Reached when the character under the cursor is not button-like or its name starts with
  // "menu_". The cursors then stay silent until the next touch enables cursor 0 again.
  for (int i = 0; i < kCursorCount; ++i) setCursorEnabled(i, false);
  return false;
}

const MovieController::Cursor* MovieController::getCursor(int cursor) const {
  return cursor >= 0 && cursor < kCursorCount ? &cursors_[cursor] : nullptr;
}

bool MovieController::setCursorFocus(int cursor, Character* character) {
  if (cursor < 0 || cursor >= kCursorCount) return false;
  // Counts as a press, so the focus can also move to or from a character that accepts focus, which
  // a mere roll-over cannot do.
  return changeFocus(cursor, character, true);
}

void MovieController::setCursorEnabled(int cursor, bool enabled) {
  if (cursor >= 0 && cursor < kCursorCount) cursors_[cursor].enabled = enabled;
}

void MovieController::setViewport(int x, int y, int width, int height, int scaleMode) {
  if (root_) root_->setDisplayViewport(x, y, width, height, scaleMode);
}

Character* MovieController::hitTest(float stageX, float stageY) {
  Character* rootClip = root_ ? root_->getRootMovie() : nullptr;
  Character* start = (inputFlags_ & kInputHitFromRoot) != 0 ? rootClip : inputRoot_.getCharacter();
  // The root clip joins an ActionScript 3 stage with the movie's first frame; until then the stage
  // holds nothing to hit and the root clip is where hits start.
  if (root_ && start != nullptr && start == root_->getRootCharacter() && rootClip != nullptr && start != rootClip &&
      rootClip->getParent() != start) {
    start = rootClip;
  }
  if (start == nullptr || !root_) return nullptr;
  // Characters placed in 3D are hit where the pick ray through the point meets their plane.
  root_->beginPick(Point{stageX, stageY});
  Character* hit = start->getTopmostMouseEntity(stageX, stageY);
  root_->endPick();
  // In ActionScript 3 a miss falls back to the root clip, so callers get null only when there is
  // no root clip. In ActionScript 2 only button-like characters count as hits.
  if (player_ && player_->isAS3()) return hit != nullptr ? hit : rootClip;
  return acceptsInput(hit) ? hit : nullptr;
}

// Takes one cursor from its stored state to the new input. Presses, releases and moves are derived
// by comparing the two, and events go out in a fixed order: focus, moves and rolls, drags over or
// out, then press, release or drag.
void MovieController::setCursorState(const CursorInput& input, int index) {
  if (!inputEnabled_ || index < 0 || index >= kCursorCount) return;
  Cursor& cursor = cursors_[index];
  const float previousX = cursor.x;
  const float previousY = cursor.y;
  const bool previousPressed = cursor.pressed;
  // Stored before the returns below, so a button that went down while the cursor was disabled does
  // not look like a new press once it is enabled.
  cursor.x = input.x;
  cursor.y = input.y;
  cursor.pressed = input.pressed;
  if (!root_) return;
  root_->setActiveController(index);
  Point stage{input.x, input.y};
  root_->screenToMovie(stage);
  if (!cursor.enabled || root_->getRootMovie() == nullptr || !inputRoot_.isValid()) return;
  // While a released character is still playing its label, this flag suppresses further events.
  // The position and button state above are recorded all the same.
  if ((inputFlags_ & kInputWaitForClick) != 0 && cursor.pendingClick) return;
  // Only cursor 0 feeds the movie's own pointer, since a movie knows a single mouse.
  if (index == 0) root_->setPointerState(pixelOf(stage.x), pixelOf(stage.y), input.pressed ? 1 : 0);
  const bool pressedNow = input.pressed && !previousPressed;
  const bool releasedNow = !input.pressed && previousPressed;
  const bool moved = input.x != previousX || input.y != previousY;
  const bool dragged = input.pressed && moved;
  // The movie may go during any dispatch below: what this update works on stays alive, and it
  // stops once the controller plays another movie (or none).
  const uint64_t loads = loads_;
  smart_ptr<Player> holdPlayer(player_);
  smart_ptr<Root> holdRoot(root_);
  smart_ptr<Character> hit(hitTest(stage.x, stage.y));
  const bool as3 = player_ && player_->isAS3();

  // Focus.
  smart_ptr<Character> previousFocus(cursor.focus);
  const bool focusOnPress = (inputFlags_ & kInputFocusOnPress) != 0;
  const bool focusOnDrag = (inputFlags_ & kInputFocusOnDrag) != 0 && dragged && hit;
  bool same = true;
  // Under ActionScript 2 a held character keeps the focus until the button goes up, except when
  // kInputFocusOnDrag lets a drag pass it on. Under ActionScript 3 the focus follows the hit even
  // while the button is down.
  if (!cursor.held || as3) {
    if (!focusOnPress) {
      same = changeFocus(index, hit.get(), pressedNow);
    } else if (pressedNow) {
      same = changeFocus(index, hit.get(), true);
    } else if (focusOnDrag) {
      same = changeFocus(index, hit.get(), false);
    }
  } else if (focusOnDrag) {
    same = changeFocus(index, hit.get(), false);
  }
  if (!same) return;
  const bool focusChanged = cursor.focus.get() != previousFocus.get();
  // A new press or release with the focus elsewhere abandons a click that is still waiting for its
  // label to finish.
  if ((pressedNow || releasedNow) && cursor.pendingClick && cursor.pendingClick.get() != cursor.focus.get()) {
    cursor.pendingClick = nullptr;
  }
  // A script may have turned the held character into one that takes no input. Letting go of it
  // here keeps the focus from staying locked to it.
  if (cursor.held && !acceptsInput(cursor.held.get())) cursor.held = nullptr;

  // Moves, roll-overs and drags over the characters.
  if (moved && hit && !sendIfAccepted(CursorEvent::kMove, hit.get(), index)) return;
  smart_ptr<Character> previousHover(cursor.hover);
  // Rolls go out only together with a change of focus. A held button that keeps its focus gets the
  // drag events below instead.
  if (focusChanged) {
    if (acceptsInput(previousHover.get()) && !sendIfAccepted(CursorEvent::kRollOut, previousHover.get(), index)) return;
    if (acceptsInput(hit.get()) && !sendIfAccepted(CursorEvent::kRollOver, hit.get(), index)) return;
  }
  smart_ptr<Character> focus(cursor.focus);
  // Press a button, drag off it and come back: the first move finds it as the previous hover but
  // not the hit and sends kDragOut, the second finds the reverse and sends kDragOver.
  if (dragged && focus && acceptsInput(focus.get())) {
    if (focus == previousHover.get() && focus != hit.get()) {
      if (!sendIfAccepted(CursorEvent::kDragOut, focus.get(), index)) return;
    } else if (focus != previousHover.get() && focus == hit.get()) {
      if (!sendIfAccepted(CursorEvent::kDragOver, focus.get(), index)) return;
    }
  }
  cursor.hover = hit;

  // Presses, releases and clicks of the focused character.
  if (!focus || !acceptsInput(focus.get())) return;
  const bool plain = (inputFlags_ & kInputPlainFlash) != 0;
  const bool toFocus = (inputFlags_ & kInputPressToFocus) != 0;
  if (pressedNow) {
    if (toFocus || hit) {
      if (!plain) playLabel(focus.get(), "pressed");
      CursorEvent press = makeEvent(CursorEvent::kPress, focus.get(), index);
      if (!dispatch(press)) return;
      // held ties the focus to this character until the release, while pressTarget remembers who
      // took the press and so decides who gets kClick.
      cursor.held = focus;
      cursor.pressTarget = focus;
    } else {
      clearFocus(index);
    }
  } else if (releasedNow) {
    // A release over the focused character completes the click. Anywhere else it counts as
    // outside, unless kInputPressToFocus sends each release to the focus.
    if (toFocus || hit.get() == focus.get()) {
      CursorEvent release = makeEvent(CursorEvent::kRelease, focus.get(), index);
      // If the listener refuses the release, the label, the release itself and kClicked are all
      // skipped.
      const bool accepted = listener_->acceptEvent(release);
      if (!sameMovie(loads)) return;
      if (accepted) {
        if (plain) {
          if (!dispatch(release) || !send(CursorEvent::kClicked, focus.get(), index)) return;
        } else if (playLabel(focus.get(), "released") || playLabel(focus.get(), "clicked")) {
          if (!dispatch(release)) return;
          // kClicked waits until the label just started has played out; deliverPendingClicks sends
          // it once the character stops.
          cursor.pendingClick = focus;
        } else {
          // With neither label present there is nothing to wait for, so kClicked follows at once.
          if (!dispatch(release) || !send(CursorEvent::kClicked, focus.get(), index)) return;
        }
      }
      // The click of the character that took the press follows whether or not its release was refused.
      if (focus.get() == cursor.pressTarget.get() && !send(CursorEvent::kClick, focus.get(), index)) return;
    } else {
      CursorEvent outside = makeEvent(CursorEvent::kReleaseOutside, focus.get(), index);
      if (!dispatch(outside) || !clearFocus(index)) return;
    }
    cursor.held = nullptr;
    cursor.pressTarget = nullptr;
  } else if (dragged) {
    if (!plain) {
      CursorEvent drag = makeEvent(CursorEvent::kDrag, focus.get(), index);
      if (!dispatch(drag)) return;
    }
    // A drag captures the focused character much as a press does but leaves pressTarget alone.
    // Press on empty stage, drag onto a button and release there: the button gets kRelease but no
    // kClick.
    cursor.held = focus;
  } else if (!toFocus && !hit && !cursor.held) {
    clearFocus(index);
  }
}

// Returns false when a handler changed the movie, and the caller must then stop. True does not
// promise that the focus moved, only that it is fine to go on.
bool MovieController::changeFocus(int index, Character* character, bool byPress) {
  Cursor& cursor = cursors_[index];
  if (character == cursor.focus.get()) return true;
  const uint64_t loads = loads_;
  smart_ptr<Player> holdPlayer(player_);
  smart_ptr<Character> old(cursor.focus);
  // Both characters are held because the label changes and events below run scripts that may
  // remove them.
  smart_ptr<Character> next(character);
  const bool plain = (inputFlags_ & kInputPlainFlash) != 0;
  if (!plain && old && old->isEnabled()) {
    playLabel(old.get(), "focus_out");
    if (!send(CursorEvent::kFocusOut, old.get(), index)) return false;
  }
  if (byPress) {
    const bool as3 = player_ && player_->isAS3();
    // "focusOut" goes out before the focus moves and "focusIn" after it, each naming the other
    // character as the related one.
    if (as3 && old && !sendFocusEvent("focusOut", old.get(), next.get())) return false;
    if (old) old->killFocus();
    cursor.focus = next;
    if (next) next->setFocus();
    if (as3 && next && !sendFocusEvent("focusIn", next.get(), old.get())) return false;
  } else {
    // Without a press the focus neither enters nor leaves a character that accepts focus, so
    // merely passing over something does not take the focus from a field being edited.
    if ((next && next->acceptsFocus()) || (old && old->acceptsFocus())) return true;
    cursor.focus = next;
  }
  if (!plain && next) {
    CursorEvent focusIn = makeEvent(CursorEvent::kFocusIn, next.get(), index);
    const bool accepted = listener_->acceptEvent(focusIn);
    if (!sameMovie(loads)) return false;
    if (accepted) {
      playLabel(next.get(), "focus_in");
      return dispatch(focusIn);
    }
    // The listener refused the new focus. This calls changeFocus again with no character, which
    // asks for no further focus-in and so ends there.
    return clearFocus(index);
  }
  return true;
}

bool MovieController::sendFocusEvent(const char* type, Character* target, Character* related) {
  const uint64_t loads = loads_;
  ASFocusEvent* shared = player_ ? player_->as3Engine().getFocusEvent(String(type)) : nullptr;
  // Without an event object nothing is dispatched, and that counts as success.
  if (shared == nullptr) return true;
  smart_ptr<ASObject> holdEvent(shared);
  smart_ptr<Character> holdTarget(target);
  shared->relatedObject = related;
  ASEventDispatcher::dispatchEvent(target, shared);
  // The engine's event object is fetched by type rather than made here, so the related character
  // is taken out again instead of lingering in it.
  shared->relatedObject = nullptr;
  return sameMovie(loads);
}

bool MovieController::clearFocus(int index) {
  if (!changeFocus(index, nullptr, false)) return false;
  cursors_[index].held = nullptr;
  return true;
}

// Reads the cursor as it is now, so a click delivered late carries the current position, not the
// one of its release.
CursorEvent MovieController::makeEvent(int type, Character* character, int index) const {
  const Cursor& cursor = cursors_[index];
  CursorEvent event;
  event.type = type;
  event.character = character;
  event.cursor = index;
  Point stage{cursor.x, cursor.y};
  // Cursors store screen coordinates. They are converted to movie coordinates first and from there
  // into the character's own space; without a character, local and stage values are equal.
  if (root_) root_->screenToMovie(stage);
  event.stageX = stage.x;
  event.stageY = stage.y;
  Point local = stage;
  if (character != nullptr) character->globalToLocal(&local);
  event.localX = local.x;
  event.localY = local.y;
  event.state = cursor.pressed ? 1 : 0;
  event.buttonDown = cursor.pressed;
  return event;
}

bool MovieController::sendIfAccepted(int type, Character* character, int index) {
  const uint64_t loads = loads_;
  CursorEvent event = makeEvent(type, character, index);
  const bool accepted = listener_->acceptEvent(event);
  if (!sameMovie(loads)) return false;
  // A refused event is no failure: the caller goes on, and false is left to mean that the movie
  // changed.
  return !accepted || dispatch(event);
}

bool MovieController::send(int type, Character* character, int index) {
  CursorEvent event = makeEvent(type, character, index);
  return dispatch(event);
}

// Offers the event to the listener, then to the movie's scripts unless the listener marked it
// handled. Returns false once the movie has changed.
bool MovieController::dispatch(CursorEvent& event) {
  const uint64_t loads = loads_;
  smart_ptr<Player> holdPlayer(player_);
  smart_ptr<Root> holdRoot(root_);
  // Taken before the listener runs, because the listener gets the event itself and may change it.
  smart_ptr<Character> target(event.character);
  listener_->onEvent(event);
  if (!sameMovie(loads)) return false;
  if (event.handled || event.character == nullptr || !player_) return true;
  if (player_->isAS3()) {
    for (const As3MouseEvent& mouse : kAs3MouseEvents) {
      if (mouse.type != event.type) continue;
      ASMouseEvent* shared = player_->as3Engine().getMouseEvent(String(mouse.name));
      if (shared == nullptr) return true;
      // The mouse event comes from the engine, so each field used is filled in again for this
      // dispatch.
      shared->localX = static_cast<float>(event.localX);
      shared->localY = static_cast<float>(event.localY);
      shared->stageX = static_cast<float>(event.stageX);
      shared->stageY = static_cast<float>(event.stageY);
      shared->buttonDown = event.buttonDown;
      shared->controllerID = event.cursor;
      smart_ptr<ASObject> holdEvent(shared);
      ASEventDispatcher::dispatchEvent(target.get(), shared);
      return sameMovie(loads);
    }
    return true;
  }
  for (const As2Handler& handler : kAs2Handlers) {
    if (handler.type != event.type) continue;
    // A button runs its own state change and condition actions.
    if (handler.buttonEvent != 0 && target->kind() == Character::kKindButton) {
      EventId id;
      id.id = handler.buttonEvent;
      // The button reacts before the clip's handler is called. Its actions may already unload the
      // movie, hence the check before going on.
      target->onEvent(id);
      if (!sameMovie(loads)) return false;
    }
    // A sprite gets the method itself. For a button inside a clip, onPress is called on the clip
    // that holds the button.
    Character* clip = target->kind() == Character::kKindSprite ? target.get() : target->getParent();
    if (clip != nullptr && clip->kind() == Character::kKindSprite) callClipHandler(clip, handler.method);
    return sameMovie(loads);
  }
  return true;
}

void MovieController::deliverPendingClicks() {
  if ((inputFlags_ & kInputPlainFlash) != 0) return;
  for (int i = 0; i < kCursorCount; ++i) {
    smart_ptr<Character> pending(cursors_[i].pendingClick);
    if (!pending || pending->getPlayState() != Sprite::kStopped) continue;
    // Cleared before the dispatch, so a handler that leads back here does not deliver the same
    // click twice.
    cursors_[i].pendingClick = nullptr;
    CursorEvent clicked = makeEvent(CursorEvent::kClicked, pending.get(), i);
    if (!dispatch(clicked)) return;
  }
}

void MovieController::forceFlashInputBehavior(bool on) {
  if (on) {
    // Returning early keeps the saved flags intact: a second call with true would otherwise save
    // the plain setting over the original one.
    if (inputFlags_ == kInputPlainFlash) return;
    savedInputFlags_ = inputFlags_;
    inputFlags_ = kInputPlainFlash;
  } else if (savedInputFlags_ != 0) {
    inputFlags_ = savedInputFlags_;
  }
}

namespace {

// The display-list children of a clip; other characters hold none.
DisplayList* childrenOf(Character* character) {
  if (character == nullptr || character->kind() != Character::kKindSprite) return nullptr;
  return &static_cast<Sprite*>(character)->displayList();
}

// The length of the path's first dotted component.
size_t componentLength(const char* path) {
  const char* dot = std::strchr(path, '.');
  return dot != nullptr ? static_cast<size_t>(dot - path) : std::strlen(path);
}

bool nameIs(Character* character, const char* component, size_t length) {
  // The component is part of a longer path and not terminated at its end, so length and bytes are
  // compared: for "menu.title" only the first 4 bytes count.
  const String& name = character->getName();
  return static_cast<size_t>(name.size()) == length && std::memcmp(name.c_str(), component, length) == 0;
}

}  // namespace

// Tries the cheap exact lookups first, from start and then without one, and only then searches
// whole subtrees. The root is not searched a second time when it is the start itself.
Character* MovieController::findCharacter(const char* path, Character* start) {
  if (path == nullptr || *path == '\0') return nullptr;
  if (start != nullptr) {
    if (Character* found = Vistelle::findCharacter(path, start)) return found;
  }
  if (Character* found = Vistelle::findCharacter(path, nullptr)) return found;
  Character* rootClip = root_ ? root_->getRootMovie() : nullptr;
  if (start != nullptr) {
    if (Character* found = depthSearch(path, start)) return found;
  }
  return rootClip != nullptr && rootClip != start ? depthSearch(path, rootClip) : nullptr;
}

// Searches level by level, so the match nearest to start wins. Path components may have other
// characters between them: for "menu.title", a clip named menu passes "title" on to its children,
// and those that do not match pass it further down.
Character* MovieController::depthSearch(const char* path, Character* start) {
  smart_ptr<Player> holdPlayer(player_);
  depthSearch_.clear();
  depthSearch_.push_back(DepthSearchEntry{start, path});
  int levelStart = 0;
  while (levelStart < depthSearch_.size()) {
    const int levelEnd = depthSearch_.size();
    for (int i = levelStart; i < levelEnd; ++i) {
      // Copied rather than referenced, because the push_back calls below can move the array's
      // storage.
      const DepthSearchEntry entry = depthSearch_[i];
      const size_t length = componentLength(entry.path);
      const char* remaining = entry.path;
      if (nameIs(entry.character, entry.path, length)) {
        // The last component matched, so this is the character the whole path names.
        if (entry.path[length] == '\0') return entry.character;
        remaining = entry.path + length + 1;
      }
      if (DisplayList* children = childrenOf(entry.character)) {
        for (int c = 0; c < children->size(); ++c) {
          if (Character* child = children->at(c)) depthSearch_.push_back(DepthSearchEntry{child, remaining});
        }
      }
    }
    levelStart = levelEnd;
  }
  return nullptr;
}

int MovieController::findAll(array<CharacterHandle>& out, const CharacterHandle& start, const char* pattern,
                             int32_t flags) {
  out.clear();
  Character* from = start.getCharacter();
  if (from == nullptr && root_) from = root_->getRootMovie();
  if (from == nullptr) return 0;
  const bool hasPattern = pattern != nullptr && *pattern != '\0';
  // kFindEnabledClips rejects disabled clips but lets characters of other kinds through, and
  // kFindExactName has an effect only together with a pattern.
  auto passes = [&](Character* character) {
    const bool clip = character->kind() == Character::kKindSprite;
    if ((flags & kFindVisible) != 0 && !character->isVisible()) return false;
    if ((flags & kFindClips) != 0 && !clip) return false;
    if ((flags & kFindEnabledClips) != 0 && clip && !character->isEnabled()) return false;
    const String& name = character->getName();
    if ((flags & kFindNamed) != 0 && name.empty()) return false;
    if (hasPattern) {
      if ((flags & kFindExactName) != 0) return std::strcmp(name.c_str(), pattern) == 0;
      return std::strstr(name.c_str(), pattern) != nullptr;
    }
    return true;
  };
  // Depth first with an explicit stack (scripts can nest containers thousands deep): children
  // are pushed last first, so they come off in display-list order.
  smart_ptr<Player> holdPlayer(player_);
  array<Character*> stack;
  stack.push_back(from);
  while (!stack.empty()) {
    Character* character = stack.back();
    stack.pop_back();
    if (!passes(character)) continue;
    out.push_back(CharacterHandle(character));
    if (DisplayList* children = childrenOf(character)) {
      for (int c = children->size() - 1; c >= 0; --c) {
        if (Character* child = children->at(c)) stack.push_back(child);
      }
    }
  }
  return out.size();
}

// Requests the glyph of each character ahead of drawing and returns how many characters the text
// has, even when no font was found for it.
int MovieController::preloadText(const char* text, const char* fontName, int size, bool bold, bool italic,
                                 const Filter* filter, int cacheIndex) {
  if (text == nullptr || *text == '\0') return 0;
  PlayerContext* context = player_ ? player_->getContext() : playerContext();
  GlyphProvider* faces = context != nullptr ? context->deviceGlyphProvider : nullptr;
  BitmapGlyphProvider* bitmaps = context != nullptr ? context->bitmapFonts : nullptr;
  const String font(fontName != nullptr && *fontName != '\0' ? fontName : "Times New Roman");
  bitmap_font_entity* bitmapFont = bitmaps != nullptr ? bitmaps->getBitmapFont(font, bold, italic) : nullptr;
  // A bitmap font takes precedence; a face is looked up only when there is none.
  face_entity* face = bitmapFont == nullptr && faces != nullptr ? faces->getFaceEntity(font, bold, italic) : nullptr;
  uint32_t effect = 0;
  if (filter != nullptr && (filter->type == Filter::kDropShadow || filter->type == Filter::kGlow ||
                            filter->type == Filter::kBlur)) {
    // Strength and blur lose their fractions here, so a blur of 4.7 counts as 4. Other filter
    // types leave the effect at 0.
    effect = glyphEffectBits(static_cast<int>(filter->strength), static_cast<int>(filter->blurX),
                             static_cast<int>(filter->blurY));
  }
  int count = 0;
  const char* cursor = text;
  for (uint32_t code = utf8_decode_next(&cursor); code != 0; code = utf8_decode_next(&cursor)) {
    // Codes beyond 16 bits, such as U+1F600, are requested as the replacement character and still
    // count as one.
    if (code > 0xFFFF) code = kReplacementChar;
    ++count;
    TextureCache::Rect rect;
    if (bitmapFont != nullptr) {
      bitmaps->getGlyphRect(static_cast<int>(code), bitmapFont, size, &rect);
    } else if (face != nullptr) {
      faces->getGlyphRect(cacheIndex, faces->glyphIndexOf(face, static_cast<int>(code)), face, size, effect, &rect);
    }
  }
  return count;
}

void resetTexts(PlayerContext* context) {
  if (context == nullptr) context = playerContext();
  if (context == nullptr) return;
  // A text field's change may make or end players: walk a copy, checking each is still listed.
  array<Player*> players = context->players();
  for (Player* player : players) {
    bool listed = false;
    // Compares pointers only. The player may have been destroyed since the copy was made and must
    // not be read until it is found in the live list.
    for (Player* live : context->players()) listed = listed || live == player;
    // Only controllers record themselves as a player's owner.
    if (!listed || player->owner == nullptr) continue;
    auto* controller = static_cast<MovieController*>(static_cast<Vistelle*>(player->owner));
    array<CharacterHandle> characters;
    // The handles are gathered before any text changes. Each is resolved again below, since
    // emptying one field may remove another.
    controller->findAll(characters, controller->getRoot(), nullptr, MovieController::kFindAny);
    for (const CharacterHandle& character : characters) {
      Character* field = character.getCharacter();
      if (field != nullptr && field->kind() == Character::kKindEditText) character.setText(String());
    }
  }
  // The glyphs are reset last, once the fields walked above have been emptied.
  resetGlyphProviders(context);
}

Vistelle* PlayerMovieOpener::open(const char* path) {
  // A failed load destroys the controller on return; after a successful one the caller owns it.
  auto controller = std::make_unique<MovieController>();
  if (!controller->load(path)) return nullptr;
  return controller.release();
}

}  // namespace flinta
