/*
 * Implements the wrapper object through which menus hold a storage manager, an owned factory or an
 * item. Pointers are checked when they are used: Manager compares with the running layer, and Item
 * looks in NewItems and then in the factory's list. New items are counted in NewItems, where
 * SetItem adds a hold, DropItem gives one up and SaveItem ends the counting.
 */
#include "game/online/bindings/storage_wrappers.h"

#include <algorithm>
#include <map>

#include "game/online/online_manager.h"
#include "game/online/storage_manager.h"

namespace kovo::online_bindings {
namespace {

// New items (made by CreateSerializer, not yet saved) and how many wrappers hold each; the last
// wrapper to go deletes an item that was never saved.
std::map<online::StorageSerializer*, int>& NewItems() {
  static std::map<online::StorageSerializer*, int> items;
  return items;
}

// Compares addresses only and never reads through the item, so it can be asked about one that has
// been freed.
bool IsListed(online::StorageSerializer* item, const std::string& factoryName) {
  online::StorageManager* manager = CurrentStorageManager();
  online::StorageFactory* factory = manager != nullptr ? manager->FindFactory(factoryName) : nullptr;
  if (factory == nullptr) return false;
  const std::vector<online::StorageSerializer*> items = factory->GetItems();
  return std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

online::StorageManager* CurrentStorageManager() {
  online::OnlineManager* online = online::OnlineManager::GetInstance();
  return online != nullptr ? online->GetStorageManager() : nullptr;
}

StorageObject::~StorageObject() {
  DropItem();
  delete factory_;
}

online::StorageManager* StorageObject::Manager() const {
  return manager_ != nullptr && manager_ == CurrentStorageManager() ? manager_ : nullptr;
}

void StorageObject::SetOwnedFactory(online::StorageFactory* factory) {
  // Setting the same factory again must not delete it; a different one, or null, deletes the old.
  if (factory_ != factory) delete factory_;
  factory_ = factory;
}

online::StorageFactory* StorageObject::ReleaseFactory() {
  online::StorageFactory* factory = factory_;
  factory_ = nullptr;
  return factory;
}

online::StorageSerializer* StorageObject::Item() const {
  if (item_ == nullptr) return nullptr;
  // A new item counts by its entry alone, without a look at its factory.
  if (NewItems().count(item_) != 0) return item_;
  return IsListed(item_, factoryName_) ? item_ : nullptr;
}

void StorageObject::SetItem(online::StorageSerializer* item, const std::string& factoryName, bool isNew) {
  DropItem();
  item_ = item;
  factoryName_ = factoryName;
  if (item_ == nullptr) return;
  auto& items = NewItems();
  if (isNew) {
    items[item_] += 1;
  } else if (auto found = items.find(item_); found != items.end()) {
    // DropItem counts down for whatever item has an entry, so a hold must be added here even when
    // the caller did not call the item new.
    found->second += 1;
  }
}

void StorageObject::ShareItem(const StorageObject& other) {
  online::StorageSerializer* item = other.Item();
  SetItem(item, other.factoryName_, item != nullptr && NewItems().count(item) != 0);
}

void StorageObject::SaveItem() {
  online::StorageSerializer* item = Item();
  if (item == nullptr) return;
  auto& items = NewItems();
  if (items.count(item) != 0) {
    online::StorageManager* manager = CurrentStorageManager();
    online::StorageFactory* factory = manager != nullptr ? manager->FindFactory(factoryName_) : nullptr;
    // The factory that made the item has gone: there is nothing to commit it to.
    if (factory == nullptr || factory != item->GetFactory()) return;
    // Once the entry is gone, DropItem no longer deletes the item.
    items.erase(item);
  }
  item->Save();
}

void StorageObject::DropItem() {
  if (item_ == nullptr) return;
  auto& items = NewItems();
  if (auto found = items.find(item_); found != items.end() && --found->second <= 0) {
    items.erase(found);
    delete item_;
  }
  item_ = nullptr;
}

StorageObject* StorageObjectOf(const flinta::ASValue& value) {
  flinta::ASObject* object = value.toObject();
  // The class id is checked first because the static cast itself verifies nothing.
  return object != nullptr && object->is(StorageObject::kClassId) ? static_cast<StorageObject*>(object) : nullptr;
}

}  // namespace kovo::online_bindings
