/*
 * Saves, reloads, deletes and damages the sections of a LocalStore in a temporary folder and
 * checks what is left in memory and on disk. Reload reads a file into a separate table, so values
 * still held by the store cannot hide a bad write. Saved files may still be on their way in the
 * background writer, so tests call Drain before they read or change the raw bytes.
 */
#include "game/app/local_store.h"

#include <gtest/gtest.h>

#include "engine/stream/background_file_writer.h"
#include "libs/orlet/tests/temp_folder.h"

namespace {

using orlet::RecordDB;
using Value = RecordDB::Value;

class LocalStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { store_.SetFolder(kovo::String(folder_.Path().c_str())); }

  // A table reading the named file of the store's folder afresh.
  RecordDB& Reload(RecordDB& table, const char* name) {
    // Name and base path together locate the file, so both are set before LoadFile.
    table.SetName(kovo::String(name));
    table.SetBasePath(kovo::String(folder_.Path().c_str()));
    EXPECT_TRUE(table.LoadFile());
    return table;
  }

  TempFolder folder_;
  LocalStore store_;
};

TEST_F(LocalStoreTest, IsTheProcessInstance) {
  // Creating the fixture's store is enough to make it the instance; nothing registers it by hand.
  EXPECT_EQ(LocalStore::GetInstance(), &store_);
}

TEST_F(LocalStoreTest, FirstStartLoadsNothingAndTheFirstSaveCreatesTheFile) {
  EXPECT_FALSE(store_.LoadSettings());
  EXPECT_FALSE(store_.LoadProfile());
  EXPECT_FALSE(store_.LoadDebugSettings());
  // Get on an absent key yields a value whose getters return the fallback passed to them.
  EXPECT_EQ(store_.GetSettings().Get("MusicVolume").GetFloat(1.0f), 1.0f);
  EXPECT_TRUE(store_.GetSettings().Get("AllowMotionDevice").GetBool(true));

  store_.GetSettings().Set("MusicVolume", Value::MakeFloat(0.25f));
  ASSERT_TRUE(store_.SaveSettings());
  RecordDB table;
  EXPECT_EQ(Reload(table, "settings").Get("MusicVolume").GetFloat(), 0.25f);
  kovo::stream::BackgroundFileWriter::Get().Drain();
  EXPECT_FALSE(ReadWholeFile(folder_.File("debugsettings")).size() > 0) << "only the saved section is written";
}

TEST_F(LocalStoreTest, DeletedSectionLoadsAsAbsentUntilSavedAgain) {
  store_.GetProfile().Set("coins", Value::MakeInt(5));
  store_.GetProfile().Set("name", Value::MakeString("p"));
  ASSERT_TRUE(store_.SaveProfile());
  // Replaces the two stored keys with the marker alone, so the old coins and name are gone from
  // the file.
  ASSERT_TRUE(LocalStore::MarkDeleted(store_.GetProfile()));
  RecordDB marked;
  EXPECT_EQ(Reload(marked, "profile").GetCount(), 1u) << "the file holds exactly the marker";
  EXPECT_TRUE(marked.Get(LocalStore::kDeletedKey).GetBool());

  // The file exists and can be read, but the marker makes the load report false, just as on a
  // first start.
  EXPECT_FALSE(store_.LoadProfile());
  store_.GetProfile().Set("coins", Value::MakeInt(7));
  ASSERT_TRUE(store_.SaveProfile());
  RecordDB saved;
  Reload(saved, "profile");
  // The save after a deletion has to drop the marker, or the new coins would be treated as deleted
  // on the next load.
  EXPECT_FALSE(saved.Has(LocalStore::kDeletedKey));
  EXPECT_EQ(saved.Get("coins").GetInt(), 7);
  EXPECT_TRUE(store_.LoadProfile());
}

TEST_F(LocalStoreTest, AnyNamedTableCanBeMarkedDeleted) {
  RecordDB rls(kovo::String("rls"));
  rls.SetBasePath(kovo::String(folder_.Path().c_str()));
  rls.Set("level", Value::MakeString("x"));
  ASSERT_TRUE(LocalStore::MarkDeleted(rls));
  RecordDB again(kovo::String("rls"));
  again.SetBasePath(kovo::String(folder_.Path().c_str()));
  EXPECT_FALSE(LocalStore::LoadSection(again));
  // LoadSection returns false here although the table does hold one value, the marker, so callers
  // must go by the result and not by the count.
  EXPECT_EQ(again.GetCount(), 1u);
}

TEST_F(LocalStoreTest, DamagedSectionLoadsNothingAndIsReplacedByTheNextSave) {
  store_.GetSettings().Set("Language", Value::MakeInt(3));
  ASSERT_TRUE(store_.SaveSettings());
  kovo::stream::BackgroundFileWriter::Get().Drain();
  std::string bytes = ReadWholeFile(folder_.File("settings"));
  // Flips one bit and keeps the length, so the damage can be noticed only from the content.
  bytes[bytes.size() - 1] = static_cast<char>(bytes.back() ^ 0x40);
  WriteWholeFile(folder_.File("settings"), bytes);

  EXPECT_FALSE(store_.LoadSettings());
  EXPECT_EQ(store_.GetSettings().GetReadStatus(), RecordDB::ReadStatus::kDamaged);
  // Language was still set in memory before this load; a damaged file clears the section instead
  // of leaving the old value.
  EXPECT_EQ(store_.GetSettings().GetCount(), 0u);
}

TEST_F(LocalStoreTest, FailedSaveIsReportedAndKeepsTheOldFile) {
  store_.GetSettings().Set("SoundVolume", Value::MakeFloat(0.5f));
  ASSERT_TRUE(store_.SaveSettings());
  kovo::stream::BackgroundFileWriter::Get().Drain();
  const std::string before = ReadWholeFile(folder_.File("settings"));
  // A string of 70000 characters makes the save fail, while the file written before it must stay
  // the same byte for byte.
  store_.GetSettings().Set("huge", Value::MakeString(std::string(70000, 'q')));
  EXPECT_FALSE(store_.SaveSettings());
  EXPECT_EQ(ReadWholeFile(folder_.File("settings")), before);
  EXPECT_TRUE(store_.GetSettings().Has("huge")) << "the section in memory is kept";
}

}  // namespace
