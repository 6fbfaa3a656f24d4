/*
 * Blends bone matrices per vertex and carries positions, normals and tangents through the result
 * on the CPU. MultiplyMatrices makes the products that serve as the palette; the vertex functions
 * take a palette and pick a loop by the streams present. For each record the loop copies out bone
 * indices and weights, blends one matrix, transforms the wanted attributes and steps on by the
 * strides. The SSE and scalar paths mirror each other step by step, so a change to the arithmetic
 * of one belongs in the other too.
 */
#include "engine/scene/skinning.h"

#include <cstring>

#include "engine/video/frame_counters.h"

#if defined(__SSE2__)
#include <emmintrin.h>
// Left undefined on other targets; an undefined name counts as 0 in #if, so those builds take the
// scalar branches.
#define KOVO_SKIN_SSE 1
#endif

namespace kovo::scene {
namespace {

// Bytes the skinning statistics count per call.
constexpr int32_t kSkinCallBytes = 16;

// The weights are held twice: as floats for the arithmetic and as raw bits for the test that ends
// the blend. A float comparison with zero would also stop at -0.0, whose bits are 0x80000000.
struct VertexHeader {
  uint8_t bones[4];
  uint32_t weightBits[4];
  float weights[4];
};

inline void ReadHeader(const uint8_t* record, VertexHeader* header) {
  std::memcpy(header->bones, record + kSkinBonesOffset, 4);
  std::memcpy(header->weightBits, record + kSkinWeightsOffset, 16);
  std::memcpy(header->weights, record + kSkinWeightsOffset, 16);
}

// Strides are in bytes, so the step is taken on a byte pointer; adding 16 to a float pointer would
// move 64 bytes.
inline float* Advance(float* stream, uint32_t stride) {
  return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(stream) + stride);
}

// The blended matrix of one vertex, row by row.
inline void BlendScalar(const VertexHeader& v, const math::Matrix4* palette, float m[16]) {
  // The first influence is applied without looking at its weight, so bones[0] has to be a valid
  // index even when that weight is zero.
  const float* p = palette[v.bones[0]].m;
  for (int i = 0; i < 16; ++i) m[i] = v.weights[0] * p[i];
  // Weights 0.75, 0.25, 0, 0 read two palette entries and stop at k = 2, leaving the last two
  // indices unused. A nonzero weight after a zero one is ignored, and nothing is rescaled: weights
  // that sum to 0.5 give a matrix scaled by half.
  for (int k = 1; k < 4 && v.weightBits[k] != 0; ++k) {
    p = palette[v.bones[k]].m;
    for (int i = 0; i < 16; ++i) m[i] = m[i] + v.weights[k] * p[i];
  }
}

// (x, y, z) x the first three rows, plus w x the fourth when withTranslation.
inline void TransformScalar(const float in[4], const float m[16], bool withTranslation, float out[4]) {
  // The input is read again for each column, so out must not overlap it; the loop passes a local
  // copy.
  for (int c = 0; c < 4; ++c) {
    float value = in[0] * m[c];
    value = value + in[1] * m[4 + c];
    value = value + in[2] * m[8 + c];
    if (withTranslation) value = value + in[3] * m[12 + c];
    out[c] = value;
  }
}

// The stream choice is a template parameter, so the tests for normals and tangents are settled at
// compile time and not repeated per vertex.
template <bool kNormals, bool kTangents>
void SkinScalarLoop(const SkinOutputs& outputs, uint32_t vertexCount, const math::Matrix4* palette,
                    const uint8_t* record, uint32_t inputStride) {
  float* positions = outputs.positions;
  float* normals = outputs.normals;
  float* tangents = outputs.tangents;
  for (uint32_t v = 0; v < vertexCount; ++v, record += inputStride) {
    VertexHeader header;
    ReadHeader(record, &header);
    float m[16];
    BlendScalar(header, palette, m);
    float in[4];
    std::memcpy(in, record + kSkinPositionOffset, 16);
    TransformScalar(in, m, true, positions);
    positions = Advance(positions, outputs.stride);
    if constexpr (kNormals) {
      std::memcpy(in, record + kSkinNormalOffset, 16);
      TransformScalar(in, m, false, normals);
      normals = Advance(normals, outputs.stride);
    }
    if constexpr (kTangents) {
      std::memcpy(in, record + kSkinTangentOffset, 16);
      TransformScalar(in, m, false, tangents);
      // The transform has written all four floats, so the handedness is put back afterwards; the
      // other order would lose it.
      tangents[3] = in[3];
      tangents = Advance(tangents, outputs.stride);
    }
  }
}

#if KOVO_SKIN_SSE
struct Rows {
  __m128 r0, r1, r2, r3;
};

inline void AddScaled(Rows* rows, const math::Matrix4& matrix, float weight) {
  const __m128 w = _mm_set1_ps(weight);
  rows->r0 = _mm_add_ps(rows->r0, _mm_mul_ps(w, _mm_loadu_ps(matrix.m + 0)));
  rows->r1 = _mm_add_ps(rows->r1, _mm_mul_ps(w, _mm_loadu_ps(matrix.m + 4)));
  rows->r2 = _mm_add_ps(rows->r2, _mm_mul_ps(w, _mm_loadu_ps(matrix.m + 8)));
  rows->r3 = _mm_add_ps(rows->r3, _mm_mul_ps(w, _mm_loadu_ps(matrix.m + 12)));
}

inline Rows BlendSse(const VertexHeader& v, const math::Matrix4* palette) {
  const math::Matrix4& first = palette[v.bones[0]];
  const __m128 w = _mm_set1_ps(v.weights[0]);
  Rows rows{_mm_mul_ps(w, _mm_loadu_ps(first.m + 0)), _mm_mul_ps(w, _mm_loadu_ps(first.m + 4)),
            _mm_mul_ps(w, _mm_loadu_ps(first.m + 8)), _mm_mul_ps(w, _mm_loadu_ps(first.m + 12))};
  for (int k = 1; k < 4 && v.weightBits[k] != 0; ++k) AddScaled(&rows, palette[v.bones[k]], v.weights[k]);
  return rows;
}

// _mm_shuffle_ps needs its lane selector as a compile-time constant, hence one case per lane; a
// lane other than 0, 1 or 2 gives the fourth.
inline __m128 Splat(__m128 v, int lane) {
  switch (lane) {
    case 0:
      return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    case 1:
      return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    case 2:
      return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    default:
      return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
  }
}

// Leaves out the fourth row, so translation does not affect the result.
inline __m128 TransformDirection(__m128 in, const Rows& rows) {
  __m128 value = _mm_mul_ps(Splat(in, 0), rows.r0);
  value = _mm_add_ps(value, _mm_mul_ps(Splat(in, 1), rows.r1));
  return _mm_add_ps(value, _mm_mul_ps(Splat(in, 2), rows.r2));
}

template <bool kNormals, bool kTangents>
void SkinSseLoop(const SkinOutputs& outputs, uint32_t vertexCount, const math::Matrix4* palette, const uint8_t* record,
                 uint32_t inputStride) {
  float* positions = outputs.positions;
  float* normals = outputs.normals;
  float* tangents = outputs.tangents;
  for (uint32_t v = 0; v < vertexCount; ++v, record += inputStride) {
    VertexHeader header;
    ReadHeader(record, &header);
    const Rows rows = BlendSse(header, palette);
    const __m128 position = _mm_loadu_ps(reinterpret_cast<const float*>(record + kSkinPositionOffset));
    // The w term is added last, as in TransformScalar, because float sums can round differently in
    // another order.
    const __m128 moved = _mm_add_ps(TransformDirection(position, rows), _mm_mul_ps(Splat(position, 3), rows.r3));
    _mm_storeu_ps(positions, moved);
    positions = Advance(positions, outputs.stride);
    if constexpr (kNormals) {
      const __m128 normal = _mm_loadu_ps(reinterpret_cast<const float*>(record + kSkinNormalOffset));
      _mm_storeu_ps(normals, TransformDirection(normal, rows));
      normals = Advance(normals, outputs.stride);
    }
    if constexpr (kTangents) {
      float in[4];
      std::memcpy(in, record + kSkinTangentOffset, 16);
      _mm_storeu_ps(tangents, TransformDirection(_mm_loadu_ps(in), rows));
      tangents[3] = in[3];
      tangents = Advance(tangents, outputs.stride);
    }
  }
}
#endif

}  // namespace

void MultiplyMatricesScalar(uint32_t count, const math::Matrix4* boneMatrices, const math::Matrix4* bindMatrices,
                            math::Matrix4* out) {
  for (uint32_t i = 0; i < count; ++i) {
    const float* a = bindMatrices[i].m;
    const float* b = boneMatrices[i].m;
    // Collected in a local first, so out[i] may be the same matrix as either input at index i;
    // writing in place would change elements that later rows still need.
    float product[16];
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 4; ++column) {
        float value = a[row * 4 + 0] * b[column];
        value = value + a[row * 4 + 1] * b[4 + column];
        value = value + a[row * 4 + 2] * b[8 + column];
        value = value + a[row * 4 + 3] * b[12 + column];
        product[row * 4 + column] = value;
      }
    }
    std::memcpy(out[i].m, product, sizeof(product));
  }
}

void MultiplyMatrices(uint32_t count, const math::Matrix4* boneMatrices, const math::Matrix4* bindMatrices,
                      math::Matrix4* out) {
#if KOVO_SKIN_SSE
  for (uint32_t i = 0; i < count; ++i) {
    const float* b = boneMatrices[i].m;
    const __m128 b0 = _mm_loadu_ps(b), b1 = _mm_loadu_ps(b + 4), b2 = _mm_loadu_ps(b + 8), b3 = _mm_loadu_ps(b + 12);
    const float* a = bindMatrices[i].m;
    __m128 rows[4];
    for (int row = 0; row < 4; ++row) {
      __m128 value = _mm_mul_ps(_mm_set1_ps(a[row * 4 + 0]), b0);
      value = _mm_add_ps(value, _mm_mul_ps(_mm_set1_ps(a[row * 4 + 1]), b1));
      value = _mm_add_ps(value, _mm_mul_ps(_mm_set1_ps(a[row * 4 + 2]), b2));
      rows[row] = _mm_add_ps(value, _mm_mul_ps(_mm_set1_ps(a[row * 4 + 3]), b3));
    }
    // Stored only after all four rows are computed, because a is read from memory throughout the
    // row loop and out[i] may be bindMatrices[i].
    for (int row = 0; row < 4; ++row) _mm_storeu_ps(out[i].m + row * 4, rows[row]);
  }
#else
  MultiplyMatricesScalar(count, boneMatrices, bindMatrices, out);
#endif
}

void SkinVerticesScalar(const SkinOutputs& outputs, uint32_t vertexCount, const math::Matrix4* palette,
                        const void* vertices, uint32_t inputStride) {
  const auto* record = static_cast<const uint8_t*>(vertices);
  if (outputs.positions != nullptr) {
    if (outputs.normals == nullptr) {
      SkinScalarLoop<false, false>(outputs, vertexCount, palette, record, inputStride);
    } else if (outputs.tangents == nullptr) {
      SkinScalarLoop<true, false>(outputs, vertexCount, palette, record, inputStride);
    } else {
      SkinScalarLoop<true, true>(outputs, vertexCount, palette, record, inputStride);
    }
  }
  // Counted per call, not per vertex: a call with no vertices or without a position stream adds
  // the same amount.
  video::AddFrameCount(video::kCounterSkinnedSwBytes, kSkinCallBytes);
}

void SkinVertices(const SkinOutputs& outputs, uint32_t vertexCount, const math::Matrix4* palette, const void* vertices,
                  uint32_t inputStride) {
#if KOVO_SKIN_SSE
  const auto* record = static_cast<const uint8_t*>(vertices);
  if (outputs.positions != nullptr) {
    if (outputs.normals == nullptr) {
      SkinSseLoop<false, false>(outputs, vertexCount, palette, record, inputStride);
    } else if (outputs.tangents == nullptr) {
      SkinSseLoop<true, false>(outputs, vertexCount, palette, record, inputStride);
    } else {
      SkinSseLoop<true, true>(outputs, vertexCount, palette, record, inputStride);
    }
  }
  video::AddFrameCount(video::kCounterSkinnedSwBytes, kSkinCallBytes);
#else
  // The scalar form adds to the frame counter itself; counting here as well would add the call
  // twice.
  SkinVerticesScalar(outputs, vertexCount, palette, vertices, inputStride);
#endif
}

}  // namespace kovo::scene
