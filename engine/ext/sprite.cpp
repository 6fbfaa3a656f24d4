#include "engine/ext/sprite.h"

#include <algorithm>

#include "engine/stream/stream.h"
#include "engine/video/driver.h"
#include "engine/video/material.h"
#include "engine/video/painter.h"
#include "engine/video/texture_loader.h"

namespace kovo {

namespace {

constexpr uint8_t kPainterVertexMode = 3;

video::Material& SharedMaterial() {
  static video::Material* material = [] {
    auto* made = new video::Material();
    made->SetTechnique(String("_default2d"));
    return made;
  }();
  return *material;
}

void SetBlending(video::Material& material, int32_t mode) {
  for (uint32_t pass = 0; pass < material.GetPassCount(); ++pass) {
    video::RenderState& state = material.EditRenderState(pass);
    state.SetBlendFunc(Sprite::BlendForMode(mode));
    state.SetBlending(true);
    state.SetCulling(false);
  }
}

void BindPage(video::Material& material, const video::TexturePtr& page) {
  for (size_t slot = 0; slot < std::min<size_t>(2, material.GetBindingCount()); ++slot) {
    material.GetBinding(slot).texture = page;
  }
}

}  // namespace

int32_t Sprite::s_renderMode = 0;
float Sprite::s_globalScale = 1.0f;
float Sprite::s_globalTexCoordScale = 1.0f;

Sprite::Sprite() : m_scale(s_globalScale), m_texCoordScale(s_globalTexCoordScale) {}

Sprite::~Sprite() = default;

std::unique_ptr<Sprite> Sprite::Create(stream::IStreamFactory& source, const String& name) {
  auto sprite = std::make_unique<Sprite>();
  if (!sprite->LoadFile(source, name)) return nullptr;
  return sprite;
}

bool Sprite::LoadFile(stream::IStreamFactory& source, const String& name) {
  stream::IStream* file = source.CreateStream(ConcatString(nullptr, name).Append(".bsprite"));
  if (file == nullptr) return false;
  Unload();
  bool loaded = false;
  if (file->Open() != 0) {
    loaded = file->GetSize() > 0 && Load(*file, name.c_str());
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

SpriteRect Sprite::IntersectRect(const SpriteRect& a, const SpriteRect& b) {
  SpriteRect result{std::max(a.minX, b.minX), std::max(a.minY, b.minY), std::min(a.maxX, b.maxX),
                    std::min(a.maxY, b.maxY)};
  if (result.maxX < result.minX) result.maxX = result.minX;
  if (result.maxY < result.minY) result.maxY = result.minY;
  return result;
}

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

bool Sprite::ForEachModule(int32_t frame, const SpriteTransform& transform,
                           const std::function<void(const Module&, const SpriteTransform&)>& visit) const {
  if (frame < 0 || static_cast<size_t>(frame) >= m_frames.size()) return false;
  // Loading rejected nested frames that contain themselves, so the walk ends.
  const Frame& record = m_frames[static_cast<size_t>(frame)];
  for (uint32_t k = 0; k < record.moduleCount; ++k) {
    const FrameModule& placed = m_frameModules[record.firstModule + k];
    const size_t index = static_cast<size_t>(placed.index);
    if (index < m_modules.size() && m_modules[index].type == kNoSizeModule) continue;
    const SpriteTransform composed = SpriteTransform::Multiply(placed.placement, transform);
    if ((placed.flags & kNestedFrame) != 0) {
      ForEachModule(placed.index, composed, visit);
    } else {
      visit(m_modules[index], composed);
    }
  }
  return true;
}

video::Texture* Sprite::UsablePage() const {
  if (m_page < 0 || static_cast<size_t>(m_page) >= m_pages.size()) return nullptr;
  video::Texture* page = m_pages[static_cast<size_t>(m_page)].get();
  if (page == nullptr || page->GetWidth() <= 0 || page->GetHeight() <= 0) return nullptr;
  return page;
}

void Sprite::DrawFrame(video::Painter& painter, int32_t frame, const SpriteTransform& transform) {
  video::Texture* page = UsablePage();
  if (page == nullptr) return;
  ForEachModule(frame, transform, [&](const Module& module, const SpriteTransform& composed) {
    DrawModule(painter, *page, module, composed);
  });
}

void Sprite::DrawModule(video::Painter& painter, video::Texture& page, const Module& module,
                        const SpriteTransform& transform) {
  video::Material& material = SharedMaterial();
  SetBlending(material, s_renderMode);
  BindPage(material, m_pages[static_cast<size_t>(m_page)]);
  painter.SetMaterial(material);

  const float w = module.width, h = module.height;
  const float uScale = m_texCoordScale / static_cast<float>(page.GetWidth());
  const float vScale = m_texCoordScale / static_cast<float>(page.GetHeight());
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
  BindPage(material, nullptr);
}

SpriteMgr* SpriteMgr::s_instance = nullptr;

SpriteMgr::SpriteMgr() { s_instance = this; }

SpriteMgr::~SpriteMgr() {
  m_cache.clear();
  m_source.reset();
  if (s_instance == this) s_instance = nullptr;
}

Sprite* SpriteMgr::GetSprite(const String& name) {
  const auto cached = m_cache.find(name);
  if (cached != m_cache.end() && cached->second) return cached->second.get();
  if (!m_source) return nullptr;
  std::unique_ptr<Sprite> sprite;
  if (m_prefixOn) sprite = Sprite::Create(*m_source, ConcatString(m_prefix.c_str(), name));
  if (!sprite) sprite = Sprite::Create(*m_source, name);
  std::shared_ptr<Sprite> stored(std::move(sprite));
  m_cache[name] = stored;
  return stored.get();
}

}  // namespace kovo
