/*
 * Pins the model's numeric tables and the SHA-1 routine to fixed reference values. The table tests
 * read the object that GetTables returns: they fold the two large curves into checksums,
 * spot-check the reciprocals and compare the state machine with a text listing on disk. The digest
 * test needs no tables and turns each result into text with Hex, so a mismatch prints readably.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "bundle/zpaq/sha1.h"
#include "bundle/zpaq/zpaq_tables.h"

namespace kovo::zpaq {
namespace {

// The standard tables fold to these values; a math library that rounds differently would
// desynchronise every modeled stream.
TEST(ZpaqTables, SquashAndStretchMatchTheStandardChecksums) {
  const Tables& tables = GetTables();
  uint32_t stretchSum = 0;
  // Multiplying by 3 before each addition makes the sum depend on the order of the entries as well
  // as their values, so the loop has to run downwards. The cast lets negative entries wrap modulo
  // 2^32 instead of overflowing a signed sum.
  for (int x = 32767; x >= 0; --x) stretchSum = stretchSum * 3 + static_cast<uint32_t>(tables.stretch[x]);
  uint32_t squashSum = 0;
  for (int x = 2047; x >= -2048; --x) squashSum = squashSum * 3 + static_cast<uint32_t>(Squash(tables, x));
  EXPECT_EQ(stretchSum, 3887533746u);
  EXPECT_EQ(squashSum, 2278286169u);
  EXPECT_EQ(Squash(tables, 0), 16384);
  EXPECT_EQ(Squash(tables, -5000), 0);  // clamped to the table
  EXPECT_EQ(Squash(tables, 5000), 32767);
}

TEST(ZpaqTables, ReciprocalTables) {
  const Tables& tables = GetTables();
  EXPECT_EQ(tables.dt[0], 87380);
  EXPECT_EQ(tables.dt[1], 52428);
  EXPECT_EQ(tables.dt[1023], 126);
  // Entry 0 has no reciprocal and is pinned to 0. At the other end 2048 / 255 truncates to 8.
  EXPECT_EQ(tables.dt2k[0], 0);
  EXPECT_EQ(tables.dt2k[1], 2048);
  EXPECT_EQ(tables.dt2k[255], 8);
}

// The generated bit-history machine equals the published listing, state by state.
TEST(ZpaqTables, StateTableMatchesTheListing) {
  const Tables& tables = GetTables();
  std::ifstream listing(std::string(KOVO_TEST_SOURCE_DIR) + "/state_table.txt");
  ASSERT_TRUE(listing.good());
  int rows = 0;
  std::string field;
  while (listing >> field) {
    int state = std::stoi(field);  // "12:" parses as 12
    int next0, next1, n0, n1;
    listing >> next0 >> next1 >> n0 >> n1;
    // Checked before state becomes an index: a failed ASSERT leaves the test, while an EXPECT
    // would carry on and read outside the tables.
    ASSERT_TRUE(state >= 0 && state < 256);
    EXPECT_EQ(tables.next[state][0], next0) << "state " << state;
    EXPECT_EQ(tables.next[state][1], next1) << "state " << state;
    EXPECT_EQ(tables.n0[state], n0) << "state " << state;
    EXPECT_EQ(tables.n1[state], n1) << "state " << state;
    ++rows;
  }
  // An empty listing, or one that stops between rows, causes no mismatch in the loop; only this
  // count catches it.
  EXPECT_EQ(rows, 256);
  EXPECT_EQ(tables.cminit[0], 1u << 22);
  EXPECT_EQ(tables.cminit[255], 1u << 22);
  EXPECT_EQ(tables.cminit[1], (1u << 22) / 2);  // (n0, n1) = (1, 0)
}

// Writes the high nibble first, so 0xda becomes "da". The expected digests are compared as text
// and need the same order and lowercase digits.
std::string Hex(const uint8_t* bytes, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

TEST(ZpaqSha1, KnownDigests) {
  struct Case {
    std::string input;
    const char* digest;
  };
  // The last input spans many blocks: 1000 bytes are 15 blocks of 64 plus 40 bytes.
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"A", "6dcd4ce23d88e2ee9568ba546c007c63d9131c1b"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      // 56 bytes: the length no longer fits the first padding block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000, 'a'), "291e9a6c66994949b57ba5e650361e98fc36b1ba"},
  };
  for (const Case& item : cases) {
    uint8_t digest[kSha1Size];
    Sha1(reinterpret_cast<const uint8_t*>(item.input.data()), item.input.size(), digest);
    EXPECT_EQ(Hex(digest, kSha1Size), item.digest) << item.input.size() << " bytes";
  }
}

}  // namespace
}  // namespace kovo::zpaq
