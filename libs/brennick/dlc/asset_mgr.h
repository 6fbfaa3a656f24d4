#pragma once

// The DLC asset manager: the content index of the asset service (its revision and the assets it
// lists) and the downloads of single assets into the content folder. The asset service here is a
// folder (the content-pack manager's pack source): its index is the file "dlc_index.json",
//   {"revision": 3, "assets": [{"name": "car_vx", "size": 1234, "versions": ["1.0.2a"]}, ...]}
// and an asset is the file of its name beside it. An asset with "versions" is active only for the
// game versions listed there; one without is active for every version. An enabled manager reads the index at its first
// update and again every index period; each change of revision reaches its observers. Asset
// downloads are copied in steps of the performance settings' chunk, one per update, through the
// atomic writer (a new temporary beside "<content folder>/<name>", renamed to the name when
// complete). Only plain files are read from the asset service's folder. Main thread only.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/atomic_write.h"
#include "host/regular_file.h"

namespace brennick::dlc {

// The installers' performance settings: mode 1 copies 64 KiB per step, any other mode 16 KiB.
struct BrennickInstallerPerformanceSettings {
  explicit BrennickInstallerPerformanceSettings(int32_t performanceMode) : mode(performanceMode) {}
  uint32_t ChunkBytes() const { return mode == 1 ? 65536u : 16384u; }
  int32_t mode;
};

struct AssetMgrSettings {
  std::string contentFolder;
  std::string platform;
  std::string gameVersion;
  std::string contentProfile;
  int32_t value = 1;
  BrennickInstallerPerformanceSettings performance{1};
  std::string clientId;
  // Request timeout, retry wait, index period and idle period, in milliseconds.
  int64_t timesMs[4] = {4000, 2000, 1800000, 600000};
};

// One asset of the content index.
struct DlcAsset {
  std::string name;
  int64_t size = -1;
  // No "versions" list: every game version; else only those listed.
  bool anyVersion = true;
  std::vector<std::string> versions;
  bool IsActiveFor(const std::string& gameVersion) const;
};

struct DlcIndex {
  int32_t revision = 0;
  std::vector<DlcAsset> assets;
  const DlcAsset* Find(const std::string& name) const;
};

// Reads an index text; false (with the reason) for anything but the form above. Names are plain
// file names (no path separators, no leading dot), at most 4096 assets.
bool ParseDlcIndex(const std::string& text, DlcIndex* index, std::string* error);

// A queue of asset copies, each from the source to its target in steps.
class Downloader {
 public:
  struct Copy {
    std::string name;
    std::string from;
    std::string to;
    int64_t copied = 0;
    int64_t size = -1;
    // The copy's temporary, once its first step ran.
    std::unique_ptr<kovo::host::AtomicFileWriter> writer;
  };
  // What a finished copy reports: the asset, its installed path (empty on failure).
  using Done = std::function<void(const std::string& name, const std::string& path)>;

  void Queue(Copy copy) { queue_.push_back(std::move(copy)); }
  bool IsBusy() const { return !queue_.empty(); }
  bool Has(const std::string& name) const;
  // Copies up to chunk bytes of the first copy; reports it when it ends.
  void Step(uint32_t chunkBytes, const Done& done);
  // Drops every copy; a started one stops, its temporary is removed and it is logged (not
  // reported to done: the copies were withdrawn, not failed).
  void Clear();

 private:
  std::deque<Copy> queue_;
};

// The two download queues the online manager hands over: index refreshes and packs first, single
// assets (avatars) second.
struct Downloaders {
  Downloader first;
  Downloader second;
};

enum AssetMgrState : int32_t { AssetMgrState_Disabled = 0, AssetMgrState_ReadingIndex = 1, AssetMgrState_Idle = 2,
                               AssetMgrState_Downloading = 3 };

class AssetMgrObserver {
 public:
  virtual ~AssetMgrObserver() = default;
  // The index's revision changed (also from 0 at the first read).
  virtual void OnIndexChanged(int32_t revision) = 0;
  // A requested asset finished: its installed path, empty when it failed.
  virtual void OnAssetDownloaded(const std::string& name, const std::string& path) = 0;
};

class AssetMgr {
 public:
  static constexpr const char* kIndexFile = "dlc_index.json";
  static constexpr int64_t kMaxIndexBytes = 1 << 20;

  // The clock gives monotonic milliseconds (null: the steady clock).
  AssetMgr(AssetMgrSettings settings, std::unique_ptr<Downloaders> downloaders,
           std::function<int64_t()> clockMs = nullptr);

  const AssetMgrSettings& GetSettings() const { return settings_; }
  // The asset service's folder (where the index and the assets are read); empty: none.
  void SetAssetSource(const std::string& folder) { source_ = folder; }
  const std::string& GetAssetSource() const { return source_; }
  void SetServiceLocatorUrl(const std::string& url) { locatorUrl_ = url; }
  const std::string& GetServiceLocatorUrl() const { return locatorUrl_; }
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_; }
  void SetObserver(AssetMgrObserver* observer) { observer_ = observer; }

  void Update();
  AssetMgrState GetState() const;
  // The index last read; null before one was.
  const DlcIndex* GetDlcData() const { return hasIndex_ ? &index_ : nullptr; }
  // The index lists the asset as active for the game version of the settings.
  bool IsAssetActive(const DlcIndex* index, const std::string& name) const;
  int32_t GetRevision() const { return hasIndex_ ? index_.revision : 0; }
  // Queues the download of an asset the index lists (false: not listed, a bad name, or not
  // enabled); true as well when it is queued already.
  bool RequestAsset(const std::string& name);
  bool IsAssetQueued(const std::string& name) const;
  // Drops the downloads that wait.
  void ClearPendingRequests();

 private:
  int64_t Now() const;
  void ReadIndex();

  AssetMgrSettings settings_;
  std::unique_ptr<Downloaders> downloaders_;
  std::function<int64_t()> clockMs_;
  std::string source_;
  std::string locatorUrl_;
  AssetMgrObserver* observer_ = nullptr;
  bool enabled_ = false;
  bool hasIndex_ = false;
  bool indexDue_ = true;
  int64_t indexReadAtMs_ = 0;
  // Why the index was last refused, so that a refusal is said once.
  kovo::host::FileRefusal lastRefusal_ = kovo::host::FileRefusal::kNone;
  DlcIndex index_;
};

}  // namespace brennick::dlc
