/*
 * Mounts data folders and their packages with the stream manager, and loads files through those
 * mounts. Mount registers the package before the folder, OpenFile asks the registered packages
 * before the general search, and LoadFile builds on OpenFile. The path getters work apart from the
 * mounts: they probe the disk for downloaded copies and fall back to bundled paths. Missing names
 * go through one process-wide set guarded by a mutex, so repeated requests do not flood the log.
 */
#include "engine/ext/data_paths.h"

#include <algorithm>

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/engine_utils.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/refused_file.h"
#include "engine/stream/file_stream.h"
#include "engine/stream/file_system.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/zip_file_system.h"

namespace kovo {
namespace {

constexpr const char* kMenuFolder = "data/ui/menus/";
constexpr const char* kDataLibraryFolder = "data/datalibs/";
constexpr const char* kTextFolder = "data/text/";
// Has no trailing slash because the package suffix is appended directly, giving "data/text.dcmp".
constexpr const char* kTextPackageBase = "data/text";
// This one table stands for the whole downloaded text folder: GetTextSourcePath tests no other
// file in it.
constexpr const char* kTextMarkerTable = "texts_en";

DataPaths* g_instance = nullptr;

// Names already reported missing: each is logged once per process, however often it is mounted.
std::mutex g_reportedMutex;
std::set<std::string> g_reported;

// The name alone is the key, so a name reported as a folder is not reported again as a file. The
// lock ends before logging, and of several threads only the one whose insert succeeds writes the
// line.
void ReportMissingOnce(const char* what, const String& name) {
  {
    std::lock_guard<std::mutex> lock(g_reportedMutex);
    if (!g_reported.insert(name.ToStdString()).second) return;
  }
  log::Warning("%s not found: %s", what, name.c_str());
}

// A data file the game cannot use is said once, at the default level.
void ReportRefusedOnce(const String& name, const std::string& why) { log::RefuseDataFile(name.c_str(), "%s", why.c_str()); }

bool CanOpenForReading(const std::string& path) {
  stream::FileStream file(String(path), stream::FileStream::kModeRead, stream::FileStream::kPathAsGiven);
  file.Open();
  const bool open = file.IsOpen();
  if (open) file.Close();
  return open;
}

// Callers append "data/..." with no separator between. Without a platform path the empty string
// makes their lookups relative.
std::string CachesFolder() {
  const char* caches = GetPlatformCachesPath();
  return caches != nullptr ? caches : "";
}

String PackagePathOf(const String& folder) {
  String path = folder;
  path.Append(DataPaths::kPackageSuffix);
  return path;
}

}  // namespace

DataPaths::DataPaths() { g_instance = this; }

DataPaths::~DataPaths() {
  if (g_instance == this) g_instance = nullptr;
}

DataPaths* DataPaths::Get() { return g_instance; }

void DataPaths::MountDefaults() {
  Mount("cfg", "*", kEnd);
  Mount("data", "*", kEnd);
}

// With kEnd the package is searched before the folder. With kFront each mount goes ahead of the
// last, so the folder ends up before its package, and of "a|b" the pattern b comes first.
bool DataPaths::Mount(const String& folder, const String& patterns, int mode) {
  if (!MountPackage(folder, ".", patterns, mode)) return false;
  const bool folderExists = stream::DirectoryExists(folder);
  if (!folderExists && !stream::FileExists(PackagePathOf(folder))) {
    ReportMissingOnce("data folder", folder);
  }
  // MountFolder would report a missing folder, so it is skipped when only the package exists.
  if (folderExists) MountFolder(folder, patterns, mode);
  return true;
}

bool DataPaths::MountPackage(const String& folder, const String& subPath, const String& patterns, int mode) {
  // Shared ownership lets one package object serve its registration and a mount for each pattern.
  auto package = std::make_shared<stream::ZipFileSystem>(PackagePathOf(folder),
                                                         stream::ZipFileSystem::kDirectorySignature);
  stream::StreamMgr& manager = stream::StreamMgr::GetInstance();
  manager.AddPackage(package);
  for (const String& pattern : SplitString(patterns.View(), kPatternSeparators)) {
    if (mode == kFront) {
      manager.MountInFront(package, subPath, pattern);
    } else {
      manager.MountIn(package, subPath, pattern);
    }
  }
  return true;
}

bool DataPaths::MountFolder(const String& folder, const String& patterns, int mode) {
  // A remote folder ("host://folder") is not on this disk: its factory answers for it.
  const bool remote = folder.View().find("://") != std::string_view::npos;
  if (!remote && !stream::DirectoryExists(folder)) {
    ReportMissingOnce("data folder", folder);
    return true;
  }
  stream::StreamMgr& manager = stream::StreamMgr::GetInstance();
  for (const String& pattern : SplitString(patterns.View(), kPatternSeparators)) {
    if (mode == kFront) {
      manager.MountFront(folder, pattern);
    } else {
      manager.Mount(folder, pattern);
    }
  }
  return true;
}

stream::IStream* DataPaths::OpenFile(const String& name) {
  stream::StreamMgr& manager = stream::StreamMgr::GetInstance();
  // A file in a registered package wins here even over a folder mounted with kFront.
  if (stream::IStream* stream = manager.OpenInPackages(name)) return stream;
  return manager.Open(name);
}

char* DataPaths::LoadFile(const String& name, uint32_t* size, uint32_t maxBytes) {
  // Cleared first so that every early return and failure leaves a size of 0; the real length is
  // stored only on success.
  if (size != nullptr) *size = 0;
  std::unique_ptr<stream::IStream> file(OpenFile(name));
  if (file == nullptr) {
    ReportMissingOnce("data file", name);
    return nullptr;
  }
  file->Open();
  // A file found but not opened (no plain file, unreadable) was said by its stream.
  if (!file->IsOpen()) return nullptr;
  const uint32_t length = file->GetSize();
  char* data = nullptr;
  // The caller can lower the limit but not raise it past kMaxLoadSize. With maxBytes 1000, a
  // 1500-byte file is refused before any memory is taken.
  const uint32_t bound = std::min(maxBytes, kMaxLoadSize);
  if (length > 0 && length <= bound) {
    // The length is widened before adding the extra byte, so the sum cannot wrap at 32 bits.
    data = static_cast<char*>(Alloc(static_cast<uint64_t>(length) + 1));
    if (data != nullptr && file->Read(data, length) != static_cast<int32_t>(length)) {
      ReportRefusedOnce(name, "could not be read whole");
      Free(data);
      data = nullptr;
    }
  } else if (length == 0) {
    ReportRefusedOnce(name, "is empty");
  } else if (length > bound) {
    ReportRefusedOnce(name, "is larger than it can be (" + std::to_string(length) + " bytes, at most " +
                                std::to_string(bound) + ")");
  }
  if (file->IsOpen()) file->Close();
  if (data != nullptr && size != nullptr) *size = length;
  return data;
}

std::string DataPaths::GetMenuPath(const char* fileName) const {
  return std::string(kMenuFolder) + (fileName != nullptr ? fileName : "");
}

// The downloaded copy is looked up in lower case, but the bundled path keeps the given spelling:
// "Core" tries "data/datalibs/core" under the caches folder, then returns "data/datalibs/Core".
// The bundled path is not tested for existence.
std::string DataPaths::GetDataLibraryPath(const char* libraryName) const {
  const std::string name = libraryName != nullptr ? libraryName : "";
  std::string lower = name;
  // Changes ASCII letters only, so the result does not depend on the locale.
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const std::string downloaded = CachesFolder() + kDataLibraryFolder + lower;
  if (CanOpenForReading(downloaded)) return downloaded;
  return std::string(kDataLibraryFolder) + name;
}

// The result is either a folder ending in a slash or the path of a package file, so callers must
// handle both forms.
std::string DataPaths::GetTextSourcePath() const {
  const std::string downloaded = CachesFolder() + kTextFolder;
  if (CanOpenForReading(downloaded + kTextMarkerTable)) return downloaded;
  const std::string package = std::string(kTextPackageBase) + kPackageSuffix;
  if (CanOpenForReading(package)) return package;
  return kTextFolder;
}

}  // namespace kovo
