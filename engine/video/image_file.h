#pragma once

// Image files as the textures read them, without OpenGL: recognition by content, the headers of
// the level containers (PVR versions 2 and 3, DDS) checked against the file's real length, the
// byte layout of their levels, and decoding of everything else (TGA, BMP, PNG, JPEG, PSD) to
// 8-bit pixels. Every size read from a file is checked before it is used.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/video/texture_types.h"

namespace kovo::video {

// Largest side accepted from any image file; the texture code lowers it to the device's
// GL_MAX_TEXTURE_SIZE once it knows it.
constexpr int32_t kDefaultMaxTextureSize = 8192;
void SetMaxImageSize(int32_t side);
int32_t GetMaxImageSize();

// Kind of the image held in bytes; Unknown when no test passes. Never reads past length.
ImageType DetectImageType(const uint8_t* bytes, size_t length);

// How the bytes of a container level reach OpenGL.
enum class PixelSource : uint8_t {
  Raw,     // as stored, in the format's own layout
  Masked,  // DDS uncompressed pixels described by bit masks, converted to RGBA8888
};

// The checked description of a level container (PVR or DDS).
struct ImageLayout {
  ImageType type = ImageType::Unknown;
  TextureFormat format = kTexRGBA4444;
  PixelSource source = PixelSource::Raw;
  bool hasAlpha = false;
  bool isCubeMap = false;
  int32_t width = 0;   // level 0
  int32_t height = 0;  // level 0
  uint32_t levels = 1;  // level 0 included, at most the full chain
  uint32_t faces = 1;   // 1 or 6
  uint64_t dataOffset = 0;
  uint64_t fileLength = 0;
  // Masked pixels: bytes per pixel and the channel masks (red, green, blue, alpha).
  uint32_t maskedBytes = 0;
  uint32_t masks[4] = {0, 0, 0, 0};
  bool luminance = false;  // the red mask holds grey, copied to all three colours
};

constexpr size_t kPvrHeaderSize = 52;
constexpr uint32_t kPvr3Version = 0x03525650;

// Reads and checks a PVR version 2 or 3 header against the whole file. False, with the reason in
// error, for a short file, a side of 0 or above the maximum, a level count the sides cannot have,
// a face count other than 1 or 6 (6 needs square sides), metadata past the end, or a pixel format
// the textures cannot show.
bool ReadPvrHeader(const uint8_t* bytes, size_t length, ImageLayout* layout, const char** error);
// Same for a DDS file (uncompressed RGB, luminance or alpha pixels, kTexDXT1, kTexDXT3, kTexDXT5).
bool ReadDdsHeader(const uint8_t* bytes, size_t length, ImageLayout* layout, const char** error);

// Highest first level a container with that many levels below level 0 may be loaded from: two
// levels are always loaded from a mipmapped file.
uint32_t ClampLod(uint32_t lod, uint32_t extraLevels);
// Side of a level: max(side >> level, 1).
int32_t LevelSide(int32_t side, uint32_t level);
// Bytes of one face of a level of the layout; compressed sides round up to whole blocks.
uint64_t GetFaceByteSize(const ImageLayout& layout, int32_t width, int32_t height);
// Bytes of one level of a format as OpenGL takes it (the format's own layout), 0 for formats
// without one; compressed sides round up to whole blocks.
uint64_t GetLevelByteSize(TextureFormat format, int32_t width, int32_t height);

// Where one face of one level lies in the file.
struct FaceSpan {
  uint64_t offset = 0;
  uint64_t size = 0;
};
// The spans of every face of every level in storage order (level after level, faces inside),
// stopping before the first level whose faces do not all lie inside the file; the number of
// whole levels is spans.size() / faces.
std::vector<FaceSpan> LayoutFaces(const ImageLayout& layout);

// Decodes one face of a level to RGBA8888 (rgba resized to width * height * 4): PVRTC, ETC1,
// DXT and masked pixels. False for other formats, an empty size, no source, or a source shorter
// than the face needs.
bool DecodeToRgba(const ImageLayout& layout, const uint8_t* source, uint64_t sourceSize, int32_t width,
                  int32_t height, std::vector<uint8_t>* rgba);

// Size and components of a TGA, BMP, PNG, JPEG or PSD image from its header alone; false when
// the image library does not know it or a side is 0 or above the maximum.
bool ReadDecodedImageInfo(const uint8_t* bytes, size_t length, int32_t* width, int32_t* height,
                          int32_t* components);

// A decoded TGA, BMP, PNG, JPEG or PSD image: 8-bit pixels with the file's component count.
class DecodedImage {
 public:
  DecodedImage() = default;
  DecodedImage(const DecodedImage&) = delete;
  DecodedImage& operator=(const DecodedImage&) = delete;
  ~DecodedImage();

  // Decodes the image (its header is checked first, so no oversized image is decoded); false
  // with nothing kept when the library refuses it.
  bool Decode(const uint8_t* bytes, size_t length);
  void Reset();

  const uint8_t* GetPixels() const { return pixels_; }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  int32_t GetComponents() const { return components_; }

 private:
  uint8_t* pixels_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t components_ = 0;
};

// The image library's reason for its last refusal on this thread.
const char* GetImageLibraryError();

}  // namespace kovo::video
