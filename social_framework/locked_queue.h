#pragma once

// A global queue of items guarded by the HTTP task layer's mutex and condition. TakeAll hands
// every item to the caller at once (stable-sorted first when asked); items whose object is owned
// are deleted with the queue at program exit.

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "libs/zkwebtools/thread.h"

namespace socialframework {

struct QueuedItem {
  int32_t value = 0;
  void* object = nullptr;
  bool owned = false;
  // Deletes an owned object; set by whoever queues one.
  void (*destroy)(void* object) = nullptr;
};

class LockedQueue {
 public:
  static LockedQueue& Get();

  ~LockedQueue();
  void Push(const QueuedItem& item);
  // Moves every item into out (after the items already there) and empties the queue; with an
  // ordering of values the items are stable-sorted first.
  void TakeAll(std::vector<QueuedItem>& out, bool (*less)(int32_t, int32_t) = nullptr);
  size_t GetCount();

 private:
  LockedQueue() : m_condition(m_mutex) {}

  zkwebtools::Mutex m_mutex;
  zkwebtools::Condition m_condition;
  std::deque<QueuedItem> m_items;
};

}  // namespace socialframework
