#pragma once

// The contents of a leaderboard: ranges of entries loaded from the leaderboard service, the
// table that creates and deletes them, and the handles through which callers see them. A handle
// is a slot index and a shared reference to the table's slot array; slots are never reused and
// the array outlives its table, so a handle whose object (or whole leaderboard) is gone answers
// fixed defaults. Game thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "libs/ostrum/source/OstrumImplementation/ostrum_dunmere.h"
#include "social_framework/loadable.h"
#include "social_framework/param_map.h"

namespace socialframework {

class Leaderboard;
class LeaderboardRange;

class LeaderboardEntry {
 public:
  int32_t slot = -1;
  int32_t index = 0;
  int32_t rank = 0;
  std::string credential;
  std::string displayName;
  int32_t score = 0;
  ParamMap customAttributes;
};

template <class T>
using LeaderboardSlots = std::vector<T*>;

class LeaderboardEntryHandle {
 public:
  static constexpr int32_t kNoValue = 16777215;

  LeaderboardEntryHandle() = default;
  LeaderboardEntryHandle(int32_t index, std::shared_ptr<LeaderboardSlots<LeaderboardEntry>> table)
      : m_index(index), m_table(std::move(table)) {}

  int32_t GetIndex() const;
  int32_t GetRank() const;
  std::string GetCredential() const;
  std::string GetDisplayName() const;
  int32_t GetScore() const;
  // An absent name is added with an empty value.
  std::string GetCustomAttribute(const std::string& name) const;
  bool HasCustomAttribute(const std::string& name) const;

  int32_t GetSlot() const { return m_index; }
  bool HasTable() const { return m_table != nullptr; }
  LeaderboardEntry* Resolve() const;

 private:
  int32_t m_index = -1;
  std::shared_ptr<LeaderboardSlots<LeaderboardEntry>> m_table;
};

class LeaderboardRangeHandle {
 public:
  LeaderboardRangeHandle() = default;
  LeaderboardRangeHandle(int32_t index, std::shared_ptr<LeaderboardSlots<LeaderboardRange>> table)
      : m_index(index), m_table(std::move(table)) {}

  int32_t GetOffset() const;
  int32_t GetLimit() const;
  std::string GetEntryName() const;
  int32_t GetType() const;
  bool IsLoaded() const;
  // A dangling handle gives {0, LOAD_ERROR, empty, 0}.
  StatusRecord GetLoadStatus() const;
  int32_t GetEntryCount() const;
  LeaderboardEntryHandle GetEntryAtGlobalIndex(int32_t index) const;
  LeaderboardEntryHandle GetEntryAtPos(int32_t position) const;
  LeaderboardEntryHandle GetEntryForUser(const std::string& credential) const;
  LeaderboardEntryHandle GetFirstEntry() const;

  int32_t GetSlot() const { return m_index; }
  bool HasTable() const { return m_table != nullptr; }
  // The range when the handle resolves and the range is not released.
  LeaderboardRange* Resolve() const;
  // The range in the slot, released or not.
  LeaderboardRange* ResolveAny() const;
  void Invalidate() { m_table.reset(); }

 private:
  int32_t m_index = -1;
  std::shared_ptr<LeaderboardSlots<LeaderboardRange>> m_table;
};

// Creates, registers and deletes the ranges and entries of one leaderboard. Slots are never
// reused: deleting an object clears its slot.
class LeaderboardObjectTable {
 public:
  LeaderboardObjectTable();
  virtual ~LeaderboardObjectTable();
  LeaderboardObjectTable(const LeaderboardObjectTable&) = delete;
  LeaderboardObjectTable& operator=(const LeaderboardObjectTable&) = delete;

  virtual LeaderboardEntry* NewEntry();
  // 0 when the slot is outside the array or empty; 1 without deleting when it holds another
  // object; else deletes, clears the pointer and the slot, 1.
  virtual int32_t DeleteEntry(LeaderboardEntry*& entry);
  virtual LeaderboardRange* NewRangeFromTop(Leaderboard* leaderboard, int32_t offset, int32_t limit);
  virtual LeaderboardRange* NewRangeAroundPlayer(Leaderboard* leaderboard, int32_t limit);
  virtual LeaderboardRange* NewRangeAroundEntry(Leaderboard* leaderboard, const std::string& entryName, int32_t limit);
  virtual int32_t DeleteRange(LeaderboardRange*& range);
  LeaderboardEntryHandle MakeEntryHandle(const LeaderboardEntry* entry) const;
  LeaderboardRangeHandle MakeRangeHandle(const LeaderboardRange* range) const;
  int32_t GetLiveRangeCount() const { return m_rangeCount; }
  int32_t GetLiveEntryCount() const { return m_entryCount; }
  bool HoldsRange(const LeaderboardRange* range) const;
  size_t GetEntrySlotCount() const { return m_entries->size(); }

 private:
  LeaderboardRange* RegisterRange(LeaderboardRange* range);

  std::shared_ptr<LeaderboardSlots<LeaderboardEntry>> m_entries;
  int32_t m_entryCount = 0;
  std::shared_ptr<LeaderboardSlots<LeaderboardRange>> m_rangeSlots;
  int32_t m_rangeCount = 0;
};

// One element of a range answer that passed the type checks.
struct RangeElement {
  int32_t index = 0;
  int32_t rank = 0;
  std::string credential;
  std::string displayName;
  int32_t score = 0;
  std::map<std::string, std::string> customAttributes;
};

// What a range answer gives: the header and the elements taken, in answer order.
struct RangeAnswer {
  bool headerValid = false;
  std::string id;
  std::string created;
  int32_t totalEntries = 0;
  std::vector<RangeElement> entries;
};

// The most elements read from an answer when a range asks for no limit.
inline constexpr int32_t kDefaultRangeElementCap = 1000;

// Reads one range answer: the header test, then the elements of "data" in answer order, each
// checked by its members' types, until `maxElements` entries are taken (refused elements are
// skipped and not counted); "index" and "rank" must fit in 32 bits, "score" is clamped to the
// 32-bit range.
void ReadRangeAnswer(const Json::Value& answer, int32_t maxElements, RangeAnswer& out);

// One request for a run of entries: from a position of the top (kind 0), around the player (1)
// or around an entry (2).
class LeaderboardRange : public Loadable {
 public:
  enum Kind : int32_t { kFromTop = 0, kAroundPlayer = 1, kAroundEntry = 2 };
  static constexpr char kAnswerError[] = "error";

  LeaderboardRange(Leaderboard* leaderboard, int32_t kind, int32_t offset, int32_t limit, const std::string& entryName);
  ~LeaderboardRange() override;

  // The most elements any range reads when its limit is 0 (or above it).
  static void SetElementCap(int32_t cap) { s_elementCap = cap > 0 ? cap : kDefaultRangeElementCap; }
  static int32_t GetElementCap() { return s_elementCap; }

  bool Matches(int32_t kind, int32_t offset, int32_t limit, const std::string& entryName) const;
  int32_t GetKind() const { return m_kind; }
  int32_t GetOffset() const { return m_offset; }
  int32_t GetLimit() const { return m_limit; }
  const std::string& GetEntryName() const { return m_entryName; }
  int32_t GetEntryCount() const { return m_entryCount; }
  const std::vector<LeaderboardEntry*>& GetEntries() const { return m_entries; }
  LeaderboardEntry* GetFirstEntry() const { return m_entries.empty() ? nullptr : m_entries.front(); }
  Leaderboard* GetLeaderboard() const { return m_leaderboard; }
  bool IsReleased() const { return m_released; }
  void SetReleased() { m_released = true; }
  // The entry at a leaderboard-wide index, null outside the covered span.
  LeaderboardEntry* EntryAtGlobalIndex(int32_t index) const;

  int32_t slot = -1;
  // Links of the leaderboard's ring of loaded ranges (the range itself when unlinked).
  LeaderboardRange* next = this;
  LeaderboardRange* previous = this;
  void Unlink();
  bool IsLinked() const { return next != this; }

 protected:
  void DoLoad() override;
  void DoUnload() override;
  void DoCancelLoad() override;

 private:
  struct PendingRead {
    LeaderboardRange* owner;
    ostrum::EntryList responses;
  };
  static void OnAnswer(int32_t operationCode, const std::string& response, int32_t result, void* data);
  void Answer(const ostrum::EntryList& responses, int32_t result);
  void DeleteEntries();
  void DetachRead();

  static inline int32_t s_elementCap = kDefaultRangeElementCap;

  bool m_released = false;
  Leaderboard* m_leaderboard;
  int32_t m_offset;
  int32_t m_limit;
  int32_t m_kind;
  std::string m_entryName;
  std::vector<LeaderboardEntry*> m_entries;
  int32_t m_entryCount = -1;
  PendingRead* m_read = nullptr;
};

}  // namespace socialframework
