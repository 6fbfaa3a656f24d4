#pragma once

// The Flash overlay over every game state: "Notifications.swf" (notifications, the busy indicator
// with its progress, the game's dialogs) and "loading.swf" (the full-screen loading screen). It is
// the FlashUIBridge the game installs at start-up; its calls invoke the movies' root functions, and
// dialogs fall back to the platform's alert while the notifications movie (or its Dialog class) is
// missing. Both movies are live menus, so the frame's menu update advances them. Game thread only.

#include <functional>
#include <memory>
#include <string>

#include "game/app/flash_ui_bridge.h"

class AlertFunctorList;
class FlashMenu;

namespace flinta {
class ASValue;
}  // namespace flinta

namespace kovo::states {

class FlashOverlay : public FlashUIBridge {
 public:
  // The OK text of the purchase-limit dialog for a game language (a text manager index); "" for
  // none.
  static const char* PurchaseLimitButtonText(int language);

  // language: the game's language index for the purchase-limit dialog (default: the Game's).
  // glyphFrame: brings the Flash glyph cache's new glyphs to its textures (default: the Flash
  // renderer's upload).
  explicit FlashOverlay(std::function<int()> language = nullptr, std::function<void()> glyphFrame = nullptr);
  ~FlashOverlay() override;

  void LoadMovies() override;
  void UnloadMovies() override;
  void Render() override;
  bool OnInputEvent(const InputActionEvent& event) override;
  // While the loading screen is hidden the loading movie is released on a later update: after
  // the first hide on the third, after later hides on the first (the count is never reset).
  bool AfterStatesUpdate(uint32_t elapsedMs) override;

  void ShowLoadingScreen() override;
  void HideLoadingScreen() override;
  bool IsLoadingScreenShown() const override { return loadingShown_; }
  void SetLoadingText(const std::string& text) override;
  void SetPercentage(float percentage) override;
  void ShowLoading(const std::string& message) override;
  void UpdateLoading(uint64_t done, uint64_t total, const std::string& textId) override;
  void UpdateLoadingNoYield(uint64_t done, uint64_t total, const std::string& textId) override;
  void HideLoadingMessage() override;
  void PushNotification(const char* first, const char* second, const char* third) override;
  void OnEnterLoading() override;
  // The loading state's retry alert: its button runs through a functor the overlay keeps.
  void ShowAlert(const std::string& title, const std::string& text, const std::string& buttonText,
                 std::function<void()> button) override;
  void ShowAlert(const std::string& message, const std::string& button, AlertFunctor* functor) override;
  void ShowDialog(const std::string& message, const std::string& button1, const std::string& button2,
                  AlertFunctor* functor1, AlertFunctor* functor2) override;
  void Show3OptionDialog(const std::string& message, const std::string& button1, const std::string& button2,
                         const std::string& button3, AlertFunctor* functor1, AlertFunctor* functor2,
                         AlertFunctor* functor3) override;
  void ShowPurchaseLimit(const std::string& message, int value) override;

  FlashMenu* GetNotifications() const { return notifications_.get(); }
  FlashMenu* GetLoading() const { return loading_.get(); }
  bool AreMoviesLoaded() const { return moviesLoaded_; }
  int GetHiddenUpdates() const { return hiddenUpdates_; }

 private:
  static std::unique_ptr<FlashMenu> OpenMenu(const char* name);
  // Calls a root function of a movie; false without the movie.
  static bool Invoke(FlashMenu* menu, const char* function, const flinta::ASValue* arguments, int count);
  // A dialog of one to three buttons in the notifications movie; false when it cannot be shown
  // there (no movie, or no Dialog class in its player).
  bool ShowMovieDialog(const char* function, const std::string& message, const std::string* buttons,
                       AlertFunctor* const* functors, int buttonCount, const flinta::ASValue* extra);

  std::unique_ptr<FlashMenu> notifications_;
  std::unique_ptr<FlashMenu> loading_;
  // Made with the loading screen shown: the game starts behind it.
  bool loadingShown_ = true;
  int hiddenUpdates_ = 0;
  bool moviesLoaded_ = false;
  std::function<int()> language_;
  std::function<void()> glyphFrame_;
  bool missingDialogLogged_ = false;
  // The functors of the std::function alerts, kept until the overlay goes.
  std::unique_ptr<AlertFunctorList> callbackFunctors_;
};

}  // namespace kovo::states
