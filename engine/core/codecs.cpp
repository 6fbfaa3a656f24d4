/*
 * Inflates zlib data, converts bytes to and from Base64 text, and enciphers or deciphers 8-byte
 * XTEA blocks. The functions keep no mutable state between calls: the Base64 decoding table is
 * built at compile time from the alphabet, and the XTEA key words are folded again on each call.
 * Both XTEA directions share that folding and the same round constants, so a change to either must
 * suit both. The String overloads only unpack the key and forward to the pointer versions.
 */
#include "engine/core/codecs.h"

#include <zlib.h>

#include <array>
#include <cstring>

#include "engine/core/interned_string.h"

namespace kovo {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64Pad = '=';
constexpr int8_t kNotBase64 = -1;

// Inverts the alphabet: the entry for a character is its 6-bit value, so 'A' gives 0 and '/' gives
// 63. With 256 entries, any byte can index the table without a range check. '=' stays kNotBase64,
// which is how padding in the wrong place gets rejected.
constexpr std::array<int8_t, 256> MakeBase64Values() {
  std::array<int8_t, 256> values{};
  for (int8_t& v : values) v = kNotBase64;
  for (int i = 0; i < 64; ++i) values[static_cast<uint8_t>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
  return values;
}
constexpr std::array<int8_t, 256> kBase64Values = MakeBase64Values();

constexpr uint32_t kXteaDelta = 0x9E3779B9u;
constexpr uint32_t kXteaCycles = 32;
constexpr size_t kXteaBlockBytes = 8;
constexpr size_t kXteaKeyBytes = 16;

using XteaKey = std::array<uint32_t, 4>;

// Wraps the key around a 16-byte block, so byte 16 of a longer key is XORed onto byte 0, and a
// shorter key leaves zeros behind it. The words are put together by shifts, which gives the same
// key on any host byte order.
XteaKey FoldXteaKey(const char* key, size_t keyLength) {
  std::array<uint8_t, kXteaKeyBytes> block{};
  for (size_t i = 0; i < keyLength; ++i) block[i % kXteaKeyBytes] ^= static_cast<uint8_t>(key[i]);
  XteaKey words{};
  for (size_t i = 0; i < words.size(); ++i) {
    words[i] = uint32_t{block[i * 4]} | uint32_t{block[i * 4 + 1]} << 8 | uint32_t{block[i * 4 + 2]} << 16 |
               uint32_t{block[i * 4 + 3]} << 24;
  }
  return words;
}

// The key word for v0 is picked with sum before delta is added, the one for v1 with sum after it.
// In the first cycle that is key[0], then key[3], since (0x9E3779B9 >> 11) & 3 is 3.
void XteaEncipherBlock(uint32_t& v0, uint32_t& v1, const XteaKey& key) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < kXteaCycles; ++i) {
    v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
    sum += kXteaDelta;
    v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
  }
}

// Runs the cycles backwards: sum starts at its final enciphering value, modulo 2^32, and each step
// undoes v1 before v0. Swapping the steps would feed them the wrong half.
void XteaDecipherBlock(uint32_t& v0, uint32_t& v1, const XteaKey& key) {
  uint32_t sum = kXteaDelta * kXteaCycles;  // 0xC6EF3720
  for (uint32_t i = 0; i < kXteaCycles; ++i) {
    v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
    sum -= kXteaDelta;
    v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
  }
}

}  // namespace

bool Uncompress(const std::vector<uint8_t>& compressed, std::vector<uint8_t>& output) {
  uLongf outputLength = static_cast<uLongf>(output.size());
  // uLongf can be narrower than size_t, so a cast that changed the value is refused instead of
  // passing on a truncated size.
  if (outputLength != output.size()) return false;  // larger than zlib can address
  // uncompress needs a non-null destination even for an empty output.
  Bytef emptyOutput = 0;
  Bytef* destination = output.empty() ? &emptyOutput : output.data();
  uLong inputLength = static_cast<uLong>(compressed.size());
  if (inputLength != compressed.size()) return false;
  // outputLength goes in as the room available and comes back as the bytes written.
  int result = uncompress(destination, &outputLength, compressed.data(), inputLength);
  // A stream shorter than the promised size would leave the tail unfilled.
  return result == Z_OK && outputLength == output.size();
}

bool Base64Encode(size_t byteCount, const void* bytes, std::vector<char>& output) {
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  // Rounds up to whole groups of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  output.resize((byteCount + 2) / 3 * 4);
  char* out = output.data();
  size_t i = 0;
  for (; i + 3 <= byteCount; i += 3) {
    uint32_t group = uint32_t{in[i]} << 16 | uint32_t{in[i + 1]} << 8 | in[i + 2];
    *out++ = kBase64Alphabet[group >> 18];
    *out++ = kBase64Alphabet[(group >> 12) & 63];
    *out++ = kBase64Alphabet[(group >> 6) & 63];
    *out++ = kBase64Alphabet[group & 63];
  }
  // One or two bytes can remain. The single byte 0x41 makes group 0x410000, whose top two 6-bit
  // values are both 16, giving "QQ==".
  size_t left = byteCount - i;
  if (left > 0) {
    uint32_t group = uint32_t{in[i]} << 16 | (left == 2 ? uint32_t{in[i + 1]} << 8 : 0);
    *out++ = kBase64Alphabet[group >> 18];
    *out++ = kBase64Alphabet[(group >> 12) & 63];
    *out++ = left == 2 ? kBase64Alphabet[(group >> 6) & 63] : kBase64Pad;
    *out++ = kBase64Pad;
  }
  return true;
}

bool Base64Decode(size_t charCount, const char* text, std::vector<uint8_t>& output) {
  if (charCount % 4 != 0) return false;
  if (charCount == 0) {
    output.clear();
    return true;
  }
  if (text == nullptr) return false;
  // Padding may only close the text: "xx==" or "xxx=".
  size_t padding = 0;
  // The length is a nonzero multiple of 4 here, so both indexes exist.
  if (text[charCount - 1] == kBase64Pad) padding = text[charCount - 2] == kBase64Pad ? 2 : 1;
  size_t digits = charCount - padding;

  // Decoding goes into a local vector, swapped in at the end, so a bad character halfway leaves
  // output as it was.
  std::vector<uint8_t> decoded;
  decoded.reserve(charCount / 4 * 3);
  uint32_t group = 0;
  for (size_t i = 0; i < digits; ++i) {
    int8_t value = kBase64Values[static_cast<uint8_t>(text[i])];
    if (value == kNotBase64) return false;
    group = group << 6 | static_cast<uint32_t>(value);
    if (i % 4 == 3) {
      decoded.push_back(static_cast<uint8_t>(group >> 16));
      decoded.push_back(static_cast<uint8_t>(group >> 8));
      decoded.push_back(static_cast<uint8_t>(group));
      group = 0;
    }
  }
  // The last group is incomplete. Two digits hold 12 bits, of which the top 8 are the byte: "QQ=="
  // gives 16 * 64 + 16 = 1040, and 1040 >> 4 is 0x41. Three digits hold 18 bits, so two bytes come
  // out after dropping 2.
  if (padding == 2) {
    decoded.push_back(static_cast<uint8_t>(group >> 4));
  } else if (padding == 1) {
    decoded.push_back(static_cast<uint8_t>(group >> 10));
    decoded.push_back(static_cast<uint8_t>(group >> 2));
  }
  output.swap(decoded);
  return true;
}

void XteaEncipher(const void* bytes, size_t length, const char* key, size_t keyLength, std::vector<uint32_t>& output) {
  // Always 1 to 8 bytes of zero padding, so the padded size is never 0.
  size_t paddedLength = (length / kXteaBlockBytes + 1) * kXteaBlockBytes;
  std::vector<uint8_t> padded(paddedLength, 0);
  // memcpy must not get a null pointer even for zero bytes, so empty input skips it and enciphers
  // one block of zeros.
  if (length != 0) std::memcpy(padded.data(), bytes, length);

  XteaKey folded = FoldXteaKey(key, key != nullptr ? keyLength : 0);
  output.assign(paddedLength / 4, 0);
  for (size_t word = 0; word < output.size(); ++word) {
    const uint8_t* b = padded.data() + word * 4;
    output[word] = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  }
  // The padded size is a multiple of 8, so the word count is even and word + 1 exists.
  for (size_t word = 0; word < output.size(); word += 2) XteaEncipherBlock(output[word], output[word + 1], folded);
}

void XteaEncipher(const void* bytes, size_t length, const String& key, std::vector<uint32_t>& output) {
  XteaEncipher(bytes, length, key.c_str(), key.Length(), output);
}

bool XteaDecipher(uint32_t* words, size_t wordCount, const char* key, size_t keyLength) {
  if (wordCount % 2 != 0) return false;
  XteaKey folded = FoldXteaKey(key, key != nullptr ? keyLength : 0);
  for (size_t word = 0; word < wordCount; word += 2) XteaDecipherBlock(words[word], words[word + 1], folded);
  return true;
}

bool XteaDecipher(uint32_t* words, size_t wordCount, const String& key) {
  return XteaDecipher(words, wordCount, key.c_str(), key.Length());
}

}  // namespace kovo
