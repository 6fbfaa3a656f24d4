/*
 * Builds a report as a plain query, encrypts it into a link and posts it with the log of earlier
 * failures as the body. XPNSendGameInfo runs Build, hands the object to the static list and calls
 * sendInfo. After that an answer, the timer or the reachability flag ends the report through
 * Finish, which only marks it; Update erases it later, so Update has to keep running. The clocks,
 * the game code and the last query are shared by all reports.
 */
#include "libs/XPN_TRACKING/send_info.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "engine/stream/atomic_file_stream.h"
#include "promo/bridge.h"
#include "promo/language.h"
#include "promo/link_encoding.h"
#include "promo/promo_connection.h"
#include "promo/promo_settings.h"
#include "host/host.h"
#include "host/host_log.h"

namespace xpn {
namespace {

// Counts a terminator, so at most 255 characters are kept: a code of 300 is cut to its first 255.
constexpr size_t kGameCodeCapacity = 256;
// The words in capitals are the keys that Build passes to FillTemplate; a change to one has to be
// made in both places.
constexpr char kLaunchTemplate[] =
    "game=GAMECODE&country=CTRY&lg=LANGUAGE&ver=XPNVERSION&d=IPHONE&f=FIRMWARE&udid=UDIDPHONE&date_r=INSTALLDATE"
    "&g_ver=GAMEVERSION&ddate=DEVICE_DATE";
constexpr char kResumeSuffix[] = "&resume=1";

ReportClocks g_clocks;
// Outlives the reports: a report with a missing or too short code goes out with the last good one.
std::string g_gameCode;
std::string g_lastQuery;
// Owns the reports. It holds pointers, so a report keeps its address when the vector grows, which
// the connection's callback relies on.
std::vector<std::unique_ptr<sendInfoInterface>>& Active() {
  static std::vector<std::unique_ptr<sendInfoInterface>> active;
  return active;
}

std::time_t WallSeconds() { return g_clocks.wallSeconds ? g_clocks.wallSeconds() : std::time(nullptr); }

int64_t MonotonicMs() {
  if (g_clocks.monotonicMs) return g_clocks.monotonicMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string DocumentPath(const char* name) { return std::string(promo::GetDocumentsPath()) + name; }

// False means the file could not be opened, and text is then left alone; an empty file gives true
// and an empty text. failedToSend uses this to tell a new log from an emptied one.
bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  *text = content.str();
  return true;
}

// The result is read after Close, so a failure that shows only while closing counts too.
bool WriteFile(const std::string& path, const std::string& text) {
  kovo::stream::AtomicFileStream stream(path.c_str(), kovo::stream::AtomicFileStream::kModeWrite,
                                        kovo::stream::AtomicFileStream::kPathAsGiven);
  if (stream.Open() == 0) return false;
  bool written = stream.Write(text.data(), static_cast<uint32_t>(text.size())) >= 0;
  if (!written) {
    stream.Discard();
    return false;
  }
  stream.Close();
  return !stream.HasFailed();
}

// Drops spaces only, so "1.0 .2a" becomes "1.0.2a"; null gives an empty string.
std::string RemoveBlanks(const char* text) {
  std::string out;
  for (const char* c = text; c != nullptr && *c != '\0'; ++c) {
    if (*c != ' ') out.push_back(*c);
  }
  return out;
}

}  // namespace

void SetReportClocks(ReportClocks clocks) { g_clocks = std::move(clocks); }

std::string FormatReportDate(std::time_t seconds) {
  std::tm local = {};
  localtime_r(&seconds, &local);
  // The text takes 19 characters with a four-digit year, so it fits with its terminator.
  char text[32];
  std::strftime(text, sizeof(text), "%Y-%m-%d_%H:%M:%S", &local);
  return text;
}

const std::string& sendInfoInterface::GetLastQuery() { return g_lastQuery; }
size_t sendInfoInterface::GetActiveCount() { return Active().size(); }

// The callback holds a bare this, so a connection still open is cancelled before the object goes.
sendInfoInterface::~sendInfoInterface() {
  if (m_connection != 0) promo::PromoConnection::Cancel(m_connection);
}

void sendInfoInterface::XPNSendGameInfo(int languageIndex, const char* gameVersion, const char* gameCode, int resume,
                                        int gameId) {
  (void)gameId;
  std::unique_ptr<sendInfoInterface> report(new sendInfoInterface);
  // A report that could not be built is destroyed here; it adds no entry to the failure log.
  if (!report->Build(languageIndex, gameVersion, gameCode, resume)) return;
  sendInfoInterface* sender = report.get();
  Active().push_back(std::move(report));
  sender->sendInfo();
}

bool sendInfoInterface::Build(int languageIndex, const char* gameVersion, const char* gameCode, int resume) {
  // Three characters are the least: "QX" is refused, "QXN" is taken. A refusal is only logged, and
  // the report is still built.
  if (gameCode != nullptr && std::strlen(gameCode) > 2) {
    g_gameCode.assign(gameCode, std::strlen(gameCode) < kGameCodeCapacity ? std::strlen(gameCode)
                                                                           : kGameCodeCapacity - 1);
  } else {
    kovo::host::LogLine("ERROR: to few characters in gamecode\n");
  }
  m_resume = resume != 0;
  const promo::PromoDevice device = promo::ReadPromoDevice();
  const int index = languageIndex >= promo::kLanguageCount ? 0 : languageIndex;

  const std::time_t now = WallSeconds();
  const std::string deviceDate = FormatReportDate(now);
  std::string installDate;
  // Written by the first report and reused by later ones, so date_r stays while ddate moves on. If
  // the write fails, this report still carries today's date and the next one tries again.
  if (!ReadFile(DocumentPath(kInstallDateFile), &installDate)) {
    installDate = deviceDate;
    if (!WriteFile(DocumentPath(kInstallDateFile), installDate)) {
      kovo::host::LogFormat("launch report: %s could not be written", kInstallDateFile);
    }
  }

  // The suffix joins before the filling and thus stands ahead of the advertising fields, which are
  // added afterwards.
  std::string query = std::string(kLaunchTemplate) + (m_resume ? kResumeSuffix : "");
  query = promo::FillTemplate(query, {
                                         {"GAMECODE", g_gameCode},
                                         {"CTRY", device.country},
                                         {"LANGUAGE", promo::PromotionLanguageCode(index)},
                                         {"XPNVERSION", promo::kPromoLibraryVersion},
                                         {"IPHONE", device.model},
                                         {"FIRMWARE", device.firmware},
                                         {"UDIDPHONE", device.macAddress},
                                         {"INSTALLDATE", installDate},
                                         {"DEVICE_DATE", deviceDate},
                                         {"GAMEVERSION", RemoveBlanks(gameVersion)},
                                     });
  // This platform has the advertising-identifier service of the online client's device record.
  query += std::string("&ate=") + (device.advertisingTracking ? "1" : "0");
  query += "&idfa=" + device.idfa + "&idfv=" + device.idfv;
  // Set before the encryption, so the query can be read even when there is no link key.
  g_lastQuery = query;

  std::string text;
  if (!promo::EncryptAndEncode(promo::GetPromoSettings().linkKey, query, &text)) {
    kovo::host::LogLine("launch report: no link key, nothing is sent");
    return false;
  }
  m_link = promo::GetPromoSettings().serverBase + "/redir/iphoneloading.php?data=" + text + "&enc=2";
  kovo::host::LogFormat("linkToSend=%s\n", m_link.c_str());
  return true;
}

void sendInfoInterface::sendInfo() {
  std::string failedLog;
  // The result is not needed: without a log file failedLog stays empty and the body is just
  // "&data=".
  ReadFile(DocumentPath(kFailedSendLog), &failedLog);
  promo::PromoRequest request;
  request.url = m_link;
  request.post = true;
  request.body = "&data=" + failedLog;
  request.timeoutSeconds = kReportTimeoutSeconds;
  request.maxBytes = promo::kMaxPageBytes;
  m_connection = promo::PromoConnection::Start(request, [this](const promo::PromoResponse& response) {
    // Cleared first, so that Finish does not cancel the connection that is just delivering its
    // answer.
    m_connection = 0;
    OnAnswer(response.failed, response.status);
  });
  // A second limit beside the connection's own 5 seconds, checked only in Update: a report sent at
  // 2000 ms times out in the first Update at 17000 ms or later.
  m_timerDeadlineMs = MonotonicMs() + kReportTimerMs;
  kovo::host::Host* host = promo::GetBridgeHost();
  // The reachability answer reaches the report in the next frame, as a posted outcome would.
  m_unreachable = host != nullptr && !host->IsNetworkReachable();
}

void sendInfoInterface::Update() {
  std::vector<std::unique_ptr<sendInfoInterface>>& active = Active();
  const int64_t now = MonotonicMs();
  // This pass only marks reports as finished; erasing waits for the loop below, so no element
  // moves while the list is walked.
  for (size_t i = 0; i < active.size(); ++i) {
    sendInfoInterface& report = *active[i];
    if (report.m_finished) continue;
    // Tested before the deadline, so a report that is both unreachable and late is logged as
    // "unreachable".
    if (report.m_unreachable && report.m_timerDeadlineMs >= 0) {
      report.failedToSend("unreachable");
    } else if (report.m_timerDeadlineMs >= 0 && now >= report.m_timerDeadlineMs) {
      report.failedToSend("timed out");
    }
  }
  for (auto it = active.begin(); it != active.end();) {
    it = (*it)->m_finished ? active.erase(it) : it + 1;
  }
}

void sendInfoInterface::OnAnswer(bool failed, int status) {
  if (m_finished) return;
  const std::string logPath = DocumentPath(kFailedSendLog);
  // Only 200 to 299 empties the log; a redirect or an error status is recorded as a failure.
  if (!failed && status >= 200 && status < 300) {
    std::string existing;
    if (ReadFile(logPath, &existing) && !WriteFile(logPath, std::string())) {
      kovo::host::LogFormat("launch report: %s could not be emptied", kFailedSendLog);
    }
    kovo::host::LogLine("connectionDidFinishLoading...");
    Finish();
    return;
  }
  // An error page or no answer: the attempt is recorded.
  kovo::host::LogFormat("launch report failed (%s %d)", failed ? "no answer" : "status", status);
  // Null because the failure was logged above; the entry is then added without further lines.
  failedToSend(nullptr);
}

void sendInfoInterface::failedToSend(const char* why) {
  if (m_finished) return;
  const std::string logPath = DocumentPath(kFailedSendLog);
  // The date is that of the failure, not of the launch. An entry has 20 characters, or 21 with the
  // F of a resume.
  const std::string entry = FormatReportDate(WallSeconds()) + (m_resume ? "F#" : "#");
  std::string existing;
  if (ReadFile(logPath, &existing)) {
    if (why != nullptr) kovo::host::LogLine("adding dateS...");
    // The length is tested before the entry is added: a log of 4999 bytes still grows to 5019, one
    // of 5000 stays as it is and the new entry is dropped.
    if (existing.size() <= kMaxFailedLogBeforeEntry && !WriteFile(logPath, existing + entry)) {
      kovo::host::LogFormat("launch report: %s could not be written", kFailedSendLog);
    }
  } else {
    if (why != nullptr) kovo::host::LogLine("creating dateS...");
    if (!WriteFile(logPath, entry)) kovo::host::LogFormat("launch report: %s could not be written", kFailedSendLog);
  }
  if (why != nullptr) {
    kovo::host::LogFormat("launch report: %s", why);
    kovo::host::LogLine("connectionDidFinishLoading...");
  }
  Finish();
}

// Deletes nothing, because it can run inside the connection's callback or Update's loop. A
// finished report therefore still counts in GetActiveCount until the next Update.
void sendInfoInterface::Finish() {
  if (m_connection != 0) {
    promo::PromoConnection::Cancel(m_connection);
    m_connection = 0;
  }
  m_timerDeadlineMs = -1;
  m_finished = true;
}

}  // namespace xpn
