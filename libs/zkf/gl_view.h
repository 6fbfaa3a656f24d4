#pragma once

// The framework's OpenGL ES views: the capability probe, a view owning one screen's
// framebuffers (with optional multisampling resolved into the shown image), the main screen's
// view that turns touches into framework events, and the root view controller's rotation
// answers.

#include <cstdint>

#include "libs/zkf/app.h"
#include "host/host.h"

namespace zkf {

// What the context offers.
struct GLViewConfig {
  int32_t version = 0;  // major * 100 + minor * 10
  bool stencil1 = false;
  bool stencil4 = false;
  bool stencil8 = false;
  bool packedDepth24Stencil8 = false;
  bool depth24 = false;
  bool depth32 = false;
  bool msaa = false;
  bool invalidate = false;
};

// From the context's version and extension texts (either may be null).
GLViewConfig ProbeGLConfig(const char* versionText, const char* extensions);

// How depth and stencil are stored.
struct DepthStencilChoice {
  enum Depth { kPacked24Stencil8, kDepth24, kDepth16 };
  Depth depth = kDepth16;
  bool separateStencil8 = false;
};
DepthStencilChoice ChooseDepthStencil(const GLViewConfig& config, int depthBits, int stencilBits);
// The samples to use: 0 for the plain path (off, no capability, or a maximum below 2).
int32_t ChooseSamples(const GLViewConfig& config, int32_t desired, int32_t maximum);

// A view of one screen. The main screen's view draws into the host's drawable; another screen's
// into an off-screen framebuffer of its mode.
class GenericGLView {
 public:
  GenericGLView(kovo::host::Host& host, int32_t screen, bool onDrawable);
  virtual ~GenericGLView();
  GenericGLView(const GenericGLView&) = delete;
  GenericGLView& operator=(const GenericGLView&) = delete;

  void SetCreationSettings(const CreationSettings& settings);
  void SetRequestedScreenBits(int32_t bits) { requestedScreenBits_ = bits; }
  // Probes the context current on the calling thread and sets up the framebuffers of the size.
  bool Init(int32_t width, int32_t height);
  // Sets the buffers up again when the size differs.
  bool Layout(int32_t width, int32_t height);
  // Makes the context current and binds the view's framebuffer; false when the set-up failed.
  bool Bind();
  // Resolves a multisampled image and shows it; false when the set-up failed.
  bool Flush();
  void DestroyFrameBuffer();

  const GLViewConfig& GetConfig() const { return config_; }
  int32_t GetSamples() const { return samples_; }
  uint32_t GetFramebuffer() const { return viewFramebuffer_; }
  uint32_t GetResolveFramebuffer() const { return resolveFramebuffer_; }
  bool IsReady() const { return ready_; }
  int32_t GetWidth() const { return backingWidth_; }
  int32_t GetHeight() const { return backingHeight_; }
  int32_t GetScreen() const { return screen_; }
  bool IsRgb565() const { return requestedScreenBits_ < 17; }
  void SetWithViewController(bool with) { withViewController_ = with; }
  bool IsWithViewController() const { return withViewController_; }
  // Replaces the probe's texts (tests of made-up drivers).
  void SetProbeTexts(const char* versionText, const char* extensions);
  void SetMaxSamplesOverride(int32_t maximum) { maxSamplesOverride_ = maximum; }

 protected:
  kovo::host::Host& host_;

 private:
  bool SetupFrameBuffer();
  bool AttachDepthStencil(int32_t samples);
  uint32_t MakeRenderbuffer(uint32_t format, int32_t samples);

  int32_t screen_;
  bool onDrawable_;
  bool withViewController_ = false;
  bool activateMsaa_ = false;
  int32_t desiredMsaa_ = 0;
  int32_t requestedScreenBits_ = 32;
  int32_t requestedDepthBits_ = 24;
  int32_t requestedStencilBits_ = 8;
  uint32_t viewRenderbuffer_ = 0;
  uint32_t viewFramebuffer_ = 0;
  uint32_t depthRenderbuffer_ = 0;
  uint32_t stencilRenderbuffer_ = 0;
  uint32_t resolveFramebuffer_ = 0;
  uint32_t resolveRenderbuffer_ = 0;
  uint32_t drawableFramebuffer_ = 0;
  int32_t backingWidth_ = 0;
  int32_t backingHeight_ = 0;
  int32_t samples_ = 0;
  bool ready_ = false;
  GLViewConfig config_;
  bool probeOverridden_ = false;
  GLViewConfig overriddenConfig_;
  int32_t maxSamplesOverride_ = 0;
};

// The main screen's view: touches become framework events.
class MainGLView : public GenericGLView {
 public:
  MainGLView(kovo::host::Host& host, EventManager& events, InputManager& input)
      : GenericGLView(host, 0, true), events_(events), input_(input) {}
  // Posts 216, 217 or 218 for the host's touch; a cancel counts as an end.
  bool OnTouch(const kovo::host::Event& touch, const TouchSpace& space);

 private:
  EventManager& events_;
  InputManager& input_;
};

// The root view controller's rotation answers from the creation settings.
class GenericGLViewController {
 public:
  explicit GenericGLViewController(const CreationSettings& settings) : settings_(settings) {}
  bool ShouldAutorotate() const { return settings_.autorotation; }
  // The allowed set (0: all) in the interface's bits: shifted left by one.
  uint32_t SupportedInterfaceOrientations() const;
  // Orientations 1 to 4 answer their allowed bit; others no.
  bool ShouldAutorotateTo(int32_t orientation) const;

 private:
  CreationSettings settings_;
};

// The settings' orientation set with 0 read as all four.
uint32_t AllowedOrientations(uint32_t settingsMask);

}  // namespace zkf
