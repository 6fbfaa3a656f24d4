// The driver base until the mixing layer lands: it keeps the 3D block and makes no voices, so an
// engine on it creates no emitters. The output driver's own file replaces this one.

#include "libs/wux1.1/src/wux_driver_callback_template.h"

namespace wux {

DriverCallback::DriverCallback() = default;
DriverCallback::~DriverCallback() = default;
bool DriverCallback::Init() { return true; }
void DriverCallback::Set3DParameter(int, const void*) {}
void DriverCallback::SetBusRouting(int, const BusRoutingChange*) {}
DriverSource* DriverCallback::CreateDriverSource() { return nullptr; }
void DriverCallback::DestroyDriverSource(DriverSource* source) { delete source; }
int DriverCallback::GetDebugJson(JsonWriter&, uint64_t) { return -1; }
void DriverCallback::FillBuffer(int16_t*, int) {}
bool DriverCallback::IsRunning() { return running_.load(); }

}  // namespace wux
