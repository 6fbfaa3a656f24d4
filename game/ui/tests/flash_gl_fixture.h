#pragma once

// The render handler's tests over the engine's OpenGL ES driver on Mesa: a window whose screen has
// a stencil buffer, the project's flinta techniques mounted, and a submitter that records each
// batch (its technique, textures, stencil state, vertices and indices) before the engine draws it.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/manual_object.h"
#include "engine/stream/stream_mgr.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/render_target.h"
#include "engine/video/render_technique.h"
#include "engine/video/tests/gl_test_env.h"
#include "game/ui/flash_render_handler.h"

namespace kovo::ui::test {

// One submitted batch as the engine received it.
struct SubmittedBatch {
  std::string technique;
  std::vector<const video::Texture*> textures;
  video::RenderState state;
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<uint32_t> selectors;
  std::vector<uint16_t> indices;
};

class RecordingSubmitter : public FlashBatchSubmitter {
 public:
  explicit RecordingSubmitter(std::vector<SubmittedBatch>* batches) : batches_(batches) {}
  void Submit(scene::ManualObject& batch) override;

 private:
  std::vector<SubmittedBatch>* batches_;
};

class StencilWindow : public video::Window {
 public:
  explicit StencilWindow(uint32_t size);
  int GetState() const override { return video::kWindowStateCreated; }
  bool IsInFrame() const override { return inFrame_; }
  void SetInFrame(bool inFrame) override { inFrame_ = inFrame; }
  bool MakeCurrent() override { return true; }
  void* GetContextHandle() const override { return video::test::GetMainContext(); }
  int GetAPIVersion() const override { return 2; }
  video::WindowDesc GetDesc() const override { return {}; }
  void GetSize(uint32_t* width, uint32_t* height) const override { *width = *height = size_; }
  int GetOrientation() const override { return 0; }
  const video::RenderTargetPtr& GetDefaultRenderTarget() const override { return screen_; }
  video::RenderTargetPtr& GetPostEffectTarget(int index, int) override { return postEffects_[index]; }
  video::RenderTargetPtr GetPostEffectTargetIfCreated(int index) const override { return postEffects_[index]; }
  int Present() override { return 0; }

 private:
  uint32_t size_;
  bool inFrame_ = false;
  video::RenderTargetPtr screen_;
  video::RenderTargetPtr postEffects_[3];
};

class FlashGLTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 64;

  void SetUp() override;
  void TearDown() override;
  // A handler drawing into the window, recording its batches.
  std::unique_ptr<FlashRenderHandler> MakeHandler(int texturesPerBatch = 4);
  // Begins a frame and a display of the whole window in pixels (frame = window).
  void BeginFrame(FlashRenderHandler& handler);
  // Ends the display and the frame; the screen as 0xRRGGBBAA words, top row first.
  std::vector<uint32_t> EndFrame(FlashRenderHandler& handler);
  static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * kSize + size_t(x)]; }
  // A solid RGBA bitmap of the handler.
  flinta::BitmapInfo* SolidBitmap(FlashRenderHandler& handler, int side, uint32_t rgba);
  // A filled axis-aligned rectangle of two triangles in the current fill style.
  static void FillRect(FlashRenderHandler& handler, float x0, float y0, float x1, float y1);

  std::unique_ptr<video::GLES20Driver> driver;
  std::unique_ptr<StencilWindow> window;
  std::vector<SubmittedBatch> batches;
  std::vector<std::shared_ptr<stream::IStreamFactory>> mounts;
  std::vector<flinta::smart_ptr<flinta::BitmapInfo>> bitmaps;
};

}  // namespace kovo::ui::test
