#pragma once

// Conversions between the engine's math types and GLM's, for checking the engine against an
// independent implementation. GLM turns column vectors by q v q* and multiplies column vectors on
// the right; the engine turns row vectors by conj(q) v q and multiplies them on the left, so:
//   Quaternion::Rotate (q, v)      == conjugate(ToGlm(q)) * v
//   Quaternion::Multiply (a, b)    == ToGlm(b) * ToGlm(a)        (component for component)
//   Matrix4 memory, read by GLM    == the transpose, so make_mat4(a * b) == make_mat4(b) * make_mat4(a)

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/quaternion.hpp>

#include "engine/core/math.h"

namespace kovo::math::testing {

inline glm::vec3 ToGlm(const Vec3& v) { return {v.x, v.y, v.z}; }
inline glm::quat ToGlm(const Quaternion& q) { return glm::quat(q.w, q.x, q.y, q.z); }
inline glm::mat4 ToGlm(const Matrix4& m) { return glm::make_mat4(m.m); }

inline Vec3 FromGlm(const glm::vec3& v) { return {v.x, v.y, v.z}; }
inline Quaternion FromGlm(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
inline Matrix4 FromGlm(const glm::mat4& g) {
  Matrix4 m;
  const float* p = glm::value_ptr(g);
  for (int i = 0; i < 16; ++i) m.m[i] = p[i];
  return m;
}

// The engine's rotation of v by q, computed by GLM.
inline Vec3 GlmRotate(const Quaternion& q, const Vec3& v) { return FromGlm(glm::conjugate(ToGlm(q)) * ToGlm(v)); }

}  // namespace kovo::math::testing
