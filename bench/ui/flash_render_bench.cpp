// The Flash renderer over the engine on Mesa: a menu frame of 2,000 bitmap quads over 4, 8 and 16
// textures and 500 filled shapes, in CPU time per frame and draw calls, against the same quads
// drawn by the engine's Painter with one material per texture; and the glyph atlas's upload of
// 10 changed one-block regions against a full upload of a 2048 x 2048 atlas.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/stream/stream_mgr.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/painter.h"
#include "engine/video/render_technique.h"
#include "engine/video/tests/gl_test_env.h"
#include "engine/video/texture_resource.h"
#include "game/ui/flash_render_handler.h"
#include "libs/flinta/image.h"

namespace {

using kovo::ui::FlashRenderHandler;

constexpr int kQuads = 2000;
constexpr int kShapes = 500;
constexpr int kSize = 256;

// Counts each batch and then passes it on to the base class, so the frame is still drawn and its
// cost is kept.
class CountingSubmitter : public kovo::ui::FlashBatchSubmitter {
 public:
  void Submit(kovo::scene::ManualObject& batch) override {
    ++submits;
    FlashBatchSubmitter::Submit(batch);
  }
  int submits = 0;
};

// The driver and window over the process's context, and the project's techniques.
struct Engine {
  // Sets `ready` in two stages: first whether a display exists, then whether the driver's Init
  // succeeded. Without a display it returns early, and `driver` and `window` stay null, so callers
  // have to test `ready` before they use either.
  Engine() {
    ready = kovo::video::test::GetDisplay() != nullptr;
    if (!ready) return;
    // The data folder is mounted before the driver is made and started.
    kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(KOVO_DATA_DIR), kovo::String());
    driver = std::make_unique<kovo::video::GLES20Driver>();
    kovo::video::SetCurrentDriver(driver.get());
    window = std::make_unique<kovo::video::test::OffscreenWindow>(kSize);
    kovo::video::SetCurrentWindow(window.get());
    ready = driver->Init(window.get());
  }
  bool ready = false;
  std::unique_ptr<kovo::video::GLES20Driver> driver;
  std::unique_ptr<kovo::video::test::OffscreenWindow> window;
};

// Built on first use and shared by the benchmarks of this program, so the start-up is paid once
// and stays outside their timed loops.
Engine& GetEngine() {
  static Engine engine;
  return engine;
}

std::vector<flinta::smart_ptr<flinta::BitmapInfo>> MakeBitmaps(FlashRenderHandler& handler, int count) {
  std::vector<flinta::smart_ptr<flinta::BitmapInfo>> bitmaps;
  for (int i = 0; i < count; ++i) {
    // Each bitmap is a plain 8 x 8 image whose red value tells it from the others. With 16 bitmaps
    // the last has 15 * 16 = 240, which still fits a byte; from 17 on the values would repeat.
    flinta::ImageRGBA* image = flinta::createImageRGBA(8, 8);
    for (int p = 0; p < 64; ++p) image->setPixel(p % 8, p / 8, static_cast<uint8_t>(i * 16), 100, 200, 255);
    flinta::BitmapDescriptor request;
    request.image = image;
    request.width = request.height = 8;
    bitmaps.emplace_back(handler.createBitmapInfo(request));
    // The image still belongs to this function after createBitmapInfo, so it is deleted here once
    // the bitmap has been made from it.
    delete image;
  }
  return bitmaps;
}

void BM_FlashMenuFrame(benchmark::State& state) {
  Engine& engine = GetEngine();
  if (!engine.ready) {
    state.SkipWithError("no OpenGL ES context");
    return;
  }
  auto submitter = std::make_unique<CountingSubmitter>();
  // The handler takes ownership of the submitter in the next line, so a plain pointer is kept to
  // read the count. It is valid as long as `handler` lives, which covers the last use below.
  CountingSubmitter* counting = submitter.get();
  FlashRenderHandler handler(4, std::move(submitter));
  handler.startUp();
  const auto bitmaps = MakeBitmaps(handler, static_cast<int>(state.range(0)));
  const float square[8] = {0, 0, 6, 0, 0, 6, 6, 6};
  // Two triangles over the four corners of `square`, sharing the edge between corners 1 and 2.
  const uint16_t indices[6] = {0, 1, 2, 1, 2, 3};
  for (auto _ : state) {
    engine.driver->BeginFrame();
    // Reset for each frame, so the counter reported after the loop is that of the last frame and
    // not a sum over all of them.
    counting->submits = 0;
    handler.beginDisplay(flinta::RGBA{}, 0, 0, kSize, kSize, 0, kSize, 0, kSize);
    for (int i = 0; i < kQuads; ++i) {
      // A grid of 40 columns and 50 rows. The last quad, i = 1999, starts at 234, 245 and ends at
      // 239, 249, so all of them lie within the 256 x 256 window and none overlap.
      const float x = static_cast<float>(i % 40) * 6, y = static_cast<float>(i / 40) * 5;
      // Neighbouring quads use different textures: with 4 bitmaps, quad 5 takes bitmap 1. This is
      // the hard case for a renderer that wants to join quads into few draw calls.
      handler.drawBitmapQuad(flinta::Matrix(), bitmaps[size_t(i) % bitmaps.size()].get(), flinta::Rect{x, x + 5, y, y + 4},
                             flinta::Rect{0, 1, 0, 1}, flinta::RGBA{});
    }
    handler.setFillColor(0, flinta::RGBA{200, 30, 30, 255});
    for (int i = 0; i < kShapes; ++i) {
      flinta::Matrix at;
      // The third column of the matrix holds the translation, so one square is reused at 25 x 20
      // places, 10 units apart.
      at.m[0][2] = static_cast<float>(i % 25) * 10, at.m[1][2] = static_cast<float>(i / 25) * 10;
      handler.setMatrix(at);
      flinta::DrawRequest request;
      request.vertices = square;
      request.vertexCount = 4;
      request.indices = indices;
      request.indexCount = 6;
      handler.drawRequest(request);
    }
    // The matrix of the last shape would otherwise remain set in the handler after the frame.
    handler.setMatrix(flinta::Matrix());
    handler.endDisplay();
    engine.driver->FlushJobs();
    engine.driver->EndFrame();
  }
  state.counters["draw_calls"] = counting->submits;
}
BENCHMARK(BM_FlashMenuFrame)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);

// The baseline: the Painter with one material (the one-texture technique) per texture, switched
// whenever the next quad's texture differs.
void BM_PainterMenuFrame(benchmark::State& state) {
  Engine& engine = GetEngine();
  if (!engine.ready) {
    state.SkipWithError("no OpenGL ES context");
    return;
  }
  FlashRenderHandler handler;
  const auto bitmaps = MakeBitmaps(handler, static_cast<int>(state.range(0)));
  // One material per bitmap and one more at the end for the shapes, which uses the handler's
  // default bitmap. With 4 bitmaps, materials 0 to 3 carry their textures and material 4 the
  // default one.
  std::vector<kovo::video::Material> materials(bitmaps.size() + 1);
  for (size_t i = 0; i < materials.size(); ++i) {
    materials[i].SetTechnique(FlashRenderHandler::TechniqueName(1));
    kovo::video::SamplerBinding* binding = materials[i].GetSampler(0, kovo::String("s_tex0"));
    if (binding != nullptr) {
      binding->texture = i < bitmaps.size() ? static_cast<kovo::ui::FlashBitmapInfo*>(bitmaps[i].get())->getTexture()
                                            : handler.DefaultBitmap().getTexture();
    }
  }
  kovo::video::Painter painter(8192, 8, 8);
  for (auto _ : state) {
    engine.driver->BeginFrame();
    // The painter's job count runs on from frame to frame, so a frame's draw calls are the
    // difference from this starting value.
    const uint32_t before = painter.GetJobsSubmitted();
    for (int i = 0; i < kQuads; ++i) {
      const float x = static_cast<float>(i % 40) * 6, y = static_cast<float>(i / 40) * 5;
      // The remainder is taken by the number of bitmaps, not of materials, so the extra material
      // for the shapes is never picked here.
      painter.SetMaterial(materials[size_t(i) % bitmaps.size()]);
      painter.DrawQuad({x, y, 0, 0, 0, 0xFFFFFFFF, 3}, {x + 5, y, 0, 1, 0, 0xFFFFFFFF, 3},
                       {x + 5, y + 4, 0, 1, 1, 0xFFFFFFFF, 3}, {x, y + 4, 0, 0, 1, 0xFFFFFFFF, 3});
    }
    painter.SetMaterial(materials.back());
    for (int i = 0; i < kShapes; ++i) {
      const float x = static_cast<float>(i % 25) * 10, y = static_cast<float>(i / 25) * 10;
      // From the lowest byte up the colour holds C8, 1E, 1E and FF, that is 200, 30, 30 and 255,
      // the same values as the fill colour of the Flash frame.
      painter.DrawQuad({x, y, 0, 0, 0, 0xFF1E1EC8, 3}, {x + 6, y, 0, 1, 0, 0xFF1E1EC8, 3},
                       {x + 6, y + 6, 0, 1, 1, 0xFF1E1EC8, 3}, {x, y + 6, 0, 0, 1, 0xFF1E1EC8, 3});
    }
    // Hands over what the painter still holds. It has to come before the count is read below, or
    // the last batch would be missing from it.
    painter.Flush();
    engine.driver->FlushJobs();
    engine.driver->EndFrame();
    state.counters["draw_calls"] = painter.GetJobsSubmitted() - before;
  }
}
BENCHMARK(BM_PainterMenuFrame)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);

// Ten one-block regions as the per-frame upload sends them, against the whole 2048 x 2048 atlas.
void BM_GlyphUpload(benchmark::State& state) {
  Engine& engine = GetEngine();
  if (!engine.ready) {
    state.SkipWithError("no OpenGL ES context");
    return;
  }
  constexpr int kAtlas = 2048;
  kovo::video::TextureResourcePtr texture = kovo::video::CreateTextureResource();
  texture->CreateByFormatName(kovo::String("Unnamed8"), "8", kAtlas, kAtlas);
  // One byte per pixel, so a full upload sends 2048 * 2048 = 4,194,304 bytes, against 10 * 256 =
  // 2,560 for the regions.
  std::vector<uint8_t> atlas(size_t(kAtlas) * kAtlas, 7);
  std::vector<uint8_t> tight(16 * 16);
  const bool regions = state.range(0) == 1;
  for (auto _ : state) {
    if (regions) {
      for (int r = 0; r < 10; ++r) {
        // Picks ten different blocks scattered over the atlas's 128 x 128 grid of 16-pixel blocks.
        // For r = 4 the block is 148 % 128 = 20 across and 44 down, so the region starts at 320,
        // 704. The remainder keeps each region inside the atlas.
        const int x = (r * 37 % 128) * 16, y = (r * 11 % 128) * 16;
        // The rows of a block lie 2048 bytes apart in the atlas, so they are copied into a packed
        // 16 x 16 buffer first. This copying is timed as part of the upload.
        for (int row = 0; row < 16; ++row) std::copy_n(&atlas[size_t(y + row) * kAtlas + size_t(x)], 16, &tight[size_t(row) * 16]);
        texture->UploadRegion(0, tight.data(), x, y, 16, 16);
      }
    } else {
      texture->UploadLevel(0, atlas.data());
    }
    engine.driver->FlushJobs();
  }
}
BENCHMARK(BM_GlyphUpload)->Arg(1)->Arg(0)->ArgName("regions")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
