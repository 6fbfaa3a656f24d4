#pragma once

// A purchase server on an ephemeral loopback port for tests: it answers each "verify_transaction"
// with the status its policy gives (0 valid), signed as the purchase servers sign, or with a
// forged signature, and records the form bodies it was sent. One connection at a time.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libs/in_app_purchase/source/purchase_server.h"
#include "libs/zkwebtools/encoding.h"

namespace iap::testing {

class LoopbackPurchaseServer {
 public:
  enum class Policy { kValid, kRefuse, kForge };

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
  void SetPolicy(Policy policy) { policy_ = policy; }
  std::vector<std::string> Bodies() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bodies_;
  }

 private:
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
      const std::string answer = std::string("{\"status\":") + (policy_ == Policy::kRefuse ? "17" : "0") +
                                 ",\"transaction_id\":\"" + FormField(body, "transaction_id") + "\"}";
      const std::string signature = policy_ == Policy::kForge ? std::string(64, 'a') : SignPurchaseAnswer(answer);
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + std::string(kHashHeader) +
                                ": " + signature + "\r\nContent-Length: " + std::to_string(answer.size()) +
                                "\r\nConnection: close\r\n\r\n" + answer;
      ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<Policy> policy_{Policy::kValid};
  std::mutex mutex_;
  std::vector<std::string> bodies_;
  std::thread thread_;
};

}  // namespace iap::testing
