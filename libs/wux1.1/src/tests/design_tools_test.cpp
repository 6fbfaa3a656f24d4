// The biquad designs through the fixed-point stages against sox's double-precision equalizer and
// band-pass on the same noise.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libs/wux1.1/src/tests/test_dir.h"
#include "libs/wux1.1/src/wux_kernels.h"

namespace wux {
namespace {

using testing::TestDir;

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The samples of a raw little-endian file of `bytes`-byte signed values, scaled to 16 bits.
std::vector<double> ReadRaw(const std::string& path, int bytes) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<double> out(data.size() / bytes);
  for (size_t i = 0; i < out.size(); ++i) {
    if (bytes == 2) {
      int16_t v;
      std::memcpy(&v, &data[2 * i], 2);
      out[i] = v;
    } else {
      int32_t v;
      std::memcpy(&v, &data[4 * i], 4);
      out[i] = v / 65536.0;
    }
  }
  return out;
}

FixedBiquad ToFixed(const Biquad& b, double feedForward) {
  FixedBiquad f;
  f.b0 = SaturateToInt32(b.b0 * feedForward);
  f.b1 = SaturateToInt32(b.b1 * feedForward);
  f.b2 = SaturateToInt32(b.b2 * feedForward);
  f.c1 = SaturateToInt32(b.c1 * 65536.0);
  f.c2 = SaturateToInt32(b.c2 * 65536.0);
  return f;
}

TEST(BiquadDesignsAgainstSox, FixedPointStagesFollowSoxFilters) {
  TestDir dir;
  ASSERT_TRUE(Shell("sox -D -n -r 44100 -c 1 -b 16 -e signed " + (dir / "in.raw") + " synth 2 whitenoise vol 0.5"));
  const std::vector<double> input = ReadRaw(dir / "in.raw", 2);
  ASSERT_GT(input.size(), 80000u);
  struct Case {
    const char* name;
    const char* effect;
    bool notch;  // first stage (Q14 feed-forward, output at quarter scale) or second (Q16)
    double tolerance;  // RMS difference over RMS input: 0.002 is −54 dB; a design off by a fifth of
                       // its bandwidth misses by 0.07 or more
  } cases[] = {
      {"notch", "equalizer 8001.6 0.025o -40", true, 0.002},
      {"band-pass", "bandpass 1500 2o", false, 0.002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Shell("sox -D -t raw -r 44100 -c 1 -b 16 -e signed " + (dir / "in.raw") + " -t raw -b 32 -e signed " +
                      (dir / "out.raw") + " " + c.effect));
    const std::vector<double> expected = ReadRaw(dir / "out.raw", 4);
    ASSERT_EQ(expected.size(), input.size());
    Biquad design;
    if (c.notch) {
      DesignPeakingEQ(&design, 8001.6f, -40.0f, 0.025f, 44100.0f);
    } else {
      DesignBandPass(&design, 2.0f, 1500.0f, 44100.0f);
    }
    FixedBiquad stage = ToFixed(design, c.notch ? 16384.0 : 65536.0);
    double error = 0, power = 0;
    for (size_t i = 0; i < input.size(); ++i) {
      // The second stage runs on quarter-scale input, as after a first stage.
      const int32_t in = c.notch ? static_cast<int32_t>(input[i]) : static_cast<int32_t>(input[i]) / 4;
      const double out = RunFixedBiquad(&stage, in) * 4.0;
      error += (out - expected[i]) * (out - expected[i]);
      power += input[i] * input[i];
    }
    EXPECT_LT(std::sqrt(error / power), c.tolerance);
  }
  // The identity cases pass the input through: exactly in the second stage, and in the first to
  // quarter scale with the dropped bits carried on (the running sums agree to within one step).
  for (const bool notch : {true, false}) {
    Biquad identity;
    if (notch) {
      DesignPeakingEQ(&identity, 1000.0f, 3.0f, 1.0f, 44100.0f);
    } else {
      DesignBandPass(&identity, 2.0f, 30000.0f, 44100.0f);
    }
    FixedBiquad pass = ToFixed(identity, notch ? 16384.0 : 65536.0);
    int64_t sumIn = 0, sumOut = 0;
    for (size_t i = 0; i < 10000; ++i) {
      const int32_t in = static_cast<int32_t>(input[i]);
      const int32_t out = RunFixedBiquad(&pass, in);
      if (notch) {
        sumIn += in;
        sumOut += 4 * static_cast<int64_t>(out);
        ASSERT_LE(std::abs(sumIn - sumOut), 4) << i;
      } else {
        ASSERT_EQ(out, in) << i;
      }
    }
  }
}

}  // namespace
}  // namespace wux
