#pragma once

// A list of observers that may be changed while it is being walked: an observer removed during a
// walk leaves an empty slot that the walk skips and that is squeezed out once the walk ends.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kovo {

// Base of every observer: counts the lists it belongs to.
class Observer {
 public:
  virtual ~Observer() = default;
  int32_t GetMembershipCount() const { return memberships_; }
  // For owners that keep observers in a list of their own.
  void AddMembership() { ++memberships_; }
  void RemoveMembership() { --memberships_; }

 private:
  template <class T>
  friend class ObserverList;
  int32_t memberships_ = 0;
};

template <class T>
class ObserverList {
 public:
  virtual ~ObserverList() = default;

  // Appends the observer unless it is already present.
  void Add(T* observer) {
    if (observer == nullptr || std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) return;
    observers_.push_back(observer);
    ++static_cast<Observer*>(observer)->memberships_;
    OnAdded(observer);
  }
  // Removes the observer; during a walk only empties its slot.
  void Remove(T* observer) {
    auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (observer == nullptr || it == observers_.end()) return;
    if (notifying_) {
      *it = nullptr;
      dirty_ = true;
    } else {
      observers_.erase(it);
    }
    --static_cast<Observer*>(observer)->memberships_;
    OnRemoved(observer);
  }
  // Calls notify (observer) for every observer present when the walk starts and still present.
  template <class Call>
  void Notify(Call notify) {
    const bool outer = !notifying_;
    notifying_ = true;
    const size_t count = observers_.size();
    for (size_t i = 0; i < count && i < observers_.size(); ++i) {
      if (observers_[i] != nullptr) notify(observers_[i]);
    }
    if (!outer) return;
    notifying_ = false;
    if (dirty_) {
      observers_.erase(std::remove(observers_.begin(), observers_.end(), nullptr), observers_.end());
      dirty_ = false;
    }
  }
  size_t GetCount() const { return observers_.size(); }
  bool Contains(const T* observer) const {
    return std::find(observers_.begin(), observers_.end(), observer) != observers_.end();
  }

 protected:
  virtual void OnAdded(T* observer) { (void)observer; }
  virtual void OnRemoved(T* observer) { (void)observer; }

 private:
  std::vector<T*> observers_;
  bool notifying_ = false;
  bool dirty_ = false;
};

}  // namespace kovo
