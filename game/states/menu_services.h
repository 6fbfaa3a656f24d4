#pragma once

// What the menu-side game states (main menu, pause, splash screen, language selection, debug
// screen) ask of the game around them: sound groups and the menu music, the first menu entry's
// mission preparations, the tutorial movie, the loading-time tracking, the promotion layer's
// welcome screen and the online layer's menu-ready notice. RunningMenuServices is the running
// game's; the tests record the calls.

#include <cstdint>

#include "engine/core/interned_string.h"

namespace kovo::states {

class MenuServices {
 public:
  virtual ~MenuServices() = default;

  // The services the states use; never null (the running game's until others are installed).
  static MenuServices& Get();
  // Null restores the running game's; not owned.
  static void Set(MenuServices* services);

  // Sound groups: whether one plays, its fade out and in over a time (the sound manager's pause and
  // resume of a group), its pause and its stop (a stopped sound is not resumed).
  virtual bool IsGroupPlaying(const char* group) = 0;
  virtual void FadeOutGroup(const char* group, uint32_t fadeMs) = 0;
  virtual void FadeInGroup(const char* group, uint32_t fadeMs) = 0;
  virtual void PauseGroup(const char* group, uint32_t fadeMs) = 0;
  virtual void StopGroup(const char* group, uint32_t fadeMs) = 0;
  // The race's engine sound group ("" without the race's sound parameters).
  virtual const char* GetEngineGroup() = 0;
  // Plays a sound and loops it when it plays; its id (-1: nothing plays, 0: sound disabled).
  virtual int32_t PlayLoopedSound(const char* event) = 0;
  // The quest manager's daily-run and restriction-run preparations (nothing without one).
  virtual void PrepareMissionRuns() = 0;

  // The online layer: the menu is ready (once per run).
  virtual void NotifyMenuReady() = 0;
  // Event tracking: a loading time starts (true) or ends.
  virtual void TrackLoadingTime(int32_t id, bool start) = 0;
  // The welcome screen.
  virtual void ShowWelcomeScreen() = 0;
  // The tutorial movie: a call with one boolean; whether its dialog is open.
  virtual void CallTutorialMovie(const char* function, bool value) = 0;
  virtual bool IsTutorialDialogOpen() = 0;
};

// The sound manager (nothing while there is none), the race's sound parameters, the quest manager,
// the tutorial manager (its overlay movie and whether the overlay shows) and the game's online
// manager.
class RunningMenuServices : public MenuServices {
 public:
  // The game's online manager, when one was made, tells its identity listeners.
  void NotifyMenuReady() override;
  bool IsGroupPlaying(const char* group) override;
  void FadeOutGroup(const char* group, uint32_t fadeMs) override;
  void FadeInGroup(const char* group, uint32_t fadeMs) override;
  void PauseGroup(const char* group, uint32_t fadeMs) override;
  void StopGroup(const char* group, uint32_t fadeMs) override;
  const char* GetEngineGroup() override;
  int32_t PlayLoopedSound(const char* event) override;
  void PrepareMissionRuns() override;
  // The promotion layer's welcome screen.
  void ShowWelcomeScreen() override;
  void CallTutorialMovie(const char* function, bool value) override;
  // The game tracking manager.
  void TrackLoadingTime(int32_t id, bool start) override;
  bool IsTutorialDialogOpen() override;

 private:
  kovo::String engineGroup_;  // the last answer of GetEngineGroup
};

// The application's step time in whole milliseconds (0 without an application).
uint32_t StepTimeMs();

}  // namespace kovo::states
