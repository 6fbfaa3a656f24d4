#pragma once

#include <cstddef>

namespace kovo::shoco {

// Decodes shoco-compressed text (shoco's default model) into output; false on malformed input or when
// the text does not fit into outputCapacity. *written gets the decoded length (0 on failure). No
// terminating zero is written.
bool Decompress(const void* input, size_t inputSize, void* output, size_t outputCapacity, size_t* written);

}  // namespace kovo::shoco
