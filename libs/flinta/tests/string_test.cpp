/*
 * Checks flinta's text layer: the string with inline or heap storage and a hash cached in its
 * flags word, the cache of permanent strings, UTF-8 decoding and encoding, and the helpers for
 * splitting, copying, logging and paths. Many tests walk a table of cases, with SCOPED_TRACE
 * naming the row that failed. The UTF-8 tests share decodeAll, which turns bytes into the code
 * points they are compared by. CountingHooks and RecordingHost are never handed to the code under
 * test. They act by being in scope, so the place of their declaration and the end of their block
 * are part of the test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "libs/flinta/log.h"
#include "libs/flinta/permanent_string_cache.h"
#include "libs/flinta/player_string.h"
#include "libs/flinta/tests/test_support.h"

namespace flinta {
namespace {

using testing::CountingHooks;
using testing::RecordingHost;

// The count must not be negative: the cast would turn -1 into the largest size_t and the string
// constructor would throw.
std::string repeat(char c, int n) { return std::string(static_cast<size_t>(n), c); }

// Heap capacity counts the closing NUL and goes up in steps of 16: 15 characters need 16 bytes and
// get 16, 31 need 32 and get 32, but 32 need 33 and get 48. An inline string reports capacity 0.
TEST(String, InlineUpToFourteenCharactersHeapFromFifteen) {
  const struct {
    const char* why;
    int length;
    bool heap;
    int capacity;
  } cases[] = {
      {"empty string is inline", 0, false, 0},
      {"14 characters fit inline", 14, false, 0},
      {"15 characters go to a 16-byte heap buffer", 15, true, 16},
      {"31 characters: 32 bytes", 31, true, 32},
      {"32 characters: 48 bytes", 32, true, 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    String s(repeat('a', c.length).c_str());
    EXPECT_EQ(s.length(), c.length);
    EXPECT_EQ(s.isHeap(), c.heap);
    EXPECT_EQ(s.heapCapacity(), c.capacity);
    EXPECT_EQ(std::string(s.c_str()), repeat('a', c.length));
  }
}

// Storage follows the length in both directions. The 15th character moves the text to the heap,
// and erasing one character brings it back to 14 and inline again, so a pointer from c_str() must
// not be kept across a change.
TEST(String, GrowsToTheHeapAndBackByErase) {
  String s("abcdefghijklmn");
  ASSERT_FALSE(s.isHeap());
  s += 'o';
  EXPECT_TRUE(s.isHeap());
  EXPECT_EQ(s.heapCapacity(), 16);
  EXPECT_STREQ(s.c_str(), "abcdefghijklmno");
  EXPECT_TRUE(s.erase(0, 1));
  EXPECT_FALSE(s.isHeap());
  EXPECT_STREQ(s.c_str(), "bcdefghijklmno");
  s += '\0';
  EXPECT_EQ(s.length(), 14) << "the NUL character appends nothing";
}

// An erase is done only if position and count are not negative and their sum is at most the
// length. With 6 characters, 6 + 0 passes and removes nothing, while 4 + 3 = 7 is refused as a
// whole: the text stays and no shorter tail is erased.
TEST(String, EraseChecksItsRange) {
  const struct {
    const char* why;
    int position, count;
    bool done;
    const char* result;
  } cases[] = {
      {"middle", 1, 2, true, "adef"},
      {"tail", 4, 2, true, "abcd"},
      {"nothing at the end", 6, 0, true, "abcdef"},
      {"count past the end", 4, 3, false, "abcdef"},
      {"negative position", -1, 1, false, "abcdef"},
      {"negative count", 1, -1, false, "abcdef"},
      {"position past the end", 7, 0, false, "abcdef"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    String s("abcdef");
    EXPECT_EQ(s.erase(c.position, c.count), c.done);
    EXPECT_STREQ(s.c_str(), c.result);
  }
}

// The hash ignores case, so one cached value serves both String, which compares exactly, and
// StringI, which does not. Equal hashes therefore don't prove that two Strings are equal; "_x" and
// "_X" share a hash and still differ.
TEST(String, CaseVariantsShareTheCachedHash) {
  const struct {
    const char* a;
    const char* b;
    bool sameHash;
    bool stringEqual;
    bool stringIEqual;
  } cases[] = {
      {"onEnterFrame", "ONENTERFRAME", true, false, true},
      {"_x", "_X", true, false, true},
      {"a long member name of the movie", "A LONG MEMBER NAME OF THE MOVIE", true, false, true},
      {"same", "same", true, true, true},
      {"alpha", "beta", false, false, false},
      {"ab", "abc", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    String a(c.a), b(c.b);
    EXPECT_EQ(a.cachedHash() == b.cachedHash(), c.sameHash);
    EXPECT_EQ(a == b, c.stringEqual);
    EXPECT_EQ(StringI(a) == StringI(b), c.stringIEqual);
    EXPECT_EQ(a.cachedHash(), a.flags() & String::kHashMask) << "cached in the flags word";
  }
}

// Worked for "Ab": 5381 * 33 = 0x2B5A5, and xor 'b' gives 0x2B5C7. Times 33 that is 0x596EA7, and
// xor 'a' gives 0x596EC6, which already fits in 23 bits. The exact hash differs only in the last
// step, where xor 'A' gives 0x596EE6.
TEST(String, HashIsTheFoldedDjb2FromTheLastCharacter) {
  // h = (h * 33) ^ c from the last character to the first, folded to lower case, 23 bits.
  uint32_t h = 5381;
  const char* text = "Ab";
  h = (h * 33) ^ 'b';
  h = (h * 33) ^ 'a';
  EXPECT_EQ(String(text).cachedHash(), h & 0x7FFFFF);
  uint32_t exact = 5381;
  exact = (exact * 33) ^ 'b';
  exact = (exact * 33) ^ 'A';
  EXPECT_EQ(string_hash_functor<String>()(String(text)), exact) << "case-sensitive, full 32 bits";
  String negative("x");
  // Bit 22 is the top bit of the 23-bit hash and is copied into bits 23 to 31. The table hash is
  // this widened form, so it can differ from cachedHash() for the same text.
  EXPECT_EQ(signExtendHash(0x400000), 0xFFC00000u);
  EXPECT_EQ(negative.tableHash(), signExtendHash(negative.cachedHash()));
}

// The flags word holds two things: the hash in the low 23 bits, which travels with the text, and
// the upper bits, which belong to the object. Assignment has to replace the first and leave the
// second alone.
TEST(String, AssignmentTakesTheHashAndKeepsBits23To31) {
  String source("SourceText");
  String target("old");
  target.setKeptBits(0xA4000000);
  target.setPermanent(true);
  target = source;
  EXPECT_STREQ(target.c_str(), "SourceText");
  EXPECT_EQ(target.flags() & String::kKeptBits, 0xA4000000u);
  EXPECT_TRUE(target.isPermanent());
  EXPECT_EQ(source.flags() & String::kHashMask, source.cachedHash()) << "the source's hash is cached there too";
  EXPECT_EQ(target.flags() & String::kHashMask, source.cachedHash());
  // All 23 hash bits set means that no hash is cached. A change of the text has to restore this
  // mark, or later lookups would use the hash of the old text.
  target += "!";
  EXPECT_EQ(target.flags() & String::kHashMask, String::kHashMask) << "append resets the hash";
  EXPECT_EQ(target.flags() & String::kKeptBits, 0xA4000000u);
  // The typed pointer picks the assignment from const char*.
  const char* none = nullptr;
  target = none;
  EXPECT_STREQ(target.c_str(), "SourceText!") << "null leaves the string unchanged";
  // The source lies inside the target's own text: offset 6 of "SourceText!" is the 'T'. The
  // assignment must not free or overwrite the old text before it has been copied.
  target = target.c_str() + 6;
  EXPECT_STREQ(target.c_str(), "Text!") << "assigning part of its own text";
}

// Building a StringI computes the hash on the source and stores it in both objects, so the source
// is changed in its flags although its text is not. The copy has text of its own and does not
// depend on the source's lifetime.
TEST(String, StringIFromStringCachesTheSourceHash) {
  String source("MixedCase");
  StringI copy(source);
  EXPECT_EQ(source.flags() & String::kHashMask, source.cachedHash());
  EXPECT_EQ(copy.flags() & String::kHashMask, source.cachedHash());
  EXPECT_TRUE(copy.ownsText());
  EXPECT_TRUE(copy == StringI("mixedcase"));
}

// The inline limit here is 13 characters, one less than for an ordinary String: 14 characters
// already go behind the header.
TEST(PermanentStringCache, InternsEachTextOnce) {
  PermanentStringCache cache;
  const struct {
    const char* why;
    std::string text;
    bool heap;
  } cases[] = {
      {"short name inline", "name", false},
      {"13 characters inline", repeat('b', 13), false},
      {"14 characters behind their header", repeat('c', 14), true},
      {"long name behind its header", "a rather long name of a member", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const String* first = cache.get(String(c.text.c_str()));
    const String* second = cache.get(String(c.text.c_str()));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second) << "one pointer";
    EXPECT_EQ(std::string(first->c_str()), c.text);
    EXPECT_TRUE(first->isPermanent());
    EXPECT_EQ(first->isHeap(), c.heap);
    // The characters start at the first byte after the String object, in the same block. That is
    // why such a string counts as heap but does not own its text: the text must not be freed
    // separately.
    if (c.heap) {
      EXPECT_FALSE(first->ownsText());
      EXPECT_EQ(first->c_str(), reinterpret_cast<const char*>(first + 1)) << "text right behind the header";
    }
  }
  // "name" is already interned by the table, so only "Name" is new: four texts from the table plus
  // this one make 5.
  EXPECT_NE(cache.get("Name"), cache.get("name")) << "interning is byte-exact";
  EXPECT_EQ(cache.size(), 5);
}

// A view points at another string's characters without owning them. Each way of changing it has to
// make a private copy first, since a write in place would alter the interned text for everyone who
// holds its pointer.
TEST(String, ChangingATextItDoesNotOwnCopiesItFirst) {
  PermanentStringCache cache;
  const String* permanent = cache.get("a permanent name here");
  const std::string original = permanent->c_str();
  const struct {
    const char* why;
    void (*change)(String*);
    const char* result;
  } cases[] = {
      {"append", [](String* s) { *s += " and more"; }, "a permanent name here and more"},
      {"erase", [](String* s) { s->erase(0, 2); }, "permanent name here"},
      {"shrink inline", [](String* s) { s->resize(3); }, "a p"},
      {"assign same length", [](String* s) { *s = "ABCDEFGHIJKLMNOPQRSTU"; }, "ABCDEFGHIJKLMNOPQRSTU"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    String view = *permanent;  // a copy owns its text
    // The view replaces the copied text with the cache's own characters, so the assertion below
    // makes sure the case really starts from unowned text.
    view.assignView(permanent->c_str(), permanent->length());
    ASSERT_FALSE(view.ownsText());
    c.change(&view);
    EXPECT_STREQ(view.c_str(), c.result);
    EXPECT_EQ(std::string(permanent->c_str()), original) << "the permanent text is unchanged";
  }
}

// The starting text has 14 characters and is inline. Appending 18 makes 32, which needs the heap,
// so the append depends on an allocation that can fail.
TEST(String, FailedAllocationLeavesTheStringAsItWas) {
  String s("fourteen chars");
  for (int failAt = 1; failAt <= 2; ++failAt) {
    // Declared before the copy, the hooks are destroyed after it, so the copy is also released
    // while they are in force. Each round gets fresh hooks.
    CountingHooks hooks(failAt);
    String copy(s);
    copy += "and some more text";
    if (CountingHooks::failed()) {
      // Either result is accepted, but nothing in between: the append is done completely or not at
      // all.
      EXPECT_TRUE(std::strcmp(copy.c_str(), "fourteen chars") == 0 || std::strcmp(copy.c_str(), "fourteen charsand some more text") == 0);
    }
  }
  CountingHooks hooks(1);
  // One more character makes 15 and needs the heap. When the allocation fails, the inline text has
  // to remain readable.
  s += "x";
  EXPECT_STREQ(s.c_str(), "fourteen chars");
  EXPECT_FALSE(s.resize(-1));
  EXPECT_FALSE(s.resize(1 << 30));
  EXPECT_STREQ(s.c_str(), "fourteen chars");
}

struct Utf8Case {
  const char* why;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> codes;
};

// Decodes up to the first 0 the decoder returns. The NUL is appended because the decoder takes no
// length and finds the end only by it.
std::vector<uint32_t> decodeAll(const std::vector<uint8_t>& bytes) {
  std::vector<char> text(bytes.begin(), bytes.end());
  text.push_back('\0');
  std::vector<uint32_t> codes;
  const char* cursor = text.data();
  while (uint32_t c = utf8_decode_next(&cursor)) codes.push_back(c);
  return codes;
}

// A wrong sequence costs one U+FFFD and decoding goes on. An overlong form is consumed whole, so
// E0 80 AF gives one replacement, but a byte that does not continue the sequence is read again: E2
// 41 gives U+FFFD and then 'A'. C0 80 must not give 0, which callers take for the end. Five- and
// six-byte forms are accepted: F8 88 80 80 80 is 8 << 18 = 0x200000.
TEST(Utf8, DecoderGoesOnWithReplacements) {
  const Utf8Case cases[] = {
      {"ASCII", {'a', 'b'}, {'a', 'b'}},
      {"two bytes", {0xC3, 0xA9}, {0xE9}},
      {"three bytes", {0xE2, 0x82, 0xAC}, {0x20AC}},
      {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, {0x1F600}},
      {"overlong NUL", {0xC0, 0x80}, {0xFFFD}},
      {"overlong three-byte", {0xE0, 0x80, 0xAF}, {0xFFFD}},
      {"truncated by the NUL", {0xE2, 0x82}, {}},
      {"not a continuation: U+FFFD, then the byte itself", {0xE2, 0x41}, {0xFFFD, 0x41}},
      {"stray continuation", {0x80, 'a'}, {0xFFFD, 'a'}},
      {"FE and FF", {0xFE, 0xFF}, {0xFFFD, 0xFFFD}},
      {"surrogate", {0xED, 0xA0, 0x80}, {0xFFFD}},
      {"U+FFFE", {0xEF, 0xBF, 0xBE}, {0xFFFD}},
      {"five bytes", {0xF8, 0x88, 0x80, 0x80, 0x80}, {0x200000}},
      {"six bytes", {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, {0x4000000}},
      {"overlong six bytes", {0xFC, 0x80, 0x80, 0x80, 0x80, 0x81}, {0xFFFD}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(decodeAll(c.bytes), c.codes);
  }
  // The sequence is cut off by a NUL with more bytes behind it. Stepping over that NUL would read
  // past the end of an ordinary string, here as far as the 'x'.
  const char nulInside[] = {'\xE2', '\x82', '\0', 'x', '\0'};
  const char* cursor = nulInside;
  EXPECT_EQ(utf8_decode_next(&cursor), 0u);
  EXPECT_EQ(cursor, nulInside + 2) << "the cursor stays on the NUL";
}

// Valid texts decoded here and by python3's UTF-8 decoder give the same code points.
TEST(Utf8, AgreesWithPythonOnValidText) {
  const std::vector<std::string> texts = {"plain", "caf\xC3\xA9", "\xE2\x82\xAC 5", "\xF0\x9F\x98\x80!", "\xE4\xB8\xAD\xE6\x96\x87",
                                          "\xF4\x8F\xBF\xBF"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::string hex;
    // With a signed char, a byte such as 0xC3 would be widened to a negative int and printed as
    // ffffffc3, so the loop variable is unsigned.
    for (unsigned char c : text) {
      char two[3];
      std::snprintf(two, sizeof(two), "%02x", c);
      hex += two;
    }
    // Passing the bytes as hex digits keeps quotes and other special characters away from the
    // shell. For the second text the command holds 636166c3a9 and prints "99 97 102 233".
    const std::string command =
        "python3 -c \"import sys; print(' '.join(str(ord(c)) for c in bytes.fromhex('" + hex + "').decode('utf-8')))\"";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<uint32_t> expected;
    unsigned long value = 0;
    while (std::fscanf(pipe, "%lu", &value) == 1) expected.push_back(static_cast<uint32_t>(value));
    // A missing python3 or a failed decode gives a nonzero status and ends the test here, before
    // an incomplete list is compared.
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(decodeAll(std::vector<uint8_t>(text.begin(), text.end())), expected);
  }
}

// Six bytes carry 1 + 5 * 6 = 31 bits, so 0x80000000 has no encoding: nothing is written and the
// index stays where it was.
TEST(Utf8, EncoderWritesOneToSixBytes) {
  const struct {
    uint32_t code;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0x41, {0x41}},
      {0xE9, {0xC3, 0xA9}},
      {0x20AC, {0xE2, 0x82, 0xAC}},
      {0x1F600, {0xF0, 0x9F, 0x98, 0x80}},
      {0x200000, {0xF8, 0x88, 0x80, 0x80, 0x80}},
      {0x4000000, {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}},
      {0x80000000, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    char buffer[8] = {};
    // Starting at 1 shows that the encoder writes at the given index and moves it on. The longest
    // form then ends at 7, within the 8 bytes.
    int index = 1;
    utf8_encode_char(buffer, &index, c.code);
    EXPECT_EQ(index, 1 + static_cast<int>(c.bytes.size()));
    EXPECT_EQ(std::vector<uint8_t>(buffer + 1, buffer + index), c.bytes);
    if (!c.bytes.empty()) {
      EXPECT_EQ(decodeAll(c.bytes), std::vector<uint32_t>{c.code}) << "round trip";
    }
  }
}

// A code point above 0xFFFF becomes a single U+FFFD, not a surrogate pair. Plain truncation to 16
// bits would turn 0x10041 into 0x41, the letter A, and 0x1F600 into 0xF600.
TEST(Utf8, SixteenBitUnitsReplaceCodePointsAboveFFFF) {
  const struct {
    const char* why;
    const char* text;
    std::vector<uint16_t> units;
  } cases[] = {
      {"BMP text", "a\xC3\xA9\xE2\x82\xAC", {0x61, 0xE9, 0x20AC}},
      {"U+10041 does not become A", "\xF0\x90\x81\x81", {0xFFFD}},
      {"U+1F600 does not become a private-use character", "\xF0\x9F\x98\x80", {0xFFFD}},
      {"six-byte form", "\xFC\x84\x80\x80\x80\x80", {0xFFFD}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    array<uint16_t> units;
    // The old element must be gone afterwards: the decoder replaces the array's content and does
    // not append to it.
    units.push_back(99);
    ASSERT_TRUE(decodeUtf16(String(c.text), &units));
    EXPECT_EQ(std::vector<uint16_t>(units.begin(), units.end()), c.units);
  }
  const uint16_t wide[] = {0x48, 0xE9, 0x20AC, 0};
  String built;
  ASSERT_TRUE(encode_utf8_from_wchar_generic(&built, wide));
  EXPECT_STREQ(built.c_str(), "H\xC3\xA9\xE2\x82\xAC");
}

// Indices count characters, not bytes: the text has 8 characters in 11 bytes, and the euro sign is
// character 6 though it starts at byte 7. The end index of a substring is exclusive and is cut to
// the length. Case conversion leaves the non-ASCII character as it is.
TEST(TextFunctions, CharacterIndicesAndSplitting) {
  const String text("h\xC3\xA9llo \xE2\x82\xAC!");
  EXPECT_EQ(utf8CharCount(text.c_str(), nullptr), 8);
  EXPECT_EQ(utf8CharCount(text.c_str(), text.c_str() + 3), 2);
  EXPECT_EQ(codePointAt(text, 1), 0xE9u);
  EXPECT_EQ(codePointAt(text, 6), 0x20ACu);
  EXPECT_EQ(codePointAt(text, 8), 0u) << "past the end";
  EXPECT_STREQ(substringByChars(text, 1, 3).c_str(), "\xC3\xA9l");
  EXPECT_STREQ(substringByChars(text, 6, 100).c_str(), "\xE2\x82\xAC!");
  EXPECT_STREQ(substringByChars(text, 2, 2).c_str(), "");
  EXPECT_STREQ(toUpperCopy(String("abc\xC3\xA9")).c_str(), "ABC\xC3\xA9");
  EXPECT_STREQ(toLowerCopy(String("AbC")).c_str(), "abc");
  String appended("x");
  appendCodePoint(&appended, 0x20AC);
  EXPECT_STREQ(appended.c_str(), "x\xE2\x82\xAC");

  const struct {
    const char* text;
    // Each separator adds one part, even an empty one, so "a,," gives three and the empty text
    // gives one empty part, never zero.
    std::vector<std::string> parts;
  } splits[] = {{"a,b,c", {"a", "b", "c"}}, {"a,,", {"a", "", ""}}, {"", {""}}, {"none", {"none"}}};
  for (const auto& c : splits) {
    SCOPED_TRACE(c.text);
    array<String> parts;
    ASSERT_TRUE(split(String(c.text), ',', &parts));
    std::vector<std::string> got;
    for (const String& p : parts) got.push_back(p.c_str());
    EXPECT_EQ(got, c.parts);
  }
}

// The blank before '!' and '%' becomes the two-byte no-break space C2 A0, so the output can be
// longer than the input. The character given as second argument is written as 0x11.
TEST(TextFunctions, TypographicCopyStaysInsideItsBuffer) {
  char out[kTypographicBufferSize];
  EXPECT_TRUE(typographicCopy("Go ! 50 % off: yes #", '#', out, sizeof(out)));
  EXPECT_STREQ(out, "Go\xC2\xA0! 50\xC2\xA0% off: yes \x11") << "a space before # is kept";
  RecordingHost host;
  std::string manyBangs;
  for (int i = 0; i < 1500; ++i) manyBangs += " !";
  char small[kTypographicBufferSize];
  std::memset(small, 'Z', sizeof(small));
  // Each " !" grows from 2 to 3 bytes, so the full result would take 4500. The size passed is 8
  // less than the real one, which leaves marked bytes behind the limit to show an overrun. The cut
  // text is still terminated, and one line is logged.
  EXPECT_FALSE(typographicCopy(manyBangs.c_str(), '#', small, sizeof(small) - 8));
  EXPECT_LT(std::strlen(small), sizeof(small) - 8);
  EXPECT_EQ(small[sizeof(small) - 1], 'Z') << "nothing written past the given size";
  ASSERT_EQ(host.lines.size(), 1u);
}

TEST(BoundedCopies, ResultsAndWrites) {
  char d[8];
  // The size includes the NUL: 7 characters fill the 8 bytes exactly, and 8 characters are
  // refused.
  EXPECT_EQ(boundedCopy(d, sizeof(d), "1234567"), 0);
  EXPECT_STREQ(d, "1234567");
  EXPECT_EQ(boundedCopy(d, sizeof(d), "12345678"), 34);
  EXPECT_STREQ(d, "") << "emptied when it does not fit";
  EXPECT_EQ(boundedCopy(nullptr, 4, "a"), 34);
  EXPECT_EQ(boundedCopy(d, 0, "a"), 34);
  EXPECT_EQ(countedCopy(d, sizeof(d), "abcdef", 3), 0);
  EXPECT_STREQ(d, "abc");
  EXPECT_EQ(countedCopy(d, 2, "abcdef", 3), 1) << "destination smaller than the count";
  EXPECT_EQ(countedCopy(d, sizeof(d), "ab", 5), 0);
  EXPECT_STREQ(d, "ab") << "stops at the NUL";
}

// The limit applies to the text after formatting. Only trace adds a line break itself; logMsg and
// logError pass the text on as formatted.
TEST(Log, KeepsAtMost499CharactersAndGoesToTheHost) {
  {
    RecordingHost host;
    const std::string long_text = repeat('x', 600);
    logMsg("%s", long_text.c_str());
    logError("bad %d\n", 7);
    trace("hello");
    ASSERT_EQ(host.lines.size(), 3u);
    EXPECT_EQ(host.lines[0].text, repeat('x', 499));
    EXPECT_EQ(host.lines[0].level, 0);
    EXPECT_EQ(host.lines[1].text, "bad 7\n");
    EXPECT_EQ(host.lines[1].level, 1);
    EXPECT_EQ(host.lines[2].text, "hello\n");
    EXPECT_EQ(host.lines[2].level, 0);
  }
  // The recording host went away with the block above, so this call runs without one and has to
  // cope.
  logMsg("no host: nothing happens\n");
}

// The folder is put in front only of relative names. A leading '/' or a drive such as "C:" makes
// the name absolute, and it is returned unchanged.
TEST(HostInterface, DefaultFullPath) {
  const struct {
    const char* folder;
    const char* name;
    const char* path;
  } cases[] = {
      {"data/menus/", "main.swf", "data/menus/main.swf"},
      {"data/", "/abs/x.swf", "/abs/x.swf"},
      {"data/", "C:x.swf", "C:x.swf"},
      {"", "x", "x"},
  };
  HostInterface defaults;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(defaults.fullPath(c.folder, c.name).c_str(), c.path);
  }
}

}  // namespace
}  // namespace flinta
