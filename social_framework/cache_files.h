#pragma once

// The file side of the disk cache: which keys may name files, the ".metadata" companion's format,
// and reads and replacing writes of whole files. A data file is replaced through a temporary file
// that is synced and renamed over it, so a process killed at any point leaves either the old or the
// new bytes; the companion is removed before its data changes and written the same way after it.

#include <cstdint>
#include <string>

#include "social_framework/cache_data.h"

namespace socialframework {

inline constexpr char kMetadataSuffix[] = ".metadata";
// Keys are file names, with room for the companion's suffix and the temporary file's affixes.
inline constexpr size_t kMaxKeyBytes = 200;

// A key that names one file inside its cache folder and no companion or temporary file: not empty,
// at most kMaxKeyBytes, no "/", "\", "..", control byte or DEL, no leading ".", no ".metadata".
bool IsSafeCacheKey(const std::string& key);
// The name of an interrupted replacing write, left behind by a killed process.
bool IsTemporaryCacheFile(const std::string& name);

// A regular file (not a FIFO, device or socket, which could block or never end a read).
bool IsRegularCacheFile(const std::string& path);

// The entity tag of a metadata text: member "Etag" of its first line when that parses as a JSON
// object and the member is a string; empty otherwise.
std::string ParseMetadataEtag(const std::string& text);
// One line of compact JSON with the single member "Etag", then a line feed.
std::string FormatMetadata(const std::string& etag);

// The whole file into data (bytes owned, none for an empty file): 0, 13002 when it cannot be
// opened, 13004 when reading fails or the file holds more than maxBytes.
int32_t ReadCacheFile(const std::string& path, uint64_t maxBytes, CacheData& data);
// The entity tag of the companion of a data file; empty when it is missing or unreadable.
std::string ReadCacheEtag(const std::string& dataPath);
// Replaces the file with the bytes (temporary file, fsync, rename): 0, 13002 when the temporary file
// cannot be made, 13004 when writing, syncing or renaming fails (the old file is then unchanged).
int32_t ReplaceCacheFile(const std::string& path, const void* bytes, uint64_t size);
// Removes the companion, replaces the data file, then writes the companion with the tag. The
// companion's errors are not reported.
int32_t WriteCacheEntry(const std::string& dataPath, const CacheData& data);
// Removes the data file (12004 when that fails) and its companion (failure ignored).
int32_t RemoveCacheEntry(const std::string& dataPath);

}  // namespace socialframework
