// The engine's on-screen drawing surface over the host's OpenGL ES context (the platform's
// implementation of the video driver's window): the drawable framebuffer with its multisample,
// depth and stencil buffers, presenting, orientation, the screen render target "default" and three
// post-effect targets; and the view that forwards touches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/video/render_target.h"
#include "engine/video/window.h"
#include "host/host.h"
#include "source/platform/ios/shell_window.h"

class EAGLView;
class EAGLViewController;

namespace kovo::video {

// The render-target format text of a description, e.g. "T8888 D32 S8".
void MakeWindowFormat(std::string* format, const WindowDesc& desc);

// One OpenGL ES context with the buffers of its surface.
struct SurfaceContext {
  host::GlContext* context = nullptr;
  EAGLView* view = nullptr;
  int apiVersion = 2;
  unsigned drawableFramebuffer = 0;
  unsigned multisampleFramebuffer = 0;
  unsigned depthRenderbuffer = 0;
  unsigned colourRenderbuffer = 0;  // the host's drawable holds the colour; kept 0 here
  unsigned multisampleColourRenderbuffer = 0;
  unsigned stencilRenderbuffer = 0;
  int sampleCount = 0;
  bool discardFramebuffer = false;
  bool stencil8 = false;
  bool packedDepthStencil = false;
  bool depth24 = false;
  bool shared = false;  // a worker's context: no surface of its own
};

}  // namespace kovo::video

namespace kovo::ios {

inline constexpr int kWindowType = 12346;
inline constexpr int kWindowStateUsable = video::kWindowStateCreated;

// The engine's window on this platform: the host's OpenGL ES context and drawable, presented by
// the host. The current video driver (when there is one) makes the render targets and is told of
// new surfaces; the OpenGL state cache of each thread learns which context is current.
class GLWindow : public video::Window {
 public:
  GLWindow(host::Host& host, ShellWindow* view, GLWindow* parent);
  ~GLWindow() override;
  GLWindow(const GLWindow&) = delete;
  GLWindow& operator=(const GLWindow&) = delete;

  // The video driver's view of the window.
  int GetState() const override { return m_state; }
  bool IsInFrame() const override { return m_inFrame; }
  void SetInFrame(bool inFrame) override { m_inFrame = inFrame; }
  bool MakeCurrent() override;
  // The host's context (what the state caches record); null without a context.
  void* GetContextHandle() const override { return m_context != nullptr ? m_context->context : nullptr; }
  int GetAPIVersion() const override { return m_context != nullptr ? m_context->apiVersion : 2; }
  void GetSize(uint32_t* width, uint32_t* height) const override;
  int GetOrientation() const override { return m_orientation; }
  const video::RenderTargetPtr& GetDefaultRenderTarget() const override { return m_screenTarget; }
  // Index 0-2; any other index (or an unusable window) gives an empty slot and touches none.
  video::RenderTargetPtr& GetPostEffectTarget(int index, int samples) override;
  video::RenderTargetPtr GetPostEffectTargetIfCreated(int index) const override;
  int Present() override;

  // The shell's own operations.
  virtual int GetType() const { return kWindowType; }
  virtual video::SurfaceContext* GetContext();
  virtual video::SurfaceContext* CreateSharedContext();
  virtual bool MakeContextCurrent(video::SurfaceContext* context);
  virtual void DestroySharedContext(video::SurfaceContext* context);
  // Builds context, surface and screen target; false when the description is refused or the
  // surface could not be made.
  virtual bool SetDesc(const video::WindowDesc& desc);
  virtual void ReleaseTargets();
  video::WindowDesc GetDesc() const override { return m_desc; }
  virtual void SetOrientation(int orientation);
  virtual void GetScreenPixelSize(uint32_t* width, uint32_t* height) const;
  virtual video::RenderTargetPtr CreateCompatibleTarget();
  virtual void Destroy();

  float GetContentScale() const;
  bool SetupSurface(ShellWindow* view, video::SurfaceContext* context, const video::WindowDesc& desc);
  void SetPostEffectColour(uint32_t colour) { m_postEffectColour = colour; }
  uint32_t GetPostEffectColour() const { return m_postEffectColour; }
  // The framebuffer the frame draws into (the multisample one when multisampling).
  unsigned GetRenderFramebuffer() const;
  // The screen target "default" with its wrapper's own operations; null before the first surface.
  video::GLES20RenderTargetWrapper* GetScreenTarget() const { return m_screenWrapper; }

 private:
  video::SurfaceContext* CreateContextRecord(GLWindow* share);
  void DestroyContextRecord(video::SurfaceContext* record);
  // Tells the calling thread's state cache that the window's context is current and reads back
  // the state the surface set-up's direct OpenGL calls left.
  void SyncStateCache();
  void* Proc(const char* name) { return m_host.GetProcAddress(name); }

  host::Host& m_host;
  uint32_t m_postEffectColour = 0;
  video::SurfaceContext* m_context = nullptr;
  int m_state = kWindowStateUsable;
  video::WindowDesc m_desc;
  int m_orientation = 0;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  video::RenderTargetPtr m_screenTarget;
  video::GLES20RenderTargetWrapper* m_screenWrapper = nullptr;  // the same object as m_screenTarget
  video::RenderTargetPtr m_postEffectTargets[3];
  video::RenderTargetPtr m_noTarget;
  bool m_inFrame = false;
  GLWindow* m_parent;
  ShellWindow* m_view;
};

}  // namespace kovo::ios

// One touch as the view receives it: position in points.
struct ViewTouch {
  int id = 0;
  kovo::host::TouchPhase phase = kovo::host::TouchPhase::Began;
  float x = 0.0f;
  float y = 0.0f;
};

// The game's view: receives touches and the keyboard's notifications. Its window, which made it,
// hands it the view controller its touches go to and the window itself, whose content scale turns
// points into pixels; either may be null.
class EAGLView {
 public:
  EAGLView(float width, float height, EAGLViewController* controller, const kovo::ios::GLWindow* window);
  ~EAGLView();
  static EAGLView* sharedInstance();

  // Scales each touch to pixels by the main window's content scale and hands it to RouteTouch.
  void touchesChangedWithEvent(const std::vector<ViewTouch>& touches);
  void keyboardWillShow() {}
  void keyboardWillHide();
  bool shouldAutorotate() const { return true; }
  int supportedInterfaceOrientations() const { return 30; }
  // The window whose content scale turns points into pixels; may be null.
  const kovo::ios::GLWindow* GetWindow() const { return m_window; }

  float width;
  float height;
  float contentScaleFactor = 1.0f;
  bool multipleTouchEnabled = false;
  bool exclusiveTouch = false;
  bool opaque = false;

 private:
  EAGLViewController* m_controller;
  const kovo::ios::GLWindow* m_window;
};
