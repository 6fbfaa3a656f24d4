/*
 * Provides what the logger stands on: hooked allocation, a text buffer, a mutex, locked node sets
 * and the node graph. Each Node enters the all-nodes set when constructed and leaves it when
 * destroyed; links are stored on both sides, a target in one node and a sender in the other, and
 * each side updates its peer. Text either owns its buffer, taken through the hooks, or borrows one
 * that it only reads. DestroyRegistries ends the life of all the nodes still listed and puts
 * malloc and free back.
 */
#include "engine/core/log_base.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kovo::log {

namespace {

// Every hook block starts with this header, so that it goes back to the release function it
// was made for even when the hooks change in between. 16 bytes keep the payload aligned.
struct alignas(16) BlockHeader {
  ReleaseFn release;
};

std::atomic<AllocateFn> g_allocate{&malloc};
std::atomic<ReleaseFn> g_release{&free};

// Guards the creation of the registries.
pthread_mutex_t g_registryMutex = PTHREAD_MUTEX_INITIALIZER;
NodeSet* g_allNodes = nullptr;
NodeSet* g_registeredNodes = nullptr;
NodeSet* g_channels = nullptr;
NodeSet* g_sinks = nullptr;

// Creation and lookup share one mutex, so threads racing for the first use get the same set. The
// slot comes by reference so that it is read only under that mutex.
NodeSet* GetOrCreate(NodeSet*& slot) {
  pthread_mutex_lock(&g_registryMutex);
  if (slot == nullptr) slot = new NodeSet;
  NodeSet* set = slot;
  pthread_mutex_unlock(&g_registryMutex);
  return set;
}

NodeSet* Find(NodeSet*& slot) {
  pthread_mutex_lock(&g_registryMutex);
  NodeSet* set = slot;
  pthread_mutex_unlock(&g_registryMutex);
  return set;
}

// Empties the slot as it hands the set over, so one caller alone can delete it and a later Find
// returns null.
NodeSet* Take(NodeSet*& slot) {
  pthread_mutex_lock(&g_registryMutex);
  NodeSet* set = slot;
  slot = nullptr;
  pthread_mutex_unlock(&g_registryMutex);
  return set;
}

// Largest buffer VPrintf tries before it gives up on a format the C library keeps refusing.
constexpr size_t kMaxPrintfSize = size_t{1} << 24;

}  // namespace

void SetAllocationHooks(const Hooks* hooks) {
  // A release function without an allocate function is ignored. An allocate function given alone
  // is paired with free, so its blocks must be ones that free accepts.
  bool given = hooks != nullptr && hooks->allocate != nullptr;
  g_allocate.store(given ? hooks->allocate : &malloc);
  g_release.store(given && hooks->release != nullptr ? hooks->release : &free);
}

void* HookAllocate(size_t size) {
  // Keeps the sum with the header from wrapping round to a small block.
  if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  ReleaseFn release = g_release.load();
  void* raw = g_allocate.load()(sizeof(BlockHeader) + size);
  if (raw == nullptr) return nullptr;
  auto* header = static_cast<BlockHeader*>(raw);
  header->release = release;
  return header + 1;
}

void HookRelease(void* block) {
  if (block == nullptr) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  header->release(header);
}

// Being noexcept, it makes a new expression yield null without running the constructor when memory
// is short, so callers test the pointer.
void* Object::operator new(size_t size) noexcept { return HookAllocate(size); }

void Object::operator delete(void* block) noexcept { HookRelease(block); }

// ---- Text

Text::~Text() { Clear(); }

void Text::Clear() {
  if (!borrowed_) HookRelease(start_);
  Reset();
}

// Empties the text but keeps the buffer, so a line can be rebuilt without a new allocation.
void Text::Rewind() {
  write_ = start_;
  Terminate();
}

size_t Text::Reserve(size_t n) {
  // An owned buffer of exactly this size is kept with its text; in other cases the old text is
  // lost.
  if (start_ != nullptr && !borrowed_ && Capacity() == n) return n;
  Clear();
  if (n == 0) return 0;
  auto* buffer = static_cast<char*>(HookAllocate(n));
  if (buffer == nullptr) return 0;
  start_ = buffer;
  write_ = buffer;
  end_ = buffer + n;
  *start_ = '\0';
  return n;
}

size_t Text::ReserveDefault() { return Reserve(32); }

const char* Text::CStr() const { return start_; }

size_t Text::Assign(const Text& other) {
  if (other.start_ == nullptr || &other == this) return 0;
  // Bounded by the capacity, and stops at the first zero byte, so anything after an embedded zero
  // is not copied.
  size_t length = strnlen(other.start_, other.Capacity());
  if (Reserve(length + 1) == 0) return 0;
  memcpy(start_, other.start_, length);
  write_ = start_ + length;
  Terminate();
  return length;
}

size_t Text::Append(const Text& other) {
  if (&other == this) return Length();
  return Append(other.CStr());
}

// Text that does not fit is dropped without an error: a buffer of 5 bytes given "abcdef" keeps
// "abcd". Compare lengths to notice it.
size_t Text::Append(const char* text) {
  if (text == nullptr || start_ == nullptr || borrowed_) return Length();
  while (*text != '\0' && write_ + 1 < end_) *write_++ = *text++;
  Terminate();
  return Length();
}

void Text::Reverse(size_t first, size_t last) {
  if (borrowed_ || first >= last || last >= Length()) return;
  while (first < last) {
    char c = start_[first];
    start_[first++] = start_[last];
    start_[last--] = c;
  }
}

int Text::SetInt(int32_t value) {
  // 12 bytes hold the longest value, "-2147483648", with its zero byte.
  if (start_ == nullptr || borrowed_ || Capacity() < 12) return -1;
  write_ = start_;
  // 64 bits so that the most negative value has a magnitude.
  int64_t magnitude = value;
  if (magnitude < 0) {
    *write_++ = '-';
    magnitude = -magnitude;
  }
  // Digits come out lowest first: -305 is written as "-503", and reversing positions 1 to 3 gives
  // "-305". The do loop makes 0 print as "0".
  char* digits = write_;
  do {
    *write_++ = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  Reverse(static_cast<size_t>(digits - start_), Length() - 1);
  Terminate();
  return static_cast<int>(Length());
}

size_t Text::AppendChar(char c) {
  if (start_ != nullptr && !borrowed_ && write_ + 1 < end_) *write_++ = c;
  Terminate();
  return Length();
}

bool Text::IsValid() const { return start_ != nullptr; }

// The bytes must outlive this text and have a zero byte at end, since Find reads up to the
// terminator.
size_t Text::Attach(const char* text, const char* end) {
  Clear();
  if (text == nullptr) return 0;
  size_t length = end != nullptr ? static_cast<size_t>(end - text) : strlen(text);
  // The buffer is the bytes and their terminator; nothing is ever written to a full buffer, so
  // the const bytes are only read.
  start_ = const_cast<char*>(text);
  write_ = start_ + length;
  end_ = write_ + 1;
  borrowed_ = true;
  return length;
}

// Returns the offset of the first match, so 0 is a hit and only -1 means none: "http" in
// "net.http" gives 4. A text without a buffer matches nothing.
int Text::Find(const Text& other) const {
  if (start_ == nullptr || other.start_ == nullptr) return -1;
  const char* found = strstr(start_, other.start_);
  return found == nullptr ? -1 : static_cast<int>(found - start_);
}

int Text::Printf(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int length = VPrintf(format, arguments);
  va_end(arguments);
  return length;
}

int Text::VPrintf(const char* format, va_list arguments) {
  // The old buffer goes first, so no argument may point into this text.
  Clear();
  if (format == nullptr || *format == '\0') {
    Rewind();
    return 0;
  }
  size_t size = 2 * strlen(format);
  while (size <= kMaxPrintfSize) {
    auto* block = static_cast<char*>(HookAllocate(size));
    if (block == nullptr) return -1;
    *block = '\0';
    va_list copy;
    // Each try needs its own copy, because vsnprintf uses up the list it is given.
    va_copy(copy, arguments);
    int result = vsnprintf(block, size, format, copy);
    va_end(copy);
    if (result >= 0 && static_cast<size_t>(result) < size) {
      Attach(block, block + result);
      // The block came from HookAllocate, so this text owns it and Clear must release it.
      borrowed_ = false;
      return result;
    }
    HookRelease(block);
    // A positive result is the full length needed: "%s" with 10 characters starts at 4 bytes,
    // reports 10 and succeeds with 11. A negative one gives no length, so the size doubles until
    // the limit.
    size = result > 0 ? static_cast<size_t>(result) + 1 : 2 * size;
  }
  return -1;
}

void Text::Reset() {
  start_ = nullptr;
  write_ = nullptr;
  end_ = nullptr;
  borrowed_ = false;
}

void Text::Terminate() {
  if (start_ != nullptr && !borrowed_ && write_ < end_) *write_ = '\0';
}

// ---- Mutex

Mutex::Mutex() { pthread_mutex_init(&mutex_, nullptr); }

Mutex::~Mutex() { pthread_mutex_destroy(&mutex_); }

void Mutex::Lock() { pthread_mutex_lock(&mutex_); }

void Mutex::Unlock() { pthread_mutex_unlock(&mutex_); }

// ---- NodeSet

bool NodeSet::Insert(Node* node) {
  // The result tells whether the node was new, which is what stops Connect and AddSender from
  // calling each other without end.
  ScopedLock lock(*this);
  return nodes_.insert(node).second;
}

bool NodeSet::Erase(Node* node) {
  ScopedLock lock(*this);
  return nodes_.erase(node) != 0;
}

bool NodeSet::Contains(Node* node) {
  ScopedLock lock(*this);
  return nodes_.count(node) != 0;
}

size_t NodeSet::Size() {
  ScopedLock lock(*this);
  return nodes_.size();
}

void NodeSet::Clear() {
  ScopedLock lock(*this);
  nodes_.clear();
}

// ---- Node

Node::Node() {
  // The set holds a plain pointer that DestroyRegistries may delete, so a node still alive at that
  // point must have been made with new.
  if (NodeSet* all = GetAllNodes()) all->Insert(this);
}

Node::~Node() {
  UnlinkAll();
  if (NodeSet* all = Find(g_allNodes)) all->Erase(this);
  // Register may have put the node in these as well.
  for (NodeSet** slot : {&g_registeredNodes, &g_channels, &g_sinks}) {
    if (NodeSet* set = Find(*slot)) set->Erase(this);
  }
}

void Node::UnlinkAll() {
  // Copies, because telling a peer changes the sets being walked.
  std::vector<Node*> peers;
  targets_.CopyTo(peers);
  // Calls Node's version by name, because Sink overrides Disconnect to do nothing.
  for (Node* target : peers) Node::Disconnect(target);
  peers.clear();
  senders_.CopyTo(peers);
  for (Node* sender : peers) Node::RemoveSender(sender);
  targets_.Clear();
  senders_.Clear();
}

void Node::Register() {
  if (!IsEnabled()) return;
  if (NodeSet* registered = GetRegisteredNodes()) registered->Insert(this);
  if (IsChannel()) {
    if (NodeSet* channels = GetChannels()) channels->Insert(this);
  }
}

bool Node::IsChannel() { return true; }

bool Node::IsEnabled() { return true; }

bool Node::Accepts(Node*) { return IsEnabled(); }

bool Node::HasRecord() { return false; }

bool Node::Connect(Node* target) {
  if (target == nullptr || !targets_.Insert(target)) return false;
  // The target records this node and calls Connect back; that call finds the target already in
  // targets_ and returns false.
  target->AddSender(this);
  return true;
}

bool Node::ConnectAll(NodeSet& set) {
  // True when at least one link was made; refused and existing links do not count.
  bool any = false;
  set.ForEach([&](Node* node) {
    if (node != this && Connect(node)) any = true;
  });
  return any;
}

bool Node::Disconnect(Node* target) {
  if (target == nullptr || !targets_.Erase(target)) return false;
  // Erasing before telling the peer ends the mutual calls, as the peer's call back finds nothing
  // left to erase.
  target->RemoveSender(this);
  return true;
}

void Node::DisconnectAll(NodeSet& set) {
  set.ForEach([&](Node* node) { Disconnect(node); });
}

bool Node::AddSender(Node* sender) {
  if (sender == nullptr || !senders_.Insert(sender)) return false;
  sender->Connect(this);
  return true;
}

void Node::AddSendersAll(NodeSet& set) {
  set.ForEach([&](Node* node) {
    if (node != this) AddSender(node);
  });
}

bool Node::RemoveSender(Node* sender) {
  if (sender == nullptr || !senders_.Erase(sender)) return false;
  sender->Disconnect(this);
  return true;
}

void Node::RemoveSendersAll(NodeSet& set) {
  set.ForEach([&](Node* node) { RemoveSender(node); });
}

// ---- Registries

NodeSet* GetAllNodes() { return GetOrCreate(g_allNodes); }

NodeSet* GetRegisteredNodes() { return GetOrCreate(g_registeredNodes); }

NodeSet* GetChannels() { return GetOrCreate(g_channels); }

NodeSet* GetSinks() { return GetOrCreate(g_sinks); }

NodeSet* FindChannels() { return Find(g_channels); }

NodeSet* FindSinks() { return Find(g_sinks); }

void DestroyRegistries() {
  for (NodeSet** slot : {&g_registeredNodes, &g_channels, &g_sinks}) {
    // These sets are taken away before the nodes are deleted, so the node destructors find no set
    // and skip their erase.
    if (NodeSet* set = Take(*slot)) {
      set->Clear();
      delete set;
    }
  }
  // Each deleted node takes itself out of the all-nodes set and unlinks its peers, so the
  // walk goes over a copy and skips nodes that an earlier destructor already took away.
  if (NodeSet* all = Find(g_allNodes)) {
    std::vector<Node*> nodes;
    all->CopyTo(nodes);
    for (Node* node : nodes) {
      if (all->Contains(node)) delete node;
    }
  }
  delete Take(g_allNodes);
  // Blocks still in use keep the release function in their own header, so this affects new
  // allocations only.
  SetAllocationHooks(nullptr);
}

}  // namespace kovo::log
