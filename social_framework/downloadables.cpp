/*
 * Downloads files and keeps each in a cache, one step at a time. Step moves an entry from loading
 * a cached copy, through the download, to waiting until the cache has taken the new body, and does
 * nothing more once the phase is kDone or kError. The download's callback only records the outcome
 * in members, and the next Step acts on it. Because the callback gets a raw pointer to the entry,
 * the destructor takes the task out of its channel first.
 */
#include "social_framework/downloadables.h"

#include <vector>

namespace socialframework {
namespace {

constexpr int32_t kDownloadFailed = -1;

void DeleteIfLast(Downloadable* entry) {
  if (entry != nullptr && entry->Release() == 0) delete entry;
}

}  // namespace

Downloadable::Downloadable(const std::string& key, const RequestDescription& description,
                           const std::string& channelName)
    : m_key(key), m_description(description), m_channelName(channelName) {}

Downloadable::~Downloadable() {
  if (m_task == nullptr) return;
  if (DownloadService* service = DownloadService::GetInstance(); service != nullptr && m_task->GetChannel()) {
    service->Cancel(m_task, 0);
    service->Detach(m_task);
  }
  ReleaseTask(m_task);
}

void Downloadable::Fail(int32_t code, const char* category) {
  m_error = Result(code, category);
  m_phase = kError;
}

void Downloadable::OnDownloaded(const zkwebtools::UrlResponse& response, void* self, bool failed, bool) {
  Downloadable& entry = *static_cast<Downloadable*>(self);
  entry.m_finished = true;
  entry.m_failed = failed;
  entry.m_status = response.GetResponseCode();
  entry.m_body.clear();
  response.GetDataAsString(entry.m_body);
  const char* etag = response.GetHeaderField(kEtagHeader);
  entry.m_etag = etag != nullptr ? etag : "";
}

void Downloadable::StartDownload(DownloadService* service) {
  DownloadChannel* channel = service != nullptr ? service->GetChannel(m_channelName) : nullptr;
  if (channel == nullptr) {
    Fail(kDownloadFailed, Result::kRequestCategory);
    return;
  }
  // A copy, so the entry's own description stays as given; a callback or user data set in it is
  // replaced for this task.
  RequestDescription description = m_description;
  description.userData = this;
  description.callback = &Downloadable::OnDownloaded;
  m_task = service->CreateTask(description);
  const Result queued = channel->Enqueue(m_task);
  if (!queued.IsOk()) {
    Fail(queued.GetCode(), Result::kRequestCategory);
    return;
  }
  m_phase = kDownloading;
}

void Downloadable::TakeDownload(const CacheRef& cache) {
  // A 404 ends as error 404; a failed transfer, or a status of 0, ends as -1.
  if (m_failed || m_status != kStatusOk) {
    // The task's error: the HTTP status when there was one.
    Fail(m_failed || m_status == 0 ? kDownloadFailed : m_status, Result::kRequestCategory);
    return;
  }
  // With an equal tag the new body is not stored and m_stored stays false. An empty tag proves
  // nothing, so such a file is stored again.
  if (!m_etag.empty() && m_handle.Exists() && m_handle.GetEtag() == m_etag) {
    m_phase = kDone;
    return;
  }
  CacheData data(m_body.data(), m_body.size());
  data.etag = m_etag;
  CacheResult stored;
  if (!m_handle.IsValid()) {
    stored.code = cachecode::kHandleUnbound;
  } else if (m_handle.Exists()) {
    stored = m_handle.Store(data);
  } else {
    stored = cache.Add(m_key, data);
  }
  if (!stored.IsOk()) {
    // Nothing was queued, so there is no entry to wait for.
    Fail(stored.code, Result::kCacheCategory);
    return;
  }
  m_stored = true;
  m_body.clear();
  m_phase = kWaitingForCache;
}

void Downloadable::Step(DownloadService* service, const CacheRef& cache) {
  switch (m_phase) {
    case kStart:
      if (!m_handle.IsValid()) m_handle = cache.Open(m_key);
      if (m_handle.GetState() == CacheEntry::kOnDisk && !m_loading) {
        // If the load cannot be started, m_loading stays false and the same step goes straight on
        // to the download.
        m_loading = m_handle.Load().IsOk();
        if (m_loading) return;
      }
      if (m_loading) {
        // Wait for the read (a failed one goes on without the cached copy).
        const CacheRequestHandle read = m_handle.GetRequest();
        if (!read.IsNull() && read->GetState() != CacheRequest::kDelivered) return;
      }
      StartDownload(service);
      return;
    case kDownloading:
      if (m_finished) TakeDownload(cache);
      return;
    case kWaitingForCache: {
      // An invalid handle counts as state 0, which also ends the wait.
      const int32_t state = m_handle.IsValid() ? cache.Open(m_key).GetState() : 0;
      if (state == CacheEntry::kInMemory || state == CacheEntry::kOnDisk || state == 0) m_phase = kDone;
      return;
    }
    default: return;
  }
}

Downloadables::~Downloadables() {
  for (auto& [name, entry] : m_entries) DeleteIfLast(entry);
  m_entries.clear();
}

void Downloadables::Add(const std::string& name, Downloadable* entry) {
  auto found = m_entries.find(name);
  if (found != m_entries.end()) DeleteIfLast(found->second);
  m_entries[name] = entry;
}

Downloadable* Downloadables::Find(const std::string& name) const {
  auto found = m_entries.find(name);
  return found != m_entries.end() ? found->second : nullptr;
}

void Downloadables::Step(DownloadService* service) {
  // Works on a copy of the names and looks each one up again, so an Add during a step does not
  // upset the loop and a name gone meanwhile is skipped.
  std::vector<std::string> names;
  for (const auto& [name, entry] : m_entries) names.push_back(name);
  for (const std::string& name : names) {
    auto found = m_entries.find(name);
    if (found == m_entries.end()) continue;
    Downloadable* entry = found->second;
    entry->AddRef();
    entry->Step(service, m_cache);
    // An entry held by the collection alone goes 1, 2, 1 here; 0 means that its reference was
    // dropped during the step.
    if (entry->Release() == 0) {
      delete entry;
      m_entries.erase(name);
    }
  }
}

}  // namespace socialframework
