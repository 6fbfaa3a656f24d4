#pragma once

// Shared pieces of the entity database tests: an entity class that records its hooks and answers
// for named nodes, a factory of it, a library of one type of every kind, and loaders of bytes.

#include <map>
#include <string>
#include <vector>

#include "engine/stream/memory_stream.h"
#include "libs/orlet/database.h"
#include "libs/orlet/entity.h"
#include "libs/orlet/folder.h"
#include "libs/orlet/movie.h"
#include "libs/orlet/record_class.h"
#include "data/writers/orlet_file_writer.h"

namespace orlet::test {

// An entity that counts its hooks and has named nodes at fixed offsets from itself.
class RecordingEntity : public Entity {
 public:
  KOVO_TYPE(RecordingEntity, Entity)
  using Entity::Entity;

  void OnTransformChanged(int32_t) override { ++transformChanges; }
  void OnAnimationChanged() override { ++animationChanges; }
  void OnMovieControlChanged() override { ++movieControlChanges; }
  void OnParamChanged(const kovo::String& name) override { paramChanges.push_back(name.ToStdString()); }
  bool GetNodeTransform(const kovo::String& nodeName, kovo::math::Vec3* position,
                        kovo::math::Quaternion* rotation) override {
    if (nodeName.IsEmpty()) return Entity::GetNodeTransform(nodeName, position, rotation);
    const auto node = nodes.find(nodeName.ToStdString());
    if (node == nodes.end()) return false;
    *position = node->second.first;
    *rotation = node->second.second;
    return true;
  }

  int transformChanges = 0;
  int animationChanges = 0;
  int movieControlChanges = 0;
  std::vector<std::string> paramChanges;
  std::map<std::string, std::pair<kovo::math::Vec3, kovo::math::Quaternion>> nodes;
};

// Builds RecordingEntity objects, or plain DataEntity objects for classes whose flag is 1, and
// refuses the class named "Refused".
class RecordingFactory : public EntityFactory {
 public:
  DataEntity* Create(const RecordClass* recordClass) override {
    ++created;
    if (recordClass->GetName() == "Refused") return nullptr;
    if (recordClass->GetFlag() == 1) return new DataEntity(recordClass);
    return new RecordingEntity(recordClass);
  }
  int created = 0;
};

// Loads bytes held by the caller through a borrowing memory stream.
inline bool LoadLevelBytes(Database& database, const std::string& bytes, EntityFactory* factory) {
  kovo::stream::MemoryStream stream(const_cast<char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  return database.LoadLevel(&stream, factory, "level.borlet");
}
inline bool LoadLibraryBytes(Database& database, const std::string& bytes, EntityFactory* factory) {
  kovo::stream::MemoryStream stream(const_cast<char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  return database.LoadLibraries(&stream, factory, "lib.bliborlet");
}
inline bool AddLibraryBytes(Database& database, const std::string& bytes, EntityFactory* factory) {
  kovo::stream::MemoryStream stream(const_cast<char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
  return database.AddLibraries(&stream, factory, "more.bliborlet");
}

// Runs both start-up passes to the end without a budget.
inline void InitAndStart(Database& database) {
  uint32_t cursor = 0;
  database.InitStep(cursor, 0);
  cursor = 0;
  database.StartStep(cursor, 0);
}

}  // namespace orlet::test

namespace orlet::test {

// A database with the standard types and classes "Thing" (the definitions given) and "Holder"
// (one entity-kind parameter "items"), and a level whose top folder holds one entity of Thing.
class OneEntityLevel {
 public:
  explicit OneEntityLevel(const std::vector<LibraryFileWriter::Def>& defs) : defs_(defs) {
    LibraryFileWriter lib;
    StandardTypes(lib).AddClass("Thing", 0, defs).AddClass("Holder", 0, {{"items", kTEntity}});
    libraryLoaded = LoadLibraryBytes(database, lib.Bytes(), &factory);
  }
  // Loads the level; the entity (or null) afterwards.
  DataEntity* Load(const EntityWriter& entity, const char* className = "Thing") {
    levelBytes = DocumentWriter("Level", FolderWriter("Top").AddEntity(className, entity)).Bytes();
    loaded = LoadLevelBytes(database, levelBytes, &factory);
    if (!loaded) return nullptr;
    return database.GetLevelRoot()->GetFolder().GetEntity(0);
  }

  Database database;
  RecordingFactory factory;
  bool libraryLoaded = false;
  bool loaded = false;
  std::string levelBytes;

 private:
  std::vector<LibraryFileWriter::Def> defs_;
};

}  // namespace orlet::test
