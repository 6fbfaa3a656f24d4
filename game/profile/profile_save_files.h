#pragma once

// The files the profile document lives in: "save.enc" with its three blocks (whether the stamp is
// server time, the stamp text, the JSON text), written through the save manager with its backup
// "backup_save_file.dat". Tests put their own save manager underneath, or derive to fail a write.

#include <json/value.h>

#include <cstdint>
#include <string>

namespace savemanager {
class SaveManager;
}

namespace kovo::profile {

// The client identifier the save manager is initialised with.
inline constexpr char kSaveClientIdentifier[] = "2519:86042:1.0.2a:ios:appstore";

// Parses a profile document text (comments allowed, one trailing zero byte allowed): true with an
// object, false for anything else.
bool ParseProfileDocument(const std::string& text, Json::Value* document);

class ProfileSaveFiles {
 public:
  // Over the save manager given, or the process-wide one when null.
  explicit ProfileSaveFiles(savemanager::SaveManager* manager = nullptr) : manager_(manager) {}
  virtual ~ProfileSaveFiles() = default;

  // The document of "save.enc" or, when that cannot be read or parsed for any reason, of its
  // backup: 0 with the object, else the error of the last file tried.
  virtual int32_t Read(Json::Value* document);
  // Writes the three blocks and commits them: 0 or the save manager's error, with the old file
  // in place.
  virtual int32_t Write(bool serverStamp, const std::string& stamp, const std::string& text);
  // Removes "save.enc" and its backup.
  virtual void Delete();

  // The cloud slot "_": one block of the document text, committed and queued for the cloud under
  // the description. 0, or -15 when only the local file was committed, or the save manager's error.
  virtual int32_t WriteCloudSlot(const std::string& text, const std::string& description);
  // The modification time of "_" in seconds, 0 when it is not a file.
  virtual int64_t CloudSlotTime();
  // The byte size of "save.enc", 0 when it cannot be read.
  virtual int64_t SaveSize();
  // The one-block document of a restored save (the customer-care file): 0 with an object, else
  // the error.
  virtual int32_t ReadRestored(const std::string& name, Json::Value* document);
  // Puts the restored save in place of "save.enc": 0 or -1 with "save.enc" unchanged.
  virtual int32_t ApplyRestored(const std::string& name);

 private:
  savemanager::SaveManager* Manager();
  int32_t ReadFile(const char* name, Json::Value* document);

  savemanager::SaveManager* manager_;
};

}  // namespace kovo::profile
