#pragma once

// The saved state of a rail camera and its record: the fields in order, little-endian as the
// processor lays them out, with no padding.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/ext/transitions.h"

struct RailCameraState {
  kovo::SmoothedFloat parameter;
  kovo::SmoothedFloat transitionTime;
  kovo::math::Vec3 railPoint;
  bool atStartSide = false;
  int32_t segment = 0;
  int32_t lastSide = 0;
  bool firstUpdate = true;
  kovo::math::Vec3 position;
  kovo::math::Quaternion rotation;
};

// The byte size of a record: two transitions of 21 bytes, then the rest field by field.
inline constexpr uint32_t kRailCameraStateSize = 2 * 21 + 12 + 1 + 4 + 4 + 1 + 12 + 16;

// The record of state, kRailCameraStateSize bytes.
std::vector<uint8_t> WriteRailCameraState(const RailCameraState& state);

// Reads the record at the start of data into *out; false (out untouched) when fewer than
// kRailCameraStateSize bytes are given or its segment is outside [0, segmentCount).
bool ReadRailCameraState(const uint8_t* data, size_t size, int32_t segmentCount, RailCameraState* out);
