// The flash.display classes as scripts call them: the container operations (order, parents,
// refused adds, clamped and ignored indexes), bounds, depth sorting with keys that are not
// numbers, hit tests with mouseChildren and "hitzone", timeline control of clips, and the stage
// an ActionScript 3 movie is drawn from.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "libs/flinta/action_buffer.h"
#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_library.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_geometry.h"
#include "libs/flinta/as_loader.h"
#include "libs/flinta/drag.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/stage_clip.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/tests/display_test_support.h"
#include "libs/flinta/tests/movie_test_support.h"
#include "libs/flinta/tests/temp_folder.h"

namespace flinta {
namespace {

using testing::DisplayTest;

// Drives display objects through the entry points scripts use and then checks the native state
// behind them: child order, depths, parents, hits, frames, log lines and stage members. The
// helpers at the top call a method or reach a member by name, and turn a child list into text that
// can be compared. Two fixtures feed the tests: one builds loose sprites on a player switched to
// ActionScript 3, the other writes a six-frame movie to a temporary folder, makes it the player's
// root and advances it once before the test body runs. Many tests are tables of cases run in one
// loop, with the objects rebuilt or reset at its top so that a case does not lean on the one
// before.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Calls a method by its script name in an environment made for this one call. The result starts as
// a default ASValue, so a method that answers nothing, or a name that is no method, comes back
// undefined; tests below rely on that. The arguments are taken by value because the callee gets a
// pointer into the vector, which has to stay alive until it returns.
ASValue call(ASObject* self, const char* method, std::vector<ASValue> args = {}) {
  ASEnvironment env(self->getPlayer());
  ASValue result;
  callMethodByName(&result, &env, self, method, args.data(), static_cast<int>(args.size()));
  return result;
}

ASValue object(ASObject* o) { return ASValue(o); }

// A member as scripts read and write it: a standard member first, then an own or class member.
bool readMember(ASObject* object, const char* name, ASValue* out) {
  // A negative id means the name is not a standard one. The lookup by name also runs when the id
  // is known but this object does not answer it, so both kinds of miss end in getMember.
  const int id = getStandardMember(String(name));
  if (id >= 0 && object->getStandardMember(id, out)) return true;
  return object->getMember(StringI(name), out);
}
// The standard write goes first and the || stops there if it took the value; setMember runs only
// after a refusal. False therefore means that neither way accepted the member.
bool writeMember(ASObject* object, const char* name, const ASValue& value) {
  return setStandardMemberByName(object, StringI(name), value) || object->setMember(StringI(name), value);
}


// The names of a container's children in list order, "/" between them.
std::string childNames(ASDisplayObjectContainer* container) {
  // An empty container gives the empty string, which is what the tables expect for a container
  // whose last child has moved away.
  std::string names;
  for (int i = 0; i < container->numChildren(); ++i) {
    if (i) names += "/";
    names += container->getChildAt(i)->getName().c_str();
  }
  return names;
}

// Every child found again at its depth, the depths rising with the index.
bool depthsInOrder(ASDisplayObjectContainer* container) {
  DisplayList& list = container->displayList();
  // Two things can go wrong on their own: the lookup by depth may find another child than the list
  // holds, and the depths may fail to rise. Equal neighbours count as a failure too, since two
  // children cannot share a depth. An empty list passes.
  for (int i = 0; i < list.size(); ++i) {
    if (list.getCharacterAtDepth(list.at(i)->getDepth()) != list.at(i)) return false;
    if (i > 0 && list.at(i - 1)->getDepth() >= list.at(i)->getDepth()) return false;
  }
  return true;
}

// Fixture for loose display objects, with no movie loaded. Its smart pointers keep the tree's
// sprites alive while a test moves them between containers or takes them out.
class DisplayClassesTest : public DisplayTest {
 public:
  void SetUp() override {
    DisplayTest::SetUp();
    player->setAS3(true);
  }
  // Makes a sprite that has a name but no parent. The caller's smart_ptr holds it until a
  // container takes it.
  smart_ptr<Sprite> clip(const char* name) {
    smart_ptr<Sprite> made(player->createSpriteInstance());
    made->setName(String(name));
    return made;
  }
  // A container holding a, b and c (in that order) and a second container holding x.
  void makeTree() {
    box = clip("box");
    other = clip("other");
    for (const char* name : {"a", "b", "c"}) {
      // The handles are kept in the order a, b, c, so children[0] stays the sprite named "a"
      // however the box is reordered later. Calling makeTree again appends, so a test that
      // rebuilds the tree clears the vector first.
      children.push_back(clip(name));
      call(box.get(), "addChild", {object(children.back().get())});
    }
    x = clip("x");
    call(other.get(), "addChild", {object(x.get())});
  }
  // Searches the box's current list only: x is not found here while it sits in the other
  // container.
  Character* child(const char* name) { return box->displayList().findByNameExact(String(name)); }

  smart_ptr<Sprite> box;
  smart_ptr<Sprite> other;
  smart_ptr<Sprite> x;
  std::vector<smart_ptr<Sprite>> children;
};

TEST_F(DisplayClassesTest, ContainerOperationsKeepTheTreeWhole) {
  struct Case {
    const char* why;
    // Takes the fixture as an argument because the table is built once, before the first tree
    // exists. Box, x and the named children are looked up when the case runs and so belong to the
    // tree made for it.
    std::function<ASValue(DisplayClassesTest&)> run;
    std::string order;
    std::string otherOrder;
    bool logsRefusal;
  };
  // Bad indexes fall into two groups. addChildAt and setChildIndex clamp: -1 becomes the front,
  // and 8 for "a" in a/b/c takes it out and puts it behind c, giving b/c/a. swapChildrenAt and
  // removeChildAt ignore them: with three children, index 3 is already past the end and a/b/c
  // stays.
  const Case cases[] = {
      {"adding the last child again changes nothing",
       [](DisplayClassesTest& t) { return call(t.box.get(), "addChild", {object(t.child("c"))}); }, "a/b/c", "x", false},
      {"adding a child again puts it on top",
       [](DisplayClassesTest& t) { return call(t.box.get(), "addChild", {object(t.child("a"))}); }, "b/c/a", "x", false},
      {"another container's child moves here",
       [](DisplayClassesTest& t) { return call(t.box.get(), "addChild", {object(t.x.get())}); }, "a/b/c/x", "", false},
      {"a container added to its own child is refused and stays in its parent",
       [](DisplayClassesTest& t) {
         // Gives the box a parent first, so that the refused add has something to lose. The
         // expected "x/box" shows that the refusal comes before the box is taken out of its old
         // container.
         call(t.other.get(), "addChild", {object(t.box.get())});
         // "a" is a child of the box, so accepting this add would make the box its own ancestor,
         // and any walk up the parents or down the children would never end.
         return call(static_cast<Sprite*>(t.child("a")), "addChild", {object(t.box.get())});
       },
       "a/b/c", "x/box", true},
      {"addChildAt -1 goes first",
       [](DisplayClassesTest& t) { return call(t.box.get(), "addChildAt", {object(t.x.get()), ASValue(-1.0)}); },
       "x/a/b/c", "", false},
      {"addChildAt past the end goes last",
       [](DisplayClassesTest& t) { return call(t.box.get(), "addChildAt", {object(t.x.get()), ASValue(9.0)}); },
       "a/b/c/x", "", false},
      {"addChildAt inside the list",
       [](DisplayClassesTest& t) { return call(t.box.get(), "addChildAt", {object(t.x.get()), ASValue(1.0)}); },
       "a/x/b/c", "", false},
      {"setChildIndex -1 goes first",
       [](DisplayClassesTest& t) { return call(t.box.get(), "setChildIndex", {object(t.child("c")), ASValue(-1.0)}); },
       "c/a/b", "x", false},
      {"setChildIndex past the end goes last",
       [](DisplayClassesTest& t) { return call(t.box.get(), "setChildIndex", {object(t.child("a")), ASValue(8.0)}); },
       "b/c/a", "x", false},
      {"setChildIndex of a non-child does nothing",
       [](DisplayClassesTest& t) { return call(t.box.get(), "setChildIndex", {object(t.x.get()), ASValue(0.0)}); },
       "a/b/c", "x", false},
      {"swapChildrenAt with -1 does nothing",
       [](DisplayClassesTest& t) { return call(t.box.get(), "swapChildrenAt", {ASValue(-1.0), ASValue(0.0)}); },
       "a/b/c", "x", false},
      {"swapChildrenAt past the end does nothing",
       [](DisplayClassesTest& t) { return call(t.box.get(), "swapChildrenAt", {ASValue(0.0), ASValue(8.0)}); },
       "a/b/c", "x", false},
      {"swapChildrenAt exchanges two places",
       [](DisplayClassesTest& t) { return call(t.box.get(), "swapChildrenAt", {ASValue(0.0), ASValue(2.0)}); },
       "c/b/a", "x", false},
      {"swapChildren exchanges two children",
       [](DisplayClassesTest& t) { return call(t.box.get(), "swapChildren", {object(t.child("a")), object(t.child("b"))}); },
       "b/a/c", "x", false},
      {"removeChild of a non-child does nothing",
       [](DisplayClassesTest& t) { return call(t.box.get(), "removeChild", {object(t.x.get())}); }, "a/b/c", "x", false},
      {"removeChildAt past the end does nothing",
       [](DisplayClassesTest& t) { return call(t.box.get(), "removeChildAt", {ASValue(3.0)}); }, "a/b/c", "x", false},
      {"removeChildAt takes the child out",
       [](DisplayClassesTest& t) { return call(t.box.get(), "removeChildAt", {ASValue(1.0)}); }, "a/c", "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Drops the handles of the previous case; makeTree replaces box, other and x but only appends
    // to this vector.
    children.clear();
    makeTree();
    // Cleared after the tree is built, so that a refusal found below can only come from the
    // operation under test.
    logHost().lines.clear();
    c.run(*this);
    EXPECT_EQ(childNames(box.get()), c.order);
    EXPECT_EQ(childNames(other.get()), c.otherOrder);
    EXPECT_TRUE(depthsInOrder(box.get()));
    // A move has to change both sides of the link. The names above prove the list, this proves
    // that a child taken from another container now points to the box.
    for (int i = 0; i < box->numChildren(); ++i) EXPECT_EQ(box->getChildAt(i)->getParent(), box.get());
    // One line containing "refusing" is enough. The comparison goes both ways: the operations that
    // are merely clamped or ignored must not log a refusal.
    bool refused = false;
    for (const auto& line : logHost().lines) refused = refused || line.text.find("refusing") != std::string::npos;
    EXPECT_EQ(refused, c.logsRefusal);
    // Break the tree's cycles of the refused case for the collector-free tear-down.
    call(other.get(), "removeChild", {object(box.get())});
  }
}

TEST_F(DisplayClassesTest, LookupsAnswerNullOrMinusOneOutsideTheList) {
  makeTree();
  // The results are computed while the table is built, all on the same tree, which works because
  // these lookups do not change it. A bool result marks a case that made its comparison in the
  // table itself; its expected text is not read.
  struct Case {
    const char* why;
    ASValue result;
    std::string expected;
  };
  // Turns an answer into text: a display object gives its name, undefined gives "undefined", and
  // anything else gives "null". That keeps a null answer apart from a call that answered nothing.
  const auto name = [](const ASValue& v) {
    ASObject* o = v.toObject();
    return o && o->is(kClassCharacter) ? std::string(static_cast<Character*>(o)->getName().c_str())
                                       : v.isUndefined() ? std::string("undefined") : std::string("null");
  };
  const Case cases[] = {
      {"getChildAt -1", call(box.get(), "getChildAt", {ASValue(-1.0)}), "null"},
      {"getChildAt count + 5", call(box.get(), "getChildAt", {ASValue(8.0)}), "null"},
      {"getChildAt 1", call(box.get(), "getChildAt", {ASValue(1.0)}), "b"},
      {"getChildByName", call(box.get(), "getChildByName", {ASValue("c")}), "c"},
      {"getChildByName of a number is the empty name", call(box.get(), "getChildByName", {ASValue(1.0)}), "null"},
      {"getChildIndex of a non-child", ASValue(call(box.get(), "getChildIndex", {object(x.get())}).toNumber() == -1),
       "undefined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Only the getChildIndex case yields a bool, from comparing the returned number with -1, so it
    // has no name to compare.
    if (c.result.isBool()) {
      EXPECT_TRUE(c.result.toBool());
      continue;
    }
    EXPECT_EQ(name(c.result), c.expected);
  }
  EXPECT_TRUE(call(box.get(), "contains", {object(child("a"))}).toBool());
  // x has a parent, but it is the other container, so the box must answer false.
  EXPECT_FALSE(call(box.get(), "contains", {object(x.get())}).toBool());
  EXPECT_TRUE(call(box.get(), "numChildren").isUndefined()) << "numChildren is a member, not a method";
  ASValue count;
  readMember(box.get(), "numChildren", &count);
  EXPECT_EQ(count.toNumber(), 3);
}

TEST_F(DisplayClassesTest, BoundsOfContainers) {
  makeTree();
  // A container without content must still answer a rectangle, with all four edges at zero. An
  // inverted or unset rectangle would pass for a huge or negative size in a script.
  smart_ptr<Sprite> empty = clip("empty");
  ASValue bounds = call(empty.get(), "getBounds", {object(empty.get())});
  ASSERT_NE(bounds.toObject(), nullptr);
  ASSERT_TRUE(bounds.toObject()->is(kClassRectangle));
  const Rect zero = static_cast<ASRectangle*>(bounds.toObject())->rect;
  EXPECT_EQ(zero.x_min, 0);
  EXPECT_EQ(zero.x_max, 0);
  EXPECT_EQ(zero.y_min, 0);
  EXPECT_EQ(zero.y_max, 0);

  // A Rect is written x_min, x_max, y_min, y_max, so both shapes are 20 wide and 10 high.
  smart_ptr<Character> left = rect({0, 20, 0, 10}, "left");
  smart_ptr<Character> right = rect({0, 20, 0, 10}, "right");
  call(child("a"), "addChild", {object(left.get())});
  call(child("b"), "addChild", {object(right.get())});
  // The offsets sit on different levels: "right" is moved inside b, while a is moved as a whole
  // with "left" in it. Both have to be carried up into the box's space.
  right->setMatrix(translation(50, 40));
  child("a")->setMatrix(translation(5, 5));
  ASValue own = call(box.get(), "getBounds", {object(box.get())});
  ASSERT_NE(own.toObject(), nullptr);
  // In the box's space "left" covers x 5 to 25 and y 5 to 15, and "right" covers x 50 to 70 and y
  // 40 to 50. Their union is x 5 to 70 and y 5 to 50.
  const Rect r = static_cast<ASRectangle*>(own.toObject())->rect;
  EXPECT_EQ(r.x_min, 5);
  EXPECT_EQ(r.y_min, 5);
  EXPECT_EQ(r.x_max, 70);
  EXPECT_EQ(r.y_max, 50);
}

TEST_F(DisplayClassesTest, DistanceSortingPutsKeysThatAreNotNumbersFarthest) {
  makeTree();
  // Adds two more children behind a, b and c, so that children[0] to children[4] are a to e, the
  // same order as the keys below.
  for (const char* name : {"d", "e"}) {
    children.push_back(clip(name));
    call(box.get(), "addChild", {object(children.back().get())});
  }
  for (Sprite* s : {children[0].get(), children[1].get(), children[2].get(), children[3].get(), children[4].get()}) {
    // The temporary smart_ptr lives until the end of the whole statement, so the shape exists
    // during the call; afterwards the sprite it was added to has to keep it.
    call(s, "addChild", {object(rect({0, 10, 0, 10}, "r").get())});
  }
  // The keys are a=5, b=NaN, c=10, d=NaN, e=1. The NaN pair goes first in its old order, then 10,
  // 5 and 1, which gives b/d/c/a/e. A NaN compares false with every number, so a bare less-than
  // would give the sort no consistent order.
  const double zs[] = {5, kNaN, 10, kNaN, 1};
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(children[i]->setStandardMember(106, ASValue(zs[i])));
  box->setStandardMember(106, ASValue(0.0));
  // The matrix is read after the box's own member 106 has been set, so the distances are measured
  // with the box at 0.
  box->sortChildrenByDistance(box->getConcatenated3DMatrix());
  EXPECT_EQ(childNames(box.get()), "b/d/c/a/e") << "farthest first, equal keys in their order";
  EXPECT_TRUE(depthsInOrder(box.get()));

  // A depth-sorting clip reorders on its next frame: moving a near child far brings it first.
  box->setStandardMember(flinta::getStandardMember(String("_cameraDistanceSort")), ASValue(true));
  // Changes the key of e from 1 to 50 and nothing else; the list is reordered by display(), not by
  // this write.
  children[4]->setStandardMember(106, ASValue(50.0));
  EXPECT_EQ(call(box.get(), "getChildAt", {ASValue(0.0)}).toObject(), static_cast<ASObject*>(children[1].get()));
  box->display();
  // With e at 50 the keys are now NaN, NaN, 50, 10 and 5, so e passes both c and a but stays
  // behind b and d.
  EXPECT_EQ(childNames(box.get()), "b/d/e/c/a");
  // The lookup by index has to follow the new order as well: e was at index 4 before the frame and
  // is at index 2 now.
  EXPECT_EQ(call(box.get(), "getChildAt", {ASValue(2.0)}).toObject(), static_cast<ASObject*>(children[4].get()));
}

TEST_F(DisplayClassesTest, HitsReportTheChildOrTheContainer) {
  // topName names a second child laid over the button; the value "button" means that there is
  // none.
  struct Case {
    const char* why;
    bool mouseChildren;
    bool containerTakesInput;
    const char* topName;
    const char* expected;
  };
  // The last two rows differ only in whether the container takes input. In both, the hitzone keeps
  // the button from being found; the container is reported if it takes input, and otherwise the
  // hitzone itself.
  const Case cases[] = {
      {"an interactive child takes the hit", true, true, "button", "button"},
      {"mouseChildren off reports the container", false, true, "button", "box"},
      {"a hitzone over the button ends the search; the container takes input", true, true, "hitzone", "box"},
      {"a hitzone over the button, the container takes no input", true, false, "hitzone", "hitzone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    smart_ptr<Sprite> container = clip("box");
    smart_ptr<Sprite> button = clip("button");
    call(button.get(), "addChild", {object(rect({0, 20, 0, 20}, "shape").get())});
    call(container.get(), "addChild", {object(button.get())});
    if (std::string(c.topName) != "button") {
      // Added after the button and covering the same square, so at (10, 10) the search meets it
      // first.
      smart_ptr<Character> zone = rect({0, 20, 0, 20}, "zone");
      zone->setName(String(c.topName));
      call(container.get(), "addChild", {object(zone.get())});
    }
    container->setWantsMouse(c.containerTakesInput);
    // Member 63 carries the mouseChildren flag of the case. It is set after the children are in
    // place, just before the hit test.
    container->setStandardMember(63, ASValue(c.mouseChildren));
    Character* hit = container->hitTestEntity(10, 10);
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->getName().c_str(), c.expected);
  }
}

// A child with a clip depth masks the children up to that depth: they are hit only where the
// mask is hit; children above the clip depth are not masked.
TEST_F(DisplayClassesTest, AMaskChildHidesWhatItClipsWhereItIsNotHit) {
  // mask is the area of the clipping child, and buttonDepth decides whether the button falls
  // inside the clipped range.
  struct Case {
    const char* why;
    Rect mask;
    int buttonDepth;
    const char* expected;  // null: no hit
  };
  // The mask sits at depth 1 and clips up to depth 3. The tested point is (10, 10): a mask of 0 to
  // 20 contains it, one of 0 to 5 does not. A button at depth 2 therefore needs the mask, while
  // one at depth 4 is hit even though the mask misses the point.
  const Case cases[] = {
      {"the point is inside the mask", {0, 20, 0, 20}, 2, "button"},
      {"the mask misses the point: its content is hidden", {0, 5, 0, 5}, 2, nullptr},
      {"a child above the clip depth is not masked", {0, 5, 0, 5}, 4, "button"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    smart_ptr<Sprite> container = clip("box");
    smart_ptr<Character> mask = rect(c.mask, "mask");
    mask->setName(String("mask"));
    // Goes to the display list directly, because addChild has no argument for a depth or a clip
    // depth. The last argument, 3, is the clip depth; the button below passes 0 and so masks
    // nothing.
    ASSERT_TRUE(container->displayList().add(mask.get(), 1, true, nullptr, nullptr, nullptr, 0, 3));
    smart_ptr<Sprite> button = clip("button");
    call(button.get(), "addChild", {object(rect({0, 20, 0, 20}, "shape").get())});
    ASSERT_TRUE(container->displayList().add(button.get(), c.buttonDepth, true, nullptr, nullptr, nullptr, 0, 0));
    Character* hit = container->hitTestEntity(10, 10);
    // Split in two because the name may only be read when there is a hit.
    if (c.expected == nullptr) {
      EXPECT_EQ(hit, nullptr);
    } else {
      ASSERT_NE(hit, nullptr);
      EXPECT_STREQ(hit->getName().c_str(), c.expected);
    }
  }
}

// Every container hits its children the same way: a loader (no clip) lets masks hide what they
// clip, skips hidden children, prefers a child that takes input to a plain one above it, stops
// at a "hitzone" and keeps the hit while mouseChildren is off.
TEST_F(DisplayClassesTest, LoadersHitTheirChildrenAsClipsDo) {
  struct Case {
    const char* why;
    // Fills the loader after it has been created, so that a case can choose depths, masks and
    // visibility freely.
    std::function<void(DisplayClassesTest&, ASDisplayObjectContainer*)> fill;
    bool mouseChildren;
    const char* expected;  // null: no hit
  };
  // Adds a sprite that takes input, with a 20 by 20 shape inside, at the given depth. The local
  // handle ends with the lambda, so from then on the list has to hold the sprite.
  auto button = [](DisplayClassesTest& t, ASDisplayObjectContainer* into, int depth) {
    smart_ptr<Sprite> made = t.clip("button");
    call(made.get(), "addChild", {object(t.rect({0, 20, 0, 20}, "shape").get())});
    made->setWantsMouse(true);
    EXPECT_TRUE(into->displayList().add(made.get(), depth, true, nullptr, nullptr, nullptr, 0, 0));
  };
  // Adds a bare shape that is not set to take input, and returns it so that a case can change it
  // further. The pointer is borrowed: it is good as long as the child stays in the list.
  auto plain = [](DisplayClassesTest& t, ASDisplayObjectContainer* into, int depth, const char* name, Rect r) {
    smart_ptr<Character> made = t.rect(r, name);
    made->setName(String(name));
    // EXPECT and not ASSERT, since a failing ASSERT returns without a value and this lambda has to
    // return a pointer.
    EXPECT_TRUE(into->displayList().add(made.get(), depth, true, nullptr, nullptr, nullptr, 0, 0));
    return made.get();
  };
  // Depths are placed by hand: the button is at 1, or at 2 when the mask takes 1, and covers lie
  // above it. The mask of 0 to 5 clips up to depth 3 and misses (10, 10), so the button at depth 2
  // is hidden and nothing is hit.
  const Case cases[] = {
      {"a child that takes input", [&](DisplayClassesTest& t, ASDisplayObjectContainer* l) { button(t, l, 1); }, true,
       "button"},
      {"a plain child above the button does not take its hit",
       [&](DisplayClassesTest& t, ASDisplayObjectContainer* l) {
         button(t, l, 1);
         plain(t, l, 2, "cover", {0, 20, 0, 20});
       },
       true, "button"},
      {"a hitzone above the button ends the search",
       [&](DisplayClassesTest& t, ASDisplayObjectContainer* l) {
         button(t, l, 1);
         plain(t, l, 2, "hitzone", {0, 20, 0, 20});
       },
       true, "hitzone"},
      {"a hidden child is not hit",
       [&](DisplayClassesTest& t, ASDisplayObjectContainer* l) {
         button(t, l, 1);
         plain(t, l, 2, "hidden", {0, 20, 0, 20})->setVisible(false);
       },
       true, "button"},
      {"a mask that misses the point hides what it clips",
       [&](DisplayClassesTest& t, ASDisplayObjectContainer* l) {
         smart_ptr<Character> mask = t.rect({0, 5, 0, 5}, "mask");
         EXPECT_TRUE(l->displayList().add(mask.get(), 1, true, nullptr, nullptr, nullptr, 0, 3));
         button(t, l, 2);
       },
       true, nullptr},
      {"mouseChildren off keeps the hit",
       [&](DisplayClassesTest& t, ASDisplayObjectContainer* l) { button(t, l, 1); }, false, "loader"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Created by package and class name, as a script's "new" would name it; the class id is
    // checked before the cast below.
    smart_ptr<ASObject> made(player->as3Engine().createObject(String("flash.display"), String("Loader")));
    ASSERT_TRUE(made && made->is(kClassLoader));
    // Cast to the container type and not to Sprite: what is tested here is the hit search that a
    // container offers without being a clip.
    auto* loader = static_cast<ASDisplayObjectContainer*>(made.get());
    loader->setName(String("loader"));
    c.fill(*this, loader);
    loader->setStandardMember(63, ASValue(c.mouseChildren));
    Character* hit = loader->hitTestEntity(10, 10);
    if (c.expected == nullptr) {
      EXPECT_EQ(hit, nullptr);
    } else {
      ASSERT_NE(hit, nullptr);
      EXPECT_STREQ(hit->getName().c_str(), c.expected);
    }
  }
}

TEST_F(DisplayClassesTest, ManyHitsAndPointTests) {
  smart_ptr<Sprite> container = clip("box");
  // More hits than are held inline: the top-most still wins.
  for (int i = 0; i < 40; ++i) {
    // Each layer covers the same square, so a point at (5, 5) hits all forty. The one added last,
    // layer39, lies on top.
    smart_ptr<Sprite> layer = clip(("layer" + std::to_string(i)).c_str());
    call(layer.get(), "addChild", {object(rect({0, 20, 0, 20}, "shape").get())});
    call(container.get(), "addChild", {object(layer.get())});
  }
  Character* hit = container->hitTestEntity(5, 5);
  ASSERT_NE(hit, nullptr);
  EXPECT_STREQ(hit->getName().c_str(), "layer39");

  // A square with a hole in its bounds: an L of two rectangles.
  smart_ptr<Sprite> shape = clip("shape");
  // The tall arm covers x 0 to 10 and y 0 to 30, the wide arm x 0 to 30 and y 0 to 10. Their
  // common bounds are a 30 by 30 square whose far corner is empty.
  call(shape.get(), "addChild", {object(rect({0, 10, 0, 30}, "tall").get())});
  call(shape.get(), "addChild", {object(rect({0, 30, 0, 10}, "wide").get())});
  smart_ptr<Sprite> holder = clip("holder");
  call(holder.get(), "addChild", {object(shape.get())});
  // The shift sits on the parent, so the shape's own matrix is not enough to bring a point into
  // its space.
  holder->setMatrix(translation(100, 0));
  struct Case {
    float x, y;
    bool shapeFlag;
    bool expected;
  };
  // Points are given outside the holder, so 100 is taken off x first. (120, 20) becomes (20, 20):
  // inside the 30 by 30 bounds but beyond both arms, hence true for bounds and false for the
  // shape. (105, 25) becomes (5, 25), on the tall arm. (20, 20) becomes (-80, 20), outside
  // everything.
  const Case cases[] = {
      {120, 20, false, true},   // within the bounds
      {120, 20, true, false},   // in the hole of the L
      {105, 25, true, true},    // on the tall arm
      {20, 20, false, false},   // left of the moved holder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + (c.shapeFlag ? " shape" : " bounds"));
    EXPECT_EQ(call(shape.get(), "hitTestPoint", {ASValue(c.x), ASValue(c.y), ASValue(c.shapeFlag)}).toBool(),
              c.expected);
  }
}

// Clips of a movie of six frames, "intro" labelling the fifth, played from a file through the
// player's root.
class ClipClassesTest : public testing::MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    testing::SwfMovie movie;
    movie.frameCount = 6;
    movie.tags.tag(kTagFileAttributes, {0x08, 0, 0, 0});
    // A frame ends with its ShowFrame tag, so the label written when frame is 4 belongs to the
    // fifth frame. A short SWF tag header holds the tag code above six bits of length; shifting by
    // 6 leaves the length zero, which suits a tag without a body.
    for (int frame = 0; frame < 6; ++frame) {
      if (frame == 4) movie.tags.tag(kTagFrameLabel, testing::SwfBitWriter().string("intro").bytes());
      movie.tags.u16(kTagShowFrame << 6);
    }
    folder.write("six.swf", movie.build(false));
    root = player->createRoot((folder / "six.swf").c_str());
    // A fatal failure in SetUp keeps the test body from running, so the tests can use root without
    // checking it again.
    ASSERT_NE(root, nullptr);
    player->setRoot(root.get());
    // Runs the first frame, so the tests start with the clip on frame index 0.
    root->advance(1.0f / 30, 0);
    clip = root->getRootMovie();
  }
  void TearDown() override {
    // Lets go of the fixture's reference before the base class takes down what the root was made
    // from.
    root = nullptr;
    MovieTest::TearDown();
  }
  testing::TempFolder folder;
  smart_ptr<Root> root;
  // Borrowed from the root and not owned, so it must not be used once the root is gone.
  Sprite* clip = nullptr;
};

TEST_F(ClipClassesTest, TheRootClipJoinsTheStageAsRoot1) {
  ASObject* stageObject = player->getStage();
  ASSERT_NE(stageObject, nullptr);
  // The class ids are checked before the static_cast below, which would not notice an object of
  // another type.
  ASSERT_TRUE(stageObject->is(kClassStage));
  ASSERT_TRUE(stageObject->is(kClassDisplayObjectContainer));
  ASStage* stage = static_cast<ASStage*>(stageObject);
  EXPECT_EQ(root->getRootCharacter(), stage) << "the stage is the display root";
  ASSERT_EQ(stage->numChildren(), 1);
  EXPECT_EQ(stage->getChildAt(0), clip);
  EXPECT_STREQ(clip->getName().c_str(), "root1");
  EXPECT_STREQ(stage->getName().c_str(), "stage");
  EXPECT_TRUE(clip->onStage());
  ASValue member;
  ASSERT_TRUE(readMember(clip, "stage", &member));
  EXPECT_EQ(member.toObject(), stageObject);
  // The stage advances the root clip: every advance runs its next frame.
  root->advance(1.0f / 30, 0);
  root->advance(1.0f / 30, 0);
  // Frames count from 0 here: SetUp ran index 0, and two more advances lead to index 2.
  EXPECT_EQ(clip->getCurrentFrame(), 2);
}

// A timeline placing a sprite whose symbol is linked to a class: the placed clip is an instance
// of that class, its constructor run once, also when the timeline replaces it by another.
TEST_F(ClipClassesTest, PlacedSymbolsAreInstancesOfTheirClasses) {
  // Static so that the constructor lambda, which captures nothing, can reach it. It outlives the
  // test, which is why it is emptied before use, for instance when the tests are repeated in one
  // process.
  static std::vector<ASObject*> constructed;
  constructed.clear();
  ASClass* movieClip = player->as3Engine().getClass(String("flash.display"), String("MovieClip"), true);
  ASSERT_NE(movieClip, nullptr);
  // Ball derives from MovieClip, so a placed instance can be treated as a Sprite and still has the
  // timeline methods. Its constructor only records which object it was run on.
  smart_ptr<ASClass> ball(makeNativeClass(
      player.get(), "Ball", nullptr, [](const FunctionCall& c) { constructed.push_back(c.thisObject); }, movieClip));
  // Package and class name together have to match the "pkg.Ball" of the SymbolClass tag, and the
  // class has to be registered before the movie places the symbol.
  ASSERT_TRUE(player->as3Engine().addClass(String("pkg"), ball.get()));

  testing::SwfMovie movie;
  movie.frameCount = 2;
  movie.tags.tag(kTagFileAttributes, {0x08, 0, 0, 0});
  // The timeline shared by both sprites: a single empty frame.
  testing::SwfBitWriter inner;
  inner.u16(kTagShowFrame << 6);
  movie.tags.tag(kTagDefineSprite, testing::spriteBody(1, 1, inner.bytes()));
  movie.tags.tag(kTagDefineSprite, testing::spriteBody(2, 1, inner.bytes()));
  // Links symbol 1 only. Symbol 2 stays unlinked and shows the default, a plain MovieClip.
  movie.tags.tag(kTagSymbolClass, testing::namedIdsBody({{1, "pkg.Ball"}}));
  testing::PlaceTag place;
  place.characterId = 1;
  place.depth = 1;
  place.hasName = true;
  place.name = "ball";
  movie.tags.tag(kTagPlaceObject2, testing::placeObjectBody(place));
  // The same record is used again with another depth, symbol and name. The first body has already
  // been written, so these changes do not touch it.
  place.depth = 2;
  place.characterId = 2;
  place.name = "plain";
  movie.tags.tag(kTagPlaceObject2, testing::placeObjectBody(place));
  movie.tags.u16(kTagShowFrame << 6);
  // The second frame places and removes nothing, so advancing to it has to keep both instances.
  movie.tags.u16(kTagShowFrame << 6);
  folder.write("placed.swf", movie.build(false));
  smart_ptr<Root> placed = player->createRoot((folder / "placed.swf").c_str());
  ASSERT_NE(placed, nullptr);
  player->setRoot(placed.get());
  placed->advance(1.0f / 30, 0);
  Sprite* main = placed->getRootMovie();
  ASSERT_NE(main, nullptr);
  ASSERT_EQ(main->numChildren(), 2);
  Character* ballClip = main->getChildAt(0);
  Character* plainClip = main->getChildAt(1);
  EXPECT_EQ(ballClip->getClass(), ball.get()) << "the linked symbol's instance takes its class";
  EXPECT_EQ(plainClip->getClass(), player->as3Engine().getClass(String("flash.display"), String("MovieClip"), true));
  // Comparing the whole vector checks three things at once: the constructor ran, it ran a single
  // time, and its "this" was the very object on the timeline.
  EXPECT_EQ(constructed, std::vector<ASObject*>{ballClip}) << "its constructor ran once";
  // stop is not defined on Ball, so the call has to find it through the base class.
  call(ballClip, "stop");
  EXPECT_EQ(static_cast<Sprite*>(ballClip)->getPlayState(), Sprite::kStopped) << "MovieClip's methods reach it";
  placed->advance(1.0f / 30, 0);
  EXPECT_EQ(constructed.size(), 1u) << "the next frame keeps the instance";
  // "placed" is a local and ends with this test, so the player is told to let go of it first.
  player->setRoot(nullptr);
}

TEST_F(ClipClassesTest, TimelineControl) {
  // f and g do nothing; only their identity matters, to tell which script belongs to which frame.
  smart_ptr<ASObject> f(testing::makeNative(player.get(), [](const FunctionCall&) {}));
  smart_ptr<ASObject> g(testing::makeNative(player.get(), [](const FunctionCall&) {}));
  // The calls run in order on one clip. frame is the index counted from 0, whereas scripts count
  // from 1. A null logLine means that the log is not checked.
  struct Case {
    const char* why;
    std::vector<std::pair<const char*, std::vector<ASValue>>> calls;
    int frame;
    int playState;
    const char* logLine;
  };
  // Script frame 3 is index 2, and "intro" on the fifth frame is index 4. gotoAndStop(4) goes to
  // index 3, from where prevFrame leads to 2. The failures differ: NaN and a missing argument
  // leave the clip playing, while a frame beyond the end or an unknown label keeps the frame but
  // stops the clip.
  const Case cases[] = {
      {"gotoAndStop of the text 3 goes to the third frame", {{"gotoAndStop", {ASValue("3")}}}, 2, Sprite::kStopped, nullptr},
      {"gotoAndStop of a label", {{"gotoAndStop", {ASValue("intro")}}}, 4, Sprite::kStopped, nullptr},
      {"gotoAndPlay of a number plays", {{"gotoAndPlay", {ASValue(2.0)}}}, 1, Sprite::kPlaying, nullptr},
      {"gotoAndPlay of NaN does nothing", {{"gotoAndPlay", {ASValue(kNaN)}}}, 0, Sprite::kPlaying, nullptr},
      {"gotoAndPlay of a frame beyond the clip only stops", {{"gotoAndPlay", {ASValue(70000.0)}}}, 0, Sprite::kStopped,
       nullptr},
      {"gotoAndStop of an unknown label stops", {{"gotoAndStop", {ASValue("nowhere")}}}, 0, Sprite::kStopped, nullptr},
      {"gotoAndStop without argument", {{"gotoAndStop", {}}}, 0, Sprite::kPlaying,
       "error: sprite_goto_and_stop needs one arg"},
      {"gotoAndPlay without argument", {{"gotoAndPlay", {}}}, 0, Sprite::kPlaying,
       "error: sprite_goto_and_play needs one arg"},
      {"nextFrame stops on the next frame", {{"nextFrame", {}}}, 1, Sprite::kStopped, nullptr},
      {"nextFrame stays on the last frame", {{"gotoAndStop", {ASValue(6.0)}}, {"nextFrame", {}}}, 5, Sprite::kStopped,
       nullptr},
      {"prevFrame on the first frame stays", {{"prevFrame", {}}}, 0, Sprite::kStopped, nullptr},
      {"prevFrame goes back", {{"gotoAndStop", {ASValue(4.0)}}, {"prevFrame", {}}}, 2, Sprite::kStopped, nullptr},
      {"stop then play", {{"stop", {}}, {"play", {}}}, 0, Sprite::kPlaying, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case starts on the first frame and playing. An expected kPlaying thus shows that a call
    // left the state alone, and an expected kStopped that it changed it.
    clip->gotoFrame(0);
    clip->setPlayState(Sprite::kPlaying);
    host.lines.clear();
    for (const auto& [method, args] : c.calls) call(clip, method, args);
    EXPECT_EQ(clip->getCurrentFrame(), c.frame);
    EXPECT_EQ(clip->getPlayState(), c.playState);
    if (c.logLine) {
      EXPECT_TRUE(logged(c.logLine));
    }
  }

  // Frame scripts: pairs of (index, function); indexes outside the frames and a trailing index
  // are skipped.
  call(clip, "addFrameScript", {ASValue(0.0), object(f.get()), ASValue(4.0), object(g.get()), ASValue(-1.0),
                                object(f.get()), ASValue(kNaN), object(f.get()), ASValue(70000.0), object(g.get()),
                                ASValue(3.0)});
  struct Script {
    int frame;
    ASObject* function;
  };
  // Indexes count from 0 here. Frames 0 and 4 got a function; 3 was the trailing index with no
  // function after it, and 5 was never given. Frame 0 also shows that the skipped pairs, two of
  // which carry f and one g, did not disturb the stored ones.
  for (const Script& s : {Script{0, f.get()}, Script{4, g.get()}, Script{3, nullptr}, Script{5, nullptr}}) {
    SCOPED_TRACE(s.frame);
    // Scheduling selects the frame whose script currentFrameScript then answers, so the clip does
    // not have to play up to it.
    clip->scheduleFrameScript(s.frame);
    EXPECT_EQ(clip->currentFrameScript().toObject(), s.function);
  }
}

TEST_F(ClipClassesTest, DragAndTheStageMembers) {
  // The four bounds are compared only when constrain is expected; without bounds their values have
  // no meaning.
  struct DragCase {
    const char* why;
    std::vector<ASValue> args;
    bool lockCentre;
    bool constrain;
    float xMin, yMin, xMax, yMax;
  };
  // The first argument is the centre lock and the others are the bounds, in the order left, top,
  // right, bottom. A single bound is enough to constrain: (false, 10) gives left 10, while top
  // falls back to -9999 and right and bottom to 9999.
  const DragCase drags[] = {
      {"startDrag(true) passes no bounds", {ASValue(true)}, true, false, 0, 0, 0, 0},
      {"startDrag(false, 10) takes the defaults for the rest", {ASValue(false), ASValue(10.0)}, false, true, 10, -9999,
       9999, 9999},
      {"all four bounds", {ASValue(false), ASValue(1.0), ASValue(2.0), ASValue(3.0), ASValue(4.0)}, false, true, 1, 2, 3, 4},
  };
  for (const DragCase& d : drags) {
    SCOPED_TRACE(d.why);
    call(clip, "startDrag", d.args);
    const DragState& state = root->dragState();
    EXPECT_EQ(state.character.get(), clip);
    EXPECT_EQ(state.lockCentre, d.lockCentre);
    EXPECT_EQ(state.constrain, d.constrain);
    if (d.constrain) {
      EXPECT_EQ(state.xMin, d.xMin);
      EXPECT_EQ(state.yMin, d.yMin);
      EXPECT_EQ(state.xMax, d.xMax);
      EXPECT_EQ(state.yMax, d.yMax);
    }
    call(clip, "stopDrag");
    // The state is fetched anew after stopDrag; an empty character is what marks that no drag is
    // going on.
    EXPECT_EQ(root->dragState().character.get(), nullptr);
  }

  ASObject* stage = player->getStage();
  struct AlignCase {
    const char* text;
    uint32_t flags;
  };
  // Each letter adds a bit: R is 0x20, and BR at 0x21 leaves 0x01 for B. TL is 0x10 for L plus
  // 0x02 for T. In "BTL" the B wins over the T, so the result is 0x10 plus 0x01, or 0x11. The text
  // reads back as written, T included, so it cannot be rebuilt from the flags.
  for (const AlignCase& a : {AlignCase{"TL", 0x12}, AlignCase{"BR", 0x21}, AlignCase{"", 0}, AlignCase{"BTL", 0x11},
                             AlignCase{"R", 0x20}}) {
    SCOPED_TRACE(a.text);
    ASSERT_TRUE(writeMember(stage, "align", ASValue(a.text)));
    EXPECT_EQ(root->alignFlags(), a.flags);
    ASValue back;
    readMember(stage, "align", &back);
    EXPECT_STREQ(back.convertToString().c_str(), a.text);
  }

  int resizes = 0;
  // The listener reaches the counter through its user data, as the native function captures
  // nothing.
  smart_ptr<ASObject> counter(testing::makeNative(player.get(), [](const FunctionCall& c) { ++*static_cast<int*>(c.userData); }, &resizes));
  static_cast<ASStage*>(stage)->addEventListener(String("resize"), ASValue(counter.get()), false, 0, false);
  struct ScaleCase {
    int mode;
    const char* name;
    double stageWidth;
    double stageHeight;
  };
  // Only mode 3 reports the viewport's size as stageWidth and stageHeight; the other modes report
  // the movie's 480 by 320. Mode 0 shares the name EXACT_FIT with mode 3 but not its size, so the
  // name alone does not tell the two apart.
  for (const ScaleCase& s : {ScaleCase{1, "NO_BORDER", 480, 320}, ScaleCase{2, "SHOW_ALL", 480, 320},
                             ScaleCase{3, "EXACT_FIT", 1024, 768}, ScaleCase{0, "EXACT_FIT", 480, 320}}) {
    SCOPED_TRACE(s.mode);
    // Two different widths per case make two changes, and the step to the next case changes width
    // and mode again. Four cases with two calls each give the 8 events expected below.
    root->setDisplayViewport(0, 0, 1000, 768, s.mode);
    root->setDisplayViewport(0, 0, 1024, 768, s.mode);
    ASValue name, width, height, frameWidth;
    readMember(stage, "scaleMode", &name);
    readMember(stage, "stageWidth", &width);
    readMember(stage, "stageHeight", &height);
    // "width" is not "stageWidth": it stays at the movie's 480 even in mode 3, where stageWidth is
    // 1024.
    readMember(stage, "width", &frameWidth);
    EXPECT_STREQ(name.convertToString().c_str(), s.name);
    EXPECT_EQ(width.toNumber(), s.stageWidth);
    EXPECT_EQ(height.toNumber(), s.stageHeight);
    EXPECT_EQ(frameWidth.toNumber(), 480);
  }
  EXPECT_EQ(resizes, 8) << "every change of the viewport sends \"resize\"";
  // Repeats exactly what the last case left behind: 1024 by 768 in mode 0.
  root->setDisplayViewport(0, 0, 1024, 768, 0);
  EXPECT_EQ(resizes, 8) << "the same viewport again sends nothing";
}

TEST_F(DisplayClassesTest, StageAlignConstantsAreTheAlignmentTexts) {
  ASClass* align = player->as3Engine().getClass(String("flash.display"), String("StageAlign"), true);
  ASSERT_NE(align, nullptr);
  const char* const pairs[][2] = {{"BOTTOM", "B"}, {"BOTTOM_LEFT", "BL"}, {"BOTTOM_RIGHT", "BR"}, {"LEFT", "L"},
                                  {"RIGHT", "R"},  {"TOP", "T"},          {"TOP_LEFT", "TL"},     {"TOP_RIGHT", "TR"}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair[0]);
    ASValue value;
    // The constants are read from the class object itself, as a script reads StageAlign.TOP, and
    // not from an instance.
    ASSERT_TRUE(align->getMember(StringI(pair[0]), &value));
    EXPECT_STREQ(value.convertToString().c_str(), pair[1]);
  }
  // Every class of the package with the class it derives from (null: none).
  const char* const classes[][3] = {{"FrameLabel", nullptr, nullptr},
                                    {"DisplayObject", "flash.events", "EventDispatcher"},
                                    {"DisplayObjectContainer", "flash.display", "DisplayObject"},
                                    {"Sprite", "flash.display", "DisplayObjectContainer"},
                                    {"MovieClip", "flash.display", "Sprite"},
                                    {"Loader", "flash.display", "DisplayObjectContainer"},
                                    {"LoaderInfo", "flash.events", "EventDispatcher"},
                                    {"StageAlign", nullptr, nullptr},
                                    {"Stage", "flash.display", "DisplayObjectContainer"},
                                    {"BitmapDataChannel", nullptr, nullptr},
                                    {"BitmapData", nullptr, nullptr},
                                    {"Bitmap", "flash.display", "DisplayObject"}};
  for (const auto& c : classes) {
    SCOPED_TRACE(c[0]);
    ASClass* cls = player->as3Engine().getClass(String("flash.display"), String(c[0]), true);
    ASSERT_NE(cls, nullptr);
    ASClass* base = c[1] ? player->as3Engine().getClass(String(c[1]), String(c[2]), true) : nullptr;
    // Without this check a base class that cannot be found would be null, and would then match a
    // class that wrongly has no base.
    if (c[1]) {
      ASSERT_NE(base, nullptr);
    }
    // Compares the direct base only; the rows together cover the longer chain, from MovieClip
    // through Sprite up to EventDispatcher.
    EXPECT_EQ(cls->base(), base);
  }
}

// The direct accessors of the placement members (what the interpreter's member sites keep for a
// receiver's type) answer as the virtual members of every display type do: the same read, and a
// write leaving the object as the virtual write leaves its twin. The stage and text fields answer
// width and height themselves, so their types give no accessor for them.
TEST_F(DisplayClassesTest, PlacementAccessorsAnswerAsTheVirtualMembers) {
  AS3Engine& engine = player->as3Engine();
  // make returns a new object on each call, so the two twins of a check share no state. ownSize
  // marks the types that answer width and height themselves.
  struct Type {
    const char* why;
    std::function<smart_ptr<ASObject>()> make;
    bool ownSize;
  };
  // Returns a factory and not an object. The two names are captured by value because the
  // parameters of the outer lambda are gone by the time the factory is called; the engine outlives
  // both and is captured by reference.
  auto made = [&engine](const char* package, const char* name) {
    return [&engine, package, name] { return smart_ptr<ASObject>(engine.createObject(String(package), String(name))); };
  };
  const Type types[] = {
      {"a sprite", made("flash.display", "Sprite"), false},
      {"a movie clip", made("flash.display", "MovieClip"), false},
      {"the stage", made("flash.display", "Stage"), true},
      {"a loader", made("flash.display", "Loader"), false},
      {"a bitmap", made("flash.display", "Bitmap"), false},
      {"a text field", made("flash.text", "TextField"), true},
      {"a video", made("flash.media", "Video"), false},
      {"a shape of 10 by 20", [this] { return smart_ptr<ASObject>(rect(Rect{0, 10, 0, 20}, "shape").get()); }, false},
  };
  // "written" is the value used for the write check, and "plain" is what the accessor's plainValue
  // has to say. It is false for width and height only.
  struct Member {
    int id;
    ASValue written;
    bool plain;
  };
  const Member members[] = {
      {kMemberX, ASValue(12.5), true},       {kMemberY, ASValue(-3.0), true},
      {kMemberXScale, ASValue(2.0), true},   {kMemberYScale, ASValue(0.5), true},
      {kMemberAlpha, ASValue(0.25), true},   {kMemberVisible, ASValue(false), true},
      {kMemberWidth, ASValue(30.0), false},  {kMemberHeight, ASValue(5.0), false},
      {kMemberRotation, ASValue(30.0), true},
  };
  // Every placement member as the virtual read gives it.
  auto placement = [&members](ASObject* o) {
    std::string all;
    for (const Member& m : members) {
      ASValue v;
      // A member that is not answered becomes "-", so a missing value and an empty one do not look
      // alike, and the ";" keeps neighbouring values from running together.
      all += o->getStandardMember(m.id, &v) ? std::string(v.convertToString().c_str()) : "-";
      all += ";";
    }
    return all;
  };
  for (const Type& type : types) {
    SCOPED_TRACE(type.why);
    for (const Member& member : members) {
      SCOPED_TRACE(member.id);
      // New twins for each member, so that a write made for one member cannot show up in the check
      // of the next. One twin takes the direct path and the other the virtual one.
      smart_ptr<ASObject> a = type.make();
      smart_ptr<ASObject> b = type.make();
      ASSERT_TRUE(a && b);
      const StandardAccessor* accessor = a->standardAccessor(member.id);
      const bool size = member.id == kMemberWidth || member.id == kMemberHeight;
      // No accessor is the right answer here: a shared one would bypass the type's own width and
      // height.
      if (type.ownSize && size) {
        EXPECT_EQ(accessor, nullptr);
        continue;
      }
      ASSERT_NE(accessor, nullptr);
      EXPECT_EQ(accessor, b->standardAccessor(member.id)) << "one accessor for the type";
      EXPECT_EQ(accessor->plainValue, member.plain);
      ASValue direct;
      ASValue virtualRead;
      // Reads are compared before anything is written, both whether the member was answered and
      // the value itself.
      EXPECT_EQ(accessor->get(a.get(), &direct), b->getStandardMember(member.id, &virtualRead));
      EXPECT_STREQ(direct.convertToString().c_str(), virtualRead.convertToString().c_str());
      EXPECT_EQ(accessor->set(a.get(), member.written), b->setStandardMember(member.id, member.written));
      // Compares all the placement members and not just the written one, because a write may move
      // others along with it, as a new width can change the scale.
      EXPECT_EQ(placement(a.get()), placement(b.get()));
    }
  }
  smart_ptr<ASObject> point(engine.createObject(String("flash.geom"), String("Point")));
  ASSERT_TRUE(point);
  EXPECT_EQ(point->standardAccessor(kMemberX), nullptr) << "only display objects have accessors";
}

// A container's methods called with another display object as "this" (read off a sprite, a
// method is a plain function a script may call on anything, here a text field, which answers the
// display objects' class id but holds no children) change nothing and answer nothing.
TEST_F(DisplayClassesTest, ContainerMethodsOnATextFieldDoNothing) {
  AS3Engine& engine = player->as3Engine();
  smart_ptr<ASObject> field(engine.createObject(String("flash.text"), String("TextField")));
  ASSERT_NE(field.get(), nullptr);
  ASClass* container = engine.getClass(String("flash.display"), String("DisplayObjectContainer"), true);
  ASSERT_NE(container, nullptr);
  smart_ptr<Sprite> child = clip("child");
  for (const char* name : {"addChild", "getChildAt", "getChildIndex", "contains", "removeChild"}) {
    SCOPED_TRACE(name);
    ASValue method;
    // The method is taken from the container class and not from the field, so the field's own
    // class cannot turn the call away by lacking the name.
    ASSERT_TRUE(container->findBuiltinMember(StringI(name), &method));
    ASSERT_NE(method.toFunction(), nullptr);
    ASEnvironment env(player.get());
    // The single argument goes on the environment's stack, and topIndex, read after the push,
    // tells the call where it lies. The same sprite serves all five methods, even getChildAt,
    // which would expect a number.
    env.push(ASValue(child.get()));
    ASValue result;
    // The second argument is "this": the function runs on the text field although it belongs to
    // containers, which a lookup by name on the field would not bring about.
    method.toFunction()->call(FunctionCall(&result, field.get(), &env, 1, env.topIndex()));
    EXPECT_TRUE(result.isUndefined());
    // An undefined result alone would not rule out a half-done add; the sprite must not have been
    // given a parent either.
    EXPECT_EQ(child->getParent(), nullptr);
  }
}

}  // namespace
}  // namespace flinta
