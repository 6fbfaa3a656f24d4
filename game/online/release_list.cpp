/*
 * Holds queued records in one process-wide list and destroys them in batches under the online
 * mutex.
 */
#include "game/online/release_list.h"

#include <utility>

#include "game/online/online_mutex.h"

namespace kovo::online {

ReleaseList& ReleaseList::Get() {
  static ReleaseList list;
  return list;
}

void ReleaseList::Queue(std::unique_ptr<Releasable> record) {
  if (record != nullptr) records_.push_back(std::move(record));
}

void ReleaseList::Flush() {
  RecursiveLock lock(GetOnlineMutex());
  // Swapping the batch out first lets a record's destructor call Queue without changing the vector
  // being destroyed; the loop then frees the newcomers too.
  while (!records_.empty()) {
    std::vector<std::unique_ptr<Releasable>> freeing;
    freeing.swap(records_);
  }
}

}  // namespace kovo::online
