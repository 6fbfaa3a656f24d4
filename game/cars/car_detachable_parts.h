#pragma once

// The car's doors, hood, trunk and bumpers ("detach_" nodes): in a wreck each becomes a small
// rigid body hinged to the chassis, its node following the body; once the car is no longer
// wrecked they are put back at their rest transforms. A node's name ends in its swing angle in
// degrees (detach_door_L_70 swings up to 70 degrees; detach_hood does not swing).

#include <cstdint>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"

namespace kovo::scene {
class Model;
class Node;
}  // namespace kovo::scene

namespace kovo::physics {
class PhysicsFactory;
class PhysicsJoint;
class PhysicsRigidBody;
class PhysicsShape;
class ShapeDef;
}  // namespace kovo::physics

namespace kovo::cars {

class CarEntity;

class CarDetachableParts {
 public:
  static constexpr uint16_t kGroup = 32;
  static constexpr uint16_t kMask = 1;
  static constexpr float kMass = 30.0f;
  static constexpr float kFriction = 1.5f;
  // The box of a part without a mesh of its own.
  static constexpr math::Vec3 kDefaultBox{0.2f, 1.2f, 0.4f};

  struct Part {
    scene::Node* node = nullptr;
    math::Vec3 restPosition;
    math::Quaternion restRotation;
    float swingDegrees = 0.0f;
    math::Vec3 boxSize;
    math::Vec3 centreOffset;
    physics::ShapeDef* shapeDef = nullptr;
    physics::PhysicsShape* shape = nullptr;
    physics::PhysicsRigidBody* body = nullptr;
    physics::PhysicsJoint* hinge = nullptr;
  };

  CarDetachableParts(scene::Model* model, CarEntity* car) : model_(model), car_(car) {}
  // Puts every part back first.
  ~CarDetachableParts();
  CarDetachableParts(const CarDetachableParts&) = delete;
  CarDetachableParts& operator=(const CarDetachableParts&) = delete;

  // The swing angle a node name ends in (0 when the text after its last underscore is no number).
  static float SwingAngleOf(const String& nodeName);

  void CollectParts();
  // Detaches on the car's wreck, reattaches once it is over; awake bodies move their nodes.
  void Update();
  void Detach();
  void Reattach();

  bool IsDetached() const { return detached_; }
  const std::vector<Part>& GetParts() const { return parts_; }

 private:
  void MeasureBox(Part& part) const;
  bool DetachPart(Part& part, physics::PhysicsFactory& factory);
  void ReattachPart(Part& part);

  scene::Model* model_;
  CarEntity* car_;
  bool detached_ = false;
  std::vector<Part> parts_;
  physics::PhysicsFactory* factory_ = nullptr;
};

}  // namespace kovo::cars
