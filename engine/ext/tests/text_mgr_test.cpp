/*
 * Tests the text manager from the raw bytes of a table to the finished line for the screen.
 * ParseTextTable and the language codes are checked on their own; the fixture writes one table per
 * language into a temporary folder, sets that folder as the source and loads English. Several
 * tests then walk a list of cases, switch the language with SetLanguage and compare exact bytes,
 * because number format, upper case and font tags depend on the current language. Tests that
 * change a file in the folder call Rescan before they load it.
 */
#include <gtest/gtest.h>
#include <iconv.h>
#include <locale.h>
#include <unistd.h>
#include <wctype.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/writers/text_table_writer.h"
#include "engine/core/refused_file.h"
#include "engine/core/tests/log_lines.h"
#include "engine/ext/text_mgr.h"
#include "engine/stream/stream_mgr.h"
#include "libs/flinta/player_string.h"

namespace {

namespace fs = std::filesystem;
using kovo::String;
using kovo::TextMgr;
using Pairs = std::vector<std::pair<std::string, std::string>>;

std::string Utf8(uint32_t codePoint) {
  char bytes[8];
  int length = 0;
  flinta::utf8_encode_char(bytes, &length, codePoint);
  return std::string(bytes, static_cast<size_t>(length));
}

// Lets iconv judge the bytes, so the check does not lean on the UTF-8 code under test. If no
// converter can be opened the answer is false, and the tests fail instead of passing unchecked.
bool ValidUtf8(const std::string& text) {
  iconv_t converter = iconv_open("UTF-32LE", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  std::string copy = text;
  char* in = copy.data();
  size_t inLeft = copy.size();
  // UTF-32 takes four bytes per code point, and a code point has at least one byte in UTF-8: three
  // ASCII letters need 12 bytes and get 16. In a buffer too small iconv reports an error, and good
  // text would count as bad.
  std::vector<char> output(copy.size() * 4 + 4);
  char* out = output.data();
  size_t outLeft = output.size();
  const size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv_close(converter);
  return result != static_cast<size_t>(-1) && inLeft == 0;
}

TEST(ParseTextTableTest, Cases) {
  struct Case {
    std::string bytes;
    Pairs expected;
    const char* why;
  };
  // Fields are paired after the empty ones are gone: the first row leaves A, x, B, y. A field that
  // holds only a line break still takes its place as a text, though: A and its empty text are
  // dropped together, where skipping the field alone would pair A with B.
  const Case cases[] = {
      {"A#$#x#$##$#B#$#y", {{"A", "x"}, {"B", "y"}}, "an empty field is no field"},
      {"A#$#x#$#B", {{"A", "x"}}, "an odd last field is dropped"},
      {" \r\n#$#A#$#x\n#$#  \n", {{"A", "x"}}, "white space and edge separators"},
      {"A#$#line\n#$#", {{"A", "line"}}, "one final line break goes"},
      {"A#$#two\n\n#$#", {{"A", "two\n"}}, "only one final line break goes"},
      {"A#$#one\\ntwo", {{"A", "one\ntwo"}}, "backslash-n becomes a line break"},
      {"STR_MISSING_ID_3#$#x#$#B#$#y", {{"B", "y"}}, "MISSING_ID ids are ignored"},
      {"A#$#missing(A)#$#B#$#y", {{"B", "y"}}, "missing( texts are ignored"},
      {"A#$#\n#$#B#$#y", {{"B", "y"}}, "a text that is only a line break is empty"},
      {"B#$#y#$# A #$#x", {{"B", "y"}, {" A ", "x"}}, "ids are kept as written"},
      {"A#$#1#$#A#$#2", {{"A", "1"}, {"A", "2"}}, "duplicates kept in order"},
      {"", {}, "empty file"},
      {"#$", {}, "only a cut separator"},
  };
  for (const Case& c : cases) EXPECT_EQ(kovo::ParseTextTable(c.bytes), c.expected) << c.why;
}

TEST(LanguageCodeTest, FromCode) {
  struct Case {
    const char* code;
    int32_t language;
  };
  // The first two letters decide, in upper or lower case, except for codes compared as a whole:
  // pt-PT gives 0 while pt and pt-BR give 5, and zh-Hant, zh-TW, zh-HK and zh-MO give 14.
  // zh-Hant-TW is not one of these and gets 8 like plain zh.
  const Case cases[] = {
      {"en", 0},       {"en-GB", 0},    {"EN", 0},       {"fr-CA", 1},   {"de", 4},      {"es-419", 2},
      {"it", 3},       {"ja-JP", 6},    {"pt-PT", 0},    {"PT-pt", 0},   {"pt-BR", 5},   {"pt", 5},
      {"zh-Hant", 14}, {"zh-TW", 14},   {"zh-hk", 14},   {"zh-MO", 14},  {"zh-Hans", 8}, {"zh-Hant-TW", 8},
      {"zh", 8},       {"ko-KR", 7},    {"ru", 9},       {"tr", 10},     {"ar-EG", 11},  {"id", 12},
      {"th", 13},      {"xx", -1},      {"", -1},        {nullptr, -1},  {"e", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextMgr::GetLanguageFromCode(c.code), c.language) << (c.code ? c.code : "null");
  }
  EXPECT_STREQ(TextMgr::CodeOf(14), "zh-hant");
  EXPECT_STREQ(TextMgr::CodeOf(15), "");
  EXPECT_STREQ(TextMgr::CodeOf(-1), "");
}

// Every language has a table in the test's own folder, with the units and the thousand text.
class TextMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/text_mgr_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    // STR_LANG holds the language's own code, so a test can read from the text which table is
    // loaded. STR_NUMBER_THOUSAND has to stay second, since a test expects it at index 1.
    for (int32_t language = 0; language < TextMgr::kLanguageCount; ++language) {
      WriteTable(std::string("texts_") + TextMgr::CodeOf(language),
                 {{"STR_LANG", TextMgr::CodeOf(language)},
                  {"STR_NUMBER_THOUSAND", "<value>K"},
                  {"STR_DAYS_SHORT", "d"},
                  {"STR_HOURS_SHORT", "h"},
                  {"STR_MINUTES_SHORT", "m"},
                  {"STR_SECONDS_SHORT", "s"},
                  {"STR_NAME", "\xC3\xA9l\xC3\xA8ve <b>x</b>"}});
    }
    // The source is set before a language is chosen, because SetLanguage loads its table from
    // there and fails without one.
    ASSERT_NE(m_texts.SetTextSource(String(m_folder.c_str()), String("*")), nullptr);
    ASSERT_TRUE(m_texts.SetLanguage(0));
  }
  void TearDown() override {
    kovo::stream::StreamMgr::DestroyInstance();
    fs::remove_all(m_folder);
  }
  void WriteTable(const std::string& name, const Pairs& pairs) {
    kovo::testing::WriteTextTable(m_folder / name, kovo::testing::TextTableBytes(pairs));
  }
  void Rescan() { m_texts.SetTextSource(String(m_folder.c_str()), String("*")); }

  fs::path m_folder;
  TextMgr m_texts;
};

TEST_F(TextMgrTest, LookupsAndMissingIds) {
  EXPECT_EQ(TextMgr::GetInstance(), &m_texts);
  EXPECT_EQ(m_texts.GetText(String("STR_LANG")), "en");
  EXPECT_EQ(m_texts.GetText(String("str_lang")), "en");
  EXPECT_TRUE(m_texts.HasText(String("STR_DAYS_SHORT")));
  EXPECT_EQ(m_texts.FindTextIndex(String("STR_NUMBER_THOUSAND")), 1);
  EXPECT_EQ(m_texts.FindTextIndex(String("STR_NOPE")), -1);
  EXPECT_EQ(m_texts.GetText(String("STR_NOPE"), 1), "!STR_NOPE");
  EXPECT_EQ(m_texts.GetTextUpper(String("STR_NOPE")), "");
  EXPECT_EQ(m_texts.GetTextUpper(String("STR_NAME")), "\xC3\x89L\xC3\x88VE <B>X</B>");

  // The 17th built result reuses the first one's buffer.
  const std::string* first = &m_texts.GetText(String("STR_A"));
  // There are 16 buffers used in turn: STR_A takes one, these 15 calls take the others, and the
  // next call comes back to the first. A reference to a built result therefore changes its text
  // after 16 more of them, and a caller that needs it longer must copy it.
  for (int i = 0; i < 15; ++i) EXPECT_NE(&m_texts.GetText(String("STR_B")), first);
  const std::string& seventeenth = m_texts.GetText(String("STR_C"));
  EXPECT_EQ(&seventeenth, first);
  EXPECT_EQ(*first, "!STR_C");
}

TEST_F(TextMgrTest, FailedLoadsKeepTableAndLanguage) {
  // Starts from German rather than the English of SetUp, so a failed load that fell back to
  // language 0 would be noticed.
  ASSERT_TRUE(m_texts.SetLanguage(TextMgr::kGerman));
  // A missing table.
  fs::remove(m_folder / "texts_fr");
  Rescan();
  EXPECT_FALSE(m_texts.SetLanguage(TextMgr::kFrench));
  EXPECT_EQ(m_texts.GetLanguage(), TextMgr::kGerman);
  EXPECT_EQ(m_texts.GetText(String("STR_LANG")), "de");
  // An empty table file.
  kovo::testing::WriteTextTable(m_folder / "texts_ru", "");
  Rescan();
  EXPECT_FALSE(m_texts.SetLanguage(TextMgr::kRussian));
  EXPECT_EQ(m_texts.GetLanguage(), TextMgr::kGerman);
  EXPECT_EQ(m_texts.GetText(String("STR_LANG")), "de");
  // A table larger than a text table can be, however good its texts: refused before it is read.
  kovo::testing::WriteTextTable(m_folder / "texts_ru",
                                kovo::testing::TextTableBytes({{"STR_LANG", "ru"}}) + std::string(8u << 20, '\n'));
  // The table itself is valid and the 8 MiB of line breaks after it add no text, so the size alone
  // is the reason for the refusal.
  Rescan();
  EXPECT_FALSE(m_texts.SetLanguage(TextMgr::kRussian));
  EXPECT_EQ(m_texts.GetText(String("STR_LANG")), "de");
  EXPECT_FALSE(m_texts.SetLanguage(99));
  EXPECT_EQ(m_texts.GetLanguage(), TextMgr::kGerman);
  // A good table replaces the old one whole.
  WriteTable("texts_it", {{"STR_ONLY", "solo"}});
  Rescan();
  EXPECT_TRUE(m_texts.SetLanguage(TextMgr::kItalian));
  EXPECT_FALSE(m_texts.HasText(String("STR_LANG")));
  EXPECT_EQ(m_texts.GetText(String("STR_ONLY")), "solo");
}

// A table the game cannot use, empty or without one text, is said once however often it is asked
// for, and the table before it stays.
TEST_F(TextMgrTest, ATableTheGameCannotUseIsSaidOnceAndKeepsTheTableBefore) {
  ASSERT_TRUE(m_texts.SetLanguage(TextMgr::kGerman));
  struct Case {
    const char* why;
    std::string bytes;
    const char* said;
  };
  const Case cases[] = {
      {"empty", "", "data file texts_ru is empty or cannot be read"},
      {"no text in it", std::string(300, '\x07') + "\nno separator here\n",
       "data file texts_ru is no text table the game can use (no text in it); it is not used"},
  };
  for (const Case& c : cases) {
    // Both cases use the name texts_ru, so what was already reported is forgotten first, or the
    // second case could stay silent.
    kovo::log::ForgetSaidDataFiles();
    kovo::testing::LogLines lines;
    kovo::testing::WriteTextTable(m_folder / "texts_ru", c.bytes);
    Rescan();
    for (int ask = 0; ask < 3; ++ask) EXPECT_FALSE(m_texts.SetLanguage(TextMgr::kRussian)) << c.why;
    EXPECT_EQ(m_texts.GetLanguage(), TextMgr::kGerman) << c.why;
    EXPECT_EQ(m_texts.GetText(String("STR_LANG")), "de") << c.why;
    EXPECT_EQ(lines.Count(c.said), 1u) << c.why << ": " << lines.text;
    EXPECT_EQ(lines.Count("texts_ru"), 1u) << c.why << ": one line: " << lines.text;
  }
}

TEST_F(TextMgrTest, NoSourceFails) {
  TextMgr other;
  EXPECT_FALSE(other.LoadTable(String("texts_en")));
  EXPECT_FALSE(other.SetLanguage(0));
}

TEST_F(TextMgrTest, FormatNumber) {
  struct Case {
    int32_t language;
    const char* number;
    int32_t decimals;
    int32_t thousandMode;
    std::string expected;
  };
  const std::string nbsp = "\xC2\xA0";
  // Decimals are cut, not rounded: 12.3456 with 2 gives 12.34, and missing ones are not filled in.
  // French and Turkish leave four digits ungrouped, English and German do not. Thousand mode 1
  // drops the last three digits, groups the rest and puts it into the table's thousand text:
  // 1234567 gives 1,234K, while 123 is too small and stays.
  const Case cases[] = {
      {TextMgr::kEnglish, "1234.5", 1, 0, "1,234.5"},
      {TextMgr::kGerman, "1234.5", 1, 0, "1.234,5"},
      {TextMgr::kFrench, "1234.5", 1, 0, "1234,5"},
      {TextMgr::kFrench, "1234567", 0, 0, "1" + nbsp + "234" + nbsp + "567"},
      {TextMgr::kEnglish, "1234567", 0, 0, "1,234,567"},
      {TextMgr::kEnglish, "123", 2, 0, "123"},
      {TextMgr::kEnglish, "12.3456", 2, 0, "12.34"},
      {TextMgr::kEnglish, "12.3456", -1, 0, "12"},
      {TextMgr::kEnglish, "12.3456", 0, 0, "12"},
      {TextMgr::kEnglish, "-123", 0, 0, "-123"},
      {TextMgr::kEnglish, "-1234", 0, 0, "-1,234"},
      {TextMgr::kFrench, "-1234", 0, 0, "-1234"},
      {TextMgr::kEnglish, "12345", 0, 1, "12K"},
      {TextMgr::kEnglish, "1234567", 0, 1, "1,234K"},
      {TextMgr::kEnglish, "123", 0, 1, "123"},
      {TextMgr::kTurkish, "12345", 0, 0, "12.345"},
      {TextMgr::kTurkish, "1234", 0, 0, "1234"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(m_texts.SetLanguage(c.language));
    std::string out;
    m_texts.FormatNumber(out, c.number, c.decimals, c.thousandMode);
    EXPECT_EQ(out, c.expected) << TextMgr::CodeOf(c.language) << " " << c.number;
    EXPECT_TRUE(ValidUtf8(out));
  }
  ASSERT_TRUE(m_texts.SetLanguage(TextMgr::kFrench));
  std::string out;
  // FormatNumberString groups the four digits that FormatNumber leaves together in French.
  m_texts.FormatNumberString(out, "1234", 0);
  EXPECT_EQ(out, "1" + nbsp + "234");
  m_texts.FormatNumberString(out, "-123", 0);
  EXPECT_EQ(out, "-123");
}

TEST_F(TextMgrTest, FormatDuration) {
  struct Case {
    int32_t seconds;
    const char* expected;
  };
  // Units above the largest one in use are left out, lower ones are shown even at zero, and
  // seconds vanish from one day on: 90000 is 86400 + 3600, so 1d 1h 0m. A space follows each unit,
  // the last one too.
  const Case cases[] = {
      {0, "0s "},      {59, "59s "},           {60, "1m 0s "},       {3599, "59m 59s "},
      {3600, "1h 0m 0s "}, {86399, "23h 59m 59s "}, {86400, "1d 0h 0m "}, {90000, "1d 1h 0m "},
  };
  for (const Case& c : cases) {
    std::string out = "stale";
    m_texts.FormatDuration(out, c.seconds, String("no_tagged"));
    EXPECT_EQ(out, c.expected) << c.seconds;
  }
}

TEST_F(TextMgrTest, ToUpperPerLanguage) {
  struct Case {
    int32_t language;
    const char* text;
    const char* expected;
  };
  // French drops the accent of é and è but keeps the circumflex of ô; Turkish turns i into the
  // dotted capital and the dotless ı into a plain I. The Japanese literals are split because a hex
  // escape takes in the hex digits that follow it, and the letter a would become part of it.
  const Case cases[] = {
      {TextMgr::kFrench, "\xC3\xA9l\xC3\xA8ve", "ELEVE"},
      {TextMgr::kFrench, "h\xC3\xB4tel", "H\xC3\x94TEL"},
      {TextMgr::kEnglish, "\xC3\xA9l\xC3\xA8ve", "\xC3\x89L\xC3\x88VE"},
      {TextMgr::kTurkish, "izmir", "\xC4\xB0ZM\xC4\xB0R"},
      {TextMgr::kEnglish, "izmir", "IZMIR"},
      {TextMgr::kTurkish, "\xC4\xB1\xC4\x9F\xC5\x9F", "I\xC4\x9E\xC5\x9E"},
      {TextMgr::kRussian, "\xD0\xBF\xD1\x80\xD0\xB8", "\xD0\x9F\xD0\xA0\xD0\x98"},
      {TextMgr::kEnglish, "a<font face='x'>b</font>", "A<font face='x'>B</font>"},
      {TextMgr::kEnglish, "\xC3\xA5\xC3\xBF", "\xC3\xA5\xC3\xBF"},
      {TextMgr::kJapanese, "\xE3\x81\x82" "a", "\xE3\x81\x82" "A"},
      {TextMgr::kEnglish, "a\xFF" "b", "A\xEF\xBF\xBD" "B"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(m_texts.SetLanguage(c.language));
    const std::string& upper = m_texts.ToUpper(String(c.text));
    EXPECT_EQ(upper, c.expected) << TextMgr::CodeOf(c.language) << " " << c.text;
    EXPECT_TRUE(ValidUtf8(upper));
  }
}

TEST_F(TextMgrTest, ApplyFontTagsPerLanguage) {
  struct Case {
    int32_t language;
    std::string text;
    std::string expected;
    const char* why;
  };
  const std::string tr = "<font face='TURKISH' size='85%'>";
  const std::string th = "<font face='THAI' size='85%'>";
  const std::string ja = "<font face='JAPANESE' size='75%'>";
  const std::string zh = "<font face='CHINESE' size='84%'>";
  const std::string zht = "<font face='TRAD_CHINESE' size='84%'>";
  const std::string ru = "<font face='CYRILIC' size='85%'>";
  const std::string ar = "<font face='ARABIC' size='85%'>";
  const std::string ko = "<font face='KOREAN' size='84%'>";
  const std::string end = "</font>";
  const std::string nbsp = "\xC2\xA0";
  // The mark replaces | in Japanese and Thai text and goes before each code point of a Chinese
  // run, a space or ! included.
  const std::string mark = "\x11";
  const std::string hiragana = Utf8(0x3042), kanji = Utf8(0x4E2D), hangul = Utf8(0xAC00);
  const std::string cyr = Utf8(0x43F), alef = Utf8(0x627), thai = Utf8(0xE01);
  // In French an accented capital loses its accent when a capital stands next to it or two places
  // on: in the row with an x between two É, the first finds the second and becomes E, while the
  // second has only the x before it and stays. Arabic works on two levels, a font tag around the
  // run and a right-to-left span around the whole text; the Arabic language gets the span even for
  // a plain a.
  const Case cases[] = {
      {TextMgr::kEnglish, "Hello", "Hello", "Latin is untagged"},
      {TextMgr::kEnglish, "Go !", "Go" + nbsp + "!", "a space before ! is no-break"},
      {TextMgr::kEnglish, "Go ?", "Go" + nbsp + "?", "a space before ? is no-break"},
      {TextMgr::kTurkish, "ab", tr + "ab" + end, "Turkish tags everything"},
      {TextMgr::kEnglish, "a" + Utf8(0x11F) + "b", "a" + th + Utf8(0x11F) + end + "b", "Turkish letters get Thai elsewhere"},
      {TextMgr::kFrench, "\xC3\x89" "COLE", "ECOLE", "an all-capital word loses its accents"},
      {TextMgr::kFrench, "\xC3\x89" "cole", "\xC3\x89" "cole", "a capital before lower case keeps it"},
      {TextMgr::kFrench, "A\xC3\x89", "AE", "a capital after a capital"},
      {TextMgr::kFrench, "\xC3\x89xx \xC3\x89", "\xC3\x89xx \xC3\x89", "lone capitals keep accents"},
      {TextMgr::kFrench, "\xC3\x89x\xC3\x89", "Ex\xC3\x89", "a capital two places on counts"},
      {TextMgr::kEnglish, "\xC3\x89" "COLE", "\xC3\x89" "COLE", "accents stay outside French"},
      {TextMgr::kJapanese, hiragana + "a|b", ja + hiragana + "a" + mark + "b" + end, "Japanese run, | is a break mark"},
      {TextMgr::kChinese, kanji + "!", zh + mark + kanji + mark + "!" + end, "Chinese: mark before each code point"},
      {TextMgr::kTraditionalChinese, kanji, zht + mark + kanji + end, "traditional Chinese tag"},
      {TextMgr::kEnglish, kanji + " " + kanji, zh + mark + kanji + mark + " " + mark + kanji + end, "a space stays in Chinese"},
      {TextMgr::kEnglish, "x" + cyr + " " + cyr, "x" + ru + cyr + end + " " + ru + cyr + end, "Cyrillic runs break at spaces"},
      {TextMgr::kRussian, "x" + cyr, ru + "x" + cyr + end, "Russian tags Latin too"},
      {TextMgr::kKorean, hangul + " " + hangul + "?", ko + hangul + " " + hangul + "?" + end, "Korean run with space and ?"},
      {TextMgr::kEnglish, "a " + alef, "<span dir='rtl'>a " + ar + alef + end + "</span>", "Arabic anywhere gives the span"},
      {TextMgr::kArabic, "a", "<span dir='rtl'>a</span>", "the Arabic language always gets the span"},
      {TextMgr::kThai, thai + "|" + thai, th + thai + mark + thai + end, "Thai run, | is a break mark"},
      {TextMgr::kEnglish, "a\xFF", "a\xEF\xBF\xBD", "malformed bytes become U+FFFD"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(m_texts.SetLanguage(c.language));
    const std::string& tagged = m_texts.ApplyFontTags(c.text.c_str());
    EXPECT_EQ(tagged, c.expected) << c.why;
    EXPECT_TRUE(ValidUtf8(tagged)) << c.why;
  }
}

TEST_F(TextMgrTest, EscapeReplaceAndArabic) {
  EXPECT_EQ(m_texts.EscapeMarkup("a<b>c"), "a&lt;b&gt;c");
  EXPECT_TRUE(TextMgr::ContainsArabic(("x" + Utf8(0x6FF)).c_str()));
  EXPECT_FALSE(TextMgr::ContainsArabic(("x" + Utf8(0x700)).c_str()));
  std::string text = "a <v> b <v>";
  TextMgr::ReplaceFirst(text, "<v>", "1");
  EXPECT_EQ(text, "a 1 b <v>");
  // An empty or null search text leaves the string alone; std::string::find would match an empty
  // one at position 0, and the new text would be put in there.
  TextMgr::ReplaceFirst(text, "", "1");
  TextMgr::ReplaceFirst(text, nullptr, "1");
  EXPECT_EQ(text, "a 1 b <v>");
  EXPECT_EQ(m_texts.GetText(String("STR_SECONDS_SHORT"), 1), "s");
}

// Every code point the text manager converts by the general rule maps as Unicode's simple
// upper case does (glibc's towupper); the Turkish and French rules are its own.
TEST(ToUpperCharTest, AgreesWithTowupper) {
  // towupper follows the current locale and needs a UTF-8 one to know letters beyond ASCII.
  ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  TextMgr texts;
  int converted = 0;
  for (uint32_t c = 1; c < 0x10000; ++c) {
    const uint32_t upper = texts.ToUpperChar(c);
    if (upper == c) continue;
    ++converted;
    EXPECT_EQ(upper, static_cast<uint32_t>(towupper(static_cast<wint_t>(c)))) << std::hex << c;
  }
  // Without a floor on the count, a ToUpperChar that changes nothing would pass the loop.
  EXPECT_GT(converted, 26 + 19 + 32);
  // The locale belongs to the whole process, so it goes back to C for tests that run later.
  setlocale(LC_CTYPE, "C");
}

}  // namespace
