// Render pass records on Mesa: each blending preset draws a quad of known colour and alpha over a
// known background, and the pixel read back equals the OpenGL blend equation worked out by hand
// with the preset's factors; the colour itself comes from the record's value lists through a
// technique that writes the uniforms as its colour; "DoubleFace" draws a back-facing quad; the
// depth override switches the depth test and writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/manual_object.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/material.h"
#include "engine/video/render_technique.h"
#include "engine/video/tests/gl_test_env.h"
#include "game/level/material_entity.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/tests/render_records_writer.h"

namespace {

namespace v = kovo::video;
using kovo::math::Vec3;
using level_test::FolderWriter;
using level_test::RecordFixture;
using render_test::PassRecord;

// The view is 16 by 16 pixels, and Draw reads the one at (8, 8). Its centre lies on the diagonal
// shared by a quad's two triangles, where OpenGL's fill rule gives a pixel to just one of them, so
// blending is not applied twice there.
constexpr int kSize = 16;
using Colour = std::array<float, 4>;

// Runs records through the GLES20 driver into an offscreen window. A test writes pass and material
// records, loads them through records_, builds quads from the loaded materials with Quad and
// compares the pixel that Draw returns.
class RenderPassGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVO_REQUIRE_GL();
    driver_ = std::make_unique<v::GLES20Driver>();
    v::SetCurrentDriver(driver_.get());
    window_ = std::make_unique<v::test::OffscreenWindow>(kSize);
    v::SetCurrentWindow(window_.get());
    ASSERT_TRUE(driver_->Init(window_.get()));
    folder_.Write("one.xml", render_test::TechniqueText(1, 0));
    mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.Path().c_str()), kovo::String());
    render_test::RenderClasses(records_.library);
  }
  void TearDown() override {
    // The quads, the level and the technique manager go while the driver still exists. The
    // managers are singletons that would outlive the fixture, so they are destroyed here to keep
    // one test's contents out of the next.
    quads_.clear();
    records_.database.UnloadLevel();
    v::RenderTechniqueMgr::DestroyInstance();
    kovo::stream::StreamMgr::DestroyInstance();
    window_.reset();
    driver_.reset();
    v::SetCurrentDriver(nullptr);
    v::SetCurrentWindow(nullptr);
  }
  // A quad over the whole view with the material, its corners in the order given.
  kovo::scene::ManualObject* Quad(const v::Material& material, bool counterClockwise, float depth = 0.0f) {
    auto quad = std::make_unique<kovo::scene::ManualObject>();
    quad->AddSection(material, v::PrimitiveType::Triangles, false);
    for (const Vec3& corner : {Vec3{-1, -1, depth}, Vec3{1, -1, depth}, Vec3{1, 1, depth}, Vec3{-1, 1, depth}}) {
      quad->AddVertex(corner);
    }
    // Indices 0, 1, 2 go bottom left, bottom right, top right, which is counter-clockwise and a
    // front face. Swapping the last two indices of each triangle makes the same quad face away.
    const std::vector<uint16_t> order = counterClockwise ? std::vector<uint16_t>{0, 1, 2, 0, 2, 3}
                                                         : std::vector<uint16_t>{0, 2, 1, 0, 3, 2};
    for (uint16_t index : order) quad->AddIndex(index);
    quad->EndSection();
    quad->Build();
    // quads_ owns the quad, so the returned pointer stays good until TearDown; the vector may
    // grow, since that moves the unique_ptr and not the object.
    quads_.push_back(std::move(quad));
    return quads_.back().get();
  }
  // Draws the quads in order and reads the middle pixel back as RGBA bytes.
  std::array<uint8_t, 4> Draw(const std::vector<kovo::scene::ManualObject*>& quads) {
    // The checks here are EXPECT because a gtest ASSERT needs a function that returns void. If the
    // read fails, the caller gets the zeros that rgba starts with.
    EXPECT_TRUE(driver_->BeginFrame());
    driver_->PushCamera(nullptr);
    for (kovo::scene::ManualObject* quad : quads) quad->Render();
    // The flush comes before the read so that drawing still queued by Render reaches the target,
    // and the read comes before the frame is ended.
    driver_->FlushJobs();
    std::array<uint8_t, 4> rgba{};
    window_->GetDefaultRenderTarget()->Bind();
    EXPECT_TRUE(driver_->ReadPixels(kSize / 2, kSize / 2, 1, 1, rgba.data()));
    driver_->EndFrame();
    return rgba;
  }
  // The name must belong to a material in the loaded level, so Load comes first. The result is a
  // reference, and an edit through it stays for later draws.
  v::Material& MaterialOf(const char* name) { return records_.FindAs<MaterialEntity>(name)->GetMaterial(); }

  std::unique_ptr<v::GLES20Driver> driver_;
  std::unique_ptr<v::test::OffscreenWindow> window_;
  kovo::stream::testing::TestFolder folder_;
  std::shared_ptr<kovo::stream::IStreamFactory> mount_;
  RecordFixture records_;
  std::vector<std::unique_ptr<kovo::scene::ManualObject>> quads_;
};

// Each channel of source s over destination d with the preset's factors (ONE, ZERO, SRC_COLOR,
// ONE_MINUS_SRC_COLOR, DST_COLOR and SRC_ALPHA / ONE_MINUS_SRC_ALPHA only).
float Blend(float s, float d, float sa, uint8_t srcFactor, uint8_t dstFactor) {
  // s and d are the same channel of the two colours, so a colour factor scales a channel by a
  // value from that channel. With s 0.5, d 0.25 and sa 0.5, source alpha over one minus source
  // alpha gives 0.5 * 0.5 + 0.25 * 0.5 = 0.375.
  auto factor = [&](uint8_t code) {
    switch (code) {
      case v::kBlendZero: return 0.0f;
      case v::kBlendOne: return 1.0f;
      case v::kBlendSrcColor: return s;
      case v::kBlendInvSrcColor: return 1.0f - s;
      case v::kBlendDstColor: return d;
      case v::kBlendSrcAlpha: return sa;
      case v::kBlendInvSrcAlpha: return 1.0f - sa;
      default: return 0.0f;
    }
  };
  // This is the framebuffer's own clamp: with both factors one, a source of 0.75 over 0.5 sums to
  // 1.25 and shows as 1.
  return std::clamp(s * factor(srcFactor) + d * factor(dstFactor), 0.0f, 1.0f);
}

TEST_F(RenderPassGLTest, EachBlendingPresetBlendsAsItsFactorsSay) {
  const Colour background{0.25f, 0.5f, 0.5f, 1.0f};
  const Colour source{0.5f, 0.25f, 0.75f, 0.5f};
  const char* presets[] = {"Additive", "additive",     "Transparent", "Multiply",
                           "ColorBurn", "Screen", "Substractive", "none"};
  FolderWriter top("Top");
  PassRecord back;
  back.vec4Values = {{"u_tint", {background[0], background[1], background[2], background[3]}}};
  top.AddEntity("renderpass", render_test::WritePass("back", back))
      .AddEntity("material", render_test::WriteMaterial("background", {"one.xml", {"back"}, {}}));
  for (size_t i = 0; i < std::size(presets); ++i) {
    PassRecord pass;
    pass.blending = presets[i];
    // "unused" entries are skipped; the named one reaches the uniform.
    pass.vec4Values = {{"unused", {1, 1, 1, 1}}, {"u_tint", {source[0], source[1], source[2], source[3]}}};
    pass.doubleFace = true;
    pass.overrideDepth = true;  // depth test and writes off: the quad lies on the background
    const std::string name = "p" + std::to_string(i);
    top.AddEntity("renderpass", render_test::WritePass(name.c_str(), pass))
        .AddEntity("material", render_test::WriteMaterial(("m" + std::to_string(i)).c_str(), {"one.xml", {name}, {}}));
  }
  ASSERT_TRUE(records_.Load(top));
  v::Material& backMaterial = MaterialOf("background");
  // OpenGL writes no depth while the depth test is off, so the background leaves the cleared depth
  // in place for the quad drawn over it at the same depth of 0.
  backMaterial.EditRenderState(0).SetDepthTest(false);
  kovo::scene::ManualObject* backQuad = Quad(backMaterial, true);
  // The background is drawn alone and read back first because eight bits cannot hold it exactly:
  // 0.25 comes back as 64 / 255, about 0.251, and using that value keeps its rounding out of the
  // comparison.
  const std::array<uint8_t, 4> under = Draw({backQuad});
  for (size_t i = 0; i < std::size(presets); ++i) {
    SCOPED_TRACE(presets[i]);
    v::Material& material = MaterialOf(("m" + std::to_string(i)).c_str());
    // The factors come from the loaded pass itself, so this checks how they blend on screen, not
    // whether the preset picked the right ones.
    const v::RenderState& state = material.GetPass(0).renderState;
    const std::array<uint8_t, 4> got = Draw({backQuad, Quad(material, true)});
    for (int c = 0; c < 3; ++c) {
      const float d = static_cast<float>(under[c]) / 255.0f;  // the background as the framebuffer holds it
      const float expected = state.Has(v::RenderState::kBlending)
                                 ? Blend(source[c], d, source[3], state.blendFunc.srcColor, state.blendFunc.dstColor)
                                 : source[c];
      // The allowance is one byte step for the rounding of the result, plus a little for float
      // error.
      EXPECT_NEAR(static_cast<float>(got[c]) / 255.0f, expected, 1.0f / 255.0f + 1e-4f) << "channel " << c;
    }
  }
}

TEST_F(RenderPassGLTest, EachValueListReachesItsUniform) {
  struct Case {
    const char* why;
    PassRecord pass;
    std::array<int, 3> rgb;
  };
  auto with = [](auto edit) {
    PassRecord pass;
    edit(pass);
    return pass;
  };
  // Expected bytes are the value times 255, rounded: 0.25 gives 64, 0.5 gives 128 and 0.75 gives
  // 191. The last case is drawn after others have set u_tint and still expects black, so a value
  // must not linger from one material to the next.
  const Case cases[] = {
      {"a float", with([](PassRecord& p) { p.values = {{"unused", 1.0f}, {"u_gain", 0.5f}}; }), {128, 128, 128}},
      {"a vec2", with([](PassRecord& p) { p.vec2Values = {{"u_tint", {1.0f, 0.5f}}}; }), {255, 128, 0}},
      {"a vec3", with([](PassRecord& p) { p.vec3Values = {{"u_tint", {0.25f, 0.5f, 1.0f}}}; }), {64, 128, 255}},
      {"a vec4, after an unused one", with([](PassRecord& p) {
         p.vec4Values = {{"unused", {1, 1, 1, 1}}, {"u_tint", {0.0f, 0.25f, 0.75f, 1.0f}}};
       }), {0, 64, 191}},
      {"only unused entries", with([](PassRecord& p) { p.vec4Values = {{"UNUSED", {1, 1, 1, 1}}}; }), {0, 0, 0}},
  };
  FolderWriter top("Top");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "v" + std::to_string(i);
    top.AddEntity("renderpass", render_test::WritePass(name.c_str(), cases[i].pass))
        .AddEntity("material", render_test::WriteMaterial(("m_" + name).c_str(), {"one.xml", {name}, {}}));
  }
  ASSERT_TRUE(records_.Load(top));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].why);
    const std::array<uint8_t, 4> got = Draw({Quad(MaterialOf(("m_v" + std::to_string(i)).c_str()), true)});
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], cases[i].rgb[c], 1) << "channel " << c;
  }
}

TEST_F(RenderPassGLTest, DoubleFaceDrawsABackFacingQuad) {
  FolderWriter top("Top");
  for (bool twoSided : {false, true}) {
    PassRecord pass;
    pass.vec4Values = {{"u_tint", {1, 0, 0, 1}}};
    pass.doubleFace = twoSided;
    const std::string name = twoSided ? "both" : "front";
    top.AddEntity("renderpass", render_test::WritePass(name.c_str(), pass))
        .AddEntity("material", render_test::WriteMaterial(("m_" + name).c_str(), {"one.xml", {name}, {}}));
  }
  ASSERT_TRUE(records_.Load(top));
  EXPECT_EQ(Draw({Quad(MaterialOf("m_front"), false)})[0], 0) << "culled from behind";
  EXPECT_EQ(Draw({Quad(MaterialOf("m_both"), false)})[0], 255) << "drawn from both sides";
  // This is the control: without it, a front pass that drew nothing at all would also satisfy the
  // culling check.
  EXPECT_EQ(Draw({Quad(MaterialOf("m_front"), true)})[0], 255) << "its front is drawn";
}

// Clip-space depth: -0.5 is nearer than 0.5 (the test is GL_LESS, the depth cleared each frame).
TEST_F(RenderPassGLTest, TheDepthOverrideSwitchesTestAndWrites) {
  struct Pass {
    const char* name;
    std::optional<bool> overrideDepth, depthTest, depthWrite;
    std::vector<float> colour;
  };
  // The plain passes set no depth parameter and keep the technique's depth state. ignoredRed asks
  // for both switches off but has the override off as well.
  const Pass passes[] = {
      {"plainRed", {}, {}, {}, {1, 0, 0, 1}},
      {"plainGreen", {}, {}, {}, {0, 1, 0, 1}},
      {"noTestRed", true, false, true, {1, 0, 0, 1}},
      {"ignoredRed", false, false, false, {1, 0, 0, 1}},
      {"noWriteGreen", true, true, false, {0, 1, 0, 1}},
  };
  FolderWriter top("Top");
  for (const Pass& p : passes) {
    PassRecord pass;
    pass.vec4Values = {{"u_tint", p.colour}};
    pass.overrideDepth = p.overrideDepth;
    pass.depthTest = p.depthTest;
    pass.depthWrite = p.depthWrite;
    top.AddEntity("renderpass", render_test::WritePass(p.name, pass))
        .AddEntity("material",
                   render_test::WriteMaterial((std::string("m_") + p.name).c_str(), {"one.xml", {p.name}, {}}));
  }
  ASSERT_TRUE(records_.Load(top));
  auto quad = [&](const char* name, float depth) {
    return Quad(MaterialOf((std::string("m_") + name).c_str()), true, depth);
  };
  struct Case {
    const char* why;
    const char* first;
    float firstDepth;
    const char* second;
    float secondDepth;
    uint8_t red;  // 255: the red quad is what shows
  };
  // Both quads cover the view, so draw order and depth alone decide what shows. In the first row
  // green writes its depth at -0.5, then red at 0.5 fails the test and the red channel stays 0.
  const Case cases[] = {
      {"a farther quad is hidden by a nearer one", "plainGreen", -0.5f, "plainRed", 0.5f, 0},
      {"without the depth test it draws behind the nearer quad", "plainGreen", -0.5f, "noTestRed", 0.5f, 255},
      {"an override that is off leaves the test on", "plainGreen", -0.5f, "ignoredRed", 0.5f, 0},
      {"without depth writes a later, farther quad draws", "noWriteGreen", -0.5f, "plainRed", 0.5f, 255},
  };
  for (const Case& c : cases) {
    const std::array<uint8_t, 4> got = Draw({quad(c.first, c.firstDepth), quad(c.second, c.secondDepth)});
    EXPECT_EQ(got[0], c.red) << c.why;
    // The quads are pure red or pure green, so green must be the complement of red. A frame where
    // neither was drawn has 0 in both channels and fails one of the two checks.
    EXPECT_EQ(got[1], 255 - c.red) << c.why;
  }
}

}  // namespace
