/*
 * Runs ActionScript 3 Timer objects and interval callbacks on one timer type. The player's
 * TimerList holds a reference to each listed timer and passes elapsed seconds on; a timer that
 * reaches its delay dispatches events in an ActionScript 3 player, then calls its function if it
 * has one. Delays are kept in seconds, while scripts give and read milliseconds. Being listed and
 * running are separate states, and a timer needs both for advanceAll to fire it.
 */
#include "libs/flinta/as_timer.h"

#include <strings.h>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as3_library.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_events.h"
#include "libs/flinta/character.h"
#include "libs/flinta/player.h"

namespace flinta {
namespace {

// Ids are small numbers, distinct across players, so that an id of another player's timer is
// unknown here; 0 is never given.
int32_t nextTimerId() {
  // Incremented before use, so the first id is 1 and startInterval can return 0 for failure.
  static int32_t next = 0;
  if (++next <= 0) next = 1;
  return next;
}

bool named(const StringI& name, const char* expected) { return strcasecmp(name.c_str(), expected) == 0; }

}  // namespace

ASTimer::ASTimer(Player* player) : ASEventDispatcher(player), id_(nextTimerId()) {
  thisValue.setObject(nullptr);
  functionValue.setObject(nullptr);
}

// The names below are answered from the fields before the general lookup, so a stored member of
// the same name cannot hide them.
bool ASTimer::getMember(const StringI& name, ASValue* out) {
  if (named(name, "currentCount")) {
    out->setNumber(currentCount);
  } else if (named(name, "delay")) {
    // In single precision, as the delay is kept: 0.7f * 1000 reads 700.
    out->setNumber(static_cast<double>(static_cast<int32_t>(delay * 1000.0f)));
  } else if (named(name, "repeatCount")) {
    out->setNumber(repeatCount);
  } else if (named(name, "running")) {
    out->setBool(running);
  } else {
    return ASEventDispatcher::getMember(name, out);
  }
  return true;
}

bool ASTimer::setMember(const StringI& name, const ASValue& value) {
  if (named(name, "delay")) {
    // 250 is kept as 0.25. The elapsed time is left alone, so the new delay applies to the
    // interval already under way.
    delay = static_cast<float>(value.toNumber() / 1000.0);
    return true;
  }
  if (named(name, "repeatCount")) {
    repeatCount = value.toInt();
    return true;
  }
  return ASEventDispatcher::setMember(name, value);
}

// Tells markAll that a listed timer can be dropped because no script would notice it firing.
// ActionScript 2 timers answer false, so they stay listed until they are removed.
bool ASTimer::unheard() const {
  Player* player = getPlayer();
  if (!player || !player->isAS3()) return false;
  // One reference is the heap's, one the list's.
  if (refCount() > 2) return false;
  if (!functionValue.isNull() && !functionValue.isUndefined()) return false;
  return !hasEventListener(String("timer")) && !hasEventListener(String("timerComplete"));
}

void ASTimer::clearRefs(int32_t stamp) {
  ASEventDispatcher::clearRefs(stamp);
  auto drop = [stamp](ASValue& value) {
    ASObject* object = value.toObject();
    // An older stamp means the marking walk did not reach the object: with stamp 7, a target
    // stamped 6 becomes null and one stamped 7 stays.
    if (object && object->stamp() < stamp) value.setObject(nullptr);
  };
  drop(thisValue);
  drop(functionValue);
  for (ASValue& argument : arguments) drop(argument);
}

// Has to cover the same values as clearRefs; one left out here could keep an old stamp and be
// cleared while the timer still needs it.
void ASTimer::markReferences() {
  ASEventDispatcher::markReferences();
  thisValue.markReachable();
  functionValue.markReachable();
  for (const ASValue& argument : arguments) argument.markReachable();
}

void ASTimer::advance(float seconds) {
  if (!running) return;
  elapsed += seconds;
  // Written so that a NaN delay is never reached.
  if (!(elapsed >= delay)) return;
  Player* player = getPlayer();
  if (!player) return;
  // Removal from the list, here or by a script, may drop the last other reference while this
  // method is still running.
  smart_ptr<ASTimer> keep(this);
  // An interval of a clip that was taken off its display list stops.
  ASObject* target = thisValue.toObject();
  if (target && target->is(kClassCharacter)) {
    auto* clip = static_cast<Character*>(target);
    // All three conditions must hold: a clip with a parent or a nonzero depth goes on firing, and
    // so does one whose id is -1.
    if (clip->getDepth() == 0 && !clip->getParent() && clip->getId() != -1) {
      player->timers().remove(this);
      return;
    }
  }
  // Time beyond the delay is dropped, so one call fires at most once: with a delay of 0.1, a step
  // of 0.35 gives a single tick.
  elapsed = 0;
  if (player->isAS3()) {
    ++currentCount;
    AS3Engine& engine = player->as3Engine();
    if (ASTimerEvent* tick = engine.getTimerEvent(String("timer"))) dispatchHere(tick);
    // Tested after the tick's listeners, so a repeatCount they change counts at once. With 3, the
    // third tick also sends timerComplete and unlists the timer; 0 repeats without end.
    if (repeatCount > 0 && currentCount >= repeatCount) {
      if (ASTimerEvent* complete = engine.getTimerEvent(String("timerComplete"))) dispatchHere(complete);
      player->timers().remove(this);
    }
  }
  if (functionValue.isNull() || functionValue.isUndefined()) return;
  ASEnvironment env(player, arguments.size());
  // Pushed last to first, so that the first argument ends up at the top index handed to
  // call_method.
  for (int i = arguments.size() - 1; i >= 0; --i) env.push(arguments[i]);
  ASValue result;
  // Local copies keep the function and its target in place even if the callback changes the
  // timer's fields.
  const ASValue function = functionValue;
  const ASValue self = thisValue;
  call_method(&result, function, &env, self.toObject(), arguments.size(), env.topIndex(), "timer");
}

// Adding a listed timer succeeds without a second entry. The flag is set only after the push
// worked, so it agrees with the list.
bool TimerList::add(ASTimer* timer) {
  if (!timer) return false;
  if (timer->listed_) return true;
  if (!timers_.push_back(smart_ptr<ASTimer>(timer))) return false;
  timer->listed_ = true;
  return true;
}

void TimerList::remove(ASTimer* timer) {
  if (!timer || !timer->listed_) return;
  // Cleared before the entry goes, since dropping the list's reference may destroy the timer.
  timer->listed_ = false;
  for (int i = timers_.size() - 1; i >= 0; --i) {
    if (timers_[i].get() == timer) {
      timers_.remove(i);
      return;
    }
  }
}

// A timer is on one player's list at most: its own player's.
bool TimerList::contains(const ASTimer* timer) const { return timer && timer->listed_; }

void TimerList::clear() {
  for (const smart_ptr<ASTimer>& timer : timers_) timer->listed_ = false;
  timers_.clear();
}

ASTimer* TimerList::find(int32_t id) const {
  for (const smart_ptr<ASTimer>& listed : timers_) {
    if (listed->id() == id) return listed.get();
  }
  return nullptr;
}

void TimerList::advanceAll(float seconds) {
  if (timers_.empty()) return;
  // Callbacks may add or remove timers, so the pass walks a copy. Its references keep removed
  // timers alive for the contains test, and timers added meanwhile wait for the next pass.
  stack_array<smart_ptr<ASTimer>, 64> snapshot;
  for (const smart_ptr<ASTimer>& timer : timers_) snapshot.push_back(timer);
  for (const smart_ptr<ASTimer>& timer : snapshot) {
    // A callback earlier in this pass may have cleared a later timer: it no longer fires.
    if (contains(timer.get())) timer->advance(seconds);
  }
}

void TimerList::markAll() {
  // Runs backwards so that a removal does not shift entries still to be visited.
  for (int i = timers_.size() - 1; i >= 0; --i) {
    if (timers_[i]->unheard()) {
      timers_[i]->listed_ = false;
      timers_.remove(i);
    } else {
      timers_[i]->markReachable();
    }
  }
}

ASTimer* startIntervalTimer(Player* player, const ASValue& target, const ASValue& function, double delayMilliseconds,
                            const FunctionCall& call, int firstExtra) {
  if (!player) return nullptr;
  smart_ptr<ASTimer> timer(new ASTimer(player));
  timer->running = true;
  timer->delay = static_cast<float>(delayMilliseconds / 1000.0);
  timer->thisValue = target;
  timer->functionValue = function;
  // With firstExtra 2 and four call arguments, the last two are kept for the callback.
  for (int i = firstExtra; i < call.argCount; ++i) timer->arguments.push_back(call.arg(i));
  if (!player->timers().add(timer.get())) return nullptr;
  // The list's reference keeps the timer alive after the local one ends; the caller gets a
  // borrowed pointer.
  return timer.get();
}

int32_t startInterval(Player* player, const ASValue& target, const ASValue& function, double delayMilliseconds,
                      const FunctionCall& call, int firstExtra) {
  ASTimer* timer = startIntervalTimer(player, target, function, delayMilliseconds, call, firstExtra);
  return timer ? timer->id() : 0;
}

void stopInterval(Player* player, int32_t id) {
  if (!player) return;
  if (ASTimer* timer = player->timers().find(id)) player->timers().remove(timer);
}

namespace {

ASTimer* timerOf(const FunctionCall& call) {
  return call.thisObject && call.thisObject->is(kClassTimer) ? static_cast<ASTimer*>(call.thisObject) : nullptr;
}

ASObject* newTimer(Player* player) {
  ASTimer* timer = new ASTimer(player);
  // Listed from creation, but advance ignores it until start sets running.
  player->timers().add(timer);
  return timer;
}

void timerConstructor(const FunctionCall& call) {
  ASTimer* timer = timerOf(call);
  if (!timer) return;
  timer->delay = static_cast<float>(call.arg(0).toNumber() / 1000.0);
  timer->repeatCount = call.argCount >= 2 ? call.arg(1).toInt() : 0;
  timer->currentCount = 0;
}

void timerStart(const FunctionCall& call) {
  ASTimer* timer = timerOf(call);
  if (!timer) return;
  timer->running = true;
  // A completed timer left the list: started again, it runs again.
  if (Player* player = timer->getPlayer()) player->timers().add(timer);
}

void timerStop(const FunctionCall& call) {
  // The timer stays listed and keeps its elapsed time: stopped 0.3 into a delay of 1, it fires 0.7
  // after the next start.
  if (ASTimer* timer = timerOf(call)) timer->running = false;
}

void timerReset(const FunctionCall& call) {
  ASTimer* timer = timerOf(call);
  if (!timer) return;
  // Holds the timer between the remove and the add below, when the list has no reference to it.
  smart_ptr<ASTimer> keep(timer);
  timer->currentCount = 0;
  timer->running = false;
  timer->elapsed = 0;
  if (Player* player = timer->getPlayer()) {
    player->timers().remove(timer);
    // Puts the timer at the end of the firing order, and relists one that had completed.
    player->timers().add(timer);
  }
}

}  // namespace

ASClass* buildTimerClass(Player* player) {
  // The base class is fetched first because makeNativeClass takes it as an argument.
  ASClass* base = player->as3Engine().getClass(String("flash.events"), String("EventDispatcher"), true);
  ASClass* cls = makeNativeClass(player, "Timer", newTimer, timerConstructor, base);
  addMethod(cls, "start", timerStart);
  addMethod(cls, "stop", timerStop);
  addMethod(cls, "reset", timerReset);
  return cls;
}

}  // namespace flinta
