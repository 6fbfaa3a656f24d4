// The licence plate of the player's car: the plate picture and the profile's plate text drawn
// into the game's "LicenseTarget", which the cars' plate material samples.

#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/text/font_mgr.h"
#include "engine/text/text_renderer.h"
#include "engine/video/driver.h"
#include "engine/video/material.h"
#include "engine/video/painter.h"
#include "engine/video/render_target.h"
#include "engine/video/texture_loader.h"
#include "game/app/game.h"
#include "game/level/game_level.h"

namespace {

constexpr const char* kLicenseTarget = "LicenseTarget";
constexpr const char* kPlatePicture = "car_licenseplates_256.tga";
constexpr const char* kPlateTechnique = "_default2d";
constexpr const char* kPlateTextTechnique = "_cl_text";
// The text is written twice, each line centred on its point (fractions of the plate's size, y
// upwards: the painter's transform mirrors y), at its pixel size.
struct PlateLine {
  int32_t pixelSize;
  float x;
  float y;
};
constexpr PlateLine kPlateLines[] = {{60, 0.49f, -0.76f}, {48, 0.54f, -0.4f}};
// The glyphs of one plate text fit a single page.
constexpr int32_t kPlatePageSize = 256;
constexpr int32_t kPlatePageCount = 1;

// A material of a technique file with a texture on its first sampler; null when the technique
// does not load.
std::unique_ptr<kovo::video::Material> PlateMaterial(const char* technique, const kovo::video::TexturePtr& texture) {
  auto material = std::make_unique<kovo::video::Material>();
  material->SetTechnique(kovo::String(technique));
  if (material->GetTechnique() == nullptr || material->GetPassCount() == 0) {
    kovo::log::Print("GameLevel: licence plate technique %s does not load", technique);
    return nullptr;
  }
  const kovo::video::MaterialPass& pass = material->GetPass(0);
  if (texture != nullptr && pass.samplerCount > 0 && pass.firstSampler < material->GetBindingCount()) {
    material->GetBinding(pass.firstSampler).texture = texture;
    material->ResetKeys();
  }
  return material;
}

kovo::video::PainterVertex Corner(float x, float y, float u, float v) {
  kovo::video::PainterVertex vertex;
  vertex.x = x;
  vertex.y = y;
  vertex.u = u;
  vertex.v = v;
  return vertex;
}

}  // namespace

void GameLevel::RenderLicensePlate() {
  // Without a profile there is no plate text: the target keeps what it shows.
  LevelRaceLink* race = GetRaceLink();
  std::string text;
  if (race == nullptr || !race->GetLicensePlate(&text)) return;
  kovo::video::Driver* driver = kovo::video::GetCurrentDriver();
  Game* game = Game::Get();
  kovo::video::Painter* painter = game != nullptr ? game->GetPrimitivePainter() : nullptr;
  // A copy: the driver may remake its table of targets.
  const kovo::video::RenderTargetPtr target =
      driver != nullptr ? driver->GetRenderTarget(kovo::String(kLicenseTarget)) : nullptr;
  if (painter == nullptr || target == nullptr || plateSize_ < 1) {
    if (!plateSkipLogged_) {
      kovo::log::Print("GameLevel: no licence plate drawn (%s)", painter == nullptr ? "no painter" : kLicenseTarget);
    }
    plateSkipLogged_ = true;
    return;
  }
  if (!plateMaterialsTried_) {
    plateMaterialsTried_ = true;
    kovo::video::TextureLoader::LoadParams params;
    params.streamable = false;
    params.initialLod = 0;
    const kovo::video::TexturePtr picture =
        kovo::video::TextureLoader::GetInstance().Get(kovo::String(kPlatePicture), params);
    if (picture == nullptr) kovo::log::Print("GameLevel: licence plate picture %s not found", kPlatePicture);
    plateMaterial_ = PlateMaterial(kPlateTechnique, picture);
    plateTextMaterial_ = PlateMaterial(kPlateTextTechnique, nullptr);
  }
  // What was recorded before belongs to the target it was recorded for.
  painter->Flush();
  const kovo::video::Material savedMaterial = *painter->GetMaterial();
  const kovo::math::Matrix4 savedTransform = *painter->GetTransform();
  driver->SetRenderTarget(target);
  // The plate's own viewport, whichever camera the frame pushed last.
  kovo::video::CameraSnapshot plateView;
  plateView.viewport[2] = plateView.viewport[3] = plateSize_;
  painter->SetCamera(&plateView);
  const float size = static_cast<float>(plateSize_);
  if (plateMaterial_ != nullptr) {
    painter->SetMaterial(*plateMaterial_);
    painter->SetTransform(kovo::math::Matrix4());
    painter->DrawRect(Corner(0.0f, 0.0f, 0.0f, 0.0f), Corner(size, size, 1.0f, 1.0f));
  }
  if (!text.empty() && plateTextMaterial_ != nullptr) DrawPlateText(painter, text, size);
  painter->Flush();
  driver->FlushJobs();
  driver->SetRenderTarget(nullptr);
  painter->SetCamera(static_cast<const kovo::video::CameraSnapshot*>(nullptr));
  painter->SetMaterial(savedMaterial);
  painter->SetTransform(savedTransform);
  ++platePasses_;
}

void GameLevel::DrawPlateText(kovo::video::Painter* painter, const std::string& text, float size) {
  kovo::text::FontMgr* fonts = kovo::text::FontMgr::GetInstance();
  if (fonts == nullptr) return;
  painter->SetTransform(kovo::math::Matrix4::FromScale(kovo::math::Vec3(1.0f, -1.0f, 1.0f)));
  kovo::text::TextRenderer writer;
  writer.SetPainter(painter);
  for (const PlateLine& line : kPlateLines) {
    std::shared_ptr<kovo::text::Font> font =
        fonts->GetTrueTypeFont(kovo::String(kPlateFontName), line.pixelSize, kPlatePageSize, kPlatePageCount);
    if (font == nullptr) continue;  // logged by the font manager
    painter->SetMaterial(*plateTextMaterial_);
    writer.SetFont(font);
    const kovo::text::TextPoint at{static_cast<int32_t>(line.x * size), static_cast<int32_t>(line.y * size)};
    writer.DrawText(text.c_str(), at, kovo::text::TextRenderer::kAlignCenterX | kovo::text::TextRenderer::kAlignCenterY);
    // Drawn before the glyph pages go.
    painter->Flush();
    writer.SetFont(nullptr);
    fonts->Release(font);
  }
}
