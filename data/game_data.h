#pragma once

// The game's data, and the variants of it the tests load: "libraries.bliborlet" (the
// record classes) and "qf_track.borlet" (a level definition pointing to a race event, the global
// parameters naming the player's car, the car's definition records, a ground box to drive on,
// the intro movie "Intro" with the player's placeholder on track 1, the outros "Movie_Outro_Win" and
// "Outro_Loose_Movie", the outro entity "UI_outroFX" with its two materials, the sun light with its
// lens flare, and a plain record; `withDefinition` false leaves the level definition out). The race-track variant
// (`raceTrack`) adds a race track of straight road chunks with a central lane each, the chase
// camera and a paint of its own on the player's car, and the race's sound: the level's script
// starts the music, the car names its engine package. `Files` adds what the
// level reads from the other data folders: the car's models, its collision shape, the frame's
// post-effect techniques, the sprite technique, and the graphics configuration whose entries for
// the frame's screen and the game's default window name the data library holding the flare's
// sprite and its page; for the race track also the sound pack naming the sounds the race plays,
// the music, the reverb bank and the vehicle-sound packages of the engine, grind and two-wheels
// loops. The plain start (no --level) finds the same level and classes as the garage's
// "qf_garage.borlet" and "garagelib.bliborlet", and the main menu's and the language selection's
// movies.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/ext/camera_controller.h"
#include "data/writers/text_table_writer.h"
#include "data/writers/sprite_writer.h"
#include "data/writers/model_file_writer.h"
#include "data/career.h"
#include "data/writers/graphics_config_writer.h"
#include "data/writers/car_model_desc.h"
#include "data/writers/car_record_writer.h"
#include "data/writers/post_effect_techniques.h"
#include "libs/flinta/tag_loaders.h"
#include "data/hud_movie.h"
#include "data/race_hud_notices.h"
#include "data/boss_qte_hud.h"
#include "data/word_filter_lists.h"
#include "data/writers/abc_writer.h"
#include "data/writers/shape_writer.h"
#include "data/writers/sequence_writer.h"
#include "data/writers/text_writer.h"
#include "data/writers/touch_layout_movie.h"
#include "data/writers/orlet_file_writer.h"
#include "data/writers/vs_package_writer.h"
#include "data/writers/fxb_writer.h"
#include "data/writers/soundpack_writer.h"
#include "data/writers/wav_writer.h"

namespace game_data {

using kovo::cars::test::Field;
using kovo::cars::test::Float;
using kovo::cars::test::Paths;
using kovo::cars::test::PathTo;
using kovo::cars::test::Text;
using kovo::cars::test::UInt;

// A flag of a record, one byte as the level's records store it.
inline Field Bool(std::string name, bool value) {
  return {std::move(name), orlet::test::kTInt8, orlet::test::ParamWriter().Int8(value ? 1 : 0)};
}

// The player's car: its definition's entity name and the model file of its paint.
inline constexpr const char* kCarDefinition = "car";
// The library file of the car named "Car" (the content packs' "car_" + the lower-cased name).
inline constexpr const char* kDefaultCarLibrary = "car_car.bliborlet";
inline constexpr const char* kCarModel = "car.pig";
inline constexpr const char* kCarShape = "car_body.xml";
inline constexpr const char* kIntroMovie = "Intro";
inline constexpr const char* kOutroMovie = "Movie_Outro_Win";
// The lost race's outro: the same place and the same road as the won one's.
inline constexpr const char* kLoseOutroMovie = "Outro_Loose_Movie";
// The race track's sound: the music its script starts and the car's engine package.
inline constexpr const char* kMusic = "m_ingame2";
// The music of a mission's results (its "win" and "lose" segments play from the one tone).
inline constexpr const char* kDebriefMusic = "m_debrief";
inline constexpr const char* kEngineSound = "fixture_engine.wxvs";
// The race track's tutorial race (a race without a mission, a newcomer's first): its script starts
// this tutorial, which lets it be played for some seconds once it is under way, records the first
// tutorial step (so that it is skipped from then on) and leaves the race for the garage and the
// main menu (the race ends under a white fade, as a mission's end does).
inline constexpr const char* kTutorialRaceId = "Tutorial_step_1";
inline constexpr const char* kTutorialRaceMs = "8000";
// The tutorial race of the test variants with quick quests (checks of other things on a short race).
inline constexpr const char* kQuickTutorialRaceMs = "2000";
// The frame's colours: the sky box around the camera and the block ahead on the ground.
inline constexpr int kSkyColour[3] = {40, 160, 220};
inline constexpr int kBlockColour[3] = {230, 30, 30};
inline constexpr int kHiddenColour[3] = {30, 230, 30};
inline constexpr float kSkyHalfSize = 150.0f;
// The race track's land: grass out to the horizon (the sky box's lower half, which every view below
// the horizon meets beyond the road and its verges) and a sandy verge along each side of the road,
// part of every road model (the chunks', the start's and the outro's), a little below the road's
// top and running in under its edges, so that no seam between them shows the grass through.
inline constexpr int kGrassColour[3] = {84, 140, 56};
inline constexpr int kVergeColour[3] = {196, 176, 124};
inline constexpr float kVergeWidth = 10.0f;
inline constexpr float kVergeUnderRoad = 0.5f;
inline constexpr float kVergeTop = -0.02f;
// The frame's screen and the game's default window, which the graphics configuration's entries
// match (and every size of the same proportions), and the data library and sprite set they name.
inline constexpr uint32_t kFrameWidth = 240;
inline constexpr uint32_t kFrameHeight = 320;
inline constexpr uint32_t kWindowWidth = 640;
inline constexpr uint32_t kWindowHeight = 960;
// The white fades of a race's end: half of it to white, all of it back.
inline constexpr int32_t kOutroFadeMs = 1000;
// The lane follower's steering limit, a car's full lock.
inline constexpr float kLaneSteeringLimitDeg = 30.0f;
// The yaw stabiliser's limits: a car spinning faster than this (degrees a second) above this speed
// (km/h) is turned back to its lane's heading.
inline constexpr float kStabiliserMaxYawRateDeg = 90.0f;
inline constexpr float kStabiliserMinSpeedKmh = 20.0f;
// The race gives a car stuck in the air, upside down or standing this long before it respawns it.
inline constexpr int32_t kRespawnAfterMs = 3000;
inline constexpr const char* kGfxLibrary = "ui_fixture";
inline constexpr const char* kSpriteSet = "fx_";
// The flare: two square elements of a solid page (on the sun and a quarter of the way to the
// screen centre), added onto the sky (the page's blue is 0, so the sky's blue stays and red and
// green saturate).
inline constexpr int kFlarePageColour[3] = {250, 200, 0};
inline constexpr int kFlareSide = 12;
// The sun the flare sits on: high ahead of the start, within the flare's distance of the camera.
inline constexpr kovo::math::Vec3 kSunPosition = {0.0f, -200.0f, 45.0f};
inline constexpr float kFlareDistance = 400.0f;
// Where the intro leaves the car: the start of the ground, facing the engine's forward axis (-y).
inline constexpr float kGroundLength = 4000.0f;
inline constexpr float kGroundWidth = 40.0f;
// The race-track variant: its road chunks (straight, along -y from the start), the car's paint
// and the road's colour.
inline constexpr float kRoadChunkLength = 40.0f;
inline constexpr float kRoadHalfWidth = 6.0f;
inline constexpr int kCarPaintColour[3] = {220, 40, 200};
inline constexpr int kRoadColour[3] = {90, 90, 90};
// Where the intro stands the car: at the start of the road, its wheels on it (the race track's
// car model has its wheels' bottom at its origin).
inline kovo::math::Vec3 IntroCarPosition(bool raceTrack) { return {0.0f, 0.0f, raceTrack ? 0.0f : 1.0f}; }
// The road behind the start, where the intro's camera stands (the chunks begin at the start): a
// strip of road of the road's width, shown by the intro.
inline constexpr const char* kStartRoad = "start_road";
inline constexpr float kStartRoadBehind = 40.0f;

// The block ahead of the start: on the ground in the middle of the frame, or on the race track
// beside the road, far enough out that the car and its camera drive past it, not through it: the
// chase camera swings out beside the outer lane when the car turns back from it (by its distance
// behind the car times the sine of the car's turn, some 4 m; the police chase camera further), and
// a block within that reach filled the view for frames on end.
inline constexpr float kBesideRoadX = kRoadHalfWidth + 10.0f;
inline kovo::math::Vec3 BlockPosition(bool raceTrack) { return {raceTrack ? kBesideRoadX : 0.0f, -30.0f, 2.0f}; }
// The block behind a box occluder (the frame leaves it out), moved out beside the
// race track's road with the other block.
inline kovo::math::Vec3 HiddenPosition(bool raceTrack) { return {raceTrack ? kBesideRoadX : 8.0f, -40.0f, 2.0f}; }
inline kovo::math::Vec3 WallPosition(bool raceTrack) { return {raceTrack ? kBesideRoadX : 8.0f, -15.0f, 2.0f}; }

// One record of the level: its class, name, fields and pose. Every record of a class lists the
// same fields (the class is written from the first record of it).
struct Record {
  Record(std::string className_, std::string name_, std::vector<Field> fields_ = {}, kovo::math::Vec3 position_ = {},
         kovo::math::Vec3 scale_ = {1.0f, 1.0f, 1.0f}, kovo::math::Quaternion rotation_ = {})
      : className(std::move(className_)),
        name(std::move(name_)),
        fields(std::move(fields_)),
        position(position_),
        scale(scale_),
        rotation(rotation_) {}

  std::string className;
  std::string name;
  std::vector<Field> fields;
  kovo::math::Vec3 position;
  kovo::math::Vec3 scale;
  kovo::math::Quaternion rotation;
};

// The garage the main menu stands over (the plain start's "qf_garage.borlet" with the room): a
// room behind the start of the track, lit from a lamp above the car, the garage's car marker in
// its middle and the menu's camera ("CameraGarageDirect") looking at it from a front corner.
inline constexpr kovo::math::Vec3 kGarageCentre = {0.0f, 80.0f, 0.0f};
inline constexpr float kGarageHalfSize = 6.0f;
inline constexpr float kGarageHeight = 4.5f;
inline constexpr kovo::math::Vec3 kGarageEye = {4.2f, 80.0f - 6.0f, 2.3f};
inline constexpr kovo::math::Vec3 kGarageLookAt = {0.0f, 80.0f, 1.3f};
// The lamp hangs low enough to be in view in landscape windows too.
inline constexpr float kGarageLampHeight = 3.3f;
inline constexpr float kGarageFovDegrees = 50.0f;
inline constexpr int kGarageLampColour[3] = {255, 248, 225};

// The rotation that turns the cameras' forward axis towards the point from the eye.
inline kovo::math::Quaternion LookingAt(kovo::math::Vec3 eye, kovo::math::Vec3 point) {
  kovo::math::Quaternion rotation;
  kovo::LookRotation(kovo::math::Vec3{point.x - eye.x, point.y - eye.y, point.z - eye.z}, &rotation);
  return rotation;
}

inline std::vector<Record> GarageRoomRecords() {
  return {{"material", "garage_room_material", {Text("Shader", "garage_room.xml")}},
          {"material", "garage_lamp_material", {Text("Shader", "garage_lamp.xml")}},
          {"deco", "garage_room", {Text("Model", "garage_room.pig"), Paths("Materials", {"garage_room_material"})},
           kGarageCentre},
          {"deco", "garage_lamp", {Text("Model", "garage_lamp.pig"), Paths("Materials", {"garage_lamp_material"})},
           kGarageCentre},
          {"marker", "GarageCarMarker", {}, kGarageCentre},
          {"CameraDirect",
           "CameraGarageDirect",
           {Float("Fov", kGarageFovDegrees)},
           kGarageEye,
           {1.0f, 1.0f, 1.0f},
           LookingAt(kGarageEye, kGarageLookAt)}};
}

inline std::vector<Record> CarRecords(bool raceTrack = false) {
  kovo::cars::test::Record chassis = kovo::cars::test::ChassisRecord();
  for (Field& field : chassis.fields) {
    if (field.name == "CollisionShapeName") field = Text("CollisionShapeName", kCarShape);
  }
  const kovo::cars::test::Record physics = kovo::cars::test::PhysicsRecord();
  return {{chassis.className, chassis.name, chassis.fields},
          {physics.className, physics.name, physics.fields},
          {"CarVisualDef", "paint",
           raceTrack ? std::vector<Field>{Text("Model", kCarModel), Paths("Materials", {"car_paint"})}
                     : std::vector<Field>{Text("Model", kCarModel)}},
          {"CarDef",
           kCarDefinition,
           raceTrack ? std::vector<Field>{Text("CarName", "Car"), Paths("CarVisualDefs", {"paint"}),
                                          PathTo("CarChassisDef", chassis.name), PathTo("CarPhysicsDef", physics.name),
                                          Text("EngineSound", kEngineSound), Bool("AvailableInGame", true)}
                     : std::vector<Field>{Text("CarName", "Car"), Paths("CarVisualDefs", {"paint"}),
                                          PathTo("CarChassisDef", chassis.name), PathTo("CarPhysicsDef", physics.name),
                                          Bool("AvailableInGame", true)}}};
}

// The boss fight's boss car (data/career.h), hidden from the garage, and its tuning (members of
// the level's "GlobalParams").
inline std::vector<Record> BossCarRecords() {
  return {{"material", "boss_paint", {Text("Shader", "solid_boss.xml")}},
          {"CarVisualDef", "boss_look", {Text("Model", kCarModel), Paths("Materials", {"boss_paint"})}},
          {"CarDef",
           career::kBossCarDefinition,
           {Text("CarName", career::kBossCarName), Paths("CarVisualDefs", {"boss_look"}),
            PathTo("CarChassisDef", kovo::cars::test::ChassisRecord().name),
            PathTo("CarPhysicsDef", kovo::cars::test::PhysicsRecord().name), Text("EngineSound", kEngineSound),
            Bool("AvailableInGame", false)}}};
}
// The garage's further cars (data/career.h): each a definition named by its id, on the player's
// chassis and physics, with a body model and a paint of its own.
inline std::string GarageCarModel(const career::GarageCar& car) { return std::string(car.id) + ".pig"; }
inline std::string GarageCarShader(const career::GarageCar& car) { return std::string("solid_") + car.id + ".xml"; }
inline std::vector<Record> GarageCarRecords() {
  std::vector<Record> records;
  for (const career::GarageCar& car : career::kGarageCars) {
    const std::string paint = std::string(car.id) + "_paint";
    const std::string look = std::string(car.id) + "_look";
    records.push_back({"material", paint, {Text("Shader", GarageCarShader(car))}});
    records.push_back({"CarVisualDef", look, {Text("Model", GarageCarModel(car)), Paths("Materials", {paint})}});
    records.push_back({"CarDef",
                       car.id,
                       {Text("CarName", car.carName), Paths("CarVisualDefs", {look}),
                        PathTo("CarChassisDef", kovo::cars::test::ChassisRecord().name),
                        PathTo("CarPhysicsDef", kovo::cars::test::PhysicsRecord().name), Text("EngineSound", kEngineSound),
                        Bool("AvailableInGame", true)}});
  }
  return records;
}
inline std::vector<Field> BossParamFields() {
  return {Float("BossMaxHealth", career::kBossMaxHealth),
          UInt("BossSpeedLossIfAheadOfPlayer", career::kBossSlowSpeedPercent),
          UInt("BossSpeedLossIfAheadOfPlayerDistance", career::kBossSlowLeadMetres),
          Float("DistanceToFailMission", static_cast<float>(career::kBossEscapeMetres))};
}

// Every record of the level, the level definition first when there is one.
inline std::vector<Record> ChaseCameraRecords();
inline std::vector<Record> IntroCameraRecords();
inline std::vector<Record> RaceTrackRecords();  // data/track_content.inl
inline std::vector<Field> ChaseTuningFields();   // data/track_content.inl
inline std::vector<Field> NitroPickupFields();   // data/track_content.inl
inline Record PoliceChaseCameraRecord(const std::vector<Field>& chase);  // data/track_content.inl
inline Record SoundParamsRecord();

// The materials of a model of two, each by its name in the model (a multi-material list).
inline Field TwoMaterials(const std::string& first, const std::string& firstMaterial, const std::string& second,
                          const std::string& secondMaterial) {
  return kovo::cars::test::LabelledPaths("Materials", {{first, firstMaterial}, {second, secondMaterial}});
}
// A road model's materials: the road's and its verges'.
inline Field RoadMaterials() { return TwoMaterials("road", "road_material", "verge", "verge_material"); }

// garageRoom: the garage's room, car marker and camera too, which the level's script shows (the
// loading hides every entity before the level's script runs).
inline std::vector<Record> LevelRecords(bool withDefinition, bool raceTrack = false, bool garageRoom = false) {
  std::vector<Record> records;
  if (raceTrack) {
    // Its scripts name the race's intro movie, log when the race starts, after a wait in a script
    // thread (with what the race and mission functions answer, the HUD's intro mini-map and the
    // player car's scripted moves), and when it ends.
    records.push_back({"RaceEvent",
                       "race",
                       {PathTo("RaceTrack", "track"),
                        {"OnStart", orlet::test::kTScript,
                         orlet::test::ParamWriter().Str("\n  PlayIntroMovie(\"" + std::string(kIntroMovie) + "\")\n"
                                                        "  print(\"race script: OnStart, countdown \" .. "
                                                        "tostring(_countdownEnabled))\n  Wait(500)\n  "
                                                        "StartAnnouncement(\"STR_FIXTURE_GO\", 3)\n  "
                                                        "IntroMinimapInit()\n  IntroMinimapStart(true, 0)\n  IntroMinimapEnd()\n  "
                                                        "RefillPlayerFuel()\n  StartAutoDrift(0.25, 0)\n  StopAutoDrift()\n  "
                                                        "print(\"race script: 500 ms later\", GetEntityId(-1) > 0)\n  "
                                                        "print(\"race script: mission \" .. tostring((GetCurrentMissionID())) .. "
                                                        "\", player car \" .. tostring(GetPlayerRacer() ~= nil) .. "
                                                        "\", next wait \" .. tostring(GetWaitTime(0)))\n  " +
                                                        std::string("if GetCurrentMissionID() == nil then StartTutorial(\"") +
                                                        kTutorialRaceId + "\") end" + career::BossFightScript())},
                        {"OnFinish", orlet::test::kTScript,
                         orlet::test::ParamWriter().Str(" print(\"race script: OnFinish\")")}}});
  } else {
    records.push_back({"RaceEvent", "race", {}});
  }
  if (withDefinition) {
    // Its script switches the lens-flare pass on, as a level's script does.
    records.push_back({"leveldef",
                       "def",
                       {Text("LevelName", "Fixture"), PathTo("DefaultRaceEvent", "race"),
                        Text("GlobalScript", (raceTrack ? std::string("EnableLensFlare(true) PlayMusic(\"") + kMusic +
                                                              "\", true, 0) print(\"level script: GlobalScript runs\")"
                                                        : std::string("EnableLensFlare(true)")) +
                                                 (garageRoom ? " Show(\"garage_room\") Show(\"garage_lamp\")" : ""))}});
  }
  records.push_back({"GlobalParams",
                     "globals",
                     {Float("Gravity", -25.0f), PathTo("DefaultCar", kCarDefinition), UInt("OutroFadeDuration", kOutroFadeMs),
                      UInt("AirTimeBeforeRespawn", kRespawnAfterMs), UInt("CorruptedStateTimeBeforeRespawn", kRespawnAfterMs),
                      UInt("StoppedTimeBeforeRespawn", kRespawnAfterMs),
                      // The nitro tank and its boost: a full tank lasts five seconds and adds half the
                      // car's top speed.
                      Float("NitroCapacity", 100.0f), Float("NitroConsumption", 20.0f), Float("Nitro_Med_Boost", 0.5f),
                      Float("Nitro_Best_Boost", 0.5f), Float("Nitro_Best_Activation", 1.0f),
                      // The lane follower's steering limit (degrees): without one no car steers
                      // towards its lane's line.
                      Float("StabilizeCarMaxSteeringAngle", kLaneSteeringLimitDeg),
                      // The yaw stabiliser catches a car away from its lane's line only once it
                      // spins this fast (degrees a second) above this speed: unset, it held every
                      // car to its lane's heading, so none could steer to a lateral offset.
                      Float("StabilizeCarMaxAngleVelocity", kStabiliserMaxYawRateDeg),
                      Float("StabilizeCarMinSpeedKph", kStabiliserMinSpeedKmh)}});
  for (Field& field : ChaseTuningFields()) records.back().fields.push_back(std::move(field));
  for (Field& field : NitroPickupFields()) records.back().fields.push_back(std::move(field));
  if (raceTrack) {
    for (Field& field : BossParamFields()) records.back().fields.push_back(std::move(field));
  }
  records.push_back({"Thing", "road", {}});
  for (Record& car : CarRecords(raceTrack)) records.push_back(std::move(car));
  if (raceTrack) {
    for (Record& car : BossCarRecords()) records.push_back(std::move(car));
    for (Record& car : GarageCarRecords()) records.push_back(std::move(car));
  }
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
  // (The race track's intro looks through its own camera, on the same track of the movie.)
  if (!raceTrack) records.push_back({"marker", "intro_camera", {}, {0.0f, 20.0f, 6.0f}});
  records.push_back({"marker", "intro_car", {}, IntroCarPosition(raceTrack)});
  records.push_back({"marker", "outro_camera", {}, {0.0f, -40.0f, 6.0f}});
  records.push_back({"marker", "outro_car", {}, {0.0f, -60.0f, 1.0f}});
  // The outro's entity and the materials it takes on a won or a lost race.
  records.push_back({"Thing", "UI_outroFX", {}, {0.0f, -50.0f, 3.0f}});
  records.push_back({"material", "Material_UI_outroFX", {Text("Shader", "solid_block.xml")}});
  records.push_back({"material", "Material_UI_outroFX_FAIL", {Text("Shader", "solid_block.xml")}});
  // What the frame shows: the sky box around the camera and a block 30 m ahead of the start.
  records.push_back({"material", "sky_material", {Text("Shader", "solid_sky.xml")}});
  records.push_back({"material", "block_material", {Text("Shader", "solid_block.xml")}});
  if (raceTrack) {
    // The race track's sky box has the grass below its horizon.
    records.push_back({"material", "ground_material", {Text("Shader", "solid_grass.xml")}});
    records.push_back({"SkyBox", "sky",
                       {Text("Model", "sky.pig"), TwoMaterials("sky", "sky_material", "ground", "ground_material"),
                        Bool("UseMultiMaterials", true)}});
  } else {
    records.push_back({"SkyBox", "sky", {Text("Model", "sky.pig"), Paths("Materials", {"sky_material"})}});
  }
  records.push_back(
      {"deco", "block", {Text("Model", "block.pig"), Paths("Materials", {"block_material"})}, BlockPosition(raceTrack)});
  // A block to the right behind a box occluder: the frame leaves it out.
  records.push_back({"material", "hidden_material", {Text("Shader", "solid_hidden.xml")}});
  records.push_back(
      {"deco", "hidden", {Text("Model", "block.pig"), Paths("Materials", {"hidden_material"})}, HiddenPosition(raceTrack)});
  records.push_back({"Occluder", "wall", {}, WallPosition(raceTrack), {16.0f, 1.0f, 16.0f}});
  // The sun and its flare: the level moves the flare onto the light, tests it for visibility and
  // draws its element with the sprite manager's sprite.
  records.push_back({"light", "Lightshaft_light_MAIN", {}, kSunPosition});
  records.push_back({"LensFlareElement",
                     "flare_glow",
                     {Text("Sprite", "flare 0"), Text("Blending", "Additive"), Float("Distance", 0.0f),
                      Float("Scale", 1.0f)}});
  records.push_back({"LensFlareElement",
                     "flare_ring",
                     {Text("Sprite", "flare 0"), Text("Blending", "additive"), Float("Distance", 0.25f),
                      Float("Scale", 0.5f)}});
  records.push_back({"LensFlareDef", "flare_def", {Paths("Elements", {"flare_glow", "flare_ring"})}});
  records.push_back({"LensFlareEntity",
                     "FX_LensFlare_MAIN",
                     {PathTo("FlareDef", "flare_def"), Float("MinDist", kFlareDistance)},
                     kSunPosition});
  if (raceTrack) {
    for (Record& record : RaceTrackRecords()) records.push_back(std::move(record));
    for (Record& record : ChaseCameraRecords()) records.push_back(std::move(record));
    for (Record& record : IntroCameraRecords()) records.push_back(std::move(record));
    records.push_back({"deco", kStartRoad, {Text("Model", "start_road.pig"), RoadMaterials(), Bool("UseMultiMaterials", true)}});
    records.push_back(SoundParamsRecord());
  }
  if (garageRoom) {
    for (Record& record : GarageRoomRecords()) records.push_back(std::move(record));
  }
  // The road's decorations name two materials (the road's and its verges'); the other decorations
  // one, and every record of a class lists the same fields.
  if (raceTrack) {
    for (Record& record : records) {
      if (record.className == "deco" && record.fields.size() == 2) record.fields.push_back(Bool("UseMultiMaterials", false));
    }
  }
  return records;
}

// The race's sound parameters: the level's volumes whole, and the engine's tone through every
// virtual gear from the gear's base speed up to the gearbox's top (a straight line over the gear's
// time), with a short dip back after each shift.
inline constexpr int kDeclutchMs = 300;

inline Record SoundParamsRecord() {
  const auto line = [](const std::string& name, float from, float to) {
    return kovo::cars::test::Vectors(name, {{0.0f, from}, {1.0f, to}});
  };
  std::vector<Field> fields = {Float("MusicVolume", 100.0f), Float("SfxVolume", 100.0f),
                               line("DeclutchRPMEffectCurve", 1.0f, 0.0f),
                               Float("DeclutchRPMEffectDuration", static_cast<float>(kDeclutchMs))};
  for (int gear = 1; gear <= 4; ++gear) fields.push_back(line("GearProgressToEngineRPM_" + std::to_string(gear), 0.0f, 1.0f));
  return {"GlobalSoundParams", "sound_params", fields};
}

// The race track's intro: a shot of the car standing at the start of the road through
// "Intro_Camera" on the movie's first track. The camera swings round the car over the intro's
// two seconds, from low beside its front (the road under the car and before the camera) round
// its right side to high behind it, looking at the car all the way, so that every frame of the
// intro shows the car on the road from a new place. It ends behind the car, the road running
// ahead of it to the horizon, with the car a little above where the chase camera shows it in
// play. The intro's deco camera, "Intro_Camera_Deco", stands where the shot ends: with it the
// intro leads into play, the car going on from where the movie left it at its starting speed
// while the view blends from the intro camera into the chase camera over the settle time.
inline constexpr int32_t kIntroMs = 2000;
// The camera's keys, this far apart (the movie blends between them in a straight line).
inline constexpr int32_t kIntroKeyMs = 100;
inline constexpr float kIntroFovDegrees = 55.0f;
// The shot's path round the car, by the angle from straight behind the car towards its right side
// (the car faces -y; its right is -x), the distance from the car and the height above the road.
struct IntroShotPose {
  float degreesFromBehind;
  float distance;
  float height;
};
inline constexpr IntroShotPose kIntroShotFrom = {140.0f, 8.0f, 1.8f};
inline constexpr IntroShotPose kIntroShotTo = {12.0f, 9.5f, 3.6f};
// The point the camera looks at: under the car, so that the car stands above the middle of the
// view (where the chase camera, lower in the view, takes it over), moving ahead of the car as the
// camera comes behind it (so that the road ahead fills the upper part of the last frames).
inline constexpr kovo::math::Vec3 kIntroLookFrom = {0.0f, 0.0f, -0.45f};
inline constexpr kovo::math::Vec3 kIntroLookTo = {0.0f, -3.0f, -0.9f};

// How far along the shot the camera is at a share t (0 to 1) of the intro: it starts at one and a
// half times its mean speed and slows to half of it, so that it still moves in the last frame.
inline float IntroShotProgress(float t) { return t * (1.5f - 0.5f * t); }

inline kovo::math::Vec3 IntroLookAt(float t) {
  const float s = IntroShotProgress(t);
  return {kIntroLookFrom.x + (kIntroLookTo.x - kIntroLookFrom.x) * s,
          kIntroLookFrom.y + (kIntroLookTo.y - kIntroLookFrom.y) * s,
          kIntroLookFrom.z + (kIntroLookTo.z - kIntroLookFrom.z) * s};
}

inline kovo::math::Vec3 IntroEye(float t) {
  const float s = IntroShotProgress(t);
  const float degrees = kIntroShotFrom.degreesFromBehind + (kIntroShotTo.degreesFromBehind - kIntroShotFrom.degreesFromBehind) * s;
  const float distance = kIntroShotFrom.distance + (kIntroShotTo.distance - kIntroShotFrom.distance) * s;
  const float height = kIntroShotFrom.height + (kIntroShotTo.height - kIntroShotFrom.height) * s;
  const float radians = degrees * 3.14159265f / 180.0f;
  return {-distance * std::sin(radians), distance * std::cos(radians), height};
}

inline orlet::test::TrackWriter IntroCameraTrack() {
  orlet::test::TrackWriter track = orlet::test::TrackWriter::Entity("Intro_Camera");
  constexpr uint8_t kLinear = 1;
  for (int32_t ms = 0; ms <= kIntroMs; ms += kIntroKeyMs) {
    const float t = static_cast<float>(ms) / static_cast<float>(kIntroMs);
    const kovo::math::Vec3 eye = IntroEye(t);
    track.Key(static_cast<uint32_t>(ms)).Position(kLinear, eye).Rotation(kLinear, LookingAt(eye, IntroLookAt(t)));
  }
  return track;
}

inline std::vector<Record> IntroCameraRecords() {
  const kovo::math::Vec3 start = IntroEye(0.0f);
  const kovo::math::Vec3 end = IntroEye(1.0f);
  return {{"CameraDirect", "Intro_Camera", {Float("Fov", kIntroFovDegrees)}, start, {1.0f, 1.0f, 1.0f},
           LookingAt(start, IntroLookAt(0.0f))},
          {"marker", "Intro_Camera_Deco", {}, end, {1.0f, 1.0f, 1.0f}, LookingAt(end, IntroLookAt(1.0f))}};
}

// The chase camera: its set-up (behind and above the car, no delays) and the car camera naming it
// for the central lane.
inline std::vector<Record> ChaseCameraRecords() {
  const auto vec3 = [](const char* name, float x, float y, float z) {
    return kovo::cars::test::Vectors(name, {{x, y, z}});
  };
  const auto curve = [](const char* name, float x1, float y1) {
    return kovo::cars::test::Vectors(name, {{0.0f, 0.0f}, {x1, y1}});
  };
  std::vector<Field> chase = {
      UInt("CameraLeaningDelay", 0), Float("LeaningMinSpeed", 0.0f), Float("LeaningMaxSpeed", 100.0f),
      Bool("MaintainHorizont", true), Float("Distance", 8.0f), Float("Height", 3.0f), Float("Right", 0.0f),
      Float("HorizontalOffset", 0.0f), Float("HorizontalOffsetWhenDrifting", 0.0f),
      Float("HorizontalDelayOffsetWhenDrifting", 0.0f), Float("HeightOffset", 1.0f), Float("RightOffset", 0.0f),
      Float("LeaningDistance", 0.0f), UInt("YawCorrectionDelay", 0), UInt("DefaultConfigCameraDelay", 0),
      vec3("SpeedAdditionalParameters", 0.0f, 0.0f, 0.0f), Bool("EnableCameraDelayWhenDrifting", false),
      Float("LeaningDistanceWhenDrifting", 0.0f), UInt("YawCorrectionDelayWhenDrifting", 0),
      UInt("DriftingDeltaFovDelay", 0), Float("DriftingDeltaFov", 0.0f), Float("DistanceWhenNitroing", 8.0f),
      Float("HeightWhenNitroing", 3.0f), UInt("YawCorrectionDelayWhenNitroing", 0),
      UInt("NitroingConfigCameraDelay", 0), vec3("VibrationDeltasWhenNitroing", 0.0f, 0.0f, 0.0f),
      Float("JumpMaximumAdditionalFov", 0.0f), Float("JumpMaximumAdditionalDistance", 0.0f),
      Float("JumpDistanceIncreaseDelay", 0.0f), Float("JumpDistanceIncreaseTime", 1000.0f),
      UInt("JumpDistanceDecreaseTime", 500), Float("HorizontalDelayTime", 0.0f), Float("VerticalDelayTime", 0.0f),
      Bool("TestCollisions", false), Float("Fov", 60.0f), curve("SpeedDeltaFovCurve", 200.0f, 0.0f),
      curve("RollingCurve", 2.0f, 0.0f), curve("RollingCurveForDrift", 2.0f, 0.0f),
      vec3("NitroDeltaFov", 0.0f, 0.0f, 0.0f), UInt("NitroFovDelay", 250), Float("MinShakeAmplitude", 0.0f),
      Float("MaxShakeAmplitude", 0.0f), Float("ShakeFrequency", 20.0f), UInt("MinShakeDuration", 200),
      UInt("MaxShakeDuration", 600), Float("VibrationMaxPitchIntensity", 0.0f),
      Float("VibrationMinSpeedPercent", 20.0f), Float("VibrationMaxSpeedPercent", 80.0f)};
  return {{"CameraCarDef", "chase", chase}, PoliceChaseCameraRecord(chase),
          {"CameraCar", "carCamera", {PathTo("CentralLaneCam", "chase"), PathTo("PoliceChaseCam", "police_chase")}},
          {"material", "car_paint", {Text("Shader", "solid_car.xml")}}};
}

inline orlet::test::MovieWriter IntroMovie(bool raceTrack) {
  using orlet::test::MovieWriter;
  using orlet::test::TrackWriter;
  // The loading state hides and disables every entity of the level before the race; what the race
  // shows is the chunks' and the movies' tracks'. The fixture has no chunks: the world's pieces
  // (the ground, the sky, the blocks, the occluder and the sun) are entities of the intro's tracks.
  MovieWriter movie = MovieWriter(kIntroMovie, 0, kIntroMs, 0);
  movie.Track(raceTrack ? IntroCameraTrack()
                       : TrackWriter::Entity("intro_camera").Key(0).Position(0, kovo::math::Vec3{0.0f, 20.0f, 6.0f}))
      .Track(TrackWriter::Entity("intro_car").Key(0).Position(0, IntroCarPosition(raceTrack)))
      .Track(TrackWriter::Entity("ground").Key(0).Position(0, kovo::math::Vec3{0.0f, -kGroundLength / 2.0f + 50.0f, -1.0f}))
      .Track(TrackWriter::Entity("sky").Key(0).Position(0, kovo::math::Vec3{0.0f, 0.0f, 0.0f}))
      .Track(TrackWriter::Entity("block").Key(0).Position(0, BlockPosition(raceTrack)))
      .Track(TrackWriter::Entity("hidden").Key(0).Position(0, HiddenPosition(raceTrack)))
      .Track(TrackWriter::Entity("wall").Key(0).Position(0, WallPosition(raceTrack)))
      // The sun: lit, it aims the shadow camera at the car every frame.
      .Track(TrackWriter::Entity("Lightshaft_light_MAIN").Key(0).Position(0, kSunPosition));
  if (raceTrack) movie.Track(TrackWriter::Entity(kStartRoad).Key(0).Position(0, kovo::math::Vec3{}));
  return movie;
}

inline orlet::test::MovieWriter OutroMovie(const char* name = kOutroMovie) {
  using orlet::test::MovieWriter;
  using orlet::test::TrackWriter;
  return MovieWriter(name, 0, 1000, 0)
      .Track(TrackWriter::Entity("outro_camera").Key(0).Position(0, kovo::math::Vec3{0.0f, -40.0f, 6.0f}))
      .Track(TrackWriter::Entity("outro_car").Key(0).Position(0, kovo::math::Vec3{0.0f, -60.0f, 1.0f}));
}

inline std::string LibraryBytes(bool raceTrack = false) {
  namespace ot = orlet::test;
  ot::LibraryFileWriter library;
  ot::StandardTypes(library);
  // Both variants of the level share the classes: they come from the level with its definition.
  std::map<std::string, bool> written;
  for (const Record& record : LevelRecords(true, raceTrack, true)) {
    if (written[record.className]) continue;
    written[record.className] = true;
    std::vector<ot::LibraryFileWriter::Def> defs;
    for (const Field& field : record.fields) defs.push_back({field.name, field.type});
    library.AddClass(record.className, record.className == "Thing" ? 1 : 0, defs);
  }
  library.AddClass("CarVisual", 0, {});
  return library.Bytes();
}

// The default car's own library, as the game ships it beside the levels: the pack the loading
// checks for the player's current car. Its classes are the level library's own.
inline std::string CarLibraryBytes() {
  orlet::test::LibraryFileWriter library;
  orlet::test::StandardTypes(library);
  return library.Bytes();
}

// The loading screen's hints: the loading state shows one of "STR_LOADING_HINT2_1" to
// "STR_LOADING_HINT2_30" (kHintCount of them) at random, here the few hints in turn.
inline constexpr const char* kLoadingHints[] = {
    "Swipe left or right to change lanes.",
    "Swipe up on a ramp to jump, sideways in the air for a barrel roll.",
    "Tap NITRO for a burst of speed.",
    "Brush past traffic for near misses; ram it from behind for a takedown.",
    "Lose the police before they box you in.",
    "Pick up nitro, cash and repairs on the road.",
    "Win races for coins to buy and upgrade cars in the garage.",
};
inline constexpr int kLoadingHintIds = 30;

inline std::vector<std::pair<std::string, std::string>> LoadingHintTexts(std::vector<std::pair<std::string, std::string>> texts) {
  constexpr int hints = static_cast<int>(std::size(kLoadingHints));
  for (int i = 1; i <= kLoadingHintIds; ++i) {
    texts.emplace_back("STR_LOADING_HINT2_" + std::to_string(i), kLoadingHints[(i - 1) % hints]);
  }
  return texts;
}

// garageRoom: the garage's room, car marker and camera beside the level.
inline std::string LevelBytes(bool withDefinition, bool raceTrack = false, bool garageRoom = false) {
  namespace ot = orlet::test;
  ot::FolderWriter top("Top");
  for (const Record& record : LevelRecords(withDefinition, raceTrack, garageRoom)) {
    ot::EntityWriter entity(record.name);
    entity.Position(record.position).Scale(record.scale).Rotation(record.rotation);
    for (const Field& field : record.fields) entity.Param(field.value);
    top.AddEntity(record.className, entity);
  }
  top.AddMovie(IntroMovie(raceTrack));
  top.AddMovie(OutroMovie());
  top.AddMovie(OutroMovie(kLoseOutroMovie));
  return ot::DocumentWriter("Level", top).Bytes();
}

// A box from `lo` to `hi`, drawn from inside and outside.
inline kovo::scene::test::SubMeshDesc BoxSubMesh(const std::string& material, kovo::math::Vec3 lo, kovo::math::Vec3 hi) {
  kovo::scene::test::SubMeshDesc sub;
  sub.material = material;
  sub.vertexCount = 8;
  for (int i = 0; i < 8; ++i) {
    sub.values[kovo::scene::kAttributePositions].push_back(
        {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z, 0.0f});
  }
  sub.indices = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 0, 1, 4, 4, 1, 5,
                 2, 3, 6, 6, 3, 7, 0, 2, 4, 4, 2, 6, 1, 3, 5, 5, 3, 7};
  return sub;
}

inline void SetMeshBox(kovo::scene::test::MeshDesc& mesh, kovo::math::Vec3 lo, kovo::math::Vec3 hi) {
  mesh.boxMin[0] = lo.x, mesh.boxMin[1] = lo.y, mesh.boxMin[2] = lo.z;
  mesh.boxMax[0] = hi.x, mesh.boxMax[1] = hi.y, mesh.boxMax[2] = hi.z;
}

inline std::string ModelBytes(const kovo::scene::test::ModelDesc& desc) {
  const std::vector<uint8_t> bytes = kovo::scene::test::WriteModelFile(desc).bytes;
  return std::string(bytes.begin(), bytes.end());
}

// A cube of the given half size around its origin, drawn from inside and outside.
inline std::string CubeModelBytes(float half) {
  const kovo::math::Vec3 lo{-half, -half, -half};
  const kovo::math::Vec3 hi{half, half, half};
  kovo::scene::test::ModelDesc desc = kovo::scene::test::OneMeshModel({BoxSubMesh("solid", lo, hi)});
  SetMeshBox(desc.slots[0].meshes[0], lo, hi);
  return ModelBytes(desc);
}

// One sub-mesh of several boxes (one batch), each drawn from inside and outside.
inline kovo::scene::test::SubMeshDesc BoxesSubMesh(const std::string& material,
                                                  const std::vector<std::pair<kovo::math::Vec3, kovo::math::Vec3>>& boxes) {
  kovo::scene::test::SubMeshDesc sub;
  sub.material = material;
  sub.vertexCount = 0;
  sub.indices.clear();
  for (const auto& [lo, hi] : boxes) {
    const kovo::scene::test::SubMeshDesc box = BoxSubMesh(material, lo, hi);
    for (uint16_t index : box.indices) sub.indices.push_back(static_cast<uint16_t>(index + sub.vertexCount));
    for (const auto& value : box.values[kovo::scene::kAttributePositions]) sub.values[kovo::scene::kAttributePositions].push_back(value);
    sub.vertexCount = static_cast<uint16_t>(sub.vertexCount + box.vertexCount);
  }
  return sub;
}

// A strip of road from y0 to y1 (y0 < y1) with its verges: the road's slab (material "road") and,
// in one sub-mesh (material "verge"), a thin slab along each side from under the road's edge out
// to kVergeWidth beyond it, its top kVergeTop under the road's. The entity names both materials.
inline kovo::scene::test::ModelDesc RoadStripModel(float y0, float y1) {
  const kovo::math::Vec3 lo{-kRoadHalfWidth, y0, -0.05f};
  const kovo::math::Vec3 hi{kRoadHalfWidth, y1, 0.0f};
  const float inner = kRoadHalfWidth - kVergeUnderRoad;
  const float outer = kRoadHalfWidth + kVergeWidth;
  const float bottom = kVergeTop - 0.05f;
  kovo::scene::test::ModelDesc desc = kovo::scene::test::OneMeshModel(
      {BoxSubMesh("road", lo, hi),
       BoxesSubMesh("verge", {{{-outer, y0, bottom}, {-inner, y1, kVergeTop}}, {{inner, y0, bottom}, {outer, y1, kVergeTop}}})});
  SetMeshBox(desc.slots[0].meshes[0], {-outer, y0, bottom}, {outer, y1, 0.0f});
  return desc;
}
inline std::string RoadStripModelBytes(float y0, float y1) { return ModelBytes(RoadStripModel(y0, y1)); }

// A road chunk's model: a strip of road with its verges along -y whose "end" node marks where the
// next chunk starts.
inline std::string RoadModelBytes() {
  kovo::scene::test::ModelDesc desc = RoadStripModel(-kRoadChunkLength, 0.0f);
  kovo::scene::test::NodeDesc end;
  end.name = "end";
  end.parent = 0;
  end.position[1] = -kRoadChunkLength;
  desc.nodes.push_back(end);
  return ModelBytes(desc);
}

// The sky box of the race track: the sky above the horizon (material "sky") and the grass below it
// (material "ground"), each half a cube around the camera: the land beyond the road and its verges
// reaches the horizon in every direction.
inline std::string SkyAndGroundModelBytes(float half) {
  kovo::scene::test::ModelDesc desc = kovo::scene::test::OneMeshModel(
      {BoxSubMesh("sky", {-half, -half, 0.0f}, {half, half, half}), BoxSubMesh("ground", {-half, -half, -half}, {half, half, 0.0f})});
  SetMeshBox(desc.slots[0].meshes[0], {-half, -half, -half}, {half, half, half});
  return ModelBytes(desc);
}

// A car whose body is made of boxes, painted with the car's material.
inline std::string PaintedCarModelBytes(const std::vector<career::BodyBox>& boxes) {
  kovo::scene::test::ModelDesc desc = kovo::cars::test::CarModelDesc();
  kovo::math::Vec3 lo{boxes[0].lo[0], boxes[0].lo[1], boxes[0].lo[2]};
  kovo::math::Vec3 hi{boxes[0].hi[0], boxes[0].hi[1], boxes[0].hi[2]};
  std::vector<kovo::scene::test::SubMeshDesc> subMeshes;
  for (const career::BodyBox& box : boxes) {
    lo = {std::min(lo.x, box.lo[0]), std::min(lo.y, box.lo[1]), std::min(lo.z, box.lo[2])};
    hi = {std::max(hi.x, box.hi[0]), std::max(hi.y, box.hi[1]), std::max(hi.z, box.hi[2])};
    subMeshes.push_back(BoxSubMesh("exterior", {box.lo[0], box.lo[1], box.lo[2]}, {box.hi[0], box.hi[1], box.hi[2]}));
  }
  kovo::scene::test::MeshSlotDesc body = kovo::cars::test::MeshAt(kovo::cars::test::kCar, "exterior", lo, hi);
  body.meshes[0].subMeshes = std::move(subMeshes);
  desc.slots.push_back(body);
  return ModelBytes(desc);
}
// The player's car with a body the size of its collision box.
inline std::string PaintedCarModelBytes() { return PaintedCarModelBytes({{{-0.9f, -2.0f, 0.2f}, {0.9f, 2.0f, 1.2f}}}); }

// A technique drawing one colour through the object's world-view-projection, both faces.
inline std::string SolidTechnique(const int (&colour)[3], bool depthWrite) {
  const auto channel = [](int byte) { return std::to_string(byte) + ".0 / 255.0"; };
  return std::string("<technique><pass name=\"p0\"><uniforms><var name=\"u_wvp\" type=\"mat4\" "
                     "val=\"matrix.worldViewProj\"/></uniforms><attributes><var name=\"a_pos\" val=\"mesh.positions\"/>"
                     "</attributes><renderstate><depthTest val=\"true\"/><depthWrite val=\"") +
         (depthWrite ? "true" : "false") +
         "\"/><culling val=\"false\"/></renderstate><shader><vshader><![CDATA[attribute vec3 a_pos; uniform mat4 u_wvp;"
         " void main() { gl_Position = u_wvp * vec4(a_pos, 1.0); }]]></vshader><fshader><![CDATA[precision mediump float;"
         " void main() { gl_FragColor = vec4(" +
         channel(colour[0]) + ", " + channel(colour[1]) + ", " + channel(colour[2]) +
         ", 1.0); }]]></fshader></shader></pass></technique>";
}

// The lamp's light at a point of the room (in the room model's own positions: the model is drawn at
// the room's centre, the lamp above it): brightest under the lamp, darker towards the corners.
inline float GarageRoomLight(float x, float y, float z) {
  const float dz = z - kGarageLampHeight;
  return std::clamp(1.45f - std::sqrt(x * x + y * y + dz * dz) / 6.5f, 0.3f, 1.0f);
}

// The garage room's walls, floor and ceiling in the colours the room model carries: the lamp's
// light is worked out once by the data writer at the model's vertices, and the room, which fills
// the screen behind the main menu, costs a frame no more than one colour a pixel.
inline std::string GarageRoomTechnique() {
  return "<technique><pass name=\"p0\"><uniforms><var name=\"u_wvp\" type=\"mat4\" val=\"matrix.worldViewProj\"/>"
         "</uniforms><attributes><var name=\"a_pos\" val=\"mesh.positions\"/><var name=\"a_colour\" val=\"mesh.colors\"/>"
         "</attributes><renderstate><depthTest val=\"true\"/><depthWrite val=\"true\"/><culling val=\"false\"/>"
         "</renderstate><shader><vshader><![CDATA[attribute vec3 a_pos; attribute vec4 a_colour; uniform mat4 u_wvp;"
         " varying vec3 v_colour; void main() { v_colour = a_colour.rgb; gl_Position = u_wvp * vec4(a_pos, 1.0); }]]>"
         "</vshader><fshader><![CDATA[precision mediump float; varying vec3 v_colour;"
         " void main() { gl_FragColor = vec4(v_colour, 1.0); }]]></fshader></shader></pass></technique>";
}

// The room: a box around the car from its floor (z = 0) to its ceiling, drawn from inside. Each face
// is a grid of cells about a metre wide whose corners carry the face's colour (a blue-grey floor,
// warm walls, a dark ceiling) under the lamp's light. The light changes almost linearly across a
// cell, so the colours interpolated between the corners stay within a few levels of the light
// worked out at every pixel; finer cells only add triangles, which the software rasteriser of a
// headless run sets up one by one (half-metre cells, four times as many, cost a menu frame about
// 1.6 ms more and looked the same).
inline std::string GarageRoomModelBytes() {
  constexpr float kCell = 1.0f;
  const float h = kGarageHalfSize;
  const float top = kGarageHeight;
  struct Face {
    kovo::math::Vec3 origin, u, v;
    float colour[3];
  };
  const float floorColour[3] = {0.42f, 0.45f, 0.52f};
  const float ceilingColour[3] = {0.30f, 0.28f, 0.26f};
  const float wallColour[3] = {0.78f, 0.64f, 0.46f};
  const auto face = [](kovo::math::Vec3 origin, kovo::math::Vec3 u, kovo::math::Vec3 v, const float (&colour)[3]) {
    return Face{origin, u, v, {colour[0], colour[1], colour[2]}};
  };
  const Face faces[] = {
      face({-h, -h, 0.0f}, {2 * h, 0.0f, 0.0f}, {0.0f, 2 * h, 0.0f}, floorColour),
      face({-h, -h, top}, {2 * h, 0.0f, 0.0f}, {0.0f, 2 * h, 0.0f}, ceilingColour),
      face({-h, -h, 0.0f}, {0.0f, 2 * h, 0.0f}, {0.0f, 0.0f, top}, wallColour),
      face({h, -h, 0.0f}, {0.0f, 2 * h, 0.0f}, {0.0f, 0.0f, top}, wallColour),
      face({-h, -h, 0.0f}, {2 * h, 0.0f, 0.0f}, {0.0f, 0.0f, top}, wallColour),
      face({-h, h, 0.0f}, {2 * h, 0.0f, 0.0f}, {0.0f, 0.0f, top}, wallColour),
  };
  const auto length = [](kovo::math::Vec3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); };
  kovo::scene::test::SubMeshDesc sub;
  sub.material = "room";
  sub.attributes = kovo::scene::AttributeBit(kovo::scene::kAttributePositions) |
                   kovo::scene::AttributeBit(kovo::scene::kAttributeColors);
  sub.indices.clear();
  uint32_t vertices = 0;
  for (const Face& f : faces) {
    const int across = std::max(1, static_cast<int>(std::lround(length(f.u) / kCell)));
    const int up = std::max(1, static_cast<int>(std::lround(length(f.v) / kCell)));
    const uint32_t first = vertices;
    for (int j = 0; j <= up; ++j) {
      for (int i = 0; i <= across; ++i) {
        const float s = static_cast<float>(i) / across;
        const float t = static_cast<float>(j) / up;
        const float x = f.origin.x + f.u.x * s + f.v.x * t;
        const float y = f.origin.y + f.u.y * s + f.v.y * t;
        const float z = f.origin.z + f.u.z * s + f.v.z * t;
        const float light = GarageRoomLight(x, y, z);
        sub.values[kovo::scene::kAttributePositions].push_back({x, y, z, 0.0f});
        sub.values[kovo::scene::kAttributeColors].push_back(
            {std::round(f.colour[0] * light * 255.0f), std::round(f.colour[1] * light * 255.0f),
             std::round(f.colour[2] * light * 255.0f), 255.0f});
        ++vertices;
      }
    }
    const auto at = [&](int i, int j) { return static_cast<uint16_t>(first + j * (across + 1) + i); };
    for (int j = 0; j < up; ++j) {
      for (int i = 0; i < across; ++i) {
        sub.indices.insert(sub.indices.end(), {at(i, j), at(i + 1, j), at(i, j + 1), at(i, j + 1), at(i + 1, j),
                                               at(i + 1, j + 1)});
      }
    }
  }
  sub.vertexCount = static_cast<uint16_t>(vertices);
  const kovo::math::Vec3 lo{-h, -h, 0.0f};
  const kovo::math::Vec3 hi{h, h, top};
  kovo::scene::test::ModelDesc desc = kovo::scene::test::OneMeshModel({sub});
  SetMeshBox(desc.slots[0].meshes[0], lo, hi);
  return ModelBytes(desc);
}

// The lamp: a bright panel hanging above the car.
inline std::string GarageLampModelBytes() {
  const kovo::math::Vec3 lo{-1.4f, -0.7f, kGarageLampHeight - 0.15f};
  const kovo::math::Vec3 hi{1.4f, 0.7f, kGarageLampHeight};
  kovo::scene::test::ModelDesc desc = kovo::scene::test::OneMeshModel({BoxSubMesh("lamp", lo, hi)});
  SetMeshBox(desc.slots[0].meshes[0], lo, hi);
  return ModelBytes(desc);
}

// An uncompressed 32-bit TGA of one colour (opaque), its rows from the top.
inline std::string SolidTgaBytes(int width, int height, const int (&colour)[3]) {
  std::string bytes(18, '\0');
  bytes[2] = 2;  // true colour, uncompressed
  bytes[12] = static_cast<char>(width & 0xFF);
  bytes[13] = static_cast<char>((width >> 8) & 0xFF);
  bytes[14] = static_cast<char>(height & 0xFF);
  bytes[15] = static_cast<char>((height >> 8) & 0xFF);
  bytes[16] = 32;
  bytes[17] = 0x28;  // eight alpha bits, top-left origin
  for (int i = 0; i < width * height; ++i) {
    bytes += static_cast<char>(colour[2]);
    bytes += static_cast<char>(colour[1]);
    bytes += static_cast<char>(colour[0]);
    bytes += static_cast<char>(0xFF);
  }
  return bytes;
}

// The sprite: one module covering its page, frame 0 placing it at its origin.
inline std::string FlareSpriteBytes() {
  kovo::testing::SpriteFileSpec spec;
  spec.modules = {{0, 0, 0, kFlareSide, kFlareSide, ""}};
  spec.frameModules = {{0, 0, 0, 0}};
  spec.frames = {{1, 0, 0, ""}};
  return kovo::testing::WriteSpriteFile(spec);
}

// The sprites' technique: page texels times the vertex colour, blended as the render mode says.
inline std::string SpriteTechnique() {
  return "<technique><pass name=\"main\"><uniforms><var name=\"u_proj\" type=\"mat4\" val=\"matrix.proj2d\"/>"
         "</uniforms><attributes><var name=\"a_pos\" val=\"mesh.positions\"/><var name=\"a_uv\" val=\"mesh.uv0\"/>"
         "<var name=\"a_color\" val=\"mesh.colors\"/></attributes><samplers><var name=\"s_page\" filter=\"nearest\" "
         "wrapS=\"clamp\" wrapT=\"clamp\"/></samplers><renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/>"
         "</renderstate><shader><vshader><![CDATA[attribute vec4 a_pos; attribute vec2 a_uv; attribute vec4 a_color;"
         " uniform mat4 u_proj; varying vec2 v_uv; varying vec4 v_color; void main() { v_uv = a_uv; v_color = a_color;"
         " gl_Position = u_proj * vec4(a_pos.xyz, 1.0); }]]></vshader><fshader><![CDATA[precision mediump float;"
         " uniform sampler2D s_page; varying vec2 v_uv; varying vec4 v_color;"
         " void main() { gl_FragColor = texture2D(s_page, v_uv) * v_color; }]]></fshader></shader></pass></technique>";
}

// The painter's technique "_primitive" (the white of the fades and flashes): the vertex colour,
// blended as the painter's material says.
inline std::string PrimitiveTechnique() {
  return "<technique><pass name=\"main\"><uniforms><var name=\"u_proj\" type=\"mat4\" val=\"matrix.proj2d\"/>"
         "</uniforms><attributes><var name=\"a_pos\" val=\"mesh.positions\"/><var name=\"a_color\" val=\"mesh.colors\"/>"
         "</attributes><renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/></renderstate><shader>"
         "<vshader><![CDATA[attribute vec4 a_pos; attribute vec4 a_color; uniform mat4 u_proj; varying vec4 v_color;"
         " void main() { v_color = a_color; gl_Position = u_proj * vec4(a_pos.xyz, 1.0); }]]></vshader>"
         "<fshader><![CDATA[precision mediump float; varying vec4 v_color; void main() { gl_FragColor = v_color; }]]>"
         "</fshader></shader></pass></technique>";
}

// The car's collision shape: the box the car tests use.
inline std::string CarShapeBytes() {
  return R"(<def><shape type="box" width="1.8" length="4" height="0.6" position="0 0 0.8"/></def>)";
}

// The race's sound. The pack names the music and the car's sounds by the level's sound keys (the
// fixture has no sound parameters, so the keys are the names); every one-shot and loop shares one
// short tone. The music is a looped two-tone WAV.
inline std::string SoundPackBytes() {
  wux::testing::SoundPackText pack;
  pack.groups.elements = {R"(<group name="master"/>)", R"(<group name="music"/>)", R"(<group name="sfx"/>)",
                          R"(<group name="voice"/>)", R"(<group name="m_radio"/>)"};
  pack.banks.elements = {R"(<bank label="default"/>)"};
  pack.sounds.elements = {std::string(R"(<sound label=")") + kMusic +
                              R"(" group="music" bank="default" filename="music.wav" format="pcm" loop="yes"/>)",
                          std::string(R"(<sound label=")") + kDebriefMusic +
                              R"(" group="music" bank="default" filename="music.wav" format="pcm"/>)"};
  for (const char* sound : {"k_SND_Evt_Car_Tire_Skid", "k_SND_Evt_Car_Tire_Scrub", "k_SND_Evt_Car_Tire_Burnout",
                            "k_SND_Evt_Car_Crash", "k_SND_Evt_Car_Landed", "k_SND_SFX_Change_Lane", "ev_drift",
                            "k_SND_SFX_Nitro_Boost_1", "k_SND_SFX_Nitro_Boost_2", "k_SND_SFX_Nitro_Boost_3",
                            "k_SND_Ambiance_Beach", "k_SND_Ambiance_Tunnel"}) {
    pack.sounds.elements.push_back(std::string(R"(<sound label=")") + sound +
                                   R"(" group="sfx" bank="default" filename="sfx.wav" format="pcm"/>)");
  }
  return wux::testing::WriteSoundPack(pack);
}

// Mono 16-bit samples of a tone.
inline std::vector<int16_t> ToneSamples(double frequency, uint32_t rate, uint32_t count, double amplitude) {
  std::vector<int16_t> samples(count);
  for (uint32_t i = 0; i < count; ++i) {
    samples[i] = static_cast<int16_t>(amplitude * std::sin(6.283185307179586 * frequency * i / rate));
  }
  return samples;
}

inline std::string MusicBytes() {
  std::vector<int16_t> samples = ToneSamples(330.0, 22050, 22050, 9000.0);
  const std::vector<int16_t> second = ToneSamples(440.0, 22050, 22050, 9000.0);
  samples.insert(samples.end(), second.begin(), second.end());
  return wux::testing::WritePcm16Wav(1, 22050, samples);
}

inline std::string VehicleSoundBytes(const char* configuration, double frequency) {
  vs_test::Package package = vs_test::SimplePackage(vs_test::Sine(frequency, 44100, 44100, 12000.0));
  package.configurations[0].name = configuration;
  const std::vector<uint8_t> bytes = vs_test::WritePackage(package);
  return std::string(bytes.begin(), bytes.end());
}

// The race track's mission: the career's ladder run (data/career.h), a quest of tier 1 whose
// first objective is a takedown within its seconds, and the level design of its key
// ("Getaway_Tier_1"), one slot over the road chunks' intensity.
inline constexpr const char* kMissionId = "quest_fixture";

// A second quest on the same track: a getaway, so the police chase runs (the police start at its
// QTE-lose distance behind the player and drive at 50 km/h).
inline constexpr const char* kGetawayMissionId = "quest_getaway";

// The player's car in the game configuration: the statistics its car numbers read (its entry is
// keyed by the car's id, the camel-case form of its name "Car", which is also the definition's
// entity name). The player does not own it, so its base speed,
// truncated, is the top speed it drives at; the upgrade levels count for an owned car only.
inline constexpr float kCarTopSpeedKmh = 90.6f;
inline constexpr int kCarAccelerationMs = 2500;

// The run's score: points per metre driven (the game configuration's distance multiplier).
inline constexpr int kScorePerMetre = 10;

inline std::string CarConfigText() {
  char speed[32];
  std::snprintf(speed, sizeof(speed), "%.1f", kCarTopSpeedKmh);
  return std::string(R"({")") + kCarDefinition + R"(": {"carName": "Car", "tier": "Tier 1", "index": 1, "topSpeedKmh": )" +
         speed + R"(, "accelerationMilliseconds": )" + std::to_string(kCarAccelerationMs) +
         R"(, "nitroTankGameUnit": 300, "initialMetascore": 100,)"
         R"( "upgrades": [{"engine": {"topSpeed": 5}, "tanker": {"nitroTank": 50}, "transmission": {"acceleration": -100}}]}})";
}

inline std::string TrackIncomes();  // data/track_content.inl

inline std::string MissionConfigText(bool quickQuests = false) {
  std::string cars = CarConfigText();
  cars.insert(cars.size() - 1,
              career::GarageCarsConfig(kCarAccelerationMs) + career::BossCarConfig(kCarAccelerationMs));
  return "{" + career::QuestsConfig(quickQuests) + R"(, "cars": )" + cars +
         R"(, "stuntsIncomes": {"distanceMultiplier": {"coinsReward": )" + std::to_string(kScorePerMetre) + "}, " +
         TrackIncomes() + R"(, "twister": {"nitroReward": 100}}})";
}

inline std::string MissionLevelDesignText() {
  return R"({"Getaway_Tier_1": [{"bkg": "beach", "intS": 1, "intE": 1, "type": "Normal"}],)"
         R"( "Data": [{"bkg": "beach", "lib": "libraries"}], )" + career::LevelDesignMembers() + "}";
}

// The race HUD's movie (the player reads "MainHUD.swf" as "mainhud.fws"): a 480 x 320 frame with
// two text fields in the HUD's text colour at its top left, each on a dark plate, drawn over the
// race through the Flash renderer and laid out for the screen's shape (data/hud_layout.h, which
// keeps them at the screen's top left corner). The fields start empty: the movie's
// script (a document class of ActionScript 3) fills them on every frame through the HUD's
// natives, "speed" with "QF.HUD"."HUDManager".GetCurrentSpeed and "score" with GetTotalScore. Their
// font is named "Arial", which the game draws with the bundle's "data/lumiro_fonts/accid__.ftt"
// (DejaVu Sans here), so the glyphs come from FreeType through the per-frame glyph upload.
inline constexpr int kHudTextColour[3] = {250, 250, 20};
// x min, x max, y min, y max: the speed's plate and field, the score's plate and field.
inline constexpr int32_t kHudSpeedPlateTwips[4] = {120, 2360, 120, 1080};
inline constexpr int32_t kHudTextTwips[4] = {240, 2360, 80, 1040};
inline constexpr int32_t kHudScorePlateTwips[4] = {120, 3000, 1160, 1920};
inline constexpr int32_t kHudScoreTwips[4] = {240, 3000, 1120, 1920};
inline constexpr int kHudTextHeightTwips = 800;
inline constexpr int kHudScoreHeightTwips = 600;
inline constexpr const char* kHudFontName = "Arial";
inline constexpr const char* kHudFontSource = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The HUD's fields, each named for the member of "QF.HUD"."HUDManager" whose answer it shows.
struct HudField {
  const char* name;
  const char* member;
  const int32_t (*twips)[4];
  const char* plate;
  const int32_t (*plateTwips)[4];
  int height;
};
inline constexpr HudField kHudFields[] = {
    {"speed", "GetCurrentSpeed", &kHudTextTwips, "speed_plate", &kHudSpeedPlateTwips, kHudTextHeightTwips},
    {"score", "GetTotalScore", &kHudScoreTwips, "score_plate", &kHudScorePlateTwips, kHudScoreHeightTwips}};
// The results screen the movie shows when the game tells it the mission was won
// ("onSuccessMission"): a panel of its own colour over the middle of the movie, with a text field
// of the run's total score on it. Both wait outside the stage (hud_movie::kAwayTwips to the right)
// until then.
inline constexpr int kResultsColour[3] = {20, 200, 120};
inline constexpr int32_t kResultsTwips[4] = {1200, 8400, 1200, 5600};
inline constexpr int32_t kResultsTotalTwips[4] = {2000, 7600, 2400, 4400};
inline constexpr int kResultsTotalHeightTwips = 1200;
// The results stay on screen this many of the movie's frames (at 30 a second), then the movie
// leaves them for the main menu ("QF.Utils"."GameStates".PushMainMenuFromResults), as their
// screen's button does, tracing kResultsLeftTrace.
inline constexpr int kResultsShownFrames = 90;
inline constexpr const char* kResultsLeftTrace = "race hud movie: the results are left for the main menu";
// Traced when the score a race's HUD shows is below what it showed before: a race's score never
// falls (a respawn behind included), and the run path's checks refuse the line.
inline constexpr const char* kScoreFellTrace = "race hud movie: the score shown fell";

// The results and the failure screen take the race's counters, notices and figures away: the
// screens hold the run's.
inline void HudScreenShown(flinta::testing::AbcFile& f, flinta::testing::AbcCode& code) {
  race_hud_notices::AddScreenShown(f, code);
  for (const HudField& field : kHudFields) {
    hud_movie::detail::MoveAway(f, code, field.name);
    hud_movie::detail::MoveAway(f, code, field.plate);
  }
}

// The HUD movie's script: the class "HudMain" of the main timeline, a flash.display.MovieClip
// whose constructor listens for "enterFrame" with its method "onFrame", which sets the text of
// every field of kHudFields to its member's answer in whole numbers (as a HUD shows them) and
// counts down the results' frames, traces kScoreFellTrace whenever the total it shows is below the
// one it showed before, and whose method "onSuccessMission" brings the results panel
// and its total onto the stage and starts that count.
inline flinta::testing::Bytes HudScriptBytes() {
  namespace ft = flinta::testing;
  enum : uint8_t {
    kGetLocal0 = 0xD0, kPushScope = 0x30, kConstructSuper = 0x49, kPushString = 0x2C, kGetProperty = 0x66,
    kCallPropVoid = 0x4F, kCallProperty = 0x46, kGetLex = 0x60, kCoerceString = 0x85, kSetProperty = 0x61,
    kReturnVoid = 0x47, kGetScopeObject = 0x65, kNewClass = 0x58, kInitProperty = 0x68, kConvertInt = 0x73,
    kPushByte = 0x24, kPushShort = 0x25, kIfLt = 0x15, kIfTrue = 0x11, kDecrement = 0x93, kFindPropStrict = 0x5D,
    kIfGe = 0x18,
  };
  enum : uint8_t { kTraitMethod = 1, kTraitClass = 4 };
  ft::AbcFile f;
  const uint32_t movieClip = f.qname(f.packageNs("flash.display"), "MovieClip");
  const uint32_t hudMain = f.publicName("HudMain");
  const uint32_t onFrame = f.publicName("onFrame");
  const uint32_t manager = f.qname(f.packageNs("QF.HUD"), "HUDManager");
  ft::AbcCode construct;
  construct.op(kGetLocal0).op(kPushScope).op(kGetLocal0).op(kConstructSuper, 0);
  construct.op(kGetLocal0).op(kPushString, f.string("enterFrame")).op(kGetLocal0).op(kGetProperty, onFrame);
  construct.op(kCallPropVoid, f.publicName("addEventListener"), 2);
  // The frames the results have left on screen; none until the mission is won.
  const uint32_t leaveIn = f.publicName("leaveIn");
  construct.op(kGetLocal0).op(kPushByte).u8(0).op(kSetProperty, leaveIn);
  // The score last shown: none yet.
  const uint32_t shownScore = f.publicName("shownScore");
  const uint32_t scoreNow = f.publicName("scoreNow");
  construct.op(kGetLocal0).op(kPushByte).u8(0).op(kSetProperty, shownScore);
  hud_movie::AddLayoutWork(f, construct);
  construct.op(kReturnVoid);
  ft::AbcCode frame;
  frame.op(kGetLocal0).op(kPushScope);
  hud_movie::AddFrameWork(f, frame, manager);
  boss_qte_hud::AddFrameWork(f, frame);
  race_hud_notices::AddFrameWork(f, frame, manager);
  for (const HudField& field : kHudFields) {
    frame.op(kGetLocal0).op(kPushString, f.string(field.name)).op(kCallProperty, f.publicName("getChildByName"), 1);
    frame.op(kGetLex, manager).op(kCallProperty, f.publicName(field.member), 0).op(kConvertInt).op(kCoerceString);
    frame.op(kSetProperty, f.publicName("text"));
  }
  frame.op(kGetLocal0).op(kGetLex, manager).op(kCallProperty, f.publicName("GetTotalScore"), 0).op(kConvertInt);
  frame.op(kSetProperty, scoreNow);
  frame.op(kGetLocal0).op(kGetProperty, scoreNow).op(kGetLocal0).op(kGetProperty, shownScore);
  const int notFallen = frame.branch(kIfGe);
  frame.op(kFindPropStrict, f.publicName("trace")).op(kPushString, f.string(kScoreFellTrace));
  frame.op(kCallPropVoid, f.publicName("trace"), 1);
  frame.bind(notFallen);
  frame.op(kGetLocal0).op(kGetLocal0).op(kGetProperty, scoreNow).op(kSetProperty, shownScore);
  frame.op(kGetLocal0).op(kPushString, f.string("total")).op(kCallProperty, f.publicName("getChildByName"), 1);
  frame.op(kGetLex, manager).op(kCallProperty, f.publicName("GetTotalScore"), 0).op(kConvertInt).op(kCoerceString);
  frame.op(kSetProperty, f.publicName("text"));
  // The results' count: once it runs out the movie leaves them for the main menu.
  frame.op(kGetLocal0).op(kGetProperty, leaveIn).op(kPushByte).u8(1);
  const int notCounting = frame.branch(kIfLt);
  frame.op(kGetLocal0).op(kGetLocal0).op(kGetProperty, leaveIn).op(kDecrement).op(kSetProperty, leaveIn);
  frame.op(kGetLocal0).op(kGetProperty, leaveIn);
  const int stillShown = frame.branch(kIfTrue);
  frame.op(kFindPropStrict, f.publicName("trace")).op(kPushString, f.string(kResultsLeftTrace));
  frame.op(kCallPropVoid, f.publicName("trace"), 1);
  frame.op(kGetLex, f.qname(f.packageNs("QF.Utils"), "GameStates"));
  frame.op(kCallPropVoid, f.publicName("PushMainMenuFromResults"), 0);
  frame.bind(notCounting);
  frame.bind(stillShown);
  frame.op(kReturnVoid);
  const uint32_t onSuccess = f.publicName("onSuccessMission");
  ft::AbcCode success;
  success.op(kGetLocal0).op(kPushScope);
  for (const char* shown : {"results", "total"}) {
    success.op(kGetLocal0).op(kPushString, f.string(shown)).op(kCallProperty, f.publicName("getChildByName"), 1);
    success.op(kPushByte).u8(0).op(kSetProperty, f.publicName("x"));
  }
  hud_movie::AddResultsShown(f, success);
  boss_qte_hud::AddResultsShown(f, success);
  HudScreenShown(f, success);
  success.op(kGetLocal0).op(kPushShort, kResultsShownFrames).op(kSetProperty, leaveIn);
  // The results save the finished race, which pays its rewards into the profile.
  success.op(kGetLex, manager).op(kCallPropVoid, f.publicName("SaveFinishedRaceResult"), 0);
  success.op(kReturnVoid);
  ft::AbcCode nothing;
  nothing.op(kGetLocal0).op(kPushScope).op(kReturnVoid);
  ft::AbcCode script;
  script.op(kGetLocal0).op(kPushScope).op(kGetScopeObject).u8(0).op(kGetLex, movieClip).op(kNewClass, 0);
  script.op(kInitProperty, hudMain).op(kReturnVoid);
  ft::AbcInstance instance;
  instance.name = hudMain;
  instance.superName = movieClip;
  instance.init = f.methodWithBody(construct);
  ft::AbcMethod listener;
  listener.paramTypes = {0};
  ft::AbcTrait method;
  method.name = onFrame;
  method.kind = kTraitMethod;
  method.index = f.methodWithBody(frame, 2, listener);
  instance.traits.push_back(method);
  ft::AbcTrait successMethod;
  successMethod.name = onSuccess;
  successMethod.kind = kTraitMethod;
  successMethod.index = f.methodWithBody(success, 2, listener);
  instance.traits.push_back(successMethod);
  hud_movie::AddScreenMethods(f, &instance, leaveIn, kResultsShownFrames, HudScreenShown);
  hud_movie::AddLayoutMethod(f, &instance);
  boss_qte_hud::AddMethods(f, &instance);
  race_hud_notices::AddMethods(f, &instance);
  f.instances.push_back(instance);
  f.classes.push_back(ft::AbcClass{f.methodWithBody(nothing), {}});
  ft::AbcTrait type;
  type.name = hudMain;
  type.kind = kTraitClass;
  type.slotId = 1;
  f.scripts.push_back(ft::AbcScript{f.methodWithBody(script), {type}});
  return ft::abcTagBody(ft::writeAbc(f));
}

inline std::string HudMovieBytes() {
  namespace ft = flinta::testing;
  ft::SwfMovie movie;
  constexpr uint32_t kActionScript3 = 0x08;
  movie.tags.tag(flinta::kTagFileAttributes, ft::SwfBitWriter().u32(kActionScript3).bytes());
  movie.tags.tag(flinta::kTagDoAbc, HudScriptBytes());
  movie.tags.tag(flinta::kTagSymbolClass, ft::namedIdsBody({{0, "HudMain"}}));
  // A device font: the glyphs are drawn from the font file the host names.
  ft::FontTagFields font;
  font.id = 2;
  font.name = kHudFontName;
  font.codes = hud_movie::FontCodes();
  movie.tags.tag(flinta::kTagDefineFont3, ft::defineFont2Body(font));
  int id = 3;
  for (const HudField& shown : kHudFields) {
    hud_movie::detail::DefineBox(movie, id, *shown.plateTwips, race_hud_notices::kPlateColour);
    hud_movie::detail::Place(movie, id, shown.plate, false);
    ++id;
    hud_movie::detail::DefineText(movie, id, 2, *shown.twips, shown.height, kHudTextColour, "");
    hud_movie::detail::Place(movie, id, shown.name, false);
    ++id;
  }
  // The results panel and its total, outside the stage until the mission is won.
  const int panelId = id++;
  hud_movie::detail::DefineBox(movie, panelId, kResultsTwips, kResultsColour);
  hud_movie::detail::Place(movie, panelId, "results", true);
  const int totalId = id++;
  hud_movie::detail::DefineText(movie, totalId, 2, kResultsTotalTwips, kResultsTotalHeightTwips,
                                hud_movie::kResultsFigureColour, "");
  hud_movie::detail::Place(movie, totalId, "total", true);
  id = race_hud_notices::PlaceParts(movie, id, 2);
  id = boss_qte_hud::PlacePrompt(movie, id, 2);
  hud_movie::PlaceScreens(movie, id, 2, kResultsTotalHeightTwips, kHudTextColour);
  movie.tags.tag(flinta::kTagShowFrame, ft::Bytes{});
  const ft::Bytes bytes = movie.build(false);
  return std::string(bytes.begin(), bytes.end());
}

// The bundle's font file of the HUD's font: DejaVu Sans (fonts-dejavu-core) under the game's name
// for it; empty when the system has no DejaVu, and the HUD then draws no text.
inline std::string HudFontBytes() {
  std::string bytes;
  if (FILE* file = std::fopen(kHudFontSource, "rb")) {
    char block[65536];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof(block), file)) > 0) bytes.append(block, got);
    std::fclose(file);
  }
  return bytes;
}

// The menus' movies of the plain start: the main menu's "Main.swf" with a "btn_race" button and
// the language selection's "MainLanguages.swf" with its "btn_ok" button (the player reads each as
// the lower-case ".fws" file).
inline std::string MenuMovieBytes(const char* button) {
  const flinta::testing::Bytes bytes = flinta::testing::touchLayoutMovie({{button, 1, 40, 40}}, true);
  return std::string(bytes.begin(), bytes.end());
}

// The splash screen's movie "MainSplash.swf" (read as "mainsplash.fws"): a 480 x 320 frame whose
// middle is one panel of the splash colour.
inline constexpr int kSplashColour[3] = {250, 130, 20};
inline constexpr int32_t kSplashPanelTwips[4] = {2400, 7200, 1600, 4800};  // x min, x max, y min, y max
inline std::string SplashMovieBytes() {
  namespace ft = flinta::testing;
  ft::ShapeRecords records(1, 0);
  records.rectangle(kSplashPanelTwips[0], kSplashPanelTwips[2], kSplashPanelTwips[1] - kSplashPanelTwips[0],
                    kSplashPanelTwips[3] - kSplashPanelTwips[2], 1).end();
  const ft::Rgba colour{static_cast<uint8_t>(kSplashColour[0]), static_cast<uint8_t>(kSplashColour[1]),
                        static_cast<uint8_t>(kSplashColour[2]), 255};
  ft::SwfMovie movie;
  movie.tags.tag(flinta::kTagDefineShape,
                 ft::shapeBody(flinta::kTagDefineShape, 1,
                               {kSplashPanelTwips[0], kSplashPanelTwips[1], kSplashPanelTwips[2], kSplashPanelTwips[3]},
                               ft::styleArray({ft::solidFill(flinta::kTagDefineShape, colour)}), ft::styleArray({}), records));
  ft::PlaceTag place;
  place.characterId = 1;
  place.hasMatrix = true;
  movie.tags.tag(flinta::kTagPlaceObject2, ft::placeObjectBody(place));
  movie.tags.tag(flinta::kTagShowFrame, ft::Bytes{});
  const ft::Bytes bytes = movie.build(false);
  return std::string(bytes.begin(), bytes.end());
}

// A file of the game data: its folder under the data folder, its name and its bytes.
struct File {
  std::string folder;
  std::string name;
  std::string bytes;
};
inline std::vector<File> TrackContentFiles();  // data/track_content.inl
inline std::string BoxModelBytes(kovo::math::Vec3 lo, kovo::math::Vec3 hi);  // data/track_content.inl

// A step that waits for the release of the overlay's element at address, or for ms, whichever
// comes first; without ms it waits for the release alone.
inline sequence_test::Element TapOrTime(const char* address, const char* ms) {
  sequence_test::Element tap = sequence_test::Node("waitUIElementEvent");
  tap.Child(sequence_test::Element{"UIElement", {{"UIAddress", address}, {"eventName", "mouseUp"}}, {}});
  if (ms == nullptr) return tap;
  sequence_test::Element first = sequence_test::Node("parallel").Attr("wait", "FIRST");
  first.Child(std::move(tap)).Child(sequence_test::Node("waitTime").Attr("time", ms));
  return first;
}

// The condition that the gameplay state is on top in one of its sub-states (by their names).
inline sequence_test::Element GameplayIn(std::initializer_list<const char*> subStates) {
  sequence_test::Element any = sequence_test::Condition("OR");
  for (const char* subState : subStates) {
    sequence_test::Element in = sequence_test::Condition("CheckGameState");
    in.Child(sequence_test::Element{"GameState", {{"name", "GS_GamePlay"}, {"substate", subState}}, {}});
    any.Child(std::move(in));
  }
  return any;
}

// tutorialWaitMs: how long the launch tutorial waits with its dialog open for the tap on its
// button (null: until the tap, however long that takes).
// playerData: what the default data has besides the test level: the garage level's room, car
// marker and camera, and the English texts of the tutorial's dialog and the race's start.
inline std::vector<File> Files(bool withDefinition, bool raceTrack = false, const char* tutorialWaitMs = "200",
                               bool playerData = false, bool quickQuests = false) {
  const bool garageRoom = playerData;
  const std::string modelBytes =
      raceTrack ? PaintedCarModelBytes() : ModelBytes(kovo::cars::test::CarModelDesc());
  std::vector<File> files = {{"levels", "libraries.bliborlet", LibraryBytes(raceTrack)},
          {"levels", "qf_track.borlet", LevelBytes(withDefinition, raceTrack)},
          // The plain start loads the garage: the same level and classes under the garage's names.
          {"levels", "garagelib.bliborlet", LibraryBytes(raceTrack)},
          {"levels", kDefaultCarLibrary, CarLibraryBytes()},
          {"levels", "qf_garage.borlet", LevelBytes(withDefinition, raceTrack, garageRoom)},
          {"ui/menus", "main.fws", MenuMovieBytes("btn_race")},
          {"ui/menus", "mainlanguages.fws", MenuMovieBytes("btn_ok")},
          {"ui/menus", "mainsplash.fws", SplashMovieBytes()},
          {"models", kCarModel, modelBytes},
          {"models", "car_low.pig", modelBytes},
          {"models", "sky.pig", raceTrack ? SkyAndGroundModelBytes(kSkyHalfSize) : CubeModelBytes(kSkyHalfSize)},
          {"models", "block.pig", CubeModelBytes(2.0f)},
          {"shaders", "solid_sky.xml", SolidTechnique(kSkyColour, false)},
          {"shaders", "solid_block.xml", SolidTechnique(kBlockColour, true)},
          {"shaders", "solid_hidden.xml", SolidTechnique(kHiddenColour, true)},
          {"collisions", kCarShape, CarShapeBytes()},
          {"ui/menus", "mainhud.fws", HudMovieBytes()},
          {"shaders", "_default2d.xml", SpriteTechnique()},
          {"shaders", "_primitive.xml", PrimitiveTechnique()},
          {"gfx_config", "gfx_config",
           gfxtest::WriteGraphicsConfig({{kFrameWidth, kFrameHeight, kFrameWidth, 0, kGfxLibrary, kSpriteSet},
                                         {kWindowWidth, kWindowHeight, kWindowWidth, 0, kGfxLibrary, kSpriteSet},
                                         // the default window turned: landscape windows of its proportions
                                         {kWindowHeight, kWindowWidth, kWindowHeight, 0, kGfxLibrary, kSpriteSet}})},
          {std::string("datalibs/") + kGfxLibrary, std::string(kSpriteSet) + "flare.bsprite", FlareSpriteBytes()},
          {std::string("datalibs/") + kGfxLibrary, std::string("sprite_") + kSpriteSet + "flare.tga",
           SolidTgaBytes(kFlareSide, kFlareSide, kFlarePageColour)}};
  if (std::string font = HudFontBytes(); !font.empty()) files.push_back({"lumiro_fonts", "accid__.ftt", std::move(font)});
  if (garageRoom) {
    files.push_back({"models", "garage_room.pig", GarageRoomModelBytes()});
    files.push_back({"models", "garage_lamp.pig", GarageLampModelBytes()});
    files.push_back({"shaders", "garage_room.xml", GarageRoomTechnique()});
    files.push_back({"shaders", "garage_lamp.xml", SolidTechnique(kGarageLampColour, true)});
    files.push_back({"text", "texts_en",
                     kovo::testing::TextTableBytes(LoadingHintTexts(race_hud_notices::WithTexts(career::WithTexts({{"STR_FIXTURE_WELCOME", "Welcome to Corvane! Here comes your first race."},
                                                    {"STR_FIXTURE_OK", "OK"},
                                                    {"STR_FIXTURE_GO", "GO!"}}))))});
    files.push_back({"levels", career::kStoreCatalogueFile, career::StoreCatalogue()});
    for (word_filter::ListFile& list : word_filter::Lists()) {
      files.push_back({word_filter::kFolder, std::move(list.name), std::move(list.bytes)});
    }
  }
  if (raceTrack) {
    files.push_back({"models", "road.pig", RoadModelBytes()});
    files.push_back({"models", "start_road.pig", RoadStripModelBytes(0.0f, kStartRoadBehind)});
    files.push_back({"shaders", "solid_grass.xml", SolidTechnique(kGrassColour, false)});
    files.push_back({"shaders", "solid_verge.xml", SolidTechnique(kVergeColour, true)});
    for (File& file : TrackContentFiles()) files.push_back(std::move(file));
    files.push_back({"levels", "gameconfigfast.dat", MissionConfigText(quickQuests)});
    // The game data keeps its file names in lower case (the stream layer opens them so).
    files.push_back({"levels", "missionleveldesign.json", MissionLevelDesignText()});
    files.push_back({"shaders", "solid_road.xml", SolidTechnique(kRoadColour, true)});
    files.push_back({"shaders", "solid_car.xml", SolidTechnique(kCarPaintColour, true)});
    files.push_back({"shaders", "solid_boss.xml", SolidTechnique(career::kBossColour, true)});
    for (const career::GarageCar& car : career::kGarageCars) {
      files.push_back({"models", GarageCarModel(car), PaintedCarModelBytes({car.body, car.top})});
      files.push_back({"shaders", GarageCarShader(car), SolidTechnique(car.colour, true)});
    }
    files.push_back({"soundpack", "soundpack", SoundPackBytes()});
    files.push_back({"sounds", "music.wav", MusicBytes()});
    files.push_back({"sounds", "sfx.wav", wux::testing::WritePcm16Wav(1, 22050, ToneSamples(880.0, 22050, 4410, 6000.0))});
    files.push_back({"sounds", "reverbs.fxb", wux::testing::WriteGameFxb()});
    files.push_back({"sounds", kEngineSound, VehicleSoundBytes("normal", 110.0)});
    files.push_back({"sounds", "grind_loop.wxvs", VehicleSoundBytes("Configuration0", 600.0)});
    files.push_back({"sounds", "sfx_twowheels_loop.wxvs", VehicleSoundBytes("Configuration0", 300.0)});
  }
  for (const post_effect_test::TechniqueFile& technique : post_effect_test::PostEffectFiles()) {
    files.push_back({"shaders", technique.name, technique.text});
  }
  // A tutorial started when the loading state starts the tutorials: its dialog, a tap fence and an
  // arrow for a short wait, then its end, which off the race track records the first tutorial step (a later start
  // goes to the main menu). On the race track it greets the first race: it waits for the race's
  // intro and holds it (the car, the road and the start stand still under the dialog) until the
  // dialog goes, then lets the intro play on into the race. A race without an intro is already
  // under way when the dialog comes; holding its intro then changes nothing.
  sequence_test::Element welcome = sequence_test::Node("serial");
  if (raceTrack) {
    welcome.Child(sequence_test::Node("conditionWait").Child(GameplayIn({"subStateIntro", "subStatePlaying"})))
        .Child(sequence_test::Node("introEvent").Attr("event", "stop"));
  }
  welcome
      .Child(sequence_test::Node("openTutorialDialog")
                 .Attr("characterID", "2")
                 .Attr("text", "STR_FIXTURE_WELCOME")
                 .Attr("buttonText", "STR_FIXTURE_OK")
                 .Attr("distribution", "1")
                 .Attr("showCharacter", "false"))
      .Child(sequence_test::Node("restrictInput").Attr("x", "100").Attr("y", "50").Attr("w", "100").Attr("h", "40").Attr(
          "padding", "10"))
      .Child(sequence_test::Node("openArrow").Attr("x", "140").Attr("y", "60").Attr("despX", "10").Attr("despY", "-10").Attr(
          "orientation", "up"))
      .Child(TapOrTime("Tutorial:Main/btn_tutorial_ok", tutorialWaitMs))
      .Child(sequence_test::Node("closeArrow"))
      .Child(sequence_test::Node("unrestrictInput"))
      .Child(sequence_test::Node("closeTutorialDialog"));
  if (raceTrack) welcome.Child(sequence_test::Node("introEvent").Attr("event", "play"));
  // On the race track the tutorial race records the step, and the welcome records itself: it greets
  // a player once, not at every race.
  if (!raceTrack) welcome.Child(sequence_test::Node("saveEndedTutorial").Attr("id", "Tutorial_step_1"));
  if (raceTrack) welcome.Child(sequence_test::Node("saveEndedTutorial").Attr("id", "Tutorial_fixture_welcome"));
  welcome.Child(sequence_test::Node("debugPrint"));
  files.push_back({"sequences", "fixture_welcome.xml", sequence_test::SequenceXml("fixture_welcome", welcome)});
  // The store's product file (one pack of cash), and the social networks of a run against loopback
  // services only: the test network, whose sign-in and users are made up on this machine.
  files.push_back({"levels", "iap_products.json",
                   R"({"promotion":null,"items":[{"description":"A bag of cash","entry_id":"fixture_cash_50",)"
                   R"("icon":"icon_cash","item":"cash","locale":"en","name":"Cash pack","quantity":50,)"
                   R"("billing_methods":[{"content_id":"com.vexmoor.fixture.cash50","currency":"USD",)"
                   R"("currency_symbol":"$","display_price":"$0.99","name":"apple","price":0.99,"type":"iap"}]}]})"});
  // The network configuration lies beside the data folder, in the resources folder the social
  // layer reads it from.
  files.push_back({"..", "snsconfig.json", R"({"snsConfig":{"iPhone":{"Test":{}}}})"});
  std::vector<sequence_test::Tutorial> tutorials = {{"Tutorial_fixture_welcome", "fixture_welcome.xml", "", true}};
  if (raceTrack) {
    sequence_test::Element inPlay = sequence_test::Condition("CheckGameState");
    inPlay.Child(sequence_test::Element{"GameState", {{"name", "GS_GamePlay"}, {"substate", "subStatePlaying"}}, {}});
    sequence_test::Element race = sequence_test::Node("serial");
    race.Child(sequence_test::Node("conditionWait").Child(inPlay))
        .Child(sequence_test::Node("waitTime").Attr("time", quickQuests ? kQuickTutorialRaceMs : kTutorialRaceMs))
        .Child(sequence_test::Node("saveEndedTutorial").Attr("id", kTutorialRaceId))
        .Child(sequence_test::Node("setGamestate").Attr("GameStateName", "MainMenu"));
    files.push_back({"sequences", "fixture_race.xml", sequence_test::SequenceXml("fixture_race", race)});
    tutorials.push_back({kTutorialRaceId, "fixture_race.xml"});
  }
  files.push_back({"sequences", "tutorial_list.xml", sequence_test::TutorialListXml(tutorials)});
  return files;
}

// The pack source's content index beside the data folder, in the resources folder's "packs": two
// avatar pictures, one for this game version, one for a later version only, with the first one's
// bytes (a small picture).
inline constexpr int32_t kContentRevision = 3;
inline std::vector<File> ContentPackFiles() {
  return {{"../packs", "dlc_index.json",
           std::string(R"({"revision":)") + std::to_string(kContentRevision) +
               R"(,"assets":[{"name":"avatar_fixture.tga","versions":["1.0.2a"]},)"
               R"({"name":"avatar_later.tga","versions":["1.1.0"]}]})"},
          {"../packs", "avatar_fixture.tga", SolidTgaBytes(8, 8, kCarPaintColour)}};
}

}  // namespace game_data

#include "data/track_content.inl"
