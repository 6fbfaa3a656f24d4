#pragma once

// What the level scripts reach outside the missions: the main menu state (its camera lock and
// screen flash, installed by the menu state itself), the event tracking, the HUD's intro mini-map
// and the player car's scripted moves the car does not have yet (drifts, stops, fuel, reverb; its
// jumps the scripts start on the drawn car itself). Each is an interface; the parts not built yet
// answer from one stand-in class each, and tests install recording ones.

#include <cstdint>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"

class GameEntity;
namespace kovo::cars {
class CarEntity;
}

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

// The race HUD's intro mini-map.
class ScriptIntroMinimap {
 public:
  virtual ~ScriptIntroMinimap() = default;
  virtual void Init() = 0;
  virtual void Start(bool flag, int32_t durationMs) = 0;
  virtual void End() = 0;
};

// The player car's moves the scripts start.
class ScriptCarMoves {
 public:
  virtual ~ScriptCarMoves() = default;
  virtual void StartAutoDrift(kovo::cars::CarEntity* car, float angle, int32_t durationMs) = 0;
  virtual void StopAutoDrift(kovo::cars::CarEntity* car) = 0;
  virtual void EndStunt(kovo::cars::CarEntity* car) = 0;
  virtual void Stop(kovo::cars::CarEntity* car, bool stop) = 0;
  virtual void SetOutOfFuel(kovo::cars::CarEntity* car, bool out) = 0;
  virtual void RefillFuel(kovo::cars::CarEntity* car) = 0;
  virtual void SetReverb(kovo::cars::CarEntity* car, bool on) = 0;
  virtual void SetAdditionalDriftFriction(kovo::cars::CarEntity* car, float multiplier, float ratio) = 0;
  // The car-hit sound value (30) and its flag.
  virtual void SetCarAsHit(kovo::cars::CarEntity* car) = 0;
};

// The game tracking manager: a script's loading time ends that timer.
class GameScriptTracking : public ScriptTracking {
 public:
  void TrackLoadingTime(int32_t value) override;
};

// The HUD's intro mini-map: each call is logged and dropped.
class HudUntilIntroMinimap : public ScriptIntroMinimap {
 public:
  void Init() override;
  void Start(bool flag, int32_t durationMs) override;
  void End() override;
};

// The car's scripted moves: each is logged and dropped.
class CarMovesUntilScriptedMoves : public ScriptCarMoves {
 public:
  void StartAutoDrift(kovo::cars::CarEntity* car, float angle, int32_t durationMs) override;
  void StopAutoDrift(kovo::cars::CarEntity* car) override;
  void EndStunt(kovo::cars::CarEntity* car) override;
  void Stop(kovo::cars::CarEntity* car, bool stop) override;
  void SetOutOfFuel(kovo::cars::CarEntity* car, bool out) override;
  void RefillFuel(kovo::cars::CarEntity* car) override;
  void SetReverb(kovo::cars::CarEntity* car, bool on) override;
  void SetAdditionalDriftFriction(kovo::cars::CarEntity* car, float multiplier, float ratio) override;
  void SetCarAsHit(kovo::cars::CarEntity* car) override;
};

// Where the script functions reach those parts; null members fall back to the stand-ins. The main
// menu is the one alive (none outside the menus). Tests set their own and put nullptr back.
struct LuaApiLinks {
  ScriptMainMenu* mainMenu = nullptr;
  ScriptTracking* tracking = nullptr;
  ScriptCarMoves* carMoves = nullptr;
  ScriptIntroMinimap* introMinimap = nullptr;

  static LuaApiLinks& Get();
  static ScriptMainMenu* MainMenu();
  static ScriptTracking& Tracking();
  static ScriptCarMoves& CarMoves();
  static ScriptIntroMinimap& IntroMinimap();
};
