/*
 * Checks the software skinning kernels and the matrix palette products against plain
 * double-precision sums. Random but seeded vertex records and palettes go through both the default
 * and the scalar kernel, and the results are compared element by element. Further tests pin down
 * the rules that random data would hardly show: where the blend stops, which outputs may be null,
 * and what must stay unwritten.
 */
#include "engine/scene/skinning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/video/frame_counters.h"

namespace kovo::scene {
namespace {

// 4 bytes of bone indices and four groups of four floats: 4 + 4 * 16 = 68, which puts the weights
// at offset 4, the position at 20, the normal at 36 and the tangent at 52.
constexpr uint32_t kStride = 68;  // bones, weights, position, normal, tangent

// The plain reading of the blend, written independently of the kernels: M = sum of w_k P[b_k]
// until the first weight whose bits are zero, then row vectors times M.
void ReferenceSkin(const std::vector<uint8_t>& records, uint32_t count, const std::vector<math::Matrix4>& palette,
                   bool normals, bool tangents, std::vector<float>* out) {
  // Twelve floats per vertex, four for each stream. Streams that are not asked for stay zero, like
  // the untouched parts of the kernel's buffer.
  out->assign(static_cast<size_t>(count) * 12, 0.0f);
  for (uint32_t v = 0; v < count; ++v) {
    const uint8_t* r = records.data() + static_cast<size_t>(v) * kStride;
    float w[4], p[4], n[4], t[4];
    uint32_t bits[4];
    std::memcpy(w, r + 4, 16);
    // The bits are needed because -0.0 == 0.0 holds for floats, while only the all-zero pattern
    // ends the blend.
    std::memcpy(bits, r + 4, 16);
    std::memcpy(p, r + 20, 16);
    std::memcpy(n, r + 36, 16);
    std::memcpy(t, r + 52, 16);
    double m[16] = {};
    for (int k = 0; k < 4; ++k) {
      // The first weight is applied whatever its value; the stop rule starts with the second.
      if (k > 0 && bits[k] == 0) break;
      for (int i = 0; i < 16; ++i) m[i] += static_cast<double>(w[k]) * palette[r[k]].m[i];
    }
    float* o = out->data() + static_cast<size_t>(v) * 12;
    for (int c = 0; c < 4; ++c) {
      o[c] = static_cast<float>(p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + p[3] * m[12 + c]);
      // Directions leave out the fourth matrix row, the translation. The tangent's fourth
      // component is copied through instead of transformed.
      if (normals) o[4 + c] = static_cast<float>(n[0] * m[c] + n[1] * m[4 + c] + n[2] * m[8 + c]);
      if (tangents) o[8 + c] = c == 3 ? t[3] : static_cast<float>(t[0] * m[c] + t[1] * m[4 + c] + t[2] * m[8 + c]);
    }
  }
}

struct Fixture {
  std::vector<uint8_t> records;
  std::vector<math::Matrix4> palette;
};

// Random vertices bound to 1 to influences bones; weights with zeros (and -0.0) placed by case.
Fixture MakeFixture(uint32_t count, uint32_t bones, int influences, uint32_t seed, bool negativeZero) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-2.0f, 2.0f);
  Fixture f;
  f.palette.resize(bones);
  for (math::Matrix4& matrix : f.palette) {
    // The fourth column is random as well, so a kernel that took it for (0, 0, 0, 1) would be
    // caught.
    for (float& e : matrix.m) e = value(random);
  }
  f.records.assign(static_cast<size_t>(count) * kStride, 0);
  for (uint32_t v = 0; v < count; ++v) {
    uint8_t* r = f.records.data() + static_cast<size_t>(v) * kStride;
    float w[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      // Unused influences get a valid index too, so a kernel may look up all four bones without
      // leaving the palette.
      r[k] = static_cast<uint8_t>(random() % bones);
      // The added 0.01 keeps a used weight from being zero and ending the blend early. The weights
      // are not scaled to a sum of 1.
      if (k < influences) w[k] = std::fabs(value(random)) + 0.01f;
    }
    // Both slots must fit into the four weights. One influence gives (a, -0.0, 0.5, 0) and two
    // give (a, b, -0.0, 0.5).
    if (negativeZero && influences + 1 < 4) {
      w[influences] = -0.0f;  // not zero: the blend goes on to the next weight
      w[influences + 1] = 0.5f;
    }
    std::memcpy(r + 4, w, 16);
    float rest[12];
    for (float& e : rest) e = value(random);
    rest[3] = 1.0f;
    std::memcpy(r + 20, rest, 48);
  }
  return f;
}

TEST(SkinningTest, KernelsMatchThePlainBlend) {
  struct Case {
    const char* why;
    int influences;
    bool negativeZero;
    uint32_t bones;
  } cases[] = {
      {"one bone", 1, false, 8},       {"two bones", 2, false, 8},        {"three bones", 3, false, 30},
      {"four bones", 4, false, 255},   {"-0.0 weight continues", 1, true, 4}, {"-0.0 third weight", 2, true, 4},
  };
  const int variants[3][2] = {{0, 0}, {1, 0}, {1, 1}};  // positions; + normals; + tangents
  for (const Case& c : cases) {
    for (const auto& variant : variants) {
      SCOPED_TRACE(std::string(c.why) + (variant[0] ? " normals" : "") + (variant[1] ? " tangents" : ""));
      // Not a multiple of 2, 4 or 8, so a kernel working in groups has to handle a remainder.
      const uint32_t count = 37;
      Fixture f = MakeFixture(count, c.bones, c.influences, static_cast<uint32_t>(c.influences * 7 + c.bones), c.negativeZero);
      std::vector<float> expected;
      ReferenceSkin(f.records, count, f.palette, variant[0], variant[1], &expected);
      for (auto kernel : {&SkinVertices, &SkinVerticesScalar}) {
        std::vector<float> got(static_cast<size_t>(count) * 12, 0.0f);
        SkinOutputs outputs;
        outputs.positions = got.data();
        outputs.normals = variant[0] ? got.data() + 4 : nullptr;
        outputs.tangents = variant[1] ? got.data() + 8 : nullptr;
        outputs.stride = 48;
        kernel(outputs, count, f.palette.data(), f.records.data(), kStride);
        // The whole buffer is compared, so a write into a stream that was not requested shows up
        // as well.
        for (size_t i = 0; i < got.size(); ++i) {
          ASSERT_NEAR(got[i], expected[i], 1e-4f * (1.0f + std::fabs(expected[i]))) << "element " << i;
        }
      }
    }
  }
}

TEST(SkinningTest, ZeroSecondWeightStopsTheBlend) {
  // Weights (1, 0, 0.5, 0): only the first bone moves the vertex.
  Fixture f = MakeFixture(1, 3, 1, 5, false);
  // Three different bones, so any share of the third would change the result.
  f.records[0] = 0;
  f.records[1] = 1;
  f.records[2] = 2;
  const float w[4] = {1.0f, 0.0f, 0.5f, 0.0f};
  std::memcpy(f.records.data() + 4, w, 16);
  const float p[4] = {1, 2, 3, 1};
  std::memcpy(f.records.data() + 20, p, 16);
  std::vector<float> got(12, 0.0f);
  SkinOutputs outputs;
  outputs.positions = got.data();
  SkinVertices(outputs, 1, f.palette.data(), f.records.data(), kStride);
  const math::Matrix4& m = f.palette[0];
  // The position's fourth component is 1, so the translation row is added as it is.
  for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(got[c], p[0] * m.m[c] + p[1] * m.m[4 + c] + p[2] * m.m[8 + c] + m.m[12 + c]);
}

TEST(SkinningTest, NullStreamsSkipTheirWork) {
  Fixture f = MakeFixture(4, 4, 2, 9, false);
  // The value 7 marks floats that no kernel may touch.
  std::vector<float> got(48, 7.0f);
  SkinOutputs outputs;
  outputs.positions = got.data();
  outputs.normals = nullptr;
  outputs.tangents = got.data() + 8;  // ignored without normals
  outputs.stride = 48;
  SkinVertices(outputs, 4, f.palette.data(), f.records.data(), kStride);
  // Floats 4 to 11 of each vertex are the normal and tangent slots; both stay as they were because
  // the tangents depend on the normals.
  for (int v = 0; v < 4; ++v) {
    for (int c = 4; c < 12; ++c) EXPECT_EQ(got[v * 12 + c], 7.0f);
  }
  // Read after the first call, so the difference belongs to the second call alone. That call
  // writes nothing, yet its four vertices still add 16 to the counter.
  const int32_t before = video::GetFrameCount(video::kCounterSkinnedSwBytes);
  outputs.positions = nullptr;
  std::fill(got.begin(), got.end(), 7.0f);
  SkinVertices(outputs, 4, f.palette.data(), f.records.data(), kStride);
  for (float e : got) EXPECT_EQ(e, 7.0f);
  EXPECT_EQ(video::GetFrameCount(video::kCounterSkinnedSwBytes), before + 16);
}

TEST(SkinningTest, PaletteProductsPutTheBindMatrixFirst) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  // The outputs have one element more than the five products, which reveals a write past the end.
  std::vector<math::Matrix4> bones(5), binds(5), out(6), scalar(6);
  for (auto* list : {&bones, &binds}) {
    for (math::Matrix4& m : *list) {
      for (float& e : m.m) e = value(random);
    }
  }
  const math::Matrix4 untouched = out[5];
  MultiplyMatrices(5, bones.data(), binds.data(), out.data());
  MultiplyMatricesScalar(5, bones.data(), binds.data(), scalar.data());
  for (int i = 0; i < 5; ++i) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        double sum = 0;
        // Row vectors are multiplied from the left, so bind * bone applies the bind matrix first,
        // although the bones come first in the argument list.
        for (int k = 0; k < 4; ++k) sum += static_cast<double>(binds[i].m[r * 4 + k]) * bones[i].m[k * 4 + c];
        EXPECT_NEAR(out[i].m[r * 4 + c], sum, 1e-5);
        // The two versions must agree exactly; the tolerance applies only to the double-precision
        // sum.
        EXPECT_EQ(out[i].m[r * 4 + c], scalar[i].m[r * 4 + c]);
      }
    }
  }
  EXPECT_EQ(out[5], untouched);
  // A count of zero must leave even the first output element alone.
  MultiplyMatrices(0, bones.data(), binds.data(), out.data() + 5);
  EXPECT_EQ(out[5], untouched);
}

}  // namespace
}  // namespace kovo::scene
