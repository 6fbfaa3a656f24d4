#pragma once

// The game's content-pack manager: names the pack of a car, loads a record library from a stream
// into the entity database, and downloads and installs packs. Packs come from a pack source, a
// folder of "<pack>.bliborlet" files that stands in for the online asset service: a requested
// pack is copied from it (a plain file only) on a worker thread into the install folder through
// the atomic writer, which puts it in place as "<pack>.pack" when complete (the pending list), and becomes "<pack>.bliborlet" when installed.
// The install folder is mounted in the stream manager, so an installed pack is listed and opened
// by name like any library. Every step is reported to event tracking: each pack's copy (started,
// finished, failed), each run of copies from the first start to an empty queue, and the durations
// of a copy, an install and a library load. One instance, created on first use; main thread,
// except where said.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/interned_string.h"
#include "libs/brennick/dlc/asset_mgr.h"

namespace kovo::stream {
class IStream;
class IStreamFactory;
}  // namespace kovo::stream

namespace orlet {
class EntityFactory;
}  // namespace orlet

namespace kovo::dlc {

// Bytes of a pack copied so far, and its size (0 while unknown).
struct PackProgress {
  int64_t downloaded = 0;
  int64_t total = 0;
};

class GameDLCManager : public brennick::dlc::AssetMgrObserver {
 public:
  static constexpr const char* kGameVersion = "1.0.2a";
  // Status word: ready (no copy queued or running) and the failure flag of the last copy.
  static constexpr int kStatusReady = 1;
  static constexpr int kStatusFailed = 4;
  // A car's pack failed to copy (cleared by the car download alert's retry).
  static constexpr int kStatusCarFailed = 8;
  static constexpr const char* kLibraryExtension = ".bliborlet";
  static constexpr int64_t kMiB = 1048576;
  // Tracking codes: the state of a copy or run, its kind, and the measured steps.
  static constexpr int32_t kDownloadStarted = 52198;
  static constexpr int32_t kDownloadFinished = 52199;
  static constexpr int32_t kDownloadFailed = 52200;
  static constexpr int32_t kCopyTimer = 108587;
  static constexpr int32_t kInstallTimer = 108588;
  static constexpr int32_t kLoadTimer = 108589;

  static GameDLCManager& GetInstance();
  // The instance when one was made, else null.
  static GameDLCManager* Find();
  // Stops the worker and deletes the instance (shutdown, tests).
  static void DestroyInstance();

  // "car_" + the car name lower-cased with spaces and hyphens turned into "_"; empty when the
  // result holds anything but ASCII letters, digits and "_" (such a name must not reach a file).
  static String GetCarPackName(const String& carName);
  // The library of a downloadable car: "car_" + the car id lower-cased with blanks and hyphens
  // removed (the menus' car list looks its file and its asset up by it).
  static String GetCarLibraryName(const String& carId);
  // The asset that holds a car: its pack name.
  static String GetCarAssetName(const String& carName) { return GetCarPackName(carName); }
  // A pack name: non-empty, ASCII letters, digits and "_" only.
  static bool IsPackName(std::string_view pack);

  // The pack source and the install folder (made when missing; mounted in the stream manager,
  // the mount of an earlier call removed). Waits for a copy still running first.
  void Configure(const std::string& sourceFolder, const std::string& installFolder);
  const std::string& GetSourceFolder() const { return sourceFolder_; }
  const std::string& GetInstallFolder() const { return installFolder_; }
  // The factory of the library loads (null: the database's current one). Not owned.
  void SetEntityFactory(orlet::EntityFactory* factory) { factory_ = factory; }
  // The free bytes of the install folder (null: the file system's answer), for tests.
  void SetFreeSpaceSource(std::function<int64_t()> source) { freeSpace_ = std::move(source); }

  // Adds the library in stream (label: its name in messages) to the entity database and runs
  // Init and Start on the records that are new. False (logged) without a database or for a
  // damaged file. The database closes the stream; the caller deletes it.
  bool LoadLibraryFromStream(stream::IStream* stream, const String& label);

  bool IsPackInstalled(const String& pack) const;
  // The asset can be read: its pack is installed, or a library of its name is in the game data
  // (a car shipped with the game needs no download).
  bool IsAssetInstalled(const String& asset) const;
  // Asks for the asset: a downloaded pack is installed, any other copied from the pack source.
  // False when neither could be done.
  bool RequestAsset(const String& asset);
  // Forgets a failed car copy (the car download alert's retry).
  void ClearCarError() { ResetStatusFlag(kStatusCarFailed); }
  PackProgress GetPackProgress(const String& pack);
  // The pack being copied now; empty while none is.
  String GetRunningPack();
  // The connectivity check: the pack source can be reached.
  bool IsOnline() const;
  // A copy is queued or running.
  bool IsBusy();
  int GetStatus();
  void ResetStatusFlag(int flag);
  // The free space covers GetRequiredSpace, or the size is unknown.
  bool HasSpaceFor(const String& pack);
  // Twice the pack's size plus 1 MiB; -1 when the size is unknown.
  int64_t GetRequiredSpace(const String& pack) const;
  // Queues the copy of the pack; 1 when accepted (also when it is already queued, running or
  // downloaded), 0 for a pack the source does not have, a bad name or no source.
  int RequestDownload(const String& pack);
  // Moves a downloaded pack into place as a library and rescans the mount; false (logged) when
  // the pack is not downloaded or the move fails.
  bool InstallPack(const String& pack);
  // The downloaded packs waiting to be installed, in the order they completed.
  std::vector<String> GetPendingPacks();

  // The asset service's side. GetDlcData asks the source about a pack (false: it has none);
  // IsAssetActive: a copy of it is queued or running; IsAssetComplete: downloaded, not installed.
  bool GetDlcData(const String& pack);
  bool IsAssetActive(const String& pack);
  bool IsAssetComplete(const String& pack);
  // Drops the queued copies that have not started.
  void ClearPendingRequests();

  // The online side's asset manager (not owned; null: none, as before the online side starts and
  // after it ends). This manager observes it, and its asset source is the pack source.
  void SetAssetManager(brennick::dlc::AssetMgr* assets);
  brennick::dlc::AssetMgr* GetAssetManager() const { return assets_; }
  // The enable flag: the online side's asset manager is there and enabled.
  bool IsEnabled() const { return assets_ != nullptr && assets_->IsEnabled(); }
  // The game version, "." and the revision of the asset manager's index (0 before one was read).
  std::string GetDLCVersion() const;
  // The avatar of that name applied to its requester (the key; null: none): at once when the file
  // is in the content folder, else once its download finishes, unless the requester's download was
  // cancelled or forgotten first. With the online client running the avatar comes from the online
  // asset service (queued there; written into the content folder and applied by a later Update);
  // without it, from the asset manager when its index lists the avatar. A failed download, or a
  // name that is no plain file name, applies nothing.
  using AvatarReady = std::function<void(const std::string& path)>;
  void DownloadAvatarFromLyrra(const std::string& name, const void* requester, AvatarReady apply);
  // Marks the requester's pending avatar download as cancelled; nothing when there is none.
  void CancelDownloadAvatar(const void* requester);
  void ForgetAssetRequester(const void* requester) { CancelDownloadAvatar(requester); }
  size_t GetPendingAvatarCount() const { return avatars_.size(); }
  void OnIndexChanged(int32_t revision) override;
  void OnAssetDownloaded(const std::string& name, const std::string& path) override;

  // The language changed: the pack index is read again (the installed packs rescanned).
  void Refresh(int languageIndex);
  int GetLanguageIndex() const { return languageIndex_; }

  // Tests and shutdown: holds the worker before its next chunk while paused; WaitIdle returns once
  // nothing is queued or running (never call it while paused with work queued).
  void SetPaused(bool paused);
  bool IsPaused();
  void WaitIdle();
  // The bytes copied per step of the worker.
  void SetChunkBytes(uint32_t bytes) { chunkBytes_ = bytes == 0 ? 1 : bytes; }
  // Seconds on a steady clock, for the measured durations (null: the machine's steady clock).
  // Read on the worker as well.
  void SetClock(std::function<double()> steadySeconds);

  // The main thread's step: hands the reports of the worker's copies to event tracking, in the
  // order they happened, and applies the avatars the online asset service delivered.
  void Update();
  // Avatars asked of the online asset service whose answer has not been applied yet.
  size_t GetOnlineAvatarDownloadCount() const { return onlineAvatars_.size(); }

  GameDLCManager(const GameDLCManager&) = delete;
  GameDLCManager& operator=(const GameDLCManager&) = delete;

 private:
  GameDLCManager() = default;
  ~GameDLCManager() override;

  std::string SourcePath(const String& pack) const;
  std::string InstallPath(const String& pack, const char* extension) const;
  void StopWorker();
  void WorkerLoop();
  bool CopyPack(const String& pack);
  double Now() const;
  // Queues a report of the worker for the next Update (under mutex_).
  void QueueReport(std::function<void()> report);
  void SendReports();
  void EndRun(double ended);

  struct PendingAvatar {
    std::string name;
    const void* requester;
    AvatarReady apply;
  };
  // The online asset service's answers, handed over from its worker to Update. Shared with the
  // queued downloads, so that an answer arriving after this manager is gone finds it alive.
  struct AvatarAnswers {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> finished;  // name, written file (empty: failed)
  };
  struct AvatarDownload;
  static void OnOnlineAvatar(int32_t operationCode, const std::string& response, int32_t result, void* userData);
  // Queues the avatar's download from the online asset service; false when it was refused.
  bool DownloadOnlineAvatar(const std::string& name, const std::string& path);
  void ApplyOnlineAvatars();

  std::string sourceFolder_;
  std::string installFolder_;
  brennick::dlc::AssetMgr* assets_ = nullptr;
  int32_t indexRevision_ = 0;
  std::vector<PendingAvatar> avatars_;
  std::vector<std::string> onlineAvatars_;
  std::shared_ptr<AvatarAnswers> avatarAnswers_ = std::make_shared<AvatarAnswers>();
  std::shared_ptr<stream::IStreamFactory> mount_;
  orlet::EntityFactory* factory_ = nullptr;
  std::function<int64_t()> freeSpace_;
  int languageIndex_ = 0;
  uint32_t chunkBytes_ = 65536;
  std::function<double()> clock_;

  // Shared with the worker, under mutex_.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<String> queue_;
  String running_;
  PackProgress runningProgress_;
  std::vector<String> pending_;
  int status_ = kStatusReady;
  bool paused_ = false;
  bool stopping_ = false;
  // The run of copies in progress: its start, kind, copies begun and failed.
  bool runActive_ = false;
  double runStart_ = 0;
  bool runOfCars_ = false;
  int32_t runCopies_ = 0;
  int32_t runFailures_ = 0;
  std::vector<std::function<void()>> reports_;
  std::thread worker_;
};

}  // namespace kovo::dlc
