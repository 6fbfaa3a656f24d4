#pragma once

// A countdown that never reads the wall clock: it counts device uptime in whole seconds (which
// the user cannot set and which runs while the device sleeps) and checks itself against the
// server's time whenever that is known. Four members persist in the profile, so a countdown
// survives restarts of the game and of the device (time before a device restart is made up by the
// server check). Energy regeneration, deliveries and car upgrades run on it.
//
// Game thread only: the server-time answers reach OnServerTime during the online layer's update.

#include <json/value.h>

#include <cstdint>
#include <string>

namespace kovo::profile {

class ServerTimer;

// Where the timers' time comes from: the host's uptime, the server clock's state and time, and
// the online layer's server-time request.
class ServerClock {
 public:
  virtual ~ServerClock() = default;
  // Seconds since the device started (counting suspend).
  virtual int64_t GetSystemUptime() = 0;
  // The social framework's server clock reports the server time as known (its status 2).
  virtual bool IsServerTimeKnown() = 0;
  // The server time now in seconds since 1970 (UTC), as the game online manager holds it.
  virtual int64_t GetServerTimeNow() = 0;
  // Queues a server-time request whose answer (0 when it failed) reaches timer->OnServerTime.
  virtual void RequestServerTime(ServerTimer* timer) = 0;
  // Drops the requests of a timer that goes away.
  virtual void CancelRequests(ServerTimer* timer) = 0;

  // The installed clock; OfflineServerClock when none is.
  static ServerClock& Get();
  static void Set(ServerClock* clock);
};

// Seconds since the device started, counting suspend (the host's CLOCK_BOOTTIME, which cannot be
// set); 0 when it cannot be read.
int64_t ReadDeviceUptime();

// The profile's own clock until the game installs its own (tools and tests): the device's uptime,
// the server time never known, and requests that are never answered.
class OfflineServerClock : public ServerClock {
 public:
  int64_t GetSystemUptime() override { return ReadDeviceUptime(); }
  bool IsServerTimeKnown() override { return false; }
  int64_t GetServerTimeNow() override { return 0; }
  void RequestServerTime(ServerTimer* timer) override { (void)timer; }
  void CancelRequests(ServerTimer* timer) override { (void)timer; }
};

// The date-time text of a server time ("%d-%02d-%02d %02d:%02d:%02d", UTC) and back; text that
// does not parse reads 0.
std::string FormatServerDate(int64_t seconds);
int64_t ParseServerDate(const std::string& text);

class ServerTimer {
 public:
  // A failed server-time answer waits this long before the next request, doubling up to the cap.
  static constexpr int64_t kFirstRetrySeconds = 30;
  static constexpr int64_t kMaxRetrySeconds = 600;

  ServerTimer() = default;
  // Restores the four saved members; a missing or mistyped one reads "" or 0.
  explicit ServerTimer(const Json::Value& saved);
  virtual ~ServerTimer();
  ServerTimer(const ServerTimer& other);
  ServerTimer& operator=(const ServerTimer& other);

  // Told when an answer fixes the begin date, a change the profile saves.
  using ChangeHook = void (*)(void* owner);
  void SetChangeHook(ChangeHook hook, void* owner) {
    changed_ = hook;
    owner_ = owner;
  }

  // Brings the uptime count up to date (when running) and writes the four members.
  Json::Value ToJson();
  bool IsRunning() const { return duration_ > 0; }
  // Seconds left (at least 1), or -1 when stopped or expired.
  int64_t GetRemainingTime();
  bool IsExpired();
  void Start(int64_t durationSeconds);
  // An expired timer runs another period; the time past the end counts towards it.
  void StartNextPeriod();
  void Stop();
  void SetDuration(int64_t seconds) { duration_ = seconds; }
  // The answer of a server-time request: the seconds, 0 when the request failed.
  void OnServerTime(int64_t serverTime);

  const std::string& GetBeginServerDate() const { return beginServerDate_; }
  int64_t GetDuration() const { return duration_; }
  int64_t GetUptimeProgress() const { return uptimeProgress_; }
  bool IsRequestPending() const { return requestPending_; }

 private:
  // Starts a request unless one is pending or a failed one's back-off has not run out.
  void Request(int64_t uptime);

  std::string beginServerDate_;
  int64_t lastUptime_ = 0;
  int64_t duration_ = 0;
  int64_t uptimeProgress_ = 0;
  bool requestPending_ = false;
  bool expiredByServer_ = false;
  int64_t retryAtUptime_ = 0;
  int64_t retrySeconds_ = kFirstRetrySeconds;
  ChangeHook changed_ = nullptr;
  void* owner_ = nullptr;
};

}  // namespace kovo::profile
