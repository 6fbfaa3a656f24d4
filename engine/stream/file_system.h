#pragma once

// File-system utilities of the stream layer over POSIX calls. Before a path reaches the system to
// open, stat, time-stamp or remove a file, its file-name part (from the last "/") is lower-cased:
// data files are stored under lower-case names while callers may spell them in any case.

#include <cstdint>
#include <vector>

#include "engine/core/interned_string.h"

namespace kovo::stream {

// The path with the part from its last "/" (the whole path without one) lower-cased (ASCII).
String LowerFileName(const String& path);
// "\" becomes "/", and runs of "/" become one.
String NormalizePath(const String& path);

// Whether the path (one trailing "/" or "\" ignored, as given, not lower-cased) is a folder, or
// an entry that is not a folder. Paths of more than 1023 bytes are refused.
bool DirectoryExists(const String& path);
bool FileExists(const String& path);

// Names of the folder's entries that are not folders / that are folders, without "." and "..",
// in the system's order; empty when the folder cannot be read. The pattern is not applied.
std::vector<String> ListFiles(const String& folder, const String& pattern);
std::vector<String> ListDirectories(const String& folder);

// These lower-case the file-name part first.
bool RemoveFile(const String& path);
// The modification time in seconds; false, with time untouched, when stat fails.
bool GetFileTime(const String& path, int32_t* time);
// Sets the access and modification times.
bool SetFileTime(const String& path, int32_t time);

// Creates every missing folder along the path (mode 0777); true when at least one was created.
bool MakeDirectories(const String& path);
// Removes the files directly in the folder, then the folder; true when the folder was removed.
// Sub-folders are not entered, so a folder that has any stays. Prints one progress line.
bool DeleteDirectory(const String& folder);

// Makes the folder's own entries durable (after a rename into it); false when it cannot be synced.
bool SyncDirectory(const String& folder);
// The folder part of a path ("." for a bare name, "/" for a file at the root).
String FolderOf(const String& path);

}  // namespace kovo::stream
