#pragma once

// Data-center names: they come from a file, a plain-HTTP answer and server commands, and the game
// portal's host is built from them, so each is checked wherever it enters.

#include <string>
#include <string_view>

namespace kovo::online {

inline constexpr size_t kMaxDataCenterName = 63;
// The cache file's name in the documents folder; a longer file counts as unknown.
inline constexpr const char* kDataCenterFileName = "datacenter";
inline constexpr size_t kMaxDataCenterFileBytes = 64;

// The name as given when it is 1 to 63 ASCII letters, digits, '-', '_' and '.' with no '.' at
// either end and no two in a row; else empty (unknown). The game portal's host is built by putting
// the name between a fixed prefix and a fixed domain: such a name only adds labels under that
// domain and can name no other host, port, user or path; the cache file's name does not depend
// on it.
std::string CheckDataCenterName(std::string_view name);

// The name the cache file's bytes hold (the text up to the first zero byte), checked; empty when
// the file is missing, empty, longer than 64 bytes or holds no valid name.
std::string ReadDataCenterFile(const std::string& path);
// Replaces the file by the name's bytes (no line end) so that a killed write leaves the old name
// or the new one; false when it could not be written.
bool WriteDataCenterFile(const std::string& path, const std::string& name);

// The name the locator's data-center list prefers (the last element marked "preferred" with a
// valid name), empty when the body is not a non-empty JSON array or none is preferred.
std::string ChoosePreferredDataCenter(const std::string& body);

}  // namespace kovo::online
