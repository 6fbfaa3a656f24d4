#include "libs/brennick/dlc/asset_mgr.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "libs/zkwebtools/json.h"

namespace brennick::dlc {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxAssets = 4096;
constexpr size_t kMaxVersions = 64;
constexpr size_t kMaxNameLength = 255;
constexpr int kIndexNesting = 8;
constexpr const char* kTemporarySuffix = ".tmp";

bool Fail(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return false;
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameLength || name[0] == '.') return false;
  for (const char c : name) {
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

int64_t FileSize(const std::string& path) {
  std::error_code error;
  const uintmax_t size = fs::file_size(path, error);
  return error ? -1 : static_cast<int64_t>(size);
}

}  // namespace

const DlcAsset* DlcIndex::Find(const std::string& name) const {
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
  DlcIndex read;
  read.revision = root["revision"].asInt();
  for (const Json::Value& entry : list) {
    if (!entry.isObject() || !entry["name"].isString()) return Fail(error, "an asset without a name");
    DlcAsset asset;
    asset.name = entry["name"].asString();
    if (!IsPlainFileName(asset.name)) return Fail(error, "an asset name that is no plain file name");
    const Json::Value& size = entry["size"];
    if (!size.isNull() && !(size.isInt64() && size.asInt64() >= 0)) return Fail(error, "a bad size of " + asset.name);
    asset.size = size.isNull() ? -1 : size.asInt64();
    const Json::Value& versions = entry["versions"];
    if (!versions.isNull()) {
      if (!versions.isArray() || versions.size() > kMaxVersions) {
        return Fail(error, "the versions of " + asset.name + " are no list of at most 64 texts");
      }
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
  const bool started = !queue_.empty() && queue_.front().copied > 0;
  queue_.erase(started ? queue_.begin() + 1 : queue_.begin(), queue_.end());
}

void Downloader::Step(uint32_t chunkBytes, const Done& done) {
  if (queue_.empty()) return;
  Copy& copy = queue_.front();
  const std::string temporary = copy.to + kTemporarySuffix;
  bool failed = false;
  bool finished = false;
  {
    std::ifstream in(copy.from, std::ios::binary);
    if (copy.size < 0) copy.size = FileSize(copy.from);
    if (!in || copy.size < 0) {
      failed = true;
    } else {
      std::ofstream out(temporary, std::ios::binary | (copy.copied == 0 ? std::ios::trunc : std::ios::app));
      std::vector<char> buffer(chunkBytes);
      in.seekg(copy.copied);
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      const std::streamsize got = in.gcount();
      out.write(buffer.data(), got);
      failed = !out || (got == 0 && copy.copied < copy.size);
      copy.copied += got;
      finished = !failed && copy.copied >= copy.size;
    }
  }
  if (!failed && !finished) return;
  std::error_code error;
  if (finished) fs::rename(temporary, copy.to, error);
  if (failed || error) {
    std::fprintf(stderr, "dlc: the asset %s could not be copied\n", copy.name.c_str());
    fs::remove(temporary, error);
  }
  const Copy ended = copy;
  queue_.pop_front();
  if (done) done(ended.name, failed || error ? std::string() : ended.to);
}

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
  if (enabled && !enabled_) indexDue_ = true;
  enabled_ = enabled;
}

AssetMgrState AssetMgr::GetState() const {
  if (!enabled_) return AssetMgrState_Disabled;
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
  indexDue_ = false;
  indexReadAtMs_ = Now();
  const std::string path = (fs::path(source_) / kIndexFile).string();
  const int64_t size = FileSize(path);
  if (size < 0) return;
  if (size > kMaxIndexBytes) {
    std::fprintf(stderr, "dlc: %s is larger than 1 MiB; the index is kept\n", path.c_str());
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<size_t>(size), '\0');
  in.read(text.data(), size);
  text.resize(static_cast<size_t>(in.gcount()));
  DlcIndex read;
  std::string error;
  if (!ParseDlcIndex(text, &read, &error)) {
    std::fprintf(stderr, "dlc: %s is no content index (%s); the index is kept\n", path.c_str(), error.c_str());
    return;
  }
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
  if (IsAssetQueued(name)) return true;
  std::error_code error;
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
