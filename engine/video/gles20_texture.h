#pragma once

// The OpenGL ES texture behind created textures (render-target attachments and textures filled by
// their creator): storage of one of the creatable formats, unloading and release.

#include "engine/video/texture.h"

namespace kovo::video {

class GLES20Texture : public Texture {
 public:
  GLES20Texture() = default;
  ~GLES20Texture() override;

  bool Create(const String& name, uint32_t format, int32_t width, int32_t height) override;
  void Unload() override;
  void Release() override;
  uint32_t GetGLName() const override { return m_glName; }
  int32_t GetWidth() const override { return m_width; }
  int32_t GetHeight() const override { return m_height; }
  uint32_t GetFormat() const override { return m_format; }
  void SetUnloadable(bool unloadable) override { m_unloadable = unloadable; }
  bool IsUnloadable() const override { return m_unloadable; }
  const String& GetName() const override { return m_name; }
  bool IsLoaded() const { return m_loaded; }
  uint32_t GetMemorySize() const { return m_memorySize; }

 private:
  String m_name;
  uint32_t m_glName = 0;
  uint32_t m_format = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  uint32_t m_memorySize = 0;
  bool m_loaded = false;
  bool m_unloadable = false;
  bool m_forceNearest = false;
};

// The OpenGL internal format, pixel format and type a created texture of the format uses on the
// current context version; false for formats without one.
bool GetTextureFormatTriple(uint32_t format, uint32_t* internalFormat, uint32_t* pixelFormat, uint32_t* type);

}  // namespace kovo::video
