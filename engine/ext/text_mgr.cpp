/*
 * Loads one id/text table at a time and turns its entries into strings for the menus. SetLanguage
 * or LoadTable fetches a file through the source set by SetTextSource, which has to come first;
 * ParseTextTable splits it, and the result replaces the table that the lookups read. Tagged,
 * escaped and ToUpper results share one ring of buffers, while the number and duration formatters
 * write into the caller's string. The current language steers casing, font runs and digit
 * grouping.
 */
#include "engine/ext/text_mgr.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/refused_file.h"
#include "engine/ext/pooled_string.h"
#include "engine/stream/stream.h"
#include "engine/stream/stream_mgr.h"
#include "libs/flinta/player_string.h"

namespace kovo {

namespace {

struct LanguageFormat {
  const char* code;
  uint32_t groupingThreshold;  // integer parts with fewer characters are not grouped
  const char* groupSeparator;
  const char* decimalSeparator;
  const char* fontTag;  // "" for the languages written in Latin letters
};

constexpr const char* kNoBreakSpace = "\xC2\xA0";
// A language's text table holds the game's texts, a few hundred kilobytes: a larger file is no
// table and is refused before it is read.
constexpr uint32_t kMaxTableBytes = 8u << 20;

// Indexed directly by TextMgr::Language, so the rows must stay in the order of that enum.
const LanguageFormat kLanguages[TextMgr::kLanguageCount] = {
    {"en", 3, ",", ".", ""},
    {"fr", 5, kNoBreakSpace, ",", ""},
    {"es", 5, kNoBreakSpace, ",", ""},
    {"it", 3, ".", ",", ""},
    {"de", 3, ".", ",", ""},
    {"pt", 3, ".", ",", ""},
    {"ja", 3, ",", ".", "<font face='JAPANESE' size='75%'>"},
    {"ko", 3, ",", ".", "<font face='KOREAN' size='84%'>"},
    {"zh", 3, ",", ".", "<font face='CHINESE' size='84%'>"},
    {"ru", 5, kNoBreakSpace, ",", "<font face='CYRILIC' size='85%'>"},
    {"tr", 5, ".", ",", "<font face='TURKISH' size='85%'>"},
    {"ar", 3, ",", ".", "<font face='ARABIC' size='85%'>"},
    {"id", 3, ".", ",", ""},
    {"th", 3, ",", ".", "<font face='THAI' size='85%'>"},
    {"zh-hant", 3, ",", ".", "<font face='TRAD_CHINESE' size='84%'>"},
};

constexpr const char* kSeparator = "#$#";
constexpr const char* kCloseFont = "</font>";
constexpr uint32_t kBreakMark = 0x11;  // the menus' break-opportunity mark

bool InRange(uint32_t c, uint32_t low, uint32_t high) { return c >= low && c <= high; }

void AppendCodePoint(std::string& out, uint32_t codePoint) {
  char bytes[8];
  int length = 0;
  flinta::utf8_encode_char(bytes, &length, codePoint);
  out.append(bytes, static_cast<size_t>(length));
}

std::vector<uint32_t> Decode(const char* text) {
  std::vector<uint32_t> codePoints;
  if (text == nullptr) return codePoints;
  const char* cursor = text;
  for (uint32_t c = flinta::utf8_decode_next(&cursor); c != 0; c = flinta::utf8_decode_next(&cursor)) {
    codePoints.push_back(c);
  }
  return codePoints;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

// An accented capital's letter without the accent, or 0 when c is none of them.
uint32_t FrenchCapitalBase(uint32_t c) {
  if (InRange(c, 0xC0, 0xC4)) return 'A';
  if (c == 0xC7) return 'C';
  if (InRange(c, 0xC8, 0xCA)) return 'E';
  if (c == 0xCD || c == 0xCE) return 'I';
  if (c == 0xD1) return 'N';
  if (c == 0xD3 || c == 0xD5 || c == 0xD6 || c == 0xD8) return 'O';
  if (c == 0xD9 || c == 0xDA || c == 0xDC) return 'U';
  return 0;
}

// The French upper case drops accents of both cases; 0 when c has no such rule.
uint32_t FrenchUpperBase(uint32_t c) {
  const uint32_t base = FrenchCapitalBase(c);
  if (base != 0) return base;
  return InRange(c, 0xE0, 0xFF) ? FrenchCapitalBase(c - 0x20) : 0;
}

bool IsUpperLetter(uint32_t c) { return InRange(c, 'A', 'Z') || FrenchCapitalBase(c) != 0; }

bool IsTurkishLetter(uint32_t c) {
  return c == 0x11E || c == 0x11F || c == 0x130 || c == 0x131 || c == 0x15E || c == 0x15F;
}

enum class Run { kNone, kChinese, kJapanese, kKorean, kCyrillic, kArabic, kThai, kTurkish };

}  // namespace

TextMgr* TextMgr::s_instance = nullptr;

TextMgr::TextMgr() { s_instance = this; }

TextMgr::~TextMgr() {
  if (s_instance == this) s_instance = nullptr;
}

// Steps to the next of the 16 strings, wrapping from 15 to 0, and empties it. The result handed
// out 16 calls earlier is lost here, so each extra call inside a method shortens the life of
// callers' results.
std::string& TextMgr::NextBuffer() {
  m_bufferIndex = m_bufferIndex < 15 ? m_bufferIndex + 1 : 0;
  std::string& buffer = m_buffers[static_cast<size_t>(m_bufferIndex)];
  buffer.clear();
  return buffer;
}

std::shared_ptr<stream::IStreamFactory> TextMgr::SetTextSource(const String& path, const String& pattern) {
  m_source = stream::CreateStreamFactory(path, pattern);
  if (!m_source) log::Print("TextMgr: no text source at %s", path.c_str());
  return m_source;
}

// The language is set after the load, so a failure leaves the old table and the old language
// together. LoadTable alone never changes m_language: casing, font and number rules then stay as
// they were.
bool TextMgr::SetLanguage(int32_t language) {
  if (!LoadTable(ConcatString("texts_", String(CodeOf(language))))) return false;
  m_language = language;
  return true;
}

const char* TextMgr::CodeOf(int32_t language) {
  return language >= 0 && language < kLanguageCount ? kLanguages[language].code : "";
}

int32_t TextMgr::GetLanguageFromCode(const char* code) {
  if (code == nullptr) return -1;
  struct Rule {
    const char* text;
    bool whole;  // the whole code, else a prefix
    int32_t language;
  };
  // The first match wins, so a whole code has to stand before the prefix that would also catch it:
  // "pt-BR" misses "pt-PT" and falls to "pt", while "zh-TW" meets its own row before "zh". Case is
  // ignored.
  static const Rule kRules[] = {
      {"en", false, kEnglish},   {"fr", false, kFrench},    {"de", false, kGerman},
      {"es", false, kSpanish},   {"it", false, kItalian},   {"ja", false, kJapanese},
      {"pt-PT", true, kEnglish},  // European Portuguese is shown in English
      {"pt", false, kPortuguese},
      {"zh-hant", true, kTraditionalChinese}, {"zh-tw", true, kTraditionalChinese},
      {"zh-hk", true, kTraditionalChinese},   {"zh-mo", true, kTraditionalChinese},
      {"zh", false, kChinese},   {"ko", false, kKorean},    {"ru", false, kRussian},
      {"tr", false, kTurkish},   {"ar", false, kArabic},    {"id", false, kIndonesian},
      {"th", false, kThai},
  };
  for (const Rule& rule : kRules) {
    const bool match = rule.whole ? strcasecmp(code, rule.text) == 0 : StartsWithNoCase(code, rule.text);
    if (match) return rule.language;
  }
  return -1;
}

// Works on views into bytes and copies only accepted pairs, so the result outlives the input.
// "A#$#one#$#B#$#two" gives A/one and B/two; a last id without a text is dropped.
std::vector<std::pair<std::string, std::string>> ParseTextTable(std::string_view bytes) {
  constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
  const size_t first = bytes.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  bytes = bytes.substr(first, bytes.find_last_not_of(kWhiteSpace) - first + 1);
  // A separator at either end belongs to no pair and is cut off. One character decides, and min
  // keeps the cut within very short input.
  if (!bytes.empty() && (bytes.front() == '#' || bytes.front() == '$')) bytes.remove_prefix(std::min<size_t>(3, bytes.size()));
  if (!bytes.empty() && (bytes.back() == '#' || bytes.back() == '$')) bytes.remove_suffix(std::min<size_t>(3, bytes.size()));

  std::vector<std::string_view> fields;
  const std::string_view separator(kSeparator);
  for (size_t start = 0; start <= bytes.size();) {
    const size_t end = std::min(bytes.find(separator, start), bytes.size());
    // Empty fields are not stored, so ids and texts are paired by counting the non-empty fields
    // alone.
    if (end > start) fields.push_back(bytes.substr(start, end - start));
    start = end + separator.size();
  }

  std::vector<std::pair<std::string, std::string>> pairs;
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    const std::string_view id = fields[i];
    std::string text(fields[i + 1]);
    if (id.find("MISSING_ID") != std::string_view::npos || text.find("missing(") != std::string::npos) continue;
    // One real line end is cut before the written escapes (a backslash and an n) become line
    // breaks, so an escaped break at the end of a text survives.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1)) {
      text.replace(at, 2, "\n");
    }
    if (id.empty() || text.empty()) continue;
    pairs.emplace_back(std::string(id), std::move(text));
  }
  return pairs;
}

// Tries the source first and StreamMgr second, but gives up at once when there is no source. The
// new table is built in locals and moved in at the end, so each early return leaves the old one
// untouched. A successful load destroys the old entries, and with them the stored strings that
// GetText and GetTextUpper returned by reference.
bool TextMgr::LoadTable(const String& name) {
  if (!m_source) return false;
  // The stream is owned by this method from here on: each path that got one deletes it, after
  // Close if Open succeeded.
  stream::IStream* file = m_source->CreateStream(name);
  if (file == nullptr) file = stream::StreamMgr::GetInstance().Open(name);
  if (file == nullptr) {
    log::Print("TextMgr: no text table %s", name.c_str());
    return false;
  }
  std::string bytes;
  bool read = false;
  if (file->Open() != 0) {
    const uint32_t size = file->GetSize();
    if (size > kMaxTableBytes) {
      log::Warning("TextMgr: text table %s is larger than a text table can be (%u bytes, at most %u); it is not read",
                   name.c_str(), size, kMaxTableBytes);
      file->Close();
      delete file;
      return false;
    }
    if (size > 0) {
      bytes.resize(size);
      read = file->Read(bytes.data(), size) == static_cast<int32_t>(size);
    }
    file->Close();
  }
  delete file;
  if (!read) {
    log::RefuseDataFile(name.c_str(), "is empty or cannot be read (no text of its language can show)");
    return false;
  }

  Table table;
  std::vector<String> ids;
  for (auto& [id, text] : ParseTextTable(bytes)) {
    String key(id);
    ids.push_back(key);
    // A repeated id overwrites the text but is listed again in m_ids, so the last text wins while
    // FindTextIndex reports the first position.
    table[key] = TextEntry{std::move(text), std::nullopt};
  }
  // A table without one text would leave every text its id: the table before it stays.
  if (table.empty()) {
    log::RefuseDataFile(name.c_str(), "is no text table the game can use (no text in it)");
    return false;
  }
  m_table = std::move(table);
  m_ids = std::move(ids);
  return true;
}

// Without tags, the reference for a known id points into m_table and lasts until the next
// successful load. With tags, or for an unknown id, it points into the buffer ring and is
// overwritten by later results.
const std::string& TextMgr::GetText(const String& id, int32_t withFontTags) {
  const auto found = m_table.find(id);
  if (found == m_table.end()) {
    std::string& missing = NextBuffer();
    missing = "!";
    missing += id.View();
    return missing;
  }
  return withFontTags == 1 ? ApplyFontTags(found->second.text.c_str()) : found->second.text;
}

bool TextMgr::HasText(const String& id) const { return m_table.count(id) != 0; }

int32_t TextMgr::FindTextIndex(const String& id) const {
  for (size_t i = 0; i < m_ids.size(); ++i) {
    if (m_ids[i] == id) return static_cast<int32_t>(i);
  }
  return -1;
}

const std::string& TextMgr::GetTextUpper(const String& id, int32_t withFontTags) {
  static const std::string kEmpty;
  const auto found = m_table.find(id);
  if (found == m_table.end()) return kEmpty;
  TextEntry& entry = found->second;
  // The kept form depends on m_language but needs no reset when the language changes, because
  // SetLanguage replaces the whole table first. Tags inside the text are upper-cased too, unlike
  // in ToUpper.
  if (!entry.upper) entry.upper = UpperCase(entry.text, false);
  return withFontTags == 1 ? ApplyFontTags(entry.upper->c_str()) : *entry.upper;
}

uint32_t TextMgr::ToUpperChar(uint32_t c) const {
  static const uint32_t kUnchanged[][2] = {
      {0x4E00, 0x9FFF}, {0xFF00, 0xFFEF}, {0x3040, 0x30FF}, {0xAC00, 0xD7AF}, {0x1100, 0x11FF}, {0x3130, 0x318F},
      {0x3200, 0x32FF}, {0xA960, 0xA97F}, {0xD7B0, 0xD7FF}, {0x0621, 0x064A}, {0x0E00, 0x0E7F},
  };
  for (const auto& range : kUnchanged) {
    if (InRange(c, range[0], range[1])) return c;
  }
  if (c <= 0x7F) {
    if (c == 'i' && m_language == kTurkish) return 0x130;
    return static_cast<uint32_t>(toupper(static_cast<int>(c)));
  }
  if (InRange(c, 0xE0, 0xFF)) {
    static const char kLatin1Lower[] = "\xE0\xE1\xE2\xE3\xE4\xE7\xE8\xE9\xEA\xED\xF1\xF3\xF4\xF5\xF6\xF8\xF9\xFA\xFC";
    return strchr(kLatin1Lower, static_cast<int>(static_cast<char>(c))) != nullptr ? c - 0x20 : c;
  }
  if (c == 0x11F) return 0x11E;
  if (c == 0x131) return 'I';
  if (c == 0x15F) return 0x15E;
  if (InRange(c, 0x430, 0x44F)) return c - 0x20;
  return c;
}

// With keepMarkup, everything from '<' up to the closing '>' is copied as it is, so tags and their
// attributes survive. A '<' that is never closed leaves the rest of the text unconverted.
std::string TextMgr::UpperCase(std::string_view text, bool keepMarkup) const {
  // Decode reads up to a zero, which a view need not have, hence the copy.
  const std::string zeroTerminated(text);
  std::string out;
  out.reserve(text.size());
  bool inMarkup = false;
  for (uint32_t c : Decode(zeroTerminated.c_str())) {
    if (keepMarkup) {
      if (c == '<') inMarkup = true;
      if (inMarkup && c == '>') inMarkup = false;
      if (inMarkup) {
        AppendCodePoint(out, c);
        continue;
      }
    }
    // French goes first because its capitals lose the accent: 0xE9 gives 'E' here, where
    // ToUpperChar would give 0xC9.
    const uint32_t french = m_language == kFrench ? FrenchUpperBase(c) : 0;
    AppendCodePoint(out, french != 0 ? french : ToUpperChar(c));
  }
  return out;
}

const std::string& TextMgr::ToUpper(const String& text) {
  std::string upper = UpperCase(text.View(), true);
  std::string& out = NextBuffer();
  out = std::move(upper);
  return out;
}

// Walks the code points once, with at most one font tag open, and switches the tag when a
// character belongs to another script. The order of the branches matters: an ideograph counts as
// Chinese unless the language is Japanese, where it falls through to the Japanese branch. Null or
// empty text gives an empty string, or an empty right-to-left span in Arabic.
const std::string& TextMgr::ApplyFontTags(const char* text) {
  // Decoding copies the text before NextBuffer clears a string, so text may itself be an earlier
  // result in the ring.
  std::vector<uint32_t> codePoints = Decode(text);
  const int32_t language = m_language;

  if (language == kFrench) {
    for (size_t i = 0; i < codePoints.size(); ++i) {
      const uint32_t base = FrenchCapitalBase(codePoints[i]);
      if (base == 0) continue;
      const bool before = i > 0 && IsUpperLetter(codePoints[i - 1]);
      // An accented capital loses its accent only near other capitals. Looking two ahead covers a
      // one-letter word: in "À LA" the L behind the space turns À into A, while "École" keeps its
      // É.
      const bool after = (i + 1 < codePoints.size() && IsUpperLetter(codePoints[i + 1])) ||
                         (i + 2 < codePoints.size() && IsUpperLetter(codePoints[i + 2]));
      if (before || after) codePoints[i] = base;
    }
  }

  std::string& out = NextBuffer();
  Run run = Run::kNone;
  bool rightToLeft = false;
  const auto openRun = [&](Run next, int32_t tagLanguage) {
    if (run == next) return;
    if (run != Run::kNone) out += kCloseFont;
    out += kLanguages[tagLanguage].fontTag;
    run = next;
  };
  for (size_t i = 0; i < codePoints.size(); ++i) {
    const uint32_t c = codePoints[i];
    const bool isSpace = c == ' ';
    const bool notJapanese = language != kJapanese;
    if (c == 0x20AA || InRange(c, 0x2500, 0x266F) ||
        (notJapanese && (InRange(c, 0x3000, 0x303F) || InRange(c, 0x3100, 0x312F) || InRange(c, 0x4E00, 0x9FFF) ||
                         InRange(c, 0xFF00, 0xFFEF))) ||
        (isSpace && run == Run::kChinese && notJapanese) ||
        ((c == '!' || c == '?' || c == '|') && language == kChinese)) {
      openRun(Run::kChinese, language == kTraditionalChinese ? kTraditionalChinese : kChinese);
    } else if (InRange(c, 0x3000, 0x303F) || InRange(c, 0x4E00, 0x9FBF) || InRange(c, 0x3040, 0x30FF) ||
               (c > 0xFF00 && language == kJapanese) || (language == kJapanese && c <= 0xFF) ||
               (c == '|' && language == kJapanese)) {
      openRun(Run::kJapanese, kJapanese);
    } else if (isSpace && run == Run::kJapanese) {
    } else if (InRange(c, 0xAC00, 0xD7AF) || InRange(c, 0x1100, 0x11FF) || InRange(c, 0x3130, 0x318F) ||
               InRange(c, 0x3200, 0x32FF) || InRange(c, 0xA960, 0xA97F) || InRange(c, 0xD7B0, 0xD7FF) ||
               InRange(c, 0xFF00, 0xFFEF) || ((c == '?' || c == '!' || c == '|') && language == kKorean)) {
      openRun(Run::kKorean, kKorean);
    } else if (isSpace && run == Run::kKorean) {
    } else if (InRange(c, 0x400, 0x4FF) || (c <= 0xFF && language == kRussian)) {
      openRun(Run::kCyrillic, kRussian);
    } else if (InRange(c, 0x600, 0x6FF)) {
      openRun(Run::kArabic, kArabic);
      rightToLeft = true;
    } else if (isSpace && run == Run::kArabic) {
      rightToLeft = true;
    } else if (InRange(c, 0xE00, 0xE7F) || (InRange(c, 0x100, 0x15F) && language != kTurkish) ||
               (c == '|' && language == kThai)) {
      openRun(Run::kThai, kThai);
    } else if (isSpace && run == Run::kThai) {
    } else if (language == kTurkish || IsTurkishLetter(c)) {
      openRun(Run::kTurkish, kTurkish);
    } else if (run != Run::kNone) {
      out += kCloseFont;
      run = Run::kNone;
    }

    const uint32_t next = i + 1 < codePoints.size() ? codePoints[i + 1] : 0;
    // An ordinary space would let the line wrap here and leave the mark alone at the start of the
    // next line.
    if (isSpace && (next == '!' || next == '?' || next == 0xE46)) {
      out += kNoBreakSpace;
    } else if ((run == Run::kJapanese || run == Run::kThai) && c == '|') {
      AppendCodePoint(out, kBreakMark);
    } else {
      // Chinese text has no spaces to wrap at, so each character of the run gets a break mark in
      // front, except those from 0x3000 to 0x303F, which hold punctuation that should not start a
      // line.
      if (run == Run::kChinese && !InRange(c, 0x3000, 0x303F)) AppendCodePoint(out, kBreakMark);
      AppendCodePoint(out, c);
    }
  }
  if (run != Run::kNone) out += kCloseFont;
  // The last font tag is already closed, so the span encloses complete tags. A single Arabic
  // character is enough to turn the whole text right-to-left, whatever the language.
  if (language == kArabic || rightToLeft) {
    out.insert(0, "<span dir='rtl'>");
    out += "</span>";
  }
  return out;
}

const std::string& TextMgr::EscapeMarkup(const char* text) {
  std::string& out = NextBuffer();
  for (const char* at = text; at != nullptr && *at != '\0'; ++at) {
    if (*at == '>') {
      out += "&gt;";
    } else if (*at == '<') {
      out += "&lt;";
    } else {
      out += *at;
    }
  }
  return out;
}

bool TextMgr::ContainsArabic(const char* text) {
  for (uint32_t c : Decode(text)) {
    if (InRange(c, 0x600, 0x6FF)) return true;
  }
  return false;
}

void TextMgr::ReplaceFirst(std::string& text, const char* token, const char* value) {
  if (token == nullptr || value == nullptr || token[0] == '\0') return;
  const size_t at = text.find(token);
  if (at != std::string::npos) text.replace(at, strlen(token), value);
}

// Cuts the number as text, so surplus decimals are dropped, not rounded: with decimals 2, "3.149"
// keeps 14, and "3.1" is not padded. numberText must not point into out, which is cleared while
// the views are still in use. With thousandForm the integer part needs more than three digits,
// which FormatNumber checks.
void TextMgr::FormatDigits(std::string& out, const char* numberText, int32_t decimals, int32_t threshold,
                           bool thousandForm) {
  const LanguageFormat& format = kLanguages[m_language < 0 || m_language >= kLanguageCount ? 0 : m_language];
  const std::string_view number(numberText != nullptr ? numberText : "");
  const size_t dot = number.find('.');
  std::string_view integer = number.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : number.substr(dot + 1);
  if (decimals >= 0 && fraction.size() > static_cast<size_t>(decimals)) fraction = fraction.substr(0, decimals);

  // The sign is kept apart: only digits are grouped.
  std::string_view sign;
  if (!integer.empty() && (integer.front() == '-' || integer.front() == '+')) {
    // With the sign counted as a digit, "-123456" would come out as "-,123,456".
    sign = integer.substr(0, 1);
    integer.remove_prefix(1);
  }
  if (thousandForm) integer.remove_suffix(3);

  out.clear();
  out += sign;
  if (integer.size() < static_cast<size_t>(threshold)) {
    out += integer;
  } else {
    for (size_t i = 0; i < integer.size(); ++i) {
      // A separator goes wherever the digits left are a multiple of three: in "1234567" before
      // indexes 1 and 4, which gives 1,234,567 in English.
      if (i > 0 && (integer.size() - i) % 3 == 0) out += format.groupSeparator;
      out += integer[i];
    }
  }
  if (!thousandForm && dot != std::string_view::npos && decimals > 0) {
    out += format.decimalSeparator;
    out += fraction;
  }
}

// In thousand mode a number of more than three integer digits loses its last three, without
// rounding, and the rest goes into a text from the table: "12999" is shown as 12 and "1234567" as
// 1,234 in English.
void TextMgr::FormatNumber(std::string& out, const char* numberText, int32_t decimals, int32_t thousandMode) {
  const int32_t language = m_language < 0 || m_language >= kLanguageCount ? 0 : m_language;
  const int32_t threshold = static_cast<int32_t>(kLanguages[language].groupingThreshold);
  std::string_view integer(numberText != nullptr ? numberText : "");
  integer = integer.substr(0, integer.find('.'));
  if (!integer.empty() && (integer.front() == '-' || integer.front() == '+')) integer.remove_prefix(1);
  if (thousandMode != 1 || integer.size() <= 3) {
    FormatDigits(out, numberText, decimals, threshold, false);
    return;
  }
  std::string value;
  FormatDigits(value, numberText, decimals, threshold, true);
  // This has to be a copy: ReplaceFirst edits it, and the table's own text must keep its token for
  // the next number.
  std::string text = GetText(String("STR_NUMBER_THOUSAND"), 0);
  ReplaceFirst(text, "<value>", value.c_str());
  const bool wide = std::any_of(text.begin(), text.end(), [](char byte) { return (byte & 0x80) != 0; });
  out = wide ? ApplyFontTags(text.c_str()) : text;
}

// The fixed threshold of 4 stands in for the language's own, so French groups 1234 here, while
// FormatNumber leaves it whole.
void TextMgr::FormatNumberString(std::string& out, const char* numberText, int32_t decimals) {
  FormatDigits(out, numberText, decimals, 4, false);
}

// Once a unit is shown, the smaller ones follow even at zero, except that seconds are left out
// beside days: 3600 gives 1 hour, 0 minutes, 0 seconds, and 90061 gives 1 day, 1 hour, 1 minute.
// Each part ends with a space, the last one included.
void TextMgr::FormatDuration(std::string& out, int32_t seconds, const String& mode) {
  const int32_t tags = mode == "NO_TAGGED" ? 0 : 1;
  constexpr int32_t kDay = 86400, kHour = 3600, kMinute = 60;
  out.clear();
  const auto part = [&](int32_t value, const char* unit) {
    char number[16];
    snprintf(number, sizeof(number), "%d", value);
    out += number;
    out += GetText(String(unit), tags);
    out += ' ';
  };
  const bool days = seconds >= kDay;
  const bool hours = days || seconds % kDay >= kHour;
  const bool minutes = hours || seconds % kHour >= kMinute;
  if (days) part(seconds / kDay, "STR_DAYS_SHORT");
  if (hours) part((seconds % kDay) / kHour, "STR_HOURS_SHORT");
  if (minutes) part((seconds % kHour) / kMinute, "STR_MINUTES_SHORT");
  if (!days) part(seconds % kMinute, "STR_SECONDS_SHORT");
}

}  // namespace kovo
