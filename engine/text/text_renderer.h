#pragma once

// Draws UTF-8 text with inline markup through the painter: colour codes, tabs, line breaks, word
// wrapping, alignment, drop shadow or outline, strike-through, underline and colour gradients.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/text/font.h"

namespace kovo::video {
class Painter;
class Material;
}  // namespace kovo::video

namespace kovo::text {

struct TextPoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct TextVertex {
  float x = 0.0f;
  float y = 0.0f;
  float u = 0.0f;
  float v = 0.0f;
  uint32_t colour = 0;  // 0xAARRGGBB
};

// One quad of laid-out text, corners top-left, top-right, bottom-right, bottom-left.
struct TextQuad {
  TextVertex corners[4];
  int32_t page = -1;  // the font page; -1 for a strike-through or underline bar
};

class TextRenderer {
 public:
  // Alignment flags; 0 is left and top.
  static constexpr uint32_t kAlignCenterX = 1;
  static constexpr uint32_t kAlignCenterY = 2;
  static constexpr uint32_t kAlignRight = 8;
  static constexpr uint32_t kAlignBottom = 0x20;
  static constexpr int32_t kNoWrap = 99999999;
  static constexpr int32_t kMaxWrapWidth = 9999;

  enum Effect : int32_t { kEffectNone = 0, kEffectShadow = 1, kEffectOutline = 2 };
  enum Gradient : int32_t {
    kGradientNone = 0,
    kGradientLeftToRight = 1,  // left the text colour, right the gradient colour
    kGradientRightToLeft = 2,
    kGradientBottomToTop = 3,  // top the gradient colour, bottom the text colour
    kGradientTopToBottom = 4,
  };

  TextRenderer();
  ~TextRenderer();

  void SetPainter(video::Painter* painter) { m_painter = painter; }
  void SetFont(std::shared_ptr<Font> font) { m_font = std::move(font); }
  const std::shared_ptr<Font>& GetFont() const { return m_font; }
  void SetColor(uint32_t colour) { m_colour = colour; }
  void SetEffect(int32_t effect) { m_effect = effect; }
  void SetEffectColor(uint32_t colour) { m_effectColour = colour; }
  void SetEffectSize(int32_t size) { m_effectSize = size; }
  void SetStrikeThrough(int32_t thickness) { m_strikeThrough = thickness; }
  void SetUnderline(int32_t thickness) { m_underline = thickness; }
  void SetGradient(int32_t gradient) { m_gradient = gradient; }
  void SetGradientColor(uint32_t colour) { m_gradientColour = colour; }
  void SetBreakAnywhere(int32_t breakAnywhere) { m_breakAnywhere = breakAnywhere; }

  // Draws on the painter; the pen position after the last glyph.
  TextPoint DrawText(const char* text, TextPoint position, uint32_t flags);
  // Wraps lines longer than maxWidth when it is above 0 and at most 9999.
  TextPoint DrawText(const char* text, TextPoint position, int32_t maxWidth, uint32_t flags);
  // The quads DrawText would draw, in drawing order, without a painter.
  TextPoint LayoutText(const char* text, TextPoint position, int32_t maxWidth, uint32_t flags, std::vector<TextQuad>* quads);

 private:
  struct Slot {
    uint32_t code = 0;
    const Glyph* glyph = nullptr;
  };
  struct Token;
  struct PenRecord {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t colour = 0;
  };

  TextPoint Layout(const char* text, TextPoint position, int32_t maxWidth, uint32_t flags,
                   const std::function<void()>& beforeRebuild, std::vector<TextQuad>* quads);
  bool ResolveGlyphs(const char* text, const std::function<void()>& beforeRebuild);
  Token NextToken(size_t index) const;
  int32_t MeasureLine(size_t start);
  void Wrap(int32_t maxWidth);
  int32_t LineX(int32_t x, size_t lineStart, uint32_t flags);
  TextPoint DrawRun(TextPoint origin, TextPoint position, uint32_t flags, int32_t offsetX, int32_t offsetY, bool effectPass,
                    std::vector<TextQuad>* quads);
  void AddGlyphQuad(const Glyph& glyph, int32_t penX, int32_t penY, int32_t offsetX, int32_t offsetY, uint32_t colour,
                    bool gradient, std::vector<TextQuad>* quads);
  void AddDecorations(const std::vector<PenRecord>& records, std::vector<TextQuad>* quads);
  void Emit(const std::vector<TextQuad>& quads);

  video::Painter* m_painter = nullptr;
  std::shared_ptr<Font> m_font;
  int32_t m_effect = kEffectNone;
  uint32_t m_colour = 0xFFFFFFFF;
  uint32_t m_effectColour = 0x00000000;
  int32_t m_effectSize = 1;
  int32_t m_strikeThrough = 0;
  int32_t m_underline = 0;
  int32_t m_gradient = kGradientNone;
  uint32_t m_gradientColour = 0xFFFFFFFF;
  int32_t m_breakAnywhere = 0;

  std::vector<uint32_t> m_codes;
  std::vector<Slot> m_slots;
  std::vector<TextQuad> m_quads;
  std::shared_ptr<video::Material> m_glyphMaterial;  // the painter's material with the page texture
  std::shared_ptr<video::Material> m_barMaterial;    // the same without blending, for bars
};

}  // namespace kovo::text
