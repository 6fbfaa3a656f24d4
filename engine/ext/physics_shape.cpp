/*
 * Builds the Bullet shape behind a PhysicsShape and answers which material a contact hit. A
 * ShapeDef gives a single primitive or a compound of placed ones; a CollisionMesh gives a triangle
 * mesh with one material index per triangle, wrapped in a scaled shape when the scale is not 1. A
 * mesh also gets a twin on a collision object of its own, which GetEdgeObject places on request.
 * Bullet's shapes do not delete the child shapes and mesh data passed to them, so the destructor
 * does.
 */
#include "engine/ext/physics_shape.h"

#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btMultimaterialTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexMaterialArray.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>

#include <atomic>
#include <cmath>

#include "engine/ext/bullet_convert.h"
#include "engine/ext/collision_mesh.h"
#include "engine/ext/shape_def.h"

namespace kovo::physics {

namespace {

// Both count shapes built so far: destruction does not lower them, and shapes made from a mesh
// count in neither.
std::atomic<uint32_t> singleShapes{0};
std::atomic<uint32_t> compoundShapes{0};

// A placement this close to the identity needs no compound.
constexpr float kIdentityTolerance = 0.01f;

// Bullet wants half extents for boxes and cylinders, so a cylinder of height 2 is passed as 1. A
// capsule's height is the part between its round ends: height 2 with radius 0.5 is 3 long overall.
// The caller owns the result.
btCollisionShape* MakeBulletShape(const ShapeDef::Shape& shape) {
  switch (shape.GetKind()) {
    case ShapeDef::kBox: {
      const auto& box = static_cast<const ShapeDef::Box&>(shape);
      return new btBoxShape(btVector3(box.width * 0.5f, box.length * 0.5f, box.height * 0.5f));
    }
    case ShapeDef::kSphere:
      return new btSphereShape(static_cast<const ShapeDef::Sphere&>(shape).radius);
    case ShapeDef::kCapsule: {
      const auto& capsule = static_cast<const ShapeDef::Capsule&>(shape);
      return new btCapsuleShapeZ(capsule.radius, capsule.height);
    }
    case ShapeDef::kCylinder: {
      const auto& cylinder = static_cast<const ShapeDef::Cylinder&>(shape);
      return new btCylinderShapeZ(btVector3(cylinder.radius, cylinder.radius, cylinder.height * 0.5f));
    }
    case ShapeDef::kConvexHull: {
      const auto& hull = static_cast<const ShapeDef::ConvexHull&>(shape);
      return new btConvexHullShape(hull.vertices.data(), static_cast<int>(hull.vertices.size() / 3), 12);
    }
    // Whatever is not handled above is read as a plane, so a new kind needs its own case.
    default: {
      const auto& plane = static_cast<const ShapeDef::Plane&>(shape);
      return new btStaticPlaneShape(ToBullet(plane.normal), plane.constant);
    }
  }
}

bool IsAtOrigin(const ShapeDef::Shape& shape) {
  float angles[3];
  math::Quaternion::ToEuler(shape.rotation, &angles[0], &angles[1], &angles[2]);
  const float values[6] = {shape.position.x, shape.position.y, shape.position.z, angles[0], angles[1], angles[2]};
  for (float value : values) {
    // Written so that NaN fails as well and the shape goes into a compound.
    if (!(std::fabs(value) <= kIdentityTolerance)) return false;
  }
  return true;
}

}  // namespace

PhysicsShape::PhysicsShape(const ShapeDef* def, int32_t defaultMaterial) : defaultMaterial_(defaultMaterial) {
  const uint32_t count = def->GetShapeCount();
  if (count == 1 && IsAtOrigin(*def->GetShape(0))) {
    shape_ = MakeBulletShape(*def->GetShape(0));
    ++singleShapes;
  } else {
    // Also reached with no shapes, giving an empty compound, and by a single shape away from the
    // identity, whose placement the compound carries.
    auto* compound = new btCompoundShape(true);
    for (uint32_t i = 0; i < count; ++i) {
      const ShapeDef::Shape& child = *def->GetShape(i);
      compound->addChildShape(btTransform(ToBullet(child.rotation), ToBullet(child.position)), MakeBulletShape(child));
    }
    shape_ = compound;
    ++compoundShapes;
  }
  shape_->setUserPointer(this);
}

// Bullet keeps pointers into the mesh's arrays and into materials_, so the mesh must outlive this
// shape and materials_ must not be resized afterwards.
PhysicsShape::PhysicsShape(const CollisionMesh* mesh, const math::Vec3& scale) {
  const std::vector<int32_t>& ids = mesh->GetMaterialIds();
  materials_.resize(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    materials_[i].pad[0] = ids[i];
    materials_[i].pad[1] = 0;
  }
  triangleCount_ = mesh->GetTriangleCount();
  triangleMaterials_ = mesh->GetTriangleMaterials().data();
  // Bullet takes non-const pointers but only reads the mesh's arrays.
  meshInterface_ = new btTriangleIndexVertexMaterialArray(
      static_cast<int>(triangleCount_), reinterpret_cast<int*>(const_cast<uint32_t*>(mesh->GetIndices().data())), 12,
      static_cast<int>(mesh->GetVertexCount()), const_cast<float*>(mesh->GetVertices().data()), 12,
      static_cast<int>(materials_.size()), reinterpret_cast<unsigned char*>(materials_.data()),
      static_cast<int>(sizeof(btMaterial)),
      reinterpret_cast<int*>(const_cast<uint8_t*>(mesh->GetTriangleMaterials().data())), 1);
  auto* meshShape = new btMultimaterialTriangleMeshShape(meshInterface_, true, true);
  if (scale.x != 1.0f || scale.y != 1.0f || scale.z != 1.0f) {
    // The inner mesh points back here as well, so either Bullet shape leads to this object.
    meshShape->setUserPointer(this);
    shape_ = new btScaledBvhTriangleMeshShape(meshShape, ToBullet(scale));
  } else {
    shape_ = meshShape;
  }
  shape_->setUserPointer(this);
  infoMap_ = new btTriangleInfoMap();
  btGenerateInternalEdgeInfo(meshShape, infoMap_);

  // The multimaterial mesh reports a shape type of its own; the twin is an ordinary triangle mesh
  // over the same data and shares the tree and edge information instead of building them again.
  auto* twin = new btBvhTriangleMeshShape(meshInterface_, true, false);
  twin->setOptimizedBvh(meshShape->getOptimizedBvh());
  twin->setTriangleInfoMap(infoMap_);
  edgeShape_ = shape_ == meshShape ? static_cast<btCollisionShape*>(twin)
                                   : new btScaledBvhTriangleMeshShape(twin, ToBullet(scale));
  edgeObject_ = new btCollisionObject();
  edgeObject_->setCollisionShape(edgeShape_);
}

// One object serves all calls, so a result keeps its placement only until the next call. Shapes
// built from a ShapeDef answer null.
const btCollisionObject* PhysicsShape::GetEdgeObject(const btTransform& placement) const {
  if (edgeObject_ == nullptr) return nullptr;
  edgeObject_->setWorldTransform(placement);
  return edgeObject_;
}

// Users go before what they point to: the edge object before its shape, the shapes before the info
// map and the mesh interface.
PhysicsShape::~PhysicsShape() {
  delete edgeObject_;
  if (edgeShape_ != nullptr && edgeShape_->getShapeType() == SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE)
    delete static_cast<btScaledBvhTriangleMeshShape*>(edgeShape_)->getChildShape();
  delete edgeShape_;  // shares the tree, which the mesh shape owns
  if (shape_->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
    auto* compound = static_cast<btCompoundShape*>(shape_);
    // Taking the last child each time leaves the indices of the others unchanged.
    while (compound->getNumChildShapes() > 0) {
      btCollisionShape* child = compound->getChildShape(compound->getNumChildShapes() - 1);
      compound->removeChildShapeByIndex(compound->getNumChildShapes() - 1);
      delete child;
    }
  } else if (shape_->getShapeType() == SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE) {
    delete static_cast<btScaledBvhTriangleMeshShape*>(shape_)->getChildShape();
  }
  delete shape_;
  delete infoMap_;
  delete meshInterface_;
}

// With triangle materials {0, 1, 0} and ids {12, 40}, triangle 1 gives 40, while triangle 3 is
// past the end and gives the default. The mesh is a single part, so any partId but 0 gives the
// default too.
int32_t PhysicsShape::GetMaterial(int32_t partId, int32_t triangleIndex) const {
  if (partId == -1 || triangleIndex == -1) return defaultMaterial_;
  if (triangleMaterials_ == nullptr) return defaultMaterial_;
  if (triangleIndex < 0 || static_cast<uint32_t>(triangleIndex) >= triangleCount_ || partId != 0)
    return defaultMaterial_;
  // One byte per triangle (Bullet's own lookup would read a 32-bit index there).
  const uint8_t index = triangleMaterials_[triangleIndex];
  if (index >= materials_.size()) return defaultMaterial_;
  return materials_[index].pad[0];
}

uint32_t PhysicsShape::GetSingleShapeCount() { return singleShapes; }
uint32_t PhysicsShape::GetCompoundShapeCount() { return compoundShapes; }

}  // namespace kovo::physics
