/*
 * Checks the player's object collector, and then what a player sets up, lists, caches and leaves
 * behind. A collection runs in a fixed order: startCollection takes a new stamp, markRoots begins
 * from what the player reaches, and advanceCollection works on until it is done or its deadline
 * has passed. The collector tests watch objects through weak pointers and compare heap sizes with
 * the one measured right after construction. The later tests build their own players, because
 * making and ending one is what they look at.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libs/flinta/player.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/system.h"
#include "libs/flinta/tests/as_test_support.h"

namespace flinta {
namespace {

using testing::RuntimeTest;

// A clock the test moves by hand.
uint64_t fakeNow = 0;
// Time stands still until a test writes fakeNow, so a deadline is passed or not by plain
// comparison: at 1000, a deadline of 999 has passed and one of 1000 has not.
uint64_t fakeClock() { return fakeNow; }

// The members are public because the heap-building lambdas of HeapShapes reach them through a
// Collector pointer.
class Collector : public RuntimeTest {
 public:
  void SetUp() override {
    RuntimeTest::SetUp();
    player = new Player(playerContext());
    // The player registers objects of its own, such as the global object, so the tests compare
    // with this count and not with 0.
    baseHeap = player->heapSize();
  }
  void TearDown() override {
    // The fake clock must not stay behind for whatever runs after this test.
    setTickSource(nullptr);
    player = nullptr;
    RuntimeTest::TearDown();
  }
  // The caller gets no reference. An object that nothing reaches stays on the heap until a sweep
  // takes it, so a raw pointer from here is good only while no collection has passed over the
  // object unreached.
  ASObject* make() { return new ASObject(player.get()); }
  static void link(ASObject* from, const char* name, ASObject* to) { from->setMember(StringI(name), ASValue(to)); }
  // One whole collection in a single call; without a deadline it ends in the idle state.
  void runCycle() {
    player->startCollection();
    player->markRoots();
    player->advanceCollection(Player::kNoDeadline);
  }
  smart_ptr<Player> player;
  int baseHeap = 0;
};

TEST_F(Collector, HeapShapes) {
  struct Shape {
    const char* why;
    // Builds the heap; objects to watch go into `watched`, objects the game holds into `held`.
    std::function<void(Collector*, std::vector<weak_ptr<ASObject>>*, std::vector<smart_ptr<ASObject>>*)> build;
    std::vector<bool> alive;  // per watched object after one cycle
    // What cyclesFound() must answer after the cycle: true where something unreached was found.
    bool cyclesFound;
  } shapes[] = {
      {"an unreachable pair goes within one cycle",
       [](Collector* t, auto* watched, auto*) {
         ASObject* a = t->make();
         ASObject* b = t->make();
         // Each object now holds the other, so neither reference count can fall to 0 by itself;
         // only the collector can free them.
         link(a, "other", b);
         link(b, "other", a);
         watched->push_back(a);
         watched->push_back(b);
       },
       {false, false}, true},
      {"a clique of four goes",
       [](Collector* t, auto* watched, auto*) {
         ASObject* nodes[4];
         for (ASObject*& n : nodes) n = t->make();
         for (ASObject* from : nodes) {
           // The target's address serves as the member name, which gives each of the four links of
           // an object its own name. The loop also links every object to itself, so
           // self-references are covered: 16 links in all.
           for (ASObject* to : nodes) link(from, std::to_string(reinterpret_cast<uintptr_t>(to)).c_str(), to);
         }
         for (ASObject* n : nodes) watched->push_back(n);
       },
       {false, false, false, false}, true},
      {"what the global object reaches stays",
       [](Collector* t, auto* watched, auto*) {
         ASObject* kept = t->make();
         ASObject* deeper = t->make();
         link(t->player->getGlobal(), "kept", kept);
         link(kept, "deeper", deeper);
         // A cycle among reached objects is no garbage, so this shape expects cyclesFound to be
         // false.
         link(deeper, "back", kept);
         watched->push_back(kept);
         watched->push_back(deeper);
       },
       {true, true}, false},
      {"an unreached object held from outside survives with cleared references",
       [](Collector* t, auto* watched, auto* held) {
         ASObject* outside = t->make();
         ASObject* inner = t->make();
         link(outside, "inner", inner);
         link(inner, "outside", outside);
         // This reference lies outside the heap, where marking does not see it. The object is
         // therefore treated as unreached but cannot be freed; it loses its members' references,
         // which lets inner go.
         held->push_back(outside);
         watched->push_back(outside);
         watched->push_back(inner);
       },
       {true, false}, true},
  };
  for (const Shape& shape : shapes) {
    std::vector<weak_ptr<ASObject>> watched;
    std::vector<smart_ptr<ASObject>> held;
    shape.build(this, &watched, &held);
    runCycle();
    ASSERT_EQ(watched.size(), shape.alive.size());
    for (size_t i = 0; i < watched.size(); ++i) EXPECT_EQ(watched[i].get() != nullptr, shape.alive[i]) << shape.why << " #" << i;
    EXPECT_EQ(player->cyclesFound(), shape.cyclesFound) << shape.why;
    EXPECT_EQ(player->collectionState(), Player::kIdle) << shape.why;
    // Only the last shape puts anything into held, so the checks may count on a member called
    // "inner". The member must still exist but be undefined, and the object must have left the
    // player's heap.
    for (smart_ptr<ASObject>& h : held) {
      ASValue inner;
      EXPECT_TRUE(h->getMember(StringI("inner"), &inner));
      EXPECT_TRUE(inner.isUndefined()) << shape.why;
      EXPECT_FALSE(player->isRegistered(h.get()));
    }
    // The third shape leaves two living objects under the global object. Cutting the link and
    // running another cycle gives the next shape a clean heap and makes the final size check
    // possible.
    player->getGlobal()->deleteMember(StringI("kept"));
    runCycle();
  }
  EXPECT_EQ(player->heapSize(), baseHeap);
}

TEST_F(Collector, ObjectMadeDuringACollectionSurvivesIt) {
  player->startCollection();
  player->markRoots();
  // Made after the marking and linked to nothing, so only the stamp it is born with can save it.
  // The next cycle has a newer stamp, and nothing renews this one.
  weak_ptr<ASObject> fresh = make();
  player->advanceCollection(Player::kNoDeadline);
  EXPECT_TRUE(fresh.get());
  EXPECT_TRUE(player->isRegistered(fresh.get()));
  runCycle();
  EXPECT_FALSE(fresh.get()) << "the next cycle takes it";
}

TEST_F(Collector, ClearingDropsReferencesOfReachedObjectsToTheDead) {
  // An object made during the collection is reached by stamp, yet refers to an unreached one.
  ASObject* dead = make();
  smart_ptr<ASObject> outside = dead;  // the game holds it, so the clearing phase runs
  player->startCollection();
  player->markRoots();
  // Made after the marking has begun from the roots, so dead is not found through it, although
  // fresh itself counts as reached.
  ASObject* fresh = make();
  link(fresh, "dead", dead);
  link(player->getGlobal(), "fresh", fresh);
  player->advanceCollection(Player::kNoDeadline);
  EXPECT_TRUE(player->cyclesFound());
  ASValue v;
  // The member has to be there still; only its value is cleared, so that a living object never
  // refers to a dead one.
  ASSERT_TRUE(fresh->getMember(StringI("dead"), &v));
  EXPECT_TRUE(v.isUndefined()) << "the clearing phase ran over reached objects";
}

TEST_F(Collector, MillionObjectChainIsMarkedWithoutADeepStack) {
  constexpr int kCount = 1000000;
  ASObject* head = make();
  link(player->getGlobal(), "head", head);
  ASObject* tail = head;
  // Starts at 1 because head is already the first of the million objects.
  for (int i = 1; i < kCount; ++i) {
    ASObject* next = make();
    link(tail, "next", next);
    tail = next;
  }
  // The far end of the chain: it is alive only if the marking went all the way down.
  weak_ptr<ASObject> last = tail;
  runCycle();
  EXPECT_EQ(player->heapSize(), baseHeap + kCount);
  EXPECT_TRUE(last.get());
  // Now the whole chain dies in one cycle, so freeing it must not recurse from object to object
  // either.
  player->getGlobal()->deleteMember(StringI("head"));
  runCycle();
  EXPECT_EQ(player->heapSize(), baseHeap);
  EXPECT_FALSE(last.get());
}

TEST_F(Collector, DeadlinePassedMidSweepEndsTheSliceAfterOneBatch) {
  // Has to be more than one batch, or the first slice would finish the sweep and the state below
  // would be idle.
  for (int i = 0; i < 3000; ++i) make();
  const int before = player->heapSize();
  fakeNow = 1000;
  setTickSource(fakeClock);
  player->startCollection();
  player->markRoots();
  // The deadline has passed before the slice begins, and still a full batch is swept. Each slice
  // thus makes progress, and a late frame cannot stall the collection for good.
  player->advanceCollection(999);
  EXPECT_EQ(player->collectionState(), Player::kSweeping);
  EXPECT_EQ(player->heapSize(), before - Player::kCollectionBatch) << "one batch of unreached entries";
  player->advanceCollection(1000);  // not passed: runs to the end
  EXPECT_EQ(player->collectionState(), Player::kIdle);
  EXPECT_EQ(player->heapSize(), baseHeap);
}

TEST_F(Collector, StartingACycleFinishesTheRunningOne) {
  for (int i = 0; i < 2000; ++i) make();
  fakeNow = 5;
  setTickSource(fakeClock);
  player->startCollection();
  player->markRoots();
  // At clock 5 a deadline of 0 has passed, so the slice stops early and leaves a running cycle
  // behind.
  player->advanceCollection(0);
  const int32_t stamp = player->collectionStamp();
  player->startCollection();
  // Finishing the old cycle uses up no stamp; only the new start adds 1.
  EXPECT_EQ(player->collectionStamp(), stamp + 1);
  EXPECT_EQ(player->heapSize(), baseHeap) << "the earlier cycle ran to its end";
}

TEST_F(Collector, FinalisationDetachesObjectsHeldOutside) {
  smart_ptr<ASObject> held = make();
  ASObject* partner = make();
  link(held.get(), "partner", partner);
  link(partner, "held", held.get());
  weak_ptr<ASObject> watchPartner = partner;
  // Ends the player while held and partner refer to each other. Partner has no other holder and
  // must go, while held lives on through the test's reference with its link cleared.
  player = nullptr;
  EXPECT_FALSE(watchPartner.get());
  EXPECT_EQ(held->getPlayer(), nullptr);
  ASValue v;
  EXPECT_TRUE(held->getMember(StringI("partner"), &v));
  EXPECT_TRUE(v.isUndefined());
  held->setMember(StringI("later"), ASValue(1.0));  // still usable without its player
  // With no player there is no running cycle to take a stamp from; the object gets the largest
  // value instead.
  held->markReachable();
  EXPECT_EQ(held->stamp(), INT32_MAX);
}

class PlayerSetUp : public RuntimeTest {};

TEST_F(PlayerSetUp, GlobalAndStageAfterConstruction) {
  smart_ptr<Player> player = new Player(playerContext());
  ASObject* global = player->getGlobal();
  ASValue version;
  ASSERT_TRUE(global->getMember(StringI("$version"), &version));
  EXPECT_STREQ(version.toCStr(), "flinta");
  EXPECT_EQ(version.kind(), ASValue::kSharedString);
  EXPECT_EQ(version.flags(), kNotEnumerated);
  // The global object carries the current stamp from the start, so it counts as reached before any
  // cycle has run.
  EXPECT_EQ(global->stamp(), player->collectionStamp());
  EXPECT_TRUE(player->isRegistered(global));

  ASObject* stage = player->getStage();
  EXPECT_TRUE(stage->is(kClassStage));
  array<ASValue> names;
  stage->enumerateMembers(&names);
  EXPECT_EQ(names.size(), 2) << "width and height are enumerable";
  ASValue width;
  ASSERT_TRUE(stage->getMemberByKey(ASValue("width"), &width));
  // Once a root is set, the stage answers from the root's frame size: the height below is 400 and
  // no stored value.
  EXPECT_EQ(width.toNumber(), 1.0) << "without a root the stored member answers";

  smart_ptr<Root> root = new Root();
  root->setFrameSizePixels(550, 400);
  player->setRoot(root.get());
  ASValue height;
  ASSERT_TRUE(stage->getMemberByKey(ASValue("height"), &height));
  EXPECT_EQ(height.toNumber(), 400.0);
  // Made after setRoot, so it is the first object the root counts; the earlier ones were made
  // without a root.
  smart_ptr<ASObject> counted = new ASObject(player.get());
  EXPECT_EQ(root->newObjectCount(), 1);
  // The test held the last reference: the player does not keep its root alive and answers null
  // once it is gone.
  root = nullptr;
  EXPECT_EQ(player->getRoot(), nullptr);
}

TEST_F(PlayerSetUp, ContextListsLivePlayers) {
  PlayerContext* context = playerContext();
  smart_ptr<Player> first = new Player(context);
  smart_ptr<Player> second = new Player(context);
  ASSERT_EQ(context->players().size(), 2);
  EXPECT_EQ(context->players()[0], first.get());
  EXPECT_EQ(context->players()[1], second.get());
  // The list does not keep players alive. A player takes itself out when it ends, and the one
  // behind it moves up to index 0.
  first = nullptr;
  ASSERT_EQ(context->players().size(), 1);
  EXPECT_EQ(context->players()[0], second.get());
  second = nullptr;
  EXPECT_EQ(context->players().size(), 0);
}

TEST_F(PlayerSetUp, LeakReportKeepsTheHoldersReference) {
  smart_ptr<Player> player = new Player(playerContext());
  smart_ptr<CharacterDef> held = new CharacterDef(player.get());
  // The cache takes a reference of its own, which makes two together with held; the report below
  // prints that count.
  ASSERT_TRUE(player->cacheDefinition("Menu.swf", held.get()));
  EXPECT_EQ(player->findCachedDefinition("MENU.SWF"), held.get()) << "file names ignore case";
  EXPECT_EQ(player->createMovie("menu.swf"), held.get()) << "the cache answers first";
  ::testing::internal::CaptureStdout();
  player = nullptr;
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The wording is matched to the letter, so a change to the printed text must be made here too.
  EXPECT_NE(out.find("memory leaks is found out: on exit MovieDefinitionSub ref_count > 1\n"), std::string::npos);
  EXPECT_NE(out.find("ref_count = 2"), std::string::npos) << out;
  EXPECT_EQ(held->refCount(), 1) << "only the cache's reference went";
  EXPECT_EQ(held->getPlayer(), nullptr);
}

TEST_F(PlayerSetUp, CacheSwitchAndMoviesWithoutHost) {
  smart_ptr<Player> player = new Player(playerContext());
  smart_ptr<CharacterDef> def = new CharacterDef(player.get());
  // The switch is static and holds for every player, so it is turned on again right after the
  // check.
  Player::setDefinitionsCacheEnabled(false);
  EXPECT_FALSE(player->cacheDefinition("a.swf", def.get()));
  Player::setDefinitionsCacheEnabled(true);
  setHostInterface(nullptr);
  host.lines.clear();
  // With no host there is nobody to open a file, and the answer is null; with the host back, a
  // file it does not have gives null as well.
  EXPECT_EQ(player->createMovie("a.swf"), nullptr);
  setHostInterface(&host);
  EXPECT_EQ(player->createMovie("a.swf"), nullptr);
  player->setWorkingFolder("/data/menus/");
  EXPECT_STREQ(player->getWorkingFolder().c_str(), "/data/menus/");
  // A null folder is taken as the empty string.
  player->setWorkingFolder(nullptr);
  EXPECT_STREQ(player->getWorkingFolder().c_str(), "");
}

TEST_F(PlayerSetUp, StringIdsAreInternedAndNumbered) {
  smart_ptr<Player> player = new Player(playerContext());
  AS3Engine& engine = player->as3Engine();
  const int a = engine.getStringId(String("name"), true);
  EXPECT_EQ(engine.getStringId(String("name"), true), a);
  // With false a new number is given although the name is known, yet both numbers lead to the same
  // string object.
  const int b = engine.getStringId(String("name"), false);
  EXPECT_NE(b, a);
  EXPECT_EQ(engine.stringById(a), engine.stringById(b));
  EXPECT_TRUE(engine.stringById(a)->isPermanent());
  // A number that was never given out answers null.
  EXPECT_EQ(engine.stringById(99), nullptr);
  EXPECT_NE(engine.getClass(String(""), String("Function"), true), nullptr) << "the core package is built";
}

}  // namespace
}  // namespace flinta
