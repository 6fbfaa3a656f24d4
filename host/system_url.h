#pragma once

// Opening an address with the system ("open with the system"): the desktop's opener for http and
// https addresses. Addresses come from servers and menus, so only absolute http and https URLs
// without control characters or blanks, at most kMaxSystemUrlBytes once trimmed, are handed over;
// the opener runs without a shell, so no text of the address is ever interpreted.
//
// Settings (environment, read on each call):
//   KOVO_URL_OPENER  the command given the address as its one argument (default "xdg-open");
//                    "-" only logs the address. Without a display the default only logs as well.
#include <cstddef>
#include <string>
#include <string_view>

namespace kovo::host {

inline constexpr char kUrlOpenerVariable[] = "KOVO_URL_OPENER";
inline constexpr char kDefaultUrlOpener[] = "xdg-open";
inline constexpr size_t kMaxSystemUrlBytes = 4096;

// The address trimmed of white space when it may be opened; false (and a reason) otherwise.
bool CheckSystemUrl(std::string_view text, std::string* url, const char** reason);

// Opens the address with the opener and waits for the opener (not the browser) to end. False when
// the address is refused or the opener could not run or failed; each refusal is logged.
bool OpenSystemUrl(std::string_view text);

// Opens a local file (an absolute path without control characters) with the same opener, given
// as a file:// address. False when the path is refused or the opener could not run or failed.
bool OpenSystemFile(std::string_view path);

}  // namespace kovo::host
