#include "libs/flinta/as_events.h"
#include "libs/flinta/movie_controller.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <memory>

#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/event_dispatcher.h"
#include "libs/flinta/log.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"

namespace flinta {
namespace {

// A pointer coordinate in whole pixels; positions off any screen count as 0.
int pixelOf(float coordinate) {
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
  if (!(id >= 0 && clip->getStandardMember(id, &handler)) && !clip->getMember(name, &handler)) return;
  ASFunction* function = handler.toFunction();
  if (function == nullptr) return;
  smart_ptr<Character> hold(clip);
  ASEnvironment env(player);
  ASValue result;
  function->call(FunctionCall(&result, clip, &env, 0, env.topIndex(), method));
}

}  // namespace

MovieController::MovieController() {
  for (Pointer& pointer : pointers_) pointer = Pointer{0, MovieTouch{}};
}

MovieController::~MovieController() { unload(); }

bool MovieController::load(const char* fileName) {
  unload();
  movieName_ = fileName ? fileName : "";
  PlayerContext* context = playerContext();
  if (!context) return false;
  player_ = new Player(context);
  player_->owner = this;
  const char* name = movieName_.c_str();
  const char* slash = std::strrchr(name, '/');
  const char* backslash = std::strrchr(name, '\\');
  const char* last = slash > backslash ? slash : backslash;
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
  if (root_ && !root_->getRootMovie()) root_ = nullptr;
  if (root_) player_->installStageClip();
  if (!root_) logError("error: can't create movie instance of '%s'\n", name);
  return root_ != nullptr;
}

void MovieController::unload() {
  resetCursors();
  root_ = nullptr;
  if (player_) {
    if (player_->owner == this) player_->owner = nullptr;
    player_->setRoot(nullptr);
  }
  player_ = nullptr;
  movieName_ = String();
  pointerCount_ = 0;
}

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
  root_->advance(static_cast<float>(elapsedMs) / 1000.0f, catchUp ? 1 : 0);
  followSuccessor();
  deliverPendingClicks();
}

void MovieController::followSuccessor() {
  while (root_ && root_->successor()) {
    smart_ptr<Root> next(root_->successor());
    root_->setSuccessor(nullptr);
    root_ = next;
    if (player_) player_->setRoot(root_.get());
  }
}

CharacterHandle MovieController::getRoot() {
  followSuccessor();
  return CharacterHandle(root_ ? static_cast<Character*>(root_->getRootMovie()) : nullptr);
}

void MovieController::advance(int steps) {
  if (!root_ || steps <= 0) return;
  root_->advance(root_->frameDuration() * static_cast<float>(steps), 1);
  followSuccessor();
  deliverPendingClicks();
}

void MovieController::render() {
  followSuccessor();
  if (root_) root_->display();
}

void MovieController::trackPointer(const MovieInputEvent& event) {
  constexpr int kPress = 0;
  constexpr int kMove = 1;
  constexpr int kRelease = 2;
  int index = 0;
  while (index < pointerCount_ && pointers_[index].id != event.pointer) ++index;
  if (event.kind == kRelease) {
    if (index == pointerCount_) return;
    // The first finger's release leaves cursor 0 where the finger went up.
    if (index == 0) {
      inputs_[0].x = event.x;
      inputs_[0].y = event.y;
    }
    for (int i = index + 1; i < pointerCount_; ++i) pointers_[i - 1] = pointers_[i];
    --pointerCount_;
    return;
  }
  if (event.kind != kPress && event.kind != kMove) return;
  if (index == pointerCount_) {
    if (pointerCount_ == kMaxPointers) return;
    ++pointerCount_;
    pointers_[index].id = event.pointer;
  }
  pointers_[index].touch = MovieTouch{event.kind == kPress ? MovieTouch::kBegan : MovieTouch::kMoved, event.x, event.y};
}

bool MovieController::handleInput(const MovieInputEvent& event) {
  constexpr int kKey = 3;
  if (event.kind != kKey) {
    MovieTouch tracked[kMaxPointers];
    const MovieTouch* touches = event.touches;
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
          input = CursorInput{kCursorAway, kCursorAway, false};
        } else {
          setCursorEnabled(0, true);
          input = CursorInput{touches[0].x, touches[0].y, true};
        }
      } else {
        input.pressed = false;
      }
      setCursorState(input, i);
      if (i > 0) setCursorEnabled(i, false);
      if (i == 0 && count == 0) setCursorEnabled(0, false);
    }
  }
  // The answer: whether the character under cursor 0 takes the event.
  Character* hover = cursors_[0].hover.get();
  if (hover == nullptr || !root_ || hover == root_->getRootMovie()) return false;
  if (hover->isButtonLike() && !startsWith(hover->getName(), "menu_")) return true;
  for (int i = 0; i < kCursorCount; ++i) setCursorEnabled(i, false);
  return false;
}

const MovieController::Cursor* MovieController::getCursor(int cursor) const {
  return cursor >= 0 && cursor < kCursorCount ? &cursors_[cursor] : nullptr;
}

void MovieController::setCursorEnabled(int cursor, bool enabled) {
  if (cursor >= 0 && cursor < kCursorCount) cursors_[cursor].enabled = enabled;
}

Character* MovieController::hitTest(float stageX, float stageY) {
  Character* start = root_ ? root_->getRootMovie() : nullptr;
  if (start == nullptr) return nullptr;
  Character* hit = start->getTopmostMouseEntity(stageX, stageY);
  if (player_ && player_->isAS3()) return hit != nullptr ? hit : start;
  return acceptsInput(hit) ? hit : nullptr;
}

void MovieController::setCursorState(const CursorInput& input, int index) {
  if (!inputEnabled_ || index < 0 || index >= kCursorCount) return;
  Cursor& cursor = cursors_[index];
  const float previousX = cursor.x;
  const float previousY = cursor.y;
  const bool previousPressed = cursor.pressed;
  cursor.x = input.x;
  cursor.y = input.y;
  cursor.pressed = input.pressed;
  if (!root_) return;
  root_->setActiveController(index);
  Point stage{input.x, input.y};
  root_->screenToMovie(stage);
  if (!cursor.enabled || root_->getRootMovie() == nullptr) return;
  if ((inputFlags_ & kInputWaitForClick) != 0 && cursor.pendingClick) return;
  if (index == 0) root_->setPointerState(pixelOf(stage.x), pixelOf(stage.y), input.pressed ? 1 : 0);
  const bool pressedNow = input.pressed && !previousPressed;
  const bool releasedNow = !input.pressed && previousPressed;
  const bool moved = input.x != previousX || input.y != previousY;
  const bool dragged = input.pressed && moved;
  smart_ptr<Player> holdPlayer(player_);
  smart_ptr<Character> hit(hitTest(stage.x, stage.y));
  const bool as3 = player_ && player_->isAS3();

  // Focus.
  smart_ptr<Character> previousFocus(cursor.focus);
  const bool focusOnPress = (inputFlags_ & kInputFocusOnPress) != 0;
  const bool focusOnDrag = (inputFlags_ & kInputFocusOnDrag) != 0 && dragged && hit;
  if (!cursor.held || as3) {
    if (!focusOnPress) {
      changeFocus(index, hit.get(), pressedNow);
    } else if (pressedNow) {
      changeFocus(index, hit.get(), true);
    } else if (focusOnDrag) {
      changeFocus(index, hit.get(), false);
    }
  } else if (focusOnDrag) {
    changeFocus(index, hit.get(), false);
  }
  const bool focusChanged = cursor.focus.get() != previousFocus.get();
  if ((pressedNow || releasedNow) && cursor.pendingClick && cursor.pendingClick.get() != cursor.focus.get()) {
    cursor.pendingClick = nullptr;
  }
  if (cursor.held && !acceptsInput(cursor.held.get())) cursor.held = nullptr;

  // Moves, roll-overs and drags over the characters.
  if (moved && hit) sendIfAccepted(CursorEvent::kMove, hit.get(), index);
  smart_ptr<Character> previousHover(cursor.hover);
  if (focusChanged) {
    if (acceptsInput(previousHover.get())) sendIfAccepted(CursorEvent::kRollOut, previousHover.get(), index);
    if (acceptsInput(hit.get())) sendIfAccepted(CursorEvent::kRollOver, hit.get(), index);
  }
  smart_ptr<Character> focus(cursor.focus);
  if (dragged && focus && acceptsInput(focus.get())) {
    if (focus == previousHover.get() && focus != hit.get()) {
      sendIfAccepted(CursorEvent::kDragOut, focus.get(), index);
    } else if (focus != previousHover.get() && focus == hit.get()) {
      sendIfAccepted(CursorEvent::kDragOver, focus.get(), index);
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
      dispatch(press);
      cursor.held = focus;
      cursor.pressTarget = focus;
    } else {
      clearFocus(index);
    }
  } else if (releasedNow) {
    if (toFocus || hit.get() == focus.get()) {
      CursorEvent release = makeEvent(CursorEvent::kRelease, focus.get(), index);
      if (listener_->acceptEvent(release)) {
        if (plain) {
          dispatch(release);
          sendIfAccepted(CursorEvent::kClicked, focus.get(), index);
        } else if (playLabel(focus.get(), "released") || playLabel(focus.get(), "clicked")) {
          dispatch(release);
          cursor.pendingClick = focus;
        } else {
          dispatch(release);
          sendIfAccepted(CursorEvent::kClicked, focus.get(), index);
        }
      }
      if (focus.get() == cursor.pressTarget.get()) sendIfAccepted(CursorEvent::kClick, focus.get(), index);
    } else {
      CursorEvent outside = makeEvent(CursorEvent::kReleaseOutside, focus.get(), index);
      dispatch(outside);
      clearFocus(index);
    }
    cursor.held = nullptr;
    cursor.pressTarget = nullptr;
  } else if (dragged) {
    if (!plain) {
      CursorEvent drag = makeEvent(CursorEvent::kDrag, focus.get(), index);
      dispatch(drag);
    }
    cursor.held = focus;
  } else if (!toFocus && !hit && !cursor.held) {
    clearFocus(index);
  }
}

void MovieController::changeFocus(int index, Character* character, bool byPress) {
  Cursor& cursor = cursors_[index];
  if (character == cursor.focus.get()) return;
  smart_ptr<Character> old(cursor.focus);
  smart_ptr<Character> next(character);
  const bool plain = (inputFlags_ & kInputPlainFlash) != 0;
  if (!plain && old && old->isEnabled()) {
    playLabel(old.get(), "focus_out");
    sendIfAccepted(CursorEvent::kFocusOut, old.get(), index);
  }
  if (byPress) {
    if (old) old->killFocus();
    cursor.focus = next;
    if (next) next->setFocus();
  } else {
    if ((next && next->acceptsFocus()) || (old && old->acceptsFocus())) return;
    cursor.focus = next;
  }
  if (!plain && next) {
    CursorEvent focusIn = makeEvent(CursorEvent::kFocusIn, next.get(), index);
    if (listener_->acceptEvent(focusIn)) {
      playLabel(next.get(), "focus_in");
      dispatch(focusIn);
    } else {
      clearFocus(index);
    }
  }
}

void MovieController::clearFocus(int index) {
  changeFocus(index, nullptr, false);
  cursors_[index].held = nullptr;
}

CursorEvent MovieController::makeEvent(int type, Character* character, int index) const {
  const Cursor& cursor = cursors_[index];
  CursorEvent event;
  event.type = type;
  event.character = character;
  event.cursor = index;
  Point stage{cursor.x, cursor.y};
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

void MovieController::sendIfAccepted(int type, Character* character, int index) {
  CursorEvent event = makeEvent(type, character, index);
  if (listener_->acceptEvent(event)) dispatch(event);
}

void MovieController::dispatch(CursorEvent& event) {
  listener_->onEvent(event);
  if (event.handled || event.character == nullptr || !player_) return;
  smart_ptr<Character> target(event.character);
  if (player_->isAS3()) {
    for (const As3MouseEvent& mouse : kAs3MouseEvents) {
      if (mouse.type != event.type) continue;
      ASMouseEvent* shared = player_->as3Engine().getMouseEvent(String(mouse.name));
      if (shared == nullptr) return;
      shared->localX = static_cast<float>(event.localX);
      shared->localY = static_cast<float>(event.localY);
      shared->stageX = static_cast<float>(event.stageX);
      shared->stageY = static_cast<float>(event.stageY);
      shared->buttonDown = event.buttonDown;
      shared->controllerID = event.cursor;
      ASEventDispatcher::dispatchEvent(target.get(), shared);
      return;
    }
    return;
  }
  for (const As2Handler& handler : kAs2Handlers) {
    if (handler.type != event.type) continue;
    // A button runs its own state change and condition actions.
    if (handler.buttonEvent != 0 && target->kind() == Character::kKindButton) {
      EventId id;
      id.id = handler.buttonEvent;
      target->onEvent(id);
    }
    Character* clip = target->kind() == Character::kKindSprite ? target.get() : target->getParent();
    if (clip != nullptr && clip->kind() == Character::kKindSprite) callClipHandler(clip, handler.method);
    return;
  }
}

void MovieController::deliverPendingClicks() {
  if ((inputFlags_ & kInputPlainFlash) != 0) return;
  for (int i = 0; i < kCursorCount; ++i) {
    smart_ptr<Character> pending(cursors_[i].pendingClick);
    if (!pending || pending->getPlayState() != Sprite::kStopped) continue;
    CursorEvent clicked = makeEvent(CursorEvent::kClicked, pending.get(), i);
    dispatch(clicked);
    cursors_[i].pendingClick = nullptr;
  }
}

Vistelle* PlayerMovieOpener::open(const char* path) {
  auto controller = std::make_unique<MovieController>();
  if (!controller->load(path)) return nullptr;
  return controller.release();
}

}  // namespace flinta
