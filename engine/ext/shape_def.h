#pragma once

// Collision volumes of game objects described as lists of simple named shapes (boxes, spheres,
// capsules, cylinders, convex hulls, planes), each placed in the object's frame, read from "def"
// XML files and cached by name in ShapeDefMgr. Definitions own their shapes.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/stream/resource.h"

namespace kovo::physics {

using math::Matrix4;
using math::Quaternion;
using math::Vec3;

struct Bounds {
  Vec3 min{-1.0f, -1.0f, -1.0f};
  Vec3 max{1.0f, 1.0f, 1.0f};
};

class ShapeDef : public Resource {
 public:
  enum Kind : int32_t { kBox = 0, kSphere = 1, kCapsule = 2, kCylinder = 3, kConvexHull = 4, kPlane = 5 };
  // The largest shape file read (its XML text).
  static constexpr uint32_t kMaxFileBytes = 4u << 20;

  class Shape {
   public:
    virtual ~Shape() = default;
    virtual int32_t GetKind() const = 0;
    virtual Shape* Clone() const = 0;
    // Meets the whole line (t of either sign) through origin along direction; the world point of
    // the nearest hit. False on a miss or a shape whose matrix cannot be inverted.
    bool IntersectLine(const Vec3& origin, const Vec3& direction, Vec3& point) const;
    // The axis-aligned box in the shape's own frame.
    virtual Bounds GetLocalBounds() const = 0;
    // Rotation rows scaled by the scale, translated by the position.
    Matrix4 GetMatrix() const;
    Bounds GetTransformedBounds() const;

    String name;
    Vec3 position{0.0f, 0.0f, 0.0f};
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 scale{1.0f, 1.0f, 1.0f};

   protected:
    // The local line parameter of the nearest hit; direction is of unit length.
    virtual bool IntersectLocal(const Vec3& origin, const Vec3& direction, float& t) const = 0;
  };

  class Box : public Shape {
   public:
    int32_t GetKind() const override { return kBox; }
    Shape* Clone() const override { return new Box(*this); }
    Bounds GetLocalBounds() const override;
    float width = 0.0f, length = 0.0f, height = 0.0f;

   protected:
    bool IntersectLocal(const Vec3& origin, const Vec3& direction, float& t) const override;
  };
  class Sphere : public Shape {
   public:
    int32_t GetKind() const override { return kSphere; }
    Shape* Clone() const override { return new Sphere(*this); }
    Bounds GetLocalBounds() const override;
    float radius = 1.0f;

   protected:
    bool IntersectLocal(const Vec3& origin, const Vec3& direction, float& t) const override;
  };
  // Axis Z; height between the hemisphere centres.
  class Capsule : public Shape {
   public:
    int32_t GetKind() const override { return kCapsule; }
    Shape* Clone() const override { return new Capsule(*this); }
    Bounds GetLocalBounds() const override;
    float radius = 1.0f, height = 1.0f;

   protected:
    bool IntersectLocal(const Vec3& origin, const Vec3& direction, float& t) const override;
  };
  // Axis Z, closed by its two caps.
  class Cylinder : public Shape {
   public:
    int32_t GetKind() const override { return kCylinder; }
    Shape* Clone() const override { return new Cylinder(*this); }
    Bounds GetLocalBounds() const override;
    float radius = 1.0f, height = 1.0f;

   protected:
    bool IntersectLocal(const Vec3& origin, const Vec3& direction, float& t) const override;
  };
  class ConvexHull : public Shape {
   public:
    int32_t GetKind() const override { return kConvexHull; }
    Shape* Clone() const override { return new ConvexHull(*this); }
    Bounds GetLocalBounds() const override;
    std::vector<float> vertices;      // x, y, z of each vertex
    std::vector<uint16_t> triangles;  // three vertex indices a triangle, each below the vertex count

   protected:
    bool IntersectLocal(const Vec3& origin, const Vec3& direction, float& t) const override;
  };
  class Plane : public Shape {
   public:
    int32_t GetKind() const override { return kPlane; }
    Shape* Clone() const override { return new Plane(*this); }
    Bounds GetLocalBounds() const override;
    Vec3 normal{0.0f, 0.0f, 0.0f};
    float constant = 0.0f;

   protected:
    bool IntersectLocal(const Vec3&, const Vec3&, float&) const override { return false; }
  };

  ShapeDef() = default;
  ~ShapeDef() override;

  bool SetStream(stream::IStream* stream) override;
  // Parses the stream's XML; false (logged with the resource name) for malformed XML, no "def"
  // element, a bad hull or size, or no shape of a known kind.
  bool Load() override;
  void Unload() override;
  // Parses XML text already in memory; what Load does after reading the stream.
  bool LoadFromText(const char* text, size_t size);

  uint32_t GetShapeCount() const { return static_cast<uint32_t>(shapes_.size()); }
  Shape* GetShape(uint32_t index) const { return shapes_[index]; }
  const Bounds& GetBounds() const { return bounds_; }
  // Appends a clone and grows the bounds to cover it (the first shape replaces the default box).
  void AddShape(const Shape& shape);
  // Recomputes the bounds as the union of the shapes' transformed boxes (after moving shapes).
  void UpdateBounds();

  static void CopyTo(std::shared_ptr<ShapeDef>& destination, const ShapeDef& source);
  // Clones of the shapes whose names begin with prefix; the bounds cover the copied shapes.
  static void CopyShapesWithPrefix(std::shared_ptr<ShapeDef>& destination, const ShapeDef& source,
                                   const String& prefix);

 private:
  void Clear();

  std::vector<Shape*> shapes_;
  Bounds bounds_;
};

// The cache of shape definitions by name; a file that cannot be opened is asked for once.
class ShapeDefMgr {
 public:
  ShapeDefMgr();
  virtual ~ShapeDefMgr();
  ShapeDefMgr(const ShapeDefMgr&) = delete;
  ShapeDefMgr& operator=(const ShapeDefMgr&) = delete;

  static ShapeDefMgr* GetInstance() { return instance_; }

  // The cached or newly loaded definition; null when the file is missing or does not load.
  ShapeDef* Get(const String& name);
  // Forgets one hand-out of def; the definition stays cached.
  void Release(ShapeDef* def);
  size_t GetHandedOutCount() const { return handedOut_.size(); }

 private:
  struct NameHash {
    size_t operator()(const String& s) const { return s.GetHash(); }
  };
  static ShapeDefMgr* instance_;
  std::unordered_map<String, std::shared_ptr<ShapeDef>, NameHash> definitions_;
  std::vector<ShapeDef*> handedOut_;
};

// The union of two boxes.
Bounds Union(const Bounds& a, const Bounds& b);
// The axis-aligned box of box under matrix.
Bounds TransformBounds(const Bounds& box, const Matrix4& matrix);

}  // namespace kovo::physics
