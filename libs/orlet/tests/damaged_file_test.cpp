/*
 * Feeds the loaders a library and a level built in memory: first whole, then cut short at each
 * length, then with single bytes changed. The library goes in before the level throughout. Cut
 * files must be refused and leave no objects behind, while changed files may load or fail as long
 * as nothing crashes.
 */
#include <gtest/gtest.h>

#include "libs/orlet/tests/orlet_fixtures.h"

namespace {

using namespace orlet;
using namespace orlet::test;

// Baseline for the tests below: a cut or flipped copy proves something only if the intact bytes
// load and link up.
TEST(DamagedFileTest, TheFullFixturesLoad) {
  Database database;
  RecordingFactory factory;
  ASSERT_TRUE(LoadLibraryBytes(database, FullLibraryFile(), &factory));
  ASSERT_TRUE(LoadLevelBytes(database, FullLevelFile(), &factory));
  InitAndStart(database);
  auto* thing = kovo::TypeCast<Entity>(database.FindEntityByName("thing"));
  ASSERT_NE(thing, nullptr);
  EXPECT_EQ(thing->GetAttachParent(), database.FindEntityByName("holder"));
  EXPECT_EQ(database.FindGroupByName("G")->GetEntityCount(), 2u);
  EXPECT_NE(database.FindMovieByName("M"), nullptr);
}

TEST(DamagedFileTest, ACopyCutAtAnyLengthLoadsNothing) {
  const std::string library = FullLibraryFile();
  const std::string level = FullLevelFile();
  // Runs from the empty file to one byte short of the whole. Each length gets a new database, so
  // the counts must be exactly 0.
  for (size_t length = 0; length < library.size(); ++length) {
    Database database;
    RecordingFactory factory;
    ASSERT_FALSE(LoadLibraryBytes(database, library.substr(0, length), &factory)) << "library cut at " << length;
    EXPECT_EQ(database.GetParamTypeCount() + database.GetRecordClassCount() + database.GetLibraryCount() +
                  database.GetEntityCount(),
              0u)
        << "library cut at " << length;
  }
  // One database takes all the level cuts, so anything a failed load left behind would also show
  // at the next length. The library has entities of its own, hence the comparison with a baseline
  // instead of 0.
  Database database;
  RecordingFactory factory;
  ASSERT_TRUE(LoadLibraryBytes(database, library, &factory));
  const uint32_t libraryEntities = database.GetEntityCount();
  for (size_t length = 0; length < level.size(); ++length) {
    ASSERT_FALSE(LoadLevelBytes(database, level.substr(0, length), &factory)) << "level cut at " << length;
    EXPECT_EQ(database.GetLevelRoot(), nullptr);
    EXPECT_EQ(database.GetEntityCount(), libraryEntities) << "level cut at " << length;
    EXPECT_EQ(database.GetMovieCount(), 0u);
  }
}

TEST(DamagedFileTest, FlippedBytesNeverCrash) {
  const std::string library = FullLibraryFile();
  const std::string level = FullLevelFile();
  for (size_t at = 0; at < level.size(); ++at) {
    // XOR with a nonzero mask always changes the byte: 0x05 becomes 0x04, 0x85 and 0xFA.
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      Database database;
      RecordingFactory factory;
      ASSERT_TRUE(LoadLibraryBytes(database, library, &factory));
      std::string damaged = level;
      damaged[at] = static_cast<char>(damaged[at] ^ flip);
      // Both outcomes are accepted. Update runs even after a refused level, when the database
      // holds just the library.
      if (LoadLevelBytes(database, damaged, &factory)) InitAndStart(database);
      database.Update(33);
    }
  }
  for (size_t at = 0; at < library.size(); ++at) {
    Database database;
    RecordingFactory factory;
    std::string damaged = library;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x40);
    if (LoadLibraryBytes(database, damaged, &factory)) LoadLevelBytes(database, level, &factory);
  }
}

}  // namespace
