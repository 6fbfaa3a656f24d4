/*
 * Gives the stored size and the name of each vertex attribute, from tables indexed by the encoding
 * fields and attribute numbers that the header defines.
 */
#include "engine/scene/model_file.h"

namespace kovo::scene {
namespace {

// Bytes of the float, 16-bit and 8-bit forms of positions and normals (encoding 3 is sized like 0).
constexpr uint32_t kVectorSizes[4] = {12, 8, 4, 12};
constexpr uint32_t kTangentSizes[4] = {16, 8, 4, 16};
constexpr uint32_t kColorSize = 4;
constexpr uint32_t kUvPackedSize = 4;
constexpr uint32_t kUvFloatSize = 8;

// Listed in the order of the attribute numbers, because GetAttributeName indexes it by them.
constexpr const char* kAttributeNames[kAttributeCount] = {"positions", "normals", "tangents0", "tangents1",
                                                          "tangents2", "tangents3", "colors",    "uv0",
                                                          "uv1",       "uv2",       "uv3"};

}  // namespace

// Encoding 0x80 has only bit 7 set, the flag of uv set 1: uv1 then takes 4 bytes, uv0 stays at 8,
// and positions, with field 0, take 12.
uint32_t GetAttributeElementSize(int attribute, uint32_t encoding) {
  if (attribute == kAttributePositions) return kVectorSizes[PositionEncoding(encoding)];
  if (attribute == kAttributeNormals) return kVectorSizes[NormalEncoding(encoding)];
  if (attribute >= kAttributeTangents0 && attribute <= kAttributeTangents3) return kTangentSizes[TangentEncoding(encoding)];
  if (attribute == kAttributeColors) return kColorSize;
  if (attribute >= kAttributeUv0 && attribute <= kAttributeUv3) {
    return UvPacked(encoding, attribute - kAttributeUv0) ? kUvPackedSize : kUvFloatSize;
  }
  return 0;
}

const char* GetAttributeName(int attribute) {
  return attribute >= 0 && attribute < kAttributeCount ? kAttributeNames[attribute] : "";
}

}  // namespace kovo::scene
