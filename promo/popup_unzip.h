#pragma once

// Unpacking a pop-up asset's zip and swapping it in only once it is known good.

#include <cstdint>
#include <string>

namespace PopUpsLib {

// Bounds of one asset zip.
constexpr uint64_t kMaxZipBytes = 32u << 20;
constexpr uint64_t kMaxEntries = 4096;
constexpr size_t kMaxEntryNameBytes = 1024;
constexpr uint64_t kMaxUnpackedBytes = 64u << 20;

// Unpacks the zip into folder (created when missing). Entry names with "\" are read with "/";
// absolute names and names with a ".." segment are skipped; folders a file needs are made. False, with the reason, when the zip
// does not open, has no entry, has more than kMaxEntries, a name longer than kMaxEntryNameBytes
// or holding a zero byte, unpacks to more than kMaxUnpackedBytes, or an entry fails to read.
bool Unzip(const std::string& zipPath, const std::string& folder, std::string* reason);

// Installs the asset's zip bytes as workingFolder + name + "/": the zip is written beside it,
// unpacked into a temporary folder, checked for "index.html" and swapped in for the old folder.
// On any failure the old folder stays as it was. workingFolder ends in "/".
bool InstallAsset(const std::string& workingFolder, const std::string& name, const std::string& zipBytes,
                  std::string* reason);

// Deletes a folder and everything below it; true when it is gone.
bool RemoveTree(const std::string& path);

}  // namespace PopUpsLib
