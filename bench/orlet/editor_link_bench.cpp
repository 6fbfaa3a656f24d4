// The editor link's cost: a frame of the entity database with the link listening and no editor
// (one poll that finds nobody) against a frame without the link, and transform messages applied
// over loopback against a plain recv loop reading the same bytes.

#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/core/net.h"
#include "libs/orlet/database.h"
#include "libs/orlet/entity.h"
#include "libs/orlet/tests/editor_message_writer.h"

namespace {

using namespace orlet;
using namespace orlet::test;

// Measures entity database frames with and without a listening editor link, then pushes 10,000
// transform messages through a loopback connection. Both throughput benchmarks send the same flood
// from a second thread while the benchmark thread receives it, one through Database::Update and
// one through plain recv. The last message's x position, equal to kMessages, tells the first of
// them that the whole flood has been applied.
constexpr int kMessages = 10000;
constexpr double kFrameSeconds = 0.033;

struct EditorLevelDatabase {
  // The order matters: the library goes in before the level that is built on it, and the database
  // is started only when both are loaded.
  EditorLevelDatabase() {
    LoadLibraryBytes(database, EditorTestLibrary(), &factory);
    LoadLevelBytes(database, EditorTestLevel(), &factory);
    InitAndStart(database);
  }
  Database database;
  RecordingFactory factory;
};

// Runs frames and reports the share of a 33 ms frame one of them takes.
void TimeFrames(benchmark::State& state, Database& database) {
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) database.Update(33);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Average seconds per frame over the frame budget: 3.3 microseconds gives 0.0000033 / 0.033 =
  // 0.0001. The test avoids dividing by zero when no iteration ran.
  if (state.iterations() > 0) state.counters["share_of_33ms_frame"] = seconds / state.iterations() / kFrameSeconds;
}

void BM_UpdateWithoutLink(benchmark::State& state) {
  EditorLevelDatabase level;
  TimeFrames(state, level.database);
}
BENCHMARK(BM_UpdateWithoutLink);

void BM_UpdateLinkListeningNoEditor(benchmark::State& state) {
  EditorLevelDatabase level;
  // Port 0 lets the system choose a free port, so runs side by side do not collide.
  if (!level.database.StartEditorLink(0)) {
    state.SkipWithError("cannot listen");
    return;
  }
  TimeFrames(state, level.database);
}
BENCHMARK(BM_UpdateLinkListeningNoEditor);

std::string TransformFlood() {
  std::string bytes;
  // Counts from 1 so that the last message puts the lamp at x = 10000. Whole numbers of this size
  // are exact in a float, which lets the receiver compare with equality.
  for (int i = 1; i <= kMessages; ++i) {
    bytes += TransformMessageBytes("lamp", kovo::math::Vec3(static_cast<float>(i), 0, 0));
  }
  return bytes;
}

void BM_TransformMessagesApplied(benchmark::State& state) {
  EditorLevelDatabase level;
  Database& database = level.database;
  if (!database.StartEditorLink(0)) {
    state.SkipWithError("cannot listen");
    return;
  }
  kovo::net::TcpListener connector;
  // The connection still has to be accepted on the database's side; the Update(0) calls below poll
  // the link until it is, without advancing time.
  std::unique_ptr<kovo::net::TcpConnection> editor = connector.Connect("127.0.0.1", database.GetEditorLinkPort());
  while (editor != nullptr && !database.IsEditorLinkConnected()) database.Update(0);
  auto* lamp = kovo::TypeCast<Entity>(database.FindEntityByName("lamp"));
  const std::string flood = TransformFlood();
  for (auto _ : state) {
    // Puts x back to 0. Otherwise the lamp would still stand at 10000 from the previous pass and
    // the loop below would end before reading anything.
    lamp->SetTransform(kovo::math::Vec3(), kovo::math::Quaternion(), kovo::math::Vec3(1, 1, 1));
    // Sent from another thread because the flood may be larger than the socket buffers: a send on
    // this thread could block with nobody left to read.
    std::thread sender([&] { editor->Send(flood.data(), flood.size(), 10.0f); });
    // Also ends when the link drops, since the final position would then never arrive.
    while (lamp->GetPosition().x != static_cast<float>(kMessages) && database.IsEditorLinkConnected()) {
      database.Update(0);
    }
    // The sender uses flood and editor by reference, and destroying a thread that was not joined
    // terminates the program.
    sender.join();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_TransformMessagesApplied)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same bytes over loopback into a plain recv loop.
void BM_PlainRecvOfTheSameBytes(benchmark::State& state) {
  kovo::net::TcpListener listener;
  if (!listener.Listen(0)) {
    state.SkipWithError("cannot listen");
    return;
  }
  kovo::net::TcpListener connector;
  std::unique_ptr<kovo::net::TcpConnection> sender = connector.Connect("127.0.0.1", listener.GetBoundPort());
  std::unique_ptr<kovo::net::TcpConnection> receiver;
  while (sender != nullptr && receiver == nullptr) receiver = listener.Accept();
  const std::string flood = TransformFlood();
  // A 64 KiB buffer allocated once and overwritten by each recv, as the content itself is not
  // looked at.
  std::string buffer(64 << 10, '\0');
  for (auto _ : state) {
    std::thread writer([&] { sender->Send(flood.data(), flood.size(), 10.0f); });
    size_t received = 0;
    while (received < flood.size()) {
      // TCP keeps no message boundaries and a recv may return less than the buffer holds, so
      // progress is counted in bytes until the whole flood is in.
      const ssize_t got = recv(receiver->GetDescriptor(), buffer.data(), buffer.size(), 0);
      if (got > 0) received += static_cast<size_t>(got);
    }
    writer.join();
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_PlainRecvOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
