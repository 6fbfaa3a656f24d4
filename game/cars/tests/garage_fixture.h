/*
 * Builds a small garage level as library bytes, loads it into a database of its own and gives a
 * test a live garage over it. Records are written as classes and entities, the factory turns them
 * back into objects, and the car definitions register with the garage as they start, so the garage
 * must exist before the load. The garage then works through two fakes: the builder makes and
 * counts its cars, the host logs its requests and answers with a settable clock. Tests drive
 * frames and read those logs. The content and stream managers are singletons, so the world's
 * destructor undoes what its constructor set up in them.
 */
#pragma once

// The garage's test world: a garage level written with the entity database's file writers (the
// marker, the logos, the camera entities, both garage movies and two shown cars), car libraries
// as files (one on disk, one only in the pack source of the content-pack manager), a recording
// host with a settable clock, and a builder of stand-in display cars. Reused by the benchmarks.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ext/camera_controller.h"
#include "engine/ext/camera_manager.h"
#include "engine/ext/orbit_cameras.h"
#include "engine/stream/stream_mgr.h"
#include "game/app/alert_functor.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_record_factory.h"
#include "game/cars/garage.h"
#include "game/dlc/game_dlc_manager.h"
#include "game/level/camera_director.h"
#include "game/level/camera_entity.h"
#include "game/level/tests/camera_test_support.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/stub_racer.h"
#include "game/level/world_entities.h"
#include "libs/orlet/database.h"
#include "data/writers/orlet_file_writer.h"
#include "libs/orlet/tests/orlet_test_support.h"
#include "libs/orlet/tests/temp_folder.h"
#include "data/writers/car_record_writer.h"

namespace kovo::cars::garage_test {

using test::Field;
using test::Record;

// A camera entity of the garage level with a fixed camera of its own.
class TestCameraEntity : public CameraEntity {
 public:
  explicit TestCameraEntity(const orlet::RecordClass* recordClass) : CameraEntity(recordClass) {}
  // camera_ is destroyed after this body but before the CameraEntity base, so this is the last
  // place where the controller can be released while its address still names a live camera.
  ~TestCameraEntity() override { ReleaseController(&camera_); }
  kovo::CameraController* GetController() override { return &camera_; }

 private:
  // Held by value: the address GetController returns stays the same for the entity's life and
  // differs from entity to entity. The tests tell the active camera by comparing that address.
  kovo::DirectCamera camera_{math::Vec3(), math::Quaternion()};
};

// Serves both the level's own load and the libraries the content manager installs, so a downloaded
// car gets the same entity types as one of the level.
class GarageRecordFactory : public orlet::EntityFactory {
 public:
  orlet::DataEntity* Create(const orlet::RecordClass* recordClass) override {
    // Car classes are offered to the game's own factory first. A null answer means that the class
    // is not one of its records, and the choice goes on by class name.
    if (orlet::DataEntity* car = CreateCarRecord(recordClass)) return car;
    const String& key = recordClass->GetName();
    if (key == "marker") return new Marker(recordClass);
    if (key == "TestCamera") return new TestCameraEntity(recordClass);
    // Classes with no type of their own, such as the "Thing" of the logos, still become a
    // GameEntity, because the world positions the logos marker through that type.
    return new GameEntity(recordClass);
  }
};

// Every record of a class lists the same fields: the classes are written from these.
inline std::vector<Field> CarDefFields(const std::string& carName, bool available, bool big, const std::string& logo,
                                       const std::string& visual) {
  // The order matters: LibraryBytes writes a record's values by position, without names, so these
  // must line up with the class made from the same list. CarVisualDefs has to stay last, since the
  // two-look boss replaces fields.back().
  return {test::Text("CarName", carName), test::Bool("AvailableInGame", available), test::Bool("BigCar", big),
          test::PathTo("ManufactorerLogo", logo), test::Paths("CarVisualDefs", {visual})};
}
inline Record CarDefRecord(const std::string& entity, const std::string& carName, bool available = true,
                           bool big = false, const std::string& logo = "", const std::string& visual = "") {
  // With no visual given the name follows VisualRecord's pattern: car "truck" points to
  // "Visual_truck".
  return {"CarDef", entity, CarDefFields(carName, available, big, logo, visual.empty() ? "Visual_" + carName : visual)};
}
inline Record VisualRecord(const std::string& carName) {
  // The model name is the car name plus ".mdl", so "starter" asks for "starter.mdl". Tests that
  // warm model files write them under these names.
  return {"CarVisualDef", "Visual_" + carName, {test::Text("Model", carName + ".mdl")}};
}

// Classes of the records, a document of them (top folder and document named name), and movies.
inline std::string LibraryBytes(const std::string& name, const std::vector<Record>& records,
                                const std::vector<std::string>& movies = {}) {
  orlet::test::LibraryFileWriter lib;
  orlet::test::StandardTypes(lib);
  // One sample per class, used just for its field names and types; the "x" values are thrown away.
  // A class used by a record must have a sample here, and a library without records still declares
  // all of these classes.
  const std::vector<Record> shapes = {CarDefRecord("x", "x"), VisualRecord("x"), {"marker", "x", {}},
                                      {"TestCamera", "x", {}}, {"Thing", "x", {}}, {"CarVisual", "x", {}}};
  for (const Record& shape : shapes) {
    std::vector<orlet::test::LibraryFileWriter::Def> defs;
    for (const Field& f : shape.fields) defs.push_back({f.name, f.type});
    lib.AddClass(shape.className, 0, defs);
  }
  orlet::test::FolderWriter top(name);
  for (const Record& r : records) {
    orlet::test::EntityWriter entity(r.name);
    // Values go in without names, in the order of the class's fields. A record with a missing or
    // swapped field would be read with its values under the wrong names.
    for (const Field& f : r.fields) entity.Param(f.value);
    top.AddEntity(r.className, entity);
  }
  for (const std::string& movie : movies) top.AddMovie(orlet::test::MovieWriter(movie, 0, 30, 0));
  lib.AddDocument(orlet::test::DocumentWriter(name, top));
  return lib.Bytes();
}

// A car library of one car: pack "car_" + carName.
inline std::string CarLibraryBytes(const std::string& carName) {
  // The pack, the entity and the car have three different names: for "gt2" they are "car_gt2",
  // "CarDef_gt2" and "gt2". Tests look the car up by each of the last two.
  return LibraryBytes("car_" + carName, {VisualRecord(carName), CarDefRecord("CarDef_" + carName, carName)});
}

// A stand-in display car: which definition it shows and its drive animation.
class FakeCar : public level_test::StubRacer {
 public:
  explicit FakeCar(const orlet::RecordClass* recordClass) : StubRacer(recordClass) {}
  // Null until Setup runs, so a car that was created but not set up shows no definition.
  CarDefEntity* def = nullptr;
  int32_t framesLeft = 0;
};

// Hands out cars made with new and deletes them in Destroy, so the caller must give back each car
// it gets. The casts to FakeCar hold because Create makes no other type; a car from another
// builder must not be passed in.
class FakeBuilder : public GarageCarBuilder {
 public:
  RacerEntity* Create(const orlet::RecordClass* visualClass, const String& name) override {
    (void)name;
    ++created;
    return new FakeCar(visualClass);
  }
  bool Setup(RacerEntity* car, CarDefEntity* def, const String& paint, const math::Vec3& planePoint) override {
    (void)planePoint;
    static_cast<FakeCar*>(car)->def = def;
    ++setups;
    // The log keeps calls of different kinds in one list, so a test can check their order as well
    // as their number.
    log.push_back("setup " + def->carName.ToStdString() + " " + paint.ToStdString());
    return true;
  }
  CarDefEntity* GetCarDef(RacerEntity* car) override { return static_cast<FakeCar*>(car)->def; }
  // There is no model behind these cars, so the garage has to get through its states with null
  // here.
  scene::Model* GetModel(RacerEntity*) override { return nullptr; }
  void SetLightsEnabled(RacerEntity*, bool enabled) override { log.push_back(enabled ? "lights on" : "lights off"); }
  void SetDrivingActive(RacerEntity*, bool active) override { log.push_back(active ? "driving" : "parked"); }
  void RefreshMaterials(RacerEntity*) override { log.push_back("refresh"); }
  bool PlayAnimation(RacerEntity* car, const char* file, bool driveOut) override {
    (void)driveOut;
    // The count starts again on each play, also when an earlier animation has frames left.
    static_cast<FakeCar*>(car)->framesLeft = animationFrames;
    log.push_back(std::string("play ") + file);
    return true;
  }
  // Each question is a frame of the animation.
  int32_t GetAnimationFramesLeft(RacerEntity* car) override {
    // Counts down before answering: with animationFrames at 60 the first question gives 59, the
    // 60th gives 0, and later ones stay at 0 instead of going negative. Asking twice in one frame
    // would halve the animation's length.
    int32_t& left = static_cast<FakeCar*>(car)->framesLeft;
    if (left > 0) --left;
    return left;
  }
  void EndAnimation(RacerEntity* car, int16_t) override { static_cast<FakeCar*>(car)->framesLeft = 0; }
  void Destroy(RacerEntity* car) override {
    ++destroyed;
    delete car;
  }

  // created and setups are counted apart, so that a car made but not yet set up can be told from a
  // finished one. created equal to destroyed means that no car was left behind.
  int32_t created = 0, setups = 0, destroyed = 0;
  int32_t animationFrames = 60;
  std::vector<std::string> log;
};

// Records what the garage asks of the menus and dialogs; the dialogs' answers are kept to be pressed.
class RecordingHost : public StandardGarageHost {
 public:
  // Path and method are joined by one space, as in "MainMenu:Main/root RefreshGarage". Menu events
  // go to the same list with "event " in front, so the order across both kinds is kept.
  void InvokeMenu(const char* path, const char* method) override { calls.push_back(std::string(path) + " " + method); }
  void DispatchMenuEvent(const char* event) override { calls.push_back(std::string("event ") + event); }
  void SetMenuVisible(bool visible) override { menuVisible = visible; }
  void ShowLoading(const String& text) override { loading = text.ToStdString(); }
  void HideLoading() override { loading.clear(); }
  void ShowProgress(int64_t done, int64_t total, const char* textId) override {
    // Records the text id as it was passed, not its translation, so entries read like "0/500
    // STR_DOWNLOADING_CAR" whatever texts holds.
    progress.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + textId);
  }
  void SetGarageMovieKey(int32_t key) override { movieKey = key; }
  void SetGarageMoviePlaying(bool playing) override { moviePlaying = playing; }
  void SetUIFullScreenMode(bool on) override { uiFullScreen = on; }
  void ShowNativeDialog(const String& message, const String& retry, const String& cancel, AlertFunctor* onRetry,
                        AlertFunctor* onCancel) override {
    dialogs.push_back(message.ToStdString() + "|" + retry.ToStdString() + "|" + cancel.ToStdString());
    answers.Add(onRetry);
    answers.Add(onCancel);
    // These pointers name the newest dialog's answers; a further dialog overwrites them, while the
    // earlier functors stay in the answers list.
    this->onRetry = onRetry;
    this->onCancel = onCancel;
  }
  void ShowNativeAlert(const String& message, const String& ok, AlertFunctor* onClose) override {
    alerts.push_back(message.ToStdString() + "|" + ok.ToStdString());
    answers.Add(onClose);
    this->onClose = onClose;
  }
  String GetText(const char* id) override {
    const auto found = texts.find(id);
    // An id without a text comes back as itself, so a test has to fill in just the texts it
    // checks.
    return found != texts.end() ? String(std::string_view(found->second)) : String(id);
  }
  int32_t PlaySound(const char* event) override {
    sounds.push_back(event);
    // The handle is the length of the list after the push, and stops are entries too: a play gives
    // 1, stopping it makes the list 2 long, and the next play gives 3. Handles therefore do not
    // repeat unless a test clears the list.
    return static_cast<int32_t>(sounds.size());
  }
  void StopSound(int32_t handle) override { sounds.push_back("stop " + std::to_string(handle)); }
  int64_t NowSeconds() override { return now; }
  uint32_t GetFrameMicros() override { return frameMicros; }
  float GetScreenDpi() override { return dpi; }

  std::vector<std::string> calls, dialogs, alerts, progress, sounds;
  std::map<std::string, std::string> texts;
  std::string loading;
  bool menuVisible = true;
  int32_t movieKey = 0;
  bool moviePlaying = false;
  bool uiFullScreen = false;
  AlertFunctorList answers;
  AlertFunctor* onRetry = nullptr;
  AlertFunctor* onCancel = nullptr;
  AlertFunctor* onClose = nullptr;
  // Stands still while frames run. Whatever the garage does once a second or after a wait happens
  // only after the test raises this.
  int64_t now = 1000;
  // Separate from the milliseconds passed to Update; a test that changes one does not change the
  // other.
  uint32_t frameMicros = 33333;
  // At 160 dots per inch a pixel is 25.4 / 160 = 0.159 mm, so a finger that moves 10 pixels has
  // moved about 1.6 mm.
  float dpi = 160.0f;
};

inline bool IsShown(const orlet::Entity* entity) { return entity->HasFlag(orlet::Entity::FlagVisible); }

inline GarageTouch FakeTouch(int32_t id, int32_t phase, float x = 0.0f, float y = 0.0f, float startX = 0.0f,
                             float startY = 0.0f, int32_t durationMs = 0) {
  // The parameters name the present position first and the start second, while GarageTouch wants
  // the start first, hence the swap. FakeTouch(7, 4, 110, 100, 100, 100, 400) is finger 7 in phase
  // 4 at (110, 100), 400 ms after it began at (100, 100).
  return GarageTouch{id, phase, startX, startY, x, y, durationMs};
}

struct GarageOptions {
  // False leaves out the movie but keeps Garage_Purchase_Camera, so the purchase can be tested
  // with the camera present and nothing to play.
  bool purchaseMovie = true;
  // A hidden car "boss" with two looks, "Visual_boss_red" (boss_red.mdl) first, then "Visual_boss".
  bool bossWithTwoLooks = false;
};

// The garage level loaded with the garage alive (so that the cars register), the disk library
// "car_gt2" mounted, and the pack source holding "car_gt".
class GarageWorld {
 public:
  // builder null: the stand-in cars.
  explicit GarageWorld(GarageOptions options = {}, GarageCarBuilder* carBuilder = nullptr) {
    // Made before the level loads: the definitions register with it.
    garage = std::make_unique<Garage>(&host, carBuilder != nullptr ? carBuilder : &builder, &database);
    namespace fs = std::filesystem;
    fs::create_directories(DiskFolder());
    fs::create_directories(SourceFolder());
    WriteWholeFile(DiskFolder() + "/car_gt2.bliborlet", CarLibraryBytes("gt2"));
    // This folder is given to the content manager but not mounted, so a search of the disk cannot
    // find "gt" and only a download can bring it.
    WriteWholeFile(SourceFolder() + "/car_gt.bliborlet", CarLibraryBytes("gt"));
    // Mounted after car_gt2 is written. Tests that add files later call Rescan on this mount
    // before they expect them to be found.
    diskMount = stream::StreamMgr::GetInstance().Mount(String(std::string_view(DiskFolder())), String("*"));
    dlc::GameDLCManager::GetInstance().Configure(SourceFolder(), folder.File("install"));
    dlc::GameDLCManager::GetInstance().SetEntityFactory(&factory);

    std::vector<Record> records = {
        {"marker", "GarageCarMarker", {}},
        {"Thing", "Garage_Logos_Marker", {}},
        {"Thing", "Logo_Fox", {}},
        VisualRecord("starter"),
        VisualRecord("truck"),
        CarDefRecord("CarDef_Starter", "starter", true, false, "Logo_Fox"),
        CarDefRecord("CarDef_Truck", "truck", true, true),
        CarDefRecord("CarDef_Secret", "secret", false),
    };
    if (options.bossWithTwoLooks) {
      records.push_back(VisualRecord("boss_red"));
      records.push_back(VisualRecord("boss"));
      std::vector<Field> fields = CarDefFields("boss", false, false, "", "Visual_boss_red");
      // Replaces the single look that CarDefFields put last. The field keeps its name and type, so
      // the record still fits the class.
      fields.back() = test::Paths("CarVisualDefs", {"Visual_boss_red", "Visual_boss"});
      records.push_back({"CarDef", "CarDef_Boss", fields});
    }
    for (const char* camera : {"CameraGarageDealer", "CameraGarageDealer_Big", "CameraGarageCustomization",
                               "CameraGarageCustomization_Big", "CameraGarageDirect", "Garage_Purchase_Camera"}) {
      records.push_back({"TestCamera", camera, {}});
    }
    std::vector<std::string> movies = {"CameraGarageMovie"};
    if (options.purchaseMovie) movies.push_back("Garage_Purchase_Movie");
    const std::string bytes = LibraryBytes("garage", records, movies);
    loaded = orlet::test::LoadLibraryBytes(database, bytes, &factory);
    // Starting the entities is what lists the cars with the garage. After a failed load this is
    // skipped and loaded stays false, and the look-ups below are checked for null, so the
    // constructor still returns.
    if (loaded) orlet::test::InitAndStart(database);
    if (auto* marker = TypeCast<GameEntity>(database.FindEntityByName(String("GarageCarMarker")))) {
      // Positions unlike the default ones, so a car or logo that was not moved to its marker shows
      // up in a test.
      marker->SetPosition(math::Vec3{1.0f, 2.0f, 0.0f});
    }
    if (auto* logos = TypeCast<GameEntity>(database.FindEntityByName(String("Garage_Logos_Marker")))) {
      logos->SetPosition(math::Vec3{0.0f, 0.0f, 3.0f});
    }
  }
  ~GarageWorld() {
    // The garage goes first, while the manager, the mount and the builder that deletes its cars
    // still exist. A test may have reset it already, which makes this a no-op. The manager was
    // given the address of factory, so it has to go before the members do.
    garage.reset();
    dlc::GameDLCManager::DestroyInstance();
    stream::StreamMgr::GetInstance().Unmount(diskMount);
  }

  std::string DiskFolder() const { return folder.File("disk"); }
  std::string SourceFolder() const { return folder.File("source"); }
  TestCameraEntity* Camera(const char* name) {
    return TypeCast<TestCameraEntity>(database.FindEntityByName(String(name)));
  }
  // The camera now in the menu slot, to be compared by address with a level camera's or with the
  // garage's free camera.
  kovo::CameraController* SlotCamera() const { return director.GetSlot(CameraDirector::kMenuSlot).controller; }
  // Takes the entity name, as in "CarDef_Starter"; the car name "starter" finds nothing here.
  CarDefEntity* Def(const char* entity) { return TypeCast<CarDefEntity>(database.FindEntityByName(String(entity))); }
  // Frames until the garage is idle again (at most limit), each state passed recorded.
  std::vector<int32_t> RunFrames(int32_t limit, int32_t dtMs = 33) {
    std::vector<int32_t> states;
    for (int32_t i = 0; i < limit; ++i) {
      // The frame runs before the idle check, because a new request is picked up from idle;
      // checking first would stop at once. An idle garage without a request gives one entry.
      // Reaching the limit is not reported, so callers check the state or the car themselves.
      garage->Update(dtMs);
      states.push_back(garage->GetState());
      if (garage->GetState() == Garage::kIdle) break;
    }
    return states;
  }

  camera_test::TestClocks clocks;
  level_test::TestLevel level;
  // Takes the level's camera manager in its initializer, so level must be declared above it. The
  // same order keeps database, host and builder alive longer than garage.
  CameraDirector director{level.GetCameraManager(), nullptr};
  TempFolder folder;
  GarageRecordFactory factory;
  RecordingHost host;
  FakeBuilder builder;
  orlet::Database database;
  std::unique_ptr<Garage> garage;
  std::shared_ptr<stream::IStreamFactory> diskMount;
  bool loaded = false;
};

}  // namespace kovo::cars::garage_test
