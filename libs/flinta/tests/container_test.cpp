/*
 * Exercises the growable array, its inline variant, the one-time fixed array, the chained hash
 * table and the byte buffer through their public calls. Contents alone would hide leaks and double
 * destruction, so CountingHooks watches the buffer allocations and Counted watches the living
 * elements. Several tests create the hooks first, use the containers in an inner block and expect
 * both counts back at zero once that block closes. One test repeats a mix of these operations with
 * an allocation made to fail at a later point on every pass, and checks that a refused operation
 * leaves its object unchanged.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "libs/flinta/array.h"
#include "libs/flinta/fixed_array.h"
#include "libs/flinta/hash.h"
#include "libs/flinta/membuf.h"
#include "libs/flinta/player_string.h"
#include "libs/flinta/tests/test_support.h"

namespace flinta {
namespace {

using testing::CountingHooks;

// When the buffer is full, the new capacity is the needed count plus half of it, in whole numbers.
// Growing for element 1 gives 1 + 0 = 1, for element 2 gives 2 + 1 = 3, for element 4 gives 4 + 2
// = 6, for element 7 gives 7 + 3 = 10 and for element 11 gives 11 + 5 = 16. Sixteen elements then
// fit exactly.
TEST(Array, PushBackGrowthSequence) {
  array<int> a;
  std::vector<int> capacities;
  for (int i = 0; i < 16; ++i) {
    a.push_back(i);
    // A capacity is noted only when it differs from the last one, so the list holds one entry per
    // reallocation.
    if (capacities.empty() || capacities.back() != a.capacity()) capacities.push_back(a.capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{1, 3, 6, 10, 16}));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a[i], i);
}

TEST(Array, ResizeReserveAndRelease) {
  // Declared before the array so that it is destroyed after it and still counts when the array
  // gives its buffer back.
  CountingHooks hooks;
  array<int> a;
  ASSERT_TRUE(a.resize(10));
  EXPECT_EQ(a.capacity(), 15) << "n + n/2";
  for (int v : a) EXPECT_EQ(v, 0) << "new elements are value-initialised";
  // The count is taken after the first resize; 14 elements fit into the 15 reserved for 10, so it
  // must not move.
  const int allocations = CountingHooks::allocations();
  ASSERT_TRUE(a.resize(14));
  EXPECT_EQ(CountingHooks::allocations(), allocations) << "within the capacity: no reallocation";
  ASSERT_TRUE(a.resize(0));
  EXPECT_EQ(a.capacity(), 15) << "resize(0) keeps the buffer";
  // Shrinking to zero elements is not enough to return the memory; this call is what brings the
  // live count to zero while the array still exists.
  a.release_buffer();
  EXPECT_EQ(a.capacity(), 0);
  EXPECT_EQ(CountingHooks::live(), 0);
}

// Each case starts from {1, 2, 3} and applies one change. Valid insert positions run from 0 to
// size inclusive, valid remove positions from 0 to size - 1. Three pushes leave a capacity of
// exactly 3, so in the two cases that read the array's own elements the source lies in the very
// buffer that the growth replaces; the value has to survive that reallocation.
TEST(Array, InsertAndRemoveCheckTheirIndex) {
  const struct {
    const char* why;
    std::function<void(array<int>*)> change;
    std::vector<int> result;
  } cases[] = {
      {"insert at the front", [](array<int>* a) { a->insert(0, 9); }, {9, 1, 2, 3}},
      {"insert at the end", [](array<int>* a) { a->insert(3, 9); }, {1, 2, 3, 9}},
      {"insert past the end does nothing", [](array<int>* a) { EXPECT_FALSE(a->insert(4, 9)); }, {1, 2, 3}},
      {"insert at -1 does nothing", [](array<int>* a) { EXPECT_FALSE(a->insert(-1, 9)); }, {1, 2, 3}},
      {"remove the middle", [](array<int>* a) { a->remove(1); }, {1, 3}},
      {"remove past the end does nothing", [](array<int>* a) { a->remove(3); }, {1, 2, 3}},
      {"remove -1 does nothing", [](array<int>* a) { a->remove(-1); }, {1, 2, 3}},
      {"push_back of an own element while full", [](array<int>* a) { a->push_back((*a)[0]); a->push_back((*a)[3]); }, {1, 2, 3, 1, 1}},
      {"append of its own elements", [](array<int>* a) { a->append(a->data(), 3); }, {1, 2, 3, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    array<int> a;
    for (int v : {1, 2, 3}) a.push_back(v);
    c.change(&a);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), c.result);
  }
}

// A refused count must leave size and contents alone. The middle value is 2^27, which at four
// bytes per int would be 512 MiB, and INT32_MAX plus its half would not fit an int at all.
TEST(Array, RefusesCountsThatDoNotFit) {
  CountingHooks hooks;
  array<int> a;
  a.push_back(5);
  const int64_t counts[] = {-1, int64_t{1} << 23 << 4, INT32_MAX};
  for (int64_t n : counts) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(a.reserve(static_cast<int>(n)));
    EXPECT_FALSE(a.resize(static_cast<int>(n)));
    EXPECT_EQ(a.size(), 1);
    EXPECT_EQ(a[0], 5);
  }
  // 40 * 2^20 doubles of eight bytes make 320 MiB, so the byte size is over the cap although the
  // count itself is an ordinary int.
  array<double> big;
  EXPECT_FALSE(big.resize(40 << 20)) << "40 M doubles pass the 256 MiB block cap";
  EXPECT_EQ(big.size(), 0);
}

// An element that counts its living instances. Since it declares a copy constructor and no move
// constructor, moving one also goes through the copy constructor, so both raise the count by one
// and each destruction lowers it. Assignment copies only the value, because no object begins or
// ends there. The count is shared by the tests, which therefore expect it back at zero at their
// end.
struct Counted {
  static int alive;
  int value;
  // Converts from int on purpose, and the default argument makes it the default constructor as
  // well.
  Counted(int v = 0) : value(v) { ++alive; }  // NOLINT
  Counted(const Counted& o) : value(o.value) { ++alive; }
  Counted& operator=(const Counted&) = default;
  ~Counted() { --alive; }
};
int Counted::alive = 0;

// The first four elements live inside the stack_array, which counts as an external buffer and
// needs no allocation. The fifth push is the one that moves everything to a heap buffer the array
// owns.
TEST(StackArray, SpillsToTheHeapPastItsInlineElements) {
  CountingHooks hooks;
  {
    stack_array<Counted, 4> a;
    for (int i = 0; i < 4; ++i) a.push_back(Counted(i));
    EXPECT_TRUE(a.usesExternalBuffer());
    EXPECT_EQ(CountingHooks::allocations(), 0);
    for (int i = 4; i < 1000; ++i) ASSERT_TRUE(a.push_back(Counted(i)));
    EXPECT_FALSE(a.usesExternalBuffer()) << "the heap buffer is its own now";
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a[i].value, i);
    // The temporaries passed to push_back are gone by now and the inline originals were destroyed
    // in the move to the heap, so exactly the 1000 stored elements remain.
    EXPECT_EQ(Counted::alive, 1000);
    stack_array<Counted, 4> copy(a);
    EXPECT_EQ(copy.size(), 1000);
    EXPECT_EQ(copy[999].value, 999);
  }
  // Checked after the inner block so that the destructors of both arrays have run.
  EXPECT_EQ(Counted::alive, 0);
  EXPECT_EQ(CountingHooks::live(), 0) << "the spilled buffer is freed";
}

TEST(Array, MoveAndSwapHandOverTheElements) {
  CountingHooks hooks;
  {
    array<Counted> heap;
    for (int i = 0; i < 10; ++i) heap.push_back(Counted(i));
    // The address is remembered because equal contents would not show whether the block was handed
    // over or copied.
    const Counted* block = heap.data();
    array<Counted> moved(std::move(heap));
    EXPECT_EQ(moved.data(), block) << "a heap buffer changes hands";
    EXPECT_TRUE(heap.empty());
    EXPECT_EQ(heap.capacity(), 0);

    stack_array<Counted, 4> inline4;
    for (int i = 0; i < 3; ++i) inline4.push_back(Counted(100 + i));
    // The cast selects the move constructor of the base array. The buffer is part of inline4 and
    // would disappear with it, so it cannot change hands.
    array<Counted> fromInline(std::move(static_cast<array<Counted>&>(inline4)));
    ASSERT_EQ(fromInline.size(), 3) << "elements in an outside buffer are moved one by one";
    EXPECT_EQ(fromInline[2].value, 102);
    EXPECT_TRUE(inline4.empty());

    // Moved into an array over an outside buffer: it takes the heap buffer and frees it later.
    stack_array<Counted, 4> target;
    target.push_back(Counted(-1));
    static_cast<array<Counted>&>(target) = std::move(moved);
    ASSERT_EQ(target.size(), 10);
    EXPECT_FALSE(target.usesExternalBuffer());
    EXPECT_EQ(target[9].value, 9);

    // The two sides now hold 3 and 10 elements and trade them, whatever kind of buffer each one
    // started with.
    fromInline.swap(target);
    EXPECT_EQ(fromInline.size(), 10);
    EXPECT_EQ(target.size(), 3);
    EXPECT_EQ(target[0].value, 100);
    array<Counted> other;
    other.push_back(Counted(7));
    const Counted* otherBlock = other.data();
    fromInline.swap(other);
    EXPECT_EQ(fromInline.data(), otherBlock) << "heap buffers swap without copies";
    EXPECT_EQ(other.size(), 10);
    // One element in fromInline, ten in other and three in target make 14; heap, moved and inline4
    // were emptied on the way, and the -1 first held by target was destroyed by the assignment.
    EXPECT_EQ(Counted::alive, 14);
  }
  EXPECT_EQ(Counted::alive, 0);
  EXPECT_EQ(CountingHooks::live(), 0);
}

// Covers a source with inline elements, a source on the heap, an empty source and the array
// itself. The source ends empty but keeps its capacity, so it can be filled again without a new
// allocation.
TEST(Array, AppendMovedTakesTheOtherArraysElementsInOrder) {
  CountingHooks hooks;
  {
    array<Counted> line;
    line.push_back(Counted(1));
    stack_array<Counted, 4> word;
    for (int i = 2; i <= 4; ++i) word.push_back(Counted(i));
    ASSERT_TRUE(line.append_moved(word));
    ASSERT_EQ(line.size(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(line[i].value, i + 1);
    EXPECT_TRUE(word.empty());
    EXPECT_EQ(word.capacity(), 4) << "the source keeps its buffer";
    EXPECT_EQ(Counted::alive, 4) << "each element is moved once, the source's destroyed";

    array<Counted> heapWord;
    for (int i = 5; i <= 9; ++i) heapWord.push_back(Counted(i));
    const int capacity = heapWord.capacity();
    ASSERT_TRUE(line.append_moved(heapWord));
    EXPECT_EQ(line.size(), 9);
    EXPECT_EQ(line[8].value, 9);
    EXPECT_EQ(heapWord.capacity(), capacity);
    EXPECT_EQ(Counted::alive, 9);

    // heapWord was emptied by the call before, and an empty source counts as success, unlike the
    // array itself as source.
    EXPECT_TRUE(line.append_moved(heapWord)) << "nothing to move";
    EXPECT_FALSE(line.append_moved(line)) << "an array does not take its own elements";
    EXPECT_EQ(line.size(), 9);

    array<int> plain{};
    array<int> more;
    for (int i = 0; i < 3; ++i) more.push_back(i * 10);
    ASSERT_TRUE(plain.append_moved(more));
    EXPECT_EQ(plain.size(), 3);
    EXPECT_EQ(plain[2], 20);
  }
  EXPECT_EQ(Counted::alive, 0);
  EXPECT_EQ(CountingHooks::live(), 0);
}

// A fixed_array takes its size once. A null allocator gives it a buffer of its own, while a
// PermanentAllocator keeps the memory, so the array must not free it. The allocator is declared
// before the arrays and thus outlives them.
TEST(FixedArray, TakesOneCountOnce) {
  CountingHooks hooks;
  PermanentAllocator permanent;
  fixed_array<int> owned, inPages;
  ASSERT_TRUE(owned.resize(5, nullptr));
  EXPECT_TRUE(owned.ownsBuffer());
  EXPECT_EQ(owned.size(), 5);
  for (int v : owned) EXPECT_EQ(v, 0);
  owned[0] = 4;
  EXPECT_FALSE(owned.resize(9, nullptr)) << "a filled array does not change";
  EXPECT_EQ(owned.size(), 5);
  EXPECT_EQ(owned[0], 4);
  ASSERT_TRUE(inPages.resize(3, &permanent));
  EXPECT_FALSE(inPages.ownsBuffer());
  const struct {
    const char* why;
    // 2^23 ints are only 32 MiB, well below the block cap, so it is the width of the count field
    // that refuses them. A signed 24-bit field ends at 2^23 - 1 = 8388607, the size accepted
    // below.
    int count;
  } refused[] = {{"negative", -1}, {"zero", 0}, {"2^23 passes the 24-bit field", 1 << 23}, {"2^31 - 1", INT32_MAX}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.why);
    fixed_array<int> f;
    EXPECT_FALSE(f.resize(c.count, nullptr));
    EXPECT_EQ(f.size(), 0);
    EXPECT_EQ(f.data(), nullptr);
  }
  fixed_array<uint8_t> largest;
  EXPECT_TRUE(largest.resize((1 << 23) - 1, nullptr));
  EXPECT_EQ(largest.size(), (1 << 23) - 1);
  owned.release_buffer();
  EXPECT_EQ(owned.size(), 0);
  EXPECT_EQ(owned.data(), nullptr);
}

// Keys whose hash is the key itself, so tests choose natural slots.
struct IdentityHash {
  uint32_t operator()(int key) const { return static_cast<uint32_t>(key); }
};
using IntHash = hash<int, int, IdentityHash>;

// The keys 1, 9, 17 and so on up to 49 all have slot 1 as natural slot in a table of 8, so the
// entries form one long chain. The table doubles at the seventh add, and the lookups afterwards
// show that the entries were placed anew for 16 slots.
TEST(Hash, GrowthBeforeTheSeventhEntry) {
  IntHash h;
  std::vector<int> slots;
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(h.add(i * 8 + 1, i));
    slots.push_back(h.slotCount());
  }
  EXPECT_EQ(slots, (std::vector<int>{8, 8, 8, 8, 8, 8, 16}));
  for (int i = 0; i < 7; ++i) {
    int value = -1;
    EXPECT_TRUE(h.get(i * 8 + 1, &value));
    EXPECT_EQ(value, i);
  }
}

// A chain has to start in the natural slot of its keys. An entry sitting there on behalf of
// another chain must give way, and the link that led to it must follow; otherwise its key could no
// longer be found.
TEST(Hash, ChainHeadsAndGuestsSurviveErase) {
  IntHash h;
  ASSERT_TRUE(h.add(1, 10));   // slot 1
  ASSERT_TRUE(h.add(9, 90));   // same natural slot: becomes the head, 1 moves to slot 2
  EXPECT_EQ(h.find_index(9), 1);
  EXPECT_EQ(h.find_index(1), 2);
  ASSERT_TRUE(h.add(2, 20));  // natural slot 2 holds a guest: the guest moves on, 2 takes its slot
  EXPECT_EQ(h.find_index(2), 2);
  EXPECT_EQ(h.find_index(1), 3) << "the displaced guest is found through its own chain";
  // The argument is a slot: slot 1 holds the head 9, whose link was changed from 2 to 3 when the
  // guest moved.
  EXPECT_EQ(h.nextInChain(1), 3);
  h.erase(h.find(9));  // erasing the head moves its successor into the natural slot
  EXPECT_EQ(h.find_index(1), 1);
  EXPECT_EQ(h.find_index(9), -1);
  EXPECT_EQ(h.find_index(2), 2);
  int value = 0;
  EXPECT_TRUE(h.get(1, &value));
  EXPECT_EQ(value, 10);
  EXPECT_TRUE(h.erase(2));
  EXPECT_FALSE(h.erase(2));
  EXPECT_EQ(h.size(), 1);
  h.erase(h.end());
  EXPECT_EQ(h.size(), 1) << "an invalid iterator is ignored";
}

// Runs the same operations on the table and on std::map. The generator is seeded with a constant
// and wraps at 32 bits, so each run repeats the same steps. With 500 keys and 20000 steps a key
// comes up about 40 times, which mixes overwrites, repeated erases and fresh adds.
TEST(Hash, AgreesWithStdMapOverAddsSetsAndErases) {
  hash<int, int> h;
  std::map<int, int> reference;
  uint32_t x = 12345;
  for (int step = 0; step < 20000; ++step) {
    x = x * 1103515245u + 12345u;
    const int key = static_cast<int>((x >> 8) % 500);
    switch ((x >> 4) % 3) {
      case 0: h.set(key, step); reference[key] = step; break;
      case 1: h.erase(key); reference.erase(key); break;
      // As in std::map, a missing key is first created with the value 0, so it ends up as 1.
      case 2: h[key] += 1; reference[key] += 1; break;
    }
    // Shrinking between the operations must not lose or misplace an entry.
    if (step % 1000 == 0) h.check_shrink();
  }
  ASSERT_EQ(h.size(), static_cast<int>(reference.size()));
  for (const auto& [key, value] : reference) {
    int got = 0;
    ASSERT_TRUE(h.get(key, &got)) << key;
    EXPECT_EQ(got, value);
  }
  // The loop above finds each reference entry in the table; this one goes the other way, where
  // at() throws for a key the map does not hold.
  int visited = 0;
  for (auto it = h.begin(); it != h.end(); ++it) {
    ++visited;
    EXPECT_EQ(reference.at(it.key()), it.value());
  }
  EXPECT_EQ(visited, h.size());
}

TEST(Hash, IterationOrderIsStableUntilAChange) {
  hash<String, int, string_hash_functor<String>> h;
  for (const char* name : {"alpha", "beta", "gamma", "delta", "epsilon"}) h.add(String(name), 1);
  auto order = [&h] {
    std::vector<std::string> names;
    for (auto it = h.begin(); it != h.end(); ++it) names.push_back(it.key().c_str());
    return names;
  };
  const auto first = order();
  EXPECT_EQ(first.size(), 5u);
  EXPECT_EQ(order(), first);
  h.set(String("beta"), 2);
  EXPECT_EQ(order(), first) << "replacing a value is no change of keys";
}

// Slot counts are powers of two. The raw call rounds its argument up, 5 to 8, while set_capacity
// first adds room for half as many entries again, 15 rounded up to 16. With 3 entries the same
// rule gives 9 / 2 = 4, which is what check_shrink leaves.
TEST(Hash, CapacityRulesAndRefusals) {
  CountingHooks hooks;
  IntHash h;
  EXPECT_TRUE(h.set_raw_capacity(5));
  EXPECT_EQ(h.slotCount(), 8);
  EXPECT_TRUE(h.set_raw_capacity(1));
  EXPECT_EQ(h.slotCount(), 4) << "at least 4 slots";
  EXPECT_TRUE(h.set_capacity(10));
  EXPECT_EQ(h.slotCount(), 16) << "10 * 3 / 2 = 15";
  for (int i = 0; i < 3; ++i) h.add(i, i);
  h.check_shrink();
  EXPECT_EQ(h.slotCount(), 4);
  EXPECT_FALSE(h.set_raw_capacity(INT32_MAX)) << "a block above the cap";
  EXPECT_EQ(h.slotCount(), 4);
  EXPECT_EQ(h.size(), 3);
  // A raw capacity of 0 drops the entries and frees the block at once, so the live count is
  // already zero while the table still exists.
  EXPECT_TRUE(h.set_raw_capacity(0));
  EXPECT_EQ(h.slotCount(), 0);
  EXPECT_EQ(CountingHooks::live(), 0);
}

TEST(HashFunctors, FixedSizeHashWalksTheBytesBackwards) {
  const uint32_t key = 0x01020304;
  uint32_t expected = 5381;
  // The key lies in memory as 04 03 02 01 on a little-endian machine, so walking from the last
  // byte yields 01 first. Each step multiplies by 65599 and adds the byte, wrapping at 32 bits.
  for (uint8_t b : {0x01, 0x02, 0x03, 0x04}) expected = expected * 65599u + b;  // little-endian: last byte first
  EXPECT_EQ(fixed_size_hash<uint32_t>()(key), expected);
  String upper("NAME"), lower("name");
  // The hash ignores case while StringPointer compares with case. That is allowed: equal keys must
  // share a hash, but keys with the same hash may differ. StringIPointer needs the case-blind
  // hash, since it treats both spellings as one key.
  EXPECT_EQ(string_pointer_hash_functor()(StringPointer{&upper}), string_pointer_hash_functor()(StringPointer{&lower}));
  EXPECT_FALSE(StringPointer{&upper} == StringPointer{&lower});
  EXPECT_TRUE(StringIPointer{&upper} == StringIPointer{&lower});
  EXPECT_EQ(stringi_hash_functor<StringI>()(StringI("Ab")), String("aB").tableHash());
}

// Fails the n-th allocation for n = 1, 2, ... over a run of container and string operations;
// each run must end without a crash or leak, and a failed operation leaves its object as it was.
TEST(FailingHooks, EveryBufferAllocationMayFail) {
  for (int failAt = 1; failAt < 200; ++failAt) {
    SCOPED_TRACE(failAt);
    CountingHooks hooks(failAt);
    {
      array<int> a;
      std::vector<int> expected;
      for (int i = 0; i < 50; ++i) {
        // Only accepted values enter the expected list, so a push that failed but still changed
        // the array shows up in the next comparison.
        if (a.push_back(i)) expected.push_back(i);
        ASSERT_EQ(std::vector<int>(a.begin(), a.end()), expected);
      }

      array<String> names;
      for (int i = 0; i < 10; ++i) names.push_back(String(i % 2 ? "a long name on the heap" : "short"));
      // An empty string is accepted too, because the allocation that fails may be the one for the
      // text of a name.
      for (const String& n : names) ASSERT_TRUE(n == "short" || n == "a long name on the heap" || n.empty());

      hash<String, int, string_hash_functor<String>> table;
      int added = 0;
      for (int i = 0; i < 20; ++i) {
        char key[32];
        std::snprintf(key, sizeof(key), "member number %d", i);
        if (table.add(String(key), i)) ++added;
      }
      // An add that reports failure must not leave an entry behind, so the size can never exceed
      // the number of successes.
      ASSERT_LE(table.size(), added);

      String s("x");
      for (int i = 0; i < 20; ++i) {
        const String before(s);
        if (!s.append("more text ", 10)) {
          ASSERT_TRUE(s == before);
        }
      }
      membuf m;
      for (int i = 0; i < 600; ++i) {
        const int before = m.size();
        if (!m.append(static_cast<uint8_t>(i))) {
          ASSERT_EQ(m.size(), before);
        }
      }
      fixed_array<String> f;
      // The result is ignored on purpose; what counts is that the destructor copes with either
      // outcome.
      f.resize(4, nullptr);
    }
    EXPECT_EQ(CountingHooks::live(), 0);
  }
}

// Capacity grows in steps of 256, so 600 bytes end at 768. The stored values are the low byte of
// the index, for example 300 - 256 = 44 at index 300. A membuf made over existing text only
// borrows it, hence it refuses to append.
TEST(Membuf, GrowsBy256AndRefusesBadSizes) {
  membuf m;
  std::vector<int> capacities;
  for (int i = 0; i < 600; ++i) {
    ASSERT_TRUE(m.append(static_cast<uint8_t>(i)));
    if (capacities.empty() || capacities.back() != m.capacity()) capacities.push_back(m.capacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{256, 512, 768})) << "a full 256-byte buffer grows before the byte goes in";
  for (int i = 0; i < 600; ++i) ASSERT_EQ(m.data()[i], static_cast<uint8_t>(i));
  EXPECT_FALSE(m.reserve(-1));
  EXPECT_FALSE(m.reserve(INT32_MAX));
  EXPECT_EQ(m.size(), 600);
  const char text[] = "borrowed";
  membuf view(text, 8);
  EXPECT_FALSE(view.append('x'));
  EXPECT_EQ(view.size(), 8);
}

}  // namespace
}  // namespace flinta
