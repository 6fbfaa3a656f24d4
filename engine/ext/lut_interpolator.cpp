#include "engine/ext/lut_interpolator.h"

#include <algorithm>
#include <limits>

#include "engine/core/log.h"
#include "engine/video/driver.h"
#include "engine/video/shader_parameter.h"

namespace kovo {

namespace {

constexpr int kPainterVertices = 5000;
constexpr int kPainterPool = 100;
constexpr uint8_t kPainterVertexMode = 3;
constexpr size_t kPreviousSampler = 0;
constexpr size_t kTableSampler = 1;
// Turns the engine's axes back onto view space, so the view is the identity and the quad's x-y
// plane faces the picture (an unturned camera would look along the world's forward instead).
constexpr float kFlatViewRows[9] = {-1, 0, 0, 0, 0, 1, 0, 1, 0};

video::PainterVertex Corner(float x, float y, float u, float v) {
  video::PainterVertex vertex;
  vertex.x = x;
  vertex.y = y;
  vertex.u = u;
  vertex.v = v;
  vertex.colour = 0xFFFFFFFFu;
  vertex.flags = kPainterVertexMode;
  return vertex;
}

}  // namespace

LutInterpolator::LutInterpolator(uint32_t width, uint32_t height)
    : painter_(kPainterVertices, kPainterPool, kPainterPool) {
  material_.SetTechnique(String("lutinterpolator"));
  // A table is read texel for texel: no mip chain to sample from.
  for (size_t i = 0; i < material_.GetBindingCount(); ++i) material_.GetBinding(i).mipmapping = 0;
  if (video::Driver* driver = video::GetCurrentDriver()) {
    for (int32_t i = 0; i < 2; ++i) {
      targets_[i] = driver->CreateRenderTarget();
      if (targets_[i] == nullptr || !targets_[i]->Setup(String::Format("lut%d", i), String("T8888"), {width, height})) {
        log::Print("LutInterpolator: render target lut%d of %ux%u not made", i, width, height);
      }
    }
  }
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  quad_[0] = Corner(0, 0, 0, 1);
  quad_[1] = Corner(w, 0, 1, 1);
  quad_[2] = Corner(w, h, 1, 0);
  quad_[3] = Corner(0, h, 0, 0);
}

LutInterpolator::~LutInterpolator() = default;

int32_t LutInterpolator::Start(const video::TexturePtr& table, uint32_t duration) {
  if (material_.GetBindingCount() > kTableSampler) {
    material_.GetBinding(kPreviousSampler).texture = GetTexture();
    material_.GetBinding(kTableSampler).texture = table;
    material_.ResetKeys();
  }
  painter_.SetMaterial(material_);
  elapsed_ = 0;
  duration_ = duration;
  current_ = 1 - current_;
  return current_;
}

void LutInterpolator::Update(uint32_t elapsed) {
  if (elapsed_ > duration_) return;
  // Saturating: a huge step ends the transition instead of wrapping back into it.
  elapsed_ = elapsed > std::numeric_limits<uint32_t>::max() - elapsed_ ? std::numeric_limits<uint32_t>::max()
                                                                       : elapsed_ + elapsed;
  video::Driver* driver = video::GetCurrentDriver();
  const video::RenderTargetPtr& target = targets_[current_];
  if (driver == nullptr || target == nullptr) return;
  driver->SetRenderTarget(target);
  driver->ResetTagMask();

  // A zero duration is a single step to the new table (elapsed / 0 has no value).
  const float ratio = duration_ == 0 ? 1.0f : static_cast<float>(elapsed_) / static_cast<float>(duration_);
  lastWeight_ = std::clamp(ratio, 0.0f, 1.0f);
  if (material_.GetPassCount() > 0) {
    video::ShaderParameter weight(video::kUniformFloat, 1, nullptr);
    weight.SetFloats(0, &lastWeight_, 1);
    material_.SetParameter(0, String("weight"), weight);
  }
  painter_.SetMaterial(material_);

  const video::RenderTargetSize size = target->GetSize();
  camera_ = scene::Camera(math::Vec3(), math::Quaternion::FromMatrix(kFlatViewRows));
  camera_.SetOrthographic(true);
  camera_.SetFov(1.0f);
  camera_.SetOrthoSize(1.0f);
  camera_.SetNearPlane(-1.0f);
  camera_.SetFarPlane(1.0f);
  camera_.SetViewport(0, 0, static_cast<int32_t>(size.width), static_cast<int32_t>(size.height));
  driver->PushCamera(&camera_);
  painter_.SetCamera(&camera_);

  painter_.DrawQuad(quad_[0], quad_[1], quad_[2], quad_[3]);
  painter_.Flush();
  driver->FlushJobs();
  driver->SetRenderTarget(video::RenderTargetPtr());
  painter_.SetCamera(static_cast<const scene::Camera*>(nullptr));
}

video::TexturePtr LutInterpolator::GetTexture() const {
  const video::RenderTargetPtr& target = targets_[current_];
  return target != nullptr ? target->GetColorTexture() : nullptr;
}

}  // namespace kovo
