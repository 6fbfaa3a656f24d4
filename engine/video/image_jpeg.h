#pragma once

// JPEG files as the image library reads them. The library trusts two things that a damaged file
// can break: each Huffman table's 16 code counts (when they sum above 256 it writes past its
// tables), and that every table a scan decodes with was defined (otherwise it reads uninitialised
// tables and indexes far outside them). Such files are refused before the library sees them.

#include <cstddef>
#include <cstdint>

namespace kovo::video {

enum class JpegCheck {
  kFine,                   // not a JPEG, or none of the faults below
  kBadHuffmanTable,        // a table's counts sum above 256, or its values run past the segment
  kUndefinedHuffmanTable,  // a scan decodes with a table no earlier segment defined
};

// Walks the file's markers the way the library does: fill bytes before a marker, segments by
// their length, the entropy-coded data after each scan up to the next real marker, up to EOI.
JpegCheck CheckJpegForLibrary(const uint8_t* bytes, size_t length);

}  // namespace kovo::video

namespace kovo::video {

// Whether the bytes start as the image library sees a JPEG: fill bytes, then SOI.
bool IsJpegData(const uint8_t* bytes, size_t length);

// Decodes a JPEG with libjpeg: grey as one component, everything else (CMYK and YCCK too) as RGB.
// Returns pixels from the engine allocator (kovo::Free releases them), or nullptr with the reason in
// GetJpegError.
uint8_t* DecodeJpegPixels(const uint8_t* bytes, size_t length, int32_t* width, int32_t* height,
                          int32_t* components);
const char* GetJpegError();

}  // namespace kovo::video
