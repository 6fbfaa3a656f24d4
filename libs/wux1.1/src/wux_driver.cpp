#include "libs/wux1.1/src/wux_driver.h"

namespace wux {

// No device output is linked yet: the engine runs without a driver and says so.
Driver* CreateDriver() { return nullptr; }

}  // namespace wux
