#pragma once

// The framework's file stream over the C library's buffered files: open modes, the bare-name
// and search-folder tries, reads, writes and seeks, header-scrambled files, the CRC check of
// listed files, and asynchronous reads served by one worker thread for every stream.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "libs/zkf/file_system.h"
#include "libs/zkf/mutex.h"

namespace zkf {

class FileStream;

// The first four bytes of a header-scrambled file are stored minus these (modulo 256).
inline constexpr uint8_t kHeaderScramble[4] = {0x5B, 0xC1, 0x2E, 0x97};
// What the preparing tool does to a file's bytes at the offset (the inverse of reading).
void ScrambleHeader(uint8_t* bytes, size_t length, uint64_t offset);

// The platform part of a stream: one C library file.
class FileStreamImpl {
 public:
  explicit FileStreamImpl(FileStream* owner) : owner_(owner) {}
  virtual ~FileStreamImpl();
  FileStreamImpl(const FileStreamImpl&) = delete;
  FileStreamImpl& operator=(const FileStreamImpl&) = delete;

  // Fails unless reading or writing is asked; creating and truncating as the flags say.
  virtual bool Open(const std::string& path, uint32_t flags, uint32_t* size);
  virtual void Close();
  virtual bool Seek(int64_t offset, int origin);
  virtual int64_t Tell();
  virtual int64_t Read(void* buffer, uint32_t length);
  virtual int64_t ReadWithOffset(void* buffer, uint32_t length, uint64_t offset);
  virtual int64_t Write(const void* buffer, uint32_t length);
  bool IsOpen() const { return file_ != nullptr; }

 private:
  void CloseLocked();

  FileStream* owner_;
  FILE* file_ = nullptr;
  // The worker's reads and the owner's calls share the file's position.
  Mutex mutex_{Mutex::kRecursive};
};

class FileStream {
 public:
  enum Error : int32_t { kErrorNone = 0, kErrorCorrupted = 1, kErrorUnusable = 11 };
  // result: the bytes read, or -1.
  using ReadCallback = void (*)(int64_t result, FileStream* stream, void* userData);

  FileStream();
  // Opens at once (check IsOpen).
  FileStream(const std::string& path, uint32_t flags);
  // Closes (waiting for its pending reads).
  virtual ~FileStream();
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  bool Open(const std::string& path, uint32_t flags);
  // Waits for the stream's pending reads; from inside one of its own callbacks, drops the rest
  // and lets the stream's waiters go on (the callback should touch nothing of theirs after it).
  void Close();
  int64_t Read(void* buffer, uint32_t length);
  // Reads at the offset without moving the position; 0 at or past the size.
  int64_t ReadWithOffset(void* buffer, uint32_t length, uint64_t offset);
  int64_t Write(const void* buffer, uint32_t length);
  // Queues a read served on the worker thread; false (nothing queued) for a closed or unusable
  // stream. The callback runs on the worker thread.
  bool ReadAsync(void* buffer, uint32_t length, uint64_t offset, ReadCallback callback, void* userData);
  // True once none of this stream's requests is queued or running; false after the timeout
  // (negative: no limit).
  bool WaitPending(int64_t timeoutMs);
  bool Seek(int64_t offset, int origin);
  int64_t Tell();
  // Reads and moves back.
  int64_t Peek(void* buffer, uint32_t length);

  bool IsOpen() const { return open_; }
  bool IsReadable() const { return (flags_ & kFileRead) != 0; }
  bool IsWritable() const { return (flags_ & kFileWrite) != 0; }
  uint32_t GetSize() const { return size_; }
  int32_t GetError() const { return error_; }
  void SetUnusable(bool unusable) { unusable_ = unusable; }
  const std::string& GetPath() const { return path_; }
  uint32_t GetFlags() const { return flags_; }
  uint32_t GetPendingCount() const { return pending_.load(); }

  // The file system that paths are resolved with; a process-wide default unless set.
  static void SetFileSystem(FileSystem* fileSystem);
  static FileSystem& GetFileSystem();

 private:
  friend class FileStreamImpl;
  friend class AsyncReader;
  bool OpenResolved(const std::string& path, uint32_t flags);
  bool OpenFile(const std::string& resolved, uint32_t flags, const std::string& callerPath);
  bool Unusable();
  bool CheckCrc(const std::string& callerPath);
  void Descramble(uint8_t* bytes, int64_t count, uint64_t offset) const;

  int32_t error_ = kErrorNone;
  bool open_ = false;
  bool unusable_ = false;
  uint32_t size_ = 0;
  uint32_t position_ = 0;
  std::string path_;
  uint32_t flags_ = 0;
  std::atomic<uint32_t> pending_{0};
  FileStreamImpl* impl_;
};

// The worker serving asynchronous reads: made stopped, started by the first request.
class AsyncReader {
 public:
  static constexpr uint32_t kPieceSize = 16384;
  // Each piece read, for tests: its byte count.
  using PieceObserver = void (*)(int64_t bytes);

  static AsyncReader& Get();
  bool Queue(FileStream* stream, void* buffer, uint32_t length, uint64_t offset,
             FileStream::ReadCallback callback, void* userData);
  bool WaitPending(FileStream* stream, int64_t timeoutMs);
  // Called by Close: waits for the stream's requests, or drops them from its own callback.
  void CloseStream(FileStream* stream);
  // Ends and joins the worker after the queued requests are served; the next request starts it.
  void Shutdown();
  void SetPieceObserver(PieceObserver observer) { observer_.store(observer); }
  // While set, the worker holds before serving its next request (for tests).
  void SetHeld(bool held);

 private:
  class Worker;
  struct Request;
  AsyncReader();
  void Serve();

  Mutex mutex_;
  Condition changed_{mutex_};
  struct State;
  State* state_;
  std::atomic<PieceObserver> observer_{nullptr};
};

}  // namespace zkf
