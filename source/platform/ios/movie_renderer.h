// Draws a movie full screen in the game's window through the engine's painter: the picture
// fitted to the landscape screen (turned a quarter to fill a portrait window, as the phone shows
// it), then the two-line subtitle over its black shadow and the skip button. The layout is the
// phone's landscape screen of 480 x 320 points, scaled to the window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/video/texture.h"
#include "engine/video/video_math.h"

namespace kovo::text {
class Font;
class TextRenderer;
}  // namespace kovo::text

namespace kovo::video {
class Driver;
class Material;
class Painter;
class Window;
}  // namespace kovo::video

namespace kovo::ios {

struct MovieFrame;

// A rectangle in points of the landscape screen.
struct MovieRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  bool Contains(float px, float py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// Where the landscape screen lies in a window.
class MovieLayout {
 public:
  static constexpr float kScreenWidth = 480.0f;
  static constexpr float kScreenHeight = 320.0f;
  static const MovieRect kSubtitle;        // the subtitle label
  static const MovieRect kSubtitleShadow;  // its shadow, 2 points right of and below it
  static const MovieRect kSkipButton;
  static constexpr float kFontPoints = 15.0f;
  static constexpr int kSubtitleLines = 2;
  static constexpr float kSkipCapWidth = 15.0f;  // the skip image's fixed left end, in its pixels

  MovieLayout(uint32_t windowWidth, uint32_t windowHeight);

  // Window pixels per point of the screen.
  float GetScale() const { return m_scale; }
  // A portrait window shows the landscape screen turned a quarter clockwise.
  bool IsTurned() const { return m_turned; }
  // The painter transform from screen coordinates given in `unitsPerPoint` units to window pixels.
  video::Matrix4 GetTransform(float unitsPerPoint) const;
  // A window position (pixels from the top left) in screen points.
  void WindowToScreen(float x, float y, float* screenX, float* screenY) const;
  // The picture's rectangle on the screen: fitted whole, centred, its shape kept.
  static MovieRect FitPicture(int32_t width, int32_t height);

 private:
  float m_centreX;
  float m_centreY;
  float m_scale;
  bool m_turned;
};

// What the overlay shows this frame.
struct MovieOverlayLook {
  std::string subtitle;
  float subtitleAlpha = 1.0f;
  float skipAlpha = 0.0f;
};

class MovieRenderer {
 public:
  MovieRenderer();
  ~MovieRenderer();
  MovieRenderer(const MovieRenderer&) = delete;
  MovieRenderer& operator=(const MovieRenderer&) = delete;

  // The subtitle font, bold, at kFontPoints times the layout's scale in pixels; without one no
  // subtitle is drawn.
  void SetFont(std::shared_ptr<text::Font> font);
  // The skip button's image (a PNG or other image file's bytes); false when it does not decode,
  // in which case the button is drawn as a plain dark box with the word "SKIP".
  bool SetSkipImage(const std::vector<uint8_t>& fileBytes);
  // Keeps the picture for the following draws; false when it cannot be uploaded.
  bool SetPicture(const MovieFrame& frame);
  bool HasPicture() const { return m_pictureWidth > 0; }

  // Draws one frame into the window's screen with the driver (its current driver) and presents
  // nothing; false when the driver cannot draw into the window.
  bool Draw(video::Driver& driver, video::Window& window, const MovieOverlayLook& look);
  // Lets go of every texture and the techniques (the driver is going away).
  void Release();

 private:
  bool EnsureResources();
  bool UploadRgba(video::TexturePtr* texture, const char* name, int32_t width, int32_t height, const uint8_t* rgba);
  void DrawTexturedRect(const MovieRect& rect, float u0, float u1, uint32_t colour);
  void DrawSkipButton(const MovieLayout& layout, float alpha);
  void DrawSubtitle(const MovieLayout& layout, const MovieOverlayLook& look);

  std::unique_ptr<video::Painter> m_painter;
  std::unique_ptr<video::Material> m_pictureMaterial;
  std::unique_ptr<video::Material> m_glyphMaterial;
  std::unique_ptr<text::TextRenderer> m_text;
  std::shared_ptr<text::Font> m_font;
  video::TexturePtr m_picture;
  video::TexturePtr m_white;
  video::TexturePtr m_skip;
  std::vector<uint8_t> m_skipPixels;  // kept until a driver can take them
  int32_t m_skipWidth = 0;
  int32_t m_skipHeight = 0;
  int32_t m_pictureWidth = 0;
  int32_t m_pictureHeight = 0;
  bool m_resourcesFailed = false;
};

}  // namespace kovo::ios
