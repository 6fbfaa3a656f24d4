#pragma once

// Car records loaded for tests: a library of the car record classes written from the records and
// loaded into a fresh database through the car record factory (other classes: "Material" gives
// material records, anything else a plain game entity).

#include <map>
#include <vector>

#include "data/writers/car_record_writer.h"
#include "game/cars/car_record_factory.h"
#include "game/level/game_entity.h"
#include "game/level/material_entity.h"
#include "libs/orlet/database.h"
#include "libs/orlet/record_class.h"
#include "libs/orlet/tests/orlet_test_support.h"

namespace kovo::cars::test {

class TestRecordFactory : public orlet::EntityFactory {
 public:
  orlet::DataEntity* Create(const orlet::RecordClass* recordClass) override {
    if (orlet::DataEntity* car = CreateCarRecord(recordClass)) return car;
    if (recordClass->GetName() == "Material") return new MaterialEntity(recordClass);
    return new GameEntity(recordClass);
  }
};

// A database holding the records, initialised and started.
class CarRecordSet {
 public:
  // Loads through factory (null: the test factory above).
  explicit CarRecordSet(const std::vector<Record>& records, orlet::EntityFactory* factory = nullptr) {
    orlet::EntityFactory* use = factory != nullptr ? factory : &this->factory;
    orlet::test::LibraryFileWriter lib;
    orlet::test::StandardTypes(lib);
    std::map<std::string, bool> written;
    for (const Record& r : records) {
      if (written[r.className]) continue;
      written[r.className] = true;
      std::vector<orlet::test::LibraryFileWriter::Def> defs;
      for (const Field& f : r.fields) defs.push_back({f.name, f.type});
      lib.AddClass(r.className, 0, defs);
    }
    orlet::test::FolderWriter top("Top");
    for (const Record& r : records) {
      orlet::test::EntityWriter entity(r.name);
      for (const Field& f : r.fields) entity.Param(f.value);
      top.AddEntity(r.className, entity);
    }
    const std::string libraryBytes = lib.Bytes();
    const std::string levelBytes = orlet::test::DocumentWriter("Level", top).Bytes();
    loaded = orlet::test::LoadLibraryBytes(database, libraryBytes, use) &&
             orlet::test::LoadLevelBytes(database, levelBytes, use);
    if (loaded) orlet::test::InitAndStart(database);
  }

  template <class T>
  T* Get(const char* name) {
    return kovo::TypeCast<T>(database.FindEntityByName(name));
  }

  orlet::Database database;
  TestRecordFactory factory;
  bool loaded = false;
};

}  // namespace kovo::cars::test
