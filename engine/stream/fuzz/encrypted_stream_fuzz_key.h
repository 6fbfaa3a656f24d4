#pragma once

namespace kovo::fuzz {

// The key the enciphered-file fuzz target reads with and its seeds are written with.
inline constexpr char kCipherKey[] = "fuzz-key";

}  // namespace kovo::fuzz
