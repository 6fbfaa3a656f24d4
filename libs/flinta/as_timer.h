#pragma once

// The timer object behind the ActionScript 3 class flash.utils.Timer, flash.utils' intervals and
// time-outs and the ActionScript 2 intervals, and the player's list of timers that the root's
// advance walks. The list holds its timers strongly; each timer has a small id, distinct across
// players, by which the interval functions find it.

#include <cstdint>

#include "libs/flinta/array.h"
#include "libs/flinta/event_dispatcher.h"

namespace flinta {

class FunctionCall;

inline constexpr int kClassTimer = 42;

class ASTimer : public ASEventDispatcher {
 public:
  // A stopped timer without callback; it is not on the player's list yet.
  explicit ASTimer(Player* player);
  bool is(int classId) const override { return classId == kClassTimer || ASEventDispatcher::is(classId); }
  // "currentCount", "delay" (milliseconds), "repeatCount" and "running", without regard to case.
  bool getMember(const StringI& name, ASValue* out) override;
  bool setMember(const StringI& name, const ASValue& value) override;
  void clearRefs(int32_t stamp) override;
  void markReferences() override;
  // Counts the time while running; at the delay it fires once (at most once per advance).
  void advance(float seconds) override;

  // True when the collector may drop the timer: an ActionScript 3 timer that only the list holds
  // and that nobody hears (no listener of its events, no callback).
  bool unheard() const;

  int32_t id() const { return id_; }
  // Whether a timer list holds the timer (kept by the list).
  bool listed() const { return listed_; }
  bool running = false;
  float delay = 0;  // seconds
  int32_t repeatCount = 0;  // 0 repeats for ever
  int32_t currentCount = 0;
  float elapsed = 0;
  ASValue thisValue;
  ASValue functionValue;
  // The callback's arguments, first argument first.
  array<ASValue> arguments;

 private:
  friend class TimerList;
  int32_t id_;
  bool listed_ = false;
};

// The player's timers, held strongly, in the order they were added.
class TimerList {
 public:
  TimerList() = default;
  TimerList(const TimerList&) = delete;
  TimerList& operator=(const TimerList&) = delete;
  // No duplicates; false when memory ran out.
  bool add(ASTimer* timer);
  void remove(ASTimer* timer);
  bool contains(const ASTimer* timer) const;
  // The listed timer of that id, null when none.
  ASTimer* find(int32_t id) const;
  // Advances every timer of a copy of the list, so that callbacks may add and remove timers.
  void advanceAll(float seconds);
  // Drops the unheard timers and marks the others.
  void markAll();
  void clear();
  int size() const { return timers_.size(); }

 private:
  array<smart_ptr<ASTimer>> timers_;
};

// A new running interval on the player's list: every delay milliseconds it calls the function
// with the target as this and the call's arguments from firstExtra on. Null when no timer could
// be made (the list holds the timer).
ASTimer* startIntervalTimer(Player* player, const ASValue& target, const ASValue& function, double delayMilliseconds,
                            const FunctionCall& call, int firstExtra);
// As startIntervalTimer, answering the timer's id (never 0); 0 when no timer could be made.
int32_t startInterval(Player* player, const ASValue& target, const ASValue& function, double delayMilliseconds,
                      const FunctionCall& call, int firstExtra);
// Takes the interval or time-out of that id off the player's list; unknown ids do nothing.
void stopInterval(Player* player, int32_t id);

// The Timer class of flash.utils (base flash.events.EventDispatcher).
ASClass* buildTimerClass(Player* player);

}  // namespace flinta
