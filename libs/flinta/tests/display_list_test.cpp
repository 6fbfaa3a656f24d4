/*
 * Exercises a DisplayList by running operations on it and comparing text renderings of the result:
 * the children as "name@depth", the logged messages, the names of the characters that advanced, or
 * the calls a recording render handler received. The fixture hands out characters that it keeps
 * alive itself, so a test can still inspect one after the list has dropped it. Tables of lambdas
 * hold the cases; the advance tests give characters callbacks that change the list in the middle
 * of a walk, and the drawing tests run a frame through masks, filters and bitmap caches. Logs and
 * counters carry over between steps, so the tests clear them or compare differences.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/flinta/sprite.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/tests/display_test_support.h"

namespace flinta {
namespace {

using testing::DisplayTest;
using testing::RecordingRenderHandler;
using testing::TestContainer;

// The members are public because the table lambdas and MakeScriptedList reach them through a
// DisplayListTest reference, which protected access would not allow even inside a test body
// derived from this class.
class DisplayListTest : public DisplayTest {
 public:
  // The raw pointer stays valid as long as made holds its reference, also after the list has
  // removed or replaced the character. Several cases rely on this when they read the depth or
  // parent of a removed one.
  Character* make(const char* name, int id = -1) {
    smart_ptr<Character> c(new TestContainer(player.get(), nullptr, name, id));
    made.push_back(c);
    return c.get();
  }
  DisplayList& list() { return stage->list; }
  // Passes no matrix and a clip depth of 0, so the child is an ordinary one and not a mask layer.
  // Tests that need either call the list directly.
  void add(Character* c, int depth, bool replace = false) { list().add(c, depth, replace, nullptr, nullptr, nullptr, 0, 0); }
  // "name@depth" for every child, in list order.
  std::string order() {
    std::string out;
    for (int i = 0; i < list().size(); ++i) {
      Character* c = list().at(i);
      // The separator goes in front of every entry but the first, so an empty list gives an empty
      // string, which the cases that clear the list expect. An unnamed child shows as "-".
      if (!out.empty()) out += " ";
      out += std::string(c->getName().length() ? c->getName().c_str() : "-") + "@" + std::to_string(c->getDepth());
    }
    return out;
  }
  // Copies only the text of each logged line, in order. The expected messages must therefore match
  // completely, including the trailing newline.
  std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    for (auto& line : logHost().lines) lines.push_back(line.text);
    return lines;
  }
  // One reference per character, in creation order. Neither the list nor SetUp empties it; the
  // operation table clears it between cases.
  std::vector<smart_ptr<Character>> made;
};

// Refuses timeline moves.
class Pinned : public TestContainer {
 public:
  using TestContainer::TestContainer;
  // Only move() is affected: the character can still be added at depth 2, but its matrix keeps x
  // at 0 while its unpinned neighbour goes to 7.
  bool acceptsTimelineMove() override { return false; }
};

TEST_F(DisplayListTest, OperationSequences) {
  struct Case {
    const char* why;
    std::function<std::string(DisplayListTest&)> run;  // answers something the case checks beside the order
    std::string expectedOrder;
    // Booleans appear as "1" or "0" and matrix values with six decimals, since the answers are
    // built with std::to_string: an x offset of 7 reads "7.000000".
    std::string expectedAnswer;
    std::vector<std::string> expectedLog;
  };
  // Static storage serves two ends: the captureless lambdas can name it, and its address stays
  // valid for characters that share the matrix instead of copying it.
  static const Matrix kMoved = translation(7, 0);
  const Case cases[] = {
      {"adding at an occupied depth keeps both, the new one first",
       [](DisplayListTest& t) {
         t.add(t.make("a"), 5);
         // The newcomer goes in front of entries of equal depth, so b takes index 0 and a moves to
         // index 1.
         t.add(t.make("b"), 5);
         return std::string();
       },
       "b@5 a@5", "", {}},
      {"adding with replace removes the one at the depth",
       [](DisplayListTest& t) {
         Character* a = t.make("a");
         t.add(a, 5);
         t.add(t.make("b"), 5, true);
         // The replaced character has lost its place completely: depth back to 0 and no parent.
         // Reading it here is possible because made still refers to it.
         return std::to_string(a->getDepth()) + " " + std::to_string(a->getParent() == nullptr);
       },
       "b@5", "0 1", {}},
      {"replace at a free depth below an occupied one inherits that one's transform and keeps it",
       [](DisplayListTest& t) {
         Character* a = t.make("a");
         t.add(a, 10);
         a->setMatrix(translation(7, 0));
         Character* c = t.make("c");
         // Nothing sits at depth 5, so the next entry above, a at 10, supplies the transform. c
         // ends up with x = 7 in a matrix of its own, and a stays listed because its depth was not
         // the one asked for.
         t.list().replace(c, 5, nullptr, nullptr, nullptr, 0, 0);
         return std::to_string(c->getMatrix().m[0][2]) + " " + std::to_string(c->ownsMatrix());
       },
       "c@5 a@10", "7.000000 1", {}},
      {"replace shares a shared matrix of the old character",
       [](DisplayListTest& t) {
         Character* a = t.make("a");
         t.list().add(a, 4, false, nullptr, &kMoved, nullptr, 0, 0);
         Character* c = t.make("c");
         t.list().replace(c, 4, nullptr, nullptr, nullptr, 0, 0);
         // Compares addresses, not values, so an equal copy of the matrix would fail the case.
         return std::to_string(&c->getMatrix() == &kMoved);
       },
       "c@4", "1", {}},
      {"move on an empty list and on a free depth log",
       [](DisplayListTest& t) {
         t.list().move(3, nullptr, &kMoved, nullptr, 0, 0);
         t.add(t.make("a"), 5);
         t.list().move(3, nullptr, &kMoved, nullptr, 0, 0);
         // Depth 9 lies beyond the last entry, and this move logs nothing. Of the three moves only
         // the one on the empty list and the one at depth 3, below a, leave a message.
         t.list().move(9, nullptr, &kMoved, nullptr, 0, 0);
         return std::string();
       },
       "a@5", "",
       {"error: moveDisplayObject() -- no objects on display list\n",
        "error: moveDisplayObject() -- no object at depth 3\n"}},
      {"a character refusing timeline moves is not moved",
       [](DisplayListTest& t) {
         smart_ptr<Character> pinned(new Pinned(t.player.get(), nullptr, "p"));
         t.made.push_back(pinned);
         t.add(pinned.get(), 2);
         Character* a = t.make("a");
         t.add(a, 3);
         t.list().move(2, nullptr, &kMoved, nullptr, 0.5f, 0);
         t.list().move(3, nullptr, &kMoved, nullptr, 0.5f, 0);
         return std::to_string(pinned->getMatrix().m[0][2]) + " " + std::to_string(a->getMatrix().m[0][2]);
       },
       "p@2 a@3", "0.000000 7.000000", {}},
      {"remove by depth and id -1 takes the first at the depth; an unknown id logs",
       [](DisplayListTest& t) {
         t.add(t.make("a", 1), 5);
         t.add(t.make("b", 2), 5);
         t.add(t.make("c", 3), 6);
         // The list is b@5 a@5 c@6 here, so id -1 takes b, the first at depth 5. The call with id
         // 99 finds depth 6 occupied by another id and logs; the one at depth 7 finds nothing and
         // stays silent; the last matches c by id 3. Only a remains.
         t.list().remove(5, -1);
         t.list().remove(6, 99);
         t.list().remove(7, -1);
         t.list().remove(6, 3);
         return std::string();
       },
       "a@5", "", {"removeDisplayObject: no character at depth 6 with id 99\n"}},
      {"removal runs onKillFocus then onUnload and resets depth and parent",
       [](DisplayListTest& t) {
         Character* a = t.make("a");
         t.add(a, 5);
         t.list().remove(a);
         std::string events;
         // The number after the colon is the event: 21 for onKillFocus, 11 for onUnload, so the
         // string also fixes their order.
         for (auto& e : TestContainer::events()) events += e + " ";
         return events + std::to_string(a->getDepth()) + " " + std::to_string(a->getParent() == nullptr);
       },
       "", "a:21 a:11 0 1", {}},
      {"the list refuses its owner and the owner's ancestors",
       [](DisplayListTest& t) {
         TestContainer* inner = static_cast<TestContainer*>(t.make("inner"));
         t.add(inner, 1);
         // Three refusals follow, one log line each: the stage in its own list, the stage in the
         // list of its child, and inner in its own list. Accepting any of them would close a loop
         // in the parent chain, and code that climbs to a null parent would not end.
         t.add(t.stage.get(), 2);
         const bool refused = !inner->list.add(t.stage.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
         const bool refusedSelf = !inner->list.replace(inner, 1, nullptr, nullptr, nullptr, 0, 0);
         return std::to_string(refused) + std::to_string(refusedSelf) + " " + std::to_string(inner->list.size()) +
                " " + t.stage->getTarget().c_str();
       },
       "inner@1", "11 0 /",
       {"displayList: refusing to add '/' below itself\n", "displayList: refusing to add '/' below itself\n",
        "displayList: refusing to add '/inner' below itself\n"}},
      {"names are found ignoring case, the lowest depth first",
       [](DisplayListTest& t) {
         Character* low = t.make("Hero");
         t.add(low, 1);
         t.add(t.make("hero"), 2);
         t.add(t.make(nullptr), 3);
         Character* found = t.list().getCharacterByName(String("HERO"));
         // The exact search respects case, so "hero" skips Hero@1 and finds the second child,
         // while the search for "HERO" stops at the first.
         Character* exact = t.list().findByNameExact(String("hero"));
         return std::to_string(found == low) + std::to_string(exact == t.list().at(1)) +
                std::to_string(t.list().getCharacterByName(String("villain")) == nullptr);
       },
       "Hero@1 hero@2 -@3", "111", {}},
      {"the name index is rebuilt once per change, with an unnamed child",
       [](DisplayListTest& t) {
         t.add(t.make("a"), 1);
         t.add(t.make(nullptr), 2);
         for (int i = 0; i < 5; ++i) t.list().getCharacterByName(String("a"));
         // Five lookups after two additions cost one build. If the unnamed child made the index
         // look incomplete, each lookup would build it again and this would read 5.
         const int first = t.list().nameIndexBuilds();
         Character* b = t.make("b");
         t.add(b, 3);
         for (int i = 0; i < 5; ++i) t.list().getCharacterByName(String("b"));
         // Renaming a listed child has to invalidate the index too, or the next lookup would still
         // know it as "b". The builds add up to 3: one for the first names, one after adding b,
         // one after the rename.
         b->setName(String("renamed"));
         const bool renamedFound = t.list().getCharacterByName(String("renamed")) == b;
         return std::to_string(first) + " " + std::to_string(t.list().nameIndexBuilds()) + " " +
                std::to_string(renamedFound);
       },
       "a@1 -@2 renamed@3", "1 3 1", {}},
      {"swap exchanges places; changeDepth reinserts; an absent character is left alone",
       [](DisplayListTest& t) {
         Character* a = t.make("a");
         Character* b = t.make("b");
         t.add(a, 1);
         t.add(b, 2);
         // swap() exchanges the places in the list but leaves each character's depth number alone,
         // so the two setDepth calls are needed to make depth and position agree again.
         // changeDepth then moves a from 2 to 0, in front of b@1.
         t.list().swap(a, b);
         a->setDepth(2);
         b->setDepth(1);
         t.list().changeDepth(a, 0);
         // The stranger was never added. changeDepth must not insert it, so it does not show up in
         // the expected order.
         t.list().changeDepth(t.make("stranger"), 7);
         return std::string();
       },
       "a@0 b@1", "", {}},
      {"timeline removals keep the listed depths and script characters",
       [](DisplayListTest& t) {
         for (int depth = 1; depth <= 4; ++depth) {
           Character* c = t.make(("t" + std::to_string(depth)).c_str());
           // Depth 4 plays the script-made character. Of the removable depths 1, 2 and 3 only 2 is
           // in keep, so 1 and 3 go and 4 survives without being listed.
           c->setTimelineRemovable(depth != 4);
           t.add(c, depth);
         }
         array<int> keep;
         keep.push_back(2);
         t.list().removeTimelineCharacters(keep);
         return std::string();
       },
       "t2@2 t4@4", "", {}},
      {"removing all timeline characters keeps the script ones",
       [](DisplayListTest& t) {
         for (int depth = 1; depth <= 3; ++depth) {
           Character* c = t.make(("t" + std::to_string(depth)).c_str());
           c->setTimelineRemovable(depth != 2);
           t.add(c, depth);
         }
         t.list().removeAllTimelineCharacters();
         return std::string();
       },
       "t2@2", "", {}},
      {"clear removes everything, running the unload handlers in depth order",
       [](DisplayListTest& t) {
         // Added in the reverse of depth order on purpose: the events must start with a at depth
         // 1, which shows that clear follows the list and not the order of insertion.
         t.add(t.make("b"), 2);
         t.add(t.make("a"), 1);
         t.list().clear();
         std::string events;
         for (auto& e : TestContainer::events()) events += e + " ";
         return events;
       },
       "", "a:21 a:11 b:21 b:11 ", {}},
      {"dump prints the names with two more spaces of indentation",
       [](DisplayListTest& t) {
         t.add(t.make("a"), 1);
         t.add(t.make(nullptr), 2);
         String indent(">");
         ::testing::internal::CaptureStdout();
         // The indentation is passed by pointer and has to come back unchanged. The "[>]" at the
         // end of the answer shows that the two added spaces are gone again.
         t.list().dump(&indent);
         return ::testing::internal::GetCapturedStdout() + "[" + indent.c_str() + "]";
       },
       "a@1 -@2", ">  *** displaylist ***\n>  a\n>  <noname>\n[>]", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // gtest has already called SetUp once for the whole test, so each case first undoes that and
    // starts afresh; the TearDown gtest runs at the end matches the last SetUp. made is cleared
    // only afterwards, so the characters of the previous case are still referenced while its
    // fixture is taken down.
    TearDown();
    SetUp();
    made.clear();
    EXPECT_EQ(c.run(*this), c.expectedAnswer);
    EXPECT_EQ(order(), c.expectedOrder);
    EXPECT_EQ(logLines(), c.expectedLog);
  }
}

TEST_F(DisplayListTest, NextHighestDepth) {
  struct Case {
    std::vector<int> depths;
    int expected;
  };
  // The result is the highest used depth plus one, but at least 16384: depth 5 alone still gives
  // 16384, while 5 and 20000 give 20001. With 65535 taken there is no next depth and the answer is
  // -1.
  const Case cases[] = {{{}, 16384}, {{5}, 16384}, {{5, 20000}, 20001}, {{16384}, 16385}, {{65534}, 65535}, {{65535}, -1}};
  for (const Case& c : cases) {
    DisplayList free;
    std::vector<smart_ptr<Character>> keep;
    for (int depth : c.depths) {
      keep.push_back(smart_ptr<Character>(new TestContainer(player.get())));
      free.add(keep.back().get(), depth, false, nullptr, nullptr, nullptr, 0, 0);
    }
    EXPECT_EQ(free.getNextHighestDepth(), c.expected) << c.depths.size();
  }
}

// Removes a sibling when it advances.
class Remover : public TestContainer {
 public:
  using TestContainer::TestContainer;
  void advance(float seconds) override {
    TestContainer::advance(seconds);
    if (victim) owner->list.remove(victim);
    // Asks again after the base advance, from inside its own advance. The request has to outlast
    // the walk, which is why advanceAll returns true in the test.
    setNeedsAdvance(true);
  }
  TestContainer* owner = nullptr;
  Character* victim = nullptr;
};

TEST_F(DisplayListTest, AdvanceSurvivesCallbacksThatRemoveCharacters) {
  smart_ptr<Remover> remover(new Remover(player.get(), nullptr, "remover"));
  Character* victim = make("victim");
  Character* after = make("after");
  remover->owner = stage.get();
  remover->victim = victim;
  add(remover.get(), 1);
  add(victim, 2);
  add(after, 3);
  // The remover at depth 1 takes out depth 2 while the walk stands on it, so after slides down one
  // place. Its cleared flag shows that it was still reached, and the empty character stack shows
  // that every push during the walk was matched by a pop.
  EXPECT_TRUE(list().advanceAll(1.0f / 30)) << "the remover still asks";
  EXPECT_EQ(order(), "remover@1 after@3");
  EXPECT_FALSE(after->needsAdvance());
  EXPECT_EQ(player->characterStack().size(), 0);
  EXPECT_EQ(victim->getParent(), nullptr);
}

// Logs its name when it advances, then runs its callback.
class Scripted : public TestContainer {
 public:
  using TestContainer::TestContainer;
  void advance(float seconds) override {
    TestContainer::advance(seconds);
    *log += (log->empty() ? "" : " ") + std::string(getName().c_str());
    // Runs after the name is logged, so names added by a walk started from the script come after
    // this character's own.
    if (script) script();
  }
  std::string* log = nullptr;
  // May be empty. Scripts usually capture locals of a test by reference, while the character can
  // outlive them through made; the loops therefore reset the scripts before those locals go out of
  // scope.
  std::function<void()> script;
};

// Five scripted characters "a" to "e" logging into log, the first four on the list at depths 1-4,
// the first of them asking to advance when firstAsks.
std::vector<Scripted*> MakeScriptedList(DisplayListTest& t, std::string* log, bool firstAsks) {
  // The cases of one test share the stage's list, so whatever the previous case left there has to
  // go first.
  t.list().clear();
  std::vector<Scripted*> s;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    smart_ptr<Scripted> one(new Scripted(t.player.get(), nullptr, name));
    one->log = log;
    t.made.push_back(one);
    s.push_back(one.get());
  }
  for (int i = 0; i < 4; ++i) {
    t.add(s[i], i + 1);
    // A new character asks to advance from the start, so the flag is set explicitly for all four.
    // The fifth, e, stays off the list at index 4 and keeps asking.
    s[i]->setNeedsAdvance(firstAsks && i == 0);
  }
  return s;
}

// A walk visits the characters the list held when it began, each once and in order, and looks at
// a character's flag when it reaches it, whatever the callbacks before it did to the list or the
// flags.
TEST_F(DisplayListTest, AdvanceVisitsTheCharactersHeldAtTheStartWhateverCallbacksDo) {
  struct Case {
    const char* why;
    // Gets the characters a, b, c, d (depths 1 to 4; only a asks) and gives a its script.
    std::function<void(DisplayListTest&, std::vector<Scripted*>&)> arrange;
    std::string expectedLog;
    // The value advanceAll returns. A request for a character the walk has already passed does not
    // count, as in the row where b asks a: the flag is set, yet the result is false.
    bool expectedStillAsks;
    std::string expectedOrder;
  };
  const Case cases[] = {
      {"a flag set on a later character is seen in the same walk",
       [](DisplayListTest&, std::vector<Scripted*>& s) { s[0]->script = [&s] { s[2]->setNeedsAdvance(true); }; },
       "a c", false, "a@1 b@2 c@3 d@4"},
      {"a flag set on an earlier character waits for the next walk",
       [](DisplayListTest&, std::vector<Scripted*>& s) {
         s[1]->setNeedsAdvance(true);
         s[1]->script = [&s] { s[0]->setNeedsAdvance(true); };
       },
       "a b", false, "a@1 b@2 c@3 d@4"},
      {"a later character removed by a callback still advances",
       [](DisplayListTest& t, std::vector<Scripted*>& s) {
         s[2]->setNeedsAdvance(true);
         // c was already asking when it is removed. The walk must hold its own reference and go on
         // to c and then d, although the list ends without c.
         s[0]->script = [&t, &s] {
           t.list().remove(s[2]);
           s[3]->setNeedsAdvance(true);
         };
       },
       "a c d", false, "a@1 b@2 d@4"},
      {"a character added by a callback waits for the next walk, the ones after it still advance",
       [](DisplayListTest& t, std::vector<Scripted*>& s) {
         s[0]->script = [&t, &s] {
           // e lands in front of c at the same depth and pushes c and d one index further. A walk
           // by index over the live list would meet e; the expected "a d" leaves it out although
           // it asks.
           t.add(s[4], 3);
           s[3]->setNeedsAdvance(true);
         };
       },
       "a d", false, "a@1 b@2 e@3 c@3 d@4"},
      {"characters exchanged by a callback advance in the order the walk began with",
       [](DisplayListTest& t, std::vector<Scripted*>& s) {
         s[2]->setNeedsAdvance(true);
         s[3]->setNeedsAdvance(true);
         s[0]->script = [&t, &s] {
           // After the swap the list reads d before c, but the log must still say c before d.
           t.list().swap(s[2], s[3]);
           s[1]->setNeedsAdvance(true);
         };
       },
       "a b c d", false, "a@1 b@2 d@4 c@3"},
      {"a walk started by a callback advances the rest, which the outer walk then finds done",
       [](DisplayListTest& t, std::vector<Scripted*>& s) {
         s[2]->setNeedsAdvance(true);
         s[3]->setNeedsAdvance(true);
         // The nested walk meets a again while a is still advancing. That a is logged once means
         // its flag is already cleared when its script runs; otherwise the two would call each
         // other without end. The nested walk does c and d, and the outer one then finds their
         // flags down.
         s[0]->script = [&t] { t.list().advanceAll(1.0f / 30); };
       },
       "a c d", false, "a@1 b@2 c@3 d@4"},
      {"a list cleared by a callback: every character it held still advances",
       [](DisplayListTest& t, std::vector<Scripted*>& s) {
         s[1]->setNeedsAdvance(true);
         s[0]->script = [&t, &s] {
           t.list().clear();
           // d is asked only after it has left the list, and still advances, because the walk
           // reads the flag when it gets to d.
           s[3]->setNeedsAdvance(true);
         };
       },
       "a b d", false, ""},
  };
  for (const Case& c : cases) {
    std::string log;
    // Must stay alive until advanceAll returns, since the scripts index into this vector by
    // reference.
    std::vector<Scripted*> s = MakeScriptedList(*this, &log, true);
    c.arrange(*this, s);
    EXPECT_EQ(list().advanceAll(1.0f / 30), c.expectedStillAsks) << c.why;
    EXPECT_EQ(log, c.expectedLog) << c.why;
    EXPECT_EQ(order(), c.expectedOrder) << c.why;
    for (Scripted* each : s) each->script = nullptr;
  }
}

// A walk that leaves no character asking makes the next ones read no character, until one is
// asked to advance or the entries change: three walks, with something done between the first two,
// advance what asks as walking every time would.
TEST_F(DisplayListTest, AWalkThatLeavesNoneAskingSkipsTheNextUntilOneAsksOrTheEntriesChange) {
  struct Case {
    const char* why;
    // Before the first walk: a, b, c, d at depths 1 to 4, none asking.
    std::function<void(DisplayListTest&, std::vector<Scripted*>&)> arrange;
    // Between the first walk and the second; e is made (asking, as a new character does), not
    // placed.
    std::function<void(DisplayListTest&, std::vector<Scripted*>&)> between;
    std::vector<std::string> expectedLogs;
    // Counts the calls that really read the entries, nested ones included. Exchanging or removing
    // characters costs a walk even when nobody asks, so those rows expect 2 with three empty logs:
    // the first walk, and one after the change.
    int expectedWalks;
  };
  const auto nothing = [](DisplayListTest&, std::vector<Scripted*>&) {};
  const Case cases[] = {
      {"nothing asks: only the first walk reads the list", nothing, nothing, {"", "", ""}, 1},
      {"a character asked to advance", nothing,
       [](DisplayListTest&, std::vector<Scripted*>& s) { s[2]->setNeedsAdvance(true); }, {"", "c", ""}, 2},
      {"a character asked through its parent chain",
       [](DisplayListTest&, std::vector<Scripted*>& s) {
         s[4]->setNeedsAdvance(false);
         // e goes into b's own list, not the stage's, so it can only be reached by advancing b.
         s[1]->list.add(s[4], 1, false, nullptr, nullptr, nullptr, 0, 0);
       },
       [](DisplayListTest&, std::vector<Scripted*>& s) {
         // Sets the flag on e and on each parent up to the root, since a container that does not
         // ask would not be entered. The log reads "e b" because b's base advance walks its
         // children before b logs itself.
         for (Character* c = s[4]; c; c = c->getParent()) c->setNeedsAdvance(true);
       },
       {"", "e b", ""}, 2},
      {"a new character added asks from the start", nothing,
       [](DisplayListTest& t, std::vector<Scripted*>& s) { t.add(s[4], 5); }, {"", "e", ""}, 2},
      {"characters exchanged", nothing,
       [](DisplayListTest& t, std::vector<Scripted*>& s) { t.list().swap(s[0], s[3]); }, {"", "", ""}, 2},
      {"a character removed", nothing,
       [](DisplayListTest& t, std::vector<Scripted*>& s) { t.list().remove(s[1]); }, {"", "", ""}, 2},
      {"a character that asks again every time it advances keeps the list walked",
       [](DisplayListTest&, std::vector<Scripted*>& s) {
         s[0]->setNeedsAdvance(true);
         // Each of the three walks leaves a asking, so none of them can be skipped.
         s[0]->script = [&s] { s[0]->setNeedsAdvance(true); };
       },
       nothing, {"a", "a", "a"}, 3},
      {"a flag set during a walk on a character it passed: the next walk advances it",
       [](DisplayListTest&, std::vector<Scripted*>& s) {
         s[1]->setNeedsAdvance(true);
         s[1]->script = [&s] {
           // The ratio serves as a mark that a has been asked once. The first walk passes a, then
           // b sets a's flag; the second advances a alone; the third is skipped.
           if (s[1]->getRatio() == 0) s[0]->setNeedsAdvance(true);
           s[1]->setRatio(1);
         };
       },
       nothing, {"b", "a", ""}, 2},
      {"a new character added by a callback during a walk: the next walk advances it",
       [](DisplayListTest& t, std::vector<Scripted*>& s) {
         s[0]->setNeedsAdvance(true);
         // e arrives asking while the walk is under way. The walk must not declare the list still
         // at its end, or e would never be advanced by the second call.
         s[0]->script = [&t, &s] { t.add(s[4], 5); };
       },
       nothing, {"a", "e", ""}, 2},
      {"a walk started by a callback advances the rest; the outer one then leaves none asking",
       [](DisplayListTest& t, std::vector<Scripted*>& s) {
         s[0]->setNeedsAdvance(true);
         s[2]->setNeedsAdvance(true);
         // Both expected walks happen in the first round, the outer one and the nested one. After
         // them no flag is up, so rounds two and three read nothing.
         s[0]->script = [&t] { t.list().advanceAll(1.0f / 30); };
       },
       nothing, {"a c", "", ""}, 2},
  };
  for (const Case& c : cases) {
    std::string log;
    std::vector<Scripted*> s = MakeScriptedList(*this, &log, false);
    c.arrange(*this, s);
    // The counter belongs to the list and keeps running from case to case, so only the difference
    // is compared.
    const int walksBefore = list().advanceWalksRun();
    std::vector<std::string> logs;
    for (int walk = 0; walk < 3; ++walk) {
      if (walk == 1) c.between(*this, s);
      list().advanceAll(1.0f / 30);
      logs.push_back(log);
      log.clear();
    }
    EXPECT_EQ(logs, c.expectedLogs) << c.why;
    EXPECT_EQ(list().advanceWalksRun() - walksBefore, c.expectedWalks) << c.why;
    for (Scripted* each : s) each->script = nullptr;
  }
}

// A character that asks again in every advance (a playing clip) keeps its own list walked and
// leaves a still list skipped; asking again from outside its advance, or asking another
// character, wakes the still list.
TEST_F(DisplayListTest, ACharacterAskingAgainInItsAdvanceLeavesAStillListSkipped) {
  std::string log;
  std::vector<smart_ptr<Scripted>> s;
  for (const char* name : {"a", "b", "busy", "other"}) {
    s.push_back(smart_ptr<Scripted>(new Scripted(player.get(), nullptr, name)));
    s.back()->log = &log;
  }
  add(s[0].get(), 1);
  add(s[1].get(), 2);
  s[0]->setNeedsAdvance(false);
  s[1]->setNeedsAdvance(false);
  // A second list beside the stage's, holding the character that keeps asking. Each frame walks it
  // first, so a request made there can wake the stage's list within the same frame.
  DisplayList busy;
  busy.add(s[2].get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
  busy.add(s[3].get(), 2, false, nullptr, nullptr, nullptr, 0, 0);
  s[3]->setNeedsAdvance(false);
  Scripted* playing = s[2].get();
  playing->script = [playing] { playing->setNeedsAdvance(true); };
  const int walksBefore = list().advanceWalksRun();
  const auto frames = [&](int count) {
    for (int i = 0; i < count; ++i) {
      busy.advanceAll(1.0f / 30);
      list().advanceAll(1.0f / 30);
    }
  };
  frames(3);
  EXPECT_EQ(log, "busy busy busy");
  EXPECT_EQ(list().advanceWalksRun() - walksBefore, 1) << "the still list is read once";

  log.clear();
  // The character asked now sits in busy, not in the stage's list, yet the still list is expected
  // to be read once more, so a wake-up is not limited to the list concerned. The first frame logs
  // both, as "other" comes later in the walk; in the second neither asks any more.
  playing->script = [&s] { s[3]->setNeedsAdvance(true); };
  frames(2);
  EXPECT_EQ(log, "busy other") << "a request for another character";
  EXPECT_EQ(list().advanceWalksRun() - walksBefore, 2) << "wakes the still list once";

  log.clear();
  playing->script = nullptr;
  // Asked from outside any advance, which must wake the still list.
  s[1]->setNeedsAdvance(true);
  frames(1);
  EXPECT_EQ(log, "b");

  // During its advance, b moves to another container's list, which is walked (and left still)
  // before b asks again there: that list's next walk advances it.
  log.clear();
  smart_ptr<TestContainer> other(new TestContainer(player.get(), nullptr, "other"));
  Scripted* b = s[1].get();
  b->setNeedsAdvance(true);
  // A request a character makes in its own advance normally wakes no still list. Here that list is
  // the one b has just moved to, and its nested walk has left it still without entering b again.
  // The last request must wake it, or the second "b" would be missing.
  b->script = [this, b, &other] {
    list().remove(b);
    other->list.add(b, 1, false, nullptr, nullptr, nullptr, 0, 0);
    other->list.advanceAll(1.0f / 30);
    b->setNeedsAdvance(true);
  };
  list().advanceAll(1.0f / 30);
  // Without this the next advance would run the move again.
  b->script = nullptr;
  EXPECT_EQ(b->getParent(), other.get());
  other->list.advanceAll(1.0f / 30);
  EXPECT_EQ(log, "b b") << "asked again in the list it moved to";
}

// The list is destroyed by a callback during its walk: the walk goes on over what it held and
// never reads the list again.
TEST_F(DisplayListTest, AdvanceSurvivesTheListGoingAwayDuringTheWalk) {
  auto free = std::make_unique<DisplayList>();
  std::string log;
  std::vector<smart_ptr<Scripted>> children;
  for (const char* name : {"a", "b", "c"}) {
    children.push_back(smart_ptr<Scripted>(new Scripted(player.get(), nullptr, name)));
    children.back()->log = &log;
    // The size is taken after the push, so the depths are 1, 2 and 3.
    free->add(children.back().get(), static_cast<int>(children.size()), false, nullptr, nullptr, nullptr, 0, 0);
  }
  Character* b = children[1].get();
  // A raw pointer, because the script empties free while the call made through this pointer is
  // still running. The children vector keeps the characters themselves alive.
  DisplayList* walked = free.get();
  children[0]->script = [&free, b] {
    free.reset();
    // b was asking like any new character. Taking its flag down after the list is gone shows that
    // the walk still reads flags as it goes, so the log is "a c".
    b->setNeedsAdvance(false);
  };
  EXPECT_FALSE(walked->advanceAll(1.0f / 30));
  EXPECT_EQ(log, "a c");
  EXPECT_FALSE(children[2]->needsAdvance());
}

// Removes itself, and the character after it, from the list while it draws, then reads itself.
class SelfRemover : public TestContainer {
 public:
  using TestContainer::TestContainer;
  void display() override {
    // From here on the list no longer refers to this object, and only a reference held by the
    // drawing pass keeps it valid for the lines below.
    owner->list.remove(this);
    if (next) owner->list.remove(next);
    drawnName = getName().c_str();
  }
  TestContainer* owner = nullptr;
  Character* next = nullptr;
  std::string drawnName;
};

// The list holds the only reference to a character that removes itself while it draws (made
// without a player, whose heap would hold it too): the pass keeps it until its draw ends, and goes
// on with the characters that are left.
TEST_F(DisplayListTest, DisplaySurvivesACharacterRemovingItselfWhileItDraws) {
  // Deliberately not put into a smart_ptr or into made: a second owner would keep the character
  // alive and the test would no longer prove anything about the pass.
  auto* remover = new SelfRemover(nullptr, nullptr, "remover");
  remover->owner = stage.get();
  list().add(remover, 1, false, nullptr, nullptr, nullptr, 0, 0);
  smart_ptr<Scripted> gone(new Scripted(player.get(), nullptr, "gone"));
  smart_ptr<Scripted> last(new Scripted(player.get(), nullptr, "last"));
  add(gone.get(), 2);
  add(last.get(), 3);
  remover->next = gone.get();
  // Taken once the list holds its reference. It turns null when the character is destroyed, so it
  // can be checked without keeping the character alive.
  weak_ptr<Character> watch(remover);
  list().display(false, false);
  EXPECT_EQ(watch.get(), nullptr) << "released once drawn";
  EXPECT_EQ(order(), "last@3");
}

class MaskTest : public DisplayListTest {
 public:
  // The rectangle lists the x range and then the y range. The label names the shape in the
  // recorded draw calls. A clipDepth above 0 makes the character a mask layer for the depths that
  // follow it, up to and including that one.
  Character* rectAt(const char* label, int depth, Rect r, uint16_t clipDepth = 0) {
    smart_ptr<Character> c = rect(r, label);
    made.push_back(c);
    c->setName(String(label));
    list().add(c.get(), depth, false, nullptr, nullptr, nullptr, 0, clipDepth);
    return c.get();
  }
  void frame() {
    list().display(false, false);
    handler.flush();
  }
  // Its calls pile up from frame to frame, so a test that compares a second frame clears them
  // first.
  RecordingRenderHandler handler;
};

TEST_F(MaskTest, MaskLayerCoversTheDepthsUpToItsClipDepth) {
  // Clip depth 10 includes depth 10 itself: a@5 and b@10 are drawn under the mask, which is then
  // disabled before c@11.
  rectAt("mask", 1, {0, 50, 0, 50}, 10);
  rectAt("a", 5, {0, 100, 0, 100});
  rectAt("b", 10, {0, 100, 0, 100});
  rectAt("c", 11, {0, 100, 0, 100});
  frame();
  EXPECT_EQ(handler.sequence(), (std::vector<std::string>{"beginSubmitMask", "draw mask", "endSubmitMask", "draw a",
                                                           "draw b", "disableMask", "draw c"}));
  // Index 0 is the mask's own draw, so index 1 is a. Its shape spans 0 to 100, but the clip stops
  // at 50.
  EXPECT_EQ(handler.draws[1].clip, (Rect{0, 50, 0, 50})) << "masked content is clipped to the mask";
  EXPECT_EQ(handler.clipDepth(), 1);
}

TEST_F(MaskTest, NestedMaskLayerEndsTheOuterOneFirst) {
  rectAt("outer", 1, {0, 80, 0, 80}, 10);
  // Depth 3 lies within the outer layer's range of 1 to 10, so the outer mask is disabled before
  // the inner one starts and the two are never active together. b@9 is past the inner limit of 8
  // and is drawn unmasked: the outer mask is not taken up again.
  rectAt("inner", 3, {0, 40, 0, 40}, 8);
  rectAt("a", 5, {0, 100, 0, 100});
  rectAt("b", 9, {0, 100, 0, 100});
  frame();
  const std::vector<std::string> seq = handler.sequence();
  EXPECT_EQ(seq, (std::vector<std::string>{"beginSubmitMask", "draw outer", "endSubmitMask", "disableMask",
                                           "beginSubmitMask", "draw inner", "endSubmitMask", "draw a", "disableMask",
                                           "draw b"}));
  EXPECT_EQ(std::count(seq.begin(), seq.end(), "beginSubmitMask"), std::count(seq.begin(), seq.end(), "disableMask"));
  EXPECT_EQ(handler.clipDepth(), 1) << "the clip stack is back to one rectangle";
  // Nothing after the frame is culled by a forgotten mask rectangle.
  rectAt("late", 20, {500, 600, 500, 600});
  handler.calls.clear();
  frame();
  EXPECT_EQ(handler.sequence().back(), "draw late");
}

// A movie clip with filters draws its children as a pass of their own, which the handler then
// filters over the clip's bounds on the stage; a clip without filters is no pass.
TEST_F(MaskTest, AClipWithFiltersDrawsItsChildrenAsAFilterPass) {
  rectAt("before", 1, {0, 10, 0, 10});
  smart_ptr<Sprite> clip(player->createSpriteInstance());
  made.push_back(clip);
  list().add(clip.get(), 2, false, nullptr, nullptr, nullptr, 0, 0);
  clip->setMatrix(translation(100, 50));
  // Owned by this local and by the clip's list, and placed in the clip's own coordinates.
  smart_ptr<Character> inside = rect({0, 10, 0, 20}, "inside");
  clip->displayList().add(inside.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
  rectAt("after", 3, {0, 10, 0, 10});

  frame();
  EXPECT_EQ(handler.sequence(), (std::vector<std::string>{"draw before", "draw inside", "draw after"}));

  Effect blurred;
  Filter blur;
  blur.type = Filter::kBlur;
  blur.blurX = blur.blurY = 4;
  blurred.filters.push_back(blur);
  clip->setEffect(blurred);
  handler.calls.clear();
  frame();
  EXPECT_EQ(handler.sequence(), (std::vector<std::string>{"draw before", "beginFilterPass", "draw inside",
                                                           "applyFilters 1", "draw after"}));
  ASSERT_EQ(handler.filteredBounds.size(), 1u);
  // The child covers 0 to 10 by 0 to 20, and the clip is moved by (100, 50), giving x 100 to 110
  // and y 50 to 70. The blur of 4 does not widen these bounds.
  EXPECT_EQ(handler.filteredBounds[0], (Rect{100, 110, 50, 70}));
}

TEST_F(MaskTest, OwnMaskWithAndWithoutBitmapCaches) {
  Character* mask = rectAt("m", 1, {0, 10, 0, 10});
  Character* x = rectAt("x", 2, {0, 20, 0, 20});
  ASSERT_TRUE(x->setMask(mask));
  frame();
  EXPECT_EQ(handler.sequence(),
            (std::vector<std::string>{"beginSubmitMask", "draw m", "endSubmitMask", "draw x", "disableMask"}))
      << "the mask itself is not drawn as a child";

  handler.calls.clear();
  // With both characters cached the mask submission disappears: each is drawn into a bitmap of its
  // own, and one masked draw combines the two.
  x->setStandardMember(kMemberCacheAsBitmap, ASValue(true));
  mask->setStandardMember(kMemberCacheAsBitmap, ASValue(true));
  frame();
  EXPECT_EQ(handler.sequence(),
            (std::vector<std::string>{"setRenderTarget BitmapCache", "draw x", "setRenderTarget screen",
                                      "setRenderTarget BitmapCache", "draw m", "setRenderTarget screen",
                                      "drawMaskedBitmap BitmapCache"}));
}

TEST_F(MaskTest, BitmapCacheIsReusedWhileTheBoundsFitAndSkippedAboveTheCap) {
  smart_ptr<TestContainer> clip(new TestContainer(player.get(), nullptr, "clip"));
  list().add(clip.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
  smart_ptr<Character> inside = rect({0, 4, 0, 4}, "inside");
  clip->list.add(inside.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
  clip->setStandardMember(kMemberCacheAsBitmap, ASValue(true));

  struct Step {
    const char* why;
    // Applied to the 4 x 4 child. 0 means its matrix is not touched at all, so that the step can
    // show the cache being used again without a redraw.
    float scale;
    std::vector<std::string> expected;
  };
  // The order matters, as each step starts from the cache the one before it left: 1.5 gives 6 x 6,
  // which fits the 8 x 8 bitmap; 5 gives 20 x 20, which does not; 1200 gives 4800, above the cap
  // of 4096.
  const Step steps[] = {
      {"a 4 x 4 character gets an 8 x 8 cache", 1,
       {"createBitmap 6 8x8 BitmapCache", "setRenderTarget BitmapCache", "draw inside", "setRenderTarget screen",
        "draw ?"}},
      {"unchanged: the cached image is drawn again", 0,
       {"draw ?"}},
      {"6 x 6 still fits", 1.5f, {"setRenderTarget BitmapCache", "draw inside", "setRenderTarget screen", "draw ?"}},
      {"20 x 20 needs a larger bitmap", 5,
       {"createBitmap 6 20x20 BitmapCache", "setRenderTarget BitmapCache", "draw inside", "setRenderTarget screen",
        "draw ?"}},
      {"above 4096 pixels the character is drawn without its cache", 1200, {"draw inside"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    handler.calls.clear();
    if (step.scale > 0) inside->setMatrix(scale(step.scale, step.scale));
    frame();
    // Compares the raw calls, including createBitmap and its size, because they tell a redraw into
    // the existing bitmap from the making of a new one.
    EXPECT_EQ(handler.calls, step.expected);
  }
  // The step above the cap bypasses the cache but does not drop it, so there is still a bitmap to
  // ask for its width.
  EXPECT_GE(clip->bitmapCache()->getWidth(), 8);
}

}  // namespace
}  // namespace flinta
