// Laying out 1,000 characters of mixed-style HTML in a read-only text field and submitting its
// glyph quads to a handler that only counts them, against the engine's own TextRenderer laying
// out the same characters (with colour codes for the style changes) with the same DejaVu font.
// Both run side by side in one benchmark: "ratio" is field / renderer per pass (see paired.h).
//
// The field does more than the renderer on the same characters:
// - it reads HTML: here about 200 tags, each read into attributes, and each <b> or <font>
//   makes a font of its own (its device face then found among the last few asked for);
// - every style run goes through the host's text-format hook and becomes glyph records per word
//   and line (spacing, alignment, line heights of mixed sizes, hyperlink rectangles, the
//   characters of each line), where the renderer only places quads;
// - drawing submits each glyph through the render handler with its own matrix, colour and atlas
//   rectangle, where the renderer fills a vector.
// The renderer meets none of these: colour codes are its only markup, and it has one font.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/memory_font_pages.h"
#include "bench/common/paired.h"
#include "engine/stream/memory_stream.h"
#include "engine/text/font.h"
#include "engine/text/font_textures.h"
#include "engine/text/text_renderer.h"
#include "libs/flinta/edit_text.h"
#include "libs/flinta/glyph_provider.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/player.h"
#include "libs/flinta/render_handler.h"

namespace {

constexpr const char* kFontFile = kovo::bench::kDejaVuSans;

class FontFileHost : public flinta::HostInterface {
 public:
  bool findFontFile(const FontRequest&, flinta::String* path) override {
    *path = kFontFile;
    return true;
  }
};

// Counts the glyph quads; draws nothing.
class CountingHandler : public flinta::RenderHandler {
 public:
  flinta::BitmapInfo* createBitmapInfo(const flinta::BitmapDescriptor& d) override {
    return new Bitmap(d.width, d.height);
  }
  void beginDisplay(flinta::RGBA, int, int, int, int, float, float, float, float) override {}
  void endDisplay() override {}
  void setRenderTarget(flinta::BitmapInfo*) override {}
  void setBlendMode(int) override {}
  void setMatrix(const flinta::Matrix&) override {}
  void setCxForm(const flinta::CxForm&) override {}
  void setFillColor(int, flinta::RGBA) override {}
  void setFillBitmap(int, flinta::BitmapInfo*, const flinta::Matrix&, int) override {}
  void setLineColor(flinta::RGBA) override {}
  void setLineWidth(float) override {}
  void drawRequest(const flinta::DrawRequest&) override {}
  void drawBitmapQuad(const flinta::Matrix&, flinta::BitmapInfo*, const flinta::Rect&, const flinta::Rect&,
                      flinta::RGBA) override {
    ++quads;
  }
  void beginSubmitMask() override {}
  void endSubmitMask() override {}
  void disableMask() override {}
  int64_t quads = 0;

 private:
  class Bitmap : public flinta::BitmapInfo {
   public:
    using flinta::BitmapInfo::BitmapInfo;
  };
};

// Five words in three styles, repeated to 1,000 characters of text.
struct MixedText {
  std::string html;
  std::string engine;
  int characters = 0;
};

MixedText mixedText() {
  static const char* const kWords[] = {"WAVE", "AVA", "quick", "brown", "fox"};
  MixedText out;
  for (int i = 0; out.characters < 1000; ++i) {
    const std::string word = kWords[i % 5];
    switch (i % 3) {
      case 0:
        out.html += word;
        out.engine += "#FFFFFF" + word;
        break;
      case 1:
        out.html += "<b>" + word + "</b>";
        out.engine += "#FFCC00" + word;
        break;
      default:
        out.html += "<font color=\"#FF0000\" size=\"24\">" + word + "</font>";
        out.engine += "#FF0000" + word;
        break;
    }
    out.html += " ";
    out.engine += " ";
    out.characters += static_cast<int>(word.size()) + 1;
  }
  return out;
}

// The engine's renderer with the same DejaVu font at 20 pixels, pages kept in memory.
struct EngineText {
  EngineText() {
    kovo::text::SetFontTextureSource(&pages);
    const std::vector<uint8_t> bytes = kovo::bench::ReadFontFile(kFontFile);
    kovo::text::FontDesc desc;
    desc.name = "DejaVuSans.ttf";
    desc.pixelSize = 20;
    desc.pageSize = 1024;
    desc.pageCount = 1;
    font = std::make_shared<kovo::text::Font>(desc);
    auto* stream = new kovo::stream::MemoryStream();
    stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream->Seek(0);
    font->SetStream(stream);
    font->Load();
    renderer.SetFont(font);
  }
  ~EngineText() { kovo::text::SetFontTextureSource(nullptr); }
  kovo::bench::MemoryFontPages pages{1024};
  std::shared_ptr<kovo::text::Font> font;
  kovo::text::TextRenderer renderer;
};

void BM_FieldLayoutAgainstEngineLayout(benchmark::State& state) {
  FontFileHost host;
  CountingHandler handler;
  flinta::initialize(&host);
  flinta::setRenderHandler(&handler);
  flinta::GlyphProviderParams params;
  params.firstSize = {1024, 1024};
  flinta::setUpGlyphProviders(flinta::playerContext(), params);
  {
    EngineText engine;
    flinta::smart_ptr<flinta::Player> player = new flinta::Player(flinta::playerContext());
    flinta::smart_ptr<flinta::EditTextCharacterDef> definition = new flinta::EditTextCharacterDef(player.get(), nullptr);
    definition->bounds = {0, 300, 0, 2000};
    definition->multiline = true;
    definition->readOnly = true;
    flinta::smart_ptr<flinta::EditTextCharacter> field = player->createEditTextInstance(definition.get(), nullptr, 0);
    const MixedText text = mixedText();
    const flinta::String source(text.html.c_str());
    std::vector<kovo::text::TextQuad> quads;
    int64_t fieldFrames = 0;
    int64_t engineQuads = 0;
    int64_t engineFrames = 0;
    handler.quads = 0;
    kovo::bench::RunPaired(
        state, 4,
        kovo::bench::Timed([&] {
          field->setText(flinta::String(), true);
          field->setText(source, true);
          field->display();
          ++fieldFrames;
        }),
        kovo::bench::Timed([&] {
          quads.clear();
          engine.renderer.LayoutText(text.engine.c_str(), {0, 0}, 300, 0, &quads);
          engineQuads += static_cast<int64_t>(quads.size());
          ++engineFrames;
        }));
    state.counters["field_quads"] = static_cast<double>(handler.quads) / std::max<int64_t>(1, fieldFrames);
    state.counters["engine_quads"] = static_cast<double>(engineQuads) / std::max<int64_t>(1, engineFrames);
  }
  flinta::setRenderHandler(nullptr);
  flinta::shutdown();
}
BENCHMARK(BM_FieldLayoutAgainstEngineLayout)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
