#pragma once

// The movie controller a host drives (Vistelle) and the handle onto one of its characters through
// which the game calls the movie's ActionScript functions. The player behind a controller is
// whatever implements it: the full movie player, or a recording movie in tests.

#include <cstdint>

#include "libs/flinta/array.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/player_string.h"

namespace flinta {

class Player;

// What receives the calls of a character handle.
class MethodTarget {
 public:
  virtual ~MethodTarget() = default;
  // Calls the function `name` of the character with count arguments; false (no effect) when the
  // character has no such function. The arguments stay the caller's.
  virtual bool invokeMethod(const char* name, const ASValue* arguments, int count) = 0;
};

class Character;
class Vistelle;
struct Matrix;
struct Matrix4;
struct Point;
struct Rect;

// A member stored on an event the game dispatches.
struct NamedValue {
  String name;
  ASValue value;
};

// A handle onto a character: the game's safe reference to a menu element. It never keeps the
// character alive, notices when the timeline took it off the display, and, with a stored path,
// finds the character placed again under that path through its movie's controller. A handle may
// instead forward its calls to a method target (recording movies in tests). An empty or dead
// handle answers every call with false, undefined, zero or the identity.
class CharacterHandle {
 public:
  CharacterHandle() = default;
  explicit CharacterHandle(MethodTarget* target) : target_(target) {}
  explicit CharacterHandle(Character* character);
  // Copies take the other's keep-path flag; assignment leaves the target's own.
  CharacterHandle(const CharacterHandle& other);
  CharacterHandle& operator=(const CharacterHandle& other);
  ~CharacterHandle();

  // While set, setting a character also stores its slash path.
  bool keepPath = false;

  void setCharacter(Character* character);
  // The character while it is on a display list (or is a root clip); else the one found again
  // under the stored path; else the removed one while it lives.
  Character* getCharacter() const;
  bool isValid() const { return target_ != nullptr || getCharacter() != nullptr; }
  bool invokeMethod(const char* name, const ASValue* arguments, int count) const {
    if (!name || count < 0 || (count > 0 && !arguments)) return false;
    if (target_) return target_->invokeMethod(name, arguments, count);
    ASValue result;
    return invokeMethod(name, arguments, count, &result);
  }
  // The character's method by name, with its result.
  bool invokeMethod(const char* name, const ASValue* arguments, int count, ASValue* result) const;
  const String& getName() const;
  // Empties children, then, for a movie clip, appends a handle per child in display-list order
  // (lowest depth first).
  void getChildren(array<CharacterHandle>& children) const;
  const String& path() const { return path_; }
  void setMember(const String& name, const ASValue& value) const;
  ASValue getMember(const String& name) const;
  // Clips only: a jump to a label, then playing or stopped.
  bool gotoAndPlay(const char* label) const;
  bool gotoAndStop(const char* label) const;
  void setVisible(bool visible) const;
  bool isEnabled() const;
  void setEnabled(bool enabled) const;
  void setMatrix(const Matrix& matrix) const;
  // The position in the parent, keeping scale and rotation (skew is lost).
  void setPosition(const Point& position) const;
  // Dispatches the player's reusable event of that type on the character, carrying the named
  // values (up to count, a negative count meaning all, ending at the first empty name); the event
  // keeps none of them afterwards.
  void dispatchEvent(const String& type, const NamedValue* values, int count) const;
  // Text fields only: the text as plain text.
  void setText(const String& text) const;
  // Text fields only: their glyphs cached before the first display.
  void preloadGlyphs() const;
  // The concatenated 3D matrix of a movie clip's chain; the identity otherwise.
  Matrix4 get3DMatrix() const;
  // World values.
  Matrix getMatrix() const;
  Point getPosition() const;
  Rect getBounds() const;
  Rect getWorldBounds() const;

  bool operator==(const CharacterHandle& other) const { return getCharacter() == other.getCharacter(); }
  bool operator==(const Character* character) const { return getCharacter() == character; }
  bool operator!=(const Character* character) const { return getCharacter() != character; }

 private:
  void copyFrom(const CharacterHandle& other);

  MethodTarget* target_ = nullptr;
  // The controller of the character's movie, reached only while the registry of live
  // controllers still holds it under this serial.
  Vistelle* owner_ = nullptr;
  uint64_t ownerSerial_ = 0;
  mutable weak_ptr<Character> character_;
  String path_;
};

// One active touch of a touch event, in screen pixels.
struct MovieTouch {
  enum Phase : int32_t { kBegan = 1, kMoved = 2, kEnded = 4, kCancelled = 8 };
  int32_t phase = kBegan;
  float x = 0.0f;
  float y = 0.0f;
};

// One touch or key event handed to a movie: either one finger's change (pointer, kind and
// position), or, with touchSet on, the whole set of active touches in slot order (none when no
// finger is down).
struct MovieInputEvent {
  int32_t kind = 0;  // 0 press, 1 move, 2 release, 3 key
  float x = 0.0f;
  float y = 0.0f;
  int32_t pointer = 0;
  bool touchSet = false;
  const MovieTouch* touches = nullptr;
  int32_t touchCount = 0;
};

// A playing movie. Every controller is listed while it lives, so handles kept after their menu
// went notice it.
class Vistelle {
 public:
  Vistelle();
  Vistelle(const Vistelle&) = delete;
  Vistelle& operator=(const Vistelle&) = delete;
  virtual ~Vistelle();
  // The character at a slash path, from start or (null) from the root clip; null when none.
  virtual Character* findCharacter(const char* path, Character* start);
  uint64_t serial() const { return serial_; }
  // Whether the controller of that serial still lives at that address.
  static bool isLive(const Vistelle* controller, uint64_t serial);
  virtual CharacterHandle getRoot() = 0;
  // Advances the movie by steps frames.
  virtual void advance(int steps) = 0;
  virtual void render() = 0;
  // Whether the movie took the event.
  virtual bool handleInput(const MovieInputEvent& event) = 0;
  // The movie's player (its AS3 classes), null when it has none.
  virtual Player* getPlayer() { return nullptr; }

 private:
  uint64_t serial_;
};

// Opens movies for hosts: the full player installs one, tests install a recording movie.
class MovieOpener {
 public:
  virtual ~MovieOpener() = default;
  // The movie of a file, owned by the caller; null when it cannot be opened.
  virtual Vistelle* open(const char* path) = 0;
};
// The process-wide opener, null until set; setting null removes it. Not owned.
void setMovieOpener(MovieOpener* opener);
MovieOpener* movieOpener();

}  // namespace flinta
