#pragma once

// Render targets: named framebuffers the engine draws into. The wrapper adopts an existing
// framebuffer (the window's screen target "default"); GLES20RenderTarget builds its own from a
// format string ("T8888 D24 S8 A4": colour textures, depth, stencil, multisampling).

#include <cstdint>
#include <memory>
#include <string>

#include <pugixml.hpp>

#include "engine/core/interned_string.h"
#include "engine/video/texture.h"

namespace kovo::video {

struct RenderTargetSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const RenderTargetSize&) const = default;
};

// A parsed format string.
struct RenderTargetFormat {
  static constexpr int kMaxColors = 4;
  int colorCount = 0;
  uint32_t colorFormats[kMaxColors] = {};  // TextureFormat codes, attachment order
  uint32_t multisampleColorFormat = 0;     // renderbuffer format of the last colour (ES 3 sizes)
  uint32_t multisampleColorFormatES2 = 0;  // the same on ES 2 (RGBA8 or RGB565)
  int depthBits = 0;                       // 0, 16 or 24
  bool stencil = false;
  int samples = 0;  // 0, 2, 4, 8 or 16
};

// Parses a format string; an empty one stands for "T565 D16". False, with a reason, for a T, D, S
// or A token whose rest is not known, for more than four colour tokens, or for a text that names
// no colour, depth or stencil attachment (tokens of other letters alone, such as "26").
bool ParseRenderTargetFormat(const char* text, RenderTargetFormat* format, std::string* error);

// The description element of a target, read into values (all attributes optional).
struct RenderTargetDesc {
  String name;
  String format;
  uint32_t width = 0;
  uint32_t height = 0;
  double screenRatio = 0.0;  // applied when above 2.220446049250313e-16; negative ratios are refused
  bool clearColor = true;
  bool clearDepth = true;
  uint32_t color = 0;  // 0xAARRGGBB
};
// False when "version" is present and not 100, or when a value is malformed (error says which).
bool ReadRenderTargetDesc(const pugi::xml_node& element, RenderTargetDesc* desc, std::string* error);

// A named framebuffer the engine draws into.
class RenderTarget {
 public:
  virtual ~RenderTarget() = default;
  // Reads and applies a description element; false when it is skipped or creation failed.
  virtual bool Load(const pugi::xml_node& element) = 0;
  virtual bool Setup(const String& name, const String& format, RenderTargetSize size) = 0;
  virtual bool IsCreated() const = 0;
  virtual void Release() = 0;
  virtual void Unload() = 0;
  virtual const String& GetName() const = 0;
  virtual TexturePtr GetColorTexture() = 0;
  virtual void ReplaceColorTexture(const TexturePtr& texture) = 0;
  virtual int GetColorTextureCount() const = 0;
  virtual TexturePtr GetColorTextureAt(int index) const = 0;
  virtual void SetColorTexture(int index, const TexturePtr& texture) = 0;
  virtual TexturePtr GetDepthTexture() const = 0;
  virtual const String& GetFormat() const = 0;
  virtual bool HasColor() const = 0;
  virtual bool HasDepth() const = 0;
  virtual bool HasStencil() const = 0;
  virtual void SetClearColor(const float rgba[4]) = 0;
  virtual const float* GetClearColor() const = 0;
  virtual void SetClearDepthEnabled(bool enabled) = 0;
  virtual bool IsClearDepthEnabled() const = 0;
  virtual void SetClearColorEnabled(bool enabled) = 0;
  virtual bool IsClearColorEnabled() const = 0;
  virtual void SetClearEachFrame(bool enabled) = 0;
  virtual bool GetClearEachFrame() const = 0;
  virtual RenderTargetSize GetSize() const = 0;
  virtual RenderTargetSize GetTextureSize() const = 0;
  virtual void SetScissorEnabled(bool enabled) = 0;
  virtual bool IsScissorEnabled() const = 0;
  virtual void SetScissorRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
  virtual void GetScissorRect(int32_t rect[4]) const = 0;
  virtual bool ReadDescription(const pugi::xml_node& element) = 0;
  // Makes the target the framebuffer drawn into; false when it has no framebuffer to bind.
  virtual bool Bind() = 0;
  virtual void OnBeginFrame() = 0;
  virtual uint32_t GetFramebuffer() const = 0;
  // Why the last Setup failed; empty after a success.
  virtual const std::string& GetLastError() const = 0;
};

using RenderTargetPtr = std::shared_ptr<RenderTarget>;

// Whether off-screen targets get exactly their size (else power-of-two textures); off at start.
void SetExactRenderTargetSize(bool exact);
bool GetExactRenderTargetSize();

// A target over a framebuffer that already exists (the screen).
class GLES20RenderTargetWrapper : public RenderTarget {
 public:
  GLES20RenderTargetWrapper();
  ~GLES20RenderTargetWrapper() override;

  bool Load(const pugi::xml_node& element) override;
  bool Setup(const String& name, const String& format, RenderTargetSize size) override;
  bool IsCreated() const override { return m_hasColor; }
  void Release() override;
  void Unload() override { m_dirty = true; }
  const String& GetName() const override { return m_name; }
  TexturePtr GetColorTexture() override { return m_colorTextures[0]; }
  void ReplaceColorTexture(const TexturePtr&) override {}
  int GetColorTextureCount() const override;
  TexturePtr GetColorTextureAt(int index) const override;
  void SetColorTexture(int, const TexturePtr&) override {}
  TexturePtr GetDepthTexture() const override { return m_depthTexture; }
  const String& GetFormat() const override { return m_format; }
  bool HasColor() const override { return m_hasColor; }
  bool HasDepth() const override { return m_hasDepth; }
  bool HasStencil() const override { return m_hasStencil; }
  void SetClearColor(const float rgba[4]) override;
  const float* GetClearColor() const override { return m_clearColor; }
  void SetClearDepthEnabled(bool enabled) override { m_clearDepth = enabled; }
  bool IsClearDepthEnabled() const override { return m_clearDepth; }
  void SetClearColorEnabled(bool enabled) override { m_clearColorEnabled = enabled; }
  bool IsClearColorEnabled() const override { return m_clearColorEnabled; }
  void SetClearEachFrame(bool enabled) override { m_clearEachFrame = enabled; }
  bool GetClearEachFrame() const override { return m_clearEachFrame; }
  RenderTargetSize GetSize() const override { return m_size; }
  RenderTargetSize GetTextureSize() const override { return m_textureSize; }
  void SetScissorEnabled(bool enabled) override { m_scissorEnabled = enabled; }
  bool IsScissorEnabled() const override { return m_scissorEnabled; }
  void SetScissorRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
  void GetScissorRect(int32_t rect[4]) const override;
  bool ReadDescription(const pugi::xml_node& element) override;
  bool Bind() override;
  void OnBeginFrame() override;
  uint32_t GetFramebuffer() const override { return m_framebuffer; }
  const std::string& GetLastError() const override { return m_lastError; }

  void SetFramebuffer(uint32_t framebuffer) { m_framebuffer = framebuffer; }
  void SetTextureSize(RenderTargetSize size) { m_textureSize = size; }
  // Stores the logical size and grows the texture size to it.
  void SetSize(RenderTargetSize size);
  void SetAttachments(bool color, bool depth, bool stencil);
  // Clear again whenever drawing switches back to this target from another framebuffer (off: a
  // target is cleared once per frame, at its first bind).
  void SetClearOnRebind(bool enabled) { m_clearOnRebind = enabled; }
  // Clears the target now (binds it, clears, restores the binding).
  void Clear();
  bool IsDirty() const { return m_dirty; }
  uint32_t GetFrameStamp() const { return m_frameStamp; }
  // The scissor rectangle in OpenGL window coordinates: left, bottom, width, height.
  void GetScissorBox(int32_t box[4]) const;
  // The orientation used for the scissor box: the window's for the screen target, else 0.
  void SetIsScreenTarget(bool screen) { m_isScreenTarget = screen; }

 protected:
  void DoClear();
  void RunBind();
  void RunClear();

  uint32_t m_framebuffer = 0;
  bool m_dirty = true;
  String m_name;
  String m_format;
  RenderTargetSize m_size;
  RenderTargetSize m_textureSize;
  float m_clearColor[4] = {0, 0, 0, 0};
  bool m_clearColorEnabled = true;
  bool m_clearDepth = true;
  bool m_clearEachFrame = false;
  bool m_clearOnRebind = false;
  bool m_hasColor = true;
  bool m_hasDepth = true;
  bool m_hasStencil = false;
  TexturePtr m_colorTextures[4];
  TexturePtr m_depthTexture;
  int32_t m_scissor[4] = {0, 0, 0, 0};
  bool m_scissorEnabled = false;
  uint32_t m_frameStamp = 0;
  uint32_t m_multisampleFramebuffer = 0;
  bool m_resolved = true;
  bool m_isScreenTarget = false;
  std::string m_lastError;
};

// An off-screen target built from a format string.
class GLES20RenderTarget : public GLES20RenderTargetWrapper {
 public:
  GLES20RenderTarget();
  ~GLES20RenderTarget() override;

  // Resolves zero sizes from the window, picks the texture size and builds the framebuffer; false
  // (with the target released and GetLastError set) when the format or the framebuffer fails.
  bool Setup(const String& name, const String& format, RenderTargetSize size) override;
  bool IsCreated() const override { return m_colorTextures[0] != nullptr && m_framebuffer != 0; }
  void Release() override;
  void Unload() override;
  TexturePtr GetColorTexture() override;
  void ReplaceColorTexture(const TexturePtr& texture) override;
  void SetColorTexture(int index, const TexturePtr& texture) override;
  bool Bind() override;

  uint32_t GetMultisampleFramebuffer() const { return m_multisampleFramebuffer; }
  // Resolves created by GetColorTexture since construction (for statistics and tests).
  uint32_t GetResolveCount() const { return m_resolveCount; }
  uint32_t GetStencilRenderbuffer() const { return m_stencilRenderbuffer; }
  uint32_t GetDepthRenderbuffer() const { return m_depthRenderbuffer; }
  uint32_t GetColorRenderbuffer() const { return m_colorRenderbuffer; }

 private:
  bool RunCreate();
  void RunUnload();
  void RunSetColorTexture(int index, const TexturePtr& texture);
  bool Fail(const std::string& reason);

  uint32_t m_colorRenderbuffer = 0;
  uint32_t m_depthRenderbuffer = 0;
  uint32_t m_stencilRenderbuffer = 0;
  uint32_t m_resolveCount = 0;
};

}  // namespace kovo::video
