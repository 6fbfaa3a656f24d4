/*
 * Hands out ranges of leaderboard entries, reusing a range when the same request comes again, and
 * keeps the loaded ones sorted by position. Request finds or creates a range and StartRange loads
 * it; when the load ends, OnRangeLoadDone takes it off m_loadingRanges and LinkOrdered places it
 * in a circular list that starts at m_orderedHead. The lists hold plain pointers to ranges that
 * m_objects creates and deletes, so a range must leave them before it is deleted. ReleaseRange
 * only marks and moves a range, and a later Update deletes it once it is not loading.
 */
#include "social_framework/leaderboard.h"

#include <algorithm>
#include <limits>

namespace socialframework {

namespace {
template <class T>
bool Contains(const std::list<T*>& list, const T* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}
}  // namespace

Leaderboard::Leaderboard(const std::string& name, int32_t sortType, int32_t domain,
                         const RequestDescription& defaultRequest)
    : m_sortType(sortType),
      m_name(name),
      m_domain(domain),
      m_objects(std::make_unique<LeaderboardObjectTable>()),
      m_defaultRequest(defaultRequest),
      m_postQueue(this) {}

Leaderboard::~Leaderboard() {
  for (std::list<LeaderboardRange*>* list : {&m_ranges, &m_releasedRanges}) {
    for (LeaderboardRange*& range : *list) {
      if (range == nullptr) continue;
      // The head moves on before the range is deleted, so it never points to a deleted range. A
      // head without neighbours leaves the ring empty.
      if (m_orderedHead == range) m_orderedHead = range->IsLinked() ? range->next : nullptr;
      if (m_objects->HoldsRange(range)) {
        m_loadingRanges.remove(range);
        m_objects->DeleteRange(range);
      }
    }
    list->clear();
  }
  m_loadingRanges.clear();
  m_orderedHead = nullptr;
  // Goes last, because the loop above deletes the ranges through this table.
  m_objects.reset();
}

// ---- Requests

LeaderboardRangeHandle Leaderboard::LoadRangeFromTop(int32_t offset, int32_t limit) {
  return Request(LeaderboardRange::kFromTop, offset, limit, "");
}

LeaderboardRangeHandle Leaderboard::LoadRangeAroundPlayer(int32_t limit) {
  // The offset is a fixed filler here, so a repeated call with the same limit gives Request the
  // same values to match.
  return Request(LeaderboardRange::kAroundPlayer, 0, limit, "");
}

LeaderboardRangeHandle Leaderboard::LoadRangeAroundArbitraryEntry(const std::string& entryName, int32_t limit) {
  return Request(LeaderboardRange::kAroundEntry, 0, limit, entryName);
}

LeaderboardRangeHandle Leaderboard::Request(int32_t kind, int32_t offset, int32_t limit, const std::string& entryName) {
  const auto matches = [&](const LeaderboardRange* range) {
    return range != nullptr && range->Matches(kind, offset, limit, entryName);
  };
  const auto live = std::find_if(m_ranges.begin(), m_ranges.end(), matches);
  if (live != m_ranges.end()) {
    LeaderboardRange* range = *live;
    const int32_t state = range->GetLoadState();
    // A load already running is left to finish even if the range has expired. A range that is
    // neither unloaded nor expired is returned as it stands.
    if (state == Loadable::UNLOADED || (state != Loadable::LOADING && range->IsExpired())) {
      const auto loading = std::find_if(m_loadingRanges.begin(), m_loadingRanges.end(), matches);
      if (loading != m_loadingRanges.end()) {
        (*loading)->Unload();
        (*loading)->Load();
      } else {
        StartRange(range);
      }
    }
    return m_objects->MakeRangeHandle(range);
  }
  const auto loading = std::find_if(m_loadingRanges.begin(), m_loadingRanges.end(), matches);
  if (loading != m_loadingRanges.end()) return m_objects->MakeRangeHandle(*loading);
  LeaderboardRange* range = nullptr;
  switch (kind) {
    case LeaderboardRange::kFromTop:
      range = m_objects->NewRangeFromTop(this, offset, limit);
      break;
    case LeaderboardRange::kAroundPlayer:
      range = m_objects->NewRangeAroundPlayer(this, limit);
      break;
    default:
      range = m_objects->NewRangeAroundEntry(this, entryName, limit);
      break;
  }
  if (range == nullptr) return LeaderboardRangeHandle();
  m_ranges.push_back(range);
  StartRange(range);
  return m_objects->MakeRangeHandle(range);
}

void Leaderboard::StartRange(LeaderboardRange* range) {
  // Listed before Load, so that a load ending inside that call is taken off again by
  // OnRangeLoadDone and leaves no stale entry.
  if (!Contains(m_loadingRanges, range)) m_loadingRanges.push_back(range);
  // Content that is still valid needs no load and goes straight into the ring.
  if (range->IsLoaded() && !range->IsExpired()) {
    m_loadingRanges.remove(range);
    LinkOrdered(range);
    return;
  }
  range->Unload();
  range->Load();
}

// The new range is counted from the top whatever the kind of the old one. After offset 20 and
// limit 10, LoadNextRange asks for offset 30 and limit 10, and LoadRangeMore with 50 asks for
// offset 30 and limit 50.
LeaderboardRangeHandle Leaderboard::RequestAfter(const LeaderboardRangeHandle* handle, int32_t count, bool sameSize) {
  const LeaderboardRange* range = handle != nullptr ? handle->Resolve() : nullptr;
  if (range == nullptr) return LeaderboardRangeHandle();
  // A range from the top advances by the size asked for, even if fewer entries came; the other
  // kinds advance by the entries they hold.
  const int64_t size = range->GetKind() == LeaderboardRange::kFromTop ? range->GetLimit() : range->GetEntryCount();
  const int64_t offset = static_cast<int64_t>(range->GetOffset()) + size;
  // The sum is made in 64 bits so that overflow shows: 2147483640 plus 10 does not fit in 32 bits
  // and gives an empty handle.
  if (offset > std::numeric_limits<int32_t>::max() || offset < std::numeric_limits<int32_t>::min()) {
    return LeaderboardRangeHandle();
  }
  const int64_t limit = sameSize ? size : count;
  if (limit > std::numeric_limits<int32_t>::max() || limit < std::numeric_limits<int32_t>::min()) {
    return LeaderboardRangeHandle();
  }
  return LoadRangeFromTop(static_cast<int32_t>(offset), static_cast<int32_t>(limit));
}

LeaderboardRangeHandle Leaderboard::LoadNextRange(const LeaderboardRangeHandle* range) {
  return RequestAfter(range, 0, true);
}

LeaderboardRangeHandle Leaderboard::LoadRangeMore(const LeaderboardRangeHandle* range, int32_t count) {
  return RequestAfter(range, count, false);
}

// Reloads even a range that has not expired, unlike Request. A range that is loading is left
// alone.
void Leaderboard::RefreshRange(const LeaderboardRangeHandle* handle) {
  LeaderboardRange* range = handle != nullptr ? handle->Resolve() : nullptr;
  if (range == nullptr || range->GetLoadState() == Loadable::LOADING) return;
  if (!Contains(m_loadingRanges, range)) m_loadingRanges.push_back(range);
  range->Unload();
  range->Load();
}

// Returns 1 for a range released now or earlier, and 0 when the handle gives no range or the range
// is in neither list.
int32_t Leaderboard::ReleaseRange(LeaderboardRangeHandle* handle) {
  if (handle == nullptr) return 0;
  LeaderboardRange* range = handle->ResolveAny();
  if (range == nullptr) return 0;
  if (range->IsReleased()) return 1;
  if (range->IsLoaded()) {
    range->Unload();
    handle->Invalidate();
  }
  range->SetReleased();
  // A new range is in both lists while it loads. It then stays in m_loadingRanges with its load
  // running, and Update waits for the end before deleting it.
  if (Contains(m_ranges, range)) {
    m_ranges.remove(range);
    m_releasedRanges.push_back(range);
    return 1;
  }
  if (Contains(m_loadingRanges, range)) {
    range->CancelLoad();
    m_loadingRanges.remove(range);
    m_releasedRanges.push_back(range);
    return 1;
  }
  return 0;
}

// ---- Loads ending

void Leaderboard::SetHeader(const std::string& id, const std::string& created, int32_t totalEntries) {
  m_id = id;
  m_created = created;
  m_totalEntries = totalEntries;
}

void Leaderboard::OnRangeLoadDone(LeaderboardRange* range, bool success) {
  m_loadingRanges.remove(range);
  // Update skips released ranges in the LOADING state, so one left in that state would never be
  // deleted.
  if (range->GetLoadState() == Loadable::LOADING) range->CancelLoad();
  if (success) LinkOrdered(range);
}

// Keeps the ring ascending by the index of each range's first entry. The walk and the insertion
// rely on a lone range having next and previous point to itself.
void Leaderboard::LinkOrdered(LeaderboardRange* range) {
  if (range->IsLinked() || range == m_orderedHead) return;
  if (m_orderedHead == nullptr) {
    m_orderedHead = range;
    return;
  }
  const LeaderboardEntry* first = range->GetFirstEntry();
  // Without a valid first index the range has no place in the order and stays out of the ring.
  if (first == nullptr || first->index == -1) return;
  LeaderboardRange* at = m_orderedHead;
  // With first indexes 1, 11 and 31, a range starting at 21 stops at 31 and goes before it. One
  // starting at 41 comes round to the head and goes before that, which is the end of the ring.
  do {
    const LeaderboardEntry* atFirst = at->GetFirstEntry();
    if (atFirst != nullptr && atFirst->index >= first->index) break;
    at = at->next;
  } while (at != m_orderedHead);
  // Before `at`: at the end of the ring when no member is greater or equal.
  range->next = at;
  range->previous = at->previous;
  at->previous->next = range;
  at->previous = range;
  // The walk ends at the head either at once or after a full round. Only in the first case does
  // the new range come before the head and replace it.
  if (at == m_orderedHead && at->GetFirstEntry() != nullptr && at->GetFirstEntry()->index >= first->index) {
    m_orderedHead = range;
  }
}

void Leaderboard::UnlinkOrdered(LeaderboardRange* range) {
  // Done before Unlink, while next still leads to the neighbour.
  if (m_orderedHead == range) m_orderedHead = range->IsLinked() ? range->next : nullptr;
  range->Unlink();
}

// Gives plain pointers in ring order, which hold only until Update deletes a released range.
std::list<LeaderboardRange*> Leaderboard::GetOrderedRanges() const {
  std::list<LeaderboardRange*> out;
  if (m_orderedHead == nullptr) return out;
  const LeaderboardRange* at = m_orderedHead;
  do {
    out.push_back(const_cast<LeaderboardRange*>(at));
    at = at->next;
  } while (at != m_orderedHead);
  return out;
}

// ---- Frames

void Leaderboard::Update() {
  m_postQueue.Update();
  // Deleted entries are set to null and removed after the loop, since erasing them here would
  // invalidate the iteration.
  for (LeaderboardRange*& range : m_releasedRanges) {
    if (range == nullptr || range->GetLoadState() == Loadable::LOADING) continue;
    if (Contains(m_loadingRanges, range)) {
      m_loadingRanges.remove(range);
      range->CancelLoad();
    }
    // Taken out of the ring before deletion, so that no neighbour keeps a pointer to it.
    UnlinkOrdered(range);
    if (m_objects->HoldsRange(range)) m_objects->DeleteRange(range);
    range = nullptr;
  }
  m_releasedRanges.remove(nullptr);
}

bool Leaderboard::IsBusy() const {
  for (const LeaderboardRange* range : m_loadingRanges) {
    // Being listed is not enough, as a listed range may not be in the LOADING state. Queued posts
    // count as busy too.
    if (range->GetLoadState() == Loadable::LOADING) return true;
  }
  return m_postQueue.HasQueued();
}

}  // namespace socialframework
