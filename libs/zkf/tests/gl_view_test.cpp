/*
 * Checks how a view picks its buffers and how its pixels reach the drawable. Driver texts become a
 * config, the config and the settings become a depth, stencil and sample choice, and these pure
 * steps are tested from tables without a window. The tests on the fixture then build views on a
 * scripted host: settings and overrides go in before Init, then come Bind, plain GL calls and
 * Flush. What was drawn is checked by reading a pixel back, from the drawable after Flush or from
 * the bound framebuffer. One last test sends a touch through a view and reads the queued event.
 */
#include "libs/zkf/gl_view.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstring>

#include "host/scripted_host.h"

namespace zkf {
namespace {

// The version is major times 100 plus minor times 10, so "3.2" gives 320 and the "ES-CM 1.1" form
// gives 110. A capability can come from the version alone or from an extension: ES 2.0 has
// stencil8 with no extension, ES 1.1 needs it named. Names are matched as whole words, since
// GL_OES_depth24_extra begins with GL_OES_depth24 and must not turn depth24 on. Null texts are
// accepted and give version 0 with every flag false.
TEST(ZkfGlView, ProbeFromDriverTexts) {
  struct Case {
    const char* why;
    const char* version;
    const char* extensions;
    int32_t expectedVersion;
    bool packed, depth24, msaa, invalidate, stencil8, stencil1, depth32;
  };
  const Case cases[] = {
      {"Mesa's ES 3.2", "OpenGL ES 3.2 Mesa 22.3.6", "", 320, true, true, true, true, true, false, false},
      {"ES 2.0 with extensions", "OpenGL ES 2.0 Apple A7",
       "GL_OES_depth24 GL_OES_packed_depth_stencil GL_APPLE_framebuffer_multisample GL_OES_stencil1", 200,
       true, true, true, false, true, true, false},
      {"ES 2.0 bare", "OpenGL ES 2.0", "GL_OES_depth32", 200, false, false, false, false, true, false, true},
      {"ES 1.1 with stencil8", "OpenGL ES-CM 1.1", "GL_OES_stencil8 GL_EXT_discard_framebuffer", 110, false, false,
       false, true, true, false, false},
      {"an extension name inside another is not it", "OpenGL ES 2.0", "GL_OES_depth24_extra", 200, false, false,
       false, false, true, false, false},
      {"no texts", nullptr, nullptr, 0, false, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    GLViewConfig config = ProbeGLConfig(c.version, c.extensions);
    EXPECT_EQ(config.version, c.expectedVersion);
    EXPECT_EQ(config.packedDepth24Stencil8, c.packed);
    EXPECT_EQ(config.depth24, c.depth24);
    EXPECT_EQ(config.msaa, c.msaa);
    EXPECT_EQ(config.invalidate, c.invalidate);
    EXPECT_EQ(config.stencil8, c.stencil8);
    EXPECT_EQ(config.stencil1, c.stencil1);
    EXPECT_EQ(config.depth32, c.depth32);
  }
}

// A packed buffer needs the capability and a request for both 24 depth bits and stencil. Where
// depth falls to 16, or 24 comes without packed, the stencil gets a buffer of its own. Asking 16
// and 8 on the modern config stays at 16 with a separate stencil, even though packed is available
// there.
TEST(ZkfGlView, DepthStencilAndSampleChoices) {
  const GLViewConfig modern = ProbeGLConfig("OpenGL ES 3.2 Mesa 22.3.6", "");
  const GLViewConfig old = ProbeGLConfig("OpenGL ES 2.0", "");
  const GLViewConfig depthOnly = ProbeGLConfig("OpenGL ES 2.0", "GL_OES_depth24");
  struct Case {
    const char* why;
    GLViewConfig config;
    int depth, stencil;
    DepthStencilChoice::Depth expected;
    bool separateStencil;
  };
  const Case cases[] = {
      {"packed when both are wanted", modern, 24, 8, DepthStencilChoice::kPacked24Stencil8, false},
      {"24 depth alone", modern, 24, 0, DepthStencilChoice::kDepth24, false},
      {"16 bits asked", modern, 16, 8, DepthStencilChoice::kDepth16, true},
      {"no packed or 24: 16 and a stencil", old, 24, 8, DepthStencilChoice::kDepth16, true},
      {"24 without packed: separate stencil", depthOnly, 24, 8, DepthStencilChoice::kDepth24, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DepthStencilChoice choice = ChooseDepthStencil(c.config, c.depth, c.stencil);
    EXPECT_EQ(choice.depth, c.expected);
    EXPECT_EQ(choice.separateStencil8, c.separateStencil);
  }
  // The result is the smaller of the wanted count and the maximum: 4 wanted with a maximum of 2
  // gives 2, and 2 wanted with a maximum of 8 stays 2. Zero means no multisampling.
  EXPECT_EQ(ChooseSamples(modern, 4, 2), 2);
  EXPECT_EQ(ChooseSamples(modern, 2, 8), 2);
  EXPECT_EQ(ChooseSamples(modern, 4, 1), 0);  // a maximum below 2: the plain path
  EXPECT_EQ(ChooseSamples(old, 4, 4), 0);     // no capability
  EXPECT_EQ(ChooseSamples(modern, 0, 4), 0);
}

// The settings count orientations from bit 0 and the answer counts them from bit 1, so the mask is
// shifted left by one: 1 becomes 2, 8 becomes 16, 15 becomes 30. An empty mask stands for all four
// and also gives 30.
TEST(ZkfGlView, ControllerAnswersFromTheAllowedSet) {
  struct Case {
    uint32_t allowed;
    uint32_t supported;
    bool to[4];
  };
  const Case cases[] = {
      {0, 30, {true, true, true, true}},
      {1, 2, {true, false, false, false}},
      {8, 16, {false, false, false, true}},
      {15, 30, {true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.allowed);
    CreationSettings settings;
    settings.orientations = c.allowed;
    settings.autorotation = true;
    GenericGLViewController controller(settings);
    EXPECT_EQ(controller.SupportedInterfaceOrientations(), c.supported);
    for (int32_t o = 1; o <= 4; ++o) EXPECT_EQ(controller.ShouldAutorotateTo(o), c.to[o - 1]) << o;
    // Orientations run from 1 to 4, so the neighbours 0 and 5 are refused even when the whole mask
    // is allowed.
    EXPECT_FALSE(controller.ShouldAutorotateTo(0));
    EXPECT_FALSE(controller.ShouldAutorotateTo(5));
    EXPECT_TRUE(controller.ShouldAutorotate());
  }
}

// The window is made before each test body, and a failed ASSERT here keeps the body from running.
// Views are locals of the test body, so they are destroyed before host_.
class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host_.CreateWindow()); }
  // Asks about the framebuffer bound at that moment, so call it after Bind. The zero start value
  // remains if GL rejects the query.
  GLint Bits(GLenum which) {
    GLint bits = 0;
    glGetIntegerv(which, &bits);
    return bits;
  }
  kovo::host::ScriptedHost host_{kovo::host::HostSettings{}};
};

TEST_F(ViewTest, ScreenBitsChooseTheColourFormat) {
  for (int32_t bits : {16, 32}) {
    SCOPED_TRACE(bits);
    GenericGLView view(host_, 0, true);
    CreationSettings settings;
    settings.stencil = true;
    settings.depthBits = 24;
    // Settings and screen bits must be in place before Init, which creates the buffers from them.
    view.SetCreationSettings(settings);
    view.SetRequestedScreenBits(bits);
    ASSERT_TRUE(view.Init(64, 32));
    ASSERT_TRUE(view.Bind());
    EXPECT_EQ(Bits(GL_RED_BITS), bits == 16 ? 5 : 8);
    EXPECT_EQ(Bits(GL_GREEN_BITS), bits == 16 ? 6 : 8);
    // GL may give more depth bits than were asked for, hence a lower bound here.
    EXPECT_GE(Bits(GL_DEPTH_BITS), 24);
    EXPECT_EQ(Bits(GL_STENCIL_BITS), 8);
    // Channels of 0 and 1 are exact at five bits as well as eight, so the same pixel values hold
    // for both formats.
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(view.Flush());
    uint8_t pixel[4] = {};
    ASSERT_TRUE(host_.ReadDrawablePixel(3, 3, pixel));
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 255);
  }
}

// Four samples are wanted and the override allows two, so two are used. Drawing then goes to a
// multisampled framebuffer that differs from the resolve one, and Flush has to resolve between
// them before the colour shows in the drawable.
TEST_F(ViewTest, MultisamplingUpToTheMaximumResolvesIntoTheDrawable) {
  GenericGLView view(host_, 0, true);
  CreationSettings settings;
  settings.multisampling = 2;  // four wanted
  view.SetCreationSettings(settings);
  view.SetMaxSamplesOverride(2);
  ASSERT_TRUE(view.Init(32, 32));
  EXPECT_EQ(view.GetSamples(), 2);
  EXPECT_NE(view.GetFramebuffer(), view.GetResolveFramebuffer());
  ASSERT_TRUE(view.Bind());
  EXPECT_GE(Bits(GL_SAMPLES), 2);
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(view.Flush());
  uint8_t pixel[4] = {};
  ASSERT_TRUE(host_.ReadDrawablePixel(5, 5, pixel));
  EXPECT_EQ(pixel[2], 255);
  EXPECT_EQ(pixel[0], 0);
}

TEST_F(ViewTest, MultisamplingWithoutTheCapabilityTakesThePlainPath) {
  GenericGLView view(host_, 0, true);
  CreationSettings settings;
  settings.multisampling = 1;
  view.SetCreationSettings(settings);
  // These texts take the place of the driver's and must be set before Init probes them. Bare ES
  // 2.0 has no msaa, so the sample count is 0 and the resolve framebuffer keeps the name 0.
  view.SetProbeTexts("OpenGL ES 2.0", "");
  ASSERT_TRUE(view.Init(16, 16));
  EXPECT_EQ(view.GetSamples(), 0);
  EXPECT_EQ(view.GetResolveFramebuffer(), 0u);
  EXPECT_TRUE(view.Bind());
}

TEST_F(ViewTest, FailedSetUpBindsAndFlushesNothing) {
  GenericGLView view(host_, 0, true);
  EXPECT_FALSE(view.Init(0, 0));
  EXPECT_FALSE(view.Bind());
  EXPECT_FALSE(view.Flush());
  // With the count taken before another Flush, a present made by the failed view would show up as
  // a difference.
  int presents = host_.GetPresentCount();
  view.Flush();
  EXPECT_EQ(host_.GetPresentCount(), presents);
}

TEST_F(ViewTest, OffScreenViewForASecondScreen) {
  GenericGLView view(host_, 1, false);
  ASSERT_TRUE(view.Init(40, 30));
  ASSERT_TRUE(view.Bind());
  glClearColor(1.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  uint8_t pixel[4] = {};
  // The pixel is read from the view's own bound framebuffer, before Flush, and not from the host's
  // drawable.
  glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], 255);
  EXPECT_EQ(pixel[1], 255);
  EXPECT_TRUE(view.Flush());
}

TEST_F(ViewTest, CancelIsPostedAsAnEnd) {
  EventManager events;
  InputManager input;
  MainGLView view(host_, events, input);
  kovo::host::Event touch;
  touch.type = kovo::host::EventType::Touch;
  touch.phase = kovo::host::TouchPhase::Cancelled;
  touch.x = 10;
  touch.y = 20;
  // With scale 1 and height 480, y is flipped to 480 - 20 = 460 while x stays 10. The position
  // packs x into the upper 16 bits and y into the lower 16.
  ASSERT_TRUE(view.OnTouch(touch, TouchSpace{1.0f, 8, 320, 480}));
  CoreEvent::DataType event;
  ASSERT_TRUE(events.PopEvent(&event));
  EXPECT_EQ(event.type, kEventTouchEnded);
  TouchEvent posted;
  // Copying the bytes reads the generic event as a TouchEvent without breaking the aliasing rules.
  std::memcpy(&posted, &event, sizeof(posted));
  EXPECT_EQ(posted.position, 10u << 16 | 460u);  // no controller: rotated by the mask
}

}  // namespace
}  // namespace zkf
