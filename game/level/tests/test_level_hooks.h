#pragma once

// The level's hooks for the tests of the level and car libraries, which run without the
// executable: the level's own answers, and none for what the executable's hooks add (the race's
// score keeper and services, the HUD, the garage, the game states).

#include <map>
#include <memory>

#include "game/level/level_game_hooks.h"

namespace level_test {

class TestLevelGameHooks : public LevelGameHooks {
 public:
  void CreateScoreKeeper() override {}
  // No online layer (it lies above).
  void StartOnline() override {}
  void ShutdownOnline() override {}
  void PauseOnline() override {}
  void ResumeOnline() override {}
  void UpdateOnline(uint32_t) override {}
  bool StartFlashPlayer(const FlashPlayerStart&) override { return false; }
  void StopFlashPlayer() override {}
  void UpdateFlashGlyphTextures() override {}
  void SetFlashRenderMode(int) override {}
  bool SendHudMessage(const char*) override { return false; }
  void CreateGarageScene() override {}
  bool HasCurrentQuest() override { return false; }
  void BeginCurrentQuest() override {}
  void CreatePlayerProfile() override {}
  void DestroyGarageScene() override {}
  void OnLanguageApplied(int) override {}
  std::unique_ptr<GameRaceServices> CreateRaceServices() override { return nullptr; }
  GameStatePtr CreateGamePlayState() override { return nullptr; }
  GameStatePtr CreateLoadingStateFromLevel(std::unique_ptr<kovo::stream::MemoryStream>, int) override {
    return nullptr;
  }
  GameStatePtr CreateLoadingStateFromEditorLevel(std::unique_ptr<kovo::stream::MemoryStream>,
                                                 std::map<kovo::String, std::unique_ptr<kovo::stream::MemoryStream>>,
                                                 int) override {
    return nullptr;
  }
  GameStatePtr CreateRemoteLevelLoaderState() override { return nullptr; }
  std::unique_ptr<FlashUIBridge> CreateFlashUIBridge() override { return nullptr; }  // No menus, sequences or tutorials (they lie above): the Game puts an empty state in place of
  // the menu screens.
  void UpdateOverlays(uint32_t ms) override { (void)ms; }
  void NotifyMenusOfLanguage() override {}
  GameStatePtr CreateLanguageSelectionState() override { return nullptr; }
  GameStatePtr CreateDebugScreenState() override { return nullptr; }
  GameStatePtr CreateMainMenuState() override { return nullptr; }
  GameStatePtr CreateSplashScreenState() override { return nullptr; }
  GameStatePtr CreatePauseState() override { return nullptr; }
  bool SequenceOnInput(const InputActionEvent& event) override {
    (void)event;
    return false;
  }
  void CreateTutorials() override {}
  void UpdateManagers(uint32_t ms) override { (void)ms; }
  void DestroyTutorials() override {}
  SequenceActivity GetSequenceActivity() override { return {}; }
  void ShowMiniPausePopUp() override {}
  bool GetGameplayProgress(int32_t* subState, uint32_t* framesDrawn) override {
    (void)subState, (void)framesDrawn;
    return false;
  }
};

}  // namespace level_test
