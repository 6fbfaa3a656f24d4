// The statistics server against a viewer on a real loopback socket. The viewer writes its bytes
// by hand from the message tables, not through the engine's message writer.

#include "engine/core/stat_service.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/net.h"
#include "engine/core/stat_server.h"
#include "engine/core/tests/loopback_socket.h"

namespace kovo {
namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian bytes.
struct Le {
  Bytes bytes;
  Le& U8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Le& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Le& U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Le& F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
  }
  Le& Str(const std::string& s) {
    bytes.push_back(static_cast<uint8_t>(s.size()));
    bytes.push_back(static_cast<uint8_t>(s.size() >> 8));
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  // Framed: payload length, type, payload.
  Bytes Message(uint32_t type) const {
    Le framed;
    framed.U32(static_cast<uint32_t>(bytes.size())).U32(type);
    framed.bytes.insert(framed.bytes.end(), bytes.begin(), bytes.end());
    return framed.bytes;
  }
};

struct Received {
  uint32_t type = 0;
  Bytes body;
};

// Reads a body back.
struct Cursor {
  const Bytes& bytes;
  size_t at = 0;
  uint8_t U8() { return at < bytes.size() ? bytes[at++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(U8()) << (8 * i);
    return v;
  }
  std::string Str() {
    const size_t length = U8() | U8() << 8;
    const size_t end = std::min(bytes.size(), at + length);
    std::string s(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
    return s;
  }
};

class Viewer {
 public:
  ~Viewer() { Close(); }
  bool Connect(uint32_t port) {
    fd_ = kovo::testing::ConnectLoopback(port);
    return fd_ >= 0;
  }
  void Send(const Bytes& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // The next message, waiting at most waitMs for each part.
  std::optional<Received> Next(int waitMs = 2000) {
    uint8_t header[8];
    if (!ReceiveAll(header, 8, waitMs)) return std::nullopt;
    Received message;
    const uint32_t length = header[0] | header[1] << 8 | header[2] << 16 | header[3] << 24;
    message.type = header[4] | header[5] << 8 | header[6] << 16 | header[7] << 24;
    message.body.resize(length);
    if (length != 0 && !ReceiveAll(message.body.data(), length, 2000)) return std::nullopt;
    return message;
  }
  // Everything sent so far (the server's sends have completed when its frame returns).
  std::vector<Received> Drain() {
    std::vector<Received> messages;
    while (auto message = Next(50)) messages.push_back(*message);
    return messages;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  bool ReceiveAll(uint8_t* bytes, size_t count, int waitMs) {
    size_t have = 0;
    while (have < count) {
      pollfd ready = {fd_, POLLIN, 0};
      if (::poll(&ready, 1, waitMs) <= 0) return false;
      const ssize_t got = ::recv(fd_, bytes + have, count - have, 0);
      if (got <= 0) return false;
      have += static_cast<size_t>(got);
    }
    return true;
  }
  int fd_ = -1;
};

// Several messages in one send, so that they arrive together.
Bytes Join(const std::vector<Bytes>& messages) {
  Bytes joined;
  for (const Bytes& message : messages) joined.insert(joined.end(), message.begin(), message.end());
  return joined;
}

std::vector<uint32_t> Types(const std::vector<Received>& messages) {
  std::vector<uint32_t> types;
  for (const Received& message : messages) types.push_back(message.type);
  return types;
}

class TestApp : public Application {
 public:
  void SetupFileSystem(int) override {}
  void OnIdle() override {}
  // No native text field here.
  void CreateTextInput() override {}
  void DeleteTextInput() override {}
  void Update() override {}
};

// Snapshot and renderer requests answered by a stand-in: a 2 × 1 target.
class Services : public ApplicationServices {
 public:
  bool GetRenderTargetSize(uint32_t& width, uint32_t& height) override {
    width = targetWidth;
    height = targetHeight;
    return true;
  }
  bool ReadColorPixels(uint8_t* destination, String&) override {
    std::memset(destination, 0x11, size_t{targetWidth} * targetHeight * 4);
    return true;
  }
  uint32_t targetWidth = 2;
  uint32_t targetHeight = 1;
  bool ReadDepthPixels(uint32_t, uint32_t, uint32_t, uint32_t, uint8_t* destination, String&) override {
    std::memset(destination, 0x22, 8);
    return true;
  }
};

uint64_t g_fakeTime = 0;
uint64_t FakeClock() { return g_fakeTime += 3000; }
// A clock that stands still, so only the message bound limits a frame however slow the machine.
uint64_t StoppedClock() { return g_fakeTime; }

class StatServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StatServer::Destroy();
    SetApplicationServices(&services_);
    StatServiceLimits limits;
    limits.receiveTimeoutSeconds = 0.5f;
    limits.maxPayload = 4096;
    SetStatServiceLimits(limits);
    app_.SetSetting("server", "1");
    app_.SetSetting("server_port", "0");
    app_.Init();
    StatServer::Create().AddOptionVariable("flag", &flag_, StatServer::kGameOption);
  }
  void TearDown() override {
    app_.Shutdown();
    SetStatServerService(nullptr);
    SetStatServiceClock(nullptr);
    SetStatServiceLimits(StatServiceLimits());
    SetApplicationServices(nullptr);
    StatServer::Destroy();
  }
  uint32_t Port() { return app_.GetListener()->GetBoundPort(); }
  void Frame() {
    app_.BeginFrame();
    app_.EndFrame();
  }
  // Connects a viewer and takes its catalogue.
  bool Attach(Viewer& viewer) {
    if (!viewer.Connect(Port())) return false;
    for (int i = 0; i < 200 && app_.GetViewer() == nullptr; ++i) {
      Frame();
      if (app_.GetViewer() == nullptr) ::usleep(2000);
    }
    const std::optional<Received> catalogue = viewer.Next();
    return catalogue && catalogue->type == 0;
  }
  // The id of a page by name from a catalogue body.
  static uint32_t PageId(const Received& catalogue, const std::string& name) {
    Cursor in{catalogue.body};
    const uint32_t pages = in.U32();
    for (uint32_t p = 0; p < pages; ++p) {
      const std::string pageName = in.Str();
      const uint32_t id = in.U32();
      in.U8();
      const uint32_t columns = in.U32();
      for (uint32_t c = 0; c < columns; ++c) {
        in.Str();
        in.U8();
      }
      if (pageName == name) return id;
    }
    return UINT32_MAX;
  }

  Services services_;
  TestApp app_;
  bool flag_ = false;
};

TEST_F(StatServiceTest, ListensOnLoopbackOnly) {
  sockaddr_in bound = {};
  socklen_t size = sizeof(bound);
  ASSERT_EQ(::getsockname(app_.GetListener()->GetDescriptor(), reinterpret_cast<sockaddr*>(&bound), &size), 0);
  EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
}

TEST_F(StatServiceTest, AnEmptyRegistrySendsEightZeroBytesAtOnce) {
  StatServer::Destroy();
  StatServer::Create();
  Viewer viewer;
  ASSERT_TRUE(viewer.Connect(Port()));
  std::optional<Received> catalogue;
  for (int i = 0; i < 200 && app_.GetViewer() == nullptr; ++i) {
    ServeStatViewer(app_);
    if (app_.GetViewer() == nullptr) ::usleep(2000);
  }
  catalogue = viewer.Next();
  ASSERT_TRUE(catalogue);
  EXPECT_EQ(catalogue->type, 0u);
  EXPECT_EQ(catalogue->body, Bytes(8, 0));
}

TEST_F(StatServiceTest, SummaryRowsFromTheFrameAfterSubscribing) {
  Viewer viewer;
  ASSERT_TRUE(viewer.Connect(Port()));
  for (int i = 0; i < 200 && app_.GetViewer() == nullptr; ++i) {
    Frame();
    if (app_.GetViewer() == nullptr) ::usleep(2000);
  }
  const std::optional<Received> catalogue = viewer.Next();
  ASSERT_TRUE(catalogue);
  const uint32_t summary = PageId(*catalogue, "Summary");
  ASSERT_NE(summary, UINT32_MAX);
  viewer.Send(Le().U32(summary).Message(3));
  Frame();
  EXPECT_TRUE(viewer.Drain().empty()) << "the subscribing frame's flush is held";
  Frame();
  const std::vector<Received> messages = viewer.Drain();
  ASSERT_EQ(Types(messages), (std::vector<uint32_t>{1, 2, 6}));
  // Rows: page begin, then row records whose first cell is a string.
  const Bytes& rows = messages[0].body;
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(rows[0], kStatPageBegin);
  const std::string text(rows.begin(), rows.end());
  EXPECT_NE(text.find("Frame Time"), std::string::npos);
  EXPECT_EQ(rows[rows.size() - 5], kStatPageEnd);
  const std::string options(messages[2].body.begin(), messages[2].body.end());
  EXPECT_NE(options.find("MemProfile"), std::string::npos);
}

TEST_F(StatServiceTest, AClosedViewerKeepsTheClockAndLosesItsSubscriptionsAndKeys) {
  Viewer first;
  ASSERT_TRUE(Attach(first));
  const uint32_t summary = app_.GetSummaryPage().GetId();
  first.Send(Join({Le().U32(summary).Message(3), Le().F32(0.5f).Message(25),
                   Le().U32(1).U8(0).U64(77).U32(summary).Message(44)}));
  Frame();
  EXPECT_EQ(app_.GetTimeScale(), 0.5f);
  EXPECT_TRUE(app_.GetSummaryPage().IsSubscribed());
  EXPECT_FALSE(app_.GetSummaryPage().IsKeyEnabled(77));
  first.Close();
  Frame();
  EXPECT_EQ(app_.GetViewer(), nullptr);
  EXPECT_EQ(app_.GetTimeScale(), 0.5f) << "the game stays slowed";
  EXPECT_FALSE(app_.GetSummaryPage().IsSubscribed());
  EXPECT_TRUE(app_.GetSummaryPage().IsKeyEnabled(77));

  Viewer second;
  ASSERT_TRUE(Attach(second));
  second.Send(Le().F32(1.0f).Message(25));
  Frame();
  EXPECT_EQ(app_.GetTimeScale(), 1.0f);
}

// A viewer that stops reading: the flush's send times out and records the error, and the next
// frame ends the viewer with its clock controls reset.
TEST_F(StatServiceTest, ARecordedSocketErrorResetsTheClock) {
  Viewer viewer;
  ASSERT_TRUE(Attach(viewer));
  viewer.Send(Le().F32(0.5f).Message(25));
  Frame();
  ASSERT_EQ(app_.GetTimeScale(), 0.5f);
  services_.targetWidth = services_.targetHeight = 4096;  // a 64 MiB snapshot nobody reads
  viewer.Send(Le().Message(26));
  for (int i = 0; i < 4 && app_.GetViewer() != nullptr; ++i) Frame();
  EXPECT_EQ(app_.GetViewer(), nullptr);
  EXPECT_EQ(app_.GetTimeScale(), 1.0f);
}

TEST_F(StatServiceTest, OptionsCommandsAndClockControls) {
  Viewer viewer;
  ASSERT_TRUE(Attach(viewer));
  viewer.Send(Join({Le().U32(2).Str("never registered").U8(1).Str("flag").U8(1).Message(5), Le().Message(22)}));
  Frame();
  EXPECT_TRUE(flag_);
  EXPECT_FALSE(StatServer::Create().HasOption("never registered"));
  EXPECT_TRUE(app_.IsPaused());
  viewer.Send(Le().Message(24));
  Frame();
  EXPECT_TRUE(app_.IsStepOnce()) << "for the next frame's steps";
  Frame();
  EXPECT_FALSE(app_.IsStepOnce()) << "one frame's steps, then cleared";
  viewer.Send(Le().Message(23));
  Frame();
  EXPECT_FALSE(app_.IsPaused());
}

TEST_F(StatServiceTest, UnknownTechniqueAnswersEmptySources) {
  const struct {
    const char* variant;
    Bytes body;
  } cases[] = {
      {"NORMAL", Bytes(12, 0)},
      {"OTHER", Bytes(8, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    Viewer viewer;
    ASSERT_TRUE(Attach(viewer));
    viewer.Send(Le().Str("nothing").Str("pass").Str(c.variant).Message(14));
    Frame();
    std::vector<Received> messages = viewer.Drain();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().type, 15u);
    EXPECT_EQ(messages.back().body, c.body);
    viewer.Close();
    Frame();
  }
}

TEST_F(StatServiceTest, RepliesLeaveAsTheirOwnMessagesInRequestOrder) {
  Viewer viewer;
  ASSERT_TRUE(Attach(viewer));
  viewer.Send(Join({Le().Message(12), Le().Message(28)}));
  Frame();
  std::vector<Received> messages = viewer.Drain();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[messages.size() - 2].type, 13u);
  EXPECT_EQ(messages[messages.size() - 2].body, Bytes(8, 0)) << "no techniques, no defines";
  EXPECT_EQ(messages.back().type, 29u);
  EXPECT_TRUE(messages.back().body.empty());

  viewer.Send(Join({Le().Message(26), Le().Message(27)}));
  Frame();  // requested: taken at the end of the next frame
  viewer.Drain();
  Frame();
  messages = viewer.Drain();
  ASSERT_GE(messages.size(), 2u);
  const Received& color = messages[messages.size() - 2];
  const Received& depth = messages.back();
  EXPECT_EQ(color.type, 26u);
  EXPECT_EQ(depth.type, 27u);
  EXPECT_EQ(color.body, Le().U32(2).U32(1).U32(0x11111111).U32(0x11111111).bytes);
  EXPECT_EQ(depth.body, Le().U32(2).U32(1).U32(0x22222222).U32(0x22222222).bytes);
}

TEST_F(StatServiceTest, ADisconnectLeavesNothingForTheNextViewer) {
  Viewer first;
  ASSERT_TRUE(Attach(first));
  first.Send(Join({Le().Message(26), Le().Message(12), Le().Str("void main(){}").Str("x").Message(10)}));
  first.Close();
  Frame();
  Frame();
  StatServer& server = StatServer::Create();
  EXPECT_FALSE(server.colorSnapshotRequested);
  EXPECT_TRUE(server.GetQueuedReplies().empty());
  Viewer second;
  ASSERT_TRUE(Attach(second));
  Frame();
  for (uint32_t type : Types(second.Drain())) {
    EXPECT_TRUE(type == 2 || type == 6) << "left over: " << type;
  }
}

// Hostile or broken viewers: the state stays as it was, the viewer goes, the next one is served.
TEST_F(StatServiceTest, HostileInputChangesNothing) {
  const struct {
    const char* why;
    Bytes bytes;
  } cases[] = {
      {"5 with a count past its entries", Le().U32(3).Str("flag").U8(1).Message(5)},
      {"44 cut inside an entry", Le().U32(1).U8(0).U32(7).Message(44)},
      {"25 with 2 bytes", Le().U8(0).U8(0).Message(25)},
      {"a string past the payload", Le().U8(100).U8(0).U8('a').U8('b').Message(7)},
      {"a length over the cap", Le().U32(0x7FFFFFFF).U32(5).bytes},
      {"a cut header", Bytes{4, 0, 0}},
      {"a trickle that stops", Le().U32(2).Str("flag").U8(1).Str("flag").U8(1).Message(5)},
  };
  SetStatServiceClock(&StoppedClock);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Viewer viewer;
    ASSERT_TRUE(Attach(viewer));
    Bytes bytes = c.bytes;
    const bool trickle = std::string(c.why).find("trickle") != std::string::npos;
    if (trickle) bytes.resize(bytes.size() - 3);  // the rest never comes
    viewer.Send(bytes);
    if (!trickle && bytes.size() < 8) viewer.Close();
    Frame();
    g_fakeTime += 600000;  // past the receive timeout
    for (int i = 0; i < 3 && app_.GetViewer() != nullptr; ++i) Frame();
    EXPECT_EQ(app_.GetViewer(), nullptr);
    EXPECT_FALSE(flag_);
    EXPECT_EQ(app_.GetTimeScale(), 1.0f);
    EXPECT_TRUE(app_.GetSummaryPage().IsKeyEnabled(7));
    viewer.Close();
  }
  Viewer next;
  EXPECT_TRUE(Attach(next));
}

// A viewer that sends a message a byte per frame: no frame waits for it (the rest is sent only
// after the frame returned), and the message applies once whole. A viewer that stops inside a
// message is dropped at the deadline from its first byte, and the next viewer is served.
TEST_F(StatServiceTest, APartMessageWaitsInItsBufferAndNeverHoldsAFrame) {
  SetStatServiceClock(&StoppedClock);
  Viewer viewer;
  ASSERT_TRUE(Attach(viewer));
  const Bytes slow = Le().F32(0.5f).Message(25);
  for (uint8_t byte : slow) {
    ASSERT_EQ(app_.GetTimeScale(), 1.0f) << "applied before it was whole";
    viewer.Send(Bytes{byte});
    Frame();
    g_fakeTime += 10000;  // well inside the deadline over the whole message
  }
  EXPECT_EQ(app_.GetTimeScale(), 0.5f);
  ASSERT_NE(app_.GetViewer(), nullptr);

  const Bytes stopped = Le().F32(2.0f).Message(25);
  viewer.Send(Bytes(stopped.begin(), stopped.begin() + 6));
  Frame();
  EXPECT_NE(app_.GetViewer(), nullptr) << "inside its deadline";
  g_fakeTime += 499000;
  Frame();
  EXPECT_NE(app_.GetViewer(), nullptr) << "just inside its deadline";
  g_fakeTime += 1000;
  Frame();
  EXPECT_EQ(app_.GetViewer(), nullptr) << "late: dropped";
  EXPECT_EQ(app_.GetTimeScale(), 0.5f) << "the part message changed nothing";

  Viewer next;
  ASSERT_TRUE(Attach(next));
  next.Send(Le().F32(1.0f).Message(25));
  Frame();
  EXPECT_EQ(app_.GetTimeScale(), 1.0f);
}

// The one viewer slot: an idle viewer keeps it while nobody else asks, and gives it up to a
// waiting viewer once it has been idle for the idle timeout.
TEST_F(StatServiceTest, AnIdleViewerMakesWayForAWaitingOne) {
  StatServiceLimits limits = GetStatServiceLimits();
  limits.idleTimeoutSeconds = 30.0f;
  SetStatServiceLimits(limits);
  SetStatServiceClock(&StoppedClock);
  Viewer idle;
  ASSERT_TRUE(Attach(idle));
  g_fakeTime += 60000000;
  Frame();
  EXPECT_NE(app_.GetViewer(), nullptr) << "alone, an idle viewer stays";

  idle.Send(Le().F32(0.5f).Message(25));  // activity restarts its idle time
  Frame();
  Viewer waiting;
  ASSERT_TRUE(waiting.Connect(Port()));
  for (int i = 0; i < 20; ++i) {
    Frame();
    g_fakeTime += 1000000;  // 20 s in all: not idle for long enough
  }
  EXPECT_NE(app_.GetViewer(), nullptr) << "not yet idle for the timeout";
  EXPECT_FALSE(waiting.Next(5).has_value()) << "kept out while the first viewer counts as active";
  g_fakeTime += 10000000;
  std::optional<Received> catalogue;
  for (int i = 0; i < 200 && !catalogue; ++i) {
    Frame();
    catalogue = waiting.Next(5);
  }
  ASSERT_TRUE(catalogue.has_value()) << "the waiting viewer was taken in";
  EXPECT_EQ(catalogue->type, 0u);
  waiting.Send(Le().F32(1.0f).Message(25));
  Frame();
  EXPECT_EQ(app_.GetTimeScale(), 1.0f);
}

TEST_F(StatServiceTest, AFloodIsServedInBoundedFrames) {
  static int set = 0;
  set = 0;
  StatServer::Create().AddOption("counter", [](bool) { ++set; }, [] { return false; }, StatServer::kGameOption);
  Viewer viewer;
  ASSERT_TRUE(Attach(viewer));
  Bytes flood;
  for (int i = 0; i < 200; ++i) {
    const Bytes one = Le().U32(1).Str("counter").U8(1).Message(5);
    flood.insert(flood.end(), one.begin(), one.end());
  }
  viewer.Send(flood);
  SetStatServiceClock(&StoppedClock);
  Frame();
  EXPECT_EQ(set, 64) << "the message bound";
  SetStatServiceClock(&FakeClock);  // 3 ms per look at the clock: two messages fit in 4 ms
  Frame();
  EXPECT_EQ(set, 66) << "the time bound";
  SetStatServiceClock(&StoppedClock);
  for (int i = 0; i < 10 && set < 200; ++i) Frame();
  EXPECT_EQ(set, 200) << "the rest waited";
  EXPECT_NE(app_.GetViewer(), nullptr);
}

TEST_F(StatServiceTest, PendingTextIsBoundedWhileNobodyIsConnected) {
  StatServer& server = StatServer::Create();
  server.GetPendingPairs().clear();
  server.GetConsoleText().Clear();
  const std::string line(1000, 'x');
  for (int i = 0; i < 1000; ++i) {
    server.PostPair("default", String(("warning " + std::to_string(i)).c_str()));
    server.Print(line.c_str());
  }
  ASSERT_EQ(server.GetPendingPairs().size(), StatServer::kMaxIdlePairs);
  EXPECT_STREQ(server.GetPendingPairs().back().second.c_str(), "warning 999") << "the newest stay";
  EXPECT_LE(server.GetConsoleText().GetSize(), StatServer::kMaxIdleConsoleBytes);
  EXPECT_EQ(server.GetConsoleText().GetSize() % (line.size() + 2), 0u) << "whole entries only";
}

}  // namespace
}  // namespace kovo
