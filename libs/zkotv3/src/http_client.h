#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "libs/zkotv3/src/environment.h"
#include "libs/zkotv3/src/tracking_endpoint.h"

namespace zkotv3 {

class TrackingManager;


// The verification TLS needs: a client context that checks the peer against the CA file (the
// system's store when empty). Null when the store cannot be loaded.
std::shared_ptr<boost::asio::ssl::context> MakeTrackingTlsContext(const std::string& caFile);

// Delivers one package to the tracking server at a time: a backup of its events on disk, the name
// resolved, a connection (TLS for https, verified), the POST, the status line, headers and body
// read under their limits, and the server's verdict acted on. Handlers run on the manager's workers
// through one strand; the state and the stopped flag are read from other threads.
class AsyncHTTPClient : public std::enable_shared_from_this<AsyncHTTPClient> {
 public:
  enum State : int32_t {
    kIdle = 1,
    kResolving = 2,
    kResolveFailed = 3,
    kConnecting = 4,
    kConnectFailed = 5,
    kWriting = 6,
    kWriteFailed = 7,
    kReadingStatus = 8,
    kStatusFailed = 9,
    kNotHttp = 10,
    kStatusNot200 = 11,
    kReadingHeaders = 12,
    kHeadersFailed = 13,
    kRefusal = 14,
    kReadingBody = 15,
    kBodyFailed = 16,
    kDelivered = 200,
  };

  // tls: the context for an https endpoint (null with https: every connect fails, never plain).
  AsyncHTTPClient(TrackingManager& manager, const std::string& dataFolder, const TrackingEndpoint& endpoint,
                  std::shared_ptr<boost::asio::ssl::context> tls, const PosterLimits& limits);
  ~AsyncHTTPClient();
  AsyncHTTPClient(const AsyncHTTPClient&) = delete;
  AsyncHTTPClient& operator=(const AsyncHTTPClient&) = delete;

  // Starts a delivery of the events text ({"events":[...]}) inside the package text made from it
  // (the wire body, token included over TLS only). The events text is backed up through an atomic
  // write first; a backup that cannot be written is reported (1400) and the delivery goes on.
  // False, nothing posted and the state unchanged, when a text is empty (the caller keeps the events).
  bool Post(const std::string& eventsText, const std::string& body, const std::string& uuid,
            const std::string& version);
  int32_t GetState() const { return state_.load(); }
  bool IsSecure() const { return endpoint_.scheme == "https"; }
  const TrackingEndpoint& GetEndpoint() const { return endpoint_; }
  const std::string& GetBackupPath() const { return backupPath_; }
  // Stops the delivery: no handler has an effect afterwards.
  void Stop();
  // Stops without handing anything back (at teardown): the backup stays for the next start.
  void Abandon();
  // Hands the events back to the manager as direct stores, then removes the backup file.
  void RestoreEvents();

  // A status line: true when its first word begins with "HTTP/" and an unsigned code follows.
  static bool ParseStatusLine(const std::string& line, uint32_t& code);
  // The verdict of a reply body: its first three characters once trimmed, as a number when they are
  // all digits (true), else false and the number 500.
  static bool ReadVerdict(const std::string& body, std::string& verdict, uint32_t& number);

  // Called on the client's strand when a delivery ends (delivered or failed).
  void SetFinishedListener(std::function<void()> listener) { finished_ = std::move(listener); }

  // The request bytes for a body (exposed for the benchmarks and the request checks).
  static std::string BuildRequest(const TrackingEndpoint& endpoint, uint32_t nki, const std::string& body);

 private:
  using Tcp = boost::asio::ip::tcp;
  using TlsStream = boost::asio::ssl::stream<Tcp::socket>;

  bool PrepareBackup();
  void Arm(double seconds);
  void OnDeadline(const boost::system::error_code& error);
  void OnResolved(const boost::system::error_code& error, const Tcp::resolver::results_type& results);
  void OnConnected(const boost::system::error_code& error);
  void OnHandshake(const boost::system::error_code& error);
  void StartWrite();
  void OnWritten(const boost::system::error_code& error);
  void ReadMore(void (AsyncHTTPClient::*next)(const boost::system::error_code&, size_t));
  void OnStatusRead(const boost::system::error_code& error, size_t bytes);
  void OnHeadersRead(const boost::system::error_code& error, size_t bytes);
  void OnBodyRead(const boost::system::error_code& error, size_t bytes);
  void JudgeStatus();
  void JudgeBody();
  void ActOnVerdict(uint32_t number);
  void Refuse(uint32_t number);
  void Fail(const char* text, int eventType, State state, const std::string& reason);
  void CloseAll();
  void ReportToInspector(int kind, uint32_t number);
  void PushError(int code, const std::string& text);
  bool Live() const { return !stopped_.load(); }
  void Finish(State state);

  TrackingManager& manager_;
  std::string dataFolder_;
  TrackingEndpoint endpoint_;
  std::shared_ptr<boost::asio::ssl::context> tls_;
  PosterLimits limits_;
  boost::asio::strand<boost::asio::io_context::executor_type> strand_;
  Tcp::resolver resolver_;
  std::unique_ptr<TlsStream> stream_;
  boost::asio::steady_timer deadline_;
  boost::asio::steady_timer exchangeDeadline_;
  std::atomic<int32_t> state_{kIdle};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> abandoned_{false};

  std::mutex bodyLock_;
  std::string eventsText_;
  std::string body_;
  std::string uuid_;
  std::string version_;
  std::string sha1_;
  std::string backupPath_;
  std::string request_;
  std::string reply_;
  size_t headerEnd_ = 0;
  std::vector<char> chunk_;
  bool expired_ = false;
  std::function<void()> finished_;
};

using AsyncHTTPClientPtr = std::shared_ptr<AsyncHTTPClient>;

// The reachability probe: resolves the tracking host once; 0 idle, 1 resolving, 2 failed, 3 resolved.
class DNSClient : public std::enable_shared_from_this<DNSClient> {
 public:
  DNSClient(boost::asio::io_context& io, const std::string& host, uint16_t port);
  void Resolve();
  bool IsResolved() const { return state_.load() == 3; }
  int GetState() const { return state_.load(); }
  // Forgets the answer; an answer still on its way for the earlier host is dropped when it comes.
  void Reset();
  void SetHost(const std::string& host, uint16_t port);

 private:
  boost::asio::ip::tcp::resolver resolver_;
  std::mutex hostLock_;
  std::string host_;
  uint16_t port_;
  std::atomic<int> state_{0};
  std::atomic<uint64_t> generation_{0};
};

}  // namespace zkotv3
