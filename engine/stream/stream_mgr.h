#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/stream/stream.h"

namespace kovo::stream {

class ZipFileSystem;

// Makes the factory of a remote folder ("host://folder" mounts) from the host folder and the
// pattern; installed by the remote file cache. Without one such mounts give no factory.
using RemoteFactoryCreator = std::shared_ptr<IStreamFactory> (*)(const String& hostFolder, const String& pattern);
void SetRemoteFactoryCreator(RemoteFactoryCreator creator);
// The creator installed now, or null.
RemoteFactoryCreator GetRemoteFactoryCreator();

// The factory for a mount path: a folder, a zip package (".zip"/".kpk" in the path), a library
// archive, or a remote folder ("://"); null when the path names nothing.
std::shared_ptr<IStreamFactory> CreateStreamFactory(const String& path, const String& pattern);
// The factory for a path inside a package: a folder, or a library archive; null for a nested
// ".zip" and for a path the package does not hold.
std::shared_ptr<IStreamFactory> CreateStreamFactory(const std::shared_ptr<ZipFileSystem>& package,
                                                    const String& path, const String& pattern);

// The process-wide registry through which every data file is opened by name: the mounted
// factories (asked front to back), the registered zip packages (searched by bare name at any
// depth) and the enciphered variants tried when a name is not found as it is.
class StreamMgr {
 public:
  static StreamMgr& GetInstance();
  static void DestroyInstance();

  std::shared_ptr<IStreamFactory> Mount(const String& path, const String& pattern);
  std::shared_ptr<IStreamFactory> MountFront(const String& path, const String& pattern);
  std::shared_ptr<IStreamFactory> MountIn(const std::shared_ptr<ZipFileSystem>& package, const String& path,
                                          const String& pattern);
  std::shared_ptr<IStreamFactory> MountInFront(const std::shared_ptr<ZipFileSystem>& package, const String& path,
                                               const String& pattern);
  // Removes the first mount of that very factory; false when it is not mounted.
  bool Unmount(const std::shared_ptr<IStreamFactory>& factory);
  void UnmountAll();
  void RescanAll();

  // A new, unopened stream owned by the caller, or null.
  IStream* Open(const String& name);
  bool Exists(const String& name);
  // Every mounted factory's List(pattern), in mount order; duplicates kept.
  std::vector<String> List(const String& pattern);

  // Registers a package for OpenInPackages; the same object is kept once.
  void AddPackage(const std::shared_ptr<ZipFileSystem>& package);
  // The first file of that bare name (no folder part) anywhere in the registered packages.
  IStream* OpenInPackages(const String& name);
  bool ExistsInPackages(const String& name);

  // Adds an enciphered variant: a name not found as it is is tried as name + suffix (for names
  // with the given extension, or any name without one) and read through the key.
  void AddEncipheredVariant(const String& key, const String& suffix, const String& extension);

  StreamMgr(const StreamMgr&) = delete;
  StreamMgr& operator=(const StreamMgr&) = delete;

 private:
  struct MountRecord {
    std::shared_ptr<ZipFileSystem> package;
    std::shared_ptr<IStreamFactory> factory;
  };
  struct Variant {
    String key;
    String suffix;
    String extension;
  };

  StreamMgr();
  ~StreamMgr();
  std::shared_ptr<IStreamFactory> AddMount(MountRecord record, bool front);
  IStream* CreateFromMounts(const String& name);
  bool ExistsInMounts(const String& name);
  // The first file entry of the name in the packages: package and entry index, or false.
  bool FindInPackages(const String& name, std::shared_ptr<ZipFileSystem>* package, int32_t* index);

  // Guards all three lists; held while factories are called (manager first, then factory).
  std::recursive_mutex mutex_;
  std::vector<MountRecord> mounts_;
  std::vector<Variant> variants_;
  std::vector<std::shared_ptr<ZipFileSystem>> packages_;
};

}  // namespace kovo::stream
