#pragma once

// The fixture level of the run path and of the tests that load it: "libraries.bliborlet" (the
// record classes) and "qf_track.borlet" (a level definition pointing to a race event, the global
// parameters naming the player's car, the car's definition records, a ground box to drive on,
// the intro movie "Intro" with the player's placeholder on track 1, the outro "Movie_Outro_Win",
// the outro entity "UI_outroFX" with its two materials, and a plain record; `withDefinition`
// false leaves the level definition out). `Files` adds what the level reads from the other data
// folders: the car's models, its collision shape and the frame's post-effect techniques.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/tests/model_file_writer.h"
#include "game/cars/tests/car_model_desc.h"
#include "game/cars/tests/car_record_writer.h"
#include "game/level/tests/post_effect_techniques.h"
#include "libs/orlet/tests/orlet_file_writer.h"
#include "libs/orlet/tests/orlet_test_support.h"

namespace fixture_level {

using kovo::cars::test::Field;
using kovo::cars::test::Float;
using kovo::cars::test::Paths;
using kovo::cars::test::PathTo;
using kovo::cars::test::Text;
using kovo::cars::test::UInt;

// The player's car: its definition's entity name and the model file of its paint.
inline constexpr const char* kCarDefinition = "car";
inline constexpr const char* kCarModel = "car.pig";
inline constexpr const char* kCarShape = "car_body.xml";
inline constexpr const char* kIntroMovie = "Intro";
inline constexpr const char* kOutroMovie = "Movie_Outro_Win";
// Where the intro leaves the car: the start of the ground, facing the engine's forward axis (-y).
inline constexpr float kGroundLength = 4000.0f;
inline constexpr float kGroundWidth = 40.0f;

// One record of the level: its class, name, fields and pose. Every record of a class lists the
// same fields (the class is written from the first record of it).
struct Record {
  Record(std::string className_, std::string name_, std::vector<Field> fields_ = {}, kovo::math::Vec3 position_ = {},
         kovo::math::Vec3 scale_ = {1.0f, 1.0f, 1.0f})
      : className(std::move(className_)),
        name(std::move(name_)),
        fields(std::move(fields_)),
        position(position_),
        scale(scale_) {}

  std::string className;
  std::string name;
  std::vector<Field> fields;
  kovo::math::Vec3 position;
  kovo::math::Vec3 scale;
};

inline std::vector<Record> CarRecords() {
  kovo::cars::test::Record chassis = kovo::cars::test::ChassisRecord();
  for (Field& field : chassis.fields) {
    if (field.name == "CollisionShapeName") field = Text("CollisionShapeName", kCarShape);
  }
  const kovo::cars::test::Record physics = kovo::cars::test::PhysicsRecord();
  return {{chassis.className, chassis.name, chassis.fields},
          {physics.className, physics.name, physics.fields},
          {"CarVisualDef", "paint", {Text("Model", kCarModel)}},
          {"CarDef",
           kCarDefinition,
           {Text("CarName", "FixtureCar"), Paths("CarVisualDefs", {"paint"}), PathTo("CarChassisDef", chassis.name),
            PathTo("CarPhysicsDef", physics.name)}}};
}

// Every record of the level, the level definition first when there is one.
inline std::vector<Record> LevelRecords(bool withDefinition) {
  std::vector<Record> records;
  records.push_back({"RaceEvent", "race", {}});
  if (withDefinition) {
    records.push_back({"leveldef", "def", {Text("LevelName", "Fixture"), PathTo("DefaultRaceEvent", "race")}});
  }
  records.push_back({"GlobalParams", "globals", {Float("Gravity", -25.0f), PathTo("DefaultCar", kCarDefinition)}});
  records.push_back({"Thing", "road", {}});
  for (Record& car : CarRecords()) records.push_back(std::move(car));
  // The ground: a static box whose top face is the plane z = 0, from the start along -y.
  records.push_back({"Collision",
                     "ground",
                     {UInt("CollisionShape", 0), UInt("CollisionMaterial", 0)},
                     {0.0f, -kGroundLength / 2.0f + 50.0f, -1.0f},
                     {kGroundWidth, kGroundLength, 2.0f}});
  records.push_back({"PhysicsMaterialDef",
                     "road_surface",
                     {UInt("CollisionMaterial", 0), Float("FrictionChassis", 1.0f), Float("FrictionWheels", 0.5f)}});
  // The movies' placeholders: the cameras and the player's car on track 1.
  records.push_back({"marker", "intro_camera", {}, {0.0f, 20.0f, 6.0f}});
  records.push_back({"marker", "intro_car", {}, {0.0f, 0.0f, 1.0f}});
  records.push_back({"marker", "outro_camera", {}, {0.0f, -40.0f, 6.0f}});
  records.push_back({"marker", "outro_car", {}, {0.0f, -60.0f, 1.0f}});
  // The outro's entity and the materials it takes on a won or a lost race.
  records.push_back({"Thing", "UI_outroFX", {}, {0.0f, -50.0f, 3.0f}});
  records.push_back({"material", "Material_UI_outroFX", {}});
  records.push_back({"material", "Material_UI_outroFX_FAIL", {}});
  return records;
}

inline orlet::test::MovieWriter IntroMovie() {
  using orlet::test::MovieWriter;
  using orlet::test::TrackWriter;
  return MovieWriter(kIntroMovie, 0, 2000, 0)
      .Track(TrackWriter::Entity("intro_camera").Key(0).Position(0, kovo::math::Vec3{0.0f, 20.0f, 6.0f}))
      .Track(TrackWriter::Entity("intro_car").Key(0).Position(0, kovo::math::Vec3{0.0f, 0.0f, 1.0f}));
}

inline orlet::test::MovieWriter OutroMovie() {
  using orlet::test::MovieWriter;
  using orlet::test::TrackWriter;
  return MovieWriter(kOutroMovie, 0, 1000, 0)
      .Track(TrackWriter::Entity("outro_camera").Key(0).Position(0, kovo::math::Vec3{0.0f, -40.0f, 6.0f}))
      .Track(TrackWriter::Entity("outro_car").Key(0).Position(0, kovo::math::Vec3{0.0f, -60.0f, 1.0f}));
}

inline std::string LibraryBytes() {
  namespace ot = orlet::test;
  ot::LibraryFileWriter library;
  ot::StandardTypes(library);
  // Both variants of the level share the classes: they come from the level with its definition.
  std::map<std::string, bool> written;
  for (const Record& record : LevelRecords(true)) {
    if (written[record.className]) continue;
    written[record.className] = true;
    std::vector<ot::LibraryFileWriter::Def> defs;
    for (const Field& field : record.fields) defs.push_back({field.name, field.type});
    library.AddClass(record.className, record.className == "Thing" ? 1 : 0, defs);
  }
  library.AddClass("CarVisual", 0, {});
  return library.Bytes();
}

inline std::string LevelBytes(bool withDefinition) {
  namespace ot = orlet::test;
  ot::FolderWriter top("Top");
  for (const Record& record : LevelRecords(withDefinition)) {
    ot::EntityWriter entity(record.name);
    entity.Position(record.position).Scale(record.scale);
    for (const Field& field : record.fields) entity.Param(field.value);
    top.AddEntity(record.className, entity);
  }
  top.AddMovie(IntroMovie());
  top.AddMovie(OutroMovie());
  return ot::DocumentWriter("Level", top).Bytes();
}

// The car's collision shape: the box the car tests use.
inline std::string CarShapeBytes() {
  return R"(<def><shape type="box" width="1.8" length="4" height="0.6" position="0 0 0.8"/></def>)";
}

// A file of the game data: its folder under the data folder, its name and its bytes.
struct File {
  std::string folder;
  std::string name;
  std::string bytes;
};

inline std::vector<File> Files(bool withDefinition) {
  const std::vector<uint8_t> model = kovo::scene::test::WriteModelFile(kovo::cars::test::CarModelDesc()).bytes;
  const std::string modelBytes(model.begin(), model.end());
  std::vector<File> files = {{"levels", "libraries.bliborlet", LibraryBytes()},
          {"levels", "qf_track.borlet", LevelBytes(withDefinition)},
          {"models", kCarModel, modelBytes},
          {"models", "car_low.pig", modelBytes},
          {"collisions", kCarShape, CarShapeBytes()}};
  for (const post_effect_test::TechniqueFile& technique : post_effect_test::PostEffectFiles()) {
    files.push_back({"shaders", technique.name, technique.text});
  }
  return files;
}

}  // namespace fixture_level
