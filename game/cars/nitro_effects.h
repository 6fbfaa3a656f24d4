#pragma once

// The boost effects of the player's car on its nitro dummies and envelope.

#include <cstdint>

namespace kovo::scene {
class Model;
}

namespace kovo::cars {

class CarVisualEntity;
class NitroLadder;

class NitroEffects {
 public:
  NitroEffects(scene::Model* model, NitroLadder* ladder, CarVisualEntity* car)
      : model_(model), ladder_(ladder), car_(car) {}

  // Per update (the modes and their cross-fades).
  void Step(int32_t dtMs) { elapsedMs_ += dtMs; }
  // Per render (the flames and envelopes facing the camera).
  void Update() {}

  scene::Model* GetModel() const { return model_; }
  NitroLadder* GetLadder() const { return ladder_; }
  CarVisualEntity* GetCar() const { return car_; }

 private:
  scene::Model* model_;
  NitroLadder* ladder_;
  CarVisualEntity* car_;
  int64_t elapsedMs_ = 0;
};

}  // namespace kovo::cars
