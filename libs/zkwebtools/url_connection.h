#pragma once

// Connections, requests and responses: thin value handles into the library's handle table. A user
// creates them through ZkWebTools, fills a request, starts it on a ready connection, polls the
// connection until it no longer runs, then reads the response. Every operation may be called from
// any thread; a handle whose id no longer resolves reports 0x80000001 or the neutral value named.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "libs/zkwebtools/handle_table.h"

namespace zkwebtools {

// A growable byte block in memory of the allocation hooks. It grows geometrically, by at least its
// step, so receiving a body is linear in its size.
class DataBuffer {
 public:
  DataBuffer() = default;
  // A buffer whose step is the smallest power of two not below the hint, at least 4.
  explicit DataBuffer(uint32_t sizeHint);
  virtual ~DataBuffer();
  DataBuffer(const DataBuffer&) = delete;
  DataBuffer& operator=(const DataBuffer&) = delete;

  // False (and no change) when the memory cannot be had or the size would pass 4 GiB.
  bool Append(const void* bytes, size_t count);
  // Reserves exactly `capacity` bytes (rounded up to the step); false without memory.
  bool Reserve(size_t capacity);
  void Clear();
  void Swap(DataBuffer& other);

  const uint8_t* GetData() const { return bytes_; }
  uint32_t GetSize() const { return size_; }
  uint32_t GetCapacity() const { return capacity_; }
  uint32_t GetStep() const { return step_; }
  void SetStep(uint32_t step) { step_ = step == 0 ? 16 : step; }

 private:
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
  uint32_t step_ = 16;
  uint8_t* bytes_ = nullptr;
};

// One completed server-sent event; it carries only what its own lines set.
struct ServerEvent {
  std::string event;
  bool eventSet = false;
  std::string data;
  bool dataSet = false;
  std::string id;
  bool idSet = false;
  uint32_t retry = 0;
  bool retrySet = false;
};

// Monotonic milliseconds, for the stall limit; tests inject their own.
using MonotonicClock = uint64_t (*)();

class UrlResponse;
class UrlRequest;

class UrlConnection : public Handle {
 public:
  struct CreationSettings {
    int32_t maxConnections = 1;
    bool followRedirects = true;
    int32_t connectTimeoutSeconds = 15;
    // Seconds without any header line or body piece before the transfer is aborted with
    // 0x80000008; 0 never.
    int32_t stallLimit = 15;
    std::string taskGroupName = "ZkWebTools Default TaskGroup";
    int32_t reservedLimit = 1;
    int32_t queueTimeoutMs = 1000;
    bool useAcceptEncoding = true;
    std::string acceptEncoding = "gzip;q=1.0, deflate;q=1.0, identity;q=0.5, *;q=0";
    std::string userAgent;
    bool eventStream = false;
    bool chunkedDelivery = false;
    std::string caBundlePath;
    bool trace = false;

    // Bounds on what the peer may make the library hold. Passing one aborts the transfer with
    // 0x80000005 (body, chunks waiting for the user) or 0x80000006 (event stream).
    int32_t maxRedirects = 10;                       // more gives 0x80000103
    uint32_t maxBodyBytes = 64u << 20;               // the response body in memory
    uint32_t maxPendingChunkBytes = 64u << 20;       // pieces not yet popped
    uint32_t maxEventLineBytes = 64u << 10;          // one event-stream line
    uint32_t maxEventBytes = 1u << 20;               // the field lines of one event
    uint32_t maxQueuedEvents = 4096;                 // events not yet popped
    // Milliseconds from the start within which the whole transfer must end, however it trickles;
    // past it the transfer ends with 0x80000008. 0 never (for a stream meant to stay open).
    uint32_t deadlineMs = 120000;
    MonotonicClock stallClock = nullptr;             // null: the process's monotonic clock (stall and deadline)
  };

  UrlConnection() = default;
  UrlConnection(const UrlConnection& other) = default;
  UrlConnection& operator=(const UrlConnection& other) = default;

  int32_t StartRequest(const UrlRequest& request);
  int32_t CancelRequest();
  UrlResponse GetUrlResponse() const;
  int32_t Release() { return ReleaseHandle(); }
  int32_t GetState() const;
  int IsReadyForRequest() const { return GetState() == 1 ? 1 : 0; }
  int IsRunning() const;
  int HasFailed() const;
  int32_t GetLastError() const;
  int32_t GetCreationSettings(CreationSettings& out) const;
  int IsEventStream() const;
  int IsChunkedDelivery() const;

  // Streamed responses.
  int HasDataChunk() const;
  // 1 when a piece was moved into out, 0 when none waits or chunked delivery is off, 0x80000001.
  int32_t PopDataChunk(DataBuffer& out);
  int HasEvent() const;
  // 0 when the oldest event was moved into out; 0x80000003 none or not an event stream; 0x80000001.
  int32_t PopEvent(ServerEvent& out);

  // The text of the last request trace record (compact JSON and LF), secrets replaced by "***";
  // empty when none was made. Never logged by the library.
  int32_t GetLastTrace(std::string& out) const;

 private:
  friend class ZkWebTools;
  explicit UrlConnection(const HandleKey& key) : Handle(key) {}
};

class UrlRequest : public Handle {
 public:
  static constexpr int32_t kMethodGet = 1;
  static constexpr int32_t kMethodPost = 2;
  static constexpr int32_t kMethodHead = 3;
  static constexpr int32_t kMethodDelete = 4;

  UrlRequest() = default;
  UrlRequest(const UrlRequest& other) = default;
  UrlRequest& operator=(const UrlRequest& other) = default;

  int32_t SetUrl(const char* url, unsigned port = 0);
  int32_t SetUrl(const std::string& url, unsigned port = 0);
  // Protocol 1 https, 0 http; others 0x80000002. A null or empty path adds nothing after the host.
  int32_t SetUrl(int protocol, const char* host, const char* path, unsigned port = 0);
  int32_t SetUrl(int protocol, const std::string& host, const std::string& path, unsigned port = 0);
  int32_t SetUrl(const char* host, const char* path, unsigned port);
  int32_t SetUrl(const std::string& host, const std::string& path, unsigned port);
  int32_t SetMethod(int32_t method);
  int32_t SetData(const std::string& data);
  // The whole body, NUL bytes included (a file part of a multipart body).
  int32_t SetBinaryData(const std::string& data);
  int32_t SetData(const std::map<std::string, std::string>& data);
  int32_t AddData(const char* name, const char* value);
  int32_t AddData(const char* name, const std::string& value);
  int32_t AddData(const std::string& name, const std::string& value);
  int32_t AddHeader(const char* name, const char* value);
  int32_t AddHeader(const char* name, const std::string& value);
  int32_t AddHeader(const std::string& name, const std::string& value);
  int32_t Release() { return ReleaseHandle(); }
  int IsRunning() const;
  int HasFailed() const;
  // The request's state (1 created, 2 configured, 3 in use, 4 failed), 0 for an invalid handle.
  int32_t GetState() const;

 private:
  friend class ZkWebTools;
  friend class UrlConnection;
  explicit UrlRequest(const HandleKey& key) : Handle(key) {}
};

class UrlResponse : public Handle {
 public:
  UrlResponse() = default;
  UrlResponse(const UrlResponse& other) = default;
  UrlResponse& operator=(const UrlResponse& other) = default;

  int32_t GetData(const void*& data, unsigned& size) const;
  int32_t GetDataAsString(std::string& out) const;
  int32_t GetResponseCode() const;
  // The value, or null; valid until the connection's next request is attached, cancelled or fails.
  const char* GetHeaderField(const char* name) const;
  int IsHTTPError() const { return GetResponseCode() >= 400 ? 1 : 0; }
  int HasResponse() const;
  int32_t Release() { return ReleaseHandle(); }

 private:
  friend class UrlConnection;
  explicit UrlResponse(const HandleKey& key) : Handle(key) {}
};

// Splits one received header line into a field: the name before the first ":" without trailing
// blanks, the value after the ":" and any further ":", blanks, control and non-ASCII bytes. False
// for a line without ":", with an empty name or without a value.
bool ParseHeaderField(const std::string& line, std::string* name, std::string* value);

// The line without the blank bytes at both ends (below 0x21, 0x7F, 0x80 and above).
std::string TrimHeaderLine(const char* bytes, size_t size);

// A Content-Length value: decimal digits only, at most 2^63 - 1. False for anything else (empty,
// a sign, a list, a number too large), which makes the answer malformed.
bool ReadContentLength(const std::string& value, uint64_t* length);

// Whether a redirect's Location (absolute, scheme-relative or relative) resolved against the URL
// keeps its origin: the same scheme, host (compared as text, so "localhost" is not "127.0.0.1")
// and port (an explicit port of 0 means the URL's own or its scheme's default). False when either
// cannot be read.
bool RedirectKeepsOrigin(const std::string& url, unsigned port, const std::string& location);

// The hosts a redirect may lead to besides loopback addresses ("localhost", 127.0.0.0/8, ::1) and
// the request's own host: the hosts the user configured. Any thread; none by default.
void SetRedirectHosts(const std::vector<std::string>& hosts);
// Whether a redirect's Location resolved against the URL leads to a host the game may reach: a
// loopback address, the URL's own host or one of SetRedirectHosts (compared without case). The
// resolved host is left in host. False when either cannot be read.
bool RedirectReachable(const std::string& url, unsigned port, const std::string& location, std::string* host);

}  // namespace zkwebtools
