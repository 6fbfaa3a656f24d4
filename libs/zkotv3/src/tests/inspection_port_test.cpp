/*
 * Checks the port on which QA watches events live, first the TCP server on its own and then as
 * part of the tracking manager. In the first group a small client connects to a server run by two
 * threads, and lines broadcast to it must arrive whole and in order. The second group turns the
 * port on through the switch file, stores events through the manager and compares what arrives
 * with the queue and mirror files. Connecting is not enough to receive, so the tests wait until
 * the server counts the inspector before they send. Tests that turn switches on turn them off at
 * the end.
 */
#include "libs/zkotv3/src/inspection_port.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>

#include "libs/zkotv3/src/json.h"
#include "libs/zkotv3/src/messages.h"
#include "libs/zkotv3/src/tests/manager_test_support.h"
#include "libs/zkotv3/src/tests/tracking_server_support.h"

namespace zkotv3 {
namespace {

using testing::EventsOfType;
using testing::LogCapture;
using testing::ManagerRig;
using testing::RunCommand;
using testing::TestFolder;
using testing::TrackingServer;
using testing::WaitFor;

// A QA inspector: a plain socket on 127.0.0.1 that reads CR LF lines.
class Inspector {
 public:
  // The receive buffer is set before connecting because the size of the TCP window is agreed while
  // the connection is made. A failed connection does not throw; it shows in connected().
  explicit Inspector(uint16_t port, int receiveBuffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~Inspector() { Close(); }
  // A copy would close the same descriptor again.
  Inspector(const Inspector&) = delete;
  Inspector& operator=(const Inspector&) = delete;

  bool connected() const { return connected_; }
  bool closedByPeer() const { return closedByPeer_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    // Marked as closed, so the destructor does not close a number that another socket may have
    // been given since.
    fd_ = -1;
  }
  bool Write(const std::string& text) {
    // MSG_NOSIGNAL makes a write to a closed connection return an error; otherwise SIGPIPE could
    // end the whole test process. The socket blocks, so a long text waits here until the system
    // has taken it.
    return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // Reads until `count` whole lines arrived, the peer closed or the time ran out; the CR LF of each
  // line is taken off. A bare CR or LF inside a line is kept, so a check sees it.
  std::vector<std::string> ReadLines(size_t count, int seconds = 10) {
    std::vector<std::string> lines;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      size_t cut;
      while (lines.size() < count && (cut = pending_.find("\r\n")) != std::string::npos) {
        // With "a\r\nb" pending, the cut is at 1: "a" becomes a line, three characters are removed
        // and "b" waits for the rest of its line.
        lines.push_back(pending_.substr(0, cut));
        pending_.erase(0, cut + 2);
      }
      // Checked after the cutting loop, so lines that came in just before the peer closed are
      // still returned.
      if (lines.size() >= count || closedByPeer_) return lines;
      // Worked out anew on each round, so many small reads together cannot exceed the limit.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return lines;
    }
  }
  // Reads and forgets everything until the peer closes; true when it did within the time.
  bool DrainUntilClosed(int seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!closedByPeer_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      ReadSome(static_cast<int>(left.count()));
      // What was read is dropped, including whole lines; after this call the object can only tell
      // that the peer has closed.
      pending_.clear();
    }
    return true;
  }
  // Nothing arrives within the time (the peer stays open).
  bool Silent(int milliseconds) {
    // A closed connection also makes the socket readable, so this returns false for it. Only the
    // socket is looked at, not what is already in pending_.
    pollfd poller{fd_, POLLIN, 0};
    return ::poll(&poller, 1, milliseconds) == 0;
  }

 private:
  // False stands for both a timeout and a closed connection; closedByPeer_ tells them apart.
  bool ReadSome(int milliseconds) {
    pollfd poller{fd_, POLLIN, 0};
    if (::poll(&poller, 1, milliseconds) <= 0) return false;
    char buffer[65536];
    const ssize_t got = ::recv(fd_, buffer, sizeof(buffer), 0);
    // Zero is an orderly close and a negative result an error such as a reset. Both count as
    // closed, since a dropped inspector may see either.
    if (got <= 0) {
      closedByPeer_ = true;
      return false;
    }
    pending_.append(buffer, static_cast<size_t>(got));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  bool closedByPeer_ = false;
  // Bytes received but not yet handed out as lines.
  std::string pending_;
};

// A port of 127.0.0.1 held by another listener for as long as the object lives.
class TakenPort {
 public:
  // Binds to port 0, lets the system pick one and then reads it back. It also listens, so another
  // listener on the same port finds it in use.
  TakenPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(fd_, 4);
    socklen_t size = sizeof(address);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  ~TakenPort() { ::close(fd_); }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// An I/O service with two workers and a server on a port the system picks.
struct PortRig {
  // The guard keeps io.run() from returning while there is nothing to do. The server is opened
  // before the workers start, and with two of them its handlers can run at the same time, as they
  // would in the manager.
  PortRig() : guard(boost::asio::make_work_guard(io)) {
    std::string error;
    server = TCPServer::Open(io, "127.0.0.1", 0, error);
    EXPECT_TRUE(server) << error;
    for (int i = 0; i < 2; ++i) workers.emplace_back([this] { io.run(); });
  }
  // The order matters: the workers are stopped and joined first, so no handler is running when the
  // server closes its connections. The server then goes before the I/O service it was opened on.
  ~PortRig() {
    guard.reset();
    io.stop();
    for (std::thread& worker : workers) worker.join();
    if (server) server->CloseNow();
    server.reset();
  }
  // A client's connect succeeds as soon as the system has queued it, which can be before the
  // server has accepted it. A line broadcast in between would miss that inspector.
  bool WaitForInspectors(size_t count) {
    return WaitFor([&] { return server->GetConnectionCount() == count; });
  }

  boost::asio::io_context io;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard;
  TCPServerPtr server;
  std::vector<std::thread> workers;
};

// Opened in binary mode, so that the CR LF line ends can be compared as stored.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Line(5) gives {"n":5} followed by CR LF, with the number starting at index 5.
std::string Line(int number) { return R"({"n":)" + std::to_string(number) + "}\r\n"; }

TEST(InspectionPort, EveryInspectorGetsTheSameLinesInTheSameOrder) {
  PortRig rig;
  Inspector first(rig.server->GetPort());
  Inspector second(rig.server->GetPort());
  ASSERT_TRUE(first.connected() && second.connected());
  ASSERT_TRUE(rig.WaitForInspectors(2));
  // Two threads broadcast at once, as the event loop and a direct store may.
  constexpr int kPerThread = 300;
  std::vector<std::thread> senders;
  for (int thread = 0; thread < 2; ++thread) {
    senders.emplace_back([&rig, thread] {
      // One thread sends 0 to 299 and the other 1000 to 1299, so each number tells which thread
      // sent it.
      for (int i = 0; i < kPerThread; ++i) rig.server->Broadcast(Line(thread * 1000 + i));
    });
  }
  for (std::thread& sender : senders) sender.join();
  const std::vector<std::string> seenByFirst = first.ReadLines(2 * kPerThread);
  const std::vector<std::string> seenBySecond = second.ReadLines(2 * kPerThread);
  ASSERT_EQ(seenByFirst.size(), 2u * kPerThread);
  // How the two senders interleave is open, but both inspectors must see the same mixture.
  EXPECT_EQ(seenByFirst, seenBySecond);
  int next[2] = {0, 1000};
  for (const std::string& line : seenByFirst) {
    // Skips the five characters before the number; the conversion stops at the closing brace.
    const int number = std::stoi(line.substr(5));
    int& expected = next[number >= 1000 ? 1 : 0];
    EXPECT_EQ(number, expected) << "each sender's lines arrive whole and in its order";
    expected = number + 1;
  }
}

TEST(InspectionPort, ALateInspectorGetsOnlyLaterLines) {
  PortRig rig;
  // Nobody is connected yet, so this line must be gone for good and not be kept for a later
  // inspector.
  rig.server->Broadcast(Line(1));
  Inspector late(rig.server->GetPort());
  ASSERT_TRUE(rig.WaitForInspectors(1));
  rig.server->Broadcast(Line(2));
  const std::vector<std::string> lines = late.ReadLines(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0] + "\r\n", Line(2));
  EXPECT_TRUE(late.Silent(100));
}

TEST(InspectionPort, AnInspectorThatNeverReadsIsDroppedWhileTheOtherKeepsReceiving) {
  PortRig rig;
  // A small receive buffer fills early, so unsent lines soon pile up on the server's side.
  Inspector stuck(rig.server->GetPort(), 4096);
  Inspector reader(rig.server->GetPort());
  ASSERT_TRUE(rig.WaitForInspectors(2));
  const std::string payload(8 << 10, 'x');
  // 8192 characters of padding plus 12 around them make a line of 8204 bytes.
  const std::string line = R"({"pad":")" + payload + "\"}\r\n";
  // Each line waits for the reader, so only the stuck inspector falls behind; far past the cap
  // and every socket buffer the stuck one must be gone.
  size_t sent = 0;
  // The loop ends when the server drops an inspector, or after 64 MiB, which is 8180 such lines,
  // so a server that never drops anyone cannot keep the test running forever.
  while (rig.server->GetConnectionCount() == 2 && sent < (64u << 20) / line.size()) {
    rig.server->Broadcast(line);
    ++sent;
    ASSERT_EQ(reader.ReadLines(1).size(), 1u) << "after " << sent << " lines";
  }
  ASSERT_TRUE(rig.WaitForInspectors(1)) << "the stuck inspector is dropped";
  // The drop must not come before more than the allowed queue has been sent.
  EXPECT_GT(sent * line.size(), TCPConnection::kQueueByteCap);
  rig.server->Broadcast(Line(7));
  const std::vector<std::string> after = reader.ReadLines(1);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0] + "\r\n", Line(7));
  // Lines already in the system's buffers come first, so they are read and thrown away until the
  // close shows.
  EXPECT_TRUE(stuck.DrainUntilClosed()) << "the dropped inspector's connection is closed";
}

TEST(InspectionPort, WhatAnInspectorSendsHasNoEffect) {
  PortRig rig;
  Inspector talker(rig.server->GetPort());
  ASSERT_TRUE(rig.WaitForInspectors(1));
  std::string noise = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  // The string is built with an explicit length, so the 200 KiB of zero bytes are really sent. The
  // server must neither answer them nor drop the inspector for them.
  noise += std::string(200 << 10, '\0');
  ASSERT_TRUE(talker.Write(noise));
  rig.server->Broadcast(Line(3));
  const std::vector<std::string> lines = talker.ReadLines(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0] + "\r\n", Line(3));
  EXPECT_TRUE(talker.Silent(100)) << "no answer to what it sent";
  EXPECT_EQ(rig.server->GetConnectionCount(), 1u);
}

TEST(InspectionPort, AnInspectorThatLeavesIsDroppedAndDisturbsNoOne) {
  PortRig rig;
  Inspector leaving(rig.server->GetPort());
  Inspector staying(rig.server->GetPort());
  ASSERT_TRUE(rig.WaitForInspectors(2));
  leaving.Close();
  // The server has to notice the closed connection by itself; nothing is broadcast until it has.
  ASSERT_TRUE(rig.WaitForInspectors(1));
  rig.server->Broadcast(Line(4));
  const std::vector<std::string> lines = staying.ReadLines(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0] + "\r\n", Line(4));
}

TEST(InspectionPort, AtMostEightInspectorsAndAFreedPlaceIsTakenAgain) {
  PortRig rig;
  std::vector<std::unique_ptr<Inspector>> inspectors;
  for (size_t i = 0; i < TCPServer::kInspectorLimit; ++i) {
    inspectors.push_back(std::make_unique<Inspector>(rig.server->GetPort()));
    // Waiting after each one makes sure that the places are filled by these inspectors before the
    // next one asks.
    ASSERT_TRUE(rig.WaitForInspectors(i + 1));
  }
  Inspector ninth(rig.server->GetPort());
  // Connecting may still succeed for the ninth, so being turned away shows as a close and not as a
  // failed connect.
  EXPECT_TRUE(ninth.DrainUntilClosed()) << "the ninth is turned away";
  EXPECT_EQ(rig.server->GetConnectionCount(), TCPServer::kInspectorLimit);
  inspectors.front()->Close();
  // Without this wait the replacement could arrive while the old place still counts as taken and
  // be turned away too.
  ASSERT_TRUE(rig.WaitForInspectors(TCPServer::kInspectorLimit - 1));
  Inspector replacement(rig.server->GetPort());
  ASSERT_TRUE(rig.WaitForInspectors(TCPServer::kInspectorLimit));
  rig.server->Broadcast(Line(5));
  EXPECT_EQ(replacement.ReadLines(1).size(), 1u);
  // Starts at 1 because the first inspector was closed above.
  for (size_t i = 1; i < inspectors.size(); ++i) EXPECT_EQ(inspectors[i]->ReadLines(1).size(), 1u) << i;
}

TEST(InspectionPort, OpenFailsWithAReason) {
  TakenPort taken;
  const struct {
    const char* why;
    std::string address;
    uint16_t port;
  } rows[] = {
      {"a host name is not a listen address", "localhost", 0},
      {"garbage", "127.0.0.300", 0},
      {"the port is in use", "127.0.0.1", taken.port()},
  };
  // Never run: Open must find each of these failures itself and report it before it returns.
  boost::asio::io_context io;
  for (const auto& row : rows) {
    std::string error;
    EXPECT_EQ(TCPServer::Open(io, row.address, row.port, error), nullptr) << row.why;
    EXPECT_FALSE(error.empty()) << row.why;
  }
}

// The process-wide QA switches back off for the next test in this process.
void SwitchesOff() {
  TestFolder reset;
  // Written before the rig is built, since building it takes the switches over. Tests call this
  // after their own rig has gone out of scope.
  reset.Write("QADEBUG.txt", R"({"ZKOT": {}})");
  ManagerRig off(reset);
}

TEST(TrackingInspection, StoredEventsReachTheInspectorAsJsonLinesAndTheMirrorFile) {
  TestFolder folder;
  folder.Write("QADEBUG.txt", R"({"ZKOT": {"TCP": 1, "LOG": 1}})");
  {
    ManagerRig rig(folder);
    // The server exists as soon as the manager is built, before launch and resume.
    TCPServer* server = rig.manager->GetInspectionServer();
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->GetAddress(), "127.0.0.1") << "loopback unless the application names an address";
    rig.Launch();
    rig.manager->OnResume();
    ASSERT_EQ(rig.manager->AddEvent(702, EventValue(1), EventValue(2)), TrackingManager::kQueued);
    ASSERT_TRUE(rig.Settle());
    // This event is stored while no inspector is connected: it must be in the mirror file but
    // never reach the inspector.
    const std::string earlyUuid = EventsOfType(rig.Data("Stream.bin"), 702).at(0)->GetUUID();

    Inspector inspector(server->GetPort());
    ASSERT_TRUE(WaitFor([&] { return server->GetConnectionCount() == 1; }));
    ASSERT_EQ(rig.manager->AddEvent(702, EventValue(5), EventValue(6)), TrackingManager::kQueued);
    ASSERT_TRUE(rig.Settle());
    const std::vector<EventPtr> stored = EventsOfType(rig.Data("Stream.bin"), 702);
    ASSERT_EQ(stored.size(), 2u);
    // Events are read back in the order stored, so the second one is the event added after the
    // inspector connected.
    const std::string lateUuid = stored[1]->GetUUID();

    bool found = false;
    std::vector<std::string> seen;
    // The manager may store other events as well, so lines are read until the late one turns up,
    // and each line on the way has to pass the same checks. If it never comes, ReadLines gives up
    // and the assertion ends the loop.
    while (!found) {
      const std::vector<std::string> lines = inspector.ReadLines(1);
      ASSERT_EQ(lines.size(), 1u) << "the stored event's line arrives";
      const std::string& line = lines[0];
      seen.push_back(line);
      // ReadLines takes off only the CR LF pair, so a stray CR or LF inside the event's text would
      // still be here.
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
      EXPECT_EQ(line, line.substr(line.find_first_not_of(" \t"))) << "trimmed";
      JsonDocument document;
      document.Parse(line.c_str(), line.size());
      ASSERT_FALSE(document.HasParseError()) << line;
      ASSERT_TRUE(document.IsObject() && document.HasMember("uuid") && document["uuid"].IsString()) << line;
      const std::string uuid = document["uuid"].GetString();
      EXPECT_NE(uuid, earlyUuid) << "stored before the inspector came";
      found = uuid == lateUuid;
    }
    const std::string mirror = ReadFile(rig.Data("VovOru.bin"));
    // The mirror file must hold the same bytes as the port sent, line end included.
    for (const std::string& line : seen) EXPECT_NE(mirror.find(line + "\r\n"), std::string::npos) << line;
    EXPECT_NE(mirror.find(earlyUuid), std::string::npos) << "the file keeps every stored event";
  }
  SwitchesOff();
}

TEST(TrackingInspection, InspectorsComeAndGoWhileEventsAreStoredAndSent) {
  TestFolder folder;
  folder.Write("QADEBUG.txt", R"({"ZKOT": {"TCP": 1}})");
  {
    TrackingServer tracking(folder, "ets", R"([{"body": "200"}])");
    ManagerRig rig(folder);
    // The settings and the address are in place before Build; from then on the timer thread below
    // calls Tick itself.
    rig.tuneSettings = [](Settings& settings) { settings.timerPeriodSeconds = 0; };
    rig.client.SetUrl("http://127.0.0.1:" + std::to_string(tracking.Port()));
    rig.Build();
    rig.Launch();
    rig.manager->OnResume();
    rig.client.Drain();
    ASSERT_TRUE(rig.Settle());
    ASSERT_TRUE(WaitFor([&] { return rig.manager->GetProcessor().IsHostResolved(); }));
    TCPServer* server = rig.manager->GetInspectionServer();
    ASSERT_NE(server, nullptr);
    const uint16_t port = server->GetPort();

    Inspector steady(port);
    ASSERT_TRUE(WaitFor([&] { return server->GetConnectionCount() == 1; }));
    constexpr int kEvents = 600;
    // Shared by the threads below, hence atomic. The game and the visitors end by themselves,
    // while the timer runs until this is set.
    std::atomic<bool> stop{false};
    std::atomic<int> gameEventsSeen{0};
    std::thread reader([&] {
      // Lines keep coming after the game's last event (confirmations, errors): read until told.
      while (!stop || gameEventsSeen < kEvents) {
        // A limit of one second, so the loop gets to look at the stop flag even when no line
        // arrives.
        const std::vector<std::string> lines = steady.ReadLines(1, 1);
        if (lines.empty()) {
          if (stop) return;
          continue;
        }
        JsonDocument document;
        document.Parse(lines[0].c_str(), lines[0].size());
        // A broken line ends the reader early; the count then stays short and the wait for all 600
        // events fails.
        if (document.HasParseError() || !document.IsObject()) return;
        const auto type = document.FindMember("type");
        if (type != document.MemberEnd() && type->value.IsUint() && type->value.GetUint() == 700) ++gameEventsSeen;
      }
    });
    std::thread game([&] {
      for (int i = 0; i < kEvents; ++i) rig.manager->AddEvent(700, EventValue(i));
    });
    std::thread timer([&] {
      // Ticks as fast as once a millisecond, so that sending runs alongside storing and
      // broadcasting.
      while (!stop) {
        rig.manager->GetProcessor().Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    std::thread visitors([&] {
      // In each round one visitor writes and leaves without reading, and the other reads at most
      // one line before it goes.
      for (int round = 0; round < 20 && !stop; ++round) {
        Inspector first(port);
        Inspector second(port);
        second.Write("hello\r\n");
        first.ReadLines(1, 1);
        second.Close();
      }
    });
    game.join();
    visitors.join();
    ASSERT_TRUE(rig.Settle());
    EXPECT_TRUE(WaitFor([&] { return gameEventsSeen == kEvents; })) << gameEventsSeen;
    // Set only after the wait for all events, or the reader could leave with lines still on the
    // way.
    stop = true;
    timer.join();
    reader.join();
    EXPECT_TRUE(WaitFor([&] { return server->GetConnectionCount() == 1; })) << "the visitors are gone";
  }
  SwitchesOff();
}

// What QA's own tools see: ss lists the port on loopback only, socat reads lines jq accepts.
TEST(TrackingInspection, OutsideToolsSeeTheLines) {
  if (RunCommand("for tool in socat jq ss; do command -v $tool; done | wc -l") != "3\n") GTEST_SKIP() << "socat, jq or ss missing";
  TestFolder folder;
  folder.Write("QADEBUG.txt", R"({"ZKOT": {"TCP": 1}})");
  {
    ManagerRig rig(folder);
    TCPServer* server = rig.manager->GetInspectionServer();
    ASSERT_NE(server, nullptr);
    const std::string port = std::to_string(server->GetPort());
    // The local address column of every listener on the port.
    const std::string listening = RunCommand("ss -ltnH 'sport = :" + port + "' | awk '{print $4}'");
    EXPECT_EQ(listening, "127.0.0.1:" + port + "\n");

    const std::string out = folder.File("socat.out");
    // The shell puts socat in the background and prints its process id. The timeout ends it after
    // 20 seconds even when the test stops before the kill below.
    const int pid = std::atoi(
        RunCommand("timeout 20 socat -u TCP:127.0.0.1:" + port + " - > '" + out + "' 2>/dev/null & echo $!").c_str());
    // Events are added only once socat is counted, otherwise it could miss them.
    ASSERT_TRUE(WaitFor([&] { return server->GetConnectionCount() == 1; }));
    rig.Launch();
    rig.manager->OnResume();
    ASSERT_EQ(rig.manager->AddEvent(702, EventValue(1), EventValue(2)), TrackingManager::kQueued);
    ASSERT_TRUE(rig.Settle());
    const std::string uuid = EventsOfType(rig.Data("Stream.bin"), 702).at(0)->GetUUID();
    EXPECT_TRUE(WaitFor([&] { return folder.Read("socat.out").find(uuid) != std::string::npos; }));
    // An unreadable id becomes 0, and kill with 0 would signal the test's own process group.
    if (pid > 0) ::kill(pid, SIGTERM);
    const std::string text = folder.Read("socat.out");
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    int status = -1;
    // With CR removed, jq writes one compact line per JSON value, so the line count is the number
    // of values.
    const std::string compact = RunCommand("tr -d '\\r' < '" + out + "' | jq -c . | wc -l", &status);
    EXPECT_EQ(status, 0);
    size_t lines = 0;
    // Moves on by two characters, past the CR LF just found, so each line end is counted once.
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(std::to_string(lines) + "\n", compact) << "every line is one JSON value";
  }
  SwitchesOff();
}

TEST(TrackingInspection, NothingListensWithTheSwitchOff) {
  TestFolder folder;
  ManagerRig rig(folder);
  EXPECT_EQ(rig.manager->GetInspectionServer(), nullptr);
  EXPECT_FALSE(TrackingManager::IsTcpSwitchOn());
}

TEST(TrackingInspection, APortInUseLeavesTheInspectionOffAndEventsAreStillStored) {
  TakenPort taken;
  TestFolder folder;
  folder.Write("QADEBUG.txt", R"({"ZKOT": {"TCP": 1, "LOG": 1}})");
  {
    // Opened before the manager is built, because the message is logged while the port is being
    // opened.
    LogCapture log(folder);
    ManagerRig rig(folder);
    rig.tuneSettings = [&taken](Settings& settings) { settings.inspectionPort = taken.port(); };
    rig.Build();
    EXPECT_EQ(rig.manager->GetInspectionServer(), nullptr);
    // The switch file asks for the port, yet the switch has to read off once opening it has
    // failed.
    EXPECT_FALSE(TrackingManager::IsTcpSwitchOn());
    EXPECT_EQ(rig.manager->GetWorkerCount(), 4u) << "no worker for a port that is off";
    const std::vector<std::string> lines = log.Take();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      // Only the start is compared, which leaves room for the reason after the message.
      return line.find(msg::kNetworkInspectionUnavailable) == 0;
    }));
    rig.Launch();
    rig.manager->OnResume();
    ASSERT_EQ(rig.manager->AddEvent(702, EventValue(1), EventValue(2)), TrackingManager::kQueued);
    ASSERT_TRUE(rig.Settle());
    EXPECT_EQ(EventsOfType(rig.Data("Stream.bin"), 702).size(), 1u);
  }
  SwitchesOff();
}

}  // namespace
}  // namespace zkotv3
