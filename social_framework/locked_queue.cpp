/*
 * Collects items under one mutex and hands them over in bulk, so the taker works through its batch
 * after the lock is released. Push signals the condition once the item is in place.
 */
#include "social_framework/locked_queue.h"

#include <algorithm>

namespace socialframework {

LockedQueue& LockedQueue::Get() {
  static LockedQueue queue;
  return queue;
}

LockedQueue::~LockedQueue() {
  for (const QueuedItem& item : m_items) {
    if (item.owned && item.destroy != nullptr) item.destroy(item.object);
  }
}

void LockedQueue::Push(const QueuedItem& item) {
  zkwebtools::MutexLock lock(m_mutex);
  m_items.push_back(item);
  m_condition.Signal();
}

void LockedQueue::TakeAll(std::vector<QueuedItem>& out, bool (*less)(int32_t, int32_t)) {
  zkwebtools::MutexLock lock(m_mutex);
  if (less != nullptr) {
    // The comparison sees only the values, so items with equal values keep the order they were
    // pushed in.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [less](const QueuedItem& a, const QueuedItem& b) { return less(a.value, b.value); });
  }
  out.insert(out.end(), m_items.begin(), m_items.end());
  // The destructor no longer sees these items, so destroying an owned object now falls to the
  // caller.
  m_items.clear();
}

size_t LockedQueue::GetCount() {
  zkwebtools::MutexLock lock(m_mutex);
  return m_items.size();
}

}  // namespace socialframework
