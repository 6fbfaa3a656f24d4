#pragma once

// A piece of scenery the sequencer places beside the road: a group of entities and movies
// anchored on one reference object (an unbreakable obstacle, else a decoration), with a kind and
// a shape the sequencer matches. Moving, turning, showing and switching it carries the group;
// spawning replaces its breakable members by fresh copies, which hiding or disabling discards.
// The members, movies and references belong to the level; the copies to the background.

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "game/level/game_entity.h"

namespace orlet {
class Movie;
}  // namespace orlet

class ScriptComponent;

class BackgroundChunk : public GameEntity {
 public:
  KOVO_TYPE(BackgroundChunk, GameEntity)

  static constexpr int32_t kTypeCount = 23;

  explicit BackgroundChunk(const orlet::RecordClass* recordClass);
  ~BackgroundChunk() override;

  void Start() override;
  void SetEnabled(bool enabled) override;
  void SetVisible(bool visible) override;
  // Members whose animation is active stay where their animation puts them.
  void SetPosition(const kovo::math::Vec3& position) override;
  void SetRotation(const kovo::math::Quaternion& rotation) override;
  ScriptComponent* GetScriptComponent() override { return scripts_.get(); }

  // Readies the group: flare collisions filtered, breakable members replaced by copies, the
  // others enabled, shown and restarted; then "OnSpawn".
  void Spawn();
  // Every decoration member's model is loaded.
  bool AreModelsLoaded() const;
  // The reference's size: the obstacle's bounds, else the decoration model's box, else zero.
  kovo::math::Vec3 GetExtent() const;

  // "BGTYPE NOT FOUND" outside 0 ... 22.
  static const char* GetTypeName(int32_t index);
  // The index of the name (ASCII case ignored); false, index unchanged, when none matches.
  static bool FindType(std::string_view name, int32_t* index);

  uint32_t GetBackgroundType() const { return type_; }
  uint32_t GetChunkShape() const { return chunkShape_; }
  bool IsFar() const { return far_; }
  bool IsUsedInGame() const { return usedInGame_; }
  bool IsSpecial() const { return special_; }
  // The obstacle or decoration the group is anchored on, null without one.
  GameEntity* GetReference() const;
  bool HasReference() const { return GetReference() != nullptr; }
  const std::vector<orlet::Entity*>& GetMembers() const { return members_; }
  size_t GetSpawnedCopyCount() const { return spawned_.size(); }

 private:
  void DiscardCopies(bool hide);

  std::vector<orlet::Entity*> members_;
  std::vector<orlet::Movie*> movies_;
  std::vector<std::pair<orlet::Entity*, GameEntity*>> spawned_;
  std::unique_ptr<ScriptComponent> scripts_;
  GameEntity* decoReference_ = nullptr;
  GameEntity* unbreakableReference_ = nullptr;
  uint32_t type_ = 0;
  uint32_t chunkShape_ = 0;
  bool far_ = false;
  bool usedInGame_ = false;
  bool special_ = false;
};
