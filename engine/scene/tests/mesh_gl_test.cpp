// Sub-mesh geometries drawn through the OpenGL ES driver: Mesa reads the declared attribute types
// and normalisation, so what it draws must match the CPU decode of the file's values (c / 32767,
// c / 127, floats as stored) within one quantisation step.

#include <GLES3/gl3.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/model_base.h"
#include "data/writers/model_file_writer.h"
#include "engine/stream/memory_stream.h"
#include "engine/video/render_target.h"
#include "engine/video/tests/gl_test_env.h"

namespace kovo::scene {
namespace {

constexpr int kSide = 16;

class MeshGLTest : public video::test::GLTest {
 protected:
  void SetUp() override {
    video::test::GLTest::SetUp();
    if (IsSkipped()) return;
    program = video::test::MakeColorProgram(Cache(), true);
    target = std::make_shared<video::GLES20RenderTarget>();
    ASSERT_TRUE(target->Setup("mesh", "T8888", {kSide, kSide}));
    ASSERT_TRUE(target->Bind());
    video::glUseProgram(Cache(), program);
  }
  void TearDown() override {
    if (program != 0) video::glDeleteProgram(Cache(), program);
    target.reset();
    video::test::GLTest::TearDown();
  }

  // Loads the model, builds sub-mesh 0 with every attribute and draws it with positions at
  // location 0 and the given attribute at location 1 (the colour).
  void Draw(const test::SubMeshDesc& sub, int colourAttribute) {
    const std::vector<uint8_t> bytes = test::WriteModelFile(test::OneMeshModel({sub})).bytes;
    auto* stream = new stream::MemoryStream();
    stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    base = std::make_shared<ModelBase>();
    ASSERT_TRUE(base->SetStream(stream) && base->Load());
    SubMesh* subMesh = base->GetMeshSlots()[0].levels[0]->GetSubMesh(0);
    subMesh->SetRequestedAttributes(~0u);
    video::GeometryPtr geometry = subMesh->GetGeometry();
    ASSERT_TRUE(geometry);
    video::AttributeInput inputs[2];
    inputs[0].bound = inputs[1].bound = true;
    inputs[0].binding = 0;
    inputs[0].semantic = video::kSemanticPositions;
    inputs[1].binding = 1;
    inputs[1].semantic = static_cast<uint8_t>(colourAttribute);
    target->Clear();
    std::vector<int32_t> enabled;
    ASSERT_TRUE(static_cast<video::GLES20Geometry*>(geometry.get())->Draw(0, 0, inputs, 2, &enabled));
  }
  uint32_t Pixel(int x, int y) { return video::test::ReadPixel(Cache(), x, y); }

  GLuint program = 0;
  std::shared_ptr<video::GLES20RenderTarget> target;
  std::shared_ptr<ModelBase> base;
};

// Two triangles over the square of half-size extent, every vertex with the same attribute value.
test::SubMeshDesc Square(float extent, uint32_t encoding, uint32_t attributes, const test::Vertex4& value) {
  test::SubMeshDesc sub;
  sub.encoding = encoding;
  sub.attributes = attributes | AttributeBit(kAttributePositions);
  sub.vertexCount = 4;
  sub.indices = {0, 1, 2, 2, 1, 3};
  sub.values[kAttributePositions] = {{-extent, -extent, 0, 0}, {extent, -extent, 0, 0}, {-extent, extent, 0, 0},
                                     {extent, extent, 0, 0}};
  for (int a = 1; a < kAttributeCount; ++a) sub.values[a].assign(4, value);
  return sub;
}

// Component c (red first) of a pixel as ReadPixel packs it, red in the top byte.
uint8_t Channel(uint32_t pixel, int c) { return static_cast<uint8_t>(pixel >> (8 * (3 - c))); }

TEST_F(MeshGLTest, PackedPositionsCoverWhatTheirDecodeSays) {
  for (uint32_t encoding : {0u, 1u, 2u}) {
    SCOPED_TRACE("position encoding " + std::to_string(encoding));
    Draw(Square(0.5f, encoding, AttributeBit(kAttributeColors), {255, 0, 0, 255}), kAttributeColors);
    // Pixel centres at -0.4375 and 0.4375 lie inside +-0.5 (8-bit: +-64/127), those at +-0.5625
    // outside.
    EXPECT_EQ(Pixel(4, 4), 0xFF0000FFu);
    EXPECT_EQ(Pixel(11, 11), 0xFF0000FFu);
    EXPECT_EQ(Pixel(3, 8) & 0x00FFFFFFu, 0u);
    EXPECT_EQ(Pixel(12, 8) & 0x00FFFFFFu, 0u);
  }
}

TEST_F(MeshGLTest, NormalsAndCoordinatesDrawAsTheirDecodedValues) {
  const test::Vertex4 value = {0.25f, 0.5f, 0.75f, 0.9f};
  struct Case {
    const char* why;
    int attribute;
    uint32_t encoding;
    int components;  // read from the file; the rest come from GL's defaults (0, 0, 1)
    int bits;        // 0 float, else the normalised width
  } cases[] = {
      {"float normals", kAttributeNormals, 0u << 2, 3, 0},
      {"16-bit normals", kAttributeNormals, 1u << 2, 4, 16},
      {"8-bit normals", kAttributeNormals, 2u << 2, 4, 8},
      {"float uv0", kAttributeUv0, 0, 2, 0},
      {"16-bit uv0", kAttributeUv0, 1u << 6, 2, 16},
      {"16-bit uv1 beside float uv0", kAttributeUv0 + 1, 1u << 7, 2, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    uint32_t attributes = AttributeBit(c.attribute);
    if (c.attribute == kAttributeUv0 + 1) attributes |= AttributeBit(kAttributeUv0);
    Draw(Square(1.0f, c.encoding, attributes, value), c.attribute);
    const uint32_t pixel = Pixel(8, 8);
    for (int k = 0; k < 4; ++k) {
      float decoded = k == 3 ? 1.0f : 0.0f;
      int step = 1;
      if (k < c.components) {
        if (c.bits == 16) {
          decoded = test::detail::Quantise16(value[k]) / 32767.0f;
        } else if (c.bits == 8) {
          decoded = test::detail::Quantise8(value[k]) / 127.0f;
          step = 2;  // one 8-bit step is two colour steps
        } else {
          decoded = value[k];
        }
      }
      const int expected = static_cast<int>(std::lround(decoded * 255.0f));
      EXPECT_LE(std::abs(Channel(pixel, k) - expected), step) << "component " << k;
    }
  }
}

}  // namespace
}  // namespace kovo::scene
