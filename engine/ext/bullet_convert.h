#pragma once

// Conversions between the engine's math types and Bullet's. An engine quaternion (x, y, z, w) is the
// Bullet rotation (-x, -y, -z, w): both turn a vector the same way under their own rules.

#include <LinearMath/btQuaternion.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include "engine/core/math.h"

namespace kovo::physics {

inline btVector3 ToBullet(const math::Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline math::Vec3 FromBullet(const btVector3& v) { return math::Vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBullet(const math::Quaternion& q) { return btQuaternion(-q.x, -q.y, -q.z, q.w); }
inline math::Quaternion FromBullet(const btQuaternion& q) { return math::Quaternion(-q.x(), -q.y(), -q.z(), q.w()); }
inline btMatrix3x3 ToBulletBasis(const math::Quaternion& q) { return btMatrix3x3(ToBullet(q)); }
inline math::Quaternion RotationOf(const btMatrix3x3& basis) {
  btQuaternion q;
  basis.getRotation(q);
  return FromBullet(q);
}

}  // namespace kovo::physics
