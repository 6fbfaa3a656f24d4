/*
 * Builds library files byte by byte in memory, loads them into a Database and checks what its
 * lookups give back. Classes refer to their parameter types by position in the type table, so the
 * order of the AddType calls decides what each definition resolves to. The second half feeds in
 * counts larger than the data and expects a failed load to leave no types or classes behind.
 */
#include <gtest/gtest.h>

#include "libs/orlet/tests/orlet_test_support.h"

namespace {

using namespace orlet;
using namespace orlet::test;

TEST(RecordClassTest, TypesAndClassesReadFromALibraryFile) {
  Database database;
  LibraryFileWriter lib;
  // The types get positions 0, 1 and 2, so Range refers to float, Kind to shakeType, and 99 lies
  // beyond the table.
  lib.AddType(ParamType::kValueName, "shakeType", 0, {"small", "Big", "medium", "BIG"})
      .AddType(ParamType::kNumber, "float", ParamType::kFloat)
      .AddType(ParamType::kString, "noEntries")
      .AddClass("Lamp", 7, {{"Range", 1}, {"Kind", 0}, {"Broken", 99}})
      .AddClass("Empty", 0, {});
  ASSERT_TRUE(LoadLibraryBytes(database, lib.Bytes(), nullptr));

  const ParamType* shake = database.FindParamType("SHAKETYPE");
  ASSERT_NE(shake, nullptr);
  EXPECT_EQ(shake->GetKind(), ParamType::kValueName);
  struct Entry {
    const char* name;
    int32_t position;
    const char* why;
  };
  // Listed positions are small 0, Big 1, medium 2, BIG 3. Looking up "big" has to give 3, not 1.
  const Entry entries[] = {
      {"small", 0, "first entry"},
      {"big", 3, "entries differing in case are one, at the later position"},
      {"medium", 2, "plain"},
      {"huge", -1, "not listed"},
      {"", -1, "no entry has an empty name"},
  };
  for (const Entry& e : entries) EXPECT_EQ(shake->FindEntry(e.name), e.position) << e.why;
  EXPECT_EQ(database.FindParamType("noEntries")->FindEntry("small"), -1);
  EXPECT_EQ(database.FindParamType("float")->GetSubtype(), ParamType::kFloat);

  const RecordClass* lamp = database.FindRecordClass("lamp");
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->GetFlag(), 1) << "a non-zero flag byte reads as 1";
  ASSERT_EQ(lamp->GetParamDefCount(), 3u);
  EXPECT_EQ(lamp->GetParamDef(0)->type, database.FindParamType("float"));
  EXPECT_EQ(lamp->GetParamDef(1)->type, shake);
  EXPECT_EQ(lamp->GetParamDef(2)->type, nullptr) << "a type index beyond the table gives no type";
  EXPECT_EQ(lamp->GetParamDef(3), nullptr);
  EXPECT_EQ(database.FindRecordClass("Empty")->GetParamDefCount(), 0u);
  EXPECT_EQ(database.GetParamTypeAt(1), database.FindParamType("float"));
  EXPECT_EQ(database.GetParamTypeAt(3), nullptr) << "index past the table";
}

TEST(RecordClassTest, CountsBeyondTheBytesLeftFailTheLoad) {
  struct Case {
    const char* why;
    std::string bytes;
  };
  const Case cases[] = {
      {"entry count 60000 with two entries", ByteWriter().U32(0).U16(1).U16(4).Str("t").U8(0).U16(60000).Str("a").Str("b").U16(0).U16(0).Bytes()},
      {"definition count 2^32-1", ByteWriter().U32(0).U16(0).U16(1).Str("C").U8(0).U32(0xFFFFFFFFu).U16(0).Bytes()},
      {"type count 65535 in a short file", ByteWriter().U32(0).U16(65535).Bytes()},
  };
  for (const Case& c : cases) {
    Database database;
    EXPECT_FALSE(LoadLibraryBytes(database, c.bytes, nullptr)) << c.why;
    // A fresh database is used for each case, so a count above zero could only come from the load
    // that failed.
    EXPECT_EQ(database.GetParamTypeCount(), 0u) << c.why;
    EXPECT_EQ(database.GetRecordClassCount(), 0u) << c.why;
  }
}

}  // namespace
