#pragma once

// The loading overlay and the game's alerts as the game states call them: the Flash movie draws
// them once the menus exist; until then the stand-in logs the texts and percentages and keeps
// the overlay's shown flag, which the frame loop reads to step once per frame while it is up.

#include <cstdint>
#include <functional>
#include <string>

class FlashUIBridge {
 public:
  virtual ~FlashUIBridge() = default;

  // The bridge the states use; never null (the logging stand-in until another is installed).
  static FlashUIBridge& Get();
  // Null restores the stand-in; the caller keeps ownership.
  static void Set(FlashUIBridge* bridge);

  virtual void OnEnterLoading() {}
  virtual void ShowLoadingScreen() { loadingShown_ = true; }
  virtual void HideLoadingScreen() { loadingShown_ = false; }
  bool IsLoadingScreenShown() const { return loadingShown_; }
  // The hint line under the progress.
  virtual void SetLoadingText(const std::string& text);
  // 0 to 1.
  virtual void SetPercentage(float percentage);
  // The busy indicator with a message, its progress (done of total) and hiding it.
  virtual void ShowLoading(const std::string& message);
  virtual void UpdateLoading(uint64_t done, uint64_t total, const std::string& textId);
  virtual void HideLoadingMessage() {}
  // A notification of the Flash UI: its three texts in order (title, text, icon or kind).
  virtual void PushNotification(const char* first, const char* second, const char* third);
  // An alert with one button; button (may be empty) runs when it is pressed. Without the movie:
  // the platform's alert, which reports no press.
  virtual void ShowAlert(const std::string& title, const std::string& text, const std::string& buttonText,
                         std::function<void()> button);

  const std::string& GetLoadingText() const { return loadingText_; }
  float GetPercentage() const { return percentage_; }

 private:
  bool loadingShown_ = false;
  std::string loadingText_;
  float percentage_ = 0.0f;
};
