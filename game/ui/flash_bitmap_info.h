#pragma once

// The Flash player's images as the game draws them: a bitmap keeps the player's pixels until its
// first draw and then becomes an engine texture. The first vector glyph atlas is uploaded by
// region once per frame into two alternating textures (FlashRenderHandler::UpdateGlyphTextures).

#include <cstdint>
#include <vector>

#include "engine/video/texture_resource.h"
#include "libs/flinta/render_handler.h"

namespace kovo::ui {

class FlashRenderHandler;

class FlashBitmapInfo : public flinta::BitmapInfo {
 public:
  // The engine texture names and formats of the three image kinds.
  enum ImageKind { kNoImage = 0, kRGB = 1, kRGBA = 2, kAlpha = 3 };
  static constexpr const char* kNativeName = "Native";

  // Made from a player request: images are copied, a host handle's texture is taken over (and the
  // handle freed), a "Native" buffer is kept to be decoded on the first draw.
  FlashBitmapInfo(FlashRenderHandler* owner, const flinta::BitmapDescriptor& request);
  // An RGBA image of that size and pixels (the default white bitmap).
  FlashBitmapInfo(FlashRenderHandler* owner, int width, int height, const uint8_t* rgba, const char* name);
  ~FlashBitmapInfo() override;

  // The texture to draw with, made and filled on first use; empty for a bitmap without image or
  // texture.
  video::TexturePtr getTexture();
  // Frees the image and the buffer.
  void releaseImage();

  bool lock() override { return true; }
  void upload(const uint8_t* pixels, int width, int height, int bytesPerPixel) override;
  void unlock() override { uploadPending_ = true; }

  int kind() const { return kind_; }
  ImageKind imageKind() const { return imageKind_; }
  const flinta::String& name() const { return name_; }
  const std::vector<uint8_t>& image() const { return pixels_; }
  const std::vector<uint8_t>& buffer() const { return buffer_; }
  bool hasTexture() const { return texture_ != nullptr; }
  bool uploadPending() const { return uploadPending_; }
  // Whether the texture's format carries alpha only.
  bool isAlphaOnly() const;

  // The glyph atlas's two textures: the one drawn and the upload target, with the stamps up to
  // which each is complete and the atlas's reset mark at the last full upload.
  const video::TextureResourcePtr& drawnTexture() const { return texture_; }
  const video::TextureResourcePtr& uploadTexture() const { return secondTexture_; }
  void swapGlyphTextures();
  uint64_t drawnStamp = 0;
  uint64_t uploadStamp = 0;
  static constexpr uint64_t kNoResetMark = ~uint64_t{0};
  uint64_t resetMark = kNoResetMark;

  // Texture name and format text of an image kind.
  static const char* TextureName(ImageKind kind);
  static const char* FormatText(ImageKind kind);
  static int BytesPerPixel(ImageKind kind);

 private:
  video::TextureResourcePtr MakeTexture() const;
  bool DecodeNative();

  FlashRenderHandler* owner_;
  int kind_;
  flinta::String name_;
  ImageKind imageKind_ = kNoImage;
  // Tightly packed rows.
  std::vector<uint8_t> pixels_;
  std::vector<uint8_t> buffer_;
  video::TextureResourcePtr texture_;
  video::TextureResourcePtr secondTexture_;
  bool uploadPending_ = false;
};

}  // namespace kovo::ui
