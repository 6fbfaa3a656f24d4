// The classes of "QF.Utils" and "components.cpplink" called as a movie's script calls them: one
// table of member and arguments to the result (or to the call the member made) per class.

#include "game/ui/utility_classes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/writers/text_table_writer.h"
#include "engine/ext/text_mgr.h"
#include "engine/stream/background_file_writer.h"
#include "engine/stream/stream_mgr.h"
#include "engine/text/text_input.h"
#include "game/app/flash_ui_bridge.h"
#include "game/app/game_state.h"
#include "game/app/input_map.h"
#include "game/app/language.h"
#include "game/app/local_store.h"
#include "game/app/tests/test_game.h"
#include "game/ui/native_packages.h"
#include "game/ui/tests/menu_test_support.h"
#include "game/ui/tests/quiet_ui_links.h"
#include "game/ui/ui_links.h"
#include "libs/flinta/action_buffer.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/edit_text.h"
#include "libs/flinta/font.h"
#include "libs/flinta/glyph_provider.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/movie_controller.h"
#include "libs/flinta/player.h"
#include "libs/flinta/root.h"
#include "host/scripted_host.h"
#include "source/platform/ios/app_controller.h"
#include "source/platform/ios/view_controller.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/tests/font_test_support.h"
#include "data/writers/text_writer.h"
#include "libs/flinta/texture_cache.h"
#include "libs/orlet/record_db.h"

namespace {

namespace fs = std::filesystem;

// A value as the tables write it: text in quotes, numbers with %.17g, booleans, "undefined".
std::string Describe(const flinta::ASValue& value) {
  // The quotes keep the text "1" apart from the number 1 in an expected result. They are added
  // around the text as it is; quotes inside it are not escaped.
  if (value.isString()) return "\"" + std::string(value.convertToString().c_str()) + "\"";
  if (value.kind() == flinta::ASValue::kBoolean) return value.toBool() ? "true" : "false";
  if (value.kind() == flinta::ASValue::kNumber) {
    char text[64];
    // 17 significant digits identify a double, and whole numbers such as 2147483648 print without
    // an exponent. Fractions in the tables are exact in binary (0.5, 0.25, 0.75); 0.1 would print
    // as a long tail of digits.
    std::snprintf(text, sizeof(text), "%.17g", value.toNumber());
    return text;
  }
  if (value.isObject()) return "object";
  // Whatever matched none of the kinds above ends here, including the untouched result of a member
  // that returns nothing.
  return "undefined";
}

// A player with the menus' packages, and the call of a class member with arguments.
class NativeCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    started_ = flinta::initialize(&host_);
    player = new flinta::Player(flinta::playerContext());
    // Must come before any Class call, which looks the packages' classes up in this player's
    // engine.
    RegisterNativePackages(player.get(), [this](flinta::ASPackage* package) { player->as3Engine().addPackage(package); });
  }
  void TearDown() override {
    // The player's reference goes before the shutdown, and the shutdown happens only if this
    // fixture's initialize started the library.
    player = nullptr;
    if (started_) flinta::shutdown();
  }
  flinta::ASClass* Class(const char* package, const char* name) {
    return player->as3Engine().getClass(flinta::String(package), flinta::String(name), true);
  }
  // Calls the member on the class object itself, not on an instance, and gives the result in
  // Describe's notation. A member that sets no result therefore reads "undefined".
  std::string Call(flinta::ASClass* cls, const char* member, const std::vector<flinta::ASValue>& arguments) {
    flinta::ASEnvironment env(player.get());
    flinta::ASValue result;
    flinta::callMethodByName(&result, &env, cls, member, arguments.data(), static_cast<int>(arguments.size()));
    return Describe(result);
  }

  flinta::smart_ptr<flinta::Player> player;

 private:
  flinta::HostInterface host_;
  bool started_ = false;
};

flinta::ASValue S(const char* text) { return flinta::ASValue(text); }
flinta::ASValue N(double number) { return flinta::ASValue(number); }

// One call and its expected result in Describe's notation: a text result carries its own quotes,
// as in "\"a+b-c\"", while a number or boolean has none.
struct Row {
  const char* why;
  const char* member;
  std::vector<flinta::ASValue> arguments;
  const char* result;
};

// Every language has a table with the units and the thousand text.
class StringUtilsTest : public NativeCallTest {
 protected:
  void SetUp() override {
    NativeCallTest::SetUp();
    char pattern[] = "/tmp/kovo_string_utils_XXXXXX";
    // mkdtemp writes the final name into the array in place, so pattern has to be a writable array
    // and not a pointer to a literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    // A table is written for each language because tests change the language: one of them switches
    // to Spanish after SetUp has chosen English. All tables hold the same texts, so differences
    // between languages come from the formatting rules.
    for (int32_t language = 0; language < kovo::TextMgr::kLanguageCount; ++language) {
      kovo::testing::WriteTextTable(folder_ / (std::string("texts_") + kovo::TextMgr::CodeOf(language)),
                                    kovo::testing::TextTableBytes({{"STR_NUMBER_THOUSAND", "<value>K"},
                                                                   {"STR_DAYS_SHORT", "d"},
                                                                   {"STR_HOURS_SHORT", "h"},
                                                                   {"STR_MINUTES_SHORT", "m"},
                                                                   {"STR_SECONDS_SHORT", "s"}}));
    }
    // The source comes before the language, since SetLanguage loads from it.
    ASSERT_NE(texts_.SetTextSource(kovo::String(folder_.c_str()), kovo::String("*")), nullptr);
    ASSERT_TRUE(texts_.SetLanguage(kovo::TextMgr::kEnglish));
  }
  void TearDown() override {
    // The stream manager is a process-wide instance, so it is taken down here and does not carry
    // this folder's state into the next test.
    kovo::stream::StreamMgr::DestroyInstance();
    // The settings and tracking files are written behind the test: they land before the folder goes.
    kovo::stream::BackgroundFileWriter::Get().Drain();
    fs::remove_all(folder_);
    NativeCallTest::TearDown();
  }
  // A missing class leaves this helper only, not the calling test. Within the table a failing row
  // is reported by its why and the remaining rows still run.
  void Check(const std::vector<Row>& rows) {
    flinta::ASClass* cls = Class("QF.Utils", "StringUtils");
    ASSERT_NE(cls, nullptr);
    for (const Row& row : rows) EXPECT_EQ(Call(cls, row.member, row.arguments), row.result) << row.why;
  }

  // Not passed to the calls: StringUtils finds the texts without being given this object, so it
  // has to live, with its language loaded, for as long as rows are checked.
  kovo::TextMgr texts_;

 private:
  fs::path folder_;
};

// A menu over a movie with one text field in the font "Arial" (DejaVu Sans through the test's font
// host) at 24 pixels; StringUtils is called on the menu's own player.
class PreloadGlyphsTest : public menu_test::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    // A skip in SetUp leaves the function at once and omits the test's body, but TearDown still
    // runs, so it must cope with a menu that was never loaded.
    if (!fs::exists(flinta::testing::kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    // The movie's font name is what connects it to the file: the field asks for "Arial" and the
    // host answers with DejaVu Sans.
    fonts_.files["Arial"] = flinta::testing::kDejaVuSans;
    // The providers are made after the font host and the recording handler exist, so the atlases
    // of this test belong to these two.
    flinta::setUpGlyphProviders(flinta::playerContext(), flinta::GlyphProviderParams());
    namespace ft = flinta::testing;
    ft::SwfMovie movie;
    ft::FontTagFields font;
    font.id = 2;
    font.name = "Arial";
    // The font has no glyphs of its own, so the field's glyphs have to come from the device font
    // of the same name.
    font.codes = {};
    // A character is defined before the tag that refers to it: font 2, then field 3 using it, then
    // the placement of 3, then the frame that shows it.
    movie.tags.tag(flinta::kTagDefineFont3, ft::defineFont2Body(font));
    ft::EditTextFields field;
    field.id = 3;
    field.fontId = 2;
    // In twips, 20 to the pixel: 480 / 20 = 24 pixels.
    field.height = 480;
    field.text = "WAVE";
    movie.tags.tag(flinta::kTagDefineEditText, ft::defineEditTextBody(field));
    ft::PlaceTag place;
    place.depth = 1;
    place.characterId = 3;
    movie.tags.tag(flinta::kTagPlaceObject2, ft::placeObjectBody(place));
    movie.tags.tag(flinta::kTagShowFrame, ft::Bytes{});
    folder.write("text.fws", movie.build(false));
    ASSERT_TRUE(menu_.Load((folder / "Text.swf").c_str()));
    flinta::MovieController* controller = menu_.GetMovieController();
    ASSERT_NE(controller, nullptr);
    flinta::array<flinta::CharacterHandle> all;
    // A null name with kFindAny puts no condition on the characters, so the list has to be
    // filtered by kind below. The movie has a single text field, so it does not matter that the
    // loop would keep the last match.
    controller->findAll(all, flinta::CharacterHandle(), nullptr, flinta::MovieController::kFindAny);
    for (int i = 0; i < all.size(); ++i) {
      flinta::Character* character = all[i].getCharacter();
      if (character != nullptr && character->kind() == flinta::Character::kKindEditText) field_ = character;
    }
    ASSERT_NE(field_, nullptr);
  }
  void TearDown() override {
    // The atlases go before the host and handler they were made with.
    flinta::setUpGlyphProviders(flinta::playerContext(), flinta::GlyphProviderParams());
    MenuTest::TearDown();
  }
  // The class is taken from the menu's own player, the one that owns the field passed as an
  // argument, and not from a second player as in NativeCallTest.
  void Preload(const std::vector<flinta::ASValue>& arguments) {
    flinta::Player* player = menu_.GetController()->getPlayer();
    flinta::ASClass* cls = player->as3Engine().getClass(flinta::String("QF.Utils"), flinta::String("StringUtils"), false);
    ASSERT_NE(cls, nullptr);
    flinta::ASEnvironment env(player);
    flinta::ASValue result;
    flinta::callMethodByName(&result, &env, cls, "PreloadGlyphsFromString", arguments.data(),
                             static_cast<int>(arguments.size()));
    EXPECT_TRUE(result.isUndefined());
  }
  // The number of glyphs in the device atlas so far. The tests compare differences, since drawing
  // or earlier rows may already have placed some.
  int Placed() const { return flinta::playerContext()->deviceGlyphProvider->cache(0)->usedCount(); }

  // The test's font host for this test only; the host before it comes back afterwards.
  struct HostBack {
    // previous is read when this member is constructed. Members are built in declaration order and
    // destroyed in reverse, so standing before fonts_ makes it note the host before the font host
    // exists and restore it after the font host is gone.
    ~HostBack() { flinta::setHostInterface(previous); }
    flinta::HostInterface* previous = flinta::getHostInterface();
  } hostBack_;
  flinta::testing::FontHost fonts_;
  flinta::testing::GlyphRecordingHandler handler_;
  FlashMenu menu_;
  // Borrowed from the loaded movie and found in SetUp; it is valid as long as menu_ keeps that
  // movie.
  flinta::Character* field_ = nullptr;
};

TEST_F(PreloadGlyphsTest, TheTextsGlyphsArePlacedInTheFieldsFontAndSize) {
  flinta::smart_ptr<flinta::ASObject> plain(new flinta::ASObject(menu_.GetController()->getPlayer()));
  flinta::Character* root = menu_.GetMovieController()->getRootInstance()->getRootMovie();
  struct Case {
    const char* why;
    std::vector<flinta::ASValue> arguments;
    int placed;
  };
  // The rows share one atlas and depend on their order. "ZQZ" places Z and Q, so "QZ" afterwards
  // adds nothing. The refused rows all use "XY", and the last row still places two glyphs, which
  // shows that none of them had placed any.
  const Case cases[] = {
      {"each new glyph once", {flinta::ASValue(field_), S("ZQZ")}, 2},
      {"glyphs already placed are found", {flinta::ASValue(field_), S("QZ")}, 0},
      {"a code above U+FFFF stands for U+FFFD", {flinta::ASValue(field_), S("\xF0\x9F\x98\x80")}, 1},
      {"no text", {flinta::ASValue(field_)}, 0},
      {"an empty text", {flinta::ASValue(field_), S("")}, 0},
      {"a clip, not a text field", {flinta::ASValue(root), S("XY")}, 0},
      {"an object, not a character", {flinta::ASValue(plain.get()), S("XY")}, 0},
      {"null", {flinta::ASValue(static_cast<flinta::ASObject*>(nullptr)), S("XY")}, 0},
      {"the refused rows' text on the field", {flinta::ASValue(field_), S("XY")}, 2},
  };
  for (const Case& c : cases) {
    // Counted anew for each row, because the atlas keeps the glyphs of the rows before it.
    const int before = Placed();
    Preload(c.arguments);
    EXPECT_EQ(Placed() - before, c.placed) << c.why;
  }
  // The glyphs are the field's font at its size.
  flinta::GlyphProvider* faces = flinta::playerContext()->deviceGlyphProvider;
  flinta::face_entity* face = faces->getFaceEntity("Arial", false, false);
  ASSERT_NE(face, nullptr);
  // textHeight is already in pixels, so the field's 480 twips read back as 24.
  const int size = static_cast<int>(static_cast<flinta::EditTextCharacter*>(field_)->textHeight());
  EXPECT_EQ(size, 24);
  const int placed = Placed();
  flinta::TextureCache::Rect rect;
  // The lookup succeeds without raising the count, so Z was already there for exactly this face
  // and size. With another size the earlier check of the count alone could not tell the
  // difference.
  EXPECT_TRUE(faces->getGlyphRect(0, faces->glyphIndexOf(face, 'Z'), face, size, 0, &rect));
  EXPECT_EQ(Placed(), placed) << "found at the field's size";
}

// A field of several style runs: the text's glyphs go into each run's font and size too, once
// per pair (the default format's pair and a run of the same pair place nothing more).
TEST_F(PreloadGlyphsTest, EachStyleRunsFontAndSizeToo) {
  constexpr const char* kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  if (!fs::exists(kMono)) GTEST_SKIP() << "fonts-dejavu-core has no DejaVuSansMono.ttf";
  // Registered before the markup below names the face.
  fonts_.files["Mono"] = kMono;
  auto* field = static_cast<flinta::EditTextCharacter*>(field_);
  // The markup gives three runs: W in Arial at 40, AVE in the field's own format and S in Mono at
  // the field's size of 24.
  field->setText(flinta::String("<font size=\"40\">W</font>AVE<font face=\"Mono\">S</font>"), true);
  std::vector<std::pair<std::string, int>> runs;
  for (const flinta::TextGlyphRecord& record : field->textLayout().records()) {
    // A record without a font has no name to compare, and reading it would go through a null
    // pointer.
    if (record.font != nullptr) runs.emplace_back(record.font->getName().c_str(), int(record.textHeight));
  }
  // Confirms the layout before the count is relied on: the 6 expected below holds only for these
  // three pairs of font and size.
  ASSERT_EQ(runs, (std::vector<std::pair<std::string, int>>{{"Arial", 40}, {"Arial", 24}, {"Mono", 24}}));
  const int before = Placed();
  // K and J occur nowhere in the field's text, so showing the field cannot have placed them. Two
  // glyphs in three pairs make 6.
  Preload({flinta::ASValue(field_), S("KJ")});
  EXPECT_EQ(Placed() - before, 6) << "Arial at 24 and 40, Mono at 24";
  flinta::GlyphProvider* faces = flinta::playerContext()->deviceGlyphProvider;
  const int placed = Placed();
  struct Style {
    const char* font;
    int size;
  };
  for (const Style& style : {Style{"Arial", 24}, Style{"Arial", 40}, Style{"Mono", 24}}) {
    SCOPED_TRACE(std::string(style.font) + " " + std::to_string(style.size));
    flinta::face_entity* face = faces->getFaceEntity(style.font, false, false);
    ASSERT_NE(face, nullptr);
    flinta::TextureCache::Rect rect;
    // Each lookup has to find its glyph in place; a glyph placed only now would raise the count
    // checked after the loop.
    for (const char c : {'K', 'J'}) EXPECT_TRUE(faces->getGlyphRect(0, faces->glyphIndexOf(face, c), face, style.size, 0, &rect));
  }
  EXPECT_EQ(Placed(), placed) << "every glyph was placed ahead";
}

// containsString takes the needle first and the text second. For "ab" in "xaab" the search must
// try again from the second a after the first a fails. isEmpty counts blanks as empty but not a
// tab, and replaceCompoundString changes one occurrence: "a-b-c" becomes "a+b-c".
TEST_F(StringUtilsTest, TestsAndReplacement) {
  Check({
      {"a needle beginning inside a partial match is found (as str.find)", "containsString", {S("ab"), S("xaab")}, "true"},
      {"a plain match", "containsString", {S("ab"), S("xab")}, "true"},
      {"an empty needle in an empty haystack", "containsString", {S(""), S("")}, "true"},
      {"a longer needle", "containsString", {S("abc"), S("ab")}, "false"},
      {"a number is no text", "containsString", {N(1), S("1")}, "true"},
      {"equal texts", "compareStrings", {S("abc"), S("abc")}, "0"},
      {"three blanks", "isEmpty", {S("   ")}, "true"},
      {"a tab", "isEmpty", {S("\t")}, "false"},
      {"nothing", "isEmpty", {}, "true"},
      {"the first occurrence", "replaceCompoundString", {S("a-b-c"), S("-"), S("+")}, "\"a+b-c\""},
      {"an empty find", "replaceCompoundString", {S("a-b"), S(""), S("+")}, "\"a-b\""},
      {"two arguments give the first", "replaceCompoundString", {S("x"), S("y")}, "\"x\""},
      {"none", "replaceCompoundString", {}, "\"NOT REPLACED\""},
      {"no result", "toLowerUTF8", {S("A")}, "undefined"},
      {"no result", "containsDirtyWord", {S("A")}, "undefined"},
      {"an unknown id", "GetTranslatedString", {S("STR_NOPE")}, "\"!STR_NOPE\""},
      {"markup escaped", "GetStringWithHTMLTagsEscaped", {S("<b>")}, "\"&lt;b&gt;\""},
      {"an Arabic letter", "ContainsArabicCharacters", {S("\xD8\xA7")}, "true"},
      {"Latin only", "ContainsArabicCharacters", {S("abc")}, "false"},
  });
}

// Surplus decimals are cut, not rounded: 1234567.891 gives 1,234,567 and 12.345 gives 12.34. A
// duration shows at most three units from its largest one down, zeros included, with a blank after
// each: 90000 = 86400 + 3600 gives "1d 1h 0m ", without seconds.
TEST_F(StringUtilsTest, LocalisedNumbersAndDurations) {
  Check({
      {"two decimals", "formatLocalizedNumber", {S("1234567.891"), N(2)}, "\"1,234,567.89\""},
      {"no decimals given", "formatLocalizedNumber", {S("1234567.891")}, "\"1,234,567\""},
      {"thousands", "formatLocalizedNumber", {S("1234567.891"), N(0), S("SHORTEN_ON_THOUSANDS")}, "\"1,234K\""},
      {"two decimals, no sign", "formatLocalizedPercentage", {S("12.345")}, "\"12.34\""},
      {"seconds alone", "FormatLocalizedTime", {N(59)}, "\"59s \""},
      {"hours, minutes, seconds", "FormatLocalizedTime", {N(3600)}, "\"1h 0m 0s \""},
      {"days, hours, minutes", "FormatLocalizedTime", {N(90000)}, "\"1d 1h 0m \""},
  });
  // The grouping follows the current language. This comes last because rows checked after it would
  // be formatted for Spanish; the next test starts in English again with its own TextMgr.
  ASSERT_TRUE(texts_.SetLanguage(kovo::TextMgr::kSpanish));
  Check({{"fewer than five digits stay ungrouped", "formatLocalizedNumber", {S("1234")}, "\"1234\""}});
}

// Dates are read as UTC, so the epoch gives 0 on a machine in any time zone. 2147483648 is 2 to
// the 31st, one more than a signed 32-bit number holds. An escape needs two hexadecimal digits:
// "%21" becomes "!", while "%4", "%zz" and a final "%" stay as written.
TEST_F(StringUtilsTest, DatesAndServerTexts) {
  // Reference values: python3's calendar.timegm and urllib.parse.unquote_plus.
  Check({
      {"the epoch", "DateStringToTimeStamp", {S("1970-01-01 00:00:00")}, "0"},
      {"past 32 bits", "DateStringToTimeStamp", {S("2038-01-19 03:14:08")}, "2147483648"},
      {"2100", "DateStringToTimeStamp", {S("2100-01-01 00:00:00")}, "4102444800"},
      {"no text", "DateStringToTimeStamp", {}, "-1"},
      {"plus and an escape", "UnquoteServerString", {S("a+b%21")}, "\"a b!\""},
      {"either case", "UnquoteServerString", {S("%4a%4A")}, "\"JJ\""},
      {"a '%' at the end", "UnquoteServerString", {S("100%")}, "\"100%\""},
      {"a '%' one from the end", "UnquoteServerString", {S("%4")}, "\"%4\""},
      {"not hexadecimal", "UnquoteServerString", {S("%zz")}, "\"%zz\""},
  });
}

class KeyboardTest : public NativeCallTest {
 protected:
  void TearDown() override {
    // The ranges and the length are static in InputMap and would otherwise restrict the text of
    // later tests.
    InputMap::ClearTextRanges();
    InputMap::SetTextMaxLength(-1);
    NativeCallTest::TearDown();
  }
  // The text input behind the Keyboard class. The calls are not given it, so it has to exist while
  // they run; the tests read the chosen kind from it directly.
  kovo::text::TextInput input;
};

TEST_F(KeyboardTest, ShowOpensTheKindsModeAndKeepsWhatItWasNotGiven) {
  flinta::ASClass* keyboard = Class("QF.Utils", "Keyboard");
  ASSERT_NE(keyboard, nullptr);
  struct Case {
    const char* why;
    std::vector<flinta::ASValue> arguments;
    // The number of the keyboard kind: 0 for text and for any unknown name, 2 for numbers, 3 for
    // e-mail.
    uint32_t mode;
    int maxLength;
  };
  // The rows build on each other through the length. The 5 of the first row is still there in the
  // third, and the -1 of the fourth in the fifth, since a call without a length leaves it alone. A
  // missing kind is not kept but means text.
  const Case cases[] = {
      {"a length given", {S("ASCII"), N(5)}, 0, 5},
      {"no argument: text, the length kept", {}, 0, 5},
      {"numbers in lower case", {S("numbers")}, 2, 5},
      {"e-mail", {S("Email"), N(-1)}, 3, -1},
      {"EMAILS is no kind", {S("EMAILS")}, 0, -1},
  };
  for (const Case& c : cases) {
    // Something has to be typed before each Show; otherwise the empty text checked below would
    // prove nothing about the erasing.
    input.SetText(kovo::String("typed"));
    Call(keyboard, "Show", c.arguments);
    EXPECT_EQ(input.GetKeyboardKind(), c.mode) << c.why;
    EXPECT_EQ(InputMap::GetTextMaxLength(), c.maxLength) << c.why;
    EXPECT_EQ(Call(keyboard, "IsVisible", {}), "true") << c.why;
    EXPECT_EQ(Call(keyboard, "GetText", {}), "\"\"") << "the typed text is erased: " << c.why;
  }
  Call(keyboard, "SetText", {S("hi")});
  EXPECT_EQ(Call(keyboard, "GetText", {}), "\"hi\"");
}

TEST_F(KeyboardTest, SetTextAlsoFillsTheFieldThePlayerTypesInto) {
  flinta::ASClass* keyboard = Class("QF.Utils", "Keyboard");
  // Opens the platform's text field directly, without Keyboard.Show, so that SetText meets a field
  // already holding another text.
  ShowHiddenTextField("old");
  Call(keyboard, "SetText", {S("new text")});
  EXPECT_EQ(Call(keyboard, "GetText", {}), "\"new text\"");
  EXPECT_EQ(GetHiddenTextFieldText(), "new text");
  // A call without an argument is not the same as one with an empty text: it leaves the field as
  // it was.
  Call(keyboard, "SetText", {});
  EXPECT_EQ(GetHiddenTextFieldText(), "new text") << "no argument changes nothing";
  // The field belongs to the platform layer and not to the fixture, so it is closed here.
  HideHiddenTextField();
}

TEST_F(KeyboardTest, ACharacterRangeRunsFromTheFirstCodePointOfEachText) {
  flinta::ASClass* keyboard = Class("QF.Utils", "Keyboard");
  struct Case {
    const char* why;
    std::vector<flinta::ASValue> arguments;
    const char* allowed;
    // While no range has been added every text is accepted, so the two rows that add none have
    // nothing to test as refused.
    const char* refused;  // null: nothing refused
  };
  // The last row runs from U+0430 to U+044F. U+0431 lies inside and z, U+007A, outside, which
  // holds only if the two-byte sequences are decoded before the range is made.
  const Case cases[] = {
      {"one argument changes nothing", {S("a")}, "z", nullptr},
      {"an empty text adds no range", {S(""), S("z")}, "q", nullptr},
      {"Cyrillic letters, not their lead bytes", {S("\xD0\xB0"), S("\xD1\x8F")}, "\xD0\xB1", "z"},
  };
  for (const Case& c : cases) {
    // Ranges stay in InputMap from call to call, so an earlier row's range would decide this one.
    InputMap::ClearTextRanges();
    Call(keyboard, "AddValidCharacterRange", c.arguments);
    EXPECT_TRUE(InputMap::IsTextAllowed(c.allowed)) << c.why;
    if (c.refused != nullptr) {
      EXPECT_FALSE(InputMap::IsTextAllowed(c.refused)) << c.why;
    }
  }
}

// The loading pop-up's calls as the bridge hears them.
class RecordingBridge : public NativeUIBridge {
 public:
  // The message goes into the recorded text, so that one comparison of the list checks the calls,
  // their order and the argument.
  void ShowLoading(const std::string& message) override { calls.push_back("ShowLoading(" + message + ")"); }
  void HideLoadingMessage() override { calls.push_back("HideLoading"); }
  std::vector<std::string> calls;
};

// The mission manager's, tracking's and tutorials' calls.
class RecordingLinks : public QuietUiLinks {
 public:
  // The three overridden calls share one list, which keeps their order relative to each other. The
  // questions about tutorials and menus keep the answers of QuietUiLinks.
  void TrackMissionPlayed(int32_t id) override { calls.push_back("Track(" + std::to_string(id) + ")"); }
  void BeginCurrentQuest() override { calls.push_back("Begin"); }
  void ClearCurrentQuest() override { calls.push_back("Clear"); }
  std::vector<std::string> calls;
};

// A state that also takes the menu's return flags, so the test can see which one a call sets on
// the state at the top of the stack.
class FlaggedState : public EmptyGameState, public MenuReturnFlags {
 public:
  void SetReturnToMenu() override { returnToMenu = true; }
  void SetResultsLeft() override { resultsLeft = true; }
  // Sets the same flag as SetResultsLeft, so resultsLeft alone does not tell which of the two was
  // called.
  void SetTutorialRaceLeft() override { resultsLeft = true; }
  bool returnToMenu = false;
  bool resultsLeft = false;
};

TEST_F(NativeCallTest, TheSmallClassesForwardToTheirServices) {
  RecordingBridge bridge;
  // The bridge and the links are locals reached through process-wide pointers; both pointers are
  // set back to null at the end, before the objects go out of scope.
  FlashUIBridge::Set(&bridge);
  RecordingLinks links;
  UiGameLinks::Set(&links);
  auto state = std::make_shared<FlaggedState>();
  GameStateStack& stack = GameStateStack::Get();
  stack.Push(state);

  flinta::ASClass* notifications = Class("QF.Utils", "NotificationManager");
  Call(notifications, "ShowLoadingPopup", {S("STR_WAIT")});
  Call(notifications, "HideLoadingPopup", {});
  EXPECT_EQ(bridge.calls, (std::vector<std::string>{"ShowLoading(STR_WAIT)", "HideLoading"}));

  flinta::ASClass* states = Class("QF.Utils", "GameStates");
  // Both calls must leave the state where it is: no pop is requested by either.
  Call(states, "gotoMainMenu", {});
  Call(states, "gotoSplashScreen", {});
  EXPECT_FALSE(stack.popRequested);
  EXPECT_EQ(Call(states, "ShouldOpenSplash", {}), "false") << "no main menu";
  // Going back to the menu reports the mission, then begins and clears the quest, in that order,
  // and marks the running state. Leaving from the results, below, makes the same calls without the
  // clear.
  Call(states, "PushMainMenuState", {});
  EXPECT_EQ(links.calls, (std::vector<std::string>{"Track(111516)", "Begin", "Clear"}));
  EXPECT_TRUE(state->returnToMenu);
  // Emptied so that the next comparison sees the calls of PushMainMenuFromResults alone.
  links.calls.clear();
  Call(states, "PushMainMenuFromResults", {});
  EXPECT_EQ(links.calls, (std::vector<std::string>{"Track(111516)", "Begin"}));
  EXPECT_TRUE(state->resultsLeft);
  Call(states, "PushPauseState", {});
  EXPECT_EQ(stack.Size(), 1u) << "no pause state until the menu states are built";
  // Raises a request and does not remove the state itself, so the stack is emptied by hand below.
  Call(states, "PopState", {});
  EXPECT_TRUE(stack.popRequested);

  // The stack is shared by the whole process: a request left standing would be seen by the next
  // test.
  stack.popRequested = false;
  stack.Clear();
  UiGameLinks::Set(nullptr);
  FlashUIBridge::Set(nullptr);
}

TEST(CreditsTest, EachChildElementIsALineAndACutDocumentNone) {
  char pattern[] = "/tmp/kovo_credits_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path folder = pattern;
  const std::string document =
      "<?xml version=\"1.0\"?>\n<credits><line type=\"2\" labelT=\"STR_A\"/><!-- x --><line/></credits>\n";
  // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
  // closed before ReadCredits opens it.
  std::ofstream(folder / "credits.xml") << document;
  const std::vector<CreditLine> lines = ReadCredits((folder / "credits.xml").c_str());
  // Two line elements count; the comment between them does not.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].type, 2);
  EXPECT_EQ(lines[0].label, "STR_A");
  EXPECT_EQ(lines[1].type, 0) << "no attributes";
  EXPECT_EQ(lines[1].label, "");
  // xmllint, from outside the project, agrees: the fixture is well-formed, no cut copy is.
  const std::string lint = "xmllint --noout ";
  // This also proves that xmllint can be run at all. Without it the shell's failure would satisfy
  // each of the checks on cut copies below.
  EXPECT_EQ(std::system((lint + (folder / "credits.xml").string() + " 2>/dev/null").c_str()), 0);
  // The cuts that leave the root element's end (the final line break is whitespace after it).
  for (size_t cut = 1; cut < document.size() - 1; ++cut) {
    std::ofstream(folder / "cut.xml", std::ios::trunc) << document.substr(0, cut);
    // A broken document gives no lines at all: a cut after the first line element does not return
    // that element.
    EXPECT_TRUE(ReadCredits((folder / "cut.xml").c_str()).empty()) << "cut at " << cut;
    EXPECT_NE(std::system((lint + (folder / "cut.xml").string() + " 2>/dev/null").c_str()), 0) << "cut at " << cut;
  }
  // A missing file gives the same empty list as a broken one, with no separate error.
  EXPECT_TRUE(ReadCredits((folder / "missing.xml").c_str()).empty());
  EXPECT_EQ(ParseCredits(document.data(), document.size()).size(), 2u) << "the same from the bytes";
  // The settings and tracking files are written behind the test: they land before the folder goes.
  kovo::stream::BackgroundFileWriter::Get().Drain();
  fs::remove_all(folder);
}

TEST_F(NativeCallTest, ACreditItemReadsItsLineAndOneWithoutAnyReadsNothing) {
  // The returned object carries a reference that belongs to the caller, given back by dropRef
  // below.
  flinta::ASObject* item = MakeCreditItem(player.get(), CreditLine{3, "STR_TEAM"});
  ASSERT_NE(item, nullptr);
  flinta::ASValue value;
  ASSERT_TRUE(item->getMember(flinta::StringI(flinta::String("labelT")), &value));
  EXPECT_EQ(Describe(value), "\"STR_TEAM\"");
  // type is a whole number: 7.9 written by a script reads back as 7.
  item->setMember(flinta::StringI(flinta::String("type")), N(7.9));
  ASSERT_TRUE(item->getMember(flinta::StringI(flinta::String("type")), &value));
  EXPECT_EQ(Describe(value), "7");
  item->dropRef();

  flinta::ASClass* cls = Class("QF.Utils", "CreditItem");
  // Made through the class, as a script makes one, so there is no CreditLine behind it. Both
  // members still exist, and read as an empty text and 0.
  flinta::smart_ptr<flinta::ASObject> scripted = cls->createInstance(player.get());
  ASSERT_TRUE(scripted);
  scripted->setMember(flinta::StringI(flinta::String("labelT")), S("written"));
  ASSERT_TRUE(scripted->getMember(flinta::StringI(flinta::String("labelT")), &value));
  EXPECT_EQ(Describe(value), "\"\"") << "a script's item has no line; writes are ignored";
  ASSERT_TRUE(scripted->getMember(flinta::StringI(flinta::String("type")), &value));
  EXPECT_EQ(Describe(value), "0");
}

// The settings of a real game's local store.
class SettingsTest : public NativeCallTest {
 protected:
  void SetUp() override {
    NativeCallTest::SetUp();
    // Each test starts its own game, whose local store holds the settings; the player and its
    // classes are already there from the base SetUp.
    game.Start();
    settings = Class("QF.Utils", "Settings");
    ASSERT_NE(settings, nullptr);
  }
  void TearDown() override {
    // The reverse of SetUp: the game stops while the player still exists.
    game.Stop();
    NativeCallTest::TearDown();
  }
  // A reference to the section the store itself uses, so a Set through it changes what the setters
  // and getters see.
  orlet::RecordDB& Section() { return game->GetLocalStore()->GetSettings(); }

  game_test::TestGame game;
  flinta::ASClass* settings = nullptr;
};

// No setter has run, so these are the values given when a key is absent: full volumes,
// notifications on and 0 for the two kinds. The rows have no why; the member's name labels a
// failure.
TEST_F(SettingsTest, AFreshSectionGivesTheDefaults) {
  const Row rows[] = {
      {"", "getSound", {}, "1"},          {"", "getMusic", {}, "1"},
      {"", "getVoiceOver", {}, "1"},      {"", "getLocalNotifications", {}, "true"},
      {"", "GetSpeedCounterType", {}, "0"}, {"", "getInputMode", {}, "0"},
  };
  for (const Row& row : rows) EXPECT_EQ(Call(settings, row.member, row.arguments), row.result) << row.member;
}

// Checks a setter twice: by the key and type in the section, which the getter could hide, and then
// by what the getter makes of it.
TEST_F(SettingsTest, SettersStoreTheirValues) {
  struct Case {
    const char* why;
    const char* setter;
    std::vector<flinta::ASValue> arguments;
    const char* key;
    char type;  // of the stored value: 'i' integer, 'f' float, 'b' boolean
    const char* stored;
    const char* getter;
    const char* read;
  };
  // The input mode is not stored as given: 0 becomes 2 and any other number becomes 1, and the
  // getter turns them back into 0 and 1. So 5 is stored as 1 and reads as 1.
  const Case cases[] = {
      {"touch control", "setInputMode", {N(0)}, "InputMap", 'i', "2", "getInputMode", "0"},
      {"any other mode", "setInputMode", {N(5)}, "InputMap", 'i', "1", "getInputMode", "1"},
      {"music", "setMusic", {N(0.5)}, "MusicVolume", 'f', "0.5", "getMusic", "0.5"},
      {"sound effects", "setSound", {N(0.25)}, "SoundVolume", 'f', "0.25", "getSound", "0.25"},
      {"voice over", "setVoiceOver", {N(0.75)}, "VoiceOverVolume", 'f', "0.75", "getVoiceOver", "0.75"},
      {"speed unit", "SetSpeedCounterType", {N(1)}, "SpeedCounterType", 'i', "1", "GetSpeedCounterType", "1"},
      {"notifications", "setLocalNotifications", {flinta::ASValue(false)}, "LocalNotifications", 'b', "0",
       "getLocalNotifications", "false"},
  };
  for (const Case& c : cases) {
    Call(settings, c.setter, c.arguments);
    const orlet::RecordDB::Value& value = Section().Get(kovo::String(c.key));
    char stored[32];
    // The fallbacks differ from the expected values, so a value that is absent cannot pass: -99
    // appears in no row, and the boolean's fallback is true where false is expected.
    if (c.type == 'i') std::snprintf(stored, sizeof(stored), "%d", value.GetInt(-99));
    if (c.type == 'f') std::snprintf(stored, sizeof(stored), "%g", value.GetFloat(-99.0f));
    if (c.type == 'b') std::snprintf(stored, sizeof(stored), "%d", value.GetBool(true) ? 1 : 0);
    EXPECT_STREQ(stored, c.stored) << c.why;
    EXPECT_EQ(Call(settings, c.getter, {}), c.read) << c.why;
  }
}

TEST_F(SettingsTest, RaisingTheMusicStopsThePlayersOwnMusic) {
  // Any state but 0 would do to tell "still playing" from "stopped"; the rows expect either this
  // value or 0.
  constexpr int kPlaying = 1;
  // The shell's delegate with the game's services over a scripted host, launched without room on
  // the disk so that it makes no game of its own: the settings reach the player's own music
  // player through it.
  kovo::host::ScriptedHost host{kovo::host::HostSettings()};
  host.SetFreeDiskSpace(0);
  GameShellServices services;
  AppController shell(host, services);
  shell.didFinishLaunchingWithOptions(LaunchOptions{});
  // The setter is not given the shell, so without this shared instance the rows would have no way
  // to the music player.
  ASSERT_EQ(AppController::sharedInstance(), &shell);
  const struct {
    double volume;
    int stateAfter;
    const char* why;
  } rows[] = {
      {0.0, kPlaying, "music off: the player's own music goes on"},
      {0.5, 0, "a volume above 0 stops it"},
      {1.0, 0, "the full volume stops it"},
  };
  for (const auto& row : rows) {
    // Set again for each row, since a row that stops the music would leave nothing to stop for the
    // next.
    host.SetMusicPlaybackState(kPlaying);
    Call(settings, "setMusic", {N(row.volume)});
    EXPECT_EQ(host.GetMusicPlaybackState(), row.stateAfter) << row.why;
  }
}

TEST_F(SettingsTest, TheControlModeReachesTheSettingsFile) {
  // No save is asked for here: the setter itself has to write the file, storing 1 for any mode
  // other than 0.
  Call(settings, "setInputMode", {N(5)});
  // What the file holds comes back over a changed section.
  Section().Set(kovo::String("InputMap"), orlet::RecordDB::Value::MakeInt(9));
  game->GetLocalStore()->LoadSettings();
  EXPECT_EQ(Section().Get(kovo::String("InputMap")).GetInt(-1), 1);
}

// The code is turned into an index before it is stored, "fr" into 1 and "es" into 2, together with
// the table the index belongs to. The game's own "language" setting gives the index as text.
TEST_F(SettingsTest, TheLanguageIsStoredAsTheTextIndexAndAnUnknownCodeChangesNothing) {
  Call(settings, "setLanguage", {S("fr")});
  EXPECT_EQ(Section().Get(kovo::String(kStoredLanguageKey)).GetInt(-1), 1);
  EXPECT_EQ(Section().Get(kovo::String(kStoredLanguageTableKey)).GetInt(-1), kStoredLanguageTable);
  EXPECT_STREQ(game->GetSetting(kovo::String("language")).c_str(), "1") << "decimal text";
  // The unknown code must leave both the section and the game's setting at the French index,
  // whichever setter is used.
  for (const char* setter : {"setLanguage", "TestSetLanguage"}) {
    Call(settings, setter, {S("xx")});
    EXPECT_EQ(Section().Get(kovo::String(kStoredLanguageKey)).GetInt(-1), 1) << setter;
    EXPECT_STREQ(game->GetSetting(kovo::String("language")).c_str(), "1") << setter;
  }
  // Follows the unknown codes, so it also shows that TestSetLanguage does store a known one.
  Call(settings, "TestSetLanguage", {S("es")});
  EXPECT_EQ(Section().Get(kovo::String(kStoredLanguageKey)).GetInt(-1), 2);
}

}  // namespace
