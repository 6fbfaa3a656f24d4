/*
 * Keeps three record tables in one folder and loads or saves each as a named section. Deleting a
 * section leaves a file holding just a mark, which LoadSection reports as a failed load and the
 * next SaveSection removes.
 */
#include "game/app/local_store.h"

#include "engine/core/log.h"

namespace {

LocalStore* gInstance = nullptr;

}  // namespace

LocalStore::LocalStore() {
  gInstance = this;
}

LocalStore::~LocalStore() {
  // A store constructed later has taken over the pointer, so an older one must not clear it.
  if (gInstance == this) gInstance = nullptr;
}

LocalStore* LocalStore::GetInstance() {
  return gInstance;
}

void LocalStore::SetFolder(const kovo::String& folder) {
  settings_.SetBasePath(folder);
  profile_.SetBasePath(folder);
  debugSettings_.SetBasePath(folder);
}

bool LocalStore::Load(orlet::RecordDB& table, const char* name) {
  table.SetName(kovo::String(name));
  return LoadSection(table);
}

bool LocalStore::Save(orlet::RecordDB& table, const char* name) {
  table.SetName(kovo::String(name));
  return SaveSection(table);
}

bool LocalStore::LoadSettings() { return Load(settings_, kSettingsName); }
bool LocalStore::LoadProfile() { return Load(profile_, kProfileName); }
bool LocalStore::LoadDebugSettings() { return Load(debugSettings_, kDebugSettingsName); }
bool LocalStore::SaveSettings() { return Save(settings_, kSettingsName); }
bool LocalStore::SaveProfile() { return Save(profile_, kProfileName); }
bool LocalStore::SaveDebugSettings() { return Save(debugSettings_, kDebugSettingsName); }

bool LocalStore::LoadSection(orlet::RecordDB& table) {
  if (!table.LoadFile()) return false;
  // The table keeps what was loaded even when the mark makes this false.
  return !table.Get(kDeletedKey).GetBool(false);
}

bool LocalStore::SaveSection(orlet::RecordDB& table) {
  // Without this, a section saved again after MarkDeleted would still load as deleted.
  table.Remove(kDeletedKey);
  // The section's syncs are the background writer's: a save asked for in a frame does not stall it.
  if (table.SaveFileBehind()) return true;
  kovo::log::Print("LocalStore: section \"%s\" was not saved\n", table.GetName().c_str());
  return false;
}

bool LocalStore::MarkDeleted(orlet::RecordDB& table) {
  // Unlike Load and Save, this sets no name, so the table needs its name beforehand.
  table.Clear();
  table.Set(kDeletedKey, orlet::RecordDB::Value::MakeBool(true));
  if (table.SaveFileBehind()) return true;
  kovo::log::Print("LocalStore: section \"%s\" was not marked deleted\n", table.GetName().c_str());
  return false;
}
