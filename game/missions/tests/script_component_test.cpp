/*
 * Script text on level entities is followed from its generated function name to its last resumed
 * wait. A script component turns the script parameters of one entity into global Lua functions,
 * starts them by parameter name as threads of the machine, and takes them back when it is
 * destroyed. Waiting threads move on when the test calls the machine's Update, so time is stepped
 * by hand, and what the scripts print is collected in a log and compared. The last tests run the
 * same path through a level, its script host and a real trigger, where the machine must be open
 * before the level's records load.
 */
#include "game/missions/script_component.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

#include "game/level/entity_factory.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/trigger_base.h"
#include "game/missions/lua_game_api.h"

namespace {

using level_test::EntityWriter;
using level_test::FolderWriter;
using level_test::ParamWriter;
using level_test::RecordFixture;
using level_test::TestLevel;
using orlet::test::kTInt32;
using orlet::test::kTScript;

constexpr uint8_t kPlain = LevelEntityFactory::kPlainEntityKind;

TEST(ScriptNames, PrefixOfNameAndIdentity) {
  struct Case {
    const char* why;
    std::string name;
    intptr_t identity;
    std::string prefix;
  };
  // The prefix is "X_", the cleaned name, "_" and the identity in decimal. Cleaning works byte by
  // byte: the accented letter in the sixth case is two bytes in UTF-8 and gives two underscores,
  // which the separator makes three. For -5 the separator and the replaced minus sign stand side
  // by side.
  const std::vector<Case> cases = {
      {"a blank becomes an underscore", "Ramp 2", 123456, "X_Ramp_2_123456"},
      {"every non-alphanumeric becomes an underscore", "a-b.c", 7, "X_a_b_c_7"},
      {"the minus sign of a negative identity too", "n", -5, "X_n__5"},
      {"the whole address above bit 31", "n", static_cast<intptr_t>(0x180000000LL), "X_n_6442450944"},
      {"another address with the same low 32 bits differs", "n", static_cast<intptr_t>(0x280000000LL),
       "X_n_10737418240"},
      {"letters beyond ASCII are not letters", "caf\xc3\xa9", 1, "X_caf___1"},
      {"no name", "", 1, "X__1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(ScriptFunctionPrefix(kovo::String(c.name.c_str()), c.identity), c.prefix);
  }
  const std::string longName(600, 'a');
  const std::string cut = ScriptFunctionPrefix(kovo::String(longName.c_str()), 42);
  // The 511 characters are 2 for "X_", 506 of the name and 3 for "_42". Cutting the end instead
  // would lose the identity, and two long names could then collide.
  EXPECT_EQ(cut.size(), 511u) << "the name is cut, the identity kept";
  EXPECT_EQ(cut.substr(cut.size() - 3), "_42");
  // One below the limit: 2 + 505 + 3 = 510, so nothing is cut.
  EXPECT_EQ(ScriptFunctionPrefix(kovo::String(std::string(505, 'b').c_str()), 42).size(), 510u);
}

TEST(ScriptNames, GeneratedText) {
  // The body is pasted straight after the closing parenthesis, which is why the scripts in these
  // tests begin with a space. Just a line break and "end" are added.
  EXPECT_EQ(ScriptFunctionText("F", kovo::String("x, y"), " return x"), "function F(x, y) return x\nend");
  EXPECT_EQ(ScriptFunctionText("F", kovo::String(), "\n  print(1)\n"), "function F()\n  print(1)\n\nend");
  // Without that line break the comment would swallow "end" and the function would not compile.
  EXPECT_EQ(ScriptFunctionText("F", kovo::String(), "print(1) -- a comment"), "function F()print(1) -- a comment\nend")
      << "the body's last line may end in a comment";
}

// Entities with script parameters, compiled by components on the real VM.
struct CompilerFixture {
  CompilerFixture() {
    // Parameters are matched by position: the values that each entity writes below must follow
    // this order.
    records.library.AddClass("Scripted", kPlain,
                             {{"OnSpawn", kTScript}, {"OnStart", kTScript}, {"Empty", kTScript}, {"Broken", kTScript},
                              {"Count", kTInt32}});
    FolderWriter top("Top");
    const auto scripted = [](const char* name, const char* onSpawn) {
      return EntityWriter(name)
          .Param(ParamWriter().Str(onSpawn))
          .Param(ParamWriter().Str(" print('start', _countdownEnabled, type(_countdownEnabled))"))
          .Param(ParamWriter().Str(""))
          .Param(ParamWriter().Str(" if then"))
          .Param(ParamWriter().Int32(3));
    };
    top.AddEntity("Scripted", scripted("Ramp 2", " print('spawn', GetEntityId(-1)) Wait(100) print('spawned')"));
    top.AddEntity("Scripted", scripted("twin", " print('first twin')"));
    top.AddEntity("Scripted", scripted("twin", " print('second twin')"));
    EXPECT_TRUE(records.Load(top));
    // The callback captures this, so a fixture must stay where it was built and not be copied.
    vm.SetDebugOutput([this](std::string_view line) { log.emplace_back(line); });
    // Gives the scripts the game functions they call, such as Wait and GetEntityId, before any of
    // them runs.
    LuaGameApi::Register(&vm);
  }
  // Finds the entity called "twin" at the given index, counting from 0, since the name alone
  // cannot tell them apart. The counter moves on just for matching names because it stands last in
  // the condition. Returns null when there are fewer.
  GameEntity* Twin(uint32_t index) {
    uint32_t seen = 0;
    for (uint32_t i = 0; i < records.database.GetEntityCount(); ++i) {
      GameEntity* entity = dynamic_cast<GameEntity*>(records.database.GetEntityAt(i));
      if (entity != nullptr && entity->GetName() == "twin" && seen++ == index) return entity;
    }
    return nullptr;
  }

  RecordFixture records;
  GameLuaVM vm;
  std::vector<std::string> log;
};

TEST(ScriptComponentCompile, EachScriptParameterBecomesAFunctionOfItsEntity) {
  CompilerFixture fixture;
  GameEntity* ramp = fixture.records.Find("Ramp 2");
  LuaScriptComponent scripts(&fixture.vm);
  // The pair gives OnStart's function a parameter named _countdownEnabled; the key is in lower
  // case on purpose. Compile still answers true although the text of Broken does not parse.
  EXPECT_TRUE(scripts.Compile(ramp, {{kovo::String("onstart"), kovo::String("_countdownEnabled")}}));
  // The two negative values differ: -2 means there is no entry of that name, -1 that an entry
  // exists without a usable function. Start answers false for both.
  EXPECT_EQ(scripts.GetFunctionRef(kovo::String("Empty")), -2) << "an empty text gets no entry";
  EXPECT_EQ(scripts.GetFunctionRef(kovo::String("Broken")), -1) << "a syntax error leaves no function";
  EXPECT_EQ(scripts.GetFunctionRef(kovo::String("Count")), -2) << "not a script parameter";
  EXPECT_FALSE(scripts.Start(kovo::String("Empty")));
  EXPECT_FALSE(scripts.Start(kovo::String("Broken")));
  EXPECT_FALSE(scripts.Start(kovo::String("OnNothing")));
  EXPECT_FALSE(scripts.Start(kovo::String()));

  // The identity is the address of the DataEntity base. The static_cast has to come first, because
  // a base part may lie at another address than the whole object and the name would then not
  // match.
  const std::string name =
      ScriptFunctionPrefix(kovo::String("Ramp 2"), reinterpret_cast<intptr_t>(static_cast<orlet::DataEntity*>(ramp))) +
      "_OnSpawn";
  fixture.log.clear();
  EXPECT_TRUE(fixture.vm.DoString(("print(type(" + name + "))").c_str()));
  EXPECT_EQ(fixture.log, std::vector<std::string>{"function"}) << name;

  fixture.log.clear();
  // Start runs the handler at once up to its Wait(100), so "spawn" is logged here. The second call
  // finds it still waiting; had it started another thread, "spawn" would appear twice.
  EXPECT_TRUE(scripts.Start(kovo::String("onspawn"))) << "parameter names ignore letter case";
  EXPECT_TRUE(scripts.Start(kovo::String("OnSpawn"))) << "a running handler answers 1 and starts nothing";
  ScriptArg countdown;
  // The integer arrives in Lua as the number 1, not as a boolean, which the logged type confirms.
  countdown.integer = 1;
  EXPECT_TRUE(scripts.StartWithArgs(kovo::String("OnStart"), {countdown}));
  // Exactly the 100 of the script's wait: a wait ends when its full time has passed, not after it.
  fixture.vm.Update(100);
  const std::vector<std::string> lines = {"spawn\t" + std::to_string(ramp->GetId()), "start\t1\tnumber", "spawned"};
  EXPECT_EQ(fixture.log, lines);
}

// The entities differ in identity alone. If the function name were built from the entity name
// only, both would claim the same global.
TEST(ScriptComponentCompile, TwoEntitiesOfOneNameKeepTheirOwnFunctions) {
  CompilerFixture fixture;
  LuaScriptComponent first(&fixture.vm);
  LuaScriptComponent second(&fixture.vm);
  first.Compile(fixture.Twin(0), {});
  second.Compile(fixture.Twin(1), {});
  fixture.log.clear();
  first.Start(kovo::String("OnSpawn"));
  second.Start(kovo::String("OnSpawn"));
  EXPECT_EQ(fixture.log, std::vector<std::string>({"first twin", "second twin"}));
}

TEST(ScriptComponentCompile, StopsByNameAndAll) {
  CompilerFixture fixture;
  GameEntity* ramp = fixture.records.Find("Ramp 2");
  LuaScriptComponent scripts(&fixture.vm);
  scripts.Compile(ramp, {});
  // Stop answers whether it ended something, so it is false before a start and for a handler that
  // cannot start.
  EXPECT_FALSE(scripts.Stop(kovo::String("OnSpawn"))) << "nothing runs yet";
  scripts.Start(kovo::String("OnSpawn"));
  EXPECT_FALSE(scripts.Stop(kovo::String("Broken")));
  EXPECT_TRUE(scripts.Stop(kovo::String("OnSpawn")));
  // A stopped handler can be started again, which also gives StopAll a thread to end.
  scripts.Start(kovo::String("OnSpawn"));
  EXPECT_TRUE(scripts.StopAll());
  EXPECT_FALSE(scripts.StopAll());
  // Moves past the wait: had the threads merely been paused, "spawned" would be printed now.
  fixture.vm.Update(100);
  EXPECT_EQ(std::count(fixture.log.begin(), fixture.log.end(), "spawned"), 0);
}

// The functions of an entity go with its script set: the registry reference is free again, the
// global is gone and the thread that ran it stops. A set that outlives its machine does nothing.
TEST(ScriptComponentCompile, ReleasesItsFunctionsWhenItGoes) {
  CompilerFixture fixture;
  GameEntity* ramp = fixture.records.Find("Ramp 2");
  const std::string name =
      ScriptFunctionPrefix(kovo::String("Ramp 2"), reinterpret_cast<intptr_t>(static_cast<orlet::DataEntity*>(ramp))) +
      "_OnSpawn";
  auto scripts = std::make_unique<LuaScriptComponent>(&fixture.vm);
  scripts->Compile(ramp, {});
  // Taken while the function lives, to be compared with the reference handed out after its
  // release.
  const int32_t reference = scripts->GetFunctionRef(kovo::String("OnSpawn"));
  ASSERT_GE(reference, 0);
  scripts->Start(kovo::String("OnSpawn"));
  // Destroyed while its handler is waiting, the case in which a thread could outlive its function.
  scripts.reset();
  fixture.vm.Update(100);
  EXPECT_EQ(std::count(fixture.log.begin(), fixture.log.end(), "spawned"), 0) << "its thread stopped";
  fixture.log.clear();
  EXPECT_TRUE(fixture.vm.DoString(("print(type(" + name + "))").c_str()));
  EXPECT_EQ(fixture.log, std::vector<std::string>{"nil"});
  // Lua's reference table hands out a freed index before it makes a new one. Getting the same
  // number for a new value shows that the old reference was given back.
  EXPECT_TRUE(fixture.vm.DoString("probe = {}"));
  EXPECT_EQ(fixture.vm.GetFunctionRef(kovo::String("probe")), reference) << "the freed reference is taken again";

  auto orphan = std::make_unique<GameLuaVM>();
  LuaScriptComponent late(orphan.get());
  // The machine goes first here, so the component must notice that it is gone before it touches
  // it.
  orphan.reset();
  EXPECT_FALSE(late.Compile(ramp, {}));
  EXPECT_FALSE(late.Start(kovo::String("OnSpawn")));
}

// The real chain: the level's installed host makes the state, the trigger compiles its scripts on
// it while the level loads, and its events start them with the entering entity.
TEST(ScriptHostWiring, TriggerHandlersSeeTheirEntitiesAndStopThemselves) {
  TestLevel level;
  LevelScriptHost host;
  // Set before the records load, because the trigger asks the level's host for its script
  // component while it loads.
  level.scriptHost = &host;
  ASSERT_NE(host.OpenVM(), nullptr);
  std::vector<std::string> log;
  host.GetGameVM()->SetDebugOutput([&](std::string_view line) { log.emplace_back(line); });
  RecordFixture records;
  records.library.AddClass("trigger", 0, {{"Shape", kTInt32}, {"OnEnter", kTScript}, {"OnExit", kTScript}});
  records.library.AddClass("Thing", kPlain, {});
  FolderWriter top("Top");
  // The enter handler checks that -1 is the trigger and -3 the entering entity, then waits. The
  // exit handler stops the trigger's scripts, itself included, yet runs on to its next Wait. The
  // forced garbage collection in between shows that its thread is still held while it executes.
  top.AddEntity("trigger",
                EntityWriter("gate")
                    .Param(ParamWriter().Int32(0))
                    .Param(ParamWriter().Str(" print(GetEntityId(-1) == GetEntityId('gate'), GetEntityId(-3) == "
                                             "GetEntityId('car')) Wait(1000) print('enter late')"))
                    .Param(ParamWriter().Str(" print('exit') StopScript(-1) collectgarbage('collect') "
                                             "print('exit goes on to its wait') Wait(0) print('never')")));
  top.AddEntity("Thing", EntityWriter("car"));
  ASSERT_TRUE(records.Load(top));
  TriggerEntity* trigger = records.FindAs<TriggerEntity>("gate");
  ASSERT_NE(trigger, nullptr);
  ASSERT_NE(dynamic_cast<LuaScriptComponent*>(trigger->GetScriptComponent()), nullptr);
  GameEntity* car = records.Find("car");
  trigger->OnContact(car, nullptr);
  // The first update sees the contact and starts OnEnter. The second follows no new contact, so it
  // starts OnExit.
  trigger->Update();
  EXPECT_EQ(host.GetGameVM()->GetOtherEntity(), nullptr) << "the partner is not kept past its event";
  trigger->Update();
  // Enough time for the enter handler's Wait(1000); "enter late" and "never" must both stay out of
  // the log.
  host.GetGameVM()->Update(1000);
  const std::vector<std::string> lines = {"true\ttrue", "exit", "exit goes on to its wait"};
  EXPECT_EQ(log, lines) << "StopScript(-1) stopped the waiting enter handler and the exit handler itself";
  log.clear();
  // Run directly and not as a thread, the chunk has no owner or partner, so both ids are 0.
  EXPECT_TRUE(host.GetVM()->DoString("print(GetEntityId(-1), GetEntityId(-3))"));
  EXPECT_EQ(log, std::vector<std::string>{"0\t0"}) << "a chunk has no thread";
  host.CloseVM();
  EXPECT_EQ(host.GetVM(), nullptr);
}

// A waiting handler outlives its entities: the trigger's partner (a traffic car whose chunk goes)
// and a script's owner may be destroyed during the wait. The thread must not read them afterwards:
// the partner's handler goes on seeing no partner, the owner's thread stops.
TEST(ScriptHostWiring, WaitingThreadsForgetDestroyedEntities) {
  TestLevel level;
  LevelScriptHost host;
  level.scriptHost = &host;
  ASSERT_NE(host.OpenVM(), nullptr);
  std::vector<std::string> log;
  host.GetGameVM()->SetDebugOutput([&](std::string_view line) { log.emplace_back(line); });
  RecordFixture records;
  records.library.AddClass("trigger", 0, {{"Shape", kTInt32}, {"OnEnter", kTScript}, {"OnExit", kTScript}});
  records.library.AddClass("Scripted", kPlain, {{"OnSpawn", kTScript}});
  FolderWriter top("Top");
  top.AddEntity("trigger", EntityWriter("gate")
                               .Param(ParamWriter().Int32(0))
                               .Param(ParamWriter().Str(" Wait(100) print('partner', GetEntityPosition(-3) == nil)"))
                               .Param(ParamWriter().Str("")));
  top.AddEntity("Scripted",
                EntityWriter("spawner").Param(ParamWriter().Str(" Wait(100) print('owner', GetEntityId(-1))")));
  ASSERT_TRUE(records.Load(top));
  TriggerEntity* trigger = records.FindAs<TriggerEntity>("gate");
  ASSERT_NE(trigger, nullptr);

  // Made by the test and not by the records, so that it can be destroyed alone in the middle of a
  // wait.
  auto partner = std::make_unique<GameEntity>(nullptr);
  trigger->OnContact(partner.get(), nullptr);
  trigger->Update();
  auto owner = std::make_unique<GameEntity>(nullptr);
  LuaScriptComponent scripts(host.GetGameVM());
  // Takes the script texts from the spawner record but runs them for another entity. The owner can
  // then go while the record and its texts stay loaded.
  ASSERT_TRUE(scripts.CompileRecord(records.Find("spawner"), owner.get(), {}));
  ASSERT_TRUE(scripts.Start(kovo::String("OnSpawn")));
  // Also places both entities in the machine's own fields for the next start, so the checks cover
  // those as well as the waiting threads.
  host.GetGameVM()->SetOwnerEntity(owner.get());
  host.GetGameVM()->SetOtherEntity(partner.get());

  partner.reset();
  owner.reset();
  EXPECT_EQ(host.GetGameVM()->GetOwnerEntity(), nullptr) << "the next start does not take the gone owner";
  EXPECT_EQ(host.GetGameVM()->GetOtherEntity(), nullptr);
  // A slot must either be free or have a live owner and no partner. The trigger's thread keeps its
  // slot with the partner forgotten; the spawner's slot is freed.
  for (int i = 0; i < GameLuaVM::kThreadCount; ++i) {
    const ScriptThread& slot = host.GetGameVM()->GetSlot(i);
    EXPECT_TRUE(slot.thread == nullptr || (slot.owner != nullptr && slot.other == nullptr)) << "slot " << i;
  }
  // The waits end here. The trigger's handler asks for the position of its lost partner and gets
  // nil, hence "true"; a line beginning with "owner" would mean that the other thread had
  // survived.
  host.GetGameVM()->Update(100);
  EXPECT_EQ(log, std::vector<std::string>{"partner\ttrue"}) << "the owner's thread stopped with its owner";
  host.CloseVM();
}

}  // namespace
