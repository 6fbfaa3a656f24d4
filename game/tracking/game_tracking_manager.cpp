/*
 * Sits between the game and the event-tracking library: game hooks come in, facts are read through
 * data_, and finished events leave through sink_, which LibraryEventSink forwards to the library.
 * SetLinks and Configure belong before Init, since Init already reads the documents folder,
 * replays snapshots and reports the launch. After that Update runs the deferred work, while
 * OnPause and OnResume bracket time in the background. The JSON object state_ carries the session
 * number and other remembered values between runs, and methods that change it save it at once.
 * Snapshot files hold an event as an array of its id and values, so that the next Init can send
 * what a killed process could not.
 */
#include "game/tracking/game_tracking_manager.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "engine/core/log.h"
#include "engine/stream/atomic_file_stream.h"
#include "engine/stream/background_file_writer.h"
#include "engine/stream/file_system.h"
#include "game/tracking/event_builder.h"
#include "game/tracking/tracking_schema.h"
#include "libs/zkotv3/src/porting.h"
#include "libs/zkotv3/src/tracking_manager.h"

namespace kovo::tracking {
namespace {

// State and snapshot files are small; a bigger one is not ours.
constexpr uint32_t kMaxJsonFileBytes = 1u << 20;
// Depth limit handed to the parser together with the text of any file that LoadJsonData reads.
constexpr int kMaxJsonNesting = 16;
constexpr size_t kMaxFileNameBytes = 255;

constexpr int32_t kFirstFullLaunchTimer = 108491;
constexpr int32_t kWelcomeScreen = 111828;
constexpr int32_t kMissionSnapshotResult = 111518;
constexpr int32_t kFacebookNetwork = 4;
constexpr int32_t kGameCenterNetwork = 5;
constexpr int32_t kFacebookCode = 52009;
constexpr int32_t kGameCenterCode = 52010;
constexpr int32_t kInviteRequestType = 45;
constexpr int32_t kFacebookShareType = 104711;

// The section names of the menu sections 5 to 16; 15 and 16 add the selected car's name.
constexpr const char* kSectionNames[] = {"main_menu",  "map",    "mission", "gangs",  "profile", "boost",
                                         "car_dealer", "league", "event",   "friend", "upgrade", "customization"};
// Subtracted from a section number to index kSectionNames: section 7 gives index 2, "mission". The
// constant and the array must change together.
constexpr int32_t kFirstNamedSection = 5;
constexpr int32_t kFirstCarSection = 15;
// Counts the characters cut from the front of a mission name, so it must equal the length of that
// prefix.
constexpr size_t kMissionSectionPrefix = 6;  // "quest_"

}  // namespace

// --- Links -----------------------------------------------------------------------------------------

void LibraryEventSink::Send(const std::shared_ptr<zkotv3::EventParams>& event) {
  // Holding the shared pointer keeps the library object alive for the whole call, even if the
  // instance is released elsewhere meanwhile.
  const std::shared_ptr<zkotv3::TrackingManager> library = zkotv3::TrackingManager::GetInstance();
  if (library == nullptr || event == nullptr) return;
  const auto& values = event->values;
  // AddEvent is called with a fixed number of values, so positions past the event's own are filled
  // with the null value. An event with 3 values passes those at indexes 0 to 2 and nulls at 3 to
  // 39.
  auto at = [&](size_t index) -> const zkotv3::EventValue& {
    return index < values.size() ? values[index] : zkotv3::NullEventValue();
  };
  // Expands the indexes 0 to 39 into 40 separate arguments after the event type. A value at index
  // 40 or beyond would not be passed on, so the count here has to cover the longest event.
  [&]<size_t... Index>(std::index_sequence<Index...>) { library->AddEvent(event->type, at(Index)...); }
  (std::make_index_sequence<40>());
}

// Like the other forwarding methods here, does nothing while the library has no instance; the call
// is dropped, not queued.
void LibraryEventSink::OnLaunch(unsigned nki, const std::string& version, const std::string& schema) {
  if (const auto library = zkotv3::TrackingManager::GetInstance()) library->OnLaunch(nki, version, schema);
}

void LibraryEventSink::OnResume() {
  if (const auto library = zkotv3::TrackingManager::GetInstance()) library->OnResume();
}

void LibraryEventSink::OnPause() {
  if (const auto library = zkotv3::TrackingManager::GetInstance()) library->OnPause();
}

void LibraryEventSink::Update() {
  if (const auto library = zkotv3::TrackingManager::GetInstance()) library->Update();
}

// Counts from an arbitrary starting point, so only differences between two readings mean anything.
// Changing the device's date does not disturb it, which is why the loading timers use it.
double SystemTrackingClock::SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Gives the date in UTC, not in the player's time zone, because system_clock counts from the Unix
// epoch. The day can therefore change at an hour other than local midnight.
std::string SystemTrackingClock::Today() {
  const auto days = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const std::chrono::year_month_day date{days};
  char text[16];
  // Zero padding gives every part a fixed width, as in "2024-03-07", so dates of four-digit years
  // also sort correctly as text.
  std::snprintf(text, sizeof(text), "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

// --- Instance and life cycle -------------------------------------------------------------------------

GameTrackingManager& GameTrackingManager::GetInstance() {
  // Created on first use and not deleted, so code that runs during static destruction can still
  // reach it.
  static GameTrackingManager* instance = new GameTrackingManager();
  return *instance;
}

// A link can be replaced but not cleared through this method. The objects must outlive their use
// here, because only the raw pointers are kept.
void GameTrackingManager::SetLinks(TrackingGameData* data, TrackingEventSink* sink, TrackingClock* clock) {
  if (data != nullptr) data_ = data;
  if (sink != nullptr) sink_ = sink;
  if (clock != nullptr) clock_ = clock;
}

// Only stores the values; no file is read or moved. Calling it after Init leaves the loaded state_
// as it is but sends later saves to the new folder.
void GameTrackingManager::Configure(const std::string& documentsFolder, const std::string& certificateKey) {
  documentsFolder_ = documentsFolder;
  // DocumentPath joins folder and name without a separator, so the slash is added here: "docs"
  // becomes "docs/" and gives "docs/tracking.json". An empty folder stays empty and leaves the
  // bare file name.
  if (!documentsFolder_.empty() && documentsFolder_.back() != '/') documentsFolder_ += '/';
  certificateKey_ = certificateKey;
}

// Clears the values in memory only. The links, the folder, the key and the files on disk are kept,
// so a following Init reads the saved state again.
void GameTrackingManager::Reset() {
  state_ = Json::Value();
  loadingTimers_.clear();
  currentScreen_ = previousScreen_ = 0;
  externalScreenReported_ = false;
  purchaseCount_ = 0;
  facebookConnectPending_ = gameCenterConnectPending_ = false;
  firstLaunchTiming_ = false;
  welcomeScreenArmed_ = welcomeScreenReported_ = false;
  pendingEnergy_ = 0;
  friendListSent_ = false;
  activeNickname_ = "0";
}

// The order matters: the library is launched before any event is sent, old snapshots go out before
// the session number rises, and the new number is saved before this launch is tracked.
void GameTrackingManager::Init() {
  if (sink_ != nullptr) {
    sink_->OnLaunch(kNki, kGameVersion, GetEventSchema());
    sink_->OnResume();
  }
  LoadJsonData(kStateFile, state_);
  // A missing or unreadable file leaves state_ as it was, null after Reset, and a valid file may
  // hold an array or a number. Lookups by key need an object, so anything else is replaced by an
  // empty one.
  if (!state_.isObject()) state_ = Json::Value(Json::objectValue);

  // A snapshot a killed process left: the mission one first, then the race's, then the pre-race's.
  for (const char* file : {kMissionSnapshot, kRaceSnapshot, kPreRaceSnapshot}) {
    Json::Value stored;
    LoadJsonData(file, stored);
    // Null means that nothing was loaded, so the next file in order of preference is tried.
    if (stored.isNull()) continue;
    SendStoredEvent(stored);
    // Stops at the first snapshot that loads, even if SendStoredEvent refuses it, so at most one
    // of these three is sent for an interrupted race.
    break;
  }
  Json::Value tutorial;
  LoadJsonData(kTutorialSnapshot, tutorial);
  if (!tutorial.isNull()) SendStoredEvent(tutorial);
  // All four go, including those that were skipped or refused; otherwise a later launch would send
  // them as if they were new.
  for (const char* file : {kMissionSnapshot, kRaceSnapshot, kPreRaceSnapshot, kTutorialSnapshot}) RemoveDocument(file);

  const Json::Value& session = state_["session_id"];
  // Counts launches from 1: a stored 7 becomes 8. A missing value or one that is no integer starts
  // again at 1, and so does the largest 32-bit value, which could not be incremented without
  // overflow.
  state_["session_id"] =
      session.isInt() && session.asInt() < std::numeric_limits<int32_t>::max() ? session.asInt() + 1 : 1;
  SaveState();
  log::Print("GameTrackingManager: session %d\n", GetSessionId());

  TrackLaunch(true);
  // Starts the timer that Update stops once the first state after loading is active;
  // firstLaunchTiming_ marks it as running.
  TrackLoadingTime(kFirstFullLaunchTimer, true);
  firstLaunchTiming_ = true;
  if (data_ != nullptr) {
    // The callback captures this, so the manager must stay alive as long as the game data may call
    // it.
    data_->ListenToSocialRequests([this](bool success) { OnSocialRequestFinished(success); });
    if (data_->IsExternalScreenConnected()) {
      TrackPeripheral(true, "screen", 1);
    } else if (state_["HDMI_CONNECTED"].isBool() && state_["HDMI_CONNECTED"].asBool()) {
      // The saved state still says that a screen was connected, but none is attached now, so the
      // disconnection is reported at this launch.
      TrackPeripheral(false, "screen", 0);
    }
  }
}

// Meant to be called repeatedly, since sign-ins and the welcome screen are detected by polling.
// The library is updated even when there is no game data.
void GameTrackingManager::Update() {
  if (sink_ != nullptr) sink_->Update();
  if (data_ == nullptr) return;
  if (firstLaunchTiming_) {
    const std::string top = data_->GetTopStateName();
    // An empty name, the loading state or a state not yet active keeps the timer running. Clearing
    // the flag makes this stop happen once per Init.
    if (!top.empty() && top != "GS_Loading" && data_->IsTopStateActive()) {
      firstLaunchTiming_ = false;
      TrackLoadingTime(kFirstFullLaunchTimer, false);
    }
  }
  // Pairs each flag with its network by pointer, so that the loop can clear the member itself.
  const std::pair<bool*, int32_t> pending[] = {{&facebookConnectPending_, kFacebookNetwork},
                                               {&gameCenterConnectPending_, kGameCenterNetwork}};
  for (const auto& [flag, network] : pending) {
    if (!*flag || !data_->IsFrameworkReady()) continue;
    const NetworkUser user = data_->GetNetworkUser(network);
    // The load is requested once and its result is not awaited. user is a copy taken before the
    // request, so the connection is reported by a later Update at the earliest; until then the
    // flag stays set.
    if (!user.loadRequested && !user.loaded) data_->LoadNetworkUser(network);
    if (user.loaded) {
      TrackSocialConnect(true, network == kFacebookNetwork ? kFacebookCode : kGameCenterCode);
      *flag = false;
    }
  }
  if (welcomeScreenArmed_ && !welcomeScreenReported_ && data_->IsWelcomeScreenOnScreen()) {
    // Set even when the welcome screen is already current, so the check ends after one sighting
    // until ArmWelcomeScreen is called again.
    welcomeScreenReported_ = true;
    if (currentScreen_ != kWelcomeScreen) {
      previousScreen_ = currentScreen_;
      currentScreen_ = kWelcomeScreen;
      TrackVisitScreen();
    }
  }
}

// Saves whatever a kill in the background would lose. The final drain has to come after every
// write queued here, the mission snapshot included.
void GameTrackingManager::OnPause() {
  if (data_ != nullptr && data_->GetTopStateName() == "GS_GamePlay") {
    Json::Value snapshot(Json::arrayValue);
    // With an array passed in, the event is collected for the snapshot file. An array left empty
    // means there is nothing to save.
    TrackMissionPlayed(kMissionSnapshotResult, &snapshot);
    if (snapshot.size() > 0) SaveJsonData(kMissionSnapshot, snapshot);
  }
  if (data_ != nullptr) data_->SetContentPacksPaused(true);
  const double now = clock_ != nullptr ? clock_->SteadySeconds() : 0;
  for (auto& [id, timer] : loadingTimers_) {
    // Banks the time run so far. A timer started at 100 and paused at 130 gains 30 seconds; the
    // maximum with zero keeps a clock reading below the start from reducing the total.
    timer.accumulated += std::max(0.0, now - timer.start);
    // Moving the start forward keeps a second pause without a resume from counting the same span
    // twice.
    timer.start = now;
  }
  if (sink_ != nullptr) sink_->OnPause();
  // A paused game may be killed without a word: its files are on the disk before the pause ends.
  stream::BackgroundFileWriter::Get().Drain();
}

void GameTrackingManager::OnResume() {
  // The process survived the pause, so the snapshot is no longer needed; left in place, the next
  // Init would send it.
  RemoveDocument(kMissionSnapshot);
  if (sink_ != nullptr) sink_->OnResume();
  TrackLaunch(false);
  if (data_ != nullptr) {
    const MainPlayer player = data_->GetMainPlayer();
    if (player.exists && player.loaded) TrackFederationConnect(true);
    data_->SetContentPacksPaused(false);
    const bool attached = data_->IsExternalScreenConnected();
    // Compares with the last reported connection, so a screen that did not change during the pause
    // causes no event.
    if (attached != externalScreenReported_) TrackPeripheral(attached, "screen", attached ? 1 : 0);
  }
  const double now = clock_ != nullptr ? clock_->SteadySeconds() : 0;
  // Restarts each timer from now, which leaves the time in the background out. Paused at 130 and
  // resumed at 500, the 370 seconds between are not counted, while accumulated keeps the earlier
  // part.
  for (auto& [id, timer] : loadingTimers_) timer.start = now;
}

// --- Files -----------------------------------------------------------------------------------------------

bool GameTrackingManager::IsAcceptedFileName(std::string_view name) {
  if (name.empty() || name.size() > kMaxFileNameBytes || name == "." || name == "..") return false;
  // Refuses two dots anywhere, so a name such as "a..b" is turned down as well.
  if (name.find("..") != std::string_view::npos) return false;
  for (const char c : name) {
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
    // negative and fall below 0x20. NUL is caught by the same comparison.
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::string GameTrackingManager::DocumentPath(const char* fileName) const { return documentsFolder_ + fileName; }

void GameTrackingManager::RemoveDocument(const char* fileName) {
  // Removed by the background writer, after any write of it handed before (which would otherwise
  // bring it back): the race's frames that remove a snapshot never wait for the disk.
  stream::BackgroundFileWriter::Get().Remove(DocumentPath(fileName));
}

// Writes to out only on success, so callers keep their previous value on any failure. A file that
// cannot be opened returns false quietly, while a refused name, a refused file or invalid JSON is
// logged.
bool GameTrackingManager::LoadJsonData(const char* fileName, Json::Value& out) {
  if (fileName == nullptr || !IsAcceptedFileName(fileName)) {
    log::Print("GameTrackingManager: refused to read the file name \"%s\"\n", fileName != nullptr ? fileName : "");
    return false;
  }
  stream::AtomicFileStream file(String(DocumentPath(fileName).c_str()), stream::AtomicFileStream::kModeRead,
                                stream::AtomicFileStream::kPathAsGiven);
  // A file beyond the bound is refused before a byte of it is read.
  file.SetMaxLoadBytes(kMaxJsonFileBytes);
  if (file.Open() == 0) {
    if (file.WasRefused()) log::Warning("tracking: %s is no file of at most %u bytes; it is not read", fileName, kMaxJsonFileBytes);
    return false;
  }
  const uint32_t size = file.GetSize();
  if (size == 0) {
    file.Close();
    return false;
  }
  const char* text = static_cast<const char*>(file.Lock(size));
  Json::Value parsed;
  // Parses into a local value, so a failure halfway cannot leave out partly filled. The text
  // belongs to the locked stream, so Unlock has to wait until parsing is done.
  const bool ok = text != nullptr && zkwebtools::ParseJsonText(text, text + size, &parsed, kMaxJsonNesting);
  file.Unlock();
  file.Close();
  if (!ok) {
    log::Print("GameTrackingManager: %s is not valid JSON\n", fileName);
    return false;
  }
  out = std::move(parsed);
  return true;
}

// Returns without waiting for the disk, so true does not mean that the data has been stored yet.
// OnPause drains the writer for the moment when that matters.
bool GameTrackingManager::SaveJsonData(const char* fileName, const Json::Value& value) {
  if (fileName == nullptr || !IsAcceptedFileName(fileName)) {
    log::Print("GameTrackingManager: refused to write the file name \"%s\"\n", fileName != nullptr ? fileName : "");
    return false;
  }
  const std::string text = zkwebtools::CompactJson(value);
  stream::AtomicFileStream file(String(DocumentPath(fileName).c_str()), stream::AtomicFileStream::kModeWrite,
                                stream::AtomicFileStream::kPathAsGiven);
  // Written and synced by the background writer: the tracking's saves come in the race's frames.
  file.SetWriteBehind(true);
  if (file.Open() == 0) return false;
  if (file.Write(text.data(), static_cast<uint32_t>(text.size())) != static_cast<int32_t>(text.size())) {
    // A short write would leave cut-off JSON, so the content is discarded rather than closed as a
    // finished file.
    file.Discard();
    return false;
  }
  file.Close();
  return !file.HasFailed();
}

bool GameTrackingManager::SaveState() { return SaveJsonData(kStateFile, state_); }

int32_t GameTrackingManager::GetSessionId() const {
  // Called before Init, state_ may be null, so the shared null value stands in and the result is
  // 0. In this const method the lookup does not insert a missing key.
  const Json::Value& session = state_.isObject() ? state_["session_id"] : Json::Value::nullSingleton();
  return session.isInt() ? session.asInt() : 0;
}

// Checks a stored array against the schema and rebuilds the event from it. Sending comes last, so
// a refusal at any element sends nothing. True means that the array was valid, even when there is
// no sink to take it.
bool GameTrackingManager::SendStoredEvent(const Json::Value& array) {
  auto refuse = [](const char* why) {
    log::Print("GameTrackingManager: a stored event is dropped (%s)\n", why);
    return false;
  };
  if (!array.isArray() || array.empty()) return refuse("not an array");
  const Json::Value& id = array[0];
  if (!id.isInt()) return refuse("its id is not an integer");
  const int32_t count = GetSchemaParameterCount(id.asInt());
  if (count < 0) return refuse("its id is not an event of the schema");
  // The array holds the id plus one element per parameter: an event with 3 parameters needs
  // exactly 4 elements. A snapshot stored under a schema with another count is dropped here.
  if (array.size() != static_cast<Json::ArrayIndex>(count) + 1) return refuse("its value count is not the event's");
  auto params = std::make_shared<zkotv3::EventParams>(id.asInt());
  for (Json::ArrayIndex index = 1; index < array.size(); ++index) {
    const Json::Value& value = array[index];
    if (value.isString()) {
      params->values.emplace_back(value.asString());
    } else if (value.isBool()) {
      params->values.emplace_back(static_cast<int>(value.asBool() ? 1 : 0));
    } else if (value.isInt()) {
      // Must be tested before isDouble, which also accepts integers in JsonCpp and would turn them
      // into floats.
      params->values.emplace_back(static_cast<int>(value.asInt()));
    } else if (value.isIntegral()) {
      // Reached only by integers that failed isInt, such as 3000000000. They are refused here,
      // because the next test would accept them and round them to a float.
      return refuse("an integer beyond 32 bits");
    } else if (value.isDouble() && std::isfinite(value.asDouble())) {
      params->values.emplace_back(static_cast<float>(value.asDouble()));
    } else {
      return refuse("a value that is no string, boolean or number");
    }
  }
  if (sink_ != nullptr) sink_->Send(params);
  return true;
}

void GameTrackingManager::Send(const EventBuilder& event) {
  if (sink_ != nullptr) sink_->Send(event.ToParams());
}

void GameTrackingManager::SendEvent(const std::shared_ptr<zkotv3::EventParams>& event) {
  if (sink_ != nullptr && event != nullptr) sink_->Send(event);
}

// --- Screens and sections ----------------------------------------------------------------------------

void GameTrackingManager::OnVisitScreen(int32_t screenId) {
  constexpr int32_t kTimedScreen = 111829;
  constexpr int32_t kTimedScreenTimer = 108494;
  if (screenId == currentScreen_) return;
  previousScreen_ = currentScreen_;
  currentScreen_ = screenId;
  TrackVisitScreen();
  if (screenId == kTimedScreen) {
    TrackLoadingTime(kTimedScreenTimer, true);
    TrackLoadingTime(kTimedScreenTimer, false);
  }
}

// Goes through OnVisitScreen, so the two screens swap and the return is tracked as a visit. From
// screen 20 with 10 before it, one call leads to 10 and a second one back to 20.
void GameTrackingManager::ReturnToPreviousScreen() { OnVisitScreen(previousScreen_); }

// Saves the current and previous screen so that a purchase completed later, even after a restart,
// can be tied to the place of the click. An unchanged pair skips the write to disk.
void GameTrackingManager::RememberIAPClickLocation() {
  if (!state_.isObject()) state_ = Json::Value(Json::objectValue);
  const Json::Value& location = state_["CLICK_IAP_PURCHASE_LOCATION"];
  const Json::Value& redirection = state_["CLICK_IAP_REDIRECTION"];
  if (location.isInt() && location.asInt() == currentScreen_ && redirection.isInt() &&
      redirection.asInt() == previousScreen_) {
    return;
  }
  state_["CLICK_IAP_PURCHASE_LOCATION"] = currentScreen_;
  state_["CLICK_IAP_REDIRECTION"] = previousScreen_;
  SaveState();
}

void GameTrackingManager::LogSection(bool enter, const std::string& section) {
  if (data_ == nullptr) return;
  if (enter) {
    data_->EnterSection(section);
  } else {
    data_->ExitSection(section);
  }
}

// Sections 0 to 4 are passed on by number, 5 to 16 by name, and other numbers are ignored.
void GameTrackingManager::OnSection(bool enter, int32_t section) {
  if (section >= 0 && section < kFirstNamedSection) {
    if (data_ == nullptr) return;
    if (enter) {
      data_->EnterSection(section);
    } else {
      data_->ExitSection(section);
    }
    return;
  }
  const int32_t named = section - kFirstNamedSection;
  if (named < 0 || named >= static_cast<int32_t>(std::size(kSectionNames))) return;
  const std::string name = kSectionNames[named];
  LogSection(enter, name);
  // Car sections are logged twice, first in general and then for the car: section 15 gives
  // "upgrade" and then "upgrade_" followed by the selected car's name.
  if (section >= kFirstCarSection)
    LogSection(enter, name + "_" + (data_ != nullptr ? data_->GetSelectedCarName() : ""));
}

void GameTrackingManager::OnEnterSection(int32_t section) { OnSection(true, section); }
void GameTrackingManager::OnExitSection(int32_t section) { OnSection(false, section); }

void GameTrackingManager::OnEnterMissionSection(const std::string& name) {
  // Replaces the prefix by position without comparing its text, so callers must pass names that
  // begin with it: "quest_harbor" becomes "mission_harbor". A name of six characters or fewer has
  // nothing left after the cut and is ignored.
  if (name.size() > kMissionSectionPrefix) LogSection(true, "mission_" + name.substr(kMissionSectionPrefix));
}

void GameTrackingManager::OnExitMissionSection(const std::string& name) {
  if (name.size() > kMissionSectionPrefix) LogSection(false, "mission_" + name.substr(kMissionSectionPrefix));
}

void GameTrackingManager::OnFacebookShare(int32_t location) { TrackShare(location, kFacebookShareType, kFacebookCode); }
void GameTrackingManager::OnVexmoorConnect(int32_t section) { TrackVexmoorConnect(section); }

// Clearing the reported flag lets Update report the welcome screen again, even if it was seen
// after an earlier arming.
void GameTrackingManager::ArmWelcomeScreen() {
  welcomeScreenArmed_ = true;
  welcomeScreenReported_ = false;
}

void GameTrackingManager::DisarmWelcomeScreen() { welcomeScreenArmed_ = welcomeScreenReported_ = false; }

// --- Social sign-in -------------------------------------------------------------------------------------

void GameTrackingManager::OnFacebookLoginChanged(bool signedIn) {
  if (data_ == nullptr || !data_->GetMainPlayer().loaded) return;
  if (signedIn) {
    // The user's data may not be loaded yet at sign-in, so only the flag is set and Update sends
    // the event once it is.
    facebookConnectPending_ = true;
    return;
  }
  const ActiveSocialRequest request = data_->GetActiveSocialRequest();
  if (request.exists && !request.flag) TrackSocialConnect(false, kFacebookCode);
}

// Remembers the last user id across runs, so a sign-in that arrives before the player is loaded
// counts only if the user changed. Signing out stores an empty id, after which the same user
// signing in again counts as a change.
void GameTrackingManager::OnGameCenterLoginChanged(bool signedIn) {
  if (data_ == nullptr) return;
  const std::string id = signedIn ? data_->GetNetworkUser(kGameCenterNetwork).id : std::string();
  if (!state_.isObject()) state_ = Json::Value(Json::objectValue);
  const char* kLastUser = "CONNECT_TO_SOCIAL_NETWORK__LAST_GC_USERID";
  const std::string stored = state_[kLastUser].isString() ? state_[kLastUser].asString() : std::string();
  const bool playerLoaded = data_->GetMainPlayer().loaded;
  if (signedIn) {
    if (playerLoaded || id != stored) gameCenterConnectPending_ = true;
  } else if (playerLoaded) {
    const ActiveSocialRequest request = data_->GetActiveSocialRequest();
    if (request.exists && !request.flag) TrackSocialConnect(false, kGameCenterCode);
  }
  // Compared and saved last, because the decisions above need the id from before this call.
  if (id != stored) {
    state_[kLastUser] = id;
    SaveState();
  }
}

void GameTrackingManager::OnSocialRequestFinished(bool success) {
  if (!success || data_ == nullptr) return;
  const ActiveSocialRequest request = data_->GetActiveSocialRequest();
  // Other kinds of request share this callback, so anything but a successful invitation request
  // ends here.
  if (!request.exists || request.type != kInviteRequestType) return;
  const int32_t code = request.network == kFacebookNetwork     ? kFacebookCode
                       : request.network == kGameCenterNetwork ? kGameCenterCode
                                                               : 0;
  TrackInvites(request.userIds, code);
}

const char* GameTrackingManager::GetMacAddressText() {
  // Kept in a member so that the returned pointer outlives this call; it is valid until the next
  // call replaces the text.
  macAddress_ = zkotv3::Porting::GetMacAddress();
  return macAddress_.c_str();
}

// --- Parameter sources ---------------------------------------------------------------------------------

int32_t GameTrackingManager::GetProgressIndex() {
  constexpr const char* kKey = "last_known_getaway_quest_completed_count";
  if (!state_.isObject()) state_ = Json::Value(Json::objectValue);
  const Json::Value& stored = state_[kKey];
  if (data_ != nullptr && data_->GetMainPlayer().loaded) {
    const int32_t count = data_->CountCompletedGetaways();
    if (!stored.isInt() || stored.asInt() != count) {
      state_[kKey] = count;
      SaveState();
    }
    return count;
  }
  return stored.isInt() ? stored.asInt() : 0;
}

std::string GameTrackingManager::GetActiveNickname() {
  if (data_ == nullptr) return activeNickname_;
  const NetworkUser gameCenter = data_->GetNetworkUser(kGameCenterNetwork);
  const NetworkUser facebook = data_->GetNetworkUser(kFacebookNetwork);
  // A network that is not signed in does not hold this up; one that is signed in but not loaded
  // does, and so does a player not yet loaded.
  const bool waiting = (gameCenter.loggedIn && !gameCenter.loaded) || (facebook.loggedIn && !facebook.loaded) ||
                       !data_->GetMainPlayer().loaded;
  if (waiting) {
    // While waiting, the nickname in the saved state is preferred, then the last one obtained in
    // this process, which starts as "0".
    if (state_.isObject() && state_.isMember("INGAME_NICKNAME_ACTIVE") && state_["INGAME_NICKNAME_ACTIVE"].isString()) {
      return state_["INGAME_NICKNAME_ACTIVE"].asString();
    }
    return activeNickname_;
  }
  activeNickname_ = data_->GetSocialCredential();
  return activeNickname_;
}

std::string GameTrackingManager::GetCredentialName() {
  if (data_ == nullptr) return std::string();
  const MainPlayer player = data_->GetMainPlayer();
  // The player's own name wins, then the name of the account type, and last the name under account
  // type 19.
  if (!player.userName.empty()) return player.userName;
  std::string name = data_->GetAccountUserName(player.accountType);
  if (name.empty()) name = data_->GetAccountUserName(19);
  return name;
}

int32_t GameTrackingManager::GetCredentialTypeCode() {
  return GetCredentialTypeCodeOf(data_ != nullptr ? data_->GetMainPlayer().accountType : 19);
}

namespace {

// The account type of a credential's type name and its user id.
std::pair<int32_t, std::string> SplitCredential(const std::string& credential) {
  const size_t colon = credential.find(':');
  if (colon == std::string::npos) return {19, std::string()};
  const std::string type = credential.substr(0, colon);
  int32_t account = 19;
  if (GameTrackingManager::EqualsIgnoringAsciiCase(type, "facebook")) account = 0;
  if (GameTrackingManager::EqualsIgnoringAsciiCase(type, "gamecenter")) account = 13;
  return {account, credential.substr(colon + 1)};
}

}  // namespace

std::string GameTrackingManager::GetPreferredCredentialName() {
  if (data_ == nullptr) return std::string();
  const MainPlayer player = data_->GetMainPlayer();
  // The wanted type is the outer loop, so Facebook wins wherever it stands in the list:
  // "gamecenter:G7" followed by "facebook:42" returns "42". Without either, the general credential
  // name is used.
  for (const int32_t wanted : {0, 13}) {
    for (const std::string& credential : player.credentials) {
      const auto [account, uid] = SplitCredential(credential);
      if (account == wanted) return uid;
    }
  }
  return GetCredentialName();
}

int32_t GameTrackingManager::GetPreferredCredentialTypeCode() {
  if (data_ == nullptr) return GetCredentialTypeCodeOf(19);
  const MainPlayer player = data_->GetMainPlayer();
  // Must search in the same order as GetPreferredCredentialName, so that the name and the type
  // code of an event describe the same credential.
  for (const int32_t wanted : {0, 13}) {
    for (const std::string& credential : player.credentials) {
      if (SplitCredential(credential).first == wanted) return GetCredentialTypeCodeOf(wanted);
    }
  }
  return GetCredentialTypeCode();
}

// Gives 0 unless a mission was completed with coins earned, and also for the "Daily Run" chain. A
// completed mission without a quest reward has no thresholds to compare with and counts as 1.
int32_t GameTrackingManager::GetStarsEarned() {
  if (data_ == nullptr) return 0;
  const MissionFacts facts = data_->GetMissionFacts();
  if (facts.state != MissionState::kCompleted || facts.coinsEarned == 0) return 0;
  if (facts.chainName == "Daily Run") return 0;
  if (!facts.hasQuestReward) return 1;
  // The higher threshold is tested first. With 100 for two stars and 150 for three, 160 coins
  // including the speed bonus give 3, 120 give 2 and 80 still give 1.
  if (facts.coinsWithSpeedBonus >= facts.objAmount3) return 3;
  if (facts.coinsWithSpeedBonus >= facts.objAmount2) return 2;
  return 1;
}

// Returns the code of the first step not yet recorded, so the steps must be tested in tutorial
// order; 0 means that all three are done. Without game data the answer is the same as for a
// tutorial not started.
int32_t GameTrackingManager::GetTutorialProgressCode() {
  if (data_ == nullptr) return 164598;
  if (!data_->IsTutorialStepRecorded("Tutorial_step_1")) return 164598;
  if (!data_->IsTutorialStepRecorded("Tutorial_step_1_1")) return 164599;
  if (!data_->IsTutorialStepRecorded("Tutorial_step_1_2")) return 164600;
  return 0;
}

}  // namespace kovo::tracking
