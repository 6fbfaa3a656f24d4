/*
 * Tests how a Character combines its state with that of its parents, and what scripts, pointer
 * input and the renderer get from it. Many checks use the chain stage, a, b, leaf that makeChain
 * builds on the fixture's player; the table tests restart the fixture and rebuild the chain for
 * each row, so no cache or flag carries over. World values are cached and refreshed from the
 * topmost changed ancestor down, while redraw marks travel up to the parents. Drawing is observed
 * through a RecordingRenderHandler, and the 3D expectations are worked out by hand for a 200 by
 * 100 frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "libs/flinta/standard_members.h"
#include "libs/flinta/tests/display_test_support.h"

namespace flinta {
namespace {

using testing::DisplayTest;
using testing::RecordingRenderHandler;
using testing::TestContainer;

void expectRect(const Rect& actual, const Rect& expected, const char* why) {
  EXPECT_NEAR(actual.x_min, expected.x_min, 1e-3) << why;
  EXPECT_NEAR(actual.x_max, expected.x_max, 1e-3) << why;
  EXPECT_NEAR(actual.y_min, expected.y_min, 1e-3) << why;
  EXPECT_NEAR(actual.y_max, expected.y_max, 1e-3) << why;
}

class CharacterTest : public DisplayTest {
 public:
  // stage -> a -> b -> leaf, each a container.
  void makeChain() {
    // The containers are made without a parent; adding them to a list is what links the chain. b
    // has no name, and the _target case relies on that: its path reads /a/noname.
    a = new TestContainer(player.get(), nullptr, "a");
    b = new TestContainer(player.get(), nullptr, nullptr);
    leaf = new TestContainer(player.get(), nullptr, "leaf");
    stage->list.add(a.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
    a->list.add(b.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
    b->list.add(leaf.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
  }
  std::string read(Character* c, int member) {
    ASValue v;
    // The marker keeps an id that is not handled apart from a member that is handled and reads as
    // undefined or null.
    if (!c->getStandardMember(member, &v)) return "<unhandled>";
    return v.convertToString().c_str();
  }
  // After another SetUp these still point at the previous player's containers, so makeChain has to
  // run again before they are used.
  smart_ptr<TestContainer> a, b, leaf;
};

TEST_F(CharacterTest, WorldValuesComeFromTheOutermostDirtyAncestor) {
  struct Case {
    const char* why;
    Matrix matrices[4];  // stage, a, b, leaf
    float alphas[4];
    int changedLevel;    // -1: nothing changes after the first read
    Matrix changedTo;
    Matrix expectedWorld;
    float expectedAlpha;
    int expectedRefreshes;
  };
  const Matrix id;
  const Case cases[] = {
      {"a parent's change refreshes its subtree once",
       {id, translation(10, 0), scale(2, 2), translation(1, 1)}, {1, 1, 1, 1}, 1, translation(20, 5),
       [] {
         // translation(20, 5) times scale 2 times translation(1, 1): x is 20 + 2 * 1 = 22 and y is
         // 5 + 2 * 1 = 7. The three refreshes are a, b and leaf; the stage above the change keeps
         // its cached value.
         Matrix m;
         m.m[0][0] = 2, m.m[1][1] = 2, m.m[0][2] = 22, m.m[1][2] = 7;
         return m;
       }(), 1, 3},
      {"nothing dirty: no refresh", {id, translation(3, 4), id, id}, {1, 0.5f, 1, 0.5f}, -1, id,
       translation(3, 4), 0.25f, 0},
      {"an overflowing product is stored as 0", {id, scale(1e30f, 1), scale(1e30f, 1), id}, {1, 1, 1, 1}, 2,
       scale(1e30f, 1), [] {
         // 1e30 * 1e30 is 1e60, beyond the float range of about 3.4e38, and the cache holds 0 in
         // place of infinity. The new matrix equals the old one, yet b and leaf are refreshed:
         // setting an equal matrix still marks it as changed.
         Matrix m;
         m.m[0][0] = 0;
         return m;
       }(), 1, 2},
      {"the leaf alone", {id, id, id, translation(5, 5)}, {1, 1, 1, 1}, 3, translation(6, 6), translation(6, 6), 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TearDown();
    SetUp();
    makeChain();
    Character* levels[4] = {stage.get(), a.get(), b.get(), leaf.get()};
    for (int i = 0; i < 4; ++i) {
      levels[i]->setMatrix(c.matrices[i]);
      CxForm cx;
      // m[3][0] is the alpha multiplier. Multipliers combine down the chain, so 0.5 on a and 0.5
      // on the leaf give 0.25.
      cx.m[3][0] = c.alphas[i];
      levels[i]->setCxForm(cx);
    }
    // Both reads come before the counter is reset. They bring matrix and colour up to date along
    // the chain, so only the change made by the case can cause a refresh afterwards.
    leaf->getWorldMatrix();
    leaf->getWorldCxForm();
    TestContainer::refreshes() = 0;
    if (c.changedLevel >= 0) levels[c.changedLevel]->setMatrix(c.changedTo);
    const Matrix world = leaf->getWorldMatrix();
    EXPECT_EQ(TestContainer::refreshes(), c.expectedRefreshes);
    for (int r = 0; r < 2; ++r) {
      for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(world.m[r][k], c.expectedWorld.m[r][k]) << r << "," << k;
    }
    EXPECT_FLOAT_EQ(leaf->getWorldCxForm().m[3][0], c.expectedAlpha);
  }
}

TEST_F(CharacterTest, SettersInvalidateOnlyOnChangeAndShareConstantsUntilThen) {
  makeChain();
  // Compares addresses, not values: an untouched character refers to one shared identity matrix
  // and gets its own when setMatrix is called. Writing through the shared one would move the other
  // characters that use it.
  EXPECT_EQ(&leaf->getMatrix(), &Character::identityMatrix());
  EXPECT_FALSE(leaf->ownsMatrix());
  EXPECT_FALSE(leaf->ownsCxForm());
  // Clears marks left from building the chain; otherwise the checks for true below could pass on
  // old ones.
  for (Character* c : {stage.get(), a.get(), b.get(), leaf.get()}) c->setNeedsRedraw(false);
  leaf->setVisible(true);
  EXPECT_FALSE(a->needsRedraw()) << "setVisible with the same value";
  leaf->setVisible(false);
  EXPECT_TRUE(a->needsRedraw());
  EXPECT_TRUE(stage->needsRedraw());
  EXPECT_FALSE(leaf->needsRedraw()) << "the character itself is not marked";
  leaf->setMatrix(translation(1, 2));
  EXPECT_TRUE(leaf->ownsMatrix());
  EXPECT_FALSE(leaf->ownsCxForm());
}

TEST_F(CharacterTest, StandardMembersReadAndWrite) {
  struct Case {
    const char* why;
    bool as3;
    std::function<std::string(CharacterTest&)> run;
    std::string expected;
  };
  // Builds a run function that writes one member and reads it back, or reads readMember if that is
  // not negative. The closure captures by value because it is stored in the table and called after
  // writeRead has returned.
  auto writeRead = [](int member, ASValue value, int readMember = -1) {
    return [=](CharacterTest& t) {
      t.leaf->setStandardMember(member, value);
      return t.read(t.leaf.get(), readMember < 0 ? member : readMember);
    };
  };
  const Case cases[] = {
      {"_x", false, writeRead(kMemberX, ASValue(12.5)), "12.5"},
      {"_y", true, writeRead(kMemberY, ASValue(-3.0)), "-3"},
      {"an infinite _x reads 0", false, writeRead(kMemberX, ASValue(INFINITY)), "0"},
      {"_xscale in percent", false, writeRead(kMemberXScale, ASValue(50.0)), "50"},
      {"scaleX as a fraction", true, writeRead(kMemberXScale, ASValue(0.5)), "0.5"},
      {"_yscale in percent", false, writeRead(kMemberYScale, ASValue(250.0)), "250"},
      {"_alpha 50 is a multiplier of 0.5", false,
       [](CharacterTest& t) {
         // Without AS3 alpha is a percentage: 50 is stored as 50 / 100 = 0.5 and multiplied by 100
         // when read. With AS3, as in the next case, the number is stored as given.
         t.leaf->setStandardMember(kMemberAlpha, ASValue(50.0));
         return std::to_string(t.leaf->getCxForm().m[3][0]) + " " + t.read(t.leaf.get(), kMemberAlpha);
       },
       "0.500000 50"},
      {"alpha 0.5 stays 0.5", true,
       [](CharacterTest& t) {
         t.leaf->setStandardMember(kMemberAlpha, ASValue(0.5));
         return std::to_string(t.leaf->getCxForm().m[3][0]);
       },
       "0.500000"},
      {"a negative determinant reads a negative x scale", false,
       [](CharacterTest& t) {
         // The determinant is -2. The mirroring is attributed to the x axis, so x reads -200 and y
         // stays 100.
         t.leaf->setMatrix(scale(-2, 1));
         return t.read(t.leaf.get(), kMemberXScale) + " " + t.read(t.leaf.get(), kMemberYScale);
       },
       "-200 100"},
      {"_rotation 90 on scales 2 and 1", false,
       [](CharacterTest& t) {
         t.leaf->setMatrix(scale(2, 1));
         // The columns are (2 cos, 2 sin) and (-sin, cos), which at 90 degrees gives the entries
         // 0, -1, 2, 0. The old scales have to survive the new angle, or 2 and 1 would be lost.
         t.leaf->setStandardMember(kMemberRotation, ASValue(90.0));
         const Matrix& m = t.leaf->getMatrix();
         // The float cosine of 90 degrees leaves a tiny remainder that could print as "-0.000".
         // Values below 5e-4 would round to zero at three decimals anyway, so they become a plain
         // 0.
         auto z = [](float v) { return std::fabs(v) < 5e-4f ? 0.0 : double{v}; };
         char text[64];
         std::snprintf(text, sizeof text, "%.3f %.3f %.3f %.3f", z(m.m[0][0]), z(m.m[0][1]), z(m.m[1][0]), z(m.m[1][1]));
         return std::string(text) + " " + t.read(t.leaf.get(), kMemberRotation);
       },
       "0.000 -1.000 2.000 0.000 90"},
      {"a rotated, unevenly scaled clip reads its own scales and angle", false,
       [](CharacterTest& t) {
         std::string out;
         for (float sx : {2.0f, -2.0f}) {
           Matrix m;
           // For sx = -2 the entries are 0, -1, -2, 0. The x column alone points to -90 degrees;
           // only with the negative determinant taken into account does it read as scale -200 at
           // 90 degrees.
           m.setScaleRotation(sx, 1, static_cast<float>(M_PI / 2));
           t.leaf->setMatrix(m);
           out += t.read(t.leaf.get(), kMemberXScale) + " " + t.read(t.leaf.get(), kMemberYScale) + " " +
                       t.read(t.leaf.get(), kMemberRotation) + "; ";
         }
         return out;
       },
       "200 100 90; -200 100 90; "},
      {"writing the angle or a scale again keeps a rotated clip's shape", false,
       [](CharacterTest& t) {
         std::string out;
         for (float sx : {2.0f, -2.0f}) {
           Matrix m;
           m.setScaleRotation(sx, 1, static_cast<float>(M_PI / 3));
           t.leaf->setMatrix(m);
           // The three members are read and written back in turn on the same matrix, so an error
           // in one step carries into the next. An entry that drifts is reported by its index, k =
           // 2 being m[1][0].
           for (int member : {kMemberRotation, kMemberXScale, kMemberYScale}) {
             ASValue same;
             t.leaf->getStandardMember(member, &same);
             t.leaf->setStandardMember(member, same);
           }
           const Matrix& now = t.leaf->getMatrix();
           for (int k = 0; k < 4; ++k) {
             const float was = m.m[k / 2][k % 2], is = now.m[k / 2][k % 2];
             if (std::fabs(was - is) > 1e-3f) out += std::to_string(k) + ": " + std::to_string(is) + " ";
           }
         }
         return out;
       },
       ""},
      {"_width 0 changes nothing", false,
       [](CharacterTest& t) {
         smart_ptr<Character> r = t.rect({0, 10, 0, 20}, "r");
         t.leaf->list.add(r.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
         // Both writes are dropped before the leaf gets a matrix of its own. Taken literally, 0
         // would collapse the leaf to width 0, and the next case shows that no later _width write
         // could bring it back.
         t.leaf->setStandardMember(kMemberWidth, ASValue(0.0));
         t.leaf->setStandardMember(kMemberWidth, ASValue(-5.0));
         return t.read(t.leaf.get(), kMemberWidth) + " " + std::to_string(t.leaf->ownsMatrix());
       },
       "10 0"},
      {"_width on a character of width 0 changes nothing", false,
       [](CharacterTest& t) {
         // The leaf is empty, so the scale would be 30 / 0.
         t.leaf->setStandardMember(kMemberWidth, ASValue(30.0));
         return t.read(t.leaf.get(), kMemberWidth) + " " + std::to_string(t.leaf->ownsMatrix());
       },
       "0 0"},
      {"_width scales to the asked width", false,
       [](CharacterTest& t) {
         smart_ptr<Character> r = t.rect({0, 10, 0, 20}, "r");
         t.leaf->list.add(r.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
         // 25 / 10 gives an x scale of 2.5, read as 250 percent. The y scale is not touched, so
         // the height stays 20.
         t.leaf->setStandardMember(kMemberWidth, ASValue(25.0));
         return t.read(t.leaf.get(), kMemberWidth) + " " + t.read(t.leaf.get(), kMemberXScale) + " " +
                t.read(t.leaf.get(), kMemberHeight);
       },
       "25 250 20"},
      {"_target of the root", false, [](CharacterTest& t) { return t.read(t.stage.get(), kMemberTarget); }, "/"},
      {"_target of a named child", false, [](CharacterTest& t) { return t.read(t.a.get(), kMemberTarget); }, "/a"},
      {"_target of an unnamed grandchild", false, [](CharacterTest& t) { return t.read(t.b.get(), kMemberTarget); },
       "/a/noname"},
      {"_parent at the top is null", false, [](CharacterTest& t) { return t.read(t.stage.get(), kMemberParent); },
       "null"},
      {"mask set to itself is refused", false,
       [](CharacterTest& t) {
         // The refusal shows in three ways: the mask stays null, the leaf is not flagged as a
         // mask, and one line is logged.
         t.leaf->setStandardMember(kMemberMask, ASValue(static_cast<ASObject*>(t.leaf.get())));
         return t.read(t.leaf.get(), kMemberMask) + " " + std::to_string(t.leaf->isMask()) + " " +
                std::to_string(t.logHost().lines.size());
       },
       "null 0 1"},
      {"mask set to an ancestor is refused", false,
       [](CharacterTest& t) {
         t.leaf->setStandardMember(kMemberMask, ASValue(static_cast<ASObject*>(t.a.get())));
         return t.read(t.leaf.get(), kMemberMask) + " " + std::to_string(t.a->isMask());
       },
       "null 0"},
      {"mask set to a non-character is none", false,
       [](CharacterTest& t) {
         smart_ptr<ASObject> plain(new ASObject(t.player.get()));
         t.leaf->setStandardMember(kMemberMask, ASValue(plain.get()));
         return t.read(t.leaf.get(), kMemberMask);
       },
       "null"},
      {"mask set to a sibling", false,
       [](CharacterTest& t) {
         smart_ptr<Character> m = t.rect({0, 1, 0, 1}, "m");
         t.b->list.add(m.get(), 2, false, nullptr, nullptr, nullptr, 0, 0);
         t.leaf->setStandardMember(kMemberMask, ASValue(static_cast<ASObject*>(m.get())));
         // Checks both ends of the link: the leaf refers to the mask, and the mask knows that it
         // is one.
         return std::to_string(t.leaf->getMask() == m.get()) + " " + std::to_string(m->isMask());
       },
       "1 1"},
      {"cacheAsBitmap", false,
       [](CharacterTest& t) {
         // Cleared on an ancestor, because a change marks the parents for redraw and not the
         // character itself.
         t.a->setNeedsRedraw(false);
         t.leaf->setStandardMember(kMemberCacheAsBitmap, ASValue(true));
         return t.read(t.leaf.get(), kMemberCacheAsBitmap) + " " + std::to_string(t.a->needsRedraw());
       },
       "true 1"},
      {"_name", false, writeRead(kMemberName, ASValue("clip")), "clip"},
      {"_url and _droptarget are constants", false,
       [](CharacterTest& t) { return t.read(t.leaf.get(), kMemberUrl) + " " + t.read(t.leaf.get(), kMemberDropTarget); },
       "flinta /_root"},
      {"an id of no display member is not handled", false,
       [](CharacterTest& t) { return t.read(t.leaf.get(), kMemberText); }, "<unhandled>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TearDown();
    SetUp();
    // The flag selects the units of scale and alpha. It belongs to the player, so it has to be set
    // again after SetUp.
    player->setAS3(c.as3);
    makeChain();
    EXPECT_EQ(c.run(*this), c.expected);
  }
}

TEST_F(CharacterTest, BoundsAndPointerMapping) {
  RecordingRenderHandler handler;
  smart_ptr<Root> root(new Root());
  root->setFrameRect({0, 200, 0, 100});
  // The frame's centre is (100, 50), and a point at depth z is scaled around it by f / (f + z)
  // with f = 100: 1 at z = 0, one half at z = 100, undefined at z = -100.
  root->setFocalLength(100);
  handler.setCurrentRoot(root.get());

  smart_ptr<Character> r = rect({0, 10, 0, 20}, "r");
  Matrix m = scale(2, 1);
  m.m[0][2] = 5;
  r->setMatrix(m);
  Rect bounds;
  r->getBounds(&bounds);
  EXPECT_EQ(bounds, (Rect{5, 25, 0, 20})) << "bounds through the matrix";

  // 3D screen bounds: a plane pushed away shrinks towards the centre; a corner behind the
  // camera leaves nothing.
  r->setMatrix(Matrix());
  Matrix4 away;
  away.translate(0, 0, 100);
  r->set3DMatrix(away);
  r->getScreenBounds(&bounds);
  expectRect(bounds, {0, 10, 0, 20}, "the default 3D box holds the 2D bounds");
  smart_ptr<TestContainer> holder(new TestContainer(player.get()));
  holder->list.add(r.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
  BoundingBox box;
  r->expandBounds3D(away, &box);
  EXPECT_FLOAT_EQ(box.min.z, 100);
  // Supplies two chosen corners and ignores the matrix, so the expected rectangle depends on the
  // projection alone.
  struct Projected : Character {
    using Character::Character;
    vector3df lo, hi;
    void expandBounds3D(const Matrix4&, BoundingBox* box) override {
      box->expandTo(lo);
      box->expandTo(hi);
    }
  };
  smart_ptr<Projected> p(new Projected(player.get(), nullptr, -1, 1));
  p->switchTo3D();
  p->lo = {0, 0, 100};
  p->hi = {200, 100, 100};
  // With factor one half, x = 0 becomes 100 - 50 = 50 and 200 becomes 150, while y = 0 becomes 25
  // and 100 becomes 75.
  p->getScreenBounds(&bounds);
  expectRect(bounds, {50, 150, 25, 75}, "halved around the centre at z = f");
  p->lo = {0, 0, -100};
  // At z = -100 the divisor f + z is 0 and the corner cannot be projected. The empty result is an
  // inverted rectangle, with x_max below x_min.
  p->getScreenBounds(&bounds);
  EXPECT_TRUE(bounds.x_max < bounds.x_min) << "a corner at the camera plane culls the bounds";

  // A transparent character adds nothing to its parent's 3D box.
  smart_ptr<Character> clear = rect({0, 10, 0, 10}, "clear");
  CxForm invisible;
  invisible.m[3][0] = 0;
  clear->setCxForm(invisible);
  BoundingBox empty;
  clear->expandBounds3D(Matrix4(), &empty);
  EXPECT_TRUE(empty.isEmpty());

  // globalToLocal through a rotated, translated parent.
  smart_ptr<TestContainer> parent(new TestContainer(player.get()));
  Matrix rotated;
  rotated.setScaleRotation(1, 1, static_cast<float>(M_PI / 2));
  rotated.m[0][2] = 100;
  parent->setMatrix(rotated);
  smart_ptr<Character> child = rect({0, 1, 0, 1}, "child");
  parent->list.add(child.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
  Point point{100, 10};
  // The parent maps (x, y) to (100 - y, x), so the world point (100, 10) comes from x = 10, y = 0.
  child->globalToLocal(&point);
  EXPECT_NEAR(point.x, 10, 1e-4);
  EXPECT_NEAR(point.y, 0, 1e-4);

  // An edge-on 3D plane has no hit point: the point stays.
  smart_ptr<Character> edgeOn = rect({0, 1, 0, 1}, "edge");
  Matrix4 turned;
  turned.rotate(Quaternion::fromAxisAngle({0, 1, 0}, 90));
  turned.m[0][3] = 100;
  turned.m[2][3] = 0;
  edgeOn->set3DMatrix(turned);
  // The camera sits at x = 100, in the plane x = 100: every ray to a point of x = 100 runs along it.
  Point same{100, 70};
  edgeOn->globalToLocal(&same);
  EXPECT_FLOAT_EQ(same.x, 100);
  EXPECT_FLOAT_EQ(same.y, 70);
  // The same plane facing the camera maps the point back through its translation.
  Matrix4 facing;
  facing.translate(10, 20, 0);
  edgeOn->set3DMatrix(facing);
  Point mapped{110, 70};
  // At z = 0 the perspective factor is 1, so only the translation is undone: 110 - 10 = 100 and 70
  // - 20 = 50.
  edgeOn->globalToLocal(&mapped);
  EXPECT_NEAR(mapped.x, 100, 1e-3);
  EXPECT_NEAR(mapped.y, 50, 1e-3);

  // hitTestObject: touching edges overlap, a gap does not.
  smart_ptr<Character> left = rect({0, 10, 0, 10}, "left");
  smart_ptr<Character> right = rect({0, 10, 0, 10}, "right");
  right->setMatrix(translation(10, 0));
  EXPECT_TRUE(left->hitTestObject(right.get()));
  right->setMatrix(translation(10.5f, 0));
  EXPECT_FALSE(left->hitTestObject(right.get()));
  // Locals are destroyed in reverse order, root before handler, so the handler lets go of its
  // current root first.
  handler.setCurrentRoot(nullptr);
}

TEST_F(CharacterTest, EventsBubbleToParentsAfterOwnListeners) {
  makeChain();
  std::vector<std::string>& order = testing::lastCall().args;
  order.clear();
  struct Log {
    static void record(const FunctionCall& call) {
      testing::lastCall().args.push_back(static_cast<const char*>(call.userData));
    }
  };
  static const char* names[] = {"leaf", "b", "stage"};
  // a has no listener, so the event must pass through it on the way from b to the stage without a
  // log entry.
  Character* targets[] = {leaf.get(), b.get(), stage.get()};
  std::vector<smart_ptr<ASObject>> functions;
  for (int i = 0; i < 3; ++i) {
    // The name travels as userData, so one native function can log for three targets. The log is
    // the shared lastCall list, which is why it is cleared between dispatches and at the end.
    functions.push_back(testing::makeNative(player.get(), Log::record, const_cast<char*>(names[i])));
    targets[i]->addEventListener(String("ping"), ASValue(functions.back().get()), false, 0, false);
  }
  EXPECT_TRUE(leaf->hasEventListener(String("ping")));
  EXPECT_FALSE(leaf->hasCaptureListener(String("ping")));
  smart_ptr<ASEvent> bubbling(new ASEvent(player.get(), String("ping"), true));
  leaf->dispatchEvent(bubbling.get());
  EXPECT_EQ(order, (std::vector<std::string>{"leaf", "b", "stage"}));
  EXPECT_EQ(bubbling->phase, ASEvent::kBubbling);
  order.clear();
  smart_ptr<ASEvent> still(new ASEvent(player.get(), String("ping"), false));
  leaf->dispatchEvent(still.get());
  EXPECT_EQ(order, (std::vector<std::string>{"leaf"}));
  order.clear();
}

TEST_F(CharacterTest, CustomDisplayCallbackRunsAroundTheHandlersState) {
  RecordingRenderHandler handler;
  smart_ptr<Character> r = rect({0, 4, 0, 4}, "r");
  r->setMatrix(translation(3, 0));
  // The lambda captures nothing, so what it sees goes out through a static and the handler comes
  // in through the user pointer.
  static float seenX = 0;
  r->setDisplayCallback([](const DisplayCallbackInfo& info, void* user) {
    seenX = info.worldMatrix->m[0][2];
    static_cast<RenderHandler*>(user)->state().blendMode = 9;
  }, &handler);
  r->display();
  handler.flush();
  EXPECT_FLOAT_EQ(seenX, 3);
  EXPECT_EQ(handler.state().blendMode, 0) << "the state is restored after the callback";
  EXPECT_EQ(handler.sequence(), (std::vector<std::string>{"beginCustomDraw", "endCustomDraw", "draw r"}));
}

TEST(Geometry3D, PlaneIntersectionAndBoxes) {
  plane3d plane;
  plane.normal = {0, 0, 1};
  // Points on the plane satisfy normal * p + distance = 0, so -5 puts it at z = 5. Starting at z =
  // 0 with direction 2, the line meets it at 2.5 times the direction, which need not have unit
  // length.
  plane.distance = -5;
  vector3df hit;
  ASSERT_TRUE(plane.getIntersectionWithLine({1, 2, 0}, {0, 0, 2}, hit));
  EXPECT_FLOAT_EQ(hit.z, 5);
  EXPECT_FLOAT_EQ(hit.x, 1);
  EXPECT_FALSE(plane.getIntersectionWithLine({0, 0, 0}, {1, 0, 0}, hit)) << "parallel";
  BoundingBox box;
  EXPECT_TRUE(box.isEmpty());
  box.expandTo({1, 2, 3});
  box.expandTo({-1, 5, 0});
  EXPECT_FALSE(box.isEmpty());
  EXPECT_FLOAT_EQ(box.min.x, -1);
  EXPECT_FLOAT_EQ(box.max.y, 5);
}

}  // namespace
}  // namespace flinta

namespace flinta {
namespace {

TEST_F(CharacterTest, CollectorKeepsChildrenMasksAndListenersOfAReachedContainer) {
  makeChain();
  smart_ptr<Character> mask = rect({0, 1, 0, 1}, "mask");
  // The mask is in no display list, and the collector can reach the listener only through the
  // leaf. Both stay registered only if marking the leaf follows these links.
  leaf->setMask(mask.get());
  smart_ptr<ASObject> listener = testing::makeNative(player.get(), testing::recordingNative);
  leaf->addEventListener(String("ping"), ASValue(listener.get()), false, 0, false);
  // A smart_ptr in the test is no root for the collector: stray is held just like the others and
  // is still unregistered. That is why the checks ask isRegistered.
  smart_ptr<ASObject> stray(new ASObject(player.get()));
  player->startCollection();
  // Marking has to fall between startCollection and the advance, which with no deadline runs the
  // collection through. Only the stage is marked by hand; the leaf is reached through a and b.
  stage->markReachable();
  player->markRoots();
  player->advanceCollection(Player::kNoDeadline);
  EXPECT_TRUE(player->isRegistered(leaf.get()));
  EXPECT_TRUE(player->isRegistered(mask.get()));
  EXPECT_TRUE(player->isRegistered(listener.get()));
  EXPECT_FALSE(player->isRegistered(stray.get()));
}

}  // namespace
}  // namespace flinta

namespace flinta {
namespace {

TEST_F(CharacterTest, GenericCharactersHitTestThroughTheirMatrix) {
  smart_ptr<Character> r = rect({0, 10, 0, 5}, "r");
  Matrix m = scale(2, 2);
  // Scale 2 and shift 100 turn the 10 by 5 rectangle into x 100 to 120 and y 0 to 10, so (119, 9)
  // is inside while (121, 5) and (110, 11) are just outside.
  m.m[0][2] = 100;
  r->setMatrix(m);
  struct Case {
    float x, y;
    bool hit;
  };
  for (const Case& c : {Case{100, 0, true}, Case{119, 9, true}, Case{121, 5, false}, Case{99, 5, false}, Case{110, 11, false}}) {
    EXPECT_EQ(r->hitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
    EXPECT_EQ(r->hitTestEntity(c.x, c.y), c.hit ? r.get() : nullptr);
  }
  EXPECT_TRUE(r->is(kClassGenericCharacter));
  EXPECT_TRUE(r->is(kClassCharacter));
  EXPECT_TRUE(r->is(kClassEventDispatcher));
  // rect() adds the definition it uses to definitions, so back() is the one behind r.
  EXPECT_EQ(r->getDefinition(), definitions.back().get());

  // A shape has no frames: it never asks to be advanced, not even before its first advance.
  EXPECT_FALSE(r->needsAdvance());
  smart_ptr<Character> placed(definitions.back()->createCharacterInstance(nullptr, 2));
  ASSERT_NE(placed.get(), nullptr);
  EXPECT_FALSE(placed->needsAdvance()) << "made by its definition for a place tag";
}

RenderHandler* makeRecordingHandler() { return new RecordingRenderHandler(); }

TEST_F(CharacterTest, StartUpMakesAndStartsTheRenderHandler) {
  // The fixture has already started the library, so it is shut down and started by hand here.
  // SetUp at the end restores what the fixture's own TearDown expects.
  TearDown();
  ASSERT_TRUE(initialize(&logHost(), 0, makeRecordingHandler));
  auto* handler = static_cast<RecordingRenderHandler*>(getRenderHandler());
  ASSERT_NE(handler, nullptr);
  // Started first, then the player context makes the two glyph atlases' textures through it.
  EXPECT_EQ(handler->calls, (std::vector<std::string>{"startUp", "createBitmap 5 512x512 TextureCacheAlpha",
                                                      "createBitmap 5 512x512 TextureCacheRGBA"}));
  shutdown();
  EXPECT_EQ(getRenderHandler(), nullptr);
  SetUp();
}

}  // namespace
}  // namespace flinta
