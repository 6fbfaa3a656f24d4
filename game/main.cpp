// The game's executable: reads the command line, makes the host (a window, or headless), and
// hands control to the application delegate, whose display ticks run the frames.
#include <algorithm>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/video/shader_generator.h"
#include "game/app/game.h"
#include "game/bindings/game_bindings.h"
#include "game/cars/car_record_factory.h"
#include "game/level/camera_rig.h"
#include "game/missions/mission_ui_links.h"
#include "game/online/online_game_config.h"
#include "game/race/race_entity_keys.h"
#include "game/race/race_session.h"
#include "game/running/drive_probe.h"
#include "game/running/race_game_hooks.h"
#include "game/running/race_probe.h"
#include "game/running/run_options.h"
#include "game/running/running_tracking_data.h"
#include "game/tracking/game_tracking_setup.h"
#include "game/ui/flash_host.h"
#include "game/ui/ui_links.h"
#include "libs/zksociallib_development/sns_platform.h"
#include "host/host.h"
#include "host/host_log.h"
#include "host/host_loop.h"
#include "host/scripted_host.h"
#include "host/system_info.h"
#include "source/platform/ios/app_controller.h"
#include "source/platform/ios/gl_window.h"

using kovo::running::DriveProbe;
using kovo::running::Options;
using kovo::running::RaceProbe;
using kovo::running::ScriptedTouch;

namespace {

// The date a headless run's clock starts from (2026-01-01 00:00 UTC).
constexpr int64_t kHeadlessStartTimeMs = 1767225600000;


// The application goes inactive on each frame and becomes active again on the next one.
void QueueSuspends(kovo::host::ScriptedHost& host, const std::vector<int64_t>& frames) {
  kovo::host::Event event;
  for (const int64_t frame : frames) {
    event.type = kovo::host::EventType::ResignActive;
    host.QueueEventAt(frame, event);
    event.type = kovo::host::EventType::BecomeActive;
    host.QueueEventAt(frame + 1, event);
  }
}

void QueueTouches(kovo::host::ScriptedHost& host, const std::vector<ScriptedTouch>& touches) {
  int id = 1;
  for (const ScriptedTouch& touch : touches) {
    kovo::host::Event event;
    event.type = kovo::host::EventType::Touch;
    event.touchId = id++;
    event.phase = kovo::host::TouchPhase::Began;
    event.x = touch.x0;
    event.y = touch.y0;
    host.QueueEventAt(touch.frame, event);
    event.phase = kovo::host::TouchPhase::Moved;
    event.x = touch.x1;
    event.y = touch.y1;
    host.QueueEventAt(touch.frame + 1, event);
    event.phase = kovo::host::TouchPhase::Ended;
    host.QueueEventAt(touch.frame + 2, event);
  }
}


// One frame's cost: the processor and wall milliseconds it took, the game state on top after it,
// the main thread's own processor milliseconds, the interval from the previous presented frame to
// this one's present (wall and whole-process processor milliseconds; none when the frame presented
// nothing) and the shader programs linked during it.
struct FrameCost {
  double cpuMs = 0.0;
  double wallMs = 0.0;
  std::string state;
  double mainCpuMs = 0.0;
  bool presented = false;
  double presentWallMs = 0.0;
  double presentCpuMs = 0.0;
  uint64_t programsLinked = 0;
};

// One line a frame: its number, processor milliseconds, wall milliseconds, the state on top, the
// main thread's processor milliseconds, the wall and processor milliseconds since the previous
// present ("-" for a frame that presented nothing) and the programs linked; false (logged) when
// the file cannot be written.
bool WriteFrameTimes(const std::string& path, const std::vector<FrameCost>& costs) {
  std::string text;
  char line[240];
  for (size_t i = 0; i < costs.size(); ++i) {
    const FrameCost& cost = costs[i];
    char presentWall[32] = "-";
    char presentCpu[32] = "-";
    if (cost.presented) {
      std::snprintf(presentWall, sizeof(presentWall), "%.3f", cost.presentWallMs);
      std::snprintf(presentCpu, sizeof(presentCpu), "%.3f", cost.presentCpuMs);
    }
    std::snprintf(line, sizeof(line), "%zu %.3f %.3f %s %.3f %s %s %llu\n", i + 1, cost.cpuMs, cost.wallMs,
                  cost.state.empty() ? "-" : cost.state.c_str(), cost.mainCpuMs, presentWall, presentCpu,
                  static_cast<unsigned long long>(cost.programsLinked));
    text += line;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written) std::fprintf(stderr, "game: the frame times could not be written to %s\n", path.c_str());
  return written;
}

// The headless drawable's pixels, top row first, as a binary PPM; false (logged) when the frame
// cannot be read or the file not written.
bool WriteReadBack(kovo::host::ScriptedHost& host, const std::string& path) {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  if (!host.ReadDrawablePixels(&width, &height, &rgba)) {
    std::fprintf(stderr, "game: the frame cannot be read\n");
    return false;
  }
  std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  bytes.reserve(bytes.size() + rgba.size() / 4 * 3);
  for (int y = height - 1; y >= 0; --y) {
    const uint8_t* row = &rgba[static_cast<size_t>(y) * static_cast<size_t>(width) * 4];
    for (int x = 0; x < width; ++x) bytes.append(reinterpret_cast<const char*>(row + x * 4), 3);
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written) std::fprintf(stderr, "game: the frame could not be written to %s\n", path.c_str());
  return written;
}

// The file of frame number frame (from 1) in the folder of --read-back-each.
std::string EachFramePath(const std::string& folder, int64_t frame) {
  char name[32];
  std::snprintf(name, sizeof(name), "frame-%06lld.ppm", static_cast<long long>(frame));
  return folder + "/" + name;
}

// A path of the command line made absolute against the caller's working folder: the game works
// in its resources folder, so a relative path would otherwise name a file there.
void ResolveAgainstCaller(std::string* path) {
  if (path->empty() || path->front() == '/') return;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(*path, error);
  if (!error) *path = absolute.lexically_normal().string();
}

void ResolveCommandLinePaths(Options* options) {
  for (std::string* path : {&options->readBack, &options->readBackEach, &options->frameTimes,
                            &options->settings.resourcesFolder,
                            &options->settings.launchPayloadFile, &options->movie}) {
    ResolveAgainstCaller(path);
  }
}

// The movie of --movie as the movie player names it: its folder inside the game data folder and
// its file name; false when the file lies outside that folder.
bool MovieInsideData(const std::string& movie, const std::string& resources, std::string* directory,
                     std::string* file) {
  std::error_code error;
  const std::filesystem::path root = std::filesystem::weakly_canonical(resources, error);
  if (error) return false;
  const std::filesystem::path inside =
      std::filesystem::weakly_canonical(movie, error).lexically_relative(root);
  if (error || inside.empty() || *inside.begin() == "..") return false;
  *directory = inside.parent_path().string();
  *file = inside.filename().string();
  return !file->empty();
}

// What the run needs around it, checked before anything starts: 0 to go on, else the exit code.
// A folder of game data named on the command line must exist (without one the game runs on no
// data), and the player's saves need a documents folder that takes files.
int CheckSurroundings(const Options& options) {
  const std::string& resources = options.settings.resourcesFolder;
  std::error_code error;
  if (!resources.empty() && !std::filesystem::is_directory(resources, error)) {
    const bool exists = std::filesystem::exists(resources, error);
    std::fprintf(stderr, "game: the game data folder %s (--resources) %s\n", resources.c_str(),
                 exists ? "is not a folder" : "does not exist");
    return 1;
  }
  if (!options.readBack.empty()) {
    const std::filesystem::path folder = std::filesystem::path(options.readBack).parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
      std::fprintf(stderr, "game: the folder %s of the frame file (--read-back) does not exist\n", folder.c_str());
      return 1;
    }
  }
  if (!options.movie.empty() && !std::filesystem::is_regular_file(options.movie, error)) {
    std::fprintf(stderr, "game: the movie %s (--movie) does not exist\n", options.movie.c_str());
    return 1;
  }
  if (!options.readBackEach.empty()) {
    std::filesystem::create_directories(options.readBackEach, error);
    if (!std::filesystem::is_directory(options.readBackEach, error)) {
      std::fprintf(stderr, "game: the folder %s (--read-back-each) cannot be made\n", options.readBackEach.c_str());
      return 1;
    }
  }
  const char* documents = kovo::platform::GetDocumentsPath();
  std::string reason;
  if (!kovo::platform::CanWriteFolder(documents, &reason)) {
    std::fprintf(stderr, "game: the documents folder %s cannot be written (%s); saves and settings need one that "
                         "can (%s moves it)\n", documents, reason.c_str(), kovo::platform::kDocumentsDirVariable);
    return 1;
  }
  const char* caches = kovo::platform::GetCachesPath();
  if (!kovo::platform::CanWriteFolder(caches, &reason)) {
    std::fprintf(stderr, "game: the caches folder %s cannot be written (%s); nothing is cached (%s moves it)\n",
                 caches, reason.c_str(), kovo::platform::kCachesDirVariable);
  }
  return 0;
}

void LogExitBanner() { kovo::host::LogDebug("Corvane exit cb"); }

// The first file below the game data folder whose name passes the test (the game's mounts cover
// its sub-folders); empty when none does.
std::string FindDataFile(const std::string& resources, const std::function<bool(const std::string&)>& matches) {
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(resources, std::filesystem::directory_options::skip_permission_denied,
                                                   error);
  for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error) && matches(it->path().filename().string())) return it->path().string();
  }
  return std::string();
}

std::string Lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether the game configuration's text lists the quest (ids compare without regard to case).
bool ConfigHasQuest(const std::string& configPath, const std::string& mission) {
  std::ifstream in(configPath, std::ios::binary);
  Json::Value root;
  Json::CharReaderBuilder reader;
  std::string errors;
  if (!in || !Json::parseFromStream(reader, in, &root, &errors) || !root.isObject()) return false;
  // The quests are a list or an object of named members.
  const Json::Value& quests = root["quests"];
  if (!quests.isArray() && !quests.isObject()) return false;
  for (const Json::Value& quest : quests) {
    const Json::Value& id = quest.isObject() ? quest["questId"] : Json::Value();
    if (id.isString() && Lowered(id.asString()) == Lowered(mission)) return true;
  }
  return false;
}

// The names of the command line's run that the game data must have, checked before the first
// frame: the level of --level, a library file for --libraries and, offline (where the built-in
// configuration is the only one the quests can come from), the quest of --mission. 0 to go on,
// else 1 with one line said.
int CheckRunNames(const Options& options, const std::string& resources) {
  if (options.level.empty() || options.remoteLevel) return 0;
  const std::string level = Lowered(options.level);
  if (FindDataFile(resources, [&](const std::string& name) { return Lowered(name) == level; }).empty()) {
    std::fprintf(stderr, "game: level %s could not be run: the game data %s has no level %s (--level)\n",
                 options.level.c_str(), resources.c_str(), options.level.c_str());
    return 1;
  }
  const std::string library = Lowered(options.libraries);
  const auto isLibrary = [&](const std::string& name) {
    const std::string lower = Lowered(name);
    return lower.ends_with("bliborlet") && lower.find(library) != std::string::npos;
  };
  if (!library.empty() && FindDataFile(resources, isLibrary).empty()) {
    std::fprintf(stderr, "game: level %s could not be run: the game data %s has no library file %s (--libraries)\n",
                 options.level.c_str(), resources.c_str(), options.libraries.c_str());
    return 1;
  }
  if (options.mission.empty() || !(options.offline || options.settings.offline)) return 0;
  const std::string config = FindDataFile(resources, [](const std::string& name) {
    return Lowered(name) == Lowered(OnlineGameConfig::kFastCacheName);
  });
  if (config.empty() || !ConfigHasQuest(config, options.mission)) {
    std::fprintf(stderr, "game: the game configuration has no quest %s (--mission)\n", options.mission.c_str());
    return 1;
  }
  return 0;
}

}  // namespace


int main(int argc, char** argv) {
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
    // Each frame's cost, for the frame-time benchmark: the processor time of the whole process (the
    // rasteriser's threads included) and the wall time since the previous frame ended. The frame's
    // drawing is waited for before its clock is read: the rasteriser's threads otherwise finish a
    // frame's drawing during the next frame or two, and one frame's measure would hold another's.
    // Beside it the main thread's own time, and the intervals between presents as a display would
    // see them (there the rasteriser's work of a frame falls partly into the next interval).
    std::vector<FrameCost> frameCosts;
    // --frame-times runs headless only, on the scripted host.
    auto* scripted = options.frameTimes.empty() ? nullptr : static_cast<kovo::host::ScriptedHost*>(host.get());
    std::clock_t previousCpu = std::clock();
    auto previousWall = std::chrono::steady_clock::now();
    double previousMainCpu = kovo::platform::GetThreadCpuMs();
    kovo::host::ScriptedHost::PresentStamp previousPresent{previousWall, kovo::platform::GetProcessCpuMs()};
    int previousPresents = scripted != nullptr ? scripted->GetPresentCount() : 0;
    uint64_t previousPrograms = kovo::video::GetLinkedProgramCount();
    // A race that cannot be run ends the program at once; every frame may be read back.
    loop.afterTick = [&](int64_t tick) {
      if (scripted != nullptr) {
        scripted->WaitForDrawing();
        const std::clock_t cpu = std::clock();
        const auto wall = std::chrono::steady_clock::now();
        const double mainCpu = kovo::platform::GetThreadCpuMs();
        const uint64_t programs = kovo::video::GetLinkedProgramCount();
        const GameState* top = GameStateStack::Get().Top();
        FrameCost cost;
        cost.cpuMs = 1000.0 * static_cast<double>(cpu - previousCpu) / CLOCKS_PER_SEC;
        cost.wallMs = std::chrono::duration<double, std::milli>(wall - previousWall).count();
        cost.state = top != nullptr ? top->GetName() : "";
        cost.mainCpuMs = mainCpu - previousMainCpu;
        cost.programsLinked = programs - previousPrograms;
        if (scripted->GetPresentCount() != previousPresents) {
          const kovo::host::ScriptedHost::PresentStamp& present = scripted->GetLastPresent();
          cost.presented = true;
          cost.presentWallMs = std::chrono::duration<double, std::milli>(present.wall - previousPresent.wall).count();
          cost.presentCpuMs = present.processCpuMs - previousPresent.processCpuMs;
          previousPresent = present;
          previousPresents = scripted->GetPresentCount();
        }
        frameCosts.push_back(std::move(cost));
        previousCpu = cpu;
        previousWall = wall;
        previousMainCpu = mainCpu;
        previousPrograms = programs;
      }
      if (hooks.HasRunFailed()) return false;
      if (!options.readBackEach.empty() &&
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
    if (!options.frameTimes.empty() && !WriteFrameTimes(options.frameTimes, frameCosts)) readBackFailed = true;
  }
  Game::SetHooks(nullptr);
  UiGameLinks::Set(nullptr);
  if (hooks.HasRunFailed()) {
    std::fprintf(stderr, "game: level %s could not be run: %s\n", options.level.c_str(), hooks.GetRunFailure().c_str());
    return 1;
  }
  return readBackFailed || surfaceFailed ? 1 : 0;
}
