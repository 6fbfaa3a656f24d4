#pragma once

// The Flash overlay as the game states call it: the loading screen, the busy indicator and its
// progress, push notifications and the game's dialogs. The game installs the bridge that owns the
// overlay's movies (game/states); until then, and in tools and tests of the layers below, this
// base logs the texts and percentages, keeps the loading screen's flag (the frame loop reads it to
// step once per frame while it is up) and shows dialogs as the platform's alert.

#include <cstdint>
#include <functional>
#include <string>

struct InputActionEvent;
class AlertFunctor;

class FlashUIBridge {
 public:
  FlashUIBridge() = default;
  FlashUIBridge(const FlashUIBridge&) = delete;
  FlashUIBridge& operator=(const FlashUIBridge&) = delete;
  virtual ~FlashUIBridge() = default;

  // The bridge the states use; never null (the logging stand-in until another is installed).
  static FlashUIBridge& Get();
  // Null restores the stand-in; the caller keeps ownership.
  static void Set(FlashUIBridge* bridge);

  // The overlay's movies: made once, and released.
  virtual void LoadMovies() {}
  virtual void UnloadMovies() {}
  // Draws the overlay over the states.
  virtual void Render() {}
  // The overlay sees input before the states; true when it took the event.
  virtual bool OnInputEvent(const InputActionEvent& event) {
    (void)event;
    return false;
  }
  // Called at the end of every state update of the Game.
  virtual bool AfterStatesUpdate(uint32_t elapsedMs) {
    (void)elapsedMs;
    return true;
  }

  virtual void OnEnterLoading() {}
  virtual void ShowLoadingScreen() { loadingShown_ = true; }
  virtual void HideLoadingScreen() { loadingShown_ = false; }
  bool IsLoadingScreenShown() const { return loadingShown_; }
  // The hint line under the progress.
  virtual void SetLoadingText(const std::string& text);
  // 0 to 1.
  virtual void SetPercentage(float percentage);
  // The busy indicator with a message, its progress (done of total) and hiding it. The yielding
  // form lets the processor go once first.
  virtual void ShowLoading(const std::string& message);
  virtual void UpdateLoading(uint64_t done, uint64_t total, const std::string& textId);
  virtual void UpdateLoadingNoYield(uint64_t done, uint64_t total, const std::string& textId) {
    UpdateLoading(done, total, textId);
  }
  virtual void HideLoadingMessage() {}
  // A notification of the Flash UI: its three texts in order (title, text, icon or kind).
  virtual void PushNotification(const char* first, const char* second, const char* third);
  // An alert with one button; button (may be empty) runs when it is pressed. Without the movie:
  // the platform's alert, which reports no press.
  virtual void ShowAlert(const std::string& title, const std::string& text, const std::string& buttonText,
                         std::function<void()> button);
  // Dialogs with one, two or three buttons; each functor (may be null, not owned) runs when its
  // button is pressed. Without the movie: the platform's alert with the first button.
  virtual void ShowAlert(const std::string& message, const std::string& button, AlertFunctor* functor);
  virtual void ShowDialog(const std::string& message, const std::string& button1, const std::string& button2,
                          AlertFunctor* functor1, AlertFunctor* functor2);
  virtual void Show3OptionDialog(const std::string& message, const std::string& button1, const std::string& button2,
                                 const std::string& button3, AlertFunctor* functor1, AlertFunctor* functor2,
                                 AlertFunctor* functor3);
  // The purchase-limit dialog with the language's OK text; nothing without the movie.
  virtual void ShowPurchaseLimit(const std::string& message, int value) {
    (void)message;
    (void)value;
  }

  const std::string& GetLoadingText() const { return loadingText_; }
  float GetPercentage() const { return percentage_; }

 protected:
  void SetLoadingShown(bool shown) { loadingShown_ = shown; }

 private:
  bool loadingShown_ = false;
  std::string loadingText_;
  float percentage_ = 0.0f;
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
