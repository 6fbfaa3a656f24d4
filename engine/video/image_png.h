#pragma once

// PNG files as the image library reads them: it grows its buffer of image data by the length each
// IDAT chunk declares before it reads the chunk, so a few bytes declaring a huge chunk commit
// gigabytes before the read fails. Such files are refused before decoding.

#include <cstddef>
#include <cstdint>

namespace kovo::video {

// False for a PNG with an IDAT chunk, before the end chunk, longer than the bytes after its header;
// true for every other input, PNG or not.
bool PngChunksFitTheFile(const uint8_t* bytes, size_t length);

}  // namespace kovo::video
