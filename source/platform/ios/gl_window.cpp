/*
 * Builds the OpenGL ES surface the game draws into, presents it each frame and hands out
 * off-screen targets that match it. SetDesc comes first: it makes the context record, lets
 * SetupSurface build the drawable with its buffers, and only then marks the window usable; until
 * that point most calls return early. A frame goes into the framebuffer named by
 * GetRenderFramebuffer, and Present resolves multisampling, shows the drawable and restores the
 * binding. Drawing state passes through a state cache, which has to be told whenever OpenGL is
 * called behind its back. The view made with each surface turns touch points into pixels for the
 * view controller.
 */
#include "source/platform/ios/gl_window.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/video/driver.h"
#include "engine/video/gl_state_cache.h"
#include "host/host_log.h"
#include "source/platform/ios/view_controller.h"

namespace kovo::video {

// Each part after the colour brings its own leading space, and a value outside its table adds
// nothing. Colour 2, depth 2, stencil 2 and multisampling 2 give "T8888 D32 S8 A4".
// GetPostEffectTarget later searches this text for the sample token.
void MakeWindowFormat(std::string* format, const WindowDesc& desc) {
  static const char* const kColour[] = {"", "T565", "T8888", "TRGBA_16F", "TRGBA_32F"};
  static const char* const kDepth[] = {"", " D16", " D32"};
  static const char* const kSamples[] = {"", " A2", " A4", " A8", " A16"};
  format->clear();
  if (desc.colour <= 4) {
    *format += kColour[desc.colour];
  }
  if (desc.depth <= 2) {
    *format += kDepth[desc.depth];
  }
  if (desc.stencil == 1 || desc.stencil == 2) {
    *format += " S8";
  }
  if (desc.multisampling <= 4) {
    *format += kSamples[desc.multisampling];
  }
}

}  // namespace kovo::video

namespace kovo::ios {

using video::RenderTargetPtr;
using video::SurfaceContext;
using video::WindowDesc;

namespace {

// OpenGL ES 3.0 names used through looked-up functions.
constexpr GLenum kReadFramebuffer = 0x8CA8;
constexpr GLenum kDrawFramebuffer = 0x8CA9;
constexpr GLenum kMaxSamples = 0x8D57;
constexpr GLenum kRgba8 = 0x8058;

using RenderbufferStorageMultisampleFn = void (*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
using BlitFramebufferFn = void (*)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);
using DiscardFramebufferFn = void (*)(GLenum, GLsizei, const GLenum*);

// The host whose entry points the OpenGL state cache resolves, while windows over it live.
std::atomic<host::Host*> g_procHost{nullptr};
// Counts only the windows over the host in g_procHost. It is a plain int, so windows must not be
// made and destroyed on several threads at once.
int g_procHostWindows = 0;

// The state cache takes a plain function pointer with no context argument, which is why the host
// is kept in a global.
void* ResolveHostProc(const char* name) {
  host::Host* host = g_procHost.load();
  return host != nullptr ? host->GetProcAddress(name) : nullptr;
}

// A window over a different host takes the resolver over and restarts the count at 1; windows over
// the earlier host no longer count.
void UseHostProcs(host::Host& host) {
  if (g_procHost.load() != &host) {
    g_procHost.store(&host);
    g_procHostWindows = 0;
  }
  ++g_procHostWindows;
  video::GLStateCache::SetProcResolver(&ResolveHostProc);
}

void ReleaseHostProcs(host::Host& host) {
  // The order of the two tests matters: a window over a replaced host returns at the first one and
  // leaves the new host's count alone.
  if (g_procHost.load() != &host || --g_procHostWindows > 0) {
    return;
  }
  video::GLStateCache::SetProcResolver(nullptr);
  g_procHost.store(nullptr);
}

bool ContainsNoCase(std::string_view text, const char* pattern) {
  std::string lower(text);
  std::string wanted = pattern;
  // The unsigned char cast is needed because tolower is undefined for negative char values.
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (char& c : wanted) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower.find(wanted) != std::string::npos;
}

// Name 0 means no renderbuffer. The name is zeroed after deletion, so a repeated call does
// nothing.
void DeleteRenderbuffer(unsigned* name) {
  if (*name != 0) {
    glDeleteRenderbuffers(1, name);
    *name = 0;
  }
}

}  // namespace

// Only registers the host's entry points; the context and the surface are made by the first
// SetDesc.
GLWindow::GLWindow(host::Host& host, ShellWindow* view, GLWindow* parent)
    : m_host(host), m_parent(parent), m_view(view) {
  UseHostProcs(host);
}

GLWindow::~GLWindow() {
  // The driver and the engine's current window must not go on using a deleted window.
  if (video::Driver* driver = video::GetCurrentDriver(); driver != nullptr && driver->GetWindow() == this) {
    driver->ReleaseWindow(this);
  }
  if (video::GetCurrentWindow() == this) {
    video::SetCurrentWindow(nullptr);
  }
  if (m_context != nullptr) {
    m_host.MakeCurrent(nullptr);
    DestroyContextRecord(m_context);
    m_context = nullptr;
  }
  m_screenTarget.reset();
  m_screenWrapper = nullptr;
  for (auto& target : m_postEffectTargets) {
    target.reset();
  }
  // Comes last so that the resolver stays in place while the context and the targets are torn
  // down.
  ReleaseHostProcs(m_host);
}

// A window with neither a share nor a parent uses the host's main context; any other gets a new
// context sharing with the given window or, failing that, with the parent. SetDesc passes null, so
// a child window shares with its parent. Returns null when the host gives no context.
SurfaceContext* GLWindow::CreateContextRecord(GLWindow* share) {
  // The host gives OpenGL ES 2.0 contexts, so there is no 3.0 attempt to make first.
  auto* record = new SurfaceContext;
  if (share == nullptr && m_parent == nullptr) {
    record->context = m_host.GetMainContext();
  } else {
    SurfaceContext* other = share != nullptr ? share->m_context : m_parent->m_context;
    record->context = m_host.CreateSharedContext(other != nullptr ? other->context : nullptr);
    record->shared = true;
  }
  if (record->context == nullptr) {
    delete record;
    return nullptr;
  }
  // Version 2 makes SetupSurface rely on the extension list for depth and stencil formats.
  record->apiVersion = 2;
  return record;
}

// Accepts null, which SetDesc relies on when it has no context yet or could not make one.
void GLWindow::DestroyContextRecord(SurfaceContext* record) {
  if (record == nullptr) {
    return;
  }
  // OpenGL deletes names in the current context, so the record's own context has to be current
  // before its buffers can go.
  if (!record->shared && record->context != nullptr && m_host.MakeCurrent(record->context)) {
    DeleteRenderbuffer(&record->depthRenderbuffer);
    DeleteRenderbuffer(&record->multisampleColourRenderbuffer);
    DeleteRenderbuffer(&record->stencilRenderbuffer);
    if (record->multisampleFramebuffer != 0) {
      glDeleteFramebuffers(1, &record->multisampleFramebuffer);
    }
    if (record->drawableFramebuffer != 0) {
      m_host.DestroyDrawable();
    }
    m_host.MakeCurrent(nullptr);
  }
  // The main context was only borrowed from the host, so just the shared ones are destroyed here.
  if (record->shared) {
    m_host.DestroyContext(record->context);
  }
  delete record->view;
  if (record->view != nullptr && m_view != nullptr && m_view->rootViewController != nullptr &&
      m_view->rootViewController->view == record->view) {
    m_view->rootViewController->view = nullptr;
  }
  delete record;
}

// Gives null before the first successful SetDesc and again after Destroy.
SurfaceContext* GLWindow::GetContext() {
  return m_state == kWindowStateUsable ? m_context : nullptr;
}

// The record made here carries only a context, without view or framebuffers. The caller gives it
// back through DestroySharedContext, which works in any window state.
SurfaceContext* GLWindow::CreateSharedContext() {
  if (m_state != kWindowStateUsable || m_context == nullptr) {
    return nullptr;
  }
  auto* record = new SurfaceContext;
  record->context = m_host.CreateSharedContext(m_context->context);
  record->shared = true;
  if (record->context == nullptr) {
    delete record;
    return nullptr;
  }
  return record;
}

void GLWindow::DestroySharedContext(SurfaceContext* context) {
  // The window's own record is refused, because it also holds the view and the buffers that
  // DestroyContextRecord has to clear up.
  if (context != nullptr && context != m_context) {
    m_host.DestroyContext(context->context);
    delete context;
  }
}

// A null context asks the host to leave none current, and the state cache is then not switched.
bool GLWindow::MakeContextCurrent(SurfaceContext* context) {
  if (m_state != kWindowStateUsable) {
    return false;
  }
  if (!m_host.MakeCurrent(context != nullptr ? context->context : nullptr)) {
    return false;
  }
  if (context != nullptr) {
    // The calling thread's state cache now serves this context.
    video::GLStateCache::MakeCurrent(context->context);
  }
  return true;
}

bool GLWindow::MakeCurrent() {
  if (m_state != kWindowStateUsable || m_context == nullptr) {
    return false;
  }
  return MakeContextCurrent(m_context);
}

// Host screen size times its scale: 320 by 480 at scale 2 gives 640 by 960.
void GLWindow::GetScreenPixelSize(uint32_t* width, uint32_t* height) const {
  int screenWidth = 0;
  int screenHeight = 0;
  m_host.GetScreenSize(&screenWidth, &screenHeight);
  const float scale = m_host.GetScreenScale();
  // The status bar stays portrait on this platform, so the main screen is never swapped.
  *width = static_cast<uint32_t>(static_cast<float>(screenWidth) * scale);
  *height = static_cast<uint32_t>(static_cast<float>(screenHeight) * scale);
}

// Pixels per view point, used to scale touches. On the main screen a 960 by 640 window over a 320
// by 480 screen gives 960 / 480 = 2. Elsewhere heights are compared and the result never drops
// below 1: height 1080 over 720 gives 1.5, height 480 over 720 gives 1.
float GLWindow::GetContentScale() const {
  int screenWidth = 0;
  int screenHeight = 0;
  m_host.GetScreenSize(&screenWidth, &screenHeight);
  if (screenHeight <= 0) {
    return 1.0f;
  }
  const float boundsHeight = static_cast<float>(screenHeight);
  if (m_view == nullptr || m_view->onMainScreen) {
    // Longer side against longer side: a landscape screen has the same scale as a portrait one.
    return static_cast<float>(std::max(m_width, m_height)) / static_cast<float>(std::max(screenWidth, screenHeight));
  }
  return boundsHeight < static_cast<float>(m_height) ? static_cast<float>(m_height) / boundsHeight : 1.0f;
}

void GLWindow::GetSize(uint32_t* width, uint32_t* height) const {
  *width = m_width;
  *height = m_height;
}

// Orientations 1 and 3 swap the sides: a 640 by 960 description gives a 960 by 640 size. The swap
// starts from m_desc, which stays unrotated, so repeated calls do not swap back and forth.
void GLWindow::SetOrientation(int orientation) {
  if (m_state != kWindowStateUsable) {
    return;
  }
  m_orientation = orientation;
  const bool quarterTurn = orientation == 1 || orientation == 3;
  m_width = quarterTurn ? m_desc.height : m_desc.width;
  m_height = quarterTurn ? m_desc.width : m_desc.height;
  if (m_screenWrapper != nullptr) {
    m_screenWrapper->SetSize({m_width, m_height});
  }
}

// SetupSurface binds, creates and clears with direct OpenGL calls that the cache does not see, so
// the cache has to read the state afresh before it is used again.
void GLWindow::SyncStateCache() {
  if (m_context == nullptr || m_context->context == nullptr) {
    return;
  }
  video::GLStateCache::MakeCurrent(m_context->context);
  if (video::GLStateCache* cache = video::GLStateCache::GetCurrent()) {
    cache->ReadState();
  }
}

// With multisampling, drawing goes into the multisample framebuffer and reaches the drawable only
// through the blit in Present. Gives 0 without a context.
unsigned GLWindow::GetRenderFramebuffer() const {
  if (m_context == nullptr) {
    return 0;
  }
  return m_context->sampleCount > 0 ? m_context->multisampleFramebuffer : m_context->drawableFramebuffer;
}

// Returns false during a frame, for colour 0, for an empty size, or when the context or surface
// cannot be made. A change of format replaces the context; a change of size alone keeps it and
// only rebuilds the surface.
bool GLWindow::SetDesc(const WindowDesc& requested) {
  if (m_inFrame) {
    return false;
  }
  WindowDesc desc = requested;
  uint32_t screenWidth = 0;
  uint32_t screenHeight = 0;
  GetScreenPixelSize(&screenWidth, &screenHeight);
  // Zero means the screen's size and larger values are cut to it: on a 640 by 960 screen, a
  // request for 0 by 2000 becomes 640 by 960.
  desc.width = desc.width == 0 ? screenWidth : std::min(desc.width, screenWidth);
  desc.height = desc.height == 0 ? screenHeight : std::min(desc.height, screenHeight);
  if (desc.colour == 0 || desc.width == 0 || desc.height == 0) {
    return false;
  }
  const bool formatsChanged = m_context == nullptr || desc.colour != m_desc.colour || desc.depth != m_desc.depth ||
                              desc.stencil != m_desc.stencil || desc.multisampling != m_desc.multisampling;
  // The targets are released but stay in their slots; GetPostEffectTarget sets a slot up again, at
  // the new size, once it is no longer created.
  for (auto& target : m_postEffectTargets) {
    if (target) {
      target->Release();
    }
  }
  if (formatsChanged) {
    m_host.MakeCurrent(nullptr);
    DestroyContextRecord(m_context);
    m_context = CreateContextRecord(nullptr);
    if (m_context == nullptr || !m_host.MakeCurrent(m_context->context)) {
      m_host.MakeCurrent(nullptr);
      DestroyContextRecord(m_context);
      m_context = nullptr;
      return false;
    }
  }
  const bool surfaceMade = SetupSurface(m_view, m_context, desc);
  // Runs before the result is tested, because a set-up that failed halfway has changed OpenGL
  // state as well.
  SyncStateCache();
  if (!surfaceMade) {
    // Without a complete drawable nothing can be drawn: the caller must know.
    host::LogLine("window: the drawing surface could not be set up");
    return false;
  }
  // Taken over only now, so a failed set-up leaves the previous description and size in place.
  m_desc = desc;
  m_width = desc.width;
  m_height = desc.height;
  // A change of size reuses the screen target; it is made anew for a new format or after
  // ReleaseTargets dropped it.
  if (formatsChanged || !m_screenTarget) {
    std::string format;
    MakeWindowFormat(&format, desc);
    auto screen = std::make_shared<video::GLES20RenderTargetWrapper>();
    screen->Setup("default", String(std::string_view(format)), {m_width, m_height});
    screen->SetAttachments(desc.colour != 0, desc.depth != 0, desc.stencil != 0);
    screen->SetIsScreenTarget(true);
    // A plain pointer to the concrete type, kept because the calls below go through it;
    // m_screenTarget owns the object, so both have to be cleared together.
    m_screenWrapper = screen.get();
    m_screenTarget = std::move(screen);
  }
  // The surface set-up made new framebuffers: the screen target follows their names.
  m_screenWrapper->SetFramebuffer(GetRenderFramebuffer());
  m_screenWrapper->SetTextureSize({m_width, m_height});
  m_screenWrapper->SetSize({m_width, m_height});
  SetOrientation(m_orientation);
  // Must come before the driver's Init, which receives this window: GetContext and MakeCurrent
  // answer only in the usable state.
  m_state = kWindowStateUsable;
  if (formatsChanged) {
    if (video::Driver* driver = video::GetCurrentDriver()) {
      driver->Init(this);
    }
  }
  return true;
}

// Builds the drawable, then the multisample framebuffer if wanted, then depth and stencil,
// checking completeness after each step. A failure returns at once, and whatever was made stays
// named in the record for a later set-up or DestroyContextRecord.
bool GLWindow::SetupSurface(ShellWindow* view, SurfaceContext* context, const WindowDesc& desc) {
  if (context == nullptr) {
    return false;
  }
  float boundsWidth = view != nullptr ? view->width : static_cast<float>(desc.width);
  float boundsHeight = view != nullptr ? view->height : static_cast<float>(desc.height);
  // A view without a size yet takes the description's size, which makes the scale 1.
  if (boundsWidth <= 0.0f || boundsHeight <= 0.0f) {
    boundsWidth = static_cast<float>(desc.width);
    boundsHeight = static_cast<float>(desc.height);
  }
  // The view is made once for each record and survives changes of size; DestroyContextRecord
  // deletes it.
  if (context->view == nullptr) {
    context->view = new EAGLView(boundsWidth, boundsHeight, view != nullptr ? view->gameViewController : nullptr, this);
  }
  const bool mainScreen = view == nullptr || view->onMainScreen;
  // On the main screen the longer side of the description against the longer side of the bounds,
  // so that a landscape window (bounds wider than high) gets a surface of exactly its size.
  const float scale = mainScreen
                          ? static_cast<float>(std::max(desc.width, desc.height)) / std::max(boundsWidth, boundsHeight)
                          : static_cast<float>(desc.height) / boundsHeight;
  // Bounds of 320 by 480 and a description of 640 by 960 give 960 / 480 = 2. The drawable's size
  // below is the bounds times this scale, so its proportions follow the view and not the
  // description.
  context->view->contentScaleFactor = scale;
  if (mainScreen) {
    context->view->multipleTouchEnabled = true;
    context->view->exclusiveTouch = true;
  }
  context->view->opaque = true;

  // The text is null when no context is current; every flag below then comes out false.
  const char* extensionText = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  const std::string extensions = extensionText != nullptr ? extensionText : "";
  struct ExtensionFlag {
    const char* name;
    bool SurfaceContext::*flag;
    const char* logLine;
  };
  static const ExtensionFlag kFlags[] = {
      {"EXT_discard_framebuffer", &SurfaceContext::discardFramebuffer, "\nsupports discard framebuffer"},
      {"OES_stencil8", &SurfaceContext::stencil8, "\nsupports stencil buffer"},
      {"OES_packed_depth_stencil", &SurfaceContext::packedDepthStencil, "\nsupports packed depth stencil buffer"},
      {"OES_depth24", &SurfaceContext::depth24, "\nsupports 24 bit depth buffer"},
  };
  for (const ExtensionFlag& entry : kFlags) {
    context->*entry.flag = extensions.find(entry.name) != std::string::npos;
    if (context->*entry.flag) {
      // The + 1 skips the newline that starts each text in the table.
      host::LogDebug("%s", entry.logLine + 1);
    }
  }
  // These formats belong to the core of OpenGL ES 3.0, so no extension has to name them.
  if (context->apiVersion >= 3) {
    context->stencil8 = context->packedDepthStencil = context->depth24 = true;
  }
  // Formats that cannot be served are refused here, before the old drawable is given up. Stencil 1
  // has a place in the format text but no storage, so it is always refused.
  if ((desc.depth == 2 && !context->depth24) || desc.stencil == 1 ||
      (desc.stencil != 0 && !context->stencil8 && !context->packedDepthStencil)) {
    return false;
  }

  // These two are not in the OpenGL ES 2.0 header and have to be looked up at run time; either may
  // be null.
  auto storageMultisample = reinterpret_cast<RenderbufferStorageMultisampleFn>(Proc("glRenderbufferStorageMultisample"));
  auto blit = reinterpret_cast<BlitFramebufferFn>(Proc("glBlitFramebuffer"));
  int sampleCount = 0;
  if (desc.multisampling != 0) {
    GLint maximum = 0;
    // The maximum stays 0 unless the extension text and both functions are there, so a
    // multisampling request then falls back to plain drawing instead of failing.
    if (extensions.find("multisample") != std::string::npos && storageMultisample != nullptr && blit != nullptr) {
      glGetIntegerv(kMaxSamples, &maximum);
      host::LogDebug("max multisampling: %x", static_cast<unsigned>(maximum));
    } else {
      host::LogDebug("no multisample");
    }
    static const int kWanted[] = {0, 2, 4, 8, 16};
    // Level 3 asks for 8 samples; with a maximum of 4 it gets 4. Levels above 4 count as 4.
    sampleCount = std::min<int>(maximum, kWanted[std::min<uint32_t>(desc.multisampling, 4)]);
  }
  context->sampleCount = sampleCount;

  // A new drawable replaces the old one (the host owns its colour storage).
  const uint32_t pixelWidth = static_cast<uint32_t>(boundsWidth * scale);
  const uint32_t pixelHeight = static_cast<uint32_t>(boundsHeight * scale);
  if (context->drawableFramebuffer != 0) {
    m_host.DestroyDrawable();
    context->drawableFramebuffer = 0;
  }
  unsigned framebuffer = 0;
  if (!m_host.CreateDrawable(static_cast<int>(pixelWidth), static_cast<int>(pixelHeight), desc.colour == 1,
                             &framebuffer)) {
    host::LogLine("there is a problem with the color attachment: 0");
    return false;
  }
  context->drawableFramebuffer = framebuffer;
  if (view != nullptr && view->rootViewController != nullptr) {
    view->rootViewController->view = context->view;
  }
  // Nothing here binds the new drawable: this check, and the attachments below when there is no
  // multisampling, count on CreateDrawable leaving it bound.
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    host::LogFormat("there is a problem with the color attachment: %x", status);
    return false;
  }

  // Colour and depth both go through here so that they get the same sample count; a framebuffer
  // with mixed counts is not complete.
  auto storage = [&](GLenum format) {
    if (sampleCount > 0) {
      storageMultisample(GL_RENDERBUFFER, sampleCount, format, static_cast<GLsizei>(pixelWidth),
                         static_cast<GLsizei>(pixelHeight));
    } else {
      glRenderbufferStorage(GL_RENDERBUFFER, format, static_cast<GLsizei>(pixelWidth),
                            static_cast<GLsizei>(pixelHeight));
    }
  };
  // Leaves the new renderbuffer bound, because the storage call that follows acts on the bound
  // one.
  auto replaceRenderbuffer = [](unsigned* name) {
    DeleteRenderbuffer(name);
    glGenRenderbuffers(1, name);
    glBindRenderbuffer(GL_RENDERBUFFER, *name);
  };

  // The multisample framebuffer stays bound after this block, so depth and stencil are attached to
  // it and the drawable keeps only its colour.
  if (sampleCount > 0) {
    host::LogDebug("using MSAA %x", static_cast<unsigned>(sampleCount));
    if (context->multisampleFramebuffer != 0) {
      glDeleteFramebuffers(1, &context->multisampleFramebuffer);
    }
    glGenFramebuffers(1, &context->multisampleFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, context->multisampleFramebuffer);
    replaceRenderbuffer(&context->multisampleColourRenderbuffer);
    storage(desc.colour == 2 ? kRgba8 : GL_RGB565);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              context->multisampleColourRenderbuffer);
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      host::LogFormat("there is a problem with the MSAA color buffer attachment(s) %x", status);
      return false;
    }
  }

  bool separateStencil = true;
  // One renderbuffer serves both attachment points and is kept under the depth name, so deleting
  // that name frees both. Clearing separateStencil keeps the block below from replacing the
  // stencil attachment.
  if (context->packedDepthStencil && desc.depth == 2 && desc.stencil == 2) {
    host::LogDebug("using packed depth stencil buffer");
    replaceRenderbuffer(&context->depthRenderbuffer);
    storage(GL_DEPTH24_STENCIL8_OES);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, context->depthRenderbuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, context->depthRenderbuffer);
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      host::LogFormat("there is a problem with the packed depth/stencil attachment(s) %x", status);
      return false;
    }
    separateStencil = false;
  } else if (desc.depth == 1 || desc.depth == 2) {
    replaceRenderbuffer(&context->depthRenderbuffer);
    // Depth 2 gets 24 bits and depth 1 gets 16.
    storage(desc.depth == 2 ? GL_DEPTH_COMPONENT24_OES : GL_DEPTH_COMPONENT16);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, context->depthRenderbuffer);
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      host::LogFormat("there is a problem with the depth attachment(s) %x", status);
      return false;
    }
  } else {
    host::LogDebug("no depth buffer");
  }
  if (separateStencil && context->stencil8 && desc.stencil == 2) {
    host::LogDebug("using separate stencil buffer");
    DeleteRenderbuffer(&context->stencilRenderbuffer);
    glGenRenderbuffers(1, &context->stencilRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, context->stencilRenderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, static_cast<GLsizei>(pixelWidth),
                          static_cast<GLsizei>(pixelHeight));
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, context->stencilRenderbuffer);
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      host::LogFormat("there is a problem with the stencil attachment(s) %x", status);
      return false;
    }
  }
  // Starts the new surface black with the farthest depth, and glFinish waits until that is done.
  glViewport(0, 0, static_cast<GLsizei>(pixelWidth), static_cast<GLsizei>(pixelHeight));
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClearDepthf(1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glFlush();
  glFinish();
  return true;
}

// Returns the window's state, not whether a picture was shown: the early exits give the same value
// as a full run.
int GLWindow::Present() {
  if (m_state != kWindowStateUsable || m_context == nullptr) {
    return m_state;
  }
  if (!MakeCurrent()) {
    return m_state;
  }
  if (video::Driver* driver = video::GetCurrentDriver()) {
    driver->Finish();
  }
  video::GLStateCache* cache = video::GLStateCache::GetCurrent();
  if (cache == nullptr) {
    return m_state;
  }
  // Null without the extension, and the discards below are then left out; they only spare the
  // graphics chip from keeping contents nobody reads.
  auto discard = reinterpret_cast<DiscardFramebufferFn>(
      m_context->discardFramebuffer ? Proc("glDiscardFramebufferEXT") : nullptr);
  if (m_context->sampleCount > 0) {
    // An enabled scissor test would cut the blit down to its rectangle.
    glDisable(*cache, GL_SCISSOR_TEST);
    glDisable(*cache, GL_DEPTH_TEST);
    glDisable(*cache, GL_BLEND);
    cache->Apply();
    auto blit = reinterpret_cast<BlitFramebufferFn>(Proc("glBlitFramebuffer"));
    glBindFramebuffer(*cache, kReadFramebuffer, m_context->multisampleFramebuffer);
    glBindFramebuffer(*cache, kDrawFramebuffer, m_context->drawableFramebuffer);
    // Taken from the description because SetOrientation may have swapped m_width and m_height,
    // while the framebuffers keep their unrotated size.
    const GLint width = static_cast<GLint>(m_desc.width);
    const GLint height = static_cast<GLint>(m_desc.height);
    if (blit != nullptr) {
      blit(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    if (discard != nullptr) {
      // The multisample colour can go too, since the blit has already copied it to the drawable.
      const GLenum attachments[] = {GL_COLOR_ATTACHMENT0, GL_STENCIL_ATTACHMENT, GL_DEPTH_ATTACHMENT};
      discard(kReadFramebuffer, 3, attachments);
    }
  } else if (discard != nullptr) {
    // Colour is left out of this list: without multisampling it is the very picture about to be
    // shown.
    const GLenum attachments[] = {GL_STENCIL_ATTACHMENT, GL_DEPTH_ATTACHMENT};
    discard(GL_FRAMEBUFFER, 2, attachments);
  }
  glBindFramebuffer(*cache, GL_FRAMEBUFFER, m_context->drawableFramebuffer);
  cache->Apply();
  m_host.PresentDrawable();
  // The host's copy into the window changes OpenGL state behind the cache: resend it all, and go
  // on drawing into the multisample framebuffer when there is one.
  cache->Invalidate();
  glBindFramebuffer(*cache, GL_FRAMEBUFFER, GetRenderFramebuffer());
  cache->Apply();
  return m_state;
}

// The window stays usable. The wrapper pointer must become null with its owner, because
// SetOrientation tests it before use.
void GLWindow::ReleaseTargets() {
  m_screenTarget.reset();
  m_screenWrapper = nullptr;
  for (auto& target : m_postEffectTargets) {
    target.reset();
  }
}

// The target has the window's format and its current, possibly rotated, size. The window keeps no
// reference; the result is null when the window is not usable or there is no driver.
RenderTargetPtr GLWindow::CreateCompatibleTarget() {
  video::Driver* driver = video::GetCurrentDriver();
  if (m_state != kWindowStateUsable || driver == nullptr) {
    return nullptr;
  }
  RenderTargetPtr target = driver->CreateRenderTarget();
  if (target) {
    std::string format;
    MakeWindowFormat(&format, m_desc);
    target->Setup(String(), String(std::string_view(format)), {m_width, m_height});
  }
  return target;
}

// Slot 0 drops multisampling, slot 1 keeps colour alone, and slot 2 takes the sample count asked
// for. Targets are made on first use. The result refers to the slot itself and may be empty, for
// example without a driver.
RenderTargetPtr& GLWindow::GetPostEffectTarget(int index, int samples) {
  if (index < 0 || index > 2 || m_state != kWindowStateUsable) {
    // An index outside the three slots leaves every slot alone.
    m_noTarget.reset();
    return m_noTarget;
  }
  // A child window with its parent's size and formats uses the parent's targets instead of making
  // a second set; the reference then points into the parent.
  if (m_parent != nullptr) {
    uint32_t parentWidth = 0;
    uint32_t parentHeight = 0;
    m_parent->GetSize(&parentWidth, &parentHeight);
    const WindowDesc parentDesc = m_parent->GetDesc();
    if (parentWidth == m_width && parentHeight == m_height && parentDesc.colour == m_desc.colour &&
        parentDesc.depth == m_desc.depth && parentDesc.stencil == m_desc.stencil &&
        parentDesc.multisampling == m_desc.multisampling) {
      return m_parent->GetPostEffectTarget(index, samples);
    }
  }
  RenderTargetPtr& slot = m_postEffectTargets[index];
  // Only slot 2 depends on samples. A target with format "T8888 D32 S8 A4" lacks "A8", so a
  // request for 8 samples drops it and a new one is made below. An empty format counts as a
  // mismatch too.
  if (index == 2 && slot && slot->IsCreated()) {
    static const struct {
      int samples;
      const char* token;
    } kSampleTokens[] = {{2, "A2"}, {4, "A4"}, {8, "A8"}, {16, "A16"}};
    const std::string_view format = slot->GetFormat().View();
    bool mismatch = format.empty();
    for (const auto& entry : kSampleTokens) {
      if (samples == entry.samples && !ContainsNoCase(format, entry.token)) {
        mismatch = true;
      }
    }
    if (mismatch) {
      slot->Release();
      slot.reset();
    }
  }
  video::Driver* driver = video::GetCurrentDriver();
  if (!slot && driver != nullptr) {
    slot = driver->CreateRenderTarget();
  }
  if (slot && !slot->IsCreated()) {
    WindowDesc desc = m_desc;
    if (index == 0) {
      desc.multisampling = 0;
    } else if (index == 1) {
      desc.multisampling = 0;
      desc.depth = 0;
      desc.stencil = 0;
    } else {
      // Turns a sample count into a description level: 4 samples become level 2. A count not
      // listed, such as 3, keeps the window's own level.
      static const int kSampleLevels[][2] = {{0, 0}, {2, 1}, {4, 2}, {8, 3}, {16, 4}};
      for (const auto& level : kSampleLevels) {
        if (samples == level[0]) {
          desc.multisampling = static_cast<uint32_t>(level[1]);
        }
      }
    }
    // A colour override of 0 means none. The float formats 3 and 4 are used only when the driver
    // reports the matching capability; otherwise the window's colour stays.
    if (m_postEffectColour != 0) {
      const bool halfFloat = m_postEffectColour == 3 && driver != nullptr &&
                             driver->HasDeviceCapability(video::Capability::HalfFloatColorBuffer);
      const bool fullFloat = m_postEffectColour == 4 && driver != nullptr &&
                             driver->HasDeviceCapability(video::Capability::FloatColorBuffer);
      if (halfFloat || fullFloat || (m_postEffectColour != 3 && m_postEffectColour != 4)) {
        desc.colour = m_postEffectColour;
      }
    }
    std::string format;
    MakeWindowFormat(&format, desc);
    char name[16];
    std::snprintf(name, sizeof(name), "effect%d", index);
    slot->Setup(String(name), String(std::string_view(format)), {m_width, m_height});
  }
  return slot;
}

// Looks only at this window's own slots: it creates nothing and does not ask the parent.
RenderTargetPtr GLWindow::GetPostEffectTargetIfCreated(int index) const {
  if (m_state != kWindowStateUsable || index < 0 || index > 2) {
    return nullptr;
  }
  return m_postEffectTargets[index];
}

void GLWindow::Destroy() {
  if (m_state == 0) {
    return;
  }
  // The state goes first, so calls made during the teardown find the window unusable, and a second
  // Destroy does nothing.
  m_state = 0;
  for (auto& target : m_postEffectTargets) {
    if (target) {
      target->Release();
    }
  }
  // The targets above are released before the context is detached.
  m_host.MakeCurrent(nullptr);
  DestroyContextRecord(m_context);
  m_context = nullptr;
}

}  // namespace kovo::ios

namespace {
// The view made last; this pointer does not own it.
EAGLView* g_sharedView = nullptr;
}  // namespace

EAGLView::EAGLView(float viewWidth, float viewHeight, EAGLViewController* controller,
                   const kovo::ios::GLWindow* window)
    : width(viewWidth), height(viewHeight), m_controller(controller), m_window(window) {
  g_sharedView = this;
}

EAGLView::~EAGLView() {
  // An older view destroyed after a newer one was made must not clear the newer one's entry.
  if (g_sharedView == this) {
    g_sharedView = nullptr;
  }
}

EAGLView* EAGLView::sharedInstance() {
  return g_sharedView;
}

void EAGLView::touchesChangedWithEvent(const std::vector<ViewTouch>& touches) {
  // Touches that arrive before there is a game are dropped, not kept for later.
  if (m_controller == nullptr || m_controller->GetGame() == nullptr) {
    return;
  }
  const float scale = m_window != nullptr ? m_window->GetContentScale() : 1.0f;
  for (const ViewTouch& touch : touches) {
    // Whole points first, then scaled to pixels and truncated again.
    const int x = static_cast<int>(static_cast<float>(static_cast<int>(touch.x)) * scale);
    // At scale 1.5 a touch at 10.7 becomes 10 and then 15; scaling first would give 16.
    const int y = static_cast<int>(static_cast<float>(static_cast<int>(touch.y)) * scale);
    m_controller->RouteTouch(touch, x, y);
  }
}

void EAGLView::keyboardWillHide() {
  // The controller is null when the surface was set up without a shell window.
  if (m_controller != nullptr) {
    m_controller->keyboardWillHide();
  }
}
