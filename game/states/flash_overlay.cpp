/*
 * Turns bridge calls into root function calls on two Flash movies, each opened by OpenMenu and
 * owned by this object. Progress and notice calls wrap their arguments as ASValues and go through
 * Invoke, which drops them when the movie is absent, so callers need no check of their own. Alerts
 * and option dialogs try ShowMovieDialog first and reach ShowPlatformDialog when it returns false.
 * The loading movie comes and goes with the loading screen: AfterStatesUpdate frees it after
 * enough hidden updates and ShowLoadingScreen opens it again, so text or progress sent while it is
 * freed is lost.
 */
#include "game/states/flash_overlay.h"

#include <sched.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ext/data_paths.h"
#include "game/app/alert_functor.h"
#include "game/app/language.h"
#include "game/online/online_dialog.h"
#include "game/ui/flash_menu.h"
#include "game/ui/flash_render_handler.h"
#include "libs/flinta/as_value.h"
#include "libs/flinta/vistelle.h"

namespace kovo::states {
namespace {

constexpr const char* kNotificationsMovie = "Notifications.swf";
constexpr const char* kLoadingMovie = "loading.swf";
// The loading movie is released once the hidden count was above this before an update.
constexpr int kHiddenUpdatesBeforeRelease = 1;

// By the device's language index (the earlier 16-language list, Vietnamese 14 included).
constexpr const char* kPurchaseLimitButtons[] = {"OK", "OK",  "OK",     "OK",    "Aceptar", "OK", "확인", "确认",
                                                 "OK", "OK",  "Tamam",  "موافق", "ตกลง",    "OK", "",     "確定"};

int GameLanguage() { return GetGameLanguageIndex(); }

// The default for glyphFrame_. Without a render handler there are no textures to refresh, so it
// does nothing.
void RefreshGlyphTextures() {
  if (kovo::ui::FlashRenderHandler* handler = kovo::ui::GetFlashRenderHandler()) handler->UpdateGlyphTextures();
}

}  // namespace

const char* FlashOverlay::PurchaseLimitButtonText(int language) {
  constexpr int kCount = static_cast<int>(sizeof(kPurchaseLimitButtons) / sizeof(kPurchaseLimitButtons[0]));
  // The table is indexed by the earlier language list, so the game's index is converted first. An
  // earlier index of 4 gives "Aceptar" and 10 gives "Tamam"; a negative index or one from 16 up
  // gives "".
  const int device = EarlierIndexFromLanguage(language);
  return device >= 0 && device < kCount ? kPurchaseLimitButtons[device] : "";
}

// Empty functions are replaced by the defaults here, so the rest of the class calls language_ and
// glyphFrame_ without testing them.
FlashOverlay::FlashOverlay(std::function<int()> language, std::function<void()> glyphFrame)
    : language_(language ? std::move(language) : std::function<int()>(GameLanguage)),
      glyphFrame_(glyphFrame ? std::move(glyphFrame) : std::function<void()>(RefreshGlyphTextures)),
      callbackFunctors_(std::make_unique<AlertFunctorList>()) {}

FlashOverlay::~FlashOverlay() {
  UnloadMovies();
  // The global bridge is cleared only if it is still this overlay; one installed in its place
  // since then stays.
  if (&FlashUIBridge::Get() == this) FlashUIBridge::Set(nullptr);
}

std::unique_ptr<FlashMenu> FlashOverlay::OpenMenu(const char* name) {
  auto menu = std::make_unique<FlashMenu>();
  const kovo::DataPaths* paths = kovo::DataPaths::Get();
  // Without data paths the bare file name is used as the path.
  const std::string path = paths != nullptr ? paths->GetMenuPath(name) : std::string(name);
  menu->Load(path.c_str());
  // The menu is advanced one small step before it is handed out, so callers get a movie that has
  // already been updated once.
  menu->Update(1);
  return menu;
}

void FlashOverlay::LoadMovies() {
  if (moviesLoaded_) return;
  // ShowLoadingScreen can open the loading movie without setting moviesLoaded_, so what is there
  // is dropped before both are opened afresh.
  UnloadMovies();
  notifications_ = OpenMenu(kNotificationsMovie);
  loading_ = OpenMenu(kLoadingMovie);
  moviesLoaded_ = true;
}

void FlashOverlay::UnloadMovies() {
  notifications_.reset();
  loading_.reset();
  moviesLoaded_ = false;
}

void FlashOverlay::Render() {
  // The loading screen is drawn first, so notifications and dialogs lie on top of it.
  if (loading_ != nullptr && IsLoadingScreenShown()) loading_->Render();
  if (notifications_ != nullptr) notifications_->Render();
}

bool FlashOverlay::OnInputEvent(const InputActionEvent& event) {
  // Input goes to the topmost movie first. The loading movie gets what the notifications did not
  // take, and only while it is shown.
  if (notifications_ != nullptr && notifications_->Input(event) != 0) return true;
  return IsLoadingScreenShown() && loading_ != nullptr && loading_->Input(event) != 0;
}

bool FlashOverlay::AfterStatesUpdate(uint32_t elapsedMs) {
  (void)elapsedMs;
  if (IsLoadingScreenShown()) return true;
  // The count is read before it is raised: the first three hidden updates see 0, 1 and 2, and 2 is
  // the first value above the limit. Later hides start from 3 or more.
  const int before = hiddenUpdates_++;
  if (before > kHiddenUpdatesBeforeRelease && loading_ != nullptr) loading_.reset();
  return true;
}

void FlashOverlay::ShowLoadingScreen() {
  // The movie may have been released while hidden, so it is opened again here. Set its text and
  // percentage after this call, not before.
  if (loading_ == nullptr) loading_ = OpenMenu(kLoadingMovie);
  loadingShown_ = true;
}

void FlashOverlay::HideLoadingScreen() { loadingShown_ = false; }

// True means that the call was made on a live movie; it does not tell whether the movie has a
// function of that name.
bool FlashOverlay::Invoke(FlashMenu* menu, const char* function, const flinta::ASValue* arguments, int count) {
  if (menu == nullptr || menu->GetController() == nullptr) return false;
  menu->GetController()->getRoot().invokeMethod(function, arguments, count);
  return true;
}

void FlashOverlay::SetLoadingText(const std::string& text) {
  sched_yield();
  const flinta::ASValue argument(text.c_str());
  // The new text's glyphs reach the glyph textures before the next frame draws them.
  if (Invoke(loading_.get(), "setLoadingText", &argument, 1)) glyphFrame_();
}

void FlashOverlay::SetPercentage(float percentage) {
  // The value reaches the movie unchanged, without a clamp to a range.
  const flinta::ASValue argument(static_cast<double>(percentage));
  Invoke(loading_.get(), "setPercentage", &argument, 1);
}

void FlashOverlay::ShowLoading(const std::string& message) {
  sched_yield();
  const flinta::ASValue argument(message.c_str());
  Invoke(notifications_.get(), "ShowLoading", &argument, 1);
}

void FlashOverlay::UpdateLoading(uint64_t done, uint64_t total, const std::string& textId) {
  sched_yield();
  // The variant without the yield does the work, so both send the movie the same three arguments.
  UpdateLoadingNoYield(done, total, textId);
}

void FlashOverlay::UpdateLoadingNoYield(uint64_t done, uint64_t total, const std::string& textId) {
  // The counts travel as doubles, which hold whole numbers exactly up to 2^53.
  const flinta::ASValue arguments[] = {flinta::ASValue(static_cast<double>(done)),
                                       flinta::ASValue(static_cast<double>(total)), flinta::ASValue(textId.c_str())};
  Invoke(notifications_.get(), "UpdateLoading", arguments, 3);
}

void FlashOverlay::HideLoadingMessage() { Invoke(notifications_.get(), "HideLoading", nullptr, 0); }

void FlashOverlay::PushNotification(const char* first, const char* second, const char* third) {
  // Null texts become empty strings, so the movie receives three string arguments in every case.
  const flinta::ASValue arguments[] = {flinta::ASValue(first != nullptr ? first : ""),
                                       flinta::ASValue(second != nullptr ? second : ""),
                                       flinta::ASValue(third != nullptr ? third : "")};
  Invoke(notifications_.get(), "pushNotification", arguments, 3);
}

void FlashOverlay::OnEnterLoading() { Invoke(notifications_.get(), "OnEnterLoading", nullptr, 0); }

// False means that nothing was shown and the caller may still use another way. True means that the
// dialog was handed to the movie's function.
bool FlashOverlay::ShowMovieDialog(const char* function, const std::string& message, const std::string* buttons,
                                   AlertFunctor* const* functors, int buttonCount, const flinta::ASValue* extra) {
  if (notifications_ == nullptr || notifications_->GetController() == nullptr) return false;
  OnlineDialog* dialog = NewOnlineDialog(notifications_->GetController()->getPlayer());
  if (dialog == nullptr) {
    // Logged once per overlay, since each later dialog would fail in the same way.
    if (!missingDialogLogged_) {
      kovo::log::Print("overlay: %s has no class Online.Utils.Dialog; dialogs show as native alerts",
                       notifications_->GetMovieName().c_str());
      missingDialogLogged_ = true;
    }
    return false;
  }
  dialog->SetMessage(message);
  // Every button slot of the dialog is written. Those past buttonCount get an empty text and no
  // functor: with one button, slot 0 is filled and the others are blank.
  for (int i = 0; i < OnlineDialog::kButtonCount; ++i) {
    dialog->SetButton(i, i < buttonCount ? buttons[i] : std::string(), i < buttonCount ? functors[i] : nullptr);
  }
  flinta::ASValue arguments[2];
  arguments[0].setObject(dialog);
  if (extra != nullptr) arguments[1] = *extra;
  Invoke(notifications_.get(), function, arguments, extra != nullptr ? 2 : 1);
  // The argument lets go of the dialog before this function drops its own reference. After that
  // the dialog lives only as long as the movie side holds it.
  arguments[0].setUndefined();
  dialog->dropRef();
  return true;
}

void FlashOverlay::ShowAlert(const std::string& title, const std::string& text, const std::string& buttonText,
                             std::function<void()> button) {
  auto* functor = new FunctionAlert(std::move(button));
  // The dialog gets a bare pointer and its button may be pressed long after this call returns, so
  // the list has to hold the functor.
  callbackFunctors_->Add(functor);
  // A title "A" with the text "B" becomes "A" and "B" on two lines; an empty title adds no blank
  // first line.
  const std::string message = title.empty() ? text : title + "\n" + text;
  ShowAlert(message, buttonText, functor);
}

void FlashOverlay::ShowAlert(const std::string& message, const std::string& button, AlertFunctor* functor) {
  if (ShowMovieDialog("GameShowAlert", message, &button, &functor, 1, nullptr)) return;
  ShowPlatformDialog(message, &button, &functor, 1);
}

void FlashOverlay::ShowDialog(const std::string& message, const std::string& button1, const std::string& button2,
                              AlertFunctor* functor1, AlertFunctor* functor2) {
  // Texts and functors are paired by index, so both arrays must keep the same order.
  const std::string buttons[] = {button1, button2};
  AlertFunctor* const functors[] = {functor1, functor2};
  if (ShowMovieDialog("GameShowDialog", message, buttons, functors, 2, nullptr)) return;
  ShowPlatformDialog(message, buttons, functors, 2);
}

void FlashOverlay::Show3OptionDialog(const std::string& message, const std::string& button1,
                                     const std::string& button2, const std::string& button3, AlertFunctor* functor1,
                                     AlertFunctor* functor2, AlertFunctor* functor3) {
  const std::string buttons[] = {button1, button2, button3};
  AlertFunctor* const functors[] = {functor1, functor2, functor3};
  if (ShowMovieDialog("GameShow3OptionDialog", message, buttons, functors, 3, nullptr)) return;
  ShowPlatformDialog(message, buttons, functors, 3);
}

void FlashOverlay::ShowPurchaseLimit(const std::string& message, int value) {
  const std::string button = PurchaseLimitButtonText(language_());
  AlertFunctor* const none = nullptr;
  const flinta::ASValue number(static_cast<double>(value));
  // The result is not used, as this dialog has no platform fallback. Its button has no functor,
  // and the number follows the dialog as a second argument.
  ShowMovieDialog("GameShowIAPLimitation", message, &button, &none, 1, &number);
}

}  // namespace kovo::states
