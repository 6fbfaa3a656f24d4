#include "engine/core/curve.h"

#include <algorithm>

namespace kovo::math {

namespace {
bool XBefore(float x, const Curve::Key& key) { return x < key.x; }
}  // namespace

void Curve::AddKey(float x, float y) {
  if (m_keys.empty() || x > m_keys.back().x) {
    m_keys.push_back({x, y});
    return;
  }
  m_keys.insert(std::upper_bound(m_keys.begin(), m_keys.end(), x, XBefore), Key{x, y});
}

float Curve::Evaluate(float x) const {
  // Callers keep a default for curves that may be empty; answer something defined all the same.
  if (m_keys.empty()) return 0.0f;
  if (x <= m_keys.front().x) return m_keys.front().y;
  if (x >= m_keys.back().x) return m_keys.back().y;
  const auto upper = std::upper_bound(m_keys.begin(), m_keys.end(), x, XBefore);
  const Key& b = *upper;
  const Key& a = *(upper - 1);
  if (x == a.x) return a.y;
  return a.y + (b.y - a.y) * ((x - a.x) / (b.x - a.x));
}

}  // namespace kovo::math
