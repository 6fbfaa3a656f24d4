/*
 * Turns camera records of the entity database into camera controllers. CreateCameraEntity picks
 * the class by key; Init or Start then reads the record's parameters and builds the controller the
 * entity owns. A missing parameter or an unusable field of view ends that step early and leaves no
 * new controller, so later uses test for null. Entities whose camera moves with them copy their
 * transform into the controller on update. Destructors first take the controller off the director
 * and the manager, which hold plain pointers to it.
 */
#include "game/level/camera_entities.h"

#include <cmath>
#include <cstdio>

#include "engine/scene/model.h"
#include "engine/scene/node.h"
#include "game/level/camera_director.h"
#include "game/level/car_camera.h"
#include "game/level/chase_camera_car.h"
#include "game/level/deco.h"
#include "game/level/path_rail_cameras.h"
#include "libs/orlet/database.h"

using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

constexpr float kDegreesToRadians = kovo::math::kPi / 180.0f;

kovo::String Key(const char* text) { return kovo::String(text); }

// Null covers a missing key, an empty path, no database and no matching entity alike; callers that
// must tell a missing key apart call FindParam themselves.
orlet::DataEntity* ResolvePath(const GameEntity& entity, const char* key) {
  orlet::Path path;
  if (!entity.GetParamPath(Key(key), path) || path.IsEmpty()) return nullptr;
  orlet::Database* database = orlet::Database::GetInstance();
  return database != nullptr ? database->FindEntityByPath(path) : nullptr;
}

// "Fov" in degrees, stored in radians; false when missing.
bool ReadFov(const GameEntity& entity, float* fov) {
  // On failure *fov keeps the caller's value.
  float degrees = 0.0f;
  if (!entity.GetParamFloat(Key("Fov"), degrees)) return false;
  *fov = degrees * kDegreesToRadians;
  return true;
}

}  // namespace

// Takes radians, as the controllers do, and converts back to test and print degrees: 0.785 becomes
// about 45 and passes, while 0, negative values and NaN are refused. The view's scale depends on
// the tangent of half the angle, which is 0 at 0 degrees and has no bound at 180.
bool CheckRecordFov(const GameEntity& entity, float radians) {
  const float degrees = radians / kDegreesToRadians;
  if (std::isfinite(degrees) && degrees > 0.0f && degrees < 180.0f) return true;
  std::fprintf(stderr, "%s: unusable \"Fov\" %g degrees, no camera built\n", entity.GetName().c_str(), degrees);
  return false;
}

// A car supplies its own camera target, so it is tested first; other entities must themselves be a
// CameraTarget. Null is passed on to the controllers as "no target".
kovo::CameraTarget* ResolveFocusTarget(const GameEntity& entity) {
  orlet::DataEntity* found = ResolvePath(entity, "FocusTarget");
  if (found == nullptr) return nullptr;
  if (auto* car = dynamic_cast<ChaseCameraCar*>(found)) return car->GetCameraTarget();
  return dynamic_cast<kovo::CameraTarget*>(found);
}

// Must run while the controller is still alive. The director clears its slots and its saved
// camera; the direct call to the manager covers the case without a director. With both present,
// RemoveController runs five times for one controller, once for each of the four slots and once
// here.
void CameraEntity::ReleaseController(kovo::CameraController* controller) {
  if (controller == nullptr) return;
  if (CameraDirector* director = CameraDirector::GetCurrent()) director->ReleaseController(controller);
  if (kovo::CameraManager* manager = kovo::CameraManager::GetInstance()) manager->RemoveController(controller);
}

// CameraCinematicEntity

CameraCinematicEntity::~CameraCinematicEntity() { ReleaseController(controller_.get()); }

void CameraCinematicEntity::Start() {
  CameraEntity::Start();
  Deco* deco = dynamic_cast<Deco*>(ResolvePath(*this, "CinematicDeco"));
  kovo::scene::Model* model = deco != nullptr ? deco->GetModel() : nullptr;
  // A deco whose model is not built yet counts as missing, so the deco has to be ready before this
  // Start.
  if (model == nullptr) return;
  auto camera = std::make_unique<kovo::CinematicCamera>(model);
  // The model's first node gives the starting place; CameraDirector::Update later moves the camera
  // to the focused car.
  if (kovo::scene::Node* root = model->GetNode(0)) {
    const kovo::math::Matrix4 world = root->GetWorldTransform();
    camera->SetTransform(world.GetTranslation(), Quaternion::FromMatrix(world));
  }
  SetController(std::move(camera));
}

void CameraCinematicEntity::SetCameraTransform(const Vec3& position, const Quaternion& rotation) {
  if (controller_ != nullptr) controller_->SetTransform(position, rotation);
}

void CameraCinematicEntity::SetController(std::unique_ptr<kovo::CinematicCamera> controller) {
  // Has to come before the assignment, which deletes the old controller.
  ReleaseController(controller_.get());
  controller_ = std::move(controller);
}

// CameraDirectEntity

CameraDirectEntity::CameraDirectEntity(const orlet::RecordClass* recordClass) : CameraEntity(recordClass) {
  SetUpdatePriority(kUpdateOrder);
  SetUpdateEnabled(true);
}

CameraDirectEntity::~CameraDirectEntity() { ReleaseController(controller_.get()); }

// Needs only its own transform and "Fov", no other entity, so the camera is built here already
// instead of in Start.
void CameraDirectEntity::Init() {
  CameraEntity::Init();
  float fov = 0.0f;
  if (!ReadFov(*this, &fov) || !CheckRecordFov(*this, fov)) return;
  controller_ = std::make_unique<kovo::DirectCamera>(GetPosition(), GetRotation(), fov);
}

// Called from both Update and OnTransformChanged, so a move shows in the controller without
// waiting for the next update.
void CameraDirectEntity::PlaceController() {
  if (controller_ == nullptr) return;
  controller_->SetPosition(GetPosition());
  controller_->SetRotation(GetRotation());
}

void CameraDirectEntity::Update() {
  CameraEntity::Update();
  PlaceController();
}

void CameraDirectEntity::OnTransformChanged(int32_t what) {
  CameraEntity::OnTransformChanged(what);
  PlaceController();
}

// CameraFixedEntity

CameraFixedEntity::~CameraFixedEntity() { ReleaseController(controller_.get()); }

void CameraFixedEntity::Start() {
  CameraEntity::Start();
  // These values never reach a camera: each is read from the record below, and a missing one ends
  // Start.
  float distance = 10.0f, height = 3.0f, fov = 45.0f * kDegreesToRadians, angleDegrees = -90.0f;
  bool relative = false;
  if (!GetParamFloat(Key("Distance"), distance) || !GetParamFloat(Key("Height"), height) || !ReadFov(*this, &fov) ||
      !GetParamFloat(Key("Angle"), angleDegrees) || !GetParamBool(Key("RelativeToTarget"), relative)) {
    return;
  }
  // The delay is required only for a camera that turns with its target; otherwise rotationDelay_
  // keeps its present value.
  if (relative && !GetParamUInt(Key("RotationDelay"), rotationDelay_)) return;
  // The key must exist, but a path that resolves to nothing is accepted and gives a camera without
  // a target.
  if (FindParam(Key("FocusTarget")) == nullptr) return;
  Vec3 offset;
  bool test = false;
  if (!GetParamVec3(Key("FocusOffset"), offset) || !GetParamBool(Key("TestCollisions"), test)) return;
  if (!CheckRecordFov(*this, fov)) return;
  controller_ = std::make_unique<FixedCameraEx>(distance, height, fov, angleDegrees * kDegreesToRadians, relative,
                                                ResolveFocusTarget(*this), offset);
  // The cap keeps the signed duration positive: 4294967295 becomes 2147483647 instead of -1.
  controller_->SetRotationDuration(static_cast<int32_t>(std::min<uint32_t>(rotationDelay_, 0x7FFFFFFF)));
  controller_->SetTestCollisions(test);
}

// CameraFollowEntity

CameraFollowEntity::~CameraFollowEntity() { ReleaseController(controller_.get()); }

void CameraFollowEntity::Start() {
  CameraEntity::Start();
  float distance = 10.0f, height = 3.0f, fov = 45.0f * kDegreesToRadians, horizontal = 0.0f, vertical = 0.0f;
  if (!GetParamFloat(Key("Distance"), distance) || !GetParamFloat(Key("Height"), height) || !ReadFov(*this, &fov) ||
      !GetParamFloat(Key("HorizontalDelayTime"), horizontal) || !GetParamFloat(Key("VerticalDelayTime"), vertical)) {
    return;
  }
  if (FindParam(Key("FocusTarget")) == nullptr) return;
  Vec3 offset;
  bool freeRotation = false, test = false;
  uint32_t resetMs = 0;
  if (!GetParamVec3(Key("FocusOffset"), offset) || !GetParamBool(Key("AllowFreeRotation"), freeRotation) ||
      !GetParamUInt(Key("FreeRotationResetTime"), resetMs) || !GetParamBool(Key("TestCollisions"), test)) {
    return;
  }
  if (!CheckRecordFov(*this, fov)) return;
  controller_ = std::make_unique<FollowCameraEx>(distance, height, fov, ResolveFocusTarget(*this), offset);
  controller_->SetFreeRotation(freeRotation, static_cast<float>(resetMs));
  controller_->SetDelayTimes(horizontal, vertical);
  // One positive delay is enough: 200 and 0 enable the delays, 0 and 0 leave them off.
  controller_->SetDelaysEnabled(horizontal > 0.0f || vertical > 0.0f);
  controller_->SetTestCollisions(test);
}

// CameraStaticEntity

CameraStaticEntity::CameraStaticEntity(const orlet::RecordClass* recordClass) : CameraEntity(recordClass) {
  SetUpdatePriority(kUpdateOrder);
  SetUpdateEnabled(true);
}

CameraStaticEntity::~CameraStaticEntity() { ReleaseController(controller_.get()); }

void CameraStaticEntity::Start() {
  CameraEntity::Start();
  float fov = 0.0f;
  if (!ReadFov(*this, &fov) || FindParam(Key("FocusTarget")) == nullptr) return;
  Vec3 offset;
  uint32_t zoomSpeed = 0;
  float zoomIn = 0.0f;
  if (!GetParamVec3(Key("FocusOffset"), offset) || !GetParamUInt(Key("ZoomSpeed"), zoomSpeed) ||
      !GetParamFloat(Key("ZoomIn"), zoomIn)) {
    return;
  }
  if (!CheckRecordFov(*this, fov)) return;
  // "ZoomSpeed" gets the same cap as the fixed camera's rotation delay, for the same signed cast.
  controller_ = std::make_unique<kovo::StaticCamera>(GetPosition(), fov, ResolveFocusTarget(*this), offset,
                                                     static_cast<int32_t>(std::min<uint32_t>(zoomSpeed, 0x7FFFFFFF)),
                                                     zoomIn);
}

void CameraStaticEntity::Update() {
  CameraEntity::Update();
  // Copies the position only, where the direct camera takes the rotation as well.
  if (controller_ != nullptr) controller_->SetPosition(GetPosition());
}

// The type keys

namespace {

// Gives each constructor the same plain function signature, so the table below can hold them as
// pointers.
template <class T>
GameEntity* Make(const orlet::RecordClass* recordClass) {
  return new T(recordClass);
}

struct CameraKey {
  const char* key;
  GameEntity* (*make)(const orlet::RecordClass*);
};

constexpr CameraKey kCameraKeys[] = {
    {"CameraCinematic", Make<CameraCinematicEntity>}, {"CameraDirect", Make<CameraDirectEntity>},
    {"CameraFixed", Make<CameraFixedEntity>},         {"CameraFollow", Make<CameraFollowEntity>},
    {"CameraStatic", Make<CameraStaticEntity>},       {"CameraCarDef", Make<CameraCarDef>},
    {"CameraCar", Make<CameraCarEntity>},         {"CameraPath", Make<CameraPathEntity>},
    {"CameraRail", Make<CameraRailEntity>},
};

}  // namespace

// The caller receives a newly allocated entity, or null when the key names none of the nine camera
// types.
GameEntity* CreateCameraEntity(const kovo::String& key, const orlet::RecordClass* recordClass) {
  for (const CameraKey& entry : kCameraKeys) {
    if (key == entry.key) return entry.make(recordClass);
  }
  return nullptr;
}
