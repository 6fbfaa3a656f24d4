#pragma once

// PNG files as the image library reads them. It grows its buffer of image data by the length each
// IDAT chunk declares before it reads the chunk, so a few bytes declaring a huge chunk commit
// gigabytes before the read fails; and it copies each IDAT chunk's data to the end of that buffer,
// which is null before the first chunk, so an empty first IDAT copies to a null pointer.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kovo::video {

// False for a PNG with an IDAT chunk, before the end chunk, longer than the bytes after its
// header. Otherwise true, with *withoutEmptyIdat holding the file without its empty IDAT chunks
// (an empty one cut short at the end of the file included; it decodes to the same image), or left
// empty when there are none or the input is no PNG.
bool PreparePngForLibrary(const uint8_t* bytes, size_t length, std::vector<uint8_t>* withoutEmptyIdat);

}  // namespace kovo::video
