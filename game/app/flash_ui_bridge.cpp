#include "game/app/flash_ui_bridge.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace {

FlashUIBridgeUntilMovies g_standIn;
FlashUIBridge* g_bridge = &g_standIn;

}  // namespace

FlashUIBridge& FlashUIBridge::Get() { return *g_bridge; }
void FlashUIBridge::Set(FlashUIBridge* bridge) { g_bridge = bridge != nullptr ? bridge : &g_standIn; }
bool FlashUIBridge::IsInstalled() { return g_bridge != &g_standIn; }

bool FlashUIBridgeUntilMovies::OnInputEvent(const InputActionEvent& event) {
  (void)event;
  return false;
}

bool FlashUIBridgeUntilMovies::AfterStatesUpdate(uint32_t elapsedMs) {
  (void)elapsedMs;
  return true;
}

void FlashUIBridgeUntilMovies::SetLoadingText(const std::string& text) {
  loadingText_ = text;
  kovo::log::Print("loading: hint %s", text.c_str());
}

void FlashUIBridgeUntilMovies::SetPercentage(float percentage) {
  percentage_ = percentage;
  kovo::log::Print("loading: %.0f %%", static_cast<double>(percentage) * 100.0);
}

void FlashUIBridgeUntilMovies::ShowLoading(const std::string& message) {
  kovo::log::Print("loading: %s", message.c_str());
}

void FlashUIBridgeUntilMovies::PushNotification(const char* first, const char* second, const char* third) {
  kovo::log::Print("notification: %s | %s | %s", first != nullptr ? first : "", second != nullptr ? second : "",
                   third != nullptr ? third : "");
}

void FlashUIBridgeUntilMovies::UpdateLoading(uint64_t done, uint64_t total, const std::string& textId) {
  kovo::log::Print("loading: %s %llu of %llu", textId.c_str(), static_cast<unsigned long long>(done),
                   static_cast<unsigned long long>(total));
}

void FlashUIBridgeUntilMovies::ShowAlert(const std::string& title, const std::string& text,
                                         const std::string& buttonText, std::function<void()> button) {
  // The platform's alert reports no press: its button never runs.
  (void)buttonText;
  (void)button;
  kovo::ShowPlatformAlert(title.c_str(), text.c_str());
}

void FlashUIBridgeUntilMovies::ShowAlert(const std::string& message, const std::string& button,
                                         AlertFunctor* functor) {
  (void)button;
  (void)functor;
  ShowPlatformDialog(message);
}

void FlashUIBridgeUntilMovies::ShowDialog(const std::string& message, const std::string& button1,
                                          const std::string& button2, AlertFunctor* functor1, AlertFunctor* functor2) {
  (void)button1, (void)button2, (void)functor1, (void)functor2;
  ShowPlatformDialog(message);
}

void FlashUIBridgeUntilMovies::Show3OptionDialog(const std::string& message, const std::string& button1,
                                                 const std::string& button2, const std::string& button3,
                                                 AlertFunctor* functor1, AlertFunctor* functor2,
                                                 AlertFunctor* functor3) {
  (void)button1, (void)button2, (void)button3, (void)functor1, (void)functor2, (void)functor3;
  ShowPlatformDialog(message);
}

void FlashUIBridgeUntilMovies::UpdateLoadingNoYield(uint64_t done, uint64_t total, const std::string& textId) {
  UpdateLoading(done, total, textId);
}

void FlashUIBridgeUntilMovies::ShowPurchaseLimit(const std::string& message, int value) {
  (void)message;
  (void)value;
}

void ShowPlatformDialog(const std::string& message) { kovo::ShowPlatformAlert("", message.c_str()); }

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
