#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "libs/ostrum/source/device_identifiers.h"
#include "libs/ostrum/source/ostrum_request.h"

// Obtains the device's global device id in the background, once per run of the process: after
// Start it asks the global device id service to assign one and retries after pauses chosen by the
// kind of failure. The id lives in memory only.
//
// Settings (environment):
//   KOVO_GLOBAL_ID_STOP_MS  how long Stop waits for the cancelled request's completion (default 5000)
namespace ostrum {

inline constexpr int32_t kErrorNoIdentifiers = 700;
inline constexpr char kGlobalIdStopVariable[] = "KOVO_GLOBAL_ID_STOP_MS";
inline constexpr uint32_t kDefaultGlobalIdStopMs = 5000;

class GlobalDeviceIDManager {
 public:
  enum State : int32_t { kInitial = 0, kSend = 1, kWaiting = 2, kAnswered = 3, kPausing = 4, kFinished = 5 };
  // Queues the assignment request: 0 when queued (a completion will come).
  using Assign = std::function<int32_t(OstrumRequest& request)>;
  // Monotonic milliseconds.
  using Clock = std::function<uint64_t()>;

  // Assigns through the client's global device id API object and times with the monotonic clock.
  GlobalDeviceIDManager();
  GlobalDeviceIDManager(Assign assign, Clock clock);
  virtual ~GlobalDeviceIDManager();
  GlobalDeviceIDManager(const GlobalDeviceIDManager&) = delete;
  GlobalDeviceIDManager& operator=(const GlobalDeviceIDManager&) = delete;

  int32_t Start();
  void Update();
  // The completion of the assignment request; user data is the manager.
  static void OnRequestDone(OstrumRequest request);
  // Copies the record; 0 when finished with an id, else 700.
  int32_t GetDeviceIdentifiers(DeviceIdentifiers& out);
  // Cancels the request in flight (also in the worker queue) and waits for its completion, at
  // most the stop limit; past it the manager is finished without success.
  void Stop();
  void SetStopLimitMs(uint32_t milliseconds);
  // The clock from now on (tests inject their own).
  void SetClock(Clock clock);

  int32_t GetState();
  float GetPause();
  float GetBackoff();
  bool IsInFlight();

 private:
  std::recursive_mutex lock_;
  std::mutex doneMutex_;
  std::condition_variable done_;
  Assign assign_;
  Clock clock_;
  bool started_ = false;
  int32_t state_ = kInitial;
  bool success_ = false;
  bool inFlight_ = false;
  OstrumRequest request_;
  DeviceIdentifiers identifiers_;
  uint64_t lastTimeMs_;
  float pause_ = 0.0f;
  float backoff_ = 15.0f;
  std::string sourceVersion_ = "1.1.2";
  uint32_t stopLimitMs_;
};

}  // namespace ostrum
