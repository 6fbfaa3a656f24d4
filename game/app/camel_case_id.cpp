#include "game/app/camel_case_id.h"

namespace kovo {

namespace {
bool IsDropped(char c) {
  return c == '\n' || c == ' ' || c == '%' || c == '(' || c == ')' || c == ',' || c == '-';
}
}  // namespace

std::string ToCamelCaseId(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool afterBreak = false;
  for (char c : text) {
    const bool breaks = c == ' ' || c == '-';
    if (!IsDropped(c)) out.push_back(afterBreak && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    afterBreak = breaks;
  }
  if (!out.empty() && out[0] >= 'A' && out[0] <= 'Z') out[0] = static_cast<char>(out[0] - 'A' + 'a');
  return out;
}

}  // namespace kovo
