/*
 * Writes the library's log lines to standard output and to a size-limited file, and ends the
 * process when a JSON check fails. Log tests an atomic switch, builds the whole line first, then
 * passes it to WriteWhole for each output. The file is opened and closed for each line, so no
 * descriptor is shared between threads.
 */
#include "libs/zkotv3/src/messages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "libs/zkotv3/src/json.h"
#include "libs/zkotv3/src/porting.h"
#include "libs/zkotv3/src/utils.h"

namespace zkotv3 {
namespace {

std::atomic<bool> g_logEnabled{false};
std::atomic<uint64_t> g_logFileCap{kDefaultLogFileCap};

// Writes the whole text with one call where the system allows; a short write goes on with the rest.
void WriteWhole(int descriptor, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    // If 60 of 100 bytes are taken, the next call starts at offset 60 with 40 left.
    const ssize_t result = ::write(descriptor, text.data() + written, text.size() - written);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) return;
    written += static_cast<size_t>(result);
  }
}

std::string LogFilePath() {
  std::string folder = Porting::GetDocumentsDirectory();
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  // Trailing slashes are gone by now, so "/a//" gives "/a/QADEBUG_LOG.txt".
  return folder + "/" + kLogFileName;
}

}  // namespace

namespace detail {
void JsonCheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "[ZKOTv3]: JSON access on a value of the wrong type (%s) at %s:%d\n", condition, file, line);
  std::abort();
}
}  // namespace detail

void SetLogEnabled(bool enabled) { g_logEnabled.store(enabled, std::memory_order_seq_cst); }

bool IsLogEnabled() { return g_logEnabled.load(std::memory_order_seq_cst); }

void SetLogFileCap(uint64_t bytes) { g_logFileCap.store(bytes); }

void Log(const std::string& message) {
  if (!IsLogEnabled()) return;
  const std::string line =
      "[ZKOTv3] LOG ## At: " + Utils::toString(static_cast<long long>(Utils::GetUtcSeconds())) + " # " + message + "\n";
  WriteWhole(STDOUT_FILENO, line);

  const std::string path = LogFilePath();
  int descriptor;
  do {
    descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return;
  struct stat status {};
  // The new line counts towards the cap: at 16777200 bytes a 16-byte line still fits the default,
  // a 17-byte one does not. If fstat fails, the line is left out of the file.
  if (::fstat(descriptor, &status) == 0 &&
      static_cast<uint64_t>(status.st_size) + line.size() <= g_logFileCap.load()) {
    WriteWhole(descriptor, line);
  }
  ::close(descriptor);
}

}  // namespace zkotv3
