#pragma once

// The movie controller a game's menu host derives from: it adds the operations the movies' natives
// reach (sounds, strings, language, key state, cursor objects, game data, the natives of the
// classes of "zkuic.extensions") and is its own cursor listener. The host defaults to plain Flash
// input with only cursor 0 enabled. The natives are global functions of every player; one called
// by a movie whose player has no host as its owner answers its default (false, "", undefined).

#include <cstdint>

#include "libs/flinta/as_value.h"
#include "libs/flinta/movie_controller.h"

namespace flinta {

class ASClass;
class ASObject;

struct SoundParams {
  const char* name = nullptr;
  float volume = 1.0f;
  bool loop = false;
};

struct KeyParams {
  int32_t first = 0;
  int32_t second = 0;
};

class VistelleHost : public MovieController, public CursorListener {
 public:
  VistelleHost();
  ~VistelleHost() override;

  // Drops the cursor objects first, then unloads the movie.
  void unload() override;
  // The core update; then, for an ActionScript 2 movie whose cursor changed its pressed state,
  // "onReceiveCursorState" (cursor index, pressed) on the root clip.
  void setCursorState(const CursorInput& input, int cursor) override;

  virtual bool playSound(const SoundParams& params) {
    (void)params;
    return false;
  }
  virtual bool stopSound(const SoundParams& params) {
    (void)params;
    return false;
  }
  // The text of an id in a table (null: the default table); null when there is none.
  virtual const char* getString(const char* table, const char* id) {
    (void)table;
    (void)id;
    return nullptr;
  }
  virtual bool setLanguage(const char* code) {
    (void)code;
    return false;
  }
  virtual int getKeyState(const KeyParams& params) {
    (void)params;
    return 0;
  }
  // The same plain object for a cursor on every call, its x and y (stage coordinates) and state
  // set afresh; null for an ActionScript 3 movie, without a movie, and outside 0 to 3.
  virtual ASObject* getCursorObject(int cursor);
  virtual bool getGameData(const char* name, ASValue* value) {
    (void)name;
    (void)value;
    return false;
  }
  virtual bool setGameData(const char* name, ASValue* value) {
    (void)name;
    (void)value;
    return false;
  }
  // Binds the natives of a class of the package "zkuic.extensions" by its class name ("Device",
  // "Input", "Debug", "Sound", "Text", "System") to the static methods it declares.
  virtual void registerNativeClass(ASClass* cls);

  void onSecondNotification() override {}
  void onClassLoaded(ASClass* cls) override { registerNativeClass(cls); }

 private:
  smart_ptr<ASObject> cursorObjects_[kCursorCount];
};

}  // namespace flinta
