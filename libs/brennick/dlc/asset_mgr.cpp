/*
 * Keeps a content index read from a source folder and copies single listed assets into a content
 * folder, a chunk at a time. AssetMgr::Update drives it: it rereads the index when due, then gives
 * each of the two Downloader queues one Step. RequestAsset needs an index that an earlier Update
 * has read, and puts its copy in the second queue. A Step opens the source afresh, appends one
 * chunk through the atomic writer and, when the copy ends either way, calls back to the observer
 * through Update's lambda. A refused index leaves the previous one in place.
 */
#include "libs/brennick/dlc/asset_mgr.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "libs/zkwebtools/json.h"
#include "host/regular_file.h"

namespace brennick::dlc {
namespace {

namespace fs = std::filesystem;

// The messages in ParseDlcIndex spell out 4096 and 64 as text, so a change of these two limits
// must be made there as well.
constexpr size_t kMaxAssets = 4096;
constexpr size_t kMaxVersions = 64;
constexpr size_t kMaxNameLength = 255;
constexpr int kIndexNesting = 8;

bool Fail(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return false;
}

bool IsPlainFileName(const std::string& name) {
  // The leading dot rules out "." and ".." as well as hidden files. Together with the separators
  // below this keeps a joined path directly inside its folder.
  if (name.empty() || name.size() > kMaxNameLength || name[0] == '.') return false;
  for (const char c : name) {
    // A NUL would cut the name short once it is passed on as a C string, and the file opened would
    // differ from the name checked.
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

// Reads up to count bytes at offset; the bytes read, -1 on an error.
int64_t ReadAt(int descriptor, char* destination, size_t count, int64_t offset) {
  // pread may return fewer bytes than asked, so the loop goes on until count is reached or the
  // file ends. A result below count therefore means end of file.
  size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(descriptor, destination + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

}  // namespace

const DlcAsset* DlcIndex::Find(const std::string& name) const {
  // Duplicate names are not refused by the parser; the first entry of a name is the one that
  // counts.
  for (const DlcAsset& asset : assets) {
    if (asset.name == name) return &asset;
  }
  return nullptr;
}

bool ParseDlcIndex(const std::string& text, DlcIndex* index, std::string* error) {
  Json::Value root;
  if (!zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &root, kIndexNesting)) {
    return Fail(error, "not JSON");
  }
  if (!root.isObject() || !root["revision"].isInt() || root["revision"].asInt() < 0) {
    return Fail(error, "no revision");
  }
  const Json::Value& list = root["assets"];
  if (!list.isNull() && !list.isArray()) return Fail(error, "\"assets\" is not a list");
  if (list.size() > kMaxAssets) return Fail(error, "more than 4096 assets");
  // Built in a local and moved out at the end, so a text refused halfway leaves the caller's index
  // as it was.
  DlcIndex read;
  read.revision = root["revision"].asInt();
  for (const Json::Value& entry : list) {
    if (!entry.isObject() || !entry["name"].isString()) return Fail(error, "an asset without a name");
    DlcAsset asset;
    asset.name = entry["name"].asString();
    if (!IsPlainFileName(asset.name)) return Fail(error, "an asset name that is no plain file name");
    const Json::Value& size = entry["size"];
    if (!size.isNull() && !(size.isInt64() && size.asInt64() >= 0)) return Fail(error, "a bad size of " + asset.name);
    // -1 stands for a size the index does not give; 0 is a valid size.
    asset.size = size.isNull() ? -1 : size.asInt64();
    const Json::Value& versions = entry["versions"];
    if (!versions.isNull()) {
      if (!versions.isArray() || versions.size() > kMaxVersions) {
        return Fail(error, "the versions of " + asset.name + " are no list of at most 64 texts");
      }
      // A list that is present but empty leaves nothing to match, so the asset is active for no
      // version at all.
      asset.anyVersion = false;
      for (const Json::Value& version : versions) {
        if (!version.isString()) return Fail(error, "a version of " + asset.name + " that is no text");
        asset.versions.push_back(version.asString());
      }
    }
    read.assets.push_back(std::move(asset));
  }
  *index = std::move(read);
  return true;
}

bool Downloader::Has(const std::string& name) const {
  for (const Copy& copy : queue_) {
    if (copy.name == name) return true;
  }
  return false;
}

void Downloader::Clear() {
  for (Copy& copy : queue_) {
    // A copy that never started has no temporary, so it is dropped without a log line.
    if (copy.writer == nullptr || !copy.writer->IsStarted()) continue;
    const std::string temporary = copy.writer->GetTemporary();
    copy.writer->Abort();
    std::fprintf(stderr, "dlc: the copy of %s is stopped after %lld bytes; %s is removed\n", copy.name.c_str(),
                 static_cast<long long>(copy.copied), temporary.c_str());
  }
  queue_.clear();
}

// Works on the front copy alone; later ones wait until it ends. With 16384-byte chunks a file of
// 40000 bytes stands at 16384, 32768 and 40000 after three steps, and the third one commits.
void Downloader::Step(uint32_t chunkBytes, const Done& done) {
  if (queue_.empty()) return;
  Copy& copy = queue_.front();
  std::string why;
  bool finished = false;
  kovo::host::RegularFileError refused;
  int64_t size = -1;
  // A link in the asset service's folder is not followed: it could reach any file of the machine.
  const int source = kovo::host::OpenRegularFile(copy.from.c_str(), -1, &refused, &size, false);
  kovo::host::AtomicWriteError error;
  if (source < 0) {
    why = copy.from + " " + kovo::host::DescribeRefusal(refused);
  } else if (copy.size >= 0 && copy.size != size && copy.copied > 0) {
    // The length found by an earlier step must still hold, else the chunks already written would
    // belong to a different content.
    why = copy.from + " changed during the copy";
  } else {
    copy.size = size;
    if (copy.writer == nullptr) copy.writer = std::make_unique<kovo::host::AtomicFileWriter>(copy.to);
    std::vector<char> buffer(chunkBytes);
    const int64_t got = ReadAt(source, buffer.data(), buffer.size(), copy.copied);
    // The temporary is begun at the first step, so a copy that is still waiting creates no file.
    // An empty source appends zero bytes and finishes in the same step, since 0 >= 0.
    if (!copy.writer->IsStarted() && !copy.writer->Begin(&error)) {
      why = copy.to + " cannot be written (" + error.step + ": " + std::strerror(error.error) + ")";
    } else if (got < 0 || (got == 0 && copy.copied < copy.size)) {
      why = copy.from + " cannot be read to its end";
    } else if (!copy.writer->Append(buffer.data(), static_cast<size_t>(got), &error)) {
      why = copy.to + " cannot be written (" + error.step + ": " + std::strerror(error.error) + ")";
    } else {
      copy.copied += got;
      finished = copy.copied >= copy.size;
      if (finished && !copy.writer->Commit(&error)) {
        why = copy.to + " cannot be put in place (" + error.step + ": " + std::strerror(error.error) + ")";
      }
    }
  }
  if (source >= 0) ::close(source);
  if (why.empty() && !finished) return;
  if (!why.empty()) {
    std::fprintf(stderr, "dlc: the asset %s could not be copied: %s\n", copy.name.c_str(), why.c_str());
    if (copy.writer != nullptr) copy.writer->Abort();
  }
  // Name and path are taken out before pop_front destroys the copy they belong to. The callback
  // runs last, when the queue no longer holds the asset, so an observer may request it again from
  // there.
  const std::string name = copy.name;
  const std::string path = why.empty() ? copy.to : std::string();
  queue_.pop_front();
  if (done) done(name, path);
}

// A null downloaders is replaced by an empty pair, so the other methods use the pointer without a
// check.
AssetMgr::AssetMgr(AssetMgrSettings settings, std::unique_ptr<Downloaders> downloaders,
                   std::function<int64_t()> clockMs)
    : settings_(std::move(settings)),
      downloaders_(downloaders != nullptr ? std::move(downloaders) : std::make_unique<Downloaders>()),
      clockMs_(std::move(clockMs)) {}

int64_t AssetMgr::Now() const {
  if (clockMs_) return clockMs_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void AssetMgr::SetEnabled(bool enabled) {
  // Only the change from off to on makes the index due at once; enabling an enabled manager leaves
  // its period running.
  if (enabled && !enabled_) indexDue_ = true;
  enabled_ = enabled;
}

AssetMgrState AssetMgr::GetState() const {
  if (!enabled_) return AssetMgrState_Disabled;
  // Holds until the first attempt, not the first success: ReadIndex clears indexDue_ even when the
  // index is refused.
  if (!hasIndex_ && indexDue_ && !source_.empty()) return AssetMgrState_ReadingIndex;
  if (downloaders_->first.IsBusy() || downloaders_->second.IsBusy()) return AssetMgrState_Downloading;
  return AssetMgrState_Idle;
}

bool AssetMgr::IsAssetActive(const DlcIndex* index, const std::string& name) const {
  const DlcAsset* asset = index != nullptr ? index->Find(name) : nullptr;
  return asset != nullptr && asset->IsActiveFor(settings_.gameVersion);
}

bool DlcAsset::IsActiveFor(const std::string& gameVersion) const {
  if (anyVersion) return true;
  for (const std::string& version : versions) {
    if (version == gameVersion) return true;
  }
  return false;
}

void AssetMgr::ReadIndex() {
  // Set before the read, so a failed attempt also waits a full period instead of being repeated at
  // each update.
  indexDue_ = false;
  indexReadAtMs_ = Now();
  const std::string path = (fs::path(source_) / kIndexFile).string();
  std::string text;
  kovo::host::RegularFileError refused;
  if (!kovo::host::ReadRegularFile(path.c_str(), kMaxIndexBytes, &text, &refused)) {
    // Said once per kind of refusal, not at every period.
    if (refused.refusal != kovo::host::FileRefusal::kMissing && refused.refusal != lastRefusal_) {
      std::fprintf(stderr, "dlc: %s %s; the index is kept\n", path.c_str(),
                   kovo::host::DescribeRefusal(refused).c_str());
    }
    lastRefusal_ = refused.refusal;
    return;
  }
  // Forgets the last refusal, so the same kind is logged again if it comes back after a good read.
  lastRefusal_ = kovo::host::FileRefusal::kNone;
  DlcIndex read;
  std::string error;
  if (!ParseDlcIndex(text, &read, &error)) {
    std::fprintf(stderr, "dlc: %s is no content index (%s); the index is kept\n", path.c_str(), error.c_str());
    return;
  }
  // The first index counts as a change even at revision 0. One with an unchanged revision still
  // replaces the held list, but the observer is not told.
  const bool changed = !hasIndex_ || read.revision != index_.revision;
  index_ = std::move(read);
  hasIndex_ = true;
  if (changed && observer_ != nullptr) observer_->OnIndexChanged(index_.revision);
}

void AssetMgr::Update() {
  if (!enabled_ || source_.empty()) return;
  if (indexDue_ || Now() - indexReadAtMs_ >= settings_.timesMs[2]) ReadIndex();
  const uint32_t chunk = settings_.performance.ChunkBytes();
  const Downloader::Done done = [this](const std::string& name, const std::string& path) {
    if (observer_ != nullptr) observer_->OnAssetDownloaded(name, path);
  };
  downloaders_->first.Step(chunk, done);
  downloaders_->second.Step(chunk, done);
}

bool AssetMgr::RequestAsset(const std::string& name) {
  if (!enabled_ || !IsPlainFileName(name) || !IsAssetActive(GetDlcData(), name)) return false;
  // Keeps one asset from being queued twice for the same target.
  if (IsAssetQueued(name)) return true;
  std::error_code error;
  // An error here does not refuse the request; the copy's own steps report what they cannot write.
  fs::create_directories(settings_.contentFolder, error);
  Downloader::Copy copy;
  copy.name = name;
  copy.from = (fs::path(source_) / name).string();
  copy.to = (fs::path(settings_.contentFolder) / name).string();
  downloaders_->second.Queue(std::move(copy));
  return true;
}

bool AssetMgr::IsAssetQueued(const std::string& name) const {
  return downloaders_->first.Has(name) || downloaders_->second.Has(name);
}

void AssetMgr::ClearPendingRequests() {
  downloaders_->first.Clear();
  downloaders_->second.Clear();
}

}  // namespace brennick::dlc
