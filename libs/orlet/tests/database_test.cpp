/*
 * Checks the registry by itself, then a whole database fed with files that writer classes build in
 * memory. The registry tests use plain Named objects and sizes on both sides of the index
 * threshold. The database tests share a fixture that loads one library with two entities; tests
 * then put levels or further libraries on top and look at what can be found, counted and started.
 * The library has to come first, because level entities name classes that it defines. The budget
 * test swaps in a clock that moves with each reading, which makes its timing exact.
 */
#include <gtest/gtest.h>

#include "libs/orlet/tests/orlet_test_support.h"

namespace {

using namespace orlet;
using namespace orlet::test;

// Names a registry entry, for the registry tests.
struct Named {
  kovo::String name;
  int32_t id;
  const kovo::String& GetName() const { return name; }
  int32_t GetId() const { return id; }
};

TEST(RegistryTest, DuplicateNamesFindTheEarliestStillRegisteredAtEverySize) {
  // The sizes cross the threshold of 64 in both directions. From 63, the late duplicate makes 64
  // and the next lookup builds the name index; removing one object returns to scanning. From 64,
  // the index exists at once, and the removals go through 64 down to 62, where scanning takes
  // over. At 200 the index answers throughout.
  for (uint32_t size : {63u, 64u, 65u, 200u}) {
    // Sized once and not grown afterwards, since the registry keeps pointers into this vector.
    std::vector<Named> objects(size);
    Registry<Named> registry;
    for (uint32_t i = 0; i < size; ++i) {
      // Indexes 0, 3, 6, 9 and so on share the name "dup"; the others are unique. Ids are index +
      // 1 because id 0 is never found.
      objects[i] = {kovo::String(i % 3 == 0 ? "dup" : kovo::String::Format("n%u", i).c_str()),
                    static_cast<int32_t>(i + 1)};
      registry.Register(&objects[i], 3);
    }
    const Named* first = &objects[0];
    // The different case is deliberate: names must match regardless of case in the scan and in the
    // hash index alike.
    EXPECT_EQ(registry.FindByName("DUP"), first) << size << " entries";
    Named late{"dup", 100000};
    registry.Register(&late, 3);
    EXPECT_EQ(registry.FindByName("dup"), first) << size << ": a later duplicate does not win";
    registry.Unregister(&objects[0]);
    EXPECT_EQ(registry.FindByName("dup"), &objects[3]) << size << ": the next earliest takes over";
    // Removes two duplicates in one call, so the name must skip both and pass to index 9, not to
    // an object leaving in the same pass.
    registry.Unregister(std::vector<Named*>{&objects[3], &objects[6]});
    EXPECT_EQ(registry.FindByName("dup"), &objects[9]) << size;
    EXPECT_EQ(registry.FindById(2), &objects[1]) << size;
    EXPECT_EQ(registry.FindById(1), nullptr) << size << ": removed";
    EXPECT_EQ(registry.FindById(0), nullptr);
    EXPECT_EQ(registry.FindByName(kovo::String()), nullptr);
    // The order of the others is kept.
    EXPECT_EQ(registry.GetAt(0), &objects[1]) << size;
  }
}

TEST(RegistryTest, ByIdOnlyEntriesAreNotFoundByName) {
  for (uint32_t size : {10u, 100u}) {
    std::vector<Named> objects(size);
    Registry<Named> registry;
    for (uint32_t i = 0; i < size; ++i) {
      objects[i] = {kovo::String::Format("o%u", i), static_cast<int32_t>(i + 1)};
      // Flag 1 is kById alone and 3 adds kByName. Object 5, with id 6, is thus the one entry a
      // name must not find, by scan at 10 entries and by index at 100.
      registry.Register(&objects[i], i == 5 ? 1 : 3);
    }
    EXPECT_EQ(registry.FindByName("o5"), nullptr) << size;
    EXPECT_EQ(registry.FindById(6), &objects[5]) << size;
  }
}

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LibraryFileWriter lib;
    StandardTypes(lib)
        .AddClass("Thing", 0, {{"n", kTInt32}})
        .AddClass("Plain", 1, {})
        .AddClass("Holder", 0, {{"items", kTEntity}});
    // The document and its top folder have different names, so a test can tell which of the two a
    // lookup uses. The entity called "Level" shares its name with the default level document.
    // Together with "lamp" it makes the two library entities that later counts rely on.
    lib.AddDocument(DocumentWriter("Shared", FolderWriter("SharedTop")
                                                 .AddFolder(FolderWriter("Lamps").AddEntity("Thing", Thing("lamp")))
                                                 .AddEntity("Thing", Thing("Level"))));
    libraryBytes = lib.Bytes();
    ASSERT_TRUE(LoadLibraryBytes(database, libraryBytes, &factory));
  }
  // Writes exactly one Int32, matching the single parameter "n" of the class Thing.
  static EntityWriter Thing(const char* name) { return EntityWriter(name).Param(ParamWriter().Int32(1)); }
  bool LoadLevel(const FolderWriter& top, const char* name = "Level") {
    levelBytes = DocumentWriter(name, top).Bytes();
    return LoadLevelBytes(database, levelBytes, &factory);
  }
  DataEntity* ByPath(const char* path) { return database.FindEntityByPath(Path(kovo::String(path))); }

  Database database;
  RecordingFactory factory;
  std::string libraryBytes;
  std::string levelBytes;
};

TEST_F(DatabaseTest, PathsNameDocumentsFoldersEntitiesAndParameters) {
  // Held entities are written as separate byte strings and embedded in the holder's parameter.
  // Plain declares no parameters, so its bytes carry none.
  const std::string plain = EntityWriter("plainChild").Bytes();
  const std::string rich = EntityWriter("richChild").Param(ParamWriter().Int32(2)).Bytes();
  ASSERT_TRUE(LoadLevel(FolderWriter("LevelTop")
                            .AddFolder(FolderWriter("Cars").AddEntity("Thing", Thing("car")).AddMovie(MovieWriter("Intro")))
                            .AddEntity("Holder", EntityWriter("box").Param(ParamWriter()
                                                                               .Labelled("p", element::Entity("Plain", plain))
                                                                               .Labelled("r", element::Entity("Thing", rich))))));
  DataEntity* car = database.FindEntityByName("car");
  DataEntity* box = database.FindEntityByName("box");
  // Fetched through the holder by position, in the order written, so the path results below are
  // compared with pointers that did not come from a path lookup.
  DataEntity* plainChild = box->FindParam("items")->GetEntity(0);
  DataEntity* richChild = box->FindParam("items")->GetEntity(1);
  struct Case {
    const char* why;
    const char* path;
    DataEntity* expected;
  };
  // A leading slash starts at a document name; without it the first part is looked up as an entity
  // name. Past the entity come a parameter and one of its elements, by position or by label:
  // "box/items/r" goes from box into items and picks the element labelled r.
  const Case cases[] = {
      {"relative name", "car", car},
      {"rooted through folders", "/Level/Cars/car", car},
      {"a rooted name matching level and library resolves in the level", "/level/box", box},
      {"library document by its document name", "/Shared/Lamps/lamp", database.FindEntityByName("lamp")},
      {"library by its top folder name is no document", "/SharedTop/Lamps/lamp", nullptr},
      {"rooted, then into parameters", "/Level/box/items/[0]", plainChild},
      {"relative, then into parameters", "box/items/r", richChild},
      {"missing folder part names an entity", "/Level/nothing/car", nullptr},
      {"empty path", "", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(ByPath(c.path), c.expected) << c.why;

  EXPECT_EQ(database.FindEntityByName("plainChild"), nullptr) << "a held data entity is found by id only";
  EXPECT_EQ(database.FindEntityById(plainChild->GetId()), plainChild);
  EXPECT_EQ(database.FindEntityById(richChild->GetId()), nullptr) << "a held Entity is not registered";
  EXPECT_EQ(database.FindFolderByName("LevelTop"), nullptr) << "the top folder is never registered";
  EXPECT_NE(database.FindFolderByName("cars"), nullptr);
  // FindLibrary goes by the top folder's name, whereas rooted paths go by the document's name.
  EXPECT_EQ(database.FindLibrary("SharedTop"), &database.GetLibrary(0)->GetFolder());
  EXPECT_EQ(database.FindLibrary("Shared"), nullptr);
  Movie* intro = database.FindMovieByName("intro");
  // A relative movie path is decided by its first part. A rooted one must name each folder on the
  // way, so leaving out Cars finds nothing.
  EXPECT_EQ(database.FindMovieByPath(Path(kovo::String("Intro/ignored"))), intro);
  EXPECT_EQ(database.FindMovieByPath(Path(kovo::String("/Level/Cars/Intro"))), intro);
  EXPECT_EQ(database.FindMovieByPath(Path(kovo::String("/Level/Intro"))), nullptr);
  EXPECT_TRUE(car->HasFlag(DataEntity::FlagInLibrary) == false);
  EXPECT_TRUE(database.FindEntityByName("lamp")->HasFlag(DataEntity::FlagInLibrary));
  // Init and Start visit the held data entity through the registry.
  InitAndStart(database);
  EXPECT_TRUE(plainChild->HasFlag(DataEntity::FlagStarted));
  EXPECT_TRUE(richChild->HasFlag(DataEntity::FlagStarted)) << "through its holder's start hook";
}

// Not reset between uses; only differences between readings matter.
int64_t g_fakeNow = 0;
int64_t FakeClock() { return g_fakeNow += 10; }  // every reading is 10 ms later

TEST_F(DatabaseTest, PassesStopAtTheirBudget) {
  // Ten entities of the same name on top of the library's two make a total of 12.
  FolderWriter top("T");
  for (int i = 0; i < 10; ++i) top.AddEntity("Thing", Thing("e"));
  ASSERT_TRUE(LoadLevel(top));
  const uint32_t total = database.GetEntityCount();
  database.SetTimeSource(FakeClock);
  uint32_t cursor = 0;
  // Elapsed time is 10, 20 and 30 ms after the first three entities. The check comes after an
  // entity is done, so the pass overshoots 25 and stops with the cursor at 3.
  EXPECT_FALSE(database.InitStep(cursor, 25)) << "10 ms per entity, 25 ms budget";
  EXPECT_EQ(cursor, 3u);
  while (!database.InitStep(cursor, 25)) {
  }
  EXPECT_EQ(cursor, total);
  EXPECT_TRUE(database.InitStep(cursor, 25)) << "done stays done";
  for (uint32_t i = 0; i < total; ++i) EXPECT_TRUE(database.GetEntityAt(i)->HasFlag(DataEntity::FlagInitialised));
  // The start pass walks the entities from the beginning, so the cursor that finished the init
  // pass must go back to 0.
  cursor = 0;
  EXPECT_FALSE(database.StartStep(cursor, 30));
  // After the third entity exactly 30 ms have passed. A strict "greater than" comparison would let
  // a fourth one through.
  EXPECT_EQ(cursor, 3u) << "a pass stops as soon as its budget has passed exactly";
  cursor = 0;
  // Budget 0 means no limit. Were it treated like other budgets, the pass would stop after its
  // first entity.
  EXPECT_TRUE(database.StartStep(cursor, 0)) << "budget 0: one call";
  EXPECT_TRUE(database.StartStep(cursor, 0));
}

TEST_F(DatabaseTest, FailedLoadsLeaveNothingOfTheirFile) {
  ASSERT_TRUE(LoadLevel(FolderWriter("T").AddEntity("Thing", Thing("good"))));
  const uint32_t libraryEntities = 2;
  // The sound entity x is written ahead of a folder whose content is a stray byte, so a failed
  // load has something to take back.
  const std::string bad = DocumentWriter("Bad", FolderWriter("T").AddEntity("Thing", Thing("x")).AddRaw(FolderWriter::kFolder, "f")).Bytes();
  EXPECT_FALSE(LoadLevelBytes(database, bad, &factory));
  EXPECT_EQ(database.GetLevelRoot(), nullptr) << "the old level was unloaded, the new one failed";
  EXPECT_EQ(database.GetEntityCount(), libraryEntities);
  EXPECT_EQ(database.FindEntityByName("x"), nullptr);

  LibraryFileWriter more;
  more.AddType(ParamType::kNumber, "extra", ParamType::kInt8).AddClass("Extra", 0, {{"v", 0}});
  more.AddDocument(DocumentWriter("More", FolderWriter("MoreTop").AddEntity("Extra", EntityWriter("extra").Param(ParamWriter().Int8(1)))));
  std::string cut = more.Bytes();
  // Dropping just the last byte puts the type, the class and most of the document ahead of the
  // damage, and all of them must be undone.
  cut.resize(cut.size() - 1);
  EXPECT_FALSE(AddLibraryBytes(database, cut, &factory));
  EXPECT_EQ(database.FindParamType("extra"), nullptr);
  EXPECT_EQ(database.FindRecordClass("Extra"), nullptr);
  EXPECT_EQ(database.GetLibraryCount(), 1u);
  EXPECT_EQ(database.FindEntityByName("extra"), nullptr);
  // The same file, whole, must still be accepted after the failed attempt.
  EXPECT_TRUE(AddLibraryBytes(database, more.Bytes(), &factory));
  EXPECT_NE(database.FindEntityByName("extra"), nullptr);
}

TEST_F(DatabaseTest, AddLibrariesMapsTypesByName) {
  // This file lists its types in another order than the first file.
  LibraryFileWriter more;
  // Classes refer to types by their position in their own file: here 0 is string and 1 is int32.
  // Those numbers must be translated by type name, or "s" and "i" would get whatever types hold
  // these positions in the database.
  more.AddType(ParamType::kString, "string").AddType(ParamType::kNumber, "int32", ParamType::kInt32);
  more.AddClass("Mixed", 0, {{"s", 0}, {"i", 1}});
  more.AddDocument(DocumentWriter("More", FolderWriter("M").AddEntity(
                                              "Mixed", EntityWriter("mixed").Param(ParamWriter().Str("hello")).Param(ParamWriter().Int32(42)))));
  ASSERT_TRUE(AddLibraryBytes(database, more.Bytes(), &factory));
  // Compares pointers: the new class must use the type object already in the database, not a copy.
  EXPECT_EQ(database.FindRecordClass("Mixed")->GetParamDef(0)->type, database.FindParamType("string"));
  DataEntity* mixed = database.FindEntityByName("mixed");
  kovo::String s;
  int32_t i = 0;
  EXPECT_TRUE(mixed->GetParamString("s", s));
  EXPECT_TRUE(mixed->GetParamInt("i", i));
  EXPECT_EQ(s, "hello");
  EXPECT_EQ(i, 42);
  EXPECT_EQ(database.GetParamTypeCount(), kTBadKind + 1u) << "known types are not added twice";
}

TEST_F(DatabaseTest, LoadingLibrariesUnloadsWhatUsesTheOldClasses) {
  ASSERT_TRUE(LoadLevel(FolderWriter("T").AddEntity("Thing", Thing("onLevel"))));
  LibraryFileWriter empty;
  // Loading replaces the tables, while adding extends them. The level's entities are built on the
  // old classes, so the level has to go as well.
  ASSERT_TRUE(LoadLibraryBytes(database, empty.Bytes(), nullptr));
  EXPECT_EQ(database.GetLevelRoot(), nullptr);
  EXPECT_EQ(database.GetLibraryCount(), 0u);
  EXPECT_EQ(database.GetEntityCount(), 0u);
  EXPECT_EQ(database.FindRecordClass("Thing"), nullptr);
  EXPECT_EQ(database.GetParamTypeCount(), 0u) << "three counts of 0 leave empty tables";
}

TEST_F(DatabaseTest, UnloadingReturnsToTheDefaultFactory) {
  ASSERT_TRUE(LoadLevel(FolderWriter("T")));
  // The factory passed to a load stays set on the database until the libraries are unloaded.
  EXPECT_EQ(database.GetEntityFactory(), &factory);
  database.UnloadLibraries();
  EXPECT_EQ(database.GetLevelRoot(), nullptr) << "the level goes first";
  EXPECT_EQ(database.FindRecordClass("Thing"), nullptr);
  EXPECT_EQ(database.FindParamType("int32"), nullptr);
  EXPECT_NE(database.GetEntityFactory(), &factory);
  EXPECT_NE(database.GetEntityFactory(), nullptr);
}

TEST_F(DatabaseTest, IdsKeepGrowingAcrossClear) {
  const int32_t before = Database::NewObjectId();
  database.Clear();
  EXPECT_EQ(database.GetEntityCount(), 0u);
  EXPECT_EQ(database.GetLibraryCount(), 0u);
  EXPECT_GT(Database::NewObjectId(), before);
  Database fresh;
  // NewObjectId is static, so the counter belongs to no single database. Constructing one restarts
  // it, even while the fixture's own still exists; Clear leaves it alone.
  EXPECT_EQ(Database::NewObjectId(), 1) << "a new database starts its ids at 1";
}

// A library file with no types, classes or documents (any header word): loading it replaces the
// tables with empty ones, adding it changes nothing.
TEST_F(DatabaseTest, AnEmptyLibraryFileEmptiesOnLoadAndAddsNothing) {
  const std::string empty = LibraryFileWriter().Header(0xDEADBEEF).Bytes();
  const uint32_t types = database.GetParamTypeCount();
  const uint32_t classes = database.GetRecordClassCount();
  const uint32_t libraries = database.GetLibraryCount();
  const uint32_t entities = database.GetEntityCount();
  // Without at least one class beforehand, the zero counts at the end would prove nothing.
  ASSERT_GT(classes, 0u);
  // Adding is tested before loading, because loading wipes out the counts that adding is compared
  // with.
  ASSERT_TRUE(AddLibraryBytes(database, empty, &factory));
  EXPECT_EQ(database.GetParamTypeCount(), types);
  EXPECT_EQ(database.GetRecordClassCount(), classes);
  EXPECT_EQ(database.GetLibraryCount(), libraries);
  EXPECT_EQ(database.GetEntityCount(), entities);
  ASSERT_TRUE(LoadLibraryBytes(database, empty, &factory));
  EXPECT_EQ(database.GetParamTypeCount(), 0u);
  EXPECT_EQ(database.GetRecordClassCount(), 0u);
  EXPECT_EQ(database.GetLibraryCount(), 0u);
  EXPECT_EQ(database.GetEntityCount(), 0u);
}

TEST_F(DatabaseTest, EmptyLevelKeepsItsName) {
  ASSERT_TRUE(LoadLevel(FolderWriter("T"), "qf_track"));
  ASSERT_NE(database.GetLevelRoot(), nullptr);
  // The root carries the document's name, not that of its top folder "T".
  EXPECT_EQ(database.GetLevelRoot()->GetName(), "qf_track");
  EXPECT_EQ(database.GetEntityCount(), 2u) << "only the library's entities";
}

}  // namespace
