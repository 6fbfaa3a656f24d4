/*
 * Computes a SHA-1 digest in one call: Sha1 feeds the whole 64-byte blocks straight from the
 * input, then one or two padded blocks from a local buffer. ProcessBlock folds each block into the
 * five-word state, so blocks must go in order.
 */
#include "bundle/zpaq/sha1.h"

#include <cstring>

namespace kovo::zpaq {
namespace {

uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void ProcessBlock(const uint8_t* block, uint32_t state[5]) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    w[i] = uint32_t{block[4 * i]} << 24 | uint32_t{block[4 * i + 1]} << 16 |
           uint32_t{block[4 * i + 2]} << 8 | block[4 * i + 3];
  }
  // Each further word depends on earlier ones, so the schedule is filled in ascending order.
  for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    uint32_t t = Rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = t;
  }
  // Adding the block's result to the previous state chains the blocks together.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

}  // namespace

void Sha1(const uint8_t* data, size_t size, uint8_t digest[kSha1Size]) {
  uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  size_t whole = size - size % 64;
  for (size_t offset = 0; offset < whole; offset += 64) ProcessBlock(data + offset, state);

  // The tail, the 0x80 pad byte and the 64-bit bit length fill one or two final blocks.
  uint8_t tail[128] = {};
  size_t rest = size - whole;
  // Skipped when nothing is left, as data may be null for an empty input.
  if (rest != 0) std::memcpy(tail, data + whole, rest);
  tail[rest] = 0x80;
  // A rest of 55 bytes just fits with the nine bytes of padding; 56 needs a second block.
  size_t tailSize = rest + 9 <= 64 ? 64 : 128;
  uint64_t bits = uint64_t{size} * 8;
  // Written backwards from the end, which makes the length big-endian.
  for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  for (size_t offset = 0; offset < tailSize; offset += 64) ProcessBlock(tail + offset, state);

  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state[i] >> (24 - 8 * j));
  }
}

}  // namespace kovo::zpaq
