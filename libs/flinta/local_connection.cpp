#include "libs/flinta/local_connection.h"

#include <cstring>

#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/standard_members.h"

namespace flinta {

void LocalConnectionManager::connect(ASLocalConnection* connection) {
  if (connection) connections_.push_back(smart_ptr<ASLocalConnection>(connection));
}

void LocalConnectionManager::disconnect(ASLocalConnection* connection) {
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
    for (const smart_ptr<ASLocalConnection>& connection : connections) {
      const String& name = connection->connectionName();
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
      for (int i = count - 1; i >= 0; --i) env.push(message.arguments[i]);
      ASValue result;
      function->call(FunctionCall(&result, connection.get(), &env, count, env.topIndex(), "localConnection"));
    }
  }
}

void LocalConnectionManager::markConnections() const {
  for (const smart_ptr<ASLocalConnection>& connection : connections_) connection->markReachable();
}

void ListenerList::add(ASObject* listener) {
  if (listener) listeners_.push_back(weak_ptr<ASObject>(listener));
}

void ListenerList::remove(ASObject* listener) {
  for (int i = listeners_.size() - 1; i >= 0; --i) {
    if (listeners_[i].get() == listener) listeners_.remove(i);
  }
}

void ListenerList::advanceAll(float seconds) {
  if (listeners_.empty()) return;
  stack_array<weak_ptr<ASObject>, 64> copy;
  for (const weak_ptr<ASObject>& entry : listeners_) copy.push_back(entry);
  for (int i = 0; i < copy.size(); ++i) {
    smart_ptr<ASObject> listener(copy[i].get());
    if (listener) listener->advance(seconds);
  }
  for (int i = listeners_.size() - 1; i >= 0; --i) {
    if (!listeners_[i].get()) listeners_.remove(i);
  }
}

void ListenerList::markAll() const {
  for (const weak_ptr<ASObject>& entry : listeners_) {
    if (ASObject* listener = entry.get()) listener->markReachable();
  }
}

}  // namespace flinta
