/*
 * Releases streams and cursors with HostDelete and computes seek targets, leaving the range check
 * to the caller.
 */
#include "libs/wux1.1/src/wux_stream.h"

#include "libs/wux1.1/src/wux_memory.h"

namespace wux {

void StreamInterface::DestroyCursor(StreamCursorInterface* cursor) { HostDelete(cursor); }

void DestroyStream(StreamInterface* stream) { HostDelete(stream); }

int64_t SeekTarget(int64_t position, int64_t size, int32_t offset, int origin) {
  switch (origin) {
    case 0: return offset;
    case 1: return position + offset;
    // Size 100 and offset 10 give 90.
    case 2: return size - offset;
    default: return position;
  }
}

}  // namespace wux
