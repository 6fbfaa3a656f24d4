#pragma once

// Expansion of include lines in shader sources: every "#include" followed by a file name in double
// quotes is replaced by that file's text, itself expanded, with files opened through the stream
// manager.

#include <set>
#include <string>

#include "engine/core/interned_string.h"

namespace kovo {

// Deepest nesting of included files; deeper chains are taken for a cycle the names do not show.
constexpr int kMaxIncludeDepth = 32;

// Expands every include line of source into output; every file read is added to includedNames. Fails
// for an empty source, a file that cannot be opened, an included file that is empty or fails to
// expand, and an include cycle (a file that includes itself, directly or through others).
bool ExpandIncludes(const std::string& source, std::string& output, std::set<String>& includedNames);

// ExpandIncludes with a fresh set: the expanded text, or "error" when the expansion fails.
std::string ExpandIncludesOrError(const std::string& source);

}  // namespace kovo
