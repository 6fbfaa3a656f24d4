#pragma once

// Small collections of game records kept as JSON files {"items": [...]} in the documents folder.
// A StorageFactory owns the records of one file and makes records of its kind; the StorageManager
// registers factories by name (the name is the file's name).

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "social_framework/object_liveness.h"

namespace kovo::online {

class StorageFactory;

// One record of a collection. Records and managers are in the liveness registry: the menus'
// wrappers hold them while the layer may free them.
class StorageSerializer : public socialframework::LivenessTracked {
 public:
  virtual ~StorageSerializer() = default;
  virtual void Clear() = 0;
  // True when the record could be read from the value.
  virtual bool FromJson(const Json::Value& value) = 0;
  // Fills the empty value; true when the record is to be written.
  virtual bool ToJson(Json::Value& value) = 0;
  // Commits the record to its factory's list.
  void Save();

  StorageFactory* GetFactory() const { return factory_; }
  void SetFactory(StorageFactory* factory) { factory_ = factory; }

 private:
  StorageFactory* factory_ = nullptr;
};

class StorageFactory {
 public:
  // The folder (with a trailing "/") that holds the file; empty: the documents folder.
  StorageFactory(std::string name, bool autoLoad, bool autoSave, std::string folder = std::string());
  // Saves first when auto save is set, then deletes every record.
  virtual ~StorageFactory();
  StorageFactory(const StorageFactory&) = delete;
  StorageFactory& operator=(const StorageFactory&) = delete;

  // A new, empty record of the factory's kind, or null.
  virtual StorageSerializer* MakeSerializer() = 0;

  // Replaces the list by the file's records. A missing, empty, oversized or unparsable file leaves
  // everything as it was. The old records are deleted; a record that cannot be read ends the load
  // with loaded false, the records before it kept.
  void Load();
  // Replaces the file (the old file or the new one survives a kill); loaded becomes true.
  // False, with the file and flags unchanged, when it could not be written.
  bool Save();
  // A new record of this factory, not yet in the list (owned by the caller until committed).
  StorageSerializer* CreateSerializer();
  // Appends the record once (a record already listed stays listed once); saves with auto save.
  void AddSerializer(StorageSerializer* record);
  // False when the record is not listed; otherwise removes and deletes it (saving with auto save).
  bool DestroySerializer(StorageSerializer* record);
  std::vector<StorageSerializer*> GetItems() const { return items_; }
  int32_t GetItemsCount() const { return static_cast<int32_t>(items_.size()); }

  const std::string& GetName() const { return name_; }
  std::string GetPath() const;
  bool IsLoaded() const { return loaded_; }
  bool IsAutoLoad() const { return autoLoad_; }
  bool IsAutoSave() const { return autoSave_; }

 private:
  void DeleteItems();

  std::vector<StorageSerializer*> items_;
  std::string name_;
  bool autoLoad_;
  bool autoSave_;
  bool loaded_ = false;
  std::string folder_;
};

class StorageManager : public socialframework::LivenessTracked {
 public:
  StorageManager() = default;
  // Deletes every factory (each saving first when auto save is set).
  ~StorageManager();
  StorageManager(const StorageManager&) = delete;
  StorageManager& operator=(const StorageManager&) = delete;

  // A plain file name: 1 to 255 bytes, no "/", "\", "..", NUL or control byte.
  static bool IsValidName(const std::string& name);

  // Takes ownership. Registers the factory under the name when the name and the factory's file
  // name are valid and the name is new (loading it with auto load); otherwise deletes it. True
  // when registered.
  bool AddFactory(const std::string& name, StorageFactory* factory);
  void DelFactory(const std::string& name);
  void LoadAll();
  void SaveAll();
  void Load(const std::string& name);
  bool Save(const std::string& name);
  bool IsLoaded(const std::string& name) const;
  int32_t GetItemsCount(const std::string& name) const;
  std::vector<StorageSerializer*> GetItems(const std::string& name) const;
  StorageSerializer* CreateSerializer(const std::string& name);
  bool DestroySerializer(const std::string& name, StorageSerializer* record);
  // The factory registered under the name, or null.
  StorageFactory* FindFactory(const std::string& name) const { return Find(name); }

 private:
  StorageFactory* Find(const std::string& name) const;

  std::map<std::string, StorageFactory*> factories_;
};

}  // namespace kovo::online
