#pragma once

// The process-wide factory and cache of models: each file is loaded once into a shared ModelBase,
// every request makes a new instance, and the manager keeps the live instances so that it can
// prepare, strip or drop them all at level changes, memory warnings and shutdown. A name whose
// file is missing or unreadable is remembered as failed until the cache is cleared. Main thread
// only.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/interned_string.h"

namespace kovo {
class StatBuffer;
}

namespace kovo::video {
class Material;
}

namespace kovo::scene {

class Model;
class ModelBase;

class ModelMgr {
 public:
  // Statistics server requests and their reply codes.
  static constexpr uint32_t kListRequest = 28;
  static constexpr uint32_t kListReply = 29;
  static constexpr uint32_t kDetailRequest = 32;
  static constexpr uint32_t kDetailReply = 33;

  static ModelMgr& GetInstance();
  static bool HasInstance();
  // Deletes the manager with every instance and cached base.
  static void Destroy();

  // A new instance of the named model; null for an empty, missing or unreadable name.
  Model* Create(const String& name);
  // Ends an instance; a base nobody else holds leaves the cache, and the last release empties it.
  // An unlisted model changes nothing.
  void Release(Model* model);
  // Drops every instance and every cached base; nothing at all without live models.
  void Clear();
  // Keeps instances and bases but drops their GPU data.
  void ReleaseAllGeometry();
  // Brings the render data of the instances from *cursor on up to date; with a budget (ms), stops
  // once it is spent (at least one model per call). True when the cursor reached the end.
  bool PrepareAll(uint32_t* cursor, uint32_t budgetMs);
  bool PrepareAll() {
    uint32_t cursor = 0;
    return PrepareAll(&cursor, 0);
  }

  // Each live instance's warm-up draws (Model::SubmitWarmUpDraws), every distinct draw once;
  // answers how many were submitted. The caller flushes the driver's jobs.
  uint32_t SubmitWarmUpDraws(void (*variant)(video::Material& material) = nullptr);
  // The entry count (u32), then each entry's name (a failed one as the empty string).
  void WriteList(StatBuffer& out) const;
  // Nothing for a missing or failed name; else instances, nodes, materials, cameras and slots.
  void WriteDetails(const String& name, StatBuffer& out) const;
  // Answers request 28 or 32 into the statistics server's reply stream; false for another
  // request or without a server.
  bool AnswerStatRequest(uint32_t request, const String& name) const;

  // The three cache settings the game gives at start.
  void SetCacheSettings(int32_t first, int32_t second, int32_t third);
  const int32_t* GetCacheSettings() const { return cacheSettings_; }

  size_t GetCacheCount() const { return cache_.size(); }
  size_t GetModelCount() const { return models_.size(); }
  // Grows whenever an instance is made or released: the same count, the same live instances.
  uint64_t GetChangeCount() const { return changes_; }
  bool IsCached(const String& name) const { return cache_.count(name) != 0; }
  // Whether the instance is one of the live ones (not released, not cleared).
  bool Holds(const Model* model) const;

  ModelMgr(const ModelMgr&) = delete;
  ModelMgr& operator=(const ModelMgr&) = delete;

 private:
  ModelMgr() = default;
  ~ModelMgr();
  static void WaitForDriver();

  std::unordered_map<String, std::shared_ptr<ModelBase>> cache_;
  std::vector<std::shared_ptr<Model>> models_;
  uint64_t changes_ = 0;
  int32_t cacheSettings_[3] = {0, 0, 0};
};

}  // namespace kovo::scene
