// The game points the allocations of the framework and of the HTTP task layer at the engine
// allocator.

#include <gtest/gtest.h>

#include "engine/core/memory.h"
#include "game/app/game.h"
#include "libs/zkf/memory.h"
#include "libs/zkwebtools/memory.h"
#include "libs/zkwebtools/thread.h"

namespace {

TEST(GameAllocHooks, FrameworkAndHttpLayerAllocateThroughTheEngine) {
  InstallFrameworkAllocHooks();
  const uint32_t before = kovo::MemGetAllocCount();
  void* block = zkwebtools::Alloc(64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(kovo::MemGetAllocCount(), before + 1);
  block = zkwebtools::Realloc(block, 4096);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(kovo::MemGetAllocCount(), before + 2);
  zkwebtools::Free(block);
  {
    zkwebtools::Mutex mutex;  // its record and the framework mutex inside: two more blocks
    mutex.Lock();
    mutex.Unlock();
  }
  EXPECT_GE(kovo::MemGetAllocCount(), before + 4);
  void* framework = zkf::Alloc(16);
  EXPECT_GE(kovo::MemGetAllocCount(), before + 5);
  zkf::Free(framework);
}

}  // namespace
