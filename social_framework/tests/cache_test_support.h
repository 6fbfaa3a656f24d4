#pragma once

// What the cache tests share: a temporary caches folder for the program, a writer of data and
// ".metadata" files, and a manager whose runner does not pause between requests.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "social_framework/cache.h"
#include "social_framework/cache_files.h"
#include "host/system_info.h"

namespace socialframework::testing {

// A fresh folder under /tmp, made the engine's caches folder.
inline std::string MakeCachesFolder() {
  char folder[] = "/tmp/sf-cache-test-XXXXXX";
  if (mkdtemp(folder) == nullptr) return std::string();
  kovo::platform::SetCachesPath(folder);
  return folder;
}

inline bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

inline std::string ReadFile(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char piece[4096];
  size_t got;
  while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) bytes.append(piece, got);
  std::fclose(file);
  return bytes;
}

inline CacheData DataOf(const std::string& bytes, const std::string& etag = std::string()) {
  CacheData data(bytes.data(), bytes.size());
  CacheData copy(data);
  copy.etag = etag;
  return copy;
}

inline std::string BytesOf(const CacheHandle& handle) {
  if (handle.GetData() == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(handle.GetData()), static_cast<size_t>(handle.GetSize()));
}

// A manager over a fresh caches folder with one cache "items".
class CacheFixture {
 public:
  explicit CacheFixture(uint64_t capacity = 100, int32_t policy = 1, bool createCache = true)
      : root(MakeCachesFolder()), manager(std::make_unique<CacheManager>(CacheManager::kFolderName, 0)) {
    initResult = manager->Init();
    if (!createCache) return;
    CacheConfig config("items");
    config.maxSize = capacity;
    config.policy = policy;
    createResult = manager->CreateCache(config);
  }
  ~CacheFixture() {
    manager.reset();
    const std::string remove = "rm -rf '" + root + "'";
    if (!root.empty()) std::system(remove.c_str());
  }

  std::string Folder() const { return root + "/sf_cache/items/"; }
  Cache* Items() const { return manager->FindCache("items"); }
  CacheRef Ref() { return CacheRef(manager.get(), "items"); }
  // Updates until the runner holds nothing. The bound only ends a hung run: synced writes on a
  // loaded disk may take long.
  bool Settle() {
    for (int i = 0; i < 200000; ++i) {
      manager->Update();
      if (manager->GetRunner().GetOpenCount() == 0) return true;
      usleep(i < 100 ? 50 : 500);
    }
    return false;
  }

  std::string root;
  std::unique_ptr<CacheManager> manager;
  CacheResult initResult;
  CacheResult createResult;
};

}  // namespace socialframework::testing
