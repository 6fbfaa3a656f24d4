/*
 * Builds, binds, clears, resolves and frees the OpenGL framebuffers that scenes are drawn into. A
 * description is read from XML, its format string is parsed into attachments, and Setup creates
 * the objects. The public methods pass their OpenGL work to the Run methods through
 * RunOnRenderThread, which waits until it is done, and those methods go through the state cache of
 * the thread they run on. A frame stamp decides whether a bind clears, and a multisampled target
 * is copied into its texture only when GetColorTexture asks for it. A failed creation releases
 * everything and leaves its reason in m_lastError.
 */
#include "engine/video/render_target.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/task_manager.h"
#include "engine/video/driver.h"
#include "engine/video/frame_counters.h"
#include "engine/video/gl_state_cache.h"
#include "engine/video/text_util.h"

namespace kovo::video {

namespace {

// Setup consults this when it chooses the texture size, so a change affects targets set up
// afterwards and not existing ones.
bool g_exactSize = false;

constexpr uint32_t kMaxTargetSide = 16384;
// A screenRatio no further from zero than this counts as not given.
constexpr double kRatioEpsilon = 2.220446049250313e-16;

struct ColorName {
  const char* name;
  uint32_t textureFormat;
  uint32_t multisampleES3;  // the renderbuffer format whose resolve into the texture is allowed
  // Chosen when the context's major version is below 3.
  uint32_t multisampleES2;
};

constexpr ColorName kColorNames[] = {
    {"4444", kTexRGBA4444, GL_RGBA4, GL_RGBA4},
    {"8888", kTexRGBA8888, GL_RGBA8, GL_RGBA8},
    {"565", kTexRGB565, GL_RGB565, GL_RGB565},
    {"888", kTexRGB888, GL_RGB8, GL_RGBA8},
    {"32323232", kTexRGBA32F, GL_RGBA32F, GL_RGBA8},
    {"RGBA_32F", kTexRGBA32F, GL_RGBA32F, GL_RGBA8},
    {"323232", kTexRGB32F, GL_RGB32F, GL_RGBA8},
    {"RGB_32F", kTexRGB32F, GL_RGB32F, GL_RGBA8},
    {"3232", kTexRG32F, GL_RG32F, GL_RGBA8},
    {"16161616", kTexRGBA16F, GL_RGBA16F, GL_RGBA8},
    {"RGBA_16F", kTexRGBA16F, GL_RGBA16F, GL_RGBA8},
    {"161616", kTexRGB16F, GL_RGB16F, GL_RGBA8},
    {"RGB_16F", kTexRGB16F, GL_RGB16F, GL_RGBA8},
    {"1616", kTexRG16F, GL_RG16F, GL_RGBA8},
    {"R_16F", kTexR16F, GL_R16F, GL_RGBA8},
};

// The capability a colour texture format needs, or -1.
int FormatCapability(uint32_t format) {
  switch (format) {
    case kTexRGBA32F:
    case kTexRGB32F:
    case kTexRG32F: return static_cast<int>(Capability::FloatTexture);
    case kTexRGBA16F:
    case kTexRGB16F:
    case kTexRG16F:
    case kTexR16F: return static_cast<int>(Capability::HalfFloatTexture);
    default: return -1;
  }
}

bool Has(Capability capability) {
  Driver* driver = GetCurrentDriver();
  return driver != nullptr && driver->HasCapability(capability);
}

uint32_t CurrentFrame() {
  Driver* driver = GetCurrentDriver();
  // Without a driver the frame number stays 0. A newly created target is stamped ~0u, so its first
  // bind still sees a different frame.
  return driver != nullptr ? driver->GetFrameNumber() : 0;
}

bool OnRenderThread() {
  TaskMgr* tasks = TaskMgr::GetInstance();
  // With no task manager every thread counts as the render thread, and the work runs where it was
  // asked for.
  return tasks == nullptr || tasks->IsCurrentThreadIn(TaskMgr::kGroupMainVideo);
}

class FunctionTask : public Task {
 public:
  explicit FunctionTask(std::function<void()> work) : m_work(std::move(work)) {}
  int Run() override {
    m_work();
    return kFinished;
  }

 private:
  std::function<void()> m_work;
};

// Runs OpenGL work of a target on the render thread group; the caller waits for it.
void RunOnRenderThread(std::function<void()> work, bool flushOffThread) {
  // Running at once also serves nested calls: when RunCreate fails, Release asks for RunUnload
  // from inside the running task, which must not wait for its own group to become idle.
  if (OnRenderThread()) {
    work();
    return;
  }
  // OnRenderThread is true when there is no task manager, so reaching this line means one exists.
  TaskMgr* tasks = TaskMgr::GetInstance();
  TaskPtr task(new FunctionTask([work = std::move(work), flushOffThread] {
    work();
    if (flushOffThread && !OnRenderThread()) {
      if (GLStateCache* cache = GLStateCache::GetCurrent()) {
        glFlush(*cache);
        AddFrameCount(kCounterGpuFlush);
      }
    }
  }));
  tasks->Submit(task, TaskMgr::kGroupMainVideo);
  // The wait keeps the closures valid: they capture this, and in Setup a reference to a local
  // result. It lasts until the whole group is idle, not just this task.
  tasks->WaitGroupIdle(TaskMgr::kGroupMainVideo);
}

uint32_t NextPowerOfTwo(uint32_t value) {
  // A value that is already a power of two is kept: 600 gives 1024, 1024 gives 1024 and 0 gives 1.
  // The loop's bound stops the shift before the bit would be pushed out to zero.
  uint32_t result = 1;
  while (result < value && result < (1u << 31)) result <<= 1;
  return result;
}

std::string Describe(const String& name, const String& format) {
  return "render target \"" + name.ToStdString() + "\" (\"" + format.ToStdString() + "\")";
}

}  // namespace

void SetExactRenderTargetSize(bool exact) { g_exactSize = exact; }
bool GetExactRenderTargetSize() { return g_exactSize; }

// ---- format strings and descriptions ----

bool ParseRenderTargetFormat(const char* text, RenderTargetFormat* format, std::string* error) {
  *format = RenderTargetFormat();
  std::string source = text != nullptr ? text : "";
  // A null, empty or blank text selects this default, so it never reaches the error for a format
  // without attachments.
  if (source.find_first_not_of(' ') == std::string::npos) source = "T565 D16";
  size_t at = 0;
  // Tokens are separated by spaces and may come in any order. "T8888 D24 S8 A4" gives one
  // kTexRGBA8888 colour, 24 depth bits, a stencil and 4 samples.
  while (at < source.size()) {
    while (at < source.size() && source[at] == ' ') ++at;
    size_t end = at;
    while (end < source.size() && source[end] != ' ') ++end;
    const std::string token = source.substr(at, end - at);
    at = end;
    // Skips the empty token left by trailing spaces, and also a lone letter such as "T", without
    // an error.
    if (token.size() < 2) continue;
    const char kind = static_cast<char>(token[0] >= 'a' && token[0] <= 'z' ? token[0] - 'a' + 'A' : token[0]);
    const std::string rest = token.substr(1);
    bool known = false;
    switch (kind) {
      case 'T':
        for (const ColorName& color : kColorNames) {
          if (!EqualsNoCase(rest.c_str(), color.name)) continue;
          // Each T token adds one attachment, in the order written, so this check keeps the index
          // below within the array.
          if (format->colorCount == RenderTargetFormat::kMaxColors) {
            *error = "more than four colour attachments";
            return false;
          }
          format->colorFormats[format->colorCount++] = color.textureFormat;
          format->multisampleColorFormat = color.multisampleES3;
          format->multisampleColorFormatES2 = color.multisampleES2;
          known = true;
          break;
        }
        break;
      case 'D':
        if (rest == "16") {
          format->depthBits = 16, known = true;
        } else if (rest == "24" || rest == "32") {
          // D32 is accepted but stored as 24 bits; RunCreate may still settle for 16 if the device
          // lacks 24-bit depth.
          format->depthBits = 24, known = true;
        }
        break;
      case 'S':
        if (rest == "8" || rest == "1") format->stencil = true, known = true;
        break;
      case 'A':
        if (rest == "2" || rest == "4" || rest == "8" || rest == "16") {
          format->samples = std::stoi(rest), known = true;
        }
        break;
      default:
        known = true;  // tokens of other letters are ignored
        break;
    }
    if (!known) {
      *error = "unknown format token \"" + token + "\"";
      return false;
    }
  }
  // Multisampling alone gives nothing to draw into.
  if (format->colorCount == 0 && format->depthBits == 0 && !format->stencil) {
    *error = "the format \"" + source + "\" names no colour, depth or stencil attachment";
    return false;
  }
  return true;
}

bool ReadRenderTargetDesc(const pugi::xml_node& element, RenderTargetDesc* desc, std::string* error) {
  *desc = RenderTargetDesc();
  if (pugi::xml_attribute version = element.attribute("version")) {
    int32_t value = 0;
    if (!ScanInt(version.value(), &value) || value != 100) {
      *error = std::string("description version \"") + version.value() + "\" is not 100";
      return false;
    }
  }
  desc->name = element.attribute("name").value();
  desc->format = element.attribute("format").value();
  for (const char* attribute : {"width", "height"}) {
    pugi::xml_attribute node = element.attribute(attribute);
    // A missing side keeps its default, and an explicit 0 is accepted too: the off-screen Setup
    // replaces a zero side by that of the window.
    if (!node) continue;
    uint32_t value = 0;
    if (!ParseUnsigned(node.value(), &value) || value > kMaxTargetSide) {
      *error = std::string("bad ") + attribute + " \"" + node.value() + "\"";
      return false;
    }
    (attribute[0] == 'w' ? desc->width : desc->height) = value;
  }
  if (pugi::xml_attribute ratio = element.attribute("screenRatio")) {
    // The isfinite test is needed for NaN, which would slip through both range comparisons because
    // they are false for it.
    if (!ParseDouble(ratio.value(), &desc->screenRatio) || !std::isfinite(desc->screenRatio) ||
        desc->screenRatio < -kRatioEpsilon || desc->screenRatio > 16.0) {
      *error = std::string("bad screenRatio \"") + ratio.value() + "\"";
      return false;
    }
  }
  const char* clear = element.attribute("clear").value();
  // A non-empty clear attribute decides both switches by the letters it contains: "c" clears
  // colour but not depth, "cd" clears both. A missing or empty one keeps the defaults.
  if (*clear != '\0') {
    desc->clearColor = std::strchr(clear, 'c') != nullptr;
    desc->clearDepth = std::strchr(clear, 'd') != nullptr;
  }
  if (pugi::xml_attribute color = element.attribute("color")) {
    if (!ParseUnsigned(color.value(), &desc->color, 16)) {
      *error = std::string("bad color \"") + color.value() + "\"";
      return false;
    }
  }
  return true;
}

// ---- wrapper ----

GLES20RenderTargetWrapper::GLES20RenderTargetWrapper() : m_name("default"), m_format("565 D16") {}
GLES20RenderTargetWrapper::~GLES20RenderTargetWrapper() = default;

bool GLES20RenderTargetWrapper::Load(const pugi::xml_node& element) {
  if (pugi::xml_attribute version = element.attribute("version")) {
    if (version.as_int() != 100) return false;
  }
  return ReadDescription(element);
}

// Only records the values. GLES20RenderTarget::Setup calls it before checking the size, so that an
// error message can already name the target and its format.
bool GLES20RenderTargetWrapper::Setup(const String& name, const String& format, RenderTargetSize size) {
  m_name = name;
  m_format = format;
  m_size = size;
  m_textureSize = size;
  return true;
}

void GLES20RenderTargetWrapper::Release() { m_format = String(); }

int GLES20RenderTargetWrapper::GetColorTextureCount() const {
  int count = 0;
  for (const TexturePtr& texture : m_colorTextures) count += texture ? 1 : 0;
  return count;
}

TexturePtr GLES20RenderTargetWrapper::GetColorTextureAt(int index) const {
  return index >= 0 && index < 4 ? m_colorTextures[index] : nullptr;
}

void GLES20RenderTargetWrapper::SetClearColor(const float rgba[4]) {
  float clamped[4];
  for (int i = 0; i < 4; ++i) clamped[i] = std::clamp(rgba[i], 0.0f, 1.0f);
  // Comparing after the clamp avoids a needless clear: setting a channel to 2.0 when it already
  // holds 1.0 changes nothing. A real change marks the target dirty, which makes OnBeginFrame
  // clear it.
  if (std::memcmp(clamped, m_clearColor, sizeof(clamped)) != 0) {
    std::memcpy(m_clearColor, clamped, sizeof(clamped));
    m_dirty = true;
  }
}

void GLES20RenderTargetWrapper::SetScissorRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // Both corners are inclusive, so (0, 0, 99, 49) covers 100 by 50 pixels. The rectangle is only
  // stored here; the next bind or clear applies it if the scissor is enabled.
  m_scissor[0] = x0, m_scissor[1] = y0, m_scissor[2] = x1, m_scissor[3] = y1;
}

void GLES20RenderTargetWrapper::GetScissorRect(int32_t rect[4]) const { std::memcpy(rect, m_scissor, sizeof(m_scissor)); }

void GLES20RenderTargetWrapper::SetSize(RenderTargetSize size) {
  m_size = size;
  // The texture size can grow but not shrink here: a 1024x1024 texture size stays as it is when
  // the drawn size drops to 800x600, and the next bind sets its viewport to 800x600.
  m_textureSize.width = std::max(m_textureSize.width, size.width);
  m_textureSize.height = std::max(m_textureSize.height, size.height);
}

void GLES20RenderTargetWrapper::SetAttachments(bool color, bool depth, bool stencil) {
  m_hasColor = color, m_hasDepth = depth, m_hasStencil = stencil;
}

bool GLES20RenderTargetWrapper::ReadDescription(const pugi::xml_node& element) {
  RenderTargetDesc desc;
  std::string error;
  if (!ReadRenderTargetDesc(element, &desc, &error)) {
    // The name and format come from the element because m_name and m_format are not set until
    // Setup runs.
    m_lastError = Describe(String(element.attribute("name").value()), String(element.attribute("format").value())) +
                  ": " + error;
    log::Print("%s", m_lastError.c_str());
    return false;
  }
  SetClearColorEnabled(desc.clearColor);
  SetClearDepthEnabled(desc.clearDepth);
  // The colour is packed as alpha, red, green, blue from the high byte down: 80FF0000 gives red 1,
  // green 0, blue 0 and alpha 128/255, about 0.5.
  const float rgba[4] = {((desc.color >> 16) & 0xFF) / 255.0f, ((desc.color >> 8) & 0xFF) / 255.0f,
                         (desc.color & 0xFF) / 255.0f, ((desc.color >> 24) & 0xFF) / 255.0f};
  SetClearColor(rgba);
  RenderTargetSize size{desc.width, desc.height};
  // A screen ratio overrides both width and height: 0.5 in a 1280x720 window gives 640x360. The
  // lower limit of 1 matters because the off-screen Setup would take a zero side as a request for
  // the full window size.
  if (std::fabs(desc.screenRatio) > kRatioEpsilon) {
    uint32_t windowWidth = 0, windowHeight = 0;
    if (Window* window = GetCurrentWindow()) window->GetSize(&windowWidth, &windowHeight);
    size.width = std::max<uint32_t>(1, static_cast<uint32_t>(desc.screenRatio * windowWidth));
    size.height = std::max<uint32_t>(1, static_cast<uint32_t>(desc.screenRatio * windowHeight));
  }
  return Setup(desc.name, desc.format, size);
}

void GLES20RenderTargetWrapper::GetScissorBox(int32_t box[4]) const {
  int32_t x0 = m_scissor[0], y0 = m_scissor[1];
  int32_t rw = m_scissor[2] - m_scissor[0] + 1, rh = m_scissor[3] - m_scissor[1] + 1;
  // The steps below work with y counted from the top, and the last one flips it, since glScissor
  // counts from the bottom. Unrotated in a 480x800 target, x 10, y 20 and size 100x50 gives the
  // box (10, 730, 100, 50).
  const int32_t w = static_cast<int32_t>(m_size.width), h = static_cast<int32_t>(m_size.height);
  int orientation = 0;
  if (m_isScreenTarget) {
    if (Window* window = GetCurrentWindow()) orientation = window->GetOrientation();
  }
  if (orientation == 1) {
    // The saved x is needed because x0 is overwritten first. The same rectangle in 480x800 becomes
    // x 20, y 800 - 10 - 100 = 690 and size 50x100, so the final box is (20, 10, 50, 100).
    const int32_t oldX = x0;
    x0 = y0;
    y0 = h - oldX - rw;
    std::swap(rw, rh);
  } else if (orientation == 2) {
    // A half turn mirrors both axes and keeps the size, so no swap is needed.
    x0 = w - x0 - rw;
    y0 = h - y0 - rh;
  } else if (orientation == 3) {
    const int32_t oldX = x0;
    // Uses the height from before the swap: the same rectangle gives x 480 - 20 - 50 = 410 and y
    // 10, and the final box is (410, 690, 50, 100).
    x0 = w - y0 - rh;
    y0 = oldX;
    std::swap(rw, rh);
  }
  // The rectangle is inclusive: rw by rh pixels.
  box[0] = x0;
  box[1] = h - y0 - rh;
  box[2] = rw;
  box[3] = rh;
}

void GLES20RenderTargetWrapper::DoClear() {
  GLStateCache* cache = GLStateCache::GetCurrent();
  if (cache == nullptr) return;
  // glClear obeys the scissor box and the write masks, so the scissor goes off and the masks are
  // opened first; otherwise state left by the last draw would limit the clear to part of the
  // target. The target's own scissor is put back at the end.
  glDisable(*cache, GL_SCISSOR_TEST);
  // The stencil bit is always included, because clearing a buffer that the framebuffer lacks has
  // no effect.
  GLbitfield mask = GL_STENCIL_BUFFER_BIT;
  if (m_hasDepth) {
    glDepthMask(*cache, GL_TRUE);
    if (m_clearDepth) mask |= GL_DEPTH_BUFFER_BIT;
  }
  glStencilMask(*cache, ~0u);
  glColorMask(*cache, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (m_hasColor && m_clearColorEnabled) {
    glClearColor(*cache, m_clearColor[0], m_clearColor[1], m_clearColor[2], m_clearColor[3]);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  glClear(*cache, mask);
  if (m_scissorEnabled) {
    int32_t box[4];
    GetScissorBox(box);
    glEnable(*cache, GL_SCISSOR_TEST);
    glScissor(*cache, box[0], box[1], box[2], box[3]);
  }
}

void GLES20RenderTargetWrapper::RunBind() {
  GLStateCache* cache = GLStateCache::GetCurrent();
  if (cache == nullptr) return;
  // A multisampled target is drawn into its multisample framebuffer, and the texture behind
  // m_framebuffer goes stale with it. Dropping m_resolved makes the next GetColorTexture copy
  // again.
  const uint32_t target = m_multisampleFramebuffer != 0 ? m_multisampleFramebuffer : m_framebuffer;
  if (m_multisampleFramebuffer != 0) m_resolved = false;
  // Has to be read before the bind below, which changes the framebuffer the cache reports as
  // requested.
  const bool changed = cache->GetRequested().framebuffer != target;
  glBindFramebuffer(*cache, GL_FRAMEBUFFER, target);
  Driver* driver = GetCurrentDriver();
  if (driver != nullptr && driver->HasDeviceCapability(Capability::DrawBuffers)) {
    GLenum buffers[4];
    int count = 0;
    // Counts textures from slot 0 and stops at the first empty one, so a texture behind a gap is
    // not enabled for drawing.
    while (count < 4 && m_colorTextures[count]) {
      buffers[count] = static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + count);
      ++count;
    }
    if (count > 0) glDrawBuffers(*cache, count, buffers);
  }
  glViewport(*cache, 0, 0, static_cast<GLsizei>(m_size.width), static_cast<GLsizei>(m_size.height));
  const uint32_t frame = CurrentFrame();
  // The first bind in a frame clears. Later binds in that frame clear only if another framebuffer
  // was bound in between and m_clearOnRebind is set; otherwise they keep the picture and just
  // apply the scissor.
  if (m_frameStamp != frame) {
    m_frameStamp = frame;
    DoClear();
  } else if (changed && m_clearOnRebind) {
    DoClear();
  } else if (m_scissorEnabled) {
    int32_t box[4];
    GetScissorBox(box);
    glEnable(*cache, GL_SCISSOR_TEST);
    glScissor(*cache, box[0], box[1], box[2], box[3]);
  } else {
    glDisable(*cache, GL_SCISSOR_TEST);
  }
  m_dirty = true;
}

bool GLES20RenderTargetWrapper::Bind() {
  RunOnRenderThread([this] { RunBind(); }, false);
  return true;
}

void GLES20RenderTargetWrapper::RunClear() {
  GLStateCache* cache = GLStateCache::GetCurrent();
  if (cache == nullptr) return;
  // Unlike RunBind, this leaves the caller's framebuffer and viewport as they were, so a target
  // can be cleared while another one is bound.
  const GLuint previous = cache->GetRequested().framebuffer;
  GLint viewport[4];
  glGetIntegerv(*cache, GL_VIEWPORT, viewport);
  glBindFramebuffer(*cache, GL_FRAMEBUFFER, m_multisampleFramebuffer != 0 ? m_multisampleFramebuffer : m_framebuffer);
  glViewport(*cache, 0, 0, static_cast<GLsizei>(m_size.width), static_cast<GLsizei>(m_size.height));
  DoClear();
  m_dirty = false;
  glBindFramebuffer(*cache, GL_FRAMEBUFFER, previous);
  glViewport(*cache, viewport[0], viewport[1], viewport[2], viewport[3]);
  // Stamping the frame keeps the first bind that follows in it from clearing a second time.
  m_frameStamp = CurrentFrame();
}

void GLES20RenderTargetWrapper::Clear() {
  RunOnRenderThread([this] { RunClear(); }, false);
}

void GLES20RenderTargetWrapper::OnBeginFrame() {
  // The stamp moves the clearing duty from the first bind to this call. If the target is not
  // dirty, nothing has been bound since its last clear and that clear still stands.
  m_frameStamp = CurrentFrame();
  if (m_dirty) Clear();
}

// ---- off-screen target ----

GLES20RenderTarget::GLES20RenderTarget() = default;

GLES20RenderTarget::~GLES20RenderTarget() { Release(); }

bool GLES20RenderTarget::Setup(const String& name, const String& format, RenderTargetSize size) {
  if (size.width == 0 || size.height == 0) {
    uint32_t windowWidth = 0, windowHeight = 0;
    if (Window* window = GetCurrentWindow()) window->GetSize(&windowWidth, &windowHeight);
    // Each side is filled separately, so a width of 256 with height 0 gives 256 by the window's
    // height.
    if (size.width == 0) size.width = windowWidth;
    if (size.height == 0) size.height = windowHeight;
  }
  GLES20RenderTargetWrapper::Setup(name, format, size);
  if (size.width == 0 || size.height == 0 || size.width > kMaxTargetSide || size.height > kMaxTargetSide) {
    return Fail("size " + std::to_string(size.width) + "x" + std::to_string(size.height) + " is not drawable");
  }
  RenderTargetSize textureSize = size;
  // Sizes are rounded up unless exact sizes were requested and the device supports them: 800x600
  // is drawn into a 1024x1024 texture.
  if (!(g_exactSize && Has(Capability::NonPowerOfTwo))) {
    textureSize = {NextPowerOfTwo(size.width), NextPowerOfTwo(size.height)};
  }
  SetTextureSize(textureSize);
  // SetSize raises the texture size only where it is below the drawn size, so the rounded size
  // survives this call.
  SetSize(size);
  bool created = false;
  RunOnRenderThread([this, &created] { created = RunCreate(); }, true);
  return created;
}

bool GLES20RenderTarget::Fail(const std::string& reason) {
  // The message is composed before Release, which empties m_format.
  m_lastError = Describe(m_name, m_format) + ": " + reason;
  log::Print("%s", m_lastError.c_str());
  Release();
  return false;
}

bool GLES20RenderTarget::RunCreate() {
  GLStateCache* cache = GLStateCache::GetCurrent();
  if (cache == nullptr) return Fail("no OpenGL context on this thread");
  // Frees the objects of an earlier Setup first; their names would be lost when the glGen calls
  // below overwrite them.
  RunUnload();
  m_lastError.clear();
  // An existing first texture object is filled anew instead of being replaced, so pointers to it
  // held elsewhere still refer to this target's image.
  TexturePtr first = m_colorTextures[0] ? m_colorTextures[0] : CreateTexture();
  if (!first) return Fail("no texture factory");
  RenderTargetFormat format;
  std::string error;
  if (!ParseRenderTargetFormat(m_format.c_str(), &format, &error)) return Fail(error);
  // A stencil without depth gets a depth buffer as well, so that both can share one packed image:
  // "T8888 S8" is built as if it said D24 too.
  if (format.stencil && format.depthBits == 0 && Has(Capability::PackedDepthStencil)) format.depthBits = 24;
  CheckGLError(*cache, nullptr);  // start from a clean error state

  // Read after RunUnload, which has already swapped a binding to this target's own old framebuffer
  // for 0, so restore does not bring back a deleted name.
  const GLuint previousFramebuffer = cache->GetRequested().framebuffer;
  const GLuint previousRenderbuffer = cache->GetRequested().renderbuffer;
  auto restore = [&] {
    glBindRenderbuffer(*cache, GL_RENDERBUFFER, previousRenderbuffer);
    glBindFramebuffer(*cache, GL_FRAMEBUFFER, previousFramebuffer);
  };
  auto fail = [&](const std::string& reason) {
    // Fail comes before restore because releasing the target changes the framebuffer binding
    // again.
    Fail(reason);
    restore();
    return false;
  };

  glGenFramebuffers(*cache, 1, &m_framebuffer);
  glBindFramebuffer(*cache, GL_FRAMEBUFFER, m_framebuffer);
  const auto width = static_cast<GLsizei>(m_textureSize.width), height = static_cast<GLsizei>(m_textureSize.height);
  for (int i = 0; i < format.colorCount; ++i) {
    const int capability = FormatCapability(format.colorFormats[i]);
    if (capability >= 0 && !Has(static_cast<Capability>(capability))) {
      return fail(std::string("the device has no ") + GetTextureFormatName(format.colorFormats[i]) + " textures");
    }
    TexturePtr texture = i == 0 ? first : CreateTexture();
    if (!texture || !texture->Create(m_name, format.colorFormats[i], width, height)) {
      return fail(std::string("cannot create a ") + GetTextureFormatName(format.colorFormats[i]) + " texture");
    }
    glFramebufferTexture2D(*cache, GL_FRAMEBUFFER, static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D,
                           texture->GetGLName(), 0);
    m_colorTextures[i] = texture;
  }
  const bool multisampled = format.samples > 0;
  if (multisampled) {
    m_resolved = false;
    glGenFramebuffers(*cache, 1, &m_multisampleFramebuffer);
    glGenRenderbuffers(*cache, 1, &m_colorRenderbuffer);
    glBindRenderbuffer(*cache, GL_RENDERBUFFER, m_colorRenderbuffer);
    const GLenum colorFormat = GLStateCache::GetMajorVersion() >= 3 ? format.multisampleColorFormat
                                                                    : format.multisampleColorFormatES2;
    glRenderbufferStorageMultisample(*cache, GL_RENDERBUFFER, format.samples, colorFormat ? colorFormat : GL_RGBA8,
                                     width, height);
    // From here on the multisample framebuffer is the bound one, so the depth and stencil
    // attachments below go to it. m_framebuffer keeps only the colour textures and serves as the
    // destination of the resolve.
    glBindFramebuffer(*cache, GL_FRAMEBUFFER, m_multisampleFramebuffer);
    glFramebufferRenderbuffer(*cache, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorRenderbuffer);
  }
  m_hasColor = true;
  m_hasDepth = false;
  m_hasStencil = false;
  const bool packed = Has(Capability::PackedDepthStencil);
  const bool depth24 = format.depthBits == 24 && Has(Capability::Depth24);
  if (format.depthBits != 0) {
    m_hasDepth = true;
    if (multisampled) {
      GLenum depthFormat = depth24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;
      // With packed support the depth is at least 24 bits whatever was asked for, so "T8888 D16
      // A4" gets GL_DEPTH_COMPONENT24. Without it the choice is 24 bits if requested and
      // available, else 16.
      if (packed) depthFormat = format.stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
      glGenRenderbuffers(*cache, 1, &m_depthRenderbuffer);
      glBindRenderbuffer(*cache, GL_RENDERBUFFER, m_depthRenderbuffer);
      glRenderbufferStorageMultisample(*cache, GL_RENDERBUFFER, format.samples, depthFormat, width, height);
      glFramebufferRenderbuffer(*cache, GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthRenderbuffer);
      if (packed && format.stencil) {
        // One packed renderbuffer serves both attachment points, and setting m_hasStencil keeps
        // the separate stencil buffer further down from being made.
        glFramebufferRenderbuffer(*cache, GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthRenderbuffer);
        m_hasStencil = true;
      }
    } else if (Has(Capability::DepthTexture)) {
      // The depth texture object outlives RunUnload, so a repeated Setup reuses it.
      if (!m_depthTexture) m_depthTexture = CreateTexture();
      const uint32_t depthFormat = format.stencil ? kTexDepthStencil : (depth24 ? kTexDepthFull : kTexDepthHalf);
      if (!m_depthTexture || !m_depthTexture->Create(m_name, depthFormat, width, height)) {
        return fail(std::string("cannot create a ") + GetTextureFormatName(depthFormat) + " depth texture");
      }
      m_depthTexture->SetUnloadable(true);
      glFramebufferTexture2D(*cache, GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_depthTexture->GetGLName(), 0);
      if (format.stencil) {
        glFramebufferTexture2D(*cache, GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                               m_depthTexture->GetGLName(), 0);
        m_hasStencil = true;
      }
    } else {
      glGenRenderbuffers(*cache, 1, &m_depthRenderbuffer);
      glBindRenderbuffer(*cache, GL_RENDERBUFFER, m_depthRenderbuffer);
      glRenderbufferStorage(*cache, GL_RENDERBUFFER, depth24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16, width,
                            height);
      glFramebufferRenderbuffer(*cache, GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthRenderbuffer);
    }
  }
  // Reached with the stencil still unset when no combined image was made, as for "T565 D16 S8" on
  // a device without depth textures, where depth and stencil get a renderbuffer each.
  if (format.stencil && !m_hasStencil) {
    glGenRenderbuffers(*cache, 1, &m_stencilRenderbuffer);
    glBindRenderbuffer(*cache, GL_RENDERBUFFER, m_stencilRenderbuffer);
    glRenderbufferStorage(*cache, GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
    glFramebufferRenderbuffer(*cache, GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_stencilRenderbuffer);
    m_hasStencil = true;
  }
  // A framebuffer object draws only to its first colour attachment by default, so further ones
  // have to be enabled.
  if (format.colorCount > 1) {
    GLenum buffers[4];
    for (int i = 0; i < format.colorCount; ++i) buffers[i] = static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i);
    glDrawBuffers(*cache, format.colorCount, buffers);
  }
  // The error state was emptied before building, so an error found here comes from the calls in
  // between, such as a failed storage allocation.
  if (const GLenum glError = CheckGLError(*cache, nullptr); glError != GL_NO_ERROR) {
    char text[64];
    std::snprintf(text, sizeof(text), "OpenGL error 0x%04x while building", static_cast<unsigned>(glError));
    return fail(text);
  }
  const GLenum status = glCheckFramebufferStatus(*cache, GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    char text[64];
    std::snprintf(text, sizeof(text), "framebuffer incomplete (status 0x%04x)", static_cast<unsigned>(status));
    return fail(text);
  }
  if (multisampled) {
    // The resolve framebuffer must be complete too.
    glBindFramebuffer(*cache, GL_FRAMEBUFFER, m_framebuffer);
    const GLenum resolveStatus = glCheckFramebufferStatus(*cache, GL_FRAMEBUFFER);
    if (resolveStatus != GL_FRAMEBUFFER_COMPLETE) return fail("resolve framebuffer incomplete");
  }
  m_frameStamp = ~0u;  // the first bind clears, even before the first frame
  restore();
  return true;
}

void GLES20RenderTarget::RunUnload() {
  GLStateCache* cache = GLStateCache::GetCurrent();
  // Without a context nothing can be deleted, so the names are just forgotten and Bind will refuse
  // the target.
  if (cache == nullptr) {
    m_framebuffer = m_multisampleFramebuffer = 0;
    m_colorRenderbuffer = m_depthRenderbuffer = m_stencilRenderbuffer = 0;
    return;
  }
  for (uint32_t* renderbuffer : {&m_colorRenderbuffer, &m_depthRenderbuffer, &m_stencilRenderbuffer}) {
    if (*renderbuffer != 0) {
      glDeleteRenderbuffers(*cache, 1, renderbuffer);
      *renderbuffer = 0;
    }
  }
  if (m_depthTexture) m_depthTexture->Unload();
  const GLuint previous = cache->GetRequested().framebuffer;
  // The names are copied because both members are zeroed below, while the last bind still has to
  // recognise them.
  const GLuint ownFramebuffer = m_framebuffer, ownMultisample = m_multisampleFramebuffer;
  if (m_framebuffer != 0) {
    glBindFramebuffer(*cache, GL_FRAMEBUFFER, m_framebuffer);
    const int colors = GetColorTextureCount();
    for (int i = 0; i < colors; ++i) {
      glFramebufferTexture2D(*cache, GL_FRAMEBUFFER, static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, 0, 0);
    }
    glDeleteFramebuffers(*cache, 1, &m_framebuffer);
    m_framebuffer = 0;
    for (const TexturePtr& texture : m_colorTextures) {
      // Unloads the image but keeps the texture object in its slot, where RunCreate can pick up
      // the first one again; only Release drops the pointers.
      if (texture) texture->Unload();
    }
  }
  if (m_multisampleFramebuffer != 0) {
    glDeleteFramebuffers(*cache, 1, &m_multisampleFramebuffer);
    m_multisampleFramebuffer = 0;
  }
  // Returns to the caller's framebuffer, or to 0 if that was one of the two just deleted.
  glBindFramebuffer(*cache, GL_FRAMEBUFFER, previous == ownFramebuffer || previous == ownMultisample ? 0 : previous);
  m_resolved = true;
}

void GLES20RenderTarget::Unload() {
  m_dirty = true;
  RunOnRenderThread([this] { RunUnload(); }, false);
}

void GLES20RenderTarget::Release() {
  // Has to come first: RunUnload still needs the texture pointers to detach and unload the images.
  Unload();
  GLES20RenderTargetWrapper::Release();
  for (TexturePtr& texture : m_colorTextures) texture.reset();
  m_depthTexture.reset();
}

bool GLES20RenderTarget::Bind() {
  if (m_framebuffer == 0) return false;  // never draw onto whatever framebuffer 0 is
  RunOnRenderThread([this] { RunBind(); }, false);
  return true;
}

TexturePtr GLES20RenderTarget::GetColorTexture() {
  // The copy is made at most once per bind: after one bind and draw, three calls blit once and
  // raise m_resolveCount by 1. RunBind makes it due again.
  if (m_multisampleFramebuffer != 0 && !m_resolved) {
    RunOnRenderThread(
        [this] {
          GLStateCache* cache = GLStateCache::GetCurrent();
          if (cache == nullptr) return;
          // Read and draw bindings are saved separately because the blit needs a different
          // framebuffer on each.
          const GLuint previousDraw = cache->GetRequested().framebuffer;
          const GLuint previousRead = cache->GetRequested().readFramebuffer;
          glBindFramebuffer(*cache, GL_READ_FRAMEBUFFER, m_multisampleFramebuffer);
          glBindFramebuffer(*cache, GL_DRAW_FRAMEBUFFER, m_framebuffer);
          // A resolve ignores the scissor box on ES 2 but not the ES 3 blit: switch it off.
          glDisable(*cache, GL_SCISSOR_TEST);
          const auto w = static_cast<GLint>(m_size.width), h = static_cast<GLint>(m_size.height);
          // Only colour is copied; depth and stencil stay in the multisample buffers. A
          // multisample blit needs identical source and destination rectangles, and the drawn size
          // is enough since nothing outside the viewport is used.
          glBlitFramebuffer(*cache, 0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
          DebugCheckGLError(*cache, "multisample resolve");
          glBindFramebuffer(*cache, GL_READ_FRAMEBUFFER, previousRead);
          glBindFramebuffer(*cache, GL_DRAW_FRAMEBUFFER, previousDraw);
          if (m_scissorEnabled) glEnable(*cache, GL_SCISSOR_TEST);
          // Set inside the closure, so if there was no context the flag stays false and the next
          // call tries again.
          m_resolved = true;
          ++m_resolveCount;
        },
        false);
  }
  return m_colorTextures[0];
}

void GLES20RenderTarget::RunSetColorTexture(int index, const TexturePtr& texture) {
  GLStateCache* cache = GLStateCache::GetCurrent();
  if (cache == nullptr || m_framebuffer == 0) return;
  const GLuint previous = cache->GetRequested().framebuffer;
  // Textures are attached to m_framebuffer even when the target is multisampled; the new one then
  // needs its own resolve, hence the reset of m_resolved below.
  glBindFramebuffer(*cache, GL_FRAMEBUFFER, m_framebuffer);
  glFramebufferTexture2D(*cache, GL_FRAMEBUFFER, static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + index), GL_TEXTURE_2D,
                         texture ? texture->GetGLName() : 0, 0);
  m_colorTextures[index] = texture;
  if (m_multisampleFramebuffer != 0) m_resolved = false;
  // Forces the next bind to clear, since the new texture brings contents of its own. Detaching
  // with a null texture leaves the stamp alone.
  if (texture) m_frameStamp = ~0u;
  m_hasColor = GetColorTextureCount() > 0;
  glCheckFramebufferStatus(*cache, GL_FRAMEBUFFER);
  glBindFramebuffer(*cache, GL_FRAMEBUFFER, previous);
}

void GLES20RenderTarget::SetColorTexture(int index, const TexturePtr& texture) {
  if (index < 0 || index >= 4) return;
  if (texture) {
    for (int i = 0; i < 4; ++i) {
      // The slot being replaced is not compared, so a lone texture may be exchanged for one of
      // another size. With 512x512 in slot 0, a 256x256 texture for slot 1 is ignored without a
      // message.
      if (i == index || !m_colorTextures[i]) continue;
      if (m_colorTextures[i]->GetWidth() != texture->GetWidth() ||
          m_colorTextures[i]->GetHeight() != texture->GetHeight()) {
        return;
      }
    }
  }
  // The closure holds its own reference to the texture, taken by value.
  RunOnRenderThread([this, index, texture] { RunSetColorTexture(index, texture); }, true);
}

void GLES20RenderTarget::ReplaceColorTexture(const TexturePtr& texture) {
  const TexturePtr& current = m_colorTextures[0];
  // Stricter than SetColorTexture: slot 0 must already be filled, and the new texture must match
  // its size and format, so the other attachments and the multisample colour format still fit. A
  // mismatch is ignored and the old texture stays.
  if (!texture || !current || texture->GetWidth() != current->GetWidth() ||
      texture->GetHeight() != current->GetHeight() || texture->GetFormat() != current->GetFormat()) {
    return;
  }
  RunOnRenderThread([this, texture] { RunSetColorTexture(0, texture); }, true);
}

}  // namespace kovo::video
