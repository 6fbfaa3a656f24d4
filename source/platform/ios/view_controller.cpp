#include "source/platform/ios/view_controller.h"

#include <cctype>
#include <cstring>

#include "source/platform/host/host_log.h"
#include "source/platform/host/system_info.h"
#include "source/platform/ios/app_controller.h"

namespace {

int g_lastAppliedOrientation = 0;

struct HiddenTextField {
  bool exists = false;
  std::string text;
};
HiddenTextField g_textField;

bool ContainsIpad(const char* model) {
  std::string lower = model != nullptr ? model : "";
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower.find("ipad") != std::string::npos;
}

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte offset of the code point with the given index (the end when past it).
size_t OffsetOfCodePoint(const std::string& text, size_t index) {
  size_t offset = 0;
  for (size_t seen = 0; offset < text.size() && seen < index; ++seen) {
    ++offset;
    while (offset < text.size() && IsContinuationByte(text[offset])) {
      ++offset;
    }
  }
  return offset;
}

void ApplyChange(size_t rangeStart, size_t rangeLength, const std::string& replacement) {
  AppController* controller = AppController::sharedInstance();
  if (controller == nullptr || !g_textField.exists) {
    return;
  }
  ShellServices& services = controller->GetServices();
  if (!ShouldChangeCharacters(g_textField.text, rangeStart, rangeLength, replacement,
                              services.GetTextInputMaxLength(), services.IsTextInputSingleLine(),
                              replacement.empty() || services.IsTextAllowed(replacement))) {
    return;
  }
  const size_t begin = OffsetOfCodePoint(g_textField.text, rangeStart);
  const size_t end = OffsetOfCodePoint(g_textField.text, rangeStart + rangeLength);
  g_textField.text.replace(begin, end - begin, replacement);
  services.OnTextFieldChanged(g_textField.text);
}

}  // namespace

bool EAGLViewController::ShouldAutorotate() const {
  AppController* controller = AppController::sharedInstance();
  if (controller != nullptr && controller->GetGame() != nullptr && !ContainsIpad(kovo::platform::GetDeviceModel()) &&
      controller->GetGame()->IsRaceActive()) {
    return false;
  }
  return true;
}

void EAGLViewController::didRotateFromInterfaceOrientation() {
  UpdateInterfaceOrientation();
}

void EAGLViewController::viewWillLayoutSubviews() {
  UpdateInterfaceOrientation();
}

void UpdateInterfaceOrientation() {
  AppController* controller = AppController::sharedInstance();
  if (controller == nullptr || controller->GetGame() == nullptr) {
    return;
  }
  ShellViewController* root = controller->GetMainWindow().rootViewController;
  SetStatusBarOrientation(root != nullptr ? root->GetInterfaceOrientation() : 1);
}

void SetStatusBarOrientation(int orientation) {
  if ((orientation != 1 && orientation != 2) || orientation == g_lastAppliedOrientation) {
    return;
  }
  if (AppController* controller = AppController::sharedInstance()) {
    controller->GetServices().SetScreenRotation(orientation == 1 ? 0 : 2);
  }
  kovo::host::LogDebug("STATUSBAR orientation: %d", orientation);
  g_lastAppliedOrientation = orientation;
}

int GetLastAppliedOrientation() {
  return g_lastAppliedOrientation;
}

void ResetLastAppliedOrientation() {
  g_lastAppliedOrientation = 0;
}

void StopUserMusicPlayer() {
  if (AppController* controller = AppController::sharedInstance()) {
    controller->StopUserMusic();
  }
}

void RouteTouch(const ViewTouch& touch, int x, int y) {
  AppController* controller = AppController::sharedInstance();
  ShellGame* game = controller != nullptr ? controller->GetGame() : nullptr;
  if (game == nullptr) {
    return;
  }
  const float px = static_cast<float>(x);
  const float py = static_cast<float>(y);
  switch (touch.phase) {
    case kovo::host::TouchPhase::Began: game->OnTouchBegan(touch.id, px, py); break;
    case kovo::host::TouchPhase::Moved: game->OnTouchMoved(touch.id, px, py); break;
    case kovo::host::TouchPhase::Ended: game->OnTouchEnded(touch.id, px, py); break;
    case kovo::host::TouchPhase::Cancelled: game->OnTouchCancelled(touch.id, px, py); break;
    case kovo::host::TouchPhase::Stationary: break;
  }
}

bool GetPreferredLanguageCode(char* buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) {
    return false;
  }
  const char* code = kovo::platform::GetLanguage();
  const size_t length = std::strlen(code);
  if (length + 1 > capacity) {
    buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, code, length + 1);
  return true;
}

size_t CountCodePoints(const std::string& text) {
  size_t count = 0;
  for (char c : text) {
    count += IsContinuationByte(c) ? 0 : 1;
  }
  return count;
}

bool ShouldChangeCharacters(const std::string& current, size_t rangeStart, size_t rangeLength,
                            const std::string& replacement, uint32_t maxLength, bool singleLine, bool allowed) {
  if (!allowed) {
    return false;
  }
  if (singleLine && replacement.find_first_of("\r\n") != std::string::npos) {
    return false;
  }
  const size_t currentLength = CountCodePoints(current);
  if (rangeStart > currentLength || rangeLength > currentLength - rangeStart) {
    return false;
  }
  if (maxLength == 0) {
    return true;
  }
  // The length the field would have afterwards, so that a paste cannot overshoot the maximum.
  const size_t resulting = currentLength - rangeLength + CountCodePoints(replacement);
  return resulting <= maxLength || resulting <= currentLength;
}

void ShowHiddenTextField(const std::string& text) {
  g_textField.exists = true;
  g_textField.text = text;
  if (AppController* controller = AppController::sharedInstance()) {
    controller->GetHost().StartTextInput();
  }
}

void HideHiddenTextField() {
  if (!g_textField.exists) {
    return;
  }
  g_textField = HiddenTextField();
  if (AppController* controller = AppController::sharedInstance()) {
    controller->GetHost().StopTextInput();
  }
}

bool HasHiddenTextField() {
  return g_textField.exists;
}

const std::string& GetHiddenTextFieldText() {
  return g_textField.text;
}

void SetKeyboardFieldDelegate() {
  // The delegate is always the shared application delegate on this platform.
}

void SetKeyboardFieldText(const char* utf8) {
  if (g_textField.exists) {
    g_textField.text = utf8 != nullptr ? utf8 : "";
  }
}

void TextFieldInsert(const std::string& text) {
  const size_t length = CountCodePoints(g_textField.text);
  ApplyChange(length, 0, text);
}

void TextFieldBackspace() {
  const size_t length = CountCodePoints(g_textField.text);
  if (length > 0) {
    ApplyChange(length - 1, 1, std::string());
  }
}

bool textFieldShouldReturn() {
  if (!g_textField.exists) {
    return false;
  }
  HideHiddenTextField();
  if (AppController* controller = AppController::sharedInstance()) {
    controller->GetServices().HideTextInput(true);
  }
  return true;
}
