#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kovo {

class String;

// zlib: inflates a zlib stream into output, which the caller has sized to the uncompressed size.
// False for corrupt data, too small an output, or a stream that ends before filling the output.
bool Uncompress(const std::vector<uint8_t>& compressed, std::vector<uint8_t>& output);

// Base64 of RFC 4648 (alphabet A-Z a-z 0-9 + /, "=" padding); output is replaced. Always true.
bool Base64Encode(size_t byteCount, const void* bytes, std::vector<char>& output);
// Decodes padded Base64. False, with output unchanged, for a length that is not a multiple of 4, a
// character outside the alphabet, or "=" anywhere but the last one or two places.
bool Base64Decode(size_t charCount, const char* text, std::vector<uint8_t>& output);

// XTEA (32 cycles, delta 0x9E3779B9) over 8-byte blocks read as two little-endian 32-bit words.
// The key text of any length is folded into 16 bytes: key byte i is XORed into byte i mod 16.
//
// Enciphers length bytes, padded with 1 to 8 zero bytes up to the next multiple of 8, into output
// (replaced). The caller keeps the real length to drop the padding after deciphering.
void XteaEncipher(const void* bytes, size_t length, const String& key, std::vector<uint32_t>& output);
void XteaEncipher(const void* bytes, size_t length, const char* key, size_t keyLength, std::vector<uint32_t>& output);
// Deciphers pairs of words in place. False, with nothing changed, for an odd word count.
bool XteaDecipher(uint32_t* words, size_t wordCount, const String& key);
bool XteaDecipher(uint32_t* words, size_t wordCount, const char* key, size_t keyLength);

}  // namespace kovo
