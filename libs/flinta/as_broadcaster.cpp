#include "libs/flinta/as_broadcaster.h"

#include "libs/flinta/as2_globals.h"
#include "libs/flinta/as3_library.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/character.h"
#include "libs/flinta/log.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/target_path.h"

namespace flinta {

namespace {

constexpr int kEventSetFocus = 20;

struct NamedCode {
  const char* name;
  int code;
};

// In installation order.
constexpr NamedCode kKeyConstants[] = {
    {"BACKSPACE", 8}, {"CAPSLOCK", 20}, {"CONTROL", 17}, {"DELETEKEY", 46}, {"DOWN", 40}, {"END", 35},
    {"ENTER", 13},    {"ESCAPE", 27},   {"HOME", 36},    {"INSERT", 45},    {"LEFT", 37}, {"PGDN", 33},
    {"PGUP", 34},     {"RIGHT", 39},    {"SHIFT", 16},   {"SPACE", 32},     {"TAB", 9},   {"UP", 38},
};

// Standard member first, then named member.
bool readMember(ASObject* object, const char* name, ASValue* out) {
  const int id = getStandardMember(String(name));
  return (id >= 0 && object->getStandardMember(id, out)) || object->getMember(StringI(name), out);
}

void writeMember(ASObject* object, const char* name, const ASValue& value) {
  const StringI key(name);
  if (!setStandardMemberByName(object, key, value)) object->setMember(key, value);
}

// The "_listeners" object of the call's `this`, null when it is missing or of another kind.
ASListener* listenersOf(const FunctionCall& call) {
  if (!call.thisObject) return nullptr;
  ASValue value;
  if (!readMember(call.thisObject, "_listeners", &value)) return nullptr;
  ASObject* object = value.toObject();
  return object && object->is(kClassListener) ? static_cast<ASListener*>(object) : nullptr;
}

void broadcasterAddListener(const FunctionCall& call) {
  ASListener* list = listenersOf(call);
  ASObject* listener = call.arg(0).toObject();
  if (list && listener) list->listeners().add(listener);
}

void broadcasterRemoveListener(const FunctionCall& call) {
  if (ASListener* list = listenersOf(call)) list->listeners().remove(call.arg(0).toObject());
}

void broadcasterBroadcastMessage(const FunctionCall& call) {
  if (ASListener* list = listenersOf(call)) list->broadcast(call);
}

void broadcasterInitialize(const FunctionCall& call) {
  Player* player = callPlayer(call);
  ASObject* target = call.arg(0).toObject();
  if (call.argCount != 1 || !target || !player) return;
  ASValue value;
  value.setObject(new ASListener(player));
  writeMember(target, "_listeners", value);
  const NativeMethod members[] = {{"addListener", broadcasterAddListener},
                                 {"removeListener", broadcasterRemoveListener},
                                 {"broadcastMessage", broadcasterBroadcastMessage}};
  for (const NativeMethod& member : members) {
    value.setCppFunction(member.callback);
    writeMember(target, member.name, value);
  }
}

ASKey* keyOf(const FunctionCall& call) {
  return call.thisObject && call.thisObject->is(kClassKey) ? static_cast<ASKey*>(call.thisObject) : nullptr;
}

void keyAddListener(const FunctionCall& call) {
  ASKey* key = keyOf(call);
  if (!key) return;
  if (call.argCount < 1) {
    logError("key_add_listener needs one argument (the listener object)\n");
    return;
  }
  ASObject* listener = call.arg(0).toObject();
  if (!listener) {
    logError("key_add_listener passed a NULL object; ignored\n");
    return;
  }
  key->listeners().add(listener);
}

void keyRemoveListener(const FunctionCall& call) {
  ASKey* key = keyOf(call);
  if (!key) return;
  if (call.argCount < 1) {
    logError("key_remove_listener needs one argument (the listener object)\n");
    return;
  }
  key->listeners().remove(call.arg(0).toObject());
}

void keyGetAscii(const FunctionCall& call) {
  ASKey* key = keyOf(call);
  if (!key || key->lastKeyCode() < 1) return;
  const char text[2] = {static_cast<char>(key->lastKeyCode() & 0xFF), '\0'};
  call.result->setString(text);
}

void keyGetCode(const FunctionCall& call) {
  if (ASKey* key = keyOf(call)) call.result->setNumber(key->lastKeyCode());
}

void keyIsDown(const FunctionCall& call) {
  ASKey* key = keyOf(call);
  if (!key) return;
  if (call.argCount < 1) {
    logError("key_is_down needs one argument (the key code)\n");
    return;
  }
  call.result->setBool(key->isDown(call.arg(0).toInt()));
}

void keyIsToggled(const FunctionCall& call) {
  if (keyOf(call)) call.result->setBool(false);
}

constexpr NativeMethod kKeyMethods[] = {
    {"addListener", keyAddListener}, {"getAscii", keyGetAscii},     {"getCode", keyGetCode},
    {"isDown", keyIsDown},           {"isToggled", keyIsToggled}, {"removeListener", keyRemoveListener},
};

void selectionSetFocus(const FunctionCall& call) {
  call.result->setBool(false);
  if (!call.thisObject || !call.thisObject->is(kClassSelection) || call.argCount < 1) return;
  Player* player = callPlayer(call);
  ASObject* start = call.env ? call.env->getTarget() : nullptr;
  if (!start && player && player->getRoot()) start = player->getRoot()->getRootMovie();
  ASObject* found = findTarget(start, call.arg(0));
  if (!found || !found->is(kClassCharacter)) return;
  smart_ptr<ASObject> hold(found);
  EventId event;
  event.id = kEventSetFocus;
  found->onEvent(event);
  call.result->setBool(true);
}

}  // namespace

ASListener::~ASListener() {
  queue_.clear();
  queueHead_ = 0;
}

bool ASListener::getStandardMember(int memberId, ASValue* out) {
  if (memberId != kMemberLength) return ASObject::getStandardMember(memberId, out);
  out->setNumber(listeners_.count());
  return true;
}

bool ASListener::getMember(const StringI& name, ASValue* out) {
  out->setObject(listeners_.nth(name));
  return true;
}

bool ASListener::getMemberByKey(const ASValue& key, ASValue* out) {
  return getMember(StringI(key.convertToString()), out);
}

void ASListener::enumerateMembers(array<ASValue>* names) { listeners_.enumerate(names); }

void ASListener::broadcast(const FunctionCall& call) {
  if (broadcasting_) {
    array<ASValue> message;
    for (int i = 0; i < call.argCount; ++i) message.push_back(call.arg(i));
    queue_.push_back(message);
    return;
  }
  Player* player = callPlayer(call);
  if (!player) return;
  // A handler may drop the last reference to the broadcaster.
  smart_ptr<ASListener> hold(this);
  ASEnvironment ownEnv(player);
  ASEnvironment* env = call.env ? call.env : &ownEnv;
  broadcasting_ = true;
  {
    array<ASValue> message;
    for (int i = 0; i < call.argCount; ++i) message.push_back(call.arg(i));
    deliver(env, message.data(), message.size());
  }
  int delivered = 0;
  while (queueHead_ < queue_.size()) {
    if (delivered == kMaxQueuedDeliveries) {
      logError("broadcastMessage: %d queued messages dropped after %d deliveries\n", queue_.size() - queueHead_,
               kMaxQueuedDeliveries);
      break;
    }
    // A copy: the handlers may grow the queue, which moves its lists.
    const array<ASValue> message = queue_[queueHead_++];
    deliver(env, message.data(), message.size());
    ++delivered;
  }
  queue_.clear();
  queueHead_ = 0;
  broadcasting_ = false;
}

void ASListener::deliver(ASEnvironment* env, const ASValue* values, int count) {
  static const String kEmpty{};
  const String name = count > 0 ? stringOnly(values[0]) : kEmpty;
  int pushed = 0;
  for (int i = count - 1; i >= 1; --i) {
    if (!env->push(values[i])) break;
    ++pushed;
  }
  if (pushed == count - 1 || count == 0) {
    ASValue result;
    const int argCount = count > 0 ? count - 1 : 0;
    listeners_.broadcast(name, FunctionCall(&result, nullptr, env, argCount, env->topIndex(), name.c_str()));
  }
  env->drop(pushed);
}

ASKey::ASKey(Player* player) : ASObject(player) {
  reserveMembers(32);
  for (const NamedCode& constant : kKeyConstants) {
    setMember(StringI(constant.name), ASValue(static_cast<double>(constant.code)));
  }
  installMethods(this, kKeyMethods, static_cast<int>(sizeof kKeyMethods / sizeof kKeyMethods[0]));
}

bool ASKey::isDown(int code) const {
  if (code < 0 || code > 222) return false;
  return (keyState_[code >> 3] >> (code & 7)) & 1;
}

ASSelection::ASSelection(Player* player) : ASObject(player) {
  const NativeMethod methods[] = {{"setFocus", selectionSetFocus}};
  installMethods(this, methods, 1);
}

ASObject* createBroadcasterObject(Player* player) {
  ASObject* broadcaster = new ASObject(player);
  const NativeMethod methods[] = {{"initialize", broadcasterInitialize}};
  installMethods(broadcaster, methods, 1);
  return broadcaster;
}

ASObject* createKeyObject(Player* player) { return new ASKey(player); }

ASObject* createSelectionObject(Player* player) { return new ASSelection(player); }

}  // namespace flinta
