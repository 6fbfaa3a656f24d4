#pragma once

// Local connections: messages one movie sends to the connections of every player by name, queued
// in each player's root and delivered once a frame; and the lists of weakly held listeners that a
// root advances every frame.

#include "libs/flinta/array.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/as_value.h"

namespace flinta {

// A LocalConnection object: the name it connected under.
class ASLocalConnection : public ASObject {
 public:
  ASLocalConnection(Player* player, const String& name) : ASObject(player), name_(name) {}
  const String& connectionName() const { return name_; }

 private:
  String name_;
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

// Weakly held listeners, advanced and marked while they live.
class ListenerList {
 public:
  void add(ASObject* listener);
  void remove(ASObject* listener);
  // Advances every live listener of a copy of the list, so listeners may add or remove entries
  // meanwhile; dead entries are dropped afterwards.
  void advanceAll(float seconds);
  void markAll() const;
  int size() const { return listeners_.size(); }

 private:
  array<weak_ptr<ASObject>> listeners_;
};

}  // namespace flinta
