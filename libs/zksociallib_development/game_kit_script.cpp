/*
 * Builds a scripted GameKit from JSON text and picks which GameKit callers get. GetGameKit prefers
 * the host's; without one, its first call reads the script the environment variable names and
 * keeps the result in a single ScriptState. MakeScriptedGameKit turns the JSON into a kit and
 * touches no shared state. The mutex in ScriptState guards the kit, the version and the loaded
 * flag.
 */
#include "libs/zksociallib_development/game_kit_script.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "libs/zksociallib_development/sns_platform.h"
#include "libs/zkwebtools/json.h"
#include "host/host.h"
#include "host/regular_file.h"

namespace sociallib {

namespace {

constexpr size_t kMaxScriptBytes = 1u << 20;
constexpr char kDefaultSystemVersion[] = "6.0";

struct ScriptState {
  std::mutex mutex;
  bool loaded = false;
  std::unique_ptr<kovo::host::ScriptedGameKit> gameKit;
  std::string systemVersion;
};

// Created on first use and never destroyed, so a call made late in process exit still finds a live
// mutex.
ScriptState& State() {
  static ScriptState* state = new ScriptState;
  return *state;
}

// A missing member or one of another type reads as an empty string, so callers need no type check
// of their own.
std::string Text(const Json::Value& object, const char* name) {
  const Json::Value& value = object[name];
  return value.isString() ? value.asString() : std::string();
}

// A plain file of at most kMaxScriptBytes; a FIFO or device in its place is refused without
// blocking, a larger file before a byte is read.
bool ReadFile(const std::string& path, std::string* text, kovo::host::RegularFileError* refused) {
  return kovo::host::ReadRegularFile(path.c_str(), kMaxScriptBytes, text, refused);
}

}  // namespace

std::unique_ptr<kovo::host::ScriptedGameKit> MakeScriptedGameKit(const std::string& text, std::string* systemVersion,
                                                                 std::string* error) {
  zkwebtools::JsonReader reader;
  if (reader.parse(text) != zkwebtools::kResultOk || !reader.GetValue().isObject()) {
    *error = "the Game Center script is not a JSON object";
    return nullptr;
  }
  const Json::Value& root = reader.GetValue();
  auto gameKit = std::make_unique<kovo::host::ScriptedGameKit>(true);
  // A player with a non-empty id is signed in unless signedIn is the boolean false, in which case
  // neither call is made. Without a usable id, SetLocalPlayer(false) is called instead.
  const Json::Value& player = root["player"];
  if (player.isObject() && !Text(player, "id").empty()) {
    const bool signedIn = !root["signedIn"].isBool() || root["signedIn"].asBool();
    if (signedIn) gameKit->SignIn(Text(player, "id"), Text(player, "alias"));
  } else {
    gameKit->SetLocalPlayer(false);
  }
  std::vector<std::string> friends;
  // Looping over a missing list runs zero times, so each list is optional. An entry of the wrong
  // type is skipped and the rest are kept.
  for (const Json::Value& id : root["friends"]) {
    if (id.isString()) friends.push_back(id.asString());
  }
  gameKit->SetFriends(friends);
  std::vector<kovo::host::GameKitPlayer> players;
  for (const Json::Value& entry : root["players"]) {
    if (!entry.isObject()) continue;
    players.push_back({Text(entry, "id"), Text(entry, "alias"), entry["friend"].isBool() && entry["friend"].asBool()});
  }
  gameKit->SetPlayers(players);
  std::vector<kovo::host::GameKitAchievement> achievements;
  for (const Json::Value& entry : root["achievements"]) {
    if (entry.isObject()) achievements.push_back({Text(entry, "id"), entry["percent"].isNumeric() ? entry["percent"].asDouble() : 0.0});
  }
  gameKit->SetAchievements(achievements);
  std::vector<kovo::host::GameKitLeaderboard> leaderboards;
  for (const Json::Value& entry : root["leaderboards"]) {
    if (entry.isObject()) leaderboards.push_back({Text(entry, "category"), Text(entry, "title"), Text(entry, "group")});
  }
  gameKit->SetLeaderboards(leaderboards);
  std::vector<kovo::host::GameKitMatch> matches;
  for (const Json::Value& entry : root["matches"]) {
    if (entry.isObject()) matches.push_back({Text(entry, "id"), Text(entry, "data"), Text(entry, "participant")});
  }
  gameKit->SetMatches(matches);
  *systemVersion = Text(root, "systemVersion");
  if (systemVersion->empty()) *systemVersion = kDefaultSystemVersion;
  return gameKit;
}

kovo::host::GameKit* GetGameKit() {
  kovo::host::Host* host = GetHost();
  if (host != nullptr && host->GetGameKit() != nullptr) return host->GetGameKit();
  ScriptState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.loaded) {
    // Set before the read, so an unset variable or a refused or malformed script is not tried
    // again on later calls until ResetGameKitScriptForTests clears the flag.
    state.loaded = true;
    const char* path = std::getenv(kGameCenterScriptVariable);
    if (path == nullptr || *path == '\0') return nullptr;
    std::string text;
    std::string error;
    kovo::host::RegularFileError refused;
    if (!ReadFile(path, &text, &refused)) {
      std::fprintf(stderr, "Game Center script %s %s\n", path, kovo::host::DescribeRefusal(refused).c_str());
      return nullptr;
    }
    state.gameKit = MakeScriptedGameKit(text, &state.systemVersion, &error);
    if (state.gameKit == nullptr) std::fprintf(stderr, "Game Center script %s: %s\n", path, error.c_str());
  }
  return state.gameKit.get();
}

std::string GetScriptedSystemVersion() {
  // Loads the script if needed. It must come before the lock, because GetGameKit takes the same
  // non-recursive mutex and would deadlock under it.
  GetGameKit();
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().gameKit != nullptr ? State().systemVersion : std::string();
}

void ResetGameKitScriptForTests() {
  std::lock_guard<std::mutex> lock(State().mutex);
  // Destroys the scripted kit, so a pointer to it that GetGameKit returned earlier dangles from
  // here on.
  State().gameKit.reset();
  State().systemVersion.clear();
  State().loaded = false;
}

}  // namespace sociallib
