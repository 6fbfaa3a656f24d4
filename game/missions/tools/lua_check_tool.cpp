// The level scripting as the outside checks of lua_check.py see it:
//   text NAME PARAMETER ARGUMENTS BODYFILE  the generated function text of a handler
//   prelude                                 the prelude's text
//   waits SCRIPTFILE                        runs the file in the game's state, then starts its
//                                           global "Main" as a script thread and prints every wait it
//                                           yields ("wait N") and every printed line, until it ends
//   chunk SCRIPTFILE                        runs the file as a chunk: "ok" or "error"
//   print                                   the debug text of print(1, nil, "a"), as raw bytes
//   euler AX AY AZ                          the quaternion of Euler angles in degrees
//   texts EXPRESSION...                     each Lua number expression handed to SetPersistentValue
//                                           as its key, then the key the store received, one a line
//   waittime STEP TIME...                   after an update of STEP ms, GetWaitTime of each TIME,
//                                           one a line
//   world CHUNK...                          runs each chunk in one level with the plain entities
//                                           "a" and "b", the movie "m" and the "shakeType" types
//                                           light, strong, side and hard; after each chunk its
//                                           printed lines ("print ..."), the level's new calls
//                                           ("level ..."), the movie's 16.16 speed ("movie N"),
//                                           the shake's amplitudes in radians ("shake A B") and
//                                           "end"; a chunk "camera AX AY AZ X Y Z" instead places
//                                           the level camera (Euler degrees, position)
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/ext/camera_manager.h"
#include "engine/ext/camera_shake.h"
#include "engine/stream/background_file_writer.h"
#include "engine/scene/camera.h"
#include "game/app/local_store.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"
#include "game/missions/lua_game_api.h"
#include "game/missions/lua_vm.h"
#include "game/missions/script_component.h"

namespace {

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PrintLines(GameLuaVM& vm) {
  vm.SetDebugOutput([](std::string_view line) { std::printf("print %.*s\n", static_cast<int>(line.size()), line.data()); });
}

int Waits(const char* path) {
  GameLuaVM vm;
  PrintLines(vm);
  LuaGameApi::Register(&vm);
  if (!vm.DoString(ReadFile(path).c_str())) return 1;
  vm.StartThread(vm.GetFunctionRef(kovo::String("Main")), {});
  // One slot runs: its wait after each resume is what the script yielded.
  for (int step = 0; step < 1000 && vm.GetSlot(0).thread != nullptr; ++step) {
    std::printf("wait %d\n", vm.GetSlot(0).wait);
    vm.Update(static_cast<uint32_t>(vm.GetSlot(0).wait > 0 ? vm.GetSlot(0).wait : 0));
  }
  return 0;
}

// A number where a text is expected arrives as Lua's text of it: the keys SetPersistentValue
// stores, read back from the profile section of a store of its own.
int Texts(int count, char** expressions) {
  char folder[] = "/tmp/lua_check_texts_XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  for (int i = 0; i < count; ++i) {
    LocalStore store;
    store.SetFolder(kovo::String((std::string(folder) + "/").c_str()));
    GameLuaVM vm;
    LuaGameApi::Register(&vm);
    if (!vm.DoString((std::string("SetPersistentValue(") + expressions[i] + ", true)").c_str())) return 1;
    const orlet::RecordDB* table = store.GetProfile().Get(kovo::String("script_persistent_values")).GetTable();
    if (table == nullptr || table->GetCount() != 1) return 1;
    std::printf("%s\n", table->begin()->first.c_str());
    store.GetProfile().Clear();
    store.SaveProfile();
  }
  // The store's saves are written behind: the folder goes once the writer has landed them.
  kovo::stream::BackgroundFileWriter::Get().Drain();
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  return error ? 1 : 0;
}

// One level of records for the world chunks; each chunk's effects are printed after it.
int World(int count, char** chunks) {
  kovo::scene::Camera camera;
  level_test::TestLevel level;
  level.camera = &camera;
  level_test::RecordFixture records;
  records.library.AddType(orlet::ParamType::kValueName, "shakeType", 0, {"light", "strong", "side", "hard"});
  records.library.AddClass("Thing", LevelEntityFactory::kPlainEntityKind, {});
  level_test::FolderWriter top("Top");
  top.AddEntity("Thing", level_test::EntityWriter("a"));
  top.AddEntity("Thing", level_test::EntityWriter("b"));
  top.AddMovie(orlet::test::MovieWriter("m", 0, 1000, 1));
  if (!records.Load(top)) return 1;
  orlet::Movie* movie = records.database.FindMovieByName(kovo::String("m"));
  if (movie == nullptr) return 1;
  GameLuaVM vm;
  PrintLines(vm);
  LuaGameApi::Register(&vm);
  for (int i = 0; i < count; ++i) {
    level.calls.clear();
    float pose[6];
    if (std::sscanf(chunks[i], "camera %f %f %f %f %f %f", &pose[0], &pose[1], &pose[2], &pose[3], &pose[4],
                    &pose[5]) == 6) {
      float q[4];
      LuaGameApi::EulerQuaternion(pose[0], pose[1], pose[2], q);
      camera.SetRotation({q[0], q[1], q[2], q[3]});
      camera.SetPosition({pose[3], pose[4], pose[5]});
    } else if (!vm.DoString(chunks[i])) {
      return 1;
    }
    for (const std::string& call : level.calls) std::printf("level %s\n", call.c_str());
    std::printf("movie %u\n", movie->GetClock().speed);
    if (const kovo::CameraShake* shake = level.GetCameraManager()->GetShake()) {
      std::printf("shake %.9g %.9g\n", shake->GetAmplitudeA(), shake->GetAmplitudeB());
    }
    std::printf("end\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "text" && argc == 6) {
    const std::string function = ScriptFunctionPrefix(kovo::String(argv[2]), 123456) + "_" + argv[3];
    std::fputs(ScriptFunctionText(function, kovo::String(argv[4]), ReadFile(argv[5])).c_str(), stdout);
    return 0;
  }
  if (mode == "prelude") {
    std::fputs(LuaGameApi::Prelude(), stdout);
    return 0;
  }
  if (mode == "waits" && argc == 3) return Waits(argv[2]);
  if (mode == "chunk" && argc == 3) {
    GameLuaVM vm;
    LuaGameApi::Register(&vm);
    std::puts(vm.DoString(ReadFile(argv[2]).c_str()) ? "ok" : "error");
    return 0;
  }
  if (mode == "print") {
    GameLuaVM vm;
    vm.SetDebugOutput([](std::string_view line) { std::fwrite(line.data(), 1, line.size(), stdout); });
    return vm.DoString("print(1, nil, 'a')") ? 0 : 1;
  }
  if (mode == "euler" && argc == 5) {
    float q[4];
    LuaGameApi::EulerQuaternion(std::strtof(argv[2], nullptr), std::strtof(argv[3], nullptr),
                                std::strtof(argv[4], nullptr), q);
    std::printf("%.9g %.9g %.9g %.9g\n", q[0], q[1], q[2], q[3]);
    return 0;
  }
  if (mode == "texts" && argc > 2) return Texts(argc - 2, argv + 2);
  if (mode == "waittime" && argc > 3) {
    GameLuaVM vm;
    PrintLines(vm);
    LuaGameApi::Register(&vm);
    vm.Update(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
    for (int i = 3; i < argc; ++i) {
      if (!vm.DoString((std::string("print(GetWaitTime(") + argv[i] + "))").c_str())) return 1;
    }
    return 0;
  }
  if (mode == "world" && argc > 2) return World(argc - 2, argv + 2);
  std::fprintf(stderr, "usage: %s text|prelude|waits|chunk|print|euler|texts|waittime|world ...\n", argv[0]);
  return 2;
}
