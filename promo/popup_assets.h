#pragma once

// The pop-up library's asset names and the time log of its working folder: when each asset was
// last confirmed, at most 15 assets, the least recently confirmed evicted and those not confirmed
// for 72 hours expired.

#include <cstdint>
#include <functional>
#include <string>

namespace PopUpsLib {

// djb2 over the bytes taken as signed 8-bit values (32-bit wrap); 0 for no text.
int32_t HashString(const std::string& text);

// Asset names come from the server and become folder names: letters, digits, "_", "-" and ".",
// not starting with ".", 1 to 128 bytes.
constexpr size_t kMaxAssetNameBytes = 128;
bool IsSafeAssetName(const std::string& name);

class TimeLog {
 public:
  static constexpr int kEntryCount = 15;
  // Seconds an asset stays without being confirmed.
  static constexpr int64_t kExpirySeconds = 259200;
  static constexpr const char* kFileName = "time_log";

  struct Entry {
    int32_t nameHash = 0;
    int32_t time = 0;
    std::string name;
    bool IsUsed() const { return time > 0 && nameHash != 0; }
  };

  // Deletes an asset's folder; false when it was kept (the pop-up being shown, or no folder).
  using DeleteAsset = std::function<bool(const std::string& name)>;

  // workingFolder ends in "/".
  TimeLog(std::string workingFolder, DeleteAsset deleteAsset);

  // Clears the entries and reads "<time>,<name>" lines from workingFolder + "time_log": a line
  // with time 0 or an unsafe or over-long name is skipped; reading stops at the first line
  // without both fields; at most 15 entries.
  void Load();
  // Deletes the assets of the entries confirmed more than 72 hours before now and clears them.
  void Expire(int64_t now);
  // Records the asset as confirmed now: its own entry, else the oldest entry before now, whose
  // asset is then deleted. Saves the log. False when nothing was recorded.
  bool Touch(const std::string& name, int64_t now);
  // Writes every used entry, replacing the file atomically; false when it was not committed.
  bool Save() const;

  const Entry& GetEntry(int index) const { return entries_[index]; }

 private:
  std::string path_;
  DeleteAsset deleteAsset_;
  Entry entries_[kEntryCount];
};

}  // namespace PopUpsLib
