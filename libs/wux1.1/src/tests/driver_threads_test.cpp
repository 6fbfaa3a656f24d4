// Many engine threads against SDL's dummy device rendering in real time: voices made, fed, trimmed
// and destroyed, parameters, generators, effects and routing changed, all at once. Run under
// ThreadSanitizer by the test command; a watchdog fails the test when the threads deadlock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "libs/wux1.1/src/tests/driver_rig.h"
#include "libs/wux1.1/src/wux_json_writer.h"

namespace wux {
namespace {

// Hammers one driver from four threads for a fixed number of rounds while SDL's dummy device pulls
// audio. One thread runs short-lived voices, one drives a long-lived shared voice and the
// listener, one swaps generators, effects and routing, and one takes debug dumps and suspends the
// device once. Nothing checks the sound: success means that all the threads join before the
// watchdog's limit, with no crash on the way. The effect only halves samples, so that a bus has
// something to call. Teardown starts after the joins, because the threads hold references to the
// test's locals.
class Pass : public DSP {
 public:
  void Process(const int32_t* in, int32_t* out, int frames, int) override {
    for (int i = 0; i < frames * 2; ++i) out[i] = in[i] / 2;
  }
};

// Aborts the process when `done` is not set within the limit: a deadlock shows as a failure, not
// as a hang.
class Watchdog {
 public:
  explicit Watchdog(int seconds) {
    thread_ = std::thread([this, seconds] {
      std::unique_lock<std::mutex> lock(mutex_);
      // The predicate form of the wait ignores spurious wakeups and returns at once if the flag
      // was set before the thread got here. It yields false only when the time is up and the flag
      // is still unset.
      if (!done_cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
        std::fprintf(stderr, "driver threads deadlocked\n");
        std::abort();
      }
    });
  }
  ~Watchdog() {
    {
      // The flag changes under the mutex so that the waiter can't check it, miss the notification
      // and then sleep until the limit. The lock is released before the notification and the join,
      // since the waiter needs it to finish.
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

TEST(WuxDriverThreads, EngineThreadsWhileTheDeviceRenders) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Declared before the driver work, so it is destroyed last and its limit also covers the joins
  // and the teardown below.
  Watchdog watchdog(120);
  DriverCallback* driver = CreateDriver();
  ASSERT_NE(driver, nullptr);
  ASSERT_TRUE(driver->IsRunning());
  // Static, so the samples outlive every voice and thread. There are 16384 samples, and 4096
  // stereo frames would need 8192, so the largest block queued below stays inside.
  static const std::vector<int16_t> data(2 * 8192, 3000);
  constexpr int kRounds = 300;

  DriverSource* shared = driver->CreateDriverSource();
  shared->SetFormat(DriverFormat{1, 22050, 16, 0}, DriverBufferOptions{0, 8});
  shared->AttachToBus(0, "AUX1");
  shared->Play();

  std::vector<std::thread> threads;
  threads.emplace_back([&] {  // voices from creation to destruction
    for (int i = 0; i < kRounds; ++i) {
      DriverSource* voice = driver->CreateDriverSource();
      if (!voice) continue;
      // The channel count alternates while the rate steps through 44100, 33075 and 22050. The bus
      // below follows the same i % 3, so the channel, rate and bus combinations repeat every six
      // rounds.
      voice->SetFormat(DriverFormat{1 + i % 2, 44100 - (i % 3) * 11025, 16, 0}, DriverBufferOptions{0, 4});
      voice->AttachToBus(0, i % 3 == 0 ? "AUX1" : i % 3 == 1 ? "AUX2" : "MASTER");
      while (voice->CanQueueBuffer()) voice->QueueBuffer(data.data(), 4096);
      voice->Play();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
      int freed;
      int removed;
      voice->TrimQueuedData(2048, &freed, &removed);
      voice->SetPitch(1.0f + (i % 5) * 0.1f);
      // The voice is destroyed without being stopped first, so the device may be in the middle of
      // rendering it.
      driver->DestroyDriverSource(voice);
    }
  });
  threads.emplace_back([&] {  // the shared voice and the 3D settings
    // Four times the rounds with a shorter sleep: 1200 sleeps of 100 microseconds take at least
    // 0.12 s, against 0.15 s for the voice thread, so the two overlap for most of their run.
    for (int i = 0; i < kRounds * 4; ++i) {
      // Only this thread queues into the shared voice, so no other producer can take the room
      // between the check and the call.
      if (shared->CanQueueBuffer()) shared->QueueBuffer(data.data(), 2048);
      const float position[3] = {static_cast<float>(i % 7), 0.0f, -2.0f};
      shared->Set3DParameter(kSourcePosition, position);
      shared->SetGain(static_cast<float>(i % 10) / 10.0f);
      shared->SetPitch(0.5f + (i % 4) * 0.25f);
      driver->Set3DParameter(kDriverListenerPosition, position);
      const int32_t enhanced = i % 2;
      driver->Set3DParameter(kDriverEnhanced3D, &enhanced);
      const float power = 0.5f + (i % 3) * 0.2f;
      driver->Set3DParameter(kDriverFirstEnhanced, &power);
      int freed;
      int removed;
      if (i % 16 == 0) shared->TrimQueuedData(1024, &freed, &removed);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  threads.emplace_back([&] {  // generators, effects, routing
    // The generator and the effect live on this thread's stack, so each round must detach both
    // before it ends. A bus still pointing at them after the lambda returns would call into dead
    // objects.
    testing::ConstantGenerator generator(100);
    Pass effect;
    for (int i = 0; i < kRounds; ++i) {
      MiniBusManager* buses = MiniBusManager::GetInstance();
      buses->AttachDataGeneratorToBus(i % 3, &generator);
      buses->SetBusDSP(i % 2 ? "AUX1" : "AUX2", &effect);
      BusRoutingChange change;
      change.busName = i % 2 ? "AUX1" : "AUX2";
      change.kind = i % 3;
      change.dryGain = 0.5f;
      change.wetGain = 0.5f;
      change.fadeTime = 0.01f;
      driver->SetBusRouting(0, &change);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      // Uses the same parity of i as the call that set the effect, so it clears exactly the bus
      // set in this round.
      buses->SetBusDSP(i % 2 ? "AUX1" : "AUX2", nullptr);
      MiniBusManager::DetachDataGenerator(&generator);
    }
  });
  threads.emplace_back([&] {  // the engine's update and debug dumps
    for (int i = 0; i < kRounds; ++i) {
      driver->_FakeFillBuffer(0.033f);
      std::ostringstream text;
      JsonWriter writer(text);
      driver->GetDebugJson(writer, ~uint64_t{0});
      std::ostringstream voiceText;
      JsonWriter voiceWriter(voiceText);
      shared->GetDebugJson(voiceWriter, ~uint64_t{0});
      // Happens once, at round 150, so that the other threads are likely to be in the middle of
      // their calls when the device stops and starts.
      if (i == kRounds / 2) {
        driver->Suspend();
        driver->Resume();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  for (std::thread& t : threads) t.join();
  driver->Shutdown();
  driver->DestroyDriverSource(shared);
  DestroyDriver(driver);
  MiniBusManager::Destroy();
}

}  // namespace
}  // namespace wux
