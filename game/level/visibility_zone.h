#pragma once

// Trigger volumes that show groups of scenery while the player's car or a camera is inside. The
// groups each zone wants are rows of a multilayer of the database; because zones overlap, the
// level's zone map counts per group the occupied zones that want it.

#include <cstdint>
#include <unordered_map>

#include "game/level/trigger_base.h"

namespace orlet {
class Multilayer;
}  // namespace orlet

// The level's count of occupied zones per scenery group; one exists at a time.
class VisibilityZoneMap {
 public:
  VisibilityZoneMap();
  ~VisibilityZoneMap();
  VisibilityZoneMap(const VisibilityZoneMap&) = delete;
  VisibilityZoneMap& operator=(const VisibilityZoneMap&) = delete;

  // The map of the level, or null.
  static VisibilityZoneMap* GetInstance();

  // One more (or one fewer) occupied zone wants layer: shown from the first, hidden after the
  // last; an off without an on is ignored.
  void SetLayerWanted(orlet::Entity* layer, bool wanted);
  int32_t GetCount(const orlet::Entity* layer) const;

 private:
  std::unordered_map<const orlet::Entity*, int32_t> counts_;
};

class VisibilityZone : public TriggerBase {
 public:
  KOVO_TYPE(VisibilityZone, TriggerBase)

  explicit VisibilityZone(const orlet::RecordClass* recordClass) : TriggerBase(recordClass) {}

  void Init() override;
  // Finds the zone's row in exactly one multilayer and hides the groups of that multilayer.
  void Start() override;
  void OnEnter(GameEntity* partner) override;
  void OnExit(GameEntity* partner) override;
  kovo::String GetClassName() const override { return kovo::String("triggerBase"); }

  orlet::Multilayer* GetMultilayer() const { return multilayer_; }
  int32_t GetRow() const { return row_; }

 private:
  void SetWanted(bool wanted);

  orlet::Multilayer* multilayer_ = nullptr;
  int32_t row_ = -1;
};
