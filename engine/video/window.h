#pragma once

// The engine's window as the video driver sees it: the drawing surface with its OpenGL ES context,
// its screen render target "default" and three post-effect targets. The platform layer implements
// it; the driver holds the current one.

#include <cstdint>
#include <memory>

#include "engine/video/render_target.h"

namespace kovo::video {

inline constexpr int kWindowStateCreated = 2;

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

class Window {
 public:
  virtual ~Window() = default;
  // 2 once the surface and its context exist.
  virtual int GetState() const = 0;
  virtual bool IsInFrame() const = 0;
  virtual void SetInFrame(bool inFrame) = 0;
  // Makes the window's context current on the calling thread; false when it cannot.
  virtual bool MakeCurrent() = 0;
  // The context handle the state cache records.
  virtual void* GetContextHandle() const = 0;
  // 3 for an OpenGL ES 3 context, else 2.
  virtual int GetAPIVersion() const = 0;
  // The surface description the window was built with.
  virtual WindowDesc GetDesc() const = 0;
  // The current size in pixels after orientation.
  virtual void GetSize(uint32_t* width, uint32_t* height) const = 0;
  // 0 to 3, quarter turns of the display.
  virtual int GetOrientation() const = 0;
  virtual const RenderTargetPtr& GetDefaultRenderTarget() const = 0;
  // Post-effect buffer 0-2, created on first request with the sample count.
  virtual RenderTargetPtr& GetPostEffectTarget(int index, int samples) = 0;
  // The buffer when it was created, else empty.
  virtual RenderTargetPtr GetPostEffectTargetIfCreated(int index) const = 0;
  // Presents the frame; 0 on success.
  virtual int Present() = 0;
};

}  // namespace kovo::video
