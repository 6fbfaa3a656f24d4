// Placing new glyphs into an empty glyph atlas (rasterising, copying into the cell, keying the
// region) against FreeType rasterising the same glyphs alone, at 48 and 60 pixels; and laying out
// an Arabic paragraph (shaping, glyph lookups, lines; the face keeps the shapes of its last texts,
// so laying out the same paragraph again shapes it once) against hb_shape on the same buffer
// alone; and
// the controller's preloadText of 1,000 characters whose glyphs are placed already, against the
// same text's first placement into a fresh atlas.
// Each pair runs side by side in one benchmark; "ratio" is ours / baseline (see paired.h), and
// ours_ns / base_ns are the times of one pass (94 glyphs, or the paragraph).

#include <ft2build.h>
#include FT_FREETYPE_H

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <hb-ft.h>
#include <hb.h>

#include "bench/common/paired.h"
#include "libs/flinta/glyph_provider.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/movie_controller.h"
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

// FreeType alone: a face of the same file at one pixel size, rasterising glyph by glyph.
class PlainFreeType {
 public:
  explicit PlainFreeType(int pixels) {
    FT_Init_FreeType(&library_);
    FT_New_Face(library_, kFontFile, 0, &face_);
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels));
  }
  ~PlainFreeType() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  FT_Face face() const { return face_; }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

void BM_AtlasPlacementAgainstFreeTypeRender(benchmark::State& state) {
  FontFileHost host;
  flinta::setHostInterface(&host);
  const flinta::GlyphAtlasSize size{2048, 2048};
  flinta::GlyphProvider provider(&size, 1, 1.0f);
  flinta::face_entity* face = provider.getFaceEntity("DejaVu Sans", false, false);
  const std::string text = printable();
  const int pixels = static_cast<int>(state.range(0));
  PlainFreeType plain(pixels);
  flinta::TextureCache::Rect rect;
  // Every pass starts from an emptied atlas; emptying it is not timed.
  const kovo::bench::TimedBatch ours = [&](int calls) {
    uint64_t total = 0;
    for (int i = 0; i < calls; ++i) {
      provider.cache(0)->reset();
      const uint64_t start = kovo::bench::ThreadCpuNs();
      for (char c : text) benchmark::DoNotOptimize(provider.getGlyphRect(0, provider.glyphIndexOf(face, c), face, pixels, 0, &rect));
      total += kovo::bench::ThreadCpuNs() - start;
    }
    return total;
  };
  const kovo::bench::TimedBatch base = kovo::bench::Timed([&] {
    for (char c : text) benchmark::DoNotOptimize(FT_Load_Glyph(plain.face(), FT_Get_Char_Index(plain.face(), c), FT_LOAD_RENDER));
  });
  kovo::bench::RunPaired(state, 4, ours, base);
  state.counters["glyphs"] = static_cast<double>(text.size());
  flinta::setHostInterface(nullptr);
}

// About 100 words of Arabic ("salaam" and "kitaab").
std::u16string arabicParagraph() {
  std::u16string text;
  for (int i = 0; i < 50; ++i) text += u"\u0633\u0644\u0627\u0645 \u0643\u062A\u0627\u0628 ";
  return text;
}

// Our right-to-left layout of each text in turn against HarfBuzz's own shaping of it.
void ArabicLayoutAgainstHarfBuzzShape(benchmark::State& state, const std::vector<std::u16string>& texts) {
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
    size_t nextOurs = 0;
    size_t nextBase = 0;
    flinta::TextLayout layout;

    PlainFreeType plain(20);
    hb_font_t* font = hb_ft_font_create_referenced(plain.face());
    hb_buffer_t* buffer = hb_buffer_create();
    const kovo::bench::TimedBatch ours = kovo::bench::Timed([&] {
      const std::u16string& text = texts[nextOurs++ % texts.size()];
      layout.begin(settings);
      layout.appendRun(reinterpret_cast<const uint16_t*>(text.data()), 0, static_cast<int>(text.size()), attributes);
      layout.finish();
      benchmark::DoNotOptimize(layout.records().size());
    });
    const kovo::bench::TimedBatch base = kovo::bench::Timed([&] {
      const std::u16string& text = texts[nextBase++ % texts.size()];
      hb_buffer_clear_contents(buffer);
      hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()), 0,
                          static_cast<int>(text.size()));
      hb_buffer_set_direction(buffer, HB_DIRECTION_RTL);
      hb_buffer_set_script(buffer, HB_SCRIPT_ARABIC);
      hb_shape(font, buffer, nullptr, 0);
      benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
    });
    // Untimed, once through every text: our side's cache of shaped texts is full and evicting, as
    // in every timed round after it, and each side has met every text's glyphs once.
    ours(static_cast<int>(texts.size()));
    base(static_cast<int>(texts.size()));
    kovo::bench::RunPaired(state, 4, ours, base);
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
  }
  flinta::shutdown();
}

// The same paragraph every call: our side's shaping cache answers it.
void BM_ArabicLayoutAgainstHarfBuzzShape(benchmark::State& state) {
  ArabicLayoutAgainstHarfBuzzShape(state, {arabicParagraph()});
}

// The paragraph with a different run of Arabic-Indic digits in front each call (one of a thousand),
// so that neither side has shaped it before: layout and shaping against shaping alone.
void BM_FreshArabicLayoutAgainstHarfBuzzShape(benchmark::State& state) {
  const std::u16string paragraph = arabicParagraph();
  std::vector<std::u16string> texts;
  for (int n = 0; n < 1000; ++n) {
    std::u16string text;
    for (int d = n; d > 0 || text.empty(); d /= 10) text += static_cast<char16_t>(u'\u0660' + d % 10);
    texts.push_back(text + u" " + paragraph);
  }
  ArabicLayoutAgainstHarfBuzzShape(state, texts);
}

void BM_PreloadPlacedTextAgainstFirstPlacement(benchmark::State& state) {
  FontFileHost host;
  flinta::initialize(&host);
  {
    flinta::GlyphProvider* provider = flinta::playerContext() ? flinta::playerContext()->deviceGlyphProvider : nullptr;
    std::string text;
    const std::string glyphs = printable();
    while (text.size() < 1000) text += glyphs;
    text.resize(1000);
    flinta::MovieController controller;
    if (provider == nullptr || controller.preloadText(text.c_str(), "DejaVu Sans", 48, false, false, nullptr, 0) != 1000) {
      state.SkipWithError("no glyph provider");
    } else {
      const kovo::bench::TimedBatch fresh = [&](int calls) {
        uint64_t total = 0;
        for (int i = 0; i < calls; ++i) {
          provider->cache(0)->reset();
          const uint64_t start = kovo::bench::ThreadCpuNs();
          benchmark::DoNotOptimize(controller.preloadText(text.c_str(), "DejaVu Sans", 48, false, false, nullptr, 0));
          total += kovo::bench::ThreadCpuNs() - start;
        }
        return total;
      };
      // The placed side starts from a full atlas: the fresh side leaves one behind each pass.
      const kovo::bench::TimedBatch placed = [&](int calls) {
        controller.preloadText(text.c_str(), "DejaVu Sans", 48, false, false, nullptr, 0);
        return kovo::bench::Timed([&] {
          benchmark::DoNotOptimize(controller.preloadText(text.c_str(), "DejaVu Sans", 48, false, false, nullptr, 0));
        })(calls);
      };
      kovo::bench::RunPaired(state, 4, placed, fresh);
    }
  }
  flinta::shutdown();
}

BENCHMARK(BM_AtlasPlacementAgainstFreeTypeRender)->Arg(48)->Arg(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreloadPlacedTextAgainstFirstPlacement)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArabicLayoutAgainstHarfBuzzShape)->Unit(benchmark::kMicrosecond);
// A fixed count of rounds: every run times the same mix of texts.
BENCHMARK(BM_FreshArabicLayoutAgainstHarfBuzzShape)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
