/*
 * Stores listeners per event type and calls them when an event is dispatched. Adding a listener
 * puts an entry into the capture or plain table, sorted by priority; dispatchEvent records the
 * target, sends the event to characters with capture listeners and then to the target, and
 * dispatchHere does the calling on one object. The event carries the shared state: its phase picks
 * the table, and the flags cleared or set by its stop methods are read between calls. Script code
 * runs in the middle of these walks, so objects are held and lists copied first. Entries point
 * weakly at functions and objects, and the collector hooks at the end decide which ones survive.
 */
#include "libs/flinta/event_dispatcher.h"

#include "libs/flinta/as3_function.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/character.h"
#include "libs/flinta/player.h"

namespace flinta {
namespace {

constexpr int kMemberType = 31;
constexpr int kMemberEventTarget = 72;
constexpr int kMemberCurrentTarget = 73;
constexpr int kMemberEventPhase = 74;

}  // namespace

ASEvent::ASEvent(Player* player, const String& eventType, bool eventBubbles)
    : ASObject(player), type(eventType), bubbles(eventBubbles) {}

// Both targets are weak pointers, so a script that keeps the event longer than its target reads
// null here. The phase is shifted by one for scripts: kAtTarget is 1 inside and reads as 2.
bool ASEvent::getStandardMember(int memberId, ASValue* out) {
  switch (memberId) {
    case kMemberType:
      out->setString(type);
      return true;
    case kMemberEventTarget:
      out->setObject(target.get());
      return true;
    case kMemberCurrentTarget:
      out->setObject(currentTarget.get());
      return true;
    case kMemberEventPhase:
      out->setNumber(phase + 1);
      return true;
    default:
      return ASObject::getStandardMember(memberId, out);
  }
}

// Returning true reports the write as handled, so the value is dropped and the base class does not
// see it.
bool ASEvent::setStandardMember(int memberId, const ASValue& value) {
  switch (memberId) {
    case kMemberType:
    case kMemberEventTarget:
    case kMemberCurrentTarget:
    case kMemberEventPhase:
      return true;  // read only
    default:
      return ASObject::setStandardMember(memberId, value);
  }
}

// A stopped event needs this before it is dispatched again, because dispatchEvent clears neither
// stopImmediate nor restores bubbles. The delivery count is left alone: it belongs to the
// DeliveryScope objects.
void ASEvent::reset(const String& newType, bool newBubbles) {
  type = newType;
  bubbles = newBubbles;
  stopImmediate = false;
  phase = kAtTarget;
  target = static_cast<ASObject*>(nullptr);
  currentTarget = static_cast<ASObject*>(nullptr);
}

ASEventDispatcher::ASEventDispatcher(Player* player) : ASObject(player) {}

ASEventDispatcher::~ASEventDispatcher() {
  for (ListenerTable*& table : tables_) {
    delete table;
    table = nullptr;
  }
}

namespace {

// A bound method yields both its function and its object; other values go through toFunction.
// Adding and removing both split the value here, so the same listener compares equal in matches.
void splitListener(const ASValue& listener, ASObject** function, ASObject** thisObject) {
  *function = nullptr;
  *thisObject = nullptr;
  if (listener.getMethod(function, thisObject)) return;
  *function = listener.toFunction();
}

bool isHostCallback(const ASObject* function) { return function && function->is(kClassHostCallback); }

// Host callbacks compare by match word alone, so two separate callback objects with the same word
// count as one listener and the this-object is ignored. Other listeners need the same function and
// the same this-object, so one method bound to two objects gives two entries.
bool matches(const ASEventDispatcher::Entry& entry, ASObject* function, ASObject* thisObject) {
  ASObject* entryFunction = entry.function.get();
  if (isHostCallback(function)) {
    return isHostCallback(entryFunction) && static_cast<ASHostCallback*>(entryFunction)->matchWord ==
                                                static_cast<ASHostCallback*>(function)->matchWord;
  }
  return entryFunction == function && entry.thisObject.get() == thisObject;
}

}  // namespace

void ASEventDispatcher::removeEventListener(const String& type, const ASValue& listener, bool useCapture) {
  ListenerTable* table = tables_[useCapture ? kCaptureTable : kPlainTable];
  if (!table) return;
  auto it = table->find(type);
  if (it == table->end()) return;
  array<Entry>* list = &it.value();
  ASObject* function;
  ASObject* thisObject;
  splitListener(listener, &function, &thisObject);
  for (int i = 0; i < list->size(); ++i) {
    if (matches((*list)[i], function, thisObject)) {
      list->remove(i);
      return;
    }
  }
}

void ASEventDispatcher::addEventListener(const String& type, const ASValue& listener, bool useCapture,
                                         int priority, bool useWeakReference) {
  // Removing first prevents a duplicate and also moves the listener: with A and B both at priority
  // 0, adding A again leaves B, A.
  removeEventListener(type, listener, useCapture);
  ListenerTable*& table = tables_[useCapture ? kCaptureTable : kPlainTable];
  if (!table) table = new ListenerTable();
  array<Entry>& list = (*table)[type];
  Entry entry;
  ASObject* function;
  ASObject* thisObject;
  splitListener(listener, &function, &thisObject);
  entry.function = function;
  entry.thisObject = thisObject;
  // Remembered separately because the weak pointer reads null both for a plain function and for a
  // bound object that has died; dispatchHere has to tell them apart.
  entry.hasThisObject = thisObject != nullptr;
  entry.priority = priority;
  entry.useWeakReference = useWeakReference;
  // Behind every entry that does not sort after it: the list stays in the stable order.
  const PrioritySorter before;
  // Walks from the back past entries of lower priority. Adding 5 to 10, 5, 0 passes the 0, stops
  // at the equal 5 and inserts at index 2, giving 10, 5, 5, 0.
  int at = list.size();
  while (at > 0 && before(entry, list[at - 1])) --at;
  list.insert(at, entry);
  onMemberSet(StringI(type), ASValue());
}

// Removal can leave an empty list behind, so a type found in the table may still count 0. The
// lookup uses find, which does not create a list as the index operator in addEventListener does.
int ASEventDispatcher::listenerCount(const String& type, bool useCapture) const {
  const ListenerTable* table = tables_[useCapture ? kCaptureTable : kPlainTable];
  if (!table) return 0;
  auto it = table->find(type);
  return it == table->end() ? 0 : it.value().size();
}

bool ASEventDispatcher::hasEventListener(const String& type) const { return listenerCount(type, false) > 0; }

bool ASEventDispatcher::hasCaptureListener(const String& type) const { return listenerCount(type, true) > 0; }

bool ASEventDispatcher::hasAnyListener() const {
  for (const ListenerTable* table : tables_) {
    if (!table) continue;
    for (auto it = table->begin(); it != table->end(); ++it) {
      if (!it.value().empty()) return true;
    }
  }
  return false;
}

void ASEventDispatcher::dispatchEvent(ASEventDispatcher* dispatcher, ASEvent* event) {
  if (!dispatcher || !event) return;
  // Held before beforeDispatch, since that hook and the listeners may release the dispatcher.
  smart_ptr<ASEventDispatcher> holdDispatcher(dispatcher);
  // Nests with the scope in dispatchHere: the count goes to 2 while listeners run and returns to 0
  // only when the outermost dispatch ends.
  DeliveryScope delivery(event);
  event->phase = ASEvent::kCapturing;
  event->target = dispatcher;
  dispatcher->beforeDispatch(event);
  // Built before any listener runs and held strongly: a capture listener may take an ancestor
  // out of the tree or drop the last reference to it.
  stack_array<smart_ptr<ASEventDispatcher>, 32> chain;
  if (dispatcher->is(kClassCharacter)) {
    for (Character* node = static_cast<Character*>(dispatcher); node; node = node->getParent()) {
      if (node->hasCaptureListener(event->type)) chain.push_back(smart_ptr<ASEventDispatcher>(node));
    }
  }
  // The chain was filled from the inside out, so counting down visits the outermost character
  // first.
  for (int i = chain.size() - 1; i >= 0; --i) {
    // Checked again before each node because a listener stops the walk by clearing bubbles.
    if (!event->bubbles || event->stopImmediate) break;
    chain[i]->dispatchHere(event);
  }
  // A capture listener that called stopPropagation also keeps the event from the target.
  if (!event->bubbles) return;
  event->phase = ASEvent::kAtTarget;
  dispatcher->dispatchHere(event);
}

void ASEventDispatcher::dispatchHere(ASEvent* event) {
  if (!event) return;
  smart_ptr<ASObject> keepAlive(this);
  DeliveryScope delivery(event);
  // Filled in only when a caller comes here without dispatchEvent; an existing target is kept
  // while the event visits other objects.
  if (!event->target.get()) event->target = this;
  // Only phase 0 reads the capture table; the target and bubbling phases share the plain one.
  ListenerTable* table = tables_[event->phase == ASEvent::kCapturing ? kCaptureTable : kPlainTable];
  if (!table) return;
  auto it = table->find(event->type);
  if (it == table->end()) return;
  event->currentTarget = this;
  // A snapshot: listeners added or removed by listeners take effect at the next dispatch.
  stack_array<Entry, 32> snapshot;
  for (const Entry& entry : it.value()) snapshot.push_back(entry);
  Player* player = getPlayer();
  for (int i = 0; i < snapshot.size() && !event->stopImmediate; ++i) {
    const Entry& entry = snapshot[i];
    // Held for the call: the listener may drop the last reference to itself or its object.
    smart_ptr<ASObject> function(entry.function.get());
    smart_ptr<ASObject> thisObject(entry.thisObject.get());
    // The function may have died or been cleared by clearRefs after it was added; such an entry
    // stays in the list and is passed over.
    if (!function || !function->is(kClassFunction)) continue;
    if ((entry.useWeakReference || entry.hasThisObject) && !thisObject) continue;
    ASEnvironment env(player, 1);
    env.push(ASValue(static_cast<ASObject*>(event)));
    ASValue result;
    call_method(&result, ASValue(function.get()), &env, thisObject.get(), 1, env.topIndex(), event->type.c_str());
  }
  event->currentTarget = static_cast<ASObject*>(nullptr);
}

// Drops pointers to objects whose stamp is older than the given one: at stamp 7, an object stamped
// 6 is released and one stamped 7 stays. The entries remain, with null pointers.
void ASEventDispatcher::clearRefs(int32_t stamp) {
  for (ListenerTable* table : tables_) {
    if (!table) continue;
    for (auto it = table->begin(); it != table->end(); ++it) {
      for (Entry& entry : it.value()) {
        if (entry.function.get() && entry.function->stamp() < stamp) entry.function = nullptr;
        if (entry.thisObject.get() && entry.thisObject->stamp() < stamp) entry.thisObject = nullptr;
      }
    }
  }
  ASObject::clearRefs(stamp);
}

void ASEventDispatcher::markReferences() {
  for (ListenerTable* table : tables_) {
    if (!table) continue;
    for (auto it = table->begin(); it != table->end(); ++it) {
      array<Entry>& list = it.value();
      // Runs backwards so that removing an entry does not shift the ones still to be visited.
      for (int i = list.size() - 1; i >= 0; --i) {
        Entry& entry = list[i];
        if (entry.useWeakReference) {
          if (!entry.thisObject.get()) list.remove(i);
          continue;
        }
        // Entry pointers are weak, so this marking is what makes an ordinary listener reachable
        // through its dispatcher. Weak listeners have left the loop body above without it.
        if (ASObject* function = entry.function.get()) function->markReachable();
        if (ASObject* thisObject = entry.thisObject.get()) thisObject->markReachable();
      }
    }
  }
  ASObject::markReferences();
}

}  // namespace flinta
