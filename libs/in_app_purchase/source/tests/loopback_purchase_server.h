#pragma once

// A purchase server on an ephemeral loopback port for tests: it answers each "verify_transaction"
// as its policy says, signed as the purchase servers sign (Ed25519, under the test key whose
// public half PublicKey gives), and records the form bodies it was sent. One connection at a time.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libs/in_app_purchase/source/purchase_server.h"
#include "libs/zkwebtools/encoding.h"

namespace iap::testing {

class LoopbackPurchaseServer {
 public:
  enum class Policy {
    kValid,
    kRefuse,
    // Signed with a signature of the right form that no key made.
    kForge,
    // Signed as the purchase servers once did: an HMAC-SHA256 under a key every client held.
    kOldKey,
    // A valid answer, correctly signed, about another transaction.
    kOtherTransaction,
    // A valid answer, correctly signed, about the transaction asked about but another product.
    kOtherProduct,
    // ... about another receipt of the transaction.
    kOtherReceipt,
    // ... to an earlier check of the same transaction, product and receipt (another nonce): a
    // replay of a genuine answer.
    kOtherNonce,
    // Reads the check and never answers.
    kSilent,
    // Sends its answer's headers and then one byte of the body at a time, never all of it.
    kTrickle,
  };

  LoopbackPurchaseServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(listener_, 8);
    socklen_t length = sizeof(address);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackPurchaseServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // The public half of the test key, for the store's answer key setting.
  static std::string PublicKey() {
    EVP_PKEY* key = PrivateKey();
    unsigned char raw[32];
    size_t length = sizeof(raw);
    EVP_PKEY_get_raw_public_key(key, raw, &length);
    EVP_PKEY_free(key);
    return Hex(raw, length);
  }
  static std::string Sign(const std::string& body) {
    EVP_PKEY* key = PrivateKey();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char signature[64];
    size_t length = sizeof(signature);
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(body.data()), body.size());
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return Hex(signature, length);
  }
  // The signature of the client-held HMAC key the purchase servers used before.
  static std::string SignWithOldKey(const std::string& body) {
    static const char kOldKey[] = "c3a1e0b8-inapp-crm-answer-key-2519";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), kOldKey, static_cast<int>(sizeof(kOldKey) - 1),
         reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest, &length);
    return Hex(digest, length);
  }

  void SetPolicy(Policy policy) { policy_ = policy; }
  std::vector<std::string> Bodies() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bodies_;
  }
  // Whether a check was read and is being held without its answer (kSilent, kTrickle).
  bool IsHolding() const { return holding_; }
  // Whether the client closed the connection it held.
  bool HeldConnectionClosed() const { return heldClosed_; }

 private:
  static EVP_PKEY* PrivateKey() {
    static const unsigned char kSeed[32] = {0x2a, 0x5d, 0x42, 0x9b, 0x25, 0xad, 0x0f, 0x86, 0x96, 0x8c, 0xda,
                                            0x26, 0x5e, 0x15, 0xfa, 0xd4, 0x77, 0x99, 0x12, 0x93, 0x9a, 0xb3,
                                            0x90, 0xd1, 0xff, 0x8c, 0xc8, 0x21, 0x32, 0x80, 0xa5, 0x0a};
    return EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, kSeed, sizeof(kSeed));
  }
  static std::string Hex(const unsigned char* bytes, size_t length) {
    std::string hex;
    char pair[3];
    for (size_t i = 0; i < length; ++i) {
      std::snprintf(pair, sizeof(pair), "%02x", bytes[i]);
      hex += pair;
    }
    return hex;
  }
  static std::string FormField(const std::string& body, const std::string& name) {
    const std::string key = name + "=";
    size_t start = 0;
    while (start < body.size()) {
      size_t end = body.find('&', start);
      if (end == std::string::npos) end = body.size();
      if (body.compare(start, key.size(), key) == 0) {
        std::string decoded;
        zkwebtools::UrlDecode(body.substr(start + key.size(), end - start - key.size()), decoded);
        return decoded;
      }
      start = end + 1;
    }
    return std::string();
  }

  // Holds the connection until the server stops or the client closes it, trickling when asked.
  void Hold(int client, bool trickle) {
    holding_ = true;
    while (!stopping_) {
      pollfd watch{client, POLLIN, 0};
      if (::poll(&watch, 1, 50) > 0) {
        char byte;
        if (::recv(client, &byte, 1, MSG_DONTWAIT) == 0) {
          heldClosed_ = true;
          break;
        }
      }
      if (trickle && ::send(client, "x", 1, MSG_NOSIGNAL) < 0) {
        heldClosed_ = true;
        break;
      }
    }
    holding_ = false;
  }

  void Serve() {
    while (!stopping_) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[4096];
      size_t headerEnd = std::string::npos;
      size_t wanted = 0;
      while (true) {
        const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
        if (headerEnd == std::string::npos && (headerEnd = request.find("\r\n\r\n")) != std::string::npos) {
          const size_t field = request.find("Content-Length:");
          wanted = field != std::string::npos && field < headerEnd ? std::stoul(request.substr(field + 15)) : 0;
        }
        if (headerEnd != std::string::npos && request.size() >= headerEnd + 4 + wanted) break;
      }
      const std::string body = headerEnd != std::string::npos ? request.substr(headerEnd + 4) : std::string();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        bodies_.push_back(body);
      }
      const Policy policy = policy_;
      if (policy == Policy::kSilent) {
        Hold(client, false);
        ::close(client);
        continue;
      }
      const std::string transaction =
          policy == Policy::kOtherTransaction ? "0000000000000000ffff" : FormField(body, "transaction_id");
      const std::string product = policy == Policy::kOtherProduct ? "com.vexmoor.cash5000" : FormField(body, "content_id");
      const std::string receipt = ReceiptDigest(policy == Policy::kOtherReceipt ? "another receipt" : FormField(body, "receipt"));
      const std::string nonce = policy == Policy::kOtherNonce ? std::string(32, '0') : FormField(body, "nonce");
      // The answer signs what the check asked: its transaction, product, receipt and nonce.
      const std::string answer = std::string("{\"status\":") + (policy == Policy::kRefuse ? "17" : "0") +
                                 ",\"transaction_id\":\"" + transaction + "\",\"content_id\":\"" + product +
                                 "\",\"receipt_sha256\":\"" + receipt + "\",\"nonce\":\"" + nonce + "\"}";
      std::string signature = Sign(answer);
      if (policy == Policy::kForge) signature = std::string(128, 'a');
      if (policy == Policy::kOldKey) signature = SignWithOldKey(answer);
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" +
                               std::string(kSignatureHeader) + ": " + signature +
                               "\r\nContent-Length: " + std::to_string(answer.size() + 1000000) +
                               "\r\nConnection: close\r\n\r\n";
      if (policy == Policy::kTrickle) {
        ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
        Hold(client, true);
        ::close(client);
        continue;
      }
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + std::string(kSignatureHeader) +
                                ": " + signature + "\r\nContent-Length: " + std::to_string(answer.size()) +
                                "\r\nConnection: close\r\n\r\n" + answer;
      ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> holding_{false};
  std::atomic<bool> heldClosed_{false};
  std::atomic<Policy> policy_{Policy::kValid};
  std::mutex mutex_;
  std::vector<std::string> bodies_;
  std::thread thread_;
};

}  // namespace iap::testing
