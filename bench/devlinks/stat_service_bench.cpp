// The statistics server's cost per frame: with no viewer (one non-blocking accept), and with a
// viewer subscribed to "Summary" and "Memory" (as microseconds; a 30 fps frame has 33 333). And a
// 64 KiB page flushed as a framed message over loopback against one plain send of the bytes.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/net.h"
#include "engine/core/stat_server.h"
#include "engine/core/stat_service.h"

namespace {

// Times a frame of the statistics service and a 64 KiB page sent over loopback. The service rows
// share one application with empty hooks, made by App, while each send row builds its own
// LoopbackPair. A Sink thread drains the receiving socket, and teardown ends the connection first,
// then joins the thread, then closes the descriptor.
class BenchApp : public kovo::Application {
 public:
  void SetupFileSystem(int) override {}
  void OnIdle() override {}
  // No native text field here.
  void CreateTextInput() override {}
  void DeleteTextInput() override {}
  void Update() override {}
};

// The caller owns the returned descriptor; a failed connect closes it here and gives -1.
int ConnectTo(uint32_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads and drops whatever arrives until the socket closes.
void Sink(int fd) {
  std::vector<char> buffer(1 << 16);
  while (::recv(fd, buffer.data(), buffer.size(), 0) > 0) {
  }
}

BenchApp& App() {
  static BenchApp* app = [] {
    auto* made = new BenchApp();
    made->SetSetting("server", "1");
    // Port 0 lets the system pick a free port, so clients have to ask the listener for the bound
    // one.
    made->SetSetting("server_port", "0");
    made->Init();
    return made;
  }();
  return *app;
}

void BM_ServiceNoViewer(benchmark::State& state) {
  BenchApp& app = App();
  for (auto _ : state) kovo::ServeStatViewer(app);
  // Inverting the rate gives the time per iteration over 33.333 ms: at 100 microseconds a frame
  // the counter shows 0.003.
  state.counters["frame_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 33333e-6, benchmark::Counter::kIsRate |
                                                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_ServiceNoViewer)->Unit(benchmark::kMicrosecond);

void BM_ServiceSummaryAndMemory(benchmark::State& state) {
  BenchApp& app = App();
  const int viewer = ConnectTo(app.GetListener()->GetBoundPort());
  // The reader starts before any frame is sent; with nobody draining the socket its buffers would
  // fill up.
  std::thread sink(Sink, viewer);
  while (app.GetViewer() == nullptr) kovo::ServeStatViewer(app);
  kovo::StatServer::Create().SubscribePage(app.GetSummaryPage().GetId());
  kovo::StatServer::Create().SubscribePage(app.GetMemoryPage().GetId());
  for (auto _ : state) {
    app.BeginFrame();
    app.EndFrame();  // rows, then the service and its flush
  }
  ::shutdown(viewer, SHUT_RDWR);
  sink.join();
  ::close(viewer);
  // The application outlives this run, and the benchmark function may be called again. A viewer
  // left behind would end the next run's accept loop at once, before its own connection was taken.
  kovo::DisconnectViewer(app, true);
  state.counters["frame_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 33333e-6, benchmark::Counter::kIsRate |
                                                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_ServiceSummaryAndMemory)->Unit(benchmark::kMicrosecond);

struct LoopbackPair {
  kovo::net::TcpListener listener;
  std::unique_ptr<kovo::net::TcpConnection> local;
  int peer = -1;
  std::thread sink;
  LoopbackPair() {
    listener.Listen(0);
    // Connecting before accepting works on one thread because the system completes the handshake
    // for a listening socket.
    peer = ConnectTo(listener.GetBoundPort());
    while (!local) local = listener.Accept();
    sink = std::thread(Sink, peer);
  }
  ~LoopbackPair() {
    // The sink only returns when its recv fails or meets the end of the stream, so the join has to
    // come after this close.
    local->Close();
    sink.join();
    ::close(peer);
  }
};

void BM_FlushPage64KiB(benchmark::State& state) {
  LoopbackPair pair;
  kovo::StatBuffer page;
  std::memset(page.Extend(64 * 1024), 0x5A, 64 * 1024);
  for (auto _ : state) {
    kovo::net::MessageWriter message;
    message.Begin(kovo::kServerPageRows);
    message.Append(page.GetData(), page.GetSize());
    message.Send(*pair.local);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.GetSize()));
}
BENCHMARK(BM_FlushPage64KiB);

void BM_PlainSend64KiB(benchmark::State& state) {
  LoopbackPair pair;
  std::vector<uint8_t> bytes(64 * 1024 + 8, 0x5A);
  for (auto _ : state) pair.local->Send(bytes.data(), bytes.size(), 1.0f);
  // The 8 bytes sent beyond 64 KiB are left out of the rate.
  state.SetBytesProcessed(state.iterations() * 64 * 1024);
}
BENCHMARK(BM_PlainSend64KiB);

}  // namespace

BENCHMARK_MAIN();
