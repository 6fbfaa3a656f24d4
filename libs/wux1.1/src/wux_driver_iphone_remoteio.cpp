// The device output driver until it lands: none, so the engine says it is silent.

#include "libs/wux1.1/src/wux_driver_iphone_remoteio.h"

namespace wux {

DriverCallback* CreateDriver() { return nullptr; }

}  // namespace wux
