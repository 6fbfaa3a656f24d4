/*
 * Builds, binds and presents one screen's framebuffers, posts touches and answers rotation
 * queries. Init turns the context's texts into config_; then Init and Layout both run
 * SetupFrameBuffer, which picks samples and formats from config_ and the creation settings, so the
 * settings have to be made first to count. A frame is Bind, drawing, then Flush. With
 * multisampling the view framebuffer is drawn to and blitted into the resolve framebuffer; without
 * it the view framebuffer is itself the shown image. ready_ holds from a complete set-up to the
 * next teardown, and Bind and Flush refuse without it.
 */
#include "libs/zkf/gl_view.h"

#include <GLES3/gl3.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "libs/zkf/log.h"

namespace zkf {

namespace {

// Matches whole space-separated words, because a plain substring search would find GL_OES_depth24
// inside a longer name that starts with it. After such a partial hit the search resumes one
// character further on.
bool HasExtension(const char* extensions, const char* name) {
  if (extensions == nullptr) return false;
  size_t length = std::strlen(name);
  for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + 1, name)) {
    bool starts = at == extensions || at[-1] == ' ';
    bool ends = at[length] == '\0' || at[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

const char* GlText(GLenum name) {
  const GLubyte* text = glGetString(name);
  return text != nullptr ? reinterpret_cast<const char*>(text) : nullptr;
}

}  // namespace

GLViewConfig ProbeGLConfig(const char* versionText, const char* extensions) {
  GLViewConfig config;
  if (versionText != nullptr) {
    // The number follows a prefix, so the scan starts at the first digit: "OpenGL ES 3.0" gives
    // 300 and "OpenGL ES-CM 1.1" gives 110.
    const char* digits = versionText;
    while (*digits != '\0' && !std::isdigit(static_cast<unsigned char>(*digits))) ++digits;
    int major = 0, minor = 0;
    if (std::sscanf(digits, "%d.%d", &major, &minor) == 2) config.version = major * 100 + minor * 10;
  }
  // OpenGL ES 3.0 has these four features in its core, so the extension list matters to them on
  // older contexts alone.
  bool modern = config.version >= 300;
  config.packedDepth24Stencil8 = modern || HasExtension(extensions, "GL_OES_packed_depth_stencil");
  config.depth24 = modern || HasExtension(extensions, "GL_OES_depth24");
  config.msaa = modern || HasExtension(extensions, "GL_APPLE_framebuffer_multisample");
  config.invalidate = modern || HasExtension(extensions, "GL_EXT_discard_framebuffer");
  config.stencil8 = config.version >= 200 || HasExtension(extensions, "GL_OES_stencil8");
  config.stencil1 = HasExtension(extensions, "GL_OES_stencil1");
  config.stencil4 = HasExtension(extensions, "GL_OES_stencil4");
  config.depth32 = HasExtension(extensions, "GL_OES_depth32");
  return config;
}

// Prefers one packed buffer and returns early there, so separateStencil8 stays false and no second
// buffer is made. On a version 200 context without extensions, a request for 24 and 8 bits gives
// kDepth16 with a separate stencil; a depth request of 0 still gets kDepth16.
DepthStencilChoice ChooseDepthStencil(const GLViewConfig& config, int depthBits, int stencilBits) {
  DepthStencilChoice choice;
  if (config.packedDepth24Stencil8 && depthBits >= 24 && stencilBits >= 8) {
    choice.depth = DepthStencilChoice::kPacked24Stencil8;
    return choice;
  }
  choice.depth = config.depth24 && depthBits >= 24 ? DepthStencilChoice::kDepth24 : DepthStencilChoice::kDepth16;
  choice.separateStencil8 = config.stencil8 && stencilBits >= 8;
  return choice;
}

int32_t ChooseSamples(const GLViewConfig& config, int32_t desired, int32_t maximum) {
  if (!config.msaa || desired < 2 || maximum < 2) return 0;
  return desired < maximum ? desired : maximum;
}

uint32_t AllowedOrientations(uint32_t settingsMask) {
  uint32_t mask = settingsMask & 0xF;
  return mask == 0 ? 0xF : mask;
}

// ---- GenericGLView

GenericGLView::GenericGLView(kovo::host::Host& host, int32_t screen, bool onDrawable)
    : host_(host), screen_(screen), onDrawable_(onDrawable) {}

// Teardown deletes GL names and may call host_, so the context that owns them has to be current
// and the host still alive.
GenericGLView::~GenericGLView() { DestroyFrameBuffer(); }

// Takes effect at the next framebuffer set-up; a Layout to the unchanged size of a ready view does
// not apply it.
void GenericGLView::SetCreationSettings(const CreationSettings& settings) {
  activateMsaa_ = settings.multisampling != 0;
  // Setting 1 means 2 samples and other non-zero values mean 4; ChooseSamples later caps this at
  // the maximum.
  desiredMsaa_ = settings.multisampling == 0 ? 0 : settings.multisampling == 1 ? 2 : 4;
  requestedDepthBits_ = settings.depthBits;
  requestedStencilBits_ = settings.stencil ? 8 : 0;
}

void GenericGLView::SetProbeTexts(const char* versionText, const char* extensions) {
  probeOverridden_ = true;
  overriddenConfig_ = ProbeGLConfig(versionText, extensions);
}

bool GenericGLView::Init(int32_t width, int32_t height) {
  config_ = probeOverridden_ ? overriddenConfig_ : ProbeGLConfig(GlText(GL_VERSION), GlText(GL_EXTENSIONS));
  backingWidth_ = width;
  backingHeight_ = height;
  return SetupFrameBuffer();
}

bool GenericGLView::Layout(int32_t width, int32_t height) {
  // After a failed set-up ready_ is false, so a repeated call with the same size tries again.
  if (ready_ && width == backingWidth_ && height == backingHeight_) return true;
  backingWidth_ = width;
  backingHeight_ = height;
  return SetupFrameBuffer();
}

uint32_t GenericGLView::MakeRenderbuffer(uint32_t format, int32_t samples) {
  GLuint name = 0;
  glGenRenderbuffers(1, &name);
  glBindRenderbuffer(GL_RENDERBUFFER, name);
  if (samples > 0) {
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, backingWidth_, backingHeight_);
  } else {
    glRenderbufferStorage(GL_RENDERBUFFER, format, backingWidth_, backingHeight_);
  }
  return name;
}

// Attaches to whichever framebuffer is bound, so SetupFrameBuffer binds the view's first. The
// sample count has to equal the colour buffer's, or the framebuffer is incomplete.
bool GenericGLView::AttachDepthStencil(int32_t samples) {
  DepthStencilChoice choice = ChooseDepthStencil(config_, requestedDepthBits_, requestedStencilBits_);
  switch (choice.depth) {
    case DepthStencilChoice::kPacked24Stencil8:
      depthRenderbuffer_ = MakeRenderbuffer(GL_DEPTH24_STENCIL8, samples);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer_);
      // One buffer serves both attachment points; stencilRenderbuffer_ stays 0, so the name is
      // deleted once.
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer_);
      return true;
    case DepthStencilChoice::kDepth24:
      depthRenderbuffer_ = MakeRenderbuffer(GL_DEPTH_COMPONENT24, samples);
      break;
    case DepthStencilChoice::kDepth16:
      depthRenderbuffer_ = MakeRenderbuffer(GL_DEPTH_COMPONENT16, samples);
      break;
  }
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderbuffer_);
  if (choice.separateStencil8) {
    stencilRenderbuffer_ = MakeRenderbuffer(GL_STENCIL_INDEX8, samples);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilRenderbuffer_);
  }
  return true;
}

bool GenericGLView::SetupFrameBuffer() {
  // The old names go first, since the code below overwrites the members that hold them.
  DestroyFrameBuffer();
  if (backingWidth_ <= 0 || backingHeight_ <= 0) return false;
  GLint maximum = 0;
  if (maxSamplesOverride_ > 0) {
    maximum = maxSamplesOverride_;
  } else if (config_.msaa) {
    glGetIntegerv(GL_MAX_SAMPLES, &maximum);
  }
  samples_ = activateMsaa_ ? ChooseSamples(config_, desiredMsaa_, maximum) : 0;
  const GLenum colorFormat = IsRgb565() ? GL_RGB565 : GL_RGBA8;

  // The shown image: the host's drawable, or an off-screen framebuffer for another screen.
  GLuint shown = 0;
  if (onDrawable_) {
    if (!host_.CreateDrawable(backingWidth_, backingHeight_, IsRgb565(), &drawableFramebuffer_)) {
      Report("GenericGLView: the drawable could not be made");
      return false;
    }
    shown = drawableFramebuffer_;
  } else {
    glGenFramebuffers(1, &shown);
    glBindFramebuffer(GL_FRAMEBUFFER, shown);
    resolveRenderbuffer_ = MakeRenderbuffer(colorFormat, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveRenderbuffer_);
  }

  if (samples_ == 0) {
    viewFramebuffer_ = shown;
    // The colour buffer moves to viewRenderbuffer_, so that one member owns the name.
    if (!onDrawable_) {
      viewRenderbuffer_ = resolveRenderbuffer_;
      resolveRenderbuffer_ = 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, viewFramebuffer_);
    AttachDepthStencil(0);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
      Print("failed to make complete framebuffer object.");
      Report("GenericGLView: framebuffer incomplete (%x)", status);
      DestroyFrameBuffer();
      return false;
    }
  } else {
    resolveFramebuffer_ = shown;
    glGenFramebuffers(1, &viewFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, viewFramebuffer_);
    viewRenderbuffer_ = MakeRenderbuffer(colorFormat, samples_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, viewRenderbuffer_);
    AttachDepthStencil(samples_);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Completeness is reported for the bound framebuffer, so the two are checked in turn; the blit
    // in Flush needs both complete.
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer_);
    GLenum resolveStatus = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE || resolveStatus != GL_FRAMEBUFFER_COMPLETE) {
      Print("Failed to make complete framebuffer object %x", status != GL_FRAMEBUFFER_COMPLETE ? status : resolveStatus);
      Report("GenericGLView: multisampled framebuffer incomplete (%x, %x)", status, resolveStatus);
      DestroyFrameBuffer();
      return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, viewFramebuffer_);
  }
  ready_ = true;
  return true;
}

// Copes with a partly built set, since zero names are skipped, and clearing the members makes a
// second call delete nothing.
void GenericGLView::DestroyFrameBuffer() {
  GLuint renderbuffers[] = {viewRenderbuffer_, depthRenderbuffer_, stencilRenderbuffer_, resolveRenderbuffer_};
  for (GLuint name : renderbuffers) {
    if (name != 0) glDeleteRenderbuffers(1, &name);
  }
  GLuint framebuffers[] = {viewFramebuffer_, resolveFramebuffer_};
  for (GLuint name : framebuffers) {
    // The drawable's framebuffer sits in one of these two members but belongs to the host, so it
    // is left to DestroyDrawable.
    if (name != 0 && name != drawableFramebuffer_) glDeleteFramebuffers(1, &name);
  }
  if (drawableFramebuffer_ != 0) host_.DestroyDrawable();
  viewRenderbuffer_ = depthRenderbuffer_ = stencilRenderbuffer_ = resolveRenderbuffer_ = 0;
  viewFramebuffer_ = resolveFramebuffer_ = drawableFramebuffer_ = 0;
  ready_ = false;
}

bool GenericGLView::Bind() {
  if (!ready_) return false;
  if (kovo::host::GlContext* context = host_.GetMainContext()) host_.MakeCurrent(context);
  glBindFramebuffer(GL_FRAMEBUFFER, viewFramebuffer_);
  return true;
}

bool GenericGLView::Flush() {
  if (!ready_) return false;
  if (samples_ > 0) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, viewFramebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer_);
    // Blitting from a multisampled to a single-sample framebuffer resolves the samples. OpenGL ES
    // requires equal rectangles and matching colour formats for this, so SetupFrameBuffer has to
    // use one colour choice for both images.
    glBlitFramebuffer(0, 0, backingWidth_, backingHeight_, 0, 0, backingWidth_, backingHeight_,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Depth and stencil are not needed after the resolve, and dropping them can spare tile-based
    // GPUs the write to memory. Their contents are undefined afterwards, so the next frame has to
    // clear them.
    if (config_.invalidate) {
      const GLenum discard[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
      glInvalidateFramebuffer(GL_READ_FRAMEBUFFER, 2, discard);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer_);
  }
  bool shown = onDrawable_ ? host_.PresentDrawable() : true;
  // Leaves the view's framebuffer bound, so drawing after Flush does not land in the shown image
  // of a multisampled view.
  glBindFramebuffer(GL_FRAMEBUFFER, viewFramebuffer_);
  return shown;
}

// ---- MainGLView

bool MainGLView::OnTouch(const kovo::host::Event& touch, const TouchSpace& space) {
  using kovo::host::TouchPhase;
  uint16_t type = kEventTouchMoved;
  switch (touch.phase) {
    case TouchPhase::Began: type = kEventTouchBegan; break;
    case TouchPhase::Moved:
    case TouchPhase::Stationary: type = kEventTouchMoved; break;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled: type = kEventTouchEnded; break;
  }
  uint32_t flags = kTouchConvert | (IsWithViewController() ? kTouchInController : 0u);
  // Device index and touch index are both 0 here; the touchId, passed as the identity, tells
  // fingers apart.
  return PostTouchEvent(events_, input_.GetTouchScreens(), 0, type, 0, static_cast<uintptr_t>(touch.touchId),
                        touch.x, touch.y, flags, space);
}

// ---- GenericGLViewController

uint32_t GenericGLViewController::SupportedInterfaceOrientations() const {
  // Orientation n is bit n - 1 in the settings and bit n here, so 0x5 becomes 0xA.
  return AllowedOrientations(settings_.orientations) << 1;
}

bool GenericGLViewController::ShouldAutorotateTo(int32_t orientation) const {
  // Also keeps the shift below in range. Mask 0x5 allows orientation 3 (0x5 >> 2 is 1) and refuses
  // 2 (0x5 >> 1 is 2, low bit 0).
  if (orientation < 1 || orientation > 4) return false;
  return (AllowedOrientations(settings_.orientations) >> (orientation - 1) & 1u) != 0;
}

}  // namespace zkf
