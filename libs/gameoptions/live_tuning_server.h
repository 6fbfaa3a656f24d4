#pragma once

// The live tuning port: a desktop tool connects, sends one JSON packet ended by three line feeds,
// is answered "code: message" and closed. Served on the game thread without ever waiting: each
// frame accepts at most one client and reads a bounded amount of what it has sent.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/net.h"

namespace gameoptions {

class LiveTuningServer {
 public:
  using Clock = uint64_t (*)();  // monotonic microseconds

  static constexpr uint32_t kDefaultPort = 7951;
  static constexpr int32_t kStateBeforeListening = 0;
  static constexpr int32_t kStateIdle = 1;
  static constexpr int32_t kStatePacketReceived = 2;
  // Status codes.
  static constexpr int32_t kStatusNone = -1;
  static constexpr int32_t kStatusBindFailed = 1009;
  // The listening socket cannot be checked for a waiting client (it never started listening).
  static constexpr int32_t kStatusSelectFailed = 1010;
  static constexpr int32_t kStatusAcceptFailed = 1011;
  static constexpr int32_t kStatusNoClient = 1013;
  // Bounds of one client: its packet's size, the time from its accept to the terminator, and
  // the bytes read from it in one frame.
  static constexpr size_t kMaxPacketBytes = 1u << 20;
  static constexpr uint64_t kPacketTimeoutUs = 5'000'000;
  static constexpr size_t kReadBudgetPerFrame = 64u << 10;

  // Listens at once on the address (loopback unless a setting names another) and port; port 0
  // picks a free one (GetBoundPort). A null clock is the steady clock.
  LiveTuningServer(uint32_t port, const char* bindAddress = kovo::net::kLoopbackAddress, Clock clock = nullptr);
  virtual ~LiveTuningServer();
  LiveTuningServer(const LiveTuningServer&) = delete;
  LiveTuningServer& operator=(const LiveTuningServer&) = delete;

  bool StartListening();
  // Once a frame in the idle state: accepts a waiting client when none is being read, else reads
  // what the current one has sent. State 2 once a whole packet is in (ReceivedText). A client
  // that closes without data, sends more than kMaxPacketBytes or is not done within
  // kPacketTimeoutUs is answered with code 1 and closed here.
  void Poll();
  // Sends "code: message", closes the client and returns to the idle state.
  void Reply(int32_t code, const std::string& message);

  int32_t GetState() const { return state_; }
  int32_t GetStatus() const { return status_; }
  // The packet without its terminator (valid in state 2).
  const std::string& ReceivedText() const { return received_; }
  bool HasClient() const { return client_ != nullptr; }
  uint32_t GetBoundPort() const { return listener_.GetBoundPort(); }

 private:
  // Reads at most kReadBudgetPerFrame bytes; true when the packet is complete or the client done.
  void Receive();

  uint32_t port_;
  std::string bindAddress_;
  Clock clock_;
  kovo::net::TcpListener listener_;
  std::unique_ptr<kovo::net::TcpConnection> client_;
  uint64_t acceptedUs_ = 0;
  int32_t state_ = kStateBeforeListening;
  int32_t status_ = kStatusNone;
  std::string received_;
};

}  // namespace gameoptions
