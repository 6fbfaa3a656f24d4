#pragma once

// The byte layout of model files that the model base and its sub-meshes read.
//
// Little-endian; strings are a 16-bit length and the bytes. The file opens with the tag 100, and
// so does every node, mesh-slot, mesh, sub-mesh and camera record:
//   u32 tag; u16 node count N, N node records; u8 level count; u16 mesh-slot count M, M slots;
//   u16 camera count C, C camera records; optionally (when bytes remain) u16 count Q and Q
//   (key, value) string pairs.
// Node: tag, name, u8 flags (bit 0 numbered), s16 parent (-1 none), 3 floats position, 4 floats
//   rotation (x, y, z, w), 3 floats scale, float bone radius, u16 P and P string pairs.
// Mesh slot: tag, u32 node index (low 16 bits), u16 K, K x (u8 level code, mesh record).
// Mesh: tag, u8 skinned, u8 reserved, 6 floats box (min, max), u16 S, S sub-mesh records.
// Sub-mesh: tag, u32 encoding (bit 31 reserved), u32 attribute mask, 3 floats centre, when the
//   position encoding is not 0 3 floats bias and 3 floats scale, u16 vertex count V, u32 index
//   count I, material name, u16 T and T texture names, u8 reserved, u32 D and the D-byte vertex
//   block; skinned meshes then u16 maximum influences, u16 bone count B, u32 bone table size
//   (92 x B) and the table: B bone records (6 floats box, u16 node, u16 reserved), then B row-major
//   4x4 inverse bind matrices.
// Vertex block: u16 padding length and padding; per present attribute in mask-bit order V
//   elements, u16 padding length and padding; skinned: V x 4 bone index bytes and padding, V x 4
//   weight bytes (/ 255) and padding; then I u16 indices (a triangle list).
// Camera: a node record, the camera name, floats horizontal field of view (degrees),
//   width-to-height ratio, near, far, and u8 orthographic.

#include <cstdint>

namespace kovo::scene {

constexpr uint32_t kModelRecordTag = 100;
constexpr int kLevelSlotCount = 6;

// Vertex attribute mask bits (the same numbers as the geometry's vertex semantics).
constexpr int kAttributePositions = 0;
constexpr int kAttributeNormals = 1;
constexpr int kAttributeTangents0 = 2;
constexpr int kAttributeTangents3 = 5;
constexpr int kAttributeColors = 6;
constexpr int kAttributeUv0 = 7;
constexpr int kAttributeUv3 = 10;
constexpr int kAttributeCount = 11;
constexpr uint32_t AttributeBit(int attribute) { return 1u << attribute; }

// Encoding fields: two bits each for positions, normals and tangents, one bit per uv set.
constexpr uint32_t kEncodingReservedBit = 0x80000000u;
constexpr uint32_t PositionEncoding(uint32_t encoding) { return encoding & 3u; }
constexpr uint32_t NormalEncoding(uint32_t encoding) { return (encoding >> 2) & 3u; }
constexpr uint32_t TangentEncoding(uint32_t encoding) { return (encoding >> 4) & 3u; }
constexpr bool UvPacked(uint32_t encoding, int set) { return ((encoding >> (6 + set)) & 1u) != 0; }

// Bytes per vertex of an attribute's array under the encoding flags.
uint32_t GetAttributeElementSize(int attribute, uint32_t encoding);
// "positions", "normals", "tangents0".."tangents3", "colors", "uv0".."uv3"; "" out of range.
const char* GetAttributeName(int attribute);

// Sizes of the fixed parts of records, for checking counts against the bytes left.
constexpr uint64_t kBoneRecordBytes = 28;
constexpr uint64_t kBoneMatrixBytes = 64;
constexpr uint64_t kBoneTableBytesPerBone = kBoneRecordBytes + kBoneMatrixBytes;
constexpr uint64_t kMinNodeRecordBytes = 4 + 2 + 1 + 2 + 10 * 4 + 4 + 2;
constexpr uint64_t kMinMeshRecordBytes = 4 + 1 + 1 + 6 * 4 + 2;
constexpr uint64_t kMinSubMeshRecordBytes = 4 + 4 + 4 + 3 * 4 + 2 + 4 + 2 + 2 + 1 + 4;
constexpr uint64_t kMinMeshSlotRecordBytes = 4 + 4 + 2;
constexpr uint64_t kMinCameraRecordBytes = kMinNodeRecordBytes + 2 + 4 * 4 + 1;
constexpr uint64_t kMinStringPairBytes = 4;

}  // namespace kovo::scene
