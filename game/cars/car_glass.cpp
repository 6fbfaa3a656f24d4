/*
 * Init looks the two nodes up once and SetBroken then only flips their visibility, so SetBroken
 * shows or hides nothing until Init has found a pair.
 */
#include "game/cars/car_glass.h"

#include "engine/scene/model.h"
#include "game/cars/car_visual_entity.h"

namespace kovo::cars {

void CarGlass::Init() {
  pairs_.clear();
  if (model_ == nullptr) return;
  scene::Node* intact = model_->FindNode(String("glasses"));
  if (intact == nullptr) return;
  scene::Node* broken = model_->FindNode(String("glasses_broken"));
  pairs_.emplace_back(intact, broken);
  if (broken != nullptr) CarVisualEntity::SetNodeShown(model_, broken, false);
}

void CarGlass::SetBroken(bool broken) {
  // Stored even without a pair, so IsBroken still reports the last state set.
  broken_ = broken;
  for (const auto& [intact, shattered] : pairs_) {
    CarVisualEntity::SetNodeShown(model_, intact, !broken);
    if (shattered != nullptr) CarVisualEntity::SetNodeShown(model_, shattered, broken);
  }
}

}  // namespace kovo::cars
