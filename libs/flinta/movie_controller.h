#pragma once

// The controller of one movie played by the Flash player: it loads the movie file into a player
// of its own (recording itself as the player's owner, which character handles read), advances and
// draws the movie's root, takes over the root of a movie loaded into "_root", and turns up to four
// cursors (touch points) into the button, roll-over, drag, focus and mouse events the movie's
// clips react to. Hit tests are flat: characters under a 3D transform are tested without the pick
// ray, and ActionScript 3 focus changes send no FocusEvent.

#include "libs/flinta/character.h"
#include "libs/flinta/player_string.h"
#include "libs/flinta/ref_counted.h"
#include "libs/flinta/vistelle.h"

namespace flinta {

class Player;
class Root;

// The state a host hands over for one cursor (a touch point): its raw screen position and whether
// it is pressed.
struct CursorInput {
  float x = 0.0f;
  float y = 0.0f;
  bool pressed = false;
};

// An event the cursors raise on a character, as the listener sees it before it is dispatched.
struct CursorEvent {
  enum Type : int32_t {
    kFocusIn = 0,
    kFocusOut = 1,
    kPress = 3,
    kDrag = 4,
    kRelease = 5,
    kReleaseOutside = 6,
    kClick = 7,
    kRollOver = 8,
    kRollOut = 9,
    kDragOver = 10,
    kDragOut = 11,
    kMove = 12,
    kClicked = 13,
  };
  int32_t type = kPress;
  Character* character = nullptr;
  int32_t cursor = 0;
  // Set by the listener's onEvent to stop the dispatch.
  bool handled = false;
  float localX = 0.0f;
  float localY = 0.0f;
  int32_t state = 0;
  float stageX = 0.0f;
  float stageY = 0.0f;
  bool buttonDown = false;
};

// Sees every cursor event first; may stop it (handled) or refuse it (acceptEvent).
class CursorListener {
 public:
  virtual ~CursorListener() = default;
  virtual void onEvent(CursorEvent& event) { (void)event; }
  virtual bool acceptEvent(const CursorEvent& event) {
    (void)event;
    return true;
  }
};

class MovieController : public Vistelle {
 public:
  static constexpr int kCursorCount = 4;
  // Bits of the input flags.
  enum InputFlag : int32_t {
    // A press goes to the focused character even with nothing under the cursor, and a release
    // always counts as over it.
    kInputPressToFocus = 0x01,
    // Hit-test from the root clip instead of the input root.
    kInputHitFromRoot = 0x02,
    // Focus moves only on a press.
    kInputFocusOnPress = 0x08,
    // Plain Flash behaviour: no label animations, drag or focus events; clicks at once.
    kInputPlainFlash = 0x10,
    // Focus also follows a dragged cursor.
    kInputFocusOnDrag = 0x20,
    // A cursor whose click waits for its release animation is ignored.
    kInputWaitForClick = 0x40,
  };

  // One cursor's record.
  struct Cursor {
    float x = 0.0f;
    float y = 0.0f;
    bool pressed = false;
    smart_ptr<Character> focus;
    // The character under the cursor at its last update.
    smart_ptr<Character> hover;
    // A released character whose "clicked" event waits for its release animation.
    smart_ptr<Character> pendingClick;
    smart_ptr<Character> held;
    smart_ptr<Character> pressTarget;
    // A disabled cursor keeps its position and state but raises no events.
    bool enabled = true;
  };

  MovieController();
  ~MovieController() override;

  // Loads a movie file; the player's working folder becomes the file's folder (up to the last '/'
  // or '\'). False (logged) when the file holds no movie (a file that is none reads as a
  // definition without frames) or its root cannot be made: the controller then has a player but
  // no root.
  bool load(const char* fileName);
  // Releases the root and the player.
  void unload();
  // Advances the root by the elapsed milliseconds, whole frames with catch-up set.
  void update(int elapsedMs, bool catchUp);

  CharacterHandle getRoot() override;
  // Runs steps frames at the movie's frame rate.
  void advance(int steps) override;
  void render() override;
  // Maps a touch event onto the cursors: the first active touch drives cursor 0 (a cancelled one
  // moves it off every character, released), cursors 1 to 3 are handed over released and then
  // disabled, and cursor 0 is disabled while no finger is down. A one-finger event updates the
  // controller's own list of fingers down first. True when the character under cursor 0 handles
  // mouse input and its name does not begin with "menu_"; otherwise every cursor is disabled.
  bool handleInput(const MovieInputEvent& event) override;
  // Turns a cursor's state into the movie's button, roll-over, drag, focus and mouse events.
  // Cursor indexes outside 0 to 3 are ignored.
  void setCursorState(const CursorInput& input, int cursor);
  // Null outside 0 to 3.
  const Cursor* getCursor(int cursor) const;
  void setCursorEnabled(int cursor, bool enabled);
  void setInputFlags(int32_t flags) { inputFlags_ = flags; }
  int32_t inputFlags() const { return inputFlags_; }
  // While off, every cursor update is ignored.
  void setInputEnabled(bool enabled) { inputEnabled_ = enabled; }
  // Null restores the listener that accepts everything. Not owned.
  void setListener(CursorListener* listener) { listener_ = listener != nullptr ? listener : &defaultListener_; }
  Player* getPlayer() override { return player_.get(); }
  Root* getRootInstance() const { return root_.get(); }
  const String& movieName() const { return movieName_; }

 private:

 protected:
  // Runs on the new player before the movie's first frame: where natives the movie calls from
  // that frame on are registered.
  virtual void preparePlayer(Player* player) { (void)player; }

 private:
  // A movie loaded into "_root" waits as the current root's successor: it becomes the root.
  void followSuccessor();
  // The character under a stage point, the miss rules of each ActionScript version applied.
  Character* hitTest(float stageX, float stageY);
  void changeFocus(int cursor, Character* character, bool byPress);
  void clearFocus(int cursor);
  CursorEvent makeEvent(int type, Character* character, int cursor) const;
  // The listener first; then the movie's handler of the event.
  void dispatch(CursorEvent& event);
  // The event when the listener accepts it.
  void sendIfAccepted(int type, Character* character, int cursor);
  // Clicks waiting for their character's release animation, once it has stopped.
  void deliverPendingClicks();
  void resetCursors();
  // The fingers down as one-finger events reported them, in the order they went down.
  void trackPointer(const MovieInputEvent& event);

  smart_ptr<Player> player_;
  smart_ptr<Root> root_;
  String movieName_;
  Cursor cursors_[kCursorCount];
  CursorInput inputs_[kCursorCount];
  int32_t inputFlags_ = 0;
  bool inputEnabled_ = true;
  CursorListener defaultListener_;
  CursorListener* listener_ = &defaultListener_;
  static constexpr int kMaxPointers = 10;
  struct Pointer {
    int32_t id;
    MovieTouch touch;
  };
  Pointer pointers_[kMaxPointers];
  int pointerCount_ = 0;
};

// Opens movies through the Flash player (the started player of initialize).
class PlayerMovieOpener : public MovieOpener {
 public:
  Vistelle* open(const char* path) override;
};

}  // namespace flinta
