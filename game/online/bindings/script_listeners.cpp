/*
 * Ties script functions to native event dispatchers and ends each tie when one of its sides goes
 * away. Register turns the script argument into a heap ScriptHandler, hands its raw pointer to the
 * dispatcher as user data and hangs an OnDestroyCallback holding the matching DispatcherAction on
 * the handler's owner. Events come back through the Forward functions, which call the script. A
 * registration can end after a one-shot call, through UnregisterScriptListeners, or with the death
 * of the owner or of a wrapper that owns the dispatcher. Ended handlers go through Release rather
 * than delete, because a dispatch may still be using them.
 */
#include "game/online/bindings/script_listeners.h"

#include <utility>
#include <vector>

#include "game/online/bindings/json_classes.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/player.h"
#include "libs/flinta/player_string.h"

namespace {

// The array is an ordinary member of the script object, so it goes with the object. Losing the
// last reference destroys the callbacks in it, and their destructors end the registrations.
constexpr const char* kCallbackArrayName = "OnDestroyCallbackArray";

// Takes over ownership of the handler. ForwardOnlineEvent calls this from inside the handler's own
// dispatch, so deleting on the spot would free memory still in use.
void Release(ScriptHandler* handler) {
  kovo::online::ReleaseList::Get().Queue(std::unique_ptr<kovo::online::Releasable>(handler));
}

class OnDestroyCallback;

// The social framework's dispatchers tell when they have gone (a wrapper that borrows one may
// outlive it); the CRM manager lives for the run and owned dispatchers are disarmed by partners.
std::shared_ptr<const bool> AliveFlagOf(OnlineDispatcher* dispatcher) { return dispatcher->GetAliveFlag(); }
// A null flag means there is no life to watch, so Run relies on StillThere alone.
std::shared_ptr<const bool> AliveFlagOf(JsonDispatcher* dispatcher) {
  (void)dispatcher;
  return nullptr;
}
// The SNS manager is the bridge made last; one that has been replaced or deleted is not touched.
std::shared_ptr<const bool> AliveFlagOf(socialframework::SNSManager* manager) {
  (void)manager;
  return nullptr;
}
// Overload resolution prefers this plain function to the template below for an SNSManager pointer.
// Both, like the AliveFlagOf overloads, must stand above DispatcherAction, whose calls to them are
// looked up where the template is defined.
bool StillThere(socialframework::SNSManager* manager) { return socialframework::SNSManager::GetInstance() == manager; }
template <typename Dispatcher>
bool StillThere(Dispatcher* dispatcher) {
  (void)dispatcher;
  return true;
}

// Ends a registration on a dispatcher: unregisters the handler, then queues it for release.
template <typename Dispatcher>
class DispatcherAction : public DestroyAction {
 public:
  DispatcherAction(Dispatcher* dispatcher, ScriptHandler* handler)
      : dispatcher_(dispatcher), alive_(AliveFlagOf(dispatcher)), handler_(handler) {}
  void Run() override {
    // The flag is shared, so it can be read after the dispatcher is freed, and it is tested before
    // dispatcher_ is used. Unregister needs handler_, so it comes before the field is cleared. The
    // handler is released even when the dispatcher has gone.
    if ((alive_ == nullptr || *alive_) && StillThere(dispatcher_)) Unregister();
    ScriptHandler* handler = handler_;
    handler_ = nullptr;
    Release(handler);
  }
  // Two keys serve two callers: a one-shot event ends its own registration by handler, while
  // UnregisterScriptListeners ends all of an owner's registrations on one dispatcher by address.
  bool Matches(const void* pointer) const override { return pointer == handler_ || pointer == dispatcher_; }
  ScriptHandler* TakeHandler() override {
    ScriptHandler* handler = handler_;
    handler_ = nullptr;
    return handler;
  }

 private:
  // The template has no general body, so a further dispatcher type needs its own specialization,
  // placed before Register first uses it.
  void Unregister();
  Dispatcher* dispatcher_;
  std::shared_ptr<const bool> alive_;
  ScriptHandler* handler_;
};

template <>
void DispatcherAction<OnlineDispatcher>::Unregister() {
  dispatcher_->UnregisterListener(handler_);
}
template <>
void DispatcherAction<socialframework::SNSManager>::Unregister() {
  dispatcher_->UnregisterListener(handler_);
}
template <>
void DispatcherAction<JsonDispatcher>::Unregister() {
  // The dispatcher is given the function as well as the user data, so this must name the same
  // function that RegisterJsonListener registered.
  dispatcher_->UnregisterEventListener(ForwardJsonEvent, handler_);
}

// The action objects that hold a handler: their handler can be taken for release.
ScriptHandler* TakeHandlerOf(DestroyAction* action);

class OnDestroyCallback : public flinta::ASObject {
 public:
  // EndDestroyActions checks this id before it casts an array element, since script arrays can
  // hold any object.
  static constexpr int kClassId = 0x4F44 + 1;
  OnDestroyCallback(flinta::Player* player, std::unique_ptr<DestroyAction> action)
      : ASObject(player), action_(std::move(action)) {}
  // Disarms the partner first, so that it keeps no pointer to this dying object. When a wrapper's
  // callback dies, that already empties the owner's callback, and the PartnerReleaseAction run
  // next finds no action there and returns early.
  ~OnDestroyCallback() override {
    if (partner_ != nullptr) {
      OnDestroyCallback* partner = partner_;
      partner_ = nullptr;
      partner->Disarm();
    }
    if (action_ != nullptr) {
      std::unique_ptr<DestroyAction> action = std::move(action_);
      action->Run();
    }
  }
  bool is(int classId) const override { return classId == kClassId || ASObject::is(classId); }

  DestroyAction* action() const { return action_.get(); }
  std::unique_ptr<DestroyAction> TakeAction() { return std::move(action_); }
  void SetPartner(OnDestroyCallback* partner) { partner_ = partner; }
  // Disarms the callback: its handler goes to the release list, its action without running.
  void Disarm() {
    partner_ = nullptr;
    if (action_ == nullptr) return;
    // The handler is queued without being unregistered: this path is for a dispatcher that goes
    // with its wrapper, and resetting the action alone would leave the handler unowned.
    if (ScriptHandler* handler = TakeHandlerOf(action_.get())) Release(handler);
    action_.reset();
  }

 private:
  std::unique_ptr<DestroyAction> action_;
  OnDestroyCallback* partner_ = nullptr;
};

// On a dispatcher wrapper: disarms the owner's callback when the wrapper goes first.
class PartnerReleaseAction : public DestroyAction {
 public:
  explicit PartnerReleaseAction(OnDestroyCallback* target) : target_(target) {}
  void Run() override {
    if (target_ != nullptr) target_->Disarm();
  }
  bool Matches(const void* pointer) const override { return pointer == target_; }

 private:
  OnDestroyCallback* target_;
};

ScriptHandler* TakeHandlerOf(DestroyAction* action) { return action->TakeHandler(); }

// Finds the object's callback array, or with make creates it. A member of that name that is not an
// array counts as absent and is replaced. The raw pointer returned stays valid through the
// reference the member holds.
flinta::ASArray* CallbackArray(flinta::ASObject* object, bool make) {
  flinta::ASValue member;
  const flinta::StringI name{flinta::String(kCallbackArrayName)};
  if (object->getMember(name, &member) && member.toObject() != nullptr && member.toObject()->is(flinta::kClassArray)) {
    return static_cast<flinta::ASArray*>(member.toObject());
  }
  if (!make) return nullptr;
  flinta::smart_ptr<flinta::ASArray> array = flinta::createArray(object->getPlayer());
  flinta::ASValue value;
  value.setObject(array.get());
  object->setMember(name, value);
  return array.get();
}

OnDestroyCallback* AttachDestroyAction(flinta::ASObject* object, std::unique_ptr<DestroyAction> action,
                                       flinta::ASObject* partner) {
  if (object == nullptr) return nullptr;
  flinta::ASArray* array = CallbackArray(object, true);
  flinta::smart_ptr<OnDestroyCallback> callback = new OnDestroyCallback(object->getPlayer(), std::move(action));
  flinta::ASValue value;
  value.setObject(callback.get());
  array->push(value);
  if (partner != nullptr) {
    // The nested call passes no partner, so the recursion stops after one level. The two callbacks
    // then point at each other without owning, and whichever dies first clears the other's pointer
    // through Disarm.
    OnDestroyCallback* other =
        AttachDestroyAction(partner, std::make_unique<PartnerReleaseAction>(callback.get()), nullptr);
    callback->SetPartner(other);
    if (other != nullptr) other->SetPartner(callback.get());
  }
  return callback.get();
}

// Takes the matching callbacks out of the array; each loses its action, run first when asked.
void EndDestroyActions(flinta::ASObject* object, const void* pointer, bool run) {
  if (object == nullptr) return;
  flinta::ASArray* array = CallbackArray(object, false);
  if (array == nullptr) return;
  flinta::smart_ptr<flinta::ASArray> keep = array;
  // These references keep the callbacks alive across resize(0). Without them the destructors would
  // run the actions right there, even for a Drop.
  std::vector<flinta::smart_ptr<OnDestroyCallback>> ending;
  std::vector<flinta::ASValue> staying;
  for (int i = 0; i < array->size(); ++i) {
    flinta::ASValue element;
    array->getAt(i, &element);
    flinta::ASObject* item = element.toObject();
    if (item != nullptr && item->is(OnDestroyCallback::kClassId) &&
        static_cast<OnDestroyCallback*>(item)->action() != nullptr &&
        static_cast<OnDestroyCallback*>(item)->action()->Matches(pointer)) {
      ending.push_back(static_cast<OnDestroyCallback*>(item));
    } else {
      staying.push_back(element);
    }
  }
  if (ending.empty()) return;
  // The array is rebuilt in its old order before an action runs, so a call back into this object
  // sees only the remaining entries.
  array->resize(0);
  for (const flinta::ASValue& element : staying) array->push(element);
  for (const flinta::smart_ptr<OnDestroyCallback>& callback : ending) {
    // Once its action is taken, the callback's destructor has only its partner left to disarm.
    // With run false the handler is not released here; the caller does that, as ForwardOnlineEvent
    // shows.
    std::unique_ptr<DestroyAction> action = callback->TakeAction();
    if (run && action != nullptr) action->Run();
  }
}

template <typename Dispatcher, typename Callback>
void Register(Dispatcher* dispatcher, int32_t eventId, const flinta::ASValue& argument, flinta::ASObject* wrapper,
              bool wrapperOwnsDispatcher, Callback callback) {
  if (dispatcher == nullptr) return;
  std::unique_ptr<ScriptHandler> handler = HandlerOfArgument(argument);
  if (handler == nullptr) return;
  flinta::ASObject* owner = handler->Owner();
  // From here the raw pointer is shared by the dispatcher, as user data, and by the
  // DispatcherAction, which is what later releases it or hands it over.
  ScriptHandler* registered = handler.release();
  dispatcher->RegisterEventListener(eventId, callback, registered);
  AttachDestroyAction(owner, std::make_unique<DispatcherAction<Dispatcher>>(dispatcher, registered),
                      wrapperOwnsDispatcher ? wrapper : nullptr);
}

}  // namespace

flinta::ASValue ScriptHandler::Call(bool success, const flinta::ASValue* extra) const {
  flinta::ASValue result;
  flinta::ASObject* function = function_.get();
  // The function is held weakly, so it may have gone since registration; the undefined result then
  // counts as a finished call in ForwardOnlineEvent.
  if (function == nullptr || !function->is(flinta::kClassFunction)) return result;
  flinta::ASEnvironment env(function->getPlayer());
  const int before = env.stackSize();
  int count = 1;
  // The optional value is pushed before the flag, so topIndex() is the flag's place. With a JSON
  // object count is 2, without one it is 1.
  if (extra != nullptr && !extra->isUndefined()) {
    env.push(*extra);
    ++count;
  }
  flinta::ASValue flag;
  flag.setBool(success);
  env.push(flag);
  static_cast<flinta::ASFunction*>(function)->call(
      flinta::FunctionCall(&result, this_.get(), &env, count, env.topIndex(), "listener"));
  // Drops whatever stands above the starting level, so it does not matter how many values the call
  // itself left.
  env.drop(env.stackSize() - before);
  return result;
}

std::unique_ptr<ScriptHandler> HandlerOfArgument(const flinta::ASValue& argument) {
  flinta::ASObject* function = nullptr;
  flinta::ASObject* self = nullptr;
  if (!argument.getMethod(&function, &self) || function == nullptr || !function->is(flinta::kClassFunction)) {
    return nullptr;
  }
  return std::make_unique<ScriptHandler>(function, self);
}

void RegisterOnlineListener(OnlineDispatcher* dispatcher, int32_t eventId, const flinta::ASValue& handler,
                            flinta::ASObject* wrapper, bool wrapperOwnsDispatcher) {
  Register(dispatcher, eventId, handler, wrapper, wrapperOwnsDispatcher, ForwardOnlineEvent);
}

void RegisterSnsListener(socialframework::SNSManager* manager, int32_t event, int32_t network,
                         const flinta::ASValue& handler) {
  if (manager == nullptr) return;
  std::unique_ptr<ScriptHandler> parsed = HandlerOfArgument(handler);
  if (parsed == nullptr) return;
  flinta::ASObject* owner = parsed->Owner();
  ScriptHandler* registered = parsed.release();
  // The owner gets a callback without a partner, since the manager is not owned by the script
  // wrapper.
  manager->RegisterEventListener(event, network, ForwardSnsEvent, registered);
  AttachDestroyAction(owner, std::make_unique<DispatcherAction<socialframework::SNSManager>>(manager, registered),
                      nullptr);
}

void RegisterJsonListener(JsonDispatcher* dispatcher, int32_t eventId, const flinta::ASValue& handler,
                          flinta::ASObject* wrapper, bool wrapperOwnsDispatcher) {
  Register(dispatcher, eventId, handler, wrapper, wrapperOwnsDispatcher, ForwardJsonEvent);
}

void UnregisterScriptListeners(const void* dispatcher, const flinta::ASValue& handler) {
  if (dispatcher == nullptr) return;
  std::unique_ptr<ScriptHandler> parsed = HandlerOfArgument(handler);
  if (parsed == nullptr) return;
  // The parsed handler is a temporary used only to find the owner. It is not the registered one,
  // so matching goes by dispatcher address, and the caller must pass the same pointer type as at
  // registration.
  RunDestroyActions(parsed->Owner(), dispatcher);
}

int32_t ForwardOnlineEvent(void* userData, int32_t success, const socialframework::OnlineEventData* data) {
  (void)data;
  auto* handler = static_cast<ScriptHandler*>(userData);
  const flinta::ASValue returned = handler->Call(success != 0, nullptr);
  // Only a real boolean false keeps the listener. Undefined, 0 or null ends it like true does.
  if (returned.isBool() && !returned.toBool()) return 0;
  // Called once: the registration ends here (the handler is freed after this dispatch).
  DropDestroyActions(handler->Owner(), handler);
  Release(handler);
  return 1;
}

int32_t ForwardSnsEvent(void* userData, int32_t success, int32_t network) {
  (void)network;
  // The script is not told the network, and the one-shot rule of online events applies here too.
  return ForwardOnlineEvent(userData, success, nullptr);
}

int ForwardJsonEvent(void* userData, int success, const Json::Value& data) {
  auto* handler = static_cast<ScriptHandler*>(userData);
  flinta::ASObject* owner = handler->Owner();
  flinta::ASValue value;
  // Building the script value needs a player, which comes from the owner. With no owner left, or a
  // payload that yields no object, the script gets just the success flag.
  if (owner != nullptr) MakeJsonValue(&value, owner->getPlayer(), data);
  handler->Call(success != 0, value.isObject() && value.toObject() != nullptr ? &value : nullptr);
  return 0;
}

void DropDestroyActions(flinta::ASObject* object, const void* pointer) { EndDestroyActions(object, pointer, false); }
void RunDestroyActions(flinta::ASObject* object, const void* pointer) { EndDestroyActions(object, pointer, true); }

// Counts the array's elements as they are, including partner callbacks on wrappers and disarmed
// ones, so the number can exceed the live registrations.
int CountDestroyCallbacks(flinta::ASObject* object) {
  flinta::ASArray* array = object != nullptr ? CallbackArray(object, false) : nullptr;
  return array != nullptr ? array->size() : 0;
}
