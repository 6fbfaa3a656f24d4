#pragma once

// ActionScript functions of the menus registered as listeners of the online layers' dispatchers.
// Each registration is a ScriptHandler (the function and its this) given to the dispatcher as user
// data, and an OnDestroyCallback in the "OnDestroyCallbackArray" member of the handler's owner
// (its this, or the function itself), so that the owner's death ends the registration. When the
// registering wrapper owns its dispatcher, a partner callback on the wrapper disarms the owner's
// callback if the wrapper (and so the dispatcher) goes first. Ended handlers go on the online
// release list, freed once no dispatch can call them.

#include <json/value.h>

#include <cstdint>
#include <memory>

#include "game/online/release_list.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/ref_counted.h"
#include "libs/ostrum/source/event_dispatcher.h"
#include "social_framework/event_dispatcher.h"
#include "social_framework/sns_manager.h"

class ScriptHandler : public kovo::online::Releasable {
 public:
  ScriptHandler(flinta::ASObject* function, flinta::ASObject* self) : function_(function), this_(self) {}
  // The owner of the registration: this, or the function when this is null.
  flinta::ASObject* Owner() const { return this_ != nullptr ? this_.get() : function_.get(); }
  // Calls the function with the success flag (and the extra argument unless undefined); answers
  // what it returned (undefined when the function has gone).
  flinta::ASValue Call(bool success, const flinta::ASValue* extra) const;

 private:
  flinta::weak_ptr<flinta::ASObject> function_;
  flinta::weak_ptr<flinta::ASObject> this_;
};

// The end of one registration.
class DestroyAction {
 public:
  virtual ~DestroyAction() = default;
  virtual void Run() = 0;
  virtual bool Matches(const void* pointer) const = 0;
  // The handler of a registration's action, handed over (null for other actions).
  virtual ScriptHandler* TakeHandler() { return nullptr; }
};

// The handler a method-closure argument stands for; null for any other value.
std::unique_ptr<ScriptHandler> HandlerOfArgument(const flinta::ASValue& argument);

using OnlineDispatcher = socialframework::SimpleEventDispatcher<socialframework::OnlineEventData>;
using JsonDispatcher = ostrum::OstrumSimpleEventDispatcher<Json::Value>;

// RegisterEventListener of the dispatcher classes: registers the handler argument for the event
// on the dispatcher and ties it to its owner; wrapper is the registering object, partnered when
// it owns its dispatcher. Nothing for a null dispatcher or an argument that is not a method
// closure.
void RegisterOnlineListener(OnlineDispatcher* dispatcher, int32_t eventId, const flinta::ASValue& handler,
                            flinta::ASObject* wrapper, bool wrapperOwnsDispatcher);
// SNS listeners hear id event + 32 x network of the SNS manager.
void RegisterSnsListener(socialframework::SNSManager* manager, int32_t event, int32_t network,
                         const flinta::ASValue& handler);
void RegisterJsonListener(JsonDispatcher* dispatcher, int32_t eventId, const flinta::ASValue& handler,
                          flinta::ASObject* wrapper, bool wrapperOwnsDispatcher);
// UnregisterListener: ends every registration the handler's owner made on the dispatcher.
void UnregisterScriptListeners(const void* dispatcher, const flinta::ASValue& handler);

// The listener callbacks: one-shot unless the handler returns false; JSON listeners stay.
int32_t ForwardOnlineEvent(void* userData, int32_t success, const socialframework::OnlineEventData* data);
int ForwardJsonEvent(void* userData, int success, const Json::Value& data);
int32_t ForwardSnsEvent(void* userData, int32_t success, int32_t network);

// The object's OnDestroyCallbacks whose action matches the pointer: Drop deletes their actions,
// Run runs them first; both take them out of the array.
void DropDestroyActions(flinta::ASObject* object, const void* pointer);
void RunDestroyActions(flinta::ASObject* object, const void* pointer);
// Registrations in the object's "OnDestroyCallbackArray" (armed or not).
int CountDestroyCallbacks(flinta::ASObject* object);
