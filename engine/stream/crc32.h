#pragma once

// The standard CRC-32 (IEEE 802.3, zlib) used by the engine's checked file formats.

#include <cstddef>
#include <cstdint>

#include "engine/stream/file_system.h"

namespace kovo {

// The CRC-32 of length bytes; 0 for no bytes. Pass the previous result as crc to continue it.
uint32_t Crc32(const void* data, size_t length, uint32_t crc = 0);
// Entry index of the 256-entry table of the reflected polynomial 0xEDB88320.
uint32_t Crc32TableEntry(uint32_t index);

namespace stream {

class IStream;

// The CRC-32 of the next count bytes of the stream; the position is put back.
// Bytes past the end of the stream are left out.
uint32_t StreamCrc32(IStream& stream, uint32_t count);

}  // namespace stream
}  // namespace kovo
