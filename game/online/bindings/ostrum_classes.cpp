/*
 * Lets menu scripts fire campaign point cuts and hear the campaign manager's action events. A
 * script's CrmManager object wraps the one process-wide CrmBindingManager: TriggerPointCut goes
 * down through it to ostrum::CrmManager, and action events come back up through the
 * ForwardManagerEvent functions into DispatchEvent, which serves the listeners that scripts
 * registered. The native pointers sit on the script object under a NativeKind key, and a method
 * looks its pointer up by that key before doing anything. BuildOnlineOstrumPackage ties the
 * classes and their method tables together.
 */
#include "game/online/bindings/ostrum_classes.h"

#include <iterator>

#include "engine/core/log.h"
#include "game/online/bindings/json_classes.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/player_string.h"
#include "libs/ostrum/source/crm_manager.h"

namespace {

void DeleteDispatcher(void* object) { delete static_cast<JsonDispatcher*>(object); }
// The online client's CRM actions are opaque here: nothing makes one.
void DeleteCrmAction(void* object) { (void)object; }

flinta::ASObject* NewPlainObject(flinta::Player* player) { return new flinta::ASObject(player); }
flinta::ASObject* NewDispatcher(flinta::Player* player) { return new NativeObject(player, &kJsonDispatcherKind); }
// Nothing is Set on the new object, unlike in NewCrmManager, so it starts without a native pointer
// behind it.
flinta::ASObject* NewCrmAction(flinta::Player* player) { return new NativeObject(player, &kCrmActionKind); }
flinta::ASObject* NewCrmManager(flinta::Player* player) {
  auto* object = new NativeObject(player, &kCrmManagerKind);
  CrmBindingManager* manager = &GetCrmBindingManager();
  // The one manager is stored under both keys, since the dispatcher methods look it up by
  // kJsonDispatcherKind and TriggerPointCut by kCrmManagerKind. The upcast comes before the
  // pointer is stored because RegisterEventListener casts what Get returns straight to
  // JsonDispatcher*; the address put in must be that of the base subobject.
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
  // Needs both the event id and the callback; with fewer arguments nothing is registered and the
  // script gets no result.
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
  // The third argument is optional. It is looked at only when three were passed, so a call with a
  // name and a time alone is valid.
  const Json::Value* parameters = call.argCount >= 3 ? JsonOfArgument(call.arg(2)) : nullptr;
  // Without a Value the point cut still fires, with null parameters.
  manager->TriggerPointCut(ArgString(call, 0).c_str(), ArgInt(call, 1), parameters != nullptr ? *parameters : Json::Value());
}

}  // namespace

const NativeKind kJsonDispatcherKind = {"OstrumSimpleEventDispatcher_JsonValue", nullptr, DeleteDispatcher};
const NativeKind kCrmActionKind = {"CrmAction", &kJsonDispatcherKind, DeleteCrmAction};
// The manager lives for the whole run: never released.
const NativeKind kCrmManagerKind = {"CrmManager", &kJsonDispatcherKind, nullptr};

namespace {

// The listener of one of the manager's events: the listener hears no id, so each id has its own.
template <int32_t Id>
int ForwardManagerEvent(void* binding, int success, const Json::Value& data) {
  // The cast is right only because the constructor registers `this` as a CrmBindingOfManager*.
  // Registering a base pointer instead would break it.
  static_cast<CrmBindingOfManager*>(binding)->DispatchEvent(Id, success, data);
  return 1;
}

// The manager's action events are those the scripts know (CrmAction's constants).
constexpr ostrum::CrmEventListener kForwarders[] = {
    &ForwardManagerEvent<ostrum::CRM_ACTION_POPUP>,           &ForwardManagerEvent<ostrum::CRM_ACTION_AD_NON_GAME_POPUPS>,
    &ForwardManagerEvent<ostrum::CRM_ACTION_AD_3RD_PARTY>,    &ForwardManagerEvent<ostrum::CRM_ACTION_GIFT>,
    &ForwardManagerEvent<ostrum::CRM_ACTION_LAUNCH_URL>,      &ForwardManagerEvent<ostrum::CRM_ACTION_LAUNCH_STORE_ITEM>,
    &ForwardManagerEvent<ostrum::CRM_ACTION_LOG_EVENT>,
};
// Runs parallel to kForwarders: entry i here must be the id that forwarder i was instantiated
// with. If the two lists get out of step, an event reaches the scripts under another event's id.
constexpr int32_t kForwardedIds[] = {ostrum::CRM_ACTION_POPUP,      ostrum::CRM_ACTION_AD_NON_GAME_POPUPS,
                                     ostrum::CRM_ACTION_AD_3RD_PARTY, ostrum::CRM_ACTION_GIFT,
                                     ostrum::CRM_ACTION_LAUNCH_URL,   ostrum::CRM_ACTION_LAUNCH_STORE_ITEM,
                                     ostrum::CRM_ACTION_LOG_EVENT};

}  // namespace

CrmBindingOfManager::CrmBindingOfManager(ostrum::CrmManager* manager)
    : manager_(manager != nullptr ? manager : ostrum::CrmManager::GetInstance()) {
  // From here on the manager holds `this`, so the binding must not move and has to unregister
  // before it goes away.
  for (size_t i = 0; i < std::size(kForwardedIds); ++i) manager_->RegisterEventListener(kForwardedIds[i], kForwarders[i], this);
}

CrmBindingOfManager::~CrmBindingOfManager() {
  // Unregistering goes by forwarder and binding, without the id; each id has a distinct forwarder,
  // so the pairs stay unambiguous.
  for (const ostrum::CrmEventListener forwarder : kForwarders) manager_->UnregisterEventListener(forwarder, this);
}

void CrmBindingOfManager::TriggerPointCut(const std::string& pointCut, int32_t time, const Json::Value& parameters) {
  last_.name = pointCut;
  last_.time = time;
  last_.parameters = parameters;
  // The record is filled and counted before the manager is called, so a point cut that comes back
  // with a nonzero result is counted too.
  ++last_.count;
  const int32_t result = manager_->TriggerPointCut(pointCut, time, parameters);
  if (result != 0) kovo::log::Print("crm: point cut \"%s\" at %d: %d", pointCut.c_str(), time, result);
}

CrmBindingManager& GetCrmBindingManager() {
  // Kept by pointer so that no destructor runs at exit. The first call also registers the
  // forwarders, so action events are forwarded only from then on.
  static CrmBindingManager* manager = new CrmBindingOfManager();
  return *manager;
}

flinta::smart_ptr<flinta::ASPackage> BuildOnlineOstrumPackage(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASPackage> package = new flinta::ASPackage(player, flinta::String("Online.Ostrum"));
  package->addClass(BuildNativeClass(player, "OstrumConst", nullptr, NewPlainObject, {}, {}).get());
  // Held in a variable because CrmAction and CrmManager below take this class as their base; it
  // has to be built before them.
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
