#pragma once

// The reference-counted base of every player object, its lazily made weak proxy, and the strong
// and weak references that hold such objects. Counts are plain integers: player objects belong to
// the main thread.
//
// Ownership: an object lives from its first addRef until the dropRef that brings its count back
// to 0, which runs its destructor and frees it with freeMemory; objects are therefore made with
// new (the class's operator new is allocObject) and handed to a smart_ptr at once.

#include <cstdint>
#include <new>

#include "libs/flinta/memory.h"

namespace flinta {

// Shared by an object and the weak pointers on it; outlives the object while weak pointers hold it.
class WeakProxy {
 public:
  static void* operator new(size_t size) { return allocObject(size); }
  static void operator delete(void* block) { freeMemory(block); }

  void addRef() { ++refCount_; }
  // Frees the proxy when the last reference goes.
  void dropRef();
  bool isAlive() const { return alive_ != 0; }
  void notifyObjectDied() { alive_ = 0; }
  int32_t refCount() const { return refCount_; }

 private:
  // 32 bits: every child's parent reference holds its parent's proxy, so counts pass 32,767.
  int32_t refCount_ = 1;
  uint8_t alive_ = 1;
};

class RefCounted {
 public:
  static void* operator new(size_t size) { return allocObject(size); }
  static void* operator new(size_t, void* place) { return place; }
  static void operator delete(void* block) { freeMemory(block); }

  RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;
  virtual ~RefCounted();

  void addRef() { ++refCount_; }
  // At 0 the destructor runs and the memory is freed. While the destructor runs the count is
  // parked at a sentinel and weak pointers already read null, so references taken and dropped on
  // the dying object neither destroy nor free it again.
  void dropRef() {
    if (--refCount_ == 0) destroy();
  }
  // The object's proxy, made on first use with one reference held by the object.
  WeakProxy* getWeakProxy();
  int32_t refCount() const { return refCount_; }
  bool hasWeakProxy() const { return weakProxy_ != nullptr; }

 private:
  // The end of the last reference: runs the destructor and frees the memory.
  void destroy();

  int32_t refCount_ = 0;
  WeakProxy* weakProxy_ = nullptr;
};

// One strong reference. T has addRef and dropRef (a RefCounted, or the WeakProxy itself).
template <class T>
class smart_ptr {
 public:
  smart_ptr() = default;
  smart_ptr(T* target) : target_(target) {  // NOLINT: converts like a pointer
    if (target_) target_->addRef();
  }
  smart_ptr(const smart_ptr& other) : smart_ptr(other.target_) {}
  template <class U>
  smart_ptr(const smart_ptr<U>& other) : smart_ptr(other.get()) {}
  smart_ptr(smart_ptr&& other) noexcept : target_(other.target_) { other.target_ = nullptr; }
  ~smart_ptr() {
    if (target_) target_->dropRef();
  }

  smart_ptr& operator=(const smart_ptr& other) {
    set_ref(other.target_);
    return *this;
  }
  smart_ptr& operator=(smart_ptr&& other) noexcept {
    if (this != &other) {
      T* old = target_;
      target_ = other.target_;
      other.target_ = nullptr;
      if (old) old->dropRef();
    }
    return *this;
  }
  smart_ptr& operator=(T* target) {
    set_ref(target);
    return *this;
  }

  // Nothing happens when target is already held.
  void set_ref(T* target) {
    if (target == target_) return;
    T* old = target_;
    target_ = target;
    if (target_) target_->addRef();
    if (old) old->dropRef();
  }

  T* get() const { return target_; }
  T* operator->() const { return target_; }
  T& operator*() const { return *target_; }
  explicit operator bool() const { return target_ != nullptr; }
  bool operator==(const smart_ptr& other) const { return target_ == other.target_; }
  bool operator==(const T* other) const { return target_ == other; }

 private:
  T* target_ = nullptr;
};

// A reference that does not keep its target alive and reads null once the target is destroyed.
template <class T>
class weak_ptr {
 public:
  weak_ptr() = default;
  weak_ptr(T* target) { *this = target; }  // NOLINT: converts like a pointer
  weak_ptr(const smart_ptr<T>& target) { *this = target.get(); }  // NOLINT
  weak_ptr(const weak_ptr& other) = default;
  weak_ptr& operator=(const weak_ptr& other) = default;

  weak_ptr& operator=(T* target) {
    target_ = target;
    proxy_.set_ref(target ? target->getWeakProxy() : nullptr);
    return *this;
  }
  weak_ptr& operator=(const smart_ptr<T>& target) { return *this = target.get(); }

  // Lets go of the proxy of a destroyed target, which then reads null.
  void check_proxy() const {
    if (proxy_ && !proxy_->isAlive()) {
      proxy_.set_ref(nullptr);
      target_ = nullptr;
    }
  }

  T* get() const {
    check_proxy();
    return target_;
  }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const weak_ptr& other) const { return get() == other.get(); }
  bool operator==(const T* other) const { return get() == other; }

 private:
  mutable smart_ptr<WeakProxy> proxy_;
  mutable T* target_ = nullptr;
};

}  // namespace flinta
