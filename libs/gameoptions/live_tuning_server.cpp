/*
 * Listens on a port and takes one client at a time through accept, read and reply, without
 * blocking on the read side. Poll accepts and passes on to Receive, which gathers bytes until the
 * terminator, the end of the stream, the size limit or the timeout. A finished packet sets
 * kStatePacketReceived, and Poll then does nothing until Reply is called. Reply closes the client,
 * clears the text and makes the server idle again, so each connection carries a single packet.
 */
#include "libs/gameoptions/live_tuning_server.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/clock.h"

namespace gameoptions {

namespace {
constexpr char kTerminator[] = "\n\n\n";
// Counted without the closing zero byte of the array, for which sizeof would give 4.
constexpr size_t kTerminatorSize = 3;
constexpr float kReplySendSeconds = 0.05f;
}  // namespace

LiveTuningServer::LiveTuningServer(uint32_t port, const char* bindAddress, Clock clock)
    : port_(port),
      bindAddress_(bindAddress != nullptr ? bindAddress : kovo::net::kLoopbackAddress),
      clock_(clock != nullptr ? clock : &kovo::GetTickUs) {
  StartListening();
}

LiveTuningServer::~LiveTuningServer() {
  client_.reset();
  listener_.Close();
}

// The state becomes idle even when the bind fails, so Poll still runs and then reports
// kStatusSelectFailed.
bool LiveTuningServer::StartListening() {
  const bool listening = listener_.Listen(port_, bindAddress_.c_str());
  if (!listening) {
    std::printf("[GODEBUG] Unable to bind on port %u! Please make sure it's free!\n", port_);
    status_ = kStatusBindFailed;
  } else {
    std::printf("[GODEBUG] Horray! Server Started on %u.\n", listener_.GetBoundPort());
  }
  state_ = kStateIdle;
  return listening;
}

void LiveTuningServer::Poll() {
  if (state_ != kStateIdle) return;
  if (client_ == nullptr) {
    if (!listener_.IsListening()) {
      std::printf("[GODEBUG] Selecting the listen socket failed!\n");
      status_ = kStatusSelectFailed;
      return;
    }
    if (!listener_.HasWaitingConnection()) {
      status_ = kStatusNoClient;
      return;
    }
    std::printf("[GODEBUG] Found client... ");
    client_ = listener_.Accept();
    if (client_ == nullptr) {
      std::printf("[GODEBUG] Accepting connection failed: %i\n", errno);
      status_ = kStatusAcceptFailed;
      return;
    }
    std::printf("[GODEBUG] Client accepted.\n");
    // The timeout counts from here and not from the last byte, so a client that sends slowly gains
    // no extra time.
    acceptedUs_ = clock_();
    received_.clear();
  }
  // A client accepted just now is read in the same frame.
  Receive();
}

void LiveTuningServer::Receive() {
  char buffer[4096];
  size_t readThisFrame = 0;
  // The budget is tested before each read: sixteen full buffers of 4096 bytes reach 65536 and end
  // this frame's reading. The rest waits for the next Poll.
  while (readThisFrame < kReadBudgetPerFrame && client_->IsOpen()) {
    const size_t count = client_->ReceiveAvailable(buffer, sizeof buffer);
    if (count == 0) break;
    readThisFrame += count;
    // The terminator may straddle the previous read: search from just before the new bytes.
    const size_t searchFrom = received_.size() >= kTerminatorSize - 1 ? received_.size() - (kTerminatorSize - 1) : 0;
    received_.append(buffer, count);
    // With "ab" and two line feeds held, the size is 4 and the search starts at 2. When the third
    // line feed arrives the terminator is found at 2, leaving "ab". Starting near the new bytes
    // also avoids scanning a large packet again on each read.
    const size_t end = received_.find(kTerminator, searchFrom, kTerminatorSize);
    if (end != std::string::npos && end <= kMaxPacketBytes) {
      // Cuts the terminator and whatever followed it.
      received_.resize(end);
      std::printf("[GODEBUG] Packet received: __%s__\n", received_.c_str());
      std::printf("[GODEBUG] Receiving ended.\n");
      state_ = kStatePacketReceived;
      return;
    }
    // The margin lets a packet of exactly kMaxPacketBytes arrive with its terminator. A terminator
    // found beyond the limit also ends here, because the text is then at least one byte over this
    // bound.
    if (received_.size() > kMaxPacketBytes + kTerminatorSize) {
      std::printf("[GODEBUG] Packet over %zu bytes, client dropped.\n", kMaxPacketBytes);
      Reply(1, "The packet is too large.");
      return;
    }
  }
  if (!client_->IsOpen()) {
    // The end of the stream ends the packet: what came is handled as it is.
    if (client_->GetError() != 0) std::printf("[GODEBUG] Client socket recv errno: %i\n", client_->GetError());
    if (received_.empty()) {
      std::printf("[GODEBUG] No data was received.\n");
      Reply(1, "No data was received.");
      return;
    }
    std::printf("[GODEBUG] Receiving ended.\n");
    state_ = kStatePacketReceived;
    return;
  }
  // Tested after the reads, so a packet completed in this frame is accepted even when the time is
  // up.
  if (clock_() - acceptedUs_ >= kPacketTimeoutUs) {
    std::printf("[GODEBUG] No complete packet within %llu s, client dropped.\n",
                static_cast<unsigned long long>(kPacketTimeoutUs / 1'000'000));
    Reply(1, received_.empty() ? "No data was received." : "The packet was not complete in time.");
  }
}

// Clears the text that ReceivedText refers to, so a caller must be done with the packet first.
// Without a client it only resets the text and the state.
void LiveTuningServer::Reply(int32_t code, const std::string& message) {
  if (client_ != nullptr) {
    const std::string reply = std::to_string(code) + ": " + message;
    // A peer that has closed may refuse the send; the connection goes all the same.
    if (client_->IsOpen()) client_->Send(reply.data(), reply.size(), kReplySendSeconds);
    client_.reset();
    std::printf("[GODEBUG] Client disconnected.\n");
  }
  received_.clear();
  state_ = kStateIdle;
}

}  // namespace gameoptions
