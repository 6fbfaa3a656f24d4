#pragma once

// The movie controller a host drives (Vistelle) and the handle onto one of its characters through
// which the game calls the movie's ActionScript functions. The player behind a controller is
// whatever implements it: the full movie player, or a recording movie in tests.

#include <cstdint>

#include "libs/flinta/as_value.h"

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

// A handle onto a character; an empty handle answers every call with false.
class CharacterHandle {
 public:
  CharacterHandle() = default;
  explicit CharacterHandle(MethodTarget* target) : target_(target) {}
  bool isValid() const { return target_ != nullptr; }
  bool invokeMethod(const char* name, const ASValue* arguments, int count) const {
    return target_ != nullptr && name != nullptr && count >= 0 && (count == 0 || arguments != nullptr) &&
           target_->invokeMethod(name, arguments, count);
  }

 private:
  MethodTarget* target_ = nullptr;
};

// One touch or key event handed to a movie.
struct MovieInputEvent {
  int32_t kind = 0;  // 0 press, 1 move, 2 release, 3 key
  float x = 0.0f;
  float y = 0.0f;
  int32_t pointer = 0;
};

// A playing movie.
class Vistelle {
 public:
  virtual ~Vistelle() = default;
  virtual CharacterHandle getRoot() = 0;
  // Advances the movie by steps frames.
  virtual void advance(int steps) = 0;
  virtual void render() = 0;
  // Whether the movie took the event.
  virtual bool handleInput(const MovieInputEvent& event) = 0;
  // The movie's player (its AS3 classes), null when it has none.
  virtual Player* getPlayer() { return nullptr; }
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
