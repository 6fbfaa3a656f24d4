#pragma once

// Name and pattern helpers shared by the stream factories and the stream manager.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/interned_string.h"

namespace kovo::stream {

// True for the patterns that list every name: the empty string and "*".
bool IsMatchAllPattern(const String& pattern);

// The text after the last "." of name; empty when there is none (or it ends with ".").
std::string_view ExtensionOf(std::string_view name);

// True when name has a "." and the text after its last "." equals pattern, ignoring ASCII case.
bool ExtensionMatches(const String& name, const String& pattern);

// The names whose extension matches pattern (every name for a match-all pattern), in their order.
std::vector<String> ListByExtension(const std::vector<String>& names, const String& pattern);

// True when needle occurs in text, ignoring ASCII letter case.
bool ContainsNoCase(std::string_view text, std::string_view needle);

// True when a and b are equal ignoring ASCII letter case.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace kovo::stream
