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

 private:
  savemanager::SaveManager* Manager();
  int32_t ReadFile(const char* name, Json::Value* document);

  savemanager::SaveManager* manager_;
};

}  // namespace kovo::profile
