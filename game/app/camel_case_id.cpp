/*
 * Builds the key in a single pass that drops or changes characters but never adds one, so the
 * reserved size is enough.
 */
#include "game/app/camel_case_id.h"

namespace kovo {

namespace {
bool IsDropped(char c) {
  return c == '\n' || c == ' ' || c == '%' || c == '(' || c == ')' || c == ',' || c == '-';
}
}  // namespace

std::string ToCamelCaseId(std::string_view text) {
  std::string out;
  if (text.empty()) return out;
  out.reserve(text.size());
  // The first character always stays, an upper-case letter lowered.
  const char first = text[0];
  out.push_back(first >= 'A' && first <= 'Z' ? static_cast<char>(first - 'A' + 'a') : first);
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDropped(c)) continue;
    // Looks at the raw input, not at the last character kept: in "a (b" the 'b' follows '(', so
    // the result is "ab".
    const bool afterBreak = text[i - 1] == ' ' || text[i - 1] == '-';
    out.push_back(afterBreak && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

}  // namespace kovo
