/*
 * Runs countdowns on device uptime and checks them against server time obtained through one
 * globally installed clock. GetRemainingTime does the counting: each call adds the uptime passed
 * since the last one, and IsExpired, StartNextPeriod and ToJson rely on it. Start asks for the
 * server time; the first good answer in OnServerTime fixes the begin date, and later ones decide
 * whether the period has ended.
 */
#include "game/profile/server_timer.h"

#include <time.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace kovo::profile {

namespace {

ServerClock* g_clock = nullptr;

// Saved seconds are 32-bit uptimes and lengths: anything else reads within 0 ... INT32_MAX, so
// that no later difference can overflow.
int64_t ReadSeconds(const Json::Value& saved, const char* key) {
  const Json::Value* value = saved.isObject() ? saved.find(key, key + std::strlen(key)) : nullptr;
  if (value == nullptr) return 0;
  // Order matters, since isDouble also holds for integers. As examples, -5 reads 0, 5000000000
  // reads 2147483647 and 2.7 reads 2.
  if (value->isInt64()) return std::clamp<int64_t>(value->asInt64(), 0, INT32_MAX);
  if (value->isUInt64()) return INT32_MAX;
  if (value->isDouble() && value->asDouble() > 0.0) return static_cast<int64_t>(std::min(value->asDouble(), 2147483647.0));
  return 0;
}

}  // namespace

int64_t ReadDeviceUptime() {
  timespec now{};
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return 0;
  return static_cast<int64_t>(now.tv_sec);
}

ServerClock& ServerClock::Get() {
  static OfflineServerClock offline;
  // The installed clock is not owned: it must stay alive until another one or null is set, because
  // timers call it even from their destructors.
  return g_clock != nullptr ? *g_clock : offline;
}

void ServerClock::Set(ServerClock* clock) { g_clock = clock; }

std::string FormatServerDate(int64_t seconds) {
  const time_t time = static_cast<time_t>(seconds);
  tm parts{};
  if (gmtime_r(&time, &parts) == nullptr) return std::string();
  char text[48];
  std::snprintf(text, sizeof(text), "%d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

int64_t ParseServerDate(const std::string& text) {
  tm parts{};
  char rest = 0;
  // The extra %c catches trailing text: "2024-01-02 03:04:05x" fills seven fields, not six, and is
  // refused.
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour,
                  &parts.tm_min, &parts.tm_sec, &rest) != 6) {
    return 0;
  }
  // Checked before timegm, which would otherwise roll a month 13 over into the next year.
  if (parts.tm_year < 1970 || parts.tm_year > 9999 || parts.tm_mon < 1 || parts.tm_mon > 12 || parts.tm_mday < 1 ||
      parts.tm_mday > 31 || parts.tm_hour < 0 || parts.tm_hour > 23 || parts.tm_min < 0 || parts.tm_min > 59 ||
      parts.tm_sec < 0 || parts.tm_sec > 60) {
    return 0;
  }
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  return static_cast<int64_t>(timegm(&parts));
}

ServerTimer::ServerTimer(const Json::Value& saved)
    : lastUptime_(ReadSeconds(saved, "lastUptime")),
      duration_(ReadSeconds(saved, "duration")),
      uptimeProgress_(ReadSeconds(saved, "uptimeProgress")) {
  static constexpr char kBeginServerDate[] = "beginServerDate";
  const Json::Value* date =
      saved.isObject() ? saved.find(kBeginServerDate, kBeginServerDate + sizeof(kBeginServerDate) - 1) : nullptr;
  if (date != nullptr && date->isString()) beginServerDate_ = date->asString();
}

ServerTimer::~ServerTimer() {
  // The clock was handed a raw pointer to this timer, so a late answer would reach a destroyed
  // object.
  if (requestPending_) ServerClock::Get().CancelRequests(this);
}

// The change hook, the pending request and the back-off are not copied; a copy reports to nobody
// until it gets its own hook.
ServerTimer::ServerTimer(const ServerTimer& other)
    : beginServerDate_(other.beginServerDate_),
      lastUptime_(other.lastUptime_),
      duration_(other.duration_),
      uptimeProgress_(other.uptimeProgress_),
      expiredByServer_(other.expiredByServer_) {}

// A copy carries the saved state; a pending request stays with the timer that asked.
ServerTimer& ServerTimer::operator=(const ServerTimer& other) {
  if (this == &other) return *this;
  // An answer still under way was asked for the countdown being replaced. The hook and owner of
  // this timer stay as they are.
  if (requestPending_) ServerClock::Get().CancelRequests(this);
  beginServerDate_ = other.beginServerDate_;
  lastUptime_ = other.lastUptime_;
  duration_ = other.duration_;
  uptimeProgress_ = other.uptimeProgress_;
  requestPending_ = false;
  expiredByServer_ = other.expiredByServer_;
  retryAtUptime_ = 0;
  retrySeconds_ = kFirstRetrySeconds;
  return *this;
}

Json::Value ServerTimer::ToJson() {
  // Progress and last uptime have to be saved as a matching pair, or a restored timer would count
  // a stretch twice or skip it. This update may also send a server-time request.
  if (duration_ > 0) GetRemainingTime();
  Json::Value saved(Json::objectValue);
  saved["beginServerDate"] = beginServerDate_;
  saved["lastUptime"] = static_cast<Json::Int64>(lastUptime_);
  saved["duration"] = static_cast<Json::Int64>(duration_);
  saved["uptimeProgress"] = static_cast<Json::Int64>(uptimeProgress_);
  return saved;
}

void ServerTimer::Request(int64_t uptime) {
  if (requestPending_ || uptime < retryAtUptime_) return;
  requestPending_ = true;
  ServerClock::Get().RequestServerTime(this);
}

int64_t ServerTimer::GetRemainingTime() {
  if (duration_ < 1 || expiredByServer_) return -1;
  ServerClock& clock = ServerClock::Get();
  const int64_t now = clock.GetSystemUptime();
  // An uptime below the last one means the device restarted: only the time since then counts.
  uptimeProgress_ += lastUptime_ > now ? now : now - lastUptime_;
  // With a last uptime of 5000, a reading of 5060 adds 60 seconds, and a reading of 200 after a
  // restart adds 200.
  lastUptime_ = now;
  const int64_t remaining = duration_ - uptimeProgress_;
  if (remaining > 0 && clock.IsServerTimeKnown()) {
    if (beginServerDate_.empty()) {
      Request(now);
      return remaining;
    }
    // With a begin date set, a pending request is the one confirming the end, so 1 is held until
    // the answer comes.
    if (requestPending_) return 1;
    // The smaller remainder wins: of 600 seconds, 500 passed by server time and 300 by uptime
    // leave 100.
    const int64_t serverRemaining = duration_ - (clock.GetServerTimeNow() - ParseServerDate(beginServerDate_));
    const int64_t r = std::min({serverRemaining, remaining, duration_});
    if (r > 0) return r;
    // The end only counts once the server confirms it.
    Request(now);
    return 1;
  }
  // Without a known server time, or once uptime alone has used up the duration, the uptime count
  // decides.
  return remaining > 0 ? remaining : -1;
}

// The duration test keeps a stopped timer, which also reads -1, from counting as expired.
bool ServerTimer::IsExpired() { return duration_ > 0 && GetRemainingTime() <= 0; }

void ServerTimer::Start(int64_t durationSeconds) {
  duration_ = durationSeconds;
  beginServerDate_.clear();
  lastUptime_ = ServerClock::Get().GetSystemUptime();
  uptimeProgress_ = 0;
  expiredByServer_ = false;
  // A request already pending serves the new countdown too, as its begin date is now empty. A new
  // one goes out without waiting for the back-off.
  if (!requestPending_) {
    requestPending_ = true;
    ServerClock::Get().RequestServerTime(this);
  }
}

void ServerTimer::StartNextPeriod() {
  if (!IsExpired()) return;
  expiredByServer_ = false;
  // With a duration of 60 and a progress of 85, 25 seconds carry over, and the begin date moves on
  // by 60 to match. Only one period is consumed per call, so a progress of 150 leaves the timer
  // expired.
  uptimeProgress_ = uptimeProgress_ > duration_ ? uptimeProgress_ - duration_ : 0;
  if (!beginServerDate_.empty()) beginServerDate_ = FormatServerDate(ParseServerDate(beginServerDate_) + duration_);
}

void ServerTimer::Stop() {
  duration_ = 0;
  if (requestPending_) ServerClock::Get().CancelRequests(this);
  requestPending_ = false;
  expiredByServer_ = false;
}

void ServerTimer::OnServerTime(int64_t serverTime) {
  requestPending_ = false;
  const int64_t uptime = ServerClock::Get().GetSystemUptime();
  if (serverTime < 1) {
    // A failed answer: ask again only after a back-off on uptime, not on the next frame.
    retryAtUptime_ = uptime + retrySeconds_;
    // Repeated failures wait 30, 60, 120, 240, 480 and then 600 seconds.
    retrySeconds_ = std::min(retrySeconds_ * 2, kMaxRetrySeconds);
    return;
  }
  retryAtUptime_ = 0;
  retrySeconds_ = kFirstRetrySeconds;
  if (duration_ < 1) return;
  if (!beginServerDate_.empty()) {
    // An answer before the end leaves this false, and the countdown goes on.
    expiredByServer_ = ParseServerDate(beginServerDate_) + duration_ <= serverTime;
  } else {
    beginServerDate_ = FormatServerDate(serverTime);
    // Called after the date is stored, so a hook that saves the timer writes the new date.
    if (changed_ != nullptr) changed_(owner_);
  }
}

}  // namespace kovo::profile
