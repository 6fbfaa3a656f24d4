/*
 * Routes queued messages to the connections that carry their name, and keeps lists of weakly held
 * listeners to be called, advanced or marked. Both halves run handlers that may change the very
 * lists being walked, so they iterate over copies and keep the object being called alive through a
 * strong reference. Method lookup is alike in both: the standard member id is tried first, then
 * the member by name, and an object without a callable one is skipped.
 */
#include "libs/flinta/local_connection.h"

#include <climits>
#include <cstring>

#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/player.h"
#include "libs/flinta/standard_members.h"

namespace flinta {

void LocalConnectionManager::connect(ASLocalConnection* connection) {
  if (connection) connections_.push_back(smart_ptr<ASLocalConnection>(connection));
}

void LocalConnectionManager::disconnect(ASLocalConnection* connection) {
  // Runs backwards so that a removal does not shift entries still to be visited; a connection that
  // was added twice is removed twice.
  for (int i = connections_.size() - 1; i >= 0; --i) {
    if (connections_[i].get() == connection) connections_.remove(i);
  }
}

void LocalConnectionManager::send(const Message& message) { messages_.push_back(message); }

void LocalConnectionManager::deliver(Player* player) {
  if (messages_.empty()) return;
  // The pass owns the messages present now; sends made by the handlers start the next queue.
  const array<Message> pending = messages_;
  messages_.clear();
  for (const Message& message : pending) {
    // Handlers may connect or disconnect: the connections are walked on a copy.
    const array<smart_ptr<ASLocalConnection>> connections = connections_;
    // The copy also holds strong references, so a connection dropped by a handler stays valid, and
    // still gets the current message if its turn has not come.
    for (const smart_ptr<ASLocalConnection>& connection : connections) {
      const String& name = connection->connectionName();
      // The name is read at this moment, so a handler that renames a connection affects the
      // matches that follow. Lengths are compared first, which keeps memcmp within both strings.
      if (name.length() != message.connectionName.length() ||
          std::memcmp(name.c_str(), message.connectionName.c_str(), static_cast<size_t>(name.length())) != 0) {
        continue;
      }
      ASValue method;
      const int id = getStandardMember(message.methodName);
      if (!(id >= 0 && connection->getStandardMember(id, &method)) &&
          !connection->getMember(StringI(message.methodName), &method)) {
        continue;
      }
      ASFunction* function = method.toFunction();
      if (!function || !player) continue;
      const int count = message.arguments.size();
      ASEnvironment env(player, count);
      // Pushed last to first, which leaves the first argument on top of the stack: for (a, b, c)
      // the pushes are c, b, a, and topIndex() then points at a.
      for (int i = count - 1; i >= 0; --i) env.push(message.arguments[i]);
      ASValue result;
      function->call(FunctionCall(&result, connection.get(), &env, count, env.topIndex(), "localConnection"));
    }
  }
}

void LocalConnectionManager::markConnections() const {
  for (const smart_ptr<ASLocalConnection>& connection : connections_) connection->markReachable();
}

// Appends the weak entries themselves, so an object that dies later in the walk reads as null from
// the copy as well.
void ListenerList::snapshot(array<weak_ptr<ASObject>>* out) const {
  for (const weak_ptr<ASObject>& entry : listeners_) {
    if (entry.get()) out->push_back(entry);
  }
}

void ListenerList::add(ASObject* listener) {
  if (!listener) return;
  int emptySlot = -1;
  // The scan goes on after an empty slot is found, because the listener may still be listed
  // further along. Reusing a slot can renumber others: adding C to [A, empty, B] makes C number 1
  // and moves B from 1 to 2.
  for (int i = 0; i < listeners_.size(); ++i) {
    ASObject* held = listeners_[i].get();
    if (held == listener) return;
    if (!held) emptySlot = i;
  }
  if (emptySlot >= 0) {
    listeners_[emptySlot] = listener;
  } else {
    listeners_.push_back(weak_ptr<ASObject>(listener));
  }
}

void ListenerList::remove(ASObject* listener) {
  if (!listener) return;
  for (weak_ptr<ASObject>& entry : listeners_) {
    // The slot is cleared, not erased, so the array keeps its length while later live listeners
    // drop by one in the numbering.
    if (entry.get() == listener) entry = nullptr;
  }
}

int ListenerList::count() const {
  int live = 0;
  for (const weak_ptr<ASObject>& entry : listeners_) live += entry.get() != nullptr;
  return live;
}

ASObject* ListenerList::nth(int n) const {
  if (n < 0) return nullptr;
  for (const weak_ptr<ASObject>& entry : listeners_) {
    ASObject* held = entry.get();
    // The counter goes down on live slots only: in [A, empty, B], n = 1 passes A, skips the empty
    // slot and returns B.
    if (held && n-- == 0) return held;
  }
  return nullptr;
}

// Reading stops at the first character that is not a digit, so "12abc" asks for listener 12 and
// "abc" for listener 0.
ASObject* ListenerList::nth(const String& name) const {
  // The digits saturate: a longer number than an int holds names no listener.
  constexpr int kTooLarge = -1;
  int value = 0;
  for (const char* c = name.c_str(); *c >= '0' && *c <= '9'; ++c) {
    const int digit = *c - '0';
    // Tests before multiplying, so the int cannot overflow: at 214748364 a next digit 7 still
    // fits, giving 2147483647, while 8 is too large. The resulting -1 makes the numeric lookup
    // return null.
    if (value > (INT_MAX - digit) / 10) {
      value = kTooLarge;
      break;
    }
    value = value * 10 + digit;
  }
  return nth(value);
}

// The numbers are positions among live listeners, the same ones that the numeric lookup takes, and
// hold only until the list changes.
void ListenerList::enumerate(array<ASValue>* out) const {
  const int live = count();
  for (int i = 0; i < live; ++i) out->push_back(ASValue(static_cast<double>(i)));
}

void ListenerList::broadcast(const String& name, const FunctionCall& call) const {
  // The player comes from the call's environment when that has one, otherwise from the object the
  // call was made on.
  Player* player = call.env && call.env->getPlayer() ? call.env->getPlayer()
                                                     : (call.thisObject ? call.thisObject->getPlayer() : nullptr);
  if (!player || !player->getRoot() || listeners_.empty()) return;
  stack_array<weak_ptr<ASObject>, 64> copy;
  snapshot(&copy);
  const int memberId = getStandardMember(name);
  const StringI memberName(name);
  for (const weak_ptr<ASObject>& entry : copy) {
    // A listener destroyed by an earlier handler reads null here.
    smart_ptr<ASObject> listener(entry.get());
    if (!listener) continue;
    ASValue method;
    if (!(memberId >= 0 && listener->getStandardMember(memberId, &method)) &&
        !listener->getMember(memberName, &method)) {
      continue;
    }
    ASFunction* function = method.toFunction();
    if (!function) continue;
    // Holds the function through its own call, in case the handler replaces the member it was
    // found in.
    smart_ptr<ASObject> heldFunction(function);
    ASValue result;
    // The arguments are not copied: the listeners read the same range of the caller's environment,
    // with themselves as the this object. The result is dropped.
    function->call(FunctionCall(&result, listener.get(), call.env, call.argCount, call.firstArgIndex, "???"));
  }
}

void ListenerList::notify(const EventId& event) const {
  if (listeners_.empty()) return;
  stack_array<weak_ptr<ASObject>, 64> copy;
  snapshot(&copy);
  for (const weak_ptr<ASObject>& entry : copy) {
    smart_ptr<ASObject> listener(entry.get());
    if (listener) listener->onEvent(event);
  }
}

void ListenerList::advanceAll(float seconds) const {
  if (listeners_.empty()) return;
  stack_array<weak_ptr<ASObject>, 64> copy;
  snapshot(&copy);
  for (const weak_ptr<ASObject>& entry : copy) {
    smart_ptr<ASObject> listener(entry.get());
    if (listener) listener->advance(seconds);
  }
}

void ListenerList::markAll() const {
  for (const weak_ptr<ASObject>& entry : listeners_) {
    if (ASObject* listener = entry.get()) listener->markReachable();
  }
}

}  // namespace flinta
