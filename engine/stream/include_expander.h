#pragma once

// Expansion of include lines in shader sources: every "#include" followed by a file name in double
// quotes is replaced by that file's text, itself expanded, with files opened through the stream
// manager.

#include <cstdint>
#include <set>
#include <string>

#include "engine/core/interned_string.h"

namespace kovo {

// Deepest nesting of included files; deeper chains are taken for a cycle the names do not show.
constexpr int kMaxIncludeDepth = 32;

// Most bytes one expansion may handle, counting every text expanded (a file each time it is
// included) and the expanded text written: files that include each other many times over grow
// without end. The application setting kMaxIncludeBytesSetting replaces the default.
constexpr const char* kMaxIncludeBytesSetting = "include_max_bytes";
constexpr uint64_t kDefaultMaxIncludeBytes = uint64_t{4} << 20;

// Expands every include line of source into output; every file read is added to includedNames. Fails
// (with output empty) for an empty source, a file that cannot be opened, an included file that is
// empty or fails to expand, an include cycle (a file that includes itself, directly or through
// others), and an expansion past maxBytes (kMaxIncludeBytesSetting's value when not given).
bool ExpandIncludes(const std::string& source, std::string& output, std::set<String>& includedNames);
bool ExpandIncludes(const std::string& source, std::string& output, std::set<String>& includedNames,
                    uint64_t maxBytes);

// ExpandIncludes with a fresh set: the expanded text, or "error" when the expansion fails.
std::string ExpandIncludesOrError(const std::string& source);

}  // namespace kovo
