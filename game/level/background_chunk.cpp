/*
 * Moves and switches a piece of track scenery as one: a reference entity, member entities and
 * movies. Start resolves them from the record's paths, takes over the reference's position and
 * registers the chunk with TrackChunkSequencer unless it is far or special. Later moves, turns and
 * switches are passed on to the parts, and Spawn brings the members to life, putting fresh copies
 * in place of breakables. The chunk owns those copies through spawned_ and deletes them when it is
 * hidden, disabled or destroyed; it never deletes the members themselves.
 */
#include "game/level/background_chunk.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "engine/scene/model.h"
#include "game/app/performance_settings.h"
#include "game/level/breakable.h"
#include "game/level/collision_entity.h"
#include "game/level/deco.h"
#include "game/level/game_level.h"
#include "game/level/level_settings.h"
#include "game/level/script_host.h"
#include "game/level/track_chunk_sequencer.h"
#include "game/level/unbreakable.h"
#include "libs/orlet/database.h"
#include "libs/orlet/movie.h"
#include "libs/orlet/param.h"
#include "libs/orlet/path.h"

using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

// A name's position is its type index, so "hills" is 3. Inserting a name in the middle would shift
// the index of those after it.
constexpr std::array<const char*, BackgroundChunk::kTypeCount> kTypeNames = {
    "beach",          "tunnel",          "highway",         "hills",         "forest",
    "t_beach-tunnel", "t_tunnel-beach",  "t_highway-tunnel", "t_tunnel-highway", "t_forest-tunnel",
    "t_tunnel-forest", "t_hills-tunnel", "t_tunnel-hills",  "nevada",        "financial",
    "cliff",          "3_to_4",          "4_to_3",          "beach_night",   "financial_night",
    "3_to_4_night",   "4_to_3_night",    "tunnel_7_lanes"};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts matter because tolower is undefined for negative values, which a plain char may
    // hold.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Matches anywhere in the name and in any case: "Sun_FLARE01" counts, while "flare" without the
// underscore does not.
bool ContainsFlare(const kovo::String& name) {
  std::string lower = name.ToStdString();
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("_flare") != std::string::npos;
}

// Gives null alike for no database, a missing parameter and an empty path, so callers need a
// single check. The index picks one path of a parameter that holds several.
orlet::DataEntity* Resolve(const orlet::DataEntity& record, const char* name, uint32_t index = 0) {
  orlet::Path path;
  orlet::Database* database = orlet::Database::GetInstance();
  if (database == nullptr || !record.GetParamPath(kovo::String(name), path, index) || path.IsEmpty()) return nullptr;
  return database->FindEntityByPath(path);
}

}  // namespace

BackgroundChunk::BackgroundChunk(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {}

BackgroundChunk::~BackgroundChunk() {
  // The copies are deleted without first leaving the level's list, because the destructor of an
  // auto-activated entity does that itself.
  for (auto& [member, copy] : spawned_) delete copy;
  spawned_.clear();
  TrackChunkSequencer::RemoveBackgroundChunk(this);
  if (TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive()) sequencer->ForgetBackground(this);
}

const char* BackgroundChunk::GetTypeName(int32_t index) {
  return index >= 0 && index < kTypeCount ? kTypeNames[static_cast<size_t>(index)] : "BGTYPE NOT FOUND";
}

// Writes the index only on a match, so the caller's value survives a failed search.
bool BackgroundChunk::FindType(std::string_view name, int32_t* index) {
  for (size_t i = 0; i < kTypeNames.size(); ++i) {
    if (EqualsIgnoringCase(name, kTypeNames[i])) {
      *index = static_cast<int32_t>(i);
      return true;
    }
  }
  return false;
}

// The unbreakable comes first; Start looks up the deco only when there is no unbreakable.
GameEntity* BackgroundChunk::GetReference() const {
  return unbreakableReference_ != nullptr ? unbreakableReference_ : decoReference_;
}

void BackgroundChunk::Start() {
  GameEntity::Start();
  unbreakableReference_ = kovo::TypeCast<GameEntity>(Resolve(*this, "UnbreakableRef"));
  if (unbreakableReference_ == nullptr) decoReference_ = kovo::TypeCast<GameEntity>(Resolve(*this, "DecoRef"));
  // Cleared first so that a second Start does not list the members twice.
  members_.clear();
  const bool lensFlares = GetLevelSettings().lensFlares;
  if (const orlet::Param* entities = FindParam(kovo::String("Entities"))) {
    for (uint32_t i = 0; i < entities->GetCount(); ++i) {
      orlet::Entity* member = kovo::TypeCast<orlet::Entity>(Resolve(*this, "Entities", i));
      // Skipped entries leave no gap, so a position in members_ may differ from the index in the
      // record.
      if (member == nullptr || (!lensFlares && ContainsFlare(member->GetName()))) continue;
      members_.push_back(member);
    }
  }
  movies_.clear();
  if (const orlet::Param* movies = FindParam(kovo::String("Movies"))) {
    orlet::Database* database = orlet::Database::GetInstance();
    for (uint32_t i = 0; i < movies->GetCount() && database != nullptr; ++i) {
      orlet::Path path;
      if (!GetParamPath(kovo::String("Movies"), path, i) || path.IsEmpty()) continue;
      if (orlet::Movie* movie = database->FindMovieByPath(path)) movies_.push_back(movie);
    }
  }
  GetParamUInt("type", type_);
  scripts_ = MakeEntityScripts(this);
  GetParamBool("isFar", far_);
  GetParamBool("UsedInGame", usedInGame_);
  GetParamBool("isSpecial", special_);
  GetParamUInt("ChunkShape", chunkShape_);
  // This is the chunk's own SetPosition, so it has to follow the gathering above: the members
  // shift by the distance from the record's position to the reference's, and the movies take the
  // new origin.
  if (GameEntity* reference = GetReference()) SetPosition(reference->GetPosition());
  SetEnabled(false);
  if (!far_ && !special_) TrackChunkSequencer::AddBackgroundChunk(this, usedInGame_);
}

void BackgroundChunk::SetPosition(const Vec3& position) {
  // Read before the base class overwrites it, since members move by the difference. A chunk going
  // from y = 0 to y = -100 takes a member at y = -10 to y = -110. Members being animated are left
  // alone.
  const Vec3 old = GetPosition();
  GameEntity::SetPosition(position);
  if (GameEntity* reference = GetReference()) reference->SetPosition(position);
  for (orlet::Entity* member : members_) {
    if (member->IsAnimationActive()) continue;
    member->SetPositionRotation(member->GetPosition() + (position - old), member->GetRotation());
  }
  for (orlet::Movie* movie : movies_) movie->SetOrigin(position, movie->GetOriginRotation());
}

void BackgroundChunk::SetRotation(const Quaternion& rotation) {
  const Quaternion old = GetRotation();
  GameEntity::SetRotation(rotation);
  // The turn that leads from the old rotation to the new one: old times delta gives the new
  // rotation. Members are turned by this difference and so keep their own rotation relative to the
  // chunk.
  const Quaternion delta = Quaternion::Multiply(Quaternion::Conjugate(old), rotation);
  if (GameEntity* reference = GetReference()) reference->SetRotation(rotation);
  const Vec3 centre = GetPosition();
  for (orlet::Entity* member : members_) {
    if (member->IsAnimationActive()) continue;
    // Members swing around the chunk's position, not around their own centres, so the layout stays
    // rigid.
    const Vec3 offset = Quaternion::Rotate(delta, member->GetPosition() - centre);
    member->SetPositionRotation(centre + offset, Quaternion::Multiply(member->GetRotation(), delta));
  }
  for (orlet::Movie* movie : movies_) movie->SetOrigin(movie->GetOriginPosition(), rotation);
}

// Each copy is switched off and taken off the level's list before it is deleted, so the level is
// not left holding a dead pointer. The flag only chooses between hiding and disabling.
void BackgroundChunk::DiscardCopies(bool hide) {
  for (auto& [member, copy] : spawned_) {
    if (hide) {
      copy->SetVisible(false);
    } else {
      copy->SetEnabled(false);
    }
    if (AutoActivatedEntity* activated = kovo::TypeCast<AutoActivatedEntity>(copy)) {
      if (GameLevel* level = GameLevel::GetCurrent()) level->RemoveAutoActivated(activated);
    }
    delete copy;
  }
  spawned_.clear();
}

void BackgroundChunk::SetVisible(bool visible) {
  if (HasFlag(FlagVisible) == visible) return;
  GameEntity::SetVisible(visible);
  if (decoReference_ != nullptr) decoReference_->SetVisible(visible);
  if (unbreakableReference_ != nullptr) {
    unbreakableReference_->SetVisible(visible);
    unbreakableReference_->SetRenderEnabled(visible);
  }
  if (!visible) DiscardCopies(true);
  // This also shows the breakable originals, so Spawn has to come after the chunk is shown. In the
  // other order an original would appear together with its copy.
  for (orlet::Entity* member : members_) member->SetVisible(visible);
}

void BackgroundChunk::SetEnabled(bool enabled) {
  // Nothing is passed on when the state is unchanged, so members switched separately are not
  // brought back into line by a repeated call.
  if (HasFlag(FlagEnabled) == enabled) return;
  GameEntity::SetEnabled(enabled);
  if (decoReference_ != nullptr) decoReference_->SetEnabled(enabled);
  if (unbreakableReference_ != nullptr) {
    unbreakableReference_->SetEnabled(enabled);
    unbreakableReference_->SetUpdateEnabled(enabled);
  }
  if (!enabled) DiscardCopies(false);
  for (orlet::Entity* member : members_) member->SetEnabled(enabled);
}

void BackgroundChunk::Spawn() {
  GameLevel* level = GameLevel::GetCurrent();
  for (orlet::Entity* member : members_) {
    GameEntity* entity = kovo::TypeCast<GameEntity>(member);
    const kovo::String kind = entity != nullptr ? entity->GetClassName() : kovo::String();
    // Collision members are not switched on here; those with a flare name only get their filter.
    if (kind == "Collision") {
      if (ContainsFlare(member->GetName())) {
        if (Collision* collision = kovo::TypeCast<Collision>(member)) collision->SetFlareFilter();
      }
    } else if (kind == "Breakable" && entity != nullptr) {
      // The copy takes the original's place in play while the original is switched off below and
      // stays as the pattern for the next spawn.
      auto* copy = new Breakable(entity->GetRecordClass());
      copy->SetTemplate(false);
      copy->CloneFrom(*entity);
      copy->SetRenderEnabled(true);
      copy->SetUpdateEnabled(true);
      copy->SetVisible(true);
      copy->SetEnabled(true);
      entity->SetRenderEnabled(false);
      entity->SetUpdateEnabled(false);
      entity->SetVisible(false);
      entity->SetEnabled(false);
      spawned_.emplace_back(member, copy);
      if (level != nullptr) level->AddAutoActivated(copy, false);
    } else if (entity != nullptr) {
      entity->SetEnabled(true);
      entity->SetVisible(true);
      entity->SetUpdateEnabled(true);
      if (kind == "deco") {
        Deco* deco = kovo::TypeCast<Deco>(entity);
        kovo::scene::Model* model = deco != nullptr ? deco->GetModel() : nullptr;
        kovo::scene::AnimationPlayer* player = model != nullptr && model->GetAnimation() != nullptr ? model->GetPlayer() : nullptr;
        if (player != nullptr) {
          // Rewinds to the first frame, so a chunk that is used again does not resume its
          // animation midway.
          player->playing = 1;
          player->SetFrame(player->startFrame);
        }
      }
    } else {
      member->SetEnabled(true);
      member->SetVisible(true);
    }
  }
  // Runs last, so the script finds the members already switched on and the copies in place.
  if (scripts_ != nullptr) scripts_->Start(kovo::String("OnSpawn"));
}

bool BackgroundChunk::AreModelsLoaded() const {
  // Only decos are waited for; a chunk without any counts as loaded.
  for (const orlet::Entity* member : members_) {
    const Deco* deco = kovo::TypeCast<Deco>(member);
    if (deco != nullptr && deco->GetModel() == nullptr) return false;
  }
  return true;
}

// The size comes from whichever reference is present, and is zero when there is neither.
Vec3 BackgroundChunk::GetExtent() const {
  if (const Unbreakable* solid = kovo::TypeCast<Unbreakable>(unbreakableReference_)) return solid->GetBoundsSize();
  if (const Deco* deco = kovo::TypeCast<Deco>(decoReference_)) return deco->GetModelExtent();
  return {};
}
