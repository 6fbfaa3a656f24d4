// Manual objects drawn through the OpenGL ES driver on Mesa and read back: a section of each
// attribute kind shows the value written for it, and a partial update of half of a dynamic
// section's vertices changes only their pixels.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/manual_object.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/material.h"
#include "engine/video/render_technique.h"
#include "engine/video/shader_generator.h"
#include "engine/video/tests/gl_test_env.h"

namespace kovo::scene {
namespace {

constexpr int kSize = 64;

// Positions in clip space; the fragment shows the attribute named by source (rgb, opaque), or
// for colours the attribute as it is.
std::string Technique(const char* source, bool asIs) {
  // Positions go straight to clip space, so no camera takes part, and depth test, culling and
  // blending are off, so neither winding nor earlier pixels affect the colour read back. With asIs
  // the attribute's own alpha is written too; otherwise alpha is fixed at 1.
  return std::string("<technique><pass name=\"main\"><attributes><var name=\"a_pos\" val=\"mesh.positions\"/>"
                     "<var name=\"a_value\" val=\"") +
         source +
         "\"/></attributes><renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/>"
         "<culling val=\"false\"/><blending val=\"false\"/><colorWrite val=\"true\"/></renderstate>"
         "<shader><vshader><![CDATA[attribute vec3 a_pos; attribute vec4 a_value; varying vec4 v_value;"
         " void main() { v_value = a_value; gl_Position = vec4(a_pos.xy, 0.0, 1.0); }]]></vshader>"
         "<fshader><![CDATA[precision mediump float; varying vec4 v_value; void main() { gl_FragColor = " +
         (asIs ? "v_value" : "vec4(v_value.rgb, 1.0)") + "; }]]></fshader></shader></pass></technique>";
}

class ManualObjectGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVO_REQUIRE_GL();
    driver = std::make_unique<video::GLES20Driver>();
    video::SetCurrentDriver(driver.get());
    window = std::make_unique<video::test::OffscreenWindow>(kSize);
    video::SetCurrentWindow(window.get());
    ASSERT_TRUE(driver->Init(window.get()));
  }
  // This also runs when SetUp stops early; reset does nothing on an empty pointer. The window goes
  // before the driver, the reverse of the order they were made in.
  void TearDown() override {
    window.reset();
    driver.reset();
    video::SetCurrentDriver(nullptr);
    video::SetCurrentWindow(nullptr);
  }

  // Turns technique text into a material. The shader's status is checked at once, so a compile
  // error is reported here with its message and not later as wrong pixels. All four channels are
  // written because alpha is compared too.
  video::Material MaterialOf(const std::string& text) {
    auto technique = std::make_shared<video::RenderTechnique>();
    technique->SetName(String("manual_object_gl_test.xml"));
    EXPECT_TRUE(technique->LoadFromText(text.c_str()));
    EXPECT_EQ(technique->GetPass(0)->shader->GetStatus(), 1) << technique->GetPass(0)->shader->GetLastError();
    techniques.push_back(technique);
    video::Material material;
    material.SetTechnique(technique);
    material.EditRenderState(0).SetColorWrite(true, true, true, true);
    return material;
  }

  // Draws the object in one frame and reads the target back as RGBA bytes.
  std::vector<uint8_t> Draw(ManualObject& object) {
    EXPECT_TRUE(driver->BeginFrame());
    driver->PushCamera(nullptr);
    object.Render();
    // The jobs that Render hands to the driver are flushed before the read-back, which would
    // otherwise miss them.
    driver->FlushJobs();
    std::vector<uint8_t> pixels(static_cast<size_t>(kSize) * kSize * 4);
    window->GetDefaultRenderTarget()->Bind();
    EXPECT_TRUE(driver->ReadPixels(0, 0, kSize, kSize, pixels.data()));
    driver->EndFrame();
    return pixels;
  }

  std::unique_ptr<video::GLES20Driver> driver;
  std::unique_ptr<video::test::OffscreenWindow> window;
  std::vector<video::RenderTechniquePtr> techniques;
};

// Adds a screen-covering quad (two triangles) with one value of the kind at every corner.
void AddScreenQuad(ManualObject& object, uint8_t kind, const ManualObject::Value& value) {
  // Corners run counter-clockwise from the lower left, and the triangles 0, 1, 2 and 0, 2, 3 share
  // the diagonal. As the corners have equal values, interpolation leaves the value the same at
  // each pixel.
  const math::Vec3 corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  for (const math::Vec3& corner : corners) {
    object.AddVertex(corner);
    if (kind != ManualObject::kPositions) object.AddAttribute(kind, value);
  }
  for (uint16_t index : {0, 1, 2, 0, 2, 3}) object.AddIndex(index);
}

TEST_F(ManualObjectGLTest, EachAttributeKindReadsBackAsWritten) {
  struct Case {
    const char* why;
    uint8_t kind;
    const char* source;
  } cases[] = {
      {"normals", ManualObject::kNormals, "mesh.normals"},
      {"first tangents", ManualObject::kTangents0, "mesh.tangents0"},
      {"last tangents", ManualObject::kTangents0 + 3, "mesh.tangents3"},
      {"colours, as bytes", ManualObject::kColours, "mesh.colors"},
      {"first texture coordinates", ManualObject::kUv0, "mesh.uv0"},
      {"last texture coordinates", ManualObject::kUv0 + 3, "mesh.uv3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ManualObject object;
    object.AddSection(MaterialOf(Technique(c.source, c.kind == ManualObject::kColours)),
                      video::PrimitiveType::Triangles, false);
    AddScreenQuad(object, c.kind, ManualObject::Value{1.0f, 0.5f, 0.0f, 1.0f});
    object.EndSection();
    object.Build();
    const std::vector<uint8_t> pixels = Draw(object);
    // Nine samples, at 2, 32 and 61 on each axis, cover the middle and places near the edges and
    // corners. Pixel (2, 32) starts at byte (32 * 64 + 2) * 4 = 8200.
    for (int y : {2, kSize / 2, kSize - 3}) {
      for (int x : {2, kSize / 2, kSize - 3}) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4];
        EXPECT_EQ(p[0], 255) << x << "," << y;
        // 0.5 * 255 is 127.5, so rounding either way is accepted.
        EXPECT_TRUE(p[1] == 127 || p[1] == 128) << int(p[1]);
        EXPECT_EQ(p[2], 0);
        EXPECT_EQ(p[3], 255);
      }
    }
  }
}

TEST_F(ManualObjectGLTest, PartialUpdateOfHalfTheVerticesChangesOnlyTheirPixels) {
  // 50 quads of 4 vertices in a 10 x 5 grid of cells, each a little smaller than its cell; the
  // update moves the first 25 quads (vertices 0 to 99) off the target.
  constexpr int kColumns = 10, kRows = 5;
  ManualObject object;
  const int32_t section = object.AddSection(MaterialOf(Technique("mesh.colors", true)),
                                            video::PrimitiveType::Triangles, true);
  // Corner k of a quad, counter-clockwise from its lower left. A cell is 0.2 by 0.4 and a quad
  // 0.16 by 0.32, which leaves gaps between neighbours. Quad 13 is in column 3 of row 1, so its
  // lower left is (-0.4, -0.6).
  auto corner = [](int quad, int k) {
    const float x0 = -1.0f + 2.0f * static_cast<float>(quad % kColumns) / kColumns;
    const float y0 = -1.0f + 2.0f * static_cast<float>(quad / kColumns) / kRows;
    const float w = 1.6f / kColumns, h = 1.6f / kRows;
    const float xs[4] = {x0, x0 + w, x0 + w, x0}, ys[4] = {y0, y0, y0 + h, y0 + h};
    return math::Vec3{xs[k], ys[k], 0.0f};
  };
  for (int quad = 0; quad < kColumns * kRows; ++quad) {
    for (int k = 0; k < 4; ++k) {
      object.AddVertex(corner(quad, k));
      object.AddAttribute(ManualObject::kColours, ManualObject::Value{1.0f, 0.5f, 0.0f, 1.0f});
    }
    const uint16_t first = static_cast<uint16_t>(quad * 4);
    for (uint16_t k : {0, 1, 2, 0, 2, 3}) object.AddIndex(static_cast<uint16_t>(first + k));
  }
  object.EndSection();
  object.Build();
  ASSERT_EQ(object.GetSectionVertexCount(section), 200);
  const std::vector<uint8_t> before = Draw(object);

  ASSERT_TRUE(object.BeginUpdate(section, false));
  for (uint32_t vertex = 0; vertex < 100; ++vertex) {
    // Vertex 57, for example, is corner 1 of quad 14. Adding 10 to x puts it far beyond the clip
    // edge at 1.
    const math::Vec3 at = corner(static_cast<int>(vertex / 4), static_cast<int>(vertex % 4));
    ASSERT_TRUE(object.SetPosition(vertex, {at.x + 10.0f, at.y, 0.0f}));
  }
  ASSERT_EQ(object.EndUpdate(), section);
  const std::vector<uint8_t> after = Draw(object);

  // Each pixel's cell (the read-back has the top row first) names the quad that may cover it.
  int litBefore = 0, cleared = 0, changedElsewhere = 0, kept = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const size_t at = (static_cast<size_t>(y) * kSize + static_cast<size_t>(x)) * 4;
      // The quads are drawn with full red, so a nonzero red byte marks a covered pixel.
      const bool wasLit = before[at] != 0, isLit = after[at] != 0;
      litBefore += wasLit;
      // The pixel's centre in clip coordinates, with y flipped because row 0 is at the top. Pixel
      // (0, 0) gives about (-0.984, 0.984), which falls in column 0 of row 4, so quad 40.
      const float ndcX = -1.0f + 2.0f * (static_cast<float>(x) + 0.5f) / kSize;
      const float ndcY = 1.0f - 2.0f * (static_cast<float>(y) + 0.5f) / kSize;
      const int quad = static_cast<int>((ndcY + 1.0f) * 0.5f * kRows) * kColumns +
                       static_cast<int>((ndcX + 1.0f) * 0.5f * kColumns);
      // Quads 0 to 24 are the two lower rows and the left half of the third. There a pixel may
      // only go dark, and elsewhere it must not change.
      if (quad < 25) {
        cleared += wasLit && !isLit;
        changedElsewhere += !wasLit && isLit;
      } else {
        changedElsewhere += wasLit != isLit;
        kept += isLit;
      }
    }
  }
  // A quad covers about 52 pixels, so 50 of them light some 2600 and half of them some 1300, well
  // above these limits. Without the limits two empty images would pass the equality checks.
  EXPECT_GT(litBefore, 1000);
  EXPECT_GT(cleared, 400) << "the moved quads' pixels were not cleared";
  EXPECT_GT(kept, 400);
  EXPECT_EQ(changedElsewhere, 0) << "pixels of vertices not updated changed";
  // A pixel of a moved quad that stays lit counts as neither cleared nor kept, so it breaks this
  // sum.
  EXPECT_EQ(cleared + kept, litBefore) << "every lit pixel either cleared or kept";
}

}  // namespace
}  // namespace kovo::scene
