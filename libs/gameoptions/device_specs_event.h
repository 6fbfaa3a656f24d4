#pragma once

// The one-time device-specs tracking event and its builder from the specifications table.

#include <memory>

#include "libs/gameoptions/device_info.h"
#include "libs/zkotv3/src/event.h"

namespace zkotv3 {

class EventOfGameOptionsDeviceSpecs : public Event {
 public:
  static constexpr uint32_t kType = 119453;
  EventOfGameOptionsDeviceSpecs();
  ~EventOfGameOptionsDeviceSpecs() override;
};

}  // namespace zkotv3

namespace gameoptions {

// The event with its members in order; a missing specification is empty text or 0. Null when the
// event pool is exhausted.
std::shared_ptr<zkotv3::Event> MakeDeviceSpecsEvent(const DeviceSpecs& specs);

}  // namespace gameoptions
