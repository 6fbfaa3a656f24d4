#pragma once

// The player's hash table: open addressing with the chains coalesced inside the table. Each chain
// starts at its natural slot (hash AND mask); an entry that had to go elsewhere is a guest in
// another chain's slot. The table doubles before an add would make it more than two thirds full.
// The block is null while the table is empty. Iteration order stays the same until a change.
//
// Allocation failure and refused capacities leave the table as it was: add and set return false.

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "libs/flinta/log.h"
#include "libs/flinta/memory.h"

namespace flinta {

// For integer, pointer and small record keys: h = h * 65599 + byte over the key's bytes from the
// last to the first, starting at 5381.
template <class K>
struct fixed_size_hash {
  uint32_t operator()(const K& key) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&key);
    uint32_t h = 5381;
    for (size_t i = sizeof(K); i-- > 0;) h = h * 65599u + bytes[i];
    return h;
  }
};

template <class K, class V, class HashFunctor = fixed_size_hash<K>>
class hash {
  struct Entry;
  struct Table;

 public:
  static constexpr int kEmpty = -2;
  static constexpr int kEndOfChain = -1;

  class iterator {
   public:
    iterator() = default;
    const K& key() const { return owner_->entryAt(index_).key(); }
    V& value() const { return owner_->entryAt(index_).value(); }
    int index() const { return index_; }
    iterator& operator++() {
      index_ = owner_->nextUsed(index_ + 1);
      return *this;
    }
    bool operator==(const iterator& other) const {
      const bool atEnd = isEnd();
      const bool otherAtEnd = other.isEnd();
      if (atEnd || otherAtEnd) return atEnd == otherAtEnd;
      return owner_ == other.owner_ && index_ == other.index_;
    }
    bool operator!=(const iterator& other) const { return !(*this == other); }
    bool isEnd() const { return !owner_ || !owner_->table_ || index_ < 0 || index_ > static_cast<int>(owner_->table_->mask); }

   private:
    friend class hash;
    iterator(const hash* owner, int index) : owner_(owner), index_(index) {}
    const hash* owner_ = nullptr;
    int index_ = 0;
  };

  hash() = default;
  hash(const hash& other) { *this = other; }
  hash& operator=(const hash& other) {
    if (this == &other) return *this;
    clear();
    if (!other.table_) return *this;
    if (!set_raw_capacity(static_cast<int>(other.table_->mask + 1))) return *this;
    for (iterator it = other.begin(); it != other.end(); ++it) add(it.key(), it.value());
    return *this;
  }
  ~hash() { clear(); }

  int size() const { return table_ ? table_->count : 0; }
  bool empty() const { return size() == 0; }
  // Slot count, 0 without a table.
  int slotCount() const { return table_ ? static_cast<int>(table_->mask + 1) : 0; }

  // The key must not be present. False when the table could not grow and has no free slot.
  bool add(const K& key, const V& value) {
    if (!check_expand() && (!table_ || table_->count >= static_cast<int>(table_->mask))) return false;
    insertNew(key, value, hasher_(key));
    return true;
  }

  // Replaces the value when the key is present, else adds it.
  bool set(const K& key, const V& value) {
    const int index = find_index(key);
    if (index >= 0) {
      entryAt(index).value() = value;
      return true;
    }
    return add(key, value);
  }

  bool get(const K& key, V* value) const {
    const int index = find_index(key);
    if (index < 0) return false;
    if (value) *value = entryAt(index).value();
    return true;
  }

  // The value, added default-constructed when absent. When the table cannot grow, a scratch value
  // reset to its default is returned so that the caller's write goes nowhere.
  V& operator[](const K& key) {
    int index = find_index(key);
    if (index < 0) {
      if (!add(key, V())) {
        static V scratch;
        scratch = V();
        return scratch;
      }
      index = find_index(key);
    }
    return entryAt(index).value();
  }

  // The value stored under the key, null when absent; valid until the table changes.
  V* find_value(const K& key) const {
    const int index = find_index(key);
    return index < 0 ? nullptr : &entryAt(index).value();
  }

  int find_index(const K& key) const {
    if (!table_) return -1;
    const uint32_t h = hasher_(key);
    int index = static_cast<int>(h & table_->mask);
    const Entry* e = &entryAt(index);
    if (e->next == kEmpty || (e->hash & table_->mask) != static_cast<uint32_t>(index)) return -1;
    for (;;) {
      if (e->hash == h && e->key() == key) return index;
      if (e->next == kEndOfChain) return -1;
      index = e->next;
      e = &entryAt(index);
    }
  }

  iterator find(const K& key) const {
    const int index = find_index(key);
    return index < 0 ? end() : iterator(this, index);
  }

  bool contains(const K& key) const { return find_index(key) >= 0; }

  // Ignored when the iterator does not name a used slot of this table. The table never shrinks here.
  void erase(const iterator& it) {
    if (it.owner_ != this || it.isEnd() || entryAt(it.index_).next == kEmpty) return;
    const int index = it.index_;
    Entry& e = entryAt(index);
    const int natural = static_cast<int>(e.hash & table_->mask);
    if (natural == index) {
      if (e.next != kEndOfChain) {
        const int successor = e.next;
        Entry& s = entryAt(successor);
        e.key() = std::move(s.key());
        e.value() = std::move(s.value());
        e.hash = s.hash;
        e.next = s.next;
        s.destroy();
      } else {
        e.destroy();
      }
    } else {
      int previous = natural;
      while (entryAt(previous).next != index) previous = entryAt(previous).next;
      entryAt(previous).next = e.next;
      e.destroy();
    }
    --table_->count;
  }

  bool erase(const K& key) {
    const int index = find_index(key);
    if (index < 0) return false;
    erase(iterator(this, index));
    return true;
  }

  void clear() {
    if (!table_) return;
    for (int i = 0; i <= static_cast<int>(table_->mask); ++i) {
      if (entryAt(i).next != kEmpty) entryAt(i).destroy();
    }
    freeMemory(table_);
    table_ = nullptr;
  }

  // Room for n entries at two thirds full (n is raised to the entry count).
  bool set_capacity(int n) {
    if (n < size()) n = size();
    return set_raw_capacity(static_cast<int>(int64_t{n} * 3 / 2));
  }

  // n <= 0 clears the table; else the slot count becomes the smallest power of two >= n (at least
  // 4, and enough for the entries) and the entries move to the new block.
  bool set_raw_capacity(int n) {
    if (n <= 0) {
      clear();
      return true;
    }
    int64_t slots = 4;
    while (slots < n || slots < size()) slots *= 2;
    if (table_ && slots == int64_t{table_->mask} + 1) return true;
    if (!fitsInBlock(slots, sizeof(Entry))) {
      logError("flinta::hash: refusing %lld slots\n", static_cast<long long>(slots));
      return false;
    }
    auto* fresh = static_cast<Table*>(allocBuffer(sizeof(Table) + static_cast<size_t>(slots) * sizeof(Entry)));
    if (!fresh) return false;
    fresh->count = 0;
    fresh->mask = static_cast<uint32_t>(slots - 1);
    for (int64_t i = 0; i < slots; ++i) fresh->entries()[i].next = kEmpty;
    Table* old = table_;
    table_ = fresh;
    if (old) {
      for (uint32_t i = 0; i <= old->mask; ++i) {
        Entry& e = old->entries()[i];
        if (e.next == kEmpty) continue;
        insertNew(std::move(e.key()), std::move(e.value()), e.hash);
        e.destroy();
      }
      freeMemory(old);
    }
    return true;
  }

  // Makes the first table, or doubles it when one more entry would pass two thirds. False when
  // growing failed.
  bool check_expand() {
    if (!table_) return set_raw_capacity(8);
    if ((int64_t{table_->mask} + 1) * 2 < int64_t{table_->count} * 3) {
      return set_raw_capacity(static_cast<int>((int64_t{table_->mask} + 1) * 2));
    }
    return true;
  }

  void check_shrink() {
    if (table_ && int64_t{table_->count} * 3 < int64_t{table_->mask} + 1) set_capacity(table_->count);
  }

  iterator begin() const { return iterator(this, table_ ? nextUsed(0) : 0); }
  iterator end() const { return iterator(this, table_ ? static_cast<int>(table_->mask) + 1 : 0); }

  // For tests and debugging: the chain link of a slot (kEmpty, kEndOfChain or a slot index).
  int nextInChain(int slot) const { return entryAt(slot).next; }

 private:
  struct Entry {
    int32_t next;
    uint32_t hash;
    alignas(K) unsigned char keyBytes[sizeof(K)];
    alignas(V) unsigned char valueBytes[sizeof(V)];

    K& key() { return *std::launder(reinterpret_cast<K*>(keyBytes)); }
    V& value() { return *std::launder(reinterpret_cast<V*>(valueBytes)); }
    const K& key() const { return *std::launder(reinterpret_cast<const K*>(keyBytes)); }
    const V& value() const { return *std::launder(reinterpret_cast<const V*>(valueBytes)); }
    template <class KK, class VV>
    void construct(KK&& k, VV&& v, uint32_t h, int32_t link) {
      new (keyBytes) K(std::forward<KK>(k));
      new (valueBytes) V(std::forward<VV>(v));
      hash = h;
      next = link;
    }
    void destroy() {
      key().~K();
      value().~V();
      next = kEmpty;
    }
  };

  struct Table {
    int32_t count;
    uint32_t mask;
    Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }
    const Entry* entries() const { return reinterpret_cast<const Entry*>(this + 1); }
  };
  static_assert(sizeof(Table) % alignof(Entry) == 0 || alignof(Entry) <= 8, "entries follow the header");

  Entry& entryAt(int index) const { return const_cast<Table*>(table_)->entries()[index]; }

  int nextUsed(int index) const {
    if (!table_) return 0;
    while (index <= static_cast<int>(table_->mask) && entryAt(index).next == kEmpty) ++index;
    return index;
  }

  // Stores a key known to be absent; the table has a free slot.
  template <class KK, class VV>
  void insertNew(KK&& key, VV&& value, uint32_t h) {
    ++table_->count;
    const uint32_t mask = table_->mask;
    const int natural = static_cast<int>(h & mask);
    Entry& slot = entryAt(natural);
    if (slot.next == kEmpty) {
      slot.construct(std::forward<KK>(key), std::forward<VV>(value), h, kEndOfChain);
      return;
    }
    int freeSlot = natural;
    do {
      freeSlot = static_cast<int>((freeSlot + 1) & mask);
    } while (entryAt(freeSlot).next != kEmpty);
    Entry& moved = entryAt(freeSlot);
    const int residentNatural = static_cast<int>(slot.hash & mask);
    if (residentNatural == natural) {
      // The resident heads this chain: it moves out and the new entry becomes the head.
      moved.construct(std::move(slot.key()), std::move(slot.value()), slot.hash, slot.next);
      slot.destroy();
      slot.construct(std::forward<KK>(key), std::forward<VV>(value), h, freeSlot);
    } else {
      // The resident is a guest of another chain: it moves out and its predecessor follows it.
      int previous = residentNatural;
      while (entryAt(previous).next != natural) previous = entryAt(previous).next;
      moved.construct(std::move(slot.key()), std::move(slot.value()), slot.hash, slot.next);
      entryAt(previous).next = freeSlot;
      slot.destroy();
      slot.construct(std::forward<KK>(key), std::forward<VV>(value), h, kEndOfChain);
    }
  }

  Table* table_ = nullptr;
  HashFunctor hasher_;
};

}  // namespace flinta
