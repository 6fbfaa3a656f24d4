// The payment queue's file as it may be found in the documents folder: read, and what was read
// written back and read again to the same purchases.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/payment_queue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kovo::host::PaymentQueue;
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t damaged = 0;
  const auto purchases = PaymentQueue::ParseFile(text, &damaged);
  if (purchases.size() > PaymentQueue::kMaxKept) std::abort();
  size_t damagedAgain = 0;
  const auto again = PaymentQueue::ParseFile(PaymentQueue::FormatFile(purchases), &damagedAgain);
  if (damagedAgain != 0 || again.size() != purchases.size()) std::abort();
  for (size_t i = 0; i < again.size(); ++i) {
    if (again[i].id != purchases[i].id || again[i].receipt != purchases[i].receipt) std::abort();
  }
  return 0;
}
