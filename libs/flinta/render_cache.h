#pragma once

// The recorded drawing of a text field: runs of glyph quads that share a bitmap and style, kept
// so that an unchanged field is drawn again without laying it out. Stamps of the glyph textures
// tell when the recording is stale.

#include <cstdint>

#include "libs/flinta/array.h"

namespace flinta {

class BitmapInfo;

class RenderCache {
 public:
  // An entry's vertices are addressed by 16-bit indices relative to its first vertex.
  static constexpr int kMaxEntryVertices = 65535;

  struct entry {
    int32_t kind = 1;
    BitmapInfo* bitmap = nullptr;
    int32_t style[2] = {0, 0};
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t firstIndex = 0;
    int32_t indexCount = 0;
  };
  struct Vertex {
    uint32_t words[3];
  };
  struct TexCoord {
    float u;
    float v;
  };
  struct StampPair {
    int32_t first = -1;
    int32_t second = -1;
    bool operator==(const StampPair& other) const = default;
  };

  // Appends a run of vertices and indices (relative to the run's first vertex). The run joins the
  // last entry when that has the same bitmap and style and stays within kMaxEntryVertices; else
  // it opens a new entry. False when the run itself is too large or memory ran out.
  bool append(BitmapInfo* bitmap, const Vertex* vertices, const TexCoord* texCoords, int32_t style,
              int vertexCount, const uint16_t* indices, int indexCount);
  // Stores the current stamps (one pair per glyph texture, then the extra pair); valid when none
  // changed and the layout is not dirty.
  bool isValid(const array<StampPair>& textureStamps, const StampPair& extraStamp);
  void clear();

  const array<entry>& entries() const { return entries_; }
  const array<Vertex>& vertices() const { return vertices_; }
  const array<TexCoord>& texCoords() const { return texCoords_; }
  const array<uint16_t>& indices() const { return indices_; }
  uint8_t dirty[3] = {1, 1, 1};

 private:
  array<entry> entries_;
  array<Vertex> vertices_;
  array<TexCoord> texCoords_;
  array<uint16_t> indices_;
  array<StampPair> textureStamps_;
  StampPair extraStamp_;
};

}  // namespace flinta
