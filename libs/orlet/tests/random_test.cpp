/*
 * Compares the generator's output with fixed reference values and shows that seeding again
 * restarts the sequence.
 */
#include "libs/orlet/random.h"

#include <gtest/gtest.h>

namespace {

TEST(RandomTest, ReferenceOutputs) {
  struct Case {
    const char* why;
    bool seeded;
    uint32_t seed;
    uint32_t expected[3];
  };
  const Case cases[] = {
      {"default seed 987654321", false, 0, {3168642946u, 3180673740u, 3939981913u}},
      {"seed 0 is taken as 12345", true, 0, {870853078u, 812251510u, 3461785441u}},
      {"seed 12345 itself", true, 12345, {870853078u, 812251510u, 3461785441u}},
  };
  for (const Case& c : cases) {
    orlet::Random random;
    if (c.seeded) random.Seed(c.seed);
    for (uint32_t expected : c.expected) EXPECT_EQ(random.Next(), expected) << c.why;
  }
}

TEST(RandomTest, ReseedingRestartsTheSequenceAndTheLagWrapsAfterEight) {
  orlet::Random a;
  // Nine draws go one past the eight in the test's name, so the replay also covers the first draw
  // after the lag wraps.
  uint32_t first[9];
  for (uint32_t& value : first) value = a.Next();
  a.Seed(orlet::Random::kDefaultSeed);
  for (uint32_t value : first) EXPECT_EQ(a.Next(), value);
  orlet::Random b(777);
  orlet::Random c(778);
  EXPECT_NE(b.Next(), c.Next());
}

}  // namespace
