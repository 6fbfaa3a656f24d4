#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/stream/memory_stream.h"
#include "game/app/flash_ui_bridge.h"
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
// driver installs its implementation; without one the Game drives the shell's window alone
// (ShellWindowVideo, game/app/game_video.h).
class GameVideo {
 public:
  virtual ~GameVideo() = default;

  // The window of an engine slot; null for an empty slot.
  virtual kovo::video::Window* GetWindow(int index) = 0;
  // Makes the window's drawing surface at the render size (0 x 0: the screen's).
  virtual void ResizeWindow(int index, int width, int height) = 0;
  // The colour of the window's post-effect targets (3: RGBA half float, where the device can
  // draw into it); 0 keeps the window's own colour.
  virtual void SetWindowColourMode(int index, int mode) = 0;
  // The window's size in pixels; false without a window.
  virtual bool GetWindowSize(int index, uint32_t* width, uint32_t* height) = 0;
  virtual void PresentWindow(int index) = 0;

  // Driver queries and options.
  virtual bool HasCapability(int capability) = 0;
  virtual int GetVersionLevel() = 0;
  virtual void DisableDriverOption() = 0;
  // A shader define; value null: a define without a value.
  virtual void AddShaderDefine(const char* name, const char* value) = 0;
  // Creates and registers a render target of a format text; false when none was made.
  virtual bool CreateRenderTarget(const char* name, const char* format, int width, int height) = 0;
  virtual void SetGlobalIdentityMatrix(const char* name) = 0;
  virtual void SetGlobalVector3(const char* name, float x, float y, float z) = 0;
  // The texture loader's settings from the performance settings, its streaming switch and its
  // pair of streaming limits.
  virtual void ConfigureTextureLoader(int32_t level, uint8_t flag, uint32_t budgetBytes) = 0;
  virtual void SetTextureStreaming(bool enabled) = 0;
  virtual bool IsTextureStreaming() = 0;
  virtual void SetTextureStreamingLimits(uint32_t bytes, uint32_t count) = 0;

  // One rendered frame: the window becomes the driver's, BeginFrame ... EndFrame.
  virtual void BeginFrame(int windowIndex) = 0;
  virtual void EndFrame() = 0;
  // Waits until the GPU work is done.
  virtual void Finish() = 0;
  // Releases the techniques, the texture loader and the driver; the window stays.
  virtual void Shutdown() = 0;
};

// The race's objects that live as long as the game (the police chase, the player position
// cache); the race code makes them through GameHooks::CreateRaceServices.
class GameRaceServices {
 public:
  virtual ~GameRaceServices() = default;
  // A race starts with a HUD of its own: the movie is loaded afresh, so nothing of the last
  // race's screens (its results) stays on it.
  // A HUD made ahead by PrepareHud and not yet taken is taken as it is.
  virtual void RenewHud() = 0;
  // Loads the next race's HUD under the loading screen (its movie made and started, the old HUD
  // freed), so that the race's first frame does not pay for it; the race's RenewHud takes it.
  virtual void PrepareHud() = 0;
  // Makes the next race's player car model under the loading screen (its model loaded, its
  // materials applied), so that the loading's warm-up draws it and the race's spawn takes it.
  virtual void PreparePlayerCar() = 0;
};

// What the Game needs of the subsystems above it (sound, the level and race, the garage, the game
// states, the online layer, overlays, missions, promotion). The running game's hooks implement
// every call; the standard hooks (game/app/standard_game_hooks.h) answer for a Game without the
// subsystems above the app layer.
class GameHooks {
 public:
  virtual ~GameHooks() = default;

  // Sound manager.
  virtual void PauseSoundGroup(const char* group, int fadeMs) = 0;
  virtual void ResumeSoundGroup(const char* group, int fadeMs) = 0;
  virtual void PauseAllSounds(int fadeMs) = 0;
  virtual void SetAudioScale(float scale) = 0;
  virtual void UpdateSound(uint32_t ms) = 0;
  // Where a freshly started music track begins, in seconds, by its sound's name (0: its start).
  virtual float GetMusicStartSeconds(const kovo::String& music) = 0;
  // The slow-motion sound's event name and where it plays (the player's car); false when the
  // level has no player car or names no such sound.
  virtual bool GetSlowMotionSound(kovo::String* name, kovo::math::Vec3* position) = 0;
  // The sound group the level's car engines play in; empty when the level names none.
  virtual kovo::String GetEngineSoundGroup() = 0;

  // The race's score keeper, made by the first frame's initialisation once the sound manager exists.
  virtual void CreateScoreKeeper() = 0;

  // Game online layer: started by the first frame's initialisation, ended (its task workers
  // stopped) when the game shuts down.
  virtual void StartOnline() = 0;
  virtual void ShutdownOnline() = 0;
  virtual void PauseOnline() = 0;
  virtual void ResumeOnline() = 0;
  virtual void UpdateOnline(uint32_t ms) = 0;
  // Whether the online layer is in its menu phase (the main menu, the pause screen or a race's
  // end): the shell replays push payloads queued before it only then.
  virtual bool IsOnlineMenuPhase() = 0;

  // The Flash player: started once by the first frame's initialisation, ended at the game's end
  // after the last menu went; its glyph textures are brought up to date once a frame before any
  // movie draws; its render mode follows the wireframe switch (2 on, 0 off).
  struct FlashPlayerStart {
    int glyphCacheWidth = 1024;
    int glyphCacheHeight = 1024;
    int bitmapGlyphWidth = 64;
    int bitmapGlyphHeight = 64;
    float scale = 1.0f;
    int texturesPerBatch = 4;
    bool antialiasedEdges = false;
  };
  virtual bool StartFlashPlayer(const FlashPlayerStart& start) = 0;
  virtual void StopFlashPlayer() = 0;
  virtual void UpdateFlashGlyphTextures() = 0;
  // Draws each of the Flash renderer's batch kinds once, covering no pixel, so that play does not
  // pay for their first draw; the count drawn (0 without a player).
  virtual int WarmUpFlashBatches() = 0;
  virtual void SetFlashRenderMode(int mode) = 0;
  // Sequences and tutorials: their managers, made by the first frame's initialisation; their
  // frame update (the sequences unless the tutorials' pause pop-up is up, then the tutorials)
  // with the frame's game milliseconds, after the online update unless the game is suspended.
  virtual void CreateTutorials() = 0;
  virtual void UpdateManagers(uint32_t ms) = 0;
  // The game shuts down: the sequences and the tutorials' overlay go while the Flash player and
  // the sound manager are still there.
  virtual void DestroyTutorials() = 0;
  // What a resume's pause screen needs of them: whether sequences or tutorials run, whether they
  // keep the pause menu closed, and whether they are busy (their pause pop-up is up); and their
  // mini pause pop-up, shown in place of the HUD's pause screen while they run.
  struct SequenceActivity {
    bool running = false;
    bool locksPauseMenu = false;
    bool busy = false;
  };
  virtual SequenceActivity GetSequenceActivity() = 0;
  virtual void ShowMiniPausePopUp() = 0;
  // The gameplay state's sub-state and the frames it has drawn since it was made; false outside
  // gameplay.
  virtual bool GetGameplayProgress(int32_t* subState, uint32_t* framesDrawn) = 0;

  // The race HUD movie: false when it does not exist.
  virtual bool SendHudMessage(const char* message) = 0;
  // The Flash overlay and the sequence manager, which see input before the top state.
  virtual bool OverlayOnInput(const InputActionEvent& event) = 0;
  virtual bool SequenceOnInput(const InputActionEvent& event) = 0;
  virtual bool IsLoadingScreenShown() = 0;
  // Per-frame updates of the overlay, menus and sequences, and their drawing over the state.
  virtual void UpdateOverlays(uint32_t ms) = 0;
  virtual void RenderOverlays() = 0;
  // The texts took the stored language at start: every live menu hears of it.
  virtual void NotifyMenusOfLanguage() = 0;

  // Promotion layer: the free-currency offer view and the in-game browser.
  virtual bool IsOfferWallShowing() = 0;
  virtual bool IsBrowserShowing() = 0;

  // The caches purged after a memory warning: animations, the level's Lua state, textures.
  virtual void PurgeCaches() = 0;
  // The level's part of the purge: a full collection of its Lua state.
  virtual void CollectLevelGarbage() = 0;

  // The game's start-up seed, for the generators of the libraries above the shell.
  virtual void SeedRandom(int64_t seed) = 0;
  // The garage scene of the menus, made once when the graphics are set up.
  virtual void CreateGarageScene() = 0;
  // The game shuts down: the garage goes while the level, the entity database and the models its
  // cars use are still there.
  virtual void DestroyGarageScene() = 0;
  // The language was set: the content packs follow it.
  virtual void OnLanguageApplied(int language) = 0;

  // Mission manager: whether a mission is selected; its run starts over (the level reloads).
  virtual bool HasCurrentQuest() = 0;
  virtual void BeginCurrentQuest() = 0;
  // The player profile object, made once by the graphics set-up after the local store's profile
  // section is read.
  virtual void CreatePlayerProfile() = 0;

  // The game's entity factory, which makes the level records' entity classes by type key; null:
  // the database's plain records.
  virtual orlet::EntityFactory* GetEntityFactory() = 0;

  // The race's game-lifetime objects, made once by InitGame; null: none.
  virtual std::unique_ptr<GameRaceServices> CreateRaceServices() = 0;

  // The debug items' reach into the game, made once by InitGame; null: the Game's own.
  virtual std::unique_ptr<GameDebugSettingsHooks> CreateDebugSettingsHooks() = 0;

  // The Flash overlay and dialog bridge, made once by InitGame and installed for the game's
  // lifetime; null: NativeUIBridge answers.
  virtual std::unique_ptr<FlashUIBridge> CreateFlashUIBridge() = 0;

  // The game states; null: the Game uses an empty state in their place.
  virtual GameStatePtr CreateLoadingState(const char* library, const char* level, int nextState) = 0;
  virtual GameStatePtr CreateLanguageSelectionState() = 0;
  virtual GameStatePtr CreateGamePlayState() = 0;
  virtual GameStatePtr CreateDebugScreenState() = 0;
  // A level held in memory (the editor's), loaded with the shared libraries; the state owns it.
  virtual GameStatePtr CreateLoadingStateFromLevel(std::unique_ptr<kovo::stream::MemoryStream> level, int nextState) = 0;
  // The same with the files the editor sent beside the level (named blocks the state reads in
  // place of files).
  virtual GameStatePtr CreateLoadingStateFromEditorLevel(
      std::unique_ptr<kovo::stream::MemoryStream> level,
      std::map<kovo::String, std::unique_ptr<kovo::stream::MemoryStream>> files, int nextState) = 0;
  virtual GameStatePtr CreateRemoteLevelLoaderState() = 0;
  virtual GameStatePtr CreateMainMenuState() = 0;
  virtual GameStatePtr CreateSplashScreenState() = 0;
  virtual GameStatePtr CreatePauseState() = 0;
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
