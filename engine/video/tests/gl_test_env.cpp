/*
 * Supplies the OpenGL context, windows, driver and pixel helpers that the video tests run on. One
 * context without a surface is created on first use and shared by the whole process, and each
 * GLTest builds its own window and driver on top of it. Since the context outlives the tests,
 * SetUp reads its state back into the cache and TearDown empties the error queue. Where no context
 * can be had, the reason is kept for GetDisplay to report.
 */
#include "engine/video/tests/gl_test_env.h"

#include "engine/video/gles20_driver.h"

#include <GLES3/gl3.h>

#include <cstring>

#include "engine/video/geometry.h"
#include "engine/video/texture_gles20.h"

namespace kovo::video::test {

namespace {

// When ok is false, why tells which step failed and the other members may be only partly set up.
struct Context {
  host::EglDisplay display;
  void* context = nullptr;
  bool ok = false;
  std::string why;
};

// The resolver is a plain function that can carry no data, so the display reaches it through this
// pointer. Until a context is current, lookups return null.
host::EglDisplay* g_procDisplay = nullptr;
void* ResolveProc(const char* name) { return g_procDisplay != nullptr ? g_procDisplay->GetProcAddress(name) : nullptr; }

Context& TheContext() {
  // The block runs once, on the first call, so a failure is remembered and not tried again. The
  // object is never deleted and stays valid until the process ends.
  static Context* context = [] {
    auto* c = new Context();
    if (!c->display.OpenSurfaceless(&c->why)) return c;
    c->context = c->display.CreateContext(nullptr);
    if (c->context == nullptr || !c->display.MakeCurrentSurfaceless(c->context)) {
      c->why = "no OpenGL ES context could be made current";
      return c;
    }
    g_procDisplay = &c->display;
    GLStateCache::SetProcResolver(ResolveProc);
    // glGetString needs a current context, so this comes after MakeCurrentSurfaceless. A string
    // such as "OpenGL ES 3.2" sets the major version to 3; otherwise the cache keeps its default.
    const char* version = reinterpret_cast<const char*>(::glGetString(GL_VERSION));
    if (version != nullptr && std::strstr(version, "OpenGL ES 3") != nullptr) GLStateCache::SetMajorVersion(3);
    GLStateCache::MakeCurrent(c->context);
    c->ok = true;
    return c;
  }();
  return *context;
}

}  // namespace

host::EglDisplay* GetDisplay(std::string* why) {
  Context& c = TheContext();
  if (!c.ok) {
    // The text is written on failure only; on success the caller's string is left as it was.
    if (why != nullptr) *why = "no EGL display: " + c.why;
    return nullptr;
  }
  return &c.display;
}

void* GetMainContext() { return TheContext().context; }

TestWindow::TestWindow() {
  auto screen = std::make_shared<GLES20RenderTargetWrapper>();
  screen->SetIsScreenTarget(true);
  screen->Setup("default", "T8888", {m_width, m_height});
  m_screen = screen;
}

namespace {

RenderTargetPtr MakeOffscreenTarget(const char* name, uint32_t size) {
  auto target = std::make_shared<GLES20RenderTarget>();
  // A failed Setup marks the test as failed but does not stop it, and the target is still
  // returned.
  EXPECT_TRUE(target->Setup(String(name), String("T8888 D16"), {size, size})) << target->GetLastError();
  const float black[4] = {0, 0, 0, 1};
  target->SetClearColor(black);
  // TestDriver::BeginFrame looks at this flag when it decides which targets to clear.
  target->SetClearEachFrame(true);
  return target;
}

}  // namespace

OffscreenWindow::OffscreenWindow(uint32_t size) : m_size(size), m_screen(MakeOffscreenTarget("screen", size)) {}

RenderTargetPtr& OffscreenWindow::GetPostEffectTarget(int index, int) {
  static const char* const kNames[] = {"pfx0", "pfx1", "pfx2"};
  // Targets are made on first request and then reused. The index must be 0, 1 or 2, to match the
  // names, and the second argument has no effect.
  if (m_postEffects[index] == nullptr) m_postEffects[index] = MakeOffscreenTarget(kNames[index], m_size);
  return m_postEffects[index];
}

TestDriver::TestDriver(Window* window) : m_window(window) {
  // Capabilities are probed only when a cache is current on this thread; tests may overwrite
  // m_caps afterwards.
  if (GLStateCache* cache = GLStateCache::GetCurrent()) m_caps = ProbeDeviceCapabilities(*cache, window->GetAPIVersion());
}

TestDriver::~TestDriver() = default;

bool TestDriver::Init(Window* window) {
  m_window = window;
  return true;
}

bool TestDriver::BeginFrame() {
  if (!Driver::BeginFrame()) return false;
  // Forgets what was sent, so state changed directly between frames cannot make the cache skip a
  // call it needs.
  GLStateCache::InvalidateAll();
  for (size_t i = 0; i < GetRenderTargetSlotCount(); ++i) {
    const RenderTargetPtr& target = GetRenderTargetByIndex(static_cast<int32_t>(i));
    // Slots can be empty. A target is cleared only if it asks for it each frame and has colour or
    // depth clearing switched on.
    if (target && target->GetClearEachFrame() && (target->IsClearColorEnabled() || target->IsClearDepthEnabled())) {
      target->OnBeginFrame();
    }
  }
  return true;
}

RenderTargetPtr TestDriver::CreateRenderTarget() { return std::make_shared<GLES20RenderTarget>(); }
TexturePtr TestDriver::CreateTexture() { return CreateTextureResource(); }
GeometryPtr TestDriver::CreateGeometry() { return std::make_shared<GLES20Geometry>(); }

void GLTest::SetUp() {
  KOVO_REQUIRE_GL();
  window = std::make_unique<TestWindow>();
  driver = std::make_unique<TestDriver>(window.get());
  SetCurrentDriver(driver.get());
  SetCurrentWindow(window.get());
  // Earlier tests ran in the same context and may have left state behind, so the cache starts from
  // what the driver really holds.
  Cache().ReadState();
}

void GLTest::TearDown() {
  // After a skip there is no driver and nothing to undo. Otherwise the current pointers are
  // cleared first, and the driver goes before the window because it keeps a pointer to it.
  if (driver) {
    SetCurrentDriver(nullptr);
    SetCurrentWindow(nullptr);
    driver.reset();
    window.reset();
    // OpenGL may hold several errors and returns one per call, so the loop runs until none is left
    // for the next test to trip over.
    while (::glGetError() != GL_NO_ERROR) {
    }
  }
}

unsigned MakeColorProgram(GLStateCache& cache, bool useVertexColor) {
  const char* vertex = useVertexColor
                           ? "attribute vec3 a_position; attribute vec4 a_color; varying vec4 v_color;\n"
                             "void main() { v_color = a_color; gl_Position = vec4(a_position, 1.0); }\n"
                           : "attribute vec3 a_position;\n"
                             "void main() { gl_Position = vec4(a_position, 1.0); }\n";
  const char* fragment = useVertexColor ? "precision mediump float; varying vec4 v_color;\n"
                                          "void main() { gl_FragColor = v_color; }\n"
                                        : "precision mediump float; uniform vec4 u_color;\n"
                                          "void main() { gl_FragColor = u_color; }\n";
  auto compile = [&cache](GLenum type, const char* source) {
    GLuint shader = glCreateShader(cache, type);
    glShaderSource(cache, shader, 1, &source, nullptr);
    glCompileShader(cache, shader);
    GLint ok = 0;
    glGetShaderiv(cache, shader, GL_COMPILE_STATUS, &ok);
    EXPECT_EQ(ok, GL_TRUE);
    return shader;
  };
  GLuint program = glCreateProgram(cache);
  GLuint vs = compile(GL_VERTEX_SHADER, vertex), fs = compile(GL_FRAGMENT_SHADER, fragment);
  glAttachShader(cache, program, vs);
  glAttachShader(cache, program, fs);
  // Locations take effect when the program is linked, so they must be set before glLinkProgram.
  glBindAttribLocation(cache, program, 0, "a_position");
  if (useVertexColor) glBindAttribLocation(cache, program, 1, "a_color");
  glLinkProgram(cache, program);
  GLint ok = 0;
  glGetProgramiv(cache, program, GL_LINK_STATUS, &ok);
  EXPECT_EQ(ok, GL_TRUE);
  // A shader attached to a program is only marked for deletion and goes away with the program, so
  // the caller has just one name to delete.
  glDeleteShader(cache, vs);
  glDeleteShader(cache, fs);
  return program;
}

uint32_t ReadPixel(GLStateCache& cache, int x, int y) {
  uint8_t rgba[4] = {0, 0, 0, 0};
  glReadPixels(cache, x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // Red goes in the top byte and alpha in the lowest, so opaque green reads as 0x00FF00FF. The
  // buffer starts at zero, so a read that fails gives 0.
  return (uint32_t(rgba[0]) << 24) | (uint32_t(rgba[1]) << 16) | (uint32_t(rgba[2]) << 8) | rgba[3];
}

std::vector<uint32_t> ReadScreenWords(GLES20Driver& driver, const Window& window, uint32_t size) {
  // The cast comes first so that the product is worked out in size_t and not in 32 bits.
  std::vector<uint8_t> bytes(static_cast<size_t>(size) * size * 4);
  // The screen target stays bound after the function returns.
  window.GetDefaultRenderTarget()->Bind();
  EXPECT_TRUE(driver.ReadPixels(0, 0, static_cast<int32_t>(size), static_cast<int32_t>(size), bytes.data()));
  std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const uint8_t* p = &bytes[i * 4];
    // Uses the same packing as ReadPixel, so expected values can be shared between the two.
    pixels[i] = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  }
  return pixels;
}

}  // namespace kovo::video::test
