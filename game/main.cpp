// The game's executable: reads the command line, makes the host (a window, or headless), and
// hands control to the application delegate, whose display ticks run the frames.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "game/app/game.h"
#include "game/bindings/game_bindings.h"
#include "game/cars/car_record_factory.h"
#include "game/level/camera_rig.h"
#include "game/missions/mission_ui_links.h"
#include "game/race/race_entity_keys.h"
#include "game/race/race_session.h"
#include "game/running/drive_probe.h"
#include "game/running/headless_run.h"
#include "game/running/race_game_hooks.h"
#include "game/running/race_probe.h"
#include "game/running/run_checks.h"
#include "game/running/run_options.h"
#include "game/running/running_tracking_data.h"
#include "game/tracking/game_tracking_setup.h"
#include "game/ui/flash_host.h"
#include "game/ui/ui_links.h"
#include "host/host.h"
#include "host/host_log.h"
#include "host/host_loop.h"
#include "host/resident_heap.h"
#include "host/scripted_host.h"
#include "host/system_info.h"
#include "libs/zksociallib_development/sns_platform.h"
#include "source/platform/ios/app_controller.h"
#include "source/platform/ios/gl_window.h"

using kovo::running::CheckRunNames;
using kovo::running::CheckSurroundings;
using kovo::running::DriveProbe;
using kovo::running::EachFramePath;
using kovo::running::FrameCostRecorder;
using kovo::running::MovieInsideData;
using kovo::running::Options;
using kovo::running::QueueSuspends;
using kovo::running::QueueTouches;
using kovo::running::RaceProbe;
using kovo::running::ResolveCommandLinePaths;
using kovo::running::WriteReadBack;

namespace {

// The date a headless run's clock starts from (2026-01-01 00:00 UTC).
constexpr int64_t kHeadlessStartTimeMs = 1767225600000;

void LogExitBanner() { kovo::host::LogDebug("Corvane exit cb"); }

}  // namespace


int main(int argc, char** argv) {
  // Before any thread starts: the driver's renewed buffers then reuse resident memory.
  kovo::host::KeepFreedMemoryResident();
  Options options;
  const int parsed = ParseOptions(argc, argv, &options);
  if (parsed != 0) {
    return parsed < 0 ? 0 : parsed;
  }
  if (options.logLevel < 0) {
    const char* level = std::getenv("KOVO_LOG_LEVEL");
    if (level != nullptr && *level != '\0' && !kovo::log::ParseLevel(level, &options.logLevel)) {
      std::fprintf(stderr, "KOVO_LOG_LEVEL needs error, warning, info, debug or a level from 0 to %d\n",
                   kovo::log::kNoLevel);
      return 2;
    }
  }
  if (options.logLevel >= 0) kovo::log::SetShownLevel(options.logLevel);
  kovo::host::SetDebugShown(kovo::log::IsDebugShown());
  ResolveCommandLinePaths(&options);
  if (const int unfit = CheckSurroundings(options); unfit != 0) return unfit;
  kovo::ui::FlashHost::SetScriptTraces(options.flashTrace);
  kovo::host::LogDebug("Corvane startup");
  std::atexit(LogExitBanner);
  kovo::host::InstallTerminateSignal();

  // The maker's online services are outside this machine: only a deployment that names them
  // (KOVO_ONLINE_LOCATOR, the service locator) is online. Without it the game starts as a phone
  // without a network does, and nothing is looked up or sent.
  const char* locator = std::getenv("KOVO_ONLINE_LOCATOR");
  if (locator == nullptr || locator[0] == '\0') options.settings.offline = true;
  std::unique_ptr<kovo::host::Host> host;
  if (options.headless) {
    // A headless run is repeatable: its frames simulate fixed times from a fixed date.
    kovo::SetSteppedLogicClock(kHeadlessStartTimeMs);
    auto scripted = std::make_unique<kovo::host::ScriptedHost>(options.settings);
    scripted->SetNetworkReachable(!options.offline);
    host = std::move(scripted);
  } else {
    if (!kovo::host::HasDisplay()) {
      std::fprintf(stderr, "game: no display (DISPLAY and WAYLAND_DISPLAY are unset); run with --headless "
                           "to play without a window\n");
      return 1;
    }
    std::string error;
    host = kovo::host::CreateSdlHost(options.settings, &error);
    if (!host) {
      std::fprintf(stderr, "game: the display cannot be opened (%s); run with --headless to play without a "
                           "window\n", error.c_str());
      return 1;
    }
  }
  std::string movieDirectory;
  std::string movieFile;
  if (const int unknown = CheckRunNames(options, host->GetResourcesFolder()); unknown != 0) return unknown;
  if (!options.movie.empty() && !MovieInsideData(options.movie, host->GetResourcesFolder(), &movieDirectory, &movieFile)) {
    std::fprintf(stderr, "game: the movie %s (--movie) is not inside the game data folder %s\n", options.movie.c_str(),
                 host->GetResourcesFolder().c_str());
    return 1;
  }
  if (!host->CreateWindow()) {
    std::fprintf(stderr, "game: no OpenGL ES 2.0 window or surface could be made\n");
    return 1;
  }
  // Said once the command line's names and the window have passed, so a mistake is the only line.
  if (options.settings.offline) {
    kovo::host::LogLine("online: no online services are named (KOVO_ONLINE_LOCATOR); the game starts offline\n");
  }

  RaceGameHooks hooks;
  // The map screens' classes of "QF.Game", in every menu's player and the HUD's.
  kovo::bindings::InstallGameBindings();
  MissionUiLinks uiLinks;
  UiGameLinks::Set(&uiLinks);
  hooks.SetNetworkHost(host.get());
  hooks.SetNotificationHost(host.get());
  // The social networks read the host's reachability, resources and device services; they let go
  // of it before it ends.
  sociallib::SetHost(host.get());
  struct SocialHostRelease {
    ~SocialHostRelease() { sociallib::SetHost(nullptr); }
  } socialHostRelease;
  hooks.SetPackFolders(host->GetResourcesFolder() + "/packs", std::string(kovo::platform::GetCachesPath()) + "packs");
  kovo::cars::AddCarRecordKeys(hooks.GetLevelFactory());
  AddRaceEntityKeys(hooks.GetLevelFactory());
  InstallCameraRig();
  // The race side of every level; the loading state runs the command line's level as a race.
  RaceSession race;
  if (!options.level.empty()) hooks.SetRun(options);
  if (options.remoteLevel) hooks.SetRemoteLevelFirst(options.libraries);
  if (options.splash) hooks.SetSplashFirst();
  RaceProbe raceProbe;
  if (options.raceProbe) hooks.SetRaceProbe(&raceProbe);
  DriveProbe driveProbe(options.driveProbeKmh);
  if (options.driveProbeKmh > 0.0f) hooks.SetDriveProbe(&driveProbe);
  if (!options.touches.empty()) {
    if (!options.headless) {
      std::fprintf(stderr, "game: --touch needs --headless\n");
      return 2;
    }
    QueueTouches(static_cast<kovo::host::ScriptedHost&>(*host), options.touches);
  }
  if (!options.suspends.empty()) QueueSuspends(static_cast<kovo::host::ScriptedHost&>(*host), options.suspends);
  GameShellServices services;
  services.SetGameHooks(&hooks);
  // The game's answers to event tracking, read from its start-up on.
  kovo::tracking::RunningTrackingData trackingData;
  kovo::tracking::InstallGameData(&trackingData);
  for (const auto& [key, value] : options.appSettings) services.AddApplicationSetting(key, value);
  int64_t frames = 0;
  bool readBackFailed = false;
  bool surfaceFailed = false;
  {
    AppController controller(*host, services);
    LaunchOptions launch;
    const std::string payload = host->ReadLaunchPayload();
    if (!payload.empty()) {
      launch.hasRemoteNotification = launch.remoteNotification.Parse(payload);
      if (!launch.hasRemoteNotification) {
        kovo::host::LogFormat("launch payload %s is not a JSON object; ignored",
                              options.settings.launchPayloadFile.c_str());
      }
    }
    launch.openUrl = options.settings.openUrl;
    controller.didFinishLaunchingWithOptions(launch);
    if (options.unpaced && controller.GetGame() != nullptr) static_cast<Game*>(controller.GetGame())->SetPacing(false);
    // A game whose drawing surface could not be made would run its frames drawing nothing.
    const kovo::ios::GLWindow* window = controller.GetRenderWindow();
    if (controller.GetGame() != nullptr && (window == nullptr || window->GetDefaultRenderTarget() == nullptr)) {
      std::fprintf(stderr, "game: no drawing surface of %d x %d pixels could be made (--width, --height)\n",
                   options.settings.windowWidth, options.settings.windowHeight);
      surfaceFailed = true;
    }
    if (!surfaceFailed && !options.movie.empty()) {
      controller.PlayMovie(movieFile, movieDirectory, [](MovieEnd how) {
        kovo::host::LogFormat("the movie ended: %s", GetMovieEndName(how));
      });
    }

    kovo::host::LoopOptions loop;
    loop.maxFrames = options.frames;
    loop.printFrameRate = true;
    // Each frame's cost, for the frame-time benchmark (--frame-times runs headless only).
    std::unique_ptr<FrameCostRecorder> frameCosts;
    if (!options.frameTimes.empty()) {
      frameCosts = std::make_unique<FrameCostRecorder>(static_cast<kovo::host::ScriptedHost&>(*host),
                                                       static_cast<const Game*>(controller.GetGame()));
    }
    // A race that cannot be run ends the program at once; every frame may be read back.
    loop.afterTick = [&](int64_t tick) {
      if (frameCosts) frameCosts->AfterFrame();
      if (hooks.HasRunFailed()) return false;
      if (ReadsBackFrame(options, tick) &&
          !WriteReadBack(static_cast<kovo::host::ScriptedHost&>(*host), EachFramePath(options.readBackEach, tick))) {
        readBackFailed = true;
        return false;
      }
      return true;
    };
    const auto start = std::chrono::steady_clock::now();
    if (!surfaceFailed) frames = kovo::host::RunHostLoop(*host, controller, loop);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!surfaceFailed) std::printf("ran %lld frames in %.2f s\n", static_cast<long long>(frames), seconds);
    if (!surfaceFailed && !options.readBack.empty()) {
      readBackFailed = !WriteReadBack(static_cast<kovo::host::ScriptedHost&>(*host), options.readBack);
    }
    if (frameCosts && !frameCosts->Write(options.frameTimes)) readBackFailed = true;
  }
  Game::SetHooks(nullptr);
  UiGameLinks::Set(nullptr);
  if (hooks.HasRunFailed()) {
    std::fprintf(stderr, "game: level %s could not be run: %s\n", options.level.c_str(), hooks.GetRunFailure().c_str());
    return 1;
  }
  return readBackFailed || surfaceFailed ? 1 : 0;
}
