/*
 * Lets font code run without a graphics context. Constructing the source makes it the global one
 * and destroying it clears that again, so it has to outlive the fonts that use it. Pages then
 * arrive through Get by name or through Add as an image, and tests read what happened from the
 * public records.
 */
#pragma once

// Test doubles shared by the font tests: a page-texture source that keeps textures in memory and
// reads the size of in-memory page images from their header.

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/stream/stream.h"
#include "engine/text/font_textures.h"

namespace kovo::text::testing {

// Holds a name, a size and the page bytes, with no GL object behind it, so its GL name stays 0.
class FakeTexture : public video::Texture {
 public:
  FakeTexture(const String& name, int32_t width, int32_t height) : m_name(name), m_width(width), m_height(height) {}
  bool Create(const String&, uint32_t, int32_t, int32_t) override { return true; }
  void Unload() override {}
  void Release() override {}
  uint32_t GetGLName() const override { return 0; }
  int32_t GetWidth() const override { return m_width; }
  int32_t GetHeight() const override { return m_height; }
  uint32_t GetFormat() const override { return 6; }
  void SetUnloadable(bool) override {}
  bool IsUnloadable() const override { return false; }
  const String& GetName() const override { return m_name; }

  std::vector<uint8_t> image;  // what Add was given

 private:
  String m_name;
  int32_t m_width;
  int32_t m_height;
};

class FakeTextureSource : public FontTextureSource {
 public:
  FakeTextureSource() { SetFontTextureSource(this); }
  ~FakeTextureSource() override { SetFontTextureSource(nullptr); }

  video::TexturePtr Get(const String& name) override {
    // A name listed in missing fails before it is recorded, so requested holds successful lookups
    // only.
    if (missing.count(name.ToStdString()) != 0) return nullptr;
    requested.push_back(name.ToStdString());
    return std::make_shared<FakeTexture>(name, 256, 256);
  }
  // Consumes the stream: its bytes are copied out, then it is deleted.
  video::TexturePtr Add(const String& name, stream::IStream* image) override {
    std::vector<uint8_t> bytes(image->GetSize());
    image->Open();
    image->Seek(0);
    image->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    image->Close();
    delete image;
    uint32_t height = 0, width = 0;
    // Height is at byte 4 and width at byte 8. A shorter image gives a 0 x 0 texture.
    if (bytes.size() >= 12) {
      std::memcpy(&height, bytes.data() + 4, 4);
      std::memcpy(&width, bytes.data() + 8, 4);
    }
    auto texture = std::make_shared<FakeTexture>(name, static_cast<int32_t>(width), static_cast<int32_t>(height));
    texture->image = std::move(bytes);
    added.push_back(name.ToStdString());
    return texture;
  }
  void Release(video::TexturePtr& texture) override {
    ++releases;
    texture.reset();
  }
  bool IsLoaded(const video::TexturePtr& texture) override { return texture != nullptr; }

  std::vector<std::string> requested;
  std::vector<std::string> added;
  // Only the presence of a key counts; the mapped number is not read.
  std::map<std::string, int> missing;
  int releases = 0;
};

// A font file of an installed Debian font package.
inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace kovo::text::testing
