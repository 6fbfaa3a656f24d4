#include "social_framework/expiry.h"

#include "social_framework/framework.h"
#include "social_framework/server_clock.h"

namespace socialframework {

int32_t PeriodExpiry::IsExpired(const uint32_t& loadTime) {
  const uint32_t now = Framework::GetServerClock().Now();
  // Both comparisons in unsigned 32 bits, as the clock keeps them.
  return (now > static_cast<uint32_t>(loadTime + m_period) || now < loadTime) ? 1 : 0;
}

}  // namespace socialframework
