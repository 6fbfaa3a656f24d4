#pragma once

// What the menus' natives and element paths need of the libraries above the menus (missions,
// tutorials, tracking, the race HUD). The missions library holds the game's links, which the game
// installs; until then no mission, tutorial or HUD answers and nothing is tracked.

#include <cstdint>

class FlashMenu;

class UiGameLinks {
 public:
  virtual ~UiGameLinks() = default;
  // The links the natives use; never null (answering "none" until the game installs its own).
  static UiGameLinks& Get();
  // Null restores the empty answers; not owned.
  static void Set(UiGameLinks* links);

  // Event tracking: a mission report of that id.
  virtual void TrackMissionPlayed(int32_t trackingId) = 0;
  // The mission manager's current mission: its run starts over; it is cleared.
  virtual void BeginCurrentQuest() = 0;
  virtual void ClearCurrentQuest() = 0;
  virtual bool IsTutorialRunning() = 0;
  // The menus of the element paths "Tutorial:" and "HUD:"; null when there is none.
  virtual FlashMenu* GetTutorialMenu() = 0;
  virtual FlashMenu* GetHudMenu() = 0;
};

// A game state that hosts a menu (the main menu state): the element path "MainMenu:" reaches it.
class FlashMenuState {
 public:
  virtual ~FlashMenuState() = default;
  virtual FlashMenu* GetFlashMenu() = 0;
  // The main menu's open-splash decision and the section its next entry opens.
  virtual bool ShouldOpenSplash() = 0;
  virtual void SetGotoSectionOnNextEnter(const char* section) = 0;
};

// A state whose first flag asks it to go back to the main menu, and the gameplay state's flag that
// makes it leave the race after the results. A tutorial's leave from a race being played ends it
// as a race ends, with its fade.
class MenuReturnFlags {
 public:
  virtual ~MenuReturnFlags() = default;
  virtual void SetReturnToMenu() = 0;
  virtual void SetResultsLeft() = 0;
  virtual void SetTutorialRaceLeft() = 0;
};

