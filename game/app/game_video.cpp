// The Game's graphics on the shell's window alone, before or without a video driver.
#include "game/app/game_video.h"

#include "engine/core/engine.h"
#include "source/platform/ios/gl_window.h"

namespace {

// The surface the game asks for: RGBA8 colour, 24-bit depth and 8-bit stencil.
constexpr uint32_t kColourRgba8 = 2;
constexpr uint32_t kDepth24 = 2;
constexpr uint32_t kStencil8 = 2;

// The shell's window behind an engine slot; null for an empty slot or another kind of window.
kovo::ios::GLWindow* ShellWindowOf(kovo::video::Window* window) { return dynamic_cast<kovo::ios::GLWindow*>(window); }

}  // namespace

kovo::video::Window* ShellWindowVideo::GetWindow(int index) { return kovo::GetWindow(index); }

void ShellWindowVideo::ResizeWindow(int index, int width, int height) {
  kovo::ios::GLWindow* window = ShellWindowOf(GetWindow(index));
  if (window == nullptr) return;
  kovo::video::WindowDesc desc;
  desc.width = width > 0 ? static_cast<uint32_t>(width) : 0;
  desc.height = height > 0 ? static_cast<uint32_t>(height) : 0;
  desc.colour = kColourRgba8;
  desc.depth = kDepth24;
  desc.stencil = kStencil8;
  m_surfaceMade = window->SetDesc(desc);
}

void ShellWindowVideo::SetWindowColourMode(int index, int mode) {
  kovo::ios::GLWindow* window = ShellWindowOf(GetWindow(index));
  if (window != nullptr && mode >= 0) window->SetPostEffectColour(static_cast<uint32_t>(mode));
}

bool ShellWindowVideo::GetWindowSize(int index, uint32_t* width, uint32_t* height) {
  kovo::video::Window* window = GetWindow(index);
  if (window == nullptr) return false;
  window->GetSize(width, height);
  // Without a drawing surface the window has no size of its own: the screen's stands in.
  kovo::ios::GLWindow* shellWindow = ShellWindowOf(window);
  if ((*width == 0 || *height == 0) && shellWindow != nullptr) shellWindow->GetScreenPixelSize(width, height);
  return true;
}

void ShellWindowVideo::PresentWindow(int index) {
  kovo::video::Window* window = GetWindow(index);
  if (window != nullptr && m_surfaceMade) window->Present();
}

bool ShellWindowVideo::HasCapability(int capability) {
  (void)capability;
  return false;
}

int ShellWindowVideo::GetVersionLevel() { return kVersionLevel; }
void ShellWindowVideo::DisableDriverOption() {}
void ShellWindowVideo::AddShaderDefine(const char* name, const char* value) { (void)name, (void)value; }

bool ShellWindowVideo::CreateRenderTarget(const char* name, const char* format, int width, int height) {
  (void)name, (void)format, (void)width, (void)height;
  return false;
}

void ShellWindowVideo::SetGlobalIdentityMatrix(const char* name) { (void)name; }
void ShellWindowVideo::SetGlobalVector3(const char* name, float x, float y, float z) {
  (void)name, (void)x, (void)y, (void)z;
}

void ShellWindowVideo::ConfigureTextureLoader(int32_t level, uint8_t flag, uint32_t budgetBytes) {
  (void)level, (void)flag, (void)budgetBytes;
}

void ShellWindowVideo::SetTextureStreaming(bool enabled) { m_textureStreaming = enabled; }
bool ShellWindowVideo::IsTextureStreaming() { return m_textureStreaming; }
void ShellWindowVideo::SetTextureStreamingLimits(uint32_t bytes, uint32_t count) { (void)bytes, (void)count; }

void ShellWindowVideo::BeginFrame(int windowIndex) { (void)windowIndex; }
void ShellWindowVideo::EndFrame() {}
void ShellWindowVideo::Finish() {}
void ShellWindowVideo::Shutdown() {}
