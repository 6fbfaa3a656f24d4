// Placing new glyphs into an empty glyph atlas (rasterising, copying into the cell, keying the
// region) against FreeType rasterising the same glyphs alone, at 48 and 60 pixels. Compare the
// items-per-second columns of the two benchmarks at one size.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <benchmark/benchmark.h>

#include <string>

#include "libs/flinta/glyph_provider.h"
#include "libs/flinta/host_interface.h"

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

BENCHMARK(BM_AtlasPlacement)->Arg(48)->Arg(60);
BENCHMARK(BM_FreeTypeRender)->Arg(48)->Arg(60);

}  // namespace

BENCHMARK_MAIN();
