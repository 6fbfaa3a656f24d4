#pragma once

// JPEG files as the image library reads them: it decodes a scan with whatever Huffman table its
// selectors name, defined or not, so a scan naming a table that no earlier DHT segment defined
// reads uninitialised tables and indexes far outside them. Such files are refused before decoding.

#include <cstddef>
#include <cstdint>

namespace kovo::video {

// False for a JPEG with a scan whose components name a DC or AC table the scan decodes with and
// that no DHT segment before it defined; true for every other input, JPEG or not.
bool JpegScansHaveTheirTables(const uint8_t* bytes, size_t length);

}  // namespace kovo::video
