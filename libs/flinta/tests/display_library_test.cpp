// The display classes of the script library: filter objects and their record, URLRequest,
// bitmap data with its render target and end-of-frame pass, bitmaps, and the drawing methods of
// the graphics object.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_function.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/as_display_objects.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_geometry.h"
#include "libs/flinta/bitmap_character_def.h"
#include "libs/flinta/canvas.h"
#include "libs/flinta/edit_text.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/tests/as_test_support.h"
#include "libs/flinta/tests/recording_render_handler.h"

namespace flinta {
namespace {

using testing::RecordingRenderHandler;
using testing::RectDef;

const double kNaN = std::nan("");

// Members by name as the interpreter finds them: a standard member the object handles first.
void read(ASObject* object, const char* name, ASValue* out) {
  // A negative id means the name is no standard member. An object can also decline an id by
  // returning false, and in both cases the lookup goes on by name.
  const int id = getStandardMember(String(name));
  if (id >= 0 && object->getStandardMember(id, out)) return;
  object->getMember(StringI(name), out);
}

// Tries the same two places in the same order as read, so a value written by name is looked for
// again where it was stored.
void write(ASObject* object, const char* name, const ASValue& value) {
  const int id = getStandardMember(String(name));
  if (id >= 0 && object->setStandardMember(id, value)) return;
  object->setMember(StringI(name), value);
}

// Gives each test a fresh ActionScript 3 player and the steps a script's new and method calls
// would go through: find the class, create and initialize the instance, then run the constructor
// or method on it.
class DisplayLibraryTest : public testing::RuntimeTest {
 public:
  void SetUp() override {
    RuntimeTest::SetUp();
    // Created after the base class has set up and released before it tears down, so the player
    // lives entirely within the base fixture's life.
    player = new Player(playerContext());
    player->setAS3(true);
  }
  void TearDown() override {
    player = nullptr;
    RuntimeTest::TearDown();
  }
  // A new instance of the class, constructed with the arguments.
  smart_ptr<ASObject> make(const char* package, const char* name, const std::vector<ASValue>& args = {}) {
    ASClass* cls = player->as3Engine().getClass(String(package), String(name), true);
    EXPECT_TRUE(cls) << name;
    // An unknown class fails the test. A known class that creates no instance gives null without a
    // failure, which the BitmapFilter check relies on.
    if (!cls) return nullptr;
    smart_ptr<ASObject> object(cls->createInstance(player.get()));
    if (!object) return nullptr;
    // Initialization comes before the constructor, as the constructor runs on the already prepared
    // object like an ordinary method.
    cls->initializeInstance(object.get());
    ASValue constructor;
    constructor.setObject(cls->constructor());
    run(constructor, object.get(), args, name);
    return object;
  }
  ASValue call(ASObject* object, const char* method, const std::vector<ASValue>& args = {}) {
    ASValue function;
    EXPECT_TRUE(object->getMember(StringI(method), &function)) << method;
    return run(function, object, args, method);
  }
  ASValue run(const ASValue& function, ASObject* object, const std::vector<ASValue>& args, const char* name) {
    ASEnvironment env(player.get());
    // Arguments are pushed last to first, so the first one ends up on top and topIndex() is its
    // position. For {a, b, c} the order of pushes is c, b, a.
    for (int i = static_cast<int>(args.size()) - 1; i >= 0; --i) env.push(args[i]);
    ASValue result;
    call_method(&result, function, &env, object, static_cast<int>(args.size()), env.topIndex(), name);
    return result;
  }
  static double number(ASObject* object, const char* member) {
    ASValue v;
    read(object, member, &v);
    return v.toNumber();
  }
  // The text of the logged lines of any level other than a plain message, in the order they came.
  std::vector<std::string> errors() const {
    std::vector<std::string> lines;
    for (const auto& line : host.lines) {
      if (line.level != HostInterface::kLogMessage) lines.push_back(line.text);
    }
    return lines;
  }
  smart_ptr<Player> player;
};

ASValue n(double v) { return ASValue(v); }



// The class is checked before the cast. The pointer is borrowed, so the caller's smart_ptr has to
// stay alive while the filter record is in use.
ASFilter* filterOf(const smart_ptr<ASObject>& object) {
  EXPECT_TRUE(object && object->is(kClassFilter));
  return static_cast<ASFilter*>(object.get());
}

TEST_F(DisplayLibraryTest, FilterConstructorsAndMembers) {
  struct Case {
    const char* why;
    const char* cls;
    std::vector<ASValue> args;
    // Written after construction (member, value), then every read is checked.
    std::vector<std::pair<const char*, ASValue>> writes;
    std::vector<std::pair<const char*, double>> reads;
  };
  // Alpha is stored as a byte: 2.5 * 255 = 637.5 is cut to 637, and 637 modulo 256 is 125, so 125
  // / 255 reads back. 1e300 is first held at the largest int, whose low byte is 255. Channel masks
  // are stored as component numbers, so 4 and 8 come back unchanged, while 3, which names no
  // single channel, comes back as 1.
  const Case cases[] = {
      {"blur defaults", "BlurFilter", {}, {}, {{"blurX", 4}, {"blurY", 4}}},
      {"a negative blur is none", "BlurFilter", {}, {{"blurX", n(-3)}, {"blurY", n(kNaN)}}, {{"blurX", 0}, {"blurY", 0}}},
      {"blur arguments", "BlurFilter", {n(2), n(7), n(3)}, {}, {{"blurX", 2}, {"blurY", 7}}},
      {"drop shadow defaults",
       "DropShadowFilter",
       {},
       {},
       {{"distance", 4}, {"alpha", 1}, {"strength", 1}, {"inner", 0}, {"blurX", 4}, {"blurY", 4}}},
      {"alpha times 255 modulo 256", "DropShadowFilter", {}, {{"alpha", n(2.5)}}, {{"alpha", 125 / 255.0}}},
      {"a NaN alpha is 0", "DropShadowFilter", {}, {{"alpha", n(kNaN)}}, {{"alpha", 0}}},
      {"a huge alpha saturates before the modulo", "DropShadowFilter", {}, {{"alpha", n(1e300)}}, {{"alpha", 255 / 255.0}}},
      {"inner written", "DropShadowFilter", {}, {{"inner", ASValue(true)}, {"distance", n(9)}}, {{"inner", 1}, {"distance", 9}}},
      {"channels to components and back",
       "DisplacementMapFilter",
       {ASValue(), ASValue(), n(4), n(8)},
       {},
       {{"componentX", 4}, {"componentY", 8}, {"mapScaleX", 1}, {"mapScaleY", 1}, {"scaleX", 0}}},
      {"componentX 3 reads back 1", "DisplacementMapFilter", {}, {{"componentX", n(3)}}, {{"componentX", 1}}},
      {"scales", "DisplacementMapFilter", {}, {{"scaleX", n(2)}, {"mapScaleY", n(0.5)}}, {{"scaleX", 2}, {"mapScaleY", 0.5}}},
  };
  for (const Case& c : cases) {
    smart_ptr<ASObject> filter = make("flash.filters", c.cls, c.args);
    ASSERT_TRUE(filter) << c.why;
    // All writes come before the first read, so a write that disturbed another listed member would
    // show up in the reads.
    for (const auto& [member, value] : c.writes) write(filter.get(), member, value);
    for (const auto& [member, expected] : c.reads) {
      EXPECT_NEAR(number(filter.get(), member), expected, 1e-9) << c.why << ": " << member;
    }
  }
}

TEST_F(DisplayLibraryTest, DropShadowRecordAndAngle) {
  smart_ptr<ASObject> shadow = make("flash.filters", "DropShadowFilter");
  // A reference into the filter object, not a copy, so shadow has to outlive it.
  const Filter& r = filterOf(shadow)->filter;
  EXPECT_EQ(r.type, Filter::kDropShadow);
  EXPECT_EQ(r.flags, 0x20) << "the object itself is drawn";
  EXPECT_EQ(r.color, (RGBA{0, 0, 0, 255}));
  // Degrees to radians in single precision and back: node gives 45.00000125223908.
  EXPECT_NEAR(number(shadow.get(), "angle"), 45.00000125223908, 1e-9);
  // The arguments go by position: distance 1, angle 90, colour, alpha 0.5, blurX 2, blurY 3,
  // strength 2, quality 1, inner true, knockout false, hideObject true.
  smart_ptr<ASObject> hidden =
      make("flash.filters", "DropShadowFilter",
           {n(1), n(90), n(0xFF8000), n(0.5), n(2), n(3), n(2), n(1), ASValue(true), ASValue(false), ASValue(true)});
  const Filter& h = filterOf(hidden)->filter;
  EXPECT_EQ(h.flags, 0) << "hideObject drops the object";
  // 0xFF8000 splits into 255, 128 and 0, and the alpha 0.5 * 255 = 127.5 is cut to 127.
  EXPECT_EQ(h.color, (RGBA{255, 128, 0, 127}));
  EXPECT_EQ(h.flagBytes[0], 1);
  EXPECT_FLOAT_EQ(h.strength, 2);
}

// Reads the matrix member into plain numbers. A member that is no Array gives an empty vector,
// which fails the comparison with twenty numbers instead of being cast wrongly.
std::vector<double> matrixOf(ASObject* filter) {
  ASValue v;
  read(filter, "matrix", &v);
  ASObject* object = v.toObject();
  std::vector<double> out;
  if (!object || !object->is(kClassArray)) return out;
  auto* list = static_cast<ASArray*>(object);
  for (int i = 0; i < list->size(); ++i) {
    ASValue e;
    list->getAt(i, &e);
    out.push_back(e.toNumber());
  }
  return out;
}

smart_ptr<ASArray> arrayOf(Player* player, const std::vector<double>& values) {
  smart_ptr<ASArray> a(createArray(player));
  for (double v : values) a->push(ASValue(v));
  return a;
}

TEST_F(DisplayLibraryTest, ColorMatrixStartsAtTheIdentityAndFillsShortArraysFromIt) {
  // Four rows of five numbers: the factors for red, green, blue and alpha, then an offset. The
  // ones of the identity are therefore at 0, 6, 12 and 18.
  const std::vector<double> identity = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  struct Case {
    const char* why;
    std::vector<double> given;  // empty: constructed without an array
    std::vector<double> expected;
  };
  std::vector<double> seven = identity;
  // Puts 2 to 8 in the first seven places. The seventh is index 6, the green row's own factor, so
  // the 8 replaces an identity 1 and the fill from the identity begins at index 7.
  for (int i = 0; i < 7; ++i) seven[i] = i + 2;
  // The offsets are 64 at index 4 and -32 at index 9, kept in the record as 64 / 256 = 0.25 and
  // -32 / 256 = -0.125. Such fractions are exact in single precision, so the twenty numbers can be
  // compared without a tolerance.
  const std::vector<double> full = {2, 0, 0, 0, 64, 0, 1, 0, 0, -32, 0, 0, 1, 0, 0, 0.5, 0, 0, 1, 0};
  const Case cases[] = {
      {"no array", {}, identity},
      {"the identity reads back", identity, identity},
      {"seven numbers, the rest from the identity", {2, 3, 4, 5, 6, 7, 8}, seven},
      {"offsets over 256 in the record, times 256 read back", full, full},
  };
  for (const Case& c : cases) {
    std::vector<ASValue> args;
    // An empty list stands for no argument at all, so the constructor sees a missing matrix and
    // not an empty Array.
    if (!c.given.empty()) args.push_back(ASValue(arrayOf(player.get(), c.given).get()));
    smart_ptr<ASObject> filter = make("flash.filters", "ColorMatrixFilter", args);
    EXPECT_EQ(matrixOf(filter.get()), c.expected) << c.why;
  }
  // Factors column by column in the record (row r, column c at r + 4c), offsets over 256.
  smart_ptr<ASObject> filter = make("flash.filters", "ColorMatrixFilter", {ASValue(arrayOf(player.get(), full).get())});
  const Filter& r = filterOf(filter)->filter;
  EXPECT_FLOAT_EQ(r.matrix[0], 2);
  // Row 1, column 1 is at 1 + 4 * 1 = 5 in the record, whereas the script's array has it at 6.
  EXPECT_FLOAT_EQ(r.matrix[5], 1);
  EXPECT_FLOAT_EQ(r.offsets[0], 0.25f);
  EXPECT_FLOAT_EQ(r.offsets[1], -0.125f);
  // A number leaves the earlier matrix whole; it is not reset to the identity.
  write(filter.get(), "matrix", n(5));
  EXPECT_EQ(matrixOf(filter.get()), full) << "a matrix from no Array is ignored";
  EXPECT_FALSE(make("flash.filters", "BitmapFilter")) << "makes no instances";
}

// Scripts test and type filters by their common base: every filter is a BitmapFilter, while
// a filter is no instance of its sibling classes.
TEST_F(DisplayLibraryTest, EveryFilterIsABitmapFilter) {
  ASClass* base = player->as3Engine().getClass(String("flash.filters"), String("BitmapFilter"), true);
  ASClass* blur = player->as3Engine().getClass(String("flash.filters"), String("BlurFilter"), true);
  ASSERT_TRUE(base && blur);
  // BlurFilter is in the list too, so the sibling check below sees one filter that is an instance
  // of it and three that are not.
  for (const char* name : {"BlurFilter", "ColorMatrixFilter", "DisplacementMapFilter", "DropShadowFilter"}) {
    smart_ptr<ASObject> filter = make("flash.filters", name);
    ASSERT_TRUE(filter) << name;
    EXPECT_TRUE(ASValue(filter.get()).isInstanceOf(base)) << name;
    EXPECT_EQ(ASValue(filter.get()).isInstanceOf(blur), std::string(name) == "BlurFilter") << name;
    ASValue method;
    // stopPropagation belongs to events. Finding it on a filter would mean the lookup reached
    // members of an unrelated class.
    EXPECT_FALSE(filter->getMember(StringI("stopPropagation"), &method)) << name << " carries no foreign members";
  }
}

TEST_F(DisplayLibraryTest, DisplacementMapKeepsItsBitmapDataAndTexture) {
  // Declared before the bitmap data, whose construction creates its texture through this handler,
  // and so destroyed after it.
  RecordingRenderHandler handler;
  smart_ptr<ASObject> map = make("flash.display", "BitmapData", {n(8), n(8)});
  smart_ptr<ASObject> filter = make("flash.filters", "DisplacementMapFilter", {ASValue(map.get())});
  ASFilter* f = filterOf(filter);
  // The record points to the very texture of the bitmap data, so what is drawn into that data
  // later is what the filter reads.
  EXPECT_EQ(f->filter.mapTexture, static_cast<ASBitmapData*>(map.get())->texture());
  ASValue got;
  read(filter.get(), "mapBitmap", &got);
  EXPECT_EQ(got.toObject(), map.get());
  // A value that is no bitmap data takes away the object and the texture together, so the script's
  // view and the record cannot disagree.
  write(filter.get(), "mapBitmap", n(1));
  EXPECT_EQ(f->filter.mapTexture, nullptr) << "anything else clears it";
  read(filter.get(), "mapBitmap", &got);
  EXPECT_TRUE(got.isNull());
}

TEST_F(DisplayLibraryTest, URLRequestKeepsOnlyStrings) {
  struct Case {
    const char* why;
    std::vector<ASValue> args;
    std::vector<ASValue> writes;
    const char* url;
  };
  // A number replaces the earlier string with an empty one: after "a.swf", writing 5 leaves "" and
  // neither "5" nor "a.swf". The constructor argument and the url member follow the same rule.
  const Case cases[] = {
      {"no argument", {}, {}, ""},
      {"a path", {ASValue("menus/child.swf?mode=2")}, {}, "menus/child.swf?mode=2"},
      {"a number is not converted", {ASValue("a.swf")}, {n(5)}, ""},
      {"a number at construction", {n(7)}, {}, ""},
      {"a string written", {}, {ASValue("b.png")}, "b.png"},
  };
  for (const Case& c : cases) {
    smart_ptr<ASObject> request = make("flash.net", "URLRequest", c.args);
    for (const ASValue& v : c.writes) write(request.get(), "url", v);
    ASValue url;
    read(request.get(), "url", &url);
    // Checked even where nothing was given, since a script reading url must get an empty string
    // and not null or undefined.
    EXPECT_TRUE(url.isString()) << c.why;
    EXPECT_EQ(std::string(url.convertToString().c_str()), c.url) << c.why;
  }
  EXPECT_TRUE(player->as3Engine().getPackage(String("flash.xml"), false)) << "the empty package resolves";
  EXPECT_TRUE(player->as3Engine().getPackage(String("flash.text"), false));
}

TEST_F(DisplayLibraryTest, TextFieldsAreEditTextCharacters) {
  ASClass* styleSheet = player->as3Engine().getClass(String("flash.text"), String("StyleSheet"), true);
  ASClass* textField = player->as3Engine().getClass(String("flash.text"), String("TextField"), true);
  ASSERT_NE(styleSheet, nullptr);
  ASSERT_NE(textField, nullptr);
  // A text field has to be a DisplayObject to scripts, or it could not take part in the display
  // list by type.
  EXPECT_TRUE(textField->isSubclassOf(player->as3Engine().getClass(String("flash.display"), String("DisplayObject"), true)));
  smart_ptr<ASObject> field = make("flash.text", "TextField");
  ASSERT_NE(field.get(), nullptr);
  ASSERT_TRUE(field->is(kClassTextField));
  EXPECT_EQ(field->getClass(), textField);
  write(field.get(), "text", ASValue("hello"));
  // appendText adds to what the text member wrote, so both must work on the same stored string.
  call(field.get(), "appendText", {ASValue(" world")});
  ASValue text;
  read(field.get(), "text", &text);
  EXPECT_STREQ(text.convertToString().c_str(), "hello world");
  smart_ptr<ASObject> other = make("flash.text", "TextField");
  EXPECT_NE(other.get(), field.get()) << "each field is its own character";
}

TEST_F(DisplayLibraryTest, BitmapDataSizesAndTextures) {
  RecordingRenderHandler handler;
  struct Case {
    const char* why;
    double width;
    double height;
    bool texture;
  };
  // A texture is made when both sides are 1 to 4096. 4096 is the last side accepted and 4097 the
  // first refused, even with a height of 1.
  const Case cases[] = {
      {"16 x 8", 16, 8, true},    {"one pixel", 1, 1, true},         {"the largest side", 4096, 2, true},
      {"zero", 0, 8, false},      {"negative", -4, 4, false},        {"too large", 100000, 100000, false},
      {"NaN", kNaN, 4, false},    {"just too large", 4097, 1, false},
  };
  for (const Case& c : cases) {
    // Both logs are emptied per case, so the counts below belong to this one construction.
    host.lines.clear();
    handler.calls.clear();
    smart_ptr<ASObject> object = make("flash.display", "BitmapData", {n(c.width), n(c.height)});
    auto* data = static_cast<ASBitmapData*>(object.get());
    EXPECT_EQ(data->texture() != nullptr, c.texture) << c.why;
    // The size is stored after the ordinary conversion to int, even where the texture is refused:
    // a width of -4 reads back as -4. The expected number goes through that same conversion, which
    // also settles the NaN case.
    EXPECT_EQ(number(object.get(), "width"), ASValue(c.width).toInt()) << c.why << ": the size is stored";
    EXPECT_EQ(number(object.get(), "height"), ASValue(c.height).toInt()) << c.why;
    EXPECT_EQ(errors().size(), c.texture ? 0u : 1u) << c.why;
    if (c.texture) {
      // The whole call list is compared, so an accepted size must cause exactly one texture
      // creation and no other call to the handler.
      EXPECT_EQ(handler.calls, (std::vector<std::string>{"createBitmap 6 " + std::to_string(int(c.width)) + "x" +
                                                         std::to_string(int(c.height)) + " BitmapData"}));
    } else {
      EXPECT_TRUE(handler.calls.empty()) << c.why;
    }
  }
  smart_ptr<ASObject> twice = make("flash.display", "BitmapData", {n(16), n(8)});
  BitmapInfo* first = static_cast<ASBitmapData*>(twice.get())->texture();
  ASClass* cls = player->as3Engine().getClass(String("flash.display"), String("BitmapData"), true);
  ASValue constructor;
  constructor.setObject(cls->constructor());
  // Running the constructor again on a finished object must not replace its texture, since
  // bitmaps, fills and filters may already point to it.
  run(constructor, twice.get(), {n(32), n(32)}, "BitmapData");
  EXPECT_EQ(number(twice.get(), "width"), 16) << "constructed twice keeps its first size";
  EXPECT_EQ(static_cast<ASBitmapData*>(twice.get())->texture(), first);
  // Zero by zero makes no texture but still counts as constructed, so the later 8 by 8 is ignored
  // and the width stays 0.
  smart_ptr<ASObject> refused = make("flash.display", "BitmapData", {n(0), n(0)});
  run(constructor, refused.get(), {n(8), n(8)}, "BitmapData");
  EXPECT_EQ(number(refused.get(), "width"), 0) << "a refused size is still the first";
  // getPixel answers 0 here and leaves a mark in pixelsRequested that pixels were asked for.
  EXPECT_EQ(call(twice.get(), "getPixel", {n(3), n(4)}).toNumber(), 0);
  EXPECT_TRUE(static_cast<ASBitmapData*>(twice.get())->pixelsRequested);
}

TEST_F(DisplayLibraryTest, BitmapDataDrawsQueuedSourcesAtTheirOperationPlacement) {
  RecordingRenderHandler handler;
  smart_ptr<ASObject> object = make("flash.display", "BitmapData", {n(16), n(8)});
  auto* data = static_cast<ASBitmapData*>(object.get());
  smart_ptr<testing::TestContainer> parent(new testing::TestContainer(player.get()));
  smart_ptr<RectDef> def(new testing::RectDef(player.get(), Rect{0, 10, 0, 10}, RGBA{255, 0, 0, 255}, "live"));
  smart_ptr<Character> live(def->createCharacterInstance(parent.get(), 1));
  smart_ptr<Character> gone(def->createCharacterInstance(parent.get(), 2));
  Matrix placed;
  // The live source stands at x 40 in its parent. That number must not show up in the drawing into
  // the bitmap, and must be back afterwards.
  placed.m[0][2] = 40;
  live->setMatrix(placed);
  Matrix moved;
  moved.m[0][2] = 7;
  call(object.get(), "draw", {ASValue(live.get())});
  // Queued through the C++ method with a matrix of its own; the script call above passes none and
  // so draws at the identity.
  data->draw(gone.get(), moved, CxForm());
  call(object.get(), "draw", {n(4)});
  EXPECT_EQ(data->pendingDraws(), 2) << "only display objects are queued";
  // The queue does not keep its sources alive. The entry for this character stays queued after the
  // character is gone, and render() has to pass over it.
  player->unregisterObject(gone.get());
  gone = nullptr;
  // Dropped so that the sequence below holds what render() does and nothing from the construction.
  handler.calls.clear();
  data->render();
  // The drawing is bracketed: switch to the bitmap's target, begin, draw, end, then back to the
  // screen. Without the last switch, later drawing would land in the bitmap.
  EXPECT_EQ(handler.sequence(), (std::vector<std::string>{"setRenderTarget BitmapData", "beginDisplay", "draw live",
                                                          "endDisplay", "setRenderTarget screen"}))
      << "the collected source is skipped";
  ASSERT_EQ(handler.draws.size(), 1u);
  EXPECT_FLOAT_EQ(handler.draws[0].matrix.m[0][2], 0) << "drawn at the operation's identity";
  // render() places the source by the operation's matrix for the time of the draw, so it has to
  // restore both parent and matrix, or the character would jump on screen.
  EXPECT_EQ(live->getParent(), parent.get()) << "its parent and matrix come back";
  EXPECT_FLOAT_EQ(live->getMatrix().m[0][2], 40);
  // The queue is emptied by the pass, so the next one does not draw the same source again.
  EXPECT_EQ(data->pendingDraws(), 0);
}

// A class bound to a library bitmap makes bitmap data that shows that bitmap: the script's
// constructor arguments (Flash movies pass 0, 0) keep the symbol's size and texture.
TEST_F(DisplayLibraryTest, ABitmapSymbolsClassMakesBitmapDataOfItsBitmap) {
  RecordingRenderHandler handler;
  ASClass* base = player->as3Engine().getClass(String("flash.display"), String("BitmapData"), true);
  ASSERT_TRUE(base);
  smart_ptr<ASClass> logo(new ASClass(String("Logo"), base, player.get()));
  smart_ptr<BitmapInfo> picture(new BitmapInfo(24, 10));
  smart_ptr<BitmapCharacterDef> symbol(new BitmapCharacterDef(player.get(), picture.get()));
  // The bitmap symbol is bound before the instance is created, because the instance takes its size
  // and texture from the binding.
  logo->bindDefinition(5, symbol.get());
  smart_ptr<ASObject> made(logo->createInstance(player.get()));
  ASSERT_TRUE(made && made->is(kClassBitmapData));
  logo->initializeInstance(made.get());
  ASValue constructor;
  constructor.setObject(base->constructor());
  // Zero by zero would be refused for ordinary bitmap data. Here the base constructor finds the
  // symbol's picture already in place and leaves 24 by 10 as it is.
  run(constructor, made.get(), {n(0), n(0)}, "constructor");
  auto* data = static_cast<ASBitmapData*>(made.get());
  EXPECT_EQ(data->texture(), picture.get());
  EXPECT_EQ(data->width(), 24);
  EXPECT_EQ(data->height(), 10);
  EXPECT_TRUE(ASValue(made.get()).isInstanceOf(base));
}

TEST_F(DisplayLibraryTest, BitmapBoundsFollowItsBitmapData) {
  RecordingRenderHandler handler;
  smart_ptr<ASObject> data = make("flash.display", "BitmapData", {n(16), n(8)});
  smart_ptr<ASObject> object = make("flash.display", "Bitmap", {ASValue(data.get())});
  auto* bitmap = static_cast<ASBitmap*>(object.get());
  Rect bounds;
  bitmap->getBounds(&bounds);
  EXPECT_EQ(bounds.x_max, 16);
  EXPECT_EQ(bounds.y_max, 8);
  struct Hit {
    float x, y;
    bool hit;
  };
  // The hit test takes points outside the bitmap's own space, so the translation counts: 16 by 8
  // at x 100 answers from 100 to 116 and 0 to 8, both ends included.
  Matrix at;
  at.m[0][2] = 100;
  bitmap->setMatrix(at);
  for (const Hit& h : {Hit{100, 0, true}, Hit{116, 8, true}, Hit{108, 4, true}, Hit{99.9f, 4, false}, Hit{116.1f, 4, false},
                       Hit{108, 8.1f, false}}) {
    EXPECT_EQ(bitmap->hitTest(h.x, h.y), h.hit) << h.x << "," << h.y << ": edges included";
  }
  smart_ptr<ASObject> wide = make("flash.display", "BitmapData", {n(64), n(2)});
  // The bounds are those of the data now shown; nothing of the first size stays behind.
  write(object.get(), "bitmapData", ASValue(wide.get()));
  bitmap->getBounds(&bounds);
  EXPECT_EQ(bounds.x_max, 64) << "assigning resizes";
  EXPECT_EQ(bounds.y_max, 2);
  handler.calls.clear();
  write(object.get(), "bitmapData", n(3));
  bitmap->getBounds(&bounds);
  EXPECT_EQ(bounds.x_max, 0) << "anything else clears it";
  // The point (100, 0) was a hit before. It maps to (0, 0), which empty bounds with included edges
  // would still contain, so having no data must be a miss in its own right.
  EXPECT_FALSE(bitmap->hitTest(100, 0));
  ASValue got;
  read(object.get(), "bitmapData", &got);
  EXPECT_TRUE(got.isNull());
}

// Records the bitmap quads it is handed.
class QuadHandler : public RecordingRenderHandler {
 public:
  // What one call was given. The bitmap pointer is borrowed and serves for comparing identity, and
  // x is the horizontal translation of the matrix.
  struct Quad {
    BitmapInfo* bitmap;
    Rect quad;
    Rect texture;
    float x;
  };
  void drawBitmapQuad(const Matrix& matrix, BitmapInfo* bitmap, const Rect& quad, const Rect& texture, RGBA) override {
    quads.push_back({bitmap, quad, texture, matrix.m[0][2]});
  }
  std::vector<Quad> quads;
};

TEST_F(DisplayLibraryTest, BitmapDrawsOneQuadOfItsTexture) {
  QuadHandler handler;
  smart_ptr<ASObject> data = make("flash.display", "BitmapData", {n(16), n(8)});
  smart_ptr<ASObject> object = make("flash.display", "Bitmap", {ASValue(data.get())});
  auto* bitmap = static_cast<ASBitmap*>(object.get());
  Matrix at;
  at.m[0][2] = 30;
  bitmap->setMatrix(at);
  // display() is called directly and the bitmap has no parent, so its world matrix is its own,
  // with x 30.
  bitmap->display();
  ASSERT_EQ(handler.quads.size(), 1u);
  const QuadHandler::Quad& q = handler.quads[0];
  EXPECT_EQ(q.bitmap, static_cast<ASBitmapData*>(data.get())->texture());
  EXPECT_EQ(q.quad.x_max, 16);
  EXPECT_EQ(q.quad.y_max, 8);
  // The quad is in pixels, 16 by 8, while the texture rectangle runs from 0 to 1 whatever the
  // bitmap's size.
  EXPECT_EQ(q.texture.x_max, 1) << "the unit texture coordinates";
  EXPECT_EQ(q.x, 30) << "at its world matrix";
  // From here each display() must add no quad: first hidden, then a Bitmap without data, then one
  // whose data was refused a texture. The count at the end is still the 1 from the first draw.
  bitmap->setVisible(false);
  bitmap->display();
  bitmap->setVisible(true);
  smart_ptr<ASObject> empty = make("flash.display", "Bitmap");
  static_cast<ASBitmap*>(empty.get())->display();
  smart_ptr<ASObject> refused = make("flash.display", "BitmapData", {n(0), n(8)});
  static_cast<ASBitmap*>(empty.get())->setBitmapData(refused.get());
  static_cast<ASBitmap*>(empty.get())->display();
  EXPECT_EQ(handler.quads.size(), 1u) << "hidden, without data or without a texture: nothing";
}

TEST_F(DisplayLibraryTest, ChannelConstants) {
  ASClass* cls = player->as3Engine().getClass(String("flash.display"), String("BitmapDataChannel"), true);
  ASSERT_TRUE(cls);
  for (const auto& [name, value] : {std::pair{"RED", 1.0}, {"GREEN", 2.0}, {"BLUE", 4.0}, {"ALPHA", 8.0}}) {
    // The constants are read from the class object itself, without an instance. They are single
    // bits, the same masks that componentX and componentY take.
    EXPECT_EQ(number(cls, name), value) << name;
  }
}

// The canvas's points of its last path, in pixels.
std::vector<Point> pointsOf(const Canvas* canvas) {
  // No path gives an empty vector. Otherwise the first point is where the pen started, followed by
  // the anchor of each edge; control points are left out.
  std::vector<Point> out;
  const array<Path>& paths = canvas->workingPaths();
  if (paths.empty()) return out;
  // The canvas stores twips, 20 to a pixel, so 200 comes out as 10.
  for (const Edge& e : paths[paths.size() - 1].edges) out.push_back(Point{e.ax / 20, e.ay / 20});
  return out;
}

TEST_F(DisplayLibraryTest, GraphicsColoursLinesAndShapes) {
  smart_ptr<ASGraphics> graphics(new ASGraphics(player.get(), nullptr));
  Canvas* canvas = graphics->canvas();
  // 16711680 is 0xFF0000, plain red, and the alpha 0.5 * 255 = 127.5 is cut to 127.
  call(graphics.get(), "beginFill", {n(16711680), n(0.5)});
  ASSERT_EQ(canvas->workingFillStyles().size(), 1);
  EXPECT_EQ(canvas->workingFillStyles()[0].color, (RGBA{255, 0, 0, 127}));
  struct Style {
    std::vector<ASValue> args;
    RGBA color;
  };
  // An alpha of 7 is clamped to 255 here, where the drop shadow's modulo would give 249. A colour
  // of 1e300 is held at the largest int and -1 has all bits set, so the low 24 bits are white in
  // both. A left-out alpha is opaque, and NaN is 0.
  for (const Style& s : {Style{{n(1e300), n(kNaN)}, RGBA{255, 255, 255, 0}}, Style{{n(0x123456)}, RGBA{0x12, 0x34, 0x56, 255}},
                         Style{{n(-1), n(7)}, RGBA{255, 255, 255, 255}}}) {
    call(graphics.get(), "beginFill", s.args);
    EXPECT_EQ(canvas->workingFillStyles()[canvas->workingFillStyles().size() - 1].color, s.color);
  }
  call(graphics.get(), "lineStyle", {n(300)});
  EXPECT_EQ(canvas->workingLineStyles()[0].width, 255) << "thickness clamped";
  call(graphics.get(), "lineStyle", {n(2.7), n(0xFF), n(0.25)});
  EXPECT_EQ(canvas->workingLineStyles()[1].width, 2) << "truncated, in pixels";
  // 0.25 * 255 = 63.75, cut to 63.
  EXPECT_EQ(canvas->workingLineStyles()[1].color, (RGBA{0, 0, 255, 63}));
  EXPECT_EQ(canvas->currentLine(), 2);
  call(graphics.get(), "lineStyle");
  EXPECT_EQ(canvas->currentLine(), 0) << "no arguments: no line";

  call(graphics.get(), "drawRect", {n(10), n(5), n(40), n(20)});
  const std::vector<Point> rect = pointsOf(canvas);
  // The outline goes down the left side first, then along the bottom and up the right side, and
  // returns to its start so the path is closed.
  const std::vector<Point> expected = {{10, 5}, {10, 25}, {50, 25}, {50, 5}, {10, 5}};
  ASSERT_EQ(rect.size(), expected.size());
  for (size_t i = 0; i < rect.size(); ++i) EXPECT_TRUE(rect[i].x == expected[i].x && rect[i].y == expected[i].y) << i;
  const int paths = canvas->workingPaths().size();
  // A call with too few numbers must not add even an empty path, so the path count is compared and
  // not the points.
  call(graphics.get(), "drawRect", {n(1), n(2), n(3)});
  EXPECT_EQ(canvas->workingPaths().size(), paths) << "three numbers draw nothing";

  call(graphics.get(), "drawCircle", {n(50), n(50), n(20)});
  const std::vector<Point> circle = pointsOf(canvas);
  // The step is about 5 degrees, so the angles from 0 to the full turn, both ends included, are
  // 73. The pen's start makes 74, and points 0 and 1 coincide.
  ASSERT_EQ(circle.size(), 74u) << "the start point and 73 line points";
  EXPECT_FLOAT_EQ(circle[1].x, 70) << "the first point is the start point";
  EXPECT_NEAR(circle[1].y, 50, 1e-4);
  // The last angle is 6.2831845 (node's Math.fround sum): just short of the start.
  EXPECT_NEAR(circle[73].x, 50 + 20 * std::cos(6.2831845f), 1e-4);
  // The angle is summed in single precision and ends slightly below a full turn. If the sum came
  // out above the limit, the last point would be missing and the circle left open by one step.
  EXPECT_NEAR(circle[73].y, 50 + 20 * std::sin(6.2831845f), 1e-4);
  EXPECT_LT(circle[73].y, 50);

  call(graphics.get(), "drawEllipse", {n(0), n(0), n(40), n(20)});
  const std::vector<Point> ellipse = pointsOf(canvas);
  ASSERT_EQ(ellipse.size(), 74u);
  // The box of 40 by 20 at the origin has its centre at (20, 10) and radii 20 and 10, so the
  // outline starts at (40, 10).
  EXPECT_FLOAT_EQ(ellipse[0].x, 40);
  EXPECT_FLOAT_EQ(ellipse[0].y, 10);
  // Point 1 is angle 0, so point 19 is 18 steps of 5 degrees on, at 90 degrees. With y growing
  // downwards that is (20, 20), the bottom.
  EXPECT_NEAR(ellipse[19].x, 20, 1e-3) << "a quarter round: the bottom of the box";
  EXPECT_NEAR(ellipse[19].y, 20, 1e-3);

  call(graphics.get(), "drawCircle", {n(0), n(0), n(kNaN)});
  // Coordinates that are not finite must not enter the path, as they would spread into anything
  // computed from its edges.
  for (const Point& p : pointsOf(canvas)) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << "NaN stored as 0";
  call(graphics.get(), "clear");
  EXPECT_EQ(canvas->workingPaths().size(), 0);
  EXPECT_EQ(canvas->workingFillStyles().size(), 0);
}

// beginBitmapFill takes a BitmapData's texture with the inverse of its matrix (repeat or clipped,
// non-smoothed), curveTo keeps its control and anchor points in twips, and a DisplacementMapFilter
// reads back the mapPoint written to it.
TEST_F(DisplayLibraryTest, BitmapFillsCurvesAndTheMapPoint) {
  RecordingRenderHandler handler;
  smart_ptr<ASGraphics> graphics(new ASGraphics(player.get(), nullptr));
  Canvas* canvas = graphics->canvas();
  smart_ptr<ASObject> data = make("flash.display", "BitmapData", {n(16), n(8)});
  // Takes (x, y) to (2x + 10, 4y), with different scales and an offset, so a fill matrix that
  // missed one of them would not undo it.
  Matrix scaled;
  scaled.m[0][0] = 2;
  scaled.m[1][1] = 4;
  scaled.m[0][2] = 10;
  smart_ptr<ASObject> matrix(createMatrix(player.get(), scaled));
  struct Case {
    const char* why;
    std::vector<ASValue> args;
    // The fill type expected for the new style; a negative value marks the calls that must be
    // ignored.
    int32_t type;  // -1: no style added
  };
  const Case cases[] = {
      {"repeat by default", {ASValue(data.get()), ASValue(matrix.get())}, FillStyle::kBitmapRepeatHard},
      {"repeat false clips", {ASValue(data.get()), ASValue(matrix.get()), ASValue(false)}, FillStyle::kBitmapClipHard},
      {"no matrix", {ASValue(data.get())}, FillStyle::kBitmapRepeatHard},
      {"not a BitmapData", {ASValue(matrix.get())}, -1},
      {"nothing", {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The styles pile up over the cases, so each case looks at the one added after this count. It
    // sits at index before, while currentFill() counts from 1 and is before + 1.
    const int before = canvas->workingFillStyles().size();
    call(graphics.get(), "beginBitmapFill", c.args);
    if (c.type < 0) {
      EXPECT_EQ(canvas->workingFillStyles().size(), before);
      continue;
    }
    ASSERT_EQ(canvas->workingFillStyles().size(), before + 1);
    const FillStyle& style = canvas->workingFillStyles()[before];
    EXPECT_EQ(style.type, c.type);
    EXPECT_EQ(canvas->currentFill(), before + 1);
    ASSERT_NE(style.gradientBitmap.get(), nullptr);
    EXPECT_EQ(style.gradientBitmap.get(), static_cast<ASBitmapData*>(data.get())->texture());
    if (c.args.size() > 1) {
      // The fill matrix undoes the given one.
      Point p = style.bitmapMatrix.transform(scaled.transform(Point{3, 5}));
      EXPECT_NEAR(p.x, 3, 1e-4);
      EXPECT_NEAR(p.y, 5, 1e-4);
    }
  }

  call(graphics.get(), "moveTo", {n(1), n(2)});
  call(graphics.get(), "curveTo", {n(5), n(0), n(9), n(1.5)});
  const Path& path = canvas->workingPaths()[canvas->workingPaths().size() - 1];
  // The path's first edge is the pen position, then the curve.
  ASSERT_EQ(path.edges.size(), 2);
  // Pixels times 20: the pen at (1, 2) is (20, 40), the control point (5, 0) is (100, 0) and the
  // anchor (9, 1.5) is (180, 30).
  EXPECT_EQ(path.edges[0].ax, 20);
  EXPECT_EQ(path.edges[0].ay, 40);
  EXPECT_EQ(path.edges[1].cx, 100);
  EXPECT_EQ(path.edges[1].cy, 0);
  EXPECT_EQ(path.edges[1].ax, 180);
  EXPECT_EQ(path.edges[1].ay, 30);
  EXPECT_FALSE(path.edges[1].isStraight());
  // curveTo needs all four numbers. With three the path keeps its two edges, and the pen does not
  // move to half a point.
  call(graphics.get(), "curveTo", {n(5), n(0), n(9)});
  EXPECT_EQ(canvas->workingPaths()[canvas->workingPaths().size() - 1].edges.size(), 2) << "three numbers draw nothing";

  smart_ptr<ASObject> filter = make("flash.filters", "DisplacementMapFilter", {ASValue(data.get())});
  ASFilter* f = filterOf(filter);
  smart_ptr<ASObject> point = make("flash.geom", "Point", {n(3), n(-4.5)});
  write(filter.get(), "mapPoint", ASValue(point.get()));
  EXPECT_EQ(f->filter.mapPointX, 3);
  EXPECT_EQ(f->filter.mapPointY, -4.5f);
  // Unlike mapBitmap, which any other value clears, mapPoint keeps its last point when given
  // something that is no Point.
  write(filter.get(), "mapPoint", n(7));
  EXPECT_EQ(f->filter.mapPointX, 3) << "a value that is no Point changes nothing";
  ASValue got;
  read(filter.get(), "mapPoint", &got);
  ASObject* back = got.toObject();
  ASSERT_TRUE(back && back->is(kClassPoint));
  // Reading gives a different object from the one written, with the same coordinates.
  EXPECT_NE(back, point.get()) << "the filter keeps its own point";
  ASValue x, y;
  read(back, "x", &x);
  read(back, "y", &y);
  EXPECT_EQ(x.toNumber(), 3);
  EXPECT_EQ(y.toNumber(), -4.5);
}

// node's single-precision sums are the reference: drawCircle's angles (Math.fround after each
// addition of the step) and DropShadowFilter's angle, degrees to radians in float and back.
TEST_F(DisplayLibraryTest, CircleAnglesAndShadowAnglesAgreeWithNode) {
  if (std::system("command -v node >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  // Prints the number of angles, then the angles, then the five shadow angles. Math.fround after
  // each step repeats the float arithmetic under test; adding in double precision would drift away
  // from it.
  const std::string script =
      "const f = Math.fround; const out = [];"
      "for (let a = 0; a <= f(2 * f(Math.PI)); a = f(a + f(0.08726647))) out.push(a);"
      "console.log(out.length); for (const a of out) console.log(a);"
      "for (const d of [45, 90, -30, 400, 0.1]) console.log(f(f(f(d) * f(Math.PI)) / 180) * 180 / Math.PI);";
  // The script goes to the shell in single quotes, so it must not contain any itself.
  FILE* pipe = popen(("node -e '" + script + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<double> values;
  char line[128];
  while (std::fgets(line, sizeof line, pipe)) values.push_back(std::strtod(line, nullptr));
  // A failing node ends the test here, before its partial output is taken as the reference.
  ASSERT_EQ(pclose(pipe), 0);
  ASSERT_FALSE(values.empty());
  const size_t count = static_cast<size_t>(values[0]);
  EXPECT_EQ(count, 73u);
  // The layout the indices below rely on: the count at 0, the angles at 1 to 73, the shadow angles
  // from 74. So values[count] is the last angle.
  ASSERT_EQ(values.size(), 1 + count + 5);
  EXPECT_NEAR(values[count], 6.2831845, 1e-6) << "node's last angle";

  smart_ptr<ASGraphics> graphics(new ASGraphics(player.get(), nullptr));
  call(graphics.get(), "drawCircle", {n(0), n(0), n(100)});
  const std::vector<Point> circle = pointsOf(graphics->canvas());
  ASSERT_EQ(circle.size(), count + 1) << "the start point and one point per angle";
  for (size_t i = 0; i < count; ++i) {
    // The printed number is a single-precision value written out in full, so the cast gives back
    // the same float.
    const float angle = static_cast<float>(values[1 + i]);
    EXPECT_NEAR(circle[i + 1].x, 100 * std::cos(angle), 1e-3) << i;
    EXPECT_NEAR(circle[i + 1].y, 100 * std::sin(angle), 1e-3) << i;
  }
  // The same numbers in the same order as in the script's last loop; a change to one list has to
  // be made in the other.
  const double degrees[] = {45, 90, -30, 400, 0.1};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(degrees[i]);
    smart_ptr<ASObject> shadow = make("flash.filters", "DropShadowFilter", {n(4), n(degrees[i])});
    // The tolerance is far below the rounding it looks for: 45 degrees comes back as 45.00000125,
    // so a conversion done in double precision would fail.
    EXPECT_NEAR(number(shadow.get(), "angle"), values[1 + count + i], 1e-9);
  }
}

TEST_F(DisplayLibraryTest, MethodsOnTheWrongObjectDoNothing) {
  smart_ptr<ASObject> request = make("flash.net", "URLRequest", {ASValue("x")});
  smart_ptr<ASObject> blur = make("flash.filters", "BlurFilter");
  ASClass* graphics = player->as3Engine().getClass(String("flash.display"), String("Graphics"), true);
  ASValue method;
  graphics->getMember(StringI("drawRect"), &method);
  // The method comes from the Graphics class and is run on objects that have no canvas. It has to
  // look at what it was called on and return without drawing; the request and the filter must come
  // through it.
  for (ASObject* target : {request.get(), blur.get()}) run(method, target, {n(0), n(0), n(1), n(1)}, "drawRect");
  ASClass* shadow = player->as3Engine().getClass(String("flash.filters"), String("DropShadowFilter"), true);
  ASValue constructor;
  constructor.setObject(shadow->constructor());
  // A drop shadow constructor run on a blur filter must not touch the record. The type stays blur
  // and blurX keeps its default of 4, with the 9 ignored.
  run(constructor, blur.get(), {n(9)}, "DropShadowFilter");
  EXPECT_EQ(filterOf(blur)->filter.type, Filter::kBlur);
  EXPECT_EQ(number(blur.get(), "blurX"), 4);
}

}  // namespace
}  // namespace flinta
