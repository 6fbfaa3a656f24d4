/*
 * Gives each thread its own heap block per node through a pthread key, and records every block in
 * the node too, so that the node can free blocks of threads other than the caller. A constructor
 * links the node into the global list and asks for its key, Get makes a missing value, and
 * FreeCurrent or the destructor takes values down. The list lock covers these changes.
 */
#include "libs/zkf/tls.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "libs/zkf/mutex.h"

namespace zkf {

static_assert(std::is_same_v<pthread_key_t, unsigned int>, "key_ holds a pthread_key_t");

namespace {

// The list and every node's value list. Made on first use and never destroyed, so that nodes
// destroyed late at exit still find it.
Mutex& ListLock() {
  static Mutex* lock = new Mutex(Mutex::kRecursive);
  return *lock;
}

TlsNode* g_head = nullptr;

class ListGuard {
 public:
  ListGuard() { ListLock().Lock(); }
  ~ListGuard() { ListLock().Unlock(); }
  ListGuard(const ListGuard&) = delete;
  ListGuard& operator=(const ListGuard&) = delete;
};

}  // namespace

TlsNode::TlsNode(const void* initialValue, uint32_t size)
    : size_(size), initialValue_(initialValue) {
  Link();
}

TlsNode::TlsNode(InitFn init, DestroyFn destroy, uint32_t size)
    : size_(size), init_(init), destroy_(destroy) {
  Link();
}

void TlsNode::Link() {
  ListGuard guard;
  next_ = g_head;
  g_head = this;
  EnsureKey();
}

// Tried again at each Get until a key is had, so a failure in the constructor is not final. The
// key has no destructor callback: a thread that ends without FreeCurrent leaves its value in
// values_ until the node goes.
bool TlsNode::EnsureKey() {
  ListGuard guard;
  if (!hasKey_) {
    pthread_key_t key;
    hasKey_ = pthread_key_create(&key, nullptr) == 0;
    if (hasKey_) key_ = key;
  }
  return hasKey_;
}

TlsNode::~TlsNode() {
  ListGuard guard;
  if (hasKey_) pthread_key_delete(key_);
  for (size_t i = values_.size(); i-- > 0;) {
    if (destroy_ != nullptr) destroy_(values_[i]);
    free(values_[i]);
  }
  values_.clear();
  for (TlsNode** link = &g_head; *link != nullptr; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
}

void* TlsNode::Get(bool create) {
  if (!EnsureKey()) return nullptr;
  void* value = pthread_getspecific(key_);
  if (value != nullptr || !create) return value;

  ListGuard guard;
  // One byte at least, so that a value of size 0 is still a distinct non-null pointer.
  value = calloc(size_ != 0 ? size_ : 1, 1);
  if (value == nullptr) return nullptr;
  values_.push_back(value);
  if (init_ != nullptr) {
    init_(value);
  } else if (initialValue_ != nullptr) {
    memcpy(value, initialValue_, size_);
  }
  pthread_setspecific(key_, value);
  return value;
}

void TlsNode::FreeCurrent() {
  ListGuard guard;
  if (!hasKey_) return;
  void* value = pthread_getspecific(key_);
  if (value == nullptr) return;
  if (destroy_ != nullptr) destroy_(value);
  free(value);
  for (size_t i = 0; i < values_.size(); ++i) {
    if (values_[i] == value) {
      // The last entry fills the gap, so creation order is not kept: removing A from A, B, C
      // leaves C, B.
      values_[i] = values_.back();
      values_.pop_back();
      break;
    }
  }
  pthread_setspecific(key_, nullptr);
}

void TlsNode::FreeAllCurrent() {
  // Each FreeCurrent takes the lock again, which the recursive mutex allows.
  ListGuard guard;
  for (TlsNode* node = g_head; node != nullptr; node = node->next_) node->FreeCurrent();
}

}  // namespace zkf
