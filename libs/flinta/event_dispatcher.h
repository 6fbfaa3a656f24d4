#pragma once

// ActionScript 3 events and the dispatcher that every display character, timer and net stream is
// built on: two listener tables (capture and plain) from event type to listener entries, the
// has-listener tests and delivery to the listeners of an event's type. Listener registration by
// scripts comes with the ActionScript 3 library; the player's own code adds listeners directly.

#include <cstdint>

#include "libs/flinta/as_object.h"

namespace flinta {

inline constexpr int kClassEvent = 50;

// flash.events.Event: the fields the dispatcher and the display objects touch.
class ASEvent : public ASObject {
 public:
  enum Phase { kCapturing = 0, kAtTarget = 1, kBubbling = 2 };

  ASEvent(Player* player, const String& type, bool bubbles);
  bool is(int classId) const override { return classId == kClassEvent || ASObject::is(classId); }

  String type;
  bool bubbles = false;
  bool stopImmediate = false;
  int32_t phase = kAtTarget;
  weak_ptr<ASObject> target;
  weak_ptr<ASObject> currentTarget;
};

class ASEventDispatcher : public ASObject {
 public:
  struct Entry {
    weak_ptr<ASObject> function;
    weak_ptr<ASObject> thisObject;
    int32_t priority = 0;
    bool useWeakReference = false;
  };
  using ListenerTable = hash<String, array<Entry>, string_hash_functor<String>>;
  enum { kCaptureTable = 0, kPlainTable = 1 };

  explicit ASEventDispatcher(Player* player);
  ~ASEventDispatcher() override;

  bool is(int classId) const override { return classId == kClassEventDispatcher || ASObject::is(classId); }
  void clearRefs(int32_t stamp) override;
  void markReferences() override;

  // Runs this object's listeners of the event's type for its phase (capture listeners in phase 0,
  // the others after). Characters override it to bubble afterwards.
  virtual void dispatchHere(ASEvent* event);

  // A listener value is a function or a bound method; re-adding one replaces it. Higher
  // priorities run first, equal priorities in the order they were added.
  void addEventListener(const String& type, const ASValue& listener, bool useCapture, int priority,
                        bool useWeakReference);
  void removeEventListener(const String& type, const ASValue& listener, bool useCapture);
  bool hasEventListener(const String& type) const;
  bool hasCaptureListener(const String& type) const;
  // True when either table holds a listener of any type.
  bool hasAnyListener() const;

 private:
  ListenerTable* tables_[2] = {nullptr, nullptr};
};

}  // namespace flinta
