#pragma once

// What the level scripts reach outside the missions through an interface: the main menu state (its
// camera lock and screen flash, installed by the menu state itself) and the event tracking. Tests
// install recording ones.

#include <cstdint>

// The main menu state as the scripts see it.
class ScriptMainMenu {
 public:
  virtual ~ScriptMainMenu() = default;
  virtual bool IsMenuCameraLocked() const = 0;
  virtual void FlashScreen(uint32_t ms) = 0;
};

class ScriptTracking {
 public:
  virtual ~ScriptTracking() = default;
  virtual void TrackLoadingTime(int32_t value) = 0;
};

// The game tracking manager: a script's loading time ends that timer.
class GameScriptTracking : public ScriptTracking {
 public:
  void TrackLoadingTime(int32_t value) override;
};

// Where the script functions reach those parts; a null tracking is the game's. The main menu is
// the one alive (none outside the menus). Tests set their own and put nullptr back.
struct LuaApiLinks {
  ScriptMainMenu* mainMenu = nullptr;
  ScriptTracking* tracking = nullptr;

  static LuaApiLinks& Get();
  static ScriptMainMenu* MainMenu();
  static ScriptTracking& Tracking();
};
