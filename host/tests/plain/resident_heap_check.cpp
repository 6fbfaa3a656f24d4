// The resident heap's rules, on glibc's own allocator: a sanitizer's allocator replaces it, so this
// check is built without the sanitizers. A block's pages are counted as the minor page faults of
// the thread while it writes them: none to speak of when the memory is already mapped in.

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/resident_heap.h"

namespace {

// A page or two may be new where a block ends past the memory the case reused.
constexpr long kFewFaults = 16;
constexpr size_t kMiB = size_t{1} << 20;

long ThreadFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// The faults of writing a fresh block of bytes (aligned as the GL driver aligns its buffers).
long FaultsOfWriting(void** block, size_t bytes) {
  if (posix_memalign(block, 64, bytes) != 0) return -1;
  const long before = ThreadFaults();
  std::memset(*block, 1, bytes);
  return ThreadFaults() - before;
}

long FreedBlockAskedForAgain() {
  void* first = nullptr;
  if (FaultsOfWriting(&first, kMiB + 4096) < 0) return -1;
  std::free(first);
  void* second = nullptr;
  const long faults = FaultsOfWriting(&second, kMiB + 4096);
  std::free(second);
  return faults;
}

long BlockAfterTheHeadroom() {
  kovo::host::FaultInHeapHeadroom(8 * kMiB);
  void* block = nullptr;
  const long faults = FaultsOfWriting(&block, 4 * kMiB);
  std::free(block);
  return faults;
}

struct Case {
  const char* why;
  long (*faults)();
};

constexpr Case kCases[] = {
    {"the driver's renewed 1 MiB buffer, the old one freed first, is served from resident memory",
     FreedBlockAskedForAgain},
    {"a 4 MiB block after 8 MiB of headroom mapped in finds its pages resident", BlockAfterTheHeadroom},
};

}  // namespace

int main() {
  int failures = 0;
  if (!kovo::host::KeepFreedMemoryResident()) {
    std::printf("FAILED: glibc's allocator did not take the settings\n");
    return 1;
  }
  for (const Case& check : kCases) {
    const long faults = check.faults();
    const bool passed = faults >= 0 && faults < kFewFaults;
    std::printf("%s: %s (%ld page faults)\n", passed ? "ok" : "FAILED", check.why, faults);
    if (!passed) ++failures;
  }
  return failures == 0 ? 0 : 1;
}
