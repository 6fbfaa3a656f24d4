#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The tracking library's small services: clocks, compression, identifiers, digests, number parsing
// and the file helpers. All may be called from any thread; their locks are leaf locks.
namespace zkotv3 {

namespace Utils {

// Seconds since boot, suspended time included, unaffected by changes of the wall clock.
double GetMonotonicSeconds();
// Whole seconds from 1970-01-01 to now in UTC, and in local wall-clock time (UTC plus the offset).
int64_t GetUtcSeconds();
int64_t GetLocalSeconds();

// A random version 4 UUID: 36 lower-case characters, 8-4-4-4-12. Its 122 random bits come from the
// system's entropy.
std::string GenerateUUID();
// SHA-1 of the text's bytes as 40 lower-case hexadecimal digits.
std::string Sha1Hex(const std::string& text);
// Decimal digits only, fitting 32 bits; false otherwise (out unchanged).
bool ParseUnsigned(const std::string& text, uint32_t& out);

// zlib stream (RFC 1950) of the input, produced in 4096-byte pieces; false for empty input or a
// zlib failure (logged). The output holds exactly the compressed bytes on success.
bool Compress(const std::vector<uint8_t>& input, std::vector<uint8_t>& output, int level);
// Inflates a zlib stream; false for empty input, a damaged stream (logged with zlib's code) or
// output beyond maxOutput bytes (nothing more is allocated then; overLimit, when given, tells).
bool Decompress(const std::vector<uint8_t>& input, std::vector<uint8_t>& output, size_t maxOutput = SIZE_MAX,
                bool* overLimit = nullptr);

// The lock every number-to-text conversion of the library takes.
std::mutex& ConversionLock();
std::string toString(long long value);
std::string toString(unsigned long long value);
std::string toString(int value);
std::string toString(unsigned value);

}  // namespace Utils

// File helpers; each holds the file-system lock for its work except Truncate.
namespace Fs {

bool Exists(const std::string& path);
bool IsEmptyFile(const std::string& path);
bool IsNonEmptyFile(const std::string& path);
// The whole content of a non-empty plain file of at most maxBytes, else the empty text; a larger
// file, a FIFO or a device is refused before a byte is read (said once a path).
std::string ReadFile(const std::string& path, int64_t maxBytes);
// One folder, permissions 0775.
bool MakeDir(const std::string& path);
// Appends every entry name, "." and ".." included; false (list unchanged) when the folder cannot be opened.
bool ListDir(const std::string& path, std::vector<std::string>& list);
// Creates the file when missing; true when it can be opened.
bool EnsureFile(const std::string& path);
bool Truncate(const std::string& path);
// Five attempts, each failure printed to standard error with the system's reason.
bool Rename(const std::string& from, const std::string& to);
bool Remove(const std::string& path);
// Free space of the documents volume in whole MiB; see Porting::GetFreeSpaceMB.
uint64_t GetFreeSpace();

}  // namespace Fs

}  // namespace zkotv3
