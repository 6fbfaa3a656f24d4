// Native services the engine calls directly: the text field behind text input (shown by the
// window layer, which installs its handlers here) and the export of an installed font as a
// TrueType/OpenType file for the native-font cache.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/system_fonts.h"

namespace kovo::platform {

// What text input asks of the native field: its text, place and size in pixels, keyboard kind
// (0 default, 1 ASCII, 2 number pad, 3 e-mail address).
struct TextFieldRequest {
  std::string text;
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  int keyboardKind = 0;
};

using TextFieldShowHandler = void (*)(const TextFieldRequest& request);
using TextFieldHideHandler = void (*)();
void SetTextFieldHandlers(TextFieldShowHandler show, TextFieldHideHandler hide);
// Hides any field shown before, then shows a fresh one; does nothing without a window layer.
void ShowTextField(const TextFieldRequest& request);
void HideTextField();

// Writes the installed font `fontName` as directory + "/" + lower-cased name + ".nttf". True only
// when the whole file was written; nothing is left behind otherwise.
bool ExportNativeFont(const char* fontName, const char* directory);

// The sfnt container of the tables, in their order: "OTTO" when one is "CFF ", else 0x00010000.
void BuildSfntFile(const std::vector<host::FontTable>& tables, std::vector<uint8_t>* file);

}  // namespace kovo::platform
