#include "libs/gameoptions/device_specs_event.h"

namespace zkotv3 {

EventOfGameOptionsDeviceSpecs::EventOfGameOptionsDeviceSpecs() : Event(0) {
  SetInternal(0);
  SetType(kType);
  SetStorageClass(1);
}

EventOfGameOptionsDeviceSpecs::~EventOfGameOptionsDeviceSpecs() = default;

}  // namespace zkotv3

namespace gameoptions {

namespace {

VariableAnyType Find(const DeviceSpecs& specs, const char* key) {
  const auto found = specs.find(key);
  return found != specs.end() ? found->second : VariableAnyType();
}

}  // namespace

std::shared_ptr<zkotv3::Event> MakeDeviceSpecsEvent(const DeviceSpecs& specs) {
  std::shared_ptr<zkotv3::Event> event = zkotv3::event_new_delete::New<zkotv3::EventOfGameOptionsDeviceSpecs>();
  if (event == nullptr) return nullptr;
  event->SetDataMember("device_id", Find(specs, spec::kDeviceId).GetString());
  event->SetDataMember("gpu", Find(specs, spec::kGpu).GetString());
  event->SetDataInt("height_px", Find(specs, spec::kHeight).GetInt());
  event->SetDataMember("manufacturer", Find(specs, spec::kManufacturer).GetString());
  event->SetDataInt("max_cpu_freq", Find(specs, spec::kCpuMaxFrequency).GetInt());
  event->SetDataMember("model", Find(specs, spec::kModel).GetString());
  event->SetDataInt("no_cores", Find(specs, spec::kCores).GetInt());
  event->SetDataInt("total_mem", Find(specs, spec::kTotalMemory).GetInt());
  event->SetDataInt("width_px", Find(specs, spec::kWidth).GetInt());
  return event;
}

}  // namespace gameoptions
