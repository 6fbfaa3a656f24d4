#pragma once

// The outside world of a tracking manager under test: clocks the test sets, an online client with
// scripted answers that completes on its own thread, and readers of the files the manager wrote.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libs/zkotv3/src/event_file.h"
#include "libs/zkotv3/src/porting.h"
#include "libs/zkotv3/src/tests/tracking_test_support.h"
#include "libs/zkotv3/src/tracking_manager.h"

namespace zkotv3::testing {

// The schema of the tests: a priority type, a batched type, a plain type with two parameters.
inline constexpr char kTestSchema[] = R"({"events":{
  "700":{"prio":1,"params":[{"k":"a","p":"amount"}]},
  "701":{"batch_size":10,"params":[{"k":"c","p":"count_of"}]},
  "702":{"params":[{"k":"x","p":"first"},{"k":"y","p":"second"}]},
  "703":{"prio":1,"batch_size":5,"params":[]}
}})";

// Clocks that move only when the test moves them.
struct FakeClocks {
  std::atomic<int64_t> wall{1700000000};
  std::atomic<double> steady{1000};
  std::atomic<double> boot{5000};
  void Advance(double seconds) {
    wall += static_cast<int64_t>(seconds);
    steady = steady + seconds;
    boot = boot + seconds;
  }
};

// An online client whose lookups answer on its own thread after an optional delay.
class FakeOnlineClient : public OnlineClient {
 public:
  FakeOnlineClient() : worker_([this] { Run(); }) {}
  ~FakeOnlineClient() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    signal_.notify_all();
    worker_.join();
  }
  bool IsInitialized() override { return initialized; }
  int GetCredentialDetails(int, int, std::string& out) override {
    out = "anonymous:test";
    return 0;
  }
  int GetAccessToken(int, std::string& out) override {
    out = "token";
    return 0;
  }
  int GetDeviceIdentifier(std::string& out) override {
    out = "device";
    return 0;
  }
  std::string GetPersistentValue(const std::string& key) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = storage.find(key);
    return found == storage.end() ? std::string() : found->second;
  }
  int SetPersistentValue(const std::string& key, const std::string& value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failStores) return 3;
    storage[key] = value;
    return 0;
  }
  int RequestServerTime(LookupDone done, uint64_t ticket) override {
    LookupAnswer answer;
    answer.operation = LookupAnswer::kOperationServerTime;
    answer.responseType = LookupAnswer::kTypeInteger;
    answer.number = serverTime;
    answer.responseCode = serverTimeCode;
    return Queue(done, ticket, answer);
  }
  int RequestServiceUrl(const std::string&, LookupDone done, uint64_t ticket) override {
    LookupAnswer answer;
    answer.operation = LookupAnswer::kOperationServiceUrl;
    answer.responseType = urlType;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      answer.text = url;
    }
    ++urlRequests;
    return Queue(done, ticket, answer);
  }
  int RequestAuthorization(int, const std::string&, LookupDone done, uint64_t ticket) override {
    LookupAnswer answer;
    answer.operation = LookupAnswer::kOperationAuthorize;
    if (!initialized) return -21;
    return Queue(done, ticket, answer);
  }
  void SetUrl(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    url = text;
  }
  // Waits until every queued answer was delivered.
  void Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    signal_.wait_for(lock, std::chrono::seconds(240), [this] { return jobs_.empty() && !busy_; });
  }

  std::atomic<bool> initialized{true};
  std::atomic<uint32_t> serverTime{0};
  std::atomic<int> serverTimeCode{0};
  std::atomic<int> urlType{LookupAnswer::kTypeText};
  std::atomic<int> urlRequests{0};
  std::atomic<int> delayMs{0};
  bool failStores = false;
  std::string url = "http://tracking.test";
  std::map<std::string, std::string> storage;

 private:
  struct Job {
    LookupDone done;
    uint64_t ticket;
    LookupAnswer answer;
  };
  int Queue(LookupDone done, uint64_t ticket, const LookupAnswer& answer) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back({done, ticket, answer});
    }
    signal_.notify_all();
    return 0;
  }
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      signal_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      Job job = jobs_.front();
      jobs_.pop_front();
      busy_ = true;
      lock.unlock();
      if (delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
      job.done(job.ticket, job.answer);
      lock.lock();
      busy_ = false;
      signal_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable signal_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread worker_;
};

// Every event of a record file, in file order.
inline std::vector<EventPtr> ReadEvents(const std::string& path) {
  std::vector<EventPtr> events;
  // A queue file the timer has just moved away holds nothing (and the reader would log a failure).
  if (!std::filesystem::exists(path)) return events;
  EventFileReader reader(path);
  for (;;) {
    EventPtr event = NewEvent();
    if (!reader.ReadNext(event)) break;
    events.push_back(event);
  }
  return events;
}

// Events of one type in a record file.
inline std::vector<EventPtr> EventsOfType(const std::string& path, uint32_t type) {
  std::vector<EventPtr> found;
  for (const EventPtr& event : ReadEvents(path)) {
    if (event->GetType() == type) found.push_back(event);
  }
  return found;
}

// Whether the condition comes to hold within the seconds; the bound is far above what a pass takes
// under the thread checker on a loaded machine.
inline bool WaitFor(const std::function<bool()>& condition, int seconds = 300) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

// A manager on the test folder with the fake clocks; the folder's documents folder is its own.
struct ManagerRig {
  explicit ManagerRig(const TestFolder& folder, int processors = 4, uint64_t freeMb = 1000) : folder_(folder) {
    Porting::SetOnlineClient(&client);
    Build(processors, freeMb);
  }
  ~ManagerRig() {
    if (manager) manager->StopWorkers();
    manager.reset();
    Porting::SetOnlineClient(nullptr);
  }
  void Build(int processors = 4, uint64_t freeMb = 1000) {
    if (manager) manager->StopWorkers();
    manager.reset();
    Settings settings;
    settings.documentsFolder = folder_.Path();
    settings.configurationFolder = folder_.Path() + "/cfg";
    // The system picks the inspection port, so runs side by side never meet on 7946.
    settings.inspectionPort = 0;
    if (tuneSettings) tuneSettings(settings);
    Environment environment;
    environment.wallSeconds = [this] { return clocks.wall.load(); };
    environment.steadySeconds = [this] { return clocks.steady.load(); };
    environment.bootSeconds = [this] { return clocks.boot.load(); };
    environment.processorCount = [processors] { return processors; };
    environment.freeSpaceMb = [this, freeMb] { return freeSpace < 0 ? freeMb : static_cast<uint64_t>(freeSpace); };
    environment.vendorIdentifier = [this] {
      std::lock_guard<std::mutex> lock(identityLock);
      return vendor;
    };
    environment.advertisingIdentifier = [this] {
      std::lock_guard<std::mutex> lock(identityLock);
      return advertising;
    };
    environment.deviceDescription = [this] {
      std::lock_guard<std::mutex> lock(identityLock);
      return device;
    };
    manager = TrackingManager::Create(settings, environment);
  }
  void Launch() { manager->OnLaunch(86042, "1.0.2a", kTestSchema); }
  std::string Data(const std::string& name) const { return manager->GetDataFolder() + name; }
  // Waits until the event loop has taken up everything queued so far.
  bool Settle() {
    return WaitFor([this] {
      manager->GetProcessor().CheckBuffered();
      return manager->GetProcessor().IsIdle();
    });
  }

  const TestFolder& folder_;
  FakeClocks clocks;
  FakeOnlineClient client;
  std::atomic<long long> freeSpace{-1};
  std::mutex identityLock;
  std::string vendor = "vendor-1";
  std::string advertising = "ad-1";
  DeviceDescription device{"0", "FR", "fr", "Box", "6.1"};
  std::function<void(Settings&)> tuneSettings;
  std::shared_ptr<TrackingManager> manager;
};

}  // namespace zkotv3::testing
