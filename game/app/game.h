#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/interned_string.h"
#include "engine/stream/memory_stream.h"
#include "game/app/frame_clock.h"
#include "game/app/game_hooks.h"
#include "game/app/graphics_config.h"
#include "game/app/input_map.h"
#include "game/app/performance_settings.h"
#include "libs/orlet/editor_link.h"
#include "source/platform/ios/shell_interfaces.h"

class DriverVideo;
class GameDebugSettingsHooks;
class LocalStore;

namespace orlet {
class Database;
}
namespace kovo {
class DataPaths;
namespace text {
class FontMgr;
class TextInput;
}  // namespace text
namespace video {
class Painter;
class Texture;
struct TextureStreamingEntry;
}  // namespace video
}  // namespace kovo

// The program's one application object: picks the device's performance settings, mounts the
// data, initialises the managers on the first frame, then every frame renders, advances the top
// game state in fixed steps, switches states and paces itself to 30 frames per second. It is the
// shell's game and the input map's listener.
namespace kovo {
class SpriteMgr;
class SoundMgr;
class TextMgr;
class TrailMgr;
}  // namespace kovo

namespace kovo::scene {
class Camera;
}  // namespace kovo::scene

namespace kovo::physics {
class CollisionMeshMgr;
class ShapeDefMgr;
}  // namespace kovo::physics

class Game : public kovo::Application, public ShellGame, public InputListener {
 public:
  static constexpr const char* kVersion = "1.0.2a";
  static constexpr uint32_t kStartStepMs = 20;
  static constexpr uint32_t kMaxStepsPerFrame = 10;
  static constexpr const char* kUnpackMarkerName = "all_dcmpx_ok";
  // Monotonic milliseconds.
  using TimeSource = uint64_t (*)();

  Game();
  ~Game() override;
  // The current game, or null.
  static Game* Get();
  // What the shell that made the game handed it (its host, launch state and root view); all null
  // when no shell made it.
  void SetShell(const ShellContext& shell) { m_shell = shell; }
  const ShellContext& GetShell() const { return m_shell; }

  // kovo::Application.
  void SetupFileSystem(int windowIndex) override;
  void OnIdle() override {}
  void Shutdown() override;
  void Update() override;
  // The native text field's bridge, unless the shell made one already; it lives until the end
  // of the base's Shutdown (it holds nothing of the fonts, the graphics or the data).
  void CreateTextInput() override;
  void DeleteTextInput() override;

  // ShellGame. First-frame initialisation (the managers, the graphics set-up, the user settings
  // and the first state); false while the file system is not ready.
  bool InitGame() override;
  bool IsInitialised() const override { return kovo::Application::IsInitialised(); }
  void Pause() override;
  void Resume() override;
  void SaveStore() override;
  void OnBackground() override;
  void OnForeground() override;
  // Saves, then ends the save manager's cloud threads while the online client still runs.
  void OnTerminate() override;
  void OnMemoryWarning() override { m_purgeCountdown = kPurgeOnWarning; }
  void OnUserMusicStarted() override;
  void OnUserMusicStopped() override;
  void OnTouchBegan(int touch, float x, float y) override;
  void OnTouchMoved(int touch, float x, float y) override;
  void OnTouchEnded(int touch, float x, float y) override;
  void OnTouchCancelled(int touch, float x, float y) override;
  bool IsRaceActive() const override { return m_raceActive; }

  // InputListener: the overlay, then the sequences, then the top state.
  bool OnInputEvent(const InputActionEvent& event) override;

  void Render();
  void UpdateOnline(uint32_t frameMs);
  void StepStates(uint32_t stepMs);
  void UpdateStates(uint32_t frameMs);

  // Game-pause mode (1 pause, 0 resume): steps get length 0 and game time stands.
  void SetGamePaused(int mode);
  bool IsGamePaused() const { return m_gamePaused; }
  // The factor of every car engine's volume: 0 while the game mutes the engines (suspended in a
  // paused game), else 1.
  float GetCarEngineFactor() const { return m_carEngineFactor; }
  void SetCarEngineFactor(float factor) { m_carEngineFactor = factor; }
  // The HUD's retries ask for the race to start over; whoever restarts it takes the request.
  void RequestRestart() { m_restartRequested = true; }
  bool IsRestartRequested() const { return m_restartRequested; }
  bool TakeRestartRequest() { return std::exchange(m_restartRequested, false); }
  // Whether the race HUD polls its figures every frame (the HUD movie asks).
  bool IsHighUpdateRate() const { return m_highUpdateRate; }
  void SetHighUpdateRate(bool on) { m_highUpdateRate = on; }
  void StartSlowMotion(float ratio, uint32_t transitionMs, int32_t durationMs);
  // Plays the music event and remembers it as the current music; when it does not play, the
  // in-game ("m_ingame2") or boss ("m_boss") music by its name. The sound id, 0 when none plays.
  int32_t PlayMusic(const kovo::String& name, uint32_t fadeMs, bool loop);
  const kovo::String& GetCurrentMusic() const { return m_currentMusic; }
  // The game yields its music to the user's music player while that plays.
  bool IsUserMusicPlaying() const { return m_userMusicPlaying; }
  // While set, the level scripts start no music.
  bool IsMusicBlocked() const { return m_musicBlocked; }
  void SetMusicBlocked(bool blocked) { m_musicBlocked = blocked; }
  float GetTimeFactor() const { return m_timeFactor.current; }
  bool IsTimeFactorMoving() const { return m_timeFactor.active; }
  // The process-wide base step, 20 ms at start.
  static uint32_t GetStepMs();
  static void SetStepMs(uint32_t ms);

  void MountDataFolders();
  void MountRemoteFolders();
  // Called once the bundled data has been unpacked into the caches folder: writes the marker
  // that lets later starts mount the unpacked folders. False when it could not be written.
  bool OnDataUnpacked();
  // A data file could not be read: the unpacked copies are no longer vouched for, and every
  // mount is rescanned.
  void OnDataCorrupted();
  // The caches folder + "data/" + marker name + version.
  static std::string GetUnpackMarkerPath();

  void RequestEditorLevelLoad() { m_editorLevelLoadRequested = true; }
  // The remote level loader handed its level on (or gave up): the request is served.
  void ClearEditorLevelLoadRequest() { m_editorLevelLoadRequested = false; }
  bool IsEditorLevelLoadRequested() const { return m_editorLevelLoadRequested; }
  // A level fetched from the editor (orlet::Database::FetchRemoteLevel), waiting for its load.
  struct EditorLevel {
    kovo::String name;
    orlet::RemoteFiles files;
    std::unique_ptr<kovo::stream::MemoryStream> level;
  };
  // Keeps the editor's level-load request standing until the level is taken.
  void SetFetchedEditorLevel(std::unique_ptr<EditorLevel> level);
  bool HasFetchedEditorLevel() const { return m_editorLevel != nullptr; }
  // Hands the waiting level on to its load and ends the request; null when none waits.
  std::unique_ptr<EditorLevel> TakeFetchedEditorLevel();
  // The editor link's port (7940) when its setting names none; tests give 0 for a free one. Read
  // by InitGame.
  void SetEditorLinkPort(uint32_t port) { m_editorLinkPort = port; }
  // The port a setting names (a whole number from 0 to 65535), else fallback; a setting that is
  // no port is said and the fallback used.
  uint32_t GetPortSetting(const char* key, uint32_t fallback) const;
  void SetOneStepPerFrame(bool on) { m_oneStepPerFrame = on; }
  bool IsOneStepPerFrame() const { return m_oneStepPerFrame; }
  // Draws one quad off screen with every render technique of the technique manager from *cursor
  // on (null: from the first), so each shader program is built before it is first seen, then
  // each loaded model's draws once, drawing nothing (ModelMgr::SubmitWarmUpDraws), the painters'
  // own blended materials and the Flash player's batch pairings. With a budget
  // above 0 it stops once the budget is spent and answers false; true when all were drawn.
  bool WarmUpRenderTechniques(uint32_t* cursor, uint32_t budgetMs);
  // The whole warm-up, unless the last one was whole and no technique or model instance came or
  // went since (a race's first frame right after its loading's last); true when it drew.
  bool WarmUpNewRenderTechniques();
  // Hands a level's streamed textures (its "_streaming.data" table) to the texture loader: all of
  // them, or from *cursor on for at most budgetMs (0: all). True when every entry was applied.
  bool PreloadStreamingTextures(const std::vector<kovo::video::TextureStreamingEntry>& list, size_t* cursor = nullptr,
                                uint32_t budgetMs = 0);
  // The level file the current world was loaded from (empty for a level held in memory); the
  // editor's reload of the current level reads it.
  void SetCurrentLevelName(const kovo::String& library, const kovo::String& level, int nextState = 2) {
    m_currentLibraryName = library;
    m_currentLevelName = level;
    m_currentLevelNextState = nextState;
  }
  const kovo::String& GetCurrentLevelName() const { return m_currentLevelName; }
  const kovo::String& GetCurrentLibraryName() const { return m_currentLibraryName; }
  // How many render techniques the last warm-up drew (for its callers' checks).
  uint32_t GetWarmedUpTechniqueCount() const { return m_warmedUpTechniques; }
  // How many model draws the last warm-up submitted.
  uint32_t GetWarmedUpModelDrawCount() const { return m_warmedUpModelDraws; }
  // The Flash batches the last warm-up drew (FlashRenderHandler::WarmUpBatches).
  int GetWarmedUpFlashBatchCount() const { return m_warmedUpFlashBatches; }
  // A loading state's fresh start of the world's managers once the old level has gone: the
  // trail, shape-definition and collision-mesh managers the game made are deleted and made anew.
  void RebuildWorldManagers();
  // Frames left of the purge a memory warning started (0: none).
  int32_t GetPurgeCountdown() const { return m_purgeCountdown; }
  void SetKeepStepping(bool on) { m_keepStepping = on; }
  void SetRaceActive(bool active) { m_raceActive = active; }
  bool IsNoRender() const { return m_noRender; }
  bool IsFileSystemReady() const { return m_fileSystemReady; }
  bool IsGraphicsSetupDone() const { return m_graphicsSetupDone; }

  const PerformanceSettings& GetPerformanceSettings() const { return m_performance; }
  // Replaces the device's settings for what reads them from now on (the graphics already set up
  // keep their targets and cameras).
  void SetPerformanceSettings(const PerformanceSettings& settings) { m_performance = settings; }
  uint32_t GetScreenWidth() const { return m_screenWidth; }
  uint32_t GetScreenHeight() const { return m_screenHeight; }
  // The graphics configuration entry chosen for the screen (null without one), and its sprite
  // scale (entry width / reference width; 1 without an entry).
  const GraphicsConfig* GetGfxConfig() const { return m_gfxConfig; }
  float GetGfxSpriteScale() const { return m_gfxSpriteScale; }
  // The data library folder mounted for the entry ("data/datalibs/" + its library), or empty.
  const std::string& GetGfxLibraryFolder() const { return m_gfxLibraryFolder; }
  uint32_t GetStepCount() const { return m_stepCount; }
  uint32_t GetRenderCount() const { return m_renderCount; }
  uint32_t GetGameTimeThisFrame() const { return m_gameTimeThisFrame; }
  uint32_t GetStepLength() const { return m_stepLength; }
  const FrameClock& GetFrameClock() const { return m_frameClock; }
  const GamePacer& GetPacer() const { return m_pacer; }
  // Where the last frame's wall time went, on the monotonic clock (microseconds), for the
  // frame-time benchmark: the update entered, its drawing submitted, the states updated, the
  // present returned and the frame's end work done (the pacer's wait follows: GetPacer().GetLastWait()).
  struct FrameStamps {
    uint64_t beginUs = 0;
    uint64_t drawnUs = 0;
    uint64_t updatedUs = 0;
    uint64_t presentedUs = 0;
    uint64_t endedUs = 0;
  };
  const FrameStamps& GetLastFrameStamps() const { return m_frameStamps; }
  InputMap* GetInputMap() { return m_inputMap.get(); }
  // The saved settings and profile; null only while the game is being destroyed.
  LocalStore* GetLocalStore() { return m_localStore.get(); }
  // The two painters of the graphics set-up (null before it): flat 2D over everything, and
  // vertex-coloured 3D in the scene.
  kovo::video::Painter* GetPrimitivePainter() { return m_primitivePainter.get(); }
  kovo::video::Painter* GetVertexColourPainter() { return m_vertexColourPainter.get(); }
  // The light camera of the shadow map (null without shadows or before the graphics set-up).
  kovo::scene::Camera* GetShadowCamera() { return m_shadowCamera.get(); }
  // The pixelated flag the level toggles when the code is typed.
  bool IsPixelated() const { return m_pixelated; }
  void SetPixelated(bool on) { m_pixelated = on; }
  // The basic reflection texture: what the cars' reflective materials show when the paraboloid
  // map is not used (null: they keep their own). The level's scripts choose it by name.
  const std::shared_ptr<kovo::video::Texture>& GetBasicReflectionTexture() const { return m_basicReflectionTexture; }
  void SetBasicReflectionTexture(std::shared_ptr<kovo::video::Texture> texture) {
    m_basicReflectionTexture = std::move(texture);
  }
  // The process-wide geometry-streaming switch behind the "GeometryStreaming" option and the
  // "Enable Geometry streaming" debug item.
  static bool IsGeometryStreaming();
  static void SetGeometryStreaming(bool on);
  kovo::DataPaths* GetDataPaths() { return m_dataPaths.get(); }
  // The entity database made by InitGame; null before it and after Shutdown.
  orlet::Database* GetEntityDatabase() { return m_entityDatabase.get(); }

  // Defaults to the monotonic clock; a test drives its own.
  void SetTimeSource(TimeSource source) { m_timeSource = source; }
  // Off: frames do not wait for the 30 fps deadline.
  void SetPacing(bool on) { m_pacing = on; }
  // The hooks and the graphics stay owned by the caller; null restores the defaults.
  static void SetHooks(GameHooks* hooks);
  static GameHooks& GetHooks();
  // The race's game-lifetime objects, null before InitGame or without race code.
  GameRaceServices* GetRaceServices() const { return m_raceServices.get(); }
  static void SetVideo(GameVideo* video);
  static GameVideo& GetVideo();

 private:
  kovo::String m_currentLibraryName;
  kovo::String m_currentLevelName;
  uint32_t m_warmedUpTechniques = 0;
  uint32_t m_warmedUpModelDraws = 0;
  int m_warmedUpFlashBatches = 0;
  // What the last whole warm-up saw: the technique count and the model manager's change count.
  bool m_warmUpWhole = false;
  size_t m_warmUpTechniqueCount = 0;
  uint64_t m_warmUpModelChanges = 0;
  int m_currentLevelNextState = 2;
  static constexpr int32_t kPurgeOnWarning = 1000;
  static constexpr int32_t kPurgeThreshold = 11;
  static constexpr int32_t kPurgeRestart = 9;

  uint64_t Now() const { return m_timeSource(); }
  void SetupGraphics();
  // Listens for the level editor on the link's port and the address its setting names.
  void StartEditorLink();
  void CreatePainters();
  // Picks the graphics configuration entry of the window's size and hands its sprite set and
  // folder to the sprite manager; then mounts its data library.
  void SelectGfxConfig();
  void MountGfxDataLibrary();
  void CreateRenderTargets();
  void ApplyUserSettings();
  void PushFirstState();
  // UpdateStates' editor level-load request: the editor's level, the remote loader, or nothing.
  void UpdateEditorLevelLoad();
  void RegisterDebugOptions();
  void ShowStorageAlert();
  int GetStoredInt(const char* key, int defaultValue) const;
  void PurgeCachesIfDue();
  // Starts the slow-motion sound when the game slows down and stops it when it is back to normal.
  void UpdateSlowMotionSound(float ratio, float factorBefore);
  void RestartStateAndMusic();
  // The pause screen a resume shows over the pause state or a race on screen: the HUD's, or the
  // tutorials' mini pop-up while sequences run.
  void ShowPauseScreen();
  // Plays the music again where the game was: the gameplay music unless paused, else the menu's.
  void RestartMusic();

  // Set-up.
  bool m_setupDone = false;
  bool m_graphicsSetupDone = false;
  bool m_fileSystemReady = false;
  bool m_storageAlertShown = false;
  bool m_languageNotChosen = false;
  PerformanceSettings m_performance;
  int32_t m_renderQualityLevel = 4;
  uint32_t m_screenWidth = 0;
  uint32_t m_screenHeight = 0;
  std::unique_ptr<LocalStore> m_localStore;
  std::unique_ptr<kovo::DataPaths> m_dataPaths;
  std::unique_ptr<InputMap> m_inputMap;
  std::unique_ptr<FlashUIBridge> m_flashUIBridge;
  std::unique_ptr<kovo::text::FontMgr> m_fontMgr;
  std::unique_ptr<kovo::text::TextInput> m_textInput;
  std::unique_ptr<GameDebugSettingsHooks> m_debugSettingsHooks;
  std::unique_ptr<GameRaceServices> m_raceServices;
  std::unique_ptr<kovo::video::Painter> m_primitivePainter;
  std::unique_ptr<kovo::video::Painter> m_vertexColourPainter;
  std::unique_ptr<kovo::scene::Camera> m_shadowCamera;
  bool m_pixelated = false;
  std::shared_ptr<kovo::video::Texture> m_basicReflectionTexture;
  std::unique_ptr<kovo::TextMgr> m_textMgr;
  std::unique_ptr<orlet::Database> m_entityDatabase;
  std::unique_ptr<kovo::SpriteMgr> m_spriteMgr;
  std::unique_ptr<GraphicsConfigList> m_gfxConfigList;
  const GraphicsConfig* m_gfxConfig = nullptr;
  float m_gfxSpriteScale = 1.0f;
  std::string m_gfxLibraryFolder;
  std::unique_ptr<kovo::TrailMgr> m_trailMgr;
  // Collision shapes and meshes by file name, for the level's solids and the cars.
  std::unique_ptr<kovo::physics::ShapeDefMgr> m_shapeDefMgr;
  std::unique_ptr<kovo::physics::CollisionMeshMgr> m_collisionMeshMgr;
  std::unique_ptr<kovo::SoundMgr> m_soundMgr;

  // Frame timing.
  TimeSource m_timeSource;
  bool m_pacing = true;
  FrameClock m_frameClock;
  uint64_t m_previousUpdateMs = 0;
  uint64_t m_lastResumeMs = 0;
  uint32_t m_stepLength = kStartStepMs;
  uint32_t m_gameTimeThisFrame = 0;
  uint32_t m_stepCount = 0;
  uint32_t m_renderCount = 0;
  bool m_oneStepPerFrame = false;
  bool m_gamePaused = false;
  float m_carEngineFactor = 1.0f;
  bool m_restartRequested = false;
  bool m_highUpdateRate = false;
  GamePacer m_pacer;
  FrameStamps m_frameStamps;
  kovo::SmoothedFloat m_timeFactor{1.0f, 500};
  int32_t m_slowMotionRemainingMs = 0;
  int32_t m_slowMotionSoundId = -1;  // the slow-motion sound while it plays

  // Lifecycle and state switching.
  bool m_noRender = false;
  bool m_keepStepping = false;
  bool m_raceActive = false;
  bool m_editorLevelLoadRequested = false;
  std::unique_ptr<EditorLevel> m_editorLevel;
  // The level asked of the editor named by the settings, on its way.
  std::unique_ptr<orlet::LevelFetch> m_editorFetch;
  uint32_t m_editorLinkPort = orlet::EditorLinkConstants::kEditorPort;
  bool m_editorLinkFailureSaid = false;
  bool m_overlayDucked = false;
  uint32_t m_browserFrames = 0;
  int32_t m_purgeCountdown = 0;
  bool m_remoteCacheUnmountRequested = false;
  bool m_userMusicPlaying = false;
  bool m_musicBlocked = false;
  bool m_musicToRestart = false;
  kovo::String m_currentMusic;
  bool m_allowMotionDevice = true;
  ShellContext m_shell;
};

// The shell's services for the real game: creates the Game and makes it the engine's current
// application, installs the render window with the engine (which mounts the game's data),
// answers the text field from the input map's filter and hands its text to the engine's text
// input, and tells the shell the game's language.
class GameShellServices : public ShellServices {
 public:
  // Application settings given to the game before it initialises (the command line's --setting).
  void AddApplicationSetting(const std::string& key, const std::string& value);
  // The hooks CreateGame installs (the executable's, which extend the running game's); null: the
  // running game's own.
  void SetGameHooks(GameHooks* hooks) { m_hooks = hooks; }
  ShellGame* CreateGame(const ShellContext& shell) override;
  bool InstallRenderDevice(kovo::video::Window& window) override;
  // The promotion bridge's store link with the shell's pending promotion.
  void EnterAppStore(const std::string& code, const std::string& pushSource, const std::string& campaign) override;
  int GetDeviceLanguageIndex() override;
  // The game online layer's menu phase, through the game's hooks.
  bool IsOnlineReady() override { return Game::GetHooks().IsOnlineMenuPhase(); }
  // The device's push token goes to the promotion bridge, which keeps it for its pages.
  void SetPushNotificationToken(const char* token) override;
  // Through kovo::text::TextInput, which hides the native field; without one, the field alone.
  void HideTextInput(bool force) override;
  void OnTextFieldChanged(const std::string& text) override;
  void SetKeyboardFrameChanging(bool changing) override;
  uint32_t GetTextInputMaxLength() override;
  bool IsTextInputSingleLine() override { return InputMap::IsTextSingleLine(); }
  bool IsTextAllowed(const std::string& text) override { return InputMap::IsTextAllowed(text.c_str()); }
  // Event tracking: screens the shell shows, the push alert's answer, an external screen.
  void OnVisitScreen(int screen) override;
  void OnAlertAnswered(int alertId, int buttonIndex) override;
  void OnScreenConnection(bool connected) override;
  // To the social framework, which keeps a URL that comes before its networks are up.
  bool HandleOpenUrl(const std::string& url) override;
  // To the device-motion filter.
  void SetMotionAvailable(bool accelerometer, bool gyroscope) override;
  void SetScreenRotation(int rotation) override;
  void OnDeviceRotated(int deviceOrientation) override;

 private:
  std::vector<std::pair<std::string, std::string>> m_settings;
  GameHooks* m_hooks = nullptr;
};

// The Game's graphics on the OpenGL ES 2.0 driver, which InstallRenderDevice makes current.
DriverVideo& GetDriverVideo();

// Points the framework's and the HTTP task layer's allocations at the engine allocator.
void InstallFrameworkAllocHooks();
