/*
 * Shows scenery groups while a zone that wants them is occupied. Start links a zone to its row in
 * a multilayer and hides all groups there; entering and leaving then go through SetWanted to the
 * shared zone map. The map counts requests per group, so overlapping zones do not hide each
 * other's scenery.
 */
#include "game/level/visibility_zone.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "libs/orlet/database.h"
#include "libs/orlet/folder.h"

namespace {
VisibilityZoneMap* g_zoneMap = nullptr;
}  // namespace

VisibilityZoneMap::VisibilityZoneMap() { g_zoneMap = this; }

VisibilityZoneMap::~VisibilityZoneMap() {
  // A newer map may have taken the place already, and destroying the older one must not clear it.
  if (g_zoneMap == this) g_zoneMap = nullptr;
}

VisibilityZoneMap* VisibilityZoneMap::GetInstance() { return g_zoneMap; }

void VisibilityZoneMap::SetLayerWanted(orlet::Entity* layer, bool wanted) {
  if (layer == nullptr) return;
  int32_t& count = counts_[layer];
  if (wanted) {
    // With two overlapping zones the count runs 0, 1, 2, 1, 0: the group is shown at the first
    // step and hidden only at the last.
    if (count == 0) layer->SetVisible(true);
    ++count;
    return;
  }
  if (count <= 0) return;
  --count;
  if (count == 0) layer->SetVisible(false);
}

int32_t VisibilityZoneMap::GetCount(const orlet::Entity* layer) const {
  const auto found = counts_.find(layer);
  return found != counts_.end() ? found->second : 0;
}

void VisibilityZone::Init() {
  TriggerBase::Init();
  SetClientMask(kClientPlayer | kClientCameras);
}

void VisibilityZone::Start() {
  TriggerBase::Start();
  multilayer_ = nullptr;
  row_ = -1;
  orlet::Database* database = orlet::Database::GetInstance();
  if (database == nullptr) return;
  std::vector<std::pair<orlet::Multilayer*, int32_t>> found;
  for (uint32_t i = 0; i < database->GetMultilayerCount(); ++i) {
    orlet::Multilayer* multilayer = database->GetMultilayerAt(i);
    const int32_t row = multilayer != nullptr ? multilayer->FindLayerById(GetId()) : -1;
    if (row >= 0) found.emplace_back(multilayer, row);
  }
  // With no row, or rows in several multilayers, multilayer_ stays null and SetWanted does
  // nothing.
  if (found.size() != 1) {
    if (found.size() > 1) {
      std::string text = "The VisibilityZone \"" + GetName().ToStdString() + "\" is used in several MultiLayers:";
      for (const auto& [multilayer, row] : found) text += " \"" + multilayer->GetName().ToStdString() + "\" ;";
      kovo::log::Print("%s\n", text.c_str());
    }
    return;
  }
  multilayer_ = found[0].first;
  row_ = found[0].second;
  for (uint32_t i = 0; i < multilayer_->GetEntryCount(); ++i) {
    if (orlet::Entity* group = multilayer_->GetEntry(i)) group->SetVisible(false);
  }
}

void VisibilityZone::SetWanted(bool wanted) {
  VisibilityZoneMap* map = VisibilityZoneMap::GetInstance();
  if (multilayer_ == nullptr || map == nullptr) return;
  for (uint32_t i = 0; i < multilayer_->GetEntryCount(); ++i) {
    // The zone's row selects which entries of the multilayer it wants; the other groups keep their
    // counts.
    if (multilayer_->GetLayerValue(static_cast<uint32_t>(row_), i)) map->SetLayerWanted(multilayer_->GetEntry(i), wanted);
  }
}

void VisibilityZone::OnEnter(GameEntity* partner) {
  (void)partner;
  SetWanted(true);
}

void VisibilityZone::OnExit(GameEntity* partner) {
  (void)partner;
  SetWanted(false);
}
