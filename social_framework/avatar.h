#pragma once

// A user's picture as a loadable square texture buffer. Every load path of the avatar kinds ends in
// SetImage, which keeps the decoded buffer and reports the load; the menus read the buffer and its
// sizes. Game thread only.

#include <cstdint>
#include <string>

#include "social_framework/avatar_image.h"
#include "social_framework/loadable.h"

namespace socialframework {

class Avatar : public Loadable {
 public:
  static constexpr char kEmptyAvatar[] = "Empty Avatar";
  static constexpr char kInvalidAvatarUrl[] = "Invalid Avatar Url";
  static constexpr char kGameCenterFailed[] = "Error loading Avatar from GameCenter";
  static constexpr char kCorruptAvatarData[] = "Corrupt Avatar Data";

  explicit Avatar(void* owner);
  ~Avatar() override = default;

  // Keeps the buffer and its sizes; a usable picture (a buffer, positive sizes and at least three
  // components) makes the avatar LOADED, anything else a LOAD_ERROR with "Corrupt Avatar Data".
  // Either way EVENT_LOADED reports the outcome.
  void SetImage(AvatarPixels pixels, int32_t width, int32_t height, int32_t texSize, int32_t components);
  // Decodes the bytes and ends the load with the picture, or with "Corrupt Avatar Data".
  void SetImageFromBytes(const uint8_t* bytes, size_t length);

  virtual std::string GetUrl() = 0;
  virtual void SetUrl(const std::string& url) = 0;

  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  int32_t GetTexSize() const { return m_texSize; }
  int32_t GetComponents() const { return m_components; }
  const uint8_t* GetImage() const { return m_pixels.get(); }

  // The largest picture side this avatar decodes.
  void SetSideLimit(int32_t limit) { m_sideLimit = limit; }
  int32_t GetSideLimit() const { return m_sideLimit; }

 protected:
  // Frees the buffer, becomes UNLOADED and reports EVENT_UNLOADED with success.
  void DoUnload() override;
  void ReleasePixels();

 private:
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_texSize = 0;
  int32_t m_components = 0;
  AvatarPixels m_pixels;
  int32_t m_sideLimit = kDefaultAvatarSideLimit;
};

}  // namespace socialframework
