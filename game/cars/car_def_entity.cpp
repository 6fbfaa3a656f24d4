/*
 * Fills a car definition from its record in two steps and keeps the garage informed of it. Init
 * reads the plain values, hides the logo model and asks the shared services for the tier; Start
 * turns the path parameters into pointers to other records and then registers the car, and the
 * destructor unregisters it. The services pointer is file-wide and may be null, in which case the
 * tier and nitro fraction are 0 and no racer is updated. The tier is looked up only in ReadParams,
 * so services set after Init do not change it until the parameters are read again.
 */
#include "game/cars/car_def_entity.h"

#include "engine/stream/type_id.h"
#include "game/cars/car_services.h"
#include "game/cars/car_visual_def.h"
#include "game/app/camel_case_id.h"
#include "game/app/tier_names.h"
#include "libs/orlet/database.h"
#include "libs/orlet/param.h"

namespace kovo::cars {

namespace {
constexpr int32_t kNitroTankStatistic = 2;
constexpr int32_t kAllCategories = 3;

// Not owned: nothing here deletes it, and setting a new pointer simply replaces the old one.
CarServices* g_services = nullptr;

orlet::DataEntity* FindByPath(const orlet::Path* path) {
  orlet::Database* database = orlet::Database::GetInstance();
  // Either null gives a null result, so callers can pass on a path entry without checking it
  // first.
  if (path == nullptr || database == nullptr) return nullptr;
  return database->FindEntityByPath(*path);
}

orlet::DataEntity* ResolvePathParam(const orlet::DataEntity& record, const char* name) {
  orlet::Path path;
  if (!record.GetParamPath(name, path)) return nullptr;
  return FindByPath(&path);
}
}  // namespace

CarServices* GetCarServices() { return g_services; }
void SetCarServices(CarServices* services) { g_services = services; }

// The garage was handed the raw this pointer in Start, so it has to be taken back before the
// object goes away.
CarDefEntity::~CarDefEntity() { Garage::UnregisterCarDef(this); }

void CarDefEntity::Init() {
  CarRecordBase::Init();
  ReadParams(*this);
}

void CarDefEntity::ReadParams(const orlet::DataEntity& record) {
  // The converted id, not the raw text, is the key passed to the services for the tier and the
  // nitro tank, so the conversion must come before both lookups.
  if (record.GetParamString("CarName", carName)) carName = String(kovo::ToCamelCaseId(carName.View()));
  record.GetParamBool("BigCar", bigCar);
  record.GetParamString("EngineSound", engineSound);
  record.GetParamString("EngineSoundGarage", engineSoundGarage);
  record.GetParamString("Region", region);
  record.GetParamString("Country", country);
  record.GetParamString("Manufactorer", manufacturer);
  // The logo models of the garage level stay hidden until the garage shows them.
  if (auto* logo = TypeCast<orlet::Entity>(ResolvePathParam(record, "ManufactorerLogo"))) {
    // Only the logo's name is kept, so the definition holds no pointer to that entity.
    manufacturerLogo = logo->GetName();
    logo->SetVisible(false);
    logo->SetEnabled(false);
  }
  record.GetParamBool("Electric", electric);
  record.GetParamUInt("Year", year);
  record.GetParamBool("AvailableInGame", availableInGame);
  record.GetParamUInt("Life", life);
  record.GetParamFloat("LaneChangeMeters", laneChangeMeters);
  record.GetParamFloat("DriftingLaneChangeMeters", driftingLaneChangeMeters);
  record.GetParamFloat("PercentageDriftingSwipeMeters", percentageDriftingSwipeMeters);
  record.GetParamFloat("Speed", speed);
  record.GetParamFloat("FuelConsumption", fuelConsumption);
  record.GetParamFloat("AdditionalCameraDistance", additionalCameraDistance);
  record.GetParamFloat("AdditionalCameraHeight", additionalCameraHeight);
  // Emptied first so that a second read replaces the classes instead of adding to them.
  classes.clear();
  if (const orlet::Param* param = record.FindParam("Class")) {
    for (uint32_t i = 0; i < param->GetCount(); ++i) {
      if (const orlet::ValueName* value = param->GetValueNameAt(i)) classes.push_back(value->name);
    }
  }
  record.GetParamFloat("JumpDistance", jumpDistance);
  record.GetParamFloat("JumpHeigth", jumpHeight);
  record.GetParamFloat("TwisterDistance", twisterDistance);
  record.GetParamFloat("TwisterHeigth", twisterHeight);
  record.GetParamFloat("ThreeSixtyDistance", threeSixtyDistance);
  record.GetParamFloat("ThreeSixtyHeigth", threeSixtyHeight);
  record.GetParamFloat("BarrelRollDistance", barrelRollDistance);
  record.GetParamFloat("BarrelRollHeigth", barrelRollHeight);
  record.GetParamFloat("FlipDistance", flipDistance);
  record.GetParamFloat("FlipHeigth", flipHeight);
  record.GetParamFloat("WrongJumpDistance", wrongJumpDistance);
  record.GetParamFloat("WrongJumpHeigth", wrongJumpHeight);
  record.GetParamFloat("SkartJumpDistance", skartJumpDistance);
  record.GetParamFloat("SkartJumpHeigth", skartJumpHeight);
  record.GetParamFloat("SkartJumpRotationOffset_X", skartJumpRotationOffset.x);
  record.GetParamFloat("SkartJumpRotationOffset_Y", skartJumpRotationOffset.y);
  record.GetParamFloat("SkartJumpRotationOffset_Z", skartJumpRotationOffset.z);
  // Reset before the lookup, so a car without a configured tier ends at 0 and not at the tier of
  // an earlier read.
  tier = 0;
  std::string tierText;
  if (g_services != nullptr && g_services->GetConfiguredTier(carName, tierText)) {
    tier = kovo::GetTierIndexFromName(tierText);
  }
}

void CarDefEntity::Start() {
  CarRecordBase::Start();
  ResolveLinks(*this);
  // Registration comes last, so the garage receives a definition whose links are already resolved.
  Garage::RegisterCarDef(this);
}

void CarDefEntity::ResolveLinks(const orlet::DataEntity& record) {
  visualDefs.clear();
  if (const orlet::Param* param = record.FindParam("CarVisualDefs")) {
    for (uint32_t i = 0; i < param->GetCount(); ++i) {
      // Entries that do not resolve to a CarVisualDef are dropped, so the list holds no null and
      // FindVisualDef can dereference freely. Indices may therefore differ from the parameter's:
      // with three paths and a bad second one, the third lands at index 1.
      if (auto* visual = TypeCast<CarVisualDef>(FindByPath(param->GetPathAt(i)))) visualDefs.push_back(visual);
    }
  }
  // A path to a record of another class is not a definition.
  chassisDef = TypeCast<CarChassisDef>(ResolvePathParam(record, "CarChassisDef"));
  physicsDef = TypeCast<CarPhysicsDef>(ResolvePathParam(record, "CarPhysicsDef"));
}

CarVisualDef* CarDefEntity::FindVisualDef(const String& name) const {
  for (CarVisualDef* visual : visualDefs) {
    if (visual->GetName() == name) return visual;
  }
  return nullptr;
}

float CarDefEntity::GetNitroTankFraction() const {
  if (g_services == nullptr) return 0.0f;
  // The statistic is scaled from percent to a fraction, for example 60 becomes 0.6.
  return g_services->ComputeCarStat(carName, kNitroTankStatistic, 0, kAllCategories) * 0.01f;
}

void CarDefEntity::OnParamChanged(const String& name) {
  const bool spans = name == "LaneChangeMeters" || name == "DriftingLaneChangeMeters" ||
                     name == "PercentageDriftingSwipeMeters";
  const bool cruise = name == "Speed";
  if (spans) {
    // The conditional yields a reference to the matching field, so the new value is written
    // straight into it.
    GetParamFloat(name, name == "LaneChangeMeters"           ? laneChangeMeters
                        : name == "DriftingLaneChangeMeters" ? driftingLaneChangeMeters
                                                             : percentageDriftingSwipeMeters);
  } else if (cruise) {
    GetParamFloat(name, speed);
  } else if (name == "Life") {
    GetParamUInt(name, life);
  } else if (name == "AdditionalCameraDistance") {
    GetParamFloat(name, additionalCameraDistance);
  } else if (name == "AdditionalCameraHeight") {
    GetParamFloat(name, additionalCameraHeight);
  }
  // Life and the camera values stop here: they are updated in the definition but not pushed to any
  // racer.
  if ((!spans && !cruise) || g_services == nullptr) return;
  // Only the cars that drive this definition take its new values.
  for (uint32_t i = 0; i < g_services->GetRacerCount(); ++i) {
    CarTuningTarget* car = g_services->GetRacerCar(i);
    if (car == nullptr || car->GetCarDefinition() != this) continue;
    // The setter takes the three spans together, so the two unchanged ones are sent again with the
    // new one.
    if (spans) car->SetLaneChangeSpans(laneChangeMeters, driftingLaneChangeMeters, percentageDriftingSwipeMeters);
    // From km/h to metres per second: 180 becomes 50.
    if (cruise) car->SetCruiseSpeed(speed / 3.6f);
  }
}

}  // namespace kovo::cars
