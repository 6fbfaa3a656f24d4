#pragma once

// Expiry rules of loadable objects: whether data loaded at a server-clock time is out of date.

#include <cstdint>

namespace socialframework {

class ExpiryPolicy {
 public:
  virtual ~ExpiryPolicy() = default;
  // 1 when data loaded at loadTime (server-clock seconds) is out of date, else 0.
  virtual int32_t IsExpired(const uint32_t& loadTime) = 0;
};

// Expired once the server clock is more than `period` seconds past the load time, or before it.
class PeriodExpiry : public ExpiryPolicy {
 public:
  static constexpr uint32_t kDefaultPeriod = 3600;
  explicit PeriodExpiry(uint32_t period) : m_period(period) {}
  int32_t IsExpired(const uint32_t& loadTime) override;
  uint32_t GetPeriod() const { return m_period; }

 private:
  uint32_t m_period;
};

class AlwaysExpired : public ExpiryPolicy {
 public:
  int32_t IsExpired(const uint32_t&) override { return 1; }
};

}  // namespace socialframework
