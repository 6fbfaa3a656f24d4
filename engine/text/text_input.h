#pragma once

// The bridge between the game and the platform's native text field: shows the field with a
// keyboard kind, keeps the typed text as code points (through an optional filter) and hides it.

#include <cstdint>
#include <vector>

#include "engine/core/interned_string.h"

namespace kovo::text {

class TextInput {
 public:
  // Asked before each typed code point is inserted; false rejects it.
  using CharFilter = bool (*)(uint32_t code);

  static constexpr uint32_t kMaxCodePoints = 65536;  // the text stays below this
  static constexpr uint32_t kMaxAppendBytes = 65535;  // an appended text stays below this

  // Becomes the global instance; destruction clears it.
  TextInput();
  ~TextInput();
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;

  static TextInput* GetInstance();

  // Set by the application while the keyboard changes its frame; Hide(false) waits meanwhile.
  static void SetKeyboardFrameChanging(bool changing);
  static bool IsKeyboardFrameChanging();

  void Show(float x, float y, float width, float height, uint32_t keyboardKind);
  void Hide(bool force);
  void SetText(const String& text);
  void AppendText(const char* text);
  // The typed text as UTF-8; the null string when nothing is typed.
  String GetText() const;
  // Removes the last typed code point; nothing when the text is empty.
  void RemoveLast();
  bool IsActive() const { return m_active; }
  void GetPosition(float* x, float* y) const;
  void GetSize(float* width, float* height) const;
  uint32_t GetKeyboardKind() const { return m_keyboardKind; }
  void SetFilter(CharFilter filter) { m_filter = filter; }
  const std::vector<uint32_t>& GetCodePoints() const { return m_text; }

 private:
  bool m_active = false;
  uint32_t m_keyboardKind = 0;
  float m_x = 0.0f;
  float m_y = 0.0f;
  float m_width = 0.0f;
  float m_height = 0.0f;
  CharFilter m_filter = nullptr;
  std::vector<uint32_t> m_text;
};

}  // namespace kovo::text
