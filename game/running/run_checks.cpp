/*
 * Checks a run's command line against the disk and reports what is missing as one line on standard
 * error. ResolveCommandLinePaths has to come first, while the working folder is still the
 * caller's, because the other functions use the paths as they find them. CheckSurroundings then
 * looks at folders and files, and CheckRunNames searches the game data by file name through
 * FindDataFile and reads the configuration with ConfigHasQuest. The file system calls take an
 * error_code or sit behind one, so a path that cannot be read becomes a failed check.
 */
#include "game/running/run_checks.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <json/json.h>

#include "game/online/online_game_config.h"
#include "host/system_info.h"

namespace kovo::running {

namespace {

// A path of the command line made absolute against the caller's working folder: the game works
// in its resources folder, so a relative path would otherwise name a file there.
void ResolveAgainstCaller(std::string* path) {
  // An empty path means the option was not given and has to stay empty, since the later checks
  // test for that.
  if (path->empty() || path->front() == '/') return;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(*path, error);
  // Normalising works on the text alone: "../shots/./a.ppm" given in /work/run becomes
  // /work/shots/a.ppm. If the working folder cannot be read, the path stays as it was typed.
  if (!error) *path = absolute.lexically_normal().string();
}

}  // namespace

void ResolveCommandLinePaths(Options* options) {
  for (std::string* path : {&options->readBack, &options->readBackEach, &options->frameTimes,
                            &options->settings.resourcesFolder,
                            &options->settings.launchPayloadFile, &options->movie}) {
    ResolveAgainstCaller(path);
  }
}

bool MovieInsideData(const std::string& movie, const std::string& resources, std::string* directory,
                     std::string* file) {
  std::error_code error;
  // Both paths are made canonical, so links are followed: a link inside the data folder that leads
  // out of it counts as outside.
  const std::filesystem::path root = std::filesystem::weakly_canonical(resources, error);
  if (error) return false;
  const std::filesystem::path inside =
      std::filesystem::weakly_canonical(movie, error).lexically_relative(root);
  // The empty test has to precede the look at the first element. Paths are compared element by
  // element: against /data, /data/movies/a.mp4 gives movies/a.mp4 and passes, while /data2/a.mp4
  // gives ../data2/a.mp4 and is refused.
  if (error || inside.empty() || *inside.begin() == "..") return false;
  *directory = inside.parent_path().string();
  *file = inside.filename().string();
  return !file->empty();
}

int CheckSurroundings(const Options& options) {
  const std::string& resources = options.settings.resourcesFolder;
  std::error_code error;
  // The same error_code serves all these queries; its value is not read, as a failed query already
  // answers false.
  if (!resources.empty() && !std::filesystem::is_directory(resources, error)) {
    const bool exists = std::filesystem::exists(resources, error);
    std::fprintf(stderr, "game: the game data folder %s (--resources) %s\n", resources.c_str(),
                 exists ? "is not a folder" : "does not exist");
    return 1;
  }
  if (!options.readBack.empty()) {
    const std::filesystem::path folder = std::filesystem::path(options.readBack).parent_path();
    // A bare file name has an empty parent and passes, as it lies in the working folder.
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
    // The result of the creation is not used: it also reports false for a folder that was there
    // before, so the folder itself is tested.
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
  // Unlike the documents folder, this one is only warned about, and the run still gets 0.
  if (!kovo::platform::CanWriteFolder(caches, &reason)) {
    std::fprintf(stderr, "game: the caches folder %s cannot be written (%s); nothing is cached (%s moves it)\n",
                 caches, reason.c_str(), kovo::platform::kCachesDirVariable);
  }
  return 0;
}

namespace {

// The first file below the game data folder whose name passes the test (the game's mounts cover
// its sub-folders); empty when none does.
std::string FindDataFile(const std::string& resources, const std::function<bool(const std::string&)>& matches) {
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(resources, std::filesystem::directory_options::skip_permission_denied,
                                                   error);
  // An error from opening or advancing ends the walk, so a missing folder gives an empty result.
  // The order of the walk is unspecified: of two files that match, either may be returned.
  for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error) && matches(it->path().filename().string())) return it->path().string();
  }
  return std::string();
}

std::string Lowered(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether the game configuration's text lists the quest (ids compare without regard to case).
bool ConfigHasQuest(const std::string& configPath, const std::string& mission) {
  std::ifstream in(configPath, std::ios::binary);
  Json::Value root;
  Json::CharReaderBuilder reader;
  std::string errors;
  // The object test guards the lookup by name that follows, which JsonCpp does not allow on a list
  // or a string.
  if (!in || !Json::parseFromStream(reader, in, &root, &errors) || !root.isObject()) return false;
  // The quests are a list or an object of named members.
  const Json::Value& quests = root["quests"];
  if (!quests.isArray() && !quests.isObject()) return false;
  for (const Json::Value& quest : quests) {
    // An entry that is no object, or has no questId, yields a null value here, which isString
    // turns down.
    const Json::Value& id = quest.isObject() ? quest["questId"] : Json::Value();
    if (id.isString() && Lowered(id.asString()) == Lowered(mission)) return true;
  }
  return false;
}

}  // namespace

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
    // Part of the name is enough: "Track" accepts a file called qf_track.bliborlet, but not
    // qf_track.borlet.
    return lower.ends_with("bliborlet") && lower.find(library) != std::string::npos;
  };
  if (!library.empty() && FindDataFile(resources, isLibrary).empty()) {
    std::fprintf(stderr, "game: level %s could not be run: the game data %s has no library file %s (--libraries)\n",
                 options.level.c_str(), resources.c_str(), options.libraries.c_str());
    return 1;
  }
  // Either offline flag turns the quest check on; with neither, the quest is not checked here.
  if (options.mission.empty() || !(options.offline || options.settings.offline)) return 0;
  const std::string config = FindDataFile(resources, [](const std::string& name) {
    return Lowered(name) == Lowered(OnlineGameConfig::kFastCacheName);
  });
  // A configuration that is absent, unreadable or malformed ends in the same message as an unknown
  // quest.
  if (config.empty() || !ConfigHasQuest(config, options.mission)) {
    std::fprintf(stderr, "game: the game configuration has no quest %s (--mission)\n", options.mission.c_str());
    return 1;
  }
  return 0;
}

}  // namespace kovo::running
