#pragma once

// The garage's host in the running game: its loading indicator, progress, dialogs and alerts go to
// the Flash overlay (the host keeps the dialogs' answers), its menu calls to the menu movies
// through element paths and the main menu movie's root, and its camera movie switches to the main
// menu state.

#include <memory>

#include "game/cars/garage.h"

class AlertFunctorList;

namespace kovo::states {

class MenuGarageHost : public kovo::cars::GarageHost {
 public:
  MenuGarageHost();
  ~MenuGarageHost() override;

  void InvokeMenu(const char* path, const char* method) override;
  // The main menu movie's root: the event dispatched on it, and both its switches (shown and
  // enabled); nothing while no main menu movie plays.
  void DispatchMenuEvent(const char* event) override;
  void SetMenuVisible(bool visible) override;
  void ShowLoading(const String& text) override;
  void HideLoading() override;
  void ShowProgress(int64_t done, int64_t total, const char* textId) override;
  void SetGarageMovieKey(int32_t key) override;
  void SetGarageMoviePlaying(bool playing) override;
  void SetUIFullScreenMode(bool on) override;
  void ShowNativeDialog(const String& message, const String& retry, const String& cancel, AlertFunctor* onRetry,
                        AlertFunctor* onCancel) override;
  void ShowNativeAlert(const String& message, const String& ok, AlertFunctor* onClose) override;
  // The paint the profile's inventory keeps for the car (empty: the definition's first).
  String GetCarVisualName(const String& carName) override;
  // The garage's standard answers: the text manager's texts, the device language's OK label, no
  // sounds of the garage's own, the wall clock and the entities' frame step, 160 dots per inch,
  // and the current level's camera, focused car and reflection set-up.
  String GetText(const char* id) override { return standard_.GetText(id); }
  String GetOkLabel() override { return standard_.GetOkLabel(); }
  int32_t PlaySound(const char* event) override { return standard_.PlaySound(event); }
  void StopSound(int32_t handle) override { standard_.StopSound(handle); }
  int64_t NowSeconds() override { return standard_.NowSeconds(); }
  uint32_t GetFrameMicros() override { return standard_.GetFrameMicros(); }
  float GetScreenDpi() override { return standard_.GetScreenDpi(); }
  kovo::math::Vec3 GetLevelCameraPosition() override { return standard_.GetLevelCameraPosition(); }
  void SetFocusedCar(RacerEntity* car) override { standard_.SetFocusedCar(car); }
  RacerEntity* GetFocusedCar() override { return standard_.GetFocusedCar(); }
  void PrepareLevel() override { standard_.PrepareLevel(); }

  size_t GetKeptAnswerCount() const;

 private:
  std::unique_ptr<AlertFunctorList> answers_;
  kovo::cars::StandardGarageHost standard_;
};

}  // namespace kovo::states
