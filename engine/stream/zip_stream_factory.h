#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/stream/stream.h"

namespace kovo::stream {

class ZipFileSystem;

// The files of a zip package's root folder, for a package mounted by its path. Files in its
// sub-folders are reached by mounting those folders inside the package.
class ZipStreamFactory : public IStreamFactory {
 public:
  KOVO_TYPE(ZipStreamFactory, IStreamFactory)

  // Reads the package's directory; an empty pattern is kept as "*".
  ZipStreamFactory(const String& path, const String& pattern);
  ~ZipStreamFactory() override;

  IStream* CreateStream(const String& name) override;
  void Rescan() override;
  std::vector<String> List(const String& pattern) override;
  uint32_t GetCount() override;
  String GetPath() override;
  String GetPattern() override;
  // The name is a file of the root folder.
  bool Exists(const String& name) override;

  const std::shared_ptr<ZipFileSystem>& GetPackage() const { return package_; }

 private:
  String path_;
  String pattern_;
  std::shared_ptr<ZipFileSystem> package_;
  std::unordered_map<String, int32_t> index_;
  std::vector<String> order_;
  std::recursive_mutex mutex_;
};

}  // namespace kovo::stream
