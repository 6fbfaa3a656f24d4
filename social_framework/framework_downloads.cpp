/*
 * Keeps one cache manager and one downloadables collection for the framework, and makes, steps and
 * deletes them together with the download service. The first two live in function-local static
 * pointers that stay null until created, while the service is looked up through its own
 * GetInstance each time. The create calls keep an object that is already there, and the update
 * calls do nothing without one. CreateCaches has to come before CreateDownloadables, which hands
 * the manager on as it finds it.
 */
#include "social_framework/framework_downloads.h"

#include "social_framework/cache.h"
#include "social_framework/diagnostics.h"
#include "social_framework/download_service.h"
#include "social_framework/downloadables.h"

namespace socialframework {
namespace {

constexpr const char* kCacheNames[] = {"avatars", "downloadables", "gamecenter_friends"};

CacheManager*& Manager() {
  static CacheManager* manager = nullptr;
  return manager;
}

Downloadables*& Collection() {
  static Downloadables* collection = nullptr;
  return collection;
}

}  // namespace

void FrameworkDownloads::CreateCaches() {
  if (Manager() != nullptr) return;
  Manager() = new CacheManager(CacheManager::kFolderName);
  const CacheResult started = Manager()->Init();
  // The manager is kept even when Init fails, so a later CreateCaches returns at once;
  // IsCacheReady therefore tests IsInitialised as well as the pointer.
  if (!started.IsOk()) {
    PrintDiagnostic("Cache manager of %s failed: %d\n", Manager()->GetFolder().c_str(), started.code);
    return;
  }
  // Each cache gets its own limit of 0x100000 = 1,048,576 bytes; one that fails is logged and the
  // loop goes on to the next.
  for (const char* name : kCacheNames) {
    CacheConfig config(name);
    config.maxSize = kCacheBytes;
    config.policy = kCachePolicy;
    const CacheResult created = Manager()->CreateCache(config);
    if (!created.IsOk()) PrintDiagnostic("Cache %s failed: %d\n", name, created.code);
  }
  PrintDiagnostic("Caches ready in %s\n", Manager()->GetFolder().c_str());
}

void FrameworkDownloads::CreateDownloadables() {
  if (Collection() == nullptr) Collection() = new Downloadables(Manager());
}

void FrameworkDownloads::CreateDownloadService() {
  DownloadService* service = DownloadService::GetInstance();
  if (service == nullptr) service = new DownloadService(DownloadService::kDefaultRateLimit);
  // On every start: channels already there stay as they are, missing ones are added.
  service->CreateDefaultChannels();
}

void FrameworkDownloads::UpdateCacheManager() {
  if (Manager() != nullptr) Manager()->Update();
}

void FrameworkDownloads::StepDownloadables() {
  if (Collection() != nullptr) Collection()->Step(DownloadService::GetInstance());
}

void FrameworkDownloads::UpdateDownloadService(uint32_t elapsedMs) {
  if (DownloadService* service = DownloadService::GetInstance()) service->Update(elapsedMs);
}

void FrameworkDownloads::DestroyDownloadService() { delete DownloadService::GetInstance(); }

void FrameworkDownloads::DestroyCaches() {
  // Both pointers go back to null so that the create calls can make new objects afterwards.
  delete Manager();
  Manager() = nullptr;
  delete Collection();
  Collection() = nullptr;
}

bool FrameworkDownloads::IsCacheReady() { return Manager() != nullptr && Manager()->IsInitialised(); }
CacheManager* FrameworkDownloads::GetCacheManager() { return Manager(); }
Downloadables* FrameworkDownloads::GetDownloadables() { return Collection(); }

}  // namespace socialframework
