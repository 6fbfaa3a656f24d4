/*
 * Runs small Lua chunks against the functions that LuaGameApi registers in a GameLuaVM and
 * compares what they print, or what they leave on the level's entities, with expected values.
 * ApiFixture loads a small level from written records, routes the VM's debug output into a log and
 * then registers the functions; its Run clears that log, executes one chunk and returns the
 * printed lines. The tests are mostly tables of cases in which each row holds Lua source and the
 * expected result. Calls that change entities either get a fresh fixture per row or reset the
 * entities they use first, so that no row depends on an earlier one.
 */
#include "game/missions/lua_game_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "game/level/entity_factory.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/trigger_base.h"
#include "game/missions/script_component.h"

namespace {

using kovo::math::Quaternion;
using kovo::math::Vec3;
using level_test::EntityWriter;
using level_test::FolderWriter;
using level_test::ParamWriter;
using level_test::RecordFixture;
using level_test::TestLevel;
using orlet::test::kTInt32;
using orlet::test::kTScript;

// The four classes of the fixture all use this kind. They differ in name, which is what the class
// filter matches, and in the parameters of Scripted.
constexpr uint8_t kPlain = LevelEntityFactory::kPlainEntityKind;

// A level of plain entities in folders and groups, scripted entities, and the real VM with the
// game's functions. The layout:
//   Top: a, b, lamp2 (StreetLight), scripted (OnEnter), twin, twin, group Traffic {a, b}
//   Top/Props: lamp1 (StreetLight), box, group Lamps {lamp2}
//   Top/Props/Inner: lamp3 (LIGHTpole), deep
//   Top/Props/Inner/Deeper: deepest
//   Top/Props/Side: side1
struct ApiFixture {
  // The classes are added before the load, and the folders are built from the innermost outwards,
  // so that a folder's writer has its content before its parent takes it in.
  ApiFixture() {
    records.library.AddClass("Thing", kPlain, {});
    records.library.AddClass("StreetLight", kPlain, {});
    records.library.AddClass("LIGHTpole", kPlain, {});
    // The parameters are positional: the three Param calls on the entity named scripted follow
    // this order of OnEnter, OnExit and Count.
    records.library.AddClass("Scripted", kPlain, {{"OnEnter", kTScript}, {"OnExit", kTScript}, {"Count", kTInt32}});
    FolderWriter deeper("Deeper");
    deeper.AddEntity("Thing", EntityWriter("deepest"));
    FolderWriter inner("Inner");
    inner.AddEntity("LIGHTpole", EntityWriter("lamp3")).AddEntity("Thing", EntityWriter("deep"));
    inner.AddFolder(deeper);
    FolderWriter side("Side");
    side.AddEntity("Thing", EntityWriter("side1"));
    FolderWriter props("Props");
    props.AddEntity("StreetLight", EntityWriter("lamp1")).AddEntity("Thing", EntityWriter("box"));
    // The group sits in Props while its member lamp2 is an entity of Top. A walk of Props
    // therefore reports lamp2 through the group alone, which is how the folder tests tell group
    // members from a folder's own entities.
    props.AddGroup("Lamps", {"lamp2"});
    props.AddFolder(inner);
    props.AddFolder(side);
    FolderWriter top("Top");
    top.AddEntity("Thing", EntityWriter("a").Position({0.0f, 0.0f, 0.0f}));
    // With a at the origin this makes a 3-4-5 triangle, so the distance between the two is exactly
    // 5 and prints without a fraction.
    top.AddEntity("Thing", EntityWriter("b").Position({3.0f, 4.0f, 0.0f}));
    top.AddEntity("StreetLight", EntityWriter("lamp2"));
    top.AddEntity("Scripted", EntityWriter("scripted")
                                  .Param(ParamWriter().Str(" print(GetEntityId(-1) == GetEntityId('scripted'), "
                                                           "GetEntityId(-3) == GetEntityId('b'))"))
                                  .Param(ParamWriter().Str(" print('exit') Wait(100) print('exit late')"))
                                  .Param(ParamWriter().Int32(1)));
    top.AddGroup("Traffic", {"a", "b"});
    top.AddFolder(props);
    // A constructor can't use the ASSERT macros, because they return from the function on failure.
    // A failed load is reported here and construction goes on.
    EXPECT_TRUE(records.Load(top));
    // The callback holds this, so the fixture has to stay at its address for as long as the VM can
    // print.
    vm.SetDebugOutput([this](std::string_view line) { log.emplace_back(line); });
    LuaGameApi::Register(&vm);
  }

  // The lines a chunk prints.
  std::vector<std::string> Run(const std::string& chunk) {
    // Clearing first makes the result the output of this chunk alone. It is returned as a copy, so
    // a later Run doesn't change lines that a test has kept.
    log.clear();
    EXPECT_TRUE(vm.DoString(chunk.c_str())) << chunk;
    return log;
  }
  // The name must belong to an entity of the loaded level, as the found pointer is used directly.
  // Reading the id from the level spares the tests any assumption about how ids are given out.
  std::string Id(const char* name) { return std::to_string(records.Find(name)->GetId()); }

  // Members are destroyed in reverse order, so the records and their entities outlive the VM that
  // works on them.
  RecordFixture records;
  GameLuaVM vm;
  std::vector<std::string> log;
};

// Registration is checked in two ways: the table's names against a fixed list, and each name as a
// global that the VM really resolves.
TEST(LuaApiRegistration, EveryNameIsAGlobalFunctionAndTheNoOpsReturnNothing) {
  ApiFixture fixture;
  // The names level scripts call, in the order the game registers them.
  const std::vector<std::string> expected = {
      "Print", "StopScript", "GetEntityId", "GetFolderContents", "GetGroupContents", "GetEntityPosition",
      "SetEntityPosition", "SetEntityRotation", "SetMovieRotation", "Enable", "Disable", "IsEnabled", "Show", "Hide",
      "IsVisible", "SetCamera", "SetMenuCamera", "SetCameraNear", "SetCameraFar", "SetCameraFov", "ShakeCamera",
      "ShakeCamera2", "SwayCamera", "GetWaitTime", "GetDistance", "GetDistanceToCamera", "SetShadowEnabled",
      "HideGUI", "ShowGUI", "HideButtons", "ShowButtons", "SetMaterial", "SetAllMaterials", "PlayTexAnim",
      "PlayAnim", "PlayAnimI", "PlayAnimNI", "PlayAnimOnTraffic", "ChangeAnim", "ChangeAnimI", "ChangeAnimNI",
      "PauseAnim", "ResumeAnim", "SetAnimSpeed", "SetAnimTime", "GetAnimDuration", "Rotate", "Align", "IsLookingAt",
      "StartTutorial", "ForceStartPoliceChase", "StopPoliceChase", "PlayMusic", "StopMusic", "PlaySound",
      "Play3DSound", "PlayWooshSound", "PlayVoiceOverSound", "StopSound", "GetSoundDuration", "GetMusicDuration",
      "PlayMovie", "PlayCinematic", "FinishCinematic", "PlayIntroMovie", "SetIntroCamera", "SetIntroMovieParams",
      "SetOutroMovieParams", "SetBackgroundOutroChunks", "SetNoOutro", "SetEndingTransitionTime", "SetMoviePosition",
      "PauseMovie", "SetMovieTime", "SetMovieLoop", "OnWait", "StartDialog", "IsDialogOpen", "ShowMessage",
      "HideMessage", "SetTimer", "LookAt", "StartLookAt", "StopLookAt", "EndLevel", "CheckAnimTime",
      "CheckMovieTime", "EnableCinematicSoundVolumes", "RestoreSoundVolumes", "EnableMotionDevice",
      "IsTimeSpeedChanging", "AttachLightToCamera", "SetLightFrontColor", "SetLightBackColor",
      "AttachLightShaftToCamera", "AttachFlareToCamera", "AttachEntity", "DetachEntity", "EnableDOF", "DisableDOF",
      "SetupDOF", "SetupDOF2", "_StartSlowMotion", "_StopSlowMotion", "SetFogColor", "SetFogDepth", "EnableFog",
      "EnableLensFlare", "SetCinematicAsWIP", "SetPersistentValue", "GetPersistentValue", "SetDistanceCulling",
      "SetScreenRadiusCulling", "SetUniformFloat", "SetPostFX", "EnableRoadReflections", "StartRace",
      "GetFocusedRacer", "GetPlayerRacer", "GetRacerByGridPosition", "GetRacerByRacePosition", "GetPlayerGridSpot",
      "SetAdditionalDriftFrictionMultiplier", "SetCameraTarget", "SetFocusedCar", "ShowHUD", "HideHUD", "ShowHUDMap",
      "HideHUDMap", "SetIntenseLightshafts", "RespawnCar", "ChangeLUT", "GetLUTTextureName",
      "AIConstrainedUpdateTrack", "AIUpdateTrack", "Autopilot", "ShowSkipEndRaceButton", "EnableRacersLights",
      "DisableRacersLights", "AddPreferredChunk", "IsUserRacerInStunts", "StartIntroEngineSound",
      "NotifyAmbianceParticles", "EndQte", "KillBossEnemy", "NotifyBossTakedown", "SetPlayerOutOfFuel",
      "RefillPlayerFuel", "IsCurrentMissionCompleted", "GetCurrentMissionObjectiveType",
      "IsCurrentMissionGetAwayBossFight", "GetCurrentMissionID", "GetCurrentMissionStartingBackgroundChunk",
      "GetCurrentMissionCurrentBackgroundChunk", "GetCurrentMissionTimeOfTheDay", "IsQteSuccess", "SetInputLock",
      "CompleteCurrentMission", "StopUserCar", "GetUserCarSpeedMS", "GetUserCarPosition", "StartIntroQTE",
      "StartAnnouncement", "StartRadialExplosion", "StartSkateJump", "SetPreSplineJump", "StartSplineJump",
      "ActivateReverb", "StartCarsEngineUpdate", "SetCarOnAir", "SetCarAsHit", "CanPlayCopsVoice", "StartEmitting",
      "StopEmitting", "ShowPosition", "StartIntroMotionBlur", "SetEnabledPlayerCarLights", "SetAirTimeBeforeRespawn",
      "ResetAirTimeBeforeRespawn", "EndStunt", "StartAutoDrift", "StopAutoDrift", "SwitchLeft", "SwitchRight",
      "WreckPlayerCar", "StartTunnelAmbience", "StopTunnelAmbience", "TrafficChangeLane", "SetGlobalShaderUniform",
      "MultiplyGlobalShaderUniform", "ResetGlobalShaderUniform", "EnableHollywoodCamera", "DisableHollywoodCamera",
      "SetBasicReflectionTexture", "SetStartingPoint", "GetPlayerLane", "IntroMinimapInit", "IntroMinimapStart",
      "IntroMinimapEnd", "SetPoliceDistanceAndSpeed", "LoadExtraChunk", "SetOutroTrails", "FlashScreen",
      "ShowCurrentCarLogo", "SetPlayerMeshVisible",
  };
  const std::vector<LuaApiFunction>& table = LuaGameApi::FunctionTable();
  std::vector<std::string> registered;
  for (const LuaApiFunction& entry : table) registered.emplace_back(entry.name);
  // Comparing whole vectors catches a missing name, an extra one, a duplicate and a changed order
  // alike, so a new function has to be entered in the list at its place in the table.
  EXPECT_EQ(registered, expected);
  for (const LuaApiFunction& entry : table) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(fixture.Run(std::string("print(type(") + entry.name + "))"), std::vector<std::string>{"function"});
  }
  // select('#', ...) counts the values a call returns. A function that returns nothing gives 0
  // while one that returns nil gives 1, so these rows tell the two apart.
  const std::vector<std::string> noOps = {"SetupDOF(1, 2, 3)", "Print('x')", "HideGUI()", "ShowPosition(1)",
                                          "AIUpdateTrack('a', 2)", "OnWait(5)"};
  for (const std::string& call : noOps) {
    SCOPED_TRACE(call);
    EXPECT_EQ(fixture.Run("print(select('#', " + call + "))"), std::vector<std::string>{"0"});
  }
  // These four are not in the table compared above, yet scripts must find them as globals too.
  // print puts a tab between its values, hence one line with three tabs.
  EXPECT_EQ(fixture.Run("print(type(Wait), type(ShowDialog), type(StartSlowMotion), type(StopSlowMotion))"),
            std::vector<std::string>{"function\tfunction\tfunction\tfunction"});
}

// GetEntityId shows how an entity argument is resolved: it answers the id, or the number 0 when
// the argument names nothing.
TEST(LuaApiConventions, EntityArguments) {
  ApiFixture fixture;
  // The id is kept as text because it is spliced into Lua source. If it were 12, the rows below
  // would pass 12, 12.75 and 2^32 + 12; the last would turn into 12 again if just its low 32 bits
  // were used.
  const std::string a = fixture.Id("a");
  struct Case {
    const char* why;
    // Lua source rather than a value, so a name carries its own quotes and an expression such as
    // 0/0 is evaluated by the VM.
    std::string argument;
    std::string id;
  };
  const std::vector<Case> cases = {
      {"a name", "'a'", a},
      {"a path", "'/Level/Props/Inner/deep'", fixture.Id("deep")},
      {"a database id", a, a},
      {"a fraction truncates toward zero", a + ".75", a},
      {"-1 outside a thread names none", "-1", "0"},
      {"-3 outside a thread names none", "-3", "0"},
      {"-2", "-2", "0"},
      {"-4", "-4", "0"},
      {"-5", "-5", "0"},
      {"NaN", "0/0", "0"},
      {"infinity", "1/0", "0"},
      {"2^40 is beyond 32 bits", "2^40", "0"},
      {"2^40 plus an id does not wrap onto it", "2^32 + " + a, "0"},
      {"an unknown name", "'nobody'", "0"},
      {"nil", "nil", "0"},
      {"a table", "{}", "0"},
  };
  // The chunks run directly and not as a script thread, so there is no owner or partner entity for
  // the negative numbers to stand for.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(fixture.Run("print(GetEntityId(" + c.argument + "))"), std::vector<std::string>{c.id});
  }
}

TEST(LuaApiConventions, FlagNumberAndTextArguments) {
  ApiFixture fixture;
  // The flag of IsLookingAt asks for a test in 3D: a target ahead and above is seen only in plan view.
  struct Case {
    const char* why;
    const char* flag;
    // True when the flag must count as set. The expected answer is then the opposite, because the
    // raised target is missed in 3D and seen in plan view.
    bool inSpace;
  };
  const std::vector<Case> cases = {{"true", "true", true},          {"a non-zero number", "2", true},
                                   {"a negative number", "-0.5", true}, {"false", "false", false},
                                   {"zero", "0", false},             {"a string is false", "'yes'", false},
                                   {"nil", "nil", false}};
  // Seen from a at the origin, lamp2 is straight ahead along -y but 12 up over a distance of 10,
  // about 50 degrees. A cone of 90 reaches 45 degrees to each side, so the target is inside in
  // plan view and outside in 3D.
  fixture.records.Find("lamp2")->SetPosition({0.0f, -10.0f, 12.0f});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(fixture.Run(std::string("print(IsLookingAt('a', 'lamp2', 90, ") + c.flag + "))"),
              std::vector<std::string>{c.inSpace ? "false" : "true"});
  }
  // b starts at (3, 4, 0), so x and y both have to change. The third coordinate is left out and
  // ends as 0.
  fixture.Run("SetEntityPosition('b', '7', 8)");
  const Vec3 moved = fixture.records.Find("b")->GetPosition();
  EXPECT_EQ(moved.x, 7.0f) << "a numeric string is a number";
  EXPECT_EQ(moved.y, 8.0f);
  EXPECT_EQ(moved.z, 0.0f);
  // An unknown entity gives no value at all here, unlike GetEntityId, which answers 0.
  EXPECT_EQ(fixture.Run("print(select('#', GetEntityPosition('nobody')))"), std::vector<std::string>{"0"});
  // The position comes back as one table indexed from 1, and whole numbers print without a decimal
  // point.
  EXPECT_EQ(fixture.Run("local p = GetEntityPosition('b') print(p[1], p[2], p[3])"),
            std::vector<std::string>{"7\t8\t0"});
}

TEST(LuaApiConventions, FolderWalksAndTheClassFilter) {
  ApiFixture fixture;
  // Builds the one line that table.concat with a blank produces for these entities. An empty list
  // of names gives one empty line rather than no line, because print still writes a line for an
  // empty text.
  const auto ids = [&](std::vector<const char*> names) {
    std::string text;
    for (const char* name : names) text += (text.empty() ? "" : " ") + fixture.Id(name);
    return std::vector<std::string>{text};
  };
  struct Case {
    const char* why;
    std::string call;
    std::vector<const char*> names;
  };
  const orlet::Folder* inner = fixture.records.database.FindFolderByName(kovo::String("Inner"));
  // The folder is dereferenced in the next step, so the test has to stop here when it is not
  // found.
  ASSERT_NE(inner, nullptr);
  const std::string innerId = std::to_string(inner->GetId());
  // The first row fixes the order: Props gives lamp2 from its group, then lamp1 and box; Inner
  // gives lamp3 and deep; Side gives side1; Deeper comes last with deepest. A depth-first walk
  // would put deepest before side1. The filter looks for part of the class name without regard to
  // case, so 'light' finds StreetLight and LIGHTpole, while 'pole' finds nothing among the Things
  // of Traffic.
  const std::vector<Case> cases = {
      {"breadth first, group members before the folder's own entities",
       "GetFolderContents('Props', '', true, true)",
       {"lamp2", "lamp1", "box", "lamp3", "deep", "side1", "deepest"}},
      {"without groups", "GetFolderContents('Props', '', true, false)",
       {"lamp1", "box", "lamp3", "deep", "side1", "deepest"}},
      {"not recursive", "GetFolderContents('Props', '', false, true)", {"lamp2", "lamp1", "box"}},
      {"'light' matches Light and LIGHT", "GetFolderContents('Props', 'light', true, true)",
       {"lamp2", "lamp1", "lamp3"}},
      {"a missing filter passes everything, missing flags are false", "GetFolderContents('Inner')", {"lamp3", "deep"}},
      {"a folder by id", "GetFolderContents(" + innerId + ", '', true)", {"lamp3", "deep", "deepest"}},
      {"an unknown folder gives an empty list", "GetFolderContents('Nowhere', '', true, true)", {}},
      {"a group in its order", "GetGroupContents('Traffic')", {"a", "b"}},
      {"a group with a filter", "GetGroupContents('Traffic', 'pole')", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // table.concat raises an error on nil, so the row with the unknown folder also proves that the
    // call answers a table.
    EXPECT_EQ(fixture.Run("print(table.concat(" + c.call + ", ' '))"), ids(c.names));
  }
}

TEST(LuaApiEntities, EnableShowAndHideReachAnEntityAGroupOrAFolder) {
  struct Case {
    const char* why;
    const char* chunk;
    // Names the entities that must end up disabled, and the next field the hidden ones. An entity
    // in neither list must still be enabled and visible.
    std::vector<const char*> disabled;
    std::vector<const char*> hidden;
  };
  // In the fourth row Enable('Inner') reaches lamp3, deep and, one folder further down, deepest,
  // which leaves four disabled. Show('Lamps') brings back lamp2 alone, which leaves six hidden.
  // The two states are independent of each other.
  const std::vector<Case> cases = {
      {"an entity", "Disable('a') Hide('box')", {"a"}, {"box"}},
      {"a group by name", "Disable('Traffic') Hide('Lamps')", {"a", "b"}, {"lamp2"}},
      {"a folder tree with its groups", "Disable('Props')",
       {"lamp2", "lamp1", "box", "lamp3", "deep", "side1", "deepest"}, {}},
      {"enabling and showing again", "Disable('Props') Hide('Props') Enable('Inner') Show('Lamps')",
       {"lamp2", "lamp1", "box", "side1"}, {"lamp1", "box", "lamp3", "deep", "side1", "deepest"}},
      {"an unknown name changes nothing", "Disable('nobody') Hide(12345)", {}, {}},
  };
  // Checking all nine for each row catches a call that reaches too far as well as one that falls
  // short.
  const std::vector<const char*> all = {"a", "b", "lamp1", "lamp2", "lamp3", "box", "deep", "side1", "deepest"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new level per row, since the disabled and hidden states would otherwise carry over.
    ApiFixture fixture;
    fixture.Run(c.chunk);
    for (const char* name : all) {
      SCOPED_TRACE(name);
      // The names are compared as strings, because comparing two const char pointers would compare
      // addresses.
      const bool disabled = std::find_if(c.disabled.begin(), c.disabled.end(), [&](const char* n) {
                              return std::string(n) == name;
                            }) != c.disabled.end();
      const bool hidden =
          std::find_if(c.hidden.begin(), c.hidden.end(), [&](const char* n) { return std::string(n) == name; }) !=
          c.hidden.end();
      const std::string call = std::string("print(IsEnabled('") + name + "'), IsVisible('" + name + "'))";
      EXPECT_EQ(fixture.Run(call), std::vector<std::string>{std::string(disabled ? "false" : "true") + "\t" +
                                                            (hidden ? "false" : "true")});
    }
  }
}

TEST(LuaApiEntities, TransformsAndDistances) {
  ApiFixture fixture;
  // The angles are in degrees. A quarter turn about z has the half angle 45, whose sine and cosine
  // are both 0.7071068, so z and w hold that value while x and y stay 0.
  fixture.Run("SetEntityRotation('a', 0, 0, 90)");
  const Quaternion turned = fixture.records.Find("a")->GetRotation();
  EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
  EXPECT_NEAR(turned.y, 0.0f, 1e-6f);
  EXPECT_NEAR(turned.z, 0.7071068f, 1e-6f);
  EXPECT_NEAR(turned.w, 0.7071068f, 1e-6f);
  EXPECT_EQ(fixture.Run("print(GetDistance('a', 'b'))"), std::vector<std::string>{"5"});
  EXPECT_EQ(fixture.Run("print(select('#', GetDistance('a', 'nobody')))"), std::vector<std::string>{"0"});

  struct AlignCase {
    const char* mode;
    // Whether box must end at the position of b; turns says the same of its rotation.
    bool moves;
    bool turns;
  };
  // A missing mode does both, the case of the text doesn't matter, and an unknown word does
  // neither.
  const std::vector<AlignCase> aligns = {{"nil", true, true},        {"'both'", true, true},
                                         {"'Position'", true, false}, {"'ROTATION'", false, true},
                                         {"'sideways'", false, false}};
  for (const AlignCase& c : aligns) {
    SCOPED_TRACE(c.mode);
    // Each row restores the start: box away from b and unturned, b turned a quarter. Without this
    // a row that must not move or turn box would see the result of the row before.
    fixture.Run("SetEntityPosition('box', 1, 2, 3) SetEntityRotation('box', 0, 0, 0) SetEntityRotation('b', 0, 0, 90)");
    fixture.Run(std::string("Align('box', 'b', ") + c.mode + ")");
    GameEntity* box = fixture.records.Find("box");
    EXPECT_EQ(box->GetPosition() == fixture.records.Find("b")->GetPosition(), c.moves);
    // The rotation copied from b has about 0.707 in z, an unturned box has 0. The absolute value
    // is taken because a quaternion and its negative are the same rotation.
    EXPECT_EQ(std::fabs(box->GetRotation().z) > 0.5f, c.turns);
  }
}

TEST(LuaApiEntities, RotateTurnsTheForwardAxisTowardTheTargetInPlanView) {
  struct Case {
    const char* why;
    Vec3 target;
    Vec3 forward;  // the entity's -Y after the turn
  };
  // An unturned entity looks along (0, -1, 0), which is what the last two rows expect: with no
  // distance in plan view there is no direction to turn to. In the second row the target is 5
  // higher, yet the expected forward axis keeps z at 0.
  const std::vector<Case> cases = {
      {"along +x", {10.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
      {"along +y, higher up: the up axis stays vertical", {0.0f, 10.0f, 5.0f}, {0.0f, 1.0f, 0.0f}},
      {"at the same place: unchanged", {0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
      {"straight above: unchanged", {0.0f, 0.0f, 10.0f}, {0.0f, -1.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ApiFixture fixture;
    fixture.records.Find("b")->SetPosition(c.target);
    fixture.Run("Rotate('a', 'b', 'ignored')");
    // Turning the unit -Y axis by the entity's rotation gives its forward axis, which avoids
    // comparing quaternion components and their signs.
    const Vec3 forward = Quaternion::Rotate(fixture.records.Find("a")->GetRotation(), {0.0f, -1.0f, 0.0f});
    EXPECT_NEAR(forward.x, c.forward.x, 1e-5f);
    EXPECT_NEAR(forward.y, c.forward.y, 1e-5f);
    EXPECT_NEAR(forward.z, c.forward.z, 1e-5f);
  }
}

TEST(LuaApiEntities, IsLookingAt) {
  // The observer a stands at the origin looking along -y; the target b is moved per row.
  struct Case {
    const char* why;
    Vec3 target;
    // Text put after the target's argument: an optional cone angle in degrees and an optional flag
    // for 3D. An empty text leaves both to their defaults.
    const char* rest;
    bool looking;
  };
  // The angle is the width of the whole cone, so half of it counts to each side. With 90 the limit
  // is 45: atan(5/10) = 26.6 is inside and atan(10/5) = 63.4 is outside. With 359 the limit is
  // 179.5, which still leaves out a target exactly behind at 180.
  const std::vector<Case> cases = {
      {"straight ahead", {0.0f, -10.0f, 0.0f}, "", true},
      {"ahead and higher: plan view", {0.0f, -10.0f, 10.0f}, "", true},
      {"ahead and higher in 3D", {0.0f, -10.0f, 10.0f}, ", true", false},
      {"1 degree off is inside the narrowest cone", {std::tan(1.0f * 3.14159265f / 180.0f) * 10.0f, -10.0f, 0.0f}, "",
       true},
      {"2 degrees off is outside it", {std::tan(2.0f * 3.14159265f / 180.0f) * 10.0f, -10.0f, 0.0f}, "", false},
      {"26.6 degrees off within 90", {5.0f, -10.0f, 0.0f}, ", 90", true},
      {"63.4 degrees off outside 90", {10.0f, -5.0f, 0.0f}, ", 90, false", false},
      {"44 degrees off within 90 in 3D", {0.0f, -10.0f, 9.6569f}, ", 90, true", true},
      {"behind", {0.0f, 10.0f, 0.0f}, ", 359", false},
      {"at the observer's place looks at nothing", {0.0f, 0.0f, 0.0f}, "", false},
      {"straight above in plan view looks at nothing", {0.0f, 0.0f, 10.0f}, ", 360", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ApiFixture fixture;
    fixture.records.Find("b")->SetPosition(c.target);
    EXPECT_EQ(fixture.Run(std::string("print(IsLookingAt('a', 'b'") + c.rest + "))"),
              std::vector<std::string>{c.looking ? "true" : "false"});
  }
  ApiFixture fixture;
  EXPECT_EQ(fixture.Run("print(IsLookingAt(-4, 'b'), IsLookingAt('a', 'nobody'))"),
            std::vector<std::string>{"false\tfalse"})
      << "no camera, no target";
}

TEST(LuaApiEntities, AttachAndTimer) {
  ApiFixture fixture;
  fixture.Run("AttachEntity('box', 'b')");
  EXPECT_EQ(fixture.records.Find("box")->GetAttachParent(), fixture.records.Find("b"));
  fixture.Run("DetachEntity('box')");
  EXPECT_EQ(fixture.records.Find("box")->GetAttachParent(), nullptr);
  // The order matters: b is disabled before its timer is set, so the 99 is not taken. The time
  // given to a loses its fraction, 1500.9 becoming 1500.
  fixture.Run("SetTimer('a', 1500.9) Disable('b') SetTimer('b', 99)");
  EXPECT_EQ(fixture.records.Find("a")->GetTimer(), 1500);
  EXPECT_EQ(fixture.records.Find("b")->GetTimer(), 0) << "a disabled entity keeps its timer";
}

}  // namespace
