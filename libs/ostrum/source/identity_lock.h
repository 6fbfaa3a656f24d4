#pragma once

#include "libs/zkwebtools/thread.h"

namespace ostrum {

// Serialises the device identity, the user identity and the device information.
zkwebtools::Mutex& GetIdentityLock();

}  // namespace ostrum
