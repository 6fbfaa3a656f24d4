#include "host/host.h"

#include "host/keychain.h"
#include "host/contacts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "host/atomic_write.h"
#include "host/host_log.h"
#include "host/network_info.h"
#include "host/regular_file.h"
#include "host/system_info.h"

namespace kovo::host {

namespace {

std::atomic<bool> g_terminateSignalled{false};
// The handler's word to the terminate watch: one byte written on the signal.
int g_terminateWake[2] = {-1, -1};
uint32_t g_terminateGraceMs = 0;

// The default action of SIGTERM: the process ends as killed by it.
void EndByTerminateSignal() {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  ::kill(::getpid(), SIGTERM);
  ::_exit(128 + SIGTERM);
}

void OnTerminateSignal(int) {
  const int saved = errno;
  if (g_terminateSignalled.exchange(true)) EndByTerminateSignal();
  const char byte = 1;
  if (g_terminateWake[1] >= 0) {
    const ssize_t written = ::write(g_terminateWake[1], &byte, 1);
    (void)written;
  }
  errno = saved;
}

// How long a game that saves nothing is given to end on its own after the signal.
constexpr uint32_t kIdleTerminateMs = 1500;
constexpr uint32_t kTerminatePollMs = 20;

// Waits for the signal, gives the game time to end on its own (the hosts hand the Terminate event
// to the loop, which shuts the game down), and ends it when that did not happen: after
// kIdleTerminateMs while nothing is being saved, after the whole grace time while a save runs.
void WatchTermination() {
  char byte = 0;
  while (::read(g_terminateWake[0], &byte, 1) < 0 && errno == EINTR) {
  }
  const auto start = std::chrono::steady_clock::now();
  const uint32_t idleMs = std::min(kIdleTerminateMs, g_terminateGraceMs);
  for (;;) {
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (waited.count() >= g_terminateGraceMs) break;
    if (waited.count() >= idleMs && AtomicWritesInProgress() == 0) break;
    timespec left{0, static_cast<long>(kTerminatePollMs) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
  // The signal's default action skips the exit's flush: what the game printed before it would be
  // lost with the stream's buffer (a pipe's stdout is fully buffered). A stream another thread holds
  // is left alone rather than waited for, as that thread may be the one that is stuck.
  for (FILE* stream : {stdout, stderr}) {
    if (::ftrylockfile(stream) == 0) {
      ::fflush_unlocked(stream);
      ::funlockfile(stream);
    }
  }
  static const char kLine[] = "the game did not end after SIGTERM; it is ended now\n";
  const ssize_t written = ::write(STDERR_FILENO, kLine, sizeof(kLine) - 1);
  (void)written;
  EndByTerminateSignal();
}

// A launch payload larger than this is not a notification.
constexpr long kMaxPayloadBytes = 64 * 1024;

std::string ExecutableFolder() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) {
    return "./";
  }
  path[length] = '\0';
  std::string folder(path);
  const size_t slash = folder.rfind('/');
  return slash == std::string::npos ? std::string("./") : folder.substr(0, slash + 1);
}

}  // namespace

Host::Host(const HostSettings& settings) : m_settings(settings) {
  for (int i = 0; i < 3; ++i) {
    m_fakeAcceleration[i] = settings.fakeAcceleration[i];
  }
}

Host::~Host() = default;

Keychain& Host::GetKeychain() {
  std::lock_guard<std::mutex> lock(m_storesMutex);
  if (!m_keychain) m_keychain = std::make_unique<FileKeychain>();
  return *m_keychain;
}

AddressBook& Host::GetAddressBook() {
  std::lock_guard<std::mutex> lock(m_storesMutex);
  if (!m_addressBook) {
    const char* path = std::getenv("KOVO_CONTACTS_VCF");
    m_addressBook = std::make_unique<VCardAddressBook>(path != nullptr ? path : "");
  }
  return *m_addressBook;
}

MailComposer& Host::GetMailComposer() {
  std::lock_guard<std::mutex> lock(m_storesMutex);
  if (!m_mailComposer) m_mailComposer = std::make_unique<XdgEmailComposer>();
  return *m_mailComposer;
}

bool Host::CanSendMail() const { return const_cast<Host*>(this)->GetMailComposer().CanSendMail(); }

TextMessageComposer& Host::GetTextMessageComposer() {
  std::lock_guard<std::mutex> lock(m_storesMutex);
  if (!m_textMessageComposer) m_textMessageComposer = std::make_unique<NoTextMessageComposer>();
  return *m_textMessageComposer;
}

bool Host::CanSendTextMessages() const {
  TextMessageComposer& composer = const_cast<Host*>(this)->GetTextMessageComposer();
  return composer.CanSendText() && !composer.CarrierName().empty();
}

UserDefaults& Host::GetUserDefaults() {
  std::lock_guard<std::mutex> lock(m_storesMutex);
  if (!m_userDefaults) m_userDefaults = std::make_unique<FileUserDefaults>();
  return *m_userDefaults;
}

void Host::GetScreenSize(int* width, int* height) const {
  *width = m_settings.windowWidth;
  *height = m_settings.windowHeight;
}

std::vector<DisplayMode> Host::GetDisplayModes(int display) const {
  if (display != 0) return {};
  DisplayMode mode;
  GetScreenSize(&mode.width, &mode.height);
  return {mode};
}

int Host::QueueAlert(AlertRequest request) { return QueueAlert(std::move(request), nullptr); }

int Host::QueueAlert(AlertRequest request, std::function<void(int button)> answered) {
  std::lock_guard<std::mutex> lock(m_alertsMutex);
  const int id = m_nextAlertId++;
  m_alerts.push_back({id, std::move(request), std::move(answered)});
  return id;
}

bool Host::TakeQueuedAlert(int* id, AlertRequest* request) {
  std::function<void(int button)> answered;
  return TakeQueuedAlert(id, request, &answered);
}

bool Host::TakeQueuedAlert(int* id, AlertRequest* request, std::function<void(int button)>* answered) {
  std::lock_guard<std::mutex> lock(m_alertsMutex);
  if (m_alerts.empty()) {
    return false;
  }
  *id = m_alerts.front().id;
  *request = std::move(m_alerts.front().request);
  *answered = std::move(m_alerts.front().answered);
  m_alerts.pop_front();
  return true;
}

uint64_t Host::GetFreeDiskSpace(const std::string& folder) {
  uint64_t freeBytes = 0;
  return platform::QueryFreeDiskSpace(folder.c_str(), &freeBytes) ? freeBytes : platform::kFreeDiskSpaceUnknown;
}

bool Host::IsNetworkReachable() const { return !m_settings.offline && platform::IsNetworkReachable(); }

std::string Host::GetResourcesFolder() const {
  std::string folder = m_settings.resourcesFolder.empty() ? ExecutableFolder() + "data" : m_settings.resourcesFolder;
  if (folder.back() != '/') {
    folder += '/';
  }
  return folder;
}

bool Host::HasAccelerometer() const {
  return m_settings.fakeAccelerometer;
}

bool Host::ReadMotion(MotionSample* sample) {
  if (!m_settings.fakeAccelerometer) {
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    sample->acceleration[i] = m_fakeAcceleration[i];
  }
  return true;
}

void Host::UpdateFakeTilt(float dx, float dy) {
  auto clampG = [](float value) { return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value); };
  m_fakeAcceleration[0] = clampG(m_fakeAcceleration[0] + dx);
  m_fakeAcceleration[1] = clampG(m_fakeAcceleration[1] + dy);
}

void Host::ScheduleLocalNotification(const LocalNotification& notification) {
  LogDebug("local notification scheduled at %lld: \"%s\" (%s, %s)", static_cast<long long>(notification.fireTimeSeconds),
            notification.body.c_str(), notification.action.c_str(), notification.sound.c_str());
}

void Host::CancelLocalNotifications() { LogDebug("local notifications cancelled"); }

std::unique_ptr<AudioOutput> Host::OpenAudioOutput(const AudioFormat& format) {
  auto sink = std::make_unique<NullAudioOutput>();
  if (!sink->Open(format)) {
    return nullptr;
  }
  return sink;
}

std::string Host::ReadLaunchPayload() const {
  if (m_settings.launchPayloadFile.empty()) {
    return {};
  }
  // A plain file only (a FIFO in its place would hold the start), refused unread past its bound.
  std::string text;
  RegularFileError refused;
  if (!ReadRegularFile(m_settings.launchPayloadFile.c_str(), kMaxPayloadBytes, &text, &refused)) {
    LogFormat("launch payload %s %s; ignored", m_settings.launchPayloadFile.c_str(), DescribeRefusal(refused).c_str());
    return {};
  }
  return text;
}

bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

void InstallTerminateSignal(uint32_t graceMs) {
  static std::once_flag installed;
  std::call_once(installed, [graceMs] {
    g_terminateGraceMs = graceMs;
    if (::pipe2(g_terminateWake, O_CLOEXEC) == 0) {
      std::thread(WatchTermination).detach();
    } else {
      g_terminateWake[0] = g_terminateWake[1] = -1;
    }
  });
  struct sigaction action = {};
  action.sa_handler = OnTerminateSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
}

bool TerminateSignalled() {
  return g_terminateSignalled.load();
}

}  // namespace kovo::host
