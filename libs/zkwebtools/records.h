#pragma once

// The records behind connection and request handles, the transfer holder and its receiver. Private
// to the library.

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "libs/zkwebtools/event_stream.h"
#include "libs/zkwebtools/handle_table.h"
#include "libs/zkwebtools/task_group.h"
#include "libs/zkwebtools/thread.h"
#include "libs/zkwebtools/url_connection.h"

namespace zkwebtools {

// ASCII case-blind ordering of header names.
struct CaseBlindLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

class RequestRecord : public HandleRecord {
 public:
  RequestRecord() = default;
  ~RequestRecord() override;
  int CanBeDestroyed() override;
  int32_t AddRef() override;
  int32_t Release() override;

  int32_t referenceCount = 0;
  SString url;
  uint32_t port = 0;
  SString data;
  int32_t method = UrlRequest::kMethodGet;
  int32_t state = 1;
  curl_slist* headerLines = nullptr;
  Mutex lock;
  HandleKey key;
  SString outputPath;
  int32_t priority = 0;
  // Set when the library let go of the record while handles still referred to it: the last
  // Release then frees it.
  bool detached = false;
};

struct ResponseRecord {
  int32_t statusCode = 0;
  std::map<SString, SString, CaseBlindLess, SAllocator<std::pair<const SString, SString>>> headerFields;
  DataBuffer body;
};

// Receives libcurl's header, body and progress notifications on the worker thread.
class Receiver {
 public:
  virtual ~Receiver();
  // Both return the bytes taken; 0 aborts the transfer.
  virtual size_t TakeHeaderLine(const char* bytes, size_t size);
  virtual size_t TakeBodyPiece(const char* bytes, size_t size);
  virtual void Reset();
  virtual EventStreamParser* GetParser() { return nullptr; }

  // Whether the transfer stalled (no header line or body piece for longer than the stall limit)
  // or passed its deadline.
  bool Stalled();
  bool PastDeadline();
  // The checks every header line passes, whatever the receiver: false aborts the transfer with
  // the reason in abortCode.
  bool CheckHeaderLine(const std::string& line);
  void NoteActivity() { lastActivityMs = Now(); }
  uint64_t Now() const;

  std::atomic<bool> cancelled{false};
  std::vector<SString, SAllocator<SString>> headerLines;
  bool chunked = false;
  uint64_t received = 0;
  DataBuffer* bodyTarget = nullptr;
  uint32_t stallLimitSeconds = 15;
  uint64_t lastActivityMs = 0;
  uint32_t deadlineMs = 0;
  uint64_t startMs = 0;
  // A redirect of a request with a body is followed only within the request's origin. Cleared
  // once a 301, 302 or 303 has turned the request into a GET without body.
  bool guardBody = false;
  // Whether the transfer follows redirects: their Location is then checked before libcurl goes.
  bool followsRedirects = false;
  SString requestUrl;
  unsigned requestPort = 0;
  int32_t responseStatus = 0;
  // The Content-Length of the answer being read; -1 while it has named none.
  int64_t answerLength = -1;
  // Whether the answer being read named the chunked Transfer-Encoding.
  bool answerChunked = false;
  MonotonicClock clock = nullptr;
  uint32_t maxBodyBytes = 0xFFFFFFFFu;
  uint32_t maxPendingChunkBytes = 0xFFFFFFFFu;
  // A bound passed by the peer: the result code the run reports instead of libcurl's.
  std::atomic<int32_t> abortCode{0};

  Mutex lock;  // guards the chunk list, the pending byte count and the parser's events
  std::list<Owned<DataBuffer>, SAllocator<Owned<DataBuffer>>> chunks;
  uint64_t pendingChunkBytes = 0;
};

class EventStreamReceiver : public Receiver {
 public:
  size_t TakeHeaderLine(const char* bytes, size_t size) override;
  size_t TakeBodyPiece(const char* bytes, size_t size) override;
  void Reset() override;
  EventStreamParser* GetParser() override { return &parser; }

  SString contentType;
  SString transferEncoding;
  EventStreamParser parser;
};

struct TransferHolder {
  explicit TransferHolder(bool eventStream);
  ~TransferHolder();
  CURL* easy = nullptr;
  Owned<Receiver> receiver;
  bool eventStream = false;
  uint32_t taskId = 0;
};

class ConnectionRecord : public HandleRecord {
 public:
  ConnectionRecord(const UrlConnection::CreationSettings& settings, TaskGroup* group);
  ~ConnectionRecord() override;
  int CanBeDestroyed() override;
  int32_t AddRef() override;
  int32_t Release() override;

  // Under the lock: the second half of StartRequest.
  int32_t Start();
  // On the worker.
  void Run();
  int32_t Cancel();
  // From the library update.
  void CheckQueueTimeout(uint64_t elapsedMs);
  // The library lets go of the record: the transfer holder is freed now (no transfer runs any
  // more) and a record that handles still refer to frees itself at their last Release.
  // Returns true when the record can be destroyed at once.
  bool Detach();

  int32_t referenceCount = 0;
  int32_t state = 1;
  RequestRecord* request = nullptr;
  Owned<ResponseRecord> response;
  UrlConnection::CreationSettings settings;
  Owned<TransferHolder> transfer;
  SString instanceName;
  mutable Mutex lock;
  HandleKey key;
  int32_t lastError = 0;
  TaskGroup* group = nullptr;
  uint64_t queueWait = 0;
  SString lastTrace;
  bool detached = false;

 private:
  static void RunTask(void* connection, void*);
  void FailStart(int32_t cause);
  void DropRequest(int32_t requestState);
};

}  // namespace zkwebtools
