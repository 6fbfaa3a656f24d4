#pragma once

// The OpenGL ES texture: reads PVR, DDS and the image library's files through its stream and
// uploads them from its LOD on (decoding PVRTC, ETC1, DXT and masked pixels in software where the
// GPU lacks the format), creates empty textures of every creatable format, and applies its
// sampling settings lazily when bound.

#include "engine/video/image_file.h"
#include "engine/video/texture_resource.h"

namespace kovo::video {

class GLStateCache;

class GLES20TextureResource final : public TextureResource {
 public:
  GLES20TextureResource();
  ~GLES20TextureResource() override;

  bool SetStream(stream::IStream* stream) override;
  bool Load() override;
  void Unload() override;
  void Release() override;

  bool Create(const String& name, uint32_t format, int32_t width, int32_t height) override;
  bool CreateByFormatName(const String& name, const char* formatText, int32_t width, int32_t height) override;
  bool CreateDepth(const String& name, int32_t width, int32_t height) override;
  bool IsFormatSupported(uint32_t format) override;
  bool UploadLevel(uint32_t level, const void* pixels) override;
  bool UploadRegion(uint32_t level, const void* pixels, int32_t x, int32_t y, int32_t width, int32_t height) override;
  uint32_t GetMemorySizeAtLod(uint32_t lod) override;
  bool ReadLevelData(std::vector<uint8_t>* bytes, uint32_t level) override;
  void Swap(const TextureResourcePtr& other) override;
  void WrapGLTexture(uint32_t glName, int32_t width, int32_t height) override;
  void Touch(uint32_t unit) override;

  // Makes the texture current on a unit of the calling thread's cache and applies its sampling
  // settings; loads it first when it is not loaded, unless an earlier load of the same stream failed.
  static void Bind(GLES20TextureResource* texture, GLStateCache& cache, uint32_t unit);

  // True once a Load of the current stream failed; Bind then no longer retries (cleared by
  // SetStream).
  bool HasLoadFailed() const { return loadFailed_; }

  // Re-reads the device capabilities the texture code uses, leaving out the given Capability bits
  // (to exercise the software decoders on a GPU that has the formats).
  static void ReloadCapabilities(uint32_t withoutCapabilities);

 private:
  bool UploadContainer(GLStateCache& cache, const uint8_t* bytes, size_t length);
  bool UploadDecoded(GLStateCache& cache, const uint8_t* bytes, size_t length);
  void ResetAppliedState();
  void FinishUpload(GLStateCache& cache);

  ImageLayout layout_;  // header of a PVR or DDS image, from SetStream
  bool loadFailed_ = false;
};

}  // namespace kovo::video
