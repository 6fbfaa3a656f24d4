#pragma once

// Where fonts get their page textures from: the engine's texture cache. The game installs the
// source backed by the texture loader at start-up; tests install their own.

#include <cstdint>

#include "engine/core/interned_string.h"
#include "engine/video/texture.h"

namespace kovo::stream {
class IStream;
}

namespace kovo::text {

class FontTextureSource {
 public:
  virtual ~FontTextureSource() = default;
  // A page texture named in a font file, loaded at level of detail 0; empty when it does not load.
  virtual video::TexturePtr Get(const String& name) = 0;
  // Registers an in-memory page image under the name (taking the stream) and loads it, not
  // streamable, at level of detail 0, dropping the stream once loaded; empty on failure.
  virtual video::TexturePtr Add(const String& name, stream::IStream* image) = 0;
  // Clears the caller's pointer; the cache forgets the texture once nobody holds it.
  virtual void Release(video::TexturePtr& texture) = 0;
  virtual bool IsLoaded(const video::TexturePtr& texture) = 0;
};

// Null removes the source; without one fonts have no pages and draw nothing.
void SetFontTextureSource(FontTextureSource* source);
FontTextureSource* GetFontTextureSource();

}  // namespace kovo::text
