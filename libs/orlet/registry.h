#pragma once

// The lookup of one kind of database object by name and by id. Entries keep registration order;
// below 64 entries lookups scan them, from 64 on they use hash indexes built by the first lookup
// that needs one. Either way a name registered more than once finds the earliest registration
// that is still registered, so that what a name finds does not change as the registry grows past
// the threshold or with the moment of its first lookup (a small level finds what a large one
// does). The registry does not own its objects.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/interned_string.h"

namespace orlet {

template <class T>
class Registry {
 public:
  enum Flags : uint32_t {
    kById = 1,
    kByName = 2,
  };
  static constexpr uint32_t kIndexThreshold = 64;

  struct Entry {
    T* object;
    uint32_t flags;
  };

  // Appends the object (null is ignored).
  void Register(T* object, uint32_t flags) {
    if (object == nullptr) return;
    entries_.push_back({object, flags});
    if (byName_ != nullptr && (flags & kByName) && !object->GetName().IsEmpty()) {
      byName_->emplace(object->GetName(), object);  // an earlier object of the name stays
    }
    if (byId_ != nullptr && (flags & kById) && object->GetId() != 0) byId_->emplace(object->GetId(), object);
  }

  // Removes the first entry of each object, in one pass; the others keep their order.
  void Unregister(const std::vector<T*>& objects) {
    if (objects.empty() || entries_.empty()) return;
    std::unordered_map<const T*, uint32_t> pending;
    for (T* object : objects) {
      if (object != nullptr) ++pending[object];
    }
    std::unordered_set<const T*> removed;
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      const auto found = pending.find(entries_[i].object);
      if (found != pending.end() && found->second > 0) {
        --found->second;
        removed.insert(entries_[i].object);
        continue;
      }
      entries_[kept++] = entries_[i];
    }
    entries_.resize(kept);
    if (removed.empty()) return;
    // An object still registered through another entry keeps its index entries; names that lose
    // their object go to the next registration of the name, or none.
    for (const Entry& entry : entries_) removed.erase(entry.object);
    if (removed.empty()) return;
    if (byId_ != nullptr) {
      for (const T* object : removed) {
        const auto found = byId_->find(object->GetId());
        if (found != byId_->end() && found->second == object) byId_->erase(found);
      }
    }
    if (byName_ != nullptr) {
      std::unordered_set<kovo::String> orphaned;
      for (const T* object : removed) {
        const auto found = byName_->find(object->GetName());
        if (found != byName_->end() && found->second == object) {
          orphaned.insert(found->first);
          byName_->erase(found);
        }
      }
      for (const Entry& entry : entries_) {
        if (orphaned.empty()) break;
        if ((entry.flags & kByName) == 0) continue;
        const auto name = orphaned.find(entry.object->GetName());
        if (name == orphaned.end()) continue;
        byName_->emplace(entry.object->GetName(), entry.object);
        orphaned.erase(name);
      }
    }
  }
  void Unregister(T* object) { Unregister(std::vector<T*>{object}); }

  T* FindByName(const kovo::String& name) {
    if (name.IsEmpty() || entries_.empty()) return nullptr;
    if (entries_.size() < kIndexThreshold) {
      for (const Entry& entry : entries_) {
        if ((entry.flags & kByName) && entry.object->GetName() == name) return entry.object;
      }
      return nullptr;
    }
    if (byName_ == nullptr) {
      byName_ = std::make_unique<std::unordered_map<kovo::String, T*>>();
      byName_->max_load_factor(1.0f);
      byName_->reserve(entries_.size());
      for (const Entry& entry : entries_) {
        if ((entry.flags & kByName) && !entry.object->GetName().IsEmpty()) {
          byName_->emplace(entry.object->GetName(), entry.object);
        }
      }
    }
    const auto found = byName_->find(name);
    return found != byName_->end() ? found->second : nullptr;
  }

  T* FindById(int32_t id) {
    if (id == 0 || entries_.empty()) return nullptr;
    if (entries_.size() < kIndexThreshold) {
      for (const Entry& entry : entries_) {
        if ((entry.flags & kById) && entry.object->GetId() == id) return entry.object;
      }
      return nullptr;
    }
    if (byId_ == nullptr) {
      byId_ = std::make_unique<std::unordered_map<int32_t, T*>>();
      byId_->max_load_factor(1.0f);
      byId_->reserve(entries_.size());
      for (const Entry& entry : entries_) {
        if ((entry.flags & kById) && entry.object->GetId() != 0) byId_->emplace(entry.object->GetId(), entry.object);
      }
    }
    const auto found = byId_->find(id);
    return found != byId_->end() ? found->second : nullptr;
  }

  uint32_t GetCount() const { return static_cast<uint32_t>(entries_.size()); }
  T* GetAt(uint32_t index) const { return index < entries_.size() ? entries_[index].object : nullptr; }
  const std::vector<Entry>& GetEntries() const { return entries_; }
  bool HasNameIndex() const { return byName_ != nullptr; }

  // Empties the registry and drops its indexes.
  void Clear() {
    entries_.clear();
    byName_.reset();
    byId_.reset();
  }

 private:
  std::vector<Entry> entries_;
  std::unique_ptr<std::unordered_map<kovo::String, T*>> byName_;
  std::unique_ptr<std::unordered_map<int32_t, T*>> byId_;
};

}  // namespace orlet
