/*
 * Reads and writes files through a stream that keeps its own size and position, with CRC checking,
 * a scrambled four-byte header and asynchronous reads. Open resolves the path, tries the search
 * folders and hands the chosen file to FileStreamImpl, which guards the C file handle with a
 * mutex. ReadAsync queues a request for one worker thread, which reads by offset and leaves the
 * stream's position alone. The count pending_ ties the two together: it rises when a request is
 * queued, falls when one is done or dropped, and off the worker Close waits for it to reach zero.
 */
#include "libs/zkf/file_stream.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <vector>

#include "libs/zkf/clock.h"
#include "libs/zkf/log.h"
#include "libs/zkf/thread.h"

namespace zkf {

namespace {

constexpr uint32_t kCrcPieceSize = 65536;
constexpr int32_t kWorkerPriority = Thread::kDefaultPriority + 1;
constexpr uint32_t kWorkerStackSize = 4096;
constexpr uint32_t kIdleWaitMs = 1000;

class Lock {
 public:
  explicit Lock(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~Lock() { mutex_.Unlock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  Mutex& mutex_;
};

// Strips every leading "./" or ".\": "././a" becomes "a", while "../a" stays, since its second
// character is a dot.
std::string SkipDotSlash(const std::string& path) {
  size_t start = 0;
  while (path.size() >= start + 2 && path[start] == '.' && (path[start + 1] == '/' || path[start + 1] == '\\')) {
    start += 2;
  }
  return path.substr(start);
}

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

FileSystem* g_fileSystem = nullptr;

// Set on the worker thread while it serves requests.
thread_local bool t_isWorker = false;

}  // namespace

// The inverse of FileStream::Descramble, which adds the same table values back. Only file bytes 0
// to 3 are touched: a buffer starting at offset 2 has just its first two bytes changed.
void ScrambleHeader(uint8_t* bytes, size_t length, uint64_t offset) {
  for (size_t i = 0; i < length && offset + i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(bytes[i] - kHeaderScramble[offset + i]);
  }
}

// ---- FileStreamImpl

FileStreamImpl::~FileStreamImpl() { CloseLocked(); }

bool FileStreamImpl::Open(const std::string& path, uint32_t flags, uint32_t* size) {
  Lock lock(mutex_);
  // Close takes mutex_ again on the same thread, so the mutex has to allow nested locking.
  Close();
  bool read = (flags & kFileRead) != 0;
  bool write = (flags & kFileWrite) != 0;
  if (!read && !write) return false;
  // Opening with "r+b" below fails on a missing file, so it is made here first; "a+b" creates
  // without emptying what exists. Read with write creates even without kFileCreate.
  if ((flags & kFileCreate) != 0 || (read && write)) {
    if (FILE* made = std::fopen(path.c_str(), "a+b")) std::fclose(made);
  }
  if ((flags & kFileTruncate) != 0) {
    if (FILE* emptied = std::fopen(path.c_str(), "wb")) std::fclose(emptied);
  }
  file_ = std::fopen(path.c_str(), write ? "r+b" : "rb");
  if (file_ == nullptr) {
    if (errno == EMFILE) std::printf("out of handles!!! (EMFILE)\n");
    return false;
  }
  if (std::fseek(file_, 0, SEEK_END) != 0) {
    Close();
    return false;
  }
  long end = std::ftell(file_);
  // FileStream keeps size and position in 32 bits, so larger files are turned away.
  if (end < 0 || static_cast<uint64_t>(end) > UINT32_MAX) {
    Report("FileStream::Open: %s is too large", path.c_str());
    Close();
    return false;
  }
  *size = static_cast<uint32_t>(end);
  if ((flags & kFileAppend) == 0) std::fseek(file_, 0, SEEK_SET);
  return true;
}

void FileStreamImpl::Close() {
  Lock lock(mutex_);
  CloseLocked();
}

void FileStreamImpl::CloseLocked() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

bool FileStreamImpl::Seek(int64_t offset, int origin) {
  Lock lock(mutex_);
  if (file_ == nullptr) return false;
  int whence = origin == 2 ? SEEK_END : origin == 1 ? SEEK_CUR : SEEK_SET;
  return std::fseek(file_, static_cast<long>(offset), whence) == 0;
}

int64_t FileStreamImpl::Tell() {
  Lock lock(mutex_);
  return file_ != nullptr ? std::ftell(file_) : -1;
}

int64_t FileStreamImpl::Read(void* buffer, uint32_t length) {
  Lock lock(mutex_);
  if (file_ == nullptr) return -1;
  size_t count = std::fread(buffer, 1, length, file_);
  if (count == 0 && std::ferror(file_)) return -1;
  return static_cast<int64_t>(count);
}

int64_t FileStreamImpl::ReadWithOffset(void* buffer, uint32_t length, uint64_t offset) {
  Lock lock(mutex_);
  if (file_ == nullptr) return -1;
  // The old position is put back afterwards, so a worker's read does not disturb sequential reads
  // on the same handle.
  long back = std::ftell(file_);
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) {
    Report("ReadWithOffset error: %d", errno);
    return -1;
  }
  size_t count = std::fread(buffer, 1, length, file_);
  int failed = std::ferror(file_);
  int error = errno;
  std::fseek(file_, back, SEEK_SET);
  if (count == 0 && failed) {
    Report("ReadWithOffset error: %d", error);
    return -1;
  }
  return static_cast<int64_t>(count);
}

int64_t FileStreamImpl::Write(const void* buffer, uint32_t length) {
  Lock lock(mutex_);
  if (file_ == nullptr) return -1;
  size_t count = std::fwrite(buffer, 1, length, file_);
  // C needs a flush or a seek between a write and a read on a file open for update; flushing here
  // also brings out a failed write at once.
  if (std::fflush(file_) != 0 || count != length) return -1;
  return static_cast<int64_t>(count);
}

// ---- FileStream

FileStream::FileStream() : impl_(new FileStreamImpl(this)) {}

FileStream::FileStream(const std::string& path, uint32_t flags) : FileStream() { Open(path, flags); }

FileStream::~FileStream() {
  // Close comes first, so that the worker no longer uses impl_ when it is deleted.
  Close();
  delete impl_;
}

void FileStream::SetFileSystem(FileSystem* fileSystem) { g_fileSystem = fileSystem; }

FileSystem& FileStream::GetFileSystem() {
  static FileSystem fallback;
  return g_fileSystem != nullptr ? *g_fileSystem : fallback;
}

bool FileStream::Unusable() {
  if (!unusable_) return false;
  error_ = kErrorUnusable;
  return true;
}

bool FileStream::Open(const std::string& path, uint32_t flags) {
  if (Unusable()) return false;
  Close();
  bool bareFirst = FileSystem::IsBareNameFirst() || (flags & kFileBareNameFirst) != 0;
  if (bareFirst) {
    // For "data/a.png" the name "a.png" is tried first, and the full path only if that fails.
    size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos) {
      std::string bare = path.substr(slash + 1);
      std::string resolved;
      int64_t resolvedFlags = GetFileSystem().ResolvePath(bare, flags, &resolved);
      // The bare name counts only when it exists; creating and truncating are for the file chosen.
      if (resolvedFlags >= 0 && Exists(SkipDotSlash(resolved)) && OpenResolved(bare, flags)) return true;
    }
  }
  return OpenResolved(path, flags);
}

bool FileStream::OpenResolved(const std::string& path, uint32_t flags) {
  std::string resolved;
  int64_t resolvedFlags = GetFileSystem().ResolvePath(path, flags, &resolved);
  if (resolvedFlags < 0) return false;
  resolved = SkipDotSlash(resolved);
  uint32_t fileFlags = flags | (static_cast<uint32_t>(resolvedFlags) & (kFileScrambled | kFileCheckCrc));
  // The first folder that has the file wins. If none does, the resolved path itself is opened,
  // which is also where a new file is created.
  for (const std::string& folder : FileSystem::GetSearchFolders()) {
    std::string candidate = JoinPath({folder, resolved});
    if (candidate.size() >= kMaxPath || !Exists(candidate)) continue;
    return OpenFile(candidate, fileFlags, path);
  }
  return OpenFile(resolved, fileFlags, path);
}

bool FileStream::OpenFile(const std::string& resolved, uint32_t flags, const std::string& callerPath) {
  uint32_t size = 0;
  if (!impl_->Open(resolved, flags, &size)) return false;
  // The fields are set before the CRC check, which reads size_, flags_ and path_; a failed check
  // closes the stream again.
  open_ = true;
  path_ = resolved;
  flags_ = flags;
  size_ = size;
  position_ = (flags & kFileAppend) != 0 ? size : 0;
  error_ = kErrorNone;
  if ((flags & kFileCheckCrc) != 0 && IsCheckedFile(callerPath)) return CheckCrc(callerPath);
  return true;
}

bool FileStream::CheckCrc(const std::string& callerPath) {
  uint32_t expected = 0;
  FileSystem::FindCheckedFile(callerPath, &expected);
  uLong crc = crc32(0L, Z_NULL, 0);
  if (size_ == 0) {
    // An emptied file passes only when it was listed as empty.
    if (expected == static_cast<uint32_t>(crc)) {
      Print("Empty file. No crc check to do : %s", path_.c_str());
      return true;
    }
  } else {
    // The CRC covers the descrambled bytes. A 150000-byte file is read in pieces of 65536, 65536
    // and 18928, by offset, so the stream's position stays at its start value. A read that fails
    // or comes up empty ends the loop early and counts as corruption.
    std::vector<uint8_t> piece(kCrcPieceSize);
    uint64_t done = 0;
    while (done < size_) {
      uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kCrcPieceSize, size_ - done));
      int64_t got = impl_->ReadWithOffset(piece.data(), want, done);
      if (got <= 0) break;
      Descramble(piece.data(), got, done);
      crc = crc32(crc, piece.data(), static_cast<uInt>(got));
      done += static_cast<uint64_t>(got);
    }
    if (done == size_ && static_cast<uint32_t>(crc) == expected) return true;
  }
  Report("Corrupted file : %s", path_.c_str());
  Close();
  error_ = kErrorCorrupted;
  return false;
}

void FileStream::Close() {
  // Closed from a read callback on the worker: the stream is closed before its waiters are let
  // go, since a waiter may end the stream's owner. From any other thread the close first waits
  // for the worker to be done with the stream.
  const bool onWorker = t_isWorker;
  if (!onWorker && pending_.load() > 0) AsyncReader::Get().CloseStream(this);
  impl_->Close();
  open_ = false;
  size_ = 0;
  position_ = 0;
  if (onWorker) AsyncReader::Get().CloseStream(this);
}

void FileStream::Descramble(uint8_t* bytes, int64_t count, uint64_t offset) const {
  if ((flags_ & kFileScrambled) == 0) return;
  for (int64_t i = 0; i < count && offset + static_cast<uint64_t>(i) < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(bytes[i] + kHeaderScramble[offset + static_cast<uint64_t>(i)]);
  }
}

int64_t FileStream::Read(void* buffer, uint32_t length) {
  if (Unusable() || !open_) return -1;
  // Clipped to what is left: at position 990 of 1000, a request for 64 reads 10 bytes, and at or
  // past the end it reads 0.
  uint32_t count = position_ < size_ ? std::min(length, size_ - position_) : 0;
  int64_t got = impl_->Read(buffer, count);
  if (got < 0) return -1;
  Descramble(static_cast<uint8_t*>(buffer), got, position_);
  position_ += static_cast<uint32_t>(got);
  error_ = kErrorNone;
  return got;
}

int64_t FileStream::ReadWithOffset(void* buffer, uint32_t length, uint64_t offset) {
  if (Unusable() || !open_) return -1;
  if (offset >= size_) return 0;
  uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(length, size_ - offset));
  int64_t got = impl_->ReadWithOffset(buffer, count, offset);
  if (got < 0) return -1;
  Descramble(static_cast<uint8_t*>(buffer), got, offset);
  error_ = kErrorNone;
  return got;
}

int64_t FileStream::Write(const void* buffer, uint32_t length) {
  if (Unusable() || !open_ || !IsWritable()) return -1;
  if (static_cast<uint64_t>(position_) + length > UINT32_MAX) return -1;
  int64_t written = impl_->Write(buffer, length);
  if (written < 0) return -1;
  position_ += static_cast<uint32_t>(written);
  if (position_ > size_) size_ = position_;
  error_ = kErrorNone;
  return written;
}

bool FileStream::Seek(int64_t offset, int origin) {
  if (Unusable() || !open_) return false;
  // The origin is turned into an absolute target: with size 1000, origin 2 and offset -24 give
  // 976. A target past the end is accepted, and Read then returns 0 there.
  int64_t base = origin == 2 ? size_ : origin == 1 ? position_ : 0;
  int64_t target = base + offset;
  if (target < 0 || target > UINT32_MAX) return false;
  if (!impl_->Seek(target, 0)) return false;
  position_ = static_cast<uint32_t>(target);
  error_ = kErrorNone;
  return true;
}

int64_t FileStream::Tell() {
  if (Unusable() || !open_) return -1;
  return position_;
}

int64_t FileStream::Peek(void* buffer, uint32_t length) {
  int64_t at = Tell();
  if (at < 0) return -1;
  int64_t got = Read(buffer, length);
  Seek(at, 0);
  return got;
}

bool FileStream::ReadAsync(void* buffer, uint32_t length, uint64_t offset, ReadCallback callback, void* userData) {
  if (Unusable() || !open_ || callback == nullptr) return false;
  // The callback runs on the worker thread, and the buffer has to stay valid until then.
  return AsyncReader::Get().Queue(this, buffer, length, offset, callback, userData);
}

bool FileStream::WaitPending(int64_t timeoutMs) { return AsyncReader::Get().WaitPending(this, timeoutMs); }

// ---- AsyncReader

struct AsyncReader::Request {
  FileStream* stream;
  FileStream::ReadCallback callback;
  void* buffer;
  uint64_t offset;
  uint32_t length;
  void* userData;
};

class AsyncReader::Worker : public Thread {
 public:
  explicit Worker(AsyncReader* reader) : Thread(kWorkerStackSize), reader_(reader) {}
  ~Worker() override { Join(); }
  void Run() override { reader_->Serve(); }

 private:
  AsyncReader* reader_;
};

// Guarded by the reader's mutex_. A request is either in queue or in running, and the worker
// deletes it after its callback unless CloseStream drops it from the queue first.
struct AsyncReader::State {
  std::deque<Request*> queue;
  Request* running = nullptr;
  bool runningReleased = false;  // its stream was closed or deleted from the callback
  bool stop = false;
  bool held = false;
  Worker* worker = nullptr;
};

AsyncReader::AsyncReader() : state_(new State) {}

AsyncReader& AsyncReader::Get() {
  static AsyncReader* reader = new AsyncReader;  // lives to the end of the process
  return *reader;
}

bool AsyncReader::Queue(FileStream* stream, void* buffer, uint32_t length, uint64_t offset,
                        FileStream::ReadCallback callback, void* userData) {
  Lock lock(mutex_);
  // The worker is started by the first request, and again by the first one after a Shutdown. If
  // the start fails the pointer is cleared, so the next request tries anew.
  if (state_->worker == nullptr) {
    state_->stop = false;
    state_->worker = new Worker(this);
    if (!state_->worker->Start(kWorkerPriority)) {
      delete state_->worker;
      state_->worker = nullptr;
      Report("FileStream::ReadAsync: the read worker could not be started");
      return false;
    }
  }
  state_->queue.push_back(new Request{stream, callback, buffer, offset, length, userData});
  // Raised under the mutex the worker needs to take the request, so the count cannot fall before
  // it has risen.
  stream->pending_.fetch_add(1);
  changed_.Broadcast();
  return true;
}

void AsyncReader::Serve() {
  t_isWorker = true;
  mutex_.Lock();
  for (;;) {
    // One mutex for the queue and the wake-up, the queue looked at again before every wait.
    while (!state_->stop && (state_->queue.empty() || state_->held)) changed_.Wait(kIdleWaitMs);
    if (state_->queue.empty()) break;  // stopping with nothing left
    Request* request = state_->queue.front();
    state_->queue.pop_front();
    state_->running = request;
    state_->runningReleased = false;
    // Released for the read and the callback, so that other threads can queue meanwhile and the
    // callback can queue reads or close its stream itself.
    mutex_.Unlock();

    int64_t result = 0;
    uint8_t* bytes = static_cast<uint8_t*>(request->buffer);
    // The request succeeds only in full. Asking for 100 bytes at offset 950 of a 1000-byte file
    // yields 50, then 0, and the callback gets -1 although the buffer holds those 50 bytes. A
    // length of 0 skips the loop and reports 0.
    while (static_cast<uint32_t>(result) < request->length) {
      uint32_t piece = std::min(kPieceSize, request->length - static_cast<uint32_t>(result));
      int64_t got = request->stream->ReadWithOffset(bytes + result, piece, request->offset + result);
      if (PieceObserver observer = observer_.load()) observer(got);
      if (got <= 0) {
        result = -1;
        break;
      }
      result += got;
      Yield();
    }
    request->callback(result, request->stream, request->userData);

    mutex_.Lock();
    // After a release the stream may already be deleted, so it must not be touched here;
    // CloseStream has lowered the count.
    if (!state_->runningReleased) request->stream->pending_.fetch_sub(1);
    state_->running = nullptr;
    delete request;
    changed_.Broadcast();
  }
  mutex_.Unlock();
  t_isWorker = false;
}

bool AsyncReader::WaitPending(FileStream* stream, int64_t timeoutMs) {
  uint64_t deadline = GetMilliseconds() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
  Lock lock(mutex_);
  while (stream->pending_.load() > 0) {
    // The running request stays counted until its callback returns, so waiting for it from inside
    // that callback would never end.
    if (t_isWorker && state_->running != nullptr && state_->running->stream == stream) return false;
    if (timeoutMs < 0) {
      changed_.Wait(0);
      continue;
    }
    uint64_t now = GetMilliseconds();
    if (now >= deadline) return false;
    changed_.Wait(static_cast<uint32_t>(deadline - now));
  }
  return true;
}

void AsyncReader::CloseStream(FileStream* stream) {
  Lock lock(mutex_);
  if (t_isWorker && state_->running != nullptr && state_->running->stream == stream) {
    // Closed from its own callback: the rest of its requests are dropped and the worker will
    // not touch the stream again.
    for (auto it = state_->queue.begin(); it != state_->queue.end();) {
      if ((*it)->stream != stream) {
        ++it;
        continue;
      }
      // A dropped request is freed without its callback being called.
      delete *it;
      it = state_->queue.erase(it);
      stream->pending_.fetch_sub(1);
    }
    // The running request is counted off once, even if the callback closes the stream twice. With
    // two more requests queued, pending_ goes from 3 to 1 in the loop and to 0 here.
    if (!state_->runningReleased) stream->pending_.fetch_sub(1);
    state_->runningReleased = true;
    changed_.Broadcast();
    return;
  }
  while (stream->pending_.load() > 0) changed_.Wait(0);
}

void AsyncReader::SetHeld(bool held) {
  Lock lock(mutex_);
  state_->held = held;
  changed_.Broadcast();
}

void AsyncReader::Shutdown() {
  Worker* worker = nullptr;
  {
    Lock lock(mutex_);
    state_->stop = true;
    state_->held = false;
    changed_.Broadcast();
    worker = state_->worker;
  }
  // Joined without the lock, since the worker needs it to finish, and it first serves what is
  // still queued. This must not be called from a read callback, where the worker would join
  // itself.
  if (worker != nullptr) worker->Join();
  Lock lock(mutex_);
  delete state_->worker;
  state_->worker = nullptr;
  state_->stop = false;
}

}  // namespace zkf
