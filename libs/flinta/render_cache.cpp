/*
 * Collects glyph runs in shared vertex, texture-coordinate and index arrays, with entries naming
 * ranges in them. append extends the last entry or adds one. isValid compares and stores stamps in
 * one call, and clear empties the recording but leaves the stamps and dirty flags as they were.
 */
#include "libs/flinta/render_cache.h"

#include "libs/flinta/log.h"

namespace flinta {

bool RenderCache::append(BitmapInfo* bitmap, const Vertex* vertices, const TexCoord* texCoords, int32_t style,
                         int vertexCount, const uint16_t* indices, int indexCount) {
  if (vertexCount < 0 || indexCount < 0 || vertexCount > kMaxEntryVertices) {
    logError("RenderCache::append: refusing a run of %d vertices\n", vertexCount);
    return false;
  }
  const int firstVertex = vertices_.size();
  const int firstIndex = indices_.size();
  if (!vertices_.append(vertices, vertexCount) || !texCoords_.append(texCoords, vertexCount)) {
    // Both arrays share one numbering, so a half-done append cuts both back to the old length.
    vertices_.resize(firstVertex);
    texCoords_.resize(firstVertex);
    return false;
  }
  entry* last = entries_.empty() ? nullptr : &entries_.back();
  const bool joins = last && last->kind == 1 && last->bitmap == bitmap && last->style[0] == style &&
                     int64_t{last->vertexCount} + vertexCount <= kMaxEntryVertices;
  // If the last entry starts at vertex 100 and holds 8, the new run starts at 108: rebase is 8 and
  // its index 2 is stored as 10.
  const int rebase = joins ? firstVertex - last->firstVertex : 0;
  if (!indices_.reserve(firstIndex + indexCount)) {
    vertices_.resize(firstVertex);
    texCoords_.resize(firstVertex);
    return false;
  }
  for (int i = 0; i < indexCount; ++i) indices_.push_back(static_cast<uint16_t>(indices[i] + rebase));
  if (joins) {
    last->vertexCount += vertexCount;
    last->indexCount += indexCount;
    return true;
  }
  entry added;
  added.bitmap = bitmap;
  added.style[0] = style;
  added.style[1] = style;
  added.firstVertex = firstVertex;
  added.vertexCount = vertexCount;
  added.firstIndex = firstIndex;
  added.indexCount = indexCount;
  return entries_.push_back(added);
}

bool RenderCache::isValid(const array<StampPair>& textureStamps, const StampPair& extraStamp) {
  bool changed = textureStamps_.size() != textureStamps.size();
  if (changed) textureStamps_.resize(textureStamps.size());
  for (int i = 0; i < textureStamps.size(); ++i) {
    if (!(textureStamps_[i] == textureStamps[i])) {
      changed = true;
      // Stored even when the answer is false, so a change is reported once: the next call compares
      // against these values.
      textureStamps_[i] = textureStamps[i];
    }
  }
  if (!(extraStamp_ == extraStamp)) {
    changed = true;
    extraStamp_ = extraStamp;
  }
  return !changed && dirty[0] == 0;
}

void RenderCache::clear() {
  entries_.clear();
  vertices_.clear();
  texCoords_.clear();
  indices_.clear();
}

}  // namespace flinta
