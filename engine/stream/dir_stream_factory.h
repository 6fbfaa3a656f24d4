#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/stream/stream.h"
#include "engine/stream/zip_file_system.h"

namespace kovo::stream {

// The files directly in one folder of the device file system; each opens as a FolderFileStream.
class DirStreamFactory : public IStreamFactory {
 public:
  // Scans the folder once; an empty pattern is kept as "*".
  DirStreamFactory(const String& path, const String& pattern);
  ~DirStreamFactory() override;

  IStream* CreateStream(const String& name) override;
  // Adds the folder's current files to the index; names of removed files stay.
  void Rescan() override;
  std::vector<String> List(const String& pattern) override;
  uint32_t GetCount() override;
  String GetPath() override;
  String GetPattern() override;
  bool Exists(const String& name) override;

 private:
  String path_;
  String root_;  // path_ ending with "/"
  std::string rootText_;  // root_ as plain text
  String pattern_;
  std::unordered_set<String> index_;
  std::vector<String> order_;  // index_ in the order the names were found
  std::recursive_mutex mutex_;
};

// The direct children (files and sub-folders) of one folder inside a zip package.
class FileSystemDirStreamFactory : public IStreamFactory {
 public:
  // path "." names the package's root; a path that is not a folder gives an empty factory.
  FileSystemDirStreamFactory(std::shared_ptr<ZipFileSystem> package, const String& path, const String& pattern);
  ~FileSystemDirStreamFactory() override;

  IStream* CreateStream(const String& name) override;
  void Rescan() override;
  std::vector<String> List(const String& pattern) override;
  uint32_t GetCount() override;
  String GetPath() override;
  String GetPattern() override;
  // True for files and sub-folders alike.
  bool Exists(const String& name) override;

 private:
  String path_;
  ZipFileSystem::Entry folder_;
  std::shared_ptr<ZipFileSystem> package_;
  String pattern_;
  std::unordered_map<String, ZipFileSystem::Entry> index_;
  std::vector<String> order_;
  std::recursive_mutex mutex_;
};

}  // namespace kovo::stream
