/*
 * Turns a model's nodes toward the camera and fades its materials while something blocks the view.
 * Start looks up the shader parameters once, after the base class has started. Each Render picks
 * the fade target, by a ray when collision checking is on, then turns the nodes and writes the
 * current fade value. Update alone moves that value, so a target set in one Render shows only
 * after a later Update.
 */
#include "game/level/billboard.h"

#include <cmath>

#include "engine/ext/physics_world.h"
#include "engine/scene/camera.h"
#include "engine/scene/model.h"
#include "engine/scene/node.h"
#include "engine/video/driver.h"
#include "engine/video/material.h"
#include "engine/video/shader_parameter.h"
#include "game/level/game_level.h"

using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

uint32_t g_fallbackFrame = 0;

// The unit vector of v, or false when it has no length.
bool Normalise(const Vec3& v, Vec3* out) {
  // Written as a negated test so that a NaN length fails too; on false, out is left untouched. (3,
  // 0, 4) has length 5 and gives (0.6, 0, 0.8).
  const float length = v.Length();
  if (!(length > 0.0f) || !std::isfinite(length)) return false;
  *out = v * (1.0f / length);
  return true;
}

Quaternion FromRows(const Vec3& x, const Vec3& y, const Vec3& z) {
  const float rows[9] = {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z};
  return Quaternion::FromMatrix(rows);
}

// Entries are written by stored pass and index, with no name lookup per frame. Their material
// pointers point into the model's materials and must not outlive them.
void SetAll(const std::vector<Billboard::FadeParameter>& parameters, float value) {
  kovo::video::ShaderParameter parameter(kovo::video::kUniformFloat, 1, nullptr);
  parameter.SetFloats(0, &value, 1);
  for (const Billboard::FadeParameter& entry : parameters) entry.material->SetParameterAt(entry.pass, entry.index, parameter);
}

}  // namespace

uint32_t Billboard::GetFrameNumber() {
  const kovo::video::Driver* driver = kovo::video::GetCurrentDriver();
  return driver != nullptr ? driver->GetFrameNumber() : g_fallbackFrame;
}

// Without a driver, frames advance only through this call. While the value stands still,
// TestOcclusion casts its first ray and then no more.
void Billboard::SetFallbackFrameNumber(uint32_t frame) { g_fallbackFrame = frame; }

void Billboard::Init() {
  GetParamBool("AxialBillboarding", axial_);
  GetParamVec3("AlignedAxis", alignedAxis_);
  GetParamBool("CheckCollision", checkCollision_);
  GetParamBool("FadeAlpha", fadeAlpha_);
  GetParamBool("FadeColor", fadeColor_);
  GetParamBool("RotationIntensity", rotationIntensity_);
  uint32_t fadeMs = kDefaultFadeMs;
  GetParamUInt("FadeTime", fadeMs);
  fade_.duration = static_cast<int32_t>(fadeMs);
  // A zero axis stays zero: the turning then keeps the nodes' rotations.
  Vec3 axis;
  alignedAxis_ = Normalise(alignedAxis_, &axis) ? axis : Vec3();
  axisRotation_ = alignedAxis_.Length() > 0.0f ? Quaternion::FromTo(Vec3(0.0f, 0.0f, 1.0f), alignedAxis_) : Quaternion();
  if (fadeMs == 0) fade_.Snap(fade_.current);
  Deco::Init();
}

void Billboard::Start() {
  Deco::Start();
  // Emptied first, since a second Start would otherwise append duplicates next to entries from the
  // previous run.
  alphaParameters_.clear();
  colorParameters_.clear();
  intensityParameters_.clear();
  if (fadeAlpha_) CollectParameters("AlphaScale", alphaParameters_);
  if (fadeColor_) CollectParameters("ColorScale", colorParameters_);
  if (rotationIntensity_) CollectParameters("intensity", intensityParameters_);
}

void Billboard::CollectParameters(const char* name, std::vector<FadeParameter>& out) {
  kovo::scene::Model* model = GetModel();
  if (model == nullptr) return;
  const kovo::String parameterName(name);
  for (size_t i = 0; i < model->GetMaterialCount(); ++i) {
    kovo::video::Material& material = model->GetMaterialForWrite(i);
    for (uint32_t pass = 0; pass < material.GetPassCount(); ++pass) {
      const int32_t index = material.FindParameter(pass, parameterName);
      if (index >= 0) out.push_back({&material, pass, index});
    }
  }
}

void Billboard::Update() {
  Deco::Update();
  fade_.Step(GetFrameStepMs());
}

void Billboard::TestOcclusion() {
  GameLevel* level = GameLevel::GetCurrent();
  kovo::scene::Camera* camera = level != nullptr ? level->GetCamera() : nullptr;
  kovo::physics::PhysicsWorld* world = level != nullptr ? level->GetPhysicsWorld() : nullptr;
  kovo::scene::Model* model = GetModel();
  if (camera == nullptr || world == nullptr || model == nullptr) return;
  const uint32_t frame = GetFrameNumber();
  // Tested at frame 10, the next ray goes out at 16, as 16 - 10 = 6 exceeds 5. Unsigned
  // subtraction keeps this right when the counter wraps; tested_ lets the first test through at
  // any frame number. In between, the last fade target stands.
  if (tested_ && frame - lastTestFrame_ <= kFramesBetweenTests) return;
  tested_ = true;
  lastTestFrame_ = frame;
  ++rayCount_;
  kovo::physics::PhysicsRayHit hit;
  kovo::scene::Node* root = model->GetNode(0);
  const Vec3 target = root != nullptr ? root->GetWorldPosition() : GetPosition();
  // As bits, the mask 19 is 16 + 2 + 1: it takes in group 16, which breakable.cpp gives unbroken
  // bodies, but not 32, that of their fragments.
  const bool blocked = world->RayTest(camera->GetPosition(), target, kRayGroup, kRayMask, hit, Vec3(), Vec3()) &&
                       hit.object != nullptr;
  fade_.SetTarget(blocked ? 0.0f : 1.0f);
}

void Billboard::TurnNodes() {
  GameLevel* level = GameLevel::GetCurrent();
  kovo::scene::Camera* camera = level != nullptr ? level->GetCamera() : nullptr;
  kovo::scene::Model* model = GetModel();
  kovo::scene::Node* root = model != nullptr ? model->GetNode(0) : nullptr;
  if (camera == nullptr || root == nullptr) return;
  // The entity's rotation is taken out of the result, so that a parent carrying it leaves the node
  // with the rotation computed here.
  const Quaternion toLocal = Quaternion::Conjugate(GetRotation());
  for (size_t i = 0; i < root->GetChildCount(); ++i) {
    kovo::scene::Node* node = root->GetChild(i);
    if (node == nullptr) continue;
    Quaternion q;
    if (axial_) {
      Vec3 d, x, y;
      // On the axis line, or with no axis, the facing is undefined: the node keeps its rotation.
      if (!Normalise(camera->GetPosition() - node->GetWorldPosition(), &d) ||
          !Normalise(kovo::math::Cross(d, alignedAxis_), &x) || !Normalise(kovo::math::Cross(alignedAxis_, x), &y)) {
        continue;
      }
      // y is the direction to the camera with its part along the axis removed, so the node turns
      // only about the axis. With axis (0, 0, 1) and the camera along +y, x is (1, 0, 0) and y is
      // (0, 1, 0), the unturned pose.
      q = Quaternion::Normalized(Quaternion::Multiply(axisRotation_, FromRows(x, y, alignedAxis_)));
    } else {
      Vec3 c, u, x;
      if (!Normalise(camera->GetForward(), &c) || !Normalise(camera->GetUp(), &u)) continue;
      // Here the node's own position plays no part: all children get the same rotation, their
      // second axis pointing against the view direction.
      const Vec3 n = c * -1.0f;
      if (!Normalise(kovo::math::Cross(n, u), &x)) continue;
      q = FromRows(x, n, u);
    }
    node->SetRotation(Quaternion::Multiply(toLocal, q));
  }
}

void Billboard::Render() {
  Deco::Render();
  if (checkCollision_) {
    TestOcclusion();
  } else {
    fade_.SetTarget(1.0f);
  }
  TurnNodes();
  if (fadeAlpha_) SetAll(alphaParameters_, fade_.current);
  if (fadeColor_) SetAll(colorParameters_, fade_.current);
  if (rotationIntensity_) SetAll(intensityParameters_, fade_.current);
}
