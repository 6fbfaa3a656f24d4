// The light manager's global lights on Mesa: a quad lit through the driver's light uniforms reads
// back the same when its light came from the manager as when it was given to the driver directly,
// and both match ambient + diffuse * max(n . -d, 0) of that light. Local and inactive lights never
// reach the driver.

#include "engine/ext/light_mgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene/manual_object.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/material.h"
#include "engine/video/render_technique.h"
#include "engine/video/shader_generator.h"
#include "engine/video/tests/gl_test_env.h"

namespace kovo::ext {
namespace {

// Side of the square render target in pixels; DrawLit reads the pixel at (8, 8).
constexpr int kSize = 16;

// One directional light's Lambert term over the quad's normal, in clip-space positions.
const char* const kLitTechnique =
    "<technique><pass name=\"main\"><uniforms>"
    "<var name=\"u_count\" type=\"int\" val=\"dlight.count\"/>"
    "<var name=\"u_direction\" type=\"vec3\" val=\"dlight.direction\"/>"
    "<var name=\"u_ambient\" type=\"vec3\" val=\"dlight.ambient\"/>"
    "<var name=\"u_diffuse\" type=\"vec3\" val=\"dlight.diffuse\"/></uniforms>"
    "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/><var name=\"a_normal\" val=\"mesh.normals\"/></attributes>"
    "<renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/><culling val=\"false\"/>"
    "<blending val=\"false\"/></renderstate>"
    "<shader><vshader><![CDATA[attribute vec3 a_pos; attribute vec3 a_normal; varying vec3 v_normal;"
    " void main() { v_normal = a_normal; gl_Position = vec4(a_pos.xy, 0.0, 1.0); }]]></vshader>"
    "<fshader><![CDATA[precision mediump float; uniform int u_count; uniform vec3 u_direction;"
    " uniform vec3 u_ambient; uniform vec3 u_diffuse; varying vec3 v_normal;"
    " void main() { vec3 c = u_count > 0 ? u_ambient + u_diffuse * max(dot(normalize(v_normal), -u_direction), 0.0)"
    " : vec3(0.0); gl_FragColor = vec4(c, 1.0); }]]></fshader></shader></pass></technique>";

class LightMgrGLTest : public ::testing::Test {
 protected:
  // The driver and window are registered as current through raw pointers, while the fixture keeps
  // ownership. TearDown runs even when this stops early, so it has to cope with members that are
  // still null.
  void SetUp() override {
    KOVO_REQUIRE_GL();
    driver = std::make_unique<video::GLES20Driver>();
    video::SetCurrentDriver(driver.get());
    window = std::make_unique<video::test::OffscreenWindow>(kSize);
    video::SetCurrentWindow(window.get());
    ASSERT_TRUE(driver->Init(window.get()));
    technique = std::make_shared<video::RenderTechnique>();
    technique->SetName(String("light_mgr_gl_test.xml"));
    ASSERT_TRUE(technique->LoadFromText(kLitTechnique));
    // Stops here with the shader's own message, so a shader that failed to build doesn't show up
    // later as a wrong colour.
    ASSERT_EQ(technique->GetPass(0)->shader->GetStatus(), 1) << technique->GetPass(0)->shader->GetLastError();
    video::Material material;
    material.SetTechnique(technique);
    material.EditRenderState(0).SetColorWrite(true, true, true, true);
    quad = std::make_unique<scene::ManualObject>();
    quad->AddSection(material, video::PrimitiveType::Triangles, false);
    // The corners span all of clip space, so the quad covers the whole target. Each normal follows
    // its AddVertex and points to +z; being equal at all corners, it is constant over the quad.
    for (const math::Vec3& corner : {math::Vec3{-1, -1, 0}, math::Vec3{1, -1, 0}, math::Vec3{1, 1, 0}, math::Vec3{-1, 1, 0}}) {
      quad->AddVertex(corner);
      quad->AddAttribute(scene::ManualObject::kNormals, math::Vec3{0, 0, 1});
    }
    // Two triangles share the diagonal 0-2, which runs through the pixel that is read. With one
    // normal everywhere, both give the same colour there.
    for (uint16_t index : {0, 1, 2, 0, 2, 3}) quad->AddIndex(index);
    quad->EndSection();
    quad->Build();
  }
  void TearDown() override {
    // The quad goes first because its material uses the technique, and the driver goes last. The
    // current pointers are then cleared, as they would otherwise still refer to destroyed objects.
    quad.reset();
    technique.reset();
    window.reset();
    driver.reset();
    video::SetCurrentDriver(nullptr);
    video::SetCurrentWindow(nullptr);
  }

  // One frame: lights given by the callback, the quad drawn, the middle pixel read back (RGBA).
  template <class Lights>
  uint32_t DrawLit(Lights&& giveLights) {
    // EXPECT is used because gtest's ASSERT macros return without a value and can't be used in a
    // function that returns one.
    EXPECT_TRUE(driver->BeginFrame());
    driver->PushCamera(nullptr);
    // Lights are handed over inside the frame and before the quad is rendered, since the shader
    // takes them from the driver's light uniforms.
    giveLights();
    quad->Render();
    driver->FlushJobs();
    // Starts at zero so that a failed read gives a defined result.
    uint8_t rgba[4] = {0, 0, 0, 0};
    window->GetDefaultRenderTarget()->Bind();
    EXPECT_TRUE(driver->ReadPixels(kSize / 2, kSize / 2, 1, 1, rgba));
    driver->EndFrame();
    // Red ends up in the top byte: 1, 2, 3, 4 packs to 0x01020304. The casts come before the
    // shifts because a byte promotes to int, where 255 << 24 doesn't fit.
    return uint32_t(rgba[0]) << 24 | uint32_t(rgba[1]) << 16 | uint32_t(rgba[2]) << 8 | rgba[3];
  }

  std::unique_ptr<video::GLES20Driver> driver;
  std::unique_ptr<video::test::OffscreenWindow> window;
  video::RenderTechniquePtr technique;
  std::unique_ptr<scene::ManualObject> quad;
};

// Makes a light marked global and leaves the fields not named here, such as active, at their
// defaults. The direction is the way the light travels and must have length 1, because neither
// this function nor the shader normalises it; (0, -0.6, -0.8) qualifies.
Light Directional(float dx, float dy, float dz, const float ambient[3], const float diffuse[3]) {
  Light light;
  light.global = 1;
  light.record.kind = 2;
  light.record.direction[0] = dx, light.record.direction[1] = dy, light.record.direction[2] = dz;
  for (int i = 0; i < 3; ++i) light.record.ambient[i] = ambient[i], light.record.diffuse[i] = diffuse[i];
  return light;
}

TEST_F(LightMgrGLTest, AGlobalLightLightsTheQuadAsTheDriversOwnLightDoes) {
  struct Case {
    const char* why;
    float direction[3];
    float ambient[3], diffuse[3];
  } cases[] = {
      {"slanted sun", {0.0f, -0.6f, -0.8f}, {0.1f, 0.2f, 0.0f}, {0.5f, 0.25f, 1.0f}},
      {"straight down", {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 0.0f}, {0.25f, 0.75f, 0.5f}},
      {"from below: ambient only", {0.0f, 0.0f, 1.0f}, {0.3f, 0.1f, 0.2f}, {1.0f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Light sun = Directional(c.direction[0], c.direction[1], c.direction[2], c.ambient, c.diffuse);
    // Both decoy lights are full white and face the quad. If the shader read either one, ambient 1
    // plus diffuse 1 would clamp to 255 in every colour channel, which none of the cases expects.
    const float bright[3] = {1, 1, 1};
    Light local = Directional(0, 0, -1, bright, bright);
    local.global = 0;
    local.radius = 100.0f;
    Light off = Directional(0, 0, -1, bright, bright);
    off.active = 0;

    LightMgr manager;
    manager.AddLight(&local);
    manager.AddLight(&off);  // listed first: were it handed over, the shader would read it
    manager.AddLight(&sun);
    // From the second case on, the driver was last given the previous case's light directly, so
    // this draw also shows that the old light does not linger.
    const uint32_t throughManager = DrawLit([&] { manager.Update(driver.get()); });
    const uint32_t direct = DrawLit([&] {
      // Drops what the manager handed over, leaving the sun's record as the one light the shader
      // can read.
      driver->ClearLights();
      driver->AddLight(sun.record);
    });
    EXPECT_EQ(throughManager, direct) << std::hex << throughManager << " " << direct;

    // The dot product of (0, 0, 1) with the negated direction is just -z. The slanted sun gives
    // 0.8, so red is 0.1 + 0.5 * 0.8 = 0.5, or 127.5 of 255. From below the value is -1 and is
    // raised to 0, leaving the ambient part.
    const float facing = std::fmax(0.0f, -c.direction[2]);  // the quad's normal is +z
    for (int channel = 0; channel < 3; ++channel) {
      const float expected = std::fmin(1.0f, c.ambient[channel] + c.diffuse[channel] * facing) * 255.0f;
      // Shifts of 24, 16 and 8 pick red, green and blue; alpha is compared only in the exact check
      // above.
      const int read = static_cast<int>((throughManager >> (24 - 8 * channel)) & 0xFF);
      // A value such as 127.5 has no exact 8-bit form and shader precision adds some error, so 1.5
      // steps are allowed.
      EXPECT_NEAR(read, expected, 1.5) << "channel " << channel;
    }
    // Removal follows a different order from the adding, so it can't depend on taking lights off
    // last to first.
    manager.RemoveLight(&off);
    manager.RemoveLight(&sun);
    manager.RemoveLight(&local);
  }
}

}  // namespace
}  // namespace kovo::ext
