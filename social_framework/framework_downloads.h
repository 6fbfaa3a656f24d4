#pragma once

// The framework's disk caches, downloadables collection and download service: made by
// Framework::Initialize, stepped by Framework::Update and deleted by Framework::Destroy.

#include <cstdint>

namespace socialframework {

class CacheManager;
class Downloadables;
class DownloadService;

struct FrameworkDownloads {
  static constexpr uint64_t kCacheBytes = 0x100000;
  static constexpr int32_t kCachePolicy = 1;

  // The manager of "sf_cache" in the caches folder and, when it started, its three caches.
  static void CreateCaches();
  static void CreateDownloadables();
  // The service with its default channels, when there is none yet.
  static void CreateDownloadService();
  static void UpdateCacheManager();
  static void StepDownloadables();
  static void UpdateDownloadService(uint32_t elapsedMs);
  // First of all: its channels end their transfers without callbacks.
  static void DestroyDownloadService();
  // The manager (its runner thread joined before its caches go), then the collection.
  static void DestroyCaches();
  static bool IsCacheReady();
  static CacheManager* GetCacheManager();
  static Downloadables* GetDownloadables();
};

}  // namespace socialframework
