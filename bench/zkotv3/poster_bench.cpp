// What the tracking poster costs a package over a plain HTTP client: a package of 100 events
// posted through AsyncHTTPClient (its atomic backup, resolve, connect, request, status, headers,
// verdict, backup removal) to a local server that answers "200" and closes, against one libcurl
// easy POST of the same body to the same server (ms per package, wall clock, paired round by
// round). Plain HTTP only: the local server here speaks no TLS.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/paired.h"
#include "libs/zkotv3/src/event_list.h"
#include "libs/zkotv3/src/http_client.h"
#include "libs/zkotv3/src/porting.h"
#include "libs/zkotv3/src/tracking_manager.h"

namespace {

using kovo::bench::WallTimed;

// Answers every request with the verdict "200" and closes, on a thread of its own.
class VerdictServer {
 public:
  // sin_port stays 0 from the value initialisation, so the system picks a free port, and
  // getsockname reads it back for port(). The thread starts last because Serve needs the listening
  // socket.
  VerdictServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) std::abort();
    ::listen(listener_, 64);
    socklen_t size = sizeof(address);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // An idle Serve is blocked in accept; on Linux the shutdown makes that call return an error,
  // Serve returns, and join can finish. stop_ is set first so that a Serve busy with a connection
  // leaves its loop afterwards.
  ~VerdictServer() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  uint16_t port() const { return port_; }

 private:
  // Connections are handled one after the other. The request is read whole before the reply, since
  // closing a socket with unread data can reset the connection and lose the reply.
  void Serve() {
    while (!stop_) {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      std::string request;
      char buffer[65536];
      size_t wanted = std::string::npos;
      while (wanted == std::string::npos || request.size() < wanted) {
        const ssize_t got = ::recv(connection, buffer, sizeof(buffer), 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
        const size_t end = request.find("\r\n\r\n");
        if (wanted == std::string::npos && end != std::string::npos) {
          const size_t length = request.find("Content-Length: ");
          // Headers ending at 120 with "Content-Length: 500" give 120 + 4 + 500 = 624 bytes; the
          // 16 skips the header name, colon and space. Without that header find returns npos,
          // which is not below end, so the request counts as complete after the blank line.
          wanted = end + 4 + (length < end ? std::strtoul(request.c_str() + length + 16, nullptr, 10) : 0);
        }
      }
      // The reply names no length, so the close that follows marks the end of the body; sizeof - 1
      // leaves out the terminating zero.
      static const char kReply[] = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n200";
      ::send(connection, kReply, sizeof(kReply) - 1, MSG_NOSIGNAL);
      ::close(connection);
    }
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  // Atomic because the destructor sets it on one thread while Serve reads it on another.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class NoLookups : public zkotv3::OnlineClient {
 public:
  bool IsInitialized() override { return false; }
  int GetCredentialDetails(int, int, std::string&) override { return -1; }
  int GetAccessToken(int, std::string&) override { return -1; }
  int GetDeviceIdentifier(std::string&) override { return -1; }
  std::string GetPersistentValue(const std::string&) override { return "1"; }
  int SetPersistentValue(const std::string&, const std::string&) override { return 0; }
  int RequestServerTime(zkotv3::LookupDone, uint64_t) override { return -1; }
  int RequestServiceUrl(const std::string&, zkotv3::LookupDone, uint64_t) override { return -1; }
  int RequestAuthorization(int, const std::string&, zkotv3::LookupDone, uint64_t) override { return -1; }
};

// libcurl takes a return value other than the size it offered as a write error, so the full size
// is reported although nothing is kept.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

void BM_PostPackageOfHundred(benchmark::State& state) {
  char pattern[] = "/tmp/zkotv3_poster_bench_XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  NoLookups lookups;
  zkotv3::Porting::SetOnlineClient(&lookups);
  zkotv3::Settings settings;
  settings.documentsFolder = folder;
  settings.configurationFolder = folder + "/cfg";
  std::shared_ptr<zkotv3::TrackingManager> manager = zkotv3::TrackingManager::Create(settings, zkotv3::Environment());
  VerdictServer server;

  zkotv3::EventList package(zkotv3::PackageIdentifiers::Defaults(86042, "1.0.2a"));
  for (uint32_t i = 0; i < 100; ++i) {
    zkotv3::EventPtr event = zkotv3::NewEvent();
    event->SetType(51856);
    event->SetCount(i);
    event->SetDataMember("ver", std::string("1.0.2a"));
    event->SetDataDouble("gt", 100000.3 + i);
    event->SetDataUint("ses_id", 12);
    package.AddEvent(event);
  }
  // Both texts are made once, before timing; the client is given the events alone as well as the
  // whole package, while curl posts just the package.
  std::vector<uint8_t> bytes;
  package.SerializeEvents(bytes);
  const std::string eventsText(bytes.begin(), bytes.end());
  bytes.clear();
  package.Serialize(bytes, "");
  const std::string body(bytes.begin(), bytes.end());

  const zkotv3::TrackingEndpoint endpoint{"http", "127.0.0.1", server.port()};
  std::mutex lock;
  std::condition_variable finished;
  const auto ours = WallTimed([&] {
    bool done = false;
    auto client = std::make_shared<zkotv3::AsyncHTTPClient>(*manager, manager->GetDataFolder(), endpoint, nullptr,
                                                             zkotv3::PosterLimits());
    // Set before Post so that the end of a fast delivery is not missed. Notifying under the lock
    // keeps the waiter, and with it done on its stack, in place until the listener has let go of
    // the mutex.
    client->SetFinishedListener([&] {
      std::lock_guard<std::mutex> guard(lock);
      done = true;
      finished.notify_all();
    });
    if (!client->Post(eventsText, body, package.GetUUID(), package.GetVersion())) std::abort();
    std::unique_lock<std::mutex> guard(lock);
    finished.wait(guard, [&] { return done; });
    if (client->GetState() != zkotv3::AsyncHTTPClient::kDelivered) std::abort();
  });
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
  curl_slist* headers = nullptr;
  // "Expect:" with no value stops libcurl from sending Expect: 100-continue, which this server
  // would not answer and libcurl would wait on.
  for (const char* header : {"Content-Type: application/json", "User-Agent: ZKOTv3/732", "X-ETS-nki: 86042",
                             "X-ETS-platform: ios", "Connection: close", "Expect:"}) {
    headers = curl_slist_append(headers, header);
  }
  const auto base = WallTimed([&] {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // libcurl keeps this pointer without copying the data, so body has to outlive the transfer.
    // The explicit size below spares it a search for a terminating zero, and is cast because the
    // variadic call expects a long.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    if (curl_easy_perform(curl) != CURLE_OK) std::abort();
    curl_easy_cleanup(curl);
  });
  kovo::bench::RunPaired(state, 5, ours, base);
  state.counters["ours_ms"] = state.counters["ours_ns"] / 1e6;
  state.counters["base_ms"] = state.counters["base_ns"] / 1e6;
  // The baseline's requests share this list and libcurl does not copy it, so it is freed after the
  // last of them.
  curl_slist_free_all(headers);
  manager->StopWorkers();
  manager.reset();
  zkotv3::Porting::SetOnlineClient(nullptr);
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}
BENCHMARK(BM_PostPackageOfHundred)->Iterations(20)->UseRealTime();

}  // namespace
