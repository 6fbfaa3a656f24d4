#pragma once

// The logger's own small framework: objects and buffers taken through two replaceable allocation
// hooks (kept apart from the engine allocator), bounded text buffers, a plain mutex, and nodes
// that connect to each other in both directions through process-wide registries.

#include <pthread.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <set>

namespace kovo::log {

using AllocateFn = void* (*)(size_t size);
using ReleaseFn = void (*)(void* block);

// The allocation functions of the logger; malloc and free unless Init is given others.
struct Hooks {
  AllocateFn allocate = nullptr;
  ReleaseFn release = nullptr;
};

// Installs the allocation functions (null ones fall back to malloc and free). Every block
// remembers the release function it was made for, so changing the hooks later is safe.
void SetAllocationHooks(const Hooks* hooks);
// A block from the allocate hook, or null.
void* HookAllocate(size_t size);
// Gives a block of HookAllocate back to the release function it was made with; null is ignored.
void HookRelease(void* block);

// Root of the logger's classes: instances live in memory of the allocation hooks.
class Object {
 public:
  virtual ~Object() = default;

  // A failed allocation makes the new-expression give null.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block) noexcept;
};

// A text in a bounded buffer. Appends stop at the buffer's end and keep the last byte for the
// terminator; a text with no buffer is empty and searches in it find nothing. Borrowed bytes
// (Attach) are only read, never written.
class Text : public Object {
 public:
  Text() = default;
  ~Text() override;
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  // Releases an owned buffer; afterwards there is no buffer.
  virtual void Clear();
  // Empties the text, keeping the buffer.
  virtual void Rewind();
  // Makes the text empty in a buffer of n bytes (no buffer for 0); keeps a buffer that already
  // has n bytes. Returns the buffer size, 0 when the allocation failed.
  virtual size_t Reserve(size_t n);
  // Reserve(32); returns 32, or 0 when the allocation failed.
  virtual size_t ReserveDefault();
  // The C string, or null when there is no buffer.
  virtual const char* CStr() const;
  // Copies another text (nothing when it has no buffer); returns the bytes copied.
  virtual size_t Assign(const Text& other);
  virtual size_t Append(const Text& other);
  // Appends up to the terminator or the end of the buffer; returns the length.
  virtual size_t Append(const char* text);
  // Reverses the bytes first..last (inclusive) of the text.
  virtual void Reverse(size_t first, size_t last);
  // Replaces the text with the decimal digits of value; needs a buffer of at least 12 bytes.
  // Returns the length, or -1 when the buffer is too small.
  virtual int SetInt(int32_t value);
  // Appends one byte when there is room; returns the length.
  virtual size_t AppendChar(char c);
  virtual bool IsValid() const;
  // Uses the bytes [text, end) (or the C string when end is null) as a borrowed buffer, which
  // the text never releases. Returns the length.
  virtual size_t Attach(const char* text, const char* end);
  // Offset of the first occurrence of other in this text, or -1 (also when either has no buffer).
  virtual int Find(const Text& other) const;
  virtual int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Formats into a new owned buffer of the exact size. Returns the length, or -1 when the
  // memory could not be had (the text is then empty with no buffer).
  virtual int VPrintf(const char* format, va_list arguments);
  // Forgets the buffer without releasing it.
  virtual void Reset();

  size_t Length() const { return static_cast<size_t>(write_ - start_); }
  size_t Capacity() const { return static_cast<size_t>(end_ - start_); }

 private:
  void Terminate();

  char* start_ = nullptr;
  char* write_ = nullptr;
  char* end_ = nullptr;
  bool borrowed_ = false;
};

// A plain (not recursive) POSIX mutex.
class Mutex : public Object {
 public:
  Mutex();
  ~Mutex() override;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock();
  void Unlock();

 private:
  pthread_mutex_t mutex_;
};

// Holds a Mutex for its lifetime.
class ScopedLock : public Object {
 public:
  explicit ScopedLock(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~ScopedLock() override { mutex_.Unlock(); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  Mutex& mutex_;
};

class Node;

// Allocator of the node sets' tree nodes: takes them from the allocation hooks.
template <typename T>
struct HookAllocator {
  using value_type = T;
  HookAllocator() = default;
  template <typename U>
  HookAllocator(const HookAllocator<U>&) {}
  T* allocate(size_t n);
  void deallocate(T* block, size_t) { HookRelease(block); }
  template <typename U>
  bool operator==(const HookAllocator<U>&) const { return true; }
};

// An ordered set of node pointers guarded by its own mutex. Each operation takes the mutex;
// ForEach holds it through the walk, so the callback must not touch this set again.
class NodeSet : public Mutex {
 public:
  // True when the node was not in the set yet.
  bool Insert(Node* node);
  // True when the node was in the set.
  bool Erase(Node* node);
  bool Contains(Node* node);
  size_t Size();
  void Clear();

  template <typename Function>
  void ForEach(Function function) {
    ScopedLock lock(*this);
    for (Node* node : nodes_) function(node);
  }

  // Copy of the members, for walks whose callbacks change this set.
  template <typename Container>
  void CopyTo(Container& out) {
    ScopedLock lock(*this);
    for (Node* node : nodes_) out.push_back(node);
  }

 private:
  std::set<Node*, std::less<Node*>, HookAllocator<Node*>> nodes_;
};

// A connectable object: it sends to its targets and receives from its senders. Every link is
// kept on both sides; each side is changed under its own set's mutex, which is released before
// the other side is told, and the other side finds the link in place and stops.
class Node : public Object {
 public:
  Node();
  // Unlinks the node from its peers and from the registry of all nodes.
  ~Node() override;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // Adds the node to the registered nodes and, for a channel, to the channels registry.
  virtual void Register();
  virtual bool IsChannel();
  virtual bool IsEnabled();
  virtual bool Accepts(Node* other);
  // Whether the node carries the fields of a log record.
  virtual bool HasRecord();
  virtual bool Connect(Node* target);
  virtual bool ConnectAll(NodeSet& set);
  virtual bool Disconnect(Node* target);
  virtual void DisconnectAll(NodeSet& set);
  virtual bool AddSender(Node* sender);
  virtual void AddSendersAll(NodeSet& set);
  virtual bool RemoveSender(Node* sender);
  virtual void RemoveSendersAll(NodeSet& set);

  NodeSet& Targets() { return targets_; }
  NodeSet& Senders() { return senders_; }

 protected:
  // Drops every link with a peer, telling the peer.
  void UnlinkAll();

 private:
  NodeSet targets_;
  NodeSet senders_;
};

// Process-wide registries, each created (empty) on first call; null only when out of memory.
NodeSet* GetAllNodes();
NodeSet* GetRegisteredNodes();
NodeSet* GetChannels();
NodeSet* GetSinks();

// The registries as they are, without creating them.
NodeSet* FindChannels();
NodeSet* FindSinks();

// Empties and deletes the registries and deletes every node still alive (they must be heap
// objects); the allocation hooks go back to malloc and free. Run at exit by the logger.
void DestroyRegistries();

template <typename T>
T* HookAllocator<T>::allocate(size_t n) {
  // std::set cannot take a null block; running out of memory here ends the process, as the
  // standard allocator would.
  void* block = (n > SIZE_MAX / sizeof(T)) ? nullptr : HookAllocate(n * sizeof(T));
  if (block == nullptr) __builtin_trap();
  return static_cast<T*>(block);
}

}  // namespace kovo::log
