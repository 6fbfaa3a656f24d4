/*
 * Calls are turned into short text lines and appended to a list owned by the object that was
 * called, so a test can compare order and arguments as plain strings. Small free functions first
 * flatten numbers, entities and outro descriptions, which keeps the lines the same wherever they
 * are written. The recorders do not act on their arguments and keep no pointers to them. A
 * separate helper occupies the shared state stack under a chosen name, for code that asks which
 * state is on top.
 */
#pragma once

// Recording stand-ins for the game states and parts the level scripts reach that tests do not run:
// the gameplay state, the main menu, the tutorials, the tracking and the car's scripted moves. Each
// writes one line per call.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/app/game_hooks.h"
#include "game/app/game_state.h"
#include "game/level/camera_entity.h"
#include "game/level/game_entity.h"
#include "game/missions/lua_api_links.h"
#include "game/race/gameplay_state.h"
#include "libs/orlet/folder.h"
#include "libs/orlet/movie.h"

namespace test {

// The %g format keeps six significant digits and drops trailing zeros: 2.0 gives "2", and a float
// 0.1 widened to double still gives "0.1", so expected lines can use the short form.
inline std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

// Accepts null, so a script that passes a missing entity leaves a readable line instead of
// crashing the test.
inline std::string NameOf(const GameEntity* entity) {
  return entity != nullptr ? entity->GetName().ToStdString() : std::string("null");
}

// Joins the fields with slashes: movie "a", camera "b" and track 3 give "a/b/3". An empty name
// still leaves its slash, so the fields keep their places.
inline std::string Outro(const GameplayState::OutroDescription& outro) {
  return outro.movie.ToStdString() + "/" + outro.camera.ToStdString() + "/" + std::to_string(outro.track);
}

class RecordingGameplayState : public GameplayState {
 public:
  void SetIntroMovie(orlet::Movie* movie) override {
    calls.push_back(std::string("intro movie ") + (movie != nullptr ? movie->GetName().c_str() : "null"));
  }
  void SetIntroCamera(CameraEntity* camera, GameEntity* decoCamera) override {
    calls.push_back("intro camera " + NameOf(camera) + " " + NameOf(decoCamera));
  }
  // The parameter is really a plain pointer, and seven values are read from it whatever the caller
  // passes; a shorter array would be read past its end.
  void SetIntroMarks(const int32_t marks[7]) override {
    std::string line = "intro marks";
    for (int i = 0; i < 7; ++i) line += " " + std::to_string(marks[i]);
    calls.push_back(line);
  }
  void StartIntroQte() override { calls.push_back("intro qte"); }
  void SetIntroEngineSound(bool on) override { calls.push_back(std::string("intro engine sound ") + (on ? "1" : "0")); }
  void SetIntroPaused(bool paused) override { calls.push_back(std::string("intro paused ") + (paused ? "1" : "0")); }
  void StartMotionBlur(float from, float to, uint32_t ms) override {
    calls.push_back("motion blur " + Number(from) + " " + Number(to) + " " + std::to_string(ms));
  }
  // Answers true every time, so the caller goes on as if the cinematic had started. Nothing plays
  // and nothing ends it; a "finish cinematic" line appears when the code under test asks for it.
  bool PlayCinematic(const kovo::String& movie, const kovo::String& camera, int32_t track,
                     orlet::Group* group) override {
    calls.push_back("cinematic " + movie.ToStdString() + " " + camera.ToStdString() + " " + std::to_string(track) + " " +
                    (group != nullptr ? group->GetName().ToStdString() : std::string("no group")));
    return true;
  }
  void FinishCinematic() override { calls.push_back("finish cinematic"); }
  // The losing outro is written before the winning one, in the order of the parameters.
  void SetOutroMovieParams(const OutroDescription& lose, const OutroDescription& win) override {
    calls.push_back("outros " + Outro(lose) + " " + Outro(win));
  }
  void SetThirdOutro(const OutroDescription& third) override { calls.push_back("third outro " + Outro(third)); }
  void SetBackgroundOutroChunks(int32_t id, GameEntity* a, GameEntity* b, GameEntity* c,
                                const kovo::math::Vec3& offset) override {
    calls.push_back("outro chunks " + std::to_string(id) + " " + NameOf(a) + " " + NameOf(b) + " " + NameOf(c) + " " +
                    Number(offset.x) + " " + Number(offset.y) + " " + Number(offset.z));
  }
  void SetOutroTrails(GameEntity* entity, const kovo::String& parameter, float from, float to, int32_t ms) override {
    calls.push_back("trails " + NameOf(entity) + " " + parameter.ToStdString() + " " + Number(from) + " " + Number(to) +
                    " " + std::to_string(ms));
  }
  void FlashScreen(uint32_t ms) override { calls.push_back("flash " + std::to_string(ms)); }
  void RequestEndLevel() override { calls.push_back("end level"); }

  // Grows for the life of the object; a test clears it to look at one step alone.
  std::vector<std::string> calls;
};

// A do-nothing state of the given name on top of the state stack while it lives (the stack is
// cleared after it).
class TopStateNamed {
 public:
  // The state keeps the bare name pointer, so the text must outlive it; a string literal does.
  explicit TopStateNamed(const char* name) : state_(std::make_shared<Named>(name)) { GameStateStack::Get().Push(state_); }
  // Empties the whole stack, not just this state, so states pushed before or after it go too.
  ~TopStateNamed() { GameStateStack::Get().Clear(); }
  // A copy would clear the stack a second time, possibly under states pushed since.
  TopStateNamed(const TopStateNamed&) = delete;
  TopStateNamed& operator=(const TopStateNamed&) = delete;

 private:
  class Named : public EmptyGameState {
   public:
    explicit Named(const char* name) : name_(name) {}
    const char* GetName() const override { return name_; }

   private:
    const char* name_;
  };
  std::shared_ptr<Named> state_;
};

class RecordingMainMenu : public ScriptMainMenu {
 public:
  bool IsMenuCameraLocked() const override { return locked; }
  void FlashScreen(uint32_t ms) override { calls.push_back("flash " + std::to_string(ms)); }
  // Set by the test to choose what the script is told about the camera.
  bool locked = false;
  std::vector<std::string> calls;
};

class RecordingTracking : public ScriptTracking {
 public:
  void TrackLoadingTime(int32_t value) override { calls.push_back("loading time " + std::to_string(value)); }
  std::vector<std::string> calls;
};

}  // namespace test
