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

  size_t GetKeptAnswerCount() const;

 private:
  std::unique_ptr<AlertFunctorList> answers_;
};

}  // namespace kovo::states
