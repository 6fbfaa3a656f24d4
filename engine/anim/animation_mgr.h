#pragma once

// The process-wide cache of animations by file name (ASCII case ignored). The cache owns the
// animations; callers keep raw pointers, valid while the entry lives. A name whose file is missing
// or does not load is remembered as failed and answers null until the cache is cleared.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/anim/animation.h"
#include "engine/core/interned_string.h"

namespace kovo {
class StatBuffer;
}

namespace kovo::anim {

class AnimationMgr {
 public:
  // Statistics server requests and their reply codes.
  static constexpr uint32_t kListRequest = 34;
  static constexpr uint32_t kListReply = 35;
  static constexpr uint32_t kDetailRequest = 38;
  static constexpr uint32_t kDetailReply = 39;

  // Created on first call.
  static AnimationMgr& GetInstance();
  static bool HasInstance();
  // Empties the cache and deletes the manager; the next GetInstance makes a new one.
  static void Destroy();

  // The cached animation, else one loaded through the stream manager; null for an empty name or a
  // failed one.
  Animation* Get(const String& name);
  // Removes every entry (animations are destroyed with their streams).
  void Clear();
  // Drops the keys of every cached animation; each loads them again on its next sampling.
  void UnloadAll();
  size_t GetCount() const { return cache_.size(); }

  // The entry count (u32), then every entry's name (a failed one as the empty string).
  void WriteList(StatBuffer& out) const;
  // Nothing for a missing or failed name; else the name, the load state byte, the node track count
  // (u32) and names, the material track count (u32) and names.
  void WriteDetails(const String& name, StatBuffer& out) const;
  // Answers request 34 (list) or 38 (details of name) into the statistics server's reply stream:
  // the reply code (u32), then the listing. False for another request or without a server.
  bool AnswerStatRequest(uint32_t request, const String& name) const;

  AnimationMgr(const AnimationMgr&) = delete;
  AnimationMgr& operator=(const AnimationMgr&) = delete;

 private:
  AnimationMgr() = default;
  ~AnimationMgr() = default;

  std::unordered_map<String, std::shared_ptr<Animation>> cache_;
};

}  // namespace kovo::anim
