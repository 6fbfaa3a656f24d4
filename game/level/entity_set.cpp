/*
 * Handles a group of entities as one, taking its members from a record parameter or from clones it
 * builds. Both routes add to the same member list, and a later change of position shifts and
 * restarts what that list holds. Clones are held twice: an owning list decides their lifetime,
 * while the member list and the level get raw pointers.
 */
#include "game/level/entity_set.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "game/level/breakable.h"
#include "game/level/game_level.h"
#include "libs/orlet/database.h"
#include "libs/orlet/param.h"

namespace {

// Numbers the sets and their cloned members, so that no two clones of a run share a name.
uint32_t g_setCounter = 0;

}  // namespace

EntitySet::~EntitySet() {
  GameLevel* level = GameLevel::GetCurrent();
  for (std::unique_ptr<Breakable>& member : owned_) {
    // The level was given a raw pointer to the clone, so it must drop it before clear() destroys
    // the clone.
    if (level != nullptr) level->ForgetAutoActivated(member.get());
  }
  owned_.clear();
}

void EntitySet::Start() {
  const orlet::Param* param = FindParam(kovo::String("entities"));
  if (param != nullptr) {
    orlet::Database* database = orlet::Database::GetInstance();
    for (uint32_t i = 0; i < param->GetCount(); ++i) {
      orlet::DataEntity* entry = param->GetEntity(i);
      orlet::Path path;
      if (entry == nullptr && GetParamPath("entities", path, i) && !path.IsEmpty() && database != nullptr) {
        entry = database->FindEntityByPath(path);
      }
      GameEntity* member = kovo::TypeCast<GameEntity>(entry);
      if (member == nullptr) continue;
      member->SetEnabled(false);
      member->SetVisible(false);
      // A second Start (a restarted level) keeps each member once, so a move moves it once.
      if (std::find(members_.begin(), members_.end(), member) == members_.end()) members_.push_back(member);
    }
  }
  SetEnabled(false);
}

void EntitySet::SetPosition(const kovo::math::Vec3& position) {
  const kovo::math::Vec3 old = GetPosition();
  GameEntity::SetPosition(position);
  // The offset keeps the group's layout: a set going from (0,0,0) to (10,0,0) takes a member at
  // (3,1,0) to (13,1,0).
  const kovo::math::Vec3 offset = GetPosition() - old;
  for (GameEntity* member : members_) {
    member->SetPosition(member->GetPosition() + offset);
    member->Start();
    member->SetRenderEnabled(true);
  }
}

void EntitySet::CloneFrom(const std::vector<GameEntity*>& list) {
  char name[256];
  // With the counter at 7 the set becomes "EntitySet_7" and its first two clones "EntitySet_7_8"
  // and "EntitySet_7_9".
  std::snprintf(name, sizeof(name), "EntitySet_%u", g_setCounter++);
  SetName(kovo::String(name));
  GameLevel* level = GameLevel::GetCurrent();
  for (GameEntity* source : list) {
    if (source == nullptr) continue;
    auto copy = std::make_unique<Breakable>(source->GetRecordClass());
    copy->SetTemplate(false);
    copy->CloneFrom(*source);
    std::snprintf(name, sizeof(name), "%s_%u", GetName().c_str(), g_setCounter++);
    copy->SetName(kovo::String(name));
    // The raw pointer is taken before std::move below leaves copy empty.
    members_.push_back(copy.get());
    if (level != nullptr) level->AddAutoActivated(copy.get(), false);
    owned_.push_back(std::move(copy));
  }
}
