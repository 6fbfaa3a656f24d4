/*
 * Checks how interned names are hashed, shared, compared and released, and how the text and stream
 * helpers behave at their edges. A name's first spelling gets a canonical entry and other letter
 * cases become variants of it, so handles compare by name yet keep their own text. The tests see
 * this through the addresses c_str() returns and the counters of StringPool::GetStats(). The pool
 * is one per process and keeps released entries until a purge, so tests that count entries or
 * compare addresses first move the next purge away and mostly use fresh names.
 */
#include "engine/core/interned_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/core/memory.h"

namespace kovo {
namespace {

// The running number makes each result new to the pool, for example "str.Wheel.8" and then
// "str.Wheel.9" for the same base. It is shared by all callers and atomic, so two threads cannot
// draw the same number.
std::string UniqueText(const char* base) {
  static std::atomic<int> counter{0};
  return std::string("str.") + base + "." + std::to_string(counter.fetch_add(1));
}

// Creates throw-away entries until the pool has run one more purge.
void ForcePurge() {
  StringPool& pool = StringPool::GetInstance();
  // The loop compares against this count instead of counting its own creations, because earlier
  // tests leave an unknown number of them behind. The fillers must be new names: a text already in
  // the pool would be found, the creation count would stand still and the loop would not end.
  const uint32_t purges = pool.GetStats().purges;
  while (pool.GetStats().purges == purges) String filler(UniqueText("filler").c_str());
}

// Makes sure the next few hundred creations do not trigger a purge.
void KeepPurgeAway() {
  // A purge falls due after 1000 creations, so with at most 500 counted there is room for about
  // 500 more. A test that creates more than that after the call must be ready for a purge in the
  // middle.
  if (StringPool::GetInstance().GetStats().createdSincePurge > 500) ForcePurge();
}

// A minimal in-memory stream with the engine stream operations the string I/O uses.
struct TestStream {
  std::vector<uint8_t> data;
  // Stays between 0 and data.size(): Read and Write advance it by the bytes they handle and Skip
  // clamps it. Read relies on this, since its unsigned subtraction would wrap if the position lay
  // past the end.
  uint32_t position = 0;

  int32_t Read(void* destination, uint32_t count) {
    const uint32_t available = static_cast<uint32_t>(data.size()) - position;
    const uint32_t n = std::min(count, available);
    // With no bytes to copy the vector may be empty and data() null, which memcpy does not accept
    // even for a count of zero.
    if (n) std::memcpy(destination, data.data() + position, n);
    position += n;
    return static_cast<int32_t>(n);
  }
  int32_t ReadU16(uint16_t* value) {
    uint8_t bytes[2];
    // A lone last byte is left unread and the value untouched. The "half a length" case depends on
    // this answer of 0.
    if (data.size() - position < 2) return 0;
    Read(bytes, 2);
    *value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return 2;
  }
  void Skip(int32_t distance) {
    // The sum is made in 64 bits so that a negative distance does not wrap the unsigned position.
    // From position 3 a distance of -5 gives -2, which is clamped to 0.
    const int64_t target = std::clamp<int64_t>(int64_t{position} + distance, 0, static_cast<int64_t>(data.size()));
    position = static_cast<uint32_t>(target);
  }
  int32_t Write(const void* source, uint32_t count) {
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    // Inserts at the position instead of overwriting, so bytes behind it move back. At the end of
    // the data, where these tests write, that is a plain append.
    data.insert(data.begin() + position, bytes, bytes + count);
    position += count;
    return static_cast<int32_t>(count);
  }
};

TEST(StringHash, AbcInEitherCaseHashesToTheKnownValue) {
  EXPECT_EQ(StringPool::Hash("abc", 3), 0x3CCBAAB8u);
  EXPECT_EQ(StringPool::Hash("ABC", 3), 0x3CCBAAB8u);
  // The expected bucket equals the upper half of the hash XORed with the lower half: 0x3CCB ^
  // 0xAAB8 = 0x9673, which is 38515. A change to the hash or to the bucket mapping shows up here
  // as a changed number.
  EXPECT_EQ(StringPool::BucketOf(0x3CCBAAB8u), 38515u);
  EXPECT_EQ(String("abc").GetHash(), 0x3CCBAAB8u);
  EXPECT_EQ(String("ABC").GetHash(), 0x3CCBAAB8u);
}

TEST(StringHash, LetterCaseNeverChangesTheHashWhateverTheTailLength) {
  const char* lower = "texture_name_x";
  const char* upper = "TEXTURE_NAME_X";
  // Lengths 0 to 14 leave every possible remainder after whole four-byte or eight-byte words, so a
  // folding mistake that touches just the trailing bytes is caught as well.
  for (size_t length = 0; length <= std::strlen(lower); ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(StringPool::Hash(lower, length), StringPool::Hash(upper, length));
  }
  // The length is part of the seed and every tail byte is mixed in.
  EXPECT_NE(StringPool::Hash("abcd", 3), StringPool::Hash("abcd", 4));
  EXPECT_NE(StringPool::Hash("abcde", 5), StringPool::Hash("abcdf", 5));
}

// Look-ups place and find names by a hash of their own that reads short texts whole, folds the
// middle of a name of up to 64 bytes into the words at its ends, and takes longer ones sixteen
// bytes a step; the chain compare reads a name of 16 to 64 bytes as those words. Every length
// range must find the one entry of a name whatever its letter case, and tell apart names that
// differ in any single byte, wherever it lies.
TEST(String, EveryLengthFindsOneEntryInAnyCaseAndTellsOneByteApart) {
  // This covers the start of the test only. A stem of 91 bytes already gives 91 * 92 / 2 = 4186
  // changed names, so purges do run inside the loops; the address comparison holds because
  // original keeps its entry referenced meanwhile.
  KeepPurgeAway();
  const std::string stem = UniqueText("Mixed_Case_Name_Of_Every_Length_") + "ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
  for (size_t length = 1; length <= stem.size(); ++length) {
    SCOPED_TRACE(length);
    // The unique part goes last, so that short prefixes are new to the pool too.
    const std::string text = stem.substr(stem.size() - length);
    std::string upper = text;
    std::transform(text.begin(), text.end(), upper.begin(), ::toupper);
    const String original{std::string_view(text)};
    const String again{std::string_view(text)};
    const String shouted{std::string_view(upper)};
    EXPECT_EQ(again.c_str(), original.c_str());  // the same entry, not a new one
    EXPECT_EQ(shouted, original);
    EXPECT_STREQ(shouted.c_str(), upper.c_str());
    for (size_t position = 0; position < length; ++position) {
      std::string changed = text;
      // The replacement differs from the byte it replaces and is not a letter, so case folding
      // cannot make the two names equal again.
      changed[position] = changed[position] == '#' ? '$' : '#';
      EXPECT_NE(String(std::string_view(changed)), original) << "byte " << position;
    }
  }
}

TEST(String, NullAndEmptyTexts) {
  const String defaulted;
  const String fromNull(static_cast<const char*>(nullptr));
  const String fromEmpty("");
  String assigned("something");
  // Assigning an empty text gives up the old entry and leaves the null handle, the same state as
  // default construction. That handle has hash 0 and still returns a readable "" from c_str(), so
  // callers need no null test before printing.
  assigned = "";
  for (const String* s : std::vector<const String*>{&defaulted, &fromNull, &fromEmpty, &assigned}) {
    EXPECT_TRUE(s->IsNull());
    EXPECT_EQ(s->Length(), 0u);
    EXPECT_STREQ(s->c_str(), "");
    EXPECT_EQ(s->GetHash(), 0u);
    EXPECT_EQ(*s, defaulted);
  }
  assigned = static_cast<const char*>(nullptr);
  EXPECT_TRUE(assigned.IsNull());
}

TEST(String, EmptyRangeIsAZeroLengthEntryNotTheNullHandle) {
  const char* text = "x";
  // The range constructor interns whatever it is given, even zero bytes, while the C string
  // constructor turns "" into the null handle. The two results have the same length and text but
  // compare unequal, so use IsNull() and Length() for what each of them says.
  const String ranged(text, text);
  EXPECT_FALSE(ranged.IsNull());
  EXPECT_EQ(ranged.Length(), 0u);
  EXPECT_STREQ(ranged.c_str(), "");
  EXPECT_NE(ranged, String());
  EXPECT_EQ(ranged, String(text + 1, text + 1));  // one zero-length entry
}

TEST(String, CaseSpellingsAreEqualAndKeepTheirOwnText) {
  KeepPurgeAway();
  const std::string base = UniqueText("Texture");
  std::string upper = base;
  std::string lower = base;
  std::transform(base.begin(), base.end(), upper.begin(), ::toupper);
  std::transform(base.begin(), base.end(), lower.begin(), ::tolower);
  StringPool& pool = StringPool::GetInstance();
  // The variant count is compared as a difference, since earlier tests leave variants in the pool.
  // A purge between the readings could lower it, hence the call above.
  const uint32_t variantsBefore = pool.GetStats().variantEntries;
  const String original(base.c_str());
  // The mixed-case spelling came first and became the canonical entry, so the upper-case one adds
  // variant 1 and the lower-case one variant 2. Interning the upper-case text again finds variant
  // 1 and the count stays at 2.
  const String shouted(upper.c_str());
  EXPECT_EQ(original, shouted);
  EXPECT_STREQ(original.c_str(), base.c_str());
  EXPECT_STREQ(shouted.c_str(), upper.c_str());
  EXPECT_EQ(original.GetHash(), shouted.GetHash());
  EXPECT_EQ(pool.GetStats().variantEntries - variantsBefore, 1u);
  const String quiet(lower.c_str());
  EXPECT_EQ(pool.GetStats().variantEntries - variantsBefore, 2u);
  EXPECT_EQ(quiet, original);
  const String again(upper.c_str());
  EXPECT_EQ(again.c_str(), shouted.c_str());  // the existing variant, not a new one
  EXPECT_EQ(pool.GetStats().variantEntries - variantsBefore, 2u);
  EXPECT_NE(original, String("Textures"));
}

// Equality over every kind of pair: one spelling, two spellings of one name (either way round,
// and through copies and moves of the second spelling), two names, and the null and zero-length
// handles.
TEST(String, EqualityOverSpellingsNamesAndTheNullHandle) {
  KeepPurgeAway();
  const auto spelt = [](std::string text, int (*map)(int)) {
    std::transform(text.begin(), text.end(), text.begin(), map);
    return text;
  };
  const std::string name = UniqueText("Wheel");
  // The same base on purpose: the two names have a common beginning and differ only in their
  // number, which makes them a closer test of inequality than unrelated words.
  const std::string otherName = UniqueText("Wheel");
  const String canonical(name.c_str());
  const String sameSpelling(name.c_str());
  const String upper(spelt(name, ::toupper).c_str());
  const String lower(spelt(name, ::tolower).c_str());
  String copied;
  copied = upper;
  String moved(String(spelt(name, ::toupper).c_str()));
  String moveAssigned;
  moveAssigned = String(spelt(name, ::tolower).c_str());
  const String other(otherName.c_str());
  const String otherUpper(spelt(otherName, ::toupper).c_str());
  const String null;
  const char* x = "x";
  // Both ends of the range are the same pointer, which makes the zero-length entry and not the
  // null handle.
  const String zeroLength(x, x);
  struct Case {
    const char* what;
    // References, so that the comparison sees the very handles built above. Copies in the table
    // would put the copy constructor in front of each case.
    const String& a;
    const String& b;
    bool equal;
  };
  const Case cases[] = {
      {"one spelling", canonical, sameSpelling, true},
      {"canonical and second spelling", canonical, upper, true},
      {"two second spellings", upper, lower, true},
      {"copy of a second spelling", copied, canonical, true},
      {"moved second spelling", moved, canonical, true},
      {"move-assigned second spelling", moveAssigned, upper, true},
      {"two names", canonical, other, false},
      {"a name and another's second spelling", canonical, otherUpper, false},
      {"second spellings of two names", upper, otherUpper, false},
      {"null and a name", null, canonical, false},
      {"null and a second spelling", null, upper, false},
      {"null and zero length", null, zeroLength, false},
      {"zero length and a second spelling", zeroLength, lower, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    // The sides are swapped as well, because either one may hold the canonical entry, a variant or
    // nothing, and the answer must not depend on which side that is.
    EXPECT_EQ(c.b == c.a, c.equal) << c.what;
  }
  // A handle assigned from a second spelling keeps that spelling. Falling back to the canonical
  // text would still pass the equality table, so the bytes are checked separately.
  EXPECT_STREQ(copied.c_str(), spelt(name, ::toupper).c_str());
  EXPECT_STREQ(moveAssigned.c_str(), spelt(name, ::tolower).c_str());
  EXPECT_EQ(moved.GetHash(), canonical.GetHash());
}

TEST(String, ComparisonWithACStringMatchesComparisonWithItsString) {
  const String name("Wheel");
  EXPECT_TRUE(name == "wheel");
  EXPECT_TRUE(name == "WHEEL");
  EXPECT_FALSE(name == "wheels");
  EXPECT_FALSE(name == "");
  // An empty or null C string compares as the null handle, in line with what constructing a String
  // from it gives.
  EXPECT_TRUE(String() == "");
  EXPECT_TRUE(String() == static_cast<const char*>(nullptr));
}

TEST(String, CopiesAndSelfAssignmentKeepTheEntryAlive) {
  String a(UniqueText("copy").c_str());
  const char* text = a.c_str();
  String b = a;
  // Self-assignment must not drop the reference it is about to take. The unchanged address shows
  // that the handle still has its first entry.
  a = a;
  EXPECT_EQ(a.c_str(), text);
  String c(std::move(b));
  EXPECT_TRUE(b.IsNull());  // NOLINT: moved-from state is part of the contract
  EXPECT_EQ(c.c_str(), text);
  // A move normally empties its source, as the check on b shows. With source and target the same
  // handle, emptying it would lose the text, so this case has to leave it alone.
  c = std::move(c);
  EXPECT_EQ(c.c_str(), text);
}

TEST(String, OrderingFoldsCaseAndTakesBytesAsSigned) {
  struct Case {
    const char* less;
    const char* greater;
  };
  // The rows fix the rules of the order. Folding is to lower case: '_' is 95 and sorts before 'b'
  // at 98, though it would sort after 'B' at 66. Bytes count as signed, so 0xE9 is -23 and comes
  // before 'a'. The end of a text counts as 0, which puts "abc\xE9" before "abc", a longer text
  // before its own beginning.
  const Case cases[] = {
      {"abc", "abd"},   {"ABC", "abd"},    {"abc", "ABD"},  {"ab", "abc"},  {"", "a"},
      {"a_", "aB"},     {"\xE9", "a"},      {"abc\xE9", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.less) + " < " + c.greater);
    EXPECT_TRUE(String(c.less) < String(c.greater));
    EXPECT_FALSE(String(c.greater) < String(c.less));
  }
  EXPECT_FALSE(String("Same") < String("SAME"));
  EXPECT_FALSE(String("SAME") < String("Same"));
  // Texts with an embedded zero byte still order strictly.
  const char withZero[] = {'a', 'b', 0};
  const String shortText("ab");
  // The range constructor keeps the zero byte, so this text has three bytes. Against "ab" its zero
  // looks like the other text's end, and the length has to break the tie; without that neither
  // would be less and a map would treat them as one key.
  const String zeroText(withZero, withZero + 3);
  EXPECT_TRUE(shortText < zeroText);
  EXPECT_FALSE(zeroText < shortText);
}

TEST(String, WorksAsAKeyOfOrderedAndHashedTables) {
  std::map<String, int> ordered;
  std::unordered_map<String, int> hashed;
  for (const char* name : {"Engine", "ENGINE", "wheel", "Body"}) {
    ordered[String(name)]++;
    // Works only while names that compare equal also hash equal: "Engine" and "ENGINE" must reach
    // the same slot to be counted twice.
    hashed[String(name)]++;
  }
  // The sizes are checked before the look-ups below, because operator[] inserts a missing key and
  // would hide a wrong count.
  EXPECT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered[String("engine")], 2);
  EXPECT_EQ(hashed.size(), 3u);
  EXPECT_EQ(hashed[String("engine")], 2);
  EXPECT_STREQ(ordered.begin()->first.c_str(), "Body");
}

// A borrowed reference answers as the String of its text would, against strings that are held,
// without interning anything.
TEST(StringRef, AnswersAsTheStringOfItsTextAgainstHeldStrings) {
  KeepPurgeAway();
  const std::string name = UniqueText("Borrowed");
  std::string shouted = name;
  std::transform(name.begin(), name.end(), shouted.begin(), ::toupper);
  const std::string missing = UniqueText("missing");
  const String held(name.c_str());
  const String other(UniqueText("other").c_str());
  const String zeroLength(name.c_str(), name.c_str());
  struct Case {
    const char* why;
    const char* text;
    // Some rows bind this to a temporary String(). Brace initialisation of an aggregate extends
    // such a temporary's life to that of the table; giving Case a constructor would end that and
    // leave the reference dangling.
    const String& against;
    bool equal;
    // Whether the text has an entry that some string holds. It is separate from equality: the
    // empty and the null text equal the null handle and yet count as not found, while a missing
    // text equals nothing here, not even the null handle.
    bool found;
  };
  const Case cases[] = {
      {"the held name", name.c_str(), held, true, true},
      {"another spelling of it, never interned", shouted.c_str(), held, true, true},
      {"a held name of another text", name.c_str(), other, false, true},
      {"a text nobody holds", missing.c_str(), held, false, false},
      {"a text nobody holds against the null handle", missing.c_str(), String(), false, false},
      {"the empty text is the null handle's", "", String(), true, false},
      {"the empty text is not the zero-length entry", "", zeroLength, false, false},
      {"the null text is the null handle's", nullptr, String(), true, false},
  };
  // Read after the handles and the table are built, since those intern names themselves. From here
  // to the second reading only borrowed references may be made.
  const uint32_t canonicalBefore = StringPool::GetInstance().GetStats().canonicalEntries;
  const uint32_t variantsBefore = StringPool::GetInstance().GetStats().variantEntries;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const StringRef ref(c.text);
    EXPECT_EQ(c.against == ref, c.equal);
    EXPECT_EQ(ref == c.against, c.equal);
    EXPECT_EQ(ref.IsFound(), c.found);
  }
  // Looking up interned nothing: the spelling and the missing text have no entries of their own.
  EXPECT_EQ(StringPool::GetInstance().GetStats().canonicalEntries, canonicalBefore);
  EXPECT_EQ(StringPool::GetInstance().GetStats().variantEntries, variantsBefore);
  // This second pass builds a String from each found text and so does intern, for instance the
  // shouted spelling as a variant. It therefore has to follow the count checks.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (!c.found) continue;
    const StringRef ref(c.text);
    EXPECT_EQ(c.against == ref, c.against == String(c.text));
    EXPECT_EQ(ref.GetHash(), String(c.text).GetHash());
  }
  EXPECT_EQ(StringRef(held), StringRef(name.c_str()));
  EXPECT_EQ(StringRef(held).GetHash(), held.GetHash());
}

// A name whose last string went is not found, before and after the purge reclaims it.
TEST(StringRef, ANameNobodyHoldsIsNotFound) {
  KeepPurgeAway();
  const std::string text = UniqueText("dropped");
  auto* dropped = new String(text.c_str());
  EXPECT_TRUE(StringRef(text.c_str()).IsFound());
  // The entry is still in the pool here, with no string holding it. The look-up has to go by the
  // references and not by mere presence, or the answer would change when the next purge happens to
  // run.
  delete dropped;
  EXPECT_FALSE(StringRef(text.c_str()).IsFound());
  ForcePurge();
  EXPECT_FALSE(StringRef(text.c_str()).IsFound());
  const String again(text.c_str());
  EXPECT_TRUE(StringRef(text.c_str()).IsFound());
  EXPECT_TRUE(again == StringRef(text.c_str()));
}

// Tables keyed by String find their keys by a borrowed reference, in any letter case.
TEST(StringRef, FindsKeysOfATransparentTable) {
  // The standard table accepts another key type in find only when both the hasher and the equality
  // are transparent. The hash of a reference must also match that of the equal String, or the
  // search would begin in the wrong bucket.
  std::unordered_map<String, int, StringHash, StringEqual> table;
  table[String("Engine")] = 1;
  table[String("wheel")] = 2;
  struct Case {
    const char* text;
    int value;  // 0: not in the table
  };
  const Case cases[] = {{"Engine", 1}, {"ENGINE", 1}, {"Wheel", 2}, {"str.never.interned.key", 0}, {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto found = table.find(StringRef(c.text));
    // A missing key is reported as 0, so the values stored in the table have to be non-zero.
    EXPECT_EQ(found == table.end() ? 0 : found->second, c.value);
  }
  EXPECT_EQ(table.count(String("engine")), 1u);
}

TEST(String, FormatTriesGrowingBuffersUpTo65534Bytes) {
  struct Case {
    size_t length;
    bool fits;
  };
  // An empty result is the empty (null) string as well.
  const Case cases[] = {{0, false}, {5, true}, {510, true}, {511, true}, {4000, true}, {65534, true}, {65535, false},
                        {100000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string text(c.length, 'f');
    const String formatted = String::Format("%s", text.c_str());
    if (c.fits) {
      EXPECT_EQ(formatted.Length(), c.length);
      EXPECT_EQ(formatted.View(), text);
    } else {
      EXPECT_TRUE(formatted.IsNull());
    }
  }
  EXPECT_STREQ(String::Format("%s_%03d", "lod", 7).c_str(), "lod_007");
}

TEST(String, AppendTable) {
  struct Case {
    const char* start;
    const char* added;
    const char* expected;
  };
  const Case cases[] = {
      {"car", "_body", "car_body"}, {"car", "", "car"}, {"car", nullptr, "car"}, {"", "wheel", "wheel"}, {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    String byText(c.start);
    byText.Append(c.added);
    EXPECT_STREQ(byText.c_str(), c.expected);
    // Runs the same table through the String overload. The null and empty additions become null
    // handles on the way and must leave the start unchanged too.
    String byString(c.start);
    byString.Append(String(c.added));
    EXPECT_STREQ(byString.c_str(), c.expected);
  }
  String chars;
  // The chained call works on chars itself because Append returns a reference to it. Returned by
  // value, the second letter would go to a temporary and chars would end as "a".
  chars.Append('a').Append('B');
  EXPECT_STREQ(chars.c_str(), "aB");
}

TEST(String, AppendingToTheEmptyStringSharesTheArgumentsEntry) {
  const String argument(UniqueText("Shared").c_str());
  String target;
  // Nothing has to be joined here, so the target takes over the argument's entry, which the equal
  // addresses show.
  target.Append(argument);
  EXPECT_EQ(target.c_str(), argument.c_str());
  String self("twice");
  // Target and argument are one handle, so the old text has to stay readable until the joined text
  // has been built.
  self.Append(self);
  EXPECT_STREQ(self.c_str(), "twicetwice");
}

TEST(String, LongConcatenationsAndCaseMapsUseTheHeap) {
  const std::string half(1500, 'x');
  // 1500 and 1500 bytes make 3000, and "END" brings the text to 3003. Reading from offset 2998
  // then shows the last two letters of the run and the added part, so a seam that lost or doubled
  // a byte is visible.
  String s(half.c_str());
  s.Append(String(half.c_str()));
  EXPECT_EQ(s.Length(), 3000u);
  s.Append("END");
  EXPECT_EQ(s.View(), half + half + "END");
  const String upper = String::ToUpper(s);
  EXPECT_EQ(upper.View(), std::string(3000, 'X') + "END");
  EXPECT_STREQ(upper.c_str() + 2998, "XXEND");
}

TEST(String, CaseMapsTouchOnlyAsciiLetters) {
  // 0xC9 and 0xE9 differ in the same bit, 0x20, that separates ASCII cases. A map that flipped
  // this bit without a range check would turn one into the other.
  EXPECT_STREQ(String::ToLower(String("MiXeD_09\xC9!")).c_str(), "mixed_09\xC9!");
  EXPECT_STREQ(String("MiXeD_09\xE9!").ToUpper().c_str(), "MIXED_09\xE9!");
  EXPECT_TRUE(String::ToLower(String()).IsNull());
}

TEST(String, Searches) {
  // The positions the table relies on: slashes at 4 and 9, 'C' at 5, 'c' at 10, the dot at 13 and
  // 'Z' at 14.
  const String s("data/Cars/car.ZIP");  // 17 bytes
  // Rules the rows settle: set searches ignore letter case, a start outside the text gives -1
  // instead of being clamped, and an empty or null set returns the start position itself. Backward
  // searches include the byte they start at or before, so "./" from 12 finds the slash at 9.
  struct Case {
    const char* name;
    int32_t got;
    int32_t expected;
  };
  const Case cases[] = {
      {"Find first", s.Find('/'), 4},
      {"Find from start", s.Find('/', 5), 9},
      {"Find start at end", s.Find('a', 17), -1},
      {"Find negative start", s.Find('a', -3), -1},
      {"Find none", s.Find('#'), -1},
      {"Find in empty", String().Find('a'), -1},
      {"FindFirstNotOf byte", String("///x").FindFirstNotOf('/'), 3},
      {"FindFirstNotOf all same", String("///").FindFirstNotOf('/'), -1},
      {"FindFirstNotOf outside", s.FindFirstNotOf('d', 40), -1},
      {"FindFirstOf ignores case", s.FindFirstOf("zc"), 5},
      {"FindFirstOf from start", s.FindFirstOf("./", 10), 13},
      {"FindFirstOf empty set", s.FindFirstOf("", 3), 3},
      {"FindFirstOf null set", s.FindFirstOf(static_cast<const char*>(nullptr), 3), 3},
      {"FindFirstOf none", s.FindFirstOf("#!"), -1},
      {"FindFirstOf outside", s.FindFirstOf("d", 17), -1},
      {"FindFirstOf String set", s.FindFirstOf(String("Z"), 0), 14},
      {"FindFirstOf null String set", s.FindFirstOf(String(), 2), 2},
      {"FindFirstNotOf set", s.FindFirstNotOf(String("DATA"), 0), 4},
      {"FindFirstNotOf empty set", s.FindFirstNotOf(String(), 6), 6},
      {"FindFirstNotOf all in set", String("aAa").FindFirstNotOf(String("a"), 0), -1},
      {"FindLast from end", s.FindLast('/'), 9},
      {"FindLast before position", s.FindLast('/', 8), 4},
      {"FindLast past end", s.FindLast('/', 17), -1},
      {"FindLast empty", String().FindLast('a'), -1},
      {"FindLastOf ignores case", s.FindLastOf("c"), 10},
      {"FindLastOf dot or slash", s.FindLastOf("./"), 13},
      {"FindLastOf before position", s.FindLastOf("./", 12), 9},
      {"FindLastOf empty set", s.FindLastOf("", 5), 5},
      {"FindLastOf none", s.FindLastOf("#"), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(StringPool, ReleasedTextInternedAgainBeforeAPurgeGetsTheSameEntry) {
  KeepPurgeAway();
  const std::string text = UniqueText("revive");
  const uint32_t purges = StringPool::GetInstance().GetStats().purges;
  const char* first;
  {
    const String s(text.c_str());
    // Kept as an address to compare with, not to read, because the string that held the entry ends
    // with this block.
    first = s.c_str();
  }
  const String again(text.c_str());
  // Stops the test if a purge ran in between, for then the entry may have been reclaimed and the
  // address comparison would prove nothing.
  ASSERT_EQ(StringPool::GetInstance().GetStats().purges, purges);
  EXPECT_EQ(again.c_str(), first);
}

class StringPoolTracked : public ::testing::Test {
 protected:
  void SetUp() override {
    MemSetTracking(true);
    Free(Alloc(8));
  }
  void TearDown() override {
    // Pops whatever tags a test left behind, so that the next test does not book its allocations
    // under them.
    while (MemTagPop() > 0) {
    }
    MemSetTracking(false);
  }
  // Bytes the pool allocates under a fresh tag while interning text; retried when the interning
  // also had to allocate a new entry block.
  static int32_t BytesOfInterning(size_t length, std::vector<String>& keep) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      const std::string tag = UniqueText("inline");
      std::string text = UniqueText("t");
      // Pads the unique text with 'q' to the wanted length. The number survives as long as the
      // length exceeds that of the short text, such as "str.t.12" with 8 bytes, and keeps the name
      // new to the pool.
      text.resize(length, 'q');
      const uint32_t blocks = StringPool::GetInstance().GetStats().blocks;
      MemTagPush();
      MemTagSet(tag.c_str());
      keep.emplace_back(text.c_str());
      // The tag comes off before the byte count is asked for, because the String made for that
      // question may allocate as well.
      MemTagPop();
      if (StringPool::GetInstance().GetStats().blocks == blocks) return MemTagGetBytes(String(tag.c_str()));
    }
    // No valid byte count is negative, so running out of attempts fails the caller's comparison.
    return -1;
  }
};

TEST_F(StringPoolTracked, TextsUpTo30BytesAreInlineLongerOnesGetAHeapBlock) {
  std::vector<String> keep;
  // The terminator takes one more byte: 30 bytes of text need 31, and 31 need 32. This is the edge
  // between no allocation at all and a separate block.
  EXPECT_EQ(BytesOfInterning(30, keep), 0);
  EXPECT_EQ(BytesOfInterning(31, keep), 48);  // a 32-byte block, counted as 48
  EXPECT_EQ(BytesOfInterning(100, keep), 112);
  EXPECT_EQ(keep[1].Length(), 31u);
}

TEST_F(StringPoolTracked, PurgeReclaimsUnreferencedEntriesWithTheirVariantsAndKeepsReferencedOnes) {
  const std::string tag = UniqueText("purge");
  std::string dropped = UniqueText("dropped");
  std::string kept = UniqueText("kept");
  // Both names are brought to 40 bytes, past the inline limit, so each of the four spellings owns
  // a heap block that the byte count can follow.
  dropped.resize(40, 'd');
  kept.resize(40, 'k');
  std::string droppedUpper = dropped;
  std::string keptUpper = kept;
  std::transform(dropped.begin(), dropped.end(), droppedUpper.begin(), ::toupper);
  std::transform(kept.begin(), kept.end(), keptUpper.begin(), ::toupper);

  KeepPurgeAway();
  MemTagPush();
  MemTagSet(tag.c_str());
  auto* droppedCanonical = new String(dropped.c_str());
  auto* droppedVariant = new String(droppedUpper.c_str());
  auto* keptCanonical = new String(kept.c_str());
  const String keptVariant(keptUpper.c_str());  // holds the canonical entry alive through the shared count
  // Popped before the purge, so that the filler names made to trigger it are not counted under
  // this tag.
  MemTagPop();
  const int32_t before = MemTagGetBytes(String(tag.c_str()));
  delete droppedCanonical;
  delete droppedVariant;
  delete keptCanonical;

  ForcePurge();
  const StringPool::Stats stats = StringPool::GetInstance().GetStats();
  EXPECT_GE(stats.lastPurgeReclaimed, 1u);
  // The two heap texts of the dropped spellings went back to the allocator, nothing else did.
  EXPECT_EQ(before - MemTagGetBytes(String(tag.c_str())), 2 * 48);
  EXPECT_STREQ(keptVariant.c_str(), keptUpper.c_str());
  EXPECT_EQ(keptVariant, String(kept.c_str()));
  const String revived(kept.c_str());
  EXPECT_STREQ(revived.c_str(), kept.c_str());
}

TEST(StringPool, PurgeRunsAtTheFirstLookupAfter1000Creations) {
  StringPool& pool = StringPool::GetInstance();
  ForcePurge();
  const StringPool::Stats afterPurge = pool.GetStats();
  // One creation may already be counted, namely the filler whose look-up ran the purge and was
  // then added as a new entry.
  EXPECT_LE(afterPurge.createdSincePurge, 1);
  // Holding the names keeps their entries referenced, so the purge below has to leave every one of
  // them in place.
  std::vector<String> held;
  while (pool.GetStats().createdSincePurge < 1000) held.emplace_back(UniqueText("batch").c_str());
  EXPECT_EQ(pool.GetStats().purges, afterPurge.purges);
  const String existing = held.front();
  String lookup(held.front().c_str());  // a lookup, not a creation, still runs the purge
  EXPECT_EQ(pool.GetStats().purges, afterPurge.purges + 1);
  EXPECT_EQ(lookup.c_str(), existing.c_str());
  // The search from position 0 is a test for the beginning of the text. It fails if the purge gave
  // a held entry away to another name.
  for (const String& s : held) EXPECT_EQ(s.View().rfind("str.batch.", 0), 0u) << s.c_str();
}

TEST(StringPool, ConcurrentInterningCopyingAndReleasing) {
  constexpr int kThreads = 8;
  // Eight threads with 3000 private names each create 24000 entries, far beyond the 1000 that
  // bring on a purge, so purges run while other threads look up, copy and release.
  constexpr int kRounds = 3000;
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &mismatches] {
      std::vector<String> held;
      for (int i = 0; i < kRounds; ++i) {
        // Shared names (found by every thread) mixed with private ones (that feed the purges).
        const std::string shared = "shared." + std::to_string(i % 50);
        const std::string own = "own." + std::to_string(t) + "." + std::to_string(i);
        String a(shared.c_str());
        String b = String::ToUpper(a);
        String c(own.c_str());
        if (a != b || a.View() != shared || c.View() != own) mismatches++;
        if (i % 7 == 0) held.push_back(c);
        // At most 20 handles stay per thread and the oldest is released first. Entries thus lose
        // their last reference at the same time as other threads purge, while the ones still held
        // must keep their text.
        if (held.size() > 20) held.erase(held.begin());
      }
      for (const String& s : held) {
        if (s.View().rfind("own.", 0) != 0) mismatches++;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(StringStream, WriteThenReadGivesTheSameStringAndSpelling) {
  TestStream stream;
  const String written("Models/CarBody.MDL");
  // The variable named stream does not hide the namespace: a name in front of :: is looked up
  // among namespaces and types only.
  ASSERT_TRUE(stream::WriteString(stream, written));
  ASSERT_TRUE(stream::WriteString(stream, "plain"));
  ASSERT_TRUE(stream::WriteString(stream, std::string("std")));
  ASSERT_TRUE(stream::WriteString(stream, String()));
  // Each text is stored as a two-byte length, low byte first, followed by its bytes without a
  // terminator: 20 + 7 + 5 + 2 = 34 bytes.
  EXPECT_EQ(stream.data.size(), 2 + 18 + 2 + 5 + 2 + 3 + 2u);
  EXPECT_EQ(stream.data[0], 18);
  EXPECT_EQ(stream.data[1], 0);
  stream.position = 0;
  String read;
  ASSERT_TRUE(stream::ReadString(stream, read));
  EXPECT_EQ(read, written);
  EXPECT_STREQ(read.c_str(), "Models/CarBody.MDL");
  std::string plain;
  ASSERT_TRUE(stream::ReadStdString(stream, plain));
  EXPECT_EQ(plain, "plain");
  // Steps over "std" by its length alone, which leaves the position at the null string's two
  // bytes.
  ASSERT_TRUE(stream::SkipString(stream));
  ASSERT_TRUE(stream::ReadString(&stream, read));
  EXPECT_TRUE(read.IsNull());
  EXPECT_EQ(stream.position, stream.data.size());
  EXPECT_FALSE(stream::ReadString(stream, read));  // at the end
}

TEST(StringStream, EmptyStringIsTheTwoLengthBytesOnly) {
  TestStream stream;
  ASSERT_TRUE(stream::WriteString(stream, ""));
  ASSERT_TRUE(stream::WriteString(&stream, static_cast<const char*>(nullptr)));
  EXPECT_EQ(stream.data, (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(StringStream, TextTooLongForTheLengthIsRefusedAndNothingWritten) {
  TestStream stream;
  // 65535 is the largest value two length bytes can carry. A length of 65536 would wrap to 0 and
  // the text behind it would be read as further records, so the write has to fail before it stores
  // anything.
  const std::string longest(65535, 'L');
  ASSERT_TRUE(stream::WriteString(stream, longest));
  EXPECT_EQ(stream.data[0], 0xFF);
  EXPECT_EQ(stream.data[1], 0xFF);
  const size_t size = stream.data.size();
  EXPECT_FALSE(stream::WriteString(stream, std::string(65536, 'L')));
  EXPECT_EQ(stream.data.size(), size);
  stream.position = 0;
  String read;
  ASSERT_TRUE(stream::ReadString(stream, read));
  EXPECT_EQ(read.Length(), 65535u);
}

TEST(StringStream, TruncatedOrBrokenInput) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {"no length", {}, false, ""},
      {"half a length", {3}, false, ""},
      {"bytes missing", {5, 0, 'a', 'b'}, false, ""},
      {"zero byte cuts the text", {4, 0, 'a', 'b', 0, 'c'}, true, "ab"},
      {"leading zero byte gives empty", {2, 0, 0, 'c'}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestStream stream{c.bytes};
    // Starts with a text so that a failed read is seen to clear its result instead of leaving the
    // old value.
    String read("previous");
    EXPECT_EQ(stream::ReadString(stream, read), c.ok);
    EXPECT_STREQ(read.c_str(), c.text);
    TestStream again{c.bytes};
    std::string plain("previous");
    // The std::string reader is compared on the failing rows only; how it treats an embedded zero
    // byte is not settled here.
    if (!c.ok) {
      EXPECT_FALSE(stream::ReadStdString(again, plain));
      EXPECT_TRUE(plain.empty());
    }
  }
  String read("previous");
  // A null stream counts as a failed read and clears the result as well.
  EXPECT_FALSE(stream::ReadString(static_cast<TestStream*>(nullptr), read));
  EXPECT_TRUE(read.IsNull());
  EXPECT_FALSE(stream::WriteString(static_cast<TestStream*>(nullptr), String("x")));
  EXPECT_FALSE(stream::SkipString(static_cast<TestStream*>(nullptr)));
}

}  // namespace
}  // namespace kovo
