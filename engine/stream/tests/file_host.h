#pragma once

// A development file host for tests: the writer of its reply bytes (framed messages, 32-bit
// strings without terminator, zlib file records) and a host thread that connects to the device
// and answers each request from a table of folders, or through a test's own answer function.
// Bytes are built by hand here, independently of the engine's message writer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include "engine/core/tests/loopback_socket.h"

namespace kovo::stream::testing {

// Reply bodies.
class HostBytes {
 public:
  HostBytes& U32(uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }
  HostBytes& U64(uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
  }
  HostBytes& Raw(const std::vector<uint8_t>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
  // Reply string: 32-bit count, the bytes.
  HostBytes& Text(const std::string& text) {
    U32(static_cast<uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  // File record: time, packed size, size, zlib data (none for an empty file).
  HostBytes& Record(uint64_t time, const std::vector<uint8_t>& content) {
    const std::vector<uint8_t> packed = Compress(content);
    U64(time).U32(static_cast<uint32_t>(packed.size())).U32(static_cast<uint32_t>(content.size()));
    return Raw(packed);
  }
  // A framed message of this body.
  std::vector<uint8_t> Message(uint32_t type) const {
    HostBytes framed;
    framed.U32(static_cast<uint32_t>(bytes.size())).U32(type);
    framed.Raw(bytes);
    return framed.bytes;
  }

  static std::vector<uint8_t> Compress(const std::vector<uint8_t>& content) {
    if (content.empty()) return {};
    uLongf size = compressBound(content.size());
    std::vector<uint8_t> packed(size);
    compress(packed.data(), &size, content.data(), content.size());
    packed.resize(size);
    return packed;
  }

  std::vector<uint8_t> bytes;
};

struct HostFile {
  std::vector<uint8_t> content;
  uint64_t time = 0;
};

// A request as the host received it.
struct HostRequest {
  uint32_t type = 0;
  std::vector<uint8_t> payload;
  // Request strings (count + 1, bytes, zero) read back in order; 165's count skipped.
  std::vector<std::string> Strings() const {
    std::vector<std::string> strings;
    size_t at = type == 165 ? 4 : 0;
    while (at + 4 <= payload.size()) {
      const uint32_t count = payload[at] | payload[at + 1] << 8 | payload[at + 2] << 16 | payload[at + 3] << 24;
      at += 4;
      if (count == 0 || at + count > payload.size()) break;
      strings.emplace_back(reinterpret_cast<const char*>(payload.data() + at), count - 1);
      at += count;
    }
    return strings;
  }
};

class FileHost {
 public:
  // folder name -> file name -> file; remote names are folder + file name, joined as they are.
  using Folders = std::map<std::string, std::map<std::string, HostFile>>;
  // Full reply bytes for a request; nullopt answers from the folders; an empty vector closes.
  using Answer = std::function<std::optional<std::vector<uint8_t>>(const HostRequest&)>;

  FileHost() = default;
  ~FileHost() { Stop(); }

  bool Connect(uint32_t port) {
    socket_ = kovo::testing::ConnectLoopback(port);
    if (socket_ < 0) return false;
    thread_ = std::thread([this] { Serve(); });
    return true;
  }
  void Stop() {
    stop_ = true;
    if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
  }

  void SetFolders(const Folders& folders) {
    std::lock_guard<std::mutex> lock(mutex_);
    folders_ = folders;
  }
  // closeAfter: the connection closes after each reply the answer function gave (a host that
  // stops mid-reply sends a cut message and closes).
  void SetAnswer(Answer answer, bool closeAfter = false) {
    std::lock_guard<std::mutex> lock(mutex_);
    answer_ = std::move(answer);
    closeAfter_ = closeAfter;
  }
  std::vector<HostRequest> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  size_t CountRequests(uint32_t type) {
    size_t count = 0;
    for (const HostRequest& request : Requests()) count += request.type == type;
    return count;
  }

  // The catalogue reply of a folder table.
  static std::vector<uint8_t> Catalogue(const Folders& folders) {
    HostBytes body;
    body.U32(static_cast<uint32_t>(folders.size()));
    for (const auto& [folder, files] : folders) {
      body.Text(folder).U32(static_cast<uint32_t>(files.size()));
      for (const auto& [name, file] : files) body.Text(name).U64(file.time);
    }
    return body.Message(164);
  }

 private:
  bool ReceiveAll(uint8_t* bytes, size_t count) {
    size_t have = 0;
    while (have < count && !stop_) {
      pollfd ready = {socket_, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) continue;
      const ssize_t got = ::recv(socket_, bytes + have, count - have, 0);
      if (got <= 0) return false;
      have += static_cast<size_t>(got);
    }
    return have == count;
  }
  bool SendAll(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t put = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (put <= 0) return false;
      sent += static_cast<size_t>(put);
    }
    return true;
  }

  std::vector<uint8_t> FromFolders(const HostRequest& request) {
    HostBytes body;
    const std::vector<std::string> strings = request.Strings();
    if (request.type == 164) return Catalogue(folders_);
    if (request.type == 165) {
      std::vector<std::pair<std::string, const HostFile*>> found;
      for (const std::string& name : strings) {
        for (const auto& [folder, files] : folders_) {
          if (name.compare(0, folder.size(), folder) != 0) continue;
          auto file = files.find(name.substr(folder.size()));
          if (file != files.end()) found.emplace_back(name, &file->second);
        }
      }
      body.U32(static_cast<uint32_t>(found.size()));
      for (const auto& [name, file] : found) body.Text(name).Record(file->time, file->content);
      return body.Message(165);
    }
    if (request.type == 162 && !strings.empty()) {
      const std::string& path = strings[0];
      for (const auto& [folder, files] : folders_) {
        if (path.compare(0, folder.size() + 1, folder + "/") != 0) continue;
        auto file = files.find(path.substr(folder.size() + 1));
        if (file != files.end()) return body.Record(file->second.time, file->second.content).Message(162);
      }
      return body.Message(0);
    }
    if (request.type == 160 && !strings.empty()) {
      auto folder = folders_.find(strings[0]);
      if (folder == folders_.end()) return body.U32(0).Message(160);
      body.U32(static_cast<uint32_t>(folder->second.size()));
      for (const auto& [name, file] : folder->second) body.Text(name).U64(file.time);
      return body.Message(160);
    }
    return body.Message(0);
  }

  void Serve() {
    while (!stop_) {
      uint8_t header[8];
      if (!ReceiveAll(header, 8)) return;
      const uint32_t length = header[0] | header[1] << 8 | header[2] << 16 | header[3] << 24;
      HostRequest request;
      request.type = header[4] | header[5] << 8 | header[6] << 16 | header[7] << 24;
      request.payload.resize(length);
      if (length != 0 && !ReceiveAll(request.payload.data(), length)) return;
      std::vector<uint8_t> reply;
      bool closeAfter = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        std::optional<std::vector<uint8_t>> answered;
        if (answer_) answered = answer_(request);
        reply = answered ? *answered : FromFolders(request);
        closeAfter = answered && closeAfter_;
      }
      if (reply.empty()) {
        ::shutdown(socket_, SHUT_RDWR);
        return;
      }
      if (!SendAll(reply) || closeAfter) {
        ::shutdown(socket_, SHUT_RDWR);
        return;
      }
    }
  }

  int socket_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  Folders folders_;
  Answer answer_;
  bool closeAfter_ = false;
  std::vector<HostRequest> requests_;
};

}  // namespace kovo::stream::testing
