// Text fields through movies written by the tests' SWF writer and played by the player: the
// DefineEditText definition, the field's text, variable, layout, focus, caret, links, display
// passes, members and methods, and fields made by script.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "libs/flinta/as3_engine.h"
#include "libs/flinta/as3_library.h"
#include "libs/flinta/as3_types.h"
#include "libs/flinta/as_events.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/as_function.h"
#include "libs/flinta/as_loader.h"
#include "libs/flinta/edit_text.h"
#include "libs/flinta/file.h"
#include "libs/flinta/font.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/system.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/vistelle.h"
#include "libs/flinta/tests/font_test_support.h"
#include "libs/flinta/tests/temp_folder.h"
#include "data/writers/text_writer.h"

namespace flinta::testing {
namespace {

// The time the player sees during these tests. It is a global because the tick source is a plain
// function, and SetUp does not reset it, so a test that depends on the time sets it first.
uint64_t gClock = 0;
uint64_t testClock() { return gClock; }

// Stands between the player and the system: it records what fields ask of the host, so tests can
// check the requests and their order, and it answers the few the tests need, such as the text
// direction and one image.
class FieldHost : public FontHost {
 public:
  void formatText(TextFormatRequest* request) override {
    // The copy is taken before the direction is changed, so the record shows the request as the
    // field made it, while the change in place is the answer the field gets.
    formats.push_back(*request);
    if (rightToLeft) request->leftToRight = false;
  }
  std::vector<TextFormatRequest> formats;
  bool rightToLeft = false;
  // One entry per call, true for opening the text input and false for closing it, so a repeated
  // call would show as an extra entry.
  void textInput(bool open, void*) override { inputs.push_back(open); }
  void openLink(const char* target, void*) override { links.push_back(target); }
  std::vector<bool> inputs;
  std::vector<std::string> links;
  // One image file, "photo.png" of 12 x 6 pixels, under any folder.
  void* loadImage(const char* name, int* width, int* height) override {
    const std::string path(name);
    // The length is checked before 10 is subtracted from it, since the size is unsigned and would
    // wrap for a shorter path. "a/photo.png" matches, while "myphoto.png" does not because the
    // slash is part of the comparison.
    if (path != "photo.png" && (path.size() < 10 || path.compare(path.size() - 10, 10, "/photo.png") != 0)) return nullptr;
    *width = 12;
    *height = 6;
    // The host itself serves as a non-null image handle. For other names the null above leaves
    // width and height unwritten.
    return this;
  }
};

// Fixture that writes a movie in memory, has the player read and start it, and reaches the placed
// fields by name. The helpers for members and methods go through the same lookups a script would
// use, so the tests cover the name tables as well as the field.
class EditTextTest : public ::testing::Test {
 protected:
  // The context comes first, the glyph providers are set up on it, and the player is then made
  // from it. If the start fails, the assertion leaves before anything uses the context.
  void SetUp() override {
    ASSERT_TRUE(initialize(&host));
    GlyphProviderParams params;
    // A small atlas of 512 by 512. The test of large blurs relies on this size for a cell that
    // cannot fit.
    params.firstSize = {512, 512};
    setUpGlyphProviders(playerContext(), params);
    player = new Player(playerContext());
    registerTagLoaders();
    // Font files are found by face name, with a "B" added for the bold face, so a device font and
    // bold markup both find real outlines.
    host.files["DejaVu Sans"] = kDejaVuSans;
    host.files["DejaVu SansB"] = kDejaVuSansBold;
    setTickSource(testClock);
  }
  // Takes things down in the reverse order of their making: the instances, then the definitions
  // they were made from, then the player, and the shutdown last. The tick source goes first so
  // that the test clock is no longer asked.
  void TearDown() override {
    setTickSource(nullptr);
    roots.clear();
    movies.clear();
    player = nullptr;
    shutdown();
  }
  // A movie with the DejaVu font as id 1, the fields' definitions, and each field placed at
  // depth i + 1 under the name "field<i>".
  Sprite* play(const std::vector<EditTextFields>& fields, const std::string& exportFont = "",
               const Bytes& extraTags = {}, const Bytes& afterDefinitions = {}) {
    // The order of the tags matters. The font comes before the fields that name it by id, extra
    // tags such as bitmaps come before the fields, and tags that refer to a field by id come after
    // the definitions but before the placing.
    SwfMovie movie;
    FontTagFields font;
    font.hasLayout = true;
    movie.tags.tag(kTagDefineFont3, defineFont2Body(font));
    if (!exportFont.empty()) movie.tags.tag(kTagExportAssets, namedIdsBody({{1, exportFont}}));
    movie.tags.raw(extraTags);
    for (size_t i = 0; i < fields.size(); ++i) movie.tags.tag(kTagDefineEditText, defineEditTextBody(fields[i]));
    movie.tags.raw(afterDefinitions);
    // Fields are placed in the order given: the first gets depth 1 and the name "field0", the
    // second depth 2 and "field1".
    for (size_t i = 0; i < fields.size(); ++i) {
      PlaceTag p;
      p.depth = static_cast<int>(i) + 1;
      p.characterId = fields[i].id;
      p.hasMatrix = true;
      p.hasName = true;
      p.name = "field" + std::to_string(i);
      movie.tags.tag(kTagPlaceObject2, placeObjectBody(p));
    }
    movie.tags.tag(1, {});
    // The memory file is opened on these bytes by pointer, so they are stored in the fixture
    // before reading and stay there until the test is over.
    data.push_back(movie.build(false));
    smart_ptr<MovieDefImpl> def = new MovieDefImpl(player.get(), false, false, "fields.swf");
    def->read(createMemoryFile(data.back().data(), static_cast<int>(data.back().size())));
    movies.push_back(def);
    // The root is kept in the fixture, so the sprite returned below stays valid for the whole
    // test. Another call of play() adds a movie without dropping the earlier one.
    roots.push_back(smart_ptr<Root>(def->createInstance()));
    player->setRoot(roots.back().get());
    return roots.back()->getRootMovie();
  }
  // Finds a field by the name play() gave it. The class is checked before the cast, so a missing
  // name or another kind of object gives null rather than a wrong pointer.
  static EditTextCharacter* field(Sprite* clip, int i) {
    ASValue v;
    if (!clip->getMember(StringI(("field" + std::to_string(i)).c_str()), &v)) return nullptr;
    ASObject* object = v.toObject();
    return object && object->is(kClassTextField) ? static_cast<EditTextCharacter*>(object) : nullptr;
  }
  // Looks in the movie played last, so in a loop that plays one movie per case it finds the
  // definition of the current case.
  EditTextCharacterDef* definitionOf(int id) {
    CharacterDef* def = movies.back()->getCharacterDef(id);
    return def && def->is(kClassEditTextCharacterDef) ? static_cast<EditTextCharacterDef*>(def) : nullptr;
  }
  // Calls a method of a field by name with string or number arguments.
  ASValue call(EditTextCharacter* f, const char* name, const std::vector<ASValue>& args) {
    ASValue method;
    EXPECT_TRUE(f->getMember(StringI(name), &method)) << name;
    ASFunction* function = method.toFunction();
    ASValue result;
    // The expectation above does not stop the test, so a name that is no function ends here with
    // an undefined result.
    if (!function) return result;
    ASEnvironment env(player.get(), static_cast<int>(args.size()));
    // Arguments are pushed last first, which leaves argument 0 on top of the stack, where the call
    // is told to start. For (format, 0, 2) the pushes are 2, 0, format.
    for (int i = static_cast<int>(args.size()) - 1; i >= 0; --i) env.push(args[i]);
    function->call(FunctionCall(&result, f, &env, static_cast<int>(args.size()), env.topIndex(), name));
    return result;
  }
  // Reads a member as text. Standard members are tried by their number first. When the name has no
  // number, or the object does not answer to it, the lookup goes on by name.
  static std::string member(ASObject* object, const char* name) {
    ASValue v;
    const int id = getStandardMember(String(name));
    if (!(id >= 0 && object->getStandardMember(id, &v))) object->getMember(StringI(name), &v);
    return v.convertToString().c_str();
  }
  // Writes in the same two steps as member(): the object may decline a standard member, and then
  // the value is set under its name.
  static void setMember(ASObject* object, const char* name, const ASValue& value) {
    const int id = getStandardMember(String(name));
    if (!(id >= 0 && object->setStandardMember(id, value))) object->setMember(StringI(name), value);
  }
  // Adds up the glyphs over the records of the layout. A newline counts as a glyph too, so tests
  // with several lines subtract the newlines.
  static int glyphCount(const EditTextCharacter* f) {
    int n = 0;
    for (const TextGlyphRecord& r : f->textLayout().records()) n += r.glyphs.size();
    return n;
  }
  // A negative width counts every line strip. Any other value counts just the strips with four
  // recorded vertex entries, which is the form the blink test expects of a caret.
  int lineStrips(float width) const {
    int n = 0;
    for (const auto& d : handler.draws) n += d.kind == DrawRequest::kLineStrip && (width < 0 || d.vertices.size() == 4);
    return n;
  }

  FieldHost host;
  GlyphRecordingHandler handler;
  smart_ptr<Player> player;
  // The bytes of the movies played. They are not cleared in TearDown, so they outlast the
  // definitions that were read from them.
  std::vector<Bytes> data;
  std::vector<smart_ptr<MovieDefImpl>> movies;
  std::vector<smart_ptr<Root>> roots;
};

// One definition sets nearly everything the tag can carry and the other leaves the optional parts
// out. Together they show both that values are read and which defaults stand in for absent ones.
TEST_F(EditTextTest, DefineEditTextKeepsWhatItsFlagsCarry) {
  EditTextFields full;
  full.wordWrap = full.multiline = full.password = full.border = full.html = full.useOutlines = true;
  full.readOnly = false;
  full.r = 10;
  full.g = 20;
  full.b = 30;
  full.a = 40;
  full.maxLength = 7;
  full.hasLayout = true;
  full.align = 3;
  // Lengths in the tag are twips, 20 to a pixel: 40 becomes a margin of 2, 60 becomes 3, the
  // indent -20 becomes -1 and the leading -40 becomes -2.
  full.leftMargin = 40;
  full.rightMargin = 60;
  full.indent = -20;
  full.leading = -40;
  full.variable = "_root.menu:score";
  // The definition keeps the words without the markup, so "Hi" is expected as its initial text.
  full.text = "<p><b>Hi</b></p>";
  // Without a font, a colour or a text, the definition falls back to font id -1, opaque black, a
  // height of 12, an empty text and a length limit of 0.
  EditTextFields bare;
  bare.id = 3;
  bare.fontId = -1;
  bare.hasColor = false;
  bare.hasText = false;
  Sprite* root = play({full, bare});
  ASSERT_NE(root, nullptr);

  EditTextCharacterDef* d = definitionOf(2);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->bounds, (Rect{0, 200, 0, 40}));
  EXPECT_TRUE(d->wordWrap && d->multiline && d->password && d->border && d->html && d->useOutlines);
  EXPECT_FALSE(d->readOnly || d->autoSize || d->noSelect);
  EXPECT_EQ(d->fontId, 1);
  EXPECT_FLOAT_EQ(d->textHeight, 20);
  EXPECT_EQ(d->color, (RGBA{10, 20, 30, 40}));
  EXPECT_EQ(d->maxLength, 7);
  EXPECT_EQ(d->alignment, 3);
  EXPECT_FLOAT_EQ(d->leftMargin, 2);
  EXPECT_FLOAT_EQ(d->rightMargin, 3);
  EXPECT_FLOAT_EQ(d->indent, -1);
  EXPECT_FLOAT_EQ(d->leading, -2);
  EXPECT_STREQ(d->variableName.c_str(), "_root.menu:score");
  EXPECT_STREQ(d->initialText.c_str(), "Hi");

  EditTextCharacterDef* b = definitionOf(3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->fontId, -1);
  EXPECT_EQ(b->color, (RGBA{0, 0, 0, 255}));
  EXPECT_FLOAT_EQ(b->textHeight, 12);
  EXPECT_TRUE(b->initialText.empty());
  EXPECT_EQ(b->maxLength, 0);

  EXPECT_EQ(field(root, 0)->getId(), 2);
}

TEST_F(EditTextTest, GridFitSnapsPixelsUnlessTheMatrixRotates) {
  struct Case {
    const char* why;
    int gridFit;
    float rotation;
    float expectedX;
  };
  // The text begins 2 pixels inside the field and the matrix adds 0.5, which gives 2.5 without
  // grid fitting and 2 when snapped. The -1 stands for "no exact value expected".
  const Case cases[] = {
      {"no grid fit: the text origin as it is", 0, 0, 2.5f},
      {"grid fit: snapped to the pixel", 2, 0, 2.0f},
      {"grid fit under a rotation: not snapped", 2, 0.5f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SwfBitWriter csm;
    // These settings name the field by its id 2, so they go in through the argument for tags that
    // follow the definitions.
    csm.tag(kTagCSMTextSettings, csmTextSettingsBody(2, 1, c.gridFit, 0.5, -1));
    EditTextFields f;
    f.text = "AV";
    Sprite* root = play({f}, "", {}, csm.bytes());
    EditTextCharacterDef* d = definitionOf(2);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->csm.gridFit, c.gridFit);
    EXPECT_EQ(d->csm.advancedRendering, 1);
    EXPECT_FLOAT_EQ(d->csm.thickness, 0.5f);
    EditTextCharacter* t = field(root, 0);
    Matrix m;
    m.setScaleRotation(1, 1, c.rotation);
    // The translation is written after the rotation, so it holds whatever the rotation call leaves
    // in that column.
    m.m[0][2] = 0.5f;
    t->setMatrix(m);
    handler.quads.clear();
    t->display();
    ASSERT_FALSE(handler.quads.empty());
    const float x = handler.quads[0].matrix.m[0][2];
    if (c.expectedX >= 0) {
      EXPECT_FLOAT_EQ(x, c.expectedX);
    } else {
      // Under the rotation the exact place is of no interest. A fraction left in x is enough to
      // show that no snapping took place.
      EXPECT_NE(x, std::floor(x));
    }
  }
}

// The extraction is a search in the text rather than an HTML parse. It takes what stands between
// the first closing tag and the nearest '>' before it.
TEST_F(EditTextTest, InitialTextExtraction) {
  struct Case {
    const char* why;
    std::string in;
    std::string out;
  };
  // In the nested example the first closing tag is "</font>" and the '>' before it ends the font's
  // opening tag, which leaves "AVA". In "<p></p>" nothing stands between the two. The last case
  // shows the limit applied to text without markup.
  const Case cases[] = {
      {"plain text stays", "WAVE", "WAVE"},
      {"the innermost element the first closing tag closes", "<p align=\"left\"><font face=\"x\">AVA</font></p>", "AVA"},
      {"an empty element gives the empty text", "<p></p>", ""},
      {"no '>' before the closing tag: unchanged", "AVA</p>", "AVA</p>"},
      {"cut to 1023 bytes", std::string(2000, 'x'), std::string(1023, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(std::string(EditTextCharacterDef::extractInitialText(String(c.in.c_str())).c_str()), c.out);
  }
}

// A missing font must not stop the movie from loading. The field still exists, the problem is
// logged once, and both its layout and its drawing stay empty.
TEST_F(EditTextTest, AFontIdWithoutAFontIsLoggedAndTheFieldShowsNothing) {
  EditTextFields f;
  f.fontId = 9;
  Sprite* root = play({f});
  EditTextCharacter* t = field(root, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(host.countLogged("error: text style with undefined font; font_id = 9"), 1);
  EXPECT_EQ(t->font(), nullptr);
  EXPECT_TRUE(t->textLayout().records().empty());
  roots.back()->display();
  handler.flush();
  EXPECT_TRUE(handler.quads.empty());
}

TEST_F(EditTextTest, AFieldOfAMovieDrawsItsGlyphsThroughTheRoot) {
  EditTextFields f;
  f.text = "WAVE";
  f.border = true;
  Sprite* root = play({f});
  EditTextCharacter* t = field(root, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->text().c_str(), "WAVE");
  EXPECT_EQ(glyphCount(t), 4);
  roots.back()->display();
  // Drawing goes through the root here, as it would in a game, and is flushed before the recorded
  // quads are counted.
  handler.flush();
  ASSERT_EQ(handler.quads.size(), 4u);
  // The text starts 2 pixels in from the bounds.
  EXPECT_GE(handler.quads[0].matrix.m[0][2], 2.0f);
  // The border: a filled background and its outline.
  int fills = 0;
  // The comparison adds 1 for each white triangle request, so a background drawn twice would fail
  // as surely as a missing one.
  for (const auto& d : handler.draws) fills += d.kind == DrawRequest::kTriangles && d.color == RGBA{255, 255, 255, 255};
  EXPECT_EQ(fills, 1);
  EXPECT_EQ(lineStrips(-1), 1);
}

// The game's controllers reach fields through character handles: the text is set as the field's
// plain text and laid out again, and glyphs are preloaded on the field itself; other characters
// are left alone.
TEST_F(EditTextTest, HandlesSetTextAndPreloadGlyphsOnRealFields) {
  EditTextFields f;
  f.text = "WAVE";
  Sprite* root = play({f});
  EditTextCharacter* t = field(root, 0);
  ASSERT_NE(t, nullptr);
  const CharacterHandle handle(t);
  handle.setText(String("Lap 2/3"));
  EXPECT_STREQ(t->text().c_str(), "Lap 2/3");
  // Seven glyphs for the seven characters, with the space among them. The drawing below asks for
  // at least six quads, since a space has no ink.
  EXPECT_EQ(glyphCount(t), 7) << "laid out again";
  handle.preloadGlyphs();
  roots.back()->display();
  handler.flush();
  EXPECT_GE(handler.quads.size(), 6u) << "every inked glyph drawn";
  const CharacterHandle clip(root);
  // The handle of a movie clip takes the same call, and the field beside it must keep its text.
  clip.setText(String("not a field"));
  EXPECT_STREQ(t->text().c_str(), "Lap 2/3");
}

TEST_F(EditTextTest, TextAndHtmlTextOnEditableAndReadOnlyFields) {
  struct Case {
    const char* why;
    bool readOnly;
    bool multiline;
    const char* member;
    const char* value;
    std::string text;
    int glyphs;
    bool centred;
  };
  // Vertical centring needs a single-line field whose text breaks into more than one record. Two
  // lines or two font sizes do that, while one plain run stays at the top.
  const Case cases[] = {
      {"plain text on a read-only field", true, true, "text", "AVA", "AVA", 3, false},
      {"HTML on a read-only field is laid out", true, true, "htmlText", "<b>AV</b>A", "AVA", 3, false},
      {"HTML on an editable field shows nothing", false, true, "htmlText", "<b>AV</b>A", "", 0, false},
      {"one record in a single-line field is not centred", true, false, "text", "AVA", "AVA", 3, false},
      {"two lines in a single-line field are centred", true, false, "text", "A\nV", "A\nV", 2, true},
      {"two styles in a single-line field are centred", true, false, "htmlText", "<font size=\"30\">A</font>V", "AV",
       2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EditTextFields f;
    f.readOnly = c.readOnly;
    f.multiline = c.multiline;
    // The field starts empty, so what it shows later can come from nothing but the member set
    // below.
    f.text = "";
    // 2000 twips make the field 100 pixels tall, so centred text has its middle at 50.
    f.yMax = 2000;
    Sprite* root = play({f});
    EditTextCharacter* t = field(root, 0);
    ASSERT_NE(t, nullptr);
    setMember(t, c.member, ASValue(c.value));
    EXPECT_EQ(std::string(t->text().c_str()), c.text);
    // The layout of "A\nV" has three glyphs, one of them for the newline. Taking the newlines off
    // gives the two that the case expects.
    EXPECT_EQ(glyphCount(t) - static_cast<int>(std::count(c.text.begin(), c.text.end(), '\n')), c.glyphs);
    const Rect& bounds = t->textLayout().textBounds();
    // Centred: the text's middle is the field's middle (100 of 0 .. 100 pixels).
    if (c.centred) {
      EXPECT_NEAR((bounds.y_min + bounds.y_max) / 2, 50.0f, 0.01f);
    } else if (c.glyphs > 0) {
      // Text that is not centred starts at the top. With no glyphs there are no bounds worth
      // checking, so that case is left out.
      EXPECT_FLOAT_EQ(bounds.y_min, 0);
    }
  }
}

// The binding works in both directions: setting the field's text writes the variable at once,
// while a change of the variable reaches the field when the field is advanced.
TEST_F(EditTextTest, TheBoundVariableIsFollowedAndWritten) {
  EditTextFields plain;
  plain.variable = "score";
  plain.text = "7";
  EditTextFields pathed;
  pathed.id = 3;
  // The part before the colon is the path of a clip and the part after it the variable. There is
  // no "menu" clip when the movie starts, so the binding cannot resolve yet.
  pathed.variable = "_root.menu:score";
  pathed.text = "";
  Sprite* root = play({plain, pathed});
  EditTextCharacter* a = field(root, 0);
  EditTextCharacter* b = field(root, 1);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(member(root, "score"), "7");  // the initial text is written to the variable
  root->setMember(StringI("score"), ASValue(12.0));
  // Advancing is the step that reads the variable. The number 12.0 arrives as the text "12",
  // without a fraction.
  a->advance(0);
  EXPECT_STREQ(a->text().c_str(), "12");
  setMember(a, "text", ASValue("W"));
  EXPECT_EQ(member(root, "score"), "W");

  // The path resolves once the clip exists.
  Sprite* menu = root->createEmptyMovieClip(String("menu"), 10);
  ASSERT_NE(menu, nullptr);
  menu->setMember(StringI("score"), ASValue("99"));
  // The field looks its path up again on advancing, so a clip made later is found without placing
  // the field anew.
  b->advance(0);
  EXPECT_STREQ(b->text().c_str(), "99");
  setMember(b, "text", ASValue("AVA"));
  EXPECT_EQ(member(menu, "score"), "AVA");
}

// Each field is bound to a variable that holds the other one, so reading either text asks for the
// other in turn. Without a guard for a field already refreshing, that would not end.
TEST_F(EditTextTest, TwoFieldsBoundToEachOtherConvertWithoutLooping) {
  EditTextFields first;
  first.variable = "second";
  first.text = "A";
  EditTextFields second;
  second.id = 3;
  second.variable = "first";
  second.text = "V";
  Sprite* root = play({first, second});
  EditTextCharacter* a = field(root, 0);
  EditTextCharacter* b = field(root, 1);
  ASSERT_TRUE(a && b);
  // Each variable holds the other field.
  root->setMember(StringI("second"), ASValue(static_cast<ASObject*>(b)));
  // These objects replace the initial texts "A" and "V" that the binding wrote to the variables
  // when the movie started.
  root->setMember(StringI("first"), ASValue(static_cast<ASObject*>(a)));
  // a reads b, which reads a: a converting itself while it refreshes answers its plain text, so b
  // takes "A" and a keeps it.
  EXPECT_STREQ(a->toString().c_str(), "A");
  EXPECT_STREQ(b->text().c_str(), "A");
  // Advancing refreshes both fields again, now from the other side first. The texts must have
  // settled, and neither may turn empty or change back.
  b->advance(0);
  a->advance(0);
  EXPECT_STREQ(a->text().c_str(), "A");
  EXPECT_STREQ(b->text().c_str(), "A");
}

// Follows one editable field from focus to loss of focus, with a read-only field beside it that
// must refuse focus. The host's record shows that text input opens and closes exactly once.
TEST_F(EditTextTest, FocusAndCaretBlink) {
  EditTextFields input;
  input.readOnly = false;
  input.text = "AVA";
  EditTextFields dynamic;
  dynamic.id = 3;
  Sprite* root = play({input, dynamic});
  EditTextCharacter* in = field(root, 0);
  EditTextCharacter* out = field(root, 1);
  ASSERT_TRUE(in && out);

  // The refusal is also visible further down: the host has one opening recorded, from the editable
  // field, and none from this one.
  out->onFocusIn();
  EXPECT_FALSE(out->focused());
  EXPECT_FALSE(out->canTakeFocus());
  in->onFocusIn();
  EXPECT_TRUE(in->focused());
  // Focus puts the caret after the last character, so "AVA" gives index 3.
  EXPECT_EQ(in->caretIndex(), 3);
  EXPECT_GT(in->caretPosition().x, 20.0f);  // after the three glyphs
  EXPECT_EQ(host.inputs, std::vector<bool>{true});

  // The caret is hidden for 512 ticks and then shown for 512. The steps stand on both sides of
  // each change: 511 hidden, 512 shown, 1023 shown, 1024 hidden.
  const struct {
    uint64_t clock;
    int carets;
  } blink[] = {{0, 0}, {511, 0}, {512, 1}, {1023, 1}, {1024, 0}};
  for (const auto& step : blink) {
    SCOPED_TRACE(step.clock);
    gClock = step.clock;
    handler.draws.clear();
    in->display();
    handler.flush();
    EXPECT_EQ(lineStrips(2), step.carets);
  }
  in->onFocusOut();
  // The second loss of focus finds the field already without it and must not close the text input
  // again.
  in->onFocusOut();
  EXPECT_EQ(host.inputs, (std::vector<bool>{true, false}));
  // At 512 the caret would be in its visible half, so its absence now is due to the lost focus and
  // not to the blink.
  gClock = 512;
  handler.draws.clear();
  in->display();
  EXPECT_EQ(lineStrips(2), 0);
}

TEST_F(EditTextTest, Members) {
  EditTextFields f;
  f.r = 0x12;
  f.g = 0x34;
  f.b = 0x56;
  f.multiline = true;
  f.text = "";
  Sprite* root = play({f});
  EditTextCharacter* t = field(root, 0);
  ASSERT_NE(t, nullptr);
  // The member packs red, green and blue into one number, 0x12, 0x34 and 0x56 giving 0x123456, and
  // leaves the alpha out.
  EXPECT_EQ(member(t, "textColor"), std::to_string(0x123456));
  EXPECT_EQ(member(t, "type"), "dynamic");
  setMember(t, "text", ASValue("A\nV\nA"));
  EXPECT_EQ(member(t, "numLines"), "3");
  // "input" makes a read-only field editable without a new layout: HTML then shows nothing only
  // after the next change.
  setMember(t, "htmlText", ASValue("<b>AVA</b>"));
  EXPECT_EQ(glyphCount(t), 3);
  // The value is accepted in capitals and read back in lower case. The glyph count after it shows
  // that the existing layout is left standing.
  setMember(t, "type", ASValue("INPUT"));
  EXPECT_EQ(member(t, "type"), "input");
  EXPECT_EQ(glyphCount(t), 3);
  // "static" is not a type a script can choose, so the assignment is ignored and the field stays
  // an input field.
  setMember(t, "type", ASValue("static"));
  EXPECT_EQ(member(t, "type"), "input");
  setMember(t, "textColor", ASValue(static_cast<double>(0xFF0000)));
  EXPECT_EQ(t->textColor(), (RGBA{255, 0, 0, 255}));
  setMember(t, "border", ASValue(true));
  EXPECT_TRUE(definitionOf(2)->border);  // shared by every field of the definition
  setMember(t, "restrict", ASValue("0-9"));
  EXPECT_EQ(member(t, "restrict"), "0-9");
  setMember(t, "maxChars", ASValue(5.0));
  EXPECT_EQ(member(t, "maxChars"), "5");
  // A plain object is no style sheet. The member takes null in its place, and no error reaches the
  // script.
  smart_ptr<ASObject> notASheet = new ASObject(player.get());
  setMember(t, "styleSheet", ASValue(notASheet.get()));
  EXPECT_EQ(member(t, "styleSheet"), "null");
  // The width goes into the field's own bounds, in pixels, so the right edge moves to 50.
  setMember(t, "_width", ASValue(50.0));
  EXPECT_FLOAT_EQ(t->fieldBounds().x_max, 50);
}

// Guards a shortcut: the new text is compared with the plain text shown, not with the HTML source,
// so writing back what was read does not strip the markup.
TEST_F(EditTextTest, SettingTheTextItAlreadyShowsKeepsAnHtmlSource) {
  EditTextFields f;
  f.text = "";
  Sprite* root = play({f});
  EditTextCharacter* t = field(root, 0);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(member(t, "type"), "dynamic");
  setMember(t, "htmlText", ASValue("<b>AVA</b>"));
  ASSERT_EQ(member(t, "text"), "AVA");
  // The plain text is already "AVA": nothing changes, the bold source stays.
  setMember(t, "text", ASValue("AVA"));
  EXPECT_EQ(member(t, "htmlText"), "<b>AVA</b>");
  EXPECT_EQ(glyphCount(t), 3);
  // A text that differs does replace the source, and from then on htmlText reads back the plain
  // text.
  setMember(t, "text", ASValue("AV"));
  EXPECT_EQ(member(t, "htmlText"), "AV");
}

TEST_F(EditTextTest, TextFormats) {
  EditTextFields f;
  f.text = "AVA";
  // The movie's font is exported as "Heavy", a name different from the font's own, so the test can
  // tell which of the two names a lookup uses.
  Sprite* root = play({f}, "Heavy");
  EditTextCharacter* t = field(root, 0);
  ASSERT_NE(t, nullptr);
  ASValue got = call(t, "getTextFormat", {});
  ASSERT_NE(got.toObject(), nullptr);
  // Here the colour includes the alpha in its top byte, so opaque black is 0xFF000000. The
  // textColor member leaves the alpha out.
  EXPECT_EQ(member(got.toObject(), "color"), std::to_string(0xFF000000u));
  EXPECT_EQ(member(got.toObject(), "font"), "DejaVu Sans");
  EXPECT_EQ(member(got.toObject(), "align"), "left");
  EXPECT_EQ(member(got.toObject(), "size"), "20");

  // Not a format, or the wrong argument count: nothing changes.
  smart_ptr<ASObject> plain = new ASObject(player.get());
  // The object has a size but is not of the text format class, and the class is what counts: the
  // height stays 20.
  plain->setMember(StringI("size"), ASValue(40.0));
  call(t, "setTextFormat", {ASValue(plain.get())});
  EXPECT_FLOAT_EQ(t->textHeight(), 20);

  smart_ptr<ASTextFormat> format = new ASTextFormat(player.get());
  format->setMember(StringI("size"), ASValue(30.0));
  format->setMember(StringI("align"), ASValue("center"));
  // This runs under ActionScript 2, where the method takes the format alone. With a second
  // argument nothing is applied, not even the first.
  call(t, "setTextFormat", {ASValue(format.get()), ASValue(1.0)});
  EXPECT_FLOAT_EQ(t->textHeight(), 20);
  call(t, "setTextFormat", {ASValue(format.get())});
  EXPECT_FLOAT_EQ(t->textHeight(), 30);
  EXPECT_EQ(t->alignment(), 2);

  // An exported font is taken itself, its style set in place.
  Font* exported = static_cast<Font*>(movies.back()->getFont(1));
  format->setMember(StringI("font"), ASValue("Heavy"));
  format->setMember(StringI("bold"), ASValue(true));
  call(t, "setTextFormat", {ASValue(format.get())});
  EXPECT_EQ(t->font(), exported);
  // The bold style is set on the shared font, so other text that uses this font sees it too.
  EXPECT_TRUE(exported->isBold());
  // A name the movie does not export makes a new device font.
  format->setMember(StringI("font"), ASValue("DejaVu Sans"));
  call(t, "setTextFormat", {ASValue(format.get())});
  // The movie's font is itself called "DejaVu Sans", as getTextFormat showed above. The lookup
  // goes by export name, so that name does not find it and a separate font is made.
  EXPECT_NE(t->font(), exported);
  EXPECT_STREQ(t->font()->getName().c_str(), "DejaVu Sans");
  EXPECT_TRUE(t->font()->isBold());
}

TEST_F(EditTextTest, MethodsOnLinesCharactersAndAppending) {
  EditTextFields f;
  f.multiline = true;
  f.text = "";
  Sprite* root = play({f});
  EditTextCharacter* t = field(root, 0);
  ASSERT_NE(t, nullptr);
  setMember(t, "text", ASValue("AV\nWAVE"));
  // A line's text includes the newline that ends it. An index before the first line or past the
  // last gives an empty text, not an error.
  EXPECT_EQ(std::string(call(t, "getLineText", {ASValue(0.0)}).convertToString().c_str()), "AV\n");
  EXPECT_EQ(std::string(call(t, "getLineText", {ASValue(1.0)}).convertToString().c_str()), "WAVE");
  EXPECT_EQ(std::string(call(t, "getLineText", {ASValue(2.0)}).convertToString().c_str()), "");
  EXPECT_EQ(std::string(call(t, "getLineText", {ASValue(-1.0)}).convertToString().c_str()), "");
  // Character 1 is the "V" of the first line, so its box must start to the right of the "A".
  ASValue box = call(t, "getCharBoundaries", {ASValue(1.0)});
  ASSERT_NE(box.toObject(), nullptr);
  EXPECT_GT(std::stod(member(box.toObject(), "x")), 5.0);
  EXPECT_GT(std::stod(member(box.toObject(), "width")), 0.0);
  EXPECT_EQ(call(t, "getImageReference", {ASValue("none")}).isUndefined(), true);

  // Appending keeps a plain text plain (an editable field shows it), and an HTML text HTML.
  setMember(t, "type", ASValue("input"));
  setMember(t, "text", ASValue("AV"));
  call(t, "appendText", {ASValue("A")});
  EXPECT_STREQ(t->text().c_str(), "AVA");
  EXPECT_FALSE(t->sourceIsHtml());
  // The field goes back to dynamic before it gets HTML, since an editable field would show nothing
  // of it.
  setMember(t, "type", ASValue("dynamic"));
  setMember(t, "htmlText", ASValue("<b>A</b>"));
  call(t, "appendText", {ASValue("<i>V</i>")});
  // The piece is joined to the source and not to the plain text, so the earlier bold markup
  // survives and the new italic markup is understood.
  EXPECT_STREQ(t->sourceText().c_str(), "<b>A</b><i>V</i>");
  EXPECT_STREQ(t->text().c_str(), "AV");
}

TEST_F(EditTextTest, LinksOpenThroughTheHostExceptEventLinks) {
  EditTextFields f;
  f.html = true;
  f.text = "";
  Sprite* root = play({f});
  EditTextCharacter* t = field(root, 0);
  ASSERT_NE(t, nullptr);
  setMember(t, "htmlText", ASValue("<a href=\"http://kovo/\">AV</a> <a href=\"event:go\">WA</a>"));
  ASSERT_EQ(t->textLayout().hyperlinks().size(), 2);
  // The boxes are copied, because the clicks and the event further down use them after more work
  // on the field. Clicking in the middle of a box avoids its edges.
  const Rect web = t->textLayout().hyperlinks()[0].rects[0];
  const Rect event = t->textLayout().hyperlinks()[1].rects[0];
  EXPECT_TRUE(t->clickAt((web.x_min + web.x_max) / 2, (web.y_min + web.y_max) / 2));
  // An event link counts as hit and returns true, though under ActionScript 2 nothing is opened.
  // The record of the host therefore holds the web link alone.
  EXPECT_TRUE(t->clickAt((event.x_min + event.x_max) / 2, (event.y_min + event.y_max) / 2));
  EXPECT_FALSE(t->clickAt(-50, -50));
  EXPECT_EQ(host.links, std::vector<std::string>{"http://kovo/"});

  // Under ActionScript 3 an "event:" link dispatches a link text event with the rest of the target.
  player->setAS3(true);
  // The listener takes a plain function, so the text heard travels through the user data pointer.
  // A failed assertion inside it ends the callback but not the test.
  struct Link {
    static void heard(const FunctionCall& call) {
      ASObject* event = call.arg(0).toObject();
      ASSERT_TRUE(event && event->is(kClassTextEvent));
      *static_cast<std::string*>(call.userData) = static_cast<ASTextEvent*>(event)->text.c_str();
    }
  };
  std::string linked;
  smart_ptr<ASObject> listener(new ASCppFunction(player.get(), Link::heard, &linked));
  t->addEventListener(String("link"), ASValue(listener.get()), false, 0, false);
  EXPECT_TRUE(t->clickAt((event.x_min + event.x_max) / 2, (event.y_min + event.y_max) / 2));
  // The "event:" prefix is cut off, and the listener receives the rest of the target.
  EXPECT_EQ(linked, "go");
  EXPECT_EQ(host.links, std::vector<std::string>{"http://kovo/"});
  // The mode is set back first, so the mouse event below runs as in an ActionScript 2 movie. Its
  // local coordinates are the field's own, and the release over the web link opens that link a
  // second time.
  player->setAS3(false);

  smart_ptr<ASMouseEvent> up = new ASMouseEvent(player.get());
  up->type = String("mouseUp");
  up->localX = (web.x_min + web.x_max) / 2;
  up->localY = (web.y_min + web.y_max) / 2;
  t->handleEvent(up.get());
  EXPECT_EQ(host.links.size(), 2u);
}

// The field is 200 by 40 and moved right by 100, so it covers 100 .. 300. A point at 50 would hit
// the unmoved field, and must miss this one.
TEST_F(EditTextTest, HitTestsUseTheBoundsAndTheMatrix) {
  EditTextFields f;
  Sprite* root = play({f});
  EditTextCharacter* t = field(root, 0);
  ASSERT_NE(t, nullptr);
  Matrix m;
  m.m[0][2] = 100;
  t->setMatrix(m);
  EXPECT_EQ(t->hitTestEntity(150, 10), t);
  EXPECT_EQ(t->hitTestEntity(300, 10), t);  // edges inclusive
  EXPECT_EQ(t->hitTestEntity(50, 10), nullptr);
  Rect bounds;
  t->getBounds(&bounds);
  EXPECT_EQ(bounds, (Rect{100, 300, 0, 40}));
  // Hiding the field changes no geometry, yet the point that hit before now finds nothing.
  t->setVisible(false);
  EXPECT_EQ(t->hitTestEntity(150, 10), nullptr);
}

TEST_F(EditTextTest, FilterPassesDrawBeforeThePlainText) {
  EditTextFields f;
  f.text = "AV";
  Sprite* root = play({f});
  EditTextCharacter* t = field(root, 0);
  ASSERT_NE(t, nullptr);
  Effect effect;
  Filter shadow;
  shadow.type = Filter::kDropShadow;
  shadow.color = RGBA{1, 2, 3, 255};
  shadow.distance = 4;
  shadow.angle = 0;
  shadow.strength = 1;
  effect.filters.push_back(shadow);
  // No blur amount is set on this glow, so it would add no visible edge. The quad count below
  // shows that its pass is skipped.
  Filter glowWithoutBlur;
  glowWithoutBlur.type = Filter::kGlow;
  glowWithoutBlur.color = RGBA{9, 9, 9, 255};
  effect.filters.push_back(glowWithoutBlur);
  t->setEffect(effect);
  t->display();
  handler.flush();
  ASSERT_EQ(handler.quads.size(), 4u);  // the shadow pass, then the text; the glow draws nothing
  EXPECT_EQ(handler.quads[0].color, (RGBA{1, 2, 3, 255}));
  // Quads 0 and 1 are the shadow's "A" and "V", and quads 2 and 3 the plain ones. Comparing 0 with
  // 2 compares the same letter, which the shadow moves right by its distance of 4 at angle 0.
  EXPECT_NEAR(handler.quads[0].matrix.m[0][2] - handler.quads[2].matrix.m[0][2], 4.0f, 0.01f);

  playerContext()->filtersDisabled = true;
  handler.quads.clear();
  t->display();
  EXPECT_EQ(handler.quads.size(), 2u);
  // The switch is part of the shared context and not of the field, so it is set back here.
  playerContext()->filtersDisabled = false;
}

TEST_F(EditTextTest, ReadOnlyFieldsDrawFromTheirRenderCache) {
  EditTextFields f;
  f.text = "WAVE";
  Sprite* root = play({f});
  EditTextCharacter* t = field(root, 0);
  ASSERT_NE(t, nullptr);
  playerContext()->renderCaches = true;
  t->display();
  EXPECT_TRUE(t->renderCacheValid());
  EXPECT_EQ(t->renderCache().entries().size(), 1);
  // Four glyphs with four corners each make 16 vertices, held in a single cache entry.
  EXPECT_EQ(t->renderCache().vertices().size(), 16);
  handler.quads.clear();
  t->display();
  EXPECT_TRUE(handler.quads.empty());  // the cache was drawn instead
  // A new text makes the cache stale at once, before the next drawing. The drawing after it goes
  // glyph by glyph again, which gives the three quads of "AVA".
  setMember(t, "text", ASValue("AVA"));
  EXPECT_FALSE(t->renderCacheValid());
  t->display();
  EXPECT_EQ(handler.quads.size(), 3u);
  playerContext()->renderCaches = false;
}

// Covers fields that no movie tag defines. One is created on a clip with a name, a depth, a place
// and a size, the other by the player alone without a parent.
TEST_F(EditTextTest, FieldsMadeByScript) {
  Sprite* root = play({});
  EditTextCharacter* made = root->createTextField(String("typed"), 5, 10, 20, 100, 30);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(field(root, 0), nullptr);
  ASValue found;
  ASSERT_TRUE(root->getMember(StringI("typed"), &found));
  EXPECT_EQ(found.toObject(), made);
  EXPECT_EQ(made->getDepth(), 5);
  EXPECT_FLOAT_EQ(made->getMatrix().m[0][2], 10);
  EXPECT_FLOAT_EQ(made->getMatrix().m[1][2], 20);
  EXPECT_EQ(made->fieldBounds(), (Rect{0, 100, 0, 30}));
  ASSERT_NE(made->font(), nullptr);
  // With no definition to take a font from, the field starts with a default device font, and it
  // starts as an input field.
  EXPECT_STREQ(made->font()->getName().c_str(), "Times New Roman");
  EXPECT_EQ(member(made, "type"), "input");
  setMember(made, "text", ASValue("AVA"));
  EXPECT_STREQ(made->text().c_str(), "AVA");

  smart_ptr<EditTextCharacter> constructed = player->createEditTextInstance();
  ASSERT_NE(constructed, nullptr);
  EXPECT_TRUE(constructed->is(kClassTextField));
}

// flash.text.TextField makes fields with Flash's defaults and layout: 100 by 100, "dynamic"
// (so HTML shows), sized to their text under autoSize from the edge the mode keeps; text
// formats set through defaultTextFormat skip their null members; ActionScript 3 passes a range
// to setTextFormat, ActionScript 2 only the format.
TEST_F(EditTextTest, FieldsOfTheActionScript3ClassFollowFlash) {
  play({});
  player->setAS3(true);
  // Creates the field by class name, as a script would. The returned pointer takes its own hold on
  // the object before the local one lets go.
  auto make = [&]() {
    smart_ptr<ASObject> made(player->as3Engine().createObject(String("flash.text"), String("TextField")));
    EXPECT_TRUE(made && made->is(kClassTextField));
    return smart_ptr<EditTextCharacter>(static_cast<EditTextCharacter*>(made.get()));
  };
  smart_ptr<EditTextCharacter> plain = make();
  EXPECT_EQ(plain->fieldBounds(), (Rect{0, 100, 0, 100}));
  EXPECT_EQ(member(plain.get(), "type"), "dynamic");
  EXPECT_EQ(member(plain.get(), "autoSize"), "none");
  setMember(plain.get(), "htmlText", ASValue("<b>AV</b>A"));
  EXPECT_STREQ(plain->text().c_str(), "AVA") << "a dynamic field lays its HTML out";
  EXPECT_EQ(glyphCount(plain.get()), 3);

  smart_ptr<ASObject> format(player->as3Engine().createObject(String("flash.text"), String("TextFormat")));
  ASSERT_TRUE(format && format->is(kClassTextFormat));
  // The colour is set to null on purpose: a null member means "leave as it is", which the blue set
  // on the field below then proves.
  format->setMember(StringI("color"), ASValue(static_cast<ASObject*>(nullptr)));
  format->setMember(StringI("font"), ASValue("DejaVu Sans"));
  format->setMember(StringI("size"), ASValue(20.0));

  struct Fit {
    const char* why;
    ASValue mode;
    int alignment;
    float keptLeft;   // NaN: the left edge moves
    float keptRight;  // NaN: the right edge moves
  };
  // The field starts as 0 .. 100, so the kept edge is 0 for left and 100 for right. Under centre
  // both edges move, but their sum stays 100. An alignment of 0 means that none is set.
  const Fit fits[] = {
      {"left keeps the left edge", ASValue("left"), 0, 0, NAN},
      {"true is left", ASValue(true), 0, 0, NAN},
      {"right keeps the right edge", ASValue("right"), 0, NAN, 100},
      {"center keeps the middle", ASValue("CENTER"), 2, NAN, NAN},
      {"left with right-aligned text lays out again in the fitted width", ASValue("left"), 1, 0, NAN},
  };
  for (const Fit& fit : fits) {
    SCOPED_TRACE(fit.why);
    smart_ptr<EditTextCharacter> field = make();
    setMember(field.get(), "textColor", ASValue(255.0));
    setMember(field.get(), "defaultTextFormat", ASValue(format.get()));
    EXPECT_EQ(field->textHeight(), 20);
    EXPECT_EQ(field->textColor(), (RGBA{0, 0, 255, 255})) << "a null colour keeps the field's";
    EXPECT_STREQ(field->font()->getName().c_str(), "DejaVu Sans");
    setMember(field.get(), "autoSize", fit.mode);
    call(field.get(), "setTextFormat", {ASValue(format.get())});
    // This format carries an alignment and nothing else, so it must not disturb the size and font
    // that the earlier format gave.
    if (fit.alignment) {
      smart_ptr<ASObject> aligned(new ASTextFormat(player.get()));
      aligned->setMember(StringI("align"), ASValue(fit.alignment == 1 ? "right" : "center"));
      setMember(field.get(), "defaultTextFormat", ASValue(aligned.get()));
    }
    setMember(field.get(), "text", ASValue("AVA"));
    const Rect& text = field->textLayout().textBounds();
    const Rect& bounds = field->fieldBounds();
    // The fitted field is the text plus 4 pixels in each direction, which is the margin of 2 on
    // each side.
    EXPECT_NEAR(bounds.x_max - bounds.x_min, text.x_max - text.x_min + 4, 1e-3);
    EXPECT_NEAR(bounds.y_max - bounds.y_min, text.y_max - text.y_min + 4, 1e-3);
    EXPECT_LT(bounds.x_max - bounds.x_min, 100);
    EXPECT_EQ(bounds.y_min, 0);
    if (!std::isnan(fit.keptLeft)) {
      EXPECT_EQ(bounds.x_min, fit.keptLeft);
    }
    if (!std::isnan(fit.keptRight)) {
      EXPECT_EQ(bounds.x_max, fit.keptRight);
    }
    if (std::isnan(fit.keptLeft) && std::isnan(fit.keptRight)) {
      EXPECT_NEAR(bounds.x_min + bounds.x_max, 100, 1e-3);
    }
    // Right-aligned text laid out in the old width of 100 would start far to the right. A start
    // near 0 shows that it was laid out again after the field shrank.
    const float start = field->textLayout().records()[0].xOffset;
    EXPECT_NEAR(start, 0, 1) << "the text fills the fitted width";
  }

  // A three-argument setTextFormat applies under ActionScript 3 only.
  smart_ptr<EditTextCharacter> ranged = make();
  smart_ptr<ASObject> big(new ASTextFormat(player.get()));
  big->setMember(StringI("size"), ASValue(30.0));
  call(ranged.get(), "setTextFormat", {ASValue(big.get()), ASValue(0.0), ASValue(2.0)});
  EXPECT_EQ(ranged->textHeight(), 30);
  // The same call with three arguments now counts as a wrong argument count, so the size stays 30
  // until the call with the format alone.
  player->setAS3(false);
  big->setMember(StringI("size"), ASValue(40.0));
  call(ranged.get(), "setTextFormat", {ASValue(big.get()), ASValue(0.0), ASValue(2.0)});
  EXPECT_EQ(ranged->textHeight(), 30);
  call(ranged.get(), "setTextFormat", {ASValue(big.get())});
  EXPECT_EQ(ranged->textHeight(), 40);
}

// Formats of script-made fields as Flash keeps them: an empty auto-sized field is one line tall;
// text set again starts from defaultTextFormat, which leaves text already in the field as it is;
// setTextFormat with a range formats those characters of a plain text.
TEST_F(EditTextTest, ScriptFieldFormatsFollowFlash) {
  play({});
  player->setAS3(true);
  auto make = [&]() {
    smart_ptr<ASObject> made(player->as3Engine().createObject(String("flash.text"), String("TextField")));
    EXPECT_TRUE(made && made->is(kClassTextField));
    return smart_ptr<EditTextCharacter>(static_cast<EditTextCharacter*>(made.get()));
  };
  // Builds a format that sets the size, and the colour too when one is given. The negative default
  // leaves the colour null, so applying the format keeps the field's own colour.
  auto sized = [&](double size, double color = -1) {
    smart_ptr<ASObject> format(new ASTextFormat(player.get()));
    format->setMember(StringI("size"), ASValue(size));
    if (color >= 0) format->setMember(StringI("color"), ASValue(color));
    return format;
  };
  auto height = [](const EditTextCharacter* f) { return f->fieldBounds().y_max - f->fieldBounds().y_min; };

  // An empty auto-sized field: as tall as the same field holding one line, 4 pixels wide.
  for (double size : {12.0, 30.0}) {
    SCOPED_TRACE(size);
    smart_ptr<EditTextCharacter> empty = make();
    smart_ptr<ASObject> format = sized(size);
    setMember(empty.get(), "defaultTextFormat", ASValue(format.get()));
    setMember(empty.get(), "autoSize", ASValue("left"));
    // Measured while the field is still empty, to be compared with the height after one line is
    // set. The two must agree so that a field does not jump when its first character arrives.
    const float emptyHeight = height(empty.get());
    EXPECT_NEAR(empty->fieldBounds().x_max - empty->fieldBounds().x_min, 4, 1e-3);
    setMember(empty.get(), "text", ASValue("AVA"));
    const float lineHeight = height(empty.get());
    EXPECT_GT(lineHeight, size);
    EXPECT_NEAR(emptyHeight, lineHeight, 1e-3);
  }

  // Text set again returns to the default format; a default set over text keeps that text's.
  {
    smart_ptr<EditTextCharacter> field = make();
    smart_ptr<ASObject> twenty = sized(20);
    setMember(field.get(), "defaultTextFormat", ASValue(twenty.get()));
    setMember(field.get(), "text", ASValue("AVA"));
    smart_ptr<ASObject> red = sized(30, 0xFF0000);
    call(field.get(), "setTextFormat", {ASValue(red.get())});
    EXPECT_EQ(field->textHeight(), 30);
    EXPECT_EQ(field->textColor(), (RGBA{255, 0, 0, 255}));
    // The text does not change here, but the assignment still resets the format: size and colour
    // go from 30 and red back to 20 and black.
    setMember(field.get(), "text", ASValue("AVA"));
    EXPECT_EQ(field->textHeight(), 20) << "the same text again";
    EXPECT_EQ(field->textColor(), (RGBA{0, 0, 0, 255}));
    EXPECT_EQ(field->textLayout().records()[0].nominalSize, 20);
    smart_ptr<ASObject> ten = sized(10);
    // The new default is stored for later text. Three readings tell the two apart: the field's
    // height stays 20, defaultTextFormat reads 10 and getTextFormat reads 20.
    setMember(field.get(), "defaultTextFormat", ASValue(ten.get()));
    EXPECT_EQ(field->textHeight(), 20) << "the text in the field keeps its format";
    ASValue read;
    ASSERT_TRUE(field->getMember(StringI("defaultTextFormat"), &read));
    EXPECT_EQ(member(read.toObject(), "size"), "10");
    EXPECT_EQ(member(call(field.get(), "getTextFormat", {}).toObject(), "size"), "20");
    // Setting HTML also counts as setting the text anew, so the waiting default of 10 now applies.
    setMember(field.get(), "htmlText", ASValue("B"));
    EXPECT_EQ(field->textHeight(), 10);
  }

  // Ranges: the sizes of the laid-out runs ("glyphs:size").
  struct Ranged {
    const char* why;
    const char* text;
    std::vector<ASValue> range;  // after the format (size 30)
    const char* runs;
  };
  // The end index is not included: 1 to 3 over "AVAV" formats characters 1 and 2, which splits the
  // text into runs of 1, 2 and 1. Unformatted characters keep the default size of 12.
  const Ranged ranges[] = {
      {"the middle two", "AVAV", {ASValue(1.0), ASValue(3.0)}, "1:12 2:30 1:12"},
      {"one index formats one character", "AVAV", {ASValue(2.0)}, "2:12 1:30 1:12"},
      {"-1 formats the whole text", "AVAV", {ASValue(-1.0), ASValue(-1.0)}, "4:30"},
      {"an end past the text stops at its end", "AVAV", {ASValue(3.0), ASValue(99.0)}, "3:12 1:30"},
      {"a range over the text formats all of it", "AVAV", {ASValue(0.0), ASValue(4.0)}, "4:30"},
      {"an empty range changes nothing", "AVAV", {ASValue(2.0), ASValue(2.0)}, "4:12"},
      {"a start past the text changes nothing", "AVAV", {ASValue(9.0), ASValue(12.0)}, "4:12"},
  };
  for (const Ranged& r : ranges) {
    SCOPED_TRACE(r.why);
    smart_ptr<EditTextCharacter> field = make();
    setMember(field.get(), "text", ASValue(r.text));
    smart_ptr<ASObject> big = sized(30);
    std::vector<ASValue> args{ASValue(big.get())};
    // The format goes first and the range follows, so the cases can pass one index or two through
    // the same call.
    args.insert(args.end(), r.range.begin(), r.range.end());
    call(field.get(), "setTextFormat", args);
    std::string runs;
    for (const TextGlyphRecord& record : field->textLayout().records()) {
      // Records without glyphs say nothing about the formatting, so they are left out of the list
      // of runs.
      if (record.glyphs.empty()) continue;
      runs += (runs.empty() ? "" : " ") + std::to_string(record.glyphs.size()) + ":" + std::to_string(record.nominalSize);
    }
    EXPECT_EQ(runs, r.runs);
  }

  // A later range over an earlier one starts from its format; the field's colour reaches both.
  smart_ptr<EditTextCharacter> layered = make();
  setMember(layered.get(), "text", ASValue("AVAV"));
  smart_ptr<ASObject> big = sized(30);
  smart_ptr<ASObject> blue(new ASTextFormat(player.get()));
  blue->setMember(StringI("color"), ASValue(255.0));
  call(layered.get(), "setTextFormat", {ASValue(big.get()), ASValue(0.0), ASValue(2.0)});
  // The blue format has no size, so character 1 keeps the 30 of the earlier range and gains the
  // colour. Character 0 stays 30 and black, and characters 2 and 3 stay at 12.
  call(layered.get(), "setTextFormat", {ASValue(blue.get()), ASValue(1.0), ASValue(2.0)});
  std::string runs;
  for (const TextGlyphRecord& record : layered->textLayout().records()) {
    if (record.glyphs.empty()) continue;
    runs += (runs.empty() ? "" : " ") + std::to_string(record.glyphs.size()) + ":" + std::to_string(record.nominalSize) +
            (record.color.b == 255 && record.color.r == 0 ? "b" : "");
  }
  EXPECT_EQ(runs, "1:30 1:30b 2:12");
  setMember(layered.get(), "text", ASValue("AVAV"));
  EXPECT_EQ(glyphCount(layered.get()), 4);
  EXPECT_EQ(layered->textLayout().records()[0].nominalSize, 12) << "the text set again drops the ranges";
}

TEST_F(EditTextTest, HtmlAsksTheHostForTheDefaultFormatAndFindsExportedImages) {
  SwfBitWriter tags;
  // Four bytes for each of 6 by 3 pixels, all at full value. The size matters more than the
  // picture, since the image's advance is checked against its width of 6.
  std::vector<uint8_t> pixels(4 * 6 * 3, 0xFF);
  tags.tag(kTagDefineBitsLossless2, losslessBody(7, 5, 6, 3, pixels));
  tags.tag(kTagExportAssets, namedIdsBody({{7, "pic"}}));
  EditTextFields f;
  f.html = true;
  f.text = "";
  Sprite* root = play({f}, "", tags.bytes());
  EditTextCharacter* t = field(root, 0);
  ASSERT_NE(t, nullptr);
  // Starting the movie already laid the field out and asked the host, so those requests are
  // dropped before the ones under test.
  host.formats.clear();
  setMember(t, "htmlText", ASValue("A<img src=\"pic\">V<img src=\"missing\" width=\"9\">"));
  // The default format first, with the field and its height; then one request per run.
  ASSERT_EQ(host.formats.size(), 3u);
  EXPECT_EQ(host.formats[0].field, static_cast<void*>(t));
  EXPECT_FLOAT_EQ(host.formats[0].size, 20);
  // Each image stands in the plain text as one space, including the one that was not found, which
  // keeps character positions in step with the glyphs.
  EXPECT_STREQ(t->text().c_str(), "A V ");
  // These pointers lead into the current layout, so they are used before the next text is set and
  // not after.
  std::vector<const Glyph*> images;
  for (const TextGlyphRecord& r : t->textLayout().records()) {
    for (const Glyph& g : r.glyphs) {
      if (g.kind == Glyph::kInlineBitmap) images.push_back(&g);
    }
  }
  ASSERT_EQ(images.size(), 2u);
  ASSERT_NE(images[0]->bitmap, nullptr);
  EXPECT_FLOAT_EQ(images[0]->advance, 6);  // the bitmap's own width
  EXPECT_EQ(images[1]->bitmap, nullptr);   // not found: no room
  EXPECT_FLOAT_EQ(images[1]->advance, 0);

  // The direction the hook gives to the default format is the first attributes'.
  host.rightToLeft = true;
  setMember(t, "htmlText", ASValue("AV"));
  ASSERT_FALSE(t->textLayout().records().empty());
  EXPECT_EQ(t->textLayout().records()[0].leftToRight, 0);
}

// Under ActionScript 3 an "img" naming a display-object class places an instance of it: a glyph of
// kind 3 takes its room, the object is named by "id" for getImageReference, placed over its glyph
// with the glyph's size, advanced and drawn with the field.
TEST_F(EditTextTest, InlineDisplayObjectsOfActionScript3Classes) {
  // The test registers a native class, names it in HTML, and then follows its instances from the
  // layout's glyphs to their place, size and drawing, first on a left-to-right line and then on a
  // mirrored one.
  EditTextFields f;
  f.html = true;
  f.text = "";
  f.hasLayout = true;
  f.rightMargin = 200;  // 10 pixels
  Sprite* root = play({f});
  EditTextCharacter* t = field(root, 0);
  ASSERT_NE(t, nullptr);
  player->setAS3(true);
  // The factory below captures nothing, so the shape reaches it through a static. It is assigned
  // for each run, because a static's own initialiser would run just once.
  static smart_ptr<CharacterDef> badgeShape;
  badgeShape = new testing::RectDef(player.get(), Rect{0, 40, 0, 20}, RGBA{0, 255, 0, 255}, "badge");
  ASClass* spriteClass = player->as3Engine().getClass(String("flash.display"), String("Sprite"), true);
  ASSERT_NE(spriteClass, nullptr);
  smart_ptr<ASClass> badge(makeNativeClass(
      player.get(), "Badge",
      [](Player* p) -> ASObject* {
        Sprite* clip = p->createSpriteInstance();
        smart_ptr<Character> shape(badgeShape->createCharacterInstance(clip, 1));
        clip->displayList().add(shape.get(), 1, true, nullptr, nullptr, nullptr, 0, 0);
        return clip;
      },
      nullptr, spriteClass));
  ASSERT_TRUE(player->as3Engine().addClass(String("pkg"), badge.get()));

  // The first object is asked for at 20 by 10, half the shape's 40 by 20. The second gives no size
  // and keeps its own, and the third names a class that does not exist.
  setMember(t, "htmlText", ASValue("A<img src=\"pkg.Badge\" id=\"b1\" width=\"20\" height=\"10\">V"
                                   "<img src=\"pkg.Badge\" id=\"b2\"><img src=\"pkg.Nothing\" id=\"none\">"));
  std::vector<std::pair<const Glyph*, float>> objects;  // with their x in the record
  for (const TextGlyphRecord& r : t->textLayout().records()) {
    // The position of a glyph is not stored with it. It is the record's offset plus the advances
    // of the glyphs before it in that record.
    float x = r.xOffset;
    for (const Glyph& g : r.glyphs) {
      if (g.kind == Glyph::kInlineObject) objects.push_back({&g, x});
      x += g.advance;
    }
  }
  ASSERT_EQ(objects.size(), 2u) << "a class that does not exist makes no object";
  EXPECT_FLOAT_EQ(objects[0].first->advance, 20) << "the width given";
  EXPECT_FLOAT_EQ(objects[1].first->advance, 40) << "the object's own width";
  Character* b1 = t->getImageReference(String("b1"));
  Character* b2 = t->getImageReference(String("b2"));
  ASSERT_TRUE(b1 && b2);
  EXPECT_EQ(b1->getClass(), badge.get());
  EXPECT_EQ(b1->getParent(), t);
  EXPECT_EQ(t->getImageReference(String("none")), nullptr);
  // Inside this test the name stands for a numeric reader and hides the fixture's helper, so
  // places and sizes can be compared within a tolerance.
  auto member = [](Character* c, const char* name) {
    ASValue v;
    c->getStandardMember(getStandardMember(String(name)), &v);
    return v.toNumber();
  };
  EXPECT_NEAR(member(b1, "_x"), objects[0].second, 1e-3);
  EXPECT_NEAR(member(b1, "_width"), 20, 1e-3);
  EXPECT_NEAR(member(b1, "_height"), 10, 1e-3);
  EXPECT_NEAR(member(b2, "_x"), objects[1].second, 1e-3);
  EXPECT_NEAR(member(b2, "_width"), 40, 1e-3);
  EXPECT_NEAR(member(b2, "_height"), 20, 1e-3);
  EXPECT_GT(member(b2, "_x"), member(b1, "_x"));

  handler.draws.clear();
  t->display();
  handler.flush();
  const std::vector<std::string> labels = handler.drawLabels();
  EXPECT_EQ(std::count(labels.begin(), labels.end(), std::string("badge")), 2) << "both objects drawn with the field";
  // Advancing the field also reaches the objects inside it, so this step is run while they are
  // still there.
  t->advance(1.0f / 30);
  setMember(t, "htmlText", ASValue("AV"));
  EXPECT_EQ(t->getImageReference(String("b1")), nullptr) << "a new layout forgets the old objects";

  // On a right-to-left line an object sits over its mirrored glyph: the glyphs are mirrored in
  // the field's width less its right margin and 4 (200 - 10 - 4 pixels).
  host.rightToLeft = true;
  setMember(t, "htmlText", ASValue("A<img src=\"pkg.Badge\" id=\"r\" width=\"20\" height=\"10\">V"));
  // The old entries point at glyphs of a layout that has just been replaced, so they are dropped
  // before collecting again.
  objects.clear();
  for (const TextGlyphRecord& r : t->textLayout().records()) {
    ASSERT_EQ(r.leftToRight, 0);
    float x = r.xOffset;
    for (const Glyph& g : r.glyphs) {
      if (g.kind == Glyph::kInlineObject) objects.push_back({&g, x});
      x += g.advance;
    }
  }
  ASSERT_EQ(objects.size(), 1u);
  Character* mirrored = t->getImageReference(String("r"));
  ASSERT_NE(mirrored, nullptr);
  // Mirroring turns the left edge into a right one, so the width is taken off as well: a glyph at
  // 10 with an advance of 20 would put its object at 186 - 10 - 20 = 156.
  EXPECT_NEAR(member(mirrored, "_x"), 186 - objects[0].second - objects[0].first->advance, 1e-3);
  host.rightToLeft = false;
  // The static would otherwise hold the definition beyond the life of the player it was made with.
  badgeShape = nullptr;
}

// An image file the field loads is shown at the width and height the tag gives (or its own); an
// exported bitmap, which other users share, keeps its size.
TEST_F(EditTextTest, InlineImagesTakeTheSizeTheyAreShownAt) {
  SwfBitWriter tags;
  std::vector<uint8_t> pixels(4 * 6 * 3, 0xFF);
  tags.tag(kTagDefineBitsLossless2, losslessBody(7, 5, 6, 3, pixels));
  tags.tag(kTagExportAssets, namedIdsBody({{7, "pic"}}));
  EditTextFields f;
  f.html = true;
  f.text = "";
  Sprite* root = play({f}, "", tags.bytes());
  EditTextCharacter* t = field(root, 0);
  ASSERT_NE(t, nullptr);
  setMember(t, "htmlText",
            ASValue("<img src=\"photo.png\" width=\"30\" height=\"20\"><img src=\"photo.png\"><img src=\"pic\" width=\"9\">"));
  std::vector<const Glyph*> images;
  for (const TextGlyphRecord& r : t->textLayout().records()) {
    for (const Glyph& g : r.glyphs) {
      if (g.kind == Glyph::kInlineBitmap) images.push_back(&g);
    }
  }
  ASSERT_EQ(images.size(), 3u);
  struct Case {
    const char* why;
    int width, height;
  };
  // The cases stand in the order of the tags above, since they are matched with the images by
  // index.
  const Case cases[] = {{"a loaded file at the size given", 30, 20}, {"a loaded file at its own size", 12, 6},
                        {"an exported bitmap keeps its size", 6, 3}};
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(cases[i].why);
    ASSERT_NE(images[i]->bitmap, nullptr);
    EXPECT_EQ(images[i]->bitmap->getWidth(), cases[i].width);
    EXPECT_EQ(images[i]->bitmap->getHeight(), cases[i].height);
  }
  // The width in the tag still decides the room on the line: the shared bitmap stays 6 wide, but
  // its glyph advances by 9.
  EXPECT_FLOAT_EQ(images[2]->advance, 9);
}

// Under ActionScript 3 a source that names neither a bitmap nor a display class is asked of a
// Loader: a movie it makes at once is the inline object; a source it cannot show places nothing.
TEST_F(EditTextTest, InlineMoviesComeThroughALoader) {
  EditTextFields f;
  f.html = true;
  // The field starts empty and in HTML mode, so the loader requests come from the text set below.
  f.text = "";
  Sprite* root = play({f});
  EditTextCharacter* t = field(root, 0);
  ASSERT_NE(t, nullptr);
  player->setAS3(true);
  TempFolder folder;
  // The child movie has a single empty frame. That is enough to load, and with nothing to show it
  // has no useful size of its own, so the tag gives one.
  SwfMovie child;
  child.frameCount = 1;
  child.tags.tag(1, {});
  folder.write("child.swf", child.build(false));
  const std::string movie = folder / "child.swf";
  // The second source has a valid form, but no such file exists in the folder. It should leave
  // neither a glyph nor a named object.
  setMember(t, "htmlText", ASValue(("A<img src=\"" + movie + "\" id=\"m\" width=\"30\" height=\"12\">V"
                                    "<img src=\"" + (folder / "absent.swf") + "\" id=\"gone\">").c_str()));
  int objects = 0;
  for (const TextGlyphRecord& r : t->textLayout().records()) {
    for (const Glyph& g : r.glyphs) {
      if (g.kind != Glyph::kInlineObject) continue;
      ++objects;
      EXPECT_FLOAT_EQ(g.advance, 30);
    }
  }
  EXPECT_EQ(objects, 1);
  Character* m = t->getImageReference(String("m"));
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->is(kClassLoader));
  // The content is there right after the text is set, without any advance of the player in
  // between.
  EXPECT_NE(static_cast<ASLoader*>(m)->content(), nullptr);
  EXPECT_EQ(m->getParent(), t);
  EXPECT_EQ(t->getImageReference(String("gone")), nullptr);
}

TEST_F(EditTextTest, DebugMarksOutlineLinksAndGlyphs) {
  EditTextFields f;
  f.html = true;
  f.text = "";
  Sprite* root = play({f});
  EditTextCharacter* t = field(root, 0);
  ASSERT_NE(t, nullptr);
  setMember(t, "htmlText", ASValue("<a href=\"x\">AV</a>"));
  playerContext()->textDebugMarks = true;
  t->display();
  // Switched off before the checks, so a failing check cannot leave the marks on in the shared
  // context.
  playerContext()->textDebugMarks = false;
  handler.flush();
  int blue = 0;
  int red = 0;
  for (const auto& d : handler.draws) {
    // The marks are told from other filled shapes by their alpha of 96. Two glyphs give two marks
    // in each of the two colours.
    if (d.kind != DrawRequest::kTriangles || d.color.a != 96) continue;
    blue += d.color == RGBA{0, 0, 255, 96};
    red += d.color == RGBA{255, 0, 0, 96};
  }
  EXPECT_EQ(blue, 2);
  EXPECT_EQ(red, 2);
  EXPECT_EQ(lineStrips(-1), 1);  // the link's rectangle
  handler.draws.clear();
  t->display();
  EXPECT_EQ(lineStrips(-1), 0);
}

TEST_F(EditTextTest, BlurAmountsAboveAByteAreTheLargestNotWrapped) {
  // 300 wrapped to a byte would be a blur of 44, whose cell fits the 512-pixel atlas; clamped to
  // 255 the blurred cell cannot fit, so only the plain pass draws.
  struct Case {
    const char* why;
    float blur;
    size_t quads;
  };
  // A pass that is drawn adds one quad per letter, so "AV" gives 2 + 2 = 4 quads with the glow and
  // 2 without it.
  const Case cases[] = {
      {"a blur of 40 draws its pass", 40, 4},
      {"a blur of 300 is 255: its cell is refused", 300, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EditTextFields f;
    f.text = "AV";
    Sprite* root = play({f});
    EditTextCharacter* t = field(root, 0);
    ASSERT_NE(t, nullptr);
    Effect effect;
    Filter glow;
    glow.type = Filter::kGlow;
    glow.color = RGBA{0, 255, 0, 255};
    glow.blurX = glow.blurY = c.blur;
    glow.strength = 1;
    effect.filters.push_back(glow);
    t->setEffect(effect);
    handler.quads.clear();
    t->display();
    EXPECT_EQ(handler.quads.size(), c.quads);
  }
}

// A glow or blur of less than a pixel still makes its pass: the pass is moved by the filter's own
// amount, and only the amount handed to the atlas is a whole byte.
TEST_F(EditTextTest, BlursBelowAPixelDrawTheirPassMovedByTheirAmount) {
  struct Case {
    const char* why;
    int type;
    size_t quads;
    float shift;  // of the first quad against the plain text's
  };
  // A glow is an extra pass, so its two quads join the two of the text. A blur replaces the text
  // and leaves two. Either way the first quad moves up and left by the blur amount.
  const Case cases[] = {
      {"a glow of half a pixel draws before the text", Filter::kGlow, 4, -0.5f},
      {"a blur of half a pixel draws in place of the text", Filter::kBlur, 2, -0.5f},
  };
  EditTextFields f;
  f.text = "AV";
  Sprite* root = play({f});
  EditTextCharacter* t = field(root, 0);
  ASSERT_NE(t, nullptr);
  handler.quads.clear();
  t->display();
  ASSERT_EQ(handler.quads.size(), 2u);
  // The plain position is measured before any effect is set and serves as the zero point for the
  // shifts below.
  const float plainX = handler.quads[0].matrix.m[0][2];
  const float plainY = handler.quads[0].matrix.m[1][2];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Effect effect;
    Filter filter;
    filter.type = c.type;
    filter.color = RGBA{0, 255, 0, 255};
    filter.blurX = filter.blurY = 0.5f;
    filter.strength = 1;
    effect.filters.push_back(filter);
    t->setEffect(effect);
    handler.quads.clear();
    t->display();
    ASSERT_EQ(handler.quads.size(), c.quads);
    EXPECT_NEAR(handler.quads[0].matrix.m[0][2] - plainX, c.shift, 0.01f);
    EXPECT_NEAR(handler.quads[0].matrix.m[1][2] - plainY, c.shift, 0.01f);
  }
}

TEST_F(EditTextTest, LinesOfALongTextKeepTheirText) {
  EditTextFields f;
  f.multiline = true;
  f.text = "";
  // 20,000 pixels in twips, wide enough that a line of 99 letters is never broken and the line
  // numbers match the newlines.
  f.xMax = 20000 * 20;
  Sprite* root = play({f});
  EditTextCharacter* t = field(root, 0);
  ASSERT_NE(t, nullptr);
  std::string text;
  for (int line = 0; line < 700; ++line) text += std::string(99, line % 2 ? 'A' : 'V') + "\n";
  setMember(t, "text", ASValue(text.c_str()));
  // At least 700, since the newline at the very end may begin one more empty line.
  ASSERT_GE(t->textLayout().lines().size(), 700);
  EXPECT_EQ(std::string(t->getLineText(0).c_str()), std::string(99, 'V') + "\n");
  // Line 699 starts at character 69,900, beyond 16 bits.
  EXPECT_EQ(std::string(t->getLineText(699).c_str()), std::string(99, 'A') + "\n");
}

// A field laid out again and again keeps what its earlier layouts leave (glyph buffers, line
// widths) and draws from glyphs and atlas cells remembered by key: after each change of text,
// size or style it draws exactly what a field given only that text draws.
TEST_F(EditTextTest, AFieldLaidOutAgainDrawsWhatAFreshFieldDraws) {
  // The order matters: long and short, styled and plain texts follow one another, with an empty
  // one in the middle, so anything left over from an earlier layout has a chance to show.
  const char* const kTexts[] = {
      "WAVE <b>AVA</b> <font color=\"#FF0000\" size=\"24\">quick</font> brown <b>fox</b> jumps over the lazy dog",
      "<b>AVA</b>",
      "<font size=\"30\">WAVE quick</font> brown fox <font size=\"11\">small</font> again and again",
      "",
      "plain words that wrap across the field more than once, with no markup at all",
      "<b>WAVE AVA</b> <b>quick</b><b>brown</b> <u>fox</u> &amp; dog",
  };
  std::vector<EditTextFields> fields;
  // One field more than there are texts: the first walks through them in turn, and each of the
  // others receives a single text.
  for (size_t i = 0; i <= std::size(kTexts); ++i) {
    EditTextFields f;
    f.id = 2 + static_cast<int>(i);
    f.html = f.multiline = f.wordWrap = true;
    // 3000 twips are 150 pixels, narrow enough for the longer texts to wrap, so line breaks are
    // compared as well.
    f.xMax = 3000;
    f.text = "";
    fields.push_back(f);
  }
  Sprite* root = play(fields);
  // Returns a copy of the quads, because the next drawing clears the handler's list and two
  // drawings are compared afterwards.
  auto draw = [this](EditTextCharacter* t) {
    handler.quads.clear();
    t->display();
    handler.flush();
    return handler.quads;
  };
  EditTextCharacter* walker = field(root, 0);
  ASSERT_NE(walker, nullptr);
  for (size_t i = 0; i < std::size(kTexts); ++i) {
    SCOPED_TRACE(kTexts[i]);
    EditTextCharacter* fresh = field(root, static_cast<int>(i) + 1);
    ASSERT_NE(fresh, nullptr);
    walker->setText(String(kTexts[i]), true);
    fresh->setText(String(kTexts[i]), true);
    const auto walked = draw(walker);
    const auto expected = draw(fresh);
    EXPECT_EQ(walker->textLayout().lines().size(), fresh->textLayout().lines().size());
    EXPECT_EQ(walker->textLayout().textBounds(), fresh->textLayout().textBounds());
    ASSERT_EQ(walked.size(), expected.size());
    // Without this check, two fields that both drew nothing would pass as equal. Only the empty
    // text may give no quads.
    EXPECT_EQ(walked.empty(), std::string(kTexts[i]).empty());
    for (size_t q = 0; q < walked.size(); ++q) {
      SCOPED_TRACE("quad " + std::to_string(q));
      for (int r = 0; r < 2; ++r) {
        // Compared exactly and without a tolerance, since both fields should reach the same
        // numbers through the same steps, whether a glyph is new or remembered.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(walked[q].matrix.m[r][c], expected[q].matrix.m[r][c]);
      }
      EXPECT_EQ(walked[q].bitmap, expected[q].bitmap);
      EXPECT_EQ(walked[q].quad, expected[q].quad);
      // The same texture is part of the expectation: the fresh field has to find the atlas cells
      // that the first one used.
      EXPECT_EQ(walked[q].texture, expected[q].texture);
      EXPECT_EQ(walked[q].color, expected[q].color);
    }
  }
}

}  // namespace
}  // namespace flinta::testing
