#pragma once

// A piecewise-linear curve of (x, y) float keys kept sorted by ascending x.

#include <cstddef>
#include <vector>

namespace kovo::math {

class Curve {
 public:
  struct Key {
    float x = 0.0f;
    float y = 0.0f;
  };

  // Inserts a key keeping the order; a key whose x is already present goes after those keys.
  void AddKey(float x, float y);
  void AddKey(const Key& key) { AddKey(key.x, key.y); }
  void Clear() { m_keys.clear(); }

  // The first key's y at or below the first x, the last key's y at or above the last x, linear
  // interpolation between neighbours otherwise. An empty curve answers 0.
  float Evaluate(float x) const;

  size_t GetKeyCount() const { return m_keys.size(); }
  bool IsEmpty() const { return m_keys.empty(); }
  const Key& GetKey(size_t index) const { return m_keys[index]; }

 private:
  std::vector<Key> m_keys;
};

}  // namespace kovo::math
