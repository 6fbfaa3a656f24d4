#pragma once

// The state the game itself keeps on the device besides the profile saves: the player's settings,
// a few profile values and the debug settings, each a record table in one file of the documents
// folder. A section can be "deleted" by writing a file that holds only the deletion marker.

#include "engine/core/interned_string.h"
#include "libs/orlet/record_db.h"

// The game's three local sections; one instance, created with the Game.
class LocalStore {
 public:
  // Section names, which are also their file names (the stream layer lower-cases file names).
  static constexpr const char* kSettingsName = "settings";
  static constexpr const char* kProfileName = "profile";
  static constexpr const char* kDebugSettingsName = "debugSettings";
  // A section whose file holds this key as true counts as absent.
  static constexpr const char* kDeletedKey = "___was_deleted";

  // Makes this the process-wide store.
  LocalStore();
  ~LocalStore();
  LocalStore(const LocalStore&) = delete;
  LocalStore& operator=(const LocalStore&) = delete;

  // The process-wide store, or null.
  static LocalStore* GetInstance();

  orlet::RecordDB& GetSettings() { return settings_; }
  orlet::RecordDB& GetProfile() { return profile_; }
  orlet::RecordDB& GetDebugSettings() { return debugSettings_; }

  // The folder of the three files (the documents folder by default).
  void SetFolder(const kovo::String& folder);

  // True when the section's file was read and is not marked deleted; false leaves it empty (or
  // holding only the marker). A damaged file is reported and nothing is loaded from it.
  bool LoadSettings();
  bool LoadProfile();
  bool LoadDebugSettings();
  // Write the section; false (reported, the previous file kept) when the file was not replaced.
  bool SaveSettings();
  bool SaveProfile();
  bool SaveDebugSettings();

  // Loads any named table and tells whether it is present.
  static bool LoadSection(orlet::RecordDB& table);
  // Removes the marker and writes the table to its file.
  static bool SaveSection(orlet::RecordDB& table);
  // Empties the table and writes it holding only the marker.
  static bool MarkDeleted(orlet::RecordDB& table);

 private:
  static bool Load(orlet::RecordDB& table, const char* name);
  static bool Save(orlet::RecordDB& table, const char* name);

  orlet::RecordDB settings_;
  orlet::RecordDB profile_;
  orlet::RecordDB debugSettings_;
};
