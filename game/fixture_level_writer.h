#pragma once

// The fixture level of the run path and of the tests that load it: "libraries.bliborlet" (the
// record classes) and "qf_track.borlet" (a level definition pointing to a race event, the global
// parameters and a plain record; `withDefinition` false leaves the definition out).

#include <string>

#include "libs/orlet/tests/orlet_file_writer.h"
#include "libs/orlet/tests/orlet_test_support.h"

namespace fixture_level {

inline std::string LibraryBytes() {
  namespace ot = orlet::test;
  ot::LibraryFileWriter library;
  ot::StandardTypes(library);
  library.AddClass("leveldef", 0, {{"LevelName", ot::kTString}, {"DefaultRaceEvent", ot::kTPath}});
  library.AddClass("RaceEvent", 0, {});
  library.AddClass("GlobalParams", 1, {{"Gravity", ot::kTFloat}});
  library.AddClass("Thing", 1, {});
  return library.Bytes();
}

inline std::string LevelBytes(bool withDefinition) {
  namespace ot = orlet::test;
  ot::FolderWriter top("Top");
  top.AddEntity("RaceEvent", ot::EntityWriter("race"));
  if (withDefinition) {
    top.AddEntity("leveldef", ot::EntityWriter("def")
                                  .Param(ot::ParamWriter().Str("Fixture"))
                                  .Param(ot::ParamWriter().Element(ot::element::Path("race"))));
  }
  top.AddEntity("GlobalParams", ot::EntityWriter("globals").Param(ot::ParamWriter().Float(-25.0f)));
  top.AddEntity("Thing", ot::EntityWriter("road").Position({0, 0, 0}));
  return ot::DocumentWriter("Level", top).Bytes();
}

}  // namespace fixture_level
