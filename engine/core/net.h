#pragma once

// The development tools' socket layer: IPv4 TCP listening and connecting, connections whose
// receive and send are bounded in time, and one message framing (32-bit payload length, 32-bit
// type, payload; little-endian).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/interned_string.h"

namespace kovo::net {

// Address development servers listen on unless a setting names another one.
inline constexpr const char* kLoopbackAddress = "127.0.0.1";

// Called once before the first socket, and at shutdown; nothing to do on this platform.
int SocketStartup();
void SocketCleanup();

// Dotted IPv4 address of the interface "en0", found once and kept; "" when there is none.
const char* GetWifiAddress();

// A connected, non-blocking socket. A failed or timed-out transfer closes it (the framing would be
// out of step), as does the peer closing it; IsOpen then tells.
class TcpConnection {
 public:
  // Takes over a connected descriptor.
  explicit TcpConnection(int descriptor);
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Readable now (data waiting, or the peer closed); a failure records the error and gives false.
  bool IsReadable();
  // Receives exactly count bytes unless the peer closes, an error occurs or timeoutSeconds pass in
  // all; returns the bytes received. Anything short of count closes the connection.
  size_t Receive(void* buffer, size_t count, float timeoutSeconds);
  // The same with a deadline in monotonic microseconds (GetTickUs), shared by several receives.
  size_t ReceiveBefore(void* buffer, size_t count, uint64_t deadlineUs);
  // Receives what is waiting, up to count bytes, without waiting: the bytes received, 0 when
  // nothing waits. The peer closing or an error closes the connection (IsOpen tells).
  size_t ReceiveAvailable(void* buffer, size_t count);
  // Sends all count bytes within timeoutSeconds; returns the bytes sent. A shortfall closes the
  // connection. A peer that has gone never raises SIGPIPE.
  size_t Send(const void* data, size_t count, float timeoutSeconds);
  // Waits until something can be received (or the peer closed) or the deadline (monotonic
  // microseconds) passes; false at the deadline or on a failure (recorded).
  bool WaitReadable(uint64_t deadlineUs);
  // Closes the socket now; idempotent.
  void Close();
  // Records the error and closes (a transfer given up: the framing is out of step).
  void Abandon(int error);

  bool IsOpen() const { return descriptor_ >= 0; }
  // The last socket error recorded (errno value; ETIMEDOUT for a timeout), 0 for none.
  int GetError() const { return error_; }
  bool IsOk() const { return error_ == 0; }
  int GetDescriptor() const { return descriptor_; }

 private:
  int descriptor_;
  int error_ = 0;
};

// A listening socket, also used to connect out.
class TcpListener {
 public:
  TcpListener() = default;
  ~TcpListener() { Close(); }
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Listens on the port of the given dotted IPv4 address (port 0 picks a free port). False, with
  // no socket left open, on any failure, an unparsable address included.
  bool Listen(uint32_t port, const char* bindAddress = kLoopbackAddress);
  // One waiting connection, without waiting; null when nobody waits or on an error.
  std::unique_ptr<TcpConnection> Accept();
  // Somebody waits to be accepted (looked at without waiting).
  bool HasWaitingConnection() const;
  // Connects out (blocking) to a host name or dotted address; null on failure.
  std::unique_ptr<TcpConnection> Connect(const char* host, uint32_t port);
  void Close();

  bool IsListening() const { return descriptor_ >= 0; }
  int GetDescriptor() const { return descriptor_; }
  uint32_t GetPort() const { return port_; }
  // The port actually bound (differs from GetPort after listening on port 0); 0 when not listening.
  uint32_t GetBoundPort() const;
  static bool GetHostName(char* buffer, size_t size);
  // Copies GetWifiAddress into a buffer of at least 256 bytes; false when it is empty.
  static bool GetLocalAddress(char* buffer);

 private:
  uint32_t port_ = 0;
  int descriptor_ = -1;
};

// Builds one framed message: Begin(type), the payload, Send. Messages up to 4096 bytes use no heap.
class MessageWriter {
 public:
  static constexpr size_t kHeaderSize = 8;
  static constexpr float kSendTimeoutSeconds = 1.0f;

  MessageWriter();
  ~MessageWriter();
  MessageWriter(const MessageWriter&) = delete;
  MessageWriter& operator=(const MessageWriter&) = delete;

  // Starts a new message of the type (writes the 8 header bytes).
  void Begin(uint32_t type);
  // Appends bytes at the end; false when the message would outgrow a 32-bit length.
  bool Append(const void* bytes, size_t count);
  bool AppendU8(uint8_t value) { return Append(&value, 1); }
  bool AppendU32(uint32_t value);
  bool AppendU64(uint64_t value);
  bool AppendFloat(float value);
  // 16-bit length and the bytes; false for a text longer than 65535 bytes.
  bool AppendString(const String& text);
  bool AppendString(const char* text, size_t length);
  // The file host's request form: 32-bit count of the bytes plus one, the bytes, a zero byte.
  bool AppendString32(const String& text);
  bool AppendString32(const char* text, size_t length);
  // Fills in the length and sends the whole message within one second; the bytes sent. Nothing is
  // sent for a message without its header.
  size_t Send(TcpConnection& connection);

  size_t GetSize() const { return size_; }
  const uint8_t* GetData() const { return data_; }

 private:
  static constexpr size_t kInlineCapacity = 4096;
  bool Reserve(size_t needed);

  uint8_t inline_[kInlineCapacity];
  uint8_t* data_ = inline_;
  size_t capacity_ = kInlineCapacity;
  size_t size_ = 0;
};

// Reads framed messages and hands a payload out value by value. A payload above the size limit,
// a short message and a read past the payload's end each close the connection; the connection a
// message came from must stay alive while its payload is read.
//
// ReadAvailable never waits: what has arrived of a message stays in the reader's buffer until the
// next call, so one reader per peer serves any number of peers from one thread. Memory for a
// payload grows with the bytes received (to at most four times them), not with the length the
// peer announces.
class MessageReader {
 public:
  static constexpr uint32_t kDefaultMaxPayload = 64u << 20;
  // Read results besides the payload size.
  static constexpr int64_t kPending = 0;
  static constexpr int64_t kEmptyPayload = 4;
  static constexpr int64_t kShortLength = -1;
  static constexpr int64_t kShortType = -2;
  static constexpr int64_t kTooLarge = -3;
  static constexpr int64_t kShortPayload = -4;
  // Bytes one ReadAvailable takes at most, so that a peer that never stops sending cannot hold
  // the thread.
  static constexpr size_t kDefaultReadBudget = 4u << 20;

  explicit MessageReader(uint32_t maxPayload = kDefaultMaxPayload);
  ~MessageReader();
  MessageReader(const MessageReader&) = delete;
  MessageReader& operator=(const MessageReader&) = delete;

  // Reads the next message within timeoutSeconds for the whole of it (length, type and payload),
  // waiting for it: the payload size, kEmptyPayload for an empty payload, or a negative result
  // (and a closed connection) on failure. A message begun by ReadAvailable is dropped first.
  int64_t Read(TcpConnection& connection, float timeoutSeconds);
  // The same until a deadline in monotonic microseconds, continuing a message begun before.
  int64_t ReadBefore(TcpConnection& connection, uint64_t deadlineUs);
  // Takes what the connection holds of the next message, up to budget bytes, without waiting:
  // the payload size (kEmptyPayload for an empty payload) once the message is complete, kPending
  // while it is not, or a negative result (and a closed connection) on failure. nowUs is the
  // time the first bytes of a message are stamped with.
  int64_t ReadAvailable(TcpConnection& connection, uint64_t nowUs, size_t budget = kDefaultReadBudget);
  // Bytes of a message not yet complete have arrived.
  bool InMessage() const { return !complete_ && headerBytes_ != 0; }
  // The message in progress began timeoutUs or more before nowUs.
  bool IsLate(uint64_t nowUs, uint64_t timeoutUs) const {
    return InMessage() && nowUs - messageStartUs_ >= timeoutUs;
  }
  // Forgets a message in progress (the connection's framing is then out of step).
  void Restart();

  uint32_t GetLength() const { return length_; }
  uint32_t GetType() const { return type_; }
  size_t GetRemaining() const { return end_ - cursor_; }
  // The payload of the last complete message.
  const uint8_t* GetPayload() const { return data_; }

  // Copy from the payload and advance. A read past the end fails, leaves the output untouched,
  // marks the reader failed and closes the connection the message came from.
  bool ReadBytes(void* destination, size_t count);
  bool ReadU8(uint8_t& value);
  bool ReadU16(uint16_t& value);
  bool ReadU32(uint32_t& value);
  bool ReadU64(uint64_t& value);
  bool ReadFloat(float& value);
  // 16-bit length and the bytes.
  bool ReadString(String& value);
  // The file host's reply form: 32-bit byte count and the bytes, no terminator. The bytes come as
  // they are (a zero byte included) for the caller to judge.
  bool ReadString32(std::string& value);
  // A read went past the end of the current payload.
  bool HasFailed() const { return failed_; }

 private:
  static constexpr size_t kInlineCapacity = 1024;
  // Keeps the first kept bytes when it grows.
  bool Reserve(size_t needed, size_t kept);
  int64_t Fail(TcpConnection& connection, int64_t result);
  // A read past the end: marks the reader failed and closes the message's connection; false.
  bool FailRead();
  // The failure of a message cut short where it stands.
  int64_t ShortResult() const;

  uint32_t maxPayload_;
  uint32_t length_ = 0;
  uint32_t type_ = 0;
  uint8_t inline_[kInlineCapacity];
  uint8_t* data_ = inline_;
  size_t capacity_ = kInlineCapacity;
  size_t cursor_ = 0;
  size_t end_ = 0;
  bool failed_ = false;
  TcpConnection* connection_ = nullptr;
  // The message being received.
  uint8_t header_[8] = {};
  size_t headerBytes_ = 0;
  size_t payloadBytes_ = 0;
  uint64_t messageStartUs_ = 0;
  bool complete_ = false;
};

// Serves framed messages from many peers on one thread without ever blocking on one of them: a
// poll over the listener and every connection, each connection with its own MessageReader for the
// message it is receiving. A message must be complete within the timeout from its first byte; a
// peer that misses it, sends a payload above the limit or fails is dropped. An idle peer (no
// message begun) stays connected. The editor link serves through it.
class MessageServer {
 public:
  // Monotonic microseconds; GetTickUs unless a test gives another clock.
  using Clock = uint64_t (*)();
  static constexpr float kDefaultMessageTimeoutSeconds = 5.0f;
  static constexpr size_t kMaxPeers = 64;

  struct Message {
    uint64_t peer = 0;  // as GetConnection knows it
    uint32_t type = 0;
    std::vector<uint8_t> payload;
  };

  explicit MessageServer(uint32_t maxPayload = MessageReader::kDefaultMaxPayload,
                         float messageTimeoutSeconds = kDefaultMessageTimeoutSeconds, Clock clock = nullptr);
  ~MessageServer();
  MessageServer(const MessageServer&) = delete;
  MessageServer& operator=(const MessageServer&) = delete;

  // As TcpListener::Listen.
  bool Listen(uint32_t port, const char* bindAddress = kLoopbackAddress);
  uint32_t GetBoundPort() const { return listener_.GetBoundPort(); }
  // Waits at most waitMs for any peer (0: not at all), accepts waiting peers (beyond kMaxPeers
  // they are closed at once), reads what each peer has sent without waiting on any of them, drops
  // the peers whose message is late, and appends the completed messages to received in the order
  // they completed.
  void Poll(int waitMs, std::vector<Message>* received);
  // The connection of a peer (to reply through), null once it is gone.
  TcpConnection* GetConnection(uint64_t peer);
  void Drop(uint64_t peer);
  size_t GetPeerCount() const { return peers_.size(); }
  void Close();

 private:
  struct Peer;
  // Reads what waits on the peer's connection; false when the peer is to be dropped.
  bool ReadFrom(Peer& peer, std::vector<Message>* received);

  TcpListener listener_;
  std::vector<std::unique_ptr<Peer>> peers_;
  uint64_t nextPeer_ = 1;
  uint32_t maxPayload_;
  uint64_t timeoutUs_;
  Clock clock_;
};

}  // namespace kovo::net
