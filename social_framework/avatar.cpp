#include "social_framework/avatar.h"

#include <utility>

namespace socialframework {

Avatar::Avatar(void* owner) : Loadable(owner, "avatar") {}

void Avatar::SetImage(AvatarPixels pixels, int32_t width, int32_t height, int32_t texSize, int32_t components) {
  m_pixels = std::move(pixels);
  m_width = width;
  m_height = height;
  m_texSize = texSize;
  m_components = components;
  const bool usable = m_pixels != nullptr && width > 0 && height > 0 && texSize > 0 && components > 2;
  if (usable) {
    SetLoadStatus(LOADED, "");
    SendEvent(EVENT_LOADED, true);
  } else {
    SetLoadStatus(LOAD_ERROR, kCorruptAvatarData);
    SendEvent(EVENT_LOADED, false);
  }
}

void Avatar::SetImageFromBytes(const uint8_t* bytes, size_t length) {
  int32_t width = 0;
  int32_t height = 0;
  int32_t texSize = 0;
  int32_t components = 0;
  AvatarPixels pixels = DecodeAvatarImage(bytes, length, &width, &height, &texSize, &components, m_sideLimit);
  SetImage(std::move(pixels), width, height, texSize, components);
}

void Avatar::ReleasePixels() { m_pixels.reset(); }

void Avatar::DoUnload() {
  ReleasePixels();
  SetLoadStatus(UNLOADED, "");
  SendEvent(EVENT_UNLOADED, true);
}

}  // namespace socialframework
