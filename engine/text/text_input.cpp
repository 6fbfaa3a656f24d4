/*
 * Holds the typed text as code points and passes show and hide requests on to the platform's
 * native field. SetText goes through AppendText, so the filter and the length limits apply to
 * both. The instance pointer and the keyboard flag are shared by all objects, and the object
 * constructed last is the registered one.
 */
#include "engine/text/text_input.h"

#include <cstring>
#include <string>

#include "engine/text/utf8.h"
#include "host/native_ui.h"

namespace kovo::text {

namespace {
TextInput* g_instance = nullptr;
bool g_keyboardFrameChanging = false;
}  // namespace

TextInput::TextInput() { g_instance = this; }

TextInput::~TextInput() {
  // An older object destroyed after a newer one was made must not unregister the newer one.
  if (g_instance == this) g_instance = nullptr;
}

TextInput* TextInput::GetInstance() { return g_instance; }

void TextInput::SetKeyboardFrameChanging(bool changing) { g_keyboardFrameChanging = changing; }
bool TextInput::IsKeyboardFrameChanging() { return g_keyboardFrameChanging; }

void TextInput::Show(float x, float y, float width, float height, uint32_t keyboardKind) {
  // Calls the platform directly, since the member Hide would also empty m_text, which the request
  // below still needs.
  platform::HideTextField();
  m_active = true;
  m_keyboardKind = keyboardKind;
  m_x = x;
  m_y = y;
  m_width = width;
  m_height = height;
  platform::TextFieldRequest request;
  request.text = GetText().ToStdString();
  request.x = m_x;
  request.y = m_y;
  request.width = m_width;
  request.height = m_height;
  request.keyboardKind = static_cast<int>(m_keyboardKind);
  platform::ShowTextField(request);
}

void TextInput::Hide(bool force) {
  if (g_keyboardFrameChanging && !force) return;
  m_active = false;
  platform::HideTextField();
  // Swapping with an empty vector also gives up the storage, which clear() would keep.
  std::vector<uint32_t>().swap(m_text);
}

void TextInput::SetText(const String& text) {
  m_text.clear();
  if (!text.IsEmpty()) AppendText(text.c_str());
}

void TextInput::AppendText(const char* text) {
  if (text == nullptr) return;
  const size_t length = std::strlen(text);
  // With a limit of 65536, the longest text that passes has 65534 bytes.
  if (length + 1 >= kMaxCodePoints) return;
  std::vector<uint32_t> codes;
  DecodeUtf8(text, length, &codes);  // an ill-formed tail is dropped
  // Counts the codes before filtering, and takes the text whole or not at all.
  if (m_text.size() + codes.size() >= kMaxCodePoints) return;
  for (uint32_t code : codes) {
    if (m_filter == nullptr || m_filter(code)) m_text.push_back(code);
  }
}

String TextInput::GetText() const {
  if (m_text.empty()) return String();
  std::string utf8;
  EncodeUtf8(m_text.data(), m_text.size(), &utf8);
  return String(std::string_view(utf8));
}

void TextInput::RemoveLast() {
  if (!m_text.empty()) m_text.pop_back();
}

void TextInput::GetPosition(float* x, float* y) const {
  *x = m_x;
  *y = m_y;
}

void TextInput::GetSize(float* width, float* height) const {
  *width = m_width;
  *height = m_height;
}

}  // namespace kovo::text
