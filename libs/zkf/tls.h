#pragma once

// Thread-local storage nodes: one node per kind of value, and every thread that asks gets its
// own copy, made from an initial value or by an init callback. The nodes of the process form
// one list guarded by one recursive lock.

#include <cstdint>
#include <vector>

namespace zkf {

class TlsNode {
 public:
  using InitFn = void (*)(void* value);
  using DestroyFn = void (*)(void* value);

  // New values are copies of the size bytes at initialValue (zeroed when it is null).
  TlsNode(const void* initialValue, uint32_t size);
  // New values are made by init (zeroed first) and taken down by destroy before they are
  // freed; either may be null.
  TlsNode(InitFn init, DestroyFn destroy, uint32_t size);
  // Destroys and frees the values of every thread.
  ~TlsNode();
  TlsNode(const TlsNode&) = delete;
  TlsNode& operator=(const TlsNode&) = delete;

  // The calling thread's value; when it has none, a new one if create is set, else null.
  // Null too when the memory or the key could not be had.
  void* Get(bool create);
  // Destroys and frees the calling thread's value.
  void FreeCurrent();
  // FreeCurrent on every node: the calling thread is done with its values.
  static void FreeAllCurrent();

  uint32_t GetSize() const { return size_; }

 private:
  void Link();
  bool EnsureKey();

  TlsNode* next_ = nullptr;
  uint32_t size_;
  unsigned int key_ = 0;
  bool hasKey_ = false;
  const void* initialValue_ = nullptr;
  InitFn init_ = nullptr;
  DestroyFn destroy_ = nullptr;
  // Every value made for any thread, so that the node can free them all.
  std::vector<void*> values_;
};

}  // namespace zkf
