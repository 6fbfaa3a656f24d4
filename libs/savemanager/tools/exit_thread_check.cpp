// A process that uses the save manager and returns from main while the online client's start-up,
// which the manager began, still waits for the configuration endpoint's answer (a loopback socket
// that accepts and never answers). By the time its last exit handler runs, every thread but the
// main one must have ended: exit status 0, or 3 with the threads still running.

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libs/savemanager/save_manager.h"
#include "host/system_info.h"

namespace {

std::string g_folder;

// The names of the process's threads other than the calling one.
std::vector<std::string> OtherThreads() {
  std::vector<std::string> names;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return names;
  const std::string self = std::to_string(::gettid());
  while (const dirent* entry = ::readdir(tasks)) {
    const std::string id = entry->d_name;
    if (id == "." || id == ".." || id == self) continue;
    std::ifstream comm("/proc/self/task/" + id + "/comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(id + " " + name);
  }
  ::closedir(tasks);
  return names;
}

// Registered first, so it runs after every other exit handler.
void CheckThreads() {
  const std::vector<std::string> running = OtherThreads();
  std::error_code ignored;
  if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ignored);
  if (running.empty()) {
    std::printf("exit: no thread runs past the exit handlers\n");
    std::fflush(stdout);
    return;
  }
  std::fprintf(stderr, "exit: %zu threads still run at the last exit handler:\n", running.size());
  for (const std::string& name : running) std::fprintf(stderr, "  %s\n", name.c_str());
  std::fflush(stderr);
  ::_exit(3);
}

}  // namespace

int main() {
  std::atexit(CheckThreads);
  const char* temp = std::getenv("TMPDIR");
  std::string pattern = std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") + "/savemanager_exit_XXXXXX";
  std::vector<char> writable(pattern.begin(), pattern.end());
  writable.push_back('\0');
  if (::mkdtemp(writable.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  g_folder = writable.data();
  const std::string documents = g_folder + "/documents/";
  std::filesystem::create_directories(documents);
  kovo::platform::SetDocumentsPath(documents.c_str());
  ::setenv("KOVO_KEYCHAIN_DIR", (g_folder + "/keychain").c_str(), 1);
  ::setenv("KOVO_USER_DEFAULTS_FILE", (g_folder + "/defaults.json").c_str(), 1);

  // The configuration endpoint: it takes the connection and never answers.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("listen");
    return 1;
  }
  ::setenv("KOVO_ONLINE_CONFIG_SCHEME", "http", 1);
  ::setenv("KOVO_ONLINE_CONFIG_HOST", "127.0.0.1", 1);
  ::setenv("KOVO_ONLINE_CONFIG_PORT", std::to_string(ntohs(address.sin_port)).c_str(), 1);

  savemanager::SaveManager* saves = savemanager::SaveManager::GetInstance();
  saves->Initialize("2519:86042:1.0.2a:ios:appstore");
  const uint8_t flag = 0;
  if (saves->BeginSave(savemanager::kSaveName) != 0 || saves->WriteBlock(&flag, 1) != 0 ||
      saves->EndSave("", 0, nullptr, nullptr) != 0) {
    std::fprintf(stderr, "exit: the local save failed\n");
    return 1;
  }
  // The start-up is inside its exchange once the endpoint has its connection.
  pollfd waiting{listener, POLLIN, 0};
  if (::poll(&waiting, 1, 120000) == 1) {
    const int connection = ::accept(listener, nullptr, nullptr);
    std::printf("exit: the client's start-up waits for its configuration\n");
    std::fflush(stdout);
    (void)connection;  // held open, unanswered, until the process ends
  } else {
    std::printf("exit: the client's start-up did not reach its endpoint\n");
  }
  return 0;
}
