/*
 * Opens, reads and mounts files through a table of back-end functions. The public
 * FileSystemInterface methods take guard_, and those that open, close or mount hand over to the
 * underscore methods, which call each other without locking. A name is joined to the last pushed
 * directory, then looked up in the mounted archives and on disk, in the order archivesFirst_ sets.
 * The result is a FileInterface for a whole file or a FileInterfaceRange for a package member, and
 * it owns its handle. Mounting a package opens it, reads its first bytes to choose the archive
 * type and closes it again.
 */
#include "libs/wux1.1/src/wux_filesystem.h"

#include <strings.h>

#include <cstring>

#include "libs/wux1.1/src/wux_archive.h"
#include "libs/wux1.1/src/wux_memory.h"

namespace wux {
namespace {

constexpr const char* kSource = "libs/wux1.1/src/wux_filesystem";
constexpr int kReadMode = 6;
constexpr char kHashedMagic[] = "Wuxarch1";
constexpr char kHashedInfoMagic[] = "Wuxinfo1";
constexpr size_t kMagicSize = 8;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A ".." component ("/" and "\\" both separate components).
bool HasParentComponent(const char* name) {
  // Only a component of exactly two dots counts: "a/../b" is found, "a..b" and "..." are not.
  // Doubled separators give empty components, which pass.
  for (const char* part = name; *part != '\0';) {
    const char* end = part;
    while (*end != '\0' && !IsSeparator(*end)) ++end;
    if (end - part == 2 && part[0] == '.' && part[1] == '.') return true;
    part = *end != '\0' ? end + 1 : end;
  }
  return false;
}

}  // namespace

// ---- FileInterface

FileInterface::FileInterface(const char* path, void* handle, const FileHooks& hooks)
    : path_(path ? path : ""), handle_(handle), hooks_(hooks) {}

FileInterface::~FileInterface() { CloseHandle(); }

int FileInterface::CloseHandle() {
  if (!handle_) return 0;
  const int result = hooks_.close(handle_);
  // Cleared even if close reports an error, so the destructor or a second call does not close the
  // handle twice.
  handle_ = nullptr;
  return result;
}

int FileInterface::Read(void* buffer, int itemSize, int itemCount) {
  if (!handle_) return 0;
  const int items = hooks_.read(buffer, itemSize, itemCount, handle_);
  // A negative answer from the back end becomes 0, so callers cannot tell an error from the end of
  // the file.
  return items > 0 ? items : 0;
}

int FileInterface::Seek(int offset, int whence) { return handle_ ? hooks_.seek(handle_, offset, whence) : -1; }

int FileInterface::Tell() { return handle_ ? hooks_.tell(handle_) : -1; }

int FileInterface::Write(const void* buffer, int itemSize, int itemCount) {
  return handle_ ? hooks_.write(buffer, itemSize, itemCount, handle_) : 0;
}

// ---- FileInterfaceRange

FileInterfaceRange::FileInterfaceRange(const char* path, void* handle, const FileHooks& hooks,
                                       int32_t rangeOffset, int32_t rangeSize)
    : FileInterface(path, handle, hooks), rangeOffset_(rangeOffset), rangeSize_(rangeSize) {
  // position_ starts at 0, so the handle must already stand at rangeOffset; OpenRangeFile sees to
  // that.
  rangeFlag_ = 1;
}

int FileInterfaceRange::Read(void* buffer, int itemSize, int itemCount) {
  if (!handle_ || position_ < 0 || itemSize <= 0 || itemCount <= 0) return 0;
  const int64_t left = int64_t{rangeSize_} - position_;
  // Cuts the request to the whole items left in the window, in 64 bits so the product cannot
  // overflow. With size 100, position 90 and five items of 4 bytes, two are read and the position
  // becomes 98.
  if (int64_t{position_} + int64_t{itemSize} * itemCount > rangeSize_) {
    itemCount = static_cast<int>(left / itemSize);
    if (itemCount <= 0) return 0;
  }
  const int items = FileInterface::Read(buffer, itemSize, itemCount);
  position_ += itemSize * items;
  return items;
}

int FileInterfaceRange::Seek(int offset, int whence) {
  int64_t target;
  switch (whence) {
    case 0: target = offset; break;
    case 1: target = int64_t{position_} + offset; break;
    case 2:
      if (offset > 0) return -1;
      target = int64_t{rangeSize_} + offset;
      break;
    default: return -1;
  }
  // The handle is not moved here or below, but Read then returns 0, as the position is at the end
  // or -1. The next successful Seek is absolute and brings both back in step.
  if (target > rangeSize_) {
    position_ = rangeSize_;
    return -1;
  }
  if (target < 0) {
    position_ = -1;
    return -1;
  }
  if (FileInterface::Seek(static_cast<int>(rangeOffset_ + target), 0) != 0) return -1;
  position_ = static_cast<int32_t>(target);
  return 0;
}

FileInterface* OpenRangeFile(const FileHooks& hooks, const char* path, int mode, int32_t offset, int32_t size) {
  void* handle = hooks.open(path, mode);
  if (!handle) return nullptr;
  // Seeking to the end is how the length is found; a window of 100 at offset 900 fits a file of
  // 1000, one of 101 does not.
  bool inside = offset >= 0 && size >= 0 && hooks.seek(handle, 0, 2) == 0;
  const int64_t length = inside ? hooks.tell(handle) : -1;
  inside = inside && length >= 0 && int64_t{offset} + size <= length && hooks.seek(handle, offset, 0) == 0;
  FileInterface* file = inside ? HostNew<FileInterfaceRange>(kSource, "_OpenArchiveFile", path, handle, hooks,
                                                             offset, size)
                               : nullptr;
  // Until a file object exists the handle belongs to this function.
  if (!file) hooks.close(handle);
  return file;
}

// ---- FileSystemInterface

FileSystemInterface::FileSystemInterface(const FileHooks& hooks) : hooks_(hooks) {}

// Defined here because destroying the archives needs the complete Archive type, which the header
// only declares.
FileSystemInterface::~FileSystemInterface() = default;

FileInterface* FileSystemInterface::OpenFile(const char* name, int mode) {
  MutexLock lock(guard_);
  return _OpenFile(name, mode);
}

int FileSystemInterface::CloseFile(FileInterface* file) {
  MutexLock lock(guard_);
  return _CloseFile(file);
}

int FileSystemInterface::SetArchive(const char* path, bool lowerCase, bool ignorePaths, bool archivesFirst) {
  if (!path) return -1;
  MutexLock lock(guard_);
  // Cleared before the new package is tried, so a failed mount leaves nothing mounted.
  archives_.clear();
  return _AddArchive(path, lowerCase, ignorePaths, archivesFirst, FileRange{}, path);
}

int FileSystemInterface::AddArchive(const char* path, bool lowerCase, bool ignorePaths, bool archivesFirst) {
  if (!path) return -1;
  MutexLock lock(guard_);
  _RemoveArchive(path);
  return _AddArchive(path, lowerCase, ignorePaths, archivesFirst, FileRange{}, path);
}

int FileSystemInterface::AddArchiveRange(const char* path, int32_t rangeOffset, int32_t rangeSize,
                                         bool lowerCase, bool ignorePaths, bool archivesFirst, const char* name) {
  if (!path || !name) return -1;
  MutexLock lock(guard_);
  // Removed by name, not path, so several ranges of one file can be mounted side by side.
  _RemoveArchive(name);
  return _AddArchive(path, lowerCase, ignorePaths, archivesFirst, FileRange{true, rangeOffset, rangeSize}, name);
}

int FileSystemInterface::AddFolderArchive(const char* folder, int count, const char* const* names,
                                          bool ignorePaths, bool archivesFirst) {
  if (!folder) return -1;
  MutexLock lock(guard_);
  _RemoveArchive(folder);
  return _AddFolderArchive(folder, count, names, ignorePaths, archivesFirst, folder);
}

int FileSystemInterface::RemoveArchive(const char* name) {
  if (!name) return -1;
  MutexLock lock(guard_);
  return _RemoveArchive(name);
}

int FileSystemInterface::PushDirectory(const char* path) {
  if (!path) return -1;
  MutexLock lock(guard_);
  directories_.emplace_back(path);
  return 0;
}

int FileSystemInterface::PopDirectory() {
  MutexLock lock(guard_);
  if (directories_.empty()) return -1;
  directories_.pop_back();
  return static_cast<int>(directories_.size());
}

void FileSystemInterface::SetFileHooks(const FileHooks& hooks) {
  MutexLock lock(guard_);
  hooks_ = hooks;
}

FileHooks FileSystemInterface::GetFileHooks() {
  MutexLock lock(guard_);
  return hooks_;
}

int FileSystemInterface::GetArchiveCount() {
  MutexLock lock(guard_);
  return static_cast<int>(archives_.size());
}

std::string FileSystemInterface::Prefixed(const char* name) const {
  // Only the last pushed path is used, joined without a separator: "sfx/" and "a.wav" give
  // "sfx/a.wav", while "sfx" gives "sfxa.wav".
  std::string full = directories_.empty() ? std::string() : directories_.back();
  return full.append(name);
}

FileInterface* FileSystemInterface::OpenFromArchives(const std::string& full, int mode) {
  // Archives are tried in the order they were mounted, so for a name that opens from two the older
  // mount wins.
  for (auto& archive : archives_) {
    std::string path;
    Placement placement;
    if (!archive->Resolve(full.c_str(), &path, &placement)) continue;
    FileInterface* file = nullptr;
    if (placement.inPackage) {
      file = OpenRangeFile(hooks_, path.c_str(), mode, placement.offset, placement.size);
    } else if (void* handle = hooks_.open(path.c_str(), mode)) {
      file = HostNew<FileInterface>(kSource, "_OpenFile", path.c_str(), handle, hooks_);
      if (!file) hooks_.close(handle);
    }
    if (file) return file;  // an archive whose file does not open is passed over
  }
  return nullptr;
}

FileInterface* FileSystemInterface::_OpenFile(const char* name, int mode) {
  if (!name || HasParentComponent(name)) return nullptr;
  if (!directories_.empty() && IsSeparator(name[0])) return nullptr;
  const std::string full = Prefixed(name);
  FileInterface* file = nullptr;
  if (!archives_.empty() && archivesFirst_) file = OpenFromArchives(full, mode);
  if (!file) {
    if (void* handle = hooks_.open(full.c_str(), mode)) {
      file = HostNew<FileInterface>(kSource, "FileInterface", full.c_str(), handle, hooks_);
      // A failed allocation ends the call at once, without trying the archives.
      if (!file) return hooks_.close(handle), nullptr;
    }
  }
  if (!file && !archives_.empty() && !archivesFirst_) file = OpenFromArchives(full, mode);
  return file;
}

FileInterface* FileSystemInterface::_OpenArchiveFile(const char* name, const FileRange& range, int mode) {
  if (!name) return nullptr;
  const std::string full = Prefixed(name);
  // Offset 0 of the window is the start of the package, which lets _AddArchive read the header the
  // same way in both cases.
  if (range.active) return OpenRangeFile(hooks_, full.c_str(), mode, range.offset, range.size);
  void* handle = hooks_.open(full.c_str(), mode);
  if (!handle) return nullptr;
  FileInterface* file = HostNew<FileInterface>(kSource, "_OpenArchiveFile", full.c_str(), handle, hooks_);
  if (!file) hooks_.close(handle);
  return file;
}

int FileSystemInterface::_CloseFile(FileInterface* file) {
  if (!file) return -1;
  file->CloseHandle();
  HostDelete(file);
  return 0;
}

int FileSystemInterface::_RemoveArchive(const char* name) {
  const size_t before = archives_.size();
  std::erase_if(archives_, [&](const std::unique_ptr<Archive>& a) { return strcasecmp(a->GetName(), name) == 0; });
  return archives_.size() < before ? 0 : -1;
}

int FileSystemInterface::_AddArchive(const char* path, bool lowerCase, bool ignorePaths, bool archivesFirst,
                                     const FileRange& range, const char* name) {
  if (!path || !name) return -1;
  FileInterface* file = _OpenArchiveFile(path, range, kReadMode);
  if (!file) return -1;
  char header[HashedArchive::kHeaderSize];
  // A file too short for a full header is not an error yet: it goes to ZipArchive, and IsValid
  // decides.
  const bool whole = file->Read(header, 1, sizeof(header)) == static_cast<int>(sizeof(header));
  const bool hashed = whole && (std::memcmp(header, kHashedMagic, kMagicSize) == 0 ||
                                std::memcmp(header, kHashedInfoMagic, kMagicSize) == 0);
  // Undoes the header read, so the archive starts from position 0.
  file->Seek(0, 0);
  std::unique_ptr<Archive> archive;
  if (hashed) {
    archive = std::make_unique<HashedArchive>(*file, range, !ignorePaths, false, false, name);
  } else {
    archive = std::make_unique<ZipArchive>(*file, range, lowerCase, ignorePaths, name);
  }
  // The package is closed and destroyed here, so an archive must not use the reference after its
  // constructor.
  _CloseFile(file);
  // One flag serves every mount: the latest value also governs archives added earlier.
  archivesFirst_ = archivesFirst;
  if (!archive->IsValid()) return -1;
  archives_.push_back(std::move(archive));
  return 0;
}

int FileSystemInterface::_AddFolderArchive(const char* folder, int count, const char* const* names,
                                           bool ignorePaths, bool archivesFirst, const char* name) {
  if (!folder || !name) return -1;
  // The pushed directory is applied when mounting, so a later push or pop does not move the
  // folder.
  auto archive = std::make_unique<FolderArchive>(Prefixed(folder).c_str(), count, names, !ignorePaths, name);
  archivesFirst_ = archivesFirst;
  if (!archive->IsValid()) return -1;
  archives_.push_back(std::move(archive));
  return 0;
}

}  // namespace wux
