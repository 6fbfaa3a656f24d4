/*
 * Turns door, hood, trunk and bumper nodes into separate rigid bodies while the car is wrecked,
 * and rebuilds the intact car afterwards. CollectParts has to run first, on the intact model,
 * since it records the rest transforms that parts return to. Update then compares the car's
 * wrecked state with detached_ and acts on changes only. Detach remembers the factory it used, and
 * physics objects are handed back only while that factory is still the current one.
 */
#include "game/cars/car_detachable_parts.h"

#include <strings.h>

#include <cstdlib>
#include <string>

#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/ext/shape_def.h"
#include "engine/scene/model.h"
#include "game/cars/car_entity.h"
#include "game/level/game_level.h"

namespace kovo::cars {
namespace {

constexpr const char* kPartNames[] = {"detach_door_L",  "detach_door_R", "detach_door_BL",  "detach_door_BR",
                                      "detach_hood",    "detach_trunk",  "detach_bumper_F", "detach_bumper_B"};

// The first node whose name begins with prefix (ASCII case ignored).
scene::Node* FindByPrefix(scene::Model* model, const char* prefix) {
  const size_t length = std::strlen(prefix);
  for (size_t i = 0; i < model->GetNodeCount(); ++i) {
    scene::Node* node = model->GetNode(static_cast<int32_t>(i));
    if (node == nullptr || node->GetRecord() == nullptr) continue;
    const String& name = node->GetRecord()->name;
    // The prefix leaves room for the angle suffix: "detach_door_L" finds "Detach_Door_L_70" but
    // not "detach_door_BL_70".
    if (name.Length() >= length && strncasecmp(name.c_str(), prefix, length) == 0) return node;
  }
  return nullptr;
}

physics::PhysicsFactory* CurrentFactory() {
  GameLevel* level = GameLevel::GetCurrent();
  return level != nullptr ? level->GetPhysicsFactory() : nullptr;
}

}  // namespace

CarDetachableParts::~CarDetachableParts() {
  Reattach();
  // ReattachPart returns early for a part with neither body nor shape, so a definition left by a
  // failed CreateShape is freed here. For other parts the pointer is null by now.
  for (Part& part : parts_) delete part.shapeDef;
}

float CarDetachableParts::SwingAngleOf(const String& nodeName) {
  const std::string name = nodeName.c_str();
  const size_t underscore = name.rfind('_');
  if (underscore == std::string::npos || underscore + 1 >= name.size()) return 0.0f;
  char* end = nullptr;
  const long value = std::strtol(name.c_str() + underscore + 1, &end, 10);
  // The number must fill the whole suffix: "detach_door_L_70" gives 70, while in "detach_hood"
  // strtol stops at the h of "hood" and the result is 0.
  if (end == nullptr || *end != '\0') return 0.0f;
  return static_cast<float>(value);
}

void CarDetachableParts::CollectParts() {
  parts_.clear();
  if (model_ == nullptr) return;
  for (const char* name : kPartNames) {
    scene::Node* node = FindByPrefix(model_, name);
    if (node == nullptr) continue;
    Part part;
    part.node = node;
    part.restPosition = node->GetPosition();
    part.restRotation = node->GetRotation();
    part.swingDegrees = SwingAngleOf(node->GetRecord()->name);
    parts_.push_back(part);
  }
}

void CarDetachableParts::Update() {
  const bool wrecked = car_->IsWrecked();
  if (wrecked && !detached_) {
    Detach();
    detached_ = true;
  } else if (!wrecked && detached_) {
    Reattach();
    detached_ = false;
  }
  for (Part& part : parts_) {
    // A sleeping body no longer moves, so its node keeps the last pose copied.
    if (part.body == nullptr || !part.body->IsAwake()) continue;
    part.node->SetPositionRotation(part.body->GetPosition(), part.body->GetRotation());
  }
}

// The size comes from the local box, which does not grow when the car is turned. The centre is
// found in world space and then brought into the node's frame. Without a mesh the default box
// stays, centred on the node's origin.
void CarDetachableParts::MeasureBox(Part& part) const {
  part.boxSize = kDefaultBox;
  part.centreOffset = {};
  const String& name = part.node->GetRecord()->name;
  scene::MeshSlot* slot = model_->FindMeshSlot(name);
  if (slot == nullptr) slot = model_->FindMeshSlot(String((std::string(name.c_str()) + "_pivot").c_str()));
  scene::MeshInstance* mesh = slot != nullptr ? slot->SelectInstance() : nullptr;
  if (mesh == nullptr) return;
  math::Vec3 local[2], world[2];
  mesh->GetLocalBox(local);
  mesh->GetUpdatedWorldBox(world);
  part.boxSize = local[1] - local[0];
  const math::Vec3 centre = (world[0] + world[1]) * 0.5f;
  const math::Matrix4 toNode = math::Matrix4::Inverse(part.node->GetWorldTransform());
  part.centreOffset = toNode.TransformPoint(centre);
}

void CarDetachableParts::Detach() {
  physics::PhysicsFactory* factory = CurrentFactory();
  physics::PhysicsRigidBody* chassis = car_->GetRigidBody();
  if (factory == nullptr || chassis == nullptr || chassis->GetWorld() == nullptr) return;
  factory_ = factory;
  for (Part& part : parts_) {
    if (part.body == nullptr) DetachPart(part, *factory);
  }
}

// Builds shape, body and hinge in that order, each resting on the one before. On failure, whatever
// was created stays stored in part for ReattachPart to clear. The chassis and its world must
// exist, which Detach checks. A null hinge still counts as success.
bool CarDetachableParts::DetachPart(Part& part, physics::PhysicsFactory& factory) {
  physics::PhysicsRigidBody* chassis = car_->GetRigidBody();
  physics::PhysicsWorld* world = chassis->GetWorld();
  MeasureBox(part);
  if (part.shapeDef == nullptr) part.shapeDef = new physics::ShapeDef();
  physics::ShapeDef::Box box;
  box.width = part.boxSize.x;
  box.length = part.boxSize.y;
  box.height = part.boxSize.z;
  part.shapeDef->AddShape(box);
  part.shape = factory.CreateShape(part.shapeDef, 31);
  if (part.shape == nullptr) return false;
  part.body = factory.CreateRigidBody(part.shape);
  if (part.body == nullptr) return false;
  const math::Vec3 position = part.node->GetWorldPosition();
  const math::Quaternion rotation = part.node->GetWorldRotation();
  part.body->SetMotionType(physics::PhysicsRigidBody::kDynamic);
  part.body->SetMass(kMass);
  part.body->SetFriction(kFriction);
  part.body->SetCollisionFilter(kGroup, kMask);
  part.body->SetUserData(static_cast<GameEntity*>(car_));
  part.body->SetCenterOfMassOffset(part.centreOffset);
  part.body->SetTransform(position, rotation);
  // Takes the chassis velocity at the part's own place, so a door on a spinning car leaves with
  // the speed it had there.
  part.body->SetLinearVelocity(chassis->GetVelocityInLocalPoint(position - chassis->GetCenterOfMassPosition()));
  part.body->SetAngularVelocity(chassis->GetAngularVelocity());
  world->AddObject(part.body);
  // Both frames mark the node's origin, each measured from its own body's centre of mass. Without
  // the two offsets the hinge points would not coincide, and the joint would pull the part out of
  // place.
  const math::Matrix4 frameA =
      math::Matrix4::FromTransform(part.restPosition - chassis->GetCenterOfMassOffset(), part.restRotation);
  const math::Matrix4 frameB = math::Matrix4::FromTranslation(-part.centreOffset);
  part.hinge = factory.CreateHingeJoint(chassis, part.body, frameA, frameB);
  if (part.hinge != nullptr) {
    // The part opens to the negative side only: 70 degrees gives limits of about -1.22 and 0
    // radians, and 0 degrees holds the hinge shut.
    part.hinge->SetLimits(-part.swingDegrees * math::kPi / 180.0f, 0.0f);
    world->AddJoint(part.hinge);
  }
  part.body->SetAwake(true);
  part.node->DetachFromParent();
  return true;
}

void CarDetachableParts::Reattach() {
  for (Part& part : parts_) ReattachPart(part);
}

void CarDetachableParts::ReattachPart(Part& part) {
  if (part.body == nullptr && part.shape == nullptr) return;
  // The level's world and factory may be gone already, with the bodies they held.
  if (factory_ != nullptr && CurrentFactory() == factory_) {
    // The order reverses that of creation, and joint and body leave their world before they are
    // destroyed.
    if (part.hinge != nullptr) {
      if (part.hinge->GetWorld() != nullptr) part.hinge->GetWorld()->RemoveJoint(part.hinge);
      factory_->DestroyJoint(part.hinge);
    }
    if (part.body != nullptr) {
      if (part.body->GetWorld() != nullptr) part.body->GetWorld()->RemoveObject(part.body);
      factory_->DestroyRigidBody(part.body);
    }
    if (part.shape != nullptr) factory_->DestroyShape(part.shape);
  }
  part.hinge = nullptr;
  part.body = nullptr;
  part.shape = nullptr;
  delete part.shapeDef;
  part.shapeDef = nullptr;
  // The parent has to be back first, because the rest transform is relative to it.
  part.node->RestoreParent();
  part.node->SetPositionRotation(part.restPosition, part.restRotation);
}

}  // namespace kovo::cars
