#pragma once

// Textures as the loader, materials and the draw path use them: a loadable resource read from an
// image file through its owned stream, or created empty, or wrapping a GL texture made elsewhere,
// with its own sampling settings, streaming state and memory estimate.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/stream/resource.h"
#include "engine/video/texture.h"
#include "engine/video/texture_types.h"

namespace kovo::video {

// The state of a texture that two texture objects exchange in Swap.
struct TextureState {
  uint8_t format = kTexRGBA4444;
  bool streamable = true;
  bool unloadable = false;
  bool hasMipmaps = false;
  bool isCubeMap = false;
  bool hasAlpha = false;
  bool mipmapping = true;
  uint8_t wrapS = CLAMP;
  uint8_t wrapT = CLAMP;
  uint8_t filter = BILINEAR;
  uint32_t anisotropy = 0;
  uint32_t maxLevel = 255;  // 255: not set
  uint32_t lod = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t lod0Width = 0;
  int32_t lod0Height = 0;
  ImageType imageKind = ImageType::Unknown;
  // Values last given to GL; 255 means unknown.
  uint8_t appliedWrapS = 255;
  uint8_t appliedWrapT = 255;
  uint8_t appliedFilter = 255;
  uint8_t appliedMip = 0;
  uint32_t appliedAnisotropy = 0;
  uint32_t appliedMaxLevel = 255;
  bool nonPowerOfTwo = false;
  bool forceNearest = false;
  uint32_t glName = 0;
  uint32_t memorySize = 0;
  uint32_t glInternalFormat = 0;
};

class TextureResource;
using TextureResourcePtr = std::shared_ptr<TextureResource>;

// A texture resource: the operations every texture answers, over the state above.
class TextureResource : public Texture, public Resource {
 public:
  const String& GetName() const override { return name_; }

  // Resource: SetStream recognises the image and reads its header; Load uploads from the LOD on.
  // Unload (of both bases) releases an unloadable loaded texture and keeps the stream for a
  // later Load.
  void Unload() override = 0;

  // "8888", "888", "565", "4444" or "8" (the whole text), then Create; false for any other text.
  virtual bool CreateByFormatName(const String& name, const char* formatText, int32_t width, int32_t height) = 0;
  virtual bool CreateDepth(const String& name, int32_t width, int32_t height) = 0;
  virtual bool IsFormatSupported(uint32_t format) = 0;
  // Fills one whole level of a created texture (null pixels allocate it).
  virtual bool UploadLevel(uint32_t level, const void* pixels) = 0;
  // Fills a rectangle of level 0 of a created texture.
  virtual bool UploadRegion(uint32_t level, const void* pixels, int32_t x, int32_t y, int32_t width,
                            int32_t height) = 0;
  virtual uint32_t GetMemorySize() const { return state_.memorySize; }
  // Estimate of the bytes the texture takes when loaded from that level.
  virtual uint32_t GetMemorySizeAtLod(uint32_t lod) = 0;
  // Raw bytes of one level of a PVR version 3 file.
  virtual bool ReadLevelData(std::vector<uint8_t>* bytes, uint32_t level) = 0;
  // Exchanges the whole state of two textures (not their use marks or GL-name ownership).
  virtual void Swap(const TextureResourcePtr& other) = 0;
  // Adopts a GL texture made elsewhere without owning it.
  virtual void WrapGLTexture(uint32_t glName, int32_t width, int32_t height) = 0;
  // Marks use in the current driver frame.
  virtual void Touch(uint32_t unit) = 0;

  void SetLod(uint32_t lod) { state_.lod = lod; }

  // Texture interface.
  uint32_t GetGLName() const override { return state_.glName; }
  int32_t GetWidth() const override { return state_.width; }
  int32_t GetHeight() const override { return state_.height; }
  uint32_t GetFormat() const override { return state_.format; }
  void SetUnloadable(bool unloadable) override { state_.unloadable = unloadable; }
  bool IsUnloadable() const override { return state_.unloadable; }

  const TextureState& GetState() const { return state_; }
  bool IsStreamable() const { return state_.streamable; }
  void SetStreamable(bool streamable) { state_.streamable = streamable; }
  bool HasMipmaps() const { return state_.hasMipmaps; }
  bool IsCubeMap() const { return state_.isCubeMap; }
  bool HasAlpha() const { return state_.hasAlpha; }
  bool IsMipmapping() const { return state_.mipmapping; }
  void SetMipmapping(bool mipmapping) { state_.mipmapping = mipmapping; }
  uint8_t GetWrapS() const { return state_.wrapS; }
  uint8_t GetWrapT() const { return state_.wrapT; }
  void SetWrap(uint8_t wrapS, uint8_t wrapT) { state_.wrapS = wrapS, state_.wrapT = wrapT; }
  uint8_t GetFilter() const { return state_.filter; }
  void SetFilter(uint8_t filter) { state_.filter = filter; }
  uint32_t GetAnisotropy() const { return state_.anisotropy; }
  void SetAnisotropy(uint32_t anisotropy) { state_.anisotropy = anisotropy; }
  uint32_t GetMaxLevel() const { return state_.maxLevel; }
  void SetMaxLevel(uint32_t maxLevel) { state_.maxLevel = maxLevel; }
  uint32_t GetLod() const { return state_.lod; }
  int32_t GetLod0Width() const { return state_.lod0Width; }
  int32_t GetLod0Height() const { return state_.lod0Height; }
  ImageType GetImageKind() const { return state_.imageKind; }
  int32_t GetLastUsedFrame() const { return lastUsedFrame_; }
  void SetLastUsedFrame(int32_t frame) { lastUsedFrame_ = frame; }
  float GetViewDistance() const { return viewDistance_; }
  void SetViewDistance(float distance) { viewDistance_ = distance; }
  // The draw path lowers the view distance to that of each object drawn with the texture.
  void LowerViewDistance(float distance) {
    if (distance < viewDistance_) viewDistance_ = distance;
  }

 protected:
  TextureState state_;
  int32_t lastUsedFrame_ = 0;
  float viewDistance_ = 100000000.0f;
  bool ownsGLName_ = true;
};

// A new texture object; the OpenGL ES one (GLES20TextureResource).
TextureResourcePtr CreateTextureResource();

}  // namespace kovo::video
