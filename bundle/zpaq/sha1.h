#pragma once

#include <cstddef>
#include <cstdint>

namespace kovo::zpaq {

constexpr size_t kSha1Size = 20;

// SHA-1 digest of a byte range, in the standard byte order; checks segment integrity.
void Sha1(const uint8_t* data, size_t size, uint8_t digest[kSha1Size]);

}  // namespace kovo::zpaq
