#pragma once

// The framework's downloadable files: each entry downloads one file over a channel of the download
// service and keeps it in the "downloadables" cache with its entity tag, so that an unchanged file
// is not stored again. The framework steps every entry once per frame. Nothing in this game adds
// entries; the collection is made, stepped and emptied with the framework.

#include <cstdint>
#include <map>
#include <string>

#include "social_framework/cache.h"
#include "social_framework/download_service.h"
#include "social_framework/result.h"

namespace socialframework {

class Downloadable {
 public:
  enum Phase : int32_t { kStart = 1, kDownloading = 2, kError = 3, kWaitingForCache = 4, kDone = 5 };
  static constexpr char kEtagHeader[] = "ETag";
  static constexpr int32_t kStatusOk = 200;

  // The file of the description's URL, under the key in the cache, fetched on the channel.
  Downloadable(const std::string& key, const RequestDescription& description, const std::string& channelName);
  virtual ~Downloadable();
  Downloadable(const Downloadable&) = delete;
  Downloadable& operator=(const Downloadable&) = delete;

  int32_t AddRef() { return ++m_references; }
  int32_t Release() { return --m_references; }

  void Step(DownloadService* service, const CacheRef& cache);

  int32_t GetPhase() const { return m_phase; }
  const Result& GetError() const { return m_error; }
  const std::string& GetKey() const { return m_key; }
  bool WasStored() const { return m_stored; }

 private:
  static void OnDownloaded(const zkwebtools::UrlResponse& response, void* self, bool failed, bool cancelled);
  void StartDownload(DownloadService* service);
  void TakeDownload(const CacheRef& cache);
  void Fail(int32_t code, const char* category);

  int32_t m_references = 1;
  std::string m_key;
  RequestDescription m_description;
  std::string m_channelName;
  int32_t m_phase = kStart;
  Result m_error;
  CacheHandle m_handle;
  DownloadTask* m_task = nullptr;
  bool m_loading = false;
  bool m_stored = false;
  // What the callback delivered, taken by the next step.
  bool m_finished = false;
  bool m_failed = false;
  int32_t m_status = 0;
  std::string m_body;
  std::string m_etag;
};

class Downloadables {
 public:
  static constexpr char kCacheName[] = "downloadables";

  explicit Downloadables(CacheManager* manager) : m_cache(manager, kCacheName) {}
  ~Downloadables();
  Downloadables(const Downloadables&) = delete;
  Downloadables& operator=(const Downloadables&) = delete;

  // Takes the caller's reference; an entry of the same name is replaced.
  void Add(const std::string& name, Downloadable* entry);
  Downloadable* Find(const std::string& name) const;
  size_t GetCount() const { return m_entries.size(); }
  // Steps every entry, holding a reference meanwhile; an entry whose last reference went is removed.
  void Step(DownloadService* service);
  const CacheRef& GetCache() const { return m_cache; }

 private:
  CacheRef m_cache;
  std::map<std::string, Downloadable*> m_entries;
};

}  // namespace socialframework
