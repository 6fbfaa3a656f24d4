#pragma once

// The game's dialogs as the menus draw them: a Dialog of "Online.Utils" handed to the menu movie's
// "GameShowAlert", "GameShowDialog" or "GameShow3OptionDialog", or the platform's alert with the
// same texts and actions when no menu movie is loaded (the Flash UI bridge decides). The actions
// are not owned; the caller keeps them alive until the dialog is answered.

#include <string>

class AlertFunctor;

void GameShowAlert(const std::string& message, const std::string& ok, AlertFunctor* onOk);
void GameShowDialog(const std::string& message, const std::string& ok, const std::string& cancel, AlertFunctor* onOk,
                    AlertFunctor* onCancel);
void GameShow3OptionDialog(const std::string& message, const std::string& ok, const std::string& cancel,
                           const std::string& other, AlertFunctor* onOk, AlertFunctor* onCancel,
                           AlertFunctor* onOther);
