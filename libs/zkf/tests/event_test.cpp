/*
 * Exercises the path of an event record from the calls that post it, through the manager's queue,
 * to the listeners that may consume it, and then looks up input device types and key codes. Posted
 * records are popped again and compared byte by byte with records built by hand, so the event
 * clock is replaced by a fixed one where the time stamp is part of the comparison. The listener
 * tests use a recording listener that can consume events or remove listeners during delivery. Each
 * test makes its own manager, but the event clock and the log hook are shared by the process and
 * are put back when the fixture or the capture ends.
 */
#include "libs/zkf/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "libs/zkf/input.h"
#include "host/host_log.h"

namespace zkf {
namespace {

// Eight different bytes, so a time that is cut short, shifted or left at 0 changes the byte
// comparison.
constexpr uint64_t kFixedTime = 0x1122334455667788ull;
uint64_t FixedClock() { return kFixedTime; }

// The clock is set for the whole process, so TearDown takes it out again; otherwise later tests
// would go on with the fixed time.
class FixedClockTest : public ::testing::Test {
 protected:
  void SetUp() override { SetEventClock(&FixedClock); }
  void TearDown() override { SetEventClock(nullptr); }
};

// Collects the "[zkf] " lines logged while it lives.
class LogCapture {
 public:
  // The hook captures this, so the object must stay in place until its destructor has put the old
  // hook back. The lambda doesn't pass lines on to the old hook, and captures that overlap must
  // end in reverse order of their start.
  LogCapture() {
    old_ = kovo::host::SetLogHook([this](const char* line) { lines.push_back(line); });
  }
  ~LogCapture() { kovo::host::SetLogHook(old_); }
  // Counts lines that contain the text, not occurrences: a line that holds it twice adds 1.
  int Count(const std::string& part) const {
    int count = 0;
    for (const std::string& line : lines) count += line.find(part) != std::string::npos;
    return count;
  }
  std::vector<std::string> lines;

 private:
  kovo::host::LogHook old_;
};

// The bytes a touch record must hold once queued.
std::vector<uint8_t> ExpectedTouch(uint16_t type, InputDevice* device, int32_t index, uintptr_t identity,
                                   uint32_t position) {
  // Value-initialised, so that fields not set below enter the comparison as 0 and not as stack
  // remains.
  TouchEvent event{};
  event.type = type;
  event.flags = CoreEvent::kFlagQueued;
  event.device = device;
  event.timeMs = kFixedTime;
  event.index = index;
  event.identity = identity;
  event.position = position;
  CoreEvent::DataType record = MakeEvent(event);
  // The copy spans the full record and not just sizeof(TouchEvent), so stray bytes after the touch
  // data fail the comparison too.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
  return std::vector<uint8_t>(bytes, bytes + sizeof(record));
}

// Takes the full record, including the part behind the event's own data, so that two results
// compare equal only if their tails match as well.
std::vector<uint8_t> Bytes(const CoreEvent::DataType& record) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
  return std::vector<uint8_t>(bytes, bytes + sizeof(record));
}

// Puts y in the upper and x in the lower 16 bits: Pack(460, 10) is 10 * 65536 + 460 = 655820. An x
// above 65535 would spill into y.
uint32_t Pack(uint32_t x, uint32_t y) { return y << 16 | x; }

using TouchTest = FixedClockTest;

TEST_F(TouchTest, PostingCallsGiveQueuedBytes) {
  struct Case {
    const char* why;
    float x, y;
    uint32_t flags;
    TouchSpace space;
    uint32_t expected;
  };
  // The values are the scale, the orientation mask and the width W and height H of the view.
  const TouchSpace portrait{1.0f, 0, 320, 480};
  // W and H are in scaled units, because the scale is applied before the rotation. With scale 2
  // and mask 8 in a 640 x 960 view, (10, 20) becomes (20, 40) and then (960 - 40, 20) = (920, 20).
  // Clamping comes last: y = 500 with H = 480 gives x = -20, which is stored as 0.
  const Case cases[] = {
      {"mask 8 rotates to (H - y, x)", 10, 20, kTouchConvert, {1.0f, 8, 320, 480}, Pack(460, 10)},
      {"mask 4 rotates to (y, W - x)", 10, 20, kTouchConvert, {1.0f, 4, 320, 480}, Pack(20, 310)},
      {"mask 2 rotates to (W - x, H - y)", 10, 20, kTouchConvert, {1.0f, 2, 320, 480}, Pack(310, 460)},
      {"mask 0 keeps the point", 10, 20, kTouchConvert, portrait, Pack(10, 20)},
      {"mask 1 keeps the point", 10, 20, kTouchConvert, {1.0f, 1, 320, 480}, Pack(10, 20)},
      {"no conversion asked: no scale, no rotation", 10, 20, 0, {2.0f, 8, 320, 480}, Pack(10, 20)},
      {"scale first, then rotation", 10, 20, kTouchConvert, {2.0f, 8, 640, 960}, Pack(920, 20)},
      {"a view controller rotates itself: scale only", 10, 20, kTouchConvert | kTouchInController,
       {2.0f, 8, 640, 960}, Pack(20, 40)},
      {"below the view clamps to 0", 10, 500, kTouchConvert, {1.0f, 8, 320, 480}, Pack(0, 10)},
      {"negative point clamps to 0", -5, -7, 0, portrait, Pack(0, 0)},
      {"huge point clamps to 65535", 70000, 1e9f, 0, portrait, Pack(65535, 65535)},
  };
  InputManager input;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EventManager manager;
    // The manager is new for each case, so the record popped below can only come from this call.
    ASSERT_TRUE(PostTouchEvent(manager, input.GetTouchScreens(), 0, kEventTouchMoved, 3, 0xABCD, c.x,
                               c.y, c.flags, c.space));
    CoreEvent::DataType queued;
    ASSERT_TRUE(manager.PopEvent(&queued));
    EXPECT_EQ(Bytes(queued),
              ExpectedTouch(kEventTouchMoved, input.GetTouchScreens().At(0), 3, 0xABCD, c.expected));
    // A second pop must find nothing: one call posts exactly one record.
    EXPECT_FALSE(manager.PopEvent(&queued));
  }
}

TEST_F(TouchTest, DeviceIndexPastTheCountPostsNothingAndReportsOnce) {
  LogCapture log;
  InputManager input;
  EventManager manager;
  EXPECT_FALSE(PostTouchEvent(manager, input.GetTouchScreens(), 1, kEventTouchBegan, 0, 0, 1, 1, 0, {}));
  EXPECT_EQ(manager.GetQueuedCount(), 0u);
  // At(0) is a device and At(1) is null, so there is one touch screen and index 1 is the first
  // invalid one.
  EXPECT_EQ(input.GetTouchScreens().At(1), nullptr);
  EXPECT_EQ(input.GetTouchScreens().At(7), nullptr);
  // Three lookups past the count may log one line at most. None is accepted as well, so the test
  // doesn't depend on whether the report was already made before this capture began.
  EXPECT_LE(log.Count("idx >= mNum"), 1);
  EXPECT_NE(input.GetTouchScreens().At(0), nullptr);
}

TEST_F(TouchTest, AccelerometerAndOtherRecordsKeepOnlyTheirBytes) {
  EventManager manager;
  InputManager input;
  ASSERT_TRUE(PostAccelerometerEvent(manager, &input.GetAccelerometer(), 0.5f, -1.0f, 0.25f));
  CoreEvent::DataType queued;
  ASSERT_TRUE(manager.PopEvent(&queued));
  AccelerometerEvent expected{};
  expected.type = kEventAccelerometer;
  expected.flags = CoreEvent::kFlagQueued;
  expected.device = &input.GetAccelerometer();
  expected.timeMs = kFixedTime;
  expected.x = 0.5f;
  expected.y = -1.0f;
  expected.z = 0.25f;
  EXPECT_EQ(Bytes(queued), Bytes(MakeEvent(expected)));

  // Bytes past a type's registered size are not copied.
  CoreEvent::DataType life{};
  // The filler makes copied bytes visible; type and flags are set again afterwards because posting
  // needs a registered type.
  std::memset(&life, 0xEE, sizeof(life));
  life.type = kEventLifeCycle;
  life.flags = 0;
  ASSERT_TRUE(manager.PostEvent(life));
  // The pop reuses a record that still holds the accelerometer event, so the zero check below also
  // proves that the old tail is overwritten.
  ASSERT_TRUE(manager.PopEvent(&queued));
  EXPECT_EQ(queued.flags, CoreEvent::kFlagQueued);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&queued);
  for (size_t i = sizeof(LifeCycleEvent); i < sizeof(queued); ++i) ASSERT_EQ(bytes[i], 0) << i;
  // Byte 4 lies within the registered size, so here the filler must come through; without this
  // check a post that copied no data would pass.
  EXPECT_EQ(bytes[4], 0xEE);
}

TEST(ZkfEventManager, FrameworkTypesAreRegisteredWithTheirSizes) {
  EventManager manager;
  // Indexes must differ in pairs, since a listener's mask tells types apart by index. Sizes must
  // lie between 5 and 128 bytes.
  const uint32_t types[] = {100, 101, 102, 204, 214, 216, 217, 218};
  std::vector<uint32_t> indexes;
  for (uint32_t type : types) {
    const EventManager::TypeInfo* info = manager.FindType(type);
    ASSERT_NE(info, nullptr) << type;
    EXPECT_GT(info->size, 4u) << type;
    EXPECT_LE(info->size, 128u) << type;
    for (uint32_t seen : indexes) EXPECT_NE(seen, info->index) << type;
    indexes.push_back(info->index);
  }
  EXPECT_EQ(manager.FindType(216)->size, sizeof(TouchEvent));
}

// Posting 999 twice logs one line, and 998 still gets a line of its own, so the manager remembers
// reported types one by one. Refused events never enter the queue.
TEST(ZkfEventManager, UnregisteredTypeIsRefusedAndLoggedOncePerType) {
  LogCapture log;
  EventManager manager;
  CoreEvent::DataType event{};
  event.type = 999;
  EXPECT_FALSE(manager.PostEvent(event));
  EXPECT_FALSE(manager.PostEvent(event));
  event.type = 998;
  EXPECT_FALSE(manager.PostEvent(event));
  EXPECT_EQ(manager.GetQueuedCount(), 0u);
  EXPECT_EQ(log.Count("[zkf] EventManager::PostEvent: event type 999"), 1);
  EXPECT_EQ(log.Count("[zkf] EventManager::PostEvent: event type 998"), 1);
  // Registered by the host, the type posts.
  manager.RegisterType(999, "Custom", 8);
  // The record still holds 998, which stays unregistered, so the type has to be set back before
  // this post.
  event.type = 999;
  EXPECT_TRUE(manager.PostEvent(event));
}

// With a limit of 3, posting codes 1 to 5 drops 1 and 2 and leaves 3, 4 and 5. A post that pushes
// out an old event still returns true, so only GetDroppedCount shows the loss.
TEST(ZkfEventManager, FullQueueDropsTheOldestAndCountsThem) {
  EventManager manager;
  manager.SetQueueLimit(3);
  for (int32_t code = 1; code <= 5; ++code) {
    ASSERT_TRUE(manager.PostEvent(MakeEvent(LifeCycleEvent{kEventLifeCycle, 0, code})));
  }
  EXPECT_EQ(manager.GetQueuedCount(), 3u);
  EXPECT_EQ(manager.GetDroppedCount(), 2u);
  CoreEvent::DataType event;
  ASSERT_TRUE(manager.PopEvent(&event));
  LifeCycleEvent first;
  // Copied out with memcpy, because reading the generic record through a pointer to another struct
  // type would break the aliasing rules.
  std::memcpy(&first, &event, sizeof(first));
  EXPECT_EQ(first.code, 3);
}

// Answers and records the events it sees; can remove a listener from inside its handler.
class Recorder : public EventListener {
 public:
  explicit Recorder(bool consume = false) : consume_(consume) {}
  // The event is recorded before the removal, so a listener that removes itself still shows the
  // event that triggered it. The removal is repeated at each later event for as long as removeFrom
  // is set.
  bool OnEvent(CoreEvent::DataType& event) override {
    seen.push_back(event.type);
    if (removeFrom != nullptr) removeFrom->RemoveListener(toRemove);
    return consume_;
  }
  std::vector<uint16_t> seen;
  EventManager* removeFrom = nullptr;
  EventListener* toRemove = nullptr;

 private:
  bool consume_;
};

// The payload is all zero; the tests that use this look at the type alone.
CoreEvent::DataType OfType(uint16_t type) {
  CoreEvent::DataType event{};
  event.type = type;
  return event;
}

TEST(ZkfEventManager, ListenerMasksChooseTheTypes) {
  EventManager manager;
  EXPECT_FALSE(manager.SendEvent(OfType(101)));  // no listeners
  Recorder all, lifeOnly, touchOnly, disabled;
  // A disabled listener stays in the list and counts towards the 4 below, but is passed over in
  // delivery.
  disabled.SetEnabled(false);
  manager.AddListener(&all);
  manager.AddListener(&lifeOnly, {101});
  manager.AddListener(&touchOnly, {216, 217});
  manager.AddListener(&disabled);
  EXPECT_EQ(manager.GetListenerCount(), 4u);
  // Nobody consumes, so SendEvent returns false even though events were delivered. Types 5000 and
  // 5001 were never registered: sending takes them, while posting would refuse them.
  for (uint16_t type : {101, 216, 100, 5000, 5001}) EXPECT_FALSE(manager.SendEvent(OfType(type)));
  EXPECT_EQ(all.seen, (std::vector<uint16_t>{101, 216, 100, 5000, 5001}));
  EXPECT_EQ(lifeOnly.seen, (std::vector<uint16_t>{101}));
  EXPECT_EQ(touchOnly.seen, (std::vector<uint16_t>{216}));
  EXPECT_TRUE(disabled.seen.empty());
  // New types met by sending get their own index, never a framework type's.
  EXPECT_NE(manager.FindType(5000)->index, manager.FindType(100)->index);
  EXPECT_NE(manager.FindType(5000)->index, manager.FindType(5001)->index);
}

// Type 100 has index 0. If an unknown type were given index 0 by default, 7777 would match the
// mask for 100 and reach this listener.
TEST(ZkfEventManager, TypeFirstMetBySendingIsNotDeliveredToAnIndexZeroMask) {
  EventManager manager;
  Recorder orientationOnly;
  manager.AddListener(&orientationOnly, {100});
  ASSERT_EQ(manager.FindType(100)->index, 0u);
  manager.SendEvent(OfType(7777));
  EXPECT_TRUE(orientationOnly.seen.empty());
}

// Listeners are asked in the order they were added; the first that returns true ends the walk and
// makes SendEvent return true.
TEST(ZkfEventManager, FirstConsumerEndsTheDelivery) {
  EventManager manager;
  Recorder first(true), second;
  manager.AddListener(&first);
  manager.AddListener(&second);
  EXPECT_TRUE(manager.SendEvent(OfType(101)));
  EXPECT_EQ(first.seen.size(), 1u);
  EXPECT_TRUE(second.seen.empty());
}

TEST(ZkfEventManager, HandlerRemovingItselfOrTheNextKeepsTheWalk) {
  EventManager manager;
  Recorder self, next, last;
  manager.AddListener(&self);
  manager.AddListener(&next);
  manager.AddListener(&last);
  self.removeFrom = &manager;
  self.toRemove = &self;
  // The first listener leaves the list while the walk stands on it. A walk that simply stepped on
  // by position would then skip the second one.
  manager.SendEvent(OfType(101));
  EXPECT_EQ(self.seen.size(), 1u);
  EXPECT_EQ(next.seen.size(), 1u);
  EXPECT_EQ(last.seen.size(), 1u);
  EXPECT_EQ(manager.GetListenerCount(), 2u);

  next.removeFrom = &manager;
  next.toRemove = &last;
  // Now the second listener removes the third before its turn, so the third stays at 1 event and
  // must not be called through a stale entry.
  manager.SendEvent(OfType(101));
  EXPECT_EQ(next.seen.size(), 2u);
  EXPECT_EQ(last.seen.size(), 1u);  // removed before its turn
  EXPECT_EQ(manager.GetListenerCount(), 1u);
}

TEST(ZkfEventManager, DispatchDrainsTheQueueToListeners) {
  EventManager manager;
  Recorder all;
  manager.AddListener(&all);
  manager.PostEvent(OfType(101));
  manager.PostEvent(OfType(100));
  // The return value is the number of events taken from the queue, and the listeners get them in
  // the order they were posted.
  EXPECT_EQ(manager.DispatchQueued(), 2u);
  EXPECT_EQ(all.seen, (std::vector<uint16_t>{101, 100}));
  EXPECT_EQ(manager.GetQueuedCount(), 0u);
}

TEST(ZkfEventManager, FourPostingThreadsWhileTheMainThreadDrains) {
  EventManager manager;
  // 1048576 places are far more than the 20000 events posted, so the queue limit can't drop any
  // and the final counts are exact.
  manager.SetQueueLimit(1u << 20);
  constexpr int kPerThread = 5000;
  std::atomic<int> done{0};
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // The code carries both thread and sequence number: thread 2 with i = 7 posts 10007, and
        // 10007 / 5000 = 2 and 10007 % 5000 = 7 give them back.
        manager.PostEvent(MakeEvent(LifeCycleEvent{kEventLifeCycle, 0, t * kPerThread + i}));
      }
      // Counted after the thread's last post, so done == 4 means that nothing more will arrive.
      done.fetch_add(1);
    });
  }
  std::vector<int> perThreadNext(4, 0);
  int received = 0;
  CoreEvent::DataType event;
  // done is read before the queue count. In the other order, a last post between the two reads
  // could be left in the queue.
  while (done.load() < 4 || manager.GetQueuedCount() > 0) {
    // An empty queue is normal while the posters are still running, so the loop just tries again.
    if (!manager.PopEvent(&event)) continue;
    LifeCycleEvent life;
    std::memcpy(&life, &event, sizeof(life));
    int thread = life.code / kPerThread;
    ASSERT_EQ(life.code % kPerThread, perThreadNext[thread]);  // each thread's order is kept
    ++perThreadNext[thread];
    ++received;
  }
  for (std::thread& poster : posters) poster.join();
  EXPECT_EQ(received, 4 * kPerThread);
  EXPECT_EQ(manager.GetDroppedCount(), 0u);
}

TEST(ZkfInput, DeviceTypeTree) {
  struct Case {
    const char* type;
    const char* base;
    bool kind;
  };
  // The rows give the chain WiiNunchuk, WiiExtension, Gamepad, InputDevice. Kinship covers all
  // ancestors and the type itself, but not the way down: a Gamepad is no WiiExtension.
  const Case cases[] = {
      {"Keyboard", "InputDevice", true},   {"WiiNunchuk", "WiiExtension", true},
      {"WiiNunchuk", "Gamepad", true},     {"WiiNunchuk", "InputDevice", true},
      {"SdlController", "Gamepad", true},  {"Mouse", "Gamepad", false},
      {"Gamepad", "WiiExtension", false},  {"InputDevice", "InputDevice", true},
  };
  for (const Case& c : cases) {
    const InputDeviceType* type = FindInputDeviceType(c.type);
    ASSERT_NE(type, nullptr) << c.type;
    // The tag is compared as four raw bytes, without a terminating zero.
    EXPECT_EQ(std::memcmp(type->tag, "ittr", 4), 0);
    EXPECT_EQ(IsInputDeviceKind(type, FindInputDeviceType(c.base)), c.kind) << c.type << " " << c.base;
  }
  EXPECT_EQ(FindInputDeviceType("Joystick"), nullptr);
  // InputDevice is the root of the tree, where a climb through the parents ends.
  EXPECT_EQ(FindInputDeviceType("InputDevice")->parent, nullptr);
}

// A key code is the character minus 0x20, from 0 for the space to 94 for '~'; 'A' gives 33.
// Characters outside that range give -1.
TEST(ZkfInput, KeyTableLookup) {
  EXPECT_EQ(FindKeyCode(' '), 0);
  EXPECT_EQ(FindKeyCode('A'), 'A' - 0x20);
  EXPECT_EQ(FindKeyCode('~'), 0x7E - 0x20);
  EXPECT_EQ(FindKeyCode(0), -1);
  EXPECT_EQ(FindKeyCode(0x7F), -1);
  EXPECT_EQ(FindKeyCode(0x1F600), -1);
}

}  // namespace
}  // namespace zkf
