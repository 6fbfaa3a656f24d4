#pragma once

// Texture objects as the render targets and the draw path see them: the pixel-format codes, and
// the interface of a texture created empty in one of them and filled by its creator.

#include <cstdint>
#include <memory>

#include "engine/core/interned_string.h"

namespace kovo::video {

enum TextureFormat : uint8_t {
  kTexRGBA4444 = 0,
  kTexRGBA5551 = 1,
  kTexRGBA8888 = 2,
  kTexRGB565 = 3,
  kTexRGB888 = 4,
  kTexI8 = 5,
  kTexA8 = 6,
  kTexAI88 = 7,
  kTexPVRTC2 = 8,
  kTexPVRTC4 = 9,
  kTexETC = 10,
  kTexDXT1 = 11,
  kTexDXT3 = 12,
  kTexDXT5 = 13,
  kTexDepthHalf = 14,
  kTexDepthFull = 15,
  kTexDepthStencil = 16,
  kTexRGBA32F = 17,
  kTexRGB32F = 18,
  kTexRG32F = 19,
  kTexR32F = 20,
  kTexI32F = 21,
  kTexA32F = 22,
  kTexRGBA16F = 23,
  kTexRGB16F = 24,
  kTexRG16F = 25,
  kTexR16F = 26,
  kTexI16F = 27,
  kTexA16F = 28,
  kTextureFormatCount = 45
};

// The statistics name of a format ("RGBA_4444" ...); "" for codes without one.
const char* GetTextureFormatName(uint32_t format);

// A texture held by shared pointer.
class Texture {
 public:
  virtual ~Texture() = default;
  // An empty texture of the format and size with OpenGL storage; false when it cannot be made.
  virtual bool Create(const String& name, uint32_t format, int32_t width, int32_t height) = 0;
  // Releases the OpenGL texture of an unloadable texture.
  virtual void Unload() = 0;
  virtual void Release() = 0;
  virtual uint32_t GetGLName() const = 0;
  virtual int32_t GetWidth() const = 0;
  virtual int32_t GetHeight() const = 0;
  virtual uint32_t GetFormat() const = 0;
  virtual void SetUnloadable(bool unloadable) = 0;
  virtual bool IsUnloadable() const = 0;
  virtual const String& GetName() const = 0;
};

using TexturePtr = std::shared_ptr<Texture>;

// A new empty texture object from the current driver's factory; empty without a driver.
TexturePtr CreateTexture();

}  // namespace kovo::video
