// Placing new glyphs into an empty glyph atlas (rasterising, copying into the cell, keying the
// region) against FreeType rasterising the same glyphs alone, at 48 and 60 pixels; and laying out
// an Arabic paragraph (shaping, glyph lookups, lines) against hb_shape on the same buffer alone.
// Compare the items-per-second columns of each pair at one size.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <benchmark/benchmark.h>

#include <string>

#include <hb-ft.h>
#include <hb.h>

#include "libs/flinta/glyph_provider.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/player.h"
#include "libs/flinta/text_layout.h"

namespace {

const char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FontFileHost : public flinta::HostInterface {
 public:
  bool findFontFile(const FontRequest&, flinta::String* path) override {
    *path = kFontFile;
    return true;
  }
};

std::string printable() {
  std::string text;
  for (char c = '!'; c <= '~'; ++c) text += c;
  return text;
}

void BM_AtlasPlacement(benchmark::State& state) {
  FontFileHost host;
  flinta::setHostInterface(&host);
  const flinta::GlyphAtlasSize size{2048, 2048};
  flinta::GlyphProvider provider(&size, 1, 1.0f);
  flinta::face_entity* face = provider.getFaceEntity("DejaVu Sans", false, false);
  const std::string text = printable();
  const int pixels = static_cast<int>(state.range(0));
  flinta::TextureCache::Rect rect;
  for (auto _ : state) {
    state.PauseTiming();
    provider.cache(0)->reset();
    state.ResumeTiming();
    for (char c : text) benchmark::DoNotOptimize(provider.getGlyphRect(0, provider.glyphIndexOf(face, c), face, pixels, 0, &rect));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  flinta::setHostInterface(nullptr);
}

void BM_FreeTypeRender(benchmark::State& state) {
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  FT_New_Face(library, kFontFile, 0, &face);
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(state.range(0)));
  const std::string text = printable();
  for (auto _ : state) {
    for (char c : text) benchmark::DoNotOptimize(FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_RENDER));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// About 100 words of Arabic ("salaam" and "kitaab").
std::u16string arabicParagraph() {
  std::u16string text;
  for (int i = 0; i < 50; ++i) text += u"\u0633\u0644\u0627\u0645 \u0643\u062A\u0627\u0628 ";
  return text;
}

void BM_ArabicLayout(benchmark::State& state) {
  FontFileHost host;
  flinta::initialize(&host);
  {
    flinta::smart_ptr<flinta::Player> player = new flinta::Player(flinta::playerContext());
    flinta::TextAttributes attributes;
    attributes.font = new flinta::Font(player.get());
    attributes.font->setName("DejaVu Sans");
    attributes.size = 20;
    attributes.leftToRight = false;
    flinta::TextLayoutSettings settings;
    settings.bounds = {0, 400, 0, 2000};
    const std::u16string text = arabicParagraph();
    flinta::TextLayout layout;
    for (auto _ : state) {
      layout.begin(settings);
      layout.appendRun(reinterpret_cast<const uint16_t*>(text.data()), 0, static_cast<int>(text.size()), attributes);
      layout.finish();
      benchmark::DoNotOptimize(layout.records().size());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  }
  flinta::shutdown();
}

void BM_HarfBuzzShape(benchmark::State& state) {
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  FT_New_Face(library, kFontFile, 0, &face);
  FT_Set_Pixel_Sizes(face, 0, 20);
  hb_font_t* font = hb_ft_font_create_referenced(face);
  hb_buffer_t* buffer = hb_buffer_create();
  const std::u16string text = arabicParagraph();
  for (auto _ : state) {
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), 0,
                        static_cast<int>(text.size()));
    hb_buffer_set_direction(buffer, HB_DIRECTION_RTL);
    hb_buffer_set_script(buffer, HB_SCRIPT_ARABIC);
    hb_shape(font, buffer, nullptr, 0);
    benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

BENCHMARK(BM_AtlasPlacement)->Arg(48)->Arg(60);
BENCHMARK(BM_ArabicLayout);
BENCHMARK(BM_HarfBuzzShape);
BENCHMARK(BM_FreeTypeRender)->Arg(48)->Arg(60);

}  // namespace

BENCHMARK_MAIN();
