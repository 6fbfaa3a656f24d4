#include "promo/popup_unzip.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace PopUpsLib {

namespace {

constexpr size_t kCopyChunk = 4096;

bool Fail(std::string* reason, const std::string& why) {
  if (reason != nullptr) *reason = why;
  std::printf("PopUpsLib: %s\n", why.c_str());
  return false;
}

bool MakeDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// Absolute names and ".." segments would leave the destination.
bool StaysInside(const std::string& name) {
  if (name.empty() || name[0] == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    const size_t end = name.find('/', start);
    const std::string segment = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (segment == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

}  // namespace

bool RemoveTree(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  nftw(path.c_str(), &RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
  return lstat(path.c_str(), &info) != 0;
}

bool Unzip(const std::string& zipPath, const std::string& folderIn, std::string* reason) {
  std::string folder = folderIn;
  if (folder.empty() || folder.back() != '/') folder += '/';
  unzFile zip = unzOpen64(zipPath.c_str());
  if (zip == nullptr) return Fail(reason, "cannot open the zip " + zipPath);
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK || unzGoToFirstFile(zip) != UNZ_OK) {
    unzClose(zip);
    return Fail(reason, "the zip has no entry: " + zipPath);
  }
  if (global.number_entry > kMaxEntries) {
    unzClose(zip);
    return Fail(reason, "the zip has more than " + std::to_string(kMaxEntries) + " entries");
  }
  if (!MakeDirectories(folder.substr(0, folder.size() - 1))) {
    unzClose(zip);
    return Fail(reason, "cannot create " + folder);
  }
  uint64_t unpacked = 0;
  uint64_t entries = 0;
  std::vector<char> nameBuffer(kMaxEntryNameBytes + 1);
  std::vector<char> chunk(kCopyChunk);
  bool ok = true;
  do {
    if (++entries > kMaxEntries) {
      ok = Fail(reason, "the zip has more than " + std::to_string(kMaxEntries) + " entries");
      break;
    }
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nameBuffer.data(), nameBuffer.size(), nullptr, 0, nullptr, 0) != UNZ_OK) {
      ok = Fail(reason, "cannot read an entry of the zip");
      break;
    }
    if (info.size_filename > kMaxEntryNameBytes) {
      ok = Fail(reason, "an entry name is longer than " + std::to_string(kMaxEntryNameBytes) + " bytes");
      break;
    }
    std::string name(nameBuffer.data(), info.size_filename);
    if (name.find('\0') != std::string::npos) {
      ok = Fail(reason, "an entry name holds a zero byte");
      break;
    }
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    if (!StaysInside(name)) {
      std::printf("PopUpsLib: skipped the entry %s, which would leave the asset folder\n", name.c_str());
      continue;
    }
    if (name.back() == '/') {
      MakeDirectories(folder + name.substr(0, name.size() - 1));
      continue;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
      ok = Fail(reason, "cannot open the entry " + name);
      break;
    }
    // Files whose folders the zip does not list get them, as the unzip tool does.
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) MakeDirectories(folder + name.substr(0, slash));
    std::FILE* out = std::fopen((folder + name).c_str(), "wb");
    int count = 0;
    while ((count = unzReadCurrentFile(zip, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0) {
      unpacked += static_cast<uint64_t>(count);
      if (unpacked > kMaxUnpackedBytes) break;
      if (out != nullptr) std::fwrite(chunk.data(), 1, static_cast<size_t>(count), out);
    }
    if (out != nullptr && std::fclose(out) != 0) count = -1;
    const int closed = unzCloseCurrentFile(zip);
    if (unpacked > kMaxUnpackedBytes) {
      ok = Fail(reason, "the zip unpacks to more than " + std::to_string(kMaxUnpackedBytes) + " bytes");
      break;
    }
    if (count < 0 || closed != UNZ_OK) {
      ok = Fail(reason, "cannot unpack the entry " + name);
      break;
    }
  } while (unzGoToNextFile(zip) == UNZ_OK);
  unzClose(zip);
  return ok;
}

bool InstallAsset(const std::string& workingFolder, const std::string& name, const std::string& zipBytes,
                  std::string* reason) {
  if (zipBytes.empty()) return Fail(reason, "the asset " + name + " came empty");
  if (zipBytes.size() > kMaxZipBytes) return Fail(reason, "the asset " + name + " is larger than 32 MiB");
  const std::string zipPath = workingFolder + name + ".zip";
  const std::string fresh = workingFolder + "." + name + ".new";
  const std::string old = workingFolder + "." + name + ".old";
  const std::string target = workingFolder + name;
  RemoveTree(fresh);
  RemoveTree(old);
  std::FILE* file = std::fopen(zipPath.c_str(), "wb");
  if (file == nullptr) return Fail(reason, "cannot write " + zipPath);
  const bool written = std::fwrite(zipBytes.data(), 1, zipBytes.size(), file) == zipBytes.size();
  if (std::fclose(file) != 0 || !written) {
    ::remove(zipPath.c_str());
    return Fail(reason, "cannot write " + zipPath);
  }
  const bool unpacked = Unzip(zipPath, fresh, reason);
  ::remove(zipPath.c_str());
  if (!unpacked) {
    RemoveTree(fresh);
    return false;
  }
  if (!FileExists(fresh + "/index.html")) {
    RemoveTree(fresh);
    return Fail(reason, "the asset " + name + " has no index.html");
  }
  const bool hadOld = FolderExists(target);
  if (hadOld && ::rename(target.c_str(), old.c_str()) != 0) {
    RemoveTree(fresh);
    return Fail(reason, "cannot move the old " + target + " aside: " + std::strerror(errno));
  }
  if (::rename(fresh.c_str(), target.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    if (hadOld) ::rename(old.c_str(), target.c_str());
    RemoveTree(fresh);
    return Fail(reason, "cannot swap in " + target + ": " + why);
  }
  if (hadOld) RemoveTree(old);
  return true;
}

}  // namespace PopUpsLib
