/*
 * Gives menu scripts classes over the online layer's storage manager, its factories and its items.
 * A script call arrives at a static handler, which finds the native object behind the calling
 * wrapper, checks that it still counts, and passes the call on; with no such object the operation
 * does nothing. SetStorageManagerResult supplies the manager wrapper, and from it scripts reach
 * items through CreateSerializer and GetItems. Created items are counted in NewItems until
 * SerializerSave takes them out and saves them, or until the last holding wrapper goes and they
 * are deleted. The class builders at the end tie script names to the handlers.
 */
#include "game/online/bindings/storage_classes.h"

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "game/online/bindings/native_object.h"
#include "game/online/bindings/social_class_defs.h"
#include "game/online/online_manager.h"
#include "game/online/pending_reward_info.h"
#include "game/online/storage_manager.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/player.h"
#include "libs/flinta/player_string.h"

namespace kovo::online_bindings {
namespace {

using online::PendingRewardInfo;
using online::StorageFactory;
using online::StorageManager;
using online::StorageSerializer;

// The running online layer's storage manager, or null.
StorageManager* CurrentStorageManager() {
  // The manager is looked up afresh on every call and not cached, so a pointer kept from an
  // earlier layer can be told apart by comparing it with this one.
  online::OnlineManager* online = online::OnlineManager::GetInstance();
  return online != nullptr ? online->GetStorageManager() : nullptr;
}

// New items (made by CreateSerializer, not yet saved): how many wrappers hold each and the name
// of the factory that made it. The last wrapper to go deletes an item that was never saved; a
// saved item belongs to its factory.
struct NewItem {
  // Stays 0 between the creation of the entry in ManagerCreateSerializer and the first SetItem; a
  // count still at 0 after that means no wrapper took the item.
  int holders = 0;
  // The name is kept, not a factory pointer, so that SerializerSave can ask the manager whether
  // that factory is still registered.
  std::string factory;
};
// One map serves the whole process, so wrappers made for different players count towards the same
// entry. An item without an entry here is treated as belonging to its factory.
std::map<StorageSerializer*, NewItem>& NewItems() {
  static std::map<StorageSerializer*, NewItem> items;
  return items;
}
// Gives up one hold. With two wrappers over a new item, the first call takes holders from 2 to 1
// and keeps it; the second reaches 0, erases the entry and deletes the item. A null or already
// saved item has no entry, so the call changes nothing.
void DropNewItem(StorageSerializer* item) {
  auto& items = NewItems();
  if (auto found = items.find(item); found != items.end() && --found->second.holders <= 0) {
    // The entry goes before the item, so the map never keeps the address of a deleted object.
    items.erase(found);
    delete item;
  }
}
void ReleaseSerializer(void* object) { DropNewItem(static_cast<StorageSerializer*>(object)); }
// The cast goes to the reward type first because this level was stored as a PendingRewardInfo
// pointer; passing it on then converts it to the StorageSerializer address that NewItems uses as
// its key.
void ReleaseReward(void* object) { DropNewItem(static_cast<PendingRewardInfo*>(object)); }
void DeleteFactory(void* object) { delete static_cast<StorageFactory*>(object); }

// The layer frees its factories and items on its own (a destroyed item, a deleted factory, a
// reload): every level is checked against the liveness registry, an item a wrapper holds too. The
// manager counts only while it is the running online layer's.
const NativeKind kStorageManagerKind{"StorageManager", nullptr, nullptr, true, TrackedKey<StorageManager>};
// No operation gives the menus a factory of their own: a new StorageFactory wraps nothing.
const NativeKind kStorageFactoryKind{"StorageFactory", nullptr, DeleteFactory};
// The release function gives up a hold and does not delete outright, because several wrappers can
// share one new item.
const NativeKind kStorageSerializerKind{"StorageSerializer", nullptr, ReleaseSerializer, true,
                                        TrackedKey<StorageSerializer>, true};
// The serializer level below it is the checked one.
const NativeKind kPendingRewardInfoKind{"PendingRewardInfo", &kStorageSerializerKind, ReleaseReward};

// A class creator receives only the player, so the kind is fixed as a template argument and each
// class gets its own creator function.
template <const NativeKind* kKind>
flinta::ASObject* NewWrapper(flinta::Player* player) {
  return new NativeObject(player, kKind);
}

// Asks for the serializer level, which a reward wrapper has as well because its kind is based on
// this one. The cast from void is right only while SetItem stores that level as a
// StorageSerializer pointer.
StorageSerializer* ItemOf(NativeObject* object) {
  return object != nullptr ? static_cast<StorageSerializer*>(object->Get(&kStorageSerializerKind)) : nullptr;
}
// Gives null for a missing argument, a value that is no object, and a native object of another
// kind, so ItemOf can take the result as it is.
NativeObject* ArgSerializer(const flinta::FunctionCall& call, int index) {
  flinta::ASObject* object = index < call.argCount ? call.arg(index).toObject() : nullptr;
  auto* native = ObjectAs<NativeObject>(object);
  return native != nullptr && native->HasKind(&kStorageSerializerKind) ? native : nullptr;
}
// A new wrapper of the class over the item (the reward level set for a reward record); it holds a
// new item until it goes.
void SetItem(NativeObject* object, StorageSerializer* item) {
  // Membership is tested with count because indexing the map would insert an entry, and an item
  // that belongs to its factory would then be deleted with its last wrapper.
  const bool isNew = item != nullptr && NewItems().count(item) != 0;
  if (isNew) NewItems()[item].holders += 1;
  if (object->HasKind(&kPendingRewardInfoKind)) {
    // The levels run from base to derived, in the order of the kind chain. Both pointers are cast
    // from the same item, since the reward part need not share the address of its base.
    object->SetAll({item, dynamic_cast<PendingRewardInfo*>(item)}, isNew);
  } else {
    object->SetAll({item}, isNew);
  }
}
// A null item still gives an object, one that wraps nothing. The returned pointer itself can be
// null, so callers test it before use.
flinta::smart_ptr<flinta::ASObject> NewItemObject(flinta::Player* player, const char* package, const char* name,
                                                  StorageSerializer* item) {
  flinta::smart_ptr<flinta::ASObject> object = NewHeldInstanceOf(player, package, name);
  if (auto* native = ObjectAs<NativeObject>(object.get())) SetItem(native, item);
  return object;
}

// ---- StorageManager.

StorageManager* ThisManager(const flinta::FunctionCall& call) {
  // Both tests must pass: the wrapper holds a manager, and that manager is the current one. A
  // wrapper kept across a change of manager therefore gives null, and the operations below do
  // nothing.
  auto* manager = ThisObject<StorageManager>(call, &kStorageManagerKind);
  return manager != nullptr && manager == CurrentStorageManager() ? manager : nullptr;
}

void ManagerIsValid(const flinta::FunctionCall& call) { call.result->setBool(ThisManager(call) != nullptr); }

void ManagerAddFactory(const flinta::FunctionCall& call) {
  StorageManager* manager = ThisManager(call);
  // The factory is the second argument, after its name, so at least two arguments are needed
  // before it is read.
  flinta::ASObject* argument = call.argCount > 1 ? call.arg(1).toObject() : nullptr;
  auto* factory = ObjectAs<NativeObject>(argument);
  auto* record = factory != nullptr ? static_cast<StorageFactory*>(factory->Get(&kStorageFactoryKind)) : nullptr;
  // Only a factory the wrapper holds for the menus can be handed over; an empty one registers
  // nothing.
  if (manager == nullptr || record == nullptr || !factory->OwnsObject()) return;
  // The wrapper lets go before the manager receives the record, so the two do not both hold it as
  // their own. From here on the script's factory object wraps nothing and a second AddFactory with
  // it returns early.
  factory->Set(&kStorageFactoryKind, nullptr);
  manager->AddFactory(ArgText(call, 0), record);
}

void ManagerDelFactory(const flinta::FunctionCall& call) {
  if (online::StorageManager* manager = ThisManager(call)) manager->DelFactory(ArgText(call, 0));
}
void ManagerLoadAll(const flinta::FunctionCall& call) {
  if (online::StorageManager* manager = ThisManager(call)) manager->LoadAll();
}
void ManagerLoad(const flinta::FunctionCall& call) {
  if (online::StorageManager* manager = ThisManager(call)) manager->Load(ArgText(call, 0));
}
void ManagerIsLoaded(const flinta::FunctionCall& call) {
  // Without a current manager the result is not set at all, which a script can tell apart from
  // false.
  if (online::StorageManager* manager = ThisManager(call)) call.result->setBool(manager->IsLoaded(ArgText(call, 0)));
}
void ManagerSaveAll(const flinta::FunctionCall& call) {
  if (online::StorageManager* manager = ThisManager(call)) manager->SaveAll();
}
void ManagerSave(const flinta::FunctionCall& call) {
  if (online::StorageManager* manager = ThisManager(call)) manager->Save(ArgText(call, 0));
}

void ManagerCreateSerializer(const flinta::FunctionCall& call) {
  online::StorageManager* manager = ThisManager(call);
  if (manager == nullptr) return;
  const std::string name = ArgText(call, 0);
  StorageSerializer* item = manager->CreateSerializer(name);
  // The entry must exist before the wrapper is made: SetItem looks the item up in NewItems to
  // decide whether the wrapper holds it. Indexing creates the entry with holders at 0, and the
  // first wrapper raises it to 1.
  if (item != nullptr) NewItems()[item].factory = name;
  flinta::smart_ptr<flinta::ASObject> object = NewItemObject(CallPlayer(call), kMA2Package, "StorageSerializer", item);
  // Nobody holds an item the class is missing for.
  if (item != nullptr && NewItems()[item].holders == 0) DropNewItem(item);
  if (object != nullptr) call.result->setObject(object.get());
}

void ManagerGetItems(const flinta::FunctionCall& call) {
  online::StorageManager* manager = ThisManager(call);
  flinta::Player* player = CallPlayer(call);
  if (manager == nullptr || player == nullptr) return;
  const std::string name = ArgText(call, 0);
  // The loop runs over its own copy of the list, so making script objects inside it cannot disturb
  // the iteration.
  const std::vector<online::StorageSerializer*> items = manager->GetItems(name);
  flinta::smart_ptr<flinta::ASArray> list = flinta::createArray(player);
  for (StorageSerializer* item : items) {
    // An item with no entry in NewItems gets a wrapper that does not own it, so dropping the
    // script array leaves such items alone.
    flinta::smart_ptr<flinta::ASObject> object = NewItemObject(player, kMA2Package, "StorageSerializer", item);
    if (object != nullptr) list->push(flinta::ASValue(object.get()));
  }
  call.result->setObject(list.get());
}

void ManagerGetItemsCount(const flinta::FunctionCall& call) {
  if (online::StorageManager* manager = ThisManager(call)) {
    call.result->setNumber(manager->GetItemsCount(ArgText(call, 0)));
  }
}

void ManagerDestroySerializer(const flinta::FunctionCall& call) {
  online::StorageManager* manager = ThisManager(call);
  if (manager == nullptr) return;
  StorageSerializer* record = ItemOf(ArgSerializer(call, 1));
  // A null record gives false without reaching the manager, because the second half of the
  // condition is then not evaluated.
  call.result->setBool(record != nullptr && manager->DestroySerializer(ArgText(call, 0), record));
}

// ---- StorageFactory and StorageSerializer.

void FactoryIsValid(const flinta::FunctionCall& call) {
  NativeObject* object = ThisNative(call, &kStorageFactoryKind);
  call.result->setBool(object != nullptr && object->IsValid());
}

StorageSerializer* ThisItem(const flinta::FunctionCall& call) {
  return ItemOf(ThisNative(call, &kStorageSerializerKind));
}
void SerializerIsValid(const flinta::FunctionCall& call) { call.result->setBool(ThisItem(call) != nullptr); }

// Commits a new item to its factory while that factory is still the registered one; a listed
// item stays listed once.
void SerializerSave(const flinta::FunctionCall& call) {
  StorageSerializer* item = ThisItem(call);
  if (item == nullptr) return;
  auto& items = NewItems();
  // Only a new item needs its factory checked; one with no entry goes straight to Save.
  if (auto found = items.find(item); found != items.end()) {
    StorageManager* manager = CurrentStorageManager();
    StorageFactory* factory = manager != nullptr ? manager->FindFactory(found->second.factory) : nullptr;
    // The factory that made the item has gone: there is nothing to commit it to.
    if (factory == nullptr || factory != item->GetFactory()) return;
    // Taking the entry out ends the wrappers' hold: when they go later, DropNewItem finds nothing
    // and does not delete the item.
    items.erase(found);
  }
  item->Save();
}

// ---- PendingRewardInfo: the reward record seen through a storage item.

PendingRewardInfo* ThisReward(const flinta::FunctionCall& call) {
  // The cast gives null both for a missing item and for one that is no reward record, so the field
  // accessors need a single test.
  return dynamic_cast<PendingRewardInfo*>(ThisItem(call));
}

// Only an item that is a reward record is seen as one; the twin holds a new item as its base does.
void RewardCastFromBase(const flinta::FunctionCall& call) {
  StorageSerializer* item = ItemOf(ArgSerializer(call, 0));
  // A failed cast does not end the call: the script receives a PendingRewardInfo that wraps
  // nothing, and its IsValid answers false.
  if (dynamic_cast<PendingRewardInfo*>(item) == nullptr) item = nullptr;
  flinta::smart_ptr<flinta::ASObject> object =
      NewItemObject(CallPlayer(call), kGameStoragePackage, "PendingRewardInfo", item);
  if (object != nullptr) call.result->setObject(object.get());
}

// The field is a template argument, so one body serves every string field and each instance still
// has the plain signature the method table takes. With no reward the result is left unset.
template <std::string online::PendingRewardInfo::*field>
void GetField(const flinta::FunctionCall& call) {
  if (online::PendingRewardInfo* reward = ThisReward(call)) call.result->setString((reward->*field).c_str());
}
template <std::string online::PendingRewardInfo::*field>
void SetField(const flinta::FunctionCall& call) {
  if (online::PendingRewardInfo* reward = ThisReward(call)) reward->*field = ArgText(call, 0);
}

flinta::ASObject* NewPlainObject(flinta::Player* player) { return new flinta::ASObject(player); }

}  // namespace

void SetStorageManagerResult(flinta::ASValue* result, flinta::Player* player, StorageManager* manager) {
  // The last argument leaves the manager with the online layer; its kind has no release function
  // either.
  CreateNativeObject(result, player, kMA2Package, "StorageManager", manager, false);
}

flinta::smart_ptr<flinta::ASClass> CreateStorageManagerClass(flinta::Player* player) {
  return BuildNativeClass(player, "StorageManager", nullptr, NewWrapper<&kStorageManagerKind>, {},
                          {{"IsValid", ManagerIsValid},
                           {"AddFactory", ManagerAddFactory},
                           {"DelFactory", ManagerDelFactory},
                           {"LoadAll", ManagerLoadAll},
                           {"Load", ManagerLoad},
                           {"IsLoaded", ManagerIsLoaded},
                           {"SaveAll", ManagerSaveAll},
                           {"Save", ManagerSave},
                           {"CreateSerializer", ManagerCreateSerializer},
                           {"GetItems", ManagerGetItems},
                           {"GetItemsCount", ManagerGetItemsCount},
                           {"DestroySerializer", ManagerDestroySerializer}});
}

flinta::smart_ptr<flinta::ASClass> CreateStorageFactoryClass(flinta::Player* player) {
  return BuildNativeClass(player, "StorageFactory", nullptr, NewWrapper<&kStorageFactoryKind>, {},
                          {{"IsValid", FactoryIsValid}});
}

flinta::smart_ptr<flinta::ASClass> CreateStorageSerializerClass(flinta::Player* player) {
  return BuildNativeClass(player, "StorageSerializer", nullptr, NewWrapper<&kStorageSerializerKind>, {},
                          {{"IsValid", SerializerIsValid}, {"Save", SerializerSave}});
}

flinta::smart_ptr<flinta::ASClass> CreateGameStorageSpecificConstClass(flinta::Player* player) {
  return BuildNativeClass(player, "GameStorageSpecificConst", nullptr, NewPlainObject, {}, {});
}

flinta::smart_ptr<flinta::ASClass> CreatePendingRewardInfoClass(flinta::Player* player) {
  // The base is looked up in this player, so StorageSerializer has to be registered before this
  // class is built. Save is not in the table below, so rewards get it through the base.
  flinta::ASClass* base = FindNativeClass(player, kMA2Package, "StorageSerializer");
  // Fields such as the rank and the score are strings in the record too, so scripts read and write
  // them as text.
  return BuildNativeClass(player, "PendingRewardInfo", base, NewWrapper<&kPendingRewardInfoKind>, {},
                          {{"IsValid", SerializerIsValid},
                           {"CastFromBase", RewardCastFromBase},
                           {"GetText", GetField<&PendingRewardInfo::text>},
                           {"SetText", SetField<&PendingRewardInfo::text>},
                           {"GetValue", GetField<&PendingRewardInfo::value>},
                           {"SetValue", SetField<&PendingRewardInfo::value>},
                           {"GetType", GetField<&PendingRewardInfo::type>},
                           {"SetType", SetField<&PendingRewardInfo::type>},
                           {"GetEventName", GetField<&PendingRewardInfo::eventName>},
                           {"SetEventName", SetField<&PendingRewardInfo::eventName>},
                           {"GetLeaderboardRank", GetField<&PendingRewardInfo::leaderboardRank>},
                           {"SetLeaderboardRank", SetField<&PendingRewardInfo::leaderboardRank>},
                           {"GetEventCategory", GetField<&PendingRewardInfo::eventCategory>},
                           {"SetEventCategory", SetField<&PendingRewardInfo::eventCategory>},
                           {"GetLeaderboardID", GetField<&PendingRewardInfo::leaderboardID>},
                           {"SetLeaderboardID", SetField<&PendingRewardInfo::leaderboardID>},
                           {"GetLeaderboardScore", GetField<&PendingRewardInfo::leaderboardScore>},
                           {"SetLeaderboardScore", SetField<&PendingRewardInfo::leaderboardScore>},
                           {"GetEventDescription", GetField<&PendingRewardInfo::eventDescription>},
                           {"SetEventDescription", SetField<&PendingRewardInfo::eventDescription>}});
}

}  // namespace kovo::online_bindings

