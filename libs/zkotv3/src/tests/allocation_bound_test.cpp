// Damaged length fields and inflation bombs must not lead to large allocations: while a check
// runs, every request of the test process above 2 MiB is recorded (and still served, so that the
// failure shows as a test result rather than a crash).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "libs/zkotv3/src/event_file.h"
#include "libs/zkotv3/src/tests/tracking_test_support.h"

namespace {

constexpr size_t kLargeRequest = size_t{2} << 20;
std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};

void* Allocate(size_t size) {
  if (g_watching.load(std::memory_order_relaxed) && size > kLargeRequest) {
    size_t seen = g_largest.load();
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
  }
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) std::abort();
  return block;
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace zkotv3 {
namespace {

using testing::TestFolder;
using testing::WriteFixture;

TEST(AllocationBoundTest, DamagedRecordsAllocateLittle) {
  for (const char* kind : {"huge_length", "bomb"}) {
    SCOPED_TRACE(kind);
    TestFolder folder;
    const std::string path = folder.File("Stream.bin");
    WriteFixture(path, kind);
    g_largest = 0;
    g_watching = true;
    int records = 0;
    {
      EventFileReader reader(path);
      while (reader.ReadNext(NewEvent())) ++records;
      EventFileWriter writer(path);  // the writer's scan of the same file
      EXPECT_TRUE(writer.IsGood());
    }
    g_watching = false;
    EXPECT_EQ(records, 1);
    EXPECT_EQ(g_largest.load(), 0u) << "largest request " << g_largest.load();
  }
}

// The hook itself: a large request while watching is seen.
TEST(AllocationBoundTest, HookSeesLargeRequests) {
  g_largest = 0;
  g_watching = true;
  std::string* large = new std::string(kLargeRequest + 10, 'x');
  g_watching = false;
  delete large;
  EXPECT_GT(g_largest.load(), kLargeRequest);
}

}  // namespace
}  // namespace zkotv3
