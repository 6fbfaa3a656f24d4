#include "promo/popup_assets.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "engine/stream/atomic_file_stream.h"
#include "host/regular_file.h"

namespace PopUpsLib {

int32_t HashString(const std::string& text) {
  if (text.empty()) return 0;
  uint32_t hash = 5381;
  for (char byte : text) hash = hash * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(byte)));
  return static_cast<int32_t>(hash);
}

bool IsSafeAssetName(const std::string& name) {
  if (name.empty() || name.size() > kMaxAssetNameBytes || name[0] == '.') return false;
  for (char c : name) {
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && c != '_' && c != '-' && c != '.') return false;
  }
  return true;
}

TimeLog::TimeLog(std::string workingFolder, DeleteAsset deleteAsset)
    : path_(std::move(workingFolder) + kFileName), deleteAsset_(std::move(deleteAsset)) {}

void TimeLog::Load() {
  for (Entry& entry : entries_) entry = Entry();
  // The log holds kEntryCount lines of at most 511 bytes: a larger file, or one that is no plain
  // file, is no log of this game's.
  std::string content;
  kovo::host::RegularFileError error;
  if (!kovo::host::ReadRegularFile(path_.c_str(), kEntryCount * 512, &content, &error)) {
    if (error.refusal != kovo::host::FileRefusal::kMissing) {
      std::fprintf(stderr, "PopUpsLib: %s %s; no asset time is kept from it\n", path_.c_str(),
                   kovo::host::DescribeRefusal(error).c_str());
    }
    return;
  }
  if (content.empty()) return;
  std::FILE* file = ::fmemopen(content.data(), content.size(), "rb");
  if (file == nullptr) return;
  // Lines are read whole with a bound, so that a long name cannot overrun anything.
  char line[512];
  int filled = 0;
  while (filled < kEntryCount && std::fgets(line, sizeof line, file) != nullptr) {
    std::string text(line);
    const bool complete = !text.empty() && text.back() == '\n';
    if (!complete && !std::feof(file)) {
      // Longer than the buffer: skip the rest of the line, and the line.
      int c = 0;
      while ((c = std::fgetc(file)) != EOF && c != '\n') {
      }
      continue;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t comma = text.find(',');
    if (comma == std::string::npos || comma == 0 || comma + 1 >= text.size()) break;
    char* end = nullptr;
    const unsigned long long time = std::strtoull(text.c_str(), &end, 10);
    if (end != text.c_str() + comma) break;
    const std::string name = text.substr(comma + 1);
    if (time == 0 || !IsSafeAssetName(name)) continue;
    Entry& entry = entries_[filled++];
    entry.nameHash = HashString(name);
    entry.name = name;
    entry.time = static_cast<int32_t>(static_cast<uint32_t>(time));
  }
  std::fclose(file);
}

void TimeLog::Expire(int64_t now) {
  for (Entry& entry : entries_) {
    if (entry.time > 0 && entry.time + kExpirySeconds < now && !entry.name.empty()) {
      deleteAsset_(entry.name);
      entry = Entry();
    }
  }
}

bool TimeLog::Touch(const std::string& name, int64_t now) {
  const int32_t hash = HashString(name);
  Entry* used = nullptr;
  Entry* oldest = nullptr;
  for (Entry& entry : entries_) {
    if (entry.nameHash == hash && entry.name == name) {
      used = &entry;
      break;
    }
    if (entry.time < now && (oldest == nullptr || entry.time < oldest->time)) oldest = &entry;
  }
  if (used == nullptr) used = oldest;
  if (used == nullptr) return false;
  if (!used->name.empty() && used->nameHash != hash) deleteAsset_(used->name);
  used->nameHash = hash;
  used->time = static_cast<int32_t>(now);
  used->name = name;
  Save();
  return true;
}

bool TimeLog::Save() const {
  std::string text;
  for (const Entry& entry : entries_) {
    if (!entry.IsUsed()) continue;
    text += std::to_string(static_cast<unsigned long long>(static_cast<uint32_t>(entry.time))) + "," + entry.name + "\n";
  }
  using kovo::stream::AtomicFileStream;
  AtomicFileStream stream(kovo::String(path_.c_str()), AtomicFileStream::kModeWrite, AtomicFileStream::kPathAsGiven);
  if (stream.Open() == 0) return false;
  if (!text.empty() && stream.Write(text.data(), static_cast<uint32_t>(text.size())) < 0) {
    stream.Discard();
    return false;
  }
  stream.Close();
  return !stream.HasFailed();
}

}  // namespace PopUpsLib
