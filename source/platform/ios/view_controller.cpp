/*
 * Connects the iOS view controller to the game, the host and the shell services. Orientation
 * callbacks lead to one setter that forwards a rotation only when it changes, and touches go to
 * the game by phase. Text input lives in one file-wide field record, which the controller's
 * methods and the free functions share. Typed text and Backspace become code point ranges, pass a
 * rule check, edit the record and are then reported to the services. The free functions go through
 * the running controller when there is one; otherwise the show and hide functions update just the
 * record.
 */
#include "source/platform/ios/view_controller.h"

#include <cctype>
#include <cstring>

#include "host/host.h"
#include "host/host_log.h"
#include "host/system_info.h"
#include "source/platform/ios/app_controller.h"
#include "source/platform/ios/shell_interfaces.h"

namespace {

// Zero is neither of the accepted orientations (1 and 2), so the first valid one after start or a
// reset is applied.
int g_lastAppliedOrientation = 0;

struct HiddenTextField {
  bool exists = false;
  std::string text;
  TextFieldLayout layout;
};
HiddenTextField g_textField;

bool ContainsIpad(const char* model) {
  std::string lower = model != nullptr ? model : "";
  for (char& c : lower) {
    // The cast to unsigned char matters because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes above 0x7F.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower.find("ipad") != std::string::npos;
}

// UTF-8 continuation bytes have 10 as their top two bits. In "é" (C3 A9), C3 masks to C0 and
// starts the code point, while A9 masks to 80 and continues it.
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

}  // namespace

bool EAGLViewController::ShouldAutorotate() const {
  if (m_game != nullptr && !ContainsIpad(kovo::platform::GetDeviceModel()) && m_game->IsRaceActive()) {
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

void EAGLViewController::UpdateInterfaceOrientation() {
  if (m_game == nullptr) {
    return;
  }
  ShellViewController* root = m_window.rootViewController;
  // Without a root view controller the orientation falls back to portrait (1).
  SetStatusBarOrientation(root != nullptr ? root->GetInterfaceOrientation() : 1);
}

void EAGLViewController::SetStatusBarOrientation(int orientation) {
  // Repeated callbacks for the same orientation stop here, so layout passes don't resend the
  // rotation. Other values leave the last applied one in place.
  if ((orientation != 1 && orientation != 2) || orientation == g_lastAppliedOrientation) {
    return;
  }
  // Orientation 1 is sent as rotation 0, and 2 as rotation 2.
  m_services.SetScreenRotation(orientation == 1 ? 0 : 2);
  kovo::host::LogDebug("STATUSBAR orientation: %d", orientation);
  g_lastAppliedOrientation = orientation;
}

int GetLastAppliedOrientation() {
  return g_lastAppliedOrientation;
}

void ResetLastAppliedOrientation() {
  g_lastAppliedOrientation = 0;
}

void EAGLViewController::StopUserMusic() {
  m_host.StopMusic();
}

void StopUserMusicPlayer() {
  if (EAGLViewController* root = GetRunningViewController()) {
    root->StopUserMusic();
  }
}

void EAGLViewController::RouteTouch(const ViewTouch& touch, int x, int y) {
  ShellGame* game = m_game;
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
  // The terminator needs a byte too: "en" fits a capacity of 3, while a capacity of 2 yields an
  // empty string and false. A code is never cut short.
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
  // A line break rejects the whole replacement; it isn't stripped out.
  if (singleLine && replacement.find_first_of("\r\n") != std::string::npos) {
    return false;
  }
  const size_t currentLength = CountCodePoints(current);
  // The first test ensures that the subtraction can't wrap, and comparing against the remainder
  // avoids overflow in rangeStart + rangeLength.
  if (rangeStart > currentLength || rangeLength > currentLength - rangeStart) {
    return false;
  }
  if (maxLength == 0) {
    return true;
  }
  // The length the field would have afterwards, so that a paste cannot overshoot the maximum.
  const size_t resulting = currentLength - rangeLength + CountCodePoints(replacement);
  // The second condition lets a text already over the limit shrink or keep its length. With a
  // maximum of 5 and 8 code points, deleting one leaves 7, which is accepted because 7 <= 8.
  return resulting <= maxLength || resulting <= currentLength;
}

void EAGLViewController::keyboardWillHide() {
  // Only the services are told here; the field record is not touched directly.
  m_services.HideTextInput(false);
}

void EAGLViewController::ShowHiddenTextField(const std::string& text) {
  g_textField.exists = true;
  g_textField.text = text;
  m_host.StartTextInput();
}

void EAGLViewController::HideHiddenTextField() {
  if (!g_textField.exists) {
    return;
  }
  // Assigning a fresh record also clears the layout, including its superview pointer. The check
  // above keeps the host's text input from being stopped when no field exists.
  g_textField = HiddenTextField();
  m_host.StopTextInput();
}

void ShowHiddenTextField(const std::string& text) {
  if (EAGLViewController* root = GetRunningViewController()) {
    root->ShowHiddenTextField(text);
    return;
  }
  g_textField.exists = true;
  g_textField.text = text;
}

void HideHiddenTextField() {
  if (EAGLViewController* root = GetRunningViewController()) {
    root->HideHiddenTextField();
    return;
  }
  g_textField = HiddenTextField();
}

KeyboardType KeyboardTypeForKind(int kind) {
  switch (kind) {
    case 1:
      return KeyboardType::ASCIICapable;
    case 2:
      return KeyboardType::NumberPad;
    case 3:
      return KeyboardType::EmailAddress;
    default:
      return KeyboardType::Default;
  }
}

void ShowHiddenTextField(const kovo::platform::TextFieldRequest& request) {
  // Text input hands pixels; the field is laid out in the view's points.
  const EAGLView* view = EAGLView::sharedInstance();
  const kovo::ios::GLWindow* window = view != nullptr ? view->GetWindow() : nullptr;
  float scale = window != nullptr ? window->GetContentScale() : 1.0f;
  // Written as a negated comparison so that NaN is caught along with zero and negative scales,
  // before the divisions. At scale 2, a width of 300 pixels becomes 150 points.
  if (!(scale > 0.0f)) {
    scale = 1.0f;
  }
  TextFieldLayout layout;
  layout.x = request.x / scale;
  layout.y = request.y / scale;
  layout.width = request.width / scale;
  layout.height = request.height / scale;
  layout.keyboard = KeyboardTypeForKind(request.keyboardKind);
  layout.superview = view;
  ShowHiddenTextField(request.text);
  // The text overload leaves the layout alone, so it is stored separately here.
  g_textField.layout = layout;
}

const TextFieldLayout& GetHiddenTextFieldLayout() {
  return g_textField.layout;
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

// Sets the text directly, without the rule check and without notifying the services. Null empties
// the field, and nothing happens when there is none.
void SetKeyboardFieldText(const char* utf8) {
  if (g_textField.exists) {
    g_textField.text = utf8 != nullptr ? utf8 : "";
  }
}

void EAGLViewController::ApplyChange(size_t rangeStart, size_t rangeLength, const std::string& replacement) {
  if (!g_textField.exists) {
    return;
  }
  // An empty replacement skips the allowed-text test, so that test can't block a deletion.
  if (!ShouldChangeCharacters(g_textField.text, rangeStart, rangeLength, replacement,
                              m_services.GetTextInputMaxLength(), m_services.IsTextInputSingleLine(),
                              replacement.empty() || m_services.IsTextAllowed(replacement))) {
    return;
  }
  const size_t begin = OffsetOfCodePoint(g_textField.text, rangeStart);
  // Both offsets are taken from the unchanged text, since std::string::replace works in bytes
  // while the range counts code points.
  const size_t end = OffsetOfCodePoint(g_textField.text, rangeStart + rangeLength);
  g_textField.text.replace(begin, end - begin, replacement);
  m_services.OnTextFieldChanged(g_textField.text);
}

void EAGLViewController::TextFieldInsert(const std::string& text) {
  const size_t length = CountCodePoints(g_textField.text);
  ApplyChange(length, 0, text);
}

void EAGLViewController::TextFieldBackspace() {
  const size_t length = CountCodePoints(g_textField.text);
  // Guards length - 1, which would wrap around on an empty text.
  if (length > 0) {
    ApplyChange(length - 1, 1, std::string());
  }
}

bool EAGLViewController::textFieldShouldReturn() {
  if (!g_textField.exists) {
    return false;
  }
  // The record is cleared before the services are told, so a further hide call finds no field and
  // returns early.
  HideHiddenTextField();
  m_services.HideTextInput(true);
  return true;
}
