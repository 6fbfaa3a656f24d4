/*
 * Compares names without regard to ASCII case and filters lists of them by extension. Apart from
 * the match-all forms, a pattern is a bare extension such as txt and is compared literally, so
 * *.txt matches no name.
 */
#include "engine/stream/name_match.h"

#include <algorithm>

namespace kovo::stream {
namespace {

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool IsMatchAllPattern(const String& pattern) {
  return pattern.Length() == 0 || pattern.View() == "*";
}

std::string_view ExtensionOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  return name.substr(dot + 1);
}

bool ExtensionMatches(const String& name, const String& pattern) {
  const std::string_view text = name.View();
  // ExtensionOf returns the same empty text for "name" and "name.", so this test is what keeps a
  // name without a dot from matching an empty pattern.
  if (text.find('.') == std::string_view::npos) return false;
  return EqualsNoCase(ExtensionOf(text), pattern.View());
}

std::vector<String> ListByExtension(const std::vector<String>& names, const String& pattern) {
  // Factories list thousands of names; reserving avoids regrowing for the common sizes.
  constexpr size_t kListReserve = 5000;
  std::vector<String> listed;
  listed.reserve(std::min(names.size(), kListReserve));
  const bool all = IsMatchAllPattern(pattern);
  for (const String& name : names) {
    if (all || ExtensionMatches(name, pattern)) listed.push_back(name);
  }
  return listed;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

bool ContainsNoCase(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return false;
  // An empty needle matches at start 0, even in an empty text. With 6 characters of text and a
  // needle of 3, the last start tried is 3.
  for (size_t start = 0; start + needle.size() <= text.size(); ++start) {
    if (EqualsNoCase(text.substr(start, needle.size()), needle)) return true;
  }
  return false;
}

}  // namespace kovo::stream
