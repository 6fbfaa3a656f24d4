// Seeds of the rail camera state fuzz target: a segment count byte, then a record of a camera at
// rest, of one moving along a four-point rail, and one cut short.

#include <vector>

#include "cmake/fuzz_seeds.h"
#include "game/level/rail_camera_state.h"

namespace kovo::fuzz {

namespace {

std::vector<uint8_t> Seed(uint8_t segmentCount, const RailCameraState& state) {
  std::vector<uint8_t> bytes{segmentCount};
  const std::vector<uint8_t> record = WriteRailCameraState(state);
  bytes.insert(bytes.end(), record.begin(), record.end());
  return bytes;
}

}  // namespace

void WriteSeeds(SeedFolder& folder) {
  folder.Write("at-rest.bin", Seed(1, RailCameraState()));
  RailCameraState moving;
  moving.parameter = SmoothedFloat(12.5f, 500);
  moving.parameter.to = 20.0f;
  moving.parameter.elapsed = 120;
  moving.parameter.active = true;
  moving.transitionTime = SmoothedFloat(0.0f, 1000);
  moving.railPoint = math::Vec3(10.0f, 2.5f, 0.0f);
  moving.atStartSide = true;
  moving.segment = 2;
  moving.lastSide = 1;
  moving.firstUpdate = false;
  moving.position = math::Vec3(10.0f, 5.5f, 2.0f);
  moving.rotation = math::Quaternion(0.0f, 0.0f, 0.38268343f, 0.9238795f);
  folder.Write("moving.bin", Seed(3, moving));
  std::vector<uint8_t> cut = Seed(3, moving);
  cut.pop_back();
  folder.Write("cut-short.bin", cut);
}

}  // namespace kovo::fuzz
