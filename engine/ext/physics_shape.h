#pragma once

// A Bullet collision shape built from a shape definition (one shape, or a compound of several) or
// from a collision mesh (a multimaterial BVH triangle mesh, optionally scaled), and the game material
// of any contact or ray hit on it. A mesh shape refers to the mesh's arrays: the mesh must outlive it.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"

class btCollisionShape;
class btCollisionObject;
class btTransform;
class btTriangleIndexVertexMaterialArray;
struct btTriangleInfoMap;
class btMaterial;

namespace kovo::physics {

class ShapeDef;
class CollisionMesh;

class PhysicsShape {
 public:
  // No material: what a mesh shape answers off its triangles.
  static constexpr int32_t kNoMaterial = -1;

  // def has at least one shape.
  PhysicsShape(const ShapeDef* def, int32_t defaultMaterial);
  // mesh has at least one triangle (loaded meshes always have).
  PhysicsShape(const CollisionMesh* mesh, const math::Vec3& scale);
  virtual ~PhysicsShape();
  PhysicsShape(const PhysicsShape&) = delete;
  PhysicsShape& operator=(const PhysicsShape&) = delete;

  // The material id of a mesh triangle; the default material when either argument is -1, for a
  // triangle index outside the mesh, or on a shape that is not a mesh.
  virtual int32_t GetMaterial(int32_t partId, int32_t triangleIndex) const;

  btCollisionShape* GetBulletShape() const { return shape_; }
  const btTriangleInfoMap* GetTriangleInfoMap() const { return infoMap_; }
  // Bullet smooths internal-edge contacts only on plain BVH meshes: a mesh shape keeps a plain twin
  // sharing its tree and info map, and this object carrying it placed at the given transform (null
  // for shapes that are not meshes).
  const btCollisionObject* GetEdgeObject(const btTransform& placement) const;
  int32_t GetDefaultMaterial() const { return defaultMaterial_; }

  // How many shapes of each construction were made in this process (for statistics).
  static uint32_t GetSingleShapeCount();
  static uint32_t GetCompoundShapeCount();

 private:
  btCollisionShape* shape_ = nullptr;
  std::vector<btMaterial> materials_;
  btTriangleIndexVertexMaterialArray* meshInterface_ = nullptr;
  btTriangleInfoMap* infoMap_ = nullptr;
  btCollisionShape* edgeShape_ = nullptr;
  btCollisionObject* edgeObject_ = nullptr;
  int32_t defaultMaterial_ = kNoMaterial;
  uint32_t triangleCount_ = 0;
  // The mesh's material index of each triangle (one byte each), the array the mesh interface
  // hands Bullet, read directly on every contact; null for shapes that are not meshes.
  const uint8_t* triangleMaterials_ = nullptr;
};

}  // namespace kovo::physics
