#pragma once

// PSD files as the image library reads them. The library removes a white matte from the colours of
// a four-channel PSD, which for colours below the matte gives values out of the byte range (the
// conversion is undefined); files of common tools store such colours. Those colours are raised to
// the matte first, so that they come out as 0, the nearest value the removal can give.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kovo::video {

// For a four-channel RGB PSD with a colour below the matte of its alpha: a plain copy (8-bit, four
// uncompressed channels) with those colours raised, read as the image library reads the file, and
// true. False, with matted untouched, for every other input.
bool RaisePsdColoursToMatte(const uint8_t* bytes, size_t length, std::vector<uint8_t>* matted);

}  // namespace kovo::video
