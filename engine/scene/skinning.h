#pragma once

// Software skinning kernels: the bone palette product and the four-influence vertex blend, over
// plain arrays. On x86-64 they run four floats wide with SSE; the scalar forms compute the same
// operations in the same order and serve other processors (and tests and benchmarks).

#include <cstdint>

#include "engine/core/math.h"

namespace kovo::scene {

// Byte offsets within an input vertex record; consecutive records are inputStride bytes apart.
// Bone indices are four bytes (first influence first); weights four floats with the zero weights
// last; position four floats x, y, z, w; normal four floats (the fourth not read); tangent four
// floats x, y, z and the handedness w.
constexpr uint32_t kSkinBonesOffset = 0;
constexpr uint32_t kSkinWeightsOffset = 4;
constexpr uint32_t kSkinPositionOffset = 20;
constexpr uint32_t kSkinNormalOffset = 36;
constexpr uint32_t kSkinTangentOffset = 52;

// Where skinned vertices go: four floats per vertex and stream, every stream advancing by stride
// bytes. A null tangent stream skips tangents; a null normal stream skips normals and tangents;
// nothing is written without a position stream.
struct SkinOutputs {
  float* positions = nullptr;
  float* normals = nullptr;
  float* tangents = nullptr;
  uint32_t stride = 16;
};

// out[i] = bindMatrices[i] x boneMatrices[i] (the inverse bind matrix first, then the bone's world
// matrix), for i below count.
void MultiplyMatrices(uint32_t count, const math::Matrix4* boneMatrices, const math::Matrix4* bindMatrices,
                      math::Matrix4* out);

// Blends each vertex's matrix from up to four palette entries (a weight whose bits are zero ends
// the blend; -0.0 does not) and transforms its position (all four components), normal and tangent
// (the first three rows; the tangent keeps its w). The bone indices must be below the palette
// size. Adds 16 to the SKINNED_SW_BYTES frame counter per call.
void SkinVertices(const SkinOutputs& outputs, uint32_t vertexCount, const math::Matrix4* palette, const void* vertices,
                  uint32_t inputStride);

// The same without vector instructions.
void MultiplyMatricesScalar(uint32_t count, const math::Matrix4* boneMatrices, const math::Matrix4* bindMatrices,
                            math::Matrix4* out);
void SkinVerticesScalar(const SkinOutputs& outputs, uint32_t vertexCount, const math::Matrix4* palette,
                        const void* vertices, uint32_t inputStride);

}  // namespace kovo::scene
