// The purchase servers' answer as it comes: the first byte picks the HTTP status, the rest is the
// body, checked signed with the test key (so that the transaction, product, receipt and nonce
// checks behind the signature are reached), with a signature of the right form that no key made
// and with none.
#include <cstddef>
#include <cstdint>
#include <string>

#include "libs/in_app_purchase/source/purchase_server.h"
#include "libs/in_app_purchase/source/tests/loopback_purchase_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::string testKey = iap::testing::LoopbackPurchaseServer::PublicKey();
  const int32_t status = data[0] < 128 ? 200 : 500;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  iap::ReceiptCheck check;
  check.transactionId = "t1";
  check.contentId = "com.vexmoor.cash50";
  check.receipt = "r";
  check.nonce = "00112233445566778899aabbccddeeff";
  iap::ReadReceiptAnswer(check, status, body, iap::testing::LoopbackPurchaseServer::Sign(body), testKey);
  iap::ReadReceiptAnswer(check, status, body, std::string(128, 'a'), iap::kDefaultAnswerKey);
  iap::ReadReceiptAnswer(check, status, body, std::string(), iap::kDefaultAnswerKey);
  return 0;
}
