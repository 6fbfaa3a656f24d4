#pragma once

// The Flash player's renderer over the 3D engine: all of a frame's Flash drawing goes into a few
// batches of engine geometry (manual objects of one section) with up to four textures each, drawn
// with the materials "flinta_" + n + "tex.xml"; each vertex names its texture by a one-hot
// selector. Masks clip through the stencil buffer ("flinta_stencil.xml"). One handler, made by
// the player's start through CreateFlashRenderHandler.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/stat_server.h"
#include "engine/scene/manual_object.h"
#include "engine/video/material.h"
#include "engine/video/render_technique.h"
#include "game/ui/flash_bitmap_info.h"
#include "libs/flinta/render_handler.h"

namespace flinta {
class PlayerContext;
class TextureCache;
}  // namespace flinta

namespace kovo::ui {

// Where a finished batch goes: the engine draws it at once.
class FlashBatchSubmitter {
 public:
  virtual ~FlashBatchSubmitter() = default;
  // Submits the batch for rendering and runs the driver's queued render jobs.
  virtual void Submit(scene::ManualObject& batch);
};

class FlashRenderHandler : public flinta::RenderHandler {
 public:
  static constexpr int kMaxTexturesPerBatch = 4;
  static constexpr uint32_t kBatchVertices = 300;
  static constexpr uint32_t kBatchIndices = 900;
  // Indices are 16 bits: a batch never holds more vertices.
  static constexpr uint32_t kMaxBatchVertices = 65536;
  static constexpr float kBoundsExtent = 1000000.0f;
  static constexpr float kAlphaScale = 0.99f;
  static constexpr float kAlphaOnlyFlag = 1.0f;
  static constexpr float kFringeFlag = -5.0f;
  static constexpr const char* kStencilTechnique = "flinta_stencil.xml";
  // A bitmap masked by a cached mask bitmap, drawn on its own (its mask image a second texture).
  static constexpr const char* kMaskedTechnique = "flinta_masked.xml";
  static constexpr const char* kMaskExtentParameter = "maskExtent";
  static constexpr const char* kDisplayParameter = "inToDisplayTransform";
  static constexpr const char* kViewportParameter = "inViewport";
  static constexpr const char* kDrawInfoOption = "Send SWF DrawInfo";
  static constexpr const char* kDrawInfoPage = "SWFDrawInfo";
  // Vertex streams of a batch (engine attribute kinds).
  enum Stream : uint8_t { kPosition = 0, kColour = 1, kAdditive = 2, kSelector = 6, kTexCoord = 7, kMaskCoord = 8 };

  // A style record: kind 0 none, 1 colour, 2 bitmap, 3 bitmap of the second mode.
  struct Style {
    int kind = 0;
    uint32_t colour = 0;  // bytes red, green, blue, alpha
    FlashBitmapInfo* bitmap = nullptr;
    flinta::Matrix matrix;
    flinta::CxForm cxform;
    bool hasAdditive = false;
    float width = 1.0f;
  };

  // texturesPerBatch: 1 on devices set to single-texture rendering, else 4. The submitter is
  // owned (null: the engine's).
  explicit FlashRenderHandler(int texturesPerBatch = kMaxTexturesPerBatch,
                              std::unique_ptr<FlashBatchSubmitter> submitter = nullptr);
  ~FlashRenderHandler() override;

  // The player's slots.
  flinta::BitmapInfo* createBitmapInfo(const flinta::BitmapDescriptor& request) override;
  void describeImage(flinta::BitmapDescriptor* out, void* imageHandle) override;
  void beginDisplay(flinta::RGBA background, int x, int y, int width, int height, float x0, float x1, float y0,
                    float y1) override;
  void endDisplay() override;
  void setRenderTarget(flinta::BitmapInfo* bitmap) override { (void)bitmap; }
  void setHostMode(int mode) override { renderMode_ = mode; }
  void setPlayerContext(flinta::PlayerContext* context) override { context_ = context; }
  void setBlendMode(int mode) override { (void)mode; }
  void setMatrix(const flinta::Matrix& matrix) override { matrix_ = matrix; }
  void setCxForm(const flinta::CxForm& cxform) override { cxform_ = cxform; }
  void setFillColor(int layer, flinta::RGBA color) override;
  void setFillBitmap(int layer, flinta::BitmapInfo* bitmap, const flinta::Matrix& bitmapMatrix, int wrapMode) override;
  void setLineColor(flinta::RGBA color) override;
  void setLineWidth(float width) override { line_.width = width; }
  void drawRequest(const flinta::DrawRequest& request) override;
  void drawBitmapQuad(const flinta::Matrix& matrix, flinta::BitmapInfo* bitmap, const flinta::Rect& quad,
                      const flinta::Rect& texture, flinta::RGBA color) override;
  void drawMaskedBitmap(const flinta::DrawRequest& request, flinta::BitmapInfo* maskBitmap, const flinta::Rect& maskRect,
                        const flinta::Rect& rect, const flinta::Matrix& maskMatrix, const flinta::Matrix& matrix) override;
  void beginSubmitMask() override;
  void endSubmitMask() override;
  void disableMask() override;
  void startUp() override;
  int getOrientation() override { return orientation_; }
  // Before drawing of its own, the batch built so far is drawn and the driver runs what is queued.
  void beginCustomDraw() override;

  // What the player's interface has no slot for.
  void SetOrientation(int quarterTurns) { orientation_ = quarterTurns & 3; }
  // Draws, covering no pixel, a batch of every texture count with RGBA images in its slots and
  // the alpha-only glyph atlas in each slot or in none: a software rasteriser builds code for each
  // pairing of texture formats at its first draw, which a loading pays instead of a frame of play.
  // (Pairings of several alpha-only textures, which a batch of glyphs and images does not make,
  // cost the rasteriser 50-140 ms each to build and are left out.) Returns the batches drawn.
  int WarmUpBatches();
  bool IsRectVisible(float xMin, float xMax, float yMin, float yMax) const;
  void FlushDriver();

  // The once-a-frame upload of the first vector glyph atlas's changed regions; false when
  // nothing was uploaded (or there is no player context).
  bool UpdateGlyphTextures();
  // The rectangles the last glyph upload sent, in pixels (x, y, width, height).
  struct UploadRect {
    int x, y, width, height;
    bool operator==(const UploadRect&) const = default;
  };
  const std::vector<UploadRect>& LastGlyphUpload() const { return lastUpload_; }

  // The glyph atlas whose bitmap is uploaded by region, and its pixels.
  bool IsGlyphAtlasBitmap(const flinta::BitmapInfo* bitmap) const;
  const uint8_t* GlyphAtlasPixels() const;
  int GlyphAtlasBytesPerPixel() const;

  // State, for tests and the statistics.
  int MaskDepth() const { return maskDepth_; }
  int RenderMode() const { return renderMode_; }
  int TexturesPerBatch() const { return texturesPerBatch_; }
  const float* DisplayMatrix() const { return display_; }
  const video::Material& CurrentMaterial() const { return material_; }
  int BatchesThisFrame() const { return batchesThisFrame_; }
  // Statistics rows of this display (counted while the option is on).
  int DrawInfoRowCount() const { return drawInfoRow_; }
  FlashBitmapInfo& DefaultBitmap() { return *defaultBitmap_; }
  static bool& SendDrawInfo();
  // The material of a batch of n textures: "flinta_" + n + "tex.xml".
  static String TechniqueName(size_t textures);

 private:
  struct Batch {
    std::unique_ptr<scene::ManualObject> object;
    uint32_t vertexCapacity = 0;
    uint32_t indexCapacity = 0;
  };
  struct Cursor {
    uint8_t* at = nullptr;
    uint32_t stride = 0;
  };

  // A frame of zero width or height draws nothing.
  bool HasFrame() const { return frameWidth_ > 0.0f && frameHeight_ > 0.0f; }
  // The technique of n textures (0: the stencil technique), looked up once.
  const video::RenderTechniquePtr& Technique(size_t textures);
  flinta::TextureCache* GlyphAtlas() const;
  flinta::PlayerContext* Context() const;
  Batch MakeBatch(uint32_t vertices, uint32_t indices) const;
  // Room for that many more vertices and indices in the current batch (a new one when full).
  bool MakeRoom(uint32_t vertices, uint32_t indices);
  void TakeBatch(size_t index, uint32_t vertices, uint32_t indices);
  void FetchCursors();
  void DrawBatch();
  void SwitchTexture(const video::TexturePtr& texture);
  // Draws what is pending and hands the material to the next batch.
  void SwitchMaterial(const video::Material& material);
  // The display matrix and the window's area into a batch material.
  void SetDisplayParameters(video::Material& material) const;
  void BindTextures();
  void WriteVertex(float x, float y, float z, float u, float v, const float colour[3], const float additive[3]);
  void WriteIndex(uint32_t index);
  void QueueFrameQuad();
  void WriteDrawInfoRow(const char* phase);
  void FullGlyphReset(flinta::TextureCache& atlas, FlashBitmapInfo& bitmap);
  void LogOnce(const std::string& text);
  FlashBitmapInfo* FetchTexture(FlashBitmapInfo* bitmap);

  int texturesPerBatch_;
  std::unique_ptr<FlashBatchSubmitter> submitter_;
  flinta::Matrix matrix_;
  flinta::CxForm cxform_;
  int maskDepth_ = 0;
  // Masks begun beyond the stencil's depth: their disables are absorbed.
  int masksBeyondStencil_ = 0;
  std::unique_ptr<FlashBitmapInfo> defaultBitmap_;
  int renderMode_ = 0;
  int orientation_ = 0;
  flinta::PlayerContext* context_ = nullptr;
  float frameWidth_ = 0, frameHeight_ = 0;
  int viewport_[4] = {0, 0, 0, 0};
  float frame_[4] = {0, 0, 0, 0};  // x min, x max, y min, y max
  float display_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<float> positions_;
  std::vector<Batch> pool_;
  int current_ = -1;
  uint32_t vertexCount_ = 0;
  uint32_t indexCount_ = 0;
  // The counts of the draw being written, for a batch begun by a texture change.
  uint32_t pendingVertices_ = 0;
  uint32_t pendingIndices_ = 0;
  int batchesThisFrame_ = 0;
  video::TexturePtr currentTexture_;
  std::vector<video::TexturePtr> textures_;
  int textureIndex_ = 0;
  Cursor cursors_[5];
  uint16_t* indices_ = nullptr;
  video::Material material_;
  video::RenderTechniquePtr techniques_[kMaxTexturesPerBatch + 1];
  // Kept loaded from the start: masked bitmaps take it by name.
  video::RenderTechniquePtr maskedTechnique_;
  Style fill_[2];
  Style line_;
  std::unique_ptr<StatPage> drawInfo_;
  int drawInfoRow_ = 0;
  std::vector<UploadRect> lastUpload_;
  std::set<std::string> logged_;
  // The warm-up's alpha-only texture (its RGBA one is the default bitmap's).
  video::TextureResourcePtr warmUpAlpha_;
};

// The player's render-handler factory: a FlashRenderHandler with the per-batch texture limit set
// by SetFlashTexturesPerBatch.
flinta::RenderHandler* CreateFlashRenderHandler();
void SetFlashTexturesPerBatch(int limit);
// The started player's render handler when it is the game's; null otherwise.
FlashRenderHandler* GetFlashRenderHandler();

}  // namespace kovo::ui
