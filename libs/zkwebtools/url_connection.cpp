// The handle classes and the records behind them.

#include <cstring>

#include "libs/zkwebtools/records.h"
#include "libs/zkwebtools/result.h"

namespace zkwebtools {

// ---- DataBuffer

namespace {

// Smallest power of two not below the hint, and at least 4: 0 gives 4, 5 gives 8, 16 gives 16. The
// bound at 2^31 keeps the shift from running over to 0, which would never end the loop.
uint32_t PowerOfTwoStep(uint32_t hint) {
  uint32_t step = 4;
  while (step < hint && step < (1u << 31)) step <<= 1;
  return step;
}

// 17 with a step of 16 gives 32; 32 stays 32. The 64-bit type lets Reserve see a result beyond 32
// bits and refuse it.
uint64_t RoundUp(uint64_t value, uint64_t step) { return (value + step - 1) / step * step; }

}  // namespace

DataBuffer::DataBuffer(uint32_t sizeHint) : step_(PowerOfTwoStep(sizeHint)) {}

DataBuffer::~DataBuffer() { Free(bytes_); }

// Only grows, and leaves the size alone. Members change after the reallocation has succeeded, so
// on false the buffer still holds its old bytes and capacity.
bool DataBuffer::Reserve(size_t capacity) {
  const uint64_t wanted = RoundUp(capacity, step_);
  if (wanted <= capacity_) return true;
  if (wanted > 0xFFFFFFFFu) return false;
  uint8_t* grown = static_cast<uint8_t*>(Realloc(bytes_, static_cast<size_t>(wanted)));
  if (grown == nullptr) return false;
  bytes_ = grown;
  capacity_ = static_cast<uint32_t>(wanted);
  return true;
}

// Adds all of the bytes or none. An empty piece succeeds even with a null pointer, while null with
// a count fails. The total must fit 32 bits.
bool DataBuffer::Append(const void* bytes, size_t count) {
  if (count == 0) return true;
  if (bytes == nullptr) return false;
  const uint64_t needed = static_cast<uint64_t>(size_) + count;
  if (needed > 0xFFFFFFFFu) return false;
  if (needed > capacity_) {
    // Geometric growth, the step a minimum: every byte is moved a bounded number of times.
    uint64_t target = static_cast<uint64_t>(capacity_) * 2;
    if (target < needed) target = needed;
    if (target > 0xFFFFFFFFu) target = needed;
    // With 16 bytes full, one more asks for 17 and reserves 32. If the doubled size cannot be had,
    // the exact need is tried before giving up, so a large buffer can still grow when memory is
    // short.
    if (!Reserve(static_cast<size_t>(target)) && !Reserve(static_cast<size_t>(needed))) return false;
  }
  std::memcpy(bytes_ + size_, bytes, count);
  size_ = static_cast<uint32_t>(needed);
  return true;
}

// Gives the memory back rather than just emptying the buffer; the growth step is kept for later
// use.
void DataBuffer::Clear() {
  Free(bytes_);
  bytes_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

// Exchanges ownership without copying bytes. The step moves along, so each buffer goes on growing
// in the way its memory was laid out.
void DataBuffer::Swap(DataBuffer& other) {
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  std::swap(step_, other.step_);
  std::swap(bytes_, other.bytes_);
}

// ---- Records

bool CaseBlindLess::operator()(std::string_view a, std::string_view b) const {
  // Compares the common part with ASCII letters folded, then lets the shorter text come first.
  // "Content-Type" and "content-type" are neither less than the other and so count as one key.
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

RequestRecord::~RequestRecord() { curl_slist_free_all(headerLines); }

int RequestRecord::CanBeDestroyed() {
  MutexLock guard(lock);
  return referenceCount <= 0 ? 1 : 0;
}

int32_t RequestRecord::AddRef() {
  MutexLock guard(lock);
  return ++referenceCount;
}

// The decision is made under the lock and carried out after it, because the lock is part of the
// record being deleted. The key is unregistered before the deletion so that it stops leading to
// the record. Only a detached record deletes itself; the count never falls below 0.
int32_t RequestRecord::Release() {
  lock.Lock();
  if (referenceCount > 0) --referenceCount;
  const int32_t count = referenceCount;
  const bool selfDelete = detached && count == 0;
  lock.Unlock();
  if (selfDelete) {
    if (HandleManager* table = HandleManager::GetInstance()) table->Unregister(key);
    Delete(this);
  }
  return count;
}

ConnectionRecord::ConnectionRecord(const UrlConnection::CreationSettings& given, TaskGroup* taskGroup)
    : settings(given), group(taskGroup) {}

ConnectionRecord::~ConnectionRecord() {
  // Returns the reference taken in StartRequest if no transfer outcome or Detach has done so
  // already.
  if (request != nullptr) request->Release();
}

int ConnectionRecord::CanBeDestroyed() {
  MutexLock guard(lock);
  // States 2 and 3 block destruction even without references, since the posted task carries a bare
  // pointer to this record.
  return referenceCount <= 0 && state != 2 && state != 3 ? 1 : 0;
}

int32_t ConnectionRecord::AddRef() {
  MutexLock guard(lock);
  return ++referenceCount;
}

// Same pattern as RequestRecord::Release: decide under the lock, then unregister and delete
// outside it. The caller must not use the record after giving up its last reference.
int32_t ConnectionRecord::Release() {
  lock.Lock();
  if (referenceCount > 0) --referenceCount;
  const int32_t count = referenceCount;
  const bool selfDelete = detached && count == 0;
  lock.Unlock();
  if (selfDelete) {
    if (HandleManager* table = HandleManager::GetInstance()) table->Unregister(key);
    Delete(this);
  }
  return count;
}

// Cuts the record off from its transfer, request and task group. True means nobody refers to it
// and the caller may destroy it; false marks it detached, and the last Release then deletes it.
bool ConnectionRecord::Detach() {
  lock.Lock();
  transfer.reset();
  if (request != nullptr) {
    RequestRecord* attached = request;
    request = nullptr;
    attached->lock.Lock();
    // Only a request in use is marked as failed; one in another state keeps it.
    if (attached->state == 3) attached->state = 4;
    attached->lock.Unlock();
    attached->Release();
  }
  if (state == 2 || state == 3) {
    state = 4;
    lastError = kErrorCancelled;
  }
  // Without a group nothing more can be started: StartRequest answers kErrorInvalidHandle from now
  // on.
  group = nullptr;
  const bool unreferenced = referenceCount <= 0;
  detached = !unreferenced;
  lock.Unlock();
  return unreferenced;
}

namespace {

// The casts are unchecked, so a handle class must resolve to its own kind of record. UrlConnection
// and UrlResponse both lead to a connection record.
ConnectionRecord* AsConnection(HandleRecord* record) { return static_cast<ConnectionRecord*>(record); }
RequestRecord* AsRequest(HandleRecord* record) { return static_cast<RequestRecord*>(record); }

}  // namespace

// ---- UrlConnection

int32_t UrlConnection::StartRequest(const UrlRequest& requestHandle) {
  ConnectionRecord* connection = AsConnection(Resolve());
  if (connection == nullptr) return kErrorInvalidHandle;
  RequestRecord* request = AsRequest(requestHandle.Resolve());
  if (request == nullptr) return kErrorInvalidArgument;
  MutexLock guard(connection->lock);
  if (connection->state == 2 || connection->state == 3) return kErrorWrongState;
  if (connection->request != nullptr) return kErrorInvalidArgument;
  if (connection->group == nullptr) return kErrorInvalidHandle;
  // This reference keeps the request's data and header list in place for libcurl, even if its
  // handle goes away. DropRequest or Detach returns it.
  request->AddRef();
  connection->request = request;
  // The old response goes here, so pointers obtained earlier from GetData or GetHeaderField end
  // with this call.
  connection->response.reset();
  connection->state = 2;
  return connection->Start();
}

int32_t UrlConnection::CancelRequest() {
  ConnectionRecord* connection = AsConnection(Resolve());
  if (connection == nullptr) return kErrorInvalidHandle;
  MutexLock guard(connection->lock);
  return connection->Cancel();
}

// The response handle shares the connection's key and is counted as one more reference, so the
// record can outlast its connection handle. The response itself may not be readable yet.
UrlResponse UrlConnection::GetUrlResponse() const {
  ConnectionRecord* connection = AsConnection(Resolve());
  if (connection == nullptr) return UrlResponse();
  connection->AddRef();
  return UrlResponse(GetKey());
}

int32_t UrlConnection::GetState() const {
  ConnectionRecord* connection = AsConnection(Resolve());
  if (connection == nullptr) return 0;
  MutexLock guard(connection->lock);
  return connection->state;
}

// State 2 counts as running for a connection, as the request is already attached.
int UrlConnection::IsRunning() const {
  const int32_t state = GetState();
  return state == 2 || state == 3 ? 1 : 0;
}

// A handle that no longer resolves gives state 0 and is reported as failed. An HTTP error status
// is not a failure here; see the response code for that.
int UrlConnection::HasFailed() const {
  const int32_t state = GetState();
  return state == 4 || state == 0 ? 1 : 0;
}

int32_t UrlConnection::GetLastError() const {
  ConnectionRecord* connection = AsConnection(Resolve());
  if (connection == nullptr) return kErrorInvalidHandle;
  MutexLock guard(connection->lock);
  return connection->lastError;
}

int32_t UrlConnection::GetCreationSettings(CreationSettings& out) const {
  ConnectionRecord* connection = AsConnection(Resolve());
  if (connection == nullptr) return kErrorInvalidHandle;
  MutexLock guard(connection->lock);
  out = connection->settings;
  return kResultOk;
}

int UrlConnection::IsEventStream() const {
  ConnectionRecord* connection = AsConnection(Resolve());
  return connection != nullptr && connection->settings.eventStream ? 1 : 0;
}

int UrlConnection::IsChunkedDelivery() const {
  ConnectionRecord* connection = AsConnection(Resolve());
  return connection != nullptr && connection->settings.chunkedDelivery ? 1 : 0;
}

// Two locks are needed: the connection's keeps the transfer from being dropped by Detach, and the
// receiver's guards the queue against the worker adding to it. They are taken in this order
// throughout.
int UrlConnection::HasDataChunk() const {
  ConnectionRecord* connection = AsConnection(Resolve());
  if (connection == nullptr || !connection->settings.chunkedDelivery) return 0;
  MutexLock guard(connection->lock);
  if (!connection->transfer || !connection->transfer->receiver) return 0;
  Receiver& receiver = *connection->transfer->receiver;
  MutexLock chunkGuard(receiver.lock);
  return receiver.chunks.empty() ? 0 : 1;
}

// Returns 1 with a piece, 0 when none is waiting or delivery is not chunked, and an error code for
// a bad handle. A 0 during a transfer only means nothing has arrived yet.
int32_t UrlConnection::PopDataChunk(DataBuffer& out) {
  ConnectionRecord* connection = AsConnection(Resolve());
  if (connection == nullptr) return kErrorInvalidHandle;
  if (!connection->settings.chunkedDelivery) return 0;
  MutexLock guard(connection->lock);
  if (!connection->transfer || !connection->transfer->receiver) return 0;
  Receiver& receiver = *connection->transfer->receiver;
  Owned<DataBuffer> piece;
  {
    MutexLock chunkGuard(receiver.lock);
    if (receiver.chunks.empty()) return 0;
    piece = std::move(receiver.chunks.front());
    receiver.chunks.pop_front();
    // Makes room under the pending limit that TakeBodyPiece checks; left out, a long transfer
    // would fail although its chunks were being read.
    receiver.pendingChunkBytes -= piece->GetSize();
  }
  // The caller's buffer takes over the memory without a copy. Its former contents move to the
  // local piece and are freed on return.
  out.Swap(*piece);
  return 1;
}

int UrlConnection::HasEvent() const {
  ConnectionRecord* connection = AsConnection(Resolve());
  if (connection == nullptr || !connection->settings.eventStream) return 0;
  MutexLock guard(connection->lock);
  if (!connection->transfer || !connection->transfer->receiver) return 0;
  Receiver& receiver = *connection->transfer->receiver;
  EventStreamParser* parser = receiver.GetParser();
  MutexLock eventGuard(receiver.lock);
  return parser != nullptr && parser->HasEvent() ? 1 : 0;
}

// Unlike PopDataChunk, an empty queue is reported as kErrorWrongState, the same code as for a
// connection without event stream. HasEvent tells the two apart.
int32_t UrlConnection::PopEvent(ServerEvent& out) {
  ConnectionRecord* connection = AsConnection(Resolve());
  if (connection == nullptr) return kErrorInvalidHandle;
  if (!connection->settings.eventStream) return kErrorWrongState;
  MutexLock guard(connection->lock);
  if (!connection->transfer || !connection->transfer->receiver) return kErrorWrongState;
  Receiver& receiver = *connection->transfer->receiver;
  EventStreamParser* parser = receiver.GetParser();
  MutexLock eventGuard(receiver.lock);
  if (parser == nullptr || !parser->PopEvent(out)) return kErrorWrongState;
  return kResultOk;
}

int32_t UrlConnection::GetLastTrace(std::string& out) const {
  ConnectionRecord* connection = AsConnection(Resolve());
  if (connection == nullptr) return kErrorInvalidHandle;
  MutexLock guard(connection->lock);
  out = connection->lastTrace;
  return kResultOk;
}

// ---- UrlRequest

namespace {

// Runs a change of a request under its lock: 0x80000001 invalid, 0x80000004 while in use.
template <class Change>
int32_t ChangeRequest(RequestRecord* request, Change change) {
  if (request == nullptr) return kErrorInvalidHandle;
  MutexLock guard(request->lock);
  if (request->state == 3) return kErrorRequestInUse;
  return change(*request);
}

int32_t AppendHeader(RequestRecord& request, const std::string& name, const std::string& value) {
  const std::string line = name + ": " + value;
  // curl_slist_append copies the text, so the local line may go. It returns null on failure and
  // leaves the old list intact, so the member is replaced only after the check.
  curl_slist* grown = curl_slist_append(request.headerLines, line.c_str());
  if (grown == nullptr) return kErrorOutOfMemory;
  request.headerLines = grown;
  return kResultOk;
}

}  // namespace

int32_t UrlRequest::SetUrl(const char* url, unsigned port) {
  // Null is caught before a std::string is built from it. A bad handle is reported ahead of a bad
  // argument, as in the other overloads.
  if (url == nullptr) return Resolve() == nullptr ? kErrorInvalidHandle : kErrorInvalidArgument;
  return SetUrl(std::string(url), port);
}

int32_t UrlRequest::SetUrl(const std::string& url, unsigned port) {
  return ChangeRequest(AsRequest(Resolve()), [&](RequestRecord& request) {
    request.url = url;
    request.port = port;
    // State 2 makes the request startable, and this also revives one that failed, since Start
    // accepts no other state. A port of 0 leaves the choice to the URL.
    request.state = 2;
    return kResultOk;
  });
}

int32_t UrlRequest::SetUrl(int protocol, const char* host, const char* path, unsigned port) {
  if (Resolve() == nullptr) return kErrorInvalidHandle;
  if ((protocol != 0 && protocol != 1) || host == nullptr) return kErrorInvalidArgument;
  std::string url = protocol == 1 ? "https://" : "http://";
  url += host;
  if (path != nullptr && path[0] != '\0') {
    url += "/";
    url += path;
  }
  return SetUrl(url, port);
}

int32_t UrlRequest::SetUrl(int protocol, const std::string& host, const std::string& path, unsigned port) {
  return SetUrl(protocol, host.c_str(), path.c_str(), port);
}

int32_t UrlRequest::SetUrl(const char* host, const char* path, unsigned port) { return SetUrl(1, host, path, port); }

int32_t UrlRequest::SetUrl(const std::string& host, const std::string& path, unsigned port) {
  return SetUrl(1, host.c_str(), path.c_str(), port);
}

int32_t UrlRequest::SetMethod(int32_t method) {
  return ChangeRequest(AsRequest(Resolve()), [&](RequestRecord& request) {
    // The number is not checked here. Start sets no method option for one it does not know, which
    // leaves libcurl at its default, GET.
    request.method = method;
    return kResultOk;
  });
}

int32_t UrlRequest::SetData(const std::string& data) {
  return ChangeRequest(AsRequest(Resolve()), [&](RequestRecord& request) {
    request.data.assign(data.c_str());  // up to the first NUL: data never holds one
    return kResultOk;
  });
}

// Keeps NUL bytes, unlike SetData; Start passes the size along, so they reach the server in a
// POST.
int32_t UrlRequest::SetBinaryData(const std::string& data) {
  return ChangeRequest(AsRequest(Resolve()), [&](RequestRecord& request) {
    request.data = data;
    return kResultOk;
  });
}

// Replaces the data with the pairs in key order: a=1 and b=2 give "a=1&b=2", the last "&" being
// removed. Nothing is percent-encoded, so names and values containing "&" or "=" must come
// encoded. An empty map clears the data.
int32_t UrlRequest::SetData(const std::map<std::string, std::string>& pairs) {
  return ChangeRequest(AsRequest(Resolve()), [&](RequestRecord& request) {
    request.data.clear();
    for (const auto& [name, value] : pairs) request.data += name + "=" + value + "&";
    if (!request.data.empty()) request.data.pop_back();
    return kResultOk;
  });
}

int32_t UrlRequest::AddData(const char* name, const char* value) {
  if (Resolve() == nullptr) return kErrorInvalidHandle;
  if (name == nullptr || value == nullptr) return kErrorInvalidArgument;
  return AddData(std::string(name), std::string(value));
}

int32_t UrlRequest::AddData(const char* name, const std::string& value) {
  if (Resolve() == nullptr) return kErrorInvalidHandle;
  if (name == nullptr) return kErrorInvalidArgument;
  return AddData(std::string(name), value);
}

// Appends to what is there, with "&" only between pairs: "a=1" plus b and 2 gives "a=1&b=2". The
// text is taken as it is, without encoding.
int32_t UrlRequest::AddData(const std::string& name, const std::string& value) {
  return ChangeRequest(AsRequest(Resolve()), [&](RequestRecord& request) {
    if (!request.data.empty()) request.data += "&";
    request.data += name + "=" + value;
    return kResultOk;
  });
}

int32_t UrlRequest::AddHeader(const char* name, const char* value) {
  if (Resolve() == nullptr) return kErrorInvalidHandle;
  if (name == nullptr || value == nullptr) return kErrorInvalidArgument;
  return AddHeader(std::string(name), std::string(value));
}

int32_t UrlRequest::AddHeader(const char* name, const std::string& value) {
  if (Resolve() == nullptr) return kErrorInvalidHandle;
  if (name == nullptr) return kErrorInvalidArgument;
  return AddHeader(std::string(name), value);
}

// Adds a line each time and replaces none, so setting the same name twice sends both.
int32_t UrlRequest::AddHeader(const std::string& name, const std::string& value) {
  return ChangeRequest(AsRequest(Resolve()),
                       [&](RequestRecord& request) { return AppendHeader(request, name, value); });
}

int32_t UrlRequest::GetState() const {
  RequestRecord* request = AsRequest(Resolve());
  if (request == nullptr) return 0;
  MutexLock guard(request->lock);
  return request->state;
}

// State 2 means ready for a request, so only 3 counts as running, in contrast to the connection.
int UrlRequest::IsRunning() const { return GetState() == 3 ? 1 : 0; }

int UrlRequest::HasFailed() const {
  const int32_t state = GetState();
  // State 4 also follows an answer with status 400 or above, so a request can have failed while
  // its connection finished normally.
  return state == 4 || state == 0 ? 1 : 0;
}

// ---- UrlResponse

namespace {

// The connection's response while it is readable: not running and a record present.
int32_t ReadableResponse(ConnectionRecord* connection, ResponseRecord** response) {
  *response = nullptr;
  if (connection == nullptr) return kErrorInvalidHandle;
  // The caller must hold the connection's lock, also while using the returned pointer. Failed
  // transfers drop their response, so state 4 ends here as well.
  if (connection->state == 2 || connection->state == 3 || !connection->response) return kErrorWrongState;
  *response = connection->response.get();
  return kResultOk;
}

}  // namespace

int32_t UrlResponse::GetData(const void*& data, unsigned& size) const {
  data = nullptr;
  size = 0;
  ConnectionRecord* connection = AsConnection(Resolve());
  if (connection == nullptr) return kErrorInvalidHandle;
  MutexLock guard(connection->lock);
  ResponseRecord* response = nullptr;
  const int32_t readable = ReadableResponse(connection, &response);
  if (readable != kResultOk) return readable;
  // The pointer leads into the stored body and outlives the lock. It holds until the next
  // StartRequest on this connection or the end of the record; GetDataAsString gives a copy
  // instead. With chunked delivery the body stays empty.
  data = response->body.GetData();
  size = response->body.GetSize();
  return kResultOk;
}

int32_t UrlResponse::GetDataAsString(std::string& out) const {
  ConnectionRecord* connection = AsConnection(Resolve());
  if (connection == nullptr) return kErrorInvalidHandle;
  MutexLock guard(connection->lock);
  ResponseRecord* response = nullptr;
  const int32_t readable = ReadableResponse(connection, &response);
  if (readable != kResultOk) return readable;
  // Appends to the caller's string and does not clear it first.
  out.append(reinterpret_cast<const char*>(response->body.GetData()), response->body.GetSize());
  return kResultOk;
}

int32_t UrlResponse::GetResponseCode() const {
  ConnectionRecord* connection = AsConnection(Resolve());
  if (connection == nullptr) return 0;
  MutexLock guard(connection->lock);
  ResponseRecord* response = nullptr;
  // 0 stands for no readable response, be it a bad handle, a running transfer or a failed one.
  if (ReadableResponse(connection, &response) != kResultOk) return 0;
  return response->statusCode;
}

const char* UrlResponse::GetHeaderField(const char* name) const {
  if (name == nullptr) return nullptr;
  ConnectionRecord* connection = AsConnection(Resolve());
  if (connection == nullptr) return nullptr;
  MutexLock guard(connection->lock);
  ResponseRecord* response = nullptr;
  if (ReadableResponse(connection, &response) != kResultOk) return nullptr;
  // The name is matched without regard to case. The returned text belongs to the response and ends
  // with it, as the pointer from GetData does.
  auto found = response->headerFields.find(name);
  return found != response->headerFields.end() ? found->second.c_str() : nullptr;
}

int UrlResponse::HasResponse() const {
  ConnectionRecord* connection = AsConnection(Resolve());
  if (connection == nullptr) return 0;
  MutexLock guard(connection->lock);
  ResponseRecord* response = nullptr;
  return ReadableResponse(connection, &response) == kResultOk ? 1 : 0;
}

}  // namespace zkwebtools
