#include "social_framework/object_liveness.h"

#include <mutex>
#include <unordered_map>

namespace socialframework {
namespace {

// Objects of the registered kinds may also be made on the online layer's worker threads (gifts
// and messages read from answers), so the table is locked.
struct LivenessTable {
  std::mutex mutex;
  std::unordered_map<const void*, uint64_t> serials;
  uint64_t next = 1;
};

// Never destroyed: objects held by other statics may leave it during the process's exit.
LivenessTable& Liveness() {
  static LivenessTable* table = new LivenessTable();
  return *table;
}

}  // namespace

uint64_t ObjectLiveness::AddKey(std::uintptr_t key) {
  LivenessTable& table = Liveness();
  std::lock_guard<std::mutex> lock(table.mutex);
  const uint64_t serial = table.next++;
  table.serials[reinterpret_cast<const void*>(key)] = serial;
  return serial;
}

void ObjectLiveness::Remove(const void* address) {
  LivenessTable& table = Liveness();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.serials.erase(address);
}

uint64_t ObjectLiveness::SerialOf(const void* address) {
  LivenessTable& table = Liveness();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto found = table.serials.find(address);
  return found != table.serials.end() ? found->second : kUntracked;
}

}  // namespace socialframework
