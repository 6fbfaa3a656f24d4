#pragma once

// The font benchmarks' page textures kept in memory without a GPU, and the installed font they
// read.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/stream/stream.h"
#include "engine/text/font_textures.h"
#include "engine/video/texture.h"

namespace kovo::bench {

// A font file of an installed Debian font package.
inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline std::vector<uint8_t> ReadFontFile(const char* path = kDejaVuSans) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A square page texture of a fixed size that holds nothing.
class SizedTexture : public video::Texture {
 public:
  explicit SizedTexture(int32_t size) : size_(size) {}
  bool Create(const String&, uint32_t, int32_t, int32_t) override { return true; }
  void Unload() override {}
  void Release() override {}
  uint32_t GetGLName() const override { return 0; }
  int32_t GetWidth() const override { return size_; }
  int32_t GetHeight() const override { return size_; }
  uint32_t GetFormat() const override { return 6; }
  void SetUnloadable(bool) override {}
  bool IsUnloadable() const override { return false; }
  const String& GetName() const override { return name_; }

 private:
  int32_t size_;
  String name_;
};

// Hands out square page textures of one size and drops the page images it is given.
class MemoryFontPages : public text::FontTextureSource {
 public:
  explicit MemoryFontPages(int32_t size) : size_(size) {}
  video::TexturePtr Get(const String&) override { return std::make_shared<SizedTexture>(size_); }
  video::TexturePtr Add(const String&, stream::IStream* image) override {
    delete image;
    return std::make_shared<SizedTexture>(size_);
  }
  void Release(video::TexturePtr& texture) override { texture.reset(); }
  bool IsLoaded(const video::TexturePtr& texture) override { return texture != nullptr; }

 private:
  int32_t size_;
};

}  // namespace kovo::bench
