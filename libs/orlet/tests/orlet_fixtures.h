/*
 * Two inline functions assemble a library and a level in memory and return their bytes. The level
 * adds parameters without names, in the order in which the library's classes define them, so a
 * change to a class there needs the same change to its entities here. Records are built from the
 * inside out: entities and tracks first, then the folder, then the document.
 */
#pragma once

// A library file and a level file that use every record the formats have, for the damaged-file
// tests, the fuzz target's seeds and the benchmarks.

#include <string>

#include "data/writers/orlet_file_writer.h"
#include "libs/orlet/tests/orlet_test_support.h"

namespace orlet::test {

inline std::string FullLibraryFile() {
  LibraryFileWriter lib;
  StandardTypes(lib)
      .AddClass("Thing", 0, {{"n", kTInt32}, {"f", kTFloat}, {"c", kTChoice}, {"v", kTVec4}})
      .AddClass("Holder", 0, {{"items", kTEntity}, {"s", kTString}})
      .AddClass("Plain", 1, {{"p", kTPath}, {"t", kTTriple}});
  lib.AddDocument(DocumentWriter("Lib", FolderWriter("LibTop").AddEntity(
                                            "Plain", EntityWriter("tmpl").Param(ParamWriter().Element(element::Path("a/b")))
                                                         .Param(ParamWriter().Element(element::StringTriple("x", "y", "z"))))));
  return lib.Bytes();
}

inline std::string FullLevelFile() {
  // The child is turned into bytes first because the holder embeds it as an element. Its path and
  // triple follow p and t of Plain.
  const std::string child = EntityWriter("child")
                                .Param(ParamWriter().Element(element::Path("/Lib/tmpl")))
                                .Param(ParamWriter().Element(element::StringTriple("a", "b", "c")))
                                .Bytes();
  // The four parameters line up with n, f, c and v of Thing; n gets two elements, 7 and 8.
  EntityWriter thing = EntityWriter("thing")
                           .Position({1, 2, 3})
                           .Animation("Idle", 1, 9, 1)
                           .Parent("holder", "hand", 0x21)
                           .Param(ParamWriter().Int32(7).Int32(8))
                           .Param(ParamWriter().Float(0.5f))
                           .Param(ParamWriter().Labelled("l", element::ValueName(1, "low")))
                           .Param(ParamWriter().Element(element::Floats({1, 2})));
  EntityWriter holder = EntityWriter("holder")
                            .Param(ParamWriter().Element(element::Entity("Plain", child)).Element(element::NoEntity()))
                            .Param(ParamWriter().Str("text"));
  TrackWriter events = TrackWriter::Event();
  events.Key(2).Event("f", "function f() end");
  TrackWriter moves = TrackWriter::Entity("thing");
  // Position is given at 0 and 50 but the other channels at 0 alone, so they differ in length.
  moves.Key(0).Position(2, {0, 0, 0}).Rotation(1, {}).Scale(0, {1, 1, 1}).Animation("Run", 0, 10, 1).Key(50).Position(0, {5, 0, 0});
  FolderWriter top("Top");
  // The rooted group entry starts with the document name Level, so renaming the document below
  // means changing it too.
  top.AddEntity("Holder", holder)
      .AddFolder(FolderWriter("Sub").AddEntity("Thing", thing).AddGroup("G", {"thing", "/Level/holder"}))
      .AddMovie(MovieWriter("M", 0, 60, 1).Track(events).Track(moves))
      .AddMultilayer(MultilayerRecord("Zones", {"thing"}, {"holder", "thing"}, {{1, 0}}));
  return DocumentWriter("Level", top).Bytes();
}

}  // namespace orlet::test
