#include "social_framework/object_liveness.h"

#include <unordered_map>

namespace socialframework {
namespace {

struct LivenessTable {
  std::unordered_map<const void*, uint64_t> serials;
  uint64_t next = 1;
};

LivenessTable& Liveness() {
  static LivenessTable table;
  return table;
}

}  // namespace

uint64_t ObjectLiveness::Add(const void* address) {
  LivenessTable& table = Liveness();
  const uint64_t serial = table.next++;
  table.serials[address] = serial;
  return serial;
}

void ObjectLiveness::Remove(const void* address) { Liveness().serials.erase(address); }

uint64_t ObjectLiveness::SerialOf(const void* address) {
  const LivenessTable& table = Liveness();
  auto found = table.serials.find(address);
  return found != table.serials.end() ? found->second : kUntracked;
}

}  // namespace socialframework
