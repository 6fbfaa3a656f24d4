#pragma once

// The wrapper objects of the storage classes: the menus hold the online layer's storage manager,
// its factories and their items through them. The layer frees items on its own (a destroyed item,
// a deleted factory, a reload), so a wrapper never trusts its pointer: an item counts only while
// its factory lists it or while it is a new item the wrappers still hold, and the manager only
// while it is the running online layer's. A wrapper whose object has gone answers as empty.

#include <string>

#include "libs/flinta/as_object.h"
#include "libs/flinta/as_value.h"

namespace kovo::online {
class StorageFactory;
class StorageManager;
class StorageSerializer;
}  // namespace kovo::online

namespace kovo::online_bindings {

// The running online layer's storage manager, or null.
online::StorageManager* CurrentStorageManager();

class StorageObject : public flinta::ASObject {
 public:
  static constexpr int kClassId = 0x5354;
  explicit StorageObject(flinta::Player* player) : ASObject(player) {}
  ~StorageObject() override;
  bool is(int classId) const override { return classId == kClassId || ASObject::is(classId); }

  // The manager while it is the running one.
  online::StorageManager* Manager() const;
  void SetManager(online::StorageManager* manager) { manager_ = manager; }

  // A factory this wrapper owns (made for the menus and not registered yet).
  online::StorageFactory* OwnedFactory() const { return factory_; }
  void SetOwnedFactory(online::StorageFactory* factory);
  // Hands the owned factory over (the wrapper then wraps nothing).
  online::StorageFactory* ReleaseFactory();

  // The item while it lives: listed by its factory or new and held by wrappers.
  online::StorageSerializer* Item() const;
  // A listed item of the named factory, or a new one of CreateSerializer (held until it is saved).
  void SetItem(online::StorageSerializer* item, const std::string& factoryName, bool isNew = false);
  // The same item as another wrapper (CastFromBase).
  void ShareItem(const StorageObject& other);
  // Commits a new item to its factory when the factory is still the registered one; a listed
  // item stays listed once.
  void SaveItem();
  const std::string& FactoryName() const { return factoryName_; }

  // Set when the object was made by CastFromBase.
  bool castOwnership = false;

 private:
  void DropItem();

  online::StorageManager* manager_ = nullptr;
  online::StorageFactory* factory_ = nullptr;
  online::StorageSerializer* item_ = nullptr;
  std::string factoryName_;
};

// The wrapper behind a value, or null when the value is no such object.
StorageObject* StorageObjectOf(const flinta::ASValue& value);

}  // namespace kovo::online_bindings
