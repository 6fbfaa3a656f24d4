#pragma once

// The purchase servers' receipt check: one blocking POST of "verify_transaction" under
// "/partners/inapp_crm/" with the form fields "access_token", "client_id", "content_id",
// "transaction_id", "receipt" and "nonce" (32 lower-case hexadecimal digits, fresh for each check).
// The answer is JSON {"status": 0 valid / nonzero refused, "transaction_id", "content_id": the ones
// asked about, "receipt_sha256": the lower-case hexadecimal SHA-256 of the receipt asked about,
// "nonce": the check's}, signed in the header "X-InApp-Signature" with the lower-case hexadecimal
// Ed25519 signature of the body under the purchase servers' answer key. The client holds only
// the public half of that key. An answer whose signature does not verify, or that names another
// transaction, product, receipt or nonce than the check's, counts as no answer: a genuine answer
// is good for its own check only, never for a later one. The servers are reached over https
// only, except on the loopback host.

#include <atomic>
#include <cstdint>
#include <string>

namespace iap {

inline constexpr const char* kVerifyPath = "/partners/inapp_crm/verify_transaction";
inline constexpr const char* kSignatureHeader = "X-InApp-Signature";
// The public key the purchase servers' answers are checked with unless a setting names another:
// 32 bytes of an Ed25519 key in lower-case hexadecimal.
inline constexpr const char kDefaultAnswerKey[] = "347d62fd04cf798c762a57115b0bb7cab9d001e21cf838bcbf6a7b086a9b64fb";

struct ReceiptCheck {
  std::string accessToken;
  std::string clientId;
  std::string contentId;
  std::string transactionId;
  std::string receipt;
  // Empty: VerifyReceipt draws a fresh one.
  std::string nonce;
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
// Whether the signature (hexadecimal) is the Ed25519 signature of the body under the public key
// (hexadecimal); false for keys or signatures of the wrong form.
bool IsSignedAnswer(const std::string& publicKeyHex, const std::string& body, const std::string& signatureHex);
// The lower-case hexadecimal SHA-256 of a receipt, as the answer names it.
std::string ReceiptDigest(const std::string& receipt);
// 32 lower-case hexadecimal digits from the system's random source; empty when it failed.
std::string NewCheckNonce();
// Reads the answer to a check (as it was sent, its nonce included): the HTTP status, the body,
// the signature header (empty when missing) and the public key it must be signed with.
ReceiptAnswer ReadReceiptAnswer(const ReceiptCheck& check, int32_t httpStatus, const std::string& body,
                                const std::string& signature, const std::string& publicKeyHex);
// Whether checks may be sent to a base URL: https, or http to a loopback host (127.0.0.0/8,
// "localhost", "[::1]").
bool IsAllowedPurchaseServer(const std::string& serverUrl);
// Sends the check to the server's base URL ("https://purchases.example:443") and reads its
// answer, signed under the public key. Setting cancel (when given) ends the wait at once, with no
// answer.
ReceiptAnswer VerifyReceipt(const std::string& serverUrl, const ReceiptCheck& check, const std::string& publicKeyHex,
                            const std::atomic<bool>* cancel = nullptr);

}  // namespace iap
