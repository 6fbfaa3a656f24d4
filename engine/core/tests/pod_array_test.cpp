#include "engine/core/pod_array.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kovo {
namespace {

TEST(PodArrayTest, GrowthFromInlineStorage) {
  struct Case {
    const char* why;
    uint32_t first, second;
    uint32_t capacity;
  };
  const Case cases[] = {
      {"inside the inline storage", 10, 6, 16},
      {"four times the old capacity", 16, 1, 64},
      {"exactly what is needed when that is larger", 10, 100, 110},
  };
  for (const Case& c : cases) {
    PodArray<uint32_t> array;
    uint32_t* a = array.AppendUninitialized(c.first);
    ASSERT_NE(a, nullptr) << c.why;
    for (uint32_t i = 0; i < c.first; ++i) a[i] = i;
    uint32_t* b = array.AppendUninitialized(c.second);
    ASSERT_NE(b, nullptr) << c.why;
    EXPECT_EQ(b, array.GetData() + c.first) << c.why;
    EXPECT_EQ(array.GetLength(), c.first + c.second) << c.why;
    EXPECT_EQ(array.GetCapacity(), c.capacity) << c.why;
    for (uint32_t i = 0; i < c.first; ++i) EXPECT_EQ(array[i], i) << c.why << " keeps the items";
  }
}

TEST(PodArrayTest, CountsBeyondTheCountersAreRefused) {
  PodArray<float> array;
  ASSERT_TRUE(array.Append(1.5f));
  EXPECT_EQ(array.AppendUninitialized(UINT64_C(1) << 40), nullptr) << "a count past 32 bits";
  EXPECT_EQ(array.AppendUninitialized(UINT32_MAX), nullptr) << "a length whose bytes do not fit";
  EXPECT_EQ(array.GetLength(), 1u) << "nothing changed";
  EXPECT_EQ(array[0], 1.5f);
  EXPECT_TRUE(array.IsInline());
}

}  // namespace
}  // namespace kovo
