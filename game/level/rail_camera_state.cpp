/*
 * Packs a rail camera's state into a flat byte record and unpacks it again. The writer appends raw
 * field bytes and the reader walks an offset through them. Nothing in the record marks a field, so
 * both functions must name the same fields in the same order and width.
 */
#include "game/level/rail_camera_state.h"

#include <cstring>
#include <utility>

namespace {

// Both types are copied whole, so padding inside them would enter the record and break its fixed
// size.
static_assert(sizeof(kovo::math::Vec3) == 12 && sizeof(kovo::math::Quaternion) == 16, "packed vectors");

class StateWriter {
 public:
  template <class T>
  void Put(const T& value) {
    const size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &value, sizeof(T));
  }
  void PutSmoothed(const kovo::SmoothedFloat& v) {
    // Five four-byte values and one flag byte make the 21 bytes counted in the header.
    Put(v.from), Put(v.current), Put(v.to), Put(v.duration), Put(v.elapsed), Put(static_cast<uint8_t>(v.active));
  }
  std::vector<uint8_t> bytes;
};

// Reads a record the caller has checked to be whole.
class StateReader {
 public:
  explicit StateReader(const uint8_t* data) : data_(data) {}
  template <class T>
  T Get() {
    T value;
    // Copying is needed because fields lose alignment: the second transition starts at byte 21.
    std::memcpy(&value, data_ + at_, sizeof(T));
    at_ += sizeof(T);
    return value;
  }
  kovo::SmoothedFloat GetSmoothed() {
    kovo::SmoothedFloat v;
    v.from = Get<float>(), v.current = Get<float>(), v.to = Get<float>();
    v.duration = Get<int32_t>(), v.elapsed = Get<int32_t>();
    v.active = Get<uint8_t>() != 0;
    return v;
  }

 private:
  const uint8_t* data_;
  size_t at_ = 0;
};

}  // namespace

std::vector<uint8_t> WriteRailCameraState(const RailCameraState& state) {
  StateWriter w;
  w.bytes.reserve(kRailCameraStateSize);
  w.PutSmoothed(state.parameter);
  w.PutSmoothed(state.transitionTime);
  w.Put(state.railPoint);
  w.Put(static_cast<uint8_t>(state.atStartSide));
  w.Put(state.segment);
  w.Put(state.lastSide);
  w.Put(static_cast<uint8_t>(state.firstUpdate));
  w.Put(state.position);
  w.Put(state.rotation);
  // The bytes are a member of w, so a plain return would copy them.
  return std::move(w.bytes);
}

bool ReadRailCameraState(const uint8_t* data, size_t size, int32_t segmentCount, RailCameraState* out) {
  // This one check covers all the reads below, since Get tests no bounds. Bytes beyond the record
  // are ignored.
  if (data == nullptr || size < kRailCameraStateSize) return false;
  StateReader r(data);
  RailCameraState state;
  state.parameter = r.GetSmoothed();
  state.transitionTime = r.GetSmoothed();
  state.railPoint = r.Get<kovo::math::Vec3>();
  state.atStartSide = r.Get<uint8_t>() != 0;
  state.segment = r.Get<int32_t>();
  state.lastSide = r.Get<int32_t>();
  state.firstUpdate = r.Get<uint8_t>() != 0;
  state.position = r.Get<kovo::math::Vec3>();
  state.rotation = r.Get<kovo::math::Quaternion>();
  // With four segments, 0 to 3 pass; a count of 0 rejects every record.
  if (state.segment < 0 || state.segment >= segmentCount) return false;
  *out = state;
  return true;
}
