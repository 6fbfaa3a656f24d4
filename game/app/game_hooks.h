#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/core/interned_string.h"
#include "engine/stream/memory_stream.h"
#include "game/app/game_debug_hooks.h"
#include "game/app/game_state.h"

struct InputActionEvent;

namespace orlet {
class EntityFactory;
}  // namespace orlet

namespace kovo::video {
class Window;
}  // namespace kovo::video

// The graphics the Game sets up and drives each frame, as the video driver provides them. The
// default drives the shell's render window only (surface, size, present) and skips the driver's
// work; the driver installs its own implementation.
class GameVideo {
 public:
  virtual ~GameVideo() = default;

  // The window of an engine slot; null for an empty slot.
  virtual kovo::video::Window* GetWindow(int index);
  // Makes the window's drawing surface at the render size (0 x 0: the screen's).
  virtual void ResizeWindow(int index, int width, int height);
  // The colour of the window's post-effect targets (3: RGBA half float, where the device can
  // draw into it); 0 keeps the window's own colour.
  virtual void SetWindowColourMode(int index, int mode);
  // The window's size in pixels; false without a window.
  virtual bool GetWindowSize(int index, uint32_t* width, uint32_t* height);
  virtual void PresentWindow(int index);

  // Driver queries and options.
  virtual bool HasCapability(int capability) {
    (void)capability;
    return false;
  }
  virtual int GetVersionLevel() { return 3; }
  virtual void DisableDriverOption() {}
  // A shader define; value null: a define without a value.
  virtual void AddShaderDefine(const char* name, const char* value) {
    (void)name;
    (void)value;
  }
  // Creates and registers a render target of a format text; false when none was made.
  virtual bool CreateRenderTarget(const char* name, const char* format, int width, int height) {
    (void)name, (void)format, (void)width, (void)height;
    return false;
  }
  virtual void SetGlobalIdentityMatrix(const char* name) { (void)name; }
  virtual void SetGlobalVector3(const char* name, float x, float y, float z) {
    (void)name, (void)x, (void)y, (void)z;
  }
  // The texture loader's settings from the performance settings, its streaming switch and its
  // pair of streaming limits.
  virtual void ConfigureTextureLoader(int32_t level, uint8_t flag, uint32_t budgetBytes) {
    (void)level, (void)flag, (void)budgetBytes;
  }
  virtual void SetTextureStreaming(bool enabled) { m_textureStreaming = enabled; }
  virtual bool IsTextureStreaming() { return m_textureStreaming; }
  virtual void SetTextureStreamingLimits(uint32_t bytes, uint32_t count) { (void)bytes, (void)count; }

  // One rendered frame: the window becomes the driver's, BeginFrame ... EndFrame.
  virtual void BeginFrame(int windowIndex) { (void)windowIndex; }
  virtual void EndFrame() {}
  // Waits until the GPU work is done.
  virtual void Finish() {}
  // Releases the techniques, the texture loader and the driver; the window stays.
  virtual void Shutdown() {}

 private:
  bool m_textureStreaming = false;
  bool m_surfaceMade = false;
};

// The race's objects that live as long as the game (the police chase, the player position
// cache); the race code makes them through GameHooks::CreateRaceServices.
class GameRaceServices {
 public:
  virtual ~GameRaceServices() = default;
};

// What the Game needs of the subsystems that join it later (sound, online layer,
// overlays, missions, promotion, the later game states). Every default does nothing, so the
// frame loop runs without them.
class GameHooks {
 public:
  virtual ~GameHooks() = default;

  // Sound manager.
  virtual void PauseSoundGroup(const char* group, int fadeMs) { (void)group, (void)fadeMs; }
  virtual void ResumeSoundGroup(const char* group, int fadeMs) { (void)group, (void)fadeMs; }
  virtual void PauseAllSounds(int fadeMs) { (void)fadeMs; }
  virtual void SetAudioScale(float scale) { (void)scale; }
  virtual void UpdateSound(uint32_t ms) { (void)ms; }

  // The race's score keeper, made by the first frame's initialisation once the sound manager exists.
  virtual void CreateScoreKeeper() {}

  // Game online layer.
  virtual void PauseOnline() {}
  virtual void ResumeOnline() {}
  virtual void UpdateOnline(uint32_t ms) { (void)ms; }

  // The race HUD movie: false when it does not exist.
  virtual bool SendHudMessage(const char* message) {
    (void)message;
    return false;
  }
  // The Flash overlay and the sequence manager, which see input before the top state.
  virtual bool OverlayOnInput(const InputActionEvent& event) {
    (void)event;
    return false;
  }
  virtual bool SequenceOnInput(const InputActionEvent& event) {
    (void)event;
    return false;
  }
  virtual bool IsLoadingScreenShown() { return false; }
  // Per-frame updates of the overlay, menus and sequences, and their drawing over the state.
  virtual void UpdateOverlays(uint32_t ms) { (void)ms; }
  virtual void RenderOverlays() {}

  // Promotion layer: the free-currency offer view and the in-game browser.
  virtual bool IsOfferWallShowing() { return false; }
  virtual bool IsBrowserShowing() { return false; }

  // The caches purged after a memory warning: animations, the level's Lua state, textures.
  virtual void PurgeCaches() {}
  // The level's part of the purge: a full collection of its Lua state.
  virtual void CollectLevelGarbage() {}

  // The game's start-up seed, for the generators of the libraries above the shell.
  virtual void SeedRandom(int64_t seed) { (void)seed; }
  // The garage scene of the menus, made once when the graphics are set up.
  virtual void CreateGarageScene() {}
  // The game shuts down: the garage goes while the level, the entity database and the models its
  // cars use are still there.
  virtual void DestroyGarageScene() {}
  // The language was set: the content packs follow it.
  virtual void OnLanguageApplied(int language) { (void)language; }

  // Mission manager: whether a mission is selected.
  virtual bool HasCurrentQuest() { return false; }

  // The game's entity factory, which makes the level records' entity classes by type key; null:
  // the database's plain records.
  virtual orlet::EntityFactory* GetEntityFactory() { return nullptr; }

  // The race's game-lifetime objects, made once by InitGame; null: none.
  virtual std::unique_ptr<GameRaceServices> CreateRaceServices() { return nullptr; }

  // The debug items' reach into the game, made once by InitGame; null: the Game's own.
  virtual std::unique_ptr<GameDebugSettingsHooks> CreateDebugSettingsHooks() { return nullptr; }

  // The game states of later parts; null: the Game uses an empty state in their place.
  virtual GameStatePtr CreateLoadingState(const char* library, const char* level, int nextState) {
    (void)library, (void)level, (void)nextState;
    return nullptr;
  }
  virtual GameStatePtr CreateLanguageSelectionState() { return nullptr; }
  virtual GameStatePtr CreateGamePlayState() { return nullptr; }
  virtual GameStatePtr CreateDebugScreenState() { return nullptr; }
  // A level held in memory (the editor's), loaded with the shared libraries; the state owns it.
  virtual GameStatePtr CreateLoadingStateFromLevel(std::unique_ptr<kovo::stream::MemoryStream> level, int nextState) {
    (void)level, (void)nextState;
    return nullptr;
  }
  // The same with the files the editor sent beside the level (named blocks the state reads in
  // place of files); without an override the files are dropped and the level alone loads.
  virtual GameStatePtr CreateLoadingStateFromEditorLevel(
      std::unique_ptr<kovo::stream::MemoryStream> level,
      std::map<kovo::String, std::unique_ptr<kovo::stream::MemoryStream>> files, int nextState) {
    (void)files;
    return CreateLoadingStateFromLevel(std::move(level), nextState);
  }
  virtual GameStatePtr CreateRemoteLevelLoaderState() { return nullptr; }
  virtual GameStatePtr CreateMainMenuState() { return nullptr; }
  virtual GameStatePtr CreateSplashScreenState() { return nullptr; }
};

// The hooks the Game runs with unless a caller installs others: what the engine already provides
// behind them. The subsystems that join later derive from it, so what is here keeps working.
class StandardGameHooks : public GameHooks {
 public:
  // Every cache that exists, in this order: the animation cache, the level's Lua state, then the
  // textures nobody uses any more (an animation let go of frees its textures for this purge).
  void PurgeCaches() override;
};

// A state that does nothing: the first state while the real ones are not there.
class EmptyGameState : public GameState {
 public:
  static constexpr const char kName[] = "GS_Empty";
  void Enter() override {}
  void Exit() override {}
  void UpdateState() override {}
  void Draw() override {}
  const char* GetName() const override { return kName; }
};
