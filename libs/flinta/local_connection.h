#pragma once

// Local connections: messages one movie sends to the connections of every player by name, queued
// in each player's root and delivered once a frame; and the lists of weakly held listeners that a
// root advances every frame.

#include "libs/flinta/array.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/as_value.h"

namespace flinta {

inline constexpr int kClassLocalConnection = 33;

// A LocalConnection object: the name it connected under. It joins its root's manager once,
// whatever its name, so a repeated "connect" cannot make messages reach it twice.
class ASLocalConnection : public ASObject {
 public:
  ASLocalConnection(Player* player, const String& name) : ASObject(player), name_(name) {}
  // A script's connection: "connect" and "send" as plain members, no name yet.
  explicit ASLocalConnection(Player* player);
  bool is(int classId) const override { return classId == kClassLocalConnection || ASObject::is(classId); }
  const String& connectionName() const { return name_; }
  void setConnectionName(const String& name) { name_ = name; }
  bool joinedManager() const { return joined_; }
  void setJoinedManager() { joined_ = true; }

 private:
  String name_;
  bool joined_ = false;
};

class LocalConnectionManager {
 public:
  struct Message {
    String connectionName;
    String methodName;
    array<ASValue> arguments;
  };

  void connect(ASLocalConnection* connection);
  void disconnect(ASLocalConnection* connection);
  // Queues a copy of the message.
  void send(const Message& message);
  // Calls the method of every connection of the message's name (names compared byte for byte),
  // for the messages queued when the delivery began; messages sent during the delivery wait for
  // the next one, so a connection that answers itself cannot hold the frame.
  void deliver(Player* player);
  void markConnections() const;

  int connectionCount() const { return connections_.size(); }
  int queuedCount() const { return messages_.size(); }

 private:
  array<smart_ptr<ASLocalConnection>> connections_;
  array<Message> messages_;
};

// Weakly held listeners: slots whose object died count as empty and are reused, so the n-th
// listener is counted over live slots only. Every walk runs over a copy and holds each listener
// for its call, so a listener may add, remove or destroy listeners (itself too) meanwhile.
class ListenerList {
 public:
  // Null and already listed objects are ignored; otherwise the highest empty slot is taken, else
  // the object is appended.
  void add(ASObject* listener);
  // Empties every slot of the object; the slots stay.
  void remove(ASObject* listener);
  int count() const;
  // The n-th live listener, null past the end.
  ASObject* nth(int n) const;
  // The listener numbered by the name's leading decimal digits (0 without any); a number too
  // large for an int names no listener.
  ASObject* nth(const String& name) const;
  // Appends the numbers 0 to count - 1.
  void enumerate(array<ASValue>* out) const;
  // Calls the member of that name (standard member first) of every live listener as a method,
  // with the call's arguments; nothing while the call's player has no current root.
  void broadcast(const String& name, const FunctionCall& call) const;
  // Hands the event to every live listener's onEvent.
  void notify(const EventId& event) const;
  void advanceAll(float seconds) const;
  void markAll() const;

 private:
  // The live listeners now, held strongly by the caller's walk.
  void snapshot(array<weak_ptr<ASObject>>* out) const;

  array<weak_ptr<ASObject>> listeners_;
};

}  // namespace flinta
