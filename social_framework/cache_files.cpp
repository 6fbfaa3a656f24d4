/*
 * Stores a cache entry as a data file plus a companion holding its etag as one JSON line, and
 * reads both back. Writes go through ReplaceCacheFile, which fills a temporary file in the
 * target's folder, flushes it and renames it over the target, so a reader finds the old content or
 * the new. File operations answer 0 or a code from the constants below, while a tag that cannot be
 * read comes back empty.
 */
#include "social_framework/cache_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "libs/zkwebtools/json.h"
#include "social_framework/file_system.h"

namespace socialframework {
namespace {

constexpr int32_t kCannotOpen = 13002;
constexpr int32_t kCannotReadOrWrite = 13004;
constexpr int32_t kCannotDelete = 12004;
constexpr char kTemporaryPrefix[] = ".";
constexpr char kTemporarySuffix[] = ".tmp";
constexpr size_t kReadPiece = 64 * 1024;
// A companion holds one short line; anything longer is not one of ours.
constexpr uint64_t kMaxMetadataBytes = 64 * 1024;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The pattern of a temporary file beside the target: the target's name with a leading ".", six
// characters that make it unique and ".tmp".
std::string TemporaryPatternFor(const std::string& path) {
  // For "/c/abc" the pattern is "/c/.abc.XXXXXX.tmp"; staying in the target's folder keeps the
  // later rename on one file system.
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, nameStart) + kTemporaryPrefix + path.substr(nameStart) + ".XXXXXX" + kTemporarySuffix;
}

bool WriteAll(int fd, const uint8_t* bytes, uint64_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    // A signal may interrupt the call before a byte is written, so it is repeated; a short write
    // just continues with the rest.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<uint64_t>(written);
  }
  return true;
}

}  // namespace

// The key becomes a file name, so separators are refused. A leading "." is reserved for temporary
// files, and a key containing the metadata suffix could pass for another key's companion.
bool IsSafeCacheKey(const std::string& key) {
  if (key.empty() || key.size() > kMaxKeyBytes || key.front() == '.') return false;
  if (key.find("..") != std::string::npos || key.find(kMetadataSuffix) != std::string::npos) return false;
  for (const char c : key) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative without the cast and fail
    // the control-character test.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

bool IsTemporaryCacheFile(const std::string& name) {
  return name.size() > 1 && name.front() == kTemporaryPrefix[0] && EndsWith(name, kTemporarySuffix);
}

bool IsRegularCacheFile(const std::string& path) {
  struct stat info;
  return ::stat(NormalizePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ParseMetadataEtag(const std::string& text) {
  const std::string line = text.substr(0, text.find('\n'));
  zkwebtools::JsonReader reader;
  if (reader.parse(line) != 0 || !reader.IsValid()) return std::string();
  std::string etag;
  if (reader["Etag"].read(etag) != 0) return std::string();
  return etag;
}

std::string FormatMetadata(const std::string& etag) {
  zkwebtools::JsonWriter writer;
  writer.insert<std::string>("Etag", etag);
  std::string text = writer.ToString();
  if (text.empty() || text.back() != '\n') text.push_back('\n');
  return text;
}

int32_t ReadCacheFile(const std::string& path, uint64_t maxBytes, CacheData& data) {
  FILE* file = std::fopen(NormalizePath(path).c_str(), "rb");
  if (file == nullptr) return kCannotOpen;
  // Read to the end rather than by a size asked first: the file may change meanwhile.
  uint8_t* bytes = nullptr;
  uint64_t size = 0;
  uint64_t capacity = 0;
  int32_t code = 0;
  for (;;) {
    // Each pass needs room for a full piece: after 65536 bytes the first block is full, so it
    // doubles to 131072.
    if (capacity - size < kReadPiece) {
      const uint64_t grown = capacity == 0 ? kReadPiece : capacity * 2;
      uint8_t* larger = static_cast<uint8_t*>(std::realloc(bytes, grown));
      if (larger == nullptr) {
        code = kCannotReadOrWrite;
        break;
      }
      bytes = larger;
      capacity = grown;
    }
    const size_t got = std::fread(bytes + size, 1, kReadPiece, file);
    size += got;
    if (size > maxBytes) {
      code = kCannotReadOrWrite;
      break;
    }
    // A short fread means the end or an error; ferror tells them apart.
    if (got < kReadPiece) {
      if (std::ferror(file)) code = kCannotReadOrWrite;
      break;
    }
  }
  std::fclose(file);
  // An empty file succeeds with null bytes and size 0; on failure the caller's data stays
  // untouched.
  if (code != 0 || size == 0) {
    std::free(bytes);
    bytes = nullptr;
  }
  if (code != 0) return code;
  data.Adopt(bytes, size);
  return 0;
}

std::string ReadCacheEtag(const std::string& dataPath) {
  CacheData text;
  if (ReadCacheFile(dataPath + kMetadataSuffix, kMaxMetadataBytes, text) != 0 || !text.HasBytes()) {
    return std::string();
  }
  return ParseMetadataEtag(std::string(reinterpret_cast<const char*>(text.bytes), text.size));
}

int32_t ReplaceCacheFile(const std::string& path, const void* bytes, uint64_t size) {
  const std::string target = NormalizePath(path);
  // Created new under a unique name (never an existing file, nor a link planted beside the target).
  std::string temporary = TemporaryPatternFor(target);
  int fd;
  do {
    // The six X are replaced in place, so temporary then holds the created name; the suffix length
    // passed is 4, without the terminator.
    fd = ::mkostemps(temporary.data(), static_cast<int>(sizeof kTemporarySuffix - 1), O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kCannotOpen;
  bool ok = bytes == nullptr || WriteAll(fd, static_cast<const uint8_t*>(bytes), size);
  // The calls stand left of ok so that fsync and close run even after a failed write; otherwise
  // the descriptor would leak.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) {
    std::remove(temporary.c_str());
    return kCannotReadOrWrite;
  }
  return 0;
}

int32_t WriteCacheEntry(const std::string& dataPath, const CacheData& data) {
  const std::string metadataPath = dataPath + kMetadataSuffix;
  // The old tag must never stand beside new bytes, nor beside bytes that are half replaced.
  RemoveFile(metadataPath);
  const int32_t code = ReplaceCacheFile(dataPath, data.bytes, data.HasBytes() ? data.size : 0);
  if (code != 0) return code;
  const std::string metadata = FormatMetadata(data.etag);
  // A failure here is not reported: the data stays readable and its tag reads as empty.
  ReplaceCacheFile(metadataPath, metadata.data(), metadata.size());
  return 0;
}

int32_t RemoveCacheEntry(const std::string& dataPath) {
  // The data file alone decides the result; removal of the companion is attempted either way.
  const bool removed = RemoveFile(dataPath);
  RemoveFile(dataPath + kMetadataSuffix);
  return removed ? 0 : kCannotDelete;
}

}  // namespace socialframework
