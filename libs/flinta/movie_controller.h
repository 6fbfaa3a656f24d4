#pragma once

// The controller of one movie played by the Flash player: it loads the movie file into a player
// of its own (recording itself as the player's owner, which character handles read), advances and
// draws the movie's root, takes over the root of a movie loaded into "_root", and turns up to four
// cursors (touch points) into the button, roll-over, drag, focus and mouse events the movie's
// clips react to (ActionScript 3 movies as MouseEvent and FocusEvent objects). Characters placed
// in 3D are hit along the pick ray through the cursor.
//
// A script, a handler or the listener may unload or reload the controller while it delivers an
// event: the delivery holds the player, the root and the characters it works on for the length of
// the call and stops after the first dispatch that left the controller on another movie.

#include "libs/flinta/character.h"
#include "libs/flinta/player_string.h"
#include "libs/flinta/ref_counted.h"
#include "libs/flinta/vistelle.h"

namespace flinta {

class ASClass;
struct Filter;
class Player;
class PlayerContext;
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
  // A second notification every listener answers; the controller itself never sends it.
  virtual void onSecondNotification() = 0;
  virtual bool acceptEvent(const CursorEvent& event) {
    (void)event;
    return true;
  }
  // A class of an ActionScript 3 movie is complete (its static initialiser ran).
  virtual void onClassLoaded(ASClass* cls) { (void)cls; }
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
  virtual bool load(const char* fileName);
  // Releases the root and the player (telling the render handler to let go of what it keeps for
  // the movie).
  virtual void unload();
  // Advances the root by the elapsed milliseconds, whole frames with catch-up set.
  virtual void update(int elapsedMs, bool catchUp);

  CharacterHandle getRoot() override;
  // Runs steps frames at the movie's frame rate.
  void advance(int steps) override;
  void render() override;
  // Draws with the render handler's render mode set to mode for the draw (0 again afterwards);
  // nothing without a root.
  void render(int mode);
  // Maps a touch event onto the cursors: the first active touch drives cursor 0 (a cancelled one
  // moves it off every character, released), cursors 1 to 3 are handed over released and then
  // disabled, and cursor 0 is disabled while no finger is down. A one-finger event updates the
  // controller's own list of fingers down first. True when the character under cursor 0 handles
  // mouse input and its name does not begin with "menu_"; otherwise every cursor is disabled.
  bool handleInput(const MovieInputEvent& event) override;
  // Turns a cursor's state into the movie's button, roll-over, drag, focus and mouse events.
  // Cursor indexes outside 0 to 3 are ignored.
  virtual void setCursorState(const CursorInput& input, int cursor);
  // Null outside 0 to 3.
  const Cursor* getCursor(int cursor) const;
  void setCursorEnabled(int cursor, bool enabled);
  // A press-driven focus change of the cursor to the character (none clears it), as a press on it
  // would make; false for indexes outside 0 to 3 or when the movie went during the change.
  bool setCursorFocus(int cursor, Character* character);
  void setInputFlags(int32_t flags) { inputFlags_ = flags; }
  // On: the flags become plain Flash behaviour, the flags before saved (unless they were plain
  // already). Off: flags saved earlier (non-zero) come back.
  virtual void forceFlashInputBehavior(bool on);
  // Forwards to the listener.
  virtual void onClassLoaded(ASClass* cls) { listener_->onClassLoaded(cls); }
  int32_t inputFlags() const { return inputFlags_; }
  // While off, every cursor update is ignored.
  void setInputEnabled(bool enabled) { inputEnabled_ = enabled; }
  bool inputEnabled() const { return inputEnabled_; }
  // Counts loads and unloads: a caller that sees it change knows the movie it worked on went.
  uint64_t loadCount() const { return loads_; }
  // Null restores the listener that accepts everything. Not owned.
  void setListener(CursorListener* listener) { listener_ = listener != nullptr ? listener : &defaultListener_; }
  Player* getPlayer() override { return player_.get(); }
  // The player's path resolution from start and then from the root clip; failing both, a search
  // where each dotted component may match at any depth below the previous match (breadth first,
  // the first match wins), below start and then below the root clip. Null for an empty path.
  Character* findCharacter(const char* path, Character* start) override;
  CharacterHandle find(const char* path, const CharacterHandle& start) {
    return CharacterHandle(findCharacter(path, start.getCharacter()));
  }
  // Filters of findAll; a character that fails them is skipped with everything below it.
  enum FindFlag : int32_t {
    kFindVisible = 0x01,
    kFindEnabledClips = 0x02,
    kFindNamed = 0x04,
    kFindClips = 0x08,
    kFindAny = 0x10,
    // With a pattern: the name equals it (otherwise it contains it).
    kFindExactName = 0x40,
  };
  // Places the glyphs of a UTF-8 text in the glyph atlases before it is shown: a bitmap font's
  // in the bitmap fonts' atlas, any other font's in the vector atlas of cacheIndex with the effect
  // of the filter (a drop shadow, glow or blur: its strength and blur; none without a filter). An
  // empty font name is "Times New Roman". Codes above 0xFFFF count as U+FFFD. Returns the number
  // of codes (0 for an empty text).
  int preloadText(const char* text, const char* fontName, int size, bool bold, bool italic, const Filter* filter,
                  int cacheIndex);
  // Empties out, then collects the characters at and below start (the root clip when start is
  // empty), depth first in display-list order; returns the count. The pattern may be null.
  int findAll(array<CharacterHandle>& out, const CharacterHandle& start, const char* pattern, int32_t flags);
  Root* getRootInstance() const { return root_.get(); }
  // The root's text batching (nothing without a root).
  void setRootTextBatching(bool enabled);
  // The host's viewport of the movie (Root::setDisplayViewport); nothing without a movie.
  void setViewport(int x, int y, int width, int height, int scaleMode);
  // The character below which cursors hit-test (the root clip after load; empty after unload).
  // Flag kInputHitFromRoot tests from the root clip whatever it is.
  void setInputRoot(const CharacterHandle& inputRoot) { inputRoot_ = inputRoot; }
  const CharacterHandle& inputRoot() const { return inputRoot_; }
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
  // Each of the four below answers whether the controller still plays the same movie afterwards.
  bool changeFocus(int cursor, Character* character, bool byPress);
  bool clearFocus(int cursor);
  // ActionScript 3: the player's shared FocusEvent of that type to the target.
  bool sendFocusEvent(const char* type, Character* target, Character* related);
  CursorEvent makeEvent(int type, Character* character, int cursor) const;
  // The listener first; then the movie's handler of the event.
  bool dispatch(CursorEvent& event);
  // The event when the listener accepts it.
  bool sendIfAccepted(int type, Character* character, int cursor);
  // The event without asking the listener (it still sees it first and may stop it).
  bool send(int type, Character* character, int cursor);
  // Clicks waiting for their character's release animation, once it has stopped.
  void deliverPendingClicks();
  void resetCursors();
  // The fingers down as one-finger events reported them, in the order they went down.
  void trackPointer(const MovieInputEvent& event);
  // Whether the controller still plays the movie it played when loads was read.
  bool sameMovie(uint64_t loads) const { return loads_ == loads; }
  // The breadth-first search of findCharacter below one character.
  Character* depthSearch(const char* path, Character* start);

  struct DepthSearchEntry {
    Character* character;
    // The part of the path still to match.
    const char* path;
  };
  array<DepthSearchEntry> depthSearch_;
  CharacterHandle inputRoot_;
  smart_ptr<Player> player_;
  smart_ptr<Root> root_;
  String movieName_;
  Cursor cursors_[kCursorCount];
  CursorInput inputs_[kCursorCount];
  int32_t inputFlags_ = 0;
  int32_t savedInputFlags_ = 0;
  // Counts loads and unloads.
  uint64_t loads_ = 0;
  bool inputEnabled_ = true;
  // Answers every event with the interface's defaults.
  struct DefaultListener final : CursorListener {
    void onSecondNotification() override {}
  };
  DefaultListener defaultListener_;
  CursorListener* listener_ = &defaultListener_;
  static constexpr int kMaxPointers = 10;
  struct Pointer {
    int32_t id;
    MovieTouch touch;
  };
  Pointer pointers_[kMaxPointers];
  int pointerCount_ = 0;
};

// Empties every text field below the root clip of each player a controller owns (null: the started
// context's players), then both glyph providers forget their fonts and atlas contents. Players made
// without a controller are skipped.
void resetTexts(PlayerContext* context = nullptr);

// Opens movies through the Flash player (the started player of initialize).
class PlayerMovieOpener : public MovieOpener {
 public:
  Vistelle* open(const char* path) override;
};

}  // namespace flinta
