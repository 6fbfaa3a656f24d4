#pragma once

// A database of level records made by the test: a library of record classes over the standard
// parameter types, then a level whose top folder holds the entities, created by the level's
// factory and initialised and started as a level load does.

#include <string>
#include <vector>

#include "game/level/entity_factory.h"
#include "game/level/game_entity.h"
#include "libs/orlet/database.h"
#include "libs/orlet/folder.h"
#include "data/writers/orlet_file_writer.h"
#include "libs/orlet/tests/orlet_test_support.h"

namespace level_test {

using orlet::test::EntityWriter;
using orlet::test::FolderWriter;
using orlet::test::LibraryFileWriter;
using orlet::test::ParamWriter;
namespace element = orlet::test::element;

class RecordFixture {
 public:
  RecordFixture() { orlet::test::StandardTypes(library); }

  // Loads the library and a level of the top folder, then runs Init and Start.
  bool Load(const FolderWriter& top) {
    if (!orlet::test::LoadLibraryBytes(database, library.Bytes(), &factory)) return false;
    levelBytes = orlet::test::DocumentWriter("Level", top).Bytes();
    if (!orlet::test::LoadLevelBytes(database, levelBytes, &factory)) return false;
    orlet::test::InitAndStart(database);
    return true;
  }
  GameEntity* Find(const char* name) {
    return kovo::TypeCast<GameEntity>(database.FindEntityByName(kovo::String(name)));
  }
  template <class T>
  T* FindAs(const char* name) {
    return kovo::TypeCast<T>(database.FindEntityByName(kovo::String(name)));
  }

  LibraryFileWriter library;
  LevelEntityFactory factory;
  orlet::Database database;
  std::string levelBytes;
};

}  // namespace level_test
