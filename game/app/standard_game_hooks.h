#pragma once

// The hooks a Game runs with when nobody installed any (tools, and the tests of the app layer):
// the app layer's own answers, and none from the libraries above it: no level, race, garage or
// game states (the Game puts an empty state in their place).

#include "game/app/running_game_hooks.h"

// The running hooks are a virtual base, so that a library's hooks over them (the level's) can take
// these answers for everything above that library.
class StandardGameHooks : public virtual RunningGameHooks {
 public:
  // No online layer: nothing to start, pause, resume or update.
  void StartOnline() override {}
  void ShutdownOnline() override {}
  void PauseOnline() override {}
  void ResumeOnline() override {}
  void UpdateOnline(uint32_t ms) override { (void)ms; }
  // Without an online layer nothing holds the shell's payloads back.
  bool IsOnlineMenuPhase() override { return true; }
  void CreateScoreKeeper() override {}
  float GetMusicStartSeconds(const kovo::String& music) override {
    (void)music;
    return 0.0f;
  }
  bool GetSlowMotionSound(kovo::String* name, kovo::math::Vec3* position) override {
    (void)name, (void)position;
    return false;
  }
  kovo::String GetEngineSoundGroup() override { return kovo::String(); }
  bool StartFlashPlayer(const FlashPlayerStart& start) override {
    (void)start;
    return false;
  }
  void StopFlashPlayer() override {}
  void UpdateFlashGlyphTextures() override {}
  int WarmUpFlashBatches() override { return 0; }
  void SetFlashRenderMode(int mode) override { (void)mode; }
  bool SendHudMessage(const char* message) override {
    (void)message;
    return false;
  }
  void CollectLevelGarbage() override {}
  bool HasCurrentQuest() override { return false; }
  void BeginCurrentQuest() override {}
  void CreatePlayerProfile() override {}
  void SeedRandom(int64_t seed) override { (void)seed; }
  void CreateGarageScene() override {}
  void DestroyGarageScene() override {}
  void OnLanguageApplied(int language) override { (void)language; }
  orlet::EntityFactory* GetEntityFactory() override { return nullptr; }
  std::unique_ptr<GameRaceServices> CreateRaceServices() override { return nullptr; }
  GameStatePtr CreateLoadingState(const char* library, const char* level, int nextState) override {
    (void)library, (void)level, (void)nextState;
    return nullptr;
  }
  GameStatePtr CreateGamePlayState() override { return nullptr; }
  GameStatePtr CreateLoadingStateFromLevel(std::unique_ptr<kovo::stream::MemoryStream> level, int nextState) override {
    (void)level, (void)nextState;
    return nullptr;
  }
  GameStatePtr CreateLoadingStateFromEditorLevel(
      std::unique_ptr<kovo::stream::MemoryStream> level,
      std::map<kovo::String, std::unique_ptr<kovo::stream::MemoryStream>> files, int nextState) override {
    (void)level, (void)files, (void)nextState;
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
