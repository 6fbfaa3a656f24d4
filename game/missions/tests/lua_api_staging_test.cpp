// The level scripts' staging functions on the real classes: the camera director over the level's
// camera manager, camera entities and decorations loaded from records, the database's movies, and
// a recording gameplay state (the one fake: the game state the functions hand their set-up to).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/animation_mgr.h"
#include "engine/anim/tests/anim_file_writer.h"
#include "engine/ext/camera_shake.h"
#include "engine/scene/camera.h"
#include "engine/scene/model.h"
#include "data/writers/model_file_writer.h"
#include "engine/scene/tests/scene_fixtures.h"
#include "engine/stream/stream_mgr.h"
#include "engine/stream/tests/stream_test_folder.h"
#include "game/level/camera_director.h"
#include "game/level/camera_entities.h"
#include "game/level/deco.h"
#include "game/level/tests/camera_test_support.h"
#include "game/level/tests/level_test_support.h"
#include "game/missions/lua_api_links.h"
#include "game/missions/lua_game_api.h"
#include "game/missions/tests/recording_gameplay_state.h"
#include "libs/orlet/movie.h"

namespace {

using Lines = std::vector<std::string>;
// Multiplying by this turns degrees into radians: 50 becomes about 0.8727.
constexpr float kDegrees = 3.14159265f / 180.0f;
namespace scene_test = kovo::scene::test;

// A level with a decoration of one model and two animations, a direct camera, two movies and
// (optionally) the "shakeType" parameter type, the director over the level's camera manager and
// the real VM with the game's functions.
struct StageFixture {
  // The order matters: the model and animation files are written and mounted first, the level gets
  // its camera, the records that name those files are loaded next, and the script functions are
  // registered last.
  explicit StageFixture(bool withShakeTypes = true) {
    scene_test::ModelDesc model = scene_test::OneMeshModel({scene_test::SubMeshDesc()});
    // The animations find their node by name, so the model needs an "arm"; it becomes node 1 under
    // the root, node 0.
    model.nodes.push_back(scene_test::NodeDesc());
    model.nodes[1].name = "arm";
    model.nodes[1].parent = 0;
    folder.Write("hero.pig", scene_test::WriteModelFile(model).bytes);
    // The two animations end at different ticks, walk at twice run's, so that a test can tell from
    // a duration which one is playing.
    for (const auto& [name, tick] : {std::pair<const char*, uint16_t>{"run.anim", 125}, {"walk.anim", 250}}) {
      kovo::anim::test::AnimDesc animation;
      animation.nodeTracks.push_back(scene_test::PositionTrack("arm", {0, tick}, {{0, 0, 0}, {0, 0, 4}}));
      folder.Write(name, kovo::anim::test::WriteAnimationFile(animation).bytes);
    }
    mount = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder.Path().c_str()), kovo::String());
    kovo::anim::AnimationMgr::GetInstance();
    // The level keeps a pointer to the fixture's camera, so the tests can read the planes the
    // scripts set straight from it.
    level.camera = &camera;

    if (withShakeTypes) {
      // The position in this list is the index that picks the kind of shake: light 0, strong 1,
      // side 2, hard 3.
      records.library.AddType(orlet::ParamType::kValueName, "shakeType", 0, {"light", "strong", "side", "hard"});
    }
    const std::vector<camera_test::RecordKey> decoKeys = {
        {"Model", orlet::test::kTString, {orlet::test::element::Str("hero.pig")}}};
    // The same key list defines the class and fills the entity, which keeps the two in step.
    camera_test::AddClass(records, "deco", decoKeys);
    camera_test::AddClass(records, "CameraDirect", {camera_test::FloatKey("Fov", 45.0f)});
    records.library.AddClass("Thing", LevelEntityFactory::kPlainEntityKind, {});
    level_test::FolderWriter top("Top");
    top.AddEntity("deco", camera_test::Entity("hero", decoKeys));
    top.AddEntity("CameraDirect", camera_test::Entity("cam", {camera_test::FloatKey("Fov", 45.0f)}));
    top.AddEntity("Thing", level_test::EntityWriter("plain"));
    top.AddMovie(orlet::test::MovieWriter("m", 0, 1000, 1));
    // This movie starts at 100 and ends at 400, so its start, its end and its length of 300 are
    // three different numbers and a mix-up shows.
    top.AddMovie(orlet::test::MovieWriter("intro", 100, 400, 0));
    top.AddGroup("Extras", {"plain"});
    // A fatal assertion cannot be used in a constructor, so a failed load is reported here and the
    // test goes on.
    EXPECT_TRUE(records.Load(top));
    vm.SetDebugOutput([this](std::string_view line) { log.emplace_back(line); });
    LuaGameApi::Register(&vm);
  }
  // The body of a destructor runs before the members are destroyed, so the folder still exists
  // while it is unmounted.
  ~StageFixture() { kovo::stream::StreamMgr::GetInstance().Unmount(mount); }

  Lines Run(const std::string& chunk) {
    // Lines of an earlier chunk would otherwise be returned again with this one's.
    log.clear();
    EXPECT_TRUE(vm.DoString(chunk.c_str())) << chunk;
    return log;
  }
  orlet::Movie* Movie(const char* name) { return records.database.FindMovieByName(kovo::String(name)); }
  kovo::scene::AnimationPlayer* Player() { return records.FindAs<Deco>("hero")->GetModel()->GetPlayer(); }
  // Takes the end from the loaded animation, so the tests do not repeat how file ticks become
  // frames.
  int32_t EndOf(const char* animation) {
    return static_cast<int32_t>(kovo::anim::AnimationMgr::GetInstance().Get(kovo::String(animation))->GetEndFrame());
  }

  kovo::stream::testing::TestFolder folder;
  std::shared_ptr<kovo::stream::IStreamFactory> mount;
  camera_test::TestClocks clocks;
  kovo::scene::Camera camera;
  level_test::TestLevel level;
  level_test::RecordFixture records;
  // Initialised from level and records, so it must stay declared after both. This happens before
  // the constructor's body, when the camera is not yet set and no record is loaded.
  CameraDirector director{level.GetCameraManager(), &records.database};
  GameLuaVM vm;
  Lines log;
};

TEST(LuaApiCameras, SlotsFieldOfViewPlanesAndShakes) {
  StageFixture f;
  kovo::CameraController* cam = f.records.FindAs<CameraEntity>("cam")->GetController();
  ASSERT_NE(cam, nullptr);

  f.Run("SetCameraFov('cam', 60, 0)");
  EXPECT_NEAR(cam->GetFov(), 1.0471976f, 1e-6f) << "60 degrees in radians";
  // The first name matches no entity, the second an entity of a plain class; the two are refused
  // alike.
  f.Run("SetCameraFov('nobody', 10, 0) SetCameraFov('plain', 10, 0)");
  EXPECT_NEAR(cam->GetFov(), 1.0471976f, 1e-6f) << "no camera entity, nothing changes";
  f.Run("SetCamera('cam', 0)");
  EXPECT_EQ(f.director.GetTopSlot(), 0);
  EXPECT_EQ(f.director.GetSlot(0).controller, cam);
  // The same camera now fills slot 0 and slot 3, and the top slot is the higher of them.
  f.Run("SetMenuCamera('cam', 0)");
  EXPECT_EQ(f.director.GetTopSlot(), 3) << "the menu slot is above the game's";
  f.Run("SetCamera('plain', 0)");
  EXPECT_EQ(f.director.GetTopSlot(), 3) << "not a camera: nothing changes";

  f.Run("SetCameraNear(0.25) SetCameraFar(400)");
  EXPECT_FLOAT_EQ(f.camera.GetNearPlane(), 0.25f);
  EXPECT_FLOAT_EQ(f.camera.GetFarPlane(), 400.0f);
  // A text that is no number and a missing argument both give the default, replacing the 0.25 and
  // 400 just set.
  f.Run("SetCameraNear('x') SetCameraFar()");
  EXPECT_FLOAT_EQ(f.camera.GetNearPlane(), 0.5f) << "the default near plane";
  EXPECT_FLOAT_EQ(f.camera.GetFarPlane(), 100.0f) << "the default far plane";

  struct Case {
    const char* why;
    const char* call;
    float a, b;
  };
  // The shake table: the type's index in "shakeType" chooses the amplitudes of intensity I.
  const std::vector<Case> cases = {
      {"an unknown type shakes both axes fully", "ShakeCamera('unknown', 500)", 100.0f, 100.0f},
      {"index 0: half of the second axis", "ShakeCamera('light', 500)", 0.0f, 50.0f},
      {"index 1: the second axis", "ShakeCamera('strong', 500, 40)", 0.0f, 40.0f},
      {"index 2: half of the first axis", "ShakeCamera('side', 500)", 50.0f, 0.0f},
      {"index 3: the first axis", "ShakeCamera('hard', 500, 70)", 70.0f, 0.0f},
      {"ShakeCamera2 passes its four numbers", "ShakeCamera2(1, 2, 3, 4, 500)", 1.0f, 3.0f},
  };
  // Without a third argument the intensity is 100, so 'light' gives 50; 'strong' with 40 gives 40.
  // ShakeCamera2 takes amplitude and frequency in turn for each axis, so 1 and 3 are its
  // amplitudes and 2 and 4 its frequencies.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    f.Run(c.call);
    const kovo::CameraShake* shake = f.level.GetCameraManager()->GetShake();
    ASSERT_NE(shake, nullptr);
    EXPECT_TRUE(shake->IsActive());
    // The shake keeps its amplitudes in radians.
    EXPECT_FLOAT_EQ(shake->GetAmplitudeA(), c.a * kDegrees);
    EXPECT_FLOAT_EQ(shake->GetAmplitudeB(), c.b * kDegrees);
  }
  // The last row above left a frequency of 2 on the first axis. Using the stored value as the
  // measure frees the test from knowing its unit: 100 must be 50 times as much and 120 must be 60
  // times. That row must therefore stay last.
  const float two = f.level.GetCameraManager()->GetShake()->GetFrequencyA();
  f.Run("ShakeCamera('light', 500)");
  EXPECT_FLOAT_EQ(f.level.GetCameraManager()->GetShake()->GetFrequencyA(), two * 50.0f) << "100 against 2";
  EXPECT_FLOAT_EQ(f.level.GetCameraManager()->GetShake()->GetFrequencyB(), two * 60.0f) << "120 against 2";
}

TEST(LuaApiCameras, IsLookingAtWithTheLevelCameraAsObserver) {
  StageFixture f;
  f.camera.SetPosition({1.0f, 2.0f, 3.0f});
  f.camera.Update();
  // The target is placed along the camera's own forward vector, so the test does not depend on
  // which way a new camera faces.
  const kovo::math::Vec3 forward = f.camera.GetForward();
  const kovo::math::Vec3 at = f.camera.GetPosition();
  GameEntity* target = f.records.Find("plain");
  struct Case {
    const char* why;
    float along;
    const char* looking;
  };
  for (const Case& c : {Case{"ahead of the camera", 10.0f, "true"}, Case{"behind it", -10.0f, "false"}}) {
    SCOPED_TRACE(c.why);
    target->SetPosition(at + forward * c.along);
    // The number -4 in place of an entity name stands for the level's camera.
    EXPECT_EQ(f.Run("print(IsLookingAt(-4, 'plain', 10, true))"), Lines{c.looking});
  }
}

TEST(LuaApiCameras, WithoutTheShakeTypesNothingShakes) {
  StageFixture f(false);
  // With the type present this same call shakes both axes at 100; without it there is no list to
  // look the name up in.
  f.Run("ShakeCamera('unknown', 500)");
  const kovo::CameraShake* shake = f.level.GetCameraManager()->GetShake();
  // Either answer will do: no shake object at all, or one that is idle.
  EXPECT_TRUE(shake == nullptr || !shake->IsActive());
}

TEST(LuaApiAnimations, PlayChangePauseSpeedsAndDurations) {
  StageFixture f;
  const int32_t run = f.EndOf("run.anim");
  const int32_t walk = f.EndOf("walk.anim");
  ASSERT_GT(run, 0);
  // Later steps need walk to be the longer one: half of run must lie inside it, and the two
  // durations must differ.
  ASSERT_GT(walk, run);

  EXPECT_EQ(f.Run("print(PlayAnim('hero', 'run.anim', true))"), Lines{std::to_string(run)});
  EXPECT_TRUE(f.Player()->playing);
  // ChangeAnim returns the duration and whether the animation changed; print puts a tab between
  // them.
  EXPECT_EQ(f.Run("print(ChangeAnim('hero', 'Run.Anim'))"), Lines{std::to_string(run) + "\tfalse"})
      << "the name playing, in other letter case: no change";
  // The frame is moved off the start by hand, otherwise a change that restarted the animation
  // would look the same as one that keeps the time.
  f.Player()->frame = run / 2;
  EXPECT_EQ(f.Run("print(ChangeAnim('hero', 'walk.anim'))"), Lines{std::to_string(walk) + "\ttrue"});
  EXPECT_EQ(f.Player()->frame, run / 2) << "a change keeps the time";

  struct Case {
    const char* why;
    int32_t percent;
    int32_t speed;
  };
  // Speeds are 16.16 fixed point, where 0x10000 is 1.0. 150 per cent is 1.5 times 65536, or 98304,
  // which is 0x18000; values outside 1.0 to 2.0 are held at the nearer limit.
  for (const Case& c : {Case{"50 per cent is raised to 1.0", 50, 0x10000}, Case{"300 per cent is cut to 2.0", 300, 0x20000},
                        Case{"150 per cent", 150, 0x18000}}) {
    SCOPED_TRACE(c.why);
    f.Run("SetAnimSpeed('hero', " + std::to_string(c.percent) + ")");
    EXPECT_EQ(f.Player()->speed, c.speed);
  }
  f.Run("SetAnimSpeed('hero', 200)");
  EXPECT_EQ(f.Run("print(GetAnimDuration('hero'))"), Lines{std::to_string(walk / 2)}) << "duration over the speed";
  // Pausing answers the time left at the current speed. The frame is still half of run: with ends
  // of 100 and 200 that would be (200 - 50) / 2 = 75.
  EXPECT_EQ(f.Run("print(PauseAnim('hero'))"), Lines{std::to_string((walk - run / 2) / 2)});
  EXPECT_FALSE(f.Player()->playing);
  f.Run("ResumeAnim('hero')");
  EXPECT_TRUE(f.Player()->playing);
  f.Run("SetAnimTime('hero', -40)");
  EXPECT_EQ(f.Player()->frame, 0) << "a negative time is 0";
  f.Run("SetAnimTime('hero', 99999)");
  EXPECT_EQ(f.Player()->frame, walk) << "a time past the end is the end";
  // The frame stands at walk, so a range that ends at walk does not hold it: the end of the range
  // is excluded.
  EXPECT_EQ(f.Run("print(CheckAnimTime('hero', 0, 99999), CheckAnimTime('hero', 0, " + std::to_string(walk) + "))"),
            Lines{"true\tfalse"});

  // The file's own length is returned undivided, although the decoration still plays at double
  // speed.
  EXPECT_EQ(f.Run("print(GetAnimDuration('RUN.ANIM'), GetAnimDuration('missing.anim'))"),
            (Lines{std::to_string(run) + "\t0"}))
      << "an animation file by name, 0 when it does not load";
  // select('#', ...) counts the values returned, which tells a call that returns nothing from one
  // that returns nil.
  EXPECT_EQ(f.Run("print(select('#', PlayAnim('plain', 'run.anim')), select('#', GetAnimDuration('plain')))"),
            Lines{"0\t0"})
      << "no decoration, no values";
}

TEST(LuaApiMovies, PlayPauseLoopWrapAndOrigin) {
  StageFixture f;
  orlet::Movie* m = f.Movie("m");
  ASSERT_NE(m, nullptr);
  struct Case {
    const char* why;
    const char* call;
    uint32_t speed;
  };
  // Speeds are 16.16 fixed point here too, and 131072 is 2.0. NaN needs its own row because it
  // compares false with both limits, so comparing against them alone would not catch it. The
  // printed length stays 1000 at any speed.
  for (const Case& c : {Case{"below 1 is 1", "PlayMovie('m', 0.5)", 0x10000}, Case{"above 2 is 2", "PlayMovie('m', 3)", 131072},
                        Case{"1.5", "PlayMovie('m', 1.5, true)", 0x18000}, Case{"NaN is 1", "PlayMovie('m', 0/0)", 0x10000}}) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(f.Run(std::string("print(") + c.call + ")"), Lines{"1000"});
    EXPECT_EQ(m->GetClock().speed, c.speed);
    EXPECT_EQ(m->GetClock().playing, 1);
    EXPECT_EQ(m->GetClock().current, 0);
  }
  f.Run("PauseMovie('m')");
  EXPECT_EQ(m->GetClock().playing, 0);
  f.Run("SetMovieLoop('m', false) SetMovieTime('m', 600)");
  EXPECT_EQ(m->GetClock().loop, 0);
  EXPECT_EQ(m->GetClock().current, 600);

  // The clock wrapped from 990 to 10: inside [500, 100) across the wrap.
  m->GetClock().previous = 990;
  // A range whose end is below its start spans the wrap. The time 10 lies before 100 just after
  // the wrap, so the first check holds; it is past 8, so the second fails.
  m->GetClock().current = 10;
  EXPECT_EQ(f.Run("print(CheckMovieTime('m', 500, 100), CheckMovieTime('m', 5, 8))"), Lines{"true\tfalse"});
  // The current time is still 10 but the clock has not wrapped, so the spanning range no longer
  // matches, while 5 to 20 does.
  m->GetClock().previous = 5;
  EXPECT_EQ(f.Run("print(CheckMovieTime('m', 500, 100), CheckMovieTime('m', 5, 20))"), Lines{"false\ttrue"});

  EXPECT_EQ(f.Run("print(select('#', PlayMovie('nobody')), CheckMovieTime('nobody', 0, 10))"), Lines{"0\tfalse"})
      << "an unknown movie: no values, and false";
  // The unknown movie comes first to show that the calls after it still run. A turn of 90 degrees
  // about z is a quaternion with z and w both sin 45, about 0.7071.
  f.Run("SetMovieRotation('nobody', 0, 0, 90) SetMoviePosition('m', 1, 2, 3) SetMovieRotation('m', 0, 0, 90)");
  EXPECT_FLOAT_EQ(m->GetOriginPosition().y, 2.0f);
  EXPECT_NEAR(m->GetOriginRotation().z, 0.7071068f, 1e-6f);
  EXPECT_NEAR(m->GetOriginRotation().w, 0.7071068f, 1e-6f);
}

TEST(LuaApiCinematics, TheGameplayStateGetsTheIntroCinematicsAndOutros) {
  StageFixture f;
  // Nothing hands this object to the scripts, so constructing it is what lets the functions reach
  // it; it must live as long as the chunks run.
  test::RecordingGameplayState gameplay;
  test::TopStateNamed top(kStateGamePlay);  // the flash reaches the gameplay state on top only
  struct Case {
    const char* why;
    const char* chunk;
    Lines calls;
    Lines printed;
  };
  // The intro's 300 is 400 less 100. Outro sets are groups of four arguments, and a set left out
  // arrives as empty names and -1. SetIntroCamera with an unknown second entity records nothing,
  // so one line remains of two calls. The seventh intro value, 7.9, is cut to 7. Entities that are
  // no background chunks arrive as null.
  const std::vector<Case> cases = {
      {"the intro movie plays from its start", "print(PlayIntroMovie('intro'))", {"intro movie intro"}, {"300"}},
      {"an unknown intro movie", "print(select('#', PlayIntroMovie('nobody')))", {}, {"0"}},
      {"two outro sets: the third is empty",
       "SetOutroMovieParams('m', 'cam', 2, nil, 'intro', 'hero', 3, nil)",
       {"outros m/cam/2 intro/hero/3", "third outro //-1"},
       {}},
      {"three outro sets", "SetOutroMovieParams('m', 'cam', 2, nil, 'intro', 'hero', 3, nil, 'x', 'plain', 4, nil)",
       {"outros m/cam/2 intro/hero/3", "third outro x/plain/4"},
       {}},
      {"a flash of 0 does nothing", "FlashScreen(0) FlashScreen(-5)", {}, {}},
      {"a flash", "FlashScreen(250)", {"flash 250"}, {}},
      {"the cinematic by names", "PlayCinematic('m', 'cam', 2) FinishCinematic()",
       {"cinematic m cam 2 no group", "finish cinematic"},
       {}},
      {"the cinematic's group by name", "PlayCinematic('m', 'cam', 2, 'Extras')", {"cinematic m cam 2 Extras"}, {}},
      {"the intro cameras need both entities", "SetIntroCamera('cam', 'nobody') SetIntroCamera('cam', 'hero')",
       {"intro camera cam hero"},
       {}},
      {"seven intro values", "SetIntroMovieParams(1, 2, 3, 4, 5, 6, 7.9)", {"intro marks 1 2 3 4 5 6 7"}, {}},
      {"the motion blur", "StartIntroMotionBlur(0, 1, 300)", {"motion blur 0 1 300"}, {}},
      {"the trails of a decoration only", "SetOutroTrails('plain', 'p', 0, 1, 10) SetOutroTrails('hero', 'p', 0, 1, 10)",
       {"trails hero p 0 1 10"},
       {}},
      {"the end of the level and the engine sound", "EndLevel(true) StartIntroEngineSound(true)",
       {"end level", "intro engine sound 1"},
       {}},
      {"no background chunk entities are none", "SetBackgroundOutroChunks(2, 'hero', 'cam', nil, 1, 2, 3)",
       {"outro chunks 2 null null null 1 2 3"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    gameplay.calls.clear();
    EXPECT_EQ(f.Run(c.chunk), c.printed);
    EXPECT_EQ(gameplay.calls, c.calls);
  }
  // The first row set this clock, and the later rows that name the movie only pass it on, so it
  // still stands at its start and is playing.
  orlet::Movie* intro = f.Movie("intro");
  EXPECT_EQ(intro->GetClock().current, 100);
  EXPECT_EQ(intro->GetClock().playing, 1);
}

// Shader values and materials reach a decoration's model only: another entity, a missing name or
// a parameter no pass has answer false, and a material argument that is no material changes nothing.
TEST(LuaApiEntities, UniformsAndMaterialsNeedADecorationAndAMaterial) {
  StageFixture f;
  struct Case {
    const char* why;
    const char* chunk;
    Lines printed;
  };
  const std::vector<Case> cases = {
      {"not a decoration", "print(SetUniformFloat('plain', 'u_value', 1))", {"false"}},
      {"no name", "print(SetUniformFloat('hero'))", {"false"}},
      {"no pass has it", "print(SetUniformFloat('hero', 'u_value', 1))", {"false"}},
      {"no such entity", "print(SetUniformFloat('nobody', 'u_value', 1))", {"false"}},
      {"a path too short", "print(select('#', SetMaterial('hero/0', 'plain')))", {"0"}},
      {"no material", "print(select('#', SetMaterial('Top/hero/Model/0', 'plain')), "
                      "select('#', SetAllMaterials('hero', 'plain')))", {"0\t0"}},
  };
  const kovo::scene::Model* model = f.records.FindAs<Deco>("hero")->GetModel();
  ASSERT_NE(model, nullptr);
  // Counted before the calls, so that a refused material that still added or dropped a slot would
  // show.
  const size_t materials = model->GetMaterialCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(f.Run(c.chunk), c.printed);
  }
  EXPECT_EQ(f.records.FindAs<Deco>("hero")->GetModel(), model) << "the model stays";
  EXPECT_EQ(model->GetMaterialCount(), materials);
}

// The flash reaches the state on top only: the race or the menu under another state (a pause,
// a menu made ahead by the loading state) stays dark.
TEST(LuaApiCinematics, FlashScreenReachesOnlyTheTopGameplayOrMainMenu) {
  StageFixture f;
  test::RecordingGameplayState gameplay;
  test::RecordingMainMenu menu;
  // The link is a plain pointer to a local, so it has to be cleared before the menu goes out of
  // scope.
  LuaApiLinks::Get().mainMenu = &menu;
  struct Case {
    const char* why;
    const char* top;
    Lines gameplay;
    Lines menu;
  };
  const Case cases[] = {
      {"the race on top", kStateGamePlay, {"flash 120"}, {}},
      {"the main menu on top", kStateMainMenu, {}, {"flash 120"}},
      {"the pause over the race", kStatePause, {}, {}},
      {"the loading state with a menu made ahead", kStateLoading, {}, {}},
      {"no state", nullptr, {}, {}},
  };
  for (const Case& c : cases) {
    // Both receivers exist in all five rows, so an empty list comes from the state on top and not
    // from a missing receiver.
    SCOPED_TRACE(c.why);
    gameplay.calls.clear();
    menu.calls.clear();
    // Held by a pointer made in the loop, so the named state is gone before the next row and the
    // row without a name has no state on top.
    std::unique_ptr<test::TopStateNamed> top;
    if (c.top != nullptr) top = std::make_unique<test::TopStateNamed>(c.top);
    f.Run("FlashScreen(120)");
    EXPECT_EQ(gameplay.calls, c.gameplay);
    EXPECT_EQ(menu.calls, c.menu);
  }
  // The loop has no fatal assertion that could return early, so this line is reached even when a
  // row fails.
  LuaApiLinks::Get().mainMenu = nullptr;
}

}  // namespace
