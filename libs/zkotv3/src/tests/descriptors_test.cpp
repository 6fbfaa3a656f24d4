/*
 * Loads JSON schemas into EventDescriptors and checks what it then answers by event type: whether
 * a type is known, its priority, its batch size and its parameter names by selection. The cipher
 * tests go further and push texts through EncryptParameters and the game key coding in Porting.
 * The enciphered text is undone by a decryption written out here, so an error made alike in both
 * directions of the library's own code would still show. The number given to Porting::SetNki has
 * to be the one passed to MakeGameKey, or the two keys differ.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "libs/zkotv3/src/porting.h"
#include "libs/zkotv3/src/event_descriptors.h"
#include "libs/zkotv3/src/tests/tracking_test_support.h"
#include "libs/zkwebtools/encoding.h"

namespace zkotv3 {
namespace {

using Names = std::deque<std::string>;
using testing::LogCapture;
using testing::TestFolder;

// The odd entries matter as much as the plain ones: a parameter without "k" or with a null "k" is
// passed over while its type still loads, and a type whose value is null counts as unknown. The
// table in QueriesOfTheSchema restates this text, so change both together.
constexpr char kSchema[] = R"({"events":{
  "51903":{"batch_size":1000,"params":[{"k":"1e","p":"count"},{"k":"1gj","p":"amount","batching":"yes"}]},
  "51800":{"prio":0,"params":[{"k":"a","encrypt":"yes"},{"k":"b"},{"p":"no short name"},{"k":null}]},
  "51801":{"batch_size":1,"params":[]},
  "51805":{"batch_size":0},
  "51806":{"batch_size":2},
  "51802":{"params":[{"k":"x"}]},
  "-5":{"params":[]},
  "51804":null
}})";

// XXTEA as published (Wheeler and Needham's corrected block TEA), words little-endian.
void PublishedXxteaDecrypt(std::vector<uint32_t>& v, const uint32_t key[4]) {
  const uint32_t n = static_cast<uint32_t>(v.size());
  const uint32_t delta = 0x9E3779B9u;
  // The size divides here, so the vector must not be empty. For two words this gives 6 + 26 = 32
  // rounds, and the sum starts at 32 * delta, which wraps to 0xC6EF3720.
  uint32_t rounds = 6 + 52 / n;
  uint32_t sum = rounds * delta;
  // The words form a ring and y is the right-hand neighbour of the word in work: v[0] for the last
  // word, afterwards the word just restored.
  uint32_t y = v[0], z;
  while (rounds-- > 0) {
    const uint32_t e = (sum >> 2) & 3;
    for (uint32_t p = n - 1; p > 0; --p) {
      z = v[p - 1];
      y = v[p] -= (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
    }
    // The first word's left neighbour is the last word, which this round has already restored;
    // that order mirrors enciphering, where the last word is changed last.
    z = v[n - 1];
    y = v[0] -= (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(0 & 3) ^ e] ^ z));
    sum -= delta;
  }
}

TEST(DescriptorsTest, QueriesOfTheSchema) {
  EventDescriptors processor;
  EXPECT_FALSE(processor.HasDescriptor(51903));  // nothing before loading
  ASSERT_EQ(processor.LoadDescriptors(kSchema), 1);
  struct Case {
    int type;
    bool known;
    bool priority;
    bool batched;
    uint32_t batchSize;
    Names all;
    Names batching;
    Names encrypted;
  };
  // A type counts as batched as soon as it has a usable "batch_size", even where the resulting
  // size is 1, so IsBatched and GetBatchSize are listed apart. A null entry and an absent one give
  // the same answers.
  const Case cases[] = {
      {51903, true, false, true, 1000, {"1e", "1gj"}, {"1gj"}, {}},
      {51800, true, true, false, 1, {"a", "b"}, {}, {"a"}},  // "prio": 0 still counts
      {51801, true, false, true, 1, {}, {}, {}},
      {51805, true, false, true, 1, {}, {}, {}},  // below 2 is a batch of one
      {51806, true, false, true, 2, {}, {}, {}},  // the smallest real batch
      {51802, true, false, false, 1, {"x"}, {}, {}},
      {-5, true, false, false, 1, {}, {}, {}},
      {51804, false, false, false, 1, {}, {}, {}},
      {12345, false, false, false, 1, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(processor.HasDescriptor(c.type), c.known);
    EXPECT_EQ(processor.GetDescriptor(c.type).IsObject(), c.known);
    EXPECT_EQ(processor.IsPriority(c.type), c.priority);
    EXPECT_EQ(processor.IsBatched(c.type), c.batched);
    EXPECT_EQ(processor.GetBatchSize(c.type), c.batchSize);
    EXPECT_EQ(processor.GetParameterNames(c.type, EventDescriptors::kAllNames), c.all);
    EXPECT_EQ(processor.GetParameterNames(c.type, EventDescriptors::kBatchingNames), c.batching);
    EXPECT_EQ(processor.GetParameterNames(c.type, EventDescriptors::kEncryptedNames), c.encrypted);
  }
}

// The text must be an object whose "events" is itself an object; an array, a number or null there
// fails the whole load.
TEST(DescriptorsTest, SchemasThatCannotLoad) {
  for (const char* text : {"", "{", "[1]", "{}", R"({"events":[1]})", R"({"events":5})", R"({"events":null})"}) {
    SCOPED_TRACE(text);
    EventDescriptors processor;
    EXPECT_EQ(processor.LoadDescriptors(text), 0);
  }
}

// Types 1 to 6 each break one rule and are dropped singly, without failing the load. In type 7 the
// flags have the wrong JSON type, which only leaves them unset and keeps the entry.
TEST(DescriptorsTest, HostileEntriesAreSkippedAndTheRestLoads) {
  TestFolder folder;
  LogCapture log(folder);
  EventDescriptors processor;
  ASSERT_EQ(processor.LoadDescriptors(R"({"events":{
    "1":{"params":5},
    "2":{"params":["text"]},
    "3":{"params":[{"k":5}]},
    "4":{"batch_size":-3},
    "5":{"batch_size":"x"},
    "6":7,
    "7":{"params":[{"k":"ok","encrypt":1,"batching":["yes"]}],"batch_size":20}
  }})"),
            1);
  for (int type = 1; type <= 6; ++type) EXPECT_FALSE(processor.HasDescriptor(type)) << type;
  // One line for each of the six refused types; the mistyped flags of type 7 add none.
  EXPECT_EQ(log.Take().size(), 6u);
  EXPECT_TRUE(processor.HasDescriptor(7));
  EXPECT_EQ(processor.GetBatchSize(7), 20u);
  EXPECT_EQ(processor.GetParameterNames(7, EventDescriptors::kAllNames), Names{"ok"});
  EXPECT_TRUE(processor.GetParameterNames(7, EventDescriptors::kEncryptedNames).empty());
  EXPECT_TRUE(processor.GetParameterNames(7, EventDescriptors::kBatchingNames).empty());
}

TEST(DescriptorsTest, EncryptParametersPadsAndChecksTheRoundTrip) {
  Porting::SetNki(86042);
  EventDescriptors processor;
  ASSERT_EQ(processor.LoadDescriptors(kSchema), 1);

  EventPtr event = NewEvent();
  event->SetType(51800);
  event->SetDataMember("a", std::string("abc"));
  event->SetDataMember("b", std::string("clear"));
  // Works in place on the event, and only on parameters the schema marks with "encrypt": "yes", so
  // "b" has to stay readable.
  processor.EncryptParameters(event);
  const std::string enciphered = event->GetDataString("a");
  EXPECT_NE(enciphered, "abc");
  EXPECT_EQ(event->GetDataString("b"), "clear");

  // Deciphered with the published algorithm: the text padded with blanks to 8 characters.
  std::vector<uint8_t> bytes(zkwebtools::GetBase64DecodedSize(enciphered, false) + 4);
  const uint32_t length = zkwebtools::Base64Decode(enciphered, bytes.data(), false);
  ASSERT_EQ(length, 8u);
  std::vector<uint32_t> words(2);
  // The bytes are or-ed in, so the words must start at zero. Shifts instead of a memory copy keep
  // the result independent of the host's byte order.
  for (uint32_t i = 0; i < 8; ++i) words[i / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (i % 4));
  uint32_t key[4];
  Porting::MakeGameKey(86042, key);
  PublishedXxteaDecrypt(words, key);
  std::string plain;
  // The cast keeps the lowest 8 bits: a word of 0x20636261 gives "abc" and a blank.
  for (uint32_t i = 0; i < 8; ++i) plain += static_cast<char>(words[i / 4] >> (8 * (i % 4)));
  EXPECT_EQ(plain, "abc     ");

  // A library event, an empty text and a number stay as they are.
  EventPtr internal = NewEvent();
  internal->SetType(51800);
  internal->SetInternal(1);
  internal->SetDataMember("a", std::string("abc"));
  processor.EncryptParameters(internal);
  EXPECT_EQ(internal->GetDataString("a"), "abc");
  EventPtr empty = NewEvent();
  empty->SetType(51800);
  empty->SetDataMember("a", std::string());
  processor.EncryptParameters(empty);
  EXPECT_EQ(empty->GetDataString("a"), "");
  EventPtr number = NewEvent();
  number->SetType(51800);
  number->SetDataUint("a", 5);
  processor.EncryptParameters(number);
  EXPECT_EQ(number->GetDataUint("a"), 5u);
}

TEST(DescriptorsTest, GameKeyCodingRoundTrips) {
  Porting::SetNki(86042);
  // The second text has 27 bytes, which is no multiple of the 4-byte word, so decoding must also
  // bring back the exact length. The empty text is a case of its own: it succeeds although it is
  // below the cipher's minimum.
  for (const std::string& text : {std::string("12345678"), std::string("a longer text of 27 letters"), std::string()}) {
    std::string coded, back;
    ASSERT_TRUE(Porting::EncodeWithGameKey(text, coded));
    ASSERT_TRUE(Porting::DecodeWithGameKey(coded, back));
    EXPECT_EQ(back, text);
  }
  std::string out = "x";
  // The coding itself does not pad a 5-byte text; for event parameters EncryptParameters fills up
  // to 8 before enciphering.
  EXPECT_FALSE(Porting::EncodeWithGameKey("short", out));  // below XXTEA's 8 bytes
  EXPECT_FALSE(Porting::DecodeWithGameKey("not*base64", out));
}

}  // namespace
}  // namespace zkotv3
