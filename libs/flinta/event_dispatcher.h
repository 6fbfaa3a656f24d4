#pragma once

// ActionScript 3 events and the dispatcher that every display character, timer and net stream is
// built on: two listener tables (capture and plain) from event type to listener entries, the
// capture, target and bubbling walk, and delivery to the listeners of one object. The script
// classes of flash.events are built on these (as_events.h).

#include <cstdint>

#include "libs/flinta/as_function.h"
#include "libs/flinta/as_object.h"

namespace flinta {

inline constexpr int kClassEvent = 50;
// A function object the host made to hear element events (the game's callback function); two
// such listeners match when their match words are equal.
inline constexpr int kClassHostCallback = 10;

// flash.events.Event: its type, the propagation flags, the phase and the two targets.
class ASEvent : public ASObject {
 public:
  enum Phase { kCapturing = 0, kAtTarget = 1, kBubbling = 2 };

  ASEvent(Player* player, const String& type, bool bubbles);
  bool is(int classId) const override { return classId == kClassEvent || ASObject::is(classId); }
  // type, target, currentTarget and eventPhase (phase + 1); none is writable.
  bool getStandardMember(int memberId, ASValue* out) override;
  bool setStandardMember(int memberId, const ASValue& value) override;

  // Cleared by both stops; stopImmediatePropagation also ends the current listener loop.
  void stopPropagation() { bubbles = false; }
  void stopImmediatePropagation() {
    bubbles = false;
    stopImmediate = true;
  }
  // The engine's reset before a cached event is handed out again.
  void reset(const String& newType, bool newBubbles);
  // True while a dispatch of this event runs, so that the engine does not hand a cached event
  // out again to a nested dispatch.
  bool inDelivery() const { return deliveries_ > 0; }

  String type;
  bool bubbles = false;
  bool stopImmediate = false;
  int32_t phase = kAtTarget;
  weak_ptr<ASObject> target;
  weak_ptr<ASObject> currentTarget;

 private:
  friend class DeliveryScope;
  int32_t deliveries_ = 0;
};

// Holds an event and marks it in delivery for the lifetime of the scope.
class DeliveryScope {
 public:
  explicit DeliveryScope(ASEvent* event) : event_(event) { ++event_->deliveries_; }
  ~DeliveryScope() { --event_->deliveries_; }
  DeliveryScope(const DeliveryScope&) = delete;
  DeliveryScope& operator=(const DeliveryScope&) = delete;

 private:
  smart_ptr<ASEvent> event_;
};

// The host's listener function: the game derives its callback functions from it.
class ASHostCallback : public ASFunction {
 public:
  explicit ASHostCallback(Player* player, uintptr_t word = 0) : ASFunction(player), matchWord(word) {}
  bool is(int classId) const override { return classId == kClassHostCallback || ASFunction::is(classId); }
  uintptr_t matchWord;
};

class ASEventDispatcher : public ASObject {
 public:
  struct Entry {
    weak_ptr<ASObject> function;
    weak_ptr<ASObject> thisObject;
    int32_t priority = 0;
    bool useWeakReference = false;
    // Whether the listener was a bound method: a this-object that died then skips the entry.
    bool hasThisObject = false;
  };
  // Higher priorities first; used with a stable insertion, so equal ones keep their order.
  struct PrioritySorter {
    bool operator()(const Entry& a, const Entry& b) const { return a.priority > b.priority; }
  };
  using ListenerTable = hash<String, array<Entry>, string_hash_functor<String>>;
  enum { kCaptureTable = 0, kPlainTable = 1 };

  explicit ASEventDispatcher(Player* player);
  ~ASEventDispatcher() override;

  bool is(int classId) const override { return classId == kClassEventDispatcher || ASObject::is(classId); }
  void clearRefs(int32_t stamp) override;
  void markReferences() override;

  // The full dispatch: the capture walk over the target's ancestors (display characters only),
  // then the target, whose display characters bubble. The dispatcher and the event are held
  // for the whole walk.
  static void dispatchEvent(ASEventDispatcher* dispatcher, ASEvent* event);
  // Runs this object's listeners of the event's type for its phase (capture listeners in phase 0,
  // the others after) over a snapshot of the list. Characters override it to bubble afterwards.
  virtual void dispatchHere(ASEvent* event);
  // Called first by dispatchEvent; nothing in the library.
  virtual void beforeDispatch(ASEvent* event) { (void)event; }

  // A listener value is a function or a bound method; re-adding one replaces it. Higher
  // priorities run first, equal priorities in the order they were added. Tells onMemberSet the
  // type, so display objects start frame and mouse delivery.
  void addEventListener(const String& type, const ASValue& listener, bool useCapture, int priority,
                        bool useWeakReference);
  // Removes the first matching entry; a type without a list is left without one.
  void removeEventListener(const String& type, const ASValue& listener, bool useCapture);
  bool hasEventListener(const String& type) const;
  bool hasCaptureListener(const String& type) const;
  // True when either table holds a listener of any type.
  bool hasAnyListener() const;
  // Entries of a type in one table (0 when there is no list); for the player's own checks.
  int listenerCount(const String& type, bool useCapture) const;

 private:
  ListenerTable* tables_[2] = {nullptr, nullptr};
};

}  // namespace flinta
