#include "engine/core/codecs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/interned_string.h"

namespace kovo {
namespace {

std::vector<uint8_t> ReadFixture(const char* name) {
  std::string path = std::string(KOVO_TEST_SOURCE_DIR) + "/fixtures/" + name;
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    ADD_FAILURE() << "missing fixture " << path;
    return bytes;
  }
  uint8_t chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  return bytes;
}

// --- zlib, against streams written by Python's zlib module ---

TEST(UncompressTest, InflatesStreamsOfAnotherZlibWriter) {
  for (const char* name : {"zlib_text", "zlib_stored"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> compressed = ReadFixture((std::string(name) + ".z").c_str());
    std::vector<uint8_t> plain = ReadFixture((std::string(name) + ".plain").c_str());
    std::vector<uint8_t> output(plain.size());
    ASSERT_TRUE(Uncompress(compressed, output));
    EXPECT_EQ(output, plain);
  }
}

TEST(UncompressTest, EmptyStreamIntoEmptyOutput) {
  std::vector<uint8_t> output;
  EXPECT_TRUE(Uncompress(ReadFixture("zlib_empty.z"), output));
}

TEST(UncompressTest, FailsOnWrongSizeOrCorruptData) {
  std::vector<uint8_t> compressed = ReadFixture("zlib_text.z");
  std::vector<uint8_t> plain = ReadFixture("zlib_text.plain");

  std::vector<uint8_t> tooSmall(plain.size() - 1);
  EXPECT_FALSE(Uncompress(compressed, tooSmall)) << "output one byte short";

  // A stream that ends before the promised size must not pass as the whole data.
  std::vector<uint8_t> tooLarge(plain.size() + 1, 0xAA);
  EXPECT_FALSE(Uncompress(compressed, tooLarge)) << "output one byte long";

  std::vector<uint8_t> corrupt = compressed;
  corrupt[corrupt.size() / 2] ^= 0x55;
  std::vector<uint8_t> output(plain.size());
  EXPECT_FALSE(Uncompress(corrupt, output)) << "flipped bits";

  std::vector<uint8_t> truncated(compressed.begin(), compressed.begin() + compressed.size() / 2);
  EXPECT_FALSE(Uncompress(truncated, output)) << "truncated stream";

  EXPECT_FALSE(Uncompress({}, output)) << "no input";
}

// --- Base64, RFC 4648 section 10 test vectors ---

struct Base64Vector {
  const char* plain;
  const char* encoded;
};
constexpr Base64Vector kRfc4648Vectors[] = {
    {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
};

TEST(Base64Test, EncodesRfc4648Vectors) {
  for (const Base64Vector& v : kRfc4648Vectors) {
    std::vector<char> out = {'x'};  // replaced, not appended to
    ASSERT_TRUE(Base64Encode(std::strlen(v.plain), v.plain, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), v.encoded) << "plain '" << v.plain << "'";
  }
}

TEST(Base64Test, DecodesRfc4648Vectors) {
  for (const Base64Vector& v : kRfc4648Vectors) {
    std::vector<uint8_t> out = {1, 2, 3};
    ASSERT_TRUE(Base64Decode(std::strlen(v.encoded), v.encoded, out)) << v.encoded;
    EXPECT_EQ(std::string(out.begin(), out.end()), v.plain) << "encoded '" << v.encoded << "'";
  }
}

TEST(Base64Test, RoundTripsEveryByteValue) {
  std::vector<uint8_t> bytes(256 * 3 + 2);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  for (size_t length : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{255}, bytes.size()}) {
    std::vector<char> text;
    ASSERT_TRUE(Base64Encode(length, bytes.data(), text));
    EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
    std::vector<uint8_t> back;
    ASSERT_TRUE(Base64Decode(text.size(), text.data(), back));
    EXPECT_EQ(back, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length)));
  }
}

TEST(Base64Test, RejectsMalformedTextAndKeepsOutput) {
  const char* kBad[] = {
      "Zg=",       // length not a multiple of 4
      "Zm9",       // length not a multiple of 4
      "Z",         // length not a multiple of 4
      "Zm9v\n",    // line break
      "Zm 9",      // blank
      "Zm-9",      // URL-safe alphabet is another alphabet
      "Zm_9",      // URL-safe alphabet
      "Zm9\xC3",   // byte above 127
      "=Zm9",      // padding first
      "Zg=a",      // padding inside the group
      "Z===",      // three pads
      "====",      // nothing but padding
      "Zg==Zm9v",  // padding before the last group
  };
  for (const char* text : kBad) {
    std::vector<uint8_t> out = {42};
    EXPECT_FALSE(Base64Decode(std::strlen(text), text, out)) << "'" << text << "'";
    EXPECT_EQ(out, std::vector<uint8_t>{42}) << "output changed for '" << text << "'";
  }
  std::vector<uint8_t> out;
  const char withZero[] = {'Z', 'm', '\0', 'v'};
  EXPECT_FALSE(Base64Decode(sizeof(withZero), withZero, out)) << "embedded zero byte";
}

// --- XTEA ---

// The reference routine as published by Needham and Wheeler (1997), 32 cycles.
void ReferenceXteaEncipher(uint32_t v[2], const uint32_t key[4]) {
  uint32_t v0 = v[0], v1 = v[1], sum = 0, delta = 0x9E3779B9;
  for (unsigned i = 0; i < 32; i++) {
    v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + key[sum & 3]);
    sum += delta;
    v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + key[(sum >> 11) & 3]);
  }
  v[0] = v0;
  v[1] = v1;
}

TEST(XteaTest, AllZeroVectorMatchesPublishedValue) {
  // Key and block of zero bytes; the published cipher words are DEE9D4D8 F7131ED9.
  uint8_t zeros[7] = {};  // 7 bytes pad to one zero block
  std::vector<uint32_t> out;
  XteaEncipher(zeros, sizeof(zeros), String(), out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], 0xDEE9D4D8u);
  EXPECT_EQ(out[1], 0xF7131ED9u);

  uint32_t reference[2] = {0, 0};
  const uint32_t zeroKey[4] = {};
  ReferenceXteaEncipher(reference, zeroKey);
  EXPECT_EQ(out[0], reference[0]);
  EXPECT_EQ(out[1], reference[1]);
}

TEST(XteaTest, BlocksAndKeyAreLittleEndianWords) {
  // Published vector: key words 00010203 04050607 08090A0B 0C0D0E0F, block words 41424344 45464748
  // give 497DF3D0 72612CB5. Written as little-endian bytes it exercises the byte order of both.
  const char key[16] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};
  const uint8_t block[8] = {0x44, 0x43, 0x42, 0x41, 0x48, 0x47, 0x46, 0x45};
  std::vector<uint32_t> out;
  XteaEncipher(block, sizeof(block), key, sizeof(key), out);
  ASSERT_EQ(out.size(), 4u);  // a whole block still gets a block of padding
  EXPECT_EQ(out[0], 0x497DF3D0u);
  EXPECT_EQ(out[1], 0x72612CB5u);
}

TEST(XteaTest, LongKeyFoldsIntoSixteenBytes) {
  // Key byte i is XORed into byte i mod 16: "ABCDEFGHIJKLMNOPab" equals this folded key.
  char folded[16];
  std::memcpy(folded, "ABCDEFGHIJKLMNOP", 16);
  folded[0] ^= 'a';
  folded[1] ^= 'b';
  const char text[] = "twelve bytes";
  std::vector<uint32_t> viaLong, viaFolded;
  XteaEncipher(text, 12, String("ABCDEFGHIJKLMNOPab"), viaLong);
  XteaEncipher(text, 12, folded, sizeof(folded), viaFolded);
  EXPECT_EQ(viaLong, viaFolded);

  uint32_t keyWords[4];
  for (int i = 0; i < 4; ++i) {
    keyWords[i] = uint32_t{static_cast<uint8_t>(folded[i * 4])} | uint32_t{static_cast<uint8_t>(folded[i * 4 + 1])} << 8 |
                  uint32_t{static_cast<uint8_t>(folded[i * 4 + 2])} << 16 |
                  uint32_t{static_cast<uint8_t>(folded[i * 4 + 3])} << 24;
  }
  uint8_t padded[16] = {};
  std::memcpy(padded, text, 12);
  for (int block = 0; block < 2; ++block) {
    uint32_t v[2];
    std::memcpy(v, padded + block * 8, 8);  // the test host is little-endian
    ReferenceXteaEncipher(v, keyWords);
    EXPECT_EQ(viaLong[block * 2], v[0]);
    EXPECT_EQ(viaLong[block * 2 + 1], v[1]);
  }
}

TEST(XteaTest, PaddingSizes) {
  struct Case {
    size_t length;
    size_t words;
  };
  const Case kCases[] = {{0, 2}, {1, 2}, {7, 2}, {8, 4}, {9, 4}, {15, 4}, {16, 6}};
  uint8_t bytes[16] = {};
  for (const Case& c : kCases) {
    std::vector<uint32_t> out;
    XteaEncipher(bytes, c.length, String("key"), out);
    EXPECT_EQ(out.size(), c.words) << "length " << c.length;
  }
}

TEST(XteaTest, DecipherRestoresBytesAndPadding) {
  const char text[] = "The engine enciphers its files with this.";
  const size_t length = sizeof(text) - 1;
  String key("a key of some length");
  std::vector<uint32_t> words;
  XteaEncipher(text, length, key, words);
  ASSERT_TRUE(XteaDecipher(words.data(), words.size(), key));
  ASSERT_GE(words.size() * 4, length);
  std::vector<uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + length), text);
  for (size_t i = length; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], 0) << "padding byte " << i;

  // A wrong key gives other bytes.
  XteaEncipher(text, length, key, words);
  ASSERT_TRUE(XteaDecipher(words.data(), words.size(), String("another key")));
  std::memcpy(bytes.data(), words.data(), bytes.size());
  EXPECT_NE(std::string(bytes.begin(), bytes.begin() + length), text);
}

TEST(XteaTest, DecipherRefusesOddWordCount) {
  uint32_t words[3] = {1, 2, 3};
  EXPECT_FALSE(XteaDecipher(words, 3, String("k")));
  EXPECT_EQ(words[0], 1u);
  EXPECT_EQ(words[1], 2u);
  EXPECT_EQ(words[2], 3u);
  EXPECT_TRUE(XteaDecipher(words, 0, String("k")));
}

}  // namespace
}  // namespace kovo
