/*
 * Draws what the Flash player asks for as textured triangles through the video driver. Meshes and
 * quads are transformed on the CPU and appended to one locked batch, until a full buffer, a new
 * material or one texture too many forces a draw and the next batch of the pool is taken. The
 * drawing methods share that batch, its texture slots, the material and the write counts.
 * beginDisplay sets the frame's matrix; endDisplay draws the rest and rewinds the pool for the
 * next frame. Masked bitmaps bypass the pool.
 */
#include "game/ui/flash_render_handler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/core/log.h"
#include "engine/stream/stream.h"
#include "engine/video/driver.h"
#include "engine/video/window.h"
#include "engine/video/shader_parameter.h"
#include "game/ui/flash_host.h"
#include "libs/flinta/glyph_provider.h"
#include "libs/flinta/player.h"

namespace kovo::ui {

namespace {

// Read when CreateFlashRenderHandler makes a handler, so a later change does not reach a handler
// that exists.
int g_texturesPerBatch = FlashRenderHandler::kMaxTexturesPerBatch;
// The first handler constructed, not owned here. Its destructor clears the pointer; a second
// handler alive at the same time leaves it alone.
FlashRenderHandler* g_handler = nullptr;

constexpr int kDefaultBitmapSide = 8;
// Corners come as (x_min, y_min), (x_max, y_min), (x_min, y_max), (x_max, y_max); the two
// triangles share the edge between corners 1 and 2.
constexpr uint32_t kQuadIndices[6] = {0, 1, 2, 1, 2, 3};


// Byte 0 is red and byte 3 alpha, as Pack lays them out: byte 3 of 0x80FF0000 gives 128 / 255,
// about 0.502.
float Channel(uint32_t packed, int byte) { return static_cast<float>((packed >> (8 * byte)) & 0xFFu) / 255.0f; }

// Alpha lies in the top byte, which is why the drawing methods test colour >> 24 for an invisible
// fill. Red 255, green 128, blue 0 and alpha 255 pack to 0xFF0080FF.
uint32_t Pack(flinta::RGBA c) {
  return uint32_t{c.r} | uint32_t{c.g} << 8 | uint32_t{c.b} << 16 | uint32_t{c.a} << 24;
}

// Keeps the mask-related state of a material across a change of technique.
void CopyStencilSettings(const video::RenderState& from, video::RenderState* to) {
  // The write mask belongs to the set because a stencil-only material is recognised by a mask of 0
  // in SwitchTexture.
  to->colorWriteMask = from.colorWriteMask;
  to->SetStencilTest(from.Has(video::RenderState::kStencilTest));
  to->SetStencilFunc(from.stencilFunc, from.stencilRef, from.stencilMask);
  to->frontSFail = from.frontSFail, to->frontZFail = from.frontZFail, to->frontPass = from.frontPass;
  to->backSFail = from.backSFail, to->backZFail = from.backZFail, to->backPass = from.backPass;
}

}  // namespace

// Flushes the driver's jobs straight after the render. The caller goes on to refill the batch or,
// for a masked bitmap, to destroy the object, so a submitter must not hold on to it after
// returning.
void FlashBatchSubmitter::Submit(scene::ManualObject& batch) {
  batch.Render();
  if (video::Driver* driver = video::GetCurrentDriver()) driver->FlushJobs();
}

// Two textures give "flinta_2tex.xml". The technique without textures has its own name, so callers
// handle 0 themselves.
String FlashRenderHandler::TechniqueName(size_t textures) {
  char name[32];
  std::snprintf(name, sizeof name, "flinta_%dtex.xml", static_cast<int>(textures));
  return String(name);
}

// One flag for the process, shared by the statistics option's setter and getter below. They
// capture no handler, so they stay valid after this one is gone.
bool& FlashRenderHandler::SendDrawInfo() {
  static bool send = false;
  return send;
}

FlashRenderHandler::FlashRenderHandler(int texturesPerBatch, std::unique_ptr<FlashBatchSubmitter> submitter)
    : texturesPerBatch_(std::clamp(texturesPerBatch, 1, kMaxTexturesPerBatch)),
      submitter_(submitter != nullptr ? std::move(submitter) : std::make_unique<FlashBatchSubmitter>()) {
  // A white opaque 8x8 image stands in wherever a fill has no bitmap of its own, so flat colours
  // and bitmaps go through the same textured path and can share a batch.
  const std::vector<uint8_t> white(kDefaultBitmapSide * kDefaultBitmapSide * 4, 255);
  defaultBitmap_ = std::make_unique<FlashBitmapInfo>(this, kDefaultBitmapSide, kDefaultBitmapSide, white.data(), "None");
  material_.SetTechnique(TechniqueName(1));
  StatServer::Create().AddOption(String(kDrawInfoOption), [](bool on) { SendDrawInfo() = on; },
                                 [] { return SendDrawInfo(); }, StatServer::kGameOption);
  drawInfo_ = std::make_unique<StatPage>();
  StatPage::Columns columns = drawInfo_->SetName(String(kDrawInfoPage));
  columns.AddColumn("Draw").SetColumnType(kStatEmpty);
  for (const char* text : {"Index", "Alpha", "Additive R", "Additive G", "Additive B", "Texture", "BitmapCb", "BitmapCr"}) {
    columns.AddColumn(text).SetColumnType(kStatString);
  }
  if (g_handler == nullptr) g_handler = this;
}

FlashRenderHandler::~FlashRenderHandler() {
  if (g_handler == this) g_handler = nullptr;
}

// Loads the techniques by texture count, from 0 (the stencil one) up to and including the limit: a
// limit of 4 probes five names.
void FlashRenderHandler::startUp() {
  defaultBitmap_->getTexture();
  // Every technique a frame may batch with is loaded (its programs linked) now, so that the
  // loading's warm-up covers them and no later frame of a race compiles one: a frame's first
  // draw of two textures or of a mask would otherwise pay for it.
  for (size_t textures = 0; textures <= static_cast<size_t>(texturesPerBatch_); ++textures) {
    const String name = textures == 0 ? String(kStencilTechnique) : TechniqueName(textures);
    // The stream is opened only to find out whether the file exists; a technique that is absent is
    // not requested here.
    if (std::unique_ptr<stream::IStream> file{video::OpenDataStream(name)}; file != nullptr) Technique(textures);
  }
  if (std::unique_ptr<stream::IStream> file{video::OpenDataStream(String(kMaskedTechnique))}; file != nullptr) {
    maskedTechnique_ = video::RenderTechniqueMgr::GetInstance().Get(String(kMaskedTechnique));
  }
}

// Looks a technique up once per texture count and keeps it in techniques_, with 0 as the stencil
// technique. A lookup that gave null is not remembered, so the next call asks the manager again.
const video::RenderTechniquePtr& FlashRenderHandler::Technique(size_t textures) {
  video::RenderTechniquePtr& technique = techniques_[std::min<size_t>(textures, kMaxTexturesPerBatch)];
  if (technique == nullptr) {
    technique = video::RenderTechniqueMgr::GetInstance().Get(textures == 0 ? String(kStencilTechnique) : TechniqueName(textures));
  }
  return technique;
}

flinta::BitmapInfo* FlashRenderHandler::createBitmapInfo(const flinta::BitmapDescriptor& request) {
  return new FlashBitmapInfo(this, request);
}

// A null handle, or one without a texture, is described as an image of 0 by 0.
void FlashRenderHandler::describeImage(flinta::BitmapDescriptor* out, void* imageHandle) {
  out->kind = flinta::BitmapDescriptor::kFileImage;
  out->object = imageHandle;
  const auto* handle = static_cast<const FlashBitmapHandle*>(imageHandle);
  out->width = handle != nullptr && handle->texture != nullptr ? handle->texture->GetWidth() : 0;
  out->height = handle != nullptr && handle->texture != nullptr ? handle->texture->GetHeight() : 0;
}

// Remembers each text it has printed, so a mesh that fails in every frame is logged the first time
// only. Texts should stay constant: one with changing numbers would be printed again and would
// grow the set.
void FlashRenderHandler::LogOnce(const std::string& text) {
  if (logged_.insert(text).second) log::Print("FlashRenderHandler: %s\n", text.c_str());
}

// Batches.

FlashRenderHandler::Batch FlashRenderHandler::MakeBatch(uint32_t vertices, uint32_t indices) const {
  // Both capacities have a minimum, so small requests still get a batch that many meshes can
  // share. Vertices also have an upper limit because the indices are 16 bits wide: 65536 vertices
  // use the numbers 0 to 65535. The cap would cut a larger request short, so callers refuse such
  // meshes beforehand.
  Batch batch;
  batch.vertexCapacity = std::min(std::max(kBatchVertices, vertices), kMaxBatchVertices);
  batch.indexCapacity = std::max(kBatchIndices, indices);
  batch.object = std::make_unique<scene::ManualObject>();
  video::Material material;
  material.SetTechnique(TechniqueName(1));
  batch.object->AddSection(material, video::PrimitiveType::Triangles, true);
  batch.object->SetFormat({kPosition, kColour, kAdditive, kSelector, kTexCoord}, batch.vertexCapacity, batch.indexCapacity);
  batch.object->EndSection();
  batch.object->Build();
  // The bounds are set by hand and stay fixed, because the vertices are rewritten many times after
  // Build.
  batch.object->SetBounds({-kBoundsExtent, -kBoundsExtent, -kBoundsExtent}, {kBoundsExtent, kBoundsExtent, kBoundsExtent});
  return batch;
}

// Opens the update of the current batch and notes where each vertex stream starts and how far
// apart its entries lie. The batch then stays open for writing until DrawBatch ends the update,
// after which these pointers must be fetched again.
void FlashRenderHandler::FetchCursors() {
  const Batch& batch = pool_[current_];
  scene::ManualObject& object = *batch.object;
  // A lock covers as many vertices and indices as the geometry draws at that moment, and only those
  // are uploaded when it ends: the batch's whole room, not what it drew last, which may be fewer than
  // the next display fills in. DrawBatch sets the counts drawn.
  object.SetSectionVertexCount(0, batch.vertexCapacity);
  object.SetSectionIndexCount(0, batch.indexCapacity);
  object.BeginUpdate(0, false);
  for (int i = 0; i < 5; ++i) {
    // This order fixes the meaning of cursors_[0] to cursors_[4], which WriteVertex relies on.
    const uint8_t kinds[5] = {kPosition, kColour, kAdditive, kSelector, kTexCoord};
    uint32_t stride = 0;
    void* at = i == 0 ? static_cast<void*>(object.GetPositionsPointer(&stride)) : object.GetAttributePointer(kinds[i], &stride);
    cursors_[i] = Cursor{static_cast<uint8_t*>(at), stride};
  }
  indices_ = object.GetIndicesPointer();
}

// Makes the pool's batch of that index the current one, empty and open for writing. The index may
// be at most the pool's size, since the pool grows by one batch at a time; callers pass 0 or the
// one after the current. The texture slots start empty again, so the next SwitchTexture binds from
// slot 0.
void FlashRenderHandler::TakeBatch(size_t index, uint32_t vertices, uint32_t indices) {
  if (index == pool_.size()) pool_.push_back(MakeBatch(vertices, indices));
  Batch& batch = pool_[index];
  // A pooled batch from an earlier use may be too small for this mesh; it is then replaced by a
  // larger one, which stays in the pool.
  if (batch.vertexCapacity < vertices || batch.indexCapacity < indices) batch = MakeBatch(vertices, indices);
  current_ = static_cast<int>(index);
  // The section takes material_ as it is now, so a caller that changes the material has to assign
  // it before taking the batch.
  batch.object->SetSectionMaterial(0, material_);
  currentTexture_.reset();
  textures_.clear();
  textureIndex_ = 0;
  vertexCount_ = indexCount_ = 0;
  FetchCursors();
}

// Makes sure that the current batch can take the mesh whole, since a mesh is never split. If it
// does not fit, what is there gets drawn and the next batch is taken: with 4000 of 4096 vertices
// used, a mesh of 100 goes to the next one. False means that nothing may be written.
bool FlashRenderHandler::MakeRoom(uint32_t vertices, uint32_t indices) {
  if (vertices > kMaxBatchVertices) return false;
  // Scratch space for the transformed points, two floats a vertex. It grows to the largest mesh
  // seen and is not shrunk, so drawRequest may write to it only after this call.
  if (positions_.size() < size_t{vertices} * 2) positions_.resize(size_t{vertices} * 2);
  if (current_ < 0) {
    TakeBatch(0, vertices, indices);
    // Positions and indices are indispensable. The other streams may be missing, as WriteVertex
    // checks each of them.
    return cursors_[0].at != nullptr && indices_ != nullptr;
  }
  const Batch& batch = pool_[current_];
  if (vertexCount_ + vertices <= batch.vertexCapacity && indexCount_ + indices <= batch.indexCapacity) return true;
  DrawBatch();
  TakeBatch(static_cast<size_t>(current_) + 1, vertices, indices);
  ++batchesThisFrame_;
  return cursors_[0].at != nullptr && indices_ != nullptr;
}

// Draws what the current batch holds and opens the same batch again from vertex 0. An empty batch
// submits nothing but still loses its texture slots. material_ is left as it is, so a caller that
// goes on with another batch passes the same state on.
void FlashRenderHandler::DrawBatch() {
  if (current_ < 0) return;
  scene::ManualObject& object = *pool_[current_].object;
  if (vertexCount_ > 0 && indexCount_ > 0) {
    // Has to precede EndUpdate: only the counts set at that moment are uploaded, and until here
    // they stand at the full capacity.
    object.SetSectionVertexCount(0, vertexCount_);
    object.SetSectionIndexCount(0, indexCount_);
    if (video::Material* material = object.GetSectionMaterial(0)) SetDisplayParameters(*material);
    object.EndUpdate();
    submitter_->Submit(object);
    FetchCursors();
  }
  vertexCount_ = indexCount_ = 0;
  currentTexture_.reset();
  textures_.clear();
  textureIndex_ = 0;
}

// Gives a material the frame's matrix and the size of the drawing surface. It is applied right
// before each draw, because the section's material is replaced whenever textures or states change.
void FlashRenderHandler::SetDisplayParameters(video::Material& material) const {
  video::ShaderParameter display;
  display.SetType(video::kUniformMat4, 1);
  display.SetMat4s(0, display_, 1);
  material.SetParameter(0, String(kDisplayParameter), display);
  // The display's pixels land on the window's (the whole drawing surface).
  uint32_t width = 0, height = 0;
  if (video::Window* window = video::GetCurrentWindow()) window->GetSize(&width, &height);
  if (width == 0 || height == 0) {
    // Without a window size the display's own area is used. Elements 2 and 3 act as the right and
    // bottom edges here, so 100 and 740 give a width of 640. The minimum of 1 keeps the size from
    // being zero or negative.
    width = static_cast<uint32_t>(std::max(1, viewport_[2] - viewport_[0]));
    height = static_cast<uint32_t>(std::max(1, viewport_[3] - viewport_[1]));
  }
  const float viewport[4] = {0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)};
  video::ShaderParameter area;
  area.SetType(video::kUniformVec4, 1);
  area.SetVec4s(0, viewport, 1);
  material.SetParameter(0, String(kViewportParameter), area);
}

// Puts textures_[i] into the sampler "s_tex<i>", skipping samplers the technique does not have,
// and hands the changed material to the open batch.
void FlashRenderHandler::BindTextures() {
  for (size_t i = 0; i < textures_.size(); ++i) {
    char sampler[32];
    std::snprintf(sampler, sizeof sampler, "s_tex%d", static_cast<int>(i));
    if (video::SamplerBinding* binding = material_.GetSampler(0, String(sampler))) binding->texture = textures_[i];
  }
  if (current_ >= 0) pool_[current_].object->SetSectionMaterial(0, material_);
}

// Vertices already written belong to the old material, so they are drawn before material_ changes
// and the next batch starts with the new one. With nothing written the current batch just changes
// its material, which saves a batch. Either way the texture slots are forgotten, because the new
// material has none of them bound.
void FlashRenderHandler::SwitchMaterial(const video::Material& material) {
  if (current_ >= 0 && vertexCount_ > 0) {
    DrawBatch();
    material_ = material;
    TakeBatch(static_cast<size_t>(current_) + 1, kBatchVertices, kBatchIndices);
    ++batchesThisFrame_;
    return;
  }
  material_ = material;
  currentTexture_.reset();
  textures_.clear();
  textureIndex_ = 0;
  if (current_ >= 0) pool_[current_].object->SetSectionMaterial(0, material_);
}

// Makes the texture the one that following vertices select, adding it to the batch if needed. This
// may draw the batch and move on to another, so vertex numbers read before the call are no longer
// valid after it.
void FlashRenderHandler::SwitchTexture(const video::TexturePtr& texture) {
  // currentTexture_ is null after a reset; without the second test a null texture would pass for
  // one already bound.
  if (texture == currentTexture_ && !textures_.empty()) return;
  // Nothing is written to the colour buffer here (a mask is being drawn), so the technique and the
  // slots stay as they are and the batch is not broken up.
  if (material_.GetPassCount() > 0 && material_.GetPass(0).renderState.colorWriteMask == 0) return;
  const auto found = std::find(textures_.begin(), textures_.end(), texture);
  currentTexture_ = texture;
  if (found != textures_.end()) {
    textureIndex_ = static_cast<int>(found - textures_.begin());
    return;
  }
  // The slots are full. MakeRoom checked only the old batch, so the new one is sized by the
  // pending counts, which the caller has to set before fetching its texture.
  if (static_cast<int>(textures_.size()) >= texturesPerBatch_) {
    DrawBatch();
    TakeBatch(static_cast<size_t>(current_) + 1, pendingVertices_, pendingIndices_);
    ++batchesThisFrame_;
    // TakeBatch has just cleared this.
    currentTexture_ = texture;
  }
  textures_.push_back(texture);
  textureIndex_ = static_cast<int>(textures_.size()) - 1;
  // Changing the technique would lose the stencil test and write mask in force, so they are copied
  // out first and put back afterwards.
  const video::RenderState kept = material_.GetPassCount() > 0 ? material_.GetPass(0).renderState : video::RenderState();
  // The technique follows the number of slots, also for vertices already in the batch. After
  // textures A and B it is the one for two textures; A's vertices keep selector 0x000000FF and B's
  // get 0x0000FF00, so both still find their slot.
  material_.SetTechnique(Technique(textures_.size()));
  if (material_.GetPassCount() > 0) CopyStencilSettings(kept, &material_.EditRenderState(0));
  // Binds all slots again, not just the new one, since the technique has been replaced.
  BindTextures();
}

// Appends one vertex to the open batch without any check of room; MakeRoom must have granted it.
// The z value is no depth: it carries the alpha and the flags that the callers add up.
void FlashRenderHandler::WriteVertex(float x, float y, float z, float u, float v, const float colour[3],
                                     const float additive[3]) {
  const uint32_t at = vertexCount_++;
  auto* position = reinterpret_cast<float*>(cursors_[0].at + size_t{at} * cursors_[0].stride);
  position[0] = x, position[1] = y, position[2] = z;
  if (cursors_[1].at) std::memcpy(cursors_[1].at + size_t{at} * cursors_[1].stride, colour, 3 * sizeof(float));
  if (cursors_[2].at) std::memcpy(cursors_[2].at + size_t{at} * cursors_[2].stride, additive, 3 * sizeof(float));
  if (cursors_[3].at) {
    // One byte for each texture slot, with 255 in the slot to use: slot 2 gives 0x00FF0000. Four
    // slots fill the 32 bits.
    const uint32_t selector = 255u << (8 * textureIndex_);
    std::memcpy(cursors_[3].at + size_t{at} * cursors_[3].stride, &selector, sizeof selector);
  }
  if (cursors_[4].at) {
    const float uv[2] = {u, v};
    std::memcpy(cursors_[4].at + size_t{at} * cursors_[4].stride, uv, sizeof uv);
  }
}

// The cast loses nothing as long as the index names a vertex of this batch, which MakeBatch limits
// to the 16-bit range.
void FlashRenderHandler::WriteIndex(uint32_t index) { indices_[indexCount_++] = static_cast<uint16_t>(index); }

// Makes the bitmap's texture current and returns the bitmap really used, which is the white
// default one for a null, empty or textureless bitmap. Callers take the size and the alpha-only
// flag from the result, not from what they passed in.
FlashBitmapInfo* FlashRenderHandler::FetchTexture(FlashBitmapInfo* bitmap) {
  if (bitmap == nullptr || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0) bitmap = defaultBitmap_.get();
  if (!bitmap->hasTexture()) flinta::unlockGlyphTextureCaches(Context());
  video::TexturePtr texture = bitmap->getTexture();
  if (texture == nullptr) {
    bitmap = defaultBitmap_.get();
    texture = bitmap->getTexture();
  }
  SwitchTexture(texture);
  return bitmap;
}

// Draws one triangle for each combination of texture count and atlas slot, so that the driver
// meets them before the movie needs them. A count of n gives n + 1 draws; a limit of 4 gives 2 + 3
// + 4 + 5 = 14 if all techniques exist. Returns the number drawn, 0 when either texture could not
// be made.
int FlashRenderHandler::WarmUpBatches() {
  video::TexturePtr rgba = defaultBitmap_->getTexture();
  // Made on the first call and kept. After a failure it is null again, so a later call makes a new
  // attempt.
  if (warmUpAlpha_ == nullptr) {
    warmUpAlpha_ = video::CreateTextureResource();
    const FlashBitmapInfo::ImageKind alpha = FlashBitmapInfo::kAlpha;
    const std::vector<uint8_t> clear(kDefaultBitmapSide * kDefaultBitmapSide, 0);
    if (warmUpAlpha_ == nullptr ||
        !warmUpAlpha_->CreateByFormatName(String(FlashBitmapInfo::TextureName(alpha)), FlashBitmapInfo::FormatText(alpha),
                                          kDefaultBitmapSide, kDefaultBitmapSide) ||
        !warmUpAlpha_->UploadLevel(0, clear.data())) {
      warmUpAlpha_.reset();
    }
  }
  if (rgba == nullptr || warmUpAlpha_ == nullptr) return 0;
  const video::TexturePtr kinds[2] = {rgba, warmUpAlpha_};
  // One triangle on a single point far outside the display.
  Batch batch = MakeBatch(3, 3);
  scene::ManualObject& object = *batch.object;
  int drawn = 0;
  for (int count = 1; count <= texturesPerBatch_; ++count) {
    const video::RenderTechniquePtr& technique = Technique(static_cast<size_t>(count));
    if (technique == nullptr) continue;
    // The glyph atlas in each slot, and in none.
    for (int atlasSlot = 0; atlasSlot <= count; ++atlasSlot) {
      video::Material material;
      material.SetTechnique(technique);
      for (int slot = 0; slot < count; ++slot) {
        char sampler[32];
        std::snprintf(sampler, sizeof sampler, "s_tex%d", slot);
        if (video::SamplerBinding* binding = material.GetSampler(0, String(sampler))) {
          // In the last round atlasSlot equals count and matches no slot, so all slots get the
          // RGBA texture.
          binding->texture = kinds[slot == atlasSlot ? 1 : 0];
        }
      }
      SetDisplayParameters(material);
      object.SetSectionMaterial(0, material);
      object.SetSectionVertexCount(0, 3);
      object.SetSectionIndexCount(0, 3);
      object.BeginUpdate(0, false);
      uint32_t stride = 0;
      auto* position = static_cast<uint8_t*>(static_cast<void*>(object.GetPositionsPointer(&stride)));
      uint16_t* indices = object.GetIndicesPointer();
      if (position == nullptr || indices == nullptr) {
        // The update opened above is closed on this way out too.
        object.EndUpdate();
        return drawn;
      }
      // The other streams as a plain vertex has them: no colour, additive or selector, texel 0, 0.
      constexpr std::pair<uint8_t, size_t> kStreams[4] = {
          {kColour, 3 * sizeof(float)}, {kAdditive, 3 * sizeof(float)}, {kSelector, sizeof(uint32_t)},
          {kTexCoord, 2 * sizeof(float)}};
      for (uint16_t i = 0; i < 3; ++i) {
        const float far[3] = {-kBoundsExtent, -kBoundsExtent, 0.0f};
        std::memcpy(position + size_t{i} * stride, far, sizeof far);
        for (const auto& [kind, bytes] : kStreams) {
          uint32_t streamStride = 0;
          if (auto* at = static_cast<uint8_t*>(object.GetAttributePointer(kind, &streamStride))) {
            std::memset(at + size_t{i} * streamStride, 0, bytes);
          }
        }
        indices[i] = i;
      }
      object.EndUpdate();
      submitter_->Submit(object);
      ++drawn;
    }
  }
  return drawn;
}

// Display.

void FlashRenderHandler::beginDisplay(flinta::RGBA background, int x, int y, int width, int height, float x0, float x1,
                                      float y0, float y1) {
  (void)background;
  // The corners may be given in either order, so the size is taken without its sign, while the
  // scales below keep theirs.
  frameWidth_ = std::fabs(x1 - x0);
  frameHeight_ = std::fabs(y1 - y0);
  viewport_[0] = x, viewport_[1] = y, viewport_[2] = width, viewport_[3] = height;
  frame_[0] = x0, frame_[1] = x1, frame_[2] = y0, frame_[3] = y1;
  batchesThisFrame_ = 0;
  drawInfoRow_ = 0;
  // An empty frame ends here, before the divisions below could divide by zero; the matrix of the
  // previous display stays.
  if (frameWidth_ <= 0.0f || frameHeight_ <= 0.0f) return;
  if (current_ < 0) MakeRoom(kBatchVertices, kBatchIndices);
  // Scales the frame to the viewport, with width and height used as its far edges. An area from 0
  // to 1280 showing a frame from 0 to 25600 gives 0.05.
  float sx = static_cast<float>(width - x) / (x1 - x0);
  float sy = static_cast<float>(height - y) / (y1 - y0);
  // Brings the frame's first corner to 0: with x0 = -200 and a scale of 0.05 the offset is 10, and
  // -200 * 0.05 + 10 = 0.
  float tx = -sx * x0, ty = -sy * y0;
  const int turns = getOrientation() & 3;
  // At a quarter or three-quarter turn the frame's axes change places on the screen, so their
  // scales and offsets do too.
  if (turns == 1 || turns == 3) std::swap(sx, sy), std::swap(tx, ty);
  const float angle = static_cast<float>(turns) * 1.57079633f;
  // Without a turn the values are set exactly, so no rounding from the trigonometry gets into the
  // matrix.
  const float c = turns == 0 ? 1.0f : std::cos(angle), s = turns == 0 ? 0.0f : std::sin(angle);
  // Column-major: the scale and translation times the rotation.
  const float m[16] = {sx * c, sy * s, 0, 0, -sx * s, sy * c, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1};
  std::memcpy(display_, m, sizeof m);
  if (video::Driver* driver = video::GetCurrentDriver()) {
    driver->PushCamera(nullptr);
    driver->PushCamera(nullptr);
  }
}

// Draws what is left and makes the pool's first batch current again. The pool keeps its batches,
// so the next frame fills them anew instead of allocating. The material carries over, but the
// texture slots do not.
void FlashRenderHandler::endDisplay() {
  if (pool_.empty() || (batchesThisFrame_ == 0 && vertexCount_ == 0)) return;
  DrawBatch();
  const video::Material last = material_;
  current_ = 0;
  material_ = last;
  pool_[0].object->SetSectionMaterial(0, material_);
  vertexCount_ = indexCount_ = 0;
  currentTexture_.reset();
  textures_.clear();
  textureIndex_ = 0;
  FetchCursors();
}

bool FlashRenderHandler::IsRectVisible(float xMin, float xMax, float yMin, float yMax) const {
  // Compares with a frame that starts at 0. A rectangle that just touches an edge counts as
  // visible: xMax = 0 is kept, xMax = -1 is not.
  return !(xMin > frameWidth_ || xMax < 0 || yMax < 0 || yMin > frameHeight_);
}

// The order keeps the painting order: queued requests go into the batch, the batch to the driver,
// and the driver's jobs are flushed, so that custom drawing lands on top of what came before it.
void FlashRenderHandler::beginCustomDraw() {
  drawPendingRequests();
  DrawBatch();
  FlushDriver();
}

void FlashRenderHandler::FlushDriver() {
  if (video::Driver* driver = video::GetCurrentDriver()) driver->FlushJobs();
}

// Styles.

void FlashRenderHandler::setFillColor(int layer, flinta::RGBA color) {
  // The low bit picks one of two styles. drawRequest and drawMaskedBitmap read style 0.
  Style& style = fill_[layer & 1];
  style = Style();
  style.kind = 1;
  style.bitmap = defaultBitmap_.get();
  style.cxform = cxform_;
  // The colour transform, additions included, is worked into the colour now, so hasAdditive stays
  // at its default and a later change of the transform does not alter this fill.
  style.colour = Pack(cxform_.transform(color));
}

// Records a bitmap fill, kind 3 when it wraps and 2 when it does not. Unlike a flat colour, the
// transform cannot be worked out here because the texels are not known: the multipliers are stored
// as the colour, and the additions go along with each vertex.
void FlashRenderHandler::setFillBitmap(int layer, flinta::BitmapInfo* bitmap, const flinta::Matrix& bitmapMatrix,
                                       int wrapMode) {
  Style& style = fill_[layer & 1];
  style = Style();
  style.kind = wrapMode != 0 ? 3 : 2;
  // Null for a bitmap of another class; the drawing methods then fall back to the default bitmap.
  style.bitmap = dynamic_cast<FlashBitmapInfo*>(bitmap);
  style.matrix = bitmapMatrix;
  style.cxform = cxform_;
  style.cxform.clamp();
  auto multiplier = [&](int channel) {
    // Rounds to the nearest byte: a multiplier of 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<uint32_t>(std::clamp(style.cxform.m[channel][0], 0.0f, 1.0f) * 255.0f + 0.5f);
  };
  style.colour = multiplier(0) | multiplier(1) << 8 | multiplier(2) << 16 | multiplier(3) << 24;
  for (int channel = 0; channel < 4; ++channel) style.hasAdditive = style.hasAdditive || style.cxform.m[channel][1] > 0;
}

void FlashRenderHandler::setLineColor(flinta::RGBA color) {
  line_.kind = 1;
  line_.colour = Pack(cxform_.transform(color));
}

// Drawing.

void FlashRenderHandler::drawRequest(const flinta::DrawRequest& request) {
  if (request.kind != flinta::DrawRequest::kTriangles && request.kind != flinta::DrawRequest::kTriangleStrip) return;
  const Style& style = fill_[0];
  // An invisible fill is dropped before it costs any room in a batch.
  if (!HasFrame() || (style.colour >> 24) == 0 || request.vertices == nullptr || request.vertexCount <= 0) return;
  const bool in3D = !is2DOnly() && stack3DSize() > 0;
  // One flag a vertex, or null for an ordinary mesh.
  const auto* edges = static_cast<const bool*>(request.extra);
  // A mesh with edge flags is left out when the matrix neither rotates nor skews and no 3D is in
  // force. A quarter turn has nonzero off-diagonal elements, so there the mesh is drawn.
  if (edges != nullptr && matrix_.m[0][1] == 0 && matrix_.m[1][0] == 0 && !in3D) return;
  const uint32_t vertices = static_cast<uint32_t>(request.vertexCount);
  uint32_t indices = 0;
  if (request.indices != nullptr) {
    for (int i = 0; i < request.indexCount; ++i) {
      // Checked before anything is written: added to the base below, an index out of range would
      // reach into another mesh's vertices. One bad index drops the whole mesh.
      if (request.indices[i] >= vertices) {
        LogOnce("a mesh names a vertex it does not have; the mesh is skipped");
        return;
      }
    }
    indices = static_cast<uint32_t>(std::max(request.indexCount, 0));
  } else if (request.kind == flinta::DrawRequest::kTriangleStrip && vertices >= 3) {
    // A strip of n vertices has n - 2 triangles: 6 vertices make 4 triangles and 12 indices. Plain
    // triangles without an index list leave the count at 0 and are not drawn.
    indices = 3 * (vertices - 2);
  }
  if (indices == 0) return;
  if (vertices > kMaxBatchVertices) {
    LogOnce("a mesh of more than 65536 vertices is not drawn");
    return;
  }
  if (!MakeRoom(vertices, indices)) return;
  // SwitchTexture may have to take a new batch for this mesh and needs its size for that.
  pendingVertices_ = vertices, pendingIndices_ = indices;
  float* points = positions_.data();
  for (uint32_t i = 0; i < vertices; ++i) {
    // Transforming here rather than in the shader lets meshes with different matrices share one
    // batch.
    const flinta::Point p = matrix_.transform({request.vertices[2 * i], request.vertices[2 * i + 1]});
    points[2 * i] = p.x, points[2 * i + 1] = p.y;
  }
  if (in3D) projectPoints(points, 2, static_cast<int>(vertices));
  const bool bitmapStyle = style.kind >= 2;
  FlashBitmapInfo* bitmap = FetchTexture(bitmapStyle ? style.bitmap : defaultBitmap_.get());
  // False as well when the fill's own bitmap had no usable texture. The coordinates then stay at
  // 0, 0 on the white image and the style's colour remains.
  const bool textured = bitmapStyle && bitmap != defaultBitmap_.get();
  const float texelWidth = static_cast<float>(bitmap->getWidth()), texelHeight = static_cast<float>(bitmap->getHeight());
  const float colour[3] = {Channel(style.colour, 0), Channel(style.colour, 1), Channel(style.colour, 2)};
  const float none[3] = {0, 0, 0};
  // The transform's additions are in units of 0 to 255, the vertex wants fractions: 51 becomes
  // 0.2.
  const float add[3] = {style.cxform.m[0][1] / 255.0f, style.cxform.m[1][1] / 255.0f, style.cxform.m[2][1] / 255.0f};
  // Alpha, scaled, and the alpha-only flag share the z value; the fringe flag is added for each
  // vertex below.
  const float z = Channel(style.colour, 3) * kAlphaScale + (bitmap->isAlphaOnly() ? kAlphaOnlyFlag : 0.0f);
  // Must be read after FetchTexture, which may have started another batch and set the count back
  // to 0.
  const uint32_t base = vertexCount_;
  for (uint32_t i = 0; i < vertices; ++i) {
    float u = 0, v = 0;
    if (textured) {
      const flinta::Point t = style.matrix.transform({request.vertices[2 * i], request.vertices[2 * i + 1]});
      u = t.x / texelWidth, v = t.y / texelHeight;
    }
    const float fringe = edges != nullptr && !edges[i] ? kFringeFlag : 0.0f;
    WriteVertex(points[2 * i], points[2 * i + 1], z + fringe, u, v, colour, style.hasAdditive ? add : none);
  }
  if (request.indices != nullptr) {
    for (uint32_t i = 0; i < indices; ++i) WriteIndex(base + request.indices[i]);
  } else {
    // Unrolls the strip into separate triangles, all in rising order: four vertices give 0 1 2 and
    // 1 2 3.
    for (uint32_t i = 2; i < vertices; ++i) {
      WriteIndex(base + i - 2), WriteIndex(base + i - 1), WriteIndex(base + i);
    }
  }
}

// Draws one mesh whose bitmap is cut out by a second one, the mask's cached image. It needs a
// technique with two sets of texture coordinates, which the batches do not have, so it builds an
// object for this call alone and submits it at once. The matrix, colour transform and fill 0 set
// here stay set afterwards.
void FlashRenderHandler::drawMaskedBitmap(const flinta::DrawRequest& request, flinta::BitmapInfo* maskBitmap,
                                          const flinta::Rect& maskRect, const flinta::Rect& rect,
                                          const flinta::Matrix& maskMatrix, const flinta::Matrix& matrix) {
  (void)rect;
  auto* mask = dynamic_cast<FlashBitmapInfo*>(maskBitmap);
  if (mask == nullptr || mask->getWidth() <= 0 || mask->getHeight() <= 0 || !HasFrame()) return;
  if (request.vertices == nullptr || request.vertexCount <= 0 || request.vertexCount > int(kMaxBatchVertices)) return;
  const uint32_t vertices = static_cast<uint32_t>(request.vertexCount);
  std::vector<uint16_t> indices;
  if (request.indices != nullptr) {
    for (int i = 0; i < request.indexCount; ++i) {
      if (request.indices[i] >= vertices) {
        LogOnce("a masked bitmap names a vertex it does not have; it is skipped");
        return;
      }
      indices.push_back(request.indices[i]);
    }
  } else {
    // Without an index list the vertices are taken as a strip. Fewer than three leave the list
    // empty, and nothing is drawn.
    for (uint32_t i = 2; i < vertices; ++i) indices.insert(indices.end(), {uint16_t(i - 2), uint16_t(i - 1), uint16_t(i)});
  }
  if (indices.empty()) return;
  // Drawn now, so whatever was queued or batched before it goes first.
  drawPendingRequests();
  DrawBatch();
  setMatrix(matrix);
  // Has to come before setFillBitmap, which works the current colour transform into the style.
  setCxForm(state().cxform);
  setFillBitmap(0, state().fillBitmap, state().fillBitmapMatrix, state().wrapMode);
  const Style& style = fill_[0];
  if ((style.colour >> 24) == 0) return;
  FlashBitmapInfo* bitmap = style.bitmap;
  if (bitmap == nullptr || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0 || bitmap->getTexture() == nullptr) {
    bitmap = defaultBitmap_.get();
  }
  const video::TexturePtr texture = bitmap->getTexture();
  const video::TexturePtr maskTexture = mask->getTexture();
  if (texture == nullptr || maskTexture == nullptr) return;

  // A separate material, so the batches' technique and texture slots are not touched.
  video::Material material;
  material.SetTechnique(String(kMaskedTechnique));
  if (material.GetPassCount() == 0) {
    LogOnce(std::string("the technique \"") + kMaskedTechnique + "\" is missing; masked bitmaps are not drawn");
    return;
  }
  // The masks in force clip it as they clip every batch.
  if (material_.GetPassCount() > 0) CopyStencilSettings(material_.GetPass(0).renderState, &material.EditRenderState(0));
  if (video::SamplerBinding* binding = material.GetSampler(0, String("s_tex0"))) binding->texture = texture;
  if (video::SamplerBinding* binding = material.GetSampler(0, String("s_mask"))) binding->texture = maskTexture;
  SetDisplayParameters(material);
  // The part of the mask's image that its rectangle covers: 100 units across an image 128 pixels
  // wide give 0.78125.
  const float extent[4] = {(maskRect.x_max - maskRect.x_min) / static_cast<float>(mask->getWidth()),
                           (maskRect.y_max - maskRect.y_min) / static_cast<float>(mask->getHeight()), 0.0f, 0.0f};
  video::ShaderParameter extentValue;
  extentValue.SetType(video::kUniformVec4, 1);
  extentValue.SetVec4s(0, extent, 1);
  material.SetParameter(0, String(kMaskExtentParameter), extentValue);

  // Screen points found in the mask's cached image: its rectangle's corner at texel 0.
  flinta::Matrix toMask;
  // Inverted because the mesh's points are known on the screen and their place in the mask is
  // wanted.
  toMask.setInverse(maskMatrix);
  const bool textured = bitmap != defaultBitmap_.get();
  const float texelWidth = static_cast<float>(bitmap->getWidth()), texelHeight = static_cast<float>(bitmap->getHeight());
  const float colour[3] = {Channel(style.colour, 0), Channel(style.colour, 1), Channel(style.colour, 2)};
  const float add[3] = {style.hasAdditive ? style.cxform.m[0][1] / 255.0f : 0.0f,
                        style.hasAdditive ? style.cxform.m[1][1] / 255.0f : 0.0f,
                        style.hasAdditive ? style.cxform.m[2][1] / 255.0f : 0.0f};
  const float z = Channel(style.colour, 3) * kAlphaScale + (bitmap->isAlphaOnly() ? kAlphaOnlyFlag : 0.0f);
  scene::ManualObject object;
  object.AddSection(material, video::PrimitiveType::Triangles, false);
  for (uint32_t i = 0; i < vertices; ++i) {
    const flinta::Point local{request.vertices[2 * i], request.vertices[2 * i + 1]};
    const flinta::Point p = matrix_.transform(local);
    const flinta::Point t = textured ? style.matrix.transform(local) : flinta::Point{0, 0};
    const flinta::Point m = toMask.transform(p);
    object.AddVertex({p.x, p.y, z});
    object.AddAttribute(kColour, scene::ManualObject::Value{colour[0], colour[1], colour[2], 0.0f});
    object.AddAttribute(kAdditive, scene::ManualObject::Value{add[0], add[1], add[2], 0.0f});
    object.AddAttribute(kTexCoord, scene::ManualObject::Value{t.x / texelWidth, t.y / texelHeight, 0.0f, 0.0f});
    // The offset from the rectangle's corner as a fraction of the image: a point at 60 with the
    // corner at 10 and a width of 100 gives 0.5.
    object.AddAttribute(kMaskCoord, scene::ManualObject::Value{(m.x - maskRect.x_min) / static_cast<float>(mask->getWidth()),
                                                               (m.y - maskRect.y_min) / static_cast<float>(mask->getHeight()),
                                                               0.0f, 0.0f});
  }
  for (uint16_t index : indices) object.AddIndex(index);
  object.EndSection();
  object.Build();
  object.SetBounds({-kBoundsExtent, -kBoundsExtent, -kBoundsExtent}, {kBoundsExtent, kBoundsExtent, kBoundsExtent});
  submitter_->Submit(object);
}

// Adds a bitmap's rectangle to the current batch. The colour is used as given, without the current
// colour transform, and the texture rectangle already holds fractions of the texture, so it is not
// divided by the bitmap's size.
void FlashRenderHandler::drawBitmapQuad(const flinta::Matrix& matrix, flinta::BitmapInfo* bitmapInfo,
                                        const flinta::Rect& quad, const flinta::Rect& texture, flinta::RGBA color) {
  if (!HasFrame()) return;
  // The shapes queued before the quad lie under it.
  drawPendingRequests();
  if (!MakeRoom(4, 6)) return;
  pendingVertices_ = 4, pendingIndices_ = 6;
  const flinta::Point p0 = matrix.transform({quad.x_min, quad.y_min});
  const flinta::Point p1 = matrix.transform({quad.x_max, quad.y_min});
  const flinta::Point p2 = matrix.transform({quad.x_min, quad.y_max});
  // The fourth corner follows from the other three, as the matrix turns a rectangle into a
  // parallelogram: (0, 0), (10, 0) and (0, 5) give (10, 5).
  float corners[8] = {p0.x, p0.y, p1.x, p1.y, p2.x, p2.y, p1.x + p2.x - p0.x, p1.y + p2.y - p0.y};
  // Snapping works on the flat corners and therefore comes before the projection.
  if (pixelSnapping()) snapQuad(corners, true);
  if (!is2DOnly() && stack3DSize() > 0) projectPoints(corners, 2, 4);
  FlashBitmapInfo* bitmap = FetchTexture(dynamic_cast<FlashBitmapInfo*>(bitmapInfo));
  const float colour[3] = {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f};
  const float none[3] = {0, 0, 0};
  const float z = color.a / 255.0f * kAlphaScale + (bitmap->isAlphaOnly() ? kAlphaOnlyFlag : 0.0f);
  const float u[4] = {texture.x_min, texture.x_max, texture.x_min, texture.x_max};
  const float v[4] = {texture.y_min, texture.y_min, texture.y_max, texture.y_max};
  // Read after FetchTexture for the same reason as in drawRequest.
  const uint32_t base = vertexCount_;
  for (int i = 0; i < 4; ++i) WriteVertex(corners[2 * i], corners[2 * i + 1], z, u[i], v[i], colour, none);
  for (uint32_t index : kQuadIndices) WriteIndex(base + index);
}

// Glyph atlas.

flinta::PlayerContext* FlashRenderHandler::Context() const {
  // A context set on the handler takes precedence over the process's player context.
  return context_ != nullptr ? context_ : flinta::playerContext();
}

// The first cache of the device glyph provider. Null without a context or a provider, so the
// methods below test the result.
flinta::TextureCache* FlashRenderHandler::GlyphAtlas() const {
  flinta::PlayerContext* context = Context();
  if (context == nullptr || context->deviceGlyphProvider == nullptr) return nullptr;
  return context->deviceGlyphProvider->cache(0);
}

bool FlashRenderHandler::IsGlyphAtlasBitmap(const flinta::BitmapInfo* bitmap) const {
  const flinta::TextureCache* atlas = GlyphAtlas();
  // Compares identity: another bitmap with the same contents is not the atlas.
  return atlas != nullptr && bitmap != nullptr && atlas->texture() == bitmap;
}

const uint8_t* FlashRenderHandler::GlyphAtlasPixels() const {
  flinta::TextureCache* atlas = GlyphAtlas();
  return atlas != nullptr ? atlas->pixels() : nullptr;
}

int FlashRenderHandler::GlyphAtlasBytesPerPixel() const {
  const flinta::TextureCache* atlas = GlyphAtlas();
  // Without an atlas the answer is 1, not 0, so a caller can still compute a row size with it.
  return atlas != nullptr ? atlas->bytesPerPixel() : 1;
}

// The new handler passes to the caller; the file's own pointer to it does not own it.
flinta::RenderHandler* CreateFlashRenderHandler() { return new FlashRenderHandler(g_texturesPerBatch); }

void SetFlashTexturesPerBatch(int limit) { g_texturesPerBatch = std::clamp(limit, 1, FlashRenderHandler::kMaxTexturesPerBatch); }

FlashRenderHandler* GetFlashRenderHandler() {
  // Null when the player draws through some other handler, even if one of this class exists.
  return flinta::getRenderHandler() == g_handler ? g_handler : nullptr;
}

}  // namespace kovo::ui
