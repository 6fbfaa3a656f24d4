// The glue around the game view: the portrait-only root view controller, the status-bar
// orientation handed to the motion layer, the hidden text field of native text input, the
// preferred language, and the routing of touches to the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "source/platform/ios/gl_window.h"
#include "source/platform/ios/shell_window.h"

// The root view controller of the main window.
class EAGLViewController : public ShellViewController {
 public:
  int SupportedInterfaceOrientations() const override { return 6; }
  int PreferredInterfaceOrientationForPresentation() const { return 1; }
  // No only on a phone (not an iPad) during a race.
  bool ShouldAutorotate() const override;
  void didRotateFromInterfaceOrientation();
  void viewWillLayoutSubviews();
};

void UpdateInterfaceOrientation();
// Applies portrait (1) or upside-down portrait (2) when it differs from the last one applied.
void SetStatusBarOrientation(int orientation);
int GetLastAppliedOrientation();
void ResetLastAppliedOrientation();
void StopUserMusicPlayer();

// Hands a touch (position in pixels) to the game by its phase; a stationary touch is dropped.
void RouteTouch(const ViewTouch& touch, int x, int y);

// Copies the preferred language code, terminated, into the buffer; always terminates within it.
// False when the buffer cannot hold a code.
bool GetPreferredLanguageCode(char* buffer, size_t capacity);

// The hidden text field behind native text input.
void ShowHiddenTextField(const std::string& text);
void HideHiddenTextField();
bool HasHiddenTextField();
const std::string& GetHiddenTextFieldText();
void SetKeyboardFieldDelegate();
void SetKeyboardFieldText(const char* utf8);
// Typing into the field: text typed, Backspace and Return.
void TextFieldInsert(const std::string& text);
void TextFieldBackspace();
bool textFieldShouldReturn();

// Whether replacing `rangeLength` code points at `rangeStart` of `current` by `replacement` keeps
// the field within its rules: every character allowed, at most `maxLength` code points afterwards
// (0: no limit), and no line break in a single-line field.
bool ShouldChangeCharacters(const std::string& current, size_t rangeStart, size_t rangeLength,
                            const std::string& replacement, uint32_t maxLength, bool singleLine, bool allowed);
// Number of code points of UTF-8 text.
size_t CountCodePoints(const std::string& text);
