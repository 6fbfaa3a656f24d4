/*
 * Pins the particle random numbers and the angle conversion to exact values. ParticleRandom keeps
 * one shared state that Seed restarts, whereas DrawSigned and DrawUnit advance a seed owned by the
 * caller.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/ps/particle_random.h"

namespace ps {
namespace {

TEST(ParticleRandomTest, SeededSequencesMatchTheReference) {
  struct Case {
    const char* why;
    uint32_t seed;
    uint32_t steps[5];
  };
  const Case cases[] = {
      {"small seed", 1, {0x104aabad, 0x0f8d57d4, 0x8cf28dfd, 0x4b179207, 0x8cb28f0b}},
      {"seed with the top bit set is sign-extended", 0xDEADBEEF, {0xa9a33f8d, 0xb645b4c9, 0x351b19d9, 0xf2df711e, 0x04e6c79f}},
  };
  for (const Case& c : cases) {
    ParticleRandom::Seed(c.seed);
    for (uint32_t expected : c.steps) EXPECT_EQ(ParticleRandom::Step(), expected) << c.why;
  }
}

TEST(ParticleRandomTest, ThirtyOneBitDrawsKeepTheLowBits) {
  ParticleRandom::Seed(1);
  EXPECT_EQ(ParticleRandom::Next31(), 0x104aabadu);
  EXPECT_EQ(ParticleRandom::Next31(), 0x0f8d57d4u);
  // The third step is 0x8cf28dfd; clearing its top bit gives 0x0cf28dfd. The first two have that
  // bit clear and pass unchanged.
  EXPECT_EQ(ParticleRandom::Next31(), 0x0cf28dfdu);
  ParticleRandom::Seed(12345);
  for (int i = 0; i < 10000; ++i) ASSERT_LE(ParticleRandom::Next31(), 0x7FFFFFFEu);
}

TEST(ParticleRandomTest, SeedDrawsMultiplyBy16807) {
  uint32_t seed = 1;
  // The product wraps at 32 bits. The value is the low 23 bits of the new seed divided by 2^22,
  // minus 1: 0x41a7 is 16807, and 16807 / 4194304 - 1 = -0.995993.
  const struct {
    uint32_t seed;
    float value;
  } expected[] = {{0x41a7, -0.99599289894104f},
                  {0x10d63af1, 0.3473474979400635f},
                  {0x60b7a437, -0.13060212135314941f},
                  {0xb87e16e1, 0.9701464176177979f}};
  for (const auto& e : expected) {
    EXPECT_FLOAT_EQ(DrawSigned(seed), e.value);
    EXPECT_EQ(seed, e.seed);
  }
  seed = 1;
  EXPECT_FLOAT_EQ(DrawUnit(seed), -0.99599289894104f * 0.5f + 0.5f);
  for (int i = 0; i < 1000; ++i) {
    const float v = DrawSigned(seed);
    ASSERT_GE(v, -1.0f);
    ASSERT_LT(v, 1.0f);
  }
}

TEST(ParticleRandomTest, FixedAnglesCountTurnsIn1024ths) {
  struct Case {
    const char* why;
    float radians;
    int32_t expected;
  };
  // The step count sits in the upper 16 bits. A quarter turn backwards is -256, or 0xFF00 there.
  // 500 radians is roughly 81490 steps, of which 81490 - 65536 = 15954 remains.
  const Case cases[] = {
      {"half a turn", 3.14159265f, 512 << 16},
      {"negative angles truncate toward zero", -1.5707963f, static_cast<int32_t>(0xFF000000u)},
      {"below one step is zero", 0.006f, 0},
      {"only the low 16 bits of the integer part survive", 500.0f, static_cast<int32_t>(15954u << 16)},
      {"not a number gives zero", std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ToFixedAngle(c.radians), c.expected) << c.why;
}

}  // namespace
}  // namespace ps
