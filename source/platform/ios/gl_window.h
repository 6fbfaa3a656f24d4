// The engine's on-screen drawing surface over the host's OpenGL ES context: the drawable
// framebuffer with its multisample, depth and stencil buffers, presenting, orientation, the screen
// render target "default" and three post-effect targets; and the view that forwards touches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "source/platform/host/host.h"
#include "source/platform/ios/shell_window.h"

namespace kovo::video {

class Window;

// The surface description: sizes in pixels (0: the screen's), colour 1 RGB565, 2 RGBA8, 3 RGBA
// half float, 4 RGBA float; depth 1 16-bit, 2 24-bit; stencil 2 8-bit; multisampling 1-4 for up to
// 2, 4, 8 or 16 samples.
struct WindowDesc {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t colour = 0;
  uint32_t depth = 0;
  uint32_t stencil = 0;
  uint32_t multisampling = 0;
};

// The render-target format text of a description, e.g. "T8888 D32 S8".
void MakeWindowFormat(std::string* format, const WindowDesc& desc);

// A render target as the window uses it; the video driver's targets implement it.
class WindowTarget {
 public:
  virtual ~WindowTarget() = default;
  virtual bool Setup(const std::string& name, const std::string& format, uint32_t width, uint32_t height) = 0;
  virtual bool IsCreated() const = 0;
  virtual void Release() = 0;
  virtual const std::string& GetFormat() const = 0;
  virtual const std::string& GetName() const = 0;
  // Screen target: the logical size after orientation, the texture size and its attachments.
  virtual void SetSize(uint32_t width, uint32_t height) = 0;
  virtual void SetTextureSize(uint32_t width, uint32_t height) = 0;
  virtual void SetAttachments(bool colour, bool depth, bool stencil) = 0;
  virtual unsigned GetFramebuffer() const = 0;
};

// The video driver as the window uses it; the OpenGL ES 2.0 driver implements it.
class WindowDriver {
 public:
  virtual ~WindowDriver() = default;
  virtual void InitWithWindow(Window& window) = 0;
  virtual void Finish() = 0;
  virtual bool HasHalfFloatColorBuffer() = 0;
  virtual bool HasFloatColorBuffer() = 0;
  virtual std::shared_ptr<WindowTarget> CreateRenderTarget() = 0;
  // The wrapper of an existing framebuffer (the screen target).
  virtual std::shared_ptr<WindowTarget> WrapFramebuffer(unsigned framebuffer) = 0;
  // Tells the OpenGL state cache of the calling thread which context is now current.
  virtual void OnContextCurrent(void* context) = 0;
  // Disables scissor, depth test and blending through the state cache before a resolve.
  virtual void PrepareResolve() = 0;
};
// The process-wide driver of the windows; null until the driver exists (a plain stand-in serves).
void SetWindowDriver(WindowDriver* driver);
WindowDriver* GetWindowDriver();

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

inline constexpr int kWindowType = 12346;
inline constexpr int kWindowStateUsable = 2;

class Window {
 public:
  Window(host::Host& host, ShellWindow* view, Window* parent);
  virtual ~Window();

  virtual int GetType() const { return kWindowType; }
  virtual SurfaceContext* GetContext();
  virtual SurfaceContext* CreateSharedContext();
  virtual bool MakeContextCurrent(SurfaceContext* context);
  virtual void DestroySharedContext(SurfaceContext* context);
  virtual int Present();
  virtual int GetState() const { return m_state; }
  virtual bool SetDesc(const WindowDesc& desc);
  virtual void ReleaseTargets();
  virtual WindowDesc GetDesc() const { return m_desc; }
  virtual void SetOrientation(int orientation);
  virtual int GetOrientation() const { return m_orientation; }
  virtual void GetSize(uint32_t* width, uint32_t* height) const;
  virtual void GetScreenPixelSize(uint32_t* width, uint32_t* height) const;
  virtual std::shared_ptr<WindowTarget> GetDefaultRenderTarget() const { return m_screenTarget; }
  virtual std::shared_ptr<WindowTarget> CreateCompatibleTarget();
  virtual std::shared_ptr<WindowTarget>& GetPostEffectTarget(int index, int samples);
  virtual std::shared_ptr<WindowTarget> GetPostEffectTargetIfCreated(int index) const;
  virtual bool IsInFrame() const { return m_inFrame; }
  virtual void SetInFrame(bool inFrame) { m_inFrame = inFrame; }
  virtual bool MakeCurrent();
  virtual void Destroy();

  int GetAPIVersion() const { return m_context != nullptr ? m_context->apiVersion : 2; }
  float GetContentScale() const;
  bool SetupSurface(ShellWindow* view, SurfaceContext* context, const WindowDesc& desc);
  void SetPostEffectColour(uint32_t colour) { m_postEffectColour = colour; }
  // The framebuffer the frame draws into (the multisample one when multisampling).
  unsigned GetRenderFramebuffer() const;

 private:
  SurfaceContext* CreateContextRecord(Window* share);
  void DestroyContextRecord(SurfaceContext* record);
  void* Proc(const char* name) { return m_host.GetProcAddress(name); }

  host::Host& m_host;
  uint32_t m_postEffectColour = 0;
  SurfaceContext* m_context = nullptr;
  int m_state = kWindowStateUsable;
  WindowDesc m_desc;
  int m_orientation = 0;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  std::shared_ptr<WindowTarget> m_screenTarget;
  std::shared_ptr<WindowTarget> m_postEffectTargets[3];
  std::shared_ptr<WindowTarget> m_noTarget;
  bool m_inFrame = false;
  Window* m_parent;
  ShellWindow* m_view;
};

}  // namespace kovo::video

// One touch as the view receives it: position in points.
struct ViewTouch {
  int id = 0;
  kovo::host::TouchPhase phase = kovo::host::TouchPhase::Began;
  float x = 0.0f;
  float y = 0.0f;
};

// The game's view: receives touches and the keyboard's notifications.
class EAGLView {
 public:
  EAGLView(float width, float height);
  ~EAGLView();
  static EAGLView* sharedInstance();

  // Scales each touch to pixels by the main window's content scale and hands it to RouteTouch.
  void touchesChangedWithEvent(const std::vector<ViewTouch>& touches);
  void keyboardWillShow() {}
  void keyboardWillHide();
  bool shouldAutorotate() const { return true; }
  int supportedInterfaceOrientations() const { return 30; }

  float width;
  float height;
  float contentScaleFactor = 1.0f;
  bool multipleTouchEnabled = false;
  bool exclusiveTouch = false;
  bool opaque = false;
};
