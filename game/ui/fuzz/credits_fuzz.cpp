// Fuzz target of the credits reader: any bytes give lines or none without crashing, leaking or
// hanging; a document the reader refuses gives no line.

#include <cstdint>
#include <cstdlib>

#include "game/ui/utility_classes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<CreditLine> lines = ParseCredits(data, size);
  for (const CreditLine& line : lines) {
    if (line.label.size() > size) std::abort();
  }
  return 0;
}
