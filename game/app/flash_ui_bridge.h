#pragma once

// The Flash overlay as the game states call it: the loading screen, the busy indicator and its
// progress, push notifications and the game's dialogs. The game installs the bridge that owns the
// overlay's movies (game/states); a process without one (tools, and tests of the layers below the
// states) has NativeUIBridge, which shows the dialogs as the platform's alerts.

#include <cstdint>
#include <functional>
#include <string>

#include "game/app/alert_functor.h"

struct InputActionEvent;

class FlashUIBridge {
 public:
  FlashUIBridge() = default;
  FlashUIBridge(const FlashUIBridge&) = delete;
  FlashUIBridge& operator=(const FlashUIBridge&) = delete;
  virtual ~FlashUIBridge() = default;

  // The bridge the states use; never null (the process's NativeUIBridge until another is
  // installed).
  static FlashUIBridge& Get();
  // Null restores the NativeUIBridge; the caller keeps ownership.
  static void Set(FlashUIBridge* bridge);
  // Whether a bridge other than the NativeUIBridge is installed (the overlay exists).
  static bool IsInstalled();

  // The overlay's movies: made once, and released.
  virtual void LoadMovies() = 0;
  virtual void UnloadMovies() = 0;
  // Draws the overlay over the states.
  virtual void Render() = 0;
  // The overlay sees input before the states; true when it took the event.
  virtual bool OnInputEvent(const InputActionEvent& event) = 0;
  // Called at the end of every state update of the Game.
  virtual bool AfterStatesUpdate(uint32_t elapsedMs) = 0;

  virtual void OnEnterLoading() = 0;
  virtual void ShowLoadingScreen() = 0;
  virtual void HideLoadingScreen() = 0;
  // The frame loop steps once per frame while the loading screen is up.
  virtual bool IsLoadingScreenShown() const = 0;
  // The hint line under the progress.
  virtual void SetLoadingText(const std::string& text) = 0;
  // 0 to 1.
  virtual void SetPercentage(float percentage) = 0;
  // The busy indicator with a message, its progress (done of total) and hiding it. The yielding
  // form lets the processor go once first.
  virtual void ShowLoading(const std::string& message) = 0;
  virtual void UpdateLoading(uint64_t done, uint64_t total, const std::string& textId) = 0;
  virtual void UpdateLoadingNoYield(uint64_t done, uint64_t total, const std::string& textId) = 0;
  virtual void HideLoadingMessage() = 0;
  // A notification of the Flash UI: its three texts in order (title, text, icon or kind).
  virtual void PushNotification(const char* first, const char* second, const char* third) = 0;
  // An alert with one button; button (may be empty) runs when it is pressed.
  virtual void ShowAlert(const std::string& title, const std::string& text, const std::string& buttonText,
                         std::function<void()> button) = 0;
  // Dialogs with one, two or three buttons; each functor (may be null, not owned) runs when its
  // button is pressed.
  virtual void ShowAlert(const std::string& message, const std::string& button, AlertFunctor* functor) = 0;
  virtual void ShowDialog(const std::string& message, const std::string& button1, const std::string& button2,
                          AlertFunctor* functor1, AlertFunctor* functor2) = 0;
  virtual void Show3OptionDialog(const std::string& message, const std::string& button1, const std::string& button2,
                                 const std::string& button3, AlertFunctor* functor1, AlertFunctor* functor2,
                                 AlertFunctor* functor3) = 0;
  // The purchase-limit dialog with the language's OK text.
  virtual void ShowPurchaseLimit(const std::string& message, int value) = 0;
};

// The bridge of a process without the overlay's movies: logs the texts and percentages, keeps the
// loading screen's flag and shows dialogs as the platform's alerts, whose buttons run their
// functors.
class NativeUIBridge : public FlashUIBridge {
 public:
  void LoadMovies() override {}
  void UnloadMovies() override {}
  void Render() override {}
  bool OnInputEvent(const InputActionEvent& event) override;
  bool AfterStatesUpdate(uint32_t elapsedMs) override;

  void OnEnterLoading() override {}
  void ShowLoadingScreen() override { loadingShown_ = true; }
  void HideLoadingScreen() override { loadingShown_ = false; }
  bool IsLoadingScreenShown() const override { return loadingShown_; }
  void SetLoadingText(const std::string& text) override;
  void SetPercentage(float percentage) override;
  void ShowLoading(const std::string& message) override;
  void UpdateLoading(uint64_t done, uint64_t total, const std::string& textId) override;
  void UpdateLoadingNoYield(uint64_t done, uint64_t total, const std::string& textId) override;
  void HideLoadingMessage() override {}
  void PushNotification(const char* first, const char* second, const char* third) override;
  void ShowAlert(const std::string& title, const std::string& text, const std::string& buttonText,
                 std::function<void()> button) override;
  void ShowAlert(const std::string& message, const std::string& button, AlertFunctor* functor) override;
  void ShowDialog(const std::string& message, const std::string& button1, const std::string& button2,
                  AlertFunctor* functor1, AlertFunctor* functor2) override;
  void Show3OptionDialog(const std::string& message, const std::string& button1, const std::string& button2,
                         const std::string& button3, AlertFunctor* functor1, AlertFunctor* functor2,
                         AlertFunctor* functor3) override;
  // Nothing: the dialog has no native form.
  void ShowPurchaseLimit(const std::string& message, int value) override;

  const std::string& GetLoadingText() const { return loadingText_; }
  float GetPercentage() const { return percentage_; }

 private:
  bool loadingShown_ = false;
  std::string loadingText_;
  float percentage_ = 0.0f;
  // The functors made for the function-valued alert buttons, kept while the bridge lives.
  AlertFunctorList functionButtons_;
};

// A dialog as the platform's alert with one to three buttons (buttonCount; more are not shown):
// pressing a button runs its functor's Invoke (null: nothing). The functors stay the caller's and
// must outlive the alert.
void ShowPlatformDialog(const std::string& message, const std::string* buttons, AlertFunctor* const* functors,
                        int buttonCount);

// A button's function as an alert functor.
class FunctionAlert : public AlertFunctor {
 public:
  explicit FunctionAlert(std::function<void()> action) : action_(std::move(action)) {}
  void Invoke() override {
    if (action_) action_();
  }

 private:
  std::function<void()> action_;
};

// The forwarders the rest of the game calls. ShowNativeMessage is the platform's button-less alert
// (the game's data is not ready); the others go to the installed bridge.
void ShowNativeMessage(const char* text);
void ShowNativeAlert(const std::string& message, const std::string& button, AlertFunctor* functor);
void ShowNativeDialog(const std::string& message, const std::string& button1, const std::string& button2,
                      AlertFunctor* functor1, AlertFunctor* functor2);
void ShowNative3OptionDialog(const std::string& message, const std::string& button1, const std::string& button2,
                             const std::string& button3, AlertFunctor* functor1, AlertFunctor* functor2,
                             AlertFunctor* functor3);
