#pragma once

// Drawable sprites and their manager: a sprite is its file's data plus texture pages and drawing
// state; the manager loads sprites by name from the sprite folder (a resolution prefix tried
// first) and keeps them for the whole run.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/core/stat_server.h"
#include "engine/ext/pooled_string.h"
#include "engine/ext/sprite_data.h"
#include "engine/video/render_state.h"
#include "engine/video/texture.h"

namespace kovo::stream {
class IStreamFactory;
}
namespace kovo::video {
class Material;
class Painter;
}

namespace kovo {

// A rectangle by its minimum and maximum corners.
struct SpriteRect {
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

class Sprite : public SpriteData {
 public:
  // The corners of a painted quad for the texel corners top-left, top-right, bottom-left and
  // bottom-right, by the module flags (mirrors, quarter turn).
  struct Corners {
    float x[4];
    float y[4];
  };

  Sprite();
  ~Sprite() override;

  // A loaded sprite, or null.
  static std::unique_ptr<Sprite> Create(stream::IStreamFactory& source, const String& name);
  bool LoadFile(stream::IStreamFactory& source, const String& name);
  virtual void Unload();

  // Draws a frame through the painter; nothing for an unknown frame or without a usable page.
  void DrawFrame(video::Painter& painter, int32_t frame, const SpriteTransform& transform);
  // Visits the drawable modules of a frame with their composed transforms, nested frames
  // included; false for an unknown frame.
  bool ForEachModule(int32_t frame, const SpriteTransform& transform,
                     const std::function<void(const Module&, const SpriteTransform&)>& visit) const;

  // The sprite's own quad batch, used as begin, paint any number of modules, flush. Every sprite
  // shares one batch: BeginBatch takes a geometry from the shared pool (an exhausted pool leaves
  // the batch empty); PaintModule adds one module at (x, y) scaled by the sprite's scale, with the
  // module flags (mirrors, quarter turn), the clip rectangle and transforms A and B, flushing a full
  // batch of kBatchQuads first; Flush draws the batch with the current page and the requested
  // render mode and resets the colour to opaque white. Painting without a begun batch, an unknown
  // module or a sprite without a usable page paints nothing.
  static constexpr uint32_t kBatchQuads = 250;
  static constexpr uint32_t kBatchPoolSize = 100;
  void BeginBatch(int32_t tag);
  void PaintModule(int32_t module, float x, float y, uint8_t flags);
  void Flush();
  // Quads in the batch now, and batches drawn since start-up.
  static uint32_t GetBatchQuadCount();
  static uint32_t GetBatchesDrawn();

  static SpriteRect IntersectRect(const SpriteRect& a, const SpriteRect& b);
  static Corners QuadCorners(float x, float y, float width, float height, uint8_t flags);
  // The blend record of a render mode; unknown modes blend as ordinary transparency.
  static video::BlendFunc BlendForMode(int32_t mode);

  void AddPage(const video::TexturePtr& page) { m_pages.push_back(page); }
  size_t GetPageCount() const { return m_pages.size(); }
  void SetPage(int32_t page) { m_page = page; }
  void SetColor(uint32_t argb) { m_color = argb; }
  uint32_t GetColor() const { return m_color; }
  void SetScale(float scale) { m_scale = scale; }
  // The point transform A turns about (in unscaled screen units).
  void SetAnchor(float x, float y) { m_anchorX = x, m_anchorY = y; }
  // Batched quads are cut to the rectangle (unscaled screen units) while clipping is on.
  void SetClip(bool clip) { m_clip = clip; }
  void SetClipRect(float x, float y, float width, float height) { m_clipRect = {x, y, x + width, y + height}; }
  // Transforms of batched corners, A about the anchor and then B; null switches one off.
  void SetTransformA(const math::Matrix4* matrix);
  void SetTransformB(const math::Matrix4* matrix);

  // Shared by every sprite.
  static void SetRenderMode(int32_t mode) { s_renderMode = mode; }
  static int32_t GetRenderMode() { return s_renderMode; }
  static void SetGlobalScale(float scale) { s_globalScale = scale; }
  static float GetGlobalScale() { return s_globalScale; }
  static void SetGlobalTexCoordScale(float scale) { s_globalTexCoordScale = scale; }

 private:
  // The current page when it can be drawn with (it exists and has a size), else null.
  video::Texture* UsablePage() const;
  void DrawModule(video::Painter& painter, video::Texture& page, const Module& module,
                  const SpriteTransform& transform);
  // Cuts the quad (x, y, width, height) and its texel rectangle to the clip rectangle; false when
  // nothing is left.
  bool ClipModule(float* x, float* y, float* width, float* height, float* texelX, float* texelY,
                  float* texelWidth, float* texelHeight) const;

  static int32_t s_renderMode;
  static float s_globalScale;
  static float s_globalTexCoordScale;

  std::vector<video::TexturePtr> m_pages;
  int32_t m_page = 0;
  uint32_t m_color = 0xFFFFFFFFu;
  float m_anchorX = 0, m_anchorY = 0;
  bool m_clip = false;
  SpriteRect m_clipRect{0, 0, 960, 640};
  float m_scale = 1.0f;
  float m_texCoordScale = 1.0f;
  math::Matrix4 m_transformA;
  bool m_transformAOn = false;
  math::Matrix4 m_transformB;
  bool m_transformBOn = false;
};

class SpriteMgr {
 public:
  SpriteMgr();
  virtual ~SpriteMgr();
  SpriteMgr(const SpriteMgr&) = delete;
  SpriteMgr& operator=(const SpriteMgr&) = delete;
  static SpriteMgr* GetInstance() { return s_instance; }

  // The sprite folder and the resolution prefix tried first; without a source every request
  // answers null.
  void SetSource(const std::shared_ptr<stream::IStreamFactory>& source) { m_source = source; }
  void SetPrefix(const String& prefix) {
    m_prefix = prefix;
    m_prefixOn = !prefix.IsEmpty();
  }
  // The sprite (owned by the manager), or null; a failed load is retried at the next request.
  Sprite* GetSprite(const String& name);
  size_t GetCachedCount() const { return m_cache.size(); }

  // Fills the "SpriteMgr" page while it is subscribed.
  void UpdateStats();
  StatPage& GetStatPage() { return m_stats; }

  // Shared drawing state of every sprite. InitMaterial gives the shared material its technique
  // "_default2d" (blending on, culling off), empties the batch and installs the batch geometry
  // factory; ClearGeometryCache drops every pooled batch geometry.
  static void InitMaterial();
  static void SetRenderMode(int32_t mode) { Sprite::SetRenderMode(mode); }
  static void ClearGeometryCache();
  static video::Material& GetMaterial();
  // Modules drawn through a painter since the last reset; the game resets it after each
  // publication of the statistics.
  static uint32_t GetPainterDispatches();
  static void ResetPainterDispatches();

 private:
  static SpriteMgr* s_instance;

  StatPage m_stats;

  std::map<String, std::shared_ptr<Sprite>, StringLessNoCaseFn> m_cache;
  std::shared_ptr<stream::IStreamFactory> m_source;
  String m_prefix;
  bool m_prefixOn = false;
};

}  // namespace kovo
