// The engine facade's accessor, its silent stand-in and the reference counting of handles.
#include <gtest/gtest.h>

#include "libs/wux1.1/src/tests/fake_engine.h"
#include "libs/wux1.1/src/wux.h"

namespace wux {
namespace {

// Checks the two bases the engine's callers rest on: handles that count references, and the
// accessor that hands out one engine. The counter here only adds and subtracts and never deletes
// itself, so it can live on the stack and be read after its handles are gone. The second test
// calls the base facade directly and expects a harmless refusal from each call, then installs a
// fake engine and checks that releasing it destroys it once.
struct Counted : HandledObject {
  int refs = 0;
  void AddRef() override { ++refs; }
  void Release() override { --refs; }
};

TEST(WuxHandle, CopiesHoldReferencesAndCompareByIds) {
  Counted a, b;
  {
    DataHandle first(1, 0, &a);
    EXPECT_EQ(a.refs, 1);
    DataHandle copy = first;
    EXPECT_EQ(a.refs, 2);
    DataHandle other(2, 0, &b);
    copy = other;  // lets go of a, holds b
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 2);
    const DataHandle& same = copy;
    // Assigning a handle to itself through a reference must leave the count at 2. An assignment
    // that released first could drop the last reference of an object it is about to keep.
    copy = same;
    EXPECT_EQ(b.refs, 2);
    EXPECT_TRUE(copy == other);
    EXPECT_FALSE(copy == first);
    EXPECT_TRUE(DataHandle(1, 0, nullptr) == first);  // ids only
    copy = DataHandle();
    // One reference remains because `other` still holds b; only the emptied copy let go.
    EXPECT_EQ(b.refs, 1);
    EXPECT_FALSE(copy.IsValid());
    EXPECT_TRUE(copy == DataHandle());
  }
  // Leaving the block destroyed all the handles, so every AddRef has been paired with a Release.
  EXPECT_EQ(a.refs, 0);
  EXPECT_EQ(b.refs, 0);
  struct Case {
    int32_t low, high;
    bool valid;
  } cases[] = {{-1, -1, false}, {0, -1, true}, {-1, 0, true}, {5, 3, true}};
  for (const Case& c : cases) EXPECT_EQ(Handle(c.low, c.high, nullptr).IsValid(), c.valid) << c.low << " " << c.high;
}

TEST(WuxEngineAccess, OneFacadeUntilReleasedAndTheStandInRefusesEverything) {
  ASSERT_NE(GetWuxEngine(), nullptr);
  EXPECT_EQ(GetWuxEngine(), GetWuxEngine());
  WuxEngine::ReleaseEngine();
  // The facade's base is the stand-in; the accessor makes the engine's core.
  WuxEngine standIn;
  WuxEngine* engine = &standIn;
  engine->Initialize();
  SoundLoadParams load;
  load.streamParameter = "a.ogg";
  const DataHandle data = engine->LoadSound(load);
  EXPECT_FALSE(data.IsValid());
  const EmitterHandle voice = engine->CreateEmitterFor(data, EmitterParams());
  EXPECT_FALSE(voice.IsValid());
  EXPECT_TRUE(engine->IsDone(voice));
  EXPECT_FALSE(engine->IsPlaying(voice));
  // The refusals differ by query: lookups of an index answer -1, while the group of an invalid
  // voice is 0. A voice that doesn't exist also counts as done, so a caller waiting for it doesn't
  // wait forever.
  EXPECT_EQ(engine->GetDataSourceGroup(data), -1);
  EXPECT_EQ(engine->GetGroupIndex("music"), -1);
  EXPECT_EQ(engine->GetGroupOf(voice), 0);
  EXPECT_FALSE(engine->SetBusDSP("AUX1", nullptr));
  WuxEngine::ReleaseEngine();  // nothing left: nothing done

  testing::FakeEngineLog log;
  testing::FakeEngine::Install(&log);
  WuxEngine* fake = GetWuxEngine();
  // The cast to the base makes both sides the same pointer type, so the comparison is one of
  // object identity.
  EXPECT_EQ(fake, static_cast<WuxEngine*>(testing::FakeEngine::Current()));
  WuxEngine::ReleaseEngine();
  EXPECT_EQ(log.enginesDestroyed, 1);
  testing::FakeEngine::Uninstall();
}

}  // namespace
}  // namespace wux
