// What the inspection port costs a line over the socket it stands on: Broadcast of one event line
// to four inspectors on loopback, timed until all four have read it whole, against one send of the
// same line on a loopback TCP connection until its peer has read it (wall clock, bench/common/paired.h).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>

#include "bench/common/paired.h"
#include "libs/zkotv3/src/inspection_port.h"

namespace {

using kovo::bench::WallTimed;

int Connect(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) std::abort();
  return fd;
}

void ReadWhole(int fd, size_t bytes) {
  char buffer[4096];
  while (bytes > 0) {
    const ssize_t got = ::recv(fd, buffer, std::min(bytes, sizeof(buffer)), 0);
    if (got <= 0) std::abort();
    bytes -= static_cast<size_t>(got);
  }
}

// A connected loopback pair without the inspection port: [0] sends, [1] reads.
std::pair<int, int> PlainPair() {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::listen(listener, 1);
  socklen_t size = sizeof(address);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  const int reader = Connect(ntohs(address.sin_port));
  const int sender = ::accept(listener, nullptr, nullptr);
  ::close(listener);
  return {sender, reader};
}

void BM_BroadcastToFourInspectors(benchmark::State& state) {
  boost::asio::io_context io;
  auto guard = boost::asio::make_work_guard(io);
  std::string error;
  zkotv3::TCPServerPtr server = zkotv3::TCPServer::Open(io, "127.0.0.1", 0, error);
  if (!server) std::abort();
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i) workers.emplace_back([&io] { io.run(); });
  std::vector<int> inspectors;
  for (int i = 0; i < 4; ++i) inspectors.push_back(Connect(server->GetPort()));
  while (server->GetConnectionCount() < 4) std::this_thread::yield();
  const std::string line =
      R"({"type":51856,"data":{"ver":"1.0.2a","gt":100000.3,"ses_id":12},"uuid":"0f8fad5b-d9cb-469f-a165-70867728950e","ts":1700000000,"count":1})"
      "\r\n";
  const auto plain = PlainPair();
  const auto ours = WallTimed([&] {
    server->Broadcast(line);
    for (int fd : inspectors) ReadWhole(fd, line.size());
  });
  const auto base = WallTimed([&] {
    if (::send(plain.first, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) std::abort();
    ReadWhole(plain.second, line.size());
  });
  kovo::bench::RunPaired(state, 200, ours, base);
  guard.reset();
  io.stop();
  for (std::thread& worker : workers) worker.join();
  server->CloseNow();
  for (int fd : inspectors) ::close(fd);
  ::close(plain.first);
  ::close(plain.second);
}
BENCHMARK(BM_BroadcastToFourInspectors)->Iterations(20)->UseRealTime();

}  // namespace
