// Request execution over libcurl: the start on the caller's thread, the run on a worker, the
// receivers of libcurl's notifications, cancellation and the queue time-out.

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "libs/zkf/clock.h"
#include "libs/zkwebtools/records.h"
#include "libs/zkwebtools/result.h"
#include "libs/zkwebtools/trace.h"

namespace zkwebtools {

// ---- Header lines

namespace {

// Besides the space, this covers control bytes such as CR, LF and TAB, and DEL with everything
// above it. A non-ASCII byte at either end of a line is therefore trimmed off too.
bool IsBlankByte(unsigned char c) { return c < 0x21 || c >= 0x7F; }

}  // namespace

std::string TrimHeaderLine(const char* bytes, size_t size) {
  size_t start = 0;
  size_t end = size;
  while (start < end && IsBlankByte(static_cast<unsigned char>(bytes[start]))) ++start;
  while (end > start && IsBlankByte(static_cast<unsigned char>(bytes[end - 1]))) --end;
  return std::string(bytes + start, end - start);
}

// Splits at the first colon, so later colons stay in the value. Blanks before the colon are
// dropped from the name. A status line such as "HTTP/1.1 200 OK" has no colon and yields false,
// which is how Run keeps it out of the header fields. The outputs are written only on success.
bool ParseHeaderField(const std::string& line, std::string* name, std::string* value) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return false;
  size_t nameEnd = colon;
  while (nameEnd > 0 && (line[nameEnd - 1] == ' ' || line[nameEnd - 1] == '\t')) --nameEnd;
  if (nameEnd == 0) return false;
  size_t start = colon + 1;
  while (start < line.size()) {
    const unsigned char c = static_cast<unsigned char>(line[start]);
    // Leading colons count as blanks here: "Name : : x" gives the name "Name" and the value "x".
    // If nothing else follows, the header counts as having no value and false is returned.
    if (c != ':' && c > 0x20 && c < 0x7F) break;
    ++start;
  }
  if (start >= line.size()) return false;
  *name = line.substr(0, nameEnd);
  *value = line.substr(start);
  return true;
}

bool ReadContentLength(const std::string& value, uint64_t* length) {
  if (value.empty()) return false;
  uint64_t total = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so the sum never passes INT64_MAX and fits the signed
    // answerLength. With total 922337203685477580 the digit 7 still passes, as (INT64_MAX - 7) /
    // 10 equals total; the digit 8 lowers the bound by one and is refused.
    if (total > (static_cast<uint64_t>(INT64_MAX) - digit) / 10) return false;
    total = total * 10 + digit;
  }
  *length = total;
  return true;
}

namespace {

struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
};

// Folds only A to Z, independent of the locale, and turns null into an empty string. Scheme and
// host ignore case, so both sides of a comparison go through this.
std::string LowerAscii(const char* text) {
  std::string out = text != nullptr ? text : "";
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// The pointers start as null because the && chain stops at the first failure, yet all three are
// freed on every path. The origin is written only when all parts were read.
bool ReadOrigin(CURLU* url, Origin* origin) {
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  const bool read = curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                    curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
                    curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK;
  if (read) {
    origin->scheme = LowerAscii(scheme);
    origin->host = LowerAscii(host);
    origin->port = port;
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  return read;
}

// The origins of a request's URL (on the given port, unless 0) and of the redirect's location
// resolved against it; false when either cannot be read.
bool ReadRedirectOrigins(const std::string& url, unsigned port, const std::string& location, Origin* from,
                         Origin* to) {
  CURLU* handle = curl_url();
  if (handle == nullptr) return false;
  bool read = curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  // The port given apart from the URL overrides the one in it, as CURLOPT_PORT does for the
  // transfer itself. It has to be set before the origin is read and the location resolved.
  if (read && port != 0) read = curl_url_set(handle, CURLUPART_PORT, std::to_string(port).c_str(), 0) == CURLUE_OK;
  read = read && ReadOrigin(handle, from);
  // Setting a URL on a handle that holds one resolves it against the old one.
  read = read && !location.empty() && curl_url_set(handle, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
         ReadOrigin(handle, to);
  curl_url_cleanup(handle);
  return read;
}

}  // namespace

// Scheme, host and port must all match, so a change from http to https on one host is another
// origin. A URL or location that cannot be read gives false, which callers treat as a refusal.
bool RedirectKeepsOrigin(const std::string& url, unsigned port, const std::string& location) {
  Origin from;
  Origin to;
  return ReadRedirectOrigins(url, port, location, &from, &to) && from.scheme == to.scheme && from.host == to.host &&
         from.port == to.port;
}

namespace {

// Guards the list returned by RedirectHosts, which is set by callers and read on workers during
// transfers. Both are function statics, built on first use, so the order of static initialisation
// does not matter.
std::mutex& RedirectHostsLock() {
  static std::mutex lock;
  return lock;
}
std::vector<std::string>& RedirectHosts() {
  static std::vector<std::string> hosts;
  return hosts;
}

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "[::1]" || host == "::1") return true;
  // 127.0.0.0/8 written as four decimal numbers.
  unsigned parts[4] = {};
  char end = 0;
  if (std::sscanf(host.c_str(), "%3u.%3u.%3u.%3u%c", &parts[0], &parts[1], &parts[2], &parts[3], &end) != 4) {
    return false;
  }
  return parts[0] == 127 && parts[1] < 256 && parts[2] < 256 && parts[3] < 256;
}

}  // namespace

// Replaces the whole list; an empty one leaves only loopback and the request's own host reachable.
// Names are stored in lower case because RedirectReachable compares them exactly with a lowered
// host.
void SetRedirectHosts(const std::vector<std::string>& hosts) {
  std::lock_guard<std::mutex> guard(RedirectHostsLock());
  RedirectHosts().clear();
  for (const std::string& host : hosts) RedirectHosts().push_back(LowerAscii(host.c_str()));
}

// Compares hosts only, so another port or scheme on an accepted host passes here; the stricter
// origin test is RedirectKeepsOrigin. The host is reported even when the answer is false, for the
// log, and is empty when the addresses could not be read.
bool RedirectReachable(const std::string& url, unsigned port, const std::string& location, std::string* host) {
  Origin from;
  Origin to;
  const bool read = ReadRedirectOrigins(url, port, location, &from, &to);
  if (host != nullptr) *host = read ? to.host : std::string();
  if (!read) return false;
  if (IsLoopbackHost(to.host) || to.host == from.host) return true;
  std::lock_guard<std::mutex> guard(RedirectHostsLock());
  for (const std::string& configured : RedirectHosts()) {
    if (configured == to.host) return true;
  }
  return false;
}

// ---- Receivers

Receiver::~Receiver() = default;

uint64_t Receiver::Now() const { return clock != nullptr ? clock() : zkf::GetMilliseconds(); }

// A limit of 0 turns the check off. The comparison is strict: with 15 seconds, a silence of 15000
// ms still passes and 15001 ms is a stall. Header and body pieces restart the count through
// NoteActivity.
bool Receiver::Stalled() {
  if (stallLimitSeconds == 0) return false;
  return Now() - lastActivityMs > static_cast<uint64_t>(stallLimitSeconds) * 1000;
}

bool Receiver::PastDeadline() { return deadlineMs != 0 && Now() - startMs > deadlineMs; }

namespace {

bool IsRedirectKeepingBody(int32_t status) { return status == 307 || status == 308; }
// libcurl turns a POST into a GET without body when it follows these.
bool IsRedirectDroppingBody(int32_t status) { return status == 301 || status == 302 || status == 303; }

bool NameIs(const std::string& name, const char* wanted) {
  return name.size() == std::strlen(wanted) && LowerAscii(name.c_str()) == LowerAscii(wanted);
}

}  // namespace

// Judges one trimmed header line before it is stored, and keeps the state that spans lines:
// status, length and chunking. On false the cause is already in abortCode, since libcurl itself
// would only report that a callback stopped the transfer.
bool Receiver::CheckHeaderLine(const std::string& line) {
  if (line.compare(0, 4, "HTTP") == 0) {
    // A new response: the one before it, when it redirected with a 301 to 303, took the body away.
    if (IsRedirectDroppingBody(responseStatus)) guardBody = false;
    const size_t blank = line.find(' ');
    responseStatus = blank == std::string::npos ? 0 : std::atoi(line.c_str() + blank + 1);
    // Lengths and chunking belong to one answer. Without this reset, the Content-Length of a
    // redirect would be compared with that of the answer after it, and two honest lengths would
    // look like a conflict.
    answerLength = -1;
    answerChunked = false;
    return true;
  }
  const size_t colon = line.find(':');
  // Lines without a colon pass unjudged; the empty line that ends the headers is one of them.
  if (colon == std::string::npos) return true;
  const std::string name = TrimHeaderLine(line.data(), colon);
  const std::string value = TrimHeaderLine(line.data() + colon + 1, line.size() - colon - 1);
  uint64_t length = 0;
  if (NameIs(name, "Content-Length") && !ReadContentLength(value, &length)) {
    Log(1, "an answer whose Content-Length is no 63-bit number was refused");
    abortCode.store(kErrorMalformedAnswer);
    return false;
  }
  if (NameIs(name, "Content-Length")) {
    // A second, different length leaves the body's end in doubt (a way to smuggle an answer in).
    if (answerLength >= 0 && static_cast<uint64_t>(answerLength) != length) {
      Log(1, "an answer with two different Content-Length headers was refused");
      abortCode.store(kErrorMalformedAnswer);
      return false;
    }
    answerLength = static_cast<int64_t>(length);
  }
  if (NameIs(name, "Transfer-Encoding") && LowerAscii(value.c_str()).find("chunked") != std::string::npos) {
    answerChunked = true;
  }
  // Tested after each header rather than inside one branch, so the conflict is found whichever of
  // the two headers comes first.
  if (answerChunked && answerLength >= 0) {
    // Two ends for one body: one reader would take the length, another the chunks.
    Log(1, "an answer with both a Content-Length and the chunked Transfer-Encoding was refused");
    abortCode.store(kErrorMalformedAnswer);
    return false;
  }
  // Applies to any 3xx with a Location when redirects are followed. Refusing during the header
  // means that libcurl never opens a connection to the target.
  if (followsRedirects && responseStatus >= 300 && responseStatus < 400 && NameIs(name, "Location")) {
    std::string host;
    if (!RedirectReachable(ToStdString(requestUrl), requestPort, value, &host)) {
      Log(1, "a %d redirect to %s was refused: only loopback and the configured hosts are reached", responseStatus,
          host.empty() ? "an address that does not read" : host.c_str());
      abortCode.store(kErrorRedirectRefused);
      return false;
    }
  }
  // A second, narrower rule for a POST: 307 and 308 repeat the body, so even a reachable host is
  // refused unless scheme, host and port are unchanged.
  if (guardBody && IsRedirectKeepingBody(responseStatus) && NameIs(name, "Location") &&
      !RedirectKeepsOrigin(ToStdString(requestUrl), requestPort, value)) {
    Log(1, "a %d redirect to another origin was refused: it would re-send the body", responseStatus);
    abortCode.store(kErrorRedirectRefused);
    return false;
  }
  return true;
}

// libcurl takes any return other than the given size as an order to stop, so success returns the
// untrimmed size and each refusal returns 0.
size_t Receiver::TakeHeaderLine(const char* bytes, size_t size) {
  NoteActivity();
  if (cancelled.load() || bytes == nullptr || size == 0) return 0;
  std::string line = TrimHeaderLine(bytes, size);
  if (!CheckHeaderLine(line)) return 0;
  // A new status line discards the lines before it. After redirects or an interim answer, only the
  // last answer's headers remain for Run to parse.
  if (line.compare(0, 4, "HTTP") == 0) headerLines.clear();
  headerLines.push_back(ToSString(line));
  return size;
}

// Delivers to one of two places: a queue that the caller drains during the transfer, or the
// response's body, read after it. Both have a byte limit, and passing it ends the transfer with
// kErrorOutOfMemory instead of keeping a cut body.
size_t Receiver::TakeBodyPiece(const char* bytes, size_t size) {
  NoteActivity();
  if (cancelled.load()) return 0;
  if (chunked) {
    // The piece is allocated and filled before the lock is taken, so a caller popping chunks does
    // not wait for the copy.
    Owned<DataBuffer> piece(New<DataBuffer>());
    if (!piece) return 0;
    piece->SetStep(16);
    if (!piece->Reserve(size) || !piece->Append(bytes, size)) return 0;
    MutexLock guard(lock);
    // Counts only bytes that are still queued; PopDataChunk subtracts what it takes. With a limit
    // of 1000 and 900 waiting, a piece of 200 fails, but it fits once 100 or more have been
    // popped.
    if (pendingChunkBytes + size > maxPendingChunkBytes) {
      abortCode.store(kErrorOutOfMemory);
      return 0;
    }
    pendingChunkBytes += size;
    chunks.push_back(std::move(piece));
  } else {
    if (bodyTarget == nullptr) return 0;
    if (static_cast<uint64_t>(bodyTarget->GetSize()) + size > maxBodyBytes) {
      abortCode.store(kErrorOutOfMemory);
      return 0;
    }
    if (!bodyTarget->Append(bytes, size)) return 0;
  }
  received += size;
  return size;
}

// Clears what one transfer leaves behind, above all an old cancel or abort code, which would end
// the next transfer at once. The body target is dropped because it points into a response that
// Start replaces. Limits, delivery mode and clock are not touched here; Start sets them
// afterwards.
void Receiver::Reset() {
  headerLines.clear();
  cancelled.store(false);
  received = 0;
  bodyTarget = nullptr;
  stallLimitSeconds = 15;
  deadlineMs = 0;
  guardBody = false;
  followsRedirects = false;
  answerLength = -1;
  answerChunked = false;
  requestUrl.clear();
  requestPort = 0;
  responseStatus = 0;
  abortCode.store(0);
  NoteActivity();
  startMs = lastActivityMs;
  MutexLock guard(lock);
  chunks.clear();
  pendingChunkBytes = 0;
}

// Follows the base method's steps, but also remembers the two headers by which TakeBodyPiece
// decides where the body goes. They are forgotten at each status line, so a redirect's content
// type cannot steer the final answer's body.
size_t EventStreamReceiver::TakeHeaderLine(const char* bytes, size_t size) {
  NoteActivity();
  if (cancelled.load() || bytes == nullptr || size == 0) return 0;
  std::string line = TrimHeaderLine(bytes, size);
  if (!CheckHeaderLine(line)) return 0;
  if (line.compare(0, 4, "HTTP") == 0) {
    headerLines.clear();
    contentType.clear();
    transferEncoding.clear();
  }
  headerLines.push_back(ToSString(line));
  std::string name;
  std::string value;
  if (SplitHeaderTokens(line, &name, &value)) {
    if (name == "Content-Type") {
      contentType = ToSString(value);
    } else if (name == "Transfer-Encoding") {
      transferEncoding = ToSString(value);
    }
  }
  return size;
}

// An event stream goes to the parser, under the lock that PopEvent also takes. Another content
// type, such as an error page, is stored as an ordinary body, unless it is chunked, in which case
// the transfer stops. With chunked delivery switched on, no body is accepted at all.
size_t EventStreamReceiver::TakeBodyPiece(const char* bytes, size_t size) {
  NoteActivity();
  if (cancelled.load() || chunked) return 0;
  if (contentType == "text/event-stream") {
    MutexLock guard(lock);
    if (!parser.Feed(reinterpret_cast<const uint8_t*>(bytes), size)) {
      abortCode.store(kErrorUnavailable);
      return 0;
    }
    received += size;
    return size;
  }
  if (transferEncoding == "chunked") return 0;
  return Receiver::TakeBodyPiece(bytes, size);
}

void EventStreamReceiver::Reset() {
  // The base method takes the same lock and gives it back on return, so it must be called before
  // the guard below is made.
  Receiver::Reset();
  contentType.clear();
  transferEncoding.clear();
  MutexLock guard(lock);
  parser.Reset();
}

// Both allocations may fail without a sign here; Start checks the easy handle and the receiver
// before using them.
TransferHolder::TransferHolder(bool isEventStream) : easy(curl_easy_init()), eventStream(isEventStream) {
  if (eventStream) {
    receiver.reset(New<EventStreamReceiver>());
  } else {
    receiver.reset(New<Receiver>());
  }
}

TransferHolder::~TransferHolder() {
  // A destructor's body runs before its members are destroyed, so libcurl lets go of the handle
  // while the receiver registered with it still exists.
  if (easy != nullptr) curl_easy_cleanup(easy);
}

// ---- libcurl's notifications

namespace {

size_t HeaderCallback(char* bytes, size_t size, size_t count, void* receiver) {
  // Checks that the product fits size_t before multiplying. Returning 0 for a piece that is not
  // empty makes libcurl stop.
  if (size != 0 && count > SIZE_MAX / size) return 0;
  return static_cast<Receiver*>(receiver)->TakeHeaderLine(bytes, size * count);
}

size_t BodyCallback(char* bytes, size_t size, size_t count, void* receiver) {
  if (size != 0 && count > SIZE_MAX / size) return 0;
  return static_cast<Receiver*>(receiver)->TakeBodyPiece(bytes, size * count);
}

// libcurl calls this regularly even while no data moves, which makes it the place where a silent
// connection can be ended. Any nonzero return stops the transfer with CURLE_ABORTED_BY_CALLBACK;
// without an abort code, Run reports that as a cancel.
int ProgressCallback(void* record, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Receiver* receiver = static_cast<Receiver*>(record);
  if (receiver->cancelled.load()) return 1;
  // A stall or a passed deadline is the transfer's own time-out, told apart from a cancel.
  if (receiver->Stalled() || receiver->PastDeadline()) {
    receiver->abortCode.store(kErrorTimedOut);
    return 1;
  }
  return 0;
}

// Consulted only when no abort code was left. A callback that returned 0 without giving a cause
// arrives as CURLE_WRITE_ERROR and falls to the default.
int32_t MapTransferError(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL: return kErrorUnsupportedProtocol;
    case CURLE_URL_MALFORMAT: return kErrorMalformedUrl;
    case CURLE_COULDNT_RESOLVE_HOST: return kErrorResolveHost;
    case CURLE_COULDNT_CONNECT: return kErrorConnect;
    case CURLE_OPERATION_TIMEDOUT: return kErrorTimedOut;
    case CURLE_SSL_CONNECT_ERROR: return kErrorTls;
    case CURLE_PEER_FAILED_VERIFICATION: return kErrorTls;
    case CURLE_ABORTED_BY_CALLBACK: return kErrorCancelled;
    case CURLE_TOO_MANY_REDIRECTS: return kErrorTooManyRedirects;
    case CURLE_WEIRD_SERVER_REPLY: return kErrorMalformedAnswer;
    default: return kErrorTransfer;
  }
}

// Only the text is folded, so the prefix must be given in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

// ---- Start, run, cancel

void ConnectionRecord::DropRequest(int32_t requestState) {
  if (request == nullptr) return;
  RequestRecord* attached = request;
  request = nullptr;
  attached->lock.Lock();
  attached->state = requestState;
  attached->lock.Unlock();
  attached->Release();
}

void ConnectionRecord::FailStart(int32_t cause) {
  (void)cause;
  DropRequest(4);
  MemoryBarrier(0);
  state = 4;
  if (transfer && transfer->taskId != 0 && group != nullptr) {
    group->RemoveTask(transfer->taskId);
    transfer->taskId = 0;
  }
}

// Expects the connection's lock to be held and state 2, as StartRequest leaves them. It prepares
// response, receiver and easy handle, then moves to state 3 and posts the task. On failure the
// request is let go and the state becomes 4. The transfer holder is kept between requests so that
// open connections can be reused.
int32_t ConnectionRecord::Start() {
  if (!transfer) {
    transfer.reset(New<TransferHolder>(settings.eventStream));
    if (!transfer || transfer->easy == nullptr) {
      transfer.reset();
      FailStart(kErrorOutOfMemory);
      return kErrorOutOfMemory;
    }
  }
  if (state != 2) {
    FailStart(kErrorWrongState);
    return kErrorWrongState;
  }
  if (request == nullptr) {
    FailStart(kErrorInvalidHandle);
    return kErrorInvalidHandle;
  }
  Receiver* receiver = transfer->receiver.get();
  response.reset(New<ResponseRecord>());
  if (receiver == nullptr || !response) {
    FailStart(kErrorOutOfMemory);
    return kErrorOutOfMemory;
  }
  receiver->Reset();
  response->body.SetStep(16);
  receiver->chunked = settings.chunkedDelivery;
  // The receiver writes straight into the response, which must therefore outlive the transfer; Run
  // drops a failed response only after curl_easy_perform has returned. With chunked delivery the
  // target stays null.
  if (!settings.chunkedDelivery) receiver->bodyTarget = &response->body;
  receiver->clock = settings.stallClock;
  receiver->maxBodyBytes = settings.maxBodyBytes;
  receiver->maxPendingChunkBytes = settings.maxPendingChunkBytes;
  if (EventStreamParser* parser = receiver->GetParser()) {
    MutexLock guard(receiver->lock);
    parser->SetLimits({settings.maxEventLineBytes, settings.maxEventBytes, settings.maxQueuedEvents});
  }
  // Reset stamped the time before the clock was replaced above. Stamping again keeps both ends of
  // the stall and deadline sums on the same clock.
  receiver->NoteActivity();
  receiver->startMs = receiver->lastActivityMs;
  receiver->deadlineMs = settings.deadlineMs;

  // Every option is set again on a reset handle (the connection cache stays), so nothing of an
  // earlier request carries over.
  CURL* easy = transfer->easy;
  curl_easy_reset(easy);
  // Held from the state check until state 3 is set, so no setter can change the URL, data or
  // headers between their reading here and the moment the request counts as in use.
  request->lock.Lock();
  if (request->state != 2) {
    request->lock.Unlock();
    FailStart(kErrorUnavailable);
    return kErrorUnavailable;
  }
  const int32_t method = request->method;
  std::string url = ToStdString(request->url);
  if ((method == UrlRequest::kMethodGet || method == UrlRequest::kMethodHead ||
       method == UrlRequest::kMethodDelete) &&
      !request->data.empty()) {
    url += '?';
    url += ToStdString(request->data);
  }
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  receiver->requestUrl = ToSString(url);
  receiver->requestPort = request->port;
  receiver->guardBody = method == UrlRequest::kMethodPost && settings.followRedirects;
  receiver->followsRedirects = settings.followRedirects;
  if (request->port != 0) curl_easy_setopt(easy, CURLOPT_PORT, static_cast<long>(request->port));
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
  switch (method) {
    case UrlRequest::kMethodGet: curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L); break;
    case UrlRequest::kMethodPost:
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      // The size is stated because the data may contain NUL bytes, where libcurl would otherwise
      // stop counting.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(request->data.size()));
      // Not copied: the request cannot change while it is in use.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request->data.c_str());
      break;
    case UrlRequest::kMethodHead: curl_easy_setopt(easy, CURLOPT_NOBODY, 1L); break;
    case UrlRequest::kMethodDelete: curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
    default: break;
  }
  // libcurl keeps the pointer and does not copy the list. The request owns it and stays referenced
  // until DropRequest, after the transfer.
  if (request->headerLines != nullptr) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headerLines);
  request->state = 3;
  request->lock.Unlock();

  receiver->stallLimitSeconds = static_cast<uint32_t>(settings.stallLimit);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, settings.userAgent.c_str());
  // Without this, libcurl never calls the progress function, and cancels, stalls and deadlines
  // would go unnoticed on a silent connection.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  // Keeps libcurl from using signals for time-outs, which does not work with transfers on several
  // threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, receiver);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  if (settings.followRedirects) {
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(settings.maxRedirects));
    // A redirect never leaves TLS.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, StartsWithNoCase(url, "https:") ? "https" : "http,https");
  }
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &BodyCallback);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, receiver);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HeaderCallback);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, receiver);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.caBundlePath.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, settings.caBundlePath.c_str());
  if (settings.useAcceptEncoding) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, settings.acceptEncoding.c_str());
  curl_easy_setopt(easy, CURLOPT_MAXCONNECTS, static_cast<long>(settings.maxConnections));
  // Covers the connecting phase only; after that, the stall limit and the deadline bound the
  // transfer.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connectTimeoutSeconds));
  // libcurl copies the URL; the text may go.

  state = 3;
  MemoryBarrier(0);
  transfer->taskId = 0;
  queueWait = 0;
  uint32_t taskId = 0;
  const int32_t posted = group->PostTask(&taskId, Task{&RunTask, this, nullptr}, request->priority);
  if (posted != kResultOk) {
    // Nothing will run: the connection fails with the post's code and lets the request go.
    DropRequest(4);
    lastError = posted;
    MemoryBarrier(0);
    state = 4;
    return posted;
  }
  transfer->taskId = taskId;
  return kResultOk;
}

void ConnectionRecord::RunTask(void* connection, void*) { static_cast<ConnectionRecord*>(connection)->Run(); }

// Works in three parts: under the lock it checks the state and copies what the trace needs, then
// it transfers without the lock, and then it publishes the outcome under the lock again. Callers
// can thus cancel or pop chunks while data arrives.
void ConnectionRecord::Run() {
  lock.Lock();
  TransferHolder* holder = transfer.get();
  if (holder == nullptr || holder->easy == nullptr || state != 3) {
    if (state == 3) {
      lastError = kErrorWrongState;
      DropRequest(4);
      state = 4;
    }
    lock.Unlock();
    return;
  }
  // Zero means the task has left the queue. From here Cancel sets the receiver's flag instead of
  // removing the task, and CheckQueueTimeout does nothing.
  if (holder->taskId != 0) holder->taskId = 0;
  const bool trace = settings.trace;
  TraceRequest traceRequest;
  traceRequest.method = request != nullptr ? request->method : 0;
  traceRequest.data = request != nullptr ? ToStdString(request->data) : std::string();
  traceRequest.instanceName = ToStdString(instanceName);
  lock.Unlock();

  // Only this worker touches the easy handle and the receiver's transfer fields while state is 3.
  const CURLcode code = curl_easy_perform(holder->easy);
  Receiver* receiver = holder->receiver.get();

  TraceRecord record;
  if (trace) record.Begin(holder->easy, traceRequest, static_cast<int64_t>(std::time(nullptr)));

  MutexLock guard(lock);
  if (code != CURLE_OK) {
    lastTrace = ToSString(record.Finish());
    response.reset();
    DropRequest(4);
    const int32_t abortCode = receiver->abortCode.load();
    // The receiver's own cause comes first. A stall, for example, reaches this point as
    // CURLE_ABORTED_BY_CALLBACK, which the mapping alone would call a cancel.
    lastError = abortCode != 0 ? abortCode : MapTransferError(code);
    // The cause only: never the URL, the data or a header.
    Log(1, "connection %08x: transfer failed with 0x%08x (%s)", key.id, static_cast<uint32_t>(lastError),
        curl_easy_strerror(code));
    MemoryBarrier(0);
    state = 4;
    return;
  }
  long status = 0;
  curl_easy_getinfo(holder->easy, CURLINFO_RESPONSE_CODE, &status);
  response->statusCode = static_cast<int32_t>(status);
  for (const SString& line : receiver->headerLines) {
    std::string name;
    std::string value;
    // Lines without a name or value, the status line among them, are skipped. When a header name
    // repeats, the last value wins.
    if (ParseHeaderField(ToStdString(line), &name, &value)) response->headerFields[ToSString(name)] = ToSString(value);
  }
  if (trace) {
    record.AddResponse(*response, !receiver->headerLines.empty());
    lastTrace = ToSString(record.Finish());
  }
  // An HTTP error is still a finished transfer: a 404 leaves the connection in state 1 with
  // kResultOk, while the request goes to 4. Below 400 the request returns to 2 and can be started
  // again.
  DropRequest(status < 400 ? 2 : 4);
  lastError = kResultOk;
  MemoryBarrier(0);
  state = 1;
}

// Needs the connection's lock. A task still in the queue is removed and the connection fails at
// once. Otherwise only a flag is raised, and the state stays 3 until a callback sees it and Run
// finishes, so success here does not mean that the transfer has ended.
int32_t ConnectionRecord::Cancel() {
  if (state != 3 || !transfer) return kErrorWrongState;
  if (transfer->taskId != 0 && group != nullptr && group->RemoveTask(transfer->taskId) == kResultOk) {
    transfer->taskId = 0;
    response.reset();
    DropRequest(4);
    lastError = kErrorCancelled;
    MemoryBarrier(0);
    state = 4;
    return kResultOk;
  }
  if (!transfer->receiver) return kErrorUnavailable;
  transfer->receiver->cancelled.store(true);
  return kResultOk;
}

// Meant to be called repeatedly with the time passed since the last call. Only time spent queued
// while the group has no live worker is added up.
void ConnectionRecord::CheckQueueTimeout(uint64_t elapsedMs) {
  MutexLock guard(lock);
  if (state != 3 || !transfer || transfer->taskId == 0 || group == nullptr) return;
  if (!group->IsQueued(transfer->taskId)) return;
  if (group->HasLiveWorker()) return;
  const uint64_t before = queueWait;
  queueWait += elapsedMs;
  // The first counted call never expires the task, however long it was: with a limit of 5000, a
  // call of 6000 only records the wait, and the next one ends it.
  if (before == 0 || queueWait <= static_cast<uint64_t>(settings.queueTimeoutMs)) return;
  // Removal can fail when a worker has just taken the task; the transfer then goes on and nothing
  // is changed.
  if (group->RemoveTask(transfer->taskId) != kResultOk) return;
  transfer->taskId = 0;
  response.reset();
  DropRequest(4);
  queueWait = 0;
  lastError = kErrorQueueTimeout;
  MemoryBarrier(0);
  state = 4;
}

}  // namespace zkwebtools
