#include "libs/flinta/event_dispatcher.h"

#include "libs/flinta/as_function.h"
#include "libs/flinta/player.h"

namespace flinta {

ASEvent::ASEvent(Player* player, const String& eventType, bool eventBubbles)
    : ASObject(player), type(eventType), bubbles(eventBubbles) {}

ASEventDispatcher::ASEventDispatcher(Player* player) : ASObject(player) {}

ASEventDispatcher::~ASEventDispatcher() {
  for (ListenerTable*& table : tables_) {
    delete table;
    table = nullptr;
  }
}

namespace {

void splitListener(const ASValue& listener, ASObject** function, ASObject** thisObject) {
  *function = nullptr;
  *thisObject = nullptr;
  if (listener.getMethod(function, thisObject)) return;
  *function = listener.toFunction();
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
    const Entry& entry = (*list)[i];
    if (entry.function.get() == function && entry.thisObject.get() == thisObject) {
      list->remove(i);
      return;
    }
  }
}

void ASEventDispatcher::addEventListener(const String& type, const ASValue& listener, bool useCapture,
                                         int priority, bool useWeakReference) {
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
  entry.priority = priority;
  entry.useWeakReference = useWeakReference;
  // Behind every entry of at least its priority: a stable insertion.
  int at = list.size();
  while (at > 0 && list[at - 1].priority < priority) --at;
  list.insert(at, entry);
}

bool ASEventDispatcher::hasEventListener(const String& type) const {
  const ListenerTable* table = tables_[kPlainTable];
  if (!table) return false;
  auto it = table->find(type);
  return it != table->end() && !it.value().empty();
}

bool ASEventDispatcher::hasCaptureListener(const String& type) const {
  const ListenerTable* table = tables_[kCaptureTable];
  if (!table) return false;
  auto it = table->find(type);
  return it != table->end() && !it.value().empty();
}

bool ASEventDispatcher::hasAnyListener() const {
  for (const ListenerTable* table : tables_) {
    if (!table) continue;
    for (auto it = table->begin(); it != table->end(); ++it) {
      if (!it.value().empty()) return true;
    }
  }
  return false;
}

void ASEventDispatcher::dispatchHere(ASEvent* event) {
  if (!event) return;
  if (!event->target.get()) event->target = this;
  ListenerTable* table = tables_[event->phase == ASEvent::kCapturing ? kCaptureTable : kPlainTable];
  if (!table) return;
  auto it = table->find(event->type);
  if (it == table->end()) return;
  event->currentTarget = this;
  // A snapshot: listeners added or removed by listeners take effect at the next dispatch.
  stack_array<Entry, 32> snapshot;
  for (const Entry& entry : it.value()) snapshot.push_back(entry);
  smart_ptr<ASObject> keepAlive(this);
  for (int i = 0; i < snapshot.size() && !event->stopImmediate; ++i) {
    const Entry& entry = snapshot[i];
    ASObject* function = entry.function.get();
    ASObject* thisObject = entry.thisObject.get();
    if (!function || !function->is(kClassFunction)) continue;
    if (entry.useWeakReference && !thisObject) continue;
    ASEnvironment env(getPlayer(), 1);
    env.push(ASValue(static_cast<ASObject*>(event)));
    ASValue result;
    FunctionCall call(&result, thisObject, &env, 1, env.topIndex(), event->type.c_str());
    static_cast<ASFunction*>(function)->call(call);
  }
  event->currentTarget = nullptr;
}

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
      for (int i = list.size() - 1; i >= 0; --i) {
        Entry& entry = list[i];
        if (entry.useWeakReference) {
          if (!entry.thisObject.get()) list.remove(i);
          continue;
        }
        if (ASObject* function = entry.function.get()) function->markReachable();
        if (ASObject* thisObject = entry.thisObject.get()) thisObject->markReachable();
      }
    }
  }
  ASObject::markReferences();
}

}  // namespace flinta
