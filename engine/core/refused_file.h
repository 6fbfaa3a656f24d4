#pragma once

// The one line of a data file the game cannot use: whatever reader refuses the file (a model that
// is none, a cut-short sound, a technique that does not parse), the player's log says so once.

namespace kovo::log {

// "warning: data file NAME WHAT", WHAT formatted from the rest (e.g. "is cut short (10 of its 20
// bytes); what it holds is played"), said once per file name in the process however often the
// file is read. The file's later lines print nothing and return 0.
int SayDataFileOnce(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A file that is not used: "warning: data file NAME WHY; it is not used" (e.g. WHY "is no model the
// game can use (cut short)"), once per file name as SayDataFileOnce.
int RefuseDataFile(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Forgets which files were said, so that each is said again (a test's fresh start).
void ForgetSaidDataFiles();

}  // namespace kovo::log
