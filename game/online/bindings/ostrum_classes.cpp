#include "game/online/bindings/ostrum_classes.h"

#include "engine/core/log.h"
#include "game/online/bindings/json_classes.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/player_string.h"

namespace {

void DeleteDispatcher(void* object) { delete static_cast<JsonDispatcher*>(object); }
// The online client's CRM actions are opaque here: nothing makes one.
void DeleteCrmAction(void* object) { (void)object; }

flinta::ASObject* NewPlainObject(flinta::Player* player) { return new flinta::ASObject(player); }
flinta::ASObject* NewDispatcher(flinta::Player* player) { return new NativeObject(player, &kJsonDispatcherKind); }
flinta::ASObject* NewCrmAction(flinta::Player* player) { return new NativeObject(player, &kCrmActionKind); }
flinta::ASObject* NewCrmManager(flinta::Player* player) {
  auto* object = new NativeObject(player, &kCrmManagerKind);
  CrmBindingManager* manager = &GetCrmBindingManager();
  object->Set(&kJsonDispatcherKind, static_cast<JsonDispatcher*>(manager));
  object->Set(&kCrmManagerKind, manager);
  return object;
}

void IsValid(const flinta::FunctionCall& call) {
  NativeObject* self = ThisNative(call, &kJsonDispatcherKind);
  call.result->setBool(self != nullptr && self->Get(&kJsonDispatcherKind) != nullptr);
}

void RegisterEventListener(const flinta::FunctionCall& call) {
  NativeObject* self = ThisNative(call, &kJsonDispatcherKind);
  auto* dispatcher = self != nullptr ? static_cast<JsonDispatcher*>(self->Get(&kJsonDispatcherKind)) : nullptr;
  if (dispatcher == nullptr || call.argCount < 2) return;
  RegisterJsonListener(dispatcher, ArgInt(call, 0), call.arg(1), self, self->OwnsObject());
}

void UnregisterListener(const flinta::FunctionCall& call) {
  auto* dispatcher = ThisObject<JsonDispatcher>(call, &kJsonDispatcherKind);
  if (dispatcher == nullptr || call.argCount < 1) return;
  UnregisterScriptListeners(dispatcher, call.arg(0));
}

void TriggerPointCut(const flinta::FunctionCall& call) {
  auto* manager = ThisObject<CrmBindingManager>(call, &kCrmManagerKind);
  if (manager == nullptr) return;
  const Json::Value* parameters = call.argCount >= 3 ? JsonOfArgument(call.arg(2)) : nullptr;
  // Without a Value the point cut still fires, with null parameters.
  manager->TriggerPointCut(ArgString(call, 0).c_str(), ArgInt(call, 1), parameters != nullptr ? *parameters : Json::Value());
}

}  // namespace

const NativeKind kJsonDispatcherKind = {"OstrumSimpleEventDispatcher_JsonValue", nullptr, DeleteDispatcher};
const NativeKind kCrmActionKind = {"CrmAction", &kJsonDispatcherKind, DeleteCrmAction};
// The manager lives for the whole run: never released.
const NativeKind kCrmManagerKind = {"CrmManager", &kJsonDispatcherKind, nullptr};

void CrmBindingUntilCampaigns::TriggerPointCut(const std::string& pointCut, int32_t time,
                                               const Json::Value& parameters) {
  kovo::log::Print("crm: point cut \"%s\" at %d waits for the CRM manager", pointCut.c_str(), time);
  last_.name = pointCut;
  last_.time = time;
  last_.parameters = parameters;
  ++last_.count;
}

CrmBindingManager& GetCrmBindingManager() {
  static CrmBindingManager* manager = new CrmBindingUntilCampaigns();
  return *manager;
}

flinta::smart_ptr<flinta::ASPackage> BuildOnlineOstrumPackage(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASPackage> package = new flinta::ASPackage(player, flinta::String("Online.Ostrum"));
  package->addClass(BuildNativeClass(player, "OstrumConst", nullptr, NewPlainObject, {}, {}).get());
  flinta::smart_ptr<flinta::ASClass> dispatcher =
      BuildNativeClass(player, "OstrumSimpleEventDispatcher_JsonValue", nullptr, NewDispatcher, {},
                       {{"IsValid", IsValid},
                        {"RegisterEventListener", RegisterEventListener},
                        {"UnregisterListener", UnregisterListener}});
  package->addClass(dispatcher.get());
  package->addClass(BuildNativeClass(player, "CrmAction", dispatcher.get(), NewCrmAction,
                                     {{"CRM_ACTION_POPUP", 6},
                                      {"CRM_ACTION_GIFT", 9},
                                      {"CRM_ACTION_LAUNCH_URL", 10},
                                      {"CRM_ACTION_LAUNCH_STORE_ITEM", 11},
                                      {"CRM_ACTION_LOG_EVENT", 12}},
                                     {{"IsValid", IsValid}})
                        .get());
  package->addClass(BuildNativeClass(player, "CrmManager", dispatcher.get(), NewCrmManager, {},
                                     {{"IsValid", IsValid}, {"TriggerPointCut", TriggerPointCut}})
                        .get());
  return package;
}
