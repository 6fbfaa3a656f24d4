#include "engine/core/net.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace kovo::net {
namespace {

constexpr float kTimeout = 2.0f;

// A connected pair over the loopback interface: the test's peer and the side under test.
struct Pair {
  TcpListener listener;
  std::unique_ptr<TcpConnection> peer;
  std::unique_ptr<TcpConnection> local;
};

bool Connect(Pair& pair) {
  if (!pair.listener.Listen(0)) return false;
  pair.peer = pair.listener.Connect("127.0.0.1", pair.listener.GetBoundPort());
  if (!pair.peer) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!pair.local && std::chrono::steady_clock::now() < deadline) {
    pair.local = pair.listener.Accept();
    if (!pair.local) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pair.local != nullptr;
}

// Raw bytes from the peer, bypassing the framing.
void PeerSend(Pair& pair, const std::vector<uint8_t>& bytes) {
  ASSERT_EQ(pair.peer->Send(bytes.data(), bytes.size(), kTimeout), bytes.size());
}

std::vector<uint8_t> Header(uint32_t length, uint32_t type) {
  std::vector<uint8_t> bytes(8);
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(length >> (8 * i));
    bytes[4 + i] = static_cast<uint8_t>(type >> (8 * i));
  }
  return bytes;
}

TEST(MessageFraming, MessageGoesOutAsLengthTypeAndPayload) {
  Pair pair;
  ASSERT_TRUE(Connect(pair));
  MessageWriter writer;
  writer.Begin(7);
  writer.Append("abc", 3);
  EXPECT_EQ(writer.Send(*pair.local), 11u);
  uint8_t wire[11];
  ASSERT_EQ(pair.peer->Receive(wire, sizeof(wire), kTimeout), sizeof(wire));
  const uint8_t expected[] = {3, 0, 0, 0, 7, 0, 0, 0, 'a', 'b', 'c'};
  EXPECT_EQ(std::memcmp(wire, expected, sizeof(wire)), 0);
}

TEST(MessageFraming, ValuesRoundTripAndGrowPastTheInlineBuffers) {
  Pair pair;
  ASSERT_TRUE(Connect(pair));
  MessageWriter writer;
  writer.Begin(44);
  writer.AppendU32(0xA1B2C3D4u);
  writer.AppendU64(0x0102030405060708ull);
  writer.AppendFloat(0.5f);
  writer.AppendString(String("Summary"));
  writer.AppendString("", 0);
  std::vector<uint8_t> big(10000, 0x5A);
  writer.Append(big.data(), big.size());
  const size_t size = writer.GetSize();
  EXPECT_EQ(writer.Send(*pair.peer), size);

  MessageReader reader;
  ASSERT_EQ(reader.Read(*pair.local, kTimeout), static_cast<int64_t>(size - 8));
  EXPECT_EQ(reader.GetType(), 44u);
  uint32_t u32;
  uint64_t u64;
  float f;
  String text, empty("x");
  ASSERT_TRUE(reader.ReadU32(u32));
  ASSERT_TRUE(reader.ReadU64(u64));
  ASSERT_TRUE(reader.ReadFloat(f));
  ASSERT_TRUE(reader.ReadString(text));
  ASSERT_TRUE(reader.ReadString(empty));
  EXPECT_EQ(u32, 0xA1B2C3D4u);
  EXPECT_EQ(u64, 0x0102030405060708ull);
  EXPECT_EQ(f, 0.5f);
  EXPECT_STREQ(text.c_str(), "Summary");
  EXPECT_TRUE(empty.IsEmpty());
  std::vector<uint8_t> back(big.size());
  ASSERT_TRUE(reader.ReadBytes(back.data(), back.size()));
  EXPECT_EQ(back, big);
  EXPECT_EQ(reader.GetRemaining(), 0u);
  EXPECT_TRUE(pair.local->IsOpen());
}

TEST(MessageFraming, EmptyPayloadReadsAsFour) {
  Pair pair;
  ASSERT_TRUE(Connect(pair));
  PeerSend(pair, Header(0, 22));
  MessageReader reader;
  EXPECT_EQ(reader.Read(*pair.local, kTimeout), MessageReader::kEmptyPayload);
  EXPECT_EQ(reader.GetLength(), 0u);
  EXPECT_EQ(reader.GetType(), 22u);
  EXPECT_TRUE(pair.local->IsOpen());
}

TEST(MessageFraming, ReadingPastThePayloadFailsAndDropsThePeer) {
  Pair pair;
  ASSERT_TRUE(Connect(pair));
  std::vector<uint8_t> message = Header(6, 5);
  // A string claiming 200 bytes inside a 6-byte payload.
  message.insert(message.end(), {200, 0, 'a', 'b', 'c', 'd'});
  PeerSend(pair, message);
  MessageReader reader;
  ASSERT_EQ(reader.Read(*pair.local, kTimeout), 6);
  String text;
  EXPECT_FALSE(reader.ReadString(text));
  EXPECT_TRUE(reader.HasFailed());
  EXPECT_FALSE(pair.local->IsOpen());
  uint32_t value = 77;
  EXPECT_FALSE(reader.ReadU32(value));
  EXPECT_EQ(value, 77u) << "a failed read leaves the output alone";
}

// The file host's strings: requests carry count + 1, the bytes and a zero; replies the count and
// the bytes, a zero byte inside kept for the caller to refuse.
TEST(MessageFraming, ThirtyTwoBitStringsInBothForms) {
  Pair pair;
  ASSERT_TRUE(Connect(pair));
  MessageWriter writer;
  writer.Begin(162);
  writer.AppendString32(String("ab"));
  writer.AppendString32("", 0);
  EXPECT_EQ(writer.Send(*pair.local), 8u + 7u + 5u);
  uint8_t wire[20];
  ASSERT_EQ(pair.peer->Receive(wire, sizeof(wire), kTimeout), sizeof(wire));
  const uint8_t expected[] = {12, 0, 0, 0, 162, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(wire, expected, sizeof(wire)), 0);

  std::vector<uint8_t> reply = Header(17, 165);
  reply.insert(reply.end(), {3, 0, 0, 0, 'a', 0, 'b', 0, 0, 0, 0, 9, 0, 0, 0, 'x', 'y'});
  PeerSend(pair, reply);
  MessageReader reader;
  ASSERT_EQ(reader.Read(*pair.local, kTimeout), 17);
  std::string text = "old", empty = "old", cut = "old";
  ASSERT_TRUE(reader.ReadString32(text));
  ASSERT_TRUE(reader.ReadString32(empty));
  EXPECT_EQ(text, std::string("a\0b", 3));
  EXPECT_EQ(empty, "");
  EXPECT_FALSE(reader.ReadString32(cut)) << "9 bytes claimed, 2 left";
  EXPECT_EQ(cut, "old");
  EXPECT_FALSE(pair.local->IsOpen());
}

// Each hostile or broken peer must end in a dropped connection, promptly.
TEST(MessageFraming, BadPeersAreDropped) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool peerCloses;
    int64_t expected;
  } cases[] = {
      {"huge length", Header(0xFFFFFFF0u, 1), false, MessageReader::kTooLarge},
      {"length just above the limit", Header(MessageReader::kDefaultMaxPayload + 1, 1), false, MessageReader::kTooLarge},
      {"payload cut short", [] {
         auto b = Header(10, 3);
         b.insert(b.end(), {1, 2, 3});
         return b;
       }(), true, MessageReader::kShortPayload},
      {"header cut short", {5, 0, 0}, true, MessageReader::kShortLength},
      {"type cut short", {5, 0, 0, 0, 1}, true, MessageReader::kShortType},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair;
    ASSERT_TRUE(Connect(pair));
    PeerSend(pair, c.bytes);
    if (c.peerCloses) pair.peer->Close();
    MessageReader reader;
    EXPECT_EQ(reader.Read(*pair.local, kTimeout), c.expected);
    EXPECT_FALSE(pair.local->IsOpen());
  }
}

TEST(MessageFraming, TricklingPeerIsDroppedAtTheTimeout) {
  Pair pair;
  ASSERT_TRUE(Connect(pair));
  PeerSend(pair, Header(200, 3));
  // One byte every 10 ms: progress never stops, but the whole payload would take two seconds.
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread trickle([&] {
    uint8_t byte = 0x11;
    for (int i = 0; i < 200 && !stop; ++i) {
      if (pair.peer->Send(&byte, 1, kTimeout) != 1) break;
      ++sent;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  MessageReader reader;
  int64_t result = reader.Read(*pair.local, 0.2f);
  int sentWhenDropped = sent;
  stop = true;
  trickle.join();
  EXPECT_EQ(result, MessageReader::kShortPayload);
  EXPECT_LT(sentWhenDropped, 200) << "the reader gave up before the peer finished";
  EXPECT_FALSE(pair.local->IsOpen());
  EXPECT_EQ(pair.local->GetError(), ETIMEDOUT);
}

// The timeout covers the whole message: a peer that sends the length, then the type, then the
// payload, each part well inside the timeout after the one before, is dropped at the message's
// deadline. The parts arrive in all later than the timeout, however the threads are scheduled.
TEST(MessageFraming, OneDeadlineCoversLengthTypeAndPayload) {
  Pair pair;
  ASSERT_TRUE(Connect(pair));
  const std::vector<uint8_t> header = Header(4, 9);
  std::thread peer([&] {
    pair.peer->Send(header.data(), 4, kTimeout);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pair.peer->Send(header.data() + 4, 4, kTimeout);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const uint8_t payload[4] = {1, 2, 3, 4};
    pair.peer->Send(payload, 4, kTimeout);
  });
  MessageReader reader;
  const int64_t result = reader.Read(*pair.local, 0.3f);
  peer.join();
  EXPECT_LT(result, 0) << "each part came within the timeout of the one before, the whole message did not";
  EXPECT_FALSE(pair.local->IsOpen());
  EXPECT_EQ(pair.local->GetError(), ETIMEDOUT);
}

// ---- Serving many peers

// A clock the test moves by hand, in microseconds.
std::atomic<uint64_t> g_fakeNowUs{0};
uint64_t FakeClock() { return g_fakeNowUs.load(); }

std::unique_ptr<TcpConnection> ConnectTo(MessageServer& server) {
  TcpListener connector;
  return connector.Connect("127.0.0.1", server.GetBoundPort());
}

// Polls until the server holds that many peers or has delivered that many messages (whichever is
// asked), a bounded number of times; the messages land in received.
bool PollUntil(MessageServer& server, std::vector<MessageServer::Message>& received, size_t peers, size_t messages) {
  for (int i = 0; i < 400; ++i) {
    if (server.GetPeerCount() >= peers && received.size() >= messages) return true;
    server.Poll(10, &received);
  }
  return server.GetPeerCount() >= peers && received.size() >= messages;
}

void SendRaw(TcpConnection& connection, const std::vector<uint8_t>& bytes) {
  ASSERT_EQ(connection.Send(bytes.data(), bytes.size(), kTimeout), bytes.size());
}

std::vector<uint8_t> Framed(uint32_t type, const std::string& payload) {
  std::vector<uint8_t> bytes = Header(static_cast<uint32_t>(payload.size()), type);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

// Twenty peers that each send one byte of a message and go silent hold nothing up: a fresh peer's
// message is served while all of them stay connected, their messages unfinished.
TEST(MessageServer, SilentPeersNeverDelayAFreshOne) {
  g_fakeNowUs = 0;
  MessageServer server(MessageReader::kDefaultMaxPayload, 1.0f, &FakeClock);
  ASSERT_TRUE(server.Listen(0));
  std::vector<std::unique_ptr<TcpConnection>> silent;
  std::vector<MessageServer::Message> received;
  for (int i = 0; i < 20; ++i) {
    silent.push_back(ConnectTo(server));
    ASSERT_TRUE(silent.back());
    const uint8_t byte = 7;
    ASSERT_EQ(silent.back()->Send(&byte, 1, kTimeout), 1u);
  }
  ASSERT_TRUE(PollUntil(server, received, 20, 0));
  for (int i = 0; i < 5; ++i) server.Poll(10, &received);  // their single bytes are read

  auto fresh = ConnectTo(server);
  ASSERT_TRUE(fresh);
  SendRaw(*fresh, Framed(42, "hello"));
  ASSERT_TRUE(PollUntil(server, received, 21, 1));
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].type, 42u);
  EXPECT_EQ(std::string(received[0].payload.begin(), received[0].payload.end()), "hello");
  EXPECT_EQ(server.GetPeerCount(), 21u) << "the silent peers are still connected";

  // The server answers the fresh peer through its connection.
  MessageWriter reply;
  reply.Begin(43);
  ASSERT_NE(server.GetConnection(received[0].peer), nullptr);
  EXPECT_EQ(reply.Send(*server.GetConnection(received[0].peer)), MessageWriter::kHeaderSize);
  MessageReader reader;
  EXPECT_EQ(reader.Read(*fresh, kTimeout), MessageReader::kEmptyPayload);
  EXPECT_EQ(reader.GetType(), 43u);
}

// A message must be complete within the timeout from its first byte: bytes that keep coming do
// not extend it, and each peer's message has its own deadline.
TEST(MessageServer, EachMessageHasOneDeadlineFromItsFirstByte) {
  g_fakeNowUs = 0;
  MessageServer server(MessageReader::kDefaultMaxPayload, 1.0f, &FakeClock);
  ASSERT_TRUE(server.Listen(0));
  std::vector<MessageServer::Message> received;
  auto early = ConnectTo(server);
  auto late = ConnectTo(server);
  ASSERT_TRUE(early && late);
  ASSERT_TRUE(PollUntil(server, received, 2, 0));

  const std::vector<uint8_t> message = Framed(5, "payload");
  SendRaw(*early, {message.begin(), message.begin() + 3});
  for (int i = 0; i < 5; ++i) server.Poll(10, &received);
  g_fakeNowUs = 900000;  // 0.9 s: the early peer sends more, the late one begins
  SendRaw(*early, {message.begin() + 3, message.begin() + 9});
  SendRaw(*late, {message.begin(), message.begin() + 2});
  for (int i = 0; i < 5; ++i) server.Poll(10, &received);
  EXPECT_EQ(server.GetPeerCount(), 2u) << "both still within their deadlines";

  g_fakeNowUs = 1100000;  // 1.1 s: past the early peer's deadline, not the late one's
  server.Poll(0, &received);
  EXPECT_EQ(server.GetPeerCount(), 1u) << "the early peer is dropped though its last bytes came at 0.9 s";
  SendRaw(*late, {message.begin() + 2, message.end()});
  ASSERT_TRUE(PollUntil(server, received, 1, 1));
  EXPECT_EQ(received[0].type, 5u);
  EXPECT_EQ(server.GetPeerCount(), 1u);

  // An idle peer, no message begun, is never dropped.
  g_fakeNowUs = 100000000;
  server.Poll(0, &received);
  EXPECT_EQ(server.GetPeerCount(), 1u);
}

// Messages split anywhere or sent back to back come out whole and in order; a peer announcing a
// payload above the limit, or closing, is dropped.
TEST(MessageServer, FramesAssembleAcrossPollsAndBadPeersAreDropped) {
  g_fakeNowUs = 0;
  MessageServer server(64, 1.0f, &FakeClock);
  ASSERT_TRUE(server.Listen(0));
  std::vector<MessageServer::Message> received;
  auto good = ConnectTo(server);
  auto large = ConnectTo(server);
  auto leaving = ConnectTo(server);
  ASSERT_TRUE(good && large && leaving);
  ASSERT_TRUE(PollUntil(server, received, 3, 0));

  std::vector<uint8_t> stream = Framed(1, "first");
  const std::vector<uint8_t> second = Framed(2, "");
  const std::vector<uint8_t> third = Framed(3, std::string(64, 'z'));
  stream.insert(stream.end(), second.begin(), second.end());
  stream.insert(stream.end(), third.begin(), third.end());
  for (size_t at = 0; at < stream.size(); at += 7) {
    SendRaw(*good, {stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(std::min(at + 7, stream.size()))});
    server.Poll(5, &received);
  }
  SendRaw(*large, Header(65, 1));
  leaving->Close();
  ASSERT_TRUE(PollUntil(server, received, 0, 3));
  for (int i = 0; i < 20 && server.GetPeerCount() > 1; ++i) server.Poll(10, &received);
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].type, 1u);
  EXPECT_EQ(std::string(received[0].payload.begin(), received[0].payload.end()), "first");
  EXPECT_EQ(received[1].type, 2u);
  EXPECT_TRUE(received[1].payload.empty());
  EXPECT_EQ(received[2].payload.size(), 64u);
  EXPECT_EQ(server.GetPeerCount(), 1u) << "only the good peer is left";
  EXPECT_NE(server.GetConnection(received[0].peer), nullptr);
}

TEST(TcpConnection, ReceiveTimesOutAndCloses) {
  Pair pair;
  ASSERT_TRUE(Connect(pair));
  uint8_t buffer[4];
  EXPECT_FALSE(pair.local->IsReadable());
  EXPECT_EQ(pair.local->Receive(buffer, sizeof(buffer), 0.05f), 0u);
  EXPECT_EQ(pair.local->GetError(), ETIMEDOUT);
  EXPECT_FALSE(pair.local->IsOpen());
  EXPECT_EQ(pair.local->Receive(buffer, sizeof(buffer), 0.05f), 0u) << "a closed connection gives nothing";
}

TEST(TcpConnection, SendToAGonePeerFailsWithoutSigpipe) {
  Pair pair;
  ASSERT_TRUE(Connect(pair));
  pair.peer.reset();
  std::vector<uint8_t> data(1 << 20, 1);
  size_t total = 0;
  // The first send may still be taken by the kernel; the reset makes a later one fail.
  for (int i = 0; i < 50 && pair.local->IsOpen(); ++i) total += pair.local->Send(data.data(), data.size(), 0.5f);
  EXPECT_FALSE(pair.local->IsOpen());
  EXPECT_NE(pair.local->GetError(), 0);
  (void)total;
}

TEST(TcpConnection, SendThatCannotFinishClosesTheConnection) {
  Pair pair;
  ASSERT_TRUE(Connect(pair));
  // The peer never reads: the socket buffers fill and the rest cannot go out in time.
  std::vector<uint8_t> data(64u << 20, 2);
  size_t sent = pair.local->Send(data.data(), data.size(), 0.2f);
  EXPECT_LT(sent, data.size());
  EXPECT_EQ(pair.local->GetError(), ETIMEDOUT);
  EXPECT_FALSE(pair.local->IsOpen()) << "half a message on the wire: the framing is lost";
}

TEST(TcpListener, ListensOnLoopbackByDefault) {
  TcpListener listener;
  ASSERT_TRUE(listener.Listen(0));
  EXPECT_TRUE(listener.IsListening());
  EXPECT_EQ(listener.GetPort(), 0u);
  EXPECT_NE(listener.GetBoundPort(), 0u);
  EXPECT_EQ(listener.Accept(), nullptr) << "nobody waiting: none, at once";

  // Nobody can reach it on another address of this machine: it is bound to 127.0.0.1 itself.
  std::unique_ptr<TcpConnection> viaOtherLoopback = listener.Connect("127.0.0.2", listener.GetBoundPort());
  EXPECT_EQ(viaOtherLoopback, nullptr);
  std::unique_ptr<TcpConnection> viaLoopback = listener.Connect("127.0.0.1", listener.GetBoundPort());
  EXPECT_NE(viaLoopback, nullptr);
}

TEST(TcpListener, BadAddressesAndBusyPortsFail) {
  TcpListener first;
  ASSERT_TRUE(first.Listen(0));
  TcpListener second;
  EXPECT_FALSE(second.Listen(first.GetBoundPort()));
  EXPECT_FALSE(second.IsListening()) << "no socket left open";
  EXPECT_FALSE(second.Listen(0, "not-an-address"));
  EXPECT_FALSE(second.Listen(0, nullptr));
  EXPECT_FALSE(second.Listen(70000));
  EXPECT_TRUE(second.Listen(0, "127.0.0.1"));
  second.Close();
  EXPECT_FALSE(second.IsListening());
  EXPECT_EQ(second.GetBoundPort(), 0u);
}

TEST(TcpListener, ConnectToNobodyFails) {
  TcpListener probe;
  ASSERT_TRUE(probe.Listen(0));
  uint32_t port = probe.GetBoundPort();
  probe.Close();
  TcpListener client;
  EXPECT_EQ(client.Connect("127.0.0.1", port), nullptr);
}

TEST(NetQueries, WifiAddressIsKeptAfterTheFirstLook) {
  const char* first = GetWifiAddress();
  std::string copy = first;
  EXPECT_EQ(GetWifiAddress(), first);
  EXPECT_EQ(copy, GetWifiAddress());
  char buffer[256];
  EXPECT_EQ(TcpListener::GetLocalAddress(buffer), !copy.empty());
  char host[256];
  EXPECT_TRUE(TcpListener::GetHostName(host, sizeof(host)));
  EXPECT_EQ(SocketStartup(), 1);
}

}  // namespace
}  // namespace kovo::net
