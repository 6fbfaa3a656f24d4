/*
 * Copies the parameters of small chunk and race records into members and holds the global links
 * through which track code reaches the race, the traffic and the missions. Entities named by path
 * are looked up in the database during Start or Init, and one that does not resolve ends as null
 * or is left out. A passing partner goes from Checkpoint::OnEnter to the race manager link, while
 * CarFilter::Init fills the one member its kind selects. The links are plain pointers that are
 * null until set and own nothing.
 */
#include "game/level/chunk_logic.h"

#include <algorithm>
#include <climits>

#include "game/level/race_links.h"
#include "libs/orlet/database.h"
#include "libs/orlet/param.h"
#include "libs/orlet/path.h"

namespace {

RaceManagerLink* g_raceLink = nullptr;

// The entity an element of a path-list parameter names; null for an empty or unresolved path.
orlet::DataEntity* ResolvePathElement(const orlet::DataEntity& record, const kovo::String& name, uint32_t index) {
  orlet::Path path;
  if (!record.GetParamPath(name, path, index) || path.IsEmpty()) return nullptr;
  orlet::Database* database = orlet::Database::GetInstance();
  return database != nullptr ? database->FindEntityByPath(path) : nullptr;
}

uint32_t ElementCount(const orlet::DataEntity& record, const kovo::String& name) {
  const orlet::Param* param = record.FindParam(name);
  return param != nullptr ? param->GetCount() : 0;
}

// Elements that cannot be read are left out, so positions in out need not match those in the
// parameter.
void ReadNames(const orlet::DataEntity& record, const kovo::String& name, std::vector<kovo::String>& out) {
  const uint32_t count = ElementCount(record, name);
  for (uint32_t i = 0; i < count; ++i) {
    kovo::String text;
    if (record.GetParamString(name, text, i)) out.push_back(text);
  }
}

// The order must follow CarFilter::Kind, because KindOf returns the index: "CarDef" is 4, kCarDef.
// Init also uses these spellings as parameter names, so changing one cuts off the data written
// with it.
constexpr const char* kFilterKindNames[] = {"Region", "Country", "Model", "Manufactorer",
                                            "CarDef", "Class",   "Electric", "Year"};

}  // namespace

RaceManagerLink* RaceManagerLink::Get() { return g_raceLink; }
void RaceManagerLink::Set(RaceManagerLink* link) { g_raceLink = link; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds A to Z only, whatever the locale; other bytes must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void ChunkEntity::Start() {
  GameEntity::Start();
  entity_ = ResolvePathElement(*this, kovo::String("Entity"), 0);
  GetParamFloat("Random", random_);
  random_ = std::clamp(random_, 0.0f, 100.0f);
  const kovo::String sons("Sons");
  const uint32_t count = ElementCount(*this, sons);
  for (uint32_t i = 0; i < count; ++i) {
    orlet::Path path;
    if (!GetParamPath(sons, path, i) || path.IsEmpty()) continue;
    // An unresolved son is kept as null while an empty path was skipped: one good, one empty and
    // one missing path give two sons, the second null.
    sons_.push_back(ResolvePathElement(*this, sons, i));
  }
  // Comes after entity_ is resolved, so that the override hides the named entity together with the
  // placeholder.
  SetVisible(false);
}

void ChunkEntity::SetEnabled(bool enabled) {
  GameEntity::SetEnabled(enabled);
  if (entity_ != nullptr) entity_->SetEnabled(enabled);
}

void ChunkEntity::SetVisible(bool visible) {
  GameEntity::SetVisible(visible);
  if (entity_ != nullptr) entity_->SetVisible(visible);
}

void ChunkCarEntity::Start() {
  GameEntity::Start();
  car_ = ResolvePathElement(*this, kovo::String("Car"), 0);
  GetParamFloat("Random", random_);
  // Hides the placeholder alone; this class passes no visibility on to car_.
  SetVisible(false);
}

void ChunkLaneLogicSegment::Start() {
  GameEntity::Start();
  GetParamFloat("Begin", begin);
  GetParamFloat("End", end);
  GetParamBool("LaneActive", laneActive);
  GetParamBool("CanSwitchToLeft", canSwitchToLeft);
  GetParamBool("CanSwitchToRight", canSwitchToRight);
  GetParamBool("AvailableForPlayer", availableForPlayer);
  SetVisible(false);
}

void Checkpoint::Init() {
  TriggerBase::Init();
  SetClientMask(kClientPlayer | kClientRacers);
}

void Checkpoint::OnEnter(GameEntity* partner) {
  RaceManagerLink* link = RaceManagerLink::Get();
  if (link == nullptr) return;
  // A null partner is still reported, with a null racer, so OnCheckpoint has to accept one.
  link->OnCheckpoint(this, partner != nullptr ? link->AsRacer(partner) : nullptr);
}

int32_t CarFilter::KindOf(std::string_view name) {
  for (int32_t kind = 0; kind < static_cast<int32_t>(std::size(kFilterKindNames)); ++kind) {
    if (SameNameIgnoringCase(name, kFilterKindNames[kind])) return kind;
  }
  return -1;
}

int32_t CarFilter::ParseYear(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  // The magnitude of INT_MIN is one more than INT_MAX, hence the two limits and the 64-bit value.
  const int64_t limit = negative ? -int64_t{INT_MIN} : int64_t{INT_MAX};
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Clamped at each digit, so value * 10 never leaves 64 bits: "99999999999" gives 2147483647.
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), limit);
  }
  return static_cast<int32_t>(negative ? -value : value);
}

void CarFilter::Init() {
  GameEntity::Init();
  kovo::String filterBy;
  if (!GetParamString("FilterBy", filterBy)) return;
  const int32_t found = KindOf(std::string_view(filterBy.c_str(), filterBy.Length()));
  // A missing or unknown name leaves kind at kRegion with the lists empty.
  if (found < 0) return;
  kind = found;
  // The table's spelling names the parameter, so "class" in FilterBy still reads "Class".
  const kovo::String name(kFilterKindNames[found]);
  switch (found) {
    case kRegion: ReadNames(*this, name, regions); break;
    case kCountry: ReadNames(*this, name, countries); break;
    case kModel: ReadNames(*this, name, models); break;
    case kManufacturer: ReadNames(*this, name, manufacturers); break;
    case kClass: ReadNames(*this, name, classes); break;
    case kElectric: GetParamBool(name, electric); break;
    case kCarDef: {
      const uint32_t count = ElementCount(*this, name);
      for (uint32_t i = 0; i < count; ++i) {
        // Cars are kept by name, and one that does not resolve is dropped.
        if (orlet::DataEntity* car = ResolvePathElement(*this, name, i)) carDefs.push_back(car->GetName());
      }
      break;
    }
    case kYear: {
      std::vector<kovo::String> texts;
      ReadNames(*this, name, texts);
      for (const kovo::String& text : texts) {
        // Text such as "abc" adds the year 0.
        years.push_back(static_cast<uint32_t>(ParseYear(std::string_view(text.c_str(), text.Length()))));
      }
      break;
    }
    default: break;
  }
}

namespace {
// While this is null, TrackChunk::SpawnTraffic creates no cars.
TrafficLink* g_trafficLink = nullptr;
TrackMissionLink* g_missionLink = nullptr;
}  // namespace

TrafficLink* TrafficLink::Get() { return g_trafficLink; }
void TrafficLink::Set(TrafficLink* link) { g_trafficLink = link; }
TrackMissionLink* TrackMissionLink::Get() { return g_missionLink; }
void TrackMissionLink::Set(TrackMissionLink* link) { g_missionLink = link; }
