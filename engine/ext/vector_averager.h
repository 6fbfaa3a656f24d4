#pragma once

// The running mean of the last few vectors pushed: a ring of at most a maximum count of entries.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace kovo {

class VectorAverager {
 public:
  explicit VectorAverager(uint32_t maxCount = 0) : m_maxCount(maxCount) {}

  // Appends while fewer than the maximum are held, then overwrites the oldest. A maximum of 0
  // holds nothing.
  void Push(const math::Vec3& v);
  // The component-wise mean; (0, 0, 0) when empty.
  void Average(math::Vec3* out) const;
  math::Vec3 Average() const {
    math::Vec3 out;
    Average(&out);
    return out;
  }
  void Clear() {
    m_values.clear();
    m_writeIndex = 0;
  }
  // A new maximum drops what is held.
  void SetMaxCount(uint32_t maxCount) {
    m_maxCount = maxCount;
    Clear();
  }
  uint32_t GetMaxCount() const { return m_maxCount; }
  uint32_t GetCount() const { return static_cast<uint32_t>(m_values.size()); }
  uint32_t GetWriteIndex() const { return m_writeIndex; }

 private:
  std::vector<math::Vec3> m_values;
  uint32_t m_writeIndex = 0;
  uint32_t m_maxCount;
};

}  // namespace kovo
