/*
 * Exercises a table in memory: setting, getting and removing values by slash-separated key paths,
 * with nested tables created on the way. Refusals are not reported by exceptions; Set, Get and
 * GetOrCreate return the empty value, and the tests check for it with IsNone. The later tests
 * cover how table values are shared between copies, how deep a key may nest, and how tables are
 * freed.
 */
#include "libs/orlet/record_db.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using orlet::RecordDB;
using Value = RecordDB::Value;

TEST(RecordDBTest, TwoPartPathCreatesNestedTableThatAScalarCannotReplace) {
  RecordDB table;
  EXPECT_EQ(table.Set("outer/inner", Value::MakeInt(5)).GetInt(), 5);
  ASSERT_EQ(table.Get("outer").type, RecordDB::kTypeTable);
  EXPECT_EQ(table.Get("outer").GetTable()->GetCount(), 1u);

  // Putting a number here would discard the nested table, so the call is refused and inner stays
  // reachable.
  EXPECT_TRUE(table.Set("outer", Value::MakeInt(1)).IsNone()) << "a key never changes its type";
  EXPECT_EQ(table.Get("outer/inner").GetInt(), 5);
  EXPECT_TRUE(table.Set("outer/inner/deeper", Value::MakeInt(1)).IsNone()) << "inner is not a table";
}

TEST(RecordDBTest, TypeOfAKeyIsFixedUntilRemoved) {
  RecordDB table;
  table.Set("k", Value::MakeInt(7));
  EXPECT_TRUE(table.Set("k", Value::MakeFloat(1.5f)).IsNone());
  EXPECT_EQ(table.Get("k").GetInt(), 7);
  EXPECT_EQ(table.Set("k", Value::MakeInt(8)).GetInt(), 8) << "same type overwrites";
  // Removing the key also forgets its type, which is why a float is accepted afterwards.
  EXPECT_TRUE(table.Remove("k"));
  EXPECT_FALSE(table.Remove("k"));
  EXPECT_EQ(table.Set("k", Value::MakeFloat(1.5f)).GetFloat(), 1.5f);
}

TEST(RecordDBTest, KeysIgnoreCaseAndKeepFirstSpelling) {
  RecordDB table;
  table.Set("MusicVolume", Value::MakeFloat(0.5f));
  table.Set("MUSICVOLUME", Value::MakeFloat(0.25f));
  EXPECT_EQ(table.GetCount(), 1u);
  EXPECT_EQ(table.Get("musicvolume").GetFloat(), 0.25f);
  // The second Set replaces the value only; the stored key keeps the spelling of the first.
  EXPECT_EQ(std::string(table.begin()->first.View()), "MusicVolume");
}

TEST(RecordDBTest, EmptyPathAndMissingKeysGiveTheEmptyValue) {
  RecordDB table;
  table.Set("a", Value::MakeBool(true));
  EXPECT_EQ(table.Get("").type, RecordDB::kTypeNone);
  // A path of just a slash has no parts and so names nothing, while "/a" below finds the same
  // entry as "a".
  EXPECT_EQ(table.Get("/").type, RecordDB::kTypeNone);
  EXPECT_TRUE(table.Get("missing").IsNone());
  EXPECT_TRUE(table.Get("a/b").IsNone()) << "a is not a table";
  EXPECT_FALSE(table.Has("a/b"));
  EXPECT_TRUE(table.Has("/a")) << "the rooted flag plays no part";
  EXPECT_TRUE(table.Set("", Value::MakeBool(true)).IsNone());
  EXPECT_FALSE(table.Remove(""));
}

TEST(RecordDBTest, TypedGettersFallBackToDefaults) {
  RecordDB table;
  table.Set("i", Value::MakeInt(-3));
  table.Set("u", Value::MakeUInt(0xFFFFFFF0u));
  table.Set("s", Value::MakeString("text"));
  EXPECT_EQ(table.Get("i").GetInt(9), -3);
  EXPECT_EQ(table.Get("u").GetUInt(), 0xFFFFFFF0u);
  // A getter does not convert between types: asking an int entry for a float gives the default
  // 2.0, not -3.0, and the 64-bit getter does not widen it either.
  EXPECT_EQ(table.Get("i").GetFloat(2.0f), 2.0f);
  EXPECT_EQ(table.Get("i").GetInt64(11), 11);
  EXPECT_TRUE(table.Get("s").GetBool(true));
  EXPECT_EQ(std::string(table.Get("s").GetString().View()), "text");
  EXPECT_EQ(std::string(table.Get("i").GetString("none").View()), "none");
}

TEST(RecordDBTest, BlobOfNoBytesIsNull) {
  const Value empty = Value::MakeBlob(nullptr, 0);
  EXPECT_EQ(empty.GetBlob(), nullptr);
  const uint8_t bytes[] = {1, 2, 3};
  const Value blob = Value::MakeBlob(bytes, 3);
  ASSERT_NE(blob.GetBlob(), nullptr);
  EXPECT_EQ(blob.GetBlobSize(), 3u);
  const Value copy = blob;
  EXPECT_NE(copy.GetBlob(), blob.GetBlob()) << "copies own their bytes";
  EXPECT_EQ(copy.GetBlob()[2], 3);
}

TEST(RecordDBTest, CopiedTableValueSharesTheNestedTable) {
  Value first = Value::MakeTable();
  // Copying a table value shares the table, unlike a blob, whose bytes are duplicated. A change
  // through either copy shows in both.
  Value copy = first;
  copy.GetTable()->Set("seen", Value::MakeInt(1));
  EXPECT_EQ(first.GetTable()->Get("seen").GetInt(), 1);

  RecordDB table;
  table.Set("shared", first);
  table.Remove("shared");
  EXPECT_EQ(copy.GetTable()->Get("seen").GetInt(), 1) << "a removed table lives while shared";
}

TEST(RecordDBTest, GetOrCreateKeepsExistingAndCreatesNested) {
  RecordDB table;
  table.Set("x", Value::MakeInt(1));
  // The type of an existing entry is not compared with the default's: the int comes back although
  // a float was offered.
  EXPECT_EQ(table.GetOrCreate("x", Value::MakeFloat(2.0f)).type, RecordDB::kTypeInt32);
  EXPECT_EQ(table.GetOrCreate("a/b/c", Value::MakeInt(3)).GetInt(), 3);
  EXPECT_EQ(table.Get("a/b/c").GetInt(), 3);
  EXPECT_EQ(table.GetOrCreate("a/b/d", Value::MakeInt(4)).GetInt(), 4);
  // The second call finds a and a/b in place and adds to them, so c and d end up in one table.
  EXPECT_EQ(table.Get("a/b").GetTable()->GetCount(), 2u);
  EXPECT_TRUE(table.GetOrCreate("x/y", Value::MakeInt(0)).IsNone());
}

TEST(RecordDBTest, RemoveWalksNestedTables) {
  RecordDB table;
  table.Set("a/b", Value::MakeInt(1));
  table.Set("a/c", Value::MakeInt(2));
  EXPECT_TRUE(table.Remove("A/B"));
  EXPECT_FALSE(table.Has("a/b"));
  EXPECT_TRUE(table.Has("a/c"));
  EXPECT_FALSE(table.Remove("missing/c"));
}

TEST(RecordDBTest, BasePathEndsInOneSlash) {
  RecordDB table(kovo::String("name"));
  // Trailing slashes shrink to one, and "rel" below gains the one it lacks, so the file name can
  // simply be appended.
  table.SetBasePath("/some/folder///");
  EXPECT_EQ(std::string(table.GetBasePath().View()), "/some/folder/");
  table.SetBasePath("rel");
  EXPECT_EQ(std::string(table.GetFilePath().View()), "rel/name");
  table.SetBasePath("/");
  EXPECT_EQ(std::string(table.GetBasePath().View()), "/");
}

}  // namespace

namespace {

std::string KeyOfParts(size_t parts) {
  std::string key = "a";
  for (size_t i = 1; i < parts; ++i) key += "/a";
  return key;
}

// A key stores only while its tables (and a table value) nest at most 64 below the table; a key
// of 200,000 parts is refused without walking it.
TEST(RecordDBTest, KeyPathsHoldTheNestingLimit) {
  struct Case {
    const char* why;
    size_t parts;
    Value value;
    bool stored;
  };
  // With 65 parts, 64 name tables and the last names the value, which is just within the limit. A
  // table value is a level itself and so gets one part fewer.
  const Case cases[] = {
      {"value 64 tables down", 65, Value::MakeInt(3), true},
      {"value 65 tables down", 66, Value::MakeInt(3), false},
      {"table value 64 down", 64, Value::MakeTable(), true},
      {"table value 65 down", 65, Value::MakeTable(), false},
      {"200,000 parts", 200000, Value::MakeInt(3), false},
  };
  for (const Case& c : cases) {
    RecordDB table;
    const kovo::String key(std::string_view(KeyOfParts(c.parts)));
    EXPECT_EQ(!table.Set(key, c.value).IsNone(), c.stored) << c.why;
    EXPECT_EQ(table.Has(key), c.stored) << c.why;
    // The depth has to be checked before the walk creates anything; otherwise a refused key would
    // leave its first table behind.
    EXPECT_EQ(table.GetCount(), c.stored ? 1u : 0u) << c.why << ": a refused key creates no tables";
    EXPECT_EQ(!table.GetOrCreate(key, c.value).IsNone(), c.stored) << c.why;
    if (c.stored) {
      std::string bytes;
      EXPECT_TRUE(table.Serialize(bytes)) << c.why << ": what a key stores can be saved";
    }
  }
}

// A chain of nested tables far deeper than any file may hold is freed without recursing.
TEST(RecordDBTest, DeepChainOfTablesIsFreed) {
  auto root = std::make_unique<RecordDB>();
  RecordDB* table = root.get();
  // Each call has a one-part key on the innermost table, and the limit counts from the table it is
  // called on, so the chain can grow far past 64.
  for (int i = 0; i < 200000; ++i) table = table->Set("k", Value::MakeTable()).GetTable();
  ASSERT_NE(table, nullptr);
  // Freeing each table from within its holder's destructor would need a stack frame for each of
  // the 200000 levels and could exhaust the stack.
  root.reset();
}

// A nested table still shared elsewhere outlives the table that held it.
TEST(RecordDBTest, SharedNestedTableOutlivesItsHolder) {
  Value kept;
  {
    RecordDB table;
    table.Set("a/b/c", Value::MakeInt(4));
    // The copy shares ownership of the table at a/b. When the outer table goes, its clean-up must
    // leave a table that is still in use with its entries intact.
    kept = table.Get("a/b");
  }
  ASSERT_NE(kept.GetTable(), nullptr);
  EXPECT_EQ(kept.GetTable()->Get("c").GetInt(), 4);
}

}  // namespace
