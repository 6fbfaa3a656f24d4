/*
 * Turns the XML text of a shape definition into a list of owned shapes, keeps the box around them
 * and intersects lines with single shapes. Load reads the whole stream and hands the text to
 * LoadFromText, which builds the shapes through ReadShape, drops those it cannot build and then
 * computes the bounds. A line test enters through Shape::IntersectLine, which moves the line into
 * the shape's own frame, lets IntersectLocal find a parameter there and moves the point back.
 * ShapeDefMgr caches loaded definitions by name and hands out plain pointers that its cache keeps
 * alive.
 */
#include "engine/ext/shape_def.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <pugixml.hpp>

#include "engine/core/log.h"
#include "engine/core/refused_file.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_mgr.h"

namespace kovo::physics {

namespace {

// Determinants up to this size count as zero in the hull's triangle test.
constexpr float kFloatEpsilon = 1.1920929e-07f;
// Starting value of the searches for the lowest line parameter: the largest finite float, so an
// ordinary candidate is below it.
constexpr float kNoHit = 3.4028235e+38f;
// Vertices a hull may hold: indices are 16-bit.
constexpr uint32_t kMaxHullVertices = 65536;

// Locale-independent reading of numbers: std::from_chars never looks at the process locale.
const char* SkipSpace(const char* text, const char* end) {
  while (text < end && (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' ||
                        *text == '\v'))
    ++text;
  return text;
}

// Reads up to count white-space separated floats; values beyond the text keep their contents.
uint32_t ReadFloats(const char* text, float* values, uint32_t count) {
  const char* end = text + std::strlen(text);
  uint32_t read = 0;
  while (read < count) {
    text = SkipSpace(text, end);
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is stepped over here.
    if (text < end && *text == '+') ++text;
    float value = 0.0f;
    const auto result = std::from_chars(text, end, value);
    // Stops at the first token that is no number or does not fit a float. "1 2 x" asked for three
    // values gives 2 and leaves the third as the caller set it.
    if (result.ec != std::errc()) break;
    values[read++] = value;
    text = result.ptr;
  }
  return read;
}

// Reads up to count white-space separated integers into values (as 64-bit so that range can be checked).
uint32_t ReadIntegers(const char* text, std::vector<int64_t>& values, uint32_t count) {
  const char* end = text + std::strlen(text);
  // The limit is on the size of the vector itself, so values it held before the call count towards
  // it.
  while (values.size() < count) {
    text = SkipSpace(text, end);
    if (text < end && *text == '+') ++text;
    int64_t value = 0;
    const auto result = std::from_chars(text, end, value);
    if (result.ec != std::errc()) break;
    values.push_back(value);
    text = result.ptr;
  }
  return static_cast<uint32_t>(values.size());
}

// A missing attribute has empty text in pugixml, so it reads as 0, as does text that is no number.
// A sphere without a "radius" therefore gets 0 and not the 1 its class starts with.
float AttributeFloat(const pugi::xml_node& node, const char* name) {
  float value = 0.0f;
  ReadFloats(node.attribute(name).value(), &value, 1);
  return value;
}

// Parsed as unsigned 64-bit: a negative count, or one past 64 bits, fails to parse and gives 0. A
// parsed count past 32 bits is clamped, so 5000000000 becomes 4294967295 instead of wrapping to a
// small number.
uint32_t AttributeCount(const pugi::xml_node& node, const char* name) {
  const char* text = node.attribute(name).value();
  const char* end = text + std::strlen(text);
  text = SkipSpace(text, end);
  uint64_t value = 0;
  const auto result = std::from_chars(text, end, value);
  if (result.ec != std::errc()) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(value, std::numeric_limits<uint32_t>::max()));
}

// Zero passes; NaN and both infinities are stopped by isfinite.
bool IsSize(float value) { return std::isfinite(value) && value >= 0.0f; }

bool AllFinite(const float* values, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// Fills a hull from its "vertices" and "poly" children; false for a hull no physics shape can be built from.
bool ReadHull(const pugi::xml_node& node, ShapeDef::ConvexHull& hull, const char* file) {
  const pugi::xml_node vertices = node.child("vertices");
  // The cap keeps each accepted index at 65535 or less, which fits the uint16_t triangles, and
  // keeps count * 3 below within 32 bits.
  const uint32_t count = std::min(AttributeCount(vertices, "count"), kMaxHullVertices);
  // Only the values present are stored: a count larger than its text allocates nothing more.
  std::vector<float> values(static_cast<size_t>(count) * 3);
  const uint32_t read = values.empty() ? 0 : ReadFloats(vertices.text().get(), values.data(), count * 3);
  // Drops an incomplete last vertex: 8 values read become 6, which are two vertices.
  values.resize(read / 3 * 3);
  if (values.empty()) {
    log::Print("Shape definition \"%s\": a convex hull has no vertex; skipped", file);
    return false;
  }
  if (!AllFinite(values.data(), values.size())) {
    log::Print("Shape definition \"%s\": a convex hull has a non-finite vertex; skipped", file);
    return false;
  }
  const uint32_t vertexCount = static_cast<uint32_t>(values.size() / 3);
  hull.vertices = std::move(values);
  // A hull without polygons is still accepted. It then has bounds from its vertices but no
  // triangle a line could meet.
  for (pugi::xml_node poly = node.child("poly"); poly; poly = poly.next_sibling()) {
    std::vector<int64_t> indices;
    ReadIntegers(poly.text().get(), indices, std::min(AttributeCount(poly, "count"), kMaxHullVertices));
    for (int64_t index : indices) {
      // Compared while still 64-bit, before the narrowing to uint16_t: otherwise -1 would turn
      // into 65535 and 65536 into 0, and both could pass for real vertices.
      if (index < 0 || index >= vertexCount) {
        log::Print("Shape definition \"%s\": polygon index %lld is not below the vertex count %u; the hull is skipped", file,
                   static_cast<long long>(index), vertexCount);
        return false;
      }
    }
    // Splits the polygon into a fan around its first index: 0 1 2 3 gives the triangles 0 1 2 and
    // 0 2 3. The winding is kept, which the back-face culling of the hull's line test depends on.
    // Fewer than three indices give no triangle.
    for (size_t i = 2; i < indices.size(); ++i) {
      hull.triangles.push_back(static_cast<uint16_t>(indices[0]));
      hull.triangles.push_back(static_cast<uint16_t>(indices[i - 1]));
      hull.triangles.push_back(static_cast<uint16_t>(indices[i]));
    }
  }
  return true;
}

// Ties the text of a "type" attribute to a kind. The match is exact, including case, and the same
// text names the shape in log messages.
struct KindName {
  const char* name;
  ShapeDef::Kind kind;
};
constexpr KindName kKindNames[] = {
    {"box", ShapeDef::kBox},         {"sphere", ShapeDef::kSphere},           {"capsule", ShapeDef::kCapsule},
    {"cylinder", ShapeDef::kCylinder}, {"convex hull", ShapeDef::kConvexHull}, {"plane", ShapeDef::kPlane},
};

// The shape of one element; null for an unknown type or for a shape no physics shape can be built
// from (a negative or non-finite size or placement, a hull without vertices or with an index past
// them): that shape is skipped and the others are kept.
ShapeDef::Shape* ReadShape(const pugi::xml_node& node, const char* file) {
  const char* type = node.attribute("type").value();
  const KindName* found = nullptr;
  for (const KindName& entry : kKindNames) {
    if (std::strcmp(entry.name, type) == 0) found = &entry;
  }
  // An unknown type is skipped without a message, unlike the failures further down.
  if (found == nullptr) return nullptr;

  std::unique_ptr<ShapeDef::Shape> shape;
  // Each case puts the dimensions it read in here, so that one check after the switch can judge
  // them all. A hull leaves it empty because ReadHull has already checked its numbers.
  std::vector<float> sizes;
  switch (found->kind) {
    case ShapeDef::kBox: {
      auto box = std::make_unique<ShapeDef::Box>();
      box->width = AttributeFloat(node, "width");
      box->length = AttributeFloat(node, "length");
      box->height = AttributeFloat(node, "height");
      sizes = {box->width, box->length, box->height};
      shape = std::move(box);
      break;
    }
    case ShapeDef::kSphere: {
      auto sphere = std::make_unique<ShapeDef::Sphere>();
      sphere->radius = AttributeFloat(node, "radius");
      sizes = {sphere->radius};
      shape = std::move(sphere);
      break;
    }
    case ShapeDef::kCapsule: {
      auto capsule = std::make_unique<ShapeDef::Capsule>();
      capsule->radius = AttributeFloat(node, "radius");
      capsule->height = AttributeFloat(node, "height");
      sizes = {capsule->radius, capsule->height};
      shape = std::move(capsule);
      break;
    }
    case ShapeDef::kCylinder: {
      auto cylinder = std::make_unique<ShapeDef::Cylinder>();
      cylinder->radius = AttributeFloat(node, "radius");
      cylinder->height = AttributeFloat(node, "height");
      sizes = {cylinder->radius, cylinder->height};
      shape = std::move(cylinder);
      break;
    }
    case ShapeDef::kConvexHull: {
      auto hull = std::make_unique<ShapeDef::ConvexHull>();
      if (!ReadHull(node, *hull, file)) return nullptr;
      shape = std::move(hull);
      break;
    }
    case ShapeDef::kPlane: {
      auto plane = std::make_unique<ShapeDef::Plane>();
      // The normal is stored as written, without being brought to unit length; a missing attribute
      // leaves it at zero.
      ReadFloats(node.attribute("plane_normal").value(), plane->normal.Data(), 3);
      plane->constant = AttributeFloat(node, "plane_const");
      // A plane has no size to check, so a negative entry is put in to make the common check below
      // reject it.
      if (!AllFinite(plane->normal.Data(), 3) || !std::isfinite(plane->constant)) sizes = {-1.0f};
      shape = std::move(plane);
      break;
    }
  }
  for (float size : sizes) {
    if (!IsSize(size)) {
      log::Print("Shape definition \"%s\": a %s has a negative or non-finite size; skipped", file, found->name);
      return nullptr;
    }
  }
  shape->name = String(node.attribute("name").value());
  // These reads overwrite only the components present in the text. A missing scale stays at 1 1 1,
  // a missing rotation stays the identity, and the position "5 6" gives 5, 6, 0.
  ReadFloats(node.attribute("position").value(), shape->position.Data(), 3);
  // Reads four floats starting at x, so it relies on the quaternion storing its components one
  // after another from there.
  ReadFloats(node.attribute("rotation").value(), &shape->rotation.x, 4);
  ReadFloats(node.attribute("scale").value(), shape->scale.Data(), 3);
  if (!AllFinite(shape->position.Data(), 3) || !AllFinite(&shape->rotation.x, 4) || !AllFinite(shape->scale.Data(), 3)) {
    log::Print("Shape definition \"%s\": a %s has a non-finite placement; skipped", file, found->name);
    return nullptr;
  }
  // Ownership passes to the caller; LoadFromText stores the pointer in shapes_, and Clear deletes
  // it.
  return shape.release();
}

// The parameters where the line meets the sphere of radius r centred at centre (false when it does not).
bool LineSphere(const Vec3& origin, const Vec3& direction, const Vec3& centre, float r, float& t0, float& t1) {
  const Vec3 o = origin - centre;
  // Solves t*t + 2*b*t + c = 0, which holds only for a direction of unit length. From (0, 0, -5)
  // along +Z at a sphere of radius 1 around the origin, b is -5, c is 24 and the discriminant is
  // 1, giving t0 = 4 and t1 = 6. A tangent line gives two equal values.
  const float b = math::Dot(o, direction);
  const float c = o.LengthSquared() - r * r;
  const float discriminant = b * b - c;
  if (discriminant < 0.0f) return false;
  const float root = std::sqrt(discriminant);
  t0 = -b - root;
  t1 = -b + root;
  return true;
}

// The parameters where the line meets the infinite Z cylinder of radius r; false when parallel or apart.
bool LineSide(const Vec3& origin, const Vec3& direction, float r, float& t0, float& t1) {
  // The squared length of the direction seen along Z. It is below 1 for a tilted line, which is
  // why the roots are divided by it. From (-3, 0, 0) along +X with r = 1, a is 1, b is -3 and c is
  // 8, giving 2 and 4.
  const float a = direction.x * direction.x + direction.y * direction.y;
  if (a <= 0.0f) return false;
  const float b = origin.x * direction.x + origin.y * direction.y;
  const float c = origin.x * origin.x + origin.y * origin.y - r * r;
  const float discriminant = b * b - a * c;
  if (discriminant < 0.0f) return false;
  const float root = std::sqrt(discriminant);
  t0 = (-b - root) / a;
  t1 = (-b + root) / a;
  return true;
}

}  // namespace

Bounds Union(const Bounds& a, const Bounds& b) {
  return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y), std::min(a.min.z, b.min.z)},
          {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y), std::max(a.max.z, b.max.z)}};
}

// Moves the centre as a point and rebuilds the half size from the absolute matrix entries, which
// covers all eight corners without visiting them. Half sizes 1, 2, 3 turned by 90 degrees about Z
// become 2, 1, 3. Translation affects only the centre.
Bounds TransformBounds(const Bounds& box, const Matrix4& matrix) {
  const Vec3 centre = matrix.TransformPoint((box.min + box.max) * 0.5f);
  const Vec3 half = (box.max - box.min) * 0.5f;
  Vec3 extent;
  for (int column = 0; column < 3; ++column) {
    extent.Data()[column] = std::fabs(matrix.At(0, column)) * half.x + std::fabs(matrix.At(1, column)) * half.y +
                            std::fabs(matrix.At(2, column)) * half.z;
  }
  return {centre - extent, centre + extent};
}

Matrix4 ShapeDef::Shape::GetMatrix() const { return Matrix4::FromTransform(position, rotation, scale); }

Bounds ShapeDef::Shape::GetTransformedBounds() const { return TransformBounds(GetLocalBounds(), GetMatrix()); }

// The local direction is brought back to unit length because the shape tests assume it. Under a
// scale the local t is then no world distance, so the result is returned as a point and not as a
// parameter. The hit is the one with the lowest t, so a line whose origin lies inside a box yields
// the surface point behind that origin.
bool ShapeDef::Shape::IntersectLine(const Vec3& origin, const Vec3& direction, Vec3& point) const {
  const Matrix4 matrix = GetMatrix();
  Matrix4 inverse = matrix;
  // A shape squashed flat by a zero scale has no inverse: nothing can be hit in its frame.
  if (!inverse.Invert()) return false;
  const Vec3 localOrigin = inverse.TransformPoint(origin);
  Vec3 localDirection = inverse.TransformVector(direction);
  // Written as a negation so that a NaN result is refused together with zero.
  if (!(localDirection.Normalize() > 0.0f)) return false;
  float t = 0.0f;
  if (!IntersectLocal(localOrigin, localDirection, t)) return false;
  point = matrix.TransformPoint(localOrigin + localDirection * t);
  return true;
}

Bounds ShapeDef::Box::GetLocalBounds() const {
  const Vec3 half(width * 0.5f, length * 0.5f, height * 0.5f);
  return {-half, half};
}

// Clips the line against the three pairs of faces: entry is the latest way in, exit the earliest
// way out, and the line hits when entry does not pass exit. For a cube of side 2 and a line from
// (-5, 0, 0) along +X, the X faces give 4 and 6 while the other axes are parallel and inside, so t
// is 4.
bool ShapeDef::Box::IntersectLocal(const Vec3& origin, const Vec3& direction, float& t) const {
  const float half[3] = {width * 0.5f, length * 0.5f, height * 0.5f};
  float entry = -std::numeric_limits<float>::infinity();
  float exit = std::numeric_limits<float>::infinity();
  for (int axis = 0; axis < 3; ++axis) {
    const float o = origin.Data()[axis];
    const float d = direction.Data()[axis];
    if (d == 0.0f) {
      // Parallel to this slab: inside it along the whole line or never.
      if (o < -half[axis] || o > half[axis]) return false;
      continue;
    }
    float near = (-half[axis] - o) / d;
    float far = (half[axis] - o) / d;
    // A negative direction component meets the positive face first, so the two are put in order.
    if (near > far) std::swap(near, far);
    entry = std::max(entry, near);
    exit = std::min(exit, far);
  }
  if (entry > exit) return false;
  t = entry;
  return true;
}

Bounds ShapeDef::Sphere::GetLocalBounds() const { return {{-radius, -radius, -radius}, {radius, radius, radius}}; }

// LineSphere writes its lower root straight into t; the far one is dropped.
bool ShapeDef::Sphere::IntersectLocal(const Vec3& origin, const Vec3& direction, float& t) const {
  float t1 = 0.0f;
  return LineSphere(origin, direction, Vec3(0.0f, 0.0f, 0.0f), radius, t, t1);
}

Bounds ShapeDef::Capsule::GetLocalBounds() const {
  const float reach = radius + height * 0.5f;
  return {{-radius, -radius, -reach}, {radius, radius, reach}};
}

// Tests two spheres and the side between them, keeping from each only the points that lie on the
// capsule's surface. With radius 1 and height 2, a line from (0, 0, -5) along +Z meets the upper
// sphere at 5 and 7 and the lower at 3 and 5. Both hits at 5 lie inside the capsule and are
// rejected, leaving 3, which is z = -2.
bool ShapeDef::Capsule::IntersectLocal(const Vec3& origin, const Vec3& direction, float& t) const {
  const float halfHeight = height * 0.5f;
  float best = kNoHit;
  bool hit = false;
  auto keep = [&](float candidate) {
    if (candidate < best) best = candidate;
    hit = true;
  };
  float t0 = 0.0f, t1 = 0.0f;
  if (LineSphere(origin, direction, Vec3(0.0f, 0.0f, halfHeight), radius, t0, t1)) {
    for (float candidate : {t0, t1}) {
      if (origin.z + direction.z * candidate >= halfHeight) keep(candidate);
    }
  }
  if (LineSphere(origin, direction, Vec3(0.0f, 0.0f, -halfHeight), radius, t0, t1)) {
    for (float candidate : {t0, t1}) {
      if (origin.z + direction.z * candidate <= -halfHeight) keep(candidate);
    }
  }
  // A line within about 2.6 degrees of the axis is tested against the two spheres alone.
  if (std::fabs(direction.z) < 0.999f && LineSide(origin, direction, radius, t0, t1)) {
    for (float candidate : {t0, t1}) {
      if (std::fabs(origin.z + direction.z * candidate) < halfHeight) keep(candidate);
    }
  }
  if (!hit) return false;
  t = best;
  return true;
}

Bounds ShapeDef::Cylinder::GetLocalBounds() const {
  return {{-radius, -radius, -height * 0.5f}, {radius, radius, height * 0.5f}};
}

bool ShapeDef::Cylinder::IntersectLocal(const Vec3& origin, const Vec3& direction, float& t) const {
  const float halfHeight = height * 0.5f;
  const float r2 = radius * radius;
  // A line this close to the axis is treated as parallel to it: the origin's x and y decide
  // whether it is inside, and sign stands in for dividing by direction.z. From z = -5 upwards with
  // height 2, the caps lie at 4 and 6, so t is 4.
  if (std::fabs(direction.z) >= 0.999f) {
    if (origin.x * origin.x + origin.y * origin.y > r2) return false;
    const float sign = direction.z > 0.0f ? 1.0f : -1.0f;
    const float toBottom = (-halfHeight - origin.z) * sign;
    const float toTop = (halfHeight - origin.z) * sign;
    t = std::min(toBottom, toTop);
    return true;
  }
  float t0 = 0.0f, t1 = 0.0f;
  if (!LineSide(origin, direction, radius, t0, t1)) return false;
  float best = kNoHit;
  bool hit = false;
  for (float candidate : {t0, t1}) {
    const float z = origin.z + direction.z * candidate;
    if (std::fabs(z) < halfHeight) {
      best = std::min(best, candidate);
      hit = true;
      continue;
    }
    // Past the cap on this side: the line may still enter through the cap.
    if (std::fabs(direction.z) < 1e-6f) continue;
    // Tries the cap this side hit overshot. With radius 1, height 2, origin (-1.2, 0, -2) and
    // direction (0.6, 0, 0.8), the first side hit is at z = -1.73, below the cylinder. The bottom
    // cap is reached at t = 1.25 with x = -0.45, inside the radius, and that beats the second side
    // hit at 3.67.
    const float capZ = z > 0.0f ? halfHeight : -halfHeight;
    const float capT = (capZ - origin.z) / direction.z;
    const float x = origin.x + direction.x * capT;
    const float y = origin.y + direction.y * capT;
    if (x * x + y * y <= r2) {
      best = std::min(best, capT);
      hit = true;
    }
  }
  if (!hit) return false;
  t = best;
  return true;
}

Bounds ShapeDef::ConvexHull::GetLocalBounds() const {
  if (vertices.size() < 3) return {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
  // Begins with the first vertex, since a default Bounds spans -1 to 1 and would enlarge the box
  // of a small or distant hull.
  Bounds box{{vertices[0], vertices[1], vertices[2]}, {vertices[0], vertices[1], vertices[2]}};
  for (size_t i = 3; i + 2 < vertices.size(); i += 3) {
    const Vec3 v(vertices[i], vertices[i + 1], vertices[i + 2]);
    box = Union(box, {v, v});
  }
  return box;
}

// Tests each triangle on its own, solving for the line parameter and the two edge weights u and v.
// For the corners (0,0,0), (1,0,0), (0,1,0) and a line from (0.25, 0.25, 5) along -Z, the
// determinant is 1, u and v are both 0.25 and the parameter is 5.
bool ShapeDef::ConvexHull::IntersectLocal(const Vec3& origin, const Vec3& direction, float& t) const {
  const size_t vertexCount = vertices.size() / 3;
  float best = kNoHit;
  bool hit = false;
  for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
    // Hulls built in memory by game code are checked here too: an index past the vertices is no triangle.
    if (triangles[i] >= vertexCount || triangles[i + 1] >= vertexCount || triangles[i + 2] >= vertexCount) continue;
    const float* a = &vertices[triangles[i] * 3u];
    const float* b = &vertices[triangles[i + 1] * 3u];
    const float* c = &vertices[triangles[i + 2] * 3u];
    const Vec3 v0(a[0], a[1], a[2]);
    const Vec3 edge1 = Vec3(b[0], b[1], b[2]) - v0;
    const Vec3 edge2 = Vec3(c[0], c[1], c[2]) - v0;
    // Back faces (normal facing away from the origin's side) are culled.
    const Vec3 normal = math::Cross(edge1, edge2);
    // The side is judged by the origin and not by the direction. When the triangles are wound to
    // face outwards, an origin inside the hull culls them all and the line misses.
    if (math::Dot(normal, origin - v0) < 0.0f) continue;
    const Vec3 p = math::Cross(direction, edge2);
    const float determinant = math::Dot(edge1, p);
    // The line runs along the triangle's plane or the triangle has no area, for instance with a
    // repeated index; dividing would give no usable weights.
    if (std::fabs(determinant) <= kFloatEpsilon) continue;
    const float inverse = 1.0f / determinant;
    const Vec3 s = origin - v0;
    const float u = math::Dot(s, p) * inverse;
    if (u < 0.0f || u > 1.0f) continue;
    const Vec3 q = math::Cross(s, edge1);
    const float v = math::Dot(direction, q) * inverse;
    // With u already in range, this leaves only points inside the triangle; u + v = 1 is the edge
    // opposite v0.
    if (v < 0.0f || u + v > 1.0f) continue;
    const float candidate = math::Dot(edge2, q) * inverse;
    if (candidate < best) {
      best = candidate;
      hit = true;
    }
  }
  if (!hit) return false;
  t = best;
  return true;
}

// A default Bounds spans -1 to 1 on each axis, so a plane adds that box, placed by its matrix, to
// the definition's bounds whatever its normal and constant are.
Bounds ShapeDef::Plane::GetLocalBounds() const { return {}; }

ShapeDef::~ShapeDef() { Clear(); }

// The list owns its shapes through raw pointers, so pointers got from GetShape dangle after this
// call. The bounds are not touched here.
void ShapeDef::Clear() {
  for (Shape* shape : shapes_) delete shape;
  shapes_.clear();
}

// A true result means the stream was adopted; on false it still belongs to the caller, and
// ShapeDefMgr::Get deletes it then.
bool ShapeDef::SetStream(stream::IStream* stream) {
  if (stream == nullptr) return false;
  AdoptStream(stream);
  return true;
}

void ShapeDef::Unload() { Clear(); }

bool ShapeDef::Load() {
  if (stream_ == nullptr) return false;
  if (stream_->Open() == 0) {
    log::Print("Shape definition \"%s\": cannot be opened", name_.c_str());
    return false;
  }
  // A shape file is a few hulls of at most a few hundred points each: one beyond the bound is no
  // shape file and is refused before it is read.
  if (stream_->GetSize() > kMaxFileBytes) {
    log::RefuseDataFile(name_.c_str(), "is larger than a shape file can be (%u bytes, at most %u)", stream_->GetSize(),
                        kMaxFileBytes);
    stream_->Close();
    return false;
  }
  // The extra byte keeps the text zero-terminated and the buffer non-empty even for an empty file.
  std::vector<char> text(static_cast<size_t>(stream_->GetSize()) + 1, '\0');
  const uint32_t size = static_cast<uint32_t>(text.size() - 1);
  // An empty file counts as complete without a read; LoadFromText then refuses it for want of a
  // "def" element.
  const bool complete = size == 0 || stream_->Read(text.data(), size) == static_cast<int32_t>(size);
  stream_->Close();
  if (!complete) {
    log::RefuseDataFile(name_.c_str(), "could not be read whole");
    return false;
  }
  return LoadFromText(text.data(), size);
}

bool ShapeDef::LoadFromText(const char* text, size_t size) {
  // Old shapes go first, so a new load replaces and never appends, and a failed one leaves the
  // definition without shapes.
  Clear();
  pugi::xml_document document;
  if (!document.load_buffer(text, size, pugi::parse_default)) {
    log::RefuseDataFile(name_.c_str(), "is no shape definition the game can use (malformed XML)");
    return false;
  }
  const pugi::xml_node def = document.child("def");
  if (!def) {
    log::RefuseDataFile(name_.c_str(), "is no shape definition the game can use (no \"def\" element)");
    return false;
  }
  for (pugi::xml_node node = def.child("shape"); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    // A null result drops only this shape; the load fails only when none is left.
    if (Shape* shape = ReadShape(node, name_.c_str())) shapes_.push_back(shape);
  }
  if (shapes_.empty()) {
    log::RefuseDataFile(name_.c_str(), "is no shape definition the game can use (no shape that can be built)");
    return false;
  }
  UpdateBounds();
  return true;
}

void ShapeDef::UpdateBounds() {
  if (shapes_.empty()) {
    bounds_ = Bounds();
    return;
  }
  bounds_ = shapes_[0]->GetTransformedBounds();
  for (size_t i = 1; i < shapes_.size(); ++i) bounds_ = Union(bounds_, shapes_[i]->GetTransformedBounds());
}

void ShapeDef::AddShape(const Shape& shape) {
  shapes_.push_back(shape.Clone());
  const Bounds added = shapes_.back()->GetTransformedBounds();
  // Covers only the new shape in addition to the old box. Shapes moved since the last update are
  // measured again only by UpdateBounds.
  bounds_ = shapes_.size() == 1 ? added : Union(bounds_, added);
}

void ShapeDef::CopyTo(std::shared_ptr<ShapeDef>& destination, const ShapeDef& source) {
  // Replaces the old destination before the source is read, so the source must not be an object
  // that only destination keeps alive. The shapes are cloned because each definition deletes its
  // own.
  destination = std::make_shared<ShapeDef>();
  for (const Shape* shape : source.shapes_) destination->shapes_.push_back(shape->Clone());
  destination->bounds_ = source.bounds_;
}

void ShapeDef::CopyShapesWithPrefix(std::shared_ptr<ShapeDef>& destination, const ShapeDef& source,
                                    const String& prefix) {
  destination = std::make_shared<ShapeDef>();
  const uint32_t length = prefix.Length();
  for (const Shape* shape : source.shapes_) {
    // The length is compared first so that memcmp stays within the name. An empty prefix matches
    // each shape; without a match the copy is empty and UpdateBounds gives it the default box.
    if (shape->name.Length() >= length && std::memcmp(shape->name.c_str(), prefix.c_str(), length) == 0)
      destination->shapes_.push_back(shape->Clone());
  }
  destination->UpdateBounds();
}

ShapeDefMgr* ShapeDefMgr::instance_ = nullptr;

// 11 is only the smallest number of buckets to start with, not a limit. The newest manager becomes
// the one GetInstance returns.
ShapeDefMgr::ShapeDefMgr() : definitions_(11) { instance_ = this; }

ShapeDefMgr::~ShapeDefMgr() {
  // An older manager that is destroyed late must not unhook a newer one.
  if (instance_ == this) instance_ = nullptr;
}

ShapeDef* ShapeDefMgr::Get(const String& name) {
  ShapeDef* def = nullptr;
  const auto found = definitions_.find(name);
  if (found != definitions_.end()) {
    def = found->second.get();
  } else {
    stream::IStream* stream = stream::StreamMgr::GetInstance().Open(name);
    if (stream == nullptr) {
      log::Print("Shape definition \"%s\": not found", name.c_str());
      // The null entry remembers the miss, so later calls return null without asking the stream
      // manager again. A file that is found but fails to load gets no entry and is tried again by
      // the next call.
      definitions_.emplace(name, nullptr);
      return nullptr;
    }
    auto loaded = std::make_shared<ShapeDef>();
    loaded->SetName(name);
    if (!loaded->SetStream(stream)) {
      delete stream;
      return nullptr;
    }
    if (!loaded->Load()) return nullptr;
    def = loaded.get();
    definitions_.emplace(name, std::move(loaded));
  }
  // One entry for each successful call, so a definition fetched twice is listed twice and needs
  // two releases.
  if (def != nullptr) handedOut_.push_back(def);
  return def;
}

void ShapeDefMgr::Release(ShapeDef* def) {
  if (def == nullptr) return;
  const auto found = std::find(handedOut_.begin(), handedOut_.end(), def);
  if (found != handedOut_.end()) handedOut_.erase(found);
}

}  // namespace kovo::physics
