#pragma once

// The video layer's vector and matrix types are the engine's own: 3-vectors and 4x4 matrices
// stored row after row with the translation in elements 12 to 14 (points are row vectors).

#include "engine/core/math.h"

namespace kovo::video {

using Vec3 = kovo::math::Vec3;
using Matrix4 = kovo::math::Matrix4;

}  // namespace kovo::video
