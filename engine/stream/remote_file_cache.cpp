#include "engine/stream/remote_file_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "engine/core/clock.h"
#include "engine/core/codecs.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/stream/atomic_file_stream.h"
#include "engine/stream/file_system.h"
#include "engine/stream/mmap_stream.h"
#include "engine/stream/stream_mgr.h"

namespace kovo::stream {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// "*" and "" match every name; else the text after the last "." (the whole name without one).
bool MatchesPattern(const String& name, const String& pattern) {
  if (pattern.IsEmpty() || pattern == "*") return true;
  const std::string_view text = name.View();
  const size_t dot = text.rfind('.');
  return EqualsIgnoringCase(dot == std::string_view::npos ? text : text.substr(dot + 1), pattern.View());
}

String Joined(const String& folder, const String& name) {
  return String(folder.ToStdString() + "/" + name.ToStdString());
}

// Makes the folders of a mirror file below the mirror folder, walking them without following a
// link: a link (or anything but a folder) on the way is refused, so that no write leaves the
// mirror through it. The mirror folder itself is taken as it is.
bool MakeMirrorFolders(const String& mirrorFolder, const String& localPath) {
  std::string root = mirrorFolder.ToStdString();
  while (!root.empty() && root.back() == '/') root.pop_back();
  const std::string path = localPath.ToStdString();
  if (path.compare(0, root.size() + 1, root + "/") != 0) return false;
  std::string folder = root;
  size_t start = root.size() + 1;
  for (size_t slash = path.find('/', start); slash != std::string::npos; slash = path.find('/', start)) {
    folder += '/';
    folder.append(path, start, slash - start);
    start = slash + 1;
    struct stat info;
    if (::lstat(folder.c_str(), &info) != 0) {
      if (errno != ENOENT || (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)) return false;
      if (::lstat(folder.c_str(), &info) != 0) return false;
    }
    if (!S_ISDIR(info.st_mode)) {
      log::Print("CreateLocalFile: %s is not a folder of the mirror (a link?); nothing written there\n",
                 folder.c_str());
      return false;
    }
  }
  return true;
}

RemoteFileCache* g_cacheInstance = nullptr;
std::once_flag instanceOnce;

std::shared_ptr<IStreamFactory> CreateRemoteFactory(const String& hostFolder, const String& pattern) {
  RemoteFileCache& cache = RemoteFileCache::GetInstance();
  return cache.CreateFactory(hostFolder, RemoteFileCache::GetCacheFolder(), pattern);
}

}  // namespace

// Local files.

String RemoteFileCache::MirrorPath(const String& mirrorFolder, std::string_view hostName) {
  std::string cleaned;
  size_t start = 0;
  if (!hostName.empty() && (hostName[0] == '/' || hostName[0] == '\\')) return String();
  while (start <= hostName.size()) {
    size_t end = start;
    while (end < hostName.size() && hostName[end] != '/' && hostName[end] != '\\') ++end;
    const std::string_view part = hostName.substr(start, end - start);
    for (const char c : part) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F) return String();
    }
    if (part == "..") return String();
    if (!part.empty() && part != ".") {
      if (!cleaned.empty()) cleaned += '/';
      cleaned.append(part);
    }
    start = end + 1;
  }
  if (cleaned.empty()) return String();
  std::string folder = mirrorFolder.ToStdString();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return LowerFileName(String(folder + cleaned));
}

bool CreateLocalFile(const String& mirrorFolder, const String& localPath, net::MessageReader& reply,
                     uint32_t maxFileSize) {
  uint64_t time = 0;
  uint32_t packedSize = 0;
  uint32_t size = 0;
  if (!reply.ReadU64(time) || !reply.ReadU32(packedSize) || !reply.ReadU32(size)) return false;
  if (packedSize > reply.GetRemaining()) {
    log::Print("CreateLocalFile: %s: %u packed bytes, %zu left in the reply\n", localPath.c_str(), packedSize,
               reply.GetRemaining());
    reply.ReadBytes(nullptr, packedSize);  // fails the reply: the rest is out of step
    return false;
  }
  std::vector<uint8_t> packed(packedSize);
  if (packedSize != 0 && !reply.ReadBytes(packed.data(), packedSize)) return false;
  if (localPath.IsEmpty()) return false;
  if (size > maxFileSize) {
    log::Print("CreateLocalFile: %s: size %u over the limit of %u\n", localPath.c_str(), size, maxFileSize);
    return false;
  }
  std::vector<uint8_t> content(size);
  if (packedSize == 0 ? size != 0 : !Uncompress(packed, content)) {
    log::Print("CreateLocalFile: %s: the data does not inflate to %u bytes\n", localPath.c_str(), size);
    return false;
  }

  if (!MakeMirrorFolders(mirrorFolder, localPath)) {
    log::Print("CreateLocalFile: Can't make directory: %s\n", FolderOf(localPath).c_str());
    return false;
  }
  AtomicFileStream file(localPath, AtomicFileStream::kModeWrite);
  if (file.Open() == 0 || (size != 0 && file.Write(content.data(), size) != static_cast<int32_t>(size))) {
    file.Discard();
    log::Print("CreateLocalFile: Can't create file : %s\n", localPath.c_str());
    return false;
  }
  file.Close();
  if (file.HasFailed()) return false;  // logged by the stream; the old copy stands
  if (!SetFileTime(localPath, static_cast<int32_t>(static_cast<uint32_t>(time)))) {
    log::Print("CreateLocalFile: Can't set file time : %s\n", localPath.c_str());
    return false;
  }
  return true;
}

bool ReadCatalogue(net::MessageReader& reply, std::vector<RemoteFileCache::CatalogueFolder>* catalogue) {
  // Counts come from the host: every item is read from bytes present, nothing reserved up front.
  std::vector<RemoteFileCache::CatalogueFolder> folders;
  uint32_t folderCount = 0;
  if (!reply.ReadU32(folderCount)) return false;
  std::string text;
  for (uint32_t f = 0; f < folderCount; ++f) {
    RemoteFileCache::CatalogueFolder folder;
    uint32_t fileCount = 0;
    if (!reply.ReadString32(text) || !reply.ReadU32(fileCount)) return false;
    folder.name = String(text);
    for (uint32_t i = 0; i < fileCount; ++i) {
      uint64_t time = 0;
      if (!reply.ReadString32(text) || !reply.ReadU64(time)) return false;
      folder.files.push_back({String(text), static_cast<int32_t>(static_cast<uint32_t>(time))});
    }
    folders.push_back(std::move(folder));
  }
  *catalogue = std::move(folders);
  return true;
}

size_t WriteFilesReply(net::MessageReader& reply, const String& mirrorFolder, std::unordered_set<std::string>* asked,
                       uint32_t maxFileSize, uint32_t* fileCount) {
  *fileCount = 0;
  if (!reply.ReadU32(*fileCount)) return 0;
  size_t written = 0;
  std::string name;
  for (uint32_t i = 0; i < *fileCount && reply.GetRemaining() != 0; ++i) {
    if (!reply.ReadString32(name)) break;
    // Only the names asked for, each once: a host cannot choose what it writes.
    String localPath;
    if (asked->erase(name) == 1) localPath = RemoteFileCache::MirrorPath(mirrorFolder, name);
    if (localPath.IsEmpty()) log::Print("RemoteFileCache: skipped the file \"%s\" of the reply\n", name.c_str());
    if (CreateLocalFile(mirrorFolder, localPath, reply, maxFileSize)) ++written;
    if (reply.HasFailed()) break;
  }
  return written;
}

// The cache.

RemoteFileCache::RemoteFileCache(const String& cacheFolder) : cacheFolder_(cacheFolder), clock_(&GetTickUs) {}

RemoteFileCache::RemoteFileCache(const String& cacheFolder, Limits limits)
    : cacheFolder_(cacheFolder), limits_(limits), clock_(&GetTickUs) {}

void RemoteFileCache::SetClock(Clock clock) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  clock_ = clock != nullptr ? clock : &GetTickUs;
}

RemoteFileCache::~RemoteFileCache() = default;

RemoteFileCache& RemoteFileCache::GetInstance() {
  std::call_once(instanceOnce, [] {
    g_cacheInstance = new RemoteFileCache(GetCacheFolder());
    SetRemoteFactoryCreator(&CreateRemoteFactory);
  });
  return *g_cacheInstance;
}

RemoteFileCache* RemoteFileCache::Get() {
  // Written once under the once flag; a reader that races it sees null or the finished cache.
  return __atomic_load_n(&g_cacheInstance, __ATOMIC_ACQUIRE);
}

String RemoteFileCache::GetCacheFolder() {
  std::string folder = GetCachesFolder().ToStdString();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return String(folder);
}

void RemoteFileCache::SetLimits(const Limits& limits) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  limits_ = limits;
}

RemoteFileCache::Limits RemoteFileCache::GetLimits() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return limits_;
}

bool RemoteFileCache::Listen(uint32_t port, const char* bindAddress) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!listener_.Listen(port, bindAddress)) {
    log::Print("RemoteFileCache: cannot listen on %s:%u\n", bindAddress, port);
    return false;
  }
  return true;
}

net::TcpConnection* RemoteFileCache::LiveConnection() {
  if (connection_ && !connection_->IsOpen()) {
    log::Print("RemoteFileCache: the file host's connection closed (error %d)\n", connection_->GetError());
    DropHost(nullptr);
  }
  return connection_.get();
}

void RemoteFileCache::DropHost(const char* why) {
  if (why != nullptr) log::Print("RemoteFileCache: %s; the file host is dropped\n", why);
  connection_.reset();
  awaited_ = 0;
  awaitedReply_.reset();
  batchAsked_.clear();
  syncBatches_.clear();
  nextBatch_ = 0;
}

uint64_t RemoteFileCache::ReplyTimeoutUs() const {
  const double seconds = std::max(0.0, static_cast<double>(limits_.replyTimeoutSeconds));
  return static_cast<uint64_t>(std::min(seconds * 1e6, 1e15));
}

bool RemoteFileCache::IsConnected() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return LiveConnection() != nullptr && awaited_ != kRemoteCatalogueMessage;
}

bool RemoteFileCache::IsBusy() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return LiveConnection() != nullptr && (awaited_ != 0 || nextBatch_ < syncBatches_.size());
}

void RemoteFileCache::Poll() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (LiveConnection() == nullptr) {
    if (!listener_.IsListening()) return;
    connection_ = listener_.Accept();
    if (!connection_) return;
    net::MessageWriter request;
    request.Begin(kRemoteCatalogueMessage);
    if (!SendAwaited(request, kRemoteCatalogueMessage)) return;
  }
  if (awaited_ == 0 && !SendNextBatch()) return;
  if (TakeAwaited(false)) SendNextBatch();
}

bool RemoteFileCache::SendAwaited(net::MessageWriter& request, uint32_t replyType) {
  net::TcpConnection* connection = LiveConnection();
  if (connection == nullptr) return false;
  if (request.Send(*connection) != request.GetSize()) {
    DropHost("a request cannot be sent");
    return false;
  }
  awaited_ = replyType;
  requestUs_ = clock_();
  awaitedReply_ = std::make_unique<net::MessageReader>(limits_.maxReplyBytes);
  return true;
}

bool RemoteFileCache::SendNextBatch() {
  if (nextBatch_ >= syncBatches_.size()) {
    syncBatches_.clear();
    nextBatch_ = 0;
    return false;
  }
  const std::vector<String>& names = syncBatches_[nextBatch_++];
  net::MessageWriter request;
  request.Begin(kRemoteFilesMessage);
  request.AppendU32(static_cast<uint32_t>(names.size()));
  batchAsked_.clear();
  for (const String& name : names) {
    request.AppendString32(name);
    batchAsked_.insert(name.ToStdString());
  }
  return SendAwaited(request, kRemoteFilesMessage);
}

bool RemoteFileCache::TakeAwaited(bool wait) {
  while (awaited_ != 0) {
    net::TcpConnection* connection = LiveConnection();
    if (connection == nullptr) return false;
    const uint64_t now = clock_();
    const int64_t result = awaitedReply_->ReadAvailable(*connection, now);
    if (result < 0) {
      DropHost("the host's reply is cut short or too large");
      return false;
    }
    if (result != net::MessageReader::kPending) {
      ActOnAwaited();
      return true;
    }
    const uint64_t deadline = requestUs_ + ReplyTimeoutUs();
    if (now >= deadline) {
      DropHost("the host has not answered in time");
      return false;
    }
    if (!wait) return false;
    if (!connection->WaitReadable(GetTickUs() + (deadline - now))) {
      DropHost("the host has not answered in time");
      return false;
    }
  }
  return true;
}

void RemoteFileCache::ActOnAwaited() {
  const uint32_t type = awaited_;
  awaited_ = 0;
  net::MessageReader& reply = *awaitedReply_;
  if (reply.GetType() != type) {
    log::Print("RemoteFileCache: a reply of type %u came for a request of type %u; nothing taken from it\n",
               reply.GetType(), type);
    return;
  }
  if (type == kRemoteCatalogueMessage) {
    std::vector<CatalogueFolder> catalogue;
    if (!ReadCatalogue(reply, &catalogue)) {
      log::Print("RemoteFileCache: the catalogue reply is cut short; the previous catalogue stays\n");
      LiveConnection();
      return;
    }
    catalogue_ = std::move(catalogue);
    return;
  }
  if (type == kRemoteFilesMessage) {
    uint32_t fileCount = 0;
    WriteFilesReply(reply, cacheFolder_, &batchAsked_, limits_.maxFileSize, &fileCount);
    if (reply.HasFailed()) LiveConnection();
  }
}

std::unique_ptr<net::MessageReader> RemoteFileCache::MakeReplyReader() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return std::make_unique<net::MessageReader>(limits_.maxReplyBytes);
}

bool RemoteFileCache::Exchange(net::MessageWriter& request, net::MessageReader& reply, uint32_t replyType) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // One exchange at a time on the connection: a reply Poll awaits comes first.
  if (!TakeAwaited(true)) return false;
  net::TcpConnection* connection = LiveConnection();
  if (connection == nullptr) return false;
  if (request.Send(*connection) != request.GetSize() ||
      reply.ReadBefore(*connection, GetTickUs() + ReplyTimeoutUs()) < 0) {
    LiveConnection();
    return false;
  }
  return reply.GetType() == replyType;
}

bool RemoteFileCache::FetchCatalogue() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  net::MessageWriter request;
  request.Begin(kRemoteCatalogueMessage);
  std::unique_ptr<net::MessageReader> reply = MakeReplyReader();
  if (!Exchange(request, *reply, kRemoteCatalogueMessage)) return false;
  std::vector<CatalogueFolder> catalogue;
  if (!ReadCatalogue(*reply, &catalogue)) {
    log::Print("RemoteFileCache: the catalogue reply is cut short; the previous catalogue stays\n");
    LiveConnection();
    return false;
  }
  catalogue_ = std::move(catalogue);
  return true;
}

std::vector<RemoteFileCache::CatalogueFolder> RemoteFileCache::GetCatalogue() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return catalogue_;
}

std::shared_ptr<RemoteDirStreamFactory> RemoteFileCache::CreateFactory(const String& hostFolder,
                                                                       const String& cacheFolder,
                                                                       const String& pattern) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto factory = std::make_shared<RemoteDirStreamFactory>(*this, hostFolder, cacheFolder, pattern);
  for (const CatalogueFolder& folder : catalogue_) {
    if (folder.name != hostFolder) continue;
    for (const CatalogueFile& file : folder.files) {
      if (MatchesPattern(file.name, pattern)) factory->AddName(file.name, file.time);
    }
    break;
  }
  factories_.push_back(factory);
  return factory;
}

void RemoteFileCache::StartSync() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (LiveConnection() == nullptr) return;
  syncBatches_.clear();
  nextBatch_ = 0;
  std::vector<String> batch;
  for (const CatalogueFolder& folder : catalogue_) {
    if (EqualsIgnoringCase(folder.name.View(), kUnsyncedFolder)) continue;
    for (const CatalogueFile& file : folder.files) {
      const std::string remoteName = folder.name.ToStdString() + file.name.ToStdString();
      const String localPath = MirrorPath(cacheFolder_, remoteName);
      if (localPath.IsEmpty()) continue;  // would leave the mirror: never asked for
      int32_t localTime = 0;
      if (GetFileTime(localPath, &localTime) && localTime == file.time) continue;
      batch.push_back(String(remoteName));
      if (batch.size() == kBatchSize) {
        syncBatches_.push_back(std::move(batch));
        batch.clear();
      }
    }
  }
  if (!batch.empty()) syncBatches_.push_back(std::move(batch));
}

void RemoteFileCache::Sync() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  StartSync();
  while (TakeAwaited(true) && SendNextBatch()) {
  }
}

bool RemoteFileCache::FetchFiles(const std::vector<String>& names) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  net::MessageWriter request;
  request.Begin(kRemoteFilesMessage);
  request.AppendU32(static_cast<uint32_t>(names.size()));
  std::unordered_set<std::string> asked;
  for (const String& name : names) {
    request.AppendString32(name);
    asked.insert(name.ToStdString());
  }
  std::unique_ptr<net::MessageReader> reply = MakeReplyReader();
  if (!Exchange(request, *reply, kRemoteFilesMessage)) return false;
  uint32_t fileCount = 0;
  const size_t written = WriteFilesReply(*reply, cacheFolder_, &asked, limits_.maxFileSize, &fileCount);
  if (reply->HasFailed()) LiveConnection();
  return written == names.size() && fileCount == names.size();
}

void RemoteFileCache::UnmountAll() {
  // The stream manager locks itself and then a factory's mutex (this one): unmount outside it.
  std::vector<std::shared_ptr<RemoteDirStreamFactory>> factories;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    factories.swap(factories_);
  }
  for (const auto& factory : factories) StreamMgr::GetInstance().Unmount(factory);
}

void RemoteFileCache::Disconnect() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!connection_) return;
  listener_.Close();
  DropHost(nullptr);
}

// The factory.

RemoteDirStreamFactory::RemoteDirStreamFactory(RemoteFileCache& cache, const String& hostFolder,
                                               const String& cacheFolder, const String& pattern)
    : cache_(cache), hostFolder_(hostFolder), cacheFolder_(cacheFolder), pattern_(pattern) {}

RemoteDirStreamFactory::~RemoteDirStreamFactory() = default;

void RemoteDirStreamFactory::AddName(const String& name, int32_t time) {
  if (times_.emplace(name, time).second) {
    names_.push_back(name);
  } else {
    times_[name] = time;
  }
}

IStream* RemoteDirStreamFactory::CreateStream(const String& name) {
  std::lock_guard<std::recursive_mutex> lock(cache_.GetMutex());
  if (!Exists(name)) return nullptr;
  const String localPath = RemoteFileCache::MirrorPath(cacheFolder_, Joined(hostFolder_, name).View());
  if (localPath.IsEmpty()) return nullptr;
  int32_t localTime = 0;
  if (!GetFileTime(localPath, &localTime)) localTime = 0;
  if (localTime != times_[name] && !FetchFile(name)) return nullptr;
  return new MMapStream(localPath);
}

bool RemoteDirStreamFactory::RequestList() {
  std::lock_guard<std::recursive_mutex> lock(cache_.GetMutex());
  if (!cache_.IsConnected()) return false;
  times_.clear();
  names_.clear();
  net::MessageWriter request;
  request.Begin(kRemoteListMessage);
  request.AppendString32(hostFolder_);
  request.AppendString32(pattern_);
  std::unique_ptr<net::MessageReader> reply = cache_.MakeReplyReader();
  if (!cache_.Exchange(request, *reply, kRemoteListMessage)) return false;
  uint32_t fileCount = 0;
  if (!reply->ReadU32(fileCount)) return false;
  std::string name;
  for (uint32_t i = 0; i < fileCount; ++i) {
    uint64_t time = 0;
    if (!reply->ReadString32(name) || !reply->ReadU64(time)) break;
    AddName(String(name), static_cast<int32_t>(static_cast<uint32_t>(time)));
  }
  if (reply->HasFailed()) {
    times_.clear();
    names_.clear();
    cache_.IsConnected();  // drops the connection the failed read closed
    return false;
  }
  return true;
}

bool RemoteDirStreamFactory::FetchFile(const String& name) {
  std::lock_guard<std::recursive_mutex> lock(cache_.GetMutex());
  if (!cache_.IsConnected()) return false;
  const String path = Joined(hostFolder_, name);
  const String localPath = RemoteFileCache::MirrorPath(cacheFolder_, path.View());
  if (localPath.IsEmpty()) return false;
  net::MessageWriter request;
  request.Begin(kRemoteFileMessage);
  request.AppendString32(path);
  std::unique_ptr<net::MessageReader> reply = cache_.MakeReplyReader();
  if (!cache_.Exchange(request, *reply, kRemoteFileMessage)) return true;  // the local copy serves
  const bool written = CreateLocalFile(cacheFolder_, localPath, *reply, cache_.GetLimits().maxFileSize);
  cache_.IsConnected();
  return written;
}

void RemoteDirStreamFactory::Rescan() { RequestList(); }

std::vector<String> RemoteDirStreamFactory::List(const String& pattern) {
  std::lock_guard<std::recursive_mutex> lock(cache_.GetMutex());
  std::vector<String> names;
  for (const String& name : names_) {
    if (MatchesPattern(name, pattern)) names.push_back(name);
  }
  return names;
}

uint32_t RemoteDirStreamFactory::GetCount() {
  std::lock_guard<std::recursive_mutex> lock(cache_.GetMutex());
  return static_cast<uint32_t>(names_.size());
}

String RemoteDirStreamFactory::GetPath() { return hostFolder_; }

String RemoteDirStreamFactory::GetPattern() { return pattern_; }

bool RemoteDirStreamFactory::Exists(const String& name) {
  std::lock_guard<std::recursive_mutex> lock(cache_.GetMutex());
  if (!cache_.IsConnected()) return false;
  return times_.count(name) != 0;
}

}  // namespace kovo::stream
