#include "game/online/bindings/storage_classes.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "game/online/bindings/native_object.h"
#include "game/online/bindings/storage_wrappers.h"
#include "game/online/pending_reward_info.h"
#include "game/online/storage_manager.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/player.h"
#include "libs/flinta/player_string.h"

namespace kovo::online_bindings {
namespace {

StorageObject* This(const flinta::FunctionCall& call) {
  if (call.thisObject == nullptr || !call.thisObject->is(StorageObject::kClassId)) return nullptr;
  return static_cast<StorageObject*>(call.thisObject);
}
StorageObject* Arg(const flinta::FunctionCall& call, int index) {
  return index < call.argCount ? StorageObjectOf(call.arg(index)) : nullptr;
}

StorageObject* AsStorage(const flinta::smart_ptr<flinta::ASObject>& object) {
  return object != nullptr && object->is(StorageObject::kClassId) ? static_cast<StorageObject*>(object.get())
                                                                  : nullptr;
}

flinta::ASObject* NewStorageObject(flinta::Player* player) { return new StorageObject(player); }

// ---- StorageManager.

online::StorageManager* ThisManager(const flinta::FunctionCall& call) {
  StorageObject* object = This(call);
  return object != nullptr ? object->Manager() : nullptr;
}

void ManagerIsValid(const flinta::FunctionCall& call) { call.result->setBool(ThisManager(call) != nullptr); }

void ManagerAddFactory(const flinta::FunctionCall& call) {
  online::StorageManager* manager = ThisManager(call);
  StorageObject* factory = Arg(call, 1);
  // Only a factory the wrapper holds for the menus can be handed over; an empty one registers
  // nothing.
  if (manager == nullptr || factory == nullptr || factory->OwnedFactory() == nullptr) return;
  manager->AddFactory(ArgText(call, 0), factory->ReleaseFactory());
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
  flinta::smart_ptr<flinta::ASObject> object = NewHeldInstanceOf(CallPlayer(call), kMA2Package, "StorageSerializer");
  StorageObject* storage = AsStorage(object);
  if (storage == nullptr) return;
  storage->SetItem(manager->CreateSerializer(name), name, true);
  call.result->setObject(object.get());
}

void ManagerGetItems(const flinta::FunctionCall& call) {
  online::StorageManager* manager = ThisManager(call);
  flinta::Player* player = CallPlayer(call);
  if (manager == nullptr || player == nullptr) return;
  const std::string name = ArgText(call, 0);
  const std::vector<online::StorageSerializer*> items = manager->GetItems(name);
  flinta::smart_ptr<flinta::ASArray> list = flinta::createArray(player);
  for (online::StorageSerializer* item : items) {
    flinta::smart_ptr<flinta::ASObject> object = NewHeldInstanceOf(player, kMA2Package, "StorageSerializer");
    StorageObject* storage = AsStorage(object);
    if (storage == nullptr) continue;
    storage->SetItem(item, name);
    list->push(flinta::ASValue(object.get()));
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
  StorageObject* item = Arg(call, 1);
  online::StorageSerializer* record = item != nullptr ? item->Item() : nullptr;
  call.result->setBool(record != nullptr && manager->DestroySerializer(ArgText(call, 0), record));
}

// ---- StorageFactory and StorageSerializer.

void FactoryIsValid(const flinta::FunctionCall& call) {
  StorageObject* object = This(call);
  call.result->setBool(object != nullptr && object->OwnedFactory() != nullptr);
}

void SerializerIsValid(const flinta::FunctionCall& call) {
  StorageObject* object = This(call);
  call.result->setBool(object != nullptr && object->Item() != nullptr);
}

void SerializerSave(const flinta::FunctionCall& call) {
  if (StorageObject* object = This(call)) object->SaveItem();
}

// ---- PendingRewardInfo: the reward record seen through a storage item.

online::PendingRewardInfo* ThisReward(const flinta::FunctionCall& call) {
  StorageObject* object = This(call);
  return object != nullptr ? dynamic_cast<online::PendingRewardInfo*>(object->Item()) : nullptr;
}

void RewardCastFromBase(const flinta::FunctionCall& call) {
  flinta::smart_ptr<flinta::ASObject> object = NewHeldInstanceOf(CallPlayer(call), kGameStoragePackage, "PendingRewardInfo");
  StorageObject* reward = AsStorage(object);
  if (reward == nullptr) return;
  if (StorageObject* base = Arg(call, 0)) {
    // Only an item that is a reward record is seen as one.
    if (dynamic_cast<online::PendingRewardInfo*>(base->Item()) != nullptr) reward->ShareItem(*base);
  }
  reward->castOwnership = true;
  call.result->setObject(object.get());
}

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

flinta::smart_ptr<flinta::ASClass> CreateStorageManagerClass(flinta::Player* player) {
  return BuildNativeClass(player, "StorageManager", nullptr, NewStorageObject, {},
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
  return BuildNativeClass(player, "StorageFactory", nullptr, NewStorageObject, {}, {{"IsValid", FactoryIsValid}});
}

flinta::smart_ptr<flinta::ASClass> CreateStorageSerializerClass(flinta::Player* player) {
  return BuildNativeClass(player, "StorageSerializer", nullptr, NewStorageObject, {},
                    {{"IsValid", SerializerIsValid}, {"Save", SerializerSave}});
}

flinta::smart_ptr<flinta::ASClass> CreateGameStorageSpecificConstClass(flinta::Player* player) {
  return BuildNativeClass(player, "GameStorageSpecificConst", nullptr, NewPlainObject, {}, {});
}

flinta::smart_ptr<flinta::ASClass> CreatePendingRewardInfoClass(flinta::Player* player) {
  using online::PendingRewardInfo;
  flinta::ASClass* base = FindNativeClass(player, kMA2Package, "StorageSerializer");
  return BuildNativeClass(player, "PendingRewardInfo", base, NewStorageObject, {},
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

