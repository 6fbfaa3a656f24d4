/*
 * Carries one package of tracking events from text to a judged outcome, and separately probes
 * whether the tracking host's name resolves. Post stores the text, writes the backup and starts a
 * chain of asynchronous steps on one strand: resolve, connect, handshake for https, write, then
 * read status, headers and body, with the completion of one step starting the next. Two timers
 * limit the chain, one re-armed per step and one for the whole exchange. The chain ends in
 * delivery, refusal or failure, and the events are let go or handed back to the manager before the
 * finished listener is called. The stopped flag makes late handlers return without effect.
 */
#include "libs/zkotv3/src/http_client.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <sstream>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/write.hpp>

#include "engine/stream/atomic_file_stream.h"
#include "libs/zkotv3/src/json.h"
#include "libs/zkotv3/src/library_events.h"
#include "libs/zkotv3/src/messages.h"
#include "libs/zkotv3/src/porting.h"
#include "libs/zkotv3/src/tracking_manager.h"
#include "libs/zkotv3/src/utils.h"

namespace zkotv3 {

namespace {

constexpr size_t kReadChunk = 4096;
constexpr int kInspectSending = 0;
constexpr int kInspectReceived = 1;
constexpr int kInspectFailed = 2;

// Bits that a verdict row combines: 702 holds kErase | kBlock | kRefuse, which is 8 + 4 + 2 = 14.
// ActOnVerdict hands the events back when kRetry is set and takes the refusing path when it is
// absent, so a new row has to choose between the two.
enum Action : unsigned { kRetry = 1, kRefuse = 2, kBlock = 4, kErase = 8, kDisable = 16 };

struct Verdict {
  uint32_t number;
  const char* message;
  unsigned actions;
};

// The row for 500 must stay: ActOnVerdict falls back to it for a number with no row here and then
// dereferences the result without a further check.
constexpr Verdict kVerdicts[] = {
    {407, msg::kNetworkTruncated, kRetry},
    {408, msg::kNetworkContentType, kRefuse},
    {409, msg::kNetworkDecodeJson, kRefuse},
    {410, msg::kNetworkRequestFormat, kRefuse},
    {411, msg::kNetworkNotRegistered, kBlock | kRetry},
    {412, msg::kNetworkDisabled, kBlock | kRefuse},
    {413, msg::kNetworkUdid, kBlock | kRefuse},
    {414, msg::kNetworkTooMany, kRefuse},
    {415, msg::kNetworkTooMuchData, kRefuse},
    {416, msg::kNetworkMac, kBlock | kRefuse},
    {417, msg::kNetworkZkdid, kRefuse},
    {500, msg::kNetworkEtsUnknown, kBlock | kRetry},
    {501, msg::kNetworkEtsDatabaseConnect, kBlock | kRetry},
    {502, msg::kNetworkEtsDatabase, kBlock | kRetry},
    {503, msg::kNetworkEtsCsv, kBlock | kRetry},
    {511, msg::kNetworkUnreachable, kRetry},
    {512, msg::kNetworkBeta, kRetry},
    {600, msg::kNetworkRejected, kRetry},
    {701, msg::kNetworkBlockedStop, kBlock | kRetry},
    {702, msg::kNetworkBlockedErase, kErase | kBlock | kRefuse},
    {703, msg::kNetworkBlockedDisable, kErase | kBlock | kDisable | kRefuse},
};

// The cast truncates to whole ticks of the steady clock, so fractional limits such as 0.5 keep
// their meaning.
std::chrono::steady_clock::duration Seconds(double seconds) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

// A peer that closes the connection without the TLS closing message gives stream_truncated instead
// of eof. Both count as the end of the reply here.
bool IsEndOfStream(const boost::system::error_code& error) {
  return error == boost::asio::error::eof || error == boost::asio::ssl::error::stream_truncated;
}

// The cast to unsigned char matters because isspace is undefined for negative values, which a
// plain char can hold for bytes above 127. Blank text gives an empty string.
std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// An empty folder gives the bare name, and a folder that already ends in a slash does not get a
// second one.
std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace

std::shared_ptr<boost::asio::ssl::context> MakeTrackingTlsContext(const std::string& caFile) {
  auto context = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
  boost::system::error_code error;
  // With these versions ruled out, the handshake needs TLS 1.2 or later.
  context->set_options(boost::asio::ssl::context::default_workarounds | boost::asio::ssl::context::no_sslv2 |
                           boost::asio::ssl::context::no_sslv3 | boost::asio::ssl::context::no_tlsv1 |
                           boost::asio::ssl::context::no_tlsv1_1,
                       error);
  if (caFile.empty()) {
    context->set_default_verify_paths(error);
  } else {
    context->load_verify_file(caFile, error);
  }
  if (error) {
    Log("[Network]: (!) TLS trust store could not be loaded: " + error.message());
    return nullptr;
  }
  context->set_verify_mode(boost::asio::ssl::verify_peer, error);
  return context;
}

// The resolver and both timers are built on strand_, so their handlers run one at a time even when
// several workers serve the io service. strand_ must stay declared before them in the class, since
// members are initialized in declaration order.
AsyncHTTPClient::AsyncHTTPClient(TrackingManager& manager, const std::string& dataFolder,
                                 const TrackingEndpoint& endpoint, std::shared_ptr<boost::asio::ssl::context> tls,
                                 const PosterLimits& limits)
    : manager_(manager),
      dataFolder_(dataFolder),
      endpoint_(endpoint),
      tls_(std::move(tls)),
      limits_(limits),
      strand_(boost::asio::make_strand(manager.GetIoService())),
      resolver_(strand_),
      deadline_(strand_),
      exchangeDeadline_(strand_) {}

AsyncHTTPClient::~AsyncHTTPClient() {
  // No handler is pending (each holds the client): closing here races with nothing.
  stopped_ = true;
  CloseAll();
  // After a delivery or a refusal the events text is already empty and this does nothing. After a
  // bare Stop it is the step that gives the events back. After Abandon it is skipped, which leaves
  // the backup on disk.
  if (!abandoned_) RestoreEvents();
}

// Searching backwards from position 0 is a prefix test. "HTTP/1.1 503 Busy" gives true and 503,
// while "FTP/1.0 200" gives false and leaves code untouched.
bool AsyncHTTPClient::ParseStatusLine(const std::string& line, uint32_t& code) {
  std::istringstream words(line);
  std::string versionWord;
  std::string codeWord;
  words >> versionWord >> codeWord;
  return versionWord.rfind("HTTP/", 0) == 0 && Utils::ParseUnsigned(codeWord, code);
}

// A body of " 408\r\n" gives the verdict "408", the number 408 and true. An empty body or one such
// as "abc" gives false and 500, while verdict keeps the text that was found so that JudgeBody can
// log it.
bool AsyncHTTPClient::ReadVerdict(const std::string& body, std::string& verdict, uint32_t& number) {
  verdict = Trim(body).substr(0, 3);
  bool digits = !verdict.empty();
  for (const char c : verdict) digits = digits && c >= '0' && c <= '9';
  if (digits && Utils::ParseUnsigned(verdict, number)) return true;
  number = 500;
  return false;
}

std::string AsyncHTTPClient::BuildRequest(const TrackingEndpoint& endpoint, uint32_t nki, const std::string& body) {
  const bool secure = endpoint.scheme == "https";
  const uint16_t defaultPort = secure ? 443 : 80;
  std::string host = endpoint.host;
  // The port is named only when it differs from the scheme's default: https on 8443 adds ":8443",
  // https on 443 adds nothing.
  if (endpoint.port != defaultPort) host += ":" + Utils::toString(static_cast<unsigned>(endpoint.port));
  std::string request = "POST / HTTP/1.1\r\n";
  request += "Host: " + host + "\r\n";
  request += "User-Agent: ZKOTv3/" + Utils::toString(static_cast<unsigned>(kLibraryRevision)) + "\r\n";
  request += "X-ETS-nki: " + Utils::toString(static_cast<unsigned>(nki)) + "\r\n";
  request += "Content-Type: application/json\r\n";
  request += "Content-Length: " + Utils::toString(static_cast<unsigned long long>(body.size())) + "\r\n";
  // This asks the server to close after its reply. OnBodyRead depends on it, because it reads
  // until the stream ends and does not look at a reply length.
  request += "Connection: close\r\n";
  const std::string platform = Porting::GetPlatformName();
  if (!platform.empty()) request += "X-ETS-platform: " + platform + "\r\n";
  request += "\r\n";
  request += body;
  return request;
}

// Runs with bodyLock_ held by Post. The file is named after the SHA-1 of the events text, so the
// same text maps to the same path. A short write is discarded, and the failure flag is read after
// Close so that an error while closing also counts.
bool AsyncHTTPClient::PrepareBackup() {
  sha1_ = Utils::Sha1Hex(eventsText_);
  backupPath_ = InFolder(dataFolder_, sha1_ + ".sha1");
  kovo::stream::AtomicFileStream stream(kovo::String(backupPath_.c_str()), kovo::stream::AtomicFileStream::kModeWrite,
                                        kovo::stream::AtomicFileStream::kPathAsGiven);
  if (stream.Open() == 0) return false;
  if (stream.Write(eventsText_.data(), static_cast<uint32_t>(eventsText_.size())) !=
      static_cast<int32_t>(eventsText_.size())) {
    stream.Discard();
    return false;
  }
  stream.Close();
  return !stream.HasFailed();
}

bool AsyncHTTPClient::Post(const std::string& eventsText, const std::string& body, const std::string& uuid,
                           const std::string& version) {
  if (eventsText.empty() || body.empty()) {
    Log(msg::kNetworkEmptyData);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(bodyLock_);
    eventsText_ = eventsText;
    uuid_ = uuid;
    version_ = version;
    // A backup that cannot be written is reported and the package goes out all the same: only
    // a crash during this delivery could lose it.
    if (!PrepareBackup()) {
      Log(msg::kNetworkBackup);
      PushError(1400, msg::kNetworkBackup);
      backupPath_.clear();
    }
    body_ = body;
  }
  // Cleared before the first handler is posted, since that handler returns at once when the client
  // counts as stopped.
  stopped_ = false;
  state_ = kResolving;
  // The handlers hold this shared pointer, which keeps the client alive until the last of them has
  // run. The client must therefore be owned by a shared_ptr before Post is called.
  auto self = shared_from_this();
  boost::asio::post(strand_, [self] {
    if (!self->Live()) return;
    self->reply_.clear();
    self->headerEnd_ = 0;
    self->expired_ = false;
    // This timer is set once and spans the whole exchange, while Arm restarts the other one for
    // each step. A server that sends a little at a time can keep renewing the step limit but still
    // meets this one.
    self->exchangeDeadline_.expires_after(Seconds(self->limits_.exchange));
    self->exchangeDeadline_.async_wait([self](const boost::system::error_code& error) { self->OnDeadline(error); });
    self->Arm(self->limits_.resolve);
    self->resolver_.async_resolve(
        self->endpoint_.host, Utils::toString(static_cast<unsigned>(self->endpoint_.port)),
        Tcp::resolver::address_configured,
        [self](const boost::system::error_code& error, const Tcp::resolver::results_type& results) {
          self->OnResolved(error, results);
        });
  });
  return true;
}

// Setting a new expiry cancels the wait still pending on deadline_, whose handler then receives
// operation_aborted and is ignored by OnDeadline. A step therefore needs no cancel of its own
// before the next Arm.
void AsyncHTTPClient::Arm(double seconds) {
  deadline_.expires_after(Seconds(seconds));
  auto self = shared_from_this();
  deadline_.async_wait([self](const boost::system::error_code& error) { self->OnDeadline(error); });
}

void AsyncHTTPClient::OnDeadline(const boost::system::error_code& error) {
  if (error == boost::asio::error::operation_aborted || !Live()) return;
  // Cancelling the pending step ends it through its error branch.
  expired_ = true;
  resolver_.cancel();
  if (stream_) {
    boost::system::error_code ignored;
    stream_->next_layer().close(ignored);
  }
}

void AsyncHTTPClient::OnResolved(const boost::system::error_code& error, const Tcp::resolver::results_type& results) {
  if (!Live()) return;
  if (error) {
    Fail(msg::kNetworkResolve, 1401, kResolveFailed, error.message());
    return;
  }
  state_ = kConnecting;
  // This check must come before the stream is built: past it, the plain context below can be
  // picked only for an endpoint that is not https.
  if (IsSecure() && !tls_) {
    Fail(msg::kNetworkConnect, 1402, kConnectFailed, "no TLS trust store");
    return;
  }
  // Plain HTTP uses the stream's socket only; its TLS layer is never started.
  static boost::asio::ssl::context plain(boost::asio::ssl::context::tls_client);
  stream_ = std::make_unique<TlsStream>(strand_, tls_ ? *tls_ : plain);
  // This limit covers the TCP connection and, for https, the handshake too, because OnConnected
  // does not arm the timer again.
  Arm(limits_.connect);
  auto self = shared_from_this();
  boost::asio::async_connect(stream_->next_layer(), results,
                             [self](const boost::system::error_code& connectError, const Tcp::endpoint&) {
                               self->OnConnected(connectError);
                             });
}

void AsyncHTTPClient::OnConnected(const boost::system::error_code& error) {
  if (!Live()) return;
  if (error) {
    Fail(msg::kNetworkConnect, 1402, kConnectFailed, expired_ ? "the time limit passed" : error.message());
    return;
  }
  if (!IsSecure()) {
    StartWrite();
    return;
  }
  // Peer and host-name verification, and the name sent for SNI.
  stream_->set_verify_mode(boost::asio::ssl::verify_peer);
  // The callback and the server name must be in place before the handshake starts: the name
  // travels in the client's first message, and the certificate is checked against the host while
  // the handshake runs.
  stream_->set_verify_callback(boost::asio::ssl::host_name_verification(endpoint_.host));
  if (!SSL_set_tlsext_host_name(stream_->native_handle(), endpoint_.host.c_str())) {
    Fail(msg::kNetworkConnect, 1402, kConnectFailed, "the server name could not be set");
    return;
  }
  auto self = shared_from_this();
  stream_->async_handshake(boost::asio::ssl::stream_base::client,
                           [self](const boost::system::error_code& handshakeError) { self->OnHandshake(handshakeError); });
}

void AsyncHTTPClient::OnHandshake(const boost::system::error_code& error) {
  if (!Live()) return;
  if (error) {
    Fail(msg::kNetworkConnect, 1402, kConnectFailed, expired_ ? "the time limit passed" : error.message());
    return;
  }
  StartWrite();
}

// The request is kept in a member because an asio buffer only refers to its bytes, which have to
// stay in place until OnWritten runs. The inspector is told after the lock is released, since
// ReportToInspector takes the same non-recursive mutex.
void AsyncHTTPClient::StartWrite() {
  state_ = kWriting;
  {
    std::lock_guard<std::mutex> lock(bodyLock_);
    request_ = BuildRequest(endpoint_, manager_.GetNki(), body_);
    // The wire text holds the token; only the events text is kept after the write.
    body_.clear();
  }
  ReportToInspector(kInspectSending, 0);
  Arm(limits_.write);
  auto self = shared_from_this();
  auto done = [self](const boost::system::error_code& error, size_t) { self->OnWritten(error); };
  if (IsSecure()) {
    boost::asio::async_write(*stream_, boost::asio::buffer(request_), done);
  } else {
    boost::asio::async_write(stream_->next_layer(), boost::asio::buffer(request_), done);
  }
}

void AsyncHTTPClient::OnWritten(const boost::system::error_code& error) {
  if (!Live()) return;
  // The bytes are overwritten before clear(), which by itself only resets the length. This is done
  // ahead of the error check so that a failed write goes through it too.
  std::fill(request_.begin(), request_.end(), '\0');
  request_.clear();
  if (error) {
    Fail(msg::kNetworkWrite, 1403, kWriteFailed, expired_ ? "the time limit passed" : error.message());
    return;
  }
  state_ = kReadingStatus;
  Arm(limits_.status);
  ReadMore(&AsyncHTTPClient::OnStatusRead);
}

// Starts one read of at most 4096 bytes and passes its result to the given member function. All
// reads share chunk_, so the next one may start only after the handler has appended the bytes of
// the last.
void AsyncHTTPClient::ReadMore(void (AsyncHTTPClient::*next)(const boost::system::error_code&, size_t)) {
  chunk_.resize(kReadChunk);
  auto self = shared_from_this();
  auto done = [self, next](const boost::system::error_code& error, size_t bytes) { ((*self).*next)(error, bytes); };
  if (IsSecure()) {
    stream_->async_read_some(boost::asio::buffer(chunk_), done);
  } else {
    stream_->next_layer().async_read_some(boost::asio::buffer(chunk_), done);
  }
}

void AsyncHTTPClient::OnStatusRead(const boost::system::error_code& error, size_t bytes) {
  if (!Live()) return;
  reply_.append(chunk_.data(), bytes);
  const bool complete = reply_.find("\r\n") != std::string::npos;
  // The size is tested before reading more, so reply_ can pass the limit by up to one chunk. With
  // a limit of 8192, a reply of exactly 8192 bytes without a line end is read once more, may reach
  // 12288, and then fails.
  if (!complete && !error && reply_.size() <= limits_.headerBytes) {
    ReadMore(&AsyncHTTPClient::OnStatusRead);
    return;
  }
  // A complete line is judged even when the same read brought an error, so a server that closes
  // right after answering is still heard.
  if (!complete) {
    const std::string reason = expired_ ? "the time limit passed"
                               : error  ? error.message()
                                        : "the status line is too long";
    Fail(msg::kNetworkStatus, 1406, kStatusFailed, reason);
    return;
  }
  JudgeStatus();
}

// Runs once the first line is complete. A line that is not HTTP, or a code other than 200, ends
// the delivery here with the events handed back, whatever the body might say. With 200 the outcome
// is still open, because the verdict is in the body.
void AsyncHTTPClient::JudgeStatus() {
  uint32_t code = 0;
  if (!ParseStatusLine(reply_.substr(0, reply_.find("\r\n")), code)) {
    Log(msg::kNetworkInvalidResponse);
    PushError(1404, msg::kNetworkInvalidResponse);
    stopped_ = true;
    CloseAll();
    RestoreEvents();
    Finish(kNotHttp);
    return;
  }
  if (code != 200) {
    const std::string text = msg::kNetworkNon200 + Utils::toString(static_cast<unsigned>(code));
    Log(text);
    PushError(1405, text);
    stopped_ = true;
    CloseAll();
    RestoreEvents();
    Finish(kStatusNot200);
    return;
  }
  state_ = kReadingHeaders;
  Arm(limits_.headers);
  // The headers may already be in what was read.
  OnHeadersRead(boost::system::error_code(), 0);
}

void AsyncHTTPClient::OnHeadersRead(const boost::system::error_code& error, size_t bytes) {
  if (!Live()) return;
  // The call from JudgeStatus passes 0 bytes: chunk_ still holds data that OnStatusRead has
  // appended, and adding it again would duplicate it.
  if (bytes != 0) reply_.append(chunk_.data(), bytes);
  const size_t end = reply_.find("\r\n\r\n");
  // An end found beyond the limit implies that reply_ is beyond it as well, so that case skips the
  // read below and fails as too long.
  if (end == std::string::npos || end + 4 > limits_.headerBytes) {
    if (!error && reply_.size() <= limits_.headerBytes) {
      ReadMore(&AsyncHTTPClient::OnHeadersRead);
      return;
    }
    const std::string reason = expired_ ? "the time limit passed"
                               : error  ? error.message()
                                        : "the headers are too long";
    Fail(msg::kNetworkHeaders, 1408, kHeadersFailed, reason);
    return;
  }
  // For "HTTP/1.1 200 OK\r\n\r\n" the blank line is found at 15, so the body starts at 19.
  headerEnd_ = end + 4;
  if (reply_.size() > headerEnd_) {
    JudgeBody();
    return;
  }
  state_ = kReadingBody;
  Arm(limits_.body);
  ReadMore(&AsyncHTTPClient::OnBodyRead);
}

void AsyncHTTPClient::OnBodyRead(const boost::system::error_code& error, size_t bytes) {
  if (!Live()) return;
  reply_.append(chunk_.data(), bytes);
  if (reply_.size() - headerEnd_ > limits_.bodyBytes) {
    Fail(msg::kNetworkBody, 1409, kBodyFailed, "the reply body is too long");
    return;
  }
  if (!error) {
    // The limit starts again with each chunk, so it bounds the silence between reads and not the
    // whole body.
    Arm(limits_.body);
    ReadMore(&AsyncHTTPClient::OnBodyRead);
    return;
  }
  // The end of the stream is the normal end of a body. It is not accepted once the time limit has
  // passed, because then this side closed the socket and the body may be incomplete.
  if (IsEndOfStream(error) && !expired_) {
    JudgeBody();
    return;
  }
  Fail(msg::kNetworkBody, 1409, kBodyFailed, expired_ ? "the time limit passed" : error.message());
}

void AsyncHTTPClient::JudgeBody() {
  std::string verdict;
  uint32_t number = 0;
  const bool numeric = ReadVerdict(reply_.substr(headerEnd_), verdict, number);
  deadline_.cancel();
  exchangeDeadline_.cancel();
  // HTTP status 200 only means that the server answered. The package counts as delivered when the
  // body itself says 200.
  if (verdict == "200") {
    Log(msg::kNetworkSent + uuid_);
    // Must run before the events text is cleared, since the uuids to confirm are read from it, and
    // outside the lock, which it takes itself.
    ReportToInspector(kInspectReceived, 200);
    {
      std::lock_guard<std::mutex> lock(bodyLock_);
      Fs::Remove(backupPath_);
      eventsText_.clear();
    }
    CloseAll();
    Finish(kDelivered);
    return;
  }
  Log(msg::kNetworkNon200Package + uuid_);
  Log(msg::kNetworkNon200 + verdict);
  if (!numeric) {
    Log(msg::kNetworkNonNumericStatus);
    PushError(1407, std::string(msg::kNetworkNonNumericStatus) + " code was: " + verdict);
  }
  // Comes before ActOnVerdict for the same reason: both of its paths empty the events text.
  ReportToInspector(kInspectFailed, number);
  ActOnVerdict(number);
  // This state covers retried and refused packages alike, so it does not tell whether the events
  // went back to the manager.
  Finish(kRefusal);
}

// Looks up the number and carries out its row. An unlisted number such as 404 borrows the row of
// 500, so sending stops and the events are handed back, while the error event still carries 404 as
// its code.
void AsyncHTTPClient::ActOnVerdict(uint32_t number) {
  const Verdict* found = nullptr;
  for (const Verdict& verdict : kVerdicts) {
    if (verdict.number == number) found = &verdict;
  }
  if (found == nullptr) {
    Log(msg::kNetworkUnknownStatus);
    for (const Verdict& verdict : kVerdicts) {
      if (verdict.number == 500) found = &verdict;
    }
  }
  PushError(static_cast<int>(number), found->message);
  if (found->actions & kErase) manager_.PushEvent(event_new_delete::New<EventOfEraseEverything>(), 0);
  if (found->actions & kBlock) manager_.StopSending();
  if (found->actions & kDisable) manager_.DisableTracking();
  if (found->actions & kRetry) {
    // Set before closing, so that a handler still queued finds the client stopped and leaves the
    // restored events alone.
    stopped_ = true;
    CloseAll();
    RestoreEvents();
  } else {
    CloseAll();
    Refuse(number);
  }
}

// Ends the life of a package that is not to be sent again. With the log switch on, the backup is
// kept under a name such as Refused_408_, followed by the UTC seconds and the SHA-1. Otherwise it
// is removed. Clearing the text keeps the destructor from handing the events back.
void AsyncHTTPClient::Refuse(uint32_t number) {
  std::lock_guard<std::mutex> lock(bodyLock_);
  if (TrackingManager::IsLogSwitchOn()) {
    // The backup holds only the events: the refused file carries no token.
    const std::string target = InFolder(dataFolder_, "Refused_") + Utils::toString(static_cast<unsigned>(number)) + "_" +
                               Utils::toString(static_cast<long long>(Utils::GetUtcSeconds())) + "_" + sha1_ + ".bin";
    if (!Fs::Exists(target)) Fs::Rename(backupPath_, target);
  } else if (Fs::Exists(backupPath_)) {
    Fs::Remove(backupPath_);
  }
  eventsText_.clear();
}

// The common end of a step that failed. The order matters: the flag silences handlers woken by the
// closing, the events are back with the manager before the error is reported, and the listener
// hears of it last.
void AsyncHTTPClient::Fail(const char* text, int eventType, State state, const std::string& reason) {
  stopped_ = true;
  CloseAll();
  RestoreEvents();
  const std::string line = text + reason;
  Log(line);
  PushError(eventType, line);
  Finish(state);
}

void AsyncHTTPClient::Finish(State state) {
  // The state is stored first, so a listener that calls GetState sees the final value.
  state_ = state;
  if (finished_) finished_();
}

void AsyncHTTPClient::CloseAll() {
  boost::system::error_code ignored;
  deadline_.cancel();
  exchangeDeadline_.cancel();
  resolver_.cancel();
  if (stream_) stream_->next_layer().close(ignored);
}

// May be called from another thread. The flag acts at once, but the closing is posted to the
// strand because sockets and timers must not be used from two threads at a time. During
// destruction the lock yields null and nothing is posted, since the destructor closes everything
// itself.
void AsyncHTTPClient::Stop() {
  stopped_ = true;
  auto self = weak_from_this().lock();
  if (self) boost::asio::post(strand_, [self] { self->CloseAll(); });
}

void AsyncHTTPClient::Abandon() {
  // Set before Stop, because the last handler may release the client soon afterwards and the
  // destructor reads this flag.
  abandoned_ = true;
  Stop();
}

void AsyncHTTPClient::RestoreEvents() {
  std::string text;
  std::string backup;
  {
    std::lock_guard<std::mutex> lock(bodyLock_);
    // Taking the text by swap makes the hand-back happen once: a second call, such as the one in
    // the destructor, finds it empty and returns. It also lets the events be pushed without
    // holding the lock.
    text.swap(eventsText_);
    backup = backupPath_;
    body_.clear();
  }
  if (text.empty()) return;
  JsonDocument parsed;
  parsed.Parse(text.data(), text.size());
  bool keepBackup = false;
  if (!parsed.HasParseError() && parsed.IsObject()) {
    const auto events = parsed.FindMember("events");
    if (!IsMemberEnd(events, parsed) && events->value.IsArray()) {
      for (auto& element : events->value.GetArray()) {
        EventPtr event = NewEvent();
        if (!event) {
          keepBackup = true;
          continue;
        }
        // The element is copied into the event's own allocator because the parsed document ends
        // with this function, while the event lives on in the manager.
        JsonValue copy(element, event->GetAllocator());
        event->SetRoot(copy);
        Log(msg::kRecoverClient + event->GetUUID());
        // Stored on this thread before the backup goes: a kill in between loses nothing.
        if (manager_.PushEvent(event, 1) != TrackingManager::kQueued) keepBackup = true;
      }
    }
  }
  // One event that could not be created or queued keeps the whole backup file, including the
  // events that were stored again.
  if (!keepBackup && !backup.empty()) Fs::Remove(backup);
}

// Pushes one confirmation per event of the package, and does so only while the log or TCP switch
// is on. It parses a copy, so the lock is not held while events are pushed. An element without a
// string uuid still gets a confirmation, with an empty uuid.
void AsyncHTTPClient::ReportToInspector(int kind, uint32_t number) {
  if (!TrackingManager::IsLogSwitchOn() && !TrackingManager::IsTcpSwitchOn()) return;
  std::string text;
  {
    std::lock_guard<std::mutex> lock(bodyLock_);
    text = eventsText_;
  }
  JsonDocument parsed;
  parsed.Parse(text.data(), text.size());
  if (parsed.HasParseError() || !parsed.IsObject()) return;
  const auto events = parsed.FindMember("events");
  if (IsMemberEnd(events, parsed) || !events->value.IsArray()) return;
  for (const auto& element : events->value.GetArray()) {
    std::string uuid;
    if (element.IsObject()) {
      const auto member = element.FindMember("uuid");
      if (!IsMemberEnd(member, element) && member->value.IsString()) uuid = member->value.GetString();
    }
    EventPtr confirmation;
    if (kind == kInspectSending) {
      confirmation = event_new_delete::New<EventOfSpyConfirmSending>(uuid);
    } else if (kind == kInspectReceived) {
      confirmation = event_new_delete::New<EventOfSpyConfirmReceived>(uuid);
    } else {
      confirmation =
          event_new_delete::New<EventOfSpyConfirmFailed>(uuid, msg::kNetworkNon200 + Utils::toString(number));
    }
    manager_.PushEvent(confirmation, 0);
  }
}

void AsyncHTTPClient::PushError(int code, const std::string& text) {
  // When MakeError returns null, the error is dropped and the delivery carries on.
  if (const std::shared_ptr<EventOfError> error = MakeError(code, text)) manager_.PushEvent(error, 0);
}

DNSClient::DNSClient(boost::asio::io_context& io, const std::string& host, uint16_t port)
    : resolver_(io), host_(host), port_(port) {}

// Changes only the target of the next Resolve. A finished answer for the earlier host stays
// visible until Reset.
void DNSClient::SetHost(const std::string& host, uint16_t port) {
  std::lock_guard<std::mutex> lock(hostLock_);
  host_ = host;
  port_ = port;
}

// Needed before another probe, also after a failed one, since Resolve starts only from state 0.
// Raising the generation disowns a query still running.
void DNSClient::Reset() {
  std::lock_guard<std::mutex> lock(hostLock_);
  ++generation_;
  state_ = 0;
}

void DNSClient::Resolve() {
  int idle = 0;
  std::string host;
  uint16_t port;
  uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(hostLock_);
    // Moving from 0 to 1 in one atomic step lets a single caller start the query, while others
    // return at once.
    if (!state_.compare_exchange_strong(idle, 1)) return;
    generation = generation_.load();
    host = host_;
    port = port_;
  }
  auto self = shared_from_this();
  resolver_.async_resolve(host, Utils::toString(static_cast<unsigned>(port)),
                          boost::asio::ip::tcp::resolver::address_configured,
                          [self, generation](const boost::system::error_code& error,
                                             const boost::asio::ip::tcp::resolver::results_type&) {
                            // The answer for a host given up since (Reset) says nothing of this one.
                            std::lock_guard<std::mutex> lock(self->hostLock_);
                            // If Resolve noted generation 0 and Reset has since made it 1, the
                            // late answer is ignored and cannot overwrite the state of a newer
                            // query.
                            if (self->generation_.load() == generation) self->state_ = error ? 2 : 3;
                          });
}

}  // namespace zkotv3
