/*
 * Serves the fonts' page textures through the engine's texture loader, by name or from an image in
 * a stream, with streaming turned off on both paths.
 */
#include "engine/text/loader_font_textures.h"

#include "engine/text/font_textures.h"
#include "engine/video/texture_loader.h"
#include "engine/video/texture_resource.h"

namespace kovo::text {

namespace {

video::TextureResourcePtr AsResource(const video::TexturePtr& texture) {
  return std::dynamic_pointer_cast<video::TextureResource>(texture);
}

class LoaderFontTextures : public FontTextureSource {
 public:
  video::TexturePtr Get(const String& name) override {
    video::TextureLoader::LoadParams params;
    params.streamable = false;
    params.minLod = 0;
    params.initialLod = 0;
    return video::TextureLoader::GetInstance().Get(name, params);
  }

  video::TexturePtr Add(const String& name, stream::IStream* image) override {
    video::TextureResourcePtr texture = video::TextureLoader::GetInstance().Add(name, image);
    if (!texture) return nullptr;
    texture->SetStreamable(false);
    texture->SetLod(0);
    // Loads at once unless the texture already is loaded; a failed load gives null, as a refused
    // image does.
    if (!texture->IsLoaded() && !texture->Load()) return nullptr;
    texture->SetDropStreamWhenLoaded(1);
    return texture;
  }

  void Release(video::TexturePtr& texture) override {
    // The cast needs the pointer before the reset; the caller's reference is gone when the loader
    // is called, and a null texture never reaches the loader.
    video::TextureResourcePtr resource = AsResource(texture);
    texture.reset();
    if (resource) video::TextureLoader::GetInstance().Release(resource);
  }

  bool IsLoaded(const video::TexturePtr& texture) override {
    video::TextureResource* resource = dynamic_cast<video::TextureResource*>(texture.get());
    return resource != nullptr && resource->IsLoaded();
  }
};

}  // namespace

void InstallLoaderFontTextureSource() {
  // Static because only its address is handed over, so it has to outlive this call.
  static LoaderFontTextures source;
  SetFontTextureSource(&source);
}

}  // namespace kovo::text
