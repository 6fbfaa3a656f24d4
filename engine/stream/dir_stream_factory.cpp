/*
 * Two factories open streams by bare name, one over a folder on disk and one over a folder inside
 * a zip package. Each keeps index_ for look-ups and order_ for listing names in the order they
 * were found, both filled by Rescan, which the constructors run. CreateStream and Exists consult
 * only the index, so a file that appears later is unknown until the next Rescan.
 */
#include "engine/stream/dir_stream_factory.h"

#include <string>

#include "engine/stream/file_system.h"
#include "engine/stream/folder_file_stream.h"
#include "engine/stream/name_match.h"

namespace kovo::stream {
namespace {

// Room set aside up front to spare regrowth; a longer list still fits.
constexpr size_t kListReserve = 5000;

String PatternOrAll(const String& pattern) { return pattern.Length() == 0 ? String("*") : pattern; }

}  // namespace

DirStreamFactory::DirStreamFactory(const String& path, const String& pattern)
    : path_(path), root_(path), pattern_(PatternOrAll(pattern)) {
  // root_ needs the closing slash because names are appended to it directly: "data" becomes
  // "data/", and an empty path becomes "/". path_ stays as given for GetPath.
  if (root_.Length() == 0 || root_[root_.Length() - 1] != '/') root_.Append('/');
  rootText_ = root_.ToStdString();
  Rescan();
}

DirStreamFactory::~DirStreamFactory() = default;

IStream* DirStreamFactory::CreateStream(const String& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // An unknown name gives null without touching the disk.
  if (index_.find(name) == index_.end()) return nullptr;
  // The path is built as plain text with the name part lower-cased (as for every file the engine
  // opens by name): interning it would cost a pool look-up per open.
  return FolderFileStream::Create(rootText_, name.View());
}

void DirStreamFactory::Rescan() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const String& name : ListFiles(root_, String("*"))) {
    // Names are only added, so a file deleted since an earlier scan stays listed; insert reports a
    // known name as not new, which keeps order_ free of duplicates.
    if (index_.insert(name).second) order_.push_back(name);
  }
}

std::vector<String> DirStreamFactory::List(const String& pattern) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return ListByExtension(order_, pattern);
}

uint32_t DirStreamFactory::GetCount() { return static_cast<uint32_t>(order_.size()); }
String DirStreamFactory::GetPath() { return path_; }
String DirStreamFactory::GetPattern() { return pattern_; }

bool DirStreamFactory::Exists(const String& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return index_.find(name) != index_.end();
}

FileSystemDirStreamFactory::FileSystemDirStreamFactory(std::shared_ptr<ZipFileSystem> package, const String& path,
                                                       const String& pattern)
    : path_(path), package_(std::move(package)), pattern_(PatternOrAll(pattern)) {
  if (path_.Length() > 0 && path_[path_.Length() - 1] == '/') {
    // Cuts one closing slash: "data/" has length 5, so the first 4 characters, "data", remain.
    path_ = String(path_.c_str(), path_.c_str() + path_.Length() - 1);
  }
  if (package_ == nullptr) return;
  const ZipFileSystem::Entry& found = package_->FindPath(0, path);
  // A path that is missing or names a file leaves the index empty: Exists answers false and
  // CreateStream null.
  if (found.index < 0 || !found.folder) return;
  folder_ = found;
  Rescan();
}

FileSystemDirStreamFactory::~FileSystemDirStreamFactory() = default;

IStream* FileSystemDirStreamFactory::CreateStream(const String& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (folder_.index < 0 || package_ == nullptr) return nullptr;
  auto found = index_.find(name);
  if (found == index_.end()) return nullptr;
  return package_->OpenEntry(found->second.index);
}

void FileSystemDirStreamFactory::Rescan() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Unlike the disk factory, this one rebuilds from nothing, so the index holds just the children
  // found now.
  index_.clear();
  order_.clear();
  if (folder_.index < 0 || package_ == nullptr) return;
  for (int32_t n = 0; n < folder_.childCount; ++n) {
    const ZipFileSystem::Entry& child = package_->GetChild(folder_.index, n);
    if (child.index < 0) continue;
    // For a repeated name the later child replaces the entry, but the name keeps its first place:
    // children a, b, a list as a, b, and a opens the third.
    auto [it, added] = index_.insert_or_assign(child.name, child);
    if (added) order_.push_back(child.name);
  }
}

std::vector<String> FileSystemDirStreamFactory::List(const String& pattern) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<String> names;
  names.reserve(kListReserve);
  const bool all = IsMatchAllPattern(pattern);
  for (const String& name : order_) {
    const std::string_view text = name.View();
    // A name without a dot is compared whole, so "readme" is listed for the pattern "README".
    // Apart from a match-all pattern, the pattern is compared as plain text, ignoring case.
    const std::string_view extension = text.find('.') == std::string_view::npos ? text : ExtensionOf(text);
    if (all || EqualsNoCase(extension, pattern.View())) names.push_back(name);
  }
  return names;
}

uint32_t FileSystemDirStreamFactory::GetCount() { return static_cast<uint32_t>(order_.size()); }
String FileSystemDirStreamFactory::GetPath() { return path_; }
String FileSystemDirStreamFactory::GetPattern() { return pattern_; }

bool FileSystemDirStreamFactory::Exists(const String& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return index_.find(name) != index_.end();
}

}  // namespace kovo::stream
