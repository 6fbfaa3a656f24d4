/*
 * Moves length-prefixed messages over non-blocking IPv4 TCP sockets and serves many peers from one
 * thread. TcpListener yields TcpConnection objects that own their descriptors; MessageWriter
 * builds a message in one buffer, and MessageReader gathers one from whatever pieces the socket
 * delivers. MessageServer::Poll ties these together: it polls the listener and the peers, lets
 * each ready peer's reader continue where it stopped, accepts newcomers, and only then removes
 * failed or late peers. Timed transfers turn their timeout into one monotonic deadline and wait
 * through WaitFor.
 */
#include "engine/core/net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "engine/core/clock.h"
#include "engine/core/memory.h"

namespace kovo::net {
namespace {

constexpr int kListenBacklog = 128;
// The largest length the two-byte prefix of AppendString can express.
constexpr size_t kMaxStringLength = 0xFFFF;
// Counts the header too, so the payload length that Send computes from size_ fits its 32-bit
// field.
constexpr size_t kMaxMessageSize = static_cast<size_t>(UINT32_MAX);
constexpr const char* kWifiInterface = "en0";

// Reads the current flags first, so that setting O_NONBLOCK leaves the others as they were.
bool SetNonBlocking(int descriptor) {
  int flags = fcntl(descriptor, F_GETFL, 0);
  return flags >= 0 && fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Milliseconds left until the deadline (monotonic microseconds), at least 0.
int MsLeft(uint64_t deadlineUs) {
  uint64_t now = GetTickUs();
  if (now >= deadlineUs) return 0;
  // Rounds up: 1500 us left gives 2 ms. Rounding down would turn the last fraction of a
  // millisecond into zero-length polls that spin until the deadline.
  uint64_t left = (deadlineUs - now + 999) / 1000;
  // Clamped because poll takes an int and reads a negative one as "wait forever".
  return static_cast<int>(std::min<uint64_t>(left, INT32_MAX));
}

uint64_t DeadlineOf(float timeoutSeconds) {
  // A zero, negative or NaN timeout fails the comparison and gives a deadline of now. The cap of
  // 1e15 us on the next line keeps the conversion to an integer in range.
  double us = timeoutSeconds > 0.0f ? static_cast<double>(timeoutSeconds) * 1e6 : 0.0;
  return GetTickUs() + static_cast<uint64_t>(std::min(us, 1e15));
}

// Waits until the descriptor is ready for the events or the deadline passes. 1 ready, 0 timed
// out, -1 failure (errno set).
int WaitFor(int descriptor, short events, uint64_t deadlineUs) {
  for (;;) {
    pollfd entry{descriptor, events, 0};
    // The time left is worked out again on each pass, so interruptions do not extend the wait. A
    // deadline already past still gets one poll without waiting, and a descriptor that is ready
    // then counts as ready.
    int result = poll(&entry, 1, MsLeft(deadlineUs));
    // An error or hang-up also makes poll return a positive count; the recv or send that follows
    // reports what happened.
    if (result > 0) return 1;
    if (result == 0) {
      // A wait shortened by the clamp in MsLeft can end before the deadline, so the clock decides,
      // not poll.
      if (MsLeft(deadlineUs) == 0) return 0;
      continue;
    }
    if (errno != EINTR) return -1;
  }
}

uint32_t LoadU32(const uint8_t* bytes) {
  // Least significant byte first: 01 02 00 00 gives 513. The top byte is widened to unsigned
  // before the shift because it would otherwise reach the sign bit of an int.
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

char g_wifiAddress[256];

}  // namespace

int SocketStartup() { return 1; }

void SocketCleanup() {}

const char* GetWifiAddress() {
  // Looked up once; the static's initialisation also keeps two first callers apart.
  static const bool known = [] {
    g_wifiAddress[0] = '\0';
    ifaddrs* list = nullptr;
    // A failed lookup is remembered as well: the address stays empty for the rest of the process.
    if (getifaddrs(&list) != 0) return true;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
      // An interface may be listed without an address, so the pointer is tested before its family
      // is read.
      if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
      if (entry->ifa_name == nullptr || std::strcmp(entry->ifa_name, kWifiInterface) != 0) continue;
      const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
      // The loop goes on after a match, so with several IPv4 addresses on the interface the last
      // one listed is kept.
      inet_ntop(AF_INET, &address->sin_addr, g_wifiAddress, sizeof(g_wifiAddress));
    }
    freeifaddrs(list);
    return true;
  }();
  (void)known;
  return g_wifiAddress;
}

// Connections.

TcpConnection::TcpConnection(int descriptor) : descriptor_(descriptor) {}

TcpConnection::~TcpConnection() { Close(); }

void TcpConnection::Close() {
  if (descriptor_ < 0) return;
  close(descriptor_);
  // Marks the connection closed. A second close of the same number could hit a descriptor the
  // system has since given to something else.
  descriptor_ = -1;
}

bool TcpConnection::IsReadable() {
  if (descriptor_ < 0) return false;
  pollfd entry{descriptor_, POLLIN, 0};
  int result = poll(&entry, 1, 0);
  if (result < 0) {
    error_ = errno;
    return false;
  }
  // A hang-up or error counts as readable, so that the caller goes on to receive and learns of it
  // there.
  return result > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

size_t TcpConnection::Receive(void* buffer, size_t count, float timeoutSeconds) {
  return ReceiveBefore(buffer, count, DeadlineOf(timeoutSeconds));
}

size_t TcpConnection::ReceiveAvailable(void* buffer, size_t count) {
  // A recv of zero bytes returns 0, which the code below would take for the peer closing.
  if (descriptor_ < 0 || count == 0) return 0;
  for (;;) {
    ssize_t got = recv(descriptor_, buffer, count, 0);
    if (got > 0) return static_cast<size_t>(got);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    // An orderly close by the peer is recorded as ECONNRESET, so IsOk is false afterwards.
    // ReceiveBefore differs: there a close leaves the error as it was.
    error_ = got == 0 ? ECONNRESET : errno;  // the peer closed, or an error
    Close();
    return 0;
  }
}

size_t TcpConnection::ReceiveBefore(void* buffer, size_t count, uint64_t deadline) {
  if (descriptor_ < 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t total = 0;
  while (total < count) {
    // Tries the socket first and waits only when it is empty, so data already there costs no poll.
    ssize_t got = recv(descriptor_, out + total, count - total, 0);
    if (got > 0) {
      total += static_cast<size_t>(got);
      continue;
    }
    if (got == 0) break;  // the peer closed
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      error_ = errno;
      break;
    }
    // The whole receive is bounded, not each wait: a peer trickling bytes cannot hold us longer.
    int ready = WaitFor(descriptor_, POLLIN, deadline);
    if (ready <= 0) {
      error_ = ready == 0 ? ETIMEDOUT : errno;
      break;
    }
  }
  if (total < count) Close();
  return total;
}

// Leaves the connection open at the deadline; the caller decides whether to give it up, as
// ReadBefore does with Abandon.
bool TcpConnection::WaitReadable(uint64_t deadlineUs) {
  if (descriptor_ < 0) return false;
  const int ready = WaitFor(descriptor_, POLLIN, deadlineUs);
  if (ready < 0) error_ = errno;
  return ready > 0;
}

void TcpConnection::Abandon(int error) {
  error_ = error;
  Close();
}

size_t TcpConnection::Send(const void* data, size_t count, float timeoutSeconds) {
  if (descriptor_ < 0) return 0;
  const auto* in = static_cast<const uint8_t*>(data);
  // Taken once before the loop, so the time covers all partial sends together.
  const uint64_t deadline = DeadlineOf(timeoutSeconds);
  size_t total = 0;
  while (total < count) {
    ssize_t sent = send(descriptor_, in + total, count - total, MSG_NOSIGNAL);
    if (sent > 0) {
      total += static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      error_ = errno;
      break;
    }
    // Reached when the socket's send buffer is full, which lasts until the peer has taken some
    // data.
    int ready = WaitFor(descriptor_, POLLOUT, deadline);
    if (ready <= 0) {
      error_ = ready == 0 ? ETIMEDOUT : errno;
      break;
    }
  }
  // Half a message on the wire puts the framing out of step: the connection cannot be used again.
  if (total < count) Close();
  return total;
}

// Listening and connecting.

bool TcpListener::Listen(uint32_t port, const char* bindAddress) {
  Close();
  // Stored before validation, so GetPort reports the requested port even when listening fails.
  port_ = port;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  // The range test matters because the cast to 16 bits would wrap: 65616 would become port 80.
  if (port > 0xFFFF || bindAddress == nullptr || inet_pton(AF_INET, bindAddress, &address.sin_addr) != 1) return false;

  int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) return false;
  // Lets a restarted server bind again while connections of its predecessor linger in TIME_WAIT.
  int reuse = 1;
  // The listener must be non-blocking: MessageServer::Poll calls Accept until it gives null, and a
  // blocking accept would hang there once the queue is empty.
  bool ok = setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) == 0 &&
            bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
            listen(descriptor, kListenBacklog) == 0 && SetNonBlocking(descriptor);
  if (!ok) {
    close(descriptor);
    return false;
  }
  // Assigned only after every step has worked, so IsListening never reports a half-prepared
  // socket.
  descriptor_ = descriptor;
  return true;
}

std::unique_ptr<TcpConnection> TcpListener::Accept() {
  if (descriptor_ < 0) return nullptr;
  // The flags are given here because on Linux an accepted socket does not inherit them from the
  // listener.
  int descriptor = accept4(descriptor_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (descriptor < 0) return nullptr;
  return std::make_unique<TcpConnection>(descriptor);
}

bool TcpListener::HasWaitingConnection() const {
  if (descriptor_ < 0) return false;
  pollfd entry{descriptor_, POLLIN, 0};
  return poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN) != 0;
}

std::unique_ptr<TcpConnection> TcpListener::Connect(const char* host, uint32_t port) {
  if (host == nullptr || port > 0xFFFF) return nullptr;
  // Overwrites the port that GetPort returns, although a listening socket held by this object
  // stays as it is.
  port_ = port;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (getaddrinfo(host, nullptr, &hints, &found) == 0 && found != nullptr) {
    // Uses the first address found. The AF_INET hint is what makes the cast to sockaddr_in valid.
    address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
  } else if (inet_pton(AF_INET, host, &address.sin_addr) != 1) {
    return nullptr;
  }
  address.sin_port = htons(static_cast<uint16_t>(port));

  int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) return nullptr;
  int result;
  do {
    result = connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  } while (result != 0 && errno == EINTR);
  // Made non-blocking only now, so that connect itself waits for the outcome. No timeout of ours
  // applies to it.
  if (result != 0 || !SetNonBlocking(descriptor)) {
    close(descriptor);
    return nullptr;
  }
  return std::make_unique<TcpConnection>(descriptor);
}

void TcpListener::Close() {
  if (descriptor_ < 0) return;
  close(descriptor_);
  descriptor_ = -1;
}

uint32_t TcpListener::GetBoundPort() const {
  if (descriptor_ < 0) return 0;
  sockaddr_in address{};
  socklen_t length = sizeof(address);
  // Asks the system, since port_ holds 0 when the system was left to pick the port.
  if (getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

bool TcpListener::GetHostName(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0 || gethostname(buffer, size) != 0) return false;
  // gethostname need not terminate a name that it had to cut.
  buffer[size - 1] = '\0';
  return true;
}

bool TcpListener::GetLocalAddress(char* buffer) {
  if (buffer == nullptr) return false;
  std::strcpy(buffer, GetWifiAddress());
  return buffer[0] != '\0';
}

// Writing messages.

MessageWriter::MessageWriter() = default;

MessageWriter::~MessageWriter() {
  if (data_ != inline_) Free(data_);
}

// Grows fourfold or to the need, whichever is larger: from 4096, a need of 5000 gives 16384 and a
// need of 20000 gives 20000. If the allocation fails, the message built so far is untouched.
bool MessageWriter::Reserve(size_t needed) {
  if (needed <= capacity_) return true;
  if (needed > kMaxMessageSize) return false;
  size_t grown = std::max(capacity_ * 4, needed);
  void* block = AllocUninitialized(grown);
  if (block == nullptr) return false;
  std::memcpy(block, data_, size_);
  if (data_ != inline_) Free(data_);
  data_ = static_cast<uint8_t*>(block);
  capacity_ = grown;
  return true;
}

// Writes zero where the length belongs; Send fills it in once the payload is known. A buffer that
// has grown is kept for the next message.
void MessageWriter::Begin(uint32_t type) {
  size_ = 0;
  AppendU32(0);
  AppendU32(type);
}

bool MessageWriter::Append(const void* bytes, size_t count) {
  if (count == 0) return true;
  // Compares with the room left instead of adding first, so a huge count cannot wrap around. size_
  // never exceeds the maximum, so the subtraction cannot either.
  if (count > kMaxMessageSize - size_ || !Reserve(size_ + count)) return false;
  std::memcpy(data_ + size_, bytes, count);
  size_ += count;
  return true;
}

bool MessageWriter::AppendU32(uint32_t value) {
  uint8_t bytes[4];
  // Shifting fixes the byte order whatever the host's: 0x01020304 goes out as 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return Append(bytes, sizeof(bytes));
}

bool MessageWriter::AppendU64(uint64_t value) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return Append(bytes, sizeof(bytes));
}

bool MessageWriter::AppendFloat(float value) {
  uint32_t bits;
  // Copies the bit pattern; a conversion would send the rounded number instead.
  std::memcpy(&bits, &value, sizeof(bits));
  return AppendU32(bits);
}

bool MessageWriter::AppendString(const String& text) { return AppendString(text.c_str(), text.Length()); }

bool MessageWriter::AppendString(const char* text, size_t length) {
  if (length > kMaxStringLength) return false;
  // Low byte first: a length of 300 becomes 2C 01.
  const uint8_t prefix[2] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
  // If the text does not fit, the prefix has already been appended, so after a false result the
  // message must be started again with Begin.
  return Append(prefix, 2) && Append(text, length);
}

bool MessageWriter::AppendString32(const String& text) { return AppendString32(text.c_str(), text.Length()); }

bool MessageWriter::AppendString32(const char* text, size_t length) {
  // Leaves room for the terminator in the count: length + 1 would otherwise wrap to 0. "abc" is
  // sent as count 4, the three letters and a zero byte.
  if (length >= UINT32_MAX) return false;
  const uint8_t terminator = 0;
  return AppendU32(static_cast<uint32_t>(length + 1)) && Append(text, length) && Append(&terminator, 1);
}

size_t MessageWriter::Send(TcpConnection& connection) {
  if (size_ < kHeaderSize) return 0;
  // The header is not counted: a message of 20 bytes in the buffer announces 12.
  const uint32_t length = static_cast<uint32_t>(size_ - kHeaderSize);
  for (int i = 0; i < 4; ++i) data_[i] = static_cast<uint8_t>(length >> (8 * i));
  return connection.Send(data_, size_, kSendTimeoutSeconds);
}

// Reading messages.

MessageReader::MessageReader(uint32_t maxPayload) : maxPayload_(maxPayload) {}

MessageReader::~MessageReader() {
  if (data_ != inline_) Free(data_);
}

// Grows like the writer's buffer, but stops at maxPayload_ unless more is needed. With the default
// limit, a large payload first gets 65536 bytes; once those are full, the need of 131072 raises it
// to 262144.
bool MessageReader::Reserve(size_t needed, size_t kept) {
  if (needed <= capacity_) return true;
  size_t grown = std::max(capacity_ * 4, needed);
  if (grown > maxPayload_) grown = std::max<size_t>(needed, maxPayload_);
  void* block = AllocUninitialized(grown);
  if (block == nullptr) return false;
  if (kept != 0) std::memcpy(block, data_, kept);
  if (data_ != inline_) Free(data_);
  data_ = static_cast<uint8_t*>(block);
  capacity_ = grown;
  return true;
}

// Restart clears the counts that ShortResult looks at, so callers must work out the result before
// calling this.
int64_t MessageReader::Fail(TcpConnection& connection, int64_t result) {
  connection.Close();
  Restart();
  length_ = 0;
  return result;
}

// Leaves length_, type_, failed_ and the buffer alone; only the progress of the message and the
// read position are reset.
void MessageReader::Restart() {
  headerBytes_ = 0;
  payloadBytes_ = 0;
  complete_ = false;
  cursor_ = end_ = 0;
}

// Tells where the message stopped by the bytes held: 3 header bytes give kShortLength, 6 give
// kShortType, and all 8 give kShortPayload.
int64_t MessageReader::ShortResult() const {
  if (headerBytes_ < 4) return kShortLength;
  if (headerBytes_ < sizeof(header_)) return kShortType;
  return kShortPayload;
}

int64_t MessageReader::ReadAvailable(TcpConnection& connection, uint64_t nowUs, size_t budget) {
  // Memory for a payload grows by at least this much at a time, and at most to four times the
  // bytes received.
  constexpr size_t kGrowthStep = 64u << 10;
  // A budget of 0 would ask the socket for nothing and never make progress.
  budget = std::max<size_t>(budget, 1);
  // Kept so that ReadBytes can close this connection if the payload turns out shorter than its
  // reader expects.
  connection_ = &connection;
  if (complete_) Restart();  // the last message was handed out: this is the next one
  failed_ = false;
  size_t taken = 0;
  for (;;) {
    size_t got;
    if (headerBytes_ < sizeof(header_)) {
      // Asks for the missing header bytes only, so the payload stays in the socket until its
      // length has been checked.
      got = connection.ReceiveAvailable(header_ + headerBytes_, sizeof(header_) - headerBytes_);
      // The stamp belongs to the first byte and is not renewed by later ones; IsLate measures from
      // it.
      if (got != 0 && headerBytes_ == 0) messageStartUs_ = nowUs;
      headerBytes_ += got;
      if (headerBytes_ == sizeof(header_)) {
        length_ = LoadU32(header_);
        type_ = LoadU32(header_ + 4);
        // The length comes from the peer: never size a buffer from it beyond the limit.
        if (length_ > maxPayload_) return Fail(connection, kTooLarge);
      }
    } else {
      // Guarantees at least one free byte, as the payload is still incomplete here. A failed
      // allocation is reported as kTooLarge too.
      if (!Reserve(std::min<size_t>(length_, payloadBytes_ + kGrowthStep), payloadBytes_)) {
        return Fail(connection, kTooLarge);
      }
      const size_t room = std::min<size_t>(length_, capacity_) - payloadBytes_;
      got = connection.ReceiveAvailable(data_ + payloadBytes_, std::min(room, budget - taken));
      payloadBytes_ += got;
    }
    taken += got;
    // ReceiveAvailable returns 0 both for an empty socket and for a closed one; only IsOpen tells
    // them apart.
    if (!connection.IsOpen()) return Fail(connection, ShortResult());
    if (headerBytes_ == sizeof(header_) && payloadBytes_ == length_) {
      complete_ = true;
      cursor_ = 0;
      end_ = length_;
      // A size of 0 would read as kPending, hence the substitute. A result of 4 can therefore also
      // be a real four-byte payload; GetLength settles which.
      return length_ == 0 ? kEmptyPayload : static_cast<int64_t>(length_);
    }
    if (got == 0 || taken >= budget) return kPending;
  }
}

int64_t MessageReader::ReadBefore(TcpConnection& connection, uint64_t deadlineUs) {
  for (;;) {
    const int64_t result = ReadAvailable(connection, GetTickUs());
    if (result != kPending) return result;
    if (!connection.WaitReadable(deadlineUs)) {
      // Taken before Fail resets the progress.
      const int64_t shortResult = ShortResult();
      // WaitReadable records an error only for a failed poll, so a connection without one has run
      // into the deadline.
      connection.Abandon(connection.IsOk() ? ETIMEDOUT : connection.GetError());
      return Fail(connection, shortResult);
    }
  }
}

int64_t MessageReader::Read(TcpConnection& connection, float timeoutSeconds) {
  // One deadline for the whole message: a peer spreading it over its parts gets no more time.
  const uint64_t deadline = DeadlineOf(timeoutSeconds);
  Restart();
  return ReadBefore(connection, deadline);
}

bool MessageReader::ReadBytes(void* destination, size_t count) {
  // Once a read has failed, the later ones fail too until ReadAvailable starts on the next data,
  // so a caller may check once after several reads. cursor_ never passes end_: with 6 bytes and
  // cursor_ at 4, a read of 4 is refused because 2 remain.
  if (failed_ || count > end_ - cursor_) {
    failed_ = true;
    if (connection_ != nullptr) connection_->Close();
    return false;
  }
  if (count != 0) std::memcpy(destination, data_ + cursor_, count);
  cursor_ += count;
  return true;
}

bool MessageReader::ReadU8(uint8_t& value) { return ReadBytes(&value, 1); }

bool MessageReader::ReadU16(uint16_t& value) {
  uint8_t bytes[2];
  if (!ReadBytes(bytes, 2)) return false;
  value = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  return true;
}

bool MessageReader::ReadU32(uint32_t& value) {
  uint8_t bytes[4];
  if (!ReadBytes(bytes, 4)) return false;
  value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return true;
}

bool MessageReader::ReadU64(uint64_t& value) {
  uint8_t bytes[8];
  if (!ReadBytes(bytes, 8)) return false;
  value = 0;
  // Goes from the last byte to the first, each step pushing the earlier ones up: 01 02 and six
  // zeros give 2, then 2 * 256 + 1 = 513.
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
  return true;
}

bool MessageReader::ReadFloat(float& value) {
  uint32_t bits;
  if (!ReadU32(bits)) return false;
  std::memcpy(&value, &bits, sizeof(value));
  return true;
}

bool MessageReader::ReadString(String& value) {
  uint16_t length;
  if (!ReadU16(length)) return false;
  // The announced length is checked before the text is built, so no memory is taken for bytes that
  // did not arrive.
  if (length > end_ - cursor_) {
    uint8_t unused;  // never written: the read fails and drops the peer
    return ReadBytes(&unused, length);
  }
  const char* text = reinterpret_cast<const char*>(data_ + cursor_);
  value = length == 0 ? String() : String(text, text + length);
  cursor_ += length;
  return true;
}

bool MessageReader::ReadString32(std::string& value) {
  uint32_t length;
  if (!ReadU32(length)) return false;
  if (length > end_ - cursor_) {
    uint8_t unused;  // never written: the read fails and drops the peer
    return ReadBytes(&unused, length);
  }
  // Given the length explicitly, since a zero byte inside the data would end a C string early.
  value.assign(reinterpret_cast<const char*>(data_ + cursor_), length);
  cursor_ += length;
  return true;
}

// Serving many peers.

struct MessageServer::Peer {
  explicit Peer(uint32_t maxPayload) : reader(maxPayload) {}
  // 0 until Poll assigns one. Numbers start at 1 and count upwards, so the id of a dropped peer
  // does not pass to a newcomer.
  uint64_t id = 0;
  std::unique_ptr<TcpConnection> connection;
  // Holds the unfinished message between polls and points at the connection above, so the two live
  // and die together. It cannot be copied, which is why peers are stored by pointer.
  MessageReader reader;
};

// The timeout is kept in microseconds, 5 seconds as 5000000. A negative one becomes 0, which makes
// a message late if it is still incomplete at the end of a poll.
MessageServer::MessageServer(uint32_t maxPayload, float messageTimeoutSeconds, Clock clock)
    : maxPayload_(maxPayload),
      timeoutUs_(static_cast<uint64_t>(std::max(0.0, static_cast<double>(messageTimeoutSeconds)) * 1e6)),
      clock_(clock != nullptr ? clock : &GetTickUs) {}

MessageServer::~MessageServer() { Close(); }

bool MessageServer::Listen(uint32_t port, const char* bindAddress) { return listener_.Listen(port, bindAddress); }

void MessageServer::Close() {
  peers_.clear();
  listener_.Close();
}

// The pointer is valid only while the peer exists: Poll, Drop and Close can each destroy it.
TcpConnection* MessageServer::GetConnection(uint64_t peer) {
  for (const auto& entry : peers_) {
    if (entry->id == peer) return entry->connection.get();
  }
  return nullptr;
}

// An id that is no longer known changes nothing.
void MessageServer::Drop(uint64_t peer) {
  peers_.erase(std::remove_if(peers_.begin(), peers_.end(), [peer](const auto& entry) { return entry->id == peer; }),
               peers_.end());
}

bool MessageServer::ReadFrom(Peer& peer, std::vector<Message>* received) {
  // A bounded number of messages per poll, so that a peer that never stops sending cannot hold
  // the others.
  constexpr int kMessagesPerPoll = 16;
  for (int messages = 0; messages < kMessagesPerPoll; ++messages) {
    const int64_t result = peer.reader.ReadAvailable(*peer.connection, clock_());
    // Messages completed earlier in this loop stay in received even though their peer is now
    // dropped.
    if (result < 0) return false;
    if (result == MessageReader::kPending) break;
    // Without a list the messages are still read, and thrown away.
    if (received == nullptr) continue;
    Message message;
    message.peer = peer.id;
    message.type = peer.reader.GetType();
    // Copied because the next ReadAvailable reuses the buffer. GetLength is used, not result,
    // which is 4 for an empty payload.
    message.payload.assign(peer.reader.GetPayload(), peer.reader.GetPayload() + peer.reader.GetLength());
    received->push_back(std::move(message));
  }
  return true;
}

void MessageServer::Poll(int waitMs, std::vector<Message>* received) {
  if (!listener_.IsListening()) return;
  std::vector<pollfd> entries;
  entries.reserve(peers_.size() + 1);
  // The listener takes entry 0, so the peer at index i has entry i + 1.
  entries.push_back({listener_.GetDescriptor(), POLLIN, 0});
  for (const auto& peer : peers_) entries.push_back({peer->connection->GetDescriptor(), POLLIN, 0});
  // A negative wait would make poll block without limit.
  if (poll(entries.data(), entries.size(), std::max(waitMs, 0)) < 0) {
    for (pollfd& entry : entries) entry.revents = 0;  // interrupted: nothing is known to be ready
  }

  const size_t known = peers_.size();
  // Removal waits until the end: erasing a peer now would shift peers_ against entries.
  std::vector<uint64_t> dropped;
  for (size_t i = 0; i < known; ++i) {
    Peer& peer = *peers_[i];
    // Tests for any event, not just POLLIN, so that errors and hang-ups also reach ReadFrom, whose
    // receive then fails.
    if (entries[i + 1].revents != 0 && !ReadFrom(peer, received)) dropped.push_back(peer.id);
  }
  if (entries[0].revents & POLLIN) {
    while (std::unique_ptr<TcpConnection> connection = listener_.Accept()) {
      // Peers already marked for dropping still count here, so a place freed in this poll is
      // available from the next one.
      if (peers_.size() >= kMaxPeers) continue;  // closed at once
      auto peer = std::make_unique<Peer>(maxPayload_);
      peer->id = nextPeer_++;
      peer->connection = std::move(connection);
      peers_.push_back(std::move(peer));
    }
  }
  // Read after all the receiving, so no message stamped above can lie in the future and make the
  // unsigned difference in IsLate wrap.
  const uint64_t now = clock_();
  for (const auto& peer : peers_) {
    // Peers accepted just now have no message begun and cannot be late; nor can those that failed
    // above, since Fail reset their readers.
    if (peer->reader.IsLate(now, timeoutUs_)) dropped.push_back(peer->id);
  }
  for (uint64_t peer : dropped) Drop(peer);
}

}  // namespace kovo::net
