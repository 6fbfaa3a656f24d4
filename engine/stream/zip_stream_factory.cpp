/*
 * Serves the root folder of one zip package by name. The package object is built first and Rescan
 * then indexes its root children, so a lookup goes from a name to an entry index and from there to
 * the package. The mutex keeps index_ and order_ in step for callers on several threads.
 */
#include "engine/stream/zip_stream_factory.h"

#include "engine/stream/name_match.h"
#include "engine/stream/zip_file_system.h"

namespace kovo::stream {

ZipStreamFactory::ZipStreamFactory(const String& path, const String& pattern)
    : path_(path),
      pattern_(pattern.Length() == 0 ? String("*") : pattern),
      package_(std::make_shared<ZipFileSystem>(path, ZipFileSystem::kDirectorySignature)) {
  Rescan();
}

ZipStreamFactory::~ZipStreamFactory() = default;

IStream* ZipStreamFactory::CreateStream(const String& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto found = index_.find(name);
  if (found == index_.end() || found->second == 0) return nullptr;
  return package_->OpenEntry(found->second);
}

void ZipStreamFactory::Rescan() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  index_.clear();
  order_.clear();
  const ZipFileSystem::Entry& root = package_->GetRoot();
  for (int32_t n = 0; n < root.childCount; ++n) {
    const ZipFileSystem::Entry& child = package_->GetChild(0, n);
    if (child.index < 0) continue;
    // Of several children with an equal name the first is kept, and order_ lists the name once.
    // Folders are indexed too; Exists filters them out with IsFile.
    if (index_.emplace(child.name, child.index).second) order_.push_back(child.name);
  }
}

std::vector<String> ZipStreamFactory::List(const String& pattern) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return ListByExtension(order_, pattern);
}

uint32_t ZipStreamFactory::GetCount() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return static_cast<uint32_t>(order_.size());
}
// Needs no lock, as path_ and pattern_ are set in the constructor and not changed afterwards.
String ZipStreamFactory::GetPath() { return path_; }
String ZipStreamFactory::GetPattern() { return pattern_; }

bool ZipStreamFactory::Exists(const String& name) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto found = index_.find(name);
  return found != index_.end() && package_->IsFile(found->second);
}

}  // namespace kovo::stream
