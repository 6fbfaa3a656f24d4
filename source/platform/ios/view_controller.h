// The glue around the game view: the portrait-only root view controller, the status-bar
// orientation handed to the motion layer, the hidden text field of native text input, the
// preferred language, and the routing of touches to the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/native_ui.h"
#include "source/platform/ios/gl_window.h"
#include "source/platform/ios/shell_window.h"

namespace kovo::host {
class Host;
}  // namespace kovo::host

class ShellGame;
class ShellServices;

// The root view controller of the main window. The shell hands it, when it creates it, the host,
// the services and the main window it reads, and the game once the game exists.
class EAGLViewController : public ShellViewController {
 public:
  EAGLViewController(kovo::host::Host& host, ShellServices& services, const ShellWindow& window)
      : m_host(host), m_services(services), m_window(window) {}
  // Null until the shell has created the game, and again once it has deleted it.
  void SetGame(ShellGame* game) { m_game = game; }
  ShellGame* GetGame() const { return m_game; }

  int SupportedInterfaceOrientations() const override { return 6; }
  int PreferredInterfaceOrientationForPresentation() const { return 1; }
  // No only on a phone (not an iPad) during a race.
  bool ShouldAutorotate() const override;
  void didRotateFromInterfaceOrientation();
  void viewWillLayoutSubviews();
  // The status bar follows the main window's root view controller, once there is a game.
  void UpdateInterfaceOrientation();
  // Applies portrait (1) or upside-down portrait (2) when it differs from the last one applied.
  void SetStatusBarOrientation(int orientation);
  void StopUserMusic();
  // Hands a touch (position in pixels) to the game by its phase; a stationary touch is dropped.
  void RouteTouch(const ViewTouch& touch, int x, int y);
  // The keyboard going away hides the game's text input, without force.
  void keyboardWillHide();

  // The hidden text field behind native text input: shown and hidden with the host's text input,
  // and typed into (text typed, Backspace and Return) within the rules of the services.
  void ShowHiddenTextField(const std::string& text);
  void HideHiddenTextField();
  void TextFieldInsert(const std::string& text);
  void TextFieldBackspace();
  bool textFieldShouldReturn();

 private:
  void ApplyChange(size_t rangeStart, size_t rangeLength, const std::string& replacement);

  kovo::host::Host& m_host;
  ShellServices& m_services;
  const ShellWindow& m_window;
  ShellGame* m_game = nullptr;
};

int GetLastAppliedOrientation();
void ResetLastAppliedOrientation();
// The running application delegate's music stop (nothing before its launch).
void StopUserMusicPlayer();

// Copies the preferred language code, terminated, into the buffer; always terminates within it.
// False when the buffer cannot hold a code.
bool GetPreferredLanguageCode(char* buffer, size_t capacity);

// The hidden text field of the running application delegate; before its launch and after its end
// only the field's text and presence change.
void ShowHiddenTextField(const std::string& text);
void HideHiddenTextField();
bool HasHiddenTextField();

// The keyboard a text field brings up.
enum class KeyboardType { Default, ASCIICapable, NumberPad, EmailAddress };
// Text input's keyboard kind: 0 default, 1 ASCII-capable, 2 number pad, 3 e-mail; any other kind
// keeps the default.
KeyboardType KeyboardTypeForKind(int kind);

// How the field of native text input is laid out: its frame in points (text input gives pixels,
// divided by the main window's content scale), its keyboard and the view it is a subview of.
struct TextFieldLayout {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  KeyboardType keyboard = KeyboardType::Default;
  const EAGLView* superview = nullptr;
};
// Shows a fresh field for text input's request: its text, its frame in points on the shared game
// view and the keyboard of its kind.
void ShowHiddenTextField(const kovo::platform::TextFieldRequest& request);
const TextFieldLayout& GetHiddenTextFieldLayout();
const std::string& GetHiddenTextFieldText();
void SetKeyboardFieldDelegate();
void SetKeyboardFieldText(const char* utf8);

// Whether replacing `rangeLength` code points at `rangeStart` of `current` by `replacement` keeps
// the field within its rules: every character allowed, at most `maxLength` code points afterwards
// (0: no limit), and no line break in a single-line field.
bool ShouldChangeCharacters(const std::string& current, size_t rangeStart, size_t rangeLength,
                            const std::string& replacement, uint32_t maxLength, bool singleLine, bool allowed);
// Number of code points of UTF-8 text.
size_t CountCodePoints(const std::string& text);
