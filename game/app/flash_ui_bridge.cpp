/*
 * Routes loading texts, notifications and dialogs to the current bridge, and supplies the fallback
 * that logs them or shows them as platform alerts. The ShowNative forwarders for alerts and
 * dialogs ask FlashUIBridge::Get() on each call, so a bridge installed by Set takes effect from
 * the next call. In the fallback, the dialog methods end in ShowPlatformDialog, which wraps each
 * non-null functor in a small adapter for the promo alerts. Functors are passed along as raw
 * pointers, so their owners must keep them while an alert is up.
 */
#include "game/app/flash_ui_bridge.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "promo/alerts.h"
#include "promo/bridge.h"

namespace {

NativeUIBridge g_native;
// Starts at g_native, so Get() has a bridge to return before the first Set. The pointer is not
// owning: whoever installs a bridge must call Set(nullptr) before destroying it, as Game's
// destructor does.
FlashUIBridge* g_bridge = &g_native;

// A platform alert's button: runs the game's functor, which stays its owner's.
class PlatformAlertButton : public promo::AlertFunctor {
 public:
  // Stores the pointer, not a copy of the functor; a target destroyed while the alert is up would
  // leave Invoke with a dangling pointer.
  explicit PlatformAlertButton(::AlertFunctor* target) : target_(target) {}
  void Invoke() override {
    if (target_ != nullptr) target_->Invoke();
  }

 private:
  ::AlertFunctor* target_;
};

// The index is tested first, so functors is not read past buttonCount. A null functor gives a null
// result instead of an adapter with nothing to run.
promo::AlertFunctor* Button(AlertFunctor* const* functors, int buttonCount, int index) {
  return index < buttonCount && functors[index] != nullptr ? new PlatformAlertButton(functors[index]) : nullptr;
}

}  // namespace

FlashUIBridge& FlashUIBridge::Get() { return *g_bridge; }
void FlashUIBridge::Set(FlashUIBridge* bridge) { g_bridge = bridge != nullptr ? bridge : &g_native; }
bool FlashUIBridge::IsInstalled() { return g_bridge != &g_native; }

bool NativeUIBridge::OnInputEvent(const InputActionEvent& event) {
  (void)event;
  // With no movies to take input, the event is reported as not taken.
  return false;
}

bool NativeUIBridge::AfterStatesUpdate(uint32_t elapsedMs) {
  (void)elapsedMs;
  return true;
}

void NativeUIBridge::SetLoadingText(const std::string& text) {
  loadingText_ = text;
  kovo::log::Print("loading: hint %s", text.c_str());
}

void NativeUIBridge::SetPercentage(float percentage) {
  percentage_ = percentage;
  // The stored value stays a fraction and the log alone scales it: 0.25 prints as 25 %.
  kovo::log::Print("loading: %.0f %%", static_cast<double>(percentage) * 100.0);
}

void NativeUIBridge::ShowLoading(const std::string& message) {
  kovo::log::Print("loading: %s", message.c_str());
}

void NativeUIBridge::PushNotification(const char* first, const char* second, const char* third) {
  // A null pointer for %s is undefined in printf-style formatting, so a missing text prints as
  // empty.
  kovo::log::Print("notification: %s | %s | %s", first != nullptr ? first : "", second != nullptr ? second : "",
                   third != nullptr ? third : "");
}

void NativeUIBridge::UpdateLoading(uint64_t done, uint64_t total, const std::string& textId) {
  kovo::log::Print("loading: %s %llu of %llu", textId.c_str(), static_cast<unsigned long long>(done),
                   static_cast<unsigned long long>(total));
}

void NativeUIBridge::ShowAlert(const std::string& title, const std::string& text,
                                         const std::string& buttonText, std::function<void()> button) {
  auto* functor = new FunctionAlert(std::move(button));
  // The alert holds a raw pointer, so the functor needs an owner that outlasts this call. One is
  // added per call, even for an empty function, whose Invoke then does nothing.
  functionButtons_.Add(functor);
  // The platform alert takes one message, so a title goes on its own first line; without a title
  // there is no leading line break.
  ShowAlert(title.empty() ? text : title + "\n" + text, buttonText, functor);
}

void NativeUIBridge::ShowAlert(const std::string& message, const std::string& button,
                                         AlertFunctor* functor) {
  // The addresses of the single string and pointer serve as arrays of one element.
  ShowPlatformDialog(message, &button, &functor, 1);
}

void NativeUIBridge::ShowDialog(const std::string& message, const std::string& button1,
                                          const std::string& button2, AlertFunctor* functor1, AlertFunctor* functor2) {
  const std::string buttons[] = {button1, button2};
  AlertFunctor* const functors[] = {functor1, functor2};
  ShowPlatformDialog(message, buttons, functors, 2);
}

void NativeUIBridge::Show3OptionDialog(const std::string& message, const std::string& button1,
                                                 const std::string& button2, const std::string& button3,
                                                 AlertFunctor* functor1, AlertFunctor* functor2,
                                                 AlertFunctor* functor3) {
  const std::string buttons[] = {button1, button2, button3};
  AlertFunctor* const functors[] = {functor1, functor2, functor3};
  ShowPlatformDialog(message, buttons, functors, 3);
}

void NativeUIBridge::UpdateLoadingNoYield(uint64_t done, uint64_t total, const std::string& textId) {
  // UpdateLoading does not yield in this bridge, so both forms can share it.
  UpdateLoading(done, total, textId);
}

void NativeUIBridge::ShowPurchaseLimit(const std::string& message, int value) {
  (void)message;
  (void)value;
}

void ShowPlatformDialog(const std::string& message, const std::string* buttons, AlertFunctor* const* functors,
                        int buttonCount) {
  // The count chooses the promo call. Any value other than 0, 1 or 2 reaches the default case,
  // which reads three entries of both arrays, so shorter arrays must come with their exact count.
  switch (buttonCount) {
    case 0:
      // Neither array is read here, so both may be null.
      promo::ShowNativeAlertNoButton(message.c_str());
      return;
    case 1:
      promo::ShowNativeAlertOneButton(message.c_str(), buttons[0].c_str(), Button(functors, 1, 0));
      return;
    case 2:
      promo::ShowNativeAlertTwoButtons(message.c_str(), buttons[0].c_str(), buttons[1].c_str(),
                                       Button(functors, 2, 0), Button(functors, 2, 1));
      return;
    default:
      promo::ShowNativeAlertThreeButtons(message.c_str(), buttons[0].c_str(), buttons[1].c_str(), buttons[2].c_str(),
                                         Button(functors, 3, 0), Button(functors, 3, 1), Button(functors, 3, 2));
      return;
  }
}

void ShowNativeMessage(const char* text) { kovo::ShowPlatformAlert("", text != nullptr ? text : ""); }

void ShowNativeAlert(const std::string& message, const std::string& button, AlertFunctor* functor) {
  FlashUIBridge::Get().ShowAlert(message, button, functor);
}

void ShowNativeDialog(const std::string& message, const std::string& button1, const std::string& button2,
                      AlertFunctor* functor1, AlertFunctor* functor2) {
  FlashUIBridge::Get().ShowDialog(message, button1, button2, functor1, functor2);
}

void ShowNative3OptionDialog(const std::string& message, const std::string& button1, const std::string& button2,
                             const std::string& button3, AlertFunctor* functor1, AlertFunctor* functor2,
                             AlertFunctor* functor3) {
  FlashUIBridge::Get().Show3OptionDialog(message, button1, button2, button3, functor1, functor2, functor3);
}
