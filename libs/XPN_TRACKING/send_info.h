#pragma once

// The launch report: at every launch and every return to the foreground the device is reported to
// the promotion server in an encrypted link; reports that fail are remembered in "dateS" of the
// documents folder and travel with the next report, until one is answered with a 2xx status.
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace xpn {

inline constexpr char kInstallDateFile[] = "dateI";
inline constexpr char kFailedSendLog[] = "dateS";
inline constexpr size_t kMaxFailedLogBeforeEntry = 4999;  // the log takes entries up to this length
inline constexpr int kReportTimeoutSeconds = 5;
inline constexpr int64_t kReportTimerMs = 15000;

// Clocks of the reports: local wall time in seconds (the dates) and monotonic milliseconds (the
// 15-second timer); null returns to the system's.
struct ReportClocks {
  std::function<std::time_t()> wallSeconds;
  std::function<int64_t()> monotonicMs;
};
void SetReportClocks(ReportClocks clocks);

// "yyyy-MM-dd_HH:mm:ss" of the local time.
std::string FormatReportDate(std::time_t seconds);

class sendInfoInterface {
 public:
  // Builds the report of a launch (resume 0) or a resume (1) and sends it; the object keeps itself
  // alive until its report has finished. The numeric game id is not sent. Nothing is sent without
  // a link key.
  static void XPNSendGameInfo(int languageIndex, const char* gameVersion, const char* gameCode, int resume,
                              int gameId);
  // The plain query of the last report built (for the log and the tests' server checks).
  static const std::string& GetLastQuery();
  // Reports not yet finished.
  static size_t GetActiveCount();
  // Runs the timers and posted outcomes; main thread, once a frame.
  static void Update();

  ~sendInfoInterface();

 private:
  sendInfoInterface() = default;
  bool Build(int languageIndex, const char* gameVersion, const char* gameCode, int resume);
  void sendInfo();
  void OnAnswer(bool failed, int status);
  void failedToSend(const char* why);
  void Finish();

  std::string m_link;
  bool m_resume = false;
  int m_connection = 0;
  int64_t m_timerDeadlineMs = -1;  // -1: the timer is not set
  bool m_unreachable = false;      // the reachability check's outcome, run in the next frame
  bool m_finished = false;
};

}  // namespace xpn
