/*
 * Carries the garage's requests to whatever can show them: texts and answers go to the Flash
 * overlay bridge, events and visibility to the main menu movie's root, and camera movie switches
 * to the main menu state. The menu and its movie are looked up again on each call, so a request
 * made while they are gone does nothing. Answers given to a dialog or alert are first offered to
 * answers_, which the host owns for its whole life.
 */
#include "game/states/menu_garage_host.h"

#include <string>

#include "game/app/alert_functor.h"
#include "game/app/flash_ui_bridge.h"
#include "game/profile/player_profile.h"
#include "game/states/gs_main_menu.h"
#include "game/ui/flash_element_handle.h"
#include "game/ui/flash_menu.h"
#include "libs/flinta/vistelle.h"

namespace kovo::states {
namespace {

// A std::string cannot be built from a null pointer, so a null String becomes empty text.
std::string Text(const String& text) { return text.c_str() != nullptr ? text.c_str() : ""; }

// The root of the live main menu's movie; empty without one.
flinta::CharacterHandle MenuRoot() {
  GS_MainMenu* menu = GS_MainMenu::Get();
  FlashMenu* movie = menu != nullptr ? menu->GetFlashMenu() : nullptr;
  flinta::Vistelle* controller = movie != nullptr ? movie->GetController() : nullptr;
  return controller != nullptr ? controller->getRoot() : flinta::CharacterHandle();
}

// The list keeps what it takes; one it cannot take (null, or another list's) is not its to keep.
AlertFunctor* Keep(AlertFunctorList& list, AlertFunctor* functor) {
  // A functor that already has an owner is not added a second time, yet it is still returned, so
  // the dialog can use it either way.
  if (functor != nullptr && functor->GetOwner() == nullptr) list.Add(functor);
  return functor;
}

}  // namespace

MenuGarageHost::MenuGarageHost() : answers_(std::make_unique<AlertFunctorList>()) {}
// Defined here because the header only forward-declares AlertFunctorList, and the unique_ptr needs
// the full type to delete it.
MenuGarageHost::~MenuGarageHost() = default;

void MenuGarageHost::InvokeMenu(const char* path, const char* method) {
  // The path is resolved at each call; one that finds no element makes the call do nothing.
  FlashElementHandle element(path);
  if (element.IsValid() && method != nullptr) element.Get().invokeMethod(method, nullptr, 0);
}

void MenuGarageHost::DispatchMenuEvent(const char* event) {
  const flinta::CharacterHandle root = MenuRoot();
  if (root.isValid() && event != nullptr) root.dispatchEvent(flinta::String(event), nullptr, 0);
}

void MenuGarageHost::SetMenuVisible(bool visible) {
  const flinta::CharacterHandle root = MenuRoot();
  if (!root.isValid()) return;
  root.setVisible(visible);
  root.setEnabled(visible);
}

void MenuGarageHost::ShowLoading(const String& text) { FlashUIBridge::Get().ShowLoading(Text(text)); }

void MenuGarageHost::HideLoading() { FlashUIBridge::Get().HideLoadingMessage(); }

void MenuGarageHost::ShowProgress(int64_t done, int64_t total, const char* textId) {
  // Negative counts are raised to 0 before the unsigned cast, which would turn -1 into
  // 18446744073709551615. So done -1 of 500 is shown as 0 of 500.
  FlashUIBridge::Get().UpdateLoading(static_cast<uint64_t>(done < 0 ? 0 : done), static_cast<uint64_t>(total < 0 ? 0 : total),
                                     textId != nullptr ? textId : "");
}

void MenuGarageHost::SetGarageMovieKey(int32_t key) {
  if (GS_MainMenu* menu = GS_MainMenu::Get()) menu->SetGarageMovieKey(key);
}

void MenuGarageHost::SetUIFullScreenMode(bool on) {
  if (GS_MainMenu* menu = GS_MainMenu::Get()) menu->SetUIFullScreenMode(on);
}

void MenuGarageHost::SetGarageMoviePlaying(bool playing) {
  if (GS_MainMenu* menu = GS_MainMenu::Get()) menu->SetGarageMoviePlaying(playing);
}

void MenuGarageHost::ShowNativeDialog(const String& message, const String& retry, const String& cancel,
                                      AlertFunctor* onRetry, AlertFunctor* onCancel) {
  // The converted texts are temporaries that last only until ShowDialog returns.
  FlashUIBridge::Get().ShowDialog(Text(message), Text(retry), Text(cancel), Keep(*answers_, onRetry),
                                  Keep(*answers_, onCancel));
}

void MenuGarageHost::ShowNativeAlert(const String& message, const String& ok, AlertFunctor* onClose) {
  FlashUIBridge::Get().ShowAlert(Text(message), Text(ok), Keep(*answers_, onClose));
}

size_t MenuGarageHost::GetKeptAnswerCount() const { return answers_->GetCount(); }

String MenuGarageHost::GetCarVisualName(const String& carName) {
  kovo::profile::PlayerProfile* profile = kovo::profile::PlayerProfile::Get();
  // With no profile the answer is the empty name, the same as for a car with no paint kept.
  if (profile == nullptr) return String();
  return String(profile->GetInventory().GetCarVisualName(carName.ToStdString(), std::string()).c_str());
}

}  // namespace kovo::states
