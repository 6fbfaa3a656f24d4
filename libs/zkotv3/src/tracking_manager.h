#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "libs/zkotv3/src/environment.h"
#include "libs/zkotv3/src/event.h"
#include "libs/zkotv3/src/event_value.h"
#include "libs/zkotv3/src/queue_processor.h"
#include "libs/zkotv3/src/tracking_endpoint.h"

namespace zkotv3 {

struct LookupAnswer;

// The front object of the tracking library, one per process: its folders, its I/O service with
// the network worker threads, the queue processor, event intake and the game's life cycle.
// Reached through GetInstance; released by Shutdown, after which GetInstance answers null.
class TCPServer;

class TrackingManager : public std::enable_shared_from_this<TrackingManager> {
 public:
  enum Statuses { kWrongParameterCount = 0, kQueued = 1, kRefused = 2 };

  static constexpr uint32_t kRevision = 732;
  static constexpr int kNetworkClientLimit = 16;
  static constexpr int kInspectionPort = 7946;
  static constexpr uint64_t kMinimumFreeSpaceMb = 5;
  static constexpr int32_t kTimeConsistent = 130360;
  static constexpr int32_t kTimeForwards = 130359;
  static constexpr int32_t kTimeBackwards = 130358;
  static constexpr size_t kQaFileCap = 64u << 10;

  // The settings the next first GetInstance builds with.
  static void Configure(const Settings& settings);
  // The manager, built on first use from the configured settings; null after Shutdown.
  static std::shared_ptr<TrackingManager> GetInstance();
  // Stops the loops, joins the workers and releases the manager. Never from a worker thread.
  static void Shutdown();
  // A manager of its own on the given folders and environment, outside the singleton (tests).
  static std::shared_ptr<TrackingManager> Create(const Settings& settings, const Environment& environment);

  ~TrackingManager();
  TrackingManager(const TrackingManager&) = delete;
  TrackingManager& operator=(const TrackingManager&) = delete;

  // Stops both loops and joins every worker; idempotent. False (logged) on a worker thread.
  bool StopWorkers();
  bool stopped() const { return stopped_; }
  void Update() {}

  Statuses AddEvent(int type, const EventValue& value1 = NullEventValue(), const EventValue& value2 = NullEventValue(),
                    const EventValue& value3 = NullEventValue(), const EventValue& value4 = NullEventValue(),
                    const EventValue& value5 = NullEventValue(), const EventValue& value6 = NullEventValue(),
                    const EventValue& value7 = NullEventValue(), const EventValue& value8 = NullEventValue(),
                    const EventValue& value9 = NullEventValue(), const EventValue& value10 = NullEventValue(),
                    const EventValue& value11 = NullEventValue(), const EventValue& value12 = NullEventValue(),
                    const EventValue& value13 = NullEventValue(), const EventValue& value14 = NullEventValue(),
                    const EventValue& value15 = NullEventValue(), const EventValue& value16 = NullEventValue(),
                    const EventValue& value17 = NullEventValue(), const EventValue& value18 = NullEventValue(),
                    const EventValue& value19 = NullEventValue(), const EventValue& value20 = NullEventValue(),
                    const EventValue& value21 = NullEventValue(), const EventValue& value22 = NullEventValue(),
                    const EventValue& value23 = NullEventValue(), const EventValue& value24 = NullEventValue(),
                    const EventValue& value25 = NullEventValue(), const EventValue& value26 = NullEventValue(),
                    const EventValue& value27 = NullEventValue(), const EventValue& value28 = NullEventValue(),
                    const EventValue& value29 = NullEventValue(), const EventValue& value30 = NullEventValue(),
                    const EventValue& value31 = NullEventValue(), const EventValue& value32 = NullEventValue(),
                    const EventValue& value33 = NullEventValue(), const EventValue& value34 = NullEventValue(),
                    const EventValue& value35 = NullEventValue(), const EventValue& value36 = NullEventValue(),
                    const EventValue& value37 = NullEventValue(), const EventValue& value38 = NullEventValue(),
                    const EventValue& value39 = NullEventValue(), const EventValue& value40 = NullEventValue());
  Statuses AddEvent(const std::shared_ptr<EventParams>& params);
  // kQueued or kRefused; direct 1 stores at once on the calling thread.
  Statuses PushEvent(const EventPtr& event, int direct);
  void DisableTracking();
  void StopSending();

  void OnLaunch(unsigned nki, const std::string& version, const std::string& eventsJson);
  void OnResume();
  void OnPause();

  // The online-client lookups; their answers arrive through OnLookupDone on the client's thread.
  void RequestServerTimeAndUrl();
  void RequestToken();

  uint32_t GetSessionId() const { return sessionId_; }
  uint32_t GetNki() const { return nki_; }
  std::string GetGameVersion() const;
  bool IsResumed() const { return resumed_; }
  bool IsLaunched() const { return launched_; }
  const std::string& GetDataFolder() const { return dataFolder_; }
  // A copy of the tracking server's address (scheme, host, port).
  TrackingEndpoint GetTrackingEndpoint() const;
  std::string GetTrackingHost() const { return GetTrackingEndpoint().host; }
  bool IsTrackingUrlObtained() const { return trackingUrlObtained_; }
  bool IsServerTimeKnown() const { return serverTimeKnown_; }
  bool IsTokenObtained() const { return tokenObtained_; }
  // Seconds since the last access token arrived (the token timer, on the steady clock).
  double GetTokenAge() const;
  // The foreground stopwatch as the last network timer read it, in seconds.
  double GetForegroundSecondsAtLastTimer() const { return foregroundAtLastTimer_; }
  int32_t GetTimeDirection() const { return timeDirection_; }
  bool HasTimeAnomaly() const { return timeAnomaly_; }
  bool IsFreshDataFolder() const { return freshDataFolder_; }
  bool IsLowStorage() const { return lowStorage_; }
  size_t GetWorkerCount() const { return workers_.size(); }
  SingletonMutexedProcessor& GetProcessor() { return *processor_; }
  // The QA inspection port while the TCP switch is on and its port could be opened; else null.
  TCPServer* GetInspectionServer() const { return inspectionServer_.get(); }
  boost::asio::io_context& GetIoService() { return io_; }
  const Environment& GetEnvironment() const { return environment_; }
  const Settings& GetSettings() const { return settings_; }

  // The QA switches (process-wide).
  static bool IsNowSwitchOn();
  static bool IsLogSwitchOn();
  static bool IsTcpSwitchOn();

 private:
  friend class SingletonMutexedProcessor;
  friend void DeliverLookup(uint64_t ticket, const LookupAnswer& answer);
  struct PrivateTag {};

 public:
  TrackingManager(PrivateTag, const Settings& settings, const Environment& environment);

 private:
  void ReadQaSwitches(const std::string& documentsFolder);
  void LogBanner() const;
  // The worker threads, the event and sender loops, the timer and the first resolution; called by
  // the creators once the owning shared pointer is set.
  void SpawnWorkers();
  void RemoveStaleTemporaries() const;
  void OnLookupDone(const LookupAnswer& answer);
  void StartLookup(int operation, const std::string& serviceName);
  double ForegroundSeconds() const;
  void IdentifierChecks(bool reinstall);

  Settings settings_;
  std::string dataFolder_;
  std::string configurationFolder_;
  std::string resumeMarkerPath_;
  mutable std::mutex endpointLock_;
  TrackingEndpoint endpoint_;
  Environment environment_;

  // Time in game: the base, the last foreground reading and the reading at the last network tick.
  double gameTimeBase_ = 0;
  double lastForegroundReading_ = 0;
  std::atomic<double> foregroundAtLastTimer_{0};
  std::atomic<uint32_t> nki_{0};
  mutable std::mutex versionLock_;
  std::string gameVersion_;
  // The foreground and token stopwatches: their starts on the steady clock.
  std::atomic<double> foregroundStart_{0};
  std::atomic<double> tokenStart_{0};

  boost::asio::io_context io_;
  std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> workGuard_;
  std::atomic<int32_t> timeDirection_{kTimeConsistent};
  std::deque<std::shared_ptr<std::thread>> workers_;
  std::mutex stopLock_;
  std::atomic<bool> stopped_{false};
  std::shared_ptr<SingletonMutexedProcessor> processor_;
  std::shared_ptr<TCPServer> inspectionServer_;

  std::atomic<uint32_t> lastLocalTimeStamp_{0};
  std::atomic<uint32_t> secondsBetweenSessions_{0};
  std::atomic<uint32_t> previousSessionValue_{0};
  std::atomic<uint32_t> foregroundSecondsAtServerTime_{0};
  std::atomic<uint32_t> serverTime_{0};
  std::atomic<uint32_t> sessionId_{0};
  std::atomic<uint32_t> tokenCounter_{0};
  std::atomic<uint32_t> lastForegroundSeconds_{0};

  std::atomic<bool> serverTimeKnown_{false};
  std::atomic<bool> trackingUrlObtained_{false};
  std::atomic<bool> tokenObtained_{false};
  std::atomic<bool> freshDataFolder_{false};
  std::atomic<bool> firstResumePending_{true};
  std::atomic<bool> returnedFromBackground_{false};
  std::atomic<bool> crashDetected_{false};
  std::atomic<bool> previousSessionCaptured_{false};
  std::atomic<bool> betweenSessionsCaptured_{false};
  std::atomic<bool> lowStorage_{false};
  std::atomic<bool> resumed_{false};
  std::atomic<bool> launched_{false};
  std::atomic<bool> timeAnomaly_{false};
};

}  // namespace zkotv3
