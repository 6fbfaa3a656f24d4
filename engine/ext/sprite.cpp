/*
 * Loads sprites and draws their modules, rectangles of a texture page, along two routes. DrawFrame
 * walks a frame and hands one quad per module to a Painter straight away. The batch route runs
 * BeginBatch, then PaintModule for each quad, then Flush, which submits the quads as one job. Both
 * routes share a single material, and the batch state is shared by every sprite too, so each draw
 * sets blending and page first and unbinds the page afterwards. SpriteMgr prepares that shared
 * state, caches sprites by name and reports the counters.
 */
#include "engine/ext/sprite.h"

#include <algorithm>
#include <cstring>

#include "engine/core/refused_file.h"
#include "engine/stream/stream.h"
#include "engine/video/driver.h"
#include "engine/video/geometry_pool.h"
#include "engine/video/material.h"
#include "engine/video/painter.h"
#include "engine/video/render_job.h"
#include "engine/video/texture_loader.h"

namespace kovo {

namespace {

constexpr uint8_t kPainterVertexMode = 3;

constexpr uint32_t kBatchVertices = 4 * Sprite::kBatchQuads;
// Indices are 16 bits wide and the highest one written is 4 * kBatchQuads − 1, so kBatchQuads must
// stay at or below 16384.
constexpr uint32_t kBatchIndices = 6 * Sprite::kBatchQuads;
// Corner order of a batched quad: top-left, top-right, bottom-left, bottom-right.
constexpr uint16_t kQuadIndices[6] = {0, 3, 1, 0, 2, 3};

// Whatever one draw leaves in this material is seen by the next, whichever sprite makes it.
// DrawModule and Flush therefore set blending and page on every use instead of relying on earlier
// state.
video::Material& SharedMaterial() {
  static video::Material* material = new video::Material();  // outlives every sprite
  return *material;
}

// The batch every sprite shares: its geometry, where the next quad's corners go in each stream,
// and the counters of the statistics page.
struct Batch {
  video::GeometryPool pool{Sprite::kBatchPoolSize};
  video::RenderJob job;
  video::GeometryPtr geometry;
  uint32_t quadCount = 0;
  int32_t tag = 0;
  // Write pointers into the locked streams, null whenever no batch is open. PaintModule tests
  // positions to learn whether it may write.
  uint8_t* positions = nullptr;
  uint8_t* uvs = nullptr;
  uint8_t* colours = nullptr;
  uint32_t positionStride = 0, uvStride = 0, colourStride = 0;
  int32_t modeInEffect = 0;
  // Only counts up over the run, unlike painterDispatches, which ResetPainterDispatches returns to
  // zero.
  uint32_t batchesDrawn = 0;
  uint32_t painterDispatches = 0;

  // Closes the batch without drawing it: quads written but not flushed are lost. Unlocking has to
  // come before the geometry reference is dropped. The tag and the job are left as they were, and
  // a call with no open batch does no harm.
  void EndWriting() {
    if (geometry) geometry->UnlockAll();
    geometry.reset();
    positions = uvs = colours = nullptr;
    quadCount = 0;
  }
};

Batch& SharedBatch() {
  static Batch* batch = new Batch();  // outlives every sprite
  return *batch;
}

// Builds one pool entry with room for a full batch; the pool calls it as its factory. The streams
// are added in the order positions, uv, colours, and BeginBatch locks them by the numbers 0, 1 and
// 2, so the two must change together. Returns null when creation, commit or the index lock fails.
video::GeometryPtr MakeBatchGeometry() {
  video::GeometryPtr geometry = video::CreateGeometry();
  if (!geometry) return nullptr;
  geometry->SetVertexCount(kBatchVertices);
  geometry->SetIndexCount(kBatchIndices);
  geometry->SetPrimitiveType(video::PrimitiveType::Triangles);
  geometry->AddStream("positions", video::kSemanticPositions, video::StreamStorage::Dynamic, video::ComponentType::Float, 4);
  geometry->AddStream("uv0", video::kSemanticUv0, video::StreamStorage::Dynamic, video::ComponentType::Float, 2);
  geometry->AddStream("colors", video::kSemanticColors, video::StreamStorage::Dynamic, video::ComponentType::UByteNorm, 4);
  geometry->SetDynamic(true);
  if (!geometry->Commit()) return nullptr;
  uint16_t* indices = geometry->LockIndicesWrite();
  if (indices == nullptr) return nullptr;
  // The indices depend only on the quad's number, so they are written once here and PaintModule
  // fills in vertices alone. Quad 2, for example, starts at vertex 8 and gets 8, 11, 9, 8, 10, 11.
  for (uint32_t quad = 0; quad < Sprite::kBatchQuads; ++quad) {
    for (uint32_t i = 0; i < 6; ++i) indices[quad * 6 + i] = static_cast<uint16_t>(quad * 4 + kQuadIndices[i]);
  }
  geometry->UnlockIndices();
  return geometry;
}

// Stores the colour as bytes in the order red, green, blue, alpha whatever the machine's byte
// order: 0x80FF4020 becomes FF, 40, 20, 80.
void WriteColour(uint8_t* at, uint32_t argb) {
  at[0] = static_cast<uint8_t>(argb >> 16);
  at[1] = static_cast<uint8_t>(argb >> 8);
  at[2] = static_cast<uint8_t>(argb);
  at[3] = static_cast<uint8_t>(argb >> 24);
}

void SetBlending(video::Material& material, int32_t mode) {
  for (uint32_t pass = 0; pass < material.GetPassCount(); ++pass) {
    video::RenderState& state = material.EditRenderState(pass);
    state.SetBlendFunc(Sprite::BlendForMode(mode));
    state.SetBlending(true);
    // Mirroring a quad on one axis reverses its winding, so with culling on such quads could
    // vanish.
    state.SetCulling(false);
  }
}

// Fills at most the first two texture slots, fewer if the material has fewer. A null page clears
// them, which stops the shared material from holding on to a sprite's texture after the draw.
void BindPage(video::Material& material, const video::TexturePtr& page) {
  for (size_t slot = 0; slot < std::min<size_t>(2, material.GetBindingCount()); ++slot) {
    material.GetBinding(slot).texture = page;
  }
}

}  // namespace

int32_t Sprite::s_renderMode = 0;
float Sprite::s_globalScale = 1.0f;
float Sprite::s_globalTexCoordScale = 1.0f;

// The global scales are copied at construction and again in Unload, so changing them later does
// not reach a sprite that already exists until it is reloaded.
Sprite::Sprite() : m_scale(s_globalScale), m_texCoordScale(s_globalTexCoordScale) {}

Sprite::~Sprite() = default;

std::unique_ptr<Sprite> Sprite::Create(stream::IStreamFactory& source, const String& name) {
  auto sprite = std::make_unique<Sprite>();
  if (!sprite->LoadFile(source, name)) return nullptr;
  return sprite;
}

// Reads the sprite data from name + ".bsprite" and the page from "sprite_" + name + ".tga", so
// "hero" needs hero.bsprite and sprite_hero.tga. The result speaks for the data alone: without a
// driver or a texture it is still true, and the sprite has no page to draw with.
bool Sprite::LoadFile(stream::IStreamFactory& source, const String& name) {
  const String fileName = ConcatString(nullptr, name).Append(".bsprite");
  stream::IStream* file = source.CreateStream(fileName);
  if (file == nullptr) return false;
  // Comes after the stream check, so a missing file leaves the old content in place, while a file
  // that exists but fails to load has already cleared it.
  Unload();
  bool loaded = false;
  if (file->Open() != 0) {
    if (file->GetSize() == 0) log::RefuseDataFile(fileName.c_str(), "is empty");
    loaded = file->GetSize() > 0 && Load(*file, fileName.c_str());
    file->Close();
  }
  delete file;
  if (loaded && video::GetCurrentDriver() != nullptr) {
    String page = ConcatString("sprite_", name);
    page.Append(".tga");
    if (video::TexturePtr texture = video::TextureLoader::GetInstance().Get(page)) m_pages.push_back(texture);
  }
  return loaded;
}

void Sprite::Unload() {
  m_pages.clear();
  m_scale = s_globalScale;
  m_texCoordScale = s_globalTexCoordScale;
  Clear();
}

// Rectangles that do not meet give an empty result, never an inverted one: for 0 to 10 and 20 to
// 30 the minimum is 20 and the maximum 10, which is raised to 20. ClipModule relies on this when
// it tests for nothing left.
SpriteRect Sprite::IntersectRect(const SpriteRect& a, const SpriteRect& b) {
  SpriteRect result{std::max(a.minX, b.minX), std::max(a.minY, b.minY), std::min(a.maxX, b.maxX),
                    std::min(a.maxY, b.maxY)};
  if (result.maxX < result.minX) result.maxX = result.minX;
  if (result.maxY < result.minY) result.maxY = result.minY;
  return result;
}

// Returns where the texture's top-left, top-right, bottom-left and bottom-right corners land on
// screen, the order that kQuadIndices and the texel table in PaintModule also use. Mirroring swaps
// positions and leaves the texels alone. With x 10, y 20, w 4, h 2 and only the quarter turn set,
// the corners are (12, 20), (12, 24), (10, 20) and (10, 24).
Sprite::Corners Sprite::QuadCorners(float x, float y, float w, float h, uint8_t flags) {
  const bool mirrorX = (flags & kMirrorX) != 0, mirrorY = (flags & kMirrorY) != 0;
  if ((flags & kQuarterTurn) == 0) {
    const float left = mirrorX ? x + w : x, right = mirrorX ? x : x + w;
    const float top = mirrorY ? y + h : y, bottom = mirrorY ? y : y + h;
    return {{left, right, left, right}, {top, top, bottom, bottom}};
  }
  // A quarter turn: the texel rows run down the screen, the quad is H wide and W high.
  const float tlX = mirrorX ? x : x + h, blX = mirrorX ? x + h : x;
  const float topY = mirrorY ? y + w : y, bottomY = mirrorY ? y : y + w;
  return {{tlX, tlX, blX, blX}, {topY, bottomY, topY, bottomY}};
}

video::BlendFunc Sprite::BlendForMode(int32_t mode) {
  uint8_t source = video::kBlendSrcAlpha, destination = video::kBlendInvSrcAlpha;
  switch (mode) {
    case 1:
    case 2:
      destination = video::kBlendOne;
      break;
    case 3:
      source = video::kBlendZero;
      destination = video::kBlendSrcColor;
      break;
    case 4:
      source = video::kBlendOne;
      destination = video::kBlendOne;
      break;
    case 5:
      source = video::kBlendSrcColor;
      destination = video::kBlendInvSrcColor;
      break;
    default:
      break;
  }
  video::BlendFunc func;
  func.srcColor = func.srcAlpha = source;
  func.dstColor = func.dstAlpha = destination;
  func.eq = video::kBlendAdd;
  return func;
}

// Visits a frame's modules in stored order, descending into nested frames at the point where they
// are placed, so later modules are drawn over earlier ones. False means only that the frame number
// passed in is out of range; the result of a nested walk is not passed up.
bool Sprite::ForEachModule(int32_t frame, const SpriteTransform& transform,
                           const std::function<void(const Module&, const SpriteTransform&)>& visit) const {
  if (frame < 0 || static_cast<size_t>(frame) >= m_frames.size()) return false;
  // Loading rejected nested frames that contain themselves, so the walk ends.
  const Frame& record = m_frames[static_cast<size_t>(frame)];
  for (uint32_t k = 0; k < record.moduleCount; ++k) {
    const FrameModule& placed = m_frameModules[record.firstModule + k];
    const size_t index = static_cast<size_t>(placed.index);
    if (index < m_modules.size() && m_modules[index].type == kNoSizeModule) continue;
    // The module's own placement goes first and the caller's transform second, so a nested frame
    // moves as a whole with its parent.
    const SpriteTransform composed = SpriteTransform::Multiply(placed.placement, transform);
    if ((placed.flags & kNestedFrame) != 0) {
      ForEachModule(placed.index, composed, visit);
    } else {
      visit(m_modules[index], composed);
    }
  }
  return true;
}

// Null stands for no drawable page. The size test matters because both drawing routes divide by
// the page's width and height.
video::Texture* Sprite::UsablePage() const {
  if (m_page < 0 || static_cast<size_t>(m_page) >= m_pages.size()) return nullptr;
  video::Texture* page = m_pages[static_cast<size_t>(m_page)].get();
  if (page == nullptr || page->GetWidth() <= 0 || page->GetHeight() <= 0) return nullptr;
  return page;
}

// The page is checked once for the whole frame, and DrawModule relies on that check when it
// indexes m_pages without one of its own.
void Sprite::DrawFrame(video::Painter& painter, int32_t frame, const SpriteTransform& transform) {
  video::Texture* page = UsablePage();
  if (page == nullptr) return;
  ForEachModule(frame, transform, [&](const Module& module, const SpriteTransform& composed) {
    DrawModule(painter, *page, module, composed);
  });
}

// Position and size come from the transform alone: m_scale, the clip rectangle and transforms A
// and B belong to the batch route.
void Sprite::DrawModule(video::Painter& painter, video::Texture& page, const Module& module,
                        const SpriteTransform& transform) {
  video::Material& material = SharedMaterial();
  SetBlending(material, s_renderMode);
  BindPage(material, m_pages[static_cast<size_t>(m_page)]);
  painter.SetMaterial(material);

  const float w = module.width, h = module.height;
  // Turns texels into texture coordinates: with m_texCoordScale 1 and a page 256 wide, texel 64
  // becomes 0.25.
  const float uScale = m_texCoordScale / static_cast<float>(page.GetWidth());
  const float vScale = m_texCoordScale / static_cast<float>(page.GetHeight());
  // The corners run round the outline here, unlike the row by row order of the batch.
  const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
  video::PainterVertex vertices[4];
  for (int i = 0; i < 4; ++i) {
    video::PainterVertex& vertex = vertices[i];
    vertex.x = transform.MapX(corners[i][0], corners[i][1]);
    vertex.y = transform.MapY(corners[i][0], corners[i][1]);
    vertex.u = (module.x + corners[i][0]) * uScale;
    vertex.v = (module.y + corners[i][1]) * vScale;
    vertex.colour = m_color;
    vertex.flags = kPainterVertexMode;
  }
  painter.DrawQuad(vertices[0], vertices[1], vertices[2], vertices[3]);
  ++SharedBatch().painterDispatches;
  BindPage(material, nullptr);
}

// The matrix is copied, so the caller's need not outlive the call. Null switches the transform
// off.
void Sprite::SetTransformA(const math::Matrix4* matrix) {
  m_transformAOn = matrix != nullptr;
  if (matrix != nullptr) m_transformA = *matrix;
}

void Sprite::SetTransformB(const math::Matrix4* matrix) {
  m_transformBOn = matrix != nullptr;
  if (matrix != nullptr) m_transformB = *matrix;
}

uint32_t Sprite::GetBatchQuadCount() { return SharedBatch().quadCount; }

uint32_t Sprite::GetBatchesDrawn() { return SharedBatch().batchesDrawn; }

// Opens a batch for writing. Quads of a batch still open are dropped, so call Flush first to keep
// them. If no geometry or stream can be had, the batch stays closed and PaintModule does nothing.
void Sprite::BeginBatch(int32_t tag) {
  Batch& batch = SharedBatch();
  batch.EndWriting();
  batch.tag = tag;
  batch.geometry = batch.pool.Acquire();
  if (!batch.geometry) return;
  batch.job = video::RenderJob();
  batch.job.SetName(String("sprite old rendering"));
  batch.job.SetGeometry(batch.geometry);
  // Flush cuts the counts of a geometry to the quads it drew, so a reused one must be set back to
  // full size before its streams are locked.
  batch.geometry->SetVertexCount(kBatchVertices);
  batch.geometry->SetIndexCount(kBatchIndices);
  batch.positions = static_cast<uint8_t*>(batch.geometry->LockStreamWriteRaw(0));
  batch.uvs = static_cast<uint8_t*>(batch.geometry->LockStreamWriteRaw(1));
  batch.colours = static_cast<uint8_t*>(batch.geometry->LockStreamWriteRaw(2));
  const video::GeometryStreamDesc* streams[3] = {batch.geometry->GetStreamDesc(0), batch.geometry->GetStreamDesc(1),
                                                 batch.geometry->GetStreamDesc(2)};
  if (batch.positions == nullptr || batch.uvs == nullptr || batch.colours == nullptr || streams[0] == nullptr ||
      streams[1] == nullptr || streams[2] == nullptr) {
    batch.EndWriting();
    return;
  }
  batch.positionStride = streams[0]->stride;
  batch.uvStride = streams[1]->stride;
  batch.colourStride = streams[2]->stride;
}

// Cuts a scaled screen rectangle to the clip rectangle and trims the texels to match. False means
// nothing is left, and the arguments are then untouched. m_scale must be above zero, which
// PaintModule checks. With m_scale 2, x 10, width 20 and a clip from 7 to 100, the clip becomes 14
// to 200: x is 14 and width 16, while texelX grows by 2 and a texelWidth of 10 drops to 8.
bool Sprite::ClipModule(float* x, float* y, float* width, float* height, float* texelX, float* texelY,
                        float* texelWidth, float* texelHeight) const {
  const SpriteRect clip{m_clipRect.minX * m_scale, m_clipRect.minY * m_scale, m_clipRect.maxX * m_scale,
                        m_clipRect.maxY * m_scale};
  const SpriteRect cut = IntersectRect({*x, *y, *x + *width, *y + *height}, clip);
  if (cut.maxX <= cut.minX || cut.maxY <= cut.minY) return false;
  const float left = cut.minX - *x, top = cut.minY - *y;
  const float right = *x + *width - cut.maxX, bottom = *y + *height - cut.maxY;
  *texelX += left / m_scale;
  *texelY += top / m_scale;
  *texelWidth -= (left + right) / m_scale;
  *texelHeight -= (top + bottom) / m_scale;
  *x = cut.minX, *y = cut.minY;
  *width = cut.maxX - cut.minX, *height = cut.maxY - cut.minY;
  return true;
}

// Writes one quad into the open batch. Bad module numbers, modules without a size, a missing page,
// a closed batch and a scale of zero or less are skipped silently.
void Sprite::PaintModule(int32_t module, float x, float y, uint8_t flags) {
  Batch& batch = SharedBatch();
  if (module < 0 || static_cast<size_t>(module) >= m_modules.size() ||
      m_modules[static_cast<size_t>(module)].type == kNoSizeModule) {
    return;
  }
  video::Texture* page = UsablePage();
  if (page == nullptr || batch.positions == nullptr || m_scale <= 0.0f) return;
  // A full batch is drawn and a new one opened under the same tag. Opening can fail, hence the
  // second look at positions before any write.
  if (batch.quadCount >= kBatchQuads) {
    const int32_t tag = batch.tag;
    Flush();
    BeginBatch(tag);
    if (batch.positions == nullptr) return;
  }
  const Module& source = m_modules[static_cast<size_t>(module)];
  float left = x * m_scale, top = y * m_scale;
  float width = source.width * m_scale, height = source.height * m_scale;
  float texelX = source.x, texelY = source.y, texelWidth = source.width, texelHeight = source.height;
  if (m_clip && !ClipModule(&left, &top, &width, &height, &texelX, &texelY, &texelWidth, &texelHeight)) return;

  const Corners corners = QuadCorners(left, top, width, height, flags);
  const float uScale = m_texCoordScale / static_cast<float>(page->GetWidth());
  const float vScale = m_texCoordScale / static_cast<float>(page->GetHeight());
  const float texels[4][2] = {{texelX, texelY},
                              {texelX + texelWidth, texelY},
                              {texelX, texelY + texelHeight},
                              {texelX + texelWidth, texelY + texelHeight}};
  const math::Vec3 anchor{m_anchorX * m_scale, m_anchorY * m_scale, 0.0f};
  const uint32_t first = batch.quadCount * 4;
  for (uint32_t corner = 0; corner < 4; ++corner) {
    math::Vec3 p{corners.x[corner], corners.y[corner], 0.0f};
    // Transform A acts around the anchor, which is scaled like the corners so that both are in the
    // same units. Transform B then acts around the origin on A's result, so swapping the two would
    // change the picture.
    if (m_transformAOn) p = m_transformA.TransformPoint(p - anchor) + anchor;
    if (m_transformBOn) p = m_transformB.TransformPoint(p);
    const float position[4] = {p.x, p.y, p.z, 1.0f};
    const float uv[2] = {texels[corner][0] * uScale, texels[corner][1] * vScale};
    // The stream pointers are raw bytes with a stride of their own, so each element is placed by
    // byte offset and copied.
    std::memcpy(batch.positions + static_cast<size_t>(first + corner) * batch.positionStride, position, sizeof position);
    std::memcpy(batch.uvs + static_cast<size_t>(first + corner) * batch.uvStride, uv, sizeof uv);
    WriteColour(batch.colours + static_cast<size_t>(first + corner) * batch.colourStride, m_color);
  }
  ++batch.quadCount;
}

// Draws the open batch and closes it. A single page and render mode serve the whole batch, taken
// from the sprite that flushes and from s_renderMode at this moment, so flush before either
// changes. An empty batch is closed without a job.
void Sprite::Flush() {
  Batch& batch = SharedBatch();
  if (batch.quadCount == 0 || !batch.geometry) {
    batch.EndWriting();
    return;
  }
  batch.modeInEffect = s_renderMode;
  video::Material& material = SharedMaterial();
  SetBlending(material, batch.modeInEffect);
  const video::TexturePtr page =
      m_page >= 0 && static_cast<size_t>(m_page) < m_pages.size() ? m_pages[static_cast<size_t>(m_page)] : nullptr;
  BindPage(material, page);
  batch.job.SetMaterial(&material);
  // The count and geometry are saved first because EndWriting clears both.
  const uint32_t quads = batch.quadCount;
  video::GeometryPtr geometry = batch.geometry;
  batch.EndWriting();
  // Each quad owns four vertices and six indices in a row, so lower counts draw just the quads
  // written: 10 quads use 40 vertices and 60 indices.
  geometry->SetVertexCount(4 * quads);
  geometry->SetIndexCount(6 * quads);
  m_color = 0xFFFFFFFFu;
  if (video::Driver* driver = video::GetCurrentDriver()) {
    driver->SubmitJob(batch.job, TaskPtr(), TaskMgr::kGroupMainVideo);
    // Drawn at once: the shared material's page binding is undone below.
    driver->FlushJobs();
  }
  // The job outlives this draw, so it gives up its reference to the geometry here.
  batch.job.SetGeometry(nullptr);
  ++batch.batchesDrawn;
  BindPage(material, nullptr);
}

SpriteMgr* SpriteMgr::s_instance = nullptr;

// The newest manager becomes the current instance.
SpriteMgr::SpriteMgr() {
  s_instance = this;
  m_stats.SetName(String("SpriteMgr"))
      .AddColumn("SpriteName")
      .AddColumn("")
      .AddColumn("Modules")
      .SetColumnType(kStatUInt)
      .AddColumn("Frames")
      .SetColumnType(kStatUInt)
      .AddColumn("Anims")
      .SetColumnType(kStatUInt)
      .AddColumn("TexCount")
      .SetColumnType(kStatUInt);
}

// Does no work unless someone is subscribed to the page.
void SpriteMgr::UpdateStats() {
  if (!m_stats.IsSubscribed()) return;
  const Batch& batch = SharedBatch();
  m_stats.BeginFrame();
  m_stats.NewRow()
      .WriteCString("Sprite Dips ")
      .WriteUInt(batch.batchesDrawn)
      .WriteCString("PainterDisp")
      .WriteUInt(batch.painterDispatches);
  m_stats.NewRow().WriteCString("Sprites").WriteUInt(static_cast<uint32_t>(m_cache.size()));
  // The row count is a 16-bit number, so it is capped at 65535, and the loop below stops after as
  // many sprites.
  m_stats.SetRowCount(static_cast<uint16_t>(std::min<size_t>(m_cache.size(), 0xFFFF)));
  size_t rows = 0;
  for (const auto& [name, sprite] : m_cache) {
    if (rows++ == 0xFFFF) break;
    StatPage::Row row = m_stats.NewRow();
    row.WriteString(name);
    if (!sprite) {  // a failed load keeps its row with zero counts
      row.WriteUInt(0).WriteUInt(0).WriteUInt(0).WriteUInt(0);
      continue;
    }
    row.WriteUInt(static_cast<uint32_t>(sprite->GetModules().size()))
        .WriteUInt(static_cast<uint32_t>(sprite->GetFrames().size()))
        .WriteUInt(static_cast<uint32_t>(sprite->GetAnimations().size()))
        .WriteUInt(static_cast<uint32_t>(sprite->GetPageCount()));
  }
  m_stats.EndFrame();
}

// Sets the technique of the shared material and gives the pool its factory, which happens nowhere
// else, so run it before the first BeginBatch. A batch open at the time is discarded.
void SpriteMgr::InitMaterial() {
  Batch& batch = SharedBatch();
  batch.EndWriting();
  video::Material& material = SharedMaterial();
  material.SetTechnique(String("_default2d"));
  for (uint32_t pass = 0; pass < material.GetPassCount(); ++pass) {
    video::RenderState& state = material.EditRenderState(pass);
    state.SetBlending(true);
    state.SetCulling(false);
  }
  batch.pool.SetFactory(MakeBatchGeometry);
}

// The batch and the job let go of their geometry before the pool is emptied. Unflushed quads are
// lost.
void SpriteMgr::ClearGeometryCache() {
  Batch& batch = SharedBatch();
  batch.EndWriting();
  batch.job = video::RenderJob();
  batch.pool.Clear();
}

video::Material& SpriteMgr::GetMaterial() { return SharedMaterial(); }

uint32_t SpriteMgr::GetPainterDispatches() { return SharedBatch().painterDispatches; }

void SpriteMgr::ResetPainterDispatches() { SharedBatch().painterDispatches = 0; }

SpriteMgr::~SpriteMgr() {
  m_cache.clear();
  m_source.reset();
  // Tested so that destroying an older manager does not unset a newer one.
  if (s_instance == this) s_instance = nullptr;
}

// Returns a pointer the cache owns, or null. With the prefix on, the prefixed file is tried first
// and the plain name second. Either result is stored under the plain name, so a later change of
// prefix does not affect a sprite already cached.
Sprite* SpriteMgr::GetSprite(const String& name) {
  const auto cached = m_cache.find(name);
  if (cached != m_cache.end() && cached->second) return cached->second.get();
  if (!m_source) return nullptr;
  std::unique_ptr<Sprite> sprite;
  if (m_prefixOn) sprite = Sprite::Create(*m_source, ConcatString(m_prefix.c_str(), name));
  if (!sprite) sprite = Sprite::Create(*m_source, name);
  std::shared_ptr<Sprite> stored(std::move(sprite));
  // A failure is stored as null, which gives it a statistics row but does not count as a hit
  // above, so the next request tries the files again.
  m_cache[name] = stored;
  return stored.get();
}

}  // namespace kovo
