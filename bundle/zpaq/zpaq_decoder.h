#pragma once

#include <cstddef>
#include <cstdint>

namespace kovo::zpaq {

// Bounds that keep a hostile stream from exhausting memory or time. The defaults admit every
// stream the standard compressors write.
struct Limits {
  // Most table memory one block may ask for; a larger block is refused before anything is allocated.
  uint64_t maxBlockMemory = sizeof(void*) >= 8 ? uint64_t{2} << 30 : uint64_t{512} << 20;
  // ZPAQL instructions allowed for the whole stream up front, and earned per decoded or output byte.
  // The model's work counts one step per component and decoded bit.
  uint64_t baseSteps = uint64_t{1} << 22;
  uint64_t stepsPerByte = uint64_t{1} << 14;
  // Whatever the output, a stream never takes more than baseSteps plus this many steps per byte of
  // its input: well above what the standard compressors' streams need (the test vectors take at
  // most a few thousand per byte), and small enough that a damaged or hostile stream of a few
  // hundred bytes fails within a fraction of a second.
  uint64_t stepsPerInputByte = uint64_t{1} << 16;
};

// What a decode cost.
struct DecodeStats {
  uint64_t steps = 0;  // ZPAQL instructions and model steps taken
};

// Decodes a whole ZPAQ stream (all blocks and segments) into output; false on any error.
bool Decompress(const void* input, size_t inputSize, void* output, size_t outputCapacity, size_t* written);

// As above with explicit limits. Levels 1 and 2 are accepted. False on a truncated or corrupt
// stream, an unsupported header, a block over the memory limit, a failing or runaway ZPAQL
// program, a segment checksum mismatch, or output longer than outputCapacity. *written (when not
// null) is always the number of bytes stored in output.
bool Decompress(const void* input, size_t inputSize, void* output, size_t outputCapacity, size_t* written,
                const Limits& limits, DecodeStats* stats = nullptr);

}  // namespace kovo::zpaq
