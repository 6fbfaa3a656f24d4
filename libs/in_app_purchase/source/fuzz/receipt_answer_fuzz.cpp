// The purchase servers' answer as it comes: the first byte picks the HTTP status, the rest is the
// body, checked once with its own signature and once with none.
#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/in_app_purchase/source/purchase_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t status = data[0] < 128 ? 200 : 500;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  iap::ReadReceiptAnswer("t1", status, body, iap::SignPurchaseAnswer(body));
  iap::ReadReceiptAnswer("t1", status, body, std::string());
  return 0;
}
