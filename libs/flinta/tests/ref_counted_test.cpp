/*
 * Checks the reference counts of objects, their weak pointers and the raw buffer functions from
 * outside, by counting what is destroyed and what is still allocated. Probe and SelfReader add to
 * g_destroyed when they die, and CountingHooks::live() tells how many blocks allocated under the
 * hooks remain. The hooks are therefore set up before a test makes its objects, and the pointers
 * are let go before the final count. A test that reads g_destroyed sets it to zero first, because
 * the counter is shared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "libs/flinta/membuf.h"
#include "libs/flinta/ref_counted.h"
#include "libs/flinta/tests/test_support.h"

namespace flinta {
namespace {

using testing::CountingHooks;

int g_destroyed = 0;

struct Probe : RefCounted {
  ~Probe() override { ++g_destroyed; }
};

// Reads itself through a weak pointer while dying, as a child reading its owner would.
struct SelfReader : RefCounted {
  weak_ptr<SelfReader> self;
  SelfReader* readDuringDestruction = reinterpret_cast<SelfReader*>(1);
  // Points outside the object, so that the result can still be read once the object is gone.
  SelfReader** report = nullptr;
  ~SelfReader() override {
    ++g_destroyed;
    *report = self.get();
    // A strong reference taken and dropped on the dying object must not destroy it again.
    smart_ptr<SelfReader> again(this);
    again = nullptr;
    // A weak pointer made this late must read null too; otherwise the address of the dying object
    // overwrites what was reported above and the test sees it.
    weak_ptr<SelfReader> late(this);
    if (late.get() != nullptr) *report = this;
  }
};

TEST(ReallocBuffer, KeepsTheSmallerOfTheTwoSizes) {
  const struct {
    const char* why;
    size_t oldSize, newSize;
  } cases[] = {{"smaller keeps the first new-size bytes", 16, 5}, {"larger keeps all old bytes", 8, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto* old = static_cast<uint8_t*>(allocBuffer(c.oldSize));
    // The bytes count from 1, so a zeroed or shifted copy differs from what is expected.
    for (size_t i = 0; i < c.oldSize; ++i) old[i] = static_cast<uint8_t>(i + 1);
    // The new size comes before the old one. After success only the new block is freed here: the
    // old one has been given up to the call.
    auto* fresh = static_cast<uint8_t*>(reallocBuffer(old, c.newSize, c.oldSize));
    ASSERT_NE(fresh, nullptr);
    for (size_t i = 0; i < std::min(c.oldSize, c.newSize); ++i) EXPECT_EQ(fresh[i], i + 1);
    freeMemory(fresh);
  }
}

TEST(ReallocBuffer, FailureKeepsTheOldBlock) {
  auto* old = static_cast<uint8_t*>(allocBuffer(4));
  // Four bytes include the closing zero of "abc", which the string comparison below needs.
  std::memcpy(old, "abc", 4);
  {
    // The hooks cover the reallocation alone: the old block was allocated before them and is freed
    // after they are gone.
    CountingHooks hooks(1);
    EXPECT_EQ(reallocBuffer(old, 64, 4), nullptr);
  }
  EXPECT_STREQ(reinterpret_cast<char*>(old), "abc");
  freeMemory(old);
  EXPECT_EQ(allocBuffer(size_t{1} << 40), nullptr) << "sizes above the block cap never reach the hook";
}

// One table of reference sequences: each step acts on one object, then the counts and the life of
// the object and its proxy are checked.
TEST(RefCounted, SequencesGiveTheseCountsAndLives) {
  enum Step { kStrong, kDropStrong, kWeak, kWeakNull, kSetRefSame, kCopyStrong, kDropCopy };
  const struct {
    const char* why;
    std::vector<Step> steps;
    int refCount;       // of the object, when alive
    // Includes the object's own hold on its proxy: kStrong, kWeak gives 2, one for the object and
    // one for the weak pointer, and either of them letting go leaves 1.
    int proxyCount;     // 0: no proxy made
    bool alive;
    bool weakReadsNull;
  } cases[] = {
      {"fresh object held once", {kStrong}, 1, 0, true, true},
      {"set_ref with the held pointer changes nothing", {kStrong, kSetRefSame}, 1, 0, true, true},
      {"copy adds a reference", {kStrong, kCopyStrong}, 2, 0, true, true},
      {"first weak pointer makes the proxy and holds it", {kStrong, kWeak}, 1, 2, true, false},
      {"null assigned to a weak pointer releases the proxy", {kStrong, kWeak, kWeakNull}, 1, 1, true, true},
      {"destroyed object reads null; proxy kept by the weak pointer", {kStrong, kWeak, kDropStrong}, 0, 1, false, true},
      {"copy dropped again", {kStrong, kCopyStrong, kDropCopy}, 1, 0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    g_destroyed = 0;
    CountingHooks hooks;
    // Nothing owns the object until kStrong runs, so every row begins with that step.
    auto* object = new Probe;
    smart_ptr<Probe> strong, copy;
    weak_ptr<Probe> weak;
    for (Step step : c.steps) {
      switch (step) {
        case kStrong: strong = object; break;
        case kDropStrong: strong = nullptr; break;
        case kWeak: weak = object; break;
        case kWeakNull: weak = nullptr; break;
        case kSetRefSame: strong.set_ref(object); break;
        case kCopyStrong: copy = strong; break;
        case kDropCopy: copy = nullptr; break;
      }
    }
    EXPECT_EQ(g_destroyed == 0, c.alive);
    // After kDropStrong without a copy this pointer dangles, so the counts are read only in rows
    // that expect the object alive.
    if (c.alive) {
      EXPECT_EQ(object->refCount(), c.refCount);
      EXPECT_EQ(object->hasWeakProxy(), c.proxyCount > 0);
      if (c.proxyCount > 0) {
        EXPECT_EQ(object->getWeakProxy()->refCount(), c.proxyCount);
      }
    }
    EXPECT_EQ(weak.get() == nullptr, c.weakReadsNull);
    strong = nullptr;
    copy = nullptr;
    weak = nullptr;
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(CountingHooks::live(), 0) << "object and proxy freed exactly once";
  }
}

TEST(WeakPtr, ProxyIsFreedWhenTheLastWeakPointerLetsGo) {
  CountingHooks hooks;
  smart_ptr<Probe> strong(new Probe);
  auto first = std::make_unique<weak_ptr<Probe>>(strong);
  auto second = std::make_unique<weak_ptr<Probe>>(*first);
  // The probe and its proxy. The two weak pointers themselves, made by make_unique, are not
  // counted.
  EXPECT_EQ(CountingHooks::live(), 2);
  strong = nullptr;
  EXPECT_EQ(CountingHooks::live(), 1) << "the proxy outlives the object";
  EXPECT_EQ(first->get(), nullptr);
  first.reset();
  EXPECT_EQ(CountingHooks::live(), 1);
  second.reset();
  EXPECT_EQ(CountingHooks::live(), 0);
}

TEST(WeakPtr, ObjectReadThroughAWeakPointerDuringItsOwnDestruction) {
  g_destroyed = 0;
  CountingHooks hooks;
  // Starts non-null, so a null afterwards proves that the destructor wrote it.
  SelfReader* seen = reinterpret_cast<SelfReader*>(1);
  {
    auto* object = new SelfReader;
    object->report = &seen;
    smart_ptr<SelfReader> strong(object);
    object->self = object;
  }
  EXPECT_EQ(g_destroyed, 1) << "destroyed once";
  EXPECT_EQ(seen, nullptr) << "reads null while dying";
  EXPECT_EQ(CountingHooks::live(), 0) << "freed once, proxy too";
}

TEST(WeakPtr, FortyThousandWeakPointersOnOneObject) {
  CountingHooks hooks;
  smart_ptr<Probe> strong(new Probe);
  {
    std::vector<weak_ptr<Probe>> weak(40000, weak_ptr<Probe>(strong));
    // 40000 copies plus the object's own hold; the temporary they were copied from is already
    // gone.
    EXPECT_EQ(strong->getWeakProxy()->refCount(), 40001);
    strong = nullptr;
    EXPECT_EQ(CountingHooks::live(), 1) << "object gone, proxy kept";
    for (const auto& w : weak) ASSERT_EQ(w.get(), nullptr);
    EXPECT_EQ(CountingHooks::live(), 0) << "the last read let go of the proxy";
  }
  EXPECT_EQ(CountingHooks::live(), 0);
}

TEST(SmartPtrCountedBuffer, SharesOneBufferAndCopiesItsIntegers) {
  CountingHooks hooks;
  {
    smart_ptr_counted_buffer a = smart_ptr_counted_buffer::create();
    EXPECT_EQ(a.first, -1);
    EXPECT_EQ(a.second, 0);
    EXPECT_EQ(a->refCount, 1);
    a->bytes.append('x');
    a->side.push_back(7);
    a.first = 12;
    a.second = 34;
    // The two integers live in the pointer, not in the buffer, so the copy has to carry them over.
    smart_ptr_counted_buffer b(a);
    EXPECT_EQ(a->refCount, 2);
    EXPECT_EQ(b.get(), a.get());
    EXPECT_EQ(b.first, 12);
    EXPECT_EQ(b.second, 34);
    b.set_ref(b.get());
    EXPECT_EQ(a->refCount, 2) << "the held buffer again changes nothing";
    a.set_ref(nullptr);
    EXPECT_EQ(b->refCount, 1);
  }
  EXPECT_EQ(CountingHooks::live(), 0) << "buffer, bytes and side array freed with the last reference";
}

}  // namespace
}  // namespace flinta
