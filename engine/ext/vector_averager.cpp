/*
 * Stores vectors in an array that first grows and then is overwritten in a circle, and sums it
 * afresh for each average.
 */
#include "engine/ext/vector_averager.h"

namespace kovo {

void VectorAverager::Push(const math::Vec3& v) {
  if (m_maxCount == 0) return;
  if (m_values.size() < m_maxCount) {
    m_values.push_back(v);
    return;
  }
  // The index stays 0 while the array fills, so the first entry replaced is the oldest.
  m_values[m_writeIndex] = v;
  m_writeIndex = (m_writeIndex + 1) % m_maxCount;
}

void VectorAverager::Average(math::Vec3* out) const {
  *out = math::Vec3();
  if (m_values.empty()) return;
  for (const math::Vec3& v : m_values) *out += v;
  *out /= static_cast<float>(m_values.size());
}

}  // namespace kovo
