// Geometry for scripts: Point, Matrix, ColorTransform and Rectangle in both languages, the
// float guard on written fields, Color and Transform over a character's colour and matrix, and
// createRectangle in both kinds of player.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as_display_objects.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_geometry.h"
#include "libs/flinta/player.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/tests/display_test_support.h"

namespace flinta {
namespace {

using testing::DisplayTest;
using testing::TestContainer;

// Helpers that hide the differences between the two script languages, so that one test body can
// run in both kinds of player. Each test picks the language with setAS3 before it makes objects.
class ScriptGeometryTest : public DisplayTest {
 public:
  // Calls a function value with this and arguments; the result.
  ASValue call(const ASValue& function, ASObject* self, std::vector<ASValue> args) {
    ASEnvironment env(player.get());
    // Pushed last to first, so that the first argument is on top of the stack, where the call
    // starts reading.
    for (auto it = args.rbegin(); it != args.rend(); ++it) env.push(*it);
    ASValue result;
    call_method(&result, function, &env, self, static_cast<int>(args.size()), env.topIndex(), "test");
    return result;
  }
  // A method's object result, held: pooled instances that only their pool holds are recycled.
  smart_ptr<ASObject> made(ASObject* self, const char* name, std::vector<ASValue> args = {}) {
    return smart_ptr<ASObject>(method(self, name, std::move(args)).toObject());
  }
  // Finds the method through the object itself, as a script would. A missing name is reported, and
  // the call is then tried with an undefined function.
  ASValue method(ASObject* self, const char* name, std::vector<ASValue> args = {}) {
    ASValue m;
    EXPECT_TRUE(self->getMember(StringI(name), &m)) << name;
    return call(m, self, args);
  }
  // new flash.geom.<name>(args) in an ActionScript 3 player; the AS2 constructors otherwise.
  smart_ptr<ASObject> make(const char* name, std::vector<ASValue> args) {
    // In ActionScript 2 a name other than Point or Matrix ends at the ColorTransform constructor,
    // so make must not be used for a Rectangle there.
    if (!player->isAS3()) {
      NativeCallback as2 = std::string(name) == "Point" ? as2PointConstructor
                           : std::string(name) == "Matrix" ? as2MatrixConstructor
                                                           : as2ColorTransformConstructor;
      ASValue fn;
      fn.setObject(new ASCppFunction(player.get(), as2));
      // The ActionScript 2 constructors run without a this object and return the new instance. The
      // ActionScript 3 path below works the other way round: the object exists first and the
      // constructor fills it.
      return smart_ptr<ASObject>(call(fn, nullptr, args).toObject());
    }
    AS3Engine& engine = player->as3Engine();
    smart_ptr<ASObject> made(engine.createObject(String("flash.geom"), String(name)));
    ASClass* cls = engine.getClass(String("flash.geom"), String(name), true);
    call(ASValue(cls->constructor()), made.get(), args);
    return made;
  }
  static double read(ASObject* o, const char* name) {
    ASValue v;
    const int id = getStandardMember(String(name));
    // Tries the built-in property first and falls back to an ordinary member when the name has no
    // standard id or the object does not handle it. This lets the same helper read plain objects
    // such as the result of getTransform.
    if (!(id >= 0 && o->getStandardMember(id, &v))) o->getMember(StringI(name), &v);
    return v.toNumber();
  }
  static void write(ASObject* o, const char* name, const ASValue& value) {
    // The same order as in read: an ordinary member is written only if the object does not take
    // the name as a standard one.
    if (!setStandardMemberByName(o, StringI(name), value)) o->setMember(StringI(name), value);
  }
};

TEST_F(ScriptGeometryTest, PointsAndMatricesInBothLanguages) {
  for (bool as3 : {false, true}) {
    SCOPED_TRACE(as3 ? "ActionScript 3" : "ActionScript 2");
    player->setAS3(as3);
    struct PointCase {
      std::vector<ASValue> args;
      double x, y, length;
    };
    // Only exactly two arguments are taken. One or three give the point (0, 0), not a partly
    // filled one.
    for (const PointCase& c : {PointCase{{ASValue(3.0), ASValue(4.0)}, 3, 4, 5}, PointCase{{ASValue(3.0)}, 0, 0, 0},
                               PointCase{{ASValue(1.0), ASValue(2.0), ASValue(3.0)}, 0, 0, 0}}) {
      smart_ptr<ASObject> p = make("Point", c.args);
      ASSERT_TRUE(p && p->is(kClassPoint));
      EXPECT_EQ(read(p.get(), "x"), c.x);
      // The name with a leading underscore reaches the same field.
      EXPECT_EQ(read(p.get(), "_y"), c.y);
      EXPECT_EQ(read(p.get(), "length"), c.length);
    }
    smart_ptr<ASObject> p = make("Point", {ASValue(3.0), ASValue(4.0)});
    write(p.get(), "length", ASValue(9.0));
    // The length stays the square root of 9 + 16, whatever is written to it.
    EXPECT_EQ(read(p.get(), "length"), 5) << "length is read-only";
    smart_ptr<ASObject> q = make("Point", {ASValue(1.0), ASValue(1.0)});
    smart_ptr<ASObject> sum = made(p.get(), "add", {ASValue(q.get())});
    smart_ptr<ASObject> difference = made(p.get(), "subtract", {ASValue(q.get())});
    ASSERT_TRUE(sum && difference);
    EXPECT_EQ(read(sum.get(), "x"), 4);
    EXPECT_EQ(read(difference.get(), "y"), 3);
    EXPECT_TRUE(method(p.get(), "add", {ASValue(1.0)}).isUndefined()) << "not a point";
    method(p.get(), "normalize", {ASValue(0.0)});
    EXPECT_EQ(read(p.get(), "x"), 3) << "normalize(0) changes nothing";
    method(p.get(), "normalize", {ASValue(10.0)});
    // The point (3, 4) has length 5, so normalising to 10 doubles it and x becomes 6.
    EXPECT_FLOAT_EQ(read(p.get(), "x"), 6);
    smart_ptr<ASObject> origin = make("Point", {});
    method(origin.get(), "normalize", {ASValue(1.0)});
    // The origin has length 0 and thus no direction to scale, so x is not a number afterwards.
    // That differs from normalize(0) above, which leaves the point alone.
    EXPECT_TRUE(std::isnan(read(origin.get(), "x")));

    // Four arguments fill the scale and skew fields and leave the translation at 0.
    smart_ptr<ASObject> m = make("Matrix", {ASValue(2.0), ASValue(0.0), ASValue(0.0), ASValue(2.0)});
    ASSERT_TRUE(m && m->is(kClassMatrix));
    EXPECT_EQ(read(m.get(), "tx"), 0);
    EXPECT_EQ(read(m.get(), "A"), 2) << "names without regard to case";
    smart_ptr<ASObject> one = make("Point", {ASValue(1.0), ASValue(1.0)});
    smart_ptr<ASObject> mapped = made(m.get(), "transformPoint", {ASValue(one.get())});
    EXPECT_EQ(read(mapped.get(), "x"), 2);
    method(m.get(), "translate", {ASValue(10.0), ASValue(0.0)});
    mapped = made(m.get(), "transformPoint", {ASValue(one.get())});
    // Scaling comes before the translation: 1 * 2 + 10 is 12, while y stays at 1 * 2.
    EXPECT_EQ(read(mapped.get(), "x"), 12);
    EXPECT_EQ(read(mapped.get(), "y"), 2);
    method(m.get(), "translate", {ASValue(10.0)});
    EXPECT_EQ(read(m.get(), "tx"), 10) << "translate needs two arguments";

    smart_ptr<ASObject> r = make("Matrix", {});
    method(r.get(), "rotate", {ASValue(M_PI / 2)});
    // The cosine of a rounded quarter turn is not exactly zero, hence the tolerance here and for
    // the mapped x below.
    EXPECT_NEAR(read(r.get(), "a"), 0, 1e-7);
    EXPECT_EQ(read(r.get(), "b"), -1);
    EXPECT_EQ(read(r.get(), "c"), 1);
    smart_ptr<ASObject> x = make("Point", {ASValue(1.0), ASValue(0.0)});
    mapped = made(r.get(), "transformPoint", {ASValue(x.get())});
    EXPECT_NEAR(read(mapped.get(), "x"), 0, 1e-7);
    EXPECT_EQ(read(mapped.get(), "y"), 1);

    // The argument's transform applies after this one: M := N M.
    smart_ptr<ASObject> s = make("Matrix", {ASValue(1.0), ASValue(0.0), ASValue(0.0), ASValue(1.0), ASValue(5.0), ASValue(0.0)});
    smart_ptr<ASObject> n = make("Matrix", {ASValue(3.0), ASValue(0.0), ASValue(0.0), ASValue(1.0)});
    method(s.get(), "concat", {ASValue(n.get())});
    // The factor 3 of the argument also applies to the existing offset, 3 * 5 = 15. With the
    // opposite order the offset would stay 5.
    EXPECT_EQ(read(s.get(), "tx"), 15);
    method(s.get(), "scale", {ASValue(2.0), ASValue(4.0)});
    // Scaling multiplies what concat left: 3 * 2 = 6 here and 1 * 4 = 4 in d. The offset is scaled
    // too, 15 * 2 = 30, which the copy shows below.
    EXPECT_EQ(read(s.get(), "a"), 6);
    EXPECT_EQ(read(s.get(), "d"), 4);
    smart_ptr<ASObject> copy = made(s.get(), "clone");
    ASSERT_TRUE(copy && copy.get() != s.get());
    EXPECT_EQ(read(copy.get(), "tx"), 30);
    smart_ptr<ASObject> singular = make("Matrix", {ASValue(0.0), ASValue(0.0), ASValue(0.0), ASValue(0.0), ASValue(4.0), ASValue(5.0)});
    method(singular.get(), "invert");
    // A matrix that has no inverse becomes the identity with the negated offset, so (4, 5) turns
    // into (-4, -5) without a division by zero.
    EXPECT_EQ(read(singular.get(), "a"), 1);
    EXPECT_EQ(read(singular.get(), "tx"), -4);
    EXPECT_EQ(read(singular.get(), "ty"), -5);
  }
}

TEST_F(ScriptGeometryTest, TheFloatGuardOnEveryWrittenField) {
  player->setAS3(true);
  // Values that a float cannot hold as a finite number: both signs beyond its range of about
  // 3.4e38, not-a-number and infinity.
  for (double bad : {1e39, -1e39, static_cast<double>(NAN), static_cast<double>(INFINITY)}) {
    SCOPED_TRACE(bad);
    smart_ptr<ASObject> m = make("Matrix", {ASValue(bad), ASValue(bad), ASValue(bad), ASValue(bad), ASValue(bad), ASValue(bad)});
    for (const char* name : {"a", "b", "c", "d", "tx", "ty"}) {
      EXPECT_EQ(read(m.get(), name), 0) << "constructed " << name;
      // Writes a good value first, so the zero read afterwards must come from the bad write and
      // not from the constructor.
      write(m.get(), name, ASValue(7.0));
      write(m.get(), name, ASValue(bad));
      EXPECT_EQ(read(m.get(), name), 0) << "written " << name;
    }
    // 3e38 still fits into a float and is stored, but ten times that does not. The guard therefore
    // has to cover computed results as well as script values.
    write(m.get(), "a", ASValue(3e38));
    method(m.get(), "scale", {ASValue(10.0), ASValue(1.0)});
    EXPECT_EQ(read(m.get(), "a"), 0) << "a product beyond the float range";
    smart_ptr<ASObject> ct = make("ColorTransform", {ASValue(bad), ASValue(bad)});
    EXPECT_EQ(read(ct.get(), "redMultiplier"), 0);
    // Two arguments reach red and green; blue was not given and keeps its identity multiplier of
    // 1.
    EXPECT_EQ(read(ct.get(), "blueMultiplier"), 1);
    for (const char* name : {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier", "redOffset",
                             "greenOffset", "blueOffset", "alphaOffset"}) {
      write(ct.get(), name, ASValue(bad));
      EXPECT_EQ(read(ct.get(), name), 0) << name;
    }
  }
  // The largest finite float is itself still allowed.
  EXPECT_EQ(floatGuard(FLT_MAX), FLT_MAX);
}

TEST_F(ScriptGeometryTest, ColorTransformMembers) {
  player->setAS3(false);
  smart_ptr<ASObject> nine = make("ColorTransform", std::vector<ASValue>(9, ASValue(0.5)));
  // One argument too many makes the constructor ignore all of them, while the two arguments in the
  // next case are taken.
  EXPECT_TRUE(static_cast<ASColorTransform*>(nine.get())->cxform.isIdentity()) << "nine arguments";
  smart_ptr<ASObject> two = make("ColorTransform", {ASValue(0.5), ASValue(0.25)});
  EXPECT_EQ(read(two.get(), "redMultiplier"), 0.5);
  EXPECT_EQ(read(two.get(), "GREENMULTIPLIER"), 0.25);
  EXPECT_EQ(read(two.get(), "blueMultiplier"), 1);
  // Set before the colour is written, to show below that rgb leaves the alpha offset alone.
  write(two.get(), "alphaOffset", ASValue(-20.0));
  write(two.get(), "rgb", ASValue(static_cast<double>(0xFF8000)));
  const CxForm& c = static_cast<ASColorTransform*>(two.get())->cxform;
  // Writing 0xFF8000 clears the colour multipliers in column 0 and puts the channels into the
  // offsets in column 1: 255 for red, 128 for green and 0 for blue.
  EXPECT_EQ(c.m[0][0], 0);
  EXPECT_EQ(c.m[0][1], 255);
  EXPECT_EQ(c.m[1][1], 128);
  EXPECT_EQ(c.m[2][1], 0);
  EXPECT_EQ(c.m[3][0], 1) << "alpha unchanged";
  EXPECT_EQ(c.m[3][1], -20);
  ASValue rgb;
  // The member is found, but its value is undefined, so a script can set the colour and not read
  // it back.
  EXPECT_TRUE(two->getMember(StringI("color"), &rgb));
  EXPECT_TRUE(rgb.isUndefined()) << "write only";
}

TEST_F(ScriptGeometryTest, RectanglesAndCreateRectangle) {
  for (bool as3 : {false, true}) {
    SCOPED_TRACE(as3 ? "ActionScript 3" : "ActionScript 2");
    player->setAS3(as3);
    // The Rect values are left, right, top and bottom, so {10, 40, 20, 60} is 30 wide and 40 high.
    smart_ptr<ASRectangle> r(createRectangle(player.get(), Rect{10, 40, 20, 60}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->getClass() != nullptr, as3) << "a plain object without the library's class";
    struct Read {
      const char* name;
      double expected;
    };
    for (const Read& e : {Read{"x", 10}, Read{"y", 20}, Read{"width", 30}, Read{"height", 40}, Read{"right", 40},
                          Read{"bottom", 60}, Read{"left", 10}, Read{"top", 20}}) {
      EXPECT_EQ(read(r.get(), e.name), e.expected) << e.name;
    }
    // A recycled pooled instance gets all four values.
    weak_ptr<ASRectangle> first(r.get());
    // Letting the rectangle go allows its pool to hand the instance out again. A field missed on
    // reuse would show a value of the old rectangle, such as 10 for x.
    r = nullptr;
    smart_ptr<ASRectangle> again(createRectangle(player.get(), Rect{1, 2, 3, 4}));
    EXPECT_EQ(read(again.get(), "x"), 1);
    EXPECT_EQ(read(again.get(), "bottom"), 4);
    EXPECT_EQ(read(again.get(), "width"), 1);
  }
  player->setAS3(true);
  AS3Engine& engine = player->as3Engine();
  // Takes a width and a height, unlike the Rect above, which holds edges. Within this test it also
  // hides the fixture's rect helper, which makes characters.
  auto rect = [&](double x, double y, double w, double h) {
    smart_ptr<ASObject> made(engine.createObject(String("flash.geom"), String("Rectangle")));
    ASClass* cls = engine.getClass(String("flash.geom"), String("Rectangle"), true);
    call(ASValue(cls->constructor()), made.get(), {ASValue(x), ASValue(y), ASValue(w), ASValue(h)});
    return made;
  };
  smart_ptr<ASObject> r = rect(10, 20, 30, 40);
  write(r.get(), "x", ASValue(0.0));
  // Moving x from 10 to 0 keeps the right edge at 40, so the width grows from 30 to 40. The next
  // write undoes this for the checks that follow.
  EXPECT_EQ(read(r.get(), "width"), 40) << "the right edge stays";
  write(r.get(), "x", ASValue(10.0));
  EXPECT_TRUE(method(r.get(), "contains", {ASValue(40.0), ASValue(60.0)}).toBool()) << "edges inside";
  // With a single argument there is no point to test, and the answer is false.
  EXPECT_FALSE(method(r.get(), "contains", {ASValue(40.0)}).toBool());
  smart_ptr<ASPoint> inside(createPoint(player.get(), 11, 21));
  EXPECT_TRUE(method(r.get(), "containsPoint", {ASValue(inside.get())}).toBool());
  // Begins at x = 40, exactly where the first rectangle ends, so the two share an edge and no
  // area.
  smart_ptr<ASObject> beside = rect(40, 20, 10, 10);
  EXPECT_TRUE(method(r.get(), "intersects", {ASValue(beside.get())}).toBool()) << "touching edges intersect";
  EXPECT_FALSE(method(r.get(), "containsRect", {ASValue(beside.get())}).toBool());
  smart_ptr<ASObject> cut = made(r.get(), "intersection", {ASValue(beside.get())});
  ASSERT_TRUE(cut);
  EXPECT_EQ(read(cut.get(), "x"), 40);
  // The overlap runs from 40 to 40: a rectangle with a position but no width.
  EXPECT_EQ(read(cut.get(), "width"), 0);
  // The argument is a point, not a rectangle, so there is nothing to intersect with.
  smart_ptr<ASObject> none = made(r.get(), "intersection", {ASValue(inside.get())});
  ASSERT_TRUE(none) << "a zero rectangle, not null";
  EXPECT_EQ(read(none.get(), "right"), 0);
  smart_ptr<ASObject> partial = rect(1, 2, 0, 0);
  ASClass* cls = engine.getClass(String("flash.geom"), String("Rectangle"), true);
  // Runs the constructor again on the existing object, because the lambda above passes four
  // arguments each time.
  call(ASValue(cls->constructor()), partial.get(), {ASValue(1.0), ASValue(2.0)});
  EXPECT_EQ(read(partial.get(), "width"), 0) << "missing arguments count as 0";
}

// Two siblings under one parent let each change to one character be checked for side effects on
// the other.
TEST_F(ScriptGeometryTest, ColorAndTransformReachTheCharacter) {
  player->setAS3(false);
  smart_ptr<TestContainer> parent(new TestContainer(player.get(), nullptr, "p"));
  smart_ptr<Character> a = rect({0, 1, 0, 1}, "a");
  smart_ptr<Character> b = rect({0, 1, 0, 1}, "b");
  stage->list.add(parent.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
  parent->list.add(a.get(), 1, false, nullptr, nullptr, nullptr, 0, 0);
  parent->list.add(b.get(), 2, false, nullptr, nullptr, nullptr, 0, 0);
  ASValue colorFn;
  colorFn.setObject(new ASCppFunction(player.get(), as2ColorConstructor));
  EXPECT_TRUE(call(colorFn, nullptr, {}).isUndefined());
  // An object that is not a character is refused in the same way as a missing argument.
  EXPECT_TRUE(call(colorFn, nullptr, {ASValue(new ASObject(player.get()))}).isUndefined());
  ASObject* color = call(colorFn, nullptr, {ASValue(a.get())}).toObject();
  ASSERT_TRUE(color && color->is(kClassColor));
  // Gives the character a faded alpha first, so that the reset done by setRGB can be seen.
  CxForm faded;
  faded.m[3][0] = 0.5f;
  faded.m[3][1] = 10.0f;
  a->setCxForm(faded);
  method(color, "setRGB", {ASValue(static_cast<double>(0x336699))});
  EXPECT_EQ(method(color, "getRGB").toNumber(), 0x336699);
  EXPECT_EQ(a->getCxForm().m[3][0], 1.0f) << "setRGB replaces the whole transform: alpha back to identity";
  EXPECT_EQ(a->getCxForm().m[3][1], 0.0f);
  EXPECT_EQ(a->getCxForm().m[0][0], 0.0f);
  // Compares addresses, not values: a character without a colour of its own refers to one shared
  // identity object, and a write through a must not touch it.
  EXPECT_EQ(&b->getCxForm(), &Character::identityCxForm()) << "the other character still shares the identity";
  smart_ptr<ASObject> only(new ASObject(player.get()));
  only->setMember(StringI("ra"), ASValue(50.0));
  method(color, "setTransform", {ASValue(only.get())});
  // The member ra is a percentage, so 50 becomes 0.5. Members the object lacks go back to
  // identity, which also clears the red offset that setRGB left.
  EXPECT_EQ(a->getCxForm().m[0][0], 0.5f);
  EXPECT_EQ(a->getCxForm().m[3][0], 1.0f);
  EXPECT_EQ(a->getCxForm().m[0][1], 0.0f);
  smart_ptr<ASObject> got = made(color, "getTransform");
  ASSERT_TRUE(got);
  // Reading goes through steps of 1/255: 0.5 becomes 128/255, or about 50.2 percent. The expected
  // value is computed in float as well, so that the exact comparison holds.
  EXPECT_EQ(read(got.get(), "ra"), static_cast<double>(128 / 255.0f * 100.0f));
  EXPECT_EQ(read(got.get(), "ab"), 0);
  CxForm huge;
  huge.m[0][0] = 1e30f;
  a->setCxForm(huge);
  got = made(color, "getTransform");
  // 1e30 is far too large for that stepped form; the result has to stay positive instead of
  // wrapping to a negative number.
  EXPECT_GT(read(got.get(), "ra"), 0) << "a huge multiplier saturates";

  // Transform: reads follow the world colour, writes go through the character's setters.
  ASValue transformFn;
  transformFn.setObject(new ASCppFunction(player.get(), &ASTransform::as2Constructor));
  EXPECT_TRUE(call(transformFn, nullptr, {}).isUndefined());
  // A wrong argument gives null, while a missing one gives undefined.
  EXPECT_TRUE(call(transformFn, nullptr, {ASValue(1.0)}).isNull());
  ASObject* transform = call(transformFn, nullptr, {ASValue(b.get())}).toObject();
  ASSERT_TRUE(transform && transform->is(kClassTransform));
  CxForm dim;
  dim.m[1][0] = 0.25f;
  parent->setCxForm(dim);
  ASValue world;
  transform->getStandardMember(getStandardMember(String("concatenatedColorTransform")), &world);
  ASSERT_TRUE(world.toObject());
  // The character b has no colour of its own, so the parent's green factor of 0.25 arrives
  // unchanged in the combined transform.
  EXPECT_EQ(read(world.toObject(), "greenMultiplier"), 0.25);
  smart_ptr<ASObject> moved(new ASMatrix(player.get()));
  write(moved.get(), "tx", ASValue(7.0));
  write(transform, "matrix", ASValue(moved.get()));
  // The offset tx is stored in row 0, column 2 of the character's matrix.
  EXPECT_EQ(b->getMatrix().m[0][2], 7);
  EXPECT_EQ(&a->getMatrix(), &Character::identityMatrix()) << "the others keep the shared identity";
  // A number is not a matrix, so this write is dropped and the position of b stays as it was.
  write(transform, "matrix", ASValue(3.0));
  write(transform, "concatenatedMatrix", ASValue(moved.get()));
  EXPECT_EQ(b->getMatrix().m[0][2], 7) << "read-only and wrong values change nothing";
}

}  // namespace
}  // namespace flinta
