#include "bundle/shoco.h"

#include <cstdint>

#include "bundle/shoco_model.h"

namespace kovo::shoco {
namespace {

// Escapes the next byte so that bytes of 0x80 and above can stand as literals.
constexpr uint8_t kEscape = 0x00;
constexpr uint8_t kHighestLiteral = 0x7F;

// Every id a pack can give must index inside the model's tables.
constexpr bool MasksFitTables() {
  for (const model::Pack& pack : model::kPacks) {
    if (pack.masks[0] >= sizeof(model::kChrsByChrId)) return false;
    for (uint32_t i = 1; i < pack.bytesUnpacked; ++i) {
      if (pack.masks[i] >= model::kSuccessorsPerRow) return false;
    }
  }
  return true;
}
static_assert(MasksFitTables(), "shoco model: a pack's ids overrun the character tables");

// Index of the pack whose header the byte carries, or -1 when it carries none.
int FindPack(uint8_t first) {
  for (int i = 0; i < model::kPackCount; ++i) {
    if ((first & model::kPacks[i].headerMask) == model::kPacks[i].header) return i;
  }
  return -1;
}

// The character that follows `previous` with the given successor id; 0 when the model has none, which
// a valid encoder never produces.
uint8_t Successor(uint8_t previous, uint32_t successorId) {
  // The rows cover the characters from kMinChr up to, not including, kMaxChr.
  if (previous < model::kMinChr || previous - model::kMinChr >= model::kSuccessorRows) return 0;
  return model::kChrsByChrAndSuccessorId[previous - model::kMinChr][successorId];
}

}  // namespace

bool Decompress(const void* input, size_t inputSize, void* output, size_t outputCapacity, size_t* written) {
  *written = 0;
  if (input == nullptr && inputSize != 0) return false;
  if (output == nullptr && outputCapacity != 0) return false;
  const uint8_t* in = static_cast<const uint8_t*>(input);
  const uint8_t* const inEnd = in + inputSize;
  uint8_t* const out = static_cast<uint8_t*>(output);
  size_t length = 0;

  while (in < inEnd) {
    int packIndex = FindPack(*in);
    if (packIndex < 0) {
      if (*in > kHighestLiteral) return false;
      if (*in == kEscape) {
        ++in;
        if (in == inEnd) return false;
      }
      if (length == outputCapacity) return false;
      out[length++] = *in++;
      continue;
    }

    const model::Pack& pack = model::kPacks[packIndex];
    if (static_cast<size_t>(inEnd - in) < pack.bytesPacked) return false;
    if (outputCapacity - length < pack.bytesUnpacked) return false;
    // The code's bytes stand big-endian at the top of a 32-bit word; missing bytes are zero.
    uint32_t word = 0;
    for (uint32_t i = 0; i < pack.bytesPacked; ++i) word |= uint32_t{in[i]} << (24 - 8 * i);

    uint8_t character = model::kChrsByChrId[(word >> pack.offsets[0]) & pack.masks[0]];
    out[length] = character;
    for (uint32_t i = 1; i < pack.bytesUnpacked; ++i) {
      character = Successor(character, (word >> pack.offsets[i]) & pack.masks[i]);
      if (character == 0) return false;
      out[length + i] = character;
    }
    length += pack.bytesUnpacked;
    in += pack.bytesPacked;
  }
  *written = length;
  return true;
}

}  // namespace kovo::shoco
