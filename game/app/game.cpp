/*
 * Runs the game's frame: it draws, advances the states in fixed steps, presents the picture and
 * lets the pacer wait. Update does this once the data folders are mounted and set-up is done.
 * Drawing comes before stepping, so a frame shows what earlier updates left behind, and time the
 * steps do not use goes back to the frame clock for the next frame. Most outside work goes through
 * the hooks and video pointers, which are process-wide and fall back to defaults. The rest mounts
 * data in search order, serves editor level requests, and handles pausing, slow motion and input.
 */
#include "game/app/game.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "engine/scene/camera.h"
#include "engine/anim/animation_mgr.h"
#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/app/game_options_glue.h"
#include "engine/core/memory.h"
#include "engine/ext/collision_mesh.h"
#include "engine/ext/data_paths.h"
#include "engine/ext/device_motion.h"
#include "engine/ext/shape_def.h"
#include "engine/ext/sound_mgr.h"
#include "engine/ext/sprite.h"
#include "engine/ext/text_mgr.h"
#include "engine/ext/trail_mgr.h"
#include "engine/stream/file_stream.h"
#include "engine/stream/file_system.h"
#include "engine/stream/remote_file_cache.h"
#include "engine/stream/stream_mgr.h"
#include "engine/text/font_mgr.h"
#include "engine/text/text_input.h"
#include "engine/video/painter.h"
#include "engine/video/texture_loader.h"
#include "game/app/flash_ui_bridge.h"
#include "game/app/game_debug_hooks.h"
#include "game/app/game_video.h"
#include "game/app/language.h"
#include "game/app/standard_game_hooks.h"
#include "game/app/local_store.h"
#include "game/app/promo_glue.h"
#include "game/profile/player_profile.h"
#include "libs/orlet/database.h"

namespace {

Game* g_game = nullptr;
StandardGameHooks g_defaultHooks;
// Like g_video, this points at a default object from the start and is not owning. The setters turn
// null into the default, so the getters can dereference without a check.
GameHooks* g_hooks = &g_defaultHooks;
ShellWindowVideo g_defaultVideo;
GameVideo* g_video = &g_defaultVideo;
// Belongs to the process, not to a Game, so a changed step length carries over to the next Game
// object.
uint32_t g_baseStepMs = Game::kStartStepMs;

constexpr int kFadeMs = 500;
constexpr uint32_t kLoadingMenuStepMs = 20;
constexpr uint32_t kBrowserDuckFrames = 5;
constexpr const char* kAlertTitle = "Corvane";

uint64_t MonotonicMs() { return kovo::GetLogicTickMs(); }

// One data folder of the bundle: its file patterns and whether it is searched before the rest.
struct DataMount {
  const char* folder;
  const char* pattern;
  bool front;
};

// The bundle's data folders in mounting order; the two UI texture folders depend on the UI
// quality and are added in their places.
const DataMount kDataMountsBeforeUi[] = {
    {"data/anims", "anim", false},      {"data/collisions", "*", true},    {"data/datalibs", "*", true},
    {"data/levels", "*", false},        {"data/models", "pig", false},     {"data/music/", "*", false},
    {"data/ps", "ps", false},           {"data/sequences", "xml", false},  {"data/shaders", "*", false},
    {"data/soundpack/", "*", false},    {"data/sounds", "*", true},        {"data/text", "*", true},
    {"data/riveve_fonts", "*", true},   {"data/textures_ios", "tga", false}, {"data/ui", "*", true},
};
const DataMount kDataMountsAfterUi[] = {
    {"data/word_filter", "*", false},
    {"user", "*", false},
};

// Low quality shares the medium folders; any other value than these two selects the high ones.
bool IsMediumUi(int32_t quality) {
  return quality == PerformanceSettings::kUiLow || quality == PerformanceSettings::kUiMedium;
}

int Mode(bool front) { return front ? kovo::DataPaths::kFront : kovo::DataPaths::kEnd; }

// Storage texts by the text manager's language index.
const char* const kStorageTexts[] = {
    "Free up some space and try again.",
    "Merci de libérer de l'espace et de réessayer.",
    "Libera espacio e inténtalo de nuevo.",
    "Libera dello spazio e riprova.",
    "Mache Speicherplatz frei und versuche es erneut.",
    "Favor liberar algum espaço antes de tentar novamente.",
    "空き容量を確保してから再度お試しください",
    "여유 공간을 확보한 후 다시 시도하세요.",
    "请释放一些空间并重试。",
    "Освободите место на устройстве и повторите попытку.",
    "Boş alan yarat ve tekrar dene.",
    "قم بإفراغ بعض المساحة على جهازك وحاول مجددًا.",
    "Sediakan cukup memori dan coba lagi.",
    "เพิ่มพื้นที่ว่างมากขึ้นแล้วลองใหม่อีกครั้ง",
    "请释放一些空间并重试。",
};

}  // namespace

Game::Game() : m_timeSource(&MonotonicMs) {
  // A second Game would take over Get(), which is why the destructor clears the pointer only when
  // it still names this object.
  g_game = this;
  m_pacer.Start(GamePacer::kTargetFrameUs);
  m_localStore = std::make_unique<LocalStore>();
  m_dataPaths = std::make_unique<kovo::DataPaths>();
  m_dataPaths->MountDefaults();
}

Game::~Game() {
  // Goes first, while the input map, the data paths and the local store still exist.
  if (m_setupDone) Shutdown();
  if (m_flashUIBridge != nullptr) {
    // Uninstalled before it is destroyed; otherwise FlashUIBridge::Get() would return a dangling
    // pointer.
    FlashUIBridge::Set(nullptr);
    m_flashUIBridge.reset();
  }
  m_inputMap.reset();
  m_dataPaths.reset();
  m_localStore.reset();
  if (kovo::GetApplication() == this) kovo::SetApplication(kovo::String(), nullptr, kovo::String());
  if (g_game == this) g_game = nullptr;
}

Game* Game::Get() { return g_game; }

void Game::SetHooks(GameHooks* hooks) { g_hooks = hooks != nullptr ? hooks : &g_defaultHooks; }
GameHooks& Game::GetHooks() { return *g_hooks; }
void Game::SetVideo(GameVideo* video) { g_video = video != nullptr ? video : &g_defaultVideo; }
GameVideo& Game::GetVideo() { return *g_video; }

uint32_t Game::GetStepMs() { return g_baseStepMs; }
// A step of 0 would never consume the frame's time.
void Game::SetStepMs(uint32_t ms) { g_baseStepMs = std::max<uint32_t>(ms, 1); }

void Game::SetupFileSystem(int windowIndex) {
  GameVideo& video = GetVideo();
  // The first call reads the performance settings and mounts the folders; later calls just apply
  // the quality and size again. The settings must come before the mounts, because the UI quality
  // selects the texture folders.
  if (!m_fileSystemReady) {
    SetupPerformanceSettings(m_performance, kovo::GetDeviceModel().c_str());
    MountDataFolders();
    if (m_performance.hdr) video.SetWindowColourMode(windowIndex, 3);
  }
  m_renderQualityLevel = GetRenderQualityLevel(m_performance);
  video.ResizeWindow(windowIndex, m_performance.renderWidth, m_performance.renderHeight);
  if (windowIndex == 0) {
    uint32_t width = 0;
    uint32_t height = 0;
    // The size is read back from the window instead of being copied from the settings. If the
    // window gives none, the previous screen size stays.
    if (video.GetWindowSize(0, &width, &height)) {
      m_screenWidth = width;
      m_screenHeight = height;
    }
  }
}

std::string Game::GetUnpackMarkerPath() {
  const char* caches = kovo::GetPlatformCachesPath();
  // The version is part of the file name, so a marker left by another version is not found and the
  // unpacked copies beside it stay unused.
  return std::string(caches != nullptr ? caches : "") + "data/" + kUnpackMarkerName + kVersion;
}

void Game::MountDataFolders() {
  kovo::DataPaths& paths = *m_dataPaths;
  paths.MountPackage("data/textures", ".", "tga", kovo::DataPaths::kEnd);
  for (const DataMount& mount : kDataMountsBeforeUi) paths.Mount(mount.folder, mount.pattern, Mode(mount.front));
  const bool mediumUi = IsMediumUi(m_performance.uiQuality);
  paths.Mount(mediumUi ? "data/ui/textures_med_ios" : "data/ui/textures_hi_ios", "tga", kovo::DataPaths::kEnd);
  paths.Mount(mediumUi ? "data/ui_med" : "data/ui_hi", "tga", kovo::DataPaths::kFront);
  for (const DataMount& mount : kDataMountsAfterUi) paths.Mount(mount.folder, mount.pattern, Mode(mount.front));
  // Set whether or not the marker below exists: the bundle's folders are enough for Update to go
  // on.
  m_fileSystemReady = true;

  // The unpacked copies in the caches folder are used only when their unpack was completed.
  const std::string caches = kovo::GetPlatformCachesPath();
  kovo::stream::FileStream marker(kovo::String(GetUnpackMarkerPath()), kovo::stream::FileStream::kModeRead,
                                  kovo::stream::FileStream::kPathAsGiven);
  marker.Open();
  // Being able to open the marker is the whole test; its contents are not read, which is why
  // OnDataUnpacked can leave it empty.
  if (marker.IsOpen()) {
    marker.Close();
    // Mounted at the front so that the unpacked copies are found before the bundle's textures,
    // which stay mounted behind them.
    paths.MountFolder(kovo::String(caches + "data/textures_ios"), "tga", kovo::DataPaths::kFront);
    paths.MountFolder(kovo::String(caches + (mediumUi ? "data/ui/textures_med_ios" : "data/ui/textures_hi_ios")),
                      "tga", kovo::DataPaths::kFront);
  } else {
    kovo::log::Print("unpacked data not marked complete (%s); using the bundle's textures",
                     GetUnpackMarkerPath().c_str());
  }
  // These two mounts do not depend on the unpack marker.
  paths.MountFolder(kovo::String(caches), "mpc", kovo::DataPaths::kFront);
  paths.MountFolder(kovo::String(caches), "ttf", kovo::DataPaths::kFront);
}

void Game::MountRemoteFolders() {
  // The development file host through the stream manager's "host://folder" mounts.
  const std::string root = "127.0.0.1://";
  // Making the cache installs the "://" mounts' factory maker; settings may widen its bounds.
  kovo::stream::RemoteFileCache& cache = kovo::stream::RemoteFileCache::GetInstance();
  kovo::stream::RemoteFileCache::Limits limits = cache.GetLimits();
  // A setting of 0 or less does not switch a limit off; the cache's current limit stays. The
  // fallback is capped because GetSettingInt is given an int.
  auto setting = [&](const char* key, uint32_t fallback) {
    const int value = GetSettingInt(kovo::String(key), static_cast<int>(std::min<uint32_t>(fallback, INT32_MAX)));
    return value > 0 ? static_cast<uint32_t>(value) : fallback;
  };
  limits.maxReplyBytes = setting(kovo::stream::RemoteFileCache::kMaxReplySetting, limits.maxReplyBytes);
  limits.maxFileSize = setting(kovo::stream::RemoteFileCache::kMaxFileSetting, limits.maxFileSize);
  limits.replyTimeoutSeconds = static_cast<float>(
      setting(kovo::stream::RemoteFileCache::kReplyTimeoutSetting, static_cast<uint32_t>(limits.replyTimeoutSeconds)));
  cache.SetLimits(limits);
  // A folder's own mounts, each after the mounts of its package root when the host has one.
  auto remote = [&](const char* folder, const char* patterns) {
    m_dataPaths->MountFolder(kovo::String(root + folder), patterns, kovo::DataPaths::kFront);
  };
  auto remoteRoot = [&](const char* folder, const char* patterns) {
    m_dataPaths->MountPackage(kovo::String(root + folder), kovo::String("."), patterns, kovo::DataPaths::kFront);
  };
  remote("shaders", "*");
  // Both mounts go to the front, so the folder's own mount, added second, ends up ahead of the
  // package's.
  remoteRoot("levels", "*");
  remote("levels", "*");
  // Texts reach the text manager as a source instead of a mount, and are skipped while there is no
  // manager.
  if (kovo::TextMgr* texts = kovo::TextMgr::GetInstance()) texts->SetTextSource(kovo::String(root + "text"), "*");
  remoteRoot("models", "pig");
  remote("models", "pig");
  remoteRoot("anims", "anim");
  remote("anims", "anim");
  remoteRoot("collisions", "*|hull");
  remote("collisions", "*|hull");
  remoteRoot("textures", "tga");
  remote("textures_ios", "tga");
}

// Call this as the last step of an unpack, since the marker's existence is taken as proof of
// completion. It mounts nothing itself: if the folders are already mounted, the copies stay unused
// until a later MountDataFolders.
bool Game::OnDataUnpacked() {
  const std::string path = GetUnpackMarkerPath();
  kovo::stream::MakeDirectories(kovo::stream::FolderOf(kovo::String(path)));
  kovo::stream::FileStream marker(kovo::String(path), kovo::stream::FileStream::kModeWrite,
                                  kovo::stream::FileStream::kPathAsGiven);
  marker.Open();
  if (!marker.IsOpen()) {
    kovo::log::Print("the unpack marker could not be written: %s", path.c_str());
    return false;
  }
  marker.Close();
  return true;
}

void Game::OnDataCorrupted() {
  const std::string path = GetUnpackMarkerPath();
  // Without the marker, the next MountDataFolders passes over the unpacked textures and uses the
  // bundle's. Mounts already made are not removed here.
  if (kovo::stream::FileExists(kovo::String(path))) kovo::stream::RemoveFile(kovo::String(path));
  kovo::stream::StreamMgr::GetInstance().RescanAll();
}

void Game::SetFetchedEditorLevel(std::unique_ptr<EditorLevel> level) {
  m_editorLevel = std::move(level);
  // Passing null drops a waiting level but leaves the request flag as it was.
  if (m_editorLevel != nullptr) m_editorLevelLoadRequested = true;
}

std::unique_ptr<Game::EditorLevel> Game::TakeFetchedEditorLevel() {
  // The flag must be handled before the move empties the pointer. A request left standing with no
  // level would make UpdateStates call UpdateEditorLevelLoad and replace the level just taken.
  if (m_editorLevel != nullptr) m_editorLevelLoadRequested = false;
  return std::move(m_editorLevel);
}

int Game::GetStoredInt(const char* key, int defaultValue) const {
  if (m_localStore == nullptr) return defaultValue;
  return m_localStore->GetSettings().Get(key).GetInt(defaultValue);
}

void Game::ShowStorageAlert() {
  // Update calls this in every frame until the folders are mounted; the flag keeps it to a single
  // alert.
  if (m_storageAlertShown) return;
  m_storageAlertShown = true;
  // The language is not applied before the data is there: the stored or the device's one.
  const int language = GetGameLanguageIndex();
  const int count = static_cast<int>(sizeof(kStorageTexts) / sizeof(kStorageTexts[0]));
  // An index outside the table, such as -1, falls back to the first text.
  const char* text = language >= 0 && language < count ? kStorageTexts[language] : kStorageTexts[0];
  kovo::log::Print("the game data could not be mounted; waiting");
  kovo::ShowPlatformAlert(kAlertTitle, text[0] != '\0' ? text : kStorageTexts[0]);
}

void Game::PurgeCachesIfDue() {
  // The counter loses one per frame and stops at 0; nothing in this method raises it apart from
  // the restart. Reaching the threshold purges the caches and sets it back to kPurgeRestart, which
  // then starts to fall in the same frame.
  if (m_purgeCountdown >= kPurgeThreshold) {
    m_purgeCountdown = kPurgeRestart;
    GetHooks().PurgeCaches();
  }
  if (m_purgeCountdown > 0) --m_purgeCountdown;
}

// The order inside a frame matters: draw, measure the time, step, present, save, wait. Both early
// returns also skip the pacer, so until set-up is done this method does not hold its caller to the
// frame rate.
void Game::Update() {
  if (!m_fileSystemReady) {
    ShowStorageAlert();
    return;
  }
  if (!m_setupDone) return;
  m_frameStamps = FrameStamps{};
  m_frameStamps.beginUs = kovo::GetTickUs();
  // A repeatable run simulates one deadline period in every frame, however long it really took.
  kovo::AdvanceLogicClock(FrameClock::kDeadlinePeriodMs);
  UpdateGameOptions();
  GameHooks& hooks = GetHooks();
  GameVideo& video = GetVideo();
  // Paired with the MemTagPop after presenting; a return added between the two would leave the tag
  // on the stack.
  kovo::MemTagPush();
  kovo::MemTagSet("GameOnUpdate");
  BeginFrame();
  if (kovo::SpriteMgr* sprites = kovo::SpriteMgr::GetInstance()) sprites->UpdateStats();
  if (kovo::TrailMgr* trails = kovo::TrailMgr::GetInstance()) trails->UpdateStats();
  kovo::SpriteMgr::ResetPainterDispatches();
  PurgeCachesIfDue();
  if (m_remoteCacheUnmountRequested) {
    m_remoteCacheUnmountRequested = false;
    // Get() is used because GetInstance() would make a cache just to unmount it.
    if (kovo::stream::RemoteFileCache* cache = kovo::stream::RemoteFileCache::Get()) cache->UnmountAll();
  }

  if (!m_noRender) {
    // While loading is on top the frame is drawn twice. The first draw happens before the frame
    // time is set to 0, and it does not count in m_renderCount.
    if (GameStateStack::Get().IsTop(kStateLoading)) Render();
    SetFrameTimeMs(0);
    // At this point m_gameTimeThisFrame still holds the sum of the previous update's steps, which
    // is the time that led to the picture being drawn.
    SetUpdateTimeMs(m_gameTimeThisFrame);
    Render();
    ++m_renderCount;
  }
  m_frameStamps.drawnUs = kovo::GetTickUs();

  const uint64_t now = Now();
  // Taken after drawing, so the time spent drawing is part of what this frame simulates.
  int64_t elapsed = m_frameClock.Advance(now);
  SetElapsedTimeMs(static_cast<uint32_t>(elapsed));
  // Uses the distance in either direction: with 1000 before and 990 now the result is 10, not a
  // wrapped number. Unlike elapsed, it holds no carried time, and it drives the slow-motion
  // countdown and the factor's easing.
  const uint64_t sincePrevious = now >= m_previousUpdateMs ? now - m_previousUpdateMs : m_previousUpdateMs - now;
  const uint32_t realMs = static_cast<uint32_t>(std::min<uint64_t>(sincePrevious, UINT32_MAX));
  m_previousUpdateMs = now;
  m_gameTimeThisFrame = 0;

  // Counts real milliseconds, so the slowdown lasts as long as requested whatever the factor is.
  // Both 0 (none) and -1 (no end of its own) fail this test.
  if (m_slowMotionRemainingMs >= 1) {
    m_slowMotionRemainingMs -= static_cast<int32_t>(std::min<uint32_t>(realMs, INT32_MAX));
    if (m_slowMotionRemainingMs <= 0) {
      m_slowMotionRemainingMs = 0;
      // The way back to normal speed takes as long as the last requested transition.
      RetargetTimeFactor(m_timeFactor, 1.0f, static_cast<uint32_t>(m_timeFactor.duration));
    }
  }
  m_timeFactor.StepSmooth(static_cast<int32_t>(std::min<uint32_t>(realMs, INT32_MAX)));

  const uint32_t baseMs = GetStepMs();
  const float factor = m_timeFactor.current;
  uint32_t stepMs = baseMs;
  // Slowing shortens the step while the loop still takes a full base step off elapsed. With a base
  // of 20 and a factor of 0.5, 40 ms gives two steps of 10 ms, before ScaleStep. Speeding up keeps
  // the step and stretches elapsed: 40 ms at 1.5 becomes 60, so three steps.
  if (factor < 1.0f) {
    stepMs = static_cast<uint32_t>(static_cast<float>(baseMs) * factor);
  } else if (factor > 1.0f) {
    elapsed = static_cast<int64_t>(static_cast<double>(elapsed) * factor);
  }
  stepMs = ScaleStep(stepMs);
  m_stepLength = stepMs;

  const bool singleStep = m_oneStepPerFrame || hooks.IsLoadingScreenShown();
  const int64_t maxFrameMs = static_cast<int64_t>(kMaxStepsPerFrame) * baseMs;
  uint32_t frameMs = baseMs;
  // Rounded down to whole base steps, to match what the loop below is about to run: 50 ms with a
  // base of 20 gives 40, and less than one step gives 0. A single-step frame reports one base
  // step.
  if (!singleStep) frameMs = static_cast<uint32_t>(elapsed > maxFrameMs ? maxFrameMs : elapsed - elapsed % baseMs);
  UpdateOnline(frameMs);

  int32_t counter = -1;
  // The base step is read anew in each pass because a state may change it while stepping.
  // SetStepMs keeps it at 1 or more, so each pass uses up time and the loop ends.
  while (elapsed >= static_cast<int64_t>(GetStepMs())) {
    const uint32_t stepBase = GetStepMs();
    // The counter starts at -1, so exactly kMaxStepsPerFrame steps can run. Time beyond that is
    // thrown away instead of carried; otherwise one slow frame would load the following ones with
    // its backlog.
    if (++counter > static_cast<int32_t>(kMaxStepsPerFrame) - 1) {
      elapsed = 0;
      break;
    }
    // A standing game still steps its top state, but with a frame time of 0. IsStepOnce lets time
    // through despite IsPaused, though not despite m_gamePaused.
    const bool standing = m_gamePaused || (IsPaused() && !IsStepOnce());
    SetFrameTimeMs(standing ? 0 : stepMs);
    StepStates(stepMs);
    ++m_stepCount;
    m_gameTimeThisFrame += stepMs;
    // Depends on m_gamePaused alone, so the game clock also advances in steps that stand because
    // of IsPaused.
    if (!m_gamePaused) AdvanceGameClock(stepMs);
    elapsed -= stepBase;
    if (singleStep) break;
  }
  UpdateStates(frameMs);
  // With one step per frame, unused time would pile up without limit, so at most one step is
  // carried: 100 ms with a base of 20 leaves 80 after the step, of which 20 go on. A single step
  // caused by the loading screen carries the whole rest.
  const int64_t carried = m_oneStepPerFrame ? std::min<int64_t>(elapsed, GetStepMs()) : elapsed;
  m_frameClock.Carry(static_cast<uint32_t>(std::max<int64_t>(carried, 0)));

  m_frameStamps.updatedUs = kovo::GetTickUs();
  TakeSnapshots();  // presenting may discard the depth buffer
  video.PresentWindow(0);
  m_frameStamps.presentedUs = kovo::GetTickUs();
  kovo::MemTagPop();
  EndFrame();
  // The saves the frame asked for go, as one, to the profile's writer.
  if (kovo::profile::PlayerProfile* profile = kovo::profile::PlayerProfile::Get()) profile->EndFrame();
  m_frameStamps.endedUs = kovo::GetTickUs();
  // Comes after the last stamp, so the stamps show work and not sleep. With pacing off, Tick still
  // records the frame rate.
  m_pacer.Tick(m_pacing ? GamePacer::kWaitForTarget : 0);
}

// The glyph textures are updated before anything is drawn in the frame, and the overlays come
// after the state so that they lie on top of it.
void Game::Render() {
  GameVideo& video = GetVideo();
  video.BeginFrame(0);
  GetHooks().UpdateFlashGlyphTextures();
  DrawTopState();
  GetHooks().RenderOverlays();
  video.EndFrame();
}

void Game::UpdateOnline(uint32_t frameMs) {
  GetHooks().UpdateOnline(frameMs);
  PromoGlue::Update();
  // The inventory's update (energy regeneration) runs here for every game state; the profile's
  // own, the tracking's and the content packs' are the online manager's.
  if (kovo::profile::PlayerProfile* profile = kovo::profile::PlayerProfile::Get()) {
    profile->GetInventory().Update(static_cast<int32_t>(std::min<uint32_t>(frameMs, INT32_MAX)));
  }
  // With rendering off, the managers and the motion filter rest, while the online hook, the promo
  // update and the inventory go on.
  if (!m_noRender) GetHooks().UpdateManagers(frameMs);
  // The motion filter pulls the platform's readings once per frame, for the input map's tilt.
  if (!m_noRender && kovo::DeviceMotion::Exists()) kovo::DeviceMotion::Get()->Update();
}

void Game::StepStates(uint32_t stepMs) {
  // Updated ahead of the state, so the step works with the current input.
  if (!m_noRender && m_inputMap != nullptr) m_inputMap->Update(static_cast<int>(stepMs));
  // With rendering off, the states step only when m_keepStepping asks for it.
  if (m_keepStepping || !m_noRender) StepTopState();
}

void Game::UpdateStates(uint32_t frameMs) {
  GameHooks& hooks = GetHooks();
  GameStateStack& stack = GameStateStack::Get();
  // These state changes come after the step loop, so the stack is not altered from here in the
  // middle of a step.
  if (!m_keepStepping && !m_noRender) {
    if (stack.debugScreenRequested) {
      stack.debugScreenRequested = false;
      PushStateAndEnter(hooks.CreateDebugScreenState());
    }
    if (stack.IsTop(kStateMainMenu) && hooks.HasCurrentQuest()) {
      PopStateAndEnter();
      GameStatePtr gameplay = hooks.CreateGamePlayState();
      // If the hooks supply no gameplay state, an empty one takes the place of the menu that was
      // just popped.
      PushStateAndEnter(gameplay != nullptr ? gameplay : std::make_shared<EmptyGameState>());
    }
  }

  // The game's sound steps aside while the offer wall or the in-game browser is shown.
  const bool pauseOnTop = stack.IsTop(kStatePause);
  const bool offerWall = hooks.IsOfferWallShowing();
  // The flag makes pausing and resuming happen once per showing instead of in every frame. It also
  // changes while the pause state is on top, when the sound groups are left alone.
  if (offerWall && !m_overlayDucked) {
    if (!pauseOnTop) {
      hooks.PauseSoundGroup("music", kFadeMs);
      hooks.PauseSoundGroup("sfx", kFadeMs);
    }
    m_overlayDucked = true;
  } else if (!offerWall && m_overlayDucked) {
    if (!pauseOnTop) {
      hooks.ResumeSoundGroup("music", kFadeMs);
      hooks.ResumeSoundGroup("sfx", kFadeMs);
    }
    m_overlayDucked = false;
  }
  if (!m_gamePaused) {
    if (hooks.IsBrowserShowing()) {
      // Equality makes the pause fire once, in the fifth frame of showing. A browser gone after
      // four frames leaves the sound untouched, and the test below then skips the resume as well.
      if (++m_browserFrames == kBrowserDuckFrames) {
        hooks.PauseSoundGroup("music", kFadeMs);
        hooks.PauseSoundGroup("sfx", kFadeMs);
      }
    } else {
      if (m_browserFrames >= kBrowserDuckFrames) {
        hooks.ResumeSoundGroup("music", kFadeMs);
        hooks.ResumeSoundGroup("sfx", kFadeMs);
      }
      m_browserFrames = 0;
    }
  }

  hooks.UpdateSound(frameMs);
  // During loading the overlays get a fixed time, so they move evenly however long the frame took.
  hooks.UpdateOverlays(stack.IsTop(kStateLoading) ? kLoadingMenuStepMs : frameMs);

  FlashUIBridge::Get().AfterStatesUpdate(frameMs);

  // The request stands while a level fetched from the editor waits for its load.
  if (m_editorLevelLoadRequested && m_editorLevel == nullptr && !m_keepStepping) UpdateEditorLevelLoad();
}

// Tries three sources in order: an editor named in the settings, a connected editor link, and the
// level already loaded. The request stays set only while a fetch is pending; each of the other
// paths clears it.
void Game::UpdateEditorLevelLoad() {
  GameHooks& hooks = GetHooks();
  GameStateStack& stack = GameStateStack::Get();
  const kovo::String editor = GetSetting(kovo::String("editor"));
  if (!editor.IsNull() && !editor.IsEmpty() && m_entityDatabase != nullptr) {
    // An editor named by the settings: its level races, else the garage loads. The reply comes
    // over frames; the editor's service never holds one.
    if (m_editorFetch == nullptr) m_editorFetch = m_entityDatabase->StartRemoteLevelFetch(kovo::String("127.0.0.1"));
    // The fetch stays in its member while pending, so the next frame polls the same one instead of
    // starting another.
    if (m_editorFetch != nullptr && m_editorFetch->Poll() == orlet::LevelFetch::Status::kPending) return;
    // Moved to a local so that a later request starts a new fetch and this one is freed on return.
    const std::unique_ptr<orlet::LevelFetch> fetch = std::move(m_editorFetch);
    m_editorLevelLoadRequested = false;
    orlet::RemoteFiles files;
    std::unique_ptr<kovo::stream::MemoryStream> level;
    kovo::String name;
    // Null when the fetch could not be started; level then stays null and the garage loads.
    if (fetch != nullptr) {
      files = std::move(fetch->GetFiles());
      level = std::move(fetch->GetLevel());
      name = fetch->GetName();
    }
    const bool received = level != nullptr;
    kovo::log::Print("editor level load: %s", received ? name.c_str() : "no level; the garage");
    // Next state 2 races the received level; 1 is the garage's main menu.
    GameStatePtr loading = received ? hooks.CreateLoadingStateFromEditorLevel(std::move(level), std::move(files), 2)
                                    : hooks.CreateLoadingState("garagelib.bliborlet", "qf_garage.borlet", 1);
    if (loading != nullptr) PushGameState(std::move(loading), true);
    return;
  }
  if (m_entityDatabase != nullptr && m_entityDatabase->IsEditorLinkConnected()) {
    // The remote level loader takes the level from the editor: pushing it serves the request.
    m_editorLevelLoadRequested = false;
    GameStatePtr loader = hooks.CreateRemoteLevelLoaderState();
    // The request is already cleared, so a missing loader drops it instead of trying again in
    // every frame. The stack is cleared only after this check, which leaves the running states in
    // place on failure.
    if (loader == nullptr) return;
    stack.Clear();
    PushStateAndEnter(std::move(loader));
    return;
  }
  // Without an editor the request lapses, and the level the world came from loads again.
  m_editorLevelLoadRequested = false;
  if (!m_currentLevelName.IsNull() && !m_currentLevelName.IsEmpty()) {
    // The world goes, then the same level (a race races again, the garage stays the garage).
    kovo::log::Print("editor level load: reloading %s", m_currentLevelName.c_str());
    const kovo::String library = m_currentLibraryName;
    const kovo::String level = m_currentLevelName;
    GameStatePtr loading = hooks.CreateLoadingState(library.IsNull() ? "" : library.c_str(), level.c_str(),
                                                    m_currentLevelNextState);
    // Checked before anything is torn down, so a failed creation leaves the current level running.
    if (loading == nullptr) return;
    // The mission being played runs again from its start.
    if (hooks.HasCurrentQuest()) hooks.BeginCurrentQuest();
    // The driver's queued work may still draw with what the old states hold.
    GetVideo().Finish();
    stack.Clear();
    PushStateAndEnter(std::move(loading));
  }
}

bool Game::OnInputEvent(const InputActionEvent& event) {
  GameHooks& hooks = GetHooks();
  // The first receiver to return true ends the search: overlay, then sequence, then top state.
  if (hooks.OverlayOnInput(event)) return true;
  if (hooks.SequenceOnInput(event)) return true;
  GameStateStack& stack = GameStateStack::Get();
  // A top state that has not finished loading gets no input, and the event is reported as not
  // handled.
  if (stack.IsTopLoaded()) return stack.Top()->OnInput(event);
  return false;
}

void Game::SetGamePaused(int mode) {
  GameHooks& hooks = GetHooks();
  m_gamePaused = mode != 0;
  // Mode 1 is the one that pauses the sound. Another non-zero mode also pauses the game, but takes
  // one of the branches below, as mode 0 does.
  if (mode == 1) {
    hooks.PauseSoundGroup("sfx", kFadeMs);
    // While an editor level is due, the old level's engines, radio and voices are cut at once
    // instead of being resumed.
    hooks.PauseSoundGroup("music", kFadeMs);
  } else if (m_editorLevelLoadRequested) {
    const kovo::String engines = hooks.GetEngineSoundGroup();
    if (!engines.IsNull() && !engines.IsEmpty()) hooks.PauseSoundGroup(engines.c_str(), 0);
    hooks.PauseSoundGroup("m_radio", 0);
    hooks.PauseSoundGroup("voice", 0);
  } else {
    hooks.ResumeSoundGroup("sfx", kFadeMs);
    hooks.ResumeSoundGroup("music", kFadeMs);
    hooks.SetAudioScale(1.0f);
  }
  if (mode == 0) m_carEngineFactor = 1.0f;
}

void Game::StartSlowMotion(float ratio, uint32_t transitionMs, int32_t durationMs) {
  const float before = m_timeFactor.current;
  RetargetTimeFactor(m_timeFactor, ratio, transitionMs);
  // The countdown includes the way in: a transition of 200 and a duration of 1000 give 1200 ms,
  // after which Update starts the way back. A duration below 1 stores -1, and the slowdown then
  // lasts until another call changes it.
  m_slowMotionRemainingMs = durationMs >= 1 ? static_cast<int32_t>(transitionMs) + durationMs : -1;
  UpdateSlowMotionSound(ratio, before);
}

void Game::UpdateSlowMotionSound(float ratio, float factorBefore) {
  GameHooks& hooks = GetHooks();
  kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
  // During a busy sequence the sound is neither started nor stopped.
  if (sound == nullptr || hooks.GetSequenceActivity().busy) return;
  kovo::String name;
  kovo::math::Vec3 position;
  if (!hooks.GetSlowMotionSound(&name, &position)) return;
  const bool playing = m_slowMotionSoundId >= 0 && sound->IsSoundPlaying(m_slowMotionSoundId);
  // Moving from 0.5 to 0.8 meets neither condition: it is not slower than before and not yet back
  // at 1, so the sound stays as it is.
  if (ratio < factorBefore && ratio < 1.0f && !playing) {
    // Slowing down: compared with the factor before the change, which a transition of 0 replaces at once.
    m_slowMotionSoundId = sound->PlaySound(name, position, 0);
  } else if (ratio >= 1.0f && playing) {
    sound->StopSound(m_slowMotionSoundId, 0);
    // Clearing the id lets the next slowdown start the sound again.
    m_slowMotionSoundId = -1;
  }
}

// A touch begins and ends for the input map only while the motion filter exists; its moves and
// cancels whenever there is an input map.
void Game::OnTouchBegan(int touch, float x, float y) {
  if (m_inputMap != nullptr && kovo::DeviceMotion::Exists()) m_inputMap->OnTouchBegan(touch, x, y);
}
void Game::OnTouchMoved(int touch, float x, float y) {
  if (m_inputMap != nullptr) m_inputMap->OnTouchMoved(touch, x, y);
}
void Game::OnTouchEnded(int touch, float x, float y) {
  if (m_inputMap != nullptr && kovo::DeviceMotion::Exists()) m_inputMap->OnTouchEnded(touch, x, y);
}
void Game::OnTouchCancelled(int touch, float x, float y) {
  if (m_inputMap != nullptr) m_inputMap->OnTouchCancelled(touch, x, y);
}
