#pragma once

#include <string>

// The platform's advertising and vendor identifiers. This platform has neither: the advertising
// identifier reads as all zeros (as with ad tracking off) and the vendor identifier is empty.
namespace ostrum {

inline constexpr char kZeroAdvertisingIdentifier[] = "00000000-0000-0000-0000-000000000000";

std::string GetAdvertisingIdentifier();
std::string GetVendorIdentifier();

}  // namespace ostrum
