/*
 * Provides clock readings, random identifiers, digests, zlib packing, number text and file access
 * as free functions in the Utils and Fs namespaces. The state they share here is three mutexes:
 * one for drawing identifier bytes, one for turning numbers into text and one for file-system
 * work. No set-up call is needed and no order of calls is required. Expected failures come back as
 * false or an empty result, so a caller has to check the answer before using the output.
 */
#include "libs/zkotv3/src/utils.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>

#include "libs/zkotv3/src/messages.h"
#include "libs/zkotv3/src/porting.h"
#include "host/regular_file.h"

namespace zkotv3 {
namespace {

constexpr size_t kChunk = 4096;
constexpr int kRenameAttempts = 5;

std::mutex g_uuidLock;
// Not recursive: code that holds it must not call another Fs helper that takes it, or the thread
// blocks on itself.
std::mutex g_fsLock;

// Fills the buffer from the system's entropy; getrandom blocks only before the pool is first ready.
bool DrawEntropy(uint8_t* bytes, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    const ssize_t got = ::getrandom(bytes + filled, size - filled, 0);
    // A signal can interrupt the wait before any byte arrives; that is no failure, so the same
    // request is repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    filled += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

namespace Utils {

// The boot clock: it keeps counting while the device sleeps and restarts at a reboot, so a saved
// reading tells a clock set forward from a suspended device.
double GetMonotonicSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int64_t GetUtcSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

int64_t GetLocalSeconds() {
  const time_t now = std::time(nullptr);
  tm local{};
  ::localtime_r(&now, &local);
  // The offset is in seconds east of UTC with daylight saving included: at UTC+2 the result is
  // 7200 more than GetUtcSeconds.
  return static_cast<int64_t>(now) + local.tm_gmtoff;
}

std::string GenerateUUID() {
  uint8_t bytes[16] = {};
  {
    std::lock_guard<std::mutex> lock(g_uuidLock);
    if (!DrawEntropy(bytes, sizeof(bytes))) {
      // No entropy source at all: the clocks keep identifiers of this process apart at least.
      const uint64_t mixed = static_cast<uint64_t>(GetMonotonicSeconds() * 1e9) ^ static_cast<uint64_t>(::getpid());
      // Overwrites all sixteen bytes, including those a partly successful draw has filled. The
      // shift starts again after eight bytes, because mixed holds only 64 bits.
      for (size_t i = 0; i < sizeof(bytes); ++i) bytes[i] = static_cast<uint8_t>(mixed >> ((i % 8) * 8));
    }
  }
  // The top four bits become 0100 for version 4 and, in byte 8, the top two become 10 for the
  // variant. A drawn 0xFF turns into 0x4F here and into 0xBF there.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (size_t i = 0; i < sizeof(bytes); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text;
}

std::string Sha1Hex(const std::string& text) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  ::SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * SHA_DIGEST_LENGTH);
  for (unsigned char byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0F];
  }
  return hex;
}

bool ParseUnsigned(const std::string& text, uint32_t& out) {
  if (text.empty()) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so value is at most 4294967295 before the next multiplication and
    // cannot overflow 64 bits. 4294967295 is accepted, 4294967296 is refused, and leading zeros
    // are harmless: 007 gives 7.
    if (value > UINT32_MAX) return false;
  }
  out = static_cast<uint32_t>(value);
  return true;
}

bool Compress(const std::vector<uint8_t>& input, std::vector<uint8_t>& output, int level) {
  if (input.empty()) return false;
  z_stream stream{};
  if (::deflateInit(&stream, level) != Z_OK) {
    Log(msg::kUtilsZlibMemory);
    return false;
  }
  // Emptied before the input is read, so input and output must be different vectors.
  output.clear();
  uint8_t chunk[kChunk];
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  int result;
  do {
    stream.next_out = chunk;
    stream.avail_out = kChunk;
    // The whole input is handed over at once, so Z_FINISH is right from the first call; Z_OK then
    // means only that the piece was too small for the rest. A result of 10000 bytes comes out as
    // 4096, 4096 and 1808.
    result = ::deflate(&stream, Z_FINISH);
    output.insert(output.end(), chunk, chunk + (kChunk - stream.avail_out));
  } while (result == Z_OK || (result == Z_BUF_ERROR && stream.avail_out == 0));
  ::deflateEnd(&stream);
  // Checked after deflateEnd so that zlib's memory is released on failure too; the pieces gathered
  // so far are dropped, as a partial stream is of no use.
  if (result != Z_STREAM_END) {
    Log(msg::kUtilsZlibStream);
    output.clear();
    return false;
  }
  return true;
}

bool Decompress(const std::vector<uint8_t>& input, std::vector<uint8_t>& output, size_t maxOutput, bool* overLimit) {
  if (overLimit != nullptr) *overLimit = false;
  if (input.empty()) return false;
  z_stream stream{};
  if (::inflateInit(&stream) != Z_OK) {
    Log(msg::kUtilsZlibMemory);
    return false;
  }
  output.clear();
  uint8_t chunk[kChunk];
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  int result;
  do {
    stream.next_out = chunk;
    stream.avail_out = kChunk;
    result = ::inflate(&stream, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) break;
    const size_t produced = kChunk - stream.avail_out;
    // The output never exceeds maxOutput, so the subtraction cannot wrap, while a sum could with
    // the SIZE_MAX default. With a limit of 5000, the first 4096 bytes leave room for 904; a
    // second piece of 905 is refused before it is appended.
    if (produced > maxOutput - output.size()) {
      if (overLimit != nullptr) *overLimit = true;
      // Any code other than Z_STREAM_END leads to the shared failure path below; overLimit is what
      // tells this case from a damaged stream.
      result = Z_MEM_ERROR;
      break;
    }
    output.insert(output.end(), chunk, chunk + produced);
    // A stream that stops before its end with all input used is cut short.
    if (result == Z_OK && stream.avail_in == 0 && produced == 0) {
      result = Z_BUF_ERROR;
      break;
    }
  } while (result != Z_STREAM_END);
  ::inflateEnd(&stream);
  if (result != Z_STREAM_END) {
    Log(msg::kUtilsZlibStream + toString(result));
    output.clear();
    return false;
  }
  return true;
}

std::mutex& ConversionLock() {
  // Built on first use, which the language makes thread-safe, so conversions also work during
  // static initialisation.
  static std::mutex lock;
  return lock;
}

std::string toString(long long value) {
  std::lock_guard<std::mutex> lock(ConversionLock());
  return std::to_string(value);
}
std::string toString(unsigned long long value) {
  std::lock_guard<std::mutex> lock(ConversionLock());
  return std::to_string(value);
}
// Takes no lock itself: the wider overload locks the same non-recursive mutex, and a second lock
// here would deadlock.
std::string toString(int value) { return toString(static_cast<long long>(value)); }
std::string toString(unsigned value) { return toString(static_cast<unsigned long long>(value)); }

}  // namespace Utils

namespace Fs {
namespace {

// The caller must hold g_fsLock. Any stat failure, such as a denied folder, counts the same as a
// missing path.
bool StatPath(const std::string& path, struct stat& status) { return ::stat(path.c_str(), &status) == 0; }

}  // namespace

bool Exists(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_fsLock);
  struct stat status {};
  return StatPath(path, status);
}

bool IsEmptyFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_fsLock);
  struct stat status {};
  // A missing path gives false here and in IsNonEmptyFile, so neither is the negation of the
  // other.
  return StatPath(path, status) && status.st_size == 0;
}

bool IsNonEmptyFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_fsLock);
  struct stat status {};
  return StatPath(path, status) && status.st_size > 0;
}

std::string ReadFile(const std::string& path, int64_t maxBytes) {
  std::lock_guard<std::mutex> lock(g_fsLock);
  std::string content;
  kovo::host::RegularFileError error;
  if (!kovo::host::ReadRegularFile(path.c_str(), maxBytes, &content, &error)) {
    if (kovo::host::IsFirstRefusal(path, error)) {
      std::fprintf(stderr, "zkotv3: %s %s\n", path.c_str(), kovo::host::DescribeRefusal(error).c_str());
    }
    // A refused or unreadable file looks the same to the caller as one without content.
    return std::string();
  }
  return content;
}

bool MakeDir(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_fsLock);
  // Creates the last path component only, so the parent must exist; a folder that is already there
  // gives false. The process umask can narrow the mode.
  return ::mkdir(path.c_str(), 0775) == 0;
}

bool ListDir(const std::string& path, std::vector<std::string>& list) {
  std::lock_guard<std::mutex> lock(g_fsLock);
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return false;
  while (const dirent* entry = ::readdir(folder)) list.emplace_back(entry->d_name);
  ::closedir(folder);
  return true;
}

bool EnsureFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_fsLock);
  // Append mode creates a missing file and leaves existing content untouched.
  std::ofstream file(path, std::ios::binary | std::ios::app);
  if (!file) file.open(path, std::ios::binary | std::ios::trunc);
  return file.good();
}

bool Truncate(const std::string& path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  return file.is_open();
}

bool Rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(g_fsLock);
  for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
    // An existing file at the target is replaced in one step. Attempts follow each other without a
    // pause.
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    std::perror("[ZKOTv3]: Cannot rename: ");
  }
  return false;
}

bool Remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_fsLock);
  // Deletes a file or an empty folder; a path that is already gone counts as a failure and is
  // printed.
  if (::remove(path.c_str()) == 0) return true;
  std::perror("[ZKOTv3]: Cannot remove: ");
  return false;
}

uint64_t GetFreeSpace() { return Porting::GetFreeSpaceMB(); }

}  // namespace Fs

}  // namespace zkotv3
