/*
 * Passes web addresses and local files to the desktop's opener as a child process. An address is
 * trimmed and checked first, a path is checked and escaped into a file address, and both then meet
 * in one routine that picks the command, runs it and waits, so a call blocks until the opener
 * ends. The opener setting is read again on each call and nothing is kept in between.
 */
#include "host/system_url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "host/host_log.h"

extern char** environ;

namespace kovo::host {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Only text is folded, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool CheckSystemUrl(std::string_view text, std::string* url, const char** reason) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  std::string_view trimmed = text.substr(begin, end - begin);
  const char* why = nullptr;
  if (trimmed.empty()) {
    why = "empty address";
  } else if (trimmed.size() > kMaxSystemUrlBytes) {
    why = "address too long";
  } else {
    size_t hostStart = 0;
    if (StartsWithNoCase(trimmed, "https://")) {
      hostStart = 8;
    } else if (StartsWithNoCase(trimmed, "http://")) {
      hostStart = 7;
    } else {
      why = "not an http or https address";
    }
    if (why == nullptr && (hostStart >= trimmed.size() || trimmed[hostStart] == '/')) why = "address without a host";
    for (size_t i = 0; why == nullptr && i < trimmed.size(); ++i) {
      // The unsigned cast keeps bytes from 0x80 up from turning negative and falling under the
      // 0x20 test.
      unsigned char c = static_cast<unsigned char>(trimmed[i]);
      if (c < 0x20 || c == 0x7f || c == ' ') why = "control character or blank in the address";
    }
  }
  // Null on success, otherwise a string literal that the caller may keep. url is written only on
  // success.
  if (reason != nullptr) *reason = why;
  if (why != nullptr) return false;
  if (url != nullptr) url->assign(trimmed);
  return true;
}

namespace {

// Hands the checked address to the opener.
bool RunOpener(std::string url) {
  const char* setting = std::getenv(kUrlOpenerVariable);
  std::string command = setting != nullptr && setting[0] != '\0' ? setting : "";
  // True here means logged, not opened. A command set in the environment still runs without a
  // display.
  if (command == "-" || (command.empty() && !HasDisplay())) {
    LogFormat("system browser: %s", url.c_str());
    return true;
  }
  if (command.empty()) command = kDefaultUrlOpener;

  // The whole setting is one program name, looked up on PATH; arguments inside it are not split
  // off.
  char* argv[] = {command.data(), url.data(), nullptr};
  pid_t child = 0;
  int spawned = posix_spawnp(&child, command.c_str(), nullptr, nullptr, argv, environ);
  if (spawned != 0) {
    LogFormat("system browser: %s could not run: %s", command.c_str(), std::strerror(spawned));
    return false;
  }
  int status = 0;
  // Waiting also reaps the child; a signal that interrupts the wait only restarts it.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      LogFormat("system browser: waiting for %s failed: %s", command.c_str(), std::strerror(errno));
      return false;
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    LogFormat("system browser: %s failed for %s", command.c_str(), url.c_str());
    return false;
  }
  LogFormat("system browser: opened %s", url.c_str());
  return true;
}

}  // namespace

bool OpenSystemUrl(std::string_view text) {
  std::string url;
  const char* reason = nullptr;
  if (!CheckSystemUrl(text, &url, &reason)) {
    LogFormat("system browser: address refused (%s, %zu bytes)", reason, text.size());
    return false;
  }
  return RunOpener(std::move(url));
}

bool OpenSystemFile(std::string_view path) {
  bool plain = !path.empty() && path[0] == '/' && path.size() <= kMaxSystemUrlBytes;
  for (size_t i = 0; plain && i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    // NUL falls under 0x20 and must be refused: it would cut the opener's argument short, and
    // strchr below would match it with its own terminator.
    plain = c >= 0x20 && c != 0x7f;
  }
  if (!plain) {
    LogFormat("system browser: file refused (%zu bytes)", path.size());
    return false;
  }
  // The path as a file address: bytes outside the unreserved set and "/" are escaped.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char ch : path) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (unreserved || std::strchr("-._~/", c) != nullptr) {
      url += ch;
    } else {
      url += '%';
      // High four bits first: a blank, 0x20, becomes "%20".
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return RunOpener(std::move(url));
}

}  // namespace kovo::host
