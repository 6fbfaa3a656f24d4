#include "game/level/collectible.h"

#include <json/json.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "game/level/game_level.h"
#include "game/level/race_links.h"
#include "game/level/racer_entity.h"
#include "game/level/track_chunk_sequencer.h"
#include "libs/orlet/database.h"
#include "libs/orlet/path.h"

void CollectibleDef::Init() {
  GameEntity::Init();
  GetParamString("Model", model_);
  GetParamBool("UseMultiMaterials", useMultiMaterials_);
  GetParamInt("Type", kind_);
  GetParamUInt("Shape", shape_);
  GetParamFloat("CollectionSize", collectionSize_);
  GetParamString("CollectParticle", collectParticle_);
  GetParamString("CollectParticleAttachNode", attachNode_);
  GetParamString("PickupSound", pickupSound_);
  GetParamBool("HasConstatParticle", hasConstantParticle_);
  if (hasConstantParticle_) GetParamString("ConstantParticle", constantParticle_);
  GetParamBool("PSFollowLane", followLane_);
}

void CollectibleDef::OnParamChanged(const kovo::String& name) {
  if (name == kovo::String("CollectParticle")) GetParamString("CollectParticle", collectParticle_);
}

Collectible::~Collectible() { Collectible::ClearHeld(); }

void Collectible::Start() {
  TriggerBase::Start();
  if (definition_ != nullptr) return;
  orlet::Path path;
  orlet::Database* database = orlet::Database::GetInstance();
  if (database != nullptr && GetParamPath("Def", path) && !path.IsEmpty()) {
    definition_ = dynamic_cast<CollectibleDef*>(database->FindEntityByPath(path));
  }
}

void Collectible::SetHeld() {
  if (IsHeld() || definition_ == nullptr) return;
  GameEntity::SetHeld();
  const int32_t kind = definition_->GetKind();
  if (kind == CollectibleDef::kFuelHook || kind == CollectibleDef::kSpeedTrap) {
    CreateVolume(kShapeBox, {1.0f, 1.0f, 1.0f});
  } else {
    const float size = definition_->GetCollectionSize();
    CreateVolume(definition_->GetShape(), {size, size, size});
  }
  SetClientMask(kClientPlayer | kClientRacers);
  SetUpdateEnabled(true);
  SetRenderEnabled(true);
}

void Collectible::ClearHeld() {
  if (!IsHeld()) return;
  GameEntity::ClearHeld();
  SetEnabled(false);
}

bool Collectible::IsDrawn() const {
  return !collected_ || (definition_ != nullptr && definition_->GetKind() == CollectibleDef::kSpeedTrap);
}

void Collectible::Render() {
  if (IsDrawn()) ++renderCount_;
}

namespace {
constexpr std::string_view kIncomes = "stuntsIncomes";
}  // namespace

double Collectible::ReadIncome(const char* item, const char* currency) {
  RaceManagerLink* race = RaceManagerLink::Get();
  const Json::Value* root = race != nullptr ? race->GetOnlineConfigRoot() : nullptr;
  if (root == nullptr || !root->isObject()) return 0.0;
  const Json::Value* incomes = root->find(kIncomes.data(), kIncomes.data() + kIncomes.size());
  if (incomes == nullptr || !incomes->isObject()) return 0.0;
  const std::string itemKey(item);
  const Json::Value* entry = incomes->find(itemKey.data(), itemKey.data() + itemKey.size());
  if (entry == nullptr || !entry->isObject()) return 0.0;
  const std::string currencyKey(currency);
  const Json::Value* value = entry->find(currencyKey.data(), currencyKey.data() + currencyKey.size());
  return value != nullptr && value->isNumeric() ? value->asDouble() : 0.0;
}

void Collectible::OnEnter(GameEntity* partner) {
  RaceManagerLink* race = RaceManagerLink::Get();
  if (race == nullptr || definition_ == nullptr || collected_) return;
  RacerEntity* car = kovo::TypeCast<RacerEntity>(partner);
  if (car == nullptr || car != race->GetPlayerRacer() || race->IsNitroLadderWaiting(car)) return;
  collected_ = true;
  race->MarkCollectibleUsed(templateName_);
  // The volume leaves the world: nothing more is collected here.
  TriggerBase::SetEnabled(false);
  ApplyEffect(car);
  GameLevel* level = GameLevel::GetCurrent();
  EntitySoundLink* sounds = EntitySoundLink::Get();
  if (level != nullptr && level->GetFocusedCar() == car && sounds != nullptr &&
      !definition_->GetPickupSound().IsEmpty()) {
    sounds->Play(definition_->GetPickupSound(), GetPosition(), 0);
  }
}

void Collectible::ApplyEffect(RacerEntity* car) {
  TrackMissionLink* mission = TrackMissionLink::Get();
  switch (definition_->GetKind()) {
    case CollectibleDef::kCoins:
      if (mission != nullptr) mission->AddCoins(ReadIncome("coinSmall", "softCurrency"));
      break;
    case CollectibleDef::kNitro:
      car->CollectNitroPickup();
      break;
    case CollectibleDef::kWrench:
      car->CollectWrenchPickup();
      break;
    case CollectibleDef::kPulse:
      car->CollectPulsePickup();
      break;
    case CollectibleDef::kRage:
      car->CollectRagePickup();
      break;
    case CollectibleDef::kFuel:
      car->AddFuelPickup();
      break;
    case CollectibleDef::kFuelHook:
      car->OnSpecialPickup();
      break;
    case CollectibleDef::kGold:
      if (mission != nullptr) mission->AddCash(ReadIncome("gold", "hardCurrency"));
      break;
    case CollectibleDef::kCounted:
      car->CountPickup(mission != nullptr ? mission->GetCountedPickupKind() : 0);
      break;
    case CollectibleDef::kSpeedLoss:
      car->ApplyHitSpeedLoss();
      break;
    case CollectibleDef::kBigNitro:
      car->CollectBigNitroPickup();
      break;
    case CollectibleDef::kSmallNitro:
      car->CollectSmallNitroPickup();
      break;
    case CollectibleDef::kPoints:
      if (mission != nullptr) mission->AddPoints(definition_->GetCollectionSize());
      break;
    case CollectibleDef::kSpeedTrap:
      if (mission != nullptr && mission->CheckSpeedTrap(car)) {
        if (RaceManagerLink* race = RaceManagerLink::Get()) {
          race->FlashSpeedTrap(static_cast<uint32_t>(std::max(0.0f, TrackChunkSequencer::GetTuning("SpeedTrapFlashDuration", 0.0f))));
        }
      }
      break;
    default:
      break;
  }
}
