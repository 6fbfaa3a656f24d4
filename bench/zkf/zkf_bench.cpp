// The framework's event queue and delivery, asynchronous reads and property saves, each beside
// the plain way of doing the same work.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "libs/zkf/event.h"
#include "libs/zkf/file_stream.h"
#include "libs/zkf/property_map.h"

namespace {

using zkf::CoreEvent::DataType;

DataType LifeEvent(int32_t code) { return zkf::MakeEvent(zkf::LifeCycleEvent{zkf::kEventLifeCycle, 0, code}); }

// Four threads post; the first also drains, so the queue stays small.
zkf::EventManager* g_manager = nullptr;
void BM_PostEventSpinQueue(benchmark::State& state) {
  // Google Benchmark holds the threads at both ends of the timed loop until all have arrived, so
  // thread 0 can create the manager before the loop and delete it afterwards without the other
  // three meeting a null or freed pointer.
  if (state.thread_index() == 0) {
    g_manager = new zkf::EventManager;
    g_manager->SetQueueLimit(1u << 20);
  }
  DataType event = LifeEvent(1);
  DataType out;
  for (auto _ : state) {
    g_manager->PostEvent(event);
    if (state.thread_index() == 0) {
      while (g_manager->PopEvent(&out)) {}
    }
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    delete g_manager;
    g_manager = nullptr;
  }
}
BENCHMARK(BM_PostEventSpinQueue)->Threads(4)->UseRealTime();

std::mutex g_plainMutex;
std::deque<DataType> g_plainQueue;
void BM_PostEventMutexDeque(benchmark::State& state) {
  DataType event = LifeEvent(1);
  for (auto _ : state) {
    std::lock_guard<std::mutex> lock(g_plainMutex);
    g_plainQueue.push_back(event);
    // The clear runs under the same lock as the push, so thread 0 drains in one step where the
    // queue above is popped one event at a time.
    if (state.thread_index() == 0) g_plainQueue.clear();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostEventMutexDeque)->Threads(4)->UseRealTime();

class Counter : public zkf::EventListener {
 public:
  bool OnEvent(DataType&) override {
    benchmark::DoNotOptimize(++seen);
    return false;
  }
  uint64_t seen = 0;
};

void BM_SendEvent32MaskedListeners(benchmark::State& state) {
  zkf::EventManager manager;
  // Sized once, because the manager is given the address of each element and a growing vector
  // would move them.
  std::vector<Counter> listeners(32);
  for (size_t i = 0; i < listeners.size(); ++i) {
    // Even indices take the life cycle type and odd ones orientation, so the event sent below
    // concerns 16 of the 32 listeners.
    manager.AddListener(&listeners[i], {i % 2 == 0 ? uint32_t{zkf::kEventLifeCycle} : uint32_t{zkf::kEventOrientation}});
  }
  DataType event = LifeEvent(1);
  for (auto _ : state) benchmark::DoNotOptimize(manager.SendEvent(event));
  // Being declared after the manager, the listeners are destroyed before it, so they are taken out
  // while their addresses are still valid.
  for (Counter& listener : listeners) manager.RemoveListener(&listener);
}
BENCHMARK(BM_SendEvent32MaskedListeners);

void BM_SendEventStdFunctions(benchmark::State& state) {
  uint64_t seen = 0;
  std::vector<std::pair<uint16_t, std::function<bool(DataType&)>>> handlers;
  for (int i = 0; i < 32; ++i) {
    handlers.emplace_back(i % 2 == 0 ? zkf::kEventLifeCycle : zkf::kEventOrientation, [&seen](DataType&) {
      benchmark::DoNotOptimize(++seen);
      return false;
    });
  }
  DataType event = LifeEvent(1);
  for (auto _ : state) {
    for (auto& [type, handler] : handlers) {
      // The 16 orientation handlers fail the type test without a call; the other 16 return false,
      // so the break is never taken and each send walks the full list.
      if (type == event.type && handler(event)) break;
    }
  }
}
BENCHMARK(BM_SendEventStdFunctions);

std::string MakeFile(size_t size) {
  std::string path = "/tmp/zkf-bench-XXXXXX";
  // mkstemp creates the file and replaces the six X characters in place, so path holds the real
  // name afterwards; the caller removes the file.
  int fd = mkstemp(path.data());
  std::vector<char> bytes(size, 'x');
  if (fd >= 0) {
    if (write(fd, bytes.data(), bytes.size()) < 0) perror("write");
    close(fd);
  }
  return path;
}

void OnRead(int64_t, zkf::FileStream*, void*) {}

void BM_ReadAsync64KiB(benchmark::State& state) {
  const size_t kSize = 64 << 10;
  std::string path = MakeFile(kSize);
  zkf::FileStream stream(path, zkf::kFileRead);
  std::vector<char> buffer(kSize);
  for (auto _ : state) {
    stream.ReadAsync(buffer.data(), kSize, 0, &OnRead, nullptr);
    // The same buffer serves each request, so the read is waited for before the next one is
    // issued; that leaves the callback nothing to do.
    stream.WaitPending(-1);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
  stream.Close();
  zkf::AsyncReader::Get().Shutdown();
  std::remove(path.c_str());
}
BENCHMARK(BM_ReadAsync64KiB)->UseRealTime();

void BM_Pread64KiB(benchmark::State& state) {
  const size_t kSize = 64 << 10;
  std::string path = MakeFile(kSize);
  int fd = open(path.c_str(), O_RDONLY);
  std::vector<char> buffer(kSize);
  for (auto _ : state) benchmark::DoNotOptimize(pread(fd, buffer.data(), kSize, 0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
  close(fd);
  std::remove(path.c_str());
}
BENCHMARK(BM_Pread64KiB);

void BM_SetIntPersistent(benchmark::State& state) {
  zkf::PropertyMap map;
  std::string path = MakeFile(0);
  map.SetFilePath(path);
  // Twenty keys are stored first, so from the first timed call on the map holds 21 entries,
  // counter included.
  for (int i = 0; i < 20; ++i) map.SetInt("key" + std::to_string(i), i, 1);
  int32_t value = 0;
  for (auto _ : state) map.SetInt("counter", ++value, 1);
  std::remove(path.c_str());
}
BENCHMARK(BM_SetIntPersistent)->Unit(benchmark::kMicrosecond);

void BM_SetIntPlain(benchmark::State& state) {
  zkf::PropertyMap map;
  int32_t value = 0;
  // The last argument is 0 here and 1 above, and no file path is set, so the gap between the two
  // results is the cost of saving.
  for (auto _ : state) map.SetInt("counter", ++value, 0);
}
BENCHMARK(BM_SetIntPlain)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
