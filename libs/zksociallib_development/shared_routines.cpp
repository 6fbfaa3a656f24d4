/*
 * Downloads a picture into a memory buffer while the caller waits, and tells the calendar time. A
 * fetch first passes the address check, then gets the smaller of the per-picture limit and what
 * its budget has left; FetchBody polls the transfer until it ends or that time is over. Deadlines
 * run on the tick clock, not on the calendar clock of currentTimeMillis.
 */
#include "libs/zksociallib_development/shared_routines.h"

#include <strings.h>
#include <time.h>

#include <algorithm>

#include "engine/core/clock.h"
#include "libs/zkwebtools/zkwebtools.h"

namespace sociallib {

namespace {

// 5,000,000 ns is 5 ms, the same as the update interval given to the web tools.
constexpr struct timespec kPollInterval = {0, 5 * 1000 * 1000};
constexpr int32_t kHttpOk = 200;

bool IsWebAddress(const std::string& url) {
  return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

// The bytes of one GET, or false; the transfer is cancelled once the deadline passes.
bool FetchBody(const std::string& url, int64_t limitMs, CDynamicMemoryStream& buffer) {
  const PictureFetchSettings& limits = GetPictureFetchSettings();
  zkwebtools::ZkWebTools webTools;
  zkwebtools::ZkWebTools::CreationSettings toolSettings;
  toolSettings.updateIntervalMs = 5;
  if (webTools.Initialize(toolSettings) != zkwebtools::kResultOk) return false;
  zkwebtools::UrlConnection::CreationSettings settings;
  settings.maxBodyBytes = limits.maxBodyBytes;
  settings.caBundlePath = limits.caBundlePath;
  settings.useAcceptEncoding = false;  // the cap counts the bytes the picture has
  // Rounded up to whole seconds and at least 1, so 1500 ms gives 2. The exact limit is kept by the
  // millisecond deadline below.
  const int32_t limitSeconds = static_cast<int32_t>(std::max<int64_t>(1, (limitMs + 999) / 1000));
  settings.connectTimeoutSeconds = limitSeconds;
  settings.stallLimit = limitSeconds;
  zkwebtools::UrlConnection connection = webTools.CreateUrlConnection(settings);
  zkwebtools::UrlRequest request = webTools.CreateUrlRequest();
  bool fetched = false;
  if (connection.IsHandleValid() && request.IsHandleValid() &&
      request.SetMethod(zkwebtools::UrlRequest::kMethodGet) == zkwebtools::kResultOk &&
      request.SetUrl(url, 0) == zkwebtools::kResultOk && connection.StartRequest(request) == zkwebtools::kResultOk) {
    const uint64_t deadline = kovo::GetTickMs() + static_cast<uint64_t>(limitMs);
    bool late = false;
    while (connection.IsRunning()) {
      if (kovo::GetTickMs() >= deadline) {
        connection.CancelRequest();
        late = true;
        break;
      }
      nanosleep(&kPollInterval, nullptr);
    }
    if (!late && !connection.HasFailed()) {
      zkwebtools::UrlResponse response = connection.GetUrlResponse();
      const void* data = nullptr;
      unsigned size = 0;
      if (response.IsHandleValid() && response.GetResponseCode() == kHttpOk &&
          response.GetData(data, size) == zkwebtools::kResultOk && data != nullptr && size > 0 &&
          size <= limits.maxBodyBytes) {
        // A write that takes fewer bytes than the body has counts as a failure, and the caller
        // then drops the partial data.
        fetched = buffer.write(data, static_cast<int32_t>(size)) == static_cast<int32_t>(size);
      }
    }
  }
  // Reached by successful, failed and cancelled transfers alike; both handles are given back
  // before the tools that made them shut down.
  request.Release();
  connection.Release();
  webTools.Terminate();
  return fetched;
}

}  // namespace

// One object for the whole process: a change made through the reference applies to later fetches.
PictureFetchSettings& GetPictureFetchSettings() {
  static PictureFetchSettings settings;
  return settings;
}

PictureFetchBudget::PictureFetchBudget() : PictureFetchBudget(GetPictureFetchSettings().budgetMs) {}

// The end is fixed here, so time spent between fetches counts too. A negative budget is treated as
// 0 and is spent at once.
PictureFetchBudget::PictureFetchBudget(int64_t budgetMs)
    : m_endMs(kovo::GetTickMs() + static_cast<uint64_t>(std::max<int64_t>(0, budgetMs))) {}

int64_t PictureFetchBudget::remainingMs() const {
  const uint64_t now = kovo::GetTickMs();
  // Compared before subtracting, because the unsigned difference would wrap to a huge value once
  // the end has passed.
  return now >= m_endMs ? 0 : static_cast<int64_t>(m_endMs - now);
}

void downloadURLToBuffer(const std::string& url, CDynamicMemoryStream& buffer) {
  PictureFetchBudget budget(GetPictureFetchSettings().timeLimitMs);
  downloadURLToBuffer(url, buffer, budget);
}

void downloadURLToBuffer(const std::string& url, CDynamicMemoryStream& buffer, PictureFetchBudget& budget) {
  // Emptied before the checks, so a refused address or a spent budget does not leave an earlier
  // picture's bytes behind.
  buffer = CDynamicMemoryStream();
  if (!IsWebAddress(url) || budget.isSpent()) return;
  // With 10000 ms per picture and 4000 ms left in the budget, this fetch gets 4000 ms.
  const int64_t limitMs = std::min(GetPictureFetchSettings().timeLimitMs, budget.remainingMs());
  if (!FetchBody(url, limitMs, buffer)) buffer = CDynamicMemoryStream();
}

uint64_t currentTimeMillis() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // 5 s and 250,000,000 ns give 5250. This clock can be set back or forward, so differences of it
  // are no reliable measure of elapsed time.
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace sociallib
