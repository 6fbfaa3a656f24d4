#include "libs/ostrum/source/device_identifiers.h"

namespace ostrum {

std::string GetAdvertisingIdentifier() { return kZeroAdvertisingIdentifier; }
std::string GetVendorIdentifier() { return std::string(); }

}  // namespace ostrum
