// The words filter over fixture lists: finds in the text and in its folded copy, white-list
// entries that excuse a find only when they cover it, lists that end at an empty entry, the
// replacement over every list but the German one, and upper-casing that changes a character's
// length.

#include "game/online/words_filter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <filesystem>
#include <fstream>

#include "data/word_filter_lists.h"
#include "engine/ext/data_paths.h"
#include "engine/stream/stream_mgr.h"
#include "game/online/tests/word_list_writer.h"

namespace {

using kovo::online::WordsFilter;
using kovo::online::testing::WordList;
using kovo::online::testing::WordListFiles;

// Changes nothing but a to z, so multi-byte characters keep their length under it and byte offsets
// in the searched copy equal those in the text. The Turkish-like test below needs the other case.
uint32_t AsciiUpper(uint32_t c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c; }

struct FilterCase {
  const char* name;
  std::string text;
  bool contains;
};

// Fill `lists` before the first search: the filter reads a list when it first needs it and then
// keeps the result, found or not.
class WordsFilterTest : public ::testing::Test {
 protected:
  WordsFilter Filter(uint32_t (*upper)(uint32_t) = AsciiUpper) { return WordsFilter(lists, upper); }
  WordListFiles lists;
};

TEST_F(WordsFilterTest, ContainsWordsFindsUncoveredEntriesInTheTextOrItsFoldedCopy) {
  lists.files[WordsFilter::DirtyListName("en")] = WordList({"FOO", "ASS"});
  // CLASSIC spans the ASS inside it, while XASS and ASSX share one edge with the find and still
  // excuse it. SSY and ZAS miss by one byte: in "ASSY" the cover starts at 1, after the find at 0;
  // in "ZASS" it ends at 3, before the find's end at 4.
  lists.files[WordsFilter::WhiteListName("en")] = WordList({"CLASSIC", "XASS", "ASSX", "SSY", "ZAS"});
  // LATER stands behind an empty entry, where reading stops, so the text "later" must not be
  // found.
  lists.files[WordsFilter::DirtyListName("fr")] = WordList({"MERDE", "", "LATER"});
  lists.files[WordsFilter::DirtyListName("de")] = WordList({"DUMM"});
  // The searched text is upper-cased outside markup, so this entry can match just between angle
  // brackets, where the case is kept.
  lists.files[WordsFilter::DirtyListName("ru")] = WordList({"lower"});
  lists.files[WordsFilter::DirtyListName("ar")] = WordList({"arab"});
  const std::vector<FilterCase> cases = {
      {"empty text", "", false},
      {"clean text", "a nice race", false},
      {"plain find, any letter case", "you foo", true},
      {"inside a covering white entry", "a classic car", false},
      {"covered once, then outside", "classic ass", true},
      {"covered, the white entry starting before", "xass", false},
      {"covered, the white entry starting with it", "assx", false},
      {"nothing covers it", "ass", true},
      {"white entry starting one byte late", "assy", true},
      {"white entry ending one byte early", "zass", true},
      {"the at sign and zero fold onto o", "f@0", true},
      {"an accented vowel folds once only", "f\xC3\xB3\xC3\xB3", false},
      {"broken up by separators", "f.o-o", true},
      {"broken by the middle dot", "f\xC2\xB7oo", true},
      {"another list", "MERDE", true},
      {"after an empty entry", "later", false},
      {"the German list is searched", "dumm", true},
      {"lower-case entries never match outside markup", "lower", false},
      {"but inside markup", "<lower>", true},
      {"Arabic keeps the case", "arab", true},
      {"Arabic in another case", "ARAB", false},
  };
  // One filter serves all rows, so the lists are read for the first rows and reused by the rest.
  WordsFilter filter = Filter();
  for (const FilterCase& row : cases) EXPECT_EQ(filter.ContainsWords(row.text), row.contains) << row.name;
}

TEST_F(WordsFilterTest, TheFoldedCopyFoldsTheFirstVariantAndDropsSeparators) {
  // The first é becomes e and the second stays, because a variant is replaced at its first
  // occurrence. The expected literal is split in two so that "abc" is not taken as more hex digits
  // of the \xA9 escape.
  EXPECT_EQ(WordsFilter::StrippedForm("\xC3\xA9t\xC3\xA9 a.b c"), "et\xC3\xA9" "abc");
  EXPECT_EQ(WordsFilter::StrippedForm("A a"), "Aa") << "the a table holds no plain A";
  // The two-byte acute accent has to go as a whole; a leftover byte of it would make the result
  // non-empty.
  EXPECT_EQ(WordsFilter::StrippedForm("\xC2\xB4'`|\\/:;,_-"), "");
}

TEST_F(WordsFilterTest, ListsEndAtTheFirstEmptyEntryOrTheEnd) {
  // The explicit length is needed, as a std::string made from the bare literal would end at its
  // first NUL. The entries take bytes 0 and 2 to 3; the NUL at 5 is an empty entry, so D is not
  // reached.
  EXPECT_EQ(WordsFilter::ReadEntries(std::string("A\0BC\0\0D\0", 8)), (std::vector<std::string>{"A", "BC"}));
  // The last entry has no NUL behind it and still counts.
  EXPECT_EQ(WordsFilter::ReadEntries(std::string("A\0BC", 4)), (std::vector<std::string>{"A", "BC"}));
  EXPECT_TRUE(WordsFilter::ReadEntries(std::string("\0A\0", 3)).empty());
  EXPECT_TRUE(WordsFilter::ReadEntries("").empty());
}

struct ReplaceCase {
  const char* name;
  std::string text;
  std::string replacement;
  std::string result;
};

// For "QQXX" with an empty replacement, QX is found at 1 and cut, which leaves "QX", found again
// at 0. This needs a fresh search from the start after each replacement.
TEST_F(WordsFilterTest, ReplaceWordsMasksEveryOccurrenceOfEveryListButTheGermanOne) {
  lists.files[WordsFilter::DirtyListName("en")] = WordList({"FOO", "QX"});
  lists.files[WordsFilter::WhiteListName("en")] = WordList({"FOOD"});
  lists.files[WordsFilter::DirtyListName("de")] = WordList({"DUMM"});
  lists.files[WordsFilter::DirtyListName("ar")] = WordList({"arab"});
  const std::vector<ReplaceCase> cases = {
      {"empty text", "", "*", ""},
      {"clean text", "Nice Race", "*", "Nice Race"},
      {"every occurrence, the rest keeps its case", "Foo and fOO Ok", "***", "*** and *** Ok"},
      {"no white list in the replacement", "food", "#", "#d"},
      {"occurrences the replacement makes", "QQXX", "", ""},
      {"the replacement inserted as given", "foo", "xy", "xy"},
      {"no vowel folding", "f@@", "*", "f@@"},
      {"the German list is left alone", "dumm", "*", "dumm"},
      {"Arabic in its own case", "arab ARAB", "*", "* ARAB"},
      {"a replacement that brings the entry back ends", "qx", "qx", "qx"},
  };
  WordsFilter filter = Filter();
  for (const ReplaceCase& row : cases) {
    EXPECT_EQ(filter.ReplaceWords(row.text, row.replacement), row.result) << row.name;
  }
}

// A Turkish-like upper-casing: the small i becomes the two-byte dotted capital.
uint32_t DottedUpper(uint32_t c) { return c == 'i' ? 0x130 : AsciiUpper(c); }

TEST_F(WordsFilterTest, AReplacementCoversTheWholeCharactersBehindTheFind) {
  // The entry is four bytes, K, C4 B0 and K, while the text "kik" is three, so offsets in the
  // upper-cased copy cannot be used on the text directly.
  lists.files[WordsFilter::DirtyListName("tr")] = WordList({"K\xC4\xB0K"});
  WordsFilter filter = Filter(DottedUpper);
  // The find starts at byte 2 of the copy and ends with byte 5, which maps back to bytes 2 up to 5
  // of the text. Without that mapping the space behind the word would be lost too.
  EXPECT_EQ(filter.ReplaceWords("a kik b kik", "*"), "a * b *");
  EXPECT_TRUE(filter.ContainsWords("kik"));
}

// Every list file is read once per filter, found or not, until the filter is given another source.
TEST_F(WordsFilterTest, EachListIsReadOnceAndKeptUntilTheSourceChanges) {
  lists.files[WordsFilter::DirtyListName("en")] = WordList({"FOO"});
  // Both sources count into this one map, so the count of 2 at the end spans the change of source.
  std::map<std::string, int> reads;
  const auto counted = [&reads](const WordListFiles& files) {
    // The files are captured by value: the later edit of `lists` reaches the filter just through
    // the second source.
    return [&reads, files](const std::string& name) {
      ++reads[name];
      return files(name);
    };
  };
  WordsFilter filter(counted(lists), AsciiUpper);
  EXPECT_TRUE(filter.ContainsWords("foo"));
  // A text with no find makes the filter go through all the language codes, which is what asks for
  // the remaining dirty lists; the search for "foo" ended at the first one.
  EXPECT_FALSE(filter.ContainsWords("bar"));
  EXPECT_EQ(filter.ReplaceWords("foo", "*"), "*");
  // At least, not exactly: the white list belonging to a non-empty dirty list is asked for as
  // well.
  EXPECT_GE(reads.size(), WordsFilter::LanguageCodes().size()) << "every dirty list asked for";
  for (const auto& [name, count] : reads) EXPECT_EQ(count, 1) << name;

  lists.files[WordsFilter::DirtyListName("en")] = WordList({"BAR"});
  filter.SetListSource(counted(lists));
  EXPECT_TRUE(filter.ContainsWords("bar"));
  EXPECT_FALSE(filter.ContainsWords("foo"));
  EXPECT_EQ(reads[WordsFilter::DirtyListName("en")], 2);
}


// The lists of the default data, read as the running game reads them: from the mounted word filter
// folder through the data paths, by the filter the game makes.
TEST(WordsFilterDefaultData, TheShippedListsFilterClanNamesAndMessages) {
  namespace fs = std::filesystem;
  // Must be a writable array, since mkdtemp puts the name it made over the X's.
  char pattern[] = "/tmp/words_filter_data_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path root = pattern;
  const fs::path oldFolder = fs::current_path();
  // The mount below uses a relative path, so the process has to stand in the temporary root first.
  fs::current_path(root);
  const fs::path folder = fs::path("data") / game_data::word_filter::kFolder;
  fs::create_directories(folder);
  for (const game_data::word_filter::ListFile& list : game_data::word_filter::Lists()) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the filter opens it.
    std::ofstream(folder / list.name, std::ios::binary) << list.bytes;
  }
  kovo::stream::StreamMgr::GetInstance().UnmountAll();
  {
    // The default source looks up the data paths when a list is first needed, so they must be
    // mounted before the first search. The block ends the filter and the paths before the stream
    // manager is destroyed.
    kovo::DataPaths paths;
    ASSERT_TRUE(paths.Mount("data/word_filter", "*", kovo::DataPaths::kEnd));
    WordsFilter filter;
    const FilterCase cases[] = {
        {"a listed word in any case", "Crap Racers", true},
        {"broken up by separators", "d.a-m n", true},
        {"inside a longer word", "Bitches Inc", true},
        {"only inside an excusing word", "World Class Drivers", false},
        {"excused once, listed again outside", "Bass Asses", true},
        {"a clean name", "Night Riders", false},
    };
    for (const FilterCase& row : cases) EXPECT_EQ(filter.ContainsWords(row.text), row.contains) << row.name;
    EXPECT_EQ(filter.ReplaceWords("what a damn idiot", "***"), "what a *** ***");
  }
  kovo::stream::StreamMgr::DestroyInstance();
  // Leaves the temporary root before it is deleted, so that later tests do not run from a folder
  // that is gone.
  fs::current_path(oldFolder);
  fs::remove_all(root);
}

}  // namespace
