#pragma once

// The files a loading state reads, written into a test folder: "libraries.bliborlet" (the record
// classes), a second library "dlc_extra.bliborlet" and "qf_track.borlet" (a level definition with
// its race event, the global parameters and a plain record): the run path's fixture level.

#include <cstring>
#include <string>

#include "engine/stream/tests/stream_test_folder.h"
#include "data/game_data.h"
#include "data/writers/orlet_file_writer.h"
#include "libs/orlet/record_db.h"
#include "libs/orlet/tests/orlet_test_support.h"

namespace states_test {

inline std::string LoadingLibraryBytes() { return game_data::LibraryBytes(); }

// A library of one more class, added to the first.
inline std::string ExtraLibraryBytes() {
  namespace ot = orlet::test;
  ot::LibraryFileWriter library;
  ot::StandardTypes(library);
  library.AddClass("Extra", 1, {});
  return library.Bytes();
}

inline std::string LoadingLevelBytes(bool withDefinition) { return game_data::LevelBytes(withDefinition); }

// The level's texture streaming list: per texture its level, view distance and frames since use.
inline std::string StreamingListBytes() {
  orlet::RecordDB table;
  struct Row {
    const char* texture;
    int32_t level;
    float distance;
    int32_t frames;
  } rows[] = {{"road.tga", 0, 120.0f, 3}, {"sky.tga", -1, 900.0f, 0}};
  for (const Row& row : rows) {
    uint8_t blob[12];
    std::memcpy(blob, &row.level, 4);
    std::memcpy(blob + 4, &row.distance, 4);
    std::memcpy(blob + 8, &row.frames, 4);
    table.Set(kovo::String(row.texture), orlet::RecordDB::Value::MakeBlob(blob, sizeof(blob)));
  }
  std::string bytes;
  table.Serialize(bytes);
  return bytes;
}

inline void WriteLoadingFixture(const kovo::stream::testing::TestFolder& folder, bool withDefinition = true) {
  folder.Write("libraries.bliborlet", LoadingLibraryBytes());
  folder.Write("dlc_extra.bliborlet", ExtraLibraryBytes());
  folder.Write("qf_track.borlet", LoadingLevelBytes(withDefinition));
  folder.Write("qf_track_streaming.data", StreamingListBytes());
}

}  // namespace states_test
