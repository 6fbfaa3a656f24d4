#pragma once

// The game's localised texts: the text table of the current language ("texts_" + code), looked up
// by id, and the preparation of texts for the Flash menus (font tags for script runs, the
// right-to-left span, upper-casing, markup escaping, number and duration formats per language).
//
// Results built on demand live in one of 16 rotating buffers and stay valid until 16 further
// results have been built; callers copy what they keep.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/interned_string.h"

namespace kovo::stream {
class IStreamFactory;
}

namespace kovo {

class TextMgr {
 public:
  static constexpr int32_t kLanguageCount = 15;
  enum Language : int32_t {
    kEnglish = 0, kFrench, kSpanish, kItalian, kGerman, kPortuguese, kJapanese, kKorean, kChinese,
    kRussian, kTurkish, kArabic, kIndonesian, kThai, kTraditionalChinese,
  };

  TextMgr();
  virtual ~TextMgr();
  TextMgr(const TextMgr&) = delete;
  TextMgr& operator=(const TextMgr&) = delete;
  static TextMgr* GetInstance() { return s_instance; }

  // The folder the tables are looked for first; null when no factory could be made.
  std::shared_ptr<stream::IStreamFactory> SetTextSource(const String& path, const String& pattern);
  // Loads "texts_" + code of the language; the language changes only when its table loaded.
  bool SetLanguage(int32_t language);
  int32_t GetLanguage() const { return m_language; }
  // Replaces the table by the named file's texts; on any failure the current table stays.
  bool LoadTable(const String& name);

  // The current language's code; "" for an index outside the list.
  const char* GetLanguageCode() const { return CodeOf(m_language); }
  static const char* CodeOf(int32_t language);
  // The language index of a device or setting code ("pt-BR", "zh-Hant"), or -1.
  static int32_t GetLanguageFromCode(const char* code);

  // The text of the id (font-tagged when withFontTags is 1); "!" + id for an unknown id.
  const std::string& GetText(const String& id, int32_t withFontTags = 0);
  bool HasText(const String& id) const;
  // First position of the id in load order, or -1.
  int32_t FindTextIndex(const String& id) const;
  // The text upper-cased once and kept; "" for an unknown id.
  const std::string& GetTextUpper(const String& id, int32_t withFontTags = 0);

  const std::string& ApplyFontTags(const char* text);
  const std::string& ToUpper(const String& text);
  uint32_t ToUpperChar(uint32_t codePoint) const;
  const std::string& EscapeMarkup(const char* text);
  static bool ContainsArabic(const char* text);
  static void ReplaceFirst(std::string& text, const char* token, const char* value);

  // numberText is a decimal written with "."; decimals < 0 keeps the whole fraction; thousandMode
  // 1 shows numbers of more than 3 integer digits in thousands through "STR_NUMBER_THOUSAND".
  void FormatNumber(std::string& out, const char* numberText, int32_t decimals, int32_t thousandMode);
  // As FormatNumber without the thousand form, grouping every integer of more than 3 digits.
  void FormatNumberString(std::string& out, const char* numberText, int32_t decimals);
  // "1d 2h 3m " style, units from the table; mode "NO_TAGGED" takes them without font tags.
  void FormatDuration(std::string& out, int32_t seconds, const String& mode);

 private:
  struct TextEntry {
    std::string text;
    std::optional<std::string> upper;  // built on the first GetTextUpper
  };
  using Table = std::unordered_map<String, TextEntry>;

  std::string& NextBuffer();
  std::string UpperCase(std::string_view text, bool keepMarkup) const;
  void FormatDigits(std::string& out, const char* numberText, int32_t decimals, int32_t threshold,
                    bool thousandForm);

  static TextMgr* s_instance;

  std::array<std::string, 16> m_buffers;
  int32_t m_bufferIndex = 0;
  std::shared_ptr<stream::IStreamFactory> m_source;
  int32_t m_language = kEnglish;
  Table m_table;
  std::vector<String> m_ids;
};

// Parses a text table file's bytes into id/text pairs in file order (duplicates kept).
std::vector<std::pair<std::string, std::string>> ParseTextTable(std::string_view bytes);

}  // namespace kovo
