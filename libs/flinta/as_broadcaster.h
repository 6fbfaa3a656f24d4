#pragma once

// The ActionScript 2 notification objects: AsBroadcaster, which turns any object into a
// broadcaster whose messages are queued rather than nested, Key with its constants and queries,
// and Selection, which moves the focus.

#include <cstdint>

#include "libs/flinta/array.h"
#include "libs/flinta/as_object.h"
#include "libs/flinta/local_connection.h"

namespace flinta {

inline constexpr int kClassKey = 18;
inline constexpr int kClassSelection = 27;
inline constexpr int kClassListener = 34;

// The "_listeners" object of a broadcaster: its listener list, read by index under any name, and
// the messages that arrive while it is broadcasting.
class ASListener : public ASObject {
 public:
  // Messages delivered from the queue of one outermost broadcast before the rest are dropped: a
  // listener answering every message with another would otherwise hold the frame forever.
  static constexpr int kMaxQueuedDeliveries = 1000;

  explicit ASListener(Player* player) : ASObject(player) {}
  ~ASListener() override;

  bool is(int classId) const override { return classId == kClassListener || ASObject::is(classId); }
  // "length": the live listener count.
  bool getStandardMember(int memberId, ASValue* out) override;
  // Every name reads as an index into the live listeners (own members are never consulted).
  bool getMember(const StringI& name, ASValue* out) override;
  bool getMemberByKey(const ASValue& key, ASValue* out) override;
  void enumerateMembers(array<ASValue>* names) override;

  // "broadcastMessage": arg 0 names the message, the rest are its arguments. Messages sent while
  // a broadcast runs are delivered after it, in arrival order.
  void broadcast(const FunctionCall& call);

  ListenerList& listeners() { return listeners_; }
  bool broadcasting() const { return broadcasting_; }
  int queuedCount() const { return queue_.size() - queueHead_; }

 private:
  // Delivers one message whose arguments are the given values (the name first).
  void deliver(ASEnvironment* env, const ASValue* values, int count);

  ListenerList listeners_;
  bool broadcasting_ = false;
  array<array<ASValue>> queue_;
  int queueHead_ = 0;
};

// The global "Key": the key state the host would feed (it feeds none), and key listeners.
class ASKey : public ASObject {
 public:
  static constexpr int kKeyCodes = 224;

  explicit ASKey(Player* player);
  bool is(int classId) const override { return classId == kClassKey || ASObject::is(classId); }

  bool isDown(int code) const;
  int lastKeyCode() const { return lastKeyCode_; }
  ListenerList& listeners() { return listeners_; }

 private:
  uint8_t keyState_[kKeyCodes / 8] = {};
  int lastKeyCode_ = 0;
  ListenerList listeners_;
};

// The global "Selection".
class ASSelection : public ASObject {
 public:
  explicit ASSelection(Player* player);
  bool is(int classId) const override { return classId == kClassSelection || ASObject::is(classId); }
};

// The global "AsBroadcaster": a plain object with "initialize".
ASObject* createBroadcasterObject(Player* player);
ASObject* createKeyObject(Player* player);
ASObject* createSelectionObject(Player* player);

}  // namespace flinta
