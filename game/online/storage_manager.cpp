/*
 * Loads, saves and owns lists of records, one JSON file per factory. A record made by
 * CreateSerializer belongs to the caller until its Save hands it to the factory's list, from where
 * the factory deletes it. The manager owns the factories and turns each call by name into a lookup
 * followed by the factory's own method, with a neutral answer when the name is unknown. Name
 * checks guard both registration and file access, since the name becomes part of a path.
 */
#include "game/online/storage_manager.h"

#include <algorithm>
#include <cstdio>

#include "game/online/online_settings.h"
#include "libs/zkwebtools/json.h"
#include "host/atomic_write.h"
#include "host/regular_file.h"
#include "host/system_info.h"

namespace kovo::online {

namespace {
constexpr size_t kMaxNameBytes = 255;
constexpr int kMaxJsonNesting = 64;

// The whole file when it is 1 byte to the limit long; false otherwise.
bool ReadBounded(const std::string& path, uint32_t limit, std::string& out) {
  // A missing file is the normal first start and stays silent; other refusals are logged. An empty
  // file also counts as not read, by the return below.
  host::RegularFileError error;
  if (!host::ReadRegularFile(path.c_str(), limit, &out, &error)) {
    if (error.refusal != host::FileRefusal::kMissing) {
      std::fprintf(stderr, "StorageManager: %s %s, not loaded\n", path.c_str(), host::DescribeRefusal(error).c_str());
    }
    return false;
  }
  return !out.empty();
}
}  // namespace

void StorageSerializer::Save() {
  // A record without a factory is left uncommitted, with no error.
  if (factory_ != nullptr) factory_->AddSerializer(this);
}

StorageFactory::StorageFactory(std::string name, bool autoLoad, bool autoSave, std::string folder)
    : name_(std::move(name)), autoLoad_(autoLoad), autoSave_(autoSave), folder_(std::move(folder)) {}

StorageFactory::~StorageFactory() {
  // The derived part is gone here, so the save needs no record of the factory's own kind made.
  if (autoSave_) Save();
  // Must follow the save, which still reads the records through ToJson.
  DeleteItems();
}

std::string StorageFactory::GetPath() const {
  return (folder_.empty() ? std::string(platform::GetDocumentsPath()) : folder_) + name_;
}

void StorageFactory::DeleteItems() {
  for (StorageSerializer* record : items_) delete record;
  items_.clear();
}

void StorageFactory::Load() {
  if (!StorageManager::IsValidName(name_)) return;
  std::string text;
  if (!ReadBounded(GetPath(), GetOnlineSettings().storageFileLimit, text)) return;
  Json::Value root;
  if (!zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &root, kMaxJsonNesting)) {
    std::fprintf(stderr, "StorageManager: %s does not parse, not loaded\n", GetPath().c_str());
    return;
  }
  // The old records go only once the new text has parsed. A root that is no object, or has no
  // "items" array, therefore ends as an empty list that counts as loaded.
  DeleteItems();
  loaded_ = true;
  if (!root.isObject()) return;
  const Json::Value& items = root["items"];
  if (!items.isArray()) return;
  for (const Json::Value& element : items) {
    StorageSerializer* record = MakeSerializer();
    if (record == nullptr) {
      // Records read so far stay listed. With three elements of which the second fails, the list
      // holds the first and the third is not looked at.
      loaded_ = false;
      return;
    }
    // Set before the record is read, so that its own Save can find the list later.
    record->SetFactory(this);
    if (!record->FromJson(element)) {
      record->Clear();
      delete record;
      loaded_ = false;
      return;
    }
    items_.push_back(record);
  }
}

bool StorageFactory::Save() {
  // A factory under a name that is not a plain file name never writes (nor when it is deleted
  // after being refused).
  if (!StorageManager::IsValidName(name_)) return false;
  Json::Value root;
  for (StorageSerializer* record : items_) {
    Json::Value value;
    // A record whose ToJson answers false is left out of the file but stays in the list. If no
    // record is written, root remains a null value without "items".
    if (record->ToJson(value)) root["items"].append(value);
  }
  const std::string text = zkwebtools::CompactJson(root);
  const std::string path = GetPath();
  host::AtomicWriteError error;
  if (!host::WriteFileAtomically(path.c_str(), text.data(), text.size(), &error)) {
    std::fprintf(stderr, "StorageManager: could not write %s (%s failed)\n", path.c_str(), error.step);
    return false;
  }
  loaded_ = true;
  return true;
}

StorageSerializer* StorageFactory::CreateSerializer() {
  StorageSerializer* record = MakeSerializer();
  if (record != nullptr) record->SetFactory(this);
  return record;
}

void StorageFactory::AddSerializer(StorageSerializer* record) {
  if (record == nullptr) return;
  // A record already listed is not added again but still triggers the auto save below, which is
  // how changes to a listed record reach the file.
  if (std::find(items_.begin(), items_.end(), record) == items_.end()) items_.push_back(record);
  if (autoSave_) Save();
}

bool StorageFactory::DestroySerializer(StorageSerializer* record) {
  // Compares pointers only and does not read the record. One that was created but not committed
  // gives false and still belongs to the caller.
  const auto end = std::remove(items_.begin(), items_.end(), record);
  if (end == items_.end()) return false;
  items_.erase(end, items_.end());
  delete record;
  // Runs after the removal, so the file is rewritten without the record.
  if (autoSave_) Save();
  return true;
}

StorageManager::~StorageManager() {
  for (auto& [name, factory] : factories_) delete factory;
  factories_.clear();
}

bool StorageManager::IsValidName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  // Refuses two dots anywhere, so "a..b" fails as well as "..".
  if (name.find("..") != std::string::npos) return false;
  for (const char c : name) {
    // Without the cast, a signed char would make UTF-8 bytes negative: 0xC3 would be -61, below
    // 0x20, and refused. As unsigned it is 195 and passes.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '/' || c == '\\') return false;
  }
  return true;
}

bool StorageManager::AddFactory(const std::string& name, StorageFactory* factory) {
  if (factory == nullptr) return false;
  // Two names are checked: the key in the map and the factory's file name, which may differ.
  if (!IsValidName(name) || !IsValidName(factory->GetName()) || factories_.count(name) != 0) {
    std::fprintf(stderr, "StorageManager: factory \"%s\" refused (%s)\n", name.c_str(),
                 factories_.count(name) != 0 ? "name in use" : "not a plain file name");
    delete factory;
    return false;
  }
  factories_[name] = factory;
  // The result of the load does not matter here: the factory stays registered and the answer is
  // true even if no file was read. IsLoaded tells the difference.
  if (factory->IsAutoLoad()) factory->Load();
  return true;
}

void StorageManager::DelFactory(const std::string& name) {
  const auto found = factories_.find(name);
  if (found == factories_.end()) return;
  StorageFactory* factory = found->second;
  // Taken out of the map before the delete, so no lookup finds the factory while its destructor
  // saves and frees its records.
  factories_.erase(found);
  delete factory;
}

void StorageManager::LoadAll() {
  // Loads each factory whatever its auto load flag says, replacing lists whose files can be read.
  for (auto& [name, factory] : factories_) factory->Load();
}

void StorageManager::SaveAll() {
  for (auto& [name, factory] : factories_) factory->Save();
}

StorageFactory* StorageManager::Find(const std::string& name) const {
  const auto found = factories_.find(name);
  return found == factories_.end() ? nullptr : found->second;
}

void StorageManager::Load(const std::string& name) {
  if (StorageFactory* factory = Find(name)) factory->Load();
}

bool StorageManager::Save(const std::string& name) {
  StorageFactory* factory = Find(name);
  return factory != nullptr && factory->Save();
}

bool StorageManager::IsLoaded(const std::string& name) const {
  const StorageFactory* factory = Find(name);
  return factory != nullptr && factory->IsLoaded();
}

int32_t StorageManager::GetItemsCount(const std::string& name) const {
  const StorageFactory* factory = Find(name);
  // -1 marks an unknown name, as 0 is a registered factory with an empty list.
  return factory != nullptr ? factory->GetItemsCount() : -1;
}

std::vector<StorageSerializer*> StorageManager::GetItems(const std::string& name) const {
  const StorageFactory* factory = Find(name);
  // The vector is a copy, but its pointers still belong to the factory and dangle once it reloads,
  // destroys the record or is deleted.
  return factory != nullptr ? factory->GetItems() : std::vector<StorageSerializer*>();
}

StorageSerializer* StorageManager::CreateSerializer(const std::string& name) {
  StorageFactory* factory = Find(name);
  return factory != nullptr ? factory->CreateSerializer() : nullptr;
}

bool StorageManager::DestroySerializer(const std::string& name, StorageSerializer* record) {
  StorageFactory* factory = Find(name);
  return factory != nullptr && factory->DestroySerializer(record);
}

}  // namespace kovo::online
