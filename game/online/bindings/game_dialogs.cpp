/*
 * Hands each dialog call straight to the single Flash UI bridge and keeps no state. Texts go on by
 * reference and actions as raw pointers, in the same order, so nothing here copies, frees or
 * answers an action.
 */
#include "game/online/bindings/game_dialogs.h"

#include "game/app/flash_ui_bridge.h"

void GameShowAlert(const std::string& message, const std::string& ok, AlertFunctor* onOk) {
  FlashUIBridge::Get().ShowAlert(message, ok, onOk);
}

void GameShowDialog(const std::string& message, const std::string& ok, const std::string& cancel, AlertFunctor* onOk,
                    AlertFunctor* onCancel) {
  FlashUIBridge::Get().ShowDialog(message, ok, cancel, onOk, onCancel);
}

void GameShow3OptionDialog(const std::string& message, const std::string& ok, const std::string& cancel,
                           const std::string& other, AlertFunctor* onOk, AlertFunctor* onCancel,
                           AlertFunctor* onOther) {
  FlashUIBridge::Get().Show3OptionDialog(message, ok, cancel, other, onOk, onCancel, onOther);
}
