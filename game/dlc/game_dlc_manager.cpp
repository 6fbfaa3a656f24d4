/*
 * Copies content packs from a source folder into an install folder on one worker thread, installs
 * them by renaming, and makes them readable through a stream mount. A request enters queue_, the
 * worker moves it through running_ to pending_, and InstallPack takes it from there; mutex_ guards
 * these lists, the status and the waiting reports. Configure has to name the folders before
 * downloads are accepted. The worker does not call tracking itself but leaves closures that
 * SendReports runs on the caller's thread. Avatars take a separate path: completed online
 * downloads are parked in a shared answer list until Update hands them to their requesters.
 */
#include "game/dlc/game_dlc_manager.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/core/log.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_mgr.h"
#include "game/tracking/game_tracking_manager.h"
#include "libs/orlet/database.h"
#include "libs/ostrum/source/OstrumImplementation/ostrum_lyrra.h"
#include "libs/ostrum/source/ostrum.h"
#include "host/atomic_write.h"
#include "host/regular_file.h"

namespace kovo::dlc {

namespace {
namespace fs = std::filesystem;

// The extension carries a pack's state across restarts: with this one it is downloaded and
// waiting, with kLibraryExtension it is installed.
constexpr const char* kDownloadedExtension = ".pack";

// Made by the first GetInstance and freed by DestroyInstance. Find returns it as it is, null
// included, without creating one.
GameDLCManager* g_instance = nullptr;

// ASCII letters, digits and underscore. Without dots and slashes a pack name can carry neither a
// folder part nor an extension when it is joined into a path.
bool IsPackChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Gives -1 for a missing file, a folder or an error. An empty file gives 0, so callers choose
// between ">= 0" for existence and "> 0" for content.
int64_t FileSize(const std::string& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return -1;
  const uintmax_t size = fs::file_size(path, error);
  return error ? -1 : static_cast<int64_t>(size);
}

tracking::GameTrackingManager& Tracking() { return tracking::GameTrackingManager::GetInstance(); }

// Whole seconds, saturated at the 32-bit limit.
int32_t WholeSeconds(double seconds) {
  // Written as a negation so that NaN, which fails every comparison, also ends as 0 instead of
  // reaching the cast.
  if (!(seconds > 0)) return 0;
  if (seconds >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(seconds);
}

// Rounds down and stays within 0 to 100: 199 of 200 gives 19900 / 200 = 99, so 100 appears only
// when the part reaches the whole. An unknown whole of 0 gives 0.
int32_t Percent(int64_t part, int64_t whole) {
  if (whole <= 0 || part <= 0) return 0;
  if (part >= whole) return 100;
  return static_cast<int32_t>(part * 100 / whole);
}

// An avatar name from the online side names one file of the content folder: no folder part, no
// "." or "..", no zero byte.
bool IsAvatarFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the zero byte in the set; built from the literal alone, the string
  // would end before it.
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool IsCarPack(const String& pack) { return pack.View().starts_with("car_"); }

// Takes no lock; callers hold mutex_ while they pass queue_.
bool Contains(const std::deque<String>& list, const String& pack) {
  for (const String& entry : list) {
    if (entry == pack) return true;
  }
  return false;
}
}  // namespace

GameDLCManager& GameDLCManager::GetInstance() {
  if (g_instance == nullptr) g_instance = new GameDLCManager();
  return *g_instance;
}

void GameDLCManager::DestroyInstance() {
  delete g_instance;
  g_instance = nullptr;
}

// The observer is cleared first so that the asset manager cannot call into a half-destroyed
// object. The worker is joined before the members it uses go away.
GameDLCManager::~GameDLCManager() {
  if (assets_ != nullptr) assets_->SetObserver(nullptr);
  StopWorker();
  if (mount_ != nullptr) stream::StreamMgr::GetInstance().Unmount(mount_);
}

GameDLCManager* GameDLCManager::Find() { return g_instance; }

// Lower-cases and turns blanks and hyphens into underscores: "Neon Fox-2" becomes
// "car_neon_fox_2". Any other character outside the pack alphabet makes the result empty, which
// IsPackName then refuses.
String GameDLCManager::GetCarPackName(const String& carName) {
  std::string pack = "car_";
  for (char c : carName.View()) {
    if (c == ' ' || c == '-') c = '_';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    pack += c;
  }
  if (!IsPackName(pack)) return String();
  return String(std::string_view(pack));
}

// Unlike the pack name, this drops blanks and hyphens: "Neon Fox-2" becomes "car_neonfox2". Other
// characters pass through unchecked.
String GameDLCManager::GetCarLibraryName(const String& carId) {
  std::string library = "car_";
  for (char c : carId.View()) {
    if (c == ' ' || c == '-') continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    library += c;
  }
  return String(std::string_view(library));
}

bool GameDLCManager::IsPackName(std::string_view pack) {
  if (pack.empty()) return false;
  for (char c : pack) {
    if (!IsPackChar(c)) return false;
  }
  return true;
}

// May be called again to change folders. The worker is joined first because it reads both folder
// paths without a lock; the next accepted download starts a new one.
void GameDLCManager::Configure(const std::string& sourceFolder, const std::string& installFolder) {
  StopWorker();
  stream::StreamMgr& streams = stream::StreamMgr::GetInstance();
  if (mount_ != nullptr) streams.Unmount(mount_);
  mount_.reset();
  sourceFolder_ = sourceFolder;
  installFolder_ = installFolder;
  if (assets_ != nullptr) assets_->SetAssetSource(sourceFolder_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Waiting requests are dropped, and a run still open is closed without an end report.
    queue_.clear();
    pending_.clear();
    running_ = String();
    runningProgress_ = {};
    status_ = kStatusReady;
    stopping_ = false;
    runActive_ = false;
  }
  // With no install folder there is no mount, and downloads and installs are refused from here on.
  if (installFolder_.empty()) return;
  std::error_code error;
  fs::create_directories(installFolder_, error);
  if (error) {
    log::Print("GameDLCManager: cannot make the install folder %s: %s", installFolder_.c_str(), error.message().c_str());
    return;
  }
  // Packs downloaded before and not installed stay pending.
  for (const fs::directory_entry& entry : fs::directory_iterator(installFolder_, error)) {
    const fs::path& path = entry.path();
    // The stem is checked as well, so a stray file whose name could not have been requested is not
    // offered for installing.
    if (path.extension() == kDownloadedExtension && IsPackName(path.stem().string())) {
      pending_.push_back(String(std::string_view(path.stem().string())));
    }
  }
  mount_ = streams.Mount(String(std::string_view(installFolder_)), String("*"));
}

bool GameDLCManager::LoadLibraryFromStream(stream::IStream* stream, const String& label) {
  orlet::Database* database = orlet::Database::GetInstance();
  if (database == nullptr || stream == nullptr) {
    log::Print("GameDLCManager: no database or stream to load library %s", label.c_str());
    return false;
  }
  const double started = Now();
  // A factory set on the manager takes precedence over the database's own.
  orlet::EntityFactory* factory = factory_ != nullptr ? factory_ : database->GetEntityFactory();
  if (!database->AddLibraries(stream, factory, label.c_str())) return false;
  // The passes skip what was initialised and started before.
  uint32_t cursor = 0;
  // All entities are initialised before the first is started, so starting code can count on
  // initialised neighbours. The cursor goes back to 0 because each pass walks from the beginning.
  database->InitStep(cursor, 0);
  cursor = 0;
  database->StartStep(cursor, 0);
  // Sends what the worker left behind first, so that earlier copy reports precede this loading
  // time.
  SendReports();
  Tracking().TrackLoadingTime(kLoadTimer, false, WholeSeconds(Now() - started));
  return true;
}

void GameDLCManager::SetClock(std::function<double()> steadySeconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = std::move(steadySeconds);
}

// Must not lock mutex_: WorkerLoop and ClearPendingRequests call it while holding that
// non-recursive mutex. The values are meant for differences; a steady clock has no fixed relation
// to the date.
double GameDLCManager::Now() const {
  if (clock_) return clock_();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The caller holds mutex_. A report runs later and on another thread, so it has to capture copies,
// not references to run fields.
void GameDLCManager::QueueReport(std::function<void()> report) { reports_.push_back(std::move(report)); }

// Swaps the list out under the lock and calls the reports without it, so a slow report does not
// stall the worker and one that calls back into the manager does not deadlock.
void GameDLCManager::SendReports() {
  std::vector<std::function<void()>> reports;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reports.swap(reports_);
  }
  for (const std::function<void()>& report : reports) report();
}

// Avatars downloaded online reach their requesters only through this call, and on the thread that
// makes it.
void GameDLCManager::Update() {
  SendReports();
  ApplyOnlineAvatars();
}

// The run ends: its share of copies that finished, failed when any did not.
void GameDLCManager::EndRun(double ended) {
  // Called with mutex_ held. ClearPendingRequests may come here when no run is open, and then
  // there is nothing to report.
  if (!runActive_) return;
  runActive_ = false;
  const int32_t failures = runFailures_;
  // With four copies and one failure this is 75, reported together with the failed state. The
  // values are copied into locals because the next run may reset the fields before the report is
  // sent.
  const int32_t progress = Percent(runCopies_ - runFailures_, runCopies_);
  const int32_t seconds = WholeSeconds(ended - runStart_);
  const bool cars = runOfCars_;
  QueueReport([failures, progress, seconds, cars] {
    Tracking().TrackContentDownloaded(failures > 0 ? 1 : 0, progress, failures > 0 ? kDownloadFailed : kDownloadFinished,
                                      seconds, cars);
  });
}

std::string GameDLCManager::SourcePath(const String& pack) const {
  return sourceFolder_ + "/" + pack.ToStdString() + kLibraryExtension;
}

std::string GameDLCManager::InstallPath(const String& pack, const char* extension) const {
  return installFolder_ + "/" + pack.ToStdString() + extension;
}

// Looks for the installed extension only, so a pack that is downloaded but still pending does not
// count.
bool GameDLCManager::IsPackInstalled(const String& pack) const {
  if (!IsPackName(pack.View()) || installFolder_.empty()) return false;
  return FileSize(InstallPath(pack, kLibraryExtension)) >= 0;
}

// Wider than IsPackInstalled: a library found in any other mounted stream counts too, whether or
// not it was downloaded here.
bool GameDLCManager::IsAssetInstalled(const String& asset) const {
  if (!IsPackName(asset.View())) return false;
  if (IsPackInstalled(asset)) return true;
  const std::string library = std::string(asset.View()) + kLibraryExtension;
  return stream::StreamMgr::GetInstance().Exists(String(library.c_str()));
}

// Works in two stages over repeated calls: the first queues the download, a later one installs the
// finished pack. True can therefore mean no more than "queued".
bool GameDLCManager::RequestAsset(const String& asset) {
  if (IsAssetComplete(asset)) return InstallPack(asset);
  return RequestDownload(asset) == 1;
}

// Live byte counts exist for the running pack only. Otherwise the total comes from the source file
// and downloaded is either 0 or all of it; with no source file both are 0, even for an installed
// pack.
PackProgress GameDLCManager::GetPackProgress(const String& pack) {
  PackProgress progress;
  if (!IsPackName(pack.View())) return progress;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The lock ends with this block because IsAssetComplete below takes the same mutex.
    if (running_ == pack) return runningProgress_;
  }
  const int64_t size = sourceFolder_.empty() ? -1 : FileSize(SourcePath(pack));
  progress.total = size > 0 ? size : 0;
  if (IsAssetComplete(pack) || IsPackInstalled(pack)) progress.downloaded = progress.total;
  return progress;
}

// Being online here means that the source folder exists; no network is involved.
bool GameDLCManager::IsOnline() const {
  std::error_code error;
  return !sourceFolder_.empty() && fs::is_directory(sourceFolder_, error);
}

String GameDLCManager::GetRunningPack() {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

bool GameDLCManager::IsBusy() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !queue_.empty() || !running_.IsEmpty();
}

// The ready bit is masked out while a pack is queued or running, whatever status_ holds, so
// failure bits can be read during a run.
int GameDLCManager::GetStatus() {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool busy = !queue_.empty() || !running_.IsEmpty();
  return busy ? (status_ & ~kStatusReady) : status_;
}

// Failure bits stay set across runs until they are cleared here or by Configure.
void GameDLCManager::ResetStatusFlag(int flag) {
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = (status_ & ~flag) | kStatusReady;
}

// An unknown size or a failed query of the disk answers true: only a known shortage blocks, and
// RequestDownload refuses missing packs by itself.
bool GameDLCManager::HasSpaceFor(const String& pack) {
  const int64_t required = GetRequiredSpace(pack);
  if (required < 0) return true;
  int64_t available = 0;
  if (freeSpace_) {
    available = freeSpace_();
  } else {
    std::error_code error;
    const fs::space_info space = fs::space(installFolder_.empty() ? "." : installFolder_, error);
    if (error) return true;
    available = static_cast<int64_t>(space.available);
  }
  return available >= required;
}

int64_t GameDLCManager::GetRequiredSpace(const String& pack) const {
  if (!IsPackName(pack.View()) || sourceFolder_.empty()) return -1;
  const int64_t size = FileSize(SourcePath(pack));
  // A pack of 10 MiB asks for 21 MiB: twice its size plus one MiB.
  return size < 0 ? -1 : 2 * size + kMiB;
}

// Returns 1 when the pack is queued, running or already waiting to be installed, and 0 when
// refused, so repeated requests do not copy twice. An installed pack is not turned away;
// installing the new copy replaces the old file.
int GameDLCManager::RequestDownload(const String& pack) {
  if (!IsPackName(pack.View())) {
    log::Print("GameDLCManager: refused the pack name \"%s\"", pack.c_str());
    return 0;
  }
  // The disk is consulted before the lock is taken, so the worker and status queries do not wait
  // for it.
  if (installFolder_.empty() || !IsOnline() || FileSize(SourcePath(pack)) < 0) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const String& done : pending_) {
    if (done == pack) return 1;
  }
  if (running_ == pack || Contains(queue_, pack)) return 1;
  queue_.push_back(pack);
  status_ &= ~kStatusReady;
  // The thread starts with the first accepted request and again after StopWorker, whose join
  // leaves it not joinable.
  if (!worker_.joinable()) worker_ = std::thread(&GameDLCManager::WorkerLoop, this);
  wake_.notify_all();
  return 1;
}

bool GameDLCManager::InstallPack(const String& pack) {
  if (!IsPackName(pack.View()) || installFolder_.empty()) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bool listed = false;
    for (const String& done : pending_) listed = listed || done == pack;
    // Only packs in pending_ may be renamed, since those copies are known to be whole.
    if (!listed) return false;
  }
  const double started = Now();
  std::error_code error;
  // Both names lie in the install folder, so this is a rename in place and not a second copy. On
  // failure the pack stays in pending_ and the call can be repeated.
  fs::rename(InstallPath(pack, kDownloadedExtension), InstallPath(pack, kLibraryExtension), error);
  if (error) {
    log::Print("GameDLCManager: cannot install %s: %s", InstallPath(pack, kDownloadedExtension).c_str(),
               error.message().c_str());
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase(pending_, pack);
  }
  // The mount learns of the new library name only by scanning again. Loading the library is a
  // separate step, through LoadLibraryFromStream.
  if (mount_ != nullptr) mount_->Rescan();
  SendReports();
  Tracking().TrackLoadingTime(kInstallTimer, false, WholeSeconds(Now() - started));
  return true;
}

std::vector<String> GameDLCManager::GetPendingPacks() {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_;
}

// Tells only whether the source offers the pack; nothing is fetched or read.
bool GameDLCManager::GetDlcData(const String& pack) {
  return IsPackName(pack.View()) && !sourceFolder_.empty() && FileSize(SourcePath(pack)) >= 0;
}

bool GameDLCManager::IsAssetActive(const String& pack) {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_ == pack || Contains(queue_, pack);
}

// Complete means copied and not yet installed, so the answer turns false again once InstallPack
// succeeds.
bool GameDLCManager::IsAssetComplete(const String& pack) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const String& done : pending_) {
    if (done == pack) return true;
  }
  return false;
}

// Drops waiting packs but leaves a running copy alone. That copy finds the queue empty when it
// finishes, and the worker then ends the run.
void GameDLCManager::ClearPendingRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.clear();
  if (running_.IsEmpty()) {
    // Between two copies of a run: it ends with the copies made so far.
    EndRun(Now());
    idle_.notify_all();
  }
}

// The asset manager is borrowed, not owned. Changing it detaches the observer from the old one and
// forgets waiting avatar requests, whose answers would no longer arrive through it.
void GameDLCManager::SetAssetManager(brennick::dlc::AssetMgr* assets) {
  if (assets_ != nullptr && assets_ != assets) assets_->SetObserver(nullptr);
  assets_ = assets;
  avatars_.clear();
  indexRevision_ = assets_ != nullptr ? assets_->GetRevision() : 0;
  if (assets_ == nullptr) return;
  assets_->SetObserver(this);
  assets_->SetAssetSource(sourceFolder_);
}

std::string GameDLCManager::GetDLCVersion() const {
  return std::string(kGameVersion) + "." + std::to_string(indexRevision_);
}

// A file already in the content folder is applied before this returns; otherwise apply waits in
// avatars_. Once initialised, the online service is used, else the content index. If the download
// cannot be started nothing is recorded, and an earlier request of the same requester stands.
void GameDLCManager::DownloadAvatarFromLyrra(const std::string& name, const void* requester, AvatarReady apply) {
  if (assets_ == nullptr) return;
  if (!IsAvatarFileName(name)) {
    log::Print("GameDLCManager: the avatar name %s is no file name", name.c_str());
    return;
  }
  const fs::path present = fs::path(assets_->GetSettings().contentFolder) / name;
  // An empty file counts as missing and is asked for again.
  if (FileSize(present.string()) > 0) {
    if (apply) apply(present.string());
    return;
  }
  const bool online = ostrum::Ostrum::IsInitialized() == 1;
  // A name already on its way is not asked for twice; the new requester just joins the list and is
  // served by the same answer.
  const bool asked = std::find(onlineAvatars_.begin(), onlineAvatars_.end(), name) != onlineAvatars_.end();
  if (online && !asked && !DownloadOnlineAvatar(name, present.string())) return;
  if (!online && !assets_->RequestAsset(name)) {
    log::Print("GameDLCManager: the avatar %s is not in the content index", name.c_str());
    return;
  }
  // One pending avatar per requester: the latest request wins.
  if (requester != nullptr) CancelDownloadAvatar(requester);
  avatars_.push_back(PendingAvatar{name, requester, std::move(apply)});
}

// One queued download of the online asset service: the out slots it fills stay here until its
// completion, which runs on the client's worker.
struct GameDLCManager::AvatarDownload {
  // Shared with the manager, so a completion that arrives after the manager is gone still has a
  // place to put its answer.
  std::shared_ptr<AvatarAnswers> answers;
  std::string name;
  std::string path;
  char* body = nullptr;
  int32_t size = 0;
};

bool GameDLCManager::DownloadOnlineAvatar(const std::string& name, const std::string& path) {
  auto download = std::make_unique<AvatarDownload>();
  download->answers = avatarAnswers_;
  download->name = name;
  download->path = path;
  // The client writes through pointers into this object, so it lives on the heap at a fixed
  // address until the completion runs.
  AvatarDownload* queued = download.get();
  const int32_t started = ostrum::Ostrum::GetInstance()->GetLyrraApi().GetAsset(
      name, &queued->body, &queued->size, -1, -1, true, &GameDLCManager::OnOnlineAvatar, queued);
  if (started != 0) {
    log::Print("GameDLCManager: the avatar %s could not be asked for (%d)", name.c_str(), static_cast<int>(started));
    return false;
  }
  download.release();  // the completion frees it
  // Recording the name after the start is early enough: the completion only parks an answer, and
  // ApplyOnlineAvatars reads it later.
  onlineAvatars_.push_back(name);
  return true;
}

// Runs on the client's worker, so it works on the download object alone and leaves the manager's
// lists untouched.
void GameDLCManager::OnOnlineAvatar(int32_t, const std::string&, int32_t result, void* userData) {
  std::unique_ptr<AvatarDownload> download(static_cast<AvatarDownload*>(userData));
  std::string written;
  if (result == 0 && download->body != nullptr && download->size > 0) {
    std::error_code error;
    fs::create_directories(fs::path(download->path).parent_path(), error);
    host::AtomicWriteError failure;
    if (host::WriteFileAtomically(download->path.c_str(), download->body, static_cast<size_t>(download->size),
                                  &failure)) {
      written = download->path;
    } else {
      log::Print("GameDLCManager: the avatar %s could not be written (%s, %d)", download->name.c_str(), failure.step,
                 failure.error);
    }
  } else {
    log::Print("GameDLCManager: the avatar %s did not download (%d)", download->name.c_str(), static_cast<int>(result));
  }
  // The body is a C allocation and is freed on success and failure alike.
  std::free(download->body);
  std::lock_guard<std::mutex> lock(download->answers->mutex);
  // An empty path stands for failure. It is posted too, because otherwise the name would stay in
  // onlineAvatars_ and could not be asked for again.
  download->answers->finished.emplace_back(download->name, std::move(written));
}

void GameDLCManager::ApplyOnlineAvatars() {
  std::vector<std::pair<std::string, std::string>> finished;
  {
    std::lock_guard<std::mutex> lock(avatarAnswers_->mutex);
    finished.swap(avatarAnswers_->finished);
  }
  for (const auto& [name, path] : finished) {
    const auto asked = std::find(onlineAvatars_.begin(), onlineAvatars_.end(), name);
    // Removed before the appliers run, so that one of them may request the same name anew.
    if (asked != onlineAvatars_.end()) onlineAvatars_.erase(asked);
    OnAssetDownloaded(name, path);
  }
}

// Removes the requester's entries only. A download under way continues, and its file is still
// written for later requests.
void GameDLCManager::CancelDownloadAvatar(const void* requester) {
  for (auto it = avatars_.begin(); it != avatars_.end();) {
    it = it->requester == requester ? avatars_.erase(it) : it + 1;
  }
}

void GameDLCManager::OnIndexChanged(int32_t revision) {
  indexRevision_ = revision;
  // How many of the listed assets this game version may download.
  const brennick::dlc::DlcIndex* index = assets_ != nullptr ? assets_->GetDlcData() : nullptr;
  size_t active = 0;
  for (size_t i = 0; index != nullptr && i < index->assets.size(); ++i) {
    active += assets_->IsAssetActive(index, index->assets[i].name) ? 1 : 0;
  }
  log::Print("GameDLCManager: content index revision %d, %d of %d assets active for %s", static_cast<int>(revision),
             static_cast<int>(active), static_cast<int>(index != nullptr ? index->assets.size() : 0),
             assets_ != nullptr ? assets_->GetSettings().gameVersion.c_str() : kGameVersion);
}

void GameDLCManager::OnAssetDownloaded(const std::string& name, const std::string& path) {
  // The appliers may start downloads of their own: take the finished ones out first.
  std::vector<PendingAvatar> finished;
  for (auto it = avatars_.begin(); it != avatars_.end();) {
    if (it->name != name) {
      ++it;
      continue;
    }
    finished.push_back(std::move(*it));
    it = avatars_.erase(it);
  }
  // After a failure the requests are already out of the list, so they end without a call to apply.
  if (path.empty()) return;
  for (PendingAvatar& avatar : finished) {
    if (avatar.apply) avatar.apply(path);
  }
}

void GameDLCManager::Refresh(int languageIndex) {
  languageIndex_ = languageIndex;
  if (mount_ != nullptr) mount_->Rescan();
}

// A copy under way stops at its next chunk, not at once. The notification reaches both places that
// wait on wake_: the worker's loop and CopyPack.
void GameDLCManager::SetPaused(bool paused) {
  std::lock_guard<std::mutex> lock(mutex_);
  paused_ = paused;
  wake_.notify_all();
}

bool GameDLCManager::IsPaused() {
  std::lock_guard<std::mutex> lock(mutex_);
  return paused_;
}

// Blocks until the queue is drained, so it does not return while packs are waiting and the manager
// is paused.
void GameDLCManager::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && running_.IsEmpty(); });
}

void GameDLCManager::StopWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    paused_ = false;
    wake_.notify_all();
  }
  // Joined without the lock, since the worker needs mutex_ to see stopping_ and leave.
  if (worker_.joinable()) worker_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  // Reset so that a worker started later does not quit at once.
  stopping_ = false;
}

// Holds mutex_ throughout except during CopyPack, so other threads see a pack move from queue_ to
// running_ to pending_ without a gap. Packs queued before the queue runs dry belong to one run:
// three requests in a row give three detail reports but one start and one end.
void GameDLCManager::WorkerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || (!paused_ && !queue_.empty()); });
    if (stopping_) break;
    running_ = queue_.front();
    queue_.pop_front();
    runningProgress_ = {};
    const String pack = running_;
    const std::string name = pack.ToStdString();
    const double started = Now();
    if (!runActive_) {
      // A run of copies begins; it is of car packs when the player's car request opened it.
      runActive_ = true;
      runStart_ = started;
      runOfCars_ = IsCarPack(pack);
      runCopies_ = 0;
      runFailures_ = 0;
      const bool cars = runOfCars_;
      QueueReport([cars] { Tracking().TrackContentDownloaded(0, 0, kDownloadStarted, 0, cars); });
    }
    ++runCopies_;
    QueueReport([name] { Tracking().TrackDownloadDetail(0, name, 0, kDownloadStarted, 0); });
    lock.unlock();
    const bool copied = CopyPack(pack);
    lock.lock();
    const double ended = Now();
    const int32_t seconds = WholeSeconds(ended - started);
    if (copied) {
      pending_.push_back(pack);
      QueueReport([name, seconds] {
        Tracking().TrackDownloadDetail(0, name, 100, kDownloadFinished, seconds);
        Tracking().TrackLoadingTime(kCopyTimer, false, seconds);
      });
    } else {
      status_ |= kStatusFailed;
      if (std::string_view(pack.View()).starts_with("car_")) status_ |= kStatusCarFailed;
      ++runFailures_;
      // Read before runningProgress_ is cleared below. A copy stopped by StopWorker also lands
      // here and counts as failed.
      const int32_t progress = Percent(runningProgress_.downloaded, runningProgress_.total);
      QueueReport([name, progress, seconds] {
        Tracking().TrackDownloadDetail(1, name, progress, kDownloadFailed, seconds);
      });
    }
    running_ = String();
    runningProgress_ = {};
    // Ending only on an empty queue lets a pack requested during the last copy join the same run.
    if (queue_.empty()) {
      EndRun(ended);
      status_ |= kStatusReady;
      idle_.notify_all();
    }
  }
  running_ = String();
  idle_.notify_all();
}

// Worker thread. The copy goes through the atomic writer and becomes "<pack>.pack" only when
// whole, so that no half-copied pack is ever listed or installed.
bool GameDLCManager::CopyPack(const String& pack) {
  const std::string source = SourcePath(pack);
  const std::string downloaded = InstallPath(pack, kDownloadedExtension);
  host::RegularFileError refused;
  int64_t total = 0;
  // A link in the pack source is not followed: it could reach any file of the machine.
  const int in = host::OpenRegularFile(source.c_str(), -1, &refused, &total, false);
  if (in < 0) {
    log::Print("GameDLCManager: cannot read the pack %s: it %s", source.c_str(), host::DescribeRefusal(refused).c_str());
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    runningProgress_.total = total;
  }
  host::AtomicFileWriter out(downloaded);
  host::AtomicWriteError error;
  if (!out.Begin(&error)) {
    ::close(in);
    log::Print("GameDLCManager: cannot write %s (%s: %s)", downloaded.c_str(), error.step, std::strerror(error.error));
    return false;
  }
  std::vector<char> chunk(chunkBytes_);
  int64_t copied = 0;
  bool written = true;
  // An empty source skips the loop and is committed as an empty pack. The pause is checked before
  // each chunk, with the lock released again before the read.
  while (copied < total) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !paused_; });
      if (stopping_) break;
    }
    const ssize_t got = ::read(in, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    // End of file before total means the source shrank; the length check below then rejects the
    // copy.
    if (got <= 0) break;
    if (!out.Append(chunk.data(), static_cast<size_t>(got), &error)) {
      written = false;
      break;
    }
    copied += got;
    std::lock_guard<std::mutex> lock(mutex_);
    runningProgress_.downloaded = copied;
  }
  ::close(in);
  // The length has to match exactly, so a source that grew and delivered more than the size taken
  // at opening is rejected too.
  if (copied != total || !written) {
    // Dropping the writer removes what was copied.
    log::Print("GameDLCManager: the copy of %s stopped after %lld of %lld bytes", source.c_str(),
               static_cast<long long>(copied), static_cast<long long>(total));
    return false;
  }
  // Until the commit succeeds the pack has no ".pack" file, and the caller adds it to pending_
  // only after that.
  if (!out.Commit(&error)) {
    log::Print("GameDLCManager: cannot keep the download %s (%s: %s)", downloaded.c_str(), error.step,
               std::strerror(error.error));
    return false;
  }
  return true;
}

}  // namespace kovo::dlc
