#pragma once

// The byte buffer of a save and one save as the cloud sees it: the image of every byte written to
// the save file, with the ZKUID that enciphered it and the storage keys it lives under.

#include <cstdint>
#include <string>
#include <vector>

#include "libs/ostrum/source/vexmoor_id.h"

namespace savemanager {

// A malloc-owned byte buffer; assignment copies deeply. size is 0 and data null when empty.
class SaveData {
 public:
  SaveData() = default;
  SaveData(const SaveData& other);
  SaveData& operator=(const SaveData& other);
  ~SaveData();

  // Grows by the bytes; false (buffer unchanged) when memory runs out or the size would pass 2 GiB.
  bool Append(const void* bytes, int32_t count);
  void Clear();

  uint8_t* data = nullptr;
  int32_t size = 0;
};

class CloudSave {
 public:
  CloudSave() = default;
  CloudSave(const CloudSave& other) = default;
  CloudSave& operator=(const CloudSave& other) = default;

  // Adds the bytes to the image as one piece; false when memory runs out.
  bool AppendData(const void* bytes, int32_t count);

  uint32_t GetDate() const { return date; }
  void SetDate(uint32_t value) { date = value; }
  const ostrum::VexmoorID& GetZkuid() const { return zkuid; }
  void SetZkuid(const ostrum::VexmoorID& value) { zkuid = value; }
  const std::string& GetDescription() const { return description; }
  void SetDescription(const std::string& value) { description = value; }
  const std::string& GetVersion() const { return version; }
  const uint8_t* GetImageData() const { return image.data; }
  int32_t GetImageSize() const { return image.size; }
  void AddFileKey(const std::string& key) { fileKeys.push_back(key); }
  // "" when the save has no key yet.
  std::string GetLastFileKey() const { return fileKeys.empty() ? std::string() : fileKeys.back(); }

  uint32_t date = 0;
  ostrum::VexmoorID zkuid;
  std::vector<std::string> fileKeys;
  std::string description;
  SaveData image;
  int32_t imageLength = 0;
  int32_t pieceCount = 0;
  std::string version = "1";
  int32_t accountType = 19;
};

}  // namespace savemanager
