/*
 * Joins the seconds and nanoseconds of CLOCK_MONOTONIC: 5 s and 250000000 ns return 5.25.
 */
#include "libs/wux1.1/src/wux_time.h"

#include <time.h>

namespace wux {

double GetTime() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace wux
