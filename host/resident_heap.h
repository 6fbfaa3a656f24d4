#pragma once

// The process heap kept resident: large blocks freed and asked for again are served from memory
// already mapped in, instead of fresh pages the kernel faults in one by one inside a frame.

#include <cstddef>

namespace kovo::host {

// Serves blocks below 32 MiB from the heap and keeps up to 64 MiB of its freed top mapped. Once, at
// the process's start, before other threads allocate. Without glibc's allocator (a sanitizer's,
// another system's) it does nothing and returns false.
bool KeepFreedMemoryResident();

// Maps in bytes of the heap's free top (allocated, each page written, freed), for the large blocks
// of the frames that follow; for the end of a loading, where its page faults cost no frame. Does
// nothing unless KeepFreedMemoryResident succeeded; bytes at or above 32 MiB would get a mapping of
// their own and warm nothing.
void FaultInHeapHeadroom(size_t bytes);

}  // namespace kovo::host
