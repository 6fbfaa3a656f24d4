#pragma once

// The development mirror of a file host's folders. The device listens; the host connects, sends
// its catalogue of folders with each file's modification time and answers requests for folder
// lists and files. Every file taken from the host is written under the caches folder, stamped
// with the host's time, and opened from there as a mapped stream, so an unchanged file is not
// transferred again. "host://folder" mounts of the stream manager are served by the factories
// the process-wide cache makes.
//
// Host names are untrusted: a name is used only when its joined, cleaned form stays inside the
// mirror folder, and a file is replaced only by a complete, checked copy.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/core/net.h"
#include "engine/stream/stream.h"

namespace kovo::stream {

class RemoteFileCache;

// Message types of the file host link (the request and its reply share the type).
inline constexpr uint32_t kRemoteListMessage = 160;
inline constexpr uint32_t kRemoteFileMessage = 162;
inline constexpr uint32_t kRemoteCatalogueMessage = 164;
inline constexpr uint32_t kRemoteFilesMessage = 165;

// One host folder, mounted as "host://folder": its index as the host lists it, each file opened
// from its mirrored copy after fetching it when the host's time differs. Every operation holds
// the cache's mutex; the cache must outlive its factories (the process-wide one is never
// destroyed).
class RemoteDirStreamFactory : public IStreamFactory {
 public:
  RemoteDirStreamFactory(RemoteFileCache& cache, const String& hostFolder, const String& cacheFolder,
                         const String& pattern);
  ~RemoteDirStreamFactory() override;

  // Null for a name the host does not list, or when a needed fetch fails.
  IStream* CreateStream(const String& name) override;
  void Rescan() override;
  std::vector<String> List(const String& pattern) override;
  uint32_t GetCount() override;
  String GetPath() override;
  String GetPattern() override;
  // False without a host connection.
  bool Exists(const String& name) override;

  // Replaces the index with the host's list of the folder (message 160); false, with an empty
  // index, without a host or a reply of that type.
  bool RequestList();
  // Fetches one file of the folder into the mirror (message 162). A reply of another type, or
  // none, leaves the local copy as it is and succeeds; false without a host or for a damaged file.
  bool FetchFile(const String& name);

 private:
  friend class RemoteFileCache;
  void AddName(const String& name, int32_t time);

  RemoteFileCache& cache_;
  String hostFolder_;
  String cacheFolder_;
  String pattern_;
  std::vector<String> names_;
  std::unordered_map<String, int32_t> times_;
};

class RemoteFileCache {
 public:
  // Bounds on what a host may send. One reply carries up to ten whole files, so its time bound is
  // generous; the sizes refuse a reply or file before any memory is taken for it.
  struct Limits {
    uint32_t maxReplyBytes = 512u << 20;
    uint32_t maxFileSize = 256u << 20;
    float replyTimeoutSeconds = 60.0f;
  };
  // Application settings that override the limits (bytes, bytes, seconds).
  static constexpr const char* kMaxReplySetting = "remote_max_reply";
  static constexpr const char* kMaxFileSetting = "remote_max_file";
  static constexpr const char* kReplyTimeoutSetting = "remote_reply_timeout";
  // A sync asks for at most this many files per message.
  static constexpr size_t kBatchSize = 10;
  // The catalogue folder that is never synced (compared ignoring ASCII case).
  static constexpr const char* kUnsyncedFolder = "textures_win32";

  struct CatalogueFile {
    String name;
    int32_t time = 0;
  };
  struct CatalogueFolder {
    String name;
    std::vector<CatalogueFile> files;
  };

  // A cache mirroring into cacheFolder (the caches folder for the process-wide one).
  explicit RemoteFileCache(const String& cacheFolder);
  RemoteFileCache(const String& cacheFolder, Limits limits);
  ~RemoteFileCache();
  RemoteFileCache(const RemoteFileCache&) = delete;
  RemoteFileCache& operator=(const RemoteFileCache&) = delete;

  // The process-wide cache, made on first use over GetCacheFolder; making it installs the stream
  // manager's creator of "host://" factories.
  static RemoteFileCache& GetInstance();
  // The process-wide cache when it exists, else null.
  static RemoteFileCache* Get();
  // The user's caches folder with a trailing "/".
  static String GetCacheFolder();

  void SetLimits(const Limits& limits);
  Limits GetLimits();
  const String& GetMirrorFolder() const { return cacheFolder_; }

  // Monotonic microseconds for reply deadlines; GetTickUs unless a test gives another clock.
  using Clock = uint64_t (*)();
  void SetClock(Clock clock);

  // Listens for the host on the address (loopback unless a setting names another one).
  bool Listen(uint32_t port, const char* bindAddress = net::kLoopbackAddress);
  uint32_t GetBoundPort() const { return listener_.GetBoundPort(); }
  // A live host connection is held and its catalogue has come; a connection that closed itself
  // is dropped here.
  bool IsConnected();
  // The game thread's step, which never waits on the host. Without a live host: accepts one
  // waiting host and asks for its catalogue. With one: takes what has come of the reply awaited
  // (a part stays buffered for the next poll), acts on a complete one and sends the next request
  // a sync has queued. A host that has not answered within the reply timeout of its request is
  // dropped, and the next poll accepts another.
  void Poll();
  // A reply is awaited or sync batches wait to be asked for: Poll has work.
  bool IsBusy();
  // Message 164, waiting for the reply: the host's catalogue replaces the one held; false
  // without a complete reply.
  bool FetchCatalogue();
  std::vector<CatalogueFolder> GetCatalogue();
  // A factory of the catalogue folder's files matching the pattern ("*" or "": all; else an
  // extension, ignoring case); no names for a folder the catalogue lacks. Kept for UnmountAll.
  std::shared_ptr<RemoteDirStreamFactory> CreateFactory(const String& hostFolder, const String& cacheFolder,
                                                        const String& pattern);
  // Queues every catalogued file whose mirrored copy is missing or has another time, in batches
  // that Poll asks for one at a time.
  void StartSync();
  // StartSync, then waits until every batch is answered (or the host is gone).
  void Sync();
  // Message 165: true when the host answered every name and every file was written. Files the
  // request did not name, and names that would leave the mirror, are skipped as failed.
  bool FetchFiles(const std::vector<String>& names);
  // Unmounts every factory made here from the stream manager and forgets them.
  void UnmountAll();
  // With a host held: closes the listener and the connection (Listen again for a new host).
  void Disconnect();

  // One request and its reply of the given type, waiting for it under the mutex (callers that
  // read the reply hold the mutex themselves until done); a reply Poll awaits is taken first.
  // False without a live host, on a failed transfer (the connection is then dropped) or for a
  // reply of another type.
  bool Exchange(net::MessageWriter& request, net::MessageReader& reply, uint32_t replyType);
  std::recursive_mutex& GetMutex() { return mutex_; }
  // A reader bounded by the reply size limit.
  std::unique_ptr<net::MessageReader> MakeReplyReader();

  // The mirror path of a host name, or the empty string when the name is unfit: control or zero
  // bytes, an absolute name, a ".." component, or nothing left after cleaning. "\" counts as "/".
  static String MirrorPath(const String& mirrorFolder, std::string_view hostName);

 private:
  // The held connection when it is still open; a closed one is dropped. Under the mutex.
  net::TcpConnection* LiveConnection();
  void DropHost(const char* why);
  uint64_t ReplyTimeoutUs() const;
  // Sends a request whose reply Poll takes; false (host dropped) when it cannot be sent.
  bool SendAwaited(net::MessageWriter& request, uint32_t replyType);
  // Sends the next queued sync batch; false when none waits or it could not be sent.
  bool SendNextBatch();
  // Takes what has come of the awaited reply, waiting for it up to its deadline when wait is set;
  // true once it is complete and acted on (or none was awaited), false while it is still on its
  // way (without wait) or when the host was dropped.
  bool TakeAwaited(bool wait);
  void ActOnAwaited();

  String cacheFolder_;
  Limits limits_;
  Clock clock_;
  net::TcpListener listener_;
  std::unique_ptr<net::TcpConnection> connection_;
  // The reply Poll awaits (0: none), read without waiting into its own reader.
  uint32_t awaited_ = 0;
  uint64_t requestUs_ = 0;
  std::unique_ptr<net::MessageReader> awaitedReply_;
  std::unordered_set<std::string> batchAsked_;
  std::vector<std::vector<String>> syncBatches_;
  size_t nextBatch_ = 0;
  std::recursive_mutex mutex_;
  std::vector<std::shared_ptr<RemoteDirStreamFactory>> factories_;
  std::vector<CatalogueFolder> catalogue_;
};

// Reads one file record (time, packed size, size, zlib data) from the reply and writes it to
// localPath, a path inside mirrorFolder: the old copy and its time stay unless the whole file
// inflates to its stated size, is written and stamped. The folders below the mirror folder are
// made or walked without following links; a link among them is refused. A record whose sizes do
// not fit is consumed when its bytes are present; a record cut short fails the reply (and its
// connection).
bool CreateLocalFile(const String& mirrorFolder, const String& localPath, net::MessageReader& reply,
                     uint32_t maxFileSize);

// The reply readers, apart from the link so that any bytes can be fed to them.
// A catalogue body; false, with the catalogue unchanged, when it is cut short.
bool ReadCatalogue(net::MessageReader& reply, std::vector<RemoteFileCache::CatalogueFolder>* catalogue);
// A 165 body: writes the files named in asked (each once, removed from it as met) under the
// mirror folder; the number written. fileCount receives the count the host stated.
size_t WriteFilesReply(net::MessageReader& reply, const String& mirrorFolder, std::unordered_set<std::string>* asked,
                       uint32_t maxFileSize, uint32_t* fileCount);

}  // namespace kovo::stream
