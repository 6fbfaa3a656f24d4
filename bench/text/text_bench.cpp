// Text: glyphs laid out per millisecond, and the time to build a new glyph page at 48 and 60 pixels.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/common/memory_font_pages.h"
#include "engine/stream/memory_stream.h"
#include "engine/text/font.h"
#include "engine/text/font_textures.h"
#include "engine/text/glyph_page_builder.h"
#include "engine/text/text_renderer.h"

namespace {

void BM_BuildGlyphPage(benchmark::State& state) {
  const std::vector<uint8_t> bytes = kovo::bench::ReadFontFile();
  const int pixels = static_cast<int>(state.range(0));
  std::vector<uint32_t> codes;
  for (uint32_t c = 'A'; c < 'A' + 16; ++c) codes.push_back(c);  // a full 256-pixel page at 60 pixels
  kovo::text::GlyphPageRequest request;
  // The request holds a bare pointer into codes, so the vector must stay alive and unchanged until
  // the last Build.
  request.codes = codes.data();
  request.codeCount = static_cast<uint32_t>(codes.size());
  request.faceName = "DejaVuSans.ttf";
  request.pixelSize = pixels;
  request.pageWidth = 256;
  request.pageHeight = 256;
  for (auto _ : state) {
    kovo::text::GlyphPageBuilder builder;  // a new face each time, as for a new font
    benchmark::DoNotOptimize(builder.Build(request, bytes.data(), static_cast<uint32_t>(bytes.size())));
  }
}
BENCHMARK(BM_BuildGlyphPage)->Arg(48)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_LayoutGlyphs(benchmark::State& state) {
  kovo::bench::MemoryFontPages pages(256);
  // Registered before the font is loaded, so the font gets its pages from memory.
  kovo::text::SetFontTextureSource(&pages);
  const std::vector<uint8_t> bytes = kovo::bench::ReadFontFile();
  kovo::text::FontDesc desc;
  desc.name = "DejaVuSans.ttf";
  desc.pixelSize = 24;
  desc.pageSize = 512;
  desc.pageCount = 1;
  auto font = std::make_shared<kovo::text::Font>(desc);
  auto* stream = new kovo::stream::MemoryStream();
  stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  // Writing leaves the position at the end of the data. Without the seek, the font would start
  // reading there.
  stream->Seek(0);
  font->SetStream(stream);
  font->Load();
  kovo::text::TextRenderer renderer;
  renderer.SetFont(font);
  const char* text = "#FFCC00WAVE AVA The quick brown fox jumps over the lazy dog 0123456789";
  std::vector<kovo::text::TextQuad> quads;
  int64_t glyphs = 0;
  for (auto _ : state) {
    // clear keeps the capacity, so after the first iteration the quads go into memory already
    // allocated.
    quads.clear();
    renderer.LayoutText(text, {0, 0}, 300, kovo::text::TextRenderer::kAlignCenterX, &quads);
    glyphs += static_cast<int64_t>(quads.size());
  }
  // kIsRate divides the value by the elapsed seconds, and the division by 1000 turns that into
  // milliseconds. For example, 6,000,000 glyphs in 2 s are stored as 6000 and reported as 3000 per
  // ms.
  state.counters["glyphs_per_ms"] = benchmark::Counter(static_cast<double>(glyphs) / 1000.0, benchmark::Counter::kIsRate);
  // The pages object is local to this function, so the global pointer to it is cleared before
  // returning.
  kovo::text::SetFontTextureSource(nullptr);
}
BENCHMARK(BM_LayoutGlyphs);

}  // namespace

BENCHMARK_MAIN();
