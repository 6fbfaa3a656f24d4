// Fuzz target: a rail camera's saved state, read against a rail of as many segments as the first
// byte says. A record must be refused or read whole, and writing what was read must give a record
// that reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/level/rail_camera_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t segmentCount = data[0];
  RailCameraState state;
  if (!ReadRailCameraState(data + 1, size - 1, segmentCount, &state)) return 0;
  if (state.segment < 0 || state.segment >= segmentCount) std::abort();
  const std::vector<uint8_t> written = WriteRailCameraState(state);
  if (written.size() != kRailCameraStateSize) std::abort();
  RailCameraState again;
  if (!ReadRailCameraState(written.data(), written.size(), segmentCount, &again)) std::abort();
  if (WriteRailCameraState(again) != written) std::abort();
  return 0;
}
