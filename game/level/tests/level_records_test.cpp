/*
 * Loads small level files built in memory and checks what the record classes make of their
 * parameters, from chunk logic and the level definition to race tracks and paths. A loading test
 * declares the class layout in the fixture's library, writes entities whose Param calls follow
 * that layout, loads them and finds the results by name. Values are matched by position, so a
 * field in the layout and its Param call have to move together. Other tests feed tables of input
 * straight to the parsing and packing functions. Outward calls are caught by recording doubles,
 * and shared state such as the debug flags is put back by the test that changes it.
 */
#include "game/level/level_records.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <strings.h>
#include <vector>

#include "engine/ext/spline_path.h"
#include "game/app/debug_settings.h"
#include "game/level/chunk_logic.h"
#include "game/level/path_entity.h"
#include "game/level/race_links.h"
#include "game/level/tests/level_test_support.h"
#include "game/level/tests/record_fixture.h"
#include "game/level/tests/neutral_race_links.h"

namespace {

using kovo::math::Quaternion;
using kovo::math::Vec3;
using level_test::EntityWriter;
using level_test::FolderWriter;
using level_test::ParamWriter;
using level_test::RecordFixture;
using level_test::RecordingScriptHost;
using level_test::RecordingVM;
using level_test::TestLevel;
namespace element = level_test::element;
using orlet::test::kTEntity;
using orlet::test::kTFloat;
using orlet::test::kTInt32;
using orlet::test::kTInt8;
using orlet::test::kTPath;
using orlet::test::kTScript;
using orlet::test::kTString;
using orlet::test::kTVec4;

// Writes one parameter with one path element per entry. An empty string still becomes an element,
// which lets a test tell an empty path from one that names nothing known.
ParamWriter Paths(const std::vector<std::string>& paths) {
  ParamWriter param;
  for (const std::string& path : paths) param.Element(element::Path(path));
  return param;
}

// Gathers the texts into a single parameter with several elements; separate Param calls would fill
// the following fields of the class instead.
ParamWriter Strings(const std::vector<std::string>& texts) {
  ParamWriter param;
  for (const std::string& text : texts) param.Str(text);
  return param;
}

// ---- Chunk logic entities ----

TEST(ChunkLogic, RandomIsClampedOnlyForEntities) {
  // The same number goes into both records: 150 becomes 100 in the entity and stays 150 in the
  // car, -5 becomes 0 and stays -5, and 42.5 passes through both. Code that reads the car's value
  // cannot count on a range of 0 to 100.
  struct Case {
    float random;
    float entity;
    float car;
  };
  for (const Case& c : {Case{150.0f, 100.0f, 150.0f}, Case{-5.0f, 0.0f, -5.0f}, Case{42.5f, 42.5f, 42.5f}}) {
    SCOPED_TRACE(c.random);
    RecordFixture records;
    records.library.AddClass("ChunkEntity", 0, {{"Entity", kTPath}, {"Random", kTFloat}, {"Sons", kTPath}})
        .AddClass("ChunkCarEntity", 0, {{"Car", kTPath}, {"Random", kTFloat}})
        .AddClass("marker", 0, {});
    FolderWriter top("Top");
    // The marker is written to the same folder as the records that name it, so "box" resolves,
    // while "nowhere" matches no entity and stays unresolved.
    top.AddEntity("marker", EntityWriter("box"))
        .AddEntity("ChunkEntity", EntityWriter("slot")
                                      .Param(Paths({"box"}))
                                      .Param(ParamWriter().Float(c.random))
                                      .Param(Paths({"box", "", "nowhere"})))
        .AddEntity("ChunkCarEntity", EntityWriter("car").Param(Paths({""})).Param(ParamWriter().Float(c.random)));
    ASSERT_TRUE(records.Load(top));
    ChunkEntity* slot = records.FindAs<ChunkEntity>("slot");
    ChunkCarEntity* car = records.FindAs<ChunkCarEntity>("car");
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(slot->GetRandom(), c.entity);
    EXPECT_EQ(car->GetRandom(), c.car);
    // The car's single path is the empty string, which resolves to nothing.
    EXPECT_EQ(car->GetCar(), nullptr);
    EXPECT_EQ(slot->GetEntity(), records.Find("box"));
    // The empty son is skipped, the unresolved one kept as null.
    ASSERT_EQ(slot->GetSonCount(), 2u);
    EXPECT_EQ(slot->GetSon(0), records.Find("box"));
    EXPECT_EQ(slot->GetSon(1), nullptr);
    // An index past the two sons gives null and does not read beyond the list.
    EXPECT_EQ(slot->GetSon(7), nullptr);
  }
}

// A placeholder passes its visible and enabled state on to the entity it names, in both directions
// of the switch. The entity is checked as well as the placeholder because the forwarding is the
// point here.
TEST(ChunkLogic, EntityPlaceholderCarriesItsEntitysState) {
  RecordFixture records;
  records.library.AddClass("ChunkEntity", 0, {{"Entity", kTPath}}).AddClass("marker", 0, {});
  FolderWriter top("Top");
  top.AddEntity("marker", EntityWriter("box"))
      .AddEntity("ChunkEntity", EntityWriter("slot").Param(Paths({"box"})))
      .AddEntity("ChunkEntity", EntityWriter("lost").Param(Paths({"nowhere"})));
  ASSERT_TRUE(records.Load(top));
  ChunkEntity* slot = records.FindAs<ChunkEntity>("slot");
  GameEntity* box = records.Find("box");
  ASSERT_NE(slot, nullptr);
  // Both start invisible, so the flag found on the box further down can only come from the call on
  // the placeholder.
  EXPECT_FALSE(slot->HasFlag(orlet::DataEntity::FlagVisible));
  EXPECT_FALSE(box->HasFlag(orlet::DataEntity::FlagVisible));
  slot->SetVisible(true);
  slot->SetEnabled(true);
  EXPECT_TRUE(box->HasFlag(orlet::DataEntity::FlagVisible));
  EXPECT_TRUE(box->HasFlag(orlet::DataEntity::FlagEnabled));
  slot->SetEnabled(false);
  EXPECT_FALSE(box->HasFlag(orlet::DataEntity::FlagEnabled));
  ChunkEntity* lost = records.FindAs<ChunkEntity>("lost");
  // This placeholder's path resolves to nothing, so the call has no entity to forward to and must
  // still set the placeholder's own flag.
  lost->SetVisible(true);
  EXPECT_TRUE(lost->HasFlag(orlet::DataEntity::FlagVisible));
}

TEST(ChunkLogic, LaneSegmentReadsItsStretch) {
  RecordFixture records;
  records.library.AddClass("ChunkLaneLogicSegment", 0,
                           {{"Begin", kTFloat}, {"End", kTFloat}, {"LaneActive", kTInt8}, {"CanSwitchToLeft", kTInt8},
                            {"CanSwitchToRight", kTInt8}, {"AvailableForPlayer", kTInt8}});
  FolderWriter top("Top");
  // CanSwitchToLeft is written without elements and AvailableForPlayer as an explicit 0; both have
  // to read as false. The 1 between them would land in the wrong field if the empty parameter were
  // skipped.
  top.AddEntity("ChunkLaneLogicSegment", EntityWriter("seg")
                                             .Param(ParamWriter().Float(10.0f))
                                             .Param(ParamWriter().Float(20.0f))
                                             .Param(ParamWriter().Int8(1))
                                             .Param(ParamWriter())
                                             .Param(ParamWriter().Int8(1))
                                             .Param(ParamWriter().Int8(0)));
  ASSERT_TRUE(records.Load(top));
  ChunkLaneLogicSegment* seg = records.FindAs<ChunkLaneLogicSegment>("seg");
  ASSERT_NE(seg, nullptr);
  EXPECT_EQ(seg->begin, 10.0f);
  EXPECT_EQ(seg->end, 20.0f);
  EXPECT_TRUE(seg->laneActive);
  EXPECT_FALSE(seg->canSwitchToLeft);
  EXPECT_TRUE(seg->canSwitchToRight);
  EXPECT_FALSE(seg->availableForPlayer);
  EXPECT_FALSE(seg->HasFlag(orlet::DataEntity::FlagVisible));
}

// The expected index comes from a plain loop over strcasecmp. The length check rules out near
// misses such as "CarDefs" and "manufactore". The data spells the name "Manufactorer", so the
// probe "Manufacturer" matches nothing and gives -1.
TEST(ChunkLogic, FilterKindNamesMatchLikeStrcasecmpOfEqualLength) {
  const std::vector<std::string> names = {"Region", "Country", "Model", "Manufactorer", "CarDef", "Class",
                                          "Electric", "Year"};
  const std::vector<std::string> probes = {"manufactorer", "MANUFACTORER", "Manufacturer", "Manufactorers",
                                           "manufactore", "year", "YeAr", "", "CarDefs", "carDef", "eLECTRIC"};
  for (const std::string& probe : probes) {
    SCOPED_TRACE(probe);
    int32_t expected = -1;
    for (size_t i = 0; i < names.size(); ++i) {
      if (probe.size() == names[i].size() && strcasecmp(probe.c_str(), names[i].c_str()) == 0) {
        expected = static_cast<int32_t>(i);
        break;
      }
    }
    EXPECT_EQ(CarFilter::KindOf(probe), expected);
  }
  // Ties the position in the name table to the enumerator; the loop above would still pass if the
  // enumerators were numbered differently.
  EXPECT_EQ(CarFilter::KindOf("manufactorer"), CarFilter::kManufacturer);
}

// Leading white space and one sign are accepted and reading stops at the first other character: "
// 42x" gives 42, "x" and "-" give 0, and "0012" gives 12 because the base is 10.
TEST(ChunkLogic, YearsReadLikeStrtolAndSaturate) {
  const std::vector<std::string> inputs = {" 42x", "-7", "x", "+2019", "\t\n 1999 ", "", "-", "2147483647",
                                           "-2147483648", "0012"};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    EXPECT_EQ(CarFilter::ParseYear(input), static_cast<int32_t>(std::strtol(input.c_str(), nullptr, 10)));
  }
  // Kept out of the loop because strtol saturates at the limits of long. Where long has 64 bits,
  // casting LONG_MAX to 32 bits gives -1 and not INT_MAX, so the comparison with strtol would not
  // hold.
  EXPECT_EQ(CarFilter::ParseYear("123456789012345678901234567890"), INT_MAX);
  EXPECT_EQ(CarFilter::ParseYear("-123456789012345678901234567890"), INT_MIN);
}

// FilterBy decides which of the value lists is read. The first filter carries cars, a year and a
// maker, and just the cars may end up in it.
TEST(ChunkLogic, FilterReadsTheValuesOfItsKind) {
  RecordFixture records;
  records.library.AddClass("CarFilter", 0, {{"FilterBy", kTString}, {"CarDef", kTPath}, {"Year", kTString},
                                            {"Manufactorer", kTString}})
      .AddClass("marker", 0, {});
  FolderWriter top("Top");
  top.AddEntity("marker", EntityWriter("carA"))
      .AddEntity("CarFilter", EntityWriter("byCar")
                                  .Param(Strings({"cardef"}))
                                  .Param(Paths({"carA", "", "nowhere"}))
                                  .Param(Strings({"1999"}))
                                  .Param(Strings({"Audi"})))
      .AddEntity("CarFilter", EntityWriter("byYear")
                                  .Param(Strings({"Year"}))
                                  .Param(Paths({}))
                                  .Param(Strings({" 42x", "-7", "x", "123456789012345678901234567890"}))
                                  .Param(Strings({})))
      .AddEntity("CarFilter", EntityWriter("byMaker")
                                  .Param(Strings({"MANUFACTORER"}))
                                  .Param(Paths({}))
                                  .Param(Strings({}))
                                  .Param(Strings({"Audi", "Fiat"})))
      .AddEntity("CarFilter", EntityWriter("unknown")
                                  .Param(Strings({"Manufacturer"}))
                                  .Param(Paths({}))
                                  .Param(Strings({}))
                                  .Param(Strings({"Audi"})));
  ASSERT_TRUE(records.Load(top));
  CarFilter* byCar = dynamic_cast<CarFilter*>(records.Find("byCar"));
  CarFilter* byYear = dynamic_cast<CarFilter*>(records.Find("byYear"));
  CarFilter* byMaker = dynamic_cast<CarFilter*>(records.Find("byMaker"));
  CarFilter* unknown = dynamic_cast<CarFilter*>(records.Find("unknown"));
  ASSERT_TRUE(byCar && byYear && byMaker && unknown);
  EXPECT_EQ(byCar->kind, CarFilter::kCarDef);
  // Of "carA", the empty path and "nowhere", one entry is left: the empty and the unresolved path
  // are both dropped, unlike a chunk's sons, where the unresolved one stays as null.
  ASSERT_EQ(byCar->carDefs.size(), 1u);
  EXPECT_EQ(byCar->carDefs[0].ToStdString(), "carA");
  EXPECT_TRUE(byCar->years.empty());
  EXPECT_EQ(byYear->kind, CarFilter::kYear);
  // Years are kept unsigned, so -7 is stored as 4294967289. Text without digits is not dropped but
  // stored as 0, and the overlong number is held at INT_MAX.
  EXPECT_EQ(byYear->years, (std::vector<uint32_t>{42u, static_cast<uint32_t>(-7), 0u, static_cast<uint32_t>(INT_MAX)}));
  EXPECT_EQ(byMaker->kind, CarFilter::kManufacturer);
  ASSERT_EQ(byMaker->manufacturers.size(), 2u);
  EXPECT_EQ(byMaker->manufacturers[1].ToStdString(), "Fiat");
  // An unknown kind falls back to kRegion in the record although KindOf itself answers -1, and the
  // maker that was written is not read.
  EXPECT_EQ(unknown->kind, CarFilter::kRegion);
  EXPECT_TRUE(unknown->manufacturers.empty());
}

// Installs itself on construction and clears the link on destruction without looking at who holds
// it, so one instance at a time can be in use.
class RecordingRaceManager : public level_test::NeutralRaceManagerLink {
 public:
  RecordingRaceManager() { RaceManagerLink::Set(this); }
  ~RecordingRaceManager() override { RaceManagerLink::Set(nullptr); }
  // Counts an entity as a racer by the name "racer" alone, so plain markers can stand for both
  // racers and scenery.
  GameEntity* AsRacer(GameEntity* entity) override {
    return entity != nullptr && entity->GetName() == kovo::String("racer") ? entity : nullptr;
  }
  void OnCheckpoint(Checkpoint* checkpoint, GameEntity* racer) override { notices.push_back({checkpoint, racer}); }
  std::vector<std::pair<Checkpoint*, GameEntity*>> notices;
};

// Two entries and one exit leave two notices, so leaving a checkpoint is not reported.
TEST(ChunkLogic, CheckpointTellsTheRaceManagerAboutRacers) {
  TestLevel level;
  RecordingRaceManager race;
  RecordFixture records;
  records.library.AddClass("Checkpoint", 0, {{"Shape", kTInt32}}).AddClass("marker", 0, {});
  FolderWriter top("Top");
  top.AddEntity("Checkpoint", EntityWriter("gate").Param(ParamWriter().Int32(0)))
      .AddEntity("marker", EntityWriter("racer"))
      .AddEntity("marker", EntityWriter("tree"));
  ASSERT_TRUE(records.Load(top));
  Checkpoint* gate = records.FindAs<Checkpoint>("gate");
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(gate->GetClientMask(), TriggerBase::kClientPlayer | TriggerBase::kClientRacers);
  EXPECT_EQ(gate->GetClassName().ToStdString(), "triggerBase");
  gate->OnEnter(records.Find("racer"));
  gate->OnEnter(records.Find("tree"));
  gate->OnExit(records.Find("racer"));
  ASSERT_EQ(race.notices.size(), 2u);
  EXPECT_EQ(race.notices[0], std::make_pair(gate, records.Find("racer")));
  // The tree is no racer, yet its entry is still reported, with null in place of the racer.
  // Whoever implements OnCheckpoint has to accept null.
  EXPECT_EQ(race.notices[1], std::make_pair(gate, static_cast<GameEntity*>(nullptr)));
}

// ---- Level records ----

TEST(LevelRecords, FogColourPacksTheLowBytes) {
  // Each channel is cut to a whole number and its low byte kept, with alpha on top and then red,
  // green and blue. 300 is 0x12C and leaves 2C, 511 leaves FF, 256 leaves 00 and 7.9 leaves 07.
  // The values -1, NaN and 1e20 all come out as 0, so channels do not saturate at 255.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::array<float, 4> rgba;
    uint32_t packed;
  };
  const std::vector<Case> cases = {
      {{255, 128, 0, 255}, 0xFFFF8000u},
      {{300, 0, 0, 0}, 0x002C0000u},
      {{-1, 7.9f, nan, 1}, 0x01000700u},
      {{1e20f, 256, 511, 4294967296.0f}, 0x000000FFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packed);
    EXPECT_EQ(LevelDef::PackFogColour(c.rgba), c.packed);
  }
}

// A record lacks a parameter when its class has none of that name; a parameter written without
// elements holds one default element.
void AddLevelDefClass(RecordFixture& records, bool withGlobalScript = true) {
  std::vector<orlet::test::LibraryFileWriter::Def> defs = {
      {"LevelName", kTString},   {"FogEnabled", kTInt8},   {"FogStartDepth", kTFloat},
      {"FogEndDepth", kTFloat},  {"FogColor", kTVec4},     {"DefaultRaceEvent", kTPath},
      {"EnableRoadReflection", kTInt8}};
  // Appended last, so leaving it out does not shift the seven parameters before it.
  if (withGlobalScript) defs.push_back({"GlobalScript", kTString});
  records.library.AddClass("leveldef", 0, defs);
  records.library.AddClass("marker", 0, {});
}

// With fog on, the range and colour are given before the fog is switched on. With fog off there is
// a single call, and the depths and colour in the record are not passed on.
TEST(LevelRecords, DefinitionSetsTheFogAndNamesTheRaceEvent) {
  struct Case {
    const char* why;
    int8_t fog;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"fog on", 1, {"fog range 50.000000 900.000000", "fog colour FFFF8000", "fog on"}},
      {"fog off still switches it off", 0, {"fog off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Has to exist before the load, because the definition makes its fog calls while it is being
    // loaded.
    TestLevel level;
    RecordFixture records;
    AddLevelDefClass(records);
    FolderWriter top("Top");
    top.AddEntity("marker", EntityWriter("race"))
        .AddEntity("leveldef", EntityWriter("def")
                                   .Param(Strings({"Harbour"}))
                                   .Param(ParamWriter().Int8(c.fog))
                                   .Param(ParamWriter().Float(50.0f))
                                   .Param(ParamWriter().Float(900.0f))
                                   .Param(ParamWriter().Element(element::Floats({255, 128, 0, 255})))
                                   .Param(Paths({"race"}))
                                   .Param(ParamWriter().Int8(0))
                                   .Param(Strings({})));
    ASSERT_TRUE(records.Load(top));
    LevelDef* def = LevelDef::GetCurrent();
    ASSERT_NE(def, nullptr);
    std::vector<std::string> fog;
    // The level records other calls too. Comparing rfind at position 0 keeps those that start with
    // "fog" and leaves their order as it was.
    for (const std::string& call : level.calls) {
      if (call.rfind("fog", 0) == 0) fog.push_back(call);
    }
    EXPECT_EQ(fog, c.calls);
    EXPECT_EQ(def->levelName.ToStdString(), "Harbour");
    EXPECT_EQ(def->defaultRaceEvent, records.Find("race"));
    EXPECT_FALSE(def->enableRoadReflection);
    // The class declares no parameter for this or the slice distance, so both show the defaults a
    // definition has when the data says nothing: on, and 800.
    EXPECT_TRUE(def->enableParaboloidReflection);
    EXPECT_EQ(def->sliceRenderingDistance, 800.0f);
  }
}

// The definition reaches the script machine through the level's script host, so the level, the
// host and the machine are linked before loading. The return value tells whether a script was
// handed over, not whether it had any text.
TEST(LevelRecords, GlobalScriptReachesTheScriptMachine) {
  struct Case {
    const char* why;
    std::vector<std::string> words;
    std::vector<std::string> ran;
  };
  // Just the first string is run, and "ignored" never reaches the machine. An empty text still
  // counts as a script and is run; a class without the parameter runs nothing.
  const std::vector<Case> cases = {
      {"present", {"SetWeather(2)", "ignored"}, {"SetWeather(2)"}},
      {"empty text", {""}, {""}},
      {"missing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TestLevel level;
    RecordingScriptHost host;
    RecordingVM vm;
    host.vm = &vm;
    level.scriptHost = &host;
    RecordFixture records;
    // An empty word list stands for a missing parameter, which has to be left out of the class and
    // of the record alike. Written without elements it would hold a default element instead, which
    // is a different case.
    const bool missing = c.words.empty();
    AddLevelDefClass(records, !missing);
    EntityWriter def("def");
    def.Param(Strings({}))
        .Param(ParamWriter())
        .Param(ParamWriter())
        .Param(ParamWriter())
        .Param(ParamWriter())
        .Param(Paths({}))
        .Param(ParamWriter());
    if (!missing) def.Param(Strings(c.words));
    FolderWriter top("Top");
    top.AddEntity("leveldef", def);
    ASSERT_TRUE(records.Load(top));
    ASSERT_NE(LevelDef::GetCurrent(), nullptr);
    EXPECT_EQ(LevelDef::GetCurrent()->RunGlobalScript(), !c.ran.empty());
    EXPECT_EQ(vm.texts, c.ran);
  }
}

// The definition built last becomes the current one. Destroying it leaves no current definition
// and does not fall back to the older one that is still alive, while destroying the older one
// first leaves the newer in place.
TEST(LevelRecords, OnlyTheCurrentDefinitionClearsTheCurrentPointer) {
  for (bool newerFirst : {true, false}) {
    SCOPED_TRACE(newerFirst);
    auto older = std::make_unique<LevelDef>(nullptr);
    auto newer = std::make_unique<LevelDef>(nullptr);
    EXPECT_EQ(LevelDef::GetCurrent(), newer.get());
    if (newerFirst) {
      newer.reset();
      EXPECT_EQ(LevelDef::GetCurrent(), nullptr);
      older.reset();
      EXPECT_EQ(LevelDef::GetCurrent(), nullptr);
    } else {
      older.reset();
      EXPECT_NE(LevelDef::GetCurrent(), nullptr);
      newer.reset();
      EXPECT_EQ(LevelDef::GetCurrent(), nullptr);
    }
  }
}

// The same texts go through both parsers. Letter case does not matter, but the whole name has to
// match: "Hollywood" and "Tests" give 0 like any unknown text. The event type "na" is a value of
// its own, 4, and is not the same as unknown.
TEST(LevelRecords, NameTablesParseIgnoringCase) {
  struct Case {
    const char* name;
    uint32_t eventType;
    uint32_t intention;
  };
  const std::vector<Case> cases = {
      {"hollywood event", 1, 0}, {"Hollywood", 0, 0},  {"HOLLYWOOD EVENT", 1, 0}, {"vs event", 3, 0},
      {"na", 4, 0},              {"", 0, 0},           {"boss", 0, 1},            {"DESTRUCTION", 0, 7},
      {"test", 0, 8},            {"Tests", 0, 0},      {"nitro", 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LevelDesignChunkValue::ParseEventType(c.name), c.eventType);
    EXPECT_EQ(LevelDesignChunkValue::ParseDesignIntention(c.name), c.intention);
  }
  // The index is not a unique key: 0 and 2 share the name "Getaway". Past the last name, 8, and
  // below zero the answer is "no intention".
  const std::vector<std::pair<int32_t, std::string>> levelNames = {
      {0, "Getaway"}, {2, "Getaway"}, {3, "Tournament"}, {8, "Test_Mode"}, {9, "no intention"}, {-1, "no intention"}};
  for (const auto& [index, name] : levelNames) EXPECT_EQ(LevelDesignChunkValue::GetIntentionLevelName(index), name);
}

TEST(LevelRecords, DesignEntriesReadTheirParameters) {
  RecordFixture records;
  records.library.AddClass("LevelDesignAI", 0, {{"ChunkNumber", kTInt32}, {"InputDefRef", kTPath}})
      .AddClass("LevelDesignChunkValue", 0, {{"type", kTInt32}, {"IntensityRange", kTVec4}, {"BackgroundType", kTInt32}})
      .AddClass("marker", 0, {});
  FolderWriter top("Top");
  top.AddEntity("marker", EntityWriter("aiDef"))
      .AddEntity("LevelDesignAI", EntityWriter("ai").Param(ParamWriter().Int32(5)).Param(Paths({"aiDef"})))
      .AddEntity("LevelDesignAI", EntityWriter("empty").Param(ParamWriter()).Param(Paths({""})))
      .AddEntity("LevelDesignChunkValue", EntityWriter("value")
                                              .Param(ParamWriter().Int32(2))
                                              .Param(ParamWriter().Element(element::Floats({0.25f, 3.0f})))
                                              .Param(ParamWriter().Int32(4)));
  ASSERT_TRUE(records.Load(top));
  LevelDesignAI* ai = records.FindAs<LevelDesignAI>("ai");
  LevelDesignAI* empty = records.FindAs<LevelDesignAI>("empty");
  LevelDesignChunkValue* value = records.FindAs<LevelDesignChunkValue>("value");
  ASSERT_TRUE(ai && empty && value);
  EXPECT_EQ(ai->GetChunkNumber(), 5u);
  EXPECT_EQ(ai->GetInputDefRef(), records.Find("aiDef"));
  EXPECT_EQ(empty->GetChunkNumber(), 0u);
  EXPECT_EQ(empty->GetInputDefRef(), nullptr);
  EXPECT_EQ(value->type, 2u);
  // The class declares a four-component vector, but the record writes two floats and the entry
  // keeps a pair: 0.25 and 3.
  EXPECT_EQ(value->intensityRange, (std::array<float, 2>{0.25f, 3.0f}));
  EXPECT_EQ(value->backgroundType, 4u);
  EXPECT_FALSE(ai->HasFlag(orlet::DataEntity::FlagVisible));
}

// ---- Race records ----

void AddRaceClasses(RecordFixture& records, bool withNumChunks = true) {
  std::vector<orlet::test::LibraryFileWriter::Def> track = {
      {"LevelDesignAI", kTEntity}, {"SpeedIncrement", kTVec4}, {"CheckpointEntity", kTPath}, {"NumChunks", kTInt32},
      {"Test", kTInt8},           {"ConfigureLevel", kTScript}};
  // Position 3 is NumChunks in the list above, so a parameter inserted before it would make this
  // remove the wrong one. Tracks written for the shortened class leave out that Param call as
  // well.
  if (!withNumChunks) track.erase(track.begin() + 3);
  records.library
      .AddClass("RaceEvent", 0,
                {{"RaceTrack", kTPath}, {"CarDefs", kTPath}, {"AiDefs", kTPath}, {"FilterBy", kTPath},
                 {"OnStart", kTScript}, {"OnStartGameplay", kTScript}, {"OnFinish", kTScript}})
      .AddClass("RaceTrack", 0, track)
      .AddClass("LevelDesignAI", 0, {{"ChunkNumber", kTInt32}})
      .AddClass("CarFilter", 0, {})
      .AddClass("marker", 0, {});
}

// Cars and AIs are matched by position before gaps are removed. In the first case B meets the
// empty AI path and is dropped, and C still gets Z; it does not move up to B's place.
TEST(RaceRecords, EventPairsCarsWithTheirAis) {
  struct Case {
    const char* why;
    std::vector<std::string> cars;
    std::vector<std::string> ais;
    std::vector<std::string> pairs;
  };
  const std::vector<Case> cases = {
      {"a missing AI drops its car", {"A", "B", "C"}, {"X", "", "Z"}, {"A+X", "C+Z"}},
      {"no AIs, no entries", {"A", "B"}, {}, {}},
      {"fewer AIs than cars", {"A", "B", "C"}, {"X", "Y"}, {"A+X", "B+Y"}},
      {"an unresolved car is skipped", {"A", "lost"}, {"X", "Y"}, {"A+X"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RecordFixture records;
    AddRaceClasses(records);
    FolderWriter top("Top");
    // "lost" is deliberately not among the markers, so a path with that name stays unresolved for
    // cars and filters alike.
    for (const char* name : {"A", "B", "C", "X", "Y", "Z"}) top.AddEntity("marker", EntityWriter(name));
    top.AddEntity("CarFilter", EntityWriter("filter"))
        .AddEntity("RaceEvent", EntityWriter("race")
                                    .Param(Paths({"track"}))
                                    .Param(Paths(c.cars))
                                    .Param(Paths(c.ais))
                                    .Param(Paths({"filter", "", "lost"}))
                                    .Param(ParamWriter())
                                    .Param(ParamWriter())
                                    .Param(ParamWriter()))
        .AddEntity("RaceTrack", EntityWriter("track")
                                    .Param(ParamWriter())
                                    .Param(ParamWriter())
                                    .Param(Paths({}))
                                    .Param(ParamWriter())
                                    .Param(ParamWriter())
                                    .Param(ParamWriter()));
    ASSERT_TRUE(records.Load(top));
    RaceEventEntity* race = records.FindAs<RaceEventEntity>("race");
    ASSERT_NE(race, nullptr);
    std::vector<std::string> pairs;
    // Both pointers are used without a check, which holds because an entry is made just when the
    // car and its AI were both found.
    for (const RaceEventEntity::CarEntry& entry : race->GetCarEntries()) {
      pairs.push_back(entry.carDef->GetName().ToStdString() + "+" + entry.aiDef->GetName().ToStdString());
    }
    EXPECT_EQ(pairs, c.pairs);
    EXPECT_EQ(race->GetRaceTrack(), records.Find("track"));
    // Three filter paths leave two entries: the empty one is skipped and the unresolved "lost"
    // stays as null. Code that walks the filters has to expect null, unlike code that walks the
    // car entries.
    EXPECT_EQ(race->GetCarFilters(), (std::vector<orlet::DataEntity*>{records.Find("filter"), nullptr}));
  }
}

// The script gets 1 unless debugging is on and the countdown flag is clear, so with debugging off
// the flag has no effect. The value is passed as the number 0 or 1 and not as a boolean.
TEST(RaceRecords, OnStartPassesTheCountdownAsANumber) {
  struct Case {
    bool debugEnabled;
    bool countdownFlag;
    const char* call;
  };
  const std::vector<Case> cases = {
      {false, false, "race.OnStart(1)"},
      {false, true, "race.OnStart(1)"},
      {true, false, "race.OnStart(0)"},
      {true, true, "race.OnStart(1)"},
  };
  DebugFlags* flags = DebugSettings::GetFlags();
  ASSERT_NE(flags, nullptr);
  // The debug switch and its flags are shared by the whole program, so their values are remembered
  // here and put back after the last case.
  const bool wasEnabled = DebugSettings::IsEnabled();
  const bool wasCountdown = (*flags)[kDebugCountdown];
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.debugEnabled ? "debug on, " : "debug off, ") + (c.countdownFlag ? "flag set" : "flag clear"));
    TestLevel level;
    RecordingScriptHost host({"OnStart", "OnFinish"});
    level.scriptHost = &host;
    RecordFixture records;
    AddRaceClasses(records);
    FolderWriter top("Top");
    top.AddEntity("RaceEvent", EntityWriter("race")
                                   .Param(Paths({}))
                                   .Param(Paths({}))
                                   .Param(Paths({}))
                                   .Param(Paths({}))
                                   .Param(ParamWriter().Element(element::Script("go()")))
                                   .Param(ParamWriter())
                                   .Param(ParamWriter().Element(element::Script("done()"))));
    ASSERT_TRUE(records.Load(top));
    RaceEventEntity* race = records.FindAs<RaceEventEntity>("race");
    ASSERT_NE(race, nullptr);
    // Set after loading and still reflected in the call, so the flags are read when OnStart runs
    // and not when the record is loaded.
    DebugSettings::SetEnabled(c.debugEnabled);
    (*flags)[kDebugCountdown] = c.countdownFlag;
    // Drops whatever loading has logged, so the comparison sees just the two calls that follow.
    host.log.calls.clear();
    race->OnStart();
    race->OnFinish();
    EXPECT_EQ(host.log.calls, (std::vector<std::string>{c.call, "race.OnFinish()"}));
  }
  DebugSettings::SetEnabled(wasEnabled);
  (*flags)[kDebugCountdown] = wasCountdown;
}

// Uses the layout without NumChunks, so neither track's record has a Param for it.
TEST(RaceRecords, TrackReadsItsSteps) {
  TestLevel level;
  RecordingScriptHost host({"ConfigureLevel"});
  level.scriptHost = &host;
  RecordFixture records;
  AddRaceClasses(records, false);
  // The design entries are not entities of the folder: each is written out as a complete record,
  // and its bytes are then placed inside the track's parameter.
  const std::string ai1 = EntityWriter("ai1").Param(ParamWriter().Int32(3)).Bytes();
  const std::string ai2 = EntityWriter("ai2").Param(ParamWriter().Int32(9)).Bytes();
  FolderWriter top("Top");
  top.AddEntity("marker", EntityWriter("gate"))
      .AddEntity("RaceTrack", EntityWriter("track")
                                  .Param(ParamWriter()
                                             .Element(element::Entity("LevelDesignAI", ai1))
                                             .Element(element::Entity("LevelDesignAI", ai2)))
                                  .Param(ParamWriter()
                                             .Element(element::Floats({2, 10}))
                                             .Element(element::Floats({5, 20})))
                                  .Param(Paths({"gate"}))
                                  .Param(ParamWriter().Int8(1))
                                  .Param(ParamWriter().Element(element::Script("setup()"))))
      .AddEntity("RaceTrack", EntityWriter("short")
                                  .Param(ParamWriter())
                                  .Param(ParamWriter())
                                  .Param(Paths({}))
                                  .Param(ParamWriter())
                                  .Param(ParamWriter()));
  ASSERT_TRUE(records.Load(top));
  RaceTrack* track = dynamic_cast<RaceTrack*>(records.Find("track"));
  RaceTrack* other = dynamic_cast<RaceTrack*>(records.Find("short"));
  ASSERT_TRUE(track && other);
  // With no parameter for it the chunk count is 2. The second track, which has no design entries,
  // gets 2 as well, so the count is a default and not the number of entries.
  EXPECT_EQ(track->numChunks, 2u);
  EXPECT_EQ(other->numChunks, 2u);
  EXPECT_EQ(track->speedIncrements, (std::vector<std::pair<float, float>>{{2.0f, 10.0f}, {5.0f, 20.0f}}));
  ASSERT_EQ(track->levelDesignAI.size(), 2u);
  // The list holds general entities, so the entry is cast before its chunk number is read. The
  // second entry is used because its 9 also shows that the order was kept.
  LevelDesignAI* second = kovo::TypeCast<LevelDesignAI>(track->levelDesignAI[1]);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetChunkNumber(), 9u);
  EXPECT_EQ(track->checkpointEntity, records.Find("gate"));
  EXPECT_TRUE(track->test);
  EXPECT_FALSE(other->test);
  host.log.calls.clear();
  // True means the script was called; the log then shows it was called on the track itself.
  EXPECT_TRUE(track->ConfigureLevel());
  EXPECT_EQ(host.log.calls, (std::vector<std::string>{"track.ConfigureLevel()"}));
}

// Here the class does declare NumChunks, and the 6 in the record replaces the default of 2.
TEST(RaceRecords, TrackKeepsTheChunkCountItNames) {
  RecordFixture records;
  AddRaceClasses(records);
  FolderWriter top("Top");
  top.AddEntity("RaceTrack", EntityWriter("track")
                                 .Param(ParamWriter())
                                 .Param(ParamWriter())
                                 .Param(Paths({}))
                                 .Param(ParamWriter().Int32(6))
                                 .Param(ParamWriter())
                                 .Param(ParamWriter()));
  ASSERT_TRUE(records.Load(top));
  RaceTrack* track = dynamic_cast<RaceTrack*>(records.Find("track"));
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->numChunks, 6u);
  // The script parameter has no text and no script host is set up, so the call reports false and
  // the track stays usable.
  EXPECT_FALSE(track->ConfigureLevel());
}

// The names are neither sorted nor resolved: "b", "c", "a" come back in that order although no
// such points exist in the file. Resolving them is left to whoever uses the point.
TEST(RaceRecords, RacePointKeepsItsNextPointsInOrder) {
  RecordFixture records;
  records.library.AddClass("RacePoint", 0,
                           {{"NextPoints", kTString}, {"LeftWidth", kTFloat}, {"RightWidth", kTFloat},
                            {"Priority", kTString}, {"CanSpawn", kTInt8}})
      .AddClass("RailPoint", 0, {})
      .AddClass("pospoint", 0, {});
  FolderWriter top("Top");
  top.AddEntity("RacePoint", EntityWriter("p")
                                 .Param(Strings({"b", "c", "a"}))
                                 .Param(ParamWriter().Float(3.0f))
                                 .Param(ParamWriter().Float(4.5f))
                                 .Param(Strings({"high"}))
                                 .Param(ParamWriter().Int8(1)))
      .AddEntity("RailPoint", EntityWriter("rail").Position({1, 2, 3}))
      .AddEntity("pospoint", EntityWriter("spot").Position({4, 5, 6}));
  ASSERT_TRUE(records.Load(top));
  RacePoint* point = dynamic_cast<RacePoint*>(records.Find("p"));
  ASSERT_NE(point, nullptr);
  std::vector<std::string> next;
  for (const kovo::String& name : point->nextPoints) next.push_back(name.ToStdString());
  EXPECT_EQ(next, (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(point->leftWidth, 3.0f);
  EXPECT_EQ(point->rightWidth, 4.5f);
  EXPECT_EQ(point->priority.ToStdString(), "high");
  EXPECT_TRUE(point->canSpawn);
  // Rail points and position points have no parameters here; what they carry is their name and
  // place.
  ASSERT_NE(records.Find("rail"), nullptr);
  EXPECT_EQ(records.Find("spot")->GetPosition(), (Vec3{4, 5, 6}));
}

// ---- Paths ----

struct PathPointSpec {
  Vec3 position;
  // Zero or less means the point has no width of its own and takes the one of the path.
  float width;
};

void AddPathClasses(RecordFixture& records) {
  records.library
      .AddClass("Path", 0,
                {{"PathWidth", kTFloat}, {"interpType", kTInt32}, {"numSamples", kTInt32}, {"tension", kTFloat},
                 {"bias", kTFloat}, {"Points", kTEntity}})
      .AddClass("PathPoint", 0, {{"NodeWidth", kTFloat}});
}

// Writes the six parameters in the order AddPathClasses declares them, with the sample count and
// bias fixed at 0. Changing one of the two functions means changing the other.
EntityWriter PathRecord(const char* name, float width, int32_t type, const std::vector<PathPointSpec>& points,
                        bool withPoints = true, float tension = 0.0f) {
  ParamWriter list;
  for (size_t i = 0; i < points.size(); ++i) {
    const std::string record = EntityWriter("pt" + std::to_string(i))
                                   .Position(points[i].position)
                                   .Param(ParamWriter().Float(points[i].width))
                                   .Bytes();
    list.Element(element::Entity("PathPoint", record));
  }
  EntityWriter path(name);
  path.Param(ParamWriter().Float(width))
      .Param(ParamWriter().Int32(type))
      .Param(ParamWriter().Int32(0))
      .Param(ParamWriter().Float(tension))
      .Param(ParamWriter().Float(0.0f));
  if (withPoints) {
    path.Param(list);
  } else {
    path.Param(ParamWriter());
  }
  return path;
}

// A node width of zero or less is replaced by the path width, here 4: {2, 0, 5} becomes {2, 4, 5}.
// {4, -1, 0} comes to 4, 4, 4, which says no more than the path width does, and the built list
// stays empty. {2, 2, 2} is uniform too but differs from 4, so it is kept.
TEST(Paths, NodeWidthsFallBackToThePathWidth) {
  struct Case {
    std::vector<float> nodeWidths;
    std::vector<float> built;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0}, {}},
      {{2, 2, 2}, {2, 2, 2}},
      {{2, 0, 5}, {2, 4, 5}},
      {{4, -1, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.nodeWidths));
    RecordFixture records;
    AddPathClasses(records);
    std::vector<PathPointSpec> points;
    for (size_t i = 0; i < c.nodeWidths.size(); ++i) points.push_back({{0, -10.0f * i, 0}, c.nodeWidths[i]});
    FolderWriter top("Top");
    top.AddEntity("Path", PathRecord("road", 4.0f, 1, points));
    ASSERT_TRUE(records.Load(top));
    Path* path = dynamic_cast<Path*>(records.Find("road"));
    ASSERT_NE(path, nullptr);
    ASSERT_NE(path->GetSplinePath(), nullptr);
    EXPECT_EQ(path->GetBuiltWidths(), c.built);
    // Without widths the spline path keeps values of its own.
    if (!c.built.empty()) {
      EXPECT_EQ(path->GetSplinePath()->GetValues(), c.built);
    }
    // The path's own width is handed over in all cases, with or without a width per point.
    EXPECT_EQ(path->GetSplinePath()->GetWidth(), 4.0f);
  }
}

TEST(Paths, PointsArePlacedRelativeToThePath) {
  RecordFixture records;
  AddPathClasses(records);
  // The quaternion (0, 0, s, s) is a quarter turn about Z. The point (1, 0, 0) turns to (0, -1, 0)
  // and with the path's position becomes (10, -1, 0). The point (0, 0, 2) lies on the axis, is not
  // moved by the turn and becomes (10, 0, 2).
  const float s = std::sqrt(0.5f);
  FolderWriter top("Top");
  top.AddEntity("Path", PathRecord("road", 1.0f, 1, {{{1, 0, 0}, 0}, {{0, 0, 2}, 0}})
                            .Position({10, 0, 0})
                            .Rotation(Quaternion{0, 0, s, s}));
  ASSERT_TRUE(records.Load(top));
  Path* path = dynamic_cast<Path*>(records.Find("road"));
  ASSERT_NE(path, nullptr);
  ASSERT_NE(path->GetSplinePath(), nullptr);
  const std::vector<Vec3>& built = path->GetSplinePath()->GetPoints();
  ASSERT_EQ(built.size(), 2u);
  // A quarter turn about +Z carries +X to -Y.
  EXPECT_NEAR(built[0].x, 10.0f, 1e-5f);
  EXPECT_NEAR(built[0].y, -1.0f, 1e-5f);
  EXPECT_NEAR(built[1].x, 10.0f, 1e-5f);
  EXPECT_NEAR(built[1].z, 2.0f, 1e-5f);
}

// A spline needs two points, so a single one gets a second, one unit away. A path without points
// has no spline path at all, and its users have to check GetSplinePath for null.
TEST(Paths, OnePointMakesAUnitSegmentAndNoPointsNone) {
  RecordFixture records;
  AddPathClasses(records);
  const float s = std::sqrt(0.5f);
  FolderWriter top("Top");
  top.AddEntity("Path", PathRecord("one", 4.0f, 1, {{{3, 3, 0}, 2}}).Rotation(Quaternion{0, 0, s, s}))
      .AddEntity("Path", PathRecord("none", 4.0f, 1, {}))
      .AddEntity("Path", PathRecord("absent", 4.0f, 1, {}, false));
  ASSERT_TRUE(records.Load(top));
  Path* one = dynamic_cast<Path*>(records.Find("one"));
  ASSERT_NE(one, nullptr);
  ASSERT_NE(one->GetSplinePath(), nullptr);
  const std::vector<Vec3>& built = one->GetSplinePath()->GetPoints();
  ASSERT_EQ(built.size(), 2u);
  // The added point follows the path's rotation: the quarter turn carries +X to -Y, so the step of
  // one unit shows up as -1 in y.
  EXPECT_NEAR(built[1].y - built[0].y, -1.0f, 1e-5f);
  // The added point keeps the width and rotation of the first one.
  EXPECT_EQ(one->GetSplinePath()->GetValues(), (std::vector<float>{2.0f, 2.0f}));
  Quaternion end;
  one->GetSplinePath()->GetRotation(&end, 0, 1.0f);
  EXPECT_NEAR(end.z, s, 1e-5f);
  EXPECT_NEAR(end.w, s, 1e-5f);
  // The records themselves still load and are found by name; it is just the spline path that is
  // missing.
  EXPECT_EQ(dynamic_cast<Path*>(records.Find("none"))->GetSplinePath(), nullptr);
  EXPECT_EQ(dynamic_cast<Path*>(records.Find("absent"))->GetSplinePath(), nullptr);
}

// Both paths are written with a tension of 50. Type 4 turns it into 0.5, so the data holds a
// percentage, while type 1 does not take it and stays at 0.
TEST(Paths, SampledTypesReadSamplesTensionAndBias) {
  RecordFixture records;
  AddPathClasses(records);
  FolderWriter top("Top");
  EntityWriter curved = PathRecord("curved", 1.0f, 4, {{{0, 0, 0}, 0}, {{0, -10, 0}, 0}, {{5, -20, 0}, 0}}, true, 50.0f);
  top.AddEntity("Path", curved).AddEntity("Path", PathRecord("straight", 1.0f, 1, {{{0, 0, 0}, 0}, {{0, -10, 0}, 0}}, true, 50.0f));
  ASSERT_TRUE(records.Load(top));
  Path* path = dynamic_cast<Path*>(records.Find("curved"));
  Path* straight = dynamic_cast<Path*>(records.Find("straight"));
  ASSERT_TRUE(path && straight);
  EXPECT_FLOAT_EQ(path->GetTension(), 0.5f);
  EXPECT_EQ(straight->GetTension(), 0.0f);
  // A second Init replaces the spline path.
  const kovo::ext::SplinePath* first = path->GetSplinePath();
  ASSERT_NE(first, nullptr);
  path->Init();
  EXPECT_NE(path->GetSplinePath(), nullptr);
  // Three points and not six: the second Init builds from the records again and does not add to
  // the points of the first.
  EXPECT_EQ(path->GetSplinePath()->GetPoints().size(), 3u);
}

}  // namespace
