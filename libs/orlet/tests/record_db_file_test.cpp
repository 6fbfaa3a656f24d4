/*
 * Writes tables in plain binary, enciphered binary and XML, reads them back and compares the
 * results. Most tests stay in memory, passing the bytes from Serialize to Read. Small builders put
 * together binary and XML input by hand for cases that a table would not write itself, such as
 * false lengths, unknown types and nesting past the limit. The last tests go through SaveFile and
 * LoadFile in a temporary folder, and one of them kills a writing process to check that a complete
 * file remains.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/codecs.h"
#include "engine/stream/crc32.h"
#include "engine/stream/memory_stream.h"
#include "libs/orlet/record_db.h"
#include "libs/orlet/tests/record_db_writer.h"
#include "temp_folder.h"

namespace {

using orlet::RecordDB;
using orlet::test::FillEveryType;
using Value = RecordDB::Value;

std::string Serialized(RecordDB& table) {
  std::string bytes;
  EXPECT_TRUE(table.Serialize(bytes));
  return bytes;
}

bool ReadBytes(RecordDB& table, const std::string& bytes) {
  // The stream is given the string's own bytes and lives only for this call, so the string
  // outlasts it.
  kovo::stream::MemoryStream stream(const_cast<char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  return table.Read(stream);
}

uint32_t U32At(const std::string& bytes, size_t offset) {
  uint32_t value = 0;
  // Puts the number together low byte first, whatever the byte order of the machine. The inner
  // cast to uint8_t matters where char is signed: 0xED would otherwise widen to 0xFFFFFFED and set
  // every higher bit.
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
  return value;
}

// Deep equality of two tables: same keys, types and values.
void ExpectSameTables(const RecordDB& a, const RecordDB& b, const std::string& where) {
  // The loop walks only the keys of a, so the counts have to agree first; a key held by b alone
  // would otherwise go unnoticed.
  ASSERT_EQ(a.GetCount(), b.GetCount()) << where;
  for (const auto& [key, value] : a) {
    const Value& other = b.Get(key);
    const std::string at = where + "/" + std::string(key.View());
    ASSERT_EQ(value.type, other.type) << at;
    switch (value.type) {
      case RecordDB::kTypeString:
        EXPECT_EQ(value.string, other.string) << at;
        break;
      case RecordDB::kTypeBlob:
        ASSERT_EQ(value.GetBlobSize(), other.GetBlobSize()) << at;
        // A blob of no bytes has a null pointer, which must not reach memcmp even with length 0.
        if (value.GetBlobSize() > 0) {
          EXPECT_EQ(std::memcmp(value.GetBlob(), other.GetBlob(), value.GetBlobSize()), 0) << at;
        }
        break;
      case RecordDB::kTypeTable:
        // ASSERT returns from the current call only. A mismatch inside a nested table ends the
        // comparison of that table, while the caller goes on with its next key.
        ExpectSameTables(*value.GetTable(), *other.GetTable(), at);
        break;
      default:
        EXPECT_EQ(value.scalar, other.scalar) << at;
    }
  }
}

struct FormCase {
  const char* why;
  int32_t format;
  int32_t enciphered;
};

const FormCase kForms[] = {
    {"plain binary", RecordDB::FormatBinary, 0},
    {"enciphered binary", RecordDB::FormatBinary, 1},
    {"xml", RecordDB::FormatXml, 0},
};

TEST(RecordDBFileTest, EveryTypeRoundTripsInEveryForm) {
  for (const FormCase& form : kForms) {
    RecordDB written;
    FillEveryType(written);
    // Form and cipher are settings of the table and have to be in place before Serialize, which
    // takes no arguments for them.
    written.SetFormat(form.format);
    written.SetEnciphered(form.enciphered);
    const std::string bytes = Serialized(written);

    RecordDB read;
    ASSERT_TRUE(ReadBytes(read, bytes)) << form.why;
    EXPECT_EQ(read.GetReadStatus(), RecordDB::ReadStatus::kOk);
    EXPECT_EQ(read.GetFormat(), form.format) << form.why;
    EXPECT_EQ(read.GetEnciphered(), form.enciphered) << form.why;
    ExpectSameTables(written, read, form.why);
    EXPECT_EQ(read.Get("nested").GetTable()->GetFormat(), form.format) << "nested tables take the form";

    std::string again;
    ASSERT_TRUE(read.Serialize(again));
    // A change of form would show in the length: for the same records the enciphered binary form
    // has four more header bytes than the plain one, plus the padding.
    EXPECT_EQ(again.size(), bytes.size()) << form.why << ": a table keeps the form it was read in";
  }
}

TEST(RecordDBFileTest, EmptyTableHasItsExactBinaryForm) {
  RecordDB table;
  const std::string bytes = Serialized(table);
  EXPECT_EQ(table.GetFormat(), RecordDB::FormatBinary) << "a table never read is written in binary";
  const std::string count(4, '\0');
  // The checksum covers the records block from its count onwards. With no records that block is
  // just the four count bytes, which gives 1 + 4 + 4 + 4 = 13 bytes in all.
  const uint32_t checksum = kovo::Crc32(count.data(), 4);
  ASSERT_EQ(bytes.size(), 13u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xED);
  EXPECT_EQ(U32At(bytes, 1), 0u);
  EXPECT_EQ(U32At(bytes, 5), checksum);
  EXPECT_EQ(U32At(bytes, 9), 0u);

  RecordDB read;
  EXPECT_TRUE(ReadBytes(read, bytes));
  EXPECT_EQ(read.GetCount(), 0u);
}

TEST(RecordDBFileTest, CipherTextIsPaddedByOneToEightBytes) {
  struct Case {
    const char* why;
    uint32_t blobBytes;  // plain text = checksum 4 + count 4 + key "a" 3 + type 1 + size 4 + blob
    uint32_t plainLength;
    uint32_t cipherLength;
  };
  // There is at least one byte of padding, so 16 bytes take 8 more and 17 bytes take 7 more, and
  // both end at 24.
  const Case cases[] = {
      {"a multiple of 8 gets a whole block of padding", 0, 16, 24},
      {"one byte more rounds up to the same", 1, 17, 24},
  };
  for (const Case& c : cases) {
    RecordDB table;
    table.SetEnciphered(1);
    const std::string blob(c.blobBytes, 'z');
    // A type 0 record has a size field of 0 and no payload, which gives the shortest plain text
    // here: 4 + 4 + 3 + 1 + 4 = 16.
    if (c.blobBytes == 0) {
      table.Set("a", Value(RecordDB::kTypeNone));
    } else {
      table.Set("a", Value::MakeBlob(blob.data(), c.blobBytes));
    }
    const std::string bytes = Serialized(table);
    EXPECT_EQ(U32At(bytes, 9), c.plainLength) << c.why;
    // The length at offset 5 counts what follows it, the four bytes of the plain length and the
    // cipher text: 4 + 24 = 28. The whole file is then 9 + 28 = 37 bytes.
    EXPECT_EQ(U32At(bytes, 5), 4 + c.cipherLength) << c.why;
    EXPECT_EQ(bytes.size(), 13u + c.cipherLength) << c.why;
  }
}

TEST(RecordDBFileTest, KeyTextChangesTheCipherAndMustMatch) {
  RecordDB table;
  table.SetEnciphered(1);
  table.Set("secret", Value::MakeInt(7));
  EXPECT_STREQ(table.GetKeyText().c_str(), RecordDB::kDefaultKeyText);
  const std::string withDefault = Serialized(table);
  // The table's content stays the same between the two calls, so the key text alone accounts for
  // the difference in the bytes.
  table.SetKeyText("another key");
  const std::string withOther = Serialized(table);
  EXPECT_NE(withDefault, withOther);

  RecordDB reader;
  EXPECT_FALSE(ReadBytes(reader, withOther)) << "deciphered with the default key, the checksum fails";
  EXPECT_EQ(reader.GetReadStatus(), RecordDB::ReadStatus::kDamaged);
  RecordDB keyed;
  // The key text is not taken from the file; a reader has to be given it before it reads.
  keyed.SetKeyText("another key");
  EXPECT_TRUE(ReadBytes(keyed, withOther));
  EXPECT_EQ(keyed.Get("secret").GetInt(), 7);
}

TEST(RecordDBFileTest, NestedTableSizeIsItsRecordsBlockLength) {
  RecordDB table;
  table.Set("t/x", Value::MakeInt(1));
  const std::string bytes = Serialized(table);
  // 0xED, flag, checksum, count 1, key "t" (2 + 1), type 8, then the size.
  const size_t sizeOffset = 1 + 4 + 4 + 4 + 3 + 1;
  ASSERT_EQ(static_cast<uint8_t>(bytes[sizeOffset - 1]), RecordDB::kTypeTable);
  const uint32_t nestedBlock = 4 + (2 + 1) + 1 + 4 + 4;  // count, key "x", type, size, int
  // The size sits at offset 17 and the nested block is 16 bytes long, so the file has 17 + 4 + 16
  // = 37 bytes. The nested block starts directly with its count and has no mark, flag or checksum
  // of its own.
  EXPECT_EQ(U32At(bytes, sizeOffset), nestedBlock);
  EXPECT_EQ(bytes.size(), sizeOffset + 4 + nestedBlock);
}

// A plain binary file holding the given records block.
std::string BinaryFile(const std::string& block) {
  // The explicit length of 5 keeps the four zero bytes, the flag of a file that is not enciphered.
  // Without it the string would end after the first byte.
  std::string bytes("\xED\0\0\0\0", 5);
  const uint32_t checksum = kovo::Crc32(block.data(), block.size());
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(checksum >> (8 * i)));
  return bytes + block;
}

std::string U32Bytes(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  return bytes;
}

// Lays out one record: two bytes of key length, the key, a type byte, four bytes of payload size,
// then the payload, with numbers low byte first. The key length has 16 bits, so a key can have at
// most 65535 characters.
std::string Record(const std::string& key, uint8_t type, const std::string& payload) {
  std::string bytes;
  bytes.push_back(static_cast<char>(key.size() & 0xFF));
  bytes.push_back(static_cast<char>(key.size() >> 8));
  bytes += key;
  bytes.push_back(static_cast<char>(type));
  bytes += U32Bytes(static_cast<uint32_t>(payload.size()));
  return bytes + payload;
}

TEST(RecordDBFileTest, BinaryReaderRules) {
  {
    RecordDB table;
    ASSERT_TRUE(ReadBytes(table, BinaryFile(U32Bytes(1) + Record("a/b", RecordDB::kTypeInt32, U32Bytes(9)))));
    EXPECT_EQ(table.Get("a/b").GetInt(), 9) << "a key with a slash lands in a nested table";
  }
  {
    RecordDB table;
    // The three payload bytes belong to no value, yet the record still has to load and leave its
    // key behind.
    ASSERT_TRUE(ReadBytes(table, BinaryFile(U32Bytes(1) + Record("n", RecordDB::kTypeNone, "xyz"))));
    EXPECT_TRUE(table.Has("n")) << "a type 0 record is stored as type 0";
    EXPECT_TRUE(table.Get("n").IsNone());
  }
  {
    RecordDB table;
    // Keys ignore case, so all three records address the same entry. The second replaces 1 with 2,
    // and the third, the float 1.0, is dropped without failing the read.
    const std::string block = U32Bytes(3) + Record("k", RecordDB::kTypeInt32, U32Bytes(1)) +
                              Record("k", RecordDB::kTypeInt32, U32Bytes(2)) +
                              Record("K", RecordDB::kTypeFloat, U32Bytes(0x3F800000));
    ASSERT_TRUE(ReadBytes(table, BinaryFile(block)));
    EXPECT_EQ(table.Get("k").GetInt(), 2) << "the later record of the same type wins, another type is dropped";
  }
  {
    RecordDB table;
    // The reader has to step over the four payload bytes of the unknown type by their size. The
    // record after it reads correctly only if that step ends at the right byte.
    const std::string block = U32Bytes(2) + Record("future", 42, "abcd") + Record("b", RecordDB::kTypeBool, U32Bytes(1));
    ASSERT_TRUE(ReadBytes(table, BinaryFile(block)));
    EXPECT_FALSE(table.Has("future")) << "an unknown type is skipped";
    EXPECT_TRUE(table.Get("b").GetBool());
  }
}

TEST(RecordDBFileTest, XmlFormDetailsAndReaderRules) {
  RecordDB table;
  table.SetFormat(RecordDB::FormatXml);
  // This is 2^53 + 1, the first whole number a double cannot hold, so a detour through floating
  // point would come back as 9007199254740992.
  table.Set("big", Value::MakeInt64(int64_t{9007199254740993}));
  table.Set("f", Value::MakeFloat(3.14159274f));
  table.Set("t/x", Value::MakeBool(true));
  const std::string text = Serialized(table);
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>", 0), 0u) << text;
  // The indent follows the depth: one tab for a record of the root, two for a record inside a
  // nested table.
  EXPECT_NE(text.find("\t<record id=\"t\" type=\"8\">"), std::string::npos) << text;
  EXPECT_NE(text.find("\t\t<record id=\"x\" type=\"1\" value=\"1\""), std::string::npos) << text;

  RecordDB read;
  ASSERT_TRUE(ReadBytes(read, text));
  EXPECT_EQ(read.Get("big").GetInt64(), int64_t{9007199254740993});
  EXPECT_EQ(read.Get("f").GetFloat(), 3.14159f) << "floats keep six significant digits";

  // Covers input that Serialize need not produce: a leading byte-order mark, words as booleans,
  // and line breaks around the base64 text. The unknown type is skipped without failing the read,
  // as in the binary form.
  const std::string handWritten =
      "\xEF\xBB\xBF<root>"
      "<record id=\"yes\" type=\"1\" value=\"Yes\"/>"
      "<record id=\"no\" type=\"1\" value=\"false\"/>"
      "<record id=\"neg\" type=\"3\" value=\"-17\"/>"
      "<record id=\"blob\" type=\"7\">\n  AAEC\n</record>"
      "<record id=\"a/b\" type=\"6\" value=\"in a nested table\"/>"
      "<record id=\"unknown\" type=\"99\" value=\"x\"/>"
      "</root>";
  RecordDB hand;
  ASSERT_TRUE(ReadBytes(hand, handWritten)) << "a byte-order mark is read as XML";
  EXPECT_TRUE(hand.Get("yes").GetBool());
  // The default of true shows that the record was found and read as false; a missing key would
  // return the default.
  EXPECT_FALSE(hand.Get("no").GetBool(true));
  EXPECT_EQ(hand.Get("neg").GetInt(), -17);
  ASSERT_EQ(hand.Get("blob").GetBlobSize(), 3u);
  EXPECT_EQ(hand.Get("blob").GetBlob()[2], 2);
  EXPECT_EQ(hand.Get("a/b").string, "in a nested table");
  EXPECT_FALSE(hand.Has("unknown"));
}

TEST(RecordDBFileTest, FormsDoNotMixInOneTable) {
  RecordDB binary;
  binary.Set("k", Value::MakeInt(1));
  const std::string binaryBytes = Serialized(binary);
  RecordDB xml;
  xml.SetFormat(RecordDB::FormatXml);
  xml.Set("k", Value::MakeInt(1));
  const std::string xmlBytes = Serialized(xml);

  RecordDB table;
  ASSERT_TRUE(ReadBytes(table, xmlBytes));
  // The first read fixed the table's form as XML. Binary bytes that are valid in themselves are
  // then refused, and the entry from the first read is gone as well.
  EXPECT_FALSE(ReadBytes(table, binaryBytes));
  EXPECT_EQ(table.GetReadStatus(), RecordDB::ReadStatus::kWrongForm);
  EXPECT_EQ(table.GetCount(), 0u);
}

// Every damaged input must load nothing, report the damage and not crash.
TEST(RecordDBFileTest, DamagedInputsLoadNothing) {
  std::vector<std::pair<std::string, std::string>> damaged;
  for (const FormCase& form : kForms) {
    RecordDB table;
    FillEveryType(table);
    table.SetFormat(form.format);
    table.SetEnciphered(form.enciphered);
    const std::string bytes = Serialized(table);
    // XML stays well-formed once its closing tag is complete.
    const size_t wholeFrom = form.format == RecordDB::FormatXml ? bytes.rfind("</root>") + 7 : bytes.size();
    // Length 0 is left out because an empty stream counts as missing and has its own test. Cuts
    // stop before wholeFrom, as a document with its closing tag complete would load.
    for (size_t length = 1; length < wholeFrom; ++length) {
      damaged.emplace_back(std::string(form.why) + " cut at " + std::to_string(length), bytes.substr(0, length));
    }
    if (form.format == RecordDB::FormatBinary) {
      // Offsets 5 and 8 are the first and last byte of the checksum in the plain form, and of the
      // length field in the enciphered form, where the flip at 8 adds 16777216. The other two
      // offsets fall in data the checksum has to cover.
      for (size_t offset : {size_t{5}, size_t{8}, bytes.size() / 2, bytes.size() - 1}) {
        std::string flipped = bytes;
        flipped[offset] = static_cast<char>(flipped[offset] ^ 0x01);
        damaged.emplace_back(std::string(form.why) + " byte flipped at " + std::to_string(offset), flipped);
      }
      std::string wrongMark = bytes;
      wrongMark[0] = 'E';
      damaged.emplace_back(std::string(form.why) + " wrong first byte falls back to bad XML", wrongMark);
    }
  }
  damaged.emplace_back("not xml", "<root><record id=\"a\" type=\"3\" value=\"1\"></root>");
  damaged.emplace_back("no root", "<?xml version=\"1.0\"?><other/>");
  // The first record is valid, so this case also shows that records read before the damage do not
  // stay in the table.
  damaged.emplace_back("bad base64", "<root><record id=\"a\" type=\"3\" value=\"1\"/><record id=\"b\" type=\"7\">A*==</record></root>");
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "<record id=\"n\" type=\"8\">";
  for (int i = 0; i < 200; ++i) deep += "</record>";
  damaged.emplace_back("xml nested too deep", "<root>" + deep + "</root>");
  std::string deepBlock;
  // Each level adds 12 bytes, a count of 1 and the eight bytes of a table record, and 200 levels
  // go well past the limit of 64.
  for (int i = 0; i < 200; ++i) deepBlock += U32Bytes(1) + Record("n", RecordDB::kTypeTable, "").substr(0, 8);
  deepBlock += U32Bytes(0);
  damaged.emplace_back("binary nested too deep", BinaryFile(deepBlock));
  // The second record announces 1000 bytes where two follow. The valid record before it must not
  // survive the failed read.
  damaged.emplace_back("blob longer than the data",
                       BinaryFile(U32Bytes(2) + Record("a", RecordDB::kTypeInt32, U32Bytes(1)) +
                                  std::string("\x01\0b\x07", 4) + U32Bytes(1000) + "xy"));
  damaged.emplace_back("count beyond the records", BinaryFile(U32Bytes(0xFFFFFFFF)));
  // The length field announces 4096 bytes, but only 20 follow it: the plain length and 16 bytes of
  // cipher text.
  damaged.emplace_back("enciphered length beyond the stream",
                       std::string("\xED\x01\0\0\0", 5) + U32Bytes(0x1000) + U32Bytes(8) + std::string(16, 'a'));
  // Here the length field is right, 4 + 16 = 20, so the reader cannot stop there and has to judge
  // the plain length of 33554433 itself.
  damaged.emplace_back("enciphered plain length beyond the limit",
                       std::string("\xED\x01\0\0\0", 5) + U32Bytes(20) + U32Bytes(0x2000001) + std::string(16, 'a'));

  for (const auto& [why, bytes] : damaged) {
    RecordDB table;
    // The entry put in beforehand shows that a failed read empties the table instead of leaving
    // its former content.
    table.Set("left over", Value::MakeInt(1));
    EXPECT_FALSE(ReadBytes(table, bytes)) << why;
    EXPECT_EQ(table.GetCount(), 0u) << why;
    EXPECT_NE(table.GetReadStatus(), RecordDB::ReadStatus::kOk) << why;
    // Neither Set nor a failed read gives the table a form, so it can still take a file of either
    // form afterwards.
    EXPECT_EQ(table.GetFormat(), RecordDB::FormatUnknown) << why << ": the table's form is unchanged";
  }
}

TEST(RecordDBFileTest, EmptyStreamIsMissing) {
  RecordDB table;
  EXPECT_FALSE(ReadBytes(table, ""));
  // An empty stream has a status of its own, so a caller can tell a table that was never saved
  // from a damaged one.
  EXPECT_EQ(table.GetReadStatus(), RecordDB::ReadStatus::kMissing);
}

TEST(RecordDBFileTest, OverlongStringIsRefusedInBinaryAndKeptInXml) {
  RecordDB table;
  table.Set("long", Value::MakeString(std::string(70000, 'x')));
  std::string bytes;
  EXPECT_FALSE(table.Serialize(bytes));
  table.SetFormat(RecordDB::FormatXml);
  // The refusal depends on the form, not on the table: the same entry is written once the form is
  // XML. The string used by the refused call is passed again, and the text must still read back.
  ASSERT_TRUE(table.Serialize(bytes));
  RecordDB read;
  ASSERT_TRUE(ReadBytes(read, bytes));
  EXPECT_EQ(read.Get("long").string.size(), 70000u);
}

TEST(RecordDBFileTest, TableHoldingItselfIsRefused) {
  RecordDB table;
  Value& nested = table.Set("self", Value::MakeTable());
  // The value copied here shares its table, so that table now contains itself. Serialize has to
  // come back with a failure instead of following the cycle.
  nested.GetTable()->Set("again", nested);  // a cycle through the shared pointer
  std::string bytes;
  EXPECT_FALSE(table.Serialize(bytes));
  nested.GetTable()->Remove("again");  // break the cycle so the tables are freed
}

// ---- Key paths and the nesting limit

// A key of that many parts, "a/a/.../a".
std::string KeyOfParts(size_t parts) {
  // The last part names the value and each part before it a table, so 65 parts put a value 64
  // tables down. The text has 2 * parts - 1 characters, which makes 32768 parts exactly 65535.
  std::string key = "a";
  for (size_t i = 1; i < parts; ++i) key += "/a";
  return key;
}

// A binary file whose one record sits below that many nested tables, under a key of that many parts.
std::string BinaryKeyFile(size_t nestedAbove, size_t parts, uint8_t type) {
  // A table's payload is a records block of its own, and a count of 0 is the shortest one.
  const std::string payload = type == RecordDB::kTypeTable ? U32Bytes(0) : U32Bytes(7);
  std::string block = U32Bytes(1) + Record(KeyOfParts(parts), type, payload);
  // Wraps from the inside out, so each turn places the block so far one table deeper.
  for (size_t i = 0; i < nestedAbove; ++i) block = U32Bytes(1) + Record("n", RecordDB::kTypeTable, block);
  return BinaryFile(block);
}

std::string XmlKeyFile(size_t nestedAbove, size_t parts, uint8_t type) {
  std::string record = "<record id=\"" + KeyOfParts(parts) + "\" type=\"" + std::to_string(type) + "\" value=\"7\"/>";
  for (size_t i = 0; i < nestedAbove; ++i) record = "<record id=\"n\" type=\"8\">" + record + "</record>";
  return "<root>" + record + "</root>";
}

// Tables nest at most 64 deep below the root, counting the tables a key path walks through: a
// file within the limit loads and saves again, one past it is damaged and loads nothing (and
// a key of tens of thousands of parts neither overflows the stack nor loads).
TEST(RecordDBFileTest, KeyPathsCountTowardsTheNestingLimit) {
  struct Case {
    const char* why;
    size_t nestedAbove;
    size_t parts;
    uint8_t type;
    bool loads;
  };
  // The depth of a plain value is nestedAbove + parts - 1, so 10 and 55 give 64 and load, while 10
  // and 56 give 65 and fail. A table value counts as one level itself, so its depth is nestedAbove
  // + parts.
  const Case cases[] = {
      {"value at depth 64 through its key", 0, 65, RecordDB::kTypeInt32, true},
      {"value at depth 65 through its key", 0, 66, RecordDB::kTypeInt32, false},
      {"table value at depth 64", 0, 64, RecordDB::kTypeTable, true},
      {"table value at depth 65", 0, 65, RecordDB::kTypeTable, false},
      {"key inside nested tables reaching 64", 10, 55, RecordDB::kTypeInt32, true},
      {"key inside nested tables reaching 65", 10, 56, RecordDB::kTypeInt32, false},
      {"2,000-part key", 0, 2000, RecordDB::kTypeInt32, false},
      {"32,768-part key, the longest the binary form holds", 0, 32768, RecordDB::kTypeInt32, false},
  };
  for (const Case& c : cases) {
    for (const bool xml : {false, true}) {
      const std::string why = std::string(c.why) + (xml ? " (xml)" : " (binary)");
      const std::string bytes = xml ? XmlKeyFile(c.nestedAbove, c.parts, c.type)
                                    : BinaryKeyFile(c.nestedAbove, c.parts, c.type);
      RecordDB table;
      EXPECT_EQ(ReadBytes(table, bytes), c.loads) << why;
      if (!c.loads) {
        EXPECT_EQ(table.GetReadStatus(), RecordDB::ReadStatus::kDamaged) << why;
        EXPECT_EQ(table.GetCount(), 0u) << why;
        continue;
      }
      std::string saved;
      ASSERT_TRUE(table.Serialize(saved)) << why << ": what loads can be saved again";
      RecordDB again;
      ASSERT_TRUE(ReadBytes(again, saved)) << why;
      ExpectSameTables(table, again, why);
    }
  }
  // Keys far longer than the binary form's in XML.
  for (const size_t parts : {size_t{50000}, size_t{200000}}) {
    RecordDB table;
    // 50000 parts make a key of 99999 characters, more than the 16-bit key length can express, so
    // only XML can carry it.
    EXPECT_FALSE(ReadBytes(table, XmlKeyFile(0, parts, RecordDB::kTypeInt32))) << parts;
    EXPECT_EQ(table.GetReadStatus(), RecordDB::ReadStatus::kDamaged) << parts;
  }
}

// ---- Files

TEST(RecordDBFileTest, SaveAndLoadFileLowerCasesTheFileName) {
  TempFolder folder;
  RecordDB table(kovo::String("debugSettings"));
  table.SetBasePath(kovo::String(folder.Path().c_str()));
  table.Set("Debug: Enabled", Value::MakeBool(true));
  ASSERT_TRUE(table.SaveFile());
  // The file is looked up under its lower-case name, which is why the differently spelled names
  // below reach the same file.
  EXPECT_FALSE(ReadWholeFile(folder.File("debugsettings")).empty());

  RecordDB loaded(kovo::String("DEBUGSETTINGS"));
  loaded.SetBasePath(kovo::String(folder.Path().c_str()));
  ASSERT_TRUE(loaded.LoadFile());
  EXPECT_TRUE(loaded.Get("debug: enabled").GetBool());

  RecordDB byName;
  byName.SetBasePath(kovo::String(folder.Path().c_str()));
  ASSERT_TRUE(byName.LoadFile(kovo::String("DebugSettings")));
  EXPECT_EQ(byName.GetCount(), 1u);

  RecordDB missing(kovo::String("none"));
  missing.SetBasePath(kovo::String(folder.Path().c_str()));
  EXPECT_FALSE(missing.LoadFile());
  EXPECT_EQ(missing.GetReadStatus(), RecordDB::ReadStatus::kMissing);
}

TEST(RecordDBFileTest, AFileOverTheLargestTableIsRefusedBeforeItIsRead) {
  TempFolder folder;
  RecordDB table(kovo::String("settings"));
  table.SetBasePath(kovo::String(folder.Path().c_str()));
  // XML allows blanks after the root element, so the file can be padded to an exact size without
  // changing the table in it.
  table.SetFormat(RecordDB::FormatXml);
  table.Set("MusicVolume", Value::MakeFloat(0.5f));
  ASSERT_TRUE(table.SaveFile());
  const std::string path = folder.File("settings");
  const std::string saved = ReadWholeFile(path);
  struct SizeCase {
    const char* why;
    size_t bytes;
    bool loads;
  };
  // The same table, followed by blanks the XML form allows.
  const SizeCase cases[] = {
      {"the largest table file", RecordDB::kMaxFileBytes, true},
      {"one byte more", RecordDB::kMaxFileBytes + 1, false},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.why);
    // Opening with "wb" empties the file, so each case starts from the saved table and not from
    // the padding of the case before.
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(saved.data(), 1, saved.size(), file);
    const std::string blanks(c.bytes - saved.size(), ' ');
    std::fwrite(blanks.data(), 1, blanks.size(), file);
    std::fclose(file);
    RecordDB loaded(kovo::String("settings"));
    loaded.SetBasePath(kovo::String(folder.Path().c_str()));
    loaded.SetFormat(RecordDB::FormatXml);
    EXPECT_EQ(loaded.LoadFile(), c.loads);
    // An oversized file is reported as damaged, not as missing.
    EXPECT_EQ(loaded.GetReadStatus(), c.loads ? RecordDB::ReadStatus::kOk : RecordDB::ReadStatus::kDamaged);
    EXPECT_EQ(loaded.GetCount(), c.loads ? 1u : 0u);
  }
}

TEST(RecordDBFileTest, FailedSaveKeepsThePreviousFile) {
  TempFolder folder;
  RecordDB table(kovo::String("settings"));
  table.SetBasePath(kovo::String(folder.Path().c_str()));
  table.Set("MusicVolume", Value::MakeFloat(0.5f));
  ASSERT_TRUE(table.SaveFile());
  const std::string before = ReadWholeFile(folder.File("settings"));

  // This string is too long for the binary form, so the save fails while the table is being
  // serialized.
  table.Set("long", Value::MakeString(std::string(70000, 'x')));
  EXPECT_FALSE(table.SaveFile());
  EXPECT_EQ(ReadWholeFile(folder.File("settings")), before);

  RecordDB unwritable(kovo::String("x"));
  // The base path runs through the saved file as if it were a folder, so nothing can be created
  // there.
  unwritable.SetBasePath(kovo::String(folder.File("settings/inside").c_str()));  // under a file
  EXPECT_FALSE(unwritable.SaveFile());
}

TEST(RecordDBFileTest, DamagedFileLoadsNothing) {
  TempFolder folder;
  RecordDB table(kovo::String("profile"));
  table.SetBasePath(kovo::String(folder.Path().c_str()));
  table.Set("coins", Value::MakeInt(100));
  ASSERT_TRUE(table.SaveFile());
  std::string bytes = ReadWholeFile(folder.File("profile"));
  // Two bytes off the end are enough to fail the load. The table still holds coins in memory at
  // that point, and LoadFile has to clear it.
  bytes.resize(bytes.size() - 2);
  WriteWholeFile(folder.File("profile"), bytes);
  EXPECT_FALSE(table.LoadFile());
  EXPECT_EQ(table.GetReadStatus(), RecordDB::ReadStatus::kDamaged);
  EXPECT_EQ(table.GetCount(), 0u);
}

// A writer killed at any moment leaves the old or the new file, never neither nor a mix.
TEST(RecordDBFileTest, WriterKilledAtAnyPointLeavesOldOrNewFile) {
  TempFolder folder;
  const kovo::String base(folder.Path().c_str());
  constexpr uint32_t kBlobBytes = 256 * 1024;
  auto fill = [&](RecordDB& table, char generation) {
    const std::string blob(kBlobBytes, generation);
    // The same letter goes into the number and through the whole blob, so a file mixed from two
    // saves would contradict itself.
    table.Set("generation", Value::MakeInt(generation));
    table.Set("payload", Value::MakeBlob(blob.data(), kBlobBytes));
  };
  {
    // This save comes before the first fork, so a complete file exists even if a child is killed
    // before it has written anything.
    RecordDB first(kovo::String("profile"));
    first.SetBasePath(base);
    fill(first, 'A');
    ASSERT_TRUE(first.SaveFile());
  }

  // The fixed seed repeats the delays from run to run; the point at which the kill meets the
  // writer still varies.
  std::mt19937 random(12345);
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RecordDB writer(kovo::String("profile"));
      writer.SetBasePath(base);
      // The loop has no exit, so the child never returns into the test framework; only the signal
      // from the parent ends it.
      for (int i = 0;; ++i) {
        writer.Clear();
        fill(writer, i % 2 == 0 ? 'B' : 'A');
        writer.SaveFile();
      }
    }
    usleep(std::uniform_int_distribution<useconds_t>(0, 30000)(random));
    // SIGKILL cannot be caught, so the writer gets no chance to finish or tidy up.
    kill(child, SIGKILL);
    int status = 0;
    // Waiting makes sure the child is gone before the file is read, and no ended process stays
    // behind after the round.
    waitpid(child, &status, 0);

    RecordDB reader(kovo::String("profile"));
    reader.SetBasePath(base);
    ASSERT_TRUE(reader.LoadFile()) << "round " << round;
    const int generation = reader.Get("generation").GetInt();
    ASSERT_TRUE(generation == 'A' || generation == 'B') << "round " << round;
    const Value& payload = reader.Get("payload");
    ASSERT_EQ(payload.GetBlobSize(), kBlobBytes);
    // The last byte of the blob is the furthest from the number at its start; if both agree, the
    // payload's end belongs to the same save.
    EXPECT_EQ(payload.GetBlob()[kBlobBytes - 1], generation) << "round " << round;
  }
}

}  // namespace
