// The collision filters of the drawn car's wheel rays, shared by its sources.
#pragma once

#include <cstdint>

namespace kovo::cars {

constexpr uint16_t kRayGroup = 2;
constexpr uint16_t kRayMaskDriving = 1;
constexpr uint16_t kRayMaskScripted = 0x51;
constexpr uint16_t kRayMaskWrecked = 0x251;

}  // namespace kovo::cars
