/*
 * Checks the cache that sits between the engine and OpenGL by comparing what was requested with
 * what the driver holds. Calls that take the cache as first argument mostly record a wish, which
 * Apply later sends if it differs from what was sent before; calls written with a leading :: go
 * straight to the driver. The tests use the second kind to see the real state, or to change it
 * unnoticed. GetCallCount shows how many calls got through. The two tests at the top cover
 * extension and capability parsing and need no context.
 */
#include <GLES3/gl3.h>

#include <thread>

#include "engine/video/driver.h"
#include "engine/video/gl_state_cache.h"
#include "engine/video/tests/gl_test_env.h"

namespace kovo::video {
namespace {

using test::GLTest;

// Asks the driver directly. The cached glGetIntegerv could answer from the requested values and
// would prove nothing about what was sent.
GLint RealInt(GLenum name) {
  GLint value = 0;
  ::glGetIntegerv(name, &value);
  return value;
}

TEST(ExtensionListTest, WholeNamesOnly) {
  // Extension names are often prefixes of longer ones, so a plain substring search would accept
  // GL_OES_depth_texture inside GL_OES_depth_texture_cube_map. An empty name is never found,
  // although it is a substring of any list.
  struct Case {
    const char* list;
    const char* name;
    bool expected;
  } cases[] = {
      {"GL_OES_depth_texture_cube_map GL_EXT_foo", "GL_OES_depth_texture", false},
      {"GL_OES_depth_texture GL_EXT_foo", "GL_OES_depth_texture", true},
      {"GL_EXT_foo gl_oes_depth_texture", "GL_OES_depth_texture", true},  // case ignored
      {"GL_EXT_shader_framebuffer_fetch_non_coherent", "GL_EXT_shader_framebuffer_fetch", false},
      {"", "GL_EXT_foo", false},
      {"GL_EXT_foo", "", false},
      {"  GL_EXT_foo  ", "GL_EXT_foo", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtensionListHas(c.list, c.name), c.expected) << c.list << " / " << c.name;
}

TEST(CapabilityProbeTest, SubstringsDoNotClaimCapabilities) {
  struct Case {
    const char* extensions;
    Capability capability;
    bool expected;
  } cases[] = {
      {"GL_EXT_texture_compression_dxt1", Capability::S3TC, false},
      {"GL_EXT_texture_compression_s3tc", Capability::S3TC, true},
      {"GL_EXT_shader_framebuffer_fetch_non_coherent", Capability::FramebufferFetch, false},
      {"GL_EXT_shader_framebuffer_fetch", Capability::FramebufferFetch, true},
      {"GL_OES_depth_texture_cube_map", Capability::DepthTexture, false},
      {"GL_OES_packed_depth_stencil", Capability::PackedDepthStencil, true},
      {"GL_OES_mapbuffer", Capability::MapBuffer, true},
      {"GL_OES_mapbuffer", Capability::MapBufferRange, false},
      {"", Capability::NonPowerOfTwo, true},
  };
  for (const Case& c : cases) {
    // Version 2 is passed, so a capability has to come from the extension string. NonPowerOfTwo is
    // the exception and is reported even for an empty list.
    EXPECT_EQ((ProbeCapabilities(c.extensions, 2) & CapabilityBit(c.capability)) != 0, c.expected) << c.extensions;
  }
  // With version 3 these capabilities are part of the core and need no extension. FloatColorBuffer
  // is not, so it must stay off when the list is empty.
  const uint32_t es3 = ProbeCapabilities("", 3);
  for (Capability c : {Capability::DrawBuffers, Capability::MapBufferRange, Capability::DepthTexture,
                       Capability::PackedDepthStencil, Capability::Depth24}) {
    EXPECT_NE(es3 & CapabilityBit(c), 0u);
  }
  EXPECT_EQ(es3 & CapabilityBit(Capability::FloatColorBuffer), 0u);
}

class GLStateCacheTest : public GLTest {};

TEST_F(GLStateCacheTest, StateIsAppliedAndReadBack) {
  GLStateCache& c = Cache();
  glViewport(c, 1, 2, 30, 40);
  glScissor(c, 3, 4, 5, 6);
  glEnable(c, GL_SCISSOR_TEST);
  glEnable(c, GL_BLEND);
  glBlendFuncSeparate(c, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
  glBlendEquationSeparate(c, GL_FUNC_SUBTRACT, GL_FUNC_ADD);
  glDepthFunc(c, GL_GEQUAL);
  glCullFace(c, GL_FRONT);
  glFrontFace(c, GL_CW);
  glColorMask(c, GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  // The function is set for the back face only and the operations for the front face only. Mixing
  // up the faces would therefore show in the table below.
  glStencilFuncSeparate(c, GL_BACK, GL_EQUAL, 3, 0x0F);
  glStencilOpSeparate(c, GL_FRONT, GL_REPLACE, GL_INCR, GL_DECR);
  glClearColor(c, 0.25f, 0.5f, 0.75f, 1.0f);
  glLineWidth(c, 1.0f);
  // Nothing above has to reach the driver before this call, so the direct queries must come after
  // it.
  c.Apply();

  GLint viewport[4], scissor[4];
  ::glGetIntegerv(GL_VIEWPORT, viewport);
  ::glGetIntegerv(GL_SCISSOR_BOX, scissor);
  EXPECT_EQ(viewport[0], 1);
  EXPECT_EQ(viewport[3], 40);
  EXPECT_EQ(scissor[2], 5);
  EXPECT_TRUE(::glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_TRUE(::glIsEnabled(GL_BLEND));
  // In OpenGL the stencil names without BACK describe the front face. GL_STENCIL_BACK_FAIL is
  // expected to hold GL_KEEP, since the operations above left the back face alone.
  struct Expect {
    GLenum name;
    GLint value;
  } expected[] = {{GL_BLEND_SRC_RGB, GL_SRC_ALPHA},
                  {GL_BLEND_DST_RGB, GL_ONE_MINUS_SRC_ALPHA},
                  {GL_BLEND_SRC_ALPHA, GL_ONE},
                  {GL_BLEND_DST_ALPHA, GL_ZERO},
                  {GL_BLEND_EQUATION_RGB, GL_FUNC_SUBTRACT},
                  {GL_BLEND_EQUATION_ALPHA, GL_FUNC_ADD},
                  {GL_DEPTH_FUNC, GL_GEQUAL},
                  {GL_CULL_FACE_MODE, GL_FRONT},
                  {GL_FRONT_FACE, GL_CW},
                  {GL_STENCIL_BACK_FUNC, GL_EQUAL},
                  {GL_STENCIL_BACK_VALUE_MASK, 0x0F},
                  {GL_STENCIL_FAIL, GL_REPLACE},
                  {GL_STENCIL_PASS_DEPTH_FAIL, GL_INCR},
                  {GL_STENCIL_PASS_DEPTH_PASS, GL_DECR},
                  {GL_STENCIL_BACK_FAIL, GL_KEEP}};
  for (const Expect& e : expected) EXPECT_EQ(RealInt(e.name), e.value) << std::hex << e.name;
  GLboolean mask[4];
  ::glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_EQ(mask[1], GL_FALSE);
  EXPECT_EQ(mask[2], GL_TRUE);
  GLfloat clear[4];
  ::glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_FLOAT_EQ(clear[2], 0.75f);
}

TEST_F(GLStateCacheTest, RedundantStateNeverReachesTheDriver) {
  GLStateCache& c = Cache();
  GLuint textures[2];
  glGenTextures(c, 2, textures);
  glActiveTexture(c, GL_TEXTURE0);
  glBindTexture(c, GL_TEXTURE_2D, textures[0]);
  glDisable(c, GL_BLEND);
  // Brings the driver level with the requests, so that the count taken next starts from a state
  // with nothing pending.
  c.Apply();

  uint64_t before = c.GetCallCount();
  glBindTexture(c, GL_TEXTURE_2D, textures[0]);
  // Enabling and then disabling ends where it began. Only the state at Apply counts, so the pair
  // costs no call.
  glEnable(c, GL_BLEND);
  glDisable(c, GL_BLEND);
  glViewport(c, c.GetRequested().viewport[0], c.GetRequested().viewport[1], c.GetRequested().viewport[2],
             c.GetRequested().viewport[3]);
  c.Apply();
  EXPECT_EQ(c.GetCallCount(), before);  // nothing changed: nothing sent

  before = c.GetCallCount();
  glBindTexture(c, GL_TEXTURE_2D, textures[0]);
  glBindTexture(c, GL_TEXTURE_2D, textures[1]);
  c.Apply();
  // Unit 0 is already active and the first bind repeats the current texture, which leaves one call
  // for the second texture.
  EXPECT_EQ(c.GetCallCount(), before + 1);  // only the bind of B
  EXPECT_EQ(RealInt(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[1]));
  glDeleteTextures(c, 2, textures);
}

TEST_F(GLStateCacheTest, QueriesAnsweredFromTheCache) {
  GLStateCache& c = Cache();
  // No Apply follows, so the driver does not have these numbers yet. The query must still return
  // them, because code that saves and restores state expects its latest request.
  glViewport(c, 7, 8, 9, 10);
  const uint64_t before = c.GetCallCount();
  GLint viewport[4];
  glGetIntegerv(c, GL_VIEWPORT, viewport);
  EXPECT_EQ(c.GetCallCount(), before);
  EXPECT_EQ(viewport[0], 7);
  EXPECT_EQ(viewport[3], 10);
  GLint real = 0;
  glGetIntegerv(c, GL_MAX_TEXTURE_SIZE, &real);  // not cached: asks OpenGL
  EXPECT_GT(real, 0);
  EXPECT_GT(c.GetCallCount(), before);
}

TEST_F(GLStateCacheTest, DeletedTextureIsUnboundAtTheNextApply) {
  GLStateCache& c = Cache();
  GLuint texture = 0;
  glGenTextures(c, 1, &texture);
  glActiveTexture(c, GL_TEXTURE3);
  glBindTexture(c, GL_TEXTURE_2D, texture);
  // Unit 3 keeps the texture while unit 0 becomes active, so the delete has to look through the
  // units and not just at the active one.
  glActiveTexture(c, GL_TEXTURE0);
  c.Apply();
  glDeleteTextures(c, 1, &texture);
  // The request is cleared at once by the delete; the driver is looked at only after the next
  // Apply.
  EXPECT_EQ(c.GetRequested().textureUnits[3].name, 0u);
  c.Apply();
  ::glActiveTexture(GL_TEXTURE3);
  EXPECT_EQ(RealInt(GL_TEXTURE_BINDING_2D), 0);
  ::glActiveTexture(GL_TEXTURE0);
}

TEST_F(GLStateCacheTest, BuffersBindAtOnceWhileAVertexArrayIsBound) {
  if (GLStateCache::GetMajorVersion() < 3) GTEST_SKIP() << "needs vertex array objects";
  GLStateCache& c = Cache();
  GLuint array = 0, buffer = 0;
  ::glGenVertexArrays(1, &array);
  glGenBuffers(c, 1, &buffer);
  glBindVertexArray(c, array);
  // The element buffer binding is stored in the vertex array that is bound at the time. Put off
  // until Apply, it could land in a different array, so the driver must show it before any Apply.
  glBindBuffer(c, GL_ELEMENT_ARRAY_BUFFER, buffer);
  EXPECT_EQ(RealInt(GL_ELEMENT_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer));
  glBindVertexArray(c, 0);
  glBindBuffer(c, GL_ARRAY_BUFFER, buffer);
  // With array 0 bound there is no such danger, and the bind waits for Apply as usual. The buffer
  // was never bound to this target before, so the driver cannot report its name yet.
  EXPECT_NE(RealInt(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer));  // deferred again
  c.Apply();
  EXPECT_EQ(RealInt(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(buffer));
  glBindBuffer(c, GL_ARRAY_BUFFER, 0);
  glDeleteBuffers(c, 1, &buffer);
  ::glDeleteVertexArrays(1, &array);
}

TEST_F(GLStateCacheTest, InvalidateResendsEvenZeroValues) {
  GLStateCache& c = Cache();
  // Zeros are the hard case: if forgetting meant zeroing the record of sent values, a request for
  // zero would look already sent and be dropped.
  glClearColor(c, 0, 0, 0, 0);
  glPolygonOffset(c, 0.0f, 0.0f);
  c.Apply();
  ::glClearColor(1, 1, 1, 1);  // changed behind the cache's back
  c.Invalidate();
  c.Apply();
  GLfloat clear[4];
  ::glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  EXPECT_EQ(clear[0], 0.0f);
}

TEST_F(GLStateCacheTest, ErrorsAreReported) {
  GLStateCache& c = Cache();
  // Clears an error that may be left over, so the next check reports the one provoked here.
  CheckGLError(c, nullptr);
  ::glBindTexture(0x1234, 0);  // an invalid target
  EXPECT_EQ(CheckGLError(c, nullptr), static_cast<GLenum>(GL_INVALID_ENUM));
  // Reading an error also removes it, so a second query finds nothing.
  EXPECT_EQ(glGetError(c), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLStateCacheTest, OtherThreadsForgetDeletedNamesSafely) {
  host::EglDisplay* display = test::GetDisplay();
  // Contexts that share objects know the same texture names, but each has its own bindings, and so
  // its own cache.
  void* shared = display->CreateContext(test::GetMainContext());
  ASSERT_NE(shared, nullptr);
  GLStateCache& c = Cache();
  GLuint texture = 0;
  glGenTextures(c, 1, &texture);
  c.Apply();

  // Orders the two threads: 1 means the worker has bound the texture, 2 means the main thread has
  // deleted it. boundAfter needs no lock because it is read after join.
  std::atomic<int> step{0};
  GLint boundAfter = -1;
  std::thread worker([&] {
    display->MakeCurrentSurfaceless(shared);
    GLStateCache::MakeCurrent(shared);
    GLStateCache& w = *GLStateCache::GetCurrent();
    glBindTexture(w, GL_TEXTURE_2D, texture);
    w.Apply();
    step = 1;
    while (step.load() != 2) std::this_thread::yield();
    // The delete only leaves a note for this cache. Its state is changed by its own thread, inside
    // Apply, so the two threads never write it at the same time.
    EXPECT_EQ(w.GetRequested().textureUnits[0].name, texture);  // queued, not yet taken up
    w.Apply();
    EXPECT_EQ(w.GetRequested().textureUnits[0].name, 0u);
    ::glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundAfter);
    // Releases the context from this thread before the main thread destroys it.
    display->MakeCurrentSurfaceless(nullptr);
  });
  while (step.load() != 1) std::this_thread::yield();
  glDeleteTextures(c, 1, &texture);
  step = 2;
  worker.join();
  EXPECT_EQ(boundAfter, 0);
  display->DestroyContext(shared);
}

TEST_F(GLStateCacheTest, OcclusionQueryNeverBecomesAvailable) {
  GLES20OcclusionQuery query;
  query.Begin(Cache());
  query.End(Cache());
  // A caller that polls must not wait for this to turn true; the result stays 0 even after a
  // matched Begin and End.
  EXPECT_FALSE(query.IsResultAvailable());
  EXPECT_EQ(query.GetResult(), 0);
}

}  // namespace
}  // namespace kovo::video
