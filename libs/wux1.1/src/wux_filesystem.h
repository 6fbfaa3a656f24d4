#pragma once

// The audio file system: one process-wide object that opens sound files by name from mounted
// packages and folders or from disk, through a table of six back-end file operations. Members of
// packages open as byte ranges of the package file; nothing is unpacked.
//
// Ownership: a file returned by OpenFile belongs to the caller until it is given to CloseFile.
// Every open file keeps the back-end operations it was opened with, so a replaced table or a
// destroyed file system never meets a file opened before.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "libs/wux1.1/src/wux.h"
#include "libs/wux1.1/src/wux_mutex_pthread.h"

namespace wux {

// The POSIX back end: regular files opened read-only and memory-mapped.
const FileHooks& GetPosixFileHooks();

// An open file of the audio file system.
class FileInterface {
 public:
  FileInterface(const char* path, void* handle, const FileHooks& hooks);
  virtual ~FileInterface();
  FileInterface(const FileInterface&) = delete;
  FileInterface& operator=(const FileInterface&) = delete;

  // Items read; 0 without a handle.
  virtual int Read(void* buffer, int itemSize, int itemCount);
  // 0 or -1 (also without a handle).
  virtual int Seek(int offset, int whence);
  // The offset, -1 without a handle.
  virtual int Tell();
  // The back end is read-only: 0 without a handle, else the back end's answer.
  virtual int Write(const void* buffer, int itemSize, int itemCount);
  virtual const char* GetName() const { return path_.c_str(); }
  virtual void* GetHandle() const { return handle_; }

  bool IsRange() const { return rangeFlag_ != 0; }
  const FileHooks& GetHooks() const { return hooks_; }
  // Closes the handle through the operations it was opened with; later calls do nothing.
  int CloseHandle();

 protected:
  std::string path_;
  void* handle_;
  int32_t rangeFlag_ = 0;
  FileHooks hooks_;
};

// A window (offset, size) of an open file: a package member.
class FileInterfaceRange : public FileInterface {
 public:
  FileInterfaceRange(const char* path, void* handle, const FileHooks& hooks, int32_t rangeOffset,
                     int32_t rangeSize);

  // Reads nothing at a negative position; never past the window.
  int Read(void* buffer, int itemSize, int itemCount) override;
  // A target past the window leaves the position at its end, a negative one at -1; both fail.
  int Seek(int offset, int whence) override;
  int Tell() override { return position_; }
  int Write(const void*, int, int) override { return 0; }

 private:
  int32_t rangeOffset_;
  int32_t rangeSize_;
  int32_t position_ = 0;
};

class Archive;

// Where a mounted package keeps a member.
struct Placement {
  bool inPackage = false;
  int32_t offset = 0;
  int32_t size = 0;
};

// A byte range of a file: a package stored inside a larger file.
struct FileRange {
  bool active = false;
  int32_t offset = 0;
  int32_t size = 0;
};

// The audio file system object; created by WuxNewFileSystem. Every operation holds the guard.
class FileSystemInterface {
 public:
  explicit FileSystemInterface(const FileHooks& hooks);
  virtual ~FileSystemInterface();
  FileSystemInterface(const FileSystemInterface&) = delete;
  FileSystemInterface& operator=(const FileSystemInterface&) = delete;

  // The file or null: from the archives or the disk, in the order the last mount asked for. A
  // name with a ".." component is refused, and so is an absolute name while a folder is pushed:
  // names stay inside the folder they are joined to.
  virtual FileInterface* OpenFile(const char* name, int mode);
  // Closes and destroys the file; -1 for null.
  virtual int CloseFile(FileInterface* file);
  // Replaces every mount with this package; 0 or -1.
  virtual int SetArchive(const char* path, bool lowerCase, bool ignorePaths, bool archivesFirst);
  // Mounts a package under its path as name (replacing a mount of that name); 0 or -1.
  virtual int AddArchive(const char* path, bool lowerCase, bool ignorePaths, bool archivesFirst);
  // Mounts a package stored at (rangeOffset, rangeSize) of a larger file; 0 or -1.
  virtual int AddArchiveRange(const char* path, int32_t rangeOffset, int32_t rangeSize, bool lowerCase,
                              bool ignorePaths, bool archivesFirst, const char* name);
  // Mounts a folder whose files are known by these names; 0 or -1.
  virtual int AddFolderArchive(const char* folder, int count, const char* const* names, bool ignorePaths,
                               bool archivesFirst);
  // Removes every mount of that name (ignoring ASCII case); 0 when one was removed, else -1.
  virtual int RemoveArchive(const char* name);
  // Prefixes later names with this path (plain concatenation); -1 for null.
  virtual int PushDirectory(const char* path);
  // The number of prefixes left, -1 when there was none.
  virtual int PopDirectory();

  // Replaces the back-end operations for files opened from now on.
  void SetFileHooks(const FileHooks& hooks);
  FileHooks GetFileHooks();
  int GetArchiveCount();

 protected:
  // Called with the guard held.
  virtual FileInterface* _OpenFile(const char* name, int mode);
  virtual FileInterface* _OpenArchiveFile(const char* name, const FileRange& range, int mode);
  virtual int _CloseFile(FileInterface* file);
  virtual int _RemoveArchive(const char* name);
  virtual int _AddArchive(const char* path, bool lowerCase, bool ignorePaths, bool archivesFirst,
                          const FileRange& range, const char* name);
  virtual int _AddFolderArchive(const char* folder, int count, const char* const* names, bool ignorePaths,
                                bool archivesFirst, const char* name);

 private:
  FileInterface* OpenFromArchives(const std::string& full, int mode);
  std::string Prefixed(const char* name) const;

  bool archivesFirst_ = false;
  std::list<std::string> directories_;
  std::vector<std::unique_ptr<Archive>> archives_;
  FileHooks hooks_;
  Mutex guard_;
};

// The process-wide file system, created with the POSIX back end on first use.
FileSystemInterface* WuxNewFileSystem();
// Destroys it; files still open stay usable and closable.
void DestroyFileSystem();

// Opens `path` through the operations as a window (offset, size) that must lie within the file;
// null otherwise. The file is positioned at the window's start.
FileInterface* OpenRangeFile(const FileHooks& hooks, const char* path, int mode, int32_t offset,
                             int32_t size);

}  // namespace wux
