#include "libs/flinta/ref_counted.h"

#include <climits>

namespace flinta {
namespace {

// The count of an object whose destructor is running: far from 0 in both directions.
constexpr int32_t kDestroyingCount = INT32_MAX / 2;

}  // namespace

void WeakProxy::dropRef() {
  if (--refCount_ == 0) delete this;
}

RefCounted::~RefCounted() {
  if (weakProxy_) {
    weakProxy_->notifyObjectDied();
    weakProxy_->dropRef();
    weakProxy_ = nullptr;
  }
}

void RefCounted::destroy() {
  refCount_ = kDestroyingCount;
  if (weakProxy_) weakProxy_->notifyObjectDied();
  this->~RefCounted();
  freeMemory(this);
}

WeakProxy* RefCounted::getWeakProxy() {
  if (!weakProxy_) {
    weakProxy_ = new WeakProxy;
    // Asked for by code running inside the destructor: weak pointers must already read null.
    if (refCount_ > kDestroyingCount / 2) weakProxy_->notifyObjectDied();
  }
  return weakProxy_;
}

}  // namespace flinta
