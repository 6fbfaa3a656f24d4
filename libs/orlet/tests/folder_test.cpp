/*
 * Loads levels whose top folder is put together child by child and checks the resulting tree: how
 * children are sorted by kind, how names are found, when groups and multilayers get their
 * entities, and which damaged folders are refused. The fixture loads one library with the class
 * Thing, and Load then wraps a folder in a document and reads it into the shared database. Group
 * and multilayer members are stored as names and become entities in the init pass, so those tests
 * must run InitStep after loading.
 */
#include <gtest/gtest.h>

#include "libs/orlet/tests/orlet_test_support.h"

namespace {

using namespace orlet;
using namespace orlet::test;

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LibraryFileWriter lib;
    StandardTypes(lib).AddClass("Thing", 0, {{"n", kTInt32}});
    ASSERT_TRUE(LoadLibraryBytes(database, lib.Bytes(), &factory));
  }
  // Returns the loader's result instead of asserting, so a test can expect a failure. The bytes
  // are kept in a member and last until the next Load replaces them.
  bool Load(const FolderWriter& top) {
    bytes = DocumentWriter("Level", top).Bytes();
    return LoadLevelBytes(database, bytes, &factory);
  }
  // Needs a successful Load first: after a failed one the level root is null.
  Folder& Top() { return database.GetLevelRoot()->GetFolder(); }
  // Writes exactly one integer to match the single parameter of class Thing; a record with another
  // count is rejected.
  static EntityWriter Thing(const char* name) { return EntityWriter(name).Param(ParamWriter().Int32(1)); }

  Database database;
  RecordingFactory factory;
  std::string bytes;
};

// Each kind of child has its own array and its own indices. "b" is the third child in the file but
// entity 1, because the folder between the two entities is counted apart. An index past the end
// gives null.
TEST_F(FolderTest, ChildrenInAnyOrderFillTheirArrays) {
  ASSERT_TRUE(Load(FolderWriter("Top")
                       .AddEntity("Thing", Thing("a"))
                       .AddFolder(FolderWriter("Sub").AddEntity("Thing", Thing("inner")))
                       .AddEntity("Thing", Thing("b"))));
  EXPECT_EQ(Top().GetFolderCount(), 1u);
  ASSERT_EQ(Top().GetEntityCount(), 2u);
  EXPECT_EQ(Top().GetEntity(1)->GetName(), "b");
  EXPECT_EQ(Top().GetEntity(2), nullptr);
  EXPECT_EQ(Top().FindFolder("SUB")->FindEntity("inner")->GetName(), "inner");
  EXPECT_EQ(Top().GetFolder(1), nullptr);
  EXPECT_EQ(Top().GetGroup(0), nullptr);
  EXPECT_EQ(Top().GetMovie(0), nullptr);
  EXPECT_EQ(Top().GetMultilayer(0), nullptr);
}

// Two of the four records yield no entity, and the array closes up instead of keeping empty slots:
// "named" comes third in the file but has index 0. An empty name is a real search key that finds
// the unnamed entity.
TEST_F(FolderTest, MissingClassIsSkippedBySizeAndEmptyNameFindsTheUnnamed) {
  ASSERT_TRUE(Load(FolderWriter("Top")
                       .AddEntityRecord("Nobody", Thing("lost").Bytes())
                       .AddEntity("Refused", Thing("refused"))
                       .AddEntity("Thing", Thing("named"))
                       .AddEntity("Thing", Thing(""))));
  ASSERT_EQ(Top().GetEntityCount(), 2u) << "the array holds only created entities";
  EXPECT_EQ(Top().GetEntity(0)->GetName(), "named");
  EXPECT_EQ(Top().FindEntity(kovo::String()), Top().GetEntity(1));
}

TEST_F(FolderTest, LargeFoldersFindTheFirstOfANameAsSmallOnesDo) {
  for (int count : {10, 100}) {
    FolderWriter top("Top");
    // Even positions are unnamed, odd multiples of 3 are "dup" and the rest "other". So the first
    // unnamed entity is 0 and the first "dup" is 3, with more of both behind them (2 and 9) that
    // must not be returned.
    for (int i = 0; i < count; ++i) top.AddEntity("Thing", Thing(i % 2 == 0 ? "" : (i % 3 == 0 ? "dup" : "other")));
    ASSERT_TRUE(Load(top));
    EXPECT_EQ(Top().FindEntity("DUP"), Top().GetEntity(3)) << count;
    EXPECT_EQ(Top().FindEntity(kovo::String()), Top().GetEntity(0)) << count;
    EXPECT_EQ(Top().FindEntity("none"), nullptr) << count;
  }
}

// Members may be plain names or absolute paths that start with the level's name, as "/Level/C"
// does.
TEST_F(FolderTest, GroupsAndMultilayersResolveInTheInitPass) {
  ASSERT_TRUE(Load(FolderWriter("Top")
                       .AddEntity("Thing", Thing("A"))
                       .AddEntity("Thing", Thing("C"))
                       .AddGroup("G", {"A", "nobody", "/Level/C"})
                       .AddMultilayer(MultilayerRecord("Zones", {"A", "C"}, {"C", "A", "missing"},
                                                       {{1, 2, 3}, {4, 5, 6}}))));
  Group* group = database.FindGroupByName("g");
  Multilayer* layers = database.GetMultilayerAt(0);
  ASSERT_NE(group, nullptr);
  ASSERT_NE(layers, nullptr);
  EXPECT_EQ(group->GetEntityCount(), 0u) << "not resolved before the init pass";
  uint32_t cursor = 0;
  EXPECT_TRUE(database.InitStep(cursor, 0));
  // The cursor belongs to the caller; setting it back to 0 makes the second call run the pass from
  // the start.
  cursor = 0;
  EXPECT_TRUE(database.InitStep(cursor, 0)) << "running again does not duplicate members";
  DataEntity* a = database.FindEntityByName("A");
  DataEntity* c = database.FindEntityByName("C");
  ASSERT_EQ(group->GetEntityCount(), 3u);
  EXPECT_EQ(group->GetEntity(0), a);
  // A name that finds nothing keeps its slot as null, so the members behind it keep their index.
  EXPECT_EQ(group->GetEntity(1), nullptr);
  EXPECT_EQ(group->GetEntity(2), c);
  // Values are stored layer after layer. With 3 entries per layer, layer 1 and entry 2 give 1 * 3
  // + 2 = 5, the sixth value.
  EXPECT_EQ(layers->GetValue(1, 2), 6u) << "the sixth value";
  EXPECT_EQ(layers->GetValue(0, 1), 2u);
  EXPECT_EQ(layers->GetValue(2, 0), 0u) << "layer out of range";
  EXPECT_EQ(layers->GetValue(0, 3), 0u) << "entry out of range";
  EXPECT_EQ(layers->FindLayerById(c->GetId()), 1);
  EXPECT_EQ(layers->FindLayerById(999999), -1);
  EXPECT_EQ(layers->GetEntry(2), nullptr);
  EXPECT_EQ(layers->GetLayer(0), a);
  EXPECT_TRUE(layers->GetLayerValue(0, 0));
}

// For an unknown tag the reader takes the tag and nothing more, then goes on with the next child.
// "z" uses up one announced entity and "?" one announced sub-folder, though neither brings any
// content.
TEST_F(FolderTest, AChildOfAnUnknownTagIsOnlyItsTagAndStillCounts) {
  ASSERT_TRUE(Load(FolderWriter("Top")
                       .AddEntity("Thing", Thing("a"))
                       .AddRaw(FolderWriter::kEntity, "z")
                       .AddRaw(FolderWriter::kFolder, "?")
                       .AddEntity("Thing", Thing("b"))));
  ASSERT_EQ(Top().GetEntityCount(), 2u) << "the entities on both sides are read";
  EXPECT_EQ(Top().GetEntity(1)->GetName(), "b");
  EXPECT_EQ(Top().GetFolderCount(), 1u) << "the announced sub-folder stays empty";
  EXPECT_EQ(Top().GetFolder(0)->GetEntityCount(), 0u);
}

TEST_F(FolderTest, MalformedFoldersAreRejected) {
  std::string deep = FolderWriter("leaf").Bytes();
  // Built from the inside out: each pass puts the record so far into a new folder as a raw child,
  // with its tag "f" in front.
  for (int i = 0; i < 100; ++i) deep = FolderWriter("f").AddRaw(FolderWriter::kFolder, "f" + deep).Bytes();
  // Load takes a FolderWriter and the nested folders are already bytes, so the document around
  // them is written by hand.
  std::string deepRecord = ByteWriter().U32(0).Str("Level").U8(0).Raw(deep).Bytes();
  struct Case {
    const char* why;
    FolderWriter folder;
  };
  // A count in the file has to be held against the data that is there. The multilayer names 1000
  // layers and 1000 entries, which calls for 1,000,000 values, and none are written.
  const Case cases[] = {
      {"two entity children, count 1", FolderWriter("T").AddEntity("Thing", Thing("a")).AddEntity("Thing", Thing("b")).Counts({0, 1, 1})},
      {"counts beyond the bytes left", FolderWriter("T").Counts({0, 9000})},
      {"group count beyond the bytes left",
       FolderWriter("T").AddRaw(FolderWriter::kGroup, "g" + ByteWriter().Str("G").U32(100000).Bytes())},
      {"multilayer values beyond the bytes left",
       FolderWriter("T").AddMultilayer(MultilayerRecord("M", std::vector<std::string>(1000), std::vector<std::string>(1000), {}))},
      {"entity size beyond the data", FolderWriter("T").AddEntityRecord("Thing", Thing("a").Bytes(), 100000)},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Load(c.folder)) << c.why;
    // A failed load leaves nothing behind, not even the well-formed entity "a" of the first case.
    EXPECT_EQ(database.GetLevelRoot(), nullptr) << c.why;
    EXPECT_EQ(database.GetEntityCount(), 0u) << c.why;
  }
  EXPECT_FALSE(LoadLevelBytes(database, deepRecord, &factory)) << "folders nested 100 deep";
}

TEST_F(FolderTest, MultilayerLayerTimesEntryOverflowIsRejected) {
  // L x N of 2^16 x 2^16 values in a tiny file: the product is checked in 64 bits.
  std::string record = ByteWriter().Str("M").U32(0x10000).Bytes();
  for (int i = 0; i < 0x10000; ++i) record += ByteWriter().Str("").Bytes();
  record += ByteWriter().U32(0x10000).Bytes();
  for (int i = 0; i < 0x10000; ++i) record += ByteWriter().Str("").Bytes();
  EXPECT_FALSE(Load(FolderWriter("T").AddMultilayer(record)));
}

}  // namespace
