/*
 * Resolves file names to streams through two separate search lists, the mounts and the packages; a
 * lookup in one never falls back to the other. A mount path is first turned into a factory
 * according to what it names, then placed at the front or back of the mount list, whose order
 * decides which source wins. Both kinds of lookup try the plain name everywhere before trying the
 * enciphered variants. The lists are guarded by one recursive mutex, which public calls take and
 * the private search helpers expect to be held already.
 */
#include "engine/stream/stream_mgr.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

#include "engine/stream/dir_stream_factory.h"
#include "engine/stream/encrypted_stream.h"
#include "engine/stream/lib_stream_factory.h"
#include "engine/stream/name_match.h"
#include "engine/stream/zip_file_system.h"
#include "engine/stream/zip_stream_factory.h"

namespace kovo::stream {
namespace {

// Mount paths are checked through a buffer of this size; longer paths are refused.
constexpr size_t kPathBufferSize = 1024;
// Only an initial capacity for List, which still grows past 1000 names.
constexpr size_t kListReserve = 1000;

// Stays null until a creator is installed, and mounting a "://" path gives null until then.
std::atomic<RemoteFactoryCreator> remoteFactoryCreator{nullptr};

std::atomic<StreamMgr*> instance{nullptr};
std::mutex instanceMutex;

enum class PathKind { kNothing, kFolder, kFile };

// Classifies a path by what is on disk. One trailing separator is cut before stat, so "data/" is
// checked as "data". The longest accepted path has 1023 bytes, which leaves room for the
// terminator written after the copy.
PathKind StatMountPath(const String& path) {
  char buffer[kPathBufferSize];
  size_t length = path.Length();
  if (length == 0 || length >= kPathBufferSize) return PathKind::kNothing;
  std::memcpy(buffer, path.c_str(), length);
  if (buffer[length - 1] == '/' || buffer[length - 1] == '\\') --length;
  buffer[length] = '\0';
  struct stat info;
  if (stat(buffer, &info) != 0) return PathKind::kNothing;
  return S_ISDIR(info.st_mode) ? PathKind::kFolder : PathKind::kFile;
}

String WithSuffix(const String& name, const String& suffix) {
  String full = name;
  full.Append(suffix);
  return full;
}

}  // namespace

void SetRemoteFactoryCreator(RemoteFactoryCreator creator) { remoteFactoryCreator.store(creator); }
RemoteFactoryCreator GetRemoteFactoryCreator() { return remoteFactoryCreator.load(); }

std::shared_ptr<IStreamFactory> CreateStreamFactory(const String& path, const String& pattern) {
  const std::string_view text = path.View();
  if (text.empty()) return nullptr;
  const size_t scheme = text.find("://");
  if (scheme != std::string_view::npos) {
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // replaces the creator in between.
    RemoteFactoryCreator creator = remoteFactoryCreator.load();
    if (creator == nullptr) return nullptr;
    const std::string_view folder = text.substr(scheme + 3);
    return creator(String(folder.data(), folder.data() + folder.size()), pattern);
  }
  switch (StatMountPath(path)) {
    case PathKind::kFolder:
      return std::make_shared<DirStreamFactory>(path, pattern);
    case PathKind::kFile:
      if (ContainsNoCase(text, ".zip") || ContainsNoCase(text, ".kpk")) {
        return std::make_shared<ZipStreamFactory>(path, pattern);
      }
      return std::make_shared<LibStreamFactory>(path, pattern);
    case PathKind::kNothing:
      break;
  }
  return nullptr;
}

// Here the package's own index decides between folder and file, and the disk is not consulted. A
// negative index means the path was not found.
std::shared_ptr<IStreamFactory> CreateStreamFactory(const std::shared_ptr<ZipFileSystem>& package,
                                                    const String& path, const String& pattern) {
  if (package == nullptr || path.Length() == 0) return nullptr;
  const ZipFileSystem::Entry& entry = package->FindPath(0, path);
  if (entry.index < 0) return nullptr;
  if (entry.folder) return std::make_shared<FileSystemDirStreamFactory>(package, path, pattern);
  if (ContainsNoCase(path.View(), ".zip")) return nullptr;  // packages are not nested
  return std::make_shared<LibStreamFactory>(package, path, pattern);
}

// Double-checked creation: the acquire load pairs with the release store, so a thread that sees
// the pointer also sees the finished object. The second load can be relaxed because instanceMutex
// already orders it.
StreamMgr& StreamMgr::GetInstance() {
  StreamMgr* manager = instance.load(std::memory_order_acquire);
  if (manager != nullptr) return *manager;
  std::lock_guard<std::mutex> lock(instanceMutex);
  manager = instance.load(std::memory_order_relaxed);
  if (manager == nullptr) {
    manager = new StreamMgr();
    instance.store(manager, std::memory_order_release);
  }
  return *manager;
}

// References obtained from GetInstance earlier dangle after this. A later GetInstance builds a new
// manager that has none of the old mounts.
void StreamMgr::DestroyInstance() {
  std::lock_guard<std::mutex> lock(instanceMutex);
  delete instance.exchange(nullptr);
}

StreamMgr::StreamMgr() = default;
StreamMgr::~StreamMgr() = default;

// Refusing a null factory here keeps mounts_ free of null entries, which the search loops rely on
// when they call each factory unchecked. It also lets the mounting methods pass on a failed
// creation, which comes back as null with nothing mounted.
std::shared_ptr<IStreamFactory> StreamMgr::AddMount(MountRecord record, bool front) {
  if (record.factory == nullptr) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Copied before the record is moved into the list, since the move would leave record.factory
  // empty.
  std::shared_ptr<IStreamFactory> factory = record.factory;
  if (front) {
    mounts_.insert(mounts_.begin(), std::move(record));
  } else {
    mounts_.push_back(std::move(record));
  }
  return factory;
}

std::shared_ptr<IStreamFactory> StreamMgr::Mount(const String& path, const String& pattern) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return AddMount(MountRecord{nullptr, CreateStreamFactory(path, pattern)}, false);
}

// A front mount is asked before the existing ones, so its files hide files of the same name there.
std::shared_ptr<IStreamFactory> StreamMgr::MountFront(const String& path, const String& pattern) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return AddMount(MountRecord{nullptr, CreateStreamFactory(path, pattern)}, true);
}

std::shared_ptr<IStreamFactory> StreamMgr::MountIn(const std::shared_ptr<ZipFileSystem>& package, const String& path,
                                                   const String& pattern) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return AddMount(MountRecord{package, CreateStreamFactory(package, path, pattern)}, false);
}

std::shared_ptr<IStreamFactory> StreamMgr::MountInFront(const std::shared_ptr<ZipFileSystem>& package,
                                                        const String& path, const String& pattern) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return AddMount(MountRecord{package, CreateStreamFactory(package, path, pattern)}, true);
}

// Drops only the manager's reference; a caller still holding the shared pointer keeps the factory
// alive.
bool StreamMgr::Unmount(const std::shared_ptr<IStreamFactory>& factory) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto found = std::find_if(mounts_.begin(), mounts_.end(),
                            [&](const MountRecord& record) { return record.factory == factory; });
  if (factory == nullptr || found == mounts_.end()) return false;
  mounts_.erase(found);
  return true;
}

void StreamMgr::UnmountAll() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  mounts_.clear();
}

void StreamMgr::RescanAll() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (MountRecord& record : mounts_) record.factory->Rescan();
}

// The first mount to give a stream wins. A null answer, whether the name is absent or the mount
// failed to supply it, passes the search to the next mount. The caller holds mutex_.
IStream* StreamMgr::CreateFromMounts(const String& name) {
  for (MountRecord& record : mounts_) {
    if (IStream* stream = record.factory->CreateStream(name)) return stream;
  }
  return nullptr;
}

bool StreamMgr::ExistsInMounts(const String& name) {
  for (MountRecord& record : mounts_) {
    if (record.factory->Exists(name)) return true;
  }
  return false;
}

// A plain file in the last mount beats an enciphered one in the first, because variants are tried
// only after every mount has refused the plain name. With the suffix "_e", "main.lua" is then
// looked up as "main.lua_e".
IStream* StreamMgr::Open(const String& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (IStream* stream = CreateFromMounts(name)) return stream;
  const std::string_view extension = ExtensionOf(name.View());
  for (const Variant& variant : variants_) {
    // A name without an extension tries every variant; otherwise only variants registered for that
    // extension are tried.
    if (!extension.empty() && !EqualsNoCase(extension, variant.extension.View())) continue;
    if (IStream* stream = CreateFromMounts(WithSuffix(name, variant.suffix))) {
      return new EncryptedStream(stream, variant.key);
    }
  }
  return nullptr;
}

// Follows the same order and extension filter as Open, so change the two together. True does not
// promise a stream: a remote mount can list a name and still fail to fetch it.
bool StreamMgr::Exists(const String& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (ExistsInMounts(name)) return true;
  const std::string_view extension = ExtensionOf(name.View());
  for (const Variant& variant : variants_) {
    if (!extension.empty() && !EqualsNoCase(extension, variant.extension.View())) continue;
    if (ExistsInMounts(WithSuffix(name, variant.suffix))) return true;
  }
  return false;
}

// Names come in mount order without merging, so one held by two mounts appears twice. Variants are
// not consulted, so enciphered files are listed under their suffixed names.
std::vector<String> StreamMgr::List(const String& pattern) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<String> names;
  names.reserve(kListReserve);
  for (MountRecord& record : mounts_) {
    std::vector<String> listed = record.factory->List(pattern);
    names.insert(names.end(), listed.begin(), listed.end());
  }
  return names;
}

void StreamMgr::AddPackage(const std::shared_ptr<ZipFileSystem>& package) {
  if (package == nullptr) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Adding a package again keeps its first place in the search order.
  if (std::find(packages_.begin(), packages_.end(), package) == packages_.end()) packages_.push_back(package);
}

// The outputs are written only on success, so callers can reuse the same variables for several
// attempts. The caller holds mutex_.
bool StreamMgr::FindInPackages(const String& name, std::shared_ptr<ZipFileSystem>* package, int32_t* index) {
  for (const std::shared_ptr<ZipFileSystem>& candidate : packages_) {
    const ZipFileSystem::Entry& entry = candidate->FindName(0, name, true);
    // A folder of that name does not count as a match, and the search goes on to the next package.
    if (entry.index >= 0 && !entry.folder) {
      *package = candidate;
      *index = entry.index;
      return true;
    }
  }
  return false;
}

// Unlike Open, this applies no extension filter: every variant's suffix is tried. The first entry
// found is final, so if it fails to open the result is null and no other package is asked.
IStream* StreamMgr::OpenInPackages(const String& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::shared_ptr<ZipFileSystem> package;
  int32_t index = -1;
  if (FindInPackages(name, &package, &index)) return package->OpenEntry(index);
  for (const Variant& variant : variants_) {
    if (FindInPackages(WithSuffix(name, variant.suffix), &package, &index)) {
      IStream* stream = package->OpenEntry(index);
      return stream == nullptr ? nullptr : new EncryptedStream(stream, variant.key);
    }
  }
  return nullptr;
}

bool StreamMgr::ExistsInPackages(const String& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::shared_ptr<ZipFileSystem> package;
  int32_t index = -1;
  if (FindInPackages(name, &package, &index)) return true;
  for (const Variant& variant : variants_) {
    if (FindInPackages(WithSuffix(name, variant.suffix), &package, &index)) return true;
  }
  return false;
}

// Registration order is search order and nothing is replaced: of two variants with the same suffix
// and extension, the earlier one's key is used.
void StreamMgr::AddEncipheredVariant(const String& key, const String& suffix, const String& extension) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  variants_.push_back(Variant{key, suffix, extension});
}

}  // namespace kovo::stream
