/*
 * Tests live tuning over real loopback sockets, with client and server on one thread. A tool sends
 * a JSON packet ended by three newlines; CDebugReporter::Update lets its LiveTuningServer read
 * what has arrived, acts on a complete packet, replies with a leading code and closes. A partial
 * packet changes option values and rebuilds the effect matrices, any other valid one is saved as
 * the debug document. Nothing is read unless Update is called, so the tests loop over frames with
 * short sleeps, while timeouts follow the injected microsecond clock.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "libs/gameoptions/debug_reporter.h"
#include "libs/gameoptions/file_manager.h"

namespace gameoptions {
namespace {

uint64_t gNowUs = 0;
uint64_t TestClock() { return gNowUs; }

// A tuning tool's side: connects to the loopback port, sends bytes, reads the reply to the close.
class ToolClient {
 public:
  explicit ToolClient(uint32_t port) {
    descriptor_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the connection from the listen queue, so this returns before any Update
    // has accepted the client.
    EXPECT_EQ(connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ~ToolClient() { Close(); }
  void Send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      // The server may already have closed; the flag turns the SIGPIPE that would end the test
      // program into an error return. One call may take only part of the bytes, hence the loop.
      const ssize_t n = send(descriptor_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  void Close() {
    if (descriptor_ >= 0) close(descriptor_);
    // Resetting the descriptor lets the destructor follow an explicit Close without closing a
    // number that may have been reused.
    descriptor_ = -1;
  }
  // Everything until the server closes (bounded by a 2 s wait for each piece).
  std::string ReadReply() {
    std::string reply;
    char buffer[512];
    for (;;) {
      pollfd entry{descriptor_, POLLIN, 0};
      if (poll(&entry, 1, 2000) <= 0) break;
      const ssize_t n = recv(descriptor_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      reply.append(buffer, static_cast<size_t>(n));
    }
    return reply;
  }
  // True when the server has closed (a read gives the end of the stream) without waiting long.
  bool ServerClosed() {
    pollfd entry{descriptor_, POLLIN, 0};
    if (poll(&entry, 1, 200) <= 0) return false;
    char byte;
    // Peeking leaves a waiting byte in place for ReadReply, and 0 means the end of the stream. An
    // error gives -1 and does not count as closed.
    return recv(descriptor_, &byte, 1, MSG_PEEK) == 0;
  }

 private:
  int descriptor_ = -1;
};

class LiveTuningTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/gameoptions_tuning_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // File names are appended directly to the folder, so it carries the slash itself.
    folder_ = std::string(pattern) + "/";
    gNowUs = 1'000'000;
    effects_.AddEffect("Bloom");
    reporter_ = std::make_unique<CDebugReporter>(values_, &effects_, folder_);
    reporter_->Switches().SetBool(keys::kEnableRealtimeServer, true);
    // Port 0 lets the kernel pick a free port, so test runs side by side do not collide; the real
    // number is asked for afterwards.
    reporter_->SetServer(std::make_unique<LiveTuningServer>(0, kovo::net::kLoopbackAddress, &TestClock));
    port_ = reporter_->GetServer()->GetBoundPort();
    ASSERT_NE(port_, 0u);
  }
  void TearDown() override {
    // The server and its socket go before the folder that the reporter writes to.
    reporter_.reset();
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  // Frames until the server holds no client (bounded), then the reply.
  std::string Serve(ToolClient& tool, int frames = 50) {
    for (int i = 0; i < frames; ++i) {
      reporter_->Update();
      // After the first frame, no client may just mean that it has not been accepted yet, so the
      // loop leaves on this only from the second frame on.
      if (!reporter_->GetServer()->HasClient() && i > 0) break;
      usleep(2000);
    }
    return tool.ReadReply();
  }

  CContentProvider values_;
  // The effects refer to the values and the reporter to both, so this order of declaration also
  // destroys them in the right order.
  Utils::CColorMatrixManager effects_{values_};
  std::unique_ptr<CDebugReporter> reporter_;
  std::string folder_;
  uint32_t port_ = 0;
};

const char kPartialHue[] = "{\"header\":{\"partial\":true},\"values\":{\"Bloom_Hue\":12,\"Bloom_Contrast\":1.5}}\n\n\n";

TEST_F(LiveTuningTest, PartialPacketStoresValuesAndCountsNewNames) {
  {
    ToolClient tool(port_);
    tool.Send(kPartialHue);
    // Neither name is in the tables yet, so both count as new. Sent again, the same packet finds
    // both and gets code 0.
    EXPECT_EQ(Serve(tool), "3: 2 effects were not found in the map.");
  }
  EXPECT_EQ(values_.GetInt("Bloom_Hue", 0), 12);
  EXPECT_FLOAT_EQ(values_.GetFloat("Bloom_Contrast", 0.0f), 1.5f);
  EXPECT_FLOAT_EQ(effects_.GetMatrix("Bloom")->GetMatrix()[12], 0.5f) << "the matrices are rebuilt";
  {
    ToolClient tool(port_);
    tool.Send(kPartialHue);
    EXPECT_EQ(Serve(tool), "0: All effects were found in the map.");
  }
  {
    ToolClient tool(port_);
    // Both names are known by now, yet the count is 2 again: a value that cannot be stored counts
    // as not found, and the earlier value stays.
    tool.Send("{\"header\":{\"partial\":true},\"values\":{\"Bloom_Hue\":[1],\"Bloom_Contrast\":1e300}}\n\n\n");
    EXPECT_EQ(Serve(tool), "3: 2 effects were not found in the map.");
  }
  EXPECT_EQ(values_.GetInt("Bloom_Hue", 0), 12) << "an array is not stored";
  EXPECT_FLOAT_EQ(values_.GetFloat("Bloom_Contrast", 0.0f), 1.5f) << "a real beyond the float range is not stored";
}

TEST_F(LiveTuningTest, CompletePacketIsSavedAsSent) {
  // The uneven blanks show that the text is saved as it came, without the terminator, and not
  // written anew from the parsed JSON.
  const std::string document = "{\"header\":{\"partial\":false}, \"values\": {\"a\": 1}}";
  ToolClient tool(port_);
  tool.Send(document + "\n\n\n");
  EXPECT_EQ(Serve(tool), "4: Changes will take effect after game restart.");
  EXPECT_EQ(FileManager::ReadFile(folder_ + "GameOptions_debug.json"), document);
}

TEST_F(LiveTuningTest, FailedSaveIsAnsweredWithTheReason) {
  // A debug folder under a plain file cannot hold the document, even for root.
  std::ofstream(folder_ + "plain") << "x";
  CDebugReporter reporter(values_, &effects_, folder_ + "plain/");
  reporter.Switches().SetBool(keys::kEnableRealtimeServer, true);
  reporter.SetServer(std::make_unique<LiveTuningServer>(0, kovo::net::kLoopbackAddress, &TestClock));
  ToolClient tool(reporter.GetServer()->GetBoundPort());
  // A packet without a header is not partial, so it takes the path that saves the document.
  tool.Send("{\"a\":1}\n\n\n");
  // HasClient means nothing before the first Update has accepted the connection, so that frame
  // always runs.
  for (int i = 0; i < 50 && (i == 0 || reporter.GetServer()->HasClient()); ++i) {
    reporter.Update();
    usleep(2000);
  }
  const std::string reply = tool.ReadReply();
  EXPECT_EQ(reply.rfind("2: The options document was not saved: ", 0), 0u) << reply;
  EXPECT_NE(reply.find("GameOptions_debug.json"), std::string::npos) << reply;
}

TEST_F(LiveTuningTest, BadPacketsGetCodeTwoWithoutAbort) {
  // 1001 levels are one more than JsonCpp's default limit of 1000, which its reader reports by
  // throwing rather than by returning false.
  const std::string deep = std::string(1001, '[') + std::string(1001, ']');
  for (const std::string& packet : {std::string("{\"a\": }"), deep, std::string("{/*c*/ \"a\" 1}")}) {
    ToolClient tool(port_);
    tool.Send(packet + "\n\n\n");
    const std::string reply = Serve(tool);
    EXPECT_EQ(reply.rfind("2: ", 0), 0u) << reply;
    // The 3 is the length of the "2: " prefix; the parser's message after it is cut to the limit.
    EXPECT_LE(reply.size(), 3u + CDebugReporter::kMaxErrorReply);
  }
}

TEST_F(LiveTuningTest, CloseWithoutDataGetsCodeOne) {
  ToolClient tool(port_);
  tool.Close();
  // The tool's end is already closed, so no reply can be read and only the server's state is
  // checked.
  for (int i = 0; i < 20; ++i) {
    reporter_->Update();
    usleep(2000);
  }
  EXPECT_FALSE(reporter_->GetServer()->HasClient());
  EXPECT_EQ(reporter_->GetServer()->GetState(), LiveTuningServer::kStateIdle);
}

TEST_F(LiveTuningTest, TerminatorSplitAcrossReadsAndATrickleAreServedWhenComplete) {
  const std::string packet = "{\"header\":{\"partial\":true},\"values\":{\"x\":1}}\n\n\n";
  ToolClient tool(port_);
  for (char byte : packet) {
    // One byte per frame puts each newline of the terminator into a different read, so the server
    // has to keep the unfinished packet between frames.
    tool.Send(std::string(1, byte));
    usleep(500);
    reporter_->Update();  // each frame reads what has come and returns at once
  }
  EXPECT_EQ(Serve(tool), "3: 1 effects were not found in the map.");
  EXPECT_EQ(values_.GetInt("x", 0), 1);
}

TEST_F(LiveTuningTest, SilentClientIsClosedAtFiveSeconds) {
  ToolClient tool(port_);
  tool.Send("{\"a\":");
  // The clock does not move during these frames, so the client is accepted at the starting time
  // and the limit counts from there.
  for (int i = 0; i < 20; ++i) {
    reporter_->Update();
    usleep(1000);
  }
  gNowUs += LiveTuningServer::kPacketTimeoutUs - 1;
  reporter_->Update();
  EXPECT_TRUE(reporter_->GetServer()->HasClient()) << "kept until 5 s after the accept";
  // Now exactly kPacketTimeoutUs has passed: the limit itself already closes the client.
  gNowUs += 1;
  reporter_->Update();
  EXPECT_FALSE(reporter_->GetServer()->HasClient());
  EXPECT_EQ(tool.ReadReply(), "1: The packet was not complete in time.");
}

TEST_F(LiveTuningTest, OversizedPacketIsRefusedAndClosed) {
  ToolClient tool(port_);
  // Just over the bound, so that the server has read every byte when it closes and the reply is
  // not lost to a reset.
  const std::string big(LiveTuningServer::kMaxPacketBytes + 100, ' ');
  for (size_t sent = 0; sent < big.size();) {
    const size_t piece = std::min<size_t>(256u << 10, big.size() - sent);
    tool.Send(big.substr(sent, piece));
    sent += piece;
    // Client and server share this thread. Unless the server reads between pieces, the socket
    // buffers fill up and send blocks forever.
    for (int i = 0; i < 8; ++i) reporter_->Update();
  }
  for (int i = 0; i < 100 && reporter_->GetServer()->HasClient(); ++i) {
    reporter_->Update();
    usleep(1000);
  }
  EXPECT_FALSE(reporter_->GetServer()->HasClient());
  EXPECT_EQ(tool.ReadReply(), "1: The packet is too large.");
}

TEST_F(LiveTuningTest, SecondClientWaitsForTheNextFrame) {
  ToolClient first(port_);
  ToolClient second(port_);
  first.Send("{\"header\":{\"partial\":true},\"values\":{}}\n\n\n");
  second.Send("{\"header\":{\"partial\":true},\"values\":{}}\n\n\n");
  // Gives both packets time to arrive, so that one frame can accept, read, answer and close the
  // first client.
  usleep(20000);
  reporter_->Update();
  EXPECT_EQ(first.ReadReply(), "0: All effects were found in the map.");
  EXPECT_FALSE(reporter_->GetServer()->HasClient()) << "the second client is not accepted in the same frame";
  reporter_->Update();
  EXPECT_EQ(second.ReadReply(), "0: All effects were found in the map.");
}

// An idle frame reports that no client waits; a server that could not bind is idle all the same,
// and each of its polls reports the failed readiness check.
TEST_F(LiveTuningTest, StatusCodesOfIdleAndUnboundServers) {
  reporter_->Update();
  EXPECT_EQ(reporter_->GetServer()->GetStatus(), LiveTuningServer::kStatusNoClient);

  // The fixture's server already holds this port, so the bind must fail.
  LiveTuningServer unbound(port_, kovo::net::kLoopbackAddress, &TestClock);
  EXPECT_EQ(unbound.GetStatus(), LiveTuningServer::kStatusBindFailed);
  EXPECT_EQ(unbound.GetState(), LiveTuningServer::kStateIdle);
  unbound.Poll();
  EXPECT_EQ(unbound.GetStatus(), LiveTuningServer::kStatusSelectFailed);
  EXPECT_EQ(unbound.GetState(), LiveTuningServer::kStateIdle);
}

TEST_F(LiveTuningTest, SwitchOffServesNothing) {
  reporter_->Switches().SetBool(keys::kEnableRealtimeServer, false);
  ToolClient tool(port_);
  tool.Send(kPartialHue);
  usleep(20000);
  reporter_->Update();
  EXPECT_FALSE(reporter_->GetServer()->HasClient());
  // The connection still waits in the listen queue: the kernel accepted the bytes, but with the
  // switch off nothing reads or closes it.
  EXPECT_FALSE(tool.ServerClosed());
}

}  // namespace
}  // namespace gameoptions
