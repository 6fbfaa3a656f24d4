// The embedded event schema: what the tracking library reads of it, and an independent check of
// the whole document by python.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "game/tracking/tracking_schema.h"
#include "libs/zkotv3/src/event_descriptors.h"

namespace kovo::tracking {
namespace {

// The cases sit on the digit and length boundaries: 35 is the last single digit and 36 the first
// pair. For 1451, 1 * 1296 + 4 * 36 + 11 gives "14b"; for 3672, 2 * 1296 + 30 * 36 + 0 gives
// "2u0", which also checks that a trailing zero is kept.
TEST(TrackingSchema, Base36KeysAsTheDocumentSpellsThem) {
  const struct {
    uint32_t number;
    const char* key;
  } cases[] = {{0, "0"}, {32, "w"}, {35, "z"}, {36, "10"}, {1451, "14b"}, {3672, "2u0"}};
  for (const auto& c : cases) EXPECT_EQ(ToBase36(c.number), c.key) << c.number;
}

// An event is priority, batched or neither, and neither means the stream. In these rows a batch
// size of 1000 goes with batching and 1 with the rest. The parameter count is read twice, from the
// library's descriptors and from GetSchemaParameterCount, and both must agree.
TEST(TrackingSchema, LibraryReadsDeliveryClassesAndParameters) {
  zkotv3::EventDescriptors descriptors;
  ASSERT_EQ(descriptors.LoadDescriptors(GetEventSchema()), 1);
  const struct {
    int type;
    bool priority;
    bool batched;
    uint32_t batchSize;
    size_t parameters;
    const char* why;
  } cases[] = {
      {51806, true, false, 1, 17, "IAP Pack Purchased is a priority event"},
      {51917, true, false, 1, 3, "push launches are priority events"},
      {51856, true, false, 1, 6, "the library's launch event is a priority event"},
      {51903, false, true, 1000, 2, "loading times are batched"},
      {51916, false, true, 1000, 4, "bans are batched"},
      {51906, false, false, 1, 28, "a mission report goes to the stream"},
      {51933, false, false, 1, 0, "the reinstall event has no parameters"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(descriptors.HasDescriptor(c.type)) << c.why;
    EXPECT_EQ(descriptors.IsPriority(c.type), c.priority) << c.why;
    EXPECT_EQ(descriptors.IsBatched(c.type), c.batched) << c.why;
    EXPECT_EQ(descriptors.GetBatchSize(c.type), c.batchSize) << c.why;
    EXPECT_EQ(descriptors.GetParameterNames(c.type, zkotv3::EventDescriptors::kAllNames).size(), c.parameters) << c.why;
    EXPECT_EQ(GetSchemaParameterCount(c.type), static_cast<int32_t>(c.parameters)) << c.why;
  }
  EXPECT_EQ(descriptors.GetParameterNames(51903, zkotv3::EventDescriptors::kBatchingNames).size(), 1u)
      << "time_spent of Loading Times is the one batchable parameter";
  // An unknown event gives -1, which keeps it apart from 51933, a known event with 0 parameters.
  EXPECT_EQ(GetSchemaParameterCount(99999), -1);
}

TEST(TrackingSchema, PythonValidatesTheDocument) {
  // The process id in the name keeps test processes running at the same time off each other's
  // files.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kovo_schema_" + std::to_string(::getpid()) + ".json");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // python opens the file.
  std::ofstream(file, std::ios::binary) << GetEventSchema();
  const std::string command =
      std::string("python3 ") + KOVO_TEST_SOURCE_DIR + "/check_schema.py " + file.string() + " > " + file.string() + ".out 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream out(file.string() + ".out");
  const std::string report((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  // Expectations and not assertions, so that a failure still reaches the removal of both files.
  EXPECT_EQ(status, 0) << report;
  // The count is part of the check: adding or removing an event means changing the 51 here.
  EXPECT_NE(report.find("schema ok: 51 events"), std::string::npos) << report;
  std::filesystem::remove(file);
  std::filesystem::remove(file.string() + ".out");
}

}  // namespace
}  // namespace kovo::tracking
