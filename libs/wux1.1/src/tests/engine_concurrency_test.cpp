// The facade called from several threads while both update threads run. Run under
// ThreadSanitizer by the test command; a watchdog turns a deadlock into a failure.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "libs/wux1.1/src/tests/engine_fixture.h"

namespace wux::testing {
namespace {

// Aborts the process when the test has not finished in time: a deadlock would hang forever.
class Watchdog {
 public:
  // The thread starts in the initializer list, so it may run before the constructor's body. That
  // works only because thread_ is the last member: the mutex, condition variable and flag it uses
  // are already built. Moving thread_ above them would break this.
  explicit Watchdog(int seconds) : thread_([this, seconds] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; })) {
        std::fprintf(stderr, "watchdog: the engine deadlocked\n");
        std::abort();
      }
    }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

class WuxConcurrencyEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    // Drops any engine an earlier test left behind, so that Get makes a fresh one. The true below
    // starts the update threads, which these tests race against.
    WuxEngine::ReleaseEngine();
    engine = WuxEngineCore::Get();
    ASSERT_TRUE(engine->InitializeWithDriver(&driver, true));
  }
  void TearDown() override { WuxEngine::ReleaseEngine(); }

  // The descriptor's size is in bytes, two per sample, while the format counts frames: 8820 stereo
  // samples give 17640 bytes and 4410 frames. A null format means the one derived here.
  DataHandle LoadMemory(const std::vector<int16_t>& pcm, int32_t channels, const AudioFormat* format = nullptr) {
    MemoryBufferDescriptor descriptor{pcm.data(), static_cast<int32_t>(pcm.size() * 2), true, false};
    AudioFormat own{channels, 44100, 16, static_cast<int32_t>(pcm.size() / channels)};
    return engine->LoadDataSource(kStreamMemoryBuffer, &descriptor, kDecoderRaw, format ? format : &own, 0);
  }

  // A member of the fixture, so it outlives the engine, which TearDown releases before the members
  // are destroyed.
  OfflineDriver driver;
  WuxEngineCore* engine = nullptr;
};

TEST_F(WuxConcurrencyEngine, FacadeCallsRaceTheUpdateThreads) {
  Watchdog watchdog(240);
  const std::vector<int16_t> pcm = ConstantPcm(4410, 2, 100);
  DataHandle shared[2] = {LoadMemory(pcm, 2), LoadMemory(pcm, 2)};
  std::atomic<int> created{0};
  // Every round drops all its handles at the closing brace, often just after a play request, so
  // releases from four threads meet the update threads' own work. Most results are ignored on
  // purpose: only the races matter.
  auto worker = [&](int seed) {
    for (int i = 0; i < 400; ++i) {
      DataHandle own = LoadMemory(pcm, 2);
      const AudioFormat none;
      MemoryBufferDescriptor descriptor{pcm.data(), 400, true, false};
      const AudioFormat good{2, 44100, 16, 100};
      // Alternates a default format with one that matches the data: 400 bytes are 100 stereo
      // 16-bit frames. The seed shifts the parity, so neighbouring threads load different kinds in
      // the same round.
      DataHandle async = engine->LoadDataSourceAsync(kStreamMemoryBuffer, &descriptor, kDecoderRaw,
                                                     (i + seed) % 2 ? &none : &good, 0, i % 3);
      // Asked straight after the asynchronous load and again further down, so the query can land
      // before, during or after the load.
      engine->GetDuration(async);
      EmitterHandle voice = engine->CreateEmitterFor(shared[(i + seed) % 2], EmitterParams());
      if (voice.IsValid()) ++created;
      EmitterHandle copy = voice;
      engine->Play(copy, i % 2 == 0, 0.01f);
      engine->SetGain(voice, 0.5f, 0.02f);
      EmitterHandle others[4];
      // Fills up to four handles with emitters of the first shared source, including those of
      // other threads, so a voice can be referenced here while its creator lets go of it.
      engine->GetEmittersOf(shared[0], others, 4);
      if (i % 3 == 0) engine->Stop(voice, 0.0f);
      engine->GetDuration(async);
      DataHandle ofVoice = engine->GetDataSourceOf(voice);
      std::this_thread::yield();
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(worker, t);
  for (std::thread& t : threads) t.join();
  // The four threads make 1600 attempts. How many succeed depends on timing, so one is enough to
  // show that the loop did real work.
  EXPECT_GT(created.load(), 0);
}

TEST_F(WuxConcurrencyEngine, PlaysIntoAFullBankWhileTheTickSweeps) {
  Watchdog watchdog(240);
  PriorityBankDescription full;
  full.label = "full";
  full.maxPlaybacks = 2;
  full.behaviour = kStealOldest;
  full.parent = 0;
  const int32_t bank = engine->AddPriorityBank(full);
  ASSERT_GT(bank, 0);
  const std::vector<int16_t> pcm = ConstantPcm(44100, 1, 100);
  DataHandle data = LoadMemory(pcm, 1);
  EmitterParams params;
  params.priorityBankIndex = bank;
  // Each thread owns four voices, so eight compete for the bank's two slots and nearly every play
  // has to steal. Every fifth round also stops the next voice, which frees slots at irregular
  // moments.
  auto player = [&] {
    std::vector<EmitterHandle> voices;
    for (int i = 0; i < 4; ++i) voices.push_back(engine->CreateEmitterFor(data, params));
    for (int i = 0; i < 1500; ++i) {
      engine->Play(voices[i % 4], true, 0.0f);
      if (i % 5 == 0) engine->Stop(voices[(i + 1) % 4], 0.0f);
    }
  };
  std::thread a(player);
  std::thread b(player);
  a.join();
  b.join();
  // The players have ended but the update threads still run and may sweep the bank, so its entries
  // are read under the bank's mutex.
  engine->Internal()->bankMutex.Lock();
  EXPECT_LE(engine->Internal()->banks[bank]->entries.size(), 2u);
  engine->Internal()->bankMutex.Unlock();
}

}  // namespace
}  // namespace wux::testing
