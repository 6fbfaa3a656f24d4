/*
 * Gives the renderer's tests a driver, a window with a stencil buffer and a handler whose batches
 * can be inspected. SetUp() makes driver and window current, MakeHandler() ties a handler to the
 * shared batch list, and drawing then happens between BeginFrame() and EndFrame(), which returns
 * the pixels. Each batch is copied into the list on its way to the engine, so a test can check
 * both what was submitted and what reached the screen.
 */
#include "game/ui/tests/flash_gl_fixture.h"

#include "engine/video/texture_loader.h"
#include "libs/flinta/image.h"

namespace kovo::ui::test {

// Only section 0 is recorded. A missing material or geometry leaves its fields empty, and textures
// are kept as bare pointers, good for comparing but not for keeping them alive.
void RecordingSubmitter::Submit(scene::ManualObject& batch) {
  SubmittedBatch record;
  video::Material* material = batch.GetSectionMaterial(0);
  if (material != nullptr && material->GetTechnique() != nullptr) record.technique = material->GetTechnique()->GetName().c_str();
  if (material != nullptr) {
    for (size_t i = 0; i < material->GetBindingCount(); ++i) record.textures.push_back(material->GetBinding(i).texture.get());
    if (material->GetPassCount() > 0) record.state = material->GetPass(0).renderState;
  }
  const video::GeometryPtr& geometry = batch.GetSectionGeometry(0);
  if (geometry != nullptr) {
    const uint32_t vertices = geometry->GetVertexCount();
    const int32_t positions = geometry->FindStreamBySemantic(FlashRenderHandler::kPosition);
    const int32_t selectors = geometry->FindStreamBySemantic(FlashRenderHandler::kSelector);
    if (const auto* at = static_cast<const uint8_t*>(geometry->LockStreamReadRaw(positions))) {
      const uint32_t stride = geometry->GetStreamDesc(positions)->stride;
      for (uint32_t v = 0; v < vertices; ++v) {
        // Vertices are stepped by the stream's stride, not by 12 bytes, since other data may
        // follow the three floats.
        const auto* p = reinterpret_cast<const float*>(at + size_t(v) * stride);
        record.positions.insert(record.positions.end(), p, p + 3);
      }
    }
    if (const auto* at = static_cast<const uint8_t*>(geometry->LockStreamReadRaw(selectors))) {
      const uint32_t stride = geometry->GetStreamDesc(selectors)->stride;
      for (uint32_t v = 0; v < vertices; ++v) record.selectors.push_back(*reinterpret_cast<const uint32_t*>(at + size_t(v) * stride));
    }
    if (const uint16_t* indices = geometry->LockIndicesRead()) record.indices.assign(indices, indices + geometry->GetIndexCount());
    // The locks are released before the base class draws from the same geometry.
    geometry->UnlockAll();
  }
  batches_->push_back(std::move(record));
  FlashBatchSubmitter::Submit(batch);
}

StencilWindow::StencilWindow(uint32_t size) : size_(size) {
  auto target = std::make_shared<video::GLES20RenderTarget>();
  // EXPECT is used because a fatal assertion cannot return from a constructor.
  EXPECT_TRUE(target->Setup(String("screen"), String("T8888 S8"), {size, size})) << target->GetLastError();
  const float black[4] = {0, 0, 0, 1};
  target->SetClearColor(black);
  target->SetClearEachFrame(true);
  screen_ = target;
}

void FlashGLTest::SetUp() {
  KOVO_REQUIRE_GL();
  mounts.push_back(stream::StreamMgr::GetInstance().Mount(String(KOVO_DATA_DIR), String()));
  driver = std::make_unique<video::GLES20Driver>();
  video::SetCurrentDriver(driver.get());
  window = std::make_unique<StencilWindow>(kSize);
  video::SetCurrentWindow(window.get());
  ASSERT_TRUE(driver->Init(window.get()));
}

// Bitmaps are released while the driver still exists. The loader and technique manager outlive a
// test, so they are emptied to keep the next driver from meeting this one's objects.
void FlashGLTest::TearDown() {
  bitmaps.clear();
  video::TextureLoader::DestroyInstance();
  video::RenderTechniqueMgr::GetInstance().Clear();
  window.reset();
  driver.reset();
  video::SetCurrentDriver(nullptr);
  video::SetCurrentWindow(nullptr);
  for (auto& mount : mounts) {
    if (mount) stream::StreamMgr::GetInstance().Unmount(mount);
  }
}

std::unique_ptr<FlashRenderHandler> FlashGLTest::MakeHandler(int texturesPerBatch) {
  // The submitter points at the fixture's list, so the handler must not outlive the fixture.
  auto handler = std::make_unique<FlashRenderHandler>(texturesPerBatch, std::make_unique<RecordingSubmitter>(&batches));
  handler->startUp();
  return handler;
}

void FlashGLTest::BeginFrame(FlashRenderHandler& handler) {
  EXPECT_TRUE(driver->BeginFrame());
  // The list therefore describes the latest frame only.
  batches.clear();
  handler.beginDisplay(flinta::RGBA{}, 0, 0, kSize, kSize, 0, kSize, 0, kSize);
}

std::vector<uint32_t> FlashGLTest::EndFrame(FlashRenderHandler& handler) {
  handler.endDisplay();
  // Queued driver work has to run before the read, and the read has to come before the frame ends.
  driver->FlushJobs();
  std::vector<uint32_t> pixels = video::test::ReadScreenWords(*driver, *window, kSize);
  driver->EndFrame();
  return pixels;
}

flinta::BitmapInfo* FlashGLTest::SolidBitmap(FlashRenderHandler& handler, int side, uint32_t rgba) {
  flinta::ImageRGBA* image = flinta::createImageRGBA(side, side);
  for (int y = 0; y < side; ++y) {
    // The colour is 0xRRGGBBAA: 0xFF000080 gives red 255, green 0, blue 0, alpha 128.
    for (int x = 0; x < side; ++x) image->setPixel(x, y, rgba >> 24, (rgba >> 16) & 255, (rgba >> 8) & 255, rgba & 255);
  }
  flinta::BitmapDescriptor request;
  request.kind = flinta::BitmapDescriptor::kImage;
  request.width = request.height = side;
  request.image = image;
  flinta::BitmapInfo* bitmap = handler.createBitmapInfo(request);
  delete image;
  // The list holds the reference; the returned pointer is valid until TearDown() clears it.
  bitmaps.emplace_back(bitmap);
  return bitmap;
}

void FlashGLTest::FillRect(FlashRenderHandler& handler, float x0, float y0, float x1, float y1) {
  const float vertices[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
  // The triangles share the diagonal 1-2 and wind in opposite directions, so both show only with
  // face culling off.
  const uint16_t indices[6] = {0, 1, 2, 1, 2, 3};
  flinta::DrawRequest request;
  request.vertices = vertices;
  request.vertexCount = 4;
  request.indices = indices;
  request.indexCount = 6;
  handler.drawRequest(request);
}

}  // namespace kovo::ui::test
