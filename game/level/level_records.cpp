/*
 * Turns level, race and track records into fields the running game can read. Init and Start read
 * the parameters, and those that name other records go through ResolvePath, which looks them up in
 * the shared database and yields null on failure. Records with scripts create them in Init, and
 * the later calls that run a script return early or give false without them. LevelDef also pushes
 * its fog into the current GameLevel during Init, so that level has to exist by then.
 */
#include "game/level/level_records.h"

#include <cmath>

#include "game/app/debug_settings.h"
#include "game/level/chunk_logic.h"
#include "game/level/game_level.h"
#include "libs/orlet/database.h"
#include "libs/orlet/param.h"
#include "libs/orlet/path.h"

namespace {

// Set by the constructor and cleared only by the definition it points to, so destroying an older
// one leaves a newer one current. Destroying the current one does not bring an earlier one back.
LevelDef* g_currentLevelDef = nullptr;

// Null stands for a missing parameter, an empty path or no database alike, so callers cannot tell
// these apart.
orlet::DataEntity* ResolvePath(const orlet::DataEntity& record, const char* name, uint32_t index = 0) {
  orlet::Path path;
  if (!record.GetParamPath(name, path, index) || path.IsEmpty()) return nullptr;
  orlet::Database* database = orlet::Database::GetInstance();
  return database != nullptr ? database->FindEntityByPath(path) : nullptr;
}

uint32_t ElementCount(const orlet::DataEntity& record, const char* name) {
  const orlet::Param* param = record.FindParam(kovo::String(name));
  return param != nullptr ? param->GetCount() : 0;
}

constexpr const char* kEventTypes[] = {"Normal", "Hollywood Event", "GP Event", "VS Event", "NA"};
// The same index means the same intention in this table and the next: "Endless" is 3 here and
// "Tournament" there. An entry added to one needs its partner at the same place in the other.
constexpr const char* kDesignIntentions[] = {"General", "Boss",     "Distance",    "Endless", "Stunts",
                                             "Tutorial", "Nitro", "Destruction", "Test"};
constexpr const char* kIntentionLevelNames[] = {"Getaway",  "Boss",    "Getaway",     "Tournament", "Playground",
                                                "Tutorial", "Getaway", "Destruction", "Test_Mode"};

// An unknown name gives 0, the same as the first entry, so a misspelt event type reads as
// "Normal".
template <size_t N>
uint32_t ParseName(const char* const (&table)[N], std::string_view name) {
  for (uint32_t i = 0; i < N; ++i) {
    if (SameNameIgnoringCase(name, table[i])) return i;
  }
  return 0;
}

uint32_t ColourByte(float component) {
  // Written as a negated comparison because NaN fails every comparison and so ends up here too.
  if (!(component > 0.0f)) return 0;  // NaN and negatives
  const double truncated = std::floor(static_cast<double>(component));
  // Wraps instead of clamping: 255.9 gives 255, but 256 gives 0. The remainder is taken before the
  // cast so that large values fit the integer.
  return static_cast<uint32_t>(std::fmod(truncated, 256.0));
}

}  // namespace

LevelDef::LevelDef(const orlet::RecordClass* recordClass) : GameEntity(recordClass) { g_currentLevelDef = this; }

LevelDef::~LevelDef() {
  if (g_currentLevelDef == this) g_currentLevelDef = nullptr;
}

LevelDef* LevelDef::GetCurrent() { return g_currentLevelDef; }

uint32_t LevelDef::PackFogColour(const std::array<float, 4>& rgba) {
  // Alpha comes last in the input but goes into the top byte: {255, 128, 0, 255} packs to
  // 0xFFFF8000.
  return ColourByte(rgba[3]) << 24 | ColourByte(rgba[0]) << 16 | ColourByte(rgba[1]) << 8 | ColourByte(rgba[2]);
}

void LevelDef::Init() {
  GameEntity::Init();
  scripts_ = MakeEntityScripts(this);
  GetParamString("LevelName", levelName);
  bool fogEnabled = false;
  GetParamBool("FogEnabled", fogEnabled);
  GameLevel* level = GameLevel::GetCurrent();
  if (fogEnabled && level != nullptr) {
    float start = 0.0f;
    float end = 0.0f;
    GetParamFloat("FogStartDepth", start);
    GetParamFloat("FogEndDepth", end);
    level->SetFogRange(start, end);
    std::array<float, 4> colour{0.0f, 0.0f, 0.0f, 0.0f};
    GetParamVec4("FogColor", colour);
    level->SetFogColor(PackFogColour(colour));
  }
  // Sent even when fog is off, so a definition without fog switches off what the level had; range
  // and colour are then left alone.
  if (level != nullptr) level->SetFogEnabled(fogEnabled);
  defaultRaceEvent = ResolvePath(*this, "DefaultRaceEvent");
  GetParamBool("EnableRoadReflection", enableRoadReflection);
  GetParamBool("EnableParaboloidReflection", enableParaboloidReflection);
  GetParamBool("EnableSliceRendering", enableSliceRendering);
  GetParamFloat("SliceRenderingDistance", sliceRenderingDistance);
}

bool LevelDef::RunGlobalScript() {
  kovo::String text;
  if (!GetParamString("GlobalScript", text, 0)) return false;
  LuaVM* vm = GetLevelVM();
  return vm != nullptr && vm->DoString(text.c_str());
}

void LevelDesignAI::Start() {
  GameEntity::Start();
  GetParamUInt("ChunkNumber", chunkNumber_);
  if (FindParam(kovo::String("InputDefRef")) != nullptr) inputDef_ = ResolvePath(*this, "InputDefRef");
  SetVisible(false);
}

void LevelDesignChunkValue::Start() {
  GameEntity::Start();
  GetParamUInt("type", type);
  GetParamVec2("IntensityRange", intensityRange);
  GetParamUInt("BackgroundType", backgroundType);
  SetVisible(false);
}

uint32_t LevelDesignChunkValue::ParseEventType(std::string_view name) { return ParseName(kEventTypes, name); }

uint32_t LevelDesignChunkValue::ParseDesignIntention(std::string_view name) {
  return ParseName(kDesignIntentions, name);
}

const char* LevelDesignChunkValue::GetIntentionLevelName(int32_t index) {
  // The index is signed, so both ends are checked before it reaches the table.
  if (index < 0 || index >= static_cast<int32_t>(std::size(kIntentionLevelNames))) return "no intention";
  return kIntentionLevelNames[index];
}

void RaceEventEntity::Init() {
  GameEntity::Init();
  // Declares the argument name of "OnStart"; the method OnStart passes exactly one value to match
  // it.
  scripts_ = MakeEntityScripts(this, {{kovo::String("OnStart"), kovo::String("_countdownEnabled")}});
  if (raceTrack_ == nullptr) raceTrack_ = ResolvePath(*this, "RaceTrack");
  if (FindParam(kovo::String("CarDefs")) == nullptr || FindParam(kovo::String("AiDefs")) == nullptr) return;
  // Cars and AIs pair up by index, and the longer list's tail is ignored: three cars with two AIs
  // give at most two entries.
  const uint32_t count = std::min(ElementCount(*this, "CarDefs"), ElementCount(*this, "AiDefs"));
  for (uint32_t i = 0; i < count; ++i) {
    orlet::DataEntity* car = ResolvePath(*this, "CarDefs", i);
    orlet::DataEntity* ai = ResolvePath(*this, "AiDefs", i);
    // A pair with either side unresolved is dropped, so positions in cars_ can be lower than those
    // in the record.
    if (car != nullptr && ai != nullptr) cars_.push_back({car, ai});
  }
}

void RaceEventEntity::Start() {
  GameEntity::Start();
  const uint32_t count = ElementCount(*this, "FilterBy");
  for (uint32_t i = 0; i < count; ++i) {
    orlet::Path path;
    if (!GetParamPath("FilterBy", path, i) || path.IsEmpty()) continue;
    // Empty paths are skipped, but a path that resolves to nothing still adds an entry, so the
    // filter list can hold null.
    filters_.push_back(ResolvePath(*this, "FilterBy", i));
  }
}

void RaceEventEntity::OnStart() {
  if (scripts_ == nullptr) return;
  bool countdown = true;
  if (DebugSettings::IsEnabled()) {
    const DebugFlags* flags = DebugSettings::GetFlags();
    if (flags != nullptr && !(*flags)[kDebugCountdown]) countdown = false;
  }
  ScriptArg arg;
  arg.kind = ScriptArg::kInteger;
  // Passed as a number, and Lua counts 0 as true, so a script has to compare the value, not just
  // test it.
  arg.integer = countdown ? 1 : 0;
  scripts_->StartWithArgs(kovo::String("OnStart"), {arg});
}

void RaceEventEntity::OnStartGameplay() {
  if (scripts_ != nullptr) scripts_->Start(kovo::String("OnStartGameplay"));
}

void RaceEventEntity::OnFinish() {
  if (scripts_ != nullptr) scripts_->Start(kovo::String("OnFinish"));
}

void RaceTrack::Init() {
  GameEntity::Init();
  scripts_ = MakeEntityScripts(this);
  if (const orlet::Param* param = FindParam(kovo::String("LevelDesignAI"))) {
    levelDesignAI.reserve(param->GetCount());
    for (uint32_t i = 0; i < param->GetCount(); ++i) levelDesignAI.push_back(param->GetEntity(i));
  }
  const uint32_t steps = ElementCount(*this, "SpeedIncrement");
  for (uint32_t i = 0; i < steps; ++i) {
    std::array<float, 2> step{0.0f, 0.0f};
    // Elements that do not read as a pair are left out, and the later steps move up.
    if (GetParamVec2("SpeedIncrement", step, i)) speedIncrements.emplace_back(step[0], step[1]);
  }
  if (FindParam(kovo::String("CheckpointEntity")) != nullptr) checkpointEntity = ResolvePath(*this, "CheckpointEntity");
  // A failed read puts the count back to 2, whatever the field held before.
  if (!GetParamUInt("NumChunks", numChunks)) numChunks = 2;
  GetParamBool("Test", test);
}

bool RaceTrack::ConfigureLevel() {
  return scripts_ != nullptr && scripts_->Start(kovo::String("ConfigureLevel"));
}

void RacePoint::Init() {
  GameEntity::Init();
  if (const orlet::Param* param = FindParam(kovo::String("NextPoints"))) {
    // Sized up front so that each name lands at its record index; an element that cannot be read
    // still takes up its slot.
    nextPoints.assign(param->GetCount(), kovo::String());
    for (uint32_t i = 0; i < param->GetCount(); ++i) GetParamString("NextPoints", nextPoints[i], i);
  }
  GetParamFloat("LeftWidth", leftWidth);
  GetParamFloat("RightWidth", rightWidth);
  GetParamString("Priority", priority);
  GetParamBool("CanSpawn", canSpawn);
}
