/*
 * Queues event records and delivers them to a linked list of listeners. PostEvent copies a record
 * into the bounded queue, DispatchQueued takes records out and passes them to SendEvent, and
 * SendEvent walks the list with masks built from type indexes. The type table and the queue have a
 * spin lock each, never held together; the listener list has none, so adding, removing and sending
 * belong on one thread.
 */
#include "libs/zkf/event.h"

#include <algorithm>
#include <cstring>

#include "libs/zkf/log.h"

namespace zkf {

namespace {

struct FrameworkType {
  uint32_t type;
  const char* name;
  uint32_t size;
};

constexpr FrameworkType kFrameworkTypes[] = {
    {kEventOrientation, "Orientation", sizeof(OrientationEvent)},
    {kEventLifeCycle, "LifeCycle", sizeof(LifeCycleEvent)},
    {kEventDisplay, "Display", sizeof(DisplayEvent)},
    {kEventTextInput, "TextInput", sizeof(TextInputEvent)},
    {kEventAccelerometer, "Accelerometer", sizeof(AccelerometerEvent)},
    {kEventTouchBegan, "TouchBegan", sizeof(TouchEvent)},
    {kEventTouchMoved, "TouchMoved", sizeof(TouchEvent)},
    {kEventTouchEnded, "TouchEnded", sizeof(TouchEvent)},
};

class SpinGuard {
 public:
  explicit SpinGuard(SpinLock& lock) : lock_(lock) { lock_.Lock(); }
  ~SpinGuard() { lock_.Unlock(); }
  SpinGuard(const SpinGuard&) = delete;
  SpinGuard& operator=(const SpinGuard&) = delete;

 private:
  SpinLock& lock_;
};

}  // namespace

EventManager::EventManager() {
  for (const FrameworkType& entry : kFrameworkTypes) RegisterType(entry.type, entry.name, entry.size);
}

EventManager::~EventManager() {
  // Frees the registrations only; the listeners themselves are not owned here.
  while (listeners_ != nullptr) {
    Registration* next = listeners_->next;
    delete listeners_;
    listeners_ = next;
  }
}

uint32_t EventManager::RegisterType(uint32_t type, const char* name, uint32_t size) {
  SpinGuard guard(typeLock_);
  auto [it, added] = types_.try_emplace(type);
  // An index is given out once and kept, because masks already built hold it as a bit position.
  if (added) it->second.index = nextIndex_++;
  it->second.name = name != nullptr ? name : "";
  it->second.size = std::min<uint32_t>(size, sizeof(CoreEvent::DataType));
  return it->second.index;
}

const EventManager::TypeInfo* EventManager::FindType(uint32_t type) const {
  auto it = types_.find(type);
  return it != types_.end() ? &it->second : nullptr;
}

uint32_t EventManager::IndexOf(uint32_t type) {
  SpinGuard guard(typeLock_);
  auto [it, added] = types_.try_emplace(type);
  if (added) it->second.index = nextIndex_++;
  return it->second.index;
}

bool EventManager::PostEvent(const CoreEvent::DataType& event) {
  uint32_t size = 0;
  {
    SpinGuard guard(typeLock_);
    auto it = types_.find(event.type);
    if (it != types_.end()) size = it->second.size;
    // A type known only through AddListener or SendEvent has size 0, since IndexOf sets just the
    // index, and is refused like an unknown one.
    if (it == types_.end() || size == 0) {
      bool first = std::find(refusedTypes_.begin(), refusedTypes_.end(), event.type) == refusedTypes_.end();
      if (first) refusedTypes_.push_back(event.type);
      if (first) Report("EventManager::PostEvent: event type %u is not registered", event.type);
      return false;
    }
  }
  // Zeroed first, as the bytes past the registered size are not copied.
  CoreEvent::DataType copy{};
  std::memcpy(&copy, &event, size);
  copy.flags |= CoreEvent::kFlagQueued;
  SpinGuard guard(queueLock_);
  while (!queue_.empty() && queue_.size() >= queueLimit_) {
    queue_.pop_front();
    dropped_.fetch_add(1);
  }
  // With a limit of 0 nothing is kept: the event counts as dropped, yet the call still returns
  // true.
  if (queueLimit_ > 0) queue_.push_back(copy);
  else dropped_.fetch_add(1);
  return true;
}

bool EventManager::PopEvent(CoreEvent::DataType* event) {
  SpinGuard guard(queueLock_);
  if (queue_.empty()) return false;
  *event = queue_.front();
  queue_.pop_front();
  return true;
}

size_t EventManager::DispatchQueued() {
  // The count is taken once, so events that handlers post during the round wait for the next call
  // and cannot keep the loop going.
  size_t pending = GetQueuedCount();
  size_t sent = 0;
  CoreEvent::DataType event;
  while (sent < pending && PopEvent(&event)) {
    SendEvent(event);
    ++sent;
  }
  return sent;
}

size_t EventManager::GetQueuedCount() {
  SpinGuard guard(queueLock_);
  return queue_.size();
}

void EventManager::SetQueueLimit(size_t limit) {
  SpinGuard guard(queueLock_);
  queueLimit_ = limit;
  while (queue_.size() > queueLimit_) {
    queue_.pop_front();
    dropped_.fetch_add(1);
  }
}

bool EventManager::MaskHas(const std::vector<uint64_t>& mask, uint32_t index) {
  if (mask.empty()) return true;
  // Index 70 is bit 6 of word 1; a mask too short to hold that word does not include the type.
  size_t word = index / 64;
  return word < mask.size() && (mask[word] >> (index % 64) & 1u) != 0;
}

bool EventManager::SendEvent(CoreEvent::DataType& event) {
  if (!IsSending() || listeners_ == nullptr) return false;
  uint32_t index = IndexOf(event.type);
  // The walk lives on the stack and is linked to the one around it, so a handler may call
  // SendEvent again and RemoveListener can reach both positions.
  Walk walk{listeners_, walks_};
  walks_ = &walk;
  bool consumed = false;
  while (walk.next != nullptr && !consumed) {
    Registration* current = walk.next;
    // Moved on before the handler runs, since the handler may remove its own registration and free
    // current.
    walk.next = current->next;
    if (!current->listener->IsEnabled() || !MaskHas(current->mask, index)) continue;
    consumed = current->listener->OnEvent(event);
  }
  walks_ = walk.outer;
  return consumed;
}

void EventManager::AddListener(EventListener* listener, const std::vector<uint32_t>& types) {
  std::vector<uint64_t> mask;
  for (uint32_t type : types) {
    uint32_t index = IndexOf(type);
    if (mask.size() <= index / 64) mask.resize(index / 64 + 1, 0);
    mask[index / 64] |= uint64_t{1} << (index % 64);
  }
  Registration** link = &listeners_;
  for (; *link != nullptr; link = &(*link)->next) {
    if ((*link)->listener == listener) {
      (*link)->mask = std::move(mask);
      return;
    }
  }
  *link = new Registration{listener, std::move(mask), nullptr};
  ++listenerCount_;
}

void EventManager::RemoveListener(EventListener* listener) {
  for (Registration** link = &listeners_; *link != nullptr; link = &(*link)->next) {
    Registration* found = *link;
    if (found->listener != listener) continue;
    // A walk about to visit this registration is moved to the one after it before the memory is
    // freed.
    for (Walk* walk = walks_; walk != nullptr; walk = walk->outer) {
      if (walk->next == found) walk->next = found->next;
    }
    *link = found->next;
    delete found;
    --listenerCount_;
    return;
  }
}

}  // namespace zkf
