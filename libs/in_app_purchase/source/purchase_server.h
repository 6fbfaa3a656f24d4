#pragma once

// The purchase servers' receipt check: one blocking POST of "verify_transaction" under
// "/partners/inapp_crm/" with the form fields "access_token", "client_id", "content_id",
// "transaction_id" and "receipt". The answer is JSON {"status": 0 valid / nonzero refused,
// "transaction_id": the one asked about}, signed in the header "X-InApp-Hash" with the lower-case
// hexadecimal HMAC-SHA256 of the body under the purchase servers' answer key. An answer whose
// signature or transaction id does not match counts as no answer.

#include <cstdint>
#include <string>

namespace iap {

inline constexpr const char* kVerifyPath = "/partners/inapp_crm/verify_transaction";
inline constexpr const char* kHashHeader = "X-InApp-Hash";
// The key the purchase servers sign their answers with.
inline constexpr const char kAnswerKey[] = "c3a1e0b8-inapp-crm-answer-key-2519";

struct ReceiptCheck {
  std::string accessToken;
  std::string clientId;
  std::string contentId;
  std::string transactionId;
  std::string receipt;
};

enum class ReceiptVerdict { kValid, kRefused, kUnanswered };

struct ReceiptAnswer {
  ReceiptVerdict verdict = ReceiptVerdict::kUnanswered;
  // The server's status for a refusal; why for no answer.
  int32_t status = 0;
  std::string reason;
};

// The form body of a check (URL-encoded, in the order above).
std::string BuildReceiptCheckBody(const ReceiptCheck& check);
// The signature of a body.
std::string SignPurchaseAnswer(const std::string& body);
// Reads an answer: the HTTP status, the body and the signature header (empty when missing).
ReceiptAnswer ReadReceiptAnswer(const std::string& transactionId, int32_t httpStatus, const std::string& body,
                                const std::string& signature);
// Sends the check to the server's base URL ("http://127.0.0.1:8080") and reads its answer.
ReceiptAnswer VerifyReceipt(const std::string& serverUrl, const ReceiptCheck& check);

}  // namespace iap
